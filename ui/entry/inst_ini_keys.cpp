// The printer's keys of the driver INI (from a key table), the lists merged into another INI, the repair
// of incomplete custom-size and stamp entries, and the refresh of a printer's lists. Every list changes
// through the one path that writes a list whole.
#include "inst_lists.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "config/printer_data.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "features/fm_modules.h"
#include "inst_bundles.h"
#include "inst_data_folder.h"
#include "inst_ini_util.h"
#include "inst_install_state.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "ui_paths.h"
#include "ui_printer_data.h"

using inst::kPathChars;

namespace {

struct DRIVER_INI_KEY {
  const WCHAR* key;
  int kind;  // 0 from the model INI, 1 default bundle, 2 pack-install mark, 3 and 4 batch bundle
};

constexpr DRIVER_INI_KEY kDriverIniKeys[] = {
    {u"MergeKey", 0},
    {u"MergeSubKey", 0},
    {u"MergeFilePath", 0},
    {u"MergeFileName", 0},
    {u"DrvDefJobMergeFileName", 0},
    {u"DrvDefJobMergeFileExt", 0},
    {u"DrvDefJobMergePath", 0},
    {u"APIJobMergeFileName", 0},
    {u"APIJobMergePath", 0},
    {u"APIUseFlag", 0},
    {u"DriverJobMergeFileName", 0},
    {u"DriverJobMergePath", 0},
    {u"SAVEPrnMethod", 0},
    {u"SAVEACT_FILEMERGEPRINT", 0},
    {u"APIAPLName", 0},
    {u"APIAPLInfo", 0},
    {u"DefaultRst", 1},
    {u"PresetRefresh", 2},
    {u"DefaultRst", 3},
    {u"BatchInstRst", 3},
    {u"BatchInstRst", 4},
    {u"DrvDefPreviewPath", 0},
};
static_assert(sizeof kDriverIniKeys / sizeof kDriverIniKeys[0] == 22);

constexpr WORD kFreeSizeIds[] = {sid::wdmFreeSizeName, sid::wdmFreeSizeWidth, sid::wdmFreeSizeLength,
                                 sid::wdmFreeSizeTray, sid::wdmFreeSizeOrient};
constexpr WORD kStampIds[] = {
    sid::rdmWmKind,      sid::wdmWmOpaque,    sid::wdmWmUnit,     sid::wdmWmDensity,     sid::wdmWmEffect,
    sid::wdmWmPosi,      sid::wdmWmPosiTile,  sid::wdmWmPage,     sid::wdmWmStartPage,   sid::wdmWmEndPage,
    sid::wdmWmAngle,     sid::rdmWmID,        sid::wdmWmFontName, sid::wdmWmFontPoint,   sid::wdmWmColor,
    sid::wdmWmColorR,    sid::wdmWmColorG,    sid::wdmWmColorB,   sid::wdmWmFontStyle,   sid::wdmWmFontScale,
    sid::wdmWmChar,      sid::wdmWmImage,     sid::wdmWmCharName, sid::wdmWmImageName,   sid::wdmWmFont,
    sid::wdmWMPrinterStamp2PlanePrint, sid::wdmWMFuncSelectOrder};
static_assert(sizeof kStampIds / sizeof kStampIds[0] == 27);

// The two keys the model INI keeps per operating-system family.
bool HasSystemSuffix(const WCHAR* key) {
  return kvp::WView(key) == u"DrvDefJobMergePath" || kvp::WView(key) == u"DrvDefPreviewPath";
}

bool Empty(const WCHAR* s) { return !s || !s[0]; }

// Counts read from another INI are bounded by what a list can hold.
int BoundedCount(int n) { return n < 0 ? 0 : (n > 0xFFFF ? 0xFFFF : n); }

// An entry of another file as the target takes it: "RstVersion" when it holds one, then every key of
// the table (empty where the source holds none). It stays the entry it is in that copy of the list: its
// identity goes with it (CFG_STORED_ENTRY::copied).
CFG_STORED_ENTRY EntryCopy(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& from, const WORD* ids, size_t count) {
  CFG_STORED_ENTRY e;
  e.copied = from.copied;
  e.copiedNext = from.copiedNext;
  if (const std::u16string* v = from.Find(CFG_SERIAL_KEY)) e.Set(CFG_SERIAL_KEY, *v);
  if (const std::u16string* v = from.Find(u"RstVersion"); v && !v->empty()) e.Set(u"RstVersion", *v);
  for (size_t k = 0; k < count; ++k) {
    const WCHAR* key = StgGetItemName(ctx, ids[k]);
    if (Empty(key)) continue;
    const std::u16string* v = from.Find(kvp::WView(key));
    e.Set(kvp::WView(key), v ? std::u16string_view(*v) : std::u16string_view());
  }
  return e;
}

// The stamps a list can hold.
constexpr int kMostStamps = 32;

// The change that merges the source's custom sizes (`offered`) into the target's: a slot the target
// holds is the user's (renamed, resized) and stays, a slot it does not hold yet takes the source's.
CfgListChange MergeCustomSizes(SETTING_CONTEXT* ctx, const std::vector<CFG_STORED_ENTRY>& offered) {
  return [ctx, &offered](std::vector<CFG_STORED_ENTRY>& entries) {
    for (size_t n = 0; n < entries.size() && n < offered.size(); ++n)
      if (entries[n].keys.empty() && !offered[n].keys.empty()) {
        const int origin = entries[n].origin;
        entries[n] = EntryCopy(ctx, offered[n], kFreeSizeIds, std::size(kFreeSizeIds));
        entries[n].origin = origin;
      }
    return 1;
  };
}

// What tells one stamp from another: its kind with its text or picture name.
std::u16string StampIdentity(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& stamp) {
  std::u16string id;
  for (WORD key : {sid::rdmWmKind, sid::wdmWmCharName, sid::wdmWmImageName}) {
    const WCHAR* name = StgGetItemName(ctx, key);
    if (Empty(name)) continue;
    if (const std::u16string* v = stamp.Find(kvp::WView(name))) id += *v;
    id += u'\n';
  }
  return id;
}

// The change that merges the source's stamps (`offered`) into the target's: every stamp the target holds
// stays (users add and edit them), and each source stamp the target does not hold yet is added after
// them, as far as the list has room; a target without stamps takes the source's.
CfgListChange MergeStamps(SETTING_CONTEXT* ctx, const std::vector<CFG_STORED_ENTRY>& offered) {
  const WCHAR* idKey = StgGetItemName(ctx, sid::rdmWmID);
  return [ctx, &offered, idKey](std::vector<CFG_STORED_ENTRY>& entries) {
    if (entries.empty()) {
      for (const CFG_STORED_ENTRY& e : offered) entries.push_back(EntryCopy(ctx, e, kStampIds, std::size(kStampIds)));
      return 1;
    }
    std::vector<std::u16string> present;
    for (const CFG_STORED_ENTRY& e : entries) present.push_back(StampIdentity(ctx, e));
    for (const CFG_STORED_ENTRY& e : offered) {
      if (entries.size() >= size_t(kMostStamps)) break;
      std::u16string id = StampIdentity(ctx, e);
      if (std::find(present.begin(), present.end(), id) != present.end()) continue;
      CFG_STORED_ENTRY added = EntryCopy(ctx, e, kStampIds, std::size(kStampIds));
      // The stamp's number is its place in the list.
      WCHAR number[16] = {};
      inst::FormatKey(number, 16, "%d", int(entries.size()));
      if (!Empty(idKey)) added.Set(kvp::WView(idKey), kvp::WView(number));
      entries.push_back(std::move(added));
      present.push_back(std::move(id));
    }
    return 1;
  };
}

// Whether an entry lacks the key of a setting (holds none, or an empty one); a setting without a key
// name is never lacking.
bool Lacks(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& entry, WORD id) {
  const WCHAR* key = StgGetItemName(ctx, id);
  if (Empty(key)) return false;
  const std::u16string* v = entry.Find(kvp::WView(key));
  return !v || v->empty();
}

// A custom-size slot that lacks its size, tray or orientation.
bool SizeIncomplete(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& slot) {
  for (WORD id : {sid::wdmFreeSizeWidth, sid::wdmFreeSizeLength, sid::wdmFreeSizeTray, sid::wdmFreeSizeOrient})
    if (Lacks(ctx, slot, id)) return true;
  return false;
}

// A stamp that lacks a key of the table: the text keys count for a text stamp (kind 1) only, the
// picture keys for a picture stamp (kind 2) only.
bool StampIncomplete(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& stamp) {
  const WCHAR* kindKey = StgGetItemName(ctx, sid::rdmWmKind);
  const std::u16string* kindText = Empty(kindKey) ? nullptr : stamp.Find(kvp::WView(kindKey));
  int kind = 0;
  for (char16_t c : kindText ? std::u16string_view(*kindText) : std::u16string_view()) {
    if (c < u'0' || c > u'9' || kind > 0xFFFF) break;
    kind = kind * 10 + (c - u'0');
  }
  for (WORD id : kStampIds) {
    if (!Lacks(ctx, stamp, id)) continue;
    if (id == sid::wdmWmChar || id == sid::wdmWmCharName) {
      if (kind == 1) return true;
    } else if (id == sid::wdmWmImage || id == sid::wdmWmImageName) {
      if (kind == 2) return true;
    } else {
      return true;
    }
  }
  return false;
}

// The custom sizes' repair: each slot that lacks a key takes the model's slot, composed into `repaired`
// (slot and entry); a slot stored whole stays as the user left it. Nothing when the model gives no full
// set of slots. False when a slot could not be composed (the last error says why).
bool RepairCustomSizes(SETTING_CONTEXT* ctx, std::vector<std::pair<size_t, CFG_STORED_ENTRY>>* repaired) {
  if (FmCustomSizeCount(ctx) != CFG_LIST_FREE_SIZES.most) return true;
  const std::vector<CFG_STORED_ENTRY> sizes = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES);
  std::vector<int> broken;
  for (size_t n = 0; n < sizes.size() && n < size_t(CFG_FREE_SIZE_USER_SLOTS); ++n)
    if (SizeIncomplete(ctx, sizes[n])) broken.push_back(int(n));
  if (broken.empty()) return true;
  if (!StgPushUndo(ctx)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  bool whole = true;
  for (size_t i = 0; i < broken.size() && whole; ++i) {
    FmLoadCustomSizeByIndex(ctx, broken[i]);
    CFG_STORED_ENTRY entry;
    whole = CfgComposeStoredEntry(ctx, CFG_LIST_FREE_SIZES, broken[i], CFG_TRANSFER_FREE_SIZE, &entry) != 0;
    repaired->emplace_back(size_t(broken[i]), std::move(entry));
  }
  StgPopUndo(ctx, 1);
  if (!whole) SetLastError(ERROR_WRITE_FAULT);
  return whole;
}

// The stamps' repair, of what is damaged only: a stamp that lacks a key is composed again from the
// model's stamp of its number with its own keys over it, and a stamp stored whole stays as the user left
// it. The list keeps its length: a stamp the user deleted is not brought back, and the model's stamps
// beyond the list's are not added. Only a list never stored (its count key not in the file at all) takes
// the model's stamps; one the user emptied stays empty. The list as read into `read`, the list repaired
// into `repaired` (both empty when nothing needs the repair). False when a stamp could not be composed
// (the last error says why).
//
// The stamp's settings compose only the keys of the watermark settings; the list's other keys (the
// two-plane print) are kept as the stamp holds them, else taken from the model's stamp: a stamp composed
// alone would lack them and read as needing the repair again at every set-up.
bool RepairStamps(SETTING_CONTEXT* ctx, const WCHAR* model, const WCHAR* region, std::vector<CFG_STORED_ENTRY>* read,
                  std::vector<CFG_STORED_ENTRY>* repaired) {
  const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx, CFG_LIST_STAMPS);
  std::vector<bool> broken(stamps.size());
  bool repair = false;
  for (size_t i = 0; i < stamps.size(); ++i) repair = (broken[i] = StampIncomplete(ctx, stamps[i])) || repair;
  const bool neverStored = stamps.empty() && !inst::HasKey(region, CFG_LIST_STAMPS.countKey, CfgGetIniPath(ctx));
  if (!repair && !neverStored) return true;
  const int offered = std::min(BoundedCount(CfgIniGetInt(region, u"StampCount", 0, model)), kMostStamps);
  const int total = neverStored ? offered : int(stamps.size());
  const std::vector<CFG_STORED_ENTRY> modelStamps = CfgReadStoredListIn(ctx, model, CFG_LIST_STAMPS);
  std::vector<CFG_STORED_ENTRY> composed;
  bool whole = true;
  StgPushUndo(ctx);
  for (int i = 0; i < total && whole; ++i) {
    if (size_t(i) < stamps.size() && !broken[size_t(i)]) {
      composed.push_back(stamps[size_t(i)]);
      continue;
    }
    const size_t from = size_t(i < offered ? i : 0);
    FmLoadModelStamp(ctx, int(from));
    CfgLoadStamp(ctx, i);
    CFG_STORED_ENTRY entry, settings;
    if (from < modelStamps.size()) entry = EntryCopy(ctx, modelStamps[from], kStampIds, std::size(kStampIds));
    if (size_t(i) < stamps.size()) {
      // The stamp keeps its identity and its place's origin; its own keys go over the model's.
      entry.origin = stamps[size_t(i)].origin;
      for (const auto& [key, value] : stamps[size_t(i)].keys)
        if (!value.empty()) entry.Set(key, value);
    }
    whole = CfgComposeStoredEntry(ctx, CFG_LIST_STAMPS, i, CFG_TRANSFER_STAMP, &settings) != 0;
    for (const auto& [key, value] : settings.keys) entry.Set(key, value);
    composed.push_back(std::move(entry));
  }
  StgPopUndo(ctx, 1);
  if (!whole) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  *read = stamps;
  *repaired = std::move(composed);
  return true;
}

}  // namespace

int InstWriteDriverIniKeys(SETTING_CONTEXT* ctx, int mode, const WCHAR* value) {
  if (!ctx) return 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* printer = CfgGetPrinterName(ctx);
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (Empty(ini) || Empty(printer) || ((mode == 0 || mode == 2) && Empty(region))) return 0;
  WCHAR target[kPathChars] = {}, section[kPathChars + 1] = {};
  kvp::WCopy(target, kPathChars, ini);
  kvp::WCopy(section, kPathChars + 1, printer);
  // The keys of one call go into the file in one replacement, whose answer is the call's.
  CfgIniWrites writes;
  if (mode == 0 || mode == 2) {
    const WCHAR* model = CfgGetModelIniPath(ctx);
    const WCHAR* suffix = StgIsNt5OrLater() ? u"2k" : u"nt";
    for (const DRIVER_INI_KEY& row : kDriverIniKeys) {
      if (row.kind == 0) {
        WCHAR modelKey[64] = {}, v[kPathChars] = {};
        if (HasSystemSuffix(row.key)) inst::Join(modelKey, 64, {kvp::WView(row.key), kvp::WView(suffix)});
        else kvp::WCopy(modelKey, 64, row.key);
        CfgIniGetString(region, modelKey, u"", v, kPathChars, model);
        // A refresh writes only what the model INI leaves empty (so emptying that key here).
        if (mode == 0 || !v[0]) writes.Add(section, row.key, v);
      } else if (row.kind == 2) {
        DWORD refresh = 0;
        bool on = mode == 2 ||
                  (CfgGetPrinterDataValue(ctx->printer, &refresh, sizeof refresh, u"PresetRefresh") && refresh != 0);
        writes.Add(section, row.key, on ? u"1" : u"0");
      }
    }
  } else if (mode == 1) {
    for (const DRIVER_INI_KEY& row : kDriverIniKeys)
      if (row.kind == 1) writes.Add(section, row.key, value);
  } else if (mode == 3 || mode == 4) {
    for (const DRIVER_INI_KEY& row : kDriverIniKeys)
      if (row.kind == 3 || row.kind == 4) writes.Add(section, row.key, value);
  }
  SetLastError(ERROR_SUCCESS);
  if (!writes.Write(target)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  // The device settings a set-up or refresh stores with the keys; a save that failed stored none.
  if ((mode == 0 || mode == 2) && !CfgSaveDeviceSettingsAll(ctx->printer, ctx)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  return 1;
}

int InstRefreshDriverIniKeys(SETTING_CONTEXT* ctx) { return InstWriteDriverIniKeys(ctx, 2, nullptr); }

int InstWriteUserJobPaths(HANDLE printer) {
  WCHAR ini[kPathChars] = {}, section[kPathChars + 1] = {}, folder[kPathChars] = {};
  if (!CfgGetIniPathForPrinter(ini, kPathChars, 1, printer) || !ini[0]) return 0;
  InstGetPrinterNameCopy(printer, section, kPathChars + 1);
  if (!section[0]) return 0;
  CfgGetUserDataDirForPrinter(folder, kPathChars, printer);
  // Both paths in one replacement of the file.
  CfgIniWrites writes;
  WCHAR path[kPathChars] = {};
  if (inst::Join(path, kPathChars, {kvp::WView(folder), u"\\KVP"})) writes.Add(section, u"DrvDefJobMergePath", path);
  if (inst::Join(path, kPathChars, {kvp::WView(folder), u"\\PREVIEW"})) writes.Add(section, u"DrvDefPreviewPath", path);
  return writes.Write(ini) ? 1 : 0;
}

int InstCopyListSections(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx) {
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!target || !source || Empty(CfgGetPrinterName(ctx)) || Empty(region)) return 0;
  // 1.
  int absent = 0;
  if (CfgIniFileExists(target) && !InstRstVersionDiffers(target, 0, &absent, ctx)) {
    STG_CMM_LIMITS_ARG event{source, target, 1, 0};
    StgBroadcastModuleEvent(ctx, 15, &event);
    if (!event.error) return 1;
    SetLastError(DWORD(event.error));
    return 0;
  }
  // 2. - 4.
  return InstCopyListSectionsAlways(target, source, ctx);
}

int InstCopyListSectionsAlways(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx) {
  if (!target || !source || Empty(CfgGetPrinterName(ctx)) || Empty(CfgGetRegionSection(ctx))) return 0;
  // The lists the target holds are what users stored: the source adds what they lack, never replaces.
  // The custom sizes, the stamps and the colour-matching profiles with their limits go in together, in one
  // replacement of the target, or not at all; lists that could not be stored fail the copy.
  const std::vector<CFG_STORED_ENTRY> sizes = CfgReadStoredListIn(ctx, source, CFG_LIST_FREE_SIZES);
  const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredListIn(ctx, source, CFG_LIST_STAMPS);
  std::vector<CFG_LIST_CHANGE> changes;
  if (!sizes.empty()) changes.push_back({&CFG_LIST_FREE_SIZES, MergeCustomSizes(ctx, sizes)});
  if (!stamps.empty()) changes.push_back({&CFG_LIST_STAMPS, MergeStamps(ctx, stamps)});
  CfgIniWrites limits;
  STG_CMM_LIMITS_ARG event{source, target, 1, 0, &changes, &limits};
  StgBroadcastModuleEvent(ctx, 15, &event);
  if (event.error) {
    SetLastError(DWORD(event.error));
    return 0;
  }
  const int lists = CfgChangeStoredLists(ctx, changes, target, &limits);
  if (lists == CFG_LIST_STORED) return 1;
  const DWORD error = GetLastError();
  SetLastError(error ? error : ERROR_WRITE_FAULT);
  return 0;
}

int InstCopyRstVersion(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx, CfgIniWrites* into) {
  const WCHAR* region = CfgGetRegionCode(ctx);
  if (!target || !source || Empty(region)) return 0;
  WCHAR v[kPathChars] = {};
  CfgIniGetString(region, u"RstVersion", u"", v, kPathChars, source);
  if (into) return into->Add(region, u"RstVersion", v) ? 1 : 0;
  return CfgIniWriteString(region, u"RstVersion", v, target) ? 1 : 0;
}

int InstCopyDefaultFreeSizes(const WCHAR* target, const WCHAR* modelIni, SETTING_CONTEXT* ctx,
                             CfgIniWrites* pending) {
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!target || !modelIni || Empty(region)) return 0;
  // 1.
  WCHAR defaults[kPathChars] = {};
  if (!InstGetModelDefaultRst(defaults, ctx) || !defaults[0]) return 0;
  InstMakeDriverRelativePath(defaults, nullptr, ctx);
  // 2. Each slot the model names takes the values the defaults hold for it, in one replacement of the
  // target with the writes collected before (none when the target holds them all already).
  const int n = std::min(BoundedCount(CfgIniGetInt(region, u"FreeSizeCount", 0, modelIni)), CFG_LIST_FREE_SIZES.most);
  const std::vector<CFG_STORED_ENTRY> offered = CfgReadStoredListIn(ctx, defaults, CFG_LIST_FREE_SIZES);
  const int r = CfgChangeStoredListIn(
      ctx, target, CFG_LIST_FREE_SIZES,
      [&](std::vector<CFG_STORED_ENTRY>& entries) {
        for (int i = 0; i < n && size_t(i) < offered.size() && size_t(i) < entries.size(); ++i)
          for (WORD id : kFreeSizeIds) {
            const WCHAR* key = StgGetItemName(ctx, id);
            const std::u16string* v = Empty(key) ? nullptr : offered[i].Find(kvp::WView(key));
            if (v && !v->empty()) entries[i].Set(kvp::WView(key), *v);
          }
        return 1;
      },
      nullptr, pending);
  if (r != CFG_LIST_STORED) return -1;
  // 3.
  // A mark not written fails the copy with its cause: the set-up that answers done leaves the mark.
  return InstIniWriteKeepTime(u"BatchInstallDone", u"BatchInstallDone", u"1", modelIni) ? 1 : -1;
}

int InstCopyPrinterInformation(const WCHAR*, const WCHAR* target, const WCHAR* source, CfgIniWrites* into) {
  WCHAR v[kPathChars] = {};
  CfgIniGetString(u"PrinterInformation", u"KAVROINFO", u"", v, kPathChars, source);
  if (into) return into->Add(u"PrinterInformation", u"KAVROINFO", v) ? 1 : 0;
  return CfgIniWriteString(u"PrinterInformation", u"KAVROINFO", v, target) ? 1 : 0;
}

int InstRepairListEntries(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  const WCHAR* iniPath = CfgGetIniPath(ctx);
  const WCHAR* modelPath = CfgGetModelIniPath(ctx);
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (Empty(iniPath) || Empty(modelPath) || Empty(CfgGetPrinterName(ctx)) || Empty(region)) return 0;
  WCHAR model[kPathChars] = {}, regionSection[kPathChars] = {};
  kvp::WCopy(model, kPathChars, modelPath);
  kvp::WCopy(regionSection, kPathChars, region);
  // 1. - 2. Both repairs composed first, then stored together in one replacement, or neither.
  std::vector<std::pair<size_t, CFG_STORED_ENTRY>> sizes;
  std::vector<CFG_STORED_ENTRY> stampsRead, stamps;
  SetLastError(ERROR_SUCCESS);
  if (!RepairCustomSizes(ctx, &sizes) || !RepairStamps(ctx, model, regionSection, &stampsRead, &stamps)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  std::vector<CFG_LIST_CHANGE> changes;
  if (!sizes.empty())
    changes.push_back({&CFG_LIST_FREE_SIZES, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                         for (const auto& [slot, entry] : sizes)
                           if (slot < entries.size()) entries[slot].keys = entry.keys;
                         return 1;
                       }});
  // A stamp list another process changed since it was read is left to that change.
  if (!stamps.empty())
    changes.push_back({&CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
                         if (entries == stampsRead) entries = stamps;
                         return 1;
                       }});
  const int r = CfgChangeStoredLists(ctx, changes);
  if (!stamps.empty()) CfgPresetSnapshot(ctx, nullptr, 3);
  if (r == CFG_LIST_STORED) return 1;
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
  return 0;
}

int InstRefreshPrinterLists(HANDLE printer, SETTING_CONTEXT* ctx) {
  // The first failed write's cause is the answer's; the later steps still run, so that what can be
  // brought up to date is.
  DWORD error = ERROR_SUCCESS;
  SetLastError(ERROR_SUCCESS);
  if (printer && UiIsLocalPrinterHandle(printer) && !UiSaveDeviceSettings(printer, ctx))
    error = KvStoreFailureCause();
  if (!InstRefreshDriverIniKeys(ctx) && error == ERROR_SUCCESS)
    error = KvStoreFailureCause();
  // Each list is written again by what it holds as stored now; the first that could not be stored gives
  // its cause.
  for (int (*resave)(SETTING_CONTEXT*) : {FmResavePresets, FmResaveQualityEntries, FmResaveWatermarks, FmResaveCustomSizes}) {
    SetLastError(ERROR_SUCCESS);
    if (!resave(ctx) && error == ERROR_SUCCESS) error = KvStoreFailureCause();
  }
  if (error == ERROR_SUCCESS) return 1;
  SetLastError(error);
  return 0;
}
