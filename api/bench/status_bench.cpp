// Cost of the status exports on a connection of the model printer: one set of the copies (status 9)
// with its verify and the map of changed items, and one get of the copies. The parts of a set (the
// device-settings reload, the node snapshot, the effects with the map, the font check of a watermark
// or label) are measured alone beside it.
// Then a row for the set of every status item the model answers: the item's record as a get gives it,
// set back (the whole transaction of a set, with its verify and map, for a value the item takes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "config/device_settings.h"
#include "kvdrvexc.h"
#include "kvplat/profile.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"

namespace {

struct Connection {
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  API_HANDLE h = 0;
  Connection() {
    ApiLibraryAttach();
    printer = kvtest::InstallModelPrinter(u"Bench plotter", kvsetup::kAllFiles);
    h = ZARNDrvEnable("Bench plotter");
    API_INIT_RECORD init{sizeof init, 16};
    ZARNDrvInit(h, &init);
  }
  ~Connection() {
    ZARNDrvDisable(h);
    if (printer) ClosePrinter(printer);
    ApiLibraryDetach();
  }
  SETTING_CONTEXT* Ctx() { return ApiFindConnection(h)->ctx; }
};

// One connection serves every row: setting up a printer for each row would cost more than the rows, and a
// row that closed a connection of its own would detach the library under the others when the rows run
// interleaved.
Connection& Shared() {
  static Connection c;
  return c;
}

void BM_SetCopies(benchmark::State& state) {
  Connection& c = Shared();
  BYTE map[64];
  DWORD copies = 1;
  for (auto _ : state) {
    API_STATUS_VALUE_RECORD r{1, copies, {}};
    copies = copies % 9 + 1;
    if (ZARNDrvSetStatus(c.h, 9, &r, map, 0) != 0) state.SkipWithError("set refused");
  }
}
BENCHMARK(BM_SetCopies);

void BM_GetCopies(benchmark::State& state) {
  Connection& c = Shared();
  API_STATUS_VALUE_RECORD r{};
  for (auto _ : state) benchmark::DoNotOptimize(ZARNDrvGetStatus(c.h, 9, &r, 1));
}
BENCHMARK(BM_GetCopies);

// The parts of a set, each alone on the open printer.
void BM_SetPartDeviceReload(benchmark::State& state) {
  Connection& c = Shared();
  SETTING_CONTEXT* ctx = c.Ctx();
  ctx->printer = ctx->printer2 = c.printer;
  for (auto _ : state) CfgLoadDeviceSettings(c.printer, 1, ctx);
  ctx->printer = ctx->printer2 = nullptr;
}
BENCHMARK(BM_SetPartDeviceReload);

void BM_SetPartNodeSnapshot(benchmark::State& state) {
  Connection& c = Shared();
  for (auto _ : state) ApiSnapshotNodeStates(c.Ctx());
}
BENCHMARK(BM_SetPartNodeSnapshot);

void BM_SetPartEffectsAndMap(benchmark::State& state) {
  Connection& c = Shared();
  SETTING_CONTEXT* ctx = c.Ctx();
  ctx->printer = ctx->printer2 = c.printer;
  API_STATUS_VALUE_RECORD r{1, 2, {}};
  BYTE map[64];
  for (auto _ : state)
    if (!ApiApplySetEffects(ctx, ApiFindStatusRow(ctx, 9), &r, map)) state.SkipWithError("print method not stored");
  ctx->printer = ctx->printer2 = nullptr;
}
BENCHMARK(BM_SetPartEffectsAndMap);

// The font check of a watermark or label set: whether the face it names is an installed outline family.
// Within a set the system profile is read once; here too, so the row measures the check itself.
void BM_SetPartFontCheck(benchmark::State& state) {
  Connection& c = Shared();
  kvp::ProfileReadScope oneReadPerFile;
  for (auto _ : state)
    if (!ApiIsFontInstalled(c.Ctx(), "DejaVu Sans")) state.SkipWithError("face not installed");
}
BENCHMARK(BM_SetPartFontCheck);

// The item's record at the driver's newest version, as a get answers it; empty when the item is not read.
std::vector<BYTE> CurrentRecord(API_HANDLE h, DWORD id) {
  std::vector<BYTE> record(4096, 0);
  if (ZARNDrvGetStatus(h, id, record.data(), 0) < 0) return {};
  uint32_t version = 0;
  std::memcpy(&version, record.data(), sizeof version);
  std::memset(record.data(), 0, record.size());
  if (version == 0 || ZARNDrvGetStatus(h, id, record.data(), version) <= 0) return {};
  std::memcpy(record.data(), &version, sizeof version);
  return record;
}

void BM_SetItem(benchmark::State& state, DWORD id) {
  Connection& c = Shared();
  std::vector<BYTE> record = CurrentRecord(c.h, id), work(record.size());
  if (record.empty()) return state.SkipWithError("item not read");
  BYTE map[64];
  for (auto _ : state) {
    std::memcpy(work.data(), record.data(), record.size());
    if (ZARNDrvSetStatus(c.h, id, work.data(), map, 0) != 0) state.SkipWithError("set refused");
  }
}

// The items whose current record is read and set back on the shared connection.
std::vector<DWORD> SettableItems() {
  Connection& c = Shared();
  std::vector<DWORD> ids;
  BYTE map[64];
  for (DWORD id = 1; id <= 300; ++id) {
    if (id > 120 && id < 257) continue;
    std::vector<BYTE> record = CurrentRecord(c.h, id);
    if (!record.empty() && ZARNDrvSetStatus(c.h, id, record.data(), map, 0) == 0) ids.push_back(id);
  }
  return ids;
}

}  // namespace

// KV_SET_ITERATIONS fixes the iterations of each item's row, so that instruction counts (callgrind) of two
// runs with different counts give the cost of one set by their difference.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* fixed = std::getenv("KV_SET_ITERATIONS");
  const long iterations = fixed ? std::strtol(fixed, nullptr, 10) : 0;
  for (DWORD id : SettableItems()) {
    auto* row = benchmark::RegisterBenchmark(("BM_SetItem/" + std::to_string(id)).c_str(), BM_SetItem, id)
                    ->Unit(benchmark::kMicrosecond);
    if (iterations > 0) row->Iterations(iterations);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
