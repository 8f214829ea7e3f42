// Watermarks (stamps): the stamp controls of the edit page, the stamp dialogs, and the font combos of
// the text stamp, margin and copy-guard dialogs.
#pragma once
#include "features/fm_modules.h"

// The stamp controls of page 1003 and dialogs 1022, 1023 and 1037; the margin dialog 1024; the
// copy-guard dialog 4017. 1 handled, 0 not (a WM_COMMAND counts only for the control it names).
int FmStampMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
                   LONG_PTR lParam);
int FmMarginDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                          UINT_PTR wParam, LONG_PTR lParam);
int FmCopyProtectDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                               UINT_PTR wParam, LONG_PTR lParam);
// Fills a font combo with the outline families of the screen (item data: positions) and chooses the
// face of the text setting; a face not listed gives way to the interface font, then to the first
// family, and the face chosen is written back into the setting.
void FmFillFontCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, WORD faceSetting);
// The selected entry: its position into the combo's setting, its text into the face setting.
void FmTakeFontComboChoice(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, WORD faceSetting);
// After a default button: the locked default face (dialogs 1024 and 4017 while the defaults are locked)
// or the interface font, else the first family, chosen in combo `comboId` of the page.
void FmResetFontCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* defaultButton, WORD faceSetting,
                      WORD comboId);
// Both corners of a screen rectangle in the window's client coordinates.
void FmScreenRectToClient(HWND window, RECT* rect);
