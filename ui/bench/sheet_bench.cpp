// Cost of opening the document sheet as an application does: from the sheet service's first call of the
// document worker (INIT) to the first page shown and waiting for the user, with the printer's settings
// context built anew and taken from the cache of released contexts (a sheet reopened within 500 ms).
// Then what the user waits for on an open page: a paper-size choice through the rules with the page's
// layout, a full layout of the page, and painting the preset list's items.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/drvcontract.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "config/resource_strings.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_lists.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_sheets.h"
#include "ui_builds.h"
#include "ui_exports.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Machine {
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  std::u16string name = u"Bench plotter";
  std::vector<BYTE> out = std::vector<BYTE>(4096);
  DOCUMENTPROPERTYHEADER header{};

  Machine() {
    printer = kvtest::InstallModelPrinter(name);
    std::string sys;
    kvp::MapPath(u"C:\\Windows\\System32", sys);
    fs::create_directories(sys);
    fs::copy_file(std::string(KV_MODULE_DIR) + "/compstui.so", sys + "/compstui.dll", fs::copy_options::overwrite_existing);
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = name.data();
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.fMode = DM_IN_PROMPT | DM_OUT_BUFFER;
  }
  ~Machine() {
    StgPurgeContextCache(1);
    StgFreeLibraryLocks();
    if (printer) ClosePrinter(printer);
  }
  // Seconds from the call to the sheet's first wait for the user.
  double OpenOnce() {
    Clock::time_point start = Clock::now(), shown{};
    kvp::ui::ScriptCall([&] { shown = Clock::now(); });
    kvp::ui::ScriptPressCancel();
    DWORD result = 0;
    DlgCallCommonPropertySheet(nullptr, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    kvp::ui::ScriptReset();
    return std::chrono::duration<double>(shown - start).count();
  }
};

void BM_DocumentSheetCold(benchmark::State& state) {
  Machine m;
  m.OpenOnce();  // the compiled image is made once per process
  for (auto _ : state) {
    StgPurgeContextCache(1);
    state.SetIterationTime(m.OpenOnce());
  }
}
BENCHMARK(BM_DocumentSheetCold)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DocumentSheetFromCache(benchmark::State& state) {
  Machine m;
  m.OpenOnce();
  for (auto _ : state) state.SetIterationTime(m.OpenOnce());
}
BENCHMARK(BM_DocumentSheetFromCache)->UseManualTime()->Unit(benchmark::kMillisecond);

// One page of the document sheet opened on its own over a fresh settings context, as the sheet opens it.
struct OpenPage {
  Machine m;
  SETTING_CONTEXT* ctx = nullptr;
  PROPSHEETPAGEW psp{};
  HWND page = nullptr;
  DIALOG_DESC* desc = nullptr;

  explicit OpenPage(WORD id) {
    ctx = StgCreateContextEx(m.printer, m.printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!ctx) return;
    DlgPrepareUi(ctx, nullptr);
    psp.dwSize = sizeof psp;
    psp.pszTemplate = MAKEINTRESOURCEW(id);
    psp.lParam = reinterpret_cast<LPARAM>(ctx);
    ctx->dialogInUse = SHORT(id);
    HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr, nullptr, nullptr, nullptr);
    page = CreateDialogParamW(CfgLoadResourceDll(ctx), MAKEINTRESOURCEW(id), host, PgPageProc, reinterpret_cast<LPARAM>(&psp));
    kvp::ui::RunUntilIdle();
    desc = StgFindDialog(ctx, id);
  }
  ~OpenPage() {
    for (int d = 0; ctx && ctx->dialogs && d < ctx->dialogs->count; ++d) {
      DIALOG_DESC& dlg = ctx->dialogs->rows[d];
      dlg.window = nullptr;
      for (int i = 0; i < dlg.controlCount; ++i) dlg.controls[i].window = nullptr, dlg.controls[i].savedProc = 0;
    }
    kvp::ui::ResetWindows();
    if (ctx) StgReleaseContext(ctx, STG_RELEASE_FREE);
  }
  bool ok() const { return page && desc; }
};

// The user picks another paper in page 1002's paper-size combo: the change path (rules, actions, follow-up)
// and the page's layout, then what they posted. A3 and A4 in turn, so every choice is a change.
void BM_PaperChoiceOnBasicPage(benchmark::State& state) {
  OpenPage p(1002);
  HWND combo = p.ok() ? GetDlgItem(p.page, 2017) : nullptr;
  const char16_t* papers[] = {u"A3 (297 x 420 mm)", u"A4 (210 x 297 mm)"};
  LRESULT items[2] = {-1, -1};
  for (int i = 0; combo && i < 2; ++i)
    items[i] = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(papers[i]));
  if (items[0] < 0 || items[1] < 0) {
    state.SkipWithError("page 1002 has no A3 and A4 in its paper-size combo");
    return;
  }
  auto choose = [&](int turn) {
    SendMessageW(combo, CB_SETCURSEL, WPARAM(items[turn]), 0);
    SendMessageW(p.page, WM_COMMAND, MAKEWPARAM(2017, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    kvp::ui::RunUntilIdle();
  };
  choose(0);
  if (StgGetValue(p.ctx, sid::dmPaperSize, nullptr) != 8) {
    state.SkipWithError("choosing A3 did not reach the paper size");
    return;
  }
  int turn = 0;
  for (auto _ : state) choose(turn ^= 1);
}
BENCHMARK(BM_PaperChoiceOnBasicPage)->Unit(benchmark::kMicrosecond);

// Page 1002 laid out as if every setting had changed.
void BM_FullLayoutOfBasicPage(benchmark::State& state) {
  OpenPage p(1002);
  if (!p.ok()) {
    state.SkipWithError("page 1002 did not open");
    return;
  }
  for (auto _ : state) PgLayoutPage(p.ctx, p.desc, 1);
}
BENCHMARK(BM_FullLayoutOfBasicPage)->Unit(benchmark::kMicrosecond);

// The preset list of page 1001 painting 16 items, each drawn from its preset under an undo snapshot.
void BM_PaintPresetListOf16(benchmark::State& state) {
  OpenPage p(1001);
  CONTROL_DESC* list = p.ok() ? StgFindControlById(p.ctx, p.desc, 2001) : nullptr;
  if (!list || !list->window) {
    state.SkipWithError("page 1001 has no preset list");
    return;
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 90);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state) {
    for (UINT item = 0; item < 16; ++item) {
      DRAWITEMSTRUCT di{ODT_LISTBOX, list->controlId, item, ODA_DRAWENTIRE, item == 0 ? UINT(ODS_SELECTED) : 0u,
                        static_cast<HWND>(list->window), dc, RECT{0, 0, 120, 90}, ULONG_PTR(119 + item)};
      CtlPresetListDrawItem(p.ctx, p.desc, list, WM_DRAWITEM, list->controlId, reinterpret_cast<LPARAM>(&di));
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_PaintPresetListOf16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
