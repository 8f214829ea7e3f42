// Settings bundles: their codes and names, the exported file set, and their deletion.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "inst_bundles.h"
#include "inst_ini_util.h"
#include "kvplat/file.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "settings/access.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

namespace fs = std::filesystem;

std::u16string Code(const char16_t* code, void (*step)(WCHAR*)) {
  WCHAR c[7];
  kvp::WCopy(c, 7, code);
  step(c);
  return c;
}

TEST(BundleCode, LocalTimeAndSteps) {
  SYSTEMTIME t = {};
  t.wYear = 2008, t.wMonth = 5, t.wDay = 17, t.wHour = 10, t.wMinute = 20, t.wSecond = 30;
  WCHAR code[7];
  InstFormatBundleCode(t, code);
  EXPECT_EQ(std::u16string(code), u"KEDU26");

  struct Case {
    const char16_t* from;
    const char16_t* next;
  } cases[] = {
      {u"KEDU26", u"KEDU27"}, {u"KEDU29", u"KEDU2A"}, {u"0000ZZ", u"000100"},
      {u"ZZZZZZ", u"000000"}, {u"00009Z", u"0000A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(c.from, InstNextBundleCode), c.next) << kvp::ToUtf8(c.from);
    EXPECT_EQ(Code(c.next, InstPrevBundleCode), c.from) << kvp::ToUtf8(c.next);
  }
}

class Bundles : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    WCHAR p[260] = {};
    ASSERT_TRUE(CfgGetCommonDataDir(p, 260, ctx_));
    data_ = p;
    fs::create_directories(Host(data_ + u"\\mine"));
  }
  void TearDown() override {
    kvp::test::UseRealClock();
    CompanionPrinterTest::TearDown();
  }
  static bool Exists(const std::u16string& machine) { return fs::exists(Host(machine)); }
  std::u16string Get(const std::u16string& file, const std::u16string& section, const char16_t* key) {
    WCHAR v[300] = {};
    CfgIniGetString(section.c_str(), key, u"<none>", v, 300, file.c_str());
    return v;
  }
  void Put(const std::u16string& file, const std::u16string& section, const std::u16string& key,
           const std::u16string& value) {
    EXPECT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  }
  std::u16string Ini() { return CfgGetIniPath(ctx_); }
  std::u16string Printer() { return CfgGetPresetSection(ctx_); }
  std::u16string Region() { return CfgGetRsdSection(ctx_); }
  static std::u16string N(int n) { return kvp::FromUtf8(std::to_string(n)); }
  void SetClock() {
    SYSTEMTIME t = {};
    t.wYear = 2008, t.wMonth = 5, t.wDay = 17, t.wHour = 10, t.wMinute = 20, t.wSecond = 30;
    kvp::test::SetSystemTime(t);
  }
  // A printer with the given number of presets and quality entries, each with its own settings file, and
  // the custom-size and stamp sections a printer set up from the model has.
  void Lists(int presets, int qualities) {
    for (int k = 0; k < presets; ++k) {
      std::u16string file = data_ + u"\\mine\\P" + N(k) + u".rsr";
      Put(file, Printer(), u"Setting", N(k));
      if (k == 0) Put(file, u"condition", u"Cond", u"1");
      Put(Ini(), Printer(), u"PresetList" + N(k), file);
      Put(Ini(), Printer(), u"PresetList" + N(k) + u"Name", u"Preset " + N(k));
      Put(Ini(), Printer(), u"PresetList" + N(k) + u"Comment", u"Comment " + N(k));
    }
    Put(Ini(), Printer(), u"Count", N(presets));
    for (int k = 0; k < qualities; ++k) {
      std::u16string file = data_ + u"\\mine\\Q" + N(k) + u".rsr";
      Put(file, Printer(), u"Quality", N(k));
      Put(Ini(), Printer(), u"QualityList" + N(k), file);
      Put(Ini(), Printer(), u"QualityList" + N(k) + u"Name", u"Quality " + N(k));
    }
    Put(Ini(), Printer(), u"QualityCount", N(qualities));
    for (int slot = 0; slot < CfgGetFreeSizeSlotCount(ctx_); ++slot) {
      WCHAR s[CFG_FREE_SIZE_SECTION_CHARS];
      Put(Ini(), CfgFormatFreeSizeSection(s, slot, 0, ctx_), u"FreeSizeName", u"Size " + N(slot));
    }
    WCHAR s[CFG_LIST_NAME_CHARS];
    Put(Ini(), CfgFormatStampSection(s, 0, 0, ctx_), u"StampName", u"Draft");
    Put(Ini(), Region(), u"StampCount", u"1");
  }
  // Makes and exports the bundle of a settings file; the main file's path.
  std::u16string Export(const std::u16string& file, std::u16string* list = nullptr) {
    WCHAR bundle[260] = {};
    EXPECT_EQ(InstMakeBundlePath(file.c_str(), bundle, ctx_), 1);
    std::u16string main = bundle;
    EXPECT_EQ(InstExportSettingsBundle(file.c_str(), bundle, ctx_), 1);
    if (list) *list = bundle;
    return main;
  }

  std::u16string data_;
};

TEST_F(Bundles, ExportWritesTheWholeFileSetAndItsList) {
  SetClock();
  Lists(12, 1);
  std::u16string file = data_ + u"\\mine\\Office.rsr";
  std::u16string list;
  std::u16string main = Export(file, &list);
  WCHAR code[7];
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  InstFormatBundleCode(now, code);
  ASSERT_EQ(std::u16string(code), u"KEDU26");  // the machine runs on UTC in the tests
  std::u16string folder = data_ + u"\\zarn\\20080517102030Office";
  EXPECT_EQ(main, folder + u"\\RKEDU261.rsb");
  EXPECT_EQ(list, data_ + u"\\mine\\Office.lst");

  // Main file: lists, device settings, custom sizes, stamps, header.
  EXPECT_EQ(Get(main, Region(), u"NumDeficonfiles"), u"12");
  EXPECT_EQ(Get(main, Region(), u"Deficonfiles1"), u"%sysdir%RKEDU260.rsd");
  EXPECT_EQ(Get(main, Region(), u"Deficonfiles12"), u"%sysdir%RKEDU26B.rsd");
  EXPECT_EQ(Get(main, Region(), u"NumDefqualityfiles"), u"1");
  EXPECT_EQ(Get(main, Region(), u"Defqualityfiles1"), u"%sysdir%RKEDU270.rsq");
  EXPECT_EQ(Get(main, Region(), u"FreeSizeCount"), N(CfgGetFreeSizeSlotCount(ctx_)));
  WCHAR s[CFG_LIST_NAME_CHARS];
  EXPECT_EQ(Get(main, CfgFormatStampSection(s, 0, 0, ctx_), u"StampName"), u"Draft");
  EXPECT_EQ(Get(main, u"ScenarioInstallData", u"DriverType"), u"ZARN");
  EXPECT_EQ(Get(main, u"ScenarioInstallData", u"DriverVersion"), u"8.63");
  EXPECT_EQ(Get(main, u"ScenarioInstallData", u"DefaultRstName"), file);
  EXPECT_EQ(Get(file, u"ScenarioInstallData", u"DrvInst"), CfgGetDriverName(ctx_));

  // Preset and quality files, entry characters 0-9, A, B.
  const char16_t entries[] = u"0123456789AB";
  for (int k = 0; k < 12; ++k) {
    std::u16string preset = folder + u"\\RKEDU26" + std::u16string(1, entries[k]) + u".rsd";
    EXPECT_EQ(Get(preset, Region(), u"Setting"), N(k));
    EXPECT_EQ(Get(preset, Region(), u"setname"), u"Preset " + N(k));
    EXPECT_EQ(Get(preset, Region(), u"setcomment"), u"Comment " + N(k));
    EXPECT_EQ(Get(preset, u"condition", u"Cond"), k == 0 ? u"1" : u"<none>");
    EXPECT_EQ(Get(list, u"ScenarioInstallData", (u"OtherFiles" + N(k + 1)).c_str()), preset);
  }
  std::u16string quality = folder + u"\\RKEDU270.rsq";
  EXPECT_EQ(Get(quality, Region(), u"Quality"), u"0");
  EXPECT_EQ(Get(quality, Region(), u"qualityname"), u"Quality 0");
  EXPECT_EQ(Get(list, u"ScenarioInstallData", u"OtherFiles13"), quality);
  EXPECT_EQ(Get(list, u"ScenarioInstallData", u"DefaultRst"), main);
  EXPECT_EQ(Get(list, u"ScenarioInstallData", u"KAVROZARNDriverFileList"), u"1");

  // A second bundle of the same file within the second gets its own folder.
  std::u16string again = Export(file);
  EXPECT_EQ(again, folder + u"1\\RKEDU261.rsb");
  EXPECT_TRUE(Exists(main));
}

TEST_F(Bundles, FolderNamesFromShortLongAndDottedNames) {
  SetClock();
  Lists(0, 0);
  struct Case {
    const char* what;
    std::u16string file;
    std::u16string list;
  } cases[] = {
      {"no extension", data_ + u"\\mine\\Plain", data_ + u"\\mine\\Plain.lst"},
      {"dot in a folder", data_ + u"\\mine.d\\Plain", data_ + u"\\mine.d\\Plain.lst"},
      {"short extension", data_ + u"\\mine\\Two.r", data_ + u"\\mine\\Two.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(fs::path(Host(c.file)).parent_path());
    std::u16string list;
    std::u16string main = Export(c.file, &list);
    EXPECT_NE(main.find(u"20080517102030"), std::u16string::npos);
    EXPECT_EQ(list, c.list);
  }
  std::u16string plain = data_ + u"\\zarn\\20080517102030Plain\\RKEDU261.rsb";
  EXPECT_TRUE(Exists(plain));

  std::u16string longName = data_ + u"\\mine\\" + std::u16string(240, u'x') + u".rsr";
  WCHAR bundle[260] = {};
  InstMakeBundlePath(longName.c_str(), bundle, ctx_);
  std::u16string main = bundle;
  EXPECT_EQ(main.size(), 259u);
  EXPECT_EQ(main.substr(main.size() - 13), u"\\RKEDU261.rsb");
}

TEST_F(Bundles, DeletingRemovesOnlyTheBundleItsListNames) {
  Lists(1, 0);
  std::u16string a = data_ + u"\\mine\\A.rsr", b = data_ + u"\\mine\\B.rsr";
  std::u16string mainA = Export(a), mainB = Export(b);
  ASSERT_TRUE(Exists(mainA));
  for (const char16_t* name : {u"A", u"B", u"C", u"None"}) Put(data_ + u"\\mine\\" + name + u".rsr", u"s", u"k", u"v");

  // A file that never had a bundle: it goes, nothing else.
  EXPECT_EQ(InstDeleteSettingsFile((data_ + u"\\mine\\None.rsr").c_str()), 1);
  EXPECT_FALSE(Exists(data_ + u"\\mine\\None.rsr"));
  EXPECT_TRUE(Exists(mainA));
  EXPECT_TRUE(Exists(mainB));

  EXPECT_EQ(InstDeleteSettingsFile(a.c_str()), 1);
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(mainA));
  EXPECT_FALSE(fs::exists(fs::path(Host(mainA)).parent_path()));
  EXPECT_FALSE(Exists(data_ + u"\\mine\\A.lst"));
  EXPECT_TRUE(Exists(mainB));

  // A list edited to name another folder: that folder is left alone.
  std::u16string keep = data_ + u"\\mine\\Keep.txt";
  Put(keep, u"x", u"y", u"z");
  Put(data_ + u"\\mine\\C.lst", u"ScenarioInstallData", u"DefaultRst", keep);
  EXPECT_EQ(InstDeleteSettingsFile((data_ + u"\\mine\\C.rsr").c_str()), 1);
  EXPECT_TRUE(Exists(keep));
  EXPECT_FALSE(Exists(data_ + u"\\mine\\C.lst"));

  // A file that is not there is no delete: its bundle stays with its list.
  ASSERT_TRUE(fs::remove(Host(b)));
  EXPECT_EQ(InstDeleteSettingsFile(b.c_str()), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Exists(mainB));
  EXPECT_TRUE(Exists(data_ + u"\\mine\\B.lst"));

  // A failed export's folder is removed by the path of its main file, and so is one left empty.
  EXPECT_EQ(InstRemoveBundleFolder(mainB.c_str()), 1);
  EXPECT_FALSE(fs::exists(fs::path(Host(mainB)).parent_path()));
  ASSERT_TRUE(fs::create_directories(fs::path(Host(mainB)).parent_path()));
  EXPECT_EQ(InstRemoveBundleFolder(mainB.c_str()), 1);
  EXPECT_FALSE(fs::exists(fs::path(Host(mainB)).parent_path()));
}

// A list copied beside another settings file names the first file's bundle: the bundle stays that file's.
// Deleting the copy's file, or saving over it, takes the copy's list and file (or gives the file a bundle
// of its own) and leaves the first file's bundle with the list that names it.
TEST_F(Bundles, ACopiedListNamesABundleItsFileDoesNotOwn) {
  Lists(1, 1);
  const std::u16string a = data_ + u"\\mine\\A.rsr", b = data_ + u"\\mine\\B.rsr";
  const std::u16string listA = data_ + u"\\mine\\A.lst", listB = data_ + u"\\mine\\B.lst";
  Put(a, u"s", u"k", u"v");
  SetClock();
  ASSERT_EQ(InstSaveSettingsBundle(a.c_str(), ctx_), 1);
  const std::u16string mainA = Get(listA, u"ScenarioInstallData", u"DefaultRst");
  ASSERT_TRUE(Exists(mainA));
  for (const char* road : {"save over the copy", "delete the copy"}) {
    SCOPED_TRACE(road);
    fs::copy_file(Host(a), Host(b), fs::copy_options::overwrite_existing);
    fs::copy_file(Host(listA), Host(listB), fs::copy_options::overwrite_existing);
    if (road[0] == 's') {
      SYSTEMTIME later = {};
      later.wYear = 2008, later.wMonth = 5, later.wDay = 17, later.wHour = 10, later.wMinute = 20, later.wSecond = 31;
      kvp::test::SetSystemTime(later);
      ASSERT_EQ(InstSaveSettingsBundle(b.c_str(), ctx_), 1);
      const std::u16string mainB = Get(listB, u"ScenarioInstallData", u"DefaultRst");
      EXPECT_NE(mainB, mainA);
      EXPECT_TRUE(Exists(mainB));
    } else {
      ASSERT_EQ(InstDeleteSettingsFile(b.c_str()), 1);
      EXPECT_FALSE(Exists(b));
      EXPECT_FALSE(Exists(listB));
    }
    EXPECT_TRUE(Exists(mainA)) << "the first file's bundle was taken by its copy";
    EXPECT_EQ(Get(listA, u"ScenarioInstallData", u"DefaultRst"), mainA);
  }
  // The file the bundle was made for takes it with it.
  ASSERT_EQ(InstDeleteSettingsFile(a.c_str()), 1);
  EXPECT_FALSE(fs::exists(fs::path(Host(mainA)).parent_path()));
}

// Every file under a host folder with its bytes, and its folders: what a road may change there.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().string().substr(root.size());
    if (e.is_directory()) {
      out[rel + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// A settings file's delete failed at each of its writes in turn: it answers failure with the cause and has
// changed nothing (the file, its list and its whole bundle folder in place), until the run that goes
// through takes the three away and nothing else. The file goes last: a failure never leaves a bundle
// without its file or a file without its bundle.
TEST_F(Bundles, ADeleteFailedAtAnyWriteChangesNothing) {
  Lists(2, 1);
  const std::u16string file = data_ + u"\\mine\\D.rsr";
  Put(file, u"s", u"k", u"v");
  const std::u16string main = Export(file);
  const std::string root = Host(data_);
  const std::map<std::string, std::string> before = Tree(root);
  // What the delete takes: the file, its list, and the bundle folder with what it holds.
  const std::string folder = Host(std::u16string(inst::FolderOf(main.c_str()))).substr(root.size());
  std::map<std::string, std::string> after = before;
  after.erase("/mine/D.rsr");
  after.erase("/mine/D.lst");
  for (auto it = after.begin(); it != after.end();) it = it->first.rfind(folder, 0) == 0 ? after.erase(it) : std::next(it);
  ASSERT_GE(before.size(), after.size() + 5) << "the file, the list, the folder and at least two bundle files";
  unsigned failed = 0;
  for (unsigned n = 1; n < 100; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailWriteAt(n);
    SetLastError(ERROR_SUCCESS);
    const int r = InstDeleteSettingsFile(file.c_str());
    const DWORD error = GetLastError();
    kvp::test::FailWriteAt(0);
    if (r == 1) {
      EXPECT_EQ(Tree(root), after);
      break;
    }
    ++failed;
    EXPECT_NE(error, DWORD(ERROR_SUCCESS));
    ASSERT_EQ(Tree(root), before) << "a failed delete changed nothing";
  }
  EXPECT_GE(failed, 5u) << "the bundle's files, its folder, the list and the file";
}

// A settings file's delete stopped (killed) at each of its writes in turn, then the next write of the driver
// beside the bundles: the file is there with its list and its whole bundle, or all three are gone. The file
// is never left without its bundle.
TEST_F(Bundles, ADeleteStoppedAtAnyWriteLeavesTheFileWithItsBundleOrNothing) {
  Lists(2, 1);
  const std::u16string file = data_ + u"\\mine\\K.rsr";
  Put(file, u"s", u"k", u"v");
  const std::u16string main = Export(file);
  const std::string root = Host(data_);
  const std::map<std::string, std::string> before = Tree(root);
  const std::string folder = Host(std::u16string(inst::FolderOf(main.c_str()))).substr(root.size());
  std::map<std::string, std::string> after = before;
  after.erase("/mine/K.rsr");
  after.erase("/mine/K.lst");
  for (auto it = after.begin(); it != after.end();) it = it->first.rfind(folder, 0) == 0 ? after.erase(it) : std::next(it);
  const std::u16string bundle(inst::FolderOf(main.c_str()));
  const std::u16string beside = std::u16string(inst::FolderOf(bundle.c_str())) + u"\\x";
  unsigned stopped = 0;
  for (unsigned n = 1; n < 100; ++n) {
    SCOPED_TRACE(n);
    // Each run starts from the file with its list and bundle.
    for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    for (const auto& [rel, bytes] : before) {
      if (rel.back() == '/') {
        fs::create_directories(root + rel);
      } else {
        std::ofstream(root + rel, std::ios::binary) << bytes;
      }
    }
    kvp::test::NoteOutsideChange();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kvp::test::CrashWriteAt(n);
      _exit(InstDeleteSettingsFile(file.c_str()) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    kvp::test::NoteOutsideChange();
    CfgRemoveLeftTemporaries(beside.c_str());  // the next write beside the bundles
    if (WEXITSTATUS(status) == 0) {
      EXPECT_EQ(Tree(root), after);
      break;
    }
    ASSERT_EQ(WEXITSTATUS(status), kvp::test::kCrashExitCode);
    ++stopped;
    const std::map<std::string, std::string> now = Tree(root);
    EXPECT_TRUE(now == after || now == before) << "the file is left without its whole bundle";
  }
  EXPECT_GE(stopped, 5u);
}

// A settings file saved again (the save over an existing file): its new bundle replaces the one its list
// named, which goes, so no folder stays that no list names. A save failed at any of its writes changes
// nothing: the old bundle stays in its place with the list that names it.
TEST_F(Bundles, ASaveOverAFileReplacesItsBundleOrChangesNothing) {
  Lists(2, 1);
  const std::u16string file = data_ + u"\\mine\\S.rsr", list = data_ + u"\\mine\\S.lst";
  Put(file, u"s", u"k", u"v");
  SetClock();
  ASSERT_EQ(InstSaveSettingsBundle(file.c_str(), ctx_), 1);
  const std::u16string old = Get(list, u"ScenarioInstallData", u"DefaultRst");
  ASSERT_TRUE(Exists(old));
  const std::string root = Host(data_);
  const std::string oldFolder = Host(std::u16string(inst::FolderOf(old.c_str())));
  const std::map<std::string, std::string> before = Tree(root);
  SYSTEMTIME later = {};
  later.wYear = 2008, later.wMonth = 5, later.wDay = 17, later.wHour = 10, later.wMinute = 20, later.wSecond = 31;
  kvp::test::SetSystemTime(later);
  unsigned failed = 0;
  for (unsigned n = 1; n < 100; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailWriteAt(n);
    const int r = InstSaveSettingsBundle(file.c_str(), ctx_);
    kvp::test::FailWriteAt(0);
    if (r == 1) {
      const std::u16string now = Get(list, u"ScenarioInstallData", u"DefaultRst");
      EXPECT_NE(now, old);
      EXPECT_TRUE(Exists(now));
      EXPECT_FALSE(fs::exists(oldFolder)) << "the replaced bundle's folder stays, named by no list";
      // The bundle folders left: the new one alone (one whose removal a failed write stopped is left under
      // its hidden name, a temporary the next bundle write there removes).
      std::vector<std::string> folders;
      for (const auto& e : fs::directory_iterator(fs::path(oldFolder).parent_path()))
        if (e.path().filename().string()[0] != '.') folders.push_back(e.path().string());
      EXPECT_EQ(folders, std::vector<std::string>{Host(std::u16string(inst::FolderOf(now.c_str())))});
      break;
    }
    ++failed;
    ASSERT_EQ(Tree(root), before) << "a failed save changed nothing";
  }
  EXPECT_GE(failed, 3u);
}

// A link in the place of the bundle folder a list names (to another folder, or to nothing) is none the
// driver made: a save over the file, and its deletion, take the link out of the list's way at most, and what
// it leads to stays whole.
TEST_F(Bundles, ALinkInABundleFoldersPlaceLeavesWhatItLeadsTo) {
  Lists(2, 1);
  const std::u16string file = data_ + u"\\mine\\S.rsr", list = data_ + u"\\mine\\S.lst";
  Put(file, u"s", u"k", u"v");
  SetClock();
  ASSERT_EQ(InstSaveSettingsBundle(file.c_str(), ctx_), 1);
  const std::string folder = Host(std::u16string(inst::FolderOf(Get(list, u"ScenarioInstallData", u"DefaultRst").c_str())));
  const std::string victim = Host(data_) + "/victim";
  fs::create_directories(victim);
  std::ofstream(victim + "/precious.txt") << "the user's own\n";
  fs::remove_all(folder);
  fs::create_directory_symlink(victim, folder);
  SYSTEMTIME later = {};
  later.wYear = 2008, later.wMonth = 5, later.wDay = 17, later.wHour = 10, later.wMinute = 20, later.wSecond = 31;
  kvp::test::SetSystemTime(later);
  EXPECT_EQ(InstSaveSettingsBundle(file.c_str(), ctx_), 1);
  EXPECT_TRUE(fs::exists(victim + "/precious.txt"));
  EXPECT_EQ(InstDeleteSettingsFile(file.c_str()), 1);
  EXPECT_TRUE(fs::exists(victim + "/precious.txt"));
}

// Another program's save over the same file, falling anywhere between this save's steps: it reads the list
// this save replaces and removes the bundle named there. Each save is one step to the other, so the list
// names a whole bundle and no bundle folder stays that no list names, wherever the other one falls.
TEST_F(Bundles, AnotherSaveOverTheSameFileFallsWholeBeforeOrAfterThisOne) {
  Lists(2, 1);
  const std::u16string file = data_ + u"\\mine\\S.rsr", list = data_ + u"\\mine\\S.lst";
  Put(file, u"s", u"k", u"v");
  SetClock();
  // Contexts that take the shared-files lock, as the sheets' do.
  SETTING_CONTEXT* mine = Open(0);
  SETTING_CONTEXT* other = Open(0);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(InstSaveSettingsBundle(file.c_str(), mine), 1);
  const fs::path bundles = fs::path(Host(std::u16string(inst::FolderOf(Get(list, u"ScenarioInstallData", u"DefaultRst").c_str())))).parent_path();
  for (int k = 1; k < 40; ++k) {
    SCOPED_TRACE(k);
    // The other save falls where this one reaches the lock of the shared files for the k-th time.
    int reached = 0;
    bool ran = false;
    std::function<void()> step = [&] {
      if (++reached < k) return kvp::test::AtPoint("shared files", step);
      ran = true;
      EXPECT_EQ(InstSaveSettingsBundle(file.c_str(), other), 1);
    };
    kvp::test::AtPoint("shared files", step);
    EXPECT_EQ(InstSaveSettingsBundle(file.c_str(), mine), 1);
    kvp::test::AtPoint("shared files", {});
    const std::u16string now = Get(list, u"ScenarioInstallData", u"DefaultRst");
    EXPECT_TRUE(Exists(now)) << "the list names a bundle that is gone";
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(bundles))
      if (e.path().filename().string()[0] != '.') folders.push_back(e.path().string());
    EXPECT_EQ(folders, std::vector<std::string>{Host(std::u16string(inst::FolderOf(now.c_str())))});
    if (!ran || HasFailure()) break;
  }
  StgReleaseContext(other, STG_RELEASE_FREE);
  StgReleaseContext(mine, STG_RELEASE_FREE);
}

// A stamp count without its sections (a list torn by an older version) is repaired when the list is read:
// the export takes the stamps stored and succeeds.
TEST_F(Bundles, AStampCountWithoutItsSectionsIsRepairedBeforeTheExport) {
  Lists(1, 0);
  Put(Ini(), Region(), u"StampCount", u"2");
  WCHAR bundle[260] = {};
  std::u16string file = data_ + u"\\mine\\S.rsr";
  ASSERT_EQ(InstMakeBundlePath(file.c_str(), bundle, ctx_), 1);
  EXPECT_EQ(InstExportSettingsBundle(file.c_str(), bundle, ctx_), 1);
}

// The device part of a bundle's main file: its hundreds of keys go into the file in one replacement
// (and none when the file already holds them), beside the section's other keys, and read back as they
// were; on a full disk the write is reported and the file left as it was.
TEST_F(Bundles, TheDeviceRangesAreWrittenInOneReplacement) {
  const std::u16string file = data_ + u"\\mine\\Device.rsb";
  const std::u16string section = Region();
  Put(file, section, u"NumDeficonfiles", u"3");
  Put(file, section, u"rdmPrnFuncAuthenticationMode", u"77");
  StgSetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, 1);
  StgSetValue(ctx_, sid::wdmCustomMedia5Quot, 5);
  ASSERT_EQ(StgGetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, nullptr), 1u);
  ASSERT_EQ(StgGetValue(ctx_, sid::wdmCustomMedia5Quot, nullptr), 5u);

  kvp::test::FailWriteAt(1000000);  // counts the writes, fails none
  EXPECT_EQ(CfgWriteDeviceRanges(file.c_str(), 10, ctx_, section.c_str()), 1);
  EXPECT_EQ(kvp::test::WriteCount(), 2u) << "one replacement: its content, then its rename";
  kvp::test::FailWriteAt(1000000);
  EXPECT_EQ(CfgWriteDeviceRanges(file.c_str(), 10, ctx_, section.c_str()), 1);
  EXPECT_EQ(kvp::test::WriteCount(), 0u) << "nothing changed: no replacement";
  kvp::test::FailWriteAt(0);

  EXPECT_EQ(Get(file, section, u"NumDeficonfiles"), u"3");
  EXPECT_EQ(Get(file, section, u"rdmPrnFuncAuthenticationMode"), u"1");
  EXPECT_EQ(Get(file, section, u"rdmFontTable"), u"0") << "font lists are written as 0";
  StgSetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, 0);
  StgSetValue(ctx_, sid::wdmCustomMedia5Quot, 0);
  WCHAR keys[261] = {};
  CfgTransferDeviceRange(file.c_str(), 9, ctx_, section.c_str(), keys, 10001, 10434);
  CfgTransferDeviceRange(file.c_str(), 9, ctx_, section.c_str(), keys, 1453, 1543);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, nullptr), 1u);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmCustomMedia5Quot, nullptr), 5u);

  // A full disk: reported, and not one key of the file changed.
  auto bytes = [&] {
    std::ostringstream out;
    out << std::ifstream(Host(file), std::ios::binary).rdbuf();
    return out.str();
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  StgSetValue(ctx_, sid::wdmCustomMedia5Quot, 7);
  ASSERT_EQ(StgGetValue(ctx_, sid::wdmCustomMedia5Quot, nullptr), 7u);
  kvp::test::FailWritesFrom(1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CfgWriteDeviceRanges(file.c_str(), 10, ctx_, section.c_str()), 0);
  EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(bytes(), before);
}

}  // namespace
