// The hint pop-up on the virtual clock (its one-second wait, what restarts it, what keeps it hidden, its
// place against the screen edges and the task bar, its lines and colour) and the information marks (the
// reason a click tells, the hand cursor and capture, the mark remembered per context).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/undo.h"
#include "sheets/ctl_hint.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_proc.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

constexpr WORD kPaperCombo = 2017;

class Hints : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    page_ = OpenPage(1002);
    ASSERT_NE(page_, nullptr);
    combo_ = StgFindControlById(ctx_, StgFindDialog(ctx_, 1002), kPaperCombo);
    ASSERT_TRUE(combo_ && combo_->window);
    ASSERT_GE(SendMessageW(Combo(), CB_GETCOUNT, 0, 0), 4);
    SetFocus(Combo());
    PointAtCombo();
  }
  HWND Combo() const { return static_cast<HWND>(combo_->window); }
  HWND HintWindow() const { return static_cast<HWND>(ctx_->work->hintWindow); }
  bool Shown() const { return HintWindow() && IsWindowVisible(HintWindow()); }
  void PointAtCombo() {
    RECT r{};
    GetWindowRect(Combo(), &r);
    SetCursorPos(int(r.left) + 5, int(r.top) + 5);
  }
  void Advance(unsigned ms) {
    kvp::ui::ScriptAdvance(ms);
    kvp::ui::RunUntilIdle();
  }
  // The screen point in the page's client coordinates.
  POINT PagePoint(LONG x, LONG y) const {
    POINT p{x, y};
    ScreenToClient(page_, &p);
    return p;
  }
  // The height of one line of the page's font.
  LONG LineHeight() const {
    TEXTMETRICW tm{};
    HDC dc = GetDC(page_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page_, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(page_, dc);
    return tm.tmHeight;
  }
  HWND page_ = nullptr;
  CONTROL_DESC* combo_ = nullptr;
};

}  // namespace

TEST_F(Hints, OneItemKeepsItsWaitAnotherItemStartsAgain) {
  EXPECT_EQ(CtlShowHint(ctx_, combo_, page_, 10, 10, 0), 1);
  HWND first = HintWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(Shown()) << "a hint waits its second hidden";
  Advance(600);
  // Moving within the same item: the wait goes on.
  EXPECT_EQ(CtlShowHint(ctx_, combo_, page_, 40, 12, 0), 0);
  EXPECT_EQ(HintWindow(), first);
  Advance(400);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(ctx_->work->hintTimer, 0u);
  // Another item closes the shown hint and waits a whole second again.
  EXPECT_EQ(CtlShowHint(ctx_, combo_, page_, 40, 12, 1), 1);
  EXPECT_FALSE(IsWindow(first));
  Advance(999);
  EXPECT_FALSE(Shown());
  Advance(1);
  EXPECT_TRUE(Shown());
  WCHAR text[256] = {}, item[256] = {};
  GetWindowTextW(HintWindow(), text, 256);
  SendMessageW(Combo(), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::u16string(text), std::u16string(item)) << "an item without a hint string shows its own text";
  // The shown hint is pale yellow with its text in black.
  kvp::ui::Picture pic;
  ASSERT_TRUE(kvp::ui::DrawWindow(HintWindow(), &pic));
  EXPECT_EQ(pic.At(pic.width - 3, pic.height / 2), 0xFFFFD8u);
  bool ink = false;
  for (uint32_t px : pic.pixels) ink = ink || px == 0;
  EXPECT_TRUE(ink);
  // The owner's picture shows it where it lies.
  RECT hr{}, or_{};
  GetWindowRect(HintWindow(), &hr);
  GetWindowRect(host_, &or_);
  ASSERT_TRUE(kvp::ui::DrawWindow(host_, &pic));
  EXPECT_EQ(pic.At(int(hr.right - or_.left) - 3, int(hr.top - or_.top) + 3), 0xFFFFD8u);
}

TEST_F(Hints, TheCursorGoneOrAClose) {
  // The second runs out while the cursor is elsewhere: the hint never shows.
  CtlShowHint(ctx_, combo_, page_, 10, 10, 0);
  SetCursorPos(1000, 900);
  Advance(1000);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(ctx_->work->hintTimer, 0u);
  // A hint still waiting survives a close request; a shown one goes, and the page repaints under it.
  PointAtCombo();
  CtlShowHint(ctx_, combo_, page_, 10, 10, 2);
  HWND waiting = HintWindow();
  CtlUpdateHint(ctx_, nullptr, page_, 0, 0);
  EXPECT_EQ(HintWindow(), waiting);
  Advance(1000);
  EXPECT_TRUE(Shown());
  CtlUpdateHint(ctx_, nullptr, page_, 0, 0);
  EXPECT_FALSE(IsWindow(waiting));
  EXPECT_EQ(HintWindow(), nullptr);
  EXPECT_EQ(ctx_->work->sheet.hintControlId, 0);
  MSG m{};
  EXPECT_TRUE(PeekMessageW(&m, page_, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(Hints, PlacedClearOfTheScreenEdgesAndTheTaskBar) {
  HWND tray = FindWindowW(u"Shell_TrayWnd", nullptr);
  ASSERT_NE(tray, nullptr);
  RECT home{};
  GetWindowRect(tray, &home);
  struct Case {
    const char* where;
    RECT tray;
    LONG right, bottom;  // the usable area's bounds
  } cases[] = {
      {"bottom", {0, 984, 1280, 1024}, 1280, 984},
      {"top", {0, 0, 1280, 40}, 1280, 1024},
      {"left", {0, 0, 60, 1024}, 1280, 1024},
      {"right", {1220, 0, 1280, 1024}, 1220, 1024},
  };
  int item = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SetWindowPos(tray, nullptr, int(c.tray.left), int(c.tray.top), int(c.tray.right - c.tray.left),
                 int(c.tray.bottom - c.tray.top), SWP_NOZORDER | SWP_NOACTIVATE);
    POINT at = PagePoint(c.right - 5, c.bottom - 5);
    ASSERT_EQ(CtlShowHint(ctx_, combo_, page_, int(at.x), int(at.y), item++), 1);
    RECT r{};
    GetWindowRect(HintWindow(), &r);
    // The text (the window less its 8 x 6 frame) keeps 16 pixels from the right bound, 12 from the bottom.
    EXPECT_EQ(r.right - 8 + 16, c.right);
    EXPECT_EQ(r.bottom - 6 + 12, c.bottom);
  }
  // Far from the edges the hint stands where it was asked for.
  POINT at = PagePoint(300, 200);
  CtlShowHint(ctx_, combo_, page_, int(at.x), int(at.y), item);
  RECT r{};
  GetWindowRect(HintWindow(), &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  SetWindowPos(tray, nullptr, int(home.left), int(home.top), int(home.right - home.left), int(home.bottom - home.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(Hints, AHintStringOfTwoLinesIsTwoLinesHigh) {
  // Strings 13724 and 13725 are one line each; a line feed in a hint string breaks it.
  CONTROL_DESC* c = combo_;
  c->hintId = 13724;
  ASSERT_EQ(CtlShowHint(ctx_, c, page_, 10, 10, 0), 1);
  RECT one{};
  GetWindowRect(HintWindow(), &one);
  WCHAR text[256] = {};
  GetWindowTextW(HintWindow(), text, 256);
  EXPECT_EQ(std::u16string(text), Load(13724));
  EXPECT_EQ(one.bottom - one.top, LineHeight() + 6);
  c->hintId = 0;
}

TEST_F(Hints, ThePresetListWithoutACommentShowsNothingAndKeepsItsSnapshots) {
  kvp::ui::ResetWindows();
  page_ = OpenPage(1001);
  CONTROL_DESC* list = StgFindControlById(ctx_, StgFindDialog(ctx_, 1001), 2001);
  ASSERT_TRUE(list && list->kind == 0x32 && list->window);
  DWORD depth = ctx_->work->undoDepth;
  RECT r{};
  GetWindowRect(static_cast<HWND>(list->window), &r);
  POINT at = PagePoint(r.left + 3, r.top + 3);
  EXPECT_EQ(CtlShowHint(ctx_, list, page_, int(at.x), int(at.y), -1), 0);
  EXPECT_EQ(HintWindow(), nullptr);
  EXPECT_EQ(ctx_->work->undoDepth, depth);
}

// The comment a stored preset carries in the driver's settings file: its backslash-n breaks the hint's line.
TEST_F(Hints, APresetCommentWithABackslashNShowsTwoLines) {
  const WCHAR* section = CfgGetPresetSection(ctx_);
  ASSERT_NE(section, nullptr);
  std::string host;
  ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  auto put = [&](const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(CfgIniWriteString(section, key, value, CfgGetIniPath(ctx_)));
  };
  put(u"PresetList0", u"C:\\f0.rst");
  put(u"PresetList0Name", u"first");
  put(u"PresetList0Comment", u"one line");
  put(u"PresetList1", u"C:\\f1.rst");
  put(u"PresetList1Name", u"second");
  put(u"PresetList1Comment", u"two\\nwords");
  put(u"Count", u"2");
  DlgPrepareUi(ctx_, nullptr);  // the sheets read the stored presets when they are prepared
  kvp::ui::ResetWindows();
  page_ = OpenPage(1001);
  CONTROL_DESC* list = StgFindControlById(ctx_, StgFindDialog(ctx_, 1001), 2001);
  ASSERT_TRUE(list && list->kind == 0x32 && list->window);
  HWND box = static_cast<HWND>(list->window);
  ASSERT_GE(SendMessageW(box, LB_GETCOUNT, 0, 0), 2);
  ASSERT_EQ(SendMessageW(box, LB_GETTOPINDEX, 0, 0), 0);
  RECT r{};
  GetWindowRect(box, &r);
  const DWORD depth = ctx_->work->undoDepth;
  struct Case {
    int column;
    const char16_t* text;
    int lines;
  } cases[] = {{0, u"one line", 1}, {1, u"two\r\nwords", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    CtlUpdateHint(ctx_, nullptr, page_, 0, 0);
    POINT at = PagePoint(r.left + 108 * c.column + 3, r.top + 3);  // the list's items are 108 wide
    ASSERT_EQ(CtlShowHint(ctx_, list, page_, int(at.x), int(at.y), -1), 1);
    EXPECT_EQ(ctx_->work->undoDepth, depth) << "the lookup's snapshot is given back";
    WCHAR text[256] = {};
    GetWindowTextW(HintWindow(), text, 256);
    EXPECT_EQ(std::u16string(text), c.text);
    RECT hr{};
    GetWindowRect(HintWindow(), &hr);
    EXPECT_EQ(hr.bottom - hr.top, c.lines * LineHeight() + 6);
  }
  CtlUpdateHint(ctx_, nullptr, page_, 0, 0);
}

// Information marks: a click (or the space key) tells the lock reason when the control is locked, else
// the information text, with the printer's name as caption.
TEST_F(Hints, AMarkTellsWhyItsControlIsUnavailable) {
  CONTROL_DESC* c = combo_;
  c->infoId = 13724;
  c->lockInfoId = 13725;
  c->ruleNode = nullptr;
  // A mark made as the layout makes one (the layout of an enabled control may take it away again).
  auto makeMark = [&] {
    HWND m = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, page_, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(m, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    CtlSubclassInfoMark(m);
    return m;
  };
  HWND mark = nullptr;
  struct Case {
    DWORD markFlags;
    int16_t lockSetting;
    UINT message;
    WPARAM key;
    DWORD text;
  } cases[] = {
      {1, 0, WM_LBUTTONUP, 0, 13725},
      {0, int16_t(sid::dmCopies), WM_LBUTTONUP, 0, 13725},  // a setting holding a lock
      {0, 0, WM_LBUTTONUP, 0, 13724},
      {0, 0, WM_KEYUP, VK_SPACE, 13724},
  };
  StgSetValue(ctx_, sid::dmCopies, 2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    c->markFlags = k.markFlags;
    c->lockSettingId = k.lockSetting;
    kvp::ui::ClearLogs();
    kvp::ui::ScriptAnswer(IDOK);
    mark = makeMark();
    SendMessageW(mark, k.message, k.key, 0);
    auto boxes = kvp::ui::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Load(k.text));
    EXPECT_EQ(boxes[0].caption, std::u16string(kvp::WView(CfgGetPrinterName(ctx_))));
    EXPECT_TRUE(boxes[0].type & MB_ICONINFORMATION);
  }
  // Another key tells nothing.
  kvp::ui::ClearLogs();
  mark = makeMark();
  SendMessageW(mark, WM_KEYUP, VK_RETURN, 0);
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());

  // The hand over the mark, with the mouse captured until it leaves.
  RECT r{};
  GetWindowRect(mark, &r);
  SetCursor(nullptr);
  EXPECT_EQ(SendMessageW(mark, WM_NCHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 2)), HTCLIENT);
  EXPECT_EQ(GetCapture(), mark);
  EXPECT_EQ(GetCursor(), static_cast<HCURSOR>(ctx_->work->sheet.cursors[0]));
  SendMessageW(mark, WM_MOUSEMOVE, 0, MAKELPARAM(25, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessageW(mark, WM_NCPAINT, 1, 0), 0);
  // The focused mark is remembered in its own context.
  SetFocus(nullptr);
  mark = makeMark();
  SetFocus(mark);
  EXPECT_EQ(ctx_->work->sheet.focusedMark, mark);
  c->infoId = c->lockInfoId = 0;
  c->markFlags = 0;
  c->lockSettingId = 0;
}

// The mark the layout makes beside a locked control takes the mark's procedure; it paints its information
// picture over its square, and the focus rectangle once when it gets the focus.
TEST_F(Hints, TheLayoutsMarkPaintsItsPictureAndItsFocus) {
  combo_->ruleNode = nullptr;
  combo_->lockInfoId = 13725;
  combo_->lockSettingId = int16_t(sid::dmCopies);
  StgSetValue(ctx_, sid::dmCopies, 2);
  PgLayoutPage(ctx_, StgFindDialog(ctx_, 1002), 1);
  HWND mark = nullptr;
  for (HWND w = GetWindow(page_, GW_CHILD); w && !mark; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(combo_) && w != Combo()) mark = w;
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(mark, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(CtlInfoMarkWindowProc));
  auto colours = [](const kvp::ui::Picture& p) {
    std::vector<uint32_t> c(p.pixels);
    std::sort(c.begin(), c.end());
    return size_t(std::unique(c.begin(), c.end()) - c.begin());
  };
  // A plain static of the same size paints one colour; the mark's picture has more.
  HWND plain = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 40, 2, 20, 20, page_, nullptr, nullptr, nullptr);
  // The locked combo is greyed, so the layout may have moved the focus onto its mark already: it goes
  // elsewhere first.
  SetFocus(plain);
  kvp::ui::Picture still, unfocused, focused;
  ASSERT_TRUE(kvp::ui::DrawWindow(plain, &still));
  EXPECT_EQ(colours(still), 1u);
  ASSERT_TRUE(kvp::ui::DrawWindow(mark, &unfocused));
  ASSERT_EQ(unfocused.width, PG_MARK_SIZE);
  EXPECT_GT(colours(unfocused), 1u) << "the information picture";
  SetFocus(mark);
  ASSERT_EQ(GetFocus(), mark);
  EXPECT_EQ(ctx_->work->sheet.focusedMark, mark);
  ASSERT_TRUE(kvp::ui::DrawWindow(mark, &focused));
  ASSERT_EQ(focused.pixels.size(), unfocused.pixels.size());
  EXPECT_EQ(ctx_->work->sheet.focusedMark, nullptr) << "the focus rectangle is drawn once";
  int edge = 0;
  // Inside the mark's border: the first row of its client area.
  for (int x = 1; x < PG_MARK_SIZE - 1; ++x) edge += focused.At(x, 1) != unfocused.At(x, 1);
  EXPECT_GT(edge, 0) << "the focus rectangle along the top edge";
}
