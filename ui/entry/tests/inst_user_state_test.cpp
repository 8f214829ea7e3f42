// Per-user installation: the user install state from the two copies' stamps, the terminal-server
// correction, the stamp, the installation check for a new user, the driver-INI key table, the list
// copies into a target that is not current, and the user code store.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/free_size.h"
#include "config/paths.h"
#include "inst_data_folder.h"
#include "inst_install_state.h"
#include "inst_ini_util.h"
#include "inst_lists.h"
#include "inst_setup.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/model_tables.h"
#include "settings/platform_queries.h"
#include "settings/store.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"
#include "ui_frame.h"
#include "ui_user_code.h"
#include "ui_workers.h"
#include "kvtest/fixture_answers.h"

using namespace uitest;

namespace {

class UserState : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    TerminalServer(false);
    WCHAR p[260] = {};
    ASSERT_TRUE(CfgGetIniPathForPrinter(p, 260, 0, printer_));
    machine_ = p;
    ASSERT_TRUE(CfgGetIniPathForPrinter(p, 260, 1, printer_));
    user_ = p;
    for (const std::u16string& f : {machine_, user_}) EXPECT_TRUE(InstCreateFolder(Folder(f).c_str()));
  }
  void TearDown() override {
    StgResetPlatformQueryCaches();
    CompanionPrinterTest::TearDown();
  }
  void TerminalServer(bool on) {
    Script("kvtse", on ? "TerminalServer=1\n" : "TerminalServer=0\n");
    StgResetPlatformQueryCaches();
  }
  static std::u16string Folder(const std::u16string& path) { return path.substr(0, path.rfind(u'\\')); }
  void Put(const std::u16string& ini, const char16_t* key, const char16_t* value,
           const char16_t* section = nullptr) {
    EXPECT_TRUE(CfgIniWriteString(section ? section : name_.c_str(), key, value, ini.c_str()));
  }
  std::u16string Get(const std::u16string& ini, const char16_t* key, const char16_t* section = nullptr) {
    WCHAR v[260] = {};
    CfgIniGetString(section ? section : name_.c_str(), key, u"<none>", v, 260, ini.c_str());
    return v;
  }
  void Remove(const std::u16string& path) { EXPECT_TRUE(kvtest::Gone(DeleteFileW(path.c_str()))); }
  int State() {
    WORD s = 99;
    EXPECT_EQ(InstGetUserInstallStateOf(printer_, &s), 1);
    return s;
  }
  std::u16string machine_, user_;
};

TEST_F(UserState, UserInstallStateFromTheTwoCopies) {
  struct Case {
    const char* what;
    const char16_t* userTime;     // null: no user copy
    const char16_t* machineTime;  // null: no machine copy; u"": no "DrvInstTime"
    const char16_t* first;
    DWORD adminChange;
    int state;
  } cases[] = {
      {"user copy missing", nullptr, u"20240101000000", u"20240101000000", 0, 1},
      {"user older than the first installation", u"20231231235959", u"20240101000000", u"20240101000000", 0, 1},
      {"current", u"20240102000000", u"20240101000000", u"20240101000000", 0, 0},
      {"equal times are current", u"20240101000000", u"20240101000000", u"20240101000000", 0, 0},
      {"only the first 14 characters count", u"20240101000000zz", u"20240101000000aa", u"20240101000000", 0, 0},
      {"installed again", u"20240102000000", u"20240103000000", u"20240101000000", 0, 2},
      {"installed again by an administrator", u"20240102000000", u"20240103000000", u"20240101000000", 1, 3},
      {"machine copy unstamped", u"20240102000000", u"", u"20240101000000", 0, 5},
      {"machine copy missing", u"20240102000000", nullptr, nullptr, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove(machine_);
    Remove(user_);
    if (c.userTime) Put(user_, u"DrvInstTime", c.userTime);
    if (c.machineTime) {
      Put(machine_, u"DrvFirstInstTime", c.first);
      if (c.machineTime[0]) Put(machine_, u"DrvInstTime", c.machineTime);
    }
    DWORD admin = c.adminChange;
    EXPECT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AdminChange"), REG_DWORD, reinterpret_cast<LPBYTE>(&admin),
                    sizeof admin), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(State(), c.state);
  }
}

TEST_F(UserState, CorrectionRewritesMachinePathsOnceAndStopsAtAMissingName) {
  std::u16string machineFolder = Folder(machine_), userFolder = Folder(user_);
  std::u16string inMachine = machineFolder + u"\\a.rsd", elsewhere = u"C:\\elsewhere\\b.rsd";
  Put(inMachine, u"Kept", u"1");
  Put(inMachine, u"X", u"2", u"condition");
  Put(user_, u"Count", u"2");
  Put(user_, u"PresetList0", inMachine.c_str());
  Put(user_, u"PresetList0Name", u"A");
  Put(user_, u"PresetList1", elsewhere.c_str());
  Put(user_, u"PresetList1Name", u"B");
  PRINTER_INFO_2W* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(InstGetTsIniState(printer_, info), 2);
  EXPECT_EQ(InstCorrectTsIni(printer_, info), 0);
  std::u16string moved = userFolder + u"\\a.rsd";
  EXPECT_EQ(Get(user_, u"PresetList0"), moved);
  EXPECT_EQ(Get(user_, u"PresetList1"), elsewhere);
  EXPECT_EQ(Get(moved, u"Kept"), u"1");
  EXPECT_EQ(Get(moved, u"X", u"condition"), u"2");
  EXPECT_EQ(Get(user_, u"TSIniCorrectDone"), u"1");
  EXPECT_EQ(Get(user_, u"DrvDefPreviewPath"), userFolder + u"\\PREVIEW");
  EXPECT_EQ(InstGetTsIniState(printer_, info), 0);

  // A preset without its name stops the correction, which then counts as a missing copy.
  Remove(user_);
  Put(user_, u"Count", u"1");
  Put(user_, u"PresetList0", inMachine.c_str());
  EXPECT_EQ(InstCorrectTsIni(printer_, info), 3);
  EXPECT_EQ(Get(user_, u"TSIniCorrectDone"), u"<none>");
  Remove(user_);
  EXPECT_EQ(InstGetTsIniState(printer_, info), 3);
  StgFree(info);
}

TEST_F(UserState, SectionCopiesAreNotCutAtAnyLength) {
  std::u16string big = Folder(machine_) + u"\\big.rsd";
  std::u16string value(200, u'v'), lines;
  for (int i = 0; i < 400; ++i) lines += u"K" + kvp::FromUtf8(std::to_string(i)) + u"=" + value + u'\0';
  lines += u'\0';
  ASSERT_TRUE(WritePrivateProfileSectionW(name_.c_str(), lines.c_str(), big.c_str()));
  Put(user_, u"Count", u"1");
  Put(user_, u"PresetList0", big.c_str());
  Put(user_, u"PresetList0Name", u"Big");
  PRINTER_INFO_2W* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_EQ(InstCorrectTsIni(printer_, info), 0);
  StgFree(info);
  EXPECT_EQ(Get(Folder(user_) + u"\\big.rsd", u"K399"), value);
}

TEST_F(UserState, StampOnlyInTerminalServerMode) {
  Remove(machine_);
  EXPECT_TRUE(InstStampInstall(printer_, 1, 0));
  EXPECT_EQ(Get(machine_, u"DrvInstTime"), u"<none>");
  TerminalServer(true);
  EXPECT_TRUE(InstStampInstall(printer_, 2, 0));
  EXPECT_EQ(Get(machine_, u"DrvInstTime").size(), 14u);
  EXPECT_EQ(Get(machine_, u"DrvFirstInstTime"), u"<none>");
  EXPECT_EQ(Get(machine_, u"DrvInstType"), u"2");
  EXPECT_EQ(Get(machine_, u"DrvInstVersion"), u"8.63");
  EXPECT_TRUE(InstStampInstall(printer_, 1, 2));
  EXPECT_EQ(Get(user_, u"DrvFirstInstTime").size(), 14u);
}

TEST_F(UserState, ANewUserOfATerminalServerGetsAStampedCopyOnce) {
  TerminalServer(true);
  {
    UI_SETUP_SCOPE setup;
    ASSERT_TRUE(InstSetupPrinter(printer_, nullptr, INST_SETUP_NEW));
  }
  ASSERT_TRUE(InstStampInstall(printer_, 1, 0));
  Put(machine_, u"DrvFirstInstTime", Get(machine_, u"DrvInstTime").c_str());
  Remove(user_);
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(InstCheckInstalled(printer_), 1);
  EXPECT_EQ(Get(user_, u"DrvInstTime").size(), 14u);
  EXPECT_EQ(Get(user_, u"DrvInstVersion"), u"8.63");
  EXPECT_NE(Get(user_, u"DrvDefPreviewPath"), u"<none>");
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(InstCheckInstalled(printer_), 1);
  // The machine copy carries the printer's section written by set-up.
  EXPECT_NE(Get(machine_, u"PresetRefresh"), u"<none>");
}

TEST_F(UserState, AUsersHandleThatCannotAdministerThePrinterStillGetsTheCopy) {
  TerminalServer(true);
  Remove(user_);
  // An application's handle: it may use the printer, not write its printer data.
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name_.data(), &h, &use));
  EXPECT_EQ(InstCheckInstalled(h), 1);
  EXPECT_EQ(Get(user_, u"DrvInstTime").size(), 14u);
  EXPECT_EQ(InstCheckInstalled(h), 1);
  EXPECT_EQ(State(), 0);
  ClosePrinter(h);
}

TEST_F(UserState, AUsersCopyFollowsADriverInstalledAgain) {
  TerminalServer(true);
  Remove(user_);
  ASSERT_EQ(InstCheckInstalled(printer_), 1);
  // The new user's copy is rebuilt and records the settings version of its lists.
  const WCHAR* region = CfgGetRegionCode(ctx_);
  EXPECT_EQ(Get(user_, u"RstVersion", region), u"322");
  // The driver installed again later (its conversion records the version in the machine copy).
  Put(user_, u"DrvInstTime", u"20000101000000");
  Put(machine_, u"RstVersion", u"322", region);
  ASSERT_TRUE(InstStampInstall(printer_, 2, 0));
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(InstCheckInstalled(printer_), 1);
  EXPECT_NE(Get(user_, u"DrvInstTime"), u"20000101000000");
  EXPECT_EQ(State(), 0);
}

TEST_F(UserState, OutsideTerminalServerModeNothingIsCopied) {
  Remove(user_);
  EXPECT_EQ(InstCheckInstalled(printer_), 1);
  EXPECT_FALSE(CfgFileExists(user_.c_str()));
}

TEST_F(UserState, ClientCopyOfAnOlderMinorVersionIsMigratedAndOfAnotherMajorRebuilt) {
  // A rebuild is a client set-up, which also clears the printer's device-query results in the bidi INI;
  // a migration keeps them.
  struct Case {
    const char16_t* version;
    bool rebuilt;
  } cases[] = {{u"321", false}, {u"222", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.version));
    Put(machine_, u"RstVersion", c.version);
    Put(machine_, u"DrvInstVersion", u"8.50");
    ASSERT_EQ(BidiIniWriteFlag(ctx_, true), 1);
    ASSERT_TRUE(BidiIniHasFlag(ctx_));
    EXPECT_TRUE(InstRefreshClientCopy(printer_, nullptr, nullptr));
    EXPECT_EQ(BidiIniHasFlag(ctx_), !c.rebuilt);
    EXPECT_EQ(Get(machine_, u"RstVersion"), u"322");
    EXPECT_EQ(Get(machine_, u"DrvInstVersion"), u"8.63");
  }
}

// ---- Driver-INI keys and list copies.

TEST_F(UserState, KeyTableModes) {
  const WCHAR* region = CfgGetRegionSection(ctx_);
  std::u16string model = CfgGetModelIniPath(ctx_), ini = CfgGetIniPath(ctx_);
  Put(model, u"MergeKey", u"model merge", region);
  Put(model, u"DrvDefPreviewPath2k", u"preview 2k", region);
  Put(model, u"DrvDefPreviewPathnt", u"preview nt", region);
  Put(model, u"APIAPLName", nullptr, region);
  Put(ini, u"MergeKey", u"admin merge");
  Put(ini, u"APIAPLName", u"admin name");
  // Refresh: keys the model INI gives stay; keys it leaves empty are emptied.
  ASSERT_EQ(InstRefreshDriverIniKeys(ctx_), 1);
  EXPECT_EQ(Get(ini, u"MergeKey"), u"admin merge");
  EXPECT_EQ(Get(ini, u"APIAPLName"), u"");
  EXPECT_EQ(Get(ini, u"PresetRefresh"), u"1");
  // Set-up: every model key, the "2k" variant on this system.
  ASSERT_EQ(InstWriteDriverIniKeys(ctx_, 0, nullptr), 1);
  EXPECT_EQ(Get(ini, u"MergeKey"), u"model merge");
  EXPECT_EQ(Get(ini, u"DrvDefPreviewPath"), u"preview 2k");
  EXPECT_EQ(Get(ini, u"PresetRefresh"), u"0");
  ASSERT_EQ(InstWriteDriverIniKeys(ctx_, 1, u"C:\\b.rsb"), 1);
  EXPECT_EQ(Get(ini, u"DefaultRst"), u"C:\\b.rsb");
  EXPECT_EQ(Get(ini, u"BatchInstRst"), u"<none>");
  ASSERT_EQ(InstWriteDriverIniKeys(ctx_, 3, u"C:\\c.rsb"), 1);
  EXPECT_EQ(Get(ini, u"BatchInstRst"), u"C:\\c.rsb");
  ASSERT_EQ(InstWriteDriverIniKeys(ctx_, 4, nullptr), 1);
  EXPECT_EQ(Get(ini, u"BatchInstRst"), u"<none>");
}

TEST_F(UserState, ListsAreCopiedOnlyIntoATargetThatIsNotCurrent) {
  const WCHAR* region = CfgGetRegionSection(ctx_);
  const WCHAR* code = CfgGetRegionCode(ctx_);
  std::u16string source = Folder(machine_) + u"\\source.ini", target = Folder(machine_) + u"\\target.ini";
  Put(source, u"FreeSizeCount", u"1", region);
  Put(source, u"StampCount", u"0", region);
  WCHAR section[260] = {};
  CfgFormatFreeSizeSection(section, 0, 0, ctx_);
  const WCHAR* widthKey = StgGetItemName(ctx_, sid::wdmFreeSizeWidth);
  Put(source, widthKey, u"3000", section);
  struct Case {
    const char16_t* version;
    bool copied;
  } cases[] = {{u"321", false}, {u"322", false}, {u"299", true}, {nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? kvp::ToUtf8(c.version) : "absent");
    Remove(target);
    Put(target, u"RstVersion", c.version ? c.version : u"", code);
    if (!c.version) Put(target, u"RstVersion", nullptr, code);
    ASSERT_EQ(InstCopyListSections(target.c_str(), source.c_str(), ctx_), 1);
    EXPECT_EQ(Get(target, u"FreeSizeCount", region) == u"10", c.copied);
    EXPECT_EQ(Get(target, widthKey, section) == u"3000", c.copied);
  }
}

// A copy of the counted lists puts each list into the target in one replacement, not one per key, and
// nothing into a target that holds them already: the renames onto the target's name are counted.
TEST_F(UserState, ListsAreCopiedInOneReplacementPerList) {
  const WCHAR* region = CfgGetRegionSection(ctx_);
  std::u16string source = Folder(machine_) + u"\\source.ini", target = Folder(machine_) + u"\\target.ini";
  Put(source, u"FreeSizeCount", u"2", region);
  Put(source, u"StampCount", u"1", region);
  WCHAR section[260] = {};
  for (int i = 0; i < 2; ++i) {
    CfgFormatFreeSizeSection(section, i, 0, ctx_);
    Put(source, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), i ? u"2000" : u"3000", section);
    Put(source, StgGetItemName(ctx_, sid::wdmFreeSizeLength), u"4000", section);
  }
  CfgFormatStampSection(section, 0, 0, ctx_);
  Put(source, StgGetItemName(ctx_, sid::rdmWmKind), u"1", section);
  Put(source, StgGetItemName(ctx_, sid::wdmWmChar), u"DRAFT", section);
  Remove(target);
  Put(target, u"Other", u"kept", region);
  const std::string host = Host(target);
  const std::string dir = host.substr(0, host.rfind('/')), file = host.substr(host.rfind('/') + 1);
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  auto replacements = [&] {
    int n = 0;
    alignas(inotify_event) char buf[16384];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + got;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        if (e->len && file == e->name) ++n;
        at += sizeof(inotify_event) + e->len;
      }
    return n;
  };
  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  CfgFormatFreeSizeSection(section, 0, 0, ctx_);
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), section), u"3000");
  CfgFormatFreeSizeSection(section, 1, 0, ctx_);
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), section), u"2000");
  CfgFormatStampSection(section, 0, 0, ctx_);
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::wdmWmChar), section), u"DRAFT");
  EXPECT_EQ(Get(target, u"StampCount", region), u"1");
  EXPECT_EQ(Get(target, u"Other", region), u"kept");
  // The source's slots changed: the target's slots are the user's and stay, and a target that holds
  // everything the source adds is not written again.
  for (int i = 0; i < 2; ++i) {
    CfgFormatFreeSizeSection(section, i, 0, ctx_);
    Put(source, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), i ? u"2000" : u"3500", section);
  }
  replacements();
  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(replacements(), 0);
  CfgFormatFreeSizeSection(section, 0, 0, ctx_);
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), section), u"3000");
  // Two slots the target lacks, of two keys each: one replacement.
  Put(source, u"FreeSizeCount", u"4", region);
  for (int i = 2; i < 4; ++i) {
    CfgFormatFreeSizeSection(section, i, 0, ctx_);
    Put(source, StgGetItemName(ctx_, sid::wdmFreeSizeWidth), u"2500", section);
    Put(source, StgGetItemName(ctx_, sid::wdmFreeSizeLength), u"4200", section);
  }
  replacements();
  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(replacements(), 1);
  EXPECT_EQ(Get(target, u"FreeSizeCount", region), u"10");
  CfgFormatFreeSizeSection(section, 3, 0, ctx_);
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::wdmFreeSizeLength), section), u"4200");
  close(fd);
}

// A target that holds lists keeps every entry users made when the source's lists come in (a newer
// model's, say): a renamed custom size and a user's stamp stay where they are, the slots the target holds
// no size in and the stamps it lacks are taken from the source. The custom sizes are ten slots whatever
// count an older copy gives: a size stored beyond that count is the user's too, and the count is set to
// the ten slots.
TEST_F(UserState, ListsBroughtInKeepWhatUsersStoredAndAddWhatTheyLack) {
  const WCHAR* region = CfgGetRegionSection(ctx_);
  std::u16string source = Folder(machine_) + u"\\model.ini", target = Folder(machine_) + u"\\users.ini";
  const std::u16string sizeName = StgGetItemName(ctx_, sid::wdmFreeSizeName);
  const std::u16string stampName = StgGetItemName(ctx_, sid::wdmWmCharName);
  const std::u16string kind = StgGetItemName(ctx_, sid::rdmWmKind);
  auto size = [&](int n) {
    WCHAR section[260] = {};
    return std::u16string(CfgFormatFreeSizeSection(section, n, 0, ctx_));
  };
  auto stamp = [&](int n) {
    WCHAR section[260] = {};
    return std::u16string(CfgFormatStampSection(section, n, 0, ctx_));
  };
  // The model: ten slots with three sizes (and a sixth), and three stamps, the third stamp new to it.
  Put(source, u"FreeSizeCount", u"10", region);
  Put(source, u"StampCount", u"3", region);
  for (int n = 0; n < 3; ++n) Put(source, sizeName.c_str(), (u"Model size " + kvp::FromUtf8(std::to_string(n))).c_str(), size(n).c_str());
  const char16_t* modelStamps[] = {u"CONFIDENTIAL", u"DRAFT", u"NEW"};
  for (int n = 0; n < 3; ++n) {
    Put(source, kind.c_str(), u"1", stamp(n).c_str());
    Put(source, stampName.c_str(), modelStamps[n], stamp(n).c_str());
  }
  // The users' copy: two sizes (the second renamed), a size of its own beyond the count its older
  // version gave, and the model's first two stamps with their own.
  Put(source, sizeName.c_str(), u"Model size 5", size(5).c_str());
  Put(target, u"FreeSizeCount", u"2", region);
  Put(target, sizeName.c_str(), u"Model size 0", size(0).c_str());
  Put(target, sizeName.c_str(), u"Renamed", size(1).c_str());
  Put(target, sizeName.c_str(), u"Mine", size(5).c_str());
  Put(target, u"StampCount", u"3", region);
  const char16_t* userStamps[] = {u"CONFIDENTIAL", u"DRAFT", u"Mine"};
  for (int n = 0; n < 3; ++n) {
    Put(target, kind.c_str(), u"1", stamp(n).c_str());
    Put(target, stampName.c_str(), userStamps[n], stamp(n).c_str());
  }
  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Get(target, u"FreeSizeCount", region), u"10");
  EXPECT_EQ(Get(target, sizeName.c_str(), size(1).c_str()), u"Renamed");
  EXPECT_EQ(Get(target, sizeName.c_str(), size(2).c_str()), u"Model size 2");
  EXPECT_EQ(Get(target, sizeName.c_str(), size(5).c_str()), u"Mine");
  EXPECT_EQ(Get(target, u"StampCount", region), u"4");
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Get(target, stampName.c_str(), stamp(n).c_str()), userStamps[n]) << n;
  EXPECT_EQ(Get(target, stampName.c_str(), stamp(3).c_str()), u"NEW");
  EXPECT_EQ(Get(target, StgGetItemName(ctx_, sid::rdmWmID), stamp(3).c_str()), u"3");
  // Brought in again, nothing is added twice.
  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Get(target, u"StampCount", region), u"4");
  EXPECT_EQ(Get(target, u"FreeSizeCount", region), u"10");
}

TEST_F(UserState, RepairLeavesTheSettingsAsTheyWere) {
  std::vector<BYTE> before = StoreBytes(ctx_);
  ASSERT_EQ(InstRepairListEntries(ctx_), 1);
  EXPECT_EQ(StoreBytes(ctx_), before);
}

// The repair completes the custom sizes that lack a key from the model's and leaves every size stored
// whole as the user left it: a renamed size stays renamed beside a size that lacks its width.
TEST_F(UserState, RepairCompletesOnlyTheSizesThatLackAKey) {
  ASSERT_EQ(InstRepairListEntries(ctx_), 1);
  const std::u16string ini = CfgGetIniPath(ctx_);
  const WCHAR* name = StgGetItemName(ctx_, sid::wdmFreeSizeName);
  const WCHAR* width = StgGetItemName(ctx_, sid::wdmFreeSizeWidth);
  WCHAR renamed[260] = {}, broken[260] = {};
  CfgFormatFreeSizeSection(renamed, 1, 0, ctx_);
  CfgFormatFreeSizeSection(broken, 3, 0, ctx_);
  const std::u16string modelWidth = Get(ini, width, broken);
  ASSERT_NE(modelWidth, u"<none>");
  Put(ini, name, u"Renamed", renamed);
  Put(ini, width, u"", broken);
  ASSERT_EQ(InstRepairListEntries(ctx_), 1);
  EXPECT_EQ(Get(ini, name, renamed), u"Renamed");
  EXPECT_EQ(Get(ini, width, broken), modelWidth);
  EXPECT_EQ(Get(ini, u"FreeSizeCount", CfgGetRegionSection(ctx_)), u"10");
}

// The stamp settings compose only the watermark keys of a stamp: the repair keeps the list's other keys
// (the two-plane print) as the stamp holds them or takes them from the model's stamp, so a stamp it
// composed is whole and the next repair leaves the list as it is. A list composed anew (empty before)
// and a stamp of the user's that lacks the key are both repaired so.
TEST_F(UserState, RepairedStampsKeepTheKeysTheirSettingsDoNotCompose) {
  const std::u16string ini = CfgGetIniPath(ctx_), model = CfgGetModelIniPath(ctx_);
  const WCHAR* region = CfgGetRegionSection(ctx_);
  const WCHAR* planes = StgGetItemName(ctx_, sid::wdmWMPrinterStamp2PlanePrint);
  const WCHAR* name = StgGetItemName(ctx_, sid::wdmWmCharName);
  ASSERT_TRUE(planes && planes[0] && name && name[0]);
  WCHAR first[260] = {};
  CfgFormatStampSection(first, 0, 0, ctx_);
  const std::u16string modelPlanes = Get(model, planes, first);
  ASSERT_NE(modelPlanes, u"<none>");
  const struct {
    const char* what;
    bool emptied;
  } cases[] = {{"a list composed anew", true}, {"a stamp of the user's lacking the key", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(InstRepairListEntries(ctx_), 1);
    if (c.emptied) {
      Put(ini, u"StampCount", u"0", region);
    } else {
      Put(ini, name, u"Mine", first);
      Put(ini, planes, nullptr, first);
    }
    ASSERT_EQ(InstRepairListEntries(ctx_), 1);
    const int count = int(GetPrivateProfileIntW(region, u"StampCount", 0, ini.c_str()));
    ASSERT_GT(count, 0);
    for (int n = 0; n < count; ++n) {
      WCHAR section[260] = {};
      CfgFormatStampSection(section, n, 0, ctx_);
      const std::u16string v = Get(ini, planes, section);
      EXPECT_TRUE(!v.empty() && v != u"<none>") << n;
    }
    EXPECT_EQ(Get(ini, planes, first), modelPlanes);
    if (!c.emptied) {
      EXPECT_EQ(Get(ini, name, first), u"Mine");
    }
    // Whole now: the next repair writes nothing.
    kvp::test::FailWriteAt(1);
    EXPECT_EQ(InstRepairListEntries(ctx_), 1);
    EXPECT_EQ(kvp::test::WriteCount(), 0u);
    kvp::test::FailWriteAt(0);
  }
}

// ---- The user code store.

TEST_F(UserState, UserCodeDefaultsByMode) {
  WCHAR path[260] = {};
  ASSERT_TRUE(CfgMakeDataFilePath(path, 260, u"kvuserdef.ini", ctx_));
  std::u16string defs = path;
  ITEM_DESC* codeRow = StgFindItem(ctx_, sid::rdmLogCode);
  ASSERT_NE(codeRow, nullptr);
  struct Case {
    const char* what;
    int mode;
    int use;
    const char16_t* code;
    int result;
    const char16_t* userCode;
    const char16_t* text;
    const char16_t* mru;
  } cases[] = {
      {"mode 0 with a code", 0, 1, u"1234", 1, u"1", u"1234", u"<none>"},
      {"mode 0, code use but empty", 0, 1, u"", 0, u"0", u"", u"<none>"},
      {"mode 1 without code use writes nothing", 1, 0, u"77", 0, u"9", u"old", u"<none>"},
      {"mode 1 with a code", 1, 1, u"55", 1, u"1", u"55", u"55"},
      {"mode 2 resets the switches only", 2, 1, u"55", 1, u"0", u"old", u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove(defs);
    Put(defs, u"UserCode", u"9");
    Put(defs, u"UserCodeString", u"old");
    StgSetValue(ctx_, sid::rdmLogCodeUse, c.use);
    StgSetString(ctx_, codeRow, c.code);
    EXPECT_EQ(InstWriteUserCodeDefaults(nullptr, c.mode, ctx_), c.result);
    EXPECT_EQ(Get(defs, u"UserCode"), c.userCode);
    EXPECT_EQ(Get(defs, u"UserCodeString"), c.text);
    EXPECT_EQ(Get(defs, u"MRUUserCode", u"KAVRO UserCode"), c.mru);
  }
}

TEST_F(UserState, ServerKeptUserCodeIsTerminatedAndCut) {
  BYTE one = 1;
  EXPECT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ServerUse"), REG_BINARY, &one, 1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"UserCodeUse"), REG_BINARY, &one, 1), (DWORD)ERROR_SUCCESS);
  char nine[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"UserCode"), REG_BINARY, reinterpret_cast<LPBYTE>(nine), 9),
            (DWORD)ERROR_SUCCESS);
  ASSERT_EQ(UiLoadClientUserCode(ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmLogCodeUse, nullptr) & 0xFF, 1u);
  ITEM_DESC* row = StgFindItem(ctx_, sid::rdmLogCode);
  std::string expect = std::string("123456789").substr(0, StgTypeLength(row->type));
  EXPECT_EQ(Text(ctx_, sid::rdmLogCode), expect);
  // The switched-off provider entries answer at once.
  EXPECT_EQ(UiApplyUserCodeSettings(ctx_), 0);
  EXPECT_EQ(UiSaveUserCodeProvider(ctx_), 0);
  EXPECT_EQ(UiLoadUserCodeIfEnabled(ctx_), 1);
}

}  // namespace

// A user's copy of the machine's presets and quality entries (after a batch install, on a terminal
// server) holds the same entries: each keeps its identity, and the list keeps counting from where the
// machine's did, so a document's reference made against either copy follows its entry in the other, and
// an entry the machine removed is not taken for one the user adds later.
TEST_F(UserState, AUsersCopyOfTheListsKeepsTheIdentitiesOfTheMachines) {
  struct Case {
    const CFG_STORED_LIST* list;
    WORD setting;  // the document's reference to the list
    DWORD first;   // its value naming the first entry
    DWORD none;    // its value naming no entry, or 0 when the entry's use is switched off instead
    int own;       // the user's copy held this many entries of its own: the last of five (counted apart
                   // from the machine's), or one
  };
  const Case cases[] = {{&CFG_LIST_PRESETS, sid::rdmPresetNo, 119, 118, 5},
                        {&CFG_LIST_PRESETS, sid::rdmPresetNo, 119, 118, 1},
                        {&CFG_LIST_QUALITY, sid::rdmUserPrintMacro, 32, 0, 5},
                        {&CFG_LIST_QUALITY, sid::rdmUserPrintMacro, 32, 0, 1}};
  PRINTER_INFO_2W* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  Put(machine_, u"BatchInstRst", u"C:\\nowhere\\batch.rsb");
  auto entry = [](const char16_t* name) {
    CFG_STORED_ENTRY e;
    e.Set(u"", std::u16string(u"C:\\sets\\") + name + u".rsd");
    e.Set(u"Name", name);
    return e;
  };
  auto set = [&](const std::u16string& ini, const CFG_STORED_LIST& list, std::function<void(std::vector<CFG_STORED_ENTRY>&)> f) {
    return CfgChangePrinterListIn(ini.c_str(), name_.c_str(), list, [&](std::vector<CFG_STORED_ENTRY>& e) {
      f(e);
      return 1;
    });
  };
  auto ids = [&](const std::u16string& ini, const CFG_STORED_LIST& list) {
    std::vector<DWORD> out;
    for (const CFG_STORED_ENTRY& e : CfgReadPrinterListIn(ini.c_str(), name_.c_str(), list)) out.push_back(CfgEntrySerial(e));
    return out;
  };
  // A DEVMODE of the machine's context that chose entry `at`.
  auto chose = [&](const Case& c, size_t at) {
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    if (c.list == &CFG_LIST_PRESETS) StgSetOptionValue(ctx_, c.setting, c.first + DWORD(at));
    else StgSetValue(ctx_, c.setting, c.first + DWORD(at));
    std::vector<BYTE> dm(STG_DEVMODE_SIZE);
    std::memcpy(dm.data(), StgGetDevmode(ctx_), dm.size());
    return dm;
  };
  // The entry the DEVMODE chose, as a context of the user's copy takes it in; -1 for none.
  auto chosen = [&](const Case& c, SETTING_CONTEXT* ctx, const std::vector<BYTE>& dm) -> long {
    std::memcpy(StgGetDevmode(ctx), dm.data(), dm.size());
    CfgFollowDevmodeReferences(ctx);
    const long value = c.list == &CFG_LIST_PRESETS ? long(StgGetOptionValue(ctx, c.setting, nullptr))
                       : StgGetValue(ctx, sid::rdmUseUserMacro, nullptr) == 1 ? long(StgGetValue(ctx, c.setting, nullptr))
                                                                              : -1;
    return value < long(c.first) ? -1 : value - long(c.first);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list->name) + ", the user's own entries " + std::to_string(c.own));
    TerminalServer(false);
    ASSERT_EQ(std::u16string(CfgGetIniPath(ctx_)), machine_);
    // The machine's list A B C D: a document chose D, D was removed, another chose C.
    for (const std::u16string& key : {std::u16string(c.list->countKey), std::u16string(c.list->nextKey)})
      Put(machine_, key.c_str(), nullptr);
    ASSERT_EQ(set(machine_, *c.list, [&](auto& e) { e = {entry(u"A"), entry(u"B"), entry(u"C"), entry(u"D")}; }),
              CFG_LIST_STORED);
    const std::vector<BYTE> chosenD = chose(c, 3);
    ASSERT_EQ(set(machine_, *c.list, [](auto& e) { e.pop_back(); }), CFG_LIST_STORED);
    const std::vector<BYTE> chosenC = chose(c, 2);
    Remove(user_);
    ASSERT_EQ(set(user_, *c.list,
                  [&](auto& e) {
                    e = {entry(u"V"), entry(u"W"), entry(u"X"), entry(u"Y"), entry(u"Z")};
                    e.erase(e.begin(), e.end() - c.own);
                  }),
              CFG_LIST_STORED);
    ASSERT_EQ(set(user_, *c.list, [](auto& e) { e.erase(e.begin(), e.end() - 1); }), CFG_LIST_STORED);

    ASSERT_EQ(InstCopyBatchInstallToUser(printer_, info), 0);
    EXPECT_EQ(ids(user_, *c.list), ids(machine_, *c.list));
    // In the user's copy (a terminal server's user): A removed and E added there; the documents follow.
    TerminalServer(true);
    SETTING_CONTEXT* user = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::u16string(CfgGetIniPath(user)), user_);
    EXPECT_EQ(CfgChangeStoredList(user, *c.list,
                                  [&](std::vector<CFG_STORED_ENTRY>& e) {
                                    e.erase(e.begin());
                                    e.push_back(entry(u"E"));
                                    return 1;
                                  }),
              CFG_LIST_STORED);
    EXPECT_EQ(chosen(c, user, chosenC), 1) << "C, where it is in the user's copy";
    EXPECT_EQ(chosen(c, user, chosenD), -1) << "D is gone; E, added later, is never taken for it";
    StgReleaseContext(user, STG_RELEASE_FREE);
  }
  TerminalServer(false);
  StgFree(info);
}

// Stamps and custom sizes another copy of the driver INI brings into a copy that lacks them (a server's
// copy into a client's) are the same entries there: each keeps its identity (unless the target holds it
// for another entry), and the target counts on from where that copy did.
TEST_F(UserState, StampsAndSizesBroughtFromAnotherCopyKeepTheirIdentities) {
  const std::u16string source = Folder(machine_) + u"\\server.ini", target = Folder(machine_) + u"\\client.ini";
  const std::u16string stampName = StgGetItemName(ctx_, sid::wdmWmCharName), kind = StgGetItemName(ctx_, sid::rdmWmKind);
  const std::u16string sizeName = StgGetItemName(ctx_, sid::wdmFreeSizeName);
  auto stamp = [&](const char16_t* name) {
    CFG_STORED_ENTRY e;
    e.Set(kind, u"1");
    e.Set(stampName, name);
    return e;
  };
  auto size = [&](const char16_t* name) {
    CFG_STORED_ENTRY e;
    e.Set(sizeName, name);
    e.Set(StgGetItemName(ctx_, sid::wdmFreeSizeWidth), u"30000");
    return e;
  };
  auto change = [&](const std::u16string& ini, const CFG_STORED_LIST& list, std::function<void(std::vector<CFG_STORED_ENTRY>&)> f) {
    return CfgChangeStoredListIn(ctx_, ini.c_str(), list, [&](std::vector<CFG_STORED_ENTRY>& e) {
      f(e);
      return 1;
    });
  };
  auto serialOf = [&](const std::u16string& ini, const CFG_STORED_LIST& list, const std::u16string& key,
                      const char16_t* name) -> DWORD {
    for (const CFG_STORED_ENTRY& e : CfgReadStoredListIn(ctx_, ini.c_str(), list))
      if (const std::u16string* v = e.Find(key); v && *v == name) return CfgEntrySerial(e);
    return 0;
  };
  // The server's stamps: S1 S2 S3, S3 removed again; its sizes in slots 0 and 4 (of five stored first).
  ASSERT_EQ(change(source, CFG_LIST_STAMPS, [&](auto& e) { e = {stamp(u"S1"), stamp(u"S2"), stamp(u"S3")}; }), CFG_LIST_STORED);
  ASSERT_EQ(change(source, CFG_LIST_STAMPS, [&](auto& e) { e.pop_back(); }), CFG_LIST_STORED);
  ASSERT_EQ(change(source, CFG_LIST_FREE_SIZES,
                   [&](auto& e) {
                     for (int n = 0; n < 5; ++n) e[size_t(n)] = size((u"Z" + kvp::FromUtf8(std::to_string(n))).c_str());
                   }),
            CFG_LIST_STORED);
  ASSERT_EQ(change(source, CFG_LIST_FREE_SIZES, [&](auto& e) { e[1].keys.clear(), e[2].keys.clear(), e[3].keys.clear(); }),
            CFG_LIST_STORED);
  // The client's own stamp, and its size in slot 0.
  ASSERT_EQ(change(target, CFG_LIST_STAMPS, [&](auto& e) { e = {stamp(u"Mine")}; }), CFG_LIST_STORED);
  ASSERT_EQ(change(target, CFG_LIST_FREE_SIZES, [&](auto& e) { e[0] = size(u"Mine"); }), CFG_LIST_STORED);

  ASSERT_EQ(InstCopyListSectionsAlways(target.c_str(), source.c_str(), ctx_), 1);
  EXPECT_EQ(Get(target, sizeName.c_str(), (u"FreeSize4" + std::u16string(CfgGetRegionSuffix(ctx_))).c_str()), u"Z4");
  EXPECT_EQ(serialOf(target, CFG_LIST_FREE_SIZES, sizeName, u"Z4"), serialOf(source, CFG_LIST_FREE_SIZES, sizeName, u"Z4"));
  const DWORD s2 = serialOf(source, CFG_LIST_STAMPS, stampName, u"S2");
  ASSERT_NE(s2, 0u);
  EXPECT_EQ(serialOf(target, CFG_LIST_STAMPS, stampName, u"S2"), s2);
  // "Mine" holds the identity the server gave S1: S1 takes another.
  EXPECT_NE(serialOf(target, CFG_LIST_STAMPS, stampName, u"S1"), serialOf(target, CFG_LIST_STAMPS, stampName, u"Mine"));
  // A stamp the client adds now takes no identity the server gave (S3's).
  ASSERT_EQ(change(target, CFG_LIST_STAMPS, [&](auto& e) { e.push_back(stamp(u"Later")); }), CFG_LIST_STORED);
  EXPECT_GT(serialOf(target, CFG_LIST_STAMPS, stampName, u"Later"), s2 + 1);
}
