// Font lists of the device settings: the device and option (cartridge) font lists and the font
// substitution table, kept in printer data and held by the context through its side table.
#include "config/device_settings.h"

#include <cstring>
#include <string>

#include "config/printer_data.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/library_hooks.h"
#include "settings/context.h"

namespace {

// Frees the list a setting holds and clears the setting.
void DropList(SETTING_CONTEXT* ctx, WORD listId) {
  ITEM_DESC* row = nullptr;
  void* list = (void*)(uintptr_t)StgGetValue(ctx, listId, &row);
  if (row && list) {
    StgFree(list);
    StgSetValue(ctx, listId, 0);
  }
}

// The two device-font lists differ only in their names and ids.
struct FONT_LIST_KIND {
  const CFG_DATA_LIST& list;
  WORD countId, listId;
  DEVICE_FONT_REC* (*fromImage)(SETTING_CONTEXT*, int*);
};
static_assert(sizeof(DEVICE_FONT_REC) == 68 && sizeof(FONT_SUBST_REC) == 128);
static_assert(CFG_DATA_DEVICE_FONTS.recordSize == sizeof(DEVICE_FONT_REC) &&
              CFG_DATA_OPTION_FONTS.recordSize == sizeof(DEVICE_FONT_REC) &&
              CFG_DATA_FONT_TABLE.recordSize == sizeof(FONT_SUBST_REC) &&
              CFG_DATA_DEFAULT_FONT_TABLE.recordSize == sizeof(FONT_SUBST_REC));
const FONT_LIST_KIND kDeviceFonts{CFG_DATA_DEVICE_FONTS, QDV_rdmDeviceFontNum, QDV_rdmDeviceFont, ImgCopyDeviceFonts};
const FONT_LIST_KIND kOptionFonts{CFG_DATA_OPTION_FONTS, QDV_rdmOptionFontNum, QDV_rdmOptionFont, ImgCopyCartridgeFonts};

// Stores `count` records as the whole list, in one replacement. 1 stored, 0 failed (the last error says why).
int StoreRecords(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list, const void* records, DWORD count) {
  const BYTE* bytes = static_cast<const BYTE*>(records);
  return CfgChangeStoredList(printer, ctx, list, [&](CFG_DATA_STATE& state) {
           state.entries.assign(count, {});
           for (DWORD i = 0; i < count; ++i)
             state.entries[i].bytes.assign(bytes + (size_t)i * list.recordSize, bytes + (size_t)(i + 1) * list.recordSize);
           return 1;
         }) == CFG_LIST_STORED
             ? 1
             : 0;
}

// The list's records as stored (a torn list repaired first), in a block of the store's heap; none for an
// empty list. *stored false when the printer holds no such list; false when it cannot be read or no memory.
bool LoadRecords(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list, void** records, DWORD* count,
                 bool* stored) {
  *records = nullptr;
  *count = 0;
  CFG_DATA_STATE state;
  if (!CfgReadStoredList(printer, ctx, list, &state)) return false;
  *stored = state.stored;
  // Rows found without their list are no list: the caller makes it anew.
  if (!state.stored || state.entries.empty()) return true;
  BYTE* block = static_cast<BYTE*>(StgAllocZero(DWORD(state.entries.size() * list.recordSize)));
  if (!block) return false;
  for (size_t i = 0; i < state.entries.size(); ++i)
    std::memcpy(block + i * list.recordSize, state.entries[i].bytes.data(), list.recordSize);
  *records = block;
  *count = DWORD(state.entries.size());
  return true;
}

// Equal to the list the saved copy of the store holds?
bool SameAsSavedList(SETTING_CONTEXT* ctx, WORD countId, WORD listId, const void* list, DWORD count,
                     DWORD recordSize) {
  if (!ctx->work || !ctx->work->savedCopy) return false;
  if (StgGetSavedValue(ctx, countId, nullptr) != count) return false;
  const void* saved = (const void*)(uintptr_t)StgGetSavedValue(ctx, listId, nullptr);
  if (!count) return true;
  return saved && list && std::memcmp(saved, list, (size_t)count * recordSize) == 0;
}

int SaveFonts(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags, const FONT_LIST_KIND& kind) {
  DEVICE_FONT_REC* fresh = nullptr;
  const void* list = nullptr;
  DWORD count = 0;
  if (flags & CFG_FONTS_FROM_IMAGE) {
    int n = 0;
    fresh = kind.fromImage(ctx, &n);
    list = fresh;
    count = n > 0 ? (DWORD)n : 0;
  } else {
    list = (const void*)(uintptr_t)StgGetValue(ctx, kind.listId, nullptr);
    count = (DWORD)StgGetValue(ctx, kind.countId, nullptr);
  }
  int ok = 0;
  if (list && count && count <= 0xFFFF) {
    if ((flags & CFG_FONTS_IF_CHANGED) && ctx->work && ctx->work->buildMode == 0 &&
        SameAsSavedList(ctx, kind.countId, kind.listId, list, count, sizeof(DEVICE_FONT_REC))) {
      ok = 1;
    } else {
      ok = StoreRecords(printer, ctx, kind.list, list, count);
    }
  }
  StgFree(fresh);
  return ok;
}

int LoadFonts(HANDLE printer, SETTING_CONTEXT* ctx, const FONT_LIST_KIND& kind) {
  DropList(ctx, kind.listId);
  StgSetValue(ctx, kind.countId, 0);
  void* list = nullptr;
  DWORD count = 0;
  bool stored = false;
  if (!LoadRecords(printer, ctx, kind.list, &list, &count, &stored)) return 0;
  if (!stored) {
    if (!SaveFonts(printer, ctx, CFG_FONTS_FROM_IMAGE, kind)) return 1;  // nothing to load: an empty list
    if (!LoadRecords(printer, ctx, kind.list, &list, &count, &stored)) return 0;
  }
  if (!count) return 0;
  StgSetValue(ctx, kind.countId, count);
  StgSetValue(ctx, kind.listId, (uint64_t)(uintptr_t)list);
  return 1;
}

void FontRowName(WCHAR* dest, bool trueType, bool defaults, DWORD i) {
  std::string s = std::string(trueType ? "TTFont" : "DevFont") + (defaults ? "DefTable" : "Table") + std::to_string(i);
  kvp::WCopy(dest, 32, kvp::FromUtf8(s).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font lists.

int CfgLoadDeviceFonts(HANDLE printer, SETTING_CONTEXT* ctx) {
  return ctx ? LoadFonts(printer, ctx, kDeviceFonts) : 0;
}
int CfgLoadOptionFonts(HANDLE printer, SETTING_CONTEXT* ctx) {
  return ctx ? LoadFonts(printer, ctx, kOptionFonts) : 0;
}
int CfgSaveDeviceFonts(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags) {
  return ctx ? SaveFonts(printer, ctx, flags, kDeviceFonts) : 0;
}
int CfgSaveOptionFonts(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags) {
  return ctx ? SaveFonts(printer, ctx, flags, kOptionFonts) : 0;
}

int CfgLoadFontTable(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  DropList(ctx, QDV_rdmFontTable);
  StgSetValue(ctx, QDV_rdmFontTableNum, 0);
  void* rows = nullptr;
  DWORD count = 0;
  bool stored = false;
  if (!LoadRecords(printer, ctx, CFG_DATA_FONT_TABLE, &rows, &count, &stored)) return 0;
  if (!stored) {
    // The image's table is stored first and then read as every later load reads it: a table that could
    // not be stored is no table of this load.
    if (!CfgSaveFontTable(printer, ctx, CFG_FONTS_FROM_IMAGE)) return 0;
    if (!LoadRecords(printer, ctx, CFG_DATA_FONT_TABLE, &rows, &count, &stored)) return 0;
    if (!stored) return 1;  // no table at all
  }
  if (!count) return 1;
  StgSetValue(ctx, QDV_rdmFontTableNum, count);
  StgSetValue(ctx, QDV_rdmFontTable, (uint64_t)(uintptr_t)rows);
  return 1;
}

int CfgLoadFontLists(HANDLE printer, SETTING_CONTEXT* ctx) {
  int a = CfgLoadDeviceFonts(printer, ctx);
  int b = CfgLoadOptionFonts(printer, ctx);
  int c = CfgLoadFontTable(printer, ctx);
  return a && b && c ? 1 : 0;
}

int CfgSaveFontTable(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags) {
  if (!ctx) return 0;
  FONT_SUBST_REC* fresh = nullptr;
  const void* rows = nullptr;
  DWORD count = 0;
  if (flags & CFG_FONTS_FROM_IMAGE) {
    int n = 0;
    fresh = ImgCopyFontSubstitutions(ctx, &n);
    if (!fresh) return 1;
    rows = fresh;
    count = n > 0 ? (DWORD)n : 0;
  } else {
    rows = (const void*)(uintptr_t)StgGetValue(ctx, QDV_rdmFontTable, nullptr);
    count = (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr);
    // A context that holds no table has nothing to store: the printer's table stays as it is.
    if (!rows) return 1;
  }
  int ok = 0;
  if (count <= 0xFFFF) {
    if (flags & CFG_FONTS_DEFAULT_TABLE) {
      ok = CfgWriteFontTableRows(printer, rows, count, CFG_FONTS_DEFAULT_TABLE);
    } else if ((flags & CFG_FONTS_IF_CHANGED) && ctx->work && ctx->work->buildMode == 0 &&
               SameAsSavedList(ctx, QDV_rdmFontTableNum, QDV_rdmFontTable, rows, count, sizeof(FONT_SUBST_REC))) {
      ok = 1;
    } else {
      ok = StoreRecords(printer, ctx, CFG_DATA_FONT_TABLE, rows, count);
    }
  }
  StgFree(fresh);
  return ok;
}

void CfgSplitFontTableRows(const void* rows, void* trueTypeNames, void* deviceNames, DWORD count) {
  const auto* r = static_cast<const FONT_SUBST_REC*>(rows);
  auto* tt = static_cast<BYTE*>(trueTypeNames);
  auto* dev = static_cast<BYTE*>(deviceNames);
  for (DWORD i = 0; i < count; ++i) {
    std::memcpy(tt + 64 * (size_t)i, r[i].trueTypeName, 64);
    std::memcpy(dev + 64 * (size_t)i, r[i].deviceName, 64);
  }
}

void CfgJoinFontTableRows(void* rows, const void* trueTypeNames, const void* deviceNames, DWORD count) {
  auto* r = static_cast<FONT_SUBST_REC*>(rows);
  const auto* tt = static_cast<const BYTE*>(trueTypeNames);
  const auto* dev = static_cast<const BYTE*>(deviceNames);
  for (DWORD i = 0; i < count; ++i) {
    std::memcpy(r[i].trueTypeName, tt + 64 * (size_t)i, 64);
    std::memcpy(r[i].deviceName, dev + 64 * (size_t)i, 64);
  }
}

DWORD CfgReadFontTableRows(HANDLE printer, void* rows, DWORD count, DWORD flags) {
  if (!rows) return ERROR_NOT_ENOUGH_MEMORY;
  if (!count) return 0;
  BYTE* tt = static_cast<BYTE*>(StgAllocZero(count * 64));
  BYTE* dev = static_cast<BYTE*>(StgAllocZero(count * 64));
  DWORD result = 0;
  if (!tt || !dev) {
    result = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    const bool defaults = (flags & CFG_FONTS_DEFAULT_TABLE) != 0;
    for (DWORD i = 0; i < count; ++i) {
      WCHAR ttName[32], devName[32];
      FontRowName(ttName, true, defaults, i + 1);
      FontRowName(devName, false, defaults, i + 1);
      DWORD type = 0, needed = 0;
      DWORD e1 = GetPrinterDataW(printer, ttName, &type, tt + 64 * (size_t)i, 64, &needed);
      DWORD e2 = e1 == ERROR_SUCCESS ? GetPrinterDataW(printer, devName, &type, dev + 64 * (size_t)i, 64, &needed)
                                     : ERROR_SUCCESS;
      if (e1 != ERROR_SUCCESS || e2 != ERROR_SUCCESS) {
        std::memset(tt + 64 * (size_t)i, 0, 64);
        std::memset(dev + 64 * (size_t)i, 0, 64);
        result = e1 != ERROR_SUCCESS ? e1 : e2;
      }
    }
    CfgJoinFontTableRows(rows, tt, dev, count);
  }
  StgFree(tt);
  StgFree(dev);
  return result;
}

int CfgWriteFontTableRowsCommon(HANDLE printer, const void* rows, DWORD count, DWORD flags) {
  // The rows and their count in one replacement, rows beyond the count removed: a failure or a crash
  // leaves the table as it was or as written, never a count beside rows that are missing.
  if (count && !rows) return 0;
  return StoreRecords(printer, nullptr,
                      (flags & CFG_FONTS_DEFAULT_TABLE) ? CFG_DATA_DEFAULT_FONT_TABLE : CFG_DATA_FONT_TABLE, rows, count);
}

// ---------------------------------------------------------------------------------------------
// Context life.

int CfgFreeDeviceFontLists(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 1;
  for (WORD id : {QDV_rdmDeviceFont, QDV_rdmOptionFont, QDV_rdmFontTable}) DropList(ctx, id);
  return 1;
}

