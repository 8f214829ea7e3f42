#include "features/fm_watermarks.h"

#include <fstream>
#include <string>
#include <utility>

#include "kvtest/list_entries.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "kvplat/controls.h"
#include "kvplat/paint.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "kvplat/uiscript.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/units.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

namespace {

constexpr WORD kCombo = 2089;

// The model's default driver INI with its five fixed stamps, where the printer of `ctx` stores its stamps.
void UseModelDriverIni(SETTING_CONTEXT* ctx) {
  std::string host;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx), host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/model/kvdrvset.ini", host,
                             std::filesystem::copy_options::overwrite_existing);
}

// A button of a page clicked, and whatever it opens run to its end.
void ClickButton(HWND page, WORD id) {
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
  kvp::ui::RunUntilIdle();
}

// The check box `id` of the dialog in front as a user meets it: whether it is shown, and ticked.
struct Tick {
  bool shown = false, ticked = false;
};
Tick TickInFront(WORD id) {
  HWND box = GetDlgItem(GetActiveWindow(), id);
  return Tick{box && IsWindowVisible(box) && IsWindowEnabled(box),
              box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED};
}

class Watermarks : public uitest::PreparedSheetsTest {
 protected:
  void SetUp() override {
    PreparedSheetsTest::SetUp();
    UseModelDriverIni(ctx_);
  }
  void TearDown() override {
    kvp::test::ResetFontFamilies();
    PreparedSheetsTest::TearDown();
  }
  DIALOG_DESC* Dialog(WORD id) { return StgFindDialog(ctx_, id); }
  CONTROL_DESC* Control(WORD dialog, WORD id) { return StgFindControlById(ctx_, Dialog(dialog), id); }
  std::u16string Text(WORD setting) {
    ITEM_DESC* row = StgFindItem(ctx_, setting);
    std::u16string out(StgTypeLength(row->type) + 1, u'\0');
    StgGetString(ctx_, row, out.data());
    return std::u16string(kvp::WView(out.c_str()));
  }
  void SetText(WORD setting, const char16_t* text) { StgSetString(ctx_, StgFindItem(ctx_, setting), text); }
  static std::u16string Entry(HWND combo, LRESULT i) {
    WCHAR buf[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
    return buf;
  }
  static std::u16string WindowText(HWND w) {
    WCHAR buf[256] = {};
    GetWindowTextW(w, buf, 256);
    return buf;
  }
  void Click(HWND page, WORD id) { ClickButton(page, id); }
  // The state event of a button of page 1003: whether the module greyed it, and its answer.
  bool Greyed(WORD id, int* answer) {
    CONTROL_DESC* c = Control(1003, id);
    c->state = 0;
    MODULE_CONTROL_STATE_ARG arg{c, Dialog(1003), 0};
    *answer = FmWatermarkNotify(ctx_, STG_EVENT_CONTROL_STATE, &arg, nullptr);
    EXPECT_EQ(arg.handled != 0, (c->state & STG_CONTROL_STATE_DISABLED_MASK) != 0);
    return arg.handled != 0;
  }
};

// The first five stamps as stored, followed by stamps "X<n>" up to n, with their count, as another
// process leaves the list (sections beyond n removed).
void StoreStampsOf(SETTING_CONTEXT* ctx, int n) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  for (int i = 5; i < 40; ++i) {
    WCHAR section[CFG_LIST_NAME_CHARS];
    CfgFormatStampSection(section, i, 0, ctx);
    const std::string name = "X" + std::to_string(i);
    if (i < n) {
      EXPECT_TRUE(CfgIniWriteString(section, u"wdmWmCharName", std::u16string(name.begin(), name.end()).c_str(), ini));
    } else {
      EXPECT_TRUE(WritePrivateProfileStringW(section, nullptr, nullptr, ini));
    }
  }
  const std::string count = std::to_string(n);
  EXPECT_TRUE(CfgIniWriteString(CfgGetRegionSection(ctx), u"StampCount",
                                std::u16string(count.begin(), count.end()).c_str(), ini));
}

// The stamp list of the edit page holds five stamps, of which the three the model ships are fixed; the
// delete button greys on a fixed stamp; the new-stamp buttons stay with the rules at 32 stamps too,
// where pressing one says that no more stamps can be stored and opens nothing.
TEST_F(Watermarks, StampButtonsAtTheLimitAndOnFixedStamps) {
  HWND page = OpenPage(1003);
  ASSERT_NE(page, nullptr);
  HWND combo = GetDlgItem(page, kCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Entry(combo, 0), u"CONFIDENTIAL");
  EXPECT_EQ(Entry(combo, 4), u"FINAL");
  for (int i = 5; i < 31; ++i) SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)u"extra");
  int answer = 0;
  for (WORD id : {WORD(2091), WORD(2092), WORD(2407)}) {
    EXPECT_FALSE(Greyed(id, &answer)) << id;
    EXPECT_EQ(answer, 1);
  }
  SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)u"extra");
  for (WORD id : {WORD(2091), WORD(2092), WORD(2407)}) {
    EXPECT_FALSE(Greyed(id, &answer)) << id;
    EXPECT_EQ(answer, 1);
  }
  kvp::ui::ClearLogs();
  kvp::ui::ScriptAnswer(IDOK);
  Click(page, 2091);
  EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "no stamp dialog waits for input";
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text, Load(10071));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 32);
  const struct {
    int selection;
    bool greyed;
  } deletes[] = {{0, true}, {2, true}, {3, false}, {31, false}};
  for (const auto& d : deletes) {
    SendMessageW(combo, CB_SETCURSEL, (WPARAM)d.selection, 0);
    EXPECT_EQ(Greyed(2406, &answer), d.greyed) << d.selection;
  }
  EXPECT_FALSE(Greyed(2090, &answer));
  EXPECT_EQ(answer, 0);
}

TEST_F(Watermarks, FixedStampsStayAndADeletedLastStampSelectsTheFirst) {
  // A sixth stamp, selected and printed.
  CfgLoadStamp(ctx_, 1);
  SetText(sid::wdmWmCharName, u"Sixth");
  EXPECT_TRUE(kvtest::SaveStampAt(ctx_, 5));
  ASSERT_EQ(CfgGetStampCount(ctx_), 6);
  StgSetValue(ctx_, sid::rdmWmID, 5);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  HWND page = OpenPage(1003);
  HWND combo = GetDlgItem(page, kCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 5);

  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  Click(page, 2406);
  ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text, Load(10041));
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), 1u);

  // Cancelled, nothing goes; confirmed, the last entry goes and stamp 0 is taken.
  SendMessageW(combo, CB_SETCURSEL, 5, 0);
  kvp::ui::ScriptAnswer(IDCANCEL);
  Click(page, 2406);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
  kvp::ui::ScriptAnswer(IDOK);
  Click(page, 2406);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), 0u);
  EXPECT_EQ(CfgGetStampCount(ctx_), 5);
  for (LRESULT i = 0; i < 5; ++i) EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, (WPARAM)i, 0), i);
}

// A new stamp starts from the dialog's defaults with empty texts and the dialog's font; an edited one
// keeps its settings and takes the caption of its kind.
TEST_F(Watermarks, StampDialogRequests) {
  SetText(sid::wdmWmChar, u"old text");
  SetText(sid::wdmWmCharName, u"old name");
  SetText(sid::wdmWmFontName, u"Some Face");
  StgRaiseChangeFlags(ctx_, 0x20000000 | 2330);
  HWND dialog = OpenPage(1022);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(StgGetChangeFlags(ctx_) & 0x20000000, 0u);
  EXPECT_EQ(Text(sid::wdmWmChar), u"");
  EXPECT_EQ(Text(sid::wdmWmCharName), u"");
  EXPECT_EQ(Text(sid::wdmWmFontName), u"DejaVu Sans");
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmKind, nullptr), 1u);
  DestroyWindow(dialog);

  const struct {
    WORD dialog, caption;
    DWORD kind;
  } edits[] = {{1022, 5005, 1}, {1023, 5006, 2}, {1037, 5007, 3}};
  for (const auto& e : edits) {
    SetText(sid::wdmWmChar, u"kept");
    StgRaiseChangeFlags(ctx_, 0x2000000 | e.caption);
    HWND d = OpenPage(e.dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(WindowText(d), Load(e.caption));
    EXPECT_EQ(Text(sid::wdmWmChar), u"kept");
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmKind, nullptr), e.kind);
    DestroyWindow(d);
  }
}

// A new text stamp made through its dialog is listed, selected and stored as the next stamp.
TEST_F(Watermarks, NewTextStampIsListedAndStored) {
  HWND page = OpenPage(1003);
  HWND combo = GetDlgItem(page, kCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  kvp::ui::ScriptPressCancel();
  Click(page, 2091);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(CfgGetStampCount(ctx_), 5);

  kvp::ui::ScriptType(2310, u"Mine");
  kvp::ui::ScriptType(2312, u"HELLO");
  kvp::ui::ScriptPressOk();
  Click(page, 2091);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(Entry(combo, 5), u"Mine");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(CfgGetStampCount(ctx_), 6);
  SetText(sid::wdmWmCharName, u"");
  ASSERT_EQ(CfgLoadStamp(ctx_, 5), 1);
  EXPECT_EQ(Text(sid::wdmWmCharName), u"Mine");
  EXPECT_EQ(Text(sid::wdmWmChar), u"HELLO");
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmKind, nullptr), 1u);
}

// A new stamp that cannot be stored (the disk full when it is written, or the list filled by another
// process meanwhile) is neither listed nor selected; the user is told why, and the settings keep the
// stamp selected before.
TEST_F(Watermarks, ANewStampThatCannotBeStoredSaysWhyAndListsNothing) {
  const struct {
    const char* what;
    bool diskFull;
    int storedMeanwhile;
    std::u16string told;
  } cases[] = {
      {"a write refused", true, 5, u"The system cannot write to the specified device."},
      {"list filled meanwhile", false, 32, Load(10071)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND page = OpenPage(1003);
    HWND combo = GetDlgItem(page, kCombo);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kCombo, CBN_SELCHANGE), (LPARAM)combo);
    StoreStampsOf(ctx_, c.storedMeanwhile);
    kvp::ui::ClearLogs();
    kvp::ui::ScriptType(2310, u"Lost");
    kvp::ui::ScriptType(2312, u"LOST");
    if (c.diskFull) kvp::ui::ScriptCall([] { kvp::test::FailWriteAt(1); });
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptAnswer(IDOK);
    Click(page, 2091);
    kvp::test::FailWriteAt(0);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text.rfind(c.told, 0), 0u) << kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(CfgGetStampCount(ctx_), c.storedMeanwhile);
    EXPECT_EQ(Text(sid::wdmWmCharName), u"DRAFT") << "the settings name the stamp selected before";
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 1u);
    StoreStampsOf(ctx_, 5);
    DestroyWindow(page);
    kvp::ui::ScriptReset();
  }
}

// Editing a stamp replaces its entry in place and stores it under its own number; a cancelled edit
// changes neither the list nor the stored stamp.
TEST_F(Watermarks, EditedStampKeepsItsPlace) {
  HWND page = OpenPage(1003);
  HWND combo = GetDlgItem(page, kCombo);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(kCombo, CBN_SELCHANGE), (LPARAM)combo);
  ASSERT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 1u);
  kvp::ui::ScriptType(2310, u" B");
  kvp::ui::ScriptPressCancel();
  Click(page, 2090);
  EXPECT_EQ(Entry(combo, 1), u"DRAFT");
  kvp::ui::ScriptKey(2310, VK_END);
  kvp::ui::ScriptType(2310, u" B");
  kvp::ui::ScriptPressOk();
  Click(page, 2090);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Entry(combo, 1), u"DRAFT B");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(CfgGetStampCount(ctx_), 5);
  ASSERT_EQ(CfgLoadStamp(ctx_, 1), 1);
  EXPECT_EQ(Text(sid::wdmWmCharName), u"DRAFT B");
  ASSERT_EQ(CfgLoadStamp(ctx_, 2), 1);
  EXPECT_EQ(Text(sid::wdmWmCharName), u"COPY");
}

// The face of a font combo is the stored face: listed where it is installed, else heading the list as it is
// stored, and kept either way. A setting with no face takes the interface font, else the first family, and
// the face taken is written back. Vertical and non-outline families are not listed.
TEST_F(Watermarks, FontComboKeepsTheStoredFaceAndFallsBackWithoutOne) {
  WCHAR ui[33] = {};
  CfgGetUiFontName(ctx_, ui);
  kvp::test::AddFontFamily(u"Probe Outline", true);
  kvp::test::AddFontFamily(u"@Probe Outline", true);
  kvp::test::AddFontFamily(u"Probe Raster", false);
  kvp::test::AddFontFamily(ui, true);
  const struct {
    const char16_t* stored;
    bool uiInstalled;
    std::u16string want;  // empty: the first entry
    LRESULT at;           // where the combo lists it; -1: wherever the installed families put it
  } cases[] = {{u"Probe Outline", true, u"Probe Outline", -1}, {u"Gone Face", true, u"Gone Face", 0},
               {u"", true, ui, -1},  // the interface font hidden from here on
               {u"Gone Face", false, u"Gone Face", 0},         {u"", false, u"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.stored));
    if (!c.uiInstalled) kvp::test::HideFontFamily(ui);
    HWND dialog = OpenPage(1022);
    ASSERT_NE(dialog, nullptr);
    SetText(sid::wdmWmFontName, c.stored);
    HWND combo = GetDlgItem(dialog, 2314);
    CONTROL_DESC* control = Control(1022, 2314);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    FmFillFontCombo(ctx_, Dialog(1022), control, sid::wdmWmFontName);
    const std::u16string want = c.want.empty() ? Entry(combo, 0) : c.want;
    EXPECT_EQ(Text(sid::wdmWmFontName), want);
    EXPECT_EQ(Entry(combo, (LRESULT)CtlGetValue(ctx_, control)), want);
    EXPECT_EQ(Entry(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0)), want);
    if (c.at >= 0) {
      EXPECT_EQ(CtlGetValue(ctx_, control), DWORD(c.at));
    }
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      EXPECT_NE(Entry(combo, i)[0], u'@');
      EXPECT_NE(Entry(combo, i), u"Probe Raster");
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, (WPARAM)i, 0), i);
    }
    DestroyWindow(dialog);
  }
}

// The default buttons of the margin and copy-guard dialogs put back the locked default face while the
// defaults are locked, else the interface font.
TEST_F(Watermarks, DefaultButtonsResetTheFontCombos) {
  WCHAR ui[33] = {};
  CfgGetUiFontName(ctx_, ui);
  kvp::test::AddFontFamily(ui, true);
  kvp::test::AddFontFamily(u"Probe Outline", true);
  const struct {
    WORD dialog, combo, button, setting;
  } dialogs[] = {{1024, 2647, 2357, sid::rdmHFFontName}, {4017, 2948, 2973, sid::rdmCopyProtectFontName}};
  for (const auto& d : dialogs) {
    for (DWORD locked : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << d.dialog << " locked " << locked);
      StgSetValue(ctx_, 10418, locked);
      HWND dialog = OpenPage(d.dialog);
      ASSERT_NE(dialog, nullptr);
      SetText(d.setting, u"Probe Outline");
      Click(dialog, d.button);
      const std::u16string want = locked ? u"Probe Outline" : std::u16string(ui);
      EXPECT_EQ(Text(d.setting), want);
      HWND combo = GetDlgItem(dialog, d.combo);
      EXPECT_EQ(Entry(combo, SendMessageW(combo, CB_GETCURSEL, 0, 0)), want);
      DestroyWindow(dialog);
    }
  }
  StgSetValue(ctx_, 10418, 0);
}

INT_PTR Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The margin dialog folds its edge-corner, crop-mark and creep controls away: they shrink to the marker,
// the buttons move up to it and the dialog loses the height in between. The page then closes up around
// what this printer does not offer (the header and footer lists it has no choices for), which may lift
// the marker and the buttons further.
TEST_F(Watermarks, MarginDialogIsCollapsed) {
  ASSERT_FALSE(StgIsFeatureBitSet(6));
  auto clientRect = [](HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    FmScreenRectToClient(dialog, &r);
    return r;
  };
  HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 30, 40, 500, 500, nullptr, nullptr, nullptr, nullptr);
  HWND plain = CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(1024), host, Plain, 0);
  ASSERT_NE(plain, nullptr);
  RECT plainWindow{}, marker = clientRect(plain, 3199);
  GetWindowRect(plain, &plainWindow);
  const RECT ok = clientRect(plain, IDOK);
  HWND dialog = OpenPage(1024);
  ASSERT_NE(dialog, nullptr);
  const RECT liveMarker = clientRect(dialog, 3199);
  EXPECT_LE(liveMarker.top, marker.top);
  for (int id : {3181, 3190, 3195, 3198, 3209}) {
    RECT r = clientRect(dialog, id);
    EXPECT_EQ(r.left, liveMarker.left) << id;
    EXPECT_EQ(r.top, liveMarker.top) << id;
    EXPECT_EQ(r.right - r.left, 1) << id;
    EXPECT_EQ(r.bottom - r.top, 1) << id;
  }
  for (int id : {IDOK, IDCANCEL, 9, 2357}) {
    RECT before = clientRect(plain, id), after = clientRect(dialog, id);
    EXPECT_LE(after.top, marker.top) << id;
    EXPECT_EQ(after.top, clientRect(dialog, IDOK).top) << id;
    EXPECT_EQ(after.left, before.left) << id;
    EXPECT_EQ(after.right - after.left, before.right - before.left) << id;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << id;
  }
  EXPECT_EQ(clientRect(dialog, 2505).top, clientRect(dialog, 2664).top);
  RECT w{}, owner{};
  GetWindowRect(dialog, &w);
  GetWindowRect(host_, &owner);
  EXPECT_LE(w.bottom - w.top, (plainWindow.bottom - plainWindow.top) - (ok.top - marker.bottom));
  EXPECT_EQ(w.right - w.left, plainWindow.right - plainWindow.left);
  EXPECT_EQ(w.left, owner.left);
  EXPECT_EQ(w.top, owner.top + (ok.bottom - ok.top));
  DestroyWindow(plain);
  DestroyWindow(host);
}

}  // namespace

namespace {

// The stamp names of the list as a reader that trusts the count sees them.
std::u16string StoredStampNames(SETTING_CONTEXT* ctx) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const int count = CfgIniGetInt(CfgGetRegionSection(ctx), u"StampCount", 0, ini);
  std::u16string out = kvp::FromUtf8(std::to_string(count)) + u":";
  for (int n = 0; n < count && n < 40; ++n) {
    WCHAR section[CFG_LIST_NAME_CHARS], name[64] = {};
    CfgIniGetString(CfgFormatStampSection(section, n, 0, ctx), u"wdmWmCharName", u"?", name, 64, ini);
    out += u" " + std::u16string(name);
  }
  return out;
}

}  // namespace

// Deleting a user stamp from the middle of twelve, made to fail at every write in turn (as a full disk
// or a process killed at that write leaves the file): the list stays whole as it was, the user is told
// why, the stamp stays listed and chosen as before. Once the write goes through, the later stamps move
// down, nothing of the old last one stays, and the chosen stamp follows its entry.
TEST_F(Watermarks, ADeletedStampGoesWholeOrNotAtAllAndTheChosenStampFollows) {
  for (int i = 1; i <= 12; ++i) {
    SetText(sid::wdmWmCharName, (u"U" + kvp::FromUtf8(std::to_string(i))).c_str());
    ASSERT_EQ(kvtest::SaveStampAt(ctx_, 4 + i), 1);
  }
  const std::u16string before = StoredStampNames(ctx_);
  ASSERT_EQ(before, u"17: CONFIDENTIAL DRAFT COPY URGENT FINAL U1 U2 U3 U4 U5 U6 U7 U8 U9 U10 U11 U12")
      << kvp::ToUtf8(before);
  // U4 is chosen; U1 (number 5) is deleted.
  CfgLoadStamp(ctx_, 8);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  HWND page = OpenPage(1003);
  HWND combo = GetDlgItem(page, kCombo);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 17);
  unsigned n = 1;
  for (; n < 40; ++n) {
    SCOPED_TRACE(n);
    kvp::ui::ClearLogs();
    SendMessageW(combo, CB_SETCURSEL, 5, 0);
    kvp::ui::ScriptAnswer(IDOK);
    kvp::test::FailWriteAt(n);
    Click(page, 2406);
    const bool failed = kvp::test::WriteCount() >= n;
    kvp::test::FailWriteAt(0);
    if (!failed) break;
    ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 2u) << "the question, then why nothing was deleted";
    EXPECT_FALSE(kvp::ui::MessageBoxLog()[1].text.empty());
    EXPECT_EQ(StoredStampNames(ctx_), before);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 17);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 8u);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), 1u);
  }
  EXPECT_GT(n, 1u) << "the delete wrote nothing";
  EXPECT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(StoredStampNames(ctx_), u"16: CONFIDENTIAL DRAFT COPY URGENT FINAL U2 U3 U4 U5 U6 U7 U8 U9 U10 U11 U12");
  WCHAR section[CFG_LIST_NAME_CHARS];
  EXPECT_EQ(CfgIniGetInt(CfgFormatStampSection(section, 16, 0, ctx_), u"wdmWmCharName", -1, CfgGetIniPath(ctx_)), -1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 16);
  // U4 was number 8 and is number 7 now: the document still names U4, not U5.
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 7u);
  EXPECT_EQ(Text(sid::wdmWmCharName), u"U4");
  // Deleting the chosen stamp itself switches the watermark off rather than let it name another.
  CfgLoadStamp(ctx_, 7);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  ASSERT_EQ(CfgDeleteStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 7)), CFG_LIST_STORED);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 0u);
  DestroyWindow(page);
}

// This monochrome printer has no second plane to print a stamp in: neither stamp dialog shows the
// two-plane tick.
TEST_F(Watermarks, NoTwoPlaneTickOnThisMonochromePrinter) {
  HWND page = OpenPage(1003);
  ASSERT_NE(page, nullptr);
  for (const auto& [button, tick] : {std::pair<WORD, WORD>{2091, 2878}, std::pair<WORD, WORD>{2092, 2879}}) {
    SCOPED_TRACE(tick);
    Tick seen{true, true};
    const WORD box = tick;
    kvp::ui::ScriptCall([&seen, box] { seen = TickInFront(box); });
    kvp::ui::ScriptPressCancel();
    Click(page, button);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_FALSE(seen.shown);
  }
}

namespace {

class OffersWatermarks : public uitest::OffersSheetsTest {
 protected:
  void SetUp() override {
    OffersSheetsTest::SetUp();
    UseModelDriverIni(ctx_);
  }
};

}  // namespace

// A printer that prints stamps in two planes offers the tick in both stamp dialogs, and the document keeps
// it: ticked in a new stamp and confirmed with OK it is set, the stamp opened again for editing shows it
// ticked, and unticking it there and cancelling keeps it set.
TEST_F(OffersWatermarks, TheTwoPlaneTickIsKeptThroughOkAndShownWhenTheStampIsEdited) {
  std::string bmp;
  ASSERT_EQ(kvp::MapPath(u"C:\\marks\\logo.bmp", bmp), 0u);
  std::filesystem::create_directories(std::filesystem::path(bmp).parent_path());
  const uint32_t infoHeader = 40;
  std::ofstream(bmp, std::ios::binary) << "BM" + std::string(12, '\0') +
                                              std::string(reinterpret_cast<const char*>(&infoHeader), 4) +
                                              std::string(40, '\0');
  const struct {
    const char* what;
    WORD button, name, source, tick;
    const char16_t* text;
  } cases[] = {{"text stamp", 2091, 2310, 2312, 2878, u"HELLO"},
               {"image stamp", 2092, 2339, 2341, 2879, u"C:\\marks\\logo.bmp"}};
  HWND page = OpenPage(1003);
  ASSERT_NE(page, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, sid::wdmWMPrinterStamp2PlanePrint, 0);
    Tick fresh, edited;
    kvp::ui::ScriptType(c.name, u"Mine");
    kvp::ui::ScriptType(c.source, c.text);
    kvp::ui::ScriptCall([&] { fresh = TickInFront(c.tick); });
    kvp::ui::ScriptClick(c.tick);
    kvp::ui::ScriptPressOk();
    ClickButton(page, c.button);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
    EXPECT_TRUE(fresh.shown);
    EXPECT_FALSE(fresh.ticked);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmWMPrinterStamp2PlanePrint, nullptr), 1u);
    kvp::ui::ScriptCall([&] { edited = TickInFront(c.tick); });
    kvp::ui::ScriptClick(c.tick);
    kvp::ui::ScriptPressCancel();
    ClickButton(page, 2090);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_TRUE(edited.shown);
    EXPECT_TRUE(edited.ticked);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmWMPrinterStamp2PlanePrint, nullptr), 1u);
  }
}
