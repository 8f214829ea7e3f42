// The report list view: columns, rows with their item values and texts, the selection state with its
// LVN_ITEMCHANGED notifications, scripted selection, and owner-drawn rows.
#include <string>

#include "ui_fixture.h"

namespace {

using uitest::Heard;
using uitest::UiTest;

// Fills a two-column, three-row report list under the recording parent, then drives it by direct
// messages and by scripted user input. Fill builds the same rows for each test and Selected asks
// the control which row is chosen. What the parent hears goes through the shared log, so tests
// clear it after Fill and before the step they measure. Scripted steps are only queued; they take
// effect when Run or RunUntilIdle is called.
class ListView : public UiTest {
 protected:
  HWND Fill(DWORD style) {
    HWND v = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | style, 130, 10, 10, 200, 120);
    const char16_t* titles[] = {u"Tray", u"Paper"};
    for (int k = 0; k < 2; ++k) {
      LVCOLUMNW c{LVCF_WIDTH | LVCF_TEXT, 0, 100, const_cast<LPWSTR>(titles[k]), 0, k};
      EXPECT_EQ(SendMessageW(v, LVM_INSERTCOLUMNW, WPARAM(k), reinterpret_cast<LPARAM>(&c)), k);
    }
    const char16_t* rows[] = {u"Roll 1", u"Roll 2", u"Manual"};
    for (int i = 0; i < 3; ++i) {
      // Row i carries the value 100 + i, so row 1 answers 101 and row 2 is drawn with 102.
      LVITEMW it{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, const_cast<LPWSTR>(rows[i]), 0, 0, LPARAM(100 + i)};
      EXPECT_EQ(SendMessageW(v, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
      LVITEMW sub{};
      sub.iSubItem = 1;
      sub.pszText = const_cast<LPWSTR>(u"A4");
      SendMessageW(v, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
    }
    return v;
  }
  // Starting at -1 puts row 0 into the search; the answer is -1 when no row is selected.
  int Selected(HWND v) { return int(SendMessageW(v, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }
};

TEST_F(ListView, KeepsColumnsRowsAndTexts) {
  HWND v = Fill(0);
  EXPECT_EQ(SendMessageW(v, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(v, LVM_GETCOLUMNWIDTH, 1, 0), 100);
  // Four units hold three characters and the terminator, so "Roll 2" comes back as "Rol".
  WCHAR text[4] = {};
  LVITEMW get{LVIF_TEXT | LVIF_PARAM, 1, 0, 0, 0, text, 4, 0, 0};
  ASSERT_TRUE(SendMessageW(v, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(text), u"Rol") << "cut to the caller's buffer";
  EXPECT_EQ(get.lParam, 101);
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = text;
  sub.cchTextMax = 4;
  // The row is taken from wParam, and the result is the length copied: 2 for "A4".
  EXPECT_EQ(SendMessageW(v, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&sub)), 2);
  EXPECT_EQ(std::u16string(text), u"A4");
  // The comma expression moves the request to row 7, past the three rows, before its address is
  // taken.
  EXPECT_FALSE(SendMessageW(v, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&(get.iItem = 7, get))));
  SendMessageW(v, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageW(v, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, SelectionChangesAreToldToTheParent) {
  HWND v = Fill(0);
  uitest::Log().clear();
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED;
  SendMessageW(v, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel));
  SendMessageW(v, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel));
  // A single-selection list: row 0 loses the selection before row 2 gains it; setting it again is silent.
  SendMessageW(v, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel));
  // Three of these are expected: row 0 gains the selection, row 0 loses it, row 2 gains it.
  const Heard changed{WM_NOTIFY, 130, LVN_ITEMCHANGED, 0};
  EXPECT_EQ(Only({WM_NOTIFY}), (std::vector<Heard>{changed, changed, changed}));
  EXPECT_EQ(Selected(v), 2);
  // The user picks a row by its text, and by a click on it.
  kvp::ui::ScriptSelectText(130, u"Roll 2");
  Run();
  EXPECT_EQ(Selected(v), 1);
  RECT r{};
  ASSERT_TRUE(SendMessageW(v, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
  // The height comes from the control's own rectangle, so the click does not depend on a fixed row
  // height.
  kvp::ui::ScriptClickAt(130, POINT{20, (r.top + r.bottom) / 2});
  Run();
  EXPECT_EQ(Selected(v), 0);
  // No row has this text. RunUntilIdle is called directly because Run would fail the test on a
  // script error.
  kvp::ui::ScriptSelectText(130, u"Roll 9");
  kvp::ui::RunUntilIdle();
  EXPECT_FALSE(kvp::ui::ScriptErrors().empty());
}

TEST_F(ListView, OwnerDrawnRowsAreDrawnByTheParent) {
  HWND v = Fill(LVS_OWNERDRAWFIXED);
  uitest::Log().clear();
  kvp::ui::Picture p;
  ASSERT_TRUE(kvp::ui::DrawWindow(v, &p));
  std::vector<Heard> drawn = Only({WM_DRAWITEM});
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[2].code, 2u);
  EXPECT_EQ(drawn[2].pos, 102) << "the row's item value";
  RECT r{};
  SendMessageW(v, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  // x = 150 lies in the second column, which spans 100 to 200. The picture keeps red in the high
  // byte, unlike a COLORREF.
  EXPECT_EQ(p.At(150, (r.top + r.bottom) / 2 + 1), 0xFF0000u) << "the row is the parent's drawing, full width";
}

}  // namespace
