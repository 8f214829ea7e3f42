// Records of the stored files a piece of work read: what another process changes afterwards (a profile
// file read, a file looked for that was missing, a folder listed, a registry value, a file read by its
// host path) makes the record answer that something changed; nothing changed, it answers unchanged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/root.h"
#include "kvplat/stored_files.h"
#include "kvtest/temp_root.h"

namespace {

// Files changed this recently are not taken as known by a record: the test waits them out once.
void LetFilesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Runs `change` in another process, as another program on the machine would.
bool InAnotherProcess(const std::function<bool()>& change) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(change() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char16_t* kIni = u"C:\\ProgramData\\rec.ini";
constexpr const char16_t* kFolder = u"C:\\ProgramData\\Lists";

struct Case {
  const char* what;
  std::function<void()> read;     // the work, inside the record
  std::function<bool()> change;  // another process's change afterwards
};

TEST(StoredFilesRecord, AnotherProcessChangingWhatTheWorkReadIsSeen) {
  kvtest::TempRoot root;
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"1", kIni));
  ASSERT_TRUE(CreateDirectoryW(kFolder, nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rec", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string script = kvp::MachineRoot() + "/script.txt";
  std::ofstream(script) << "a";
  const Case cases[] = {
      {"a profile file read",
       [] {
         WCHAR v[8];
         GetPrivateProfileStringW(u"S", u"K", u"", v, 8, kIni);
       },
       [] { return WritePrivateProfileStringW(u"S", u"K", u"2", kIni) != FALSE; }},
      {"a file looked for and missing",
       [] { GetFileAttributesW(u"C:\\ProgramData\\later.ini"); },
       [] { return WritePrivateProfileStringW(u"S", u"K", u"1", u"C:\\ProgramData\\later.ini") != FALSE; }},
      {"a folder listed",
       [] {
         WIN32_FIND_DATAW d;
         HANDLE h = FindFirstFileW(u"C:\\ProgramData\\Lists\\*.ini", &d);
         if (h != INVALID_HANDLE_VALUE) FindClose(h);
       },
       [] { return WritePrivateProfileStringW(u"S", u"K", u"1", u"C:\\ProgramData\\Lists\\new.ini") != FALSE; }},
      {"a registry value read",
       [] {
         HKEY k = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rec", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
       },
       [] {
         HKEY k = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rec", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
         DWORD v = 7;
         bool ok = RegSetValueExW(k, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS;
         RegCloseKey(k);
         return ok;
       }},
      {"a file read by its host path",
       [script] { kvp::NoteStoredFile(script); },
       [script] { return bool(std::ofstream(script) << "bb"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LetFilesSettle();
    kvp::StoredFilesRecord record;
    EXPECT_FALSE(record.Unchanged()) << "nothing taken yet";
    record.Start();
    c.read();
    record.Stop();
    EXPECT_TRUE(record.Unchanged());
    ASSERT_TRUE(InAnotherProcess(c.change));
    EXPECT_FALSE(record.Unchanged());
  }
}

// A file changed just before the record is taken could change again within the same clock tick and keep
// its stamp: such a record never answers unchanged. Files named outside a record are not noted by it.
TEST(StoredFilesRecord, AFreshlyChangedFileIsNotTakenAsKnown) {
  kvtest::TempRoot root;
  kvp::StoredFilesRecord record;
  record.Start();
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"1", kIni));
  record.Stop();
  EXPECT_FALSE(record.Unchanged());

  LetFilesSettle();
  record.Start();
  WCHAR v[8];
  GetPrivateProfileStringW(u"S", u"K", u"", v, 8, kIni);
  record.Stop();
  ASSERT_TRUE(record.Unchanged());
  // Read after the record stopped: a change of it is none of the record's business.
  GetPrivateProfileStringW(u"S", u"K", u"", v, 8, u"C:\\ProgramData\\other.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"1", u"C:\\ProgramData\\other.ini"));
  EXPECT_TRUE(record.Unchanged());
}

}  // namespace
