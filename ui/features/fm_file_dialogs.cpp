// The file dialogs' kinds: which filter, which remembered folder. The kind word of the dialog picks the
// row; the bits are tested in a fixed order, so the colour-profile module's temporary 0x4400 counts as
// its own kind rather than the picture kind.
#include <cstring>

#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "features/fm_cmm.h"
#include "features/fm_modules.h"
#include "inst_registration.h"
#include "kvplat/answer.h"
#include "kvplat/controls.h"
#include "kvplat/file.h"
#include "kvplat/registry.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"

namespace {

constexpr WORD kOverlayDialog = 1037;
constexpr int kFileTypeCombo = 1136;

struct FileKind {
  WORD bit;
  const WCHAR* pattern;
  const WCHAR* folderKey;
};
// In the order the bits are tested.
constexpr FileKind kKinds[] = {
    {0x100, u"*.rst", u"OpenFilePath"}, {0x200, u"*.rst", u"SaveFilePath"},  {0x4000, u"*.kcm", u"RefFile2Path"},
    {0x400, u"*.bmp", u"RefFilePath"},  {0x800, u"*.rpo", nullptr},         {0x1000, u"*.rpo", u"RporefPath"},
    {0x2000, u"*.rst", u"RstSavePath"}, {0x8000, nullptr, nullptr},
};

const FileKind* KindOf(const DIALOG_DESC* dialog) {
  if (!dialog) return nullptr;
  for (const FileKind& k : kKinds)
    if (dialog->kind & k.bit) return &k;
  return nullptr;
}

WCHAR Upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c; }

}  // namespace

const WCHAR* FmFileFilterOfDialog(const DIALOG_DESC* dialog) {
  const FileKind* k = KindOf(dialog);
  if (k && k->bit == 0x4000) {
    // Past the first entry of the file-type list the user asked for every file.
    HWND combo = dialog->window ? GetDlgItem(static_cast<HWND>(dialog->window), kFileTypeCombo) : nullptr;
    LRESULT sel = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : 0;
    return sel > 0 ? u"*.*" : u"*.kcm";
  }
  if (k && k->bit == 0x400) return u"*.bmp";
  if ((k && (k->bit == 0x800 || k->bit == 0x1000)) || (dialog && dialog->id == kOverlayDialog)) return u"*.rpo";
  return u"*.rst";
}

int FmMatchFilterExtension(const DIALOG_DESC* dialog, const WCHAR* lastFour) {
  const WCHAR* pattern = FmFileFilterOfDialog(dialog);
  if (pattern[2] == u'*') return 1;
  if (!lastFour || lastFour[0] != u'.') return 0;
  for (int i = 1; i < 4; ++i) {
    // Each letter as the pattern writes it or in capitals; a shorter name ends before the fourth.
    WCHAR want = pattern[i + 1], got = lastFour[i];
    if (!got || (got != want && got != Upper(want))) return 0;
  }
  return 1;
}

const WCHAR* FmFolderKeyOfDialog(const DIALOG_DESC* dialog) {
  const FileKind* k = KindOf(dialog);
  return k ? k->folderKey : nullptr;
}

int FmRememberFileFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const WCHAR* path, int firstName) {
  const WCHAR* key = FmFolderKeyOfDialog(dialog);
  if (!ctx || !key || !path) return 1;
  int len = 0;
  while (len < FM_FILE_PATH_CHARS && path[len]) ++len;
  int cut = len;
  if (firstName > 0 && firstName == len + 1) {
    // Several names: the folder is the list's first text, whole.
  } else {
    int slash = -1;
    for (int i = 0; i < len; ++i)
      if (path[i] == u'\\') slash = i;
    if (slash >= 0) cut = slash == 2 ? 3 : slash;  // a drive's root keeps its backslash
  }
  if (cut >= FM_FOLDER_CHARS) return 1;  // no folder the dialog could start in again
  WCHAR folder[FM_FOLDER_CHARS] = {};
  std::memcpy(folder, path, size_t(cut) * sizeof(WCHAR));
  return CfgIniWriteString(CfgGetPrinterName(ctx), key, folder, CfgGetIniPath(ctx)) ? 1 : 0;
}

std::vector<std::u16string> FmChosenFiles(const WCHAR* answer, int capacity, int firstName) {
  std::vector<std::u16string> files;
  if (!answer || capacity <= 0) return files;
  auto end = [&](int at) {
    while (at < capacity && answer[at]) ++at;
    return at;
  };
  const int first = end(0);
  if (first == 0 || first >= capacity) return files;
  if (firstName != first + 1) {
    files.emplace_back(answer, size_t(first));
    return files;
  }
  std::u16string folder(answer, size_t(first));
  if (folder.back() != u'\\') folder += u'\\';
  for (int at = firstName; at < capacity && answer[at];) {
    const int stop = end(at);
    if (stop >= capacity) break;
    files.push_back(folder + std::u16string(answer + at, size_t(stop - at)));
    at = stop + 1;
  }
  return files;
}

int FmRecallFileFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, WCHAR* buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  const WCHAR* key = FmFolderKeyOfDialog(dialog);
  if (!ctx || !key) return 0;
  CfgIniGetString(CfgGetPrinterName(ctx), key, u"", buffer, FM_FOLDER_CHARS, CfgGetIniPath(ctx));
  buffer[FM_FOLDER_CHARS - 1] = 0;
  int n = 0;
  while (buffer[n]) ++n;
  return n;
}

// ---- Preparing and running a dialog.

namespace {

constexpr WORD kOpenDialog = 4001;
constexpr DWORD kFlagsOpenMany = OFN_NOLONGNAMES | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK |
                                 OFN_HIDEREADONLY;
constexpr DWORD kFlags = OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
static_assert(kFlagsOpenMany == 0x40264 && kFlags == 0x64);
constexpr WCHAR kSpoolValue[] = u"SpoolDirectory";
constexpr DWORD kSpoolBytes = 2050;

// What each kind shows: filter description, title, the control whose text is the initial file and
// receives the choice (0: none).
struct KindTexts {
  WORD bit;
  DWORD filterString, title;
  WORD control;
};
constexpr KindTexts kTexts[] = {
    {0x100, 376, 5002, 0},    {0x200, 376, 5003, 0},    {0x4000, 918, 917, 2825}, {0x400, 377, 5004, 2341},
    {0x800, 433, 5008, 0},    {0x1000, 433, 5009, 2586}, {0x2000, 376, 5010, 0},
};
constexpr DWORD kAnyFileString = 920;

const KindTexts* TextsOf(const DIALOG_DESC* dialog) {
  const FileKind* k = KindOf(dialog);
  if (!k) return nullptr;
  for (const KindTexts& t : kTexts)
    if (t.bit == k->bit) return &t;
  return nullptr;
}

int Len(const WCHAR* s, int cap) {
  int n = 0;
  while (n < cap && s[n]) ++n;
  return n;
}

void Copy(WCHAR* dst, int cap, const WCHAR* src) {
  int n = src ? Len(src, cap - 1) : 0;
  if (n) std::memcpy(dst, src, size_t(n) * sizeof(WCHAR));
  dst[n] = 0;
}

bool IsFolder(const WCHAR* path) {
  DWORD a = path && path[0] ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The documents folder on systems newer than version 5, the system folder on older ones.
void DefaultFolder(WCHAR* dst) {
  dst[0] = 0;
  if (StgIsVistaOrLater()) {
    LPWSTR docs = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &docs) == S_OK && docs) Copy(dst, FM_FOLDER_CHARS, docs);
    CoTaskMemFree(docs);
    if (dst[0]) return;
  }
  if (GetSystemDirectoryW(dst, FM_FOLDER_CHARS) >= UINT(FM_FOLDER_CHARS)) dst[0] = 0;
}

// The filter text: pairs of description and pattern, each ended by a zero, the list by a second one.
void BuildFilter(SETTING_CONTEXT* ctx, const KindTexts& t, const WCHAR* pattern, WCHAR* dst) {
  int at = 0;
  auto add = [&](const WCHAR* text) {
    // Room is always kept for this text's zero and the list's closing one.
    int room = FM_FILE_PATH_CHARS - 2 - at;
    if (room < 0) return;
    for (int n = Len(text, room), i = 0; i < n; ++i) dst[at++] = text[i];
    dst[at++] = 0;
  };
  WCHAR desc[256] = {};
  CfgLoadString(ctx, t.filterString, desc, 256, 0);
  add(desc);
  add(pattern);
  if (t.bit == 0x4000) {
    CfgLoadString(ctx, kAnyFileString, desc, 256, 0);
    add(desc);
    add(u"*.*");
  }
  dst[at] = 0;
}

// Why the empty values are written with no word when they cannot be.
constexpr const char kShownEmpty[] =
    "the empty value only shows an administrator where to set the folder; other users may not write it, and "
    "the folder is then the system folder's temporary folder, as with an empty value";

// The folder of the spool files: the registry value, the printer data value, else the Windows folder's
// "temp"; a value that is not an existing folder gives the Windows folder.
void SpoolFolder(SETTING_CONTEXT* ctx, WCHAR* dst) {
  StgSetValue(ctx, sid::wdmSpoolDirectoryAll, 0);
  WCHAR value[kSpoolBytes / sizeof(WCHAR) + 1] = {};
  if (!InstReadDriverRegistryValue(kSpoolValue, value, kSpoolBytes)) {
    // Written empty so an administrator finds where to set it; refused for other users, which is fine.
    KvGoOnAfterFailure(InstWriteDriverRegistryValue(kSpoolValue, u"", sizeof(WCHAR)), kShownEmpty);
    value[0] = 0;
  }
  value[kSpoolBytes / sizeof(WCHAR)] = 0;
  if (value[0]) {
    StgSetValue(ctx, sid::wdmSpoolDirectoryAll, 1);
  } else {
    std::memset(value, 0, sizeof value);
    if (!CfgGetPrinterDataValue(ctx->printer, value, kSpoolBytes, kSpoolValue)) {
      KvGoOnAfterFailure(CfgSetPrinterDataTyped(ctx->printer, u"", sizeof(WCHAR), REG_SZ, kSpoolValue), kShownEmpty);
      value[0] = 0;
    }
    value[kSpoolBytes / sizeof(WCHAR)] = 0;
  }
  WCHAR windows[FM_FOLDER_CHARS] = {};
  if (GetWindowsDirectoryW(windows, FM_FOLDER_CHARS) >= UINT(FM_FOLDER_CHARS)) windows[0] = 0;
  if (!value[0]) {
    Copy(dst, FM_FOLDER_CHARS, windows);
    int n = Len(dst, FM_FOLDER_CHARS);
    if (n + 5 < FM_FOLDER_CHARS) Copy(dst + n, FM_FOLDER_CHARS - n, u"\\temp");
  } else if (Len(value, FM_FOLDER_CHARS) < FM_FOLDER_CHARS) {
    Copy(dst, FM_FOLDER_CHARS, value);
  } else {
    dst[0] = 0;  // longer than any folder: not one
  }
  if (!IsFolder(dst)) Copy(dst, FM_FOLDER_CHARS, windows);
}

// The text of the kind's control or of wdmOvlPath; empty when none.
void InitialFileOf(SETTING_CONTEXT* ctx, const KindTexts& t, WCHAR* dst) {
  WCHAR text[FM_FILE_PATH_CHARS + 1] = {};
  if (t.bit == 0x800) {
    if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmOvlPath)) StgGetString(ctx, row, text);
  } else if (t.control) {
    CtlGetTextById(ctx, t.control, text);
  }
  text[FM_FILE_PATH_CHARS - 1] = 0;
  Copy(dst, FM_FILE_PATH_CHARS, text);
}

}  // namespace

void FmPrepareFileDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, OPENFILENAMEW* request) {
  if (!ctx || !ctx->work || !dialog || !request) return;
  // A rule-driven dialog may be asked for again once this one is over.
  DlgClearResolveGuard(ctx, 0, 0, 0, 1);
  auto* title = const_cast<WCHAR*>(request->lpstrTitle);
  auto* filter = const_cast<WCHAR*>(request->lpstrFilter);
  auto* folder = const_cast<WCHAR*>(request->lpstrInitialDir);
  WCHAR* file = request->lpstrFile;
  request->Flags = dialog->id == kOpenDialog ? kFlagsOpenMany : kFlags;
  if (title) title[0] = 0;
  const FileKind* k = KindOf(dialog);
  if (k && k->bit == 0x8000) {
    if (folder) SpoolFolder(ctx, folder);
    if (file) file[0] = 0;
    request->lpstrDefExt = nullptr;
    request->lpstrCustomFilter = nullptr;
    request->nFilterIndex = 0;
    return;
  }
  const KindTexts* t = TextsOf(dialog);
  if (!t) return;
  // Colour profiles are checked by their own module's hook before the dialog may close.
  if (t->bit == 0x4000) request->lpfnHook = FmProfileFileDlgHook;
  const WCHAR* pattern = FmFileFilterOfDialog(dialog);
  if (filter) BuildFilter(ctx, *t, pattern, filter);
  if (title) CfgLoadString(ctx, t->title, title, FM_FILE_PATH_CHARS, 0);
  if (!file) return;
  file[0] = 0;
  if (t->control || t->bit == 0x800) InitialFileOf(ctx, *t, file);
  const bool stored = file[0] != 0;
  if (!stored) Copy(file, FM_FILE_PATH_CHARS, pattern);
  if (!folder) return;
  folder[0] = 0;
  if (!stored) {
    if (!FmRecallFileFolder(ctx, dialog, folder)) DefaultFolder(folder);
  } else if (t->bit == 0x800 || DlgFileExists(file)) {
    // The stored file's folder, even when it no longer exists; a drive's root keeps its backslash.
    int slash = -1, n = Len(file, FM_FILE_PATH_CHARS);
    for (int i = 0; i < n; ++i)
      if (file[i] == u'\\') slash = i;
    int cut = slash == 2 ? 3 : slash;
    if (cut > 0 && cut < FM_FOLDER_CHARS) {
      std::memcpy(folder, file, size_t(cut) * sizeof(WCHAR));
      folder[cut] = 0;
    } else {
      DefaultFolder(folder);
    }
  } else {
    DefaultFolder(folder);
  }
}

int FmRunFileDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, OPENFILENAMEW* request, WCHAR* path) {
  if (!ctx || !ctx->work || !dialog || !request) return 0;
  const FileKind* k = KindOf(dialog);
  const bool save = k && (k->bit == 0x200 || k->bit == 0x2000);
  BOOL result = save ? GetSaveFileNameW(request) : GetOpenFileNameW(request);
  if (k && k->bit == 0x8000) return result;
  if (!result) {
    if (CommDlgExtendedError()) DlgClearResolveGuard(ctx, 0, 0, 0, 1);
    return 0;
  }
  const WCHAR* chosen = path ? path : request->lpstrFile;
  if (!chosen) return result;
  const WORD offset = request->nFileOffset < FM_FILE_PATH_CHARS ? request->nFileOffset : 0;
  WCHAR kept[FM_FILE_PATH_CHARS];
  Copy(kept, FM_FILE_PATH_CHARS, chosen);
  if (const int folder = Len(kept, FM_FILE_PATH_CHARS); offset == folder + 1) {
    // A multiple selection: its names after the folder's NUL, up to the NUL that ends the list.
    int end = offset;
    while (end + 1 < FM_FILE_PATH_CHARS && (chosen[end] || chosen[end - 1])) ++end;
    std::memcpy(kept + offset, chosen + offset, size_t(end - offset) * sizeof(WCHAR));
    kept[end] = 0;
    kept[FM_FILE_PATH_CHARS - 1] = 0;
  }
  if (const KindTexts* t = TextsOf(dialog)) {
    if (t->control) {
      CtlSetTextById(ctx, t->control, kept);
    } else if (t->bit == 0x800) {
      if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmOvlPath)) StgSetString(ctx, row, kept);
    }
  }
  // A settings-file action the user confirmed remembers the folder as one of its own writes, once it is
  // done: one that failed leaves the driver INI as it found it.
  if (!ctx->work->sheet.subDialogResult)
    KvGoOnAfterFailure(FmRememberFileFolder(ctx, dialog, kept, offset),
                       "the folder is only where the next dialog starts; one not remembered starts it where a "
                       "first dialog starts");
  static_assert(sizeof ctx->work->sheet.fileDialogPath == sizeof kept);
  std::memcpy(ctx->work->sheet.fileDialogPath, kept, sizeof kept);
  ctx->work->sheet.fileNameOffset = offset;
  return result;
}

const WCHAR* FmLastFileDialogPath(SETTING_CONTEXT* ctx) {
  return ctx && ctx->work ? ctx->work->sheet.fileDialogPath : nullptr;
}

WORD FmGetFileNameOffset(SETTING_CONTEXT* ctx) { return ctx && ctx->work ? ctx->work->sheet.fileNameOffset : 0; }

void FmSetFileNameOffset(SETTING_CONTEXT* ctx, WORD offset) {
  if (ctx && ctx->work) ctx->work->sheet.fileNameOffset = offset;
}
