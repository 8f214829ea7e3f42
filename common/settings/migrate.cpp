// Settings versions and their migration, and the administrator's default section.
#include "settings/migrate.h"

#include <cstring>

#include "config/ini.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "kvplat/answer.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

DWORD ModelVersion(SETTING_CONTEXT* ctx) {
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  return (DWORD)m->settingsVersion;
}

// The default section's name, or false when it would not fit a section name (260 characters).
bool DefaultSectionName(SETTING_CONTEXT* ctx, WCHAR (&out)[261]) {
  const WCHAR* printer = CfgGetPrinterName(ctx);
  if (!printer || !printer[0]) return false;
  size_t n = kvp::WLen(printer), suffix = kvp::WLen(STG_DEFAULT_SECTION_SUFFIX);
  if (n + suffix > 260) return false;
  kvp::WCopy(out, 261, printer);
  kvp::WCopy(out + n, 261 - n, STG_DEFAULT_SECTION_SUFFIX);
  return true;
}

// The device ranges of the default section, read or written under their setting names.
constexpr WORD kDeviceRanges[][2] = {{10001, 10434}, {1453, 1543}};

// Transfers the store to or from the default section (`flags`), then hands the outcome, the INI path and
// the section's name to `then`: the settings-file transfer addresses the section named by the context's
// printer name, so the section's name stands in for it meanwhile. False without a section name or INI path.
template <class Then>
bool TransferDefaultSection(SETTING_CONTEXT* ctx, DWORD flags, Then then) {
  WCHAR section[261] = {}, ini[261] = {}, printer[261] = {};
  if (!ctx || !ctx->work || !DefaultSectionName(ctx, section)) return false;
  const WCHAR* path = CfgGetIniPath(ctx);
  if (!path || !path[0]) return false;
  kvp::WCopy(ini, 261, path);
  kvp::WCopy(printer, 261, ctx->work->printerName);
  kvp::WCopy(ctx->work->printerName, 261, section);
  const int moved = CfgTransferSettingsFile(ctx->printer, ini, flags, ctx);
  kvp::WCopy(ctx->work->printerName, 261, printer);
  return then(moved != 0, ini, section);
}

// The defaults' choices of a preset, a quality entry and a stamp as the copy `from` holds them: each
// reference with the mark of the entry it names.
void TakeListChoices(SETTING_CONTEXT* ctx, const SETTING_STORE& from) {
  const BYTE* src = reinterpret_cast<const BYTE*>(from.bytes);
  BYTE* dst = reinterpret_cast<BYTE*>(StgGetDevmode(ctx));
  for (WORD id : {sid::rdmWmID, sid::rdmPresetNo, sid::rdmUseUserMacro, sid::rdmUserPrintMacro})
    if (const ITEM_DESC* row = StgFindItem(ctx, id)) StgCopyDevmodeRowValue(row, src, dst);
  for (size_t at : {PDM_OFF_STAMP_MARK, PDM_OFF_PRESET_MARK, PDM_OFF_QUALITY_MARK, PDM_OFF_MARK_KIND}) dst[at] = src[at];
}

bool IsNumeric(const ITEM_DESC* row) {
  DWORD code = StgTypeCode(row->type);
  return (code >= STG_TYPE_I8 && code <= STG_TYPE_U32) || StgTypeIsBit(row->type);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Versions.

int StgCompareVersions(DWORD stored, DWORD model) {
  DWORD a = stored / 100, b = model / 100;
  if (a <= 2 && b <= 2) return STG_VERSION_INCOMPATIBLE;
  if (a == b) return stored % 100 < model % 100 ? STG_VERSION_MIGRATE : STG_VERSION_CURRENT;
  // A newer major may lay its private part out differently: it is not taken as it is.
  return STG_VERSION_INCOMPATIBLE;
}

int StgCompareStoreVersion(const DEVMODEW* dm) {
  if (!dm) return -1;
  return StgCompareVersions(StgGetDmSettingsVersion(dm), ModelVersion(StgGetTemplateContext()));
}

int StgJudgePrivatePart(const DEVMODEW* dm) {
  if (StgIsValidPrivateDevmode(dm)) return STG_PRIVATE_TAKE;
  if (!StgIsSameModelDevmode(dm)) return STG_PRIVATE_DISCARD;
  switch (StgCompareStoreVersion(dm)) {
    case STG_VERSION_MIGRATE: return STG_PRIVATE_MIGRATE;
    case STG_VERSION_CURRENT: return STG_PRIVATE_TAKE;
    default: return STG_PRIVATE_DISCARD;
  }
}

int StgRunConvertRule(DWORD from, DWORD to, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  // The model's data must hold the rule: settings it does not know how to convert are not converted.
  const ITEM_SYMBOL* rule = StgTableFindSymbolByName(ctx->symbols, "QDV_ConvertDevmode");
  if (!rule || !rule->key || !ctx->image || !RuleFindRuleRow(ctx, rule->key)) return 0;
  if (from >= to) return 1;
  // One step per minor version of one major: at most 99 runs of the rule.
  if (from / 100 != to / 100) return 0;
  DWORD left = 0;
  for (DWORD v = from + 1; v <= to; ++v) {
    StgSetValue(ctx, sid::wdmConvertVersion, v);
    RuleRunTransactByKey(ctx, rule->key, 0);
    left = (DWORD)StgGetValue(ctx, sid::wdmConvertVersion, nullptr);
    if (left >= to) break;
  }
  return left >= to ? 1 : 0;
}

int StgMigrateStore(const DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (StgCompareStoreVersion(dm) != STG_VERSION_MIGRATE || !ctx || !ctx->store) return 0;
  DWORD to = ModelVersion(ctx);
  if (!StgRunConvertRule(StgGetDmSettingsVersion(dm), to, ctx)) return 0;
  std::memcpy(ctx->store->bytes + PDM_OFF_VERSION, &to, 4);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Default section.

int StgLoadDefaultSection(SETTING_CONTEXT* ctx) {
  WCHAR section[261] = {}, value[261] = {};
  if (!ctx || !ctx->store || !DefaultSectionName(ctx, section)) return 0;
  const WCHAR* key = StgGetItemName(ctx, sid::rdmMachineID);
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!key || !ini || !ini[0]) return 0;
  CfgIniGetString(section, key, u"", value, 261, ini);
  if (!value[0]) return 0;
  return TransferDefaultSection(ctx, CFG_TRANSFER_READ, [&](bool moved, const WCHAR* path, const WCHAR* name) {
           // A section the transfer refused (another model, language or major version, a locked value) is
           // neither loaded nor half-loaded through its device ranges.
           if (!moved) return false;
           WCHAR buffer[261] = {};
           for (const auto& r : kDeviceRanges)
             CfgTransferDeviceRange(path, CFG_TRANSFER_READ | CFG_TRANSFER_RESTORE_FILE, ctx, name, buffer, r[0], r[1]);
           return true;
         })
             ? 1
             : 0;
}

std::u16string StgDefaultSectionName(SETTING_CONTEXT* ctx) {
  WCHAR section[261] = {};
  return ctx && DefaultSectionName(ctx, section) ? std::u16string(section) : std::u16string();
}

int StgComposeDefaultSection(SETTING_CONTEXT* ctx, std::u16string* section,
                             std::vector<std::pair<std::u16string, std::u16string>>* keys) {
  if (!ctx || !ctx->store || !section || !keys) return 0;
  CfgSectionCapture capture;
  return TransferDefaultSection(ctx, CFG_TRANSFER_WRITE, [&](bool moved, const WCHAR* path, const WCHAR* name) {
           if (!moved || !capture.Taken()) return false;
           // Both device ranges follow the settings: a section without them is no store of the defaults.
           *section = name;
           *keys = capture.Keys();
           return CfgComposeDeviceRanges(path, CFG_TRANSFER_WRITE | CFG_TRANSFER_RESTORE_FILE, ctx, name, *keys) != 0;
         })
             ? 1
             : 0;
}

int StgSaveDefaultSection(SETTING_CONTEXT* ctx) {
  std::u16string section;
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  if (!StgComposeDefaultSection(ctx, &section, &keys)) return 0;
  // The section as composed takes the place of the one stored, in one replacement of the file.
  CfgIniWrites writes;
  bool added = writes.Add(section.c_str(), nullptr, nullptr);
  for (const auto& [key, value] : keys) added = writes.Add(section.c_str(), key.c_str(), value.c_str()) && added;
  const WCHAR* ini = CfgGetIniPath(ctx);
  return added && ini && writes.Write(ini) ? 1 : 0;
}

void StgRevalidateRange(SETTING_CONTEXT* ctx, WORD first, WORD last) {
  if (!ctx || !ctx->store) return;
  for (DWORD id = first; id <= last; ++id) {
    ITEM_DESC* row = StgFindItem(ctx, (WORD)id);
    // Texts and font lists have no value of their own to check.
    if (!row || !IsNumeric(row) || StgFontListSlot(ctx, (WORD)id, false)) continue;
    RuleValidateValue((WORD)id, (DWORD)StgReadValue(ctx, row), ctx);
  }
}

int StgRebuildDefaultStore(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store || !ctx->work) return 0;
  auto* aside = (SETTING_STORE*)StgAllocZero(sizeof(SETTING_STORE));
  if (!aside) return 0;
  *aside = *ctx->store;
  SETTING_STORE* defaults = ctx->work->defaultCopy;
  // The copy in printer data, where there is one, is what the section is read over: the defaults are the
  // same whichever of the two is read, and hold nothing of the settings the caller's store last held. Its
  // choices of list entries stand: the section names each by number alone, and its reading, as a settings
  // file's, names no preset.
  const bool copied = defaults && CfgLoadLockDefaultData(ctx->printer, ctx);
  if (copied) {
    *ctx->store = *defaults;
    StgWriteBlockOffsets(StgGetDevmode(ctx));
  }
  if (StgLoadDefaultSection(ctx)) {
    if (copied) TakeListChoices(ctx, *defaults);
  } else if (copied) {
    StgRevalidateRange(ctx, 35, 696);
    StgRevalidateRange(ctx, 10001, 10434);
    StgRevalidateRange(ctx, 1453, 1543);
  } else {
    // Without stored defaults in printer data either, the current settings stand for them: a copy
    // never loaded holds no store at all (no header, no block offsets).
    *ctx->store = *aside;
  }
  if (defaults) *defaults = *ctx->store;
  // Both media are written as the copy now stands, so that each reads as the other.
  KvGoOnAfterFailure(CfgSaveLockDefaultData(ctx->printer, ctx),
                     "the copy is what the media hold; one left behind by a failed write (a user who may not "
                     "change the printer's data) is brought in line by the next rebuild, which reads the same");
  KvGoOnAfterFailure(StgSaveDefaultSection(ctx),
                     "the copy is what the media hold; one left behind by a failed write is brought in line by "
                     "the next rebuild, which reads the same");
  *ctx->store = *aside;
  StgFree(aside);
  return 1;
}
