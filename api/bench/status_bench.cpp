// Cost of the status exports on a connection of the model printer: one set of the copies (status 9)
// with its verify and the map of changed items, one set of the paper size (status 7, alternating A0 and
// A1, the paper's constraints run with it), and one get of the copies. The parts of a set (the
// device-settings reload, the node snapshot, the effects with the map) are measured alone beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "api_frame.h"
#include "api_status.h"
#include "config/device_settings.h"
#include "kvdrvexc.h"
#include "kvplat/drvcontract.h"
#include "kvplat/spooler.h"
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
    printer = kvtest::InstallModelPrinter(u"Bench plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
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

void BM_SetCopies(benchmark::State& state) {
  Connection c;
  BYTE map[64];
  DWORD copies = 1;
  for (auto _ : state) {
    API_STATUS_VALUE_RECORD r{1, copies, {}};
    copies = copies % 9 + 1;
    if (ZARNDrvSetStatus(c.h, 9, &r, map, 0) != 0) state.SkipWithError("set refused");
  }
}
BENCHMARK(BM_SetCopies);

// The code of the paper whose name begins with `name` (a word of its own), 0 when there is none.
WORD PaperCode(std::u16string_view name) {
  const WCHAR* printer = u"Bench plotter";
  DWORD n = DeviceCapabilitiesW(printer, nullptr, DC_PAPERS, nullptr, nullptr);
  if (n == DWORD(-1) || n == 0) return 0;
  std::vector<WORD> codes(n);
  std::vector<WCHAR> names(size_t(n) * 64);
  DeviceCapabilitiesW(printer, nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), nullptr);
  DeviceCapabilitiesW(printer, nullptr, DC_PAPERNAMES, names.data(), nullptr);
  for (DWORD i = 0; i < n; ++i) {
    std::u16string_view entry(names.data() + i * 64);
    if (entry.substr(0, name.size()) == name && (entry.size() == name.size() || entry[name.size()] == u' '))
      return codes[i];
  }
  return 0;
}

void BM_SetPaper(benchmark::State& state) {
  Connection c;
  const WORD codes[2] = {PaperCode(u"A0"), PaperCode(u"A1")};
  if (!codes[0] || !codes[1]) return state.SkipWithError("no A0 or A1 paper");
  BYTE map[64];
  int i = 0;
  for (auto _ : state) {
    API_PAPER_SIZE_RECORD r{};
    r.version = 1;
    r.code = codes[i++ & 1];
    if (ZARNDrvSetStatus(c.h, API_STATUS_PAPER_SIZE, &r, map, 0) != 0) state.SkipWithError("set refused");
  }
}
BENCHMARK(BM_SetPaper);

void BM_GetCopies(benchmark::State& state) {
  Connection c;
  API_STATUS_VALUE_RECORD r{};
  for (auto _ : state) benchmark::DoNotOptimize(ZARNDrvGetStatus(c.h, 9, &r, 1));
}
BENCHMARK(BM_GetCopies);

// The parts of a set, each alone on the open printer.
void BM_SetPartDeviceReload(benchmark::State& state) {
  Connection c;
  SETTING_CONTEXT* ctx = c.Ctx();
  ctx->printer = ctx->printer2 = c.printer;
  for (auto _ : state) CfgLoadDeviceSettings(c.printer, 1, ctx);
  ctx->printer = ctx->printer2 = nullptr;
}
BENCHMARK(BM_SetPartDeviceReload);

void BM_SetPartNodeSnapshot(benchmark::State& state) {
  Connection c;
  for (auto _ : state) ApiSnapshotNodeStates(c.Ctx());
}
BENCHMARK(BM_SetPartNodeSnapshot);

void BM_SetPartEffectsAndMap(benchmark::State& state) {
  Connection c;
  SETTING_CONTEXT* ctx = c.Ctx();
  ctx->printer = ctx->printer2 = c.printer;
  API_STATUS_VALUE_RECORD r{1, 2, {}};
  BYTE map[64];
  for (auto _ : state) ApiApplySetEffects(ctx, ApiFindStatusRow(ctx, 9), &r, map);
  ctx->printer = ctx->printer2 = nullptr;
}
BENCHMARK(BM_SetPartEffectsAndMap);

}  // namespace

BENCHMARK_MAIN();
