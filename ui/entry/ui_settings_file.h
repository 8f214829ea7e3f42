// The interface library's builds of the settings-file operations: the common transfer and restore with
// this library's steps (it warns the user and owns the job-control link), and the restore text.
#pragma once
#include <initializer_list>

#include "kvplat/types.h"
#include "kvplat/window.h"

struct SETTING_CONTEXT;
class CfgSettingsSection;

// Messages of the settings files: another printer's file, a file that disagrees with locked settings.
constexpr WORD UI_MSG_FILE_MISMATCH = 10023;
constexpr WORD UI_MSG_FILE_LOCKED = 12041;
// A settings file that is not there, one cut short, one holding a value the printer cannot take (the
// key and value follow the message).
constexpr WORD UI_MSG_FILE_NOT_THERE = 10090;
constexpr WORD UI_MSG_FILE_CUT = 10091;
constexpr WORD UI_MSG_FILE_VALUE_REFUSED = 10092;
// A settings file that holds no settings file's header: damaged, or not a settings file; a folder where
// the settings file must be.
constexpr WORD UI_MSG_FILE_DAMAGED = 10109;
constexpr WORD UI_MSG_FILE_IS_FOLDER = 10110;
// A folder where a file a settings-file save writes must be (the file, its file list, the restore text).
constexpr WORD UI_MSG_SAVE_INTO_FOLDER = 10111;
// A settings file whose custom size, stamp or quality settings a full list could not take.
constexpr WORD UI_MSG_FILE_SIZES_FULL = 10106;
constexpr WORD UI_MSG_FILE_STAMPS_FULL = 10107;
constexpr WORD UI_MSG_FILE_QUALITY_FULL = 10108;

// CfgTransferSettingsFile of this library: the stamp transfers hold none of the pattern settings
// 1022-1032; the header and lock tests warn (below). Results and context errors as the common transfer.
int InstTransferSettingsSection(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// CfgReadSettingsFile of this library: after a full restore the job items are refreshed (the user code
// read from job control, the user items written) and the DEVMODE is merged by this library's intake,
// rdmAdjustMode left alone. 1 done, 0 not (a file whose header does not match is not loaded). A file that
// is not there or cannot be read, one cut short, one holding a value the printer cannot take and one holding
// no settings file's header (damaged) are refused in words (10090, the system's words, 10091, 10092 with the
// key and value, 10109), and so is each list
// too full to take what the file names (10106 custom sizes, 10107 stamps, 10108 quality settings), unless
// the flags hold 0x8000 (the caller reports) or 0x10 (a quality file).
int InstLoadSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// Tells the user why a load of the settings file `path` failed, by the context's result of it: another
// printer's file (10023), one not there or not read (10090, the system's words), cut short (10091), a value
// refused (10092), damaged (10109), a folder in its place (10110), lists too full (10106-10108); nothing for locked settings (their test tells it) or a
// load that did not fail. For a caller that loaded with 0x8000 (the caller reports).
void InstReportSettingsFileLoad(SETTING_CONTEXT* ctx, const WCHAR* path, DWORD result);
// Tells the user that no settings file lies at `path`: a folder in its place (10110), else nothing (10090).
void InstWarnSettingsFileAbsent(SETTING_CONTEXT* ctx, HWND owner, const WCHAR* path);
// Tells the user why a settings-file save failed with `error`: the first of the files it writes (`paths`,
// null ones passed by) that is a folder, named (10111), when the save was refused access; else the cause
// in the system's words.
void InstWarnSettingsFileSaveFailed(SETTING_CONTEXT* ctx, HWND owner, std::initializer_list<const WCHAR*> paths,
                                    DWORD error);
// The header test of the common transfer; a mismatch shows warning 10023 with the file's path first,
// unless the flags hold 0x8000 (the caller reports) or 0x10 (a quality file).
int InstCheckSettingsFileHeader(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                                const CfgSettingsSection* keys, int tolerant, DWORD* migrateFrom);
// The common locked-settings test; a refusal shows warning 12041 with the file's path.
int InstCheckLockedSettings(const WCHAR* path, const WCHAR* section, SETTING_CONTEXT* ctx,
                            const CfgSettingsSection* keys);
// Writes the current settings into the restore text "kvrest.txt" of the data folder (section
// "ZARNRsdSection"); a full save (no flag outside 0x8002) under the driver's name. The transfer's result.
[[nodiscard]] int InstSaveRestoreText(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstWriteRestoreText(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// Every '[' and ']' of the section name becomes ','; nothing else changes. The same pointer.
WCHAR* UiBracketsToCommas(WCHAR* section);
// Writes the printer's device settings file ("SaveDeviceSetup" machines): true when written.
[[nodiscard]] bool InstSaveDefaultRstDevice(SETTING_CONTEXT* ctx);
