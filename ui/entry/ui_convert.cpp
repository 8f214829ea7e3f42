// DEVMODE conversion: the size rules of DrvConvertDevMode, the default DEVMODE that sets a new printer
// up, the re-synchronisation of a printer's settings after a driver update, and the size-wise merge.
#include "ui_convert.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "driverdata/img_image.h"
#include "inst_batch.h"
#include "inst_data_folder.h"
#include "inst_defaults.h"
#include "inst_install_state.h"
#include "inst_lists.h"
#include "inst_model_files.h"
#include "inst_registration.h"
#include "inst_remote.h"
#include "inst_setup.h"
#include "kvplat/answer.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/kept.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/data_settings.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/paper_geometry.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/migrate.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/public_fields.h"
#include "settings/store.h"
#include "settings/units.h"
#include "sheets/dlg_values.h"
#include "ui_frame.h"
#include "ui_intake.h"
#include "ui_jobctl.h"
#include "ui_workers.h"

namespace {

constexpr DWORD kPublicSize = 220;
constexpr DWORD kOldPublicSize = 188;
constexpr DWORD kOldSize = STG_DEVMODE_PRIVATE_SIZE + kOldPublicSize;  // 1204
constexpr WORD kOldSpecVersion = 0x320;
constexpr WORD kOldDriverVersion = 0x350;
constexpr WORD kDefaultsFlags = 0x1B00;  // no lock, assumed administrator, reload, cache allowed, any handle
constexpr WORD kSetupFlags = STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN;
constexpr DWORD kResyncMerge = UI_INTAKE_CALLER_DEVICE | UI_INTAKE_MODIFY;  // 0x4000008
constexpr DWORD kRemoteConfigBit = 7;
constexpr BYTE kServerTypeClient = 17;
constexpr DWORD kSaveDevice = CFG_SAVE_FORCE | 4;

DWORD Extent(const DEVMODEW* dm) { return (DWORD)dm->dmSize + dm->dmDriverExtra; }

void SetCustomFunc1Default(SETTING_CONTEXT* ctx) {
  StgSetValue(ctx, QDV_wdmCustomFunc1, ImgGetDefaultValue(ctx, QDV_wdmCustomFunc1));
}

// The context's DEVMODE into the caller's output within the output's own sizes.
void CopyOut(SETTING_CONTEXT* ctx, DEVMODEW* out) {
  if (out) StgCopyDevmodeFromOld(StgGetDevmode(ctx), out);
}

bool NameHasClient(const WCHAR* name) {
  static constexpr char16_t kClient[] = u"\\Client";
  size_t n = name ? kvp::WLen(name) : 0, k = sizeof kClient / sizeof kClient[0] - 1;
  for (size_t i = 0; i + k <= n; ++i)
    if (std::memcmp(name + i, kClient, k * sizeof(WCHAR)) == 0) return true;
  return false;
}

// CDM_DRIVER_DEFAULT with room: the defaults of a printer that is set up already, or a set-up.
BOOL DefaultDevmode(LPWSTR name, DEVMODEW* out) {
  INST_PRINTER_HOLD held(name);
  // 1.
  HANDLE printer = UiOpenPrinter(name, UI_ACCESS_READ);
  if (printer && !StgIsRemotePrinterHandle(printer)) {
    ClosePrinter(printer);
    printer = UiOpenPrinter(name, UI_ACCESS_ALL);
  }
  if (!printer) return FALSE;
  {
    // 2.
    UI_SETUP_SCOPE setup;
    // 3.
    if (StgIsRemotePrinterHandle(printer) || (InstIsBatchInstallDone(printer) && DlgPrinterHasDevmode(printer))) {
      SETTING_CONTEXT* ctx = UiOpenContextFlags(printer, printer, nullptr, kDefaultsFlags, STG_KIND_UI);
      if (ctx) {
        CfgFillPrinterDefaults(ctx);
        std::memcpy(out, StgGetDevmode(ctx), STG_DEVMODE_SIZE);
        StgCheckHandedDevmode(ctx, out, "the driver default");
        UiCloseContext(ctx);
      }
      ClosePrinter(printer);
      return ctx ? TRUE : FALSE;
    }
    // 4.
    StgLockSharedFiles(nullptr);
    BOOL set = InstSetupPrinter(printer, out, INST_SETUP_NEW);
    StgUnlockSharedFiles(nullptr);
    if (!set) {
      ClosePrinter(printer);
      return FALSE;
    }
  }
  // 5.
  BYTE serverType = 0;
  if (StgIsFeatureBitSet(kRemoteConfigBit)) {
    auto* fetched = static_cast<DEVMODEW*>(StgAllocZero(STG_DEVMODE_SIZE));
    SETTING_CONTEXT* ctx = fetched ? UiOpenContextFlags(printer, printer, nullptr, kSetupFlags, STG_KIND_UI) : nullptr;
    if (!ctx) {
      StgFree(fetched);
      ClosePrinter(printer);
      return FALSE;
    }
    if (InstFetchRemoteDevmode(ctx, fetched, &serverType)) {
      int v = StgCompareStoreVersion(fetched);
      // The server's private part is judged as the intake judges a caller's: one of another model, model
      // code or driver type (or of a layout this store does not take) is none of this driver's settings,
      // whatever version it claims, and the output keeps the set-up's DEVMODE.
      if (UiJudgeCallerPrivatePart(ctx, fetched) == STG_PRIVATE_DISCARD) v = STG_VERSION_INCOMPATIBLE;
      LONG size = STG_DEVMODE_SIZE;
      if (v == STG_VERSION_MIGRATE) {
        if (UiConvertDevmodeSizes(name, fetched, StgGetDevmode(ctx), &size, CDM_CONVERT) == 1) {
          StgMigrateStore(fetched, ctx);
          UiMergeCallerDevmode(ctx, nullptr, kResyncMerge);
          std::memcpy(out, StgGetDevmode(ctx), STG_DEVMODE_SIZE);
        }
      } else if (v != STG_VERSION_INCOMPATIBLE) {
        std::memcpy(out, fetched, STG_DEVMODE_SIZE);
        // The server's settings, made for its printer: handed out as this printer's.
        StgPrinterDeviceName(ctx, out->dmDeviceName);
      }
      StgCheckHandedDevmode(ctx, out, "the driver default");
    }
    UiCloseContext(ctx);
    StgFree(fetched);
  }
  // 6.
  int stampMode = NameHasClient(name) || serverType == kServerTypeClient ? 0 : 2;
  BOOL stamped = InstStampInstall(printer, 1, stampMode);
  if (stampMode == 2) {
    KvGoOnAfterFailure(stamped, "a stamp of the adding user's own copy, which that user may not have yet: the "
                                "user's first document call makes the copy and stamps it");
    stamped = TRUE;
  }
  ClosePrinter(printer);
  return stamped;
}

// A change of the printer's data file as the conversion meets it: the settings the data the printer's
// settings were made under governed and its data file now does not, and the DEVMODE the data file now gives
// the printer by default, whose values they take.
struct DataChange {
  bool changed = false;
  STG_DATA_SETTINGS before{}, now{};
  std::vector<BYTE> defaults;  // STG_DEVMODE_SIZE bytes
};

// The change from the data `before` describes (the printer's record, when it keeps one) to the printer's
// data file as `current` (a context of the printer, opened before any set-up step records the data file
// anew) reads it. Nothing changed when the printer keeps no record, its data file governs the same
// settings, or no context of the printer can be had: the conversion then takes the caller's settings as the
// intake checks them. Only a change costs a context of its own.
DataChange DataChangeOf(HANDLE printer, SETTING_CONTEXT* current, const STG_DATA_SETTINGS* before) {
  DataChange c;
  if (!before || !StgGetDataSettings(current, &c.now) ||
      std::memcmp(before->governed, c.now.governed, sizeof c.now.governed) == 0)
    return c;
  // A context of its own, which no later caller takes from the cache with the defaults it is filled with.
  SETTING_CONTEXT* ctx = UiOpenContextFlags(printer, printer, nullptr, kSetupFlags, STG_KIND_UI);
  if (!ctx) return c;
  c.before = *before;
  CfgFillPrinterDefaults(ctx);
  const BYTE* dm = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx));
  c.defaults.assign(dm, dm + STG_DEVMODE_SIZE);
  c.changed = true;
  UiCloseContextMode(ctx, STG_RELEASE_FREE);
  return c;
}

// CDM_CONVERT's output as the printer's own intake takes it through a context of the printer, within the
// output's own sizes: a caller's DEVMODE is handed back as the driver holds it (its sizes within the
// printer's limits, the public fields in line with the driver's own, an administrator's locks kept). After
// a change of data file, the settings the new data no longer governs come with its defaults: the intake
// checks only the settings a node governs, so another data's choice of a feature this data lacks would
// stay, with the pages that show it.
bool TakeIn(SETTING_CONTEXT* ctx, DEVMODEW* out, const DataChange& change) {
  // The output keeps the driver version its caller gave it, which the intake does not take a private
  // part from: the converted settings go in through a copy in the store's own header.
  std::vector<BYTE> held(reinterpret_cast<const BYTE*>(StgGetDevmode(ctx)),
                         reinterpret_cast<const BYTE*>(StgGetDevmode(ctx)) + STG_DEVMODE_SIZE);
  auto* converted = reinterpret_cast<DEVMODEW*>(held.data());
  if (StgCopyDevmodeFromOld(out, converted) <= 0) return false;
  if (change.changed)
    StgTakeDefaultsOfSettingsLeft(ctx, change.before, change.now,
                                  reinterpret_cast<const DEVMODEW*>(change.defaults.data()), converted);
  if (!UiMergeCallerDevmode(ctx, converted, kResyncMerge) ||
      StgCopyDevmodeFromOld(StgGetDevmode(ctx), out) <= 0)
    return false;
  StgCheckHandedDevmode(ctx, out, "the conversion");
  return true;
}

// The intake after a set-up, which stored the printer's settings through a context of its own: a context
// that reads them as the set-up left them. The conversion's own context, released to the cache just
// before, is that context when nothing its making read has changed since (a set-up that found everything
// in place writes nothing): it is taken back with its settings as its making left them, which are what a
// context made now would read, and is not made a second time. After a set-up that changed what the making
// read, the cache lets it go and a context is made anew.
bool TakeInAfterSetUp(HANDLE printer, DEVMODEW* out, const DataChange& change) {
  SETTING_CONTEXT* ctx = UiOpenContextFlags(printer, printer, nullptr,
                                            kSetupFlags | STG_CF_CACHE_OK | STG_CF_NEW_DOCUMENT, STG_KIND_UI);
  if (!ctx) return false;
  const bool ok = TakeIn(ctx, out, change);
  UiCloseContext(ctx);
  return ok;
}

// A printer's full set-up, which every conversion of a DEVMODE without this driver's private part asks for.
// On a printer whose stored state that set-up made already it reads everything and writes nothing, which
// costs the conversion most of its time. So such a set-up is kept with the record of what it read through
// the platform (every file, listing, link, registry hive, spooler record and profile value, as the platform
// resolved them). The set-up decides by what it reads alone: while that record stands, a later set-up by
// the same caller would read the same, decide the same and again change nothing, and is spared. Any change
// by anyone (another program, another process of the driver, an edit by hand, a copy keeping sizes and
// file times, a change made while the set-up ran) makes the record fall, and the set-up runs. A set-up that
// failed, changed something, or started a program (whose reads no record sees) is not kept.
class KnownSetUps {
 public:
  BOOL SetUp(HANDLE printer, UI_ACCESS_KIND access, const WCHAR* name, DEVMODEW* out) {
    std::u16string key;
    const bool keyed = KeyOf(printer, access, name, &key);
    if (keyed && kvp::test::SetUpsSpared() && Spared(key)) return TRUE;
    kvp::Recording recording;
    const BOOL ok = InstSetupPrinter(printer, out, INST_SETUP_FULL);
    const DWORD error = GetLastError();
    kvp::ReadRecord read = recording.Finish();
    if (keyed) Keep(std::move(key), ok && read.Keepable() ? std::move(read) : kvp::ReadRecord());
    SetLastError(error);
    return ok;
  }

 private:
  // A spooler serves some dozens of printers, each set up by a few users: far below the bound, which only
  // keeps a process that sets up ever new printers within its memory.
  static constexpr size_t kMostKept = 512;
  struct Known {
    kvp::ReadRecord read;  // of a set-up that found everything in place
    uint64_t used = 0;     // when last set up or spared, in set-ups of this process
  };

  // Who sets up which printer on which machine, with what access: all the set-up takes from memory rather
  // than through the platform. False when the caller cannot be named: the set-up then always runs.
  static bool KeyOf(HANDLE printer, UI_ACCESS_KIND access, const WCHAR* name, std::u16string* key) {
    WCHAR user[257] = {};
    DWORD userChars = 257;
    if (!name || !GetUserNameW(user, &userChars)) return false;
    *key = kvp::FromUtf8(kvp::MachineRoot());
    for (std::u16string_view part : {kvp::WView(name), kvp::WView(user), std::u16string_view(StgIsAdministrator() ? u"admin" : u"user"),
                                     std::u16string_view(StgIsRemotePrinterHandle(printer) ? u"remote" : u"local")})
      (*key += u'\n') += part;
    (*key += u'\n') += char16_t(u'0' + int(access));
    return true;
  }

  // Whether the last set-up under the key found everything in place and nothing it read changed since:
  // what it read is then read by the caller's recordings too.
  bool Spared(const std::u16string& key) {
    kvp::ReadRecord read;
    {
      std::lock_guard<std::mutex> hold(mu_);
      const auto it = kept_.find(key);
      if (it == kept_.end()) return false;
      read = it->second.read;
      it->second.used = ++setUps_;
    }
    return read.Reuse();
  }

  // The record of the set-up just made under the key (empty: nothing of it is kept).
  void Keep(std::u16string key, kvp::ReadRecord read) {
    std::lock_guard<std::mutex> hold(mu_);
    if (!read) {
      kept_.erase(key);
      return;
    }
    kept_[std::move(key)] = Known{std::move(read), ++setUps_};
    if (kept_.size() <= kMostKept) return;
    kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                 [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
  }

  std::mutex mu_;
  std::unordered_map<std::u16string, Known> kept_;
  uint64_t setUps_ = 0;
};

KnownSetUps& SetUps() {
  static KnownSetUps s;  // freed with the library
  return s;
}

// Steps 4. - 8. of the re-synchronisation: the printer's stored settings brought in line with the driver
// through a context of the printer, and the output taken in through the same context. *installType
// receives the kind of set-up made. `before`: the record of the data the printer's settings were made
// under, when it keeps one.
BOOL BringInLine(LPWSTR name, HANDLE printer, UI_ACCESS_KIND access, int v, DEVMODEW* out, WORD* installType,
                 const STG_DATA_SETTINGS* before) {
  // 4.
  UI_SETUP_SCOPE setup;
  SETTING_CONTEXT* ctx = UiOpenContextFlags(printer, printer, nullptr, kSetupFlags, STG_KIND_UI);
  if (!ctx) return FALSE;
  // Judged before any step below sets the printer up again, which records its data file as it is now.
  const DataChange change = out ? DataChangeOf(printer, ctx, before) : DataChange{};
  // Only this model's own settings of an older minor version are brought up: a private part of another
  // model, model code or driver type claims a version that means nothing to this driver, and the intake
  // discards it as it discards one that claims the current version.
  if (v == STG_VERSION_MIGRATE && UiJudgeCallerPrivatePart(ctx, out) != STG_PRIVATE_MIGRATE) v = STG_VERSION_CURRENT;
  UiJcSyncAtConversion(ctx);
  // A step that could not store what it makes fails the conversion (the first one's cause the answer's;
  // the later steps still run): the printer keeps its older DEVMODE, so its next conversion makes them
  // again.
  DWORD error = ERROR_SUCCESS;
  auto stored = [&error](bool done) {
    if (!done && error == ERROR_SUCCESS) error = KvStoreFailureCause();
  };
  auto modelFiles = [&] {
    DWORD placed = ERROR_SUCCESS;
    SetLastError(ERROR_SUCCESS);
    stored(InstInstallModelFiles(ctx, 4096, &placed) != 0);
    if (placed != ERROR_SUCCESS && error == ERROR_SUCCESS) error = placed;
  };
  SetLastError(ERROR_SUCCESS);
  stored(InstWritePrinterNameValue(printer) != FALSE);
  BOOL ok = TRUE;
  bool setUp = false;
  if (InstPrinterHasBatchSection(name) || InstModelIniHasBatchSection(name, printer)) {
    // 5.
    ok = InstSetupPrinter(printer, out, INST_SETUP_BATCH);
    setUp = true;
    *installType = 3;
  } else if (v == STG_VERSION_MIGRATE) {
    // 6. The caller's settings are brought up to this version in the store's place, its public fields
    // beside them as the upgrade may read them. The store takes its own public part back after: the
    // caller's public fields come in through the intake below, as on every other road, so a field the
    // caller left to the driver is the printer's and handed out claimed. What every intake keeps of the
    // store (the calling situation's bytes) stays the store's here too: the DEVMODE handed out is the one
    // the conversion of its own output hands out again.
    SetLastError(ERROR_SUCCESS);
    stored(InstCheckModelDatabase(ctx) != 0);
    std::vector<BYTE> ownPublic, callers;
    if (out) {
      const BYTE* own = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx));
      ownPublic.assign(own, own + STG_DEVMODE_PUBLIC_SIZE);
      callers.assign(reinterpret_cast<const BYTE*>(out), reinterpret_cast<const BYTE*>(out) + out->dmSize);
      UiPutCallerDevmode(ctx, out, kResyncMerge);
    }
    modelFiles();
    StgRequestDeviceDataLoad(ctx);
    SetCustomFunc1Default(ctx);
    SetLastError(ERROR_SUCCESS);
    stored(CfgSaveDeviceSettings(printer, ctx, 2, kSaveDevice) != 0);
    // From the version the store holds now: the caller's, as the intake judged it above.
    StgMigrateStore(StgGetDevmode(ctx), ctx);
    if (out) std::memcpy(StgGetDevmode(ctx), ownPublic.data(), ownPublic.size());
    if (StgIsModelFeatureOn(ctx, 1, 0)) StgQueryPrintNotification(ctx, 1);
    UiMergeCallerDevmode(ctx, nullptr, kResyncMerge);
    // Lists or keys that could not be brought up to date fail the conversion too.
    SetLastError(ERROR_SUCCESS);
    stored(InstRefreshPrinterLists(printer, ctx) != 0);
    CopyOut(ctx, out);
    if (out && callers.size() == out->dmSize && out->dmSize > DM_OFF_FIELDS)
      std::memcpy(reinterpret_cast<BYTE*>(out) + DM_OFF_FIELDS, callers.data() + DM_OFF_FIELDS, callers.size() - DM_OFF_FIELDS);
    SetLastError(ERROR_SUCCESS);
    stored(InstWritePrinterIniSection(printer, 0, 1, ctx) != FALSE);
    SetLastError(ERROR_SUCCESS);
    stored(InstSecureDataFolder(ctx) != 0);
    if (StgIsModelFeatureOn(ctx, 2, 0) && DlgLockInfo(ctx) && StgIsDefaultLocked(ctx)) StgRebuildDefaultStore(ctx);
  } else if (v == STG_VERSION_INCOMPATIBLE) {
    // 7. A private part this driver cannot take (none at all, or another version's) gives way to the
    // defaults; the caller's public fields, which every DEVMODE carries alike, are still the caller's and go
    // in with them, as document properties take them.
    std::vector<BYTE> callers;
    if (out) callers.assign(reinterpret_cast<const BYTE*>(out), reinterpret_cast<const BYTE*>(out) + out->dmSize);
    ok = SetUps().SetUp(printer, access, name, out);
    setUp = true;
    if (ok && out) {
      StgInitStoreDefaults(ctx);
      // The defaults carry the user's country class, as every other road's DEVMODE does.
      CfgApplyCountryClass(ctx);
      if (StgIsModelFeatureOn(ctx, 1, 0)) StgQueryPrintNotification(ctx, 0);
      CopyOut(ctx, out);
      if (callers.size() == out->dmSize && out->dmSize > DM_OFF_FIELDS)
        std::memcpy(reinterpret_cast<BYTE*>(out) + DM_OFF_FIELDS, callers.data() + DM_OFF_FIELDS, callers.size() - DM_OFF_FIELDS);
    }
    *installType = 1;
  } else {
    // 8.
    SetLastError(ERROR_SUCCESS);
    stored(InstCheckModelDatabase(ctx) != 0);
    modelFiles();
    SetLastError(ERROR_SUCCESS);
    stored(InstWritePrinterIniSection(printer, 0, 1, ctx) != FALSE);
    SetCustomFunc1Default(ctx);
    SetLastError(ERROR_SUCCESS);
    stored(CfgSaveDeviceSettings(printer, ctx, 2, kSaveDevice) != 0);
    SetLastError(ERROR_SUCCESS);
    stored(InstSecureDataFolder(ctx) != 0);
  }
  if (ok && out && !setUp && !TakeIn(ctx, out, change)) ok = FALSE;
  UiCloseContext(ctx);
  if (ok && out && setUp && !TakeInAfterSetUp(printer, out, change)) ok = FALSE;
  if (ok && error != ERROR_SUCCESS) {
    ok = FALSE;
    SetLastError(error);
  }
  return ok;
}

// CDM_CONVERT after the conversion: the printer's stored settings brought in line with the driver, and the
// output taken in as the printer's intake takes it. A printer never set up on this machine has no settings
// to bring in line or to take the output in with: its output stays as converted.
BOOL Resync(LPWSTR name, const DEVMODEW* in, DEVMODEW* out) {
  INST_PRINTER_HOLD held(name);
  // 1. - 2.
  int v = StgCompareStoreVersion(in);
  const UI_ACCESS_KIND access = UiOpenForConvert(name) ? UI_ACCESS_READ : UI_ACCESS_ALL;
  HANDLE printer = UiOpenPrinter(name, access);
  if (!printer) return FALSE;
  // 3. A printer that was never set up on this machine has nothing to bring in line.
  WCHAR ini[260] = {};
  if (CfgGetIniPathForPrinter(ini, 260, 0, printer) && !CfgFileExists(ini)) {
    ClosePrinter(printer);
    return TRUE;
  }
  // The data file the printer's settings were made under, as its last set-up or upgrade recorded it.
  STG_DATA_SETTINGS made;
  const bool recorded = InstReadDataFileSettings(printer, &made);
  WORD installType = 2;
  if (!BringInLine(name, printer, access, v, out, &installType, recorded ? &made : nullptr)) {
    ClosePrinter(printer);
    return FALSE;
  }
  // 9.
  BOOL stamped = InstStampInstall(printer, installType, 0);
  ClosePrinter(printer);
  return stamped;
}

}  // namespace

int UiConvertDevmodeSizes(const WCHAR*, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode) {
  // 1.
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (mode) {
    case CDM_CONVERT: {
      // 2. The output names the size it wants; the caller's buffer must hold it before anything is copied.
      if (!out || *size < (LONG)DM_HEADER_BYTES || out->dmSize < DM_HEADER_BYTES || (DWORD)*size < Extent(out) || !in ||
          in->dmSize < DM_HEADER_BYTES || StgCopyDevmodeFromOld(in, out) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      *size = (LONG)Extent(out);
      return 1;
    }
    case CDM_CONVERT351: {
      // 3.
      if (!out || *size < (LONG)kOldSize) {
        *size = kOldSize;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      std::memset(out, 0, kOldSize);
      out->dmSpecVersion = kOldSpecVersion;
      out->dmSize = kOldPublicSize;
      out->dmDriverVersion = kOldDriverVersion;
      out->dmDriverExtra = STG_DEVMODE_PRIVATE_SIZE;
      *size = kOldSize;
      if (!in || in->dmSize < DM_HEADER_BYTES || StgCopyDevmodeFromOld(in, out) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      return 1;
    }
    case CDM_DRIVER_DEFAULT:
      // 4.
      if (!out || *size < (LONG)(kPublicSize + STG_DEVMODE_PRIVATE_SIZE)) {
        *size = kPublicSize + STG_DEVMODE_PRIVATE_SIZE;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      *size = kPublicSize + STG_DEVMODE_PRIVATE_SIZE;
      return 2;
    default:
      // 5.
      return 2;
  }
}

BOOL UiConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, LONG* size, DWORD mode) {
  // The spooler's records are read once in the call, as long as no process changes them meanwhile.
  kvp::StoreReadScope oneCall;
  int a = UiConvertDevmodeSizes(printerName, in, out, size, mode);
  if (mode == CDM_DRIVER_DEFAULT && a == 2) return DefaultDevmode(printerName, out);
  if (mode == CDM_CONVERT && a == 1) {
    // The re-synchronisation reads the same INI files and stored records many times: within this one call
    // each is read once (the call's own writes are seen at once, another process's change by the next
    // call), and the printer's driver record once.
    kvp::ProfileReadScope oneReadPerFile;
    StgDriverRecordScope oneDriverRecord;
    return Resync(printerName, in, out);
  }
  return a == 1 ? TRUE : FALSE;
}

int UiMergeDevmodeSizes(const DEVMODEW* source, const DEVMODEW* input, DEVMODEW* destination) {
  // 1.
  if (!destination) return -1;
  if (!source) return 0;
  // 2. An input without a header this driver reads (shorter than its header, or claiming a public size
  // it does not know) declares no sizes to trust: answered as if there were none.
  if (!StgIsKnownFormatDevmode(input)) {
    std::memcpy(destination, source, Extent(source));
    return 1;
  }
  // 3.
  const DEVMODEW* pub = input->dmSize < source->dmSize ? input : source;
  const DEVMODEW* priv = input->dmDriverExtra < source->dmDriverExtra ? input : source;
  destination->dmSize = pub->dmSize;
  destination->dmSpecVersion = pub->dmSpecVersion;
  destination->dmDriverExtra = priv->dmDriverExtra;
  destination->dmDriverVersion = priv->dmDriverVersion;
  return StgCopyDevmodeFromOld(source, destination) > 0 ? 1 : 0;
}

int UiOpenForConvert(const WCHAR* printerName) {
  HANDLE printer = UiOpenPrinter(printerName, UI_ACCESS_READ);
  if (!printer) return 0;
  int remote = StgIsRemotePrinterHandle(printer) ? 1 : 0;
  ClosePrinter(printer);
  return remote;
}
