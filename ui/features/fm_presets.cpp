// The presets module. A preset is a named settings file listed in the printer's section of the driver
// INI ("Count", "PresetList%d" with its "Name" and "Comment"). The module keeps nothing of its own but
// the device values the maintenance dialog's refresh button keeps for the button that opened it.
#include "features/fm_presets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "devlink/bidi_query.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "entry/inst_default_presets.h"
#include "entry/ui_settings_file.h"
#include "features/fm_modules.h"
#include "features/fm_summary.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/menu.h"
#include "kvplat/propsheet.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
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

namespace {

constexpr UINT kFocusRequest = 0x8007;
constexpr UINT kDuplicateName = 0x8004;
constexpr int kTextChars = 1025;  // an INI value or a chosen path
constexpr int kNameChars = 261;   // a stored name as the comparisons read it
constexpr DWORD kUnsaved = 118;   // rdmPresetNo of settings no preset holds
constexpr DWORD kFirstPreset = 119;
// The load of one settings file chosen to become a preset (the file dialog's trial of it): the layout
// settings, from the driver's section when the file was saved whole.
constexpr DWORD kTrialLoadOfOne = CFG_TRANSFER_PROBE_DRIVER | CFG_TRANSFER_PRESET;
constexpr WORD kStrUnsaved = 6100;  // the text a preset combo shows for kUnsaved

constexpr WORD kIconList = 2001;
constexpr WORD kChangeButton = 2003;
constexpr WORD kMaintainButton = 2002;
constexpr WORD kDefaultButton = 2034;
constexpr WORD kUtilityButton = 3010;
constexpr WORD kMenuMaintain = 20003;
constexpr WORD kMenuChange = 20002;
constexpr WORD kPresetMenu = 20001;

constexpr WORD kPresetPage = 1001;
constexpr WORD kMaintenancePage = 1007;
constexpr WORD kSavePage = 1032;
constexpr WORD kSaveName = 2452;

// The maintenance dialog.
constexpr WORD kList = 2139;
constexpr WORD kDelete = 2140;
constexpr WORD kRefresh = 2141;
constexpr WORD kLoad = 2142;
constexpr WORD kUp = 2143;
constexpr WORD kDown = 2144;
constexpr WORD kName = 2145;
constexpr WORD kComment = 2146;
constexpr WORD kSummary = 2148;
constexpr WORD kSave = 2705;

constexpr WORD kMsgReadOnly = 10024;
constexpr WORD kMsgNameNeeded = 10031;
constexpr WORD kMsgReplaceUnsaved = 10032;
constexpr WORD kMsgListFull = 10049;
constexpr WORD kMsgNameTaken = 10052;

constexpr DWORD kSaveAsNew = 0x80000000u;
constexpr DWORD kOverwrite = 0x40000000u;
constexpr DWORD kChangedSinceLoad = 0x10000000u;
constexpr DWORD kAfterChange = 0x20000000u;

struct ComboRow {
  WORD combo, nameField, button;
};
// Each document page's preset combo, its name field and its maintenance button.
constexpr ComboRow kComboRows[] = {{2036, 2388, 2037}, {2078, 2389, 2079}, {2095, 2390, 2096},
                                   {2109, 2391, 2114}, {2713, 2733, 2714}, {2921, 2924, 2922},
                                   {3112, 3113, 3114}};

struct FocusRow {
  WORD page, field;
};
constexpr FocusRow kFocusRows[] = {{kSavePage, kSaveName}, {1002, 2388}, {1003, 2389}, {1004, 2390},
                                   {1005, 2391},           {1042, 2733}, {4016, 2924}, {4030, 3113}};

// The device values the refresh button keeps: (dictionary row, option value) pairs ended by (0, 0).
struct SavedValue {
  int32_t row;
  int32_t option;
};
void*& SavedValues(SETTING_CONTEXT* ctx) { return ctx->work->uiRefs[3]; }
void FreeSavedValues(SETTING_CONTEXT* ctx) {
  StgFree(SavedValues(ctx));
  SavedValues(ctx) = nullptr;
}

HWND PageWindow(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }
HWND Win(const CONTROL_DESC* control) { return control ? static_cast<HWND>(control->window) : nullptr; }

CONTROL_DESC* FindControl(DIALOG_DESC* page, WORD id) {
  if (!page || !page->controls) return nullptr;
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == id) return &page->controls[i];
  return nullptr;
}

// The control of that id on whichever page holds it, and that page.
CONTROL_DESC* FindAnywhere(SETTING_CONTEXT* ctx, WORD id, DIALOG_DESC** pageOut = nullptr) {
  if (!ctx->dialogs) return nullptr;
  for (int d = 0; d < ctx->dialogs->count; ++d)
    if (CONTROL_DESC* c = FindControl(&ctx->dialogs->rows[d], id)) {
      if (pageOut) *pageOut = &ctx->dialogs->rows[d];
      return c;
    }
  return nullptr;
}

// The text an entry shows for a part (u"Name", u"Comment") of its key ("PresetList%d"): an installed
// preset's in the machine's language, the user's own as stored.
std::u16string ShownText(SETTING_CONTEXT* ctx, const std::u16string& key, const char16_t* part, int chars = kTextChars) {
  std::unique_ptr<WCHAR[]> buf(new (std::nothrow) WCHAR[size_t(chars)]);
  if (!buf) return {};
  CfgReadListEntryText(ctx, key.c_str(), part, buf.get(), DWORD(chars));
  return std::u16string(kvp::WView(buf.get()));
}

// A preset's text setting (wdmPresetName, wdmPresetComment) as its field shows it: an installed preset's
// stored text in the machine's language, which the setting's code page may not hold.
std::u16string SettingShown(SETTING_CONTEXT* ctx, WORD setting) {
  WCHAR text[kTextChars] = {}, shown[kTextChars] = {};
  if (ITEM_DESC* row = StgFindItem(ctx, setting)) StgGetString(ctx, row, text);
  CfgShownSettingText(ctx, setting, text, shown, kTextChars);
  return std::u16string(kvp::WView(shown));
}

std::u16string EntryKey(int index) {
  WCHAR key[CFG_LIST_NAME_CHARS] = {};
  CfgFormatPresetKey(key, index, 0);
  return std::u16string(kvp::WView(key));
}

// The driver-INI key of a list row ("PresetList%d"); empty when the row has none or it is too long. An
// owner-drawn list without strings keeps no text: its rows hold the option, whose string is the key; a
// list with strings holds the key as the row's text.
std::u16string RowKey(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int row) {
  HWND w = Win(list);
  if (!w || row < 0) return {};
  WCHAR key[CFG_LIST_NAME_CHARS] = {};
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS)) {
    LRESULT option = SendMessageW(w, LB_GETITEMDATA, WPARAM(row), 0);
    if (option <= 0 || option > 0xFFFF) return {};
    CfgLoadString(ctx, DWORD(option), key, CFG_LIST_NAME_CHARS, 0);
    return std::u16string(kvp::WView(key));
  }
  LRESULT n = SendMessageW(w, LB_GETTEXTLEN, WPARAM(row), 0);
  if (n <= 0 || n >= LRESULT(CFG_LIST_NAME_CHARS)) return {};
  SendMessageW(w, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(key));
  return std::u16string(kvp::WView(key));
}

int Rows(const CONTROL_DESC* list) {
  HWND w = Win(list);
  return w ? int(SendMessageW(w, LB_GETCOUNT, 0, 0)) : 0;
}
int Selected(const CONTROL_DESC* list) {
  HWND w = Win(list);
  return w ? int(SendMessageW(w, LB_GETCURSEL, 0, 0)) : -1;
}
void Select(const CONTROL_DESC* list, int row) {
  if (HWND w = Win(list)) SendMessageW(w, LB_SETCURSEL, WPARAM(row), 0);
}

// Every list that shows the presets keeps a noting of its own.
static_assert(STG_PRESET_LISTS >= 2 + int(std::size(kComboRows)), "the maintenance list, the preset list and the combos");

// The presets the list noted as it was last filled; none for a list that noted none (`make`: a noting is
// begun for it).
STG_SHOWN_PRESETS* NotedOf(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, bool make = false) {
  if (!ctx || !ctx->work || !list || !list->controlId) return nullptr;
  STG_SHOWN_PRESETS* unused = nullptr;
  for (STG_SHOWN_PRESETS& noted : ctx->work->shownPresets) {
    if (noted.controlId == list->controlId) return &noted;
    if (!unused && !noted.controlId) unused = &noted;
  }
  if (!make || !unused) return nullptr;
  *unused = STG_SHOWN_PRESETS{list->controlId, {}};
  return unused;
}

// The identity noted for entry `index` as the list was last filled; 0 for none.
DWORD NotedPreset(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int index) {
  const STG_SHOWN_PRESETS* noted = NotedOf(ctx, list);
  return noted && index >= 0 && size_t(index) < std::size(noted->ids) ? noted->ids[index] : 0;
}

// The identity of the preset a row of a preset list shows (as that list was last filled); 0 for none.
DWORD RowPreset(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int row) {
  return NotedPreset(ctx, list, CfgPresetKeyIndex(RowKey(ctx, list, row).c_str()));
}

// The driver-INI key of the preset a row shows: the one noted with the row as the list was filled,
// wherever it is now (empty when another program removed it), so that the row's name and comment are of
// the preset a change from the row names. A row noted with no identity keeps its own key. The caller holds
// the shared-files lock over this and the reading of the key.
std::u16string ShownKey(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int row) {
  std::u16string key = RowKey(ctx, list, row);
  const DWORD serial = RowPreset(ctx, list, row);
  if (!serial) return key;
  const std::vector<DWORD> ids = CfgReadStoredListIdsAsStored(ctx, CFG_LIST_PRESETS);
  const auto at = std::find(ids.begin(), ids.end(), serial);
  return at == ids.end() ? std::u16string() : EntryKey(int(at - ids.begin()));
}

int PresetNo(SETTING_CONTEXT* ctx) { return int(StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr)); }
void SetPresetNo(SETTING_CONTEXT* ctx, DWORD option) { StgSetOptionValue(ctx, sid::rdmPresetNo, option); }

// The lists of the sheets show the presets again as stored now, each noting the presets its rows show as
// it is filled, all under one hold of the shared-files lock.
void ShowPresetsAgain(SETTING_CONTEXT* ctx) {
  const StgSharedFilesHold held(ctx);
  PgRefreshPresetControls(ctx);
}

// The change of the icon list run through the rules as if the user had picked it.
void ApplyPresetList(SETTING_CONTEXT* ctx) {
  DIALOG_DESC* page = nullptr;
  if (CONTROL_DESC* list = FindAnywhere(ctx, kIconList, &page)) DlgApplyControlValue(ctx, page, list, 0, 0);
}

void MarkSheetChanged(DIALOG_DESC* page) {
  if (HWND p = PageWindow(page)) SendMessageW(GetParent(p), PSM_CHANGED, reinterpret_cast<WPARAM>(p), 0);
}

void Focus(DIALOG_DESC* page, WORD id) {
  if (HWND w = PageWindow(page))
    if (HWND c = GetDlgItem(w, id)) SetFocus(c);
}

int Warn(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD message, WORD buttons = MB_OK) {
  return DlgShowMessageBox(ctx, PageWindow(page), message, MB_ICONWARNING, buttons);
}

// The file's name without its folder and its last extension.
std::u16string BareFileName(std::u16string_view file) {
  size_t slash = file.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? file : file.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::u16string(name);
}

// The common tail of the maintenance dialog: the row's name and comment into the fields' settings (as
// the code page holds them: the fields show an installed preset's texts in the machine's language), then
// layout.
int MaintenanceTail(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int row, int full) {
  WCHAR texts[2][kTextChars] = {};
  {
    const StgSharedFilesHold held(ctx);
    const std::u16string key = ShownKey(ctx, list, row);
    if (!key.empty())
      for (int k = 0; k < 2; ++k) CfgReadListEntrySettingText(ctx, key.c_str(), k ? u"Comment" : u"Name", texts[k], kTextChars);
  }
  CtlSetTextById(ctx, kName, texts[0]);
  CtlSetTextById(ctx, kComment, texts[1]);
  PgLayoutPage(ctx, page, full);
  return 1;
}

// Selects a row of the maintenance list and loads its preset into the settings (by the identity noted for
// the row: the name and comment the fields show and the settings are of the preset the row shows).
void TakeRow(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int row, bool apply) {
  Select(list, row);
  if (FmLoadPresetOfRow(ctx, list, row) < 0) FmSelectPreset(ctx, -1);
  CtlSetValue(ctx, list, DWORD(row) + kFirstPreset);
  if (apply) DlgApplyControlValue(ctx, page, list, 0, 0);
}

// True when the text survives the trip through the ANSI code page unchanged.
bool FitsCodePage(const std::u16string& text) { return CfgFitsCodePage(text.c_str(), int(text.size())) != 0; }

// One chosen settings file as a new entry, selected (`single`: the only file the dialog answered).
void AddOneFile(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, const WCHAR* file, bool single) {
  SetLastError(ERROR_SUCCESS);
  const int listed = FmListPresetFile(ctx, file, single ? FM_LIST_FILE_ONE : FM_LIST_FILE_OF_SEVERAL);
  if (listed == CFG_ADD_FULL) {
    DlgShowMessageBox(ctx, PageWindow(page), kMsgListFull, MB_ICONWARNING, MB_OK);
    return;
  }
  if (listed != 1) {
    // A load the file's own reader refused has told the user why already.
    if (GetLastError() != ERROR_CANCELLED) DlgShowSystemError(ctx, KvStoreFailureCause(), PageWindow(page));
    return;
  }
  int count = FmPresetCount(ctx);
  FmSelectPreset(ctx, count - 1);
  CtlSetValue(ctx, list, DWORD(count) + kUnsaved);
  DlgApplyControlValue(ctx, page, list, 0, 0);
  ShowPresetsAgain(ctx);
  CtlSetValue(ctx, list, DWORD(count) + kUnsaved);
}

// The section of a settings file a preset load of it reads for this printer: the printer's own, unless
// a load that probes the driver's section (a file saved whole, for the driver) finds it there.
struct ReadSection {
  std::u16string name;
  bool driver = false;  // the driver's section, not the printer's
};
ReadSection SectionLoadReads(SETTING_CONTEXT* ctx, const WCHAR* file, bool probe) {
  ReadSection out;
  out.name = CfgGetPrinterFileSection(ctx);
  const WCHAR* printer = CfgGetPrinterName(ctx);
  const WCHAR* driver = CfgGetDriverName(ctx);
  if (!probe || !printer || !driver || kvp::WView(printer) == kvp::WView(driver) || kvp::WLen(driver) >= kTextChars)
    return out;
  WCHAR section[kTextChars] = {}, version[CFG_MAX_PATH + 1] = {};
  kvp::WCopy(section, kTextChars, driver);
  CfgIniGetString(CfgNormalizeSectionName(section), CFG_KEY_RST_VERSION, u"*", version, CFG_MAX_PATH + 1, file);
  if (kvp::WView(version) == u"*") return out;
  out.name = section;
  out.driver = true;
  return out;
}

// A key of a section of a settings file, as the list keeps its texts.
std::u16string FileKey(const WCHAR* file, const std::u16string& section, const WCHAR* key) {
  std::unique_ptr<WCHAR[]> buf(new (std::nothrow) WCHAR[kTextChars]);
  if (!buf || section.empty()) return {};
  buf[0] = 0;
  CfgIniGetString(section.c_str(), key, u"", buf.get(), kTextChars, file);
  return std::u16string(kvp::WView(buf.get()));
}

// ---- The maintenance dialog's buttons.

// The row of the list that shows the preset of that identity now (as the list was last filled); -1 for none.
int RowOfPreset(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, DWORD serial) {
  const STG_SHOWN_PRESETS* noted = NotedOf(ctx, list);
  for (size_t n = 0; noted && serial && n < std::size(noted->ids); ++n)
    if (noted->ids[n] == serial) return int(n);
  return -1;
}

// A change of the list that stored nothing: the user hears why, and the dialog stays as it was. A change
// that named a preset another program removed (or saved) after the list was shown is told so, and the
// lists show the presets as stored now.
void TellNotStored(SETTING_CONTEXT* ctx, DIALOG_DESC* page, int answer = CFG_LIST_FAILED) {
  if (answer == CFG_LIST_GONE) {
    // The list as stored now is shown before the message takes the focus (see SaveEntry).
    ShowPresetsAgain(ctx);
    if (CONTROL_DESC* list = FindControl(page, kList)) {
      const int row = std::clamp(PresetNo(ctx) - int(kFirstPreset), 0, std::max(Rows(list) - 1, 0));
      Select(list, row);
      MaintenanceTail(ctx, page, list, row, 1);
    }
    DlgShowMessageBox(ctx, PageWindow(page), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
    return;
  }
  const DWORD error = GetLastError();
  DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), PageWindow(page));
}

int Move(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, bool up) {
  int s = Selected(list), c = Rows(list);
  int t = up ? (s > 0 ? s - 1 : s) : (s < c - 1 ? s + 1 : s);
  if (t == s || s < 1 || t < 1) return 1;
  const DWORD moved = RowPreset(ctx, list, s);
  SetLastError(ERROR_SUCCESS);
  if (const int r = FmSwapPresetEntries(ctx, list, s, t); r != CFG_LIST_STORED) {
    TellNotStored(ctx, page, r);
    return 1;
  }
  ShowPresetsAgain(ctx);
  // The moved preset where it is now (another program's change may have moved the others as well).
  if (const int now = RowOfPreset(ctx, list, moved); now >= 0) t = now;
  Select(list, t);
  CtlSetValue(ctx, list, DWORD(t) + kFirstPreset);
  return MaintenanceTail(ctx, page, list, t, 0);
}

int Delete(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button, CONTROL_DESC* list) {
  int s = Selected(list);
  if (s < 1) return 0;
  if (!button->ruleNode || DlgRaiseNodeAlert(ctx, page, button->ruleNode) != IDOK) return 1;
  SetLastError(ERROR_SUCCESS);
  if (const int r = FmDeletePresetEntry(ctx, list, s); r != CFG_LIST_STORED) {
    TellNotStored(ctx, page, r);
    return 1;
  }
  ShowPresetsAgain(ctx);
  const int c = Rows(list);
  if (s >= c) s = c - 1;
  TakeRow(ctx, page, list, s, true);
  return MaintenanceTail(ctx, page, list, s, 1);
}

int Load(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button, CONTROL_DESC* list, UINT_PTR wParam,
         LONG_PTR lParam) {
  if (Rows(list) >= FM_MAX_PRESETS || FmPresetCount(ctx) >= FM_MAX_PRESETS) {
    // The button stays usable with the list full, so that pressing it says why nothing is added.
    DlgShowMessageBox(ctx, PageWindow(page), kMsgListFull, MB_ICONWARNING, MB_OK);
    return 1;
  }
  ctx->work->dialogAccepted = 0;
  CtlRunCommand(ctx, page, button, wParam, lParam);
  if (!ctx->work->dialogAccepted) return 1;
  std::unique_ptr<WCHAR[]> path(new (std::nothrow) WCHAR[kTextChars]);
  const WCHAR* chosen = FmLastFileDialogPath(ctx);
  if (!path || !chosen) return 1;
  // The whole answer: a multiple selection's names follow the folder's NUL.
  static_assert(kTextChars == FM_FILE_PATH_CHARS);
  std::memcpy(path.get(), chosen, kTextChars * sizeof(WCHAR));
  FmAddChosenPresetFiles(ctx, page, list, path.get(), FmGetFileNameOffset(ctx));
  PgLayoutPage(ctx, page, 1);
  return 1;
}

// The device settings and custom-media settings a preset load must not change. Only numbers are kept: a
// text setting's value is its address, which a 32-bit copy would cut and a write back would read from.
bool KeptDeviceValue(SETTING_CONTEXT* ctx, const ITEM_DESC& row) {
  const WORD id = WORD(row.id);
  const DWORD code = StgTypeCode(row.type);
  const bool number = (code >= STG_TYPE_I8 && code <= STG_TYPE_U32) || StgTypeIsBit(row.type);
  return (CfgIsDeviceWorkId(id) || CfgIsCustomMediaId(ctx, id)) && number;
}

// Remembers every device setting and custom-media setting of the store.
void RecordDeviceValues(SETTING_CONTEXT* ctx) {
  FreeSavedValues(ctx);
  if (!ctx->dictionary || !ctx->dictionary->rows) return;
  int n = 0;
  for (int i = 0; i < ctx->dictionary->count; ++i)
    if (KeptDeviceValue(ctx, ctx->dictionary->rows[i])) ++n;
  if (!n) return;
  auto* pairs = static_cast<SavedValue*>(StgAllocZero(DWORD(sizeof(SavedValue) * size_t(n + 1))));
  if (!pairs) return;
  int k = 0;
  for (int i = 0; i < ctx->dictionary->count && k < n; ++i) {
    ITEM_DESC* row = &ctx->dictionary->rows[i];
    if (KeptDeviceValue(ctx, *row)) pairs[k++] = {i, int32_t(StgGetItemOptionValue(ctx, row))};
  }
  SavedValues(ctx) = pairs;
}

// Writes the kept device values back into their settings and forgets them: 1 when there were any.
bool RestoreDeviceValues(SETTING_CONTEXT* ctx) {
  auto* pairs = static_cast<SavedValue*>(SavedValues(ctx));
  if (!pairs) return false;
  for (const SavedValue* p = pairs; p->row || p->option; ++p)
    if (ctx->dictionary && p->row >= 0 && p->row < ctx->dictionary->count)
      StgWriteOptionValue(ctx, &ctx->dictionary->rows[p->row], DWORD(p->option));
  FreeSavedValues(ctx);
  return true;
}

int Refresh(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button, CONTROL_DESC* list) {
  HWND owner = PageWindow(page);
  HWND wait = UiShowWaitWindow(ctx, owner);
  BidiQueryDeviceForState(ctx, nullptr);
  if (wait) UiCloseWaitWindow(owner, wait);
  CtlUpdateHint(ctx, button, owner, 0, 0);
  RecordDeviceValues(ctx);
  KvGoOnAfterFailure(InstInstallDefaultPresets(ctx, 1),
                     "the merge answers 0 also when the user keeps the list or there is nothing to merge, and a "
                     "list it could not store stays as it was: the page shows the list as stored");
  int r = FmPostDuplicatePresetName(ctx, owner, -1);
  if (r < 0) r = 0;
  ShowPresetsAgain(ctx);
  Select(list, r);
  Focus(page, kName);
  if (HWND w = PageWindow(page)) SendDlgItemMessageW(w, kName, EM_SETSEL, 0, -1);
  TakeRow(ctx, page, list, r, true);
  PgLayoutPage(ctx, page, 1);
  return 1;
}

// The chosen entry (by its identity as the list showed it) takes the current settings, name and comment;
// a save that stored nothing is told in the system's words (a refusal the save told itself comes as
// ERROR_CANCELLED), and one of a preset another program changed meanwhile is told so. After a failed store
// the fields show the entry as it is stored again before the failure is told: the message takes the focus
// from the field, and a field still showing what was not stored would store it then.
void SaveEntry(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int s) {
  SetLastError(ERROR_SUCCESS);
  const int r = FmSavePresetById(ctx, RowPreset(ctx, list, s));
  if (r == CFG_LIST_STORED) return;
  const DWORD error = GetLastError();
  if (r != CFG_LIST_GONE && error == ERROR_CANCELLED) return;
  if (r != CFG_LIST_GONE) MaintenanceTail(ctx, page, list, s, 0);
  SetLastError(error);
  TellNotStored(ctx, page, r);
}

// True when the name or comment fields show other texts than the row's entry.
bool TextsEdited(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int row) {
  const WORD settings[] = {sid::wdmPresetName, sid::wdmPresetComment};
  for (int part = 1; part <= 2; ++part) {
    WCHAR stored[kTextChars] = {};
    FmReadPresetListText(ctx, list, row, part, stored);
    if (kvp::WView(stored) != SettingShown(ctx, settings[part - 1])) return true;
  }
  return false;
}

int NameOrComment(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* field, CONTROL_DESC* list,
                  UINT_PTR wParam, LONG_PTR lParam) {
  WORD code = CtlNotifyCode(wParam, lParam);
  if (code == EN_CHANGE) {
    CtlRunCommand(ctx, page, field, wParam, lParam);
    return 1;
  }
  if (code != EN_KILLFOCUS) return 0;
  CtlRunCommand(ctx, page, field, wParam, lParam);
  int s = Selected(list);
  // Entry 0 is the printer's own preset and a read-only entry is its owner's: neither is written from here.
  // A field left as the entry holds it stores nothing again.
  if (s > 0 && FmIsPresetWritableAt(ctx, s) && TextsEdited(ctx, list, s) && !FmRequirePresetName(ctx, page, list, s))
    SaveEntry(ctx, page, list, s);
  return 1;
}

// ---- The document pages.

const ComboRow* ComboOf(WORD id) {
  for (const ComboRow& r : kComboRows)
    if (r.combo == id) return &r;
  return nullptr;
}
bool IsNameField(WORD id) {
  for (const ComboRow& r : kComboRows)
    if (r.nameField == id) return true;
  return false;
}
bool IsMaintainButton(WORD id) {
  if (id == kMaintainButton) return true;
  for (const ComboRow& r : kComboRows)
    if (r.button == id) return true;
  return false;
}

int ComboMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* combo, UINT message) {
  HWND w = Win(combo);
  if (message == WM_INITDIALOG) {
    if (!combo->item) return 0;
    if (!w) return 1;
    SendMessageW(w, CB_RESETCONTENT, 0, 0);
    {
      // The names the rows show and the identities noted for them are one reading of the list, under the
      // shared-files lock: a choice names the preset its row showed, wherever another program moved it.
      const StgSharedFilesHold held(ctx);
      const int count = FmPresetCount(ctx);
      void* node = combo->ruleNode;
      const void* o = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(IMG_REF(uintptr_t(node))))) : nullptr;
      for (; o && SendMessageW(w, CB_GETCOUNT, 0, 0) < count; o = StgNextListOption(node, o)) {
        WORD v = CtlOptionValue(node, o, nullptr);
        if (!v) break;
        WCHAR key[CFG_LIST_NAME_CHARS] = {};
        CfgLoadString(ctx, v, key, 33, 0);
        std::u16string name = ShownText(ctx, std::u16string(kvp::WView(key)), u"Name");
        LRESULT i = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (i >= 0) SendMessageW(w, CB_SETITEMDATA, WPARAM(i), LPARAM(v));
      }
      FmNoteShownPresets(ctx, combo);
    }
    int current = PresetNo(ctx) - int(kFirstPreset);
    if (current >= 0) {
      SendMessageW(w, CB_SETCURSEL, WPARAM(current), 0);
    } else if (PresetNo(ctx) == int(kUnsaved)) {
      // Settings changed since a preset was chosen: the combo says so, rather than standing blank.
      WCHAR text[CFG_LIST_NAME_CHARS] = {};
      CfgLoadString(ctx, kStrUnsaved, text, CFG_LIST_NAME_CHARS, 1);
      LRESULT i = SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (i >= 0) {
        SendMessageW(w, CB_SETITEMDATA, WPARAM(i), LPARAM(kUnsaved));
        SendMessageW(w, CB_SETCURSEL, WPARAM(i), 0);
      }
    }
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  if (!w) return 1;
  LRESULT s = SendMessageW(w, CB_GETCURSEL, 0, 0);
  if (s < 0 || s >= FM_MAX_PRESETS) return 1;
  DWORD v = DWORD(SendMessageW(w, CB_GETITEMDATA, WPARAM(s), 0));
  if (v == CtlGetValue(ctx, combo) || v == kUnsaved) return 1;  // the current preset again: nothing to load
  CfgPresetSnapshot(ctx, nullptr, 3);
  // The preset the row showed, by the identity this combo noted for it, at its place in the list now; one
  // another program removed since is told, and the lists show the presets as stored.
  const DWORD serial = v >= kFirstPreset ? NotedPreset(ctx, combo, int(v - kFirstPreset)) : 0;
  const int index = serial ? FmLoadPresetById(ctx, serial) : (FmSelectPreset(ctx, int(s)), int(s));
  if (index < 0) {
    ShowPresetsAgain(ctx);
    DlgShowMessageBox(ctx, PageWindow(page), DLG_MSG_LIST_CHANGED, MB_ICONWARNING, MB_OK);
    return 1;
  }
  v = DWORD(index) + kFirstPreset;
  CtlSetValue(ctx, combo, v);
  ApplyPresetList(ctx);
  ShowPresetsAgain(ctx);
  PgLayoutPage(ctx, page, 1);
  MarkSheetChanged(page);
  return 1;
}

int MaintainButton(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* button, UINT_PTR wParam, LONG_PTR lParam) {
  DIALOG_DESC* listPage = nullptr;
  CONTROL_DESC* list = FindAnywhere(ctx, kList, &listPage);
  if (list) CtlSetValue(ctx, list, DWORD(PresetNo(ctx)));
  FmSelectPreset(ctx, PresetNo(ctx) - int(kFirstPreset));
  ApplyPresetList(ctx);
  CtlRunCommand(ctx, page, button, wParam, lParam);
  if (RestoreDeviceValues(ctx)) {
    PgRefreshSourceCombos(ctx);
    PgRefreshOutputTrayCombos(ctx);
    PgRefreshPaperSizeCombos(ctx);
  }
  int k = list ? int(CtlGetValue(ctx, list)) - int(kFirstPreset) : 0;
  if (k < 0 || k >= FmPresetCount(ctx)) {
    k = 0;
    SetPresetNo(ctx, kFirstPreset);
  }
  FmSelectPreset(ctx, k);
  SetPresetNo(ctx, DWORD(k) + kFirstPreset);
  ApplyPresetList(ctx);
  ShowPresetsAgain(ctx);
  PgLayoutPage(ctx, page, 1);
  return 1;
}

int IconList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, UINT message, UINT_PTR wParam,
             LONG_PTR lParam) {
  HWND pageWindow = PageWindow(page);
  if (message == WM_COMMAND) {
    if (LOWORD(wParam) == kMenuChange && pageWindow) PostMessageW(pageWindow, WM_COMMAND, kChangeButton, 0);
    if (LOWORD(wParam) == kMenuMaintain && pageWindow) PostMessageW(pageWindow, WM_COMMAND, kMaintainButton, 0);
    return 0;
  }
  if (message == WM_LBUTTONDBLCLK) {
    CONTROL_DESC* change = FindControl(page, kChangeButton);
    if (change && !(change->state & STG_CONTROL_STATE_DISABLED_MASK) && pageWindow)
      PostMessageW(pageWindow, WM_COMMAND, kChangeButton, 0);
    return 0;
  }
  if (message != WM_RBUTTONDOWN || (list->state & STG_CONTROL_STATE_DISABLED_MASK) || !Win(list)) return 0;
  SendMessageW(Win(list), WM_LBUTTONDOWN, wParam, lParam);
  SendMessageW(Win(list), WM_LBUTTONUP, wParam, lParam);
  HMENU menu = LoadMenuW(CfgLoadResourceDll(ctx), MAKEINTRESOURCEW(kPresetMenu));
  if (!menu) return 0;
  if (HMENU sub = GetSubMenu(menu, 0)) {
    const CONTROL_DESC* maintain = FindControl(page, kMaintainButton);
    const CONTROL_DESC* change = FindControl(page, kChangeButton);
    if (maintain && (maintain->state & STG_CONTROL_STATE_DISABLED_MASK)) EnableMenuItem(sub, 0, MF_BYPOSITION | MF_GRAYED);
    if (change && (change->state & STG_CONTROL_STATE_DISABLED_MASK)) EnableMenuItem(sub, 1, MF_BYPOSITION | MF_GRAYED);
    POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    ClientToScreen(Win(list), &at);
    TrackPopupMenu(sub, TPM_LEFTBUTTON, at.x, at.y, 0, pageWindow, nullptr);
  }
  DestroyMenu(menu);
  return 0;
}

int SaveDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* page, UINT message, UINT_PTR wParam) {
  if (StgGetChangeFlags(ctx) & kChangedSinceLoad) {
    SetPresetNo(ctx, kUnsaved);
    StgClearChangeFlags(ctx, kChangedSinceLoad);
  }
  if (message == WM_INITDIALOG) {
    FmProposeSaveName(ctx);
    return 0;
  }
  if (message != WM_COMMAND || wParam != IDOK) return 0;
  // The name as the field and the lists show it.
  const std::u16string name = SettingShown(ctx, sid::wdmPresetName);
  const int c = PresetNo(ctx);
  int i = FmFindPresetByName(ctx, name.c_str(), c - int(kFirstPreset));
  // A preset without a name could be told from no other in the lists.
  WORD fault = name.empty() ? kMsgNameNeeded : 0;
  if (!fault && c > int(kUnsaved)) {
    // A new name renames the current preset where it may be written; the printer's own preset and a
    // read-only one are kept, and the settings go into a new preset of that name (a copy, as proposed).
    if (i < 0 && c > int(kFirstPreset) && FmIsPresetWritableAt(ctx, c - int(kFirstPreset)))
      i = c - int(kFirstPreset);
    else if (i >= 0 && c != i + int(kFirstPreset))
      fault = kMsgNameTaken;
  }
  if (!fault && FmPresetCount(ctx) > 15 && i < 0) fault = kMsgListFull;
  // The printer's own preset is never written: its name is refused in words, as a read-only one's is,
  // rather than the dialog closing on a save that stores nothing.
  if (!fault && (i == 0 || (i > 0 && !FmIsPresetWritableAt(ctx, i)))) fault = kMsgReadOnly;
  if (!fault && i > 0 && c == int(kUnsaved) && Warn(ctx, page, kMsgReplaceUnsaved, MB_YESNO) == IDNO) {
    Focus(page, kSaveName);
    return 1;
  }
  if (fault) {
    Warn(ctx, page, fault);
    Focus(page, kSaveName);
    return 1;
  }
  // A stored preset that replaces unsaved settings keeps its comment unless the dialog gives another: the
  // field showed none of that preset's, so left empty it is no word to drop it.
  if (i > 0 && c == int(kUnsaved))
    if (ITEM_DESC* comment = StgFindItem(ctx, sid::wdmPresetComment); comment && SettingShown(ctx, sid::wdmPresetComment).empty())
      StgSetString(ctx, comment, ShownText(ctx, EntryKey(i), u"Comment").c_str());
  SetPresetNo(ctx, i < 0 ? kUnsaved : DWORD(i) + kFirstPreset);
  return 0;
}

int PresetPageControl(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT_PTR wParam, LONG_PTR lParam) {
  switch (control->controlId) {
    case kChangeButton: {
      const int n = FmPresetCount(ctx);
      const int current = PresetNo(ctx);
      // Both store buttons stay with the list full: storing a further preset then says why it is not
      // stored, as the maintenance dialog does, rather than the button being gone without a word.
      if (FmIsPresetWritableAt(ctx, current - int(kFirstPreset)))
        StgRaiseChangeFlags(ctx, kOverwrite | kSaveAsNew);
      else
        StgRaiseChangeFlags(ctx, kSaveAsNew);
      if (current == int(kUnsaved))
        if (CONTROL_DESC* list = FindControl(page, kIconList)) DlgAfterValueChange(ctx, page, list->ruleNode, list->followUp);
      if (DlgOpenSubDialog(ctx, 0x10, 1003, PageWindow(page)) == IDCANCEL) CfgCheckPresetWatermark(ctx);
      const int now = FmPresetCount(ctx);
      if (now == n + 1) {
        FmSelectPreset(ctx, now - 1);
        SetPresetNo(ctx, DWORD(now) + kUnsaved);
        ApplyPresetList(ctx);
      }
      if (HWND b = Win(control)) InvalidateRect(b, nullptr, TRUE);
      return 1;
    }
    case kDefaultButton:
      FmSelectPreset(ctx, 0);
      SetPresetNo(ctx, kFirstPreset);
      ApplyPresetList(ctx);
      ShowPresetsAgain(ctx);
      PgLayoutPage(ctx, page, 1);
      return 0;
    case kUtilityButton:
      if (!StgIsModelFeatureOn(ctx, 1, 0)) return 0;
      StgQueryPrintNotification(ctx, 1);
      CtlRunCommand(ctx, page, control, wParam, lParam);
      return 1;
    default: return 0;
  }
}

int PresetPage(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  DWORD flags = StgGetChangeFlags(ctx);
  if (flags & kAfterChange) {
    DIALOG_DESC* owner = nullptr;
    if (CONTROL_DESC* c = FindAnywhere(ctx, WORD(flags & 0xFFFF), &owner))
      DlgAfterValueChange(ctx, owner, c->ruleNode, c->followUp);
    StgClearChangeFlags(ctx, kAfterChange);
  }
  (void)page;
  return 0;
}

bool IsCommandOf(const CONTROL_DESC* control, UINT message, UINT_PTR wParam) {
  return message == WM_COMMAND && LOWORD(wParam) == control->controlId;
}

// Writes bits 2-3 of the control's state word: greyed unless `available`.
void SetAvailable(CONTROL_DESC* control, bool available) {
  control->state = WORD((control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | (available ? 0 : STG_CONTROL_STATE_DISABLED));
}

}  // namespace

int FmPresetCount(SETTING_CONTEXT* ctx) {
  int n = ctx ? CfgGetPresetCount(ctx) : 0;
  return n > FM_MAX_PRESETS ? FM_MAX_PRESETS : n;
}

void FmReadPresetListKey(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int entry, WCHAR* dest, int capacity) {
  if (!dest || capacity <= 0) return;
  dest[0] = 0;
  std::u16string key = ctx ? RowKey(ctx, list, entry) : std::u16string();
  if (key.size() < size_t(capacity)) kvp::WCopy(dest, size_t(capacity), key.c_str());
}

void FmReadPresetListText(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int entry, int part, WCHAR* dest) {
  if (!dest) return;
  dest[0] = 0;
  if (!ctx || (part != 1 && part != 2)) return;
  const StgSharedFilesHold held(ctx);
  const std::u16string key = ctx->work ? ShownKey(ctx, list, entry) : RowKey(ctx, list, entry);
  if (key.empty()) return;
  std::u16string text = ShownText(ctx, key, part == 1 ? u"Name" : u"Comment");
  kvp::WCopy(dest, kTextChars, text.c_str());
}

int FmFindPresetByName(SETTING_CONTEXT* ctx, const WCHAR* name, int preferred) {
  if (!ctx || !name) return -1;
  int first = -1;
  const int count = FmPresetCount(ctx);
  for (int k = 0; k < count; ++k) {
    if (ShownText(ctx, EntryKey(k), u"Name", kNameChars) != kvp::WView(name)) continue;
    if (preferred != -1 && k == preferred) return k;
    if (first < 0) first = k;
  }
  return first;
}

int FmFindDuplicatePresetName(SETTING_CONTEXT* ctx) {
  if (!ctx) return -1;
  const int count = FmPresetCount(ctx);
  std::u16string names[FM_MAX_PRESETS];
  for (int k = 0; k < count; ++k) names[k] = ShownText(ctx, EntryKey(k), u"Name", kNameChars);
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (names[i] == names[j]) return j;
  return -1;
}

// `start` is not used: every pair of entries is compared.
int FmPostDuplicatePresetName(SETTING_CONTEXT* ctx, HWND dialog, int /*start*/) {
  int index = FmFindDuplicatePresetName(ctx);
  if (index >= 0 && dialog) PostMessageW(dialog, kDuplicateName, WPARAM(index), 0);
  return index;
}

void FmNoteShownPresets(SETTING_CONTEXT* ctx, const CONTROL_DESC* list) {
  STG_SHOWN_PRESETS* noted = NotedOf(ctx, list, true);
  if (!noted) return;
  // Read as stored: filling a list leaves the file as it is, even a torn one.
  const std::vector<DWORD> ids = CfgReadStoredListIdsAsStored(ctx, CFG_LIST_PRESETS);
  for (size_t n = 0; n < std::size(noted->ids); ++n) noted->ids[n] = n < ids.size() ? ids[n] : 0;
}

int FmLoadPresetOfRow(SETTING_CONTEXT* ctx, const CONTROL_DESC* list, int row) {
  if (!ctx || !ctx->work) return -1;
  if (const DWORD serial = RowPreset(ctx, list, row)) return FmLoadPresetById(ctx, serial);
  const std::u16string key = RowKey(ctx, list, row);
  const int index = CfgPresetKeyIndex(key.c_str());
  if (index < 0) return -1;
  FmLoadPreset(ctx, key.c_str());
  return index;
}

int FmSwapPresetEntries(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int rowA, int rowB) {
  if (!ctx || !ctx->work) return CFG_LIST_FAILED;
  return CfgSwapPresetsById(ctx, RowPreset(ctx, list, rowA), RowPreset(ctx, list, rowB));
}

int FmDeletePresetEntry(SETTING_CONTEXT* ctx, CONTROL_DESC* list, int row) {
  if (!ctx || !ctx->work) return CFG_LIST_FAILED;
  return CfgDeletePresetById(ctx, RowPreset(ctx, list, row));
}

void FmAddPresetFiles(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* /*loadButton*/, CONTROL_DESC* list,
                      const WCHAR* path, int firstName) {
  if (!ctx || !path) return;
  const std::vector<std::u16string> files = FmChosenFiles(path, kTextChars, firstName);
  for (const std::u16string& file : files) {
    if (FmPresetCount(ctx) >= FM_MAX_PRESETS) break;  // further names are skipped
    AddOneFile(ctx, page, list, file.c_str(), files.size() == 1);
  }
}

int FmListPresetFile(SETTING_CONTEXT* ctx, const WCHAR* file, DWORD how) {
  if (!ctx || !ctx->work || !file || !file[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The file's question, its section for this printer, its names and the entry that names it are one
  // step under the shared-files lock: a delete asks the lists under the same lock, so it comes before
  // (and the file is not listed, nor made anew) or after (and is refused, the file being listed).
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  if (FmPresetCount(ctx) >= FM_MAX_PRESETS) return CFG_ADD_FULL;
  // The entry's name and comment as the file holds them where a load of it reads; an empty name is the
  // file's name. The list keeps its texts in the code page: a text it cannot hold is refused, not garbled.
  const ReadSection read = SectionLoadReads(ctx, file, how == FM_LIST_FILE_ONE);
  std::u16string name = FileKey(file, read.name, StgGetItemName(ctx, sid::wdmPresetName));
  const std::u16string comment = FileKey(file, read.name, u"wdmPresetComment");
  if (name.empty()) name = BareFileName(kvp::WView(file));
  if (!FitsCodePage(name) || !FitsCodePage(comment)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES) {
    SetLastError(GetLastError() == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_PATH_NOT_FOUND) : DWORD(ERROR_FILE_NOT_FOUND));
    return 0;
  }
  // A preset load reads the printer's own section. A file saved whole keeps its settings in the driver's
  // section, which a load of one file reads too: the printer then gets a section of its own, the file's
  // settings as that load reads them, written into the file as it stands. Where the load reads the
  // printer's section already (or the printer is named as the driver) the file is only read.
  CfgFilesKept kept;
  if (read.driver) {
    if (!kept.Keep(file)) return 0;
    if (!StgPushUndo(ctx)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    StgSetLastError(ctx, CFG_FILE_OK);
    InstLoadSettingsFile(ctx->printer, file, kTrialLoadOfOne, ctx);
    const bool loaded = StgGetLastError(ctx) == CFG_FILE_OK;
    int written = 0;
    DWORD error = ERROR_CANCELLED;  // a load refused was told by its reader
    if (loaded) {
      // Where a test makes a change of another program fall between the read and the write.
      kvp::test::ReachPoint("settings file read");
      SetLastError(ERROR_SUCCESS);
      written = CfgRewriteSettingsFile(ctx->printer, file, kTrialLoadOfOne, ctx);
      error = written ? DWORD(ERROR_SUCCESS) : KvStoreFailureCause();
    }
    StgPopUndo(ctx, 1);
    if (!written) {
      SetLastError(error);
      return 0;
    }
  }
  SetLastError(ERROR_SUCCESS);
  if (CfgAppendPresetFileEntry(ctx, file, name.c_str(), comment.c_str())) return 1;
  // Not listed: the section written for the entry goes again (the lock still held, nobody else named it).
  const DWORD error = KvStoreFailureCause();
  KvGoOnAfterFailure(kept.PutBack(), "the entry is not stored, which is answered; a section written for it stays "
                                     "in the file, where a later load of it as a preset writes it again");
  SetLastError(error);
  return 0;
}

void FmAddChosenPresetFiles(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, const WCHAR* path,
                            int firstName) {
  FmAddPresetFiles(ctx, page, nullptr, list, path, firstName);
}

void FmProposeSaveName(SETTING_CONTEXT* ctx) {
  if (!ctx) return;
  ITEM_DESC* row = StgFindItem(ctx, sid::wdmPresetName);
  if (!row) return;
  // The name as the lists show it: an installed preset's in the machine's language.
  const std::u16string shown = SettingShown(ctx, sid::wdmPresetName);
  if (FmFindPresetByName(ctx, shown.c_str(), PresetNo(ctx) - int(kFirstPreset)) < 0) return;
  WCHAR kept[kTextChars] = {}, prefix[kTextChars] = {};
  StgGetString(ctx, row, kept);
  CfgLoadString(ctx, CFG_STR_COPY_PREFIX, prefix, kTextChars, 1);
  // The setting keeps the name in the machine's code page and in its own length: a name it cannot hold
  // whole is not proposed.
  auto proposes = [&](const std::u16string& name) {
    if (name.empty()) return false;
    StgSetString(ctx, row, name.c_str());
    WCHAR back[kTextChars] = {};
    StgGetString(ctx, row, back);
    return kvp::WView(back) == name &&
           FmFindPresetByName(ctx, SettingShown(ctx, sid::wdmPresetName).c_str(), -1) < 0;
  };
  // The first free name of: the copy's name in the interface's language; where the code page cannot hold
  // it, an installed preset's copy kept by its text's id and shown in that language all the same; the
  // name with a number. A list of at most 16 presets leaves one of 17 numbers free.
  for (int copy = 1; copy <= FM_MAX_PRESETS + 1; ++copy) {
    const std::u16string number = copy > 1 ? u" (" + kvp::FromUtf8(std::to_string(copy)) + u")" : u"";
    WCHAR installed[kTextChars] = {};
    CfgInstalledPresetCopy(ctx, kept, copy, installed, kTextChars);
    for (const std::u16string& name : {std::u16string(kvp::WView(prefix)) + shown + number,
                                       std::u16string(kvp::WView(installed)), copy > 1 ? shown + number : u""})
      if (proposes(name)) return;
  }
  StgSetString(ctx, row, kept);
}

int FmRequirePresetName(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* list, int row) {
  ITEM_DESC* item = StgFindItem(ctx, sid::wdmPresetName);
  WCHAR name[kTextChars] = {};
  if (item) StgGetString(ctx, item, name);
  if (name[0]) return 0;
  Warn(ctx, page, kMsgNameNeeded);
  Focus(page, kName);
  Select(list, row);
  return 1;
}

int FmMaintenanceMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                         UINT_PTR wParam, LONG_PTR lParam) {
  if (!ctx || !page) return 0;
  CONTROL_DESC* list = FindControl(page, kList);
  if (!control) {
    if (message == WM_INITDIALOG) {
      // The presets the list shows are noted as the list is filled, in the same reading of the list.
      FreeSavedValues(ctx);
      return 0;
    }
    if (message != kDuplicateName || !list) return 0;
    int r = int(wParam);
    Warn(ctx, page, kMsgNameTaken);
    Focus(page, kName);
    TakeRow(ctx, page, list, r, true);
    PgLayoutPage(ctx, page, 1);
    return 1;
  }
  if (!list) return 0;
  const WORD id = control->controlId;
  if (id == kSummary) {
    if (message == WM_PAINT) FmBuildSummaryText(ctx, page, control);
    return 0;
  }
  if (!IsCommandOf(control, message, wParam)) return 0;
  switch (id) {
    case kUp: return Move(ctx, page, list, true);
    case kDown: return Move(ctx, page, list, false);
    case kDelete: return Delete(ctx, page, control, list);
    case kLoad: return Load(ctx, page, control, list, wParam, lParam);
    case kRefresh: return Refresh(ctx, page, control, list);
    case kSave: {
      // The chosen entry takes the current settings, name and comment, as when its name field is left.
      const int s = Selected(list);
      if (s > 0 && FmIsPresetWritableAt(ctx, s) && !FmRequirePresetName(ctx, page, list, s)) SaveEntry(ctx, page, list, s);
      return 1;
    }
    case kName:
    case kComment: return NameOrComment(ctx, page, control, list, wParam, lParam);
    default: return 0;
  }
}

KV_FM_MESSAGE(FmPresetsMessage) {
  (void)privateData;
  if (!ctx) return 0;
  if (message == kFocusRequest && page) {
    for (const FocusRow& r : kFocusRows)
      if (r.page == page->id) {
        Focus(page, r.field);
        return 1;
      }
  }
  if (!page) return 0;
  if (control) {
    const WORD id = control->controlId;
    if (ComboOf(id)) {
      if (message == WM_COMMAND && LOWORD(wParam) != id) return 0;
      return ComboMessage(ctx, page, control, message);
    }
    if (IsNameField(id)) {
      if (!IsCommandOf(control, message, wParam) || CtlNotifyCode(wParam, lParam) != EN_KILLFOCUS) return 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      ShowPresetsAgain(ctx);
      return 1;
    }
    if (IsMaintainButton(id) && IsCommandOf(control, message, wParam))
      return MaintainButton(ctx, page, control, wParam, lParam);
    if (id == kIconList) return IconList(ctx, page, control, message, wParam, lParam);
  }
  if (page->id == kMaintenancePage) return FmMaintenanceMessage(ctx, page, control, message, wParam, lParam);
  if (page->id == kSavePage) return control ? 0 : SaveDialog(ctx, page, message, wParam);
  if (page->id == kPresetPage) {
    if (!control) return PresetPage(ctx, page);
    if (!IsCommandOf(control, message, wParam)) return 0;
    return PresetPageControl(ctx, page, control, wParam, lParam);
  }
  return 0;
}

KV_FM_NOTIFY(FmPresetsNotify) {
  (void)privateData;
  if (!ctx) return 0;
  if (code == STG_EVENT_FREEING) {
    if (ctx->work) FreeSavedValues(ctx);
    return 0;
  }
  if (code != STG_EVENT_CONTROL_STATE || !arg) return 0;
  auto* a = static_cast<MODULE_CONTROL_STATE_ARG*>(arg);
  CONTROL_DESC* control = a->control;
  if (!control) return 0;
  const WORD id = control->controlId;
  if (id != kUp && id != kDown && id != kDelete && id != kLoad && id != kSave) return 0;
  CONTROL_DESC* list = FindControl(a->dialog, kList);
  if (!list || !list->item) return 0;
  const int v = int(int32_t(StgReadValue(ctx, list->item)));
  const int c = FmPresetCount(ctx);
  bool available = false;
  switch (id) {
    case kUp: available = v >= 2 && v < c; break;
    case kDown: available = v >= 1 && v < c - 1; break;
    case kDelete: available = v >= 1 && v < c; break;
    case kLoad: available = true; break;
    default: {
      // Saving writes the chosen entry: one the user may write (not the printer's own entry 0), under a name.
      WCHAR name[kTextChars] = {};
      if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmPresetName)) StgGetString(ctx, row, name);
      available = v >= 1 && v < c && name[0] && FmIsPresetWritableAt(ctx, v);
      break;
    }
  }
  SetAvailable(control, available);
  a->handled = 1;
  return 1;
}
