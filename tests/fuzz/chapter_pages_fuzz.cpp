// Any text through the chapter dialog's page parser and into the rows. The first byte picks the kind
// (bit 0: page ranges) and the row limit (the rest of it); every later byte is one character, bytes
// from 0x80 standing for characters beyond ASCII. Whatever the text, an accepted parse gives pages in
// 1-30000 within the list, sorted and (for single pages) without repeats, with terminated range texts,
// and the merge keeps the rows ascending and within their limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "features/fm_chapters.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "chapter_pages: %s\n", what);
  std::abort();
}

SETTING_CONTEXT* Context() {
  static kvtest::TempRoot root;
  static SETTING_CONTEXT* ctx = [] {
    HANDLE p = kvtest::InstallModelPrinter(u"Chapter plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    SETTING_CONTEXT* c = p ? StgCreateContextEx(p, p, nullptr, 0, STG_KIND_UI, 0, nullptr) : nullptr;
    if (!c) Fail("no context");
    return c;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const BYTE kind = (data[0] & 1) ? 3 : 0;
  const DWORD limit = data[0] >> 1;  // 0-127 rows
  std::u16string text;
  for (size_t i = 1; i < size && text.size() < FM_CHAPTER_PAGE_TEXT - 1; ++i)
    text.push_back(data[i] < 0x80 ? char16_t(data[i]) : char16_t(0x3000 + data[i]));
  if (text.find(u'\0') != std::u16string::npos) text.resize(text.find(u'\0'));

  if (!FmIsChapterPageTextAllowed(text.c_str())) return 0;
  std::vector<DWORD> pages(FM_CHAPTER_PAGE_LIST + 1, 0);
  std::vector<WCHAR> chars((FM_CHAPTER_PAGE_LIST + 1) * STG_CHAPTER_RANGE_CHARS, u'\0');
  auto* ranges = reinterpret_cast<FM_CHAPTER_RANGE*>(chars.data());
  DWORD refusal = 0;
  int n = FmParseChapterPageList(text.c_str(), kind, limit, pages.data(), ranges, &refusal);
  if (n < 0) {
    if (refusal != 10065 && refusal != 10073) Fail("a refusal without its message");
    return 0;
  }
  if (n > FM_CHAPTER_PAGE_LIST || pages[FM_CHAPTER_PAGE_LIST] != 0) Fail("the list overran");
  FmSortChapterPages(nullptr, pages.data(), n, ranges);
  for (int i = 0; i < n; ++i) {
    if (pages[size_t(i)] < 1 || pages[size_t(i)] > FM_CHAPTER_LAST_PAGE) Fail("a page outside 1-30000");
    if (i > 0 && pages[size_t(i)] < pages[size_t(i) - 1]) Fail("unsorted");
    if (i > 0 && kind == 0 && pages[size_t(i)] == pages[size_t(i) - 1]) Fail("a page twice");
    bool ended = false;
    for (WCHAR c : ranges[i]) ended = ended || c == 0;
    if (!ended) Fail("a range text without its end");
  }
  for (int i = n; i <= FM_CHAPTER_PAGE_LIST; ++i)
    if (pages[size_t(i)]) Fail("the list's end is not zero-filled");

  SETTING_CONTEXT* ctx = Context();
  StgSetValue(ctx, sid::wdmChapterMax, 20);
  StgSetValue(ctx, sid::wdmChapterKind, kind);
  StgClearChapterRows(ctx);
  DWORD cause = 0;
  StgEditChapterRowsWith(ctx, nullptr, pages.data(), nullptr, ranges, &cause);
  DWORD count = DWORD(StgGetValue(ctx, sid::wdmChapterNum, nullptr));
  if (count > 20) Fail("more rows than allowed");
  for (int i = 1; i < int(count); ++i) {
    const CHAPTER_ROW* a = StgGetChapterRow(ctx, i - 1);
    const CHAPTER_ROW* b = StgGetChapterRow(ctx, i);
    if (!a || !b || a->page >= b->page) Fail("rows out of order");
  }
  return 0;
}
