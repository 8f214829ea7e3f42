// The device options page: toggling installable options with their follow-ups, the tray list that the
// cut-sheet unit rebuilds, the feed picture rule and the edits of the selected tray.
#include <algorithm>
#include <vector>

#include "features/fm_modules.h"
#include "features/fm_options.h"
#include "kvplat/controls.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

constexpr DWORD kCutSheet = 13738;  // the cut-sheet tray's option value

class Options : public SheetsTest {
 protected:
  // Opens the page without the cutter, its trays marked present as the printer's set-up marks them (or left
  // as they are).
  void Open(bool asSetUp = true) {
    StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
    if (asSetUp) FmDeriveTrayFields(ctx_);
    window_ = OpenPage(1011);
    ASSERT_NE(window_, nullptr);
    page_ = StgFindDialog(ctx_, 1011);
    checks_ = StgFindControlById(ctx_, page_, 2164);
    trays_ = StgFindControlById(ctx_, page_, 2166);
    ASSERT_TRUE(checks_ && checks_->window && trays_ && trays_->window);
  }
  void TearDown() override {
    for (int i = 0; page_ && i < page_->controlCount; ++i) page_->controls[i].window = nullptr, page_->controls[i].savedProc = 0;
    if (page_) page_->window = nullptr;
    SheetsTest::TearDown();
  }
  // Clicks the check list's item of that value (adding it when the list lacks it).
  int Click(DWORD value) {
    HWND w = static_cast<HWND>(checks_->window);
    LRESULT i = SendMessageW(w, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < i; ++k)
      if (DWORD(SendMessageW(w, LB_GETITEMDATA, WPARAM(k), 0)) == value) i = k;
    if (i == SendMessageW(w, LB_GETCOUNT, 0, 0)) {
      i = SendMessageW(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"other"));
      SendMessageW(w, LB_SETITEMDATA, WPARAM(i), LPARAM(value));
    }
    SendMessageW(w, LB_SETCURSEL, WPARAM(i), 0);
    return FmOptionMessage(ctx_, page_, checks_, WM_LBUTTONUP, 0, 0, nullptr);
  }
  std::vector<DWORD> Trays() {
    std::vector<DWORD> out;
    HWND w = static_cast<HWND>(trays_->window);
    for (int i = 0; i < int(SendMessageW(w, LVM_GETITEMCOUNT, 0, 0)); ++i) {
      LVITEMW it{LVIF_PARAM, i, 0, 0, 0, nullptr, 0, 0, 0};
      SendMessageW(w, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
      out.push_back(DWORD(it.lParam));
    }
    return out;
  }
  DWORD V(WORD id) { return StgGetOptionValue(ctx_, id, nullptr); }
  HWND window_ = nullptr;
  DIALOG_DESC* page_ = nullptr;
  CONTROL_DESC* checks_ = nullptr;
  CONTROL_DESC* trays_ = nullptr;
};

TEST_F(Options, TogglesSwitchOptionsAndTheirFollowUps) {
  Open();
  StgSetOptionValue(ctx_, sid::rdmOutputOption3TypeFoldingPunch, 1);
  StgSetOptionValue(ctx_, sid::rdmOutputOption3TypeFoldingFolder, 1);
  StgSetOptionValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 0);
  EXPECT_EQ(Click(13669), 0) << "a toggle is never handled";
  EXPECT_EQ(V(sid::rdmOutputOption3TypeFoldingFan), 1u);
  EXPECT_EQ(V(sid::rdmOutputOption3TypeFoldingPunch), 0u);
  EXPECT_EQ(V(sid::rdmOutputOption3TypeFoldingFolder), 0u);
  Click(13669);
  EXPECT_EQ(V(sid::rdmOutputOption3TypeFoldingFan), 0u);
  EXPECT_EQ(V(sid::rdmOutputOption3TypeFoldingFolder), 0u) << "switching off does not bring them back";
  // The memory size is chosen in its drop-down, not ticked: an item of its 512 MB, like one of no option,
  // changes nothing, yet the list's command runs.
  for (DWORD item : {DWORD(617), DWORD(999)}) {
    SCOPED_TRACE(item);
    StgSetOptionValue(ctx_, sid::rdmPrinterMemory, 617);
    CtlSetValue(ctx_, checks_, 5);
    Click(item);
    EXPECT_EQ(V(sid::rdmPrinterMemory), 617u);
    EXPECT_EQ(CtlGetValue(ctx_, checks_), item) << "the list's command ran for the selection";
  }
}

TEST_F(Options, TheCutterRelistsTheTraysAndMarksThemAvailable) {
  Open();
  const DWORD code = FmGetTrayCodeRow(kCutSheet)->code;
  ASSERT_EQ(code, 14u);
  std::vector<DWORD> without = Trays();
  ASSERT_FALSE(without.empty());
  EXPECT_EQ(std::count(without.begin(), without.end(), kCutSheet), 0);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayField0 + code), nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayField0 + FmGetTrayCodeRow(without[0])->code), nullptr), 1u);
  Click(13667);
  std::vector<DWORD> with = Trays();
  EXPECT_EQ(with.size(), without.size() + 1);
  EXPECT_EQ(std::count(with.begin(), with.end(), kCutSheet), 1);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayField0 + code), nullptr), 1u);
  Click(13667);
  EXPECT_EQ(Trays(), without);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayField0 + code), nullptr), 0u);
  // The first available tray is the selected one.
  EXPECT_EQ(CtlGetValue(ctx_, trays_), without[0]);
}

// Which trays are present follows the installed options, whoever changes them, and is no side effect of
// drawing the tray list: the cut-sheet tray with the cutter, the second roll with its option, roll 1 and
// the manual feed always; a tray of no option of the list keeps its field.
TEST_F(Options, TheTraysPresentFollowTheInstalledOptionsAndNotTheDrawnList) {
  constexpr DWORD kCut = 14, kRoll1 = 16, kRoll2 = 17, kManual = 27, kOther = 18;
  auto field = [&](DWORD code) { return StgGetValue(ctx_, WORD(sid::rdmTrayField0 + code), nullptr); };
  auto clear = [&] {
    for (DWORD code : {kCut, kRoll1, kRoll2, kManual, kOther}) StgSetValue(ctx_, WORD(sid::rdmTrayField0 + code), 0);
  };
  struct Case {
    uint64_t cutter, secondRoll;
    uint64_t cut, roll2;  // the fields derived
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cutter " << c.cutter << ", second roll " << c.secondRoll);
    StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, DWORD(c.cutter));
    StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeSingle, DWORD(c.secondRoll));
    clear();
    EXPECT_EQ(FmDeriveTrayFields(ctx_), int(2 + c.cut + c.roll2));
    EXPECT_EQ(field(kCut), c.cut);
    EXPECT_EQ(field(kRoll2), c.roll2);
    EXPECT_EQ(field(kRoll1), 1u);
    EXPECT_EQ(field(kManual), 1u);
    EXPECT_EQ(field(kOther), 0u);
    EXPECT_EQ(FmDeriveTrayFields(ctx_), 0) << "derived again, nothing changes";
  }
  // Switching an option on or off with no page open derives the trays too.
  const INSTALLABLE_OPTION_ROW* cutter = FmFindInstallableOption(13667, 0);
  ASSERT_NE(cutter, nullptr);
  StgSetOptionValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  FmDeriveTrayFields(ctx_);
  FmInstallOption(ctx_, cutter);
  EXPECT_EQ(field(kCut), 1u);
  // Drawing the tray list changes no field: roll 1, listed, keeps the field it had.
  StgSetValue(ctx_, WORD(sid::rdmTrayField0 + kRoll1), 0);
  Open(false);
  std::vector<DWORD> trays = Trays();
  EXPECT_EQ(std::count(trays.begin(), trays.end(), DWORD(13260)), 1) << "roll 1 is listed";
  EXPECT_EQ(field(kRoll1), 0u);
  // Switched on and off on the page, the cut-sheet tray comes and goes.
  StgSetValue(ctx_, WORD(sid::rdmTrayField0 + kCut), 0);
  Click(13667);
  EXPECT_EQ(field(kCut), 1u);
  Click(13667);
  EXPECT_EQ(field(kCut), 0u);
}

TEST_F(Options, EditsGoToTheSelectedTray) {
  Open();
  std::vector<DWORD> trays = Trays();
  ASSERT_GE(trays.size(), 2u);
  const DWORD second = FmGetTrayCodeRow(trays[1])->code, first = FmGetTrayCodeRow(trays[0])->code;
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(static_cast<HWND>(trays_->window), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
  kvp::ui::RunUntilIdle();
  EXPECT_EQ(CtlGetValue(ctx_, trays_), trays[1]);
  StgSetValue(ctx_, WORD(sid::rdmTrayOrient0 + second), 0);
  StgSetValue(ctx_, WORD(sid::rdmTrayOrient0 + first), 0);
  CONTROL_DESC* landscape = StgFindControlById(ctx_, page_, 2175);
  ASSERT_NE(landscape, nullptr);
  CtlSetValue(ctx_, landscape, 2175);
  EXPECT_EQ(FmOptionMessage(ctx_, page_, landscape, WM_PAINT, 0, 0, nullptr), 0);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayOrient0 + second), nullptr), 1u);
  EXPECT_EQ(StgGetValue(ctx_, WORD(sid::rdmTrayOrient0 + first), nullptr), 0u);
}

// The paper and media combos list what the picked tray holds and show its values: the cut-sheet tray its
// sheet sizes and no film, a roll its roll widths, the manual feed (no loaded paper) nothing.
TEST_F(Options, TrayCombosListAndShowThePickedTraysPaperAndMedia) {
  Open();
  Click(13667);  // the cut-sheet unit brings the cut-sheet tray
  struct Case {
    DWORD tray;
    WORD paper, media;       // what the combos show (0: nothing)
    WORD listed, notListed;  // an option the paper combo lists and one it must not
  } cases[] = {
      {kCutSheet, 40, 10, 40, 13264},  // A3 (297 x 420 mm), plain paper; no A0 roll
      {13260, 13264, 10, 13264, 40},   // roll 1: A0 roll
      {4, 0, 0, 0, 40},                // manual feed
  };
  CONTROL_DESC* paper = StgFindControlById(ctx_, page_, 2168);
  CONTROL_DESC* media = StgFindControlById(ctx_, page_, 2170);
  ASSERT_TRUE(paper && paper->window && media && media->window);
  auto items = [](CONTROL_DESC* c) {
    std::vector<DWORD> out;
    HWND w = static_cast<HWND>(c->window);
    for (LRESULT i = 0; i < SendMessageW(w, CB_GETCOUNT, 0, 0); ++i)
      out.push_back(DWORD(SendMessageW(w, CB_GETITEMDATA, WPARAM(i), 0)));
    return out;
  };
  auto shown = [](CONTROL_DESC* c) {
    HWND w = static_cast<HWND>(c->window);
    LRESULT i = SendMessageW(w, CB_GETCURSEL, 0, 0);
    return i < 0 ? DWORD(0) : DWORD(SendMessageW(w, CB_GETITEMDATA, WPARAM(i), 0));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tray);
    std::vector<DWORD> trays = Trays();
    auto at = std::find(trays.begin(), trays.end(), c.tray);
    ASSERT_NE(at, trays.end());
    LVITEMW sel{};
    sel.state = sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(static_cast<HWND>(trays_->window), LVM_SETITEMSTATE, WPARAM(at - trays.begin()),
                 reinterpret_cast<LPARAM>(&sel));
    kvp::ui::RunUntilIdle();
    ASSERT_EQ(CtlGetValue(ctx_, trays_), c.tray);
    EXPECT_EQ(shown(paper), c.paper);
    EXPECT_EQ(shown(media), c.media);
    std::vector<DWORD> papers = items(paper), medias = items(media);
    EXPECT_EQ(std::count(papers.begin(), papers.end(), c.listed), c.listed ? 1 : 0);
    EXPECT_EQ(std::count(papers.begin(), papers.end(), c.notListed), 0);
    if (!c.paper) {
      EXPECT_TRUE(papers.empty() && medias.empty());
    }
    if (c.tray == kCutSheet) {
      EXPECT_EQ(std::count(medias.begin(), medias.end(), 13279u), 0) << "no film in the tray";
    }
  }
}

TEST_F(Options, FeedPictureFollowsTheMachinesFeedType) {
  struct Case {
    uint64_t feed, orientation;
    WORD picture;
  };
  const Case cases[] = {{1, 0, 6193}, {1, 1, 6194}, {0, 0, 6194}, {0, 1, 6193}};
  const DWORD code = FmGetTrayCodeRow(kCutSheet)->code;
  for (const Case& c : cases) {
    StgSetValue(ctx_, sid::rdmMachineTypeFeed, c.feed);
    StgSetValue(ctx_, WORD(sid::rdmTrayOrient0 + code), c.orientation);
    EXPECT_EQ(FmTrayFeedPicture(ctx_, code), c.picture) << c.feed << " " << c.orientation;
  }
  // A code beyond the per-tray settings names none of them.
  EXPECT_EQ(FmGetTrayCodeRow(13551)->code, 286u);
  EXPECT_EQ(FmGetTrayCodeRow(4242)->option, 0) << "an unlisted tray gives the end row";
}

}  // namespace
