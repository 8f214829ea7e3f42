// The stand-ins' call log stays bounded on a busy root: past its bound it is set aside once and started
// afresh, so a long run keeps the latest calls and never more than twice the bound. A stand-in answers
// from its script as the script stands at the call, and logs where the log stands, however often the
// folder, the script and the log come and go between calls.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "companion_script.h"
#include "kvplat/kept.h"
#include "kvplat/testhooks.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

TEST(CompanionLog, StaysBoundedAndKeepsTheLatestCalls) {
  kvtest::TempRoot root;
  fs::create_directories(root.path() + "/companions");
  const std::string log = root.path() + "/companions/kvtest.log", old = log + ".old";
  const std::string line(1000, 'w');
  const size_t lines = 3 * kvcomp::kMaxLogBytes / line.size();  // three bounds' worth of calls
  for (size_t i = 0; i < lines; ++i) kvcomp::LogCall("kvtest", i + 1 == lines ? "the last call" : line);
  ASSERT_TRUE(fs::exists(old));
  EXPECT_LE(fs::file_size(log), kvcomp::kMaxLogBytes + line.size() + 1);
  EXPECT_LE(fs::file_size(old), kvcomp::kMaxLogBytes + line.size() + 1);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(text.size() - 14), "the last call\n");
}

// Every change between two calls is seen by the second: a folder made after the first call, a rewrite of
// the same size within the same second, a script removed, a log set aside, the folder removed, and a
// rewrite followed by a child process's own call (which must not take the change from its parent). With the
// platform's change watch and without one; the stand-in makes no watch of its own, as a process has one.
class CompanionScript : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { kvp::test::SetChangeWatchOff(false); }
};
INSTANTIATE_TEST_SUITE_P(Watch, CompanionScript, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutTheChangeWatch" : "WithTheChangeWatch"; });

// Kernel change watches (inotify instances) this process holds.
int WatchesHeld() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec).string() == "anon_inode:inotify") ++n;
  }
  return n;
}

TEST_P(CompanionScript, EveryChangeBetweenCallsIsSeen) {
  kvp::test::SetChangeWatchOff(GetParam());
  kvtest::TempRoot root;
  {
    kvp::Recording read;  // the process's own watch, made for a record of the platform's
    kvp::NoteHostRead(root.path());
    EXPECT_TRUE(read.Finish().Stands());
  }
  const std::string folder = root.path() + "/companions", script = folder + "/kvtest.ini";
  const std::string log = folder + "/kvtest.log";
  auto answer = [] { return kvcomp::ScriptInt("kvtest", "Result", -1); };
  auto write = [&](const char* value) { std::ofstream(script) << "[Answers]\nResult=" << value << "\n"; };
  auto logged = [&] {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(answer(), -1);
  kvcomp::LogCall("kvtest", "nowhere");
  fs::create_directories(folder);
  write("5");
  EXPECT_EQ(answer(), 5);
  write("7");
  EXPECT_EQ(answer(), 7);
  kvcomp::LogCall("kvtest", "first");
  EXPECT_EQ(logged(), "first\n");
  fs::rename(log, log + ".aside");
  kvcomp::LogCall("kvtest", "second");
  EXPECT_EQ(logged(), "second\n");
  fs::remove(script);
  EXPECT_EQ(answer(), -1);
  write("3");
  EXPECT_EQ(answer(), 3);
  write("4");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(answer() == 4 ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(answer(), 4);
  fs::remove_all(folder);
  EXPECT_EQ(answer(), -1);
  kvcomp::LogCall("kvtest", "gone");
  EXPECT_FALSE(fs::exists(log));
  fs::create_directories(folder);
  write("9");
  EXPECT_EQ(answer(), 9);
  kvcomp::LogCall("kvtest", "back");
  EXPECT_EQ(logged(), "back\n");
  EXPECT_LE(WatchesHeld(), 1);
}

}  // namespace
