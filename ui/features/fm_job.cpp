// Job settings: the print-type page with its passwords and job-merge file, the authentication dialogs
// with their confirmations, the device-settings page's query and job-control buttons, the
// post-processing tray names, the version dialogs, the user-code confirmation, the hidden functions and
// the disk limit. The module keeps nothing of its own: what lasts between messages is in the context.
#include "features/fm_job.h"

#include <cstring>

#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "devlink/bidi_query.h"
#include "devlink/job_control.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "features/fm_modules.h"
#include "features/fm_summary.h"
#include "kvplat/clipboard.h"
#include "kvplat/codepage.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/propsheet.h"
#include "kvplat/registry.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_hint.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"
#include "ui_device_query.h"
#include "ui_jobctl.h"

namespace {

// Module event of the page dialog procedure's hidden-function gesture: {page, control}.
constexpr DWORD kEventHiddenGesture = 14;
// A private message from the WM_APP range. Its wParam is looked up with StgFindMessage, and the
// string found there tells FocusRequest which edit gets the focus.
constexpr UINT kFocusRequest = 0x8007;
// Raised when the network key edit gets the focus and cleared by a reset or an accepted apply.
// While it is down, PSN_APPLY on page 4019 passes without a check.
constexpr DWORD kNetworkKeyEditing = 0x400000;
// Raised by a changed password on page 1019. It makes PrintTypeOk ask for the confirmation, and is
// cleared once that step is passed or the dialog is cancelled.
constexpr DWORD kPrintPasswordChanged = 0x8000000;

constexpr WORD kMsgPasswordMismatch = 10034;
constexpr WORD kMsgMergeFileExists = 10050;
constexpr WORD kMsgMergeNameRefused = 10051;
constexpr WORD kMsgPrintAreaDiffers = 10056;
constexpr WORD kMsgMillimetrePapers = 10100;
constexpr WORD kMsgInchPapers = 10101;
constexpr WORD kMsgJobControlLanguage = 10095, kMsgJobControlNoLanguage = 10096;
constexpr WORD kMsgAuthPasswordMismatch = 12013;
constexpr WORD kMsgNetworkKeyMismatch = 12014;

// The print-type page's controls.
constexpr WORD kUserIdEdit = 2241;
constexpr WORD kMergeNameEdit = 2243;
constexpr WORD kOwnerNameEdit = 2423;
constexpr WORD kPasswordConfirm = 2527;
// The edits that PasswordEditOfMethod can return. Typing in them can raise kPrintPasswordChanged,
// and pasting into them is refused.
constexpr WORD kPasswordEdits[] = {2245, 2533, 3060, 3108};
// These edits refuse a double quote both when it is typed and when it is pasted.
constexpr WORD kQuotelessEdits[] = {2423, 2532, 2243, 3058, 3059, 3107};

// The kept driver version: 9 ANSI bytes of the work area's spare block, empty when none is kept.
constexpr size_t kVersionSlotBytes = 9;
// The kept version borrows spare bytes of the work area, so a change to that block which makes it
// too small must stop the build.
static_assert(sizeof(CONTEXT_WORK_AREA::reserved28) >= kVersionSlotBytes);
char* VersionSlot(SETTING_CONTEXT* ctx) { return reinterpret_cast<char*>(ctx->work->reserved28); }

IMG_REF Ref(const void* p) { return IMG_REF(reinterpret_cast<uintptr_t>(p)); }

template <size_t N>
bool Listed(const WORD (&list)[N], WORD id) {
  for (WORD w : list)
    if (w == id) return true;
  return false;
}

HWND PageWindow(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }

// Returns a pointer into the page's own control array, or null without a page, controls or a
// match; callers have to test it.
CONTROL_DESC* FindControl(DIALOG_DESC* page, WORD id) {
  if (!page || !page->controls) return nullptr;
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == id) return &page->controls[i];
  return nullptr;
}

void Warn(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD message) {
  DlgShowMessageBox(ctx, PageWindow(page), message, MB_ICONWARNING, MB_OK);
}

// A control's text: its window's while the page is open, else its setting's.
void ReadText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD id, WCHAR* buffer, int chars) {
  buffer[0] = 0;
  // Callers pass a null page after a sub-dialog has ended, to read what was typed there: its
  // window no longer serves, so the text comes from the setting.
  if (HWND w = PageWindow(page); w && GetDlgItem(w, id)) {
    GetDlgItemTextW(w, id, buffer, chars);
    return;
  }
  // CtlGetTextById is given no length, so it gets a full-size buffer, and the text is then copied
  // within the caller's `chars`.
  WCHAR full[1025] = {};
  if (CtlGetTextById(ctx, id, full)) kvp::WCopy(buffer, (size_t)chars, full);
}

void ClearText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD id) {
  // Both places are cleared because ReadText takes the window's text when there is one and the
  // setting's otherwise; clearing one would let the old text come back through the other.
  CtlSetTextById(ctx, id, u"");
  if (HWND w = PageWindow(page); w && GetDlgItem(w, id)) SetDlgItemTextW(w, id, u"");
}

void FocusControl(DIALOG_DESC* page, WORD id) {
  if (HWND w = PageWindow(page))
    if (HWND c = GetDlgItem(w, id)) SetFocus(c);
}

// The password edit of the current print method.
WORD PasswordEditOfMethod(SETTING_CONTEXT* ctx) {
  switch ((DWORD)StgGetValue(ctx, sid::rdmPrnMethod, nullptr)) {
    case 1: return 2245;
    case 3: return 2533;
    case 9: return 3060;
    default: return 3108;
  }
}

// 1 when the rules of the control's node refuse its value (the alert has been shown).
bool OkRefused(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  // The check applies the OK control's own value through its rule node. A page without an OK
  // control, or an OK control without a node, is not refused.
  CONTROL_DESC* ok = FindControl(page, IDOK);
  return ok && ok->ruleNode && DlgApplyControlValue(ctx, page, ok, CtlGetValue(ctx, ok), 0);
}

// Matches only when the message comes without a control, so the OK and Cancel steps do not run
// again when the same command is offered to a control.
bool IsPageCommand(const CONTROL_DESC* control, UINT message, UINT_PTR wParam, WORD id) {
  return !control && message == WM_COMMAND && LOWORD(wParam) == id;
}

HWND CurrentPageOfSheet(DIALOG_DESC* page) {
  HWND w = PageWindow(page);
  HWND sheet = w ? GetParent(w) : nullptr;
  HWND current = sheet ? (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) : nullptr;
  // The page in front can be another one than the page handling the message. If the sheet gives no
  // window, the page's own is used.
  return current ? current : w;
}

void LayoutCurrentPage(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  DIALOG_DESC* current = PgFindByWindow(ctx, CurrentPageOfSheet(page));
  PgLayoutPage(ctx, current ? current : page, 1);
}

// A dialog procedure hands the answer to a notification over in DWLP_MSGRESULT; its return value
// only says that the message was handled.
void SetDialogResult(DIALOG_DESC* page, LONG_PTR result) {
  if (HWND w = PageWindow(page)) SetWindowLongPtrW(w, DWLP_MSGRESULT, result);
}

// A paste into the edit breaks its rule: the clipboard's text checked up to the edit's limit.
bool PasteRefused(CONTROL_DESC* control, DIALOG_DESC* page, FmPasteRule rule) {
  size_t limit = 0;
  // Without a window the limit stays 0, which FmReadClipboardText takes as no limit.
  if (control && control->window) limit = (size_t)SendMessageW(static_cast<HWND>(control->window), EM_GETLIMITTEXT, 0, 0);
  std::string text;
  if (!FmReadClipboardText(PageWindow(page), limit, &text)) return false;
  return FmPasteBreaksRule(rule, text.data(), text.size()) != 0;
}

// Backspace also arrives as WM_CHAR with code 8. Without it here, the user could not delete what
// was typed.
bool IsPrintableAscii(UINT_PTR ch) { return ch == 8 || (ch >= 32 && ch <= 126); }

// Opens a confirmation sub-dialog over the page: its end code.
int OpenSub(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD dialog) {
  return DlgOpenSubDialog(ctx, 4, dialog, PageWindow(page));
}

// false when the value could not be stored (the last error says why); a value to delete that is not
// there is stored as asked.
bool SetPrinterDword(SETTING_CONTEXT* ctx, const WCHAR* name, DWORD value) {
  return CfgSetPrinterDataTyped(ctx->printer, &value, sizeof value, REG_DWORD, name) != FALSE;
}
// Zero is stored by removing the value. DeletePrinterDataW returns its error code, so the code is
// put in the last error, where TellNotStored looks for it.
bool SetOrDeletePrinterDword(SETTING_CONTEXT* ctx, const WCHAR* name, DWORD value) {
  if (value) return SetPrinterDword(ctx, name, value);
  const DWORD r = DeletePrinterDataW(ctx->printer, const_cast<LPWSTR>(name));
  SetLastError(r);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// A value the dialog's OK could not store: the user hears why, and the dialog stays open.
int TellNotStored(DIALOG_DESC* page, SETTING_CONTEXT* ctx) {
  // Read before anything else, since later calls may change it. If the failure left no code,
  // ERROR_WRITE_FAULT is shown, so that the box does not report success.
  const DWORD error = GetLastError();
  DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), PageWindow(page));
  return 1;
}

// ---- Focus request.

int FocusRequest(SETTING_CONTEXT* ctx, DIALOG_DESC* page, UINT_PTR wParam) {
  if (page->id == 1019) {
    const MESSAGE_DESC* m = StgFindMessage(ctx, (WORD)wParam);
    // On page 1019 five strings lead to the user id edit. Any other message, including one that is
    // not found and gives 0, clears the current method's password and puts the focus there.
    WORD s = m ? m->stringId : 0;
    if (s == 10003 || s == 10004 || s == 12025 || s == 12026 || s == 12031) {
      FocusControl(page, kUserIdEdit);
    } else {
      WORD p = PasswordEditOfMethod(ctx);
      ClearText(ctx, page, p);
      FocusControl(page, p);
    }
  } else if (page->id == 4022 && StgIsModelFeatureOn(ctx, 0, 0)) {
    const MESSAGE_DESC* m = StgFindMessage(ctx, (WORD)wParam);
    if (m && m->stringId == 12015) FocusControl(page, 3003);
    if (m && m->stringId == 12016) FocusControl(page, 3006);
  }
  return 1;
}

// ---- Page 4019: the network key.

int NetworkKeyApply(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  if (void* node = page->pageKey ? StgFindSettingNode(ctx, page->pageKey) : nullptr) {
    // DlgApplyControlValue takes the rule node from a control, so a zeroed stand-alone control
    // carries the page's node into it.
    CONTROL_DESC only{};
    only.ruleNode = node;
    if (DlgApplyControlValue(ctx, page, &only, 0, 0)) {
      LayoutCurrentPage(ctx, page);
      // Stops the apply without making the sheet switch to this page.
      SetDialogResult(page, PSNRET_INVALID_NOCHANGEPAGE);
      return 1;
    }
  }
  // Set ahead for the paths that accept the key; a refusal further down overwrites it.
  SetDialogResult(page, PSNRET_NOERROR);
  WCHAR key[33];
  ReadText(ctx, page, 2988, key, 33);
  if (StgGetOptionValue(ctx, sid::rdmPrnFuncAuthenticationMode, nullptr) &&
      StgGetOptionValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, nullptr) && key[0]) {
    // The confirmation text is emptied before the dialog opens, so that an entry from an earlier
    // round cannot match the new key.
    ClearText(ctx, page, 2999);
    int r = OpenSub(ctx, page, 4021);
    WCHAR confirm[33];
    ReadText(ctx, nullptr, 2999, confirm, 33);
    if (r != IDCANCEL && kvp::WView(confirm) == kvp::WView(key)) {
      StgClearChangeFlags(ctx, kNetworkKeyEditing);
      return 0;
    }
    // Cancel and a mismatch both discard the key and stop the apply, but only the mismatch needs a
    // message: on Cancel the user knows why.
    if (r != IDCANCEL) Warn(ctx, page, kMsgNetworkKeyMismatch);
    ClearText(ctx, page, 2988);
    // The apply can arrive while another page is in front; the focus moves only when this page is
    // the one shown.
    if (CurrentPageOfSheet(page) == PageWindow(page)) FocusControl(page, 2988);
    LayoutCurrentPage(ctx, page);
    SetDialogResult(page, PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
  }
  StgClearChangeFlags(ctx, kNetworkKeyEditing);
  return 0;
}

int Page4019(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
             LONG_PTR lParam) {
  if (!control) {
    if (message != WM_NOTIFY) return 0;
    CtlUpdateHint(ctx, nullptr, nullptr, 0, 0);
    const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
    if (!n) return 0;
    if (n->code == (UINT)PSN_RESET) StgClearChangeFlags(ctx, kNetworkKeyEditing);
    if (n->code == (UINT)PSN_APPLY && (StgGetChangeFlags(ctx) & kNetworkKeyEditing)) return NetworkKeyApply(ctx, page);
    return 0;
  }
  if (control->controlId == 2988) {
    if (message == WM_SETFOCUS) StgRaiseChangeFlags(ctx, kNetworkKeyEditing);
    if (message == WM_CHAR) return IsPrintableAscii(wParam) ? 0 : 1;
    // Returning 1 swallows the paste, so the key has to be typed and passes the character test
    // above.
    if (message == WM_PASTE) return 1;
    if (message == WM_COMMAND && (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == EN_UPDATE)) {
      CtlRunCommand(ctx, page, control, wParam, lParam);
      return 1;
    }
    return 0;
  }
  if (message == WM_COMMAND) {
    HWND w = PageWindow(page);
    UINT checked = w ? IsDlgButtonChecked(w, LOWORD(wParam)) : 0;
    DWORD value = CtlGetValue(ctx, control);
    // The command runs only when button and setting disagree: unchecked while the value is 1, or
    // checked while it is 0. When they already agree, the message is left unhandled.
    if ((checked == BST_UNCHECKED && value == 1) || (checked == BST_CHECKED && value == 0)) {
      CtlRunCommand(ctx, page, control, wParam, lParam);
      return 1;
    }
  }
  return 0;
}

// ---- Page 4022: authentication.

int AuthenticationOk(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  if (OkRefused(ctx, page)) return 1;
  WCHAR password[193];
  ReadText(ctx, page, 3006, password, 193);
  if (StgGetOptionValue(ctx, sid::rdmPrnFuncAuthenticationMode, nullptr) && password[0]) {
    ClearText(ctx, page, 2996);
    int r = OpenSub(ctx, page, 4020);
    WCHAR confirm[193];
    ReadText(ctx, nullptr, 2996, confirm, 193);
    // As on page 4019, Cancel counts as a failed confirmation but shows no message. The password
    // is cleared in both cases and the dialog stays open.
    if (r == IDCANCEL || kvp::WView(confirm) != kvp::WView(password)) {
      if (r != IDCANCEL) Warn(ctx, page, kMsgAuthPasswordMismatch);
      ClearText(ctx, page, 3006);
      FocusControl(page, 3006);
      return 1;
    }
  }
  // Bit 1 goes with the text of control 3003 and bit 2 with that of 3006. With present = 1 the
  // first is written and the second is cleared.
  WORD present = DlgAuthInfoPresent(ctx, 3);
  // All item writes lie between this call and UiJcClose. There is no return in between, and any
  // added later would have to close first.
  UiJcOpen(ctx);
  if (present & 1) {
    UiJcWriteItemsIfOn(ctx, 2048);
    StgSetCharsetSettings(ctx, 1);
  } else {
    UiJcNotify(ctx, 9);
    ClearText(ctx, page, 3003);
  }
  if (present & 2) {
    UiJcWriteItemsIfOn(ctx, 4096);
    StgSetCharsetSettings(ctx, 2);
  } else {
    // Here the clearing comes before the write, so item 4096 is written after the password text
    // has been emptied.
    ClearText(ctx, page, 3006);
    UiJcWriteItemsIfOn(ctx, 4096);
  }
  UiJcClose(ctx);
  return 0;
}

int Page4022(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (IsPageCommand(control, message, wParam, IDOK)) return AuthenticationOk(ctx, page);
  if (!control) return 0;
  WORD id = control->controlId;
  // The name test takes kind 1 for control 3003 and kind 2 for 3006. A character it refuses is
  // swallowed by answering 1.
  if (message == WM_CHAR && (id == 3003 || id == 3006)) return StgIsValidNameChar((DWORD)wParam, id == 3003 ? 1 : 2) ? 0 : 1;
  if (message == WM_PASTE && id == 3003) return PasteRefused(control, page, FmPasteRule::kUserName) ? 1 : 0;
  if (message == WM_PASTE && id == 3006) return 1;
  return 0;
}

// ---- Pages 4029 and 1065: disk limit and hidden functions.

int Page4029(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (control) return message == WM_PASTE && control->controlId == 3110 ? 1 : 0;
  if (!IsPageCommand(control, message, wParam, IDOK)) return 0;
  DWORD limit = StgGetOptionValue(ctx, sid::rdmDiskSpace, nullptr);
  // Compared as a signed number, so the DWORD 0xFFFFFFFF counts as -1. It is not stored; the
  // dialog stays open with the focus in the edit.
  if ((LONG)limit == -1) {
    FocusControl(page, 3110);
    return 1;
  }
  // Cleared first, so that a failure below does not report an error left by some earlier call.
  SetLastError(ERROR_SUCCESS);
  if (!SetPrinterDword(ctx, u"DiskLimit", limit)) return TellNotStored(page, ctx);
  return 0;
}

int Page1065(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (!IsPageCommand(control, message, wParam, IDOK)) return 0;
  SetLastError(ERROR_SUCCESS);
  // The second value is tried only after the first has been stored, so the last error belongs to
  // the call that failed.
  if (!SetOrDeletePrinterDword(ctx, u"RMFSave", StgGetOptionValue(ctx, sid::rdmHidden2Func3, nullptr)) ||
      !SetOrDeletePrinterDword(ctx, u"RDFSave", StgGetOptionValue(ctx, sid::rdmHidden2Func4, nullptr)))
    return TellNotStored(page, ctx);
  // The disk limit dialog opens only when its option is set, and cancelling it keeps this dialog
  // open too.
  if (StgGetOptionValue(ctx, sid::rdmHidden2Func5, nullptr) && OpenSub(ctx, page, 4029) == IDCANCEL) {
    PgLayoutPage(ctx, page, 1);
    return 1;
  }
  return 0;
}

// ---- Pages 1001, 1002, 1004.

int PaperCombos(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
                LONG_PTR lParam) {
  static constexpr WORD kCombos[] = {2007, 2017, 2023, 2053, 2070};
  if (!control || message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE || !Listed(kCombos, control->controlId))
    return 0;
  // The command runs before the layout, so that the page is laid out for the new choice. The
  // answer 1 marks the message as handled, which is why the sheet is told of the change here.
  CtlRunCommand(ctx, page, control, wParam, lParam);
  if (HWND w = PageWindow(page))
    if (HWND sheet = GetParent(w)) SendMessageW(sheet, PSM_CHANGED, (WPARAM)w, 0);
  PgLayoutPage(ctx, page, 1);
  return 1;
}

int Page1004(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
             LONG_PTR lParam) {
  if (!control || control->controlId != 2107 || message != WM_COMMAND || !StgIsModelFeatureOn(ctx, 2, 0)) return 0;
  CtlRunCommand(ctx, page, control, wParam, lParam);
  // The nodes are run after the command, so they work on the new state. Each runs only if its
  // control exists, has a node and its option is set.
  if (StgIsDefaultLocked(ctx)) {
    CONTROL_DESC* staple = FindControl(page, 2100);
    CONTROL_DESC* punch = FindControl(page, 2102);
    if (staple && staple->ruleNode && StgGetOptionValue(ctx, sid::rdmFuncSelectStaple, nullptr))
      RuleRunNodeTransact(ctx, Ref(staple->ruleNode));
    if (punch && punch->ruleNode && StgGetOptionValue(ctx, sid::rdmFuncSelectPunch, nullptr))
      RuleRunNodeTransact(ctx, Ref(punch->ruleNode));
  }
  return 1;
}

// ---- Page 1010: device settings.

constexpr WORD kLabelRelay = 2159;
// The labels that control 2159 passes its message to. An id that the page lacks is skipped,
// because FindControl gives null for it.
constexpr WORD kRelayedLabels[] = {2410, 2411, 2412, 2413, 2538, 2566, 2770, 2539, 2540, 2414, 2415, 2416};

constexpr WORD kJobControlButton = 2570;

int Page1010(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (!control && message == WM_INITDIALOG) {
    // The job control button hands the job control program the language of this interface: without
    // the program it has nothing to act on and is not offered.
    if (CONTROL_DESC* button = FindControl(page, kJobControlButton)) {
      if (!UiJcSessionAvailable(ctx)) {
        button->markFlags |= PG_MARK_NO_PROGRAM;
      } else if (button->markFlags & PG_MARK_NO_PROGRAM) {
        // The program has come since: the button is shown again.
        button->markFlags &= ~PG_MARK_NO_PROGRAM;
        // Taking off the mark is not enough: the hidden bits in the state are cleared as well, and
        // only when the mark was there, so a button hidden for another reason stays hidden.
        button->state &= WORD(~STG_CONTROL_STATE_HIDDEN_MASK);
      }
    }
    return 0;
  }
  if (!control) return 0;
  HWND w = PageWindow(page);
  switch (control->controlId) {
    case 2160:
      if (message != WM_COMMAND) return 0;
      // Only a failed query is handled here, with a message. After a successful one the answer 0
      // leaves the command to the code that called.
      if (!BidiQueryDeviceForState(ctx, nullptr)) {
        StgSetBiDirectTo1(ctx);
        UiShowDeviceQueryMessage(ctx, w);
        return 1;
      }
      return 0;
    case 2112:
      if (message == WM_COMMAND) {
        // A device that does not answer is said so, rather than the button seeming to do nothing.
        if (!UiQueryDeviceWithProgress(ctx, w)) {
          UiShowDeviceQueryMessage(ctx, w);
          return 1;
        }
        // The items are read only after the device has answered; a failed query returned above.
        JcReadItems(ctx, 1);
      }
      return 0;
    case 2152:
      if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && control->window) {
        HWND combo = static_cast<HWND>(control->window);
        LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        LRESULT data = sel >= 0 ? SendMessageW(combo, CB_GETITEMDATA, (WPARAM)sel, 0) : CB_ERR;
        // The command has not been run at this point, so CtlGetValue still gives the value before
        // the selection and the two can be compared. The answer 0 leaves the change itself to the
        // caller.
        if (sel >= 0 && (DWORD)data != CtlGetValue(ctx, control)) Warn(ctx, page, kMsgPrintAreaDiffers);
      }
      return 0;
    case kUserIdEdit:
      return message == WM_PASTE && PasteRefused(control, page, FmPasteRule::kUserId) ? 1 : 0;
    case kJobControlButton:
      if (message == WM_COMMAND) {
        // The user is told whether the program took the language: the click shows nothing else.
        bool told = UiJcOpen(ctx) == JC_STATUS_OK;
        JC_BINDING* b = JcGetBinding(ctx);
        told = told && b && b->session && UiJcSendLanguage(ctx) == JC_STATUS_OK;
        // Called whatever the outcome, a failed open included, and before the message box so that
        // the session is not held while the user reads.
        UiJcClose(ctx);
        DlgShowMessageBox(ctx, w, told ? kMsgJobControlLanguage : kMsgJobControlNoLanguage,
                          told ? MB_ICONINFORMATION : MB_ICONWARNING, MB_OK);
        return 1;
      }
      return 0;
    case 2877:
      if (message == WM_PAINT && control->window && IsWindowVisible(static_cast<HWND>(control->window))) {
        WCHAR text[256];
        // The string is chosen again on each paint of the visible control, so it follows a change
        // between inch and millimetre papers.
        CfgLoadString(ctx, StgUsesInchPapers(ctx) ? kMsgInchPapers : kMsgMillimetrePapers, text, 256, 1);
        SetWindowTextW(static_cast<HWND>(control->window), text);
      }
      return 0;
    case kLabelRelay:
      // The relay static hands its message to every tray label of the page.
      for (WORD id : kRelayedLabels)
        if (CONTROL_DESC* label = FindControl(page, id)) CtlPaintLabelOfControl(ctx, page, label, message);
      return 0;
    default:
      return CtlPaintLabelOfControl(ctx, page, control, message);
  }
}

// ---- Page 1015: post-processing tray names.

int Page1015(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
             LONG_PTR lParam) {
  if (!control) return 0;
  // The edits have the odd ids 2193 to 2209, one for each of nine trays. Control 2197 gives 4,
  // halved to 2, and so tray number 3.
  int k = (int)control->controlId - 2193;
  if (k < 0 || k > 16 || (k & 1)) return 0;  // the labels between the edits
  k /= 2;
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
    // The setting holds the number of the tray being edited, or 0 when none is. Windows sends
    // WM_KILLFOCUS to the old edit before WM_SETFOCUS to the new one, so moving between edits ends
    // on the new number.
    StgSetOptionValue(ctx, sid::wdmPrintPostTrayNo, message == WM_SETFOCUS ? (DWORD)(k + 1) : 0);
    PgLayoutPage(ctx, page, 0);
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    // Comes after the command, so that the combos are refreshed once the edit's change has been
    // processed.
    PgRefreshOutputTrayCombos(ctx);
    return 1;
  }
  return 0;
}

// ---- Page 1019: print type.

int PrintTypeOk(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  // An untouched password is not confirmed again; the rules of the OK control are also checked
  // only on this path.
  if (StgGetChangeFlags(ctx) & kPrintPasswordChanged) {
    WORD p = PasswordEditOfMethod(ctx);
    if (OkRefused(ctx, page)) return 1;
    WCHAR password[9];
    ReadText(ctx, page, p, password, 9);
    // An empty password has nothing to confirm and goes straight on to clearing the flag.
    if (password[0]) {
      ClearText(ctx, page, kPasswordConfirm);
      int r = OpenSub(ctx, page, 4005);
      WCHAR confirm[9];
      ReadText(ctx, nullptr, kPasswordConfirm, confirm, 9);
      if (r == IDCANCEL || kvp::WView(confirm) != kvp::WView(password)) {
        if (r != IDCANCEL) Warn(ctx, page, kMsgPasswordMismatch);
        ClearText(ctx, page, p);
        FocusControl(page, p);
        return 1;
      }
    }
    // Reached with a confirmed or an empty password. If a later check keeps the dialog open, the
    // next OK does not ask again unless the password changes.
    StgClearChangeFlags(ctx, kPrintPasswordChanged);
  }
  DWORD method = (DWORD)StgGetValue(ctx, sid::rdmPrnMethod, nullptr);
  if (method == 5) {
    WCHAR name[FM_JOB_PATH_CHARS];
    ReadText(ctx, page, kMergeNameEdit, name, FM_JOB_PATH_CHARS);
    // The check answers 0 for a usable name, and otherwise the number of the message to show, so
    // its result goes directly to Warn.
    if (WORD m = FmCheckJobMergeName(ctx, name)) {
      Warn(ctx, page, m);
      FocusControl(page, kMergeNameEdit);
      return 1;
    }
  }
  // At most two text edits belong to a method, and only method 3 uses both entries. A 0 marks an
  // unused one and is skipped below.
  WORD texts[2] = {};
  switch (method) {
    case 3: texts[0] = kOwnerNameEdit, texts[1] = 2532; break;
    case 5: texts[0] = kMergeNameEdit; break;
    case 8: texts[0] = 3058; break;
    case 9: texts[0] = 3059; break;
    case 10: texts[0] = 3107; break;
    default: break;
  }
  for (WORD id : texts) {
    if (!id) continue;
    // Two places are enough, because only the presence of a first character matters.
    WCHAR t[2];
    ReadText(ctx, page, id, t, 2);
    if (t[0]) StgSetCharsetSetting(ctx, sid::rdmCharSet);
  }
  return 0;
}

int Page1019(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
             LONG_PTR lParam) {
  if (IsPageCommand(control, message, wParam, IDOK)) return PrintTypeOk(ctx, page);
  if (IsPageCommand(control, message, wParam, IDCANCEL)) {
    // A password that was typed and then abandoned must not ask for its confirmation at a later
    // OK.
    StgClearChangeFlags(ctx, kPrintPasswordChanged);
    return 0;
  }
  if (!control) return 0;
  WORD id = control->controlId;
  // Typed characters are settled here: only a double quote in one of the listed edits is
  // swallowed.
  if (message == WM_CHAR) return wParam == '"' && Listed(kQuotelessEdits, id) ? 1 : 0;
  if (message == WM_COMMAND && Listed(kPasswordEdits, id) &&
      (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == EN_UPDATE)) {
    CtlRunCommand(ctx, page, control, wParam, lParam);
    ITEM_DESC* row = nullptr;
    // Asked after the command for the sake of `row`: its flags then show whether the command
    // marked the setting as changed.
    if (control->item) StgGetValue(ctx, (WORD)control->item->id, &row);
    // Bits 2 and 3 of the state must both be clear. State 0x04 gives 1 and is not available; state
    // 0x10 gives 4, masked to 0, and is.
    bool available = ((control->state >> 2) & 3) == 0;
    if (row && (row->flags & STG_FLAG_CHANGE_MASK) == STG_FLAG_CHANGED && available)
      StgRaiseChangeFlags(ctx, kPrintPasswordChanged);
    return 1;
  }
  // Passwords take no paste at all, the user id takes letters and digits, and the remaining listed
  // edits take text without a double quote.
  if (message == WM_PASTE) {
    if (id == kUserIdEdit) return PasteRefused(control, page, FmPasteRule::kUserId) ? 1 : 0;
    if (Listed(kPasswordEdits, id)) return 1;
    if (Listed(kQuotelessEdits, id)) return PasteRefused(control, page, FmPasteRule::kNoQuote) ? 1 : 0;
  }
  return 0;
}

// ---- Pages 1025 and 4027: the version text.

void RestoreDriverVersion(SETTING_CONTEXT* ctx) {
  char* slot = VersionSlot(ctx);
  // An empty slot means nothing is kept. The slot is emptied after a restore, so a close that
  // brings IDOK and then WM_DESTROY restores only once.
  if (!slot[0]) return;
  WCHAR kept[kVersionSlotBytes + 1] = {};
  // With an explicit length the conversion adds no terminator. The zeroed buffer has one place
  // more than the slot has bytes, so the text is ended even when all 9 are used.
  MultiByteToWideChar(CP_ACP, 0, slot, (int)strnlen(slot, kVersionSlotBytes), kept, (int)kVersionSlotBytes);
  ITEM_DESC* row = nullptr;
  StgGetValue(ctx, sid::wdmDriverVersion, &row);
  if (row) StgSetString(ctx, row, kept);
  std::memset(slot, 0, kVersionSlotBytes);
}

int VersionPage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (control) {
    // The summary is built when its control is painted; no other message to a control is handled
    // on these pages.
    if (control->controlId == 3086 && message == WM_PAINT) FmBuildSummaryText(ctx, page, control);
    return 0;
  }
  if (message == WM_INITDIALOG) {
    WCHAR dummy[kVersionSlotBytes + 1] = {};
    CfgIniGetString(u"common", u"DummyVersion", u"", dummy, kVersionSlotBytes, CfgGetModelIniPath(ctx));
    char* slot = VersionSlot(ctx);
    // Emptied before the early returns, so that without a dummy version the closing messages find
    // nothing to restore.
    std::memset(slot, 0, kVersionSlotBytes);
    if (!dummy[0]) return 0;
    ITEM_DESC* row = nullptr;
    StgGetValue(ctx, sid::wdmDriverVersion, &row);
    if (!row) return 0;
    WCHAR current[1025] = {};
    StgGetString(ctx, row, current);
    // The version in force must be saved before the dummy replaces it below. Eight bytes are
    // offered to the conversion and the ninth is set to zero, so the slot is ended.
    WideCharToMultiByte(CP_ACP, 0, current, -1, slot, (int)kVersionSlotBytes - 1, nullptr, nullptr);
    slot[kVersionSlotBytes - 1] = 0;
    // The dummy text as the driver version, narrowed as the version setting holds it.
    char narrow[kVersionSlotBytes] = {};
    WideCharToMultiByte(CP_ACP, 0, dummy, -1, narrow, (int)kVersionSlotBytes - 1, nullptr, nullptr);
    WCHAR shown[kVersionSlotBytes + 1] = {};
    // The dummy goes from wide to ANSI and back, so characters the code page lacks appear as they
    // would in the kept version.
    MultiByteToWideChar(CP_ACP, 0, narrow, (int)strnlen(narrow, kVersionSlotBytes), shown, (int)kVersionSlotBytes);
    StgSetString(ctx, row, shown);
    return 0;
  }
  // Every way the dialog closes gives the real version back.
  if (IsPageCommand(control, message, wParam, IDOK) || IsPageCommand(control, message, wParam, IDCANCEL) ||
      message == WM_DESTROY || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == 0xF060))
    RestoreDriverVersion(ctx);
  return 0;
}

}  // namespace

// ---- The texts' checks.

int FmPasteBreaksRule(FmPasteRule rule, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    BYTE b = (BYTE)bytes[i];
    // A zero byte ends the check even when `count` runs further.
    if (!b) break;
    // Tested with the system's ANSI code page. A lead byte breaks the two name rules by itself;
    // under kNoQuote it is skipped with its trail byte, so a lead byte at i = 4 is followed by i =
    // 6.
    bool lead = IsDBCSLeadByte(b);
    switch (rule) {
      case FmPasteRule::kUserId:
        if (lead || !((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) return 1;
        break;
      case FmPasteRule::kUserName:
        if (lead || !StgIsValidNameChar(b, 1)) return 1;
        break;
      case FmPasteRule::kNoQuote:
        if (lead) ++i;  // its trail byte may be any byte; a lead byte at the end stands alone
        else if (b == '"') return 1;
        break;
    }
  }
  return 0;
}

bool FmReadClipboardText(HWND owner, size_t limit, std::string* out) {
  out->clear();
  if (!OpenClipboard(owner)) return false;
  bool got = false;
  // The handle remains the clipboard's: it is unlocked but not freed, and the text is copied
  // before the clipboard is closed.
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      // The search for the end stays within the block's size, so text without a terminator is not
      // read past it.
      size_t n = strnlen(p, GlobalSize(h));
      if (limit && n > limit) n = limit;
      out->assign(p, n);
      GlobalUnlock(h);
      got = true;
    }
  }
  CloseClipboard();
  return got;
}

bool FmExpandJobMergeFolder(const WCHAR* value, WCHAR* dst) {
  std::u16string_view v = kvp::WView(value);
  std::u16string folder;
  auto windows = [] {
    WCHAR w[FM_JOB_PATH_CHARS] = {};
    GetWindowsDirectoryW(w, FM_JOB_PATH_CHARS);
    return std::u16string(kvp::WView(w));
  };
  // The prefixes count only at the start and in capitals. With the Windows directory C:\Windows,
  // <OSDRIVE>\Jobs becomes C:\Jobs and <OS>\Temp becomes C:\Windows\Temp; anything else is taken
  // as it stands.
  if (v.substr(0, 9) == u"<OSDRIVE>") folder = windows().substr(0, 2) + std::u16string(v.substr(9));
  else if (v.substr(0, 4) == u"<OS>") folder = windows() + std::u16string(v.substr(4));
  else folder = std::u16string(v);
  dst[0] = 0;
  // Equality is refused as well, because the terminator needs a place. On failure `dst` is left
  // empty.
  if (folder.size() >= (size_t)FM_JOB_PATH_CHARS) return false;
  kvp::WCopy(dst, FM_JOB_PATH_CHARS, folder.c_str());
  return true;
}

int FmJobMergeNameRefused(const WCHAR* name) {
  // Backslash, slash and colon are in the set, so an accepted name cannot carry a folder or a
  // drive of its own.
  for (const WCHAR* c = name; *c; ++c)
    if (std::u16string_view(u"\\/:;,*?\"<>|").find(*c) != std::u16string_view::npos) return 1;
  return 0;
}

// Needs a context with a work area once the name is not empty. A null or empty name passes with 0,
// so method 5 may be left without a file name.
WORD FmCheckJobMergeName(SETTING_CONTEXT* ctx, const WCHAR* name) {
  if (!name || !name[0]) return 0;
  if (FmJobMergeNameRefused(name)) return kMsgMergeNameRefused;
  // The printer's name is the section, so each printer can have its own folder and extension; the
  // defaults apply where it has none.
  const WCHAR* section = ctx->work->printerName;
  WCHAR value[FM_JOB_PATH_CHARS] = {}, ext[FM_JOB_PATH_CHARS] = {}, folder[FM_JOB_PATH_CHARS] = {};
  CfgIniGetString(section, u"DrvDefJobMergePath", u"<OS>\\Temp\\Kvp", value, FM_JOB_PATH_CHARS, CfgGetIniPath(ctx));
  CfgIniGetString(section, u"DrvDefJobMergeFileExt", u"kvp", ext, FM_JOB_PATH_CHARS, CfgGetIniPath(ctx));
  if (!FmExpandJobMergeFolder(value, folder)) return kMsgMergeNameRefused;
  // With the defaults, the Windows directory C:\Windows and the name job1, the path is
  // C:\Windows\Temp\Kvp\job1.kvp.
  std::u16string full = std::u16string(kvp::WView(folder)) + u"\\" + std::u16string(kvp::WView(name)) + u"." +
                        std::u16string(kvp::WView(ext));
  // The longest path accepted has 1024 characters. A longer one gets the same message as a
  // forbidden character.
  if (full.size() >= 1025) return kMsgMergeNameRefused;
  return DlgFileExists(full.c_str()) ? kMsgMergeFileExists : 0;
}

// ---- The row's handlers.

KV_FM_COMMAND(FmJobCommand) {
  (void)privateData;
  // Commands come without a page, so the dialog in use is looked up. It may be null, which
  // PageWindow and FindControl accept.
  DIALOG_DESC* page = ctx ? StgFindDialog(ctx, (WORD)ctx->dialogInUse) : nullptr;
  switch (command) {
    case 250:
      UiQueryDeviceWithProgress(ctx, PageWindow(page));
      JcReadItems(ctx, 1);
      return 1;
    case 324:
      if (CONTROL_DESC* c = FindControl(page, ctx->work->sheet.lastCommandId); c && c->ruleNode)
        DlgRaiseNodeAlert(ctx, page, c->ruleNode);
      return 1;
    case 901:
      StgSetSeparationCycleFromCopies(ctx);
      return 1;
    default:
      return 0;
  }
}

KV_FM_MESSAGE(FmJobMessage) { return FmJobDialogHook(ctx, page, control, message, wParam, lParam, privateData); }

KV_FM_MESSAGE(FmJobDialogHook) {
  (void)privateData;
  if (!page || !ctx) return 0;
  // Answered ahead of the control test, because its wParam is a message number and not a control
  // id.
  if (message == kFocusRequest) return FocusRequest(ctx, page, wParam);
  // The page offers a command to each of its controls in turn: only the control it names may answer.
  if (control && message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  // Pages 4019 to 4022 are handled only with this model feature on; otherwise their messages are
  // answered 0.
  bool auth = StgIsModelFeatureOn(ctx, 0, 0);
  switch (page->id) {
    case 4019: return auth ? Page4019(ctx, page, control, message, wParam, lParam) : 0;
    case 4020:
      // The confirmation filters characters with the same test as the password edit 3006, so what
      // could be typed there can be repeated here.
      return auth && control && control->controlId == 2996 && message == WM_CHAR && !StgIsValidNameChar((DWORD)wParam, 2);
    case 4021:
      // Uses the same test as the network key edit 2988, for the same reason.
      return auth && control && control->controlId == 2999 && message == WM_CHAR && !IsPrintableAscii(wParam);
    case 4022: return auth ? Page4022(ctx, page, control, message, wParam) : 0;
    case 4029: return Page4029(ctx, page, control, message, wParam);
    case 1065: return Page1065(ctx, page, control, message, wParam);
    case 1001:
    case 1002: return PaperCombos(ctx, page, control, message, wParam, lParam);
    case 1004: return Page1004(ctx, page, control, message, wParam, lParam);
    case 1010: return Page1010(ctx, page, control, message, wParam);
    case 1015: return Page1015(ctx, page, control, message, wParam, lParam);
    case 1019: return Page1019(ctx, page, control, message, wParam, lParam);
    case 1025:
    case 4027: return VersionPage(ctx, page, control, message, wParam);
    case 1027:
      // OK opens dialog 1028 first. Only the answer No is reported as handled; any other end code
      // lets the OK go on.
      return IsPageCommand(control, message, wParam, IDOK) && OpenSub(ctx, page, 1028) == IDNO ? 1 : 0;
    default: return 0;
  }
}

// The common job-settings answers, and the hidden-function gesture (event 14) that opens dialog 1065.
KV_FM_NOTIFY(FmJobNotify) {
  if (code != kEventHiddenGesture) return StgSeparationModuleEvent(ctx, code, arg, privateData);
  // Must match the order and types of the two pointers that the sender of event 14 passes in
  // `arg`.
  struct GESTURE_ARG {
    DIALOG_DESC* page;
    CONTROL_DESC* control;
  };
  const GESTURE_ARG* a = static_cast<const GESTURE_ARG*>(arg);
  // The gesture is answered 1 even when nothing opens, so it counts as dealt with in either case.
  if (!ctx || StgGetOptionValue(ctx, sid::rdmCallSrc, nullptr) != 1) return 1;
  HWND pageWindow = a ? PageWindow(a->page) : nullptr;
  DlgOpenSubDialog(ctx, 4, 1065, pageWindow);
  // Only an accepted dialog marks the sheet as changed. The page reported is the one the sheet
  // shows now, asked from the sheet itself.
  if (ctx->work->dialogAccepted == 1 && pageWindow) {
    if (HWND sheet = GetParent(pageWindow))
      SendMessageW(sheet, PSM_CHANGED, (WPARAM)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
  }
  return 1;
}
