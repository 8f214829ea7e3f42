// Apply and commit of the sheets: what OK and Apply write (device settings to printer data, document
// settings into the caller's DEVMODE), and the commits the workers run when a sheet ends.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// The apply of either sheet, run by PSN_APPLY of the sheet's first page: the commit's result. A sheet
// whose settings could not all be written (a device sheet's device settings, a document sheet's settings
// kept in the driver INI) answers 0 with the write's last error, keeps the copy the next apply compares
// with, and neither tells the spooler nor sets the result; otherwise 1, and a device sheet tells the
// spooler that the printer's published data changed before the result is set.
[[nodiscard]] int DlgApplyDeviceSheet(SETTING_CONTEXT* ctx);
// Cancel of either sheet, run by PSN_RESET of the sheet's first page: the sheet ends with what its last
// successful apply committed. After such an apply the settings go back to the copy that apply kept, so
// the commit at the sheet's end writes and answers only what was applied; without one (none, or only
// failed ones) the end commits nothing.
void DlgCancelSheet(SETTING_CONTEXT* ctx);
// Job control and the commit by sheet kind: the commit's answer.
[[nodiscard]] int DlgApplySheetCore(SETTING_CONTEXT* ctx);
// The user code back to its provider, the derived settings brought up to date for `kind` and the
// device settings written to printer data. 1; 0 (with the write's last error) when a write failed.
[[nodiscard]] int DlgCommitDeviceSettings(SETTING_CONTEXT* ctx, int kind);
// The derived settings for `kind`, then DlgStoreDocumentAndSave: its answer.
[[nodiscard]] int DlgCommitDocumentSettings(SETTING_CONTEXT* ctx, int kind);
// The commits with kind 3, run by the workers at the end of a sheet: as the commits with a kind.
[[nodiscard]] int DlgCommitDeviceSettings3(SETTING_CONTEXT* ctx);
[[nodiscard]] int DlgCommitDocumentSettings3(SETTING_CONTEXT* ctx);
// The caller's DEVMODE (DlgStoreDocumentDevmode), then the settings of storage classes 3 and 1 to the
// driver INI in one replacement. 1; 0 with the write's last error when they could not be stored (then
// none of them is).
[[nodiscard]] int DlgStoreDocumentAndSave(SETTING_CONTEXT* ctx);
