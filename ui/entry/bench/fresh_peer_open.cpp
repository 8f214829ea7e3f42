// The peer printing library's whole first open of a printer description in one process, run once per
// process by fresh_bench beside the driver's first conversion: the library is loaded (timed apart, as the
// driver's is), then the description is opened, its defaults and a caller's four choices marked, its
// conflicts checked and the description closed, all in the process's CPU time. Prints
// "load=NS open=NS faults=N" (the page faults of the load and the open, which the count marks of
// fresh_child.h frame, the choices made between them included) and exits 0, or names what failed and
// exits 1.
//   fresh_peer_open DESCRIPTION
#include <cups/cups.h>
#include <cups/ppd.h>
#include <dlfcn.h>
#include <cstdio>

#include "fresh_child.h"

namespace {

using kvbench::CpuNow;
int Fail(const char* what) { return kvbench::Fail("fresh_peer_open", what); }

template <class F>
F Entry(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: fresh_peer_open DESCRIPTION");
  const long long f0 = kvbench::FaultsNow();
  kvbench::CountMark("kv-count-begin");
  const long long t0 = CpuNow();
  void* lib = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return Fail("no peer library");
  auto open = Entry<decltype(&ppdOpenFile)>(lib, "ppdOpenFile");
  auto markDefaults = Entry<decltype(&ppdMarkDefaults)>(lib, "ppdMarkDefaults");
  auto markOptions = Entry<decltype(&cupsMarkOptions)>(lib, "cupsMarkOptions");
  auto conflicts = Entry<decltype(&ppdConflicts)>(lib, "ppdConflicts");
  auto close = Entry<decltype(&ppdClose)>(lib, "ppdClose");
  auto addOption = Entry<decltype(&cupsAddOption)>(lib, "cupsAddOption");
  auto freeOptions = Entry<decltype(&cupsFreeOptions)>(lib, "cupsFreeOptions");
  const long long t1 = CpuNow();
  if (!open || !markDefaults || !markOptions || !conflicts || !close || !addOption || !freeOptions)
    return Fail("no peer entry");
  // The caller's choices, as a job's options hand them in (made before the timing, as the driver's
  // input DEVMODE is).
  cups_option_t* options = nullptr;
  int n = 0;
  n = addOption("PageSize", "P22", n, &options);
  n = addOption("Resolution", "600dpi", n, &options);
  n = addOption("InputSlot", "Roll2", n, &options);
  n = addOption("Opt5", "C1", n, &options);
  const long long t2 = CpuNow();
  ppd_file_t* ppd = open(argv[1]);
  if (!ppd) return Fail("description not opened");
  markDefaults(ppd);
  markOptions(ppd, n, options);
  const int conflicting = conflicts(ppd);
  close(ppd);
  const long long t3 = CpuNow();
  kvbench::CountMark("kv-count-end 1");
  const long long faults = kvbench::FaultsNow() - f0;
  freeOptions(n, options);
  std::printf("load=%lld open=%lld conflicts=%d faults=%lld\n", t1 - t0, t3 - t2, conflicting, faults);
  return 0;
}
