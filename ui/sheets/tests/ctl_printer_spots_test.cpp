// The printer picture of the basic page: its parts drawn where its hot spots lie, a click on a tray that
// chooses it in its combo, and a rest on a tray that shows the tray's name as the hint.
#include <string>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_hint.h"
#include "sheets/tests/sheets_fixture.h"

namespace {

constexpr WORD kPrinter = 2067, kSourceCombo = 2007, kOutputCombo = 2066;
constexpr WORD kManual = 4, kRoll1 = 13260, kCutSheet = 13738, kTopTray = 13659, kRearStacker = 13660;

class PrinterSpots : public uitest::PreparedSheetsTest {
 protected:
  void SetUp() override {
    PreparedSheetsTest::SetUp();
    StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 1);
    StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
    page_ = OpenPage(1002);
    ASSERT_NE(page_, nullptr);
    printer_ = GetDlgItem(page_, kPrinter);
    ASSERT_NE(printer_, nullptr);
  }
  // The picture's point on the screen.
  POINT Screen(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(printer_, &p);
    return p;
  }
  DWORD Chosen(WORD combo) const {
    HWND w = GetDlgItem(page_, combo);
    LRESULT i = SendMessageW(w, CB_GETCURSEL, 0, 0);
    return i < 0 ? 0 : DWORD(SendMessageW(w, CB_GETITEMDATA, WPARAM(i), 0));
  }
  void SelectData(WORD combo, DWORD value) {
    HWND w = GetDlgItem(page_, combo);
    for (LRESULT i = 0, n = SendMessageW(w, CB_GETCOUNT, 0, 0); i < n; ++i)
      if (DWORD(SendMessageW(w, CB_GETITEMDATA, WPARAM(i), 0)) == value) SendMessageW(w, CB_SETCURSEL, WPARAM(i), 0);
    ASSERT_EQ(Chosen(combo), value);
  }
  void Click(int x, int y) {
    SendMessageW(printer_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(printer_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND page_ = nullptr, printer_ = nullptr;
};

}  // namespace

// Each tray the page shows lies inside its hot spot: the pixels there are the part's, not the background.
TEST_F(PrinterSpots, ThePartsAreDrawnOverTheirHotSpots) {
  kvp::ui::Picture pic;
  ASSERT_TRUE(kvp::ui::DrawWindow(printer_, &pic));
  ASSERT_GE(pic.width, 108);
  ASSERT_GE(pic.height, 112);
  const uint32_t outline = 0x505050, light = 0xE8E8E8, white = 0xFFFFFF;
  struct Case {
    const char* what;
    int x, y;
    uint32_t colour;
  } cases[] = {
      {"output tray's paper", 100, 13, white}, {"manual feed slot", 80, 51, outline},
      {"first roll", 80, 67, white},           {"second roll", 80, 71, white},
      {"cut-sheet drawer", 90, 83, light},     {"body", 40, 40, light},
  };
  for (const Case& c : cases) EXPECT_EQ(pic.At(c.x, c.y), c.colour) << c.what;
}

// A click on a tray chooses it in its combo; a point between trays and a tray whose part is not
// installed choose nothing.
TEST_F(PrinterSpots, AClickOnATrayChoosesIt) {
  StgSetValue(ctx_, sid::rdm1StepOptionNum, 1);
  struct Case {
    int x, y;
    WORD combo;
    DWORD value;  // 0: the combo keeps what it had
  } cases[] = {
      {60, 53, kSourceCombo, kManual},  {90, 70, kSourceCombo, kRoll1}, {90, 84, kSourceCombo, kCutSheet},
      {100, 10, kOutputCombo, kTopTray}, {30, 40, kSourceCombo, 0},     {100, 100, kOutputCombo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // The combo starts on another item than the one the click should choose.
    if (c.value && Chosen(c.combo) == c.value) {
      HWND w = GetDlgItem(page_, c.combo);
      SendMessageW(w, CB_SETCURSEL, SendMessageW(w, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0, 0);
    }
    DWORD before = Chosen(c.combo);
    ASSERT_NE(before, c.value);
    Click(c.x, c.y);
    EXPECT_EQ(Chosen(c.combo), c.value ? c.value : before);
  }
  // Without the cut-sheet unit its drawer's place chooses nothing; the rear stacker answers when the
  // printer has no one-step option.
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  SelectData(kSourceCombo, kManual);
  Click(90, 84);
  EXPECT_EQ(Chosen(kSourceCombo), kManual);
  StgSetValue(ctx_, sid::rdm1StepOptionNum, 0);
  Click(100, 100);
  EXPECT_EQ(Chosen(kOutputCombo), kRearStacker);
}

// The mouse resting on a tray for a second shows the tray's name at the hot spot's corner, with the hand.
TEST_F(PrinterSpots, ARestOnATrayShowsItsName) {
  struct Case {
    int x, y;
    WORD hint;
    int left, top;  // the hot spot's corner in the picture
  } cases[] = {{90, 70, kRoll1, 61, 63}, {100, 10, kTopTray, 96, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    POINT at = Screen(c.x, c.y);
    SetCursorPos(int(at.x), int(at.y));
    SetCursor(nullptr);
    SetFocus(GetDlgItem(page_, kSourceCombo));  // hints show while the page holds the focus
    SendMessageW(printer_, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(ctx_->work->sheet.cursors[0]));
    kvp::ui::ScriptAdvance(1000);
    kvp::ui::RunUntilIdle();
    HWND hint = static_cast<HWND>(ctx_->work->hintWindow);
    ASSERT_TRUE(hint && IsWindowVisible(hint));
    WCHAR text[256] = {};
    GetWindowTextW(hint, text, 256);
    EXPECT_EQ(std::u16string(text), Load(c.hint));
    RECT r{};
    GetWindowRect(hint, &r);
    POINT corner = Screen(c.left, c.top);
    EXPECT_EQ(r.left, corner.x);
    EXPECT_EQ(r.top, corner.y);
    CtlUpdateHint(ctx_, nullptr, page_, 0, 0);
  }
  // Between the trays: no hint and no hand.
  POINT at = Screen(30, 40);
  SetCursorPos(int(at.x), int(at.y));
  SendMessageW(printer_, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  kvp::ui::ScriptAdvance(1000);
  kvp::ui::RunUntilIdle();
  HWND hint = static_cast<HWND>(ctx_->work->hintWindow);
  EXPECT_FALSE(hint && IsWindowVisible(hint));
}
