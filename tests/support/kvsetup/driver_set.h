// Installing the driver set on a machine root: the one installation path of `kvhost setup`, `kvhost
// printer add`, the tests, the benchmarks and the fuzz targets. It copies the built deliverables, the
// companions and the model's files (data file, INI files, resource libraries) into the driver folder,
// registers the driver with the spooler and adds a printer of the model, which the spooler has the
// driver set up (the driver's interface library, when it is installed, receives the spooler's calls).
//
// Header-only on purpose: kvhost and every test program include it without linking another library.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "replace_file.h"

namespace kvsetup {

// The driver folder of this machine's drivers, as GetPrinterDriverDirectoryW names it, plus "\3".
inline constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
// The driver name of the model (the first name of the model INI's "Models" section).
inline constexpr char16_t kModelDriverName[] = u"KAVRO Lumeta QT M8350 ZARN";

// Which files go into the driver folder.
enum Parts : unsigned {
  kNoFiles = 0,
  kDeliverables = 1,  // the four libraries of the driver set, those that are built
  kCompanions = 2,    // the stand-ins of the maker's outside libraries, those that are built
  kModelFiles = 4,    // kvdrvdat, kvdrvmod.ini, kvdrvset.ini, the resource and picture libraries
  kAllFiles = 7,
};

struct Request {
  std::string moduleDir;  // host folder of the built modules, with the model's files in its "model" folder
  unsigned parts = kAllFiles;
  std::u16string driverName = kModelDriverName;
  std::u16string printerName;  // empty: no printer is added
  std::u16string dataFile;     // machine path registered as the data file instead of the installed kvdrvdat
  std::u16string helpFile;     // the help file the driver names instead of the English one (its region
                               // gives the interface's language)
  std::u16string port;         // the printer's port; empty: the spooler's default
  DWORD attributes = 0;        // the printer's attributes
  bool keepExisting = true;    // an existing printer of that name is kept (false: adding it fails)
};

struct Result {
  DWORD error = ERROR_SUCCESS;  // ERROR_SUCCESS, or the code of the step that failed
  std::string message;          // what failed, in words a user can act on
  std::vector<std::string> installed;  // file names put into the driver folder (or the system folder), in order
  bool printerExisted = false;         // the printer was there already and was kept
  HANDLE printer = nullptr;            // the printer, open with PRINTER_ALL_ACCESS; the caller closes it
  std::vector<std::u16string> upgraded;  // printers of the driver it replaced, upgraded by the spooler
};

// A library of the set: the file the build makes and the name the driver and the spooler use.
struct ModuleFile {
  const char* built;       // in the module folder
  const char* registered;  // in the driver information
  unsigned part;
  bool system = false;     // a component of the system: into the system folder, where a load by name finds it
};
inline constexpr ModuleFile kModules[] = {
    {"kvdrvgr.so", "kvdrvgr.dll", kDeliverables},   {"kvdrvui.so", "kvdrvui.dll", kDeliverables},
    {"kvdrvexc.so", "kvdrvexc.dll", kDeliverables}, {"M8350d64.so", "M8350d64.dll", kDeliverables},
    {"kvdrvspl.so", "kvdrvspl.dll", kCompanions},   {"kvbidi64.so", "kvbidi64.dll", kCompanions},
    {"KVBIDISS.so", "KVBIDISS.dll", kCompanions},   {"KAVJC64.so", "KAVJC64.DLL", kCompanions},
    {"KVPNInf.so", "KVPNInf.dll", kCompanions},     {"kvtse.so", "kvtse.dll", kCompanions},
    {"TELVANSV.so", "TELVANSV.dll", kCompanions},   {"compstui.so", "compstui.dll", kCompanions, true},
    {"KV8350us.so", "KV8350us.DLL", kModelFiles},   {"KV8350jp.so", "KV8350jp.DLL", kModelFiles},
    {"KV83C0XX.so", "KV83C0XX.DLL", kModelFiles},
};
// The system folder: the system's own components (the common property sheet service) live there.
inline constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";

// The help file the driver registration names (set-up keys the UI language and the help path on it).
inline constexpr char16_t kHelpFile[] = u"KV8350us.hlp";
// The model's text files, in the module folder's "model" folder: the data file, the model, driver and
// installer INIs, and the default bundle (main file, two presets, one quality entry).
inline constexpr const char* kModelTexts[] = {"kvdrvdat",     "kvdrvmod.ini", "kvdrvset.ini", "kvinst.ini",
                                              "RTGGMC01.rsb", "RTGGMC00.rsd", "RTGGMC01.rsd", "RTGGMC10.rsq"};

// The maker's status service as its own installer leaves it: its configuration library (both names)
// in the system folder, where the driver loads it by full path, and the service's registry flags set.
// ERROR_SUCCESS, or the code of the step that failed (ERROR_FILE_NOT_FOUND: a library not built), with
// what failed in words in *why when asked (a copy that could not be written names its file and cause).
[[nodiscard]] inline DWORD InstallStatusService(const std::string& moduleDir, std::string* why = nullptr) {
  namespace fs = std::filesystem;
  std::string system, cause;
  if (DWORD e = kvp::MapPath(kSystemFolder, system)) return e;
  std::error_code ec;
  kvp::ChangesNote(system);
  fs::create_directories(system, ec);
  for (const char* lib : {"KVBIDISS", "TELVANSV"}) {
    fs::path from = fs::path(moduleDir) / (std::string(lib) + ".so");
    if (!fs::exists(from, ec)) {
      if (why) *why = from.string() + " is not built";
      return ERROR_FILE_NOT_FOUND;
    }
    kvp::ChangesNote((fs::path(system) / (std::string(lib) + ".dll")).string());
    if (!CopyFileReplacing(from, fs::path(system) / (std::string(lib) + ".dll"), &cause)) {
      if (why) *why = "cannot copy " + from.string() + " to " + (fs::path(system) / (std::string(lib) + ".dll")).string() +
                      ": " + cause;
      return ERROR_WRITE_FAULT;
    }
    kvp::ChangesWritten((fs::path(system) / (std::string(lib) + ".dll")).string());
  }
  HKEY key = nullptr;
  if (LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\Dira Vezaruv Evaruv", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr))
    return DWORD(r);
  DWORD one = 1;
  LSTATUS set = ERROR_SUCCESS;
  for (const char16_t* flag : {u"KVBIDI_FLG", u"TELVAN_FLG"})
    if (set == ERROR_SUCCESS)
      set = RegSetValueExW(key, flag, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  return DWORD(set);
}

namespace detail {

// The cause of a store error in the platform's one table of words, after ": ". Rights are the system
// profile's: a user who is not an administrator is told so rather than "access denied".
inline std::string CauseOf(DWORD e) {
  if (e == ERROR_ACCESS_DENIED && !kvp::ProfileGetInt("Administrator", 1))
    return ": the system profile says not administrator";
  const std::string words = kvp::ErrorCauseText(e);
  return words.empty() ? std::string() : ": " + words;
}

inline bool Fail(Result& r, DWORD error, const std::string& message) {
  r.error = error ? error : ERROR_GEN_FAILURE;
  r.message = message;
  return false;
}

// A file's whole bytes, read as the platform reads every file (a regular file of at most `maxBytes`, whose
// open never waits), or the platform's error with the cause in words: a file set-up cannot read is named
// with what stands in its place, never taken as empty.
inline DWORD ReadBytes(const std::filesystem::path& path, size_t maxBytes, std::string* bytes, std::string* why) {
  return kvp::ReadHostFile(path.string(), maxBytes, bytes, why);
}

// Fails `r` for a file set-up could not read, with the platform's code and words of the cause.
inline bool FailReading(Result& r, const std::filesystem::path& path, DWORD error, const std::string& why) {
  return Fail(r, error, "cannot read " + path.string() + ": " + why);
}

// The model INI's bytes with the mark set-up keeps in the installed copy (that the model's default
// sizes went into the driver INI, "BatchInstallDone=" of its section of that name), the only key set-up
// writes into it: empty in the model's file, set by the first set-up.
inline std::string WithInstalledMark(std::string model, const std::string& installed) {
  auto markValue = [](const std::string& text, size_t* at, size_t* end) {
    const size_t section = text.find("[BatchInstallDone]");
    if (section == std::string::npos) return false;
    const std::string key = "\nBatchInstallDone=";
    const size_t found = text.find(key, section);
    const size_t next = text.find("\n[", section + 1);
    if (found == std::string::npos || (next != std::string::npos && found > next)) return false;
    *at = found + key.size();
    *end = text.find_first_of("\r\n", *at);
    if (*end == std::string::npos) *end = text.size();
    return true;
  };
  size_t at = 0, end = 0, from = 0, fromEnd = 0;
  if (markValue(model, &at, &end) && markValue(installed, &from, &fromEnd))
    model.replace(at, end - at, installed.substr(from, fromEnd - from));
  return model;
}

// Whether two files hold the same bytes. A file's size and time say nothing of its bytes: an edit that keeps
// the length, or a copy that keeps its time (cp -p, an archive), would otherwise pass for the model's file.
// The files are compared a block at a time: the libraries are tens of megabytes, and a set-up that finds
// them in place should not hold both in memory to say so.
inline bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec, ec2;
  const auto size = std::filesystem::file_size(a, ec);
  if (ec || std::filesystem::file_size(b, ec2) != size || ec2) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    const std::streamsize n = x.gcount();
    if (n != y.gcount() || !std::equal(p.begin(), p.begin() + n, q.begin())) return false;
    if (n == 0) return !x.bad() && !y.bad();
  }
}

// Copies one file into the driver folder unless a copy of the same bytes is there. The
// copy replaces the installed file as a whole, never rewrites it: a process that has the old library
// loaded keeps running on the old file. The model INI is copied with the mark its installed copy holds,
// in the one replacement: at no moment is it the model's copy without the mark that set-up then writes
// again, and a copy that differs from the model's by its mark alone is left as it is.
inline bool CopyIn(Result& r, const std::filesystem::path& from, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path to = folder / from.filename();
  std::string why;
  if (from.filename() == "kvdrvmod.ini") {
    const bool there = fs::symlink_status(to, ec).type() != fs::file_type::not_found && !ec;
    std::string installed, model;
    if (DWORD e = there ? ReadBytes(to, kvp::kMaxProfileFileBytes, &installed, &why) : DWORD(ERROR_SUCCESS))
      return FailReading(r, to, e, why);
    if (DWORD e = ReadBytes(from, kvp::kMaxProfileFileBytes, &model, &why)) return FailReading(r, from, e, why);
    const std::string bytes = WithInstalledMark(model, installed);
    // Set-up's own write of the mark ends its lines as the profile writer does (CR LF) where the model's
    // file has LF alone; a reader takes both alike, so line ends alone make no difference worth a write.
    auto withoutCr = [](std::string text) {
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      return text;
    };
    if (!there || withoutCr(installed) != withoutCr(bytes)) {
      kvp::ChangesNote(to.string());
      if (!WriteFileReplacing(to, bytes, &why))
        return Fail(r, ERROR_WRITE_FAULT, "cannot copy " + from.string() + " to " + to.string() + ": " + why);
      kvp::ChangesWritten(to.string(), bytes);
    }
    r.installed.push_back(from.filename().string());
    return true;
  }
  // A pipe or a device in the place of an installed file would be written into (the copy waits for a
  // pipe's reader): set-up names it by its kind and leaves it, as it does a folder there.
  struct stat st {};
  if (::stat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !kvp::NotAFileWords(st.st_mode).empty())
    return Fail(r, kvp::NotAFileOf(to.string(), st.st_mode),
                "cannot copy " + from.string() + " to " + to.string() + ": " + kvp::NotAFileWords(st.st_mode));
  const bool same = SameBytes(from, to);
  if (!same) kvp::ChangesNote(to.string());
  if (!same && !CopyFileReplacing(from, to, &why))
    return Fail(r, ERROR_WRITE_FAULT, "cannot copy " + from.string() + " to " + to.string() + ": " + why);
  if (!same) kvp::ChangesWritten(to.string());
  r.installed.push_back(from.filename().string());
  return true;
}

inline bool CopyFiles(const Request& q, Result& r, const std::string& folder, std::vector<std::u16string>* deps) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (q.parts == kNoFiles) return true;
  if (q.moduleDir.empty() || !fs::is_directory(q.moduleDir, ec))
    return Fail(r, ERROR_PATH_NOT_FOUND, "no module folder '" + q.moduleDir + "' to install the driver set from");
  std::string systemFolder;
  if (DWORD e = kvp::MapPath(kSystemFolder, systemFolder)) return Fail(r, e, "the system folder cannot be mapped");
  for (const ModuleFile& m : kModules) {
    fs::path from = fs::path(q.moduleDir) / m.built;
    if (!(q.parts & m.part) || !fs::exists(from, ec)) continue;  // only what is built
    if (m.system) {
      kvp::ChangesNote(systemFolder);
      fs::create_directories(systemFolder, ec);
      if (!CopyIn(r, from, systemFolder)) return false;
      continue;
    }
    if (!CopyIn(r, from, folder)) return false;
  }
  if (q.parts & kModelFiles) {
    for (const char* t : kModelTexts) {
      fs::path from = fs::path(q.moduleDir) / "model" / t;
      if (!fs::exists(from, ec))
        return Fail(r, ERROR_FILE_NOT_FOUND, "the model file " + from.string() + " is missing (build kv_model_data)");
      if (!CopyIn(r, from, folder)) return false;
    }
  }
  for (const std::string& f : r.installed) {
    if (f == "kvdrvgr.so" || f == "kvdrvui.so" || f == "kvdrvdat") continue;  // named by their own fields
    bool module = false;
    for (const ModuleFile& m : kModules)
      if (f == m.built) {
        if (!m.system) deps->push_back(kvp::FromUtf8(m.registered));  // not a file of the driver
        module = true;
      }
    if (!module) deps->push_back(kvp::FromUtf8(f));
  }
  return true;
}

inline bool Register(const Request& q, Result& r, const std::string& folder,
                     const std::vector<std::u16string>& deps) {
  // The interface library is named when this install brings it or an earlier one left it in the driver
  // folder. An install of the model's files alone on a bare root (for a test that calls the library's code
  // in-process) names none: the spooler then asks the driver nothing, where a library named but not there
  // would refuse every printer's add.
  std::error_code ec;
  const bool haveLibrary = (q.parts & kDeliverables) || std::filesystem::exists(folder + "/kvdrvui.so", ec) ||
                           std::filesystem::exists(folder + "/kvdrvui.dll", ec);
  std::u16string name = q.driverName, env = KV_PRINT_ENVIRONMENT, driverPath = u"kvdrvgr.dll",
                 data = q.dataFile.empty() ? u"kvdrvdat" : q.dataFile,
                 config = haveLibrary ? u"kvdrvui.dll" : u"", empty, help = q.helpFile.empty() ? std::u16string(kHelpFile) : q.helpFile,
                 datatype = u"RAW", depList;
  for (const std::u16string& d : deps) depList += d + u'\0';
  depList += u'\0';
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = name.data();
  di.pEnvironment = env.data();
  di.pDriverPath = driverPath.data();
  di.pDataFile = data.data();
  di.pConfigFile = config.data();
  di.pHelpFile = help.data();
  di.pDependentFiles = depList.data();
  di.pMonitorName = empty.data();
  di.pDefaultDataType = datatype.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) {
    DWORD e = GetLastError();
    return Fail(r, e, "cannot register the driver '" + kvp::ToUtf8(name) + "' with the spooler (error " +
                          std::to_string(e) + CauseOf(e) + ")");
  }
  return true;
}

inline bool AddPrinter(const Request& q, Result& r) {
  std::u16string printer = q.printerName, driver = q.driverName;
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = printer.data();
  pi.pDriverName = driver.data();
  std::u16string port = q.port;
  pi.pPortName = port.empty() ? nullptr : port.data();
  pi.Attributes = q.attributes;
  r.printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  if (r.printer) return true;
  DWORD e = GetLastError();
  if (e == ERROR_PRINTER_ALREADY_EXISTS && q.keepExisting) {
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(printer.data(), &r.printer, &def)) {
      r.printerExisted = true;
      return true;
    }
    e = GetLastError();
  }
  return Fail(r, e, "cannot add the printer '" + kvp::ToUtf8(printer) + "' (error " + std::to_string(e) +
                        (e == ERROR_INVALID_PRINTER_NAME      ? ": the name holds ',', '!' or '\\')"
                         : e == ERROR_PRINTER_ALREADY_EXISTS ? ": the printer already exists)"
                                                             : CauseOf(e) + ")"));
}

}  // namespace detail

// Installs the driver set on the current machine root, which must exist. Steps: the requested files
// into the driver folder, the driver registered (replacing an earlier registration of that name, whose
// printers the spooler then upgrades), the printer added (an existing printer of that name is kept and
// opened). Stops at the first failing step.
[[nodiscard]] inline Result Install(const Request& q) {
  Result r;
  std::string folder;
  if (DWORD e = kvp::MapPath(kDriverFolder, folder)) {
    detail::Fail(r, e, "the driver folder cannot be mapped on " + kvp::MachineRoot());
    return r;
  }
  std::error_code ec;
  kvp::ChangesNote(folder);
  std::filesystem::create_directories(folder, ec);
  std::vector<std::u16string> deps;
  if (!detail::CopyFiles(q, r, folder, &deps)) return r;
  // Registering over an installed driver upgrades the printers that use it.
  std::vector<std::u16string> users = kvp::SplPrintersOfDriver(q.driverName);
  if (!detail::Register(q, r, folder, deps)) return r;
  r.upgraded = std::move(users);
  if (!q.printerName.empty()) detail::AddPrinter(q, r);
  return r;
}

}  // namespace kvsetup
