// Cost of the exclusion interface on the installed model printer: installing a six-line command base
// (which rebuilds the handle's settings context), one update with its change list, and the available
// values of PAPER (one trial per value row); beside them a cold settings context of the same kind,
// measured in the same run, which the first figure contains. Long bases of 100,000 and 200,000 lines
// (one command repeated) show that installing and updating grow linearly with the base.
// The driver API's status set of the paper size with its constraint transaction and the map of changed
// items, and its get, run on an open connection; the model's version asked again, a connection opened and
// closed, and the chapter item's get; where the peer's library is found, one marked option
// with its conflict check on a printer description of the same size runs beside them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "api_frame.h"
#include "exc_cmdbase.h"
#include "kvdrvexc.h"
#include "kvplat/spooler.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"

#ifdef KV_PEER_CUPS
#include <cups/ppd.h>

#include "driverdata/bench/same_size_ppd.h"
#endif

namespace {

std::string Line(const char* name, const char* value) { return std::string("@PJL SET ") + name + " = " + value + " \r\n"; }
const std::string kBase = Line("APLPAGESIZE", "A0") + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "A0") +
                          Line("TRAY", "ROLL1") + Line("COPIES", "2") + Line("NUP", "OFF");

struct Machine {
  kvtest::TempRoot root;
  EXC_HANDLE h = nullptr;
  Machine() {
    ApiLibraryAttach();
    HANDLE p = kvtest::InstallModelPrinter(u"Bench plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    if (p) ClosePrinter(p);
    h = ExcGetExclusive("Bench plotter");
  }
  ~Machine() {
    ExcFreeExclusive(h);
    ApiLibraryDetach();
  }
};

void BM_ColdContext(benchmark::State& state) {
  Machine m;
  if (!m.h) state.SkipWithError("no handle");
  for (auto _ : state) {
    HANDLE printer = ExcResolveHandle(m.h)->printer;
    SETTING_CONTEXT* c = StgCreateContext(printer, printer, nullptr, STG_KIND_EXC);
    if (!c) state.SkipWithError("no context");
    StgFreeContext(c);
    StgPurgeContextCache(1);
  }
}
BENCHMARK(BM_ColdContext)->Unit(benchmark::kMillisecond);

void BM_SetCommandBase(benchmark::State& state) {
  Machine m;
  int32_t changeSize = 0;
  for (auto _ : state)
    if (!m.h || ExcSetCommandBase(m.h, kBase.c_str(), &changeSize) < 0) state.SkipWithError("base refused");
}
BENCHMARK(BM_SetCommandBase)->Unit(benchmark::kMillisecond);

void BM_UpdateWithChangeList(benchmark::State& state) {
  Machine m;
  int32_t changeSize = 0;
  if (!m.h || ExcSetCommandBase(m.h, kBase.c_str(), &changeSize) < 0) state.SkipWithError("base refused");
  // The cut-sheet tray makes the rules set PAPER to SAME: a change list every time, from a fresh base.
  const std::string update = Line("TRAY", "TRAY2");
  std::vector<char> change(4096);
  int32_t needed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ExcSetCommandBase(m.h, kBase.c_str(), &changeSize);
    state.ResumeTiming();
    if (ExcUpdateCommand(m.h, update.c_str(), &changeSize) != 1) state.SkipWithError("no change list");
    ExcGetCommandChange(m.h, int32_t(change.size()), change.data(), &needed);
  }
}
BENCHMARK(BM_UpdateWithChangeList)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_AvailablePaperValues(benchmark::State& state) {
  Machine m;
  int32_t changeSize = 0;
  if (!m.h || ExcSetCommandBase(m.h, kBase.c_str(), &changeSize) < 0) state.SkipWithError("base refused");
  std::vector<char> list(4096);
  int32_t needed = 0;
  for (auto _ : state)
    if (ExcGetCommandValue(m.h, "PAPER", 1, int32_t(list.size()), list.data(), &needed) != 0)
      state.SkipWithError("no list");
}
BENCHMARK(BM_AvailablePaperValues)->Unit(benchmark::kMillisecond);

// The base of five lines and `state.range(0)` lines more of one command.
std::string LongBase(int64_t lines) {
  std::string text = Line("APLPAGESIZE", "A0") + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "A0") +
                     Line("TRAY", "ROLL1") + Line("COPIES", "2");
  const std::string copies = Line("COPIES", "3");
  text.reserve(text.size() + copies.size() * size_t(lines));
  for (int64_t i = 0; i < lines; ++i) text += copies;
  return text;
}

void BM_LongBase(benchmark::State& state) {
  Machine m;
  const std::string base = LongBase(state.range(0));
  int32_t changeSize = 0;
  for (auto _ : state)
    if (!m.h || ExcSetCommandBase(m.h, base.c_str(), &changeSize) < 0) state.SkipWithError("base refused");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongBase)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oN);

void BM_LongBaseUpdate(benchmark::State& state) {
  Machine m;
  const std::string base = LongBase(state.range(0));
  int32_t changeSize = 0;
  if (!m.h || ExcSetCommandBase(m.h, base.c_str(), &changeSize) < 0) state.SkipWithError("base refused");
  const std::string update = Line("COPIES", "4");
  for (auto _ : state)
    if (ExcUpdateCommand(m.h, update.c_str(), &changeSize) < 0) state.SkipWithError("update refused");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongBaseUpdate)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oN);

// ---- the driver API's status set and get --------------------------------------------------------------

struct Connection {
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  API_HANDLE h = 0;
  DWORD a0 = 0, a1 = 0;  // the codes of the two papers a set alternates between
  Connection() {
    ApiLibraryAttach();
    printer = kvtest::InstallModelPrinter(u"Bench plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    h = ZARNDrvEnable("Bench plotter");
    API_INIT_RECORD init{sizeof init, 16};
    if (h) ZARNDrvInit(h, &init);
    a0 = PaperCode(8410, 11890);
    a1 = PaperCode(5940, 8410);
  }
  ~Connection() {
    if (h) ZARNDrvDisable(h);
    if (printer) ClosePrinter(printer);
    ApiLibraryDetach();
  }
  // The code of the paper of a size (0.1 mm, portrait), from the paper codes and sizes; 0 when there is
  // none.
  DWORD PaperCode(int32_t width, int32_t length) {
    int n = h ? ZARNDrvGetCaps(h, API_CAPS_PAPERS, nullptr) : 0;
    if (n <= 0) return 0;
    std::vector<DWORD> codes(size_t(n) + 1);
    std::vector<int32_t> sizes(2 * (size_t(n) + 1));
    if (ZARNDrvGetCaps(h, API_CAPS_PAPERS, codes.data()) != n || ZARNDrvGetCaps(h, API_CAPS_PAPER_SIZES, sizes.data()) != n)
      return 0;
    for (int i = 0; i < n; ++i)
      if (sizes[2 * size_t(i)] == width && sizes[2 * size_t(i) + 1] == length) return codes[size_t(i)];
    return 0;
  }
};

// Alternating A0 and A1, so that every set changes the paper and its transaction has work to do.
void BM_StatusSetPaper(benchmark::State& state) {
  Connection c;
  if (!c.h || !c.a0 || !c.a1) return state.SkipWithError("no connection or papers");
  const DWORD codes[2] = {c.a0, c.a1};
  BYTE map[64];
  int i = 0;
  for (auto _ : state) {
    API_PAPER_SIZE_RECORD r{};
    r.version = 1;
    r.code = codes[i++ & 1];
    if (ZARNDrvSetStatus(c.h, API_STATUS_PAPER_SIZE, &r, map, 0) != 0) state.SkipWithError("set refused");
  }
}
BENCHMARK(BM_StatusSetPaper)->Unit(benchmark::kMicrosecond);

void BM_StatusGetPaper(benchmark::State& state) {
  Connection c;
  if (!c.h) return state.SkipWithError("no connection");
  API_PAPER_SIZE_RECORD r{};
  for (auto _ : state) benchmark::DoNotOptimize(ZARNDrvGetStatus(c.h, API_STATUS_PAPER_SIZE, &r, 1));
}
BENCHMARK(BM_StatusGetPaper)->Unit(benchmark::kMicrosecond);

// The model's highest version asked again of one printer, as an outside program asks before each open.
void BM_CheckApiVersion(benchmark::State& state) {
  Connection c;
  if (!c.h) return state.SkipWithError("no connection");
  for (auto _ : state)
    if (ZARNDrvCheckAPIVer("Bench plotter") != 16) state.SkipWithError("no version");
}
BENCHMARK(BM_CheckApiVersion)->Unit(benchmark::kMicrosecond);

// A connection opened and closed beside an open one.
void BM_EnableDisable(benchmark::State& state) {
  Connection c;
  if (!c.h) return state.SkipWithError("no connection");
  for (auto _ : state) {
    API_HANDLE h = ZARNDrvEnable("Bench plotter");
    if (!h) state.SkipWithError("no open");
    ZARNDrvDisable(h);
  }
}
BENCHMARK(BM_EnableDisable)->Unit(benchmark::kMillisecond);

// The chapter item's get, which loads the chapter data again unless what its last load read stands.
void BM_StatusGetChapters(benchmark::State& state) {
  Connection c;
  if (!c.h) return state.SkipWithError("no connection");
  for (auto _ : state) {
    API_CHAPTER_RECORD r{};
    r.version = 1;
    if (ZARNDrvGetStatus(c.h, API_STATUS_CHAPTER, &r, 1) == -1) state.SkipWithError("get refused");
  }
}
BENCHMARK(BM_StatusGetChapters)->Unit(benchmark::kMicrosecond);

#ifdef KV_PEER_CUPS
// The peer's description of the same size as the model's data file, opened from a temporary file.
struct PeerPpd {
  ppd_file_t* ppd = nullptr;
  PeerPpd() {
    char path[] = "/tmp/kvpeer-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    const std::string text = kvbench::SameSizePpd(1);
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (written) ppd = ppdOpenFile(path);
    unlink(path);
  }
  ~PeerPpd() {
    if (ppd) ppdClose(ppd);
  }
};

// The status set's counterpart: one option marked (alternating two sizes) and the conflict check.
void BM_PeerMarkOptionConflicts(benchmark::State& state) {
  PeerPpd peer;
  if (!peer.ppd) return state.SkipWithError("no description");
  int i = 0;
  for (auto _ : state) {
    ppdMarkOption(peer.ppd, "PageSize", (i++ & 1) ? "P0" : "P1");
    benchmark::DoNotOptimize(ppdConflicts(peer.ppd));
  }
}
BENCHMARK(BM_PeerMarkOptionConflicts)->Unit(benchmark::kMicrosecond);

// The get's counterpart: the marked choice of one option.
void BM_PeerFindMarkedChoice(benchmark::State& state) {
  PeerPpd peer;
  if (!peer.ppd) return state.SkipWithError("no description");
  ppdMarkDefaults(peer.ppd);
  for (auto _ : state) benchmark::DoNotOptimize(ppdFindMarkedChoice(peer.ppd, "PageSize"));
}
BENCHMARK(BM_PeerFindMarkedChoice)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
