// Administrator lock data and custom media records in printer data.
#include "config/lock_data.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/feature_modules.h"
#include "settings/modules.h"
#include "settings/migrate.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"

namespace {

// Reads a printer-data value of at most `size` bytes into `buf` (zero-filled first). The number of
// bytes the value holds goes to *held; false when it is missing, unreadable or larger than `size`.
bool ReadValue(HANDLE printer, const WCHAR* name, void* buf, DWORD size, DWORD* held) {
  std::memset(buf, 0, size);
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, static_cast<LPBYTE>(buf), size, &needed);
  if (rc != ERROR_SUCCESS || needed > size) return false;
  *held = needed;
  return true;
}

// The locks the entry files are still to take (STG_LOCK_OVERLAY).
constexpr const WCHAR* kEntriesPending = u"LockEntriesPending";

bool HasDefaultCopy(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->work->defaultCopy; }

// The locked values and the settings they go into, in the order they are applied.
constexpr int64_t kRequired = -1;
struct LOCK_VALUE_ROW {
  int (*locked)(SETTING_CONTEXT*);
  const WCHAR* valueName;
  WORD setting;
  WORD alsoSetting;  // 0 when none
  int64_t absent;    // the value a missing printer-data value stands for; kRequired when it must be there
};
// The n-up and duplex locks keep their switch as it was locked, on or off. Lock data stored before the
// switch was kept with it always meant the switch on.
constexpr LOCK_VALUE_ROW kLockValues[] = {
    {StgIsTrayLocked, u"LockTrayData", sid::dmDefaultSource, 0, kRequired},
    {StgIsMediaLocked, u"LockMediaData", sid::rdmMediaType, 0, kRequired},
    {StgIsPrintTypeLocked, u"LockPrnMethodData", sid::rdmPrnMethod, sid::rdmLockPrnMethod, kRequired},
    {StgIsColorLocked, u"LockColorData", sid::dmColor, 0, kRequired},
    {StgIsNupKindLocked, u"LockFuncSelectNupData", sid::rdmFuncSelectNup, 0, 1},
    {StgIsNupKindLocked, u"LockNUPPOSTKindData", sid::rdmNUPPOSTKind, 0, kRequired},
    {StgIsNupKindLocked, u"LockNUPTypeData", sid::rdmNUPType, 0, kRequired},
    {StgIsDuplexLocked, u"LockFuncSelectDuplexData", sid::rdmFuncSelectDuplex, 0, 1},
    {StgIsDuplexLocked, u"LockDuplexTypeData", sid::rdmDuplexType, 0, kRequired},
};
constexpr size_t kLockValueCount = sizeof(kLockValues) / sizeof(kLockValues[0]);
static_assert(kLockValueCount == 9);
static_assert(sizeof(CUSTOM_MEDIA_REC) == CFG_DATA_CUSTOM_MEDIA.recordSize);

// The locked value of each active lock, read before any is used, handed to `use` in the order above.
// false when a value that must be there is missing or unreadable (then `use` sees none).
template <class Use>
bool ForEachActiveLock(HANDLE printer, SETTING_CONTEXT* ctx, Use use) {
  uint32_t values[kLockValueCount] = {};
  bool active[kLockValueCount] = {};
  for (size_t i = 0; i < kLockValueCount; ++i) {
    const LOCK_VALUE_ROW& r = kLockValues[i];
    if (!r.locked(ctx)) continue;
    BYTE bytes[4];
    DWORD held = 0;
    if (!ReadValue(printer, r.valueName, bytes, sizeof(bytes), &held) || held == 0) {
      if (r.absent == kRequired) return false;
      values[i] = (uint32_t)r.absent;
    } else {
      values[i] = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    }
    active[i] = true;
  }
  for (size_t i = 0; i < kLockValueCount; ++i)
    if (active[i] && !use(kLockValues[i], values[i])) return false;
  return true;
}

void WriteTyped(SETTING_CONTEXT* ctx, WORD id, uint64_t value) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgWriteValue(ctx, row, value);
}

// The resolution the administrator locked, as a row of the resolution table (its code is what
// rdmLockDstResolutionBoth stores); none without one.
const RESOLUTION_ROW* LockedResolution(SETTING_CONTEXT* ctx) {
  return ImgFindResolutionRow((DWORD)StgGetValue(ctx, sid::rdmLockDstResolutionBoth, nullptr));
}

// The locked resolution into every setting this printer prints at: the resolution code where the printer
// keeps one, the dots across and down, and the DEVMODE's print quality that shows them.
void HoldLockedResolution(SETTING_CONTEXT* ctx) {
  const RESOLUTION_ROW* row = LockedResolution(ctx);
  if (!row) return;
  if (StgGetValue(ctx, sid::rdmDstResolutionBoth, nullptr)) WriteTyped(ctx, sid::rdmDstResolutionBoth, row->code);
  WriteTyped(ctx, sid::rdmDstResolutionW, row->xDpi);
  StgSyncResolutionFromDst(StgGetDevmode(ctx), ctx);
}

// Whether the settings print at the locked resolution.
bool HoldsLockedResolution(SETTING_CONTEXT* ctx) {
  const RESOLUTION_ROW* row = LockedResolution(ctx);
  return !row || (StgGetValue(ctx, sid::rdmDstResolutionW, nullptr) == row->xDpi &&
                  (DWORD)(int32_t)(SHORT)StgGetDevmode(ctx)->dmPrintQuality == row->xDpi);
}

// The driver INI's part of the locks: the default section's name and keys (none while the document
// defaults are not locked) and the stamps' locked copies (none then either).
struct LockSections {
  std::u16string section;
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  std::vector<CFG_STORED_ENTRY> stamps;
};

// The locked copy of every stamp, composed from the stamp as stored over the context's store.
bool ComposeStampLocks(SETTING_CONTEXT* ctx, std::vector<CFG_STORED_ENTRY>& locks) {
  bool composed = true;
  const bool pushed = StgPushUndo(ctx) == 1;
  const int count = CfgGetStampCount(ctx);
  for (int n = 0; n < count && n < CFG_LIST_STAMP_LOCKS.most && composed; ++n) {
    CfgLoadStamp(ctx, n);
    StgSetOptionValue(ctx, sid::rdmWmID, (DWORD)n);
    CFG_STORED_ENTRY entry;
    composed = CfgComposeStoredEntry(ctx, CFG_LIST_STAMP_LOCKS, n, CFG_TRANSFER_STAMP, &entry) != 0;
    locks.push_back(std::move(entry));
  }
  if (pushed) StgPopUndo(ctx, 1);
  return composed;
}

// The sections from the context's store, as the defaults are locked or not. False (the last error set)
// when they could not be composed.
bool ComposeSections(SETTING_CONTEXT* ctx, bool locked, LockSections& sections) {
  if (!locked) return true;
  if (StgComposeDefaultSection(ctx, &sections.section, &sections.keys) && ComposeStampLocks(ctx, sections.stamps))
    return true;
  SetLastError(ERROR_WRITE_FAULT);
  return false;
}

// Writes the sections in one replacement of the driver INI: the default section as composed in the place
// of the one stored, and the stamps' locked copies made these. 1 stored; 0 not (the last error says why).
int WriteSections(SETTING_CONTEXT* ctx, const LockSections& sections) {
  CfgIniWrites with;
  if (!sections.section.empty()) {
    with.Add(sections.section.c_str(), nullptr, nullptr);
    for (const auto& [key, value] : sections.keys) with.Add(sections.section.c_str(), key.c_str(), value.c_str());
  }
  return CfgChangeStoredListIn(
             ctx, nullptr, CFG_LIST_STAMP_LOCKS,
             [&](std::vector<CFG_STORED_ENTRY>& entries) {
               entries = sections.stamps;
               return 1;
             },
             nullptr, &with) == CFG_LIST_STORED
             ? 1
             : 0;
}

// Whether the driver INI holds the sections already: the stamps' locked copies as composed, and the
// default section with exactly the composed keys in their order. Nothing needs to follow the lock data
// then.
bool SectionsHeld(SETTING_CONTEXT* ctx, const LockSections& sections) {
  if (CfgReadStoredList(ctx, CFG_LIST_STAMP_LOCKS) != sections.stamps) return false;
  if (sections.section.empty()) return true;
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini) return false;
  std::vector<WCHAR> lines(1 << 17);
  const DWORD n = GetPrivateProfileSectionW(sections.section.c_str(), lines.data(), DWORD(lines.size()), ini);
  if (n + 2 >= lines.size()) return false;
  size_t k = 0;
  for (DWORD at = 0; at < n && lines[at]; ++k) {
    const std::u16string_view line(&lines[at]);
    at += DWORD(line.size()) + 1;
    const size_t eq = line.find(u'=');
    if (k >= sections.keys.size() || eq == std::u16string_view::npos || line.substr(0, eq) != sections.keys[k].first ||
        line.substr(eq + 1) != sections.keys[k].second)
      return false;
  }
  return k == sections.keys.size();
}

// The sections as the lock data keeps them until they are written ("LockSectionsPending", little-endian):
// this head, then the default section's name, its keys (key, value) and, for each stamp, the count of its
// keys and its keys; every text as its count of UTF-16 units and the units. Kept as composed by the
// apply, so whichever library finishes the apply writes what the apply's own would have written.
constexpr const WCHAR* kSectionsPending = u"LockSectionsPending";
struct LOCK_SECTIONS_HEAD {
  DWORD size;    // sizeof(LOCK_SECTIONS_HEAD)
  DWORD keys;    // keys of the default section
  DWORD stamps;  // stamps' locked copies
};
static_assert(sizeof(LOCK_SECTIONS_HEAD) == 12 && offsetof(LOCK_SECTIONS_HEAD, keys) == 4 &&
              offsetof(LOCK_SECTIONS_HEAD, stamps) == 8);

std::vector<BYTE> PackSections(const LockSections& sections) {
  std::vector<BYTE> out;
  auto dword = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(BYTE(v >> (8 * i)));
  };
  auto text = [&](const std::u16string& t) {
    dword(DWORD(t.size()));
    for (char16_t c : t) {
      out.push_back(BYTE(c));
      out.push_back(BYTE(c >> 8));
    }
  };
  dword(sizeof(LOCK_SECTIONS_HEAD));
  dword(DWORD(sections.keys.size()));
  dword(DWORD(sections.stamps.size()));
  text(sections.section);
  for (const auto& [key, value] : sections.keys) {
    text(key);
    text(value);
  }
  for (const CFG_STORED_ENTRY& stamp : sections.stamps) {
    dword(DWORD(stamp.keys.size()));
    for (const auto& [key, value] : stamp.keys) {
      text(key);
      text(value);
    }
  }
  return out;
}

// Reads what PackSections wrote; every count is checked against the bytes left before it is used. False
// for bytes that are not such a record.
bool UnpackSections(const std::vector<BYTE>& bytes, LockSections& sections) {
  size_t at = 0;
  auto dword = [&](DWORD* v) {
    if (bytes.size() - at < 4) return false;
    *v = DWORD(bytes[at]) | DWORD(bytes[at + 1]) << 8 | DWORD(bytes[at + 2]) << 16 | DWORD(bytes[at + 3]) << 24;
    at += 4;
    return true;
  };
  auto text = [&](std::u16string* t) {
    DWORD chars = 0;
    if (!dword(&chars) || (bytes.size() - at) / 2 < chars) return false;
    t->resize(chars);
    for (DWORD i = 0; i < chars; ++i, at += 2) (*t)[i] = char16_t(bytes[at] | bytes[at + 1] << 8);
    return true;
  };
  auto pairs = [&](DWORD count, std::vector<std::pair<std::u16string, std::u16string>>& out) {
    // Each pair takes at least 8 bytes: a count beyond the bytes left is no record.
    if (count > (bytes.size() - at) / 8) return false;
    out.resize(count);
    for (auto& [key, value] : out)
      if (!text(&key) || !text(&value)) return false;
    return true;
  };
  DWORD size = 0, keys = 0, stamps = 0;
  if (!dword(&size) || size != sizeof(LOCK_SECTIONS_HEAD) || !dword(&keys) || !dword(&stamps)) return false;
  if (stamps > DWORD(CFG_LIST_STAMP_LOCKS.most) || !text(&sections.section) || !pairs(keys, sections.keys)) return false;
  sections.stamps.resize(stamps);
  for (CFG_STORED_ENTRY& stamp : sections.stamps) {
    DWORD count = 0;
    if (!dword(&count) || !pairs(count, stamp.keys)) return false;
  }
  return at == bytes.size();
}

// ---- Custom media.

constexpr DWORD kMaxSlots = 16;
constexpr DWORD kNameSettingBytes = 257;

// The slot table: record n binds to these settings; a zero row ends it.
struct CUSTOM_MEDIA_SLOT {
  WORD slot;
  WORD nameStringId;
  int16_t quotientId;
  int16_t nameId;
  int16_t charSetId;
};
constexpr CUSTOM_MEDIA_SLOT MakeSlot(int n) {
  return {(WORD)(n + 1), (WORD)(13708 + n), (int16_t)(sid::wdmCustomMedia1Quot + n),
          (int16_t)(sid::wdmCustomMedia1Name + n), (int16_t)(sid::wdmMedia1NameCharSet + n)};
}
constexpr CUSTOM_MEDIA_SLOT kSlots[kMaxSlots + 1] = {
    MakeSlot(0),  MakeSlot(1),  MakeSlot(2),  MakeSlot(3),  MakeSlot(4),  MakeSlot(5),
    MakeSlot(6),  MakeSlot(7),  MakeSlot(8),  MakeSlot(9),  MakeSlot(10), MakeSlot(11),
    MakeSlot(12), MakeSlot(13), MakeSlot(14), MakeSlot(15), {0, 0, 0, 0, 0}};
static_assert(kSlots[15].quotientId == 1511 && kSlots[15].nameId == 1527 && kSlots[15].charSetId == 1543 &&
              kSlots[15].nameStringId == 13723 && kSlots[16].slot == 0);

// Slots the context's records may use: wdmCustomMediaMaxNum, never more than the table holds.
DWORD SlotCount(SETTING_CONTEXT* ctx) {
  DWORD max = StgGetOptionValue(ctx, sid::wdmCustomMediaMaxNum, nullptr);
  return max > kMaxSlots ? kMaxSlots : max;
}

}  // namespace

int CfgLoadLockDefaultData(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!HasDefaultCopy(ctx)) return 0;
  auto* image = static_cast<SETTING_STORE*>(StgAllocZero(sizeof(SETTING_STORE)));
  if (!image) return 0;
  DWORD held = 0;
  // Only a whole store of this model is taken: a shorter value, or one whose settings name another model,
  // size or settings version (damaged, or left by another driver), is no image of it. Taken, it would stand
  // for the defaults, and the administrator's section could not be read over it.
  bool ok = ReadValue(printer, u"LockDefaultData", image, sizeof(SETTING_STORE), &held) && held == sizeof(SETTING_STORE) &&
            StgIsValidPrivateDevmode(reinterpret_cast<const DEVMODEW*>(image->bytes));
  if (ok) *ctx->work->defaultCopy = *image;
  StgFree(image);
  return ok ? 1 : 0;
}

int CfgSaveLockDefaultData(HANDLE printer, SETTING_CONTEXT* ctx) {
  return CfgSaveLockData(printer, ctx, CFG_LOCK_DEFAULT);
}

int CfgLoadLockData(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  // Every value of an active lock is read before any is applied, so a missing one leaves the
  // settings as they were.
  const bool read = ForEachActiveLock(printer, ctx, [&](const LOCK_VALUE_ROW& r, uint32_t value) {
    WriteTyped(ctx, r.setting, value);
    if (r.alsoSetting) WriteTyped(ctx, r.alsoSetting, value);
    return true;
  });
  if (!read) return 0;
  if (StgIsResolutionLocked(ctx)) HoldLockedResolution(ctx);
  StgBroadcastModuleCommand(ctx, STG_CMD_LOCKS_LOADED);
  return 1;
}

int CfgLockedValuesHeld(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  const bool held = ForEachActiveLock(printer, ctx, [&](const LOCK_VALUE_ROW& r, uint32_t value) {
    return (uint32_t)StgGetValue(ctx, r.setting, nullptr) == value;
  });
  if (!held) return 0;
  if (StgIsResolutionLocked(ctx) && !HoldsLockedResolution(ctx)) return 0;
  return 1;
}

int CfgSaveLockData(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what) {
  if (!ctx) return 0;
  if ((what & CFG_LOCK_DEFAULT) && !HasDefaultCopy(ctx)) return 0;
  // The driver INI's part is composed now, from the store the default store is, and kept in the note.
  std::vector<BYTE> sections;
  if (what & CFG_LOCK_SECTIONS) {
    LockSections composed;
    if (!ComposeSections(ctx, StgIsDefaultLocked(ctx) != 0, composed)) return 0;
    if (!SectionsHeld(ctx, composed)) sections = PackSections(composed);
  }
  const DWORD lists = ((what & CFG_LOCK_ENTRIES) ? STG_LOCK_OVERLAY_PRESETS | STG_LOCK_OVERLAY_QUALITY : 0) |
                      (sections.empty() ? 0 : STG_LOCK_OVERLAY_DEFAULTS);
  return CfgChangeStoredList(printer, ctx, CFG_DATA_LOCKS, [&](CFG_DATA_STATE& state) {
           if (what & CFG_LOCK_DEFAULT) state.Set(u"LockDefaultData", ctx->work->defaultCopy, sizeof(SETTING_STORE));
           if (what & CFG_LOCK_BITS) CfgComposeLockBits(ctx, state);
           if (lists) {
             const STG_LOCK_OVERLAY overlay = StgComposeLockOverlay(ctx, lists);
             state.Set(kEntriesPending, &overlay, sizeof overlay);
             if (sections.empty()) state.Drop(kSectionsPending);
             else state.Set(kSectionsPending, sections.data(), DWORD(sections.size()));
           }
           if (what & CFG_LOCK_VALUES)
             for (const LOCK_VALUE_ROW& r : kLockValues) {
               if (!r.locked(ctx)) continue;
               // A lock that fills two settings keeps the second: the print method's lock keeps the
               // locked method, which a load puts into both.
               const DWORD raw = (DWORD)StgGetValue(ctx, r.alsoSetting ? r.alsoSetting : r.setting, nullptr);
               state.Set(r.valueName, &raw, sizeof raw);
             }
           return 1;
         }) == CFG_LIST_STORED
             ? 1
             : 0;
}

namespace {

// CfgFinishLockEntries; `whole`: the notes taken out belong to what must be stored (0 when they could not
// be), as an apply that gives everything back on a failure needs them.
int FinishLockEntries(HANDLE printer, SETTING_CONTEXT* ctx, bool whole) {
  if (!ctx) return 0;
  // Both notes as one read of the printer's values.
  CFG_DATA_STATE state;
  if (!CfgReadStoredList(printer, ctx, CFG_DATA_LOCKS, &state)) return 0;
  if (!state.Find(kEntriesPending)) return 1;
  const std::vector<BYTE> note = *state.Find(kEntriesPending);
  const std::vector<BYTE>* pending = state.Find(kSectionsPending);
  const std::optional<std::vector<BYTE>> sectionsNote = pending ? std::optional(*pending) : std::nullopt;
  // A note this version cannot read as a whole overlay has nothing it could write: it is only taken out.
  STG_LOCK_OVERLAY overlay{};
  DWORD said = 0;
  if (note.size() == sizeof overlay) std::memcpy(&said, note.data(), sizeof said);
  if (said == sizeof overlay) {
    std::memcpy(&overlay, note.data(), sizeof overlay);
    SetLastError(ERROR_SUCCESS);
    LockSections sections;
    // Only the printer's own default section is taken from the note: a note naming another section has
    // nothing this printer could write.
    const bool readable = sectionsNote && UnpackSections(*sectionsNote, sections) &&
                          (sections.section.empty() || kvp::WEqualI(sections.section, StgDefaultSectionName(ctx)));
    if ((overlay.lists & STG_LOCK_OVERLAY_DEFAULTS) && readable && !WriteSections(ctx, sections)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
      return 0;
    }
    SetLastError(ERROR_SUCCESS);
    if (!StgApplyLockOverlay(ctx, overlay)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
      return 0;
    }
  }
  // The notes go only as they were read: ones another apply stored meanwhile stay for its own writes.
  // Notes that could not be taken out are found by the next open, which has nothing left to write and
  // takes them out then.
  const int out = CfgChangeStoredList(printer, ctx, CFG_DATA_LOCKS, [&](CFG_DATA_STATE& now) {
    const std::vector<BYTE>* entries = now.Find(kEntriesPending);
    const std::vector<BYTE>* sectionsNow = now.Find(kSectionsPending);
    const bool asRead = entries && *entries == note && (sectionsNow ? sectionsNote && *sectionsNow == *sectionsNote : !sectionsNote);
    if (!asRead) return -1;
    now.Drop(kEntriesPending);
    now.Drop(kSectionsPending);
    return 0;
  });
  if (whole && out == CFG_LIST_FAILED) return 0;
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace

int CfgFinishLockEntries(HANDLE printer, SETTING_CONTEXT* ctx) { return FinishLockEntries(printer, ctx, false); }

int CfgStoreLocks(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what, bool entries) {
  if (!ctx || !ctx->store) return 0;
  // No other process's change of these stores falls between what is kept and what is given back.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  // Every store the apply may write, as it stands: the lock data, the driver INI and the entry files.
  const DWORD lists = (what & CFG_LOCK_ENTRIES) || (!what && entries) ? STG_LOCK_OVERLAY_PRESETS | STG_LOCK_OVERLAY_QUALITY : 0;
  CFG_DATA_STATE data;
  CfgFilesKept files;
  bool kept = !what || CfgReadStoredList(printer, ctx, CFG_DATA_LOCKS, &data);
  if (kept && (what & CFG_LOCK_SECTIONS || !what)) kept = files.Keep(CfgGetIniPath(ctx));
  for (const std::u16string& file : StgLockEntryFiles(ctx, lists)) kept = kept && files.Keep(file.c_str());
  if (!kept) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  bool stored;
  if (what) {
    stored = CfgSaveLockData(printer, ctx, what) &&
             (!(what & (CFG_LOCK_SECTIONS | CFG_LOCK_ENTRIES)) || FinishLockEntries(printer, ctx, true));
  } else {
    // The lock data is a server's: the files here take the locks alone.
    stored = CfgStoreLockSections(ctx) &&
             (!entries || StgApplyLockOverlay(ctx, StgComposeLockOverlay(ctx, STG_LOCK_OVERLAY_PRESETS | STG_LOCK_OVERLAY_QUALITY)));
  }
  if (stored) return 1;
  const DWORD error = KvStoreFailureCause();
  // Everything stored before the failure goes back: the files first, the lock data last. Lock data whose
  // note cannot be given back, or files that could not all be, leave the note in place, and the next
  // open of the printer's settings finishes the apply: its stores then agree again, all new.
  if (files.PutBack() && what)
    KvGoOnAfterFailure(CfgChangeStoredList(printer, ctx, CFG_DATA_LOCKS,
                                           [&](CFG_DATA_STATE& now) {
                                             now.entries = data.entries;
                                             return 1;
                                           }),
                       "the store's failure is answered; lock data that could not be given back keeps its note, "
                       "and the next open finishes the apply");
  SetLastError(error);
  return 0;
}

int CfgStoreLockSections(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  LockSections sections;
  if (!ComposeSections(ctx, StgIsDefaultLocked(ctx) != 0, sections)) return 0;
  return WriteSections(ctx, sections);
}

int CfgStoreStampLocks(SETTING_CONTEXT* ctx, bool keep) {
  if (!ctx || !ctx->store) return 0;
  LockSections sections;
  if (keep && !ComposeStampLocks(ctx, sections.stamps)) {
    SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  return WriteSections(ctx, sections);
}

void CfgResetCustomMedia(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  StgSetOptionValue(ctx, sid::wdmCustomMediaDataNum, StgGetOptionValue(ctx, sid::wdmCustomMediaMaxNum, nullptr));
  for (const CUSTOM_MEDIA_SLOT* s = kSlots; s->slot; ++s) {
    StgSetOptionValue(ctx, (WORD)s->quotientId, 1);
    if (ITEM_DESC* row = StgFindItem(ctx, (WORD)s->nameId)) StgWriteValue(ctx, row, 0);
    StgSetOptionValue(ctx, (WORD)s->charSetId, 0);
  }
}

int CfgSaveCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  DWORD max = SlotCount(ctx);
  WORD used = (WORD)StgGetOptionValue(ctx, sid::wdmCustomMediaDataNum, nullptr);
  CUSTOM_MEDIA_REC records[kMaxSlots] = {};
  for (DWORD n = 0; n < max; ++n) {
    const CUSTOM_MEDIA_SLOT& s = kSlots[n];
    CUSTOM_MEDIA_REC& r = records[n];
    r.quotient = StgGetOptionValue(ctx, (WORD)s.quotientId, nullptr);
    r.charSet = StgGetOptionValue(ctx, (WORD)s.charSetId, nullptr);
    ITEM_DESC* nameRow = StgFindItem(ctx, (WORD)s.nameId);
    if (const BYTE* p = nameRow ? StgGetValuePtr(ctx, nameRow) : nullptr) {
      std::memcpy(r.name, p, kNameSettingBytes);
      r.name[kNameSettingBytes - 1] = 0;
    }
  }
  // The count with every slot's record, in one replacement: a reader never finds one without the other.
  return CfgChangeStoredList(printer, ctx, CFG_DATA_CUSTOM_MEDIA, [&](CFG_DATA_STATE& state) {
           state.entries.assign(max, {});
           for (DWORD n = 0; n < max; ++n) {
             const BYTE* r = reinterpret_cast<const BYTE*>(&records[n]);
             state.entries[n].bytes.assign(r, r + sizeof(CUSTOM_MEDIA_REC));
           }
           state.inUse = used;
           return 1;
         }) == CFG_LIST_STORED
             ? 1
             : 0;
}

int CfgLoadCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  CfgResetCustomMedia(ctx);
  CFG_DATA_STATE state;
  if (!CfgReadStoredList(printer, ctx, CFG_DATA_CUSTOM_MEDIA, &state) || !state.stored) return 0;
  // A stored count beyond the slots this model has is not taken (a count beyond the records stored was
  // cut back to them by the read).
  const DWORD count = state.inUse;
  DWORD max = SlotCount(ctx);
  if (!count || count > max) return 0;
  CUSTOM_MEDIA_REC records[kMaxSlots] = {};
  for (DWORD n = 0; n < count; ++n) std::memcpy(&records[n], state.entries[n].bytes.data(), sizeof(CUSTOM_MEDIA_REC));
  StgSetOptionValue(ctx, sid::wdmCustomMediaDataNum, count);
  for (DWORD n = 0; n < count; ++n) {
    const CUSTOM_MEDIA_SLOT& s = kSlots[n];
    const CUSTOM_MEDIA_REC& r = records[n];
    StgSetOptionValue(ctx, (WORD)s.quotientId, r.quotient);
    StgSetOptionValue(ctx, (WORD)s.charSetId, r.charSet);
    char name[kNameSettingBytes] = {};
    std::memcpy(name, r.name, kNameSettingBytes - 1);  // a name without its terminator is cut
    if (ITEM_DESC* row = StgFindItem(ctx, (WORD)s.nameId)) StgWriteValue(ctx, row, (uint64_t)(uintptr_t)name);
  }
  return 1;
}
