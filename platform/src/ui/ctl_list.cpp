// List boxes and combo boxes: items with data, the selection, owner-drawn fixed items (measured once through
// WM_MEASUREITEM, drawn through WM_DRAWITEM), multi-column lists, and the LBN_ / CBN_ notifications.
#include "ctl_common.h"

namespace kvp::ui {
namespace {

// State of one list box. In a single-selection list `list.cur` is the selection itself; with
// LBS_MULTIPLESEL each item carries its own `selected` flag and `cur` is the row that shows the
// focus. `top` is the index of the item drawn at the upper left.
struct ListData : ControlData {
  ItemList list;
  int top = 0;
  int itemHeight = 16, columnWidth = 0;
  bool focus = false;
};

// The list box style that keeps a list at the height it was given, its last row cut when it does not fit.
constexpr DWORD kNoIntegralHeight = 0x100;

bool ListOwnerDraw(Window* w) { return (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }

// Counts whole rows only: a client 100 high with 16-pixel rows gives 6. The result is at least 1,
// so ItemRect and Reveal can divide by it.
int RowsPerColumn(Window* w, ListData* d) { return std::max(1, int(ClientRect(w).bottom) / std::max(1, d->itemHeight)); }

// A list made with WS_VSCROLL shows its scroll bar at the right while it holds more rows than it shows.
RowScroll Rows(Window* w, ListData* d) { return RowScroll{d->list.Count(), RowsPerColumn(w, d), d->top}; }
bool ShowsBar(Window* w, ListData* d) {
  return (w->style & WS_VSCROLL) && !(w->style & LBS_MULTICOLUMN) && Rows(w, d).Needed();
}
int MaxTop(Window* w, ListData* d) { return Rows(w, d).MaxTop(); }
// The client area the rows use: all of it but the scroll bar.
RECT RowsRect(Window* w, ListData* d) {
  RECT c = ClientRect(w);
  if (ShowsBar(w, d)) c.right = RowBarRect(w).left;
  return c;
}
void ScrollTo(Window* w, ListData* d, int top) {
  top = std::clamp(top, 0, MaxTop(w, d));
  // An unchanged position causes no repaint, which spares an owner-drawn list from drawing all its
  // rows again.
  if (top == d->top) return;
  d->top = top;
  InvalidateAll(w);
}

// Gives item i's place relative to `top`, whether or not it is in view. Painting, hit testing and
// LB_GETITEMRECT all use it, so they agree on where a row is.
RECT ItemRect(Window* w, ListData* d, int i) {
  RECT c = RowsRect(w, d);
  int rel = i - d->top;
  if (w->style & LBS_MULTICOLUMN) {
    int rows = RowsPerColumn(w, d);
    // Items before `top` belong in columns to the left, so the division has to round down, whereas
    // C++ rounds toward zero. With 5 rows, rel 7 is column 1, row 2, and rel -1 is column -1, row
    // 4.
    int col = rel >= 0 ? rel / rows : -1 - (-rel - 1) / rows;
    int row = rel - col * rows;
    int cw = d->columnWidth;
    return RECT{col * cw, row * d->itemHeight, col * cw + cw, row * d->itemHeight + d->itemHeight};
  }
  return RECT{0, rel * d->itemHeight, c.right, rel * d->itemHeight + d->itemHeight};
}

// Right and bottom edges are excluded, so a point on the border between two rows matches just the
// later one. Empty space below or beside the items gives -1.
int ItemAt(Window* w, ListData* d, POINT p) {
  for (int i = d->top; i < d->list.Count(); ++i) {
    RECT r = ItemRect(w, d, i);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
  }
  return -1;
}

// Moves the top so that item i is in view.
void Reveal(Window* w, ListData* d, int i) {
  // Changes only `top` and does not repaint; callers invalidate afterwards. A negative index,
  // meaning no current item, leaves the view alone.
  if (i < 0) return;
  int per = RowsPerColumn(w, d);
  if (w->style & LBS_MULTICOLUMN) {
    int cols = std::max(1, int(ClientRect(w).right) / std::max(1, d->columnWidth));
    per *= cols;
    // `top` is kept on the first item of a column. With 5 rows and 3 whole columns, item 17 is in
    // column 3, so top becomes (3 - 3 + 1) * 5 = 5 and items 5 to 19 are in view.
    if (i < d->top) d->top = i / RowsPerColumn(w, d) * RowsPerColumn(w, d);
    else if (i >= d->top + per) d->top = (i / RowsPerColumn(w, d) - cols + 1) * RowsPerColumn(w, d);
    return;
  }
  // Moves as little as possible: with 6 rows shown from top 0, item 9 gives top 4, so rows 4 to 9
  // show.
  if (i < d->top) d->top = i;
  else if (i >= d->top + per) d->top = i - per + 1;
}

// Row i to be painted again, where it shows; not the rest of the list.
void InvalidateItem(Window* w, ListData* d, int i) {
  // ListSelect passes the former current row here, which is -1 when there was none.
  if (!d->list.Valid(i)) return;
  const RECT r = ItemRect(w, d, i);
  InvalidateRect(w->h, &r, TRUE);
}

// Rectangles that do not meet give one whose right lies left of its left, or whose bottom lies
// above its top, so callers must compare the edges before using the result.
RECT Common(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Overlaps(const RECT& a, const RECT& b) {
  const RECT r = Common(a, b);
  return r.right > r.left && r.bottom > r.top;
}

// The path for choices made as a user makes them: it can notify the owner, while LB_SETCURSEL and
// LB_SELECTSTRING change the selection silently. Choosing the current row again does nothing in a
// single-selection list; with LBS_MULTIPLESEL it toggles the row.
void ListSelect(Window* w, int i, bool notify) {
  auto* d = DataOf<ListData>(w);
  if (!d->list.Valid(i) || (d->list.cur == i && !(w->style & LBS_MULTIPLESEL))) return;
  if (w->style & LBS_MULTIPLESEL) d->list.items[size_t(i)].selected = !d->list.items[size_t(i)].selected;
  // Both are noted before Reveal and the new `cur` replace them, as they decide how much has to be
  // painted again.
  const int was = d->list.cur, top = d->top;
  d->list.cur = i;
  Reveal(w, d, i);
  // A choice that scrolls moves every row; otherwise only the row left and the row chosen look different.
  if (d->top != top) {
    InvalidateAll(w);
  } else {
    InvalidateItem(w, d, was);
    InvalidateItem(w, d, i);
  }
  if (notify && (w->style & LBS_NOTIFY)) Notify(w, LBN_SELCHANGE);
}

// The rows within `area` (the part of the client to paint); an owner-drawn row is asked to draw itself only
// there, as drawing one can cost its owner a good deal (a preview of what it stands for).
void PaintList(Window* w, HDC dc, RECT area) {
  auto* d = DataOf<ListData>(w);
  RECT c = RowsRect(w, d);
  HBRUSH bg = ParentBrush(w, WM_CTLCOLORLISTBOX, dc, COLOR_WINDOW);
  if (const RECT fill = Common(c, area); fill.right > fill.left && fill.bottom > fill.top) FillRect(dc, &fill, bg);
  if (ShowsBar(w, d)) PaintRowBar(w, dc, Rows(w, d));
  for (int i = d->top; i < d->list.Count(); ++i) {
    RECT r = ItemRect(w, d, i);
    // Items run down and then across. In a single column the first row below the client ends the
    // loop; with several columns only an item past the right edge does, since later items may
    // start at the top of another column.
    if (r.left >= c.right || r.top >= c.bottom) {
      if (!(w->style & LBS_MULTICOLUMN) || r.left >= c.right) break;
      continue;
    }
    if (!Overlaps(r, area)) continue;
    const ListItem& it = d->list.items[size_t(i)];
    bool sel = (w->style & LBS_MULTIPLESEL) ? it.selected : i == d->list.cur;
    if (ListOwnerDraw(w)) {
      // Selection and focus are separate bits: with LBS_MULTIPLESEL several rows can be selected
      // while only the current one has the focus.
      UINT state = (sel ? ODS_SELECTED : 0) | (d->focus && i == d->list.cur ? ODS_FOCUS : 0) | (Enabled(w) ? 0 : ODS_DISABLED);
      OwnerDraw(w, ODT_LISTBOX, UINT(i), ODA_DRAWENTIRE, state, dc, r, it.data);
      continue;
    }
    if (sel) FillSolid(dc, r, SysColor(COLOR_HIGHLIGHT));
    RECT tr{r.left + 2, r.top, r.right, r.bottom};
    DrawTextIn(dc, it.text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, sel ? SysColor(COLOR_HIGHLIGHTTEXT) : TextColour(w));
    if (d->focus && i == d->list.cur) DrawFocusRect(dc, &r);
  }
}

// State of one combo box. `fieldHeight` is the content height of the closed box and `itemHeight`
// that of a row in the list. `dropHeight` keeps the full height the creator asked for, because
// WM_CREATE then shrinks the window to the closed box. `limit` bounds both typed text and text set
// by WM_SETTEXT.
struct ComboData : ControlData {
  ItemList list;
  int itemHeight = 16, fieldHeight = 16, dropHeight = 100;
  bool dropped = false, focus = false;
  size_t limit = 30000;
};

// The low two bits hold one number, not separate flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. So the result must be compared with ==, not tested bit by bit.
DWORD ComboType(Window* w) { return w->style & 3; }
bool ComboOwnerDraw(Window* w) { return (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

// An index that is not valid clears the choice. The field's text follows the item only when the
// items hold strings; otherwise w->text is left alone. Nothing is sent to the owner here, so
// callers acting for the user send CBN_SELCHANGE themselves.
void ComboSetCur(Window* w, ComboData* d, int i) {
  d->list.cur = d->list.Valid(i) ? i : -1;
  if (d->list.strings) w->text = d->list.cur >= 0 ? d->list.items[size_t(i)].text : std::u16string();
  InvalidateAll(w);
}

void ComboDrop(Window* w, ComboData* d, bool drop) {
  // Asking for the state it already has sends no notifications, so ComboPick may open a list that
  // is already down.
  if (d->dropped == drop || ComboType(w) == CBS_SIMPLE) return;
  Pin pin(w);
  // CBN_DROPDOWN goes out before the list counts as dropped, which lets the owner fill it first;
  // CBN_CLOSEUP goes out once it is closed.
  if (drop) Notify(w, CBN_DROPDOWN);
  if (w->dead) return;
  d->dropped = drop;
  InvalidateAll(w);
  if (!drop) Notify(w, CBN_CLOSEUP);
}

// A user's pick from the drop-down list: the list opens, the item is chosen, the list closes.
void ComboPick(Window* w, int i) {
  Pin pin(w);
  auto* d = DataOf<ComboData>(w);
  ComboDrop(w, d, true);
  if (w->dead) return;
  // Compared after the drop, when the owner may have altered the list, and before ComboSetCur
  // overwrites `cur`. Picking the current item again sends CBN_SELENDOK but no CBN_SELCHANGE.
  bool change = d->list.cur != i;
  ComboSetCur(w, d, i);
  if (change) Notify(w, CBN_SELCHANGE);
  if (w->dead) return;
  Notify(w, CBN_SELENDOK);
  if (w->dead) return;
  ComboDrop(w, DataOf<ComboData>(w), false);
}

void PaintCombo(Window* w, HDC dc) {
  auto* d = DataOf<ComboData>(w);
  RECT c = ClientRect(w);
  // The extra 6 is the 3 pixels that `item` below leaves free at the top and at the bottom, so the
  // content gets exactly fieldHeight when the window is tall enough.
  RECT field{c.left, c.top, c.right, std::min<LONG>(c.bottom, d->fieldHeight + 6)};
  FillRect(dc, &field, ParentBrush(w, ComboType(w) == CBS_DROPDOWNLIST ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc, COLOR_WINDOW));
  FillSolid(dc, RECT{field.left + 2, field.top + 2, field.right - 2, field.bottom - 2}, SysColor(Enabled(w) ? COLOR_WINDOW : COLOR_BTNFACE));
  Edge3d(dc, field, true);
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{field.right - 2 - bw, field.top + 2, field.right - 2, field.bottom - 2};
  FillSolid(dc, button, SysColor(COLOR_BTNFACE));
  Edge3d(dc, button, d->dropped);
  int ax = int(button.left + (button.right - button.left) / 2), ay = int(button.top + (button.bottom - button.top) / 2 - 1);
  // Draws the arrow as four rows, 7, 5, 3 and 1 pixels wide, each starting one pixel further
  // right.
  for (int k = 0; k < 4; ++k) FillSolid(dc, RECT{ax - 3 + k, ay + k, ax + 4 - k, ay + k + 1}, TextColour(w));
  RECT item{field.left + 3, field.top + 3, button.left - 1, field.bottom - 3};
  bool sel = d->focus && ComboType(w) == CBS_DROPDOWNLIST;
  if (ComboOwnerDraw(w)) {
    // With no current item the owner is still asked to draw the field, with index UINT(-1) and
    // data 0. ODS_COMBOBOXEDIT tells it that this is the field and not a row of the list.
    ULONG_PTR data = d->list.Valid(d->list.cur) ? d->list.items[size_t(d->list.cur)].data : 0;
    UINT state = ODS_COMBOBOXEDIT | (sel ? ODS_SELECTED | ODS_FOCUS : 0) | (Enabled(w) ? 0 : ODS_DISABLED);
    OwnerDraw(w, ODT_COMBOBOX, UINT(d->list.cur), ODA_DRAWENTIRE, state, dc, item, data);
    return;
  }
  if (sel) FillSolid(dc, item, SysColor(COLOR_HIGHLIGHT));
  RECT tr{item.left + 1, item.top, item.right, item.bottom};
  DrawTextIn(dc, w->text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, sel ? SysColor(COLOR_HIGHLIGHTTEXT) : TextColour(w));
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<ListData>(w);
  ItemList& L = d->list;
  // Many messages carry an item index in wp. Going through INT_PTR keeps -1 as -1; messages that
  // use wp otherwise read it directly.
  int i = int(INT_PTR(wp));
  switch (msg) {
    case WM_CREATE: {
      L.sorted = (w->style & LBS_SORT) != 0;
      L.strings = !ListOwnerDraw(w) || (w->style & LBS_HASSTRINGS);
      d->itemHeight = FontHeight(w->font) + 3;
      d->columnWidth = 96;
      if (w->style & LBS_OWNERDRAWFIXED) {
        // Multi-column lists take the measured width as their column width.
        MEASUREITEMSTRUCT m = Measure(w, ODT_LISTBOX, 0, UINT(ClientRect(w).right), UINT(d->itemHeight));
        // A height or width of 0 from the owner keeps the default set above.
        if (m.itemHeight > 0) d->itemHeight = int(m.itemHeight);
        if ((w->style & LBS_MULTICOLUMN) && m.itemWidth > 0) d->columnWidth = int(m.itemWidth);
      }
      // Without LBS_NOINTEGRALHEIGHT the list is cut to whole rows, so no row shows half.
      if (!(w->style & (kNoIntegralHeight | LBS_MULTICOLUMN))) {
        // Must follow the measuring, which decides the row height. A client 100 high with 16-pixel
        // rows becomes 6 * 16 = 96 plus the insets; one lower than a single row grows to fit it.
        int rows = std::max(1, int(ClientRect(w).bottom) / std::max(1, d->itemHeight));
        RECT f = ClientInsets(w);
        w->rect.bottom = w->rect.top + f.top + f.bottom + rows * d->itemHeight;
      }
      return 0;
    }
    case LB_ADDSTRING: {
      int at = L.Insert(-1, lp);
      InvalidateAll(w);
      return at;
    }
    case LB_INSERTSTRING: {
      // An index equal to the count is accepted, as it names the place after the last item.
      if (i > L.Count()) return LB_ERR;
      int at = L.Insert(i, lp);
      InvalidateAll(w);
      return at;
    }
    case LB_DELETESTRING: {
      int r = L.Delete(i);
      // Keeps `top` on an item: if the last of five is deleted while top is 4, top becomes 3, and
      // an emptied list gets 0.
      if (d->top >= L.Count()) d->top = std::max(0, L.Count() - 1);
      InvalidateAll(w);
      return r < 0 ? LB_ERR : r;
    }
    case LB_RESETCONTENT:
      L.items.clear();
      L.cur = -1;
      d->top = 0;
      InvalidateAll(w);
      return 0;
    case LB_GETCOUNT:
      return L.Count();
    case LB_SETCURSEL:
      if (w->style & LBS_MULTIPLESEL) return LB_ERR;
      // -1 clears the selection, and the answer is then LB_ERR although the message did its work.
      L.cur = L.Valid(i) ? i : -1;
      Reveal(w, d, L.cur);
      InvalidateAll(w);
      return L.Valid(i) ? i : LB_ERR;
    case LB_GETCURSEL:
      return (w->style & LBS_MULTIPLESEL) ? (L.Valid(L.cur) ? L.cur : 0) : L.cur;
    case LB_SETSEL: {
      if (!(w->style & LBS_MULTIPLESEL)) return LB_ERR;
      // Here lp is the index and wp the new state, the reverse of most list messages; index -1
      // applies the state to every item.
      int which = int(lp);
      if (which == -1) {
        for (auto& it : L.items) it.selected = wp != 0;
      } else if (L.Valid(which)) {
        L.items[size_t(which)].selected = wp != 0;
      } else {
        return LB_ERR;
      }
      InvalidateAll(w);
      return 0;
    }
    case LB_GETSEL:
      if (!L.Valid(i)) return LB_ERR;
      return (w->style & LBS_MULTIPLESEL) ? L.items[size_t(i)].selected : i == L.cur;
    case LB_GETTEXT:
      return L.CopyText(i, lp);
    case LB_GETTEXTLEN:
      // Without strings an item's content is its data value, so the length given is the size of
      // that value in bytes.
      return L.Valid(i) ? (L.strings ? LRESULT(L.items[size_t(i)].text.size()) : LRESULT(sizeof(ULONG_PTR))) : LB_ERR;
    case LB_GETITEMDATA:
      return L.Valid(i) ? LRESULT(L.items[size_t(i)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!L.Valid(i)) return LB_ERR;
      L.items[size_t(i)].data = ULONG_PTR(lp);
      return 0;
    case LB_GETTOPINDEX:
      return d->top;
    case LB_SETTOPINDEX:
      if (!L.Valid(i)) return LB_ERR;
      d->top = i;
      InvalidateAll(w);
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return L.Count() ? L.Find(i, WView(reinterpret_cast<LPCWSTR>(lp)), msg == LB_FINDSTRINGEXACT) : LB_ERR;
    case LB_SELECTSTRING: {
      int at = L.Count() ? L.Find(i, WView(reinterpret_cast<LPCWSTR>(lp)), false) : -1;
      // A failed search leaves the selection as it was and returns -1, the value of LB_ERR.
      if (at >= 0) {
        L.cur = at;
        Reveal(w, d, at);
        InvalidateAll(w);
      }
      return at;
    }
    case LB_GETITEMRECT:
      if (!L.Valid(i) || !lp) return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = ItemRect(w, d, i);
      return 0;
    case LB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      d->itemHeight = LOWORD(lp);
      InvalidateAll(w);
      return 0;
    case LB_GETITEMHEIGHT:
      return d->itemHeight;
    case WM_VSCROLL:
      ScrollTo(w, d, RowBarScroll(Rows(w, d), wp));
      return 0;
    case LB_SETCOLUMNWIDTH:
      d->columnWidth = std::max(1, int(wp));
      InvalidateAll(w);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      Pin pin(w);
      // Focus comes first, so the owner hears LBN_SETFOCUS before LBN_SELCHANGE. Its handlers may
      // destroy the list, hence the test of `dead` before going on.
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      if (ShowsBar(w, d) && PointOf(lp).x >= RowBarRect(w).left) {
        ScrollTo(w, d, RowBarClick(w, Rows(w, d), PointOf(lp)));
        return 0;
      }
      int at = ItemAt(w, d, PointOf(lp));
      if (at >= 0) ListSelect(w, at, true);
      if (msg == WM_LBUTTONDBLCLK && at >= 0 && !w->dead && (w->style & LBS_NOTIFY)) Notify(w, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      int to = L.cur;
      // In a multi-column list left and right jump a whole column and keep the row: with 5 rows,
      // right from item 7 goes to 12. A jump past either end is clamped to the first or last item.
      int step = (w->style & LBS_MULTICOLUMN) ? RowsPerColumn(w, d) : 1;
      switch (wp) {
        case VK_UP: to = L.cur - 1; break;
        case VK_DOWN: to = L.cur + 1; break;
        case VK_LEFT: to = (w->style & LBS_MULTICOLUMN) ? L.cur - step : L.cur - 1; break;
        case VK_RIGHT: to = (w->style & LBS_MULTICOLUMN) ? L.cur + step : L.cur + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = L.Count() - 1; break;
        default: return 0;
      }
      // An empty list has to leave here, because std::clamp needs its upper bound, Count() - 1,
      // not to be below 0.
      if (L.Count() == 0) return 0;
      ListSelect(w, std::clamp(to, 0, L.Count() - 1), true);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      d->focus = msg == WM_SETFOCUS;
      // Only the focus mark of the current row changes: an owner-drawn row is asked to draw that mark
      // alone (ODA_FOCUS), any other row is painted again.
      if (ListOwnerDraw(w) && L.Valid(L.cur)) {
        const RECT r = ItemRect(w, d, L.cur);
        // A current row that is scrolled out of view is not drawn, as its rectangle would lie
        // outside the rows or under the scroll bar.
        if (Overlaps(r, RowsRect(w, d))) {
          const ListItem& it = L.items[size_t(L.cur)];
          const bool sel = (w->style & LBS_MULTIPLESEL) ? it.selected : true;
          const UINT state = (sel ? ODS_SELECTED : 0) | (d->focus ? ODS_FOCUS : 0) | (Enabled(w) ? 0 : ODS_DISABLED);
          Pin pin(w);
          HDC dc = GetDC(h);
          OwnerDraw(w, ODT_LISTBOX, UINT(L.cur), ODA_FOCUS, state, dc, r, it.data);
          // Released before the test of `dead`, so that the device context is given back on both
          // paths.
          ReleaseDC(h, dc);
          if (w->dead) return 0;
        }
      } else {
        InvalidateItem(w, d, L.cur);
      }
      if (w->style & LBS_NOTIFY) Notify(w, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // BeginPaint and EndPaint stay paired even if the window dies in between; only the drawing
      // is skipped.
      if (!w->dead) PaintList(w, dc, ps.rcPaint);
      EndPaint(h, &ps);
      return 0;
    }
  }
  // The painter handed over is empty because WM_PAINT is answered above, where the area to repaint
  // is known.
  return ControlDefault(w, msg, wp, lp, [](Window*, HDC) {});
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<ComboData>(w);
  ItemList& L = d->list;
  int i = int(INT_PTR(wp));
  switch (msg) {
    case WM_CREATE: {
      L.sorted = (w->style & CBS_SORT) != 0;
      L.strings = !ComboOwnerDraw(w) || (w->style & CBS_HASSTRINGS);
      d->itemHeight = d->fieldHeight = FontHeight(w->font) + 3;
      // Has to be read before the end of this case, where the window's bottom is moved up to the
      // closed box.
      d->dropHeight = int(w->rect.bottom - w->rect.top);
      if (w->style & CBS_OWNERDRAWFIXED) {
        UINT width = UINT(w->rect.right - w->rect.left);
        // The owner is asked twice: index -1 stands for the field and 0 for the rows of the list,
        // so the two can differ in height.
        MEASUREITEMSTRUCT f = Measure(w, ODT_COMBOBOX, UINT(-1), width, UINT(d->fieldHeight));
        // The owner may destroy the window while measuring; -1 from WM_CREATE makes the creation
        // fail.
        if (w->dead) return -1;
        MEASUREITEMSTRUCT m = Measure(w, ODT_COMBOBOX, 0, width, UINT(d->itemHeight));
        if (f.itemHeight > 0) d->fieldHeight = int(f.itemHeight);
        if (m.itemHeight > 0) d->itemHeight = int(m.itemHeight);
      }
      // The window is the closed box; the list drops below it to the height the creator gave.
      if (ComboType(w) != CBS_SIMPLE) w->rect.bottom = w->rect.top + d->fieldHeight + 6 + ClientInsets(w).top + ClientInsets(w).bottom;
      return 0;
    }
    case CB_ADDSTRING: {
      int at = L.Insert(-1, lp);
      InvalidateAll(w);
      return at;
    }
    case CB_INSERTSTRING: {
      if (i > L.Count()) return CB_ERR;
      int at = L.Insert(i, lp);
      InvalidateAll(w);
      return at;
    }
    case CB_DELETESTRING: {
      // Noted before Delete runs. When the current item goes, ComboSetCur also empties the field
      // if the items hold strings.
      bool wasCur = L.cur == i;
      int r = L.Delete(i);
      if (wasCur) ComboSetCur(w, d, -1);
      return r < 0 ? CB_ERR : r;
    }
    case CB_RESETCONTENT:
      L.items.clear();
      ComboSetCur(w, d, -1);
      return CB_OKAY;
    case CB_GETCOUNT:
      return L.Count();
    case CB_SETCURSEL:
      ComboSetCur(w, d, i);
      return L.Valid(i) ? i : CB_ERR;
    case CB_GETCURSEL:
      return L.cur;
    case CB_GETLBTEXT:
      return L.CopyText(i, lp);
    case CB_GETLBTEXTLEN:
      return L.Valid(i) ? (L.strings ? LRESULT(L.items[size_t(i)].text.size()) : LRESULT(sizeof(ULONG_PTR))) : CB_ERR;
    case CB_GETITEMDATA:
      return L.Valid(i) ? LRESULT(L.items[size_t(i)].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!L.Valid(i)) return CB_ERR;
      L.items[size_t(i)].data = ULONG_PTR(lp);
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return L.Count() ? L.Find(i, WView(reinterpret_cast<LPCWSTR>(lp)), msg == CB_FINDSTRINGEXACT) : CB_ERR;
    case CB_SELECTSTRING: {
      int at = L.Count() ? L.Find(i, WView(reinterpret_cast<LPCWSTR>(lp)), false) : -1;
      if (at >= 0) ComboSetCur(w, d, at);
      return at;
    }
    case CB_SHOWDROPDOWN:
      ComboDrop(w, d, wp != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return d->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      // The rectangle covers the box as well as the list: a 25-pixel box with dropHeight 120
      // reports 120 pixels from its top, 95 of them below the box. It is never lower than the box
      // itself.
      RECT s = ScreenRect(w);
      *reinterpret_cast<RECT*>(lp) = RECT{s.left, s.top, s.right, s.top + std::max<LONG>(d->dropHeight, s.bottom - s.top)};
      return CB_OKAY;
    }
    case CB_SETITEMHEIGHT:
      // Index -1 addresses the field and any other index the rows of the list, which share one
      // height. Heights from 1 to 255 are accepted.
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return CB_ERR;
      (i == -1 ? d->fieldHeight : d->itemHeight) = LOWORD(lp);
      InvalidateAll(w);
      return CB_OKAY;
    case CB_GETITEMHEIGHT:
      return i == -1 ? d->fieldHeight : d->itemHeight;
    case CB_LIMITTEXT:
      d->limit = wp ? size_t(wp) : 0x7FFFFFFE;
      return TRUE;
    case WM_SETTEXT: {
      std::u16string_view t = WView(reinterpret_cast<LPCWSTR>(lp));
      if (ComboType(w) == CBS_DROPDOWNLIST) {
        // A CBS_DROPDOWNLIST box can only show one of its items, so the text has to match one
        // exactly; otherwise nothing changes and the answer is CB_ERR.
        int at = L.Count() ? L.Find(-1, t, true) : -1;
        if (at < 0) return CB_ERR;
        ComboSetCur(w, d, at);
        return TRUE;
      }
      w->text = std::u16string(t.substr(0, std::min(t.size(), d->limit)));
      InvalidateAll(w);
      return TRUE;
    }
    case WM_CHAR: {
      if (ComboType(w) == CBS_DROPDOWNLIST) return 0;
      WCHAR c = WCHAR(wp);
      if (c == VK_BACK) {
        if (w->text.empty()) return 0;
        w->text.pop_back();
      } else if (c >= 0x20 && w->text.size() < d->limit) {
        w->text.push_back(c);
      } else {
        return 0;
      }
      InvalidateAll(w);
      Pin pin(w);
      Notify(w, CBN_EDITUPDATE);
      if (!w->dead) Notify(w, CBN_EDITCHANGE);
      return 0;
    }
    case WM_NCHITTEST: {
      // The dropped list belongs to the combo box.
      RECT drop;
      // Uses the box's own answer, so the area that takes clicks is the one reported to callers.
      // Both it and lp are in screen coordinates.
      Send(w, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
      POINT p = PointOf(lp);
      if (d->dropped && p.x >= drop.left && p.x < drop.right && p.y >= drop.top && p.y < drop.bottom) return HTCLIENT;
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_LBUTTONDOWN: {
      Pin pin(w);
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      // A click below the box while the list is down picks the item under it.
      int y = GET_Y_LPARAM(lp) - int(ClientRect(w).bottom);
      if (d->dropped && y >= 0) {
        int at = y / std::max(1, d->itemHeight);
        if (L.Valid(at)) ComboPick(w, at);
        return 0;
      }
      ComboDrop(w, d, !d->dropped);
      return 0;
    }
    case WM_KEYDOWN: {
      int to = L.cur;
      switch (wp) {
        case VK_UP: to = L.cur - 1; break;
        case VK_DOWN: to = L.cur + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = L.Count() - 1; break;
        case VK_ESCAPE: ComboDrop(w, d, false); return 0;
        default: return 0;
      }
      // Leaves before the clamp, whose upper bound would be -1 for an empty list.
      if (!L.Count()) return 0;
      to = std::clamp(to, 0, L.Count() - 1);
      // Moving against either end of the list changes nothing, so the owner gets no CBN_SELCHANGE.
      if (to != L.cur) {
        ComboSetCur(w, d, to);
        Notify(w, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      d->focus = true;
      InvalidateAll(w);
      Notify(w, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      Pin pin(w);
      d->focus = false;
      InvalidateAll(w);
      // Closing comes before the focus notice, so the owner hears CBN_CLOSEUP first and
      // CBN_KILLFOCUS after it, if the window is still there.
      ComboDrop(w, d, false);
      if (!w->dead) Notify(w, CBN_KILLFOCUS);
      return 0;
    }
  }
  return ControlDefault(w, msg, wp, lp, PaintCombo);
}

// Chooses an item the way a user would, with focus and notifications. A negative index means the
// item is looked up by its exact text. It returns false with the reason in `why`, which must not
// be null, when there is no such item; other kinds of control are left to UserSelectBar.
bool UserSelect(Window* w, int index, std::u16string_view text, std::string* why) {
  ItemList* L = nullptr;
  if (w->cls->kind == ControlKind::kListBox) L = &DataOf<ListData>(w)->list;
  else if (w->cls->kind == ControlKind::kComboBox) L = &DataOf<ComboData>(w)->list;
  else return UserSelectBar(w, index, text, why);
  if (index < 0) index = L->Count() ? L->Find(-1, text, true) : -1;
  if (!L->Valid(index)) {
    *why = NoSuchItem("item", index, text);
    return false;
  }
  Pin pin(w);
  if (GetFocus() != w->h) SetFocus(w->h);
  // The item was found, so a window that goes away while taking the focus counts as success.
  if (w->dead) return true;
  if (w->cls->kind == ControlKind::kListBox) {
    auto* d = DataOf<ListData>(w);
    // With LBS_MULTIPLESEL the current row is passed on too, since choosing it again toggles it.
    if (d->list.cur != index || (w->style & LBS_MULTIPLESEL)) ListSelect(w, index, true);
  } else {
    ComboPick(w, index);
  }
  return true;
}

}  // namespace kvp::ui
