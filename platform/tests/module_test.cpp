// The module loader: search rules, load entries, reference counts, built-in modules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/temp_root.h"

namespace {

std::u16string Log() {
  WCHAR buf[512] = {};
  DWORD n = GetEnvironmentVariableW(u"KVTEST_MODLOG", buf, 512);
  return std::u16string(buf, n < 512 ? n : 0);
}

// A root with test module A in System32 as "kvtestmod_a.so" and module B in the driver folder under
// the exact name "KVTESTMOD_B.DLL".
struct ModuleRoot {
  kvtest::TempRoot root;
  std::string driverDir = root.path() + "/c/Windows/System32/spool/drivers/x64/3";
  ModuleRoot() {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(KV_MODULE_DIR) / "kvtestmod_a.so", root.path() + "/c/Windows/System32/kvtestmod_a.so");
    fs::copy_file(fs::path(KV_MODULE_DIR) / "kvtestmod_b.so", driverDir + "/KVTESTMOD_B.DLL");
    kvp::ClearModuleSearchDirs();
    kvp::AddModuleSearchDir(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
    SetEnvironmentVariableW(u"KVTEST_MODLOG", u"");
  }
  ~ModuleRoot() { kvp::ClearModuleSearchDirs(); }
};

// The platform's file times kept as a volume that keeps them in whole seconds, while it lives.
struct CoarseTimes {
  CoarseTimes() { kvp::test::CoarseFileTimes(true); }
  ~CoarseTimes() { kvp::test::CoarseFileTimes(false); }
};

template <typename F>
F Proc(HMODULE m, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(m, name));
}

}  // namespace

TEST(Module, LoadEntriesRunInOrderAndCountsHold) {
  ModuleRoot r;
  HMODULE b = LoadLibraryW(u"kvtestmod_b.dll");
  ASSERT_NE(b, nullptr) << GetLastError();
  EXPECT_EQ(Log(), u"b+;a+;");  // B's load entry loads A
  auto selfDuringLoad = Proc<HMODULE (*)()>(b, "KvTestSelfDuringLoad");
  ASSERT_NE(selfDuringLoad, nullptr);
  EXPECT_EQ(selfDuringLoad(), b);  // the module found its own handle while loading

  HMODULE a = GetModuleHandleW(u"KVTESTMOD_A");  // no reference added
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Proc<HMODULE (*)()>(b, "KvTestLoadedA")(), a);
  EXPECT_EQ(Proc<HMODULE (*)()>(a, "KvTestSelf")(), a);
  EXPECT_EQ(Proc<int (*)(int)>(a, "KvTestA")(41), 42);
  EXPECT_EQ(GetProcAddress(a, "KvTestB"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(a, "GetTickCount"), nullptr);  // a dependency's export is not the module's
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCEA(1)), nullptr);

  HMODULE a2 = LoadLibraryW(u"C:\\WINDOWS\\system32\\KvTestMod_A.DLL");  // a full path, any case
  EXPECT_EQ(a2, a);
  kvp::ModuleInfo info;
  ASSERT_TRUE(kvp::GetModuleInfo(a, &info));
  EXPECT_EQ(info.refs, 2u);
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(b, path, MAX_PATH);
  EXPECT_EQ(std::u16string_view(path, n), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvtestmod_b.dll");
  WCHAR small[5];
  EXPECT_EQ(GetModuleFileNameW(b, small, 5), 5u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string_view(small), u"C:\\W");

  EXPECT_TRUE(FreeLibrary(b));  // B's unload frees its reference to A; ours keeps A
  EXPECT_EQ(Log(), u"b+;a+;b-;");
  EXPECT_EQ(GetModuleHandleW(u"kvtestmod_b.dll"), nullptr);
  EXPECT_TRUE(FreeLibrary(a2));
  EXPECT_EQ(Log(), u"b+;a+;b-;a-;");
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Module, DataFileAndBuiltins) {
  ModuleRoot r;
  HMODULE d = LoadLibraryExW(u"kvtestmod_a.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Log(), u"");  // no code ran
  EXPECT_EQ(GetProcAddress(d, "KvTestA"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"kvtestmod_a.dll"), nullptr);
  kvp::ModuleInfo info;
  ASSERT_TRUE(kvp::GetModuleInfo(d, &info));
  EXPECT_TRUE(info.dataFile);
  EXPECT_NE(info.hostPath.find("kvtestmod_a.so"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(d));

  // Built-in modules answer with the platform's own exports, in any case and with or without ".dll".
  HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
  ASSERT_NE(userenv, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(userenv, "GetUserProfileDirectoryW")),
            reinterpret_cast<void*>(&GetUserProfileDirectoryW));
  HMODULE shell = LoadLibraryW(u"shell32.dll"), ole = LoadLibraryA("OLE32");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")),
            reinterpret_cast<void*>(&SHGetKnownFolderPath));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")), reinterpret_cast<void*>(&CoTaskMemFree));
  EXPECT_EQ(GetModuleHandleW(u"KERNEL32"), GetModuleHandleW(u"kernel32.dll"));
  EXPECT_TRUE(FreeLibrary(userenv));
  EXPECT_TRUE(FreeLibrary(shell));
  EXPECT_TRUE(FreeLibrary(ole));
  EXPECT_NE(GetModuleHandleW(u"userenv.dll"), nullptr);  // never unloaded
  EXPECT_TRUE(DisableThreadLibraryCalls(userenv));

  HMODULE self = GetModuleHandleW(nullptr);
  EXPECT_NE(self, nullptr);
  kvp::SetProcessImagePath(u"C:\\Windows\\explorer.exe");
  WCHAR path[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), 23u);
  EXPECT_EQ(std::u16string_view(path), u"C:\\Windows\\explorer.exe");
  char apath[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(nullptr, apath, MAX_PATH), 23u);
  kvp::SetProcessImagePath(u"");
  HMODULE fromAddr = nullptr;
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&Log), &fromAddr));
  EXPECT_EQ(fromAddr, self);
}

TEST(Module, NotFoundAndBadInput) {
  ModuleRoot r;
  // Not an ELF object under the exact name and no ".so" sibling: a bad image.
  HANDLE h = CreateFileW(u"C:\\Windows\\System32\\notelf.dll", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "MZ......", 8, &n, nullptr));
  CloseHandle(h);
  struct Case {
    const char16_t* name;
    DWORD err;
  } cases[] = {
      {nullptr, ERROR_INVALID_PARAMETER},
      {u"", ERROR_INVALID_PARAMETER},
      {u"missing.dll", ERROR_MOD_NOT_FOUND},
      {u"notelf.dll", ERROR_BAD_EXE_FORMAT},
      {u"C:\\..\\..\\lib\\libc.so.6", ERROR_MOD_NOT_FOUND},
      {u"D:\\x.dll", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.err);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.err);
  }
  std::u16string longName = u"C:\\" + std::u16string(300, u'x') + u".dll";
  EXPECT_EQ(LoadLibraryW(longName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(uintptr_t(0x1234)), "x"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetModuleHandleExW(0, u"kvtestmod_a.dll", nullptr));
  EXPECT_EQ(GetModuleHandleW(u"missing.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(kvp::AddModuleSearchDir(u"C:\\..\\.."), (DWORD)ERROR_ACCESS_DENIED);
}

// A library cut short (a copy that stopped on a full disk) is a bad image, not a fault that ends the process:
// its headers whole but its segments cut, its program headers cut, its first header alone.
TEST(Module, ALibraryCutShortIsABadImage) {
  ModuleRoot r;
  namespace fs = std::filesystem;
  std::ifstream in(fs::path(KV_MODULE_DIR) / "kvtestmod_a.so", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(whole.size(), 4096u);
  for (size_t keep : {whole.size() / 2, size_t(4096), size_t(100), size_t(64)}) {
    SCOPED_TRACE(keep);
    const std::string name = "cut" + std::to_string(keep);
    std::ofstream(r.driverDir + "/" + name + ".dll", std::ios::binary) << whole.substr(0, keep);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW((u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + kvp::FromUtf8(name) + u".dll").c_str()),
              nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);
  }
  // The whole file under another name loads.
  std::ofstream(r.driverDir + "/whole.dll", std::ios::binary) << whole;
  HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\whole.dll");
  EXPECT_NE(m, nullptr) << GetLastError();
  if (m) FreeLibrary(m);
}

// No library file ends the process that loads it: one cut at any length, or whose program headers another
// program garbled (a segment moved, resized, made unreadable or of another kind, the dynamic section
// moved), loads or is refused as a bad image. Each load runs in a child of its own, whose end by a signal
// or by the system loader's own exit is the fault.
TEST(Module, NoLibraryFileEndsTheProcessThatLoadsIt) {
  ModuleRoot r;
  namespace fs = std::filesystem;
  std::ifstream in(fs::path(KV_MODULE_DIR) / "kvtestmod_a.so", std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ElfW(Ehdr) e;
  ASSERT_GT(whole.size(), sizeof e);
  std::memcpy(&e, whole.data(), sizeof e);
  ASSERT_EQ(e.e_phentsize, sizeof(ElfW(Phdr)));
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t keep = 0; keep < whole.size(); keep += 97) files.emplace_back("cut at " + std::to_string(keep), whole.substr(0, keep));
  // Each field of each program header set to values near and far.
  struct Field {
    const char* name;
    size_t at, bytes;
  };
  const Field fields[] = {{"type", offsetof(ElfW(Phdr), p_type), 4},     {"flags", offsetof(ElfW(Phdr), p_flags), 4},
                          {"offset", offsetof(ElfW(Phdr), p_offset), 8}, {"vaddr", offsetof(ElfW(Phdr), p_vaddr), 8},
                          {"filesz", offsetof(ElfW(Phdr), p_filesz), 8}, {"memsz", offsetof(ElfW(Phdr), p_memsz), 8},
                          {"align", offsetof(ElfW(Phdr), p_align), 8}};
  const uint64_t values[] = {0, 1, 0xfff, 0x1000, 0x7fffffff, 0x100000000, 0xffffffffffff0000, whole.size() - 8, whole.size() * 4};
  for (size_t i = 0; i < e.e_phnum; ++i)
    for (const Field& f : fields)
      for (uint64_t v : values) {
        std::string b = whole;
        std::memcpy(b.data() + e.e_phoff + i * sizeof(ElfW(Phdr)) + f.at, &v, f.bytes);
        files.emplace_back("header " + std::to_string(i) + " " + f.name + " " + std::to_string(v), std::move(b));
      }
  // Bytes of the program headers garbled at random (a fixed seed).
  std::mt19937 random(5);
  for (int n = 0; n < 300; ++n) {
    std::string b = whole;
    for (int k = int(random() % 4); k >= 0; --k)
      b[e.e_phoff + random() % (e.e_phnum * sizeof(ElfW(Phdr)))] = char(random() % 256);
    files.emplace_back("garbled " + std::to_string(n), std::move(b));
  }
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    std::ofstream(r.driverDir + "/image.dll", std::ios::binary | std::ios::trunc) << bytes;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetLastError(0);
      const HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\image.dll");
      _exit(m || GetLastError() == ERROR_BAD_EXE_FORMAT ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exited " + std::to_string(WEXITSTATUS(status)));
  }
}

// An optional module that is not installed is asked for again and again, yet the load after another
// program puts it in place finds it, even when the folder's times say nothing changed (a volume that
// keeps times in whole seconds, the folder's write time put back).
TEST(Module, AModuleMissingIsFoundOnceItIsPutInPlace) {
  namespace fs = std::filesystem;
  ModuleRoot r;
  CoarseTimes coarse;
  // The folder dated back, as one long in place.
  timespec back[2];
  clock_gettime(CLOCK_REALTIME, &back[0]);
  back[0].tv_sec -= 10;
  back[1] = back[0];
  ASSERT_EQ(utimensat(AT_FDCWD, r.driverDir.c_str(), back, 0), 0);
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVOPT.DLL";
  for (int i = 0; i < 3; ++i) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(path), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  }
  struct stat folder {};
  ASSERT_EQ(stat(r.driverDir.c_str(), &folder), 0);
  fs::copy_file(fs::path(KV_MODULE_DIR) / "kvres_sample.so", r.driverDir + "/kvopt.so");
  const timespec times[2] = {folder.st_atim, folder.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, r.driverDir.c_str(), times, 0), 0);
  HMODULE m = LoadLibraryW(path);
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(m));
}

// Loading a module again is cheap but never stale: a resource-only module freed to zero references is no
// longer found and loads again at once; a file replaced or removed in between is what the next load sees;
// a module with load entries of its own runs them at every load and unload.
TEST(Module, LoadingAgainFollowsEveryChange) {
  namespace fs = std::filesystem;
  ModuleRoot r;
  std::string host = r.driverDir + "/KVRES.DLL";
  fs::copy_file(fs::path(KV_MODULE_DIR) / "kvres_sample.so", host);
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVRES.DLL";
  auto text = [](HMODULE m, UINT id) {
    WCHAR b[64];
    int n = LoadStringW(m, id, b, 64);
    return std::u16string(b, size_t(n > 0 ? n : 0));
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HMODULE m = LoadLibraryW(path);
    ASSERT_NE(m, nullptr) << GetLastError();
    EXPECT_EQ(LoadLibraryW(u"c:\\windows\\system32\\SPOOL\\drivers\\x64\\3\\kvres.dll"), m);  // already loaded
    EXPECT_EQ(text(m, 100), u"Hello");
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleW(u"KVRES.DLL"), nullptr);  // gone for every caller
    EXPECT_FALSE(FreeLibrary(m));
  }
  // Replaced on disk (written aside and renamed, as installers do) between a free and the next load.
  fs::copy_file(fs::path(KV_MODULE_DIR) / "kvres_embedded.so", host + ".new");
  fs::rename(host + ".new", host);
  HMODULE m = LoadLibraryW(path);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(text(m, 4001), u"Fan Folding Finisher");
  EXPECT_EQ(text(m, 100), u"");
  EXPECT_TRUE(FreeLibrary(m));
  // Rewritten in place through the platform (same file) between a free and the next load.
  {
    std::ifstream in(std::string(KV_MODULE_DIR) + "/kvres_sample.so", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr));
    CloseHandle(f);
  }
  m = LoadLibraryW(path);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(text(m, 100), u"Hello");
  EXPECT_TRUE(FreeLibrary(m));
  // Opened as a data file, freed, then removed: the next load does not find it.
  HMODULE d = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(text(d, 100), u"Hello");
  EXPECT_TRUE(FreeLibrary(d));
  fs::remove(host);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(path), nullptr);
  // Load entries of its own: they run at every load and every last free.
  for (int round = 0; round < 2; ++round) {
    HMODULE a = LoadLibraryW(u"C:\\Windows\\System32\\kvtestmod_a.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(FreeLibrary(a));
  }
  EXPECT_EQ(Log(), u"a+;a-;a+;a-;");
}

// A module is one module whatever road its name takes: its folder reached through a link, or a link to
// the file itself, finds the module loaded already; a folder link turned elsewhere leads to the module
// there, which is not taken for the first folder's.
TEST(Module, OneModuleWhateverRoadReachesIt) {
  namespace fs = std::filesystem;
  ModuleRoot r;
  fs::copy_file(fs::path(KV_MODULE_DIR) / "kvres_sample.so", r.driverDir + "/KVRES.DLL");
  const std::string other = r.root.path() + "/c/Other";
  fs::create_directories(other);
  fs::copy_file(fs::path(KV_MODULE_DIR) / "kvres_embedded.so", other + "/KVRES.DLL");
  fs::create_directory_symlink(r.driverDir, r.root.path() + "/c/Linked");
  fs::create_symlink(r.driverDir + "/KVRES.DLL", r.root.path() + "/c/Other/ToRes.dll");
  auto text = [](HMODULE m, UINT id) {
    WCHAR b[64];
    int n = LoadStringW(m, id, b, 64);
    return std::u16string(b, size_t(n > 0 ? n : 0));
  };
  HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVRES.DLL");
  ASSERT_NE(m, nullptr) << GetLastError();
  const char16_t* roads[] = {u"C:\\Linked\\KVRES.DLL", u"C:\\Linked\\..\\Linked\\kvres.dll", u"C:\\Other\\ToRes.dll"};
  for (const char16_t* road : roads) {
    SCOPED_TRACE(kvp::ToUtf8(road));
    EXPECT_EQ(LoadLibraryW(road), m);
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_TRUE(FreeLibrary(m));
  // The folder link turned to another folder: the name there is the module there, and the first folder's
  // module is its own again.
  fs::remove(r.root.path() + "/c/Linked");
  fs::create_directory_symlink(other, r.root.path() + "/c/Linked");
  HMODULE there = LoadLibraryW(u"C:\\Linked\\KVRES.DLL");
  ASSERT_NE(there, nullptr) << GetLastError();
  EXPECT_EQ(text(there, 4001), u"Fan Folding Finisher");
  HMODULE first = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KVRES.DLL");
  ASSERT_NE(first, nullptr) << GetLastError();
  EXPECT_NE(first, there);
  EXPECT_EQ(text(first, 100), u"Hello");
  EXPECT_TRUE(FreeLibrary(there));
  EXPECT_TRUE(FreeLibrary(first));
}
