// kvhost ui document|device PRINTER: the document sheet (DocumentPropertiesW with a prompt, as an
// application asks for it) or the device sheet (PrinterProperties, as the printers folder asks for it),
// run headless and driven by an input script. Prints the pages the sheet got, every message box shown,
// how the sheet ended, and for the document sheet the settings that changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "input_script.h"
#include "kvplat/devmode.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/module.h"
#include "kvplat/propsheet.h"
#include "kvplat/root.h"
#include "kvplat/security.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"
#include "setting_text.h"

namespace kvhost {

namespace {

namespace fs = std::filesystem;


// How this program's own sheet ended: -2 when no sheet ended during the call, else the answer of the last
// sheet the call ran (1 OK, 0 cancelled, -1 failed). The platform keeps the end of every sheet of this
// process; the service's call log, which other programs on the same root write to at the same moment and
// which may not be writable at all, is no place to learn it from.
int SheetEnd() {
  const std::vector<INT_PTR> ends = kvp::ui::SheetEndLog();
  return ends.empty() ? -2 : int(ends.back());
}

// Runs the message queue dry without taking scripted actions (a filtered peek never takes one).
void Pump() {
  MSG m;
  for (int i = 0; i < 10000 && PeekMessageW(&m, nullptr, 1, 0xFFFFFFFFu, PM_REMOVE); ++i) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

struct Shown {
  std::vector<int> pages;
  std::vector<std::string> pictures;
  std::string error;
};

// At the sheet's first wait: the pages it got, and a picture of each as it first shows it; the page in
// front stays in front. False while no sheet waits (a message box of the driver's before the sheet).
bool LookAtSheet(const std::string& dir, Shown* shown) {
  HWND sheet = GetActiveWindow();
  shown->pages = kvp::ui::SheetPageIds(sheet);
  if (shown->pages.empty()) return false;
  if (dir.empty()) return true;
  std::error_code ec;
  fs::create_directories(dir, ec);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  LRESULT front = tab ? SendMessageW(tab, TCM_GETCURSEL, 0, 0) : 0;
  for (size_t i = 0; i < shown->pages.size(); ++i) {
    SendMessageW(sheet, PSM_SETCURSEL, WPARAM(i), 0);
    Pump();
    kvp::ui::Picture pic;
    std::string png = (fs::path(dir) / (std::to_string(shown->pages[i]) + ".png")).string(), error;
    if (!kvp::ui::DrawWindow(sheet, &pic) || !kvp::ui::WritePng(pic, png, &error)) {
      if (shown->error.empty()) shown->error = "cannot write " + png + (error.empty() ? "" : ": " + error);
      continue;
    }
    shown->pictures.push_back(png + " (" + std::to_string(pic.width) + " x " + std::to_string(pic.height) + ")");
  }
  SendMessageW(sheet, PSM_SETCURSEL, WPARAM(front < 0 ? 0 : front), 0);
  Pump();
  return true;
}

struct Field {
  const char* name;
  size_t offset, size;
};
#define KV_FIELD(f) {#f, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f)}
constexpr Field kFields[] = {KV_FIELD(dmOrientation), KV_FIELD(dmPaperSize),    KV_FIELD(dmPaperLength),
                             KV_FIELD(dmPaperWidth),  KV_FIELD(dmScale),        KV_FIELD(dmCopies),
                             KV_FIELD(dmDefaultSource), KV_FIELD(dmPrintQuality), KV_FIELD(dmColor),
                             KV_FIELD(dmDuplex),      KV_FIELD(dmYResolution),  KV_FIELD(dmCollate),
                             KV_FIELD(dmMediaType)};
#undef KV_FIELD

long FieldValue(const std::vector<BYTE>& dm, const Field& f) {
  if (dm.size() < f.offset + f.size) return 0;
  if (f.size == 2) {
    int16_t v;
    std::memcpy(&v, dm.data() + f.offset, 2);
    return v;
  }
  int32_t v;
  std::memcpy(&v, dm.data() + f.offset, 4);
  return v;
}

// The lines "FIELD: OLD -> NEW" of the public fields that differ between two DEVMODEs, then those of the
// driver's own settings by name.
std::vector<std::string> ChangedFields(const std::vector<BYTE>& before, const std::vector<BYTE>& after) {
  std::vector<std::string> lines;
  for (const Field& f : kFields)
    if (FieldValue(before, f) != FieldValue(after, f))
      lines.push_back(std::string(f.name) + ": " + std::to_string(FieldValue(before, f)) + " -> " +
                      std::to_string(FieldValue(after, f)));
  for (const kvhost::SettingChange& c : kvhost::DevmodeChanges(before, after, sizeof(DEVMODEW)))
    lines.push_back(c.name + ": " + c.before + " -> " + c.after);
  return lines;
}

// The DEVMODE the sheet wrote into the caller's buffer: its size and private part as it says.
std::vector<BYTE> Written(const std::vector<BYTE>& buffer) {
  const DEVMODEW* dm = reinterpret_cast<const DEVMODEW*>(buffer.data());
  size_t bytes = std::min(buffer.size(), size_t(dm->dmSize) + dm->dmDriverExtra);
  return std::vector<BYTE>(buffer.begin(), buffer.begin() + std::ptrdiff_t(bytes));
}

// The printer's DEVMODE (its stored document settings), empty when it has none.
std::vector<BYTE> PrinterDevmode(HANDLE printer) {
  DWORD need = 0;
  GetPrinterW(printer, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  if (!need || !GetPrinterW(printer, 2, info.data(), need, &need)) return {};
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  if (!dm) return {};
  size_t bytes = size_t(dm->dmSize) + dm->dmDriverExtra;
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(p, p + bytes);
}

int RunSheet(bool document, const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return UsageError(kvhost::Usage("ui"));
  std::string printerName = args[0], scriptFile, out, dir;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i + 1 < args.size() && args[i] == "--script") scriptFile = args[++i];
    else if (i + 1 < args.size() && args[i] == "--png-dir") dir = args[++i];
    else if (document && i + 1 < args.size() && args[i] == "--out") out = args[++i];
    else return UsageError(kvhost::Usage("ui"));
  }
  if (int rc = CheckRoot()) return rc;
  input::Script script;
  if (int rc = LoadUiScript(scriptFile, &script)) return rc;
  if (int rc = RefuseScriptOverwrite(document ? "ui document" : "ui device", scriptFile, script, dir, {out})) return rc;
  HANDLE printer = nullptr;
  if (int rc = OpenPrinterAsUser(printerName, &printer)) return rc;
  // The sheet shows the driver's defaults where its settings file cannot be read; the user is told.
  if (const std::string fault = DriverIniFault(printerName); !fault.empty())
    std::fprintf(stderr, "kvhost: warning: %s; the sheet shows the driver's defaults for its presets, stamps and "
                         "custom sizes, and can store none\n", fault.c_str());
  std::u16string name = kvp::FromUtf8(printerName);
  std::vector<BYTE> in = document ? PrinterDevmode(printer) : std::vector<BYTE>{};
  std::vector<BYTE> outDm(std::max<size_t>(in.size(), 4096), 0);

  kvp::ui::ScriptReset();
  kvp::ui::ClearLogs();
  Shown shown;
  auto progress = std::make_shared<input::Progress>();
  progress->pictureFolder = dir;  // the script's pictures go with the pages' own, and only when asked
  // The sheet is looked at when it first waits: before the script's first action, or before a later one
  // when a notice of the driver's came first.
  bool looked = false;
  progress->waiting = [&] { looked = looked || LookAtSheet(dir, &shown); };
  kvp::ui::ScriptCall([&] { progress->waiting(); });
  // Each apply of the document sheet writes the caller's buffer: the settings it changed since the
  // sheet opened or since the apply before are noted.
  std::vector<BYTE> lastApplied = in;
  if (document)
    progress->applied = [&outDm, &lastApplied, notes = &progress->notes](int line) {
      std::vector<BYTE> now = Written(outDm);
      std::string head = "apply (line " + std::to_string(line) + "): ";
      std::vector<std::string> lines = ChangedFields(lastApplied, now);
      if (lines.empty()) notes->push_back(head + "no setting changed");
      for (const std::string& l : lines) notes->push_back(head + l);
      lastApplied = std::move(now);
    };
  input::Queue(script, progress);
  kvp::ui::ScriptPressCancel();  // a script that does not end the sheet cancels it
  LONG answer = 0;
  DWORD error = ERROR_SUCCESS;
  if (document) {
    DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
    answer = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(outDm.data()),
                                 in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
  } else {
    // Through the spooler, as the printers folder calls it: this program links the interface library
    // too, and its export of the same name would run this program's copy of it, which no load entry
    // prepared: the sheet would run without the library's own builds, its feature modules among them.
    using PrinterPropertiesFn = BOOL (*)(HWND, HANDLE);
    auto spooler = reinterpret_cast<PrinterPropertiesFn>(
        GetProcAddress(LoadLibraryW(u"winspool.drv"), "PrinterProperties"));
    answer = spooler && spooler(nullptr, printer) ? 1 : 0;
  }
  if (answer < 0 || (!document && !answer)) error = GetLastError();
  std::string failure = input::Failure(*progress);
  kvp::ui::ScriptReset();

  std::printf("pages:");
  for (int id : shown.pages) std::printf(" %d", id);
  std::printf("%s\n", shown.pages.empty() ? " none" : "");
  for (const std::string& p : shown.pictures) std::printf("wrote %s\n", p.c_str());
  for (const std::string& n : progress->notes) std::printf("%s\n", n.c_str());
  for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog())
    std::printf("message box: %s | %s -> %d\n", kvp::ToUtf8(m.caption).c_str(), kvp::ToUtf8(m.text).c_str(), m.answer);
  const int end = SheetEnd();
  const int code = end >= 0 ? kExitDone : kExitFailed;
  if (end == 1) {
    std::printf("sheet: OK\n");
  } else if (end == 0) {
    std::printf("sheet: cancelled\n");
  } else {
    DWORD why = error ? error : GetLastError();
    std::printf("sheet: failed (%s)\n", why ? DriverErrorCause(printerName, why).c_str() : "the driver gave no error");
  }
  if (document) {
    std::printf("answer: %ld (%s)\n", (long)answer, answer == IDOK ? "IDOK" : answer == IDCANCEL ? "IDCANCEL" : "failed");
    if (answer == IDCANCEL) std::printf("no setting changed\n");
    if (answer == IDOK) {
      outDm = Written(outDm);
      std::vector<std::string> lines = ChangedFields(in, outDm);
      for (const std::string& l : lines) std::printf("%s\n", l.c_str());
      if (lines.empty()) std::printf("no setting changed\n");
      if (!out.empty()) {
        std::string error;
        if (!WriteOutputFile(out, outDm.data(), outDm.size(), &error)) return Failed(error);
        std::printf("wrote %s (%zu bytes)\n", out.c_str(), outDm.size());
      }
    }
  }
  ClosePrinter(printer);
  if (!shown.error.empty()) return Failed(shown.error);
  if (!failure.empty() && scriptFile.empty())
    return Failed("the sheet asked for input, and no --script FILE gives it (" + failure +
                  "); give the user's actions in a script, such as hosts/kvhost/samples/ui/first-open.txt");
  if (!failure.empty()) return Failed(scriptFile + ": " + failure);
  return code;
}

}  // namespace

int RunDocumentSheet(const std::vector<std::string>& args) { return RunSheet(true, args); }

std::vector<std::string> SheetArguments(const std::string& printer, const std::vector<std::string>& rest,
                                        const std::string& drop) {
  std::vector<std::string> out{printer};
  for (const std::string& a : rest)
    if (a != drop) out.push_back(a == "--pictures" ? "--png-dir" : a);
  return out;
}
int RunDeviceSheet(const std::vector<std::string>& args) { return RunSheet(false, args); }

int LoadUiScript(const std::string& file, input::Script* out) {
  if (file.empty()) return kExitDone;
  std::string text, error;
  if (!ReadHostFile(file, kInputScriptInput, &text, &error)) return Failed(error);
  if (!input::Parse(text, out, &error)) return Failed(file + ": " + error);
  return kExitDone;
}

int RefuseScriptOverwrite(const std::string& command, const std::string& scriptFile, const input::Script& script,
                          const std::string& pictureFolder, std::vector<std::string> outputs) {
  // A picture is named as its line writes it, inside the picture folder; without a folder the line writes
  // nothing, and a name that is the script is refused all the same, as the script's own mistake.
  for (const input::Action& a : script.actions)
    if (a.verb == "picture" && !a.args.empty())
      outputs.push_back(pictureFolder.empty() ? a.args[0] : input::PictureFile(pictureFolder, a.args[0]));
  for (const std::string& out : outputs)
    if (int rc = RefuseOutputOverInput(command, out, {scriptFile})) return rc;
  return kExitDone;
}

int OpenPrinterAsUser(const std::string& name, void** printer) {
  std::u16string wide = kvp::FromUtf8(name);
  PRINTER_DEFAULTSW most{nullptr, nullptr, DWORD(MAXIMUM_ALLOWED)};
  if (OpenPrinterW(wide.data(), printer, &most)) return kExitDone;
  DWORD e = GetLastError();
  std::string code = " (" + PrinterErrorCause(name, e) + ")";
  // A spooler record this user may not read is a read that failed, not rights to the printer refused.
  std::string record;
  if (e == ERROR_ACCESS_DENIED && kvp::SplPrinterRecordFault(wide, &record).empty())
    return Failed("access denied to printer '" + name + "'" + code);
  if (e == ERROR_INVALID_PRINTER_NAME) return Failed("no printer '" + name + "'" + code);
  return Failed("cannot open printer '" + name + "'" + code);
}

}  // namespace kvhost
