// Administrator locks: the commands' answers under the default lock, the print-method lock, the
// limitation dialog's confirmation, the bundle file names and the lock keys taken out of them, and the
// stamp lock sections.
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>

#include "kvtest/list_entries.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/lock_data.h"
#include "features/fm_locks.h"
#include "features/fm_summary.h"
#include "features/fm_modules.h"
#include "inst_bundles.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "settings/regions.h"
#include "settings/store.h"
#include "settings/units.h"
#include "driverdata/img_image.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_values.h"
#include "ui_printer_data.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/fixture_answers.h"

using uitest::SheetsTest;

namespace {

class Locks : public SheetsTest {
 protected:
  void LockDefaults(bool on) { StgSetValue(ctx_, sid::rdmLock000InfoBitDefault, on ? 1 : 0); }
  std::u16string Key(const std::u16string& file, const WCHAR* key) {
    WCHAR buf[64] = {};
    CfgIniGetString(CfgGetRsdSection(ctx_), key, u"<absent>", buf, 64, file.c_str());
    return std::u16string(kvp::WView(buf));
  }
  // A folder of the exported bundle's files.
  std::u16string Folder() {
    std::string host;
    EXPECT_EQ(kvp::MapPath(u"C:\\bundles\\x", host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    return u"C:\\bundles\\";
  }
};

}  // namespace

TEST_F(Locks, CommandsUnderTheDefaultLock) {
  LockDefaults(false);
  EXPECT_EQ(FmLockCommand(ctx_, 318, nullptr), 0) << "the next row sees it";
  EXPECT_EQ(FmLockCommand(ctx_, 10005, nullptr), 0);
  LockDefaults(true);
  EXPECT_EQ(FmLockCommand(ctx_, 10005, nullptr), StgReapplyBfSetting(ctx_, 10005));
  EXPECT_EQ(FmLockCommand(ctx_, 312, nullptr), 1);
  EXPECT_EQ(FmLockCommand(ctx_, 999, nullptr), 0);
}

TEST_F(Locks, PrintMethodLockFollowsTheMethodExceptTwoFiveSeven) {
  struct Case {
    uint64_t method, lockAfter;
  };
  for (Case c : {Case{5, 9}, Case{3, 3}, Case{2, 9}, Case{7, 9}, Case{1, 1}}) {
    StgSetValue(ctx_, sid::rdmLockPrnMethod, 9);
    StgSetValue(ctx_, sid::rdmPrnMethod, c.method);
    EXPECT_EQ(FmLockCommand(ctx_, 326, nullptr), 1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmLockPrnMethod, nullptr), c.lockAfter) << c.method;
  }
}

TEST_F(Locks, CancelOfTheConfirmationKeepsTheLimitationDialogOpen) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  DIALOG_DESC* page = StgFindDialog(ctx_, 4031);
  ASSERT_NE(page, nullptr);
  StgSetValue(ctx_, sid::wdmLock007Info, 5);
  StgSetValue(ctx_, sid::rdmLockDstResolutionBoth, 8);
  kvp::ui::ScriptAnswer(IDCANCEL);
  EXPECT_EQ(FmLockMessage(ctx_, page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmLock007Info, nullptr), 5u);
  EXPECT_EQ(ctx_->work->sheet.locksChanged, 0u);
  ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text, Load(12034));
  // Confirmed, the OK records the locked resolution the box shows while the resolution lock is on, and
  // nothing of it while the lock is off.
  for (uint64_t locked : {0u, 1u}) {
    SCOPED_TRACE(locked);
    StgSetValue(ctx_, sid::rdmLock000InfoBitResolution, locked);
    ctx_->work->sheet.locksChanged = 0;
    kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(FmLockMessage(ctx_, page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 0);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmLock007Info, nullptr), locked ? 8u : 5u);
    EXPECT_EQ(ctx_->work->sheet.locksChanged, 1u);
  }
  StgSetValue(ctx_, sid::rdmLock000InfoBitResolution, 0);
}

TEST_F(Locks, BundleEntryNames) {
  WCHAR out[261];
  ASSERT_TRUE(FmBundleEntryPath(u"C:\\b\\K00ZZ91.rsb", 11, u"rsd", false, out, 261));
  EXPECT_EQ(std::u16string(kvp::WView(out)), u"C:\\b\\K00ZZ9B.rsd");
  ASSERT_TRUE(FmBundleEntryPath(u"C:\\b\\K00ZZ91.rsb", 3, u"rsq", true, out, 261));
  WCHAR code[7] = u"K00ZZ9";
  InstNextBundleCode(code);
  EXPECT_EQ(std::u16string(kvp::WView(out)), u"C:\\b\\" + std::u16string(kvp::WView(code)) + u"3.rsq");
  // Paths shorter than the pattern or not ending in it are refused (nothing written before the text).
  for (const char16_t* bad : {u"", u"a.rsb", u"K00ZZ91rsb", u"C:\\b\\k00zz91.rsb", u"C:\\b\\K00-ZZ1.rsb"})
    EXPECT_FALSE(FmBundleEntryPath(bad, 0, u"rsd", false, out, 261)) << kvp::ToUtf8(bad);
  STG_BUNDLE_LOCKS_ARG shortPath{u"short", 0};
  EXPECT_EQ(FmLockEvent(ctx_, STG_EVENT_BUNDLE_PRESET_LOCKS, &shortPath, nullptr), 1);
  EXPECT_EQ(shortPath.error, 0u) << "a path of no bundle has no key to take out";
}

TEST_F(Locks, OnlyTheResolutionLockLeavesPresetsAndStripsQualityFiles) {
  for (WORD id = sid::rdmLock000InfoBitTray; id <= sid::rdmLock000InfoBitResolution + 1; ++id) StgSetValue(ctx_, id, 0);
  StgSetValue(ctx_, sid::rdmLock000InfoBitResolution, 1);
  std::u16string dir = Folder();
  std::u16string main = dir + u"K00ZZ91.rsb";
  WCHAR code[7] = u"K00ZZ9";
  InstNextBundleCode(code);
  const WCHAR* section = CfgGetRsdSection(ctx_);
  int presets = CfgGetPresetCount(ctx_);
  // One quality entry, whose bundle file holds the resolution's lock keys (the driver INI, which the
  // printer's set-up would have made, is made here).
  ASSERT_FALSE(kvtest::WriteMachineFile(CfgGetIniPath(ctx_), "").empty());
  ASSERT_TRUE(CfgIniWriteString(CfgGetPresetSection(ctx_), u"QualityCount", u"1", CfgGetIniPath(ctx_)));
  int qualities = CfgGetQualityCount(ctx_);
  auto lockKey = [&](WORD id) { return std::u16string(kvp::WView(StgGetItemName(ctx_, id))) + u"Lock"; };
  std::u16string preset0 = dir + u"K00ZZ90.rsd";
  ASSERT_TRUE(CfgIniWriteString(section, lockKey(sid::dmDefaultSource).c_str(), u"1", preset0.c_str())) << kvp::ToUtf8(preset0) << " [" << kvp::ToUtf8(section) << "]";
  std::u16string quality0 = dir + std::u16string(kvp::WView(code)) + u"0.rsq";
  for (WORD id : {sid::rdmDstResolutionBoth, sid::rdmDstResolutionW, sid::rdmDstResolutionH})
    EXPECT_TRUE(CfgIniWriteString(section, lockKey(id).c_str(), u"1", quality0.c_str()));
  STG_BUNDLE_LOCKS_ARG bundle{main.c_str(), 0};
  EXPECT_EQ(FmLockEvent(ctx_, STG_EVENT_BUNDLE_PRESET_LOCKS, &bundle, nullptr), 1);
  EXPECT_EQ(Key(preset0, lockKey(sid::dmDefaultSource).c_str()), u"1") << "the preset files keep theirs";
  // A key that cannot be taken out is the event's error (the export stops on it), the key left in place.
  ASSERT_EQ(qualities, 1);
  kvp::test::FailWriteAt(1);
  EXPECT_EQ(FmLockEvent(ctx_, STG_EVENT_BUNDLE_QUALITY_LOCKS, &bundle, nullptr), 1);
  kvp::test::FailWriteAt(0);
  EXPECT_NE(bundle.error, 0u);
  EXPECT_EQ(Key(quality0, lockKey(sid::rdmDstResolutionBoth).c_str()), u"1");
  bundle.error = 0;
  EXPECT_EQ(FmLockEvent(ctx_, STG_EVENT_BUNDLE_QUALITY_LOCKS, &bundle, nullptr), 1);
  EXPECT_EQ(bundle.error, 0u);
  for (WORD id : {sid::rdmDstResolutionBoth, sid::rdmDstResolutionW, sid::rdmDstResolutionH})
    EXPECT_EQ(Key(quality0, lockKey(id).c_str()), u"<absent>") << id;
  (void)presets;
}

namespace {

class LockDialog : public uitest::PreparedSheetsTest {
 protected:
  std::u16string Text(HWND w, int id) {
    WCHAR buf[1100] = {};
    GetDlgItemTextW(w, id, buf, 1100);
    return buf;
  }
  std::u16string LockedKindText() {
    ITEM_DESC* row = nullptr;
    StgGetValue(ctx_, sid::rdmNUPPOSTKind, &row);
    return Load(StgMapToOption(ctx_, row, (DWORD)StgGetValue(ctx_, sid::wdmLock003Info, nullptr)));
  }
};

}  // namespace

// The line that shows a lock's value is shown exactly while its tick is: the job type of a printer without
// a hard disk offers one choice, so neither its tick nor a line of its value stands in the dialog.
TEST_F(LockDialog, AValueLineGoesWithItsTick) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  HWND w = OpenPage(4031);
  ASSERT_NE(w, nullptr);
  PgLayoutPage(ctx_, StgFindDialog(ctx_, 4031), 1);
  auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(w, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  const struct {
    WORD tick, line;
  } pairs[] = {{3467, 3142}, {3468, 3144}, {3469, 3146}, {3473, 3154}};
  for (const auto& p : pairs) EXPECT_EQ(shown(p.line), shown(p.tick)) << p.line;
  EXPECT_FALSE(shown(3144)) << "one job type: nothing to lock";
  EXPECT_TRUE(shown(3142)) << "the paper source has choices";
}

TEST_F(LockDialog, BoxesAndTheNupKindText) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  HWND w = OpenPage(4031);
  ASSERT_NE(w, nullptr);
  DIALOG_DESC* page = StgFindDialog(ctx_, 4031);
  CONTROL_DESC* resolution = StgFindControlById(ctx_, page, 3147);
  CONTROL_DESC* nupAll = StgFindControlById(ctx_, page, 3151);
  ASSERT_TRUE(resolution && nupAll);

  // With n-up on, one locked kind: its name under the setting's name. Every kind locked: the kinds the
  // layout page offers, one a line, under the setting's name.
  StgSetValue(ctx_, sid::rdmFuncSelectNup, 1);
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKindAll, 0);
  FmLockMessage(ctx_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr);
  const std::u16string name = Load(33471) + Load(854);
  EXPECT_EQ(Text(w, 3150), name + LockedKindText());
  EXPECT_EQ(Text(w, 3142).rfind(Load(33467) + Load(854), 0), 0u) << kvp::ToUtf8(Text(w, 3142));
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKindAll, 1);
  FmLockMessage(ctx_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr);
  std::u16string all = Text(w, 3150);
  EXPECT_NE(all.find(u"\r\n"), std::u16string::npos) << kvp::ToUtf8(all);
  EXPECT_NE(all.find(LockedKindText()), std::u16string::npos);
  EXPECT_EQ(all.rfind(name.substr(0, name.find_last_not_of(u' ') + 1) + u"\r\n", 0), 0u) << kvp::ToUtf8(all);
  EXPECT_EQ(all.find(u"\r\n\r\n"), std::u16string::npos) << "no empty line";

  // The n-up box acts only when it and its setting disagree; it flips the lock and the text follows.
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKindAll, 0);
  CheckDlgButton(w, 3151, BST_UNCHECKED);
  EXPECT_EQ(FmLockMessage(ctx_, page, nupAll, WM_COMMAND, 3151, 0, nullptr), 0);
  CheckDlgButton(w, 3151, BST_CHECKED);
  EXPECT_EQ(FmLockMessage(ctx_, page, nupAll, WM_COMMAND, 3151, 0, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmLock000InfoBitNupKindAll, nullptr), 1u);
  EXPECT_EQ(Text(w, 3150), all);

  // The resolution box's state becomes its lock.
  for (UINT state : {BST_CHECKED, BST_UNCHECKED}) {
    CheckDlgButton(w, 3147, state);
    EXPECT_EQ(FmLockMessage(ctx_, page, resolution, WM_COMMAND, 3147, 0, nullptr), 1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmLock000InfoBitResolution, nullptr), state == BST_CHECKED ? 1u : 0u);
  }
}

TEST_F(Locks, StampLockSectionsFollowTheDefaultLock) {
  std::string host;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  for (int n = CfgGetStampCount(ctx_); n < 2; ++n) EXPECT_TRUE(kvtest::SaveStampAt(ctx_, n));
  int stamps = CfgGetStampCount(ctx_);
  ASSERT_GE(stamps, 2);
  auto lockSection = [&](int n) {
    return u"Stamp" + kvp::FromUtf8(std::to_string(n)) + std::u16string(kvp::WView(StgGetRegionCode(ctx_))) + u"Lock";
  };
  auto density = [&](int n) {
    WCHAR buf[32] = {};
    CfgIniGetString(lockSection(n).c_str(), u"wdmWmDensity", u"<absent>", buf, 32, CfgGetIniPath(ctx_));
    return std::u16string(kvp::WView(buf));
  };
  StgSetValue(ctx_, sid::wdmWmDensity, 77);
  EXPECT_EQ(FmLockEvent(ctx_, 61, nullptr, nullptr), 1);
  for (int n = 0; n < stamps; ++n) EXPECT_NE(density(n), u"<absent>") << n;
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmWmDensity, nullptr), 77u) << "the current settings come back";
  // Commands 318-322 load stamp n's section, only while the defaults are locked.
  EXPECT_TRUE(CfgIniWriteString(lockSection(1).c_str(), u"wdmWmDensity", u"33", CfgGetIniPath(ctx_)));
  LockDefaults(false);
  EXPECT_EQ(FmLockCommand(ctx_, 319, nullptr), 0);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmWmDensity, nullptr), 77u);
  LockDefaults(true);
  EXPECT_EQ(FmLockCommand(ctx_, 319, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmWmDensity, nullptr), 33u);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmWmID, nullptr), 1u);
  EXPECT_EQ(FmLockEvent(ctx_, 62, nullptr, nullptr), 1);
  for (int n = 0; n < stamps; ++n) EXPECT_EQ(density(n), u"<absent>") << n;
}

// The stamps' locked copies go into the file as one list: a store or a removal that cannot be written
// answers the sheet with its error in the event's record and leaves every copy as it was.
TEST_F(Locks, StampLockSectionsThatCannotBeWrittenAnswerTheError) {
  std::string host;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  for (int n = CfgGetStampCount(ctx_); n < 2; ++n) EXPECT_TRUE(kvtest::SaveStampAt(ctx_, n));
  auto lockSection = [&](int n) {
    return u"Stamp" + kvp::FromUtf8(std::to_string(n)) + std::u16string(kvp::WView(StgGetRegionCode(ctx_))) + u"Lock";
  };
  auto densities = [&] {
    std::u16string out;
    for (int n = 0; n < 2; ++n) {
      WCHAR buf[32] = {};
      CfgIniGetString(lockSection(n).c_str(), u"wdmWmDensity", u"<absent>", buf, 32, CfgGetIniPath(ctx_));
      out += std::u16string(kvp::WView(buf)) + u" ";
    }
    return out;
  };
  for (int n = 0; n < 2; ++n)
    EXPECT_TRUE(CfgIniWriteString(lockSection(n).c_str(), u"wdmWmDensity", u"33", CfgGetIniPath(ctx_)));
  for (DWORD event : {STG_EVENT_STAMP_LOCKS_SAVE, STG_EVENT_STAMP_LOCKS_DROP}) {
    SCOPED_TRACE(event);
    uint64_t error = 0;
    kvp::test::FailWritesFrom(1);
    EXPECT_EQ(FmLockEvent(ctx_, event, &error, nullptr), 1);
    kvp::test::FailWriteAt(0);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(densities(), u"33 33 ");
  }
  uint64_t error = 0;
  EXPECT_EQ(FmLockEvent(ctx_, STG_EVENT_STAMP_LOCKS_DROP, &error, nullptr), 1);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(densities(), u"<absent> <absent> ");
}

TEST_F(Locks, ReloadingPrinterDefaultsKeepsTheDeviceQueryState) {
  // The printer's own default settings: the current ones.
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
  std::vector<BYTE> dm(STG_DEVMODE_SIZE);
  std::memcpy(dm.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
  uint64_t copies = StgGetValue(ctx_, sid::dmCopies, nullptr);
  StgSetValue(ctx_, sid::dmCopies, copies + 5);
  StgSetValue(ctx_, sid::rdmBiDirect, 1);
  StgSetValue(ctx_, sid::rdmBidiFunc, 3);
  EXPECT_EQ(FmLockCommand(ctx_, 323, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), copies) << "the printer's default settings are back";
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmBiDirect, nullptr), 1u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmBidiFunc, nullptr), 3u);
}

namespace {

// The locks of the limitation dialog: the box that switches the lock, its bit, the static text that
// shows the locked value, the setting it keeps, and the label of the settings summary's line for it.
struct LockRow {
  const char* name;
  WORD box, bit, shown, setting;
  const char16_t* summaryLabel;
};
constexpr LockRow kLockRows[] = {
    {"paper source", 3467, sid::rdmLock000InfoBitTray, 3142, sid::dmDefaultSource, u"Paper source: "},
    {"job type", 3468, sid::rdmLock000InfoBitPrintType, 3144, sid::rdmPrnMethod, u"Job type: "},
    {"paper type", 3469, sid::rdmLock000InfoBitMedia, 3146, sid::rdmMediaType, u"Paper type: "},
    {"pages per sheet", 3471, sid::rdmLock000InfoBitNupKind, 3150, sid::rdmFuncSelectNup, u"Pages per sheet: "},
    // No summary list of the model names the colour mode nor duplex: the value as a summary line would show it.
    {"colour mode", 3473, sid::rdmLock001InfoBitColor, 3154, sid::dmColor, nullptr},
    {"duplex", 3472, sid::rdmLock000InfoBitDuplex, 3152, sid::rdmFuncSelectDuplex, nullptr},
    // The resolution's box shows the resolution alone, under its own label ("Locked resolution:").
    {"resolution", 3147, sid::rdmLock000InfoBitResolution, 3470, sid::rdmDstResolutionW, u"Resolution: "},
};

class LockTable : public LockDialog {
 protected:
  void SetUp() override {
    LockDialog::SetUp();
    for (WORD id = sid::rdmLock000InfoBitDefault; id <= sid::rdmLock001InfoBitColor; ++id) StgSetValue(ctx_, id, 0);
  }
  // The locked-resolution box as the dialog's controls show it after the dialog's start.
  void RefreshResolutionBox(HWND w) {
    DIALOG_DESC* page = StgFindDialog(ctx_, 4031);
    CONTROL_DESC* box = page ? StgFindControlById(ctx_, page, 3470) : nullptr;
    ASSERT_NE(box, nullptr);
    ASSERT_NE(GetDlgItem(w, 3470), nullptr) << "the locked-resolution box is not shown";
    CtlRefreshControl(ctx_, page, box);
  }
  // The value part of the summary line that starts with the label (the n-up kind's own line while
  // n-up is on: the summary names it under "Layout: ").
  std::u16string SummaryValue(const LockRow& r) {
    if (!r.summaryLabel) {
      WCHAR value[256] = {};
      DlgFormatValueText(ctx_, WORD(StgFindItem(ctx_, r.setting)->key), value, 256);
      return value;
    }
    DIALOG_DESC* status = StgFindDialog(ctx_, 4032);
    CONTROL_DESC* edit = status ? StgFindControlById(ctx_, status, 3164) : nullptr;
    if (!edit) return u"<no summary>";
    edit->window = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    FmBuildSummaryText(ctx_, status, edit);
    std::u16string text(FM_SUMMARY_CAPACITY + 8, u'\0');
    text.resize((size_t)GetWindowTextW(static_cast<HWND>(edit->window), text.data(), FM_SUMMARY_CAPACITY + 4));
    DestroyWindow(static_cast<HWND>(edit->window));
    edit->window = nullptr;
    std::u16string label = r.summaryLabel;
    if (r.setting == sid::rdmFuncSelectNup && StgGetValue(ctx_, sid::rdmFuncSelectNup, nullptr) == 1) label = u"Layout: ";
    size_t at = text.find(label);
    if (at == std::u16string::npos) return u"<no line " + label + u">";
    at += label.size();
    return text.substr(at, text.find(u"\r\n", at) - at);
  }
  // The value part of what the limitation dialog shows for the lock, after its name.
  std::u16string LimitsValue(HWND w, const LockRow& r) {
    std::u16string shown = Text(w, r.shown);
    if (r.shown == 3470) return shown;
    const std::u16string name = Load(WORD(30000 + r.box)) + Load(854);
    if (shown.rfind(name, 0) != 0) return u"<unnamed " + shown + u">";
    return shown.substr(name.size());
  }
};

}  // namespace

// What the limitation dialog shows for each lock is what the settings summary shows, n-up off (a fresh
// printer) and on; and locking keeps exactly that: loading the stored lock changes nothing.
TEST_F(LockTable, LimitsShowsTheSummaryAndLockingChangesNothing) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  DIALOG_DESC* page = StgFindDialog(ctx_, 4031);
  HWND w = OpenPage(4031);
  ASSERT_TRUE(w && page);
  for (uint64_t nup : {0u, 1u}) {
    StgSetValue(ctx_, sid::rdmFuncSelectNup, nup);
    for (const LockRow& r : kLockRows) {
      SCOPED_TRACE(std::string(r.name) + (nup ? ", n-up on" : ", n-up off"));
      FmLockCommand(ctx_, 312, nullptr);
      FmLockMessage(ctx_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr);
      if (r.shown == 3470) RefreshResolutionBox(w);
      EXPECT_EQ(kvp::ToUtf8(LimitsValue(w, r)), kvp::ToUtf8(SummaryValue(r)));

      std::vector<BYTE> before(STG_DEVMODE_SIZE);
      std::memcpy(before.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
      StgSetValue(ctx_, r.bit, 1);
      ASSERT_TRUE(UiSaveLockedValues(printer_, ctx_));
      EXPECT_EQ(CfgLoadLockData(printer_, ctx_), 1);
      EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 1);
      EXPECT_EQ(std::memcmp(before.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE), 0) << "locking changed the settings";
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectNup, nullptr), nup);
      StgSetValue(ctx_, r.bit, 0);
    }
  }
}

// A lock stored before its switch was kept with it meant the switch on; a lock that kept it off keeps it
// off, and another value of a locked setting no longer holds the lock: n-up and duplex alike.
TEST_F(LockTable, SwitchLocksKeepTheSwitchAsLocked) {
  struct Case {
    const char* name;
    WORD bit, switchId;
    const char16_t* value;
  } cases[] = {{"pages per sheet", sid::rdmLock000InfoBitNupKind, sid::rdmFuncSelectNup, u"LockFuncSelectNupData"},
               {"duplex", sid::rdmLock000InfoBitDuplex, sid::rdmFuncSelectDuplex, u"LockFuncSelectDuplexData"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StgSetValue(ctx_, k.switchId, 0);
    StgSetValue(ctx_, k.bit, 1);
    ASSERT_TRUE(UiSaveLockedValues(printer_, ctx_));
    StgSetValue(ctx_, k.switchId, 1);
    EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 0);
    EXPECT_EQ(CfgLoadLockData(printer_, ctx_), 1);
    EXPECT_EQ(StgGetValue(ctx_, k.switchId, nullptr), 0u);
    EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 1);
    EXPECT_TRUE(kvtest::Gone(DeletePrinterDataW(printer_, const_cast<LPWSTR>(k.value))));
    EXPECT_EQ(CfgLoadLockData(printer_, ctx_), 1);
    EXPECT_EQ(StgGetValue(ctx_, k.switchId, nullptr), 1u);
    StgSetValue(ctx_, k.bit, 0);
  }
}

// The resolution lock holds the resolution its box shows in every setting the printer prints at, the
// DEVMODE's print quality with them, and another resolution no longer holds the lock.
TEST_F(LockTable, ResolutionLockHoldsTheResolutionItsBoxShows) {
  StgSetValue(ctx_, sid::rdmDstResolutionW, 600);
  StgSetValue(ctx_, sid::rdmDstResolutionH, 600);
  StgSyncResolutionFromDst(StgGetDevmode(ctx_), ctx_);
  StgSetValue(ctx_, sid::rdmLockDstResolutionBoth, 1);  // 300 x 300 dpi
  StgSetValue(ctx_, sid::rdmLock000InfoBitResolution, 1);
  ASSERT_TRUE(UiSaveLockedValues(printer_, ctx_));
  EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 0);
  EXPECT_EQ(CfgLoadLockData(printer_, ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr), 300u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmDstResolutionH, nullptr), 300u);
  EXPECT_EQ(StgGetDevmode(ctx_)->dmPrintQuality, 300);
  EXPECT_EQ(StgGetDevmode(ctx_)->dmYResolution, 300);
  EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 1);
  StgSetValue(ctx_, sid::rdmDstResolutionW, 600);
  EXPECT_EQ(CfgLockedValuesHeld(printer_, ctx_), 0);
}

// The lock status names each lock the limitation dialog keeps, with the value it keeps as the summaries
// show it, before the settings; without locks it says that nothing is locked.
TEST_F(LockTable, LockStatusNamesWhatIsLocked) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  DIALOG_DESC* status = StgFindDialog(ctx_, 4032);
  CONTROL_DESC* edit = status ? StgFindControlById(ctx_, status, 3164) : nullptr;
  ASSERT_NE(edit, nullptr);
  edit->window = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  auto shown = [&] {
    FmLockMessage(ctx_, status, edit, WM_PAINT, 0, 0, nullptr);
    std::u16string text(FM_SUMMARY_CAPACITY + 8, u'\0');
    text.resize((size_t)GetWindowTextW(static_cast<HWND>(edit->window), text.data(), FM_SUMMARY_CAPACITY + 4));
    return text;
  };
  const std::u16string nothing = shown();
  EXPECT_EQ(nothing.rfind(Load(13971) + u"\r\n", 0), 0u) << kvp::ToUtf8(nothing);
  struct Case {
    WORD bit, box, setting;  // setting 0: the box's label alone
  } cases[] = {{sid::rdmLock000InfoBitTray, 3467, sid::dmDefaultSource},
               {sid::rdmLock000InfoBitMedia, 3469, sid::rdmMediaType},
               {sid::rdmLock000InfoBitResolution, 3147, sid::rdmLockDstResolutionBoth},
               {sid::rdmLock000InfoBitNupKind, 3471, sid::rdmFuncSelectNup},
               {sid::rdmLock000InfoBitNupKindAll, 3151, 0},
               {sid::rdmLock000InfoBitDuplex, 3472, sid::rdmFuncSelectDuplex},
               {sid::rdmLock001InfoBitColor, 3473, sid::dmColor},
               {sid::rdmLock000InfoBitDefault, 3474, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(kvp::ToUtf8(Load(WORD(30000 + k.box))));
    StgSetValue(ctx_, k.bit, 1);
    std::u16string line = u"  " + Load(WORD(30000 + k.box));
    if (k.setting) {
      WCHAR value[256] = {};
      DlgFormatValueText(ctx_, WORD(StgFindItem(ctx_, k.setting)->key), value, 256);
      line += Load(854) + std::u16string(kvp::WView(value));
    }
    const std::u16string text = shown();
    EXPECT_EQ(text.rfind(Load(13970) + u"\r\n" + line + u"\r\n\r\n", 0), 0u) << kvp::ToUtf8(text);
    EXPECT_NE(text, nothing) << "the lock status looks the same with the lock";
    StgSetValue(ctx_, k.bit, 0);
  }
  DestroyWindow(static_cast<HWND>(edit->window));
  edit->window = nullptr;
}

// On the pages, the controls of a locked setting are greyed, and a change that reaches one anyway is
// taken back to the locked value.
TEST_F(LockTable, PageControlsOfALockedSettingAreGreyedAndKept) {
  if (!StgIsModelFeatureOn(ctx_, 2, 0)) GTEST_SKIP() << "the model has no administrator locks";
  struct Control {
    WORD page, id, bit, setting;
    DWORD other;  // a value of the control other than the locked one
  };
  const Control controls[] = {
      {1002, 2064, sid::rdmLock000InfoBitMedia, sid::rdmMediaType, 0},
      {1001, 2070, sid::rdmLock000InfoBitMedia, sid::rdmMediaType, 0},
      {1002, 2041, sid::rdmLock000InfoBitPrintType, sid::rdmPrnMethod, 0},
      {1002, 3327, sid::rdmLock001InfoBitColor, sid::dmColor, 0},
      {1003, 3342, sid::rdmLock000InfoBitNupKind, sid::rdmFuncSelectNup, 1},
      {1002, 2007, sid::rdmLock000InfoBitTray, sid::dmDefaultSource, 0},
      {1021, 3382, sid::rdmLock000InfoBitResolution, sid::rdmDstResolutionW, 0},
      {1003, 3346, sid::rdmLock000InfoBitDuplex, sid::rdmFuncSelectDuplex, 1},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.id));
    StgSetValue(ctx_, sid::rdmFuncSelectNup, 0);
    StgSetValue(ctx_, c.bit, 1);
    ASSERT_TRUE(UiSaveLockedValues(printer_, ctx_));
    const uint64_t locked = StgGetValue(ctx_, c.setting, nullptr);
    HWND w = OpenPage(c.page);
    ASSERT_NE(w, nullptr);
    DIALOG_DESC* page = StgFindDialog(ctx_, c.page);
    CONTROL_DESC* control = StgFindControlById(ctx_, page, c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(CtlIsAdminLocked(ctx_, control), 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, c.id))) << "the locked setting's control is not greyed";
    DWORD other = c.other;
    if (!other) {
      // Any option of the control other than the locked one.
      for (IMG_REF o = ImgNodeOptions(IMG_REF(reinterpret_cast<uintptr_t>(control->ruleNode))); o; o = ImgNext(o))
        if (ImgOptionValue(o) != CtlGetValue(ctx_, control)) {
          other = ImgOptionValue(o);
          break;
        }
    }
    DlgApplyControlValue(ctx_, page, control, other, 1);
    EXPECT_EQ(StgGetValue(ctx_, c.setting, nullptr), locked);
    StgSetValue(ctx_, c.bit, 0);
    DestroyWindow(w);
    page->window = nullptr;
    for (int i = 0; i < page->controlCount; ++i) page->controls[i].window = nullptr, page->controls[i].savedProc = 0;
  }
}
