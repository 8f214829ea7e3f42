// Administrator lock data and custom media records in printer data.
#include "config/lock_data.h"

#include <cstring>
#include <vector>

#include "config/printer_data.h"
#include "config/stored_list.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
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
  WORD switchOn;     // a switch the lock forces on before its value, 0 when none
  int64_t absent;    // the value a missing printer-data value stands for; kRequired when it must be there
};
// The n-up lock keeps the n-up switch as it was locked, on or off. Lock data stored before the switch
// was kept with it always meant n-up on.
constexpr LOCK_VALUE_ROW kLockValues[] = {
    {StgIsTrayLocked, u"LockTrayData", sid::dmDefaultSource, 0, 0, kRequired},
    {StgIsMediaLocked, u"LockMediaData", sid::rdmMediaType, 0, 0, kRequired},
    {StgIsPrintTypeLocked, u"LockPrnMethodData", sid::rdmPrnMethod, sid::rdmLockPrnMethod, 0, kRequired},
    {StgIsColorLocked, u"LockColorData", sid::dmColor, 0, 0, kRequired},
    {StgIsNupKindLocked, u"LockFuncSelectNupData", sid::rdmFuncSelectNup, 0, 0, 1},
    {StgIsNupKindLocked, u"LockNUPPOSTKindData", sid::rdmNUPPOSTKind, 0, 0, kRequired},
    {StgIsNupKindLocked, u"LockNUPTypeData", sid::rdmNUPType, 0, 0, kRequired},
    {StgIsDuplexLocked, u"LockDuplexTypeData", sid::rdmDuplexType, 0, sid::rdmFuncSelectDuplex, kRequired},
};
constexpr size_t kLockValueCount = sizeof(kLockValues) / sizeof(kLockValues[0]);
static_assert(kLockValueCount == 8);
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
  // Only a whole store is taken: a shorter value is not an image of this model's store.
  bool ok = ReadValue(printer, u"LockDefaultData", image, sizeof(SETTING_STORE), &held) && held == sizeof(SETTING_STORE);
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
    if (r.switchOn) WriteTyped(ctx, r.switchOn, 1);
    WriteTyped(ctx, r.setting, value);
    if (r.alsoSetting) WriteTyped(ctx, r.alsoSetting, value);
    return true;
  });
  if (!read) return 0;
  if (StgIsResolutionLocked(ctx))
    StgSetOptionValue(ctx, sid::rdmDstResolutionBoth, StgGetOptionValue(ctx, sid::rdmLockDstResolutionBoth, nullptr));
  StgBroadcastModuleCommand(ctx, STG_CMD_LOCKS_LOADED);
  return 1;
}

int CfgLockedValuesHeld(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  const bool held = ForEachActiveLock(printer, ctx, [&](const LOCK_VALUE_ROW& r, uint32_t value) {
    return (uint32_t)StgGetValue(ctx, r.setting, nullptr) == value &&
           (!r.switchOn || StgGetValue(ctx, r.switchOn, nullptr) == 1);
  });
  if (!held) return 0;
  if (StgIsResolutionLocked(ctx) && StgGetOptionValue(ctx, sid::rdmDstResolutionBoth, nullptr) !=
                                        StgGetOptionValue(ctx, sid::rdmLockDstResolutionBoth, nullptr))
    return 0;
  return 1;
}

int CfgSaveLockData(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what) {
  if (!ctx) return 0;
  if ((what & CFG_LOCK_DEFAULT) && !HasDefaultCopy(ctx)) return 0;
  return CfgChangeStoredList(printer, ctx, CFG_DATA_LOCKS, [&](CFG_DATA_STATE& state) {
           if (what & CFG_LOCK_DEFAULT) state.Set(u"LockDefaultData", ctx->work->defaultCopy, sizeof(SETTING_STORE));
           if (what & CFG_LOCK_ENTRIES) {
             const STG_LOCK_OVERLAY overlay =
                 StgComposeLockOverlay(ctx, STG_LOCK_OVERLAY_PRESETS | STG_LOCK_OVERLAY_QUALITY);
             state.Set(kEntriesPending, &overlay, sizeof overlay);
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

int CfgFinishLockEntries(HANDLE printer, SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  STG_LOCK_OVERLAY overlay{};
  DWORD type = 0, needed = 0;
  const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kEntriesPending), &type,
                                   reinterpret_cast<LPBYTE>(&overlay), sizeof overlay, &needed);
  if (rc == ERROR_FILE_NOT_FOUND) return 1;
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
    SetLastError(rc);
    return 0;
  }
  // A note this version cannot read as a whole overlay has nothing it could write: it is only taken out.
  auto whole = [](const BYTE* bytes, size_t size) {
    DWORD said = 0;
    if (size == sizeof(STG_LOCK_OVERLAY)) std::memcpy(&said, bytes, sizeof said);
    return said == sizeof(STG_LOCK_OVERLAY);
  };
  const bool finish = rc == ERROR_SUCCESS && whole(reinterpret_cast<const BYTE*>(&overlay), needed);
  if (finish) {
    SetLastError(ERROR_SUCCESS);
    if (!StgApplyLockOverlay(ctx, overlay)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
      return 0;
    }
  }
  // The note goes only as it was read: one another apply stored meanwhile stays for its own writes.
  CfgChangeStoredList(printer, ctx, CFG_DATA_LOCKS, [&](CFG_DATA_STATE& state) {
    const std::vector<BYTE>* note = state.Find(kEntriesPending);
    if (!note) return 0;
    const bool asRead = finish ? note->size() == sizeof overlay && std::memcmp(note->data(), &overlay, sizeof overlay) == 0
                               : !whole(note->data(), note->size());
    if (asRead) state.Drop(kEntriesPending);
    return 0;
  });
  SetLastError(ERROR_SUCCESS);
  return 1;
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
