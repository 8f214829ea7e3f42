// Sub-dialogs: the launcher's snapshot (kept on acceptance, rolled back otherwise, at every level of a
// nested road), its events and the owner page's changed mark, the nested sheets, and the services of the
// settings-file dialogs.
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/file.h"
#include "kvplat/propsheet.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/modules.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvsetup/driver_set.h"
#include "kvtest/install_printer.h"

using uitest::SheetsTest;

namespace {

namespace fs = std::filesystem;

constexpr WORD kMark = sid::dmCopies;
constexpr DWORD kPercentScaling = 62, kFitToPaper = 61;
std::vector<std::pair<DWORD, WORD>> gEvents;  // {event, dialog id}

int RecordEvent(SETTING_CONTEXT*, DWORD event, void* arg, void*) {
  if (event == DLG_EVENT_SUBDIALOG_KEPT || event == DLG_EVENT_SUBDIALOG_ROLLED_BACK)
    gEvents.push_back({event, arg ? static_cast<DIALOG_DESC*>(arg)->id : WORD(0)});
  return 0;
}

// The sheet a page belongs to: it records the PSM_CHANGED it is sent.
std::vector<WPARAM> gChanged;
LRESULT SheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == PSM_CHANGED) gChanged.push_back(wp);
  return DefWindowProcW(w, m, wp, lp);
}

class SubDialogs : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    gEvents.clear();
    gChanged.clear();
    saved_ = ctx_->work->modules->rows[0].event;
    ctx_->work->modules->rows[0].event = RecordEvent;
    StgSetValue(ctx_, kMark, 1);
    // Scaling by percentage: the scale dialog the tests open is offered.
    StgSetValue(ctx_, sid::rdmFuncSelectScale, 1);
    StgSetOptionValue(ctx_, sid::rdmScaleType, kPercentScaling);
    // The sheets' preparation keeps a snapshot for the context's sheet: take it before counting.
    DlgPrepareUi(ctx_, nullptr);
    base_ = ctx_->work->undoDepth;
  }
  void TearDown() override {
    if (ctx_) ctx_->work->modules->rows[0].event = saved_;
    SheetsTest::TearDown();
  }
  DWORD Mark() { return DWORD(StgGetValue(ctx_, kMark, nullptr)); }
  void SetMark(DWORD v) { StgSetValue(ctx_, kMark, v); }
  // A sheet window holding page 1002, which is the dialog in use (the owner of the sub-dialog).
  HWND OwnerPage() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = u"KvTestSheet";
    RegisterClassExW(&wc);
    sheet_ = CreateWindowExW(0, u"KvTestSheet", u"sheet", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 300, 200, sheet_, nullptr, nullptr, nullptr);
    StgFindDialog(ctx_, 1002)->window = page;
    ctx_->dialogInUse = 1002;
    return page;
  }
  STG_MODULE_EVENT saved_ = nullptr;
  DWORD base_ = 0;
  HWND sheet_ = nullptr;
};

class OffersSubDialogs : public uitest::OffersSheetsTest {};

}  // namespace

TEST_F(SubDialogs, ModalDialogKeepsOrRollsBackItsChanges) {
  struct Case {
    WORD dialog;
    bool ok;
    DWORD markAfter;
    DWORD event;
    bool changedMark;
  };
  const Case cases[] = {
      {1018, false, 1, DLG_EVENT_SUBDIALOG_ROLLED_BACK, false},
      {1018, true, 7, DLG_EVENT_SUBDIALOG_KEPT, true},
      {1020, true, 7, DLG_EVENT_SUBDIALOG_KEPT, false},  // the summary never marks its owner changed
      {1025, true, 7, DLG_EVENT_SUBDIALOG_KEPT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << (c.ok ? " OK" : " cancel"));
    SetMark(1);
    gEvents.clear();
    gChanged.clear();
    HWND page = OwnerPage();
    kvp::ui::ScriptCall([&] {
      EXPECT_EQ(ctx_->dialogInUse, c.dialog);
      EXPECT_EQ(StgFindDialog(ctx_, c.dialog)->modalOpen, 1);
      SetMark(7);
    });
    if (c.ok) kvp::ui::ScriptPressOk();
    else kvp::ui::ScriptPressCancel();
    int r = DlgOpenSubDialog(ctx_, 4, c.dialog, sheet_);
    EXPECT_EQ(r, c.ok ? IDOK : IDCANCEL);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_EQ(Mark(), c.markAfter);
    EXPECT_EQ(ctx_->dialogInUse, 1002) << "the dialog in use is restored";
    EXPECT_EQ(StgFindDialog(ctx_, c.dialog)->modalOpen, 0);
    EXPECT_EQ(ctx_->work->undoDepth, base_);
    EXPECT_EQ(gEvents, (std::vector<std::pair<DWORD, WORD>>{{c.event, c.dialog}}));
    EXPECT_EQ(gChanged, c.changedMark ? std::vector<WPARAM>{reinterpret_cast<WPARAM>(page)} : std::vector<WPARAM>{});
    kvp::ui::ResetWindows();
  }
}

TEST_F(SubDialogs, FailuresOpenNothingAndChangeNothing) {
  ctx_->dialogInUse = 1002;
  // Not in the table.
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 999, nullptr), 0);
  EXPECT_EQ(ctx_->dialogInUse, 1002);
  EXPECT_EQ(ctx_->work->undoDepth, base_);
  EXPECT_TRUE(gEvents.empty());
  // Every snapshot taken: the dialog's changes could not be undone, so it does not open.
  for (DWORD i = base_; i < STG_UNDO_DEPTH; ++i) ASSERT_EQ(StgPushUndo(ctx_), 1);
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1018, nullptr), 0);
  EXPECT_EQ(kvp::ui::WindowCount(), 0u);
  EXPECT_EQ(ctx_->work->undoDepth, STG_UNDO_DEPTH);
  for (DWORD i = base_; i < STG_UNDO_DEPTH; ++i) StgPopUndo(ctx_, 0);
  // No resource library.
  EXPECT_EQ(DlgOpenSubDialog(nullptr, 4, 1018, nullptr), -1);
  EXPECT_EQ(ctx_->work->undoDepth, base_);
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(SubDialogs, DialogsThePrinterDoesNotOfferDoNotOpen) {
  ctx_->dialogInUse = 1002;
  struct Case {
    WORD dialog;
    const char* why;
    std::function<void()> set;
    int offered;
  };
  const Case cases[] = {
      {1030, "covers", [] {}, 0},
      {1031, "mark paper", [] {}, 0},
      {1043, "back covers", [] {}, 0},
      {4014, "reverse covers", [] {}, 0},
      {4017, "copy guard", [] {}, 0},
      {1042, "chapters", [] {}, 0},
      {1044, "chapters", [] {}, 0},
      {1065, "no hidden functions", [] {}, 0},
      {1018, "scaling by percentage", [] {}, 1},
      {1018, "scaling to the paper", [&] { StgSetOptionValue(ctx_, sid::rdmScaleType, kFitToPaper); }, 0},
      {4028, "no folding unit", [&] { StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 0); StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFolder, 0); }, 0},
      {4028, "the fan unit", [&] { StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 1); }, 1},
      {1024, "the edit page has the binding margins; nothing sends the shift, header or footer", [] {}, 0},
      {1040, "no header and footer", [] {}, 0},
      {4016, "no master print", [] {}, 0},
      {4030, "no master print", [] {}, 0},
      {1016, "job actions no command sends", [] {}, 0},
      {4018, "no orientation of the manual feed", [] {}, 0},
      {4024, "no toner density levels", [] {}, 0},
      {4009, "the plain save repeats the settings file dialog's", [] {}, 0},
      {4007, "nothing prints into the document's overlay file", [] {}, 0},
      {4002, "the settings file dialog", [] {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << ", " << c.why);
    c.set();
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), c.offered);
    if (c.offered) continue;
    gEvents.clear();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, c.dialog, nullptr), 0);
    EXPECT_EQ(kvp::ui::WindowCount(), 0u) << "nothing opened";
    EXPECT_EQ(ctx_->dialogInUse, 1002);
    EXPECT_EQ(ctx_->work->undoDepth, base_);
    EXPECT_TRUE(gEvents.empty());
  }
  EXPECT_EQ(DlgIsOffered(ctx_, nullptr, 4), 0);
}

// A radio group the printer's data does not describe offers no choice while its setting holds a value none
// of its buttons stands for: its buttons are greyed, and a dialog made of nothing else is not offered. The
// custom-size module answers for its own orientation buttons, which stay available even before a size has
// an orientation, and a value one of the buttons stands for (set through the driver's interface) shows.
TEST_F(SubDialogs, RadioGroupsNothingDescribesAreGreyedAndOfferNoDialogOfTheirOwn) {
  struct Case {
    WORD dialog, radio, setting;
    DWORD value;
    int greyed;
  };
  const Case cases[] = {
      {1014, 2184, sid::rdmSortType, 0, 1},      {1014, 2186, sid::rdmSortType, 0, 1},
      {1014, 2184, sid::rdmSortType, 6, 0},      {1041, 2701, sid::rdmPaperFreeSizeOrient, 0, 0},
      {1041, 3074, sid::wdmPaperFreeSizeOrient2, 0, 0}, {1017, 2679, sid::wdmFreeSizeOrient, 0, 0},
      {1017, 3070, sid::wdmFreeSizeOrient2, 0, 0},      {1041, 3426, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.radio << " = " << c.value);
    if (c.setting) StgSetValue(ctx_, c.setting, c.value);
    DIALOG_DESC* dialog = StgFindDialog(ctx_, c.dialog);
    ASSERT_NE(dialog, nullptr);
    CONTROL_DESC* radio = StgFindControlById(ctx_, dialog, c.radio);
    ASSERT_NE(radio, nullptr);
    ASSERT_EQ(radio->ruleNode, nullptr) << "the data describes it";
    const WORD state = radio->state;
    EXPECT_EQ(CtlEvalDisabled(ctx_, dialog, radio), c.greyed);
    EXPECT_EQ(radio->state, state);
  }
  // The collate dialog holds nothing but its sort types: offered only while one of them is chosen.
  StgSetValue(ctx_, sid::rdmSortType, 0);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1014), 4), 0);
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1014, nullptr), 0);
  EXPECT_EQ(kvp::ui::WindowCount(), 0u) << "nothing opened";
  EXPECT_EQ(ctx_->work->undoDepth, base_);
  StgSetValue(ctx_, sid::rdmSortType, 1);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1014), 4), 1);
  // The output rotation is not this printer's: its data hides the pair, also with a value one of them
  // stands for (set through the driver's interface), and the paper rotation box, which nothing prints
  // after; the rotation dialog, with nothing to set, is not offered.
  DIALOG_DESC* rotation = StgFindDialog(ctx_, 4025);
  ASSERT_NE(rotation, nullptr);
  for (DWORD mode : {0u, 2u}) {
    StgSetValue(ctx_, sid::rdmRotationMode, mode);
    for (WORD id : {3087, 3088, 3464}) {
      SCOPED_TRACE(testing::Message() << "rotation " << id << " = " << mode);
      CONTROL_DESC* control = StgFindControlById(ctx_, rotation, id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(CtlIsExcluded(ctx_, control->ruleNode, id), 1);
    }
    EXPECT_EQ(DlgIsOffered(ctx_, rotation, 4), 0);
  }
}

TEST_F(OffersSubDialogs, ASpecialPageDialogIsOfferedOnlyWithATrayOfThisPrinterToChoose) {
  // The cover, the mark paper, the back cover and the reverse cover are offered with the one tray of the two
  // this printer has: the manual feed, where the data's defaults start them. A stored tray this printer
  // lacks (tray 1, as a DEVMODE of another printer may bring) is not left unchosen: the dialog shows the
  // manual feed chosen, and OK stores it.
  constexpr DWORD kManualFeed = 4, kLacking = 1;
  struct Case {
    WORD dialog, combo, setting;
  };
  for (const Case& c : {Case{1030, 2440, sid::rdmCoverInputTray}, Case{1031, 2443, sid::rdmMPInputTray},
                        Case{1043, 2752, sid::rdmBackCoverInputTray}, Case{4014, 2846, sid::rdmReverseCoverInputTray}}) {
    SCOPED_TRACE(c.dialog);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), 1);
    EXPECT_EQ(StgGetValue(ctx_, c.setting, nullptr), kManualFeed) << "the data's default";
    StgSetValue(ctx_, c.setting, kLacking);
    std::vector<DWORD> items;  // their tray options
    LRESULT chosen = 0;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      HWND combo = GetDlgItem(GetActiveWindow(), c.combo);
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
        items.push_back(DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)));
      chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    });
    kvp::ui::ScriptPressOk();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, c.dialog, nullptr), IDOK);
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    EXPECT_EQ(items, std::vector<DWORD>{kManualFeed});
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(StgGetValue(ctx_, c.setting, nullptr), kManualFeed);
  }
}

// The chapter dialog lists this printer's chapter trays (the rolls it has and the manual feed, not the
// family's cut-sheet tray), the kinds of rows and the sides their pages print on (two-sided only while
// duplex is on): pages typed and added on a chosen tray, kind and sides become rows that OK keeps and
// Cancel drops. A blank sheet takes no tray and no sides.
TEST_F(OffersSubDialogs, TheChapterDialogAddsRowsOfTheChosenKindTrayAndSides) {
  constexpr DWORD kRoll1 = 13260, kRoll2 = 13261, kManualFeed = 4;
  struct Case {
    const char* what;
    bool duplex;
    const char16_t* kind;
    int tray;  // the tray combo's item
    const char16_t* sides;
    bool ok;
    DWORD rows, page, kindStored, trayStored, sidesStored;
  };
  // A driver INI that allows no chapter row leaves the dialog nothing to add; ten rows on up to three trays,
  // as a new printer's allows, are taken as the driver takes them.
  StgSetOptionValue(ctx_, sid::wdmChapterMax, 0);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1044), 4), 0);
  StgSetOptionValue(ctx_, sid::wdmChapterMax, 10);
  StgSetOptionValue(ctx_, sid::wdmChapterTrayMax, 3);
  ASSERT_EQ(StgGetValue(ctx_, sid::wdmChapterMax, nullptr), 10u);
  const Case cases[] = {
      {"chapter on roll 1, one-sided, OK", false, u"Chapter", 0, u"One-sided", true, 2, 3, 0, kRoll1, 1},
      {"page range on the manual feed, as set, OK", false, u"Page range", 2, u"As set", true, 2, 3, 3, kManualFeed, 0},
      {"chapter two-sided under duplex, OK", true, u"Chapter", 1, u"Two-sided", true, 2, 3, 0, kRoll2, 2},
      {"blank sheet, OK", false, u"Blank sheet", 2, u"One-sided", true, 2, 3, 1, 0, 0},
      {"cancelled", false, u"Mark sheet", 2, u"One-sided", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgClearChapterRows(ctx_);
    StgSetValue(ctx_, sid::rdmFuncSelectDuplex, c.duplex ? 1 : 0);
    ASSERT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1044), 4), 1);
    std::vector<DWORD> trays;
    std::vector<std::u16string> kinds, sides;
    auto texts = [](HWND combo) {
      std::vector<std::u16string> out;
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
        WCHAR text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
      }
      return out;
    };
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      HWND dialog = GetActiveWindow();
      HWND combo = GetDlgItem(dialog, 2771);
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
        trays.push_back(DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)));
      kinds = texts(GetDlgItem(dialog, 3304));
      sides = texts(GetDlgItem(dialog, 3305));
    });
    kvp::ui::ScriptSelectText(3304, c.kind);
    kvp::ui::ScriptSelect(2771, c.tray);
    kvp::ui::ScriptSelectText(3305, c.sides);
    kvp::ui::ScriptType(2776, u"3,7");
    kvp::ui::ScriptClick(2792);
    if (c.ok) {
      kvp::ui::ScriptPressOk();
    } else {
      kvp::ui::ScriptPressCancel();
    }
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1044, nullptr), c.ok ? IDOK : IDCANCEL);
    for (const std::string& e : kvp::ui::ScriptErrors()) ADD_FAILURE() << e;
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    EXPECT_EQ(trays, (std::vector<DWORD>{kRoll1, kRoll2, kManualFeed}));
    EXPECT_EQ(kinds, (std::vector<std::u16string>{u"Chapter", u"Blank sheet", u"Mark sheet", u"Page range"}));
    std::vector<std::u16string> offered{u"As set", u"One-sided"};
    if (c.duplex) offered.push_back(u"Two-sided");
    EXPECT_EQ(sides, offered);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmChapterNum, nullptr), c.rows);
    const CHAPTER_ROW* row = StgGetChapterRow(ctx_, 0);
    if (!c.rows) continue;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->page, c.page);
    EXPECT_EQ(DWORD(row->kind), c.kindStored);
    EXPECT_EQ(DWORD(WORD(row->tray)), c.trayStored);
    EXPECT_EQ(DWORD(row->print), c.sidesStored);
  }
}

// A static bound to a choice shows the chosen option, as its summary does: the paper of the document in the
// chapter, back cover and reverse cover dialogs is the document's own source (automatic on a new printer),
// not the last source the printer has, and the reverse cover's "same as the cover" is the tray the cover
// takes: the one the cover dialog lists, also while the cover's stored tray is one this printer lacks (as a
// DEVMODE of another printer may bring). The line shows that tray until Cancel gives the stored one back; OK
// keeps it.
TEST_F(OffersSubDialogs, SpecialPageDialogsNameTheTraysTheirLinesStandFor) {
  constexpr DWORD kManualFeed = 4;  // the one tray the cover dialog lists
  constexpr uint64_t kLacking = 1;  // tray 1, which this printer lacks
  StgSetOptionValue(ctx_, sid::wdmChapterMax, 10);
  struct Case {
    WORD dialog, line;
    DWORD coverTray;  // stored before the dialog opens; 0: a tray this printer lacks
    bool ok;
    const char16_t* shown;
  };
  for (const Case& c : {Case{1044, 3430, 0, false, u"Automatic"}, Case{1043, 3424, 0, false, u"Automatic"},
                        Case{4014, 3432, 0, false, u"Automatic"}, Case{4014, 3433, 0, false, u"Manual feed"},
                        Case{4014, 3433, 0, true, u"Manual feed"}, Case{4014, 3433, kManualFeed, false, u"Manual feed"}}) {
    SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.line << " cover tray " << c.coverTray << (c.ok ? " OK" : ""));
    StgSetValue(ctx_, sid::rdmCoverInputTray, c.coverTray ? c.coverTray : kLacking);
    ASSERT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), 1);
    std::u16string shown;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      WCHAR text[256] = {};
      GetWindowTextW(GetDlgItem(GetActiveWindow(), c.line), text, 256);
      shown = text;
    });
    if (c.ok) kvp::ui::ScriptPressOk();
    else kvp::ui::ScriptPressCancel();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, c.dialog, nullptr), c.ok ? IDOK : IDCANCEL);
    for (const std::string& e : kvp::ui::ScriptErrors()) ADD_FAILURE() << e;
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmCoverInputTray, nullptr),
              c.ok ? uint64_t(kManualFeed) : uint64_t(c.coverTray ? c.coverTray : kLacking));
  }
}

TEST_F(SubDialogs, NestedRoadCancelledAtEachLevelRestoresThatLevelOnly) {
  // 1018 sets 7 and opens 1013, which sets 9 and is cancelled; then 1018 is accepted.
  kvp::ui::ScriptCall([&] {
    SetMark(7);
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1013, GetActiveWindow()), IDCANCEL);
    EXPECT_EQ(Mark(), 7u);
  });
  kvp::ui::ScriptCall([&] { SetMark(9); });
  kvp::ui::ScriptPressCancel();
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1018, nullptr), IDOK);
  EXPECT_EQ(Mark(), 7u);
  EXPECT_EQ(gEvents, (std::vector<std::pair<DWORD, WORD>>{{DLG_EVENT_SUBDIALOG_ROLLED_BACK, 1013},
                                                          {DLG_EVENT_SUBDIALOG_KEPT, 1018}}));
  // The other way round: the inner change kept, the outer cancelled, both gone.
  gEvents.clear();
  SetMark(1);
  kvp::ui::ScriptCall([&] {
    SetMark(7);
    DlgOpenSubDialog(ctx_, 4, 1013, GetActiveWindow());
    EXPECT_EQ(Mark(), 9u);
  });
  kvp::ui::ScriptCall([&] { SetMark(9); });
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1018, nullptr), IDCANCEL);
  EXPECT_EQ(Mark(), 1u);
  EXPECT_EQ(ctx_->work->undoDepth, base_);
}

TEST_F(SubDialogs, NestedSheetsTakeTheirPagesAndStartPage) {
  struct Case {
    WORD mode, dialog;
    std::vector<int> pages;
    WORD start;
    bool userCaption;
  };
  const Case cases[] = {
      {16, 1003, {1002, 1003, 1004, 1005}, 1003, false},
      {4, 1029, {1021, 1029}, 1029, true},  // a kind-0x20 dialog opens its sheet in any mode
  };
  WCHAR user[256] = {};
  CfgLoadString(ctx_, 5001, user, 256, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    std::vector<int> pages;
    HWND current = nullptr;
    void* startPage = nullptr;
    void* before = StgFindDialog(ctx_, c.start)->window;
    WCHAR caption[256] = {};
    kvp::ui::ScriptCall([&] {
      HWND sheet = GetActiveWindow();
      pages = kvp::ui::SheetPageIds(sheet);
      current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      startPage = StgFindDialog(ctx_, c.start)->window;
      GetWindowTextW(sheet, caption, 256);
      SetMark(5);
    });
    kvp::ui::ScriptPressCancel();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, c.mode, c.dialog, nullptr), 0);
    EXPECT_EQ(pages, c.pages);
    EXPECT_NE(current, nullptr);
    EXPECT_EQ(current, startPage);
    EXPECT_EQ(StgFindDialog(ctx_, c.start)->window, before) << "the page's window as before the nested sheet";
    std::u16string expected = c.userCaption ? std::u16string(user) : std::u16string(CfgGetPrinterName(ctx_));
    EXPECT_EQ(std::u16string(caption), expected);
    EXPECT_EQ(Mark(), 1u) << "a cancelled sheet rolls back";
    kvp::ui::ResetWindows();
  }
}

TEST_F(SubDialogs, AUserSheetPageItsOwnNodeExcludesIsNotOffered) {
  // Page 1038 of the kind-0x20 sheet, the colour balance, is excluded by its own node on this monochrome
  // printer: asked for, nothing opens and nothing is kept; the sheet opened at its first page leaves it out.
  bool opened = false;
  kvp::ui::ScriptCall([&] { opened = true; });
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1038), 4), 0);
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1038, nullptr), 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(ctx_->work->undoDepth, base_);
  kvp::ui::ScriptReset();
  std::vector<int> pages;
  kvp::ui::ScriptCall([&] { pages = kvp::ui::SheetPageIds(GetActiveWindow()); });
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1021), 4), 1);
  DlgOpenSubDialog(ctx_, 4, 1021, nullptr);
  EXPECT_EQ(pages, (std::vector<int>{1021, 1029}));
}

TEST_F(SubDialogs, FileDialogWithoutAChoiceRollsBack) {
  // The file dialog answers nothing chosen: nothing is saved, loaded or deleted.
  ctx_->work->dialogAccepted = 1;
  SetMark(3);
  DlgOpenSubDialog(ctx_, 4, 4002, nullptr);
  EXPECT_EQ(ctx_->work->dialogAccepted, 0u) << "an earlier dialog's acceptance does not carry over";
  EXPECT_EQ(gEvents, (std::vector<std::pair<DWORD, WORD>>{{DLG_EVENT_SUBDIALOG_ROLLED_BACK, 4002}}));
  EXPECT_EQ(ctx_->work->undoDepth, base_);
}

TEST_F(SubDialogs, ResolveGuardClearsOnTheEndingMessagesOnly) {
  struct Case {
    UINT message;
    WPARAM wParam;
    UINT code;
    int force;
    bool clears;
  };
  const Case cases[] = {
      {WM_COMMAND, IDOK, 0, 0, true},      {WM_COMMAND, IDCANCEL, 0, 0, true}, {WM_COMMAND, IDYES, 0, 0, true},
      {WM_COMMAND, IDNO, 0, 0, true},      {WM_COMMAND, IDCLOSE, 0, 0, true},  {WM_COMMAND, 3, 0, 0, false},
      {WM_COMMAND, 2001, 0, 0, false},     {WM_NOTIFY, 0, PSN_APPLY, 0, true}, {WM_NOTIFY, 0, PSN_RESET, 0, true},
      {WM_NOTIFY, 0, PSN_SETACTIVE, 0, false}, {WM_PAINT, 0, 0, 0, false},    {WM_PAINT, 0, 0, 1, true},
  };
  int node = 0;
  for (const Case& c : cases) {
    ctx_->work->sheet.resolveGuard = 1;
    ctx_->work->sheet.resolveNode = &node;
    NMHDR hdr{};
    hdr.code = c.code;
    DlgClearResolveGuard(ctx_, c.message, c.wParam, c.message == WM_NOTIFY ? reinterpret_cast<LPARAM>(&hdr) : 0, c.force);
    EXPECT_EQ(ctx_->work->sheet.resolveGuard, c.clears ? 0u : 1u) << c.message << " " << c.wParam << " " << c.code;
    EXPECT_EQ(ctx_->work->sheet.resolveNode, c.clears ? nullptr : &node);
  }
  DlgClearResolveGuard(nullptr, WM_COMMAND, IDOK, 0, 1);  // nothing to clear
}

TEST_F(SubDialogs, SettingsFilesInUseAreFoundByFullPathWithoutWritingAny) {
  const WCHAR* ini = CfgGetIniPath(ctx_);
  std::string iniHost;
  ASSERT_EQ(kvp::MapPath(ini, iniHost), 0u);
  fs::create_directories(fs::path(iniHost).parent_path());
  const WCHAR* section = CfgGetPresetSection(ctx_);
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\data", host), 0u);
  fs::create_directories(host);
  for (const char* n : {"a.rsd", "q.rsq", "free.rst", "Ünïcode.rst"}) std::ofstream(host + "/" + n) << "[ZARN]\n";
  fs::permissions(host + "/a.rsd", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(CfgIniWriteString(section, u"Count", u"1", ini));
  EXPECT_TRUE(CfgIniWriteString(section, u"PresetList0", u"C:\\data\\a.rsd", ini));
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityCount", u"1", ini));
  EXPECT_TRUE(CfgIniWriteString(section, u"QualityList0", u"C:\\DATA\\sub\\..\\q.rsq", ini));
  ASSERT_EQ(CfgGetPresetCount(ctx_), 1);
  ASSERT_EQ(CfgGetQualityCount(ctx_), 1);
  WCHAR full[300] = {};
  GetFullPathNameW(u"C:\\data\\a.rsd", 300, full, nullptr);
  EXPECT_EQ(std::u16string(full), u"C:\\data\\a.rsd");
  auto stamp = fs::last_write_time(host + "/a.rsd");
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx_, u"c:\\data\\A.RSD"), 1);  // a read-only preset as well
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx_, u"C:\\data\\q.rsq"), 1);
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx_, u"C:\\data\\free.rst"), 0);
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx_, u""), 0);
  EXPECT_EQ(fs::last_write_time(host + "/a.rsd"), stamp) << "no file is written";
  std::ifstream f(host + "/a.rsd");
  std::string body((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(body, "[ZARN]\n");
  // A name the ANSI code page cannot write is still found.
  EXPECT_EQ(DlgFileExists(u"C:\\data\\Ünïcode.rst"), 1);
  EXPECT_EQ(DlgFileExists(u"C:\\data\\missing.rst"), 0);
  EXPECT_EQ(DlgFileExists(u""), 0);
  EXPECT_EQ(DlgFileExists(nullptr), 0);
}

TEST_F(SubDialogs, ContextHelpNamesTheControlAndItsLabel) {
  // Page 1002 of a real modal run: F1 over a visible control, then over the same control hidden.
  std::vector<kvp::ui::HelpRecord> help;
  WORD controlId = 0, label = 0;
  kvp::ui::ScriptCall([&] {
    HWND dlg = GetActiveWindow();
    DIALOG_DESC* page = StgFindDialog(ctx_, 1018);
    CONTROL_DESC* c = nullptr;
    for (int i = 0; i < page->controlCount && !c; ++i)
      if (page->controls[i].window && page->controls[i].labelId) c = &page->controls[i];
    ASSERT_NE(c, nullptr);
    controlId = c->controlId;
    label = c->labelId;
    c->state &= ~WORD(STG_CONTROL_STATE_HIDDEN_MASK | STG_CONTROL_STATE_DISABLED_MASK);
    DlgShowControlHelp(dlg, static_cast<HWND>(c->window), WM_HELP);
    help = kvp::ui::HelpLog();
    c->state |= STG_CONTROL_STATE_DISABLED;
    DlgShowControlHelp(dlg, static_cast<HWND>(c->window), WM_HELP);
    c->state = WORD(c->state & ~STG_CONTROL_STATE_DISABLED_MASK) | STG_CONTROL_STATE_HIDDEN;
    DlgShowControlHelp(dlg, static_cast<HWND>(c->window), WM_CONTEXTMENU);
    EXPECT_EQ(kvp::ui::HelpLog().size(), help.size()) << "a hidden or disabled control gets no help";
  });
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, 1018, nullptr);
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].command, UINT(HELP_WM_HELP));
  EXPECT_FALSE(help[0].file.empty());
  ASSERT_NE(controlId, 0);
  EXPECT_EQ(help[0].pairs, (std::vector<DWORD>{controlId, label}));
}

TEST_F(SubDialogs, ADialogStartsInItsFirstFieldToTypeNotInATextToRead) {
  // The summary and the version hold only texts to read: they must not open wholly selected.
  struct Case {
    WORD dialog;
    int focused;
  };
  const Case cases[] = {{1020, IDOK}, {1025, IDOK}, {4022, 3003}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    int focused = 0;
    DWORD selStart = 1, selEnd = 0;
    kvp::ui::ScriptCall([&] {
      HWND dlg = GetActiveWindow();
      focused = GetDlgCtrlID(GetFocus());
      for (HWND w = GetWindow(dlg, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetWindowLongPtrW(w, GWL_STYLE) & ES_READONLY) SendMessageW(w, EM_GETSEL, WPARAM(&selStart), LPARAM(&selEnd));
    });
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, c.dialog, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_EQ(focused, c.focused);
    if (c.focused == IDOK) {
      EXPECT_EQ(selStart, selEnd) << "the text to read shows nothing selected";
    }
    kvp::ui::ResetWindows();
  }
}
