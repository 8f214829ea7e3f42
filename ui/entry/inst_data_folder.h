// The driver's data folder (one per machine: driver INI copies, bundles, the bidi INI) with its access
// rules, and the small file operations the set-up shares.
#pragma once
#include "kvplat/spooler.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// ---- The data folder. Lengths in characters; 0 when the system folder cannot be read.

// The client value "_ZARNDirectoryClient" (printers reached through a server), the registry value
// "_ZARNDirectory", else "<system drive>\_zarn".
DWORD InstGetCommonDataDirFor(WCHAR* buf, DWORD capacity, HANDLE printer, const PRINTER_INFO_2W* info);
// InstGetCommonDataDirFor on systems of major version 5 or later, else the system folder.
DWORD InstGetDataDirForPrinter(WCHAR* buf, DWORD capacity, HANDLE printer, const PRINTER_INFO_2W* info);
DWORD InstGetDefaultDataDir(WCHAR* buf, DWORD capacity);
// Creates the printer's data folder, hidden, owned by the administrators, the data-folder access on the
// folder. 1 when it exists afterwards (its owner and rule are given again, with an answer, by
// InstSecureDataFolder).
[[nodiscard]] int InstCreateDataFolder(HANDLE printer);
int InstCreateDataFolderOfContext(SETTING_CONTEXT* ctx);
// Ownership and the data-folder access on the data folder and the files directly in it; the access step's
// result.
[[nodiscard]] int InstSecureDataFolderFiles(HANDLE printer);
[[nodiscard]] int InstSecureDataFolder(SETTING_CONTEXT* ctx);
// Empties and removes the default data folder (when the folder was moved elsewhere).
[[nodiscard]] int InstRemoveDefaultDataFolder(HANDLE printer, DWORD ignored);

// Flags of the rules: the folder itself only; without it also its files, its subfolders with
// INST_ACL_SUBFOLDERS, descending with INST_ACL_DESCEND.
constexpr DWORD INST_ACL_FOLDER_ONLY = 0x1;
constexpr DWORD INST_ACL_SUBFOLDERS = 0x2;
constexpr DWORD INST_ACL_DESCEND = 0x4;
// Access rules (a DACL, each entry inherited by files and folders); 1 when the descriptor was built and
// the path itself took it (an entry inside that refuses it keeps its own; the rest still get it).
// The data folder: administrators and the system full control, users read and execute, nobody else
// anything. Set-up, which runs with the spooler's rights, applies what lies there (bundles, presets,
// settings files, INI lists) for every user, so no user may plant or change a file in it.
[[nodiscard]] int InstApplyDataFolderAccess(const WCHAR* path, DWORD flags);
// The same plus the calling user with modify rights: a folder of that user's own copies.
[[nodiscard]] int InstApplyOwnUserAccess(const WCHAR* path, DWORD flags);
// Administrators and the system full control, users modify rights: a file every user writes to.
[[nodiscard]] int InstApplyUsersWriteAccess(const WCHAR* path, DWORD flags);
// BUILTIN\Administrators as owner. 1 when the descriptor was built and the path itself took it.
[[nodiscard]] int InstApplyAdminOwner(const WCHAR* path, DWORD flags);

// ---- Files.

int InstFileExists(const WCHAR* path);
// 1 when the folder was created or exists.
[[nodiscard]] int InstCreateFolder(const WCHAR* path);
// Deletes what a pattern ("C:\X\*.*") matches. 1 when at least one entry was deleted.
[[nodiscard]] int InstDeleteMatchingFiles(const WCHAR* pattern);
// Empties a folder (subfolders removed); the folder stays. 1 when it could be listed and every entry
// was removed (each is tried).
[[nodiscard]] int InstDeleteTree(const WCHAR* folder);
// Clears FILE_ATTRIBUTE_READONLY. 1; 0 when it could not be cleared (the last error says why).
[[nodiscard]] int InstClearReadOnly(const WCHAR* path);
[[nodiscard]] BOOL InstCopyDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx,
                                      int flag);
// Copies source over target (mode 1: only when the target is missing; other modes: only when the
// target does not hold the source's bytes already). Both paths absolute; a failed copy keeps the old target.
// 1 copied (or nothing to copy for mode 1), 0 not.
[[nodiscard]] int InstCopyFileIfNewer(const WCHAR* target, const WCHAR* source, int mode);
// CfgIniWriteString keeping the file's last-write time.
[[nodiscard]] BOOL InstIniWriteKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                        const WCHAR* iniPath);
BOOL InstGetUserProfileDir(WCHAR* buf, DWORD capacity, HANDLE printer);
