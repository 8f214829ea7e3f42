// An application's calls into the printer interface library through the platform: the silent document
// properties an application asks before it prints (the default, and a merge of its own settings), the
// lists of its print dialog (DC_PAPERS, DC_BINS, DC_ENUMRESOLUTIONS, each a count and a list), the
// spooler's DEVMODE conversions, and a status set and get of the programming interface. "First" is the
// first call of a process: the library is loaded for it and starts with empty caches, as after the last
// printer handle of a process was closed. "Held" repeats the call while the process holds the library.
// Where the peer's library is found, its calls on a printer description of the same size run beside
// them in the same run: marking the defaults (with the caller's marks and the conflict check), walking
// the paper, slot and resolution choices, and one marked option with the conflict check.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/drvcontract.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/counted_loop.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "convert_inputs.h"

#ifdef KV_PEER_CUPS
#include <cups/ppd.h>

#include "driverdata/bench/same_size_ppd.h"
#endif

namespace {

struct Machine {
  kvtest::TempRoot root;
  std::u16string name = u"Bench plotter";
  Machine() {
    if (HANDLE h = kvtest::InstallModelPrinter(name, kvsetup::kAllFiles)) ClosePrinter(h);
  }
};

Machine& M() {
  static Machine m;
  return m;
}

// One silent DocumentPropertiesW on an open handle: the caller's settings in, the merged ones out.
// IDOK when the driver answered.
LONG Silent(HANDLE printer, std::u16string& name, std::vector<BYTE>& in, std::vector<BYTE>& out) {
  return DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                             reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER);
}

// The printer's own DEVMODE, as the caller's input, in a buffer of the driver's size.
std::vector<BYTE> DevmodeBuffer(HANDLE printer, std::u16string& name) { return kvbench::PrinterDevmode(printer, name); }

void BM_DocumentPropertiesFirst(benchmark::State& state) {
  Machine& m = M();
  for (auto _ : state) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(m.name.data(), &printer, nullptr)) state.SkipWithError("no printer");
    std::vector<BYTE> in = DevmodeBuffer(printer, m.name), out(in.size());
    if (Silent(printer, m.name, in, out) != IDOK) state.SkipWithError("document properties failed");
    ClosePrinter(printer);  // the last handle: the library is freed with its caches
  }
}
BENCHMARK(BM_DocumentPropertiesFirst)->Unit(benchmark::kMicrosecond);

void BM_DocumentPropertiesHeld(benchmark::State& state) {
  Machine& m = M();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(m.name.data(), &printer, nullptr)) state.SkipWithError("no printer");
  std::vector<BYTE> in = DevmodeBuffer(printer, m.name), out(in.size());
  for (auto _ : state)
    if (Silent(printer, m.name, in, out) != IDOK) state.SkipWithError("document properties failed");
  ClosePrinter(printer);
}
BENCHMARK(BM_DocumentPropertiesHeld)->Unit(benchmark::kMicrosecond);

DWORD Papers(std::u16string& name, std::vector<WORD>& out) {
  DWORD n = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  if (n == DWORD(-1)) return n;
  out.resize(n + 1);
  return DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(out.data()), nullptr);
}

void BM_DeviceCapabilitiesFirst(benchmark::State& state) {
  Machine& m = M();
  std::vector<WORD> papers;
  for (auto _ : state)
    if (Papers(m.name, papers) == DWORD(-1)) state.SkipWithError("no papers");
}
BENCHMARK(BM_DeviceCapabilitiesFirst)->Unit(benchmark::kMicrosecond);

void BM_DeviceCapabilitiesHeld(benchmark::State& state) {
  Machine& m = M();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(m.name.data(), &printer, nullptr)) state.SkipWithError("no printer");
  std::vector<WORD> papers;
  for (auto _ : state)
    if (Papers(m.name, papers) == DWORD(-1)) state.SkipWithError("no papers");
  ClosePrinter(printer);
}
BENCHMARK(BM_DeviceCapabilitiesHeld)->Unit(benchmark::kMicrosecond);

// ---- with the library held ----------------------------------------------------------------------------

// The interface library loaded as the spooler loads it, and its printer open.
struct Held {
  Machine& m = M();
  HANDLE printer = nullptr;
  HMODULE lib = nullptr;
  PFN_DrvConvertDevMode convert = nullptr;
  std::u16string folder;  // the driver folder, with its separator
  std::u16string config;  // the interface library's path
  Held() {
    OpenPrinterW(m.name.data(), &printer, nullptr);
    DWORD need = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    if (printer && GetPrinterDriverW(printer, nullptr, 2, buf.data(), DWORD(buf.size()), &need)) {
      auto* di = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
      if (di->pConfigFile) {
        lib = LoadLibraryW(di->pConfigFile);
        config = folder = di->pConfigFile;
        folder.erase(folder.find_last_of(u'\\') + 1);
      }
    }
    if (lib) convert = reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(lib, "DrvConvertDevMode"));
  }
  ~Held() {
    if (lib) FreeLibrary(lib);
    if (printer) ClosePrinter(printer);
  }
  bool ok() const { return printer && convert; }
};

void BM_DocumentPropertiesDefaultHeld(benchmark::State& state) {
  Held h;
  std::vector<BYTE> out = DevmodeBuffer(h.printer, h.m.name);
  for (auto _ : state)
    if (DocumentPropertiesW(nullptr, h.printer, h.m.name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                            DM_OUT_BUFFER) != IDOK)
      state.SkipWithError("document properties failed");
}
BENCHMARK(BM_DocumentPropertiesDefaultHeld)->Unit(benchmark::kMicrosecond);

// The driver's code of the paper named `name`, from its paper names and codes.
WORD PaperCode(std::u16string& printer, std::u16string_view name) {
  DWORD n = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  if (n == DWORD(-1) || n == 0) return 0;
  std::vector<WORD> codes(n);
  std::vector<WCHAR> names(size_t(n) * 64);
  DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), nullptr);
  DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
  for (DWORD i = 0; i < n; ++i) {
    std::u16string_view entry(names.data() + i * 64);
    if (entry.substr(0, name.size()) == name && (entry.size() == name.size() || entry[name.size()] == u' '))
      return codes[i];
  }
  return 0;
}

// A caller's merge: A0, landscape, 600 dpi, two copies.
void BM_DocumentPropertiesMergeHeld(benchmark::State& state) {
  Held h;
  std::vector<BYTE> in = DevmodeBuffer(h.printer, h.m.name), out(in.size());
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
  dm->dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COPIES;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  dm->dmPaperSize = SHORT(PaperCode(h.m.name, u"A0"));
  dm->dmPrintQuality = 600;
  dm->dmYResolution = 600;
  dm->dmCopies = 2;
  if (!dm->dmPaperSize) state.SkipWithError("no A0 paper");
  for (auto _ : state)
    if (Silent(h.printer, h.m.name, in, out) != IDOK) state.SkipWithError("document properties failed");
}
BENCHMARK(BM_DocumentPropertiesMergeHeld)->Unit(benchmark::kMicrosecond);

// One list capability: the count, then the list.
template <WORD Capability, size_t EntryBytes>
void BM_CapabilityHeld(benchmark::State& state) {
  Held h;
  std::vector<BYTE> out;
  kvbench::kv_bench_counted(state, [&] {
    DWORD n = DeviceCapabilitiesW(h.m.name.c_str(), nullptr, Capability, nullptr, nullptr);
    if (n == DWORD(-1)) state.SkipWithError("capability refused");
    out.resize((size_t(n) + 1) * EntryBytes);
    benchmark::DoNotOptimize(
        DeviceCapabilitiesW(h.m.name.c_str(), nullptr, Capability, reinterpret_cast<LPWSTR>(out.data()), nullptr));
  });
}
BENCHMARK_TEMPLATE(BM_CapabilityHeld, DC_PAPERS, sizeof(WORD))->Name("BM_PapersHeld")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CapabilityHeld, DC_BINS, sizeof(WORD))->Name("BM_BinsHeld")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CapabilityHeld, DC_ENUMRESOLUTIONS, 2 * sizeof(LONG))
    ->Name("BM_ResolutionsHeld")
    ->Unit(benchmark::kMicrosecond);

// The spooler's conversions: the driver's default DEVMODE (the baseline), and the DEVMODEs below converted,
// each bringing the printer's stored settings in line as well.
void BM_ConvertDriverDefaultHeld(benchmark::State& state) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  std::vector<BYTE> out(64 * 1024);
  kvbench::kv_bench_counted(state, [&] {
    LONG size = LONG(out.size());
    if (!h.convert(h.m.name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_DRIVER_DEFAULT))
      state.SkipWithError("conversion failed");
  });
}
BENCHMARK(BM_ConvertDriverDefaultHeld)->Unit(benchmark::kMicrosecond);

// The two DEVMODEs a spooler converts (convert_inputs.h), made from the printer's own.
struct ConvertInputs : kvbench::ConvertInputs {
  explicit ConvertInputs(Held& h) : kvbench::ConvertInputs(h.printer, h.m.name, h.convert) {}
};

// Repeated: the process holds the library, and each conversion finds the files as the last one left them.
void ConvertHeld(benchmark::State& state, bool olderFormat) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  ConvertInputs c(h);
  if (!c.ok) return state.SkipWithError("no DEVMODE of the driver");
  for (auto _ : state)
    if (!c.Convert(h.convert, h.m.name, olderFormat)) state.SkipWithError("conversion failed");
}
void BM_ConvertOlderHeld(benchmark::State& state) { ConvertHeld(state, true); }
BENCHMARK(BM_ConvertOlderHeld)->Unit(benchmark::kMicrosecond);
void BM_ConvertPublicOnlyHeld(benchmark::State& state) { ConvertHeld(state, false); }
BENCHMARK(BM_ConvertPublicOnlyHeld)->Unit(benchmark::kMicrosecond);

// Repeated as above beside large files no conversion reads: a job of 12 MB waiting in the spooler's output
// folder and a file of 15 MB in the printer's data folder. A conversion whose set-up is spared stands on
// what that set-up read, and costs what it costs beside small files.
void BM_ConvertPublicOnlyHeldBesideLargeFiles(benchmark::State& state) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  ConvertInputs c(h);
  if (!c.ok) return state.SkipWithError("no DEVMODE of the driver");
  std::string data;
  if (kvp::MapPath(u"C:\\_zarn\\large.bin", data) != 0) return state.SkipWithError("no data folder");
  const std::string output = kvp::MachineRoot() + "/spool/output", job = output + "/large-job.zarn";
  ::mkdir(output.c_str(), 0755);  // there already once a job was printed
  for (const auto& [path, size] : {std::pair<std::string, off_t>{job, off_t(12) << 20}, {data, off_t(15) << 20}}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) state.SkipWithError("the large files could not be made");
    if (fd >= 0) ::close(fd);
  }
  kvbench::kv_bench_counted(state, [&] {
    if (!c.Convert(h.convert, h.m.name, false)) state.SkipWithError("conversion failed");
  });
  ::unlink(job.c_str());
  ::unlink(data.c_str());
}
BENCHMARK(BM_ConvertPublicOnlyHeldBesideLargeFiles)->Unit(benchmark::kMicrosecond);

// Twenty printers of the model converted in turn, each from the public part of its own defaults alone, beside
// a job of 12 MB waiting in the spooler's output folder and a file of 15 MB in the data folder. Three rounds
// before the timing set each printer up, find what that stored in place and spare the set-up from then on,
// so each conversion timed is a spared one. With state.range(0) 1 no set-up is spared
// (kvp::test::SpareNoSetUp): every conversion sets its printer up again, as a driver that keeps none does.
void BM_ConvertPublicOnlyInTurnBesideLargeFiles(benchmark::State& state) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  struct Printer {
    std::u16string name;
    HANDLE added = nullptr;
    std::vector<BYTE> in;
    WORD privateSize = 0;
  };
  std::vector<Printer> printers(20);
  std::u16string driver = kvsetup::kModelDriverName;
  std::vector<BYTE> out;
  for (size_t i = 0; i < printers.size(); ++i) {
    Printer& p = printers[i];
    p.name = i ? h.m.name + u" " + kvp::FromUtf8(std::to_string(i + 1)) : h.m.name;
    if (i) {
      PRINTER_INFO_2W pi{};
      pi.pPrinterName = p.name.data();
      pi.pDriverName = driver.data();
      p.added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
      if (!p.added) return state.SkipWithError("a printer could not be added");
    }
    // Its defaults, as the spooler asks them once a printer is added, cut to their public part.
    p.in.assign(64 * 1024, 0);
    LONG size = LONG(p.in.size());
    if (!h.convert(p.name.data(), nullptr, reinterpret_cast<DEVMODEW*>(p.in.data()), &size, CDM_DRIVER_DEFAULT))
      return state.SkipWithError("no defaults");
    auto* dm = reinterpret_cast<DEVMODEW*>(p.in.data());
    p.privateSize = dm->dmDriverExtra;
    dm->dmDriverExtra = 0;
    p.in.resize(dm->dmSize);
  }
  std::string data;
  if (kvp::MapPath(u"C:\\_zarn\\large.bin", data) != 0) return state.SkipWithError("no data folder");
  const std::string output = kvp::MachineRoot() + "/spool/output", job = output + "/large-job.zarn";
  ::mkdir(output.c_str(), 0755);
  for (const auto& [path, size] : {std::pair<std::string, off_t>{job, off_t(12) << 20}, {data, off_t(15) << 20}}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, size) != 0) state.SkipWithError("the large files could not be made");
    if (fd >= 0) ::close(fd);
  }
  kvp::test::SpareNoSetUp(state.range(0) != 0);
  for (int round = 0; round < 3; ++round)
    for (Printer& p : printers)
      if (!kvbench::ConvertInto(h.convert, p.name, p.in, p.privateSize, out)) state.SkipWithError("conversion failed");
  size_t next = 0;
  kvbench::kv_bench_counted(state, [&] {
    Printer& p = printers[next++ % printers.size()];
    if (!kvbench::ConvertInto(h.convert, p.name, p.in, p.privateSize, out)) state.SkipWithError("conversion failed");
  });
  kvp::test::SpareNoSetUp(false);
  for (Printer& p : printers)
    if (p.added) {
      (void)DeletePrinter(p.added);
      ClosePrinter(p.added);
    }
  ::unlink(job.c_str());
  ::unlink(data.c_str());
}
BENCHMARK(BM_ConvertPublicOnlyInTurnBesideLargeFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A printer's set-up, as its first conversion makes it, on a machine of state.range(0) printers of the model:
// the others are added and set up first (each by its first conversion, as the spooler's first round), then
// the first printer's conversion is timed with no set-up spared, so that each one sets the printer up
// again. What one printer's set-up costs should not grow with the printers beside it.
void BM_ConvertSetUpAmongPrinters(benchmark::State& state) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  std::u16string driver = kvsetup::kModelDriverName;
  std::vector<HANDLE> added;
  std::vector<BYTE> in(64 * 1024), out;
  for (int64_t i = 1; i < state.range(0); ++i) {
    std::u16string name = h.m.name + u" " + kvp::FromUtf8(std::to_string(i + 1));
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    HANDLE p = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (!p) return state.SkipWithError("a printer could not be added");
    added.push_back(p);
    LONG size = LONG(in.size());
    if (!h.convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(in.data()), &size, CDM_DRIVER_DEFAULT))
      return state.SkipWithError("no defaults");
  }
  // The first printer's defaults, cut to their public part, as the input of its conversions.
  LONG size = LONG(in.size());
  if (!h.convert(h.m.name.data(), nullptr, reinterpret_cast<DEVMODEW*>(in.data()), &size, CDM_DRIVER_DEFAULT))
    return state.SkipWithError("no defaults");
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
  const WORD privateSize = dm->dmDriverExtra;
  dm->dmDriverExtra = 0;
  in.resize(dm->dmSize);
  kvp::test::SpareNoSetUp(true);
  kvbench::StartInstrumentation();
  kvbench::kv_bench_counted(state, [&] {
    if (!kvbench::ConvertInto(h.convert, h.m.name, in, privateSize, out)) state.SkipWithError("conversion failed");
  });
  kvp::test::SpareNoSetUp(false);
  for (HANDLE p : added) {
    (void)DeletePrinter(p);
    ClosePrinter(p);
  }
}
// A fixed number of set-ups: the machine of many printers is made once per row.
BENCHMARK(BM_ConvertSetUpAmongPrinters)->Arg(1)->Arg(100)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The first conversion of a process: the interface library is loaded for it (its load entry run, its
// caches empty) and given back after it, as a spooler that holds no other handle of the printer does.
void ConvertFirst(benchmark::State& state, bool olderFormat) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  ConvertInputs c(h);
  if (!c.ok) return state.SkipWithError("no DEVMODE of the driver");
  // Only this loop's own loads hold the library: no printer handle of this program keeps it either.
  FreeLibrary(h.lib);
  ClosePrinter(h.printer);
  h.lib = nullptr;
  h.printer = nullptr;
  for (auto _ : state) {
    HMODULE lib = LoadLibraryW(h.config.c_str());
    auto convert = lib ? reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(lib, "DrvConvertDevMode")) : nullptr;
    if (!convert || !c.Convert(convert, h.m.name, olderFormat)) state.SkipWithError("conversion failed");
    if (lib) FreeLibrary(lib);
  }
}
void BM_ConvertOlderFirst(benchmark::State& state) { ConvertFirst(state, true); }
BENCHMARK(BM_ConvertOlderFirst)->Unit(benchmark::kMicrosecond);
void BM_ConvertPublicOnlyFirst(benchmark::State& state) { ConvertFirst(state, false); }
BENCHMARK(BM_ConvertPublicOnlyFirst)->Unit(benchmark::kMicrosecond);

// After a change of a file the conversion reads: the printer's INI in the data folder and the model's
// INI in the driver folder touched before each conversion (outside the timing), as another program's
// save leaves them.
void ConvertAfterChange(benchmark::State& state, bool olderFormat) {
  Held h;
  if (!h.ok()) return state.SkipWithError("no interface library");
  ConvertInputs c(h);
  if (!c.ok) return state.SkipWithError("no DEVMODE of the driver");
  std::string printerIni, modelIni;
  if (kvp::MapPath(u"C:\\_zarn\\kvdrvset.ini", printerIni) != 0 ||
      kvp::MapPath(h.folder + u"kvdrvmod.ini", modelIni) != 0)
    return state.SkipWithError("no INI files");
  for (auto _ : state) {
    state.PauseTiming();
    utimensat(AT_FDCWD, printerIni.c_str(), nullptr, 0);
    utimensat(AT_FDCWD, modelIni.c_str(), nullptr, 0);
    state.ResumeTiming();
    if (!c.Convert(h.convert, h.m.name, olderFormat)) state.SkipWithError("conversion failed");
  }
}
void BM_ConvertOlderAfterChange(benchmark::State& state) { ConvertAfterChange(state, true); }
BENCHMARK(BM_ConvertOlderAfterChange)->Unit(benchmark::kMicrosecond);
void BM_ConvertPublicOnlyAfterChange(benchmark::State& state) { ConvertAfterChange(state, false); }
BENCHMARK(BM_ConvertPublicOnlyAfterChange)->Unit(benchmark::kMicrosecond);

// The programming interface on an open connection: a paper-size set with its constraint transaction
// (alternating two sizes), and its get.
struct ApiConnection {
  Held held;
  HMODULE lib = nullptr;
  decltype(&ZARNDrvEnable) enable = nullptr;
  decltype(&ZARNDrvInit) init = nullptr;
  decltype(&ZARNDrvDisable) disable = nullptr;
  decltype(&ZARNDrvSetStatus) set = nullptr;
  decltype(&ZARNDrvGetStatus) get = nullptr;
  API_HANDLE h = 0;
  ApiConnection() {
    if (held.folder.empty()) return;
    lib = LoadLibraryW((held.folder + u"kvdrvexc.dll").c_str());
    if (!lib) return;
    enable = reinterpret_cast<decltype(enable)>(GetProcAddress(lib, "ZARNDrvEnable"));
    init = reinterpret_cast<decltype(init)>(GetProcAddress(lib, "ZARNDrvInit"));
    disable = reinterpret_cast<decltype(disable)>(GetProcAddress(lib, "ZARNDrvDisable"));
    set = reinterpret_cast<decltype(set)>(GetProcAddress(lib, "ZARNDrvSetStatus"));
    get = reinterpret_cast<decltype(get)>(GetProcAddress(lib, "ZARNDrvGetStatus"));
    if (!enable || !init || !disable || !set || !get) return;
    h = enable("Bench plotter");
    API_INIT_RECORD record{sizeof record, 16};
    if (h) init(h, &record);
  }
  ~ApiConnection() {
    if (h) disable(h);
    if (lib) FreeLibrary(lib);
  }
};

void BM_StatusSetPaperHeld(benchmark::State& state) {
  ApiConnection c;
  if (!c.h) return state.SkipWithError("no connection");
  const WORD codes[2] = {PaperCode(c.held.m.name, u"A0"), PaperCode(c.held.m.name, u"A1")};
  BYTE map[64];
  int i = 0;
  for (auto _ : state) {
    API_PAPER_SIZE_RECORD r{};
    r.version = 1;
    r.code = codes[i++ & 1];
    if (c.set(c.h, API_STATUS_PAPER_SIZE, &r, map, 0) != 0) state.SkipWithError("set refused");
  }
}
BENCHMARK(BM_StatusSetPaperHeld)->Unit(benchmark::kMicrosecond);

void BM_StatusGetPaperHeld(benchmark::State& state) {
  ApiConnection c;
  if (!c.h) return state.SkipWithError("no connection");
  API_PAPER_SIZE_RECORD r{};
  for (auto _ : state) benchmark::DoNotOptimize(c.get(c.h, API_STATUS_PAPER_SIZE, &r, 1));
}
BENCHMARK(BM_StatusGetPaperHeld)->Unit(benchmark::kMicrosecond);

#ifdef KV_PEER_CUPS
// ---- the peer on a printer description of the same size ------------------------------------------------

struct PeerPpd {
  std::string path;
  ppd_file_t* ppd = nullptr;
  PeerPpd() {
    char tmpl[] = "/tmp/kvpeer-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return;
    const std::string text = kvbench::SameSizePpd(1);
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    path = tmpl;
    if (written) ppd = ppdOpenFile(path.c_str());
  }
  ~PeerPpd() {
    if (ppd) ppdClose(ppd);
    if (!path.empty()) unlink(path.c_str());
  }
};
PeerPpd& Peer() {
  static PeerPpd p;
  return p;
}

void BM_PeerMarkDefaults(benchmark::State& state) {
  ppd_file_t* ppd = Peer().ppd;
  if (!ppd) return state.SkipWithError("no description");
  for (auto _ : state) ppdMarkDefaults(ppd);
}
BENCHMARK(BM_PeerMarkDefaults)->Unit(benchmark::kMicrosecond);

// The merge's counterpart: the defaults, the caller's four marks, and the conflict check.
void BM_PeerMarkMerge(benchmark::State& state) {
  ppd_file_t* ppd = Peer().ppd;
  if (!ppd) return state.SkipWithError("no description");
  for (auto _ : state) {
    ppdMarkDefaults(ppd);
    ppdMarkOption(ppd, "PageSize", "P22");
    ppdMarkOption(ppd, "Resolution", "600dpi");
    ppdMarkOption(ppd, "InputSlot", "Roll2");
    ppdMarkOption(ppd, "Opt5", "C1");
    benchmark::DoNotOptimize(ppdConflicts(ppd));
  }
}
BENCHMARK(BM_PeerMarkMerge)->Unit(benchmark::kMicrosecond);

// A list capability's counterpart: the option found, its choices counted and walked (the papers with
// their geometry).
void PeerWalk(benchmark::State& state, const char* keyword, bool geometry) {
  ppd_file_t* ppd = Peer().ppd;
  if (!ppd) return state.SkipWithError("no description");
  for (auto _ : state) {
    ppd_option_t* o = ppdFindOption(ppd, keyword);
    if (!o) return state.SkipWithError("no option");
    int n = o->num_choices;
    float area = 0;
    for (int i = 0; i < n; ++i) {
      if (geometry) {
        if (ppd_size_t* s = ppdPageSize(ppd, o->choices[i].choice)) area += s->width * s->length;
      } else {
        area += float(o->choices[i].choice[0]);
      }
    }
    benchmark::DoNotOptimize(area);
  }
}
void BM_PeerPaperWalk(benchmark::State& state) { PeerWalk(state, "PageSize", true); }
BENCHMARK(BM_PeerPaperWalk)->Unit(benchmark::kMicrosecond);
void BM_PeerSlotWalk(benchmark::State& state) { PeerWalk(state, "InputSlot", false); }
BENCHMARK(BM_PeerSlotWalk)->Unit(benchmark::kMicrosecond);
void BM_PeerResolutionWalk(benchmark::State& state) { PeerWalk(state, "Resolution", false); }
BENCHMARK(BM_PeerResolutionWalk)->Unit(benchmark::kMicrosecond);

// The status set's counterpart: one option marked and the conflict check.
void BM_PeerMarkOptionConflicts(benchmark::State& state) {
  ppd_file_t* ppd = Peer().ppd;
  if (!ppd) return state.SkipWithError("no description");
  int i = 0;
  for (auto _ : state) {
    ppdMarkOption(ppd, "PageSize", (i++ & 1) ? "P0" : "P1");
    benchmark::DoNotOptimize(ppdConflicts(ppd));
  }
}
BENCHMARK(BM_PeerMarkOptionConflicts)->Unit(benchmark::kMicrosecond);

void BM_PeerFindPaperChoice(benchmark::State& state) {
  ppd_file_t* ppd = Peer().ppd;
  if (!ppd) return state.SkipWithError("no description");
  for (auto _ : state) benchmark::DoNotOptimize(ppdFindMarkedChoice(ppd, "PageSize"));
}
BENCHMARK(BM_PeerFindPaperChoice)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
