// The administrator locks module's operations that the tests reach directly.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;

struct DIALOG_DESC;
struct CONTROL_DESC;

// Whether a lock tick of the limitation dialog is left out: 1 for the lock of a setting whose control offers
// at most one choice on this printer (the job type without a hard disk, the colour mode of a monochrome
// printer), which a lock could not narrow; 0 for another lock tick; -1 for any other control. The line that
// shows a lock's value goes with its tick: 1 with a tick left out, else -1 (the layout decides).
int FmLockOffersNoChoice(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* control);
// rdmLockPrnMethod := the print method, unless the method is 2, 5 or 7.
void FmSyncLockPrnMethod(SETTING_CONTEXT* ctx);
// The stamp lock sections ("Stamp%d%s" + "Lock") of every stamp: written, deleted, or one loaded. Saving
// and deleting change them as one list, in one replacement: 1 stored, 0 not (the last error says why).
[[nodiscard]] int FmSaveStampLockSections(SETTING_CONTEXT* ctx);
[[nodiscard]] int FmDeleteStampLockSections(SETTING_CONTEXT* ctx);
int FmLoadStampLockSection(SETTING_CONTEXT* ctx, int n);
// The lock keys of the locks that are on, removed from the preset (.rsd) or quality (.rsq) files of an
// exported bundle whose main file is `path`. 1 done; 0 when the path is not a bundle file name of the
// export's pattern (nothing is deleted then, the last error untouched) or a key could not be deleted
// (every key is still tried; the last error is the first failure's cause).
[[nodiscard]] int FmRemovePresetLockKeys(SETTING_CONTEXT* ctx, const WCHAR* path);
[[nodiscard]] int FmRemoveQualityLockKeys(SETTING_CONTEXT* ctx, const WCHAR* path);
// Deletes the key "<setting name>Lock" from the section of the file. false when the file could not be
// written (the last error says why).
[[nodiscard]] bool FmRemoveLockKey(SETTING_CONTEXT* ctx, const WCHAR* file, const WCHAR* section, WORD id);
// The file name of bundle entry n (0-35) after `path`'s pattern: the index character 5 from the end,
// the extension; with `nextCode` the six code characters before the index advanced. false when the path
// is shorter than the pattern or does not end in it ("<code:6><index>.<ext:3>").
bool FmBundleEntryPath(const WCHAR* path, int n, const WCHAR* extension, bool nextCode, WCHAR* out, size_t chars);
