// Closing up a page around its hidden controls. Each child's template place is remembered the first time
// the page is laid out (window handles are never reused, so a place stays with its window); every run
// computes the places again from those, so showing a control again opens its row again.
#include "sheets/dlg_close_up.h"

#include <algorithm>
#include <map>
#include <vector>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/text.h"

namespace {

struct Slot {
  RECT home{};    // the place the page gave the child
  RECT placed{};  // where this code last put it
};
struct Memo {
  std::map<HWND, Slot> slots;
  SIZE home{}, placed{};  // the window size of a dialog of its own
};

std::map<HWND, Memo>& Memos() {
  static std::map<HWND, Memo> memos;
  return memos;
}

enum Kind { kPlain, kLabel, kGroup, kTab };

// The widest gap, in dialog units, between a label and its field on one row; and the most two rows may
// overlap and still be rows of their own (a combo box's closed field is taller than the row pitch).
constexpr LONG kPairGapUnits = 6, kRowSlackUnits = 3;

struct Gaps {
  LONG pair, rowSlack, touch;  // in pixels
};

struct Item {
  HWND w = nullptr;
  RECT home{};
  bool visible = false;
  Kind kind = kPlain;
  int parent = -1;    // the smallest group box or tab control around it, -1 for the page
  LONG rise = 0;      // upward move inside its parent
  LONG shrink = 0;    // height a group box gives up
  LONG absRise = 0;   // upward move on the page
  LONG shift = 0;     // leftward move: the indent of a box not shown, which no longer frames it
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT PlaceOf(HWND page, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Kind KindOf(HWND w) {
  WCHAR cls[32] = {};
  GetClassNameW(w, cls, 32);
  std::u16string name(cls);
  for (auto& ch : name) ch = char16_t(ch >= u'A' && ch <= u'Z' ? ch + 32 : ch);
  if (name == u"systabcontrol32") return kTab;
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  if (name == u"button" && (style & 0xF) == BS_GROUPBOX) return kGroup;
  const LONG type = style & SS_TYPEMASK;
  if (name == u"static" && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)) return kLabel;
  return kPlain;
}

bool IsPushButton(HWND w) {
  WCHAR cls[16] = {};
  GetClassNameW(w, cls, 16);
  const LONG type = GetWindowLongW(w, GWL_STYLE) & 0xF;
  return kvp::WEqualI(kvp::WView(cls), u"Button") && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
}

bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
}

LONG Area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

// A label made tall for several lines gives up the whole lines its text does not use (a summary that
// lists one choice where it may list many); a label never gives up its first line.
LONG UnusedLines(HWND w, const RECT& home) {
  WCHAR text[1024] = {};
  GetWindowTextW(w, text, 1024);
  HDC dc = GetDC(w);
  if (!dc) return 0;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT need{0, 0, home.right - home.left, 0};
  if (text[0]) DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
  if (old) SelectObject(dc, old);
  ReleaseDC(w, dc);
  const LONG line = tm.tmHeight;
  if (line <= 0) return 0;
  const LONG used = std::max(line, need.bottom - need.top);
  const LONG spare = (home.bottom - home.top) - used;
  return spare >= line ? spare / line * line : 0;
}

// Lays out the members of container `k` (-1 the page): their rises inside it, and the shrink of every
// group box among them first. Answers the height the container's content gives up at its bottom.
LONG CloseUp(std::vector<Item>& items, int k, const Gaps& gaps) {
  // The controls on a tab belong to the tab shown: they keep the places the template gives them.
  if (k >= 0 && items[size_t(k)].kind == kTab) return 0;
  std::vector<int> members;
  for (int i = 0; i < int(items.size()); ++i)
    if (items[size_t(i)].parent == k) members.push_back(i);
  for (int m : members)
    if (items[size_t(m)].kind == kGroup) items[size_t(m)].shrink = CloseUp(items, m, gaps);
  // Columns: members whose widths overlap, a field with the label just before it on its row and controls
  // that touch on a row (an edit and its spin); joined directly or through others.
  std::vector<int> root(members.size());
  for (size_t a = 0; a < members.size(); ++a) root[a] = int(a);
  auto find = [&root](int a) {
    while (root[size_t(a)] != a) a = root[size_t(a)] = root[size_t(root[size_t(a)])];
    return a;
  };
  for (size_t a = 0; a < members.size(); ++a)
    for (size_t b = a + 1; b < members.size(); ++b) {
      const RECT& p = items[size_t(members[a])].home;
      const RECT& q = items[size_t(members[b])].home;
      bool overlapX = p.left < q.right && q.left < p.right;
      bool sameRow = p.top < q.bottom && q.top < p.bottom;
      LONG gap = std::max(q.left - p.right, p.left - q.right);
      const Item& first = items[size_t(p.left <= q.left ? members[a] : members[b])];
      bool pair = sameRow && (gap <= gaps.touch || (gap <= gaps.pair && first.kind == kLabel));
      if (overlapX || pair) root[size_t(find(int(a)))] = find(int(b));
    }
  std::map<int, std::vector<int>> joined;
  for (size_t a = 0; a < members.size(); ++a) joined[find(int(a))].push_back(members[a]);
  std::vector<std::vector<int>> columns;
  for (auto& [r, column] : joined) columns.push_back(column);
  LONG homeBottom = 0, newBottom = 0;
  bool anyShown = false;
  for (auto& column : columns) {
    std::sort(column.begin(), column.end(), [&](int a, int b) { return items[a].home.top < items[b].home.top; });
    // Rows: members whose heights overlap by more than the slack, directly or through others.
    std::vector<std::vector<int>> rows;
    LONG bottom = 0;
    for (int m : column) {
      if (rows.empty() || items[m].home.top >= bottom - gaps.rowSlack) {
        rows.emplace_back();
        bottom = items[m].home.bottom;
      }
      rows.back().push_back(m);
      bottom = std::max(bottom, items[m].home.bottom);
    }
    LONG rise = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      LONG top = items[rows[r].front()].home.top, rowBottom = 0, shownBottom = LONG(-0x7FFFFFFF);
      bool shown = false;
      for (int m : rows[r]) {
        items[m].rise = rise;
        rowBottom = std::max(rowBottom, items[m].home.bottom);
        homeBottom = std::max(homeBottom, items[m].home.bottom);
        if (!items[m].visible) continue;
        shown = anyShown = true;
        shownBottom = std::max(shownBottom, items[m].home.bottom - items[m].shrink);
        newBottom = std::max(newBottom, items[m].home.bottom - items[m].shrink - rise);
      }
      if (shown) {
        rise += rowBottom - shownBottom;
      } else if (r + 1 < rows.size()) {
        // A row with nothing shown gives up its height and the space below it.
        rise += items[rows[r + 1].front()].home.top - top;
      }
    }
  }
  return anyShown ? std::max(LONG(0), homeBottom - newBottom) : 0;
}

}  // namespace

void PgCloseUpHidden(HWND page, PG_COMPANION_OF companionOf, void* cookie) {
  if (!page || !IsWindow(page)) return;
  auto& memos = Memos();
  for (auto it = memos.begin(); it != memos.end();) it = IsWindow(it->first) ? std::next(it) : memos.erase(it);
  Memo& memo = memos[page];
  std::vector<Item> items;
  std::vector<std::pair<HWND, HWND>> companions;  // (child, the window it follows)
  std::map<HWND, Slot> slots;
  for (HWND w = GetWindow(page, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (HWND leader = companionOf ? companionOf(cookie, w) : nullptr) {
      companions.emplace_back(w, leader);
      continue;
    }
    RECT now = PlaceOf(page, w);
    Slot slot{now, now};
    if (auto found = memo.slots.find(w); found != memo.slots.end() && SameRect(found->second.placed, now))
      slot = found->second;
    slots[w] = slot;
    Item item;
    item.w = w;
    item.home = slot.home;
    item.visible = (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    item.kind = KindOf(w);
    if (item.kind == kLabel && item.visible) item.shrink = UnusedLines(w, item.home);
    items.push_back(item);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    LONG best = 0;
    for (size_t j = 0; j < items.size(); ++j) {
      // A box not shown holds nothing: what stands inside it is laid out with the column around it.
      if (i == j || (items[j].kind != kGroup && items[j].kind != kTab) || !items[j].visible ||
          !Inside(items[i].home, items[j].home))
        continue;
      if (SameRect(items[i].home, items[j].home) && j > i) continue;  // two boxes on one place: the first holds
      if (items[i].parent < 0 || Area(items[j].home) < best) items[i].parent = int(j), best = Area(items[j].home);
    }
  }
  // What stands in a box not shown gives up the box's indent: it stands at the box's left edge, in line
  // with the column around it, rather than a little in from an edge no longer drawn.
  for (size_t j = 0; j < items.size(); ++j) {
    if (items[j].kind != kGroup || items[j].visible) continue;
    LONG indent = LONG(0x7FFFFFFF);
    for (size_t i = 0; i < items.size(); ++i)
      if (i != j && Inside(items[i].home, items[j].home)) indent = std::min(indent, items[i].home.left - items[j].home.left);
    for (size_t i = 0; i < items.size(); ++i)
      if (i != j && Inside(items[i].home, items[j].home)) items[i].shift = std::max(items[i].shift, indent);
  }
  // A dialog of its own keeps the row of buttons below all else (its OK and Cancel) at its bottom edge: the
  // row leaves the columns above it and rises by what the dialog gives up, so the buttons stay below
  // the fields, where buttons belong, rather than rising halfway up the column they stand under.
  const bool ownWindow = !(GetWindowLongW(page, GWL_STYLE) & WS_CHILD);
  constexpr int kBottomRow = -2;
  if (ownWindow) {
    LONG fieldsBottom = LONG(-0x7FFFFFFF);
    for (const Item& it : items)
      if (!IsPushButton(it.w)) fieldsBottom = std::max(fieldsBottom, it.home.bottom);
    for (Item& it : items)
      if (it.parent < 0 && IsPushButton(it.w) && it.home.top >= fieldsBottom) it.parent = kBottomRow;
  }
  RECT units{0, 0, kPairGapUnits, kRowSlackUnits};
  MapDialogRect(page, &units);
  const Gaps gaps{units.right > 0 ? units.right : kPairGapUnits, units.bottom > 0 ? units.bottom : kRowSlackUnits, 1};
  LONG pageShrink = CloseUp(items, -1, gaps);
  for (Item& it : items)
    if (it.parent == kBottomRow) it.rise = pageShrink;
  // Rises add up from the page down through the boxes; every box is done before what it holds.
  std::vector<bool> done(items.size(), false);
  auto absRise = [&](auto&& self, int i) -> LONG {
    if (i < 0) return 0;
    if (!done[size_t(i)]) {
      items[size_t(i)].absRise = items[size_t(i)].rise + self(self, items[size_t(i)].parent);
      done[size_t(i)] = true;
    }
    return items[size_t(i)].absRise;
  };
  std::map<HWND, POINT> moved;  // how far each child went left and up this time
  for (size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    RECT want = it.home;
    LONG up = absRise(absRise, int(i));
    want.top -= up;
    want.bottom -= up + it.shrink;
    want.left -= it.shift;
    want.right -= it.shift;
    RECT now = PlaceOf(page, it.w);
    moved[it.w] = POINT{now.left - want.left, now.top - want.top};
    if (!SameRect(now, want))
      SetWindowPos(it.w, nullptr, int(want.left), int(want.top), int(want.right - want.left),
                   int(want.bottom - want.top),
                   SWP_NOZORDER | SWP_NOACTIVATE | (it.kind == kGroup || it.kind == kLabel ? 0 : SWP_NOSIZE));
    slots[it.w].placed = want;
  }
  for (auto& [child, leader] : companions) {
    auto found = moved.find(leader);
    if (found == moved.end() || (!found->second.x && !found->second.y)) continue;
    RECT r = PlaceOf(page, child);
    SetWindowPos(child, nullptr, int(r.left - found->second.x), int(r.top - found->second.y), 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
  memo.slots = std::move(slots);
  // A dialog of its own gives up the height its content no longer uses; a page keeps the sheet's size.
  if (GetWindowLongW(page, GWL_STYLE) & WS_CHILD) return;
  RECT frame{};
  GetWindowRect(page, &frame);
  SIZE now{frame.right - frame.left, frame.bottom - frame.top};
  if (now.cx != memo.placed.cx || now.cy != memo.placed.cy) memo.home = now;
  SIZE want{memo.home.cx, memo.home.cy - pageShrink};
  if (want.cy != now.cy)
    SetWindowPos(page, nullptr, 0, 0, int(want.cx), int(want.cy), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  memo.placed = want;
}
