// The presets module: the preset combos and name fields of the document pages, the icon list of the
// preset page with its pop-up menu, the save-preset dialog and the preset maintenance dialog.
#pragma once
#include "kvplat/types.h"
#include "kvplat/window.h"

struct SETTING_CONTEXT;
struct DIALOG_DESC;
struct CONTROL_DESC;

// Most entries a preset list holds; a larger "Count" of the driver INI is taken as this.
constexpr int FM_MAX_PRESETS = 16;

// Everything of the maintenance dialog: 1 handled, 0 not.
int FmMaintenanceMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                         UINT_PTR wParam, LONG_PTR lParam);
// "Count" of the preset list, at most FM_MAX_PRESETS.
int FmPresetCount(SETTING_CONTEXT* ctx);
// Adds the files a settings-file dialog answered (`path`, FM_FILE_PATH_CHARS at most, as FmChosenFiles
// reads it with `firstName`) as list entries, while the list holds fewer than 16.
void FmAddPresetFiles(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* loadButton, CONTROL_DESC* list,
                      const WCHAR* path, int firstName);
// The same for the load button's dialog: one file, whatever blanks its name holds, or several.
void FmAddChosenPresetFiles(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, const WCHAR* path,
                            int firstName);
// How the maintenance dialog's load chose a settings file to list as a preset: the one file its dialog
// answered (tried as a load of one file, which reads a file saved for the driver too), or one of several.
constexpr DWORD FM_LIST_FILE_ONE = 1, FM_LIST_FILE_OF_SEVERAL = 2;
// Lists a settings file as a new preset at the list's end, in one step under the shared-files lock: the
// file must be there, its name and comment are the keys "wdmPresetName" and "wdmPresetComment" of the
// section a preset load of it reads (an empty name: the file's name without folder and extension). A file
// chosen alone whose settings a load finds in the driver's section (a file saved whole) gets this printer's
// own section, as that load reads it, written into the file as it stands; any other file is only read, and
// a file the entry could not name is left as it was. 1 listed; CFG_ADD_FULL when the list holds 16 entries;
// 0 not listed, the last error saying why: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a file gone,
// ERROR_NO_UNICODE_TRANSLATION for texts the code page cannot hold, ERROR_CANCELLED when the file's load
// refused it and told the user why.
[[nodiscard]] int FmListPresetFile(SETTING_CONTEXT* ctx, const WCHAR* file, DWORD how);
// Prefixes the name of the save dialog with string 564 when a stored preset has that name already.
void FmProposeSaveName(SETTING_CONTEXT* ctx);
// 1 when wdmPresetName is empty (after the warning; the name field gets the focus), else 0.
int FmRequirePresetName(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int row);
// Notes the identities of the presets the list shows now (row n: entry n), as that list is filled, by a
// read that writes nothing: a choice or change from a row of that list (below) names the preset the user
// saw in the row by them, whatever another list noted since. The caller holds the shared-files lock over
// the filling of the rows and this noting, so that both are one reading of the list.
void FmNoteShownPresets(SETTING_CONTEXT* ctx, const CONTROL_DESC* list);
// Loads the preset a row of a preset list shows: the one noted for the row as the list was filled, wherever
// it is now (a row noted with none, the entry of its own key). Its index now; -1, nothing loaded, when
// another program removed it.
int FmLoadPresetOfRow(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int row);
// Exchanges the places of the presets shown at two rows of the list (named by their identities as the
// list was filled), in one write of the list. CfgSwapPresetsById's answer: CFG_LIST_GONE when another
// program removed either since.
[[nodiscard]] int FmSwapPresetEntries(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int rowA, int rowB);
// Removes the preset shown at that row (its file stays on disk); the later ones move down, in one write of
// the list. CfgDeletePresetById's answer.
[[nodiscard]] int FmDeletePresetEntry(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int row);
// The later of the first two entries with the same name, -1 when all names differ.
int FmFindDuplicatePresetName(SETTING_CONTEXT* ctx);
