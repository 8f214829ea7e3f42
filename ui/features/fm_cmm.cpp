// Colour matching and print quality: the colour profiles a user adds, changes, picks per object kind and
// deletes (stored by the common library's profile functions), the user quality entries of the print-
// quality page with their pictures, the controls of the user-quality dialogs that edit either the
// settings for all objects or those of one object kind, and the open-file dialog that takes a profile
// only after checking it is one of this printer.
#include "features/fm_cmm.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/paint.h"
#include "kvplat/text.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/store.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"

namespace {

struct PROFILE_CHECK {
  DWORD offset;
  char bytes[4];
};
constexpr PROFILE_CHECK kProfileCheck[] = {
    {4, {'K', 'V', 'M', 'S'}}, {12, {'p', 'r', 't', 'r'}}, {20, {'R', 'G', 'B', ' '}},
    {36, {'a', 'c', 's', 'p'}}, {48, {'K', 'A', 'V', 'R'}},
};

}  // namespace

int FmCheckColorProfile(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  for (const PROFILE_CHECK& row : kProfileCheck) {
    char got[4] = {};
    DWORD read = 0;
    if (SetFilePointer(f, (LONG)row.offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(f, got, 4, &read, nullptr))
      read = 0;
    for (int i = 0; i < 4; ++i)
      if ((i < (int)read ? got[i] : 0) != row.bytes[i]) ok = 0;
    if (!ok) break;
  }
  CloseHandle(f);
  return ok;
}

bool FmJoinProfilePath(const WCHAR* name, const WCHAR* const* folders, int folderCount, int selection, WCHAR* out) {
  if (!out) return false;
  out[0] = 0;
  if (!name) return false;
  size_t at = 0;
  auto add = [&](const WCHAR* part, bool separate) {
    if (!part) return true;
    if (separate && at > 0 && out[at - 1] != u'\\') {
      if (at + 1 >= (size_t)FM_FILE_PATH_CHARS) return false;
      out[at++] = u'\\';
    }
    if (separate && at > 0 && part[0] == u'\\') ++part;  // one separator between the parts
    size_t n = kvp::WLen(part);
    if (at + n >= (size_t)FM_FILE_PATH_CHARS) return false;
    std::memcpy(out + at, part, n * sizeof(WCHAR));
    at += n;
    out[at] = 0;
    return true;
  };
  bool ok = true;
  if (name[0] && name[1] == u':') {
    ok = add(name, false);
  } else {
    const WCHAR* first = folderCount > 0 ? folders[0] : nullptr;
    ok = add(first, false);
    if (ok && name[0] != u'\\')
      for (int i = 1; ok && i <= selection && i < folderCount; ++i) ok = add(folders[i], true);
    ok = ok && add(name, true);
  }
  if (!ok) out[0] = 0;
  return ok;
}

namespace {

constexpr UINT kFocusRequest = 0x8007;
constexpr WORD kMsgProfileRefused = 10077;
constexpr WORD kMsgProfileListFull = 10079;
constexpr WORD kMsgNameTaken = 10078;  // another colour profile has the name
constexpr DWORD kProfileOption = 565;
constexpr DWORD kProfileValue = 200;
constexpr DWORD kSubDialogChanged = 0x10000000;
constexpr WORD kFileDialog = 4003;
constexpr WORD kProfileFileKind = 0x4400;
constexpr int kNameEdit = 1152, kFolderList = 1121, kTypeCombo = 1136;
constexpr WORD kQualityPage = 1006, kUserCheck = 2133, kUserList = 2134, kSaveUserButton = 2136;
constexpr WORD kQualitySettingsButton = 2137;  // opens the quality settings dialog (1021)
// The print mode of the user's own quality settings ("User settings") among the page's mode radios.
constexpr WORD kUserSettingsMode = 2481;
constexpr WORD kFirstUserEntry = 32, kLastUserEntry = 39;
constexpr WORD kPictureAvailable = 6137, kPictureGreyed = 6152;
// The save-user dialog and its list of entries; resource string kFirstEntryKey + n names entry n's key.
constexpr WORD kSaveUserDialog = 1033, kSaveUserList = 2457, kFirstEntryKey = 135;
// The profile list of the profile dialog and the profile choice of the user settings dialog.
constexpr WORD kProfileListDialog = 4010, kUserSettingsDialog = 1021, kProfileList = 2256;
// The user settings' mode list, whose entries open what they name.
constexpr WORD kModeList = 2632;
constexpr UINT kPicked = CBN_SELENDOK;

// Which setting each listed control edits: for all objects, or for text, line or image objects. A base
// setting of 0 marks the sample picture, whose extra data lists the settings it shows.
struct OBJECT_VARIANT_ROW {
  WORD dialog, control, all, text, line, image;
};
static_assert(sizeof(OBJECT_VARIANT_ROW) == 12);
constexpr OBJECT_VARIANT_ROW kObjectVariants[] = {
    {1021, 2258, 137, 967, 968, 969},  {1021, 2256, 133, 961, 962, 963},  {1021, 2260, 134, 964, 965, 966},
    {1021, 2574, 132, 958, 959, 960},  {1021, 2820, 163, 1043, 1059, 1075}, {1038, 2264, 138, 970, 971, 972},
    {1038, 2267, 139, 973, 974, 975},  {1038, 2270, 140, 976, 977, 978},  {1038, 2273, 141, 979, 980, 981},
    {1038, 2275, 142, 982, 983, 984},  {1038, 2277, 143, 985, 986, 987},  {1038, 2263, 138, 970, 971, 972},
    {1038, 2266, 139, 973, 974, 975},  {1038, 2269, 140, 976, 977, 978},  {1038, 2272, 141, 979, 980, 981},
    {1038, 2274, 142, 982, 983, 984},  {1038, 2276, 143, 985, 986, 987},  {1038, 2249, 0, 0, 0, 0},
    {4010, 2256, 133, 961, 962, 963},  {4010, 2574, 132, 958, 959, 960},  {0, 0, 0, 0, 0, 0},
};
static_assert(sizeof kObjectVariants / sizeof kObjectVariants[0] == 21);

// The object kinds, in the order of the sample copies: all, text, line, image.
enum Kind { kAll, kText, kLine, kImage };
constexpr WORD kSampleSettings[4][6] = {
    {138, 139, 140, 141, 142, 143},
    {970, 973, 976, 979, 982, 985},
    {971, 974, 977, 980, 983, 986},
    {972, 975, 978, 981, 984, 987},
};
constexpr int kSampleWords = 9;
// The sample picture's extra data per kind; the picture control points at the copy of the kind it shows.
WORD gSampleCopies[4][kSampleWords];
static_assert(sizeof gSampleCopies[0] == 18);

WORD Column(const OBJECT_VARIANT_ROW& r, Kind k) {
  switch (k) {
    case kText: return r.text;
    case kLine: return r.line;
    case kImage: return r.image;
    default: return r.all;
  }
}

uint64_t Val(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

HWND Win(const void* w) { return static_cast<HWND>(const_cast<void*>(w)); }

DIALOG_DESC* CurrentPage(SETTING_CONTEXT* ctx) { return StgFindDialog(ctx, (WORD)ctx->dialogInUse); }

CONTROL_DESC* ControlOf(SETTING_CONTEXT* ctx, WORD dialog, WORD id) {
  const DIALOG_DESC* d = StgFindDialog(ctx, dialog);
  return d ? StgFindControlById(ctx, d, id) : nullptr;
}

// The first control with that id in the table's dialogs.
CONTROL_DESC* AnyControl(SETTING_CONTEXT* ctx, WORD id) {
  DIALOG_TABLE* t = ctx->dialogs;
  for (int d = 0; t && d < t->count; ++d)
    for (int c = 0; c < t->rows[d].controlCount; ++c)
      if (t->rows[d].controls[c].controlId == id) return &t->rows[d].controls[c];
  return nullptr;
}

ITEM_DESC* RowOf(SETTING_CONTEXT* ctx, const CONTROL_DESC* control) {
  return control && control->item ? StgFindItem(ctx, (WORD)control->item->id) : nullptr;
}

void Bind(SETTING_CONTEXT* ctx, CONTROL_DESC* control, WORD setting) {
  ITEM_DESC* row = StgFindItem(ctx, setting);
  if (!row) return;
  control->item = row;
  StgSetChangeState(ctx, row, STG_FLAG_CHANGED);
}

void LayOutCurrentPage(SETTING_CONTEXT* ctx) {
  if (DIALOG_DESC* page = CurrentPage(ctx)) PgLayoutPage(ctx, page, 1);
}

int FillProfileList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control);

// A profile added, changed or deleted is shown at once by the profile lists that are open (the profile
// dialog's, and the user settings' choice), not only when they open again: a profile just added can then
// be chosen and changed, and a deleted one is no longer offered.
void RelistProfiles(SETTING_CONTEXT* ctx) {
  for (WORD dialog : {kProfileListDialog, kUserSettingsDialog}) {
    DIALOG_DESC* page = StgFindDialog(ctx, dialog);
    CONTROL_DESC* list = page ? StgFindControlById(ctx, page, kProfileList) : nullptr;
    if (list && list->window) FillProfileList(ctx, page, list);
  }
}

HWND OwnerOf(SETTING_CONTEXT* ctx) {
  DIALOG_DESC* page = CurrentPage(ctx);
  return page ? Win(page->window) : nullptr;
}

// Option value -1 into the control's setting, its list showing no choice.
void ClearChoice(SETTING_CONTEXT* ctx, WORD id) {
  CONTROL_DESC* c = AnyControl(ctx, id);
  if (!c) return;
  if (ITEM_DESC* row = RowOf(ctx, c)) StgWriteOptionValue(ctx, row, DWORD(-1));
  if (c->window) SendMessageW(Win(c->window), CB_SETCURSEL, WPARAM(-1), 0);
}

// The mode list shows its first mode, a list of what to open, never an empty box: each pick opens what it
// names, and the list shows the first again after. Showing it runs no rule, as choosing it would.
void ShowMode(SETTING_CONTEXT* ctx) {
  CONTROL_DESC* c = AnyControl(ctx, kModeList);
  ITEM_DESC* row = c ? RowOf(ctx, c) : nullptr;
  if (!row) return;
  const IMG_REF node = IMG_REF(reinterpret_cast<uintptr_t>(c->ruleNode));
  const void* first = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(node))) : nullptr;
  const void* items = nullptr;
  const WORD mode = first ? CtlOptionValue(c->ruleNode, first, &items) : 0;
  // A printer whose data names no mode has none to show: the list shows no choice, and its setting holds the
  // none a new context gives it, so that showing the list changes nothing.
  if (!mode) {
    StgWriteOptionValue(ctx, row, 0);
    if (c->window) SendMessageW(Win(c->window), CB_SETCURSEL, WPARAM(-1), 0);
    return;
  }
  StgWriteOptionValue(ctx, row, mode);
  HWND combo = c->window ? Win(c->window) : nullptr;
  for (LRESULT i = 0, n = combo ? SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0; i < n; ++i)
    if (DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0)) == mode) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
}

void Rebind(SETTING_CONTEXT* ctx, Kind kind) {
  for (const OBJECT_VARIANT_ROW* r = kObjectVariants; r->dialog; ++r) {
    CONTROL_DESC* c = ControlOf(ctx, r->dialog, r->control);
    if (!c) continue;
    if (r->all) {
      Bind(ctx, c, Column(*r, kind));
      continue;
    }
    const WORD* data = CtlGetExtraData(c, STG_EXTRA_SAMPLE);
    if (!data) continue;
    WORD* copy = gSampleCopies[kind];
    if (data != copy) std::memcpy(copy, data, sizeof gSampleCopies[0]);
    for (int i = 0; i < 6; ++i) copy[3 + i] = kSampleSettings[kind][i];
    c->extra = copy;
  }
}

// The intent control follows the ICM type and the adjusted object.
void BindIntent(SETTING_CONTEXT* ctx) {
  DlgRunFollowUp(ctx, 100);
  CONTROL_DESC* c = AnyControl(ctx, 2574);
  if (!c || Val(ctx, sid::rdmAdjustMode) == 0) return;
  uint64_t type = Val(ctx, sid::rdmICMType);
  if (type == 0) {
    Bind(ctx, c, sid::rdmICMIntent);
  } else if (type == 1 || type == 2) {
    uint64_t object = Val(ctx, sid::rdmAdjustObject);
    if (object <= 2) Bind(ctx, c, WORD(sid::wdmICMIntentText + object));
  }
}

void FollowUps(SETTING_CONTEXT* ctx, std::initializer_list<WORD> codes) {
  for (WORD code : codes) DlgRunFollowUp(ctx, code);
}

// The colour-matching setting the adjustment mode and object name.
WORD ActiveColourSetting(SETTING_CONTEXT* ctx) {
  if (Val(ctx, sid::rdmAdjustMode) == 0) return sid::rdmColorMatchingMode;
  switch (Val(ctx, sid::rdmAdjustObject)) {
    case 0: return sid::wdmColorMatchingText;
    case 1: return sid::wdmColorMatchingLine;
    default: return sid::wdmColorMatchingImage;
  }
}

// A change of a stored list that stored nothing: the user hears why in the system's words.
void TellNotStored(SETTING_CONTEXT* ctx) {
  const DWORD error = GetLastError();
  DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), OwnerOf(ctx));
}

// A change that named a profile another program removed since the list showed it: the user is told, and
// the lists show what is stored now.
void TellListChanged(SETTING_CONTEXT* ctx) {
  DlgShowMessageBox(ctx, OwnerOf(ctx), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
  RelistProfiles(ctx);
  LayOutCurrentPage(ctx);
}

// The profile of row n as the lists showed it takes the dialog's texts, wherever it is now; one removed
// meanwhile, or a write that failed, is told.
void SaveProfile(SETTING_CONTEXT* ctx, int n) {
  if (n < 0) return;
  SetLastError(ERROR_SUCCESS);
  const int r = StgSaveCmmProfileById(ctx, StgShownCmmProfileSerial(ctx, n));
  if (r == CFG_LIST_GONE) TellListChanged(ctx);
  else if (r != CFG_LIST_STORED) TellNotStored(ctx);
}

// The key of quality entry n ("QualityList<n>").
void QualityKey(int n, WCHAR (&key)[CFG_LIST_NAME_CHARS]) { CfgFormatQualityKey(key, n); }

// The user quality entry of the print-quality page's stored value, -1 outside the user entries.
int UserEntry(SETTING_CONTEXT* ctx) {
  uint64_t v = Val(ctx, sid::rdmUserPrintMacro);
  return v >= kFirstUserEntry && v <= kLastUserEntry ? int(v - kFirstUserEntry) : -1;
}

// The page's list highlights the user entry the document names. The list is owner-drawn: laying the page
// out does not select its row, so whatever changes the entry named selects it here.
void ShowUserEntry(SETTING_CONTEXT* ctx, DIALOG_DESC* page, int n) {
  CONTROL_DESC* list = page ? StgFindControlById(ctx, page, kUserList) : nullptr;
  if (!list || n < 0) return;
  if (HWND w = Win(list->window); w && SendMessageW(w, LB_GETCURSEL, 0, 0) != n)
    SendMessageW(w, LB_SETCURSEL, WPARAM(n), 0);
}

void SelectUserEntry(SETTING_CONTEXT* ctx) {
  DIALOG_DESC* page = StgFindDialog(ctx, kQualityPage);
  int n = UserEntry(ctx);
  if (!page || !StgFindControlById(ctx, page, kUserList) || n < 0) return;
  ShowUserEntry(ctx, page, n);
  if (Val(ctx, sid::rdmUseUserMacro) == 1) CfgLoadQualityByIndex(ctx, n);
  PgLayoutPage(ctx, page, 1);
}

// After a save, or OK in the quality settings dialog, the document's quality is the user's own settings
// (after a save, those stored in the entry the list names): the print mode turns to "User settings" (as a
// click on it would, where this printer offers it on the page), the list highlights the entry the
// document names, and the page shows both.
void ShowUserSettingsChoice(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  CONTROL_DESC* mode = StgFindControlById(ctx, page, kUserSettingsMode);
  if (mode && mode->item && mode->window &&
      !(mode->state & (STG_CONTROL_STATE_HIDDEN_MASK | STG_CONTROL_STATE_DISABLED_MASK)) &&
      CtlGetValue(ctx, mode) != kUserSettingsMode)
    DlgSetControlValue(ctx, page, mode, kUserSettingsMode);
  ShowUserEntry(ctx, page, UserEntry(ctx));
  PgLayoutPage(ctx, page, 1);
}

}  // namespace

int FmOffersProfileChange(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) {
  constexpr WORD kChangeProfileDialog = 4012;
  if (!ctx || !dialog || dialog->id != kChangeProfileDialog) return 1;
  return StgGetSelectedCmmProfile(ctx) >= 0 ? 1 : 0;
}

int FmTellsChangedProfileGone(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) {
  constexpr WORD kChangeProfileDialog = 4012;
  if (!ctx || !dialog || dialog->id != kChangeProfileDialog) return 0;
  // The row the list showed is what the user chose; where the list now ends before it, the dialog would
  // not be offered and the click would say nothing.
  if (StgGetSelectedCmmRow(ctx) < 0 || StgChosenCmmProfileNow(ctx) >= 0) return 0;
  TellListChanged(ctx);
  return 1;
}

int FmSelectCmmListEntry(SETTING_CONTEXT* ctx, int n) {
  CONTROL_DESC* list = ctx ? StgGetCmmListControl(ctx) : nullptr;
  ITEM_DESC* row = RowOf(ctx, list);
  if (!list || !row) return 0;
  if (n >= 0 && n < StgGetCmmCount(ctx)) {
    StgWriteOptionValue(ctx, row, kProfileValue + DWORD(n));
    return 1;
  }
  HWND w = Win(list->window);
  if (!w || SendMessageW(w, CB_GETCOUNT, 0, 0) <= 0) return 0;
  StgWriteOptionValue(ctx, row, DWORD(SendMessageW(w, CB_GETITEMDATA, 0, 0)));
  return 1;
}

void FmReadQualityEntryName(SETTING_CONTEXT* ctx, const WCHAR* key, WCHAR* name, int chars) {
  if (!name || chars <= 0) return;
  name[0] = 0;
  const WCHAR* ini = ctx ? CfgGetIniPath(ctx) : nullptr;
  const WCHAR* section = ctx ? CfgGetPresetSection(ctx) : nullptr;
  if (!key || !key[0] || !ini || !ini[0] || !section) return;
  CfgReadListEntryText(ctx, key, u"Name", name, DWORD(chars));
}

KV_FM_COMMAND(FmCmmCommand) {
  (void)privateData;
  if (!ctx || !ctx->work) return 0;
  switch (command) {
    case 100: ShowMode(ctx); return 1;
    case 308: ClearChoice(ctx, 3029); return 1;
    case 101: Rebind(ctx, kText); return 1;
    case 102: Rebind(ctx, kLine); return 1;
    case 103: Rebind(ctx, kImage); return 1;
    case 107: Rebind(ctx, kAll); return 1;
    case 104: FollowUps(ctx, {101, 100, 110}); return 1;
    case 105: FollowUps(ctx, {102, 100, 110}); return 1;
    case 106: FollowUps(ctx, {103, 100, 110}); return 1;
    case 108: FollowUps(ctx, {107, 100, 110}); return 1;
    case 109: {
      uint64_t object = Val(ctx, sid::rdmAdjustObject);
      if (object <= 2) DlgRunFollowUp(ctx, WORD(104 + object));
      DlgRunFollowUp(ctx, 110);
      return 1;
    }
    case 110: BindIntent(ctx); return 1;
    case 111: {
      SetLastError(ERROR_SUCCESS);
      const int n = StgAddCmmProfile(ctx);
      if (n == CFG_LIST_FULL) DlgShowMessageBox(ctx, OwnerOf(ctx), kMsgProfileListFull, MB_ICONWARNING, MB_OK);
      else if (n < 0) TellNotStored(ctx);
      return 1;
    }
    case 112: {
      // Only a stored profile is deleted: with no choice or a built-in entry the list stays as it is. The
      // profile is the one the list showed in the chosen row, wherever it is now.
      int n = StgGetSelectedCmmRow(ctx);
      if (n < 0) return 1;
      SetLastError(ERROR_SUCCESS);
      int count = 0;
      const int r = StgDeleteCmmProfileById(ctx, StgShownCmmProfileSerial(ctx, n), &count);
      if (r == CFG_LIST_GONE) {
        TellListChanged(ctx);
        return 1;
      }
      if (r != CFG_LIST_STORED) {
        TellNotStored(ctx);
        return 1;
      }
      if (n >= count) FmSelectCmmListEntry(ctx, -1);
      RelistProfiles(ctx);
      StgNoteActiveCmmSetting(ctx, n);
      StgBroadcastModuleEvent(ctx, STG_EVENT_SETTINGS_CHANGED, nullptr);
      LayOutCurrentPage(ctx);
      return 1;
    }
    case 113: SaveProfile(ctx, StgGetSelectedCmmRow(ctx)); return 1;
    case 114: case 115: case 116: case 117:
      StgSelectCmmProfile(ctx, StgGetCmmProfileOfSetting(ctx, STG_COLOUR_MATCHING_SETTINGS[command - 114]));
      return 1;
    case 118: case 119: case 120: case 121:
      SaveProfile(ctx, StgGetCmmRowOfSetting(ctx, STG_COLOUR_MATCHING_SETTINGS[command - 118]));
      return 1;
    case 122:
      StgBroadcastModuleCommand(ctx, 113);
      RelistProfiles(ctx);
      LayOutCurrentPage(ctx);
      return 1;
    case 123:
      StgBroadcastModuleCommand(ctx, 111);
      RelistProfiles(ctx);
      FmSelectCmmListEntry(ctx, StgGetCmmCount(ctx) - 1);
      LayOutCurrentPage(ctx);
      return 1;
    case 124: {
      if (!StgIsValueAllowed(sid::rdmAdjustMode, (int32_t)Val(ctx, sid::rdmAdjustMode))) return 1;
      int n = StgGetCmmProfileOfSetting(ctx, ActiveColourSetting(ctx));
      if (n >= 0) StgSelectCmmProfile(ctx, n);
      return 1;
    }
    case 310: SelectUserEntry(ctx); return 1;
    case 311: {
      LONG n = RuleGetUserMacroIndex(ctx);
      if (n < 0) return 1;
      WCHAR key[CFG_LIST_NAME_CHARS];
      QualityKey((int)n, key);
      CfgLoadQualityEntryName(ctx, key);
      return 1;
    }
    case 325:
      // The settings go into the entry the document chose, wherever another program moved it; one gone
      // meanwhile takes nothing (the document keeps its settings).
      if (Val(ctx, sid::rdmUseUserMacro) == 1 && UserEntry(ctx) >= 0)
        if (const DWORD chosen = CfgChosenQualitySerial(ctx)) {
          SetLastError(ERROR_SUCCESS);
          if (!CfgSaveQualityEntryById(ctx, chosen) && GetLastError() != ERROR_NO_MORE_ITEMS) TellNotStored(ctx);
        }
      return 1;
    default:
      return 0;
  }
}

namespace {

// The profile list of dialog 4010 and the profile choice of the user settings dialog: the options of its
// feature, each stored profile by its name, stopping at the first profile beyond the stored ones.
int FillProfileList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  ITEM_DESC* row = RowOf(ctx, control);
  if (!row) return 1;
  HWND w = Win(control->window);
  if (w) SendMessageW(w, CB_RESETCONTENT, 0, 0);
  void* node = control->ruleNode;
  // The rows shown are the profiles as stored now, each noted by its identity: a change made from a row
  // names the profile it showed. The identities and the profiles are one reading of the list, under the
  // shared-files lock: a profile another program removes or adds meanwhile cannot pair one profile's
  // texts with another's identity.
  std::optional<StgSharedFilesHold> held(std::in_place, ctx);
  const DWORD count = held->owned() ? DWORD(StgNoteShownCmmProfiles(ctx).size()) : 0, max = (DWORD)StgGetCmmMax(ctx);
  for (const void* o = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(IMG_REF(uintptr_t(node))))) : nullptr;
       o; o = StgNextListOption(node, o)) {
    const void* items = nullptr;
    WORD v = CtlOptionValue(node, o, &items);
    if (!v) break;
    const bool profile = v >= kProfileOption && v < kProfileOption + max;
    if (items && !profile && RuleIsOptionExcluded(ctx, IMG_REF(uintptr_t(node)), v)) continue;
    WCHAR text[STG_CMM_TEXT_CHARS] = {};
    if (profile) {
      DWORD n = v - kProfileOption;
      if (n >= count) break;
      StgLoadCmmProfileToDialog(ctx, int(n));
      WCHAR path[STG_CMM_TEXT_CHARS];
      StgReadCmmProfile(ctx, int(n), text, path);
    } else {
      CfgLoadString(ctx, v, text, STG_CMM_TEXT_CHARS - 1, 1);
    }
    if (!w) continue;
    LRESULT i = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (i >= 0) SendMessageW(w, CB_SETITEMDATA, WPARAM(i), LPARAM(v));
  }
  // The walk left the last listed profile's texts behind; the change dialog edits the chosen one.
  if (int chosen = StgGetSelectedCmmProfile(ctx); chosen >= 0) StgLoadCmmProfileToDialog(ctx, chosen);
  held.reset();
  StgBroadcastModuleEvent(ctx, STG_EVENT_SETTINGS_CHANGED, nullptr);
  StgSetChangeState(ctx, row, STG_FLAG_CHANGED);
  CtlRefreshControl(ctx, page, control);
  return 1;
}

// One item of a list of user quality entries: the entry's numbered picture (greyed with the control) and
// its name read straight from the driver INI, nothing being loaded into the settings. `keyString` is the
// resource string naming the entry's key (none: no entry), `entry` its number.
// `kept`: the row's name as a reading of the list noted it (the store dialog's rows, with their identities),
// empty for a row not stored; none: the name as stored now.
void DrawQualityEntry(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, const DRAWITEMSTRUCT* di,
                      WORD keyString, UINT entry, const WCHAR* kept = nullptr) {
  if (!(di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return;
  HDC dc = di->hDC;
  const bool greyed = (control->state & STG_CONTROL_STATE_DISABLED_MASK) != 0;
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  if ((di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && keyString && di->itemID != UINT(-1)) {
    RECT r = di->rcItem;
    FillRect(dc, &r, GetSysColorBrush(greyed ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const LONG side = (r.bottom - r.top) + 10;
    RECT square{r.left, r.top, r.left + side, r.bottom};
    if (entry <= UINT(kLastUserEntry - kFirstUserEntry)) {  // only the user entries have pictures
      ctx->work->sheet.paintDc = dc;
      DlgComposeControlPicture(ctx, page, control, nullptr, &square, (greyed ? kPictureGreyed : kPictureAvailable) + entry,
                               0, 0);
      ctx->work->sheet.paintDc = nullptr;
    }
    WCHAR key[CFG_LIST_NAME_CHARS] = {}, name[261] = {};
    bool empty = false;
    if (kept) {
      kvp::WCopy(name, 261, kept);
      empty = entry >= std::size(ctx->work->shownQualities) || !ctx->work->shownQualities[entry];
    } else {
      CfgLoadString(ctx, keyString, key, CFG_LIST_NAME_CHARS - 1, 0);
      FmReadQualityEntryName(ctx, key, name, 261);
      empty = entry >= UINT(CfgGetQualityCount(ctx));
    }
    // A slot the list does not hold reads as empty, in the greyed colour, never as a nameless entry.
    if (empty) CfgLoadString(ctx, DLG_STR_EMPTY_ENTRY, name, 260, 1);
    RECT text{square.right, r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(greyed || (empty && !selected) ? COLOR_GRAYTEXT
                                 : selected                     ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_MENUTEXT));
    DrawTextW(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  if ((di->itemAction & ODA_FOCUS) || (di->itemState & ODS_FOCUS)) DrawFocusRect(dc, &di->rcItem);
}

// The entries the store dialog offers, noted as it opens: their identities and the names its rows draw are
// one reading of the list under the shared-files lock, so that another program's change between the two
// never pairs a row's name with another entry's identity (a store then names the entry the row showed).
void NoteShownQualities(SETTING_CONTEXT* ctx) {
  DWORD* ids = ctx->work->shownQualities;
  auto& names = ctx->work->shownQualityNames;
  const StgSharedFilesHold held(ctx);
  const std::vector<DWORD> stored = CfgReadStoredListIds(ctx, CFG_LIST_QUALITY);
  for (size_t n = 0; n < std::size(ctx->work->shownQualities); ++n) {
    ids[n] = n < stored.size() ? stored[n] : 0;
    names[n][0] = 0;
    if (!ids[n]) continue;
    WCHAR key[CFG_LIST_NAME_CHARS] = {};
    CfgFormatQualityKey(key, int(n));
    FmReadQualityEntryName(ctx, key, names[n], int(std::size(names[n])));
  }
}

}  // namespace

KV_FM_MESSAGE(FmQualityPageMessage) {
  (void)privateData;
  if (!ctx || !ctx->work || !page || page->id != kQualityPage || !control) return 0;
  if (message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  HWND pageWindow = Win(page->window);
  CONTROL_DESC* list = StgFindControlById(ctx, page, kUserList);
  auto selection = [&]() -> LRESULT {
    HWND w = list ? Win(list->window) : nullptr;
    return w ? SendMessageW(w, LB_GETCURSEL, 0, 0) : LRESULT(-1);
  };
  switch (control->controlId) {
    case kUserCheck: {
      if (message != WM_COMMAND) return 0;
      const bool checked = pageWindow && IsDlgButtonChecked(pageWindow, kUserCheck) == BST_CHECKED;
      const uint64_t on = Val(ctx, sid::rdmUseUserMacro);
      if (checked == (on == 1)) return 0;
      if (checked) {
        if (LRESULT n = selection(); n >= 0) CfgLoadQualityByIndex(ctx, int(n));
      } else if (CONTROL_DESC* mode = StgFindControlById(ctx, page, 2122)) {
        DWORD v = CtlGetValue(ctx, mode);
        if (v == 2126 || v == 2127 || v == 2128)
          if (CONTROL_DESC* named = StgFindControlById(ctx, page, WORD(v))) mode = named;
        DlgAfterValueChange(ctx, page, mode->ruleNode, mode->followUp);
      }
      CtlRunCommand(ctx, page, control, wParam, lParam);
      StgBroadcastModuleEvent(ctx, STG_EVENT_SETTINGS_CHANGED, nullptr);
      return 1;
    }
    case kUserList: {
      if (message == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // The item's data is the resource string naming its entry's key.
        if (di) DrawQualityEntry(ctx, page, control, di, di->itemData ? WORD(di->itemData) : 0, di->itemID);
        return 1;
      }
      if (message != WM_COMMAND || HIWORD(wParam) != LBN_SELCHANGE) return 0;
      LRESULT n = selection();
      if (n < 0) return 0;
      CfgLoadQualityByIndex(ctx, int(n));
      DWORD data = DWORD(SendMessageW(Win(list->window), LB_GETITEMDATA, WPARAM(n), 0));
      CtlSetValue(ctx, control, data);
      DlgApplyControlValue(ctx, page, control, data, 1);
      DlgAfterValueChange(ctx, page, control->ruleNode, control->followUp);
      StgBroadcastModuleEvent(ctx, STG_EVENT_SETTINGS_CHANGED, nullptr);
      return 1;
    }
    case kQualitySettingsButton: {
      if (message != WM_COMMAND) return 0;
      // The dialog's OK makes its settings the document's quality; a cancel gives back what it changed.
      CtlRunCommand(ctx, page, control, wParam, lParam);
      if (ctx->work->dialogAccepted == 1) ShowUserSettingsChoice(ctx, page);
      return 1;
    }
    case kSaveUserButton: {
      if (message != WM_COMMAND) return 0;
      LRESULT n = selection();
      if (n < 0) return 1;
      // What is stored is what the user settings show now, the choices of the quality dialog among them:
      // the entry picked is where they go, not what they are, so nothing of it is loaded over them.
      // The dialog offers the entry picked on the page to store into.
      StgSetValue(ctx, sid::wdmUserSetType, uint64_t(n));
      ctx->work->qualitySaveOpen = 1;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      ctx->work->qualitySaveOpen = 0;
      if (ctx->work->dialogAccepted == 1) {
        DlgRunFollowUp(ctx, 1);
        DWORD d = CtlGetValue(ctx, AnyControl(ctx, kSaveUserList));
        if (d >= kPictureAvailable + 0 && d <= kPictureAvailable + (kLastUserEntry - kFirstUserEntry)) {
          // The entry the dialog showed at the row chosen, by its identity wherever it is now; a row not
          // stored is stored as the list's next entry: the list has no holes.
          const DWORD chosen = ctx->work->shownQualities[d - kPictureAvailable];
          // The resolution the quality dialog shows is the entry's in both directions, as the sheet's OK
          // would make it: the entry holds one resolution, the one shown.
          StgSyncResolutionFromDst(StgGetDevmode(ctx), ctx);
          SetLastError(ERROR_SUCCESS);
          if (FmSaveQualityEntryById(ctx, chosen)) {
            const std::vector<DWORD> ids = CfgReadStoredListIds(ctx, CFG_LIST_QUALITY);
            const auto at = chosen ? std::find(ids.begin(), ids.end(), chosen) : ids.end() - (ids.empty() ? 0 : 1);
            if (at != ids.end() && at - ids.begin() <= kLastUserEntry - kFirstUserEntry)
              d = kPictureAvailable + DWORD(at - ids.begin());
            if (list) CtlSetValue(ctx, list, d - 6002);
            ShowUserSettingsChoice(ctx, page);
          } else if (GetLastError() == ERROR_NO_MORE_ITEMS) {
            // The entry chosen was removed by another program meanwhile: nothing was stored, and the list
            // shows the entries as stored now.
            DlgShowMessageBox(ctx, Win(page->window), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
          } else {
            // Nothing was stored: the user hears why (a full disk, no free file name, ...).
            const DWORD error = GetLastError();
            DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), Win(page->window));
          }
        }
        if (list && list->window) InvalidateRect(Win(list->window), nullptr, TRUE);
      }
      return 1;
    }
    default:
      return 0;
  }
}

namespace {

// The text of a profile dialog's field, empty when the field has no setting.
std::vector<WCHAR> FieldText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD id) {
  ITEM_DESC* row = RowOf(ctx, StgFindControlById(ctx, page, id));
  std::vector<WCHAR> text(size_t(row ? StgTypeLength(row->type) : 0) + 2, 0);
  if (row) StgGetString(ctx, row, text.data());
  return text;
}

// Whether a stored profile other than `except` already has the name: the profile list shows names
// only, so two equal ones could not be told apart there.
bool ProfileNameTaken(SETTING_CONTEXT* ctx, const WCHAR* name, int except) {
  if (!name || !name[0]) return false;
  for (int n = 0, count = StgGetCmmCount(ctx); n < count; ++n) {
    if (n == except) continue;
    WCHAR mode[STG_CMM_TEXT_CHARS] = {}, path[STG_CMM_TEXT_CHARS] = {};
    StgReadCmmProfile(ctx, n, mode, path);
    if (kvp::WView(mode) == kvp::WView(name)) return true;
  }
  return false;
}

// OK of the profile dialogs: the name must not be another stored profile's, and a typed path must name a
// colour profile of this printer as much as a browsed one; otherwise the dialog stays with the warning
// and the field at fault gets the focus.
bool ProfileAccepted(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  constexpr WORD kNameEdit = 2823, kPathEdit = 2825;
  HWND window = Win(page->window);
  auto refuse = [&](WORD message, WORD field) {
    DlgShowMessageBox(ctx, window, message, MB_ICONWARNING, MB_OK);
    if (HWND w = window ? GetDlgItem(window, field) : nullptr) SetFocus(w);
    return false;
  };
  // The change dialog edits the chosen profile (the one its row showed, wherever it is now), which keeps
  // its own name. One another program removed meanwhile is not checked: its store tells the user so.
  // Its place and the names of the others are one reading of the list.
  bool taken = false;
  {
    const StgSharedFilesHold held(ctx);
    const int self = page->id == 4012 && held.owned() ? StgChosenCmmProfileNow(ctx) : -1;
    if (page->id == 4012 && self < 0) return true;
    taken = ProfileNameTaken(ctx, FieldText(ctx, page, kNameEdit).data(), self);
  }
  if (taken) return refuse(kMsgNameTaken, kNameEdit);
  if (!RowOf(ctx, StgFindControlById(ctx, page, kPathEdit))) return true;
  if (FmCheckColorProfile(FieldText(ctx, page, kPathEdit).data())) return true;
  return refuse(kMsgProfileRefused, kPathEdit);
}

// OK of the save dialog opened by the page's "Save...": a row that shows a stored entry is replaced by the
// save, so the user is asked first, as before a save over a settings file; anything but OK keeps the
// dialog open, to pick another row or cancel, and nothing is stored. A row that holds no entry yet adds
// one and asks nothing, and the dialog opened on its own stores nothing and asks nothing.
bool ReplaceAccepted(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  if (!ctx->work->qualitySaveOpen) return true;
  const DWORD d = CtlGetValue(ctx, StgFindControlById(ctx, page, kSaveUserList));
  if (d < kPictureAvailable || d > kPictureAvailable + (kLastUserEntry - kFirstUserEntry)) return true;
  const DWORD shown = ctx->work->shownQualities[d - kPictureAvailable];
  if (!shown) return true;
  // The question names the entry as its row shows it and the file that holds it now (none for an entry
  // another program took away meanwhile, whose store then says so).
  std::u16string file;
  {
    const StgSharedFilesHold held(ctx);
    const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, CFG_LIST_QUALITY);
    if (const int at = CfgFindEntry(entries, shown); at >= 0)
      if (const std::u16string* named = entries[size_t(at)].Find(u"")) file = *named;
  }
  const WCHAR* texts[2] = {ctx->work->shownQualityNames[d - kPictureAvailable], file.c_str()};
  return DlgAskOkCancelWithTexts(ctx, Win(page->window),
                                 file.empty() ? DLG_MSG_REPLACE_QUALITY_NO_FILE : DLG_MSG_REPLACE_QUALITY, texts,
                                 file.empty() ? 1 : 2) == IDOK;
}

}  // namespace

KV_FM_MESSAGE(FmCmmMessage) {
  if (!ctx || !ctx->work) return 0;
  if (message == kFocusRequest) {
    WORD focus = !page ? 0 : page->id == 1021 ? 2281 : page->id == 1033 ? 2455 : 0;
    if (!focus) return 0;
    if (HWND w = Win(page->window))
      if (HWND c = GetDlgItem(w, focus)) SetFocus(c);
    return 1;
  }
  if (!page) {
    if (message != WM_MEASUREITEM) return 0;
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!mi || mi->CtlID != kUserList) return 0;
    mi->itemHeight *= 2;
    return 1;
  }
  // The page offers a command to each of its controls in turn: only the control it names may answer.
  if (control && message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  switch (page->id) {
    case 4010:
      if (!control || control->controlId != 2256) return 0;
      if (message == WM_INITDIALOG) return FillProfileList(ctx, page, control);
      if (message != WM_COMMAND) return 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      // The profile the chosen row showed, wherever it is now, found and loaded in one reading of the list;
      // one removed meanwhile leaves empty texts.
      {
        const StgSharedFilesHold held(ctx);
        StgLoadCmmProfileToDialog(ctx, held.owned() ? StgChosenCmmProfileNow(ctx) : -1);
      }
      return 1;
    case kQualityPage:
      return FmQualityPageMessage(ctx, page, control, message, wParam, lParam, privateData);
    case kSaveUserDialog: {
      // The entries to store into, drawn as page 1006 lists them; an item's data is its entry's picture.
      // The identities of the entries it shows are noted as it opens: the store names the one chosen.
      if (!control && message == WM_INITDIALOG) {
        NoteShownQualities(ctx);
        return 0;
      }
      if (!control && message == WM_COMMAND && LOWORD(wParam) == IDOK && !ReplaceAccepted(ctx, page)) return 1;
      if (!control || control->controlId != kSaveUserList || message != WM_DRAWITEM) return 0;
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!di) return 1;
      const DWORD data = DWORD(di->itemData);
      const bool entry = data >= kPictureAvailable && data <= kPictureAvailable + (kLastUserEntry - kFirstUserEntry);
      // Each row is drawn with the name noted with its identity as the dialog opened: a row never shows one
      // entry's name while a store from it names another.
      const UINT row = entry ? UINT(data - kPictureAvailable) : UINT(-1);
      DrawQualityEntry(ctx, page, control, di, entry ? WORD(kFirstEntryKey + row) : 0, row,
                       entry ? ctx->work->shownQualityNames[row] : nullptr);
      return 1;
    }
    case 1021:
      // The profile choice lists the stored profiles only: a slot not yet stored has no name to show.
      if (control && control->controlId == 2256 && message == WM_INITDIALOG) return FillProfileList(ctx, page, control);
      // The mode list names what to set next: a mode picked, the one shown too, opens what it names. Moving
      // through the list opens nothing; the pick that ends the move does.
      if (control && control->controlId == kModeList && message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) return 1;
      if (control && control->controlId == kModeList && message == WM_COMMAND && HIWORD(wParam) == kPicked) {
        CtlRunCommand(ctx, page, control, MAKEWPARAM(kModeList, CBN_SELCHANGE), lParam);
        DlgRunFollowUp(ctx, 100);
        return 1;
      }
      if (control || message != WM_INITDIALOG) return 0;
      if (Val(ctx, sid::rdmAdjustMode) == 0) {
        DlgRunFollowUp(ctx, 108);
      } else if (Val(ctx, sid::rdmAdjustMode) == 1) {
        if (uint64_t object = Val(ctx, sid::rdmAdjustObject); object <= 2) DlgRunFollowUp(ctx, WORD(104 + object));
      }
      return 0;
    case 4011:
    case 4012:
      if (control) {
        if (control->controlId != 2826 || message != WM_COMMAND) return 0;
        DIALOG_DESC* files = StgFindDialog(ctx, kFileDialog);
        WORD kind = files ? files->kind : 0;
        if (files) files->kind = kProfileFileKind;
        CtlRunCommand(ctx, page, control, wParam, lParam);
        if (files) files->kind = kind;
        return 1;
      }
      if (message == WM_COMMAND && LOWORD(wParam) == IDOK && !ProfileAccepted(ctx, page)) return 1;
      if (StgGetChangeFlags(ctx) & kSubDialogChanged) {
        // A new profile starts from empty texts.
        for (WORD id : {WORD(2823), WORD(2825)})
          if (ITEM_DESC* row = RowOf(ctx, StgFindControlById(ctx, page, id))) StgSetString(ctx, row, u"");
        StgClearChangeFlags(ctx, kSubDialogChanged);
      }
      return 0;
    case 4024:
      if (!control && message == WM_INITDIALOG) DlgRunFollowUp(ctx, 308);
      return 0;
    default:
      return 0;
  }
}

// ---- The colour-profile file dialog.

namespace {

SETTING_CONTEXT* HookContext(HWND window) {
  auto* ctx = reinterpret_cast<SETTING_CONTEXT*>(GetWindowLongPtrW(window, DWLP_USER));
  return ctx && ctx->work ? ctx : nullptr;
}

// The typed name as a full path from the folder list; false when it does not fit.
bool TypedPath(HWND window, const WCHAR* name, WCHAR* out) {
  HWND list = GetDlgItem(window, kFolderList);
  int count = list ? int(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
  int selection = list ? int(SendMessageW(list, LB_GETCURSEL, 0, 0)) : -1;
  if (count < 0) count = 0;
  if (selection >= count) selection = count - 1;
  const int used = selection < 0 ? (count > 0 ? 1 : 0) : selection + 1;
  // Items past the selection are never joined: only these are read.
  auto* items = static_cast<WCHAR*>(StgAllocZero(size_t(used > 0 ? used : 1) * FM_FILE_PATH_CHARS * sizeof(WCHAR)));
  auto* parts = static_cast<const WCHAR**>(StgAllocZero(size_t(used > 0 ? used : 1) * sizeof(WCHAR*)));
  bool ok = items && parts;
  for (int i = 0; ok && i < used; ++i) {
    WCHAR* item = items + size_t(i) * FM_FILE_PATH_CHARS;
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n < 0 || n >= FM_FILE_PATH_CHARS) {
      ok = false;
      break;
    }
    SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
    parts[i] = item;
  }
  ok = ok && FmJoinProfilePath(name, parts, used, selection, out);
  StgFree(items);
  StgFree(parts);
  return ok;
}

}  // namespace

UINT_PTR FmProfileFileDlgHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    DlgFileHookInitDialog(window, lParam);
    return 1;
  }
  if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
  if (message != WM_COMMAND) return 0;
  SETTING_CONTEXT* ctx = HookContext(window);
  if (!ctx) return 0;
  switch (LOWORD(wParam)) {
    case IDOK: {
      DlgClearResolveGuard(ctx, 0, 0, 0, 1);
      WCHAR* name = ctx->work->textBuffer;
      name[0] = 0;
      GetDlgItemTextW(window, kNameEdit, name, FM_FILE_PATH_CHARS);
      name[FM_FILE_PATH_CHARS - 1] = 0;
      for (const WCHAR* p = name; *p; ++p)
        if (*p == u'*' || *p == u'?') return 0;  // a pattern: the dialog filters its list by it
      WCHAR path[FM_FILE_PATH_CHARS] = {};
      if (!TypedPath(window, name, path) || !FmCheckColorProfile(path)) {
        DlgShowMessageBox(ctx, window, kMsgProfileRefused, MB_ICONWARNING, MB_OK);
        return 1;
      }
      ctx->work->dialogAccepted = 1;
      return 0;
    }
    case IDCANCEL:
      DlgClearResolveGuard(ctx, 0, 0, 0, 1);
      ctx->work->dialogAccepted = 0;
      return 0;
    case kTypeCombo: {
      if (HIWORD(wParam) != CBN_SELCHANGE) return 1;
      DIALOG_DESC* dialog = CurrentPage(ctx);
      if (!dialog) return 1;
      void* kept = dialog->window;
      dialog->window = window;
      const WCHAR* pattern = FmFileFilterOfDialog(dialog);
      SetDlgItemTextW(window, kNameEdit, pattern ? pattern : u"");
      dialog->window = kept;
      SendMessageW(window, WM_COMMAND, IDOK, 0);
      return 1;
    }
    default:
      return 0;
  }
}
