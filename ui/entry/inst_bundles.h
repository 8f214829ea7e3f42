// Settings bundles applied at set-up.
#pragma once
#include "kvplat/time.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// Applies the bundle the batch file names.
[[nodiscard]] int InstRunBatchInstall(WORD ignored, SETTING_CONTEXT* ctx, int retry);
// Applies the model's default bundle. 1; 0 when its presets or quality entries (their files or their
// lists) could not be stored, the last error saying why: the set-up that applies it is not finished.
[[nodiscard]] int InstApplyDefaultBundle(DWORD flags, int mode, SETTING_CONTEXT* ctx);
// "DefaultRst" of the model INI's region section into dst (260 characters): 1, 0 when there is none.
int InstGetModelDefaultRst(WCHAR* dst, SETTING_CONTEXT* ctx);
// The settings of a bundle file loaded into the context. 1.
int InstLoadBundleSettings(const WCHAR* file, DWORD ignored, SETTING_CONTEXT* ctx);
// The device settings of a bundle file read, its default presets and quality files imported (flags
// as the preset import's, with 0x1 added): 1 when both imports succeeded.
int InstLoadBundle(const WCHAR* file, const WCHAR* regionSection, DWORD flags, SETTING_CONTEXT* ctx);
// The custom sizes and the stamps of a bundle file saved into the driver INI, each list in one
// replacement. 1; 0 when the list could not be stored (the last error says why).
int InstLoadBundleFreeSizes(const WCHAR* file, const WCHAR* regionSection, SETTING_CONTEXT* ctx);
int InstLoadBundleStamps(const WCHAR* file, const WCHAR* regionSection, SETTING_CONTEXT* ctx);
// The bundle of a settings file: its main file's path into `out` (260 characters), true when its folders
// could be made; the export of every bundle file (`bundlePath` then holds the file list's path); the
// removal of a bundle folder by the path of a file in it.
int InstMakeBundlePath(const WCHAR* file, WCHAR* out, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstExportSettingsBundle(const WCHAR* file, WCHAR* bundlePath, SETTING_CONTEXT* ctx);
// The export written into the folder of `bundlePath` while the file list and the bundle's own files name
// the main file `named` (where the folder is to go).
[[nodiscard]] int InstExportSettingsBundleAs(const WCHAR* file, WCHAR* bundlePath, const WCHAR* named, SETTING_CONTEXT* ctx);
// The path of the file list beside the settings file `file` (its name with "lst" for the extension, or
// ".lst" added to a name without one) into `out` (260 characters): 1; 0 when it would not fit.
int InstSettingsFileListPath(const WCHAR* file, WCHAR* out);
// The whole bundle of the settings file `file`, made last and whole or not at all: its folder is written
// under a hidden name beside where it goes, the file list and `file`'s header then name it, and it is
// renamed into place last; a bundle that could not be made whole leaves nothing (its folder removed, the
// file list as it was). 1 made; 0 not written (the last error says why); -1 when there is no bundle to
// make: the printer keeps none (it has no common data folder), or an entry file it would take is not
// there.
[[nodiscard]] int InstSaveSettingsBundle(const WCHAR* file, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstRemoveBundleFolder(const WCHAR* path);
// The settings file `file` deleted with the bundle its file list names, all or nothing: the bundle first
// (moved out of its place whole, then removed), its file list, the file last. 1 deleted; 0 nothing changed
// (each part removed before the failure put back), the last error saying why.
[[nodiscard]] int InstDeleteSettingsFile(const WCHAR* file);
// The six characters of a bundle code (base 36, seconds in a calendar of twelve 31-day months) of a
// local time into code (7 characters with the terminator).
void InstFormatBundleCode(const SYSTEMTIME& time, WCHAR* code);
// Steps a six-character code one up (carry from its last character; ZZZZZZ becomes 000000) or down.
void InstNextBundleCode(WCHAR* code);
void InstPrevBundleCode(WCHAR* code);
// The header section every bundle file carries, in one replacement of the file. 1; 0 when it could not be
// written (the last error says why).
[[nodiscard]] int InstWriteBundleHeader(const WCHAR* file, SETTING_CONTEXT* ctx);

// 1 when the file has a base name and a 1-3 character extension and exists.
int InstIsSettingsFilePath(const WCHAR* path);
// 1 when the file's extension is "rsb" (any case) and it exists.
int InstIsBundleFile(const WCHAR* path);
// 1 when a name the model or batch file gives is absolute, or relative without climbing out of the
// driver folder (no ".." part).
int InstIsSafeDriverRelativeName(const WCHAR* name);
// A relative name (buffer of 260 characters) made a path in the driver folder; 0 when it climbs out
// or cannot be made absolute.
int InstResolveDriverRelativePath(WCHAR* path, SETTING_CONTEXT* ctx);
