// The write switches: the failure switch and the crash switch count the same writes, every step that can
// make a file on the disk differ, so an operation failed or ended at any of its writes leaves each file
// as it was before or as it is after, never a mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

class WriteSwitches : public ::testing::Test {
 protected:
  kvtest::TempRoot root;
  void SetUp() override { fs::create_directories(Host("")); }
  std::string Host(const char* name) { return root.path() + "/c/sw/" + name; }
  void Put(const char* name, const std::string& bytes) { std::ofstream(Host(name), std::ios::binary) << bytes; }
  std::string Text(const char* name) {
    std::ifstream in(Host(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(none)");
  }
  // What a later reader finds: the profile key read through the platform (which finishes a rewrite cut
  // after its journal) and the two plain files as bytes.
  std::string State() {
    return std::to_string(GetPrivateProfileIntW(u"S", u"K", 0, u"C:\\sw\\a.ini")) + " " + Text("b.txt") + " " + Text("c.txt");
  }
  // Every file left in the folder that is none of the three (a temporary or a journal left behind).
  std::set<std::string> Leftovers() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(Host("")))
      if (e.path().filename() != "a.ini" && e.path().filename() != "b.txt" && e.path().filename() != "c.txt")
        out.insert(e.path().filename().string());
    return out;
  }
};

// Each operation, failed at every one of its writes and ended at every one of them in a child process:
// a failure is answered with the switch's one cause (a refused write, a full disk), whichever write it
// met, and changes nothing, an end leaves the old state (or, for a rewrite in place cut
// after its journal was whole, the new one once the file is next read), and the writes counted in a
// plain run are the ones both switches count.
TEST_F(WriteSwitches, EveryWriteOfAnOperationCanFailOrEndIt) {
  const struct {
    const char* name;
    unsigned writes;
    std::function<bool()> run;
    bool newAfterCut;  // an end at the last write still leaves the new state for the next reader
  } ops[] = {
      {"profile value, file replaced", 2, [] { return WritePrivateProfileStringW(u"S", u"K", u"2", u"C:\\sw\\a.ini") != 0; },
       false},
      {"profile value, rewritten in place under a handle",
       2,
       [] {
         HANDLE h = CreateFileW(u"C:\\sw\\a.ini", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
         bool ok = WritePrivateProfileStringW(u"S", u"K", u"2", u"C:\\sw\\a.ini") != 0;
         CloseHandle(h);
         return ok;
       },
       true},
      {"file deleted", 1, [] { return DeleteFileW(u"C:\\sw\\b.txt") != 0; }, false},
      {"file moved over another", 1,
       [] { return MoveFileExW(u"C:\\sw\\b.txt", u"C:\\sw\\c.txt", MOVEFILE_REPLACE_EXISTING) != 0; }, false},
      {"file copied over another", 2, [] { return CopyFileW(u"C:\\sw\\b.txt", u"C:\\sw\\c.txt", FALSE) != 0; }, false},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    auto reset = [&] {
      Put("a.ini", "[S]\r\nK=1\r\n");
      Put("b.txt", "bee");
      Put("c.txt", "sea");
    };
    reset();
    const std::string before = State();
    kvp::test::FailWriteAt(0);
    ASSERT_TRUE(op.run());
    const unsigned writes = kvp::test::WriteCount();
    EXPECT_EQ(writes, op.writes);
    const std::string after = State();
    ASSERT_NE(before, after);
    for (unsigned n = 1; n <= writes + 1; ++n) {
      SCOPED_TRACE(n);
      reset();
      const std::set<std::string> left = Leftovers();
      kvp::test::FailWriteAt(n);
      SetLastError(ERROR_SUCCESS);
      const bool done = op.run();
      const DWORD cause = GetLastError();
      kvp::test::FailWriteAt(0);
      EXPECT_EQ(done, n > writes);
      if (!done) {
        EXPECT_EQ(cause, DWORD(ERROR_WRITE_FAULT));
      }
      EXPECT_EQ(State(), done ? after : before);
      for (const std::string& name : Leftovers()) EXPECT_EQ(left.count(name), 1u) << "a failed write left " << name;

      reset();
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        kvp::test::CrashWriteAt(n);
        _exit(op.run() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), n > writes ? 0 : kvp::test::kCrashExitCode);
      EXPECT_EQ(State(), n > writes || (op.newAfterCut && n == writes) ? after : before);
    }
    // A disk that fills fails the writes that need room; a rename or a delete still goes through.
    reset();
    kvp::test::FailWritesFrom(1);
    SetLastError(ERROR_SUCCESS);
    const bool onFullDisk = op.run();
    const DWORD fullCause = GetLastError();
    kvp::test::FailWriteAt(0);
    if (!onFullDisk) {
      EXPECT_EQ(fullCause, DWORD(ERROR_DISK_FULL));
    }
    EXPECT_EQ(onFullDisk, std::string(op.name).rfind("file deleted", 0) == 0 || std::string(op.name).rfind("file moved", 0) == 0);
    // What the ended children left aside goes with the next write of the same files.
    reset();
    ASSERT_TRUE(op.run());
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
  }
}

}  // namespace
