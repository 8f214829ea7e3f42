// The tray labels: a tray's value with its unit, the paper it holds, the way the paper is fed and its
// media, painted in the label's own window.
#include "config/resource_strings.h"
#include "driverdata/img_caps.h"
#include "kvplat/paint.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_draw.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_values.h"

namespace {

constexpr int kTextChars = 1025;
constexpr WORD kTrayPaperBase = 10175, kTrayMediaBase = 10207, kTrayFeedBase = 10143;
constexpr WORD kNoTray = 29;
constexpr WORD kPaperCombo = 2168, kMediaCombo = 2170;
constexpr WORD kStrUnit = 854;
constexpr WORD kFeedPortrait = 6193, kFeedLandscape = 6194;
constexpr WORD kOwnTextPage = 1010;

constexpr TRAY_LABEL_ROW kTrayLabels[] = {
    {2410, 0},  {2412, 1},  {2413, 2},  {2411, 28}, {2458, 0},  {2459, 1},  {2460, 2},  {2461, 28}, {2462, 0},
    {2463, 1},  {2464, 2},  {2465, 28}, {2518, 0},  {2519, 1},  {2520, 2},  {2521, 28}, {2538, 3},  {2539, 25},
    {2540, 27}, {2541, 3},  {2542, 25}, {2543, 27}, {2544, 3},  {2545, 25}, {2546, 27}, {2547, 3},  {2548, 25},
    {2549, 27}, {2566, 25}, {2567, 25}, {2568, 25}, {2569, 25}, {2770, 4},  {2768, 4},  {2717, 4},  {2809, 29},
    {2718, 4},  {2810, 29}, {2772, 0},  {2782, 1},  {2783, 2},  {2786, 3},  {2787, 25}, {2784, 25}, {2788, 27},
    {2785, 28}, {2720, 4},  {2812, 29}, {2754, 0},  {2760, 1},  {2761, 2},  {2764, 3},  {2765, 25}, {2762, 25},
    {2766, 27}, {2763, 28}, {2719, 4},  {2811, 29},
    // The tray rows of the reverse cover dialog.
    {2847, 0},  {2848, 1},
    // The rolls and the cut-sheet tray of this model's paper trays page.
    {2414, 16}, {2415, 17}, {2416, 14}, {0, 0},
};
static_assert(sizeof kTrayLabels / sizeof kTrayLabels[0] == 64);

int Length(const WCHAR* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The text of a tray setting's value: the name of the option it holds. The option comes through the
// tray's own setting, as the device options page lists it, since each tray's setting knows the papers
// and media of that tray (a roll's widths are no sheet tray's sizes); the combo only has to be there.
void OptionText(SETTING_CONTEXT* ctx, const CONTROL_DESC* combo, WORD settingId, WCHAR* out) {
  out[0] = 0;
  if (!combo) return;
  DWORD option = StgGetOptionValue(ctx, settingId, nullptr);
  if (option) CfgLoadString(ctx, option, out, kTextChars - 1, 1);
}

// The paper and what follows it, from `left` on within the client rectangle.
void PaintTrayParts(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, HDC dc, RECT client, LONG left,
                    LONG textHeight, int tray, int mode) {
  CONTROL_DESC* paperCombo = StgFindControlById(ctx, nullptr, kPaperCombo);
  if (!paperCombo) return;
  CONTROL_DESC* mediaCombo = mode == 0 ? StgFindControlById(ctx, nullptr, kMediaCombo) : nullptr;
  const bool hasTray = tray != kNoTray;
  WCHAR media[kTextChars] = u"/";
  if (hasTray && mediaCombo) OptionText(ctx, mediaCombo, WORD(kTrayMediaBase + tray), media + 1);
  if (!media[1]) media[0] = 0;  // no media: no separator before it either
  LONG reserved = 0;
  SIZE mediaSize{};
  // A little room either side of the feed picture keeps it off the paper's name and the media's.
  const LONG pad = textHeight / 4;
  if (hasTray) {
    reserved = textHeight + 2 * pad;
    if (mediaCombo) {
      GetTextExtentPoint32W(dc, media, Length(media), &mediaSize);
      reserved += mediaSize.cx;
    }
  }
  WCHAR paper[kTextChars];
  OptionText(ctx, paperCombo, WORD(kTrayPaperBase + tray), paper);
  RECT room{left, client.top, client.right - reserved, client.bottom};
  if (room.right < room.left) room.right = room.left;
  SIZE paperSize{};
  GetTextExtentPoint32W(dc, paper, Length(paper), &paperSize);
  if (paperSize.cx < room.right - room.left) room.right = room.left + paperSize.cx;
  DrawTextW(dc, paper, -1, &room, DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
  if (!hasTray) return;
  LONG x = room.right + pad;
  const DWORD machineFeed = DWORD(StgGetValue(ctx, sid::rdmMachineTypeFeed, nullptr));
  const bool turned = StgGetValue(ctx, WORD(kTrayFeedBase + tray), nullptr) != 0;
  const WORD picture = (turned && machineFeed == 1) || (!turned && machineFeed != 1) ? kFeedLandscape : kFeedPortrait;
  RECT square{x, client.top + (client.bottom - client.top - textHeight) / 2, x + textHeight, 0};
  square.bottom = square.top + textHeight;
  DlgPaintPicture(ctx, page, control, dc, &square, square.left, square.top, MAKEINTRESOURCEW(picture),
                  DLG_PIC_OVER_CONTENT, 0);
  x += textHeight + pad;
  if (mediaCombo) {
    ExtTextOutW(dc, int(x), int(client.top + (client.bottom - client.top - mediaSize.cy) / 2), ETO_CLIPPED, &client,
                media, UINT(Length(media)), nullptr);
  }
}

}  // namespace

const TRAY_LABEL_ROW* CtlTrayLabelTable() { return kTrayLabels; }

int CtlTrayLabelIndex(WORD controlId) {
  for (const TRAY_LABEL_ROW* r = kTrayLabels; r->controlId; ++r)
    if (r->controlId == controlId) return r->trayIndex;
  return -1;
}

namespace {

// This printer's trays: the tray codes of its paper sources as the applications get them (the rules
// leave out the rolls and trays that are not installed), with their source options; the count.
int PrinterTrays(SETTING_CONTEXT* ctx, int* trays, DWORD* options, int cap) {
  WORD bins[64] = {};
  const int n = ImgListInputBins(ctx, bins, 64);
  const ITEM_DESC* source = StgFindItem(ctx, sid::dmDefaultSource);
  int count = 0;
  for (int i = 0; i < n && i < 64 && count < cap; ++i) {
    const DWORD option = source ? StgMapToOption(ctx, source, bins[i]) : bins[i];
    // Only a source that names a tray of its own: the automatic source has no paper to show.
    for (const TRAY_CODE_ROW* r = StgGetTrayCodeTable(); r->option; ++r)
      if (r->option == option && r->code != kNoTray) {
        trays[count] = int(r->code);
        options[count++] = option;
        break;
      }
  }
  return count;
}

}  // namespace

int CtlPrinterHasTray(SETTING_CONTEXT* ctx, int tray) {
  if (!ctx || tray < 0 || tray == kNoTray) return 0;
  int trays[64];
  DWORD options[64];
  const int n = PrinterTrays(ctx, trays, options, 64);
  for (int i = 0; i < n; ++i)
    if (trays[i] == tray) return 1;
  return 0;
}

DWORD CtlTrayCodeOfOption(DWORD option) {
  for (const TRAY_CODE_ROW* r = StgGetTrayCodeTable(); r->option; ++r)
    if (r->option == option) return r->code;
  return kNoTray;
}

int CtlIsTrayOptionMissing(SETTING_CONTEXT* ctx, DWORD option) {
  if (!ctx || !option) return 0;
  // The table itself, not the code mapping: an option it does not name maps to the first tray's code.
  for (const TRAY_CODE_ROW* r = StgGetTrayCodeTable(); r->option; ++r)
    if (r->option == option) return r->code < kNoTray && !CtlPrinterHasTray(ctx, int(r->code)) ? 1 : 0;
  return 0;
}

int CtlTrayOfLabel(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* control, WCHAR* name, int chars) {
  if (name && chars > 0) name[0] = 0;
  const int own = control ? CtlTrayLabelIndex(control->controlId) : -1;
  if (!ctx || !page || own < 0) return -1;
  if (page->id == kOwnTextPage) return CtlPrinterHasTray(ctx, own) ? own : -1;
  // A plain row without a tray names nothing of this printer's.
  if (own == kNoTray) return control->item ? own : -1;
  if (control->item) {
    // A second label of the same setting would name the same tray again: only the first is a row.
    for (int i = 0; i < page->controlCount && &page->controls[i] != control; ++i) {
      const CONTROL_DESC& c = page->controls[i];
      if (c.item && c.item->id == control->item->id && CtlTrayLabelIndex(c.controlId) >= 0) return -1;
    }
    // A label of a setting's value shows the tray the value names: none of this printer's, no row. Its
    // name is the value's, with the separator the painter sets before the paper.
    const DWORD value = CtlGetValue(ctx, const_cast<CONTROL_DESC*>(control));
    const DWORD code = StgMapTrayOptionToCode(value);
    if (name && chars > 0 && value) {
      CfgLoadString(ctx, WORD(value), name, chars - 1, 1);
      const int n = Length(name);
      if (n && n < chars - 1) CfgLoadString(ctx, kStrUnit, name + n, chars - 1 - n, 1);
    }
    if (code >= DWORD(kNoTray)) return kNoTray;
    if (!CtlPrinterHasTray(ctx, int(code))) return -1;
    // A tray that a plain row of the dialog lists with what it holds is not named a second time.
    int plain = 0;
    for (int i = 0; i < page->controlCount; ++i) {
      const int tray = CtlTrayLabelIndex(page->controls[i].controlId);
      if (tray >= 0 && tray != kNoTray && !page->controls[i].item) ++plain;
    }
    int trays[64];
    DWORD options[64];
    const int n = PrinterTrays(ctx, trays, options, 64);
    for (int i = 0; i < n && i < plain; ++i)
      if (trays[i] == int(code)) return -1;
    return int(code);
  }
  // The plain rows of the dialog, in its order, take the printer's trays one each.
  int row = 0;
  for (int i = 0; i < page->controlCount && &page->controls[i] != control; ++i) {
    const CONTROL_DESC& c = page->controls[i];
    const int tray = CtlTrayLabelIndex(c.controlId);
    if (tray >= 0 && tray != kNoTray && !c.item) ++row;
  }
  int trays[64];
  DWORD options[64];
  if (row >= PrinterTrays(ctx, trays, options, 64)) return -1;
  if (name && chars > 0) {
    // The name with the separator the painter sets before the paper, as the paper trays page has it.
    CfgLoadString(ctx, options[row], name, chars - 1, 1);
    const int n = Length(name);
    if (n < chars - 1) CfgLoadString(ctx, kStrUnit, name + n, chars - 1 - n, 1);
  }
  return trays[row];
}

int CtlPaintValueLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray,
                       int mode) {
  if (!ctx || !page || !control || !control->window) return 0;
  HWND window = static_cast<HWND>(control->window);
  if (message == WM_ERASEBKGND) {
    PostMessageW(window, WM_PAINT, 0, 0);
    return 1;
  }
  if (message != WM_PAINT) return 0;
  PAINTSTRUCT ps{};
  HDC own = BeginPaint(window, &ps);
  HDC dc = CtlGetPaintDc(ctx, window);
  if (!dc) dc = own;
  const bool disabled = (control->state & STG_CONTROL_STATE_DISABLED_MASK) != 0;
  const COLORREF oldText = SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(static_cast<HWND>(page->window), WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &client, face);
  const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));

  WCHAR text[kTextChars] = {};
  // A value that names no tray (the automatic source) has no paper to show: its name stands alone.
  const bool paperShown = page->id == kOwnTextPage || !control->item || tray != kNoTray;
  if (page->id == kOwnTextPage || !control->item) {
    // The row names its tray in its own text.
    GetWindowTextW(window, text, kTextChars);
  } else {
    CfgLoadString(ctx, CtlGetValue(ctx, control), text, kTextChars - 1, 1);
    // The separator follows a value's text; a label without one starts with the paper.
    if (mode != 2 && text[0] && paperShown) {
      int n = Length(text);
      if (n < kTextChars - 1) CfgLoadString(ctx, kStrUnit, text + n, kTextChars - 1 - n, 1);
    }
  }
  SIZE extent{};
  CtlMeasureText(dc, text[0] ? text : nullptr, &extent);
  const int n = Length(text);
  SIZE textSize{};
  GetTextExtentPoint32W(dc, text, n, &textSize);
  ExtTextOutW(dc, int(client.left), int(client.top + (client.bottom - client.top - extent.cy) / 2), ETO_CLIPPED,
              &client, text, UINT(n), nullptr);
  if (mode != 2 && paperShown)
    PaintTrayParts(ctx, page, control, dc, client, client.left + textSize.cx, extent.cy, tray, mode);

  SetBkColor(dc, oldBack);
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, oldText);
  if (dc != own) CtlReleasePaintDc(ctx, window, dc);
  EndPaint(window, &ps);
  return 1;
}

int CtlPaintTrayPaperMediaLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray) {
  return CtlPaintValueLabel(ctx, page, control, message, tray, 0);
}
int CtlPaintTrayPaperLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray) {
  return CtlPaintValueLabel(ctx, page, control, message, tray, 1);
}
int CtlPaintPlainValueLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, int tray) {
  return CtlPaintValueLabel(ctx, page, control, message, tray, 2);
}

int CtlPaintLabelOfControl(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message) {
  if (!ctx || !page) return 0;
  if (!control) {
    if (message != WM_ERASEBKGND) return 0;
    for (const TRAY_LABEL_ROW* r = kTrayLabels; r->controlId; ++r) {
      CONTROL_DESC* c = StgFindControlById(ctx, page, r->controlId);
      if (c && c->window && !(c->state & STG_CONTROL_STATE_HIDDEN_MASK))
        return CtlPaintLabelOfControl(ctx, page, c, WM_PAINT);
    }
    return 0;
  }
  if (control->state & STG_CONTROL_STATE_HIDDEN_MASK) return 0;
  const int tray = CtlTrayOfLabel(ctx, page, control, nullptr, 0);
  if (tray < 0 || tray == kNoTray) return 0;
  return CtlPaintValueLabel(ctx, page, control, message, tray, 0);
}
