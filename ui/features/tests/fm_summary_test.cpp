// The settings summary: the four summary lists of the dialog table, the visibility rules with their
// occurrence counters, the empty version line, the installed-options block, the line breaks, the cut-off
// and the window text set only when it changed; every label has a text in both regions' libraries.
#include <string>
#include <utility>
#include <vector>

#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "features/fm_summary.h"
#include "kvplat/controls.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::PreparedSheetsTest;

namespace {

class Summary : public PreparedSheetsTest {
 protected:
  CONTROL_DESC* Control(WORD dialogId, WORD controlId, DIALOG_DESC** pageOut = nullptr) {
    for (int d = 0; d < ctx_->dialogs->count; ++d) {
      DIALOG_DESC& dlg = ctx_->dialogs->rows[d];
      if (dlg.id != dialogId) continue;
      for (int i = 0; i < dlg.controlCount; ++i)
        if (dlg.controls[i].controlId == controlId) {
          if (pageOut) *pageOut = &dlg;
          return &dlg.controls[i];
        }
    }
    return nullptr;
  }
  // The summary edit of the page in a window of its own.
  CONTROL_DESC* Edit(WORD dialogId, WORD controlId, DWORD style = ES_MULTILINE) {
    CONTROL_DESC* c = Control(dialogId, controlId, &page_);
    if (!c) return nullptr;
    c->window = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | style, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    return c;
  }
  std::u16string Build(CONTROL_DESC* c) {
    FmBuildSummaryText(ctx_, page_, c);
    std::u16string out(FM_SUMMARY_CAPACITY + 8, u'\0');
    out.resize((size_t)GetWindowTextW(static_cast<HWND>(c->window), out.data(), FM_SUMMARY_CAPACITY + 4));
    return out;
  }
  std::u16string Value(WORD id) {
    WCHAR buf[256] = {};
    DlgFormatValueText(ctx_, (WORD)StgFindItem(ctx_, id)->key, buf, 256);
    return buf;
  }
  void SetText(WORD id, const char16_t* text) { StgSetString(ctx_, StgFindItem(ctx_, id), text); }
  static bool Has(const std::u16string& s, std::u16string_view part) { return s.find(part) != std::u16string::npos; }
  static int Count(const std::u16string& s, std::u16string_view part) {
    int n = 0;
    for (size_t at = s.find(part); at != std::u16string::npos; at = s.find(part, at + 1)) ++n;
    return n;
  }
  DIALOG_DESC* page_ = nullptr;
};

TEST_F(Summary, ListsOfTheFourEditsNameSettings) {
  struct {
    WORD dialog, control;
    int count;
  } cases[] = {{1020, 2248, 24}, {4027, 3086, 10}, {1007, 2148, 67}, {4032, 3164, 144}};
  for (auto& k : cases) {
    CONTROL_DESC* c = Control(k.dialog, k.control);
    ASSERT_NE(c, nullptr) << k.dialog;
    auto* list = reinterpret_cast<const SUMMARY_LIST*>(CtlGetExtraData(c, STG_EXTRA_TAG4));
    ASSERT_NE(list, nullptr) << k.dialog;
    EXPECT_EQ(list->count, k.count) << k.dialog;
    for (int i = 0; i < list->count; ++i) {
      const SUMMARY_ITEM& item = list->items[i];
      EXPECT_NE(item.label, 0) << k.dialog << " item " << i;
      for (WORD key : {item.switchKey, item.valueKey})
        if (key) {
          EXPECT_NE(StgFindItemByKey(ctx_, key), nullptr) << k.dialog << " item " << i << " key " << key;
        }
    }
  }
  // The lock status page ends with the summary page's items.
  auto* lock = reinterpret_cast<const SUMMARY_LIST*>(CtlGetExtraData(Control(4032, 3164), STG_EXTRA_TAG4));
  auto* page = reinterpret_cast<const SUMMARY_LIST*>(CtlGetExtraData(Control(1020, 2248), STG_EXTRA_TAG4));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(lock->items[120 + i].label, page->items[i].label);
}

TEST_F(Summary, EveryLabelHasATextInBothLanguages) {
  // rdmLanguageID chooses the model's resource library; a known label shows which one answered.
  struct {
    uint64_t language;
    const char16_t* options;
  } languages[] = {{1, u"Installed options:"}, {0, u"\u88C5\u7740\u30AA\u30D7\u30B7\u30E7\u30F3:"}};
  const std::pair<WORD, WORD> edits[] = {{1020, 2248}, {4027, 3086}, {1007, 2148}, {4032, 3164}};
  for (const auto& lang : languages) {
    SCOPED_TRACE(lang.language);
    StgSetValue(ctx_, sid::rdmLanguageID, lang.language);
    CfgFreeContextLibraries(ctx_);
    ASSERT_EQ(Load(13442, 256, 0), lang.options);
    for (const auto& [dialog, control] : edits) {
      CONTROL_DESC* c = Control(dialog, control);
      ASSERT_NE(c, nullptr) << dialog;
      auto* list = reinterpret_cast<const SUMMARY_LIST*>(CtlGetExtraData(c, STG_EXTRA_TAG4));
      ASSERT_NE(list, nullptr) << dialog;
      for (int i = 0; i < list->count; ++i)
        EXPECT_NE(Load(list->items[i].label, 256, 0), u"") << dialog << " label " << list->items[i].label;
    }
  }
  StgSetValue(ctx_, sid::rdmLanguageID, 1);
  CfgFreeContextLibraries(ctx_);
}

TEST_F(Summary, ScaleTypeChoosesTheZoomLines) {
  CONTROL_DESC* c = Edit(1007, 2148);
  ASSERT_NE(c, nullptr);
  StgSetValue(ctx_, sid::rdmFuncSelectScale, 1);
  StgSetValue(ctx_, sid::rdmScaleType, 3);
  std::u16string text = Build(c);
  EXPECT_TRUE(Has(text, u"Zoom along: ")) << std::string(text.begin(), text.end());
  EXPECT_TRUE(Has(text, u"Zoom across: "));
  EXPECT_FALSE(Has(text, u"\r\nZoom: "));
  StgSetValue(ctx_, sid::rdmScaleType, 1);
  text = Build(c);
  EXPECT_FALSE(Has(text, u"Zoom along: "));
  EXPECT_FALSE(Has(text, u"Zoom across: "));
  EXPECT_TRUE(Has(text, u"\r\nZoom: " + Value(sid::rdmScaleH)));
}

TEST_F(Summary, WatermarkKindTwoShowsOnlyTheSecondOccurrence) {
  CONTROL_DESC* c = Edit(1007, 2148);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  StgSetValue(ctx_, sid::rdmWmKind, 2);
  std::u16string text = Build(c);
  EXPECT_EQ(Count(text, u"Watermark: "), 1);
  EXPECT_EQ(Count(text, u"Watermark position: "), 1);
  StgSetValue(ctx_, sid::rdmWmKind, 1);
  EXPECT_EQ(Count(Build(c), u"Watermark: "), 1);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 0);
  EXPECT_EQ(Count(Build(c), u"Watermark: "), 0);
}

TEST_F(Summary, VersionPageKeepsAnEmptyLineAndEndsWithoutABreak) {
  CONTROL_DESC* c = Edit(4027, 3086);
  ASSERT_NE(c, nullptr);
  SetText(sid::rdmSystemVersion, u"1.20");
  SetText(sid::rdmEmulationVersion, u"3.4");
  SetText(sid::rdmUserCode, u"");
  std::u16string text = Build(c);
  // The line break after the emulation version, then the empty line in place of the user code.
  EXPECT_TRUE(Has(text, u"Emulation version: " + Value(sid::rdmEmulationVersion) + u"\r\n\r\n"));
  EXPECT_EQ(text.substr(text.size() - 4), u"\r\n\r\n");
  EXPECT_FALSE(Has(text, u"User code: "));
  SetText(sid::rdmUserCode, u"77");
  text = Build(c);
  std::u16string last = u"\r\nUser code: " + Value(sid::rdmUserCode);
  EXPECT_EQ(text.substr(text.size() - last.size()), last);  // a shown last item: no break after it
}

TEST_F(Summary, InstalledOptionsBlockListsTheCutSheetUnitOnly) {
  CONTROL_DESC* c = Edit(4032, 3164);
  ASSERT_NE(c, nullptr);
  StgSetOptionValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 0);
  StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
  std::u16string text = Build(c);
  EXPECT_TRUE(Has(text, u"Installed options:\r\nCut-sheet unit\r\n")) << std::string(text.begin(), text.end());
  EXPECT_FALSE(Has(text, u"Fan folding unit"));
  StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  EXPECT_TRUE(Has(Build(c), u"Installed options:\r\n"));
  EXPECT_FALSE(Has(Build(c), u"Cut-sheet unit"));
}

// Settings this printer does not offer (the print area, the preview before printing, the output rotation)
// are not summarised by their stored numbers.
TEST_F(Summary, LockStatusPageLeavesOutWhatThePrinterLacks) {
  CONTROL_DESC* c = Edit(4032, 3164);
  ASSERT_NE(c, nullptr);
  for (uint64_t os : {1u, 2u, 3u}) {
    SCOPED_TRACE(os);
    StgSetValue(ctx_, sid::rdmOSKind, os);
    const std::u16string text = Build(c);
    EXPECT_FALSE(Has(text, u"Print area: ")) << kvp::ToUtf8(kvp::WView(text.c_str()));
    EXPECT_FALSE(Has(text, u"Preview before printing: "));
    EXPECT_FALSE(Has(text, u"Rotation: "));
    EXPECT_TRUE(Has(text, u"Paper source: "));
  }
}

TEST_F(Summary, LockStatusPageShowsTheRowsOfThePrintMethod) {
  CONTROL_DESC* c = Edit(4032, 3164);
  ASSERT_NE(c, nullptr);
  const std::pair<WORD, const char16_t*> texts[] = {
      {sid::rdmUserID, u"U-771"}, {sid::rdmOwnerName, u"O-552"}, {sid::rdmDocumentName, u"D-339"}, {sid::rdmMergeFileName, u"M-118"}};
  for (const auto& [id, text] : texts) SetText(id, text);
  struct Case {
    uint64_t method;
    int user, owner, document, merge;  // how many more times each value shows than with no method
  };
  const Case cases[] = {{1, 1, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 0, 1, 1, 0}, {5, 0, 0, 0, 1},
                        {8, 1, 0, 1, 0}, {9, 1, 0, 1, 0}, {10, 1, 0, 1, 0}, {4, 0, 0, 0, 0}};
  StgSetValue(ctx_, sid::rdmPrnMethod, 0);
  const std::u16string none = Build(c);
  const std::u16string user = Value(sid::rdmUserID), owner = Value(sid::rdmOwnerName),
                       document = Value(sid::rdmDocumentName), merge = Value(sid::rdmMergeFileName);
  ASSERT_FALSE(user.empty());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    StgSetValue(ctx_, sid::rdmPrnMethod, k.method);
    const std::u16string text = Build(c);
    EXPECT_EQ(Count(text, user) - Count(none, user), k.user);
    EXPECT_EQ(Count(text, owner) - Count(none, owner), k.owner);
    EXPECT_EQ(Count(text, document) - Count(none, document), k.document);
    EXPECT_EQ(Count(text, merge) - Count(none, merge), k.merge);
  }
}

// A subclassed edit counting the texts set on it.
int gSetTexts = 0;
WNDPROC gEditProc = nullptr;
LRESULT CountingEdit(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SETTEXT) ++gSetTexts;
  return CallWindowProcW(gEditProc, w, m, wp, lp);
}

TEST_F(Summary, UnchangedTextIsNotSetAgain) {
  CONTROL_DESC* c = Edit(1020, 2248);
  HWND w = static_cast<HWND>(c->window);
  gEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingEdit)));
  gSetTexts = 0;
  FmBuildSummaryText(ctx_, page_, c);
  EXPECT_EQ(gSetTexts, 1);
  FmBuildSummaryText(ctx_, page_, c);
  EXPECT_EQ(gSetTexts, 1);
  // The module's message handler: the paint code of the summary page's edit rebuilds, and answers 0.
  StgSetValue(ctx_, sid::rdmDitherType, StgGetValue(ctx_, sid::rdmDitherType, nullptr) == 1 ? 2 : 1);
  EXPECT_EQ(FmSummaryMessage(ctx_, page_, c, WM_PAINT, 0, 0, nullptr), 0);
  EXPECT_EQ(gSetTexts, 2);
  EXPECT_EQ(FmSummaryMessage(ctx_, nullptr, c, WM_PAINT, 0, 0, nullptr), 0);
}

TEST_F(Summary, BackslashNBecomesALineBreakOnlyInAMultiLineEdit) {
  SetText(sid::rdmUserCode, u"12\\n34");
  for (DWORD style : {DWORD(ES_MULTILINE), DWORD(0)}) {
    SCOPED_TRACE(style);
    CONTROL_DESC* c = Edit(4027, 3086, style);
    ASSERT_NE(c, nullptr);
    std::u16string text = Build(c);
    EXPECT_EQ(Has(text, u"12\r\n34"), style == ES_MULTILINE);
    EXPECT_EQ(Has(text, u"12\\n34"), style != ES_MULTILINE);
  }
}

// A summary list of the test's own: `lines` items of one label, then the installed-options block.
struct OwnList {
  std::vector<SUMMARY_ITEM> items;
  SUMMARY_LIST list{};
  OwnList(WORD label, int lines, bool block) {
    items.assign(size_t(lines), SUMMARY_ITEM{label, 0, 0});
    if (block) items.push_back(SUMMARY_ITEM{13442, 0, 0});
    list = SUMMARY_LIST{STG_EXTRA_TAG4, int16_t(items.size()), items.data()};
  }
};

TEST_F(Summary, LongTextsEndWithTheCutOffMarkInsideTheBuffer) {
  CONTROL_DESC* c = Edit(1007, 2148);
  ASSERT_NE(c, nullptr);
  const std::u16string mark = u"\u30FB\u30FB\u30FB\u30FB\u30FBetc";
  StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
  const size_t block = Load(13442).size() + 2;  // the installed-options label and its line break
  auto run = [&](WORD label, int lines, bool withBlock) {
    OwnList own(label, lines, withBlock);
    const void* kept = c->extra;
    c->extra = &own.list;
    std::u16string text = Build(c);
    c->extra = kept;
    EXPECT_LT(text.size(), size_t(FM_SUMMARY_CAPACITY));
    return text;
  };
  // Long lines well past the end: cut near the end with the mark.
  const size_t longLine = Load(10052).size() + 2;
  ASSERT_GT(longLine, 40u);
  std::u16string text = run(10052, int(FM_SUMMARY_CAPACITY / longLine) + 20, false);
  ASSERT_GE(text.size(), mark.size());
  EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
  EXPECT_GE(text.size(), size_t(FM_SUMMARY_CAPACITY) - 256 - longLine) << "cut only near the end";
  // Short lines up to where the installed-options block starts with less room than its label and the
  // margin: the block adds no option line, and the summary ends with the mark after it.
  const size_t shortLine = Load(13669).size() + 2;
  ASSERT_LT(shortLine, block);
  int lines = 0;
  while (size_t(FM_SUMMARY_CAPACITY) - (size_t(lines) + 1) * shortLine >= 256 + block - 1) ++lines;
  ++lines;
  ASSERT_GE(size_t(FM_SUMMARY_CAPACITY) - size_t(lines) * shortLine, 256u);
  text = run(13669, lines, true);
  ASSERT_GE(text.size(), mark.size());
  EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
  EXPECT_TRUE(Has(text, Load(13442) + u"\r\n" + mark)) << "no option line below the margin";
}

}  // namespace

// The version details name the driver version the model gives, and every summary writes a value with
// texts as its text: a switch stored as a bit or a byte is on or off, a mapped choice is its name.
TEST_F(Summary, ValuesShowTheirTextsNeverTheirNumbers) {
  CONTROL_DESC* version = Edit(4027, 3086);
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(Has(Build(version), u"Driver version: 8.63\r\n")) << kvp::ToUtf8(Build(version));
  struct Case {
    WORD dialog, control;
    const char16_t* line;
  } cases[] = {{1020, 2248, u"Print text in black: Off"},     // a bit
               {1020, 2248, u"Print as image: Off"},          // a byte without a node
               {1020, 2248, u"Colour processing: Off"},
               {1007, 2148, u"Watermark printing: Off"},
               {1007, 2148, u"Output face: Off"},
               {4032, 3164, u"Centre on the page: Off"},
               {4032, 3164, u"Display mode: Full"},           // a mapped choice named by its radio button
               {4032, 3164, u"Load sharing: Off"},
               {1020, 2248, u"Resolution edges: Standard"},
               {1020, 2248, u"Dithering: None"}};                // a stored value outside the map
  for (const Case& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.line));
    CONTROL_DESC* edit = Edit(c.dialog, c.control);
    ASSERT_NE(edit, nullptr);
    std::u16string text = Build(edit);
    EXPECT_TRUE(Has(text + u"\r\n", std::u16string(c.line) + u"\r\n")) << kvp::ToUtf8(text);
  }
}
