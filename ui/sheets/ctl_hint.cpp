// The hint pop-up: a pale-yellow bordered text window that appears a second after the mouse comes to rest
// on a control with a hint, one hint per settings context, and goes away as soon as anything happens on
// the page. Combo boxes show a hint per item, the preset list the comment of the preset under the mouse,
// the printer picture the name of the tray under the mouse.
//
// The information marks: the small pictures the layout puts beside a locked or unavailable control;
// clicking one tells the reason in a message box.
#include "sheets/ctl_hint.h"

#include <algorithm>

#include "config/paths.h"
#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/undo.h"
#include "sheets/ctl_draw.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_proc.h"
#include "sheets/dlg_values.h"

namespace {

constexpr UINT_PTR kHintTimer = 1;
constexpr UINT kHintWait = 1000;
constexpr int kTextChars = 1025;
constexpr WORD kKindCombo = 0x2B, kKindComboAlt = 0x30, kKindPresetList = 0x32;
constexpr WORD kPrinterPicture = 2067, kPrinterPicture2 = 3203;
constexpr COLORREF kHintColour = 0xD8FFFF;
constexpr int kEdgeX = 16, kEdgeY = 12;        // kept free at the usable area's right and bottom edges
constexpr int kPadX = 8, kPadY = 6, kInset = 2;  // the window around the text
constexpr DWORD kInfoPicture = 7006;
constexpr WORD kFeatureLockReason = 2;
constexpr DWORD kMarkLock = 0x1;

HWND Win(const void* w) { return static_cast<HWND>(const_cast<void*>(w)); }
bool IsCombo(const CONTROL_DESC* c) { return c->kind == kKindCombo || c->kind == kKindComboAlt; }

// The font of a window re-created from its LOGFONT, none when the window has none.
HFONT CopyFontOf(HWND window) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  if (!font || !GetObjectW(font, sizeof lf, &lf)) return nullptr;
  return CreateFontIndirectW(&lf);
}

// Lines end at a line feed; a carriage return before it belongs to the break (the painter breaks alike).
SIZE MeasureLines(HDC dc, const WCHAR* text) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE total{0, 0};
  const WCHAR* line = text;
  for (;;) {
    const WCHAR* end = line;
    while (*end && *end != u'\n') ++end;
    int n = int(end - line);
    if (n > 0 && line[n - 1] == u'\r') --n;
    SIZE s{0, 0};
    if (n > 0) GetTextExtentPoint32W(dc, line, n, &s);
    total.cx = std::max(total.cx, s.cx);
    total.cy += tm.tmHeight;
    if (!*end) break;
    line = end + 1;
  }
  return total;
}

// A comment's two-character sequences backslash 'n' become line breaks (same length, in place).
void ExpandLineBreaks(WCHAR* text) {
  for (WCHAR* p = text; p[0] && p[1]; ++p)
    if (p[0] == u'\\' && p[1] == u'n') {
      p[0] = u'\r';
      p[1] = u'\n';
      ++p;
    }
}

// The comment of the preset under the point into `text` (empty when none); the point moves to the
// centre of the item. A snapshot guards the settings the comment's lookup may touch.
void PresetComment(SETTING_CONTEXT* ctx, CONTROL_DESC* list, HWND window, int* x, int* y, WCHAR* text) {
  text[0] = 0;
  const MEASURE_ROW* m = CtlFindMeasureRow(list->controlId);
  if (!m || !m->itemWidth || !m->itemHeight || !list->window) return;
  if (!StgPushUndo(ctx)) return;
  RECT r{};
  GetWindowRect(Win(list->window), &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  const int w = m->itemWidth, h = m->itemHeight, x0 = int(r.left), y0 = int(r.top);
  if (*x >= x0) {
    int column = (*x - x0) / w;
    LRESULT index = column + SendMessageW(Win(list->window), LB_GETTOPINDEX, 0, 0);
    if (index < SendMessageW(Win(list->window), LB_GETCOUNT, 0, 0) && *y < y0 + h) {
      *x = column * w + x0 + w / 2;
      *y = y0 + h / 2;
      FmReadPresetListText(ctx, list, int(index), 2, text);
      text[kTextChars - 1] = 0;
      ExpandLineBreaks(text);
    }
  }
  StgPopUndo(ctx, 1);
}

// The combo item's hint: the string its value names in the combo-item table, else the item's text.
void ComboItemText(SETTING_CONTEXT* ctx, CONTROL_DESC* combo, int item, WCHAR* text) {
  text[0] = 0;
  HWND w = Win(combo->window);
  LRESULT data = SendMessageW(w, CB_GETITEMDATA, WPARAM(item), 0);
  if (data != LRESULT(-1) && data != CB_ERR) {
    if (WORD id = CtlHintOfItem(combo, WORD(data))) {
      CfgLoadString(ctx, id, text, kTextChars, 1);
      return;
    }
  }
  LRESULT n = SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(item), 0);
  if (n > 0 && n < kTextChars) SendMessageW(w, CB_GETLBTEXT, WPARAM(item), reinterpret_cast<LPARAM>(text));
}

// Keeps the hint inside the screen less the task bar, clear of the right and bottom edges.
POINT Place(POINT at, SIZE text) {
  const LONG cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  RECT area{0, 0, cx, cy};
  RECT bar{};
  if (HWND tray = FindWindowW(u"Shell_TrayWnd", nullptr); tray && GetWindowRect(tray, &bar)) {
    if (bar.left > cx / 2) area.right = bar.left;
    if (bar.right < cx / 2) area.left = bar.right;
    if (bar.bottom < cy / 2) area.top = bar.bottom;
    if (bar.top > cy / 2) area.bottom = bar.top;
  }
  if (at.x + text.cx + kEdgeX > area.right) at.x = std::max(area.right - text.cx - kEdgeX, area.left + kEdgeX);
  if (at.y + text.cy + kEdgeY > area.bottom) at.y = std::max(area.bottom - text.cy - kEdgeY, area.top + kEdgeY);
  return at;
}

// Closes the hint: its timer stops and its window goes; a hint that was shown has the page repainted.
void CloseHint(CONTEXT_WORK_AREA* w, HWND window) {
  const bool wasShown = w->hintWindow && !w->hintTimer;
  if (w->hintTimer) {
    HWND timerOwner = w->hintTarget ? GetParent(Win(w->hintTarget)) : window;
    KillTimer(timerOwner ? timerOwner : window, w->hintTimer);
    w->hintTimer = 0;
  }
  if (w->hintWindow) {
    DestroyWindow(Win(w->hintWindow));
    w->hintWindow = nullptr;
    w->sheet.hintControlId = 0;
    w->sheet.hintKey = 0;
    w->hintTarget = nullptr;
    if (wasShown && window) PostMessageW(window, WM_PAINT, 0, 0);
  }
}

WNDPROC& StaticProc() {
  static WNDPROC proc = nullptr;
  return proc;
}

LRESULT Base(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC base = StaticProc();
  return base ? CallWindowProcW(base, window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// The hint window repaints itself as it was first painted when it is uncovered.
LRESULT HintWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* ctx = reinterpret_cast<SETTING_CONTEXT*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (ctx && ctx->work && ctx->work->hintWindow == window) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
      CtlPaintHintWindow(ctx);
      return 0;
    }
  }
  return Base(window, message, wParam, lParam);
}

void KeepStaticProc(LONG_PTR proc) {
  if (!StaticProc() && proc) StaticProc() = reinterpret_cast<WNDPROC>(proc);
}

}  // namespace

int CtlShowHint(SETTING_CONTEXT* ctx, CONTROL_DESC* control, HWND window, int x, int y, int item) {
  if (!ctx || !ctx->work) return 0;
  CONTEXT_WORK_AREA* w = ctx->work;
  if (w->hintWindow && !IsWindow(Win(w->hintWindow))) {
    // Its sheet went away with it: nothing is left to close.
    w->hintWindow = nullptr;
    w->hintTimer = 0;
    w->hintTarget = nullptr;
    w->sheet.hintControlId = 0;
    w->sheet.hintKey = 0;
  }
  LONG key = x;
  if (control) {
    if (IsCombo(control)) {
      if (item < 0 && control->window) item = int(SendMessageW(Win(control->window), CB_GETCURSEL, 0, 0));
      key = item;
    } else if (control->controlId == kPrinterPicture || control->controlId == kPrinterPicture2) {
      key = y;
    }
    if (w->hintWindow && control->controlId == w->sheet.hintControlId && key == w->sheet.hintKey) return 0;
  } else if (w->hintWindow && w->hintTimer) {
    return 0;  // a hint that has not appeared yet survives a close
  }
  CloseHint(w, window);
  if (!control || !window) return 0;
  const bool comboItem = IsCombo(control) && item >= 0 && control->window;
  if (!control->hintId && !comboItem && control->kind != kKindPresetList) return 0;

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HFONT font = CopyFontOf(window);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  WCHAR* text = w->textBuffer;
  text[0] = 0;
  if (control->hintId) CfgLoadString(ctx, control->hintId, text, kTextChars, 1);
  else if (comboItem) ComboItemText(ctx, control, item, text);
  else PresetComment(ctx, control, window, &x, &y, text);
  SIZE size = text[0] ? MeasureLines(dc, text) : SIZE{0, 0};
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  if (!text[0]) return 0;

  POINT at{x, y};
  ClientToScreen(window, &at);
  at = Place(at, size);
  HWND hint = CreateWindowExW(0, u"STATIC", text, WS_POPUP | WS_BORDER, int(at.x), int(at.y), int(size.cx) + kPadX,
                              int(size.cy) + kPadY, window, nullptr, ctx->resourceLib, nullptr);
  if (!hint) return 0;
  SendMessageW(hint, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), 0);
  SetWindowLongPtrW(hint, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx));
  KeepStaticProc(SetWindowLongPtrW(hint, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HintWindowProc)));
  w->hintWindow = hint;
  w->sheet.hintControlId = control->controlId;
  w->sheet.hintKey = key;
  w->hintTarget = control->window;
  w->hintTimer = SetTimer(window, kHintTimer, kHintWait, nullptr);
  return 1;
}

void CtlUpdateHint(SETTING_CONTEXT* ctx, CONTROL_DESC* control, HWND window, int x, int y) {
  CtlShowHint(ctx, control, window, x, y, -1);
}

void CtlPaintHintWindow(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work || !ctx->work->hintWindow) return;
  HWND hint = Win(ctx->work->hintWindow);
  HDC dc = GetDC(hint);
  if (!dc) return;
  WCHAR text[kTextChars + 1] = {};
  GetWindowTextW(hint, text, kTextChars);
  HFONT font = CopyFontOf(hint);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  RECT r{};
  GetClientRect(hint, &r);
  HBRUSH brush = CreateSolidBrush(kHintColour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  COLORREF oldColour = SetTextColor(dc, 0);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  RECT inner{r.left + kInset, r.top + kInset, r.right - kInset, r.bottom - kInset};
  DrawTextW(dc, text, -1, &inner, DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  ReleaseDC(hint, dc);
  ValidateRect(hint, nullptr);
}

void CtlSubclassInfoMark(HWND mark) {
  if (!mark) return;
  KeepStaticProc(SetWindowLongPtrW(mark, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CtlInfoMarkWindowProc)));
}

LRESULT CtlInfoMarkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<CONTROL_DESC*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  HWND parent = GetParent(window);
  auto* ctx = reinterpret_cast<SETTING_CONTEXT*>(GetWindowLongPtrW(parent, DWLP_USER));
  if (!control || !ctx || !ctx->work) return Base(window, message, wParam, lParam);
  SHEET_WORK& s = ctx->work->sheet;
  auto hand = static_cast<HCURSOR>(s.cursors[0]), pressed = static_cast<HCURSOR>(s.cursors[1]);
  switch (message) {
    case WM_NCPAINT:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      if (message == WM_SETFOCUS) s.focusedMark = window;
      RECT r{};
      GetWindowRect(window, &r);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      InvalidateRect(parent, &r, TRUE);
      break;
    }
    case WM_PAINT: {
      DIALOG_DESC* page = PgFindByWindow(ctx, parent);
      if (!page) break;
      PAINTSTRUCT ps{};
      BeginPaint(window, &ps);
      DlgComposeControlPicture(ctx, page, control, window, nullptr, kInfoPicture, 0, 0);
      if (s.focusedMark == window && GetFocus() == window) {
        RECT r{};
        GetClientRect(window, &r);
        HDC dc = GetDC(window);
        DrawFocusRect(dc, &r);
        ReleaseDC(window, dc);
        s.focusedMark = nullptr;
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT r{};
      GetWindowRect(window, &r);
      if (p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom) break;
      if (hand && GetCursor() != hand) {
        HCURSOR old = SetCursor(hand);
        s.savedCursor = old;
        SetCapture(window);
      }
      return HTCLIENT;
    }
    case WM_MOUSEMOVE: {
      RECT r{};
      GetClientRect(window, &r);
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (x < 0 || y < 0 || x >= r.right || y >= r.bottom) {
        ReleaseCapture();
        break;
      }
      return 1;
    }
    case WM_LBUTTONDOWN:
      if (hand && pressed && GetCursor() == hand) SetCursor(pressed);
      break;
    case WM_KEYUP:
      if (wParam != VK_SPACE) break;
      [[fallthrough]];
    case WM_LBUTTONUP: {
      if (hand && pressed && GetCursor() == pressed) SetCursor(hand);
      const bool lock = StgIsModelFeatureOn(ctx, kFeatureLockReason, 0) &&
                        ((control->markFlags & kMarkLock) || CtlIsAdminLocked(ctx, control) == 1);
      WCHAR* text = ctx->work->textBuffer;
      text[0] = 0;
      CfgLoadString(ctx, lock ? DWORD(WORD(control->lockInfoId)) : DWORD(control->infoId), text, kTextChars, 1);
      MessageBoxW(Win(control->window), text, CfgGetPrinterName(ctx), MB_OK | MB_ICONINFORMATION);
      break;
    }
  }
  return Base(window, message, wParam, lParam);
}
