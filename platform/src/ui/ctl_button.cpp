// Buttons (push, default push, check boxes, radio buttons, group boxes, owner-drawn) and statics (texts,
// pictures, icons, rectangles).
#include <cstring>

#include "ctl_common.h"

namespace kvp::ui {
namespace {

// State of one button, created by the first DataOf call for its window. The image stays the
// caller's: BM_SETIMAGE returns the previous handle and nothing here deletes either one.
struct ButtonData : ControlData {
  UINT check = BST_UNCHECKED;
  bool pushed = false, focus = false;
  HANDLE image = nullptr;
};

// The button types are whole values under BS_TYPEMASK, not bits to test one by one; flags such as
// BS_BITMAP and BS_NOTIFY lie outside the mask.
DWORD TypeOf(Window* w) { return w->style & BS_TYPEMASK; }
bool IsCheck(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// The radio buttons of w's group: from the sibling that starts the group (WS_GROUP) to the next one.
std::vector<Window*> GroupOf(Window* w) {
  // Needs w to be listed among its parent's children. With children A (WS_GROUP), B, C, D
  // (WS_GROUP), asking for C walks back to A and collects A, B, C. If no earlier sibling has
  // WS_GROUP, the group starts at the first child. Controls of other kinds are collected too, so
  // the caller has to filter.
  std::vector<Window*> out;
  if (!w->parent) return out;
  auto& v = w->parent->children;
  size_t i = size_t(std::find(v.begin(), v.end(), w) - v.begin());
  size_t start = i;
  while (start > 0 && !(v[start]->style & WS_GROUP)) --start;
  for (size_t k = start; k < v.size(); ++k) {
    // The k > start test keeps the starting sibling's own WS_GROUP from ending the group at once.
    if (k > start && (v[k]->style & WS_GROUP)) break;
    out.push_back(v[k]);
  }
  return out;
}

// Finishes a click from the mouse or the space bar. The new check state is stored before the
// parent is told, so a BN_CLICKED handler that asks BM_GETCHECK gets the new value. The types
// without AUTO only notify and leave the check to their owner.
void Clicked(Window* w) {
  Pin pin(w);
  auto* d = DataOf<ButtonData>(w);
  switch (TypeOf(w)) {
    case BS_AUTOCHECKBOX: d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate, unchecked.
    case BS_AUTO3STATE: d->check = (d->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      // The siblings are cleared through BM_SETCHECK, which repaints them but sends no BN_CLICKED;
      // only the clicked button notifies.
      for (Window* s : GroupOf(w))
        if (s != w && s->cls->kind == ControlKind::kButton && IsRadio(TypeOf(s))) Send(s, BM_SETCHECK, BST_UNCHECKED, 0);
      d->check = BST_CHECKED;
      break;
  }
  InvalidateAll(w);
  Notify(w, BN_CLICKED);
}

void CheckMark(HDC dc, RECT box, COLORREF c) {
  // A tick: down from the left third, up to the top right.
  int x0 = int(box.left) + 3, y0 = int(box.top) + 6;
  // Three columns, each one pixel lower than the last and three pixels thick. With the second
  // stroke, the tick covers columns and rows 3 to 10 of the 13-pixel box.
  for (int i = 0; i < 3; ++i)
    for (int t = 0; t < 3; ++t) FillSolid(dc, RECT{x0 + i, y0 + i + t, x0 + i + 1, y0 + i + t + 1}, c);
  // Five columns rising one pixel each, starting one pixel above where the first stroke ended.
  for (int i = 0; i < 5; ++i)
    for (int t = 0; t < 3; ++t) FillSolid(dc, RECT{x0 + 3 + i, y0 + 1 - i + t, x0 + 4 + i, y0 + 2 - i + t}, c);
}

void PaintButton(Window* w, HDC dc) {
  auto* d = DataOf<ButtonData>(w);
  RECT r = ClientRect(w);
  DWORD t = TypeOf(w);
  COLORREF tc = TextColour(w);
  if (t == BS_OWNERDRAW) {
    UINT state = (d->pushed ? ODS_SELECTED : 0) | (d->focus ? ODS_FOCUS : 0) | (Enabled(w) ? 0 : ODS_DISABLED);
    OwnerDraw(w, ODT_BUTTON, 0, ODA_DRAWENTIRE, state, dc, r, 0);
    return;
  }
  if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON) {
    FillRect(dc, &r, ParentBrush(w, WM_CTLCOLORBTN, dc, COLOR_BTNFACE));
    RECT face = r;
    // The default button gives up one pixel on each side to a dark frame; face, edge and focus
    // rectangle are then laid out inside it.
    if (t == BS_DEFPUSHBUTTON) {
      FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
      face = RECT{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    }
    FillSolid(dc, face, SysColor(COLOR_BTNFACE));
    Edge3d(dc, face, d->pushed);
    RECT tr = face;
    // Moves the content one pixel right and down while the button is held, without changing its
    // size.
    if (d->pushed) tr = RECT{tr.left + 1, tr.top + 1, tr.right + 1, tr.bottom + 1};
    if (d->image && (w->style & BS_BITMAP)) DrawBitmapAt(dc, static_cast<HBITMAP>(d->image), int(tr.left) + 3, int(tr.top) + 3);
    else DrawTextIn(dc, w->text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, tc);
    if (d->focus) {
      RECT f{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
      DrawFocusRect(dc, &f);
    }
    return;
  }
  int fh = FontHeight(w->font);
  // A group box frames the controls inside it: it paints its frame and caption, never over its interior.
  if (t != BS_GROUPBOX) FillRect(dc, &r, ParentBrush(w, WM_CTLCOLORSTATIC, dc, COLOR_BTNFACE));
  if (t == BS_GROUPBOX) {
    // The frame starts half a text line down, so the caption sits across its top edge: with a font
    // height of 16 the line is at 8.
    int y = fh / 2;
    RECT frame{r.left, r.top + y, r.right, r.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inner{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    if (!w->text.empty()) {
      // A patch of face colour breaks the frame behind the caption, with two pixels to spare on
      // each side. A text 40 wide gets a patch from 8 to 52 and starts at 10.
      RECT tr{r.left + 8, r.top, r.left + 8 + TextWidth(w->font, w->text) + 4, r.top + fh};
      FillSolid(dc, tr, SysColor(COLOR_BTNFACE));
      tr.left += 2;
      DrawTextIn(dc, w->text, tr, DT_SINGLELINE, tc);
    }
    return;
  }
  // Centres the 13-pixel box vertically: in a client 20 high it runs from 3 to 16.
  int top = int(r.top + (r.bottom - r.top - 13) / 2);
  RECT box{r.left, top, r.left + 13, top + 13};
  if (IsRadio(t)) {
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        // Squared distance from the centre of a 12 by 12 grid. Pixel (5,5) gives 0.5 and belongs
        // to the dot, (0,5) gives 30.5 and falls in the ring, (0,0) gives 60.5 and is left
        // unpainted.
        double dx = x - 5.5, dy = y - 5.5, dist = dx * dx + dy * dy;
        // 0xFFFFFFFF marks a pixel outside the circle, where the parent's background must stay
        // visible.
        COLORREF c = dist <= 20 ? SysColor(COLOR_WINDOW) : dist <= 36 ? SysColor(COLOR_BTNSHADOW) : 0xFFFFFFFF;
        if (d->check == BST_CHECKED && dist <= 6.5) c = tc;
        if (c != 0xFFFFFFFF) FillSolid(dc, RECT{box.left + x, box.top + y, box.left + x + 1, box.top + y + 1}, c);
      }
  } else {
    FillSolid(dc, box, d->check == BST_INDETERMINATE ? SysColor(COLOR_BTNFACE) : SysColor(COLOR_WINDOW));
    Edge3d(dc, box, true);
    if (d->check != BST_UNCHECKED) CheckMark(dc, box, d->check == BST_INDETERMINATE ? SysColor(COLOR_GRAYTEXT) : tc);
  }
  // The text starts 17 pixels in: 13 for the box and a gap of 4.
  RECT tr{r.left + 17, r.top, r.right, r.bottom};
  DrawTextIn(dc, w->text, tr, DT_VCENTER | DT_SINGLELINE, tc);
  if (d->focus) {
    // The focus rectangle hugs the text rather than the whole control, one pixel beyond it on each
    // side.
    RECT f{tr.left - 1, int(r.top + (r.bottom - r.top - fh) / 2) - 1, tr.left + TextWidth(w->font, w->text) + 1,
           int(r.top + (r.bottom - r.top + fh) / 2) + 1};
    DrawFocusRect(dc, &f);
  }
}

// ownsBitmap is true only for a bitmap that WM_CREATE loaded itself; it decides whether the handle
// is deleted on replacement and on destruction.
struct StaticData : ControlData {
  HANDLE image = nullptr;
  bool ownsBitmap = false;
};

void PaintStatic(Window* w, HDC dc) {
  auto* d = DataOf<StaticData>(w);
  RECT r = ClientRect(w);
  DWORD t = w->style & SS_TYPEMASK;
  // The types handled in this switch return before the parent is asked for a background brush.
  switch (t) {
    case SS_OWNERDRAW:
      OwnerDraw(w, ODT_STATIC, 0, ODA_DRAWENTIRE, Enabled(w) ? 0 : ODS_DISABLED, dc, r, 0);
      return;
    case SS_BLACKRECT: FillSolid(dc, r, SysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillSolid(dc, r, SysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillSolid(dc, r, SysColor(COLOR_WINDOW)); return;
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_ETCHEDFRAME: Edge3d(dc, r, true); return;
  }
  FillRect(dc, &r, ParentBrush(w, WM_CTLCOLORSTATIC, dc, COLOR_BTNFACE));
  if (t == SS_BITMAP) {
    if (d->image) DrawBitmapAt(dc, static_cast<HBITMAP>(d->image), 0, 0);
    return;
  }
  if (t == SS_ICON) {
    if (d->image) DrawIcon(dc, 0, 0, static_cast<HICON>(d->image));
    return;
  }
  UINT fmt = (t == SS_CENTER ? DT_CENTER : t == SS_RIGHT ? DT_RIGHT : DT_LEFT) | ((w->style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
  // Only these three types wrap at word ends; the remaining text types get no DT_WORDBREAK.
  if (t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT) fmt |= DT_WORDBREAK;
  DrawTextIn(dc, w->text, r, fmt, TextColour(w));
}

// Resizes the window so that its client area matches the picture, keeping the top left corner: a
// 32 by 32 icon with insets of 1 makes it 34 by 34. When no width is found, the rectangle stays as
// it was.
void FitToImage(Window* w) {
  LONG cw = 0, ch = 0;
  auto* d = DataOf<StaticData>(w);
  IconDesc ic;
  int bw = 0, bh = 0;
  if ((w->style & SS_TYPEMASK) == SS_BITMAP && BitmapExtent(static_cast<HBITMAP>(d->image), &bw, &bh)) cw = bw, ch = bh;
  else if ((w->style & SS_TYPEMASK) == SS_ICON && IconDescribe(static_cast<HICON>(d->image), &ic)) cw = ic.width, ch = ic.height;
  if (!cw) return;
  RECT ins = ClientInsets(w);
  w->rect.right = w->rect.left + cw + ins.left + ins.right;
  w->rect.bottom = w->rect.top + ch + ins.top + ins.bottom;
}

}  // namespace

// A press sets pushed and takes the capture; the release clears both and calls Clicked only if the
// pointer is still inside. Losing the focus or the capture in between cancels the press without a
// click.
LRESULT ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<ButtonData>(w);
  DWORD t = TypeOf(w);
  switch (msg) {
    case BM_GETCHECK:
      return (IsCheck(t) || IsRadio(t)) ? d->check : 0;
    case BM_SETCHECK:
      if (IsCheck(t) || IsRadio(t)) {
        UINT v = UINT(wp);
        // Only the three-state types can hold the indeterminate value; for the others it becomes
        // checked, as does any value above it.
        if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
        d->check = v > BST_INDETERMINATE ? BST_CHECKED : v;
        InvalidateAll(w);
      }
      return 0;
    case BM_GETSTATE:
      return d->check | (d->pushed ? BST_PUSHED : 0) | (d->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      d->pushed = wp != 0;
      InvalidateAll(w);
      return 0;
    case BM_SETSTYLE:
      // Replaces only the low word, so window styles in the high word, such as WS_GROUP, survive.
      w->style = (w->style & ~0xFFFFu) | LOWORD(wp);
      InvalidateAll(w);
      return 0;
    case BM_CLICK:
      if (!Enabled(w)) return 0;
      // Goes through the same path as a real click, focus and capture included. The zero position
      // is the client's top left corner, which passes the InClient test unless the client is
      // empty.
      Send(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (!w->dead) Send(w, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = d->image;
      d->image = reinterpret_cast<HANDLE>(lp);
      InvalidateAll(w);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(d->image);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (t == BS_GROUPBOX) return 0;
      if (GetFocus() != h) SetFocus(h);
      // SetFocus runs other windows' handlers before it returns, and one of them may have
      // destroyed this button.
      if (w->dead) return 0;
      SetCapture(h);
      d->pushed = true;
      InvalidateAll(w);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) {
        // The flag is saved and cleared before ReleaseCapture, so the WM_CAPTURECHANGED this
        // causes finds no press left to cancel.
        bool was = d->pushed;
        d->pushed = false;
        ReleaseCapture();
        InvalidateAll(w);
        if (was && InClient(w, PointOf(lp))) Clicked(w);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && t != BS_GROUPBOX) {
        d->pushed = true;
        InvalidateAll(w);
      }
      return 0;
    case WM_KEYUP:
      // Needs a press still pending: a space released after the focus came back from elsewhere
      // does not click.
      if (wp == VK_SPACE && d->pushed) {
        d->pushed = false;
        Clicked(w);
      }
      return 0;
    case WM_SETFOCUS:
      d->focus = true;
      InvalidateAll(w);
      if (w->style & BS_NOTIFY) Notify(w, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      d->focus = false;
      if (d->pushed) {
        d->pushed = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      InvalidateAll(w);
      if (w->style & BS_NOTIFY) Notify(w, BN_KILLFOCUS);
      return 0;
    case WM_CAPTURECHANGED:
      // The message's lp names the window that gains the capture; a press is dropped only when
      // that is another window.
      if (reinterpret_cast<HWND>(lp) != h && d->pushed && GetCapture() != h) {
        d->pushed = false;
        InvalidateAll(w);
      }
      return 0;
    case WM_NCHITTEST:
      // A group box lets the mouse through to the controls it surrounds.
      return t == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcW(h, msg, wp, lp);
  }
  return ControlDefault(w, msg, wp, lp, PaintButton);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(h);
  if (!w) return 0;
  auto* d = DataOf<StaticData>(w);
  DWORD t = w->style & SS_TYPEMASK;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      // A picture static names its picture by the text: an id, "#id" or a name in the creating module.
      if ((t == SS_BITMAP || t == SS_ICON) && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || cs->lpszName[0])) {
        if (t == SS_BITMAP) {
          d->image = LoadBitmapW(cs->hInstance, cs->lpszName);
          d->ownsBitmap = d->image != nullptr;
        } else {
          // An icon from LoadIconW is shared and must not be destroyed, so ownsBitmap stays false.
          d->image = LoadIconW(cs->hInstance, cs->lpszName);
        }
        // The text was the picture's name, not a caption, so it is dropped once used.
        if (!IS_INTRESOURCE(cs->lpszName)) w->text.clear();
        FitToImage(w);
      }
      return 0;
    }
    case WM_NCDESTROY:
      if (d->ownsBitmap && d->image) DeleteObject(d->image);
      d->image = nullptr;
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = d->image;
      // STM_SETICON carries its handle in wp, STM_SETIMAGE in lp.
      d->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? HANDLE(wp) : HANDLE(lp));
      // The static gives back what it loaded itself; a picture set by the caller stays the caller's.
      if (d->ownsBitmap && old && old != d->image) {
        DeleteObject(old);
        // The old handle has just been deleted, so the sender gets null instead of it.
        old = nullptr;
      }
      // Whatever is set now belongs to the caller, and WM_NCDESTROY will leave it alone.
      d->ownsBitmap = false;
      FitToImage(w);
      InvalidateAll(w);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(d->image);
    case WM_NCHITTEST:
      // Without SS_NOTIFY the static is transparent to the mouse, and clicks reach what lies
      // beneath it.
      return (w->style & SS_NOTIFY) ? DefWindowProcW(h, msg, wp, lp) : HTTRANSPARENT;
    case WM_LBUTTONUP:
      if (w->style & SS_NOTIFY) Notify(w, STN_CLICKED);
      return 0;
  }
  return ControlDefault(w, msg, wp, lp, PaintStatic);
}

}  // namespace kvp::ui
