// DEVMODE and quality exports of the driver API and the settings routines they share.
#include "api_devmode.h"

#include <cstring>

#include "api_caps.h"
#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/lock_data.h"
#include "config/presets.h"
#include "config/printer_data.h"
#include "devlink/bidi_query.h"
#include "driverdata/img_caps.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_judges.h"
#include "settings/access.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/migrate.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "settings/platform_queries.h"
#include "settings/public_fields.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "kvplat/answer.h"

// Builds, refreshes and merges the settings of a driver API context and hands them out as a
// DEVMODE. An export turns its handle into a connection, holds the printer open while the work
// runs, changes the context's store in place and copies the DEVMODE from the front of that store
// to the caller. The store is the state the routines share: most reach it by setting id, while the
// paper routines also work on the DEVMODE inside it, so the order of resets, device reads and
// public syncs decides which value survives. Saving and restoring quality data uses a second store
// kept on the connection, read back through the item rows.
static_assert(sizeof(API_DEVMODEW) == sizeof(DEVMODEW));
// Caller buffers are cast to the platform's DEVMODEW here, so the API's own declaration has to
// agree with it in size and at these offsets.
static_assert(offsetof(API_DEVMODEW, dmFields) == offsetof(DEVMODEW, dmFields));
static_assert(offsetof(API_DEVMODEW, dmPaperSize) == offsetof(DEVMODEW, dmPaperSize));
static_assert(offsetof(API_DEVMODEW, dmCollate) == offsetof(DEVMODEW, dmCollate));
static_assert(offsetof(API_DEVMODEW, dmFormName) == offsetof(DEVMODEW, dmFormName));
static_assert(offsetof(API_DEVMODEW, dmNup) == offsetof(DEVMODEW, dmNup));
static_assert(offsetof(API_DEVMODEW, dmPanningHeight) == offsetof(DEVMODEW, dmPanningHeight));
static_assert(API_DM_PAPERSIZE == DM_PAPERSIZE && API_DM_PAPERLENGTH == DM_PAPERLENGTH &&
              API_DM_PAPERWIDTH == DM_PAPERWIDTH && API_DM_COLLATE == DM_COLLATE && API_DM_COPIES == DM_COPIES);

namespace {

// The switch settings whose type setting a merge must not change while the switch's node is disabled.
struct SwitchType {
  WORD switchId, typeId;
};
// ApiSyncPublicDevmode walks this table with arrays and loops fixed at four entries, so a new pair
// needs those widened too.
constexpr SwitchType kSwitchTypes[] = {{sid::rdmFuncSelectDuplex, sid::rdmDuplexType},
                                       {sid::rdmFuncSelectStaple, sid::rdmStapleType},
                                       {sid::rdmFuncSelectPunch, sid::rdmPunchType},
                                       {sid::rdmFuncSelectFold, sid::rdmFoldType}};

// A setting without a node counts as enabled, so a merge may change its type setting freely.
bool IsSwitchDisabled(SETTING_CONTEXT* ctx, WORD switchId) {
  IMG_REF node = ApiFindSettingNode(switchId, ctx);
  return node && RuleEvalSecondCondition(ctx, node, 0) == 1;
}

uint64_t Get(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, uint64_t v) { StgSetValue(ctx, id, v); }

void WriteImageDefault(SETTING_CONTEXT* ctx, WORD id) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgWriteOptionValue(ctx, row, ImgGetDefaultValue(ctx, id));
}

// The modifiers 0x10 (device query; honoured only by the defaults and rebuild branches), 0x20 and 0x40.
void ApplyModifiers(SETTING_CONTEXT* ctx, int flags, bool mayQueryDevice) {
  // The INI settings are loaded before the device is asked, so the device query runs on a context
  // that already holds them.
  if (mayQueryDevice && (flags & API_DEVMODE_QUERY)) {
    if (BidiIniFlagSet(ctx)) BidiLoadIniSettings(ctx);
    BidiQueryDevice(ctx);
  }
  // A modifier the agreed version is too low for is ignored without an error; at version 10, for
  // example, the notification query runs but the preset merge does not.
  int version = ApiGetVersion(ctx);
  if ((flags & API_DEVMODE_NOTIFY) && version >= 10) StgQueryPrintNotification(ctx, 1);
  if ((flags & API_DEVMODE_PRESETS) && version >= 11)
    KvGoOnAfterFailure(CfgMergeInstalledPresets(ctx, nullptr),
                       "a merge that fails leaves the list as it was; the DEVMODE asked for is built all the "
                       "same, and the next build with this modifier merges again");
}

void BuildDefaults(SETTING_CONTEXT* ctx, int flags) {
  ApiSetContextError(ctx, API_ERROR_NONE);
  // Whether the administrator locked the defaults is the printer's answer now, not what the connection's
  // last call left in its store: another program may have set or lifted the lock since.
  CfgFreeDeviceFontLists(ctx);
  CfgReloadDeviceSettings(ctx);
  bool locked = StgIsModelFeatureOn(ctx, 2, 0) && StgIsDefaultLocked(ctx);
  if (locked) {
    StgRebuildDefaultStore(ctx);
    // Without a default copy the store simply keeps its present contents, and the build still goes
    // on.
    if (ctx->work->defaultCopy) *ctx->store = *ctx->work->defaultCopy;
  } else {
    StgInitStoreDefaults(ctx);
    // The model's defaults, in the unit the connection has answered lengths in since it was opened.
    CfgApplyPrinterDisplayUnit(ctx);
    ApiInitPlatformFields(ctx);
    ApiResetUiState(ctx, flags);
    // The store has been given its defaults since the reload above, so the device settings are
    // read into it once more.
    CfgFreeDeviceFontLists(ctx);
    CfgReloadDeviceSettings(ctx);
  }
  ApplyModifiers(ctx, flags, true);
  // Locked defaults are answered as copied, changed only by the modifiers; the device settings,
  // job items, country paper and public sync below would otherwise write over them.
  if (locked) return;
  CfgLoadDeviceSettings(ctx->printer, 1, ctx);
  ApiReadJobItems(ctx, API_JOB_ITEM_MASK);
  CfgApplyCountryClass(ctx);
  // This has to come before the sync, which then works from the country's paper instead of the
  // earlier one.
  if (ctx->model && ctx->model->driverType == 1) Set(ctx, sid::dmPaperSize, ctx->work->countryClass[0]);
  ApiSyncPublicDevmode(ctx, nullptr);
}

void Rebuild(SETTING_CONTEXT* ctx, int flags) {
  ApiSetContextError(ctx, API_ERROR_NONE);
  CfgFreeDeviceFontLists(ctx);
  // The new store is in place before the old one is freed. If it cannot be created, the rebuild
  // carries on with the old store and its values. No pointer into the store may be held across
  // this swap.
  if (SETTING_STORE* fresh = StgCreateStore(ctx, 0)) {
    SETTING_STORE* old = ctx->store;
    ctx->store = fresh;
    StgFree(old);
  }
  CfgReloadDeviceSettings(ctx);
  ApiResetUiState(ctx, flags);
  ApplyModifiers(ctx, flags, true);
  ApiResetShiftIfUnsupported(ctx);
  ApiResetMarginIfOff(ctx);
  ApiReadJobItems(ctx, API_JOB_ITEM_MASK);
  // These two describe the present session and user, so they are determined again on each rebuild.
  Set(ctx, sid::rdmTSE, StgIsTerminalServerMode(ctx->printer) ? 1 : 0);
  Set(ctx, sid::rdmAdmin, StgIsAdministrator() ? 1 : 0);
  ApiSyncPublicDevmode(ctx, nullptr);
}

void Refresh(SETTING_CONTEXT* ctx, int flags) {
  ApiResetUiState(ctx, flags);
  // A refresh keeps the current store and passes false here, so the device query modifier has no
  // effect on this path.
  ApplyModifiers(ctx, flags, false);
  if (ApiGetResolutionForm(ctx) == 1) ApiApplyResolutionBoth(ctx);
  // The test also re-derives the paper geometry. When it asks for the lower resolution, both
  // directions and the combined setting are changed together so that they agree, and the derived
  // settings follow before the public sync.
  if (ApiNeedsLowResolution(ctx)) {
    Set(ctx, sid::rdmDstResolutionW, 600);
    Set(ctx, sid::rdmDstResolutionH, 600);
    Set(ctx, sid::rdmDstResolutionBoth, 3);
    StgRefreshDerivedSettings(StgGetDevmode(ctx), ctx, 3);
  }
  ApiSyncPublicDevmode(ctx, nullptr);
  if (ApiIsUserQualitySelected(ctx) && Get(ctx, sid::rdmUseUserMacro) == 1)
    KvGoOnAfterFailure(CfgSaveQualityByIndex(ctx, 128),
                       "the defaults are built in the context and answered; the API's own quality file is written "
                       "again by the next build or set that selects it");
}

// Opens the connection's printer for one export and closes it again, leaving no stale handle behind in
// the context.
class ConnectionPrinter {
 public:
  explicit ConnectionPrinter(API_CONNECTION* conn) : conn_(conn) {
    if (!ApiOpenPrinter(conn->handle, &printer_, nullptr)) printer_ = nullptr;
  }
  // ApiOpenPrinter put the handle into both printer fields of the context. Each is cleared only if
  // it still holds this handle, so one that was set to something else meanwhile is kept.
  ~ConnectionPrinter() {
    if (!printer_) return;
    if (conn_->ctx->printer == printer_) conn_->ctx->printer = nullptr;
    if (conn_->ctx->printer2 == printer_) conn_->ctx->printer2 = nullptr;
    ApiClosePrinter(printer_);
  }
  bool ok() const { return printer_ != nullptr; }

 private:
  API_CONNECTION* conn_;
  HANDLE printer_ = nullptr;
};

// Runs `work` on the connection's context while the export holds the printer open: -1 for a handle that
// names no connection; last error 100 and -1 when the printer cannot be opened.
template <typename Work>
int WithPrinter(API_HANDLE handle, Work work) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn) return -1;
  ConnectionPrinter printer(conn);
  if (!printer.ok()) {
    ApiSetLastError(handle, API_ERROR_GENERAL);
    return -1;
  }
  // The result is computed before the local printer object is destroyed, so the handle stays open
  // for the whole of the work.
  return work(conn->ctx);
}

}  // namespace

int ApiBuildDevmode(SETTING_CONTEXT* ctx, int flags, void* out) {
  if (!ctx || !ctx->store || !ctx->work) return -1;
  // The paths below may reset this setting to 0 through ApiResetUiState, so the caller's value is
  // kept here and put back once the build is done.
  uint64_t uiMode = Get(ctx, sid::rdmUIModeChange);
  ctx->work->chapterDeviceLoaded = 0;
  // When several of these flags are given, only one path runs: defaults go before rebuild, and
  // rebuild before refresh.
  if (flags & API_DEVMODE_DEFAULTS)
    BuildDefaults(ctx, flags);
  else if (flags & API_DEVMODE_REBUILD)
    Rebuild(ctx, flags);
  else if (flags & API_DEVMODE_REFRESH)
    Refresh(ctx, flags);
  else {
    ApiSetContextError(ctx, API_ERROR_FLAGS);
    return -1;
  }
  Set(ctx, sid::rdmUIModeChange, uiMode);
  StgCheckHandedDevmode(ctx, StgGetDevmode(ctx), "the programming interface's DEVMODE");
  // The buffer must hold StgGetDevmodeSize() bytes. A null one returns the size only, but the
  // context has been rebuilt all the same.
  if (out) std::memcpy(out, ctx->store, StgGetDevmodeSize());
  return (int)StgGetDevmodeSize();
}

void ApiSyncPublicDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm) {
  // The type settings are remembered before the merge, and only for switches that are disabled at
  // this moment.
  bool disabled[4] = {};
  uint64_t kept[4] = {};
  for (int i = 0; i < 4; ++i)
    if ((disabled[i] = IsSwitchDisabled(ctx, kSwitchTypes[i].switchId))) kept[i] = Get(ctx, kSwitchTypes[i].typeId);
  bool adjust = Get(ctx, sid::rdmAdjustMode) == 1;
  // The merge runs with this mode at 0, and only a value of 1 is put back afterwards; other values
  // are not touched.
  if (adjust) Set(ctx, sid::rdmAdjustMode, 0);
  ApiMergeDevmode(ctx, dm);
  if (adjust) Set(ctx, sid::rdmAdjustMode, 1);
  // The state is tested again because the merge may have enabled the switch; in that case the
  // merged type stands and the kept one is dropped.
  for (int i = 0; i < 4; ++i)
    if (disabled[i] && IsSwitchDisabled(ctx, kSwitchTypes[i].switchId)) Set(ctx, kSwitchTypes[i].typeId, kept[i]);
  // The public collate field follows the sort setting whatever the merge wrote: 0 gives 0, and any
  // other value, such as 2, gives 1.
  Set(ctx, sid::dmCollate, Get(ctx, sid::rdmFuncSelectSort) != 0 ? 1 : 0);
}

void ApiSetCustomPaperFields(SETTING_CONTEXT* ctx, const void* record) {
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm || !record) return;
  const BYTE* r = static_cast<const BYTE*>(record);
  DWORD paper;
  int32_t width, length;
  // The fields are copied bytewise, so the record needs no particular alignment.
  std::memcpy(&paper, r + 4, 4);
  std::memcpy(&width, r + 8, 4);
  std::memcpy(&length, r + 12, 4);
  dm->dmPaperSize = (SHORT)paper;
  // The record holds the display unit; the DEVMODE's public sides hold the size's tenths of a millimetre
  // by the one rule, or the field's largest value for a side longer than it holds.
  const LONG w = StgDisplayUnitsToDots(ctx, 0, width), l = StgDisplayUnitsToDots(ctx, 0, length);
  // A side that converts to zero or less ends the routine with the paper code already stored, but
  // with the sides and field bits as they were.
  if (w <= 0 || l <= 0) return;
  dm->dmPaperWidth = StgPublicSide(w);
  dm->dmPaperLength = StgPublicSide(l);
  // With both side bits set and the paper size bit cleared, ApiRederivePaper takes the source
  // paper from the sides and not from the code.
  dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~(DWORD)DM_PAPERSIZE;
}

void ApiResetUiState(SETTING_CONTEXT* ctx, int flags) {
  Set(ctx, sid::rdmUIModeChange, 0);
  StgSetPresentUIModeTo0(ctx);
  StgClearChangeFlags(ctx, 0x4000000);
  // A merge reaches this with none of the three build flags, so both branches below are passed
  // over and the macro settings stay.
  if (!(flags & API_DEVMODE_REFRESH)) {
    if (flags & API_DEVMODE_DEFAULTS) {
      Set(ctx, sid::rdmUseUserMacro, 0);
      Set(ctx, sid::rdmUserPrintMacro, 0);
    } else if ((flags & API_DEVMODE_REBUILD) && ApiGetVersion(ctx) < 6) {
      ApiTakeQualityPlanes(ctx);
    }
  }
  ApiUpdatePaper(ctx, 1);
}

void ApiTakeQualityPlanes(SETTING_CONTEXT* ctx) {
  uint64_t macro = Get(ctx, sid::rdmUserPrintMacro);
  // Macro values 32 to 39 stand for quality entries 0 to 7, so 35 loads entry 3; anything else
  // leaves the planes alone.
  if (Get(ctx, sid::rdmUseUserMacro) != 1 || macro < 32 || macro > 39) return;
  constexpr WORD planes[4] = {sid::rdmPlaneUseCMYKCyan, sid::rdmPlaneUseCMYKMagenta, sid::rdmPlaneUseCMYKYellow,
                              sid::rdmPlaneUseCMYKBlack};
  uint64_t values[4];
  // Loading a quality entry changes the context's settings. The undo pair confines that, and the
  // four plane values are read before the pop and written after it, so they alone carry over.
  StgPushUndo(ctx);
  CfgLoadQualityByIndex(ctx, (int)macro - 32);
  for (int i = 0; i < 4; ++i) values[i] = Get(ctx, planes[i]);
  StgPopUndo(ctx, 1);
  for (int i = 0; i < 4; ++i) Set(ctx, planes[i], values[i]);
}

void ApiResetShiftIfUnsupported(SETTING_CONTEXT* ctx) {
  // A shift that is supported keeps its values; otherwise direction and margin both go back to
  // their image defaults.
  if (ApiCapsShiftMargin(ctx, 34, nullptr)) return;
  WriteImageDefault(ctx, sid::rdmShiftDir);
  WriteImageDefault(ctx, sid::rdmShiftMarginX);
}

void ApiApplyResolutionBoth(SETTING_CONTEXT* ctx) {
  // The prompt setting is 1 only while the node's rules run, and it ends at 0 whatever it was
  // before.
  Set(ctx, sid::wdmCtrlWorkPrompt, 1);
  if (IMG_REF node = ApiFindSettingNode(sid::rdmDstResolutionBoth, ctx)) RuleRunNodeTransact(ctx, node);
  Set(ctx, sid::wdmCtrlWorkPrompt, 0);
}

void ApiSetOsKind(SETTING_CONTEXT* ctx) {
  if (StgIsNt5OrLater())
    StgSetOSKindTo2(ctx);
  else
    StgSetOSKindTo1(ctx);
}

void ApiInitPlatformFields(SETTING_CONTEXT* ctx) { ApiSetOsKind(ctx); }

bool ApiNeedsLowResolution(SETTING_CONTEXT* ctx) {
  if (Get(ctx, sid::rdmMachineID) != 130) return false;
  // The memory must equal the expected figure exactly: 160 when the CF unit is both supported and
  // selected, otherwise 32. A value of 64 matches neither.
  uint64_t memory = Get(ctx, sid::rdmOutOptionSupportCFUnit) && Get(ctx, sid::rdmOutputOptionTypeCFUnit) ? 160 : 32;
  // A page that does not fit is enough by itself. One that fits needs the lower resolution only if
  // the duplex unit, duplex selection, memory and resolution conditions all hold.
  if (!ApiPageFitsResolution(ctx)) return true;
  return ImgHasDuplexUnit(ctx) && Get(ctx, sid::rdmFuncSelectDuplex) && Get(ctx, sid::rdmPrinterMemory) == memory &&
         Get(ctx, sid::rdmDstResolutionBoth) == 4;
}

void ApiRederivePaper(SETTING_CONTEXT* ctx) {
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm) return;
  StgSyncResolutionFromDst(dm, ctx);
  // Both sides must be marked valid; with only one of the bits set, the source paper is taken from
  // the paper code.
  if ((dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH))
    StgSetSourcePaperFromDevmode(dm, ctx);
  else
    StgApplySourcePaper((DWORD)dm->dmPaperSize, sid::dmPaperSize, ctx, dm);
  StgApplyOutputPaper((DWORD)Get(ctx, sid::rdmOutPaperSize), sid::rdmOutPaperSize, ctx, dm);
}

bool ApiPageFitsResolution(SETTING_CONTEXT* ctx) {
  ApiRederivePaper(ctx);
  DEVMODEW* dm = StgGetDevmode(ctx);
  // At 600, the value Refresh falls back to, the page is accepted without measuring it.
  if (dm && dm->dmPrintQuality == 600) return true;
  return RuleDstPageFitsDots(ctx) && RuleScaledPageFitsDots(ctx);
}

const BYTE* ApiFindSavedValue(const ITEM_DESC* item, const SETTING_STORE* saved) {
  if (!item || !saved) return nullptr;
  // The top two bits of the type name the block. Block 0 has no place in a saved store.
  DWORD block = (DWORD)((item->type >> 30) & 3);
  if (block < 1) return nullptr;
  WORD base;
  // The 16-bit block bases lie one after another from byte 361: block 1 at 361, block 2 at 363,
  // block 3 at 365. These odd addresses are why the value is copied and not read through a
  // pointer.
  std::memcpy(&base, saved->bytes + 361 + 2 * (block - 1), 2);
  uint64_t at = (uint64_t)base + item->offset;
  // Every decoded value spans at most 4 bytes past its start; a text row its size.
  uint64_t span = std::max<uint64_t>(4, item->type & 0xFFFF);
  if (at + span > sizeof(saved->bytes)) return nullptr;
  return saved->bytes + at;
}

uint64_t ApiReadSavedValue(const ITEM_DESC* item, const SETTING_STORE* saved) {
  const BYTE* p = ApiFindSavedValue(item, saved);
  // This 0 looks the same as a stored 0, so a caller that must tell them apart asks
  // ApiFindSavedValue first.
  if (!p) return 0;
  DWORD code = (DWORD)((item->type >> 24) & 0x3F);
  // Codes 24 to 47 are single bits in the second to fourth byte, folded onto codes 16 to 23. Code
  // 43, for example, becomes 19 with the pointer moved 3 bytes, which reads bit 3 of the fourth
  // byte.
  if (code >= 24 && code <= 31) code -= 8, p += 1;
  else if (code >= 32 && code <= 39) code -= 16, p += 2;
  else if (code >= 40 && code <= 47) code -= 24, p += 3;
  switch (code) {
    // Signed values are extended to 32 bits only: a byte of 0xFF comes back as 0xFFFFFFFF with the
    // upper half of the result zero.
    case 1: return (uint64_t)(uint32_t)(int32_t)(int8_t)p[0];
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return (uint64_t)(uint32_t)(int32_t)v;
    }
    case 3:
    case 6: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 4: return p[0];
    case 5: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default:
      if (code >= 16 && code <= 23) return (p[0] >> (code - 16)) & 1;
      // Any other code, text included, yields the address inside the saved store, which is valid
      // only as long as that store is.
      return (uint64_t)(uintptr_t)p;
  }
}

// ---- Exports ----

extern "C" {

KVEXC_API int32_t ZARNDrvGetDevmode(API_HANDLE handle, int32_t flags, void* devmode) {
  return WithPrinter(handle, [&](SETTING_CONTEXT* ctx) { return ApiBuildDevmode(ctx, flags, devmode); });
}

KVEXC_API int32_t ZARNDrvGetDevmodeEx(API_HANDLE handle, int32_t flags, void* devmode, const void* input) {
  // With any build flag present the input DEVMODE is not looked at.
  if (flags & (API_DEVMODE_DEFAULTS | API_DEVMODE_REBUILD | API_DEVMODE_REFRESH))
    return ZARNDrvGetDevmode(handle, flags, devmode);
  return WithPrinter(handle, [&](SETTING_CONTEXT* ctx) -> int {
    ctx->work->chapterDeviceLoaded = 0;
    // The merge flag must stand alone; combined with a modifier it is refused.
    if (flags != API_DEVMODE_MERGE) {
      ApiSetContextError(ctx, API_ERROR_FLAGS);
      return -1;
    }
    // A DEVMODE shorter than its header, or of a public size no DEVMODE version has, is refused like a
    // missing one before any of it is read, as document properties and the conversion refuse it: the merge
    // never answers for fields it could not find.
    if (!StgIsKnownFormatDevmode(static_cast<const DEVMODEW*>(input))) {
      ApiSetContextError(ctx, API_ERROR_NO_INPUT);
      return -1;
    }
    ApiSyncPublicDevmode(ctx, static_cast<const DEVMODEW*>(input));
    // An administrator's lock holds whatever the caller's DEVMODE asked for: the locked values go back in.
    if (StgIsModelFeatureOn(ctx, 2, 0) && StgAnyAdminLock(ctx) && ctx->printer) CfgLoadLockData(ctx->printer, ctx);
    // Read after the caller's DEVMODE and the locked values went in, so what they left here is
    // what survives the reset below.
    uint64_t uiMode = Get(ctx, sid::rdmUIModeChange);
    ApiResetUiState(ctx, flags);
    ApiResetShiftIfUnsupported(ctx);
    ApiResetMarginIfOff(ctx);
    ApiReadJobItems(ctx, API_JOB_ITEM_MASK);
    // The second sync brings the public fields into line with the resets and job items that
    // followed the first one.
    ApiSyncPublicDevmode(ctx, nullptr);
    Set(ctx, sid::rdmUIModeChange, uiMode);
    StgCheckHandedDevmode(ctx, StgGetDevmode(ctx), "the programming interface's merge");
    // The input is not read again by this point, so one buffer may serve as both input and output.
    if (devmode) std::memcpy(devmode, ctx->store, StgGetDevmodeSize());
    return (int)StgGetDevmodeSize();
  });
}

KVEXC_API int32_t ZARNDrvSaveQualityData(API_HANDLE handle) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn || !conn->savedStore || !conn->ctx->store) return 0;
  // OpenHandle allocated the saved store with this same size, so the whole store fits.
  std::memcpy(conn->savedStore, conn->ctx->store, StgGetStoreSize());
  return 1;
}

KVEXC_API int32_t ZARNDrvRestoreQualityData(API_HANDLE handle) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  // The saved store was filled when the connection was opened, so a restore without an earlier
  // save brings back the opening settings.
  if (!conn || !conn->savedStore) return 0;
  SETTING_CONTEXT* ctx = conn->ctx;
  ITEM_DICTIONARY* dict = ctx->dictionary;
  for (int i = 0; dict && i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    // Only rows with a nonzero value in bits 4 and 5 of their flags are restored, so the other
    // settings keep their current values, which copying the whole store back would not allow.
    if (((row->flags >> 4) & 3) == 0 || !ApiFindSavedValue(row, conn->savedStore)) continue;
    StgWriteValue(ctx, row, ApiReadSavedValue(row, conn->savedStore));
  }
  // These three are written whatever their flag bits say, and after the loop, so their saved
  // values are the last to go in.
  for (WORD id : {sid::rdmPrintMacro, sid::rdmBalanceMacro, sid::rdmUseUserMacro}) {
    ITEM_DESC* row = StgFindItem(ctx, id);
    if (row && ApiFindSavedValue(row, conn->savedStore)) StgWriteValue(ctx, row, ApiReadSavedValue(row, conn->savedStore));
  }
  return 1;
}

}  // extern "C"
