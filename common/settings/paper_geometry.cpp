// Source and output paper geometry and the resolution settings that follow the print quality.
#include "settings/paper_geometry.h"
#include "settings/library_hooks.h"

#include <algorithm>
#include <utility>

#include "driverdata/img_image.h"
#include "kvplat/devmode.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/public_fields.h"
#include "driverdata/rule_values.h"
#include "driverdata/img_caps.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "driverdata/rule_values.h"

namespace {

DWORD Val(SETTING_CONTEXT* ctx, WORD id) { return (DWORD)StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, int64_t v) { StgSetValue(ctx, id, (uint64_t)(DWORD)(int32_t)v); }

// A span of `paper` dots less a margin on both sides; a paper narrower than its margins has no
// printable span rather than a wrapped-around one.
int64_t Printable(int64_t paper, int64_t margin) { return std::max<int64_t>(0, paper - 2 * margin); }

// Printable area of the image option to which `code` maps through the item of `settingId`.
struct Area {
  IMG_RECT rect{};
  LONG paper[2]{};  // width, length (dots at the current resolution)
  bool found = false;
};
Area AreaOf(SETTING_CONTEXT* ctx, DWORD code, WORD settingId) {
  Area a;
  ITEM_DESC* row = StgFindItem(ctx, settingId);
  DWORD option = row ? StgMapToOption(ctx, row, code) : code;
  a.found = ImgGetPaperArea(ctx, &a.rect, a.paper, option) != 0;
  return a;
}

bool IsSlot(DWORD code, SETTING_CONTEXT* ctx) { return code && RuleIsCustomSlotPaper(code, ctx); }

// The model's custom-size limits of a width (`length` false) or a length, in dots.
void DotsLimits(SETTING_CONTEXT* ctx, bool length, LONG* lo, LONG* hi) {
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  *lo = (LONG)(length ? m->customLengthMin : m->customWidthMin);
  *hi = (LONG)(length ? m->customLengthMax : m->customWidthMax);
}

bool SideWithin(SETTING_CONTEXT* ctx, bool length, LONG dots) {
  LONG lo = 0, hi = 0;
  DotsLimits(ctx, length, &lo, &hi);
  return dots >= lo && dots <= hi;
}

// A side of `dots` held to its bound in tenths of a millimetre, the unit of a DEVMODE, as dots.
LONG HoldSide(SETTING_CONTEXT* ctx, bool length, LONG dots) {
  if (SideWithin(ctx, length, dots)) return dots;
  LONG lo = 0, hi = 0;
  StgCustomSideBounds(ctx, length, STG_UNIT_METRIC, &lo, &hi);
  LONG loDots = 0, hiDots = 0;
  DotsLimits(ctx, length, &loDots, &hiDots);
  return StgSideDots(STG_UNIT_METRIC, dots < loDots ? lo : hi);
}

LONG Signed(DWORD v) { return (LONG)(int32_t)v; }

}  // namespace

LONG StgSideDots(int unit, LONG length) { return length <= 0 ? 0 : (LONG)StgLengthToDots(unit, (DWORD)length, 1200); }

LONG StgSideLength(int unit, LONG dots) { return dots <= 0 ? 0 : (LONG)StgDotsToLength(unit, (DWORD)dots, 1200); }

SHORT StgPublicSide(LONG dots) { return (SHORT)std::min(StgSideLength(STG_UNIT_METRIC, dots), STG_PUBLIC_SIDE_MAX); }

DWORD StgExactHundredths(LONG dots) { return dots > 0 && dots % 12 == 0 ? (DWORD)(dots / 12) : 0; }

void StgCustomSideBounds(SETTING_CONTEXT* ctx, bool length, int unit, LONG* lo, LONG* hi) {
  LONG loDots = 0, hiDots = 0;
  DotsLimits(ctx, length, &loDots, &hiDots);
  LONG mn = StgSideLength(unit, loDots), mx = StgSideLength(unit, hiDots);
  if (StgSideDots(unit, mn) < loDots) ++mn;
  if (StgSideDots(unit, mx) > hiDots && mx > 0) --mx;
  if (lo) *lo = mn;
  if (hi) *hi = mx;
}

int StgCustomDotsFit(SETTING_CONTEXT* ctx, LONG width, LONG length) {
  return SideWithin(ctx, false, width) && SideWithin(ctx, true, length) ? 1 : 0;
}

int StgCustomSizeFits(SETTING_CONTEXT* ctx, LONG width, LONG length) {
  return StgCustomDotsFit(ctx, StgSideDots(STG_UNIT_METRIC, width), StgSideDots(STG_UNIT_METRIC, length));
}

int StgHoldDotsToLimits(SETTING_CONTEXT* ctx, LONG* width, LONG* length) {
  if (StgCustomDotsFit(ctx, *width, *length) || StgCustomDotsFit(ctx, *length, *width)) return 0;
  *width = HoldSide(ctx, false, *width);
  *length = HoldSide(ctx, true, *length);
  return 1;
}

void StgDevmodeSizeDots(SETTING_CONTEXT* ctx, const DEVMODEW* dm, LONG* width, LONG* length) {
  StgPublicSidesDots(Signed(Val(ctx, sid::rdmPaperFreeSizeWidth)), Signed(Val(ctx, sid::rdmPaperFreeSizeLength)),
                     dm->dmPaperWidth, dm->dmPaperLength, width, length);
}

void StgPublicSidesDots(LONG ownWidth, LONG ownLength, SHORT w, SHORT l, LONG* width, LONG* length) {
  *width = StgSideDots(STG_UNIT_METRIC, w);
  *length = StgSideDots(STG_UNIT_METRIC, l);
  if (ownWidth <= 0 || ownLength <= 0) return;
  const bool widthSame = StgPublicSide(ownWidth) == w, lengthSame = StgPublicSide(ownLength) == l;
  const bool widthAcross = StgPublicSide(ownLength) == w, lengthAcross = StgPublicSide(ownWidth) == l;
  if (!(widthSame && lengthSame) && widthAcross && lengthAcross) {
    *width = ownLength, *length = ownWidth;
    return;
  }
  // Each side on its own: an application that changes one side leaves the other as the driver had it, and
  // a side past the public field (a banner's length) must not shrink to the field's largest value because
  // the width beside it was changed.
  if (widthSame) *width = ownWidth;
  else if (widthAcross) *width = ownLength;
  if (lengthSame) *length = ownLength;
  else if (lengthAcross) *length = ownWidth;
}

int StgGivenAcross(SETTING_CONTEXT* ctx, const DEVMODEW* dm, LONG width, LONG length) {
  return dm->dmPaperWidth == StgPublicSide(length) && dm->dmPaperLength == StgPublicSide(width) &&
                 !StgCustomDotsFit(ctx, length, width)
             ? 1
             : 0;
}

void StgHoldDevmodeSizeToLimits(SETTING_CONTEXT* ctx, DEVMODEW* dm, LONG* width, LONG* length) {
  StgDevmodeSizeDots(ctx, dm, width, length);
  StgHoldDotsToLimits(ctx, width, length);
  dm->dmPaperWidth = StgPublicSide(*width);
  dm->dmPaperLength = StgPublicSide(*length);
}

int StgPaperClaimsItsCode(SETTING_CONTEXT* ctx, DWORD code) {
  return code != DMPAPER_USER || Val(ctx, sid::rdmHidden2Func24) != 0 ? 1 : 0;
}

void StgOneOffInchSize(LONG width, LONG length, DWORD* inchWidth, DWORD* inchLength) {
  const DWORD w = StgExactHundredths(width), l = StgExactHundredths(length);
  *inchWidth = w && l ? w : 0;
  *inchLength = w && l ? l : 0;
}

void StgSetOneOffSize(SETTING_CONTEXT* ctx, LONG width, LONG length) {
  Set(ctx, sid::rdmPaperFreeSizeWidth, width);
  Set(ctx, sid::rdmPaperFreeSizeLength, length);
  StgKeepOneOffInchSize(ctx);
}

void StgKeepOneOffInchSize(SETTING_CONTEXT* ctx) {
  DWORD w = 0, l = 0;
  StgOneOffInchSize(Signed(Val(ctx, sid::rdmPaperFreeSizeWidth)), Signed(Val(ctx, sid::rdmPaperFreeSizeLength)), &w, &l);
  if (Val(ctx, sid::rdmPaperINCHWidth) != w) Set(ctx, sid::rdmPaperINCHWidth, w);
  if (Val(ctx, sid::rdmPaperINCHLength) != l) Set(ctx, sid::rdmPaperINCHLength, l);
}

namespace {

void SetBits(DEVMODEW* dm, DWORD bits, bool on) {
  if (on) dm->dmFields |= bits;
  else dm->dmFields &= ~bits;
}


// The paper and printable sizes of a standard paper's area into the four settings from lengthId on
// (paper length, width, printable length, width); a printable size never goes below zero.
static_assert(sid::rdmSrcPaperPrnWidthDot == sid::rdmSrcPaperLengthDot + 3 &&
              sid::rdmDstPaperPrnWidthDot == sid::rdmDstPaperLengthDot + 3);
void SetAreaSizes(SETTING_CONTEXT* ctx, WORD lengthId, const Area& a) {
  Set(ctx, lengthId, a.paper[1]);
  Set(ctx, (WORD)(lengthId + 1), a.paper[0]);
  Set(ctx, (WORD)(lengthId + 2), std::max<int64_t>(0, (int64_t)a.rect.bottom - a.rect.top));
  Set(ctx, (WORD)(lengthId + 3), std::max<int64_t>(0, (int64_t)a.rect.right - a.rect.left));
}

int SourcePaper(DWORD code, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, bool landscapeSwap,
                bool devmodeAsLaid) {
  if (!ctx || !ctx->store || !dm) return 0;
  Area a = AreaOf(ctx, code, settingId);
  Set(ctx, sid::rdmFuncSelectFreeShortOver, 0);
  const int64_t left = a.found ? a.rect.left : 0, top = a.found ? a.rect.top : 0;
  if (IsSlot(code, ctx)) {
    CfgLoadAllFreeSizes(ctx);
    int slot = CfgFreeSizePaperToIndex(code, ctx);
    CfgLoadBuiltinFreeSize(ctx, code, slot);
    CfgSelectFreeSizeSlotSrc(ctx, slot);
    DWORD d = Val(ctx, sid::rdmDstResolutionW);
    const LONG ownWidth = std::max<LONG>(0, Signed(Val(ctx, sid::wdmSrcFreeSizeWidth)));
    const LONG ownLength = std::max<LONG>(0, Signed(Val(ctx, sid::wdmSrcFreeSizeLength)));
    LONG width = HoldSide(ctx, false, ownWidth), length = HoldSide(ctx, true, ownLength);
    // The one-off size is the DEVMODE's own: held, it is held in the private part too, so the public sides
    // and the driver's own stay one sheet; and whichever road set its dots (a field of the custom size dialog
    // in either unit, a settings file), it goes into the DEVMODE with the inch values of those dots.
    if (code == DMPAPER_USER) StgSetOneOffSize(ctx, width, length);
    // The one-off size is held as the printer feeds it; a sheet the printer takes only fed across is still
    // the caller's sheet as the caller laid it, which the order of the DEVMODE's public sides tells. The page
    // lies as that sheet, as it does where the DEVMODE's own sides give it, and the DEVMODE keeps its order.
    if (code == DMPAPER_USER && StgGivenAcross(ctx, dm, width, length)) std::swap(length, width);
    bool swap = landscapeSwap && dm->dmOrientation == DMORIENT_LANDSCAPE;
    DWORD l = (DWORD)(swap ? width : length), w = (DWORD)(swap ? length : width);
    int64_t rl = StgRescale(l, 1200, d), rw = StgRescale(w, 1200, d);
    Set(ctx, sid::rdmSrcPaperLengthDot, rl);
    Set(ctx, sid::rdmSrcPaperWidthDot, rw);
    Set(ctx, sid::rdmSrcPaperPrnLengthDot, Printable(rl, top));
    Set(ctx, sid::rdmSrcPaperPrnWidthDot, Printable(rw, left));
    Set(ctx, sid::rdmSrcXOffset, left);
    Set(ctx, sid::rdmSrcYOffset, top);
    // The DEVMODE keeps the slot's own orientation unless the caller wants the size as the sheet lies.
    if (devmodeAsLaid) length = (LONG)l, width = (LONG)w;
    STG_CUSTOM_SIZE_ARG arg{dm, 0};
    StgBroadcastModuleEvent(ctx, STG_EVENT_CUSTOM_SIZE_WRITTEN, &arg);
    if (!arg.handled) {
      dm->dmPaperLength = StgPublicSide(length);
      dm->dmPaperWidth = StgPublicSide(width);
    }
    SetBits(dm, DM_PAPERLENGTH | DM_PAPERWIDTH, true);
  } else {
    if (!RuleIsValidPaperSize(code, ctx) || !a.found) return 0;
    SetAreaSizes(ctx, sid::rdmSrcPaperLengthDot, a);
    Set(ctx, sid::rdmSrcXOffset, left);
    Set(ctx, sid::rdmSrcYOffset, top);
    LONG size[2];
    if (ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize)) {
      dm->dmPaperWidth = (SHORT)size[0];
      dm->dmPaperLength = (SHORT)size[1];
    }
    SetBits(dm, DM_PAPERLENGTH | DM_PAPERWIDTH, false);
  }
  SetBits(dm, DM_PAPERSIZE, StgPaperClaimsItsCode(ctx, code));
  StgWritePaperFormName(ctx, dm);
  return (int)dm->dmFields;
}

void OutputPaper(DWORD code, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, bool landscapeSwap,
                 bool pageOriented = false) {
  if (!ctx || !ctx->store || !dm) return;
  LONG size[2];
  if (ImgGetOutPaperSize(ctx, size)) {
    Set(ctx, sid::rdmDstPaperLengthMM, size[1]);
    Set(ctx, sid::rdmDstPaperWidthMM, size[0]);
  }
  auto copySource = [ctx] {
    for (WORD i = 0; i < 6; ++i) Set(ctx, (WORD)(sid::rdmDstPaperLengthDot + i), Val(ctx, (WORD)(sid::rdmSrcPaperLengthDot + i)));
  };
  if (code == 1024 && pageOriented) {
    // The source geometry already lies as the page does: recomputing it from the paper code would turn
    // an exchanged size back.
    copySource();
    DWORD document = (DWORD)(LONG)dm->dmPaperSize;
    if (IsSlot(document, ctx)) {
      CfgLoadAllFreeSizes(ctx);
      int slot = CfgFreeSizePaperToIndex(document, ctx);
      CfgLoadBuiltinFreeSize(ctx, document, slot);
      CfgSelectFreeSizeSlot(ctx, slot);
    }
    return;
  }
  if (code == 1024) {
    code = (DWORD)(int32_t)StgGetValue(ctx, sid::dmPaperSize, nullptr);
    if (IsSlot(code, ctx)) {
      copySource();
      return;
    }
  }
  ITEM_DESC* row = StgFindItem(ctx, settingId);
  WORD through = row && StgHasOptionValue(ctx, row, code) ? settingId : (WORD)sid::dmPaperSize;
  Area a = AreaOf(ctx, code, through);
  const int64_t left = a.found ? a.rect.left : 0, top = a.found ? a.rect.top : 0;
  if (IsSlot(code, ctx)) {
    CfgLoadAllFreeSizes(ctx);
    int slot = CfgFreeSizePaperToIndex(code, ctx);
    CfgLoadBuiltinFreeSize(ctx, code, slot);
    CfgSelectFreeSizeSlot(ctx, slot);
    DWORD x = Val(ctx, sid::rdmDstResolutionW), y = Val(ctx, sid::rdmDstResolutionH);
    DWORD width = (DWORD)std::max<LONG>(0, (LONG)(int32_t)Val(ctx, sid::wdmFreeSizeWidth));
    DWORD length = (DWORD)std::max<LONG>(0, (LONG)(int32_t)Val(ctx, sid::wdmFreeSizeLength));
    if (landscapeSwap && dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, length);
    if (pageOriented && Val(ctx, sid::wdmFreeSizeOrient) == DMORIENT_LANDSCAPE) std::swap(width, length);
    int64_t rl = StgRescale(length, 1200, y), rw = StgRescale(width, 1200, x);
    Set(ctx, sid::rdmDstPaperLengthDot, rl);
    Set(ctx, sid::rdmDstPaperWidthDot, rw);
    Set(ctx, sid::rdmDstPaperPrnLengthDot, Printable(rl, top));
    Set(ctx, sid::rdmDstPaperPrnWidthDot, Printable(rw, left));
  } else {
    if (!RuleIsValidPaperSize(code, ctx) || !a.found) return;
    SetAreaSizes(ctx, sid::rdmDstPaperLengthDot, a);
  }
  Set(ctx, sid::rdmDstXOffset, left);
  Set(ctx, sid::rdmDstYOffset, top);
}

}  // namespace

void StgSyncResolutionFromQuality(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (!dm || !ctx) return;
  SHORT q = dm->dmPrintQuality;
  dm->dmYResolution = q;
  Set(ctx, sid::rdmDstResolutionW, q);
  Set(ctx, sid::rdmDstResolutionH, q);
  StgSetMacroForResolution((DWORD)(int32_t)q, ctx);
}

void StgSyncResolutionFromDst(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (!dm || !ctx) return;
  DWORD w = Val(ctx, sid::rdmDstResolutionW);
  Set(ctx, sid::rdmDstResolutionH, w);
  dm->dmPrintQuality = (SHORT)w;
  dm->dmYResolution = (SHORT)w;
}

void StgSetSourcePaperFromDevmode(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (!dm || !ctx || !ctx->store) return;
  // A platform quality code (DMRES_*) is no resolution: the destination resolution stands in.
  DWORD d = dm->dmPrintQuality > 0 ? (DWORD)dm->dmPrintQuality : Val(ctx, sid::rdmDstResolutionW);
  Area a = AreaOf(ctx, DMPAPER_USER, sid::dmPaperSize);
  const int64_t left = a.found ? a.rect.left : 0, top = a.found ? a.rect.top : 0;
  // The DEVMODE's own size is held to the model's custom-size limits as a custom slot's is: a page
  // smaller than the model feeds would have no printable area, a larger one no sheet. The page is the
  // whole sheet, however long, not what the public sides hold of it.
  LONG width = 0, length = 0;
  StgHoldDevmodeSizeToLimits(ctx, dm, &width, &length);
  StgWritePaperFormName(ctx, dm);
  int64_t l = StgRescale((DWORD)length, 1200, d), w = StgRescale((DWORD)width, 1200, d);
  Set(ctx, sid::rdmSrcPaperLengthDot, l);
  Set(ctx, sid::rdmSrcPaperWidthDot, w);
  Set(ctx, sid::rdmSrcPaperPrnLengthDot, Printable(l, top));
  Set(ctx, sid::rdmSrcPaperPrnWidthDot, Printable(w, left));
  Set(ctx, sid::rdmSrcXOffset, left);
  Set(ctx, sid::rdmSrcYOffset, top);
}

void StgApplySourcePaperCommon(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  SourcePaper(paper, settingId, ctx, dm, false, false);
}
void StgApplySourcePaperLandscapeCommon(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  SourcePaper(paper, settingId, ctx, dm, true, false);
}
int StgApplySourcePaperAsLaid(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, int swap) {
  return SourcePaper(paper, settingId, ctx, dm, swap != 0, true);
}
void StgApplyOutputPaperCommon(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  OutputPaper(paper, settingId, ctx, dm, false);
}
void StgApplyOutputPaperWith(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, bool pageOriented) {
  OutputPaper(paper, settingId, ctx, dm, false, pageOriented);
}
void StgApplyOutputPaperLandscape(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  OutputPaper(paper, settingId, ctx, dm, true);
}

int StgGetCustomPaperSizeOfSheet(SETTING_CONTEXT* ctx, LONG size[2], DWORD code, int oriented) {
  int done = ImgGetCustomPaperSizeCommon(ctx, size, code, oriented);
  if (!done || !oriented || !ctx || !ctx->store) return done;
  // The common build already lies the two slot sizes down; the DEVMODE's own size is the third case.
  const DWORD fields = Val(ctx, sid::dmFields);
  const bool slotSize = (fields & DM_PAPERSIZE) && Val(ctx, sid::dmPaperSize) != DMPAPER_USER;
  const bool tableSize = Val(ctx, sid::rdmFuncSelectFreeShortOver) == 1;
  if (!slotSize && !tableSize && Val(ctx, sid::dmOrientation) == DMORIENT_LANDSCAPE) std::swap(size[0], size[1]);
  return done;
}
