// Closing up around hidden controls: a fixture form in two columns with a group box, rows hidden and
// shown again.
#include "sheets/dlg_close_up.h"

#include <map>
#include <vector>

#include "kvplat/dialog.h"
#include "sheets/tests/sheets_fixture.h"

namespace {

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class CloseUp : public uitest::SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    UseFixtureLibrary();
    form_ = CreateDialogParamW(ctx_->resourceLib, MAKEINTRESOURCEW(4090), nullptr, QuietProc, 0);
    ASSERT_NE(form_, nullptr);
    for (int id : {101, 102, 103, 110, 111, 112, 113, 120, 121, 201, 202, 203, IDOK}) home_[id] = At(id);
  }
  RECT At(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(form_, id), &r);
    MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void Show(std::initializer_list<int> ids, bool on) {
    for (int id : ids) ShowWindow(GetDlgItem(form_, id), on ? SW_SHOW : SW_HIDE);
  }
  // How far the control went up from its template place.
  LONG Rise(int id) { return home_[id].top - At(id).top; }
  // No two shown controls overlap, but for a group box and what it holds.
  void ExpectNoOverlap() {
    std::vector<std::pair<int, RECT>> shown;
    for (auto& [id, r] : home_)
      if (id != 110 && IsWindowVisible(GetDlgItem(form_, id))) shown.emplace_back(id, At(id));
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        RECT a = shown[i].second, b = shown[j].second;
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << shown[i].first << " and " << shown[j].first << " overlap";
      }
  }
  HWND form_ = nullptr;
  std::map<int, RECT> home_;
};

}  // namespace

TEST_F(CloseUp, TheRowsBelowAHiddenRowTakeItsPlaceInTheirColumnOnly) {
  Show({102, 202}, false);
  PgCloseUpHidden(form_);
  const LONG pitch = home_[103].top - home_[102].top;
  ASSERT_GT(pitch, 0);
  EXPECT_EQ(At(103).top, home_[102].top) << "the row below takes the hidden row's place";
  EXPECT_EQ(At(203).top, home_[202].top) << "with its label";
  for (int id : {110, 111, 112, 113, 121}) EXPECT_EQ(Rise(id), pitch) << id;
  for (int id : {101, 201, 120}) EXPECT_EQ(Rise(id), 0) << id << " above it or in the other column";
  EXPECT_EQ(Rise(IDOK), pitch) << "the button row below all else stays at the bottom of the dialog, which gives up the row";
  EXPECT_EQ(At(110).bottom - At(110).top, home_[110].bottom - home_[110].top) << "the box keeps all its rows";
  ExpectNoOverlap();

  // A hidden row inside the box: the box shrinks and what follows it goes up by as much.
  Show({112}, false);
  PgCloseUpHidden(form_);
  const LONG inner = home_[113].top - home_[112].top;
  EXPECT_EQ(At(113).top, home_[112].top - pitch);
  EXPECT_EQ(At(110).bottom - At(110).top, home_[110].bottom - home_[110].top - inner);
  EXPECT_EQ(Rise(121), pitch + inner);
  ExpectNoOverlap();

  // Shown again, the rows go back to their places.
  Show({102, 202, 112}, true);
  PgCloseUpHidden(form_);
  for (auto& [id, r] : home_) {
    RECT now = At(id);
    EXPECT_TRUE(now.top == r.top && now.bottom == r.bottom && now.left == r.left) << id << " is back";
  }
}

// The dialog's button row, below all its fields, keeps to the dialog's bottom edge: the column of fields it
// stands under closing up does not take it up with it, and it rises only by what the dialog gives up.
TEST_F(CloseUp, TheButtonRowStaysAtTheBottomEdge) {
  struct Case {
    std::vector<int> hidden;
    bool rowGivenUp;  // the hidden controls leave the left column a row shorter
  };
  const Case cases[] = {{{120}, false}, {{120, 102, 202}, true}};
  const LONG pitch = home_[103].top - home_[102].top;
  RECT frame{};
  GetWindowRect(form_, &frame);
  const LONG height = frame.bottom - frame.top;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hidden.size());
    for (int id : k.hidden) Show({id}, false);
    PgCloseUpHidden(form_);
    EXPECT_EQ(Rise(IDOK), k.rowGivenUp ? pitch : 0);
    GetWindowRect(form_, &frame);
    EXPECT_EQ(frame.bottom - frame.top, height - (k.rowGivenUp ? pitch : 0));
    EXPECT_GE(At(IDOK).top, At(121).bottom) << "below the last field";
    for (int id : k.hidden) Show({id}, true);
  }
}

// What stands in a group box that is not shown stands at the box's left edge, in line with the column
// around it, not in by the indent of a frame no longer drawn; shown again, the box takes it back in.
TEST_F(CloseUp, WhatAHiddenBoxHeldGivesUpItsIndent) {
  const LONG indent = home_[111].left - home_[110].left;
  ASSERT_GT(indent, 0);
  for (bool boxShown : {false, true, false}) {
    SCOPED_TRACE(boxShown ? "box shown" : "box hidden");
    Show({110}, boxShown);
    PgCloseUpHidden(form_);
    for (int id : {111, 112, 113}) {
      EXPECT_EQ(At(id).left, home_[id].left - (boxShown ? 0 : indent)) << id;
      EXPECT_EQ(At(id).right - At(id).left, home_[id].right - home_[id].left) << id << " keeps its width";
      EXPECT_EQ(Rise(id), 0) << id;
    }
    EXPECT_EQ(At(111).left, boxShown ? home_[111].left : home_[121].left) << "in line with the column's left edge";
    for (int id : {101, 103, 120, 121}) EXPECT_EQ(At(id).left, home_[id].left) << id << " outside the box";
    ExpectNoOverlap();
  }
}

TEST_F(CloseUp, APlaceGivenByOtherCodeIsKept) {
  PgCloseUpHidden(form_);
  RECT r = At(103);
  MoveWindow(GetDlgItem(form_, 103), int(r.left), int(r.top) + 30, int(r.right - r.left), int(r.bottom - r.top), TRUE);
  PgCloseUpHidden(form_);
  EXPECT_EQ(At(103).top, r.top + 30) << "not taken back to the template's place";
  Show({102, 202}, false);
  PgCloseUpHidden(form_);
  EXPECT_EQ(r.top + 30 - At(103).top, Rise(203)) << "from its new place it closes up with the rest of its column";
  EXPECT_GT(Rise(203), 0);
  Show({102, 202}, true);
  PgCloseUpHidden(form_);
  EXPECT_EQ(At(103).top, r.top + 30) << "and goes back to its new place";
}

// A label made tall for a list of lines gives up the whole lines its text does not use, and the rows below
// follow it up; with its lines filled it keeps its height.
TEST_F(CloseUp, ATallLabelGivesUpTheLinesItsTextDoesNotUse) {
  struct Case {
    const char16_t* text;
    bool shrinks;
  };
  for (const Case& c : {Case{u"Pages per sheet: 2 pages per sheet", true}, Case{u"one\r\ntwo\r\nthree\r\nfour", false}}) {
    SCOPED_TRACE(kvp::ToUtf8(kvp::WView(c.text)));
    HWND page = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    HDC dc = GetDC(page);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    ReleaseDC(page, dc);
    const int line = int(tm.tmHeight);
    ASSERT_GT(line, 0);
    HWND label = CreateWindowExW(0, u"STATIC", c.text, WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 280, 4 * line, page,
                                 HMENU(1), nullptr, nullptr);
    HWND below = CreateWindowExW(0, u"BUTTON", u"Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10 + 4 * line + 4,
                                 100, line, page, HMENU(2), nullptr, nullptr);
    PgCloseUpHidden(page);
    RECT r{}, l{};
    GetWindowRect(below, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    GetWindowRect(label, &l);
    EXPECT_EQ(r.top, c.shrinks ? 10 + line + 4 : 10 + 4 * line + 4);
    EXPECT_EQ(l.bottom - l.top, c.shrinks ? line : 4 * line) << "the label's own height";
    DestroyWindow(page);
  }
}
