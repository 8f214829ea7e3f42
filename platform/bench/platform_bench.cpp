// Costs of the platform's hot calls: mapping a machine path, an uncontended named-mutex acquire and
// release, a critical section, an ANSI conversion, and the answers kept in memory between calls: the
// system profile, spooler records, a module loaded again and a small file's read-only view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>

#include "kvplat/codepage.h"
#include "kvplat/engine.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/root.h"
#include "kvplat/sync.h"

namespace {

// One machine root for the whole run, removed at exit.
struct BenchRoot {
  std::string path;
  BenchRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : "kvbench-root";
    kvp::InitMachineRoot(path);
    kvp::SetMachineRoot(path);
    std::FILE* f = std::fopen((path + "/c/Windows/System32/spool/drivers/x64/3/kvdrvset.ini").c_str(), "w");
    if (f) std::fclose(f);
    // Folders changed moments ago are re-listed on every look-up; a running machine's are older.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~BenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
BenchRoot& Root() {
  static BenchRoot r;
  return r;
}

void BM_MapPath(benchmark::State& state) {
  Root();
  const std::u16string p = state.range(0) ? u"c:\\windows\\system32\\SPOOL\\drivers\\X64\\3\\kvdrvset.ini"
                                          : u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvset.ini";
  std::string host;
  for (auto _ : state) {
    kvp::MapPath(p, host);
    benchmark::DoNotOptimize(host);
  }
}
BENCHMARK(BM_MapPath)->Arg(0)->Arg(1)->ArgName("other_case");

// A profile read by name, as a driver's call makes it outside a read scope: of a file named as the disk
// spells it (0), in another case (1), and of a file that is not there (2).
void BM_ProfileReadByName(benchmark::State& state) {
  const std::string folder = Root().path + "/c/Windows/System32/spool/drivers/x64/3/";
  if (std::FILE* f = std::fopen((folder + "kvbench.ini").c_str(), "w")) {
    std::fputs("[S]\r\nK=1\r\n", f);
    std::fclose(f);
  }
  const char16_t* names[] = {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvbench.ini",
                             u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVBENCH.INI",
                             u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvnone.ini"};
  const char16_t* name = names[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileIntW(u"S", u"K", 0, name));
}
BENCHMARK(BM_ProfileReadByName)->DenseRange(0, 2)->ArgName("spelling");

// A key written into a file of a section per printer (each some 22 KB of settings, as a user copy of the
// presets holds), by the number of sections: a write touches one section, so its cost should be about
// that of copying the file's bytes, not of splitting every line of it.
void BM_ProfileWriteAmongSections(benchmark::State& state) {
  const std::string folder = Root().path + "/c/Windows/System32/spool/drivers/x64/3/";
  const int sections = int(state.range(0));
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "[Printer " + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 700; ++k) text += "Setting" + std::to_string(k) + "=" + std::to_string(k * 7 + s) + ",0,0\r\n";
  }
  if (std::FILE* f = std::fopen((folder + "kvsections.ini").c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const char16_t* name = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvsections.ini";
  const std::u16string section = u"Printer " + std::u16string(1, char16_t(u'0' + sections / 2 % 10));
  unsigned n = 0;
  for (auto _ : state) {
    const std::u16string value = std::u16string(1, char16_t(u'0' + n++ % 10));
    benchmark::DoNotOptimize(WritePrivateProfileStringW(section.c_str(), u"Setting350", value.c_str(), name));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ProfileWriteAmongSections)->Arg(1)->Arg(16)->Arg(160)->ArgName("sections")->Unit(benchmark::kMillisecond);

void BM_NamedMutexAcquireRelease(benchmark::State& state) {
  Root();
  HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\ZarnMutexTse");
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_NamedMutexAcquireRelease);

void BM_NamedMutexRecursiveEntry(benchmark::State& state) {
  Root();
  HANDLE m = CreateMutexW(nullptr, TRUE, u"Global\\ZarnMutexTseRecursive");
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  ReleaseMutex(m);
  CloseHandle(m);
}
BENCHMARK(BM_NamedMutexRecursiveEntry);

void BM_CriticalSection(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSectionAndSpinCount(&cs, 4000);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSection);

void BM_MultiByteToWideChar(benchmark::State& state) {
  Root();
  const std::string text(256, 'x');
  WCHAR out[300];
  UINT cp = UINT(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(MultiByteToWideChar(cp, 0, text.data(), int(text.size()), out, 300));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_MultiByteToWideChar)->Arg(CP_ACP)->Arg(1252)->Arg(932);

void BM_GetACP(benchmark::State& state) {
  Root();
  for (auto _ : state) benchmark::DoNotOptimize(GetACP());
}
BENCHMARK(BM_GetACP);

// A printer of a driver installed in the bench root, opened once.
HANDLE BenchPrinter() {
  static HANDLE printer = [] {
    Root();
    std::u16string name = u"Bench driver", env = KV_PRINT_ENVIRONMENT, drv = u"kvdrvgr.dll", data = u"kvdrvdat",
                   cfg;
    DRIVER_INFO_2W di{3, name.data(), env.data(), drv.data(), data.data(), cfg.data()};
    // A printer that could not be set up whole is none: each benchmark's first call then fails in words.
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di))) return HANDLE(nullptr);
    std::u16string pn = u"Bench printer";
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = pn.data();
    pi.pDriverName = name.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    DWORD v = 1;
    if (h &&
        SetPrinterDataW(h, const_cast<LPWSTR>(u"Value"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4) != ERROR_SUCCESS) {
      ClosePrinter(h);
      h = nullptr;
    }
    return h;
  }();
  return printer;
}

// The driver's data-file path as a driver asks for it: size, then the record.
void BM_GetPrinterDriver(benchmark::State& state) {
  HANDLE h = BenchPrinter();
  BYTE buf[2048];
  for (auto _ : state) {
    DWORD need = 0;
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
    if (!GetPrinterDriverW(h, nullptr, 2, buf, sizeof buf, &need)) state.SkipWithError("no driver");
  }
}
BENCHMARK(BM_GetPrinterDriver);

void BM_GetPrinterData(benchmark::State& state) {
  HANDLE h = BenchPrinter();
  for (auto _ : state) {
    DWORD v = 0, type = 0, need = 0;
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"Value"), &type, reinterpret_cast<LPBYTE>(&v), 4, &need))
      state.SkipWithError("no value");
  }
}
BENCHMARK(BM_GetPrinterData);

// A burst of 20 printer-data writes, as one device query stores its answers: each write is atomic and
// durable on its own. With all_changed=0 half the values change on every round and half are written again
// unchanged; with all_changed=1 every value changes.
void BM_SetPrinterDataBurstOf20(benchmark::State& state) {
  HANDLE h = BenchPrinter();
  DWORD round = 0;
  for (auto _ : state) {
    ++round;
    for (DWORD i = 0; i < 20; ++i) {
      std::u16string name = u"Answer" + std::u16string(1, char16_t(u'A' + i));
      DWORD v = i % 2 || state.range(0) ? round : i;
      if (SetPrinterDataW(h, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4) != ERROR_SUCCESS)
        state.SkipWithError("write failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_SetPrinterDataBurstOf20)->Arg(0)->Arg(1)->ArgName("all_changed")->Unit(benchmark::kMicrosecond);

// A resource library loaded and freed again and again, as every settings context does.
void BM_LoadLibraryAgain(benchmark::State& state) {
  static bool copied = std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/KV8350us.so",
                                                  Root().path + "/c/Windows/System32/spool/drivers/x64/3/KV8350US.DLL");
  if (!copied) state.SkipWithError("no resource library");
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV8350US.DLL";
  for (auto _ : state) {
    HMODULE m = LoadLibraryW(path);
    if (!m) state.SkipWithError("no module");
    FreeLibrary(m);
  }
}
BENCHMARK(BM_LoadLibraryAgain);

// A read-only view of a file of the data file's size: open, map, view, unmap, close.
void BM_MapSmallFileView(benchmark::State& state) {
  Root();
  std::filesystem::create_directories(Root().path + "/c/Windows/Temp");
  std::string host = Root().path + "/c/Windows/Temp/view.bin";
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (f) {
    std::string bytes(size_t(state.range(0)), 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    HANDLE file = CreateFileW(u"C:\\Windows\\Temp\\view.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE map = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    const void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(map);
    if (!view) state.SkipWithError("no view");
    benchmark::DoNotOptimize(static_cast<const char*>(view)[0]);
    UnmapViewOfFile(view);
  }
}
BENCHMARK(BM_MapSmallFileView)->Arg(54 * 1024)->Arg(1024 * 1024);

}  // namespace

// A picture of the page script's size (960 x 640) copied by the engine into a band bitmap: the plain
// copy takes the row loops; the same copy through an all-foreground mask walks pixel by pixel, as every
// copy did before. Arguments: source bits, target bits, 1 for the pixel walk.
void BM_EngineCopyPicture(benchmark::State& state) {
  auto format = [](int64_t bits) {
    return bits == 1 ? BMF_1BPP : bits == 8 ? BMF_8BPP : bits == 24 ? BMF_24BPP : BMF_32BPP;
  };
  SIZEL size{960, 640};
  HSURF hs = EngCreateBitmap(size, 0, format(state.range(0)), BMF_TOPDOWN, nullptr);
  HSURF hd = EngCreateBitmap(size, 0, format(state.range(1)), BMF_TOPDOWN, nullptr);
  HSURF hm = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ *src = EngLockSurface(hs), *dst = EngLockSurface(hd), *mask = EngLockSurface(hm);
  BYTE* bits = static_cast<BYTE*>(src->pvBits);
  for (ULONG i = 0; i < src->cjBits; ++i) bits[i] = BYTE(i * 7 + i / 997);
  RECTL all{0, 0, size.cx, size.cy};
  EngEraseSurface(mask, &all, 1);
  POINTL zero{0, 0};
  bool walk = state.range(2) != 0;
  for (auto _ : state) {
    BOOL ok = walk ? EngBitBlt(dst, src, mask, nullptr, nullptr, &all, &zero, &zero, nullptr, nullptr, 0xAACC)
                   : EngBitBlt(dst, src, nullptr, nullptr, nullptr, &all, &zero, nullptr, nullptr, nullptr, 0xCCCC);
    if (!ok) state.SkipWithError("copy failed");
    benchmark::DoNotOptimize(dst->pvBits);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * src->cjBits);
  EngUnlockSurface(src);
  EngUnlockSurface(dst);
  EngUnlockSurface(mask);
  EngDeleteSurface(hs);
  EngDeleteSurface(hd);
  EngDeleteSurface(hm);
}
BENCHMARK(BM_EngineCopyPicture)
    ->ArgsProduct({{24}, {24, 32, 8}, {0, 1}})
    ->Args({32, 24, 0})
    ->Args({32, 24, 1})
    ->Args({1, 24, 0})
    ->Args({1, 24, 1})
    ->ArgNames({"from", "to", "pixel_walk"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
