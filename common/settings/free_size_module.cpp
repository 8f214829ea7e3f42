// Custom-size input module: the inch settings of the custom paper size, the limits of the length and
// width controls of the two custom-size dialogs, and the limit-table search behind them.
#include "settings/free_size_module.h"

#include "config/free_size.h"
#include "config/paths.h"
#include "driverdata/img_image.h"
#include "kvplat/devmode.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace {

constexpr WORD kDialogFreeSize = 1017;       // custom paper sizes (the ten slots)
constexpr WORD kDialogFreeSizeInput = 1041;  // custom size input
constexpr WORD kRdmLockInfoLockSmallPaperTray = 10417;
constexpr WORD kRdmLock000InfoBitTray = 10419;
constexpr DWORD kTrayLockFeatureBit = 15;
constexpr WORD kControlPaperSize = 2017;
constexpr WORD kControlOutPaperSize = 2023;
constexpr WORD kControlOutPaperSize2 = 2053;

// The orientation radio buttons of the two dialogs: the feed and print orientation of the entry. The
// printer's data has no node behind them; this module keeps their values (each entry's own, or the one a
// size without one starts with), so they are this module's to answer for.
struct OrientationRadios {
  WORD dialog;
  WORD ids[4];
};
constexpr OrientationRadios kOrientationRadios[] = {
    {kDialogFreeSize, {2679, 2680, 3069, 3070}},
    {kDialogFreeSizeInput, {2701, 2702, 3073, 3074}},
};

// A group of three controls in each dialog (the middle one bound, the others spares).
struct ControlGroup {
  WORD input[3];     // dialog 1041
  WORD slots[3];     // dialog 1017
  int selector;      // 1 length, 0 width
  bool edit;         // edit (true) or spin control
  WORD inchSetting;  // the inch setting of the input dialog's controls
};
constexpr ControlGroup kGroups[] = {
    {{2682, 2683, 2684}, {2220, 2392, 2400}, 1, true, sid::rdmPaperINCHLength},
    {{2685, 2686, 2687}, {2221, 2393, 2401}, 1, false, sid::rdmPaperINCHLength},
    {{2689, 2690, 2691}, {2224, 2394, 2398}, 0, true, sid::rdmPaperINCHWidth},
    {{2692, 2693, 2694}, {2225, 2395, 2399}, 0, false, sid::rdmPaperINCHWidth},
};

struct ControlRole {
  const ControlGroup* group = nullptr;
  bool input = false;  // a control of dialog 1041
};

ControlRole RoleOf(WORD controlId) {
  for (const ControlGroup& g : kGroups)
    for (int i = 0; i < 3; ++i) {
      if (g.input[i] == controlId) return {&g, true};
      if (g.slots[i] == controlId) return {&g, false};
    }
  return {};
}

uint64_t Val(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

// Inch mode: lengths shown in inches, the custom paper code selected and the input dialog editing
// the custom paper size (not the print size).
bool InchMode(SETTING_CONTEXT* ctx) {
  return CfgIsInchCustomPaper(ctx) && Val(ctx, sid::wdmInputFreeSizeType) == 1;
}

// The inch setting of an input-dialog control of the wanted kind (edit or spin), or 0.
WORD InchSettingOf(const CONTROL_DESC* control, bool edit) {
  if (!control) return 0;
  ControlRole r = RoleOf(control->controlId);
  return r.group && r.input && r.group->edit == edit ? r.group->inchSetting : 0;
}

LONG Signed(uint64_t v) { return (LONG)(int32_t)(DWORD)v; }

// One side of the one-off paper size is about to take `dots` from a field (the side of the inch setting
// `inch`), the other keeps its stored dots: the inch values become those of that size by the one rule of
// the paper (StgOneOffInchSize), so that a typed inch length is kept as typed and a size between two
// hundredths has none, exactly as every other road writes them.
void FollowSide(SETTING_CONTEXT* ctx, WORD inch, LONG dots) {
  LONG width = Signed(Val(ctx, sid::rdmPaperFreeSizeWidth)), length = Signed(Val(ctx, sid::rdmPaperFreeSizeLength));
  (inch == sid::rdmPaperINCHLength ? length : width) = dots;
  DWORD w = 0, l = 0;
  StgOneOffInchSize(width, length, &w, &l);
  if (Val(ctx, sid::rdmPaperINCHWidth) != w) StgSetValue(ctx, sid::rdmPaperINCHWidth, w);
  if (Val(ctx, sid::rdmPaperINCHLength) != l) StgSetValue(ctx, sid::rdmPaperINCHLength, l);
}

bool ShowsHundredths(WORD controlId) {
  switch (controlId) {
    case 2220: case 2224: case 2392: case 2394: case 2398: case 2400:
    case 2682: case 2683: case 2684: case 2689: case 2690: case 2691:
      return true;
    default:
      return false;
  }
}

// Event 47: a value change on a page is complete.
void OnPageChanged(SETTING_CONTEXT* ctx, STG_CONTROL_EVENT_ARG* a) {
  auto* page = static_cast<const DIALOG_DESC*>(a->ref);
  if (page && page->id == kDialogFreeSize && ctx->work && ctx->work->dialogAccepted)
    for (int slot = 0; slot < CFG_FREE_SIZE_USER_SLOTS; ++slot) CfgPublishFreeSizeSlot(ctx, slot);
  WORD setting = ImgNodeSettingId((IMG_REF)a->value);
  if (!setting || !ctx->dialogs) return;
  for (int d = 0; d < ctx->dialogs->count; ++d) {
    const DIALOG_DESC& dlg = ctx->dialogs->rows[d];
    for (int c = 0; c < dlg.controlCount; ++c) {
      const CONTROL_DESC& control = dlg.controls[c];
      if (!control.item || control.item->id != setting) continue;
      if (control.controlId == kControlPaperSize) StgUpdatePaperSettings(ctx, 3);
      else if (control.controlId == kControlOutPaperSize || control.controlId == kControlOutPaperSize2)
        StgUpdatePaperSettings(ctx, 4);
      else continue;
      return;
    }
  }
}

void OnControlEvent(SETTING_CONTEXT* ctx, DWORD event, STG_CONTROL_EVENT_ARG* a) {
  if (event == STG_EVENT_PAGE_CHANGED) return OnPageChanged(ctx, a);
  auto* control = static_cast<CONTROL_DESC*>(a->ref);
  if (!control) return;
  if (event == STG_EVENT_SHOWS_INCHES) {
    if (ShowsHundredths(control->controlId)) a->value = 1;
    return;
  }
  if (event == STG_EVENT_SPIN_RANGE) {
    LONG mx = 0, mn = 0;
    if (StgGetFreeSizeControlLimits(ctx, control, &mx, &mn)) {
      a->value = (uint64_t)(int64_t)mx;
      a->value2 = (uint64_t)(int64_t)mn;
      a->answered = 1;
    }
    return;
  }
  if (!InchMode(ctx)) return;
  switch (event) {
    case STG_EVENT_SHOW_VALUE:
    case STG_EVENT_SHOW_VALUE2:
      if (WORD inch = InchSettingOf(control, true)) a->value = Val(ctx, inch);
      break;
    case STG_EVENT_VALUE_TYPED:
      if (WORD inch = InchSettingOf(control, true)) FollowSide(ctx, inch, StgSideDots(STG_UNIT_INCH, Signed(a->value)));
      break;
    case STG_EVENT_DOTS_STORED:
    case STG_EVENT_DOTS_STORED2:
      if (WORD inch = InchSettingOf(control, true)) FollowSide(ctx, inch, Signed(a->value));
      break;
    case STG_EVENT_SPIN_STORED:
      if (WORD inch = InchSettingOf(control, false)) FollowSide(ctx, inch, StgSideDots(STG_UNIT_INCH, Signed(a->value)));
      break;
    default:  // 42
      StgClampInchPaperSize(ctx);
      break;
  }
}

// Event 3: the orientation radio buttons are claimed and stay available; every other control is left
// to the others.
int ClaimOrientationRadio(MODULE_CONTROL_STATE_ARG* a) {
  if (!a->control || !a->dialog) return 0;
  for (const OrientationRadios& r : kOrientationRadios) {
    if (r.dialog != a->dialog->id) continue;
    for (WORD id : r.ids) {
      if (id != a->control->controlId) continue;
      a->control->state = (WORD)(a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK);
      a->handled = 1;
      return 1;
    }
  }
  return 0;
}

}  // namespace

int StgCustomSizeCommand(SETTING_CONTEXT*, WORD, void*) { return 0; }

int StgCustomSizeEvent(SETTING_CONTEXT* ctx, DWORD event, void* arg, void*) {
  switch (event) {
    case STG_EVENT_CONTROL_STATE:
      return arg ? ClaimOrientationRadio(static_cast<MODULE_CONTROL_STATE_ARG*>(arg)) : 0;
    case STG_EVENT_CUSTOM_SIZE_TAKEN:
      // The inch values of a size taken from a DEVMODE are those of its dots (StgOneOffInchSize), never
      // one a hundredth off.
      if (auto* a = static_cast<STG_CUSTOM_SIZE_ARG*>(arg); a && a->dm && InchMode(ctx)) StgKeepOneOffInchSize(ctx);
      return 1;
    case STG_EVENT_SHOW_VALUE: case STG_EVENT_VALUE_TYPED: case STG_EVENT_SHOW_VALUE2:
    case STG_EVENT_DOTS_STORED: case STG_EVENT_VALUE_APPLIED: case STG_EVENT_SPIN_STORED:
    case STG_EVENT_SPIN_RANGE: case STG_EVENT_PAGE_CHANGED: case STG_EVENT_SHOWS_INCHES:
    case STG_EVENT_DOTS_STORED2:
      if (arg) OnControlEvent(ctx, event, static_cast<STG_CONTROL_EVENT_ARG*>(arg));
      return 1;
    case STG_EVENT_CUSTOM_SIZE_WRITTEN:
      // Answered, and left to the paper's one rule: the inch values stand for the same dots, and the rule
      // writes the public sides from those dots as the caller laid the sheet.
      return 1;
    default:
      return 0;
  }
}

int StgIsFreeSizeControlUnusable(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WORD controlId) {
  const CONTROL_DESC* c = dialog ? StgFindControlById(ctx, dialog, controlId) : nullptr;
  return !c || (c->state & STG_CONTROL_STATE_HIDDEN_MASK) ? 1 : 0;
}

CONTROL_DESC* StgFindFreeSizeInputControl(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, int selector) {
  const ControlGroup& g = kGroups[selector ? 0 : 2];
  for (WORD id : g.input)
    if (!StgIsFreeSizeControlUnusable(ctx, dialog, id)) return StgFindControlById(ctx, dialog, id);
  return nullptr;
}

int StgGetFreeSizeControlLimits(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, LONG* maximum, LONG* minimum) {
  if (!ctx || !control) return 0;
  WORD trayId, orientId;
  if (ctx->dialogInUse == (SHORT)kDialogFreeSize) {
    trayId = sid::wdmFreeSizeTray;
    orientId = sid::wdmFreeSizeOrient;
  } else if (ctx->dialogInUse == (SHORT)kDialogFreeSizeInput) {
    bool paper = Val(ctx, sid::wdmInputFreeSizeType) == 1;
    trayId = paper ? sid::rdmPaperFreeSizeTray : sid::rdmPrintFreeSizeTray;
    orientId = paper ? sid::rdmPaperFreeSizeOrient : sid::rdmPrintFreeSizeOrient;
  } else {
    return 0;
  }
  ControlRole r = RoleOf(control->controlId);
  if (!r.group) return 0;
  return StgGetFreeSizeLimits(ctx, (DWORD)Val(ctx, trayId), (DWORD)Val(ctx, orientId), maximum, minimum,
                              r.group->selector);
}

const FREE_SIZE_ROW* StgGetModelFreeSizeTable(SETTING_CONTEXT* ctx) {
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  const MODEL_FREE_SIZE_ENTRY* list = StgGetModelFreeSizeTableList();
  const WCHAR* driver = ctx ? CfgGetDriverName(ctx) : nullptr;
  if (!m || !m->models || !m->models->rows || !list || !driver) return nullptr;
  int position = -1;
  for (int i = 0; i < m->models->count; ++i)
    if (m->models->rows[i].name && kvp::WView(m->models->rows[i].name) == kvp::WView(driver)) {
      position = i;
      break;
    }
  if (position <= 0 || position > 32) return nullptr;
  for (; list->table; ++list)
    if (list->modelMask & (1u << (position - 1))) return list->table;
  return nullptr;
}

namespace {

// The first fitting row after `from` (or from the start), or none.
const FREE_SIZE_ROW* FindRow(const FREE_SIZE_ROW* table, const FREE_SIZE_ROW* from, DWORD tray, DWORD orient,
                             WORD osKind) {
  for (const FREE_SIZE_ROW* r = from ? from + 1 : table; r->trayKey; ++r)
    if (r->trayKey == tray && r->orientation == orient && (r->osKind == 3 || r->osKind == osKind)) return r;
  return nullptr;
}

// A tray-lock row that applies to the tray key moves the search on to the next fitting row.
bool TrayLockApplies(SETTING_CONTEXT* ctx, DWORD tray) {
  if (!StgIsFeatureBitSet(kTrayLockFeatureBit)) return false;
  ITEM_DESC* source = StgFindItem(ctx, sid::dmDefaultSource);
  for (const TRAY_LOCK_ROW* t = StgGetTrayLockTable(); t && t->option; ++t) {
    if (!source || StgMapFromOption(ctx, source, t->option) != tray) continue;
    bool setting = t->settingId && Val(ctx, t->settingId) != 0;
    bool pass = setting;
    if (StgIsModelFeatureOn(ctx, 2, 0)) {
      bool locked = Val(ctx, kRdmLock000InfoBitTray) != 0;
      pass = locked ? Val(ctx, kRdmLockInfoLockSmallPaperTray) != 0 : setting;
    }
    if (pass) return true;
  }
  return false;
}

}  // namespace

int StgGetFreeSizeLimits(SETTING_CONTEXT* ctx, DWORD trayKey, DWORD orientKey, LONG* maximum, LONG* minimum,
                         int selector) {
  const WORD osKind = StgIsWin9x() ? 1 : 2;
  const FREE_SIZE_ROW* table = StgGetModelFreeSizeTable(ctx);
  if (!table) table = StgGetDefaultFreeSizeTable();
  const FREE_SIZE_ROW* row = FindRow(table, nullptr, trayKey, orientKey, osKind);
  if (row && TrayLockApplies(ctx, trayKey)) row = FindRow(table, row, trayKey, orientKey, osKind);
  bool metric = StgIsMetric(ctx) != 0;
  LONG mx, mn;
  if (!row) {
    // A source without a row of its own (the automatic choice among them) takes whatever some source
    // takes: the model's overall custom-size limits, never no limit at all.
    const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
    if (!m) return 0;
    mx = (LONG)(selector ? m->customLengthMax : m->customWidthMax);
    mn = (LONG)(selector ? m->customLengthMin : m->customWidthMin);
    if (mx <= 0 || mn > mx) return 0;
  } else if (selector) {
    mx = metric ? row->metricLengthMax : row->inchLengthMax;
    mn = metric ? row->metricLengthMin : row->inchLengthMin;
  } else {
    mx = metric ? row->metricWidthMax : row->inchWidthMax;
    mn = metric ? row->metricWidthMin : row->inchWidthMin;
  }
  // Inward onto the display grid: a limit that does not survive the round trip through display
  // units moves one display unit toward the inside, never outward.
  LONG d = StgDotsToDisplayUnits(ctx, 0, mx);
  if (StgDisplayUnitsToDots(ctx, 0, d) > mx && d > 0) mx = StgDisplayUnitsToDots(ctx, 0, d - 1);
  d = StgDotsToDisplayUnits(ctx, 0, mn);
  if (StgDisplayUnitsToDots(ctx, 0, d) < mn) mn = StgDisplayUnitsToDots(ctx, 0, d + 1);
  if (maximum) *maximum = mx;
  if (minimum) *minimum = mn;
  return 1;
}

void StgClampInchPaperSize(SETTING_CONTEXT* ctx) {
  // The inch values go with the dots, whatever the fields show, so that they never name another size than
  // the DEVMODE gets; holding the size inside the live controls' limits is the fields' work (they commit the
  // size they show).
  StgKeepOneOffInchSize(ctx);
}
