// Status items of the paper: 7 paper size (with a custom size entered in the record), 8 output paper
// size (with a custom print size) and 28 paper rotation. Record lengths are in the context's display
// unit; the settings keep custom sizes as 1200-dpi dots and the public DEVMODE in 0.1 mm.
#include <utility>

#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// Handlers here come as set, verify and get for one status item and share that item's record,
// whose fields sit at fixed byte offsets and grow in number with the record version. The two size
// setters gate the version, judge the code and custom size, then write the settings; a custom size
// is tried with ApiRecomputePaper and the saved values are put back when it reports a conflict.
// Verify compares the settings with a record, and get fills a record from them. Set and verify
// answer 1 or -1; get answers the record's size or -1.
constexpr DWORD kCustomPaper = 256;
constexpr DWORD kCustomPrintSize = 448;
constexpr DWORD kSameAsPaper = 1024;
constexpr WORD kLockPaperSizeMessage = 10205;

uint64_t Get(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, uint64_t v) { StgSetValue(ctx, id, v); }
// Record fields are read unsigned; the cast through int32_t gives a negative length back its sign,
// so 0xFFFFFFFF becomes -1 instead of a huge length.
LONG Signed(DWORD v) { return (LONG)(int32_t)v; }

// Ten codes, both ends included. The status 7 get handler takes the orientation of these papers
// from wdmSrcFreeSizeOrient.
bool IsStoredSlot(DWORD code) { return code >= 384 && code <= 393; }

// Dots of a display-unit length (0 for a negative one), and the display-unit length of a setting's dots.
LONG Dots(SETTING_CONTEXT* ctx, LONG length) { return StgDisplayUnitsToDots(ctx, 0, length); }
// Here the setting's id is passed with 0 as the length; ShownDevmodeSize below does the reverse,
// passing id 0 and the dots themselves.
LONG Shown(SETTING_CONTEXT* ctx, WORD id) { return StgDotsToDisplayUnits(ctx, id, 0); }

// A record's version as its fields are read: 0 reads like 1.
DWORD FieldVersion(DWORD statusId, const void* record) {
  DWORD v = ApiRecordVersion(statusId, record);
  // Status 28 calls ApiRecordVersion directly instead, because version 0 is a case of its own
  // there.
  return v == 0 ? 1 : v;
}

// The display-unit lengths of the DEVMODE's own custom size (its public sides as the one rule reads them).
void ShownDevmodeSize(SETTING_CONTEXT* ctx, const DEVMODEW* dm, LONG* width, LONG* length) {
  LONG w = 0, l = 0;
  StgDevmodeSizeDots(ctx, dm, &w, &l);
  *width = StgDotsToDisplayUnits(ctx, 0, w);
  *length = StgDotsToDisplayUnits(ctx, 0, l);
}

// A custom size's orientation in a record (status 7 from version 2, status 8 from version 3): portrait 1 or
// landscape 2, as the record documents it. The printer's data gives the custom sizes' orientations no rule of
// their own on most models; where it does, the value must pass that rule too.
bool CustomOrientationPasses(SETTING_CONTEXT* ctx, WORD id, DWORD value) {
  if (value != DMORIENT_PORTRAIT && value != DMORIENT_LANDSCAPE) return false;
  return !ApiFindSettingNode(id, ctx) || ApiValuePasses(ctx, id, value);
}

// Only an answer of exactly 1 from the rule counts as a pass; any other result refuses the value.
bool CheckValue(SETTING_CONTEXT* ctx, WORD id, DWORD value) {
  return RuleCheckSettingValue(StgFindItem(ctx, id), id, value, ctx) == 1;
}

// The get handlers' version gate and size: false when the handler is done (*size holds its answer).
bool GetPrologue(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version, int* size) {
  if (!ApiGetVersionAllowed(ctx, id, version)) {
    *size = -1;
    return false;
  }
  const RECORD_VERSION_ROW* row = ApiRecordVersionRow(id, version);
  *size = row ? (int)row->size : 32;
  // A version without a row counts as 32 bytes. With no record to fill, the handler stops here and
  // returns the size, so a caller can ask for it first.
  return record && *size > 0;
}

}  // namespace

// Answers 1 when both sides, given in display units, lie within the printer's limits, bounds
// included, and 0 otherwise. Width is held against element 0 and length against element 1 with no
// attempt to turn the sheet, so callers must pass the sides in the order they mean.
int ApiCheckCustomSizeRange(SETTING_CONTEXT* ctx, LONG width, LONG length) {
  if (width == 0 || length == 0) return 0;
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  if (!conn) return 0;
  // The limits are in 0.1 mm whatever unit the settings show.
  width = ApiDisplayToTenthMm(ctx, width);
  length = ApiDisplayToTenthMm(ctx, length);
  // The API version decides both the capability numbers and the buffer type: 13 and 14 fill two
  // SHORTs, 124 and 125 fill two 32-bit values. Number and type must change together. In 0.1 mm a
  // SHORT ends at 32767, about 3.28 m, which is why longer sheets need the wider pair.
  if (ApiGetVersion(ctx) < 16) {
    // The limits are 16-bit: a length that does not fit is refused, never compared cut.
    if (width < -32768 || width > 32767 || length < -32768 || length > 32767) return 0;
    SHORT max[2] = {}, min[2] = {};
    int a = ZARNDrvGetCaps(conn->handle, 13, max), b = ZARNDrvGetCaps(conn->handle, 14, min);
    // An answer of -1 or 0 means there are no limits to compare with, so the size is refused
    // instead of being let through unchecked.
    if (a == -1 || a == 0 || b == -1 || b == 0) return 0;
    return min[0] <= width && width <= max[0] && min[1] <= length && length <= max[1] ? 1 : 0;
  }
  int32_t max[2] = {}, min[2] = {};
  int a = ZARNDrvGetCaps(conn->handle, 124, max), b = ZARNDrvGetCaps(conn->handle, 125, min);
  if (a == -1 || a == 0 || b == -1 || b == 0) return 0;
  return min[0] <= width && width <= max[0] && min[1] <= length && length <= max[1] ? 1 : 0;
}

// ---- Status 7 ----

int ApiSetStatusPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  // Every check on the record's values runs before the first setting is written. After that only a
  // failed recompute can refuse the set, and that branch puts the saved values back.
  if (!ApiSetVersionAllowed(ctx, id, record)) return -1;
  const DWORD v = FieldVersion(id, record);
  const DWORD code = ApiRecordU32(record, 4);
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm || !ApiValuePasses(ctx, sid::dmPaperSize, code)) return -1;
  // The order of the conditions matters: ApiRaisesAlertMessage is asked only when model feature 2
  // is on and an admin lock exists.
  if (StgIsModelFeatureOn(ctx, 2, 0) && StgAnyAdminLock(ctx) &&
      ApiRaisesAlertMessage(ctx, sid::dmPaperSize, kLockPaperSizeMessage, code, 1))
    return -1;
  if (code == kCustomPaper) {
    // The size is judged as the caller gave it: a width the limits refuse is refused, even where it would
    // fit as a length.
    if (!ApiCheckCustomSizeRange(ctx, Signed(ApiRecordU32(record, 8)), Signed(ApiRecordU32(record, 12)))) return -1;
    // The orientation at offset 16 belongs to records from version 2 on; for version 1 it is
    // neither judged here nor stored below.
    if (v >= 2 && !CustomOrientationPasses(ctx, sid::rdmPaperFreeSizeOrient, ApiRecordU32(record, 16))) return -1;
  }
  const uint64_t oldPaper = Get(ctx, sid::dmPaperSize);
  Set(ctx, sid::dmPaperSize, code);
  if (code == kCustomPaper) {
    // The size passed the limits as the caller gave it; a sheet wider than it is long is held the long way,
    // and the caller's record says so: it reads back the width and length the settings hold.
    if (ApiRecordU32(record, 8) > ApiRecordU32(record, 12)) {
      // The swap goes into the record itself, not just into the settings, because the verify
      // handler compares offsets 8 and 12 with the stored dots. A record of 420 by 297 leaves here
      // as 297 by 420.
      const DWORD w = ApiRecordU32(record, 8);
      ApiPutRecordU32(record, 8, ApiRecordU32(record, 12));
      ApiPutRecordU32(record, 12, w);
    }
    const LONG width = Signed(ApiRecordU32(record, 8)), length = Signed(ApiRecordU32(record, 12));
    // A custom size is held in several places: the public sides, their dmFields flags, the dot
    // settings and the INCH settings. All of them are saved before the first is changed, so that a
    // refusal can restore them together.
    const SHORT oldWidth = dm->dmPaperWidth, oldLength = dm->dmPaperLength;
    const DWORD oldFields = dm->dmFields;
    const uint64_t oldDotsW = Get(ctx, sid::rdmPaperFreeSizeWidth), oldDotsL = Get(ctx, sid::rdmPaperFreeSizeLength);
    const uint64_t oldInchW = Get(ctx, sid::rdmPaperINCHWidth), oldInchL = Get(ctx, sid::rdmPaperINCHLength);
    // The whole size in the driver's own settings, its public sides by the one rule.
    dm->dmPaperWidth = StgPublicSide(Dots(ctx, width));
    dm->dmPaperLength = StgPublicSide(Dots(ctx, length));
    // dmFields tells a reader of the DEVMODE which members hold. A custom size turns the length
    // and width flags on and the paper-size flag off; the branch for other codes does the
    // opposite. Leaving both kinds on would give the sheet two competing descriptions.
    dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~(DWORD)DM_PAPERSIZE;
    StgSetOneOffSize(ctx, Dots(ctx, width), Dots(ctx, length));
    // A nonzero answer means the new size does not go together with the other settings. The call
    // needs the new code, sides and dots already in place, which is why the check comes after the
    // writes and must undo them.
    if (ApiRecomputePaper(ctx)) {
      Set(ctx, sid::dmPaperSize, oldPaper);
      // The DEVMODE is fetched again after the recompute, so the old sides and flags go into the
      // one the context holds now, not through the pointer taken earlier.
      dm = StgGetDevmode(ctx);
      dm->dmPaperWidth = oldWidth;
      dm->dmPaperLength = oldLength;
      dm->dmFields = oldFields;
      Set(ctx, sid::rdmPaperFreeSizeWidth, oldDotsW);
      Set(ctx, sid::rdmPaperFreeSizeLength, oldDotsL);
      Set(ctx, sid::rdmPaperINCHWidth, oldInchW);
      Set(ctx, sid::rdmPaperINCHLength, oldInchL);
      ApiSetContextError(ctx, API_ERROR_COMBINATION);
      return -1;
    }
    // Stored only once the recompute has accepted the size, so the refusal branch has no
    // orientation to restore.
    if (v >= 2) Set(ctx, sid::rdmPaperFreeSizeOrient, ApiRecordU32(record, 16));
  } else {
    dm->dmFields = (dm->dmFields & ~(DWORD)(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
  }
  ApiUpdatePaper(ctx, 1);
  return 1;
}

// The record's lengths pass through the same Dots and StgPublicSide conversions as in the set
// handler, so any rounding falls the same way on both sides of the comparison. For a code other
// than the custom paper, a matching code is enough.
int ApiVerifyStatusPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const DWORD code = ApiRecordU32(record, 4);
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm || (DWORD)Get(ctx, sid::dmPaperSize) != code) return -1;
  if (code != kCustomPaper) return 1;
  const LONG width = Dots(ctx, Signed(ApiRecordU32(record, 8))), length = Dots(ctx, Signed(ApiRecordU32(record, 12)));
  if (dm->dmPaperWidth != StgPublicSide(width) || dm->dmPaperLength != StgPublicSide(length)) return -1;
  // The dots are compared as well as the public sides because those are coarser: 0.1 mm spans
  // about 4.7 dots at 1200 dpi (1200 / 254), so different dot lengths can share one public side.
  if ((LONG)Get(ctx, sid::rdmPaperFreeSizeWidth) != width || (LONG)Get(ctx, sid::rdmPaperFreeSizeLength) != length)
    return -1;
  if (FieldVersion(id, record) >= 2 && (DWORD)Get(ctx, sid::rdmPaperFreeSizeOrient) != ApiRecordU32(record, 16)) return -1;
  return 1;
}

int ApiGetStatusPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version) {
  int size = 0;
  if (!GetPrologue(ctx, id, record, version, &size)) return size;
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm) return -1;
  const DWORD code = (DWORD)Get(ctx, sid::dmPaperSize);
  LONG width = ApiTenthMmToDisplay(ctx, dm->dmPaperWidth), length = ApiTenthMmToDisplay(ctx, dm->dmPaperLength);
  // The public sides serve papers with a code of their own; for the custom paper both lengths are
  // replaced by ones converted from dots.
  if (code == kCustomPaper) ShownDevmodeSize(ctx, dm, &width, &length);
  // Stays 0 for papers that are neither the custom one nor a stored slot.
  DWORD orient = 0;
  if (code == kCustomPaper) orient = (DWORD)Get(ctx, sid::rdmPaperFreeSizeOrient);
  if (IsStoredSlot(code)) orient = (DWORD)Get(ctx, sid::wdmSrcFreeSizeOrient);
  ApiPutRecordU32(record, 4, code);
  ApiPutRecordU32(record, 8, (DWORD)width);
  ApiPutRecordU32(record, 12, (DWORD)length);
  if (version >= 2) ApiPutRecordU32(record, 16, orient);
  return size;
}

// ---- Status 8 ----

int ApiSetStatusOutputPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, record)) return -1;
  const DWORD v = FieldVersion(id, record);
  const DWORD code = ApiRecordU32(record, 4);
  const LONG width = Signed(ApiRecordU32(record, 8)), length = Signed(ApiRecordU32(record, 12));
  if (!ApiValuePasses(ctx, sid::rdmOutPaperSize, code)) return -1;
  // The code 1024 is judged by ApiValuePasses alone; other codes must pass the rule check as well.
  if (code != kSameAsPaper && !CheckValue(ctx, sid::rdmOutPaperSize, code)) return -1;
  if (code == kCustomPrintSize) {
    // A version 1 record has only the code, with no sides to give, so it cannot choose the custom
    // print size. Zero and negative sides are refused before Dots could turn a negative one into
    // 0.
    if (v < 2 || width <= 0 || length <= 0) return -1;
    // The sides are judged in dots, the unit in which these settings are stored.
    if (!CheckValue(ctx, sid::rdmPrintFreeSizeWidth, (DWORD)Dots(ctx, width)) ||
        !CheckValue(ctx, sid::rdmPrintFreeSizeLength, (DWORD)Dots(ctx, length)))
      return -1;
    if (v >= 3 && !CustomOrientationPasses(ctx, sid::rdmPrintFreeSizeOrient, ApiRecordU32(record, 16))) return -1;
  }
  const uint64_t oldPaper = Get(ctx, sid::rdmOutPaperSize);
  Set(ctx, sid::rdmOutPaperSize, code);
  if (code == kCustomPrintSize) {
    const uint64_t oldW = Get(ctx, sid::rdmPrintFreeSizeWidth), oldL = Get(ctx, sid::rdmPrintFreeSizeLength);
    Set(ctx, sid::rdmPrintFreeSizeWidth, (DWORD)Dots(ctx, width));
    Set(ctx, sid::rdmPrintFreeSizeLength, (DWORD)Dots(ctx, length));
    // As with status 7, the new values must be in place for the recompute, so a conflict means
    // restoring the code and both sides.
    if (ApiRecomputePaper(ctx)) {
      Set(ctx, sid::rdmOutPaperSize, oldPaper);
      Set(ctx, sid::rdmPrintFreeSizeWidth, oldW);
      Set(ctx, sid::rdmPrintFreeSizeLength, oldL);
      ApiSetContextError(ctx, API_ERROR_COMBINATION);
      return -1;
    }
    if (v >= 3) Set(ctx, sid::rdmPrintFreeSizeOrient, ApiRecordU32(record, 16));
  }
  ApiUpdatePaper(ctx, 1);
  return 1;
}

// Unlike the status 7 verify, this one converts the stored dots back and compares in display
// units.
int ApiVerifyStatusOutputPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const DWORD code = ApiRecordU32(record, 4);
  const DWORD v = FieldVersion(id, record);
  if ((DWORD)Get(ctx, sid::rdmOutPaperSize) != code) return -1;
  // With version 1 there are no sides to compare, and other codes carry no size of the caller's,
  // so the matching code settles it.
  if (code != kCustomPrintSize || v == 1) return 1;
  if (Shown(ctx, sid::rdmPrintFreeSizeWidth) != Signed(ApiRecordU32(record, 8)) ||
      Shown(ctx, sid::rdmPrintFreeSizeLength) != Signed(ApiRecordU32(record, 12)))
    return -1;
  if (v >= 3 && (DWORD)Get(ctx, sid::rdmPrintFreeSizeOrient) != ApiRecordU32(record, 16)) return -1;
  return 1;
}

int ApiGetStatusOutputPaperSize(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version) {
  int size = 0;
  if (!GetPrologue(ctx, id, record, version, &size)) return size;
  const DWORD code = (DWORD)Get(ctx, sid::rdmOutPaperSize);
  const DWORD v = version > 3 ? 3 : version;
  // Version 1 has no room for the sides, so a custom print size is refused with a version error
  // before the record is touched.
  if (code == kCustomPrintSize && v == 1) {
    ApiSetContextError(ctx, API_ERROR_VERSION);
    return -1;
  }
  ApiPutRecordU32(record, 4, code);
  if (v == 1) return size;
  LONG width = 0, length = 0;
  DWORD orient = 0;
  // Output the same as the paper reports the paper's own sides, with the custom paper again read
  // from dots. The orientation stays 0.
  if (code == kSameAsPaper) {
    DEVMODEW* dm = StgGetDevmode(ctx);
    width = dm ? ApiTenthMmToDisplay(ctx, dm->dmPaperWidth) : 0;
    length = dm ? ApiTenthMmToDisplay(ctx, dm->dmPaperLength) : 0;
    if (dm && (DWORD)Get(ctx, sid::dmPaperSize) == kCustomPaper) ShownDevmodeSize(ctx, dm, &width, &length);
  } else if (code == kCustomPrintSize) {
    width = Shown(ctx, sid::rdmPrintFreeSizeWidth);
    length = Shown(ctx, sid::rdmPrintFreeSizeLength);
    orient = (DWORD)Get(ctx, sid::rdmPrintFreeSizeOrient);
  } else if (RuleIsCustomSlotPaper(code, ctx)) {
    width = Shown(ctx, sid::wdmFreeSizeWidth);
    length = Shown(ctx, sid::wdmFreeSizeLength);
    orient = (DWORD)Get(ctx, sid::wdmFreeSizeOrient);
  } else {
    // The driver data gives 0.1 mm; the record carries the display unit.
    LONG pair[2] = {};
    // When the driver data knows no size for this paper, both sides are reported as 0 and the
    // handler still succeeds.
    if (ImgGetPaperSizeOf(ctx, pair, sid::rdmOutPaperSize)) {
      width = ApiTenthMmToDisplay(ctx, pair[0]);
      length = ApiTenthMmToDisplay(ctx, pair[1]);
    }
  }
  ApiPutRecordU32(record, 8, (DWORD)width);
  ApiPutRecordU32(record, 12, (DWORD)length);
  if (v >= 3) ApiPutRecordU32(record, 16, orient);
  return size;
}

// ---- Status 28 ----

int ApiSetStatusPaperRotation(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, record)) return -1;
  // The raw version is kept because 0 has its own meaning in this item: the set succeeds and
  // writes nothing.
  const DWORD v = ApiRecordVersion(id, record);
  const DWORD rotation = ApiRecordU32(record, 4), mode = ApiRecordU32(record, 8);
  // Check and write are one step: false means the rotation was refused and is still the old one.
  auto setRotation = [&] {
    if (!ApiValuePasses(ctx, sid::rdmExtOutputPaperRotation, rotation)) return false;
    Set(ctx, sid::rdmExtOutputPaperRotation, rotation);
    return true;
  };
  if (v == 0) return 1;
  if (v == 1) return setRotation() ? 1 : -1;
  if (!ApiValuePasses(ctx, sid::rdmRotationMode, mode)) return -1;
  if (v == 2) {
    // Rotation matters only in mode 2 and is tried before the mode is written, so a refused
    // rotation leaves the old mode in place.
    if (mode == 2 && !setRotation()) return -1;
    Set(ctx, sid::rdmRotationMode, mode);
    return 1;
  }
  if (mode == 2) {
    if (!setRotation()) return -1;
    Set(ctx, sid::rdmRotationMode, mode);
  } else if (mode == 1) {
    Set(ctx, sid::rdmRotationMode, mode);
    // Each layout setting is paired with the offset of its field in the record: rdmNupLayout at
    // 12, rdmBookLayout at 16.
    for (auto [setting, offset] : {std::pair<WORD, int>{sid::rdmNupLayout, 12}, {sid::rdmBookLayout, 16}}) {
      // An option that is not usable is passed over and its field ignored, whatever it holds.
      if (!ApiIsOptionUsable(ctx, setting, 0, 3)) continue;
      DWORD value = ApiRecordU32(record, offset);
      if (!ApiValuePasses(ctx, setting, value)) return -1;
      Set(ctx, setting, value);
    }
  }
  return 1;
}

int ApiVerifyStatusPaperRotation(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const DWORD v = ApiRecordVersion(id, record);
  const DWORD rotation = ApiRecordU32(record, 4), mode = ApiRecordU32(record, 8);
  auto same = [&](WORD setting, DWORD value) { return (DWORD)Get(ctx, setting) == value; };
  if (v == 0) return 1;
  if (v == 1) return same(sid::rdmExtOutputPaperRotation, rotation) ? 1 : -1;
  if (v == 2) {
    if (mode == 2 && !same(sid::rdmExtOutputPaperRotation, rotation)) return -1;
    return same(sid::rdmRotationMode, mode) ? 1 : -1;
  }
  if (mode == 2) return same(sid::rdmExtOutputPaperRotation, rotation) && same(sid::rdmRotationMode, mode) ? 1 : -1;
  if (!same(sid::rdmRotationMode, mode)) return -1;
  if (mode != 1) return 1;
  // The usability test takes the same arguments as in the set handler, so a layout the set passed
  // over is not compared here either.
  if (ApiIsOptionUsable(ctx, sid::rdmNupLayout, 0, 3) && !same(sid::rdmNupLayout, ApiRecordU32(record, 12))) return -1;
  if (ApiIsOptionUsable(ctx, sid::rdmBookLayout, 0, 3) && !same(sid::rdmBookLayout, ApiRecordU32(record, 16))) return -1;
  return 1;
}

int ApiGetStatusPaperRotation(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version) {
  int size = 0;
  if (!GetPrologue(ctx, id, record, version, &size)) return size;
  ApiPutRecordU32(record, 4, (DWORD)Get(ctx, sid::rdmExtOutputPaperRotation));
  if (version >= 2) ApiPutRecordU32(record, 8, (DWORD)Get(ctx, sid::rdmRotationMode));
  if (version >= 3) {
    // An unusable layout leaves its field as the caller had it, not zeroed. The last argument is 1
    // here but 3 in the set and verify handlers.
    if (ApiIsOptionUsable(ctx, sid::rdmNupLayout, 0, 1)) ApiPutRecordU32(record, 12, (DWORD)Get(ctx, sid::rdmNupLayout));
    if (ApiIsOptionUsable(ctx, sid::rdmBookLayout, 0, 1)) ApiPutRecordU32(record, 16, (DWORD)Get(ctx, sid::rdmBookLayout));
  }
  return size;
}
