// The stamps and the ten custom paper sizes as the interface library keeps them: removing a stamp from
// the middle of the list, rewriting every stamp or size after an installation refresh, importing
// stamps of another INI, writing the edited slots back, the model's default sizes and reading sizes
// from the model INI.
//
// Sections of other INI files are read by lending the section's name to the context's printer-name
// buffer for one load: the settings-file loader reads the section of that name.
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/stored_list.h"
#include "features/fm_modules.h"
#include "kvplat/error.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "ui_settings_file.h"

namespace {

// The model's list sizes: counts read from an INI are bounded by them before a loop uses them.
constexpr int kStamps = 32;
constexpr int kSizes = CFG_FREE_SIZE_USER_SLOTS;
// Slot names are strings 109-118 of the resource library.
constexpr DWORD kSlotNameString = 109;
// A4 portrait at 1200 dpi, the main tray, portrait.
constexpr LONG kDefaultWidth = 9921, kDefaultLength = 14031;
constexpr SHORT kDefaultTray = 4, kDefaultOrientation = 1;

bool Ready(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->store; }

int Bounded(int n, int most) { return n < 0 ? 0 : n > most ? most : n; }

// Runs `work` with the caller's settings kept aside and put back after it; false (nothing run) when they
// cannot be kept.
template <class Work>
bool WithSettingsKept(SETTING_CONTEXT* ctx, Work work) {
  if (!StgPushUndo(ctx)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  work();
  StgPopUndo(ctx, 1);
  return true;
}

// A copy of a path the context keeps in a buffer that the loads below may reuse.
bool CopyPath(const WCHAR* path, WCHAR (&out)[CFG_MAX_PATH]) {
  out[0] = 0;
  if (!path || !path[0] || kvp::WLen(path) >= CFG_MAX_PATH) return false;
  kvp::WCopy(out, CFG_MAX_PATH, path);
  return true;
}

// The model INI's custom-size key named after the setting, or its default.
int ModelSizeValue(SETTING_CONTEXT* ctx, const WCHAR* model, const WCHAR* section, WORD id, const char16_t* fallback,
                   int def) {
  const WCHAR* name = StgGetItemName(ctx, id);
  return CfgIniGetInt(section, name && name[0] ? name : fallback, def, model);
}

void ClearSetting(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row) return;
  const DWORD code = StgTypeCode(row->type);
  if (code == STG_TYPE_ANSI || code == STG_TYPE_WIDE) StgSetString(ctx, row, u"");
  else StgSetValue(ctx, id, 0);
}

}  // namespace

int FmLoadSettingsSectionWith(const WCHAR* iniPath, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx) {
  return Ready(ctx) ? CfgTransferSectionOf(ctx, iniPath, section, flags, InstLoadSettingsFile) : 0;
}

int FmLoadSettingsSection(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx) {
  return FmLoadSettingsSectionWith(iniPath, section, CFG_TRANSFER_STAMP, ctx);
}

// ---- Stamps.

int FmReadStampCount(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT*) {
  if (!iniPath || !iniPath[0] || !section) return 0;
  return Bounded(CfgIniGetInt(section, u"StampCount", 0, iniPath), kStamps);
}

int FmLoadStampEntry(const WCHAR* iniPath, int index, SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || index < 0) return 0;
  WCHAR section[CFG_LIST_NAME_CHARS];
  return FmLoadSettingsSection(iniPath, CfgFormatStampSection(section, index, 0, ctx), ctx);
}

void FmLoadModelStamp(SETTING_CONTEXT* ctx, int n) {
  if (Ready(ctx)) FmLoadStampEntry(CfgGetModelIniPath(ctx), n, ctx);
}

int FmDeleteStampById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  return CfgDeleteStampById(ctx, serial);
}

int FmResaveWatermarks(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  // Every stamp is loaded and composed again and the whole list stored in one replacement, all under the
  // shared-files lock: no other program's change of the list falls between the read and the store.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  const std::vector<DWORD> ids = CfgReadStoredListIds(ctx, CFG_LIST_STAMPS);
  std::vector<std::pair<DWORD, CFG_STORED_ENTRY>> composed;
  bool whole = false;
  if (!WithSettingsKept(ctx, [&] {
    whole = true;
    for (size_t n = 0; n < ids.size() && n < size_t(kStamps) && whole; ++n) {
      CfgLoadStamp(ctx, int(n));
      CFG_STORED_ENTRY entry;
      whole = CfgComposeStoredEntry(ctx, CFG_LIST_STAMPS, int(n), CFG_TRANSFER_STAMP, &entry) != 0;
      composed.emplace_back(ids[n], std::move(entry));
    }
  }))
    return 0;
  if (!whole) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  const int r = CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    // Each stamp takes its settings as composed now, and stays the stamp it is.
    for (const auto& [serial, entry] : composed) {
      const int at = CfgFindEntry(entries, serial);
      if (at < 0) continue;
      entries[size_t(at)].keys = entry.keys;
      entries[size_t(at)].Set(CFG_SERIAL_KEY, kvp::FromUtf8(std::to_string(serial)));
    }
    return 1;
  });
  CfgPresetSnapshot(ctx, nullptr, 3);
  return r == CFG_LIST_STORED ? 1 : 0;
}

// ---- Custom paper sizes.

int FmStoreCustomSizes(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  // Every printer of the driver, in any process, edits the same sizes: only the slots changed here
  // since they were read are written, all in one replacement with the others as stored now, each only
  // while it holds the size it was read with; then every slot is read again.
  int changed[kSizes], n = 0;
  DWORD readAs[kSizes] = {};
  for (int slot = 0; slot < kSizes; ++slot) {
    readAs[slot] = CfgFreeSizeSlotSerial(ctx, slot);
    if (CfgIsFreeSizeSlotChanged(ctx, slot)) changed[n++] = slot;
  }
  int stored = CFG_LIST_STORED;
  if (!WithSettingsKept(ctx, [&] {
    if (n) stored = CfgSaveFreeSizesAsRead(ctx, changed, n, [](SETTING_CONTEXT* c, int slot) {
      CfgSelectFreeSizeSlot(c, slot);
      return true;
    }, readAs);
    if (stored != CFG_LIST_STORED) return;
    // The slots read again with their identities in one reading of the list (the store is made: a lock
    // not had leaves the reading as it would be without it, not the store undone).
    const StgSharedFilesHold held(ctx);
    CfgReadFreeSizeSlots(ctx, true);
  }))
    stored = CFG_LIST_FAILED;
  // A store that failed keeps the edited slots as edited (and unsaved), so that nothing takes them for
  // stored; the caller tells the user.
  for (int slot = 0; slot < kSizes; ++slot) CfgPublishFreeSizeSlot(ctx, slot);
  return stored;
}

int FmResaveCustomSizes(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  // Every stored size is loaded and composed again and the list stored in one replacement, all under the
  // shared-files lock: no other program's change of the list falls between the read and the store, and a
  // slot that holds nothing stays empty.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  const std::vector<CFG_STORED_ENTRY> sizes = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES);
  std::vector<int> stored;
  for (size_t n = 0; n < sizes.size() && n < size_t(kSizes); ++n)
    if (!sizes[n].keys.empty()) stored.push_back(int(n));
  if (stored.empty()) return 1;
  int done = 0;
  WithSettingsKept(ctx, [&] {
    done = CfgSaveFreeSizesTaken(ctx, stored.data(), int(stored.size()), [](SETTING_CONTEXT* c, int slot) {
      CfgLoadFreeSize(c, slot);
      return true;
    });
  });
  if (!done && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return done;
}

void FmLoadCustomSizeDefaults(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return;
  WCHAR model[CFG_MAX_PATH];
  CopyPath(CfgGetModelIniPath(ctx), model);
  for (int n = 0; n < kSizes; ++n) {
    FREE_SIZE_SLOT& slot = ctx->work->freeSizeSlots[n];
    WCHAR text[64] = {};
    CfgLoadString(ctx, kSlotNameString + DWORD(n), text, 64, 0);
    CfgWideToAnsi(slot.displayName1, text, sizeof(slot.displayName1));
    CfgWideToAnsi(slot.userName, text, sizeof(slot.userName));
    CfgLoadString(ctx, kSlotNameString + DWORD(n), text, 64, 1);
    CfgWideToAnsi(slot.displayName2, text, sizeof(slot.displayName2));
    WCHAR section[CFG_FREE_SIZE_SECTION_CHARS];
    CfgFormatFreeSizeSection(section, n, 0, ctx);
    slot.width = ModelSizeValue(ctx, model, section, sid::wdmFreeSizeWidth, u"wdmFreeSizeWidth", kDefaultWidth);
    slot.length = ModelSizeValue(ctx, model, section, sid::wdmFreeSizeLength, u"wdmFreeSizeLength", kDefaultLength);
    slot.tray = SHORT(ModelSizeValue(ctx, model, section, sid::wdmFreeSizeTray, u"wdmFreeSizeTray", kDefaultTray));
    slot.orientation =
        SHORT(ModelSizeValue(ctx, model, section, sid::wdmFreeSizeOrient, u"wdmFreeSizeOrient", kDefaultOrientation));
  }
}

int FmCustomSizeCount(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  const WCHAR* model = CfgGetModelIniPath(ctx);
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!model || !model[0] || !region) return 0;
  return CfgIniGetInt(region, u"FreeSizeCount", 0, model) == kSizes ? kSizes : 0;
}

void FmLoadCustomSizeSection(SETTING_CONTEXT* ctx, const WCHAR* section) {
  if (!Ready(ctx)) return;
  // Tray and orientation keep their values when the section has none.
  ClearSetting(ctx, sid::wdmFreeSizeName);
  ClearSetting(ctx, sid::wdmFreeSizeWidth);
  ClearSetting(ctx, sid::wdmFreeSizeLength);
  FmLoadSettingsSectionWith(CfgGetModelIniPath(ctx), section, CFG_TRANSFER_FREE_SIZE, ctx);
}

void FmLoadCustomSizeByIndex(SETTING_CONTEXT* ctx, int n) {
  if (!Ready(ctx) || n < 0 || n >= kSizes) return;
  WCHAR section[CFG_FREE_SIZE_SECTION_CHARS];
  FmLoadCustomSizeSection(ctx, CfgFormatFreeSizeSection(section, n, 0, ctx));
}

int FmIsMetricCustomPaper(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  return StgGetValue(ctx, sid::rdmDspUnit, nullptr) == 0 && StgGetValue(ctx, sid::dmPaperSize, nullptr) == 256;
}
