// kvhost: stands in for the programs that drive the driver set (spooler, application, graphics engine,
// status monitor) on a machine root.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "host_io.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "driverdata/img_image.h"
#include "kvdrvexc.h"
#include "kvsetup/driver_set.h"
#include "kvsetup/replace_file.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/codepage.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "manual.h"

namespace kvhost {
namespace {
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> m;
  return m;
}
std::string g_root;

// The overview: each command's synopsis from its section of the manual, and the exit codes.
void PrintHelp(FILE* to) {
  std::fprintf(to, "usage: kvhost [--root DIR] COMMAND [ARGS]\n"
                   "       kvhost --help | --version\n"
                   "Drives the printer driver set on a machine root (default $KV_MACHINE_ROOT, else ./machine).\n"
                   "Only 'machine init' and 'setup' create a machine root; every other command refuses a folder\n"
                   "that is not one.\n\ncommands:\n");
  for (auto& [name, c] : Commands()) {
    std::vector<std::string> lines = kvman::Synopsis(name);
    if (lines.empty()) std::fprintf(to, "  kvhost %s (no section in the manual)\n", name.c_str());
    for (const std::string& l : lines) std::fprintf(to, "  %s\n", l.c_str());
  }
  std::string codes = kvman::Section("Exit codes");
  codes = codes.substr(codes.find('\n') + 1);  // the heading becomes the overview's own
  std::fprintf(to, "\nexit codes:\n%s\nkvhost COMMAND --help, or kvhost help COMMAND, prints that command's manual;\n"
                   "kvhost --version names the model, the driver data version and the driver API versions.\n",
               codes.c_str());
}

// A command's section of the manual: kExitDone, or kExitUsage for a command without one.
int PrintCommandHelp(const std::string& name) {
  std::string text = Commands().count(name) ? kvman::Section(name) : std::string();
  if (text.empty()) return UsageError("no command '" + name + "' (see kvhost --help)");
  std::fputs(text.c_str(), stdout);
  return kExitDone;
}

bool IsMachineRoot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  return fs::is_regular_file(fs::path(dir) / "machine.ini", ec) && fs::is_directory(fs::path(dir) / "spool", ec) &&
         fs::is_directory(fs::path(dir) / "registry", ec);
}
}  // namespace

int RunChanging(const std::function<int()>& run, const char* unchanged) {
  const DWORD begun = kvp::ChangesBegin();
  // A change set that could not take its turn (a folder or a pipe where its lock file belongs) is no set
  // to run without: the command would change the root beside another one's changes, with nothing to give
  // back. One this thread has open already keeps this command's changes within it.
  if (begun != ERROR_SUCCESS && begun != ERROR_INVALID_FUNCTION) {
    std::fprintf(stderr, "kvhost: the command cannot take its turn at the machine root (%s); nothing was changed\n",
                 ErrorCause(begun).c_str());
    return kExitFailed;
  }
  const bool keeping = begun == ERROR_SUCCESS;
  const int rc = run();
  const kvp::ChangesEnded ended = keeping ? kvp::ChangesEnd(rc != kExitDone) : kvp::ChangesEnded{};
  if (rc == kExitFailed && keeping && !ended.changed && unchanged) std::fprintf(stderr, "kvhost: %s\n", unchanged);
  if (rc == kExitDone || !ended.changed) return rc;
  const auto named = [](const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + path;
    return list;
  };
  if (ended.notGivenBack.empty() && ended.leftAsChanged.empty()) {
    if (ended.givenBackByKey.empty())
      std::fprintf(stderr, "kvhost: the changes made before the failure were given back: the machine root is as it "
                           "was\n");
    else
      std::fprintf(stderr, "kvhost: the changes made before the failure were given back: the machine root is as it "
                           "was but for what another program changed in %s while this command ran, which stays\n",
                   named(ended.givenBackByKey).c_str());
    return rc;
  }
  std::vector<std::string> kept = ended.notGivenBack;
  kept.insert(kept.end(), ended.leftAsChanged.begin(), ended.leftAsChanged.end());
  std::fprintf(stderr, "kvhost: the changes made before the failure were given back but for %s\n", named(kept).c_str());
  // A file another program changed after this command wrote it holds both changes: giving it back would
  // undo the other program's.
  if (!ended.leftAsChanged.empty())
    std::fprintf(stderr, "kvhost: %s %s left as another program changed %s while this command ran\n",
                 named(ended.leftAsChanged).c_str(), ended.leftAsChanged.size() == 1 ? "was" : "were",
                 ended.leftAsChanged.size() == 1 ? "it" : "them");
  // A profile given back key by key is not as it was either: it holds what the other program changed.
  if (!ended.givenBackByKey.empty())
    std::fprintf(stderr, "kvhost: this command's keys in %s were given back one by one; what another program "
                         "changed there while this command ran stays\n",
                 named(ended.givenBackByKey).c_str());
  return rc;
}

bool Register(const Command& c) {
  Commands()[c.name] = c;
  return true;
}
const std::string& RootOption() { return g_root; }

// A value of machine.ini as a message names it: whole when it is short, else its start and its length,
// so a value of any size costs the message a line.
std::string ValueNamed(const std::string& value) {
  constexpr size_t kWhole = 200, kStart = 60;
  if (value.size() <= kWhole) return Shown(value);
  size_t cut = kStart;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return Shown(value.substr(0, cut)) + "... (a value of " + std::to_string(value.size()) + " bytes)";
}

// Says, once a run, which values of the machine's profile its switches refuse: each is read as its
// default, and an operator who wrote it by hand should know it did not take. A profile that is not read
// at all (past its bound, or not a file) is said the same way.
void SaySetAsideValues() {
  static bool said = false;
  if (said) return;
  said = true;
  if (const std::string why = kvp::ProfileUnreadCause(); !why.empty())
    std::fprintf(stderr, "kvhost: %s is not read (%s): every switch takes its default\n", kvp::ProfilePath().c_str(),
                 why.c_str());
  for (const kvp::ProfileSetAside& v : kvp::ProfileSetAsideValues())
    if (v.repeated)
      std::fprintf(stderr, "kvhost: %s: %s=%s is not read: %s is given on an earlier line too, and its first line "
                           "(%s=%s) decides; remove one of them\n",
                   kvp::ProfilePath().c_str(), v.key.c_str(), ValueNamed(v.value).c_str(), v.key.c_str(),
                   v.key.c_str(), ValueNamed(v.first).c_str());
    else
      std::fprintf(stderr, "kvhost: %s: %s=%s is set aside and its default used: %s takes %s\n",
                   kvp::ProfilePath().c_str(), v.key.c_str(), ValueNamed(v.value).c_str(), v.key.c_str(),
                   v.form.c_str());
}

int CheckRoot() {
  if (IsMachineRoot(kvp::MachineRoot())) {
    SaySetAsideValues();
    return kExitDone;
  }
  const std::string& r = kvp::MachineRoot();
  // Something other than a file in the place of the machine's profile is named: set-up refuses it too, so
  // sending the user there would only send them back.
  const std::string ini = r + "/machine.ini";
  struct stat st;
  if (::lstat(ini.c_str(), &st) == 0 && (::stat(ini.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    const std::string broken = kvp::BrokenLinkWords(ini);
    const std::string why = !broken.empty() ? broken : kvp::ErrorCauseText(kvp::NotAFileOf(ini, st.st_mode));
    return Failed((g_root.empty() ? "" : "--root ") + r + " is not a machine root: its profile machine.ini cannot be "
                  "read (" + why + ")");
  }
  // A folder of the root that is a link that cannot be followed (to nothing, or into a loop of links) is
  // named: set-up refuses to make the root through it.
  for (const char* folder : {"spool", "registry"}) {
    if (const std::string words = kvp::BrokenLinkWords(r + "/" + folder); !words.empty())
      return Failed((g_root.empty() ? "" : "--root ") + r + " is not a machine root: " + words);
  }
  return Failed((g_root.empty() ? "" : "--root ") + r + " is not a machine root; create one with 'kvhost setup --root " +
                r + "' or 'kvhost machine init " + r + "'");
}

int MakeMachineRoot(const std::string& root) {
  std::string inTheWay;
  const DWORD e = kvp::InitMachineRoot(root, &inTheWay);
  if (e == ERROR_SUCCESS) return kExitDone;
  if (e == ERROR_DIRECTORY && !inTheWay.empty())
    return Failed("cannot create the machine root " + root + ": " +
                  (inTheWay == root ? std::string("a file of that name is in the way; move or remove it")
                                    : kvp::FileInTheWayWords(inTheWay)) +
                  ", or name another folder");
  return Failed("cannot create the machine root " + root + " (" + ErrorCause(e) + ")");
}

// A failure's message repeats names and arguments from outside: none reaches the terminal raw.
int Failed(const std::string& text) {
  std::fprintf(stderr, "kvhost: %s\n", Shown(text, Breaks::kKept).c_str());
  return kExitFailed;
}
int UsageError(const std::string& text) {
  std::fprintf(stderr, "kvhost: %s\n", Shown(text, Breaks::kKept).c_str());
  return kExitUsage;
}

std::string Usage(const char* command) {
  std::string text;
  for (const std::string& l : kvman::Synopsis(command)) text += (text.empty() ? "usage: " : "\n       ") + l;
  return text + "\n(kvhost help " + command + " tells more)";
}

std::string ErrorCause(unsigned long error) {
  // A spooler record of a driver that cannot be read is named with its path and remedy: every printer of the
  // driver fails alike.
  if (error == ERROR_INVALID_DATA || error == ERROR_READ_FAULT || error == ERROR_FILE_TOO_LARGE) {
    std::u16string driver;
    std::string path;
    if (const std::string fault = kvp::SplDamagedDriverRecord(&driver, &path); !fault.empty()) {
      std::error_code ec;
      return "error " + std::to_string(error) + ": the spooler's record of the driver '" + kvp::ToUtf8(driver) + "', " +
             path + ", cannot be read: " + fault + "; " +
             (std::filesystem::is_directory(path, ec) ? "move the folder out of its way, then " : "") +
             (kvp::WEqualI(driver, kvsetup::kModelDriverName)
                  ? std::string("run kvhost setup, which registers the driver anew")
                  : "register the driver '" + kvp::ToUtf8(driver) + "' anew") +
             " (its printers and their settings are kept)";
    }
  }
  // The words come from the platform's one table, which the driver's dialogs read as well; a damaged
  // registry file, a file or folder in the way of what the root needs, and a pipe, device or folder that a
  // spooler's file could not be read from (a read fault), are named there, whichever call met them.
  // A library's own code (the status library's) is numbered in hex, as its readers know it.
  const std::string words = error <= 0xFFFFFFFFul ? kvp::ErrorCauseText(DWORD(error)) : std::string();
  return "error " + (error <= 0xFFFFFFFFul ? kvp::ErrorNumber(DWORD(error)) : std::to_string(error)) + ": " +
         (words.empty() ? "a cause this system has no words for" : words);
}

namespace {
bool DeniedReading(const std::string& path);
}  // namespace

std::string PrinterErrorCause(const std::string& printerName, unsigned long error) {
  if (error != ERROR_INVALID_DATA && error != ERROR_READ_FAULT && error != ERROR_FILE_TOO_LARGE &&
      error != ERROR_ACCESS_DENIED)
    return ErrorCause(error);
  std::string path;
  const std::string fault = kvp::SplPrinterRecordFault(kvp::FromUtf8(printerName), &path);
  if (fault.empty()) return ErrorCause(error);
  return "error " + std::to_string(error) + ": " + UnreadablePrinterRecord(printerName, path, fault);
}

std::string UnreadablePrinterRecord(const std::string& printerName, const std::string& path, const std::string& fault) {
  const std::string record =
      "the spooler's record of " + (printerName.empty() ? "a printer" : "the printer '" + printerName + "'") + ", " +
      path + ", cannot be read";
  // A record this user may not read is whole: made anew, the printer would lose its settings for nothing.
  if (DeniedReading(path))
    return record + " by this user (access denied); an administrator must let the printer's users read it";
  const std::string remedy =
      printerName.empty()
          ? "move the file out of the printers' folder, then add the printer anew with kvhost printer add NAME "
            "--driver DRIVER"
      : kvp::WEqualI(kvp::FromUtf8(printerName), kvsetup::kModelDriverName)
          ? "run kvhost setup, which makes the printer anew"
          : "run kvhost printer remove '" + printerName + "', then kvhost printer add '" + printerName +
                "' --driver DRIVER to make the printer anew";
  return record + ": " + fault + "; " + remedy + " (the settings and jobs the record held are lost with it)";
}

namespace {
// The files a printer's driver names (data file, graphics library, interface library) as machine paths;
// false when the printer or its driver cannot be read.
struct DriverFiles {
  std::string data, graphics, interface;
};
bool DriverFilesOf(const std::string& printerName, DriverFiles* files) {
  std::u16string name = kvp::FromUtf8(printerName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  const bool read = needed && GetPrinterDriverW(printer, nullptr, 2, buf.data(), needed, &needed);
  ClosePrinter(printer);
  if (!read) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
  auto text = [](LPCWSTR p) { return p ? kvp::ToUtf8(kvp::WView(p)) : std::string(); };
  *files = {text(info->pDataFile), text(info->pDriverPath), text(info->pConfigFile)};
  return true;
}

}  // namespace

std::string DriverDataFile(const std::string& printerName) {
  DriverFiles files;
  return DriverFilesOf(printerName, &files) ? files.data : std::string();
}

namespace {
// The printer's driver data file when it is not there at all (no entry of its name on the root): a call
// that fails for want of it is told so, whatever error the library answered.
std::string MissingDataFile(const std::string& printerName) {
  DriverFiles files;
  std::string host;
  struct stat st;
  if (!DriverFilesOf(printerName, &files) || files.data.empty() || !HostPathOf(files.data, &host) ||
      ::lstat(host.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
    return "";
  return files.data;
}

// Whether this user is denied reading a file that is there (a machine path): the file's own permissions
// or a folder on its way.
bool DeniedReading(const std::string& path) {
  std::string host;
  struct stat st;
  if (path.empty() || !HostPathOf(path, &host)) return false;
  if (::stat(host.c_str(), &st) != 0) return errno == EACCES;
  // A folder, a pipe or a device is not a matter of rights, and is named by its kind: it is not opened
  // here (the open of a pipe would wait for its writer).
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == EACCES;
}

constexpr char kRecordDenied[] = "not readable by this user (access denied)";

}  // namespace

std::string RecordFault(const std::string& printerName, const std::string& data, std::string* record) {
  WCHAR path[260];
  const std::u16string wdata = kvp::FromUtf8(data);
  ImgMakeRecordPath(path, wdata.c_str());
  std::string host;
  if (!path[0] || !HostPathOf(kvp::ToUtf8(kvp::WView(path)), &host)) return "";
  *record = kvp::ToUtf8(kvp::WView(path));
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    std::u16string name = kvp::FromUtf8(printerName);
    HANDLE printer = nullptr;
    DWORD type = 0, needed = 0;
    bool due = false;  // set-up kept the printer's model, and with it the record
    if (OpenPrinterW(name.data(), &printer, nullptr)) {
      const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kDataFileModelValue), &type, nullptr, 0, &needed);
      due = rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && needed > 0);
      ClosePrinter(printer);
    }
    return due ? "missing" : "";
  }
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (DeniedReading(*record)) return kRecordDenied;
  DATA_FILE_RECORD r{};
  std::string bytes, why;
  if (!S_ISREG(st.st_mode) || !ReadHostFile(host, kvio::Bound{"a record", sizeof r}, &bytes, &why) ||
      bytes.size() != sizeof r || bytes.compare(0, sizeof r.tag, kDataFileRecordTag, sizeof r.tag) != 0)
    return "damaged";
  return "";
}

namespace {
// A file of the printer's driver this user may not read, in words: the data file, or the record set-up keeps
// beside it, without which the data file cannot be told whole; "" when neither is so. A call denied access
// for want of it is told which file.
std::string UnreadableDriverFile(const std::string& printerName) {
  DriverFiles files;
  if (!DriverFilesOf(printerName, &files) || files.data.empty()) return "";
  const std::string remedy = "; an administrator must let the driver's users read it";
  if (DeniedReading(files.data))
    return "the driver data file " + files.data + " cannot be read by this user (access denied)" + remedy;
  std::string record;
  if (RecordFault(printerName, files.data, &record) == kRecordDenied)
    return "the record " + record + " of the driver data file " + files.data + " (its length and digest, kept by " +
           "set-up) is " + kRecordDenied + ", so the data file cannot be told whole" + remedy;
  return "";
}

// The words of a missing data file, after the error number when the library answered the missing file's.
std::string MissingDataFileCause(unsigned long error, const std::string& file) {
  const bool named = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return (named ? "error " + std::to_string(error) + ": " : std::string()) + "the driver data file " + file +
         " is missing; run kvhost setup to install it again, or kvhost printer add PRINTER --driver DRIVER --data "
         "FILE to install a data file of your own";
}
}  // namespace

std::string DriverErrorCause(const std::string& printerName, unsigned long error, DriverPart part) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    if (const std::string missing = MissingDataFile(printerName); !missing.empty())
      return MissingDataFileCause(error, missing);
  if (error == ERROR_ACCESS_DENIED)
    if (const std::string unreadable = UnreadableDriverFile(printerName); !unreadable.empty())
      return "error " + std::to_string(error) + ": " + unreadable;
  const bool damaged = error == ERROR_FILE_CORRUPT;
  // The spooler answers an interface library it cannot load as an unknown driver: with the driver's
  // record still there, it is the library that is at fault.
  const bool unknown = error == ERROR_UNKNOWN_PRINTER_DRIVER && part == DriverPart::kInterface;
  const bool unloadable = error == ERROR_MOD_NOT_FOUND || error == ERROR_BAD_FORMAT || error == ERROR_PROC_NOT_FOUND;
  const bool resources = error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                         error == ERROR_RESOURCE_NAME_NOT_FOUND;
  // Any other cause is the printer's when its spooler record cannot be read (the call could not open it).
  if (!damaged && !unloadable && !unknown && !resources) return PrinterErrorCause(printerName, error);
  std::string file;
  if (DriverFiles files; DriverFilesOf(printerName, &files)) {
    file = damaged ? files.data : part == DriverPart::kGraphics ? files.graphics : files.interface;
    if (!file.empty()) file += " ";
  }
  if ((unknown || resources) && file.empty()) return PrinterErrorCause(printerName, error);
  std::string text = "error " + std::to_string(error) + ": ";
  if (resources) {
    // The interface library lies in the driver folder beside the resource libraries set-up installs.
    std::string libraries;
    for (const kvsetup::ModuleFile& m : kvsetup::kModules)
      if (m.part == kvsetup::kModelFiles) libraries += std::string(libraries.empty() ? "" : ", ") + m.registered;
    const size_t slash = file.rfind('\\');
    return text + "a resource library of the driver in " + (slash == std::string::npos ? file : file.substr(0, slash)) +
           " (" + libraries + ") " +
           (error == ERROR_RESOURCE_DATA_NOT_FOUND ? "holds no resources (damaged, or not a resource library)"
                                                   : "lacks a resource the driver needs") +
           "; run kvhost setup to install it again";
  }
  // The record beside the data file, which set-up writes, is part of the installation: a record that is
  // gone or damaged is named for what it is, as the data file would be.
  std::string record, fault;
  if (damaged && !file.empty()) fault = RecordFault(printerName, file.substr(0, file.size() - 1), &record);
  if (!fault.empty())
    return text + "the record " + record + " of the driver data file " + file + "(its length and digest, kept by " +
           "set-up) is " + fault + ", so the data file cannot be told whole; run kvhost setup to install the data " +
           "file and its record again, or kvhost printer add PRINTER --driver DRIVER --data FILE to install a data " +
           "file of your own";
  if (damaged)
    return text + "the driver data file " + file +
           "is damaged (empty, a folder, not a driver data file, cut short, rules that repeat a number, another "
           "model's, or changed since set-up installed it); run kvhost setup to install it again, or kvhost printer add PRINTER --driver DRIVER --data FILE "
           "to install a data file of your own";
  const std::string library = std::string("the driver's ") + (part == DriverPart::kGraphics ? "graphics" : "interface") +
                              " library " + file + "cannot be loaded";
  // A link on the library's way that cannot be followed (its folder or the library itself, leading to
  // nothing or into a loop) is named: set-up refuses to write through it, so sending the user there alone would only send them back.
  if (std::string host; !file.empty() && HostPathOf(file.substr(0, file.size() - 1), &host))
    if (const std::string words = kvp::BrokenLinkOnTheWayWords(host); !words.empty())
      return text + library + ": " + words + "; run kvhost setup to install it again";
  return text + library + " (missing, damaged or not a library of this driver); run kvhost setup to install it again";
}

std::string RefusalCause(const std::string& printerName, unsigned long error) {
  if (const std::string missing = MissingDataFile(printerName); !missing.empty())
    return " (" + MissingDataFileCause(error, missing) + ")";
  // A registry that cannot be read is named with its remedy by ErrorCause, whatever refused.
  const bool driverFiles = error == ERROR_FILE_CORRUPT || error == ERROR_RESOURCE_DATA_NOT_FOUND ||
                           error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_NAME_NOT_FOUND ||
                           error == ERROR_BADDB;
  if (driverFiles || (error == ERROR_ACCESS_DENIED && !UnreadableDriverFile(printerName).empty()))
    return " (" + DriverErrorCause(printerName, error) + ")";
  // A damaged spooler record of the driver, or a file in a folder's place, that the call met and that is
  // still so: named, as any call on the printer fails alike while it lasts.
  const bool record = (error == ERROR_INVALID_DATA || error == ERROR_READ_FAULT || error == ERROR_FILE_TOO_LARGE) &&
                      [] {
                        std::u16string driver;
                        std::string path;
                        return !kvp::SplDamagedDriverRecord(&driver, &path).empty();
                      }();
  const bool inTheWay = error == ERROR_DIRECTORY && !kvp::FileInTheWay().empty();
  return record || inTheWay ? " (" + ErrorCause(error) + ")" : std::string();
}

namespace {
// Whether the code page holds the characters: they come back the same from their bytes. The conversion
// asks for no flags and no default character, which every code page takes (UTF-8 refuses both); a
// character a code page lacks comes back as its default character or a best fit, and a lone surrogate
// as the replacement character.
bool CodePageHolds(const char16_t* chars, int n, unsigned codePage) {
  char bytes[16];
  const int size = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(chars), n, bytes, int(sizeof bytes),
                                       nullptr, nullptr);
  WCHAR back[8];
  const int got = size > 0 ? MultiByteToWideChar(codePage, 0, bytes, size, back, int(std::size(back))) : 0;
  return got == n && std::equal(chars, chars + n, back);
}
}  // namespace

std::string CharactersOutside(const std::string& text, unsigned codePage) {
  const std::u16string wide = kvp::FromUtf8(text);
  std::string outside;
  size_t named = 0;
  for (size_t i = 0; i < wide.size();) {
    // One character at a time, a surrogate pair as one.
    const size_t n = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() ? 2 : 1;
    if (!CodePageHolds(wide.data() + i, int(n), codePage)) {
      if (named < 5) outside += std::string(outside.empty() ? "" : ", ") + kvp::ToUtf8(wide.substr(i, n));
      else if (named == 5) outside += ", ...";
      ++named;
    }
    i += n;
  }
  return outside;
}

bool ApiPrinterName(const std::string& printerName, const std::string& refused, std::string* ansiName,
                    std::string* error) {
  const std::string outside = CharactersOutside(printerName, GetACP());
  if (outside.empty() && kvp::WideToAnsi(kvp::FromUtf8(printerName), ansiName)) return true;
  *error = refused + " on '" + printerName + "': its name holds characters the machine's code page (" +
           std::to_string(GetACP()) + ") cannot hold (" + outside + "), in which the driver API takes a printer's name";
  return false;
}

std::string ApiOpenRefusalCause(const std::string& printerName, unsigned long why) {
  return why == ERROR_SUCCESS ? RefusalCause(printerName, why) : " (" + DriverErrorCause(printerName, why) + ")";
}

bool HostPathOf(const std::string& path, std::string* host) {
  *host = path;
  return !(path.size() > 2 && path[1] == ':') || kvp::MapPath(kvp::FromUtf8(path), *host) == ERROR_SUCCESS;
}

bool WritableFile(const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  std::string host;
  std::error_code ec;
  std::string why;
  if (!HostPathOf(path, &host)) why = "not a path on the machine root";
  else if (fs::is_directory(host, ec)) why = kvp::kFolderInTheWayWords;
  else if (fs::path parent = fs::path(host).parent_path(); !parent.empty() && !fs::is_directory(parent, ec))
    why = "no folder " + parent.string();
  if (why.empty()) return true;
  *error = "cannot write " + path + ": " + why;
  return false;
}

bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, std::string* error) {
  std::string host, why;
  if (!HostPathOf(path, &host)) why = "not a path on the machine root";
  const std::string noted = why.empty() ? std::filesystem::absolute(host).lexically_normal().string() : "";
  if (why.empty() && (kvp::ChangesNote(noted),
                      kvsetup::WriteFileReplacing(host, std::string_view(static_cast<const char*>(bytes), size), &why))) {
    kvp::ChangesWritten(noted);
    return true;
  }
  *error = "cannot write " + path + ": " + why;
  return false;
}

namespace {
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a host path names among the machine root's own files, which every command that opens a printer
// reads: "" for a place of the user's (the users' folders, a file at the root's top), else the file and
// what holds it, in words. The place is where a write of the name lands: the links of its folders and of
// the name itself followed, and each folder above it judged by its identity, so no second name, link or
// mount of one of the root's folders gets past. A second (hard) name of one of their files elsewhere is
// no such place: an output replaces the name it is given, and leaves the other name's file as it was.
std::string RootOwnFile(const std::string& host) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::canonical(kvp::MachineRoot(), ec);
  struct stat r;
  if (ec || ::stat(root.c_str(), &r) != 0) return "";
  const fs::path place = fs::weakly_canonical(fs::absolute(host, ec), ec);
  if (ec || !place.has_parent_path()) return "";
  // The nearest folder first: the driver folder is named as such, not as the system folder that holds it.
  const struct {
    const char* folder;
    const char* holds;
  } own[] = {
      {"c/Windows/System32/spool/drivers", "the driver folder"},
      {"c/Windows/System32", "the system folder"},
      {"c/_zarn", "the driver's data folder"},
      {"spool", "the spooler's records and job files"},
      {"registry", "the registry"},
      {"sync", "the machine's locks"},
  };
  struct Folder {
    struct stat id;
    std::string path;
    const char* holds;
  };
  std::vector<Folder> folders;
  for (const auto& o : own) {
    Folder f{{}, (root / o.folder).string(), o.holds};
    if (::stat(f.path.c_str(), &f.id) == 0 && S_ISDIR(f.id.st_mode)) folders.push_back(f);
  }
  const std::string named = place.string();
  struct stat at;
  if (place.filename() == "machine.ini" && ::stat(place.parent_path().c_str(), &at) == 0 && SameFile(at, r))
    return named + ", the machine's profile";
  for (fs::path up = place.parent_path();; up = up.parent_path()) {
    if (::stat(up.c_str(), &at) == 0) {
      if (SameFile(at, r)) return "";  // at the root's top, or in a folder of its own that is the user's
      for (const Folder& f : folders)
        if (SameFile(at, f.id)) return named + ", in " + f.path + " (" + f.holds + ")";
    }
    if (up == up.parent_path()) return "";
  }
}
}  // namespace

int RefuseOutputOverInput(const std::string& command, const std::string& out, const std::vector<std::string>& inputs,
                          bool rootFiles) {
  std::string outHost;
  if (out.empty() || !HostPathOf(out, &outHost)) return kExitDone;
  // The root's own files are inputs of every command that opens a printer: a printer's record, the
  // registry or the driver written over would take the machine's printers with them.
  if (const std::string own = rootFiles ? RootOwnFile(outHost) : ""; !own.empty())
    return UsageError(command + ": '" + out + "' is one of the machine root's own files (" + own +
                      "); writing the output there would destroy it (name an output file elsewhere, such as under " +
                      (std::filesystem::path(kvp::MachineRoot()) / "c" / "Users").string() + ")");
  struct stat o;
  if (::stat(outHost.c_str(), &o) != 0) return kExitDone;
  for (const std::string& in : inputs) {
    struct stat i;
    std::string inHost;
    if (in.empty() || !HostPathOf(in, &inHost) || ::stat(inHost.c_str(), &i) != 0) continue;
    if (SameFile(i, o))
      return UsageError(command + ": '" + out + "' and '" + in + "' are the same file; writing the output would destroy "
                        "the input (name another output file)");
  }
  return kExitDone;
}

int RefuseLineOutputsOverInputs(const std::string& command, const std::vector<std::string>& args,
                                const std::string& inputWord) {
  std::vector<std::string> inputs, outputs;
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == inputWord) inputs.push_back(args[i + 1]);
    if (args[i] == "--out") outputs.push_back(args[i + 1]);
  }
  for (const std::string& out : outputs)
    if (int refused = RefuseOutputOverInput(command, out, inputs)) return refused;
  return kExitDone;
}

bool ReadHostFile(const std::string& path, const kvio::Bound& bound, std::string* bytes, std::string* error) {
  std::string host, why;
  if (!HostPathOf(path, &host)) {
    *error = "cannot read " + path + ": not a path on the machine root";
    return false;
  }
  uint64_t size = 0;
  int fd = kvio::OpenBounded(host, bound, &size, &why);
  bool read = fd >= 0 && kvio::ReadBounded(fd, bound, size, bytes, &why);
  if (fd >= 0) ::close(fd);
  if (!read) {
    *error = "cannot read " + path + ": " + why;
    return false;
  }
  if (bytes->empty()) {
    *error = path + " is empty";
    return false;
  }
  return true;
}

}  // namespace kvhost

namespace {
// Another program's step, run through the shell at a point of this command: the give-back step of
// $KV_AT_GIVE_BACK while this command holds the machine's turn, the read step of $KV_AT_READ before the
// command's N-th read of a stored file, where it may hold the shared-files lock.
// A step that waits for a lock this process holds (another kvhost command on the same root, whose change
// set waits for the turn, or whose change of a list waits for the shared-files lock) cannot run at that
// moment: no program that takes the lock ever does. Waiting for it there would wait for ever, so the
// command goes on as soon as the step is seen waiting for this process's lock, and the step takes its turn
// as the command gives that lock up, as it would beside any command: there the command waits until the step
// has ended or waits for another of its locks, and it waits for the step before it ends. A step that takes
// no such lock runs whole before the command goes on.
pid_t g_stepPid = -1;
std::string g_stepCommand;

// The parent of a process, from /proc; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields follow its last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? pid_t(parent) : 0;
}

bool DescendsFrom(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = ParentOf(pid))
    if (pid == ancestor) return true;
  return false;
}

// The files (by device and inode, as the kernel's table of locks names them) of the named mutexes this
// process owns: it holds an open-file-description lock on their byte 0, which the table lists with no
// process, so they are read from the lock lines of this process's open files.
std::set<std::string> OurOwnedMutexFiles() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo", ec)) {
    std::ifstream info(fd.path());
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("lock:", 0) != 0) continue;
      std::istringstream in(line.substr(5));
      std::string number, kind, advisory, mode, pid, file, start;
      if (in >> number >> kind >> advisory >> mode >> pid >> file >> start && kind == "OFDLCK" && mode == "WRITE" &&
          start == "0")
        files.insert(file);
    }
  }
  return files;
}

// Whether a process of the step waits for a lock this process holds: the kernel's table of locks lists
// each waiter for a file lock under the lock it waits for, with "->"; a program that waits for a named
// mutex this process owns holds a shared lock on byte 3 of the mutex's file while it waits (listed with no
// process: on a test's machine root no program but the step takes the root's mutexes meanwhile).
bool StepWaitsForOurLock(pid_t step) {
  std::ifstream table("/proc/locks");
  std::map<std::string, bool> ours;  // a lock's number in the table: held by this process
  const std::set<std::string> owned = OurOwnedMutexFiles();
  std::string line;
  const pid_t self = getpid();
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string number, word;
    in >> number >> word;
    const bool waiter = word == "->";
    if (waiter) in >> word;
    std::string advisory, mode, file, start;
    long pid = 0;
    in >> advisory >> mode >> pid >> file >> start;
    if (!in) continue;
    if (!waiter) ours[number] = pid == self;
    if (waiter && ours[number] && pid > 0 && DescendsFrom(pid_t(pid), step)) return true;
    if (!waiter && word == "OFDLCK" && mode == "READ" && start == "3" && owned.count(file)) return true;
  }
  return false;
}

// Follows the step started last until it ends or is seen waiting for a lock this process holds; true when
// it ended.
bool FollowStep() {
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(g_stepPid, &status, WNOHANG);
    if (ended == g_stepPid) {
      g_stepPid = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "kvhost: the step '%s' failed\n", g_stepCommand.c_str());
      return true;
    }
    if (ended < 0 && errno != EINTR) {
      g_stepPid = -1;
      return true;
    }
    if (StepWaitsForOurLock(g_stepPid)) return false;
    usleep(5000);
  }
}

void RunStepBeside(const std::string& command) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "kvhost: the step '%s' could not be started (%s)\n", command.c_str(), std::strerror(errno));
    return;
  }
  if (child == 0) {
    // The step is another program: it makes no step of its own at its reads.
    unsetenv("KV_AT_READ");
    unsetenv("KV_AT_READ_N");
    unsetenv("KV_READS_TO");
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  g_stepPid = child;
  g_stepCommand = command;
  if (FollowStep()) return;
  // It runs on once this command has given its lock up: each time the command gives a lock up, it waits
  // until the step has ended or waits for another lock it holds, so the step's change always falls at the
  // same point of the command's run.
  kvp::test::AtLockGivenUp([] {
    if (g_stepPid < 0 || FollowStep()) kvp::test::AtLockGivenUp(nullptr);
  });
}

// Waits for a step that was still waiting for its turn when the command went on.
void EndStepBeside() {
  kvp::test::AtLockGivenUp(nullptr);
  if (g_stepPid < 0) return;
  int status = 0;
  while (waitpid(g_stepPid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "kvhost: the step '%s' failed\n", g_stepCommand.c_str());
  g_stepPid = -1;
}

// The count of reads of stored files the command made, written into the file $KV_READS_TO names as it
// ends, whichever way it ends: a test learns from one run how many reads it has to put a step before,
// counted as $KV_AT_READ_N counts them.
struct ReadsTold {
  std::string file;
  ~ReadsTold() {
    if (file.empty()) return;
    std::ofstream out(file, std::ios::trunc);
    out << kvp::test::ReadCount() << "\n";
    if (!out.flush()) std::fprintf(stderr, "kvhost: the count of reads could not be written to %s\n", file.c_str());
  }
};

int RunKvhost(int argc, char** argv) {
  using namespace kvhost;
  // A write past the file-size limit fails with its error, which every writer reports in words and
  // turns into a failed job or an untouched file; the signal would end the process with nothing said
  // and a job left half written.
  std::signal(SIGXFSZ, SIG_IGN);
  // A fixed clock ($KV_CLOCK, which the platform's clock reads) that cannot be taken stops the command
  // before it does anything: a test that asked for the same times in every run would get the host's.
  if (const std::string clock = kvp::FixedClockError(); !clock.empty()) return UsageError(clock);
  // The platform's write switches, for tests that run a whole command with its n-th write failed or
  // ended there as by a kill.
  if (const char* n = std::getenv("KV_FAIL_WRITE_AT")) kvp::test::FailWriteAt(unsigned(std::strtoul(n, nullptr, 10)));
  if (const char* n = std::getenv("KV_FAIL_WRITES_FROM"))
    kvp::test::FailWritesFrom(unsigned(std::strtoul(n, nullptr, 10)));
  if (const char* n = std::getenv("KV_CRASH_WRITE_AT")) kvp::test::CrashWriteAt(unsigned(std::strtoul(n, nullptr, 10)));
  // Another program's step as a failed command starts giving its changes back, for tests that make that
  // program change a file between the command's write to it and the failure.
  if (const char* step = std::getenv("KV_AT_GIVE_BACK"); step && *step)
    kvp::test::AtPoint("give back", [command = std::string(step)] { RunStepBeside(command); });
  // Another program's step just before the command's N-th read of a stored file, for tests that make that
  // program's change fall between any two reads of the command.
  bool stepAtRead = false;
  if (const char* step = std::getenv("KV_AT_READ"); step && *step)
    if (const char* n = std::getenv("KV_AT_READ_N"); n && std::strtoul(n, nullptr, 10) > 0) {
      kvp::test::AtRead(unsigned(std::strtoul(n, nullptr, 10)),
                        [command = std::string(step)] { RunStepBeside(command); });
      stepAtRead = true;
    }
  ReadsTold told;
  if (const char* file = std::getenv("KV_READS_TO"); file && *file) {
    told.file = file;
    // Counted from the start: a step armed above counts them already, else a step no read reaches does.
    if (!stepAtRead) kvp::test::AtRead(std::numeric_limits<unsigned>::max(), [] {});
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t i = 0;
  while (i < args.size() && args[i].rfind("-", 0) == 0) {
    if (args[i] == "--help" || args[i] == "-h") {
      PrintHelp(stdout);
      return kExitDone;
    }
    if (args[i] == "--version") {
      std::printf("kvhost: the driver set of the model %s, driver data version %s, driver API versions 1 to %d\n",
                  kvp::ToUtf8(kvsetup::kModelDriverName).c_str(),
                  kvp::ToUtf8(kvp::WView(ImgExpectedDataVersion(nullptr))).c_str(), API_VERSION_MAX);
      return kExitDone;
    }
    if (args[i] == "--root") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("--root needs a folder");
      g_root = args[i + 1];
      kvp::SetMachineRoot(g_root);
      i += 2;
      continue;
    }
    return UsageError("unknown option " + args[i] + " (see kvhost --help)");
  }
  if (i >= args.size()) {
    PrintHelp(stderr);
    return UsageError("no command given");
  }
  if (args[i] == "help") {
    if (i + 1 >= args.size()) {
      PrintHelp(stdout);
      return kExitDone;
    }
    if (i + 2 < args.size()) return UsageError("help takes one command");
    return PrintCommandHelp(args[i + 1]);
  }
  auto it = Commands().find(args[i]);
  if (it == Commands().end()) return UsageError("unknown command '" + args[i] + "' (see kvhost --help)");
  std::vector<std::string> rest(args.begin() + i + 1, args.end());
  // --help as the first word after a command, or after its sub-command ("printer add --help").
  for (size_t k = 0; k < rest.size() && k < 2; ++k)
    if (rest[k] == "--help" || rest[k] == "-h") return PrintCommandHelp(args[i]);
  if (it->second.root == RootUse::kExisting) {
    if (int rc = CheckRoot()) return rc;
  }
  const int rc = it->second.run(rest);
  EndStepBeside();
  return rc;
}
}  // namespace

// A command's answer is checked once, here, whatever the command: a full disk or the file-size limit turns a
// done command into a failed one.
int main(int argc, char** argv) { return kvio::CloseStandardOutput("kvhost", RunKvhost(argc, argv)); }
