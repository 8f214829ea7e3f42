// What the property sheets use of the feature dialogs: the stored presets, their name and comment
// buffers, the custom paper sizes and the file filters of the file dialogs.
#pragma once
#include <string>
#include <vector>

#include "kvplat/types.h"
#include "kvplat/filedialog.h"
#include "kvplat/window.h"
#include "settings/modules.h"

struct SETTING_CONTEXT;
struct DIALOG_DESC;
struct CONTROL_DESC;

// Index of the stored preset with that name (the preferred index wins when it also matches), -1 when
// none.
int FmFindPresetByName(SETTING_CONTEXT* ctx, const WCHAR* name, int preferred);
// 1 when the preset file of index 0-15 may be written.
int FmIsPresetWritableAt(SETTING_CONTEXT* ctx, int index);
// A new user preset file name into `buffer` (261 characters): the first of user0000.rst to user9999.rst in the
// user preset folder that no entry names and where nothing stands. Empty without one, the last error saying
// why: the cause a name could not be looked at, or ERROR_CANNOT_MAKE with the folder named (every name taken).
void FmNewPresetFileName(SETTING_CONTEXT* ctx, WCHAR* buffer);
// The value buffers of wdmPresetName (37 bytes) and wdmPresetComment (513 bytes); none without them.
char* FmPresetNameBuffer(SETTING_CONTEXT* ctx);
char* FmPresetCommentBuffer(SETTING_CONTEXT* ctx);
// Stores the current settings, name and comment as the preset of the list key ("PresetList%d"): the
// settings into a fresh user preset file, then the entry made to name it in one change of the list (the
// driver's own file it named before removed). 1 done, 0 not (the last error says why; ERROR_CANCELLED
// when the user was told already).
[[nodiscard]] int FmSavePreset(SETTING_CONTEXT* ctx, const WCHAR* listKey);
// The same for the preset of that identity, wherever it is in the list now: CFG_LIST_STORED,
// CFG_LIST_GONE (no preset has the identity now, or another program saved it meanwhile: nothing stored)
// or CFG_LIST_FAILED (the last error says why; ERROR_CANCELLED when the user was told already).
[[nodiscard]] int FmSavePresetById(SETTING_CONTEXT* ctx, DWORD serial);
// Loads preset 0-15; any other index clears the name and comment buffers.
void FmSelectPreset(SETTING_CONTEXT* ctx, int index);
// Loads the stored preset of the list entry key ("PresetList%d") into the store: the file the key names and
// its settings read under the shared-files lock, a failed load told once the lock is let go.
void FmLoadPreset(SETTING_CONTEXT* ctx, const WCHAR* listKey);
// The same for the preset of that identity, wherever it is in the list now, found and loaded in one reading
// of the list: its index; -1, nothing loaded, when no preset has the identity now.
int FmLoadPresetById(SETTING_CONTEXT* ctx, DWORD serial);
// Writes the custom paper slots changed since they were read back, all in one replacement, each only while
// it holds the size it was read with, reads the others again and restores the settings snapshot.
// CFG_LIST_STORED; CFG_LIST_GONE (another program cleared, filled or replaced a slot changed here since it
// was read: nothing stored) or CFG_LIST_FAILED (the last error says why), the edited slots staying as
// edited.
[[nodiscard]] int FmStoreCustomSizes(SETTING_CONTEXT* ctx);
// Index of a preset whose name repeats another's (posting 0x8004 to the window), -1 when none.
int FmPostDuplicatePresetName(SETTING_CONTEXT* ctx, HWND dialog, int start);
// 1 when the dialog's filter is "*.*" or the name's last four characters match its extension.
int FmMatchFilterExtension(const DIALOG_DESC* dialog, const WCHAR* lastFour);
// The model INI's "FreeSizeCount" of the region section when it is exactly 10, else 0.
int FmCustomSizeCount(SETTING_CONTEXT* ctx);
// Clears the custom-size name, width and length and loads the named model-INI section into them.
void FmLoadCustomSizeSection(SETTING_CONTEXT* ctx, const WCHAR* section);
// Loads stamp n of the model INI into the stamp settings.
void FmLoadModelStamp(SETTING_CONTEXT* ctx, int n);
// Load and save again every stored preset, quality entry, stamp and custom size, each list under the
// shared-files lock (the stamps composed and stored by their identities in one replacement); settings
// restored. 1 stored, 0 when something could not be (the last error says why).
[[nodiscard]] int FmResavePresets(SETTING_CONTEXT* ctx);
[[nodiscard]] int FmResaveQualityEntries(SETTING_CONTEXT* ctx);
[[nodiscard]] int FmResaveWatermarks(SETTING_CONTEXT* ctx);
[[nodiscard]] int FmResaveCustomSizes(SETTING_CONTEXT* ctx);
// The current settings written into the preset or quality file named by that list entry of the driver
// INI ("PresetList%d", "QualityList%d").
[[nodiscard]] int FmSavePresetFile(SETTING_CONTEXT* ctx, const WCHAR* listKey);
[[nodiscard]] int FmSaveQualityFile(SETTING_CONTEXT* ctx, const WCHAR* listKey);
// The dialog's filter pattern ("*.rst", "*.bmp", "*.rpo", "*.*").
const WCHAR* FmFileFilterOfDialog(const DIALOG_DESC* dialog);
// 1 unless the preset file's "Readonly" key is 1.
int FmIsPresetWritable(SETTING_CONTEXT* ctx, const WCHAR* file);
// Fills the flags, title, filter and initial folder of a file dialog's request by its kind.
void FmPrepareFileDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, OPENFILENAMEW* request);
// Shows the open or save dialog of the request by the dialog's kind; non-zero when the user chose a file
// (its path then in `path`, 1025 characters). The chosen folder is remembered here, but for a
// settings-file action the user confirmed (save, load, delete): its caller remembers it with the action.
int FmRunFileDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, OPENFILENAMEW* request, WCHAR* path);
// The name (part 1) or comment (part 2) of the preset shown at that entry of a preset list, into `dest`
// (1025 characters); empty when absent.
void FmReadPresetListText(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int entry, int part, WCHAR* dest);
// The driver-INI key ("PresetList3") of that entry of a preset list into `dest` of `capacity`
// characters; empty when the list has no such entry or the key does not fit.
void FmReadPresetListKey(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int entry, WCHAR* dest, int capacity);

// The interface library's handlers of the ten feature modules (its module table holds them).
// Command: non-zero when consumed. Message: 1 when handled (the caller skips its own processing); a
// NULL page or a page of another module answers 0. Notification: non-zero stops the broadcast.
#define KV_FM_COMMAND(name) int name(SETTING_CONTEXT* ctx, WORD command, void* privateData)
#define KV_FM_MESSAGE(name)                                                                      \
  int name(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,         \
           UINT_PTR wParam, LONG_PTR lParam, void* privateData)
#define KV_FM_NOTIFY(name) int name(SETTING_CONTEXT* ctx, DWORD code, void* arg, void* privateData)
KV_FM_MESSAGE(FmPresetsMessage);
KV_FM_NOTIFY(FmPresetsNotify);
KV_FM_MESSAGE(FmWatermarkMessage);
KV_FM_NOTIFY(FmWatermarkNotify);
KV_FM_COMMAND(FmCmmCommand);
KV_FM_MESSAGE(FmCmmMessage);
KV_FM_COMMAND(FmCustomSizeCommand);
KV_FM_MESSAGE(FmCustomSizeMessage);
KV_FM_COMMAND(FmChapterModuleCommand);
KV_FM_MESSAGE(FmChapterMessage);
KV_FM_NOTIFY(FmChapterEvent);
KV_FM_MESSAGE(FmOptionMessage);
KV_FM_NOTIFY(FmOptionNotify);
KV_FM_MESSAGE(FmFontSubstMessage);
KV_FM_MESSAGE(FmSummaryMessage);
KV_FM_COMMAND(FmLockCommand);
KV_FM_MESSAGE(FmLockMessage);
KV_FM_NOTIFY(FmLockEvent);
KV_FM_COMMAND(FmJobCommand);
KV_FM_MESSAGE(FmJobMessage);
KV_FM_NOTIFY(FmJobNotify);

// --- The interface library's module table, lists and file dialogs.
// The table: the ten modules in the common order, with this library's window-message handlers and its
// own command and notification handlers.
extern const FEATURE_MODULE UiFeatureModuleTable[10];
// The library's build of StgGetModuleTable: the table above; *count := 10.
const FEATURE_MODULE* UiGetModuleTable(int32_t* count);
// Characters of a file dialog's chosen path (terminator included) and of a remembered folder.
constexpr int FM_FILE_PATH_CHARS = 1025;
constexpr int FM_FOLDER_CHARS = 260;
// The driver INI key of the folder remembered for the dialog's kind; none for a kind without one.
const WCHAR* FmFolderKeyOfDialog(const DIALOG_DESC* dialog);
// Remembers the folder of `path` (a file dialog's result) under the kind's key. For a multiple selection
// (`firstName` the offset of the first name, past the folder's NUL) the folder is the list's first text.
// 0 when the write failed (the last error says why); 1 when stored, or when there is nothing to remember.
[[nodiscard]] int FmRememberFileFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const WCHAR* path, int firstName);
// The full paths a file dialog answered (`answer`, `capacity` characters at most), in order. A multiple
// selection is the folder and each name, each ended by a NUL, with one more NUL after the last;
// `firstName` then indexes the first name, just past the folder's NUL. Any other answer is one full path,
// whatever blanks it holds. Nothing for an empty answer; a name the capacity cuts off is left out.
std::vector<std::u16string> FmChosenFiles(const WCHAR* answer, int capacity, int firstName);
// The remembered folder of the kind into `buffer` (FM_FOLDER_CHARS); its length, 0 when none.
int FmRecallFileFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WCHAR* buffer);
// The last file dialog's kept path (FM_FILE_PATH_CHARS), none without a context; the offset of its first
// file name.
const WCHAR* FmLastFileDialogPath(SETTING_CONTEXT* ctx);
WORD FmGetFileNameOffset(SETTING_CONTEXT* ctx);
void FmSetFileNameOffset(SETTING_CONTEXT* ctx, WORD offset);
// ---- Job settings, administrator locks, colour matching (their own modules' services).
// The job module's hook of the thirteen pages and dialogs it serves (FmJobMessage hands every message
// to it): 1 handled, 0 not.
KV_FM_MESSAGE(FmJobDialogHook);
// ---- Stored lists: presets and quality entries, stamps, custom paper sizes.
// Loads the installed data (".rsd" in the data folder, region section) of preset 0-15 when it exists
// and the entry has no snapshot.
void FmLoadInstalledPresetData(SETTING_CONTEXT* ctx, int index);
// Writes the current preset settings into `file` (a usable machine path) and frees the snapshots. 1
// written.
[[nodiscard]] int FmSavePresetInto(SETTING_CONTEXT* ctx, const WCHAR* file);
// FmSavePreset / FmSavePresetFile of "PresetList%d" for index 0-15; 0 for another index.
[[nodiscard]] int FmSavePresetByIndex(SETTING_CONTEXT* ctx, int index);
[[nodiscard]] int FmSavePresetFileByIndex(SETTING_CONTEXT* ctx, int index);
// The current settings into the quality entry's file and its "Name" key := wdmUserSetName, the entry named
// by its identity as read with its file: 1 done; 0 not (the last error says why: ERROR_NO_MORE_ITEMS when
// another program removed the entry meanwhile).
[[nodiscard]] int FmSaveQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* listKey);
// The same for the quality entry of that identity, wherever it is now; 0 stores a new entry at the list's
// end.
[[nodiscard]] int FmSaveQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial);
// wdmUserSetName := "qualityname" of the entry's ".rsq" file; no settings are loaded.
void FmReadQualityName(SETTING_CONTEXT* ctx, const WCHAR* listKey);
// The same for "QualityList%d" of the index.
[[nodiscard]] int FmSaveQualityByIndex(SETTING_CONTEXT* ctx, int index);
[[nodiscard]] int FmSaveQualityFileByIndex(SETTING_CONTEXT* ctx, int index);
void FmReadQualityNameByIndex(SETTING_CONTEXT* ctx, int index);
// Removes the stamp of that identity (CfgDeleteStampById): the later ones move down one with their locked
// copies, the chosen stamp follows its entry. CfgDeleteStampById's answer.
[[nodiscard]] int FmDeleteStampById(SETTING_CONTEXT* ctx, DWORD serial);
// "StampCount" of that section of that INI, bounded by the list size; 0 when absent.
int FmReadStampCount(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx);
// Loads a section of an INI as a settings file (stamp settings, or the flags given); the loader's result.
int FmLoadSettingsSection(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx);
int FmLoadSettingsSectionWith(const WCHAR* iniPath, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx);
// Loads stamp `index` ("Stamp%d%s") of that INI into the stamp settings; the loader's result.
int FmLoadStampEntry(const WCHAR* iniPath, int index, SETTING_CONTEXT* ctx);
// Fills the ten custom-size slots with the model's sizes and the resource names.
void FmLoadCustomSizeDefaults(SETTING_CONTEXT* ctx);
// FmLoadCustomSizeSection of "FreeSize%d%s" of slot n (0-9).
void FmLoadCustomSizeByIndex(SETTING_CONTEXT* ctx, int n);
// 1 when lengths are shown in 0.1 mm and the paper is the custom size 256.
int FmIsMetricCustomPaper(SETTING_CONTEXT* ctx);
