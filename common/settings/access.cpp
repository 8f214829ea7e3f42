// Typed access to settings by row and by id.
#include "settings/access.h"

#include <array>
#include <cstring>
#include <vector>

#include "driverdata/rule_judges.h"
#include "config/driver_lists.h"
#include "config/resource_strings.h"
#include "kvplat/codepage.h"
#include "kvplat/sysinfo.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

SETTING_CONTEXT* Tpl(SETTING_CONTEXT* ctx) { return ctx ? ctx : StgGetTemplateContext(); }

// Where a block lies inside the store and how long it is, by the block number of a row's type word:
// constants of the stored layout. The copies of the header in the data are written for the outside world
// but never used to address the store.
struct BlockPlace {
  DWORD base, size;
};
static_assert(STG_BLOCK_DEVMODE == 1 && STG_BLOCK_DEVICE == 2 && STG_BLOCK_WORK == 3);
constexpr BlockPlace kBlockPlaces[4] = {{0, 0},
                                        {0, StgGetBlockSize(STG_BLOCK_DEVMODE)},
                                        {STG_DEVICE_BLOCK_OFFSET, StgGetBlockSize(STG_BLOCK_DEVICE)},
                                        {STG_WORK_BLOCK_OFFSET, StgGetBlockSize(STG_BLOCK_WORK)}};

// Bytes a row of each type code occupies when its type word gives no length; a bit row always occupies
// its 32-bit word, whatever length its type word gives.
struct CodeSpan {
  BYTE bytes;
  bool bit;
};
constexpr std::array<CodeSpan, 64> kCodeSpans = [] {
  std::array<CodeSpan, 64> t{};
  for (DWORD code = 0; code < t.size(); ++code) {
    if (code >= STG_TYPE_BIT0 && code <= STG_TYPE_BIT31) t[code] = {4, true};
    else if (code == STG_TYPE_I8 || code == STG_TYPE_U8) t[code] = {1, false};
    else if (code == STG_TYPE_I16 || code == STG_TYPE_U16) t[code] = {2, false};
    else if (code == STG_TYPE_U32_COUNTER || code == STG_TYPE_U32) t[code] = {4, false};
  }
  return t;
}();

// Bytes a row occupies: its length, or the 32-bit word of a bit row.
inline DWORD RowSpan(const ITEM_DESC* row) {
  const CodeSpan& c = kCodeSpans[StgTypeCode(row->type)];
  if (c.bit) return 4;
  const DWORD len = StgTypeLength(row->type);
  return len ? len : c.bytes;
}

// Address of a row inside a given store, or none when the row does not lie inside its block.
inline BYTE* RowAddress(SETTING_STORE* store, const ITEM_DESC* row) {
  if (!store || !row) return nullptr;
  const BlockPlace& block = kBlockPlaces[StgTypeBlock(row->type)];
  if (!block.size || uint64_t(row->offset) + RowSpan(row) > block.size) return nullptr;
  return store->bytes + block.base + row->offset;
}

bool IsFontListId(uint64_t id) {
  return id == QDV_rdmFontTable || id == QDV_rdmDeviceFont || id == QDV_rdmOptionFont;
}

uint32_t Rd32(const BYTE* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
uint16_t Rd16(const BYTE* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
void Wr32(BYTE* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Wr16(BYTE* p, uint16_t v) { std::memcpy(p, &v, 2); }

uint64_t Decode(const ITEM_DESC* row, BYTE* p) {
  if (!p) return 0;
  DWORD code = StgTypeCode(row->type);
  switch (code) {
    case STG_TYPE_I8: return (uint32_t)(int32_t)(int8_t)p[0];
    case STG_TYPE_I16: return (uint32_t)(int32_t)(int16_t)Rd16(p);
    case STG_TYPE_U32_COUNTER: case STG_TYPE_U32: return Rd32(p);
    case STG_TYPE_U8: return p[0];
    case STG_TYPE_U16: return Rd16(p);
    default: break;
  }
  if (code >= STG_TYPE_BIT0 && code <= STG_TYPE_BIT31) {
    DWORD bit = code - STG_TYPE_BIT0;
    return (p[bit / 8] >> (bit % 8)) & 1u;
  }
  return (uint64_t)(uintptr_t)p;
}

void Encode(const ITEM_DESC* row, BYTE* p, uint64_t value) {
  if (!p) return;
  DWORD code = StgTypeCode(row->type);
  switch (code) {
    case STG_TYPE_I8: case STG_TYPE_U8: p[0] = (BYTE)value; return;
    case STG_TYPE_I16: case STG_TYPE_U16: Wr16(p, (uint16_t)value); return;
    case STG_TYPE_U32_COUNTER: case STG_TYPE_U32: Wr32(p, (uint32_t)value); return;
    default: break;
  }
  if (code >= STG_TYPE_BIT0 && code <= STG_TYPE_BIT31) {
    DWORD bit = code - STG_TYPE_BIT0;
    BYTE mask = (BYTE)(1u << (bit % 8));
    if (value) p[bit / 8] |= mask; else p[bit / 8] &= (BYTE)~mask;
    return;
  }
  DWORD len = StgTypeLength(row->type);
  const BYTE* src = (const BYTE*)(uintptr_t)value;
  if (!src) std::memset(p, 0, len);
  else if (src != p) std::memmove(p, src, len);
}

// The sub-list of a value map to use for a row (the landscape part for four settings).
const ITEM_VALUE_MAP* ChooseSubList(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  const ITEM_VALUE_MAP* map = row->ext ? row->ext->valueMap : nullptr;
  if (!map) return nullptr;
  bool second = false;
  if (row->id == QDV_rdmNUPType || row->id == QDV_rdmDuplexType)
    second = StgGetValue(ctx, QDV_dmOrientation, nullptr) == 2;
  else if (row->id == QDV_rdmPunchType || row->id == QDV_rdmStapleType)
    second = RuleIsSheetLandscape(ctx) != 0;
  if (!second) return map;
  const ITEM_VALUE_MAP* p = map;
  while ((p->option & 0xFFFF) != 0) ++p;
  return p + 1;
}

bool IsOverrideTraySetting(uint64_t id) {
  switch (id) {
    case 13: case 123: case 125: case 127: case 342: case 346: case 408: case 918: case 923:
    case 997: case 998: case 999: case 1003: case 1005: case 1006: case 1007: case 1008: case 1009:
    case 10276: case 10277: case 10278: case 10279: case 10280: case 10288:
      return true;
    default:
      return id >= 1120 && id <= 1156 && (id - 1120) % 4 == 0;
  }
}

// The override rows apply to this row (table not empty, a tray setting).
bool OverrideApplies(const ITEM_DESC* row) {
  const VALUE_OVERRIDE_ROW* t = StgGetValueOverrideTable();
  return t && t->option != 0 && IsOverrideTraySetting(row->id);
}

bool OverrideRowActive(SETTING_CONTEXT* ctx, const ITEM_DESC* row, const VALUE_OVERRIDE_ROW* o) {
  if (StgGetValue(ctx, (WORD)o->conditionSettingId, nullptr) == 0) return false;
  bool lockRule = row->id == 13 || row->id == 918 || row->id == 342 || row->id == 346;
  if (lockRule && StgIsTrayLocked(ctx)) return StgGetValue(ctx, 10417, nullptr) != 0;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Row lookups.

ITEM_DESC* StgFindItem(SETTING_CONTEXT* ctx, WORD id) {
  ctx = Tpl(ctx);
  return StgDictFindItem(ctx->dictionary, id);
}

ITEM_DESC* StgFindItemByKey(SETTING_CONTEXT* ctx, WORD key) {
  ctx = Tpl(ctx);
  return StgDictFindItemByKey(ctx->dictionary, ctx->symbols, key);
}

const WCHAR* StgGetItemName(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  return row && row->ext ? row->ext->name : nullptr;
}

DIALOG_DESC* StgFindDialog(SETTING_CONTEXT* ctx, WORD dialogId) {
  return StgTableFindDialog(Tpl(ctx)->dialogs, dialogId);
}
DIALOG_DESC* StgFindDialogByName(SETTING_CONTEXT* ctx, const char* name) {
  return StgTableFindDialogByName(Tpl(ctx)->dialogs, name);
}
CONTROL_DESC* StgFindControlById(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WORD controlId) {
  return StgTableFindControlById(Tpl(ctx)->dialogs, dialog, controlId);
}
CONTROL_DESC* StgFindControlByKey(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WORD key) {
  return StgTableFindControlByKey(Tpl(ctx)->dialogs, dialog, key);
}
CONTROL_DESC* StgFindControlByName(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const char* name) {
  return StgTableFindControlByName(Tpl(ctx)->dialogs, dialog, name);
}
int StgGetMessageCount(SETTING_CONTEXT* ctx) { return StgTableGetMessageCount(Tpl(ctx)->messages); }
const MESSAGE_DESC* StgGetMessageRow(SETTING_CONTEXT* ctx, int n) {
  return StgTableGetMessageRow(Tpl(ctx)->messages, n);
}
const MESSAGE_DESC* StgFindMessage(SETTING_CONTEXT* ctx, WORD key) {
  return StgTableFindMessage(Tpl(ctx)->messages, key);
}
const MESSAGE_DESC* StgFindMessageByName(SETTING_CONTEXT* ctx, const char* name) {
  return StgTableFindMessageByName(Tpl(ctx)->messages, name);
}

// ---------------------------------------------------------------------------------------------
// Values by row.

BYTE* StgGetValuePtr(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  return ctx ? RowAddress(ctx->store, row) : nullptr;
}
BYTE* StgGetSavedValuePtr(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  return ctx && ctx->work ? RowAddress(ctx->work->savedCopy, row) : nullptr;
}
BYTE* StgGetLockedDefaultValuePtr(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  return ctx && ctx->work ? RowAddress(ctx->work->defaultCopy, row) : nullptr;
}

void** StgFontListSlot(SETTING_CONTEXT* ctx, WORD id, bool saved) {
  if (!ctx || !ctx->work) return nullptr;
  STORE_FONT_LISTS& l = saved ? ctx->work->savedLists : ctx->work->currentLists;
  switch (id) {
    case QDV_rdmDeviceFont: return &l.deviceFont;
    case QDV_rdmOptionFont: return &l.optionFont;
    case QDV_rdmFontTable: return &l.fontTable;
    default: return nullptr;
  }
}

uint64_t StgReadValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  if (!row) return 0;
  if (IsFontListId(row->id)) {
    if (!StgGetValuePtr(ctx, row)) return 0;
    void** slot = StgFontListSlot(ctx, (WORD)row->id, false);
    return slot ? (uint64_t)(uintptr_t)*slot : 0;
  }
  return Decode(row, StgGetValuePtr(ctx, row));
}

uint64_t StgReadSavedValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  if (!row) return 0;
  if (IsFontListId(row->id)) {
    if (!StgGetSavedValuePtr(ctx, row)) return 0;
    void** slot = StgFontListSlot(ctx, (WORD)row->id, true);
    return slot ? (uint64_t)(uintptr_t)*slot : 0;
  }
  return Decode(row, StgGetSavedValuePtr(ctx, row));
}

int StgIsValueAsAtPresetBase(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  if (!ctx || !ctx->work || !row || IsFontListId(row->id)) return 0;
  const DWORD code = StgTypeCode(row->type);
  const bool number = (code >= STG_TYPE_I8 && code <= STG_TYPE_U32) || (code >= STG_TYPE_BIT0 && code <= STG_TYPE_BIT31);
  const bool text = code == STG_TYPE_ANSI || code == STG_TYPE_WIDE;
  if (!number && !text) return 0;
  const CONTEXT_WORK_AREA* w = ctx->work;
  const DWORD depth = w->undoDepth;
  if (!depth || depth > STG_UNDO_DEPTH) return 0;
  const bool chosen = w->presetBase && w->presetBaseDepth && w->presetBaseDepth <= depth;
  BYTE* then = RowAddress(chosen ? w->presetBase : w->undo[depth - 1], row);
  BYTE* now = RowAddress(ctx->store, row);
  if (!then || !now) return 0;
  // A text is the same while every byte of its field is: one written back as it stood changed nothing.
  if (text) return std::memcmp(then, now, RowSpan(row)) == 0 ? 1 : 0;
  return Decode(row, then) == Decode(row, now) ? 1 : 0;
}

uint64_t StgReadLockedDefaultValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  if (!row) return 0;
  // The default-settings copy comes from printer data and owns no lists.
  if (IsFontListId(row->id)) return 0;
  return Decode(row, StgGetLockedDefaultValuePtr(ctx, row));
}

namespace {
// Stores a value into a store; the three list settings keep the full reference beside the store and
// only a presence marker in their 4-byte slot.
void StoreValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row, BYTE* p, uint64_t value, bool saved) {
  if (!p) return;
  if (IsFontListId(row->id)) {
    void** slot = StgFontListSlot(ctx, (WORD)row->id, saved);
    if (slot) *slot = (void*)(uintptr_t)value;
    Wr32(p, value ? 1u : 0u);
    return;
  }
  Encode(row, p, value);
}
}  // namespace

void StgWriteValue(SETTING_CONTEXT* ctx, ITEM_DESC* row, uint64_t value) {
  if (!ctx || !row) return;
  BYTE* p = StgGetValuePtr(ctx, row);
  if (!p) return;
  StoreValue(ctx, row, p, value, false);
  // A number that names an entry of a stored list is a choice of the entry it names now: the DEVMODE keeps
  // that entry's identity beside it, so that the choice follows its entry when another program changes
  // the list.
  const WORD id = WORD(row->id);
  if (id == sid::rdmWmID || id == sid::rdmPresetNo || id == sid::rdmUserPrintMacro) CfgMarkListChoice(ctx, id);
  StgSetChangeState(ctx, row, STG_FLAG_CHANGED);
  if (ctx->work) ctx->work->storeModified = 1;
  // The controls that show what depends on this setting are rebuilt by the next layout.
  if (DWORD classes = DWORD(row->changeClass) & STG_CONTROL_REFRESH_MASK) StgRaiseChangeFlags(ctx, classes);
  if (row->id == QDV_rdmScaleH && StgGetValue(ctx, QDV_rdmScaleType, nullptr) == 1)
    StgWriteValue(ctx, StgFindItem(ctx, QDV_rdmScaleV), value);
}

void StgWriteSavedValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row, uint64_t value) {
  if (!ctx || !row) return;
  StoreValue(ctx, row, StgGetSavedValuePtr(ctx, row), value, true);
}

int StgCopyDevmodeRowValue(const ITEM_DESC* row, const BYTE* from, BYTE* to) {
  if (!row || !from || !to || StgTypeBlock(row->type) != STG_BLOCK_DEVMODE) return 0;
  const BlockPlace& block = kBlockPlaces[STG_BLOCK_DEVMODE];
  if (uint64_t(row->offset) + RowSpan(row) > block.size) return 0;
  const BYTE* src = from + block.base + row->offset;
  BYTE* dst = to + block.base + row->offset;
  if (StgTypeIsBit(row->type)) {
    // Bit rows share their word with other settings: only the row's own bit is copied.
    const uint32_t bit = 1u << (StgTypeCode(row->type) - STG_TYPE_BIT0);
    const uint32_t was = Rd32(dst), now = (was & ~bit) | (Rd32(src) & bit);
    Wr32(dst, now);
    return now != was ? 1 : 0;
  }
  const DWORD span = RowSpan(row);
  if (std::memcmp(dst, src, span) == 0) return 0;
  std::memcpy(dst, src, span);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Value maps.

DWORD StgMapToOption(SETTING_CONTEXT* ctx, const ITEM_DESC* row, DWORD stored) {
  if (!row) return stored;
  const ITEM_VALUE_MAP* p = ChooseSubList(ctx, row);
  if (!p) return stored;
  for (; (p->option & 0xFFFF) != 0; ++p) {
    if (p->stored != stored || (p->option & 0xFFFF) == 0xFFFF) continue;
    DWORD option = p->option & 0xFFFF;
    if (OverrideApplies(row)) {
      for (const VALUE_OVERRIDE_ROW* o = StgGetValueOverrideTable(); o->option; ++o)
        if ((o->option & 0xFFFF) == option && OverrideRowActive(ctx, row, o)) return o->substitute & 0xFFFF;
    }
    return option;
  }
  return stored;
}

int StgHasOptionValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row, DWORD stored) {
  if (!row) return 0;
  const ITEM_VALUE_MAP* p = ChooseSubList(ctx, row);
  if (!p) return 0;
  for (; (p->option & 0xFFFF) != 0; ++p)
    if (p->stored == stored && (p->option & 0xFFFF) != 0xFFFF) return 1;
  return 0;
}

DWORD StgMapFromOption(SETTING_CONTEXT* ctx, const ITEM_DESC* row, DWORD option) {
  if (!row) return option;
  const ITEM_VALUE_MAP* p = ChooseSubList(ctx, row);
  if (!p) return option;
  if (OverrideApplies(row)) {
    for (const VALUE_OVERRIDE_ROW* o = StgGetValueOverrideTable(); o->option; ++o)
      if ((o->substitute & 0xFFFF) == (option & 0xFFFF)) { option = o->option; break; }
  }
  for (; (p->option & 0xFFFF) != 0; ++p)
    if ((p->option & 0xFFFF) == (option & 0xFFFF)) return p->stored;
  return option;
}

DWORD StgGetItemOptionValue(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  return StgMapToOption(ctx, row, (DWORD)StgReadValue(ctx, row));
}

void StgWriteOptionValue(SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD option) {
  StgWriteValue(ctx, row, StgMapFromOption(ctx, row, option));
}

// ---------------------------------------------------------------------------------------------
// Values by id.

namespace {
ITEM_DESC* Find(SETTING_CONTEXT* ctx, WORD id, ITEM_DESC** rowOut) {
  ITEM_DESC* row = ctx ? StgFindItem(ctx, id) : nullptr;
  if (rowOut) *rowOut = row;
  return row;
}
}  // namespace

DWORD StgGetOptionValue(SETTING_CONTEXT* ctx, WORD id, ITEM_DESC** rowOut) {
  ITEM_DESC* row = Find(ctx, id, rowOut);
  return row ? StgGetItemOptionValue(ctx, row) : 0;
}
uint64_t StgGetValue(SETTING_CONTEXT* ctx, WORD id, ITEM_DESC** rowOut) {
  ITEM_DESC* row = Find(ctx, id, rowOut);
  return row ? StgReadValue(ctx, row) : 0;
}
uint64_t StgGetSavedValue(SETTING_CONTEXT* ctx, WORD id, ITEM_DESC** rowOut) {
  ITEM_DESC* row = Find(ctx, id, rowOut);
  return row ? StgReadSavedValue(ctx, row) : 0;
}
uint64_t StgGetLockedDefaultValue(SETTING_CONTEXT* ctx, WORD id, ITEM_DESC** rowOut) {
  ITEM_DESC* row = Find(ctx, id, rowOut);
  return row ? StgReadLockedDefaultValue(ctx, row) : 0;
}
void StgSetOptionValue(SETTING_CONTEXT* ctx, WORD id, DWORD option) {
  if (ITEM_DESC* row = Find(ctx, id, nullptr)) StgWriteOptionValue(ctx, row, option);
}
void StgSetValue(SETTING_CONTEXT* ctx, WORD id, uint64_t value) {
  if (ITEM_DESC* row = Find(ctx, id, nullptr)) StgWriteValue(ctx, row, value);
}
void StgSetSavedValue(SETTING_CONTEXT* ctx, WORD id, uint64_t value) {
  if (ITEM_DESC* row = Find(ctx, id, nullptr)) StgWriteSavedValue(ctx, row, value);
}

int StgSetValueOrResString(SETTING_CONTEXT* ctx, WORD id, DWORD value) {
  ITEM_DESC* row = Find(ctx, id, nullptr);
  if (!row) return 0;
  StgSetRowValueOrResString(ctx, row, value);
  return 1;
}

void StgSetRowValueOrResString(SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD value) {
  DWORD code = StgTypeCode(row->type);
  if ((code == STG_TYPE_ANSI || code == STG_TYPE_WIDE) && ctx->work) {
    WCHAR* buf = ctx->work->textBuffer;
    CfgLoadString(ctx, value, buf, 1025, 0);
    buf[1024] = 0;
    StgSetString(ctx, row, buf);
  } else {
    StgWriteOptionValue(ctx, row, value);
  }
}

// ---------------------------------------------------------------------------------------------
// Text.

BYTE* StgGetString(SETTING_CONTEXT* ctx, const ITEM_DESC* row, WCHAR* out) {
  if (!ctx || !row || !out) return nullptr;
  BYTE* p = StgGetValuePtr(ctx, row);
  DWORD len = StgTypeLength(row->type);
  DWORD code = StgTypeCode(row->type);
  if (!p || (code != STG_TYPE_ANSI && code != STG_TYPE_WIDE)) {
    out[0] = 0;  // not text: nothing to give, and no made-up text either
    return nullptr;
  }
  if (code == STG_TYPE_ANSI) {
    // The stored text may fill its whole field without a terminator.
    char tmp[1026];
    DWORD n = len < 1025 ? len : 1025;
    std::memcpy(tmp, p, n);
    tmp[n] = 0;
    CfgAnsiToWide(out, tmp, (int)len + 1);
  } else {
    DWORD chars = len / 2, i = 0;
    for (; i < chars; ++i) {
      WCHAR c = (WCHAR)Rd16(p + 2 * i);
      if (!c) break;
      out[i] = c;
    }
    out[i] = 0;
  }
  return p;
}

BYTE* StgSetString(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* text) {
  if (!ctx || !row || !text) return nullptr;
  BYTE* p = StgGetValuePtr(ctx, row);
  if (!p) return nullptr;
  StgWriteValue(ctx, row, 0);
  DWORD len = StgTypeLength(row->type);
  DWORD code = StgTypeCode(row->type);
  if (code == STG_TYPE_ANSI) {
    // The field holds exactly len bytes and needs no terminator of its own: convert with room for one,
    // then keep the len bytes that fit.
    char local[512];
    std::vector<char> longer(len + 1 > sizeof local ? len + 1 : 0);
    char* ansi = longer.empty() ? local : longer.data();
    // The conversion and the look at its bytes below in one code page, asked once.
    const UINT cp = GetACP();
    CfgWideToAnsiIn(cp, ansi, text, (int)len + 1);
    std::memcpy(p, ansi, len);
    // Never keep the first half of a double-byte character whose second half did not fit.
    for (DWORD i = 0; i < len && p[i]; ++i) {
      if (IsDBCSLeadByteEx(cp, p[i])) {
        if (i + 1 >= len) {
          p[i] = 0;
          break;
        }
        ++i;
      }
    }
  } else if (code == STG_TYPE_WIDE && len >= 2) {
    // At most the room less one character, always terminated.
    DWORD room = len / 2 - 1, i = 0;
    for (; i < room && text[i]; ++i) Wr16(p + 2 * i, text[i]);
    Wr16(p + 2 * i, 0);
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Single settings.

DWORD StgGetPrintQuality(SETTING_CONTEXT* ctx) { return (DWORD)StgGetValue(ctx, QDV_dmPrintQuality, nullptr); }
DWORD StgGetDstResolutionW(SETTING_CONTEXT* ctx) { return (DWORD)StgGetValue(ctx, QDV_rdmDstResolutionW, nullptr); }
DWORD StgGetDstResolutionH(SETTING_CONTEXT* ctx) { return (DWORD)StgGetValue(ctx, QDV_rdmDstResolutionH, nullptr); }
void StgSetPrintQuality(DWORD value, SETTING_CONTEXT* ctx) { StgSetValue(ctx, QDV_dmPrintQuality, value); }
void StgSetYResolution(DWORD value, SETTING_CONTEXT* ctx) { StgSetValue(ctx, QDV_dmYResolution, value); }
void StgSetDstResolutionW(DWORD value, SETTING_CONTEXT* ctx) { StgSetValue(ctx, QDV_rdmDstResolutionW, value); }
void StgSetDstResolutionH(DWORD value, SETTING_CONTEXT* ctx) { StgSetValue(ctx, QDV_rdmDstResolutionH, value); }
