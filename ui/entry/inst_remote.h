// Remote configuration through the status service.
#pragma once
#include "kvplat/devmode.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct KV_CONFIG_FUNCS;

// The DEVMODE kept by the remote configuration, into `dm`; *serverType (when given) the server's type.
BOOL InstFetchRemoteDevmode(SETTING_CONTEXT* ctx, DEVMODEW* dm, BYTE* serverType);
// Fetches the remote configuration of kind 7 (feature bit 7) or 0 (feature bit 0).
BOOL InstFetchRemoteConfig(int kind, DWORD ignored, SETTING_CONTEXT* ctx);
// Clears what the remote configuration saved for the printer.
BOOL InstClearRemoteSavedInfo(SETTING_CONTEXT* ctx);
// The bidi INI of the data folder (secured in place of the folder on systems before major version 5).
// false when it could not be made or given its access rule (the last error says why).
[[nodiscard]] bool InstCreateBidiIni(SETTING_CONTEXT* ctx);

// The steps of a fetch: the full fetch (bind, connect, files, device settings, the conversion entry
// handed to the service, "TelvanFlg" 1) and the one of kind 7 (nothing when the service is not there,
// done when it is connected, else the full fetch and "TelvanConnection"/"TelvanIni" 1).
bool InstFetchRemoteConfigFull(SETTING_CONTEXT* ctx);
bool InstFetchRemoteConfigKind7(SETTING_CONTEXT* ctx);
// One file from the server (service paths, ANSI for the service) through the open binding: true when
// copied, when the server's file is empty (an empty bidi INI empties the local copy).
bool InstFetchRemoteFile(KV_CONFIG_FUNCS* funcs, const WCHAR* serverPath, const WCHAR* localPath, const WCHAR* fileName);
// A service path starting with "%SYSTEMDRIVE%" made an empty file of this machine; false for any other.
bool InstCreateEmptyLocalFile(const WCHAR* path);
// The server's device settings into the local printer data and the context; "PresetRefresh" 1. 1; 0
// when the mark could not be written to printer data.
int InstLoadRemoteDeviceSettings(KV_CONFIG_FUNCS* funcs, SETTING_CONTEXT* ctx);
// Terminal-server mode with the status service present.
bool InstRemoteServiceUsable(SETTING_CONTEXT* ctx);
// The cache folder of the printer (the common data folder, "\", the stripped printer name) / made.
bool InstGetRemoteCacheDir(WCHAR* dst, DWORD cch, SETTING_CONTEXT* ctx);
bool InstMakeRemoteCacheDir(SETTING_CONTEXT* ctx);
// The text without the characters a folder name may not hold (double quote, asterisk, slash, less-than,
// greater-than, question mark, backslash, vertical bar); false and unchanged when it has no terminator
// within cch characters.
bool InstStripPathChars(WCHAR* text, DWORD cch);
// true for a character a folder name may hold.
bool InstIsBadPathChar(WCHAR c);
