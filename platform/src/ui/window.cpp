// Windows: classes, the window tree, longs, texts, geometry, visibility, focus and capture.
#include <algorithm>
#include <cstring>
#include <optional>

#include "ui_internal.h"

namespace kvp::ui {
namespace {

// Keeps the window tree and carries out the window calls on it. CreateWindowExW enters a record in
// the live table under a new handle, the exported functions turn handles back into records through
// that table, and Send delivers messages synchronously to the window's procedure. A procedure may
// destroy windows, so a Pin holds a record while code still needs it. DestroyTree takes a window
// out of the tree and the table and marks it dead, and the last Pin to go frees it. Focus, capture
// and the active window are held as handles and looked up again before use.
struct Core {
  std::vector<std::unique_ptr<Class>> classes;
  // Keyed by handle value. A window stays here until the end of DestroyTree, so its handle still
  // works inside WM_DESTROY and WM_NCDESTROY.
  std::unordered_map<uintptr_t, Window*> live;
  std::vector<Window*> graveyard;  // dead windows still pinned
  // Handles go up by two (0x10010, 0x10012, ...) and are not reused, so a stale handle does not
  // come to name a newer window. Sorting handles therefore also sorts windows by age.
  uintptr_t next = 0x10010;
  ATOM nextAtom = 0xC000;
  Window* desktop = nullptr;
  Window* tray = nullptr;
  HWND focus = nullptr, capture = nullptr, active = nullptr;
  // Nesting of procedure calls, counted by both Send and CallWindowProcW.
  int depth = 0;
};

Core& C() {
  static Core* c = new Core;  // lives as long as the process
  return *c;
}

// Stops endless message recursion before the real stack overflows: with 200 calls active, the next
// one is refused with ERROR_STACK_OVERFLOW.
constexpr int kMaxSendDepth = 200;

// The one place that deletes a window record, reached from Pin's destructor. It needs the window
// to be both dead and unpinned, so outer pins delay the release until the outermost one ends.
void FreeIfDone(Window* w) {
  if (!w->dead || w->pins > 0) return;
  auto& g = C().graveyard;
  auto it = std::find(g.begin(), g.end(), w);
  if (it != g.end()) g.erase(it);
  delete w;
}

HWND NewHandle() {
  uintptr_t v = C().next;
  C().next += 2;
  return reinterpret_cast<HWND>(v);
}

void Detach(Window* w) {
  if (!w->parent) return;
  auto& v = w->parent->children;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  w->parent = nullptr;
}

// The whole value must fit: with 48 extra bytes and 8-byte values, offset 40 is the last one
// accepted. The copy goes through memcpy because an offset need not be aligned.
LONG_PTR ReadExtra(Window* w, int at, bool* ok) {
  *ok = at >= 0 && size_t(at) + sizeof(LONG_PTR) <= w->extra.size();
  LONG_PTR v = 0;
  if (*ok) std::memcpy(&v, w->extra.data() + at, sizeof v);
  return v;
}

// The widest frame style wins and the edge styles add to it: a thick frame with a client edge is 4
// + 2 = 6 on each side. The caption height is added at the top only.
RECT Frame(DWORD style, DWORD ex) {
  int b = 0;
  if (style & WS_THICKFRAME) b = 4;
  else if ((style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) b = 3;
  else if (style & WS_BORDER) b = 1;
  if (ex & WS_EX_CLIENTEDGE) b += 2;
  if (ex & WS_EX_STATICEDGE) b += 1;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain border
  // gives no caption.
  int cap = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  return RECT{b, b + cap, b, b};
}

void SetFocusInternal(Window* w);

}  // namespace

Pin::Pin(Window* w) : w_(w) {
  if (w_) ++w_->pins;
}
Pin::~Pin() {
  if (w_) {
    --w_->pins;
    // May delete the record, so the pointer must not be used after its last pin ends.
    FreeIfDone(w_);
  }
}

// The table holds no dead windows, so a non-null result has not finished being destroyed.
Window* Peek(HWND h) {
  auto& live = C().live;
  auto it = live.find(reinterpret_cast<uintptr_t>(h));
  return it == live.end() ? nullptr : it->second;
}

Window* FromHandle(HWND h) {
  Window* w = Peek(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

Window* Desktop() {
  Core& c = C();
  if (!c.desktop) {
    // The classes must exist before the desktop and the task bar, which are built from them.
    RegisterStandardClasses();
    auto* d = new Window;
    d->h = NewHandle();
    d->cls = FindClass(u"#32769", nullptr);
    d->proc = DefWindowProcW;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN;
    d->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    c.live[reinterpret_cast<uintptr_t>(d->h)] = d;
    // Must be set before the task bar is created, because CreateWindowExW calls Desktop() again
    // and would otherwise start building a second desktop without end.
    c.desktop = d;
    // The task bar along the bottom edge: programs place pop-ups clear of it.
    HWND tray = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"Shell_TrayWnd", u"", WS_POPUP | WS_VISIBLE, 0,
                                d->rect.bottom - 40, d->rect.right, 40, nullptr, nullptr, nullptr, nullptr);
    c.tray = Peek(tray);
  }
  return c.desktop;
}

// A null or dead window, or nesting that is too deep, gives 0 with the last error set, so callers
// may send to a window that has just died. The pin keeps the record alive should the procedure
// destroy its own window.
LRESULT Send(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  Core& c = C();
  if (!w || w->dead) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (c.depth >= kMaxSendDepth) {
    SetLastError(ERROR_STACK_OVERFLOW);
    return 0;
  }
  Pin pin(w);
  ++c.depth;
  LRESULT r = w->proc(w->h, msg, wp, lp);
  --c.depth;
  return r;
}

void Notify(Window* ctl, UINT code) {
  if (!ctl->parent || ctl->parent == Desktop()) return;
  Send(ctl->parent, WM_COMMAND, MAKEWPARAM(WORD(ctl->id), WORD(code)), reinterpret_cast<LPARAM>(ctl->h));
}

// Fills in the header, which is usually the first member of a larger structure of the caller's.
// The call is synchronous, so that structure may live on the caller's stack.
LRESULT NotifyHdr(Window* ctl, UINT code, NMHDR* hdr) {
  if (!ctl->parent || ctl->parent == Desktop()) return 0;
  hdr->hwndFrom = ctl->h;
  hdr->idFrom = UINT_PTR(ctl->id);
  hdr->code = code;
  return Send(ctl->parent, WM_NOTIFY, WPARAM(ctl->id), reinterpret_cast<LPARAM>(hdr));
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent && w->parent != C().desktop) w = w->parent;
  return w;
}

// Children are pushed in reverse so that the topmost is popped first. The result holds raw
// pointers, so code that runs callbacks while walking it should copy the handles first, as
// EnumChildWindows does.
std::vector<Window*> Descendants(Window* w) {
  std::vector<Window*> out;
  std::vector<Window*> stack(w->children.rbegin(), w->children.rend());
  while (!stack.empty()) {
    Window* x = stack.back();
    stack.pop_back();
    out.push_back(x);
    stack.insert(stack.end(), x->children.rbegin(), x->children.rend());
  }
  return out;
}

// Direct children are tried before the whole tree, so a dialog's own control wins over one with
// the same id inside a nested page.
Window* FindDescendantById(Window* root, int id) {
  for (Window* c : root->children)
    if ((c->style & WS_CHILD) && c->id == id) return c;
  for (Window* d : Descendants(root))
    if ((d->style & WS_CHILD) && d->id == id) return d;
  return nullptr;
}

bool Visible(Window* w) {
  for (; w && w != C().desktop; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  // The climb ends at the desktop for a window in the tree; running out of parents before that
  // means it is attached nowhere and counts as hidden.
  return w != nullptr;
}

// Looks at the window's own flag only; SetFocus checks the ancestors itself.
bool Enabled(Window* w) { return w && !(w->style & WS_DISABLED); }

RECT ClientInsets(Window* w) { return Frame(w->style, w->exStyle); }

// Never negative: a 100 by 50 window with a 1-pixel border has a 98 by 48 client area, and one
// smaller than its frame has an empty one.
RECT ClientRect(Window* w) {
  RECT f = ClientInsets(w);
  LONG cw = std::max<LONG>(0, (w->rect.right - w->rect.left) - f.left - f.right);
  LONG ch = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - f.top - f.bottom);
  return RECT{0, 0, cw, ch};
}

// Works with ClientOrigin by turns up the tree until the desktop's (0, 0). A child at (10, 20) in
// a parent at (100, 100) with a 1-pixel border lands at (111, 121).
RECT ScreenRect(Window* w) {
  POINT o{0, 0};
  if (w->parent) o = ClientOrigin(w->parent);
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}

POINT ClientOrigin(Window* w) {
  if (w == C().desktop) return POINT{0, 0};
  RECT s = ScreenRect(w);
  RECT f = ClientInsets(w);
  return POINT{s.left + f.left, s.top + f.top};
}

void InvalidateAll(Window* w) {
  w->invalid = true;
  w->erase = true;
  w->update = ClientRect(w);
}

// A class of the caller's own instance first, then a standard or global class, then any class of that name.
Class* FindClass(std::u16string_view name, HINSTANCE instance) {
  Class* shared = nullptr;
  Class* any = nullptr;
  for (auto& c : C().classes) {
    if (!WEqualI(c->name, name)) continue;
    if (instance && c->desc.hInstance == instance) return c.get();
    if (!shared && (c->standard || (c->desc.style & CS_GLOBALCLASS) || !c->desc.hInstance)) shared = c.get();
    if (!any) any = c.get();
  }
  return shared ? shared : any;
}

Class* FindClassByAtom(ATOM atom) {
  for (auto& c : C().classes)
    if (c->atom == atom) return c.get();
  return nullptr;
}

// An atom of 0 asks for the next free one, counting from 0xC000.
ATOM RegisterClassInternal(const WNDCLASSEXW* wc, bool standard, ControlKind kind, ATOM atom) {
  auto c = std::make_unique<Class>();
  c->name = std::u16string(WView(wc->lpszClassName));
  c->desc = *wc;
  // The caller's strings need not outlive the call, so the name is kept as a copy and the pointers
  // are dropped.
  c->desc.lpszClassName = nullptr;
  c->desc.lpszMenuName = nullptr;
  c->standard = standard;
  c->kind = kind;
  c->atom = atom ? atom : C().nextAtom++;
  ATOM a = c->atom;
  C().classes.push_back(std::move(c));
  return a;
}

void RegisterStandardClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  struct Row {
    const char16_t* name;
    WNDPROC proc;
    ControlKind kind;
    ATOM atom;
    int extra;
    UINT style;
  } rows[] = {
      {u"#32769", DefWindowProcW, ControlKind::kNone, 32769, 0, 0},
      {u"Shell_TrayWnd", DefWindowProcW, ControlKind::kNone, 0, 0, 0},
      {WC_DIALOGW, DefDlgProcW, ControlKind::kDialog, 32770, 48, CS_DBLCLKS},
      {WC_BUTTONW, ButtonProc, ControlKind::kButton, 0x80, 0, CS_DBLCLKS},
      {WC_EDITW, EditProc, ControlKind::kEdit, 0x81, 0, CS_DBLCLKS},
      {WC_STATICW, StaticProc, ControlKind::kStatic, 0x82, 0, 0},
      {WC_LISTBOXW, ListBoxProc, ControlKind::kListBox, 0x83, 0, CS_DBLCLKS},
      {WC_SCROLLBARW, ScrollBarProc, ControlKind::kScrollBar, 0x84, 0, CS_DBLCLKS},
      {WC_COMBOBOXW, ComboBoxProc, ControlKind::kComboBox, 0x85, 0, CS_DBLCLKS},
      {TRACKBAR_CLASSW, TrackBarProc, ControlKind::kTrackBar, 0, 0, 0},
      {WC_TABCONTROLW, TabProc, ControlKind::kTab, 0, 0, CS_DBLCLKS},
      {WC_TREEVIEWW, TreeProc, ControlKind::kTree, 0, 0, CS_DBLCLKS},
      {WC_LISTVIEWW, ListViewProc, ControlKind::kListView, 0, 0, CS_DBLCLKS},
  };
  for (const Row& r : rows) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The global flag lets callers with another module instance find these classes. A row's atom
    // of 0 leaves the choice to RegisterClassInternal.
    wc.style = r.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = r.proc;
    wc.cbWndExtra = r.extra;
    wc.lpszClassName = r.name;
    RegisterClassInternal(&wc, true, r.kind, r.atom);
  }
}

ControlKind KindOf(HWND hwnd) {
  Window* w = Peek(hwnd);
  return w && w->cls ? w->cls->kind : ControlKind::kNone;
}

bool ModalActive() { return !ModalStack().empty(); }

void ResetWindows() {
  Core& c = C();
  // Handles are collected first, because destroying a window changes the list being walked and may
  // take its owned windows along. A handle that died that way is then refused by DestroyWindow.
  std::vector<HWND> tops;
  for (Window* w : Desktop()->children)
    if (w != c.tray) tops.push_back(w->h);
  for (HWND h : tops) DestroyWindow(h);
  // Owned windows that are not children of the desktop were destroyed with their owners; anything left is
  // a top-level window created without the desktop as parent.
  std::vector<HWND> rest;
  for (auto& [k, w] : c.live)
    if (w != c.desktop && w != c.tray && !w->parent) rest.push_back(w->h);
  std::sort(rest.begin(), rest.end());
  for (HWND h : rest) DestroyWindow(h);
  // Must come after the windows are gone, since each window points at its class. Standard classes
  // stay, because they are registered only once in the process.
  c.classes.erase(std::remove_if(c.classes.begin(), c.classes.end(), [](auto& k) { return !k->standard; }),
                  c.classes.end());
  c.focus = c.capture = c.active = nullptr;
  // Comes after the destruction, so messages that procedures posted while going down are dropped
  // as well.
  ForgetQueue();
  ScriptReset();
  ModalStack().clear();
}

size_t WindowCount() {
  // Makes sure the two windows subtracted below exist; otherwise the count would wrap below zero.
  Desktop();
  return C().live.size() - 2;  // the desktop and its task bar
}

namespace {

// The new focus is stored before a message goes out, so a handler that asks for the focus sees the
// new one.
void SetFocusInternal(Window* w) {
  Core& c = C();
  HWND old = c.focus;
  HWND nw = w ? w->h : nullptr;
  if (old == nw) return;
  c.focus = nw;
  // The old focus's WM_KILLFOCUS may destroy the new one: keep its record until it is looked at.
  std::optional<Pin> pin;
  if (w) pin.emplace(w);
  if (Window* o = Peek(old)) Send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(nw), 0);
  // The losing window's handler may have destroyed the new window or moved the focus elsewhere;
  // either way this window must not be told that it has the focus.
  if (w && !w->dead && c.focus == nw) Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// WM_DESTROY reaches a window before its owned pop-ups and children go, WM_NCDESTROY after them.
// Only then are the window's timers and messages dropped and its handle forgotten.
void DestroyTree(Window* w) {
  Core& c = C();
  if (w->dead) return;
  // Besides guarding the record during the messages, this pin is what frees it: its destructor
  // finds the window dead and deletes it unless an outer pin remains.
  Pin pin(w);
  if (c.capture == w->h) ReleaseCapture();
  Send(w, WM_DESTROY, 0, 0);
  // Owned pop-ups go with their owner.
  std::vector<HWND> owned;
  for (auto& [k, x] : c.live)
    if (x->owner == w->h && !x->dead) owned.push_back(x->h);
  std::sort(owned.begin(), owned.end());  // oldest first, whatever the table's order
  // Each handle is looked up again because destroying one pop-up may already have taken another
  // with it.
  for (HWND h : owned)
    if (Window* o = Peek(h)) DestroyTree(o);
  // Copied because each child removes itself from the real list through Detach.
  std::vector<Window*> kids = w->children;
  for (Window* k : kids)
    if (!k->dead) DestroyTree(k);
  Send(w, WM_NCDESTROY, 0, 0);
  if (c.focus == w->h) c.focus = nullptr;
  if (c.active == w->h) c.active = nullptr;
  KillTimersOf(w->h);
  DropMessagesOf(w->h);
  Detach(w);
  c.live.erase(reinterpret_cast<uintptr_t>(w->h));
  w->dead = true;
  // Goes at once, even while the record is pinned, so code holding a pin must check `dead` before
  // touching the control data.
  w->data.reset();
  c.graveyard.push_back(w);
}

}  // namespace

}  // namespace kvp::ui

using namespace kvp;
using namespace kvp::ui;

// The name must be a non-empty string, not an atom. Duplicates are refused within one instance
// only and standard classes do not count, so a program may register its own class under a
// control's name, and FindClass then prefers it for that instance.
KVAPI ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  Desktop();
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0] || wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (auto& c : C().classes)
    if (WEqualI(c->name, WView(wc->lpszClassName)) && !c->standard && c->desc.hInstance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  return RegisterClassInternal(wc, false, ControlKind::kNone, 0);
}

KVAPI BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  auto& v = C().classes;
  for (auto it = v.begin(); it != v.end(); ++it) {
    Class* c = it->get();
    if (c->standard || c->desc.hInstance != instance) continue;
    bool match = IS_INTRESOURCE(className) ? c->atom == ATOM(ULONG_PTR(className)) : WEqualI(c->name, WView(className));
    if (!match) continue;
    // Live windows point at the class record, so it cannot go while one of them uses it.
    for (auto& [k, w] : C().live)
      if (w->cls == c) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
      }
    v.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

KVAPI BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
  Desktop();
  if (!className || !wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Class* c = IS_INTRESOURCE(className) ? FindClassByAtom(ATOM(ULONG_PTR(className))) : FindClass(WView(className), instance);
  // FindClass falls back to a class of another instance; here such a class counts only if it is
  // standard or global.
  if (c && instance && c->desc.hInstance != instance && !c->standard && !(c->desc.style & CS_GLOBALCLASS)) c = nullptr;
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = c->desc;
  wc->cbSize = sizeof *wc;
  // The stored description has no name pointer, so the caller's own is handed back.
  wc->lpszClassName = className;
  return c->atom;
}

KVAPI int GetClassNameW(HWND hwnd, LPWSTR name, int count) {
  Window* w = FromHandle(hwnd);
  if (!w || !name || count <= 0) {
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return int(WCopy(name, size_t(count), w->cls->name.c_str()));
}

// The window is in the table and in its parent's list before WM_NCCREATE, so the procedure can use
// the handle from its first message. A refusal of either creation message destroys the window and
// returns null.
KVAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  Core& c = C();
  Window* desk = Desktop();
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Class* cls = IS_INTRESOURCE(className) ? FindClassByAtom(ATOM(ULONG_PTR(className))) : FindClass(WView(className), instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* pw = nullptr;
  if (parent) {
    pw = FromHandle(parent);
    if (!pw) return nullptr;
  }
  if ((style & WS_CHILD) && !pw) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto* w = new Window;
  w->h = NewHandle();
  w->cls = cls;
  w->proc = cls->desc.lpfnWndProc;
  w->style = style;
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra.assign(size_t(cls->desc.cbWndExtra), 0);
  w->font = nullptr;
  if (style & WS_CHILD) {
    // For a child window the menu argument carries the control id.
    w->id = LONG_PTR(reinterpret_cast<ULONG_PTR>(menu));
    w->parent = pw;
  } else {
    w->parent = desk;
    // The owner is the top-level window around `parent`: a pop-up created with a button as its
    // parent is owned by the button's dialog and is destroyed with that dialog.
    w->owner = pw ? TopLevelOf(pw)->h : nullptr;
    if (!(style & WS_POPUP)) w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
  }
  if (x == CW_USEDEFAULT) x = y = 40;
  if (width == CW_USEDEFAULT) width = 400, height = 300;
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  c.live[reinterpret_cast<uintptr_t>(w->h)] = w;
  // Children are listed top first, so a new child goes beneath its siblings. Top-level windows are
  // moved to their place just below.
  w->parent->children.push_back(w);
  if (!(w->style & WS_CHILD) && (exStyle & WS_EX_TOPMOST)) {
    auto& v = w->parent->children;
    v.pop_back();
    v.insert(v.begin(), w);
  } else if (!(w->style & WS_CHILD)) {
    // A new top-level window comes in front of the others (below the topmost ones).
    auto& v = w->parent->children;
    v.pop_back();
    auto at = std::find_if(v.begin(), v.end(), [](Window* o) { return !(o->exStyle & WS_EX_TOPMOST); });
    // With a topmost T and ordinary windows A and B in the order T, A, B, the new window gives T,
    // new, A, B.
    v.insert(at, w);
  }
  Pin pin(w);
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, LONG(style), windowName, className, exStyle};
  if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || w->dead) {
    // The handler may have destroyed the window itself, in which case there is nothing left to
    // destroy.
    if (!w->dead) DestroyWindow(w->h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || w->dead) {
    if (!w->dead) DestroyWindow(w->h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (w->style & WS_VISIBLE) InvalidateAll(w);
  return w->h;
}

KVAPI BOOL DestroyWindow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w || w == C().desktop) return FALSE;
  // Hidden first, so the window and its children already count as not visible while the
  // destruction messages run.
  if (w->style & WS_VISIBLE) w->style &= ~WS_VISIBLE;
  DestroyTree(w);  // frees the record unless someone still holds it
  return TRUE;
}

KVAPI BOOL IsWindow(HWND hwnd) { return Peek(hwnd) != nullptr; }

// Climbs only through windows with WS_CHILD, so an owned pop-up is not a child of its owner, and a
// window is not its own child.
KVAPI BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Peek(parent);
  Window* w = Peek(hwnd);
  if (!p || !w) return FALSE;
  for (; w && (w->style & WS_CHILD); w = w->parent)
    if (w->parent == p) return TRUE;
  return FALSE;
}

KVAPI HWND GetDesktopWindow(void) { return Desktop()->h; }

KVAPI HWND GetParent(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent ? w->parent->h : nullptr;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

KVAPI HWND SetParent(HWND hwnd, HWND parent) {
  Window* w = FromHandle(hwnd);
  Window* p = parent ? FromHandle(parent) : Desktop();
  if (!w || !p) return nullptr;
  // Climbs from the new parent; meeting the window itself there means the move would make it its
  // own ancestor, and the tree walks would not end.
  for (Window* a = p; a; a = a->parent)
    if (a == w) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  HWND old = w->parent ? w->parent->h : nullptr;
  Detach(w);
  w->parent = p;
  p->children.push_back(w);
  return old;
}

KVAPI HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->h;
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  if (!w->parent) return nullptr;
  auto& v = w->parent->children;
  // Found whenever there is a parent, since a window's parent link and its place in the parent's
  // list are changed together.
  auto it = std::find(v.begin(), v.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return v.front()->h;
    case GW_HWNDLAST: return v.back()->h;
    case GW_HWNDNEXT: return it + 1 == v.end() ? nullptr : (*(it + 1))->h;
    case GW_HWNDPREV: return it == v.begin() ? nullptr : (*(it - 1))->h;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

KVAPI HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : Desktop()->h, GW_CHILD); }

KVAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Window* p = parent ? FromHandle(parent) : Desktop();
  if (!p || !proc) return FALSE;
  // The callback may destroy windows, so handles are collected first and looked up again before
  // each call. Windows created meanwhile are not visited. A callback that stops the walk still
  // gives TRUE here, unlike EnumWindows.
  std::vector<HWND> hs;
  for (Window* d : Descendants(p)) hs.push_back(d->h);
  for (HWND h : hs)
    if (Peek(h) && !proc(h, lParam)) break;
  return TRUE;
}

KVAPI BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> hs;
  for (Window* w : Desktop()->children) hs.push_back(w->h);
  for (HWND h : hs)
    if (Peek(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

KVAPI HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  Window* p = parent ? FromHandle(parent) : Desktop();
  if (!p) return nullptr;
  // Searches direct children only. With `childAfter` the search begins behind that window, and a
  // handle that is not among the children finds nothing.
  bool started = childAfter == nullptr;
  for (Window* w : p->children) {
    if (!started) {
      started = w->h == childAfter;
      continue;
    }
    if (className) {
      bool match = IS_INTRESOURCE(className) ? w->cls->atom == ATOM(ULONG_PTR(className)) : WEqualI(w->cls->name, WView(className));
      if (!match) continue;
    }
    if (windowName && !WEqualI(w->text, WView(windowName))) continue;
    return w->h;
  }
  return nullptr;
}

KVAPI HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) { return FindWindowExW(nullptr, nullptr, className, windowName); }

KVAPI LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? (w->parent ? w->parent->h : nullptr) : w->owner);
    case GWLP_ID: return w->id;
    // The cast to LONG extends the sign, so a style with WS_POPUP (0x80000000) comes back
    // negative.
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA: return w->userData;
  }
  bool ok;
  LONG_PTR v = ReadExtra(w, index, &ok);
  if (!ok) SetLastError(ERROR_INVALID_INDEX);
  return v;
}

KVAPI LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Window* w = FromHandle(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Takes effect from the next message. The old procedure is returned so that a replacement
      // can pass messages on through CallWindowProcW.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(SetParent(hwnd, reinterpret_cast<HWND>(value)));
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      DWORD& s = index == GWL_STYLE ? w->style : w->exStyle;
      old = LONG_PTR(LONG(s));
      // The whole word is replaced. Setting or clearing WS_VISIBLE this way sends no WM_SHOWWINDOW
      // and marks nothing for painting, as ShowWindow would.
      s = DWORD(value);
      Send(w, WM_STYLECHANGED, WPARAM(index), 0);
      return old;
    }
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
  }
  bool ok;
  old = ReadExtra(w, index, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  // The old value may well be 0, so the error is cleared to let the caller tell that from a
  // failure.
  SetLastError(0);
  return old;
}

KVAPI LONG GetWindowLongW(HWND hwnd, int index) { return LONG(GetWindowLongPtrW(hwnd, index)); }
KVAPI LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtrW(hwnd, index, value)); }

// Counts towards the same nesting limit as Send, since replaced procedures call each other through
// here. A handle with no live window still reaches the procedure, but without pin or count.
KVAPI LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Window* w = Peek(hwnd);
  if (!w) return proc(hwnd, msg, wParam, lParam);
  Core& c = C();
  if (c.depth >= kMaxSendDepth) {
    SetLastError(ERROR_STACK_OVERFLOW);
    return 0;
  }
  Pin pin(w);
  ++c.depth;
  LRESULT r = proc(hwnd, msg, wParam, lParam);
  --c.depth;
  return r;
}

KVAPI int GetDlgCtrlID(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

KVAPI BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = FromHandle(hwnd);
  if (!w) return FALSE;
  return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

KVAPI int GetWindowTextW(HWND hwnd, LPWSTR text, int count) {
  Window* w = FromHandle(hwnd);
  if (!w || !text || count <= 0) return 0;
  // The buffer is then a valid empty string even when the procedure does not answer WM_GETTEXT.
  text[0] = 0;
  return int(Send(w, WM_GETTEXT, WPARAM(count), reinterpret_cast<LPARAM>(text)));
}

KVAPI int GetWindowTextLengthW(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  return w ? int(Send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

KVAPI BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = FromHandle(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ScreenRect(w);
  return TRUE;
}

KVAPI BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = FromHandle(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ClientRect(w);
  return TRUE;
}

// Changes position and size first, then the z-order, then visibility, and sends the move and size
// messages last, when the new state is complete. If neither position nor size changed, those
// messages are not sent.
KVAPI BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FromHandle(hwnd);
  if (!w || w == C().desktop) return FALSE;
  Pin pin(w);
  RECT old = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    LONG wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
    w->rect = RECT{x, y, x + wd, y + ht};
  }
  if (!(flags & SWP_NOSIZE)) w->rect = RECT{w->rect.left, w->rect.top, w->rect.left + std::max(0, cx), w->rect.top + std::max(0, cy)};
  if (!(flags & SWP_NOZORDER) && w->parent) {
    auto& v = w->parent->children;
    Window* after = nullptr;
    if (insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
      after = Peek(insertAfter);
      // A window to insert after must be a sibling; otherwise it is ignored and the window goes to
      // the top.
      if (!after || after->parent != w->parent || after == w) after = nullptr;
    }
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~DWORD(WS_EX_TOPMOST);
    // Removed before the target's place is looked up, so the place is right in the shortened list:
    // moving A behind C in A, B, C gives B, C, A.
    v.erase(std::find(v.begin(), v.end(), w));
    if (after) v.insert(std::find(v.begin(), v.end(), after) + 1, w);
    else if (insertAfter == HWND_BOTTOM) v.push_back(w);
    else v.insert(v.begin(), w);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // Showing or hiding sends messages that may destroy the window; the pin keeps the record
  // readable for this check.
  if (w->dead) return TRUE;
  bool moved = old.left != w->rect.left || old.top != w->rect.top;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) || (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  if (moved || sized) {
    WINDOWPOS wp{hwnd, insertAfter, int(w->rect.left), int(w->rect.top), int(w->rect.right - w->rect.left),
                 int(w->rect.bottom - w->rect.top), flags};
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    RECT cr = ClientRect(w);
    // WM_MOVE carries the corner of the client area, not of the frame: a window at 10 with a
    // 3-pixel frame reports 13.
    if (moved) Send(w, WM_MOVE, 0, MAKELPARAM(ClientInsets(w).left + w->rect.left, ClientInsets(w).top + w->rect.top));
    if (sized && !w->dead) Send(w, WM_SIZE, 0, MAKELPARAM(cr.right, cr.bottom));
    if (!w->dead && !(flags & SWP_NOREDRAW)) InvalidateAll(w);
  }
  return TRUE;
}

KVAPI BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

KVAPI int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* f = FromHandle(from);
    if (!f) return 0;
    a = ClientOrigin(f);
  }
  if (to) {
    Window* t = FromHandle(to);
    if (!t) return 0;
    b = ClientOrigin(t);
  }
  // A null window stands for the screen. With origins (100, 50) and (30, 20) the shift is (70,
  // 30), so (5, 5) becomes (75, 35).
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A shift of zero also returns 0, so the error is cleared to tell it from a bad handle.
  SetLastError(0);
  return int(MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy))));
}

KVAPI BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = FromHandle(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

KVAPI BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = FromHandle(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

namespace {
// The right and bottom edges are outside, so windows side by side never both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
// Takes the topmost shown child under the point and descends into it; siblings behind it are not
// tried. Disabled windows are found as well.
Window* Hit(Window* w, POINT screen) {
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE) || !Inside(ScreenRect(c), screen)) continue;
    Window* deeper = Hit(c, screen);
    return deeper ? deeper : c;
  }
  return nullptr;
}
}  // namespace

KVAPI HWND WindowFromPoint(POINT pt) {
  Window* w = Hit(Desktop(), pt);
  return w ? w->h : nullptr;
}

KVAPI HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Window* p = FromHandle(parent);
  if (!p) return nullptr;
  RECT cr = ClientRect(p);
  if (!Inside(cr, pt)) return nullptr;
  POINT o = ClientOrigin(p);
  POINT s{pt.x + o.x, pt.y + o.y};
  // Looks at direct children only, hidden ones included, unlike WindowFromPoint. Without a match
  // the parent itself is the answer, while a point outside its client area gives null.
  for (Window* c : p->children)
    if (Inside(ScreenRect(c), s)) return c->h;
  return parent;
}

// Returns whether the window was shown before, not whether the call worked. WM_SHOWWINDOW goes out
// before the flag changes, and only when it is going to change.
KVAPI BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = FromHandle(hwnd);
  if (!w) return FALSE;
  Pin pin(w);
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (was == show) return was;
  Send(w, WM_SHOWWINDOW, show, 0);
  if (w->dead) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateAll(w);
    if (!(w->style & WS_CHILD) && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINNOACTIVE)
      SetActiveWindow(hwnd);
  } else {
    w->style &= ~WS_VISIBLE;
    // The parent must repaint the area the child covered.
    if (w->parent && w->parent != C().desktop) InvalidateAll(w->parent);
    HWND f = C().focus;
    // A hidden window must not keep the focus, nor may a child inside it.
    if (Window* fw = Peek(f); fw && (fw == w || IsChild(hwnd, f))) SetFocusInternal(nullptr);
  }
  return was;
}

KVAPI BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Peek(hwnd);
  return w && Visible(w);
}

KVAPI BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = FromHandle(hwnd);
  if (!w) return FALSE;
  Pin pin(w);
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Already in the wanted state: `wasDisabled` is compared with the negated request, so enabling
  // an enabled window stops here without a message.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) w->style &= ~DWORD(WS_DISABLED);
  else w->style |= WS_DISABLED;
  // Focus and capture are taken away before WM_ENABLE, so the handler already sees the window
  // without them.
  if (!enable) {
    HWND f = C().focus;
    if (f == hwnd || IsChild(hwnd, f)) SetFocusInternal(nullptr);
    if (C().capture == hwnd) ReleaseCapture();
  }
  Send(w, WM_ENABLE, enable, 0);
  if (!w->dead) InvalidateAll(w);
  return wasDisabled;
}

KVAPI BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Peek(hwnd);
  return w && Enabled(w);
}

KVAPI HWND SetFocus(HWND hwnd) {
  HWND old = C().focus;
  if (!hwnd) {
    SetFocusInternal(nullptr);
    return old;
  }
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  // One disabled ancestor is enough to refuse the focus, which then stays where it was.
  for (Window* a = w; a && a != C().desktop; a = a->parent)
    if (a->style & WS_DISABLED) return nullptr;
  Window* top = TopLevelOf(w);
  // Only the record of the active window changes here; the WM_ACTIVATE messages come from
  // SetActiveWindow.
  if (top && C().active != top->h) C().active = top->h;
  SetFocusInternal(w);
  return old;
}

KVAPI HWND GetFocus(void) { return Peek(C().focus) ? C().focus : nullptr; }

KVAPI HWND SetActiveWindow(HWND hwnd) {
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  w = TopLevelOf(w);
  HWND old = C().active;
  if (old == w->h) return old;
  // Stored before the messages, so both handlers see the new window as active. A null result can
  // mean that no window was active before, which is why SetForegroundWindow also compares the
  // active window.
  C().active = w->h;
  if (Window* o = Peek(old)) Send(o, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(w->h));
  if (!w->dead) Send(w, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  return old;
}

KVAPI HWND GetActiveWindow(void) { return Peek(C().active) ? C().active : nullptr; }
KVAPI HWND GetForegroundWindow(void) { return GetActiveWindow(); }
KVAPI BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }

KVAPI HWND SetCapture(HWND hwnd) {
  HWND old = C().capture;
  Window* w = FromHandle(hwnd);
  if (!w) return nullptr;
  C().capture = hwnd;
  // The loser is told which window took over; setting the capture again on the same window sends
  // nothing.
  if (old && old != hwnd)
    if (Window* o = Peek(old)) Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return Peek(old) ? old : nullptr;
}

KVAPI HWND GetCapture(void) { return Peek(C().capture) ? C().capture : nullptr; }

KVAPI BOOL ReleaseCapture(void) {
  HWND old = C().capture;
  // Cleared before the message, so a handler that releases the capture again finds none and the
  // calls do not go round in circles.
  C().capture = nullptr;
  if (Window* o = Peek(old)) Send(o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
