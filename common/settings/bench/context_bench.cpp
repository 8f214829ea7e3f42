// Cost of opening and releasing a settings context for an installed printer of the model: a light
// context, a full context built anew (store, defaults and dictionary; the image from the process cache),
// a full context taken from the cache of released contexts, as it is and for a new document; and the
// merge of an application's DEVMODE into a full context, the most frequent call of a print job.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kvplat/devmode.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvtest/counted_loop.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"

namespace {

// A machine root with the model's driver installed and one printer opened on it.
struct Machine {
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  PRINTER_INFO_2W info{};
  std::u16string name = u"Bench plotter", driver = kvsetup::kModelDriverName;
  bool ready = false;  // set up whole: otherwise no context is made, and each benchmark says so

  Machine() {
    // The model's data file, INI files and resource libraries, as set-up installs them.
    printer = kvtest::InstallModelPrinter(name);
    // The machine's own settings file, as printer set-up leaves it: without it every read of a setting
    // would look for a file that is not there and every creation would try to write one.
    ready =
        printer && (CreateDirectoryW(u"C:\\_zarn", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) &&
        CopyFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvset.ini", u"C:\\_zarn\\kvdrvset.ini", FALSE);
    info.pPrinterName = name.data();
    info.pDriverName = driver.data();
    StgInitLibraryLocks();
  }
  ~Machine() {
    StgPurgeContextCache(1);
    StgFreeLibraryLocks();
    if (printer) ClosePrinter(printer);
  }
  SETTING_CONTEXT* Create(WORD flags) {
    return ready ? StgCreateContextEx(printer, printer, nullptr, flags, STG_KIND_UI, 0, &info) : nullptr;
  }
};

void BM_LightContext(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    SETTING_CONTEXT* c = m.Create(4);
    if (!c) state.SkipWithError("no context");
    StgReleaseContext(c, STG_RELEASE_FREE);
  }
}
BENCHMARK(BM_LightContext);

void BM_FullContextCold(benchmark::State& state) {
  Machine m;
  StgReleaseContext(m.Create(0), STG_RELEASE_FREE);  // the image is compiled once, then cached per process
  for (auto _ : state) {
    SETTING_CONTEXT* c = m.Create(0);
    if (!c) state.SkipWithError("no context");
    StgReleaseContext(c, STG_RELEASE_FREE);  // never cached: every creation builds anew
  }
}
BENCHMARK(BM_FullContextCold);

void BM_FullContextCached(benchmark::State& state) {
  Machine m;
  // The first creation stores what the set-up left to it (the printer's settings, its INI, the compiled
  // image); the second finds all that in place: from then on nothing changes between rounds.
  for (int i = 0; i < 2; ++i) StgFreeContext(m.Create(0));
  kvbench::kv_bench_counted(state, [&] {
    SETTING_CONTEXT* c = m.Create(0);
    if (!c) state.SkipWithError("no context");
    StgFreeContext(c);  // back into the cache for the next round
  });
}
BENCHMARK(BM_FullContextCached);

// The same for a creator that begins a document of its own (a print job's device, a silent document
// properties call): the context taken from the cache starts from the settings a new context starts from.
void BM_FullContextNewDocument(benchmark::State& state) {
  Machine m;
  constexpr WORD kNewDocument = STG_CF_CACHE_OK | STG_CF_NEW_DOCUMENT;
  for (int i = 0; i < 2; ++i) StgFreeContext(m.Create(kNewDocument));
  kvbench::kv_bench_counted(state, [&] {
    SETTING_CONTEXT* c = m.Create(kNewDocument);
    if (!c) state.SkipWithError("no context");
    StgFreeContext(c);
  });
}
BENCHMARK(BM_FullContextNewDocument);

// Heap bytes one held full context takes: 100 contexts of one printer held at once, as a spooler
// holding many printers' jobs would. With state.range(0) 1 each context has also had its dialog table
// looked at, as a property sheet's context has.
void BM_FullContextsHeld(benchmark::State& state) {
  Machine m;
  StgReleaseContext(m.Create(0), STG_RELEASE_FREE);
  constexpr int kHeld = 100;
  double perContext = 0;
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    SETTING_CONTEXT* held[kHeld] = {};
    for (SETTING_CONTEXT*& c : held) {
      c = m.Create(0);
      if (!c) state.SkipWithError("no context");
      else if (state.range(0)) StgFindDialog(c, 1001);
    }
    perContext = double(mallinfo2().uordblks - before) / kHeld;
    for (SETTING_CONTEXT* c : held) StgReleaseContext(c, STG_RELEASE_FREE);
  }
  state.counters["bytes_per_context"] = perContext;
}
BENCHMARK(BM_FullContextsHeld)->Arg(0)->Arg(1);

// An application's public DEVMODE (A0 landscape, 600 dpi, two copies) merged as a print job does.
void BM_MergeApplicationDevmode(benchmark::State& state) {
  Machine m;
  SETTING_CONTEXT* c = m.Create(0);
  if (!c) {
    state.SkipWithError("no context");
    return;
  }
  DEVMODEW dm{};
  dm.dmSpecVersion = 0x401;
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = 267;
  dm.dmCopies = 2;
  dm.dmPrintQuality = 600;
  dm.dmYResolution = 600;
  for (auto _ : state) {
    if (!StgMergeDevmodeEx(c, &dm, sizeof dm, STG_MERGE_MODIFY)) state.SkipWithError("merge failed");
  }
  StgReleaseContext(c, STG_RELEASE_FREE);
}
BENCHMARK(BM_MergeApplicationDevmode);

}  // namespace

BENCHMARK_MAIN();
