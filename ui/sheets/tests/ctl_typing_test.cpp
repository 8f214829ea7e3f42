// Typing and stepping in the sheets' controls: the number parser, the typing filters of the control window
// procedure, unit edits storing what is typed (lengths in dots without drift), arrow keys, held step
// buttons on the virtual clock, bars, hot spots, captions and combo pictures.
#include <initializer_list>
#include <filesystem>
#include <string>

#include "config/driver_lists.h"
#include "config/paths.h"
#include "kvplat/controls.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/time.h"
#include "settings/access.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_bars.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_draw.h"
#include "sheets/ctl_edits.h"
#include "sheets/ctl_window.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/install_printer.h"

using uitest::PreparedSheetsTest;

namespace {

class Typing : public PreparedSheetsTest {
 protected:
  // The page of `dialogId` open in a bare window, and its control `controlId` made with `cls`.
  CONTROL_DESC* Open(WORD dialogId, WORD controlId, const char16_t* cls = u"EDIT", DWORD style = 0) {
    for (int d = 0; d < ctx_->dialogs->count; ++d) {
      DIALOG_DESC& dlg = ctx_->dialogs->rows[d];
      if (dlg.id != dialogId) continue;
      page_ = &dlg;
      if (!dlg.window) {
        HWND w = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                                 nullptr);
        SetWindowLongPtrW(w, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
        dlg.window = w;
      }
      for (int i = 0; i < dlg.controlCount; ++i) {
        CONTROL_DESC* c = &dlg.controls[i];
        if (c->controlId != controlId) continue;
        c->window = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10 + 30 * i, 100, 20,
                                    static_cast<HWND>(dlg.window), reinterpret_cast<HMENU>(uintptr_t(controlId)),
                                    nullptr, nullptr);
        c->savedProc = 0;
        CtlInitControl(ctx_, page_, c);
        return c;
      }
    }
    return nullptr;
  }
  // The first control of the prepared dialogs that `fits`, and its dialog's id.
  template <class Fits>
  CONTROL_DESC* FirstControl(Fits fits, WORD* dialogId) {
    for (int d = 0; d < ctx_->dialogs->count; ++d)
      for (int i = 0; i < ctx_->dialogs->rows[d].controlCount; ++i)
        if (fits(ctx_->dialogs->rows[d].controls[i])) {
          *dialogId = ctx_->dialogs->rows[d].id;
          return &ctx_->dialogs->rows[d].controls[i];
        }
    return nullptr;
  }
  // The first bar of one of the kinds whose numeric record spans more than `span`, opened horizontally.
  CONTROL_DESC* OpenBar(std::initializer_list<WORD> kinds, LONG span) {
    WORD dialogId = 0;
    CONTROL_DESC* found = FirstControl(
        [&](CONTROL_DESC& c) {
          CTL_NUMERIC rec{};
          bool kind = false;
          for (WORD k : kinds) kind = kind || c.kind == k;
          return kind && c.item && CtlGetNumericRecord(&c, &rec) && rec.maximum - rec.minimum > span;
        },
        &dialogId);
    return found ? Open(dialogId, found->controlId, u"SCROLLBAR", SBS_HORZ) : nullptr;
  }
  // The model's minus/plus bars have no number record: a scroll bar with one is made one, and its record read.
  CONTROL_DESC* OpenMinusPlusBar(LONG span, CTL_NUMERIC* rec) {
    CONTROL_DESC* c = OpenBar({0x52, 0x54}, span);
    if (!c || !CtlGetNumericRecord(c, rec)) return nullptr;
    c->kind = 0x54;
    return c;
  }
  static HWND W(CONTROL_DESC* c) { return static_cast<HWND>(c->window); }
  std::u16string Text(CONTROL_DESC* c) {
    WCHAR buf[200] = {};
    GetWindowTextW(W(c), buf, 200);
    return buf;
  }
  void Type(CONTROL_DESC* c, std::u16string_view s) {
    for (char16_t ch : s) SendMessageW(W(c), WM_CHAR, ch, 1);
  }
  INT_PTR Changed(CONTROL_DESC* c) {
    return CtlRunCommand(ctx_, page_, c, MAKEWPARAM(c->controlId, EN_CHANGE), reinterpret_cast<LPARAM>(c->window));
  }
  void Drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) DispatchMessageW(&m);
  }
  DIALOG_DESC* page_ = nullptr;
};

TEST(ParseScaledNumber, Cases) {
  struct Case {
    const char16_t* text;
    DWORD scale;
    LONG want;
  } cases[] = {
      {u"12.345 mm", 100, 1234}, {u"-3", 100, -300}, {u"mm", 100, 0},        {u"", 10, 0},
      {u"12.3", 10, 123},        {u"8.50", 100, 850}, {u"1.2.3", 10, 12},     {u"7", 0, 7},
      {u"7", 1, 7},              {u"2147483647", 1, 2147483647},             {u"2147483648", 1, 0},
      {u"1234567890123456789012345678901234567890", 1, 0},                  {u"300000000", 100, 0},
      {u"abc-12x", 1, -12},      {u"12,34", 10, 120},
  };
  for (const Case& c : cases) EXPECT_EQ(CtlParseScaledNumber(c.text, c.scale, nullptr), c.want);
  EXPECT_EQ(CtlParseScaledNumber(nullptr, 10, nullptr), 0);
}

TEST_F(Typing, CommaLanguagesParseTheirSeparator) {
  StgSetValue(ctx_, sid::rdmLanguageID, 3);
  EXPECT_EQ(CtlParseScaledNumber(u"12,34", 10, ctx_), 123);
  EXPECT_EQ(CtlParseScaledNumber(u"12.34", 10, ctx_), 120);
}

TEST_F(Typing, UnitEditTakesDigitsAndTheLanguagesSeparator) {
  CONTROL_DESC* c = Open(1001, 3322);
  ASSERT_NE(c, nullptr);
  SetWindowTextW(W(c), u"");
  Type(c, u"1.,a\x16\t2");
  EXPECT_EQ(Text(c), u"1.2");
  StgSetValue(ctx_, sid::rdmLanguageID, 5);
  SetWindowTextW(W(c), u"");
  Type(c, u"1.,2");
  EXPECT_EQ(Text(c), u"1,2");
  // A paste through the context menu still reaches the edit, within the three characters of the copies.
  SetWindowTextW(W(c), u"1");
  SendMessageW(W(c), EM_SETSEL, 1, 1);
  kvp::ui::SetClipboardText(u"456");
  SendMessageW(W(c), WM_PASTE, 0, 0);
  EXPECT_EQ(Text(c), u"145");
}

TEST_F(Typing, TypedCopiesReachTheSettingAndOutOfRangeIsTakenBack) {
  CONTROL_DESC* c = Open(1001, 3322);
  ASSERT_NE(c, nullptr);
  SetWindowTextW(W(c), u"3");
  EXPECT_EQ(Changed(c), 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), 3u);
  // Beyond the 16-bit setting, and forty digits: a backspace is posted, nothing stored.
  for (const char16_t* t : {u"40000", u"1234567890123456789012345678901234567890"}) {
    SetWindowTextW(W(c), t);
    EXPECT_EQ(Changed(c), 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), 3u);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, W(c), WM_CHAR, WM_CHAR, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.wParam, WPARAM(VK_BACK));
    // Leaving the field before the backspace arrives does not store the text either (no wrap to 16 bits).
    CtlUnitEditMessage(ctx_, page_, c, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), 3u);
  }
}

// A number field left with a value beyond its record's range commits the nearer limit and shows it, so
// the field, the setting and the DEVMODE agree: copies 0 become 1, a zoom of 99999 (999 fits the field)
// becomes 400.
TEST_F(Typing, LeavingAFieldBeyondItsRangeCommitsTheNearerLimit) {
  const struct {
    WORD dialog, control, setting;
    const char16_t* typed;
    DWORD committed;
    const char16_t* shown;
  } cases[] = {
      {1001, 3322, sid::dmCopies, u"0", 1, u"1"},
      {1001, 3322, sid::dmCopies, u"12", 12, u"12"},
      {1002, 2470, sid::rdmScaleH, u"999", 400, u"400"},
      {1002, 2470, sid::rdmScaleH, u"5", 20, u"20"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(kvp::ToUtf8(k.typed));
    CONTROL_DESC* c = Open(k.dialog, k.control);
    ASSERT_NE(c, nullptr);
    SetWindowTextW(W(c), k.typed);
    CtlUnitEditMessage(ctx_, page_, c, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, k.setting, nullptr), k.committed);
    EXPECT_EQ(Text(c), k.shown);
  }
}

TEST_F(Typing, LengthEditsKeepDotsWithoutDrift) {
  CONTROL_DESC* c = Open(1003, 3340);
  if (!c) GTEST_SKIP() << "no margin edit";
  ASSERT_TRUE(CtlIsLengthControl(c));
  SetWindowTextW(W(c), u"12.3");
  Changed(c);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmMarginOdd, nullptr), 580u);
  SetWindowTextW(W(c), u"");
  CtlUnitEditRefresh(ctx_, page_, c);
  EXPECT_EQ(Text(c).substr(0, 4), u"12.3");
  // Leaving the untouched edit stores nothing new.
  StgSetValue(ctx_, sid::rdmMarginOdd, 581);
  SetWindowTextW(W(c), u"");
  CtlUnitEditRefresh(ctx_, page_, c);
  CtlUnitEditMessage(ctx_, page_, c, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmMarginOdd, nullptr), 581u);
  // Inch mode: 8.50 is 10200 dots.
  StgSetValue(ctx_, sid::rdmDspUnit, 1);
  SetWindowTextW(W(c), u"8.50");
  Changed(c);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmMarginOdd, nullptr), 10200u);
}

TEST_F(Typing, ArrowKeysSpinWithinTheRange) {
  CONTROL_DESC* c = Open(1001, 3322);
  ASSERT_NE(c, nullptr);
  CTL_NUMERIC rec{};
  ASSERT_TRUE(CtlGetNumericRecord(c, &rec));
  StgSetValue(ctx_, sid::dmCopies, DWORD(rec.maximum));
  EXPECT_EQ(SendMessageW(W(c), WM_KEYDOWN, VK_UP, 1), 0);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), DWORD(rec.maximum));
  StgSetValue(ctx_, sid::dmCopies, DWORD(rec.maximum - 1));
  SendMessageW(W(c), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), DWORD(rec.maximum));
  StgSetValue(ctx_, sid::dmCopies, DWORD(rec.minimum));
  SendMessageW(W(c), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), DWORD(rec.minimum));
  StgSetValue(ctx_, sid::dmCopies, 5);
  SendMessageW(W(c), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), 4u);
}

TEST_F(Typing, SpinBarStepsTheSetting) {
  CONTROL_DESC* c = Open(1001, 3323, u"SCROLLBAR", SBS_VERT);
  ASSERT_NE(c, nullptr);
  StgSetValue(ctx_, sid::dmCopies, 5);
  CtlSpinBarRefresh(ctx_, page_, c);
  EXPECT_EQ(CtlSpinBarMessage(ctx_, page_, c, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(c->window)), 1);
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), 6u);
  CtlSpinBarRefresh(ctx_, page_, c);
  CtlSpinBarMessage(ctx_, page_, c, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30000), reinterpret_cast<LPARAM>(c->window));
  CTL_NUMERIC rec{};
  ASSERT_TRUE(CtlGetNumericRecord(c, &rec));
  EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), DWORD(rec.maximum));
  // Another bar's message changes nothing.
  EXPECT_EQ(CtlSpinBarMessage(ctx_, page_, c, WM_VSCROLL, SB_LINEUP, 0), 0);
}

TEST_F(Typing, HotSpotsFollowTheirGates) {
  StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 0);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  const HOT_SPOT_ROW* r = CtlFindHotSpot(ctx_, nullptr, POINT{70, 70}, CtlSourceHotSpots());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value, 13260);
  EXPECT_EQ(CtlFindHotSpot(ctx_, nullptr, POINT{90, 85}, CtlSourceHotSpots()), nullptr);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
  r = CtlFindHotSpot(ctx_, nullptr, POINT{90, 85}, CtlSourceHotSpots());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value, 13738);
  // Right and bottom edges are outside; negative x (the 3203 picture) matches none of these rows.
  EXPECT_EQ(CtlFindHotSpot(ctx_, nullptr, POINT{156, 52}, CtlSourceHotSpots()), nullptr);
  EXPECT_EQ(CtlFindHotSpot(ctx_, nullptr, POINT{-70, 70}, CtlSourceHotSpots()), nullptr);
  // An offset row moves the rectangle while its setting is 1.
  static const HOT_SPOT_OFFSET shift[] = {{sid::rdmSourceOptionTypeCut, 100, 0}, {}};
  const HOT_SPOT_ROW moved[] = {{0, 0, 0, 10, 10, 0, 7, 0, 0, shift}, {}};
  EXPECT_EQ(CtlFindHotSpot(ctx_, nullptr, POINT{5, 5}, moved), nullptr);
  EXPECT_NE(CtlFindHotSpot(ctx_, nullptr, POINT{105, 5}, moved), nullptr);
}

TEST_F(Typing, CaptionsAndComboPictures) {
  CONTROL_DESC button{};
  button.controlId = 2037;
  CtlLoadCaptionId(ctx_, &button);
  EXPECT_EQ(ctx_->work->sheet.captionId, 13806);
  button.controlId = 2003;
  CtlLoadCaptionId(ctx_, &button);
  EXPECT_EQ(ctx_->work->sheet.captionId, 13187);
  button.controlId = 4242;
  CtlLoadCaptionId(ctx_, &button);
  EXPECT_EQ(ctx_->work->sheet.captionId, 0);
  // Painted with its window: a row's caption and, for a button without a row, "..." are drawn.
  HWND face = CreateWindowExW(0, u"BUTTON", u"", WS_POPUP, 0, 0, 60, 20, nullptr, nullptr, nullptr, nullptr);
  kvtest::Canvas canvas(60, 20);
  RECT area{0, 0, 60, 20};
  for (WORD id : {2037, 4242}) {
    button.controlId = id;
    CtlLoadCaptionId(ctx_, &button);
    EXPECT_GT(CtlPaintButtonFace(ctx_, nullptr, &button, face, canvas.dc, &area, 2, 0, 0), 0) << id;
  }
  CtlClearCaptionId(ctx_);
  DestroyWindow(face);
  CONTROL_DESC combo{};
  combo.controlId = 2937;
  EXPECT_EQ(CtlPictureOfItem(&combo, 13137), 7447);
  combo.state = STG_CONTROL_STATE_DISABLED;
  EXPECT_EQ(CtlPictureOfItem(&combo, 13137), 7451);
  EXPECT_EQ(CtlPictureOfItem(&combo, 1), 0);
  EXPECT_EQ(CtlHintOfItem(&combo, 13140), 0);
}

}  // namespace

TEST_F(Typing, AnInformationMarkOverAControlTakesTheHand) {
  CONTROL_DESC* list = Open(1001, 2001, u"LISTBOX");
  ASSERT_NE(list, nullptr);
  if (!ctx_->work->sheet.cursors[0]) GTEST_SKIP() << "no hand cursor in the resource library";
  RECT r{};
  GetWindowRect(W(list), &r);
  LPARAM at = MAKELPARAM(r.left + 5, r.top + 5);
  SetCursor(nullptr);
  SendMessageW(W(list), WM_NCHITTEST, 0, at);
  EXPECT_EQ(GetCursor(), ctx_->work->sheet.cursors[0]) << "the preset list shows the hand";
  // A mark lying over the point takes it; a group box of the template does not.
  HWND box = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 300, 300,
                             static_cast<HWND>(page_->window), nullptr, nullptr, nullptr);
  SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetCursor(nullptr);
  ctx_->work->sheet.savedCursor = nullptr;
  SendMessageW(W(list), WM_NCHITTEST, 0, at);
  EXPECT_EQ(GetCursor(), ctx_->work->sheet.cursors[0]);
  POINT corner{r.left, r.top};
  ScreenToClient(static_cast<HWND>(page_->window), &corner);
  HWND mark = CreateWindowExW(0, u"STATIC", u"", PG_MARK_STYLE, corner.x, corner.y, 20, 20,
                              static_cast<HWND>(page_->window), nullptr, nullptr, nullptr);
  SetWindowPos(mark, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetCursor(nullptr);
  ctx_->work->sheet.savedCursor = nullptr;
  SendMessageW(W(list), WM_NCHITTEST, 0, at);
  EXPECT_NE(GetCursor(), ctx_->work->sheet.cursors[0]) << "the mark's own processing, no hand";
}

// A held step button on the virtual clock: a step at the press, the next on the fourth tick of its timer,
// then one a tick; the release (anywhere) ends the loop, and so does losing the capture.
TEST_F(Typing, AHeldStepButtonStepsOnTheClock) {
  CONTROL_DESC* edit = Open(1001, 3322);
  ASSERT_NE(edit, nullptr);
  // Another control of the page made a step button of the copies.
  static const STEP_ROW kRows[] = {{3322, 1}};
  static const STEP_RECORD kRecord{STG_EXTRA_STEP_RECORD, 1, kRows};
  CONTROL_DESC* stand = nullptr;
  for (int i = 0; i < page_->controlCount && !stand; ++i)
    if (page_->controls[i].controlId != 3322 && page_->controls[i].controlId > 0) stand = &page_->controls[i];
  ASSERT_NE(stand, nullptr);
  stand->kind = 0x15;
  stand->extra = &kRecord;
  CONTROL_DESC* button = Open(1001, stand->controlId, u"BUTTON");
  ASSERT_EQ(button, stand);
  HWND b = W(button);
  struct Case {
    const char* what;
    int ticksHeld;
    bool dropCapture;
    DWORD copies;
  } cases[] = {
      {"released at once", 0, false, 2},
      {"three ticks wait", 3, false, 2},
      {"the fourth tick steps", 4, false, 3},
      {"then every tick", 6, false, 5},
      {"the capture lost after two ticks", 2, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, sid::dmCopies, 1);
    kvp::ui::ScriptReset();
    for (int t = 0; t < c.ticksHeld; ++t) kvp::ui::ScriptAdvance(100);
    if (c.dropCapture) {
      kvp::ui::ScriptCall([] { ReleaseCapture(); });
      for (int t = 0; t < 4; ++t) kvp::ui::ScriptAdvance(100);
    }
    kvp::ui::ScriptCall([b] { PostMessageW(b, WM_LBUTTONUP, 0, 0); });
    PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    kvp::ui::RunUntilIdle();
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmCopies, nullptr), c.copies);
    EXPECT_NE(GetCapture(), b) << "the loop gives the capture back";
  }
  kvp::ui::ScriptReset();
}

// A name the code page cannot hold (Japanese on 1252) is not stored as stand-ins without a word: typed
// into its dialog, leaving the field (for the next field, or by OK) tells the user and shows what was
// kept, and that OK leaves the dialog open; the next OK keeps what was shown, never the stand-ins ("?")
// of what the code page could not hold. A name the code page holds is taken as typed by the first OK.
TEST_F(Typing, LeavingATextFieldTheCodePageCannotHoldSaysSo) {
  ASSERT_EQ(kvp::ProfileSet("ACP", "1252"), 0u);
  // The driver INI's folder, as a printer's set-up makes it: the custom sizes' OK stores them there.
  std::string iniHost;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), iniHost), 0u);
  std::filesystem::create_directories(std::filesystem::path(iniHost).parent_path());
  DlgPrepareUi(ctx_, nullptr);
  const struct {
    WORD dialog, control;
    const char16_t* typed;
    WORD next;  // the field typed into next, 0: OK is pressed
    bool told;
  } cases[] = {
      {1017, 2365, u"A1 \u56f3\u9762", 0, true},    // a custom size's name
      {1032, 2452, u"WA \u56f3\u9762", 0, true},    // a new preset's name
      {1022, 2310, u"MY \u56f3\u9762", 2312, true}, // a text stamp's name, left for its text
      {1022, 2312, u"MY \u56f3\u9762", 0, true},    // and its text
      {1017, 2365, u"Caf\u00e9 A1", 0, false},      // accented Latin fits 1252
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.dialog) + " " + kvp::ToUtf8(k.typed));
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    const WORD control = k.control;
    std::u16string shown, kept;
    auto read = [&, control] {
      WCHAR buf[64] = {};
      GetDlgItemTextW(GetActiveWindow(), control, buf, 64);
      return std::u16string(buf);
    };
    // The setting behind the field, as the dialog holds it before it ends.
    auto stored = [&] {
      CONTROL_DESC* c = StgFindControlById(ctx_, StgFindDialog(ctx_, k.dialog), control);
      if (!c || !c->item) return std::u16string(u"(no setting)");
      std::u16string text(StgTypeLength(c->item->type) + 2, u'\0');
      StgGetString(ctx_, StgFindItem(ctx_, WORD(c->item->id)), text.data());
      return std::u16string(kvp::WView(text.c_str()));
    };
    kvp::ui::ScriptCall([control] { SetDlgItemTextW(GetActiveWindow(), control, u""); });
    kvp::ui::ScriptType(control, k.typed);
    if (k.next) kvp::ui::ScriptType(k.next, u"X");
    else kvp::ui::ScriptPressOk();
    if (k.told) {
      kvp::ui::ScriptAnswer(IDOK);
      kvp::ui::ScriptCall([&] {
        shown = read();
        kept = stored();
      });
      kvp::ui::ScriptPressOk();
    }
    kvp::ui::ScriptPressCancel();  // only reached when an OK did not end the dialog
    const int r = DlgOpenSubDialog(ctx_, 4, k.dialog, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors()[0];
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(kvp::ui::ScriptPending(), 1u) << "the last OK ended the dialog";
    ASSERT_EQ(kvp::ui::MessageBoxLog().size(), k.told ? 1u : 0u);
    if (k.told) {
      EXPECT_NE(kvp::ui::MessageBoxLog()[0].text.find(u"cannot be kept in this computer's code page"), std::u16string::npos)
          << kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text);
      EXPECT_EQ(shown.find_first_of(u"\u56f3?"), std::u16string::npos) << "the field shows what was kept: " << kvp::ToUtf8(shown);
      EXPECT_EQ(shown.substr(0, 2), std::u16string(k.typed).substr(0, 2)) << kvp::ToUtf8(shown);
      EXPECT_EQ(kept.find(u'?'), std::u16string::npos) << "stand-ins stored: " << kvp::ToUtf8(kept);
    }
  }
  kvp::ui::ScriptReset();
}

// A text the code page cannot hold at all, typed into an emptied field: leaving it by OK tells the user,
// and the field shows what was kept, which is nothing. The next OK does not store the name empty in the
// place of the one typed: it is refused in words and the dialog stays open, until something the code
// page holds is typed (then the OK after it ends the dialog with that text). So in every dialog that
// names something: a custom size, a text stamp, and a new preset, whose dialog asks for a name in its
// own words. (The header and footer text, which the model's printer does not offer, goes through the
// same OK.)
TEST_F(Typing, AFieldLeftEmptyByATextTheCodePageCannotHoldIsRefusedAtOk) {
  ASSERT_EQ(kvp::ProfileSet("ACP", "1252"), 0u);
  std::string iniHost;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), iniHost), 0u);
  std::filesystem::create_directories(std::filesystem::path(iniHost).parent_path());
  DlgPrepareUi(ctx_, nullptr);
  const struct {
    WORD dialog, control;
    const char16_t* said;  // what the second OK says
  } cases[] = {{1017, 2365, u"field is empty"}, {1022, 2310, u"field is empty"}, {1032, 2452, u"Enter a name"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.dialog));
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    const WORD control = k.control;
    std::u16string shown;
    kvp::ui::ScriptCall([control] { SetDlgItemTextW(GetActiveWindow(), control, u""); });
    kvp::ui::ScriptType(control, u"\u56f3\u9762");
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptAnswer(IDOK);  // the code page cannot hold it
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptAnswer(IDOK);  // the field is empty
    kvp::ui::ScriptCall([&, control] {
      WCHAR buf[64] = {};
      GetDlgItemTextW(GetActiveWindow(), control, buf, 64);
      shown = buf;
    });
    kvp::ui::ScriptType(control, u"Plan");
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptPressCancel();  // only reached when an OK did not end the dialog
    const int r = DlgOpenSubDialog(ctx_, 4, k.dialog, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors()[0];
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(kvp::ui::ScriptPending(), 1u) << "the OK after the typed name ended the dialog";
    EXPECT_EQ(shown, u"");
    ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 2u);
    EXPECT_NE(kvp::ui::MessageBoxLog()[0].text.find(u"cannot be kept in this computer's code page"), std::u16string::npos);
    EXPECT_NE(kvp::ui::MessageBoxLog()[1].text.find(k.said), std::u16string::npos)
        << kvp::ToUtf8(kvp::ui::MessageBoxLog()[1].text);
  }
  kvp::ui::ScriptReset();
}

// A text field of an ANSI setting counts the bytes its text takes in the ANSI code page: under code
// page 932 a kana takes two, so the last byte of room takes a letter but no kana; a paste into a full
// field is refused.
TEST_F(Typing, TextFieldsCountTheirAnsiBytes) {
  ASSERT_EQ(kvp::ProfileSet("ACP", "932"), 0u);
  WORD dialogId = 0;
  CONTROL_DESC* found = FirstControl(
      [](CONTROL_DESC& c) {
        CTL_STRING rec{};
        return c.kind == 0x3D && c.item && StgTypeCode(c.item->type) == STG_TYPE_ANSI &&
               StgTypeLength(c.item->type) >= 4 && CtlGetStringRecord(&c, &rec) && !(rec.charClass & 2);
      },
      &dialogId);
  ASSERT_NE(found, nullptr) << "no text field of an ANSI setting that takes any character";
  CONTROL_DESC* c = Open(dialogId, found->controlId);
  ASSERT_NE(c, nullptr);
  const size_t size = StgTypeLength(c->item->type);  // with the terminator
  std::u16string room(size - 2, u'a');               // one byte of room left
  SetWindowTextW(W(c), room.c_str());
  SendMessageW(W(c), EM_SETSEL, room.size(), room.size());
  Type(c, u"\u30A2");  // a katakana: two bytes
  EXPECT_EQ(Text(c), room);
  Type(c, u"b");
  EXPECT_EQ(Text(c), room + u"b");
  kvp::ui::SetClipboardText(u"c");
  SendMessageW(W(c), WM_PASTE, 0, 0);
  EXPECT_EQ(Text(c), room + u"b") << "a full field takes no paste";
  kvp::ProfileSet("ACP", "1252");
}

namespace {

// A feature module that reverses the bars (event 58) while told to.
bool gReversed = false;
int ReversingModule(SETTING_CONTEXT*, DWORD event, void* arg, void*) {
  if (event != 58 || !arg || !gReversed) return 0;
  static_cast<STG_CONTROL_EVENT_ARG*>(arg)->value = 1;
  return 1;
}

}  // namespace

// A bar's scroll codes move its position within the range and store it, mirrored in a reversed bar; the
// end of a scroll moves nothing.
TEST_F(Typing, ScrollCodesMoveTheBarWithinItsRange) {
  CONTROL_DESC* c = OpenBar({0x52, 0x54}, -1);
  ASSERT_NE(c, nullptr) << "no bar with a numeric record";
  HWND w = W(c);
  LONG lo = 0, hi = 0;
  SendMessageW(w, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  ASSERT_GT(hi - lo, 4);
  const LONG mid = lo + (hi - lo) / 2;
  STG_MODULE_EVENT saved = ctx_->work->modules->rows[0].event;
  ctx_->work->modules->rows[0].event = ReversingModule;
  struct Case {
    const char* what;
    WPARAM wParam;
    bool reversed;
    LONG from, to;  // positions
  } cases[] = {
      {"left", SB_LEFT, false, mid, mid - 1},
      {"right", SB_RIGHT, false, mid, mid + 1},
      {"end of scroll", SB_ENDSCROLL, false, mid, mid},
      {"left at the start", SB_LEFT, false, lo, lo},
      {"thumb beyond the end", MAKEWPARAM(SB_THUMBPOSITION, 30000), false, mid, hi},
      {"right, reversed", SB_RIGHT, true, mid, mid + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    gReversed = k.reversed;
    SendMessageW(w, SBM_SETPOS, WPARAM(k.from), TRUE);
    EXPECT_EQ(CtlScrollBarMessage(ctx_, page_, c, WM_HSCROLL, k.wParam, reinterpret_cast<LPARAM>(w)), 1);
    EXPECT_EQ(LONG(CtlGetValue(ctx_, c)), k.reversed ? hi - k.to : k.to);
  }
  ctx_->work->modules->rows[0].event = saved;
}

namespace {

// The page of a bare test window hands its bars' scroll messages to their handler, as a page does.
SETTING_CONTEXT* gBarCtx = nullptr;
DIALOG_DESC* gBarPage = nullptr;
CONTROL_DESC* gBar = nullptr;
WNDPROC gPageProc = nullptr;
LRESULT BarPageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HSCROLL && gBar) return CtlScrollBarMessage(gBarCtx, gBarPage, gBar, m, wp, lp);
  return CallWindowProcW(gPageProc, w, m, wp, lp);
}

// A visible top-level window lying exactly over the screen rectangle.
bool WindowOver(RECT want) {
  struct Find {
    RECT want;
    bool found;
  } f{want, false};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        RECT r{};
        if (IsWindowVisible(w) && GetWindowRect(w, &r) && r.left == f->want.left && r.top == f->want.top &&
            r.right == f->want.right && r.bottom == f->want.bottom)
          f->found = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

}  // namespace

// A minus/plus bar: the arrow that cannot move answers HTERROR (the beep) and its click changes nothing;
// any other arrow click shows the pressed box over the arrow until the button comes up, and steps.
TEST_F(Typing, AMinusPlusBarBeepsAtItsLimitAndShowsThePressedBoxUntilTheClickEnds) {
  CTL_NUMERIC rec{};
  CONTROL_DESC* c = OpenMinusPlusBar(4, &rec);
  ASSERT_NE(c, nullptr) << "no bar with a numeric record";
  HWND bar = W(c), pageWindow = static_cast<HWND>(page_->window);
  gBarCtx = ctx_, gBarPage = page_, gBar = c;
  gPageProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(pageWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarPageProc)));
  RECT wr{};
  GetWindowRect(bar, &wr);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL), height = int(wr.bottom - wr.top);
  const LONG mid = rec.minimum + (rec.maximum - rec.minimum) / 2;
  struct Case {
    const char* what;
    LONG value;
    bool left;
    bool stuck;
    LONG after;
  } cases[] = {
      {"minus at the minimum", rec.minimum, true, true, rec.minimum},
      {"plus at the maximum", rec.maximum, false, true, rec.maximum},
      {"minus above the minimum", mid, true, false, mid - 1},
      {"plus below the maximum", mid, false, false, mid + 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CtlSetValue(ctx_, c, DWORD(k.value));
    CtlPlusMinusBarRefresh(ctx_, page_, c);
    const int x = k.left ? 2 : int(wr.right - wr.left) - 2;
    const LRESULT hit = SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + height / 2));
    EXPECT_EQ(hit == HTERROR, k.stuck);
    const RECT box{k.left ? wr.left : wr.right - arrow, wr.top, k.left ? wr.left + arrow : wr.right, wr.bottom};
    bool shownWhileHeld = false;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] { shownWhileHeld = WindowOver(box); });
    kvp::ui::ScriptCall([bar, x, height] { PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, height / 2)); });
    PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, height / 2));
    kvp::ui::RunUntilIdle();
    EXPECT_EQ(shownWhileHeld, !k.stuck);
    EXPECT_FALSE(WindowOver(box)) << "the pressed box goes with the click";
    EXPECT_EQ(LONG(CtlGetValue(ctx_, c)), k.after);
    EXPECT_NE(GetCapture(), bar);
  }
  kvp::ui::ScriptReset();
  SetWindowLongPtrW(pageWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gPageProc));
  gBar = nullptr;
}

// A bar whose steps name a track picture shows that picture at its own size from the track's start,
// between its boxes, and nothing beside it; without one the track shows in the scroll bar colour.
TEST_F(Typing, AMinusPlusBarShowsItsTrackPicture) {
  CTL_NUMERIC rec{};
  CONTROL_DESC* c = OpenMinusPlusBar(0, &rec);
  ASSERT_NE(c, nullptr) << "no bar with a numeric record";
  CtlSetValue(ctx_, c, DWORD(rec.maximum));  // the thumb at the far end
  CtlScrollBarRefresh(ctx_, page_, c);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  const COLORREF background = RGB(1, 2, 3);
  // A 16 x 16 picture of the model's library.
  static const WORD kWithPicture[] = {STG_EXTRA_SCROLL_STEPS, 1, 10, 6137};
  static const WORD kWithout[] = {STG_EXTRA_SCROLL_STEPS, 1, 10, 0};
  const void* saved = c->extra;
  for (const WORD* steps : {kWithPicture, kWithout}) {
    SCOPED_TRACE(steps[3]);
    c->extra = steps;
    kvtest::Canvas canvas(100, 20, background);
    ctx_->work->sheet.paintDc = canvas.dc;
    CtlPaintPlusMinusBar(ctx_, page_, c, 0);
    ctx_->work->sheet.paintDc = nullptr;
    const COLORREF track = GetSysColor(COLOR_SCROLLBAR);
    EXPECT_NE(canvas.At(arrow + 4, 1), background);
    EXPECT_EQ(canvas.At(arrow + 4, 1) == track, steps[3] == 0);
    EXPECT_EQ(canvas.At(arrow + 15, 15) == track, steps[3] == 0) << "the picture's last pixel";
    EXPECT_EQ(canvas.At(arrow + 16, 1), steps[3] ? background : track) << "beside the picture";
    EXPECT_NE(canvas.At(arrow / 2, 10), background) << "the minus box";
  }
  c->extra = saved;
}

// A click on the printer picture chooses the tray under it, unless the administrator locked the source
// to another one.
TEST_F(Typing, APrinterPictureClickChoosesItsTrayUnlessLockedToAnother) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  HWND picture = GetDlgItem(page, 2067);
  ASSERT_NE(picture, nullptr);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 0);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  // (70, 70) of the picture is the first roll's opening.
  RECT wr{};
  GetWindowRect(picture, &wr);
  POINT origin{0, 0};
  ClientToScreen(picture, &origin);
  const LPARAM at = MAKELPARAM(70 - (origin.x - wr.left), 70 - (origin.y - wr.top));
  struct Case {
    const char* what;
    DWORD lockBit, lockedTo;  // lockedTo: the stored source the lock keeps
    DWORD after;
  } cases[] = {
      {"no lock", 0, 0, 13260},
      {"locked to the automatic source", 1, 7, 1},
      {"locked to that roll", 1, 287, 13260},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StgSetOptionValue(ctx_, sid::dmDefaultSource, 1);
    StgSetValue(ctx_, sid::rdmLock000InfoBitTray, k.lockBit);
    StgSetValue(ctx_, sid::wdmLock001Info, k.lockedTo);
    SendMessageW(picture, WM_LBUTTONUP, 0, at);
    kvp::ui::RunUntilIdle();
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmDefaultSource, nullptr), k.after);
  }
}

// A click on a picture takes the next allowed option of its setting, wrapping to the first.
TEST_F(Typing, APictureClickTakesTheNextAllowedOptionAndWraps) {
  CONTROL_DESC* source = StgFindControlById(ctx_, nullptr, 2007);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->ruleNode, nullptr);
  // The sources in order: automatic 1, roll 1 13260, roll 2 13261, cut sheet 13738, manual 4.
  struct Case {
    DWORD roll2Installed, from, next;
  } cases[] = {{0, 13260, 13738}, {1, 13260, 13261}, {0, 13738, 4}, {0, 4, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.from);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, k.roll2Installed);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
    StgSetOptionValue(ctx_, sid::dmDefaultSource, k.from);
    EXPECT_EQ(CtlPictureClickNext(ctx_, nullptr, source, WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::dmDefaultSource, nullptr), k.next);
  }
}

// A picture linked to another control shows the hand over the place of an allowed picture of its
// setting (not over the table's first row), and only while the control it acts on is usable.
TEST_F(Typing, ALinkedPictureShowsTheHandOverItsAllowedPictures) {
  CONTROL_DESC* c = Open(1002, 2039, u"STATIC");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->ruleNode, nullptr);
  if (!ctx_->work->sheet.cursors[0]) GTEST_SKIP() << "no hand cursor in the resource library";
  CONTROL_DESC* target = StgFindControlById(ctx_, nullptr, 3333);
  ASSERT_NE(target, nullptr);
  // The preview made a linked picture: its pictures are a paper's own portrait or landscape picture,
  // 108 x 91 from the corner, and the plain portrait paper of the table's first row (6001) for the
  // sizes without a portrait picture of their own, such as 21 x 30 inches (543).
  const WORD id = c->controlId;
  c->controlId = 4999;
  c->linkedId = 3333;
  RECT r{};
  GetWindowRect(W(c), &r);
  const DWORD paper = StgGetValue(ctx_, sid::dmPaperSize, nullptr);
  struct Case {
    const char* what;
    DWORD paper, orientation;
    int x, y;
    bool targetDisabled;
    bool hand;
  } cases[] = {
      {"portrait of a paper without its own picture: only the first row", 543, 1, 5, 5, false, false},
      {"portrait", paper, 1, 5, 5, false, true},
      {"landscape", paper, 2, 5, 5, false, true},
      {"landscape, last pixel", paper, 2, 107, 90, false, true},
      {"landscape, beside it", paper, 2, 108, 5, false, false},
      {"landscape, target disabled", paper, 2, 5, 5, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StgSetValue(ctx_, sid::dmPaperSize, k.paper);
    StgSetValue(ctx_, sid::dmOrientation, k.orientation);
    target->state = WORD((target->state & ~STG_CONTROL_STATE_DISABLED_MASK) |
                         (k.targetDisabled ? STG_CONTROL_STATE_DISABLED : 0));
    SetCursor(nullptr);
    ctx_->work->sheet.savedCursor = nullptr;
    SendMessageW(W(c), WM_NCHITTEST, 0, MAKELPARAM(r.left + k.x, r.top + k.y));
    EXPECT_EQ(GetCursor() == ctx_->work->sheet.cursors[0], k.hand);
  }
  StgSetValue(ctx_, sid::dmPaperSize, paper);
  target->state = WORD(target->state & ~STG_CONTROL_STATE_DISABLED_MASK);
  c->controlId = id;
  c->linkedId = 0;
}

// The preset list lists as many presets as the printer has stored, however many options its setting has.
TEST_F(Typing, ThePresetListHoldsTheStoredPresets) {
  std::u16string section(kvp::WView(CfgGetPresetSection(ctx_))), ini(kvp::WView(CfgGetIniPath(ctx_)));
  for (int stored : {0, 3, 5}) {
    SCOPED_TRACE(stored);
    kvtest::WriteMachineFile(ini, "[" + kvp::ToUtf8(section) + "]\r\nCount=" + std::to_string(stored) + "\r\n");
    ASSERT_EQ(CfgGetPresetCount(ctx_), stored);
    CONTROL_DESC* list = Open(1001, 2001, u"LISTBOX");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessageW(W(list), LB_GETCOUNT, 0, 0), stored);
    DestroyWindow(W(list));
    list->window = nullptr;
  }
}
