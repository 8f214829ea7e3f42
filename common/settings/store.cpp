// The settings store of a context: creation, defaults, resets and the private state bytes.
#include "settings/store.h"

#include <cstring>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/printer_data.h"
#include "settings/access.h"
#include "settings/modules.h"
#include "config/ini.h"
#include "config/paths.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "settings/library_hooks.h"
#include "settings/platform_queries.h"
#include "settings/public_fields.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace {
BYTE* Dm(SETTING_CONTEXT* ctx) { return ctx && ctx->store ? ctx->store->bytes : nullptr; }

// Whether the DEVMODE of the context's store, as adopted from the printer's record, agrees with itself in
// the few public fields its private part mirrors: a claimed orientation the driver knows, a standard paper
// the printer offers with that paper's own sides, and the print quality the resolution it prints at. An
// application that rewrites only the public fields of the printer's default leaves the rest as it was;
// copied whole, such a record handed out a DEVMODE no road of the driver agrees with. Only these fields:
// the test runs at every store made from a record, and a record the driver wrote passes it.
bool RecordDevmodeAgrees(SETTING_CONTEXT* ctx) {
  const DEVMODEW* dm = StgGetDevmode(ctx);
  const DWORD fields = dm->dmFields;
  if (!(fields & DM_ORIENTATION) || (dm->dmOrientation != DMORIENT_PORTRAIT && dm->dmOrientation != DMORIENT_LANDSCAPE))
    return false;
  const DWORD lengths = DM_PAPERLENGTH | DM_PAPERWIDTH;
  const DWORD code = (DWORD)(LONG)dm->dmPaperSize;
  // A stored size whose slot is gone (the list cut shorter since the record was written) is no paper.
  if ((fields & DM_PAPERSIZE) && CfgIsFreeSizePaperCode(code) && !CfgFreeSizeSlotHoldsSize(ctx, code)) return false;
  if ((fields & DM_PAPERSIZE) && !(fields & lengths) && !RuleIsCustomPaperCode(code)) {
    if (!RuleIsValidPaperSize(dm->dmPaperSize, ctx)) return false;
    LONG size[2];
    if (ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize) && (size[0] != dm->dmPaperWidth || size[1] != dm->dmPaperLength))
      return false;
  }
  const int64_t dpi = (int32_t)(DWORD)StgGetValue(ctx, sid::rdmDstResolutionW, nullptr);
  return dm->dmPrintQuality == dpi && dm->dmYResolution == dm->dmPrintQuality;
}

// A record that does not agree with itself is taken as the intake takes a caller's DEVMODE: the printer's
// defaults, then the fields the record claims judged and merged (a value the driver refuses takes its
// default) and its private part taken, with everything that follows from them derived again.
void TakeRecordAsCallers(SETTING_CONTEXT* ctx) {
  BYTE record[STG_DEVMODE_SIZE];
  std::memcpy(record, Dm(ctx), STG_DEVMODE_SIZE);
  StgInitStoreDefaults(ctx);
  CfgApplyPrinterDefaultPaper(ctx);
  if (!ctx->work) return;
  const DWORD mode = ctx->work->mergeMode;
  StgMergeDevmode(ctx, reinterpret_cast<const DEVMODEW*>(record), STG_MERGE_MODIFY | STG_MERGE_NO_PROMPT);
  ctx->work->mergeMode = mode;
}

// Reset exceptions (the font lists) are the model's index row 2.
bool IsResetException(WORD id) {
  const ALLOWED_VALUES_ROW* r = StgGetAllowedValuesRow(2);
  return r && StgListHasValue(r, id);
}

// A setting held by an administrator lock keeps its value through a reset.
bool IsLockedSetting(SETTING_CONTEXT* ctx, WORD id) {
  switch (id) {
    case 13: return StgIsTrayLocked(ctx);
    case 54: return StgIsMediaLocked(ctx);
    case 91: return StgIsNupKindLocked(ctx);
    case 58: return StgIsDuplexLocked(ctx);
    case 689: return StgIsPrintTypeLocked(ctx);
    case 10434: return StgIsResolutionLocked(ctx);
    case 15: return StgIsColorLocked(ctx);
    default: return false;
  }
}
}  // namespace

SETTING_STORE* StgGetStore(SETTING_CONTEXT* ctx) { return ctx ? ctx->store : nullptr; }
DEVMODEW* StgGetDevmode(SETTING_CONTEXT* ctx) { return reinterpret_cast<DEVMODEW*>(Dm(ctx)); }
BYTE* StgGetPrivatePart(SETTING_CONTEXT* ctx) {
  BYTE* p = Dm(ctx);
  return p ? p + STG_DEVMODE_PUBLIC_SIZE : nullptr;
}
BYTE* StgGetDeviceBlock(SETTING_CONTEXT* ctx) {
  BYTE* p = Dm(ctx);
  return p ? p + STG_DEVICE_BLOCK_OFFSET : nullptr;
}
BYTE* StgGetWorkBlock(SETTING_CONTEXT* ctx) {
  BYTE* p = Dm(ctx);
  return p ? p + STG_WORK_BLOCK_OFFSET : nullptr;
}

void StgFillOtherText(SETTING_CONTEXT* ctx) {
  ITEM_DESC* row = StgFindItem(ctx, QDV_rdmOther);
  if (!row || !ctx || !ctx->store) return;
  DWORD len = StgTypeLength(row->type);
  char* buf = (char*)StgAllocZero(len + 1);
  if (!buf) return;
  const char* text = StgGetOtherText(ctx->model ? (DWORD)ctx->model->driverType : 1);
  if (text) {
    size_t n = std::strlen(text);
    if (n > len) n = len;
    std::memcpy(buf, text, n);
  }
  StgWriteValue(ctx, row, (uint64_t)(uintptr_t)buf);
  StgFree(buf);
}

// ---------------------------------------------------------------------------------------------
// Creation and defaults.

SETTING_STORE* StgCreateStoreCommon(SETTING_CONTEXT* ctx, WORD buildMode) {
  return StgCreateStoreWith(ctx, buildMode, true);
}

SETTING_STORE* StgCreateStoreWith(SETTING_CONTEXT* ctx, WORD buildMode, bool resetWorkItems) {
  if (!ctx) return nullptr;
  SETTING_STORE* store = (SETTING_STORE*)StgAllocZero(sizeof(SETTING_STORE));
  if (!store) return nullptr;
  SETTING_STORE* previous = ctx->store;
  ctx->store = store;
  bool adopted = CfgAdoptPrinterDefaultDevmode(ctx) != 0;
  if (adopted && !RecordDevmodeAgrees(ctx)) {
    TakeRecordAsCallers(ctx);
  } else if (adopted && buildMode != 3) {
    StgWriteBlockOffsets(StgGetDevmode(ctx));
    if (resetWorkItems) StgResetWorkItems(ctx);
    if (buildMode == 1) StgRefreshDerivedSettings(StgGetDevmode(ctx), ctx, 1);
  } else {
    // A printer whose record holds no DEVMODE of this driver (none, a public part alone, another driver's)
    // starts from the printer's defaults, as the driver default and a record that disagrees with itself do:
    // the model's alone would give such a document A4 where every other road gives the country's paper.
    StgInitStoreDefaults(ctx);
    if (StgCopyPrinterDefaultDevmode(ctx) != 1) CfgApplyPrinterDefaultPaper(ctx);
    else if (!RecordDevmodeAgrees(ctx)) TakeRecordAsCallers(ctx);
  }
  ctx->store = previous;
  return store;
}

void StgInitStoreDefaults(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  StgResetAllItems(ctx);
  StgSetDriverVersionText(ctx);
  StgSetPublicDefaults(StgGetDevmode(ctx), 1, ctx);
  StgFinishStoreDefaults(StgGetDevmode(ctx), ctx);
  StgInitStateBytes(ctx);
  int region = StgGetHelpFileRegionId(ctx);
  StgSetValue(ctx, QDV_rdmLanguageID, (uint64_t)region);
  StgSetValue(ctx, QDV_rdmDspLanguageID, (uint64_t)region);
}

void StgResetItem(SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  if (!ctx || !row) return;
  StgWriteOptionValue(ctx, row, ImgGetDefaultValue(ctx, (WORD)row->id));
  // A reference put back to its default (a value the rules refused, a setting reset) chose no entry:
  // writing the number marked it with the entry listed under it now, which the default never named.
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (row->id == sid::rdmWmID) StgSetDmStampMark(dm, 0);
  else if (row->id == sid::rdmPresetNo) StgSetDmPresetMark(dm, 0);
  else if (row->id == sid::rdmUserPrintMacro) StgSetDmQualityMark(dm, 0);
}

void StgResetAllItemsCommon(SETTING_CONTEXT* ctx) { StgResetItemsToDefaults(ctx, true); }

void StgResetItemsToDefaults(SETTING_CONTEXT* ctx, bool keepLocked) {
  if (!ctx || !ctx->store || !ctx->dictionary) return;
  StgWritePrivateHeader(StgGetDevmode(ctx), ctx);
  // The language first: the rows whose defaults are texts of the resources take them in the language
  // the settings will show, and the first text read chooses the resources the context keeps.
  int region = StgGetHelpFileRegionId(ctx);
  StgSetValue(ctx, QDV_rdmLanguageID, (uint64_t)region);
  StgSetValue(ctx, QDV_rdmDspLanguageID, (uint64_t)region);
  bool feature2 = StgIsModelFeatureOn(ctx, 2, 0) != 0;
  ITEM_DICTIONARY* dict = ctx->dictionary;
  // The image's nodes are found for the whole loop in one walk, each row's by a look-up of its own.
  const ImgUnslottedNodes nodes(ctx);
  for (int i = 0; i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    WORD id = (WORD)row->id;
    if (id == 0 || id == QDV_rdmLanguageID || id == QDV_rdmDspLanguageID) continue;
    if (id == QDV_rdmPresetNo) {
      StgWriteOptionValue(ctx, row, nodes.DefaultValue(id) - 119);
      continue;
    }
    if (IsResetException(id)) continue;
    if (keepLocked && feature2 && IsLockedSetting(ctx, id)) continue;
    StgSetRowValueOrResString(ctx, row, nodes.DefaultValue(id));
  }
  StgForgetDefaultChoices(StgGetDevmode(ctx));
  WCHAR font[64] = {};
  CfgGetUiFontName(ctx, font);
  font[63] = 0;
  StgSetString(ctx, StgFindItem(ctx, QDV_rdmHFFontName), font);
  StgSetString(ctx, StgFindItem(ctx, QDV_rdmCopyProtectFontName), font);
  StgSetCharsetSettings(ctx, 3);
  StgLoadDriverId(ctx);
  StgSetCharsetSetting(ctx, QDV_rdmCharSet);
}

void StgResetWorkItems(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store || !ctx->dictionary) return;
  ITEM_DICTIONARY* dict = ctx->dictionary;
  const ImgUnslottedNodes nodes(ctx);
  for (int i = 722; i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    if (row->id != 0 && StgTypeBlock(row->type) == STG_BLOCK_WORK)
      StgSetRowValueOrResString(ctx, row, nodes.DefaultValue((WORD)row->id));
  }
  StgSetDriverVersionText(ctx);
}

void StgSetDriverVersionText(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->model) return;
  const WCHAR* text = ctx->model->driverVersionText;
  StgSetString(ctx, StgFindItem(ctx, QDV_wdmDriverVersion), text ? text : u"");
}

void StgInitStateBytesCommon(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  StgSetCallSrc(ctx, 1);
  StgSetOSKind(ctx, StgIsNt5OrLater() ? 2 : 1);
  // The terminal-server library is asked again only when what it read has changed since it was last asked.
  StgSetTSE(ctx, StgIsTerminalServerCached(ctx->printer) ? 1 : 0);
  StgSetAdmin(ctx, StgIsAdminForContext(ctx) ? 1 : 0);
  StgSetBatchInst(ctx, 1);
  StgSetPrintLog(ctx, 0);
  StgSetBiDirect(ctx, 0);
  StgSetNoPermission(ctx, 0);
  StgSetPresentUIMode(ctx, StgGetValue(ctx, QDV_rdmUIModeChange, nullptr) ? 1 : 0);
  StgSetBidiSupport(ctx, StgIsBidiEnabled(ctx) ? 1 : 0);
  StgSetServerClientMode(ctx, StgIsRemotePrinter(ctx) ? 1 : 0);
  StgSetUserCodeFIX(ctx, StgGetValue(ctx, QDV_rdmLogCodeUse, nullptr) ? 1 : 0);
  StgSetUserCodeGet(ctx, 0);
  StgSetJBInstalled(ctx, 0);
  StgSetTVInstalled(ctx, 0);
  StgSetPropertyType(ctx, 0);
  StgSetUserCodeDLL(ctx, 0);
}

int StgGetDefaultRstPath(WCHAR* path, SETTING_CONTEXT* ctx) {
  if (!path) return 0;
  path[0] = 0;
  if (!ctx) return 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini || !ini[0] || ini[1] != u':') return 0;
  DWORD n = CfgIniGetString(CfgGetPresetSection(ctx), u"DefaultRst", u"", path, 260, ini);
  path[259] = 0;
  return n > 0 && path[0] ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// State bytes of the context's store.

#define STG_STATE(Name, id)                                                             \
  void StgSet##Name(SETTING_CONTEXT* ctx, BYTE v) {                                     \
    if (BYTE* p = Dm(ctx)) p[PdmStateOffset(id)] = v;                                   \
  }                                                                                     \
  BYTE StgGet##Name(SETTING_CONTEXT* ctx) {                                             \
    BYTE* p = Dm(ctx);                                                                  \
    return p ? p[PdmStateOffset(id)] : 0;                                               \
  }
STG_STATE(TVInstalled, 705)
STG_STATE(CallSrc, 706)
STG_STATE(OSKind, 707)
STG_STATE(BatchInst, 708)
STG_STATE(PrintLog, 709)
STG_STATE(BiDirect, 710)
STG_STATE(NoPermission, 711)
STG_STATE(PresentUIMode, 712)
STG_STATE(BidiSupport, 713)
STG_STATE(ServerClientMode, 714)
STG_STATE(UserCodeFIX, 715)
STG_STATE(UserCodeGet, 716)
STG_STATE(JBInstalled, 717)
STG_STATE(PropertyType, 718)
STG_STATE(UserCodeDLL, 719)
STG_STATE(TSE, 720)
STG_STATE(Admin, 721)
STG_STATE(BidiFunc, 722)
#undef STG_STATE

void StgSetTVInstalledTo0(SETTING_CONTEXT* ctx) { StgSetTVInstalled(ctx, 0); }
void StgSetTVInstalledTo1(SETTING_CONTEXT* ctx) { StgSetTVInstalled(ctx, 1); }
void StgSetCallSrcTo1(SETTING_CONTEXT* ctx) { StgSetCallSrc(ctx, 1); }
void StgSetOSKindTo0(SETTING_CONTEXT* ctx) { StgSetOSKind(ctx, 0); }
void StgSetOSKindTo1(SETTING_CONTEXT* ctx) { StgSetOSKind(ctx, 1); }
void StgSetOSKindTo2(SETTING_CONTEXT* ctx) { StgSetOSKind(ctx, 2); }
void StgSetOSKindTo3(SETTING_CONTEXT* ctx) { StgSetOSKind(ctx, 3); }
void StgSetBatchInstTo1(SETTING_CONTEXT* ctx) { StgSetBatchInst(ctx, 1); }
void StgSetPrintLogTo0(SETTING_CONTEXT* ctx) { StgSetPrintLog(ctx, 0); }
void StgSetBiDirectTo0(SETTING_CONTEXT* ctx) { StgSetBiDirect(ctx, 0); }
void StgSetBiDirectTo1(SETTING_CONTEXT* ctx) { StgSetBiDirect(ctx, 1); }
void StgSetNoPermissionTo0(SETTING_CONTEXT* ctx) { StgSetNoPermission(ctx, 0); }
void StgSetPresentUIModeTo0(SETTING_CONTEXT* ctx) { StgSetPresentUIMode(ctx, 0); }
void StgSetPresentUIModeTo1(SETTING_CONTEXT* ctx) { StgSetPresentUIMode(ctx, 1); }
void StgSetBidiSupportTo0(SETTING_CONTEXT* ctx) { StgSetBidiSupport(ctx, 0); }
void StgSetBidiSupportTo1(SETTING_CONTEXT* ctx) { StgSetBidiSupport(ctx, 1); }
void StgSetServerClientModeTo0(SETTING_CONTEXT* ctx) { StgSetServerClientMode(ctx, 0); }
void StgSetServerClientModeTo1(SETTING_CONTEXT* ctx) { StgSetServerClientMode(ctx, 1); }
void StgSetUserCodeFIXTo0(SETTING_CONTEXT* ctx) { StgSetUserCodeFIX(ctx, 0); }
void StgSetUserCodeFIXTo1(SETTING_CONTEXT* ctx) { StgSetUserCodeFIX(ctx, 1); }
void StgSetUserCodeGetTo0(SETTING_CONTEXT* ctx) { StgSetUserCodeGet(ctx, 0); }
void StgSetJBInstalledTo0(SETTING_CONTEXT* ctx) { StgSetJBInstalled(ctx, 0); }
void StgSetJBInstalledTo1(SETTING_CONTEXT* ctx) { StgSetJBInstalled(ctx, 1); }
void StgSetPropertyTypeTo0(SETTING_CONTEXT* ctx) { StgSetPropertyType(ctx, 0); }
void StgSetUserCodeDLLTo0(SETTING_CONTEXT* ctx) { StgSetUserCodeDLL(ctx, 0); }
