// Fuzz target: a number typed into the sheets. Byte 0 is the language (rdmLanguageID), byte 1 the display
// unit (bit 0) and the field (bits 1-2: the copies edit, a margin length edit, or the parser alone),
// bytes 2-3 the parser's scale (little-endian) and the rest the text (UTF-16, little-endian). The text
// is parsed and then committed through the field as the user's typing would; whatever it holds, the
// setting takes what was typed or keeps its value, and nothing is written past a buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/spooler.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_edits.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_values.h"
#include "ui_builds.h"

namespace {

struct Field {
  DIALOG_DESC* page = nullptr;
  CONTROL_DESC* control = nullptr;
};

SETTING_CONTEXT* Context() {
  static kvtest::TempRoot root;
  static SETTING_CONTEXT* ctx = [] {
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    HANDLE printer = kvtest::InstallModelPrinter(u"Typed number plotter");
    if (!printer) std::abort();
    SETTING_CONTEXT* c = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!c) std::abort();
    DlgPrepareUi(c, nullptr);
    return c;
  }();
  return ctx;
}

// The control of the page in a bare page window, made once.
Field Open(SETTING_CONTEXT* ctx, WORD dialogId, WORD controlId) {
  Field f;
  f.page = StgFindDialog(ctx, dialogId);
  if (!f.page) return f;
  if (!f.page->window) {
    HWND w = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                             nullptr);
    SetWindowLongPtrW(w, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    f.page->window = w;
  }
  f.control = StgFindControlById(ctx, f.page, controlId);
  if (f.control && !f.control->window) {
    f.control->window = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20,
                                        static_cast<HWND>(f.page->window),
                                        reinterpret_cast<HMENU>(uintptr_t(controlId)), nullptr, nullptr);
    f.control->savedProc = 0;
    CtlInitControl(ctx, f.page, f.control);
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = Context();
  if (size < 4) return 0;
  std::u16string text((size - 4) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[4 + 2 * i] | (data[5 + 2 * i] << 8));
  // The window text ends at the first terminator, as typed text would.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  StgSetValue(ctx, sid::rdmLanguageID, data[0]);
  StgSetValue(ctx, sid::rdmDspUnit, data[1] & 1);
  DWORD scale = DWORD(data[2] | (data[3] << 8));
  CtlParseScaledNumber(text.c_str(), scale, ctx);
  CtlParseScaledNumber(text.c_str(), scale, nullptr);

  int which = (data[1] >> 1) & 3;
  if (which > 1) return 0;
  Field f = which == 0 ? Open(ctx, 1001, 3322) : Open(ctx, 1003, 3340);
  if (!f.control || !f.control->window) return 0;
  HWND w = static_cast<HWND>(f.control->window);
  ctx->dialogInUse = SHORT(f.page->id);
  CTL_NUMERIC record{};
  const bool whole = which == 0 && CtlGetNumericRecord(f.control, &record);
  const LONG before = LONG(CtlGetValue(ctx, f.control));
  const LONG typed = whole ? CtlParseScaledNumber(text.c_str(), record.scale, ctx) : 0;
  SetWindowTextW(w, text.c_str());
  CtlRunCommand(ctx, f.page, f.control, MAKEWPARAM(f.control->controlId, EN_CHANGE), reinterpret_cast<LPARAM>(w));
  CtlUnitEditMessage(ctx, f.page, f.control, WM_KILLFOCUS, 0, 0);
  // A whole-number field stores what was typed, the nearer limit of its range for a number beyond it, or
  // keeps its value: nothing wrapped into the setting.
  if (whole) {
    const LONG after = LONG(CtlGetValue(ctx, f.control));
    const LONG nearer = typed < record.minimum ? record.minimum : typed > record.maximum ? record.maximum : typed;
    if (after != before && after != typed && after != nearer) {
      fprintf(stderr, "typed %ld, stored %ld (was %ld)\n", long(typed), long(after), long(before));
      std::abort();
    }
  }
  CtlUnitEditRefresh(ctx, f.page, f.control);
  // What the commit posted (a backspace taking a value back, the deferred alert) is handled; a paint
  // stays pending while its window is invalid, so the loop is bounded.
  MSG m;
  for (int i = 0; i < 64 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD); ++i) DispatchMessageW(&m);
  return 0;
}
