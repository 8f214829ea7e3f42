// Per-user installation state: before a worker works for a printer the driver INI copy this user sees
// is installed and current (stamps compared, lists and the files they name copied to the user's side,
// paths that still point into the machine folder corrected).
#include "inst_install_state.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "config/ini.h"
#include "config/ini_text.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "inst_bundles.h"
#include "inst_data_folder.h"
#include "inst_ini_util.h"
#include "inst_lists.h"
#include "inst_model_files.h"
#include "inst_setup.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "settings/context.h"
#include "settings/migrate.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/units.h"
#include "sheets/dlg_values.h"
#include "ui_frame.h"
#include "ui_jobctl.h"
#include "ui_paths.h"

using inst::kPathChars;

namespace {

constexpr WCHAR kDriverVersion[] = u"8.63";
constexpr DWORD kModelRstVersion = 322;
constexpr WCHAR kModelRstVersionText[] = u"322";
constexpr WORD kCheckFlags = STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN;  // 0x300
constexpr DWORD kSectionChars = 261;

// The printer information the caller gave, or one fetched here (freed with the holder).
struct InfoHolder {
  const PRINTER_INFO_2W* info = nullptr;
  PRINTER_INFO_2W* owned = nullptr;
  InfoHolder(HANDLE printer, const PRINTER_INFO_2W* given) : info(given) {
    if (!info) info = owned = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  }
  ~InfoHolder() { StgFree(owned); }
};

// A context of the printer for the duration of a step.
struct ContextHolder {
  SETTING_CONTEXT* ctx;
  WORD release;
  ContextHolder(HANDLE printer, WORD flags, WORD releaseType = STG_RELEASE_GENERAL)
      : ctx(UiOpenContextFlags(printer, printer, nullptr, flags, STG_KIND_UI)), release(releaseType) {}
  ~ContextHolder() {
    if (ctx) UiCloseContextMode(ctx, release);
  }
};

bool IniPath(WCHAR* dst, int perUser, HANDLE printer) {
  return CfgGetIniPathForPrinter(dst, kPathChars, perUser, printer) && dst[0];
}

bool SectionOf(HANDLE printer, WCHAR* dst) {
  dst[0] = 0;
  InstGetPrinterNameCopy(printer, dst, kSectionChars);
  return dst[0] != 0;
}

// A key read with the capacity of 260 characters; empty when absent.
void Read(const WCHAR* section, const WCHAR* key, const WCHAR* ini, WCHAR* out, DWORD cch = kPathChars) {
  CfgIniGetString(section, key, u"", out, cch, ini);
}

// Time stamps compare over their first 14 characters.
int CompareTimes(const WCHAR* a, const WCHAR* b) {
  std::u16string_view x = kvp::WView(a).substr(0, 14), y = kvp::WView(b).substr(0, 14);
  return x.compare(y);
}

// "RstVersion" as a number; false when absent or not a number.
bool ReadVersion(const WCHAR* section, const WCHAR* ini, DWORD* out) {
  WCHAR text[16] = {};
  Read(section, u"RstVersion", ini, text, 16);
  if (!text[0]) return false;
  DWORD v = 0;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p < u'0' || *p > u'9' || v > 0xFFFFFFF) return false;
    v = v * 10 + DWORD(*p - u'0');
  }
  *out = v;
  return true;
}

const WCHAR* DriverVersion(SETTING_CONTEXT* ctx) {
  return ctx && ctx->model && ctx->model->driverVersionText ? ctx->model->driverVersionText : kDriverVersion;
}

void RebuildDefaultCopyIfLocked(SETTING_CONTEXT* ctx) {
  if (StgIsModelFeatureOn(ctx, 2, 0) && DlgLockInfo(ctx) && StgIsDefaultLocked(ctx)) StgRebuildDefaultStore(ctx);
}

// The file a list entry names, copied into the per-user data folder under its own name. false when the
// copy failed (a file with no name or place to copy is no failure).
bool CopyListFileToUser(HANDLE printer, const WCHAR* listed, bool quality) {
  WCHAR source[kPathChars] = {}, target[kPathChars] = {};
  BOOL made = quality ? CfgMakeRsqFileName(source, listed, kPathChars) : CfgChangeExtToRsd(source, listed, kPathChars);
  if (!made || !source[0]) return true;
  UiMakeUserDataFilePath(target, kPathChars, inst::FileNameOf(source), printer);
  // A copy that is current already, or one with nothing to copy from, answers 0 without an error.
  SetLastError(ERROR_SUCCESS);
  return !target[0] || InstCopyFileIfNewer(target, source, 2) || GetLastError() == ERROR_SUCCESS;
}

// The model's files put into place for a check of the user's copies: false when one could not be, the
// cause the last error.
bool ModelFilesInstalled(SETTING_CONTEXT* ctx) {
  DWORD placed = ERROR_SUCCESS;
  const bool done = InstInstallModelFiles(ctx, 4096, &placed) && placed == ERROR_SUCCESS;
  if (placed != ERROR_SUCCESS) SetLastError(placed);
  return done;
}

// The per-user data path of a listed file's name; false when it cannot be made.
bool UserPathOf(HANDLE printer, const WCHAR* listed, WCHAR* out) {
  UiMakeUserDataFilePath(out, kPathChars, inst::FileNameOf(listed), printer);
  return out[0] != 0;
}

// Redirects one list entry of the user copy into the per-user data folder, copying the listed file's
// sections over (the printer's section, and for presets "condition" and "disable").
// An entry's file copied to the user's side: the file's printer section (and for a preset its
// "condition" and "disable" sections) put into the user's copy. The copy's path, or empty when the user
// has no place for it or the sections could not be copied.
std::u16string RedirectFile(HANDLE printer, const WCHAR* section, const WCHAR* oldPath, bool preset) {
  WCHAR newPath[kPathChars] = {};
  if (!UserPathOf(printer, oldPath, newPath)) return {};
  if (!inst::CopyWholeSection(section, oldPath, newPath)) return {};
  if (preset && (!inst::CopyWholeSection(u"condition", oldPath, newPath) ||
                 !inst::CopyWholeSection(u"disable", oldPath, newPath)))
    return {};
  return std::u16string(kvp::WView(newPath));
}

}  // namespace

// Why a check goes on after the data folder could not be secured.
constexpr const char kSecuredBySetUp[] =
    "a user's own check may not give the data folder its owner; the spooler's set-up secures it and answers";
// Why a write collected for one replacement needs no answer of its own.
constexpr const char kCollected[] =
    "collected for one replacement of the file: a write refused here refuses that replacement, which answers";

// ---- Small queries ----

int UiReadAdminChange(HANDLE printer, DWORD* out) {
  DWORD v = 0;
  if (!CfgGetPrinterDataValue(printer, &v, sizeof v, u"AdminChange")) v = 0;
  if (out) *out = v;
  return v ? 1 : 0;
}

int UiIsLocalPrinterHandle(HANDLE printer) { return StgQueryRemotePrinter(printer) ? 0 : 1; }

int UiIsServerPrinterInfo(const PRINTER_INFO_2W* info) {
  return info && info->pServerName && info->pServerName[0] ? 1 : 0;
}

WCHAR* UiMakeUserDataFilePath(WCHAR* dst, DWORD cch, const WCHAR* fileName, HANDLE printer) {
  if (!dst || !cch) return dst;
  WCHAR folder[kPathChars] = {};
  if (!CfgGetUserDataDirForPrinter(folder, kPathChars, printer) || !folder[0] ||
      !inst::Join(dst, cch, {kvp::WView(folder), u"\\", kvp::WView(fileName)}))
    dst[0] = 0;
  return dst;
}

void UiReadDeviceRangesFromFile(const WCHAR* file, DWORD flags, SETTING_CONTEXT* ctx) {
  if (!ctx || !file) return;
  WCHAR key[kPathChars] = {};
  CfgTransferDeviceRange(file, flags | 1, ctx, CfgGetRegionSection(ctx), key, 10001, 10434);
  CfgTransferDeviceRange(file, flags | 1, ctx, CfgGetRegionSection(ctx), key, 1453, 1543);
}

int InstRstVersionDiffers(const WCHAR* ini, DWORD, int* absent, SETTING_CONTEXT* ctx) {
  if (absent) *absent = 0;
  DWORD v = 0;
  if (!ReadVersion(CfgGetRegionCode(ctx), ini, &v)) {
    if (absent) *absent = 1;
    return 1;
  }
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  return CfgSameMajorVersion(v, (DWORD)m->settingsVersion) ? 0 : 1;
}

// ---- The install stamp ----

BOOL InstStampInstall(HANDLE printer, WORD installType, int mode) {
  if (!StgIsTerminalServerCached(printer)) return TRUE;
  WCHAR ini[kPathChars] = {}, section[kSectionChars] = {};
  if (!IniPath(ini, mode == 0 ? 0 : 1, printer) || !SectionOf(printer, section)) return FALSE;
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  WCHAR stamp[32] = {}, type[16] = {};
  for (size_t i = 0; narrow[i] && i < 31; ++i) stamp[i] = (WCHAR)narrow[i];
  inst::FormatKey(type, 16, "%d", installType);
  inst::SharedFilesLock lock;
  // The stamp's keys go into the file in one replacement: a stamp is whole or not there.
  CfgIniWrites writes;
  writes.Add(section, u"DrvInstTime", stamp);
  if (mode == 2) writes.Add(section, u"DrvFirstInstTime", stamp);
  writes.Add(section, u"DrvInstType", type);
  writes.Add(section, u"DrvInstVersion", kDriverVersion);
  return writes.Write(ini);
}

// ---- States ----

int InstGetUserInstallState(HANDLE printer, WORD* state, const PRINTER_INFO_2W* info) {
  if (state) *state = 0;
  WCHAR user[kPathChars] = {}, machine[kPathChars] = {}, section[kSectionChars] = {};
  if (!InstGetDriverIniPathForPrinter(user, nullptr, 1, printer, info)) return 0;
  WORD s = 0;
  if (!CfgFileExists(user)) {
    s = 1;
  } else {
    if (!InstGetDriverIniPathForPrinter(machine, nullptr, 0, printer, info)) return 0;
    if (!CfgFileExists(machine)) {
      s = 5;
    } else {
      if (info && info->pPrinterName) kvp::WCopy(section, kSectionChars, info->pPrinterName);
      else SectionOf(printer, section);
      WCHAR userTime[kPathChars] = {}, first[kPathChars] = {}, machineTime[kPathChars] = {};
      inst::SharedFilesLock lock;
      Read(section, u"DrvInstTime", user, userTime);
      Read(section, u"DrvFirstInstTime", machine, first);
      s = 1;
      if (userTime[0] && CompareTimes(userTime, first) >= 0) {
        Read(section, u"DrvInstTime", machine, machineTime);
        if (!machineTime[0]) s = 5;
        else if (CompareTimes(machineTime, userTime) <= 0) s = 0;
        else s = UiReadAdminChange(printer, nullptr) ? 3 : 2;
      }
    }
  }
  if (state) *state = s;
  return 1;
}

int InstGetUserInstallStateOf(HANDLE printer, WORD* state) {
  InfoHolder info(printer, nullptr);
  if (!info.info) {
    if (state) *state = 0;
    return 0;
  }
  return InstGetUserInstallState(printer, state, info.info);
}

int InstGetTsIniState(HANDLE printer, const PRINTER_INFO_2W* info) {
  WCHAR user[kPathChars] = {};
  if (!info || !info->pPrinterName || !InstGetDriverIniPathForPrinter(user, nullptr, 1, printer, info)) return 1;
  if (!CfgFileExists(user)) return 3;
  WCHAR v[16] = {};
  CfgIniGetString(info->pPrinterName, u"TSIniCorrectDone", u"", v, 16, user);
  if (v[0]) return 0;
  CfgIniGetString(info->pPrinterName, u"Count", u"", v, 16, user);
  return v[0] ? 2 : 3;
}

int InstCorrectTsIni(HANDLE printer, const PRINTER_INFO_2W* info) {
  WCHAR user[kPathChars] = {}, machine[kPathChars] = {};
  if (!info || !info->pPrinterName || !InstGetDriverIniPathForPrinter(user, nullptr, 1, printer, info) ||
      !InstGetDriverIniPathForPrinter(machine, nullptr, 0, printer, info))
    return 1;
  const WCHAR* section = info->pPrinterName;
  std::u16string_view machineFolder = inst::FolderOf(machine);
  if (machineFolder.empty()) return 3;
  // Each list's entries that name a file of the machine's folder name the user's copy instead, both lists
  // written in one replacement; an entry without a file in a folder or without a name stops them unwritten.
  std::vector<CFG_LIST_CHANGE> changes;
  for (const CFG_STORED_LIST* list : {&CFG_LIST_PRESETS, &CFG_LIST_QUALITY}) {
    const bool preset = list == &CFG_LIST_PRESETS;
    changes.push_back({list, [&, preset](std::vector<CFG_STORED_ENTRY>& entries) {
      for (CFG_STORED_ENTRY& e : entries) {
        const std::u16string* path = e.Find(u"");
        if (!path || path->empty() || inst::FolderOf(path->c_str()).empty()) return CFG_LIST_REFUSED;
        if (kvp::WEqualI(inst::FolderOf(path->c_str()), machineFolder)) {
          const std::u16string copy = RedirectFile(printer, section, path->c_str(), preset);
          if (copy.empty()) return CFG_LIST_REFUSED;
          e.Set(u"", copy);
        }
        const std::u16string* name = e.Find(u"Name");
        if (!name || name->empty()) return CFG_LIST_REFUSED;
      }
      return 1;
    }});
  }
  if (CfgChangePrinterListsIn(user, section, changes) != CFG_LIST_STORED) return 3;
  if (!InstWriteUserJobPaths(printer)) return 3;
  if (!CfgIniWriteString(section, u"TSIniCorrectDone", u"1", user)) return 3;
  return 0;
}

// ---- Copies to the user's side ----

BOOL InstCopyToUserIni(HANDLE printer) {
  WCHAR user[kPathChars] = {}, machine[kPathChars] = {}, section[kSectionChars] = {};
  if (!IniPath(user, 1, printer) || !IniPath(machine, 0, printer) || !SectionOf(printer, section)) return FALSE;
  if (StgIsNt5OrLater()) {
    // A user who never logged on here before has no local application-data folder yet either.
    WCHAR folder[kPathChars] = {};
    if (!inst::Join(folder, kPathChars, {inst::FolderOf(user)})) return FALSE;
    for (WCHAR* p = folder + (kvp::WLen(folder) > 3 ? 3 : 0); *p; ++p) {
      if (*p != u'\\') continue;
      *p = 0;
      KvGoOnAfterFailure(InstCreateFolder(folder), "a folder on the way that cannot be made fails the last one, "
                                                   "which answers");
      *p = u'\\';
    }
    if (!InstCreateFolder(folder)) return FALSE;
  } else {
    // Older systems keep the per-user copies below the system folder, one folder per profile.
    WCHAR system[kPathChars] = {}, profile[kPathChars] = {}, folder[kPathChars] = {};
    if (!CfgGetSystemDir(system, kPathChars, nullptr) || !InstGetUserProfileDir(profile, kPathChars, printer))
      return FALSE;
    std::u16string_view parts[] = {u"kavro", u"_zarn", kvp::WView(inst::FileNameOf(profile))};
    kvp::WCopy(folder, kPathChars, system);
    for (size_t i = 0; i < std::size(parts); ++i) {
      WCHAR next[kPathChars] = {};
      if (!inst::Join(next, kPathChars, {kvp::WView(folder), u"\\", parts[i]})) return FALSE;
      kvp::WCopy(folder, kPathChars, next);
      if (!InstCreateFolder(folder)) return FALSE;
      // Only an administrator may give the administrators the ownership: a user's own check leaves the
      // owner as it is, and the spooler's set-up gives it.
      KvGoOnAfterFailure(InstApplyAdminOwner(folder, INST_ACL_FOLDER_ONLY),
                         "a user's own check may not give the administrators the ownership; the spooler's set-up "
                         "gives it");
      // Only the profile's own folder is the user's to write; the folders above it are shared.
      const int access = i + 1 == std::size(parts) ? InstApplyOwnUserAccess(folder, INST_ACL_FOLDER_ONLY)
                                                   : InstApplyDataFolderAccess(folder, INST_ACL_FOLDER_ONLY);
      if (!access) return FALSE;
    }
  }
  inst::SharedFilesLock lock;
  // Every file is tried; a copy that failed fails the whole, and the next check copies again.
  bool copied = true;
  int presets = CfgIniGetInt(section, u"Count", 0, machine);
  for (int i = 0; i < presets && i <= 0xFFFF; ++i) {
    WCHAR key[32] = {}, path[kPathChars] = {};
    inst::FormatKey(key, 32, "PresetList%d", i);
    Read(section, key, machine, path);
    if (path[0]) copied = CopyListFileToUser(printer, path, false) && copied;
  }
  int qualities = CfgIniGetInt(section, u"QualityCount", 0, machine);
  for (int i = 0; i < qualities && i <= 0xFFFF; ++i) {
    WCHAR key[32] = {}, path[kPathChars] = {};
    inst::FormatKey(key, 32, "QualityList%d", i);
    Read(section, key, machine, path);
    if (path[0]) copied = CopyListFileToUser(printer, path, true) && copied;
  }
  return copied ? TRUE : FALSE;
}

BOOL InstCheckUserIniVersion(HANDLE printer, int installState) {
  // 1.
  ContextHolder c(printer, kCheckFlags);
  SETTING_CONTEXT* ctx = c.ctx;
  if (!ctx) return FALSE;
  // 2.
  int comparison = STG_VERSION_INCOMPATIBLE;
  if (installState != 1 && installState != 3) {
    WCHAR user[kPathChars] = {}, machine[kPathChars] = {};
    if (!IniPath(user, 1, printer) || !IniPath(machine, 0, printer)) return TRUE;
    DWORD u = 0, m = 0;
    {
      inst::SharedFilesLock lock;
      if (!ReadVersion(CfgGetRegionCode(ctx), user, &u) || !ReadVersion(CfgGetRegionCode(ctx), machine, &m))
        return TRUE;
    }
    comparison = StgCompareVersions(u, m);
  }
  // 3.
  UiJcSyncAtConversion(ctx);
  if (StgIsModelFeatureOn(ctx, 1, 0)) StgQueryPrintNotification(ctx, 1);
  // 4.
  if (comparison == STG_VERSION_MIGRATE) {
    // A copy whose lists could not be brought up to date is not stamped: the next check does it again.
    if (!ModelFilesInstalled(ctx) || !InstRefreshPrinterLists(printer, ctx) ||
        !InstWritePrinterIniSection(printer, 0, 1, ctx))
      return FALSE;
    RebuildDefaultCopyIfLocked(ctx);
  } else if (comparison == STG_VERSION_INCOMPATIBLE) {
    if (!InstSetupPrinter(printer, nullptr, INST_SETUP_CLIENT_SHORT)) return FALSE;
    if (!InstWritePrinterIniSectionEx(printer, 0, 0, ctx, 1)) return FALSE;
    // The rebuilt copy records the settings version of its lists. Without it a later check finds no
    // version to compare and returns at once, so the copy would never follow a reinstalled driver.
    WCHAR model[kPathChars] = {};
    if (InstGetModelIniPathForPrinter(printer, model, nullptr) && !InstCopyRstVersion(CfgGetIniPath(ctx), model, ctx))
      return FALSE;
  } else if (!ModelFilesInstalled(ctx) || !InstWritePrinterIniSection(printer, 0, 1, ctx)) {
    return FALSE;
  }
  // 5.
  if (!InstWriteUserJobPaths(printer) || !InstStampInstall(printer, 1, 1)) return FALSE;
  KvGoOnAfterFailure(InstSecureDataFolder(ctx), kSecuredBySetUp);
  return TRUE;
}

int InstCopyBatchInstallToUser(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!info) return 0;
  WCHAR user[kPathChars] = {}, machine[kPathChars] = {};
  if (!info->pPrinterName || !InstGetDriverIniPathForPrinter(user, nullptr, 1, printer, info) ||
      !InstGetDriverIniPathForPrinter(machine, nullptr, 0, printer, info))
    return 1;
  const WCHAR* section = info->pPrinterName;
  inst::SharedFilesLock lock;
  WCHAR batch[kPathChars] = {};
  Read(section, u"BatchInstRst", machine, batch);
  if (!batch[0]) return 0;
  if (!CfgIniWriteString(section, u"BatchInstRst", batch, user)) return 1;
  // Every step runs; one that could not store fails the copy (1), and the next check makes it again.
  bool stored = true;
  {
    ContextHolder c(printer, STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN | 0x01, STG_RELEASE_KEEP_LISTS);
    if (c.ctx) {
      InstLoadBundleSettings(batch, 0, c.ctx);
      InstLoadBundleFreeSizes(batch, CfgGetRegionSection(c.ctx), c.ctx);
      InstLoadBundleStamps(batch, CfgGetRegionSection(c.ctx), c.ctx);
      stored = CfgSaveDeviceSettings(printer, c.ctx, 3, 0) != 0;
    }
  }
  // The machine's lists become the user's, each entry's file copied to the user's side (an entry whose
  // file has no place there keeps what the user's list holds for it); entries the user holds beyond the
  // machine's stay. Both lists in one replacement, or neither.
  const std::vector<CFG_STORED_ENTRY> machineLists[] = {CfgReadPrinterListIn(machine, section, CFG_LIST_PRESETS),
                                                        CfgReadPrinterListIn(machine, section, CFG_LIST_QUALITY)};
  std::vector<CFG_LIST_CHANGE> changes;
  for (const CFG_STORED_LIST* list : {&CFG_LIST_PRESETS, &CFG_LIST_QUALITY}) {
    const bool preset = list == &CFG_LIST_PRESETS;
    const size_t which = preset ? 0 : 1;
    if (machineLists[which].empty()) continue;
    changes.push_back({list, [&, preset, which](std::vector<CFG_STORED_ENTRY>& entries) {
      const std::vector<CFG_STORED_ENTRY>& offered = machineLists[which];
      if (entries.size() < offered.size()) entries.resize(offered.size());
      for (size_t i = 0; i < offered.size(); ++i) {
        CFG_STORED_ENTRY e = offered[i];
        const std::u16string* path = e.Find(u"");
        std::u16string copy = path && !path->empty() ? RedirectFile(printer, section, path->c_str(), preset) : u"";
        const std::u16string* held = entries[i].Find(u"");
        if (!copy.empty()) e.Set(u"", copy);
        else if (held) e.Set(u"", *held);
        e.origin = entries[i].origin;
        entries[i] = std::move(e);
      }
      return 1;
    }});
  }
  stored = CfgChangePrinterListsIn(user, section, changes) == CFG_LIST_STORED && stored;
  return stored ? 0 : 1;
}

// ---- Client-side copies ----

BOOL InstRefreshClientCopy(HANDLE printer, const WCHAR* iniGiven, const WCHAR* sectionGiven) {
  // 1.
  WCHAR ini[kPathChars] = {}, section[kSectionChars] = {};
  if (iniGiven) kvp::WCopy(ini, kPathChars, iniGiven);
  else if (!IniPath(ini, 0, printer)) return FALSE;
  if (sectionGiven) kvp::WCopy(section, kSectionChars, sectionGiven);
  else if (!SectionOf(printer, section)) return FALSE;
  // 2.
  DWORD v = 0;
  int comparison = ReadVersion(section, ini, &v) ? StgCompareVersions(v, kModelRstVersion) : STG_VERSION_INCOMPATIBLE;
  WCHAR installed[32] = {};
  Read(section, u"DrvInstVersion", ini, installed, 32);
  if (comparison == STG_VERSION_CURRENT && kvp::WEqualI(kvp::WView(installed), kvp::WView(kDriverVersion)))
    return TRUE;
  if (comparison == STG_VERSION_INCOMPATIBLE && !InstSetupPrinter(printer, nullptr, INST_SETUP_CLIENT)) return FALSE;
  ContextHolder c(printer, kCheckFlags);
  SETTING_CONTEXT* ctx = c.ctx;
  if (!ctx) return FALSE;
  UiJcSyncAtConversion(ctx);
  // 3. - 5.
  if (comparison == STG_VERSION_MIGRATE) {
    // A copy whose lists could not be brought up to date keeps its older version: the next check makes
    // the migration again.
    if (!ModelFilesInstalled(ctx) || !InstRefreshPrinterLists(printer, ctx) ||
        !InstWritePrinterIniSection(printer, 0, 1, ctx))
      return FALSE;
    RebuildDefaultCopyIfLocked(ctx);
  } else if (comparison == STG_VERSION_CURRENT) {
    if (!ModelFilesInstalled(ctx) || !InstWritePrinterIniSection(printer, 0, 1, ctx)) return FALSE;
  }
  // 6. The versions in one replacement: a copy records both or neither.
  CfgIniWrites versions;
  versions.Add(section, u"RstVersion", kModelRstVersionText);
  versions.Add(section, u"DrvInstVersion", DriverVersion(ctx));
  if (!versions.Write(ini)) return FALSE;
  KvGoOnAfterFailure(InstSecureDataFolder(ctx), kSecuredBySetUp);
  return TRUE;
}

int InstCheckClientDataDir(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!StgIsNt5OrLater() || !UiIsServerPrinterInfo(info)) return 1;
  WCHAR dir[kPathChars] = {};
  switch (CfgGetPrinterDataDir(printer, u"_ZARNDirectoryClient", dir, kPathChars)) {
    case -1: return 0;
    case 1: return InstRefreshClientCopy(printer, nullptr, nullptr) ? 1 : 0;
    default: return 1;
  }
}

// ---- The installation check ----

namespace {

int EnsureClientConnection(HANDLE printer, const PRINTER_INFO_2W* info) {
  WCHAR section[kSectionChars] = {}, machine[kPathChars] = {};
  InstCopyPrinterNameFromInfo(nullptr, section, kSectionChars, info);
  if (!section[0] || !InstGetDriverIniPathForPrinter(machine, nullptr, 0, printer, info)) return -1;
  if (CfgIniGetInt(section, u"BatchInstallDone", 0, machine) != 0) {
    WCHAR installed[32] = {};
    Read(section, u"DrvInstVersion", machine, installed, 32);
    if (kvp::WEqualI(kvp::WView(installed), kvp::WView(kDriverVersion))) return -1;
    bool refreshed = true;
    {
      ContextHolder c(printer, STG_CF_ASSUME_ADMIN);
      if (c.ctx) {
        refreshed = ModelFilesInstalled(c.ctx) && InstRefreshPrinterLists(nullptr, c.ctx) != 0;
        KvGoOnAfterFailure(InstSecureDataFolder(c.ctx), kSecuredBySetUp);
      }
    }
    // Lists that could not be refreshed leave the version unrecorded, so the next check refreshes them.
    if (!refreshed) return 0;
    if (!CfgIniWriteString(section, u"DrvInstVersion", kDriverVersion, machine)) return 0;
    return -1;
  }
  {
    UI_SETUP_SCOPE setup;
    if (!InstSetupPrinter(printer, nullptr, INST_SETUP_CLIENT_KEEP)) return 0;
  }
  // The stamp and version go only after a set-up whose client steps stored what they make.
  if (!InstStampInstall(printer, 1, 0) || !CfgIniWriteString(section, u"DrvInstVersion", kDriverVersion, machine))
    return 0;
  if (!InstCopyToUserIni(printer) || !InstCheckUserIniVersion(printer, 1) ||
      InstCopyBatchInstallToUser(printer, info) == 1)
    return 0;
  return -1;
}

}  // namespace

int InstEnsureInstalled(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* given) {
  // 1.
  InfoHolder holder(printer, given);
  const PRINTER_INFO_2W* info = holder.info;
  // The steps below write the printer's stores (its client connection brought up to date, the user's copies
  // made): the printer is held for them as by every other road that sets it up, so that two threads of this
  // process checking one printer at once never interleave their writes.
  INST_PRINTER_HOLD held(info && info->pPrinterName ? info->pPrinterName : u"");
  // 2. On the information fetched in step 1 when the caller gave none: a client connection is brought
  // up to date by every caller that asks for it, not only those that had the information at hand.
  if ((flags & 1) && info && UiIsServerPrinterInfo(info)) {
    int r = EnsureClientConnection(printer, info);
    if (r == 0) return 0;
  }
  // 3.
  if (!StgIsTerminalServerCached(printer)) return InstCheckClientDataDir(printer, info);
  // 4.
  WCHAR profile[kPathChars] = {};
  if (!InstGetUserProfileDir(profile, kPathChars, printer)) return 1;
  int tsState;
  {
    inst::SharedFilesLock lock;
    tsState = InstGetTsIniState(printer, info);
    if (tsState == 2) tsState = InstCorrectTsIni(printer, info);
  }
  if (tsState == 1) return 0;
  WORD state = 0;
  if (!InstGetUserInstallState(printer, &state, info)) return 0;
  if (state == 5) {
    if (!InstStampInstall(printer, 1, 0)) return 0;
    state = 1;
  }
  if (tsState == 3) state = 1;
  if (state == 1) {
    if (!InstCopyToUserIni(printer)) return 0;
    if (!InstCheckUserIniVersion(printer, 1)) return 0;
    if (InstCopyBatchInstallToUser(printer, info) == 1) return 0;
  } else if (state == 2 || state == 3) {
    if (!InstCheckUserIniVersion(printer, state)) return 0;
    if (InstCopyBatchInstallToUser(printer, info) == 1) return 0;
  }
  return 1;
}

int InstCheckInstalled(HANDLE printer) { return InstEnsureInstalled(printer, 1, nullptr); }

// ---- The printer's section of the driver INI ----

BOOL InstWritePrinterIniSectionEx(HANDLE printer, DWORD, int kind, SETTING_CONTEXT* given, int perUser) {
  WCHAR model[kPathChars] = {};
  InstGetModelIniPathForPrinter(printer, model, nullptr);
  SETTING_CONTEXT* ctx = given;
  bool own = false;
  if (!ctx) {
    WCHAR done[16] = {};
    CfgIniGetString(u"BatchInstallDone", u"BatchInstallDone", u"", done, 16, model);
    if (kind == 1 && done[0]) return TRUE;
    ctx = StgCreateContext(printer, printer, nullptr, STG_KIND_UI);
    if (!ctx) return FALSE;
    own = true;
  }
  // The set-up of a printer whose name is one of the driver INI's own sections is refused before it writes
  // there: the printer's keys would go into the driver's section, and the driver's lists would show as the
  // printer's. Its section keeps the printer's name, as every stored INI has it, so the name is refused.
  if (kind == 0 && perUser == 0 && CfgIsDriverSectionName(CfgGetPrinterName(ctx))) {
    if (own) StgReleaseContext(ctx, STG_RELEASE_GENERAL);
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  WCHAR target[kPathChars] = {};
  if (perUser == 1) kvp::WCopy(target, kPathChars, CfgGetIniPath(ctx));
  else
    CfgMakeDataFilePath(target, kPathChars, ctx->model && ctx->model->driverIniName ? ctx->model->driverIniName
                                                                                     : u"kvdrvset.ini",
                        ctx);
  BOOL ok = target[0] && model[0];
  DWORD error = ERROR_SUCCESS;
  if (ok) {
    // The version, the printer information and the default sizes go into the target in one replacement
    // (the list sections are written and announced on their own first). Each step's failure is the
    // answer's, the first one's cause its error.
    CfgIniWrites writes;
    auto failed = [&error] {
      if (error == ERROR_SUCCESS) error = KvStoreFailureCause();
    };
    SetLastError(ERROR_SUCCESS);
    int step = kind == 1 ? InstCopyRstVersion(target, model, ctx, &writes) : InstCopyListSections(target, model, ctx);
    if (!step) failed();
    // Lists brought up to the model's are current: the version goes with them, or every later set-up
    // (each printer added) would take the lists for old and bring them in again.
    if (kind != 1 && step) KvGoOnAfterFailure(InstCopyRstVersion(target, model, ctx, &writes), kCollected);
    KvGoOnAfterFailure(InstCopyPrinterInformation(nullptr, target, model, &writes), kCollected);
    SetLastError(ERROR_SUCCESS);
    const bool sizes = InstCopyDefaultFreeSizes(target, model, ctx, &writes) >= 0;
    if (!sizes) failed();
    // The version and the printer information, when the sizes did not take them in their replacement.
    SetLastError(ERROR_SUCCESS);
    if (sizes && !writes.Write(target)) failed();
    ok = error == ERROR_SUCCESS ? TRUE : FALSE;
  }
  if (own) StgReleaseContext(ctx, STG_RELEASE_GENERAL);
  if (error != ERROR_SUCCESS) SetLastError(error);
  return ok;
}

BOOL InstWritePrinterIniSection(HANDLE printer, DWORD ignored, int kind, SETTING_CONTEXT* ctx) {
  return InstWritePrinterIniSectionEx(printer, ignored, kind, ctx, 0);
}
