// Page layout: after a change, and whenever a page is shown, painted or applied, each control's hidden
// and disabled states follow the rules, information marks stand beside disabled and locked controls,
// controls whose content depends on a change are rebuilt, and a stored preset that no longer matches
// the settings becomes the unsaved state.
#include "sheets/dlg_layout.h"

#include <string>
#include <utility>
#include <vector>

#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "entry/inst_default_presets.h"
#include "features/fm_locks.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/text.h"
#include "kvplat/dialog.h"
#include "kvplat/propsheet.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_bars.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_edits.h"
#include "sheets/dlg_close_up.h"
#include "sheets/ctl_hint.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_values.h"

namespace {

constexpr WORD kAlwaysHiddenCheck = 2478, kStaysEnabled = 2164, kAlwaysChecked = 2406, kPresetCommentEdit = 2146;
constexpr WORD kMaintenancePage = 1007, kOptionPage = 1011, kSavePresetDialog = 1032, kSavePreset = 2705;
constexpr WORD kKindScrollBar = 0x17, kKindTab = 0x68, kKindOwnerList = 0x2F, kKindPresetList = 0x32;
constexpr WORD kKindFirstList = 0x2A, kKindLastList = 0x31, kKindPicture = 0x2, kKindUnitEdit = 0x3F;
constexpr WORD kKindSpinBarAlt = 0x51, kKindRangeBar = 0x52, kKindPlusMinusBar = 0x54, kKindButton = 0x15;
// The caption of the copy guard's pattern under the copy-guard button: the page has no control of the
// pattern (the copy-guard dialog chooses and shows it), so the caption would stand beside nothing.
constexpr WORD kCopyGuardCaption = 2974;
constexpr WORD kPresetBase = 119, kPresetUnsaved = 118, kPresets = 16;
constexpr int kCopiesRow = 11;  // dmCopies, the twelfth row of the dictionary
constexpr DWORD kMarkLock = 0x1, kMarkRebuilt = 0x2;
constexpr DWORD kEventControlState = 3, kEventLayoutControl = 66;
// The region's names of the length units, each after a blank (" mm", " in.").
constexpr DWORD kMillimetreString = 153, kInchString = 154;
constexpr int kTrayNameChars = 128;
constexpr int kPickOne = 1, kPickMany = 2;
constexpr int kMaxCells = 4096;  // far beyond any expression of the data file

IMG_REF Ref(const void* p) { return IMG_REF(reinterpret_cast<uintptr_t>(p)); }
HWND Win(const void* w) { return static_cast<HWND>(const_cast<void*>(w)); }

bool IsPickNode(void* node) {
  int type = ImgNodeType(Ref(node)) & 0xFF;
  return type == kPickOne || type == kPickMany;
}

bool Changed(const ITEM_DESC* row) { return row && (row->flags & STG_FLAG_CHANGE_MASK) == STG_FLAG_CHANGED; }
bool ChangedId(SETTING_CONTEXT* ctx, WORD id) { return Changed(StgFindItem(ctx, id)); }

int HiddenBits(const CONTROL_DESC* c) { return c->state & STG_CONTROL_STATE_HIDDEN_MASK ? 1 : 0; }
int DisabledBits(const CONTROL_DESC* c) { return c->state & STG_CONTROL_STATE_DISABLED_MASK ? 1 : 0; }
void SetHidden(CONTROL_DESC* c, int on) {
  c->state = WORD((c->state & ~STG_CONTROL_STATE_HIDDEN_MASK) | (on ? STG_CONTROL_STATE_HIDDEN : 0));
}
void SetDisabled(CONTROL_DESC* c, int on) {
  c->state = WORD((c->state & ~STG_CONTROL_STATE_DISABLED_MASK) | (on ? STG_CONTROL_STATE_DISABLED : 0));
}

// Buttons that put a group of the page's settings back to their defaults: "Page defaults" the whole
// edit page, "Clear finishing" the finishing controls. Only what the user sees and may change counts.
constexpr WORD kEditPage = 1003, kFinishPage = 1004, kPageDefaults = 2093, kClearFinishing = 2107;
constexpr WORD kFinishingControls[] = {2100, 2102, 2895, 3313, 3351};
constexpr WORD kKindCheck = 0x16, kKindRadio = 0x29, kKindFirstEdit = 0x3D, kKindLastEdit = 0x3F;

bool IsResetButton(const DIALOG_DESC* page, const CONTROL_DESC* c) {
  return (page->id == kEditPage && c->controlId == kPageDefaults) ||
         (page->id == kFinishPage && c->controlId == kClearFinishing);
}

// Whether a reset button puts the control back: a value the user chooses, of the group the button serves.
bool ResetsControl(const CONTROL_DESC* button, const CONTROL_DESC* c) {
  if (!c->item) return false;
  const WORD id = WORD(c->item->id);
  const DWORD code = StgTypeCode(c->item->type);
  if (id == sid::rdmPresetNo || id == sid::wdmPresetName || code == STG_TYPE_ANSI || code == STG_TYPE_WIDE) return false;
  const bool choice = c->kind == kKindCheck || c->kind == kKindRadio ||
                      (c->kind >= kKindFirstList && c->kind <= kKindLastList) ||
                      (c->kind >= kKindFirstEdit && c->kind <= kKindLastEdit);
  if (!choice) return false;
  if (button->controlId != kClearFinishing) return true;
  for (WORD f : kFinishingControls)
    if (f == c->controlId) return true;
  return false;
}

// The controls of the page a reset button puts back: shown and available.
template <class Fn>
void ForResetControls(SETTING_CONTEXT* ctx, DIALOG_DESC* page, const CONTROL_DESC* button, Fn&& fn) {
  for (int i = 0; i < page->controlCount; ++i) {
    CONTROL_DESC* c = &page->controls[i];
    if (HiddenBits(c) || DisabledBits(c) || !ResetsControl(button, c)) continue;
    fn(c, ImgGetDefaultValue(ctx, WORD(c->item->id)));
  }
}

// A reset button none of whose controls the page shows could never put anything back: on a printer that
// lacks every finishing the finishing one would stand greyed for good. 1 then, 0 when one is shown, -1
// for a control that is no reset button.
int ResetsNothingShown(const DIALOG_DESC* page, const CONTROL_DESC* button) {
  if (!IsResetButton(page, button)) return -1;
  for (int i = 0; i < page->controlCount; ++i)
    if (!HiddenBits(&page->controls[i]) && ResetsControl(button, &page->controls[i])) return 0;
  return 1;
}

bool AtDefaults(SETTING_CONTEXT* ctx, DIALOG_DESC* page, const CONTROL_DESC* button) {
  bool all = true;
  ForResetControls(ctx, page, button, [&](CONTROL_DESC* c, DWORD value) { all = all && CtlGetValue(ctx, c) == value; });
  return all;
}

bool ResetInputChanged(SETTING_CONTEXT* ctx, DIALOG_DESC* page, const CONTROL_DESC* button) {
  bool changed = false;
  ForResetControls(ctx, page, button, [&](CONTROL_DESC* c, DWORD) { changed = changed || Changed(c->item); });
  return changed;
}

// A condition of the rule row or of any of its Item rows reads a changed setting. `which` 0 first, 1 second.
bool ConditionsUseChanges(SETTING_CONTEXT* ctx, void* node, int which) {
  IMG_REF row = ImgNodeRule(Ref(node));
  if (!row) return false;
  auto uses = [&](IMG_REF cells) {
    return cells && RuleExprUsesChangedSetting(ctx, reinterpret_cast<const void*>(uintptr_t(cells)));
  };
  if (uses(which ? DFC_GET(row, RULE_ROW, judgeB) : DFC_GET(row, RULE_ROW, judgeA))) return true;
  for (IMG_REF item = DFC_GET(row, RULE_ROW, items); item; item = ImgNext(item))
    if (uses(which ? DFC_GET(item, ITEM_ENTRY, judge2) : DFC_GET(item, ITEM_ENTRY, judge1))) return true;
  return false;
}

// A setting that choosing a preset brings back: one of the document's or the printer's, or one of the working
// values that a preset holds. The rest of the working values are the sheets' own (the tray a page edits, a
// name a dialog clears, the scratch text of a list): they change as a page or dialog is used, and choosing a
// preset would not put them back.
bool PresetMeasures(const ITEM_DESC& row) {
  return StgTypeBlock(row.type) != STG_BLOCK_WORK || (row.flags & STG_FLAG_LAYOUT) != 0;
}

// 2: a stored preset (0-15) stays selected only while no ordinary setting changed since it was chosen.
void MatchPreset(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  if (page->id == kMaintenancePage || page->id == kSavePresetDialog) return;
  int index = int(StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr)) - kPresetBase;
  if (index < 0 || index >= kPresets || StgGetValue(ctx, sid::rdmPresentUIMode, nullptr) != 0) return;
  if (ChangedId(ctx, sid::rdmPresetNo)) {
    // Just chosen: the preset's settings, as loaded and followed up, are what later changes leave.
    StgTakePresetBase(ctx);
    return;
  }
  if (page->id == kOptionPage && !PgFindByWindow(ctx, GetParent(Win(page->window)))) return;
  const CONTROL_DESC* comment = StgFindControlById(ctx, nullptr, kPresetCommentEdit);
  WORD commentId = comment && comment->item ? WORD(comment->item->id) : 0;
  ITEM_DICTIONARY* d = ctx->dictionary;
  for (int i = 0; i < d->count; ++i) {
    const ITEM_DESC& row = d->rows[i];
    if (!Changed(&row) || !PresetMeasures(row)) continue;
    WORD id = WORD(row.id);
    if (id == commentId || id == sid::wdmPresetName || id == sid::rdmUIModeChange || id == sid::rdmLogCode) continue;
    // A choice that was refused or answered back to where it stood changed nothing.
    if (StgIsValueAsAtPresetBase(ctx, &row)) continue;
    StgSetOptionValue(ctx, sid::rdmPresetNo, kPresetUnsaved);
    PgRefreshPresetControls(ctx);
    FmSelectPreset(ctx, -1);
    return;
  }
}

bool AnyMarked(SETTING_CONTEXT* ctx, const WORD* ids, int n) {
  for (int i = 0; i < n; ++i)
    if (ids[i] && ChangedId(ctx, ids[i])) return true;
  return false;
}

// A control whose content follows settings other than its own.
bool DependsOnChange(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* c) {
  if (IsResetButton(page, c) && ResetInputChanged(ctx, page, c)) return true;
  // Saving a preset needs its name: the button follows the name field.
  if (page->id == kMaintenancePage && c->controlId == kSavePreset && ChangedId(ctx, sid::wdmPresetName)) return true;
  if (const WORD* w = CtlGetExtraData(c, STG_EXTRA_SAMPLE); w && AnyMarked(ctx, w + 3, 6)) return true;
  if (const WORD* w = CtlGetExtraData(c, STG_EXTRA_PREVIEW)) {
    if (ChangedId(ctx, sid::rdmFuncSelectWaterMark)) return true;
    if (StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr) && AnyMarked(ctx, w + 1, 14)) return true;
  }
  if (StgGetValue(ctx, sid::rdmFuncSelectCopyProtect, nullptr)) {
    for (WORD id = 512; id <= 529; ++id)
      if (id != 521 && ChangedId(ctx, id)) return true;
  }
  static constexpr WORD kCustomSizes[] = {918, 919, 342, 343, 346, 347, 1167, 1168, 1163, 1164, 1165, 1166};
  if ((page->id == 1017 || page->id == 1041) && AnyMarked(ctx, kCustomSizes, 12)) return true;
  static constexpr WORD kTonerSave[] = {604, 605, 606};
  if (page->id == 4024 && AnyMarked(ctx, kTonerSave, 3)) return true;
  if (StgIsModelFeatureOn(ctx, 2, 0) && page->id == 4031 && ChangedId(ctx, sid::rdmLock000InfoBitNupKindAll))
    return true;
  return false;
}

// Length fields that come in a pair, one for millimetres and one for inches, bound to the same length:
// only those of the display unit are shown, as the other pair would repeat the same lengths.
constexpr WORD kCustomSizeDialog = 1017;
constexpr WORD kMillimetreFields[] = {2220, 2221, 2224, 2225};
constexpr WORD kInchFields[] = {2392, 2393, 2394, 2395};

bool ShowsTheOtherUnit(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* c) {
  if (page->id != kCustomSizeDialog) return false;
  const bool metric = StgIsMetric(ctx) != 0;
  for (WORD id : metric ? kInchFields : kMillimetreFields)
    if (id == c->controlId) return true;
  return false;
}

// The pair of fields that scale the length and the width apart: they serve the free scale only. Under zoom
// by percentage the one percentage field sets both (a width written there is the length too), so the
// pair beside it would only repeat it; without scaling nothing is scaled.
constexpr uint64_t kFreeScale = 3;  // rdmScaleType
struct ScalePairField {
  WORD page, control;
};
constexpr ScalePairField kScalePairFields[] = {{1001, 3325}, {1001, 3326}, {1002, 3336}, {1002, 3337}};

bool ScalesApartWithoutFreeScale(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* c) {
  for (const ScalePairField& f : kScalePairFields)
    if (f.page == page->id && f.control == c->controlId) return StgGetValue(ctx, sid::rdmScaleType, nullptr) != kFreeScale;
  return false;
}

// The job type dialog's fields: the user ID (not among these) for every job type the dialog is offered
// for, and the password or the names only of the job type that asks for them, by the job type's stored
// value, as its OK confirms the password and the driver's API and the job control hand them on. The
// choice is read here, not through rules on the fields' settings: the driver's API sets the same settings
// whatever the dialog shows.
constexpr WORD kJobTypeDialog = 1019;
struct JobTypeField {
  WORD control;
  DWORD jobType;  // the stored value of the job type that asks for it
};
constexpr DWORD kLocked = 1, kStoredPrint = 3, kMerge = 5, kPause = 8, kSave = 9, kPrintAndSave = 10;
constexpr JobTypeField kJobTypeFields[] = {{2245, kLocked},     {2533, kStoredPrint}, {2423, kStoredPrint},
                                           {2532, kStoredPrint}, {2243, kMerge},       {3058, kPause},
                                           {3059, kSave},        {3060, kSave},        {3107, kPrintAndSave},
                                           {3108, kPrintAndSave}};

// 1: a field of another job type, 0: one of the chosen job type, -1: not a job type field.
int NotOfTheJobType(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* c) {
  if (page->id != kJobTypeDialog) return -1;
  for (const JobTypeField& f : kJobTypeFields)
    if (f.control == c->controlId) return f.jobType != StgGetValue(ctx, sid::rdmPrnMethod, nullptr) ? 1 : 0;
  return -1;
}

// The first tab control of the page hides the controls of the tabs not selected.
bool HiddenByTab(DIALOG_DESC* page, const CONTROL_DESC* c) {
  for (int i = 0; i < page->controlCount; ++i) {
    const CONTROL_DESC& tab = page->controls[i];
    if (tab.kind != kKindTab) continue;
    const auto* groups = reinterpret_cast<const TAB_GROUPS*>(CtlGetExtraData(&tab, STG_EXTRA_TAB_GROUPS));
    if (!groups || !groups->rows || !tab.window) return false;
    LRESULT selected = SendMessageW(Win(tab.window), TCM_GETCURSEL, 0, 0);
    for (int t = 0; t < groups->count; ++t) {
      if (t == selected) continue;
      const TAB_GROUP_ROW& row = groups->rows[t];
      for (int k = 0; row.controlIds && k < row.count; ++k)
        if (row.controlIds[k] == c->controlId) return true;
    }
    return false;
  }
  return false;
}

// The marks of a control: the page's children that carry it but are not its own window.
HWND FirstMark(HWND pageWindow, const CONTROL_DESC* c) {
  for (HWND w = GetWindow(pageWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c) && GetDlgCtrlID(w) != c->controlId)
      return w;
  return nullptr;
}

void CreateMark(SETTING_CONTEXT* ctx, HWND pageWindow, CONTROL_DESC* c) {
  HWND control = Win(c->window);
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, pageWindow, reinterpret_cast<POINT*>(&r), 2);
  int x = int(r.left) - PG_MARK_SIZE;
  int y = int(r.bottom - r.top) > PG_MARK_SIZE ? int(r.top) : int(r.bottom) - PG_MARK_SIZE;
  HWND mark = CreateWindowExW(0, u"STATIC", u"", PG_MARK_STYLE, x < 0 ? 0 : x, y < 0 ? 0 : y, PG_MARK_SIZE,
                              PG_MARK_SIZE, pageWindow, nullptr, ctx->resourceLib, nullptr);
  if (!mark) return;
  SetWindowLongPtrW(mark, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
  CtlSubclassInfoMark(mark);
  // The mark stands over the end of the label before its control: it goes above the first window in the
  // order before the control that it overlaps, so that nothing is drawn over it and the tab order keeps
  // it just before its control.
  RECT m{};
  GetWindowRect(mark, &m);
  HWND above = control;
  for (HWND w = GetWindow(control, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    RECT r{};
    GetWindowRect(w, &r);
    if (w != mark && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) && r.left < m.right && m.left < r.right &&
        r.top < m.bottom && m.top < r.bottom)
      above = w;
  }
  HWND after = above == control ? control : GetWindow(above, GW_HWNDPREV);
  SetWindowPos(mark, after ? after : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void DestroyFirstMark(HWND pageWindow, const CONTROL_DESC* c) {
  if (HWND mark = FirstMark(pageWindow, c)) DestroyWindow(mark);
}

// 6i: the window's enabled state and the control's information mark.
void ApplyEnabledState(SETTING_CONTEXT* ctx, HWND pageWindow, CONTROL_DESC* c, int disabled) {
  HWND w = Win(c->window);
  bool enabled = IsWindowEnabled(w) != 0;
  if (enabled == !!disabled) {
    if (!(disabled && c->controlId == kStaysEnabled)) EnableWindow(w, disabled ? FALSE : TRUE);
    if (c->kind == kKindScrollBar) EnableScrollBar(w, SB_CTL, disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
    if (c->kind == kKindPresetList || c->kind == kKindOwnerList) InvalidateRect(w, nullptr, TRUE);
    if (HiddenBits(c)) {
      DestroyFirstMark(pageWindow, c);
    } else if (c->infoId || c->lockInfoId) {
      if (StgGetValue(ctx, sid::rdmOSKind, nullptr) == 1 || StgGetValue(ctx, sid::rdmOSKind, nullptr) == 2) {
        if (StgGetValue(ctx, sid::rdmNoPermission, nullptr) == 1 && StgGetValue(ctx, sid::rdmCallSrc, nullptr) == 1) {
          // An application without the right to change settings: no explanations are offered.
          c->infoId = 0;
          c->lockInfoId = 0;
          c->lockSettingId = 0;
          return;
        }
      }
      bool locked = CtlIsAdminLocked(ctx, c) != 0;
      if ((disabled && (c->infoId || (c->markFlags & kMarkLock))) || locked) {
        if (!locked || !FirstMark(pageWindow, c)) CreateMark(ctx, pageWindow, c);
      } else {
        DestroyFirstMark(pageWindow, c);
      }
    }
    return;
  }
  // A control its rules hide keeps no mark, locked or not: the mark would stand beside nothing.
  if (CtlIsAdminLocked(ctx, c) && !HiddenBits(c)) {
    if (!FirstMark(pageWindow, c)) CreateMark(ctx, pageWindow, c);
  } else if (!disabled || (!c->infoId && !(c->markFlags & kMarkLock))) {
    DestroyFirstMark(pageWindow, c);
  }
}

// The number field a spin bar steps, when it has one.
const CONTROL_DESC* SpunField(SETTING_CONTEXT* ctx, DIALOG_DESC* page, const CONTROL_DESC* c) {
  if ((c->kind != kKindScrollBar && c->kind != kKindSpinBarAlt) || !c->linkedId) return nullptr;
  const CONTROL_DESC* field = StgFindControlById(ctx, page, WORD(c->linkedId));
  return field && field->kind == kKindUnitEdit ? field : nullptr;
}

bool IsCombo(HWND w) {
  WCHAR cls[16] = {};
  GetClassNameW(w, cls, 16);
  return kvp::WEqualI(kvp::WView(cls), u"ComboBox");
}

// A page of a property sheet (its parent answers for the sheet's tab row), not a dialog of its own.
// A drop-down list without a single choice: it is greyed, so that it does not look like a choice to make.
// A preset list without a preset is greyed too, until the first preset is stored.
bool OffersNothing(HWND w, const CONTROL_DESC* c) {
  WCHAR cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (c->kind == kKindPresetList && kvp::WEqualI(kvp::WView(cls), u"ListBox"))
    return SendMessageW(w, LB_GETCOUNT, 0, 0) == 0;
  return kvp::WEqualI(kvp::WView(cls), u"ComboBox") && SendMessageW(w, CB_GETCOUNT, 0, 0) == 0;
}

// A read-only field that shows a setting's text (a version the printer reported, a user code): 1 when the
// setting holds no text on this printer, so the field is not shown as an empty box; -1 for any other control.
int ShowsNoText(SETTING_CONTEXT* ctx, const CONTROL_DESC* c, HWND w) {
  if (!c->item || !(GetWindowLongW(w, GWL_STYLE) & ES_READONLY)) return -1;
  const DWORD code = StgTypeCode(c->item->type);
  if (code != STG_TYPE_ANSI && code != STG_TYPE_WIDE) return -1;
  const ITEM_DESC* row = StgFindItem(ctx, WORD(c->item->id));
  if (!row) return -1;
  std::u16string text(StgTypeLength(row->type) + 2, u'\0');
  StgGetString(ctx, row, text.data());
  return text[0] ? 0 : 1;
}

// A scroll bar or minus/plus bar of a setting without a range from the printer's data, its own or its
// number field's: its thumb could not stand where the value stands.
bool BarWithoutRange(const DIALOG_DESC* page, const CONTROL_DESC* c) {
  if ((c->kind != kKindRangeBar && c->kind != kKindPlusMinusBar) || !c->item) return false;
  CTL_NUMERIC rec{};
  return !CtlGetBarRecord(page, c, &rec);
}

// A button that steps other bars of the page (the colour balance's all-colours steps): -1 for any other
// control; 1 when none of its bars is shown, for its click would change values no one sees.
int StepsNothingShown(const DIALOG_DESC* page, const CONTROL_DESC* c) {
  if (c->kind != kKindButton) return -1;
  const auto* rec = reinterpret_cast<const STEP_RECORD*>(CtlGetExtraData(c, STG_EXTRA_STEP_RECORD));
  if (!rec || !rec->rows) return -1;
  for (int i = 0; i < rec->count; ++i)
    for (int k = 0; k < page->controlCount; ++k)
      if (page->controls[k].controlId == rec->rows[i].controlId && !HiddenBits(&page->controls[k])) return 0;
  return 1;
}

bool InSheet(HWND pageWindow) {
  // A dialog opened from a page is a window of its own, owned by the sheet: only a child window is a page.
  if (!(GetWindowLongW(pageWindow, GWL_STYLE) & WS_CHILD)) return false;
  HWND parent = GetParent(pageWindow);
  return parent && SendMessageW(parent, PSM_GETTABCONTROL, 0, 0) != 0;
}

// A tray row's text names the tray it shows (its painter draws the paper after it).
void ShowTrayName(HWND w, const WCHAR* name) {
  WCHAR now[kTrayNameChars] = {};
  GetWindowTextW(w, now, kTrayNameChars);
  if (name[0] && kvp::WView(name) != kvp::WView(now)) SetWindowTextW(w, name);
}

void LayOutControl(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* c, int full, int dirty) {
  HWND pageWindow = Win(page->window);
  if (!c->window) c->window = GetDlgItem(pageWindow, c->controlId);
  if (!c->window) return;
  HWND w = Win(c->window);
  // Every row of a preset list draws its preset over the sheet's settings that presets do not carry (the
  // paper size among them): a change of the settings shows on every row, not the chosen one alone.
  if ((full || dirty) && c->kind == kKindPresetList && IsWindowVisible(w)) InvalidateRect(w, nullptr, FALSE);
  DWORD changeWord = StgGetChangeFlags(ctx);
  DWORD classes = c->flags & STG_CONTROL_REFRESH_MASK;
  if (classes & changeWord) {
    CtlInitControl(ctx, page, c);
    StgClearChangeFlags(ctx, classes & changeWord);
  } else if (CtlDisabledInputChanged(ctx, page, c) || CtlHiddenInputChanged(ctx, c)) {
    if (c->kind >= kKindFirstList && c->kind <= kKindLastList && !(c->flags & STG_CONTROL_NO_REBUILD) &&
        !(c->markFlags & kMarkRebuilt))
      CtlInitControl(ctx, page, c);
  } else if (!full && !(c->item && ChangedId(ctx, WORD(c->item->id)))) {
    RECT update{};
    bool painted = GetUpdateRect(w, &update, FALSE) != 0;
    if (!DependsOnChange(ctx, page, c) && c->controlId != kAlwaysChecked && !painted) return;
  }
  c->markFlags &= ~kMarkRebuilt;
  if (c->ruleNode) {
    int hidden = CtlIsExcluded(ctx, c->ruleNode, c->controlId);
    if (!hidden && HiddenByTab(page, c)) hidden = 1;
    // The label of a tray this printer lacks is not shown.
    if (!hidden && CtlTrayLabelIndex(c->controlId) >= 0) {
      WCHAR name[kTrayNameChars] = {};
      if (CtlTrayOfLabel(ctx, page, c, name, kTrayNameChars) < 0) hidden = 1;
      else ShowTrayName(w, name);
    }
    if (!hidden && ShowsNoText(ctx, c, w) == 1) hidden = 1;
    SetHidden(c, hidden);
  } else if (int empty = ShowsNoText(ctx, c, w); empty >= 0) {
    SetHidden(c, empty);
  } else if (c->kind == kKindPicture || c->controlId == kCopyGuardCaption || c->controlId == kAlwaysHiddenCheck) {
    // A picture draws the pictures of its data node: without one it would be an empty frame. The
    // always hidden tick has no setting: without a node it would still be shown and keep nothing.
    SetHidden(c, 1);
  } else if (c->kind == kKindUnitEdit && !c->item) {
    // A number field that no setting of this printer backs could neither show a value nor keep one
    // typed into it.
    SetHidden(c, 1);
  } else if (c->kind == kKindRadio && !c->item) {
    // A radio button that neither a setting nor a data node stands behind could neither show a choice nor
    // keep one: its group would stand with nothing chosen.
    SetHidden(c, 1);
  } else if (const CONTROL_DESC* field = SpunField(ctx, page, c)) {
    // A spin bar goes with the number field it steps.
    SetHidden(c, field->item ? 0 : 1);
  } else if (IsCombo(w)) {
    // A drop-down list that the printer's data does not describe and that nothing filled has no choice
    // to offer: it is not shown at all, rather than as an empty box, until something fills it.
    SetHidden(c, SendMessageW(w, CB_GETCOUNT, 0, 0) == 0 ? 1 : 0);
  } else if (int tray = CtlTrayLabelIndex(c->controlId); tray >= 0) {
    // A row shows one of this printer's trays by its name; a row without one (a tray not built in or not
    // installed) is not shown.
    WCHAR name[kTrayNameChars] = {};
    tray = CtlTrayOfLabel(ctx, page, c, name, kTrayNameChars);
    SetHidden(c, tray < 0 ? 1 : 0);
    ShowTrayName(w, name);
  }
  if (int other = NotOfTheJobType(ctx, page, c); other >= 0) SetHidden(c, other);
  if (int none = FmLockOffersNoChoice(ctx, page, c); none >= 0) SetHidden(c, none || (c->ruleNode && HiddenBits(c)));
  // A length field of the other unit is not shown, whether or not the printer's data describes it.
  if (ShowsTheOtherUnit(ctx, page, c)) SetHidden(c, 1);
  if (ScalesApartWithoutFreeScale(ctx, page, c)) SetHidden(c, 1);
  // A button whose program is missing would open nothing and change nothing.
  if (c->markFlags & PG_MARK_NO_PROGRAM) SetHidden(c, 1);
  if (BarWithoutRange(page, c)) SetHidden(c, 1);
  if (int none = StepsNothingShown(page, c); none >= 0) SetHidden(c, none || (c->ruleNode && HiddenBits(c)));
  if (int none = ResetsNothingShown(page, c); none >= 0) SetHidden(c, none || (c->ruleNode && HiddenBits(c)));
  if (StgIsFeatureBitSet(10) && StgIsModelFeatureOn(ctx, 4, 0)) {
    STG_CONTROL_EVENT_ARG arg{page, reinterpret_cast<uint64_t>(c), 0, 0};
    StgBroadcastModuleEvent(ctx, kEventLayoutControl, &arg);
  }
  // The pack installation shows the option page without a way to cancel it.
  if (page->id == kOptionPage && c->controlId == IDCANCEL && InstPackInstallRunning(ctx)) SetHidden(c, 1);
  // A page inside a sheet closes with the sheet's buttons: its own OK and Cancel serve it only as a dialog.
  if ((c->controlId == IDOK || c->controlId == IDCANCEL) && InSheet(pageWindow)) SetHidden(c, 1);
  int disabled = HiddenBits(c) ? 1 : CtlEvalDisabled(ctx, page, c);
  SetDisabled(c, disabled);
  ApplyEnabledState(ctx, pageWindow, c, disabled || OffersNothing(w, c));
  bool visible = IsWindowVisible(w) != 0;
  if (visible == !!HiddenBits(c)) ShowWindow(w, HiddenBits(c) ? SW_HIDE : SW_SHOW);
  if (!HiddenBits(c) || (c->flags & STG_CONTROL_DOTS_LENGTH)) {
    if (c->kind != kKindScrollBar || !disabled) CtlRefreshControl(ctx, page, c);
  }
}

// A label (a static without a row of its own) names the control that follows it in the template: it is
// shown and hidden, and greyed, with that control, so no label stays behind a control its rules hid.
// The name a label gives a length unit in brackets: the region's unit string (" mm", " in.", " インチ")
// without its blanks and full stop.
std::u16string UnitName(SETTING_CONTEXT* ctx, bool metric) {
  WCHAR text[32] = {};
  CfgLoadString(ctx, metric ? kMillimetreString : kInchString, text, 32, 0);
  std::u16string name(kvp::WView(text));
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
  size_t at = name.find_first_not_of(u' ');
  name = at == std::u16string::npos ? std::u16string() : name.substr(at);
  return name.empty() ? std::u16string(metric ? u"mm" : u"in") : name;
}

// A label that names its length field's unit, "(mm)" or "(in)" (or the region's own name of the inch),
// names the unit the fields show now in the region's words: the display unit follows the printer's region
// and can be switched while the dialog is open.
void ShowDisplayUnit(SETTING_CONTEXT* ctx, HWND label) {
  WCHAR buf[128] = {};
  GetWindowTextW(label, buf, 128);
  std::u16string text(kvp::WView(buf));
  if (text.find(u'(') == std::u16string::npos) return;
  const std::u16string want = u"(" + UnitName(ctx, StgIsMetric(ctx) != 0) + u")";
  for (const std::u16string& name : {std::u16string(u"mm"), std::u16string(u"in"), UnitName(ctx, false)}) {
    const size_t at = text.find(u"(" + name + u")");
    if (at == std::u16string::npos) continue;
    if (text.compare(at, name.size() + 2, want) == 0) return;
    text.replace(at, name.size() + 2, want);
    SetWindowTextW(label, text.c_str());
    return;
  }
}

// A frame of a setting's controls that shows none of them is not shown either: an empty frame with the
// setting's name offers nothing. Nor is a frame that shows one field of those it names ("Copies and scale"
// around the copies alone): the field's own label names it, and the frame's caption would name what is not
// there. A frame its rules hide stays hidden; one without rules comes back with the controls shown inside it.
void HideEmptyFrames(DIALOG_DESC* page) {
  HWND pageWindow = Win(page->window);
  for (int i = 0; i < page->controlCount; ++i) {
    CONTROL_DESC* frame = &page->controls[i];
    HWND f = Win(frame->window);
    if (!f || (GetWindowLongW(f, GWL_STYLE) & 0xF) != BS_GROUPBOX) continue;
    const bool shown = (GetWindowLongW(f, GWL_STYLE) & WS_VISIBLE) != 0;
    if (!shown && (frame->ruleNode || !HiddenBits(frame))) continue;
    WCHAR cls[8] = {};
    GetClassNameW(f, cls, 8);
    if (!kvp::WEqualI(kvp::WView(cls), u"Button")) continue;
    RECT box{};
    GetWindowRect(f, &box);
    int fields = 0;  // the controls shown inside it but labels and a field's spin bar
    for (HWND w = GetWindow(pageWindow, GW_CHILD); w && fields < 2; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == f || !(GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE)) continue;
      RECT r{};
      GetWindowRect(w, &r);
      if (r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom) continue;
      WCHAR name[16] = {};
      GetClassNameW(w, name, 16);
      if (!kvp::WEqualI(kvp::WView(name), u"Static") && !kvp::WEqualI(kvp::WView(name), u"ScrollBar")) ++fields;
    }
    SetHidden(frame, fields < 2);
    if (shown == (fields < 2)) ShowWindow(f, fields < 2 ? SW_HIDE : SW_SHOW);
  }
}

void TieLabels(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  HWND pageWindow = Win(page->window);
  for (HWND w = GetWindow(pageWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    // A static with an id but no rules of its own is a label too: it names the next control that has
    // rules, past the plain labels between them.
    const CONTROL_DESC* own = WORD(GetDlgCtrlID(w)) != 0xFFFF ? StgFindControlById(ctx, page, WORD(GetDlgCtrlID(w))) : nullptr;
    if (WORD(GetDlgCtrlID(w)) != 0xFFFF && (!own || own->ruleNode || own->window != w)) continue;
    // A tray label is a row of its own, shown by its tray; a picture and the copy guard's caption name
    // nothing: without a data node they stay hidden rather than standing beside the next control.
    if (own && (CtlTrayLabelIndex(own->controlId) >= 0 || own->kind == kKindPicture || own->controlId == kCopyGuardCaption))
      continue;
    WCHAR cls[8] = {};
    GetClassNameW(w, cls, 8);
    bool isStatic = cls[6] == 0;
    for (int k = 0; k < 6; ++k) isStatic = isStatic && (cls[k] | 0x20) == u"static"[k];
    HWND next = isStatic ? GetWindow(w, GW_HWNDNEXT) : nullptr;
    while (own && next && WORD(GetDlgCtrlID(next)) == 0xFFFF) next = GetWindow(next, GW_HWNDNEXT);
    WORD nextId = next ? WORD(GetDlgCtrlID(next)) : 0;
    const CONTROL_DESC* named = nextId && nextId != 0xFFFF ? StgFindControlById(ctx, page, nextId) : nullptr;
    // Only a field that shows its length in the display unit has its label name that unit: another field
    // shows the data's own number, whose unit the label names as it stands.
    if (isStatic && named && named->window == next && CtlIsLengthControl(named)) ShowDisplayUnit(ctx, w);
    if (!named || named->window != next || (own && !named->ruleNode)) continue;
    bool show = !HiddenBits(named), shown = (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != show) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
    // A label is greyed with the field it names, so that a field its switch turns off reads as off.
    if (isStatic && (IsWindowEnabled(w) != 0) != (IsWindowEnabled(next) != 0))
      EnableWindow(w, IsWindowEnabled(next) ? TRUE : FALSE);
  }
}

// The control an information mark of the page stands beside.
HWND MarkLeader(void* cookie, HWND child) {
  auto* page = static_cast<DIALOG_DESC*>(cookie);
  auto* owner = reinterpret_cast<const CONTROL_DESC*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  if (!owner || owner < page->controls || owner >= page->controls + page->controlCount) return nullptr;
  return GetDlgCtrlID(child) != owner->controlId ? Win(owner->window) : nullptr;
}

// 9: the focus goes to the first enabled window from the one that had it, in z-order.
void RepairFocus(HWND focus) {
  if (!focus) return;
  HWND w = focus;
  for (int wraps = 0; wraps < 2;) {
    if (IsWindowEnabled(w)) {
      if (w != focus) SetFocus(w);
      return;
    }
    HWND next = GetWindow(w, GW_HWNDNEXT);
    if (!next) {
      next = GetWindow(w, GW_HWNDFIRST);
      ++wraps;
    }
    if (!next || next == focus) return;
    w = next;
  }
}

// Buttons that change or delete the stored profile chosen in the profile list: greyed while none is
// chosen, and while the entry chosen is one of the printer's own matching modes, which are not stored
// profiles and can be neither changed nor deleted.
struct ChosenEntryButton {
  WORD dialog, button, list;
};
constexpr ChosenEntryButton kChosenEntryButtons[] = {{4010, 3308, 2256}, {4010, 3309, 2256}};

bool ActsOnNothingChosen(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* c) {
  for (const ChosenEntryButton& b : kChosenEntryButtons) {
    if (b.dialog != page->id || b.button != c->controlId) continue;
    HWND list = page->window ? GetDlgItem(Win(page->window), b.list) : nullptr;
    return !list || SendMessageW(list, CB_GETCURSEL, 0, 0) < 0 || StgGetSelectedCmmProfile(ctx) < 0;
  }
  return false;
}

}  // namespace

int PgRunResetButton(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button) {
  if (!ctx || !page || !button || !IsResetButton(page, button)) return 0;
  std::vector<std::pair<CONTROL_DESC*, DWORD>> changes;
  ForResetControls(ctx, page, button, [&](CONTROL_DESC* c, DWORD value) {
    if (CtlGetValue(ctx, c) != value) changes.emplace_back(c, value);
  });
  // Each value goes back through the rules, as if the user had chosen it.
  for (auto& [c, value] : changes)
    if (CtlGetValue(ctx, c) != value) DlgSetControlValue(ctx, page, c, value);
  PgLayoutPage(ctx, page, 1);
  return 1;
}


int CtlIsExcluded(SETTING_CONTEXT* ctx, void* node, WORD controlId) {
  if (!node) return 0;
  if (controlId == kAlwaysHiddenCheck) return 1;
  if (RuleIsOptionExcluded(ctx, Ref(node), 0)) return 1;
  return IsPickNode(node) && RuleIsOptionExcluded(ctx, Ref(node), controlId) ? 1 : 0;
}

namespace {

// A radio button stands in its group (the buttons of the page with its key) for one value of the group's
// setting: the group shows a choice while the setting holds a value one of its buttons stands for.
bool GroupShowsAChoice(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* radio) {
  if (!radio->item) return false;
  const WORD chosen = WORD(CtlGetValue(ctx, radio));
  for (int i = 0; i < page->controlCount; ++i) {
    const CONTROL_DESC& c = page->controls[i];
    if (c.kind == kKindRadio && c.key == radio->key && c.controlId == chosen) return true;
  }
  return false;
}

// A radio button that neither the printer's data (no node, or a node that is no choice of values, such as
// a switch) nor a module describes, in a group that shows no choice: the setting holds a value none of
// its buttons stands for, or it has no setting at all. Nothing says which values the printer takes, so
// choosing one is not offered.
bool IsUndescribedRadio(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* c) {
  return page && c->kind == kKindRadio && (!c->ruleNode || !IsPickNode(c->ruleNode)) &&
         !GroupShowsAChoice(ctx, page, c);
}

}  // namespace

int CtlEvalDisabled(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!control) return 0;
  WORD before = control->state;
  MODULE_CONTROL_STATE_ARG arg{control, page, 0};
  StgBroadcastModuleEvent(ctx, kEventControlState, &arg);
  int result;
  if (arg.handled) {
    result = DisabledBits(control);
  } else if (!control->ruleNode) {
    // No module greys it this time and no rule can: a control greyed before comes back, unless it is a
    // reset button with nothing left to put back, or a radio button nothing describes.
    result = page && IsResetButton(page, control) && AtDefaults(ctx, page, control) ? 1 : 0;
    if (!result && IsUndescribedRadio(ctx, page, control)) result = 1;
  } else {
    result = RuleEvalSecondCondition(ctx, Ref(control->ruleNode), 0) ? 1 : 0;
    if (!result && IsPickNode(control->ruleNode))
      result = RuleEvalSecondCondition(ctx, Ref(control->ruleNode), control->controlId) ? 1 : 0;
    if (!result && page && ActsOnNothingChosen(ctx, page, control)) result = 1;
    if (!result && IsUndescribedRadio(ctx, page, control)) result = 1;
  }
  // What an administrator locked is greyed: the sheet offers no change that the lock would take back.
  if (!result && !arg.handled && CtlIsAdminLocked(ctx, control) == 1) result = 1;
  control->state = WORD((control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | (before & STG_CONTROL_STATE_DISABLED_MASK));
  return result;
}

int DlgOffersNothingToSet(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog) {
  if (!ctx || !dialog || dialog->controlCount <= 0) return 0;
  bool names = false;  // a dialog of plain texts (a message, a version) is what it shows
  for (int i = 0; i < dialog->controlCount; ++i) {
    CONTROL_DESC* c = &dialog->controls[i];
    if (!c->key && !c->item) continue;
    names = true;
    if (c->kind == kKindScrollBar || c->kind == kKindSpinBarAlt) continue;
    if (IsUndescribedRadio(ctx, dialog, c) && CtlEvalDisabled(ctx, dialog, c)) continue;
    if (!c->ruleNode || !CtlIsExcluded(ctx, c->ruleNode, c->controlId)) return 0;
  }
  return names ? 1 : 0;
}

int RuleExprUsesChangedSetting(SETTING_CONTEXT* ctx, const void* cells) {
  if (!ctx || !cells) return 0;
  IMG_REF c = Ref(cells);
  for (int n = 0; n < kMaxCells; ++n, c += sizeof(dfc::RULE_CELL)) {
    WORD kind = DFC_GET(c, RULE_CELL, kind), value = DFC_GET(c, RULE_CELL, value);
    if (kind == dfc::kCellOperator && value == dfc::kOpEnd) return 0;
    if (kind == dfc::kCellSetting && ChangedId(ctx, value)) return 1;
    if (kind != dfc::kCellSetting && kind != dfc::kCellConstant && kind != dfc::kCellOperator &&
        kind != dfc::kCellGroupEnd)
      return 0;
  }
  return 0;
}

int CtlHiddenInputChanged(SETTING_CONTEXT* ctx, CONTROL_DESC* c) {
  if (!c || !c->ruleNode || !ImgNodeRule(Ref(c->ruleNode))) return 0;
  if (CtlIsExcluded(ctx, c->ruleNode, c->controlId) != HiddenBits(c)) return 1;
  return ConditionsUseChanges(ctx, c->ruleNode, 0) ? 1 : 0;
}

int CtlDisabledInputChanged(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* c) {
  if (!c || !c->ruleNode || !ImgNodeRule(Ref(c->ruleNode))) return 0;
  if (CtlEvalDisabled(ctx, page, c) != DisabledBits(c)) return 1;
  return ConditionsUseChanges(ctx, c->ruleNode, 1) ? 1 : 0;
}

int RuleEvalLockConditionOfRow(const void* ruleRow, WORD option, SETTING_CONTEXT* ctx) {
  IMG_REF row = Ref(ruleRow);
  if (!row) return 0;
  IMG_REF cells;
  if (option == 0) {
    cells = DFC_GET(row, RULE_ROW, judgeC);
  } else {
    IMG_REF item = RuleFindItemRow(row, option);
    if (!item) return 0;
    cells = DFC_GET(item, ITEM_ENTRY, judge3);
  }
  return cells && RuleEvalExpression(cells, ctx) ? 1 : 0;
}

int RuleEvalLockCondition(void* node, WORD option, SETTING_CONTEXT* ctx) {
  IMG_REF row = ImgNodeRule(Ref(node));
  return RuleEvalLockConditionOfRow(reinterpret_cast<const void*>(uintptr_t(row)), option, ctx);
}

int CtlIsAdminLocked(SETTING_CONTEXT* ctx, CONTROL_DESC* c) {
  if (!c || !StgIsModelFeatureOn(ctx, 2, 0) || !c->lockInfoId) return 0;
  if (IMG_REF row = ImgNodeRule(Ref(c->ruleNode))) {
    IMG_REF item = RuleFindItemRow(row, c->controlId);
    if (item && DFC_GET(item, ITEM_ENTRY, judge3)) return RuleEvalExpression(DFC_GET(item, ITEM_ENTRY, judge3), ctx) ? 1 : 0;
    if (DFC_GET(row, RULE_ROW, judgeC)) return RuleEvalExpression(DFC_GET(row, RULE_ROW, judgeC), ctx) ? 1 : 0;
  }
  return c->lockSettingId && StgGetValue(ctx, WORD(c->lockSettingId), nullptr) != 0 ? 1 : 0;
}

void PgLayoutPage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, int full) {
  if (!ctx || !ctx->work || !ctx->dictionary || !page || !page->window) return;
  SHEET_WORK& s = ctx->work->sheet;
  if (s.pageInitialising || s.layoutGuard) return;
  HWND focus = GetFocus();
  s.layoutGuard = 1;
  MatchPreset(ctx, page);
  int dirty = ctx->work->storeModified ? 1 : 0;
  ctx->work->storeModified = 0;
  ITEM_DICTIONARY* d = ctx->dictionary;
  bool others = false;
  for (int i = 0; i < d->count && !others; ++i) others = i != kCopiesRow && Changed(&d->rows[i]);
  if (!others) dirty = 0;
  if (ChangedId(ctx, sid::dmOrientation)) PgRefreshLayoutCombos(ctx);
  if (full)
    for (int i = 0; i < d->count; ++i) StgSetChangeState(ctx, &d->rows[i], STG_FLAG_CHANGED);
  // A reset button follows what the others show: it is laid out once they are hidden or shown.
  for (bool resets : {false, true})
    for (int i = 0; i < page->controlCount; ++i)
      if (IsResetButton(page, &page->controls[i]) == resets) LayOutControl(ctx, page, &page->controls[i], full, dirty);
  HideEmptyFrames(page);
  TieLabels(ctx, page);
  PgCloseUpHidden(Win(page->window), MarkLeader, page);
  for (int i = 0; i < d->count; ++i) StgSetChangeState(ctx, &d->rows[i], 0);
  HWND pageWindow = Win(page->window);
  for (HWND w = GetWindow(pageWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    auto* owner = reinterpret_cast<const CONTROL_DESC*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (owner && owner >= page->controls && owner < page->controls + page->controlCount &&
        GetDlgCtrlID(w) != owner->controlId)
      InvalidateRect(w, nullptr, FALSE);
  }
  RepairFocus(focus);
  s.layoutGuard = 0;
}
