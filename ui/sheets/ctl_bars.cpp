// Spin bars beside unit edits, horizontal scroll bars, the driver-painted minus/plus bars and the track
// bar: each turns a scroll step into its numeric setting.
#include "sheets/ctl_bars.h"

#include <cstdint>

#include "kvplat/controls.h"
#include "kvplat/module.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "settings/context.h"
#include "settings/free_size_module.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_draw.h"
#include "sheets/ctl_edits.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_values.h"

namespace {

// Broadcast by Reversed to ask the modules whether a bar runs mirrored; a nonzero value in the
// answer means yes.
constexpr DWORD kEventReversed = 58;
// The control kind whose numeric record CtlGetBarRecord borrows for a bar that has none of its
// own.
constexpr WORD kKindUnitEdit = 0x3F;

HWND Win(const CONTROL_DESC* c) { return static_cast<HWND>(c->window); }
bool Disabled(const CONTROL_DESC* c) { return (c->state & STG_CONTROL_STATE_DISABLED_MASK) != 0; }

// Steps count in scroll positions, not pixels. A picture of 0 means the bar has no track picture,
// and the painter then fills the track with a plain colour.
struct Steps {
  LONG line, page;
  WORD picture;
};
// The bar's steps: line 1 and the given page step, or those of its scroll steps when they name a track
// picture.
Steps BarSteps(const CONTROL_DESC* c, LONG page) {
  Steps s{1, page, 0};
  // The words are read as signed 16-bit numbers, so a stored 0xFFFF is a step of -1 and not 65535.
  // With no picture in x[3] the other words are ignored as well.
  if (const WORD* x = CtlGetExtraData(c, STG_EXTRA_SCROLL_STEPS))
    if (x[3]) s = Steps{int16_t(x[1]), int16_t(x[2]), x[3]};
  return s;
}

// Both limits are zeroed first, so a window that does not fill them in yields the empty range 0 to
// 0 instead of stack garbage.
void Range(HWND w, LONG* lo, LONG* hi) {
  *lo = *hi = 0;
  SendMessageW(w, SBM_GETRANGE, reinterpret_cast<WPARAM>(lo), reinterpret_cast<LPARAM>(hi));
}

LONG Clamp(LONG v, LONG lo, LONG hi) { return v < lo ? lo : v > hi ? hi : v; }

int Reversed(SETTING_CONTEXT* ctx, CONTROL_DESC* c) {
  // The answer starts at zero, so a bar no module speaks for counts as not reversed.
  STG_CONTROL_EVENT_ARG a{c, 0, 0, 0};
  StgBroadcastModuleEvent(ctx, kEventReversed, &a);
  return a.value ? 1 : 0;
}

// Works in one direction only: it greys the window of a disabled control and leaves the window of
// an enabled control as it finds it.
void DisableWindowOf(CONTROL_DESC* c) {
  if (Disabled(c) && IsWindowEnabled(Win(c))) EnableWindow(Win(c), FALSE);
}

// The new position of a scroll code, 64-bit so that no step wraps.
int64_t Moved(WORD code, WPARAM wParam, int64_t pos, const Steps& s, bool spin) {
  // A spin bar grows upwards, so its up codes add and its down codes subtract; a horizontal bar
  // has the same codes for left and right and does the opposite. At position 50 with a line step
  // of 1, SB_LINEUP gives 51 for a spin bar and 49 for a scroll bar.
  switch (code) {
    case SB_LINEUP: return spin ? pos + s.line : pos - s.line;
    case SB_LINEDOWN: return spin ? pos - s.line : pos + s.line;
    case SB_PAGEUP: return spin ? pos + s.page : pos - s.page;
    case SB_PAGEDOWN: return spin ? pos - s.page : pos + s.page;
    case SB_THUMBPOSITION:
    // The thumb position travels in the high word as a signed 16-bit number: 0xFFFB is -5. Without
    // the cast to SHORT, ranges that start below zero would break.
    case SB_THUMBTRACK: return SHORT(HIWORD(wParam));
    case SB_LEFT: return spin ? pos : pos - 1;
    case SB_RIGHT: return spin ? pos : pos + 1;
    // Codes such as SB_ENDSCROLL leave the position alone, yet the callers go on to store it
    // again.
    default: return pos;
  }
}

void Bar(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  CtlFillRect(dc, &r, colour);
}

// A box of the bar: a raised face with a minus, and a plus when asked.
void Box(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* c, HDC dc, RECT r, bool plus) {
  CtlPaintButtonFace(ctx, page, c, nullptr, dc, &r, 2, 0, 0);
  COLORREF ink = GetSysColor(COLOR_MENUTEXT);
  // The strokes lie one pixel either side of the middle. In a box from 0 to 17 the middle is 8, so
  // the upright of the plus runs from 7 to 9.
  int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
  Bar(dc, r.left + 3, midY - 1, r.right - 4, midY + 1, ink);
  if (plus) Bar(dc, midX - 1, r.top + 4, midX + 1, r.bottom - 4, ink);
}

}  // namespace

// ---- Spin bars.

int CtlSpinBarInit(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return 0;
  // These limits hold only for a control without a numeric record; for lengths the paper limits
  // may then replace either pair.
  LONG lo = -100, hi = 100;
  CTL_NUMERIC rec{};
  if (CtlGetNumericRecord(control, &rec)) lo = rec.minimum, hi = rec.maximum;
  if (CtlIsLengthControl(control)) StgGetPaperOptionSize(ctx, control, &lo, &hi);
  STG_CONTROL_EVENT_ARG a{control, 0, 0, 0};
  StgBroadcastModuleEvent(ctx, STG_EVENT_SPIN_RANGE, &a);
  if (a.answered == 1) {
    // The module answers in dots.
    hi = LONG(int64_t(a.value));
    // The upper limit comes in value and the lower one in value2. A length is converted because
    // its bar runs in display units, while its setting is kept in dots.
    lo = LONG(int64_t(a.value2));
    if (CtlIsLengthControl(control)) hi = StgDotsToDisplayUnits(ctx, 0, hi), lo = StgDotsToDisplayUnits(ctx, 0, lo);
  }
  SendMessageW(Win(control), SBM_SETRANGE, WPARAM(lo), LPARAM(hi));
  // Refreshed only after the range is set, because a scroll bar holds its position within its
  // current range.
  CtlRefreshControl(ctx, page, control);
  return 0;
}

void CtlSpinBarRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return;
  HWND w = Win(control);
  LONG value = LONG(CtlGetValue(ctx, control));
  if (CtlIsLengthControl(control)) {
    LONG mn = 0, mx = 0, lo = 0, hi = 0;
    Range(w, &lo, &hi);
    // The limits of a length can differ from those set earlier, so they are compared at each
    // refresh and sent only when they changed. This must come before the position is set.
    if (StgGetPaperOptionSize(ctx, control, &mn, &mx) && (mn != lo || mx != hi))
      SendMessageW(w, SBM_SETRANGE, WPARAM(mn), LPARAM(mx));
    value = StgDotsToDisplayUnits(ctx, 0, value);
  }
  SendMessageW(w, SBM_SETPOS, WPARAM(value), TRUE);
  DisableWindowOf(control);
}

INT_PTR CtlSpinBarMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                          WPARAM wParam, LPARAM lParam) {
  if (message != WM_VSCROLL || !control || !control->item || !control->window) return 0;
  HWND w = Win(control);
  if (!CtlIsFromWindow(wParam, lParam, w) || Disabled(control)) return 0;
  LONG lo = 0, hi = 0;
  Range(w, &lo, &hi);
  // The page step of 0 makes page codes leave the value as it is, unless the scroll steps name a
  // track picture and bring their own.
  Steps s = BarSteps(control, 0);
  if (!s.picture) s = Steps{1, 0, 0};
  int64_t moved = Moved(LOWORD(wParam), wParam, LONG(SendMessageW(w, SBM_GETPOS, 0, 0)), s, true);
  // Limited while still 64-bit, and only then narrowed. With a range of 0 to 200, a step up from
  // 200 gives 201 and is brought back to 200.
  LONG pos = LONG(moved < lo ? lo : moved > hi ? hi : moved);
  if (CtlIsLengthControl(control)) {
    // The modules get the position in display units, before it becomes dots. Nothing they write
    // into the argument is read back.
    STG_CONTROL_EVENT_ARG a{control, uint64_t(int64_t(pos)), 0, 0};
    StgBroadcastModuleEvent(ctx, STG_EVENT_SPIN_STORED, &a);
    pos = StgDisplayUnitsToDots(ctx, 0, pos);
  }
  CtlSetValue(ctx, control, DWORD(pos));
  if (page) {
    // The edit linked to this spin bar has to show the new value. Its repaint is posted, so it
    // runs after this message is done and the setting is already stored.
    for (int i = 0; i < page->controlCount; ++i)
      if (page->controls[i].controlId == WORD(control->linkedId) && page->controls[i].window)
        PostMessageW(Win(&page->controls[i]), WM_PAINT, 0, 0);
    // Tells the property sheet, the parent of the page, that the page has changed, which enables
    // its Apply button.
    if (page->window)
      SendMessageW(GetParent(static_cast<HWND>(page->window)), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  }
  return 1;
}

// ---- Scroll bars and minus/plus bars.

int CtlGetBarRecord(const DIALOG_DESC* page, const CONTROL_DESC* bar, CTL_NUMERIC* out) {
  if (!bar || !out) return 0;
  if (CtlGetNumericRecord(bar, out)) return 1;
  if (!page || !bar->item) return 0;
  // A bar without a record shares the limits of a unit edit on the same page that is bound to the
  // same setting. The first such edit with a record wins; when none is found the caller keeps its
  // own defaults.
  for (int i = 0; i < page->controlCount; ++i) {
    const CONTROL_DESC& field = page->controls[i];
    if (field.kind == kKindUnitEdit && field.item && field.item->id == bar->item->id && CtlGetNumericRecord(&field, out))
      return 1;
  }
  return 0;
}

int CtlScrollBarInit(SETTING_CONTEXT*, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return 0;
  HWND w = Win(control);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // Only the range is set here; the position is left to the refresh functions.
  si.fMask = SIF_RANGE;
  si.nMin = 0;
  si.nMax = 200;
  CTL_NUMERIC rec{};
  if (CtlGetBarRecord(page, control, &rec)) si.nMin = rec.minimum, si.nMax = rec.maximum;
  SendMessageW(w, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  SendMessageW(w, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
  if (control->kind == 0x54) {
    // The driver paints this bar itself: the visual style is switched off where the platform has one.
    if (HMODULE theme = LoadLibraryW(u"UxTheme.DLL")) {
      // The function is looked up at run time, so the module still loads where the theme library
      // is absent.
      typedef LONG (*SetThemeFn)(HWND, const WCHAR*, const WCHAR*);
      if (auto fn = reinterpret_cast<SetThemeFn>(GetProcAddress(theme, "SetWindowTheme"))) fn(w, u" ", u" ");
      FreeLibrary(theme);
    }
  }
  return 1;
}

void CtlScrollBarRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return;
  SendMessageW(Win(control), SBM_SETPOS, WPARAM(LONG(CtlGetValue(ctx, control))), TRUE);
  DisableWindowOf(control);
}

void CtlPlusMinusBarRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return;
  HWND w = Win(control);
  LONG value = LONG(CtlGetValue(ctx, control));
  int reversed = Reversed(ctx, control);
  if (reversed) {
    LONG lo = 0, hi = 0;
    Range(w, &lo, &hi);
    // Mirrors the value for display: in a range of 0 to 200, a value of 50 is shown at position
    // 150. CtlScrollBarMessage applies the same subtraction to get 50 back from 150.
    value = Clamp(hi - value, lo, hi);
  }
  SendMessageW(w, SBM_SETPOS, WPARAM(value), TRUE);
  DisableWindowOf(control);
  // The painter reads the position from the window, so it has to run after SBM_SETPOS or the thumb
  // would be drawn at the old place.
  CtlPaintPlusMinusBar(ctx, page, control, reversed);
}

INT_PTR CtlScrollBarMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                            WPARAM wParam, LPARAM lParam) {
  if (!control || !control->item || !control->window) return 0;
  HWND w = Win(control);
  if (message == WM_HSCROLL) {
    if (!CtlIsFromWindow(wParam, lParam, w) || Disabled(control)) return 0;
    LONG lo = 0, hi = 0;
    Range(w, &lo, &hi);
    // Pages move by 10 unless the bar's scroll steps name a track picture. The position is the one
    // shown, so on a reversed bar it is still mirrored at this point.
    int64_t moved = Moved(LOWORD(wParam), wParam, LONG(SendMessageW(w, SBM_GETPOS, 0, 0)), BarSteps(control, 10), false);
    LONG pos = LONG(moved < lo ? lo : moved > hi ? hi : moved);
    LONG value = Reversed(ctx, control) ? hi - pos : pos;
    // Stored through the dialog, after which the whole page is laid out again with the new value
    // in place.
    DlgSetControlValue(ctx, page, control, DWORD(value));
    PgLayoutPage(ctx, page, 0);
    return 1;
  }
  if (message == WM_CTLCOLORSCROLLBAR) {
    if (control->kind != 0x54 || reinterpret_cast<HWND>(lParam) != w || !BarSteps(control, 10).picture) return 0;
    if (page && page->window)
      SetWindowLongPtrW(static_cast<HWND>(page->window), DWLP_MSGRESULT, LONG_PTR(GetStockObject(NULL_BRUSH)));
    return 1;
  }
  if (message != WM_LBUTTONDOWN) return 0;
  // The pressed box: here `page` is the slot that receives the pop-up drawn over the box.
  HWND* slot = reinterpret_cast<HWND*>(page);
  int x = GET_X_LPARAM(lParam), arrow = GetSystemMetrics(SM_CXHSCROLL);
  RECT cr{}, wr{};
  GetClientRect(w, &cr);
  GetWindowRect(w, &wr);
  // Both edges count as part of a box. With a width of 200 and boxes of 17, x up to 17 is the left
  // box, x from 183 is the right one, and anything between is left to the bar itself.
  if (x > arrow && x < cr.right - arrow) return 0;
  bool leftBox = x <= arrow;
  HWND owner = nullptr;
  // The pop-up is owned by the window of the sheet's first dialog; the bar's parent stands in when
  // that dialog is not listed or has no window.
  if (ctx->dialogs)
    for (int d = 0; d < ctx->dialogs->count && !owner; ++d)
      if (ctx->dialogs->rows[d].id == ctx->work->sheet.firstDialogId) owner = static_cast<HWND>(ctx->dialogs->rows[d].window);
  if (!owner) owner = GetParent(w);
  HWND pop = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, leftBox ? wr.left : wr.right - arrow, wr.top, arrow,
                             wr.bottom - wr.top, owner, nullptr, static_cast<HINSTANCE>(ctx->resourceLib), nullptr);
  if (!pop) return 0;
  // Shown without activation, so the dialog stays the active window while the box is pressed.
  ShowWindow(pop, SW_SHOWNOACTIVATE);
  // The handle goes out through the slot because this function does not destroy the pop-up. When
  // the click misses or creation fails, the slot is left untouched.
  if (slot) *slot = pop;
  // The plus sits on the right normally and on the left when reversed, so a pressed left box shows
  // a plus only on a reversed bar. This has to agree with what CtlPaintPlusMinusBar draws.
  bool plus = leftBox == (Reversed(ctx, control) != 0);
  HDC dc = GetDC(pop);
  if (dc) {
    RECT r{0, 0, arrow, wr.bottom - wr.top};
    CtlPaintButtonFace(ctx, nullptr, control, nullptr, dc, &r, 2, 1, 1);
    int midY = r.bottom / 2, midX = arrow / 2;
    Bar(dc, 4, midY - 1, arrow - 4, midY + 1, 0);
    if (plus) Bar(dc, midX - 1, 4, midX + 1, r.bottom - 4, 0);
    ReleaseDC(pop, dc);
  }
  // Zero is returned for a pressed box too, so a caller learns of the pop-up from the slot and not
  // from the result.
  return 0;
}

void CtlPaintPlusMinusBar(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, int plusOnLeft) {
  if (!control || !control->window) return;
  HWND w = Win(control);
  LONG lo = 0, hi = 0;
  Range(w, &lo, &hi);
  int64_t span = int64_t(hi) - lo;
  // An empty range has no place for the thumb and would divide by zero below. Leaving here, before
  // the DC is taken, means there is nothing to release.
  if (span <= 0) return;
  int64_t pos = int64_t(LONG(SendMessageW(w, SBM_GETPOS, 0, 0))) - lo;
  HDC dc = CtlGetPaintDc(ctx, w);
  if (!dc) return;
  RECT r{};
  GetClientRect(w, &r);
  int arrow = GetSystemMetrics(SM_CXHSCROLL);
  int trackStart = r.left + arrow, trackLength = (r.right - arrow) - trackStart;
  // The track picture at its own size from the track's start, composed off screen and then shown; a
  // palette display shows no track picture. Without one the track is drawn in the scroll bar colour, as a
  // scroll bar draws its own, so that the thumb is seen to run in a groove.
  bool pictured = false;
  if (WORD picture = BarSteps(control, 0).picture; picture && !DlgIsPaletteDisplay(nullptr, 0, 0)) {
    if (const SIZE size = DlgGetPictureSize(ctx, picture); size.cx > 0 && size.cy > 0) {
      RECT area{trackStart, r.top, trackStart + size.cx, r.top + size.cy};
      // Begin and end must stay paired around the painting, since the end call is what brings the
      // composed picture to the window.
      DlgBeginPicture(ctx);
      DlgPaintPicture(ctx, page, control, dc, &area, int(area.left), int(area.top), MAKEINTRESOURCEW(picture),
                      DLG_PIC_FILL, 1);
      DlgEndPicture(ctx, w, &area);
      pictured = true;
    }
  }
  if (!pictured && trackLength > 0) {
    RECT track{trackStart, r.top, trackStart + trackLength, r.bottom};
    CtlFillRect(dc, &track, GetSysColor(COLOR_SCROLLBAR));
  }
  // Drawn after the track, so that a picture wider than the track ends up under the right box
  // instead of over it.
  Box(ctx, page, control, dc, RECT{r.left, r.top, r.left + arrow, r.bottom}, plusOnLeft != 0);
  Box(ctx, page, control, dc, RECT{r.right - arrow, r.top, r.right, r.bottom}, plusOnLeft == 0);
  // The thumb is as wide as an arrow box, and a track too short to hold it gets none.
  if (trackLength >= arrow) {
    // The thumb's left edge travels over the track less its own width. With a client width of 234
    // and boxes of 17, the track starts at 17 and is 200 long; position 50 of 0 to 200 gives 17 +
    // 183 * 50 / 200 = 62. At 200 the thumb covers 200 to 217, flush with the right box.
    int left = trackStart + int((int64_t(trackLength - arrow) * Clamp(LONG(pos), 0, LONG(span))) / span);
    RECT thumb{left, r.top, left + arrow, r.bottom};
    bool focus = GetFocus() == w;
    CtlPaintButtonFace(ctx, page, control, nullptr, dc, &thumb, 2, focus, focus);
  }
  CtlReleasePaintDc(ctx, w, dc);
}

// ---- Track bar.

int CtlTrackBarInit(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return 0;
  WORD lo = 0, hi = 200;
  CTL_NUMERIC rec{};
  // TBM_SETRANGE packs both limits into one LPARAM, so each is cut to 16 bits.
  if (CtlGetNumericRecord(control, &rec)) lo = WORD(rec.minimum), hi = WORD(int16_t(rec.maximum));
  // No redraw is asked for here, because setting the position on the next line redraws the bar.
  SendMessageW(Win(control), TBM_SETRANGE, FALSE, MAKELPARAM(lo, hi));
  SendMessageW(Win(control), TBM_SETPOS, TRUE, LPARAM(LONG(CtlGetValue(ctx, control))));
  return 1;
}

void CtlTrackBarRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control || !control->item || !control->window) return;
  SendMessageW(Win(control), TBM_SETPOS, TRUE, LPARAM(LONG(CtlGetValue(ctx, control))));
}

INT_PTR CtlTrackBarMessage(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control, UINT message, WPARAM wParam,
                           LPARAM lParam) {
  if (message != WM_HSCROLL || !control || !control->item || !control->window) return 0;
  if (!CtlIsFromWindow(wParam, lParam, Win(control))) return 0;
  // A track bar has already moved its thumb when it notifies, so the scroll code needs no decoding
  // and the position is simply read back.
  CtlSetValue(ctx, control, DWORD(LONG(SendMessageW(Win(control), TBM_GETPOS, 0, 0))));
  return 1;
}
