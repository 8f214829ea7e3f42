// Watermarks (stamps): the stamp list of the edit page with its new, edit and delete buttons, the three
// stamp dialogs, the font combos of the text stamp, margin and copy-guard dialogs, the short layout of
// the margin dialog, and the watermark overlays of the previews.
#include "features/fm_watermarks.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/stored_list.h"
#include "features/fm_fonts.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/paint.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_pictures.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_overlays.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"

namespace {

constexpr WORD kEditPage = 1003, kTextStamp = 1022, kImageStamp = 1023, kOverlay = 1037, kMarginDialog = 1024,
               kCopyGuardDialog = 4017, kHeaderTextDialog = 1040;
constexpr WORD kHeaderTextField = 3429, kMsgHeaderTextUnfit = 10086;
constexpr WORD kStampOn = 2088, kStampCombo = 2089, kEditStamp = 2090, kNewText = 2091, kNewImage = 2092,
               kPageDefault = 2093, kDeleteStamp = 2406, kNewOverlay = 2407;
constexpr WORD kTextFontCombo = 2314, kTextDefault = 2330;
// Browse... of the image stamp and of the overlay, and the file dialogs they open (each puts the chosen
// path into its dialog's file field).
constexpr WORD kBrowsePicture = 3302, kBrowseOverlay = 3303, kPictureFiles = 4003, kOverlayFiles = 4008;
constexpr WORD kSingleDialog = 4;
constexpr WORD kMarginFields[] = {2352, 2355, 2396, 2605};
constexpr WORD kMarginDefault = 2357, kHeaderFontCombo = 2647;
constexpr WORD kCopyGuardFontCombo = 2948, kCopyGuardDefault = 2973;
constexpr WORD kMarker = 3199, kUnitButton = 2505, kUnitAnchor = 2664;
constexpr WORD kMarginButtons[] = {IDOK, IDCANCEL, 9, kMarginDefault};
// Edge-corner, crop-mark and creep controls: folded away while the process lacks feature bit 6.
constexpr WORD kCollapsed[] = {3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189,
                               3190, 3191, 3192, 3193, 3194, 3195, 3198, 3209, 0};
static_assert(sizeof(kCollapsed) / sizeof(kCollapsed[0]) == 18);
constexpr DWORD kFullLayoutBit = 6;

// The stamps the model ships are fixed (five when its data names none); the list holds 32 at most.
constexpr int kFixedStampsUnnamed = 5;
constexpr int kMaxStamps = 32;

// How many of the first stamps cannot be deleted: those the model's data ships for the region.
int FixedStamps(SETTING_CONTEXT* ctx) {
  const WCHAR* region = StgGetRegionCode(ctx);
  const int shipped = region ? FmReadStampCount(CfgGetModelIniPath(ctx), region, ctx) : 0;
  return shipped > 0 ? shipped : kFixedStampsUnnamed;
}

// Change-word requests to the stamp dialog that opens next: start a new stamp from the defaults of the
// button in the low word, or take the caption string in the low word.
constexpr DWORD kNewStampRequest = 0x20000000, kCaptionRequest = 0x2000000;
constexpr WORD kMsgFixedStamp = 10041, kMsgDeleteStamp = 10063, kMsgDeleteStampOrOverlay = 10029,
               kMsgStampListFull = 10071;
constexpr WORD kStampFeature = 2;
// Name, text and file controls emptied for a new stamp.
constexpr WORD kStampTexts[] = {2310, 2339, 2584, 2312, 2341, 2586};

// The three kinds: dialog, name control, the new button, its default button and the edit caption.
struct StampKind {
  DWORD kind;
  WORD dialog;
  WORD nameControl;
  WORD newButton;
  WORD defaultButton;
  WORD caption;
};
constexpr StampKind kKinds[] = {
    {1, kTextStamp, 2310, kNewText, kTextDefault, 5005},
    {2, kImageStamp, 2339, kNewImage, 2347, 5006},
    {3, kOverlay, 2584, kNewOverlay, 2581, 5007},
};
const StampKind* KindOf(DWORD kind) {
  for (const StampKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}
const StampKind* KindOfButton(WORD button) {
  for (const StampKind& k : kKinds)
    if (k.newButton == button) return &k;
  return nullptr;
}

HWND Win(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }
HWND Win(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }

LRESULT Count(HWND combo) { return combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0; }
LRESULT Selection(HWND combo) { return combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR; }

bool Accepted(SETTING_CONTEXT* ctx) { return ctx->work && ctx->work->dialogAccepted; }

std::u16string TextSetting(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row) return {};
  std::u16string out(StgTypeLength(row->type) + 1, u'\0');
  StgGetString(ctx, row, out.data());
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

void SetTextSetting(SETTING_CONTEXT* ctx, WORD id, const WCHAR* text) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text);
}

// The text of a combo entry; empty for an entry longer than a face name.
std::u16string EntryText(HWND combo, LRESULT i) {
  WCHAR buf[LF_FACESIZE + 1] = {};
  LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
  if (len < 0 || len > LF_FACESIZE) return {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
  return buf;
}

// The position of the entry whose text is `face`, -1 when none.
LRESULT FindEntry(HWND combo, const std::u16string& face) {
  const LRESULT n = Count(combo);
  for (LRESULT i = 0; i < n; ++i)
    if (EntryText(combo, i) == face) return i;
  return -1;
}

void Renumber(HWND combo) {
  const LRESULT n = Count(combo);
  for (LRESULT i = 0; i < n; ++i) SendMessageW(combo, CB_SETITEMDATA, (WPARAM)i, (LPARAM)i);
}

// Stores the entry at `at` as the combo's choice: its position into the combo's setting and its text
// into the face setting.
void ChooseFace(SETTING_CONTEXT* ctx, CONTROL_DESC* combo, WORD faceSetting, LRESULT at, const std::u16string& face) {
  CtlSetValue(ctx, combo, (DWORD)at);
  SendMessageW(Win(combo), CB_SETCURSEL, (WPARAM)at, 0);
  SetTextSetting(ctx, faceSetting, face.c_str());
}

// The interface font's entry, else the first entry.
void ChooseUiFontOrFirst(SETTING_CONTEXT* ctx, CONTROL_DESC* combo, WORD faceSetting, std::u16string face) {
  HWND w = Win(combo);
  LRESULT at = FindEntry(w, face);
  if (at < 0) {
    at = 0;
    face = EntryText(w, 0);
  }
  ChooseFace(ctx, combo, faceSetting, at, face);
}

std::u16string UiFont(SETTING_CONTEXT* ctx) {
  WCHAR buf[33] = {};
  CfgGetUiFontName(ctx, buf);
  buf[32] = 0;
  return buf;
}

// The name a stamp is listed under, by its kind: a stamp the driver installed under its name in the
// machine's language.
std::u16string StampName(SETTING_CONTEXT* ctx) {
  switch (StgGetValue(ctx, sid::rdmWmKind, nullptr)) {
    case 1: {
      const std::u16string name = TextSetting(ctx, sid::wdmWmCharName);
      WCHAR shown[CFG_MAX_PATH + 1] = {};
      CfgShownSettingText(ctx, sid::wdmWmCharName, name.c_str(), shown, CFG_MAX_PATH + 1);
      return std::u16string(kvp::WView(shown));
    }
    case 2:
    case 3: return TextSetting(ctx, sid::wdmWmImageName);
  }
  return u"read error";
}

// Lists every stored stamp (an entry's data is its number), noting each stamp's identity: a change names
// the stamp the user chose by it, wherever another program moved it since. The identities and the stamps
// are one reading of the list, under the shared-files lock: a stamp another program removes or adds
// meanwhile cannot pair one stamp's name with another's identity. The settings are put back afterwards.
void FillStampCombo(SETTING_CONTEXT* ctx, CONTROL_DESC* combo) {
  HWND w = Win(combo);
  // Loading the stamps overwrites the settings: without a snapshot to restore them, nothing is loaded.
  if (StgPushUndo(ctx) != 1) return;
  const StgSharedFilesHold held(ctx);
  if (!held.owned()) {
    // No reading that holds together: the list stays empty, as for a list that cannot be read.
    StgPopUndo(ctx, 1);
    return;
  }
  const std::vector<DWORD> ids = CfgReadStoredListIds(ctx, CFG_LIST_STAMPS);
  DWORD* shown = ctx->work->shownStamps;
  for (size_t i = 0; i < std::size(ctx->work->shownStamps); ++i) shown[i] = 0;
  for (size_t i = 0; i < ids.size() && i < size_t(kMaxStamps); ++i) {
    CfgLoadStamp(ctx, int(i));
    CtlSetValue(ctx, combo, DWORD(i));
    std::u16string name = StampName(ctx);
    LRESULT at = SendMessageW(w, CB_ADDSTRING, 0, (LPARAM)name.c_str());
    if (at >= 0) SendMessageW(w, CB_SETITEMDATA, (WPARAM)at, (LPARAM)at);
    if (at >= 0 && size_t(at) < std::size(ctx->work->shownStamps)) shown[at] = ids[i];
  }
  StgPopUndo(ctx, 1);
  SendMessageW(w, CB_SETCURSEL, (WPARAM)CtlGetValue(ctx, combo), 0);
}

// The identity of the stamp a row of the combo shows (as the combo was filled).
DWORD RowStamp(SETTING_CONTEXT* ctx, LRESULT row) {
  return row >= 0 && size_t(row) < std::size(ctx->work->shownStamps) ? ctx->work->shownStamps[row] : 0;
}

// The list shown again as stored now, with the chosen stamp's row selected.
void Refill(SETTING_CONTEXT* ctx, CONTROL_DESC* combo) {
  SendMessageW(Win(combo), CB_RESETCONTENT, 0, 0);
  FillStampCombo(ctx, combo);
}

// Another program changed the list after it was shown: the user hears it, and sees the list again.
void TellListChanged(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo) {
  DlgShowMessageBox(ctx, Win(page), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
  Refill(ctx, combo);
}

// Loads the stamp a row shows, by its identity; a row whose stamp moved since it was listed has the list
// shown again, and one whose stamp is gone is told.
void LoadStamp(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, LRESULT row) {
  if (row < 0) return;
  const DWORD id = RowStamp(ctx, row);
  LRESULT index = -1;
  {
    // The stamp is found and loaded in one reading of the list.
    const StgSharedFilesHold held(ctx);
    const std::vector<DWORD> ids = held.owned() ? CfgReadStoredListIds(ctx, CFG_LIST_STAMPS) : std::vector<DWORD>();
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (id && at != ids.end()) {
      index = at - ids.begin();
      CfgLoadStamp(ctx, int(index));
    }
  }
  if (index < 0) {
    TellListChanged(ctx, page, combo);
    return;
  }
  CtlSetValue(ctx, combo, DWORD(index));
  if (index != row) Refill(ctx, combo);
}

void RepaintStampButtons(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  for (WORD id : {kEditStamp, kNewText, kNewImage, kNewOverlay})
    if (CONTROL_DESC* c = StgFindControlById(ctx, page, id)) CtlRefreshControl(ctx, page, c);
}

// A change of the stamp list that stored nothing (a full disk, a write refused, the stamp gone
// meanwhile): the user hears why.
void TellNotStored(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  const DWORD error = GetLastError();
  DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), Win(page));
}

// After a stamp dialog: an accepted one stores the stamp over the stamp of the selected row, by its
// identity, and the list is shown as stored.
int FinishStampDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, DWORD stamp) {
  HWND w = Win(combo);
  if (Count(w) > 0 && Accepted(ctx)) {
    const LRESULT i = Selection(w);
    if (i >= 0) {
      CtlSetValue(ctx, combo, (DWORD)i);
      SendMessageW(w, CB_SETCURSEL, (WPARAM)i, 0);
      SetLastError(ERROR_SUCCESS);
      const int r = CfgSaveStampById(ctx, stamp);
      // The list shows the stamps as stored: the edit's new name, or, when nothing was stored, not the
      // edit.
      if (r == CFG_LIST_GONE) TellListChanged(ctx, page, combo);
      else if (r != CFG_LIST_STORED) TellNotStored(ctx, page);
      if (r != CFG_LIST_GONE) Refill(ctx, combo);
    }
  }
  RepaintStampButtons(ctx, page);
  return 1;
}

std::u16string NameOf(SETTING_CONTEXT* ctx, const StampKind& k) {
  WCHAR buf[1025] = {};
  CtlGetTextById(ctx, k.nameControl, buf);
  return buf;
}

int NewStamp(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, const StampKind& k) {
  if (Count(Win(combo)) >= kMaxStamps) {
    DlgShowMessageBox(ctx, Win(page), kMsgStampListFull, MB_ICONWARNING, MB_OK);
    return 1;
  }
  if (k.kind == 1 && StgIsModelFeatureOn(ctx, kStampFeature, 0)) StgSetValue(ctx, sid::wdmWorkFuncValidDefaultStamp, 0);
  HWND w = Win(combo);
  const LRESULT before = Selection(w);
  StgRaiseChangeFlags(ctx, kNewStampRequest | k.defaultButton);
  DlgOpenSubDialog(ctx, 4, k.dialog, Win(page));
  if (Accepted(ctx)) {
    StgSetValue(ctx, sid::rdmWmKind, k.kind);
    // The new stamp goes after the stamps stored now: another process (any printer of the driver)
    // may have added some since the list was filled, and then the list is filled again.
    SetLastError(ERROR_SUCCESS);
    const int n = CfgAppendStamp(ctx, kMaxStamps);
    if (n < 0) {
      // Nothing was stored: the user hears why (no room in the list, or the write failed, as on a full
      // disk), and the settings go back to the stamp selected before, so that nothing takes the new
      // stamp for stored.
      const DWORD error = GetLastError();
      if (n == CFG_ADD_FULL) DlgShowMessageBox(ctx, Win(page), kMsgStampListFull, MB_ICONWARNING, MB_OK);
      else DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), Win(page));
      LoadStamp(ctx, page, combo, before);
      SendMessageW(w, CB_SETCURSEL, (WPARAM)CtlGetValue(ctx, combo), 0);
    } else {
      // The list as stored now, the new stamp at its end (after any another program added).
      CtlSetValue(ctx, combo, (DWORD)n);
      Refill(ctx, combo);
      SendMessageW(w, CB_SETCURSEL, (WPARAM)n, 0);
    }
  }
  RepaintStampButtons(ctx, page);
  return 1;
}

int EditStamp(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo) {
  HWND w = Win(combo);
  if (Count(w) < 1) return 1;
  // The stamp the user chose to edit, as the list showed it when the dialog opened.
  const DWORD stamp = RowStamp(ctx, Selection(w));
  if (StgIsModelFeatureOn(ctx, kStampFeature, 0)) StgSetValue(ctx, sid::wdmWorkFuncValidDefaultStamp, 1);
  const StampKind* k = KindOf((DWORD)StgGetValue(ctx, sid::rdmWmKind, nullptr));
  if (!k) {
    // A stamp of an unknown kind has no dialog to edit it in.
    ctx->work->dialogAccepted = 0;
    return FinishStampDialog(ctx, page, combo, stamp);
  }
  StgRaiseChangeFlags(ctx, kCaptionRequest | k->caption);
  DlgOpenSubDialog(ctx, 4, k->dialog, Win(page));
  const LRESULT at = Selection(w);
  if (Accepted(ctx) && at >= 0) {
    std::u16string name = NameOf(ctx, *k);
    SendMessageW(w, CB_DELETESTRING, (WPARAM)at, 0);
    SendMessageW(w, CB_INSERTSTRING, (WPARAM)at, (LPARAM)name.c_str());
    SendMessageW(w, CB_SETCURSEL, (WPARAM)at, 0);
  }
  return FinishStampDialog(ctx, page, combo, stamp);
}

int DeleteStamp(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo) {
  HWND w = Win(combo);
  const LRESULT s = Selection(w);
  if (s < 0) return 1;
  if (s < FixedStamps(ctx)) {
    DlgShowMessageBox(ctx, Win(page), kMsgFixedStamp, MB_ICONWARNING, MB_OK);
    return 1;
  }
  CONTROL_DESC* overlay = StgFindControlById(ctx, page, kNewOverlay);
  const bool overlayHidden = overlay && (overlay->state & STG_CONTROL_STATE_HIDDEN_MASK) == STG_CONTROL_STATE_HIDDEN;
  const WORD question = overlayHidden ? kMsgDeleteStamp : kMsgDeleteStampOrOverlay;
  if (DlgShowMessageBox(ctx, Win(page), question, 0, MB_OKCANCEL) != IDOK) return 1;
  SetLastError(ERROR_SUCCESS);
  // The stamp the user chose, by its identity: another program may have moved or deleted it since the
  // list was shown.
  const int r = FmDeleteStampById(ctx, RowStamp(ctx, s));
  if (r == CFG_LIST_GONE) {
    TellListChanged(ctx, page, combo);
    return 1;
  }
  if (r != CFG_LIST_STORED) {
    // Nothing was deleted: the list and the chosen stamp stay as they are.
    TellNotStored(ctx, page);
    return 1;
  }
  // The list as stored now; the chosen stamp followed its entry (or, deleted, went back to the first).
  LRESULT i = (LRESULT)CtlGetValue(ctx, combo);
  Refill(ctx, combo);
  if (i >= Count(w)) i = 0;
  CfgLoadStamp(ctx, int(i));
  CtlSetValue(ctx, combo, DWORD(i));
  SendMessageW(w, CB_SETCURSEL, (WPARAM)i, 0);
  CtlRefreshControl(ctx, page, combo);
  // Stamp printing goes off after every deletion.
  DIALOG_DESC* editPage = StgFindDialog(ctx, kEditPage);
  if (CONTROL_DESC* on = StgFindControlById(ctx, editPage, kStampOn)) {
    CtlSetValue(ctx, on, 0);
    if (HWND box = Win(on)) SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  } else {
    StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 0);
  }
  return 1;
}

// A font combo of the stamp, margin or copy-guard dialog.
int FontCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, WORD faceSetting) {
  if (message == DLG_HOOK_INIT_CONTROL) {
    if (!Win(control)) return 0;
    SendMessageW(Win(control), CB_RESETCONTENT, 0, 0);
    FmFillFontCombo(ctx, page, control, faceSetting);
    CtlRefreshControl(ctx, page, control);
    return 1;
  }
  if (message == WM_COMMAND) {
    FmTakeFontComboChoice(ctx, page, control, faceSetting);
    return 1;
  }
  return 0;
}

// A default button: its own actions, then the combo's face put back.
int DefaultButton(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT_PTR wParam, LONG_PTR lParam,
                  WORD faceSetting, WORD comboId) {
  CtlRunCommand(ctx, page, control, wParam, lParam);
  FmResetFontCombo(ctx, page, control, faceSetting, comboId);
  return 1;
}

// The page message of the stamp pages: the requests of the button that opened the dialog, and the kind
// the dialog stands for.
void InitStampPage(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  const DWORD word = StgGetChangeFlags(ctx);
  if (word & kNewStampRequest) {
    StgClearChangeFlags(ctx, kNewStampRequest);
    if (CONTROL_DESC* c = StgFindControlById(ctx, page, LOWORD(word)))
      DlgAfterValueChange(ctx, page, c->ruleNode, c->followUp);
    for (WORD id : kStampTexts) CtlSetTextById(ctx, id, u"");
    if (HWND w = Win(page)) {
      LOGFONTW font{};
      HGDIOBJ f = reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0));
      if (f && GetObjectW(f, sizeof font, &font) == sizeof font) {
        font.lfFaceName[LF_FACESIZE - 1] = 0;
        SetTextSetting(ctx, sid::wdmWmFontName, font.lfFaceName);
      }
    }
  }
  if (word & kCaptionRequest) {
    StgClearChangeFlags(ctx, kCaptionRequest);
    WCHAR caption[256] = {};
    CfgLoadString(ctx, LOWORD(word), caption, 256, 1);
    if (caption[0] && Win(page)) SetWindowTextW(Win(page), caption);
  }
  for (const StampKind& k : kKinds)
    if (k.dialog == page->id) StgSetValue(ctx, sid::rdmWmKind, k.kind);
}

// Folds the edge-corner, crop-mark and creep controls of the margin dialog away: they shrink to a point
// at the marker, the buttons move up to it and the dialog loses the height between them.
void CollapseMarginDialog(DIALOG_DESC* page) {
  HWND w = Win(page);
  HWND marker = w ? GetDlgItem(w, kMarker) : nullptr;
  HWND ok = w ? GetDlgItem(w, IDOK) : nullptr;
  if (!marker || !ok) return;
  RECT markerScreen{}, okScreen{};
  GetWindowRect(marker, &markerScreen);
  GetWindowRect(ok, &okScreen);
  RECT at = markerScreen;
  FmScreenRectToClient(w, &at);
  for (const WORD* id = kCollapsed; *id; ++id)
    if (HWND c = GetDlgItem(w, *id)) MoveWindow(c, at.left, at.top, 1, 1, TRUE);
  auto moveTopTo = [w](HWND c, LONG top) {
    RECT r{};
    GetWindowRect(c, &r);
    FmScreenRectToClient(w, &r);
    MoveWindow(c, r.left, top, r.right - r.left, r.bottom - r.top, TRUE);
  };
  for (WORD id : kMarginButtons)
    if (HWND c = GetDlgItem(w, id)) moveTopTo(c, at.top);
  HWND unit = GetDlgItem(w, kUnitButton), anchor = GetDlgItem(w, kUnitAnchor);
  if (unit && anchor) {
    RECT a{};
    GetWindowRect(anchor, &a);
    FmScreenRectToClient(w, &a);
    moveTopTo(unit, a.top);
  }
  RECT self{}, owner{};
  GetWindowRect(w, &self);
  HWND ownerWindow = GetWindow(w, GW_OWNER);
  if (!ownerWindow || !GetWindowRect(ownerWindow, &owner)) owner = self;
  const LONG shorter = okScreen.top - markerScreen.bottom;
  MoveWindow(w, owner.left, owner.top + (okScreen.bottom - okScreen.top), self.right - self.left,
             self.bottom - self.top - shorter, TRUE);
}

bool IsCommandOfOther(const CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  return message == WM_COMMAND && LOWORD(wParam) != control->controlId;
}

}  // namespace

void FmScreenRectToClient(HWND window, RECT* rect) {
  if (!window || !rect) return;
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ScreenToClient(window, &corners[0]);
  ScreenToClient(window, &corners[1]);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void FmFillFontCombo(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* combo, WORD faceSetting) {
  HWND w = Win(combo);
  if (!w) return;
  FmEnumScreenFonts(ctx, combo);
  const std::u16string stored = TextSetting(ctx, faceSetting);
  LRESULT at = FindEntry(w, stored);
  // A stored face this machine does not have (a printer's own face, or one of another machine) is still the
  // face of the setting: it heads the list as it is stored and is shown chosen, so that an OK that changed
  // nothing keeps it. Only a setting with no face at all takes the interface font, else the first family,
  // and the face taken is written back.
  if (at < 0 && !stored.empty() && stored.size() <= LF_FACESIZE)
    at = SendMessageW(w, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(stored.c_str()));
  Renumber(w);
  if (at >= 0) {
    CtlSetValue(ctx, combo, (DWORD)at);
    SendMessageW(w, CB_SETCURSEL, (WPARAM)at, 0);
    return;
  }
  ChooseUiFontOrFirst(ctx, combo, faceSetting, UiFont(ctx));
}

void FmTakeFontComboChoice(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* combo, WORD faceSetting) {
  HWND w = Win(combo);
  const LRESULT at = Selection(w);
  if (at < 0) return;
  CtlSetValue(ctx, combo, (DWORD)at);
  SetTextSetting(ctx, faceSetting, EntryText(w, at).c_str());
}

void FmResetFontCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC*, WORD faceSetting, WORD comboId) {
  CONTROL_DESC* combo = StgFindControlById(ctx, page, comboId);
  if (!Win(combo)) return;
  std::u16string face;
  const WORD stored = !page ? 0 : page->id == kMarginDialog ? sid::rdmHFFontName
                                : page->id == kCopyGuardDialog ? sid::rdmCopyProtectFontName : 0;
  if (stored && StgIsModelFeatureOn(ctx, kStampFeature, 0) && StgIsDefaultLocked(ctx))
    face = TextSetting(ctx, stored).substr(0, 32);
  else
    face = UiFont(ctx);
  ChooseUiFontOrFirst(ctx, combo, faceSetting, face);
}

int FmStampMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
                   LONG_PTR lParam) {
  if (!ctx || !page) return 0;
  if (!control) {
    if (message == WM_INITDIALOG) InitStampPage(ctx, page);
    return 0;
  }
  if (IsCommandOfOther(control, message, wParam)) return 0;
  CONTROL_DESC* combo = StgFindControlById(ctx, page, kStampCombo);
  const WORD id = control->controlId;
  switch (id) {
    case kStampCombo:
      if (message == DLG_HOOK_INIT_CONTROL) {
        if (!Win(control)) return 0;
        if (Count(Win(control)) > 0) return 1;
        FillStampCombo(ctx, control);
        return 1;
      }
      if (message == WM_COMMAND) {
        if (CtlNotifyCode(wParam, lParam) != CBN_SELCHANGE) return 0;
        LRESULT s = Selection(Win(control));
        if (s >= 0) LoadStamp(ctx, page, control, s);
        CtlRunCommand(ctx, page, control, wParam, lParam);
        return 1;
      }
      return 0;
    case kStampOn: {
      if (message != WM_COMMAND) return 0;
      const bool checked = Win(page) && IsDlgButtonChecked(Win(page), kStampOn) == BST_CHECKED;
      const DWORD value = CtlGetValue(ctx, control);
      if (!((checked && value == 0) || (!checked && value == 1))) return 0;
      if (checked && combo) LoadStamp(ctx, page, combo, Selection(Win(combo)));
      CtlRunCommand(ctx, page, control, wParam, lParam);
      return 1;
    }
    case kPageDefault:
      if (message != WM_COMMAND) return 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      CfgLoadStamp(ctx, (int)StgGetValue(ctx, sid::rdmWmID, nullptr));
      return 1;
    case kNewText:
    case kNewImage:
    case kNewOverlay:
      if (message != WM_COMMAND || !combo) return 0;
      return NewStamp(ctx, page, combo, *KindOfButton(id));
    case kEditStamp:
      if (message != WM_COMMAND || !combo) return 0;
      return EditStamp(ctx, page, combo);
    case kBrowsePicture:
    case kBrowseOverlay:
      // The platform's file dialog: a file chosen goes into the file field; Cancel leaves the field.
      if (message != WM_COMMAND || CtlNotifyCode(wParam, lParam) != BN_CLICKED) return 0;
      DlgOpenSubDialog(ctx, kSingleDialog, id == kBrowsePicture ? kPictureFiles : kOverlayFiles, Win(page));
      return 1;
    case kDeleteStamp:
      if (message != WM_COMMAND) return 0;
      return combo ? DeleteStamp(ctx, page, combo) : 1;
    case kTextFontCombo:
      return FontCombo(ctx, page, control, message, sid::wdmWmFontName);
    case kTextDefault:
      if (message != WM_COMMAND) return 0;
      return DefaultButton(ctx, page, control, wParam, lParam, sid::wdmWmFontName, kTextFontCombo);
  }
  return 0;
}

int FmMarginDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                          UINT_PTR wParam, LONG_PTR lParam) {
  if (!control || IsCommandOfOther(control, message, wParam)) return 0;
  const WORD id = control->controlId;
  if (id == kHeaderFontCombo) return FontCombo(ctx, page, control, message, sid::rdmHFFontName);
  if (message != WM_COMMAND) return 0;
  if (id == kMarginDefault) return DefaultButton(ctx, page, control, wParam, lParam, sid::rdmHFFontName, kHeaderFontCombo);
  if (id == kUnitButton) {
    // The lengths are shown in the other unit: every field and its label are drawn again.
    StgSetValue(ctx, sid::rdmDspUnit, StgIsMetric(ctx) ? 1 : 0);
    PgLayoutPage(ctx, page, 1);
    return 1;
  }
  for (WORD field : kMarginFields) {
    if (id != field) continue;
    const WORD code = CtlNotifyCode(wParam, lParam);
    if (code != EN_KILLFOCUS && code != EN_CHANGE) return 0;
    CtlRunCommand(ctx, page, control, wParam, lParam);
    PgLayoutPage(ctx, page, 1);
    return 1;
  }
  return 0;
}

int FmCopyProtectDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                               UINT_PTR wParam, LONG_PTR lParam) {
  if (!control || IsCommandOfOther(control, message, wParam)) return 0;
  if (control->controlId == kCopyGuardFontCombo)
    return FontCombo(ctx, page, control, message, sid::rdmCopyProtectFontName);
  if (control->controlId == kCopyGuardDefault && message == WM_COMMAND)
    return DefaultButton(ctx, page, control, wParam, lParam, sid::rdmCopyProtectFontName, kCopyGuardFontCombo);
  return 0;
}

namespace {

// The header and footer text is printed through the code page: a text it cannot hold would be stored as
// something else or not at all. The dialog keeps the text as typed and its OK is refused with a word of
// why, so that the user types it in characters the code page holds, or cancels.
int HeaderTextMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  if (control || message != WM_COMMAND) return 0;
  HWND dialog = Win(page);
  HWND field = dialog ? GetDlgItem(dialog, kHeaderTextField) : nullptr;
  if (!field) return 0;
  const int chars = GetWindowTextLengthW(field);
  std::u16string text(size_t(chars) + 1, u'\0');
  GetWindowTextW(field, text.data(), chars + 1);
  text.resize(size_t(chars));
  if (CfgFitsCodePage(text.c_str(), int(text.size()))) return 0;
  // Leaving the field keeps what was typed: the OK says why it cannot be taken.
  if (LOWORD(wParam) == kHeaderTextField && HIWORD(wParam) == EN_KILLFOCUS) return 1;
  if (LOWORD(wParam) != IDOK) return 0;
  DlgShowMessageBox(ctx, dialog, kMsgHeaderTextUnfit, MB_ICONWARNING, MB_OK);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  return 1;
}

}  // namespace

KV_FM_MESSAGE(FmWatermarkMessage) {
  if (!ctx || !page) return 0;
  switch (page->id) {
    case kHeaderTextDialog:
      return HeaderTextMessage(ctx, page, control, message, wParam);
    case kEditPage:
    case kTextStamp:
    case kImageStamp:
    case kOverlay:
      return FmStampMessage(ctx, page, control, message, wParam, lParam);
    case kMarginDialog:
      if (!control) {
        if (message == WM_INITDIALOG && !StgIsFeatureBitSet(kFullLayoutBit)) CollapseMarginDialog(page);
        return 0;
      }
      return FmMarginDialogMessage(ctx, page, control, message, wParam, lParam);
    case kCopyGuardDialog:
      return FmCopyProtectDialogMessage(ctx, page, control, message, wParam, lParam);
  }
  return 0;
}

KV_FM_NOTIFY(FmWatermarkNotify) {
  if (code == DLG_EVENT_PREVIEW_OVERLAY) {
    auto* a = static_cast<PREVIEW_OVERLAY_ARG*>(arg);
    if (!a) return 0;
    DlgPaintWatermarkPreview(ctx, a->control, a->paperWidth, a->paperHeight, a->target, &a->rect);
    DlgPaintCopyProtectPreview(ctx, a->control, a->paperWidth, a->paperHeight, a->target, &a->rect);
    return 1;
  }
  if (code != STG_EVENT_CONTROL_STATE || !arg) return 0;
  auto* a = static_cast<MODULE_CONTROL_STATE_ARG*>(arg);
  if (!a->control) return 0;
  const WORD id = a->control->controlId;
  if (id != kDeleteStamp && !KindOfButton(id)) return 0;
  HWND combo = Win(StgFindControlById(ctx, a->dialog, kStampCombo));
  // Without the combo, or while the rules may allow the button, the rules decide. A new-stamp button
  // stays usable with the list full: pressed, it says why no stamp can be added.
  const bool rulesDecide = !combo || id != kDeleteStamp || Selection(combo) >= FixedStamps(ctx);
  if (rulesDecide) return 1;
  a->control->state = (WORD)((a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | STG_CONTROL_STATE_DISABLED);
  a->handled = 1;
  return 1;
}
