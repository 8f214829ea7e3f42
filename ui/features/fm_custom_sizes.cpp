// Custom paper sizes: the commands of the custom-size dialogs (control bindings, length/width order,
// source tray, storing the edited entry), the display-unit switch and the application of a chosen
// paper to the source geometry and the DEVMODE.
#include "features/fm_custom_sizes.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/free_size.h"
#include "driverdata/dfc_image.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "config/resource_strings.h"
#include "kvplat/controls.h"
#include "kvplat/paint.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/free_size_module.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"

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

// A length or width field the printer's data does not describe (a spare of its group, without a rule node)
// stays unbound: bound, it would be shown beside the live field with the same length in dots.
void BindInputControls(SETTING_CONTEXT* ctx, bool paper) {
  for (const Binding& b : kBindings) {
    const ITEM_DESC* row = StgFindItem(ctx, paper ? b.paper : b.print);
    const bool lengths = b.paper == sid::rdmPaperFreeSizeLength || b.paper == sid::rdmPaperFreeSizeWidth;
    for (WORD id = b.first; id <= b.last; ++id)
      if (CONTROL_DESC* c = StgFindControlById(ctx, nullptr, id)) c->item = !lengths || c->ruleNode ? row : nullptr;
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

// The one-off paper size when the unit dialog's OK takes another display unit than the one the dialog
// opened with. A unit is a way of showing a size: the size stays the dots it is, which each unit shows
// again as typed (a length typed in millimetres comes back to the tenth, one typed in inches to the
// hundredth, through any number of switches), and the fields show it converted. Only the inch values are
// brought in line with those dots, as every road brings them: a size typed in millimetres has left them
// as they were.
void SwitchUnit(SETTING_CONTEXT* ctx, const FM_CUSTOM_SIZE_DATA* data) {
  if (!data || !data->unitAtOpen) return;
  DWORD unit = (DWORD)Val(ctx, sid::rdmDspUnit);
  if ((unit & 0xFF) == ((data->unitAtOpen - 1) & 0xFF)) return;
  if ((DWORD)(int32_t)Val(ctx, sid::dmPaperSize) != kCustomPaper || Val(ctx, sid::wdmInputFreeSizeType) != 1)
    return;
  StgKeepOneOffInchSize(ctx);
}

// ---- The list dialog (1017) and the input dialog (1041).

constexpr WORD kEntryList = 2364, kEntryTray = 2217, kEntryDefaults = 2227, kFirstEntryName = 109;
constexpr WORD kListEdits[] = {2220, 2224, 2365, 2392, 2394, 2398, 2400};
constexpr WORD kListSpins[] = {2221, 2225, 2393, 2395, 2399, 2401};
constexpr WORD kListOrientations[] = {2679, 2680};
constexpr WORD kInputEdits[] = {2682, 2683, 2684, 2689, 2690, 2691};
constexpr WORD kInputSpins[] = {2685, 2686, 2687, 2692, 2693, 2694};
constexpr WORD kInputInchControls[] = {2697, 2701, 2702, 2704};
constexpr int kTextChars = 1025;

template <size_t N>
bool OneOf(const WORD (&ids)[N], WORD id) {
  return std::find(ids, ids + N, id) != ids + N;
}

HWND WindowOf(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }

// A command from this very control, with one of the notifications.
bool CommandOf(const CONTROL_DESC* c, UINT message, UINT_PTR wParam, WORD code1, WORD code2) {
  return message == WM_COMMAND && LOWORD(wParam) == c->controlId && (HIWORD(wParam) == code1 || HIWORD(wParam) == code2);
}
bool ScrollFromItself(const CONTROL_DESC* c, UINT message, LONG_PTR lParam) {
  return message == WM_VSCROLL && c->window && reinterpret_cast<HWND>(lParam) == WindowOf(c);
}

int SlotCount(SETTING_CONTEXT* ctx) {
  int n = CfgGetFreeSizeSlotCount(ctx);
  return n > 0 ? n : 0;
}

// The entry the list dialog edits, kept inside the slots.
int CurrentEntry(SETTING_CONTEXT* ctx) {
  int n = SlotCount(ctx), c = ctx->work ? ctx->work->freeSizeCurrent : 0;
  return c >= 0 && c < n ? c : 0;
}
void SetCurrentEntry(SETTING_CONTEXT* ctx, int entry) {
  if (ctx->work && entry >= 0 && entry < SlotCount(ctx)) ctx->work->freeSizeCurrent = entry;
}

HWND EntryList(DIALOG_DESC* page) {
  CONTROL_DESC* list = nullptr;
  for (int i = 0; page && i < page->controlCount && !list; ++i)
    if (page->controls[i].controlId == kEntryList) list = &page->controls[i];
  return WindowOf(list);
}

// After an edit or a spin: the list shows the current entry and the slot holds what the dialog shows.
int ListTail(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  HWND list = EntryList(page);
  const int current = CurrentEntry(ctx);
  if (list) SendMessageW(list, LB_SETCURSEL, WPARAM(current), 0);
  CfgStoreFreeSizeSlot(ctx, current);
  if (list) InvalidateRect(list, nullptr, TRUE);
  return 1;
}

void InitEntryList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  HWND list = WindowOf(control);
  if (!list) return;
  const int slots = SlotCount(ctx);
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) != slots) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < slots; ++i) {
      WCHAR text[kTextChars] = {};
      CfgLoadString(ctx, DWORD(kFirstEntryName + i), text, kTextChars - 1, 1);
      LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at >= 0) SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(kFirstEntryName + i));
    }
  }
  SetCurrentEntry(ctx, 0);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  CfgSelectFreeSizeSlot(ctx, 0);
  CtlRunCommand(ctx, page, control, MAKEWPARAM(kEntryList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void DrawEntry(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, const DRAWITEMSTRUCT* di) {
  if (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    COLORREF text, back;
    if (control->state & STG_CONTROL_STATE_DISABLED_MASK) {
      text = GetSysColor(COLOR_GRAYTEXT), back = GetSysColor(COLOR_BTNFACE);
    } else if (int(di->itemData) - kFirstEntryName == CurrentEntry(ctx)) {
      text = GetSysColor(COLOR_HIGHLIGHTTEXT), back = GetSysColor(COLOR_HIGHLIGHT);
    } else {
      text = GetSysColor(COLOR_WINDOWTEXT), back = GetSysColor(COLOR_WINDOW);
    }
    const COLORREF oldText = SetTextColor(di->hDC, text);
    const COLORREF oldBack = SetBkColor(di->hDC, back);
    WCHAR name[kTextChars] = {};
    CfgLoadString(ctx, DWORD(di->itemData), name, kTextChars - 1, 1);
    int n = int(std::char_traits<char16_t>::length(name));
    // The row reads "name (size)": the size the text carries at its end stands apart from the name.
    for (int i = n - 1; i > 0; --i) {
      if (name[i] != u'(') continue;
      if (name[i - 1] != u' ' && n + 1 < kTextChars) {
        std::char_traits<char16_t>::move(name + i + 1, name + i, size_t(n - i + 1));
        name[i] = u' ';
        ++n;
      }
      break;
    }
    SIZE size{};
    GetTextExtentPoint32W(di->hDC, name, n, &size);
    const int y = int(di->rcItem.top + (di->rcItem.bottom - di->rcItem.top - size.cy) / 2);
    ExtTextOutW(di->hDC, int(di->rcItem.left), y, ETO_OPAQUE | ETO_CLIPPED, &di->rcItem, name, UINT(n), nullptr);
    SetBkColor(di->hDC, oldBack);
    SetTextColor(di->hDC, oldText);
  }
  if ((di->itemAction & ODA_FOCUS) || (di->itemState & ODS_FOCUS)) DrawFocusRect(di->hDC, &di->rcItem);
}

// A newly chosen entry: the one left is stored, the chosen one loaded.
void ChooseEntry(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT_PTR wParam, LONG_PTR lParam) {
  CtlRunCommand(ctx, page, control, wParam, lParam);
  CfgStoreFreeSizeSlot(ctx, CurrentEntry(ctx));
  LRESULT chosen = SendMessageW(WindowOf(control), LB_GETCURSEL, 0, 0);
  SetCurrentEntry(ctx, int(chosen));
  CfgSelectFreeSizeSlot(ctx, CurrentEntry(ctx));
  CtlRunCommand(ctx, page, control, wParam, lParam);
  InvalidateRect(WindowOf(control), nullptr, TRUE);
  PgLayoutPage(ctx, page, 0);
}

// The model's ten entries back, each stored through the edited entry; then the first one is edited.
void ResetEntries(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button, UINT_PTR wParam, LONG_PTR lParam) {
  FmLoadCustomSizeDefaults(ctx);
  for (int slot = 0; slot < SlotCount(ctx); ++slot) {
    CfgSelectFreeSizeSlot(ctx, slot);
    CtlRunCommand(ctx, page, button, wParam, lParam);
    SetCurrentEntry(ctx, slot);
    CfgStoreFreeSizeSlot(ctx, slot);
  }
  HWND list = EntryList(page);
  if (list) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetCurrentEntry(ctx, int(SendMessageW(list, LB_GETCURSEL, 0, 0)));
  }
  CfgSelectFreeSizeSlot(ctx, CurrentEntry(ctx));
  if (list) InvalidateRect(list, nullptr, TRUE);
  PgLayoutPage(ctx, page, 0);
}

int FmCustomSizeListMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                            UINT_PTR wParam, LONG_PTR lParam) {
  const WORD id = control->controlId;
  if (id == kEntryList) {
    switch (message) {
      case DLG_HOOK_INIT_CONTROL:
        InitEntryList(ctx, page, control);
        return 0;  // the list keeps its own window procedure for the focus messages
      case WM_DRAWITEM: {
        auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (wParam != id || !di || !di->hDC) return 0;
        DrawEntry(ctx, control, di);
        return 1;
      }
      case WM_COMMAND:
        if (!CommandOf(control, message, wParam, LBN_SELCHANGE, LBN_SELCHANGE)) return 0;
        ChooseEntry(ctx, page, control, wParam, lParam);
        return 1;
      case WM_SETFOCUS: {
        SendMessageW(WindowOf(control), LB_SETCURSEL, WPARAM(CurrentEntry(ctx)), 0);
        HWND dialog = static_cast<HWND>(page->window);
        SendMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(dialog, WM_LBUTTONUP, 0, 0);
        return 1;
      }
      case WM_KILLFOCUS:
        return 1;
      default:
        return 0;
    }
  }
  if (OneOf(kListEdits, id) && CommandOf(control, message, wParam, EN_KILLFOCUS, EN_CHANGE)) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    return ListTail(ctx, page);
  }
  if (OneOf(kListSpins, id) && ScrollFromItself(control, message, lParam)) {
    CtlRunMessage(ctx, page, control, message, wParam, lParam);
    return ListTail(ctx, page);
  }
  // The orientation belongs to the entry as much as its lengths: a click stores it as an edit does.
  if (OneOf(kListOrientations, id) && CommandOf(control, message, wParam, BN_CLICKED, BN_CLICKED)) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    return ListTail(ctx, page);
  }
  if (id == kEntryTray && message == WM_COMMAND && LOWORD(wParam) == id) {
    if (HWND list = EntryList(page)) {
      LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
      if (selected >= 0 && selected < SlotCount(ctx)) CfgStoreFreeSizeSlot(ctx, int(selected));
    }
    return 0;
  }
  if (id == kEntryDefaults && CommandOf(control, message, wParam, BN_CLICKED, BN_CLICKED)) {
    ResetEntries(ctx, page, control, wParam, lParam);
    return 1;
  }
  return 0;
}

int FmCustomSizeInputMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                             UINT_PTR wParam, LONG_PTR lParam) {
  const WORD id = control->controlId;
  if (OneOf(kInputEdits, id) && CommandOf(control, message, wParam, EN_KILLFOCUS, EN_CHANGE)) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    return 1;
  }
  if (OneOf(kInputSpins, id) && ScrollFromItself(control, message, lParam)) {
    CtlRunMessage(ctx, page, control, message, wParam, lParam);
    return 1;
  }
  if (OneOf(kInputInchControls, id) && message == WM_COMMAND && LOWORD(wParam) == id && EditsPaperSizeInInches(ctx)) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    StgClampInchPaperSize(ctx);
    return 1;
  }
  return 0;
}

// The feed and print orientations of a size not yet given one start as the page is laid out, so that
// each pair of radio buttons shows a choice.
void ChooseUnsetOrientations(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  const DWORD orientation = Val(ctx, sid::dmOrientation) == 2 ? 2 : 1;
  for (WORD id : {WORD(2701), WORD(3073)}) {
    const CONTROL_DESC* radio = StgFindControlById(ctx, page, id);
    if (radio && radio->item && Val(ctx, WORD(radio->item->id)) == 0) StgSetValue(ctx, WORD(radio->item->id), orientation);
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
      // Exchanged, the inch values go with the dots, in either display unit.
      if (LengthFirst(ctx, sid::rdmPaperFreeSizeLength, sid::rdmPaperFreeSizeWidth)) StgKeepOneOffInchSize(ctx);
      LengthFirst(ctx, sid::rdmPrintFreeSizeLength, sid::rdmPrintFreeSizeWidth);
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
  if (!ctx || !page) return 0;
  auto* data = static_cast<FM_CUSTOM_SIZE_DATA*>(privateData);
  // The unit dialog converts at its OK, from the unit it opened with; the switch lets the dialog's own OK go
  // on.
  if (page->id == kDialogUnit && !control && message == WM_INITDIALOG && data)
    data->unitAtOpen = (DWORD)Val(ctx, sid::rdmDspUnit) + 1;
  if (page->id == kDialogUnit && !control && message == WM_COMMAND && LOWORD(wParam) == 1) SwitchUnit(ctx, data);
  if (page->id == kDialogInput && !control && message == WM_INITDIALOG) ChooseUnsetOrientations(ctx, page);
  if (!control) return 0;
  if (page->id == kDialogList) return FmCustomSizeListMessage(ctx, page, control, message, wParam, lParam);
  if (page->id == kDialogInput) return FmCustomSizeInputMessage(ctx, page, control, message, wParam, lParam);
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
