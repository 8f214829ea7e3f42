// The settings summary: a read-only text of label and value lines that the summary, preset
// maintenance, version and lock status pages show of the current settings.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct DIALOG_DESC;
struct CONTROL_DESC;

// Capacity of a summary text in characters.
constexpr int FM_SUMMARY_CAPACITY = 10240;

// Rebuilds the text of a control that carries a summary list and sets it as the window text when it
// changed. Nothing happens without the list or the window.
void FmBuildSummaryText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control);
// The same with `head` (lines ended by "\r\n" or "\n") before the summary's first line.
void FmBuildSummaryTextAfter(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const WCHAR* head);
// The summary page's edit 2248 rebuilt on its paint code (15); always 0, so the control still paints.
int FmSummaryPaintHook(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                       UINT_PTR wParam);
