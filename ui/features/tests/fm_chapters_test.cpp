// Chapters: the page texts of the chapter dialog, Add, Delete and Delete-all on the open dialog with
// their Cancel, the rows saved per undo level, the default-tray marks, the tray slots and the drawn grid.
#include <string>
#include <vector>

#include "features/fm_chapters.h"
#include "features/fm_modules.h"
#include "fm_fixture.h"
#include "kvplat/dialog.h"
#include "settings/undo.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_values.h"

namespace {

using Chapters = fmtest::FeatureTest;

// The command's offset from 303 picks the setting that was changed, and its value is copied to the
// other four. A source of 0x10005 must read 5 afterwards too, so the command also writes the
// truncated value back into the setting it started from. 308 lies just past the range and reports
// 0, unhandled.
TEST_F(Chapters, OneSpecialPagesMediaTypeGoesToTheOtherFour) {
  const WORD ids[] = {sid::rdmCoverMediaType, sid::rdmBackCoverMediaType, sid::rdmMPInputMediaType,
                      sid::rdmChapterMediaType, sid::rdmReverseCoverMediaType};
  for (WORD command = 303; command <= 307; ++command) {
    SCOPED_TRACE(command);
    // Zeroing first keeps the 5 left by the previous command from satisfying the checks of this
    // one.
    for (WORD id : ids) Set(id, 0);
    Set(ids[command - 303], 0x10005);  // taken as 16 bits
    ASSERT_EQ(FmChapterModuleCommand(ctx_, command, nullptr), 1);
    for (WORD id : ids) EXPECT_EQ(V(id), 5u);
  }
  EXPECT_EQ(FmChapterModuleCommand(ctx_, 308, nullptr), 0);
}

// The chapter dialog open (modeless, as the tests' window core runs it) over a context with rows.
class ChapterDialog : public fmtest::DriverDialogTest {
 protected:
  // Ten rows is a deliberately low limit, so that short texts such as "1-11" can exceed it. Rows
  // added without a further Choose take kind 0, tray option 2 and print 1.
  void SetUp() override {
    DriverDialogTest::SetUp();
    StgSetValue(ctx_, sid::wdmChapterMax, 10);
    StgSetOptionValue(ctx_, sid::wdmChapterTrayMax, 8);
    Choose(0, 2, 1);
  }
  void* Private() { return ctx_->work->modules->rows[STG_MODULE_CHAPTERS].privateData; }
  // Turns a tray option into the value the settings hold, cut to a signed 16-bit number. If the
  // tray item is not found, the option itself serves as the value.
  SHORT Tray(DWORD option) {
    ITEM_DESC* row = StgFindItem(ctx_, sid::wdmChapterTray);
    return SHORT(row ? StgMapFromOption(ctx_, row, option) : option);
  }
  // Sets the attributes that the next rows added will take; rows already in the list keep theirs,
  // which is how the tray slot test builds rows with different trays. The signed tray value is
  // sign-extended to 64 bits, so -1 would be stored as all ones, not as 65535.
  void Choose(BYTE kind, DWORD trayOption, BYTE print) {
    StgSetValue(ctx_, sid::wdmChapterKind, kind);
    StgSetValue(ctx_, sid::wdmChapterTray, uint64_t(int64_t(Tray(trayOption))));
    StgSetValue(ctx_, sid::wdmChapterPrint, print);
  }
  HWND Open(WORD id = 1044) { return DriverDialogTest::Open(id); }
  HWND List() { return GetDlgItem(dialog_, 2800); }
  // Types the page text into the field's setting and presses Add; `answer` answers a box it raises.
  void Add(const char16_t* text, bool box = false) {
    // The text goes through control 2776's setting and not through keystrokes. A failing ASSERT
    // leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(CtlSetTextById(ctx_, 2776, text));
    // The answer has to be queued before the command, because the box is raised and answered
    // inside that call.
    if (box) kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(FmChapterModuleCommand(ctx_, 300, Private()), 1);
  }
  // For the commands that ask first, 301 (delete the selected row) and 302 (delete every row).
  // They return 1 whether the answer is IDOK or IDCANCEL, so callers must look at the rows to see
  // what happened.
  void Command(WORD command, int answer) {
    kvp::ui::ScriptAnswer(answer);
    EXPECT_EQ(FmChapterModuleCommand(ctx_, command, Private()), 1);
  }
  // Sends the modules event 25 with the button that closes the dialog. The window is not destroyed
  // here and no undo level is popped: a test can go on using the dialog, and has to call
  // StgPopUndo itself. The struct travels as an untyped pointer, so its field order and widths
  // matter.
  void Close(int button) {
    struct {
      DIALOG_DESC* page;
      CONTROL_DESC* control;
      uint64_t command;
    } arg{StgFindDialog(ctx_, 1044), nullptr, uint64_t(button)};
    StgBroadcastModuleEvent(ctx_, 25, &arg);
  }
  // Walks the rows until StgGetChapterRow returns null, independently of the count setting that
  // Num reads; tests compare both to catch rows and count drifting apart.
  std::vector<int> Pages() {
    std::vector<int> out;
    for (int i = 0; CHAPTER_ROW* r = StgGetChapterRow(ctx_, i); ++i) out.push_back(r->page);
    return out;
  }
  std::vector<std::u16string> Ranges() {
    std::vector<std::u16string> out;
    for (int i = 0; CHAPTER_ROW* r = StgGetChapterRow(ctx_, i); ++i) out.emplace_back(kvp::WView(r->range));
    return out;
  }
  // The texts pile up in the order raised until ClearLogs, so a test that does not clear looks at
  // back() or compares the whole sequence.
  std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (auto& m : kvp::ui::MessageBoxLog()) out.push_back(m.text);
    return out;
  }
  DWORD Num() { return DWORD(StgGetValue(ctx_, sid::wdmChapterNum, nullptr)); }
};

// Two stages are tested: FmCheckChapterPageText judges only the characters, then
// FmParseChapterPageText returns the number of entries, or -1 after raising its box. The kind
// decides what a range becomes: "3-1,7" gives pages 1, 2, 3 and 7 for kind 0, but for kind 3 two
// entries, page 1 with the text "1-3" and page 7 with "7".
TEST_F(ChapterDialog, PageTextsParseOrAreRefusedWithTheirMessage) {
  struct Case {
    const char16_t* text;
    BYTE kind;
    std::vector<DWORD> pages;
    std::vector<std::u16string> ranges;  // checked for kind 3
    DWORD message;                       // 0: accepted without a box
  };
  // The limits are met from both sides: 30000 passes and 30001 is refused. The last text has
  // eleven ranges, one more than the ten rows, because kind 3 counts ranges and not the pages in
  // them.
  const Case cases[] = {
      {u"3-1,7", 0, {1, 2, 3, 7}, {}, 0},
      {u"3-1,7", 3, {1, 7}, {u"1-3", u"7"}, 0},
      {u"5,5,5", 0, {5}, {}, 0},
      {u"4-4", 3, {4}, {u"4"}, 0},
      {u"30000,1,", 0, {1, 30000}, {}, 0},  // a trailing comma is allowed
      {u"2,1-3", 0, {1, 2, 3}, {}, 0},      // a page of a range is listed once
      {u"", 0, {}, {}, 10073},  // no pages typed
      {u"0", 0, {}, {}, 10073},
      {u"30001", 0, {}, {}, 10073},
      {u"99999999999999999999", 0, {}, {}, 10073},
      {u",5", 0, {}, {}, 10073},
      {u"5,,6", 0, {}, {}, 10073},
      {u",", 0, {}, {}, 10073},
      {u"1-2-3", 0, {}, {}, 10073},
      {u"1--3", 0, {}, {}, 10073},
      {u"-3", 0, {}, {}, 10073},
      {u"3-", 3, {}, {}, 10073},
      {u"1-11", 0, {}, {}, 10065},  // eleven pages, ten rows
      {u"1-2,4-5,7-8,10-11,13-14,16-17,19-20,22-23,25-26,28-29,31-32", 3, {}, {}, 10065},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    kvp::ui::ClearLogs();
    StgSetValue(ctx_, sid::wdmChapterKind, c.kind);
    // One entry more than the list limit leaves room for the 0 that ends the page list.
    std::vector<DWORD> pages(FM_CHAPTER_PAGE_LIST + 1, 0);
    // One flat block, STG_CHAPTER_RANGE_CHARS characters per entry, viewed below as an array of
    // range texts running parallel to the pages.
    std::vector<WCHAR> rangeChars((FM_CHAPTER_PAGE_LIST + 1) * STG_CHAPTER_RANGE_CHARS, 0);
    auto* ranges = reinterpret_cast<FM_CHAPTER_RANGE*>(rangeChars.data());
    if (c.message) kvp::ui::ScriptAnswer(IDOK);
    // Even the texts the parser refuses pass this stage, since they hold nothing but digits,
    // commas and hyphens.
    ASSERT_EQ(FmCheckChapterPageText(ctx_, nullptr, c.text), 0);
    int n = FmParseChapterPageText(ctx_, nullptr, pages.data(), c.text, ranges);
    if (c.message) {
      EXPECT_EQ(n, -1);
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], Load(c.message));
      continue;
    }
    EXPECT_TRUE(Boxes().empty());
    // Duplicates are already gone before the sort: "5,5,5" returns 1 here.
    ASSERT_EQ(n, int(c.pages.size()));
    // Sorting has to move the range texts along with their pages, or a row would show another
    // row's range. "30000,1," comes out as 1, 30000.
    FmSortChapterPages(ctx_, pages.data(), n, ranges);
    EXPECT_EQ(std::vector<DWORD>(pages.begin(), pages.begin() + n), c.pages);
    EXPECT_EQ(pages[size_t(n)], 0u);
    for (size_t i = 0; i < c.ranges.size(); ++i) EXPECT_EQ(std::u16string(kvp::WView(ranges[i])), c.ranges[i]);
  }
  // Any character other than digits, commas and hyphens: 12049 before any parse.
  for (const char16_t* text : {u"1 ,2", u"3;4", u"a"}) {
    kvp::ui::ClearLogs();
    kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(FmCheckChapterPageText(ctx_, nullptr, text), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], Load(12049));
  }
}

TEST_F(ChapterDialog, AddMergesTheTextAndARefusalLeavesTheRows) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(SendMessageW(List(), LB_GETCOUNT, 0, 0), 10) << "one placeholder per possible row";
  Add(u"3-1,7");
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(Num(), 4u);
  EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), 3) << "the new last row is selected";
  // Refusal is for the whole text: the six pages that would still fit beside the four rows are not
  // added either.
  Add(u"20-27", true);  // eight more pages: twelve rows, ten allowed
  EXPECT_EQ(Boxes().back(), Load(10065));
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 3, 7}));
  Add(u"0", true);
  EXPECT_EQ(Boxes().back(), Load(10073));
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 3, 7}));
  // Without the open dialog the commands do nothing.
  DestroyWindow(dialog_);
  dialog_ = nullptr;
  // The dialog's descriptor keeps its own window handle, so it is cleared along with the
  // fixture's. The valid text "9" set next makes sure that unchanged rows come from the closed
  // dialog and not from an empty field.
  StgFindDialog(ctx_, 1044)->window = nullptr;
  ASSERT_TRUE(CtlSetTextById(ctx_, 2776, u"9"));
  EXPECT_EQ(FmChapterModuleCommand(ctx_, 300, Private()), 1);
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 3, 7}));
}

// Undo levels are pushed and popped by hand here, with 0 as the second argument of StgPopUndo to
// accept and 1 to cancel. The first level is accepted with rows 2, 4 and 6, so those are what
// cancelling the second must bring back after both deletes.
TEST_F(ChapterDialog, DeleteMovesTheSelectionAndCancelGivesTheRowsBack) {
  ASSERT_EQ(StgPushUndo(ctx_), 1);  // the launcher's snapshot of the dialog
  ASSERT_NE(Open(), nullptr);
  Add(u"2,4,6");
  ASSERT_EQ(StgPopUndo(ctx_, 0), 1);  // accepted
  ASSERT_EQ(StgPushUndo(ctx_), 1);    // opened again
  // Index 2 is page 6, the last row; deleting it forces the selection up to index 1, page 4.
  SendMessageW(List(), LB_SETCURSEL, 2, 0);
  Command(301, IDCANCEL);
  EXPECT_EQ(Pages(), (std::vector<int>{2, 4, 6}));
  Command(301, IDOK);
  EXPECT_EQ(Pages(), (std::vector<int>{2, 4}));
  EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), 1) << "the last row gone, the one before it";
  Command(302, IDOK);
  EXPECT_TRUE(Pages().empty());
  EXPECT_EQ(Num(), 0u);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{Load(10064), Load(10064), Load(12001)}));
  // The close event comes before the pop, so the module hears of the cancel before the settings
  // are restored.
  Close(IDCANCEL);
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(Pages(), (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(Num(), 3u);
}

// The count kept by a delete must not outlive its opening. Delete-all keeps 2, the dialog is
// accepted, and one row is added; if the later Cancel still used the kept count, Num would return
// to 2 with a single row present.
TEST_F(ChapterDialog, CancelWithoutADeleteKeepsTheCountOfItsOpening) {
  ASSERT_NE(Open(), nullptr);
  Add(u"1,2");
  Command(302, IDOK);  // an earlier opening cleared the rows: the kept count is 2
  Close(IDOK);
  Add(u"5");
  ASSERT_EQ(Num(), 1u);
  Close(IDCANCEL);  // this opening deleted nothing
  EXPECT_EQ(Num(), 1u);
}

// Levels nest: the outer one is pushed with row 1, and two inner ones are accepted with rows 2 and
// 3. Cancelling the outer level must undo the accepted inner changes as well.
TEST_F(ChapterDialog, EachUndoLevelGetsItsOwnRowsBack) {
  ASSERT_NE(Open(), nullptr);
  Add(u"1");
  ASSERT_EQ(StgPushUndo(ctx_), 1);  // the overview dialog
  for (const char16_t* text : {u"2", u"3"}) {
    ASSERT_EQ(StgPushUndo(ctx_), 1);  // the chapter dialog, opened and accepted twice
    Add(text);
    ASSERT_EQ(StgPopUndo(ctx_, 0), 1);
  }
  EXPECT_EQ(Pages(), (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);  // the overview dialog cancelled
  EXPECT_EQ(Pages(), (std::vector<int>{1}));
  // Rows past the count are gone too: the next merge brings none of them back.
  Add(u"5");
  EXPECT_EQ(Pages(), (std::vector<int>{1, 5}));
}

TEST_F(ChapterDialog, DeleteIsGreyedWithoutASelectedRow) {
  ASSERT_NE(Open(), nullptr);
  HWND remove = GetDlgItem(dialog_, 2802);
  EXPECT_FALSE(IsWindowEnabled(remove)) << "no row yet";
  Add(u"4");
  EXPECT_TRUE(IsWindowEnabled(remove)) << "the row Add selected can be deleted at once";
  CONTROL_DESC* button = StgFindControlById(ctx_, StgFindDialog(ctx_, 1044), 2802);
  ASSERT_NE(button, nullptr);
  // The list holds ten placeholders, so index 1 can be selected although only index 0 has a
  // chapter row behind it. Delete must be greyed there.
  for (int selected : {0, 1}) {
    // Cleared on each pass, so the disabled bits checked below can only come from this event.
    button->state = 0;
    SendMessageW(List(), LB_SETCURSEL, WPARAM(selected), 0);
    MODULE_CONTROL_STATE_ARG arg{button, StgFindDialog(ctx_, 1044), 0};
    EXPECT_EQ(FmChapterEvent(ctx_, STG_EVENT_CONTROL_STATE, &arg, Private()), 1);
    EXPECT_EQ(arg.handled, selected == 1 ? 1u : 0u) << selected;
    EXPECT_EQ((button->state & STG_CONTROL_STATE_DISABLED_MASK) != 0, selected == 1);
  }
}

// The grid's rows carry no setting values: laying the page out again keeps the row the user picked,
// so it stays highlighted and Delete stays offered.
TEST_F(ChapterDialog, ALayoutKeepsThePickedRow) {
  ASSERT_NE(Open(), nullptr);
  Add(u"3-1,7");
  // Add left the last row, index 3, selected; picking index 1 tells a kept selection apart from
  // one reset to the last row.
  SendMessageW(List(), LB_SETCURSEL, 1, 0);
  PgLayoutPage(ctx_, StgFindDialog(ctx_, 1044), 1);
  EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ChapterDialog, TheDevicesDefaultTrayCarriesItsMark) {
  struct Case {
    WORD dialog, combo, defaultTray;
    DWORD bit;
    WORD mark;
  } cases[] = {
      {1044, 2771, sid::rdmChapterDefTray1, 4, 912},
      {1030, 2440, sid::rdmCoverDefTray, 1, 916},
      {1031, 2443, sid::rdmMPDefTray, 2, 911},
      {4014, 2846, sid::rdmReverseCoverDefTray, 64, 919},
  };
  // The model's data offers no special-page trays of its own: the combos take the paper sources' options.
  CONTROL_DESC* sources = StgFindControlById(ctx_, StgFindDialog(ctx_, 1001), 2007);
  ASSERT_NE(sources, nullptr);
  ASSERT_NE(sources->ruleNode, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    CONTROL_DESC* combo = StgFindControlById(ctx_, StgFindDialog(ctx_, c.dialog), c.combo);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->item, nullptr);
    combo->ruleNode = sources->ruleNode;
    const std::u16string mark = u"   " + Load(c.mark);
    DWORD option = 0;
    // Three readings per dialog: no bits, the dialog's own bit alone, and the other bits of 0x5F
    // without it. For bit 4 the last is 0x5B.
    for (DWORD bidi : {0u, c.bit, 0x5Fu & ~c.bit}) {
      SCOPED_TRACE(bidi);
      StgSetValue(ctx_, sid::rdmBidiFunc, bidi);
      // Opened afresh for each value, so that the combo is filled under the bits just set.
      if (dialog_) DestroyWindow(dialog_);
      ASSERT_NE(Open(c.dialog), nullptr);
      HWND box = GetDlgItem(dialog_, c.combo);
      const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
      ASSERT_GE(count, 2);
      // Runs in the first pass only. The option read from entry 1 is mapped to the device's value
      // for the setting, and the later passes open their dialogs with that default in place.
      if (!option) {
        // The device reports the second source as the page's default tray.
        option = DWORD(SendMessageW(box, CB_GETITEMDATA, 1, 0));
        StgSetValue(ctx_, c.defaultTray, StgMapFromOption(ctx_, combo->item, option));
      }
      std::vector<LRESULT> marked;
      for (LRESULT i = 0; i < count; ++i) {
        WCHAR text[1025] = {};
        SendMessageW(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        std::u16string t(kvp::WView(text));
        // The strict size test demands some text of the entry's own in front of the mark.
        if (t.size() > mark.size() && t.compare(t.size() - mark.size(), mark.size(), mark) == 0) marked.push_back(i);
      }
      if (bidi == c.bit) {
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, WPARAM(marked[0]), 0), LRESULT(option));
      } else {
        EXPECT_TRUE(marked.empty()) << "without the device's own bit no mark";
      }
    }
  }
}

TEST_F(ChapterDialog, SwitchingChaptersOnWarnsOfARowOnTheDocumentsSource) {
  Choose(0, 3, 1);
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{5, 0}.data(), nullptr, nullptr, nullptr), 0);
  // Cut to an unsigned 16-bit number before widening, so a negative tray would not spread its sign
  // into the upper half of the source value.
  const DWORD rowTray = DWORD(WORD(Tray(3)));
  // The warning needs both a row tray equal to the document's source and a chapter selection of 0;
  // the second and third cases each break one of these conditions.
  struct Case {
    DWORD source, selected;
    bool warns;
  } cases[] = {{rowTray, 0, true}, {7, 0, false}, {rowTray, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    kvp::ui::ClearLogs();
    StgSetValue(ctx_, sid::dmDefaultSource, c.source);
    StgSetValue(ctx_, sid::rdmFuncSelectChapter, c.selected);
    if (dialog_) DestroyWindow(dialog_);
    ASSERT_NE(Open(1042), nullptr);
    HWND box = GetDlgItem(dialog_, 2726);
    // BM_SETCHECK changes the box without notifying its parent, hence the BN_CLICKED sent by hand
    // below.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    if (c.warns) kvp::ui::ScriptAnswer(IDOK);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(2726, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(Boxes(), c.warns ? std::vector<std::u16string>{Load(10074)} : std::vector<std::u16string>{});
  }
}

// Rows 1 and 6 share tray option 2, row 4 uses 3, and row 8 has option 5 but kind 1. That leaves
// two distinct trays, placed in slots in the order of the rows.
TEST_F(ChapterDialog, TraySlotsGoToDistinctTraysOfChapterRows) {
  Choose(0, 2, 1);
  // The 0 ends the page list. The temporary vector lives until the full expression ends, so its
  // pointer holds for the call.
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{1, 0}.data(), nullptr, nullptr, nullptr), 0);
  Choose(0, 3, 1);
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{4, 0}.data(), nullptr, nullptr, nullptr), 0);
  Choose(0, 2, 1);
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{6, 0}.data(), nullptr, nullptr, nullptr), 0);
  Choose(1, 5, 1);  // not a chapter-start row: no slot
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{8, 0}.data(), nullptr, nullptr, nullptr), 0);
  // Slots and count are cleared so that the values read below come from FmAssignChapterTraySlots
  // itself.
  for (WORD id : {sid::wdmChapterUseTray1, sid::wdmChapterUseTray2, sid::wdmChapterUseTray3}) StgSetValue(ctx_, id, 0);
  StgSetValue(ctx_, sid::wdmChapterTrayNum, 0);
  FmAssignChapterTraySlots(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmChapterTrayNum, nullptr), 2u);
  EXPECT_EQ(SHORT(StgGetValue(ctx_, sid::wdmChapterUseTray1, nullptr)), Tray(2));
  EXPECT_EQ(SHORT(StgGetValue(ctx_, sid::wdmChapterUseTray2, nullptr)), Tray(3));
}

TEST_F(ChapterDialog, TheGridDrawsItsColumnsAtFractionsOfTheItemWidth) {
  Choose(3, 2, 1);
  FM_CHAPTER_RANGE texts[2] = {u"1-9", u""};
  ASSERT_EQ(StgEditChapterRowsWith(ctx_, nullptr, std::vector<DWORD>{1, 0}.data(), nullptr, texts, nullptr), 0);
  DIALOG_DESC* dialog = StgFindDialog(ctx_, 1044);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), window = GetSysColor(COLOR_WINDOW);
  // A second left edge of 20 catches drawing that measures columns from the canvas instead of from
  // the item's rectangle.
  for (LONG left : {0, 20}) {
    SCOPED_TRACE(left);
    for (bool selected : {true, false}) {
      // Wider than the item's right edge, at most 340, and filled with a colour of its own, so
      // that painting outside the item shows up.
      kvtest::Canvas canvas(400, 20, RGB(1, 2, 3));
      DRAWITEMSTRUCT di{};
      di.CtlType = ODT_LISTBOX;
      di.CtlID = 2800;
      di.itemID = 0;
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = selected ? ODS_SELECTED : 0;
      di.hDC = canvas.dc;
      di.rcItem = RECT{left, 0, left + 320, 16};
      EXPECT_EQ(FmDrawChapterRow(ctx_, dialog, nullptr, 2800, &di), 0);
      const COLORREF back = selected ? highlight : window;
      // Row 0 lies above every text: background but for the separators.
      EXPECT_EQ(canvas.At(left + 318, 0), back) << "the item's background";
      EXPECT_EQ(canvas.At(left + 330, 0), RGB(1, 2, 3)) << "nothing past the item";
      // Column starts for an item 320 wide; the separator sits one pixel before each, for example
      // at x 29 for 30, and x 31 is background again.
      for (int column : {30, 74, 152, 250}) {
        const int x = left + column - 1;
        EXPECT_NE(canvas.At(x, 0), back) << "separator of column at " << column;
        EXPECT_EQ(canvas.At(x + 2, 0), back);
      }
      EXPECT_NE(canvas.At(left + 318, 15), back) << "the line along the bottom";
      EXPECT_GT(canvas.Ink(left + 30, 0, left + 73, 15, back), 0) << "the range text";
    }
  }
}

}  // namespace
