// The colour-profile check: the twenty bytes decide, whatever else the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "features/fm_cmm.h"
#include "kvplat/root.h"
#include "kvtest/temp_root.h"

namespace {

std::string Good(size_t size) {
  std::string b(size, '\x5a');
  auto put = [&](size_t at, const char* s) { b.replace(at, 4, s, 4); };
  put(4, "KVMS"), put(12, "prtr"), put(20, "RGB "), put(36, "acsp"), put(48, "KAVR");
  return b;
}

}  // namespace

TEST(CmmProfileCheck, TwentyBytesDecide) {
  kvtest::TempRoot root;
  struct Case {
    const char16_t* name;
    std::string bytes;
    int pass;
  };
  std::string oneWrong = Good(128);
  oneWrong[38] = 'x';
  const Case cases[] = {
      {u"C:\\p\\good.kcm", Good(52), 1},
      {u"C:\\p\\long tail \u00e9\u4e2d.kcm", Good(4000), 1},  // a name outside the code page
      {u"C:\\p\\short.kcm", Good(52).substr(0, 51), 0},
      {u"C:\\p\\wrong.kcm", oneWrong, 0},
      {u"C:\\p\\empty.kcm", "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(kvp::MapPath(c.name, host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << c.bytes;
    EXPECT_EQ(FmCheckColorProfile(c.name), c.pass) << host;
  }
  EXPECT_EQ(FmCheckColorProfile(u"C:\\p\\missing.kcm"), 0);
  EXPECT_EQ(FmCheckColorProfile(nullptr), 0);
}

// ---- The module's commands, its profile list and its file dialog.

#include "config/driver_lists.h"
#include "driverdata/img_image.h"
#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/filedialog.h"
#include "kvplat/testhooks.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/regions.h"
#include "settings/units.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvplat/text.h"
#include "kvtest/fixture_answers.h"
#include "kvtest/interleavings.h"

namespace {

// The module's services on a prepared context of `Sheets`' printer, with stored profiles to hand.
template <typename Sheets>
class CmmOn : public Sheets {
 protected:
  void SetUp() override {
    Sheets::SetUp();
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(this->ctx_), host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  }
  void TearDown() override {
    for (HWND w : windows_) DestroyWindow(w);
    Sheets::TearDown();
  }
  CONTROL_DESC* Control(WORD dialog, WORD id) {
    DIALOG_DESC* d = StgFindDialog(this->ctx_, dialog);
    return d ? StgFindControlById(this->ctx_, d, id) : nullptr;
  }
  void Region(const WCHAR* key, const WCHAR* value) {
    EXPECT_TRUE(CfgIniWriteString(StgGetRegionCode(this->ctx_), key, value, CfgGetIniPath(this->ctx_)));
  }
  // Stored profiles named "P0", "P1", ...
  void Profiles(int count, const WCHAR* max) {
    SETTING_CONTEXT* ctx = this->ctx_;
    Region(u"CmmMax", max);
    for (int n = 0; n < count; ++n) {
      std::u16string section = u"ColorMatching" + kvp::FromUtf8(std::to_string(n)) + StgGetRegionCode(ctx);
      std::u16string name = u"P" + kvp::FromUtf8(std::to_string(n));
      EXPECT_TRUE(CfgIniWriteString(section.c_str(), u"rdmColorMatchingMode", name.c_str(), CfgGetIniPath(ctx)));
      EXPECT_TRUE(CfgIniWriteString(section.c_str(), u"wdmColorProfilePath", u"C:\\p\\x.kcm", CfgGetIniPath(ctx)));
    }
    EXPECT_TRUE(CfgIniWriteString(StgGetRegionCode(ctx), u"CmmCount", kvp::FromUtf8(std::to_string(count)).c_str(),
                                  CfgGetIniPath(ctx)));
  }
  // A file of the machine with `bytes` in it, its folder made.
  void WriteFile(const WCHAR* path, const std::string& bytes) {
    std::string host;
    ASSERT_EQ(kvp::MapPath(path, host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }
  std::u16string ProfileName(int n) {
    WCHAR mode[STG_CMM_TEXT_CHARS], path[STG_CMM_TEXT_CHARS];
    StgReadCmmProfile(this->ctx_, n, mode, path);
    return mode;
  }
  HWND Track(HWND w) {
    windows_.push_back(w);
    return w;
  }
  std::vector<HWND> windows_;
};

// The model's monochrome printer.
class Cmm : public CmmOn<uitest::PreparedSheetsTest> {};
// A printer whose data offers colour: the profile dialogs are offered there.
class CmmColour : public CmmOn<uitest::OffersSheetsTest> {};

}  // namespace

TEST_F(Cmm, RebindingGivesEachListedControlTheKindsSetting) {
  struct Case {
    WORD command;
    WORD dither, matching, intent1021, brightnessEdit, profileList;  // settings after the command
    WORD sample[6];
  };
  const Case cases[] = {
      {101, 967, 961, 958, 970, 961, {970, 973, 976, 979, 982, 985}},
      {102, 968, 962, 959, 971, 962, {971, 974, 977, 980, 983, 986}},
      {103, 969, 963, 960, 972, 963, {972, 975, 978, 981, 984, 987}},
      {107, 137, 133, 132, 138, 133, {138, 139, 140, 141, 142, 143}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FmCmmCommand(ctx_, c.command, nullptr), 1);
    const std::pair<CONTROL_DESC*, WORD> bound[] = {
        {Control(1021, 2258), c.dither},         {Control(1021, 2256), c.matching},
        {Control(1021, 2574), c.intent1021},     {Control(1038, 2263), c.brightnessEdit},
        {Control(1038, 2264), c.brightnessEdit}, {Control(4010, 2256), c.profileList}};
    for (auto [control, setting] : bound) {
      ASSERT_NE(control, nullptr);
      ASSERT_NE(control->item, nullptr);
      EXPECT_EQ(control->item->id, setting) << c.command << " control " << control->controlId;
      EXPECT_EQ(StgFindItem(ctx_, setting)->flags & STG_FLAG_CHANGE_MASK, uint64_t(STG_FLAG_CHANGED));
    }
    const WORD* sample = static_cast<const WORD*>(Control(1038, 2249)->extra);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample[0], STG_EXTRA_SAMPLE);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sample[3 + i], c.sample[i]) << c.command << " word " << 3 + i;
  }
}

TEST_F(Cmm, AdjustedObjectPicksTheFollowUpChain) {
  // Object 3 names no kind: only follow-up 110 runs, so the controls keep the settings for all objects.
  struct Case {
    uint64_t object;
    WORD dither;
  };
  for (Case c : {Case{3, 137}, Case{0, 967}, Case{2, 969}}) {
    FmCmmCommand(ctx_, 107, nullptr);
    StgSetValue(ctx_, sid::rdmAdjustObject, c.object);
    StgSetValue(ctx_, 1554, 5);  // the user-quality mode list's setting, which follow-up 100 clears
    EXPECT_EQ(FmCmmCommand(ctx_, 109, nullptr), 1);
    EXPECT_EQ(Control(1021, 2258)->item->id, c.dither) << c.object;
    EXPECT_NE(StgGetValue(ctx_, 1554, nullptr), 5u) << "follow-up 100 ran for object " << c.object;
  }
}

TEST_F(Cmm, AddingStopsAtTheLimitWithAMessage) {
  Profiles(1, u"2");
  Control(4011, 2823)->item = StgFindItem(ctx_, sid::wdmUserSetName);
  Control(4011, 2825)->item = StgFindItem(ctx_, sid::wdmPresetComment);
  CtlSetTextById(ctx_, 2823, u"Proof");
  CtlSetTextById(ctx_, 2825, u"C:\\p\\proof.kcm");
  EXPECT_EQ(FmCmmCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(StgGetCmmCount(ctx_), 2);
  EXPECT_EQ(ProfileName(1), u"Proof");
  WCHAR mode[STG_CMM_TEXT_CHARS], path[STG_CMM_TEXT_CHARS];
  StgReadCmmProfile(ctx_, 1, mode, path);
  EXPECT_EQ(std::u16string(path), u"C:\\p\\proof.kcm");
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
  EXPECT_EQ(FmCmmCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(StgGetCmmCount(ctx_), 2) << "a full list takes nothing";
  ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text, Load(10079));
}

TEST_F(Cmm, DeleteTakesOnlyAStoredProfile) {
  Profiles(3, u"16");
  // No profile chosen (a built-in entry, or nothing): nothing is deleted.
  for (uint64_t value : {uint64_t(4), uint64_t(203), uint64_t(0)}) {
    StgSetValue(ctx_, sid::rdmColorMatchingMode, value);
    EXPECT_EQ(FmCmmCommand(ctx_, 112, nullptr), 1);
    EXPECT_EQ(StgGetCmmCount(ctx_), 3) << value;
  }
  // The middle one: the later one moves down, the choice stays.
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 201);
  FmCmmCommand(ctx_, 112, nullptr);
  EXPECT_EQ(StgGetCmmCount(ctx_), 2);
  EXPECT_EQ(ProfileName(1), u"P2");
  // The last one: the list's choice moves to its first entry.
  HWND combo = Track(CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr));
  for (LPARAM data : {LPARAM(4), LPARAM(565), LPARAM(566)}) {
    LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), data);
  }
  Control(4010, 2256)->window = combo;
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 201);
  FmCmmCommand(ctx_, 112, nullptr);
  EXPECT_EQ(StgGetCmmCount(ctx_), 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmColorMatchingMode, nullptr), 4u);
}

// The model's profile list offers sixteen profile options: dialog 4010 lists only the stored ones, each
// by its name, and a stored profile's value is its option of the list.
TEST_F(Cmm, ProfileListStopsAtTheFirstProfileNotStored) {
  Profiles(2, u"16");
  CONTROL_DESC* list = Control(4010, 2256);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->ruleNode, nullptr) << "the model's node of the list";
  HWND combo = Track(CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr));
  list->window = combo;
  EXPECT_EQ(FmCmmMessage(ctx_, StgFindDialog(ctx_, 4010), list, WM_INITDIALOG, 0, 0, nullptr), 1);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  for (int i = 0; i < 2; ++i) {
    WCHAR text[STG_CMM_TEXT_CHARS] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"P" + kvp::FromUtf8(std::to_string(i)));
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0), LRESULT(565 + i));
  }
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 201);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmColorMatchingMode, nullptr), 566u);
}

// The user settings dialog offers the same profiles as dialog 4010: the stored ones by their names, and
// with none stored no entry at all (the page greys a choice without entries), never sixteen blank ones.
TEST_F(Cmm, UserSettingsProfileChoiceListsTheStoredProfiles) {
  struct Case {
    int stored;
    std::vector<std::u16string> names;
  };
  for (const Case& c : {Case{0, {}}, Case{2, {u"P0", u"P1"}}}) {
    SCOPED_TRACE(c.stored);
    Profiles(c.stored, u"16");
    CONTROL_DESC* choice = Control(1021, 2256);
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(choice->ruleNode, nullptr) << "the model's node of the choice";
    HWND combo = Track(CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr,
                                       nullptr, nullptr, nullptr));
    choice->window = combo;
    EXPECT_EQ(FmCmmMessage(ctx_, StgFindDialog(ctx_, 1021), choice, WM_INITDIALOG, 0, 0, nullptr), 1);
    std::vector<std::u16string> names;
    for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[STG_CMM_TEXT_CHARS] = {};
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      names.emplace_back(text);
    }
    EXPECT_EQ(names, c.names);
    choice->window = nullptr;
  }
}

// Dialog 4010 as a user meets it: its buttons carry their captions; with the second of three profiles
// chosen, the add button opens the add dialog on empty texts (a new profile), and the change button
// opens the change dialog on the chosen profile's texts, not on the last one the list loaded.
// The last row's profile removed by another program after the list showed it: Change tells the user that
// the list changed, though the list now ends before the row, and stores nothing.
TEST_F(CmmColour, ChangingTheLastRowsProfileAnotherProgramRemovedIsTold) {
  Profiles(3, u"16");
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 202);  // the list shows P2, its last row, chosen
  kvp::ui::ClearLogs();
  kvp::ui::ScriptCall([&] {
    EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.pop_back();
                return 1;
              }),
              CFG_LIST_STORED);
  });
  kvp::ui::ScriptClick(3308);
  kvp::ui::ScriptAnswer(IDOK);
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  kvp::ui::ScriptReset();
  std::vector<std::u16string> told;
  for (const auto& box : kvp::ui::MessageBoxLog()) told.push_back(box.text);
  EXPECT_EQ(told, std::vector<std::u16string>{Load(10072, 1025, 0)});
  EXPECT_EQ(ProfileName(0), u"P0");
  EXPECT_EQ(ProfileName(1), u"P1");
  EXPECT_EQ(StgGetCmmCount(ctx_), 2);
}

TEST_F(CmmColour, ProfileButtonsOpenANewOrTheChosenProfile) {
  Profiles(3, u"16");
  std::u16string one = u"ColorMatching1" + std::u16string(StgGetRegionCode(ctx_));
  EXPECT_TRUE(CfgIniWriteString(one.c_str(), u"wdmColorProfilePath", u"C:\\p\\one.kcm", CfgGetIniPath(ctx_)));
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 201);
  auto text = [](HWND w, int id) {
    WCHAR t[STG_CMM_TEXT_CHARS] = {};
    GetDlgItemTextW(w, id, t, STG_CMM_TEXT_CHARS);
    return std::u16string(t);
  };
  std::vector<std::u16string> captions, add, change;
  kvp::ui::ScriptCall([&] {
    for (int id : {3307, 3308, 3309}) captions.push_back(text(GetActiveWindow(), id));
  });
  kvp::ui::ScriptClick(3307);
  kvp::ui::ScriptCall([&] { add = {text(GetActiveWindow(), 2823), text(GetActiveWindow(), 2825)}; });
  kvp::ui::ScriptPressCancel();
  kvp::ui::ScriptClick(3308);
  kvp::ui::ScriptCall([&] { change = {text(GetActiveWindow(), 2823), text(GetActiveWindow(), 2825)}; });
  kvp::ui::ScriptPressCancel();
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  EXPECT_EQ(captions, (std::vector<std::u16string>{Load(13823), Load(13187), Load(13824)}));
  EXPECT_EQ(add, (std::vector<std::u16string>{u"", u""}));
  EXPECT_EQ(change, (std::vector<std::u16string>{u"P1", u"C:\\p\\one.kcm"}));
  EXPECT_EQ(ProfileName(1), u"P1") << "a cancelled dialog stores nothing";
}

// What is typed into the add and change dialogs is checked on OK as a browsed file is: a missing file,
// one that is no profile of this printer, or a name another stored profile has keeps the dialog open
// with its warning; the change dialog keeps its own profile's name, and a profile file under a new name
// is taken.
TEST_F(CmmColour, TypedProfileIsCheckedOnOk) {
  Profiles(2, u"16");
  WriteFile(u"C:\\p\\good.kcm", Good(60));
  WriteFile(u"C:\\p\\plain.kcm", "plain text, no profile");
  if (HasFatalFailure()) return;
  std::u16string one = u"ColorMatching1" + std::u16string(StgGetRegionCode(ctx_));
  EXPECT_TRUE(CfgIniWriteString(one.c_str(), u"wdmColorProfilePath", u"C:\\p\\good.kcm", CfgGetIniPath(ctx_)));
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 201);  // the change dialog edits P1
  struct Case {
    int button;             // 3307 add, 3308 change
    const char16_t* name;   // typed over the field's text; nullptr: the field kept
    const char16_t* path;
    DWORD message;          // 0: accepted
    int count;              // profiles stored afterwards
  };
  const Case cases[] = {
      {3307, u"Typed", u"C:\\nowhere\\missing.kcm", 10077, 2},
      {3307, u"Typed", u"C:\\p\\plain.kcm", 10077, 2},
      {3307, u"P1", u"C:\\p\\good.kcm", 10078, 2},
      {3308, u"P0", nullptr, 10078, 2},
      {3308, nullptr, nullptr, 0, 2},
      {3307, u"Typed", u"C:\\p\\good.kcm", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.name ? c.name : u"(kept)") + " " + std::to_string(c.button));
    kvp::ui::ClearLogs();
    kvp::ui::ScriptClick(c.button);
    if (c.name) {
      kvp::ui::ScriptType(2823, c.name);
      for (int i = 0; i < 2; ++i) kvp::ui::ScriptKey(2823, VK_DELETE);  // the change dialog's old name
    }
    if (c.path) kvp::ui::ScriptType(2825, c.path);
    kvp::ui::ScriptPressOk();
    if (c.message) {
      kvp::ui::ScriptAnswer(IDOK);
      kvp::ui::ScriptPressCancel();
      kvp::ui::ScriptPressCancel();
    } else {
      kvp::ui::ScriptPressOk();
    }
    DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    auto log = kvp::ui::MessageBoxLog();
    ASSERT_EQ(log.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(log[0].text, Load(c.message, 1025, 0));
    }
    EXPECT_EQ(StgGetCmmCount(ctx_), c.count);
    EXPECT_EQ(ProfileName(0), u"P0");
    EXPECT_EQ(ProfileName(1), u"P1");
  }
  EXPECT_EQ(ProfileName(2), u"Typed");
}

// The profile list shows at once what its add, change and delete buttons stored, while the dialog stays
// open: a profile just added is listed and chosen, so that it can be changed at once; a changed name is
// listed under its new name; a deleted profile is no longer listed.
TEST_F(CmmColour, ProfileListShowsWhatItsButtonsStored) {
  Profiles(1, u"16");
  WriteFile(u"C:\\p\\good.kcm", Good(60));
  if (HasFatalFailure()) return;
  struct Seen {
    std::vector<std::u16string> rows;
    std::u16string chosen;
    BOOL change;  // the change button available
  };
  std::vector<Seen> seen;
  auto look = [&] {
    kvp::ui::ScriptCall([&] {
      HWND dialog = GetActiveWindow(), list = GetDlgItem(dialog, 2256);
      Seen s{};
      for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR t[STG_CMM_TEXT_CHARS] = {};
        SendMessageW(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
        s.rows.push_back(t);
      }
      WCHAR t[STG_CMM_TEXT_CHARS] = {};
      GetWindowTextW(list, t, STG_CMM_TEXT_CHARS);
      s.chosen = t;
      s.change = IsWindowEnabled(GetDlgItem(dialog, 3308));
      seen.push_back(s);
    });
  };
  kvp::ui::ScriptClick(3307);
  kvp::ui::ScriptType(2823, u"Proof");
  kvp::ui::ScriptType(2825, u"C:\\p\\good.kcm");
  kvp::ui::ScriptPressOk();
  look();
  kvp::ui::ScriptClick(3308);
  kvp::ui::ScriptType(2823, u"Final");
  for (int i = 0; i < 5; ++i) kvp::ui::ScriptKey(2823, VK_DELETE);  // the old name after the typed one
  kvp::ui::ScriptPressOk();
  look();
  kvp::ui::ScriptClick(3309);
  look();
  kvp::ui::ScriptPressOk();
  DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  ASSERT_EQ(seen.size(), 3u);
  auto listed = [](const Seen& s, const std::u16string& name) {
    return std::find(s.rows.begin(), s.rows.end(), name) != s.rows.end();
  };
  EXPECT_TRUE(listed(seen[0], u"Proof") && listed(seen[0], u"P0"));
  EXPECT_EQ(seen[0].chosen, u"Proof");
  EXPECT_EQ(seen[0].change, TRUE);
  EXPECT_TRUE(listed(seen[1], u"Final"));
  EXPECT_FALSE(listed(seen[1], u"Proof"));
  EXPECT_EQ(seen[1].chosen, u"Final");
  EXPECT_FALSE(listed(seen[2], u"Final"));
  EXPECT_TRUE(listed(seen[2], u"P0"));
  EXPECT_EQ(StgGetCmmCount(ctx_), 1);
  EXPECT_EQ(ProfileName(0), u"P0");
}

// The print-quality page's list offers the eight user entries of the model, each by the string that names
// its stored entry, so the page draws them with their pictures and names.
TEST_F(Cmm, QualityListOffersTheEightUserEntries) {
  CONTROL_DESC* list = Control(1006, 2134);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->ruleNode, nullptr) << "the model's node of the list";
  std::vector<WORD> values;
  void* node = list->ruleNode;
  for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(IMG_REF(uintptr_t(node))))); o;
       o = StgNextListOption(node, o))
    values.push_back(CtlOptionValue(node, o, nullptr));
  EXPECT_EQ(values, (std::vector<WORD>{135, 136, 137, 138, 139, 140, 141, 142}));
  StgSetValue(ctx_, sid::rdmUserPrintMacro, 39);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmUserPrintMacro, nullptr), 142u);
  // The save dialog's list offers the same entries by their pictures, entry n stored as n.
  CONTROL_DESC* save = Control(1033, 2457);
  ASSERT_NE(save, nullptr);
  ASSERT_NE(save->ruleNode, nullptr) << "the model's node of the save dialog's list";
  values.clear();
  node = save->ruleNode;
  for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(IMG_REF(uintptr_t(node))))); o;
       o = StgNextListOption(node, o))
    values.push_back(CtlOptionValue(node, o, nullptr));
  EXPECT_EQ(values, (std::vector<WORD>{6137, 6138, 6139, 6140, 6141, 6142, 6143, 6144}));
  for (uint64_t n : {0u, 5u, 7u}) {
    StgSetValue(ctx_, sid::wdmUserSetType, n);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::wdmUserSetType, nullptr), 6137u + n);
  }
}

TEST_F(Cmm, ProfileDialogChecksTheChosenFile) {
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\p\\good.kcm", host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << Good(60);
  ASSERT_EQ(kvp::MapPath(u"C:\\p\\bad.kcm", host), 0u);
  std::ofstream(host, std::ios::binary) << Good(52).substr(0, 51);
  HWND dlg = Track(CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(4003), nullptr,
                                      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0));
  ASSERT_NE(dlg, nullptr);
  OPENFILENAMEW ofn{};
  ofn.lCustData = reinterpret_cast<LPARAM>(ctx_);
  EXPECT_EQ(FmProfileFileDlgHook(dlg, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn)), 1u);
  for (const char16_t* item : {u"C:\\", u"p"}) SendDlgItemMessageW(dlg, 1121, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessageW(dlg, 1121, LB_SETCURSEL, 1, 0);
  struct Case {
    const char16_t* typed;
    UINT_PTR answer;  // 0 closes (or filters), 1 keeps the dialog open
    bool refused, accepted;
  };
  std::u16string tooLong = u"C:\\" + std::u16string(1100, u'a');
  const Case cases[] = {
      {u"*.*", 0, false, false},       {u"x?.kcm", 0, false, false},  {u"bad.kcm", 1, true, false},
      {u"good.kcm", 0, false, true},   {u"C:\\p\\good.kcm", 0, false, true}, {u"\\p\\good.kcm", 0, false, true},
      {u"missing.kcm", 1, true, false}, {tooLong.c_str(), 1, true, false},
  };
  for (const Case& c : cases) {
    kvp::ui::ClearLogs();
    ctx_->work->dialogAccepted = 0;
    SetDlgItemTextW(dlg, 1152, c.typed);
    EXPECT_EQ(FmProfileFileDlgHook(dlg, WM_COMMAND, IDOK, 0), c.answer) << kvp::ToUtf8(c.typed).substr(0, 40);
    EXPECT_EQ(kvp::ui::MessageBoxLog().size(), c.refused ? 1u : 0u);
    if (c.refused && !kvp::ui::MessageBoxLog().empty()) {
      EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text, Load(10077));
    }
    EXPECT_EQ(ctx_->work->dialogAccepted, c.accepted ? 1u : 0u);
  }
}

TEST(CmmProfilePath, JoinsFolderItemsWithinTheBuffer) {
  const WCHAR* items[] = {u"C:\\", u"data", u"icc"};
  struct Case {
    const char16_t* name;
    int selection;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"a.kcm", 2, u"C:\\data\\icc\\a.kcm"}, {u"a.kcm", 0, u"C:\\a.kcm"},     {u"\\x\\a.kcm", 2, u"C:\\x\\a.kcm"},
      {u"D:\\a.kcm", 2, u"D:\\a.kcm"},         {u"a.kcm", 7, u"C:\\data\\icc\\a.kcm"},
  };
  WCHAR out[FM_FILE_PATH_CHARS];
  for (const Case& c : cases) {
    ASSERT_TRUE(FmJoinProfilePath(c.name, items, 3, c.selection, out));
    EXPECT_EQ(std::u16string(out), c.path);
  }
  std::u16string big(FM_FILE_PATH_CHARS - 4, u'n');
  EXPECT_FALSE(FmJoinProfilePath(big.c_str(), items, 3, 2, out));
  EXPECT_EQ(out[0], 0);
  std::u16string exact(FM_FILE_PATH_CHARS - 1, u'n');
  exact[1] = u':';
  EXPECT_TRUE(FmJoinProfilePath(exact.c_str(), items, 3, 2, out));
}

// The darkest pixel of the box: the text colour an item was drawn in (its picture left out).
static int Darkest(const uitest::Canvas& canvas, int l, int r) {
  int darkest = 255 * 3;
  for (int y = 0; y < 20; ++y)
    for (int x = l; x < r; ++x) {
      const COLORREF c = canvas.At(x, y);
      darkest = std::min(darkest, int(GetRValue(c)) + GetGValue(c) + GetBValue(c));
    }
  return darkest;
}

TEST_F(Cmm, QualityListDrawsEntryNamesWithoutLoadingThem) {
  // Three entries are stored (entry 2 named "Posters"); entry 3 is a slot the list does not hold.
  EXPECT_TRUE(CfgIniWriteString(CfgGetPresetSection(ctx_), u"QualityCount", u"3", CfgGetIniPath(ctx_)));
  EXPECT_TRUE(CfgIniWriteString(CfgGetPresetSection(ctx_), u"QualityList2Name", u"Posters", CfgGetIniPath(ctx_)));
  DIALOG_DESC* page = StgFindDialog(ctx_, 1006);
  CONTROL_DESC* list = Control(1006, 2134);
  ASSERT_TRUE(page && list);
  // A setting changed by the user keeps its mark through the paint (no snapshot is taken and restored).
  StgSetValue(ctx_, sid::rdmColorMatchingMode, 7);
  ITEM_DESC* marked = StgFindItem(ctx_, sid::rdmColorMatchingMode);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const int greyLevel = int(GetRValue(grey)) + GetGValue(grey) + GetBValue(grey);
  // An entry stored reads as its name in the text colour; a slot not stored reads as empty, in grey, never
  // as a nameless entry.
  struct Case {
    UINT entry;
    bool empty;
    WORD greyed;
  };
  for (Case c : {Case{2, false, 0}, Case{3, true, 0}, Case{2, false, STG_CONTROL_STATE_DISABLED}}) {
    SCOPED_TRACE(c.entry);
    list->state = c.greyed;
    uitest::Canvas canvas(200, 20);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_LISTBOX;
    di.CtlID = 2134;
    di.itemID = c.entry;
    di.itemAction = ODA_DRAWENTIRE;
    di.hDC = canvas.dc;
    di.rcItem = RECT{0, 0, 200, 20};
    di.itemData = 135 + c.entry;
    EXPECT_EQ(FmQualityPageMessage(ctx_, page, list, WM_DRAWITEM, 2134, reinterpret_cast<LPARAM>(&di), nullptr), 1);
    const COLORREF face = GetSysColor(c.greyed ? COLOR_BTNFACE : COLOR_WINDOW);
    EXPECT_GT(canvas.Ink(0, 0, 30, 20, face), 0) << "the entry's picture";
    EXPECT_GT(canvas.Ink(31, 0, 200, 20, face), 0) << "a text";
    EXPECT_EQ(Darkest(canvas, 31, 200) >= greyLevel, c.empty || c.greyed) << "drawn in grey";
  }
  EXPECT_EQ(marked->flags & STG_FLAG_CHANGE_MASK, uint64_t(STG_FLAG_CHANGED));
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmColorMatchingMode, nullptr), 7u);
}

TEST_F(Cmm, MeasuringTheQualityListDoublesItsItems) {
  MEASUREITEMSTRUCT mi{};
  mi.CtlID = 2134;
  mi.itemHeight = 13;
  EXPECT_EQ(FmCmmMessage(ctx_, nullptr, nullptr, WM_MEASUREITEM, 2134, reinterpret_cast<LPARAM>(&mi), nullptr), 1);
  EXPECT_EQ(mi.itemHeight, 26u);
  mi.CtlID = 2001;
  EXPECT_EQ(FmCmmMessage(ctx_, nullptr, nullptr, WM_MEASUREITEM, 2001, reinterpret_cast<LPARAM>(&mi), nullptr), 0);
}

TEST_F(Cmm, IntentFollowsTheIcmTypeAndObject) {
  struct Case {
    uint64_t mode, type, object;
    WORD intent;  // the setting of the first intent control afterwards
  };
  const Case cases[] = {
      {0, 1, 0, 132},                                // no adjustment: left as it was
      {1, 0, 2, 132}, {1, 1, 0, 958}, {1, 2, 1, 959}, {1, 1, 2, 960},
      {1, 1, 3, 132},                                // no such object: left
      {1, 3, 0, 132},                                // no such type: left
  };
  CONTROL_DESC* intent = Control(1021, 2574);
  ASSERT_NE(intent, nullptr);
  for (const Case& c : cases) {
    intent->item = StgFindItem(ctx_, sid::rdmICMIntent);
    StgSetValue(ctx_, sid::rdmAdjustMode, c.mode);
    StgSetValue(ctx_, sid::rdmICMType, c.type);
    StgSetValue(ctx_, sid::rdmAdjustObject, c.object);
    EXPECT_EQ(FmCmmCommand(ctx_, 110, nullptr), 1);
    EXPECT_EQ(intent->item->id, c.intent) << c.mode << " " << c.type << " " << c.object;
  }
}

TEST_F(Cmm, ProfileDialogsStartEmptyAfterAChange) {
  Control(4011, 2823)->item = StgFindItem(ctx_, sid::wdmUserSetName);
  Control(4011, 2825)->item = StgFindItem(ctx_, sid::wdmPresetComment);
  DIALOG_DESC* page = StgFindDialog(ctx_, 4011);
  auto text = [&](WORD id) {
    WCHAR buf[1025] = {};
    CtlGetTextById(ctx_, id, buf);
    return std::u16string(buf);
  };
  for (bool raised : {false, true}) {
    CtlSetTextById(ctx_, 2823, u"Old");
    CtlSetTextById(ctx_, 2825, u"C:\\p\\old.kcm");
    if (raised) StgRaiseChangeFlags(ctx_, 0x10000000);
    EXPECT_EQ(FmCmmMessage(ctx_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
    EXPECT_EQ(text(2823), raised ? u"" : u"Old");
    EXPECT_EQ(text(2825), raised ? u"" : u"C:\\p\\old.kcm");
    EXPECT_EQ(StgGetChangeFlags(ctx_) & 0x10000000, 0u);
  }
  // The browse button lends the file dialog the profile kind for its run only.
  DIALOG_DESC* files = StgFindDialog(ctx_, 4003);
  ASSERT_NE(files, nullptr);
  WORD kind = files->kind;
  EXPECT_EQ(FmCmmMessage(ctx_, page, Control(4011, 2826), WM_COMMAND, 2826, 0, nullptr), 1);
  EXPECT_EQ(files->kind, kind);
  EXPECT_EQ(FmCmmMessage(ctx_, page, Control(4011, 2826), WM_COMMAND, 2825, 0, nullptr), 0) << "another control's command";
}

TEST_F(Cmm, UserEntryNameAndSaveFollowTheUserMacro) {
  const WCHAR* section = CfgGetPresetSection(ctx_);
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityList2Name", u"Posters", CfgGetIniPath(ctx_)));
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityList2", u"C:\\q\\two.rsr", CfgGetIniPath(ctx_)));
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\q\\two.rsr", host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  ITEM_DESC* name = StgFindItem(ctx_, sid::wdmUserSetName);
  ASSERT_NE(name, nullptr);
  struct Case {
    uint64_t use, macro;  // rdmUseUserMacro, stored rdmUserPrintMacro
    bool entry2;
  };
  for (Case c : {Case{0, 34, false}, Case{1, 31, false}, Case{1, 34, true}}) {
    StgSetString(ctx_, name, u"before");
    std::filesystem::remove(host);
    StgSetValue(ctx_, sid::rdmUseUserMacro, c.use);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, c.macro);
    EXPECT_EQ(FmCmmCommand(ctx_, 311, nullptr), 1);
    WCHAR text[64] = {};
    StgGetString(ctx_, name, text);
    EXPECT_EQ(std::u16string(text), c.entry2 ? u"Posters" : u"before") << c.use << " " << c.macro;
    EXPECT_EQ(FmCmmCommand(ctx_, 325, nullptr), 1);
    // The settings go into a file of their own, which entry 2 then names; the file it named is not written.
    WCHAR stored[CFG_MAX_PATH] = {};
    CfgIniGetString(section, u"QualityList2", u"", stored, CFG_MAX_PATH, CfgGetIniPath(ctx_));
    EXPECT_EQ(kvp::WView(stored) != u"C:\\q\\two.rsr" && CfgFileExists(stored), c.entry2) << "the settings saved into entry 2";
    EXPECT_FALSE(std::filesystem::exists(host));
  }
}

TEST_F(Cmm, UserEntryBoxActsOnlyWhenItDisagreesWithItsSetting) {
  HWND w = OpenPage(1006);
  ASSERT_NE(w, nullptr);
  DIALOG_DESC* page = StgFindDialog(ctx_, 1006);
  CONTROL_DESC* box = Control(1006, 2133);
  struct Case {
    UINT state;
    uint64_t before;
    int answer;
  };
  for (Case c : {Case{BST_CHECKED, 1, 0}, Case{BST_UNCHECKED, 0, 0}, Case{BST_CHECKED, 0, 1}, Case{BST_UNCHECKED, 1, 1}}) {
    StgSetValue(ctx_, sid::rdmUseUserMacro, c.before);
    CheckDlgButton(w, 2133, c.state);
    EXPECT_EQ(FmQualityPageMessage(ctx_, page, box, WM_COMMAND, 2133, 0, nullptr), c.answer) << c.state << c.before;
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmUseUserMacro, nullptr), c.state == BST_CHECKED ? 1u : 0u);
  }
}

TEST_F(Cmm, PagesOpenWithTheBindingOfTheAdjustedObject) {
  struct Case {
    uint64_t mode, object;
    WORD dither;  // the setting of the dithering control after the page opened
  };
  DIALOG_DESC* user = StgFindDialog(ctx_, 1021);
  for (Case c : {Case{0, 2, 137}, Case{1, 1, 968}, Case{1, 0, 967}, Case{1, 7, 967}, Case{2, 2, 967}}) {
    // Each case starts from the previous binding: "nothing" leaves the one before (text).
    StgSetValue(ctx_, sid::rdmAdjustMode, c.mode);
    StgSetValue(ctx_, sid::rdmAdjustObject, c.object);
    EXPECT_EQ(FmCmmMessage(ctx_, user, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
    EXPECT_EQ(Control(1021, 2258)->item->id, c.dither) << c.mode << " " << c.object;
  }
  // The density dialog opens with no density type chosen.
  StgSetValue(ctx_, 1158, 1);
  EXPECT_EQ(FmCmmMessage(ctx_, StgFindDialog(ctx_, 4024), nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
  EXPECT_NE(StgGetValue(ctx_, 1158, nullptr), 1u);
  // Focus requests: the name edits of the user-quality and save dialogs; other pages go on to later rows.
  EXPECT_EQ(FmCmmMessage(ctx_, user, nullptr, 0x8007, 0, 0, nullptr), 1);
  EXPECT_EQ(FmCmmMessage(ctx_, StgFindDialog(ctx_, 1033), nullptr, 0x8007, 0, 0, nullptr), 1);
  EXPECT_EQ(FmCmmMessage(ctx_, StgFindDialog(ctx_, 1002), nullptr, 0x8007, 0, 0, nullptr), 0);
}

namespace {

// A quality entry stored into an entry the list does not hold yet gets a file of its own and is listed
// after the stored ones, with its name; on a full disk nothing is listed. (The save dialog offers eight
// entries while the model installs one.)
TEST_F(Cmm, AQualityEntryBeyondTheListIsAddedWithItsOwnFile) {
  const WCHAR* section = CfgGetPresetSection(ctx_);
  const WCHAR* ini = CfgGetIniPath(ctx_);
  WCHAR folder[CFG_MAX_PATH] = {};
  ASSERT_TRUE(CfgMakeUserSettingsPath(folder, u"zero.rsq", CFG_MAX_PATH, ctx_));
  std::string host;
  ASSERT_EQ(kvp::MapPath(folder, host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityList0", folder, ini));
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityList0Name", u"Zero", ini));
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityCount", u"1", ini));
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmUserSetName), u"QE");
  auto get = [&](const char16_t* key) {
    WCHAR v[300] = {};
    CfgIniGetString(section, key, u"<none>", v, 300, ini);
    return std::u16string(v);
  };
  kvp::test::FailWritesFrom(1);
  EXPECT_EQ(FmSaveQualityByIndex(ctx_, 1), 0);
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(get(u"QualityCount"), u"1");
  EXPECT_EQ(get(u"QualityList1"), u"<none>");

  EXPECT_EQ(FmSaveQualityByIndex(ctx_, 1), 1);
  EXPECT_EQ(get(u"QualityCount"), u"2");
  EXPECT_EQ(get(u"QualityList1Name"), u"QE");
  const std::u16string file = get(u"QualityList1");
  EXPECT_NE(file, get(u"QualityList0"));
  EXPECT_TRUE(CfgFileExists(file.c_str())) << kvp::ToUtf8(file);
  EXPECT_EQ(get(u"QualityList0Name"), u"Zero");
}

// The colour settings stored into the quality entry the document chose (command 325) go into that entry's
// file wherever another program moved it since it was chosen, never into the entry that took its number;
// into none when it is gone.
TEST_F(Cmm, TheChosenQualityEntryTakesTheSettingsWhereverItMoved) {
  const WCHAR* section = CfgGetPresetSection(ctx_);
  const WCHAR* ini = CfgGetIniPath(ctx_);
  std::u16string files[3];
  const char16_t* names[3] = {u"Zero", u"One", u"Two"};
  for (int n = 0; n < 3; ++n) {
    WCHAR path[CFG_MAX_PATH] = {};
    ASSERT_TRUE(CfgMakeUserSettingsPath(path, (u"q" + std::u16string(1, char16_t(u'0' + n)) + u".rsq").c_str(), CFG_MAX_PATH, ctx_));
    files[n] = path;
  }
  std::string host;
  ASSERT_EQ(kvp::MapPath(files[0].c_str(), host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "the chosen entry deleted" : "the entry before it deleted");
    for (const std::u16string& f : files) ASSERT_TRUE(kvtest::Gone(CfgDeleteFile(f.c_str())));
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.clear();
                for (int n = 0; n < 3; ++n) {
                  CFG_STORED_ENTRY& e = entries.emplace_back();
                  e.Set(u"", files[n]);
                  e.Set(u"Name", names[n]);
                }
                return 1;
              }),
              CFG_LIST_STORED);
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 33);  // "One"
    SETTING_CONTEXT* other = StgCreateContextEx(ctx_->printer, ctx_->printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(CfgChangeStoredList(other, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.erase(entries.begin() + (gone ? 1 : 0));
                return 1;
              }),
              CFG_LIST_STORED);
    StgReleaseContext(other, STG_RELEASE_FREE);
    EXPECT_EQ(FmCmmCommand(ctx_, 325, nullptr), 1);
    // The entry "One", wherever it is now, names a file of its own that holds the settings; no other
    // entry's file is written.
    std::u16string one;
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx_, CFG_LIST_QUALITY))
      if (const std::u16string* n = e.Find(u"Name"); n && *n == u"One") one = *e.Find(u"");
    EXPECT_EQ(!one.empty() && one != files[1] && CfgFileExists(one.c_str()), !gone) << kvp::ToUtf8(one);
    for (const std::u16string& f : files) EXPECT_FALSE(CfgFileExists(f.c_str())) << kvp::ToUtf8(f);
    WCHAR count[8] = {};
    CfgIniGetString(section, u"QualityCount", u"", count, 8, ini);
    EXPECT_EQ(std::u16string(count), u"2");
  }
}

// The printer's quality list as it holds the shipped entry only: "Fine lines", with a file of its own.
class CmmQualitySave : public Cmm {
 protected:
  void SetUp() override {
    Cmm::SetUp();
    WCHAR path[CFG_MAX_PATH] = {};
    ASSERT_TRUE(CfgMakeUserSettingsPath(path, u"fine.rsq", CFG_MAX_PATH, ctx_));
    shipped_ = path;
    ASSERT_EQ(kvp::MapPath(path, host_), 0u);
    std::filesystem::create_directories(std::filesystem::path(host_).parent_path());
    StoreShipped();
  }
  // The list holds the shipped entry alone again, and the document chooses it in the "Standard" mode.
  void StoreShipped() {
    std::ofstream(host_, std::ios::binary) << "[x]\r\nrdmDstResolutionW=600\r\n";
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.clear();
                CFG_STORED_ENTRY& e = entries.emplace_back();
                e.Set(u"", shipped_);
                e.Set(u"Name", u"Fine lines");
                return 1;
              }),
              CFG_LIST_STORED);
    StgSetValue(ctx_, sid::rdmPrintMacro, 0);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 32);
  }
  std::string Shipped() {
    std::ifstream in(host_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names of the entries stored, in list order.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx_, CFG_LIST_QUALITY))
      names.push_back(e.Find(u"Name") ? *e.Find(u"Name") : u"");
    return names;
  }
  // "Save..." of the print-quality page, the save dialog's row `row` chosen and `name` typed, then OK and
  // what `afterOk` queues.
  void Save(HWND page, int row, const char16_t* name, const std::function<void()>& afterOk = {}) {
    kvp::ui::ScriptSelect(2457, row);
    kvp::ui::ScriptType(2455, name);
    kvp::ui::ScriptPressOk();
    if (afterOk) afterOk();
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(2136, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 2136)));
    kvp::ui::RunUntilIdle();
  }
  std::u16string shipped_;
  std::string host_;
};

// After the settings are saved into a row of their own (slot 2), the page shows what the document now
// prints with: the print mode "User settings" and that entry highlighted, no longer "Standard" and the
// entry highlighted before; the settings name them. A row no entry holds yet asks nothing.
TEST_F(CmmQualitySave, AfterASaveThePageShowsTheChoiceInForce) {
  HWND page = OpenPage(1006);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, 2134);
  ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  ASSERT_EQ(IsDlgButtonChecked(page, 2122), UINT(BST_CHECKED));
  kvp::ui::ClearLogs();
  Save(page, 1, u"Q300");
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty()) << "a row not stored asks nothing";
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Fine lines", u"Q300"}));
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmUserPrintMacro, nullptr), 33u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrintMacro, nullptr), 64u);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1) << "the entry saved into is highlighted";
  EXPECT_EQ(IsDlgButtonChecked(page, 2481), UINT(BST_CHECKED)) << "User settings";
  EXPECT_EQ(IsDlgButtonChecked(page, 2122), UINT(BST_UNCHECKED)) << "Standard";
}

// OK in the quality settings dialog (the page's "Quality settings...") makes its settings the document's: the
// page shows what the document now prints with, the print mode "User settings", no longer "Standard", as
// after a Save. Cancel changes nothing, on the page or in the document.
TEST_F(CmmQualitySave, AfterTheQualityDialogsOkThePageShowsTheChoiceInForce) {
  const struct {
    const char* what;
    bool ok;
  } cases[] = {{"OK", true}, {"cancelled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreShipped();
    HWND page = OpenPage(1006);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(IsDlgButtonChecked(page, 2122), UINT(BST_CHECKED));
    const uint64_t resolution = StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr);
    kvp::ui::ClearLogs();
    kvp::ui::ScriptSelectText(3382, u"300 dpi");
    if (c.ok) kvp::ui::ScriptPressOk();
    else kvp::ui::ScriptPressCancel();
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(2137, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 2137)));
    kvp::ui::RunUntilIdle();
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr), c.ok ? 300u : resolution);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrintMacro, nullptr), c.ok ? 64u : 0u);
    EXPECT_EQ(IsDlgButtonChecked(page, 2481), UINT(c.ok ? BST_CHECKED : BST_UNCHECKED)) << "User settings";
    EXPECT_EQ(IsDlgButtonChecked(page, 2122), UINT(c.ok ? BST_UNCHECKED : BST_CHECKED)) << "Standard";
    DestroyWindow(page);
  }
}

// A save into the row of a stored entry (the shipped "Fine lines") replaces it: the save dialog asks first,
// naming the entry and its file. Not OK: the dialog stays open, and once it is cancelled
// nothing is replaced (the entry, its file and the page's choices as they were). OK: the entry is replaced.
TEST_F(CmmQualitySave, ASaveOverAStoredEntryAsksFirst) {
  struct Case {
    const char* name;
    int answer;
    std::vector<std::u16string> names;  // the entries stored afterwards
  } cases[] = {{"answered no", IDCANCEL, {u"Fine lines"}}, {"answered yes", IDOK, {u"Mine"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreShipped();
    HWND page = OpenPage(1006);
    ASSERT_NE(page, nullptr);
    const std::string before = Shipped();
    kvp::ui::ClearLogs();
    bool stayedOpen = false;
    Save(page, 0, u"Mine", [&] {
      kvp::ui::ScriptAnswer(c.answer);
      if (c.answer == IDOK) return;
      kvp::ui::ScriptCall([&] { stayedOpen = GetDlgItem(GetActiveWindow(), 2457) != nullptr; });
      kvp::ui::ScriptPressCancel();
    });
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    const auto log = kvp::ui::MessageBoxLog();
    EXPECT_EQ(log.size(), 1u) << "the question";
    // It names the entry replaced, as its row shows it, and the file that holds it.
    std::u16string asked = Load(10112, 1025, 0);
    for (const std::u16string& insert : {std::u16string(u"Fine lines"), shipped_}) asked.replace(asked.find(u"%s"), 2, insert);
    for (const auto& box : log) {
      EXPECT_EQ(box.text, asked);
      EXPECT_EQ(box.type, UINT(MB_ICONEXCLAMATION | MB_OKCANCEL));
    }
    EXPECT_EQ(Names(), c.names);
    if (c.answer != IDOK) {
      EXPECT_TRUE(stayedOpen) << "the save dialog stays for another row";
      EXPECT_EQ(*CfgReadStoredList(ctx_, CFG_LIST_QUALITY)[0].Find(u""), shipped_);
      EXPECT_EQ(Shipped(), before);
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrintMacro, nullptr), 0u);
      EXPECT_EQ(IsDlgButtonChecked(page, 2122), UINT(BST_CHECKED));
    }
    DestroyWindow(page);
  }
}

// The save dialog's rows are one reading of the entries: another program's delete of the entry above,
// made just before any read of the save's road (the window between the identities the dialog notes as it
// opens and the names its rows draw among them; a program that heeds the lock waits while the dialog holds
// it), never turns the store from the row showing one entry onto another: the entry the chosen row showed
// takes the settings and the name typed, and no other entry changes.
TEST_F(CmmQualitySave, AnEntryDeletedAboveAtAnyReadTurnsNoStoreOntoAnother) {
  const char16_t* names[3] = {u"A", u"B", u"C"};
  std::u16string files[3];
  for (int n = 0; n < 3; ++n) {
    WCHAR path[CFG_MAX_PATH] = {};
    ASSERT_TRUE(CfgMakeUserSettingsPath(path, (std::u16string(names[n]) + u".rsq").c_str(), CFG_MAX_PATH, ctx_));
    files[n] = path;
  }
  unsigned reads = 0;
  for (unsigned n = 1; n < 2000; ++n) {
    SCOPED_TRACE("the delete before read " + std::to_string(n));
    for (const std::u16string& f : files) {
      std::string host;
      ASSERT_EQ(kvp::MapPath(f.c_str(), host), 0u);
      std::ofstream(host, std::ios::binary) << "[x]\r\nrdmDstResolutionW=600\r\n";
    }
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.clear();
                for (int k = 0; k < 3; ++k) {
                  CFG_STORED_ENTRY& e = entries.emplace_back();
                  e.Set(u"", files[k]);
                  e.Set(u"Name", names[k]);
                }
                return 1;
              }),
              CFG_LIST_STORED);
    StgSetValue(ctx_, sid::rdmPrintMacro, 0);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 32);
    const DWORD above = CfgReadStoredListIds(ctx_, CFG_LIST_QUALITY).at(0);
    HWND page = OpenPage(1006);
    ASSERT_NE(page, nullptr);
    bool made = false;
    std::function<void()> other = [&] {
      if (StgHoldsSharedFiles()) return kvp::test::AtRead(1, other);
      made = true;
      EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                  const int at = CfgFindEntry(entries, above);
                  if (at < 0) return CFG_LIST_GONE;
                  entries.erase(entries.begin() + at);
                  return 1;
                }),
                CFG_LIST_STORED);
    };
    kvp::ui::ClearLogs();
    kvp::test::AtRead(n, other);
    // The name the second row shows as the user picks it: the entry the user stores into.
    std::u16string shown;
    kvp::ui::ScriptCall([&] { shown = uitest::RowTextDrawn(2457, 1); });
    Save(page, 1, u"Mine", [] { kvp::ui::ScriptAnswer(IDOK); });
    kvp::test::AtRead(0, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    kvp::ui::ScriptReset();
    DestroyWindow(page);
    if (!made) break;  // the road made fewer reads
    reads = n;
    std::vector<std::u16string> expected = {u"B", u"C"};
    const auto at = std::find(expected.begin(), expected.end(), shown);
    EXPECT_NE(at, expected.end()) << "the second row showed " << kvp::ToUtf8(shown);
    if (at != expected.end()) *at = u"Mine";
    EXPECT_EQ(Names(), expected) << "the second row showed " << kvp::ToUtf8(shown);
    if (HasFailure()) break;
  }
  EXPECT_GT(reads, 2u);
}

}  // namespace

// Dialog 4010's list is one reading of the profiles: another program's delete of a profile above the
// one chosen, made just before any read of the dialog's (the window between the profiles' identities and
// their rows among them; a program that heeds the lock waits while the dialog holds it), never shows a
// row's name with another profile's identity: the delete of the profile a row shows hits that profile.
TEST_F(CmmColour, AProfileDeletedAboveAtAnyReadOfTheListTurnsNoDeleteOntoAnother) {
  WriteFile(u"C:\\p\\good.kcm", Good(60));
  if (HasFatalFailure()) return;
  auto names = [&] {
    std::vector<std::u16string> out;
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx_, CFG_LIST_CMM))
      if (const std::u16string* n = e.Find(u"rdmColorMatchingMode")) out.push_back(*n);
    return out;
  };
  unsigned reads = 0;
  for (unsigned n = 1; n < 2000; ++n) {
    SCOPED_TRACE("the delete before read " + std::to_string(n));
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [](std::vector<CFG_STORED_ENTRY>& entries) {
                entries.clear();
                return 1;
              }),
              CFG_LIST_STORED);
    Profiles(4, u"16");
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [](std::vector<CFG_STORED_ENTRY>& entries) {
                for (CFG_STORED_ENTRY& e : entries) e.Set(u"wdmColorProfilePath", u"C:\\p\\good.kcm");
                return 1;
              }),
              CFG_LIST_STORED);
    const DWORD above = CfgReadStoredListIds(ctx_, CFG_LIST_CMM).at(0);
    bool made = false;
    std::function<void()> other = [&] {
      if (StgHoldsSharedFiles()) return kvp::test::AtRead(1, other);
      made = true;
      EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                  const int at = CfgFindEntry(entries, above);
                  if (at < 0) return CFG_LIST_GONE;
                  entries.erase(entries.begin() + at);
                  return 1;
                }),
                CFG_LIST_STORED);
    };
    StgSetValue(ctx_, sid::rdmColorMatchingMode, 202);  // the list opens with its third row chosen
    kvp::ui::ClearLogs();
    kvp::test::AtRead(n, other);
    // The name the chosen row shows: the profile the user deletes.
    std::u16string shown;
    kvp::ui::ScriptCall([&] {
      const DIALOG_DESC* page = StgFindDialog(ctx_, 4010);
      HWND list = page && page->window ? GetDlgItem(static_cast<HWND>(page->window), 2256) : nullptr;
      const LRESULT row = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : -1;
      WCHAR text[STG_CMM_TEXT_CHARS] = {};
      if (row >= 0) SendMessageW(list, CB_GETLBTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
      shown = text;
    });
    kvp::ui::ScriptClick(3309);
    kvp::ui::ScriptPressOk();
    DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
    kvp::test::AtRead(0, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    kvp::ui::ScriptReset();
    if (!made) break;  // the dialog made fewer reads
    reads = n;
    EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
    std::vector<std::u16string> left = {u"P1", u"P2", u"P3"};
    left.erase(std::remove(left.begin(), left.end(), shown), left.end());
    EXPECT_EQ(left.size(), 2u) << "the chosen row showed " << kvp::ToUtf8(shown);
    EXPECT_EQ(names(), left) << "the chosen row showed " << kvp::ToUtf8(shown);
    if (HasFailure()) break;
  }
  EXPECT_GT(reads, 2u);
}

// Dialog 4010 names the profile its chosen row showed by the profile's identity: another program's change
// of the list made after the list was shown (a profile above it deleted, the profile itself deleted, one
// added, two exchanged) neither turns the change or the delete onto another profile nor changes any other;
// a profile gone meanwhile stores nothing, and the user is told that another program changed the list
// (for a change, before its dialog opens).
TEST_F(CmmColour, AChangeNamesTheProfileItsRowShowed) {
  struct Road {
    const char* name;
    int button;  // 3308 change (the name typed), 3309 delete
  };
  const Road roads[] = {{"change", 3308}, {"delete", 3309}};
  WriteFile(u"C:\\p\\good.kcm", Good(60));
  if (HasFatalFailure()) return;
  const std::u16string nameKey = u"rdmColorMatchingMode", chosen = u"P2";
  for (const Road& road : roads) {
    for (kvtest::Interleaving how : kvtest::kInterleavings) {
      SCOPED_TRACE(std::string(road.name) + ", " + kvtest::NameOf(how));
      ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [](std::vector<CFG_STORED_ENTRY>& entries) {
                  entries.clear();
                  return 1;
                }),
                CFG_LIST_STORED);
      Profiles(4, u"16");
      ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, [](std::vector<CFG_STORED_ENTRY>& entries) {
                  for (CFG_STORED_ENTRY& e : entries) e.Set(u"wdmColorProfilePath", u"C:\\p\\good.kcm");
                  return 1;
                }),
                CFG_LIST_STORED);
      const kvtest::SeenList before = kvtest::SeeList(CfgReadStoredList(ctx_, CFG_LIST_CMM), nameKey);
      kvtest::SeenList expected = kvtest::AfterInterleaving(how, before, chosen);
      const auto x = std::find_if(expected.begin(), expected.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
      const bool gone = x == expected.end();
      if (!gone && road.button == 3309) expected.erase(x);
      if (!gone && road.button == 3308) {
        x->name = u"N2";
        x->held.clear();
      }
      for (kvtest::SeenEntry& e : expected)
        if (e.name == kvtest::kAddedName) e.serial = 0;
      StgSetValue(ctx_, sid::rdmColorMatchingMode, 202);  // the list shows P2 chosen
      kvp::ui::ClearLogs();
      // The other program's change falls after the dialog filled its list.
      kvp::ui::ScriptCall([&] {
        EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_CMM, kvtest::InterleavedChange(how, nameKey, chosen)), CFG_LIST_STORED);
      });
      kvp::ui::ScriptClick(road.button);
      if (road.button == 3308 && !gone) {
        kvp::ui::ScriptType(2823, u"N2");
        for (int i = 0; i < 2; ++i) kvp::ui::ScriptKey(2823, VK_DELETE);  // the old name, after the typed one
        kvp::ui::ScriptPressOk();
      }
      if (gone) kvp::ui::ScriptAnswer(IDOK);
      kvp::ui::ScriptPressOk();
      DlgOpenSubDialog(ctx_, 4, 4010, nullptr);
      EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
      kvp::ui::ScriptReset();
      std::vector<std::u16string> told;
      for (const auto& box : kvp::ui::MessageBoxLog()) told.push_back(box.text);
      EXPECT_EQ(told, gone ? std::vector<std::u16string>{Load(10072, 1025, 0)} : std::vector<std::u16string>{});
      kvtest::ExpectSameList(kvtest::SeeList(CfgReadStoredList(ctx_, CFG_LIST_CMM), nameKey), expected);
    }
  }
}
