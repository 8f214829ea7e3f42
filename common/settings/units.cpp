// Units, derived settings, change flags, charsets, locks and small tests of a settings context.
#include "settings/units.h"

#include <cstring>
#include <utility>

#include "config/device_settings.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_lists.h"
#include "kvplat/codepage.h"
#include "kvplat/module.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "settings/regions.h"
#include "settings/model_tables.h"
#include "settings/setting_ids.h"

namespace {

// Turns the settings of one context into derived answers: lengths in display units, the paper a
// page is fitted to and its scale, charset codes, INI limits, locks and change flags. Nearly
// everything reads through two accessors, Val for a setting's stored value and Opt for its option
// value, and a pair must be used consistently because the writers StgSetValue and
// StgSetOptionValue differ in the same way. Length conversions pass through 1200 dpi. Paper
// decisions build on StgGetFitPaper, which asks the modules by event, so its answer can vary
// between calls. The change words and the last error live in the context's work area, not in the
// store.
DWORD Val(SETTING_CONTEXT* ctx, WORD id) { return (DWORD)StgGetValue(ctx, id, nullptr); }
DWORD Opt(SETTING_CONTEXT* ctx, WORD id) { return StgGetOptionValue(ctx, id, nullptr); }

// x * y / z without an intermediate overflow: y * (x div z) + y * (x mod z) div z.
DWORD MulDivU(DWORD x, DWORD y, DWORD z) { return z ? y * (x / z) + y * (x % z) / z : 0; }

// Length of n dots at 1200 dpi, truncated.
DWORD OwnLength(int flag, DWORD n) { return flag == STG_UNIT_METRIC ? MulDivU(n, 254, 1200) : n / 12; }
// Dots at 1200 dpi of a length, truncated.
DWORD OwnDots(int flag, DWORD len) { return flag == STG_UNIT_METRIC ? MulDivU(len, 1200, 254) : len * 12; }

int UnitFlag(SETTING_CONTEXT* ctx) { return StgIsMetric(ctx) ? STG_UNIT_METRIC : STG_UNIT_INCH; }

}  // namespace

// ---- Conversions.

DWORD StgDotsToTenthMm(DWORD dots, DWORD dpi) { return dpi ? MulDivU(dots, 254, dpi) : 0; }
// The divisor is dpi / 100 in whole numbers, so the guard at 100 also keeps it from being 0. A dpi
// that is no multiple of 100 is rounded down: 250 divides by 2.
DWORD StgDotsToHundredthInch(DWORD dots, DWORD dpi) { return dpi < 100 ? 0 : dots / (dpi / 100); }
DWORD StgTenthMmToDots(DWORD length, DWORD dpi) { return MulDivU(length, dpi, 254); }
// Uses the same whole-number dpi / 100 as StgDotsToHundredthInch, so a dpi below 100 gives 0 dots
// for any length.
DWORD StgHundredthInchToDots(DWORD length, DWORD dpi) { return length * (dpi / 100); }
DWORD StgRescale(DWORD value, DWORD fromDpi, DWORD toDpi) {
  return fromDpi && toDpi ? MulDivU(value, toDpi, fromDpi) : 0;
}

LONG StgMulDiv(LONG x, LONG y, LONG z) {
  if (z == 0) return -1;
  // The product is formed in 64 bits, so a dot count times 100 cannot overflow. The quotient
  // truncates toward zero, and only its low 32 bits are returned.
  int64_t r = (int64_t)x * (int64_t)y / (int64_t)z;
  return (LONG)(int32_t)(uint32_t)r;
}

// Works at 1200 dpi first and rescales last, so the evenness holds for the 1200-dpi count and not
// necessarily for the result. Metric 2100 gives 9921 dots, the loop steps down to 9920, and at 600
// dpi the answer is 4960.
DWORD StgLengthToDots(int unitFlag, DWORD length, DWORD dpi) {
  // The helpers treat any flag other than metric as inches, so an unknown flag has to be stopped
  // here.
  if (unitFlag != STG_UNIT_METRIC && unitFlag != STG_UNIT_INCH) return 0;
  DWORD n = OwnDots(unitFlag, length);
  while (n > 0 && (OwnLength(unitFlag, n) > length || (n & 1))) --n;
  return StgRescale(n, 1200, dpi);
}

// Starts from the truncated length and steps up until its dots cover the value, which undoes the
// rounding of StgLengthToDots. For metric 9920 dots the start is 2099, worth 9916 dots, so the
// loop moves on to 2100, worth 9921. Plain truncation would lose a unit on each round trip.
DWORD StgDotsToLength(int unitFlag, DWORD value, DWORD dpi) {
  if (unitFlag != STG_UNIT_METRIC && unitFlag != STG_UNIT_INCH) return 0;
  DWORD d = StgRescale(value, dpi, 1200);
  DWORD i = OwnLength(unitFlag, d);
  while (OwnDots(unitFlag, i) < d) ++i;
  return i;
}

int StgIsMetric(SETTING_CONTEXT* ctx) { return Val(ctx, sid::rdmDspUnit) == 0 ? 1 : 0; }

LONG StgDotsToDisplayUnits(SETTING_CONTEXT* ctx, WORD id, LONG dots) {
  // With an id the dots argument is ignored. An option value with its top bit set turns negative
  // in the cast and so yields 0.
  LONG v = id ? (LONG)Opt(ctx, id) : dots;
  if (v < 0) return 0;
  return (LONG)StgDotsToLength(UnitFlag(ctx), (DWORD)v, 1200);
}

LONG StgDisplayUnitsToDots(SETTING_CONTEXT* ctx, WORD id, LONG length) {
  // A negative length returns before the write, so the setting keeps its old value even when an id
  // is given.
  if (length < 0) return 0;
  LONG dots = (LONG)StgLengthToDots(UnitFlag(ctx), (DWORD)length, 1200);
  if (id) StgSetOptionValue(ctx, id, (DWORD)dots);
  return dots;
}

int StgGetCustomSizeLimits(SETTING_CONTEXT* ctx, WORD id, LONG* minimum, LONG* maximum) {
  // Without a context model the limits come from the shared model block.
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  DWORD lo, hi;
  if (id == sid::wdmFreeSizeWidth) {
    lo = (DWORD)m->customWidthMin;
    hi = (DWORD)m->customWidthMax;
  } else if (id == sid::wdmFreeSizeLength) {
    lo = (DWORD)m->customLengthMin;
    hi = (DWORD)m->customLengthMax;
  } else {
    return 0;
  }
  int flag = UnitFlag(ctx);
  // The dots of a converted value are those StgLengthToDots gives (the largest even count within the
  // length): with a plain truncating conversion the length maximum 708660 dots would give 149999
  // instead of 150000 tenths of a millimetre.
  DWORD mn = StgDotsToLength(flag, lo, 1200), mx = StgDotsToLength(flag, hi, 1200);
  // Both limits are pulled inward so that a length accepted at the limit converts back to dots
  // within the model's range. A metric minimum of 47 dots first gives 10, but 10 converts to 46
  // dots, so the minimum becomes 11.
  if (StgLengthToDots(flag, mn, 1200) < lo) ++mn;
  // A maximum of 48 dots first gives 11, which converts to 50 dots, so it drops to 10. The test
  // for 0 keeps the unsigned value from wrapping.
  if (StgLengthToDots(flag, mx, 1200) > hi && mx > 0) --mx;
  if (minimum) *minimum = (LONG)mn;
  if (maximum) *maximum = (LONG)mx;
  return 1;
}

// ---- Derived settings.

int StgUsesInchPapers(SETTING_CONTEXT* ctx) {
  int inch = Val(ctx, sid::rdmDriverType) != 0 && StgCountryClassOf(Val(ctx, sid::rdmLocaleID)) != 0;
  // The hidden setting inverts the outcome only at exactly 1, and it does so after the driver type
  // and country have been weighed.
  if (Val(ctx, sid::rdmHiddenFunc16) == 1) inch = !inch;
  return inch;
}

// The answer is preset to 0, so when nothing responds to event 54 the larger pair, Tabloid or A3,
// is chosen. Only an answer of exactly 1 selects Letter or A4.
DWORD StgGetFitPaper(SETTING_CONTEXT* ctx) {
  struct {
    uint64_t answer;
  } arg{0};
  StgBroadcastModuleEvent(ctx, 54, &arg);
  int inch = StgUsesInchPapers(ctx);
  if (arg.answer == 1) return inch ? 1 : 9;
  return inch ? 3 : 8;
}

// The table is one zero-terminated list in two parts. Entries before the separator apply when the
// fit paper is Letter or A4, entries after it when it is Tabloid or A3. A missing table means no
// paper counts as larger.
int StgIsLargerThanFitPaper(SETTING_CONTEXT* ctx, DWORD paper) {
  DWORD fit = StgGetFitPaper(ctx);
  bool small = fit == 9 || fit == 1;
  bool afterSeparator = false;
  for (const int32_t* p = StgGetFitPaperListTable(); p && *p; ++p) {
    if (*p == STG_FIT_PAPER_SEPARATOR) {
      afterSeparator = true;
      continue;
    }
    if (afterSeparator != small && (DWORD)*p == paper) return 1;
  }
  return 0;
}

// The papers the second standard-paper fit takes to the fit paper even when the first fit's switches
// are off: the model's static list for the fit paper, which the paper source chose (event 54).
int StgIsResolutionListId(SETTING_CONTEXT* ctx, DWORD value) { return ctx ? StgIsLargerThanFitPaper(ctx, value) : 0; }

// Each test can veto the fit, and the paper list is consulted last. The output paper must be one
// of the codes 1024 to 1028, and a selected scale whose type is not 2 takes precedence over
// fitting. A page already on the fit paper needs nothing.
int StgNeedsFitPaper(SETTING_CONTEXT* ctx) {
  if (!(Val(ctx, sid::rdmFrontFunc) & 8)) return 0;
  if (!Val(ctx, sid::rdmExtOutput2A4Fit)) return 0;
  DWORD out = Val(ctx, sid::rdmOutPaperSize);
  if (out < 1024 || out > 1028) return 0;
  DWORD method = Val(ctx, sid::rdmPrnMethod);
  if (method == 5 || method == 7) return 0;
  if (Val(ctx, sid::rdmFuncSelectScale) && Val(ctx, sid::rdmScaleType) != 2) return 0;
  DWORD paper = Val(ctx, sid::dmPaperSize);
  if (StgGetFitPaper(ctx) == paper) return 0;
  return StgIsLargerThanFitPaper(ctx, paper);
}

// Code 1024 follows the source paper unless fitting applies, whereas 1025 to 1028 mean the fit
// paper regardless of the switches StgNeedsFitPaper checks. Any other code is already a paper and
// passes through.
DWORD StgGetOutputPaperSize(SETTING_CONTEXT* ctx) {
  DWORD out = Val(ctx, sid::rdmOutPaperSize);
  if (out == 1024) return StgNeedsFitPaper(ctx) ? StgGetFitPaper(ctx) : Val(ctx, sid::dmPaperSize);
  if (out >= 1025 && out <= 1028) return StgGetFitPaper(ctx);
  return out;
}

void StgUpdatePaperSettings(SETTING_CONTEXT* ctx, int kind) {
  // The store is needed because its bytes are used below as the DEVMODEW that both geometry calls
  // work on.
  if (!ctx || !ctx->store) return;
  DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(ctx->store->bytes);
  if (kind == 1) {
    StgApplySourcePaperLandscape(Val(ctx, sid::dmPaperSize), sid::dmPaperSize, ctx, dm);
    DWORD out = Val(ctx, sid::rdmOutPaperSize);
    bool fitted = out >= 1025 && out <= 1028;
    // Only 1025 to 1028 are resolved here. Code 1024 is handed over as it stands, unlike in
    // StgGetOutputPaperSize.
    StgApplyOutputPaperLandscape(fitted ? StgGetFitPaper(ctx) : out, sid::rdmOutPaperSize, ctx, dm);
    bool scaleSet = Val(ctx, sid::rdmFuncSelectScale) != 0;
    DWORD scaleType = Val(ctx, sid::rdmScaleType);
    if (fitted || (Val(ctx, sid::rdmFuncSelectScale) == 1 && scaleType == 2)) {
      LONG srcW = (LONG)Opt(ctx, sid::rdmSrcPaperWidthDot), srcL = (LONG)Opt(ctx, sid::rdmSrcPaperLengthDot);
      // A source dimension of 0 has no ratio (StgMulDiv would give -1 as a scale): keep 100.
      if (srcW == 0 || srcL == 0) {
        StgSetOptionValue(ctx, sid::rdmScaleH, 100);
        StgSetOptionValue(ctx, sid::rdmScaleV, 100);
        return;
      }
      LONG h = StgMulDiv((LONG)Opt(ctx, sid::rdmDstPaperWidthDot), 100, srcW);
      LONG v = StgMulDiv((LONG)Opt(ctx, sid::rdmDstPaperLengthDot), 100, srcL);
      // The smaller ratio is used for both directions, so the page keeps its proportions and
      // neither side overruns. A source of 10000 by 14000 dots on 5000 by 8000 gives 50 and 57, so
      // both scales become 50.
      LONG scale = h < v ? h : v;
      StgSetOptionValue(ctx, sid::rdmScaleH, (DWORD)scale);
      StgSetOptionValue(ctx, sid::rdmScaleV, (DWORD)scale);
    } else if (out == 1024 && !(scaleSet && scaleType != 2)) {
      // Reached for output code 1024 when no scale of a type other than 2 is selected. In the
      // remaining cases the scale settings are left alone, so a scale the user selected survives.
      StgSetOptionValue(ctx, sid::rdmScaleH, 100);
      StgSetOptionValue(ctx, sid::rdmScaleV, 100);
    }
  } else if (kind == 3 || kind == 4) {
    DWORD paper = Val(ctx, kind == 3 ? sid::dmPaperSize : sid::rdmOutPaperSize);
    // The ten custom paper codes map to slots 0 to 9, so 386 loads slot 2.
    if (paper >= 384 && paper <= 393) CfgLoadFreeSize(ctx, (int)(paper - 384));
  }
}

void StgApplyMacroForResolution(DWORD resolution, SETTING_CONTEXT* ctx) {
  if (Val(ctx, sid::rdmLock000InfoBitResolution) == 1 || Val(ctx, sid::rdmUseUserMacro) != 0) return;
  bool low = resolution == 200 || resolution == 300 || resolution == 400 || resolution == 600;
  StgSetValue(ctx, sid::rdmBalanceMacro, low ? 17 : 18);  // stored macros, whatever options name them
}
void StgSetMacroForResolution(DWORD resolution, SETTING_CONTEXT* ctx) { StgApplyMacroForResolution(resolution, ctx); }

// ---- Charsets.

namespace {

struct CHARSET_ROW {
  DWORD charset;
  DWORD code;
};
// Charsets 129 and 130 share code 13, so a code cannot always be turned back into one charset.
constexpr CHARSET_ROW kCharsets[14] = {
    {128, 1},  {0, 2},    {238, 3},  {161, 4},  {204, 5},  {162, 6},  {186, 7},
    {134, 8},  {136, 9},  {177, 10}, {178, 11}, {222, 12}, {130, 13}, {129, 13},
};

// The Windows charset of an ANSI code page, as the platform's charset translation by code page answers;
// false for a code page without one. (The platform layer has no charset translation of its own yet.)
bool CharsetOfCodePage(UINT cp, DWORD* charset) {
  // Code page 1258 maps to charset 163, which kCharsets does not hold, so StgGetAcpCharsetCode
  // still ends with 0 for it.
  static constexpr struct {
    UINT cp;
    DWORD charset;
  } kPages[] = {{1252, 0},   {932, 128},  {949, 129}, {1361, 130}, {936, 134}, {950, 136}, {1253, 161},
                {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1251, 204}, {874, 222}, {1250, 238},
                {1258, 163}};
  for (const auto& p : kPages)
    if (p.cp == cp) {
      *charset = p.charset;
      return true;
    }
  return false;
}

}  // namespace

DWORD StgCharsetCodeOfCharset(DWORD charset) {
  for (const CHARSET_ROW& r : kCharsets)
    if (r.charset == charset) return r.code;
  return 0;
}

DWORD StgGetAcpCharsetCode() {
  DWORD charset = 0;
  // The failure has to be caught here: charset 0 is a real row with code 2, so looking up the
  // untouched initial value would report a charset the system does not have.
  if (!CharsetOfCodePage(GetACP(), &charset)) return 0;
  return StgCharsetCodeOfCharset(charset);
}

void StgSetCharsetSettings(SETTING_CONTEXT* ctx, int flags) {
  if (flags & 1) StgSetCharsetSetting(ctx, sid::rdmAuthUserNameCharSet);
  if (flags & 2) StgSetCharsetSetting(ctx, sid::rdmAuthPasswordCharSet);
}
// The code is written even when it is 0, so a code page without a charset overwrites an earlier
// code.
void StgSetCharsetSetting(SETTING_CONTEXT* ctx, WORD id) { StgSetOptionValue(ctx, id, StgGetAcpCharsetCode()); }

// ---- Driver id and chapter limits.

void StgLoadDriverId(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return;
  // The id is stored on every path past the guard, so a missing INI or driver name replaces an
  // earlier id with 0.
  DWORD id = 0;
  const WCHAR* ini = CfgGetModelIniPath(ctx);
  // The second character must be a colon, so a path without a drive letter, such as a network
  // path, is not read. Testing the first character beforehand keeps the check within an empty
  // string.
  if (ini && ini[0] && ini[1] == u':') {
    const WCHAR* driver = CfgGetDriverName(ctx);
    if (driver && driver[0]) id = (DWORD)CfgIniGetInt(driver, u"DriverID", 0, ini);
  }
  StgSetOptionValue(ctx, sid::rdmDriverID, id);
}

void StgLoadChapterLimits(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPrinterName(ctx);
  // A missing printer name counts as having no INI, because there is no section to read. Both
  // limits then become 0 instead of the printer data's defaults.
  const bool hasIni = ini && ini[0] && section;
  // A section that names no limit (a user's own INI made before the printer's set-up wrote its section,
  // say) leaves the limit the printer's data gives: the printer still allows the chapters its data allows.
  for (auto [id, key] : {std::pair{sid::wdmChapterMax, u"ChapterMax"}, std::pair{sid::wdmChapterTrayMax, u"ChapterTrayMax"}})
    StgSetOptionValue(ctx, id, hasIni ? (DWORD)CfgIniGetInt(section, key, (int)ImgGetDefaultValue(ctx, id), ini) : 0);
}

// ---- Change flags and last error.

void StgRaiseChangeFlags(SETTING_CONTEXT* ctx, DWORD mask) {
  if (!ctx || !ctx->work) return;
  DWORD& w = ctx->work->changeWords[STG_CHANGE_WORD_CURRENT];
  if (mask == 0) {
    w = 0;
    return;
  }
  // The low 16 bits hold the latest change only, while the high bits accumulate. With 0x00010003
  // in the word, mask 0x4 gives 0x00010004, but mask 0x20000 gives 0x00030003.
  if (mask & 0xFFFFu) w &= ~0xFFFFu;
  w |= mask;
}
DWORD StgGetChangeFlags(SETTING_CONTEXT* ctx) { return ctx && ctx->work ? ctx->work->changeWords[STG_CHANGE_WORD_CURRENT] : 0; }
void StgClearChangeFlags(SETTING_CONTEXT* ctx, DWORD mask) {
  if (!ctx || !ctx->work) return;
  ctx->work->changeWords[STG_CHANGE_WORD_CURRENT] &= ~mask;
  // Snapshot words come back when an undo is restored, so a high flag cleared only in the current
  // word would reappear. The whole mask is applied to them, including any lower bits passed along
  // with the high one.
  if (mask & 0xF0000000u)
    for (DWORD i = 0; i < STG_UNDO_DEPTH; ++i) ctx->work->changeWords[i] &= ~mask;
}
void StgSetLastError(SETTING_CONTEXT* ctx, DWORD code) {
  // Without a work area the code is dropped, and StgGetLastError then reports 0.
  if (ctx && ctx->work) ctx->work->lastError = code;
}
DWORD StgGetLastError(SETTING_CONTEXT* ctx) { return ctx && ctx->work ? ctx->work->lastError : 0; }

// ---- Locks and small tests.

int StgAnyAdminLock(SETTING_CONTEXT* ctx) {
  // The locks are scanned as one unbroken run of ids with 10433 included, so a lock given an id
  // outside that run would not be noticed.
  for (WORD id = sid::rdmLock000InfoBitDefault; id <= 10433; ++id)
    if (Val(ctx, id)) return 1;
  return 0;
}
// This group of lock tests names its settings by number, from 10418 to 10426, so renumbering the
// sid constants does not reach them.
int StgIsTrayLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10419) != 0; }
int StgIsMediaLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10420) != 0; }
int StgIsNupKindLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10421) != 0; }
int StgIsNupKindAllLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10422) != 0; }
int StgIsDuplexLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10423) != 0; }
int StgIsPrintTypeLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10424) != 0; }
int StgIsResolutionLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10425) != 0; }
int StgIsColorLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10426) != 0; }
int StgIsDefaultLocked(SETTING_CONTEXT* ctx) { return Val(ctx, 10418) != 0; }

int StgIsEuropeanRegion(SETTING_CONTEXT* ctx) {
  DWORD r = Val(ctx, sid::rdmLanguageID);
  return r >= 2 && r <= 15;
}

int StgIsValidNameChar(DWORD ch, int kind) {
  if (kind != 1 && kind != 2) return 0;
  // Backspace is let through before the range test, which would otherwise reject it along with the
  // other codes below 32.
  if (ch == 8) return 1;
  if (ch < 32 || ch > 255) return 0;
  return kind == 2 || ch != u'"';
}

DWORD StgGetCustomFuncBit(SETTING_CONTEXT* ctx, WORD id) {
  if (id < sid::wdmCustomFunc0 || id > sid::wdmCustomFunc0 + 31) return 0;
  return Val(ctx, id);
}

int StgHasFeatureBit15() { return StgIsFeatureBitSet(15); }

int StgIsSortTypeSelectable(SETTING_CONTEXT* ctx) {
  DWORD values[2] = {}, count = 0;
  int rc = RuleListSelectableValues(ctx, sid::rdmSortType, 2, values, &count, 0);
  if (rc < 0 || count == 0) return 0;
  // A lone value 0 offers no choice, but only when the query returned exactly 0. A positive
  // return, or a single value other than 0, still counts as selectable.
  if (count == 1 && rc == 0 && values[0] == 0) return 0;
  return 1;
}
int StgQuerySortTypeList(SETTING_CONTEXT* ctx) { return StgIsSortTypeSelectable(ctx); }

void* StgFindSettingNode(SETTING_CONTEXT* ctx, WORD id) {
  return ctx ? reinterpret_cast<void*>(static_cast<uintptr_t>(ImgFindNode(ctx, id))) : nullptr;
}

void* StgNextListOption(const void* node, const void* option) {
  if (!node || !option) return nullptr;
  // Only the low byte of the node type decides whether it is a list, so higher bits may be set.
  // The option itself is not checked, so the caller must pass one that belongs to this node.
  BYTE low = (BYTE)(ImgNodeType(reinterpret_cast<uintptr_t>(node)) & 0xFF);
  if (low != 1 && low != 2) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(ImgNext(reinterpret_cast<uintptr_t>(option))));
}

int StgIsSettingExcluded(SETTING_CONTEXT* ctx, WORD id) {
  if (!id || !ctx) return 0;
  IMG_REF node = ImgFindNode(ctx, id);
  if (!node) return 0;
  // The option value is narrowed to 16 bits before the rules see it.
  return RuleIsOptionExcluded(ctx, node, (WORD)Opt(ctx, id)) ? 1 : 0;
}

// The answer starts at 1, so the request counts as granted unless a module changes it. This is the
// opposite of event 54 in StgGetFitPaper, which starts at 0.
int StgRequestDeviceDataLoad(SETTING_CONTEXT* ctx) {
  struct {
    uint64_t answer;
  } arg{1};
  StgBroadcastModuleEvent(ctx, 12, &arg);
  return (int)arg.answer;
}

int StgSaveDeviceData(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  return CfgSaveDeviceSettings(ctx->printer, ctx, 3, 2);
}

// The first argument has no effect, and the write goes to the stored value, not the option value.
void StgSetDeviceQueryValue(DWORD, WORD id, DWORD value, SETTING_CONTEXT* ctx) { StgSetValue(ctx, id, value); }

// ---- Print notification.

void StgQueryPrintNotification(SETTING_CONTEXT* ctx, DWORD flags) {
  if (!ctx || !ctx->work) return;
  using CapabilityFn = DWORD (*)(const char*, DWORD*);
  using ValueFn = DWORD (*)(DWORD*);
  // Becomes true only once the capability call has returned 0. Every earlier failure, from a
  // missing library to a missing printer name, falls through to the block at the end.
  bool ok = false;
  DWORD caps = 0;
  WCHAR path[260];
  HMODULE lib = nullptr;
  // The library is loaded by its full system path, so the usual search order plays no part. An
  // empty path means there is nothing to load.
  if (CfgMakeSystemDirPath(path, 260, u"KVPNInf.dll")[0]) lib = LoadLibraryW(path);
  if (lib) {
    auto capability = reinterpret_cast<CapabilityFn>(GetProcAddress(lib, "KVGetPrintNotificationCapability"));
    auto value = reinterpret_cast<ValueFn>(GetProcAddress(lib, "KVGetPrintNotificationValue"));
    const WCHAR* printer = CfgGetPrinterName(ctx);
    // Both entry points are required even when the flags skip the value query, so a library with
    // only one of them counts as unsupported.
    if (capability && value && printer) {
      char name[260];
      CfgWideToAnsi(name, printer, 260);
      if (capability(name, &caps) == 0) {
        ok = true;
        // Bit 0 stands for job completion and bit 1 for job errors, in the capabilities and in the
        // value alike. Capabilities of 2 therefore give 0 here and 1 for errors.
        StgSetValue(ctx, sid::rdmSupportFunc2SelectJobComplete, caps & 1);
        StgSetValue(ctx, sid::rdmSupportFunc2SelectJobErr, (caps >> 1) & 1);
        DWORD v = 0;
        // A skipped or failed value query leaves the two selections as they were and does not undo
        // the support settings just written.
        if (!(flags & 1) && value(&v) == 0) {
          StgSetValue(ctx, sid::rdmFunc2SelectJobComplete, v & 1);
          StgSetValue(ctx, sid::rdmFunc2SelectJobErr, (v >> 1) & 1);
        }
      }
    }
    // The two function pointers are dead after this, so no call through them may be moved below
    // it.
    FreeLibrary(lib);
  }
  // Only the support settings are cleared. The user's selections stay stored, so code that acts on
  // them has to look at the support settings too.
  if (!ok) {
    StgSetValue(ctx, sid::rdmSupportFunc2SelectJobComplete, 0);
    StgSetValue(ctx, sid::rdmSupportFunc2SelectJobErr, 0);
  }
}
