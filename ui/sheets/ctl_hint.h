// The hint pop-up of the controls and the information marks beside disabled controls.
#pragma once
#include "kvplat/window.h"

struct SETTING_CONTEXT;
struct CONTROL_DESC;

// Prepares the hint of the control at (x, y) of `window`'s client area: the hint window is made hidden
// and timer 1 of `window` starts its one-second wait (the page shows it when the timer fires). Without a
// control the hint closes, unless it is still waiting. `item` is the combo item, -1 for the combo's
// selection. 1 when a new hint waits, else 0.
int CtlShowHint(SETTING_CONTEXT* ctx, CONTROL_DESC* control, HWND window, int x, int y, int item);
// Prepares the hint of the control at (x, y) of `window`'s client area; none closes the hint.
void CtlUpdateHint(SETTING_CONTEXT* ctx, CONTROL_DESC* control, HWND window, int x, int y);
// Paints the hint window once.
void CtlPaintHintWindow(SETTING_CONTEXT* ctx);

// The window procedure of the information marks (user data: the marked control; the context is the
// page's). A click, or the space key, tells why the control is locked or unavailable.
LRESULT CtlInfoMarkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Gives a newly made mark its procedure; the first mark keeps the STATIC procedure the others go on to.
void CtlSubclassInfoMark(HWND mark);
