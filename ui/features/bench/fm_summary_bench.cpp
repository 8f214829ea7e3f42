// Cost of the settings summary on the lock status page's 144-item list: a text that changed (set on the
// edit) and one that did not (compared and left alone).
#include <benchmark/benchmark.h>

#include "features/fm_summary.h"
#include "kvplat/controls.h"
#include "kvplat/spooler.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_prepare.h"
#include "ui_builds.h"

namespace {

struct Machine {
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  SETTING_CONTEXT* ctx = nullptr;
  DIALOG_DESC* page = nullptr;
  CONTROL_DESC* edit = nullptr;

  Machine() {
    printer = kvtest::InstallModelPrinter(u"Summary plotter");
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    ctx = printer ? StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr) : nullptr;
    if (!ctx) return;
    DlgPrepareUi(ctx, nullptr);
    page = StgFindDialog(ctx, 4032);
    edit = page ? StgFindControlById(ctx, page, 3164) : nullptr;
    if (edit)
      edit->window = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | ES_MULTILINE, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                     nullptr);
  }
  ~Machine() {
    if (edit) edit->window = nullptr;
    kvp::ui::ResetWindows();
    if (ctx) StgReleaseContext(ctx, STG_RELEASE_FREE);
    StgPurgeContextCache(1);
    StgFreeLibraryLocks();
    if (printer) ClosePrinter(printer);
  }
};

Machine& M() {
  static Machine m;
  return m;
}

void BM_SummaryLockStatusChanged(benchmark::State& state) {
  Machine& m = M();
  if (!m.edit) {
    state.SkipWithError("no lock status summary");
    return;
  }
  DWORD cutter = 0;
  for (auto _ : state) {
    // The cutter switched each time: the installed-options lines differ and the text is set again.
    StgSetOptionValue(m.ctx, sid::rdmSourceOptionTypeCut, cutter ^= 1);
    FmBuildSummaryText(m.ctx, m.page, m.edit);
  }
}
BENCHMARK(BM_SummaryLockStatusChanged)->Unit(benchmark::kMicrosecond);

void BM_SummaryLockStatusUnchanged(benchmark::State& state) {
  Machine& m = M();
  if (!m.edit) {
    state.SkipWithError("no lock status summary");
    return;
  }
  FmBuildSummaryText(m.ctx, m.page, m.edit);
  for (auto _ : state) FmBuildSummaryText(m.ctx, m.page, m.edit);
}
BENCHMARK(BM_SummaryLockStatusUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
