// Scroll bars and track bars: a range, a position, arrows and pages, and the WM_HSCROLL / WM_VSCROLL
// notifications. A scroll bar only reports (its owner moves it); a track bar moves itself and reports.
#include "ctl_common.h"

namespace kvp::ui {
namespace {

// The state of one scroll bar. The SBM_ messages that change the range, page or position end by
// clamping pos into min..MaxPos. Clicks and keys leave pos alone and just notify the parent, so
// the bar stands still until its owner sends a new position.
struct ScrollData : ControlData {
  int min = 0, max = 100, pos = 0;
  UINT page = 0;
  UINT arrows = ESB_ENABLE_BOTH;
  bool pressed = false;
  bool repeating = false;  // a held arrow or page click
  UINT repeat = 0;         // its code (SB_LINEUP is 0)
  int ticks = 0;
};

// A held arrow or page click repeats: the first repeat on the fourth tick of the timer, then one a tick,
// while the cursor stays on the bar.
constexpr UINT_PTR kRepeatTimer = 0x5352;
// Milliseconds, so with the delay of four ticks a held arrow repeats after about 400 ms and then
// ten times a second.
constexpr UINT kRepeatTick = 100;
constexpr int kRepeatDelayTicks = 4;

bool Vertical(Window* w) { return (w->style & SBS_VERT) != 0; }
// The last position is the one where a whole page ends at max: 0..100 with a page of 10 gives 91.
// The outer std::max keeps the result from falling below min when the page exceeds the range,
// since std::clamp needs ordered bounds.
int MaxPos(ScrollData* d) { return d->page ? std::max(d->min, d->max - int(d->page) + 1) : d->max; }

// The position travels in the high word of wParam, so the parent gets its low 16 bits; for a
// larger range it has to ask the bar itself. The parent's handler may destroy the control, so
// callers that go on afterwards hold a Pin and test w->dead.
void ToParent(Window* w, bool vertical, UINT code, int pos) {
  if (!w->parent || w->parent == Desktop()) return;
  Send(w->parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)), reinterpret_cast<LPARAM>(w->h));
}

// The arrows, the thumb and the track of a scroll bar, along its length.
struct Parts {
  // Pixel offsets from the start of the whole bar, not from the start of the track.
  int len, arrow, thumbAt, thumbLen;
};
// Example with a length of 200, arrows of 17, range 0..100 and page 10: the track is 166, the
// thumb 166 * 10 / 101 = 16. At position 45 it starts at 17 + 150 * 45 / 91 = 91; at 91, the last
// position, it starts at 167 and touches the far arrow.
Parts Layout(Window* w, ScrollData* d) {
  RECT c = ClientRect(w);
  int len = int(Vertical(w) ? c.bottom : c.right);
  // On a bar too short for two full arrows they share the length, which leaves a track of zero or
  // one pixel.
  int arrow = std::min(GetSystemMetrics(SM_CXHSCROLL), len / 2);
  int track = std::max(0, len - 2 * arrow);
  int range = d->max - d->min + 1;
  // The thumb's share of the track is the page's share of the range, but at least 8 pixels so it
  // can be hit; without a page it is 17 pixels. The long long product keeps a large range from
  // overflowing. The next line cuts the thumb to a track shorter than that minimum.
  int thumb = d->page ? std::max(8, int((long long)track * d->page / std::max(1, range))) : std::min(track, 17);
  thumb = std::min(thumb, track);
  // Measured to MaxPos and not to max, so that the thumb ends exactly at the far arrow. A span of
  // zero leaves it at the start and avoids a division by zero.
  int span = MaxPos(d) - d->min;
  int at = arrow + (span > 0 ? int((long long)(track - thumb) * (d->pos - d->min) / span) : 0);
  return Parts{len, arrow, at, thumb};
}

// Uses the same Layout as the hit test in ScrollBarProc, so what is drawn and what a click finds
// agree. A disabled bar gets grey arrows and no thumb.
void PaintScroll(Window* w, HDC dc) {
  auto* d = DataOf<ScrollData>(w);
  RECT c = ClientRect(w);
  HBRUSH bg = ParentBrush(w, WM_CTLCOLORSCROLLBAR, dc, COLOR_SCROLLBAR);
  FillRect(dc, &c, bg);
  Parts p = Layout(w, d);
  bool v = Vertical(w);
  // Turns a stretch along the bar's length into a rectangle across its full thickness, so the rest
  // of the painting need not care about the direction.
  auto box = [&](int from, int len) {
    return v ? RECT{0, from, c.right, from + len} : RECT{from, 0, from + len, c.bottom};
  };
  auto arrowBox = [&](RECT r, bool first, bool enabled) {
    ArrowButton(dc, r, v, first, enabled && Enabled(w) ? SysColor(COLOR_BTNTEXT) : SysColor(COLOR_GRAYTEXT));
  };
  arrowBox(box(0, p.arrow), true, !(d->arrows & ESB_DISABLE_LTUP));
  arrowBox(box(p.len - p.arrow, p.arrow), false, !(d->arrows & ESB_DISABLE_RTDN));
  if (p.thumbLen > 0 && Enabled(w)) {
    RECT t = box(p.thumbAt, p.thumbLen);
    FillSolid(dc, t, SysColor(COLOR_BTNFACE));
    Edge3d(dc, t, false);
  }
}

}  // namespace

// The triangle is four strips, each one pixel thick. For the first button their widths grow 1, 3,
// 5, 7, pointing up or left; for the other they shrink 7, 5, 3, 1, pointing down or right. The
// tabs and the row bar draw their arrows with it too.
void ArrowButton(HDC dc, RECT r, bool vertical, bool first, COLORREF col) {
  FillSolid(dc, r, SysColor(COLOR_BTNFACE));
  Edge3d(dc, r, false);
  int cx = int(r.left + r.right) / 2, cy = int(r.top + r.bottom) / 2;
  for (int k = 0; k < 4; ++k) {
    int s = first ? k : 3 - k;
    if (vertical) FillSolid(dc, RECT{cx - s, cy - 2 + k, cx + s + 1, cy - 1 + k}, col);
    else FillSolid(dc, RECT{cx - 2 + k, cy - s, cx - 1 + k, cy + s + 1}, col);
  }
}

namespace {

// The state of one track bar. Each range message keeps min <= max and clamps pos again, which the
// later std::clamp calls rely on.
struct TrackData : ControlData {
  int min = 0, max = 100, pos = 0, line = 1, page = 20;
  bool focus = false, pressed = false;
};

bool TrackVertical(Window* w) { return (w->style & TBS_VERT) != 0; }

// The position goes along with the two thumb codes alone. For the others the parent gets 0 and has
// to read the position with TBM_GETPOS.
void TrackNotify(Window* w, UINT code, int pos) { ToParent(w, TrackVertical(w), code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0); }

// The centre runs between 8 pixels from either end, the same margins as the channel in PaintTrack.
// A bar 116 long with range 0..100 at position 25 gives 8 + 100 * 25 / 100 = 33.
int ThumbCentre(Window* w, TrackData* d) {
  RECT c = ClientRect(w);
  int len = int(TrackVertical(w) ? c.bottom : c.right) - 16;
  int span = d->max - d->min;
  return 8 + (span > 0 ? int((long long)len * (d->pos - d->min) / span) : 0);
}

// Stores the clamped position before notifying, so a parent that answers with TBM_GETPOS reads the
// new one. The notice goes out even when the bar was already at its end and nothing moved. It
// comes last because the handler may destroy the window.
void TrackMove(Window* w, TrackData* d, int to, UINT code) {
  int old = d->pos;
  d->pos = std::clamp(to, d->min, d->max);
  if (d->pos != old) InvalidateAll(w);
  TrackNotify(w, code, d->pos);
}

void PaintTrack(Window* w, HDC dc) {
  auto* d = DataOf<TrackData>(w);
  RECT c = ClientRect(w);
  FillRect(dc, &c, ParentBrush(w, WM_CTLCOLORSTATIC, dc, COLOR_BTNFACE));
  bool v = TrackVertical(w);
  int mid = int(v ? c.right : c.bottom) / 2;
  RECT channel = v ? RECT{mid - 2, 8, mid + 2, c.bottom - 8} : RECT{8, mid - 2, c.right - 8, mid + 2};
  FillSolid(dc, channel, SysColor(COLOR_WINDOW));
  Edge3d(dc, channel, true);
  int t = ThumbCentre(w, d);
  // The thumb covers t - 5 to t + 5 along the bar, since a RECT excludes its far edge. The click
  // test in TrackBarProc uses the same 5 pixels, so change both together.
  RECT thumb = v ? RECT{mid - 10, t - 5, mid + 10, t + 6} : RECT{t - 5, mid - 10, t + 6, mid + 10};
  FillSolid(dc, thumb, SysColor(COLOR_BTNFACE));
  Edge3d(dc, thumb, false);
  if (d->focus) DrawFocusRect(dc, &c);
}

}  // namespace

// The SBM_ messages read and change the state; mouse, timer and keys are turned into notices to
// the parent by ToParent. What is not handled here goes to ControlDefault, which is given
// PaintScroll as the painter.
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<ScrollData>(w);
  switch (msg) {
    case SBM_SETPOS: {
      // The reply is the position before the change, and lParam says whether to redraw.
      int old = d->pos;
      d->pos = std::clamp(int(INT_PTR(wp)), d->min, MaxPos(d));
      if (lp) InvalidateAll(w);
      return old;
    }
    case SBM_GETPOS:
      return d->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = d->pos;
      d->min = int(INT_PTR(wp));
      d->max = std::max(d->min, int(lp));
      d->pos = std::clamp(d->pos, d->min, MaxPos(d));
      InvalidateAll(w);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = d->min;
      if (lp) *reinterpret_cast<int*>(lp) = d->max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      bool changed = d->arrows != UINT(wp);
      d->arrows = UINT(wp) & ESB_DISABLE_BOTH;
      InvalidateAll(w);
      return changed;
    }
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return d->pos;
      // The order matters: the page is capped by the new range, and the final clamp uses both.
      // Range 0..9 with a page of 50 stores a page of 10, so MaxPos is 0 and any position asked
      // for becomes 0.
      if (si->fMask & SIF_RANGE) {
        d->min = si->nMin;
        d->max = std::max(si->nMin, si->nMax);
      }
      if (si->fMask & SIF_PAGE) d->page = std::min<UINT>(si->nPage, UINT(d->max - d->min + 1));
      if (si->fMask & SIF_POS) d->pos = si->nPos;
      d->pos = std::clamp(d->pos, d->min, MaxPos(d));
      if (wp) InvalidateAll(w);
      return d->pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) si->nMin = d->min, si->nMax = d->max;
      if (si->fMask & SIF_PAGE) si->nPage = d->page;
      if (si->fMask & SIF_POS) si->nPos = d->pos;
      // No separate drag position is kept, so the track position is the current one.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d->pos;
      return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // ToParent runs the owner's code, which may destroy this bar. The pin is held so that
      // w->dead can still be read between the two notices.
      Pin pin(w);
      Parts p = Layout(w, d);
      POINT pt = PointOf(lp);
      int at = int(Vertical(w) ? pt.y : pt.x);
      UINT code;
      // Tested from the ends inwards, leaving the thumb for last. With the thumb at 91..106 on a
      // bar of 200 with arrows of 17: 10 is a line up, 50 a page up, 120 a page down, 190 a line
      // down and 100 the thumb itself.
      if (at < p.arrow) code = SB_LINEUP;
      else if (at >= p.len - p.arrow) code = SB_LINEDOWN;
      else if (at < p.thumbAt) code = SB_PAGEUP;
      else if (at >= p.thumbAt + p.thumbLen) code = SB_PAGEDOWN;
      else code = SB_THUMBPOSITION;
      // A disabled arrow beeps and returns before the capture is taken, so no repeat starts and
      // the button's release sends no SB_ENDSCROLL.
      if ((code == SB_LINEUP && (d->arrows & ESB_DISABLE_LTUP)) || (code == SB_LINEDOWN && (d->arrows & ESB_DISABLE_RTDN))) {
        MessageBeep(0);
        return 0;
      }
      // Capture, flags and timer are set before the parent hears of the click. Its handler may
      // take the capture away, which comes back here as WM_CAPTURECHANGED and must find the repeat
      // already running in order to stop it.
      SetCapture(h);
      d->pressed = true;
      d->repeating = code != SB_THUMBPOSITION;
      d->repeat = code;
      d->ticks = 0;
      if (d->repeating) SetTimer(h, kRepeatTimer, kRepeatTick, nullptr);
      // Pressing the thumb sends the current position twice, first as tracking and then as final,
      // as a drag that ends where it began would.
      if (code == SB_THUMBPOSITION) ToParent(w, Vertical(w), SB_THUMBTRACK, d->pos);
      if (!w->dead) ToParent(w, Vertical(w), code, code == SB_THUMBPOSITION ? d->pos : 0);
      return 0;
    }
    case WM_TIMER: {
      if (wp != kRepeatTimer) break;
      // The timer checks for itself that the press still holds, so a repeat ends at the next tick
      // even if the bar lost the capture some other way.
      if (!d->pressed || !d->repeating || GetCapture() != h) {
        KillTimer(h, kRepeatTimer);
        d->repeating = false;
        return 0;
      }
      // Ticks one to three are swallowed and the fourth is the first to pass. The count is not
      // reset while the button is held, so later ticks pass at once.
      if (++d->ticks < kRepeatDelayTicks) return 0;
      POINT p{};
      RECT r{};
      GetCursorPos(&p);
      GetWindowRect(h, &r);
      // Both the cursor and the rectangle are in screen coordinates. Leaving the bar just skips
      // notices; the timer runs on, and the repeat resumes when the cursor returns.
      if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        Pin pin(w);
        ToParent(w, Vertical(w), d->repeat, 0);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // Losing the capture stops the repeat and nothing more. SB_ENDSCROLL waits for the button's
      // release.
      if (d->repeating) {
        KillTimer(h, kRepeatTimer);
        d->repeating = false;
      }
      if (msg == WM_LBUTTONUP && d->pressed) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this procedure.
        // The repeat is already off by then, so that nested call does nothing.
        d->pressed = false;
        if (GetCapture() == h) ReleaseCapture();
        ToParent(w, Vertical(w), SB_ENDSCROLL, 0);
      }
      return 0;
    case WM_KEYDOWN: {
      UINT code;
      switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      // A key is a complete action: its code, then SB_ENDSCROLL unless the parent destroyed the
      // bar while handling the first.
      Pin pin(w);
      ToParent(w, Vertical(w), code, 0);
      if (!w->dead) ToParent(w, Vertical(w), SB_ENDSCROLL, 0);
      return 0;
    }
  }
  return ControlDefault(w, msg, wp, lp, PaintScroll);
}

// The TBM_ messages change the state without telling the parent. Mouse and keys go through
// TrackMove, which moves the thumb and notifies, and releasing the button or key closes the
// movement with TB_ENDTRACK.
LRESULT TrackBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<TrackData>(w);
  switch (msg) {
    case TBM_GETPOS:
      return d->pos;
    case TBM_SETPOS:
      d->pos = std::clamp(int(lp), d->min, d->max);
      InvalidateAll(w);
      return 0;
    case TBM_SETRANGE:
      // Both ends arrive as 16-bit words and are read as signed, so 0xFFF6 is -10. A maximum below
      // the minimum is raised to it.
      d->min = SHORT(LOWORD(lp));
      d->max = std::max(d->min, int(SHORT(HIWORD(lp))));
      d->pos = std::clamp(d->pos, d->min, d->max);
      InvalidateAll(w);
      return 0;
    case TBM_SETRANGEMIN:
      // The new end gives way to the existing one: a minimum of 80 on 0..50 becomes 50, leaving
      // the range 50..50. TBM_SETRANGEMAX mirrors this.
      d->min = std::min(int(lp), d->max);
      d->pos = std::clamp(d->pos, d->min, d->max);
      return 0;
    case TBM_SETRANGEMAX:
      d->max = std::max(int(lp), d->min);
      d->pos = std::clamp(d->pos, d->min, d->max);
      return 0;
    case TBM_GETRANGEMIN:
      return d->min;
    case TBM_GETRANGEMAX:
      return d->max;
    case TBM_SETPAGESIZE: {
      int old = d->page;
      // At least 1, so a page click or key can move the thumb. The reply is the previous size, as
      // with TBM_SETLINESIZE.
      d->page = std::max(1, int(lp));
      return old;
    }
    case TBM_SETLINESIZE: {
      int old = d->line;
      d->line = std::max(1, int(lp));
      return old;
    }
    case WM_LBUTTONDOWN: {
      Pin pin(w);
      // SetFocus runs the handlers of the windows losing and gaining focus, and one of them may
      // destroy this bar; hence the pin above and the test below.
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      POINT pt = PointOf(lp);
      int at = int(TrackVertical(w) ? pt.y : pt.x), t = ThumbCentre(w, d);
      SetCapture(h);
      d->pressed = true;
      // A press within 5 pixels of the centre is on the thumb and moves nothing, yet the capture
      // is held, so the release still sends TB_ENDTRACK.
      if (at < t - 5) TrackMove(w, d, d->pos - d->page, TB_PAGEUP);
      else if (at > t + 5) TrackMove(w, d, d->pos + d->page, TB_PAGEDOWN);
      return 0;
    }
    case WM_LBUTTONUP:
      if (d->pressed) {
        d->pressed = false;
        if (GetCapture() == h) ReleaseCapture();
        TrackNotify(w, TB_ENDTRACK, d->pos);
      }
      return 0;
    case WM_KEYDOWN:
      switch (wp) {
        case VK_LEFT: case VK_UP: TrackMove(w, d, d->pos - d->line, TB_LINEUP); break;
        case VK_RIGHT: case VK_DOWN: TrackMove(w, d, d->pos + d->line, TB_LINEDOWN); break;
        case VK_PRIOR: TrackMove(w, d, d->pos - d->page, TB_PAGEUP); break;
        case VK_NEXT: TrackMove(w, d, d->pos + d->page, TB_PAGEDOWN); break;
        case VK_HOME: TrackMove(w, d, d->min, TB_TOP); break;
        case VK_END: TrackMove(w, d, d->max, TB_BOTTOM); break;
      }
      return 0;
    case WM_KEYUP:
      // The same eight keys that WM_KEYDOWN moves by, so each of those movements gets its
      // TB_ENDTRACK; a key added there belongs here too.
      if (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT || wp == VK_HOME || wp == VK_END)
        TrackNotify(w, TB_ENDTRACK, d->pos);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focus = msg == WM_SETFOCUS;
      InvalidateAll(w);
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, PaintTrack);
}

namespace {
// Declared ahead because UserSelectBar dispatches to them, while their bodies need the tab and
// tree types defined further down.
bool SelectTab(Window* w, int index, std::u16string_view text, std::string* why);
bool SelectTree(Window* w, int index, std::u16string_view text, std::string* why);
}  // namespace

// Makes a choice as a user would, with the notices a user's action brings. False, with `why`
// filled in, means there is no such choice. True does not promise that the parent accepted it or
// that the control still exists.
bool UserSelectBar(Window* w, int index, std::u16string_view text, std::string* why) {
  Pin pin(w);
  switch (w->cls->kind) {
    case ControlKind::kScrollBar: {
      auto* d = DataOf<ScrollData>(w);
      // Checked against MaxPos and not max, since with a page set the thumb cannot be dragged
      // beyond it.
      if (index < d->min || index > MaxPos(d)) {
        *why = "position " + std::to_string(index) + " is outside the range";
        return false;
      }
      // Dragging the thumb there: the owner moves the bar when it hears of it.
      ToParent(w, Vertical(w), SB_THUMBTRACK, index);
      if (!w->dead) ToParent(w, Vertical(w), SB_THUMBPOSITION, index);
      if (!w->dead) ToParent(w, Vertical(w), SB_ENDSCROLL, 0);
      return true;
    }
    case ControlKind::kTrackBar: {
      auto* d = DataOf<TrackData>(w);
      if (index < d->min || index > d->max) {
        *why = "position " + std::to_string(index) + " is outside the range";
        return false;
      }
      // Focus first, as a click on the bar does. If a focus handler destroyed the bar, the action
      // counts as done.
      if (GetFocus() != w->h) SetFocus(w->h);
      if (w->dead) return true;
      d->pos = index;
      InvalidateAll(w);
      TrackNotify(w, TB_THUMBTRACK, index);
      if (!w->dead) TrackNotify(w, TB_THUMBPOSITION, index);
      if (!w->dead) TrackNotify(w, TB_ENDTRACK, index);
      return true;
    }
    case ControlKind::kTab:
      return SelectTab(w, index, text, why);
    case ControlKind::kTree:
      return SelectTree(w, index, text, why);
    case ControlKind::kListView:
      return SelectListView(w, index, text, why);
    default:
      *why = "the control has nothing to select";
      return false;
  }
}

// ---- tab control ------------------------------------------------------------------------------------------------

namespace {

struct TabItem {
  std::u16string text;
  LPARAM param = 0;
};
// cur is -1 just while there are no tabs. first matters only while the row scrolls; TabRect
// ignores it when the tabs fit.
struct TabData : ControlData {
  std::vector<TabItem> items;
  int cur = -1;
  int first = 0;  // the first tab shown when the row is wider than the control
  bool focus = false;
};

constexpr int kTabRow = 20, kTabArrow = 16;

// The 12 extra pixels are padding, split between both sides because PaintTab centres the text.
int TabWidth(Window* w, TabData* d, int i) { return TextWidth(w->font, d->items[size_t(i)].text) + 12; }

// True when the tabs do not all fit: the row then scrolls, with two arrow buttons at its right end.
bool TabsScroll(Window* w, TabData* d) {
  // Two pixels are kept free at either end. Tabs of 48 and 50 need 2 + 98 + 2 = 102, so a control
  // 100 wide scrolls.
  int x = 2;
  for (int k = 0; k < int(d->items.size()); ++k) x += TabWidth(w, d, k);
  return x + 2 > ClientRect(w).right;
}

// The arrow buttons (towards the first tab, towards the last).
RECT TabArrow(Window* w, bool back) {
  // In a control 200 wide the back arrow takes 166..182 and the forward arrow 182..198.
  LONG right = ClientRect(w).right - 2 - (back ? kTabArrow : 0);
  return RECT{right - kTabArrow, 2, right, 2 + kTabRow};
}

// Where the tabs end: the control's edge, or the arrows when the row scrolls.
LONG TabLimit(Window* w, TabData* d) { return TabsScroll(w, d) ? TabArrow(w, true).left : ClientRect(w).right; }

// A tab's box in the row as it is scrolled now (tabs before the first shown lie left of the control).
RECT TabRect(Window* w, TabData* d, int i) {
  int first = TabsScroll(w, d) ? d->first : 0;
  int x = 2;
  // Walks right from the first tab shown, or left from it for a hidden one. With widths 40, 50, 60
  // and first = 2, tab 2 starts at 2, tab 1 at -48 and tab 0 at -88. The negative start is how
  // callers recognise a tab scrolled away.
  for (int k = first; k < i; ++k) x += TabWidth(w, d, k);
  for (int k = i; k < first; ++k) x -= TabWidth(w, d, k);
  return RECT{x, 2, x + TabWidth(w, d, i), 2 + kTabRow};
}

// The largest first tab that still fills the row up to the arrows.
int LastFirstTab(Window* w, TabData* d) {
  // Counts tabs back from the last while they fit. With room for 150 and widths 60, 70, 50, 40,
  // the last two use 90 and a third would make 160, so the answer is 2.
  int n = int(d->items.size()), room = int(TabLimit(w, d)) - 2, used = 0, first = n;
  while (first > 0 && used + TabWidth(w, d, first - 1) <= room) used += TabWidth(w, d, --first);
  // If even the last tab is wider than the room the count stays at n, so it is brought back to the
  // last index, or to 0 when there are no tabs.
  return std::min(first, std::max(0, n - 1));
}

// Scrolls the row so that tab `i` shows whole (or from its start when it is wider than the row).
void ShowTab(Window* w, TabData* d, int i) {
  if (i < 0 || i >= int(d->items.size())) return;
  if (!TabsScroll(w, d)) {
    d->first = 0;
    return;
  }
  // A tab left of the view becomes the first one. One that ends past the limit moves the row a tab
  // at a time until it fits or is itself the first, so the row scrolls no further than needed.
  if (i < d->first) d->first = i;
  while (d->first < i && TabRect(w, d, i).right > TabLimit(w, d)) ++d->first;
  d->first = std::min(d->first, std::max(i, LastFirstTab(w, d)));
}

// A user's change of tab: the parent may refuse it while the old tab is still current.
bool ChangeTab(Window* w, int to) {
  // Used for clicks, keys and SelectTab; TCM_SETCURSEL changes the tab without these notices.
  // Choosing the current tab again succeeds silently.
  auto* d = DataOf<TabData>(w);
  if (to == d->cur) return true;
  Pin pin(w);
  NMHDR hdr{};
  // A non-zero reply to TCN_SELCHANGING is the refusal. The handler may also have destroyed the
  // control or deleted tabs, so w->dead, the data and the index are looked at again before
  // anything is stored.
  if (NotifyHdr(w, TCN_SELCHANGING, &hdr) || w->dead) return false;
  d = DataOf<TabData>(w);
  if (to < 0 || to >= int(d->items.size())) return false;
  // Stored and scrolled into view before TCN_SELCHANGE, so a parent that asks for the current tab
  // in its handler gets the new one.
  d->cur = to;
  ShowTab(w, d, to);
  InvalidateAll(w);
  NMHDR hdr2{};
  NotifyHdr(w, TCN_SELCHANGE, &hdr2);
  return true;
}

void PaintTab(Window* w, HDC dc) {
  auto* d = DataOf<TabData>(w);
  RECT c = ClientRect(w);
  FillRect(dc, &c, ParentBrush(w, WM_CTLCOLORDLG, dc, COLOR_BTNFACE));
  // The page frame is painted before the tabs, because the current tab has to cover part of its
  // top edge.
  RECT pane{0, kTabRow + 2, c.right, c.bottom};
  FillSolid(dc, pane, SysColor(COLOR_BTNFACE));
  Edge3d(dc, pane, false);
  const bool scrolls = TabsScroll(w, d);
  const LONG limit = TabLimit(w, d);
  for (int i = scrolls ? d->first : 0; i < int(d->items.size()); ++i) {
    RECT r = TabRect(w, d, i);
    if (r.left >= limit) break;
    // The current tab stands out by two pixels at the top and on both sides.
    if (i == d->cur) r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
    FillSolid(dc, r, SysColor(COLOR_BTNFACE));
    Edge3d(dc, RECT{r.left, r.top, r.right, r.bottom + 2}, false);
    // Covers the line between the current tab and the page: the frame's edge starts at y = 22, and
    // this strip runs from 22 to 24.
    if (i == d->cur) FillSolid(dc, RECT{r.left + 2, r.bottom - 1, r.right - 2, r.bottom + 2}, SysColor(COLOR_BTNFACE));
    DrawTextIn(dc, d->items[size_t(i)].text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, TextColour(w));
  }
  if (!scrolls) return;
  // The arrows cover the tab cut at the end of the row; one that cannot scroll further is greyed.
  FillSolid(dc, RECT{limit, 0, c.right, kTabRow + 2}, SysColor(COLOR_BTNFACE));
  const COLORREF on = SysColor(COLOR_BTNTEXT), off = SysColor(COLOR_GRAYTEXT);
  // Greyed by the same bounds that the click in TabProc clamps to, so a grey arrow is one that
  // would not move the row.
  ArrowButton(dc, TabArrow(w, true), false, true, d->first > 0 ? on : off);
  ArrowButton(dc, TabArrow(w, false), false, false, d->first < LastFirstTab(w, d) ? on : off);
}

bool Inside(RECT r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool SelectTab(Window* w, int index, std::u16string_view text, std::string* why) {
  auto* d = DataOf<TabData>(w);
  // A negative index means search by text. The loop does not stop at a match, so among tabs with
  // equal text the last is taken.
  if (index < 0)
    for (size_t i = 0; i < d->items.size(); ++i)
      if (WEqualI(d->items[i].text, text)) index = int(i);
  if (index < 0 || index >= int(d->items.size())) {
    *why = NoSuchItem("tab", index, text);
    return false;
  }
  ChangeTab(w, index);
  return true;
}

}  // namespace

// Finds where to click to reach a tab. If the tab is in view, onTab is true and the point lies on
// it. Otherwise the point is on the arrow that scrolls towards it, and the caller has to click and
// ask again.
bool TabClickPoint(Window* w, int index, POINT* pt, bool* onTab) {
  if (w->cls->kind != ControlKind::kTab) return false;
  auto* d = DataOf<TabData>(w);
  if (index < 0 || index >= int(d->items.size())) return false;
  RECT r = TabRect(w, d, index);
  const LONG limit = TabLimit(w, d);
  // A tab shows when its start is in view and it ends before the arrows (or is wider than the row).
  *onTab = r.left >= 0 && r.left < limit && (r.right <= limit || r.left <= 2);
  if (*onTab) {
    *pt = POINT{(r.left + std::min(r.right, limit)) / 2, (r.top + r.bottom) / 2};
  } else {
    // A tab that starts left of the control needs the back arrow, any other hidden one the forward
    // arrow.
    RECT a = TabArrow(w, r.left < 0);
    *pt = POINT{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
  }
  return true;
}

LRESULT TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<TabData>(w);
  int i = int(INT_PTR(wp));
  int n = int(d->items.size());
  switch (msg) {
    case TCM_INSERTITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lp);
      if (!it || i < 0) return -1;
      TabItem t;
      if ((it->mask & TCIF_TEXT) && it->pszText) t.text = std::u16string(WView(it->pszText));
      if (it->mask & TCIF_PARAM) t.param = it->lParam;
      // An index past the end appends, and the reply is the index really used.
      int at = std::min(i, n);
      d->items.insert(d->items.begin() + at, std::move(t));
      // The first tab added becomes current. Later, a tab inserted at or before the current one
      // shifts cur up, so the same tab stays current.
      if (d->cur < 0) d->cur = 0;
      else if (d->cur >= at && n > 0) ++d->cur;
      InvalidateAll(w);
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* it = reinterpret_cast<TCITEMW*>(lp);
      if (!it || i < 0 || i >= n) return FALSE;
      TabItem& t = d->items[size_t(i)];
      if (msg == TCM_SETITEMW) {
        if ((it->mask & TCIF_TEXT) && it->pszText) t.text = std::u16string(WView(it->pszText));
        if (it->mask & TCIF_PARAM) t.param = it->lParam;
        InvalidateAll(w);
        return TRUE;
      }
      if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) WCopy(it->pszText, size_t(it->cchTextMax), t.text.c_str());
      if (it->mask & TCIF_PARAM) it->lParam = t.param;
      return TRUE;
    }
    case TCM_GETITEMCOUNT:
      return n;
    case TCM_DELETEITEM:
      if (i < 0 || i >= n) return FALSE;
      d->items.erase(d->items.begin() + i);
      // Deleting the current tab makes the first one current, or none if it was the last left;
      // deleting one before it shifts cur down. The parent gets no notice of this.
      if (d->cur == i) d->cur = d->items.empty() ? -1 : 0;
      else if (d->cur > i) --d->cur;
      // Starting again from 0 lets ShowTab scroll just as far as the current tab needs, so the row
      // does not stay scrolled for tabs that are gone.
      d->first = 0;
      ShowTab(w, d, d->cur);
      InvalidateAll(w);
      return TRUE;
    case TCM_DELETEALLITEMS:
      d->items.clear();
      d->cur = -1;
      d->first = 0;
      InvalidateAll(w);
      return TRUE;
    case TCM_GETCURSEL:
      return d->cur;
    case TCM_SETCURSEL: {
      if (i < 0 || i >= n) return -1;
      int old = d->cur;
      d->cur = i;
      ShowTab(w, d, i);
      InvalidateAll(w);
      return old;
    }
    case TCM_GETITEMRECT:
      if (i < 0 || i >= n || !lp) return FALSE;
      *reinterpret_cast<RECT*>(lp) = TabRect(w, d, i);
      return TRUE;
    case TCM_ADJUSTRECT: {
      // The page area lies inside the frame below the row of tabs.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // wParam picks the direction. With 0, a control of {0, 0, 200, 100} gives the page {4, 24,
      // 196, 96}; otherwise the same amounts are added outwards, so the two calls undo each other.
      int k = wp ? -1 : 1;
      r->left += k * 4;
      r->right -= k * 4;
      r->top += k * (kTabRow + 4);
      r->bottom -= k * 4;
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p = PointOf(lp);
      // The arrows are tested before the tabs, since a tab cut off at the end of the row extends
      // beneath them.
      if (TabsScroll(w, d) && (Inside(TabArrow(w, true), p) || Inside(TabArrow(w, false), p))) {
        d->first = std::clamp(d->first + (Inside(TabArrow(w, true), p) ? -1 : 1), 0, LastFirstTab(w, d));
        InvalidateAll(w);
        return 0;
      }
      if (p.x >= TabLimit(w, d)) return 0;
      for (int k = 0; k < n; ++k)
        if (Inside(TabRect(w, d, k), p) && TabRect(w, d, k).left >= 0) {
          // The parent's handlers run inside ChangeTab and may remove tabs or destroy the control.
          // That makes d and n stale, so the loop must end here.
          ChangeTab(w, k);
          break;
        }
      return 0;
    }
    case WM_SIZE:
      // A new width can hide the current tab or make the arrows unnecessary, so the row is
      // scrolled again before the default handling.
      if (d->cur >= 0) ShowTab(w, d, d->cur);
      break;
    case WM_KEYDOWN:
      if ((wp == VK_LEFT || wp == VK_RIGHT) && n > 0) ChangeTab(w, std::clamp(d->cur + (wp == VK_LEFT ? -1 : 1), 0, n - 1));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focus = msg == WM_SETFOCUS;
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, PaintTab);
}

// ---- the scroll bar of a control that scrolls rows ---------------------------------------------------------

namespace {
struct RowBarParts {
  int arrow, thumbAt, thumbLen;
};
// The same proportions as Layout, counted in rows. With a track of 166 and 10 of 50 rows shown,
// the thumb is 166 * 10 / 50 = 33. A count of zero is taken as 1 for the division, and a top past
// the end is drawn at the end.
RowBarParts RowBarLayout(Window* w, const RowScroll& s) {
  RECT b = RowBarRect(w);
  int len = int(b.bottom), arrow = std::min(GetSystemMetrics(SM_CYVSCROLL), len / 2);
  int track = std::max(0, len - 2 * arrow), count = std::max(1, s.count);
  int thumb = std::min(track, std::max(8, int((long long)track * s.shown / count)));
  int span = s.MaxTop();
  int at = arrow + (span > 0 ? int((long long)(track - thumb) * std::min(s.top, span) / span) : 0);
  return RowBarParts{arrow, at, thumb};
}
}  // namespace

// The bar is no window of its own but a strip of the control's client area, so the control paints
// it and passes it the clicks.
RECT RowBarRect(Window* w) {
  RECT c = ClientRect(w);
  return RECT{std::max<LONG>(0, c.right - GetSystemMetrics(SM_CXVSCROLL)), 0, c.right, c.bottom};
}

void PaintRowBar(Window* w, HDC dc, const RowScroll& s) {
  RECT b = RowBarRect(w);
  RowBarParts p = RowBarLayout(w, s);
  FillSolid(dc, b, SysColor(COLOR_SCROLLBAR));
  COLORREF on = SysColor(COLOR_BTNTEXT), off = SysColor(COLOR_GRAYTEXT);
  bool enabled = Enabled(w);
  ArrowButton(dc, RECT{b.left, 0, b.right, p.arrow}, true, true, enabled && s.top > 0 ? on : off);
  ArrowButton(dc, RECT{b.left, b.bottom - p.arrow, b.right, b.bottom}, true, false,
              enabled && s.top < s.MaxTop() ? on : off);
  if (enabled && p.thumbLen > 0) {
    RECT t{b.left, p.thumbAt, b.right, p.thumbAt + p.thumbLen};
    FillSolid(dc, t, SysColor(COLOR_BTNFACE));
    Edge3d(dc, t, false);
  }
}

// Works out the new first row and leaves scrolling to the caller. With 10 rows shown from row 20,
// a click below the thumb asks for 30, one on the thumb keeps 20; the clamp holds the result
// within the rows.
int RowBarClick(Window* w, const RowScroll& s, POINT at) {
  RowBarParts p = RowBarLayout(w, s);
  int bottom = int(RowBarRect(w).bottom), top = s.top;
  if (at.y < p.arrow) top = s.top - 1;
  else if (at.y >= bottom - p.arrow) top = s.top + 1;
  else if (at.y < p.thumbAt) top = s.top - s.shown;
  else if (at.y >= p.thumbAt + p.thumbLen) top = s.top + s.shown;
  return std::clamp(top, 0, s.MaxTop());
}

// The same for a WM_VSCROLL message. Codes not listed, such as SB_ENDSCROLL, keep the current top;
// a thumb position comes from the high word and so reaches 65535 at most.
int RowBarScroll(const RowScroll& s, WPARAM wp) {
  int top = s.top;
  switch (LOWORD(wp)) {
    case SB_LINEUP: top = s.top - 1; break;
    case SB_LINEDOWN: top = s.top + 1; break;
    case SB_PAGEUP: top = s.top - s.shown; break;
    case SB_PAGEDOWN: top = s.top + s.shown; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = s.MaxTop(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = int(HIWORD(wp)); break;
  }
  return std::clamp(top, 0, s.MaxTop());
}

// ---- tree view ----------------------------------------------------------------------------------------------

namespace {

// One item. Parent and children are held as ids, not pointers; a parent of 0 marks a root.
// childrenFlag is what the application claimed about children and counts only while kids is empty.
struct Node {
  std::u16string text;
  LPARAM param = 0;
  UINT state = 0;
  int childrenFlag = 0;
  uintptr_t parent = 0;
  std::vector<uintptr_t> kids;
};

// The map owns the items, while roots and each node's kids give their order. An id must stand in
// the map and in exactly one of those lists. A selected of 0 means no selection.
struct TreeData : ControlData {
  std::unordered_map<uintptr_t, Node> nodes;
  std::vector<uintptr_t> roots;
  uintptr_t selected = 0;
  bool focus = false;
  int top = 0;  // the first row shown
};

// One counter serves the trees together, so a deleted item's handle is not given to a newer item
// and later lookups of it fail. No id is 0, which leaves 0 free for "none".
uintptr_t NextItemId() {
  static uintptr_t next = 0x1000;
  return next += 4;
}

uintptr_t Id(HTREEITEM h) { return reinterpret_cast<uintptr_t>(h); }
HTREEITEM Handle(uintptr_t id) { return reinterpret_cast<HTREEITEM>(id); }
bool IsRoot(HTREEITEM h) { return !h || h == TVI_ROOT; }

// The parent must exist: operator[] would otherwise create an empty node for it. The reference
// survives adding nodes to the map, which TVM_INSERTITEMW relies on.
std::vector<uintptr_t>& Siblings(TreeData* d, uintptr_t parent) { return parent ? d->nodes[parent].kids : d->roots; }

void Erase(TreeData* d, uintptr_t id) {
  auto it = d->nodes.find(id);
  if (it == d->nodes.end()) return;
  // Copied, because each recursive call removes the child from this very list.
  std::vector<uintptr_t> kids = it->second.kids;
  for (uintptr_t k : kids) Erase(d, k);
  auto& sib = Siblings(d, d->nodes[id].parent);
  sib.erase(std::remove(sib.begin(), sib.end(), id), sib.end());
  if (d->selected == id) d->selected = 0;
  d->nodes.erase(id);
}

// Items as shown: roots and the children of expanded items, depth first.
void Shown(TreeData* d, const std::vector<uintptr_t>& level, int depth, std::vector<std::pair<uintptr_t, int>>* out) {
  for (uintptr_t id : level) {
    out->push_back({id, depth});
    const Node& n = d->nodes[id];
    if (n.state & TVIS_EXPANDED) Shown(d, n.kids, depth + 1, out);
  }
}

// The index in this list is the row number that top, clicks, keys and TVM_GETITEMRECT work with.
// With A expanded over B and C, followed by D, the rows are A 0, B 1, C 1, D 0, the number being
// the depth.
std::vector<std::pair<uintptr_t, int>> ShownItems(TreeData* d) {
  std::vector<std::pair<uintptr_t, int>> shown;
  Shown(d, d->roots, 0, &shown);
  return shown;
}

int TreeRowHeight(Window* w) { return FontHeight(w->font) + 3; }

// A tree scrolls its rows by itself (unless made with TVS_NOSCROLL): the rows that fit whole are shown
// from `top`, with a scroll bar while there are more.
RowScroll TreeRows(Window* w, TreeData* d) {
  // Rows start one pixel down, so 100 pixels with rows of 16 hold 99 / 16 = 6. At least one row is
  // counted even in a tiny control, which keeps paging moving.
  int shown = std::max(1, int(ClientRect(w).bottom - 1) / TreeRowHeight(w));
  return RowScroll{int(ShownItems(d).size()), shown, d->top};
}
bool TreeShowsBar(Window* w, TreeData* d) { return !(w->style & TVS_NOSCROLL) && TreeRows(w, d).Needed(); }
void TreeScrollTo(Window* w, TreeData* d, int top) {
  top = std::clamp(top, 0, TreeRows(w, d).MaxTop());
  if (top == d->top) return;
  d->top = top;
  InvalidateAll(w);
}
// Scrolls so that item `id` is in view.
void TreeReveal(Window* w, TreeData* d, uintptr_t id) {
  std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
  auto at = std::find_if(shown.begin(), shown.end(), [id](const auto& s) { return s.first == id; });
  if (at == shown.end()) return;
  int row = int(at - shown.begin());
  RowScroll s = TreeRows(w, d);
  // Scrolls no further than needed. With 6 rows shown from row 0, revealing row 8 makes the top 8
  // - 6 + 1 = 3, so the item becomes the last whole row.
  if (row < s.top) TreeScrollTo(w, d, row);
  else if (row >= s.top + s.shown) TreeScrollTo(w, d, row - s.shown + 1);
}

void Fill(const Node& n, uintptr_t id, TVITEMW* it) {
  if ((it->mask & TVIF_TEXT) && it->pszText && it->cchTextMax > 0) WCopy(it->pszText, size_t(it->cchTextMax), n.text.c_str());
  if (it->mask & TVIF_PARAM) it->lParam = n.param;
  // A stateMask of 0 returns all state bits. ChangeSelection depends on this, as it leaves the
  // mask at zero.
  if (it->mask & TVIF_STATE) it->state = n.state & (it->stateMask ? it->stateMask : ~0u);
  if (it->mask & TVIF_CHILDREN) it->cChildren = n.kids.empty() ? n.childrenFlag : 1;
  it->hItem = Handle(id);
}

// Moves the selection; the parent may refuse it. `action` says how (TVC_*).
BOOL ChangeSelection(Window* w, uintptr_t to, UINT action) {
  auto* d = DataOf<TreeData>(w);
  if (to == d->selected) return TRUE;
  Pin pin(w);
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemOld.mask = nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  if (d->selected) Fill(d->nodes[d->selected], d->selected, &nm.itemOld);
  if (to) Fill(d->nodes[to], to, &nm.itemNew);
  // The handler may refuse, destroy the tree or delete either item, so everything is looked up
  // again before the change.
  if (NotifyHdr(w, TVN_SELCHANGINGW, &nm.hdr) || w->dead) return FALSE;
  d = DataOf<TreeData>(w);
  if (to && !d->nodes.count(to)) return FALSE;
  if (d->selected && d->nodes.count(d->selected)) d->nodes[d->selected].state &= ~UINT(TVIS_SELECTED);
  // The id and the TVIS_SELECTED bits change together, before TVN_SELCHANGEDW, so a handler that
  // queries the tree sees the new selection.
  d->selected = to;
  if (to) d->nodes[to].state |= TVIS_SELECTED;
  TreeReveal(w, d, to);
  InvalidateAll(w);
  NMTREEVIEWW nm2 = nm;
  NotifyHdr(w, TVN_SELCHANGEDW, &nm2.hdr);
  return TRUE;
}

void PaintTree(Window* w, HDC dc) {
  auto* d = DataOf<TreeData>(w);
  RECT c = ClientRect(w);
  FillSolid(dc, c, SysColor(COLOR_WINDOW));
  std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
  if (TreeShowsBar(w, d)) {
    PaintRowBar(w, dc, TreeRows(w, d));
    c.right = RowBarRect(w).left;
  }
  int fh = TreeRowHeight(w), y = 1;
  for (size_t i = size_t(std::clamp(d->top, 0, int(shown.size()))); i < shown.size(); ++i) {
    // Goes on until a row starts below the client, so a last row that fits in part is drawn
    // although TreeRows does not count it.
    if (y >= c.bottom) break;
    auto [id, depth] = shown[i];
    const Node& n = d->nodes[id];
    // 19 pixels of indent per level; TVM_GETITEMRECT repeats this formula and must change with it.
    int x = 4 + depth * 19;
    bool sel = id == d->selected;
    RECT tr{x, y, std::min<LONG>(c.right, x + TextWidth(w->font, n.text) + 4), y + fh};
    if (sel) FillSolid(dc, tr, SysColor(d->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    tr.left += 2;
    DrawTextIn(dc, n.text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
               sel && d->focus ? SysColor(COLOR_HIGHLIGHTTEXT) : SysColor(COLOR_WINDOWTEXT));
    y += fh;
  }
}

// Chooses among the rows of expanded branches, so an item inside a collapsed one is not found. The
// index counts from the first root, not from the row scrolled to the top. Among equal texts the
// first wins.
bool SelectTree(Window* w, int index, std::u16string_view text, std::string* why) {
  auto* d = DataOf<TreeData>(w);
  std::vector<std::pair<uintptr_t, int>> shown;
  Shown(d, d->roots, 0, &shown);
  uintptr_t to = 0;
  if (index < 0) {
    for (auto& [id, depth] : shown)
      if (WEqualI(d->nodes[id].text, text)) {
        to = id;
        break;
      }
  } else if (index < int(shown.size())) {
    to = shown[size_t(index)].first;
  }
  if (!to) {
    *why = NoSuchItem("item in view", index, text);
    return false;
  }
  if (GetFocus() != w->h) SetFocus(w->h);
  if (!w->dead) ChangeSelection(w, to, TVC_BYMOUSE);
  return true;
}

}  // namespace

LRESULT TreeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<TreeData>(w);
  switch (msg) {
    case TVM_INSERTITEMW: {
      auto* is = reinterpret_cast<const TVINSERTSTRUCTW*>(lp);
      if (!is) return 0;
      uintptr_t parent = IsRoot(is->hParent) ? 0 : Id(is->hParent);
      if (parent && !d->nodes.count(parent)) return 0;
      Node n;
      n.parent = parent;
      const TVITEMW& it = is->item;
      // A pszText of -1 is LPSTR_TEXTCALLBACK and not an address, so it must not be read; the text
      // stays empty.
      if ((it.mask & TVIF_TEXT) && it.pszText && reinterpret_cast<intptr_t>(it.pszText) != -1) n.text = std::u16string(WView(it.pszText));
      if (it.mask & TVIF_PARAM) n.param = it.lParam;
      // The selected bit is dropped, so a new item cannot claim a selection that d->selected does
      // not show.
      if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask & ~UINT(TVIS_SELECTED);
      if (it.mask & TVIF_CHILDREN) n.childrenFlag = it.cChildren;
      uintptr_t id = NextItemId();
      auto& sib = Siblings(d, parent);
      auto at = sib.end();
      if (is->hInsertAfter == TVI_FIRST) {
        at = sib.begin();
      } else if (is->hInsertAfter == TVI_SORT) {
        // Goes before the first sibling that compares greater, so equal texts keep their order of
        // arrival. The result is sorted if the siblings already were. An hInsertAfter that is null
        // or not among the siblings appends.
        at = std::find_if(sib.begin(), sib.end(), [&](uintptr_t k) { return WCompareI(n.text, d->nodes[k].text) < 0; });
      } else if (is->hInsertAfter != TVI_LAST && is->hInsertAfter) {
        auto after = std::find(sib.begin(), sib.end(), Id(is->hInsertAfter));
        at = after == sib.end() ? sib.end() : after + 1;
      }
      sib.insert(at, id);
      d->nodes.emplace(id, std::move(n));
      InvalidateAll(w);
      return reinterpret_cast<LRESULT>(Handle(id));
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lp);
      if (IsRoot(item)) {
        d->nodes.clear();
        d->roots.clear();
        d->selected = 0;
      } else {
        if (!d->nodes.count(Id(item))) return FALSE;
        Erase(d, Id(item));
      }
      // Fewer rows may remain than top assumes, so it is clamped before anything is drawn or
      // hit-tested.
      d->top = std::clamp(d->top, 0, TreeRows(w, d).MaxTop());
      InvalidateAll(w);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      // The row of an item as the tree shows it now (above or below the client while scrolled away); FALSE
      // for an item inside a collapsed one.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      // The caller passes the item's handle in the same memory that receives the rectangle, so it
      // must be read before the result is written.
      uintptr_t id = Id(*reinterpret_cast<HTREEITEM*>(lp));
      std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
      auto at = std::find_if(shown.begin(), shown.end(), [id](const auto& s) { return s.first == id; });
      if (at == shown.end()) return FALSE;
      // A non-zero wParam asks for the text's box, 0 for the whole row. Row 5 with top 2 and rows
      // of 16 starts at 1 + 3 * 16 = 49.
      int y = 1 + (int(at - shown.begin()) - d->top) * TreeRowHeight(w), x = wp ? 4 + at->second * 19 : 0;
      *r = RECT{x, y, wp ? x + TextWidth(w->font, d->nodes[id].text) + 4 : ClientRect(w).right, y + TreeRowHeight(w)};
      return TRUE;
    }
    case TVM_GETCOUNT:
      return LRESULT(d->nodes.size());
    case TVM_GETNEXTITEM: {
      uintptr_t id = Id(reinterpret_cast<HTREEITEM>(lp));
      // The lookup may fail without harm: the root, caret and first-visible requests do not use
      // it, and the others test it.
      auto node = d->nodes.find(id);
      switch (wp) {
        case TVGN_ROOT: return d->roots.empty() ? 0 : reinterpret_cast<LRESULT>(Handle(d->roots.front()));
        case TVGN_CARET: return reinterpret_cast<LRESULT>(Handle(d->selected));
        case TVGN_FIRSTVISIBLE: {
          std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
          return d->top < int(shown.size()) ? reinterpret_cast<LRESULT>(Handle(shown[size_t(d->top)].first)) : 0;
        }
        case TVGN_CHILD: {
          const auto& kids = lp && !IsRoot(reinterpret_cast<HTREEITEM>(lp)) ? (node == d->nodes.end() ? std::vector<uintptr_t>() : node->second.kids) : d->roots;
          return kids.empty() ? 0 : reinterpret_cast<LRESULT>(Handle(kids.front()));
        }
        case TVGN_PARENT: return node == d->nodes.end() ? 0 : reinterpret_cast<LRESULT>(Handle(node->second.parent));
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (node == d->nodes.end()) return 0;
          auto& sib = Siblings(d, node->second.parent);
          auto at = std::find(sib.begin(), sib.end(), id);
          if (wp == TVGN_NEXT) return at + 1 < sib.end() ? reinterpret_cast<LRESULT>(Handle(*(at + 1))) : 0;
          return at > sib.begin() ? reinterpret_cast<LRESULT>(Handle(*(at - 1))) : 0;
        }
      }
      return 0;
    }
    case TVM_SELECTITEM: {
      if (wp != TVGN_CARET) return FALSE;
      uintptr_t id = Id(reinterpret_cast<HTREEITEM>(lp));
      // An id of 0 passes and clears the selection; an unknown one is refused before
      // ChangeSelection would look it up.
      if (id && !d->nodes.count(id)) return FALSE;
      return ChangeSelection(w, id, TVC_UNKNOWN);
    }
    case TVM_EXPAND: {
      auto node = d->nodes.find(Id(reinterpret_cast<HTREEITEM>(lp)));
      if (node == d->nodes.end()) return FALSE;
      // The low two bits hold the action: 1 collapses, 2 expands, 3 toggles. Other flags are
      // ignored. The selection stays where it is, even inside a branch that has just been
      // collapsed.
      UINT code = UINT(wp) & 3;
      if (code == 1) node->second.state &= ~UINT(TVIS_EXPANDED);
      else if (code == 2) node->second.state |= TVIS_EXPANDED;
      else if (code == 3) node->second.state ^= TVIS_EXPANDED;
      d->top = std::clamp(d->top, 0, TreeRows(w, d).MaxTop());
      InvalidateAll(w);
      return TRUE;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = reinterpret_cast<TVITEMW*>(lp);
      if (!it) return FALSE;
      auto node = d->nodes.find(Id(it->hItem));
      if (node == d->nodes.end()) return FALSE;
      if (msg == TVM_GETITEMW) {
        Fill(node->second, node->first, it);
        return TRUE;
      }
      if ((it->mask & TVIF_TEXT) && it->pszText) node->second.text = std::u16string(WView(it->pszText));
      if (it->mask & TVIF_PARAM) node->second.param = it->lParam;
      // Bits outside stateMask keep their value: state 0x22 with mask 0x20 and new state 0 becomes
      // 0x02.
      if (it->mask & TVIF_STATE) node->second.state = (node->second.state & ~it->stateMask) | (it->state & it->stateMask);
      InvalidateAll(w);
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      Pin pin(w);
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      if (TreeShowsBar(w, d) && PointOf(lp).x >= RowBarRect(w).left) {
        TreeScrollTo(w, d, RowBarClick(w, TreeRows(w, d), PointOf(lp)));
        return 0;
      }
      std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
      // The inverse of the row positions in PaintTree. With rows of 16 and top 3, y = 40 gives 39
      // / 16 + 3 = 5. The x position does not matter, so a click beside the text selects too.
      int row = (GET_Y_LPARAM(lp) - 1) / TreeRowHeight(w) + d->top;
      if (row >= 0 && row < int(shown.size())) ChangeSelection(w, shown[size_t(row)].first, TVC_BYMOUSE);
      return 0;
    }
    case WM_VSCROLL:
      TreeScrollTo(w, d, RowBarScroll(TreeRows(w, d), wp));
      return 0;
    case WM_KEYDOWN: {
      // The arrows and Home and End move the selection through the rows shown, Page Up and Down a page.
      std::vector<std::pair<uintptr_t, int>> shown = ShownItems(d);
      if (shown.empty()) return 0;
      auto at = std::find_if(shown.begin(), shown.end(), [d](const auto& s) { return s.first == d->selected; });
      // With nothing selected, or the selection hidden in a collapsed branch, the row is -1. Down
      // then leads to row 0, and the clamp below brings Up there as well.
      int row = at == shown.end() ? -1 : int(at - shown.begin()), page = TreeRows(w, d).shown, last = int(shown.size()) - 1;
      switch (wp) {
        case VK_UP: row = row - 1; break;
        case VK_DOWN: row = row + 1; break;
        case VK_PRIOR: row = row - page; break;
        case VK_NEXT: row = row + page; break;
        case VK_HOME: row = 0; break;
        case VK_END: row = last; break;
        default: return 0;
      }
      ChangeSelection(w, shown[size_t(std::clamp(row, 0, last))].first, TVC_BYKEYBOARD);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      d->focus = msg == WM_SETFOCUS;
      InvalidateAll(w);
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, PaintTree);
}

}  // namespace kvp::ui

using namespace kvp;
using namespace kvp::ui;

// Only scroll bar controls are served; other windows fail with ERROR_NO_SCROLLBARS. TRUE means the
// arrow flags changed, so a repeated call with the same flags gives FALSE.
KVAPI BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Window* w = FromHandle(hwnd);
  if (!w) return FALSE;
  if (bar != SB_CTL || w->cls->kind != ControlKind::kScrollBar) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  return Send(w, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
}

// Returns the position after clamping, which may differ from the one asked for. A window that is
// no scroll bar gives 0, which a caller cannot tell from a real position of 0.
KVAPI int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  Window* w = FromHandle(hwnd);
  if (!w || bar != SB_CTL || w->cls->kind != ControlKind::kScrollBar) return 0;
  return int(Send(w, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
}

KVAPI BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  Window* w = FromHandle(hwnd);
  if (!w || bar != SB_CTL || w->cls->kind != ControlKind::kScrollBar) return FALSE;
  return Send(w, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
}

// Returns the position before the change, unlike SetScrollInfo.
KVAPI int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Window* w = FromHandle(hwnd);
  if (!w || bar != SB_CTL || w->cls->kind != ControlKind::kScrollBar) return 0;
  return int(Send(w, SBM_SETPOS, WPARAM(pos), redraw));
}

KVAPI int GetScrollPos(HWND hwnd, int bar) {
  Window* w = FromHandle(hwnd);
  if (!w || bar != SB_CTL || w->cls->kind != ControlKind::kScrollBar) return 0;
  return int(Send(w, SBM_GETPOS, 0, 0));
}
