// Font substitution: which printer font replaces each outline face. The printer-font names and the
// table come from printer data, so every name is read within its 32 characters and every count within
// its rows.
#include "features/fm_fonts.h"

#include <cstring>

#include "driverdata/img_image.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/undo.h"
#include "ui_printer_data.h"

namespace {

constexpr size_t kFontRecord = 68;  // 4 bytes, then the name
constexpr size_t kNameChars = 32;

// A name of at most 32 characters, ended even when the source is not.
void CopyName(WCHAR* out, const BYTE* src) {
  size_t i = 0;
  for (; i < kNameChars; ++i) {
    WCHAR c;
    std::memcpy(&c, src + i * sizeof(WCHAR), sizeof c);
    if (!c) break;
    out[i] = c;
  }
  out[i] = 0;
}

DWORD ListCount(SETTING_CONTEXT* ctx, WORD countId, WORD listId) {
  return StgGetValue(ctx, listId, nullptr) ? (DWORD)StgGetValue(ctx, countId, nullptr) : 0;
}

bool SameName(const WCHAR* a, const WCHAR* b) {
  for (size_t i = 0; i < kNameChars; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

}  // namespace

int FmCountPrinterFonts(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  return (int)(ListCount(ctx, QDV_rdmDeviceFontNum, QDV_rdmDeviceFont) +
               ListCount(ctx, QDV_rdmOptionFontNum, QDV_rdmOptionFont));
}

void FmPrinterFontName(SETTING_CONTEXT* ctx, int n, WCHAR* out) {
  if (!out) return;
  out[0] = 0;
  if (!ctx || n < 0) return;
  DWORD devices = ListCount(ctx, QDV_rdmDeviceFontNum, QDV_rdmDeviceFont);
  DWORD options = ListCount(ctx, QDV_rdmOptionFontNum, QDV_rdmOptionFont);
  const BYTE* list = nullptr;
  if ((DWORD)n < devices) {
    list = (const BYTE*)(uintptr_t)StgGetValue(ctx, QDV_rdmDeviceFont, nullptr);
  } else if ((DWORD)n - devices < options) {
    list = (const BYTE*)(uintptr_t)StgGetValue(ctx, QDV_rdmOptionFont, nullptr);
    n -= (int)devices;
  }
  if (list) CopyName(out, list + (size_t)n * kFontRecord + 4);
}

void FmFindFontSubstitute(SETTING_CONTEXT* ctx, const WCHAR* face, WCHAR* out) {
  if (!out) return;
  FmPrinterFontName(ctx, 0, out);
  if (!ctx || !face) return;
  const auto* rows = (const FONT_SUBST_REC*)(uintptr_t)StgGetValue(ctx, QDV_rdmFontTable, nullptr);
  DWORD count = rows ? (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr) : 0;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR rowFace[kNameChars + 1];
    CopyName(rowFace, reinterpret_cast<const BYTE*>(&rows[i]));
    if (SameName(rowFace, face)) {
      CopyName(out, reinterpret_cast<const BYTE*>(&rows[i]) + kNameChars * sizeof(WCHAR));
      return;
    }
  }
}

int FmSetFontSubstTable(SETTING_CONTEXT* ctx, DWORD count, void* rows) {
  if (!ctx || !ctx->work || !ctx->store) {
    StgFree(rows);
    return 0;
  }
  CONTEXT_WORK_AREA* w = ctx->work;
  void** current = StgFontListSlot(ctx, QDV_rdmFontTable, false);
  if (!(w->fontSubstDepth & STG_FONT_TABLE_KEPT)) {
    // The table of the edit's start waits for the undo's verdict, detached from the store.
    w->fontSubstRef = current ? *current : nullptr;
    w->fontSubstCount = (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr);
    w->fontSubstDepth = STG_FONT_TABLE_KEPT | w->undoDepth;
    StgSetValue(ctx, QDV_rdmFontTable, 0);
  } else if (current && *current) {
    void* edited = *current;
    StgSetValue(ctx, QDV_rdmFontTable, 0);
    StgFree(edited);
  }
  if (!rows) return UiLoadFontTable(ctx->printer, ctx);
  StgSetValue(ctx, QDV_rdmFontTableNum, count);
  StgSetValue(ctx, QDV_rdmFontTable, (uint64_t)(uintptr_t)rows);
  return 1;
}
