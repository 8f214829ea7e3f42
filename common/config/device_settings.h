// Device settings in printer data and the driver INI: whole storage classes moved between a settings
// context and their media by a walk of the context's dictionary, single settings read and written by
// their row, the packed groups (administrator lock bits in printer data, the action word in the INI)
// with the migration from their old one-value-per-bit keys, and the font lists.
//
// Where a row lives: class 2 (device block) rows of medium 1 in printer data under their key; rows of
// medium 2 in the driver INI under their key, in their section or the printer's. Numbers go to
// printer data as REG_BINARY of their width (1, 2 or 4 bytes; bits as 4 bytes holding 0 or 1; texts as
// their whole field), rdmLogging as REG_DWORD; to the INI as decimal text.
//
// The font lists (rdmDeviceFont, rdmOptionFont, rdmFontTable) are arrays owned by the context and held
// in its side table (the store keeps only a presence mark), so no address is ever cut to 32 bits.
#pragma once
#include <string_view>
#include <cstdint>

#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct CFG_DATA_STATE;
struct ITEM_DESC;
struct INI_TEXT_WRITER;
struct KV_CONFIG_FUNCS;

// Flags of CfgSaveDeviceSettings: the mode in the low bits, and writing unchanged values too.
constexpr DWORD CFG_SAVE_NORMAL = 0;
constexpr DWORD CFG_SAVE_DEVICE_ONLY = 1;
constexpr DWORD CFG_SAVE_BY_NAME = 2;
constexpr DWORD CFG_SAVE_FORCE = 0x80000000u;
// With the device class: only the settings that differ from the context's kept copy of the store
// (savedCopy) are written, whatever the context's build mode, for a caller that stored the class from
// that copy's values before and changed some of them since.
constexpr DWORD CFG_SAVE_CHANGED = 0x40000000u;
// Flag of CfgReadDeviceSetting: fetch the value from the server printer through the binding.
constexpr DWORD CFG_READ_REMOTE = 0x10;
// Flags of the font-list savers.
constexpr DWORD CFG_FONTS_FROM_IMAGE = 1;
constexpr DWORD CFG_FONTS_IF_CHANGED = 2;
constexpr DWORD CFG_FONTS_DEFAULT_TABLE = 0x100;

// Argument of module events 4 and 5 (a row is about to be saved / read in mode 2): handled 1 skips it.
struct CFG_DEVICE_SETTING_EVENT {
  uint64_t mode;
  ITEM_DESC* row;
  uint64_t handled;
};
// Argument of module events 18 (a storage class was read: the read mode) and 23 (saved: the flags).
struct CFG_CLASS_EVENT {
  uint64_t storageClass;
  uint64_t modeOrFlags;
  // Event 23: the cause (a system error code) of the first value of the class that could not be
  // written, 0 when none. A module that keeps more of the class (the chapter rows) stores it only when
  // nothing failed, and sets the cause when its own store fails; the save then counts a failed value.
  uint64_t failed = 0;
};

// ---- Classes.

// part -1: every class and the font lists; 1: classes 3 and 1; 2: class 2 and the font lists; other
// parts nothing; all of them under one hold of the shared-files lock. 1.
int CfgLoadDeviceSettings(HANDLE printer, int part, SETTING_CONTEXT* ctx);
// A context's kept class loads (CONTEXT_WORK_AREA::deviceCache): with one, a load of class 3 or 1 in
// mode 0 or 2 from a driver INI that no one changed since the same load was made (the file's identity,
// size and times, and no profile write of this process in between) sets what that load set, without
// walking the dictionary and reading the file again. A context that keeps none reads every load afresh.
// Create gives none without memory.
struct CFG_DEVICE_CACHE;
CFG_DEVICE_CACHE* CfgCreateDeviceCache();
void CfgFreeDeviceCache(CFG_DEVICE_CACHE* cache);
// CfgReadSettingClass without a remote-configuration binding. 1.
int CfgLoadSettingClass(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, int mode);
// Loads one storage class (-1: all) under the global mutex. mode 0 normal; mode 2 offers each row to
// the feature modules (event 5) and switches the rows they keep to the driver INI by setting name. The
// action word and the lock groups are read packed and migrated from their old keys. The INI rows of one
// section are answered from one listing of it, read when the walk first needs it (again after anything
// of the walk that may write the file). Single failures leave their settings as they were. 1.
int CfgReadSettingClass(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, int mode, KV_CONFIG_FUNCS* funcs);
// Saves classes 3 (with its by-name pass) and 1 with flags 0, their driver INI values in one
// replacement. 1; 0 when a value could not be written, with the last error its cause: then neither
// class's values were stored.
[[nodiscard]] int CfgSaveDeviceSettingsAll(HANDLE printer, SETTING_CONTEXT* ctx);
// Saves one storage class under the global mutex (flags: CFG_SAVE_*). A normal context skips device
// settings equal to its copy of the store unless forced; a plain class-3 save is followed by the
// by-name pass. The driver INI values of classes 3 and 1 go in one replacement; the device class's
// values are written one by one. 1; 0 when a value could not be written (the others are still
// written), the last error the first failed value's cause.
[[nodiscard]] int CfgSaveDeviceSettings(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, DWORD flags);
// The same, counting in *failed (when given) the values that could not be written.
[[nodiscard]] int CfgSaveDeviceSettingsEx(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, DWORD flags,
                                          DWORD* failed);

// ---- Single settings.

// Reads a printer-data row: 1 read or nothing to read (no key), 0 failed (missing, larger than its
// field, no memory); the setting keeps its value on failure. A shorter value fills the field from its
// start and zeroes the rest.
int CfgReadDeviceSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD flags, KV_CONFIG_FUNCS* funcs);
// Reads an INI row from a section body of an INI text (with its cursor) or, without one, from the file:
// 1 read or nothing to read (no drive-letter path or no key), 0 not found.
int CfgReadIniSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath, const char* body, DWORD* cursor);
// CfgReadIniSetting of a row whose section is the one `section` listed: a road that reads many rows of
// one section reads the file once.
class CfgIniSectionReader;
int CfgReadIniSettingOf(SETTING_CONTEXT* ctx, ITEM_DESC* row, const CfgIniSectionReader& section);
// Writes a row to its medium (the context's driver INI when iniPath is none): 1 written or nothing to
// write, 0 failed.
[[nodiscard]] int CfgWriteDeviceSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath);
[[nodiscard]] int CfgWritePrinterDataSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row);
// Collects the value CfgWritePrinterDataSetting would write of a printer-data row into `writes`, for a
// caller that sets many values in one replacement of the printer's record. 1 collected or nothing to
// write, 0 refused (a text the store does not hold, a value of no size).
class CfgPrinterDataWrites;
int CfgCollectPrinterDataSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, CfgPrinterDataWrites& writes);
// 1 when the row lives in the driver INI (the context's when iniPath is none) and its key already reads
// as the row's value, so that CfgWriteDeviceSetting would leave the file as it is; 0 otherwise.
int CfgIsDeviceSettingStored(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath);
// Writes an INI row to the file or, with a writer, appends its key line there. 1 / 0.
[[nodiscard]] int CfgWriteIniSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath,
                                     INI_TEXT_WRITER* writer);
// Collects the write CfgWriteIniSetting would make of an INI row into `writes`, for a caller that sets
// many rows of one file in one replacement. 1 collected or nothing to write, 0 refused (its section).
class CfgIniWrites;
int CfgCollectIniSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, CfgIniWrites& writes);
// Whether the text of a number setting's key is a value the row can take as written: a whole decimal
// number within the row's width (0 or 1 for a bit), which a read would not have to cut. Text rows take
// any text: 1.
int CfgSettingTextTaken(const ITEM_DESC* row, std::u16string_view text);

// ---- Packed groups.

// Reads the group through its first row under the packed name and type code; without a packed value
// the members are read from their own keys and the packed value is written back. 1.
int CfgLoadLockBits(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* first, int storageClass, DWORD typeCode,
                    const WCHAR* valueName, WORD firstId, WORD lastId);
// Writes the group packed. 1; 0 when the write failed.
[[nodiscard]] int CfgSaveLockBits(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* first, int storageClass,
                                  DWORD typeCode, const WCHAR* valueName);
// The three packed lock groups of the printer data ("rdmLockInfo", "rdmLock000InfoBit",
// "rdmLock001InfoBit"), each as its packed value's bytes, set into the lock data's state: a device save
// stores them through the lock data's replacement (CfgSaveLockData with CFG_LOCK_BITS).
void CfgComposeLockBits(SETTING_CONTEXT* ctx, CFG_DATA_STATE& state);
// Whether the device save leaves the lock bits to the lock apply that follows it: while the sheet holds
// changed locks of a printer that keeps its own lock data, the bits are stored in the one replacement
// of the printer data that also stores the locked values, so no reader finds the one without the other.
bool CfgLockBitsGoWithLockData(SETTING_CONTEXT* ctx);

// ---- Font lists.

// 1 when all three lists loaded.
int CfgLoadFontLists(HANDLE printer, SETTING_CONTEXT* ctx);
// Load a list from printer data, first writing the compiled image's list when there is none stored.
// 1 loaded (or nothing to load), 0 otherwise.
int CfgLoadDeviceFonts(HANDLE printer, SETTING_CONTEXT* ctx);
int CfgLoadOptionFonts(HANDLE printer, SETTING_CONTEXT* ctx);
int CfgLoadFontTable(HANDLE printer, SETTING_CONTEXT* ctx);
// flags: CFG_FONTS_FROM_IMAGE, CFG_FONTS_IF_CHANGED. 1 written or unchanged, 0 failed or nothing to write.
[[nodiscard]] int CfgSaveDeviceFonts(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags);
[[nodiscard]] int CfgSaveOptionFonts(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags);
// flags: also CFG_FONTS_DEFAULT_TABLE. 1 / 0 (1 without a table of the image, or of the context: the stored
// table is then left as it is). The current table is stored with its count in one replacement of the
// printer data; 0 after a failed write, the last error its cause.
[[nodiscard]] int CfgSaveFontTable(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags);
// Reads `count` rows of 128 bytes; a row whose names cannot both be read is left empty. 0, the last
// platform error code, or 8 without destination or memory.
DWORD CfgReadFontTableRows(HANDLE printer, void* rows, DWORD count, DWORD flags);
// Writes the rows and their count in one replacement (rows beyond the count removed). 1; 0 when it could
// not be stored (the last error says why). Dispatched through the library's table of own builds.
[[nodiscard]] int CfgWriteFontTableRows(HANDLE printer, const void* rows, DWORD count, DWORD flags);
// 128-byte rows <-> two arrays of 64-byte names.
void CfgSplitFontTableRows(const void* rows, void* trueTypeNames, void* deviceNames, DWORD count);
void CfgJoinFontTableRows(void* rows, const void* trueTypeNames, const void* deviceNames, DWORD count);

// ---- Context life.

// Loads every class of device settings of a new context. 1.
int CfgReloadDeviceSettings(SETTING_CONTEXT* ctx);
// Frees the three font lists of the context's store and clears their settings. 1.
int CfgFreeDeviceFontLists(SETTING_CONTEXT* ctx);
// The custom-media handling is active for this context.
int CfgIsCustomMediaOn(SETTING_CONTEXT* ctx);
