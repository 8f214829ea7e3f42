// The sub-dialog launcher: every driver dialog that is not a page of a sheet runs between one settings
// snapshot and its pop, so that its changes stay when it is accepted and are rolled back otherwise. The
// file and folder dialogs get their names checked by the hook below and leave the confirmed action for
// the launcher to carry out.
#include "sheets/dlg_subdialog.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "features/fm_chapters.h"
#include "features/fm_cmm.h"
#include "features/fm_modules.h"
#include "inst_bundles.h"
#include "inst_registration.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/heap.h"
#include "kvplat/file.h"
#include "kvplat/propsheet.h"
#include "kvplat/registry.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_proc.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "ui_paths.h"
#include "ui_settings_file.h"

namespace {

using Text = std::u16string;

constexpr WORD kNestedModes = 0xF0;
constexpr WORD kNoChangedMark[] = {1020, 1025};
constexpr WORD kSheetCaption = 5001;
constexpr WORD kMultiOpenDialog = 4001, kFolderDialog = 4015;
constexpr int kNameEdit = 1152, kFolderList = 1121, kTypeCombo = 1136;
constexpr WORD kDefaultFolderButton = 2887, kAllUsersCheck = 2897;
constexpr WORD kMsgNotLoaded = 10023, kMsgBadName = 10024, kMsgReplaceExtension = 10025, kMsgReplaceFile = DLG_MSG_REPLACE,
               kMsgNothingToDelete = 10027, kMsgDeleteFile = 10028, kMsgBadPicture = 10043, kMsgTooManyNames = 10049,
               kMsgAddExtension = 10060, kMsgReadOnlyPreset = 374, kMsgPresetInUse = 375;
constexpr int kPresetLimit = 16;
constexpr size_t kPathLimit = 259;  // a path this long or longer cannot be a settings file's
constexpr DWORD kTrialLoad = 4, kTrialLoadQuiet = 0x20004;

DIALOG_DESC* DialogInUse(SETTING_CONTEXT* ctx) { return StgFindDialog(ctx, WORD(ctx->dialogInUse)); }

// The warning that a settings file is listed as a preset or quality entry of a printer, and so stays.
void SayInUse(SETTING_CONTEXT* ctx, HWND owner) {
  WCHAR text[DLG_FILE_TEXT] = {};
  CfgLoadString(ctx, kMsgPresetInUse, text, DLG_FILE_TEXT, 1);
  MessageBoxW(owner, text, CfgGetPrinterName(ctx), MB_ICONEXCLAMATION | MB_OK);
}

// The folder a confirmed settings-file action remembers for its dialog's kind (FmRunFileDialog leaves it
// to the action), with its key as it stood before: a save told failed gives it back with its file, so the
// driver INI is as it found it.
class RememberedFolder {
 public:
  RememberedFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) : ctx_(ctx), dialog_(dialog) {}
  // Remembers the folder of the file the dialog chose; false (the last error says why) when its write failed.
  bool Remember() {
    if (const WCHAR* key = FmFolderKeyOfDialog(dialog_)) {
      // No folder holds a '|': the key reads as it only when it is not there.
      WCHAR old[DLG_FILE_TEXT] = {};
      CfgIniGetString(CfgGetPrinterName(ctx_), key, u"|", old, DLG_FILE_TEXT, CfgGetIniPath(ctx_));
      there_ = Text(old) != u"|";
      old_ = old;
      key_ = key;
    }
    return FmRememberFileFolder(ctx_, dialog_, FmLastFileDialogPath(ctx_), FmGetFileNameOffset(ctx_)) == 1;
  }
  // Puts the key back as it stood before Remember; true when it is so (nothing written where it already is).
  bool PutBack() const {
    if (!key_) return true;
    return CfgIniWriteString(CfgGetPrinterName(ctx_), key_, there_ ? old_.c_str() : nullptr, CfgGetIniPath(ctx_)) != FALSE;
  }

 private:
  SETTING_CONTEXT* ctx_;
  const DIALOG_DESC* dialog_;
  const WCHAR* key_ = nullptr;
  bool there_ = false;
  Text old_;
};

// A load or delete done remembers its folder; one that failed has not. A done one is not taken back for a
// folder not remembered.
void RememberLoadOrDelete(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) {
  KvGoOnAfterFailure(RememberedFolder(ctx, dialog).Remember(),
                     "the folder is only where the next dialog starts; one not remembered starts it where a "
                     "first dialog starts");
}

// ---- The launcher's roads.

// The file-name area holds the chosen path: the confirmed action is carried out on it.
int RunFileDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, HWND owner, HMODULE resources) {
  auto* block = static_cast<DLG_FILE_REQUEST*>(StgAllocZero(sizeof(DLG_FILE_REQUEST)));
  if (!block) return -1;
  OPENFILENAMEW& ofn = block->ofn;
  const WCHAR* pattern = FmFileFilterOfDialog(dialog);
  if (!pattern) pattern = u"";
  // The default extension is the pattern without its "*.".
  const WCHAR* defExt = pattern[0] == u'*' && pattern[1] == u'.' ? pattern + 2 : pattern;
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hwndOwner = owner;
  ofn.hInstance = resources;
  ofn.lpstrFilter = block->filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = block->file;
  ofn.nMaxFile = DLG_FILE_TEXT;
  ofn.lpstrInitialDir = block->folder;
  ofn.lpstrTitle = block->title;
  ofn.lpstrDefExt = defExt;
  ofn.lCustData = reinterpret_cast<LPARAM>(ctx);
  ofn.lpfnHook = DlgFileDialogHook;
  ofn.lpTemplateName = MAKEINTRESOURCEW(dialog->id);
  FmPrepareFileDialog(ctx, dialog, &ofn);
  ctx->work->sheet.subDialogResult = 0;
  int result = FmRunFileDialog(ctx, dialog, &ofn, block->file);
  if (result) {
    const WCHAR* path = block->file;
    switch (ctx->work->sheet.subDialogResult) {
      case DLG_FILE_SAVE: {
        // The settings file first, whole (written aside, renamed into place), with the restore text of the
        // data folder (the device part its save writes beside it, then the full copy a restore looks for),
        // then the folder the dialog remembers, and last its bundle, made whole or not at all (one with
        // nothing to bundle is not made). A save that failed at any step is said in words (a full disk, a
        // refused write, a folder in the place of a file it writes), whichever dialog saved, and does not end
        // as if it had been stored: the file and the restore text are put back as they were (one made new
        // goes) and the folder is not remembered, so a save answered as failed has changed nothing.
        // The whole save, and the putting back of one that failed, is one step to another program's save
        // or delete of the same file (both hold the shared-files lock): a delete between the settings and
        // the bundle's header written into the file would leave a file of the header alone, told saved,
        // and a failed save putting its file back would undo that delete.
        CfgFilesKept kept;
        RememberedFolder folder(ctx, dialog);
        WCHAR restore[CFG_MAX_PATH] = {}, list[CFG_MAX_PATH] = {};
        if (!CfgMakeDataFilePath(restore, CFG_MAX_PATH, CFG_RESTORE_FILE_NAME, ctx)) restore[0] = 0;
        if (!InstSettingsFileListPath(path, list)) list[0] = 0;
        DWORD error = ERROR_SUCCESS;
        {
          StgSharedFilesHold held(ctx);
          if (held.owned()) SetLastError(ERROR_SUCCESS);  // else the lock's cause is the one told
          StgSetLastError(ctx, CFG_FILE_OK);
          result = held.owned() && kept.Keep(path) && (!restore[0] || kept.Keep(restore)) &&
                           CfgWriteSettingsFile(ctx->printer, path, 0, ctx) == 1 &&
                           InstSaveRestoreText(ctx->printer, path, 0, ctx) == 1 && folder.Remember() &&
                           InstSaveSettingsBundle(path, ctx) != 0
                       ? 1
                       : 0;
          if (result != 1) {
            error = StgGetLastError(ctx);
            if (error == CFG_FILE_OK) error = GetLastError();
            if (!kept.PutBack() && !error) error = GetLastError();
            if (!folder.PutBack() && !error) error = GetLastError();
          }
        }
        if (result == 1) {
          DlgClearChangeMarks(ctx);
        } else {
          // Said once the lock is let go: no other program waits for the user's answer.
          InstWarnSettingsFileSaveFailed(ctx, owner, {path, list, restore}, error);
          ctx->work->dialogAccepted = 0;
        }
        break;
      }
      case DLG_FILE_LOAD:
        // A load that failed is not taken: the dialog is not accepted, and its snapshot gives back what
        // the load set. The load told the user why.
        StgSetLastError(ctx, CFG_FILE_OK);
        InstLoadSettingsFile(ctx->printer, path, 0, ctx);
        if (StgGetLastError(ctx) != CFG_FILE_OK) {
          ctx->work->dialogAccepted = 0;
          result = 0;
          break;
        }
        PgRefreshListsAfterChange(ctx);
        RememberLoadOrDelete(ctx, dialog);
        break;
      case DLG_FILE_DELETE:
        // The file goes with its bundle or neither does: a delete that failed at any of its steps (a file
        // open in another program, read-only, a refused write) has put back what it removed, is told in
        // the system's words, and the dialog does not end as if anything had been deleted.
        // A file an entry of any printer came to name since the dialog asked is not deleted.
        SetLastError(ERROR_SUCCESS);
        if (const int deleted = DlgDeleteSettingsFile(ctx, path); deleted != 1) {
          if (deleted < 0)
            SayInUse(ctx, owner);
          else
            DlgShowSystemError(ctx, GetLastError() ? GetLastError() : DWORD(ERROR_ACCESS_DENIED), owner);
          ctx->work->dialogAccepted = 0;
          result = 0;
        } else {
          RememberLoadOrDelete(ctx, dialog);
        }
        break;
    }
  }
  StgFree(block);
  return result;
}

// A dialog of the table is a page of the nested sheet when its kind shares a bit with the filter and,
// for the kind-0x20 sheet, its own node (found by its key, as every dialog's) does not exclude it.
bool IsNestedPage(SETTING_CONTEXT* ctx, const DIALOG_DESC& d, WORD filter) {
  if (!(d.kind & filter)) return false;
  if (!(d.kind & STG_DIALOG_USER_SUBDIALOG) || !d.pageKey) return true;
  void* node = DlgFindKeyNode(ctx, d.pageKey);
  return !(node && CtlIsExcluded(ctx, node, 0));
}

// The windows of the outer sheet's pages that the nested sheet shows again: the nested sheet's own pages
// take the same page records while it runs, and the outer pages get their windows back when it ends, or a
// page seen before the nested sheet would be found by no message and refreshed by no list change again.
class OuterPageWindows {
 public:
  void Hold(DIALOG_DESC& d) {
    Held h{&d, d.window, {}};
    for (int c = 0; d.controls && c < d.controlCount; ++c) h.controls.push_back(d.controls[c].window);
    held_.push_back(std::move(h));
    d.window = nullptr;
  }
  // Gives them back; true when one of them is open, so its lists must follow what the nested sheet did.
  bool GiveBack() {
    bool open = false;
    for (Held& h : held_) {
      h.page->window = h.window;
      for (int c = 0; h.page->controls && c < h.page->controlCount && size_t(c) < h.controls.size(); ++c)
        h.page->controls[c].window = h.controls[size_t(c)];
      open = open || h.window;
    }
    return open;
  }

 private:
  struct Held {
    DIALOG_DESC* page;
    void* window;
    std::vector<void*> controls;
  };
  std::vector<Held> held_;
};

INT_PTR RunNestedSheet(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, WORD mode, HWND owner, HMODULE resources) {
  bool userSheet = (dialog->kind & STG_DIALOG_USER_SUBDIALOG) != 0;
  WORD filter = userSheet ? WORD(STG_DIALOG_USER_SUBDIALOG) : mode;
  WORD requested = dialog->id;
  int count = 0, start = 0;
  OuterPageWindows outer;
  for (int i = 0; i < ctx->dialogs->count; ++i) {
    DIALOG_DESC& d = ctx->dialogs->rows[i];
    if (!IsNestedPage(ctx, d, filter)) continue;
    outer.Hold(d);
    if (d.id == requested) start = count;
    ++count;
  }
  if (!count) return -1;
  auto* pages = static_cast<PROPSHEETPAGEW*>(StgAllocZero(DWORD(sizeof(PROPSHEETPAGEW) * size_t(count))));
  if (!pages) return -1;
  int n = 0;
  for (int i = 0; i < ctx->dialogs->count && n < count; ++i) {
    const DIALOG_DESC& d = ctx->dialogs->rows[i];
    if (!IsNestedPage(ctx, d, filter)) continue;
    PROPSHEETPAGEW& p = pages[n++];
    p.dwSize = sizeof(PROPSHEETPAGEW);
    p.dwFlags = PSP_HASHELP;
    p.hInstance = resources;
    p.pszTemplate = MAKEINTRESOURCEW(d.id);
    p.pfnDlgProc = PgPageProc;
    p.lParam = reinterpret_cast<LPARAM>(ctx);
  }
  WCHAR caption[DLG_FILE_TEXT] = {};
  if (userSheet) {
    CfgLoadString(ctx, kSheetCaption, caption, DLG_FILE_TEXT, 1);
  } else if (const WCHAR* name = CfgGetPrinterName(ctx)) {
    size_t len = std::char_traits<char16_t>::length(name);
    std::memcpy(caption, name, std::min<size_t>(len, DLG_FILE_TEXT - 1) * sizeof(WCHAR));
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | (StgIsVistaOrLater() ? PSH_NOCONTEXTHELP : 0);
  h.hwndParent = owner;
  h.hInstance = resources;
  h.pszCaption = caption;
  h.nPages = UINT(count);
  h.nStartPage = UINT(start);
  h.ppsp = pages;
  INT_PTR result = PropertySheetW(&h);
  StgFree(pages);
  // The nested sheet may have stored or removed presets and changed the lists the outer pages show.
  if (outer.GiveBack()) PgRefreshListsAfterChange(ctx);
  return result;
}

}  // namespace

int DlgIsOffered(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WORD mode) {
  if (!ctx || !dialog) return 0;
  // A page of the user sheet is offered while the sheet shows it: a page its own node excludes (the
  // colour balance of a monochrome printer) has nothing to set, and opening the sheet at another page
  // in its place would not be what was asked for.
  if (dialog->kind & STG_DIALOG_USER_SUBDIALOG) return IsNestedPage(ctx, *dialog, STG_DIALOG_USER_SUBDIALOG) ? 1 : 0;
  // The document and device sheets leave out their excluded pages themselves.
  if (mode & kNestedModes) return 1;
  // A dialog's own node names the features it serves: excluded, the printer has nothing to set there.
  void* node = dialog->pageKey ? DlgFindKeyNode(ctx, dialog->pageKey) : nullptr;
  if (node && CtlIsExcluded(ctx, node, 0)) return 0;
  // A dialog whose every choice the rules exclude, or whose only choices are radio buttons nothing
  // describes with none of them chosen, would offer controls to look at and none to use.
  if (DlgOffersNothingToSet(ctx, const_cast<DIALOG_DESC*>(dialog))) return 0;
  // A special page's dialog is there to choose the pages' tray: with none to list, it has nothing to set.
  // The change dialog of the colour profiles changes the stored profile chosen: with none, nothing.
  return FmOffersSpecialPageTray(ctx, dialog) && FmOffersProfileChange(ctx, dialog) ? 1 : 0;
}

namespace {

// The change marks of every setting. A dialog starts with none (its own layout follows only what changes
// in it), and a rollback clears them all; the page that opened the dialog still has to follow the changes
// made before it opened, the choice that opened it among them, so they are given back when it ends.
std::vector<uint64_t> ChangeMarks(SETTING_CONTEXT* ctx) {
  std::vector<uint64_t> marks;
  if (ITEM_DICTIONARY* d = ctx->dictionary; d && d->rows)
    for (int i = 0; i < d->count; ++i) marks.push_back(d->rows[i].flags & uint64_t(STG_FLAG_CHANGE_MASK));
  return marks;
}

void GiveBackChangeMarks(SETTING_CONTEXT* ctx, const std::vector<uint64_t>& marks) {
  ITEM_DICTIONARY* d = ctx->dictionary;
  for (int i = 0; d && d->rows && i < d->count && size_t(i) < marks.size(); ++i)
    if (marks[size_t(i)] && !(d->rows[i].flags & uint64_t(STG_FLAG_CHANGE_MASK))) d->rows[i].flags |= marks[size_t(i)];
  StgNoteChangeStatesWritten(ctx);
}

}  // namespace

int DlgOpenSubDialog(SETTING_CONTEXT* ctx, WORD mode, WORD dialogId, HWND owner) {
  if (!ctx || !ctx->work || !ctx->dialogs) return -1;
  HMODULE resources = CfgLoadResourceDll(ctx);
  if (!resources) return -1;
  CONTEXT_WORK_AREA* w = ctx->work;
  // A dialog that would change an entry another program removed since its list showed it is not opened:
  // the page that opens it tells so and shows its lists again.
  if (FmTellsChangedProfileGone(ctx, StgFindDialog(ctx, dialogId))) return 0;
  // Without a snapshot of its own the dialog's changes could not be rolled back: it does not open.
  if (!StgPushUndo(ctx)) return 0;
  const std::vector<uint64_t> marks = ChangeMarks(ctx);
  SHORT previous = ctx->dialogInUse;
  ctx->dialogInUse = SHORT(dialogId);
  DIALOG_DESC* dialog = StgFindDialog(ctx, dialogId);
  if (!dialog || !DlgIsOffered(ctx, dialog, mode)) {
    StgPopUndo(ctx, 1);
    ctx->dialogInUse = previous;
    return 0;
  }
  // Only this dialog's own ending can accept it.
  w->dialogAccepted = 0;
  INT_PTR result;
  if (dialog->kind & (STG_DIALOG_FILE_MASK | STG_DIALOG_FOLDER)) {
    result = RunFileDialog(ctx, dialog, owner, resources);
  } else if ((mode & kNestedModes) || (dialog->kind & STG_DIALOG_USER_SUBDIALOG)) {
    result = RunNestedSheet(ctx, dialog, mode, owner, resources);
  } else {
    dialog->modalOpen = 1;
    result = DialogBoxParamW(resources, MAKEINTRESOURCEW(dialogId), owner, DlgProc, reinterpret_cast<LPARAM>(ctx));
    dialog->modalOpen = 0;
    if (w->sheet.firstDialogId == dialogId) w->sheet.firstDialogId = 0;
  }
  ctx->dialogInUse = previous;
  if (w->dialogAccepted) {
    StgPopUndo(ctx, 0);
    GiveBackChangeMarks(ctx, marks);
    StgBroadcastModuleEvent(ctx, DLG_EVENT_SUBDIALOG_KEPT, dialog);
    DIALOG_DESC* before = owner ? StgFindDialog(ctx, WORD(previous)) : nullptr;
    if (before) {
      HWND page = static_cast<HWND>(before->window);
      bool marks = dialogId != kNoChangedMark[0] && dialogId != kNoChangedMark[1];
      if (marks && page) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      PgLayoutPage(ctx, before, 1);
    }
  } else {
    StgPopUndo(ctx, 1);
    GiveBackChangeMarks(ctx, marks);
    StgBroadcastModuleEvent(ctx, DLG_EVENT_SUBDIALOG_ROLLED_BACK, dialog);
  }
  return int(result);
}

void DlgClearResolveGuard(SETTING_CONTEXT* ctx, UINT message, WPARAM wParam, LPARAM lParam, int force) {
  if (!ctx || !ctx->work) return;
  bool clear = force != 0;
  if (message == WM_NOTIFY && lParam) {
    UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    clear = clear || code == UINT(PSN_APPLY) || code == UINT(PSN_RESET);
  } else if (message == WM_COMMAND) {
    WORD id = LOWORD(wParam);
    clear = clear || id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
  }
  if (!clear) return;
  ctx->work->sheet.resolveGuard = 0;
  ctx->work->sheet.resolveNode = nullptr;
}

int DlgFileExists(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  // The wide name as typed: a name the ANSI code page cannot write is still found.
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(f);
  return 1;
}

namespace {

// The absolute, normalised form of a path; empty when it has none.
Text FullPath(const WCHAR* path) {
  if (!path || !path[0]) return {};
  WCHAR buffer[DLG_FILE_TEXT] = {};
  DWORD n = GetFullPathNameW(path, DLG_FILE_TEXT, buffer, nullptr);
  if (n == 0 || n >= DLG_FILE_TEXT) return {};
  return Text(buffer, n);
}

}  // namespace

int DlgIsSettingsFileInUse(SETTING_CONTEXT* ctx, const WCHAR* file) {
  if (!ctx || !ctx->work) return 0;
  Text wanted = FullPath(file);
  if (wanted.empty()) return 0;
  // The settings files belong to every entry that names them, of whichever printer of the driver; a list
  // that could not be read whole is taken as naming the file.
  return CfgIsFileListed(ctx, wanted.c_str()) != 0 ? 1 : 0;
}

int DlgDeleteSettingsFile(SETTING_CONTEXT* ctx, const WCHAR* file) {
  // The question and the delete under one hold of the shared-files lock: no entry of any printer comes
  // to name the file between them, and no delete falls between another program's question and its entry.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  if (DlgIsSettingsFileInUse(ctx, file)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return -1;
  }
  SetLastError(ERROR_SUCCESS);
  return InstDeleteSettingsFile(file) ? 1 : 0;
}

void DlgShowControlHelp(HWND dialog, HWND control, UINT message) {
  if (!dialog || !control) return;
  auto* ctx = reinterpret_cast<SETTING_CONTEXT*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!ctx || !ctx->work) return;
  DIALOG_DESC* page = PgFindByWindow(ctx, dialog);
  CONTROL_DESC* c = page ? CtlFindByWindow(ctx, page, control) : nullptr;
  if (!c || (c->state & (STG_CONTROL_STATE_HIDDEN_MASK | STG_CONTROL_STATE_DISABLED_MASK))) return;
  DWORD pairs[4] = {c->controlId, c->labelId, 0, 0};
  const WCHAR* file = UiGetHelpFilePath(ctx);
  if (message == WM_HELP)
    WinHelpW(control, file, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
  else
    WinHelpW(c->kind == 4 ? dialog : control, file, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(pairs));
}

// ---- The hook of the file and folder dialogs.

namespace {

struct Hook {
  HWND window;
  SETTING_CONTEXT* ctx;
  DIALOG_DESC* dialog;

  WORD Kind() const { return dialog ? dialog->kind : 0; }
  Text Pattern() const {
    const WCHAR* p = dialog ? FmFileFilterOfDialog(dialog) : nullptr;
    return p ? Text(p) : Text();
  }
  // The pattern's extension with its dot (".rst"), empty for "*.*" and for no pattern.
  Text DefaultExtension() const {
    Text p = Pattern();
    if (p.size() > 1 && p[0] == u'*') p.erase(0, 1);
    return p == u".*" ? Text() : p;
  }
  // A resource string in a box on the hook window captioned with the printer name: the answer.
  int Say(WORD id, UINT buttons) const {
    WCHAR text[DLG_FILE_TEXT] = {};
    CfgLoadString(ctx, id, text, DLG_FILE_TEXT, 1);
    return MessageBoxW(window, text, CfgGetPrinterName(ctx), MB_ICONEXCLAMATION | buttons);
  }
  void Warn(WORD id) const { Say(id, MB_OK); }
  // A path too long for a settings file is told as such (in the system's words), not as a bad name.
  void WarnPathTooLong() const {
    WCHAR* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   ERROR_FILENAME_EXCED_RANGE, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    MessageBoxW(window, text ? text : u"", CfgGetPrinterName(ctx), MB_ICONEXCLAMATION | MB_OK);
    if (text) LocalFree(text);
  }
  // Only the user's OK goes on: a box that could not be shown or answered (0) asked nothing, and a file is
  // never replaced, renamed or deleted unasked.
  bool Ask(WORD id) const { return Say(id, MB_OKCANCEL) == IDOK; }

  Text Edit() const {
    WCHAR text[DLG_FILE_TEXT] = {};
    GetDlgItemTextW(window, kNameEdit, text, DLG_FILE_TEXT);
    return Text(text);
  }
  void SetEdit(const Text& text) const { SetDlgItemTextW(window, kNameEdit, text.c_str()); }
  Text FolderItem(int i) const {
    WCHAR item[DLG_FILE_TEXT] = {};
    LRESULT n = SendDlgItemMessageW(window, kFolderList, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n < 0 || n >= DLG_FILE_TEXT) return {};
    SendDlgItemMessageW(window, kFolderList, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item));
    return Text(item);
  }
  // The current folder: item 0 of the folder list (the drive), then the items down to the selection,
  // each followed by "\" (the drive item already ends with one).
  Text Folder(bool trailing) const {
    Text folder = FolderItem(0);
    int selection = int(SendDlgItemMessageW(window, kFolderList, LB_GETCURSEL, 0, 0));
    for (int i = 1; i <= selection; ++i) {
      if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
      folder += FolderItem(i);
    }
    if (trailing && !folder.empty() && folder.back() != u'\\') folder += u'\\';
    if (!trailing && folder.size() > 1 && folder.back() == u'\\' && folder[folder.size() - 2] != u':') folder.pop_back();
    return folder;
  }
  // The path of a typed name: a name from the root or with a drive is taken as it is.
  Text PathOf(const Text& name) const {
    if (IsRooted(name)) return name;
    return Folder(true) + name;
  }
  static bool IsRooted(const Text& name) { return (!name.empty() && name[0] == u'\\') || (name.size() > 1 && name[1] == u':'); }
  // The default extension appended when the name's last part has none.
  Text Completed(const Text& path) const {
    for (size_t i = path.size(); i-- > 0;) {
      if (path[i] == u'.') return path;
      if (path[i] == u'\\') break;
    }
    return path + DefaultExtension();
  }
  // The edit text with its extension replaced by the pattern's (added when it has none).
  Text ReplaceExtension() const {
    Text text = Edit();
    Text ext = DefaultExtension();
    size_t dot = Text::npos;
    for (size_t i = text.size(); i-- > 1;)
      if (text[i] == u'.') {
        dot = i;
        break;
      }
    if (dot != Text::npos) text.erase(dot);
    text += ext;
    SetEdit(text);
    return text;
  }
  bool Matches(const Text& name) const {
    if (name.size() < 4) return FmMatchFilterExtension(dialog, name.c_str()) != 0;
    return FmMatchFilterExtension(dialog, name.c_str() + name.size() - 4) != 0;
  }
  void Accept() const { ctx->work->dialogAccepted = 1; }
};

bool HasWildcard(const Text& s) { return s.find_first_of(u"*?") != Text::npos; }

// A settings file tried under a snapshot of its own, rolled back afterwards: true when it loads. Without
// a snapshot the trial could not be undone, so the file is refused. The trial only reads: a file the
// maintenance dialog lists as a preset gets the section its preset loads read, when it lacks one, in the
// same step as the entry that names it (FmListPresetFile), and a file the user does not list is left as
// it was.
bool TrialLoads(Hook& h, const Text& path, DWORD flags) {
  if (path.size() >= kPathLimit) {
    h.WarnPathTooLong();
    return false;
  }
  if (!StgPushUndo(h.ctx)) {
    h.Warn(kMsgNotLoaded);
    return false;
  }
  StgSetLastError(h.ctx, 0);
  InstLoadSettingsFile(h.ctx->printer, path.c_str(), flags, h.ctx);
  StgPopUndo(h.ctx, 1);
  return StgGetLastError(h.ctx) == 0;
}

// The names typed into dialog 4001, taken apart as its open-file dialog takes them: blanks separate
// names and double quotes keep a name's own blanks; an unquoted text that names one existing file whole
// is that file.
std::vector<Text> TypedNames(const Hook& h, const Text& typed) {
  if (typed.find(u'"') == Text::npos && !HasWildcard(typed) && DlgFileExists(h.Completed(h.PathOf(typed)).c_str()))
    return {typed};
  std::vector<Text> names;
  size_t at = 0;
  while (at < typed.size()) {
    if (typed[at] == u' ') {
      ++at;
      continue;
    }
    const bool quoted = typed[at] == u'"';
    if (quoted) ++at;
    size_t end = typed.find(quoted ? u'"' : u' ', at);
    if (end == Text::npos) end = typed.size();
    if (end > at) names.push_back(typed.substr(at, end - at));
    at = end + (quoted && end < typed.size() ? 1 : 0);
  }
  return names;
}

// Several names chosen in dialog 4001: each must load as a settings file of this printer, and the list
// must have room for them all.
UINT_PTR SeveralNames(Hook& h, const std::vector<Text>& names) {
  if (CfgGetPresetCount(h.ctx) + int(names.size()) - 1 >= kPresetLimit) {
    h.Warn(kMsgTooManyNames);
    return 1;
  }
  for (const Text& name : names) {
    if (HasWildcard(name)) return 0;
    if (!TrialLoads(h, h.Completed(h.PathOf(name)), kTrialLoad)) return 1;
  }
  h.Accept();
  return 0;
}

// The folder of intermediate files: the folder list's folder, stored empty when it is the default.
UINT_PTR FolderChosen(Hook& h, Text name) {
  if (name == u"*.*") {
    name.clear();
    h.SetEdit(name);
  }
  if (!name.empty()) {
    h.Accept();
    return 0;
  }
  Text folder = h.Folder(false);
  WCHAR windows[DLG_FILE_TEXT] = {};
  DlgWindowsDirectory(windows, DLG_FILE_TEXT);
  Text fallback = Text(windows) + u"\\temp";
  Text stored = lstrcmpiW(folder.c_str(), fallback.c_str()) == 0 ? Text() : folder;
  DWORD bytes = DWORD((stored.size() + 1) * sizeof(WCHAR));
  SetLastError(ERROR_SUCCESS);
  const bool kept = StgGetOptionValue(h.ctx, sid::wdmSpoolDirectoryAll, nullptr) == 1
                        ? InstWriteDriverRegistryValue(u"SpoolDirectory", stored.c_str(), bytes) != 0
                        : CfgSetPrinterDataTyped(h.ctx->printer, stored.c_str(), bytes, REG_SZ, u"SpoolDirectory") != 0;
  if (!kept) {
    // The folder could not be kept: the user hears why, and the dialog stays open.
    DlgShowSystemError(h.ctx, KvStoreFailureCause(), h.window);
    return 1;
  }
  SendMessageW(h.window, WM_COMMAND, IDCANCEL, 0);
  return 1;
}

UINT_PTR OnOk(Hook& h) {
  DlgClearResolveGuard(h.ctx, 0, 0, 0, 1);
  if (!h.ctx || !h.dialog) return 0;
  Text name = h.Edit();
  WORD kind = h.Kind();
  if (h.dialog->id == kMultiOpenDialog) {
    std::vector<Text> names = TypedNames(h, name);
    if (names.size() > 1) return SeveralNames(h, names);
    if (names.size() == 1) name = names[0];  // a quoted name without its quotes
  }
  if (h.dialog->id == kFolderDialog) return FolderChosen(h, name);
  if (HasWildcard(name)) return 0;
  if (!name.empty()) {
    Text completed = h.Completed(name);
    if (completed != name) {
      name = completed;
      h.SetEdit(name);
    }
  }
  if (kind & STG_DIALOG_FILE_REFER) {
    HANDLE f = nullptr;
    if (CfgOpenBmpFile(h.PathOf(name).c_str(), &f)) {
      if (f && f != INVALID_HANDLE_VALUE) CloseHandle(f);
      h.Accept();
      return 0;
    }
    h.Warn(kMsgBadPicture);
    return 1;
  }
  if (kind & STG_DIALOG_FILE_PRESET_SAVE) {
    if (name.empty()) {
      h.Warn(kMsgBadName);
      return 1;
    }
    if (!h.Matches(name)) {
      if (!h.Ask(kMsgAddExtension)) return 1;
      name = h.ReplaceExtension();
    }
    if (DlgFileExists(h.PathOf(name).c_str()) && !h.Ask(kMsgReplaceFile)) return 1;
    h.Accept();
    return 0;
  }
  if (kind & STG_DIALOG_FILE_PRESET_REFER) {
    if (!DlgFileExists(h.PathOf(name).c_str())) {
      h.Warn(kMsgBadPicture);
      return 1;
    }
    if (!h.Matches(name)) {
      h.Warn(kMsgBadName);
      return 1;
    }
    h.Accept();
    return 0;
  }
  if (kind & STG_DIALOG_FILE_SAVE) {
    Text path = name.size() && name[0] == u'\\' ? h.FolderItem(0).substr(0, 2) + name : h.PathOf(name);
    path = h.Completed(path);
    if (path.size() >= kPathLimit) {
      h.WarnPathTooLong();
      return 1;
    }
    if (DlgFileExists(path.c_str())) {
      if (!h.Ask(kMsgReplaceFile)) return 1;
    } else if (!h.Matches(path)) {
      if (!h.Ask(kMsgReplaceExtension)) return 1;
      h.ReplaceExtension();
    }
    h.ctx->work->sheet.subDialogResult = DLG_FILE_SAVE;
    return 0;
  }
  // OK in the save-load-delete dialog is its save button. The action is recorded only once its checks
  // pass, so that a refused name is never taken by the next OK unchecked.
  if ((kind & STG_DIALOG_FILE_SETTINGS) && h.ctx->work->sheet.subDialogResult == 0) {
    SendMessageW(h.window, WM_COMMAND, DLG_FILE_SAVE, 0);
    return 1;
  }
  // A confirmed save writes the file and a confirmed delete removes it: neither asks what the file's
  // settings are. A delete is judged by what it needs alone (no entry of any printer names the file, which
  // the launcher asks again under the lock as it deletes), so a file another printer's driver data wrote,
  // which this printer cannot load, is deleted from here as from that printer.
  if (h.ctx->work->sheet.subDialogResult == DLG_FILE_SAVE || h.ctx->work->sheet.subDialogResult == DLG_FILE_DELETE) {
    h.Accept();
    return 0;
  }
  if (!TrialLoads(h, h.Completed(h.PathOf(name)), kTrialLoadQuiet)) return 1;
  h.Accept();
  return 0;
}

// The save, load and delete buttons: the name is checked, then OK carries the confirmed action.
UINT_PTR OnAction(Hook& h, WORD button) {
  if (!h.ctx || !h.dialog) return 0;
  Text name = h.Edit();
  if (HasWildcard(name)) {
    SendMessageW(h.window, WM_COMMAND, IDOK, 0);
    return 0;
  }
  size_t mark = name.find_last_of(u".\\");
  bool invalid = name.empty() || mark == 0 || (mark != Text::npos && (name[mark] == u'\\' || name[mark - 1] == u'\\'));
  if (invalid) {
    if (button == DLG_FILE_SAVE) h.Warn(kMsgBadName);
    return 0;
  }
  Text path = h.Completed(h.PathOf(name));
  if (path.size() >= kPathLimit) {
    h.WarnPathTooLong();
    return 1;
  }
  if (!DlgFileExists(path.c_str())) {
    if (button == DLG_FILE_DELETE) {
      h.Warn(kMsgNothingToDelete);
      return 0;
    }
    if (button == DLG_FILE_LOAD) {
      InstWarnSettingsFileAbsent(h.ctx, h.window, path.c_str());
      return 0;
    }
    if (!h.Matches(path)) {
      if (!h.Ask(kMsgReplaceExtension)) return 0;
      path = h.Completed(h.PathOf(h.ReplaceExtension()));
    }
  }
  if (DlgFileExists(path.c_str())) {
    if (!h.Matches(path)) {
      if (!h.Ask(kMsgReplaceExtension)) return 0;
      path = h.Completed(h.PathOf(h.ReplaceExtension()));
    }
    if (!(h.Kind() & STG_DIALOG_FILE_PRESET_SAVE)) {
      if (!FmIsPresetWritable(h.ctx, path.c_str())) {
        h.Warn(kMsgReadOnlyPreset);
        return 0;
      }
      if (button == DLG_FILE_SAVE && !h.Ask(kMsgReplaceFile)) return 0;
      if (button == DLG_FILE_DELETE && DlgIsSettingsFileInUse(h.ctx, path.c_str())) {
        h.Warn(kMsgPresetInUse);
        return 0;
      }
    }
  }
  if (button == DLG_FILE_DELETE) {
    if (!h.Ask(kMsgDeleteFile)) return 0;
    if (h.Kind() & STG_DIALOG_FILE_PRESET_SAVE) {
      SetLastError(ERROR_SUCCESS);
      if (!DeleteFileW(path.c_str())) {
        // A file that could not be deleted is said in words, and the dialog stays as it was.
        DlgShowSystemError(h.ctx, KvStoreFailureCause(), h.window);
        return 0;
      }
      h.SetEdit(h.Pattern());
      SendMessageW(h.window, WM_COMMAND, IDOK, 0);
      return 0;
    }
  }
  h.ctx->work->sheet.subDialogResult = button;
  SendMessageW(h.window, WM_COMMAND, IDOK, 0);
  return 0;
}

// The folder the default-folder button chooses: the system's temporary folder, else the system folder.
Text DefaultFolder() {
  WCHAR windows[DLG_FILE_TEXT] = {};
  DlgWindowsDirectory(windows, DLG_FILE_TEXT);
  Text folder = Text(windows) + u"\\temp";
  DWORD a = GetFileAttributesW(folder.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) folder = windows;
  return folder;
}

// Posted to itself after each command, so that the buttons follow what the dialog shows once the
// command has run to its end (a new folder listed, a name typed or taken from the list).
constexpr UINT kGreyButtons = WM_APP + 0x57;

// The save, load and delete buttons act on a named file: greyed while the name field holds none (empty,
// or only the listing's pattern). The default-folder button is greyed while that folder is shown.
void GreyButtons(const Hook& h) {
  const Text name = h.Edit();
  const bool named = !name.empty() && !HasWildcard(name);
  for (WORD id : {DLG_FILE_SAVE, DLG_FILE_LOAD, DLG_FILE_DELETE})
    if (HWND b = GetDlgItem(h.window, id); b && (IsWindowEnabled(b) != 0) != named) EnableWindow(b, named ? TRUE : FALSE);
  if (HWND b = GetDlgItem(h.window, kDefaultFolderButton)) {
    const bool elsewhere = !kvp::WEqualI(kvp::WView(h.Folder(false).c_str()), kvp::WView(DefaultFolder().c_str()));
    if ((IsWindowEnabled(b) != 0) != elsewhere) EnableWindow(b, elsewhere ? TRUE : FALSE);
  }
}

}  // namespace

SETTING_CONTEXT* DlgFileHookInitDialog(HWND window, LPARAM lParam) {
  auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
  auto* ctx = ofn ? reinterpret_cast<SETTING_CONTEXT*>(ofn->lCustData) : nullptr;
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  if (StgIsVistaOrLater())
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTEXTHELP));
  if (ctx && ctx->work) DlgResetChildWindowProcs(ctx, window);
  return ctx;
}

UINT_PTR DlgFileDialogHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SETTING_CONTEXT* ctx = DlgFileHookInitDialog(window, lParam);
    if (ctx && ctx->work && ctx->dialogInUse == kFolderDialog)
      CheckDlgButton(window, kAllUsersCheck, StgGetOptionValue(ctx, sid::wdmSpoolDirectoryAll, nullptr) == 1 ? 1 : 0);
    PostMessageW(window, kGreyButtons, 0, 0);
    return 1;
  }
  if (message == WM_HELP || message == WM_CONTEXTMENU) return 1;
  auto* ctx = reinterpret_cast<SETTING_CONTEXT*>(GetWindowLongPtrW(window, DWLP_USER));
  if (ctx && !ctx->work) ctx = nullptr;
  Hook h{window, ctx, ctx ? DialogInUse(ctx) : nullptr};
  if (message == kGreyButtons) {
    GreyButtons(h);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  PostMessageW(window, kGreyButtons, 0, 0);
  WORD id = LOWORD(wParam);
  switch (id) {
    case IDCANCEL:
      if (ctx) {
        DlgClearResolveGuard(ctx, 0, 0, 0, 1);
        ctx->work->dialogAccepted = 0;
      }
      return 0;
    case kTypeCombo:
      if (ctx && CtlNotifyCode(wParam, lParam) == CBN_SELCHANGE) {
        h.SetEdit(h.Pattern());
        SendMessageW(window, WM_COMMAND, IDOK, 0);
      }
      return 1;
    case kDefaultFolderButton: {
      if (!ctx) return 1;
      ctx->work->dialogAccepted = 0;
      h.SetEdit(DefaultFolder());
      SendMessageW(window, WM_COMMAND, IDOK, 0);
      return 1;
    }
    case kAllUsersCheck:
      if (ctx) StgSetOptionValue(ctx, sid::wdmSpoolDirectoryAll, IsDlgButtonChecked(window, kAllUsersCheck) ? 1 : 0);
      return 0;
    case IDOK:
      return OnOk(h);
    case DLG_FILE_SAVE:
    case DLG_FILE_LOAD:
    case DLG_FILE_DELETE:
      return OnAction(h, id);
  }
  return 0;
}
