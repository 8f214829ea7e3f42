// Device settings in printer data and the driver INI.
#include "config/device_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/ini_text.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "config/bidi_state.h"
#include "config/printer_data.h"
#include "config/stored_list.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/kept.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"

// A class load as it went, kept so the next load of the same class sets what it set without walking the
// dictionary and reading the file again, while everything the load read stands.
struct CFG_DEVICE_CACHE {
  // One thing the load did to the context, in its order.
  struct Step {
    enum Kind : BYTE { kNumber, kText, kLocksLoaded } kind;
    ITEM_DESC* row;
    const WCHAR* borrowedKey;  // the packed action word is set through its first row under this key and type
    DWORD borrowedType;
    uint64_t number;
    std::u16string text;
  };
  // What the load takes from memory is its key (the class and mode, the context's dictionary, the lock
  // feature, the file and the printer section it names); what it read through the platform is its record.
  struct Walk {
    int storageClass = 0, mode = 0;
    const ITEM_DESC* rows = nullptr;
    int count = 0;
    std::u16string ini, printer;
    bool lockOn = false;
    kvp::ReadRecord read;  // what the load read
    bool specialsEnabled = false;
    std::vector<Step> steps;
  };
  std::vector<Walk> walks;
};

namespace {

// Setting ids this code treats specially.
enum : WORD {
  kFirstWalkedId = 35,
  kActionFirst = 211,  // rdmActionSecurity .. rdmAction15
  kActionLast = 226,
  kStateFirst = 697,  // state settings, never stored here
  kStateLast = 722,
  kCopyProtectChar = 524,
  kSpecialFirst = 1169,  // wdmSpecial1 .. wdmSpecial16
  kSpecialLast = 1184,
  kSpecialFuncFirst = 1185,  // wdmSpecial1Func0 .. wdmSpecial2Func7
  kSpecialFuncLast = 1200,
  kLockInfoFirst = 1201,  // wdmLock000Info .. wdmLock015Info
  kLockInfoLast = 1216,
  kCustomMediaFirst = 1495,
  kCustomMediaLast = 1543,
  kServerLogCode = 10001,
  kLogCodeUse = 10002,
  kLogCode = 10003,
  kDeviceFirst = 10001,
  kDeviceLast = 10434,
  kLogging = 10275,
  kLockDefaultBit = 10418,  // rdmLock000InfoBitDefault
};

// The three packed lock groups.
struct LOCK_GROUP {
  WORD first, last;
  DWORD typeCode;
  const WCHAR* name;
};
constexpr LOCK_GROUP kLockGroups[] = {
    {10386, 10417, 6, u"rdmLockInfo"},
    {10418, 10425, 4, u"rdmLock000InfoBit"},
    {10426, 10433, 4, u"rdmLock001InfoBit"},
};

const LOCK_GROUP* FindLockGroup(uint64_t id) {
  for (const LOCK_GROUP& g : kLockGroups)
    if (id >= g.first && id <= g.last) return &g;
  return nullptr;
}

// Records of the feature-module events raised here: before reading (5) or writing (4) a row, and
// after a class was read (18) or written (23).

bool LockFeatureOn(SETTING_CONTEXT* ctx) { return StgIsModelFeatureOn(ctx, 2, 0) != 0; }

// The bytes a number of this type code takes in printer data.
DWORD NumberWidth(DWORD code) {
  switch (code) {
    case STG_TYPE_I8: case STG_TYPE_U8: return 1;
    case STG_TYPE_I16: case STG_TYPE_U16: return 2;
    default: return 4;
  }
}
bool IsText(DWORD code) { return code == STG_TYPE_ANSI || code == STG_TYPE_WIDE; }
// The bytes of a row's value in printer data and in the change test.
DWORD StoredWidth(const ITEM_DESC* row) {
  DWORD code = StgTypeCode(row->type);
  if (IsText(code)) return StgTypeLength(row->type);
  return NumberWidth(code);
}

uint32_t ReadLe(const BYTE* p, DWORD width) {
  uint32_t v = 0;
  for (DWORD i = 0; i < width && i < 4; ++i) v |= (uint32_t)p[i] << (8 * i);
  return v;
}

// A number read from text, narrowed to the row's type.
uint64_t NarrowNumber(const ITEM_DESC* row, uint32_t v) {
  switch (StgTypeCode(row->type)) {
    case STG_TYPE_I8: return (uint32_t)(int32_t)(int8_t)(uint8_t)v;
    case STG_TYPE_I16: return (uint32_t)(int32_t)(int16_t)(uint16_t)v;
    case STG_TYPE_U8: return v & 0xFFu;
    case STG_TYPE_U16: return v & 0xFFFFu;
    case STG_TYPE_U32_COUNTER: case STG_TYPE_U32: return v;
    default: break;
  }
  switch (StgTypeLength(row->type)) {
    case 1: return v & 0xFFu;
    case 2: return v & 0xFFFFu;
    case 4: return v;
    default: return 0;
  }
}

uint32_t ParseDecimal(const WCHAR* s) {
  while (*s == u' ' || *s == u'\t') ++s;
  bool neg = false;
  if (*s == u'-' || *s == u'+') neg = *s++ == u'-';
  uint32_t v = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) v = v * 10u + (uint32_t)(*s - u'0');
  return neg ? 0u - v : v;
}

std::u16string FormatNumber(const ITEM_DESC* row, uint64_t value) {
  char buf[16];
  uint32_t v = (uint32_t)value;
  switch (StgTypeCode(row->type)) {
    case STG_TYPE_U8: case STG_TYPE_U16: case STG_TYPE_U32: std::snprintf(buf, sizeof buf, "%u", v); break;
    default: std::snprintf(buf, sizeof buf, "%d", (int32_t)v); break;
  }
  return kvp::FromUtf8(buf);
}

bool IsDrivePath(const WCHAR* path) { return path && path[0] && path[1] == u':'; }

const WCHAR* RowSection(SETTING_CONTEXT* ctx, const ITEM_DESC* row) {
  return row->iniSection ? row->iniSection : CfgGetPrinterName(ctx);
}

// May a context of this kind and build mode read the driver INI?
bool ReadsIni(SETTING_CONTEXT* ctx) {
  if (!ctx->work) return false;
  if (ctx->work->buildMode == 1) return false;
  return (ctx->work->kind & (STG_KIND_CAPS | STG_KIND_DOCPROP | STG_KIND_GRAPHICS_IN)) == 0;
}

// Lends a row another key and type code for one packed read or write; restores it when done.
class BorrowedRow {
 public:
  BorrowedRow(ITEM_DESC* row, const WCHAR* key, DWORD typeCode) : row_(row), key_(row->iniKey), type_(row->type) {
    row->iniKey = key;
    row->type = (row->type & ~((uint64_t)0x3F << 24)) | ((uint64_t)(typeCode & 0x3F) << 24);
  }
  ~BorrowedRow() {
    row_->iniKey = key_;
    row_->type = type_;
  }
  BorrowedRow(const BorrowedRow&) = delete;
  BorrowedRow& operator=(const BorrowedRow&) = delete;

 private:
  ITEM_DESC* row_;
  const WCHAR* key_;
  uint64_t type_;
};

// A row switched to the driver INI under its setting name (by-name passes).
void SwitchToIniByName(SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  if (!row->ext || !row->ext->name) return;
  if (row->iniKey == row->ext->name && row->medium == STG_MEDIUM_INI) return;
  row->iniKey = row->ext->name;
  row->medium = STG_MEDIUM_INI;
  // What the kept class loads read under the row's old key no longer says what a load reads.
  if (ctx->work && ctx->work->deviceCache) ctx->work->deviceCache->walks.clear();
}

// Offers a row to the feature modules; true when one of them asks to skip it.
bool ModulesSkipRow(SETTING_CONTEXT* ctx, DWORD event, ITEM_DESC* row) {
  CFG_DEVICE_SETTING_EVENT arg{2, row, 0};
  StgBroadcastModuleEvent(ctx, event, &arg);
  return arg.handled == 1;
}

// Asks the feature modules once for the whole by-name pass (the event with no row): true when one of
// them keeps every row of it, so that the pass walks none of them rather than offering each in turn.
bool ModulesTakeByNamePass(SETTING_CONTEXT* ctx, DWORD event) { return ModulesSkipRow(ctx, event, nullptr); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Single settings.

namespace {

// The printer's data values as one reading of its record holds them, for a class walk that reads many of
// them: each is found through an index of the driver key's names instead of a spooler call of its own. The
// reading is used while what it read stands: a write of the walk itself (a packed group stored in its new
// form, say) or anyone's change the watch has seen makes the next value read from the record again.
class DataSnapshot {
 public:
  explicit DataSnapshot(HANDLE printer) : printer_(printer) {}
  // The value `name` into `buf` as GetPrinterDataW answers it: false when the record holds none or holds
  // more bytes than `size`.
  bool Get(const WCHAR* name, BYTE* buf, DWORD size) {
    if (!name || !buf || !size) return false;
    if (!values_ || !read_.Reuse()) {
      kvp::Recording reading;
      DWORD rc = ERROR_SUCCESS;
      values_ = CfgDriverValuesNow(printer_, &rc);
      read_ = reading.Finish();
    }
    if (!values_) return CfgGetPrinterDataValue(printer_, buf, size, name) != FALSE;
    const kvp::SplDataValue* v = values_->Find(kvp::WView(name));
    if (!v || v->data.size() > size) return false;
    if (!v->data.empty()) std::memcpy(buf, v->data.data(), v->data.size());
    return true;
  }

 private:
  HANDLE printer_;
  std::shared_ptr<const CfgDriverValues> values_;
  kvp::ReadRecord read_;  // what reading values_ read
};

int ReadDeviceSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD flags, KV_CONFIG_FUNCS* funcs,
                      DataSnapshot* data) {
  if (!ctx || !row || !row->iniKey) return 1;
  DWORD code = StgTypeCode(row->type);
  DWORD width = StoredWidth(row);
  if (!width) return 0;
  constexpr DWORD kScratch = 1044;
  BYTE scratch[kScratch];
  BYTE* buf = width <= kScratch ? scratch : static_cast<BYTE*>(StgAllocZero(width));
  if (!buf) return 0;
  // Zero first: a value shorter than the field never leaves bytes of an earlier read behind.
  std::memset(buf, 0, width);
  BOOL ok;
  if (flags & CFG_READ_REMOTE) {
    DWORD type = 0, size = 0;
    ok = CfgMirrorPrinterDataValue(printer, row->iniKey, &type, buf, width, &size,
                                   row->id == kLogging ? REG_DWORD : REG_BINARY, funcs);
  } else {
    ok = data ? data->Get(row->iniKey, buf, width) : CfgGetPrinterDataValue(printer, buf, width, row->iniKey);
  }
  if (ok) {
    if (IsText(code)) StgWriteValue(ctx, row, (uint64_t)(uintptr_t)buf);
    else StgWriteValue(ctx, row, ReadLe(buf, width));
  }
  if (buf != scratch) StgFree(buf);
  return ok ? 1 : 0;
}

}  // namespace

int CfgReadDeviceSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD flags, KV_CONFIG_FUNCS* funcs) {
  return ReadDeviceSetting(printer, ctx, row, flags, funcs, nullptr);
}

namespace {

// Reads an INI row through `get(def, buffer, chars)`, which answers as CfgIniGetString does.
template <class Get>
int ReadIniRow(SETTING_CONTEXT* ctx, ITEM_DESC* row, Get get, std::vector<CFG_DEVICE_CACHE::Step>* record = nullptr) {
  auto setText = [&](const WCHAR* text) {
    StgSetString(ctx, row, text);
    if (record) record->push_back({CFG_DEVICE_CACHE::Step::kText, row, nullptr, 0, 0, text});
  };
  DWORD code = StgTypeCode(row->type);
  DWORD len = StgTypeLength(row->type);
  if (IsText(code)) {
    if (!len) return 0;
    if (StgIsSpecialTextSetting((DWORD)row->id)) {
      // A present but empty value empties the setting, so absence is told by a default no value has.
      std::u16string def(len + 9, u'*');
      std::vector<WCHAR> buf(len + 10, 0);
      get(def.c_str(), buf.data(), len + 10);
      if (kvp::WView(buf.data()) == def) return 0;
      buf[len] = 0;
      setText(buf.data());
      return 1;
    }
    std::vector<WCHAR> buf(len + 1, 0);
    if (get(u"", buf.data(), len) == 0) return 0;
    setText(buf.data());
    return 1;
  }
  WCHAR buf[16] = {};
  if (get(u"", buf, 16) == 0 || !buf[0]) return 0;
  const uint64_t value = NarrowNumber(row, ParseDecimal(buf));
  StgWriteValue(ctx, row, value);
  if (record) record->push_back({CFG_DEVICE_CACHE::Step::kNumber, row, nullptr, 0, value, {}});
  return 1;
}

// The sections of the driver INI one class walk reads, each listed from one read of the file when the
// walk first needs it, so a walk of many rows reads the file once per section rather than once per row.
// Every walk reads afresh: a change another process made before the walk is always seen. A listing is
// used while what listing it read stands: anything in the walk that writes the file itself (a feature
// module's event or command, a migration) makes the next row of that section list it again.
class WalkSections {
 public:
  explicit WalkSections(const WCHAR* iniPath) : path_(iniPath) {}
  const CfgIniSectionReader& For(const WCHAR* section) {
    std::u16string_view name = section ? kvp::WView(section) : std::u16string_view();
    for (auto& s : sections_)
      if (s->hasName == (section != nullptr) && s->name == name) {
        if (!s->read.Reuse()) s = std::make_unique<Section>(section, path_);
        return *s->reader;
      }
    sections_.push_back(std::make_unique<Section>(section, path_));
    return *sections_.back()->reader;
  }

 private:
  struct Section {
    Section(const WCHAR* section, const WCHAR* path)
        : name(section ? kvp::WView(section) : std::u16string_view()), hasName(section != nullptr) {
      kvp::Recording reading;
      reader.emplace(hasName ? name.c_str() : nullptr, path);
      read = reading.Finish();
    }
    std::u16string name;  // the reader keeps a pointer to it
    bool hasName;
    std::optional<CfgIniSectionReader> reader;
    kvp::ReadRecord read;  // what listing it read
  };
  const WCHAR* path_;
  std::vector<std::unique_ptr<Section>> sections_;
};

// CfgReadIniSetting with the row's section taken from the walk's listing.
int ReadIniSettingOfWalk(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath, WalkSections& sections,
                         std::vector<CFG_DEVICE_CACHE::Step>* record) {
  if (!ctx || !row || !IsDrivePath(iniPath) || !row->iniKey) return 1;
  const CfgIniSectionReader& section = sections.For(RowSection(ctx, row));
  return ReadIniRow(
      ctx, row,
      [&](const WCHAR* def, WCHAR* buf, DWORD cap) -> DWORD { return section.GetString(row->iniKey, def, buf, cap); },
      record);
}

// The kept load of this class and mode from this file under this context's shape, or none.
CFG_DEVICE_CACHE::Walk* FindKeptWalk(CFG_DEVICE_CACHE* cache, SETTING_CONTEXT* ctx, int storageClass, int mode,
                                     const WCHAR* ini, bool lockOn) {
  const ITEM_DICTIONARY* dict = ctx->dictionary;
  const WCHAR* printer = CfgGetPrinterName(ctx);
  for (CFG_DEVICE_CACHE::Walk& w : cache->walks)
    if (w.storageClass == storageClass && w.mode == mode && w.rows == dict->rows && w.count == dict->count &&
        w.lockOn == lockOn && w.ini == kvp::WView(ini) && w.printer == (printer ? kvp::WView(printer) : u""))
      return &w;
  return nullptr;
}

// Sets again what a kept load set, in its order.
void ReplayWalk(SETTING_CONTEXT* ctx, const CFG_DEVICE_CACHE::Walk& walk) {
  for (const CFG_DEVICE_CACHE::Step& step : walk.steps) {
    switch (step.kind) {
      case CFG_DEVICE_CACHE::Step::kNumber: {
        std::optional<BorrowedRow> borrow;
        if (step.borrowedKey) borrow.emplace(step.row, step.borrowedKey, step.borrowedType);
        StgWriteValue(ctx, step.row, step.number);
        break;
      }
      case CFG_DEVICE_CACHE::Step::kText:
        StgSetString(ctx, step.row, step.text.c_str());
        break;
      case CFG_DEVICE_CACHE::Step::kLocksLoaded:
        StgBroadcastModuleCommand(ctx, 312);
        break;
    }
  }
}

}  // namespace

int CfgReadIniSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath, const char* body, DWORD* cursor) {
  if (!ctx || !row || !IsDrivePath(iniPath) || !row->iniKey) return 1;
  const WCHAR* section = RowSection(ctx, row);
  return ReadIniRow(ctx, row, [&](const WCHAR* def, WCHAR* buf, DWORD cap) -> DWORD {
    if (body) return CfgIniTextGetString(row->iniKey, def, buf, (WORD)(cap > 0xFFFF ? 0xFFFF : cap), body, cursor);
    return CfgIniGetString(section, row->iniKey, def, buf, cap, iniPath);
  });
}

int CfgSettingTextTaken(const ITEM_DESC* row, std::u16string_view text) {
  if (!row) return 0;
  const DWORD code = StgTypeCode(row->type);
  if (IsText(code)) return 1;
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == u'-';
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return 0;
  int64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return 0;
  if (StgTypeIsBit(row->type)) return v == 0 || v == 1 ? 1 : 0;
  const uint32_t raw = uint32_t(v);
  return NarrowNumber(row, raw) == raw ? 1 : 0;
}

int CfgReadIniSettingOf(SETTING_CONTEXT* ctx, ITEM_DESC* row, const CfgIniSectionReader& section) {
  if (!ctx || !row || !row->iniKey) return 1;
  return ReadIniRow(ctx, row, [&](const WCHAR* def, WCHAR* buf, DWORD cap) -> DWORD {
    return section.GetString(row->iniKey, def, buf, cap);
  });
}

namespace {

// Hands `put(bytes, size, type)` the value of a printer-data row as it is stored: a text as its whole
// field, a number little-endian in its width, rdmLogging as REG_DWORD and the others as REG_BINARY. Its
// answer, or false for a text the store does not hold.
template <class Put>
bool PutPrinterDataValue(SETTING_CONTEXT* ctx, ITEM_DESC* row, Put put) {
  const DWORD width = StoredWidth(row);
  if (IsText(StgTypeCode(row->type))) {
    const BYTE* p = StgGetValuePtr(ctx, row);
    return p && put(p, width, DWORD(REG_BINARY));
  }
  const uint32_t v = (uint32_t)StgReadValue(ctx, row);
  BYTE bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = (BYTE)(v >> (8 * i));
  return put(bytes, width, DWORD(row->id == kLogging ? REG_DWORD : REG_BINARY));
}

}  // namespace

int CfgWritePrinterDataSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  if (!ctx || !row || !row->iniKey) return 1;
  return PutPrinterDataValue(ctx, row, [&](const BYTE* bytes, DWORD size, DWORD type) {
    return CfgSetPrinterDataTyped(printer, bytes, size, type, row->iniKey) != FALSE;
  }) ? 1 : 0;
}

int CfgCollectPrinterDataSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, CfgPrinterDataWrites& writes) {
  if (!ctx || !row || !row->iniKey) return 1;
  return PutPrinterDataValue(ctx, row, [&](const BYTE* bytes, DWORD size, DWORD type) {
    return writes.Add(row->iniKey, type, bytes, size);
  }) ? 1 : 0;
}

namespace {

// The text an INI row's value is written as.
std::u16string IniText(SETTING_CONTEXT* ctx, ITEM_DESC* row) {
  if (IsText(StgTypeCode(row->type))) {
    std::vector<WCHAR> buf(StgTypeLength(row->type) + 1, 0);
    StgGetString(ctx, row, buf.data());
    return buf.data();
  }
  return FormatNumber(row, StgReadValue(ctx, row));
}

}  // namespace

int CfgWriteIniSetting(HANDLE, SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath, INI_TEXT_WRITER* writer) {
  if (!ctx || !row || !IsDrivePath(iniPath) || !row->iniKey) return 1;
  const std::u16string value = IniText(ctx, row);
  if (writer) return CfgIniTextPutKey(writer, row->iniKey, value.c_str());
  return CfgIniWriteString(RowSection(ctx, row), row->iniKey, value.c_str(), iniPath) ? 1 : 0;
}

int CfgCollectIniSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, CfgIniWrites& writes) {
  if (!ctx || !row || !row->iniKey) return 1;
  return writes.Add(RowSection(ctx, row), row->iniKey, IniText(ctx, row).c_str()) ? 1 : 0;
}

int CfgWriteDeviceSetting(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath) {
  if (!ctx || !row) return 1;
  if (StgTypeBlock(row->type) == STG_BLOCK_DEVICE && row->medium == STG_MEDIUM_BLOCK)
    return CfgWritePrinterDataSetting(printer, ctx, row);
  if (row->medium == STG_MEDIUM_INI)
    return CfgWriteIniSetting(printer, ctx, row, iniPath ? iniPath : CfgGetIniPath(ctx), nullptr);
  return 1;
}

int CfgIsDeviceSettingStored(SETTING_CONTEXT* ctx, ITEM_DESC* row, const WCHAR* iniPath) {
  if (!ctx || !row || !row->iniKey || row->medium != STG_MEDIUM_INI) return 0;
  const WCHAR* ini = iniPath ? iniPath : CfgGetIniPath(ctx);
  if (!IsDrivePath(ini)) return 0;
  // Through the section's kept listing: the file is looked at, not read again, when it has not changed.
  const WCHAR* name = RowSection(ctx, row);
  if (!name) return 0;
  const CfgIniSectionReader section(name, ini);
  return section.Answers(row->iniKey, IniText(ctx, row)) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Packed groups.

int CfgLoadLockBits(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* first, int storageClass, DWORD typeCode,
                    const WCHAR* valueName, WORD firstId, WORD lastId) {
  if (!ctx || !first) return 1;
  const WCHAR* ini = storageClass == STG_BLOCK_DEVICE ? nullptr : CfgGetIniPath(ctx);
  auto readRow = [&](ITEM_DESC* row) {
    return storageClass == STG_BLOCK_DEVICE ? CfgReadDeviceSetting(printer, ctx, row, 0, nullptr)
                                            : CfgReadIniSetting(ctx, row, ini, nullptr, nullptr);
  };
  int packed;
  {
    BorrowedRow borrow(first, valueName, typeCode);
    packed = readRow(first);
  }
  if (packed) return 1;
  // The old form: one value per member. Read them, then store the packed value for later loads.
  for (DWORD id = firstId; id <= lastId; ++id) {
    ITEM_DESC* row = StgFindItem(ctx, (WORD)id);
    if (row && row->iniKey) readRow(row);
  }
  BorrowedRow borrow(first, valueName, typeCode);
  KvGoOnAfterFailure(CfgWriteDeviceSetting(printer, ctx, first, ini),
                     "the members were read from their own keys; a packed value not stored now is written "
                     "by the next load, which reads the same keys again");
  return 1;
}

int CfgSaveLockBits(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* first, int storageClass, DWORD typeCode,
                    const WCHAR* valueName) {
  if (!ctx || !first) return 1;
  BorrowedRow borrow(first, valueName, typeCode);
  return CfgWriteDeviceSetting(printer, ctx, first, storageClass == STG_BLOCK_DEVICE ? nullptr : CfgGetIniPath(ctx));
}

void CfgComposeLockBits(SETTING_CONTEXT* ctx, CFG_DATA_STATE& state) {
  if (!ctx || !ctx->store) return;
  for (const LOCK_GROUP& g : kLockGroups) {
    ITEM_DESC* row = StgFindItem(ctx, g.first);
    if (!row || row->medium != STG_MEDIUM_BLOCK) continue;
    // As CfgWritePrinterDataSetting writes the group's first row under the packed name and type.
    BorrowedRow borrow(row, g.name, g.typeCode);
    const uint32_t v = (uint32_t)StgReadValue(ctx, row);
    BYTE bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = (BYTE)(v >> (8 * i));
    state.Set(g.name, bytes, StoredWidth(row));
  }
}

bool CfgLockBitsGoWithLockData(SETTING_CONTEXT* ctx) {
  return ctx && ctx->work && ctx->work->sheet.locksChanged && LockFeatureOn(ctx) && !StgIsRemotePrinter(ctx);
}

// ---------------------------------------------------------------------------------------------
// Classes.

int CfgReadSettingClass(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, int mode, KV_CONFIG_FUNCS* funcs) {
  if (!ctx || !ctx->dictionary || !ctx->dictionary->rows || !ctx->store) return 1;
  StgLockSharedFiles(ctx);
  // Within the walk the change watch is asked once, unless the walk changes something itself: the kept
  // loads and the walk's listings and printer data stand or fall together.
  kvp::ProfileReadScope oneRead;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const bool lockOn = LockFeatureOn(ctx);
  const bool customMedia = CfgIsCustomMediaOn(ctx) != 0;
  const bool readsIni = ReadsIni(ctx);
  bool specialsEnabled = false;
  ITEM_DESC* actionRow = nullptr;
  ITEM_DICTIONARY* dict = ctx->dictionary;

  // The classes held in the driver INI alone (no printer data) are kept by a context that keeps its loads:
  // while everything a kept load read stands, a load sets what that one set. Anything else is read afresh.
  CFG_DEVICE_CACHE* cache = ctx->work && ctx->work->deviceCache && readsIni && !funcs && IsDrivePath(ini) &&
                                    (storageClass == STG_BLOCK_WORK || storageClass == STG_BLOCK_DEVMODE) &&
                                    (mode == 0 || mode == 2)
                                ? ctx->work->deviceCache
                                : nullptr;
  std::vector<CFG_DEVICE_CACHE::Step> steps;
  std::vector<CFG_DEVICE_CACHE::Step>* record = nullptr;
  std::optional<kvp::Recording> reading;  // what a load that may be kept reads
  bool replayed = false;
  if (cache) {
    CFG_DEVICE_CACHE::Walk* kept = FindKeptWalk(cache, ctx, storageClass, mode, ini, lockOn);
    if (kept && kept->read.Reuse()) {
      ReplayWalk(ctx, *kept);
      specialsEnabled = kept->specialsEnabled;
      replayed = true;
    } else {
      record = &steps;
      reading.emplace();
    }
  }

  WalkSections sections(ini);
  DataSnapshot data(printer);
  const bool byNameTaken = mode == 2 && !replayed && ModulesTakeByNamePass(ctx, 5);
  for (int i = kFirstWalkedId - 1; !replayed && !byNameTaken && i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    uint64_t id = row->id;
    if (id >= kStateFirst && id <= kStateLast) continue;
    if (mode == 2) {
      if (ModulesSkipRow(ctx, 5, row)) continue;
      SwitchToIniByName(ctx, row);
    }
    DWORD block = StgTypeBlock(row->type);
    if (storageClass != -1 && block != (DWORD)storageClass) continue;
    if (id >= kSpecialFirst && id <= kSpecialLast) {
      if (block == STG_BLOCK_WORK && StgIsFeatureBitSet((DWORD)(id - kSpecialFirst))) specialsEnabled = true;
      continue;
    }
    if (lockOn && id >= kLockInfoFirst && id <= kLockInfoLast) {
      if (id == kLockInfoFirst) {
        StgBroadcastModuleCommand(ctx, 312);
        if (record) record->push_back({CFG_DEVICE_CACHE::Step::kLocksLoaded, row, nullptr, 0, 0, {}});
      }
      continue;
    }
    if (id >= kSpecialFuncFirst && id <= kSpecialFuncLast) {
      const uint64_t on = StgIsFeatureBitSet((DWORD)(id - kSpecialFuncFirst)) ? 1 : 0;
      StgWriteValue(ctx, row, on);
      if (record) record->push_back({CFG_DEVICE_CACHE::Step::kNumber, row, nullptr, 0, on, {}});
      continue;
    }
    if (block == STG_BLOCK_DEVICE && row->medium == STG_MEDIUM_BLOCK) {
      if (const LOCK_GROUP* g = lockOn ? FindLockGroup(id) : nullptr) {
        if (id == g->first) {
          CfgLoadLockBits(printer, ctx, row, STG_BLOCK_DEVICE, g->typeCode, g->name, g->first, g->last);
        }
        continue;
      }
      if (customMedia && id >= kCustomMediaFirst && id <= kCustomMediaLast) {
        if (id == kCustomMediaFirst) {
          CfgLoadCustomMedia(printer, ctx);
        }
        continue;
      }
      ReadDeviceSetting(printer, ctx, row, (DWORD)mode, funcs, &data);
      continue;
    }
    if (row->medium != STG_MEDIUM_INI || !readsIni) continue;
    if (block != STG_BLOCK_DEVICE && id >= kActionFirst && id <= kActionLast) {
      if (id == kActionFirst) actionRow = row;
      continue;
    }
    ReadIniSettingOfWalk(ctx, row, ini, sections, record);
  }

  if (actionRow) {
    int packed;
    {
      BorrowedRow borrow(actionRow, u"rdmAction", STG_TYPE_U16);
      const size_t before = steps.size();
      packed = ReadIniSettingOfWalk(ctx, actionRow, ini, sections, record);
      if (record && steps.size() > before) {
        steps.back().borrowedKey = u"rdmAction";
        steps.back().borrowedType = STG_TYPE_U16;
      }
    }
    if (!packed) {
      // The old form: one key per action. Read them, then write the packed word. Nothing of this load is
      // kept: its steps lack what the old keys gave, whether or not the word could be stored.
      for (WORD id = kActionFirst; id <= kActionLast; ++id) {
        ITEM_DESC* row = StgFindItem(ctx, id);
        if (row && row->iniKey && row->medium == STG_MEDIUM_INI) ReadIniSettingOfWalk(ctx, row, ini, sections, nullptr);
      }
      BorrowedRow borrow(actionRow, u"rdmAction", STG_TYPE_U16);
      KvGoOnAfterFailure(CfgWriteDeviceSetting(printer, ctx, actionRow, ini),
                         "the actions were read from their own keys; a packed word not stored now is written "
                         "by the next load, which reads the same keys again");
      record = nullptr;
    }
  }
  // Kept only when the load changed nothing (what changed what it read must run again to be judged); a
  // change anyone made while it ran leaves a record that never stands.
  kvp::ReadRecord read = reading ? reading->Finish() : kvp::ReadRecord();
  if (record && read.Keepable()) {
    CFG_DEVICE_CACHE::Walk* kept = FindKeptWalk(cache, ctx, storageClass, mode, ini, lockOn);
    if (!kept) {
      kept = &cache->walks.emplace_back();
      kept->storageClass = storageClass;
      kept->mode = mode;
      kept->rows = dict->rows;
      kept->count = dict->count;
      kept->lockOn = lockOn;
      kept->ini = ini;
      const WCHAR* name = CfgGetPrinterName(ctx);
      kept->printer = name ? name : u"";
    }
    kept->read = std::move(read);
    kept->specialsEnabled = specialsEnabled;
    kept->steps = std::move(steps);
  }

  CFG_CLASS_EVENT done{(uint64_t)(int64_t)storageClass, (uint64_t)(int64_t)mode};
  StgBroadcastModuleEvent(ctx, 18, &done);
  if (lockOn && StgGetValue(ctx, kLockDefaultBit, nullptr)) CfgLoadLockDefaultData(ctx->printer, ctx);
  if (specialsEnabled) {
    CfgLoadUserFunctionRights(ctx);
    CfgLoadDriverSettingsEnabled(ctx);
  }
  StgUnlockSharedFiles(ctx);
  return 1;
}

CFG_DEVICE_CACHE* CfgCreateDeviceCache() { return new (std::nothrow) CFG_DEVICE_CACHE; }

void CfgFreeDeviceCache(CFG_DEVICE_CACHE* cache) { delete cache; }

int CfgLoadSettingClass(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, int mode) {
  return CfgReadSettingClass(printer, ctx, storageClass, mode, nullptr);
}

int CfgLoadDeviceSettings(HANDLE printer, int part, SETTING_CONTEXT* ctx) {
  // The classes of one load are read under one hold of the shared-files lock (each class walk takes it
  // again, at no cost while it is held): no other process's save falls between them.
  StgLockSharedFiles(ctx);
  switch (part) {
    case -1:
      CfgReadSettingClass(printer, ctx, -1, 0, nullptr);
      CfgLoadFontLists(printer, ctx);
      break;
    case 1:
      CfgReadSettingClass(printer, ctx, STG_BLOCK_WORK, 0, nullptr);
      CfgReadSettingClass(printer, ctx, STG_BLOCK_DEVMODE, 0, nullptr);
      break;
    case 2:
      CfgReadSettingClass(printer, ctx, STG_BLOCK_DEVICE, 0, nullptr);
      CfgLoadFontLists(printer, ctx);
      break;
    default:
      break;
  }
  StgUnlockSharedFiles(ctx);
  return 1;
}

namespace {

// One walk of a save: a storage class and the save's flags.
struct SavePass {
  int storageClass;
  DWORD flags;
};

// What the walks of one save met: the values that could not be written (or collected) and the first
// one's cause, the printer-data values collected to be written in one replacement of the printer's
// record, and the INI writes collected to be made in one replacement of the driver INI.
struct SaveState {
  DWORD failed = 0;
  DWORD firstError = ERROR_SUCCESS;
  CfgPrinterDataWrites data;
  CfgIniWrites writes;
  DWORD collected = 0;
  void Count(bool ok, DWORD values = 1) {
    if (ok) return;
    if (firstError == ERROR_SUCCESS) firstError = KvStoreFailureCause();
    failed += values;
  }
};

// Walks the rows of one pass. The printer-data rows are collected into the save's printer-data values,
// and the INI rows of the classes kept only in the driver INI (work and DEVMODE) into its INI writes; the
// device class's INI rows are written as the walk meets them.
void WalkSave(HANDLE printer, SETTING_CONTEXT* ctx, const SavePass& pass, const WCHAR* ini, SaveState& save) {
  const int storageClass = pass.storageClass;
  const DWORD flags = pass.flags;
  const DWORD mode = flags & ~(CFG_SAVE_FORCE | CFG_SAVE_CHANGED);
  const bool forced = (flags & CFG_SAVE_FORCE) != 0;
  const bool lockOn = LockFeatureOn(ctx);
  const bool customMedia = CfgIsCustomMediaOn(ctx) != 0;
  const bool changeTest = !forced && storageClass == STG_BLOCK_DEVICE && ctx->work &&
                          (ctx->work->buildMode == 0 || (flags & CFG_SAVE_CHANGED)) && ctx->work->savedCopy;
  const bool remote = StgIsRemotePrinter(ctx) != 0;
  const bool collect = storageClass != STG_BLOCK_DEVICE && storageClass != -1;
  auto write = [&](ITEM_DESC* row) {
    if (StgTypeBlock(row->type) == STG_BLOCK_DEVICE && row->medium == STG_MEDIUM_BLOCK) {
      if (!row->iniKey) return;
      save.Count(CfgCollectPrinterDataSetting(ctx, row, save.data) != 0);
    } else if (!collect || row->medium != STG_MEDIUM_INI) {
      save.Count(CfgWriteDeviceSetting(printer, ctx, row, ini) != 0);
    } else if (IsDrivePath(ini) && row->iniKey) {
      const bool added = CfgCollectIniSetting(ctx, row, save.writes) != 0;
      if (added) ++save.collected;
      save.Count(added);
    }
  };
  ITEM_DESC* actionRow = nullptr;
  ITEM_DICTIONARY* dict = ctx->dictionary;
  if (mode == CFG_SAVE_BY_NAME && ModulesTakeByNamePass(ctx, 4)) return;
  // Model id sets: 2 holds the font-list settings, 5 the device settings of the logging and authentication
  // group.
  const StgIdSet fontLists = StgGetIdSet(2), deviceOwn = StgGetIdSet(5);
  for (int i = 0; i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    uint64_t id = row->id;
    if (mode == CFG_SAVE_DEVICE_ONLY) {
      bool device = id >= kDeviceFirst && id <= kDeviceLast && !deviceOwn.Has((int32_t)id);
      bool media = customMedia && id >= kCustomMediaFirst && id <= kCustomMediaLast && row->medium == STG_MEDIUM_INI;
      if (!device && !media) continue;
    }
    if (mode == CFG_SAVE_BY_NAME) {
      if (ModulesSkipRow(ctx, 4, row)) continue;
      SwitchToIniByName(ctx, row);
    }
    DWORD block = StgTypeBlock(row->type);
    if (storageClass != -1 && block != (DWORD)storageClass) continue;
    if (fontLists.Has((int32_t)id)) continue;
    if (block == STG_BLOCK_DEVICE && row->medium == STG_MEDIUM_BLOCK && lockOn) {
      // The packed groups are values of the lock data, written with it in its replacement; while the sheet
      // holds changed locks, the lock apply after this save writes them beside the locked values.
      if (FindLockGroup(id)) {
        if (id == kLockGroups[0].first && !CfgLockBitsGoWithLockData(ctx))
          save.Count(CfgSaveLockData(printer, ctx, CFG_LOCK_BITS) != 0);
        continue;
      }
    }
    if ((id == kLogCodeUse || id == kLogCode) && remote && StgGetValue(ctx, kServerLogCode, nullptr) == 0) continue;
    if (changeTest) {
      bool same;
      if (StgTypeIsBit(row->type)) {
        same = StgReadValue(ctx, row) == StgReadSavedValue(ctx, row);
      } else {
        const BYTE* now = StgGetValuePtr(ctx, row);
        const BYTE* then = StgGetSavedValuePtr(ctx, row);
        same = now && then && std::memcmp(now, then, StoredWidth(row)) == 0;
      }
      if (same) continue;
    }
    if (block != STG_BLOCK_DEVICE && id >= kActionFirst && id <= kActionLast) {
      if (id == kActionFirst) actionRow = row;
      continue;
    }
    // A setting that holds a list's count (the chapter rows') is stored with the list's entries by the
    // module that keeps the list, in one replacement, never apart from them.
    if (row->medium == STG_MEDIUM_INI && CfgIsStoredListCount(row->iniKey)) continue;
    write(row);
  }
  if (actionRow) {
    BorrowedRow borrow(actionRow, u"rdmAction", STG_TYPE_U16);
    write(actionRow);
  }
  if (customMedia && mode == CFG_SAVE_DEVICE_ONLY) {
    ITEM_DESC* media = StgFindItem(ctx, kCustomMediaFirst);
    if (media && media->medium == STG_MEDIUM_BLOCK) save.Count(CfgSaveCustomMedia(printer, ctx) != 0);
  }
}

// Saves the passes under one hold of the shared-files lock: their printer-data values go in one
// replacement of the printer's record and their collected INI writes in one replacement of the driver
// INI, so a reader (or the printer after a crash) finds all of either or none; then the modules hear of
// each pass (event 23) with the save's first failure, and a module's own store that fails counts as a
// failed value. 1; after a failure the last error is the first failed value's cause.
int SavePasses(HANDLE printer, SETTING_CONTEXT* ctx, std::initializer_list<SavePass> passes, DWORD* failed) {
  if (failed) *failed = 0;
  if (!ctx || !ctx->dictionary || !ctx->dictionary->rows || !ctx->store) return 1;
  StgLockSharedFiles(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  SaveState save;
  for (const SavePass& pass : passes) WalkSave(printer, ctx, pass, ini, save);
  if (!save.data.Empty()) {
    SetLastError(ERROR_SUCCESS);
    const DWORD values = save.data.Count();
    save.Count(save.data.Write(printer) != FALSE, values);
  }
  if (!save.writes.Empty()) {
    SetLastError(ERROR_SUCCESS);
    save.Count(save.writes.Write(ini) != FALSE, save.collected);
  }
  for (const SavePass& pass : passes) {
    CFG_CLASS_EVENT done{(uint64_t)(int64_t)pass.storageClass, pass.flags, save.firstError};
    StgBroadcastModuleEvent(ctx, 23, &done);
    if (done.failed && save.firstError == ERROR_SUCCESS) {
      SetLastError(DWORD(done.failed));
      save.Count(false);
    }
  }
  StgUnlockSharedFiles(ctx);
  if (failed) *failed = save.failed;
  if (save.firstError != ERROR_SUCCESS) SetLastError(save.firstError);
  return save.failed ? 0 : 1;
}

}  // namespace

int CfgSaveDeviceSettings(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, DWORD flags) {
  return CfgSaveDeviceSettingsEx(printer, ctx, storageClass, flags, nullptr);
}

int CfgSaveDeviceSettingsEx(HANDLE printer, SETTING_CONTEXT* ctx, int storageClass, DWORD flags, DWORD* failed) {
  // A plain save of the work class is followed by its by-name pass, in the same replacement.
  if (storageClass == STG_BLOCK_WORK && (flags == CFG_SAVE_NORMAL || flags == CFG_SAVE_FORCE))
    return SavePasses(printer, ctx, {{storageClass, flags}, {STG_BLOCK_WORK, CFG_SAVE_BY_NAME}}, failed);
  return SavePasses(printer, ctx, {{storageClass, flags}}, failed);
}

int CfgSaveDeviceSettingsAll(HANDLE printer, SETTING_CONTEXT* ctx) {
  // Both classes in one replacement: a failure leaves the work and DEVMODE blocks both as they were,
  // never the one new and the other old.
  return SavePasses(
      printer, ctx,
      {{STG_BLOCK_WORK, CFG_SAVE_NORMAL}, {STG_BLOCK_WORK, CFG_SAVE_BY_NAME}, {STG_BLOCK_DEVMODE, CFG_SAVE_NORMAL}},
      nullptr);
}

// ---------------------------------------------------------------------------------------------
// Context life.

int CfgIsCustomMediaOn(SETTING_CONTEXT* ctx) {
  return ctx && StgIsModelFeatureOn(ctx, 5, 0) && StgIsFeatureBitSet(12) && ctx->work &&
                 (ctx->work->capabilityMask & 1)
             ? 1
             : 0;
}
