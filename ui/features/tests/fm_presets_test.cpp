// The presets module: the stored list's entry operations, the maintenance dialog's buttons and their
// greying, the save dialog's decisions, the preset combos and the icon list with its pop-up menu.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "features/fm_presets.h"
#include "kvplat/answer.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/heap.h"
#include "kvplat/menu.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "sheets/ctl_lists.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_proc.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

namespace fs = std::filesystem;
using uitest::PreparedSheetsTest;

namespace {

class Presets : public PreparedSheetsTest {
 protected:
  void SetUp() override {
    PreparedSheetsTest::SetUp();
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
    fs::create_directories(fs::path(host).parent_path());
  }
  const WCHAR* Section() { return CfgGetPresetSection(ctx_); }
  void Put(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(CfgIniWriteString(Section(), key.c_str(), value.c_str(), CfgGetIniPath(ctx_)));
  }
  std::u16string Get(const std::u16string& key) {
    WCHAR buf[1025] = {};
    CfgIniGetString(Section(), key.c_str(), u"", buf, 1025, CfgGetIniPath(ctx_));
    return std::u16string(kvp::WView(buf));
  }
  static std::u16string Key(int k) {
    std::string s = "PresetList" + std::to_string(k);
    return std::u16string(s.begin(), s.end());
  }
  static std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // `names.size()` entries, entry k with file "C:\fk.rst" and comment "ck"; "Count" as given (default: all).
  void Entries(const std::vector<std::u16string>& names, int count = -1) {
    for (size_t k = 0; k < names.size(); ++k) {
      Put(Key(int(k)), U("C:\\f" + std::to_string(k) + ".rst"));
      Put(Key(int(k)) + u"Name", names[k]);
      Put(Key(int(k)) + u"Comment", U("c" + std::to_string(k)));
    }
    Put(u"Count", U(std::to_string(count < 0 ? int(names.size()) : count)));
    // Each entry's file holds the current settings, so that selecting it loads them.
    for (int k = 0; k < int(names.size()) && k < 16; ++k) ASSERT_EQ(FmSavePresetFileByIndex(ctx_, k), 1) << k;
  }
  std::vector<std::u16string> Names(int n) {
    std::vector<std::u16string> out;
    for (int k = 0; k < n; ++k) out.push_back(Get(Key(k) + u"Name"));
    return out;
  }
  DIALOG_DESC* Page(WORD id) {
    DIALOG_DESC* page = StgFindDialog(ctx_, id);
    EXPECT_NE(page, nullptr) << id;
    return page;
  }
  CONTROL_DESC* Control(DIALOG_DESC* page, WORD id) {
    CONTROL_DESC* c = page ? StgFindControlById(ctx_, page, id) : nullptr;
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  // The page gets a window of its own, the list an owner-drawn list box without strings, as the
  // dialog templates make it, with one row an entry: the row holds the option whose string is the key.
  CONTROL_DESC* ListWithRows(WORD pageId, WORD listId, int rows) {
    DIALOG_DESC* page = Page(pageId);
    if (!page) return nullptr;
    HWND w = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    page->window = w;
    CONTROL_DESC* list = Control(page, listId);
    if (!list) return nullptr;
    HWND box = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED, 0, 0, 200,
                               200, w, reinterpret_cast<HMENU>(uintptr_t(listId)), nullptr, nullptr);
    for (int k = 0; k < rows; ++k) SendMessageW(box, LB_ADDSTRING, 0, LPARAM(119 + k));
    list->window = box;
    // As the list notes the presets it lists; the maintenance dialog, which changes them by their
    // identities, has the list given them first.
    if (pageId == 1007) KvGoOnAfterFailure(CfgRepairStoredList(ctx_, CFG_LIST_PRESETS), "a list not repaired is noted as stored");
    FmNoteShownPresets(ctx_, list);
    return list;
  }
  HWND Win(const CONTROL_DESC* c) { return static_cast<HWND>(c->window); }
  int Command(DIALOG_DESC* page, WORD id, WORD code = BN_CLICKED) {
    CONTROL_DESC* c = Control(page, id);
    return FmPresetsMessage(ctx_, page, c, WM_COMMAND, MAKEWPARAM(id, code), 0, nullptr);
  }
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (auto& m : kvp::ui::MessageBoxLog()) out.push_back(m.text);
    return out;
  }
  std::u16string Str(WORD id) { return Load(id); }
  // The WM_COMMAND ids posted to a window (taken off the queue).
  std::vector<WORD> PostedCommands(HWND w) {
    std::vector<WORD> out;
    MSG m;
    while (PeekMessageW(&m, w, WM_COMMAND, WM_COMMAND, PM_REMOVE)) out.push_back(LOWORD(m.wParam));
    return out;
  }
};

TEST_F(Presets, FindByNameAndDuplicatesLookAtNoMoreThanSixteenEntries) {
  struct Case {
    std::vector<std::u16string> names;
    int count;
    const char16_t* name;
    int preferred, found, duplicate;
  };
  std::vector<std::u16string> seventeen;
  for (int k = 0; k < 17; ++k) seventeen.push_back(U("n" + std::to_string(k)));
  seventeen[16] = u"n3";  // a repeat beyond the sixteenth entry does not count
  const Case cases[] = {
      {{u"Std", u"A", u"B"}, 3, u"B", -1, 2, -1},
      {{u"Std", u"A", u"A"}, 3, u"A", -1, 1, 2},
      {{u"Std", u"A", u"A"}, 3, u"A", 2, 2, 2},  // the preferred match is taken
      {{u"Std", u"A", u"a"}, 3, u"a", -1, 2, -1},  // names compare with their case
      {{u"Std", u"A", u"B"}, 3, u"C", -1, -1, -1},
      {{u"Std", u"A", u"B"}, 2, u"B", -1, -1, -1},  // only "Count" entries are stored
      {seventeen, 40, u"n16", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + kvp::WLen(c.name)));
    Entries(c.names, c.count);
    EXPECT_EQ(FmPresetCount(ctx_), std::min(c.count, 16));
    EXPECT_EQ(FmFindPresetByName(ctx_, c.name, c.preferred), c.found);
    EXPECT_EQ(FmFindDuplicatePresetName(ctx_), c.duplicate);
  }
  // The dialog is told of a repeat with 0x8004 and the entry's index.
  Entries({u"Std", u"A", u"B", u"A"});
  HWND w = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(FmPostDuplicatePresetName(ctx_, w, -1), 3);
  MSG m{};
  ASSERT_TRUE(PeekMessageW(&m, w, 0x8004, 0x8004, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Presets, SwapAndRemoveMoveFileNameAndComment) {
  Entries({u"Std", u"A", u"B"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FmSwapPresetEntries(ctx_, list, 1, 2), CFG_LIST_STORED);
  EXPECT_EQ(Get(Key(1)), u"C:\\f2.rst");
  EXPECT_EQ(Get(Key(1) + u"Name"), u"B");
  EXPECT_EQ(Get(Key(1) + u"Comment"), u"c2");
  EXPECT_EQ(Get(Key(2) + u"Name"), u"A");
  FmNoteShownPresets(ctx_, list);  // as the dialog shows the list again after a change
  EXPECT_EQ(FmDeletePresetEntry(ctx_, list, 2), CFG_LIST_STORED);
  EXPECT_EQ(Get(u"Count"), u"2");
  EXPECT_EQ(Get(Key(2)), u"");
  EXPECT_EQ(Get(Key(2) + u"Name"), u"");
  WCHAR text[1025];
  FmReadPresetListText(ctx_, list, 1, 2, text);
  EXPECT_EQ(std::u16string(text), u"c2");
  FmReadPresetListText(ctx_, list, 7, 1, text);  // no such row
  EXPECT_EQ(text[0], 0);
}

TEST_F(Presets, MoveAndDeleteNeverTouchTheFirstEntry) {
  struct Case {
    WORD button;
    int selected, moved;  // the row selected afterwards, -1 when nothing moved
  };
  const Case cases[] = {{2143, 2, 1}, {2143, 1, -1}, {2143, 0, -1}, {2144, 1, 2},
                        {2144, 3, -1}, {2144, 0, -1}, {2140, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " at row " << c.selected);
    Entries({u"Std", u"A", u"B", u"C"});
    CONTROL_DESC* list = ListWithRows(1007, 2139, 4);
    ASSERT_NE(list, nullptr);
    SendMessageW(Win(list), LB_SETCURSEL, WPARAM(c.selected), 0);
    DIALOG_DESC* page = Page(1007);
    int answer = Command(page, c.button);
    EXPECT_EQ(answer, c.button == 2140 ? 0 : 1);
    std::vector<std::u16string> names = Names(4);
    if (c.moved < 0) {
      EXPECT_EQ(names, (std::vector<std::u16string>{u"Std", u"A", u"B", u"C"}));
      continue;
    }
    EXPECT_EQ(names[0], u"Std");
    EXPECT_EQ(SendMessageW(Win(list), LB_GETCURSEL, 0, 0), c.moved);
    EXPECT_EQ(names[size_t(c.moved)], c.button == 2143 ? u"B" : u"A");
    EXPECT_EQ(StgGetOptionValue(ctx_, 1545, nullptr), DWORD(119 + c.moved));
    WCHAR name[1025] = {};
    CtlGetTextById(ctx_, 2145, name);
    EXPECT_EQ(std::u16string(name), names[size_t(c.moved)]) << "the moved entry's name is shown";
  }
}

TEST_F(Presets, DeleteNeedsTheAlertsOk) {
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    Entries({u"Std", u"A", u"B"});
    CONTROL_DESC* list = ListWithRows(1007, 2139, 3);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(Control(Page(1007), 2140)->ruleNode, nullptr) << "the delete button asks through its rules";
    SendMessageW(Win(list), LB_SETCURSEL, 1, 0);
    kvp::ui::ClearLogs();
    kvp::ui::ScriptAnswer(answer);
    EXPECT_EQ(Command(Page(1007), 2140), 1);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{Str(10016)}) << "only the question";
    if (answer == IDOK) {
      EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Std", u"B", u""}));
      EXPECT_EQ(Get(Key(1)), u"C:\\f2.rst");
      EXPECT_EQ(Get(u"Count"), u"2");
      EXPECT_EQ(SendMessageW(Win(list), LB_GETCURSEL, 0, 0), 1);
    } else {
      EXPECT_EQ(Names(3), (std::vector<std::u16string>{u"Std", u"A", u"B"}));
      EXPECT_EQ(Get(u"Count"), u"3");
    }
  }
}

TEST_F(Presets, LoadingFilesStopsAtSixteenEntriesAndKeepsBlanksOfOneFile) {
  std::string dir;
  ASSERT_EQ(kvp::MapPath(u"C:\\load", dir), 0u);
  fs::create_directories(dir);
  const WCHAR* printer = CfgGetPrinterName(ctx_);
  std::string section(printer, printer + kvp::WLen(printer));
  for (const char* f : {"one.rst", "two.rst", "three.rst", "my file.rst"}) {
    std::ofstream(dir + "/" + f) << "[" << section << "]\nwdmPresetComment=from " << f << "\n";
  }
  std::ofstream(dir + "/two.rst", std::ios::app) << "wdmPresetName=Second\n";
  std::vector<std::u16string> fourteen;
  for (int k = 0; k < 14; ++k) fourteen.push_back(U("p" + std::to_string(k)));
  Entries(fourteen);
  CONTROL_DESC* list = ListWithRows(1007, 2139, 14);
  ASSERT_NE(list, nullptr);
  const char16_t several[] = u"C:\\load\0one.rst\0two.rst\0three.rst\0";  // the folder, each name, a NUL more
  FmAddChosenPresetFiles(ctx_, Page(1007), list, several, 8);
  EXPECT_EQ(Get(u"Count"), u"16");
  EXPECT_EQ(Get(Key(14)), u"C:\\load\\one.rst");
  EXPECT_EQ(Get(Key(14) + u"Name"), u"one") << "a file without a name is named after itself";
  EXPECT_EQ(Get(Key(14) + u"Comment"), u"from one.rst");
  EXPECT_EQ(Get(Key(15) + u"Name"), u"Second");
  EXPECT_EQ(Get(Key(16)), u"") << "the third file is skipped";
  // One file whose name holds a blank stays one file (a fresh list: entries left beyond a count are
  // taken back into the list by its next change).
  EXPECT_TRUE(WritePrivateProfileStringW(Section(), nullptr, nullptr, CfgGetIniPath(ctx_)));
  Entries({u"Std"});
  const std::u16string one = u"C:\\load\\my file.rst";
  FmAddChosenPresetFiles(ctx_, Page(1007), list, one.c_str(), 8);
  EXPECT_EQ(Get(u"Count"), u"2");
  EXPECT_EQ(Get(Key(1)), one);
  EXPECT_EQ(Get(Key(1) + u"Name"), u"my file");
}

TEST_F(Presets, MaintenanceButtonsGreyByTheSelectedEntry) {
  Entries({u"Std", u"A", u"B", u"C"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 4);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* page = Page(1007);
  struct Case {
    int stored;
    bool up, down, del, save;
  };
  // Save writes the chosen entry: never the printer's own entry 0, nor an entry beyond the list, nor one
  // without a name.
  const Case cases[] = {{-1, false, false, false, false}, {0, false, false, false, false},
                        {1, false, true, true, true},     {2, true, true, true, true},
                        {3, true, false, true, true},     {4, false, false, false, false}};
  for (const Case& c : cases) {
    for (const char16_t* name : {u"A", u""}) {
      SCOPED_TRACE(std::to_string(c.stored) + (name[0] ? " named" : " unnamed"));
      StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), name);
      StgSetValue(ctx_, 1545, uint64_t(int64_t(c.stored)));
      for (auto [id, available] : {std::pair<WORD, bool>{2143, c.up}, {2144, c.down}, {2140, c.del},
                                   {2705, c.save && name[0]}, {2142, true}}) {
        CONTROL_DESC* control = Control(page, id);
        ASSERT_NE(control, nullptr);
        control->state = 0x3;  // the show state stays
        MODULE_CONTROL_STATE_ARG arg{control, page, 0};
        EXPECT_EQ(FmPresetsNotify(ctx_, STG_EVENT_CONTROL_STATE, &arg, nullptr), 1) << id;
        EXPECT_EQ(arg.handled, 1u);
        EXPECT_EQ(control->state, available ? 0x3 : 0x7) << id;
      }
    }
  }
  // With sixteen rows the button to add files stays (pressed, it says the list is full); another
  // control is not answered.
  CONTROL_DESC* full = ListWithRows(1007, 2139, 16);
  MODULE_CONTROL_STATE_ARG arg{Control(page, 2142), page, 0};
  arg.control->state = 0x3;
  FmPresetsNotify(ctx_, STG_EVENT_CONTROL_STATE, &arg, nullptr);
  EXPECT_EQ(arg.control->state, 0x3);
  (void)full;
  kvp::ui::ClearLogs();
  Command(page, 2142);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Str(10049)});
  MODULE_CONTROL_STATE_ARG other{Control(page, 2145), page, 0};
  EXPECT_EQ(FmPresetsNotify(ctx_, STG_EVENT_CONTROL_STATE, &other, nullptr), 0);
  EXPECT_EQ(other.handled, 0u);
}

TEST_F(Presets, SaveDialogDecisions) {
  struct Case {
    int entries;
    DWORD current;
    const char16_t* name;
    WORD message;       // shown, 0 for none
    int reply;          // the answer to a question, 0 for none
    DWORD presetAfter;  // rdmPresetNo when the dialog may close, 0 when it stays
  };
  const Case cases[] = {
      {3, 121, u"A", 10052, 0, 0},       // the name of another preset than the current one
      {3, 118, u"", 10031, 0, 0},        // no name, for new settings or for the current preset
      {3, 121, u"", 10031, 0, 0},
      {16, 118, u"New", 10049, 0, 0},    // a new name with sixteen presets
      {3, 118, u"New", 0, 0, 118},       // a new name for unsaved settings: a new entry
      {3, 118, u"A", 10024, 0, 0},       // a read-only preset
      {3, 118, u"Std", 10024, 0, 0},     // the printer's own preset, never written
      {3, 119, u"Std", 10024, 0, 0},     // ... even while it is the current one
      {3, 118, u"B", 10032, IDNO, 0},    // a stored preset is to replace unsaved settings: asked first
      {3, 118, u"B", 10032, IDYES, 121},
      {3, 121, u"B", 0, 0, 121},         // the current preset's own name keeps it
      {3, 121, u"Fresh", 0, 0, 121},     // a new name while a preset is current overwrites that preset
      {3, 119, u"Fresh", 0, 0, 118},     // ... but the printer's own preset stays: a new entry takes it
      {3, 120, u"Fresh", 0, 0, 118},     // ... and so does a read-only one
  };
  DIALOG_DESC* page = Page(1032);
  const WCHAR* printer = CfgGetPrinterName(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " " << c.current << " " << c.reply);
    std::vector<std::u16string> names{u"Std", u"A", u"B"};
    while (int(names.size()) < c.entries) names.push_back(U("x" + std::to_string(names.size())));
    names.resize(size_t(c.entries));
    Entries(names);
    ASSERT_TRUE(CfgIniWriteString(printer, u"Readonly", u"1", u"C:\\f1.rst"));
    kvp::ui::ClearLogs();
    kvp::ui::ScriptReset();
    if (c.message) kvp::ui::ScriptAnswer(c.reply ? c.reply : IDOK);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, c.current);
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), c.name);
    int answer = FmPresetsMessage(ctx_, page, nullptr, WM_COMMAND, IDOK, 0, nullptr);
    EXPECT_EQ(Boxes(), c.message ? std::vector<std::u16string>{Str(c.message)} : std::vector<std::u16string>{});
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    EXPECT_EQ(answer, c.presetAfter ? 0 : 1) << "1 keeps the dialog open";
    if (c.presetAfter) {
      EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), c.presetAfter);
    }
  }
  (void)printer;
}

TEST_F(Presets, NameEditsWriteEveryEntryButTheFirst) {
  Entries({u"Std", u"A", u"B"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 3);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* page = Page(1007);
  // Leaving the name field and pressing Save write alike.
  for (auto [control, code, name] : {std::tuple<WORD, WORD, const char16_t*>{2145, EN_KILLFOCUS, u"Edited"},
                                     {2705, BN_CLICKED, u"Saved"}}) {
    for (int row : {0, 2}) {
      SCOPED_TRACE(std::to_string(control) + " row " + std::to_string(row));
      SendMessageW(Win(list), LB_SETCURSEL, WPARAM(row), 0);
      StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), name);
      EXPECT_EQ(Command(page, control, code), 1);
      EXPECT_EQ(Get(Key(row) + u"Name"), row ? name : u"Std");
    }
  }
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), u"Edited");
  EXPECT_EQ(Command(page, 2145, EN_KILLFOCUS), 1);
  // A read-only entry belongs to whoever marked it: its file and its list name stay as they are.
  ASSERT_TRUE(CfgIniWriteString(CfgGetPrinterName(ctx_), u"Readonly", u"1", u"C:\\f1.rst"));
  ASSERT_EQ(FmIsPresetWritableAt(ctx_, 1), 0);
  auto bytes = [] {
    std::string host;
    EXPECT_EQ(kvp::MapPath(u"C:\\f1.rst", host), 0u);
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  SendMessageW(Win(list), LB_SETCURSEL, 1, 0);
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), u"Edited");
  EXPECT_EQ(Command(page, 2145, EN_KILLFOCUS), 1);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(Get(Key(1) + u"Name"), u"A");
  // An empty name is refused with a warning and nothing is written.
  SendMessageW(Win(list), LB_SETCURSEL, 2, 0);
  kvp::ui::ClearLogs();
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), u"");
  EXPECT_EQ(Command(page, 2146, EN_KILLFOCUS), 1);
  EXPECT_EQ(Get(Key(2) + u"Name"), u"Edited");
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{Str(10031)});
}

// Saving under a preset's name proposes a free name for the copy, in the interface's language, that the
// machine's code page can keep: on a Western machine the Japanese prefix would be question marks, so a
// user's name gets a number and an installed preset's copy keeps the preset's text id, shown in Japanese
// all the same; the copy the dialog proposes is stored as proposed.
TEST_F(Presets, TheSaveDialogProposesAFreeCopysNameTheCodePageCanKeep) {
  Entries({u"Standard", u"A", u"Copy of A"});
  Put(Key(0) + u"NameId", u"14950");
  ITEM_DESC* name = StgFindItem(ctx_, sid::wdmPresetName);
  ASSERT_NE(name, nullptr);
  // What the name field shows after the proposal for a preset's name, and what the setting keeps.
  auto proposed = [&](const char16_t* from, std::u16string* kept = nullptr) {
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 118);
    StgSetString(ctx_, name, from);
    FmProposeSaveName(ctx_);
    WCHAR text[64] = {}, shown[64] = {};
    StgGetString(ctx_, name, text);
    if (kept) *kept = kvp::WView(text);
    CfgShownSettingText(ctx_, sid::wdmPresetName, text, shown, 64);
    return std::u16string(kvp::WView(shown));
  };
  auto pick = [](SETTING_CONTEXT*, WCHAR* file) { kvp::WCopy(file, CFG_MAX_PATH + 1, u"C:\\copy.rst"); };
  auto save = [](SETTING_CONTEXT*, int, const WCHAR*) { return 1; };
  EXPECT_EQ(proposed(u"Standard"), u"Copy of Standard");
  EXPECT_EQ(proposed(u"A"), u"Copy of A (2)") << "the first copy's name is taken";
  StgSetValue(ctx_, sid::rdmLanguageID, 0);  // the Japanese resource library
  CfgFreeContextLibraries(ctx_);
  EXPECT_EQ(proposed(u"A"), u"A (2)");
  std::u16string kept;
  EXPECT_EQ(proposed(u"Standard", &kept), u"\u30b3\u30d4\u30fc - \u6a19\u6e96");
  EXPECT_EQ(kept, u"Standard (1)");
  // Stored as proposed, the copy is listed in Japanese and keeps the preset's text id; the next copy's
  // name is the next free one.
  ASSERT_EQ(CfgAddPreset(ctx_, kept.c_str(), u"", pick, save), 3);
  EXPECT_EQ(Get(Key(3) + u"NameId"), u"14950:1");
  WCHAR listed[64] = {};
  CfgReadListEntryText(ctx_, Key(3).c_str(), u"Name", listed, 64);
  EXPECT_EQ(kvp::WView(listed), u"\u30b3\u30d4\u30fc - \u6a19\u6e96");
  EXPECT_EQ(proposed(u"Standard", &kept), u"\u30b3\u30d4\u30fc - \u6a19\u6e96 (2)");
  EXPECT_EQ(kept, u"Standard (2)");
  EXPECT_EQ(proposed(u"Standard (1)", &kept), u"\u30b3\u30d4\u30fc - \u6a19\u6e96 (2)") << "a copy's copy";
  // A name the user writes so on a machine whose code page holds the copy's name stays the user's.
  StgSetValue(ctx_, sid::rdmLanguageID, 1);
  CfgFreeContextLibraries(ctx_);
  WCHAR shown[64] = {};
  EXPECT_EQ(CfgShownSettingText(ctx_, sid::wdmPresetName, u"Standard (2)", shown, 64), 0);
  EXPECT_EQ(kvp::WView(shown), u"Standard (2)");
}

// A settings file whose name the code page cannot hold is refused where it is chosen: a message, and
// neither an entry nor a stray key of one.
TEST_F(Presets, ANameOutsideTheCodePageIsRefusedWithoutStrayKeys) {
  Entries({u"Std"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 1);
  ASSERT_NE(list, nullptr);
  kvp::ui::ClearLogs();
  const std::u16string file = u"C:\\\u56f3\u9762A3.rst";
  FmAddChosenPresetFiles(ctx_, Page(1007), list, file.c_str(), 3);
  EXPECT_EQ(Get(u"Count"), u"1");
  EXPECT_EQ(Get(Key(1)), u"");
  EXPECT_EQ(Get(Key(1) + u"Name"), u"");
  WCHAR* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 ERROR_NO_UNICODE_TRANSLATION, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{std::u16string(text)});
  LocalFree(text);
}

// The preset-name fields of the save and maintenance dialogs hold no more than the list keeps of a name:
// typing on at the limit adds nothing, so no name is cut short without a word.
TEST_F(Presets, NameFieldsHoldAtMostAStoredName) {
  constexpr int kStoredName = 36;  // characters of wdmPresetName
  for (auto [dialog, field] : {std::pair<WORD, int>{1032, 2452}, std::pair<WORD, int>{1007, 2145}}) {
    SCOPED_TRACE(dialog);
    HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr, nullptr, nullptr,
                                nullptr);
    ctx_->dialogInUse = SHORT(dialog);
    HWND w = CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(dialog), host, DlgProc,
                                reinterpret_cast<LPARAM>(ctx_));
    ASSERT_NE(w, nullptr);
    kvp::ui::RunUntilIdle();
    HWND edit = GetDlgItem(w, field);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, u"");
    SetFocus(edit);
    for (int i = 0; i < kStoredName + 9; ++i) SendMessageW(edit, WM_CHAR, WPARAM(u'a' + i % 26), 0);
    EXPECT_EQ(GetWindowTextLengthW(edit), kStoredName);
    DestroyWindow(w);
    DestroyWindow(host);
  }
}

int g_changed = 0;
LRESULT SheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PSM_CHANGED) ++g_changed;
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(Presets, RepickingTheCurrentPresetInACombo) {
  Entries({u"Std", u"A"});
  DIALOG_DESC* page = Page(1002);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SheetProc;
  wc.lpszClassName = u"PresetTestSheet";
  RegisterClassExW(&wc);
  HWND host = CreateWindowExW(0, u"PresetTestSheet", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  g_changed = 0;
  HWND w = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 100, 100, host, nullptr, nullptr, nullptr);
  page->window = w;
  CONTROL_DESC* combo = Control(page, 2036);
  ASSERT_NE(combo, nullptr);
  HWND box = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, w,
                             reinterpret_cast<HMENU>(uintptr_t(2036)), nullptr, nullptr);
  combo->window = box;
  for (int k = 0; k < 2; ++k) {
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Key(k).c_str()));
    SendMessageW(box, CB_SETITEMDATA, WPARAM(k), LPARAM(119 + k));
  }
  StgSetOptionValue(ctx_, sid::rdmPresetNo, 120);
  SendMessageW(box, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Command(page, 2036, CBN_SELCHANGE), 1);
  EXPECT_EQ(g_changed, 0) << "the current preset again changes nothing";
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), 120u);
  SendMessageW(box, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(Command(page, 2036, CBN_SELCHANGE), 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), 119u);
  EXPECT_EQ(g_changed, 1);
  // A command naming another control is not the combo's.
  EXPECT_EQ(FmPresetsMessage(ctx_, page, combo, WM_COMMAND, MAKEWPARAM(2037, 0), 0, nullptr), 0);
  // Settings no preset holds read as such in the combo, not as a blank; picking that entry loads nothing.
  auto selectedText = [box] {
    WCHAR text[64] = {};
    LRESULT s = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (s >= 0) SendMessageW(box, CB_GETLBTEXT, WPARAM(s), reinterpret_cast<LPARAM>(text));
    return std::u16string(text);
  };
  StgSetOptionValue(ctx_, sid::rdmPresetNo, 118);
  EXPECT_EQ(FmPresetsMessage(ctx_, page, combo, WM_INITDIALOG, 0, 0, nullptr), 1);
  EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 3);
  ASSERT_FALSE(Str(6100).empty());
  EXPECT_EQ(selectedText(), Str(6100));
  g_changed = 0;
  EXPECT_EQ(Command(page, 2036, CBN_SELCHANGE), 1);
  EXPECT_EQ(g_changed, 0);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), 118u);
  // A preset chosen again: only the presets are listed.
  StgSetOptionValue(ctx_, sid::rdmPresetNo, 120);
  EXPECT_EQ(FmPresetsMessage(ctx_, page, combo, WM_INITDIALOG, 0, 0, nullptr), 1);
  EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(selectedText(), u"A");
}

TEST_F(Presets, IconListDoubleClickAndMenuFollowTheButtonsState) {
  CONTROL_DESC* list = ListWithRows(1001, 2001, 2);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* page = Page(1001);
  HWND w = static_cast<HWND>(page->window);
  CONTROL_DESC* change = Control(page, 2003);
  CONTROL_DESC* maintain = Control(page, 2002);
  ASSERT_TRUE(change && maintain);
  for (WORD greyed : {0, 4}) {
    change->state = greyed;
    FmPresetsMessage(ctx_, page, list, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5), nullptr);
    EXPECT_EQ(PostedCommands(w), greyed ? std::vector<WORD>{} : std::vector<WORD>{2003}) << greyed;
  }
  // The right-click menu: maintenance at position 0, change at 1, each greyed with its button.
  struct Case {
    WORD changeState, maintainState;
    int pick;
    std::vector<WORD> posted;
    bool error;
  };
  const Case cases[] = {{0, 0, 20002, {20002}, false},
                        {4, 0, 20003, {20003}, false},
                        {4, 0, 20002, {}, true},
                        {0, 4, 20003, {}, true},
                        {0, 0, 0, {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    kvp::ui::ScriptReset();
    change->state = c.changeState;
    maintain->state = c.maintainState;
    kvp::ui::ScriptMenu(c.pick);
    EXPECT_EQ(FmPresetsMessage(ctx_, page, list, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5), nullptr), 0);
    EXPECT_EQ(PostedCommands(w), c.posted);
    EXPECT_EQ(kvp::ui::ScriptErrors().empty(), !c.error);
  }
  // The chosen item reaches the page as the button's command.
  kvp::ui::ScriptReset();
  FmPresetsMessage(ctx_, page, list, WM_COMMAND, 20003, 0, nullptr);
  EXPECT_EQ(PostedCommands(w), std::vector<WORD>{2002});
}

}  // namespace

namespace {

// The maintenance dialog's delete of Q3 among Q1..Q8, made to fail at every write in turn (as a full
// disk, or a process killed at that write, leaves the file): every entry keeps its own name and file and
// the user is told why; once the write goes through, the later entries move down with their files.
TEST_F(Presets, ADeleteInTheMaintenanceDialogGoesWholeOrNotAtAll) {
  Entries({u"Q1", u"Q2", u"Q3", u"Q4", u"Q5", u"Q6", u"Q7", u"Q8"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 8);
  ASSERT_NE(list, nullptr);
  const std::vector<std::u16string> names = Names(8);
  unsigned n = 1;
  for (; n < 40; ++n) {
    SCOPED_TRACE(n);
    SendMessageW(Win(list), LB_SETCURSEL, 2, 0);
    kvp::ui::ClearLogs();
    kvp::ui::ScriptAnswer(IDOK);
    kvp::test::FailWriteAt(n);
    EXPECT_EQ(Command(Page(1007), 2140), 1);
    const bool failed = kvp::test::WriteCount() >= n;
    kvp::test::FailWriteAt(0);
    if (!failed) break;
    EXPECT_EQ(Names(8), names);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Get(Key(k)), U("C:\\f" + std::to_string(k) + ".rst")) << k;
    EXPECT_EQ(Get(u"Count"), u"8");
    ASSERT_EQ(Boxes().size(), 2u) << "the question, then why nothing was deleted";
    EXPECT_FALSE(Boxes()[1].empty());
  }
  EXPECT_GT(n, 1u) << "the delete wrote nothing";
  EXPECT_EQ(Names(8), (std::vector<std::u16string>{u"Q1", u"Q2", u"Q4", u"Q5", u"Q6", u"Q7", u"Q8", u""}));
  EXPECT_EQ(Get(Key(2)), u"C:\\f3.rst");
  EXPECT_EQ(Get(Key(6)), u"C:\\f7.rst");
  EXPECT_EQ(Get(Key(7)), u"");
  EXPECT_EQ(Get(u"Count"), u"7");
}

// The maintenance dialog's list is one reading of the presets: another program's delete of a preset above,
// made just before any read of the dialog's road (the windows between the identities it notes, the rows it
// fills and the names its rows draw among them; a program that heeds the lock waits while the dialog holds
// it), never turns the delete of the preset a row shows onto another: that preset goes, and no other.
TEST_F(Presets, APresetDeletedAboveAtAnyReadTurnsNoDeleteOntoAnother) {
  unsigned reads = 0;
  for (unsigned n = 1; n < 3000; ++n) {
    SCOPED_TRACE("the delete before read " + std::to_string(n));
    Entries({u"P0", u"A", u"B", u"C"});
    if (HasFatalFailure()) return;
    const DWORD above = CfgReadStoredListIds(ctx_, CFG_LIST_PRESETS).at(1);
    bool made = false;
    std::function<void()> other = [&] {
      if (StgHoldsSharedFiles()) return kvp::test::AtRead(1, other);
      made = true;
      EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                  const int at = CfgFindEntry(entries, above);
                  if (at < 0) return CFG_LIST_GONE;
                  entries.erase(entries.begin() + at);
                  return 1;
                }),
                CFG_LIST_STORED);
    };
    kvp::ui::ClearLogs();
    kvp::test::AtRead(n, other);
    // The name the third row shows as the user picks it: the preset the user deletes.
    std::u16string shown;
    kvp::ui::ScriptCall([&] { shown = uitest::RowTextDrawn(2139, 2); });
    kvp::ui::ScriptSelect(2139, 2);
    kvp::ui::ScriptClick(2140);
    kvp::ui::ScriptAnswer(IDOK);
    kvp::ui::ScriptPressOk();
    DlgOpenSubDialog(ctx_, 4, 1007, nullptr);
    kvp::test::AtRead(0, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    kvp::ui::ScriptReset();
    if (!made) break;  // the road made fewer reads
    reads = n;
    std::vector<std::u16string> expected = {u"P0", u"B", u"C"};
    const auto at = std::find(expected.begin() + 1, expected.end(), shown);
    EXPECT_NE(at, expected.end()) << "the third row showed " << kvp::ToUtf8(shown);
    if (at != expected.end()) expected.erase(at);
    std::vector<std::u16string> names;
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx_, CFG_LIST_PRESETS))
      names.push_back(e.Find(u"Name") ? *e.Find(u"Name") : u"");
    EXPECT_EQ(names, expected) << "the third row showed " << kvp::ToUtf8(shown);
    if (HasFailure()) break;
  }
  EXPECT_GT(reads, 2u);
}

// Each list that shows the presets keeps the identities its own rows showed. Another program's change of
// the list after page 1001's preset list was filled, and a preset combo filled since (which notes the list
// as changed), never turn a choice from a row of that first list onto another preset: the preset the row
// showed is loaded wherever it is now; one removed since is refused in words, and nothing is loaded.
TEST_F(Presets, AChoiceFromAListLoadsThePresetItsRowShowedWhateverAnotherListReadSince) {
  enum class Other { DeleteAbove, SwapAbove, DeleteItsOwn };
  struct Case {
    const char* name;
    Other other;
    const char16_t* loaded;  // none: the choice is refused
    DWORD presetNo;
  };
  const Case cases[] = {
      {"a preset above deleted", Other::DeleteAbove, u"B", 120},
      {"a preset above moved below", Other::SwapAbove, u"B", 120},
      {"the row's own preset deleted", Other::DeleteItsOwn, nullptr, 119},
  };
  DIALOG_DESC* presets = Page(1001);
  DIALOG_DESC* paper = Page(1002);
  ASSERT_TRUE(presets && paper);
  HWND paperPage = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  paper->window = paperPage;
  CONTROL_DESC* combo = Control(paper, 2036);
  ASSERT_NE(combo, nullptr);
  combo->window = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, paperPage,
                                  reinterpret_cast<HMENU>(uintptr_t(2036)), nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entries({u"P0", u"A", u"B", u"C"});
    const std::vector<DWORD> ids = CfgReadStoredListIds(ctx_, CFG_LIST_PRESETS);
    ASSERT_EQ(ids.size(), 4u);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 119);
    CONTROL_DESC* list = ListWithRows(1001, 2001, 0);
    ASSERT_NE(list, nullptr);
    CtlPresetListInit(ctx_, presets, list);
    ASSERT_EQ(SendMessageW(Win(list), LB_GETCOUNT, 0, 0), 4);
    WCHAR shown[1025] = {};
    FmReadPresetListText(ctx_, list, 2, 1, shown);
    ASSERT_EQ(std::u16string(shown), u"B") << "the third row as the list is filled";
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                if (c.other == Other::SwapAbove) std::swap(entries[1], entries[2]);
                else entries.erase(entries.begin() + CfgFindEntry(entries, ids[c.other == Other::DeleteAbove ? 1 : 2]));
                return 1;
              }),
              CFG_LIST_STORED);
    EXPECT_EQ(FmPresetsMessage(ctx_, paper, combo, WM_INITDIALOG, 0, 0, nullptr), 1);
    ASSERT_EQ(SendMessageW(static_cast<HWND>(combo->window), CB_GETCOUNT, 0, 0), c.other == Other::SwapAbove ? 4 : 3);
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), u"before");
    kvp::ui::ClearLogs();
    SendMessageW(Win(list), LB_SETCURSEL, 2, 0);
    EXPECT_EQ(CtlPresetListCommand(ctx_, presets, list, MAKEWPARAM(2001, LBN_SELCHANGE), reinterpret_cast<LPARAM>(Win(list))), 1);
    WCHAR name[1025] = {};
    StgGetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), name);
    EXPECT_EQ(std::u16string(name), c.loaded ? c.loaded : u"before");
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), c.presetNo);
    const std::vector<std::u16string> boxes = Boxes();
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), Str(DLG_MSG_LIST_CHANGED)) != boxes.end(), !c.loaded);
    // The list shows the presets as stored now, the chosen one selected.
    if (c.loaded) {
      const LRESULT row = SendMessageW(Win(list), LB_GETCURSEL, 0, 0);
      FmReadPresetListText(ctx_, list, int(row), 1, shown);
      EXPECT_EQ(std::u16string(shown), c.loaded);
    }
  }
}

// The maintenance dialog changes the presets of its rows by their identities: on a list of an older file,
// whose entries have none yet, it deletes the preset of the row chosen like on any other.
TEST_F(Presets, TheMaintenanceDialogDeletesFromAListOfAnOlderFile) {
  Entries({u"P0", u"A", u"B", u"C"});
  ASSERT_EQ(Get(Key(2) + u"Serial"), u"") << "an older file's entries have no identity";
  kvp::ui::ClearLogs();
  kvp::ui::ScriptSelect(2139, 2);
  kvp::ui::ScriptClick(2140);
  kvp::ui::ScriptAnswer(IDOK);
  kvp::ui::ScriptPressOk();
  DlgOpenSubDialog(ctx_, 4, 1007, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  kvp::ui::ScriptReset();
  EXPECT_EQ(Names(4), (std::vector<std::u16string>{u"P0", u"A", u"C", u""}));
  EXPECT_EQ(Boxes().size(), 1u) << "the question only";
}

// A rename in the maintenance dialog on a full disk stores nothing and says so, rather than being taken
// silently and lost.
TEST_F(Presets, ARenameOnAFullDiskIsToldAndNothingIsStored) {
  Entries({u"Q1", u"Q2", u"Q3"});
  CONTROL_DESC* list = ListWithRows(1007, 2139, 3);
  ASSERT_NE(list, nullptr);
  SendMessageW(Win(list), LB_SETCURSEL, 1, 0);
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmPresetName), u"Renamed");
  kvp::ui::ClearLogs();
  kvp::test::FailWritesFrom(1);
  EXPECT_EQ(Command(Page(1007), 2145, EN_KILLFOCUS), 1);
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(Get(Key(1) + u"Name"), u"Q2");
  ASSERT_EQ(Boxes().size(), 1u) << "the user hears that nothing was stored";
  EXPECT_FALSE(Boxes()[0].empty());
}

// With sixteen presets the nested preset sheet keeps its store button: storing a seventeenth says that no
// more presets can be stored, as the maintenance dialog does, and lists nothing.
TEST_F(Presets, AtSixteenPresetsStoringAnotherSaysWhy) {
  std::vector<std::u16string> names;
  for (int k = 0; k < 16; ++k) names.push_back(U("P" + std::to_string(k)));
  Entries(names);
  StgSetOptionValue(ctx_, sid::rdmPresetNo, 119 + 5);
  ASSERT_EQ(FmIsPresetWritableAt(ctx_, 5), 1);
  kvp::ui::ClearLogs();
  kvp::ui::ScriptClick(11111);
  kvp::ui::ScriptType(2452, u"Seventeenth");
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptAnswer(IDOK);
  kvp::ui::ScriptPressCancel();
  kvp::ui::ScriptPressCancel();
  Command(Page(1001), 2003);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  EXPECT_NE(std::find(Boxes().begin(), Boxes().end(), Str(10049)), Boxes().end());
  EXPECT_EQ(Get(u"Count"), u"16");
  kvp::ui::ScriptReset();
}

}  // namespace
