// Scripted input: the actions a test or the host queues, taken one at a time when a loop would wait, and
// the modal loop that dialogs and message boxes run.
#include <algorithm>
#include <cstdio>

#include "kvplat/controls.h"
#include "kvplat/propsheet.h"

#include "kvplat/time.h"
#include "ui_internal.h"

namespace kvp::ui {
namespace {

// Plays queued user input against the windows. The Script functions append an Action to one
// process-wide queue, ScriptStep takes the front one, and Run turns it into posted messages, a
// direct call or an error. Posted input takes effect when a message loop dispatches it, so an
// action that needs a second stage pushes its follow-up to the front of the queue. A failed action
// records its reason and drops what is still queued. RunModal and RunUntilIdle are the dispatching
// loops, and the modal stack that RunModal keeps decides which window the next action is aimed at.
enum class Act { kClick, kUp, kPress, kRelease, kMouse, kType, kPaste, kKey, kSelect, kOk, kCancel, kAnswer, kAdvance, kCall, kMenu, kClickTab };

// One record serves all kinds, so a field's meaning depends on `kind`: `index` is a list item, a
// tab, a button id for kAnswer or an item id for kMenu. `kind` and `id` must stay the first two
// members, because the queueing functions fill them by position.
struct Action {
  Act kind;
  int id = 0;
  bool at = false;
  POINT pt{};
  std::u16string text;
  bool byText = false;
  UINT vk = 0;  // a key, or the mouse message
  WPARAM keys = 0;
  int index = 0;
  ULONGLONG ms = 0;
  std::function<void()> fn;
  HWND window = nullptr;  // kUp: where the click's button went down
  int page = 0;   // kClickTab: the page's template id in the active sheet (0: the tab `index` of control `id`)
  int steps = 0;  // kClickTab: arrow clicks so far
};

// ScriptReset clears the actions, errors and held button, while ClearLogs clears the boxes, help,
// sheet ends and beeps. Neither touches `modal`, which RunModal maintains and ResetWindows
// empties.
struct Script {
  std::deque<Action> actions;
  std::vector<std::string> errors;
  std::vector<MessageBoxRecord> boxes;
  std::vector<HelpRecord> help;
  std::vector<INT_PTR> sheetEnds;
  unsigned beeps = 0;
  // Handles rather than record pointers, so a modal window destroyed meanwhile is simply not found
  // by Peek.
  std::vector<HWND> modal;
  HWND held = nullptr;  // where a scripted press holds the button down
};

Script& S() {
  static auto* s = new Script;
  return *s;
}

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

std::string Where(Window* a) {
  if (!a) return "no active window";
  std::string s(1, '\'');
  s.append(Utf8(a->text));
  s.push_back('\'');
  return s;
}

// The control a user means by an id: the one on show. A property sheet keeps the pages it made, hidden,
// and several pages may hold the same id; only without a shown one is a hidden one named (and refused).
Window* ShownById(Window* active, int id) {
  // Descendants lists in z-order, depth first, so the topmost shown match wins. With id 1001 on a
  // hidden page and on a shown one, the shown page's control is returned.
  for (Window* d : Descendants(active))
    if ((d->style & WS_CHILD) && d->id == id && Visible(d)) return d;
  return FindDescendantById(active, id);
}

// Returns null only after ScriptFail has recorded the reason, so callers just return. ScriptFail
// also empties the queue, so no later action runs against a window that was not ready.
Window* Target(const Action& a, Window* active, const char* what) {
  if (!active) {
    ScriptFail(std::string(what) + ": there is no active window");
    return nullptr;
  }
  Window* c = ShownById(active, a.id);
  if (!c) {
    ScriptFail(std::string(what) + ": no control " + std::to_string(a.id) + " in " + Where(active));
    return nullptr;
  }
  if (!Visible(c) || !Enabled(c)) {
    ScriptFail(std::string(what) + ": control " + std::to_string(a.id) + " in " + Where(active) + " is " +
               (Visible(c) ? "disabled" : "hidden"));
    return nullptr;
  }
  return c;
}

// Each coordinate is cut to a signed 16-bit word, so negative points survive: (-1, 5) packs as
// 0x0005FFFF and reads back as -1 when the low word is taken as signed.
LPARAM PointParam(POINT pt) { return MAKELPARAM(WORD(SHORT(pt.x)), WORD(SHORT(pt.y))); }

// The cursor is moved before posting so that a handler asking for the cursor position gets the
// point the message carries. A window holding the capture gets the move, but the button press goes
// to the control itself.
void PostDown(Window* c, POINT pt) {
  POINT s = ClientOrigin(c);
  SetCursorPos(int(s.x + pt.x), int(s.y + pt.y));
  HWND to = GetCapture() ? GetCapture() : c->h;
  PostMessageW(to, WM_MOUSEMOVE, 0, PointParam(pt));
  PostMessageW(c->h, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(pt));
}

// Posts press and release together, with no pause between them as in UserClick. Push buttons and
// tabs are clicked this way.
void PostClick(Window* c, POINT pt) {
  PostDown(c, pt);
  PostMessageW(c->h, WM_LBUTTONUP, 0, PointParam(pt));
}

// A user's click: the button goes down, and only once what the press started has run (the queue is
// dry) does it come up, as a hand is never quicker than the messages the press posts. A control that
// reads its state back at the release (a scroll bar's position at SB_ENDSCROLL) then sees the step.
void UserClick(Window* c, POINT pt) {
  PostDown(c, pt);
  Action up{Act::kUp};
  // The handle is kept instead of the Window pointer because the press may destroy the control
  // before the release runs.
  up.window = c->h;
  up.pt = pt;
  S().actions.push_front(std::move(up));
}

POINT Centre(Window* c) {
  RECT r = ClientRect(c);
  return POINT{r.right / 2, r.bottom / 2};
}

// Clicks the button when it can be clicked. When it is missing, hidden, disabled or not a button,
// the window still gets the WM_COMMAND that a click would cause, with a null handle if no such
// control exists. `active` must not be null.
void PressButtonOf(Window* active, int id) {
  Window* b = FindDescendantById(active, id);
  if (b && Visible(b) && Enabled(b) && b->cls->kind == ControlKind::kButton) {
    PostClick(b, Centre(b));
  } else {
    PostMessageW(active->h, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(b ? b->h : nullptr));
  }
}

// The target window is looked up afresh for each action, so a dialog opened by one action receives
// the next. The action is passed by reference because kClickTab updates it and moves it back into
// the queue.
void Run(Action& a) {
  Window* active = ActiveTarget();
  switch (a.kind) {
    case Act::kClick: {
      Window* c = Target(a, active, "click");
      if (!c) return;
      UserClick(c, a.at ? a.pt : Centre(c));
      return;
    }
    case Act::kUp: {
      // To the window that took the mouse, else the control, if it still exists.
      HWND to = GetCapture() ? GetCapture() : a.window;
      if (Peek(to)) PostMessageW(to, WM_LBUTTONUP, 0, PointParam(a.pt));
      return;
    }
    case Act::kPress: {
      Window* c = Target(a, active, "press");
      if (!c) return;
      PostDown(c, a.at ? a.pt : Centre(c));
      S().held = c->h;
      return;
    }
    case Act::kRelease: {
      HWND h = S().held;
      // The window with the capture takes the release, else the one the press recorded. `held` is
      // cleared before the check, so a failed release leaves no stale handle behind.
      Window* c = Peek(GetCapture() ? GetCapture() : h);
      S().held = nullptr;
      if (!c) {
        ScriptFail("release: no scripted press holds the button down");
        return;
      }
      POINT p;
      // The release happens where the cursor is now, not where the press was, so kMouse actions in
      // between can drag. The screen point is converted to the receiving window's client
      // coordinates.
      GetCursorPos(&p);
      ScreenToClient(c->h, &p);
      PostMessageW(c->h, WM_LBUTTONUP, 0, PointParam(p));
      return;
    }
    case Act::kPaste: {
      Window* c = Target(a, active, "paste");
      if (!c) return;
      SetFocus(c->h);
      // Replaces the clipboard's contents, which must stay as they are until the posted WM_PASTE
      // is dispatched.
      SetClipboardText(a.text);
      PostMessageW(c->h, WM_PASTE, 0, 0);
      return;
    }
    case Act::kMouse: {
      Window* c = Target(a, active, "mouse");
      if (!c) return;
      POINT s = ClientOrigin(c);
      SetCursorPos(int(s.x + a.pt.x), int(s.y + a.pt.y));
      PostMessageW(c->h, a.vk, a.keys, PointParam(a.pt));
      return;
    }
    case Act::kType:
    case Act::kKey: {
      const char* what = a.kind == Act::kType ? "type" : "key";
      Window* c = nullptr;
      // Id 0 stands for whichever window has the focus; another id moves the focus to that control
      // first.
      if (a.id) {
        c = Target(a, active, what);
        if (!c) return;
        SetFocus(c->h);
      } else {
        c = Peek(GetFocus());
        if (!c) {
          ScriptFail(std::string(what) + ": nothing has the focus in " + Where(active));
          return;
        }
      }
      if (a.kind == Act::kType) {
        // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as
        // two WM_CHAR messages.
        for (char16_t ch : a.text) PostMessageW(c->h, WM_CHAR, ch, 1);
      } else {
        PostMessageW(c->h, WM_KEYDOWN, a.vk, 1);
        // The bits of a normal key release: repeat count 1, with bit 30 (key was down) and bit 31
        // (key is going up) set.
        PostMessageW(c->h, WM_KEYUP, a.vk, LPARAM(0xC0000001));
      }
      return;
    }
    case Act::kSelect: {
      Window* c = Target(a, active, "select");
      if (!c) return;
      std::string why;
      // An index of -1 makes UserSelect look for the item by its text.
      if (!UserSelect(c, a.byText ? -1 : a.index, a.text, &why))
        ScriptFail("select in control " + std::to_string(a.id) + " of " + Where(active) + ": " + why);
      return;
    }
    case Act::kOk:
    case Act::kCancel:
      if (!active) {
        ScriptFail(a.kind == Act::kOk ? "press OK: there is no active window" : "press Cancel: there is no active window");
        return;
      }
      PressButtonOf(active, a.kind == Act::kOk ? IDOK : IDCANCEL);
      return;
    case Act::kAnswer: {
      if (!active || !active->messageBox) {
        ScriptFail("answer " + std::to_string(a.index) + ": no message box is waiting (" + Where(active) + ")");
        return;
      }
      // The button is checked here because PressButtonOf would otherwise send a command for an
      // answer the box does not offer.
      Window* b = FindDescendantById(active, a.index);
      if (!b) {
        ScriptFail("answer " + std::to_string(a.index) + ": the message box " + Where(active) + " has no such button");
        return;
      }
      PressButtonOf(active, a.index);
      return;
    }
    case Act::kAdvance: {
      bool any = false;
      ULONGLONG due = NextTimerDue(&any), now = Now();
      ULONGLONG step = a.ms;
      // The clock stops at the next timer on the way. An advance of 100 ms with a timer due in 30
      // becomes a step of 30, and the remaining 70 goes back to the front, so a loop can handle
      // that timer before time moves on.
      if (any && due > now && due - now < a.ms) step = due - now;
      kvp::test::AdvanceClock(step);
      if (step < a.ms) {
        Action rest = a;
        rest.ms = a.ms - step;
        S().actions.push_front(std::move(rest));
      }
      return;
    }
    case Act::kCall:
      if (a.fn) a.fn();
      return;
    case Act::kMenu:
      // A menu choice is taken by ScriptTakeMenuChoice while a menu is tracked; one that arrives
      // here came when no menu was waiting.
      ScriptFail("menu " + std::to_string(a.index) + ": no pop-up menu is open");
      return;
    case Act::kClickTab: {
      std::string what = a.page ? "click the tab of page " + std::to_string(a.page) : "click tab " + std::to_string(a.index);
      if (a.page && active) {
        std::vector<int> ids = SheetPageIds(active->h);
        auto at = std::find(ids.begin(), ids.end(), a.page);
        if (at == ids.end()) {
          ScriptFail(what + ": " + Where(active) + " is no property sheet with that page");
          return;
        }
        // The page's position in the sheet is its tab index: with pages 101, 102 and 103, page 102
        // gives index 1. A retried action works it out again.
        a.index = int(at - ids.begin());
      }
      Window* c = Target(a, active, what.c_str());
      if (!c) return;
      POINT pt{};
      bool onTab = false;
      if (!TabClickPoint(c, a.index, &pt, &onTab)) {
        ScriptFail(what + ": control " + std::to_string(a.id) + " has no such tab");
        return;
      }
      PostClick(c, pt);
      if (onTab) return;
      // An arrow was clicked: look again once it has scrolled the row, a bounded number of times.
      if (++a.steps > int(SendMessageW(c->h, TCM_GETITEMCOUNT, 0, 0))) {
        ScriptFail(what + ": the tab does not come into view");
        return;
      }
      // The step count travels with the retried action, which bounds the retries: with five tabs,
      // the sixth arrow click gives up.
      S().actions.push_front(std::move(a));
      return;
    }
  }
}

void Queue(Action a) { S().actions.push_back(std::move(a)); }

}  // namespace

bool ScriptStep() {
  Script& s = S();
  if (s.actions.empty()) return false;
  // The action is moved out and popped before it runs, because Run may push to the front or clear
  // the queue, which would invalidate a reference into it. The result says that an action was
  // taken, not that it succeeded.
  Action a = std::move(s.actions.front());
  s.actions.pop_front();
  Run(a);
  return true;
}

bool ScriptEmpty() { return S().actions.empty(); }

// An action other than a call or a button release ahead of the menu choice is an error, and `*id`
// is then left unset. The queue is tested again on each turn, since a call may itself queue or
// clear actions.
bool ScriptTakeMenuChoice(int* id) {
  Script& s = S();
  // Calls queued ahead of the choice (a host's bookkeeping) and the release of the click that opened
  // the menu run first.
  while (!s.actions.empty() && (s.actions.front().kind == Act::kCall || s.actions.front().kind == Act::kUp)) {
    Action a = std::move(s.actions.front());
    s.actions.pop_front();
    if (a.kind == Act::kUp) Run(a);
    else if (a.fn) a.fn();
  }
  if (s.actions.empty() || s.actions.front().kind != Act::kMenu) {
    ScriptFail("a pop-up menu waited for a choice the script does not give");
    return false;
  }
  *id = s.actions.front().index;
  s.actions.pop_front();
  return true;
}

HWND ScriptTakeHeld() {
  HWND h = S().held;
  S().held = nullptr;
  return Peek(h) ? h : nullptr;
}

// Dropping the remaining actions makes one wrong step yield one error instead of a chain of errors
// from the steps that relied on it.
void ScriptFail(const std::string& why) {
  S().errors.push_back(why);
  S().actions.clear();
}

void RecordMessageBox(const MessageBoxRecord& r) { S().boxes.push_back(r); }
void RecordBeep() { ++S().beeps; }
std::vector<HWND>& ModalStack() { return S().modal; }

// Tries in order the innermost live modal window, the active window, the top-level window around
// the focus, and the first shown top-level window that is not the task bar. The result may be
// null.
Window* ActiveTarget() {
  auto& m = S().modal;
  for (auto it = m.rbegin(); it != m.rend(); ++it)
    if (Window* w = Peek(*it)) return w;
  if (Window* w = Peek(GetActiveWindow())) return w;
  if (Window* f = Peek(GetFocus())) return TopLevelOf(f);
  for (Window* w : Desktop()->children)
    if ((w->style & WS_VISIBLE) && w->cls->name != u"Shell_TrayWnd") return w;
  return nullptr;
}

INT_PTR RunModal(Window* w) {
  // The pin keeps the record readable after the window is destroyed, as `dead`, `ended` and
  // `result` are still read below.
  Pin pin(w);
  HWND h = w->h;
  S().modal.push_back(h);
  INT_PTR result = -1;
  bool timedOut = false;
  while (!w->dead && !w->ended) {
    MSG m;
    BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == -1) {
      timedOut = true;
      break;
    }
    if (r == 0) {
      // The quit message is posted again so that the loop around this one ends too.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (!IsDialogMessageW(h, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  auto& st = S().modal;
  for (auto it = st.rbegin(); it != st.rend(); ++it)
    if (*it == h) {
      // A reverse iterator's base lies one past its element, so the base of the next one is the
      // element itself. The handle is searched for instead of popped because the stack may have
      // been cleared while the loop ran.
      st.erase(std::next(it).base());
      break;
    }
  if (w->ended) return w->result;
  if (timedOut) {
    S().errors.push_back("the scripted input ran out while " + Where(w) + " waited");
    SetLastError(ERROR_TIMEOUT);
  }
  return result;
}

void ScriptClick(int controlId) { Queue(Action{Act::kClick, controlId}); }
void ScriptClickAt(int controlId, POINT client) {
  Action a{Act::kClick, controlId};
  a.at = true;
  a.pt = client;
  Queue(std::move(a));
}
void ScriptType(int controlId, std::u16string_view text) {
  Action a{Act::kType, controlId};
  a.text = std::u16string(text);
  Queue(std::move(a));
}
void ScriptPaste(int controlId, std::u16string_view text) {
  Action a{Act::kPaste, controlId};
  a.text = std::u16string(text);
  Queue(std::move(a));
}
void ScriptKey(int controlId, UINT virtualKey) {
  Action a{Act::kKey, controlId};
  a.vk = virtualKey;
  Queue(std::move(a));
}
void ScriptSelect(int controlId, int index) {
  Action a{Act::kSelect, controlId};
  a.index = index;
  Queue(std::move(a));
}
void ScriptSelectText(int controlId, std::u16string_view text) {
  Action a{Act::kSelect, controlId};
  a.byText = true;
  a.text = std::u16string(text);
  Queue(std::move(a));
}
// The message number travels in `vk`, and Run posts it to the control whether or not another
// window has the capture.
void ScriptMouse(int controlId, UINT message, WPARAM keys, POINT client) {
  Action a{Act::kMouse, controlId};
  a.vk = message;
  a.keys = keys;
  a.pt = client;
  Queue(std::move(a));
}
void ScriptPress(int controlId) { Queue(Action{Act::kPress, controlId}); }
void ScriptClickTab(int controlId, int index) {
  Action a{Act::kClickTab, controlId};
  a.index = index;
  Queue(std::move(a));
}
// The tab index is left open until the action runs, because the sheet need not exist yet when this
// is queued.
void ScriptClickPageTab(int dialogId) {
  Action a{Act::kClickTab, IDC_SHEET_TAB};
  a.page = dialogId;
  Queue(std::move(a));
}
void ScriptRelease() { Queue(Action{Act::kRelease}); }
void ScriptPressOk() { Queue(Action{Act::kOk}); }
void ScriptPressCancel() { Queue(Action{Act::kCancel}); }
void ScriptAnswer(int answer) {
  Action a{Act::kAnswer};
  a.index = answer;
  Queue(std::move(a));
}
void ScriptMenu(int itemId) {
  Action a{Act::kMenu};
  a.index = itemId;
  Queue(std::move(a));
}
void ScriptAdvance(unsigned ms) {
  Action a{Act::kAdvance};
  a.ms = ms;
  Queue(std::move(a));
}
void ScriptCall(std::function<void()> fn) {
  Action a{Act::kCall};
  a.fn = std::move(fn);
  Queue(std::move(a));
}

// True when this run added no error; errors recorded earlier do not count. Messages go through
// IsDialogMessageW only while the active target is a dialog, so its keyboard handling applies.
bool RunUntilIdle() {
  size_t before = S().errors.size();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    Window* a = ActiveTarget();
    if (a && a->dialog && IsDialogMessageW(a->h, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return S().errors.size() == before;
}

size_t ScriptPending() { return S().actions.size(); }
std::vector<std::string> ScriptErrors() { return S().errors; }
void ScriptReset() {
  S().actions.clear();
  S().errors.clear();
  S().held = nullptr;
}

std::vector<MessageBoxRecord> MessageBoxLog() { return S().boxes; }
std::vector<HelpRecord> HelpLog() { return S().help; }
std::vector<INT_PTR> SheetEndLog() { return S().sheetEnds; }
unsigned BeepCount() { return S().beeps; }
void ClearLogs() {
  S().boxes.clear();
  S().help.clear();
  S().sheetEnds.clear();
  S().beeps = 0;
}

void RecordHelp(const HelpRecord& r) { S().help.push_back(r); }
void RecordSheetEnd(INT_PTR answer) { S().sheetEnds.push_back(answer); }

}  // namespace kvp::ui
