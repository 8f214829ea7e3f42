// The stored lists of an installed printer: preset loads with their fallback and warning, user file
// names, read-only marks, quality entries, stamps and custom sizes, and the common names that reach
// the library's builds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kvplat/testhooks.h"
#include "kvtest/list_entries.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "features/fm_modules.h"
#include "fm_lists_fixture.h"
#include "kvplat/dialog.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/library_hooks.h"
#include "settings/undo.h"
#include "kvtest/fixture_answers.h"

namespace {

class FmLists : public fmtest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    EXPECT_TRUE(kvtest::Made(CreateDirectoryW(u"C:\\sets", nullptr)));
    Put(u"Count", u"2");
  }
  void TearDown() override {
    kvp::ui::ScriptReset();
    ListsTest::TearDown();
  }
  W Key(const W& key) { return Read(ini_, section_, key); }
  void Write(const W& file, const W& section, const W& key, const W& value) {
    ASSERT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  }
  void Put(const W& key, const W& value) { Write(ini_, section_, key, value); }
  // A preset file whose scale is `scale`.
  void MakePreset(const W& path, DWORD scale) {
    Set(sid::rdmScaleH, scale);
    Put(u"PresetList15", path);
    ASSERT_EQ(FmSavePresetFile(ctx_, u"PresetList15"), 1);
    Put(u"PresetList15", u"");
  }
  std::string Ansi(const char* buffer, size_t size) {
    return buffer ? std::string(buffer, strnlen(buffer, size)) : std::string("<none>");
  }
  void SetText(WORD id, const W& text) { StgSetString(ctx_, StgFindItem(ctx_, id), text.c_str()); }
  W GetText(WORD id) {
    std::string t = Utf8(ctx_, id);
    return W(t.begin(), t.end());
  }
  std::string Utf8(SETTING_CONTEXT* c, WORD id) { return FeatureTest::Text(c, id); }
  size_t Boxes() { return kvp::ui::MessageBoxLog().size(); }
  W UserFile(int i) {
    WCHAR folder[CFG_MAX_PATH] = {};
    CfgGetDataDir(folder, CFG_MAX_PATH, ctx_);
    std::string n = std::to_string(10000 + i).substr(1);
    return W(folder) + u"\\user" + W(n.begin(), n.end()) + u".rst";
  }
};

TEST_F(FmLists, PresetLoadFallsBackWarnsAndKeepsFilesThatFitElsewhere) {
  const W good0 = u"C:\\sets\\first.rst", good1 = u"C:\\sets\\own.rst", other = u"C:\\sets\\other.rst",
             missing = u"C:\\sets\\missing.rst";
  MakePreset(good0, 120);
  MakePreset(good1, 150);
  MakePreset(other, 170);
  Write(other, section_, CFG_KEY_RST_MACHINE, u"1");  // another model's file
  const W longPath = u"C:\\sets\\" + W(300, u'a') + u".rst";
  struct Case {
    const char* what;
    W key, entry0, entry1;
    DWORD scale;  // after the load (100: nothing loaded)
    bool warned;
    W keyAfter;  // the loaded entry's file key afterwards
  } cases[] = {
      {"own file", u"PresetList1", good0, good1, 150, false, good1},
      {"empty key: entry 0", u"PresetList1", good0, u"", 120, false, u""},
      {"missing file: entry 0, key emptied", u"PresetList1", good0, missing, 120, true, u""},
      {"another model's file: entry 0, key kept", u"PresetList1", good0, other, 120, true, other},
      {"entry 0 fails itself: defaults", u"PresetList0", missing, good1, 100, true, u""},
      {"entry 0 names nothing: defaults", u"PresetList1", u"", other, 100, true, other},
      {"no file anywhere: quiet", u"PresetList1", u"", u"", 100, false, u""},
      {"relative path: as none", u"PresetList1", good0, u"sets\\own.rst", 120, false, u"sets\\own.rst"},
      {"climbing path: as none", u"PresetList1", good0, u"C:\\sets\\..\\sets\\own.rst", 120, false,
       u"C:\\sets\\..\\sets\\own.rst"},
      {"overlong path: as none", u"PresetList1", good0, longPath, 120, false, longPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CfgPresetSnapshot(ctx_, nullptr, 3);
    kvp::ui::ClearLogs();
    Put(u"PresetList0", c.entry0);
    Put(u"PresetList1", c.entry1);
    Put(c.key + u"Name", u"Named " + c.key);
    Put(c.key + u"Comment", W(600, u'c'));  // longer than the setting: cut
    Set(sid::rdmScaleH, 100);
    if (c.warned) kvp::ui::ScriptAnswer(IDOK);
    FmLoadPreset(ctx_, c.key.c_str());
    EXPECT_EQ(V(sid::rdmScaleH), c.scale);
    ASSERT_EQ(Boxes(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(kvp::ui::MessageBoxLog()[0].caption, section_);
    }
    EXPECT_EQ(Key(c.key), c.keyAfter);
    std::string name(c.key.begin(), c.key.end());
    EXPECT_EQ(Ansi(FmPresetNameBuffer(ctx_), 37), "Named " + name.substr(0, 37 - 6));
    EXPECT_EQ(Ansi(FmPresetCommentBuffer(ctx_), 513), std::string(513, 'c'));
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  }
}

TEST_F(FmLists, SnapshotHitReadsNoFileAndSelectOutsideTheListLoadsNothing) {
  const W own = u"C:\\sets\\own.rst";
  MakePreset(own, 150);
  Put(u"PresetList1", own);
  Set(sid::rdmScaleH, 100);
  FmSelectPreset(ctx_, 1);
  ASSERT_EQ(V(sid::rdmScaleH), 150u);
  EXPECT_TRUE(kvtest::Gone(CfgDeleteFile(own.c_str())));
  Set(sid::rdmScaleH, 100);
  FmSelectPreset(ctx_, 1);  // from the snapshot: no warning, the key stays
  EXPECT_EQ(V(sid::rdmScaleH), 150u);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(Key(u"PresetList1"), own);
  for (int index : {16, -1}) {
    Set(sid::rdmScaleH, 100);
    FmSelectPreset(ctx_, index);
    EXPECT_EQ(V(sid::rdmScaleH), 100u);
    EXPECT_EQ(Ansi(FmPresetNameBuffer(ctx_), 37), "");
    EXPECT_EQ(Ansi(FmPresetCommentBuffer(ctx_), 513), "");
    EXPECT_EQ(FmIsPresetWritableAt(ctx_, index), 0);
  }
}

TEST_F(FmLists, NewUserFileNamesSkipEveryFileThereAndRunOut) {
  // user0000 belongs to a preset; user0001 is there without a machine mark, a file of the user's own that
  // no list names: a new preset takes neither.
  MakePreset(UserFile(0), 110);
  Write(UserFile(1), section_, u"wdmPresetName", u"left over");
  WCHAR name[CFG_MAX_PATH + 1] = {};
  FmNewPresetFileName(ctx_, name);
  EXPECT_EQ(W(name), UserFile(2));
  // A listed entry naming user0002 without its file (an older killed save) keeps that name taken too.
  Put(u"PresetList1", UserFile(2));
  FmNewPresetFileName(ctx_, name);
  EXPECT_EQ(W(name), UserFile(3));
  // Anything that stands at a name takes it, whatever it is: a link to nothing, or one into a loop of links,
  // is passed over as a file is, never the end of every new preset (a save would refuse to write there).
  std::string folder;
  ASSERT_EQ(kvp::MapPath(UserFile(0), folder), 0u);
  folder = std::filesystem::path(folder).parent_path().string();
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } standing[] = {
      {"a link to nothing", [&](const std::string& at) { fs::create_symlink(folder + "/nowhere/preset.rst", at); }},
      {"a link to itself", [](const std::string& at) { fs::create_symlink(fs::path(at).filename(), at); }},
      {"one of two links that lead to each other",
       [](const std::string& at) {
         fs::create_symlink(fs::path(at).filename().string() + ".other", at);
         fs::create_symlink(fs::path(at).filename(), at + ".other");
       }},
  };
  int at = 3;
  for (const auto& s : standing) {
    SCOPED_TRACE(s.what);
    std::string host;
    ASSERT_EQ(kvp::MapPath(UserFile(at), host), 0u);
    s.make(host);
    SetLastError(12345);
    FmNewPresetFileName(ctx_, name);
    EXPECT_EQ(W(name), UserFile(++at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  }
  Put(u"PresetList1", u"");
  // Every name taken: none is handed out, the folder is named as the cause, and a save of an entry without
  // a file refuses with a message that names it.
  for (int i = 1; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/user%04d.rst", i);
    std::ofstream(folder + name) << "[" << std::string(section_.begin(), section_.end()) << "]\r\nRstMachine=7\r\n";
  }
  FmNewPresetFileName(ctx_, name);
  EXPECT_EQ(W(name), u"");
  const std::string noName = "he preset folder " + folder + " has no free name left for a new preset (user0000.rst "
                             "to user9999.rst are all taken); remove presets no longer needed";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_MAKE));
  EXPECT_EQ(kvp::ErrorCauseText(GetLastError()), "t" + noName);
  Put(u"PresetList1", name);
  Put(u"PresetList1Name", u"Kept");
  Put(u"Count", u"2");
  kvp::ui::ScriptAnswer(IDOK);
  EXPECT_EQ(FmSavePreset(ctx_, u"PresetList1"), 0);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text),
            "T" + noName + ".\r\n");
  EXPECT_EQ(Key(u"PresetList1Name"), u"Kept");
}

// A new quality entry's file takes a name nothing stands at, as a preset's does: a stray file, a link to
// nothing or into a loop of links is passed over, and every name taken names the folder.
TEST_F(FmLists, NewQualityFileNamesSkipEveryEntryThereAndRunOut) {
  namespace fs = std::filesystem;
  auto host = [&](int n) {
    WCHAR path[CFG_MAX_PATH] = {};
    const std::string bare = "userq" + std::to_string(100 + n).substr(1) + ".rsq";
    EXPECT_TRUE(CfgMakeUserSettingsPath(path, kvp::FromUtf8(bare).c_str(), CFG_MAX_PATH, ctx_));
    std::string h;
    EXPECT_EQ(kvp::MapPath(path, h), 0u);
    return h;
  };
  std::ofstream(host(0)) << "a file of the user's own\n";
  fs::create_symlink(fs::path(host(0)).parent_path() / "nowhere" / "q.rsq", host(1));
  fs::create_symlink(fs::path(host(2)).filename(), host(2));
  Put(u"QualityCount", u"0");
  SetText(sid::wdmUserSetName, u"Fine lines");
  ASSERT_EQ(CfgSaveQualityEntryById(ctx_, 0), 1) << kvp::ErrorCauseText(GetLastError());
  const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx_, CFG_LIST_QUALITY);
  ASSERT_EQ(entries.size(), 1u);
  std::string named;
  ASSERT_EQ(kvp::MapPath(*entries[0].Find(u""), named), 0u);
  EXPECT_EQ(named, host(3));
  EXPECT_EQ(fs::read_symlink(host(2)), fs::path(host(2)).filename());
  // Every name taken: nothing is stored, and the folder is named as the cause.
  for (int n = 4; n < 100; ++n) std::ofstream(host(n)) << "a file of the user's own\n";
  EXPECT_EQ(CfgSaveQualityEntryById(ctx_, 0), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_MAKE));
  EXPECT_EQ(kvp::ErrorCauseText(GetLastError()),
            "the quality entry folder " + fs::path(host(0)).parent_path().string() +
                " has no free name left for a new quality entry (userq00.rsq to userq99.rsq are all taken); remove "
                "quality entries no longer needed");
  EXPECT_EQ(CfgReadStoredList(ctx_, CFG_LIST_QUALITY).size(), 1u);
}

TEST_F(FmLists, SavingAPresetNamesAFreshUserFileAndDropsOnlyTheDriversOwnOldOne) {
  struct Case {
    W file;
    bool kept;  // the file named before is still there afterwards
  } cases[] = {
      {u"C:\\sets\\install.rsr", true}, {u"C:\\sets\\install.RsR", true}, {u"", false},
      {u"C:\\sets\\mine.rst", true},    {UserFile(7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
    if (!c.file.empty()) MakePreset(c.file, 120);
    Put(u"PresetList1", c.file);
    SetText(sid::wdmPresetName, u"Saved");
    Set(sid::rdmScaleH, 160);
    ASSERT_EQ(FmSavePreset(ctx_, u"PresetList1"), 1);
    const W now = Key(u"PresetList1");
    EXPECT_EQ(now, UserFile(0));
    EXPECT_EQ(Key(u"PresetList1Name"), u"Saved");
    EXPECT_EQ(Read(now, section_, u"rdmScaleH"), u"160");
    if (!c.file.empty()) {
      EXPECT_EQ(CfgFileExists(c.file.c_str()) != 0, c.kept);
    }
    EXPECT_TRUE(kvtest::Gone(CfgDeleteFile(now.c_str())));
  }
  // An entry that names another file by now (another process changed it meanwhile) is left as it is.
  Put(u"PresetList1", u"C:\\sets\\theirs.rst");
  EXPECT_EQ(CfgSetPresetTextsById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_PRESETS, 1), u"Mine", nullptr, u"C:\\sets\\new.rst",
                                  u"C:\\sets\\mine.rst"),
            CFG_LIST_GONE);
  EXPECT_EQ(Key(u"PresetList1"), u"C:\\sets\\theirs.rst");
  EXPECT_EQ(Key(u"PresetList1Name"), u"Saved");
}

TEST_F(FmLists, ReadonlyMarksAreNumbersAndSurviveTheResave) {
  const W locked = u"C:\\sets\\locked.rst", open = u"C:\\sets\\open.rst";
  MakePreset(locked, 130);
  MakePreset(open, 140);
  Write(locked, section_, u"Readonly", u"1");
  Put(u"PresetList0", open);
  Put(u"PresetList1", locked);
  Put(u"PresetList1Name", u"Locked one");
  for (auto [value, writable] : {std::pair{u"1", 0}, {u"0", 1}, {u"1x", 1}, {u"", 1}}) {
    Write(open, section_, u"Readonly", value);
    EXPECT_EQ(FmIsPresetWritable(ctx_, open.c_str()), writable) << std::string(value, value + std::char_traits<char16_t>::length(value));
  }
  // A file in UTF-16 (a new file whose text needs it) is marked as its ANSI twin is.
  const W wide = u"C:\\sets\\wide.rst";
  Write(wide, section_, u"Note", u"\u65e5\u672c");
  for (auto [value, writable] : {std::pair{u"1", 0}, {u"0", 1}}) {
    Write(wide, section_, u"Readonly", value);
    EXPECT_EQ(FmIsPresetWritable(ctx_, wide.c_str()), writable);
  }
  Write(open, section_, u"Readonly", u"");
  Set(sid::rdmScaleH, 100);
  EXPECT_EQ(FmResavePresets(ctx_), 1);
  EXPECT_EQ(V(sid::rdmScaleH), 100u);  // the caller's settings as they were
  EXPECT_EQ(Read(locked, section_, u"Readonly"), u"1");
  EXPECT_EQ(FmIsPresetWritableAt(ctx_, 1), 0);
  EXPECT_EQ(FmIsPresetWritableAt(ctx_, 0), 1);
  EXPECT_EQ(Key(u"PresetList1Name"), u"Locked one");
  EXPECT_EQ(Read(locked, section_, u"rdmScaleH"), u"130");
}

// A preset's read-only mark goes into the same replacement as its file's settings: the refresh made to
// fail at each of its writes in turn (a full disk, a write refused) never leaves the file without it.
TEST_F(FmLists, TheRefreshNeverLeavesAPresetWithoutItsReadonlyMark) {
  const W locked = u"C:\\sets\\locked.rst", open = u"C:\\sets\\open.rst";
  MakePreset(locked, 130);
  MakePreset(open, 140);
  Write(locked, section_, u"Readonly", u"1");
  Put(u"PresetList0", open);
  Put(u"PresetList1", locked);
  Put(u"PresetList1Name", u"Locked one");
  Put(u"Count", u"2");
  unsigned n = 1;
  for (; n < 200; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailWriteAt(n);
    const int stored = FmResavePresets(ctx_);
    const bool failed = kvp::test::WriteCount() >= n;
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(Read(locked, section_, u"Readonly"), u"1");
    EXPECT_EQ(Read(locked, section_, u"rdmScaleH"), u"130");
    if (!failed) {
      EXPECT_EQ(stored, 1);
      break;
    }
    EXPECT_EQ(stored, 0) << "a write that failed is answered";
  }
  EXPECT_GT(n, 1u) << "the refresh wrote nothing";
}

TEST_F(FmLists, CommonNamesReachTheLibraryBuilds) {
  const W own = u"C:\\sets\\own.rst", quality = u"C:\\sets\\q1.rsr";
  MakePreset(own, 150);
  // Preset load: the library's build warns and falls back where the common one would not.
  Put(u"PresetList0", u"");
  Put(u"PresetList1", u"C:\\sets\\missing.rst");
  kvp::ui::ScriptAnswer(IDOK);
  CfgLoadPresetByIndex(ctx_, 1);
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(Key(u"PresetList1"), u"");
  // Preset save by index: name and comment go with the file.
  Put(u"PresetList1", own);
  SetText(sid::wdmPresetName, u"Saved");
  EXPECT_EQ(CfgSavePresetByIndex(ctx_, 1), 1);
  EXPECT_EQ(Key(u"PresetList1Name"), u"Saved");
  // Quality save by index writes the entry's name; the name read takes the ".rsq" file's.
  Put(u"QualityCount", u"2");
  Put(u"QualityList1", quality);
  SetText(sid::wdmUserSetName, u"Fine lines");
  EXPECT_EQ(CfgSaveQualityByIndex(ctx_, 1), 1);
  EXPECT_EQ(Key(u"QualityList1Name"), u"Fine lines");
  // The store named a file of its own; the name read below is of the entry's file as it was.
  Put(u"QualityList1", quality);
  WCHAR user[CFG_MAX_PATH] = {}, rsq[CFG_MAX_PATH] = {};
  ASSERT_TRUE(CfgMakeUserSettingsPath(user, u"q1.rsr", CFG_MAX_PATH, ctx_));
  ASSERT_TRUE(CfgMakeRsqFileName(rsq, user, CFG_MAX_PATH));
  std::filesystem::path host;
  {
    std::string h;
    ASSERT_EQ(kvp::MapPath(rsq, h), 0u);
    host = h;
  }
  std::filesystem::create_directories(host.parent_path());
  Write(rsq, region_, u"qualityname", u"From the file");
  CfgReadQualityNameByIndex(ctx_, 1);
  EXPECT_EQ(GetText(sid::wdmUserSetName), u"From the file");
}

}  // namespace
