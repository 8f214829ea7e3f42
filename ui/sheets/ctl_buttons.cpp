// Check boxes, radio buttons, static texts, value icons and the summary buttons.
#include "sheets/ctl_buttons.h"

#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/resource.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_draw.h"
#include "sheets/ctl_pictures.h"
#include "sheets/ctl_window.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_values.h"

namespace {

// Handlers that keep buttons, texts and icons in step with the settings behind them. Refresh
// handlers read the value with CtlGetValue and push it to the window; click and command handlers
// write with DlgSetControlValue and return 1 once they have acted. Texts, icons and button
// pictures are chosen by ForAllowedOptions, so they follow the options the rules still allow. The
// caption id of a plain summary button passes through shared state in ctx->work, so each
// CtlLoadCaptionId here is paired with a CtlClearCaptionId.
constexpr WORD kCaptionTag = 9;
constexpr int kTextChars = 1025;
constexpr int kPickOne = 1;

HWND PageWindow(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }
HWND ControlWindow(const CONTROL_DESC* c) { return static_cast<HWND>(c->window); }

// The option values of the control's node the rules allow, in order, up to the first value 0.
template <class Fn>
void ForAllowedOptions(SETTING_CONTEXT* ctx, const CONTROL_DESC* control, Fn&& fn) {
  void* node = control->ruleNode;
  if (!node) return;
  for (void* o = reinterpret_cast<void*>(static_cast<uintptr_t>(ImgNodeOptions(reinterpret_cast<uintptr_t>(node)))); o;
       o = StgNextListOption(node, o)) {
    const void* item = nullptr;
    WORD value = CtlOptionValue(node, o, &item);
    // A value of 0 ends the walk instead of being skipped, so options after it are not visited.
    if (!value) return;
    // The rules are asked only when CtlOptionValue supplied an item; an option without one counts
    // as allowed.
    if (item && RuleIsOptionExcluded(ctx, reinterpret_cast<uintptr_t>(node), value)) continue;
    // The callback returns true to go on and false to stop after this option.
    if (!fn(value)) return;
  }
}

// Only the low byte of the node type is compared, so higher bits do not affect the result. A
// control without a node is not pick-one.
bool IsPickOne(const CONTROL_DESC* control) {
  return control->ruleNode && (ImgNodeType(reinterpret_cast<uintptr_t>(control->ruleNode)) & 0xFF) == kPickOne;
}

}  // namespace

// ---- check boxes and radio buttons: the check state decides, not the notification code

void CtlCheckBoxRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  CheckDlgButton(PageWindow(page), control->controlId, CtlGetValue(ctx, control));
}

INT_PTR CtlCheckBoxCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM, LPARAM) {
  DWORD value = CtlGetValue(ctx, control);
  bool checked = IsDlgButtonChecked(PageWindow(page), control->controlId) != 0;
  // Only a disagreement between box and setting writes: value 1 with a cleared box stores 0, value
  // 0 with a checked box stores 1. A stored value such as 2 matches neither case and stays as it
  // is.
  if ((!checked && value == 1) || (checked && value == 0)) {
    DlgSetControlValue(ctx, page, control, value ? 0 : 1);
    return 1;
  }
  return 0;
}

// Works from the stored value alone, without asking the window: 0 becomes 1, and any other value,
// 2 included, becomes 0.
INT_PTR CtlCheckBoxClick(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT, WPARAM, LPARAM) {
  DlgSetControlValue(ctx, page, control, CtlGetValue(ctx, control) ? 0 : 1);
  return 1;
}

void CtlRadioRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  // The control id of a radio button doubles as the setting value it stands for. Only the low 16
  // bits of the stored value take part in the comparison.
  CheckDlgButton(PageWindow(page), control->controlId, WORD(CtlGetValue(ctx, control)) == control->controlId);
}

INT_PTR CtlRadioCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM, LPARAM) {
  bool mine = WORD(CtlGetValue(ctx, control)) == control->controlId;
  bool checked = IsDlgButtonChecked(PageWindow(page), control->controlId) != 0;
  // Equal states mean there is nothing to do. On a mismatch in either direction the button's own
  // id is stored, so a current button whose window shows unchecked keeps its value.
  if (checked == mine) return 0;
  DlgSetControlValue(ctx, page, control, control->controlId);
  return 1;
}

INT_PTR CtlRadioClick(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT, WPARAM, LPARAM) {
  DlgSetControlValue(ctx, page, control, control->controlId);
  return 1;
}

// ---- static texts and value icons

void CtlStaticRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control->ruleNode) return;
  LONG value = LONG(CtlGetValue(ctx, control));
  ForAllowedOptions(ctx, control, [&](WORD option) {
    WCHAR format[kTextChars];
    CfgLoadString(ctx, option, format, kTextChars, 1);
    if (!format[0]) return true;
    // A resource text is a format with one number at most; anything else in it prints as written.
    WCHAR text[kTextChars];
    CFG_FORMAT_INSERTS inserts{nullptr, 0, &value, 1};
    CfgFormatResourceText(text, kTextChars, format, &inserts);
    // Each allowed option with a text replaces the one before it, so the last such option is the
    // one left showing.
    if (control->window) SetWindowTextW(ControlWindow(control), text);
    return true;
  });
}

void CtlValueIconRefresh(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!control->ruleNode) return;
  bool pickOne = IsPickOne(control);
  // With options 5, 7, 9 and current value 7, a pick-one node without linkedId passes over 5,
  // draws 7 and stops. With linkedId set it draws 5, the first allowed one, and stops. A node of
  // another type draws all three.
  bool onlyCurrent = pickOne && !control->linkedId;
  WORD current = WORD(CtlGetValue(ctx, control));
  ForAllowedOptions(ctx, control, [&](WORD option) {
    if (onlyCurrent && option != current) return true;
    DlgDrawValueIcon(ctx, ControlWindow(control), option);
    return !pickOne;
  });
}

// ---- summary buttons

LRESULT CtlButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CtlInitControl stores the control in the user data before installing this procedure. While
  // that is zero, the message is answered with 0 and does not reach CtlWindowProc.
  if (!GetWindowLongPtrW(window, GWLP_USERDATA)) return 0;
  return CtlWindowProc(window, message, wParam, lParam);
}

int CtlSummaryButtonInit(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  CtlLoadCaptionId(ctx, control);
  // The id has to be read before CtlClearCaptionId below. An id of 0 leaves the window text
  // unchanged.
  WORD caption = ctx && ctx->work ? ctx->work->sheet.captionId : 0;
  if (caption && control->window) {
    WCHAR text[kTextChars];
    CfgLoadString(ctx, caption, text, kTextChars, 1);
    SetWindowTextW(ControlWindow(control), text);
  }
  CtlClearCaptionId(ctx);
  return 1;
}

const CAPTION_RECORD* CtlGetCaptionRecord(const CONTROL_DESC* control) {
  // CtlGetExtraData returns null unless the first word is the tag, and that check is what
  // justifies the cast.
  return reinterpret_cast<const CAPTION_RECORD*>(CtlGetExtraData(control, kCaptionTag));
}

int CtlCaptionButtonInit(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  const CAPTION_RECORD* r = CtlGetCaptionRecord(control);
  if (r && control->window) {
    // Two captions of up to 1024 characters, the space between them and the terminator make 2050,
    // exactly 2 * kTextChars.
    WCHAR first[kTextChars], second[kTextChars], text[2 * kTextChars];
    CfgLoadString(ctx, r->firstId, first, kTextChars, 1);
    CfgLoadString(ctx, r->secondId, second, kTextChars, 1);
    CfgCopyText(text, 2 * kTextChars, first);
    CfgAppendText(text, 2 * kTextChars, u" ");
    CfgAppendText(text, 2 * kTextChars, second);
    // The joined text serves only as window text; PaintCaptions loads both strings again to draw
    // them on separate lines.
    SetWindowTextW(ControlWindow(control), text);
  }
  return 1;
}

INT_PTR CtlSummaryButtonCommand(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WPARAM, LPARAM) {
  // The reset handling gets the click first and ends it with a non-zero answer. Otherwise the
  // follow-up runs only if the control has a node and its alert returned 0.
  if (PgRunResetButton(ctx, page, control)) return 1;
  if (control->ruleNode && DlgRaiseNodeAlert(ctx, page, control->ruleNode) == 0)
    DlgAfterValueChange(ctx, page, control->ruleNode, control->followUp);
  return 1;
}

namespace {

void DrawCaption(HDC dc, const WCHAR* text, RECT rect, bool disabled, int* height) {
  if (disabled) {
    // Embossed: a white copy one pixel down and right under the grey text.
    RECT shadow{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    SetTextColor(dc, 0xFFFFFF);
    DrawTextW(dc, text, -1, &shadow, DT_WORDBREAK);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  // DrawTextW returns the height of the wrapped text, which places whatever follows below it. A
  // disabled caption leaves the grey colour set; PaintCaptions restores the old one.
  int h = DrawTextW(dc, text, -1, &rect, DT_WORDBREAK);
  if (height) *height = h;
}

// The two captions of a two-line button in the face's text area.
void PaintCaptions(SETTING_CONTEXT* ctx, HWND window, HDC dc, const RECT& face, const CAPTION_RECORD& r,
                   bool disabled) {
  WCHAR first[kTextChars], second[kTextChars];
  CfgLoadString(ctx, r.firstId, first, kTextChars, 1);
  CfgLoadString(ctx, r.secondId, second, kTextChars, 1);
  HGDIOBJ oldFont = nullptr;
  // A window using the system font answers null; the DC then keeps its font and nothing is
  // restored at the end.
  if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // A square as wide as the face is high stays free on the left for the picture. A face of 200 by
  // 60 at the origin gives a text area from (60, 8) to (192, 52).
  RECT area{face.left + (face.bottom - face.top), face.top + 8, face.right - 8, face.bottom - 8};
  int lineHeight = 0;
  DrawCaption(dc, first, area, disabled, &lineHeight);
  RECT below = area;
  // With area.top 8 and a first caption 16 high, the text ends at 24, the line is drawn at 27 and
  // the second caption starts at 31. The gap stays the same without a separator.
  below.top += lineHeight + 7;
  if (r.separator) {
    HPEN pen = CreatePen(PS_SOLID, 1, disabled ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, area.left, below.top - 4, nullptr);
    LineTo(dc, area.right, below.top - 4);
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  DrawCaption(dc, second, below, disabled, nullptr);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

INT_PTR CtlSummaryButtonMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                                WPARAM, LPARAM lParam) {
  HWND window = ControlWindow(control);
  if (message == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    RECT client{};
    // The item takes the size of the button's own client area.
    if (mi && window && GetClientRect(window, &client)) {
      mi->itemWidth = UINT(client.right - client.left);
      mi->itemHeight = UINT(client.bottom - client.top);
    }
    return 1;
  }
  if (message != WM_DRAWITEM) return 0;
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
  if (!di || !(di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return 1;
  bool focus = (di->itemAction & ODA_FOCUS) || (di->itemState & ODS_FOCUS);
  bool pressed = (di->itemState & ODS_SELECTED) != 0;
  bool disabled = (di->itemState & ODS_DISABLED) != 0;
  const RECT face = di->rcItem;
  const LONG side = face.bottom - face.top;
  const CAPTION_RECORD* r = CtlGetCaptionRecord(control);
  int captionWidth = 0;
  if (r) {
    CtlPaintButtonFace(ctx, page, control, nullptr, di->hDC, &face, 2, pressed, focus);
    PaintCaptions(ctx, window, di->hDC, face, *r, disabled);
  } else {
    CtlLoadCaptionId(ctx, control);
    // The face is painted while the caption id is loaded, and the returned caption width positions
    // the picture below. In the two-caption case the width stays 0 and is not used.
    captionWidth = CtlPaintButtonFace(ctx, page, control, window, di->hDC, &face, 2, pressed, focus);
    CtlClearCaptionId(ctx);
  }
  ForAllowedOptions(ctx, control, [&](WORD option) {
    RECT area = face;
    if (r) {
      // Centres the picture in the left square that PaintCaptions keeps free: at (30, 30) for a
      // face 60 high.
      DlgPaintPicture(ctx, page, control, di->hDC, &area, face.left + side / 2, face.top + side / 2,
                      MAKEINTRESOURCEW(option), DLG_PIC_OVER_CONTENT | DLG_PIC_X_CENTRE | DLG_PIC_Y_CENTRE, 0);
    } else {
      LONG width = face.right - face.left;
      // Picture and caption sit side by side: with width 200, side 40 and caption 80, the picture
      // starts at 20 and ends at 60, where a centred caption begins. Without a caption it is
      // centred itself, starting at 80.
      LONG x = captionWidth > 0 ? face.left + (width - captionWidth) / 2 - side : face.left + (width - side) / 2;
      DlgPaintPicture(ctx, page, control, di->hDC, &area, x, face.top + 2, MAKEINTRESOURCEW(option),
                      DLG_PIC_OVER_CONTENT, 0);
    }
    return true;
  });
  return 1;
}
