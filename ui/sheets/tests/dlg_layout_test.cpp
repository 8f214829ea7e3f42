// A page of the model opened on its own: the combos filled from the rules, the page texts of the first
// UI hook, and the layout's preset rule with its exemptions and guards.
#include <algorithm>
#include <vector>

#include "config/driver_lists.h"
#include "kvtest/install_printer.h"
#include "kvtest/shell.h"
#include "config/paths.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/propsheet.h"
#include "sheets/ctl_lists.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_proc.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"
#include "entry/inst_work.h"
#include "kvplat/paint.h"
#include "settings/undo.h"
#include "sheets/dlg_refresh.h"

using uitest::SheetsTest;

namespace {

class Layout : public SheetsTest {
 protected:
  std::u16string Text(HWND page, int id) {
    WCHAR buf[256] = {};
    GetWindowTextW(GetDlgItem(page, id), buf, 256);
    return buf;
  }
  // Page `pageId` opened on its own and its control `controlId` (null without a window).
  CONTROL_DESC* PageControl(WORD pageId, WORD controlId, HWND* page = nullptr) {
    HWND w = OpenPage(pageId);
    if (page) *page = w;
    CONTROL_DESC* c = w ? StgFindControlById(ctx_, StgFindDialog(ctx_, pageId), controlId) : nullptr;
    return c && c->window ? c : nullptr;
  }
  // The first control of the kind on the open page that has a window.
  CONTROL_DESC* OfKind(DIALOG_DESC* page, WORD kind) {
    for (int i = 0; page && i < page->controlCount; ++i)
      if (page->controls[i].kind == kind && page->controls[i].window) return &page->controls[i];
    return nullptr;
  }
};

class OffersLayout : public uitest::OffersSheetsTest {
 protected:
  void TearDown() override {
    kvp::ui::ResetWindows();
    OffersSheetsTest::TearDown();
  }
};

bool Shown(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

using uitest::Canvas;

}  // namespace

// On the first layout of a page already: a reset button with nothing to put back is greyed, also where a
// control it resets is hidden later in the same pass, and a frame none of whose controls is shown is not
// shown either.
TEST_F(OffersLayout, ResetButtonsAndFramesFollowWhatThePageShowsFromTheFirstLayout) {
  constexpr WORD kClearFinishing = 2107, kZFold = 2895, kBalanceFrame = 3359, kBalanceStandard = 16;
  HWND finishing = OpenPage(1004);
  ASSERT_NE(finishing, nullptr);
  EXPECT_FALSE(Shown(finishing, kZFold)) << "this printer has no Z-fold";
  EXPECT_TRUE(Shown(finishing, kClearFinishing));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(finishing, kClearFinishing))) << "nothing to clear";
  kvp::ui::ResetWindows();
  HWND quality = OpenPage(1006);
  ASSERT_NE(quality, nullptr);
  EXPECT_FALSE(Shown(quality, kBalanceStandard)) << "no colour balance on this printer's page";
  EXPECT_FALSE(Shown(quality, kBalanceFrame)) << "an empty frame";
}

TEST_F(Layout, PaperComboListsTheRulesOptionsAndSelectsTheValue) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  HWND combo = GetDlgItem(page, 2017);
  CONTROL_DESC* control = StgFindControlById(ctx_, StgFindDialog(ctx_, 1002), 2017);
  ASSERT_TRUE(combo && control);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  EXPECT_GT(count, 1);
  for (LRESULT i = 0; i < count; ++i) {
    WORD option = WORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0));
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), Load(option)) << "an item's data is its option, and its text";
  }
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0)), CtlGetValue(ctx_, control));
  // A value without an item clears the selection.
  CtlSetValue(ctx_, control, 0xFFFF);
  CtlComboRefresh(ctx_, StgFindDialog(ctx_, 1002), control);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(Layout, FeedTextsFollowTheMachine) {
  for (DWORD feed : {0u, 1u}) {
    SCOPED_TRACE(feed);
    StgSetValue(ctx_, sid::rdmMachineTypeFeed, feed);
    HWND page = OpenPage(1011);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, 2173), Load(feed ? 13724 : 13725));
    EXPECT_EQ(Text(page, 2175), Load(feed ? 13725 : 13724));
    kvp::ui::ResetWindows();
  }
}

// A choice answered back to where the sheet started (a refused or redirected source) changed nothing:
// the stored preset stays selected; a real change still leaves it.
TEST_F(Layout, AValuePutBackKeepsTheStoredPreset) {
  ASSERT_NE(OpenPage(1002), nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  const uint64_t start = StgGetValue(ctx_, sid::dmDefaultSource, nullptr);
  const uint64_t other = start == 287 ? 288 : 287;
  for (bool back : {true, false}) {
    SCOPED_TRACE(back);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
    StgSetValue(ctx_, sid::rdmPresentUIMode, 0);
    DlgClearChangeMarks(ctx_);
    StgSetValue(ctx_, sid::dmDefaultSource, other);
    if (back) StgSetValue(ctx_, sid::dmDefaultSource, start);
    PgLayoutPage(ctx_, desc, 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), back ? 121u : 118u);
  }
}

// A preset chosen in the sheet is what later changes are measured against: its settings written again
// (the preset page reloads it after every command) keep it, and a value put back to where the sheet
// started is a change from it. A choice taken back with its snapshot leaves the sheet's start the measure.
TEST_F(Layout, AChosenPresetIsTheMeasureOfLaterChanges) {
  ASSERT_NE(OpenPage(1002), nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  const uint64_t start = StgGetValue(ctx_, sid::dmDefaultSource, nullptr);
  const uint64_t preset = start == 287 ? 288 : 287;
  auto choose = [&] {
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
    StgSetValue(ctx_, sid::rdmPresentUIMode, 0);
    DlgClearChangeMarks(ctx_);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 122);
    StgSetValue(ctx_, sid::dmDefaultSource, preset);  // as the chosen preset holds it
    PgLayoutPage(ctx_, desc, 0);
    ASSERT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), 122u);
  };
  auto pass = [&](uint64_t source) {
    StgSetValue(ctx_, sid::dmDefaultSource, source);
    PgLayoutPage(ctx_, desc, 0);
    return StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr);
  };
  choose();
  EXPECT_EQ(pass(preset), 122u) << "the preset's own value written again";
  EXPECT_EQ(pass(start), 118u) << "back to the sheet's start is a change from the preset";

  // Chosen in a sub-dialog that is cancelled: the choice goes with its settings.
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  choose();
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);
  StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
  DlgClearChangeMarks(ctx_);
  EXPECT_EQ(pass(start), 121u);
}

TEST_F(Layout, AChangeMakesTheStoredPresetUnsaved) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  struct Case {
    WORD setting;
    uint64_t value;
    DWORD preset;
  } cases[] = {{sid::dmCopies, 3, 118},           {sid::rdmUIModeChange, 1, 121}, {sid::rdmLogCode, 0, 121},
               // The sheets' own working values (the tray the print-post page edits, the chapter rows counted)
               // are nothing a preset brings back; a working value a preset holds is.
               {sid::wdmPrintPostTrayNo, 1, 121}, {sid::wdmChapterNum, 2, 121},    {sid::wdmHFFont, 1, 118}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
    StgSetValue(ctx_, sid::rdmPresentUIMode, 0);
    DlgClearChangeMarks(ctx_);
    StgSetValue(ctx_, c.setting, c.value);
    PgLayoutPage(ctx_, desc, 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), c.preset);
    EXPECT_FALSE(DlgAnyChangeMarks(ctx_)) << "the layout consumes the change marks";
  }
  // A nested layout and a page still initialising are left alone.
  for (DWORD SHEET_WORK::*guard : {&SHEET_WORK::layoutGuard, &SHEET_WORK::pageInitialising}) {
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
    DlgClearChangeMarks(ctx_);
    StgSetValue(ctx_, sid::dmCopies, 4);
    ctx_->work->sheet.*guard = 1;
    PgLayoutPage(ctx_, desc, 0);
    ctx_->work->sheet.*guard = 0;
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), 121u);
    EXPECT_TRUE(DlgAnyChangeMarks(ctx_));
  }
}

TEST_F(Layout, CheckBox2478IsAlwaysHiddenWithANode) {
  int node = 0;
  EXPECT_EQ(CtlIsExcluded(ctx_, &node, 2478), 1);
  EXPECT_EQ(CtlIsExcluded(ctx_, nullptr, 2478), 0);
}

TEST_F(Layout, OwnerDrawnComboItemsTakeTheirStatesBackground) {
  HWND page = OpenPage(1001);
  ASSERT_NE(page, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1001);
  CONTROL_DESC* combo = OfKind(desc, 0x30);
  if (!combo) GTEST_SKIP() << "no owner-drawn combo on the preset page";
  ASSERT_GT(SendMessageW(static_cast<HWND>(combo->window), CB_GETCOUNT, 0, 0), 0);
  struct Case {
    bool disabled;
    UINT state;
    int colour;
  } cases[] = {{false, 0, COLOR_WINDOW}, {false, ODS_SELECTED, COLOR_HIGHLIGHT}, {true, ODS_SELECTED, COLOR_BTNFACE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    combo->state = WORD((combo->state & ~STG_CONTROL_STATE_DISABLED_MASK) | (c.disabled ? STG_CONTROL_STATE_DISABLED : 0));
    Canvas canvas(200, 16, RGB(1, 2, 3));
    DRAWITEMSTRUCT di{ODT_COMBOBOX, combo->controlId, 0, ODA_DRAWENTIRE, c.state, static_cast<HWND>(combo->window),
                      canvas.dc, RECT{0, 0, 200, 16},
                      ULONG_PTR(SendMessageW(static_cast<HWND>(combo->window), CB_GETITEMDATA, 0, 0))};
    EXPECT_EQ(CtlComboDrawItem(ctx_, desc, combo, WM_DRAWITEM, combo->controlId, reinterpret_cast<LPARAM>(&di)), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 198, 1), GetSysColor(c.colour)) << "the item's background is opaque";
    EXPECT_EQ(CtlComboDrawItem(ctx_, desc, combo, WM_MEASUREITEM, combo->controlId, reinterpret_cast<LPARAM>(&di)), 0);
  }
}

TEST_F(Layout, DrawingThePresetListLeavesEverySettingAndTheUndoStackAsTheyWere) {
  CONTROL_DESC* list = PageControl(1001, 2001);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1001);
  // With room for its snapshot and with the undo stack full (the item is then drawn without its picture).
  for (int fill : {0, 1}) {
    SCOPED_TRACE(fill);
    while (StgPopUndo(ctx_, 0)) {
    }
    int pushed = 0;
    if (fill)
      while (pushed < 16 && StgPushUndo(ctx_)) ++pushed;
    StgSetOptionValue(ctx_, sid::dmColor, 1);
    std::vector<BYTE> before = StoreBytes(ctx_);
    Canvas canvas(120, 90, RGB(1, 2, 3));
    DRAWITEMSTRUCT di{ODT_LISTBOX, list->controlId, 0, ODA_DRAWENTIRE, ODS_SELECTED | ODS_FOCUS,
                      static_cast<HWND>(list->window), canvas.dc, RECT{0, 0, 120, 90}, 119};
    EXPECT_EQ(CtlPresetListDrawItem(ctx_, desc, list, WM_DRAWITEM, list->controlId, reinterpret_cast<LPARAM>(&di)), 1);
    EXPECT_EQ(StoreBytes(ctx_), before);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 88), GetSysColor(COLOR_HIGHLIGHT)) << "the name band of the selected item";
    for (int i = 0; i < pushed; ++i) EXPECT_TRUE(StgPopUndo(ctx_, 0)) << "the caller's snapshots stay";
    if (fill) {
      EXPECT_FALSE(StgPopUndo(ctx_, 0));
    }
  }
}

TEST_F(Layout, OwnerListsAnswerTheBrushOfTheirState) {
  for (WORD id : {1001, 1002, 1003, 1004, 1005}) {
    HWND page = OpenPage(id);
    DIALOG_DESC* desc = StgFindDialog(ctx_, id);
    CONTROL_DESC* list = OfKind(desc, 0x2F);
    if (!page || !list) {
      kvp::ui::ResetWindows();
      continue;
    }
    LPARAM own = reinterpret_cast<LPARAM>(list->window);
    list->state &= WORD(~STG_CONTROL_STATE_DISABLED_MASK);
    ASSERT_EQ(CtlOwnerListMessage(ctx_, desc, list, WM_CTLCOLORLISTBOX, 0, own), 1);
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
    list->state |= STG_CONTROL_STATE_DISABLED;
    ASSERT_EQ(CtlOwnerListMessage(ctx_, desc, list, WM_CTLCOLORLISTBOX, 0, own), 1);
    EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), reinterpret_cast<LONG_PTR>(ctx_->work->sheet.brushes[0]));
    EXPECT_EQ(CtlOwnerListMessage(ctx_, desc, list, WM_CTLCOLORLISTBOX, 0, LPARAM(page)), 0) << "another list box";
    return;
  }
  GTEST_SKIP() << "no owner-drawn list on the first pages";
}

TEST_F(Layout, TrayLabelsPaintOnlyTheirOwnVisibleControls) {
  const TRAY_LABEL_ROW* rows = CtlTrayLabelTable();
  int n = 0;
  while (rows[n].controlId) ++n;
  EXPECT_EQ(n, 63);
  // A page with a label of the table that shows one of this printer's trays.
  for (int d = 0; d < ctx_->dialogs->count; ++d) {
    DIALOG_DESC* desc = &ctx_->dialogs->rows[d];
    bool any = false;
    for (int i = 0; i < n && !any; ++i) any = StgFindControlById(ctx_, desc, rows[i].controlId) != nullptr;
    if (!any) continue;
    HWND page = OpenPage(desc->id);
    const TRAY_LABEL_ROW* row = nullptr;
    CONTROL_DESC* label = nullptr;
    for (int i = 0; page && i < n && !row; ++i) {
      CONTROL_DESC* c = StgFindControlById(ctx_, desc, rows[i].controlId);
      const int tray = c && c->window ? CtlTrayOfLabel(ctx_, desc, c, nullptr, 0) : -1;
      if (tray >= 0 && tray != 29) row = &rows[i], label = c;
    }
    if (!page || !label || !label->window) {
      kvp::ui::ResetWindows();
      continue;
    }
    label->state &= WORD(~STG_CONTROL_STATE_HIDDEN_MASK);
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, nullptr, WM_PAINT), 0) << "only the erase paints without a control";
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, label, WM_PAINT), 1);
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, label, WM_ERASEBKGND), 1);
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, static_cast<HWND>(label->window), WM_PAINT, WM_PAINT, PM_REMOVE | PM_NOYIELD))
        << "the erase posts a paint";
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, nullptr, WM_ERASEBKGND), 1);
    // The same control as a label without a tray (index 29), and in the plain mode.
    EXPECT_EQ(CtlPaintValueLabel(ctx_, desc, label, WM_PAINT, 29, 0), 1);
    EXPECT_EQ(CtlPaintPlainValueLabel(ctx_, desc, label, WM_PAINT, row->trayIndex), 1);
    EXPECT_EQ(CtlPaintValueLabel(ctx_, desc, label, WM_COMMAND, 0, 0), 0);
    label->state |= STG_CONTROL_STATE_HIDDEN;
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, label, WM_PAINT), 0) << "a hidden label";
    CONTROL_DESC* other = &desc->controls[0] == label ? &desc->controls[1] : &desc->controls[0];
    EXPECT_EQ(CtlPaintLabelOfControl(ctx_, desc, other, WM_PAINT), 0) << "a control outside the table";
    return;
  }
  GTEST_SKIP() << "no page with a tray label";
}

TEST_F(Layout, PaperTraysPageShowsTheTraysThePrinterHas) {
  // The rows of the rolls, the cut-sheet tray and the manual feed; the print area is the printer's own.
  constexpr WORD kRoll1 = 2414, kRoll2 = 2415, kCutSheet = 2416, kManual = 2540, kPrintArea = 2152;
  struct Case {
    DWORD secondRoll, cutSheetUnit;
    bool roll2Shown, cutSheetShown;
  };
  for (Case c : {Case{1, 0, true, false}, Case{0, 1, false, true}, Case{1, 1, true, true}}) {
    SCOPED_TRACE(testing::Message() << "second roll " << c.secondRoll << ", cut-sheet unit " << c.cutSheetUnit);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, c.secondRoll);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, c.cutSheetUnit);
    HWND page = OpenPage(1010);
    ASSERT_NE(page, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1010), 1);
    auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(kRoll1));
    EXPECT_TRUE(shown(kManual));
    EXPECT_EQ(shown(kRoll2), c.roll2Shown);
    EXPECT_EQ(shown(kCutSheet), c.cutSheetShown);
    EXPECT_FALSE(shown(kPrintArea)) << "an empty print-area combo is not shown";
    EXPECT_EQ(CtlPrinterHasTray(ctx_, 16), 1) << "roll 1";
    EXPECT_EQ(CtlPrinterHasTray(ctx_, 0), 0) << "a tray of another model";
    EXPECT_EQ(CtlPrinterHasTray(ctx_, 29), 0) << "the label without a tray";
    kvp::ui::ResetWindows();
  }
}

// The tray rows of a tray dialog name this printer's trays, one a row in the dialog's order, and the rows
// left over are not shown: the cover dialog's six rows (written for another model's trays) and its row
// without a tray.
TEST_F(Layout, TrayDialogRowsNameThePrintersTrays) {
  const WORD rows[] = {2461, 2544, 2545, 2546, 2568, 2718, 2810};
  struct Case {
    DWORD secondRoll;
    std::vector<std::u16string> names;
  };
  for (const Case& c : {Case{1, {u"Roll 1: ", u"Roll 2: ", u"Manual feed: "}}, Case{0, {u"Roll 1: ", u"Manual feed: "}}}) {
    SCOPED_TRACE(c.secondRoll);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, c.secondRoll);
    HWND dialog = OpenPage(1030);
    ASSERT_NE(dialog, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1030), 1);
    std::vector<std::u16string> shown;
    for (WORD id : rows)
      if (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) shown.push_back(Text(dialog, id));
    EXPECT_EQ(shown, c.names);
    kvp::ui::ResetWindows();
  }
}

TEST_F(Layout, EditPageOffersOnlyButtonsThatAct) {
  constexpr WORD kStampOn = 2088, kEditStamp = 2090, kCopyGuard = 2929;
  for (DWORD stamp : {0u, 1u}) {
    SCOPED_TRACE(stamp);
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, stamp);
    HWND page = OpenPage(1003);
    ASSERT_NE(page, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1003), 1);
    EXPECT_EQ(IsDlgButtonChecked(page, kStampOn), stamp);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, kEditStamp)) != 0, stamp == 1) << "editing needs a stamp switched on";
    EXPECT_FALSE(GetWindowLongW(GetDlgItem(page, kCopyGuard), GWL_STYLE) & WS_VISIBLE) << "this printer has no copy guard";
    kvp::ui::ResetWindows();
  }
}

TEST_F(Layout, CustomSizeDialogShowsTheLengthsInTheDisplayUnitOnly) {
  const std::vector<WORD> millimetres = {2220, 2221, 2224, 2225}, inches = {2392, 2393, 2394, 2395};
  for (DWORD unit : {0u, 1u}) {
    SCOPED_TRACE(unit ? "inch" : "metric");
    StgSetValue(ctx_, sid::rdmDspUnit, unit);
    HWND page = OpenPage(1017);
    ASSERT_NE(page, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1017), 1);
    auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    for (WORD id : millimetres) EXPECT_EQ(shown(id), unit == 0) << id;
    for (WORD id : inches) EXPECT_EQ(shown(id), unit == 1) << id;
    kvp::ui::ResetWindows();
  }
}

// On the model's printer, with zoom switched on the presets and basic pages show the one zoom percentage, not
// the pair of fields that scale the length and the width apart: they serve the free scale only, which this
// printer lacks.
TEST_F(Layout, ZoomShowsOneZoomPercentage) {
  struct Case {
    WORD page, percentage;
    std::vector<WORD> pair;
  };
  for (const Case& c : {Case{1002, 2470, {3336, 3337}}, Case{1001, 3321, {3325, 3326}}}) {
    for (DWORD on : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << c.page << (on ? " zoom on" : " zoom off"));
      StgSetValue(ctx_, sid::rdmFuncSelectScale, on);
      HWND page = OpenPage(c.page);
      ASSERT_NE(page, nullptr);
      PgLayoutPage(ctx_, StgFindDialog(ctx_, c.page), 1);
      EXPECT_EQ(Shown(page, c.percentage), on == 1);
      for (WORD id : c.pair) EXPECT_FALSE(Shown(page, id)) << id;
      kvp::ui::ResetWindows();
    }
  }
}

TEST_F(Layout, UtilityPageShowsOnlyWhatThisPrinterOffers) {
  // The two notices; no image overlay, no preview and no switch bound to nothing.
  HWND page = OpenPage(4023);
  ASSERT_NE(page, nullptr);
  PgLayoutPage(ctx_, StgFindDialog(ctx_, 4023), 1);
  auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  for (WORD id : {3458, 3459}) EXPECT_TRUE(shown(id)) << id;
  for (WORD id : {3460, 3461, 3462, 3463}) EXPECT_FALSE(shown(id)) << id;
}

// On a printer that offers what the model hides, the pages show the controls its data describes and none
// that would stand for nothing: the edit page the copy guard's button without its caption (the page has
// no control of the pattern it names) or the always hidden tick (it keeps nothing); the utility page the
// preview's switch without the radio buttons no data describes.
TEST_F(OffersLayout, PagesShowNoControlStandingForNothing) {
  struct Case {
    WORD page;
    std::vector<WORD> shown, hidden;
  };
  const Case cases[] = {{1003, {2929, 2928}, {2974, 2478}}, {4023, {3458, 3459, 3461}, {3462, 3463}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.page);
    HWND page = OpenPage(k.page);
    ASSERT_NE(page, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, k.page), 1);
    for (WORD id : k.shown) EXPECT_TRUE(Shown(page, id)) << id;
    for (WORD id : k.hidden) EXPECT_FALSE(Shown(page, id)) << id;
    kvp::ui::ResetWindows();
  }
}

TEST_F(Layout, JobTypeDialogShowsTheFieldsOfTheChosenJobType) {
  // User ID; the job password of a locked print; the owner, document name and password of a held print;
  // the file name of a print stored on the hard disk; never the fields of the job types this printer lacks
  // (pause, save, print and save).
  constexpr WORD kUserId = 2241, kLockedPassword = 2245, kOwner = 2423, kDocument = 2532, kHeldPassword = 2533,
                 kFileName = 2243;
  constexpr WORD kNever[] = {3058, 3059, 3060, 3107, 3108};
  constexpr DWORD kSample = 55, kLocked = 57, kHold = 56, kStore = 54;
  struct Case {
    DWORD jobType;
    std::vector<WORD> shown;
  };
  const Case cases[] = {{kSample, {kUserId}},
                        {kLocked, {kUserId, kLockedPassword}},
                        {kHold, {kUserId, kOwner, kDocument, kHeldPassword}},
                        {kStore, {kUserId, kFileName}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobType);
    StgSetOptionValue(ctx_, sid::rdmPrnMethod, c.jobType);
    HWND page = OpenPage(1019);
    ASSERT_NE(page, nullptr);
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1019), 1);
    auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    for (WORD id : {kUserId, kLockedPassword, kOwner, kDocument, kHeldPassword, kFileName})
      EXPECT_EQ(shown(id), std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end()) << id;
    for (WORD id : kNever) EXPECT_FALSE(shown(id)) << id;
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1019), 4), 1);
    kvp::ui::ResetWindows();
  }
  // A normal print asks for none of them: the dialog is not offered.
  StgSetOptionValue(ctx_, sid::rdmPrnMethod, 53);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1019), 4), 0);
}

TEST_F(Layout, ThePackInstallationHidesCancelOfTheOptionPage) {
  for (BYTE running : {0, 1}) {
    SCOPED_TRACE(running);
    InstWork(ctx_)->packInstalling = running;
    HWND page = OpenPage(1011);
    ASSERT_NE(page, nullptr);
    CONTROL_DESC* cancel = StgFindControlById(ctx_, StgFindDialog(ctx_, 1011), IDCANCEL);
    if (!cancel) GTEST_SKIP() << "the option page has no Cancel";
    PgLayoutPage(ctx_, StgFindDialog(ctx_, 1011), 1);
    EXPECT_EQ((GetWindowLongW(GetDlgItem(page, IDCANCEL), GWL_STYLE) & WS_VISIBLE) != 0, !running);
    EXPECT_EQ((cancel->state & STG_CONTROL_STATE_HIDDEN_MASK) != 0, running != 0);
    InstWork(ctx_)->packInstalling = 0;
    kvp::ui::ResetWindows();
  }
}

// With three stored presets a preset number beyond them goes back to the first; the unsaved state and a
// stored preset stay.
TEST_F(Layout, APresetNumberBeyondTheStoredPresetsGoesBackToTheFirst) {
  std::u16string section(kvp::WView(CfgGetPresetSection(ctx_))), ini(kvp::WView(CfgGetIniPath(ctx_)));
  kvtest::WriteMachineFile(ini, "[" + kvp::ToUtf8(section) + "]\r\nCount=3\r\n");
  ASSERT_EQ(CfgGetPresetCount(ctx_), 3);
  ASSERT_NE(PageControl(1001, 2001), nullptr);
  struct Case {
    DWORD preset, after;
  } cases[] = {{125, 119}, {122, 119}, {121, 121}, {118, 118}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, c.preset);
    PgRefreshPresetControls(ctx_);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), c.after);
  }
}

// The preset list is filled, its presets noted and each row drawn (a row loads its preset for its picture)
// without writing anything: a list whose count disagrees with its entries stays as stored, for a change
// to repair, however the rows name their presets.
TEST_F(Layout, ShowingThePresetListLeavesATornListAsStored) {
  std::u16string section(kvp::WView(CfgGetPresetSection(ctx_))), ini(kvp::WView(CfgGetIniPath(ctx_)));
  std::string text = "[" + kvp::ToUtf8(section) + "]\r\nCount=2\r\nPresetListNextSerial=4\r\n";
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    text += "PresetList" + n + "Name=P" + n + "\r\nPresetList" + n + "Serial=" + std::to_string(k + 1) + "\r\n";
  }
  const std::string host = kvtest::WriteMachineFile(ini, text);
  CONTROL_DESC* list = PageControl(1001, 2001);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1001);
  ASSERT_EQ(SendMessageW(static_cast<HWND>(list->window), LB_GETCOUNT, 0, 0), 2);
  for (UINT row = 0; row < 2; ++row) {
    Canvas canvas(120, 90, RGB(1, 2, 3));
    DRAWITEMSTRUCT di{ODT_LISTBOX, list->controlId, row, ODA_DRAWENTIRE, 0, static_cast<HWND>(list->window),
                      canvas.dc, RECT{0, 0, 120, 90}, 119 + row};
    EXPECT_EQ(CtlPresetListDrawItem(ctx_, desc, list, WM_DRAWITEM, list->controlId, reinterpret_cast<LPARAM>(&di)), 1);
  }
  EXPECT_EQ(kvtest::ReadAll(host), text);
}

namespace {

// A feature module that answers the control-state event for one control with the state it is told.
CONTROL_DESC* gStateOf = nullptr;
bool gDisable = false;
int StateModule(SETTING_CONTEXT*, DWORD event, void* arg, void*) {
  auto* a = static_cast<MODULE_CONTROL_STATE_ARG*>(arg);
  if (event != 3 || !a || a->control != gStateOf) return 0;
  a->handled = 1;
  a->control->state = WORD((a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | (gDisable ? STG_CONTROL_STATE_DISABLED : 0));
  return 1;
}

}  // namespace

// A module's answer decides the disabled state (and the state bits it wrote are put back); a disabled
// control with an explanation gets its mark, except for an application that may not change settings;
// list 2164 stays usable while disabled.
TEST_F(Layout, AModulesStateDisablesAndMarksTheControl) {
  HWND page = nullptr;
  CONTROL_DESC* combo = PageControl(1002, 2017, &page);
  ASSERT_NE(combo, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  combo->infoId = 13724;
  STG_MODULE_EVENT saved = ctx_->work->modules->rows[0].event;
  ctx_->work->modules->rows[0].event = StateModule;
  gStateOf = combo;
  auto mark = [&] {
    for (HWND w = GetWindow(page, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindowLongPtrW(w, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(combo) && w != combo->window) return w;
    return HWND(nullptr);
  };
  struct Case {
    const char* what;
    bool disable;
    DWORD osKind, noPermission, callSrc;
    bool mark;
  } cases[] = {
      {"enabled", false, 0, 0, 0, false},
      {"disabled by the module", true, 0, 0, 0, true},
      {"enabled again", false, 0, 0, 0, false},
      {"an application without the right to change", true, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, sid::rdmOSKind, c.osKind);
    StgSetValue(ctx_, sid::rdmNoPermission, c.noPermission);
    StgSetValue(ctx_, sid::rdmCallSrc, c.callSrc);
    gDisable = c.disable;
    WORD state = combo->state;
    EXPECT_EQ(CtlEvalDisabled(ctx_, desc, combo), c.disable ? 1 : 0);
    EXPECT_EQ(combo->state, state) << "the state bits the module wrote are put back";
    PgLayoutPage(ctx_, desc, 1);
    EXPECT_EQ(IsWindowEnabled(static_cast<HWND>(combo->window)) != 0, !c.disable);
    EXPECT_EQ(mark() != nullptr, c.mark);
  }
  EXPECT_EQ(combo->infoId, 0) << "no explanation is offered to such an application";
  // List 2164 of the option page keeps its window enabled while disabled.
  kvp::ui::ResetWindows();
  CONTROL_DESC* list = PageControl(1011, 2164);
  ASSERT_NE(list, nullptr);
  DIALOG_DESC* options = StgFindDialog(ctx_, 1011);
  gStateOf = list;
  gDisable = true;
  PgLayoutPage(ctx_, options, 1);
  EXPECT_NE(list->state & STG_CONTROL_STATE_DISABLED_MASK, 0);
  EXPECT_TRUE(IsWindowEnabled(static_cast<HWND>(list->window)));
  ctx_->work->modules->rows[0].event = saved;
}

namespace {

// A feature module that greys one control while told to and otherwise leaves it to the rules, as the
// stamp and chapter modules do with their delete buttons.
int GreyingModule(SETTING_CONTEXT*, DWORD event, void* arg, void*) {
  auto* a = static_cast<MODULE_CONTROL_STATE_ARG*>(arg);
  if (event != 3 || !a || a->control != gStateOf || !gDisable) return 0;
  a->handled = 1;
  a->control->state = WORD((a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | STG_CONTROL_STATE_DISABLED);
  return 1;
}

}  // namespace

// A control without a rule that a module greyed comes back once the module no longer greys it.
TEST_F(Layout, ARuleLessControlGreyedByAModuleComesBack) {
  ASSERT_NE(OpenPage(1003), nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1003);
  CONTROL_DESC* button = nullptr;
  for (int i = 0; desc && i < desc->controlCount && !button; ++i) {
    CONTROL_DESC& c = desc->controls[i];
    if (c.kind == 0x15 && c.window && !c.ruleNode && c.controlId != 2406) button = &c;
  }
  ASSERT_NE(button, nullptr) << "a button without a rule on the stamp page";
  STG_MODULE_EVENT saved = ctx_->work->modules->rows[0].event;
  ctx_->work->modules->rows[0].event = GreyingModule;
  gStateOf = button;
  for (bool grey : {false, true, false}) {
    SCOPED_TRACE(grey);
    gDisable = grey;
    EXPECT_EQ(CtlEvalDisabled(ctx_, desc, button), grey ? 1 : 0);
    PgLayoutPage(ctx_, desc, 1);
    EXPECT_EQ(IsWindowEnabled(static_cast<HWND>(button->window)) != 0, !grey);
  }
  ctx_->work->modules->rows[0].event = saved;
}

namespace {

// A feature module that lays the page out again from inside the layout.
int gStateEvents = 0;
bool gReenter = false;
int ReentrantModule(SETTING_CONTEXT* ctx, DWORD event, void* arg, void*) {
  if (event != 3 || !arg) return 0;
  ++gStateEvents;
  if (gReenter) PgLayoutPage(ctx, static_cast<MODULE_CONTROL_STATE_ARG*>(arg)->dialog, 1);
  return 0;
}

}  // namespace

TEST_F(Layout, AModuleLayingThePageOutInsideTheLayoutReturnsAtOnce) {
  ASSERT_NE(PageControl(1002, 2017), nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  STG_MODULE_EVENT saved = ctx_->work->modules->rows[0].event;
  ctx_->work->modules->rows[0].event = ReentrantModule;
  int plain = 0;
  for (bool reenter : {false, true}) {
    gReenter = reenter;
    gStateEvents = 0;
    PgLayoutPage(ctx_, desc, 1);
    if (!reenter) plain = gStateEvents;
  }
  ctx_->work->modules->rows[0].event = saved;
  EXPECT_GT(plain, 0);
  EXPECT_EQ(gStateEvents, plain) << "the nested layouts did nothing";
  EXPECT_EQ(ctx_->work->sheet.layoutGuard, 0u) << "the guard is down after the layout";
}
