// Edits: single and multi-line text with a limit, a password character, a selection, cut, copy and
// paste through the clipboard, and the EN_ notifications.
#include "ctl_common.h"

namespace kvp::ui {
namespace {

// State of one edit, fetched with DataOf in each message. Positions are UTF-16 indexes into
// w->text and must stay within it, so code that changes the text sets both again. There is no
// separate caret: `end` serves as the caret when lines are moved or revealed, and start == end
// means nothing is selected.
struct EditData : ControlData {
  // ReplaceSel applies this to typed, pasted and replaced text; WM_SETTEXT stores its text without
  // looking at it.
  size_t limit = 30000;
  size_t start = 0, end = 0;  // the selection, start <= end
  WCHAR password = 0;
  bool modified = false, focus = false;
  int top = 0;  // a multi-line edit's first line shown
};

bool Multi(Window* w) { return (w->style & ES_MULTILINE) != 0; }

// Where each line of a multi-line edit starts ("\r\n" ends a line).
std::vector<size_t> LineStarts(const std::u16string& t) {
  // The list begins with 0, so even empty text has one line and callers can index the result
  // without a check. "ab\r\ncd" gives {0, 4}; a trailing "\r\n" adds a last, empty line.
  std::vector<size_t> at{0};
  for (size_t nl = t.find(u"\r\n"); nl != std::u16string::npos; nl = t.find(u"\r\n", nl + 2)) at.push_back(nl + 2);
  return at;
}
size_t LineOf(const std::vector<size_t>& starts, size_t pos) {
  return size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

// A multi-line edit made with WS_VSCROLL scrolls its lines: the rows that fit whole are shown from `top`,
// with a scroll bar while there are more.
RowScroll Lines(Window* w, EditData* d) {
  // One pixel is taken off because Paint puts the first line at y = 1. A client 50 high with a
  // 16-pixel font shows 49 / 16 = 3 lines. The result is never below 1, and neither is the
  // divisor.
  int shown = std::max(1, int(ClientRect(w).bottom - 1) / std::max(1, FontHeight(w->font)));
  return RowScroll{int(LineStarts(w->text).size()), shown, d->top};
}
bool ShowsBar(Window* w, EditData* d) { return Multi(w) && (w->style & WS_VSCROLL) && Lines(w, d).Needed(); }
void ScrollTo(Window* w, EditData* d, int top) {
  top = std::clamp(top, 0, Lines(w, d).MaxTop());
  if (top == d->top) return;
  d->top = top;
  InvalidateAll(w);
}
// Scrolls so that the caret's line is in view.
void RevealCaret(Window* w, EditData* d) {
  if (!Multi(w)) return;
  RowScroll s = Lines(w, d);
  int line = int(LineOf(LineStarts(w->text), d->end));
  if (line < s.top) ScrollTo(w, d, line);
  else if (line >= s.top + s.shown) ScrollTo(w, d, line - s.shown + 1);
}
// Moves the caret `by` lines up or down, to the same column or the end of a shorter line.
void MoveLines(Window* w, EditData* d, int by) {
  std::vector<size_t> starts = LineStarts(w->text);
  // The column is taken afresh from `end` on each move, so passing through a short line loses the
  // earlier column.
  size_t line = LineOf(starts, d->end), column = d->end - starts[line];
  size_t to = size_t(std::clamp(int(line) + by, 0, int(starts.size()) - 1));
  // A line's end is the next line's start less the two characters of "\r\n"; the last line ends
  // with the text. In "abcdef\r\nxy\r\nlong" the starts are {0, 8, 12}: moving down from 5 gives
  // min(8 + 5, 10) = 10, just after "xy".
  size_t end = to + 1 < starts.size() ? starts[to + 1] - 2 : w->text.size();
  d->start = d->end = std::min(starts[to] + column, end);
  RevealCaret(w, d);
}


// The edit draws its new text itself before its owner hears of it, so no update is left pending that the
// owner could take for a control still to be refreshed.
void Changed(Window* w) {
  Pin pin(w);
  InvalidateAll(w);
  UpdateWindow(w->h);
  // UpdateWindow paints at once, and both painting and Notify can reach the owner's code, which
  // may destroy the edit. So `dead` is tested before each notification.
  if (w->dead) return;
  Notify(w, EN_UPDATE);
  if (!w->dead) Notify(w, EN_CHANGE);
}

// Replaces the selection by `s`, cut to what the limit leaves; EN_MAXTEXT when something had to go.
bool ReplaceSel(Window* w, std::u16string s, bool notify) {
  auto* d = DataOf<EditData>(w);
  // `keep` is the length that stays once the selection is gone. With 10 characters, 4 of them
  // selected, a limit of 8 and 5 new ones, keep is 6 and room is 2, so two characters go in and
  // the text ends at 8.
  size_t keep = w->text.size() - (d->end - d->start);
  if (keep + s.size() > d->limit) {
    size_t room = d->limit > keep ? d->limit - keep : 0;
    s.resize(room);
    Notify(w, EN_MAXTEXT);
    // When nothing fits, the selected text is left as it was instead of being erased.
    if (w->dead || s.empty()) return false;
  }
  w->text.replace(d->start, d->end - d->start, s);
  d->start = d->end = d->start + s.size();
  d->modified = true;
  // The scroll position has to be settled before Changed, which paints immediately.
  RevealCaret(w, d);
  if (notify) Changed(w);
  return true;
}

WCHAR Cased(Window* w, WCHAR c) {
  // Upper and lower case ASCII letters lie 32 apart ('a' is 0x61, 'A' is 0x41); other letters pass
  // through unchanged.
  if ((w->style & ES_UPPERCASE) && c >= u'a' && c <= u'z') return WCHAR(c - 32);
  if ((w->style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') return WCHAR(c + 32);
  return c;
}

void Paint(Window* w, HDC dc) {
  auto* d = DataOf<EditData>(w);
  RECT r = ClientRect(w);
  if (ShowsBar(w, d)) {
    PaintRowBar(w, dc, Lines(w, d));
    r.right = RowBarRect(w).left;
  }
  bool grey = !Enabled(w) || (w->style & ES_READONLY);
  FillRect(dc, &r, ParentBrush(w, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc, grey ? COLOR_BTNFACE : COLOR_WINDOW));
  std::u16string shown = w->text;
  // The mask has the same length as the text, so selection offsets stay valid in `shown`.
  if (d->password && !(w->style & ES_MULTILINE)) shown.assign(w->text.size(), d->password);
  int fh = FontHeight(w->font);
  int x0 = 2, y = 1;
  if (!(w->style & ES_MULTILINE)) y = int((r.bottom - fh) / 2);
  size_t lineStart = 0;
  if (Multi(w)) {
    std::vector<size_t> starts = LineStarts(shown);
    // The text may have become shorter since `top` was set, so it is clamped before it is used as
    // an index.
    lineStart = starts[size_t(std::clamp(d->top, 0, int(starts.size()) - 1))];
  }
  COLORREF tc = Enabled(w) ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_GRAYTEXT);
  // A scrolled edit shows whole lines: the rest is reached through its bar.
  const bool wholeLines = ShowsBar(w, d);
  // The test is <= so that empty text, or an empty last line after "\r\n", still gets its pass;
  // find then returns npos and the loop ends.
  while (lineStart <= shown.size()) {
    if (wholeLines && y + fh > r.bottom) break;
    size_t nl = (w->style & ES_MULTILINE) ? shown.find(u"\r\n", lineStart) : std::u16string::npos;
    size_t lineEnd = nl == std::u16string::npos ? shown.size() : nl;
    std::u16string_view line = std::u16string_view(shown).substr(lineStart, lineEnd - lineStart);
    // The selection of this line, highlighted while the edit has the focus.
    if (d->focus && d->end > d->start && d->end > lineStart && d->start < lineEnd) {
      // Clips the selection to this line, as offsets within it. For a line from 10 to 20 and a
      // selection from 5 to 14, a is 0 and b is 4. The text before, inside and after is then drawn
      // in three pieces at measured positions.
      size_t a = std::max(d->start, lineStart) - lineStart, b = std::min(d->end, lineEnd) - lineStart;
      int xa = x0 + TextWidth(w->font, line.substr(0, a)), xb = x0 + TextWidth(w->font, line.substr(0, b));
      FillSolid(dc, RECT{xa, y, xb, y + fh}, SysColor(COLOR_HIGHLIGHT));
      DrawTextIn(dc, line.substr(0, a), RECT{x0, y, r.right, y + fh}, DT_NOPREFIX | DT_SINGLELINE, tc);
      DrawTextIn(dc, line.substr(a, b - a), RECT{xa, y, r.right, y + fh}, DT_NOPREFIX | DT_SINGLELINE, SysColor(COLOR_HIGHLIGHTTEXT));
      DrawTextIn(dc, line.substr(b), RECT{xb, y, r.right, y + fh}, DT_NOPREFIX | DT_SINGLELINE, tc);
    } else {
      DrawTextIn(dc, line, RECT{x0, y, r.right, y + fh}, DT_NOPREFIX | DT_SINGLELINE, tc);
    }
    if (nl == std::u16string::npos) break;
    lineStart = nl + 2;
    y += fh;
    if (y >= r.bottom) break;
  }
  // For a single-line edit the loop leaves on its first pass, so y is still the top of its one
  // row.
  if (d->focus && d->start == d->end && !(w->style & ES_MULTILINE)) {
    int cx = x0 + TextWidth(w->font, std::u16string_view(shown).substr(0, d->start));
    FillSolid(dc, RECT{cx, y, cx + 1, y + fh}, tc);
  }
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<EditData>(w);
  size_t len = w->text.size();
  switch (msg) {
    case WM_CREATE:
      if ((w->style & ES_PASSWORD) && !(w->style & ES_MULTILINE)) d->password = u'*';
      return 0;
    case WM_SETTEXT: {
      w->text = std::u16string(WView(reinterpret_cast<LPCWSTR>(lp)));
      d->start = d->end = 0;
      d->top = 0;
      d->modified = false;
      Changed(w);
      return TRUE;
    }
    case EM_GETSEL: {
      // Either pointer may be null. The packed result has 16 bits for each position, so larger
      // ones give -1 while the pointers still receive the full values.
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(d->start);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(d->end);
      if (d->start > 0xFFFF || d->end > 0xFFFF) return -1;
      return MAKELRESULT(WORD(d->start), WORD(d->end));
    }
    case EM_SETSEL: {
      long long a = (long long)(INT_PTR)wp, b = (long long)lp;
      // A start of -1 drops the selection and leaves the caret at its end. Otherwise a negative
      // end means the end of the text, so (0, -1) selects everything; positions past the text are
      // clamped, and (7, 3) is stored as 3 to 7.
      if (a == -1) {
        d->start = d->end;
      } else {
        if (b < 0) b = (long long)len;
        if (a < 0) a = (long long)len;
        size_t s = size_t(std::min<long long>(a, (long long)len)), e = size_t(std::min<long long>(b, (long long)len));
        d->start = std::min(s, e);
        d->end = std::max(s, e);
      }
      InvalidateAll(w);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSel(w, std::u16string(WView(reinterpret_cast<LPCWSTR>(lp))), true);
      return 0;
    case EM_LIMITTEXT:
      d->limit = wp ? size_t(wp) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return LRESULT(d->limit);
    case EM_SETPASSWORDCHAR:
      if (!(w->style & ES_MULTILINE)) {
        d->password = WCHAR(wp);
        if (wp) w->style |= ES_PASSWORD;
        else w->style &= ~DWORD(ES_PASSWORD);
        InvalidateAll(w);
      }
      return 0;
    case EM_GETPASSWORDCHAR:
      return d->password;
    case EM_GETMODIFY:
      return d->modified;
    case EM_SETMODIFY:
      d->modified = wp != 0;
      return 0;
    case EM_SETREADONLY:
      if (wp) w->style |= ES_READONLY;
      else w->style &= ~DWORD(ES_READONLY);
      InvalidateAll(w);
      return TRUE;
    case EM_GETLINECOUNT: {
      if (!(w->style & ES_MULTILINE)) return 1;
      LRESULT n = 1;
      for (size_t at = w->text.find(u"\r\n"); at != std::u16string::npos; at = w->text.find(u"\r\n", at + 2)) ++n;
      return n;
    }
    case EM_GETFIRSTVISIBLELINE:
      return Multi(w) ? d->top : 0;
    case WM_CHAR: {
      WCHAR c = WCHAR(wp);
      // Ctrl with a letter arrives as that letter's number: V is the 22nd, 0x16. These come before
      // the read-only test so that copying and selecting all still work there; WM_PASTE and WM_CUT
      // test the style themselves.
      if (c == 0x16) return Send(w, WM_PASTE, 0, 0);
      if (c == 0x03) return Send(w, WM_COPY, 0, 0);
      if (c == 0x18) return Send(w, WM_CUT, 0, 0);
      if (c == 0x01) {
        d->start = 0;
        d->end = len;
        InvalidateAll(w);
        return 0;
      }
      if (w->style & ES_READONLY) {
        MessageBeep(0);
        return 0;
      }
      if (c == VK_BACK) {
        if (d->start == d->end) {
          if (d->start == 0) return 0;
          // With no selection, the character before the caret becomes one, and a "\r\n" pair goes
          // as a whole, since half of it would no longer count as a line break.
          d->start -= (d->start >= 2 && w->text.compare(d->start - 2, 2, u"\r\n") == 0) ? 2 : 1;
        }
        w->text.erase(d->start, d->end - d->start);
        d->end = d->start;
        d->modified = true;
        Changed(w);
        return 0;
      }
      if (c == u'\r') {
        if (w->style & ES_MULTILINE) ReplaceSel(w, u"\r\n", true);
        return 0;
      }
      if (c < 0x20) return 0;
      if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return 0;
      }
      ReplaceSel(w, std::u16string(1, Cased(w, c)), true);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wp) {
        case VK_LEFT: d->start = d->end = d->start > 0 ? d->start - 1 : 0; break;
        case VK_RIGHT: d->start = d->end = std::min(len, d->end + 1); break;
        case VK_HOME: d->start = d->end = 0; break;
        case VK_END: d->start = d->end = len; break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
          if (!Multi(w)) return 0;
          int page = Lines(w, d).shown;
          MoveLines(w, d, wp == VK_UP ? -1 : wp == VK_DOWN ? 1 : wp == VK_PRIOR ? -page : page);
          break;
        }
        case VK_DELETE:
          if (w->style & ES_READONLY) return 0;
          // Without a selection, the character after the caret is taken as one; at the end of the
          // text nothing happens and no notification goes out.
          if (d->start == d->end && d->end < len) ++d->end;
          if (d->start != d->end) {
            w->text.erase(d->start, d->end - d->start);
            d->end = d->start;
            d->modified = true;
            Changed(w);
          }
          return 0;
        default: return 0;
      }
      RevealCaret(w, d);
      InvalidateAll(w);
      return 0;
    case WM_VSCROLL:
      if (Multi(w)) ScrollTo(w, d, RowBarScroll(Lines(w, d), wp));
      return 0;
    case WM_COPY:
    case WM_CUT:
      // Masked text is kept off the clipboard. In a read-only edit a cut still copies but removes
      // nothing.
      if (d->end > d->start && !d->password) {
        SetClipboardText(std::u16string_view(w->text).substr(d->start, d->end - d->start));
        if (msg == WM_CUT && !(w->style & ES_READONLY)) ReplaceSel(w, u"", true);
      }
      return 0;
    case WM_CLEAR:
      if (d->end > d->start && !(w->style & ES_READONLY)) ReplaceSel(w, u"", true);
      return 0;
    case WM_PASTE: {
      if (w->style & ES_READONLY) return 0;
      std::u16string s = ClipboardText();
      if (!(w->style & ES_MULTILINE)) {
        // A single-line edit takes only the first line: "one\r\ntwo" pastes as "one". If nothing
        // remains, the selection is left alone.
        size_t nl = s.find_first_of(u"\r\n");
        if (nl != std::u16string::npos) s.resize(nl);
      }
      if (!s.empty()) ReplaceSel(w, s, true);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      if (w->dead) return 0;
      if (ShowsBar(w, d) && PointOf(lp).x >= RowBarRect(w).left) {
        ScrollTo(w, d, RowBarClick(w, Lines(w, d), PointOf(lp)));
        return 0;
      }
      // The caret goes to the character boundary nearest the click (first line only for simplicity of
      // single-line edits; a multi-line edit puts it at the end).
      if (w->style & ES_MULTILINE) {
        d->start = d->end = len;
      } else {
        // The 2 is the left margin Paint uses, so x counts from where the text begins.
        int x = GET_X_LPARAM(lp) - 2;
        size_t i = 0;
        while (i < len && TextWidth(w->font, std::u16string_view(w->text).substr(0, i + 1)) <= x) ++i;
        d->start = d->end = i;
      }
      if (msg == WM_LBUTTONDBLCLK) {
        d->start = 0;
        d->end = len;
      }
      InvalidateAll(w);
      return 0;
    }
    case WM_SETFOCUS:
      d->focus = true;
      InvalidateAll(w);
      Notify(w, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d->focus = false;
      InvalidateAll(w);
      Notify(w, EN_KILLFOCUS);
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, Paint);
}

}  // namespace kvp::ui
