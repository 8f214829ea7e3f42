// Fuzz target: the first byte picks where the text goes (bit 0: also the server's driver INI); the rest
// is the machine copy of the printer's driver INI, a NUL byte, then the user's copy. The printer is one
// of a terminal server with the maker's status service, its server's printer of the same name on
// "\\PLOTSRV". The per-user state computations and the correction read both copies; with bit 0 the
// second part is fetched from the server and its lists copied into the user's INI.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/paths.h"
#include "config/printer_data.h"
#include "inst_install_state.h"
#include "inst_remote.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvsetup/driver_set.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/store.h"
#include "ui_remote.h"

namespace {

constexpr char16_t kPrinter[] = u"Shared plotter";

std::string Host(const std::u16string& machine) {
  std::string host;
  if (kvp::MapPath(machine, host)) std::abort();
  return host;
}

void Write(const std::u16string& machine, const uint8_t* data, size_t size) {
  std::string host = Host(machine);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), (std::streamsize)size);
}

SETTING_CONTEXT* Context() {
  static kvtest::TempRoot root;
  static SETTING_CONTEXT* ctx = [] {
    kvp::ProfileSet("TerminalServer", "1");
    if (kvsetup::InstallStatusService(KV_MODULE_DIR)) std::abort();
    HANDLE h = kvtest::InstallModelPrinter(kPrinter, kvsetup::kModelFiles | kvsetup::kCompanions);
    PRINTER_INFO_2W pi{};
    std::u16string name = kPrinter, driver = kvsetup::kModelDriverName;
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    HANDLE server = AddPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV"), 2, reinterpret_cast<LPBYTE>(&pi));
    if (server) ClosePrinter(server);
    StgInitLibraryLocks();
    SETTING_CONTEXT* c = h ? StgCreateContextEx(h, h, nullptr, 0, STG_KIND_UI, 0, nullptr) : nullptr;
    if (!c) std::abort();
    return c;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = Context();
  if (size == 0) return 0;
  const bool remote = data[0] & 1;
  ++data, --size;
  size_t split = 0;
  while (split < size && data[split]) ++split;
  const size_t rest = split < size ? split + 1 : size;

  WCHAR common[260] = {}, user[260] = {};
  if (!CfgGetCommonDataDirForPrinter(common, 260, ctx->printer)) std::abort();
  UiMakeUserDataFilePath(user, 260, u"kvdrvset.ini", ctx->printer);
  Write(std::u16string(common) + u"\\kvdrvset.ini", data, split);
  if (user[0]) Write(user, data + rest, size - rest);

  std::vector<BYTE> info;
  DWORD need = 0;
  GetPrinterW(ctx->printer, 2, nullptr, 0, &need);
  info.resize(need ? need : 1);
  const auto* pi = need && GetPrinterW(ctx->printer, 2, info.data(), need, &need)
                       ? reinterpret_cast<const PRINTER_INFO_2W*>(info.data())
                       : nullptr;
  WORD state = 0;
  InstGetUserInstallState(ctx->printer, &state, pi);
  InstGetTsIniState(ctx->printer, pi);
  InstCorrectTsIni(ctx->printer, pi);

  if (remote) {
    Write(u"\\\\PLOTSRV\\C$\\_zarn\\kvdrvset.ini", data + rest, size - rest);
    DWORD zero = 0;
    if (!CfgSetPrinterDataBinary(ctx->printer, &zero, sizeof zero, u"TelvanConnection")) std::abort();
    InstFetchRemoteConfig(7, 0, ctx);
    InstSyncRemoteLists(ctx);
  }
  if (!StgIsSameLayoutDevmode(StgGetDevmode(ctx))) std::abort();
  return 0;
}
