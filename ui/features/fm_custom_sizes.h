// Custom paper sizes: helpers of the custom-size dialogs and the interface library's application of a
// chosen paper.
#pragma once
#include "features/fm_modules.h"
#include "settings/devmode.h"

// What the custom-size module keeps for each context: the display unit the unit dialog last opened with,
// plus one (0 while it has not opened), from which its OK converts the one-off paper size.
struct FM_CUSTOM_SIZE_DATA {
  DWORD unitAtOpen;
};

// For a custom paper code: mode 0 the tray of its entry, mode 1 dmDefaultSource := that tray (answer 1);
// 0 for another code or mode.
int FmSelectCustomSizeTray(SETTING_CONTEXT* ctx, DWORD paper, int mode);
// 1 when the live length (length != 0) or width control of the input dialog exists and `dots` is the
// default of its numeric rule node.
int FmIsDefaultCustomInput(SETTING_CONTEXT* ctx, DWORD dots, int length);
// 1 and the dot limits of a length or width control of the list or input dialog from the model's limit
// table; 0 for another dialog or control, or without a fitting row.
int FmGetCustomSizeControlLimits(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const CONTROL_DESC* control,
                                 LONG* maximum, LONG* minimum);
// 1 and the limits in display units: the limit table's, else the control's numeric node's (the
// display values whose dots stay inside it); 0 and nothing written without either.
int FmGetCustomSizeDisplayLimits(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const CONTROL_DESC* control,
                                 LONG* minimum, LONG* maximum);
// A chosen paper into the source geometry and the DEVMODE; a custom size swapped for landscape reaches
// the DEVMODE as the page lies. The DEVMODE's new field mask, 0 when the paper is not applied.
int FmApplyPaperSize(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, int swap);
// The library's builds of the source-paper application and its landscape twin.
void FmApplySourcePaper(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
void FmApplySourcePaperLandscape(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
