// The interface library's printer-data store: composite saves, the font substitution table as rows,
// single settings under their own names, the raw lock bits and the values of locked settings.
#include "ui_printer_data.h"

#include <cstring>

#include "config/device_settings.h"
#include "config/lock_data.h"
#include "config/printer_data.h"
#include "driverdata/img_image.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/library_hooks.h"
#include "settings/units.h"

namespace {

constexpr DWORD kDeviceClass = 2;
constexpr WORD kLockBits000 = 10418;
constexpr WORD kLockBits001 = 10426;

WORD ReadCount(HANDLE printer, const WCHAR* name, bool* ok) {
  WORD n = 0;
  *ok = CfgGetPrinterDataValue(printer, &n, sizeof n, name) != 0;
  return *ok ? n : 0;
}

// One setting's storage key replaced by its dictionary name for one call.
template <class Fn>
BOOL ByName(SETTING_CONTEXT* ctx, ITEM_DESC* row, Fn fn) {
  if (!ctx || !row || !row->ext || !row->ext->name || !*row->ext->name) return FALSE;
  const WCHAR* key = row->iniKey;
  row->iniKey = row->ext->name;
  BOOL r = fn() ? TRUE : FALSE;
  row->iniKey = key;
  return r;
}

}  // namespace

BOOL UiSaveDeviceSettings(HANDLE printer, SETTING_CONTEXT* ctx) {
  DWORD failed = 0;
  int a = CfgSaveDeviceSettingsEx(printer, ctx, kDeviceClass, 0, &failed);
  // A failed write's code, kept across the font lists' writes for the caller to report.
  DWORD error = failed ? GetLastError() : ERROR_SUCCESS;
  int b = UiSaveFontListsChanged(printer, ctx);
  if (!b && !failed) error = GetLastError();
  if (failed || !b) SetLastError(error ? error : ERROR_WRITE_FAULT);
  return a && b && !failed;
}

BOOL UiSaveDeviceSettingsFromData(HANDLE printer, SETTING_CONTEXT* ctx) {
  int a = CfgSaveDeviceSettings(printer, ctx, kDeviceClass, 0);
  int b = UiSaveFontListsFromData(printer, ctx);
  return a && b;
}

int UiSaveFontListsChanged(HANDLE printer, SETTING_CONTEXT* ctx) {
  // A list the context does not hold answers 0 without an error: nothing to store is no failure. A
  // failed write sets its cause, and the first one is kept for the caller to report.
  DWORD first = ERROR_SUCCESS;
  for (int (*save)(HANDLE, SETTING_CONTEXT*, DWORD) : {CfgSaveDeviceFonts, CfgSaveOptionFonts, CfgSaveFontTable}) {
    SetLastError(ERROR_SUCCESS);
    if (!save(printer, ctx, CFG_FONTS_IF_CHANGED) && first == ERROR_SUCCESS) first = GetLastError();
  }
  SetLastError(first);
  return first == ERROR_SUCCESS ? 1 : 0;
}

int UiSaveFontListsFromData(HANDLE printer, SETTING_CONTEXT* ctx) {
  // As UiSaveFontListsChanged: a list the image does not hold answers 0 without an error, and the first
  // failed write's cause is kept for the caller.
  DWORD first = ERROR_SUCCESS;
  for (int (*save)(HANDLE, SETTING_CONTEXT*, DWORD) : {CfgSaveDeviceFonts, CfgSaveOptionFonts, CfgSaveFontTable}) {
    SetLastError(ERROR_SUCCESS);
    if (!save(printer, ctx, CFG_FONTS_FROM_IMAGE) && first == ERROR_SUCCESS) first = GetLastError();
  }
  SetLastError(first);
  return first == ERROR_SUCCESS ? 1 : 0;
}

BOOL UiEnsureDefaultFontTable(HANDLE printer, SETTING_CONTEXT* ctx) {
  bool present = false;
  ReadCount(printer, u"DefFontTableNum", &present);
  if (present) return TRUE;
  return CfgSaveFontTable(printer, ctx, CFG_FONTS_DEFAULT_TABLE | CFG_FONTS_FROM_IMAGE) ? TRUE : FALSE;
}

BOOL UiLoadFontTable(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return FALSE;
  // 1. The old table goes with its owner's list handling.
  if (StgGetValue(ctx, QDV_rdmFontTable, nullptr)) {
    void* old = (void*)(uintptr_t)StgGetValue(ctx, QDV_rdmFontTable, nullptr);
    StgSetValue(ctx, QDV_rdmFontTable, 0);
    StgFree(old);
  }
  StgSetValue(ctx, QDV_rdmFontTableNum, 0);
  // 2.
  bool read = false;
  WORD n = ReadCount(printer, u"DefFontTableNum", &read);
  if (!read || n == 0) return TRUE;
  void* rows = StgAllocZero((DWORD)n * (DWORD)sizeof(FONT_SUBST_REC));
  if (rows && CfgReadFontTableRows(printer, rows, n, CFG_FONTS_DEFAULT_TABLE) == 0) {
    StgSetValue(ctx, QDV_rdmFontTableNum, n);
    StgSetValue(ctx, QDV_rdmFontTable, (uint64_t)(uintptr_t)rows);
    return TRUE;
  }
  // 3.
  StgFree(rows);
  return FALSE;
}

int UiWriteFontTableRows(HANDLE printer, const void* rows, DWORD count, DWORD flags) {
  // A missing table changes nothing.
  if (!rows) return 0;
  return CfgWriteFontTableRowsCommon(printer, rows, count, flags);
}

BOOL UiReadSettingByName(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  return ByName(ctx, row, [&] { return CfgReadDeviceSetting(printer, ctx, row, 0, nullptr); });
}

BOOL UiSaveSettingByName(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  return ByName(ctx, row, [&] { return CfgWritePrinterDataSetting(printer, ctx, row); });
}

BOOL UiReadLockBits(HANDLE printer, BYTE* out, WORD settingId) {
  if (!out) return FALSE;
  const WCHAR* name = settingId == kLockBits000 ? u"rdmLock000InfoBit" : settingId == kLockBits001 ? u"rdmLock001InfoBit" : nullptr;
  if (!name) return FALSE;
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, out, 1, &needed) == ERROR_SUCCESS;
}

BOOL UiSaveLockedValues(HANDLE printer, SETTING_CONTEXT* ctx) {
  return CfgSaveLockData(printer, ctx, CFG_LOCK_VALUES) ? TRUE : FALSE;
}

