// The first call of a fresh process, as a spooler meets it: every iteration starts a new process
// (fresh_convert), which opens the printer untimed, loads the interface library by name and makes its
// first CDM_CONVERT and a second one, so nothing of the platform's copies, the loader's work or the heap
// is left warm by an earlier iteration. Beside it, where the peer printing library is found, a new process
// (fresh_peer_open) makes the peer's whole first open of a printer description of the same size.
//
// Each row's time is the CPU time its process spent on the timed part (the library load and the first
// conversion; the peer's open without its library's load); the counters are medians over the processes
// of each part in microseconds: `load`, `first` (the first conversion alone), `second` (the conversion
// after it, as the process goes on), the peer's `load` and `open`, and `process` (the whole process's CPU
// time, its start and exit included); `faults` is the median of the page faults of the timed part. Where valgrind is found, the instructions of a steady conversion
// (after the process's first two) and of the process's first conversion (the library's load left out)
// are counted by callgrind as well. Run it pinned to one core:
// `taskset -c 3 fresh_bench`.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert_inputs.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"

#ifdef KV_PEER_CUPS
#include "driverdata/bench/same_size_ppd.h"
#endif

extern char** environ;

namespace {

const char kPrinter[] = "Bench plotter";

// A machine with the model's printer set up, and the two inputs written beside it: in a temporary root,
// or in the folder KV_BENCH_KEEP_ROOT names, which is kept for a look at one process by hand (with
// KV_MACHINE_ROOT set to it: fresh_convert "Bench plotter" DIR/bench-public.dm 1016).
struct Machine {
  std::unique_ptr<kvtest::TempRoot> temp;
  std::string root;
  std::u16string name = kvp::FromUtf8(kPrinter);
  std::string olderFile, publicFile, peerFile;
  WORD olderPrivate = 0, publicPrivate = 0;
  bool ok = false;
  Machine() {
    if (const char* keep = std::getenv("KV_BENCH_KEEP_ROOT"); keep && *keep) {
      root = keep;
      std::filesystem::create_directories(root);
      kvp::InitMachineRoot(root);
      kvp::SetMachineRoot(root);
    } else {
      temp = std::make_unique<kvtest::TempRoot>();
      root = temp->path();
    }
    HANDLE printer = kvtest::InstallModelPrinter(name, kvsetup::kAllFiles);
    if (!printer) return;
    DWORD need = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    HMODULE lib = nullptr;
    if (GetPrinterDriverW(printer, nullptr, 2, info.data(), DWORD(info.size()), &need))
      lib = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile);
    auto convert = lib ? reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(lib, "DrvConvertDevMode")) : nullptr;
    if (convert) {
      kvbench::ConvertInputs c(printer, name, convert);
      olderFile = root + "/bench-older.dm";
      publicFile = root + "/bench-public.dm";
      olderPrivate = c.OutputPrivateSize(true);
      publicPrivate = c.OutputPrivateSize(false);
      ok = c.ok && Write(olderFile, c.Input(true)) && Write(publicFile, c.Input(false)) &&
           // The first conversions after a set-up store what it left to them: the processes then find
           // the printer's files as a spooler finds them after its first conversion.
           c.Convert(convert, name, true) && c.Convert(convert, name, false);
    }
    if (lib) FreeLibrary(lib);
    ClosePrinter(printer);
#ifdef KV_PEER_CUPS
    peerFile = root + "/bench.ppd";
    const std::string text = kvbench::SameSizePpd(1);
    if (!Write(peerFile, std::vector<BYTE>(text.begin(), text.end()))) peerFile.clear();
#endif
  }
  static bool Write(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
  }
};

Machine& M() {
  static Machine m;
  return m;
}

// One child process: its output's "name=value" figures (nanoseconds) and its whole CPU time, or an empty
// map when it could not run or failed.
struct Child {
  std::map<std::string, long long> figures;
  long long processNs = 0;
};

Child Run(std::vector<std::string> args) {
  Child c;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(pipeFds[0]);
  if (spawned != 0) return c;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return c;
  c.processNs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of(" \n", at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (size_t eq = word.find('='); eq != std::string::npos)
      c.figures[word.substr(0, eq)] = std::atoll(word.c_str() + eq + 1);
    at = end + 1;
  }
  return c;
}

double MedianUs(std::vector<long long> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return (n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2) / 1000.0;
}

// Runs `args` once per iteration; the iteration's time is the sum of the `timed` figures, and every
// figure's median (and the process's) becomes a counter.
void FreshRows(benchmark::State& state, std::vector<std::string> args, std::vector<std::string> timed) {
  std::map<std::string, std::vector<long long>> samples;
  for (auto _ : state) {
    const Child c = Run(args);
    if (c.figures.empty()) return state.SkipWithError("the process failed");
    long long ns = 0;
    for (const std::string& t : timed) ns += c.figures.at(t);
    state.SetIterationTime(double(ns) / 1e9);
    for (const auto& [k, v] : c.figures)
      if (k != "conflicts") samples[k].push_back(v);
    samples["process"].push_back(c.processNs);
  }
  // Page faults are a number, not a time.
  for (const auto& [k, v] : samples) state.counters[k] = k == "faults" ? MedianUs(v) * 1000.0 : MedianUs(v);
}

void FreshConvert(benchmark::State& state, bool olderFormat) {
  Machine& m = M();
  if (!m.ok) return state.SkipWithError("no printer");
  setenv("KV_MACHINE_ROOT", m.root.c_str(), 1);
  FreshRows(state,
            {KV_FRESH_CONVERT, kPrinter, olderFormat ? m.olderFile : m.publicFile,
             std::to_string(olderFormat ? m.olderPrivate : m.publicPrivate)},
            {"load", "first"});
}
void BM_FreshConvertOlder(benchmark::State& state) { FreshConvert(state, true); }
BENCHMARK(BM_FreshConvertOlder)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
void BM_FreshConvertPublicOnly(benchmark::State& state) { FreshConvert(state, false); }
BENCHMARK(BM_FreshConvertPublicOnly)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

#ifdef KV_VALGRIND
// The instructions of one conversion, counted by callgrind inside one named function only: a count no
// other load on the machine moves. The steady road counts kv_bench_steady_conversions (ten conversions
// after the process's first two), the first road kv_bench_first_conversion (the process's first, the
// library loaded already). The row's time is the callgrind run's and means nothing; its counter
// `instructions` is the figure.
void CountInstructions(benchmark::State& state, bool olderFormat, bool first) {
  Machine& m = M();
  if (!m.ok) return state.SkipWithError("no printer");
  setenv("KV_MACHINE_ROOT", m.root.c_str(), 1);
  const int conversions = first ? 1 : 10;
  const std::string out = m.root + "/callgrind.out";
  std::vector<std::string> args = {KV_VALGRIND, "--tool=callgrind", "--quiet", "--collect-atstart=no",
                                   first ? "--toggle-collect=kv_bench_first_conversion"
                                         : "--toggle-collect=kv_bench_steady_conversions",
                                   "--callgrind-out-file=" + out, KV_FRESH_CONVERT, kPrinter,
                                   olderFormat ? m.olderFile : m.publicFile,
                                   std::to_string(olderFormat ? m.olderPrivate : m.publicPrivate)};
  if (!first) args.push_back(std::to_string(conversions));
  for (auto _ : state) {
    const Child c = Run(args);
    if (c.figures.empty()) return state.SkipWithError("the process failed");
    std::ifstream f(out);
    long long total = -1;
    for (std::string line; std::getline(f, line);)
      if (line.rfind("totals: ", 0) == 0 || line.rfind("summary: ", 0) == 0) total = std::atoll(line.c_str() + line.find(' ') + 1);
    if (total < 0) return state.SkipWithError("no count");
    state.SetIterationTime(double(c.processNs) / 1e9);
    state.counters["instructions"] = double(total) / conversions;
  }
}
void BM_SteadyConvertOlderInstructions(benchmark::State& state) { CountInstructions(state, true, false); }
BENCHMARK(BM_SteadyConvertOlderInstructions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SteadyConvertPublicOnlyInstructions(benchmark::State& state) { CountInstructions(state, false, false); }
BENCHMARK(BM_SteadyConvertPublicOnlyInstructions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_FirstConvertOlderInstructions(benchmark::State& state) { CountInstructions(state, true, true); }
BENCHMARK(BM_FirstConvertOlderInstructions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_FirstConvertPublicOnlyInstructions(benchmark::State& state) { CountInstructions(state, false, true); }
BENCHMARK(BM_FirstConvertPublicOnlyInstructions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_PEER_CUPS
void BM_FreshPeerFirstOpen(benchmark::State& state) {
  Machine& m = M();
  if (m.peerFile.empty()) return state.SkipWithError("no description");
  FreshRows(state, {KV_FRESH_PEER_OPEN, m.peerFile}, {"open"});
}
BENCHMARK(BM_FreshPeerFirstOpen)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
