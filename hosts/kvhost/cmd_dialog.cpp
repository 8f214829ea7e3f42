// kvhost ui dialog PRINTER DIALOG: one driver dialog opened directly through the sub-dialog launcher, for
// model authors and the feature dialogs' tests. The interface library is linked in its static form (it
// exports no such entry); the settings context is made as the document sheet's worker makes it (--device:
// as the device sheet's). Prints how the dialog ended, the message boxes shown and every setting whose
// value changed. kvhost ui names PRINTER: the model's dialogs with where the printer offers each.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "features/fm_modules.h"
#include "input_script.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "ui_access.h"
#include "ui_builds.h"
#include "ui_frame.h"
#include "ui_intake.h"

namespace kvhost {

namespace {


// The setting's own name (wdmWmImage), else the symbol of its key.
std::string SettingName(SETTING_CONTEXT* ctx, const ITEM_DESC& row) {
  if (const WCHAR* name = StgGetItemName(ctx, WORD(row.id)); name && name[0]) return kvp::ToUtf8(kvp::WView(name));
  if (const ITEM_SYMBOL* s = StgFindSymbolByKey(WORD(row.key)); s && s->name) return s->name;
  return "setting " + std::to_string(row.id);
}

// Each setting's value as it is printed: a number, or a text setting's text in quotes.
std::vector<std::string> Values(SETTING_CONTEXT* ctx) {
  std::vector<std::string> v;
  for (int i = 0; ctx->dictionary && i < ctx->dictionary->count; ++i) {
    const ITEM_DESC& row = ctx->dictionary->rows[i];
    const DWORD code = StgTypeCode(row.type);
    if (code == STG_TYPE_ANSI || code == STG_TYPE_WIDE) {
      std::u16string text(StgTypeLength(row.type) + 1, u'\0');
      StgGetString(ctx, &row, text.data());
      v.push_back("\"" + kvp::ToUtf8(kvp::WView(text.c_str())) + "\"");
    } else {
      // A 32-bit setting with its top bit set is a LONG, and so is a narrower one whose option value is
      // negative, such as the preset number -1 (none chosen) of a one-byte setting.
      uint64_t value = StgGetValue(ctx, WORD(row.id), nullptr);
      bool signedLong = (code == STG_TYPE_U32 || StgTypeLength(row.type) < 4) && value >= 0x80000000u &&
                        value <= 0xFFFFFFFFu;
      v.push_back(signedLong ? std::to_string(int32_t(uint32_t(value))) : std::to_string(value));
    }
  }
  return v;
}

// At the dialog's first wait: its picture.
void Picture(const std::string& png, std::string* note) {
  kvp::ui::Picture pic;
  std::string error;
  std::string host;
  if (!HostPathOf(png, &host)) host = png;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  if (!kvp::ui::DrawWindow(GetActiveWindow(), &pic) || !kvp::ui::WritePng(pic, host, &error)) {
    *note = "cannot write " + png + (error.empty() ? "" : ": " + error);
    return;
  }
  *note = "wrote " + png + " (" + std::to_string(pic.width) + " x " + std::to_string(pic.height) + ")";
}

// What a file dialog kept, as text: one path, or a multiple selection's folder and names with "|" (no
// character of a file name) for each NUL between them.
std::u16string KeptText(const WCHAR* kept, WORD offset) {
  std::u16string text = kept ? kept : u"";
  if (!kept || offset != text.size() + 1) return text;
  for (const std::u16string& file : FmChosenFiles(kept, FM_FILE_PATH_CHARS, offset))
    text += u"|" + file.substr(file.rfind(u'\\') + 1);
  return text;
}

// The settings context a dialog of the printer opens on, made as the document sheet's worker makes it
// (device: as the device sheet's), with what the first page of a sheet would have prepared (its snapshot
// included); none when it cannot be made.
SETTING_CONTEXT* OpenDialogContext(HANDLE printer, bool device) {
  UiFillLibraryHooks();
  SETTING_CONTEXT* ctx = UiOpenContextInfo(printer, printer, nullptr, STG_KIND_UI, nullptr);
  if (!ctx || !ctx->image || !ctx->work) {
    const DWORD e = GetLastError();  // the cause, for the caller's words
    if (ctx) UiCloseContext(ctx);
    SetLastError(e);
    return nullptr;
  }
  UiValidateContextStore(ctx);
  if (device) StgSetPropertyTypeTo1(ctx);
  UiMergeCallerDevmode(ctx, nullptr, device ? UI_MODE_DEVICE_SHEETS : UI_MODE_DOC_SHEETS);
  DlgPrepareUi(ctx, nullptr);
  return ctx;
}

}  // namespace

int ListOfferedDialogs(const std::string& printerName) {
  if (int rc = CheckRoot()) return rc;
  HANDLE printer = nullptr;
  if (int rc = OpenPrinterAsUser(printerName, &printer)) return rc;
  // Whether each dialog of the table is offered, judged as `ui dialog` judges it, on the document's
  // settings and on the device's.
  const DIALOG_TABLE* t = StgGetTemplateDialogTable();
  std::vector<std::string> modes(size_t(t->count));
  for (const bool device : {false, true}) {
    SETTING_CONTEXT* ctx = OpenDialogContext(printer, device);
    if (!ctx) {
      const DWORD e = GetLastError();
      ClosePrinter(printer);
      return Failed("no settings context for '" + printerName + "'" + RefusalCause(printerName, e));
    }
    for (int i = 0; i < t->count; ++i)
      if (DIALOG_DESC* d = StgFindDialog(ctx, WORD(t->rows[i].id)); d && DlgIsOffered(ctx, d, 4))
        modes[size_t(i)] += device ? " device" : " document";
    UiCloseContext(ctx);
  }
  ClosePrinter(printer);
  for (int i = 0; i < t->count; ++i)
    if (t->rows[i].name && t->rows[i].name[0])
      std::printf("%u %s%s\n", unsigned(t->rows[i].id), t->rows[i].name,
                  modes[size_t(i)].empty() ? " -" : modes[size_t(i)].c_str());
  return kExitDone;
}

int RunDialogCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0].rfind("--", 0) == 0) return UsageError(kvhost::Usage("ui"));
  std::string printerName = args[0], scriptFile, png, dir;
  char* end = nullptr;
  unsigned long dialogId = std::strtoul(args[1].c_str(), &end, 0);
  if (!end || *end || dialogId == 0 || dialogId > 0xFFFF) return UsageError(kvhost::Usage("ui"));
  bool device = false;
  unsigned long mode = 4;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--device") {
      device = true;
    } else if (i + 1 < args.size() && args[i] == "--mode") {
      mode = std::strtoul(args[++i].c_str(), &end, 0);
      if (!end || *end || mode == 0 || mode > 0xFFFF) return UsageError(kvhost::Usage("ui"));
    } else if (i + 1 < args.size() && args[i] == "--script") {
      scriptFile = args[++i];
    } else if (i + 1 < args.size() && args[i] == "--png") {
      png = args[++i];
    } else if (i + 1 < args.size() && args[i] == "--png-dir") {
      dir = args[++i];
    } else {
      return UsageError(kvhost::Usage("ui"));
    }
  }
  if (int rc = CheckRoot()) return rc;
  input::Script script;
  if (int rc = LoadUiScript(scriptFile, &script)) return rc;
  if (int rc = RefuseScriptOverwrite("ui dialog", scriptFile, script, dir, {png})) return rc;
  HANDLE printer = nullptr;
  if (int rc = OpenPrinterAsUser(printerName, &printer)) return rc;
  SETTING_CONTEXT* ctx = OpenDialogContext(printer, device);
  if (!ctx) {
    const DWORD e = GetLastError();
    ClosePrinter(printer);
    return Failed("no settings context for '" + printerName + "'" + RefusalCause(printerName, e));
  }
  const bool missing = !StgFindDialog(ctx, WORD(dialogId));
  if (missing) std::printf("the model has no dialog %lu\n", dialogId);
  // A dialog of a feature this printer lacks, or one its settings switch off, does not open: the answer
  // is that, not a failure.
  if (!missing && !DlgIsOffered(ctx, StgFindDialog(ctx, WORD(dialogId)), WORD(mode))) {
    std::printf("dialog %lu is not offered on this printer with these settings\n", dialogId);
    UiCloseContext(ctx);
    ClosePrinter(printer);
    return kExitDone;
  }

  kvp::ui::ScriptReset();
  kvp::ui::ClearLogs();
  std::string pictureNote;
  if (!png.empty()) kvp::ui::ScriptCall([&] { Picture(png, &pictureNote); });
  auto progress = std::make_shared<input::Progress>();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    progress->pictureFolder = dir;
  }
  input::Queue(script, progress);
  kvp::ui::ScriptPressCancel();  // a script that does not end the dialog cancels it
  std::vector<std::string> before = Values(ctx);
  // A script that goes on once the dialog has ended opens it again (a file saved, then loaded back).
  struct Run {
    int result;
    bool accepted;
    std::u16string kept;
    WORD offset;
  };
  std::vector<Run> runs;
  // Only a dialog that took some of the script opens again: one that ended at once (a dialog the model
  // lacks) would end at once every time, and the script would never run out.
  size_t pending = kvp::ui::ScriptPending();
  bool tookActions = false;
  do {
    ctx->work->sheet.fileDialogPath[0] = 0;
    int result = DlgOpenSubDialog(ctx, WORD(mode), WORD(dialogId), nullptr);
    const WCHAR* kept = FmLastFileDialogPath(ctx);
    runs.push_back({result, ctx->work->dialogAccepted != 0, KeptText(kept, FmGetFileNameOffset(ctx)),
                    FmGetFileNameOffset(ctx)});
    tookActions = kvp::ui::ScriptPending() < pending;
    pending = kvp::ui::ScriptPending();
  } while (!missing && tookActions && runs.back().result >= 0 && pending > 1 && kvp::ui::ScriptErrors().empty());
  const int result = runs.back().result;
  std::vector<std::string> after = Values(ctx);
  std::string failure = input::Failure(*progress);
  kvp::ui::ScriptReset();

  if (!pictureNote.empty()) std::printf("%s\n", pictureNote.c_str());
  for (const std::string& n : progress->notes) std::printf("%s\n", n.c_str());
  for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog())
    std::printf("message box: %s | %s -> %d\n", kvp::ToUtf8(m.caption).c_str(), kvp::ToUtf8(m.text).c_str(), m.answer);
  for (const Run& r : runs) {
    std::printf("dialog %lu: result %d, %s\n", dialogId, r.result,
                r.result < 0 ? "failed" : r.accepted ? "accepted" : "rolled back");
    if (!r.kept.empty())
      std::printf("file dialog kept: %s (first name at %u)\n", kvp::ToUtf8(r.kept).c_str(), unsigned(r.offset));
  }
  int changed = 0;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    std::printf("%s: %s -> %s\n", SettingName(ctx, ctx->dictionary->rows[i]).c_str(), before[i].c_str(), after[i].c_str());
    ++changed;
  }
  if (!changed) std::printf("no setting changed\n");
  UiCloseContext(ctx);
  ClosePrinter(printer);
  if (missing) return Failed("the model has no dialog " + std::to_string(dialogId));
  if (!failure.empty() && scriptFile.empty())
    return Failed("the dialog asked for input, and no --script FILE gives it (" + failure + ")");
  if (!failure.empty()) return Failed(scriptFile + ": " + failure);
  if (pictureNote.rfind("cannot", 0) == 0) return Failed(pictureNote);
  return result < 0 ? kExitFailed : kExitDone;
}

}  // namespace kvhost
