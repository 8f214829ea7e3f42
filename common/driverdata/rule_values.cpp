// Value checks under the compiled rules, the one-setting entry points, the public-field tests, the
// paper-code tests, the n-up alignment and the derived values. The reset-handler table lives in
// rule_reset.cpp.
#include "driverdata/rule_values.h"

#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/driver_lists.h"
#include "driverdata/rule_eval.h"
#include "kvplat/devmode.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/library_hooks.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

// Narrows the stored value to its low 32 bits, the width that the checks in this file compare.
DWORD Stored(SETTING_CONTEXT* ctx, WORD id) { return DWORD(StgGetValue(ctx, id, nullptr)); }

// Nodes of these types are judged through the value map and the node's option list; booleans and
// numerics have tests of their own.
bool IsListType(WORD baseType) {
  return baseType == dfc::kTypePickOne || baseType == dfc::kTypePickMany || baseType == dfc::kTypePickPage ||
         baseType == dfc::kTypePickSlot;
}

// Without a context or merge work no intake flag is set, so a value that fails a check takes the
// plain reset path.
DWORD IntakeMode(SETTING_CONTEXT* ctx) { return ctx && ctx->work ? ctx->work->mergeMode : 0; }

const ITEM_VALUE_MAP* ValueMap(const ITEM_DESC* desc) { return desc && desc->ext ? desc->ext->valueMap : nullptr; }

// A switching setting that is in force: it has an active node that is neither excluded nor under its
// second condition, and it is stored non-zero.
bool SwitchIsOn(SETTING_CONTEXT* ctx, WORD switchId) {
  // The exclusion and the second condition are asked for option 0, the switch as a whole. Both
  // must be clear before the stored value counts, so a switch stored as 1 is still off while a
  // rule excludes it.
  IMG_REF node = ImgFindActiveNode(ctx, switchId);
  if (!node || RuleIsOptionExcluded(ctx, node, 0) || RuleEvalSecondCondition(ctx, node, 0)) return false;
  return Stored(ctx, switchId) != 0;
}

// Maps a list value through the descriptor's value map. False when the map leaves it unchanged and has
// no entry for it; `mapped` is 0 without a map.
bool MapListValue(SETTING_CONTEXT* ctx, const ITEM_DESC* desc, DWORD value, DWORD* checked, DWORD* mapped) {
  *checked = value;
  *mapped = 0;
  // A list without a map passes with the raw value, and `mapped` stays 0. Callers use that 0 to
  // refuse the value when the node has no options to compare it with.
  if (!ValueMap(desc)) return true;
  DWORD m = StgMapToOption(ctx, desc, value);
  // An unchanged result has two meanings: the value maps to itself, or the map does not know it.
  // The option lookup tells them apart, so a value that maps to itself is still accepted.
  if (m == value && !StgHasOptionValue(ctx, desc, value)) return false;
  *checked = *mapped = m;
  return true;
}

// The switching setting whose state gates the exclusion of these settings' options; 0 for others.
WORD GatingSwitch(WORD id) {
  // Pairs each type setting with the function switch that turns it on. CheckListValue enforces
  // exclusions on these settings only while that switch is on, so an idle duplex or staple type is
  // not reported as excluded.
  switch (id) {
    case sid::rdmDuplexType: return sid::rdmFuncSelectDuplex;
    case sid::rdmPunchType: return sid::rdmFuncSelectPunch;
    case sid::rdmStapleType: return sid::rdmFuncSelectStaple;
    case sid::rdmFoldType: return sid::rdmFuncSelectFold;
    case sid::rdmCopyProtectTileMask: return sid::rdmCopyProtectFuncSelectMaskPattern;
    default: return 0;
  }
}

bool IsColorMatchingSetting(WORD id) {
  return id == sid::rdmColorMatchingMode || (id >= sid::wdmColorMatchingText && id <= sid::wdmColorMatchingImage);
}

// The order matters: map the value, find it in the node's options, let the special settings out
// early, and only then ask the exclusion and the second condition. A value missing from the list
// is therefore REJECTED, never EXCLUDED, and RuleValidateRowValue handles those two differently.
int CheckListValue(const ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx, IMG_REF node) {
  DWORD checked, mapped;
  if (!MapListValue(ctx, desc, value, &checked, &mapped)) return RULE_OUTCOME_REJECTED;
  // With no option list only the map can vouch for the value, so it needs a non-zero mapped
  // result.
  if (!ImgNodeOptions(node)) return mapped ? RULE_OUTCOME_ADMISSIBLE : RULE_OUTCOME_REJECTED;
  if (!RuleListHasValue(node, checked)) return RULE_OUTCOME_REJECTED;
  WORD option = WORD(checked);
  // A listed n-up type passes even if it is excluded. RuleAlignNupSettings deals with the
  // exclusion afterwards, when RuleValidateRowValue calls it for an admissible value.
  if (id == sid::rdmNUPType) return RULE_OUTCOME_ADMISSIBLE;
  // Gated settings leave here in either case, so their second condition is not evaluated.
  if (WORD sw = GatingSwitch(id)) {
    if (SwitchIsOn(ctx, sw) && RuleIsOptionExcluded(ctx, node, option)) return RULE_OUTCOME_EXCLUDED;
    return RULE_OUTCOME_ADMISSIBLE;
  }
  // Tests the caller's value, not the mapped one. Values 200-215 skip the exclusion and the second
  // condition, but they have already had to pass the map and the option list above.
  if (IsColorMatchingSetting(id) && value >= 200 && value <= 215) return RULE_OUTCOME_ADMISSIBLE;
  if (RuleIsOptionExcluded(ctx, node, option)) return RULE_OUTCOME_EXCLUDED;
  if (RuleEvalSecondCondition(ctx, node, option)) return RULE_OUTCOME_SECOND;
  return RULE_OUTCOME_ADMISSIBLE;
}

// rdmPresetNo as a caller names it: 119-134 are the presets 0-15, 118 is "none" (255).
DWORD MapPresetValue(DWORD value) {
  // For example 121 becomes preset 2 and 134 becomes preset 15. Other values pass unchanged, so a
  // plain 0-15 is accepted as well.
  if (value >= 119 && value <= 134) return value - 119;
  if (value == 118) return 255;
  return value;
}
void ValidatePreset(DWORD value, SETTING_CONTEXT* ctx) {
  DWORD p = MapPresetValue(value);
  // Presets up to 127 and values whose low byte is 255 ("none") stay as they are. Anything else,
  // such as 200, sets the stored preset to 0.
  if (p <= 127 || (p & 0xFF) == 255) return;
  StgSetOptionValue(ctx, sid::rdmPresetNo, 0);
}

void ResetToDefault(WORD id, SETTING_CONTEXT* ctx) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgResetItem(ctx, row);
}

// Steps shared by the four entry points: the descriptor, and the node that the check runs on.
int PreflightRow(const ITEM_DESC* desc, WORD id, SETTING_CONTEXT* ctx, IMG_REF* node) {
  // This test comes first because Preflight hands over a null descriptor for a null context;
  // returning here keeps the node lookup from running without one.
  if (!desc || !desc->key) return RULE_VALUE_NO_UI_KEY;
  *node = ImgFindActiveNode(ctx, id);
  if (!*node || (ImgGetNodeFlags(ctx, id) & dfc::kTypeUnknown)) return RULE_VALUE_NO_NODE;
  // A negative result means "go on with the check". The real answers are zero or above, which is
  // why callers test rc >= 0.
  return -1;
}
int Preflight(WORD id, SETTING_CONTEXT* ctx, ITEM_DESC** desc, IMG_REF* node) {
  *desc = ctx ? StgFindItem(ctx, id) : nullptr;
  return PreflightRow(*desc, id, ctx, node);
}

}  // namespace

// ---- checks ---------------------------------------------------------------------------------------------

int RuleListHasValue(IMG_REF node, DWORD value) {
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o))
    if (ImgOptionValue(o) == WORD(value)) return 1;
  return 0;
}

int RuleIsBooleanValue(DWORD value) { return value <= 1; }

// A numeric node's first option record holds its limits as signed 32-bit numbers, the minimum at
// byte 16 and the maximum at byte 20, both inclusive. The value is compared as signed too, so
// 0xFFFFFFFF counts as -1. A node without a record admits nothing.
int RuleIsInNumericRange(IMG_REF node, DWORD value) {
  IMG_REF rec = ImgNodeOptions(node);
  if (!rec) return 0;
  const auto* n = reinterpret_cast<const void*>(rec);
  int32_t v = int32_t(value);
  return v >= dfc::Get<int32_t>(n, 16) && v <= dfc::Get<int32_t>(n, 20);
}

// Lets two fixed values through before the node's type or options are looked at. Macro value 160
// is the one RuleApplyUserMacroWith treats as "current quality".
int RuleCheckValueCommon(const ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx, IMG_REF node) {
  if ((id == sid::rdmUserPrintMacro && value == 160) || (id == sid::rdmColorMode && value == 255))
    return RULE_OUTCOME_ADMISSIBLE;
  return RuleCheckNodeValue(desc, id, value, ctx, node);
}

int RuleCheckNodeValue(const ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx, IMG_REF node) {
  WORD type = dfc::BaseType(ImgNodeType(node));
  if (IsListType(type)) return CheckListValue(desc, id, value, ctx, node);
  if (type == dfc::kTypeBoolean) return RuleIsBooleanValue(value) ? RULE_OUTCOME_ADMISSIBLE : RULE_OUTCOME_REJECTED;
  if (type == dfc::kTypeNumeric)
    return RuleIsInNumericRange(node, value) ? RULE_OUTCOME_ADMISSIBLE : RULE_OUTCOME_REJECTED;
  // Node types other than list, boolean and numeric carry no test here, so their values pass.
  return RULE_OUTCOME_ADMISSIBLE;
}

int RuleCheckSettingValue(const ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  return RuleCheckValue(desc, id, value, ctx, ImgFindActiveNode(ctx, id));
}

// A plainer check than CheckListValue: it has no switch gating, no n-up or colour-matching
// exception and no second condition. An excluded duplex type therefore fails here even while
// duplex is off, though it passes there.
int RuleCheckOptionValue(const ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  IMG_REF node = ImgFindActiveNode(ctx, id);
  WORD type = dfc::BaseType(ImgNodeType(node));
  // A missing node is handled like a list without options: the value passes only if the map gives
  // a non-zero result.
  if (!node || IsListType(type)) {
    DWORD checked, mapped;
    if (!MapListValue(ctx, desc, value, &checked, &mapped)) return 0;
    if (!node || !ImgNodeOptions(node)) return mapped != 0;
    return RuleListHasValue(node, checked) && !RuleIsOptionExcluded(ctx, node, WORD(checked));
  }
  if (type == dfc::kTypeBoolean) return RuleIsBooleanValue(value);
  if (type == dfc::kTypeNumeric) return RuleIsInNumericRange(node, value);
  return 1;
}

// ---- entry points -------------------------------------------------------------------------------------

int RuleTestValue(WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  ITEM_DESC* desc;
  IMG_REF node;
  if (int rc = Preflight(id, ctx, &desc, &node); rc >= 0) return rc;
  int outcome = RuleCheckValue(desc, id, value, ctx, node);
  // A value that only the second condition objects to still counts as admissible;
  // RuleValidateRowValue keeps it in the same way.
  return outcome == RULE_OUTCOME_ADMISSIBLE || outcome == RULE_OUTCOME_SECOND ? RULE_VALUE_OK : RULE_VALUE_REJECTED;
}

int RuleTestOptionValue(WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  ITEM_DESC* desc;
  IMG_REF node;
  if (int rc = Preflight(id, ctx, &desc, &node); rc >= 0) return rc;
  return RuleCheckOptionValue(desc, id, value, ctx) ? RULE_VALUE_OK : RULE_VALUE_REJECTED;
}

// Only the two scale settings are clamped, and only when the node is numeric and has a limits
// record. With limits of 25 and 400, for instance, 10 is stored as 25 and 500 as 400. Other
// settings go back to their default.
void RuleClampOrResetValue(WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  IMG_REF node = ImgFindActiveNode(ctx, id);
  IMG_REF rec = ImgNodeOptions(node);
  if ((id == sid::rdmScaleH || id == sid::rdmScaleV) && dfc::BaseType(ImgNodeType(node)) == dfc::kTypeNumeric &&
      rec) {
    const auto* n = reinterpret_cast<const void*>(rec);
    int32_t lo = dfc::Get<int32_t>(n, 16), hi = dfc::Get<int32_t>(n, 20), v = int32_t(value);
    // The limit goes through uint32_t first so that a negative one is not sign-extended into the
    // upper half of the 64-bit store value.
    if (v < lo) return StgSetValue(ctx, id, uint64_t(uint32_t(lo)));
    if (v > hi) return StgSetValue(ctx, id, uint64_t(uint32_t(hi)));
  }
  ResetToDefault(id, ctx);
}

int RuleValidateValue(WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  return RuleValidateRowValue(ctx ? StgFindItem(ctx, id) : nullptr, id, value, ctx);
}

// The result tells whether the check could run, not whether the value passed: a refused value also
// returns RULE_VALUE_OK once it has been handled. `value` is what gets judged, while corrections
// are written to the stored setting.
int RuleValidateRowValue(ITEM_DESC* desc, WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  IMG_REF node;
  if (int rc = PreflightRow(desc, id, ctx, &node); rc >= 0) return rc;
  int outcome = RuleCheckValue(desc, id, value, ctx, node);
  if (outcome == RULE_OUTCOME_ADMISSIBLE || outcome == RULE_OUTCOME_SECOND) {
    // CheckListValue accepts listed n-up types without asking for exclusions, so the stored kind
    // and layout are brought into line here.
    if (id == sid::rdmNUPType && IsListType(dfc::BaseType(ImgNodeType(node))) && ImgNodeOptions(node))
      RuleAlignNupSettings(value, ctx);
    return RULE_VALUE_OK;
  }
  DWORD mode = IntakeMode(ctx);
  // The preset test comes before the intake flags, so a bad preset is set to 0 even in a merge
  // that keeps excluded values. Keeping wins over clamping when both flags are set, but it covers
  // EXCLUDED only; a REJECTED value is still clamped or reset.
  if (id == sid::rdmPresetNo)
    ValidatePreset(value, ctx);
  else if (outcome == RULE_OUTCOME_EXCLUDED && (mode & RULE_INTAKE_KEEP_EXCLUDED))
    ;  // an excluded value of a merge that keeps them
  else if (mode & RULE_INTAKE_APPLICATION)
    RuleClampOrResetValue(id, value, ctx);
  else
    ResetToDefault(id, ctx);
  return RULE_VALUE_OK;
}

int RuleValidateOptionValue(WORD id, DWORD value, SETTING_CONTEXT* ctx) {
  ITEM_DESC* desc;
  IMG_REF node;
  if (int rc = Preflight(id, ctx, &desc, &node); rc >= 0) return rc;
  if (RuleCheckOptionValue(desc, id, value, ctx)) return RULE_VALUE_OK;
  // For a mapped setting with either of the two low node flags set, nothing is written: the
  // descriptor's own option list decides. This is the one path on which a failed value is reported
  // as rejected instead of being reset.
  if (ValueMap(desc) && (ImgGetNodeFlags(ctx, id) & 3))
    return StgHasOptionValue(ctx, desc, value) ? RULE_VALUE_OK : RULE_VALUE_REJECTED;
  if (id == sid::rdmPresetNo)
    ValidatePreset(value, ctx);
  else
    ResetToDefault(id, ctx);
  return RULE_VALUE_OK;
}

// ---- n-up ---------------------------------------------------------------------------------------------------

int RuleGetNupKind(DWORD t) {
  // Groups n-up type codes into the kinds stored in rdmNUPPOSTKind; for example 34 gives 2, 162
  // gives 10 and 32770 gives 9. An unlisted code gives 0, which RuleAlignNupSettings takes as "no
  // kind to store".
  switch (t) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 129: case 130: return 11;
    case 161: case 162: case 163: case 164: return 10;
    case 32769: case 32770: case 32771: return 9;
    default: return 0;
  }
}

// Compares the kind already stored with the kind of the given type, then corrects the kind, the
// type or both. It does nothing while n-up is switched off or has no active node.
int RuleAlignNupSettings(DWORD nupType, SETTING_CONTEXT* ctx) {
  if (!ctx || !SwitchIsOn(ctx, sid::rdmFuncSelectNup)) return 0;
  IMG_REF node = ImgFindActiveNode(ctx, sid::rdmNUPType);
  if (!node) return 0;
  const DWORD m = Stored(ctx, sid::rdmNUPPOSTKind);
  const int k = RuleGetNupKind(nupType);
  const bool portrait = Stored(ctx, sid::dmOrientation) == 1;
  // The kind 1 layout to restart with: type 1 in portrait, type 3 otherwise.
  const DWORD r = portrait ? 1 : 3;
  // Exclusions are asked by option value, so the type goes through the descriptor's map first.
  const WORD option = WORD(StgMapToOption(ctx, StgFindItem(ctx, sid::rdmNUPType), nupType));
  auto excluded = [&] { return RuleIsOptionExcluded(ctx, node, option) != 0; };
  // A kind other than the stored one: the kind follows the value, and a 2-up value restarts the layout.
  auto followKind = [&] {
    // Example: stored kind 2 with type 1 in portrait gives k = 1, so kind 1 and type 1 are stored.
    // Stored kind 3 with type 34 stores kind 2 and leaves the type alone.
    if (k != 0) StgSetValue(ctx, sid::rdmNUPPOSTKind, DWORD(k));
    if (k == 1) StgSetValue(ctx, sid::rdmNUPType, r);
    return 1;
  };
  // Branches on the stored kind, not on the kind of the new type.
  switch (m) {
    case 1:
      // An excluded layout of the same kind is replaced by the orientation's default. When the
      // kind differs, the next line stores only the new kind and keeps the type.
      if (k == 1 && excluded()) return StgSetValue(ctx, sid::rdmNUPType, r), 1;
      if (k != 1 && k != 0) return StgSetValue(ctx, sid::rdmNUPPOSTKind, DWORD(k)), 1;
      return 0;
    // For these kinds a matching type is left as it is, even when it is excluded.
    case 2: case 3: case 4: case 9:
      return DWORD(k) != m ? followKind() : 0;
    case 10:
      if (DWORD(k) != m) return followKind();
      // The replacement stays within kind 10, so the stored kind remains right; kind 11 below does
      // the same with 129 and 130.
      if (excluded()) return StgSetValue(ctx, sid::rdmNUPType, portrait ? 161u : 163u), 1;
      return 0;
    case 11:
      if (DWORD(k) != m) return followKind();
      if (excluded()) return StgSetValue(ctx, sid::rdmNUPType, portrait ? 129u : 130u), 1;
      return 0;
    default:
      return 0;
  }
}

// ---- public DEVMODE fields ---------------------------------------------------------------------------------

namespace {

using Fallback = bool (*)(int32_t value);
// The limits are template arguments so that each range becomes a plain function that fits the
// Fallback pointer.
template <int32_t Lo, int32_t Hi>
bool InRange(int32_t v) { return v >= Lo && v <= Hi; }
bool Never(int32_t) { return false; }
// Codes 5-9 fall outside this test and then depend on the model's allowed list.
bool Dither(int32_t v) { return (v >= 1 && v <= 4) || v == 10; }

// A public field's check on its setting; 2 or 3 (the rules say nothing about it) fall back to a fixed
// test, optionally widened by the model's allowed list of the setting.
int CheckField(WORD id, int32_t value, bool validate, Fallback fallback, bool orAllowed, SETTING_CONTEXT* ctx) {
  // With `validate` set, the check may reset the stored setting; otherwise it only reads. A
  // negative SHORT arrives sign-extended, so -4 is checked as 0xFFFFFFFC.
  int rc = validate ? RuleValidateOptionValue(id, DWORD(value), ctx) : RuleTestOptionValue(id, DWORD(value), ctx);
  if (rc == RULE_VALUE_OK) return 1;
  // A refusal by the rules is final; the fallback and the allowed list are not asked to overrule
  // it.
  if (rc == RULE_VALUE_REJECTED) return 0;
  return fallback(value) || (orAllowed && StgIsValueAllowed(id, value)) ? 1 : 0;
}

}  // namespace

int RuleIsValidDefaultSource(SHORT v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmDefaultSource, v, false, InRange<1, 15>, true, ctx);
}
// The only field test here that validates, so asking about an orientation can also reset the
// stored one.
int RuleIsValidOrientation(SHORT v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmOrientation, v, true, InRange<1, 2>, false, ctx);
}
// Has neither a fixed range nor the allowed list, so a paper size the rules say nothing about is
// invalid.
int RuleIsValidPaperSize(SHORT v, SETTING_CONTEXT* ctx) { return CheckField(sid::dmPaperSize, v, false, Never, false, ctx); }
// No fixed range applies; when the rules are silent, only the model's allowed list can accept a
// quality.
int RuleIsValidPrintQuality(SHORT v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmPrintQuality, v, false, Never, true, ctx);
}
int RuleIsValidDuplex(SHORT v, SETTING_CONTEXT* ctx) { return CheckField(sid::dmDuplex, v, false, InRange<1, 3>, false, ctx); }
int RuleIsValidColor(SHORT v, SETTING_CONTEXT* ctx) { return CheckField(sid::dmColor, v, false, InRange<1, 2>, false, ctx); }
int RuleIsValidTTOption(SHORT v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmTTOption, v, false, InRange<1, 4>, false, ctx);
}
int RuleIsValidICMMethod(DWORD v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmICMMethod, int32_t(v), false, InRange<1, 4>, true, ctx);
}
int RuleIsValidICMIntent(DWORD v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmICMIntent, int32_t(v), false, InRange<1, 2>, true, ctx);
}
int RuleIsValidMediaType(DWORD v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmMediaType, int32_t(v), false, InRange<1, 3>, true, ctx);
}
int RuleIsValidDitherType(DWORD v, SETTING_CONTEXT* ctx) {
  return CheckField(sid::dmDitherType, int32_t(v), false, Dither, true, ctx);
}

// ---- paper codes -------------------------------------------------------------------------------------------

int RuleIsStdPaperCode(DWORD code) {
  // Codes 1-118 are the DMPAPER_ range of the Windows headers; codes beyond it count only if the
  // model's list allows them.
  return (code >= 1 && code <= 118) || StgIsValueAllowed(sid::dmPaperSize, int32_t(code)) ? 1 : 0;
}
int RuleIsOutPaperSameAsPaper(DWORD code) { return code == 1024; }
int RuleIsCustomPaperCode(DWORD code) { return code == 256 || code == 448 || (code >= 384 && code <= 393); }
int RuleIsCustomSlotPaper(DWORD paper, SETTING_CONTEXT*) { return paper != 0 && RuleIsCustomPaperCode(paper); }

namespace {
// Turns codes 384-393 into slots 0-9. Codes 256 and 448 are custom papers for
// RuleIsCustomPaperCode but have no numbered slot, so they give -1 as well.
int UserSlotOf(DWORD code) { return code >= 384 && code <= 393 ? int(code - 384) : -1; }
}  // namespace
int RuleGetPaperCustomSlot(SETTING_CONTEXT* ctx) { return UserSlotOf(Stored(ctx, sid::dmPaperSize)); }
int RuleGetOutPaperCustomSlot(SETTING_CONTEXT* ctx) { return UserSlotOf(Stored(ctx, sid::rdmOutPaperSize)); }
// These are the negative DMRES_ levels, draft (-1) to high (-4); a positive dmPrintQuality is a
// resolution in dpi and gives 0 here.
int RuleIsStdQuality(LONG value) { return value >= -4 && value <= -1; }
int RuleAcceptAny() { return 1; }

// ---- derived values ----------------------------------------------------------------------------------------

LONG RuleGetWatermarkId(SETTING_CONTEXT* ctx) {
  // The watermark's stored ID counts only while its switch is on; -1 stands for no watermark.
  return Stored(ctx, sid::rdmFuncSelectWaterMark) ? LONG(Stored(ctx, sid::rdmWmID)) : -1;
}

LONG RuleGetUserMacroIndex(SETTING_CONTEXT* ctx) {
  if (Stored(ctx, sid::rdmUseUserMacro) != 1) return -1;
  // Option value 135 is index 0, 136 is index 1 and so on. It reads the option value, unlike
  // RuleApplyUserMacroWith, which tests the stored one.
  return LONG(StgGetOptionValue(ctx, sid::rdmUserPrintMacro, nullptr)) - 135;
}

void RuleBroadcastEvent13(SETTING_CONTEXT* ctx) { StgBroadcastModuleEvent(ctx, 13, nullptr); }
int RuleBroadcastEvent11(SETTING_CONTEXT* ctx) { return StgBroadcastModuleEvent(ctx, 11, nullptr); }

// Derives the public dmDuplex (1 simplex, 2 vertical, 3 horizontal) from the driver's own duplex
// settings. It changes only that member and leaves dmFields to the caller.
void RuleSetDevmodeDuplex(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (!dm) return;
  if (!Stored(ctx, sid::rdmFuncSelectDuplex)) {
    dm->dmDuplex = 1;
    return;
  }
  // With this setting on, a dmDuplex that is not already two-sided is left alone.
  if (Stored(ctx, sid::wdmCustomFunc0) && dm->dmDuplex != 2 && dm->dmDuplex != 3) return;
  DWORD type = Stored(ctx, sid::rdmDuplexType);
  // The orientation comes from the DEVMODE itself, not from the stored setting, so dmOrientation
  // must be final before this call.
  bool landscape = dm->dmOrientation == 2;
  // Landscape swaps the two duplex codes. A type in allowed list 0 gives 3 in portrait and 2 in
  // landscape; any other non-zero type gives 2 and 3.
  if (type == 0)
    dm->dmDuplex = 1;
  else if (StgIsValueAllowedByIndex(0, int32_t(type)))
    dm->dmDuplex = landscape ? 2 : 3;
  else
    dm->dmDuplex = landscape ? 3 : 2;
}

void RuleSetDevmodeMediaType(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (dm) dm->dmMediaType = Stored(ctx, sid::rdmMediaType);
}

// When rdmUseUserMacro is 1 and rdmUserPrintMacro is 32-39: restores the settings file that the
// preset section's "QualityList<n>" names (n = macro - 32) and, while the intake keeps excluded values,
// reads the entry's name and returns that answer (else 0). Otherwise returns rdmUseUserMacro when it is
// not 1, or the macro value outside 32-39.
void RuleRestoreQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key) {
  // Room for 260 characters and the terminator. The buffer starts zeroed, so the path stays empty
  // when the section or the INI path is missing.
  WCHAR path[261] = {};
  const WCHAR* section = CfgGetPresetSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (section && ini) CfgIniGetString(section, key, u"", path, 261, ini);
  path[260] = 0;
  CfgReadSettingsFile(ctx ? ctx->printer : nullptr, path, 0x1010, ctx);
}

// Passes false, so macro 160 gets no special handling and is returned as a number outside 32-39.
LONG RuleApplyUserMacroCommon(SETTING_CONTEXT* ctx) { return RuleApplyUserMacroWith(ctx, false); }

LONG RuleApplyUserMacroWith(SETTING_CONTEXT* ctx, bool currentQuality) {
  DWORD use = Stored(ctx, sid::rdmUseUserMacro);
  if (use != 1) return LONG(use);
  DWORD macro = Stored(ctx, sid::rdmUserPrintMacro);
  const bool current = currentQuality && macro == 160;
  // Macros that name no quality entry are handed back to the caller without touching any settings.
  if (!current && (macro < 32 || macro > 39)) return LONG(macro);
  // Macros 32-39 name quality entries 0-7; 160 the entry that keeps the current quality, 128.
  WCHAR key[16] = u"QualityList";
  // "QualityList" fills indexes 0-10, so the number starts at 11. Macro 34 gives "QualityList2",
  // and the current-quality case gives "QualityList128".
  if (current) {
    key[11] = u'1';
    key[12] = u'2';
    key[13] = u'8';
    key[14] = 0;
  } else {
    key[11] = WCHAR(u'0' + (macro - 32));
    key[12] = 0;
  }
  RuleRestoreQualityEntry(ctx, key);
  // The name is loaded after the restore, and only in a merge that keeps excluded values. The
  // return value is then 1 whatever the name lookup yields.
  if (IntakeMode(ctx) & RULE_INTAKE_KEEP_EXCLUDED) {
    CfgLoadQualityEntryName(ctx, key);
    return 1;
  }
  return 0;
}
