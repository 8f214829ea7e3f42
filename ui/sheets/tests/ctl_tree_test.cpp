// The settings tree (each dialog of the context by its title, under it each control as "symbol：value" or "none") and
// the tab groups (one group of the page's controls shown at a time, a control of two groups shown with
// either).
#include <string>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/propsheet.h"
#include "kvplat/resource.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "sheets/ctl_tree.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

// Both tests go through a real opened page. These helpers read the tree back by window messages
// and take the expected titles from the dialog templates, so the strings compared come from two
// separate paths.
class TreeAndTabs : public SheetsTest {
 protected:
  // The buffer starts zeroed, so an item that can't be read comes back as an empty string.
  static std::u16string ItemText(HWND tree, HTREEITEM item) {
    WCHAR buf[1100] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buf;
    it.cchTextMax = 1100;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
  }
  // The item is ignored for TVGN_ROOT, hence the nullptr callers pass there. A null result means
  // no further sibling or child and ends the walks below.
  static HTREEITEM Next(HWND tree, UINT how, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }
  // The title of the dialog's template, as the platform reads it.
  std::u16string Caption(WORD id) {
    // A missing or undecodable template gives an empty title, which the tree test reports as a
    // failure of its own.
    HMODULE lib = CfgLoadResourceDll(ctx_);
    HRSRC r = FindResourceW(lib, MAKEINTRESOURCEW(id), RT_DIALOG);
    kvp::DialogDesc t;
    if (!r || !kvp::DecodeDialogTemplate(LockResource(LoadResource(lib, r)), SizeofResource(lib, r), &t)) return u"";
    return t.caption;
  }
  // Going through unsigned char keeps a byte such as 0xE9 at U+00E9 where a signed char would
  // extend it to 0xFFE9. A null pointer gives an empty string.
  static std::u16string Wide(const char* s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
  }
};

}  // namespace

TEST_F(TreeAndTabs, TheTreeListsEveryDialogAndItsControlsValues) {
  HWND page = OpenPage(1011);
  ASSERT_NE(page, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1011);
  CONTROL_DESC* treeControl = nullptr;
  for (int i = 0; i < desc->controlCount; ++i)
    if (desc->controls[i].kind == 0x69) treeControl = &desc->controls[i];
  ASSERT_TRUE(treeControl && treeControl->window) << "the option dialog carries a settings tree";
  HWND tree = static_cast<HWND>(treeControl->window);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0, true);
  // Filled again from scratch, as at its initialisation.
  EXPECT_EQ(CtlSettingsTreeInit(ctx_, desc, treeControl), 0);
  int dialogs = 0, withSymbol = 0, without = 0;
  for (HTREEITEM root = Next(tree, TVGN_ROOT, nullptr); root; root = Next(tree, TVGN_NEXT, root), ++dialogs) {
    // The n-th root is paired with the n-th dialog row, so the bound has to be checked before the
    // row is read; the same goes for children and controls.
    ASSERT_LT(dialogs, ctx_->dialogs->count);
    const DIALOG_DESC& d = ctx_->dialogs->rows[dialogs];
    const std::u16string caption = Caption(d.id);
    EXPECT_FALSE(caption.empty()) << d.id;
    EXPECT_EQ(ItemText(tree, root), caption) << d.id;
    int i = 0;
    for (HTREEITEM child = Next(tree, TVGN_CHILD, root); child; child = Next(tree, TVGN_NEXT, child), ++i) {
      ASSERT_LT(i, d.controlCount);
      const CONTROL_DESC& c = d.controls[i];
      const ITEM_SYMBOL* symbol = StgFindSymbolByKey(WORD(c.key));
      std::u16string expected = u"none";
      if (symbol && symbol->name && *symbol->name) {
        // A symbol named "abc" with value 2 is expected as "abc", the full-width colon U+FF1A and
        // "2".
        expected = Wide(symbol->name) + u"\uFF1A" + Wide(std::to_string(int(CtlGetValue(ctx_, &c))).c_str());
        ++withSymbol;
      } else {
        ++without;
      }
      EXPECT_EQ(ItemText(tree, child), expected) << d.id << "/" << c.controlId;
    }
    EXPECT_EQ(i, d.controlCount);
  }
  EXPECT_EQ(dialogs, ctx_->dialogs->count);
  // Both kinds of child must have occurred, or one branch above would have passed untested.
  EXPECT_GT(withSymbol, 0);
  EXPECT_GT(without, 0);
}

TEST_F(TreeAndTabs, ATabShowsItsGroupOnly) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  DIALOG_DESC* desc = StgFindDialog(ctx_, 1002);
  const WORD a = 2007, b = 2017, c = 2066;
  for (WORD id : {a, b, c}) ASSERT_NE(GetDlgItem(page, id), nullptr) << id;
  // A test tab control with three groups; c is in the second and the third.
  static const WORD g0[] = {a}, g1[] = {b, c}, g2[] = {c};
  // Each row holds the tab's caption string, the number of control ids and the ids themselves.
  static const TAB_GROUP_ROW rows[] = {{13724, 1, g0}, {13725, 2, g1}, {13724, 1, g2}};
  static const TAB_GROUPS groups{STG_EXTRA_TAB_GROUPS, 3, rows};
  HWND tabWindow = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, page,
                                   reinterpret_cast<HMENU>(ULONG_PTR(4999)), nullptr, nullptr);
  CONTROL_DESC tab{};
  tab.controlId = 4999;
  tab.kind = 0x68;
  tab.extra = &groups;
  tab.window = tabWindow;
  EXPECT_EQ(CtlTabGroupsInit(ctx_, desc, &tab), 0);
  ASSERT_EQ(SendMessageW(tabWindow, TCM_GETITEMCOUNT, 0, 0), 3);
  WCHAR caption[256] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = caption;
  item.cchTextMax = 256;
  SendMessageW(tabWindow, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::u16string(caption), Load(13725));
  EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(ctx_));
  // This reads the control's own style bit, since IsWindowVisible would also depend on its parents
  // being visible.
  auto visible = [&](WORD id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_TRUE(visible(a));
  EXPECT_FALSE(visible(b));
  EXPECT_FALSE(visible(c));
  // The cases run in order and each starts from what the last one left shown. In the third, tab 0
  // is already selected, yet c alone must stay visible until the fourth sends TCN_SELCHANGE.
  struct Case {
    UINT code;
    int tab;
    bool a, b, c;
  } cases[] = {
      {TCN_SELCHANGE, 1, false, true, true},
      {TCN_SELCHANGE, 2, false, false, true},
      {TCN_SELCHANGING, 0, false, false, true},  // only a made change shows another group
      {TCN_SELCHANGE, 0, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tab);
    // TCM_SETCURSEL sends no notification itself, so the header is built by hand. It carries no
    // tab index, so the selection has to be set first.
    SendMessageW(tabWindow, TCM_SETCURSEL, WPARAM(k.tab), 0);
    NMHDR header{tabWindow, 4999, k.code};
    EXPECT_EQ(CtlTabGroupsMessage(ctx_, desc, &tab, WM_NOTIFY, 4999, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(visible(a), k.a);
    EXPECT_EQ(visible(b), k.b);
    EXPECT_EQ(visible(c), k.c);
  }
  // Without groups nothing changes.
  tab.extra = nullptr;
  // Only a is visible here, and group 1 would have hidden it.
  CtlShowTabGroup(desc, &tab, 1);
  EXPECT_TRUE(visible(a));
}
