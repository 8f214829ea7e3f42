// Fuzz target: a file dialog's result. Byte 0 picks the dialog's kind, bytes 1-2 the offset of the first
// name (little-endian); the rest is UTF-16 text (little-endian): the chosen path up to the first
// terminator, filling the 1025-character area without one when it is longer, and after it the folder
// the driver INI remembers. The folder of the result is remembered and recalled, the extension matched
// and the next dialog prepared from the remembered folder; nothing is read or written past an area, and
// the folder recalled is the start of the path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/answer.h"
#include "kvplat/filedialog.h"
#include "kvplat/spooler.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "ui_builds.h"

namespace {

SETTING_CONTEXT* Context() {
  static kvtest::TempRoot root;
  static SETTING_CONTEXT* ctx = [] {
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    HANDLE printer = kvtest::InstallModelPrinter(u"File result plotter");
    if (!printer) std::abort();
    SETTING_CONTEXT* c = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!c) std::abort();
    // The driver INI where the dialogs remember their folders, as the printer's set-up leaves it.
    if (kvtest::WriteMachineFile(CfgGetIniPath(c), "").empty()) std::abort();
    return c;
  }();
  return ctx;
}

constexpr struct {
  WORD id, kind;
} kDialogs[] = {{4001, 0x100}, {4002, 0x200}, {4009, 0x2000}, {4003, 0x400},
                {4003, 0x4400}, {4007, 0x800}, {4008, 0x1000}, {4015, 0x8000}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  SETTING_CONTEXT* ctx = Context();
  const auto& pick = kDialogs[data[0] % (sizeof(kDialogs) / sizeof(kDialogs[0]))];
  DIALOG_DESC dialog{};
  dialog.id = pick.id;
  dialog.kind = pick.kind;
  const int offset = data[1] | (data[2] << 8);
  std::u16string text((size - 3) / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data + 3, text.size() * 2);

  // The chosen path in its area: a text longer than the area fills it without a terminator.
  WCHAR path[FM_FILE_PATH_CHARS];
  size_t end = text.find(u'\0');
  std::u16string chosen = text.substr(0, end);
  size_t n = chosen.size() < FM_FILE_PATH_CHARS ? chosen.size() : FM_FILE_PATH_CHARS;
  std::memcpy(path, chosen.data(), n * sizeof(WCHAR));
  if (n < FM_FILE_PATH_CHARS) path[n] = 0;

  const WCHAR* key = FmFolderKeyOfDialog(&dialog);
  if (key && !CfgIniWriteString(CfgGetPrinterName(ctx), key, u"", CfgGetIniPath(ctx))) std::abort();
  KvGoOnAfterFailure(FmRememberFileFolder(ctx, &dialog, path, offset),
                     "a folder whose write failed recalls as the empty one written before, as checked below");
  WCHAR recalled[FM_FOLDER_CHARS];
  int length = FmRecallFileFolder(ctx, &dialog, recalled);
  if (length < 0 || length >= FM_FOLDER_CHARS || size_t(length) > n) std::abort();
  if (length > 0 && std::memcmp(recalled, path, size_t(length) * sizeof(WCHAR)) != 0) std::abort();
  const WCHAR* four = n >= 4 ? path + n - 4 : u"";
  WCHAR last[5] = {};
  std::memcpy(last, four, (n >= 4 ? 4 : 0) * sizeof(WCHAR));
  FmMatchFilterExtension(&dialog, last);

  // The next dialog starts in a remembered folder of any text.
  if (key && end != std::u16string::npos) {
    std::u16string folder = text.substr(end + 1);
    if (folder.size() > 2000) folder.resize(2000);
    KvGoOnAfterFailure(CfgIniWriteString(CfgGetPrinterName(ctx), key, folder.c_str(), CfgGetIniPath(ctx)),
                       "a folder text the file cannot hold (a line end) is refused, and the dialog then starts "
                       "where it would without one");
  }
  OPENFILENAMEW request{};
  WCHAR file[FM_FILE_PATH_CHARS] = {}, title[FM_FILE_PATH_CHARS] = {}, filter[FM_FILE_PATH_CHARS] = {},
        initial[FM_FILE_PATH_CHARS] = {};
  request.lStructSize = sizeof request;
  request.lpstrFile = file;
  request.nMaxFile = FM_FILE_PATH_CHARS;
  request.lpstrTitle = title;
  request.lpstrFilter = filter;
  request.lpstrInitialDir = initial;
  FmPrepareFileDialog(ctx, &dialog, &request);
  return 0;
}
