// Printer set-up: the routine shared by the printer events, the DEVMODE conversion and the per-user
// checks, and the recognition and handling of a renamed printer.
#include "inst_setup.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/ini_text.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "devlink/job_control.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "features/fm_options.h"
#include "inst_batch.h"
#include "inst_bundles.h"
#include "inst_data_folder.h"
#include "inst_defaults.h"
#include "inst_install_state.h"
#include "inst_lists.h"
#include "inst_model_files.h"
#include "inst_registration.h"
#include "inst_remote.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "inst_ini_util.h"
#include "kvplat/text.h"
#include "settings/devmode_agreement.h"
#include "settings/access.h"
#include "settings/setting_ids.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/store.h"
#include "settings/units.h"
#include "sheets/dlg_values.h"
#include "ui_frame.h"
#include "ui_intake.h"
#include "ui_jobctl.h"
#include "ui_printer_data.h"
#include "ui_user_code.h"
#include "ui_workers.h"

namespace {

constexpr WORD kRdmOSKind = 707;
constexpr WORD kLock000First = 10418, kLock000Last = 10425, kLock001First = 10426, kLock001Last = 10433;
constexpr WORD kLockDstResolutionBoth = 10434;
constexpr DWORD kNameChars = 261;
constexpr DWORD kPathChars = 260;

// What the client steps of mode 2 leave out (6), whether the remote saved information stays (7), and
// whether this is a new printer's first set-up (0, not a conversion's 5).
struct SETUP_OPTIONS {
  int mode;
  bool noClientStep;
  bool keepRemote;
  bool firstSetUp;
};

// Argument of module event 49: the set-up mode, and whether a module wants the model database written.
struct SETUP_DATABASE_EVENT {
  uint64_t mode;
  uint64_t writeDatabase;
};

// Step 4: set-up removes the default data folder when the data folder lives elsewhere.
// Why a set-up goes on when the moved default folder cannot be removed.
constexpr const char kOldFolderStays[] =
    "the data folder lives elsewhere now: the old default folder is only left behind, and nothing reads it";

void RemoveMovedDefaultFolder(HANDLE printer, SETTING_CONTEXT* ctx, const SETUP_OPTIONS& o) {
  if (!StgGetCustomFuncBit(ctx, QDV_wdmCustomFunc1) && !StgGetValue(ctx, QDV_rdmHidden2Func7, nullptr)) return;
  WCHAR dir[kPathChars] = {};
  bool moved = (o.mode == INST_SETUP_CLIENT && !o.noClientStep &&
                CfgGetPrinterDataDir(printer, u"_ZARNDirectoryClient", dir, kPathChars) == 1) ||
               (o.mode == INST_SETUP_NEW && CfgReadDriverRegValue(u"_ZARNDirectory", dir, sizeof dir - sizeof(WCHAR)));
  if (moved) KvGoOnAfterFailure(InstRemoveDefaultDataFolder(printer, 0), kOldFolderStays);
}

// Step 10: the model's files, job-control items, batch instructions or the default bundle, INI keys.
// ERROR_SUCCESS, or the cause of the first of the printer's keys, settings or list repairs that could
// not be stored.
DWORD InstallModelParts(HANDLE, SETTING_CONTEXT* ctx, const SETUP_OPTIONS& o, bool hadBatch) {
  DWORD error = ERROR_SUCCESS;
  auto failed = [&error] {
    if (error == ERROR_SUCCESS) error = KvStoreFailureCause();
  };
  bool jobControlOpen = false;
  DWORD placed = ERROR_SUCCESS;
  const bool installed = InstInstallModelFiles(ctx, 0, &placed) != 0;
  if (placed != ERROR_SUCCESS) error = placed;
  if (installed) {
    UiJcResetUserCodeSourceIfOn(ctx);
    JcWriteItems(ctx, 1792);
    if (o.mode == INST_SETUP_CLIENT && !o.noClientStep) {
      UiJcOpen(ctx);
      UiJcWriteItemsAllIfOn(ctx, StgIsModelFeatureOn(ctx, 0, 0) ? 158 : 14494);
      UiJcClose(ctx);
    }
    if (InstContextHasBatchSection(ctx)) {
      UiJcOpen(ctx);
      jobControlOpen = true;
    }
    if (!InstApplyBatchInstructions(ctx) || !InstRunBatchInstall(0, ctx, o.noClientStep ? 1 : 0)) {
      SetLastError(ERROR_SUCCESS);
      if (!InstApplyDefaultBundle(0, o.mode, ctx)) failed();
      hadBatch = false;
    }
    UiLoadUserCodeIfEnabled(ctx);
    SetLastError(ERROR_SUCCESS);
    if (!InstWriteDriverIniKeys(ctx, 0, nullptr)) failed();
    const WCHAR* section = CfgGetPrinterName(ctx);
    const WCHAR* ini = CfgGetIniPath(ctx);
    SetLastError(ERROR_SUCCESS);
    if (hadBatch && !CfgIniWriteString(section, u"PackInstallDone", u"1", ini)) failed();
    SetLastError(ERROR_SUCCESS);
    if (o.mode == INST_SETUP_CLIENT && !o.noClientStep && ctx->model && ctx->model->driverVersionText &&
        !CfgIniWriteString(section, u"DrvInstVersion", ctx->model->driverVersionText, ini))
      failed();
    SetLastError(ERROR_SUCCESS);
    if (o.mode == INST_SETUP_NEW || o.mode == INST_SETUP_FULL) {
      if (!InstWriteModelDatabase(ctx)) failed();
    } else if (o.mode == INST_SETUP_CLIENT) {
      SETUP_DATABASE_EVENT e{(uint64_t)o.mode, 0};
      StgBroadcastModuleEvent(ctx, 49, &e);
      // The model database lies in the system folder, which a user's own client set-up may not write.
      if (e.writeDatabase == 1)
        KvGoOnAfterFailure(InstWriteModelDatabase(ctx), "the spooler's set-up of the printer writes the database "
                                                        "and answers; a user's client set-up may not write it");
    }
  }
  // 11.
  if (jobControlOpen) UiJcClose(ctx);
  SetLastError(ERROR_SUCCESS);
  if (!InstRepairListEntries(ctx)) failed();
  StgBroadcastModuleEvent(ctx, 48, nullptr);
  return error;
}

// Step 12's device settings and font lists. `stored`, when given, is the store whose device settings
// step 3 wrote: of those, only the ones the steps between changed are written again.
bool SaveDeviceSettingsFromData(HANDLE printer, SETTING_CONTEXT* ctx, SETTING_STORE* stored) {
  if (!stored || !ctx->work) return UiSaveDeviceSettingsFromData(printer, ctx) != FALSE;
  SETTING_STORE* kept = ctx->work->savedCopy;
  ctx->work->savedCopy = stored;
  const int device = CfgSaveDeviceSettings(printer, ctx, 2, CFG_SAVE_CHANGED);
  ctx->work->savedCopy = kept;
  const int fonts = UiSaveFontListsFromData(printer, ctx);
  return device && fonts;
}

// Step 12: the settings of a full set-up written to printer data. ERROR_SUCCESS, or the cause of the
// first value that could not be written (every one is tried). `asStored` as SaveDeviceSettingsFromData
// takes it.
DWORD WriteMachineValues(HANDLE printer, SETTING_CONTEXT* ctx, SETTING_STORE* asStored) {
  DWORD error = ERROR_SUCCESS;
  auto stored = [&error](bool done) {
    if (!done && error == ERROR_SUCCESS) error = KvStoreFailureCause();
  };
  if (StgIsModelFeatureOn(ctx, 1, 0)) StgQueryPrintNotification(ctx, 0);
  UiApplyUserCodeSettings(ctx);
  UiJcClearItemsIfOn(ctx, 14495);
  SetLastError(ERROR_SUCCESS);
  if ((StgIsFeatureBitSet(0) || StgIsFeatureBitSet(7)) && BidiStatusServiceState(ctx) == BIDI_SERVICE_CONNECTED)
    stored(UiSaveFontListsFromData(printer, ctx) != 0);
  else
    stored(SaveDeviceSettingsFromData(printer, ctx, asStored));
  if (StgIsModelFeatureOn(ctx, 2, 0) && DlgLockInfo(ctx) && StgIsDefaultLocked(ctx) && ctx->work->defaultCopy) {
    *ctx->work->defaultCopy = *ctx->store;
    stored(CfgSaveLockDefaultData(printer, ctx) != 0);
  }
  stored(InstWriteDriverFileValues(printer, ctx) != FALSE);
  stored(InstWriteDataFileSettings(printer, ctx) != FALSE);
  DWORD zero = 0;
  BYTE zeroByte = 0;
  stored(CfgSetPrinterDataBinary(printer, &zero, sizeof zero, u"BidiFlag") != FALSE);
  stored(CfgSetPrinterDataBinary(printer, &zero, sizeof zero, u"BidiExFlag") != FALSE);
  stored(CfgSetPrinterDataBinary(printer, &zeroByte, sizeof zeroByte, u"BidiFunc") != FALSE);
  return error;
}

// Step 16: the remote configuration fetched or its saved information cleared. A new printer's first
// set-up fetches too: its default bundle records a batch install, so the initialisation event's full
// set-up never runs for it, and a printer of a server would otherwise lack the server's files. Once
// fetched, the service reports the printer connected and later set-ups fetch nothing.
void RemoteStep(SETTING_CONTEXT* ctx, const SETUP_OPTIONS& o) {
  if (o.noClientStep) return;
  if (StgIsFeatureBitSet(7)) {
    if (o.mode == INST_SETUP_FULL || o.firstSetUp) InstFetchRemoteConfig(7, 0, ctx);
    else if (o.mode == INST_SETUP_CLIENT && !o.keepRemote && BidiStatusServiceState(ctx) == BIDI_SERVICE_CONNECTED)
      InstClearRemoteSavedInfo(ctx);
  } else if (StgIsFeatureBitSet(0) && o.mode == INST_SETUP_CLIENT && !o.keepRemote) {
    InstFetchRemoteConfig(0, 0, ctx);
  }
}

// Step 17: a connection to a server's printer takes the server's administrator locks.
void LoadServerLocks(HANDLE printer, SETTING_CONTEXT* ctx, const SETUP_OPTIONS& o) {
  if (!StgIsModelFeatureOn(ctx, 2, 0) || o.mode != INST_SETUP_CLIENT || o.noClientStep || !StgIsRemotePrinter(ctx))
    return;
  if (ITEM_DESC* first = StgFindItem(ctx, kLock000First))
    CfgLoadLockBits(printer, ctx, first, 2, 4, u"rdmLock000InfoBit", kLock000First, kLock000Last);
  if (ITEM_DESC* first = StgFindItem(ctx, kLock001First))
    CfgLoadLockBits(printer, ctx, first, 2, 4, u"rdmLock001InfoBit", kLock001First, kLock001Last);
  if (ITEM_DESC* row = StgFindItem(ctx, kLockDstResolutionBoth)) CfgReadDeviceSetting(printer, ctx, row, 0, nullptr);
  CfgLoadLockData(printer, ctx);
  StgBroadcastModuleEvent(ctx, 60, nullptr);
  StgBroadcastModuleEvent(ctx, 59, nullptr);
}

}  // namespace

// A printer's hold: its lock, and how many threads hold it or wait for it (the entry goes with the last).
struct INST_PRINTER_HOLD::Entry {
  std::recursive_mutex lock;
  int users = 0;
  std::u16string key;
};

namespace {

// Freed with the library, which no call holds a printer in then.
std::mutex g_holdsGuard;
std::map<std::u16string, INST_PRINTER_HOLD::Entry> g_holds;
std::map<std::u16string, INST_PRINTER_HOLD::Entry>& Holds() { return g_holds; }

}  // namespace

INST_PRINTER_HOLD::INST_PRINTER_HOLD(const WCHAR* printerName) {
  // The machine root and the name as the spooler compares names (case aside).
  std::u16string key = kvp::FromUtf8(kvp::MachineRoot()) + u'\n';
  for (const WCHAR* p = printerName; p && *p; ++p) key += kvp::WFoldUpper(*p);
  {
    std::lock_guard<std::mutex> g(g_holdsGuard);
    auto [it, made] = Holds().try_emplace(key);
    if (made) it->second.key = key;
    entry_ = &it->second;
    ++entry_->users;
  }
  entry_->lock.lock();
}

INST_PRINTER_HOLD::~INST_PRINTER_HOLD() {
  entry_->lock.unlock();
  std::lock_guard<std::mutex> g(g_holdsGuard);
  if (--entry_->users == 0) {
    const std::u16string key = entry_->key;
    Holds().erase(key);
  }
}

BOOL InstSetupPrinter(HANDLE printer, DEVMODEW* dm, int mode) {
  // 1.
  SETUP_OPTIONS o{mode, mode == INST_SETUP_CLIENT_SHORT, mode == INST_SETUP_CLIENT_KEEP, mode == INST_SETUP_NEW};
  if (o.noClientStep || o.keepRemote) o.mode = INST_SETUP_CLIENT;
  WORD flags = (WORD)((o.mode == INST_SETUP_FULL ? 3 : 1) | STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN);
  if (o.mode == INST_SETUP_BATCH) {
    flags |= STG_CF_RELOAD_DEVICE;
    o.mode = INST_SETUP_NEW;
  }
  SETTING_CONTEXT* ctx = UiOpenContextFlags(printer, printer, nullptr, flags, STG_KIND_UI);
  if (!ctx) return FALSE;
  const WCHAR* name = CfgGetPrinterName(ctx);
  // A step that could not store what it makes counts as failed, the first one's cause the answer's (the
  // later steps still run). A client set-up runs with a user's handle, which may not write the printer's
  // data or the machine's registry: those steps are the spooler's set-up's to answer.
  DWORD failed = 0, error = ERROR_SUCCESS;
  auto step = [&](bool stored) {
    if (!stored && !failed++) error = KvStoreFailureCause();
  };
  auto machineStep = [&](bool stored) {
    if (o.mode == INST_SETUP_CLIENT)
      KvGoOnAfterFailure(stored, "a user's client set-up may not write the printer's data or the machine's "
                                 "registry; the spooler's set-up of the printer writes them and answers");
    else
      step(stored);
  };
  // 2. An instruction that could not be carried out keeps its key for the next set-up.
  SetLastError(ERROR_SUCCESS);
  machineStep(InstApplyModelDataDirectory(printer, name, ctx) != 0);
  SetLastError(ERROR_SUCCESS);
  machineStep(InstApplyBatchDataDirectory(printer, name) != 0);
  const bool nt5 = StgIsNt5OrLater() != 0;
  SetLastError(ERROR_SUCCESS);
  if (nt5) step(InstCreateDataFolder(printer) != 0);
  // 3. A printer without its device settings is neither reported as set up nor stamped. The client
  // set-ups are the exception: a user's own check runs them with the user's handle, which may not
  // administer the printer, and the printer's device settings are the spooler's set-up's to write.
  StgSetValue(ctx, QDV_wdmCustomFunc1, ImgGetDefaultValue(ctx, QDV_wdmCustomFunc1));
  // The trays the printer's options leave are present from its set-up on: an application asking for the
  // media ready finds them, and no sheet's first OK stores them as a change.
  FmDeriveTrayFields(ctx);
  // The first step that could not write names the cause the set-up fails with (a full disk, say).
  SetLastError(ERROR_SUCCESS);
  const bool deviceStored = CfgSaveDeviceSettings(printer, ctx, 2, 4) != 0;
  machineStep(deviceStored);
  // A full set-up writes its device settings again at step 12, once the steps between have set theirs:
  // what those steps left as it was is in printer data already, as written here, so only their changes
  // are written there. A write here that failed leaves every one to step 12.
  std::unique_ptr<SETTING_STORE> asStored;
  if (deviceStored && (o.mode == INST_SETUP_NEW || o.mode == INST_SETUP_FULL))
    asStored.reset(new (std::nothrow) SETTING_STORE(*ctx->store));
  // 4.
  if (nt5) RemoveMovedDefaultFolder(printer, ctx, o);
  // 5.
  bool hadBatch = InstPrinterHasBatchSection(name) != 0;
  InstRunExpandPrograms(ctx);
  StgSetValue(ctx, kRdmOSKind, nt5 ? 2 : 1);
  // 6. A driver without a help file has no name to write: only a write that failed counts.
  SetLastError(ERROR_SUCCESS);
  if (o.mode != INST_SETUP_CLIENT && !UiWriteHelpFileNameValue(ctx) && GetLastError() != ERROR_SUCCESS) step(false);
  // 7.
  SetLastError(ERROR_SUCCESS);
  machineStep(InstImportInstallDefaults(name, ctx) != 0);
  if (!InstWritePrinterIniSection(printer, 0, 0, ctx)) {
    if (!failed++) error = GetLastError();
  }
  StgOnCmmListChanged(ctx, 0);
  // 8. A default font table that could not be stored leaves the set-up unfinished, so that the next one
  // stores it.
  if (o.mode != INST_SETUP_CLIENT) {
    SetLastError(ERROR_SUCCESS);
    step(InstWritePrinterNameValue(printer) != FALSE);
    SetLastError(ERROR_SUCCESS);
    step(InstWriteDriverNameValue(printer) != FALSE);
    if (!UiEnsureDefaultFontTable(printer, ctx) && !failed++) error = GetLastError();
  }
  // 9.
  SetLastError(ERROR_SUCCESS);
  if (!BidiClearIniSection(ctx) && GetLastError() != ERROR_SUCCESS) step(false);
  // 10. - 11. Keys, settings or lists that could not be stored leave the set-up unfinished: it fails,
  // and the printer's next set-up makes them again.
  if (DWORD parts = InstallModelParts(printer, ctx, o, hadBatch); parts != ERROR_SUCCESS) {
    if (!failed++) error = parts;
  }
  // 12.
  if (o.mode == INST_SETUP_NEW || o.mode == INST_SETUP_FULL) {
    if (DWORD values = WriteMachineValues(printer, ctx, asStored.get()); values != ERROR_SUCCESS && !failed++)
      error = values;
  }
  // 13.
  SetLastError(ERROR_SUCCESS);
  if (!o.noClientStep) machineStep(UiWriteLogFileValues(o.mode != INST_SETUP_CLIENT, ctx) != FALSE);
  // 14. The document names its stamp as the edit page loads one, with that stamp's kind, not with the kind
  // of none the printer's data leaves: a stamp dialog shows it as it stands.
  if (o.mode == INST_SETUP_NEW) CfgLoadStamp(ctx, int(StgGetValue(ctx, sid::rdmWmID, nullptr)));
  if (o.mode == INST_SETUP_NEW && dm) {
    // The printer's default carries the media code and the balance macro the driver hands out, not
    // the model image's (whose macro is no valid value).
    DEVMODEW* setup = UiSetSetupEnvironment(ctx);
    RuleSetDevmodeMediaType(setup, ctx);
    StgApplyMacroForResolution((DWORD)(int32_t)setup->dmPrintQuality, ctx);
    std::memcpy(dm, setup, STG_DEVMODE_SIZE);
    StgCheckHandedDevmode(ctx, dm, "the set-up's default");
  }
  // 15. - 17.
  SetLastError(ERROR_SUCCESS);
  machineStep(InstSecureDataFolder(ctx) != 0);
  RemoteStep(ctx, o);
  LoadServerLocks(printer, ctx, o);
  // 18.
  UiCloseContextMode(ctx, STG_RELEASE_KEEP_LISTS);
  if (failed == 0) return TRUE;
  SetLastError(error ? error : DWORD(ERROR_WRITE_FAULT));
  return FALSE;
}

int InstPrinterHasClientName(HANDLE printer) {
  WCHAR name[kNameChars] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"ClientName"), &type, reinterpret_cast<LPBYTE>(name),
                      (kNameChars - 1) * sizeof(WCHAR), &needed) != ERROR_SUCCESS)
    return 0;
  return name[0] ? 1 : 0;
}

int InstHasClientName(SETTING_CONTEXT* ctx) { return ctx ? InstPrinterHasClientName(ctx->printer) : 0; }

int UiIsPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!info || !info->pPrinterName) return 0;
  if ((info->pServerName && *info->pServerName) || InstPrinterHasClientName(printer)) return 0;
  WCHAR stored[kNameChars] = {};
  if (!InstReadPrinterNameValueTo(printer, stored)) return 1;
  return kvp::WEqualI(kvp::WView(stored), kvp::WView(info->pPrinterName)) ? 0 : 1;
}

// Why a rename's follow-up goes on after a store that failed.
constexpr const char kRenameOnce[] =
    "the new name is recorded and the follow-up runs once: what it could not store stays as the old name left "
    "it, and the printer's next set-up writes the keys, lists and defaults again";

int InstHandlePrinterRename(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return 0;
  HANDLE printer = ctx->printer;
  // 1.
  if (StgIsRemotePrinter(ctx) || InstHasClientName(ctx)) return 0;
  // 2.
  WCHAR old[kNameChars] = {};
  const WCHAR* current = CfgGetPrinterName(ctx);
  bool known = InstReadPrinterNameValueTo(printer, old) != 0;
  if (known && current && kvp::WEqualI(kvp::WView(old), kvp::WView(current))) return 0;
  // The new name is recorded first: the rest runs once, when it is. A handle that may not write the
  // printer's data (an application's default access) cannot record it, so the rest waits for one that
  // can. The device-query data is carried over by any handle, but only to a name that has no section
  // yet: a key written under the new name since is never overwritten by a later call.
  const bool recorded = InstWritePrinterNameValue(printer) != FALSE;
  WCHAR folder[kPathChars] = {}, bidiIni[kPathChars + 16] = {};
  if (known && old[0] && current && CfgGetCommonDataDirForPrinter(folder, kPathChars, printer)) {
    kvp::WCopy(bidiIni, kPathChars + 16, folder);
    size_t n = kvp::WLen(bidiIni);
    kvp::WCopy(bidiIni + n, kPathChars + 16 - n, u"\\kvbidi.ini");
    std::vector<WCHAR> section = inst::ReadWholeSection(old, bidiIni);
    if (section[0] && !inst::ReadWholeSection(current, bidiIni)[0])
      KvGoOnAfterFailure(WritePrivateProfileSectionW(current, section.data(), bidiIni),
                         "the device-query results only spare the new name a query: without them its next "
                         "device query makes them again");
  }
  if (!recorded) return 0;
  // 3. The machine copy of the driver INI, for the duration.
  DWORD kind = ctx->work->kind;
  ctx->work->kind |= STG_KIND_COMMON_INI;
  // The name is recorded, so these run once: what they could not store stays as the old name left it,
  // and the printer's next set-up writes the keys, lists and defaults again.
  KvGoOnAfterFailure(InstWriteDriverIniKeys(ctx, 0, nullptr), kRenameOnce);
  KvGoOnAfterFailure(InstApplyDefaultBundle(16, -1, ctx), kRenameOnce);
  KvGoOnAfterFailure(InstRepairListEntries(ctx), kRenameOnce);
  KvGoOnAfterFailure(InstWriteInstallDefaults(current, ctx), kRenameOnce);
  ctx->work->kind = kind;
  // 4.
  if (!InstStampInstall(printer, 1, 2)) return 0;
  KvGoOnAfterFailure(InstWriteDriverNameValue(printer), kRenameOnce);
  return 1;
}

HANDLE UiRevertToSpooler() { return RevertToPrinterSelf(); }

BOOL UiImpersonateClient(HANDLE token) { return token ? ImpersonatePrinterClient(token) : FALSE; }
