// The file dialogs' kinds: which filter, which remembered folder. The kind word of the dialog picks the
// row; the bits are tested in a fixed order, so the colour-profile module's temporary 0x4400 counts as
// its own kind rather than the picture kind.
#include <cstring>

#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "settings/item_records.h"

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

void FmRememberFileFolder(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog, const WCHAR* path, int firstName) {
  const WCHAR* key = FmFolderKeyOfDialog(dialog);
  if (!ctx || !key || !path) return;
  int len = 0;
  while (len < FM_FILE_PATH_CHARS && path[len]) ++len;
  int cut = len;
  if (firstName > 0 && firstName <= len && path[firstName - 1] == u' ') {
    // Several names: the folder is everything before the blank in front of the first one.
    cut = firstName - 1;
  } else {
    int slash = -1;
    for (int i = 0; i < len; ++i)
      if (path[i] == u'\\') slash = i;
    if (slash >= 0) cut = slash == 2 ? 3 : slash;  // a drive's root keeps its backslash
  }
  if (cut >= FM_FOLDER_CHARS) return;  // no folder the dialog could start in again
  WCHAR folder[FM_FOLDER_CHARS] = {};
  std::memcpy(folder, path, size_t(cut) * sizeof(WCHAR));
  CfgIniWriteString(CfgGetPrinterName(ctx), key, folder, CfgGetIniPath(ctx));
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
