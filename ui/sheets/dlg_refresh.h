// Cross-page refresh lists and page texts: controls of other open pages that depend on a change are
// initialised again.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct DIALOG_DESC;
struct CONTROL_DESC;

// One control of one page; a list ends with page id 0.
struct PAGE_CONTROL_PAIR {
  WORD pageId;
  WORD controlId;
};

// Initialises each listed control whose page is open and has it, in list order.
void PgRefreshControlList(SETTING_CONTEXT* ctx, const PAGE_CONTROL_PAIR* pairs);
void PgRefreshSourceCombos(SETTING_CONTEXT* ctx);
void PgRefreshPaperSizeCombos(SETTING_CONTEXT* ctx);
void PgRefreshOutputTrayCombos(SETTING_CONTEXT* ctx);
void PgRefreshLayoutCombos(SETTING_CONTEXT* ctx);
// The preset controls; the two preset lists go back to the first preset (119) when their value lies
// beyond the stored presets.
void PgRefreshPresetControls(SETTING_CONTEXT* ctx);
// Rebuilds the watermark combo of page 1003 unless the watermark is off.
void PgRefreshWatermarkCombo(SETTING_CONTEXT* ctx);
// Every list of the open pages that a loaded settings file or a nested sheet can change: the watermark,
// layout, source, preset, output tray and paper size controls.
void PgRefreshListsAfterChange(SETTING_CONTEXT* ctx);
// The first UI hook: the fixed texts of pages 1003 and 1011 at their WM_INITDIALOG. 0 always.
int PgInitPageTexts(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message);

// A label of a tray: which tray's settings it shows. A table ends with control id 0.
struct TRAY_LABEL_ROW {
  WORD controlId;
  WORD trayIndex;  // the tray's paper, media and feed settings; 29 a label without a tray
};
// The table of this model with its end row.
const TRAY_LABEL_ROW* CtlTrayLabelTable();
// The tray index the table gives a label, -1 for a control outside the table.
int CtlTrayLabelIndex(WORD controlId);
// 1 when the tray of that index is one of the printer's paper sources now (installed and not left out
// by the rules), else 0; the label without a tray (29) names none.
int CtlPrinterHasTray(SETTING_CONTEXT* ctx, int tray);
// 1 when a tray option names a tray this printer lacks (the data of a family may offer trays of its other
// models), else 0; an option that names no tray (the automatic source, codes of no tray) lacks nothing.
int CtlIsTrayOptionMissing(SETTING_CONTEXT* ctx, DWORD option);
// The tray code of a tray option: the code the tray table gives it, 29 (no tray) for an option it does not
// name (the automatic source), which the settings' own mapping would take for the first tray.
DWORD CtlTrayCodeOfOption(DWORD option);
// The tray a label of the table shows on `page`. The paper trays page's rows and the labels bound to a
// setting show the tray the table gives them (the paper trays page's only while the printer has it); the
// plain rows of the other dialogs show this printer's trays in the order of its paper sources, one a row,
// and `name` (capacity `chars`) gets the tray's name and the separator before its paper; a label of a
// setting's value shows the tray the value names (29 for a value without a tray). -1 for a row with no
// tray of this printer to show, or a control outside the table.
int CtlTrayOfLabel(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* control, WCHAR* name, int chars);
// Paints a tray label on WM_PAINT (WM_ERASEBKGND posts one): mode 0 value, unit, paper, feed picture and
// media; mode 1 without the media; mode 2 the value only. 1 when handled.
int CtlPaintValueLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray, int mode);
int CtlPaintTrayPaperMediaLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray);
int CtlPaintTrayPaperLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray);
int CtlPaintPlainValueLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray);
// The label of the control from the table in mode 0; without a control, WM_ERASEBKGND paints the page's
// first visible label. 1 when painted.
int CtlPaintLabelOfControl(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message);
