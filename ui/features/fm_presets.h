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
// Prefixes the name of the save dialog with string 564 when a stored preset has that name already.
void FmProposeSaveName(SETTING_CONTEXT* ctx);
// 1 when wdmPresetName is empty (after the warning; the name field gets the focus), else 0.
int FmRequirePresetName(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int row);
// Notes the identities of the presets as the lists show them now (row n: entry n), as a list is filled:
// the changes below name the presets the user chose by them.
void FmNoteShownPresets(SETTING_CONTEXT* ctx);
// Exchanges the places of the presets shown at two rows of the list (named by their identities as the
// list was filled), in one write of the list. CfgSwapPresetsById's answer: CFG_LIST_GONE when another
// program removed either since.
[[nodiscard]] int FmSwapPresetEntries(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int rowA, int rowB);
// Removes the preset shown at that row (its file stays on disk); the later ones move down, in one write of
// the list. CfgDeletePresetById's answer.
[[nodiscard]] int FmDeletePresetEntry(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int row);
// The later of the first two entries with the same name, -1 when all names differ.
int FmFindDuplicatePresetName(SETTING_CONTEXT* ctx);
