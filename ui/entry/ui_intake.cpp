// Intake of a caller's DEVMODE into a settings context, and the library's steps of a fresh store.
#include "ui_intake.h"

#include <cstring>

#include "config/device_settings.h"
#include "config/printer_data.h"
#include "devlink/job_control.h"
#include "kvplat/devmode.h"
#include "kvplat/error.h"
#include "config/free_size.h"
#include "settings/access.h"
#include "settings/devmode.h"
#include "settings/migrate.h"
#include "settings/modules.h"
#include "settings/store.h"
#include "sheets/dlg_language.h"
#include "ui_workers.h"
#include "settings/units.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "settings/paper_geometry.h"
#include "settings/platform_queries.h"
#include "config/lock_data.h"
#include "settings/public_fields.h"
#include "config/user_code.h"
#include "driverdata/rule_eval.h"
#include "config/driver_lists.h"
#include "settings/library_hooks.h"


namespace {

// The table is complete: one row per setting 705..722, at its own DEVMODE byte, eleven kept.
constexpr bool EnvTableIsComplete() {
  int kept = 0;
  for (int i = 0; i < UI_ENV_BYTE_COUNT; ++i) {
    if (UI_ENV_BYTES[i].id != 705 + i || UI_ENV_BYTES[i].dmOffset != PdmStateOffset(UI_ENV_BYTES[i].id)) return false;
    kept += UI_ENV_BYTES[i].merge == UI_ENV_KEPT;
  }
  return kept == 11;
}
static_assert(EnvTableIsComplete());

BYTE* B(DEVMODEW* dm) { return reinterpret_cast<BYTE*>(dm); }
uint32_t Rd32(const BYTE* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
void Wr32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint16_t Rd16(const BYTE* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
void Wr16(BYTE* p, uint16_t v) { std::memcpy(p, &v, 2); }

constexpr DWORD kLockLoadModes = 0xC220004u;  // prompt, image form, device, job query
constexpr DWORD kTransactModes = 0x1D220004u;
constexpr DWORD kTextBitmapBit = 0x2000;      // u32 at byte 576
constexpr WORD kCustomFunc1Bit = 0x80;        // u16 at byte 896
constexpr DWORD kJobItemsOnPrompt = 14495;

// Migrates the copy's settings with the context's dictionary: the copy takes the store's place for the
// conversion and gives it back. 1 converted, 0 not convertible, -1 no memory (store unchanged).
int MigrateCopy(SETTING_CONTEXT* ctx, DEVMODEW* copy) {
  DEVMODEW* store = StgGetDevmode(ctx);
  BYTE* aside = (BYTE*)StgAllocZero(STG_DEVMODE_SIZE);
  if (!aside) return -1;
  std::memcpy(aside, store, STG_DEVMODE_SIZE);
  std::memcpy(store, copy, STG_DEVMODE_SIZE);
  int converted = StgMigrateStore(copy, ctx);
  if (converted) std::memcpy(copy, store, STG_DEVMODE_SIZE);
  std::memcpy(store, aside, STG_DEVMODE_SIZE);
  StgFree(aside);
  return converted ? 1 : 0;
}

// Step 4: the caller's DEVMODE over the working copy, its private part judged (*tookPrivate: taken). 1,
// or 0 without memory.
int TakeCallerDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, DEVMODEW* copy, bool* tookPrivate) {
  *tookPrivate = false;
  // A DEVMODE without a readable header, or one claiming a public size this driver does not know,
  // brings nothing.
  if (!StgIsReadableDevmode(dm)) return 1;
  DEVMODEW* store = StgGetDevmode(ctx);
  // A private part of another size or driver version is not copied: the working copy keeps the store's,
  // and nothing of the caller's private settings is taken.
  if (StgCopyDevmode(dm, copy) < 0) return 1;
  int v = StgJudgePrivatePart(copy);
  if (v == STG_PRIVATE_MIGRATE) {
    int r = MigrateCopy(ctx, copy);
    if (r < 0) return 0;
    // Settings that could not be converted are never taken in their old layout.
    if (r == 0) v = STG_PRIVATE_DISCARD;
  }
  if (v == STG_PRIVATE_DISCARD) std::memcpy(B(copy) + PDM_OFF, B(store) + PDM_OFF, STG_DEVMODE_PRIVATE_SIZE);
  *tookPrivate = v != STG_PRIVATE_DISCARD;
  return 1;
}

// What the store keeps through the merge (step 6) and puts back (step 8).
struct KeptValues {
  BYTE env[UI_ENV_BYTE_COUNT];
  bool lockMethodSaved;
  BYTE lockMethod;
  DWORD frontFunc;
  DWORD notifyBits;
};

void SaveKept(SETTING_CONTEXT* ctx, DEVMODEW* store, DWORD mode, KeptValues* k) {
  for (int i = 0; i < UI_ENV_BYTE_COUNT; ++i) k->env[i] = B(store)[UI_ENV_BYTES[i].dmOffset];
  k->lockMethodSaved = StgIsModelFeatureOn(ctx, 2, 0) != 0;
  k->lockMethod = k->lockMethodSaved ? StgGetDmLockPrnMethod(store) : 0;
  k->frontFunc = StgGetDmFrontFunc(store);
  k->notifyBits = (mode & UI_INTAKE_KEEP_NOTIFY) ? (StgGetDmSupportFunc2Bits(store) & 3u) : 0;
}

void RestoreKept(SETTING_CONTEXT* ctx, DEVMODEW* store, DWORD mode, const KeptValues& k) {
  for (int i = 0; i < UI_ENV_BYTE_COUNT; ++i)
    if (UI_ENV_BYTES[i].merge == UI_ENV_KEPT) B(store)[UI_ENV_BYTES[i].dmOffset] = k.env[i];
  if (k.lockMethodSaved && StgIsPrintTypeLocked(ctx) &&
      StgGetValue(ctx, QDV_rdmFunc2SelectPreviewFlag, nullptr) == 0 && !(mode & UI_INTAKE_KEEP_LOCK_METHOD))
    StgSetDmLockPrnMethod(store, k.lockMethod);
  StgSetDmFrontFunc(store, k.frontFunc);
  if (mode & UI_INTAKE_KEEP_NOTIFY) {
    StgSetDmJobCompleteNotify(store, k.notifyBits);
    StgSetDmJobErrNotify(store, k.notifyBits);
  }
}

// Step 9: the two bits that follow the compiled defaults.
void ApplyDefaultBits(SETTING_CONTEXT* ctx, DEVMODEW* store) {
  BYTE* q = B(store) + PDM_OFF_QUALITY_FUNC;
  DWORD quality = Rd32(q);
  if (ImgGetDefaultValue(ctx, QDV_rdmQualityFuncTextBitmapSupport)) quality |= kTextBitmapBit;
  else quality &= ~kTextBitmapBit;
  Wr32(q, quality);
  if (ImgGetDefaultValue(ctx, QDV_wdmCustomFunc1)) {
    BYTE* h = B(store) + PDM_OFF_HIDDEN2_FUNC;
    Wr16(h, (WORD)(Rd16(h) | kCustomFunc1Bit));
  }
}

// Step 22 without a prompt: a custom slot paper is loaded into its slot and selected as the source, and
// the public fields that follow the driver's own settings are written.
void ApplyPaper(SETTING_CONTEXT* ctx, DEVMODEW* store) {
  DWORD paper = (DWORD)StgGetValue(ctx, QDV_dmPaperSize, nullptr);
  if (RuleIsCustomSlotPaper(paper, ctx)) {
    CfgLoadAllFreeSizes(ctx);
    int slot = CfgFreeSizePaperToIndex(paper, ctx);
    CfgLoadBuiltinFreeSize(ctx, paper, slot);
    CfgSelectFreeSizeSlotSrc(ctx, slot);
  }
  StgApplyOutputPaper((DWORD)StgGetValue(ctx, QDV_rdmOutPaperSize, nullptr), QDV_rdmOutPaperSize, ctx, store);
  // The public duplex and media type are those the driver prints with, whatever the caller claimed.
  RuleSetDevmodeDuplex(store, ctx);
  RuleSetDevmodeMediaType(store, ctx);
}

}  // namespace

int UiJudgeCallerPrivatePart(SETTING_CONTEXT* ctx, const DEVMODEW* dm) {
  if (!ctx || !ctx->store || !StgIsReadableDevmode(dm)) return STG_PRIVATE_DISCARD;
  DEVMODEW* copy = (DEVMODEW*)StgAllocZero(StgGetDevmodeSize());
  if (!copy) return STG_PRIVATE_DISCARD;
  std::memcpy(copy, StgGetDevmode(ctx), STG_DEVMODE_SIZE);
  const int verdict = StgCopyDevmode(dm, copy) < 0 ? STG_PRIVATE_DISCARD : StgJudgePrivatePart(copy);
  StgFree(copy);
  return verdict;
}

int UiPutCallerDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, DWORD mode) {
  if (!ctx || !ctx->store || !dm) return -1;
  DEVMODEW* store = StgGetDevmode(ctx);
  KeptValues kept;
  SaveKept(ctx, store, mode, &kept);
  const int copied = StgCopyDevmode(dm, store);
  RestoreKept(ctx, store, mode, kept);
  return copied;
}

int UiMergeCallerDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, DWORD mode) {
  // 1.
  if (!(mode & (UI_INTAKE_MODIFY | UI_INTAKE_CALLER_DOC_SHEETS))) return 1;
  if (!ctx || !ctx->store || !ctx->work || !ctx->model) return 1;
  // Document properties, the capabilities and a job's check refuse a DEVMODE of a public size no DEVMODE
  // version has, as the conversion, the programming interface and the graphics entry refuse it: taken as
  // none, its caller would be answered for the printer's settings as if they were its own.
  if (dm && (mode & (UI_INTAKE_CALLER_DOC_SHEETS | UI_INTAKE_CALLER_CAPS | UI_INTAKE_CALLER_JOB_QUERY)) &&
      !StgIsKnownFormatDevmode(dm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // 2.
  ctx->work->mergeMode = mode;
  if (!(mode & UI_INTAKE_CALLER_FILE_LOAD)) StgSetValue(ctx, QDV_wdmCtrlWorkPrompt, (mode & UI_INTAKE_PROMPT) ? 1 : 0);
  // 3.
  DEVMODEW* store = StgGetDevmode(ctx);
  DEVMODEW* copy = (DEVMODEW*)StgAllocZero(StgGetDevmodeSize());
  if (!copy) return 0;
  std::memcpy(copy, store, STG_DEVMODE_SIZE);
  // 4.
  bool tookPrivate = false;
  if (dm && !TakeCallerDevmode(ctx, dm, copy, &tookPrivate)) {
    StgFree(copy);
    return 0;
  }
  // 5.
  UiApplyAppRequest(ctx, copy);
  if (ctx->work->mergeMode & UI_INTAKE_APP_REQUEST) mode |= UI_INTAKE_APP_REQUEST;
  // 6.
  KeptValues kept;
  SaveKept(ctx, store, mode, &kept);
  // 7.
  // The store's private header names this model's size and settings version whatever came in (a newer
  // minor version's settings stay; the store must still pass the store check next time).
  std::memcpy(B(store) + PDM_OFF, B(copy) + PDM_OFF, STG_DEVMODE_PRIVATE_SIZE);
  StgStampModelHeader(store, ctx);
  // 8.
  RestoreKept(ctx, store, mode, kept);
  // The caller's numbers of a stamp, a preset and a quality entry were chosen from the lists as they were
  // then: each still names the entry it chose, or none.
  if (tookPrivate) CfgFollowDevmodeReferences(ctx);
  // 9.
  ApplyDefaultBits(ctx, store);
  // 10.
  if ((mode & UI_INTAKE_IMAGE_FORM) && StgGetValue(ctx, QDV_wdmImageFormJob, nullptr)) {
    StgSetValue(ctx, QDV_rdmFuncSelectScale, 0);
    StgSetValue(ctx, QDV_rdmOutPaperSize, 1024);
    StgSetValue(ctx, QDV_rdmExtOutput2A4Fit, 0);
  }
  // 11.
  if (kept.lockMethodSaved && StgIsRemotePrinter(ctx) && (mode & kLockLoadModes)) {
    CfgLoadLockData(ctx->printer, ctx);
    StgBroadcastModuleEvent(ctx, 60, nullptr);
    StgBroadcastModuleEvent(ctx, 59, nullptr);
  }
  // 12.
  if (dm) StgClaimPaperOfFormName(copy, ctx);
  StgMergePublicFields(store, copy, ctx);
  // 13.
  StgSetJBInstalled(ctx, CfgIsCompanionInstalled(CFG_COMPANION_JOB_BINDER, ctx) ? 1 : 0);
  StgSetTVInstalled(ctx, CfgIsCompanionInstalled(CFG_COMPANION_PREVIEW, ctx) ? 1 : 0);
  // 14.
  UiApplyUserCodeSettings(ctx);
  // 15.
  if (mode & UI_INTAKE_PROMPT) JcReadItems(ctx, kJobItemsOnPrompt);
  // 16.
  if (!(mode & UI_INTAKE_CALLER_FILE_LOAD) && (mode & kLockLoadModes)) CfgLoadSettingClass(ctx->printer, ctx, 1, 0);
  // 17.
  CfgLoadUserCodeIfEnabled(ctx);
  // 18.
  StgMergeDependentSettings(store, copy, ctx);
  // An administrator's lock holds whatever the caller's DEVMODE asked for, its public fields and the
  // settings that follow them: the locked values go back in.
  if (kept.lockMethodSaved && ctx->printer && StgAnyAdminLock(ctx)) CfgLoadLockData(ctx->printer, ctx);
  // 19.
  DWORD eventMode = mode;
  StgBroadcastModuleEvent(ctx, 52, &eventMode);
  // 20.
  StgSetValue(ctx, QDV_rdmExtOutputEMFSpool, 1);
  StgSetValue(ctx, QDV_wdmUIStart, 0);
  // 21.
  if (mode & kTransactModes) RuleRunAllTransacts(ctx);
  // 22.
  if (ctx->work->mergeMode & (UI_INTAKE_APP_REQUEST | UI_INTAKE_PROMPT)) StgRefreshDerivedSettings(store, ctx, 2);
  else ApplyPaper(ctx, store);
  // 23.
  StgFree(copy);
  return 1;
}

int UiMergeCallerDevmodeEx(SETTING_CONTEXT* ctx, const DEVMODEW* dm, size_t bytes, DWORD mode) {
  if (dm && !StgIsDevmodeWithin(dm, bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return UiMergeCallerDevmode(ctx, dm, mode);
}

DEVMODEW* UiSetSetupEnvironment(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return nullptr;
  // The common steps, then the companion bytes from the registrations instead of 0.
  StgInitStateBytesCommon(ctx);
  StgSetJBInstalled(ctx, CfgIsCompanionInstalled(CFG_COMPANION_JOB_BINDER, ctx) ? 1 : 0);
  StgSetTVInstalled(ctx, CfgIsCompanionInstalled(CFG_COMPANION_PREVIEW, ctx) ? 1 : 0);
  return StgGetDevmode(ctx);
}

void UiResetSettingsToDefaults(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store || !ctx->dictionary) return;
  // 1.
  StgWritePrivateHeader(StgGetDevmode(ctx), ctx);
  // 2. The language first: the rows whose defaults are texts of the resources take them in the
  // language the settings will show, and the first text read chooses the resources the context keeps.
  int language = DlgHelpFileLanguageIndex(ctx);
  StgSetValue(ctx, QDV_rdmLanguageID, (uint64_t)language);
  StgSetValue(ctx, QDV_rdmDspLanguageID, (uint64_t)language);
  // 3. Administrator locks do not keep their settings here.
  ITEM_DICTIONARY* dict = ctx->dictionary;
  // The image's nodes are found for the whole loop in one walk, each row's by a look-up of its own.
  const ImgUnslottedNodes nodes(ctx);
  const StgIdSet fontLists = StgGetIdSet(2);  // the font-list settings keep what they hold
  for (int i = 0; i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    WORD id = (WORD)row->id;
    if (id == 0 || id == QDV_rdmLanguageID || id == QDV_rdmDspLanguageID) continue;
    if (id == QDV_rdmPresetNo) {
      StgWriteOptionValue(ctx, row, nodes.DefaultValue(id) - 119);
      continue;
    }
    if (fontLists.Has((int32_t)id)) continue;
    StgSetRowValueOrResString(ctx, row, nodes.DefaultValue(id));
  }
  StgForgetDefaultChoices(StgGetDevmode(ctx));
  // 4.
  WCHAR font[64] = {};
  CfgGetUiFontName(ctx, font);
  font[63] = 0;
  StgSetString(ctx, StgFindItem(ctx, QDV_rdmHFFontName), font);
  StgSetString(ctx, StgFindItem(ctx, QDV_rdmCopyProtectFontName), font);
  // 5.
  StgSetCharsetSettings(ctx, 3);
  StgLoadDriverId(ctx);
  StgSetCharsetSetting(ctx, QDV_rdmCharSet);
}
