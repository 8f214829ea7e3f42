// The description of the machine's stored state: every change of the bytes a caller may read is seen,
// whatever sizes and times it keeps, and nothing outside what was asked for moves it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/process.h"
#include "kvplat/sync.h"
#include "kvplat/profile.h"
#include "kvplat/stored_state.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Two FNV-1a runs with other offsets: enough to tell these tests' bytes apart.
kvp::StoredDigest TestDigest(const void* bytes, size_t size) {
  uint64_t a = 1469598103934665603ull, b = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<const unsigned char*>(bytes)[i];
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0x100000001B3ull + 7;
  }
  return {a, b};
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Rewrites a file in place with other bytes of the same size and puts its write time back.
void RewriteKeepingTime(const std::string& path, const std::string& bytes) {
  const auto time = fs::last_write_time(path);
  ASSERT_EQ(fs::file_size(path), bytes.size());
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  fs::last_write_time(path, time);
}

// A machine with files in a folder taken in whole, in one taken in alone, and in the root's own stores.
struct Machine {
  Machine() {
    Write(Drive("Data/a.ini"), "x=1\r\n");
    Write(Drive("Data/sub/b.rsr"), "[us]\r\nrdmMediaType=301\r\n");
    Write(Drive("Sys/mod.so"), std::string(64, 'm'));
    Write(Drive("Sys/kv.ini"), "k=1\r\n");
    Write(Drive("Sys/deeper/x.txt"), "x");
    Write(Drive("Named/one.rst"), "one");
    Write(Drive("Named/other.rst"), "other");
    Write(Drive("Listed/a.rst"), "a");
    Write(Drive("Linked/t.rst"), "t");
    EXPECT_EQ(::symlink("../Linked", Drive("Data/linkdir").c_str()), 0);
    Write(root_.path() + "/spool/printers/P.prn", "record");
    EXPECT_EQ(::symlink("a.ini", Drive("Data/link").c_str()), 0);
  }
  std::string Drive(const std::string& rel) const { return root_.path() + "/c/" + rel; }
  std::string Describe(DWORD* rc = nullptr, size_t limit = size_t(64) << 20) const {
    std::string out;
    const DWORD e = kvp::ReadStoredState({{u"C:\\Data", true}, {u"C:\\Sys", false}}, paths_, TestDigest, &out, limit);
    if (rc) *rc = e;
    else EXPECT_EQ(e, DWORD(ERROR_SUCCESS));
    return out;
  }
  kvtest::TempRoot root_;
  std::vector<std::u16string> paths_ = {u"C:\\Named\\one.rst", u"C:\\Listed\\", u"C:\\Data\\a.ini",
                                          u"C:\\Data\\linkdir\\t.rst"};
};

TEST(StoredState, EveryChangeOfWhatIsTakenInIsSeenAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> change;
    bool seen;
  };
  const Case cases[] = {
      {"nothing", [](Machine&) {}, false},
      {"a file's bytes, its size and time kept",
       [](Machine& t) { RewriteKeepingTime(t.Drive("Data/a.ini"), "x=2\r\n"); }, true},
      {"a file in a subfolder of a folder taken in whole",
       [](Machine& t) { RewriteKeepingTime(t.Drive("Data/sub/b.rsr"), "[us]\r\nrdmMediaType=300\r\n"); }, true},
      {"a file added", [](Machine& t) { Write(t.Drive("Data/new.rsr"), ""); }, true},
      {"a file removed", [](Machine& t) { fs::remove(t.Drive("Data/a.ini")); }, true},
      {"a link led elsewhere",
       [](Machine& t) {
         fs::remove(t.Drive("Data/link"));
         ASSERT_EQ(::symlink("sub/b.rsr", t.Drive("Data/link").c_str()), 0);
       },
       true},
      {"a file of the shallow folder", [](Machine& t) { RewriteKeepingTime(t.Drive("Sys/kv.ini"), "k=2\r\n"); }, true},
      {"a module put in place anew with the same bytes",
       [](Machine& t) {
         const std::string mod = t.Drive("Sys/mod.so");
         Write(mod + ".new", std::string(64, 'm'));
         fs::rename(mod + ".new", mod);
       },
       true},
      {"a registry hive edited by hand",
       [](Machine& t) { Write(t.root_.path() + "/registry/HKLM.txt", "edited"); }, true},
      {"a spooler record, its size and time kept",
       [](Machine& t) { RewriteKeepingTime(t.root_.path() + "/spool/printers/P.prn", "RECORD"); }, true},
      {"the system profile", [](Machine& t) { Write(t.root_.path() + "/machine.ini", "[x]\r\n"); }, true},
      {"the attributes of a folder taken in",
       [](Machine&) { ASSERT_TRUE(SetFileAttributesW(u"C:\\Data", FILE_ATTRIBUTE_READONLY)); }, true},
      {"the attributes of a file taken in",
       [](Machine&) { ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\a.ini", FILE_ATTRIBUTE_HIDDEN)); }, true},
      {"a file in a subfolder of the shallow folder",
       [](Machine& t) { Write(t.Drive("Sys/deeper/x.txt"), "changed"); }, false},
      {"a file's permissions", [](Machine& t) { fs::permissions(t.Drive("Data/a.ini"), fs::perms::owner_read); }, true},
      {"a named file, its size and time kept", [](Machine& t) { RewriteKeepingTime(t.Drive("Named/one.rst"), "One"); }, true},
      {"a named file removed", [](Machine& t) { fs::remove(t.Drive("Named/one.rst")); }, true},
      {"a file added to a listed folder", [](Machine& t) { Write(t.Drive("Listed/b.rst"), ""); }, true},
      {"a listed file's size", [](Machine& t) { Write(t.Drive("Listed/a.rst"), "aa"); }, true},
      {"a listed file's bytes alone", [](Machine& t) { RewriteKeepingTime(t.Drive("Listed/a.rst"), "b"); }, false},
      {"a file beside a named one", [](Machine& t) { RewriteKeepingTime(t.Drive("Named/other.rst"), "OTHER"); }, false},
      {"a file named through a link to a folder", [](Machine& t) { RewriteKeepingTime(t.Drive("Linked/t.rst"), "T"); }, true},
      {"a pipe in a file's place and a link to it",
       [](Machine& t) {
         fs::remove(t.Drive("Data/a.ini"));
         ASSERT_EQ(::mkfifo(t.Drive("Data/a.ini").c_str(), 0600), 0);
       },
       true},
      {"a file of a folder not asked for", [](Machine& t) { Write(t.Drive("Elsewhere/y.txt"), "y"); }, false},
      {"a lock of the sync folder", [](Machine& t) { Write(t.root_.path() + "/sync/any.lock", ""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    if (::testing::Test::HasFailure()) return;
    const std::string before = t.Describe();
    c.change(t);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(t.Describe() != before, c.seen);
    EXPECT_EQ(t.Describe(), t.Describe()) << "two readings of one state";
  }
}

TEST(StoredState, AFolderThatCannotBeNamedOrAFileOverTheLimitGivesNoDescription) {
  Machine m;
  std::string out;
  EXPECT_EQ(kvp::ReadStoredState({{u"relative\\path", true}}, {}, TestDigest, &out), DWORD(ERROR_INVALID_NAME));
  DWORD rc = 0;
  m.Describe(&rc, 16);  // the preset is over it (the module's bytes are never read)
  EXPECT_EQ(rc, DWORD(ERROR_FILE_TOO_LARGE));
  m.Describe(&rc, 4096);
  EXPECT_EQ(rc, DWORD(ERROR_SUCCESS));
  // The bound is the whole reading's: files each below it that hold more together, or a folder of more
  // entries than a reading looks at, give none either.
  for (int i = 0; i < 3; ++i) Write(m.Drive("Data/part" + std::to_string(i) + ".bin"), std::string(2000, 'p'));
  m.Describe(&rc, 4096);
  EXPECT_EQ(rc, DWORD(ERROR_FILE_TOO_LARGE));
  Machine many;
  for (int i = 0; i < 20000; ++i) std::ofstream(many.Drive("Data/sub/" + std::to_string(i)));
  many.Describe(&rc);
  EXPECT_EQ(rc, DWORD(ERROR_FILE_TOO_LARGE));
}

}  // namespace

namespace {

// The paths a step names through any platform call are the watch's, each once without case; an inner
// watch's are the outer one's too, and none is noted once the watches end.
TEST(StoredState, AWatchHasEveryPathTheCallsNamed) {
  kvtest::TempRoot root;
  std::vector<std::u16string> outer, inner;
  {
    kvp::PathWatch w;
    GetFileAttributesW(u"C:\\Windows\\win.ini");
    {
      kvp::PathWatch in;
      WIN32_FIND_DATAW found{};
      HANDLE h = FindFirstFileW(u"C:\\Windows\\*.ini", &found);
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
      GetPrivateProfileIntW(u"s", u"k", 0, u"C:\\WINDOWS\\WIN.INI");
      inner = in.Paths();
    }
    outer = w.Paths();
  }
  // A listing names its folder.
  EXPECT_EQ(inner, (std::vector<std::u16string>{u"C:\\Windows\\", u"C:\\WINDOWS\\WIN.INI"}));
  EXPECT_EQ(outer, (std::vector<std::u16string>{u"C:\\Windows\\", u"C:\\Windows\\win.ini"}));
  kvp::PathWatch after;
  EXPECT_TRUE(after.Paths().empty());
}

// A program started while a watch stands reads what no watch sees: the watch (and the one around it) says
// so; a watch in which no program started, and one begun after, do not.
TEST(StoredState, AWatchKnowsWhenAProgramWasStarted) {
  kvtest::TempRoot root;
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\run.sh", host), 0u);
  std::ofstream(host) << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(::chmod(host.c_str(), 0755), 0);
  kvp::PathWatch outer;
  {
    kvp::PathWatch quiet;
    GetFileAttributesW(u"C:\\Windows\\run.sh");
    EXPECT_FALSE(quiet.StartedProgram());
  }
  {
    kvp::PathWatch in;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"C:\\Windows\\run.sh", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(in.StartedProgram());
  }
  EXPECT_TRUE(outer.StartedProgram());
  kvp::PathWatch after;
  EXPECT_FALSE(after.StartedProgram());
}

}  // namespace
