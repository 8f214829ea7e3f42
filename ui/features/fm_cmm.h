// The colour-matching and print-quality module's services beyond its row handlers: the profile check,
// the open-file dialog's hook and its path building, the profile list's choice, the quality page.
#pragma once
#include "features/fm_modules.h"
#include "kvplat/types.h"
#include "kvplat/window.h"

struct SETTING_CONTEXT;

// 1 when the file at the wide path carries the twenty bytes a colour profile of this printer has
// ("KVMS" at 4, "prtr" at 12, "RGB " at 20, "acsp" at 36, "KAVR" at 48; a byte past the end counts
// as 0), else 0 (also when it cannot be opened).
int FmCheckColorProfile(const WCHAR* path);
// The full path of a name typed into the profile dialog, into `out` (FM_FILE_PATH_CHARS): a name with a
// drive as it is; a name from the root after folder item 0; any other name after items 0 to `selection`
// of the folder list, one backslash between the parts. false (and `out` empty) when it does not fit.
bool FmJoinProfilePath(const WCHAR* name, const WCHAR* const* folders, int folderCount, int selection, WCHAR* out);
// Hook of the colour-profile open-file dialog (file kind 0x4000): a typed pattern filters the list, a
// file that is not a profile of this printer keeps the dialog open with message 10077.
UINT_PTR FmProfileFileDlgHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The profile list's setting := profile n (0 <= n < CmmCount), else the first entry of its open list.
// 1 written; 0 without the list control or its setting, or with no entry to take.
int FmSelectCmmListEntry(SETTING_CONTEXT* ctx, int n);
// 0 for the change dialog of the colour profiles (4012) while no stored profile is chosen: it would
// change nothing. 1 for any other dialog.
int FmOffersProfileChange(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog);
// 1, after telling the user that another program changed the list (and showing the lists again), when the
// dialog is the change dialog of the colour profiles (4012) and the profile the chosen row showed is no
// longer stored: the dialog is not opened. 0 otherwise.
int FmTellsChangedProfileGone(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog);
// The name of the quality entry of that list key ("QualityList%d"), read from the driver INI without
// loading the entry; empty when absent.
void FmReadQualityEntryName(SETTING_CONTEXT* ctx, const WCHAR* key, WCHAR* name, int chars);
// The print-quality page: the user-entry check box, the owner-drawn list of user entries with their
// pictures, and the button that saves the settings as a user entry.
KV_FM_MESSAGE(FmQualityPageMessage);
