// Administrator locks: the locked values recorded in work settings, a single default setting
// re-applied while the default settings are locked, and the locked settings written into every preset
// and quality entry file, each entry's own value kept beside it under a "Lock" key until the lock is
// lifted. Each entry file takes all of its changes in one replacement, and taking the same locks again
// changes nothing, so an apply ended between two files is finished by applying it again.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"

namespace {

constexpr WORD kLockBitDefault = 10418;
constexpr WORD kLockBitResolution = 10425;
constexpr WORD kRdmLockDstResolutionBoth = 10434;

// Settings written into each preset file, by the lock bit that guards them.
struct PresetLock {
  WORD bit;
  WORD settings[3];  // 0 ends a row's list
};
constexpr PresetLock kPresetLocks[] = {
    {10419, {sid::dmDefaultSource, 0, 0}},
    {10420, {sid::rdmMediaType, 0, 0}},
    {10421, {sid::rdmFuncSelectNup, sid::rdmNUPPOSTKind, sid::rdmNUPType}},
    {10423, {sid::rdmFuncSelectDuplex, sid::rdmDuplexType, 0}},
    {10424, {sid::rdmPrnMethod, 0, 0}},
    {10426, {sid::dmColor, 0, 0}},
};

// Recorded locked values: {work setting, the setting it records}.
constexpr WORD kRecorded[][2] = {
    {sid::wdmLock001Info, sid::dmDefaultSource}, {sid::wdmLock002Info, sid::rdmMediaType},
    {sid::wdmLock003Info, sid::rdmNUPPOSTKind},  {sid::wdmLock006Info, sid::rdmPrnMethod},
    {sid::wdmLock007Info, kRdmLockDstResolutionBoth}, {sid::wdmLock008Info, sid::dmColor},
};

uint64_t Val(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

std::u16string Decimal(LONG v) {
  WCHAR text[STG_DECIMAL_CHARS];
  return std::u16string(StgFormatDecimalText(text, v));
}

// One entry file's printer section, changed in memory and then written in one replacement of the file:
// a reader finds the file as it was or with every change, never with some of its keys changed.
class EntrySection {
 public:
  EntrySection(const WCHAR* file, const WCHAR* section) : file_(file), section_(section), stored_(section, file) {}
  // The key's value, or false when the key is absent.
  bool Read(const std::u16string& key, std::u16string* value) const {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
      if (kvp::WEqualI(it->first, key)) {
        if (value && it->second) *value = *it->second;
        return it->second.has_value();
      }
    static constexpr WCHAR kAbsent[] = {0xFFFF, 0};
    WCHAR buf[STG_LOCK_ENTRY_PATH_CHARS];
    stored_.GetString(key.c_str(), kAbsent, buf, STG_LOCK_ENTRY_PATH_CHARS);
    if (buf[0] == 0xFFFF) return false;
    if (value) *value = kvp::WView(buf);
    return true;
  }
  bool Has(const std::u16string& key) const { return Read(key, nullptr); }
  void Write(const std::u16string& key, const std::u16string& value) { Change(key, value); }
  void Delete(const std::u16string& key) { Change(key, std::nullopt); }
  // Writes the changes (nothing when there are none, or when the file holds them already).
  bool Store() { return writes_.Write(file_) != FALSE; }

 private:
  void Change(const std::u16string& key, std::optional<std::u16string> value) {
    writes_.Add(section_, key.c_str(), value ? value->c_str() : nullptr);
    changes_.emplace_back(key, std::move(value));
  }
  const WCHAR* file_;
  const WCHAR* section_;
  CfgIniSectionReader stored_;
  CfgIniWrites writes_;
  std::vector<std::pair<std::u16string, std::optional<std::u16string>>> changes_;
};

// The entry file of a list entry, taken only when it lies inside the printer's data folders.
bool EntryFile(SETTING_CONTEXT* ctx, const WCHAR* key, WCHAR (&path)[STG_LOCK_ENTRY_PATH_CHARS]) {
  const WCHAR* section = CfgGetPresetSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  path[0] = 0;
  if (!section || !ini || !ini[0]) return false;
  CfgIniGetString(section, key, u"", path, STG_LOCK_ENTRY_PATH_CHARS, ini);
  return path[0] && StgIsLockEntryPathAllowed(ctx, path);
}

// Resolution codes: the W and H values of a code's row in the resolution table.
const RESOLUTION_ROW* ResolutionRow(DWORD code) {
  for (const RESOLUTION_ROW* r = StgGetResolutionTable(); r && r->code; ++r)
    if (r->code == code) return r;
  return nullptr;
}

struct Names {
  std::u16string n, l;  // the setting's key and its "Lock" key
};
bool NamesOf(SETTING_CONTEXT* ctx, WORD id, Names* out) {
  const WCHAR* name = StgGetItemName(ctx, id);
  if (!name || !name[0]) return false;
  out->n = kvp::WView(name);
  out->l = out->n + u"Lock";
  return true;
}

// The W and H keys of the resolution, written together with rdmDstResolutionBoth.
struct ResolutionPair {
  Names w, h;
};

// Lock bit set: keeps the entry's own value under L (first lock) and writes V. With `pair`, the W and
// H keys follow the code. An entry without the setting's key is left as it is.
void LockEntry(EntrySection& s, const Names& names, const std::u16string& v, const ResolutionPair* pair, DWORD code) {
  std::u16string own;
  bool hasN = s.Read(names.n, &own);
  bool first = !s.Has(names.l);
  if (first) {
    if (!hasN) return;
    s.Write(names.l, own);
  } else if (!hasN) {
    return;
  }
  if (own == v) return;
  s.Write(names.n, v);
  if (!pair) return;
  const RESOLUTION_ROW* row = ResolutionRow(code);
  if (!row) return;
  const std::pair<const Names*, DWORD> sides[] = {{&pair->w, row->xDpi}, {&pair->h, row->yDpi}};
  for (const auto& [side, dpi] : sides) {
    std::u16string old;
    bool has = s.Read(side->n, &old);
    if (first) {
      if (!has) continue;
      s.Write(side->l, old);
    }
    s.Write(side->n, Decimal((LONG)dpi));
  }
}

// Lock bit clear: the saved value comes back (when it differs from V) and L goes.
void UnlockEntry(EntrySection& s, const Names& names, const std::u16string& v, const ResolutionPair* pair) {
  std::u16string saved;
  if (!s.Read(names.l, &saved)) return;
  if (saved != v) {
    s.Write(names.n, saved);
    if (pair)
      for (const Names* side : {&pair->w, &pair->h}) {
        std::u16string old;
        if (!s.Read(side->l, &old)) continue;
        s.Write(side->n, old);
        s.Delete(side->l);
      }
  }
  s.Delete(names.l);
}

// One row of the overlay applied to an entry's section; a setting without a key name is left out.
void ApplyRow(SETTING_CONTEXT* ctx, EntrySection& s, const STG_LOCK_OVERLAY_ROW& row, const ResolutionPair* pair) {
  Names names;
  if (!NamesOf(ctx, row.setting, &names)) return;
  const std::u16string v = Decimal((LONG)row.value);
  if (row.locked) LockEntry(s, names, v, pair, row.value);
  else UnlockEntry(s, names, v, pair);
}

enum class EntryList { Presets, Quality };

// The overlay's rows: the preset files' settings, then the resolution's three.
constexpr DWORD kPresetRows = [] {
  DWORD n = 0;
  for (const PresetLock& row : kPresetLocks)
    for (WORD id : row.settings) n += id != 0;
  return n;
}();
constexpr DWORD kBothRow = kPresetRows, kWRow = kPresetRows + 1, kHRow = kPresetRows + 2;
static_assert(kHRow + 1 == STG_LOCK_OVERLAY_ROW_COUNT);

// `each(index, file)` for every entry of one list that keeps a file of its own, in list order; false at the
// first that answers false.
template <class Each>
bool ForEachEntryFile(SETTING_CONTEXT* ctx, EntryList list, Each each) {
  const int count = list == EntryList::Presets ? CfgGetPresetCount(ctx) : CfgGetQualityCount(ctx);
  for (int i = 0; i < count; ++i) {
    WCHAR key[CFG_LIST_NAME_CHARS];
    if (list == EntryList::Presets) CfgFormatPresetKey(key, i, 0);
    else CfgFormatQualityKey(key, i);
    WCHAR file[STG_LOCK_ENTRY_PATH_CHARS];
    if (EntryFile(ctx, key, file) && !each(i, file)) return false;
  }
  return true;
}

// The overlay's rows into every entry file of one list, file by file: `rows(index, section)` applies what
// entry `index` takes to its section. Each file is read and written under the shared-files lock, so no
// other process's change of the file falls between. 1, or 0 at the first file not written.
template <class Rows>
int ApplyToEntryFiles(SETTING_CONTEXT* ctx, EntryList list, Rows rows) {
  const WCHAR* section = CfgGetPrinterName(ctx);
  if (!section || !section[0]) return 1;
  return ForEachEntryFile(ctx, list, [&](int i, const WCHAR* file) {
    if (!StgLockSharedFiles(ctx)) {
      StgUnlockSharedFiles(ctx);
      return false;
    }
    EntrySection s(file, section);
    rows(i, s);
    const bool stored = s.Store();
    StgUnlockSharedFiles(ctx);
    return stored;
  }) ? 1 : 0;
}

int ApplyPresetRows(SETTING_CONTEXT* ctx, const STG_LOCK_OVERLAY& o) {
  return ApplyToEntryFiles(ctx, EntryList::Presets, [&](int, EntrySection& s) {
    for (DWORD r = 0; r < kPresetRows; ++r) ApplyRow(ctx, s, o.rows[r], nullptr);
  });
}

// The resolution: rdmDstResolutionBoth (with its W and H keys) into the entries before the first one
// whose file lacks that key; when there is such an entry, W and H then go into every entry.
int ApplyQualityRows(SETTING_CONTEXT* ctx, const STG_LOCK_OVERLAY& o) {
  const WCHAR* section = CfgGetPrinterName(ctx);
  if (!section || !section[0]) return 1;
  Names both;
  ResolutionPair pair;
  const bool withBoth = NamesOf(ctx, o.rows[kBothRow].setting, &both);
  const bool withPair = NamesOf(ctx, o.rows[kWRow].setting, &pair.w) && NamesOf(ctx, o.rows[kHRow].setting, &pair.h);
  int stopAt = withBoth ? -1 : 0;
  for (int i = 0, count = CfgGetQualityCount(ctx); withBoth && stopAt < 0 && i < count; ++i) {
    WCHAR key[CFG_LIST_NAME_CHARS], file[STG_LOCK_ENTRY_PATH_CHARS];
    CfgFormatQualityKey(key, i);
    if (EntryFile(ctx, key, file) && !EntrySection(file, section).Has(both.n)) stopAt = i;
  }
  return ApplyToEntryFiles(ctx, EntryList::Quality, [&](int i, EntrySection& s) {
    if (stopAt < 0 || i < stopAt) ApplyRow(ctx, s, o.rows[kBothRow], withPair ? &pair : nullptr);
    if (stopAt < 0) return;
    ApplyRow(ctx, s, o.rows[kWRow], nullptr);
    ApplyRow(ctx, s, o.rows[kHRow], nullptr);
  });
}

// A path step that climbs or stays ("." / ".."), or an empty one.
bool IsDotStep(std::u16string_view step) { return step.empty() || step == u"." || step == u".."; }

bool InsideFolder(std::u16string_view path, const WCHAR* folder) {
  std::u16string_view f = kvp::WView(folder);
  while (!f.empty() && f.back() == u'\\') f.remove_suffix(1);
  if (f.size() < 3 || path.size() <= f.size() + 1 || path[f.size()] != u'\\') return false;
  return kvp::WEqualI(path.substr(0, f.size()), f);
}

}  // namespace

int StgIsLockEntryPathAllowed(SETTING_CONTEXT* ctx, const WCHAR* path) {
  if (!ctx || !path || !CfgIsAbsolutePath(path)) return 0;
  std::u16string_view p = kvp::WView(path);
  if (p.size() >= STG_LOCK_ENTRY_PATH_CHARS || p.find(u'/') != std::u16string_view::npos) return 0;
  // Every step after the drive must be a plain name.
  for (size_t at = 3; at <= p.size();) {
    size_t end = p.find(u'\\', at);
    if (end == std::u16string_view::npos) end = p.size();
    if (IsDotStep(p.substr(at, end - at))) return 0;
    at = end + 1;
  }
  WCHAR folder[STG_LOCK_ENTRY_PATH_CHARS];
  if (CfgGetDataDir(folder, STG_LOCK_ENTRY_PATH_CHARS, ctx) && InsideFolder(p, folder)) return 1;
  if (CfgGetUserDataDir(folder, STG_LOCK_ENTRY_PATH_CHARS, ctx) && InsideFolder(p, folder)) return 1;
  return 0;
}

void StgRecordLockedValues(SETTING_CONTEXT* ctx) {
  for (const auto& r : kRecorded) StgSetValue(ctx, r[0], Val(ctx, r[1]));
}

int StgReapplyBfSetting(SETTING_CONTEXT* ctx, DWORD bfId) {
  for (const BF_ID_PAIR* p = StgGetBfIdTable(); p && p->bfId; ++p) {
    if (p->bfId != bfId) continue;
    // Without a default-settings copy there is no locked value to take; the setting stays.
    ITEM_DESC* row = StgFindItem(ctx, p->settingId);
    if (row && StgGetLockedDefaultValuePtr(ctx, row)) StgWriteValue(ctx, row, StgReadLockedDefaultValue(ctx, row));
    return 1;
  }
  return 0;
}

std::vector<std::u16string> StgLockEntryFiles(SETTING_CONTEXT* ctx, DWORD lists) {
  std::vector<std::u16string> files;
  if (!ctx) return files;
  for (const EntryList list : {EntryList::Presets, EntryList::Quality}) {
    if (!(lists & (list == EntryList::Presets ? STG_LOCK_OVERLAY_PRESETS : STG_LOCK_OVERLAY_QUALITY))) continue;
    ForEachEntryFile(ctx, list, [&](int, const WCHAR* file) {
      files.emplace_back(file);
      return true;
    });
  }
  return files;
}

STG_LOCK_OVERLAY StgComposeLockOverlay(SETTING_CONTEXT* ctx, DWORD lists) {
  STG_LOCK_OVERLAY o{};
  o.size = sizeof o;
  o.lists = lists;
  DWORD n = 0;
  auto add = [&](WORD id, WORD bit) { o.rows[n++] = {id, WORD(Val(ctx, bit) != 0), (DWORD)Val(ctx, id)}; };
  for (const PresetLock& row : kPresetLocks)
    for (WORD id : row.settings)
      if (id) add(id, row.bit);
  for (WORD id : {sid::rdmDstResolutionBoth, sid::rdmDstResolutionW, sid::rdmDstResolutionH}) add(id, kLockBitResolution);
  return o;
}

int StgApplyLockOverlay(SETTING_CONTEXT* ctx, const STG_LOCK_OVERLAY& overlay) {
  if (!ctx || overlay.size != sizeof overlay) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((overlay.lists & STG_LOCK_OVERLAY_QUALITY) && !ApplyQualityRows(ctx, overlay)) return 0;
  if ((overlay.lists & STG_LOCK_OVERLAY_PRESETS) && !ApplyPresetRows(ctx, overlay)) return 0;
  return 1;
}

int StgApplyLocksToPresets(SETTING_CONTEXT* ctx) {
  return StgApplyLockOverlay(ctx, StgComposeLockOverlay(ctx, STG_LOCK_OVERLAY_PRESETS));
}

int StgApplyResolutionLockToQualityLists(SETTING_CONTEXT* ctx) {
  return StgApplyLockOverlay(ctx, StgComposeLockOverlay(ctx, STG_LOCK_OVERLAY_QUALITY));
}

int StgLockModuleCommand(SETTING_CONTEXT* ctx, WORD command, void*) {
  if (command == STG_CMD_LOCKS_LOADED) {
    StgRecordLockedValues(ctx);
    return 1;
  }
  if (command >= STG_CMD_PERSISTENT_FIRST && command <= STG_CMD_PERSISTENT_LAST && Val(ctx, kLockBitDefault))
    return StgReapplyBfSetting(ctx, command);
  return 0;
}

int StgLockModuleEvent(SETTING_CONTEXT* ctx, DWORD event, void* arg, void*) {
  if (event == STG_EVENT_LOCKS_TO_PRESETS || event == STG_EVENT_LOCK_RESOLUTION) {
    SetLastError(ERROR_SUCCESS);
    const int stored = event == STG_EVENT_LOCKS_TO_PRESETS ? StgApplyLocksToPresets(ctx)
                                                          : StgApplyResolutionLockToQualityLists(ctx);
    if (auto* error = static_cast<uint64_t*>(arg); error && !stored)
      *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return 1;
  }
  if (event == STG_EVENT_CLASS_READ) {
    // The classes that hold the lock bits: every open of the printer's settings reads them.
    const auto* read = static_cast<const CFG_CLASS_EVENT*>(arg);
    const int64_t storageClass = read ? (int64_t)read->storageClass : 0;
    if ((storageClass == -1 || storageClass == STG_BLOCK_DEVICE) && ctx && ctx->printer && StgIsModelFeatureOn(ctx, 2, 0))
      KvGoOnAfterFailure(CfgFinishLockEntries(ctx->printer, ctx),
                         "notes that could not be carried out stay, and the next open of the printer's settings "
                         "carries them out");
    return 0;
  }
  return 0;
}
