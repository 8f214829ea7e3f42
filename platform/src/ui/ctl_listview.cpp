// The report list view: columns with their titles and widths, rows with an item value and one text a
// column, and a selection state a row. A change of a row's state reaches the parent as LVN_ITEMCHANGED
// (WM_NOTIFY); an owner-drawn list (LVS_OWNERDRAWFIXED) has its parent draw every row.
#include <string>
#include <vector>

#include "ctl_common.h"

namespace kvp::ui {
namespace {

// Keeps a list view's columns and rows in a ListViewData attached to the window, and answers the
// LVM_ messages, mouse, keys and painting from it. ListViewProc is the entry: messages that edit
// the data change the vectors and invalidate the window, while clicks, keys and SelectListView go
// through Pick, which changes the states row by row with ChangeState and then scrolls the row into
// view. ChangeState calls the parent, which may alter the rows or destroy the window, so the loops
// around it read D(w) again and stop once the window is dead.
struct Column {
  int width = 0;
  std::u16string title;
};
// `texts` grows as far as the highest column that was set, so it can be shorter than the column
// list; the readers treat a missing entry as empty text. `state` holds LVIS_ bits.
struct Row {
  std::vector<std::u16string> texts;  // one a column (sub-item)
  LPARAM param = 0;
  UINT state = 0;
};
struct ListViewData : ControlData {
  std::vector<Column> columns;
  std::vector<Row> rows;
  int top = 0;  // the first row shown
};

ListViewData* D(Window* w) { return DataOf<ListViewData>(w); }
bool Valid(ListViewData* d, int i) { return i >= 0 && size_t(i) < d->rows.size(); }
bool Report(Window* w) { return (w->style & LVS_TYPEMASK) == LVS_REPORT; }
bool HasHeader(Window* w) { return Report(w) && !(w->style & LVS_NOCOLUMNHEADER); }
// Zero when there is no header, so the row arithmetic can add or subtract it without asking first.
int HeaderHeight(Window* w) { return HasHeader(w) ? FontHeight(w->font) + 6 : 0; }

// An owner-drawn list asks for the height through Measure on each call, offering the font-based
// height as the default; an answer of zero falls back to that default, which keeps later divisions
// and row positions meaningful.
int RowHeight(Window* w) {
  int fallback = FontHeight(w->font) + 4;
  if (!(w->style & LVS_OWNERDRAWFIXED)) return fallback;
  RECT c = ClientRect(w);
  MEASUREITEMSTRUCT m = Measure(w, ODT_LISTVIEW, 0, UINT(c.right), UINT(fallback));
  return m.itemHeight > 0 ? int(m.itemHeight) : fallback;
}

// A report list scrolls its rows by itself (unless made with LVS_NOSCROLL): the rows that fit whole under
// the header are shown from `top`, with a scroll bar while there are more.
RowScroll Rows(Window* w) {
  // Both std::max calls matter: the inner one prevents a division by zero, the outer one keeps a
  // page of at least one row in a tiny window. With a client height of 200, a header of 20 and
  // rows of 18, (200 - 20) / 18 gives 10 rows.
  int shown = std::max(1, int(ClientRect(w).bottom - HeaderHeight(w)) / std::max(1, RowHeight(w)));
  return RowScroll{int(D(w)->rows.size()), shown, D(w)->top};
}
bool ShowsBar(Window* w) { return Report(w) && !(w->style & LVS_NOSCROLL) && Rows(w).Needed(); }
void ScrollTo(Window* w, int top) {
  // Clamping here lets callers pass any target, and lets LVM_DELETEITEM pass the current `top`
  // just to pull it back into range.
  top = std::clamp(top, 0, Rows(w).MaxTop());
  if (top == D(w)->top) return;
  D(w)->top = top;
  InvalidateAll(w);
}
// Scrolls by the least amount: a row above the view becomes the first one shown, a row below it
// the last. With top 0 and 10 rows shown, row 12 gives 12 - 10 + 1 = 3, so rows 3 to 12 are in
// view.
void Reveal(Window* w, int i) {
  RowScroll s = Rows(w);
  if (i < s.top) ScrollTo(w, i);
  else if (i >= s.top + s.shown) ScrollTo(w, i - s.shown + 1);
}

// The rectangle is relative to `top`, so a row scrolled out above gets a position above the header
// instead of being refused. The row ends where the scroll bar begins, if one is shown.
RECT RowRect(Window* w, int i) {
  RECT c = ClientRect(w);
  if (ShowsBar(w)) c.right = RowBarRect(w).left;
  int h = RowHeight(w), top = HeaderHeight(w) + (i - D(w)->top) * h;
  return RECT{c.left, top, c.right, top + h};
}

// Grows the row's texts up to `column`, leaving those in between empty. A null pointer or the
// value -1 (LPSTR_TEXTCALLBACK) is stored as empty text and not read as a string.
void SetText(Row& r, int column, const WCHAR* text) {
  if (column < 0) return;
  if (r.texts.size() <= size_t(column)) r.texts.resize(size_t(column) + 1);
  r.texts[size_t(column)] = text && reinterpret_cast<intptr_t>(text) != -1 ? std::u16string(WView(text)) : std::u16string();
}

// Copies at most chars - 1 characters and terminates the result; the return value leaves out the
// terminator. "abcdefg" into a buffer of 5 gives "abcd" and 4.
int CopyOut(const std::u16string& s, LPWSTR out, int chars) {
  if (!out || chars <= 0) return 0;
  size_t n = std::min(s.size(), size_t(chars - 1));
  std::memcpy(out, s.data(), n * sizeof(char16_t));
  out[n] = 0;
  return int(n);
}

// Changes the state bits of a row and tells the parent; false when the window went away meanwhile.
bool ChangeState(Window* w, int i, UINT state, UINT mask) {
  ListViewData* d = D(w);
  if (!Valid(d, i)) return true;
  Row& r = d->rows[size_t(i)];
  // Bits outside `mask` are kept. State 3 with state 0 and mask 2 becomes 1.
  UINT before = r.state, after = (r.state & ~mask) | (state & mask);
  if (before == after) return true;
  r.state = after;
  InvalidateAll(w);
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uNewState = after;
  nm.uOldState = before;
  nm.uChanged = LVIF_STATE;
  nm.lParam = r.param;
  // The notification runs parent code that may destroy the window; the pin lets w->dead be read
  // afterwards. The row reference isn't used past this point, as the handler may also have changed
  // the rows.
  Pin pin(w);
  NotifyHdr(w, LVN_ITEMCHANGED, &nm.hdr);
  return !w->dead;
}

// The row `i` becomes the one selected and focused row, as a click makes it.
void Pick(Window* w, int i) {
  Pin pin(w);
  ListViewData* d = D(w);
  for (int k = 0; size_t(k) < d->rows.size(); ++k)
    if (k != i && (d->rows[size_t(k)].state & (LVIS_SELECTED | LVIS_FOCUSED))) {
      if (!ChangeState(w, k, 0, LVIS_SELECTED | LVIS_FOCUSED)) return;
      d = D(w);
    }
  // The index is checked once more because a handler may have removed rows during the
  // notifications.
  if (ChangeState(w, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED) && Valid(D(w), i)) Reveal(w, i);
}

void PaintListView(Window* w, HDC dc) {
  ListViewData* d = D(w);
  RECT c = ClientRect(w);
  FillSolid(dc, c, SysColor(COLOR_WINDOW));
  int header = HeaderHeight(w);
  if (header) {
    RECT band{c.left, c.top, c.right, std::min<LONG>(c.bottom, c.top + header)};
    FillSolid(dc, band, SysColor(COLOR_BTNFACE));
    Edge3d(dc, band, false);
    int x = 0;
    for (const Column& col : d->columns) {
      RECT cell{x + 4, band.top, x + col.width, band.bottom};
      DrawTextIn(dc, col.title, cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, SysColor(COLOR_BTNTEXT));
      x += col.width;
      if (x < c.right) FillSolid(dc, RECT{x - 1, band.top + 2, x, band.bottom - 2}, SysColor(COLOR_GRAYTEXT));
    }
  }
  if (!Report(w)) return;
  if (ShowsBar(w)) PaintRowBar(w, dc, Rows(w));
  // Starts at the first row shown and stops at the first one wholly below the client area, so the
  // cost follows the visible rows and not the length of the list. A partly visible last row is
  // still drawn.
  for (int i = std::max(0, d->top); size_t(i) < d->rows.size(); ++i) {
    RECT r = RowRect(w, i);
    if (r.top >= c.bottom) break;
    const Row& row = d->rows[size_t(i)];
    const bool selected = row.state & LVIS_SELECTED;
    if (w->style & LVS_OWNERDRAWFIXED) {
      UINT state = (selected ? ODS_SELECTED : 0) | ((row.state & LVIS_FOCUSED) && GetFocus() == w->h ? ODS_FOCUS : 0);
      OwnerDraw(w, ODT_LISTVIEW, UINT(i), ODA_DRAWENTIRE, state, dc, r, ULONG_PTR(row.param));
      // The parent's drawing code has run, so the window may be gone and the data has to be
      // fetched again before the next row.
      if (w->dead) return;
      d = D(w);
      continue;
    }
    if (selected) FillSolid(dc, r, SysColor(COLOR_HIGHLIGHT));
    int x = 0;
    for (size_t k = 0; k < d->columns.size(); ++k) {
      RECT cell{x + 2, r.top, x + d->columns[k].width, r.bottom};
      if (k < row.texts.size())
        DrawTextIn(dc, row.texts[k], cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS,
                   SysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      x += d->columns[k].width;
    }
  }
}

}  // namespace

// Selects a row for a caller outside the window procedure, by index or, with a negative index, by
// the text of its first column. It takes the focus and then picks the row as a click does; without
// such a row it returns false and explains in `why`.
bool SelectListView(Window* w, int index, std::u16string_view text, std::string* why) {
  ListViewData* d = D(w);
  if (index < 0) {
    for (size_t i = 0; i < d->rows.size(); ++i)
      if (!d->rows[i].texts.empty() && d->rows[i].texts[0] == text) index = int(i);
  }
  if (!Valid(d, index)) {
    *why = NoSuchItem("row", index, text);
    return false;
  }
  Pin pin(w);
  if (GetFocus() != w->h) SetFocus(w->h);
  if (!w->dead) Pick(w, index);
  return true;
}

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  ListViewData* d = D(w);
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!col) return -1;
      // A position past the end appends; the index really used is returned.
      size_t at = std::min(size_t(wp), d->columns.size());
      Column c;
      if (col->mask & LVCF_WIDTH) c.width = col->cx;
      if ((col->mask & LVCF_TEXT) && col->pszText) c.title = std::u16string(WView(col->pszText));
      d->columns.insert(d->columns.begin() + std::ptrdiff_t(at), std::move(c));
      InvalidateAll(w);
      return LRESULT(at);
    }
    case LVM_GETCOLUMNWIDTH:
      return wp < d->columns.size() ? d->columns[wp].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wp >= d->columns.size()) return FALSE;
      d->columns[wp].width = int(SHORT(LOWORD(lp)));
      InvalidateAll(w);
      return TRUE;
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it || it->iSubItem != 0) return -1;
      // A negative index appends, and so does one past the end: 100 in a list of 3 rows inserts at
      // 3.
      size_t at = it->iItem < 0 ? d->rows.size() : std::min(size_t(it->iItem), d->rows.size());
      Row r;
      if (it->mask & LVIF_TEXT) SetText(r, 0, it->pszText);
      if (it->mask & LVIF_PARAM) r.param = it->lParam;
      // The initial state is stored directly, so inserting a row sends no LVN_ITEMCHANGED.
      if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
      d->rows.insert(d->rows.begin() + std::ptrdiff_t(at), std::move(r));
      InvalidateAll(w);
      return LRESULT(at);
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      // LVM_SETITEMTEXTW carries the row in wParam, LVM_SETITEMW in the structure; a null
      // structure becomes row -1 and is refused below.
      int i = msg == LVM_SETITEMTEXTW ? int(wp) : (it ? it->iItem : -1);
      if (!it || !Valid(d, i)) return FALSE;
      Row& r = d->rows[size_t(i)];
      if (msg == LVM_SETITEMTEXTW || (it->mask & LVIF_TEXT)) SetText(r, it->iSubItem, it->pszText);
      if (msg == LVM_SETITEMW && (it->mask & LVIF_PARAM)) r.param = it->lParam;
      InvalidateAll(w);
      // Comes last because it may end with the window destroyed, and so that the notification
      // carries the new lParam.
      if (msg == LVM_SETITEMW && (it->mask & LVIF_STATE)) return ChangeState(w, i, it->state, it->stateMask);
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it || !Valid(d, it->iItem)) return FALSE;
      const Row& r = d->rows[size_t(it->iItem)];
      if (it->mask & LVIF_TEXT) {
        size_t k = size_t(std::max(0, it->iSubItem));
        CopyOut(k < r.texts.size() ? r.texts[k] : std::u16string(), it->pszText, it->cchTextMax);
      }
      if (it->mask & LVIF_PARAM) it->lParam = r.param;
      if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it || !Valid(d, int(wp))) return 0;
      const Row& r = d->rows[wp];
      size_t k = size_t(std::max(0, it->iSubItem));
      return CopyOut(k < r.texts.size() ? r.texts[k] : std::u16string(), it->pszText, it->cchTextMax);
    }
    case LVM_GETTOPINDEX:
      return Report(w) ? d->top : 0;
    case LVM_GETITEMCOUNT:
      return LRESULT(d->rows.size());
    case LVM_DELETEITEM:
      if (!Valid(d, int(wp))) return FALSE;
      d->rows.erase(d->rows.begin() + std::ptrdiff_t(wp));
      ScrollTo(w, d->top);
      InvalidateAll(w);
      return TRUE;
    case LVM_DELETEALLITEMS:
      d->rows.clear();
      d->top = 0;
      InvalidateAll(w);
      return TRUE;
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it) return FALSE;
      Pin pin(w);
      int i = int(wp);
      if (i == -1) {
        // Row -1 means every row. The count is read anew on each turn, as the parent may remove
        // rows while it is being told.
        for (int k = 0; size_t(k) < D(w)->rows.size() && !w->dead; ++k) ChangeState(w, k, it->state, it->stateMask);
        return TRUE;
      }
      if (!Valid(d, i)) return FALSE;
      // One row at a time is selected in a single-selection list.
      if ((w->style & LVS_SINGLESEL) && (it->stateMask & it->state & LVIS_SELECTED))
        for (int k = 0; size_t(k) < D(w)->rows.size() && !w->dead; ++k)
          if (k != i) ChangeState(w, k, 0, LVIS_SELECTED);
      if (!w->dead) ChangeState(w, i, it->state, it->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return Valid(d, int(wp)) ? LRESULT(d->rows[wp].state & UINT(lp)) : 0;
    case LVM_GETNEXTITEM: {
      int from = int(wp);
      UINT need = UINT(lp) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search starts after `from`, so -1 begins at row 0. With rows 2 and 5 selected, passing
      // each answer back in gives 2, 5 and then -1. Without either flag the next row matches.
      for (int k = from + 1; size_t(k) < d->rows.size(); ++k) {
        UINT st = d->rows[size_t(k)].state;
        if (((need & LVNI_SELECTED) && !(st & LVIS_SELECTED)) || ((need & LVNI_FOCUSED) && !(st & LVIS_FOCUSED))) continue;
        return k;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !Valid(d, int(wp))) return FALSE;
      *r = RowRect(w, int(wp));
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      Pin pin(w);
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      // The bar is tested before the rows, so a click on it scrolls and leaves the selection
      // alone.
      if (ShowsBar(w) && PointOf(lp).x >= RowBarRect(w).left) {
        ScrollTo(w, RowBarClick(w, Rows(w), PointOf(lp)));
        return 0;
      }
      int y = GET_Y_LPARAM(lp) - HeaderHeight(w);
      // A point on the header gives -1, which no row has. With a header of 20, rows of 18 and top
      // 3, a click at y = 60 gives 40 / 18 = 2, and so row 5.
      int i = y < 0 ? -1 : y / RowHeight(w) + D(w)->top;
      if (Valid(D(w), i)) Pick(w, i);
      return 0;
    }
    case WM_VSCROLL:
      ScrollTo(w, RowBarScroll(Rows(w), wp));
      return 0;
    case WM_KEYDOWN: {
      // The arrows and Home and End pick the row before or after the focused one, Page Up and Down a page on.
      if (d->rows.empty()) return 0;
      // With no focused row `at` stays -1, so Down leads to row 0, and Up is clamped to it as
      // well.
      int at = -1, page = Rows(w).shown, last = int(d->rows.size()) - 1;
      for (int k = 0; k <= last; ++k)
        if (d->rows[size_t(k)].state & LVIS_FOCUSED) at = k;
      switch (wp) {
        case VK_UP: at = at - 1; break;
        case VK_DOWN: at = at + 1; break;
        case VK_PRIOR: at = at - page; break;
        case VK_NEXT: at = at + page; break;
        case VK_HOME: at = 0; break;
        case VK_END: at = last; break;
        default: return 0;
      }
      Pick(w, std::clamp(at, 0, last));
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateAll(w);
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, PaintListView);
}

}  // namespace kvp::ui
