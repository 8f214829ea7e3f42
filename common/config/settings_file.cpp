// Settings save/restore files: the section choice, the header, the filtered walk of the dictionary,
// the lock check and lock set, the device part in "kvrest.txt", and the read and write operations
// with their side effects.
#include "config/settings_file.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/ini_text.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "kvplat/answer.h"
#include "kvplat/digest.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/library_hooks.h"
#include "settings/migrate.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/public_fields.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

constexpr DWORD kSectionChars = CFG_MAX_SECTION + 1;
constexpr DWORD kAbsent = 0xffff;
constexpr uint64_t kLayoutClass = 0x0c, kQualityClass = 0x30, kWatermarkClass = 0xc0;
constexpr WORD kAnyLockId = sid::rdmLockInfoLockInfo;

bool IsDrivePath(const WCHAR* path) {
  if (!path) return false;
  WCHAR c = path[0];
  return ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) && path[1] == u':';
}

bool LockFeatureOn(SETTING_CONTEXT* ctx) { return StgIsModelFeatureOn(ctx, 2, 0) != 0; }

bool InIdList(DWORD list, WORD id) { return StgIsValueAllowedByIndex(list, (int32_t)id) != 0; }

DWORD ModelVersion(SETTING_CONTEXT* ctx) { return (DWORD)(ctx->model ? ctx->model : StgGetModelBlock())->settingsVersion; }
DWORD ModelCode(SETTING_CONTEXT* ctx) { return (DWORD)(ctx->model ? ctx->model : StgGetModelBlock())->modelCode; }

std::u16string Decimal(long long n) {
  std::string d = std::to_string(n);
  return std::u16string(d.begin(), d.end());
}

// The section a transfer addresses, normalised; empty when there is no name.
void ChooseSection(SETTING_CONTEXT* ctx, DWORD flags, WCHAR (&out)[kSectionChars]) {
  const bool reading = flags & CFG_TRANSFER_READ;
  const WCHAR* name;
  if ((flags & CFG_TRANSFER_CONVERSION) && reading) name = CfgGetRegionSection(ctx);
  else if (flags & CFG_TRANSFER_CONVERSION) name = CfgGetPrinterName(ctx);
  else if ((flags & CFG_TRANSFER_RESTORE_FILE) && reading) name = CfgGetRegionSection(ctx);
  else if (flags & CFG_TRANSFER_RSD_SECTION) name = CFG_RSD_SECTION;
  else name = CfgGetPrinterName(ctx);
  out[0] = 0;
  if (name && kvp::WLen(name) < kSectionChars) kvp::WCopy(out, kSectionChars, name);
  CfgNormalizeSectionName(out);
}

// A header number of the section's reading, kAbsent without one.
DWORD HeaderNumber(const CfgSettingsSection& keys, const WCHAR* key) { return DWORD(keys.GetInt(key, int(kAbsent))); }

// Whether the file holds a settings file's header (its version, model and language as numbers) in some
// section: the one the read takes its settings from, as its reading holds it, else another of the same
// bytes, read as the reading reads its section: in the text where the text shows it, else (a UTF-16 file)
// listed as the profile functions decode the file. A file of another printer holds its header under that
// printer's name; a damaged file, or one of another kind, holds none.
bool HoldsSettingsHeader(const CfgSettingsSection& keys) {
  auto whole = [](auto number) {
    for (const WCHAR* key : {CFG_KEY_RST_VERSION, CFG_KEY_RST_MACHINE, CFG_KEY_RST_LANGUAGE})
      if (DWORD(number(key)) == kAbsent) return false;
    return true;
  };
  if (whole([&](const WCHAR* key) { return keys.GetInt(key, int(kAbsent)); })) return true;
  const std::string_view bytes = keys.Bytes();
  if (bytes.find('\0') != std::string_view::npos) {
    for (const std::u16string& name : kvp::ProfileSectionNamesOfBytes(bytes)) {
      const CfgIniSectionReader other(name.c_str(), keys.Path(), bytes);
      if (whole([&](const WCHAR* key) { return other.GetInt(key, int(kAbsent)); })) return true;
    }
    return false;
  }
  for (const char* line = keys.Text(); line && *line;) {
    const char* end = std::strchr(line, '\n');
    const char* next = end ? end + 1 : nullptr;
    if (*line == '[') {
      const char* body = next ? next : line + std::strlen(line);
      if (whole([&](const WCHAR* key) {
            DWORD cursor = 0;
            return CfgIniTextGetInt(key, int(kAbsent), body, &cursor);
          }))
        return true;
    }
    line = next;
  }
  return false;
}

void MigrateFrom(DWORD fileVersion, SETTING_CONTEXT* ctx) {
  DWORD model = ModelVersion(ctx);
  if (fileVersion >= 300 && model >= 300 && StgCompareVersions(fileVersion, model) == STG_VERSION_MIGRATE)
    StgRunConvertRule(fileVersion, model, ctx);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One reading of a section.

CfgSettingsSection::CfgSettingsSection(const WCHAR* section, const WCHAR* path)
    : CfgSettingsSection(section, path, nullptr, 0) {}

CfgSettingsSection::CfgSettingsSection(const WCHAR* section, const WCHAR* path, char* text, DWORD size)
    : section_(section ? kvp::WView(section) : std::u16string_view()),
      path_(path ? kvp::WView(path) : std::u16string_view()),
      text_(text),
      size_(text ? size : 0) {
  body_ = text_ ? CfgIniTextFindSection(section_.c_str(), text_) : nullptr;
  // A section the text does not show (a UTF-16 file, one the text reader does not find) is listed as the
  // profile functions, which read every form of file they write, list it: from the loaded bytes where
  // there are some, so that every key comes from the same reading as the text; else from the file.
  if (body_) return;
  if (text_) listed_ = std::make_unique<CfgIniSectionReader>(section_.c_str(), path_.c_str(), std::string_view(text_, size));
  else listed_ = std::make_unique<CfgIniSectionReader>(section_.c_str(), path_.c_str());
}

CfgSettingsSection::CfgSettingsSection(const WCHAR* section, const WCHAR* path, std::initializer_list<const WCHAR*> keys)
    : section_(section ? kvp::WView(section) : std::u16string_view()),
      path_(path ? kvp::WView(path) : std::u16string_view()),
      listed_(std::make_unique<CfgIniSectionReader>(section_.c_str(), path_.c_str(), keys)) {}

CfgSettingsSection::~CfgSettingsSection() { CfgFreeIniText(text_); }

bool CfgSettingsSection::Of(const WCHAR* section, const WCHAR* path) const {
  return section && path && section_ == kvp::WView(section) && path_ == kvp::WView(path);
}

DWORD CfgSettingsSection::GetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars,
                                    DWORD* cursor) const {
  if (body_) return CfgIniTextGetString(key, def, buffer, WORD(chars > 0xFFFF ? 0xFFFF : chars), body_, cursor);
  return listed_->GetString(key, def, buffer, chars);
}

int CfgSettingsSection::GetInt(const WCHAR* key, int def) const {
  DWORD cursor = 0;
  return body_ ? CfgIniTextGetInt(key, def, body_, &cursor) : listed_->GetInt(key, def);
}

int CfgSettingsSection::ReadSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD* cursor) const {
  return body_ ? CfgReadIniSetting(ctx, row, path_.c_str(), body_, cursor) : CfgReadIniSettingOf(ctx, row, *listed_);
}

namespace {
thread_local CfgSectionReading* tReading = nullptr;
}  // namespace

CfgSectionReading::CfgSectionReading() : outer_(tReading) { tReading = this; }
CfgSectionReading::~CfgSectionReading() {
  tReading = outer_;
  CfgFreeIniText(offered_);
}

void CfgSectionReading::Offer(const WCHAR* path, char* text, DWORD size) {
  CfgFreeIniText(offered_);
  offeredPath_ = path ? kvp::WView(path) : std::u16string_view();
  offered_ = text;
  offeredSize_ = size;
}

char* CfgSectionReading::TakeOffered(const WCHAR* path, DWORD* size) {
  if (!offered_ || !path || offeredPath_ != kvp::WView(path)) return nullptr;
  *size = offeredSize_;
  char* text = offered_;
  offered_ = nullptr;
  return text;
}
CfgSectionReading* CfgSectionReading::Current() { return tReading; }

// The header test of a read: 1 passed, 0 mismatch. *migrateFrom := the version to migrate from, or
// kAbsent when nothing is to be migrated.
int CfgTestRstHeaderCommon(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                           const CfgSettingsSection* keys, int tolerant, DWORD* migrateFrom) {
  *migrateFrom = kAbsent;
  // Without the read's own reading, the section is listed once for the test: its keys are of one state.
  std::optional<CfgSettingsSection> listed;
  auto number = [&](const WCHAR* key) {
    if (!keys) keys = &listed.emplace(section, path);
    return HeaderNumber(*keys, key);
  };
  if (flags & (CFG_TRANSFER_STAMP | CFG_TRANSFER_FREE_SIZE)) {
    DWORD v = number(CFG_KEY_RST_VERSION);
    if (v != kAbsent) *migrateFrom = v;
    return 1;
  }
  if (flags & (CFG_TRANSFER_FREE_SIZE_SRC | CFG_TRANSFER_RESTORE_FILE)) return 1;
  DWORD version = number(CFG_KEY_RST_VERSION);
  DWORD machine = number(CFG_KEY_RST_MACHINE);
  DWORD language = number(CFG_KEY_RST_LANGUAGE);
  if (version == kAbsent || machine == kAbsent || language == kAbsent) return 0;
  if (machine != ModelCode(ctx)) return 0;
  if ((WORD)language != (WORD)StgGetValue(ctx, sid::rdmLanguageID, nullptr)) return 0;
  DWORD model = ModelVersion(ctx);
  if (tolerant ? !CfgSameMajorVersion(version, model) : version != model) return 0;
  *migrateFrom = version;
  return 1;
}

namespace {

bool HeaderIsWritten(DWORD flags) {
  return (flags & CFG_TRANSFER_WRITE) || (flags & CFG_TRANSFER_CONVERSION);
}

// ---- Lock check.

struct LOCKED_SETTING {
  WORD id;
  int (*locked)(SETTING_CONTEXT*);
};
constexpr LOCKED_SETTING kLockedSettings[] = {
    {sid::dmDefaultSource, StgIsTrayLocked},        {sid::rdmMediaType, StgIsMediaLocked},
    {sid::rdmFuncSelectNup, StgIsNupKindLocked},     {sid::rdmNUPPOSTKind, StgIsNupKindLocked},
    {sid::rdmPrnMethod, StgIsPrintTypeLocked},       {sid::rdmFuncSelectDuplex, StgIsDuplexLocked},
    {sid::dmColor, StgIsColorLocked},                {sid::rdmDstResolutionBoth, StgIsResolutionLocked},
    {sid::rdmDstResolutionW, StgIsResolutionLocked}, {sid::rdmDstResolutionH, StgIsResolutionLocked},
};
static_assert(sizeof(kLockedSettings) / sizeof(kLockedSettings[0]) == 10);

// A whole decimal number (blanks around it allowed); false for anything else.
bool ParseWhole(const WCHAR* text, long long* out) {
  std::string s = kvp::ToUtf8(kvp::WView(text));
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return false;
  char* end = nullptr;
  long long v = std::strtoll(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *out = v;
  return true;
}

}  // namespace

int CfgCheckLockedSettingsCommon(const WCHAR* path, const WCHAR* section, SETTING_CONTEXT* ctx,
                                 const CfgSettingsSection* keys) {
  if (!ctx || !path || !section) return 0;
  // The values tested are those the read takes; without its reading, the section is listed once here.
  std::optional<CfgSettingsSection> listed;
  DWORD cursor = 0;
  for (const LOCKED_SETTING& s : kLockedSettings) {
    if (!s.locked(ctx)) continue;
    const WCHAR* name = StgGetItemName(ctx, s.id);
    if (!name) continue;
    if (!keys) keys = &listed.emplace(section, path);
    WCHAR value[260] = {};
    keys->GetString(name, u"", value, 260, &cursor);
    long long v = 0;
    if (!ParseWhole(value, &v)) return 0;
    if (s.id == sid::rdmNUPPOSTKind && StgIsNupKindAllLocked(ctx)) {
      if (v < 1 || v > 4) return 0;
      continue;
    }
    if ((uint32_t)v != (uint32_t)StgGetValue(ctx, s.id, nullptr)) return 0;
  }
  return 1;
}

namespace {

// ---- The walk.

bool Member(const ITEM_DESC* row, uint64_t classBits) { return (row->flags & classBits) != 0; }

// True when the row takes part in the transfer.
bool TakesPart(SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD flags, bool lockOn, bool customMediaOn,
               bool stampPatterns) {
  const bool reading = flags & CFG_TRANSFER_READ;
  const WORD id = (WORD)row->id;
  if (flags & CFG_TRANSFER_PRESET) {
    bool layoutOnly = reading || (flags & CFG_TRANSFER_PROBE_DRIVER) || (flags & CFG_TRANSFER_CONVERSION);
    if (layoutOnly && !Member(row, kLayoutClass)) return false;
  }
  if ((flags & CFG_TRANSFER_QUALITY) && !Member(row, kQualityClass)) return false;
  const bool stampId = id >= 1022 && id <= 1032;
  if (flags & CFG_TRANSFER_STAMP) {
    if (stampId && !stampPatterns) return false;
    if (stampId) row->flags |= STG_FLAG_WATERMARK;
    if (!Member(row, kWatermarkClass)) return false;
  } else if (stampId) {
    return false;  // the watermark text settings travel with their stamp only
  }
  if ((flags & CFG_TRANSFER_RESTORE_FILE) && !CfgIsRestoreFileSetting(id)) return false;
  CFG_FILE_SETTING_EVENT offer{row, 0};
  StgBroadcastModuleEvent(ctx, STG_EVENT_FILE_SETTING, &offer);
  if (offer.handled == 1) return false;
  if ((flags & CFG_TRANSFER_WORK_BLOCK) && StgTypeBlock(row->type) != STG_BLOCK_WORK) return false;
  if ((flags & CFG_TRANSFER_DEVICE) && !CfgIsDeviceWorkId(id) && !(customMediaOn && CfgIsCustomMediaId(ctx, id)))
    return false;
  if (flags == CFG_TRANSFER_READ && !(CfgIsRestorableSetting(id) && CfgIsNotNoticeSupportSetting(id))) return false;
  if ((flags & CFG_TRANSFER_RSD_SECTION) && !Member(row, kLayoutClass)) return false;
  if (!CfgIsTransferableSetting(id)) return false;
  if ((flags & CFG_TRANSFER_RESTORE_FILE) && !CfgIsNotNoticeSetting(id)) return false;
  if (lockOn && !CfgIsNotLockWorkSetting(id)) return false;
  // Passwords and the file names of print actions never go into any file, whatever kind of save, and
  // are never taken from one either: a read looks for exactly the keys a save writes.
  if (!CfgIsSavableSetting(id)) return false;
  return true;
}

// Lends a row the transfer's section and its name as key for one read or write.
class RowKey {
 public:
  RowKey(ITEM_DESC* row, const WCHAR* section, const WCHAR* key)
      : row_(row), section_(row->iniSection), key_(row->iniKey) {
    row->iniSection = section;
    row->iniKey = key;
  }
  ~RowKey() {
    row_->iniSection = section_;
    row_->iniKey = key_;
  }
  RowKey(const RowKey&) = delete;
  RowKey& operator=(const RowKey&) = delete;

 private:
  ITEM_DESC* row_;
  const WCHAR* section_;
  const WCHAR* key_;
};

bool IsText(const ITEM_DESC* row) {
  DWORD code = StgTypeCode(row->type);
  return code == STG_TYPE_ANSI || code == STG_TYPE_WIDE;
}

// Whether the section holds the key, an empty value included (the value readers tell an empty value
// from a missing key only for some settings). The cursor is left where the value's reader finds the
// key at once.
bool KeyPresent(const WCHAR* key, const CfgSettingsSection& keys, const DWORD* cursor) {
  static constexpr WCHAR kMissing[] = u"\x7f";
  WCHAR probe[2] = {};
  DWORD at = *cursor;
  keys.GetString(key, kMissing, probe, 2, &at);
  return probe[0] != kMissing[0];
}

// Transfers one row; false when a read did not find its key. A read takes it from the section's reading.
bool TransferRow(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD flags, const WCHAR* path,
                 const WCHAR* section, const CfgSettingsSection* keys, DWORD* cursor, INI_TEXT_WRITER* writer) {
  const WCHAR* name = StgGetItemName(ctx, (WORD)row->id);
  if (!name || !name[0]) return true;
  bool found = true;
  {
    RowKey borrow(row, section, name);
    if (flags & CFG_TRANSFER_READ) {
      found = KeyPresent(name, *keys, cursor);
      if (found && !keys->ReadSetting(ctx, row, cursor) && IsText(row)) StgSetString(ctx, row, u"");
      if (found) {
        StgSetChangeState(ctx, row, STG_FLAG_CHANGED);
        ctx->work->storeModified = 1;
      }
    } else if (!CfgWriteIniSetting(printer, ctx, row, path, writer)) {
      found = false;
    }
  }
  if ((flags == CFG_TRANSFER_READ) && row->id == sid::rdmPresetNo) StgSetOptionValue(ctx, sid::rdmPresetNo, 255);
  return found;
}

// The first setting the section holds a value of that this printer cannot take (CfgSettingTextTaken),
// looked for before anything is read, so that a refused file changes nothing: true with its key and value
// as the file holds them.
bool FindRefusedValue(SETTING_CONTEXT* ctx, DWORD flags, const CfgSettingsSection& keys, bool stampPatterns,
                      std::u16string* refused) {
  const bool lockOn = LockFeatureOn(ctx);
  const bool customMediaOn = CfgIsCustomMediaOn(ctx) != 0;
  DWORD cursor = 0;
  static constexpr WCHAR kMissing[] = u"\x7f";
  for (int16_t i = 0; i < ctx->dictionary->count; ++i) {
    ITEM_DESC* row = &ctx->dictionary->rows[i];
    const uint64_t id = row->id;
    if (!(flags & CFG_TRANSFER_DEVICE) && (id < 1 || id > 1249)) continue;
    if ((id >= 697 && id <= 914) || IsText(row)) continue;
    if (!TakesPart(ctx, row, flags, lockOn, customMediaOn, stampPatterns)) continue;
    const WCHAR* name = StgGetItemName(ctx, (WORD)id);
    if (!name || !name[0]) continue;
    WCHAR value[64] = {};
    keys.GetString(name, kMissing, value, 64, &cursor);
    if (value[0] == kMissing[0] || CfgSettingTextTaken(row, kvp::WView(value))) continue;
    *refused = std::u16string(kvp::WView(name)) + u"=" + std::u16string(kvp::WView(value));
    return true;
  }
  return false;
}

// Whether a section holds fewer keys than the count its writer kept (CFG_KEY_RST_KEY_COUNT): a file cut
// short. A section without the count is not counted. A section the text does not show (a UTF-16 file) is
// counted in the bytes of its reading, as the profile functions list it.
bool CutShort(const CfgSettingsSection& section) {
  const DWORD said = HeaderNumber(section, CFG_KEY_RST_KEY_COUNT);
  const char* body = section.Body();
  if (said == kAbsent || (!body && section.Bytes().empty())) return false;
  DWORD keys = 0;
  if (!body) {
    const std::u16string listed = kvp::ProfileSectionOfBytes(section.Bytes(), section.Name());
    for (size_t at = 0; at < listed.size();) {
      size_t end = listed.find(u'\0', at);
      if (end == std::u16string::npos) end = listed.size();
      if (listed.find(u'=', at) < end) ++keys;
      at = end + 1;
    }
    return keys < said;
  }
  for (const char* line = body; *line && *line != '[';) {
    const char* end = std::strchr(line, '\n');
    const char* equals = std::strchr(line, '=');
    if (equals && (!end || equals < end)) ++keys;
    if (!end) break;
    line = end + 1;
  }
  return keys < said;
}

// Puts the count of the section's keys, itself included, after the header of a composed section text
// (the header's keys first, as files of every version have them).
void PutKeyCount(INI_TEXT_WRITER* writer) {
  if (!writer->text) return;
  const std::string_view text(writer->text, writer->length);
  const std::string after = "\n" + kvp::ToUtf8(CFG_KEY_RST_OS_KIND) + "=";
  const size_t header = text.find(after);
  const size_t at = header == std::string_view::npos ? header : text.find('\n', header + 1);
  if (at == std::string_view::npos) return;
  DWORD keys = 1;
  for (size_t line = text.find('\n') + 1; line < text.size();) {
    size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(line, end - line).find('=') != std::string_view::npos) ++keys;
    line = end + 1;
  }
  const std::string whole = std::string(text.substr(0, at + 1)) + kvp::ToUtf8(CFG_KEY_RST_KEY_COUNT) + "=" +
                            std::to_string(keys) + "\r\n" + std::string(text.substr(at + 1));
  char* grown = static_cast<char*>(StgAllocZero(DWORD(whole.size() + 1)));
  if (!grown) return;
  std::memcpy(grown, whole.data(), whole.size());
  StgFree(writer->text);
  writer->text = grown;
  writer->capacity = DWORD(whole.size() + 1);
  writer->length = DWORD(whole.size());
}

// Puts into a composed section text, at `at` (after its header), the keys of the stored section that are
// its owner's, not settings: the file's read-only mark, and the record of the installed bytes a user copy
// was converted from (a store into the copy keeps it, so that the next installation does not take the
// stored settings for a copy to convert again). False without memory.
bool CarryOwnerKeys(INI_TEXT_WRITER* writer, DWORD at, const CfgIniSectionReader& stored) {
  INI_TEXT_WRITER keys{};
  if (!CfgIniTextWriterInit(&keys)) return false;
  bool ok = true;
  const std::pair<const WCHAR*, DWORD> owned[] = {
      {u"Readonly", 17}, {CFG_KEY_RST_SOURCE_LENGTH, 48}, {CFG_KEY_RST_SOURCE_DIGEST, 48}};
  for (const auto& [key, chars] : owned) {
    WCHAR value[48] = {};
    stored.GetString(key, u"", value, chars);
    if (value[0] && !CfgIniTextPutKey(&keys, key, value)) ok = false;
  }
  if (ok && keys.length) {
    if (!writer->text || at > writer->length) at = writer->length;
    const std::string whole = std::string(writer->text ? writer->text : "", at) + std::string(keys.text, keys.length) +
                              std::string(writer->text ? writer->text + at : "", writer->length - at);
    char* grown = static_cast<char*>(StgAllocZero(DWORD(whole.size() + 1)));
    if (grown) {
      std::memcpy(grown, whole.data(), whole.size());
      StgFree(writer->text);
      writer->text = grown;
      writer->capacity = DWORD(whole.size() + 1);
      writer->length = DWORD(whole.size());
    } else {
      ok = false;
    }
  }
  CfgIniTextWriterFree(&keys);
  if (!ok) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return ok;
}

int WalkSettings(HANDLE printer, SETTING_CONTEXT* ctx, DWORD flags, const WCHAR* path, const WCHAR* section,
                 const CfgSettingsSection* keys, INI_TEXT_WRITER* writer, bool stampPatterns) {
  const bool lockOn = LockFeatureOn(ctx);
  const bool customMediaOn = CfgIsCustomMediaOn(ctx) != 0;
  int result = 1;
  DWORD cursor = 0;
  // The walk goes on past a row that failed; the answer keeps the first failure's cause, which the later
  // rows' calls would otherwise clear.
  const bool writing = !(flags & CFG_TRANSFER_READ);
  DWORD firstCause = ERROR_SUCCESS;
  auto visit = [&](ITEM_DESC* row) {
    if (!row || !TakesPart(ctx, row, flags, lockOn, customMediaOn, stampPatterns)) return;
    if (writing) SetLastError(ERROR_SUCCESS);
    if (!TransferRow(printer, ctx, row, flags, path, section, keys, &cursor, writer)) {
      if (result && writing) firstCause = GetLastError();
      result = 0;
    }
  };
  auto answer = [&] {
    if (!result && writing) SetLastError(firstCause);
    return result;
  };
  // The free-size slots move exactly their five settings.
  WORD slotFirst = (flags & CFG_TRANSFER_FREE_SIZE) ? sid::wdmFreeSizeName
                   : (flags & CFG_TRANSFER_FREE_SIZE_SRC) ? sid::wdmSrcFreeSizeName
                                                          : 0;
  if (slotFirst) {
    for (WORD id = slotFirst; id < slotFirst + 5; ++id) visit(StgFindItem(ctx, id));
    return answer();
  }
  ITEM_DICTIONARY* dict = ctx->dictionary;
  for (int16_t i = 0; i < dict->count; ++i) {
    ITEM_DESC* row = &dict->rows[i];
    uint64_t id = row->id;
    if (!(flags & CFG_TRANSFER_DEVICE) && (id < 1 || id > 1249)) continue;
    if (id >= 697 && id <= 914) continue;
    visit(row);
  }
  return answer();
}

// Holds the context's printer name aside while another name stands in for it.
class PrinterNameScope {
 public:
  explicit PrinterNameScope(SETTING_CONTEXT* ctx) : ctx_(ctx), outer_(innermost_) {
    CfgGetPrinterName(ctx);  // the name must be known before it is replaced
    std::memcpy(saved_, ctx->work->printerName, sizeof(saved_));
    innermost_ = this;
  }
  ~PrinterNameScope() {
    Restore();
    innermost_ = outer_;
  }
  // The name as it was before any replacement.
  void Restore() { std::memcpy(ctx_->work->printerName, saved_, sizeof(saved_)); }
  // False (nothing replaced) when the name does not fit.
  bool Replace(const WCHAR* name) {
    if (!name || kvp::WLen(name) >= kNameChars) return false;
    kvp::WCopy(ctx_->work->printerName, kNameChars, name);
    return true;
  }
  // Runs `work` under the printer's own name, the name lent to the context (if any) set back after: the
  // lists kept in the printer's section are the printer's, whatever section a file is read or written as.
  template <class Work>
  static void AsPrinter(SETTING_CONTEXT* ctx, Work work) {
    PrinterNameScope* first = nullptr;
    for (PrinterNameScope* s = innermost_; s; s = s->outer_)
      if (s->ctx_ == ctx) first = s;
    if (!first) return work();
    WCHAR lent[kNameChars];
    std::memcpy(lent, ctx->work->printerName, sizeof(lent));
    first->Restore();
    work();
    std::memcpy(ctx->work->printerName, lent, sizeof(lent));
  }
  PrinterNameScope(const PrinterNameScope&) = delete;
  PrinterNameScope& operator=(const PrinterNameScope&) = delete;

 private:
  static constexpr size_t kNameChars = sizeof(CONTEXT_WORK_AREA::printerName) / sizeof(WCHAR);
  static inline thread_local PrinterNameScope* innermost_ = nullptr;
  SETTING_CONTEXT* ctx_;
  PrinterNameScope* outer_;
  WCHAR saved_[kNameChars];
};

bool Usable(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->store && ctx->dictionary && ctx->dictionary->rows; }

// Whether the printer's data folder is there, which the device part of a full save goes into.
bool HasDataFolder(SETTING_CONTEXT* ctx) {
  WCHAR folder[CFG_MAX_PATH] = {};
  if (!CfgGetDataDir(folder, CFG_MAX_PATH, ctx) || !IsDrivePath(folder)) return false;
  const DWORD a = GetFileAttributesW(folder);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- Device part.

bool IsFontListSetting(WORD id) { return id >= QDV_rdmFontTableNum && id <= QDV_rdmOptionFont; }

// "1" when any administrator lock bit is set, else "0".
const WCHAR* AnyLockText(SETTING_CONTEXT* ctx) {
  for (WORD id = sid::rdmLock000InfoBitDefault; id <= sid::rdmLock001InfoBit7; ++id)
    if (StgGetValue(ctx, id, nullptr)) return u"1";
  return u"0";
}

// The media-type settings set aside while a file is written.
constexpr WORD kAsideMediaTypes[] = {sid::dmMediaType,           sid::rdmMediaType,         sid::rdmCoverMediaType,
                                     sid::rdmBackCoverMediaType, sid::rdmMPInputMediaType,  sid::rdmChapterMediaType,
                                     sid::rdmReverseCoverMediaType};
constexpr size_t kAsideRows = sizeof(kAsideMediaTypes) / sizeof(kAsideMediaTypes[0]);
static_assert(kAsideRows == 7);

}  // namespace

std::u16string CfgGetPrinterFileSection(SETTING_CONTEXT* ctx) {
  const WCHAR* name = CfgGetPrinterName(ctx);
  if (!name || kvp::WLen(name) > CFG_MAX_SECTION) return {};
  std::u16string s(kvp::WView(name));
  CfgNormalizeSectionName(s.data());
  return s;
}

// ---------------------------------------------------------------------------------------------
// Id filters.

bool CfgIsTransferableSetting(WORD id) { return id != 0 && !(id >= 1113 && id <= 1116); }
bool CfgIsRestoreFileSetting(WORD id) { return id != 0 && !InIdList(3, id); }
bool CfgIsNotNoticeSetting(WORD id) { return id != 530 && id != 531 && id != 562 && id != 563; }
bool CfgIsRestorableSetting(WORD id) {
  if (InIdList(4, id)) return false;
  if ((id >= 697 && id <= 914) || (id >= 1250 && id <= 1543) || (id >= 10001 && id <= 10434)) return false;
  return id != 207 && id != 208 && !(id >= 608 && id <= 610) && id != 682 && id != 683;
}
bool CfgIsNotNoticeSupportSetting(WORD id) { return id != 562 && id != 563; }
bool CfgIsSavableSetting(WORD id) { return id != 207 && id != 208 && !(id >= 608 && id <= 610) && !(id >= 681 && id <= 683); }
bool CfgIsNotLockWorkSetting(WORD id) { return !(id >= 1201 && id <= 1216); }
bool CfgIsDeviceWorkId(WORD id) { return id >= 10001 && id <= 10434 && !InIdList(5, id); }
bool CfgIsCustomMediaId(SETTING_CONTEXT* ctx, WORD id) {
  return id >= sid::wdmCustomMediaDataNum && id <= 1543 && CfgIsCustomMediaOn(ctx);
}
bool CfgIsLockSetSetting(WORD id) {
  return id == kAnyLockId || (id >= sid::rdmLock000InfoBitDefault && id <= sid::rdmLockDstResolutionBoth);
}

// ---------------------------------------------------------------------------------------------
// Header.

int CfgSameMajorVersion(DWORD a, DWORD b) { return (WORD)a / 100 == (WORD)b / 100 ? 1 : 0; }

int CfgWriteRstHeader(const WCHAR* path, INI_TEXT_WRITER* writer, SETTING_CONTEXT* ctx, const WCHAR* section,
                      int versionOnly) {
  if (!ctx || (!writer && (!path || !section))) return 0;
  struct {
    const WCHAR* key;
    std::u16string value;
  } keys[] = {
      {CFG_KEY_RST_VERSION, Decimal(ModelVersion(ctx))},
      {CFG_KEY_RST_MACHINE, Decimal(ModelCode(ctx))},
      {CFG_KEY_RST_LANGUAGE, Decimal((long long)StgGetValue(ctx, sid::rdmLanguageID, nullptr))},
      {CFG_KEY_RST_OS_KIND, Decimal((long long)StgGetValue(ctx, sid::rdmOSKind, nullptr))},
  };
  // Into a file, the keys go in one replacement of it: never a header of one version and another's keys.
  CfgIniWrites writes;
  for (const auto& k : keys) {
    if (writer ? !CfgIniTextPutKey(writer, k.key, k.value.c_str()) : !writes.Add(section, k.key, k.value.c_str()))
      return 0;
    if (versionOnly) break;
  }
  return writer || writes.Write(path) ? 1 : 0;
}

int CfgCheckRstHeader(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                      const CfgSettingsSection* keys, INI_TEXT_WRITER* writer, int tolerant) {
  if (!ctx) return 0;
  const bool versionOnly = flags & (CFG_TRANSFER_STAMP | CFG_TRANSFER_FREE_SIZE);
  const bool noHeader = !versionOnly && (flags & (CFG_TRANSFER_FREE_SIZE_SRC | CFG_TRANSFER_RESTORE_FILE));
  if (HeaderIsWritten(flags)) {
    if ((flags & CFG_TRANSFER_WRITE) && !noHeader) return CfgWriteRstHeader(path, writer, ctx, section, versionOnly);
    return 1;
  }
  DWORD from = kAbsent;
  if (!CfgTestRstHeader(path, section, flags, ctx, keys, tolerant, &from)) return 0;
  if (from != kAbsent) MigrateFrom(from, ctx);
  return 1;
}

DWORD CfgReadRstOSKind(const WCHAR* path, SETTING_CONTEXT* ctx) {
  const WCHAR* printer = CfgGetPrinterName(ctx);
  if (!IsDrivePath(path) || !printer) return kAbsent;
  WCHAR section[kSectionChars] = {};
  if (kvp::WLen(printer) >= kSectionChars) return kAbsent;
  kvp::WCopy(section, kSectionChars, printer);
  return (DWORD)CfgIniGetInt(CfgNormalizeSectionName(section), CFG_KEY_RST_OS_KIND, (int)kAbsent, path);
}

// ---------------------------------------------------------------------------------------------
// Transfer.

namespace {
thread_local CfgSectionCapture* tCapture = nullptr;
}  // namespace

CfgSectionCapture::CfgSectionCapture() : outer_(tCapture) { tCapture = this; }
CfgSectionCapture::~CfgSectionCapture() { tCapture = outer_; }
CfgSectionCapture* CfgSectionCapture::Current() { return tCapture; }
void CfgSectionCapture::Take(const char* text, DWORD length) {
  text_.assign(text ? text : "", text ? length : 0);
  taken_ = true;
}

std::vector<std::pair<std::u16string, std::u16string>> CfgSectionTextKeys(std::string_view text) {
  auto trim = [](std::u16string s) {
    const size_t a = s.find_first_not_of(u" \t");
    if (a == std::u16string::npos) return std::u16string();
    return s.substr(a, s.find_last_not_of(u" \t") - a + 1);
  };
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '[') continue;
    std::u16string wide(line.size() + 1, u'\0');
    CfgAnsiToWide(wide.data(), line.c_str(), (int)wide.size());
    wide.resize(kvp::WLen(wide.c_str()));
    const size_t eq = wide.find(u'=');
    if (eq == std::u16string::npos) continue;
    keys.emplace_back(trim(wide.substr(0, eq)), trim(wide.substr(eq + 1)));
  }
  return keys;
}

std::vector<std::pair<std::u16string, std::u16string>> CfgSectionCapture::Keys() const {
  return CfgSectionTextKeys(text_);
}

int CfgTransferSettingsFileCommon(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return CfgTransferSettingsFileWith(printer, path, flags, ctx, true);
}

namespace {

// A settings file of all settings or of a preset names the stamp (and one of all settings the quality
// entry) its settings choose by number, a place in the list as it was when the file was written; the
// entry's identity goes beside the number, so that a later read names that entry wherever it is then.
constexpr WCHAR kStampSerialKey[] = u"StampSerial";
// The user quality entries a choice can name (rdmUserPrintMacro 32-39).
constexpr int kUserQualityEntries = 8;
constexpr WCHAR kQualitySerialKey[] = u"QualitySerial";
// The same of a file of all settings for the custom sizes of its output paper and its source paper.
constexpr WCHAR kSizeSerialKey[] = u"FreeSizeSerial";
constexpr WCHAR kSourceSizeSerialKey[] = u"SrcFreeSizeSerial";

// Whether a transfer of these flags carries the stamp's number (and the quality entry's).
bool CarriesStamp(DWORD flags) {
  const DWORD kind = flags & ~(CFG_TRANSFER_READ | CFG_TRANSFER_WRITE | CFG_TRANSFER_FULL);
  return kind == 0 || kind == CFG_TRANSFER_PRESET;
}
bool CarriesQuality(DWORD flags) { return (flags & ~(CFG_TRANSFER_READ | CFG_TRANSFER_WRITE | CFG_TRANSFER_FULL)) == 0; }

std::u16string SerialText(DWORD serial) {
  const std::string digits = std::to_string(serial);
  return std::u16string(digits.begin(), digits.end());
}

// The identities beside the numbers of the references in use (a watermark on, a user quality chosen), into
// the section being written: 1, or 0 when it could not grow.
int PutReferences(SETTING_CONTEXT* ctx, DWORD flags, INI_TEXT_WRITER* writer) {
  if (CarriesStamp(flags) && StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr))
    if (const DWORD stamp = CfgChosenStampSerial(ctx); stamp && !CfgIniTextPutKey(writer, kStampSerialKey, SerialText(stamp).c_str()))
      return 0;
  if (CarriesQuality(flags) && StgGetValue(ctx, sid::rdmUseUserMacro, nullptr) == 1) {
    DWORD quality = 0;
    PrinterNameScope::AsPrinter(ctx, [&] { quality = CfgChosenQualitySerial(ctx); });
    if (quality && !CfgIniTextPutKey(writer, kQualitySerialKey, SerialText(quality).c_str())) return 0;
  }
  // The custom sizes: only a file of all settings carries them (its writer loaded their slots).
  if (CarriesQuality(flags)) {
    const int out = RuleGetOutPaperCustomSlot(ctx), source = RuleGetPaperCustomSlot(ctx);
    const std::vector<DWORD> sizes = out >= 0 || source >= 0 ? CfgReadStoredListIds(ctx, CFG_LIST_FREE_SIZES)
                                                            : std::vector<DWORD>();
    for (auto [slot, key] : {std::pair{out, kSizeSerialKey}, std::pair{source, kSourceSizeSerialKey}})
      if (slot >= 0 && size_t(slot) < sizes.size() && sizes[size_t(slot)] &&
          !CfgIniTextPutKey(writer, key, SerialText(sizes[size_t(slot)]).c_str()))
        return 0;
  }
  return 1;
}

// The identities a section read names its entries by, as the marks of the context's references; a file
// without them (of an earlier version) leaves the marks the numbers read gave.
void TakeReferences(SETTING_CONTEXT* ctx, DWORD flags, const CfgSettingsSection& keys) {
  auto serialOf = [&](const WCHAR* key) {
    DWORD cursor = 0;
    WCHAR text[16] = {};
    keys.GetString(key, u"", text, 16, &cursor);
    CFG_STORED_ENTRY entry;
    entry.Set(CFG_SERIAL_KEY, kvp::WView(text));
    return CfgEntrySerial(entry);
  };
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (CarriesStamp(flags))
    if (const DWORD stamp = serialOf(kStampSerialKey)) {
      StgSetDmStampMark(dm, CfgSerialMark(stamp));
      StgSetDmMarkKind(dm, STG_MARKS_OF_IDENTITIES);
    }
  if (CarriesQuality(flags))
    if (const DWORD quality = serialOf(kQualitySerialKey)) StgSetDmQualityMark(dm, CfgSerialMark(quality));
  if (CarriesQuality(flags) && ctx->work) {
    ctx->work->fileSizeSerials[0] = serialOf(kSizeSerialKey);
    ctx->work->fileSizeSerials[1] = serialOf(kSourceSizeSerialKey);
  }
}

}  // namespace

namespace {

// A full save writes the device part into the restore text of the data folder before the file itself:
// the restore text is kept as it stands first, so that a save failing after it puts it back and leaves
// the machine as it was. True when there is nothing to keep or it was kept; false (the last error says
// why) when it cannot be read.
bool KeepRestoreFile(SETTING_CONTEXT* ctx, DWORD flags, CfgFilesKept* kept) {
  if (flags != CFG_TRANSFER_WRITE || CfgSectionCapture::Current() || !HasDataFolder(ctx)) return true;
  WCHAR restore[CFG_MAX_PATH] = {};
  if (!CfgMakeDataFilePath(restore, CFG_MAX_PATH, CFG_RESTORE_FILE_NAME, ctx) || !IsDrivePath(restore)) return true;
  return kept->Keep(restore);
}

// Puts the kept restore text back after a failed save; the failure's own cause stays the last error.
void PutBackRestoreFile(const CfgFilesKept& kept) {
  if (!kept.Count()) return;
  const DWORD error = GetLastError();
  KvGoOnAfterFailure(kept.PutBack(), "the save's own failure is answered; a restore text that could not be put "
                                     "back holds the device part of the save that failed, which a load reads as "
                                     "the device part of the file beside it");
  SetLastError(error);
}

}  // namespace

int CfgTransferSettingsFileWith(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx,
                                bool stampPatterns) {
  // Every refusal has its cause: a caller (a stamp composed from the settings, say) answers with it.
  if (!Usable(ctx)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  StgSetLastError(ctx, CFG_FILE_OK);
  if (!(flags & (CFG_TRANSFER_READ | CFG_TRANSFER_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsDrivePath(path)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return 0;
  }
  const bool reading = flags & CFG_TRANSFER_READ;
  WCHAR section[kSectionChars];
  ChooseSection(ctx, flags, section);
  if (!section[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  // A read takes every key from one reading of the file: its text as loaded, or the section listed once
  // where the text shows none.
  std::shared_ptr<const CfgSettingsSection> keys;
  INI_TEXT_WRITER writer{};
  if (ctx->work) ctx->work->refusedSetting[0] = 0;
  if (reading && ctx->work) ctx->work->fileSizeSerials[0] = ctx->work->fileSizeSerials[1] = 0;
  if (reading) {
    // A file that is not there is not read as one of another printer.
    DWORD size = 0;
    CfgSectionReading* kept = CfgSectionReading::Current();
    char* text = kept ? kept->TakeOffered(path, &size) : nullptr;
    if (!text) text = CfgFileExists(path) ? CfgLoadIniText(path, &size) : nullptr;
    if (!text) {
      StgSetLastError(ctx, CFG_FILE_UNREADABLE);
      return 0;
    }
    keys = std::make_shared<const CfgSettingsSection>(section, path, text, size);
    if (kept) kept->Keep(keys);
  } else if (!CfgIniTextWriterInit(&writer) || !CfgIniTextPutSection(&writer, section)) {
    CfgIniTextWriterFree(&writer);
    return 0;
  }
  auto finish = [&](int result) {
    CfgIniTextWriterFree(&writer);
    return result;
  };

  // The header and the locked values are tested before anything changes: a refused file leaves
  // the context as it was.
  DWORD migrateFrom = kAbsent;
  DWORD ownerKeysAt = 0;
  if (reading) {
    // A whole settings file that holds no header anywhere is damaged, not another printer's: it is told as
    // such, before the header test would warn of a mismatch.
    constexpr DWORD kHeaderless = CFG_TRANSFER_CONVERSION | CFG_TRANSFER_QUALITY | CFG_TRANSFER_STAMP |
                                  CFG_TRANSFER_FREE_SIZE | CFG_TRANSFER_FREE_SIZE_SRC | CFG_TRANSFER_RESTORE_FILE |
                                  CFG_TRANSFER_RSD_SECTION | CFG_TRANSFER_DEVICE;
    if (!(flags & kHeaderless) && !HoldsSettingsHeader(*keys)) {
      StgSetLastError(ctx, CFG_FILE_DAMAGED);
      return finish(0);
    }
    if (!(flags & CFG_TRANSFER_CONVERSION) &&
        !CfgTestRstHeader(path, section, flags, ctx, keys.get(), 1, &migrateFrom)) {
      StgSetLastError(ctx, CFG_FILE_HEADER_MISMATCH);
      return finish(0);
    }
    if (flags == CFG_TRANSFER_READ && LockFeatureOn(ctx) && StgAnyAdminLock(ctx) &&
        !CfgCheckLockedSettings(path, section, ctx, keys.get())) {
      StgSetLastError(ctx, CFG_FILE_LOCKED);
      return finish(0);
    }
    // A file cut short, or one holding a value this printer cannot take, is refused before anything is
    // read: nothing of it is taken, and no value is silently put in another's place.
    if (!(flags & CFG_TRANSFER_CONVERSION)) {
      if (CutShort(*keys)) {
        StgSetLastError(ctx, CFG_FILE_CUT);
        return finish(0);
      }
      std::u16string refused;
      if (FindRefusedValue(ctx, flags, *keys, stampPatterns, &refused)) {
        kvp::WCopy(ctx->work->refusedSetting, sizeof ctx->work->refusedSetting / sizeof(WCHAR), refused.c_str());
        StgSetLastError(ctx, CFG_FILE_VALUE_REFUSED);
        return finish(0);
      }
    }
    if (migrateFrom != kAbsent) MigrateFrom(migrateFrom, ctx);
  } else {
    CfgCheckRstHeader(path, section, flags, ctx, nullptr, &writer, 1);
    // The owner's keys the section keeps go here, taken when the file is replaced (CarryOwnerKeys).
    ownerKeysAt = writer.length;
    // What the modules keep beside the settings (the chapter rows) goes into the same section text, so
    // the file never holds the settings without it; composed first, as it may settle a setting's value.
    if (flags == CFG_TRANSFER_WRITE) {
      CFG_FILE_COMPOSE_EVENT composing{flags, path, &writer};
      StgBroadcastModuleEvent(ctx, STG_EVENT_FILE_COMPOSING, &composing);
    }
  }

  int result = WalkSettings(printer, ctx, flags, path, section, keys.get(), reading ? nullptr : &writer, stampPatterns);
  if (!CfgSectionCapture::Current()) {
    if (reading) TakeReferences(ctx, flags, *keys);
    else if (!PutReferences(ctx, flags, &writer)) result = 0;
  }

  // A full save keeps the device part beside it (the restore file of the data folder, where the printer
  // has one), written first: a save whose device part could not be written fails whole and leaves the
  // file as it was, rather than answering done beside the device part of an older save. A section only
  // composed (captured) is no save: it writes nothing.
  bool devicePart = true;
  CfgFilesKept restoreKept;
  if (flags == CFG_TRANSFER_WRITE && !CfgSectionCapture::Current() && HasDataFolder(ctx) &&
      (!KeepRestoreFile(ctx, flags, &restoreKept) ||
       !CfgSaveRestoreFile(nullptr, CFG_TRANSFER_WRITE | CFG_TRANSFER_RESTORE_FILE, ctx))) {
    if (StgGetLastError(ctx) == CFG_FILE_OK) StgSetLastError(ctx, KvStoreFailureCause());
    SetLastError(StgGetLastError(ctx));
    devicePart = false;
    result = 0;
  }
  // The section text is finished from the file it goes into: the owner's keys it carries over, then the
  // count of its keys, which counts them too.
  auto finishText = [&](const CfgIniSectionReader& stored) {
    if (!CarryOwnerKeys(&writer, ownerKeysAt, stored)) return false;
    // A whole settings section says how many keys it holds, so that a copy cut short is known as such.
    if (!(flags & (CFG_TRANSFER_STAMP | CFG_TRANSFER_FREE_SIZE | CFG_TRANSFER_FREE_SIZE_SRC |
                   CFG_TRANSFER_RESTORE_FILE)))
      PutKeyCount(&writer);
    return true;
  };
  if (!reading && devicePart) {
    if (CfgSectionCapture* capture = CfgSectionCapture::Current()) {
      if (finishText(CfgIniSectionReader(section, path))) capture->Take(writer.text, writer.length);
      else result = 0;
    } else {
      // The keys carried over are those of the file as the replacement reads it, under its locks: an
      // owner's mark set since the save began is kept, never dropped by a rewrite that read it earlier.
      result = CfgIniFileReplaceSection(ctx, path, section, [&](std::string_view old, std::string_view* text) {
        if (!finishText(CfgIniSectionReader(section, path, old))) return false;
        *text = std::string_view(writer.text, writer.length);
        return true;
      });
      if (!result) PutBackRestoreFile(restoreKept);
    }
  }
  CFG_FILE_TRANSFER_EVENT done{flags, path};
  StgBroadcastModuleEvent(ctx, STG_EVENT_FILE_TRANSFERRED, &done);
  return finish(result);
}

std::u16string CfgRefusedSetting(SETTING_CONTEXT* ctx) {
  return ctx && ctx->work ? std::u16string(kvp::WView(ctx->work->refusedSetting)) : std::u16string();
}

DWORD CfgFullLists(SETTING_CONTEXT* ctx) { return ctx && ctx->work ? ctx->work->fullLists : 0; }

int CfgTransferLockSet(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, WORD firstId, WORD lastId) {
  if (!Usable(ctx) || !IsDrivePath(path)) return 0;
  if (flags != CFG_TRANSFER_READ && flags != CFG_TRANSFER_WRITE) return 1;
  WCHAR section[kSectionChars];
  ChooseSection(ctx, flags, section);
  if (!section[0]) return 0;
  const bool lockOn = LockFeatureOn(ctx);
  bool ok = true;
  if (flags == CFG_TRANSFER_WRITE) {
    // The set's keys go into the file in one replacement: all of them or, on a failed write, none.
    CfgIniWrites writes;
    for (DWORD id = firstId; id <= lastId; ++id) {
      bool auth = id == sid::rdmPrnFuncAuthenticationMode || id == sid::rdmPrnFuncAuthenticationSecureMode;
      if (!auth && !(lockOn && CfgIsLockSetSetting((WORD)id))) continue;
      ITEM_DESC* row = StgFindItem(ctx, (WORD)id);
      const WCHAR* name = StgGetItemName(ctx, (WORD)id);
      if (!row || !name) continue;
      if (id == kAnyLockId) {
        ok = writes.Add(section, name, AnyLockText(ctx)) && ok;
        continue;
      }
      RowKey borrow(row, section, name);
      ok = CfgCollectIniSetting(ctx, row, writes) && ok;
    }
    return ok && writes.Write(path) ? 1 : 0;
  }
  // A full restore takes the authentication modes only where printer data can take them too, from the
  // reading its settings were taken from (kept by the caller's CfgSectionReading), never from a later state
  // of the file; without one, from the section listed once.
  if (!BidiTouchFlag(ctx)) return 1;
  const CfgSectionReading* kept = CfgSectionReading::Current();
  std::optional<CfgSettingsSection> listed;
  const CfgSettingsSection* keys = kept && kept->Section() && kept->Section()->Of(section, path)
                                       ? kept->Section()
                                       : &listed.emplace(section, path);
  DWORD cursor = 0;
  for (WORD id : {sid::rdmPrnFuncAuthenticationMode, sid::rdmPrnFuncAuthenticationSecureMode}) {
    if (id < firstId || id > lastId) continue;
    ITEM_DESC* row = StgFindItem(ctx, id);
    const WCHAR* name = StgGetItemName(ctx, id);
    if (!row || !name) continue;
    bool read;
    {
      RowKey borrow(row, section, name);
      read = keys->ReadSetting(ctx, row, &cursor) != 0;
    }
    ok = read && ok && CfgWritePrinterDataSetting(ctx->printer, ctx, row);
  }
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Device part.

namespace {

// The device range read through the profile functions, or written: appended to the composition of a
// writer, or collected into `writes` for one replacement of the file. false when a key of a write could
// not be appended or collected (no memory, a refused section): the composition is then not whole.
bool TransferDeviceRange(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section,
                         INI_TEXT_WRITER* writer, CfgIniWrites* writes, WORD firstId, WORD lastId) {
  if (!Usable(ctx) || !IsDrivePath(path) || !section || !section[0]) return true;
  const bool writing = flags & CFG_TRANSFER_WRITE;
  if (writing && !writer && !writes) return true;
  const bool lockOn = LockFeatureOn(ctx);
  bool whole = true;
  auto put = [&](const WCHAR* name, const WCHAR* value) {
    whole = (writer ? CfgIniTextPutKey(writer, name, value) != 0 : writes->Add(section, name, value)) && whole;
  };
  // A read takes the section's listing once for all its rows (a read writes nothing in between).
  std::optional<CfgIniSectionReader> listed;
  if (!writing) listed.emplace(section, path);
  for (DWORD id = firstId; id <= lastId; ++id) {
    if ((flags & CFG_TRANSFER_RESTORE_FILE) && id >= 10001 && id <= 10003) continue;
    ITEM_DESC* row = StgFindItem(ctx, (WORD)id);
    const WCHAR* name = StgGetItemName(ctx, (WORD)id);
    if (!row || !name) continue;
    // The font lists belong to the printer they were read from: never taken from a file.
    if (IsFontListSetting((WORD)id)) {
      if (writing) put(name, u"0");
      continue;
    }
    if (writing && lockOn && id == kAnyLockId) {
      put(name, AnyLockText(ctx));
      continue;
    }
    RowKey borrow(row, section, name);
    if (!writing) CfgReadIniSettingOf(ctx, row, *listed);
    else if (writer) whole = CfgWriteIniSetting(ctx->printer, ctx, row, path, writer) && whole;
    else whole = CfgCollectIniSetting(ctx, row, *writes) && whole;
  }
  return whole;
}

// Both device ranges of a settings file's printer section, in their order; false as for one range.
bool TransferDeviceRanges(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section,
                          INI_TEXT_WRITER* writer, CfgIniWrites* writes) {
  const bool first = TransferDeviceRange(path, flags, ctx, section, writer, writes, 10001, 10434);
  return TransferDeviceRange(path, flags, ctx, section, writer, writes, 1453, 1543) && first;
}

// The answer of a write whose composition was not whole: the cause (no memory) as the last error.
int CompositionFailed() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

}  // namespace

void CfgTransferDeviceRange(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section, WCHAR*,
                            WORD firstId, WORD lastId) {
  // A read appends nothing, so it is always whole.
  TransferDeviceRange(path, flags & ~CFG_TRANSFER_WRITE, ctx, section, nullptr, nullptr, firstId, lastId);
}

int CfgWriteDeviceRanges(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section) {
  if (!Usable(ctx) || !IsDrivePath(path) || !section || !section[0]) return 0;
  CfgIniWrites writes;
  const bool whole = TransferDeviceRanges(path, flags | CFG_TRANSFER_WRITE, ctx, section, nullptr, &writes);
  return writes.Write(path) && whole ? 1 : 0;
}

int CfgComposeDeviceRanges(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section,
                           std::vector<std::pair<std::u16string, std::u16string>>& keys) {
  if (!Usable(ctx) || !IsDrivePath(path) || !section || !section[0]) return 0;
  INI_TEXT_WRITER writer{};
  const bool begun = CfgIniTextWriterInit(&writer) && CfgIniTextPutSection(&writer, section) &&
                     TransferDeviceRanges(path, flags | CFG_TRANSFER_WRITE, ctx, section, &writer, nullptr);
  if (begun) {
    auto composed = CfgSectionTextKeys(std::string_view(writer.text ? writer.text : "", writer.length));
    keys.insert(keys.end(), composed.begin(), composed.end());
  }
  CfgIniTextWriterFree(&writer);
  return begun ? 1 : 0;
}

int CfgTransferDeviceSection(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  WCHAR section[kSectionChars] = {};
  const WCHAR* name = (flags & CFG_TRANSFER_READ) && (flags & CFG_TRANSFER_RESTORE_FILE) ? CfgGetRegionSection(ctx)
                                                                                          : CFG_RESTORE_FILE_SECTION;
  if (name && kvp::WLen(name) < kSectionChars) kvp::WCopy(section, kSectionChars, name);
  CfgNormalizeSectionName(section);
  if (!(flags & CFG_TRANSFER_WRITE)) {
    TransferDeviceRanges(path, flags, ctx, section, nullptr, nullptr);  // a read is always whole
    return 1;
  }
  // The section is composed whole and put into the file with one rewrite.
  INI_TEXT_WRITER writer{};
  if (!CfgIniTextWriterInit(&writer) || !CfgIniTextPutSection(&writer, section)) {
    CfgIniTextWriterFree(&writer);
    return 0;
  }
  const int replaced = TransferDeviceRanges(path, flags, ctx, section, &writer, nullptr)
                           ? CfgIniFileReplaceSection(ctx, path, section, writer.text, writer.length)
                           : CompositionFailed();
  CfgIniTextWriterFree(&writer);
  return replaced ? 1 : 0;
}

int CfgSaveRestoreFile(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 0;
  WCHAR restore[CFG_MAX_PATH] = {};
  if (flags & CFG_TRANSFER_RESTORE_FILE) {
    CfgMakeDataFilePath(restore, CFG_MAX_PATH, CFG_RESTORE_FILE_NAME, ctx);
    path = restore;
  }
  if (!IsDrivePath(path)) return 0;
  return CfgTransferDeviceSection(path, flags, ctx);
}

// ---------------------------------------------------------------------------------------------
// Custom media types.

int CfgSetAsideCustomMediaTypes(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 0;
  auto* rows = static_cast<MEDIA_TYPE_ASIDE_ROW*>(StgAllocZero(sizeof(MEDIA_TYPE_ASIDE_ROW) * kAsideRows));
  if (!rows) return 0;
  for (size_t i = 0; i < kAsideRows; ++i) {
    MEDIA_TYPE_ASIDE_ROW& r = rows[i];
    r.setting = kAsideMediaTypes[i];
    r.replacement = 1;
    DWORD value = StgGetOptionValue(ctx, (WORD)r.setting, nullptr);
    if (value >= 1025 && value <= 1040) {
      r.saved = value;
      r.changed = 1;
      StgSetOptionValue(ctx, (WORD)r.setting, r.replacement);
    }
  }
  CfgRestoreCustomMediaTypes(ctx);  // a record left from before is put back first
  ctx->work->asideMediaTypes = rows;
  return 1;
}

void CfgRestoreCustomMediaTypes(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work || !ctx->work->asideMediaTypes) return;
  auto* rows = static_cast<MEDIA_TYPE_ASIDE_ROW*>(ctx->work->asideMediaTypes);
  for (size_t i = 0; i < kAsideRows; ++i)
    if (rows[i].changed) StgSetOptionValue(ctx, (WORD)rows[i].setting, rows[i].saved);
  ctx->work->asideMediaTypes = nullptr;
  StgFree(rows);
}

// ---------------------------------------------------------------------------------------------
// Read and write.

int CfgReadSettingsFileCommon(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return CfgReadSettingsFileWith(printer, path, flags, ctx, true);
}

int CfgReadSettingsFileWith(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, bool clearAdjust) {
  CFG_READ_STEPS steps{};
  steps.clearAdjust = clearAdjust;
  return CfgReadSettingsFileSteps(printer, path, flags, ctx, &steps);
}

int CfgReadSettingsFileSteps(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx,
                             const CFG_READ_STEPS* steps) {
  if (!Usable(ctx) || !steps) return 0;
  const bool clearAdjust = steps->clearAdjust;
  StgSetLastError(ctx, CFG_FILE_OK);
  if (!IsDrivePath(path)) return 0;
  StgLockSharedFiles(ctx);
  int result;
  DWORD code, rebuildFailed = ERROR_SUCCESS, storeFailed = ERROR_SUCCESS, fullLists = 0;
  bool listFull = false;
  {
    PrinterNameScope names(ctx);
    // The transfer keeps its reading of the file here: the authentication modes are read from it too.
    CfgSectionReading reading;
    const bool full = (flags & ~(CFG_TRANSFER_READ | CFG_TRANSFER_FULL)) == 0;
    if ((full || (flags & CFG_TRANSFER_PROBE_DRIVER)) && IsDrivePath(path)) {
      const WCHAR* driver = CfgGetDriverName(ctx);
      WCHAR probe[kSectionChars] = {}, value[261] = {};
      if (driver && kvp::WLen(driver) < kSectionChars) {
        // Whether the file is one of the driver's own section is asked of the reading the transfer then
        // takes its settings from: another program's rewrite between the two cannot make the section
        // chosen by one state of the file be read in another.
        DWORD size = 0;
        char* text = CfgFileExists(path) ? CfgLoadIniText(path, &size) : nullptr;
        kvp::WCopy(probe, kSectionChars, driver);
        if (text)
          CfgIniSectionReader(CfgNormalizeSectionName(probe), path, std::string_view(text, size))
              .GetString(CFG_KEY_RST_VERSION, u"*", value, 261);
        else
          CfgIniGetString(CfgNormalizeSectionName(probe), CFG_KEY_RST_VERSION, u"*", value, 261, path);
        if (kvp::WView(value) != u"*") names.Replace(driver);
        reading.Offer(path, text, size);
      }
    }
    DWORD osKind = (DWORD)StgGetValue(ctx, sid::rdmOSKind, nullptr);
    uint64_t specials[16];
    for (WORD i = 0; i < 16; ++i) specials[i] = StgGetValue(ctx, (WORD)(sid::wdmSpecial1 + i), nullptr);

    result = CfgTransferSettingsFile(printer, path, flags | CFG_TRANSFER_READ, ctx);
    code = StgGetLastError(ctx);
    {
      DWORD unused = 0;  // a text the transfer did not take is of no later read: the file may be rebuilt
      CfgFreeIniText(reading.TakeOffered(path, &unused));
    }
    if (code == CFG_FILE_HEADER_MISMATCH && (flags & CFG_TRANSFER_QUALITY)) {
      // A quality file of an older layout is rebuilt from its counterpart and read as rebuilt. A rebuild
      // that failed leaves the file as it was: the read answers 0 with the cause as the last error.
      WCHAR rsq[CFG_MAX_PATH] = {};
      if (CfgMakeRsqPath(rsq, path, CFG_MAX_PATH, ctx) && rsq[0] && CfgFileExists(rsq)) {
        if (CfgConvertSettingsFile(path, rsq, CFG_TRANSFER_QUALITY, ctx)) {
          result = CfgTransferSettingsFile(printer, path, flags | CFG_TRANSFER_READ, ctx);
          code = StgGetLastError(ctx);
        } else {
          rebuildFailed = GetLastError();
        }
      }
    }
    // Only a file that was read is followed up: a refused or unreadable one changes nothing.
    const bool read = code == CFG_FILE_OK;
    if (read && !CfgTransferLockSet(path, flags | CFG_TRANSFER_READ, ctx, 10001, 10434)) result = 0;
    if (full && read) {
      for (WORD i = 0; i < 16; ++i) StgSetValue(ctx, (WORD)(sid::wdmSpecial1 + i), specials[i]);
      // The lists take what the file names: each store is answered, and the first that failed fails the
      // load (its cause the last error), though the settings stay read.
      auto stored = [&](bool done) {
        if (!done && storeFailed == ERROR_SUCCESS) storeFailed = KvStoreFailureCause();
      };
      // The file names its custom sizes by slot numbers of the list as it was then: each is the listed
      // slot of the same size (the one of the identity the file names first), or goes into a free slot, and
      // the paper names the slot taken. No slot is written over: with none free, the paper is the
      // document's own custom size, of the file's measures.
      const DWORD sizeSerials[2] = {ctx->work->fileSizeSerials[0], ctx->work->fileSizeSerials[1]};
      struct SizeReference {
        bool source;
        WORD paper;
        DWORD own;  // the document's own custom size of that paper, and its four settings
        WORD width, length, tray, orientation;
      };
      static constexpr SizeReference kSizeReferences[] = {
          {false, sid::rdmOutPaperSize, 448, sid::rdmPrintFreeSizeWidth, sid::rdmPrintFreeSizeLength,
           sid::rdmPrintFreeSizeTray, sid::rdmPrintFreeSizeOrient},
          {true, sid::dmPaperSize, 256, sid::rdmPaperFreeSizeWidth, sid::rdmPaperFreeSizeLength,
           sid::rdmPaperFreeSizeTray, sid::rdmPaperFreeSizeOrient},
      };
      for (const SizeReference& ref : kSizeReferences) {
        const int slot = ref.source ? RuleGetPaperCustomSlot(ctx) : RuleGetOutPaperCustomSlot(ctx);
        if (slot < 0) continue;
        SetLastError(ERROR_SUCCESS);
        const int taken = CfgTakeFreeSizeOfSettings(ctx, ref.source, slot, sizeSerials[ref.source ? 1 : 0]);
        if (taken >= 0) {
          if (taken != slot) StgSetValue(ctx, ref.paper, uint64_t(384 + taken));
        } else {
          // A size no slot took (the list full, or its store failed) names no slot: the paper is the
          // document's own custom size, of the file's measures.
          if (taken == CFG_LIST_FULL) {
            listFull = true;
            fullLists |= CFG_FULL_SIZES;
          } else {
            stored(false);
          }
          const WORD from[4] = {ref.source ? sid::wdmSrcFreeSizeWidth : sid::wdmFreeSizeWidth,
                                ref.source ? sid::wdmSrcFreeSizeLength : sid::wdmFreeSizeLength,
                                ref.source ? sid::wdmSrcFreeSizeTray : sid::wdmFreeSizeTray,
                                ref.source ? sid::wdmSrcFreeSizeOrient : sid::wdmFreeSizeOrient};
          StgSetOptionValue(ctx, ref.width, StgGetOptionValue(ctx, from[0], nullptr));
          StgSetOptionValue(ctx, ref.length, StgGetOptionValue(ctx, from[1], nullptr));
          StgSetValue(ctx, ref.tray, StgGetValue(ctx, from[2], nullptr));
          StgSetValue(ctx, ref.orientation, StgGetValue(ctx, from[3], nullptr));
          StgSetValue(ctx, ref.paper, ref.own);
        }
      }
      // The file's stamp is the listed stamp of the same settings, or a new one: the number the file
      // names may be another's stamp by now, and no stamp is written over.
      if (RuleGetWatermarkId(ctx) >= 0) {
        SetLastError(ERROR_SUCCESS);
        const int taken = CfgTakeStampOfSettings(ctx);
        if (taken == CFG_LIST_FULL) {
          listFull = true;
          fullLists |= CFG_FULL_STAMPS;
        } else {
          stored(taken == CFG_LIST_STORED);
        }
      }
      DWORD nowKind = (DWORD)StgGetValue(ctx, sid::rdmOSKind, nullptr);
      if (nowKind == 0 || nowKind == 1) {
        StgSetValue(ctx, sid::dmICMMethod, 1);
        StgSetValue(ctx, sid::dmICMIntent, 1);
        StgSetValue(ctx, sid::dmFields, StgGetValue(ctx, sid::dmFields, nullptr) & ~(uint64_t)0x1800000);
        StgSetValue(ctx, sid::rdmColorMatching, 0);
        StgSetValue(ctx, sid::rdmICMType, ImgGetDefaultValue(ctx, sid::rdmICMType));
        StgSetValue(ctx, sid::rdmICMIntent, ImgGetDefaultValue(ctx, sid::rdmICMIntent));
      }
      uint64_t fields = StgGetValue(ctx, sid::dmFields, nullptr);
      fields = (nowKind == 0 || nowKind == 3) ? (fields | 0x2000000) : (fields & ~(uint64_t)0x2000000);
      StgSetValue(ctx, sid::dmFields, fields);
      StgSetValue(ctx, sid::rdmOSKind, osKind);
      // The file's quality entry is the listed entry of the identity it names (where it is now), or, gone,
      // a new entry at the list's end: it never goes into another's entry that took its number. The list is
      // the printer's, whatever section the file was read as.
      if (RuleGetUserMacroIndex(ctx) >= 0) PrinterNameScope::AsPrinter(ctx, [&] {
        const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, CFG_LIST_QUALITY);
        const int found = CfgFindMarkedEntry(entries, StgGetDmQualityMark(StgGetDevmode(ctx)));
        const int into = found >= 0 ? found : int(entries.size());
        if (into >= kUserQualityEntries) {
          StgSetValue(ctx, sid::rdmUseUserMacro, 0);
          listFull = true;
          fullLists |= CFG_FULL_QUALITY;
        } else {
          StgSetValue(ctx, sid::rdmUserPrintMacro, uint64_t(32 + into));
          SetLastError(ERROR_SUCCESS);
          const bool saved = CfgSaveQualityEntryById(ctx, found >= 0 ? CfgEntrySerial(entries[size_t(found)]) : 0) != 0;
          stored(saved);
          // An entry that could not be stored is not the document's: its settings stay, the choice goes.
          if (!saved) StgSetValue(ctx, sid::rdmUseUserMacro, 0);
        }
      });
      StgSetOptionValue(ctx, sid::rdmPresetNo, 255);
      const bool uiMode = StgGetValue(ctx, sid::rdmUIModeChange, nullptr) == 1;
      if (uiMode) StgSetValue(ctx, sid::rdmUIModeChange, 0);
      CfgApplyCountryClass(ctx);
      // The library's steps run under the printer's own name.
      if (steps->afterLoad) PrinterNameScope::AsPrinter(ctx, [&] { steps->afterLoad(ctx); });
      if (steps->merge) {
        steps->merge(ctx);
      } else {
        const bool adjust = clearAdjust && StgGetValue(ctx, sid::rdmAdjustMode, nullptr) == 1;
        if (adjust) StgSetValue(ctx, sid::rdmAdjustMode, 0);
        StgMergeDevmode(ctx, nullptr, 0x10000008);
        if (adjust) StgSetValue(ctx, sid::rdmAdjustMode, 1);
      }
      RuleBroadcastEvent11(ctx);
      if (uiMode) StgSetValue(ctx, sid::rdmUIModeChange, 1);
    }
  }
  // A stamp the full list could not take is said by its own code; a store that failed by its own code too,
  // its cause the thread's last error: a caller that judges by the code hears of either.
  if (storeFailed != ERROR_SUCCESS && code == CFG_FILE_OK) code = CFG_FILE_NOT_STORED;
  if (listFull && code == CFG_FILE_OK) code = CFG_FILE_LIST_FULL;
  ctx->work->fullLists = code == CFG_FILE_LIST_FULL ? fullLists : 0;
  StgSetLastError(ctx, code);
  StgUnlockSharedFiles(ctx);
  if (rebuildFailed) SetLastError(rebuildFailed);
  if (storeFailed != ERROR_SUCCESS || listFull) {
    result = 0;
    if (storeFailed != ERROR_SUCCESS) SetLastError(storeFailed);
  }
  return result;
}

std::u16string CfgFileAside(const WCHAR* path, const WCHAR* kind) {
  if (!path || !kind) return {};
  std::u16string_view p = kvp::WView(path);
  const size_t slash = p.rfind(u'\\');
  if (slash == std::u16string_view::npos) return {};
  const std::u16string folder(p.substr(0, slash + 1));
  const std::u16string prefix = u"." + std::u16string(p.substr(slash + 1)) + kind;
  std::u16string aside = folder + prefix + CfgTemporaryMark();
  if (aside.size() >= CFG_MAX_PATH) return {};
  CfgRemoveLeftTemporaries(path);
  return aside;
}

namespace {

// Into which file a save goes: a file it may make, one that is there, or a copy its caller set aside.
enum class Into { kFile, kExisting, kAside };

// Whether a write of these flags is of all settings or a preset's: it carries the device data.
bool WritesDeviceData(DWORD flags) { return (flags & ~(CFG_TRANSFER_WRITE | CFG_TRANSFER_PRESET | CFG_TRANSFER_FULL)) == 0; }

// A settings file is written under a hidden name beside it, a copy of the file as it stands (its other
// sections kept) or a new one, and renamed into place once whole: a save cut short leaves the file as it
// was, never cut under its own name. Empty when the name would not fit, or the file is a copy its caller
// set aside (the file is then written in place); an error when the file cannot be copied aside (read-only
// files are not replaced, nor their copies written). *copied := what the copy was taken of (the copy's own
// bytes, whatever the file held while it was copied).
std::u16string FileAside(const WCHAR* path, Into into, CfgFileState* copied, DWORD* error) {
  *error = ERROR_SUCCESS;
  *copied = {};
  if (!path) return {};
  // A rewrite goes into the file as it stands: one gone meanwhile is not made anew.
  if (into == Into::kExisting && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    *error = GetLastError() == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_PATH_NOT_FOUND) : DWORD(ERROR_FILE_NOT_FOUND);
    return {};
  }
  auto readOnly = [path] {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  };
  // The caller's own copy is written in place.
  if (into == Into::kAside) {
    if (readOnly()) *error = ERROR_ACCESS_DENIED;
    return {};
  }
  std::u16string aside = CfgFileAside(path, u".save-");
  if (aside.empty() || !CfgFileExists(path)) return aside;
  if (readOnly()) {
    *error = ERROR_ACCESS_DENIED;
    return {};
  }
  if (!CopyFileW(path, aside.c_str(), FALSE) || !CfgStateOfFile(aside.c_str(), copied)) {
    *error = KvStoreFailureCause();
    KvGoOnAfterFailure(DeleteFileW(aside.c_str()), "the copy's failure is answered; a part copy left is a "
                                                   "temporary the next write in the folder removes");
    return {};
  }
  return aside;
}

int WriteLocked(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, Into into);
int Write(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, Into into);

}  // namespace

int CfgWriteSettingsFileLocked(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return WriteLocked(printer, path, flags, ctx, Into::kFile);
}

int CfgWriteSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return Write(printer, path, flags, ctx, Into::kFile);
}

int CfgRewriteSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return Write(printer, path, flags, ctx, Into::kExisting);
}

int CfgWriteSettingsFileAside(HANDLE printer, const WCHAR* copy, DWORD flags, SETTING_CONTEXT* ctx) {
  return Write(printer, copy, flags, ctx, Into::kAside);
}

namespace {

int WriteLocked(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, Into into) {
  if (!Usable(ctx)) return 0;
  StgLockSharedFiles(ctx);
  SETTING_STORE* aside = nullptr;
  if (WritesDeviceData(flags)) {
    // The device data is loaded into the context itself, before the copy is set aside: its modules
    // mark it loaded once for the context, so values loaded only for the file and then put back with
    // the copy would leave the mark over empty values (the chapter list the next save writes).
    StgRequestDeviceDataLoad(ctx);
    aside = static_cast<SETTING_STORE*>(StgAllocZero(sizeof(SETTING_STORE)));
    if (!aside) {
      StgUnlockSharedFiles(ctx);
      return 0;
    }
    *aside = *ctx->store;
    int slot = RuleGetPaperCustomSlot(ctx);
    if (slot >= 0) CfgLoadFreeSizeSrc(ctx, slot);
    slot = RuleGetOutPaperCustomSlot(ctx);
    if (slot >= 0) CfgLoadFreeSize(ctx, slot);
    LONG wm = RuleGetWatermarkId(ctx);
    if (wm >= 0) CfgLoadStamp(ctx, (int)wm);
    LONG macro = RuleGetUserMacroIndex(ctx);
    if (macro >= 0) CfgLoadQualityByIndex(ctx, (int)macro);
    StgRefreshDerivedSettings(StgGetDevmode(ctx), ctx, 0);
  }
  // The restore text a full save writes goes back with the file when a later step fails.
  CfgFilesKept restoreKept;
  DWORD asideError = KeepRestoreFile(ctx, flags | CFG_TRANSFER_WRITE, &restoreKept) ? DWORD(ERROR_SUCCESS)
                                                                                    : KvStoreFailureCause();
  int ok = 0, locks = 0;
  for (int attempt = 1;; ++attempt) {
    CfgFileState copied;
    const std::u16string fresh = asideError ? std::u16string() : FileAside(path, into, &copied, &asideError);
    const WCHAR* target = fresh.empty() ? path : fresh.c_str();
    ok = asideError ? 0 : CfgTransferSettingsFile(printer, target, flags | CFG_TRANSFER_WRITE, ctx);
    if (asideError) {
      StgSetLastError(ctx, asideError);
      SetLastError(asideError);
    }
    // The locks go into a file whose settings were written, never alone into one that failed.
    locks = ok ? CfgTransferLockSet(target, flags | CFG_TRANSFER_WRITE, ctx, 10001, 10434) : 0;
    if (fresh.empty()) break;
    DWORD error = ok && locks ? DWORD(ERROR_SUCCESS) : GetLastError();
    // Our own programs change the file only under the shared-files lock held here; another program may
    // have changed it since the copy was taken (a mark, another printer's section), and the copy renamed
    // over it would drop that change. The save is then made again from the file as it now stands, and
    // refused when the file keeps changing: either way the other program's change stays.
    bool again = false;
    if (ok && locks) {
      CfgFileState now;
      if (!CfgStateOfFile(path, &now)) {
        error = GetLastError();
        ok = 0;
      } else if (!(now == copied)) {
        again = attempt < kCfgChangedFileAttempts;
        if (!again) {
          error = ERROR_SHARING_VIOLATION;
          ok = 0;
        }
      }
    }
    if (ok && locks && !again && !MoveFileExW(fresh.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
      ok = 0;
    }
    if (!ok || !locks || again)
      KvGoOnAfterFailure(DeleteFileW(fresh.c_str()), "a copy not put in place is answered by the save's own "
                                                     "outcome; one left aside is removed by the next write of the file");
    if (again) continue;
    if (!ok || !locks) {
      if (!error) error = ERROR_WRITE_FAULT;
      StgSetLastError(ctx, error);
      SetLastError(error);
    }
    break;
  }
  if (!ok || !locks) PutBackRestoreFile(restoreKept);
  if (aside) {
    *ctx->store = *aside;
    StgFree(aside);
  }
  StgUnlockSharedFiles(ctx);
  return ok && locks ? 1 : 0;
}

int Write(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, Into into) {
  if (!Usable(ctx)) return 0;
  const bool full = flags == 0 || flags == CFG_TRANSFER_WRITE || flags == CFG_TRANSFER_FULL ||
                    flags == (CFG_TRANSFER_FULL | CFG_TRANSFER_WRITE);
  const bool aside = CfgIsCustomMediaOn(ctx) && (flags == 0 || (flags & CFG_TRANSFER_REGION)) &&
                     !StgGetValue(ctx, sid::rdmHidden2Func21, nullptr);
  if (aside && !CfgSetAsideCustomMediaTypes(ctx)) return 0;
  // The device data is the printer's own: it is loaded under the printer's name, before the file's
  // section name is lent below.
  if (WritesDeviceData(flags & ~CFG_TRANSFER_REGION)) StgRequestDeviceDataLoad(ctx);
  int result;
  {
    PrinterNameScope names(ctx);
    if (flags & CFG_TRANSFER_REGION) {
      names.Replace(CfgGetRegionCode(ctx));
      flags &= ~CFG_TRANSFER_REGION;
    } else if (full) {
      names.Replace(CfgGetDriverName(ctx));
    }
    result = WriteLocked(printer, path, flags, ctx, into);
  }
  if (aside) CfgRestoreCustomMediaTypes(ctx);
  return result;
}

}  // namespace
