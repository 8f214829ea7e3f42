// Combo and list controls: the items are the options of the control's rule node in the node's order,
// each carrying its option value (which is also the string id of its text). Options the rules exclude
// are not listed; options whose second condition holds may be marked and refused.
#include "sheets/ctl_lists.h"

#include "config/driver_lists.h"
#include "config/resource_strings.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "features/fm_modules.h"
#include "features/fm_presets.h"
#include "kvplat/answer.h"
#include "kvplat/controls.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_draw.h"
#include "sheets/ctl_hint.h"
#include "sheets/ctl_pictures.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_values.h"

namespace {

constexpr DWORD kEventChoiceChanged = STG_EVENT_CHOICE_CHANGED;
constexpr int kTextChars = 1025;
// The check pictures of a check list item: on and off, and their greyed forms.
constexpr WORD kCheckOff = 7001, kCheckOffGrey = 7002, kCheckOn = 7003, kCheckOnGrey = 7004;
// Pictured list items are drawn over the item's content.
constexpr DWORD kItemPictureFlags = 9;
enum class Box { Combo, List };
// The preset maintenance dialog, and the option of a preset list's first entry (entry n is option 119 + n).
constexpr WORD kPresetMaintenance = 1007;
constexpr DWORD kFirstPreset = 119;

HWND WindowOf(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }
HWND PageWindow(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }
IMG_REF Ref(const void* p) { return IMG_REF(reinterpret_cast<uintptr_t>(p)); }

UINT Msg(Box b, UINT combo, UINT list) { return b == Box::Combo ? combo : list; }

bool Disabled(const CONTROL_DESC* c) { return (c->state & STG_CONTROL_STATE_DISABLED_MASK) != 0; }

// The value a refresh looks for: 16-bit settings compare only their low 16 bits.
DWORD RefreshValue(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, bool lowOnly) {
  DWORD v = CtlGetValue(ctx, control);
  if (lowOnly && control->item) {
    DWORD code = StgTypeCode(control->item->type);
    if (code == STG_TYPE_I16 || code == STG_TYPE_U16) v &= 0xFFFF;
  }
  return v;
}

LRESULT FindItem(HWND window, Box b, DWORD value) {
  LRESULT count = SendMessageW(window, Msg(b, CB_GETCOUNT, LB_GETCOUNT), 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (DWORD(SendMessageW(window, Msg(b, CB_GETITEMDATA, LB_GETITEMDATA), WPARAM(i), 0)) == value) return i;
  return -1;
}

// Selects the item of the value; without one, the selection is cleared when `clear`.
void SelectValue(HWND window, Box b, DWORD value, bool clear) {
  if (!window) return;
  LRESULT i = FindItem(window, b, value);
  if (i < 0 && !clear) return;
  if (SendMessageW(window, Msg(b, CB_GETCURSEL, LB_GETCURSEL), 0, 0) != i)
    SendMessageW(window, Msg(b, CB_SETCURSEL, LB_SETCURSEL), WPARAM(i), 0);
}

// Fills the control with the node's options. `text` false: owner-drawn items with empty strings.
// `limit` > 0 stops after that many items.
void Fill(SETTING_CONTEXT* ctx, CONTROL_DESC* control, Box b, bool text, int limit) {
  HWND window = WindowOf(control);
  if (!window) return;
  SendMessageW(window, Msg(b, CB_RESETCONTENT, LB_RESETCONTENT), 0, 0);
  void* node = control->ruleNode;
  if (!node) return;
  // A switch has no options of its own: its list offers its two states, named as its summary line
  // names them, so that it shows and keeps the switch instead of standing empty.
  if ((ImgNodeType(Ref(node)) & 0xFF) == dfc::kTypeBoolean) {
    const WORD setting = control->item ? WORD(control->item->id) : 0;
    for (DWORD state : {0u, 1u}) {
      WCHAR buf[kTextChars] = {};
      if (text) CfgLoadString(ctx, DlgSwitchStateString(setting, state), buf, kTextChars - 1, 1);
      LRESULT i = SendMessageW(window, Msg(b, CB_ADDSTRING, LB_ADDSTRING), 0, reinterpret_cast<LPARAM>(buf));
      if (i >= 0) SendMessageW(window, Msg(b, CB_SETITEMDATA, LB_SETITEMDATA), WPARAM(i), LPARAM(state));
    }
    return;
  }
  int added = 0;
  for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(Ref(node)))); o;
       o = StgNextListOption(node, o)) {
    if (limit > 0 && added >= limit) break;
    const void* items = nullptr;
    WORD value = CtlOptionValue(node, o, &items);
    if (!value) break;
    if (items && RuleIsOptionExcluded(ctx, Ref(node), value)) continue;
    WCHAR buf[kTextChars] = {};
    if (text) CfgLoadString(ctx, value, buf, kTextChars - 1, 1);
    LRESULT i = SendMessageW(window, Msg(b, CB_ADDSTRING, LB_ADDSTRING), 0, reinterpret_cast<LPARAM>(buf));
    if (i < 0) continue;
    SendMessageW(window, Msg(b, CB_SETITEMDATA, LB_SETITEMDATA), WPARAM(i), LPARAM(value));
    ++added;
  }
}

// An option the control refuses: its second condition holds and the control marks and refuses such
// options with an information text.
bool Refused(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, DWORD option) {
  const auto* mark = reinterpret_cast<const EXCLUSION_MARK*>(CtlGetExtraData(control, STG_EXTRA_TAG4));
  if (!mark || !mark->markFlag || !control->infoId || !control->ruleNode) return false;
  return RuleEvalSecondCondition(ctx, Ref(control->ruleNode), WORD(option)) != 0;
}

// The information box of a refused option, owned by the control; then the old value's item again.
void ShowRefusal(SETTING_CONTEXT* ctx, CONTROL_DESC* control, Box b, DWORD old) {
  WCHAR text[kTextChars] = {}, caption[261] = {};
  CfgLoadString(ctx, control->infoId, text, kTextChars - 1, 1);
  CfgLoadString(ctx, CTL_STR_INFORMATION, caption, 260, 1);
  MessageBoxW(WindowOf(control), text, caption, MB_ICONINFORMATION);
  LRESULT i = FindItem(WindowOf(control), b, old);
  SendMessageW(WindowOf(control), Msg(b, CB_SETCURSEL, LB_SETCURSEL), WPARAM(i), 0);
}

// The brush a list box of the control is painted with: the face brush while disabled, else white.
INT_PTR AnswerListBrush(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, LPARAM lParam) {
  HWND window = WindowOf(control);
  if (!window || reinterpret_cast<HWND>(lParam) != window) return 0;
  HGDIOBJ brush = Disabled(control) && ctx->work ? static_cast<HGDIOBJ>(ctx->work->sheet.brushes[0])
                                                 : GetStockObject(WHITE_BRUSH);
  SetWindowLongPtrW(PageWindow(page), DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(brush));
  return 1;
}

bool DrawsItem(const DRAWITEMSTRUCT* di) { return di && (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)); }
bool Selected(const DRAWITEMSTRUCT* di) { return (di->itemState & ODS_SELECTED) != 0; }

void FocusIfAsked(const DRAWITEMSTRUCT* di) {
  if ((di->itemAction & ODA_FOCUS) || (di->itemState & ODS_FOCUS)) DrawFocusRect(di->hDC, &di->rcItem);
}

// The background of an item: the face colour while the control is disabled, the highlight for the
// selected item, the window colour otherwise.
COLORREF ItemBackground(const CONTROL_DESC* control, const DRAWITEMSTRUCT* di) {
  if (Disabled(control)) return GetSysColor(COLOR_BTNFACE);
  return GetSysColor(Selected(di) ? COLOR_HIGHLIGHT : COLOR_WINDOW);
}

// An option the control marks: its second condition holds and the control has a mark picture.
WORD MarkPicture(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, DWORD option) {
  const auto* mark = reinterpret_cast<const EXCLUSION_MARK*>(CtlGetExtraData(control, STG_EXTRA_TAG4));
  if (!mark || !mark->markFlag || !mark->pictureId || !control->ruleNode) return 0;
  return RuleEvalSecondCondition(ctx, Ref(control->ruleNode), WORD(option)) ? mark->pictureId : 0;
}

// The text of an item (opaque over the whole item) with the mark or the item's picture in the square of
// the item's height at its left edge; the text then starts right of that square.
void DrawItemText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const DRAWITEMSTRUCT* di,
                  const WCHAR* text, bool pictureTable) {
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  WORD picture = MarkPicture(ctx, control, DWORD(di->itemData));
  if (picture) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    if (pictureTable) picture = CtlPictureOfItem(control, WORD(di->itemData));
    SetTextColor(dc, GetSysColor(Disabled(control) ? COLOR_GRAYTEXT
                                 : Selected(di)    ? COLOR_HIGHLIGHTTEXT
                                                   : COLOR_MENUTEXT));
  }
  int n = 0;
  while (text[n]) ++n;
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, n, &extent);
  const LONG side = r.bottom - r.top;
  const LONG x = picture ? r.left + side : r.left;
  ExtTextOutW(dc, int(x), int(r.top + (side - extent.cy) / 2), ETO_CLIPPED | ETO_OPAQUE, &r, text, UINT(n), nullptr);
  if (picture && ctx->work) {
    RECT square{r.left, r.top, r.left + side, r.bottom};
    ctx->work->sheet.paintDc = dc;
    DlgComposeControlPicture(ctx, page, control, nullptr, &square, picture, 0, 0);
    ctx->work->sheet.paintDc = nullptr;
  }
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
}

// Paints the item in the colour through the picture state's background colour for the call.
void WithPictureBackground(SETTING_CONTEXT* ctx, COLORREF colour, auto paint) {
  if (!ctx->work) return paint();
  // The picture state takes its resting values on first use: taken inside `paint`, they would replace the
  // colour set here, and the restore would then leave every later picture a black background.
  DlgAdjustColour(ctx, 0, 0);
  DWORD& background = ctx->work->sheet.picture.background;
  const DWORD saved = background;
  background = colour;
  paint();
  background = saved;
}

// A check list item: the option's text right of a check picture that shows whether the item's setting is
// on; greyed while the control is disabled or the option's second condition holds.
// The setting a check list's item switches. The control's settings stand one to an option of its data
// node, in the node's order, ended by 0; the list leaves out the options the rules exclude, so an item is
// matched by its option, not by its row. 0 for an option beyond the settings.
WORD CheckItemSetting(const CONTROL_DESC* control, WORD option) {
  const auto* ids = static_cast<const WORD*>(control->extra);
  void* node = control->ruleNode;
  if (!ids || !node || !option) return 0;
  int n = 0;
  for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(Ref(node)))); o && ids[n];
       o = StgNextListOption(node, o), ++n) {
    const WORD value = CtlOptionValue(node, o, nullptr);
    if (!value) break;
    if (value == option) return ids[n];
  }
  return 0;
}

void DrawCheckItem(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const DRAWITEMSTRUCT* di) {
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  const WORD setting = CheckItemSetting(control, WORD(di->itemData));
  bool on = setting && StgGetOptionValue(ctx, setting, nullptr) != 0;
  bool grey = Disabled(control) ||
              (control->ruleNode && RuleEvalSecondCondition(ctx, Ref(control->ruleNode), WORD(di->itemData)));
  WCHAR text[kTextChars] = {};
  CfgLoadString(ctx, WORD(di->itemData), text, kTextChars - 1, 1);
  int n = 0;
  while (text[n]) ++n;
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, n, &extent);
  COLORREF oldBack = SetBkColor(dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  COLORREF oldText = SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  ExtTextOutW(dc, int(r.left + 2 * extent.cy), int(r.top + (r.bottom - r.top - extent.cy) / 2),
              ETO_CLIPPED | ETO_OPAQUE, &r, text, UINT(n), nullptr);
  WORD picture = grey ? (on ? kCheckOnGrey : kCheckOffGrey) : (on ? kCheckOn : kCheckOff);
  RECT area = r;
  DlgPaintPicture(ctx, page, control, dc, &area, r.left, r.top, MAKEINTRESOURCEW(picture), DLG_PIC_OVER_CONTENT, 0);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

// One preset list item: a picture of what the preset would print, its name in a band below. The preset
// is loaded for the drawing under an undo snapshot and the settings are put back afterwards; without
// room for the snapshot the item is drawn without its picture.
void DrawPresetItem(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const DRAWITEMSTRUCT* di) {
  const bool loaded = StgPushUndo(ctx) != 0;
  if (loaded) {
    // The selected preset is drawn with the sheet's own source, media, output tray and colour.
    static constexpr WORD kKept[] = {sid::dmDefaultSource, sid::rdmMediaType, sid::rdmOutputTrayID, sid::dmColor};
    DWORD kept[4];
    for (int k = 0; k < 4; ++k) kept[k] = StgGetOptionValue(ctx, kKept[k], nullptr);
    // The picture of the preset whose name the row draws.
    FmLoadPresetOfRow(ctx, control, int(di->itemID));
    if (Selected(di) && (di->itemAction & ODA_DRAWENTIRE))
      for (int k = 0; k < 4; ++k) StgSetOptionValue(ctx, kKept[k], kept[k]);
    DlgAfterValueChange(ctx, page, control->ruleNode, control->followUp);
  }
  if (di->itemData) {
    HDC dc = di->hDC;
    const COLORREF back = Disabled(control) ? GetSysColor(COLOR_BTNFACE)
                          : Selected(di)    ? GetSysColor(COLOR_HIGHLIGHT)
                                            : COLORREF(0xFFFFFF);
    WithPictureBackground(ctx, back, [&] {
      WCHAR name[kTextChars] = {};
      FmReadPresetListText(ctx, control, int(di->itemID), 1, name);
      HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(PageWindow(page), WM_GETFONT, 0, 0));
      HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
      SIZE extent{};
      CtlMeasureText(dc, name[0] ? name : nullptr, &extent);
      RECT band = di->rcItem;
      band.top = band.bottom - (extent.cy + 4);
      if (band.top < di->rcItem.top) band.top = di->rcItem.top;
      HBRUSH brush = CreateSolidBrush(back);
      FillRect(dc, &band, brush);
      DeleteObject(brush);
      const int oldMode = SetBkMode(dc, TRANSPARENT);
      const COLORREF oldText = SetTextColor(dc, back == GetSysColor(COLOR_HIGHLIGHT) ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                : back == GetSysColor(COLOR_BTNFACE) ? GetSysColor(COLOR_GRAYTEXT)
                                                                                      : COLORREF(0));
      DrawTextW(dc, name, -1, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      SetTextColor(dc, oldText);
      SetBkMode(dc, oldMode);
      if (oldFont) SelectObject(dc, oldFont);
      if (!loaded) return;
      RECT picture = di->rcItem;
      picture.bottom = band.top;
      if (CONTROL_DESC* preview = StgFindControlById(ctx, nullptr, WORD(control->linkedId)))
        DlgPaintPreviewPicture(ctx, page, preview, dc, &picture);
    });
  }
  if (loaded) StgPopUndo(ctx, 1);
}

}  // namespace

int CtlComboInit(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!ctx || !control || !control->item) return 0;
  Fill(ctx, control, Box::Combo, true, 0);
  CtlComboRefresh(ctx, page, control);
  return 0;
}

void CtlComboRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!ctx || !control) return;
  SelectValue(WindowOf(control), Box::Combo, RefreshValue(ctx, control, true), true);
}

void CtlComboRefreshChanged(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!ctx || !control || !control->item) return;
  const ITEM_DESC* row = StgFindItem(ctx, WORD(control->item->id));
  if (!row || !(row->flags & STG_FLAG_CHANGE_MASK)) return;
  SelectValue(WindowOf(control), Box::Combo, RefreshValue(ctx, control, true), false);
}

INT_PTR CtlComboCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM wParam, LPARAM lParam) {
  if (!ctx || !page || !control || CtlNotifyCode(wParam, lParam) != CBN_SELCHANGE) return 0;
  if (page->id != WORD(ctx->dialogInUse)) return 0;
  DWORD old = CtlGetValue(ctx, control);
  LRESULT i = SendMessageW(WindowOf(control), CB_GETCURSEL, 0, 0);
  if (i < 0) return 1;
  DWORD data = DWORD(SendMessageW(WindowOf(control), CB_GETITEMDATA, WPARAM(i), 0));
  if (Refused(ctx, control, data)) {
    ShowRefusal(ctx, control, Box::Combo, old);
    return 1;
  }
  if (data == old) {
    DlgApplyControlValue(ctx, page, control, 0, 0);
    return 1;
  }
  DlgSetControlValue(ctx, page, control, data);
  if (CtlGetValue(ctx, control) != old) {
    CTL_CHOICE_EVENT event{control};
    StgBroadcastModuleEvent(ctx, kEventChoiceChanged, &event);
  }
  return 1;
}

INT_PTR CtlComboDrawItem(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, WPARAM,
                         LPARAM lParam) {
  auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (message != WM_DRAWITEM || !ctx || !control || !di || !di->hDC) return 0;
  HWND combo = WindowOf(control);
  if (DrawsItem(di)) {
    COLORREF back = ItemBackground(control, di);
    if (!Disabled(control) && Selected(di) && combo && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) {
      // The hint of the item under the dropped list: beside the combo, level with the item.
      RECT box{};
      GetWindowRect(combo, &box);
      POINT at{box.right, box.bottom + di->rcItem.top};
      MapWindowPoints(nullptr, PageWindow(page), &at, 1);
      CtlShowHint(ctx, control, PageWindow(page), at.x, at.y, int(di->itemID));
    }
    COLORREF oldBack = SetBkColor(di->hDC, back);
    WCHAR text[kTextChars] = {};
    LRESULT n = combo ? SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(di->itemID), 0) : -1;
    if (n >= 0 && n < kTextChars) SendMessageW(combo, CB_GETLBTEXT, WPARAM(di->itemID), reinterpret_cast<LPARAM>(text));
    DrawItemText(ctx, page, control, di, text, true);
    SetBkColor(di->hDC, oldBack);
  }
  FocusIfAsked(di);
  return 1;
}

int CtlListInit(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!ctx || !control || !control->item) return 0;
  Fill(ctx, control, Box::List, true, 0);
  return 0;
}

void CtlListRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  // A list bound to no setting is filled and selected by its feature module (the chapter grid): its
  // rows carry no values, so a refresh would only clear the row the user picked.
  if (!ctx || !control || !control->item) return;
  SelectValue(WindowOf(control), Box::List, RefreshValue(ctx, control, false), true);
}

INT_PTR CtlListCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM wParam, LPARAM lParam) {
  if (!ctx || !control || CtlNotifyCode(wParam, lParam) != LBN_SELCHANGE) return 0;
  LRESULT i = SendMessageW(WindowOf(control), LB_GETCURSEL, 0, 0);
  if (i < 0) return 1;
  DWORD data = DWORD(SendMessageW(WindowOf(control), LB_GETITEMDATA, WPARAM(i), 0));
  DWORD old = CtlGetValue(ctx, control);
  if (data == old) return 1;
  if (Refused(ctx, control, data)) {
    ShowRefusal(ctx, control, Box::List, old);
    return 1;
  }
  DlgSetControlValue(ctx, page, control, data);
  return 1;
}

namespace {

// A list of picture rows whose options have no picture in this printer's picture library names each
// option by its text: its rows are a line of text high, not a picture's height, so that the list shows
// several options at a time rather than one text in a row the size of a picture.
void FitTextRows(SETTING_CONTEXT* ctx, CONTROL_DESC* control) {
  HWND w = WindowOf(control);
  if (!w || !(control->flags & STG_CONTROL_PICTURE_ITEMS)) return;
  const LRESULT count = SendMessageW(w, LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  for (LRESULT i = 0; i < count; ++i) {
    DWORD bytes = 0;
    if (DlgFindPictureResource(ctx, WORD(SendMessageW(w, LB_GETITEMDATA, WPARAM(i), 0)), &bytes)) return;
  }
  HDC dc = GetDC(w);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  const LONG row = tm.tmHeight + 3;
  if (row > 3 && row < SendMessageW(w, LB_GETITEMHEIGHT, 0, 0)) SendMessageW(w, LB_SETITEMHEIGHT, 0, MAKELPARAM(row, 0));
}

}  // namespace

int CtlOwnerListInit(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!ctx || !control || !control->item) return 0;
  Fill(ctx, control, Box::List, false, 0);
  FitTextRows(ctx, control);
  CtlListRefresh(ctx, page, control);
  return 0;
}

INT_PTR CtlOwnerListMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                            WPARAM, LPARAM lParam) {
  if (!ctx || !control) return 0;
  if (message == WM_CTLCOLORLISTBOX) return AnswerListBrush(ctx, page, control, lParam);
  auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (message != WM_DRAWITEM || !di || !di->hDC) return 0;
  if (DrawsItem(di) && di->itemData) {
    COLORREF back = ItemBackground(control, di);
    COLORREF oldBack = SetBkColor(di->hDC, back);
    ExtTextOutW(di->hDC, 0, 0, ETO_OPAQUE, &di->rcItem, u"", 0, nullptr);
    DWORD bytes = 0;
    if ((control->flags & STG_CONTROL_PICTURE_ITEMS) && DlgFindPictureResource(ctx, WORD(di->itemData), &bytes)) {
      // The option's picture over the item; its transparent parts take the item's background. An option
      // the pictures lack is named by its text instead of being left blank.
      WithPictureBackground(ctx, back, [&] {
        RECT area = di->rcItem;
        DlgPaintPicture(ctx, page, control, di->hDC, &area, area.left, area.top,
                        MAKEINTRESOURCEW(WORD(di->itemData)), kItemPictureFlags, 0);
      });
    } else {
      WCHAR text[kTextChars] = {};
      CfgLoadString(ctx, WORD(di->itemData), text, kTextChars - 1, 1);
      DrawItemText(ctx, page, control, di, text, false);
    }
    SetBkColor(di->hDC, oldBack);
  }
  FocusIfAsked(di);
  return 1;
}

INT_PTR CtlCheckListMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                            WPARAM wParam, LPARAM lParam) {
  if (!ctx || !control) return 0;
  HWND window = WindowOf(control);
  if (message == WM_CTLCOLORLISTBOX) return AnswerListBrush(ctx, page, control, lParam);
  if (message == WM_DRAWITEM) {
    auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (wParam != control->controlId || !di || !di->hDC) return 0;
    if (DrawsItem(di) && di->itemData) DrawCheckItem(ctx, page, control, di);
    FocusIfAsked(di);
    return 1;
  }
  bool toggle = message == WM_LBUTTONUP || (message == WM_CHAR && wParam == u' ');
  if (!toggle || !window || !control->extra || Disabled(control)) return 0;
  LRESULT i = SendMessageW(window, LB_GETCURSEL, 0, 0);
  if (i < 0 || i >= SendMessageW(window, LB_GETCOUNT, 0, 0)) return 0;
  // The setting of the item's option, switched without the rules.
  const WORD id = CheckItemSetting(control, WORD(SendMessageW(window, LB_GETITEMDATA, WPARAM(i), 0)));
  if (!id) return 0;
  StgSetOptionValue(ctx, id, StgGetOptionValue(ctx, id, nullptr) ? 0 : 1);
  InvalidateRect(window, nullptr, TRUE);
  if (HWND p = PageWindow(page)) SendMessageW(GetParent(p), PSM_CHANGED, reinterpret_cast<WPARAM>(p), 0);
  return 0;
}

int CtlPresetListInit(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!ctx || !control || !control->item) return 0;
  {
    // Only as many entries as the printer has stored presets. A choice or change from a row loads or
    // changes the preset by the identity this list notes for the row: the rows and those identities are one
    // reading of the list, under the shared-files lock (another program's change between the two would pair
    // a row with another preset, and a choice from the row would load that one). The reading writes nothing,
    // so that showing a list leaves the file as it found it, even a torn one.
    const StgSharedFilesHold held(ctx);
    if (page && page->id == kPresetMaintenance)
      // The maintenance dialog changes the presets of its rows, which a change names by their identities:
      // a torn list, or one of an older file, is repaired first, as its next change would repair it, so
      // that every row it shows has one.
      KvGoOnAfterFailure(CfgRepairStoredList(ctx, CFG_LIST_PRESETS),
                         "a list the repair could not write is shown as stored, a row without an identity "
                         "known by its place, and repaired by its next change");
    int count = CfgGetPresetCount(ctx);
    if (count <= 0) {
      if (HWND w = WindowOf(control)) SendMessageW(w, LB_RESETCONTENT, 0, 0);
    } else {
      Fill(ctx, control, Box::List, true, count);
    }
    FmNoteShownPresets(ctx, control);
  }
  CtlListRefresh(ctx, page, control);
  return 0;
}

INT_PTR CtlPresetListCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM wParam,
                             LPARAM lParam) {
  if (!ctx || !control || CtlNotifyCode(wParam, lParam) != LBN_SELCHANGE) return 0;
  HWND list = WindowOf(control);
  LRESULT i = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (i < 0) return 1;
  CfgPresetSnapshot(ctx, nullptr, 3);
  if (!StgPushUndo(ctx)) {
    // Without room to undo, a refused preset could not be taken back: the choice is refused.
    MessageBeep(UINT(-1));
    CtlListRefresh(ctx, page, control);
    return 1;
  }
  // The preset the row shows, by the identity this list noted for it, wherever it is now: its settings,
  // name and comment are of that preset. One another program removed since is not loaded in its place:
  // the user is told, and the lists show the presets as stored now.
  const int index = FmLoadPresetOfRow(ctx, control, int(i));
  if (index < 0) {
    StgPopUndo(ctx, 1);
    PgRefreshPresetControls(ctx);
    DlgShowMessageBox(ctx, PageWindow(page), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
    return 1;
  }
  // The choice names the preset where it is now; moved by another program, the lists show it there.
  const DWORD option = DWORD(index) + kFirstPreset;
  const bool moved = option != DWORD(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0));
  CtlSetValue(ctx, control, option);
  if (DlgApplyControlValue(ctx, page, control, 0, 0)) {
    StgPopUndo(ctx, 1);
    MessageBeep(UINT(-1));
    FmLoadPresetOfRow(ctx, control, 0);
    CtlSetValue(ctx, control, DWORD(SendMessageW(list, LB_GETITEMDATA, 0, 0)));
    if (StgGetValue(ctx, sid::rdmHiddenFunc13, nullptr) || StgGetValue(ctx, sid::rdmHiddenFunc14, nullptr))
      DlgAfterValueChange(ctx, page, control->ruleNode, control->followUp);
    CtlListRefresh(ctx, page, control);
  } else {
    StgPopUndo(ctx, 0);
  }
  if (moved) PgRefreshPresetControls(ctx);
  PgLayoutPage(ctx, page, 1);
  return 1;
}

INT_PTR CtlPresetListDrawItem(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                              WPARAM, LPARAM lParam) {
  auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (message != WM_DRAWITEM || !ctx || !control || !di || !di->hDC) return 0;
  if (DrawsItem(di)) DrawPresetItem(ctx, page, control, di);
  FocusIfAsked(di);
  return 1;
}
