// Custom paper sizes: the commands of the custom-size dialogs (control bindings, length/width order,
// source tray, storing the edited entry), the display-unit switch and the application of a chosen
// paper to the source geometry and the DEVMODE.
#include "features/fm_custom_sizes.h"

#include <algorithm>
#include <cstdint>

#include "config/free_size.h"
#include "driverdata/dfc_image.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/free_size_module.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace {

constexpr WORD kDialogUnit = 1013;
constexpr WORD kDialogList = 1017;
constexpr WORD kDialogInput = 1041;
constexpr WORD kCustomPaper = 256;

uint64_t Val(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

// Which setting each control of the input dialog edits for the paper size and for the print size.
struct Binding {
  WORD first, last;
  WORD paper, print;
};
constexpr Binding kBindings[] = {
    {2682, 2687, sid::rdmPaperFreeSizeLength, sid::rdmPrintFreeSizeLength},
    {2689, 2694, sid::rdmPaperFreeSizeWidth, sid::rdmPrintFreeSizeWidth},
    {2697, 2697, sid::rdmPaperFreeSizeTray, sid::rdmPrintFreeSizeTray},
    {2701, 2702, sid::rdmPaperFreeSizeOrient, sid::rdmPrintFreeSizeOrient},
    {3073, 3074, sid::wdmPaperFreeSizeOrient2, sid::wdmPrintFreeSizeOrient2},
};

void BindInputControls(SETTING_CONTEXT* ctx, bool paper) {
  for (const Binding& b : kBindings) {
    const ITEM_DESC* row = StgFindItem(ctx, paper ? b.paper : b.print);
    for (WORD id = b.first; id <= b.last; ++id)
      if (CONTROL_DESC* c = StgFindControlById(ctx, nullptr, id)) c->item = row;
  }
}

// Exchanges a length and width pair when the length is the smaller; true when exchanged.
bool LengthFirst(SETTING_CONTEXT* ctx, WORD lengthId, WORD widthId) {
  DWORD length = (DWORD)Val(ctx, lengthId), width = (DWORD)Val(ctx, widthId);
  if (length >= width) return false;
  StgSetValue(ctx, lengthId, width);
  StgSetValue(ctx, widthId, length);
  return true;
}

void StoreCurrentEntry(SETTING_CONTEXT* ctx) {
  if (ctx->work) CfgStoreFreeSizeSlot(ctx, ctx->work->freeSizeCurrent);
}

bool EditsPaperSizeInInches(SETTING_CONTEXT* ctx) {
  return CfgIsInchCustomPaper(ctx) && Val(ctx, sid::wdmInputFreeSizeType) == 1;
}

// The numeric node of a control's setting: its range and default in dots.
bool NodeValues(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, LONG* lo, LONG* hi, LONG* def) {
  if (!control || !control->item) return false;
  IMG_REF node = ImgFindNode(ctx, (WORD)control->item->id);
  if (!node || dfc::BaseType(ImgNodeType(node)) != dfc::kTypeNumeric) return false;
  IMG_REF value = ImgNodeOptions(node);
  if (!value) return false;
  if (lo) *lo = DFC_GET(value, NUMERIC_VALUE, minimum);
  if (hi) *hi = DFC_GET(value, NUMERIC_VALUE, maximum);
  if (def) *def = DFC_GET(value, NUMERIC_VALUE, defaultValue);
  return true;
}

// The dot limits of the live length (selector 1) or width control of the input dialog. Without a limit
// row or a numeric node the model's custom-size limits stand in, so a converted size never leaves what
// the printer takes.
bool InputDotLimits(SETTING_CONTEXT* ctx, int selector, LONG* lo, LONG* hi) {
  DIALOG_DESC* input = StgFindDialog(ctx, kDialogInput);
  CONTROL_DESC* live = input ? StgFindFreeSizeInputControl(ctx, input, selector) : nullptr;
  if (!live) return false;
  LONG mn = 0, mx = 0;
  if (FmGetCustomSizeDisplayLimits(ctx, input, live, &mn, &mx)) {
    *lo = StgDisplayUnitsToDots(ctx, 0, mn);
    *hi = StgDisplayUnitsToDots(ctx, 0, mx);
    return true;
  }
  LONG cmn = 0, cmx = 0;
  if (!StgGetCustomSizeLimits(ctx, selector ? sid::wdmFreeSizeLength : sid::wdmFreeSizeWidth, &cmn, &cmx))
    return false;
  *lo = StgDisplayUnitsToDots(ctx, 0, cmn);
  *hi = StgDisplayUnitsToDots(ctx, 0, cmx);
  return true;
}

DWORD Clamp(DWORD v, LONG lo, LONG hi) {
  return std::min<DWORD>(std::max<DWORD>(v, (DWORD)std::max<LONG>(0, lo)), (DWORD)std::max<LONG>(0, hi));
}

// The one-off paper size brought in line with a new display unit.
void SwitchUnit(SETTING_CONTEXT* ctx) {
  DWORD unit = (DWORD)Val(ctx, sid::rdmDspUnit);
  if ((unit & 0xFF) == ((DWORD)Val(ctx, sid::wdmDspUnit) & 0xFF)) return;
  StgSetValue(ctx, sid::wdmDspUnit, unit);
  if ((DWORD)(int32_t)Val(ctx, sid::dmPaperSize) != kCustomPaper || Val(ctx, sid::wdmInputFreeSizeType) != 1)
    return;
  struct Pair {
    WORD dots, inch;
    int selector;
  } pairs[] = {{sid::rdmPaperFreeSizeLength, sid::rdmPaperINCHLength, 1},
               {sid::rdmPaperFreeSizeWidth, sid::rdmPaperINCHWidth, 0}};
  bool inch = !StgIsMetric(ctx);
  for (const Pair& p : pairs) {
    DWORD dots = (DWORD)Val(ctx, p.dots);
    bool atDefault = FmIsDefaultCustomInput(ctx, dots, p.selector) != 0;
    LONG lo = 0, hi = 0;
    bool limited = InputDotLimits(ctx, p.selector, &lo, &hi);
    if (inch) {
      if (atDefault) {
        StgSetValue(ctx, p.inch, (DWORD)StgDotsToDisplayUnits(ctx, 0, (LONG)dots));
        continue;
      }
      DWORD hundredths = CfgTenthMmToHundredthInch(StgDotsToLength(STG_UNIT_METRIC, dots, 1200));
      if (limited)
        hundredths = Clamp(hundredths, StgDotsToDisplayUnits(ctx, 0, lo), StgDotsToDisplayUnits(ctx, 0, hi));
      StgSetValue(ctx, p.inch, hundredths);
    } else {
      if (atDefault) continue;
      DWORD tenths = CfgHundredthInchToTenthMm((DWORD)Val(ctx, p.inch));
      // 64-bit on the way: a huge stored inch value saturates rather than wrapping into a small size.
      int64_t d = StgDisplayUnitsToDots(ctx, 0, (LONG)std::min<DWORD>(tenths, INT32_MAX));
      DWORD out = (DWORD)std::clamp<int64_t>(d, 0, INT32_MAX);
      if (limited) out = Clamp(out, lo, hi);
      StgSetValue(ctx, p.dots, out);
    }
  }
}

}  // namespace

KV_FM_COMMAND(FmCustomSizeCommand) {
  (void)privateData;
  if (!ctx || command < 200 || command > 205) return 0;
  switch (command) {
    case 200:
    case 201:
      BindInputControls(ctx, command == 200);
      break;
    case 202:
      if (LengthFirst(ctx, sid::wdmFreeSizeLength, sid::wdmFreeSizeWidth)) StoreCurrentEntry(ctx);
      LengthFirst(ctx, sid::rdmPaperFreeSizeLength, sid::rdmPaperFreeSizeWidth);
      LengthFirst(ctx, sid::rdmPrintFreeSizeLength, sid::rdmPrintFreeSizeWidth);
      if (EditsPaperSizeInInches(ctx)) LengthFirst(ctx, sid::rdmPaperINCHLength, sid::rdmPaperINCHWidth);
      break;
    case 203:
      FmSelectCustomSizeTray(ctx, (DWORD)(int32_t)Val(ctx, sid::dmPaperSize), 1);
      break;
    case 204:
      FmSelectCustomSizeTray(ctx, (DWORD)(int32_t)Val(ctx, sid::rdmOutPaperSize), 1);
      break;
    default:  // 205
      StoreCurrentEntry(ctx);
      break;
  }
  return 1;
}

KV_FM_MESSAGE(FmCustomSizeMessage) {
  (void)control, (void)lParam, (void)privateData;
  if (!ctx || !page) return 0;
  if (page->id == kDialogUnit && !control && message == WM_COMMAND && LOWORD(wParam) == 1) SwitchUnit(ctx);
  // The unit switch lets the dialog's own OK go on.
  return 0;
}

int FmSelectCustomSizeTray(SETTING_CONTEXT* ctx, DWORD paper, int mode) {
  if (!ctx || !RuleIsCustomPaperCode(paper)) return 0;
  int slot = CfgFreeSizePaperToIndex(paper, ctx);
  CfgLoadBuiltinFreeSize(ctx, paper, slot);
  FREE_SIZE_SLOT entry{};
  if (!CfgReadFreeSizeSlot(ctx, slot, &entry)) return 0;
  if (mode == 0) return (int)entry.tray;
  if (mode != 1) return 0;
  StgSetValue(ctx, sid::dmDefaultSource, (DWORD)(WORD)entry.tray);
  return 1;
}

int FmIsDefaultCustomInput(SETTING_CONTEXT* ctx, DWORD dots, int length) {
  DIALOG_DESC* input = StgFindDialog(ctx, kDialogInput);
  CONTROL_DESC* live = input ? StgFindFreeSizeInputControl(ctx, input, length ? 1 : 0) : nullptr;
  LONG def = 0;
  return live && NodeValues(ctx, live, nullptr, nullptr, &def) && (DWORD)def == dots ? 1 : 0;
}

int FmGetCustomSizeControlLimits(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const CONTROL_DESC* control,
                                 LONG* maximum, LONG* minimum) {
  if (!ctx || !dialog || (dialog->id != kDialogList && dialog->id != kDialogInput)) return 0;
  // The limits are keyed by the dialog asked about, whichever dialog the context has in use.
  SHORT inUse = ctx->dialogInUse;
  ctx->dialogInUse = (SHORT)dialog->id;
  int found = StgGetFreeSizeControlLimits(ctx, control, maximum, minimum);
  ctx->dialogInUse = inUse;
  return found;
}

int FmGetCustomSizeDisplayLimits(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const CONTROL_DESC* control,
                                 LONG* minimum, LONG* maximum) {
  LONG mx = 0, mn = 0;
  if (FmGetCustomSizeControlLimits(ctx, dialog, control, &mx, &mn)) {
    *minimum = StgDotsToDisplayUnits(ctx, 0, mn);
    *maximum = StgDotsToDisplayUnits(ctx, 0, mx);
    return 1;
  }
  LONG lo = 0, hi = 0;
  if (!NodeValues(ctx, control, &lo, &hi, nullptr)) return 0;
  // Display values whose dots stay inside the node's range.
  LONG top = StgDotsToDisplayUnits(ctx, 0, hi);
  while (top > 0 && StgDisplayUnitsToDots(ctx, 0, top) > hi) --top;
  LONG bottom = StgDotsToDisplayUnits(ctx, 0, lo);
  while (bottom > 0 && StgDisplayUnitsToDots(ctx, 0, bottom - 1) >= lo) --bottom;
  *minimum = bottom;
  *maximum = top;
  return 1;
}

int FmApplyPaperSize(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, int swap) {
  return StgApplySourcePaperAsLaid(paper, settingId, ctx, dm, swap);
}

void FmApplySourcePaper(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  FmApplyPaperSize(paper, settingId, ctx, dm, 0);
}
void FmApplySourcePaperLandscape(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  FmApplyPaperSize(paper, settingId, ctx, dm, 1);
}
