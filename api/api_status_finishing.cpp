// Status items of the finishing and layout functions that have a switch of their own (scale, cover,
// mark paper, N-up, duplex, watermark selection, margin shift, sort, staple, punch), and the definition
// of the driver API's own watermark, kept in stamp slot 256 of the driver INI.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_caps.h"
#include "api_devmode.h"
#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_text.h"
#include "api_tables.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "driverdata/rule_values.h"
#include "kvplat/answer.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"

namespace {

// Reads one setting as an unsigned number; the third argument of StgGetValue goes unused in these
// handlers.
DWORD Get(SETTING_CONTEXT* ctx, WORD id) { return (DWORD)StgGetValue(ctx, id, nullptr); }
// Reports nothing back to the caller, so the handlers test a value with Passes or Allowed before
// they write it.
void Set(SETTING_CONTEXT* ctx, WORD id, DWORD v) { StgSetValue(ctx, id, v); }
DWORD At(const void* r, int offset) { return ApiRecordU32(r, offset); }
void Put(void* r, int offset, DWORD v) { ApiPutRecordU32(r, offset, v); }
bool Passes(SETTING_CONTEXT* ctx, WORD id, DWORD v) { return ApiValuePasses(ctx, id, v); }

// Records carry lengths in tenths of a millimetre while the settings hold dots. This and ToTenthMm
// must keep the same unit and the same 1200, or a margin would read back on another scale than it
// was set in.
DWORD ToDots(DWORD tenthMm) { return StgLengthToDots(STG_UNIT_METRIC, tenthMm, 1200); }
DWORD ToTenthMm(DWORD dots) { return StgDotsToLength(STG_UNIT_METRIC, dots, 1200); }

// Byte offset of the on flag in the 32-byte records of the switched functions. The watermark
// definition (item 16) keeps its colour at this offset, so the switch helpers below must not be
// used on that record.
constexpr int kOn = 28;

// The switch-off rule: with a switch and the on flag 0 the function goes off and nothing else is read.
bool SwitchedOff(SETTING_CONTEXT* ctx, DWORD id, const void* record) {
  WORD sw = ApiFindSwitchSetting(id, nullptr);
  // A function without a switch also gives false here, even with the flag at 0, so the caller goes
  // on and handles the whole record.
  if (!sw || At(record, kOn) != 0) return false;
  Set(ctx, sw, 0);
  return true;
}
void WriteSwitch(SETTING_CONTEXT* ctx, DWORD id, const void* record) {
  // The flag is stored as it came, not reduced to 1. Handlers get here only after SwitchedOff gave
  // false, so where a switch exists the flag is nonzero.
  if (WORD sw = ApiFindSwitchSetting(id, nullptr)) Set(ctx, sw, At(record, kOn));
}
// The common head of the verify handlers of their own: 1 passes at once, -1 refuses, 0 goes on.
int VerifyHead(SETTING_CONTEXT* ctx, DWORD id, const void* record) {
  WORD sw = ApiFindSwitchSetting(id, nullptr);
  if (!sw) return -1;
  if (At(record, kOn) == 0) return 1;
  // The record asks for on, so the stored switch must be on before the handler compares any
  // values.
  return Get(ctx, sw) != 0 ? 0 : -1;
}
// An item without a switch setting reads as off.
int GetOnFlag(SETTING_CONTEXT* ctx, DWORD id) {
  WORD sw = ApiFindSwitchSetting(id, nullptr);
  return sw ? (int)Get(ctx, sw) : 0;
}

// ---- Scale (11) ----

int SetScale(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, r)) return -1;
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD type = At(r, 4), version = ApiRecordVersion(id, r);
  // Type 1 uses one ratio and type 3 uses two; other types take none from the record. With type 3
  // and version 2 the fields at 8, 12 and 16 are all read, with type 1 only those at 8 and 16,
  // with type 2 neither ratio nor centering.
  const bool h = type == 1 || type == 3, v = type == 3;
  if (!Passes(ctx, sid::rdmScaleType, type)) return -1;
  if (h && !Passes(ctx, sid::rdmScaleH, At(r, 8))) return -1;
  if (v && !Passes(ctx, sid::rdmScaleV, At(r, 12))) return -1;
  // Centering exists from record version 2 on; for a version 1 record offset 16 is neither checked
  // nor stored.
  if (version >= 2 && h && !Passes(ctx, sid::rdmScaleCentering, At(r, 16))) return -1;
  Set(ctx, sid::rdmScaleType, type);
  if (h) Set(ctx, sid::rdmScaleH, At(r, 8));
  if (v) Set(ctx, sid::rdmScaleV, At(r, 12));
  if (version >= 2 && h) Set(ctx, sid::rdmScaleCentering, At(r, 16));
  WriteSwitch(ctx, id, r);
  // Must follow the writes above, so the paper update sees the new type. GetScale repeats it for
  // type 2 before it reads the ratios.
  if (type == 2) ApiUpdatePaper(ctx, 1);
  return 1;
}
// Compares only the fields that SetScale would have stored for this type and version.
int VerifyScale(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (int head = VerifyHead(ctx, id, r)) return head;
  const DWORD type = At(r, 4);
  if (Get(ctx, sid::rdmScaleType) != type) return -1;
  // For the types without ratios of their own a matching type is enough.
  if (type != 1 && type != 3) return 1;
  if (Get(ctx, sid::rdmScaleH) != At(r, 8)) return -1;
  if (type == 3 && Get(ctx, sid::rdmScaleV) != At(r, 12)) return -1;
  if (ApiRecordVersion(id, r) >= 2 && Get(ctx, sid::rdmScaleCentering) != At(r, 16)) return -1;
  return 1;
}
// A null record is a question for the size only, so nothing is updated or read for it.
int GetScale(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  if (!r) return 32;
  // Runs before the reads below, so that they return the values as they stand after the paper
  // update.
  if (Get(ctx, sid::rdmScaleType) == 2) ApiUpdatePaper(ctx, 1);
  Put(r, 4, Get(ctx, sid::rdmScaleType));
  Put(r, 8, Get(ctx, sid::rdmScaleH));
  Put(r, 12, Get(ctx, sid::rdmScaleV));
  // Version 0 gets the centering field too, as version 2 and later do.
  if (version >= 2 || version == 0) Put(r, 16, Get(ctx, sid::rdmScaleCentering));
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return 32;
}

// ---- Cover (12) and mark paper (13) ----

int SetCover(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD type = At(r, 4), tray = At(r, 8);
  if (!Passes(ctx, sid::rdmCoverType, type) || !Passes(ctx, sid::rdmCoverInputTray, tray)) return -1;
  // Taken before the trial write below. Once it exists every path must come through
  // ApiRestoreDevmode, so a refusal inside the checks sets ok to false instead of returning.
  BYTE* copy = ApiCopyDevmode(ctx);
  // The comma expression records the error on the context and then returns -1. The plain refusals
  // in this handler return -1 without setting an error of their own.
  if (!copy) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  Set(ctx, sid::rdmCoverInputTray, tray);
  bool ok = true;
  // Only cover type 3 is put to the setting rule here; one particular outcome refuses it.
  if (type == 3 && RuleCheckSettingValue(StgFindItem(ctx, sid::rdmCoverType), sid::rdmCoverType, 3, ctx) ==
                       RULE_OUTCOME_SECOND)
    ok = false;
  const DWORD duplex = Get(ctx, sid::rdmDuplexType);
  // Duplex types 17 to 19, with duplex switched on, limit the cover: the type needs an option that
  // is usable at this moment. With duplex type 16 or 20, or duplex off, this test is skipped.
  if (ok && Get(ctx, sid::rdmFuncSelectDuplex) && duplex >= 17 && duplex <= 19) {
    WORD option = ApiFindOptionForValue(ctx, sid::rdmCoverType, type);
    ok = option && ApiIsOptionUsable(ctx, sid::rdmCoverType, option, 3);
  }
  // Comes before the test of ok, so the trial tray is undone on success as well, and the type and
  // tray are then written together.
  ApiRestoreDevmode(ctx, copy, 1);
  if (!ok) return -1;
  Set(ctx, sid::rdmCoverType, type);
  Set(ctx, sid::rdmCoverInputTray, tray);
  WriteSwitch(ctx, id, r);
  return 1;
}

// Works without the trial write of SetCover: the option for the type is checked against the
// settings as they are, whatever the duplex type, and nothing is written until it passes.
int SetMarkPaper(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD type = At(r, 4), tray = At(r, 8);
  if (!Passes(ctx, sid::rdmMarkPaperType, type) || !Passes(ctx, sid::rdmMPInputTray, tray)) return -1;
  WORD option = ApiFindOptionForValue(ctx, sid::rdmMarkPaperType, type);
  if (!option || !ApiIsOptionUsable(ctx, sid::rdmMarkPaperType, option, 3)) return -1;
  Set(ctx, sid::rdmMarkPaperType, type);
  Set(ctx, sid::rdmMPInputTray, tray);
  WriteSwitch(ctx, id, r);
  return 1;
}

// The type and tray settings of items 12 and 13.
struct TypeTray {
  WORD type, tray;
};
// Any item number other than 12 selects the mark paper settings, so callers must pass only 12 or
// 13.
TypeTray CoverSettings(DWORD id) {
  return id == 12 ? TypeTray{sid::rdmCoverType, sid::rdmCoverInputTray} : TypeTray{sid::rdmMarkPaperType, sid::rdmMPInputTray};
}
// Serves items 12 and 13; both the type and the tray must match once the switch is known to be on.
int VerifyTypeTray(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (int head = VerifyHead(ctx, id, r)) return head;
  TypeTray s = CoverSettings(id);
  return Get(ctx, s.type) == At(r, 4) && Get(ctx, s.tray) == At(r, 8) ? 1 : -1;
}
// The type and tray are reported even while the function is off; the on flag tells the caller
// whether they are in force.
int GetTypeTray(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  TypeTray s = CoverSettings(id);
  Put(r, 4, Get(ctx, s.type));
  Put(r, 8, Get(ctx, s.tray));
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return 32;
}

// ---- N-up (14) ----

// The N-up kind a type selects: 0 leaves the kind; -1 the type needs API version 15.
int NupKindFor(SETTING_CONTEXT* ctx, DWORD type) {
  // For example type 34 gives kind 2. Type 130 gives kind 11 at API version 15 but -1 at version
  // 14, and an unlisted type such as 0 gives 0.
  switch (type) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 129: case 130: return ApiGetVersion(ctx) >= 15 ? 11 : -1;
    case 161: case 162: case 163: return ApiGetVersion(ctx) >= 15 ? 10 : -1;
    case 32769: case 32770: case 32771: case 32772: return 9;
    default: return 0;
  }
}

// The kind has to be in the settings before the type can be tried, so this handler writes it early
// and puts the old one back if a later check fails.
int SetNup(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, r)) return -1;
  const DWORD type = At(r, 4);
  // Stands before the switch-off on purpose of order: while the kind is locked, a record with type
  // 0 is refused even if its on flag is 0.
  if (type == 0 && StgIsModelFeatureOn(ctx, 2, 0) && StgIsNupKindLocked(ctx)) return -1;
  if (SwitchedOff(ctx, id, r)) return 1;
  if (!Passes(ctx, sid::rdmNUPType, type)) return -1;
  // Kept for the failure path below, since the kind may be overwritten before all checks are done.
  const DWORD keptKind = Get(ctx, sid::rdmNUPPOSTKind);
  int kind = NupKindFor(ctx, type);
  if (kind < 0) return -1;
  if (kind > 0) {
    if (!Passes(ctx, sid::rdmNUPPOSTKind, (DWORD)kind)) return -1;
    // Written ahead of ApiTrySwitchOn, so that the trial sees the new type with the kind that
    // belongs to it.
    Set(ctx, sid::rdmNUPPOSTKind, (DWORD)kind);
  }
  // The line field needs record version 2 and a type below 32769. For type 32769 and above it is
  // neither checked nor stored.
  const bool line = ApiRecordVersion(id, r) >= 2 && type < 32769;
  WORD sw = ApiFindSwitchSetting(id, nullptr);
  // The line value is looked at only after the trial has passed. Either failure leads to the
  // restore of the kind, which is harmless when the kind was not changed.
  if (ApiTrySwitchOn(ctx, id, sw, sid::rdmNUPType, type) != 1 || (line && !Passes(ctx, sid::rdmNUPLine, At(r, 8)))) {
    Set(ctx, sid::rdmNUPPOSTKind, keptKind);
    return -1;
  }
  Set(ctx, sid::rdmNUPType, type);
  if (line) Set(ctx, sid::rdmNUPLine, At(r, 8));
  WriteSwitch(ctx, id, r);
  return 1;
}
int VerifyNup(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (int head = VerifyHead(ctx, id, r)) return head;
  // The same version and type limits as in SetNup, so a line value that was never stored is not
  // compared.
  if (ApiRecordVersion(id, r) >= 2 && At(r, 4) < 32769 && Get(ctx, sid::rdmNUPLine) != At(r, 8)) return -1;
  return 1;
}
int GetNup(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  DWORD v = 0;
  // Yields both the size to return and the version v that decides which fields are filled; v is
  // used below instead of the requested version.
  const int size = ApiVersionedRecordSize(id, version, &v);
  if (!r) return size;
  Put(r, 4, Get(ctx, sid::rdmNUPType));
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  if (v >= 2) Put(r, 8, Get(ctx, sid::rdmNUPLine));
  return size;
}

// ---- Duplex (15) ----

// A capability's DWORD list (count, then fill within the count); -1 when it cannot be had.
int CapsList(SETTING_CONTEXT* ctx, DWORD capsId, std::vector<DWORD>& out) {
  out.clear();
  // The first call passes no buffer and gets the count. Numbers below 60 go to the base
  // capabilities and the others to the extended ones, so 32 takes the first way and 77 and 104 the
  // second.
  int n = capsId < 60 ? ApiCapsBaseWithin(ctx, capsId, nullptr, 0) : ApiCapsExtendedWithin(ctx, capsId, nullptr, 0);
  // An empty list returns 0 and an error keeps its negative value; in both cases out stays empty.
  if (n <= 0) return n;
  try {
    out.assign((size_t)n, 0);
  } catch (...) {
    // An allocation failure becomes the same negative result as a failed query, so callers test
    // for one thing only.
    return -1;
  }
  int got = capsId < 60 ? ApiCapsBaseWithin(ctx, capsId, out.data(), n) : ApiCapsExtendedWithin(ctx, capsId, out.data(), n);
  if (got < 0) return -1;
  // The second call may report another count than the first. With room for 5, an answer of 7 is
  // cut to 5 and an answer of 3 shrinks the list to 3, so no unfilled entries remain.
  out.resize((size_t)std::min(got, n));
  return (int)out.size();
}
bool Listed(const std::vector<DWORD>& list, DWORD v) {
  for (DWORD x : list)
    if (x == v) return true;
  return false;
}

// Changes the duplex settings and then has the devmode's own duplex fields follow them, on both
// the off and the on path.
int SetDuplex(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const DWORD type = At(r, 4);
  // Checked before the switch-off, so while duplex is locked even a request for off must carry a
  // type that capability 104 lists.
  if (StgIsModelFeatureOn(ctx, 2, 0) && StgIsDuplexLocked(ctx)) {
    std::vector<DWORD> allowed;
    int n = CapsList(ctx, 104, allowed);
    if (n < 0) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
    if (n == 0 || !Listed(allowed, type)) return -1;
  }
  if (SwitchedOff(ctx, id, r)) {
    // Must come after the switch has been cleared, because the rule works from the context's
    // settings.
    RuleSetDevmodeDuplex(StgGetDevmode(ctx), ctx);
    return 1;
  }
  WORD sw = ApiFindSwitchSetting(id, nullptr);
  if (!Passes(ctx, sid::rdmDuplexType, type) || ApiTrySwitchOn(ctx, id, sw, sid::rdmDuplexType, type) != 1) return -1;
  const bool plain = ApiIsPlainDuplexType(type) != 0;
  // Converted before the checks, because the margin settings are held in dots and the same
  // converted values are stored below.
  const DWORD odd = ToDots(At(r, 8)), even = ToDots(At(r, 12));
  // Margins count for plain duplex types only; with other types whatever the record holds there is
  // ignored.
  if (plain && (!Passes(ctx, sid::rdmMarginOdd, odd) || !Passes(ctx, sid::rdmMarginEven, even))) return -1;
  Set(ctx, sid::rdmDuplexType, type);
  WriteSwitch(ctx, id, r);
  // Runs once the type and the switch are both stored, so the devmode is not derived from a
  // half-written pair.
  RuleSetDevmodeDuplex(StgGetDevmode(ctx), ctx);
  if (plain) {
    // Needed for the margins to show: GetDuplex reports both as 0 while this function is off. It
    // is the same function that the margin shift item turns on.
    Set(ctx, sid::rdmFuncSelectMargin, 1);
    Set(ctx, sid::rdmMarginOdd, odd);
    Set(ctx, sid::rdmMarginEven, even);
  }
  return 1;
}
int GetDuplex(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  // The stored margins apply only with the margin function on, so 0 is reported otherwise,
  // independently of the duplex switch.
  const bool margins = Get(ctx, sid::rdmFuncSelectMargin) != 0;
  Put(r, 4, Get(ctx, sid::rdmDuplexType));
  Put(r, 8, margins ? ToTenthMm(Get(ctx, sid::rdmMarginOdd)) : 0);
  Put(r, 12, margins ? ToTenthMm(Get(ctx, sid::rdmMarginEven)) : 0);
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return 32;
}

// ---- Watermark selection (17) ----

int SetWatermarkId(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD number = At(r, 4);
  if (number == 256) {
    // The API's own stamp is missing: the open could not write it (a read-only root, a full disk), which
    // is named, or it was removed since.
    if (!ApiHasApiStampSlot(ctx)) {
      // A known cause from opening the connection is noted before the error is set; without a
      // connection or a cause only the error is reported.
      if (const API_CONNECTION* conn = ApiConnectionOf(ctx); conn && conn->entriesCause)
        ApiNoteStoreFailure(conn->entriesCause);
      return ApiSetContextError(ctx, API_ERROR_NO_STAMP), -1;
    }
  } else {
    std::vector<DWORD> numbers;
    int n = CapsList(ctx, 32, numbers);
    if (n < 0) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
    // Zero is refused explicitly, since number - 1 below would wrap round to the largest DWORD. An
    // empty capability list refuses every number.
    if (number == 0 || !Listed(numbers, number)) return -1;
  }
  // Number 3 is stored as 2, while 256 is stored unchanged. GetWatermarkId turns them back into 3
  // and 256.
  Set(ctx, sid::rdmWmID, number == 256 ? 256 : number - 1);
  CfgMarkStampChoice(ctx);
  WriteSwitch(ctx, id, r);
  return 1;
}
int GetWatermarkId(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  DWORD wm = Get(ctx, sid::rdmWmID);
  Put(r, 4, wm == 256 ? 256 : wm + 1);
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return 32;
}

// ---- Margin shift (18) ----

int SetMargin(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  // The direction is a plain value, while the two distances are converted to dots, the form in
  // which they are checked and stored.
  const DWORD dir = At(r, 4), x = ToDots(At(r, 8)), y = ToDots(At(r, 12));
  if (!Passes(ctx, sid::rdmShiftDir, dir) || !Passes(ctx, sid::rdmShiftMarginX, x) || !Passes(ctx, sid::rdmShiftMarginY, y))
    return -1;
  Set(ctx, sid::rdmShiftDir, dir);
  Set(ctx, sid::rdmShiftMarginX, x);
  Set(ctx, sid::rdmShiftMarginY, y);
  // The margin function goes on whatever the on flag holds.
  Set(ctx, sid::rdmFuncSelectMargin, 1);
  return 1;
}
// The direction is reported even with the margin function off, while the distances then read 0.
int GetMargin(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  const bool on = Get(ctx, sid::rdmFuncSelectMargin) != 0;
  Put(r, 4, Get(ctx, sid::rdmShiftDir));
  Put(r, 8, on ? ToTenthMm(Get(ctx, sid::rdmShiftMarginX)) : 0);
  Put(r, 12, on ? ToTenthMm(Get(ctx, sid::rdmShiftMarginY)) : 0);
  return 32;
}

// ---- Sort (19) ----

int SetSort(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, r)) return -1;
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD type = At(r, 4), sheet = At(r, 8), cycle = At(r, 12);
  if (!Passes(ctx, sid::rdmSortType, type)) return -1;
  // The separation sheet fields need both a version 2 record and capability 76. If either is
  // missing the stored sheet settings stay as they are, and the sort type is still set.
  const bool sheets = ApiRecordVersion(id, r) >= 2 && ApiHasCapability(ctx, 76);
  if (sheets && !Passes(ctx, sid::rdmExtOutput2SeparationSheet, sheet)) return -1;
  // The cycle matters only when the sheet value is 1; otherwise it is ignored and the stored cycle
  // is kept.
  if (sheets && sheet == 1 && !Passes(ctx, sid::rdmSeparationSheetCycle, cycle)) return -1;
  Set(ctx, sid::rdmSortType, type);
  if (sheets) {
    Set(ctx, sid::rdmExtOutput2SeparationSheet, sheet);
    if (sheet == 1) Set(ctx, sid::rdmSeparationSheetCycle, cycle);
  }
  WriteSwitch(ctx, id, r);
  return 1;
}
int VerifySort(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (int head = VerifyHead(ctx, id, r)) return head;
  // Without the separation fields the switch test alone decides the result.
  if (ApiRecordVersion(id, r) < 2 || !ApiHasCapability(ctx, 76)) return 1;
  return Get(ctx, sid::rdmExtOutput2SeparationSheet) == At(r, 8) ? 1 : -1;
}
int GetSort(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  DWORD v = 0;
  const int size = ApiVersionedRecordSize(id, version, &v);
  if (!r) return size;
  Put(r, 4, Get(ctx, sid::rdmSortType));
  if (v >= 2) {
    // Without capability 76 the fields of a version 2 record read 0 rather than whatever the
    // settings hold.
    const bool sheets = ApiHasCapability(ctx, 76);
    Put(r, 8, sheets ? Get(ctx, sid::rdmExtOutput2SeparationSheet) : 0);
    Put(r, 12, sheets ? Get(ctx, sid::rdmSeparationSheetCycle) : 0);
  }
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return size;
}

// ---- Staple (20) and punch (21) ----

WORD TypeSetting(DWORD id) { return id == 20 ? sid::rdmStapleType : sid::rdmPunchType; }
// Staple and punch differ only in the setting that TypeSetting picks: item 20 gives the staple
// type, any other number the punch type.
int SetStaplePunch(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (SwitchedOff(ctx, id, r)) return 1;
  const DWORD type = At(r, 4);
  const WORD setting = TypeSetting(id);
  // The type must pass its own check first and then the trial of switching the function on with
  // it; nothing is stored here before both succeed.
  if (!Passes(ctx, setting, type) || ApiTrySwitchOn(ctx, id, ApiFindSwitchSetting(id, nullptr), setting, type) != 1)
    return -1;
  Set(ctx, setting, type);
  WriteSwitch(ctx, id, r);
  return 1;
}
int GetStaplePunch(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  Put(r, 4, Get(ctx, TypeSetting(id)));
  Put(r, kOn, (DWORD)GetOnFlag(ctx, id));
  return 32;
}

// ---- Watermark definition (16) ----

// WATERMARK_RECORD fields.
constexpr int kWmText = 44, kWmTextBytes = 33;
constexpr int kWmFont = 77, kWmFontBytes = 32;
// The three text fields lie back to back: 44 + 33 = 77, 77 + 32 = 109 and 109 + 263 = 372, where
// the version 2 fields begin. Changing one length would move all that follows.
constexpr int kWmPath = 109, kWmPathBytes = 263;
// Kind 128 covers two cases: with a text it follows most of the text rules, without one only the
// pattern's own fields matter.
constexpr DWORD kKindText = 1, kKindImage = 2, kKindOverlay = 3, kKindPattern = 128;

// The watermark settings a definition writes: every key of them is journalled before the stamp slot
// is written, so a refused set puts the slot back as it was.
constexpr WORD kStampSettings[] = {
    sid::rdmWmKind,      sid::wdmWmUnit,        sid::wdmWmPosi,         sid::wdmWmOpaque,
    sid::wdmWmPage,      sid::wdmWmStartPage,   sid::wdmWmEndPage,      sid::wdmWmFontStyle,
    sid::wdmWmEffect,    sid::wdmWmColor,       sid::wdmWmColorR,       sid::wdmWmColorG,
    sid::wdmWmColorB,    sid::wdmWmDensity,     sid::wdmWmFontPoint,    sid::wdmWmFontScale,
    sid::wdmWmAngle,     sid::wdmWmChar,        sid::wdmWmFontName,     sid::wdmWmImage,
    sid::wdmWmLinePitch, sid::wdmWmTextPattern, sid::wdmWmTilePattern,  sid::wdmWmTileColor,
    sid::wdmWmTileColorR, sid::wdmWmTileColorG, sid::wdmWmTileColorB,   sid::wdmWmTileDensity,
    sid::wdmWmTileMask,  sid::wdmWmTileRotate,  sid::wdmWmSecretPattern, sid::wdmWMPrinterStamp2PlanePrint,
    sid::wdmWMFuncSelectOrder, sid::rdmWmID};

// Takes no context, so it judges a value by the setting's id alone, unlike Passes, which also
// hands over the current context.
bool Allowed(WORD id, DWORD v) { return StgIsValueAllowed(id, (int32_t)v) != 0; }

// Which kinds of capability 77 print in two planes: text (1) and image (2). False when out of memory.
bool TwoPlaneKinds(SETTING_CONTEXT* ctx, bool* text, bool* image) {
  std::vector<DWORD> kinds;
  *text = *image = false;
  // Only a negative result is a failure. An empty list succeeds with both flags false, and on
  // failure they are already false.
  if (CapsList(ctx, 77, kinds) < 0) return false;
  *text = Listed(kinds, 1);
  *image = Listed(kinds, 2);
  return true;
}

void PutColour(SETTING_CONTEXT* ctx, DWORD colour, WORD r, WORD g, WORD b) {
  // Only the low byte picks the row, so 0x104 finds colour 4. A colour without a row leaves the
  // three components as they were.
  if (const WATERMARK_COLOUR_ROW* row = ApiFindColorRgb(colour & 0xFF)) {
    Set(ctx, r, row->red);
    Set(ctx, g, row->green);
    Set(ctx, b, row->blue);
  }
}

// Works in two phases: the whole record is checked into locals, then it is written into the
// settings under an undo point, saved as the stamp and rolled back. It writes no function switch;
// selecting the stamp is the work of SetWatermarkId.
int SetWatermark(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, r)) return -1;
  const DWORD version = ApiRecordVersion(id, r);
  const DWORD kind = At(r, 4);
  const bool T = kind == kKindText, I = kind == kKindImage, O = kind == kKindOverlay;
  bool tp = false, ip = false;
  // The list is fetched only where a version 3 field can depend on it, so older records cannot
  // fail for this reason.
  if (version >= 3 && (T || I) && !TwoPlaneKinds(ctx, &tp, &ip)) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  if (!Allowed(sid::rdmWmKind, kind)) return -1;
  // The texts of the record, each read within its field.
  std::string text, font, path;
  // All three fields must be readable whatever the kind; an unreadable font field refuses an image
  // definition too.
  if (!ApiRecordText(r, kWmText, kWmTextBytes, &text) || !ApiRecordText(r, kWmFont, kWmFontBytes, &font) ||
      !ApiRecordText(r, kWmPath, kWmPathBytes, &path))
    return -1;
  bool P = false;
  if (kind == kKindPattern) {
    // The pattern kind needs API version 3, record version 2 and the function bit together.
    if (ApiGetVersion(ctx) < 3 || version < 2 || !ApiFunc1Bit0(ctx)) return -1;
    // A pattern without text is valid; it then skips the font, size, angle and colour checks.
    P = !text.empty();
  }
  const bool TP = T || P;
  const DWORD posi = At(r, 8), opaque = At(r, 12), page = At(r, 16), style = At(r, 20), effect = At(r, 24);
  DWORD colour = At(r, 28);
  const DWORD density = At(r, 32), size = At(r, 36), angle = At(r, 40);
  if ((TP || I) && !Allowed(sid::wdmWmPosi, posi)) return -1;
  if ((TP || I || O) && opaque > 1) return -1;
  if (page > 1) return -1;
  if (TP) {
    if (!Allowed(sid::wdmWmFontStyle, style) || !Allowed(sid::wdmWmEffect, effect)) return -1;
    // Text that can be printed in two planes has its colour forced to 0 instead of checked. The 0
    // is also written back into the caller's record.
    if (T && version >= 3 && tp) {
      colour = 0;
      Put(r, 28, 0);
    } else if (T && !Allowed(sid::wdmWmColor, colour)) {
      return -1;
    } else if (P && colour != 0 && colour != 4 && colour != 5) {
      return -1;
    }
    if (density > 100) return -1;
  }
  // The field at 36 has two meanings: font points from 6 to 999 for text, and a scale from 30 to
  // 999 for images. For an overlay it is ignored.
  if (TP && (size < 6 || size > 999)) return -1;
  if (I && (size < 30 || size > 999)) return -1;
  if (TP) {
    if (angle > 359) return -1;
    if (T && text.empty()) return -1;
    // A font that is not installed gets an error code of its own, which tells it apart from a bad
    // value.
    if (font.empty() || !ApiIsFontInstalled(ctx, font.c_str())) return ApiSetContextError(ctx, API_ERROR_FONT), -1;
  }
  // For images and overlays the file is required and has to be valid for its kind.
  if ((I || O) && (path.empty() || !ApiIsValidWatermarkFile(ctx, (int)kind, path.c_str())))
    return ApiSetContextError(ctx, API_ERROR_FILE), -1;
  // The path is optional for a pattern, but 32 bytes is the limit: 32 pass and 33 are refused.
  if (kind == kKindPattern && path.size() > 32) return -1;
  // Only the fields of the record's own version are read: an older record ends before the newer ones.
  const bool second = version >= 2, third = version >= 3;
  const DWORD pitch = second ? At(r, 372) : 0, textPattern = second ? At(r, 376) : 0;
  const DWORD tilePattern = second ? At(r, 380) : 0, tileColour = second ? At(r, 384) : 0;
  const DWORD tileDensity = second ? At(r, 388) : 0, tileMask = second ? At(r, 392) : 0;
  const DWORD tileFlags = second ? At(r, 396) : 0, secret = second ? At(r, 400) : 0;
  const DWORD twoPlane = third ? At(r, 412) : 0, order = third ? At(r, 416) : 0;
  // Text may be turned only at positions 0 and 64. At position 1 an angle of 45 is refused, while
  // an angle of 0 passes.
  if (TP && posi != 0 && posi != 64 && angle != 0) return -1;
  if (P && (pitch > 999 || !Allowed(sid::wdmWmTextPattern, textPattern) || !Allowed(sid::wdmWmTilePattern, tilePattern) ||
            !Allowed(sid::wdmWmTileColor, tileColour) || tileDensity > 100 || !Allowed(sid::wdmWmTileMask, tileMask)))
    return -1;
  if (kind == kKindPattern && !Allowed(sid::wdmWmSecretPattern, secret)) return -1;
  const bool newest = third && (T || I);
  // Two-plane printing depends on the kind as well as the version. Where it does not apply, the
  // field is ignored rather than refused.
  const bool planes = newest && ((T && tp) || (I && ip));
  const bool orders = newest && ApiHasCapability(ctx, 78);
  if (planes && twoPlane > 1) return -1;
  if (orders && order > 1) return -1;

  // Everything is checked: the definition is written into the settings only long enough to be saved
  // as stamp 256, and the context's settings (its own watermark text and image path among them) come
  // back exactly as they were.
  ApiJournalStampSlot(ctx);
  // From here on the context holds borrowed values, so every way out must go through StgPopUndo;
  // no return may be added before it.
  if (!StgPushUndo(ctx)) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  // Both are cleared first because not every kind writes both. Otherwise an image stamp would be
  // saved with the context's own watermark text.
  ApiSetTextSetting(ctx, sid::wdmWmChar, "");
  ApiSetTextSetting(ctx, sid::wdmWmImage, "");
  Set(ctx, sid::rdmWmKind, kind);
  if (TP) Set(ctx, sid::wdmWmUnit, 0);
  if (TP || I) Set(ctx, sid::wdmWmPosi, posi);
  Set(ctx, sid::wdmWmOpaque, opaque);
  Set(ctx, sid::wdmWmPage, page);
  // The page range is fixed at 1 to 1; the record's page value at 16 goes into a setting of its
  // own.
  Set(ctx, sid::wdmWmStartPage, 1);
  Set(ctx, sid::wdmWmEndPage, 1);
  if (TP) {
    Set(ctx, sid::wdmWmFontStyle, style);
    Set(ctx, sid::wdmWmEffect, effect);
    Set(ctx, sid::wdmWmColor, colour);
    PutColour(ctx, colour, sid::wdmWmColorR, sid::wdmWmColorG, sid::wdmWmColorB);
    Set(ctx, sid::wdmWmDensity, density);
    Set(ctx, sid::wdmWmFontPoint, size);
  }
  // The same record field that text stores as font points goes to the image scale here.
  if (I) Set(ctx, sid::wdmWmFontScale, size);
  if (TP) {
    Set(ctx, sid::wdmWmAngle, angle);
    ApiSetTextSetting(ctx, sid::wdmWmChar, text.c_str());
    ApiSetTextSetting(ctx, sid::wdmWmFontName, font.c_str());
  }
  if (I || O || kind == kKindPattern) ApiSetTextSetting(ctx, sid::wdmWmImage, path.c_str());
  if (P) {
    Set(ctx, sid::wdmWmLinePitch, pitch);
    Set(ctx, sid::wdmWmTextPattern, textPattern);
    Set(ctx, sid::wdmWmTilePattern, tilePattern);
    Set(ctx, sid::wdmWmTileColor, tileColour);
    PutColour(ctx, tileColour, sid::wdmWmTileColorR, sid::wdmWmTileColorG, sid::wdmWmTileColorB);
    Set(ctx, sid::wdmWmTileDensity, tileDensity);
    Set(ctx, sid::wdmWmTileMask, tileMask);
    // Only the lowest bit of the flags counts: set, it is stored as 2, otherwise 0. GetWatermark
    // turns the 2 back into 1.
    Set(ctx, sid::wdmWmTileRotate, (tileFlags & 1) ? 2 : 0);
  }
  if (kind == kKindPattern) {
    // Also reached without a text, in which case the empty string is stored; GetWatermark tells
    // the two pattern cases apart by that.
    ApiSetTextSetting(ctx, sid::wdmWmChar, text.c_str());
    Set(ctx, sid::wdmWmSecretPattern, secret);
  }
  if (planes) Set(ctx, sid::wdmWMPrinterStamp2PlanePrint, twoPlane);
  if (orders) Set(ctx, sid::wdmWMFuncSelectOrder, order);
  // A stamp that could not be stored (a full disk) is not set: the stored definition stays the old one.
  SetLastError(ERROR_SUCCESS);
  // The last error is cleared just before, so a value left by an earlier call cannot pass for one
  // from this save.
  const int saved = CfgSaveScratchStamp(ctx);
  // The cause is picked up before the undo below, while the failed save is still the latest store
  // operation here.
  if (!saved) ApiNoteStoreFailure(KvStoreFailureCause());
  // Runs after success and failure alike, as the context's own settings must come back either way.
  StgPopUndo(ctx, 1);
  if (!saved) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  return 1;
}

// Loads the stamp into the context under an undo point, copies it out and rolls back, so reading a
// definition leaves the context's own watermark unchanged.
int GetWatermark(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  DWORD v = 0;
  int written = 0;
  const int size = ApiVersionedRecordSize(id, version, &v, &written);
  // The size can be asked for even when no stamp exists, since this comes before the slot test.
  if (!r) return size;
  if (!ApiHasApiStampSlot(ctx)) return ApiSetContextError(ctx, API_ERROR_NO_STAMP), -1;
  if (!StgPushUndo(ctx)) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  // Cleared before the load so that no text of the context's own watermark can stand in for one
  // the stamp does not have; the test for a pattern with text below relies on it.
  ApiSetTextSetting(ctx, sid::wdmWmChar, "");
  ApiSetTextSetting(ctx, sid::wdmWmImage, "");
  CfgLoadStamp(ctx, CFG_SCRATCH_STAMP);
  const DWORD kind = Get(ctx, sid::rdmWmKind);
  // A version 1 record has no pattern fields, so the request fails with a version error. The undo
  // comes first, because the stamp is already loaded.
  if (kind == kKindPattern && v < 2) {
    StgPopUndo(ctx, 1);
    return ApiSetContextError(ctx, API_ERROR_VERSION), -1;
  }
  const bool T = kind == kKindText, I = kind == kKindImage, O = kind == kKindOverlay;
  const bool P = kind == kKindPattern && ApiHasTextSetting(ctx, sid::wdmWmChar);
  const bool TP = T || P;
  // Fields that do not apply to the kind must read 0, so everything after the first 4 bytes is
  // cleared up to the written length; those first bytes stay as the caller left them.
  std::memset(static_cast<BYTE*>(r) + 4, 0, (size_t)written - 4);
  Put(r, 4, kind);
  Put(r, 8, (TP || I) ? Get(ctx, sid::wdmWmPosi) : 0);
  Put(r, 12, (T || I || O || P) ? Get(ctx, sid::wdmWmOpaque) : 0);
  Put(r, 16, Get(ctx, sid::wdmWmPage));
  if (TP) {
    Put(r, 20, Get(ctx, sid::wdmWmFontStyle));
    Put(r, 24, Get(ctx, sid::wdmWmEffect));
    Put(r, 28, Get(ctx, sid::wdmWmColor));
    Put(r, 32, Get(ctx, sid::wdmWmDensity));
  }
  // Mirrors the double use in SetWatermark: points for text, scale for images, and 0 for the
  // remaining kinds.
  Put(r, 36, TP ? Get(ctx, sid::wdmWmFontPoint) : I ? Get(ctx, sid::wdmWmFontScale) : 0);
  char* bytes = static_cast<char*>(r);
  if (TP) {
    Put(r, 40, Get(ctx, sid::wdmWmAngle));
    ApiGetTextSetting(ctx, sid::wdmWmChar, bytes + kWmText, kWmTextBytes, false);
    ApiGetTextSetting(ctx, sid::wdmWmFontName, bytes + kWmFont, kWmFontBytes, false);
  }
  // A stored path too long for the field is left out rather than cut: a cut path names another file.
  if (I || O) ApiGetTextSetting(ctx, sid::wdmWmImage, bytes + kWmPath, kWmPathBytes, true);
  if (v >= 2) {
    if (P) {
      Put(r, 372, Get(ctx, sid::wdmWmLinePitch));
      Put(r, 376, Get(ctx, sid::wdmWmTextPattern));
      Put(r, 380, Get(ctx, sid::wdmWmTilePattern));
      Put(r, 384, Get(ctx, sid::wdmWmTileColor));
      Put(r, 388, Get(ctx, sid::wdmWmTileDensity));
      Put(r, 392, Get(ctx, sid::wdmWmTileMask));
      Put(r, 396, Get(ctx, sid::wdmWmTileRotate) == 2 ? 1 : 0);
    }
    if (kind == kKindPattern) {
      // The pattern's path is fetched here, behind the version test, and not with the image and
      // overlay paths above.
      ApiGetTextSetting(ctx, sid::wdmWmImage, bytes + kWmPath, kWmPathBytes, true);
      Put(r, 400, Get(ctx, sid::wdmWmSecretPattern));
    }
  }
  if (v >= 3 && (T || I)) {
    bool tp = false, ip = false;
    // If the capability list cannot be had, the field keeps the 0 from the clearing and the call
    // still succeeds.
    if (TwoPlaneKinds(ctx, &tp, &ip) && ((T && tp) || (I && ip))) Put(r, 412, Get(ctx, sid::wdmWMPrinterStamp2PlanePrint));
    if (ApiHasCapability(ctx, 78)) Put(r, 416, Get(ctx, sid::wdmWMFuncSelectOrder));
  }
  // Everything has been copied into the record by now; after this the settings no longer describe
  // the stamp.
  StgPopUndo(ctx, 1);
  return size;
}

}  // namespace

// The functions from here on give the handlers above external names with one signature per
// operation: set and verify take the same five arguments, get takes a version in place of the last
// two.
int ApiSetStatusScale(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetScale(c, i, r, m, o); }
int ApiVerifyStatusScale(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyScale(c, i, r, m, o); }
int ApiGetStatusScale(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetScale(c, i, r, v); }
int ApiSetStatusCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCover(c, i, r, m, o); }
// Cover and mark paper share their verify and get handlers, so the item number passed on is what
// selects the right settings.
int ApiVerifyStatusCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyTypeTray(c, i, r, m, o); }
int ApiGetStatusCover(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetTypeTray(c, i, r, v); }
int ApiSetStatusMarkPaper(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetMarkPaper(c, i, r, m, o); }
int ApiVerifyStatusMarkPaper(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyTypeTray(c, i, r, m, o); }
int ApiGetStatusMarkPaper(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetTypeTray(c, i, r, v); }
int ApiSetStatusNup(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetNup(c, i, r, m, o); }
int ApiVerifyStatusNup(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyNup(c, i, r, m, o); }
int ApiGetStatusNup(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetNup(c, i, r, v); }
int ApiSetStatusDuplex(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetDuplex(c, i, r, m, o); }
int ApiGetStatusDuplex(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetDuplex(c, i, r, v); }
int ApiSetStatusWatermark(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetWatermark(c, i, r, m, o); }
int ApiGetStatusWatermark(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetWatermark(c, i, r, v); }
int ApiSetStatusWatermarkId(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetWatermarkId(c, i, r, m, o); }
int ApiGetStatusWatermarkId(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetWatermarkId(c, i, r, v); }
int ApiSetStatusMargin(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetMargin(c, i, r, m, o); }
int ApiGetStatusMargin(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetMargin(c, i, r, v); }
int ApiSetStatusSort(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetSort(c, i, r, m, o); }
int ApiVerifyStatusSort(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifySort(c, i, r, m, o); }
int ApiGetStatusSort(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetSort(c, i, r, v); }
// Staple and punch likewise share one handler each way and rely on the item number to tell them
// apart.
int ApiSetStatusStaple(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetStaplePunch(c, i, r, m, o); }
int ApiGetStatusStaple(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetStaplePunch(c, i, r, v); }
int ApiSetStatusPunch(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetStaplePunch(c, i, r, m, o); }
int ApiGetStatusPunch(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetStaplePunch(c, i, r, v); }

// Has to run before the stamp slot is written. A setting newly written by SetWatermark must also
// be added to kStampSettings, or its key would not be journalled here.
void ApiJournalStampSlot(SETTING_CONTEXT* ctx) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  WCHAR section[CFG_LIST_NAME_CHARS];
  CfgFormatStampSection(section, CFG_SCRATCH_STAMP, 0, ctx);
  // Settings without an item name have no key to journal and are passed over.
  for (WORD s : kStampSettings)
    if (const WCHAR* key = StgGetItemName(ctx, s)) ApiJournalIniKey(section, key, ini);
}
