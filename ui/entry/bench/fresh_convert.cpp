// One spooler process's first DEVMODE conversions, run once per process by fresh_bench: the printer is
// opened (untimed), then the interface library is loaded by name, and its first CDM_CONVERT and a second
// one are made, each timed in the process's CPU time. Prints "load=NS first=NS second=NS faults=N" (the
// page faults of the load and the first conversion, which the count marks of fresh_child.h frame) and
// exits 0, or names what failed and exits 1.
//   fresh_convert PRINTER INPUT PRIVATE_SIZE [REPEAT]
// INPUT is a file holding the DEVMODE to convert; the output's header takes its versions and public size
// and PRIVATE_SIZE private bytes. The machine root is the environment's KV_MACHINE_ROOT. With REPEAT, that
// many further conversions follow in kv_bench_steady_conversions, for an instruction count of the steady
// conversion (a callgrind run that collects only inside it); the first conversion is made in
// kv_bench_first_conversion, for the count of the first.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert_inputs.h"
#include "fresh_child.h"
#include "kvplat/module.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"

namespace {

using kvbench::CpuNow;
int Fail(const char* what) { return kvbench::Fail("fresh_convert", what); }

}  // namespace

// What each further conversion is given.
struct SteadyCall {
  PFN_DrvConvertDevMode convert;
  std::u16string* name;
  const std::vector<BYTE>* in;
  WORD privateSize;
  std::vector<BYTE>* out;
};

// The conversions whose instructions a callgrind run counts (kept out of line so it can name them).
extern "C" __attribute__((noinline)) int kv_bench_steady_conversions(const SteadyCall* c, int n) {
  int ok = 0;
  for (int i = 0; i < n; ++i) ok += kvbench::ConvertInto(c->convert, *c->name, *c->in, c->privateSize, *c->out) ? 1 : 0;
  return ok;
}

// The process's first conversion, kept out of line so that a callgrind run can count it alone.
extern "C" __attribute__((noinline)) int kv_bench_first_conversion(const SteadyCall* c) {
  return kvbench::ConvertInto(c->convert, *c->name, *c->in, c->privateSize, *c->out) ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: fresh_convert PRINTER INPUT PRIVATE_SIZE [REPEAT]");
  std::u16string name = kvp::FromUtf8(argv[1]);
  std::vector<BYTE> in;
  {
    std::ifstream f(argv[2], std::ios::binary);
    in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (in.size() < 220) return Fail("no input DEVMODE");
  const WORD privateSize = WORD(std::atoi(argv[3]));
  const int repeat = argc > 4 ? std::atoi(argv[4]) : 0;

  // The spooler holds the printer open before it converts: not timed.
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return Fail("no printer");
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  if (!GetPrinterDriverW(printer, nullptr, 2, info.data(), DWORD(info.size()), &need)) return Fail("no driver");
  const std::u16string config = reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile;

  std::vector<BYTE> out;
  const long long f0 = kvbench::FaultsNow();
  kvbench::CountMark("kv-count-begin");
  const long long t0 = CpuNow();
  HMODULE lib = LoadLibraryW(config.c_str());
  auto convert = lib ? reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(lib, "DrvConvertDevMode")) : nullptr;
  const long long t1 = CpuNow();
  if (!convert) return Fail("no interface library");
  const SteadyCall call{convert, &name, &in, privateSize, &out};
  const BOOL first = kv_bench_first_conversion(&call);
  const long long t2 = CpuNow();
  kvbench::CountMark("kv-count-end 1");
  const long long faults = kvbench::FaultsNow() - f0;
  const BOOL second = kvbench::ConvertInto(convert, name, in, privateSize, out);
  const long long t3 = CpuNow();
  if (!first || !second) return Fail("conversion failed");
  if (repeat > 0 && kv_bench_steady_conversions(&call, repeat) != repeat) return Fail("conversion failed");
  FreeLibrary(lib);
  ClosePrinter(printer);
  std::printf("load=%lld first=%lld second=%lld faults=%lld\n", t1 - t0, t2 - t1, t3 - t2, faults);
  return 0;
}
