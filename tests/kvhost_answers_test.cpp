// Every answer a user gets is what happened, driven from outside as a user drives kvhost on a machine set
// up once: a road that answers failure has changed nothing, each cause is told in its own words, and no
// temporary of a killed writer stays. One table, a row a road; each row puts the machine back first.
// (The preset rename and the Limits apply are enumerated at every write by the list enumerations.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvtest/shell.h"
#include "kvtest/suite_machine.h"

namespace {

namespace fs = std::filesystem;

using kvtest::ReadAll;
const std::string& kTakePattern = kvtest::kTakeSettingsFilePattern;

// The id of a process that has ended.
std::string EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return std::to_string(child);
}

class Answers : public kvtest::SuiteMachine<Answers> {
 public:
  // The first device sheet's notice answered, and the settings file the rows load and delete saved.
  static void Prepare() {
    ASSERT_EQ(Run("ui device P --script SCRIPT", "answer ok\n").code, 0);
    ASSERT_EQ(Run("ui dialog P 4002 --script SCRIPT", "type 1152 before.rst\n" + kTakePattern + "click 5001\n").code, 0);
  }

 protected:
  static std::string Host(const std::string& machinePath) { return machine_ + "/" + machinePath; }
};

// One road: what is made on the machine before it, the command and its script, and what must hold after:
// what it printed (each text in it), how it ended, and the machine.
struct Row {
  const char* name;
  std::function<void()> prepare;
  std::string command, script;
  std::vector<std::string> told;
  int exitCode;
  std::function<void(const std::string& out)> check = nullptr;
};

TEST_F(Answers, EachRoadAnswersWhatHappened) {
  const std::string dead = EndedProcess();
  const std::string before = Documents() + "/before.rst";
  const std::string mine = ReadAll(before);
  ASSERT_NE(mine.find("\r\ndmPaperSize="), std::string::npos);
  const std::string lists = Lists();
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string text = mine;
    text.replace(text.find(from), from.size(), to);
    std::ofstream(before, std::ios::binary) << text;
  };
  // The temporaries killed writers of every kind left in the driver's data folder.
  const std::vector<std::string> leftovers = {".kvdrvset.ini.new-" + dead, "..user0001.rst.save-" + dead + ".new-" + dead,
                                              ".RTGGMC00.rsd.back-" + dead, ".kvtmp-kvdrvset.ini-" + dead + "-0"};
  const Row rows[] = {
      // A settings file the dialog could not delete (read-only, as one open elsewhere) is said in the
      // system's words; the dialog does not end as deleted, and the file stays.
      {"a delete that failed is told and answered as not done",
       [&] { ASSERT_TRUE(SetFileAttributesW(u"C:\\Users\\user\\Documents\\before.rst", FILE_ATTRIBUTE_READONLY)); },
       "ui dialog P 4002 --script SCRIPT", "type 1152 before.rst\n" + kTakePattern + "click 5003\nanswer ok\nanswer ok\n",
       {"Delete the selected file?", "Access is denied."}, 0,
       [&](const std::string& out) {
         EXPECT_NE(out.find("dialog 4002: result 0, rolled back"), std::string::npos);
         EXPECT_TRUE(fs::exists(before));
       }},
      {"a settings file that is not there is named as not there", nullptr, "ui dialog P 4002 --script SCRIPT",
       "type 1152 none.rst\n" + kTakePattern + "click 5002\ncancel\n",
       {"none.rst is not there."}, 0, [](const std::string& out) { EXPECT_EQ(out.find("does not fit"), std::string::npos); }},
      {"a folder where the settings file is named as a folder, not as nothing there",
       [&] { fs::create_directory(Documents() + "/folder.rst"); }, "ui dialog P 4002 --script SCRIPT",
       "type 1152 folder.rst\n" + kTakePattern + "click 5002\ncancel\n",
       {"folder.rst is a folder, where the settings file must be."}, 0,
       [](const std::string& out) { EXPECT_EQ(out.find("is not there"), std::string::npos); }},
      {"a value the printer cannot take is named with its key and refused",
       [&] { edit("\r\ndmPaperSize=", "\r\ndmPaperSize=99999\r\nx="); }, "ui dialog P 4002 --script SCRIPT",
       "type 1152 before.rst\n" + kTakePattern + "click 5002\nanswer ok\ncancel\n",
       {"holds a value this printer cannot take", "dmPaperSize=99999"}, 0,
       [](const std::string& out) { EXPECT_EQ(out.find("dmPaperSize:"), std::string::npos) << "no setting changed"; }},
      // The file's paper is custom size 4 of a size the list does not hold, and the list has no free place:
      // no size is written over, and the load is refused in words.
      {"a custom size a full list cannot take is refused in words",
       [&] {
         std::string text = mine;
         for (auto [from, to] : {std::pair<std::string, std::string>{"\r\ndmPaperSize=", "\r\ndmPaperSize=387\r\nx="},
                                 {"\r\nwdmSrcFreeSizeWidth=", "\r\nwdmSrcFreeSizeWidth=30000\r\nx="},
                                 {"\r\nwdmSrcFreeSizeLength=", "\r\nwdmSrcFreeSizeLength=40000\r\nx="}})
           text.replace(text.find(from), from.size(), to);
         std::ofstream(before, std::ios::binary) << text;
       },
       "ui dialog P 4002 --script SCRIPT", "type 1152 before.rst\n" + kTakePattern + "click 5002\nanswer ok\ncancel\n",
       {"its custom size is not in the list of custom sizes, and the list has no free place"}, 0,
       [&](const std::string& out) {
         EXPECT_NE(out.find("dialog 4002: result 0, rolled back"), std::string::npos);
         EXPECT_EQ(Lists(), lists) << "no custom size is written over";
       }},
      {"a settings file cut short is refused", [&] { std::ofstream(before, std::ios::binary) << mine.substr(0, mine.size() / 2); },
       "ui dialog P 4002 --script SCRIPT", "type 1152 before.rst\n" + kTakePattern + "click 5002\nanswer ok\ncancel\n",
       {"is incomplete: it was cut short"}, 0, nullptr},
      // A custom size's name the code page cannot hold at all: told when left, then refused at OK while
      // the field stays empty; the dialog stays open and stores nothing.
      {"a name the code page cannot hold keeps the dialog open", nullptr, "ui dialog P 1017 --script SCRIPT",
       "select 2364 1\nkey 2365 END\n" + [] {
         std::string backs;
         for (int i = 0; i < 40; ++i) backs += "key 2365 BACK\n";
         return backs;
       }() + "type 2365 \xe5\x90\x8d\xe5\x89\x8d\nok\nanswer ok\nok\nanswer ok\ncancel\n",
       {"cannot be kept in this computer's code page. The field shows what it held before.", "the field is empty"}, 0,
       [](const std::string& out) { EXPECT_NE(out.find("dialog 1017: result 2, rolled back"), std::string::npos); }},
      {"letters in a number field are refused in words", nullptr, "ui dialog P 1041 --script SCRIPT",
       "type 2682 abc\nanswer ok\ncancel\n", {"\"a\" is not a number."}, 0, nullptr},
      // The next write in the driver's data folder removes what writers killed there left, of every kind.
      {"the next write removes the temporaries of killed writers",
       [&] {
         for (const std::string& name : leftovers) std::ofstream(Host("c/_zarn/" + name)) << "[half";
       },
       "ui dialog P 1017 --script SCRIPT", "select 2364 1\ntype 2365 X\nok\n", {"dialog 1017: result 1, accepted"}, 0,
       [&](const std::string&) {
         for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(Host("c/_zarn/" + name))) << name;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    image_->Restore();
    if (row.prepare) row.prepare();
    const kvtest::Outcome o = Run(row.command, row.script);
    EXPECT_EQ(o.code, row.exitCode) << o.out;
    for (const std::string& text : row.told) EXPECT_NE(o.out.find(text), std::string::npos) << "not told: " << text << "\n" << o.out;
    if (row.check) row.check(o.out);
  }
}

// A settings-file save ended at each of its writes: the file under the user's name is as it was (none)
// or whole, never cut, and no bundle folder stands half made; what the ended process left under hidden
// names goes with the next save in the same folders. The save runs plainly afterwards, as every run
// before it had ended.
TEST_F(Answers, ASaveEndedAtAnyWriteLeavesNoCutFileAndNoHalfBundle) {
  const std::string script = "type 1152 mid.rst\n" + kTakePattern + "click 5001\n";
  const std::string file = Documents() + "/mid.rst";
  auto bundleFolders = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(Host("c/_zarn/zarn")))
      if (e.is_directory()) out.push_back(e.path());
    return out;
  };
  const size_t foldersBefore = bundleFolders().size();
  unsigned ended = 0;
  for (unsigned n = 1; n < 400; ++n) {
    SCOPED_TRACE(n);
    image_->Restore();
    const kvtest::Outcome o = Run("ui dialog P 4002 --script SCRIPT", script, "KV_CRASH_WRITE_AT=" + std::to_string(n));
    if (o.code != kvp::test::kCrashExitCode) break;
    ++ended;
    if (fs::exists(file)) {
      const std::string text = ReadAll(file);
      EXPECT_NE(text.find("RstKeyCount="), std::string::npos);
      EXPECT_NE(text.rfind("\r\n"), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "cut";
    }
    // Bundle folders in place are whole: the main file, the presets and the quality entries.
    for (const fs::path& folder : bundleFolders()) {
      if (folder.filename().string()[0] == '.') continue;
      size_t files = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
      EXPECT_GE(files, 3u) << folder.filename();
    }
    // The next save in those folders takes away what the ended one left aside (a file saved whole is
    // replaced after asking).
    const kvtest::Outcome next = Run("ui dialog P 4002 --script SCRIPT", script + (fs::exists(file) ? "answer ok\n" : ""));
    ASSERT_EQ(next.code, 0) << next.out;
    for (const std::string& dir : {Documents(), Host("c/_zarn/zarn")})
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.find(".save-") != std::string::npos || name.find(".bundle-") != std::string::npos ||
                     name.find(".new-") != std::string::npos)
            << name;
      }
  }
  EXPECT_GT(ended, 5u);
  image_->Restore();
  const kvtest::Outcome plain = Run("ui dialog P 4002 --script SCRIPT", script);
  EXPECT_EQ(plain.code, 0) << plain.out;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(bundleFolders().size(), foldersBefore + 1);
  std::printf("a settings-file save (dialog 4002): %u writes\n", ended);
}

}  // namespace
