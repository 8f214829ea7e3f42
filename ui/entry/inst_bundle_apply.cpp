// Bundles applied at set-up: the bundle the batch file names (identifiers and authentication values set
// by the batch file survive it), the model's default bundle, the loaders of a bundle's settings, custom
// sizes and stamps, the tests and readers of the bundle and default-settings file names, and the device
// part written into the model's default settings file.
#include "inst_bundles.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "config/printer_name_swap.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "driverdata/dfc_internal.h"
#include "features/fm_modules.h"
#include "inst_batch.h"
#include "inst_data_folder.h"
#include "inst_default_presets.h"
#include "inst_ini_util.h"
#include "inst_lists.h"
#include "inst_setup.h"
#include "inst_work.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "ui_jobctl.h"
#include "ui_paths.h"
#include "ui_settings_file.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr DWORD kReadDeviceFlags = CFG_TRANSFER_READ | CFG_TRANSFER_RESTORE_FILE;
// Job-control items a batch bundle sends; 0x1 (the user code) joins when the bundle brings a code.
constexpr DWORD kBundleItems = 14494;
constexpr DWORD kUserCodeItem = 0x1;
constexpr int kUserCodeChars = 10;

// The text of a setting (up to 260 characters) and its putting back.
struct KeptText {
  WORD id;
  WCHAR text[kPathChars + 1] = {};
  KeptText(SETTING_CONTEXT* ctx, WORD setting) : id(setting) {
    ITEM_DESC* row = StgFindItem(ctx, id);
    if (row && StgTypeLength(row->type) <= kPathChars) StgGetString(ctx, row, text);
  }
  void Restore(SETTING_CONTEXT* ctx) const {
    if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text);
  }
};

void ReadDeviceRanges(const WCHAR* file, const WCHAR* region, SETTING_CONTEXT* ctx) {
  WCHAR keys[kPathChars + 1] = {};
  CfgTransferDeviceRange(file, kReadDeviceFlags, ctx, region, keys, 10001, 10434);
  CfgTransferDeviceRange(file, kReadDeviceFlags, ctx, region, keys, 1453, 1543);
}

// 1 when the bundle's region section holds a user code of digits only (up to nine characters).
bool BundleHasUserCode(const WCHAR* file, const WCHAR* region, SETTING_CONTEXT* ctx) {
  const WCHAR* key = StgGetItemName(ctx, sid::rdmUserCode);
  if (!key || !key[0]) return false;
  WCHAR code[kUserCodeChars] = {};
  CfgIniGetString(region, key, u"", code, kUserCodeChars, file);
  if (!code[0]) return false;
  char ansi[4 * kUserCodeChars] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, code, -1, ansi, sizeof ansi, nullptr, nullptr);
  return n > 1 && dfc::DfcIsDigits(ansi);
}

// false when the setting could not be written to printer data (the last error says why).
bool WritePrinterDataSetting(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  return !row || CfgWritePrinterDataSetting(ctx->printer, ctx, row);
}

// Why a batch install goes on after a key or mark of it could not be written.
constexpr const char kBundleApplied[] =
    "the batch install's answer is whether its bundle was applied, which decides whether the default bundle "
    "is applied instead; a key or mark that could not be written keeps what it held before, and the set-up's "
    "own steps that follow write the printer's keys again and fail when they cannot";

}  // namespace

int InstIsSettingsFilePath(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  DWORD base = 0;
  CfgFindBaseName(path, &base);
  return base > 0 && CfgHasShortExtension(path) && CfgFileExists(path) ? 1 : 0;
}

int InstIsBundleFile(const WCHAR* path) {
  if (!path) return 0;
  DWORD length = 0;
  const WCHAR* ext = CfgFindExtension(path, &length);
  if (!ext || length != 3 || !kvp::WEqualI(std::u16string_view(ext, 3), u"rsb")) return 0;
  return CfgIniFileExists(path) ? 1 : 0;
}

int InstGetModelDefaultRst(WCHAR* dst, SETTING_CONTEXT* ctx) {
  if (!dst) return 0;
  dst[0] = 0;
  const WCHAR* modelIni = CfgGetModelIniPath(ctx);
  const WCHAR* section = CfgGetRsdSection(ctx);
  if (!modelIni || modelIni[0] == 0 || modelIni[1] != u':' || !section) return 0;
  CfgIniGetString(section, u"DefaultRst", u"", dst, kPathChars, modelIni);
  return dst[0] ? 1 : 0;
}

int InstIsSafeDriverRelativeName(const WCHAR* name) {
  if (!name) return 0;
  if (CfgIsAbsolutePath(name) || (name[0] && name[1] == u':')) return 1;
  std::u16string_view v(name);
  size_t start = 0;
  for (;;) {
    size_t end = v.find_first_of(u"\\/", start);
    std::u16string_view part = v.substr(start, end == v.npos ? v.npos : end - start);
    if (part == u"..") return 0;
    if (end == v.npos) return 1;
    start = end + 1;
  }
}

int InstResolveDriverRelativePath(WCHAR* path, SETTING_CONTEXT* ctx) {
  if (!path || !path[0] || !InstIsSafeDriverRelativeName(path)) return 0;
  InstMakeDriverRelativePath(path, nullptr, ctx);
  return path[1] == u':' || CfgIsAbsolutePath(path) ? 1 : 0;
}

bool InstSaveDefaultRstDevice(SETTING_CONTEXT* ctx) {
  WCHAR path[kPathChars + 1] = {};
  if (!InstGetModelDefaultRst(path, ctx)) return true;
  if (!InstResolveDriverRelativePath(path, ctx)) return true;
  const WCHAR* section = CfgGetRsdSection(ctx);
  if (!section) return true;
  return CfgWriteRstHeader(path, nullptr, ctx, section, 0) && CfgWriteDeviceRanges(path, 10, ctx, section);
}

int InstLoadBundleSettings(const WCHAR* file, DWORD, SETTING_CONTEXT* ctx) {
  if (!file || !ctx || !ctx->work) return 1;
  InstLoadSettingsFile(ctx->printer, file, CFG_TRANSFER_RESTORE_FILE, ctx);
  if (const WCHAR* region = CfgGetRsdSection(ctx)) ReadDeviceRanges(file, region, ctx);
  StgSetValue(ctx, sid::rdmPresentUIMode, StgGetValue(ctx, sid::rdmUIModeChange, nullptr) ? 1 : 0);
  return 1;
}

int InstLoadBundle(const WCHAR* file, const WCHAR* region, DWORD flags, SETTING_CONTEXT* ctx) {
  if (!file || !region || !ctx || !ctx->work) return 0;
  ReadDeviceRanges(file, region, ctx);
  int presets = CfgImportInstalledPresets(file, region, flags | CFG_IMPORT_ADD, ctx, 0, nullptr);
  int qualities = InstImportInstalledQualities(file, region, flags | CFG_IMPORT_ADD, ctx);
  return presets && qualities ? 1 : 0;
}

namespace {

// A bundle's custom-size slot brought into the working settings (nothing of it left from the slot
// before): whether the file holds it.
bool LoadBundleSlot(const WCHAR* file, int slot, SETTING_CONTEXT* ctx) {
  WCHAR section[CFG_FREE_SIZE_SECTION_CHARS] = {};
  CfgFormatFreeSizeSection(section, slot, 0, ctx);
  if (!section[0]) return false;
  if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmFreeSizeName)) StgSetString(ctx, row, u"");
  for (WORD id : {sid::wdmFreeSizeWidth, sid::wdmFreeSizeLength, sid::wdmFreeSizeTray, sid::wdmFreeSizeOrient})
    StgSetValue(ctx, id, 0);
  CfgPrinterNameSwap swap(ctx, section);
  return InstLoadSettingsFile(ctx->printer, file, CFG_TRANSFER_FREE_SIZE, ctx) != 0;
}

}  // namespace

int InstLoadBundleFreeSizes(const WCHAR* file, const WCHAR* region, SETTING_CONTEXT* ctx) {
  if (!file || !region || !ctx || !ctx->work) return 1;
  // Only the printer's own slots are taken, whatever count the file gives; the slots the file holds go
  // into the list together, in one replacement.
  int n = CfgIniGetInt(region, u"FreeSizeCount", 0, file);
  const int slots = CfgGetFreeSizeSlotCount(ctx);
  if (n > slots) n = slots;
  std::vector<int> offered;
  for (int i = 0; i < n; ++i) offered.push_back(i);
  return CfgSaveFreeSizesTaken(ctx, offered.data(), int(offered.size()),
                               [file](SETTING_CONTEXT* c, int slot) { return LoadBundleSlot(file, slot, c); });
}

int InstLoadBundleStamps(const WCHAR* file, const WCHAR* region, SETTING_CONTEXT* ctx) {
  if (!file || !region || !ctx || !ctx->work) return 1;
  int n = FmReadStampCount(file, region, ctx);
  // The scratch stamp and what lies beyond it are no stamps of the list.
  if (n > CFG_SCRATCH_STAMP) n = CFG_SCRATCH_STAMP;
  if (n <= 0) return 1;
  const uint64_t selected = StgGetValue(ctx, sid::rdmWmID, nullptr);
  const BYTE mark = StgGetDmStampMark(StgGetDevmode(ctx));
  // Each stamp the file holds is composed for its number and replaces the stamp of that number as the
  // list was read, by that stamp's identity (wherever another program moved it since), or goes after the
  // stamps stored then as the list's next entry; all go into the list together, in one replacement. A
  // stamp the file does not hold is not written: the previous stamp's values would stand in for it.
  struct Composed {
    int at;
    DWORD replaces;  // the identity of the stamp it replaces, 0 for a new one
    CFG_STORED_ENTRY entry;
  };
  std::vector<Composed> composed;
  std::vector<DWORD> read;
  bool whole = true, listRead = false;
  for (int i = 0, count = -1; i < n && whole; ++i) {
    if (!FmLoadStampEntry(file, i, ctx)) continue;
    if (!listRead) {
      read = CfgReadStoredListIds(ctx, CFG_LIST_STAMPS);
      count = int(read.size());
      listRead = true;
    }
    const int at = i < count ? i : count++;
    StgSetOptionValue(ctx, sid::rdmWmID, DWORD(at));
    CFG_STORED_ENTRY entry;
    whole = CfgComposeStoredEntry(ctx, CFG_LIST_STAMPS, at, CFG_TRANSFER_STAMP, &entry) != 0;
    composed.push_back({at, size_t(at) < read.size() ? read[size_t(at)] : 0, std::move(entry)});
  }
  int r = whole ? CFG_LIST_STORED : CFG_LIST_FAILED;
  if (whole && !composed.empty())
    r = CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
      for (const Composed& c : composed) {
        const int at = CfgFindEntry(entries, c.replaces);
        if (at < 0) {
          if (entries.size() < size_t(CFG_LIST_STAMPS.most)) entries.push_back(c.entry);
          continue;
        }
        // The stamp of that number takes the file's settings and stays the stamp it was.
        const std::u16string serial = *entries[size_t(at)].Find(CFG_SERIAL_KEY);
        entries[size_t(at)].keys = c.entry.keys;
        entries[size_t(at)].Set(CFG_SERIAL_KEY, serial);
      }
      return 1;
    });
  const DWORD error = whole ? GetLastError() : DWORD(ERROR_WRITE_FAULT);
  CfgPresetSnapshot(ctx, nullptr, 3);
  // The choice is given back with the mark it had.
  StgSetValue(ctx, sid::rdmWmID, selected);
  StgSetDmStampMark(StgGetDevmode(ctx), mark);
  SetLastError(error);
  return r == CFG_LIST_STORED ? 1 : 0;
}

int InstRunBatchInstall(WORD, SETTING_CONTEXT* ctx, int retry) {
  if (!ctx || !ctx->work || !ctx->store) return 0;
  WCHAR ini[kPathChars];
  const WCHAR* sectionName = CfgGetPresetSection(ctx);
  if (!sectionName || !InstGetBatchIniPathTo(ini, kPathChars)) return 0;
  const std::u16string section(kvp::WView(sectionName));
  // 1.
  const bool empty = !InstContextHasBatchSection(ctx);
  const bool terminal = StgIsTerminalServerCached(ctx->printer) != 0;
  bool pending = !empty;
  if (retry == 1 && terminal && CfgIniGetInt(section.c_str(), u"BatchInstallDone", 0, ini) != 0) pending = true;
  if (!pending) return 0;
  // 2.
  std::unique_ptr<SETTING_STORE> kept(new (std::nothrow) SETTING_STORE);
  if (!kept) return 0;
  // 3.
  WCHAR name[kPathChars] = {};
  const bool found = empty && terminal ? StgGetDefaultRstPath(name, ctx) != 0 : InstGetBatchDefaultRst(name, ctx) != 0;
  // 4.
  if (!found || !name[0]) {
    KvGoOnAfterFailure(InstWriteDriverIniKeys(ctx, 4, nullptr), kBundleApplied);
    return 0;
  }
  int result = 1;
  // 5. A relative name is taken only inside the driver folder.
  const WCHAR* regionName = CfgGetRsdSection(ctx);
  const std::u16string region(regionName ? kvp::WView(regionName) : std::u16string_view());
  if (region.empty() || !InstResolveDriverRelativePath(name, ctx) || !InstIsSettingsFilePath(name)) {
    KvGoOnAfterFailure(InstWriteDriverIniKeys(ctx, 4, nullptr), kBundleApplied);
    result = 0;
  } else {
    INST_WORK* work = InstWork(ctx);
    const BYTE bits = work ? work->batchAuthBits : 0;
    const bool authentication = StgIsModelFeatureOn(ctx, 0, 0) != 0;
    // 6.
    std::memcpy(kept.get(), ctx->store, sizeof(SETTING_STORE));
    const KeptText userId(ctx, sid::rdmUserID), owner(ctx, sid::rdmOwnerName);
    const KeptText networkKey(ctx, sid::wdmAuthenticationNetworkKey), authUser(ctx, sid::wdmAuthenticationUserName);
    const uint64_t mode = StgGetValue(ctx, sid::rdmPrnFuncAuthenticationMode, nullptr);
    const uint64_t secure = StgGetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, nullptr);
    // 7.
    InstLoadBundleSettings(name, 0, ctx);
    if (userId.text[0]) userId.Restore(ctx);
    if (owner.text[0]) owner.Restore(ctx);
    if (authentication && (bits & INST_BATCH_AUTH_KEY_SET)) networkKey.Restore(ctx);
    if (authentication && (bits & INST_BATCH_AUTH_USER_SET)) authUser.Restore(ctx);
    // The lists the bundle's imports wrote before a failure stay: they name files that were put into
    // place, and the failure is recorded so the bundle is not applied again.
    if (!InstLoadBundle(name, region.c_str(), CFG_IMPORT_FIRST, ctx)) {
      std::memcpy(ctx->store, kept.get(), sizeof(SETTING_STORE));
      result = 0;
    }
    if (authentication && (bits & INST_BATCH_AUTH_MODE)) StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, mode);
    if (authentication && (bits & INST_BATCH_AUTH_SECURE))
      StgSetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, secure);
    KvGoOnAfterFailure(InstWriteDriverIniKeys(ctx, 3, name), kBundleApplied);
    // 8.
    if (result) {
      InstLoadBundleFreeSizes(name, region.c_str(), ctx);
      InstLoadBundleStamps(name, region.c_str(), ctx);
      DWORD mask = kBundleItems;
      WCHAR given[kPathChars] = {};
      if (work && !work->batchCodeMark && InstGetBatchDefaultRst(given, ctx) &&
          BundleHasUserCode(name, region.c_str(), ctx)) {
        StgSetPrintLogTo0(ctx);
        mask |= kUserCodeItem;
      }
      UiJcWriteItemsIfOn(ctx, mask);
      UiJcExportItems(ctx, mask);
      if (InstClearReadOnly(ini)) KvGoOnAfterFailure(InstMarkDrvInstSet(ini, section.c_str(), 1), kBundleApplied);
      if (mask & kUserCodeItem) {
        KvGoOnAfterFailure(WritePrinterDataSetting(ctx, sid::rdmLogCodeUse), kBundleApplied);
        KvGoOnAfterFailure(WritePrinterDataSetting(ctx, sid::rdmLogCode), kBundleApplied);
      }
    }
  }
  // 9. Whether the load succeeded or not, so a failing bundle is not applied again. The name recorded is
  // the path of the file that was applied.
  const char kMarks[] = "the marks keep a bundle from being applied twice: without them the next set-up "
                        "applies the same bundle again, from the same file";
  if (InstClearReadOnly(ini)) KvGoOnAfterFailure(InstMarkBatchInstallDone(ini, section.c_str(), 1), kMarks);
  KvGoOnAfterFailure(InstRecordBatchInstallDone(CfgGetIniPath(ctx), CfgGetPrinterName(ctx), 1, 1, ctx), kMarks);
  KvGoOnAfterFailure(CfgIniWriteString(section.c_str(), u"DefaultRstName", name, ini), kMarks);
  KvGoOnAfterFailure(inst::DeleteKeyIfPresent(section.c_str(), u"DefaultRst", ini), kMarks);
  return result;
}

int InstApplyDefaultBundle(DWORD flags, int mode, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return 0;
  // 1.
  WCHAR name[kPathChars] = {};
  const WCHAR* region = CfgGetRsdSection(ctx);
  DWORD error = ERROR_SUCCESS;
  if (InstGetModelDefaultRst(name, ctx) && InstResolveDriverRelativePath(name, ctx) && region &&
      InstIsBundleFile(name)) {
    const std::u16string section(kvp::WView(region));
    SetLastError(ERROR_SUCCESS);
    // A new printer's presets are the bundle's, its list made anew in the bundle's order, and its choice
    // the model's, a place in that list: a list an add cut short left stored is replaced, not followed,
    // so the add that finishes the printer chooses as an add never cut does.
    // The choice is its number and its mark together: a number put back beside the mark the load left
    // would name an entry by another's mark.
    const DWORD preset = DWORD(StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr));
    const BYTE presetMark = StgGetDmPresetMark(StgGetDevmode(ctx));
    const int loaded = InstLoadBundle(name, section.c_str(), flags, ctx);
    if (!loaded) error = KvStoreFailureCause();
    if (mode == INST_SETUP_NEW) {
      StgSetOptionValue(ctx, sid::rdmPresetNo, preset);
      StgSetDmPresetMark(StgGetDevmode(ctx), presetMark);
    }
    // A mark or key that could not be written fails the application as a load does.
    auto stored = [&error](bool done) {
      if (!done && error == ERROR_SUCCESS) error = KvStoreFailureCause();
    };
    stored(InstRecordBatchInstallDone(CfgGetIniPath(ctx), CfgGetPrinterName(ctx), loaded ? 1 : 0, mode != 2, ctx));
    StgSetValue(ctx, sid::rdmBatchInst, loaded ? 1 : 0);
    stored(InstWriteDriverIniKeys(ctx, 1, name));
  }
  // 2.
  WCHAR ini[kPathChars];
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (section && InstGetBatchIniPathTo(ini, kPathChars) && CfgIniFileExists(ini)) {
    const bool name = inst::DeleteKeyIfPresent(section, u"DefaultRstName", ini);
    const bool done = inst::DeleteKeyIfPresent(section, u"BatchInstallDone", ini);
    if ((!name || !done) && error == ERROR_SUCCESS) error = KvStoreFailureCause();
  }
  if (error == ERROR_SUCCESS) return 1;
  SetLastError(error);
  return 0;
}
