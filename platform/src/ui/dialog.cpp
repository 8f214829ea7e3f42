// Dialogs from templates, the dialog class's own handling, dialog item helpers, message boxes and the
// recorded help viewer.
#include <algorithm>
#include <cstring>

#include "ui_internal.h"

namespace kvp::ui {
namespace {

// Builds dialogs and message boxes out of ordinary windows, runs the modal ones and gives the
// dialog class its default behaviour. The template entry points decode into a DialogDesc and pass
// it to Modal or Modeless, which both use Build to create the window, its controls and the first
// focus. Messages then reach DefDlgProcW, which asks the dialog procedure kept in the window's
// extra bytes before it acts itself. EndDialog merely marks the window as ended and stores the
// result; Modal and MessageBoxW destroy it after RunModal returns. MessageBoxW lays out its own
// controls and shares this path, with BoxProc as its procedure.
constexpr size_t kIndirectTemplateBound = size_t(1) << 20;

// Null when the window's extra bytes are too few to hold the dialog slots, or when no procedure
// was given; DefDlgProcW then goes straight to its defaults. The pointer is copied out with memcpy
// because the bytes are plain storage, without a typed object in them.
DLGPROC ProcOf(Window* w) {
  if (w->extra.size() < DWLP_USER + sizeof(LONG_PTR)) return nullptr;
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + DWLP_DLGPROC, sizeof v);
  return reinterpret_cast<DLGPROC>(v);
}

// Reads the value a dialog procedure leaves in DWLP_MSGRESULT; a window without room for it yields
// 0.
LONG_PTR MsgResult(Window* w) {
  LONG_PTR v = 0;
  if (w->extra.size() >= sizeof v) std::memcpy(&v, w->extra.data() + DWLP_MSGRESULT, sizeof v);
  return v;
}

// The numbers are the predefined class atoms of the dialog template format. Another value falls
// back to the class name, whose pointer belongs to `it` and lives as long as it does.
const char16_t* ItemClass(const DialogItem& it) {
  switch (it.classAtom) {
    case 0x80: return WC_BUTTONW;
    case 0x81: return WC_EDITW;
    case 0x82: return WC_STATICW;
    case 0x83: return WC_LISTBOXW;
    case 0x84: return WC_SCROLLBARW;
    case 0x85: return WC_COMBOBOXW;
  }
  return it.className.c_str();
}

// Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
// height. MulDiv rounds to the nearest pixel: if the base width were 6, 7 units would be 10.5 and
// come out as 11.
int Dx(int du) { return MulDiv(du, kBaseX, 4); }
int Dy(int du) { return MulDiv(du, kBaseY, 8); }

// A control the keyboard can reach: a tab stop of its own that is shown and enabled (the dialog itself
// may still be hidden while it is being built).
bool TabStop(Window* c) { return (c->style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE); }

Window* FirstTabStop(Window* d) {
  for (Window* c : d->children)
    if (TabStop(c)) return c;
  return nullptr;
}

// The dialog manager's own focus moves (the first control, TAB): an edit taking the focus this way has
// its whole text selected, so what the user types next replaces it.
void DialogFocus(HWND control) {
  SetFocus(control);
  Window* c = Peek(control);
  if (c && !c->dead && GetFocus() == control && c->cls->kind == ControlKind::kEdit) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Creates the window hidden, then the controls, then sends WM_INITDIALOG; the callers decide when
// to show it. Returns null if the owner is not valid, a control can't be created, or a handler
// destroys the dialog on the way.
HWND Build(HINSTANCE instance, const DialogDesc& d, HWND owner, DLGPROC proc, LPARAM param) {
  Window* ow = owner ? FromHandle(owner) : nullptr;
  if (owner && !ow) return nullptr;
  // Without this the dialog would appear empty and fill up control by control.
  DWORD style = d.style & ~DWORD(WS_VISIBLE);
  RECT ins{};
  {
    // A Window that is never created, used just to ask how much the frame takes for these styles.
    // The template gives the client size, and the window has to be larger by that much: a client
    // of 200 by 100 with insets 3, 22, 3 and 3 needs 206 by 125.
    Window probe;
    probe.style = style;
    probe.exStyle = d.exStyle;
    ins = ClientInsets(&probe);
  }
  int cw = Dx(d.cx), ch = Dy(d.cy);
  int ww = cw + int(ins.left + ins.right), wh = ch + int(ins.top + ins.bottom);
  int x = Dx(d.x), y = Dy(d.y);
  // A child keeps the template position, which is relative to its parent. Others are centred over
  // the owner, or over the screen less 40 at the bottom, with DS_CENTER or at 0,0; otherwise the
  // position counts from the owner's client origin. In an area from 0 to 1000, a width of 206
  // starts at 397.
  if (!(style & WS_CHILD)) {
    POINT base{0, 0};
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 40};
    if (ow) {
      base = ClientOrigin(ow);
      area = ScreenRect(ow);
    }
    if ((d.style & DS_CENTER) || (d.x == 0 && d.y == 0)) {
      x = int(area.left + (area.right - area.left - ww) / 2);
      y = int(area.top + (area.bottom - area.top - wh) / 2);
    } else {
      x += int(base.x);
      y += int(base.y);
    }
  }
  std::u16string cls = d.className.empty() ? std::u16string(WC_DIALOGW) : d.className;
  HWND h = CreateWindowExW(d.exStyle, cls.c_str(), d.caption.c_str(), style, x, y, ww, wh, owner, nullptr, instance, nullptr);
  Window* w = Peek(h);
  if (!w) return nullptr;
  Pin pin(w);
  w->dialog = true;
  w->font = DefaultFont();
  // The procedure is stored after CreateWindowExW, so it can't see the messages sent during
  // creation; its first ones come while the controls are being made, before WM_INITDIALOG.
  if (w->extra.size() >= DWLP_USER + sizeof(LONG_PTR)) {
    LONG_PTR p = reinterpret_cast<LONG_PTR>(proc);
    std::memcpy(w->extra.data() + DWLP_DLGPROC, &p, sizeof p);
  }
  for (const DialogItem& it : d.items) {
    // A text given as a number is passed on as a resource ordinal, not as a string.
    LPCWSTR text = it.textId ? MAKEINTRESOURCEW(it.textId) : it.text.c_str();
    HWND c = CreateWindowExW(it.exStyle, ItemClass(it), text, it.style | WS_CHILD, Dx(it.x), Dy(it.y), Dx(it.cx), Dy(it.cy), h,
                             reinterpret_cast<HMENU>(ULONG_PTR(WORD(it.id))), instance, nullptr);
    // Creating a control can run the dialog procedure, which may destroy the dialog.
    if (w->dead) return nullptr;
    if (!c) {
      // DestroyWindow may overwrite the last error, so the reason for the failed control is put
      // back for the caller.
      DWORD err = GetLastError();
      DestroyWindow(h);
      SetLastError(err);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), 0);
  }
  Window* first = FirstTabStop(w);
  // The dialog procedure sees the first tab stop in wParam. A nonzero answer accepts it as the
  // focus; zero means that the procedure has dealt with the focus itself.
  LRESULT r = Send(w, WM_INITDIALOG, reinterpret_cast<WPARAM>(first ? first->h : nullptr), param);
  if (w->dead) return nullptr;
  if (r && first && Peek(first->h) && !first->dead) DialogFocus(first->h);
  return h;
}

// Decoding is bounded by the size of the resource. A missing resource leaves the error of
// FindResourceW in place, while one that can't be locked or decoded sets ERROR_INVALID_DATA.
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, DialogDesc* d) {
  HRSRC r = FindResourceW(instance, name, RT_DIALOG);
  if (!r) return false;
  const void* p = LockResource(LoadResource(instance, r));
  if (!p || !DecodeDialogTemplate(p, SizeofResource(instance, r), d)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// What a modal window does to its owner: disabled while the window is up; enabled, active and focused as
// before once it has gone.
class OwnerHold {
 public:
  // The focus is noted before the owner is disabled, as disabling can move it. An owner that was
  // already disabled is remembered as such, so a nested modal window doesn't enable it while the
  // outer one is still up.
  explicit OwnerHold(HWND top) : top_(top), focus_(GetFocus()) {
    disabled_ = top && IsWindowEnabled(top);
    if (disabled_) EnableWindow(top, FALSE);
  }
  // The owner is enabled first, since a disabled window can't take the focus. The old focus is
  // restored only if it lies in the owner and is enabled; an owner destroyed meanwhile is left
  // alone.
  ~OwnerHold() {
    if (!top_ || !IsWindow(top_)) return;
    if (disabled_) EnableWindow(top_, TRUE);
    SetActiveWindow(top_);
    if (focus_ && (focus_ == top_ || IsChild(top_, focus_)) && IsWindowEnabled(focus_)) SetFocus(focus_);
  }
  OwnerHold(const OwnerHold&) = delete;
  OwnerHold& operator=(const OwnerHold&) = delete;

 private:
  HWND top_, focus_;
  bool disabled_ = false;
};

// Returns -1 when the dialog couldn't be built, otherwise the result of RunModal.
INT_PTR Modal(HINSTANCE instance, const DialogDesc& d, HWND owner, DLGPROC proc, LPARAM param) {
  // A modal dialog is a pop-up owned by the top-level window of the given owner.
  Window* ow = owner ? FromHandle(owner) : nullptr;
  if (owner && !ow) return -1;
  HWND top = ow ? TopLevelOf(ow)->h : nullptr;
  DialogDesc dd = d;
  // A child window can't have an owner, so the template's child style is exchanged for a pop-up
  // one.
  if (dd.style & WS_CHILD) dd.style = (dd.style & ~DWORD(WS_CHILD)) | WS_POPUP;
  // Declared before Build so that the owner is disabled while WM_INITDIALOG runs, and enabled only
  // after the dialog has been destroyed below.
  OwnerHold hold(top);
  HWND h = Build(instance, dd, top, proc, param);
  Window* w = Peek(h);
  if (!w) return -1;
  Pin pin(w);
  // EndDialog may have been called during WM_INITDIALOG; the dialog is then not shown at all.
  if (!w->ended) ShowWindow(h, SW_SHOW);
  INT_PTR result = RunModal(w);
  DWORD err = GetLastError();
  if (!w->dead) DestroyWindow(h);
  SetLastError(err);
  return result;
}

// Leaves the owner enabled. Build hides every dialog, so the template's WS_VISIBLE is honoured
// here, after WM_INITDIALOG.
HWND Modeless(HINSTANCE instance, const DialogDesc& d, HWND parent, DLGPROC proc, LPARAM param) {
  HWND h = Build(instance, d, parent, proc, param);
  if (h && (d.style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
  return h;
}

// ---- message boxes ----------------------------------------------------------------------------------------------

struct BoxButton {
  int id;
  const char16_t* text;
};

// The order is the one on screen from left to right, and the one by which MB_DEFMASK counts. An
// unknown type gives an empty list, which MessageBoxW refuses.
std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return {{IDOK, u"OK"}};
    case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
  }
  return {};
}

// The id of a button is the answer, and it counts only if the box's type has that button. Other
// commands are still reported as handled, so Escape in a Yes/No box does nothing.
INT_PTR BoxProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  Window* w = Peek(h);
  if (!w) return FALSE;
  int id = LOWORD(wp);
  for (const BoxButton& b : ButtonsOf(w->boxType))
    if (b.id == id) {
      EndDialog(h, id);
      return TRUE;
    }
  // Escape or the close box: Cancel where there is one; a lone OK answers OK; otherwise nothing.
  if (id == IDCANCEL && (w->boxType & MB_TYPEMASK) == MB_OK) EndDialog(h, IDOK);
  return TRUE;
}

}  // namespace
}  // namespace kvp::ui

using namespace kvp;
using namespace kvp::ui;

KVAPI INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DialogDesc d;
  if (!LoadTemplate(instance, name, &d)) return -1;
  return Modal(instance, d, owner, proc, param);
}

KVAPI INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  DialogDesc d;
  // An indirect template comes without a size, so the decoder gets a fixed bound of 1 MiB instead
  // of a real length.
  if (!tmpl || !DecodeDialogTemplate(tmpl, kIndirectTemplateBound, &d)) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  return Modal(instance, d, owner, proc, param);
}

KVAPI HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  DialogDesc d;
  if (!LoadTemplate(instance, name, &d)) return nullptr;
  return Modeless(instance, d, parent, proc, param);
}

KVAPI HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* tmpl, HWND parent, DLGPROC proc, LPARAM param) {
  DialogDesc d;
  if (!tmpl || !DecodeDialogTemplate(tmpl, kIndirectTemplateBound, &d)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return Modeless(instance, d, parent, proc, param);
}

// Doesn't destroy the window, so a dialog procedure may go on using it after the call. A modal
// dialog is destroyed in Modal once its loop ends; a modeless one stays hidden until its program
// destroys it.
KVAPI BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = FromHandle(dialog);
  if (!w) return FALSE;
  if (!w->dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->ended = true;
  w->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// A nonzero answer from the dialog procedure means that the message is handled, and the message's
// real result is then taken from DWLP_MSGRESULT. A zero answer leads on to the defaults below.
KVAPI LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Peek(dialog);
  if (!w) return 0;
  Pin pin(w);
  DLGPROC proc = ProcOf(w);
  if (proc) {
    INT_PTR r = proc(dialog, msg, wParam, lParam);
    if (w->dead) return r;
    if (r) {
      switch (msg) {
        // For these messages the answer is itself the result (a brush, or whether to set the
        // focus), so DWLP_MSGRESULT isn't consulted.
        case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
          return r;
      }
      return MsgResult(w);
    }
  }
  switch (msg) {
    case WM_INITDIALOG:
      // Reached with a procedure only when it returned zero, which must go back unchanged so that
      // Build leaves the focus alone. Without a procedure the first tab stop gets it.
      return proc ? 0 : TRUE;
    case WM_CLOSE: {
      // Closing is turned into a Cancel command, and the dialog procedure decides whether the
      // dialog ends. The command is sent even when there is no such button, with a null handle.
      Window* cancel = FindDescendantById(w, IDCANCEL);
      Send(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->h : nullptr));
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r = ClientRect(w);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NEXTDLGCTL: {
      // With lParam set, wParam is the control to go to; otherwise wParam tells the direction,
      // nonzero meaning the previous tab stop. A target outside the dialog is ignored.
      HWND to = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
      if (to && (to == dialog || IsChild(dialog, to))) DialogFocus(to);
      return 0;
    }
    case DM_GETDEFID:
      // The high word tells "no default button" apart from a button whose id is 0.
      for (Window* c : w->children)
        if (c->cls->kind == ControlKind::kButton && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          return MAKELRESULT(WORD(c->id), DC_HASDEFID);
      return 0;
    case DM_SETDEFID:
      // Keeps a single default look: with OK as the default, naming Cancel turns OK into a plain
      // push button and Cancel into the default one. Check boxes, radio buttons and other button
      // types keep their style.
      for (Window* c : w->children) {
        if (c->cls->kind != ControlKind::kButton) continue;
        DWORD t = c->style & BS_TYPEMASK;
        if (c->id == LONG_PTR(wParam) && t == BS_PUSHBUTTON) SendMessageW(c->h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        else if (c->id != LONG_PTR(wParam) && t == BS_DEFPUSHBUTTON) SendMessageW(c->h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      }
      return TRUE;
  }
  return DefWindowProcW(dialog, msg, wParam, lParam);
}

// TRUE means that the message was used up here, dispatched or acted on, and the caller must not
// dispatch it again. FALSE means that it isn't for this dialog.
KVAPI BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  Window* d = Peek(dialog);
  if (!d || !msg || !msg->hwnd) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    Window* f = Peek(GetFocus());
    switch (msg->wParam) {
      case VK_RETURN: {
        // Such an edit wants Enter as a new line, so the key leaves the switch and is dispatched
        // like other input.
        if (f && f->cls->kind == ControlKind::kEdit && (f->style & ES_MULTILINE) && (f->style & ES_WANTRETURN)) break;
        int id = IDOK;
        Window* b = nullptr;
        // A focused push button takes Enter ahead of the default button. With neither, the command
        // is IDOK with a null handle.
        if (f && f->cls->kind == ControlKind::kButton && ((f->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)) {
          b = f;
          id = int(f->id);
        } else if (LRESULT def = Send(d, DM_GETDEFID, 0, 0); HIWORD(def) == DC_HASDEFID) {
          id = LOWORD(def);
          b = FindDescendantById(d, id);
        }
        // Enter must not trigger what a click couldn't: a disabled button beeps and the key is
        // used up.
        if (b && !Enabled(b)) {
          MessageBeep(0);
          return TRUE;
        }
        Send(d, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(b ? b->h : nullptr));
        return TRUE;
      }
      case VK_ESCAPE: {
        Window* c = FindDescendantById(d, IDCANCEL);
        Send(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(c ? c->h : nullptr));
        return TRUE;
      }
      case VK_TAB:
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE)) DialogFocus(next);
        return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// Looks at direct children only and returns the first with the id, so controls inside a nested
// window are not found.
KVAPI HWND GetDlgItem(HWND dialog, int id) {
  Window* d = FromHandle(dialog);
  if (!d) return nullptr;
  for (Window* c : d->children)
    if (int(c->id) == id) return c->h;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

KVAPI UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int count) {
  // Emptied first, so that a missing control leaves a valid empty string in the buffer.
  if (text && count > 0) text[0] = 0;
  HWND c = GetDlgItem(dialog, id);
  return c ? UINT(GetWindowTextW(c, text, count)) : 0;
}

KVAPI BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

// Returns 0 both for the number 0 and on failure; `translated` tells them apart, as it becomes
// TRUE only at the very end. Leading blanks are skipped, but any other character that isn't a
// digit, a trailing blank included, fails the whole text.
KVAPI UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  WCHAR buf[64];
  if (!GetDlgItemTextW(dialog, id, buf, 64)) return 0;
  std::u16string_view s = WView(buf);
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  bool neg = false;
  if (isSigned && !s.empty() && s.front() == u'-') {
    neg = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  unsigned long long v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + unsigned(c - u'0');
    // Checked after each digit, so `v` can't overflow however long the text is. The signed limit
    // is one above the largest positive value so that "-2147483648" passes; the same digits
    // without the sign are refused after the loop.
    if (v > (isSigned ? 0x80000000ULL : 0xFFFFFFFFULL)) return 0;
  }
  if (isSigned && !neg && v > 0x7FFFFFFF) return 0;
  if (translated) *translated = TRUE;
  return neg ? UINT(-(long long)v) : UINT(v);
}

KVAPI BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  std::string s = isSigned ? std::to_string(int(value)) : std::to_string(value);
  std::u16string w(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, w.c_str());
}

KVAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

KVAPI UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? UINT(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

KVAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  Window* d = FromHandle(dialog);
  if (!d) return FALSE;
  // Goes by id, not by group: buttons with ids from `first` to `last` are cleared except `check`.
  // If `check` lies outside that range, they all end up cleared.
  for (Window* c : d->children)
    if (c->id >= first && c->id <= last) SendMessageW(c->h, BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

KVAPI LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

KVAPI HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = FromHandle(dialog);
  if (!d) return nullptr;
  std::vector<Window*> stops;
  for (Window* c : d->children)
    if (TabStop(c)) stops.push_back(c);
  if (stops.empty()) return nullptr;
  auto it = std::find_if(stops.begin(), stops.end(), [&](Window* c) { return c->h == control; });
  // A control that is no tab stop, or none at all, starts at the near end: the first stop going
  // forward, the last going back.
  if (it == stops.end()) return (previous ? stops.back() : stops.front())->h;
  size_t i = size_t(it - stops.begin());
  size_t n = stops.size();
  // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
  // zero: with 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
  return stops[previous ? (i + n - 1) % n : (i + 1) % n]->h;
}

KVAPI HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = FromHandle(dialog);
  Window* c = Peek(control);
  if (!d || !c || c->parent != d) return nullptr;
  auto& v = d->children;
  size_t i = size_t(std::find(v.begin(), v.end(), c) - v.begin());
  // A group runs from a child with WS_GROUP up to the next one, or to the ends of the child list.
  // With the style on children 2 and 5, child 4 belongs to 2..4; forward from it wraps to 2, and
  // back gives 3.
  size_t start = i;
  while (start > 0 && !(v[start]->style & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < v.size() && !(v[end]->style & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t k = 1; k < n; ++k) {
    size_t j = previous ? start + (i - start + n - k) % n : start + (i - start + k) % n;
    if (Visible(v[j]) && Enabled(v[j])) return v[j]->h;
  }
  // No other control in the group can take the focus, so the answer is the starting one.
  return control;
}

KVAPI BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!FromHandle(dialog) || !rect) return FALSE;
  rect->left = Dx(int(rect->left));
  rect->right = Dx(int(rect->right));
  rect->top = Dy(int(rect->top));
  rect->bottom = Dy(int(rect->bottom));
  return TRUE;
}

KVAPI LONG GetDialogBaseUnits(void) { return MAKELONG(kBaseX * 4 / 3, kBaseY); }

// Returns the id of the chosen button, or 0 when the box can't be made or ends without a positive
// result.
KVAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::vector<BoxButton> buttons = ButtonsOf(type);
  if (buttons.empty() || (type & MB_TYPEMASK) > MB_RETRYCANCEL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Window* ow = owner ? FromHandle(owner) : nullptr;
  if (owner && !ow) return 0;
  HWND top = ow ? TopLevelOf(ow)->h : nullptr;
  std::u16string body(WView(text)), title(caption ? WView(caption) : std::u16string_view(u"Error"));

  // Layout: the icon on the left, the text beside it, the buttons centred below.
  HFONT font = DefaultFont();
  int textW = 0, lines = 1;
  size_t at = 0;
  // Finds the widest line and counts the lines: a text with one line break has two, and an empty
  // text still has one.
  for (;;) {
    size_t nl = body.find(u'\n', at);
    textW = std::max(textW, TextWidth(font, std::u16string_view(body).substr(at, nl == std::u16string::npos ? std::u16string::npos : nl - at)));
    if (nl == std::u16string::npos) break;
    ++lines;
    at = nl + 1;
  }
  textW = std::min(textW, 900);
  bool icon = (type & MB_ICONMASK) != 0;
  int textX = icon ? 62 : 16;
  int textH = lines * FontHeight(font);
  // A line wider than the box is broken at blanks, as the text control draws it: the box makes room for
  // every line that gives, so that no line is cut off or drawn over the buttons.
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ was = SelectObject(dc, font);
    RECT r{0, 0, textW + 4, 0};
    textH = std::max(textH, DrawTextW(dc, body.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX));
    SelectObject(dc, was);
    DeleteDC(dc);
  }
  int btnW = 75, btnH = 23, gap = 8;
  // Three buttons take 3 * 75 + 2 * 8 = 241. The client width is then at least 241 + 32 = 273,
  // however short the text is.
  int buttonsW = int(buttons.size()) * btnW + int(buttons.size() - 1) * gap;
  int cw = std::max(textX + textW + 16, buttonsW + 32);
  int ch = std::max(textH, icon ? 32 : 0) + 24 + btnH + 20;
  RECT probeInsets;
  {
    Window probe;
    // Must match the styles given to CreateWindowExW below, or the client area would not have the
    // size laid out here.
    probe.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    probe.exStyle = WS_EX_DLGMODALFRAME;
    probeInsets = ClientInsets(&probe);
  }
  int ww = cw + int(probeInsets.left + probeInsets.right), wh = ch + int(probeInsets.top + probeInsets.bottom);
  int x = (GetSystemMetrics(SM_CXSCREEN) - ww) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - 40 - wh) / 2;
  HWND h = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, WC_DIALOGW, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, ww, wh,
                           top, nullptr, nullptr, nullptr);
  Window* w = Peek(h);
  if (!w) return 0;
  Pin pin(w);
  w->dialog = true;
  w->messageBox = true;
  // BoxProc works out from this type which answers count, so it is set before the box can receive
  // a command.
  w->boxType = type;
  w->font = font;
  LONG_PTR p = reinterpret_cast<LONG_PTR>(&BoxProc);
  std::memcpy(w->extra.data() + DWLP_DLGPROC, &p, sizeof p);
  if (icon) {
    // Covers the information icon and any icon value not named in the switch.
    LPCWSTR which = IDI_ASTERISK;
    switch (type & MB_ICONMASK) {
      case MB_ICONHAND: which = IDI_HAND; break;
      case MB_ICONQUESTION: which = IDI_QUESTION; break;
      case MB_ICONEXCLAMATION: which = IDI_EXCLAMATION; break;
    }
    HWND ic = CreateWindowExW(0, WC_STATICW, nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, 16, 16, 32, 32, h, reinterpret_cast<HMENU>(20), nullptr, nullptr);
    SendMessageW(ic, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, which)), 0);
  }
  // Text lower than the 32-pixel icon is centred beside it: a height of 16 starts at 16 + 8 = 24.
  CreateWindowExW(0, WC_STATICW, body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX, 16 + (icon && textH < 32 ? (32 - textH) / 2 : 0),
                  textW + 4, textH, h, reinterpret_cast<HMENU>(0xFFFF), nullptr, nullptr);
  // MB_DEFBUTTON2 is 0x100 and gives index 1. A number past the last button is cut back to it, so
  // MB_DEFBUTTON4 in a box of two picks the second.
  size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
  int bx = (cw - buttonsW) / 2, by = ch - btnH - 12;
  HWND defButton = nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExW(0, WC_BUTTONW, buttons[i].text, bs, bx + int(i) * (btnW + gap), by, btnW, btnH, h,
                             reinterpret_cast<HMENU>(ULONG_PTR(buttons[i].id)), nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    if (i == def) defButton = b;
  }
  int answer = 0;
  {
    // The scope ends before the box is recorded: the box is destroyed first, then the owner is
    // enabled and gets the focus back.
    OwnerHold hold(top);
    ShowWindow(h, SW_SHOW);
    if (defButton) SetFocus(defButton);
    INT_PTR result = RunModal(w);
    answer = result > 0 ? int(result) : 0;
    if (!w->dead) DestroyWindow(h);
  }
  RecordMessageBox(MessageBoxRecord{body, title, type, answer});
  if (!answer) SetLastError(ERROR_TIMEOUT);
  return answer;
}

KVAPI BOOL WinHelpW(HWND hwnd, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
  HelpRecord record{hwnd, std::u16string(WView(helpFile)), command, data, {}};
  // For these two commands `data` points to pairs of control id and help id; for others it is
  // recorded as a bare number and not followed.
  if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
    const auto* ids = reinterpret_cast<const DWORD*>(data);
    // The list ends at a pair of two zeros; at most 64 pairs are read, so a list without that end
    // doesn't run on.
    for (int i = 0; i < 64 && (ids[2 * i] || ids[2 * i + 1]); ++i) {
      record.pairs.push_back(ids[2 * i]);
      record.pairs.push_back(ids[2 * i + 1]);
    }
  }
  RecordHelp(record);
  return TRUE;
}
