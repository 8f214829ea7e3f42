// The interface library's printer-data store: composite saves of the device settings and font lists,
// the font substitution table as rows of printer data, single settings under their own names, the raw
// administrator lock bits and the values of locked settings.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct ITEM_DESC;

// Class 2 and the font lists written when changed / from the compiled data. TRUE when both succeed;
// UiSaveDeviceSettings answers FALSE with the last error of a failed write of class 2.
[[nodiscard]] BOOL UiSaveDeviceSettings(HANDLE printer, SETTING_CONTEXT* ctx);
[[nodiscard]] BOOL UiSaveDeviceSettingsFromData(HANDLE printer, SETTING_CONTEXT* ctx);
// The device fonts, option fonts and font table, when changed / from the compiled data. 1, or 0 when a
// write failed (the last error its cause; every list is still written).
[[nodiscard]] int UiSaveFontListsChanged(HANDLE printer, SETTING_CONTEXT* ctx);
[[nodiscard]] int UiSaveFontListsFromData(HANDLE printer, SETTING_CONTEXT* ctx);
// Writes the default font table from the compiled data when "DefFontTableNum" is missing. 1 / 0.
BOOL UiEnsureDefaultFontTable(HANDLE printer, SETTING_CONTEXT* ctx);
// The default font table from printer data into rdmFontTableNum / rdmFontTable. 0 when a table that
// is there could not be read.
BOOL UiLoadFontTable(HANDLE printer, SETTING_CONTEXT* ctx);
// The library's build of CfgWriteFontTableRows: `count` 128-byte rows; flag 0x100 the default table.
// The table is written whole, as CfgWriteFontTableRowsCommon writes it. 0 when it could not be stored (the
// last error says why) or no rows were given.
[[nodiscard]] int UiWriteFontTableRows(HANDLE printer, const void* rows, DWORD count, DWORD flags);
// One setting read / written under its dictionary name. 0 without a row or name.
BOOL UiReadSettingByName(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row);
[[nodiscard]] BOOL UiSaveSettingByName(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row);
// One byte of "rdmLock000InfoBit" (id 10418) or "rdmLock001InfoBit" (id 10426). 0 for any other id.
BOOL UiReadLockBits(HANDLE printer, BYTE* out, WORD settingId);
// The raw values of the settings whose locks are on, in one replacement of the printer data. TRUE stored; FALSE
// when not (the last error says why), nothing of it stored.
[[nodiscard]] BOOL UiSaveLockedValues(HANDLE printer, SETTING_CONTEXT* ctx);
