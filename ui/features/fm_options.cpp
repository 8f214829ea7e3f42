// The device options page: the installable options of the printer as a check list, the paper trays as a
// four-column list with the selected tray's paper, media, feed orientation and lock.
#include "features/fm_options.h"

#include <algorithm>
#include <string>

#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_values.h"

namespace {

// Mounting the fan folding unit takes the place of the punch and the folder.
constexpr OPTION_SETTING_VALUE kFanFoldingOn[] = {
    {sid::rdmOutputOption3TypeFoldingPunch, 0}, {sid::rdmOutputOption3TypeFoldingFolder, 0}, {0, 0}};

// The units the check list switches on and off; the printer's memory is a size, chosen in the page's own
// drop-down, and no tick.
constexpr INSTALLABLE_OPTION_ROW kOptions[] = {
    {13669, sid::rdmOutputOption3TypeFoldingFan, 1, 0, 0, nullptr, nullptr, kFanFoldingOn, nullptr, 0, 1},
    {13667, sid::rdmSourceOptionTypeCut, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, 1},
    {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// A tick stands for a unit that is there or not: each row's setting is 1 with the unit and 0 without it.
constexpr bool EveryOptionSwitchesOnAndOff() {
  for (const INSTALLABLE_OPTION_ROW& row : kOptions)
    if (row.name && row.onValue != 1) return false;
  return true;
}
// ToggleOption takes a unit off by storing 0 in the row's setting, so a row whose on value was 0
// would still read as installed afterwards. A new row that breaks this stops the build.
static_assert(EveryOptionSwitchesOnAndOff());

}  // namespace

// The table carries no count: a walk over it ends at the row whose name is 0, so that row has to
// stay last.
const INSTALLABLE_OPTION_ROW* FmInstallableOptions() { return kOptions; }

// Name 0 is refused up front because it marks the end of the table and is no option. A null answer
// is an ordinary result for a list item without a row, and FmIsOptionInstalled and DisableHolds
// both accept it.
const INSTALLABLE_OPTION_ROW* FmFindInstallableOption(WORD name, DWORD /*modelCode*/) {
  if (!name) return nullptr;
  for (const INSTALLABLE_OPTION_ROW* row = kOptions; row->name; ++row)
    if (row->name == name) return row;
  return nullptr;
}

// Both settings have to hold their on values when the row has a second one; a secondSetting of 0
// means the first decides alone. A null context or row counts as not installed.
int FmIsOptionInstalled(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row) {
  if (!ctx || !row) return 0;
  if ((int32_t)StgGetOptionValue(ctx, row->setting, nullptr) != row->onValue) return 0;
  return !row->secondSetting || (int32_t)StgGetOptionValue(ctx, row->secondSetting, nullptr) == row->secondValue;
}

// ---- The device options page.

namespace {

constexpr WORD kOptionPage = 1011;
constexpr WORD kCheckList = 2164;
constexpr WORD kTrayList = 2166;
constexpr WORD kPaperCombo = 2168;
constexpr WORD kMediaCombo = 2170;
// The ids of the two orientation buttons also serve as values: LoadTrayEdits stores one of them as
// the control's value, and EditMessage compares the value with kPortrait to get back to 0 or 1.
constexpr WORD kPortrait = 2173;
constexpr WORD kLandscape = 2175;
constexpr WORD kDefaultButton = 2176;
constexpr WORD kLockBox = 2551;
constexpr WORD kOptionOff = 7001, kOptionOffGrey = 7002, kOptionOn = 7003, kOptionOnGrey = 7004;
constexpr WORD kFeedPicture = 6193, kFeedPictureTurned = 6194;
constexpr WORD kColumnTitles = 6001;  // 6001-6004
// The per-tray settings are blocks of this many settings, one a tray code.
constexpr DWORD kTraysPerBlock = 32;

HWND Win(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }
HWND PageWin(const DIALOG_DESC* p) { return p ? static_cast<HWND>(p->window) : nullptr; }
IMG_REF Ref(const void* p) { return IMG_REF(reinterpret_cast<uintptr_t>(p)); }
bool Greyed(const CONTROL_DESC* c) { return (c->state & STG_CONTROL_STATE_DISABLED_MASK) != 0; }

CONTROL_DESC* Find(DIALOG_DESC* page, WORD id) {
  if (!page || !page->controls) return nullptr;
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == id) return &page->controls[i];
  return nullptr;
}

// A null row, or one without a disableWhen condition, is not disabled.
bool DisableHolds(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row) {
  return row && row->disableWhen && (int32_t)StgGetOptionValue(ctx, row->disableWhen->setting, nullptr) == row->disableWhen->value;
}

// The list ends at the entry whose setting is 0, and a null list changes nothing, so rows without
// an on or off list need no test at the call.
void Apply(SETTING_CONTEXT* ctx, const OPTION_SETTING_VALUE* list) {
  for (; list && list->setting; ++list) StgSetOptionValue(ctx, list->setting, (DWORD)list->value);
}

// The per-tray setting `first` of that tray code; 0 for a code beyond the tray blocks, whose sum would
// name an unrelated setting.
WORD TraySetting(WORD first, DWORD code) { return code < kTraysPerBlock ? WORD(first + code) : 0; }
// Tray code 3 reads the setting first + 3. Code 32 or more has no setting and reads as 0, the same
// answer as a stored 0, so a caller that must tell them apart asks TraySetting, as
// FmDeriveTrayFields does.
uint64_t TrayRaw(SETTING_CONTEXT* ctx, WORD first, DWORD code) {
  WORD id = TraySetting(first, code);
  return id ? StgGetValue(ctx, id, nullptr) : 0;
}
DWORD TrayOption(SETTING_CONTEXT* ctx, WORD first, DWORD code) {
  WORD id = TraySetting(first, code);
  return id ? StgGetOptionValue(ctx, id, nullptr) : 0;
}
// A write for a code outside the block is dropped silently, which lets the edit handlers run
// without a selected tray.
void SetTrayRaw(SETTING_CONTEXT* ctx, WORD first, DWORD code, uint64_t v) {
  if (WORD id = TraySetting(first, code)) StgSetValue(ctx, id, v);
}
void SetTrayOption(SETTING_CONTEXT* ctx, WORD first, DWORD code, DWORD v) {
  if (WORD id = TraySetting(first, code)) StgSetOptionValue(ctx, id, v);
}

// Without a tray list or its item the answer is 32, the first code past the block. The tray
// helpers then read 0 and write nothing, so callers need no separate test for a missing selection.
DWORD SelectedTrayCode(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  CONTROL_DESC* list = Find(page, kTrayList);
  return list && list->item ? FmGetTrayCodeRow(CtlGetValue(ctx, list))->code : kTraysPerBlock;
}

void Refresh(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD id) {
  if (CONTROL_DESC* c = Find(page, id); c && c->window) CtlRefreshControl(ctx, page, c);
}
void Repaint(DIALOG_DESC* page, WORD id) {
  if (HWND w = Win(Find(page, id))) InvalidateRect(w, nullptr, TRUE);
}
// PSM_CHANGED goes to the property sheet, the parent of the page window, and tells it that this
// page has changes to apply.
void MarkChanged(DIALOG_DESC* page) {
  if (HWND p = PageWin(page)) SendMessageW(GetParent(p), PSM_CHANGED, reinterpret_cast<WPARAM>(p), 0);
}

// A tray combo lists what the tray can hold: the options of that tray's own paper or media setting (a
// tray without one, such as the manual feed, lists nothing); it is filled again for each tray and shows
// the tray's value.
void LoadTrayCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD id, WORD first, DWORD code) {
  CONTROL_DESC* c = Find(page, id);
  if (!c) return;
  const WORD setting = TraySetting(first, code);
  // One combo serves all trays, so its rule node is pointed at the selected tray's own setting.
  // Node and value are both in place before CtlInitControl runs; a control that has no window yet
  // still gets them.
  c->ruleNode = setting ? StgFindSettingNode(ctx, setting) : nullptr;
  CtlSetValue(ctx, c, TrayOption(ctx, first, code));
  if (c->window) CtlInitControl(ctx, page, c);
}

// The edit controls take the selected tray's paper, media, feed orientation and lock.
void LoadTrayEdits(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  const DWORD code = SelectedTrayCode(ctx, page);
  LoadTrayCombo(ctx, page, kPaperCombo, sid::rdmTray1Paper, code);
  LoadTrayCombo(ctx, page, kMediaCombo, sid::rdmTray1Media, code);
  // The orientation is stored raw: 0 selects kPortrait and any other value kLandscape.
  if (CONTROL_DESC* c = Find(page, kPortrait))
    CtlSetValue(ctx, c, TrayRaw(ctx, sid::rdmTrayOrient0, code) ? kLandscape : kPortrait);
  if (CONTROL_DESC* c = Find(page, kLockBox)) CtlSetValue(ctx, c, TrayOption(ctx, sid::rdmTrayLock0, code));
  // The two combos were already set up again by LoadTrayCombo, so the remaining three controls are
  // refreshed here.
  for (WORD id : {kPortrait, kLandscape, kLockBox}) Refresh(ctx, page, id);
}

// The value text of a tray setting through the value map of the edit that shows it.
void TrayValueText(SETTING_CONTEXT* ctx, WORD first, DWORD code, WCHAR* text) {
  // Emptied first, because a tray without the setting, or with option 0, loads no string. The
  // buffer has to hold 260 characters.
  text[0] = 0;
  if (DWORD option = TrayOption(ctx, first, code)) CfgLoadString(ctx, option, text, 260, 1);
}

// The room a tray row's text keeps on either side inside its column.
constexpr int kCellPad = 3;

// The texts of a tray row, by column: the tray's name, its paper, nothing for the feed picture, its media.
void TrayRowTexts(SETTING_CONTEXT* ctx, HWND list, int row, WCHAR (&texts)[4][260]) {
  for (auto& t : texts) t[0] = 0;
  // The name is read back from the list itself, and lParam is the tray option that InitTrayList
  // stored with the row. That option leads to the tray code under which paper and media are kept.
  LVITEMW item{LVIF_TEXT | LVIF_PARAM, row, 0, 0, 0, texts[0], 260, 0, 0};
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  const DWORD code = FmGetTrayCodeRow(DWORD(item.lParam))->code;
  TrayValueText(ctx, sid::rdmTray1Paper, code, texts[1]);
  TrayValueText(ctx, sid::rdmTray1Media, code, texts[3]);
}

// Each column as wide as its title and the longest text its rows show (the feed column as its picture);
// the room left goes to the last column.
void FitTrayColumns(SETTING_CONTEXT* ctx, HWND list) {
  // A first column of width 0 is taken to mean that the columns have not been inserted yet, so
  // there is nothing to fit.
  if (!list || SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0) == 0) return;
  HDC dc = GetDC(list);
  // Text is measured in the list's own font, since the widths would otherwise not match what is
  // drawn. The previous font goes back into the DC before it is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  // The width includes the padding on both sides: a text of 40 pixels needs 46, and as a column
  // title 49 with the extra padding added below.
  auto extent = [dc](const WCHAR* text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(std::char_traits<char16_t>::length(text)), &size);
    return int(size.cx) + 2 * kCellPad;
  };
  int need[4] = {};
  for (int k = 0; k < 4; ++k) {
    WCHAR title[64] = {};
    CfgLoadString(ctx, kColumnTitles + DWORD(k), title, 64, 1);
    need[k] = extent(title) + kCellPad;  // the header draws its title a little further in
  }
  // Both feed pictures are measured, so switching a tray's orientation never calls for a wider
  // column.
  for (WORD picture : {kFeedPicture, kFeedPictureTurned})
    need[2] = std::max(need[2], int(DlgGetPictureSize(ctx, picture).cx) + 2 * kCellPad);
  const int rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rows; ++i) {
    WCHAR texts[4][260];
    TrayRowTexts(ctx, list, i, texts);
    for (int k : {0, 1, 3}) need[k] = std::max(need[k], extent(texts[k]));
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  RECT r{};
  GetClientRect(list, &r);
  // With a client width of 400 and needs of 100, 120 and 40, the last column gets at least 140. If
  // the others already use up the room, it keeps the width its own texts need.
  need[3] = std::max(need[3], int(r.right) - need[0] - need[1] - need[2]);
  for (int k = 0; k < 4; ++k)
    if (SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(k), 0) != need[k])
      SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(k), MAKELPARAM(need[k], 0));
}

// Fills the empty tray list with the trays its rules leave; the first of them is selected. Which trays are
// present is the printer's state, derived when its options change (FmDeriveTrayFields), not by drawing.
void InitTrayList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list) {
  HWND w = Win(list);
  // A list that already has rows is left alone, so repeated WM_INITDIALOG messages do not double
  // the trays. RebuildTrayList relies on this and empties the list first.
  if (!w || SendMessageW(w, LVM_GETITEMCOUNT, 0, 0) > 0) return;
  if (ctx->work && ctx->work->sheet.layoutGuard) return;
  // Deleting the rows keeps the columns, so they are inserted once. The quarter widths are only a
  // start; FitTrayColumns sets the final ones when the rows are in.
  if (SendMessageW(w, LVM_GETCOLUMNWIDTH, 0, 0) == 0) {
    RECT r{};
    GetClientRect(w, &r);
    for (int k = 0; k < 4; ++k) {
      WCHAR title[64] = {};
      CfgLoadString(ctx, kColumnTitles + DWORD(k), title, 64, 1);
      LVCOLUMNW col{LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, 0, int(r.right / 4), title, 0, k};
      SendMessageW(w, LVM_INSERTCOLUMNW, WPARAM(k), reinterpret_cast<LPARAM>(&col));
    }
  }
  // This value stands until the first tray is inserted and remains only when the rules leave no
  // tray.
  CtlSetValue(ctx, list, 2);
  void* node = list->ruleNode;
  bool first = true;
  for (const void* o = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(Ref(node)))) : nullptr; o;
       o = StgNextListOption(node, o)) {
    // An option value of 0 ends the walk, while an option excluded by the rules is merely skipped.
    WORD v = CtlOptionValue(node, o, nullptr);
    if (!v) break;
    if (RuleIsOptionExcluded(ctx, Ref(node), v)) continue;
    WCHAR text[260] = {};
    CfgLoadString(ctx, v, text, 260, 1);
    LVITEMW item{LVIF_TEXT | LVIF_PARAM, int(SendMessageW(w, LVM_GETITEMCOUNT, 0, 0)), 0, 0, 0, text, 0, 0, LPARAM(v)};
    LRESULT at = SendMessageW(w, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The value is set before the row is selected. Selecting it sends LVN_ITEMCHANGED, and
    // TrayListNotify then finds the value unchanged and does not reload the edits; they are loaded
    // once, after the loop.
    if (first) {
      CtlSetValue(ctx, list, v);
      first = false;
    }
    if (at >= 0 && CtlGetValue(ctx, list) == v) {
      LVITEMW sel{};
      sel.state = sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(w, LVM_SETITEMSTATE, WPARAM(at), reinterpret_cast<LPARAM>(&sel));
    }
  }
  // The columns are fitted after the loop because their widths depend on the texts of the rows,
  // and the edits are loaded last because they follow the selected tray.
  FitTrayColumns(ctx, w);
  LoadTrayEdits(ctx, page);
}

// The selection is not kept over a rebuild: InitTrayList selects the first tray again and loads
// the edits for it.
void RebuildTrayList(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  CONTROL_DESC* list = Find(page, kTrayList);
  if (!list || !Win(list)) return;
  SendMessageW(Win(list), LVM_DELETEALLITEMS, 0, 0);
  InitTrayList(ctx, page, list);
}

// The text is centred vertically and clipped to the cell: 14 pixels of text in a cell 20 high
// start 3 below its top. The caller sets the colour and the transparent background mode.
void DrawText(HDC dc, const WCHAR* text, RECT cell) {
  int n = 0;
  while (text[n]) ++n;
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, n, &extent);
  ExtTextOutW(dc, int(cell.left), int(cell.top + (cell.bottom - cell.top - extent.cy) / 2), ETO_CLIPPED, &cell, text,
              UINT(n), nullptr);
}

// The item data is at once the string id of the label and the key of the option's row.
void DrawCheckItem(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const DRAWITEMSTRUCT* di) {
  const INSTALLABLE_OPTION_ROW* row = FmFindInstallableOption(WORD(di->itemData), 0);
  bool grey = Greyed(control) || DisableHolds(ctx, row);
  // Items 285 to 288 have no row, so no disableWhen condition can grey them; they are grey while
  // rdmOutputOptionTypeRemote is 0.
  if (!row && di->itemData >= 285 && di->itemData <= 288 && !StgGetOptionValue(ctx, sid::rdmOutputOptionTypeRemote, nullptr))
    grey = true;
  const bool on = FmIsOptionInstalled(ctx, row) != 0;
  HDC dc = di->hDC;
  const RECT& r = di->rcItem;
  WCHAR text[260] = {};
  CfgLoadString(ctx, WORD(di->itemData), text, 260, 1);
  HBRUSH back = CreateSolidBrush(GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  FillRect(dc, &r, back);
  DeleteObject(back);
  // The height of a character sets the indent of the label, leaving room for the tick picture: at
  // 16 pixels the text starts 32 from the left edge.
  SIZE extent{};
  GetTextExtentPoint32W(dc, u"X", 1, &extent);
  const int old = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  RECT cell{r.left + 2 * extent.cy, r.top, r.right, r.bottom};
  DrawText(dc, text, cell);
  SetTextColor(dc, oldText);
  SetBkMode(dc, old);
  const WORD picture = grey ? (on ? kOptionOnGrey : kOptionOffGrey) : (on ? kOptionOn : kOptionOff);
  // DlgPaintPicture takes a pointer to a changeable rectangle, so it gets a copy and the focus
  // rectangle below still uses the item's own.
  RECT area = r;
  DlgPaintPicture(ctx, page, control, dc, &area, r.left, r.top, MAKEINTRESOURCEW(picture), DLG_PIC_OVER_CONTENT, 0);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
}

void DrawTrayRow(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, const DRAWITEMSTRUCT* di) {
  HWND w = Win(list);
  HDC dc = di->hDC;
  // Grey takes precedence over the selection: a selected row of a disabled list is drawn grey, not
  // highlighted.
  const bool grey = Greyed(list), selected = di->itemState & ODS_SELECTED;
  const int face = grey ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  const int ink = grey ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  HBRUSH back = CreateSolidBrush(GetSysColor(face));
  FillRect(dc, &di->rcItem, back);
  DeleteObject(back);
  WCHAR texts[4][260];
  TrayRowTexts(ctx, w, int(di->itemID), texts);
  LVITEMW item{LVIF_PARAM, int(di->itemID), 0, 0, 0, nullptr, 0, 0, 0};
  SendMessageW(w, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  const DWORD code = FmGetTrayCodeRow(DWORD(item.lParam))->code;
  const int old = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = SetTextColor(dc, GetSysColor(ink));
  // Each cell starts where the column before it ends, by the list's current widths, so columns the
  // user has resized are followed. With widths of 100 and 80 in a row starting at 0, the second
  // cell runs from 103 to 177.
  int x = di->rcItem.left;
  for (int k = 0; k < 4; ++k) {
    const int width = int(SendMessageW(w, LVM_GETCOLUMNWIDTH, WPARAM(k), 0));
    RECT cell{x + kCellPad, di->rcItem.top, x + width - kCellPad, di->rcItem.bottom};
    if (k == 2)
      DlgPaintPicture(ctx, page, list, dc, &cell, cell.left, cell.top, MAKEINTRESOURCEW(FmTrayFeedPicture(ctx, code)),
                      DLG_PIC_OVER_CONTENT, 0);
    else
      DrawText(dc, texts[k], cell);
    x += width;
  }
  SetTextColor(dc, oldText);
  SetBkMode(dc, old);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &di->rcItem);
}

// A click or the space key on the check list toggles the selected option. Never handled.
int ToggleOption(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list) {
  HWND w = Win(list);
  if (!w) return 0;
  LRESULT i = SendMessageW(w, LB_GETCURSEL, 0, 0);
  const INSTALLABLE_OPTION_ROW* row =
      i >= 0 ? FmFindInstallableOption(WORD(SendMessageW(w, LB_GETITEMDATA, WPARAM(i), 0)), 0) : nullptr;
  if (row && !Greyed(list) && !DisableHolds(ctx, row)) {
    DWORD result = 0;
    // The state before the click decides the direction. Switching off applies the off list before
    // the requirements are resolved, and passes the row along so that it is not picked to meet a
    // requirement and switched straight on again.
    if (FmIsOptionInstalled(ctx, row)) {
      StgSetOptionValue(ctx, row->setting, 0);
      Apply(ctx, row->offList);
      result = FmResolveOptionRequirements(ctx, row);
    } else {
      result = FmInstallOption(ctx, row);
    }
    // The result bits speak only for units switched on along the way (1 lists the trays again, 2
    // repaints the check list), so the toggled row's own flags are tested as well.
    if (row->repaint || (result & 2)) InvalidateRect(w, nullptr, TRUE);
    if (row->relistTrays || (result & 1)) RebuildTrayList(ctx, page);
  }
  CtlSetValue(ctx, list, 0);
  CtlRunCommand(ctx, page, list, MAKEWPARAM(list->controlId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(w));
  MarkChanged(page);
  PgLayoutPage(ctx, page, 0);
  // The answer 0 lets the list box carry on with its own handling of the click or key.
  return 0;
}

int TrayListNotify(SETTING_CONTEXT* ctx, DIALOG_DESC* page, const NMLISTVIEW* nm) {
  CONTROL_DESC* list = Find(page, kTrayList);
  if (!list || nm->hdr.code != LVN_ITEMCHANGED) return 0;
  RuleBroadcastEvent11(ctx);
  // Only a change from unselected to selected counts. Moving the selection also notifies for the
  // row that loses it, and that one must not load its tray into the edits.
  const bool selected = (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED);
  if (selected && DWORD(nm->lParam) != CtlGetValue(ctx, list)) {
    CtlSetValue(ctx, list, DWORD(nm->lParam));
    LoadTrayEdits(ctx, page);
    PgLayoutPage(ctx, page, 0);
  }
  return 1;
}

int EditMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
                LONG_PTR lParam) {
  const WORD id = control->controlId;
  const bool command = message == WM_COMMAND && LOWORD(wParam) == id;
  const DWORD code = SelectedTrayCode(ctx, page);
  switch (id) {
    case kPaperCombo:
    case kMediaCombo:
      // Other combo notifications, such as opening the list, are left to the caller's own
      // processing.
      if (!command || CtlNotifyCode(wParam, lParam) != CBN_SELCHANGE) return 0;
      // CtlRunCommand comes first, because the value read on the next line is expected to be the
      // user's new choice.
      CtlRunCommand(ctx, page, control, wParam, lParam);
      SetTrayOption(ctx, id == kPaperCombo ? sid::rdmTray1Paper : sid::rdmTray1Media, code, CtlGetValue(ctx, control));
      // The new paper or media text may be longer or shorter than the one it replaces, so the
      // columns are fitted again before the repaint.
      FitTrayColumns(ctx, Win(Find(page, kTrayList)));
      Repaint(page, kTrayList);
      return 1;
    case kPortrait:
    case kLandscape: {
      // Painting passes through here too: when the control's value differs from the tray's stored
      // orientation, it is written to the tray and the list repainted. The page is not marked as
      // changed then, and the answer 0 lets the painting go on.
      if (!command && message != WM_PAINT) return 0;
      if (command) CtlRunCommand(ctx, page, control, wParam, lParam);
      const uint64_t orientation = CtlGetValue(ctx, control) == kPortrait ? 0 : 1;
      if (command || orientation != TrayRaw(ctx, sid::rdmTrayOrient0, code)) {
        SetTrayRaw(ctx, sid::rdmTrayOrient0, code, orientation);
        Repaint(page, kTrayList);
      }
      if (!command) return 0;
      MarkChanged(page);
      PgLayoutPage(ctx, page, 1);
      return 1;
    }
    case kLockBox:
      if (!command) return 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      SetTrayOption(ctx, sid::rdmTrayLock0, code, CtlGetValue(ctx, control));
      Repaint(page, kTrayList);
      return 1;
    case kDefaultButton:
      if (!command) return 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      MarkChanged(page);
      Repaint(page, kCheckList);
      // This case does not call FmResolveOptionRequirements itself, so it derives the tray fields
      // here, before the list is filled again and the page laid out.
      FmDeriveTrayFields(ctx);
      RebuildTrayList(ctx, page);
      PgLayoutPage(ctx, page, 1);
      return 1;
    default: return 0;
  }
}

}  // namespace

// The unit's own settings and its on list are stored first, so the requirements are judged with
// the unit already present. The answer covers only other units switched on as a result; a null
// context or row changes nothing and gives 0.
DWORD FmInstallOption(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row) {
  if (!ctx || !row) return 0;
  StgSetOptionValue(ctx, row->setting, (DWORD)row->onValue);
  if (row->secondSetting) StgSetOptionValue(ctx, row->secondSetting, (DWORD)row->secondValue);
  Apply(ctx, row->onList);
  return FmResolveOptionRequirements(ctx, row);
}

// An installed unit needs at least one of the options in its requiresList. If none is there, the
// first is switched on, or the second when the first is unknown or is the one just toggled: with A
// or B required and A just taken off, B goes on. If neither will do, the requirement stays unmet.
// This is a single pass in table order, so a unit switched on here has its own requirements
// checked only if its row comes later.
DWORD FmResolveOptionRequirements(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* toggled) {
  DWORD result = 0;
  if (!ctx) return 0;
  for (const INSTALLABLE_OPTION_ROW* row = kOptions; row->name; ++row) {
    if (!row->requiresList || !FmIsOptionInstalled(ctx, row)) continue;
    bool any = false;
    for (const OPTION_REQUIREMENT* r = row->requiresList; r->marker; ++r)
      if (FmIsOptionInstalled(ctx, FmFindInstallableOption(r->optionKey, 0))) any = true;
    if (any || !row->requiresList[0].marker) continue;
    const INSTALLABLE_OPTION_ROW* pick = FmFindInstallableOption(row->requiresList[0].optionKey, 0);
    if ((!pick || pick == toggled) && row->requiresList[1].marker)
      pick = FmFindInstallableOption(row->requiresList[1].optionKey, 0);
    if (!pick || pick == toggled) continue;
    StgSetOptionValue(ctx, pick->setting, (DWORD)pick->onValue);
    if (pick->secondSetting) StgSetOptionValue(ctx, pick->secondSetting, (DWORD)pick->secondValue);
    Apply(ctx, pick->onList);
    if (pick->relistTrays) result |= 1;
    if (pick->repaint) result |= 2;
  }
  // Done even when no unit was switched on, since the toggled option itself can change which trays
  // the rules leave.
  FmDeriveTrayFields(ctx);
  return result;
}

// Walks the source setting's options and stores 1 for a tray the rules leave and 0 for an excluded
// one. Only differing fields are written, and the answer is how many were; a second call with
// nothing changed in between gives 0.
int FmDeriveTrayFields(SETTING_CONTEXT* ctx) {
  void* node = ctx ? StgFindSettingNode(ctx, sid::QDV_IDC_OPTION_CHOICE_SOURCE) : nullptr;
  int changed = 0;
  for (const void* o = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(Ref(node)))) : nullptr; o;
       o = StgNextListOption(node, o)) {
    const WORD v = CtlOptionValue(node, o, nullptr);
    if (!v) break;
    const DWORD code = FmGetTrayCodeRow(v)->code;
    const uint64_t present = RuleIsOptionExcluded(ctx, Ref(node), v) ? 0 : 1;
    // The TraySetting test keeps out codes beyond the block. Their field reads as 0, so a present
    // tray would otherwise be counted as changed though nothing can be stored for it.
    if (TraySetting(sid::rdmTrayField0, code) && TrayRaw(ctx, sid::rdmTrayField0, code) != present) {
      SetTrayRaw(ctx, sid::rdmTrayField0, code, present);
      ++changed;
    }
  }
  return changed;
}

// The picture is turned when the two conditions agree. With rdmMachineTypeFeed at 1, orientation 0
// gives 6193 and orientation 1 gives 6194; with any other feed value the two are swapped.
WORD FmTrayFeedPicture(SETTING_CONTEXT* ctx, DWORD trayCode) {
  const bool turned = (TrayRaw(ctx, sid::rdmTrayOrient0, trayCode) != 0) == (StgGetValue(ctx, sid::rdmMachineTypeFeed, nullptr) == 1);
  return turned ? kFeedPictureTurned : kFeedPicture;
}

// The answer is never null: an option not in the table, or option 0, yields the closing row whose
// option is 0. Callers read its code without a test, so the table has to keep that row.
const TRAY_CODE_ROW* FmGetTrayCodeRow(DWORD trayOption) {
  const TRAY_CODE_ROW* row = StgGetTrayCodeTable();
  while (row->option && row->option != trayOption) ++row;
  return row;
}

int FmOptionPageMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                        UINT_PTR wParam, LONG_PTR lParam) {
  if (!ctx || !page) return 0;
  // A notification can arrive without its control; the sender's id in the header then tells
  // whether it comes from the tray list.
  if (!control) {
    if (message == WM_NOTIFY && lParam) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->idFrom == kTrayList) return TrayListNotify(ctx, page, reinterpret_cast<const NMLISTVIEW*>(lParam));
    }
    return 0;
  }
  switch (control->controlId) {
    case kCheckList:
      if (message == WM_DRAWITEM && lParam) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // An item id of -1 stands for an empty list. A request that concerns the focus alone draws
        // nothing, yet it is answered as handled like the others.
        if (di->itemID != UINT(-1) && di->itemData && (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
          DrawCheckItem(ctx, page, control, di);
        return 1;
      }
      if (message == WM_LBUTTONUP || (message == WM_CHAR && wParam == u' ')) return ToggleOption(ctx, page, control);
      return 0;
    case kTrayList:
      if (message == WM_INITDIALOG) {
        InitTrayList(ctx, page, control);
        // The answer 0 leaves the caller free to do its own initialisation of the control after
        // the list is filled.
        return 0;
      }
      if (message == WM_DRAWITEM && lParam) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (di->itemID != UINT(-1) && (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) DrawTrayRow(ctx, page, control, di);
        return 1;
      }
      if (message == WM_NOTIFY && lParam) return TrayListNotify(ctx, page, reinterpret_cast<const NMLISTVIEW*>(lParam));
      // Commands carrying the tray list's id are reported as handled without any action, so the
      // caller skips its own processing of them.
      return message == WM_COMMAND && LOWORD(wParam) == kTrayList;
    default:
      return EditMessage(ctx, page, control, message, wParam, lParam);
  }
}

KV_FM_MESSAGE(FmOptionMessage) {
  (void)privateData;
  if (!page || page->id != kOptionPage) return 0;
  return FmOptionPageMessage(ctx, page, control, message, wParam, lParam);
}
