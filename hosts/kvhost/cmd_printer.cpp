// kvhost printer add|list|show|remove|connect|disconnect|convert: manages the printers of a machine root
// through the spooler calls, which have the printers' drivers set them up, and calls a driver's DEVMODE
// conversion as the spooler does.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/img_image.h"
#include "setting_text.h"
#include "shown.h"
#include "config/driver_lists.h"
#include "kvplat/answer.h"
#include "kvplat/drvcontract.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "settings/devmode.h"
#include "settings/item_records.h"

namespace {

using kvhost::Quoted;
using kvhost::SettingText;
using kvhost::TextOf;

struct AttrName {
  DWORD bit;
  const char* name;
};
constexpr AttrName kAttrs[] = {
    {PRINTER_ATTRIBUTE_QUEUED, "QUEUED"},
    {PRINTER_ATTRIBUTE_DIRECT, "DIRECT"},
    {PRINTER_ATTRIBUTE_DEFAULT, "DEFAULT"},
    {PRINTER_ATTRIBUTE_SHARED, "SHARED"},
    {PRINTER_ATTRIBUTE_NETWORK, "NETWORK"},
    {PRINTER_ATTRIBUTE_HIDDEN, "HIDDEN"},
    {PRINTER_ATTRIBUTE_LOCAL, "LOCAL"},
    {PRINTER_ATTRIBUTE_ENABLE_DEVQ, "ENABLE_DEVQ"},
    {PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS, "KEEPPRINTEDJOBS"},
    {PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, "DO_COMPLETE_FIRST"},
    {PRINTER_ATTRIBUTE_WORK_OFFLINE, "WORK_OFFLINE"},
    {PRINTER_ATTRIBUTE_ENABLE_BIDI, "ENABLE_BIDI"},
    {PRINTER_ATTRIBUTE_RAW_ONLY, "RAW_ONLY"},
    {PRINTER_ATTRIBUTE_PUBLISHED, "PUBLISHED"},
    {PRINTER_ATTRIBUTE_FAX, "FAX"},
    {PRINTER_ATTRIBUTE_TS, "TS"},
};


std::string U8(const WCHAR* s) { return s ? kvp::ToUtf8(kvp::WView(s)) : std::string(); }

// "0x840", "2048" or names joined by ',' or '|' ("ENABLE_BIDI,SHARED"). False for an unknown word.
bool ParseAttributes(const std::string& text, DWORD& out) {
  out = 0;
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (end && *end == 0 && v <= 0xffffffffUL) {
    out = DWORD(v);
    return true;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t sep = text.find_first_of(",|", start);
    std::string word = text.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (word.rfind("PRINTER_ATTRIBUTE_", 0) == 0) word = word.substr(18);
    bool found = false;
    for (auto& a : kAttrs)
      if (kvp::WEqualI(kvp::FromUtf8(word), kvp::FromUtf8(a.name))) {
        out |= a.bit;
        found = true;
      }
    if (!found) return false;
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return true;
}

std::string AttributeText(DWORD a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", a);
  std::string names;
  for (auto& x : kAttrs)
    if (a & x.bit) names += std::string(names.empty() ? "" : ", ") + x.name;
  return std::string(buf) + (names.empty() ? "" : " (" + names + ")");
}

const char* TypeName(DWORD t) {
  switch (t) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "type";
  }
}


std::string ValueText(const kvp::SplDataValue& v) {
  char buf[64];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string s = TextOf(v.data);
      size_t nul = s.find(u'\0');
      if (nul != std::u16string::npos) s.resize(nul);
      return Quoted(kvp::ToUtf8(s));
    }
    case REG_MULTI_SZ: {
      std::u16string s = TextOf(v.data);
      std::string out;
      size_t i = 0;
      while (i < s.size() && s[i]) {
        size_t e = s.find(u'\0', i);
        if (e == std::u16string::npos) e = s.size();
        out += std::string(out.empty() ? "" : ", ") + "\"" + kvp::ToUtf8(s.substr(i, e - i)) + "\"";
        i = e + 1;
      }
      return "[" + out + "]";
    }
    case REG_DWORD:
      if (v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        std::snprintf(buf, sizeof buf, "%u (0x%08X)", d, d);
        return buf;
      }
      break;
    default:
      break;
  }
  std::string hex;
  size_t shown = v.data.size() < 256 ? v.data.size() : 256;
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", v.data[i]);
    hex += buf;
  }
  if (shown < v.data.size()) hex += " ...";
  std::snprintf(buf, sizeof buf, " (%zu bytes)", v.data.size());
  return hex + buf;
}

// The device setting stored in printer data under a value name, or none.
const ITEM_DESC* SettingOfValue(const std::u16string& valueName) {
  const ITEM_DICTIONARY* d = StgGetTemplateDictionary();
  for (int16_t i = 0; d && i < d->count; ++i) {
    const ITEM_DESC& row = d->rows[i];
    if (row.medium == STG_MEDIUM_BLOCK && StgTypeBlock(row.type) == STG_BLOCK_DEVICE && row.iniKey &&
        kvp::WEqualI(kvp::WView(row.iniKey), valueName))
      return &row;
  }
  return nullptr;
}


int Fail(const char* what, const std::string& name) {
  DWORD e = GetLastError();
  std::string why;
  switch (e) {
    case ERROR_INVALID_PRINTER_NAME: why = "error 1801: no such printer or an invalid name"; break;
    case ERROR_PRINTER_ALREADY_EXISTS: why = "error 1802: the printer already exists"; break;
    case ERROR_ACCESS_DENIED:
      // Rights are the system profile's; a folder, a pipe, a device or a link to nothing where a file must be
      // is named as what it is (the platform noted it, and it still stands there); a spooler record of the
      // printer this user may not read is a read that failed, named with its path; a file the root will not
      // let go of is another cause.
      if (!kvp::FolderInTheWay().empty()) why = kvhost::ErrorCause(e);
      else if (std::string record; !kvp::SplPrinterRecordFault(kvp::FromUtf8(name), &record).empty())
        why = kvhost::PrinterErrorCause(name, e);
      else if (const char* plain = kvp::ErrorCauseWords(e); plain && kvp::ErrorCauseText(e) != plain)
        why = kvhost::ErrorCause(e);
      else
        why = kvp::ProfileGetInt("Administrator", 1)
                  ? "error 5: access denied: the machine root's files cannot be changed"
                  : "error 5: access denied (the system profile says not administrator)";
      break;
    default: why = kvhost::PrinterErrorCause(name, e); break;  // a record that cannot be read is named
  }
  // The name is the user's argument: its control characters, a line break among them, are shown escaped.
  return kvhost::Failed(std::string(what) + " '" + kvhost::Shown(name) + "' failed (" + why + ")");
}

// The printers that use a driver but `but`, joined for a message.
std::string PrintersOf(const std::u16string& driver, const std::u16string& but) {
  std::string names;
  for (const std::u16string& p : kvp::SplPrintersOfDriver(driver))
    if (!kvp::WEqualI(p, but)) names += (names.empty() ? "'" : ", '") + kvp::ToUtf8(p) + "'";
  return names;
}

// A name as printable ASCII, any other byte as "\xNN": shows what a user gave when it is no text.
std::string AsciiOf(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  }
  return out;
}

// The machine path of a host path that lies on a drive of the current root ("<root>/c/data/own.dat" is
// "C:\data\own.dat"); "" for one outside every drive of the root.
std::string MachinePathOnRoot(const std::string& hostPath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
  const fs::path root = fs::weakly_canonical(fs::absolute(kvp::MachineRoot(), ec), ec);
  if (ec) return "";
  const fs::path inside = file.lexically_relative(root);
  auto part = inside.begin();
  if (inside.empty() || part == inside.end()) return "";
  const std::string drive = part->string();
  if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0]))) return "";
  std::string machine = std::string(1, char(std::toupper(static_cast<unsigned char>(drive[0])))) + ":";
  for (++part; part != inside.end(); ++part) {
    if (*part == "..") return "";
    machine += "\\" + part->string();
  }
  // Only a path the root maps back to this very file.
  std::string back;
  if (machine.size() < 4 || kvp::MapPath(kvp::FromUtf8(machine), back) != ERROR_SUCCESS ||
      fs::weakly_canonical(back, ec) != file)
    return "";
  return machine;
}

// A printer's status bits, 0 when they cannot be read.
DWORD PrinterStatus(HANDLE printer) {
  DWORD need = 0;
  GetPrinterW(printer, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!need || !GetPrinterW(printer, 2, buf.data(), need, &need)) return 0;
  return reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Status;
}

int Add(const std::vector<std::string>& args) {
  std::string name, driver, port, attrs, server, data, help;
  bool install = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--install") {
      install = true;
      continue;
    }
    auto takes = [&](const char* opt, std::string& into) {
      if (args[i] != opt) return false;
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (takes("--driver", driver) || takes("--port", port) || takes("--attributes", attrs) || takes("--server", server) ||
        takes("--data", data) || takes("--help-file", help))
      continue;
    if (args[i].rfind("--", 0) == 0 || !name.empty()) {
      std::fprintf(stderr, "kvhost: printer add: unexpected '%s'\n", args[i].c_str());
      return 2;
    }
    name = args[i];
  }
  if (name.empty() || driver.empty()) {
    return kvhost::UsageError(kvhost::Usage("printer"));
  }
  // A name that is not UTF-8 would be added with replacement characters the user never typed.
  for (const std::string* text : {&name, &driver, &port, &server})
    if (kvp::ToUtf8(kvp::FromUtf8(*text)) != *text)
      return kvhost::UsageError("printer add: the name '" + AsciiOf(*text) +
                                "' is not UTF-8 text (names are taken as UTF-8); nothing was added");
  DWORD attributes = 0;
  if (!attrs.empty() && !ParseAttributes(attrs, attributes)) {
    std::fprintf(stderr, "kvhost: printer add: unknown attributes '%s'\n", attrs.c_str());
    return 2;
  }
  // A name is a wrong command line before anything is looked at: the driver would refuse it.
  if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
    return kvhost::UsageError("printer add: a printer's name may not begin or end with a space ('" + name +
                              "'): its settings are kept under the name without those spaces, which another "
                              "printer may have; no printer was added");
  if (int rc = kvhost::CheckRoot()) return rc;
  // Everything is checked before the machine is changed. The driver keeps the printer's settings under its
  // name in files of the machine's code page: a name it cannot hold would be set up in part and refused.
  if (const std::string outside = kvhost::CharactersOutside(name, GetACP()); !outside.empty())
    return kvhost::UsageError("printer add: the name '" + name + "' holds characters the machine's code page (" +
                              std::to_string(GetACP()) + ") cannot hold (" + outside +
                              "); the driver keeps a printer's settings under its name in files of that code page: "
                              "choose a name without them, or set another code page first (kvhost machine set "
                              "ACP=...); nothing was added");
  // A data file is named by its path on the machine, as the driver reads it: a host path is taken when it
  // lies on a drive of the root, else refused.
  if (!data.empty() && !(data.size() > 2 && data[1] == ':')) {
    const std::string machine = MachinePathOnRoot(data);
    if (machine.empty())
      return kvhost::UsageError("printer add: --data takes the data file's path on the machine (such as "
                                "C:\\data\\own.dat), and " + data + " is not on the machine root " +
                                kvp::MachineRoot() + ": the driver reads its data file there; copy the file into "
                                "the root (such as " + kvp::MachineRoot() + "/c/data/) and name it by its machine "
                                "path; nothing was installed");
    std::printf("the driver data file %s is %s on the machine\n", data.c_str(), machine.c_str());
    data = machine;
  }
  std::u16string wname = kvp::FromUtf8(name), wdriver = kvp::FromUtf8(driver), wport = kvp::FromUtf8(port);
  // A printer of that name (one whose set-up was not cut short) is refused before anything is installed.
  // One an add cut short left setting up is this add's to finish.
  bool finishing = false;
  if (HANDLE existing = nullptr; !data.empty() && server.empty() && OpenPrinterW(wname.data(), &existing, nullptr)) {
    const bool settingUp = PrinterStatus(existing) & PRINTER_STATUS_INITIALIZING;
    ClosePrinter(existing);
    finishing = settingUp;
    if (!settingUp)
      return kvhost::Failed("cannot add the printer '" + name + "': a printer of that name exists (error 1802: the "
                            "printer already exists); nothing was installed");
  }
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = wname.data();
  pi.pDriverName = wdriver.data();
  pi.pPortName = wport.empty() ? nullptr : wport.data();
  pi.Attributes = attributes;
  std::u16string wserver = kvp::FromUtf8(server);
  if (!help.empty() && !install && data.empty()) {
    std::fprintf(stderr, "kvhost: printer add: --help-file names the help file of a driver set it installs (--install)\n");
    return 2;
  }
  if (!data.empty() && !server.empty()) {
    std::fprintf(stderr, "kvhost: printer add: --data installs a driver on this machine, not on a server\n");
    return 2;
  }
  // --data installs the driver set under the driver's name with that data file: the file must be there
  // and be a driver data file, or every printer of the driver would be left without one.
  if (!data.empty()) {
    std::string host, bytes, error;
    std::error_code ec;
    if (!kvhost::HostPathOf(data, &host) || !std::filesystem::exists(host, ec))
      return kvhost::Failed("cannot add the printer '" + name + "': the driver data file " + data +
                            " does not exist; nothing was installed");
    if (!kvhost::ReadHostFile(data, kvhost::kDataFileInput, &bytes, &error))
      return kvhost::Failed("cannot add the printer '" + name + "': " + error + "; nothing was installed");
    if (kvhost::RefuseNonDataFile(data, bytes) != kvhost::kExitDone ||
        kvhost::RefuseRepeatedRules(data, bytes) != kvhost::kExitDone) {
      std::fprintf(stderr, "kvhost: cannot add the printer '%s': nothing was installed\n", name.c_str());
      return kvhost::kExitFailed;
    }
    // A data file of another model (or driver version) would be taken without a word and give papers
    // without names: the driver reads only its own data version.
    WCHAR version[16] = {};
    dfc::DfcProbeFileVersionBytes(bytes.data(), bytes.size(), version);
    const std::u16string_view expected = kvp::WView(ImgExpectedDataVersion(nullptr));
    if (!kvp::WEqualI(kvp::WView(version), expected))
      return kvhost::Failed("cannot add the printer '" + name + "': the driver data file " + data + " is of data version '" +
                            kvp::ToUtf8(kvp::WView(version)) + "' (a file of another model or driver version); this driver "
                            "reads version " + kvp::ToUtf8(expected) + "; nothing was installed");
    // Nor does it take another model's file of its version: the model is the resource library of the
    // dialogs and texts a file names, which the driver set's own data file gives for this driver.
    std::u16string model, own;
    std::string ownBytes, ownError;
    if (ImgModelOfDataBytes(bytes.data(), bytes.size(), &model) &&
        kvhost::ReadHostFile(kvhost::ModuleFolder() + "/model/kvdrvdat", kvhost::kDataFileInput, &ownBytes, &ownError) &&
        ImgModelOfDataBytes(ownBytes.data(), ownBytes.size(), &own) && !kvp::WEqualI(model, own))
      return kvhost::Failed("cannot add the printer '" + name + "': the driver data file " + data +
                            " is a data file of another model (its dialogs and texts are in '" + kvp::ToUtf8(model) +
                            "', this driver's in '" + kvp::ToUtf8(own) + "'); nothing was installed");
  }
  HANDLE h = data.empty() ? AddPrinterW(wserver.empty() ? nullptr : wserver.data(), 2, reinterpret_cast<LPBYTE>(&pi))
                          : nullptr;
  if (!data.empty()) SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (!h && GetLastError() == ERROR_UNKNOWN_PRINTER_DRIVER && server.empty()) {
    // A driver name that is not installed is most often a typo: it is installed only when asked.
    if (data.empty() && !install)
      return kvhost::UsageError("printer add: no driver '" + driver +
                                "' is installed; --install installs the driver set under that name");
    std::string users = data.empty() ? std::string() : PrintersOf(wdriver, wname);
    // The record of the data file (its length and digest, by which the driver tells the file whole) is in
    // place before the driver's record names the file: a print at any moment of the add, or after an add
    // cut short at any write, finds the file the driver names recorded.
    if (!data.empty() && !ImgRecordDataFile(kvp::FromUtf8(data).c_str())) {
      const DWORD error = KvStoreFailureCause();
      char16_t record[MAX_PATH] = {};
      ImgMakeRecordPath(record, kvp::FromUtf8(data).c_str());
      return kvhost::Failed("cannot add the printer '" + name + "': the record " + kvp::ToUtf8(kvp::WView(record)) +
                            " of the driver data file " + data + " could not be written (" +
                            kvhost::ErrorCause(error) + "); nothing was installed");
    }
    kvsetup::Request q;
    q.driverName = wdriver;
    q.printerName = wname;
    q.port = wport;
    q.attributes = attributes;
    // The driver installed anew sets up its printers that an add left setting up, as it upgrades the others:
    // this add's printer among them, which the add then keeps (still setting up, the add sets it up again).
    q.keepExisting = finishing;
    q.dataFile = kvp::FromUtf8(data);
    q.helpFile = kvp::FromUtf8(help);
    int rc = kvhost::InstallDriverSet(q);
    // The data file belongs to the driver: the printers that had it before take the new one too.
    if (rc == kvhost::kExitDone && !users.empty())
      std::printf("the driver's other printers now use %s too: %s\n", data.c_str(), users.c_str());
    return rc;
  }
  if (!h) {
    const DWORD error = GetLastError();
    // A driver whose interface library cannot be loaded cannot set the printer up: the library is named,
    // with why, and no printer was added.
    if (error == ERROR_MOD_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT)
      if (std::string library, why = kvp::SplDriverLibraryFault(wdriver, &library); !why.empty())
        return kvhost::Failed("adding printer '" + name + "' failed (error " + std::to_string(error) +
                              ": the driver's interface library " + library + " cannot be loaded: " + why +
                              "; run kvhost setup to install it again); no printer was added");
    // The driver refuses a name its settings file keeps for a section of its own.
    if (error == ERROR_INVALID_PRINTER_NAME && CfgIsDriverSectionName(wname.c_str()))
      return kvhost::Failed("adding printer '" + name + "' failed (error " + std::to_string(error) + ": '" + name +
                            "' names a section the driver keeps for itself in its settings file (a region's "
                            "settings, a stamp, a custom size, a colour-matching profile or the printer "
                            "information), which the printer's settings would overwrite; choose another "
                            "name); no printer was added");
    // A driver that refuses to set the printer up for want of a whole data file: the file and its record
    // are the driver's, and another printer of the driver names them.
    const std::vector<std::u16string> others = kvp::SplPrintersOfDriver(wdriver);
    if ((error == ERROR_FILE_CORRUPT || error == ERROR_FILE_NOT_FOUND) && !others.empty())
      return kvhost::Failed("adding printer '" + name + "' failed (" +
                            kvhost::DriverErrorCause(kvp::ToUtf8(others.front()), error) + ")");
    return Fail("adding printer", name);
  }
  ClosePrinter(h);
  std::printf("printer added: %s\n", (server.empty() ? name : server + "\\" + name).c_str());
  return 0;
}

int List() {
  std::vector<kvp::SplUnreadablePrinter> broken;
  auto names = kvp::SplListPrinters(&broken);
  if (const DWORD e = GetLastError(); e != ERROR_SUCCESS)
    return kvhost::Failed("printer list: cannot list the printers (" + kvhost::ErrorCause(e) + ")");
  for (auto& n : names) std::printf("%s\n", kvp::ToUtf8(n).c_str());
  // A record that does not read is named with its path and why; the printer it names only when that
  // printer's record is this file (a record filed under another printer's name is not that printer's).
  for (const kvp::SplUnreadablePrinter& b : broken) {
    std::string own;
    const bool itsRecord = !b.name.empty() && !kvp::SplPrinterRecordFault(b.name, &own).empty() && own == b.path;
    std::fprintf(stderr, "kvhost: printer list: %s\n",
                 kvhost::UnreadablePrinterRecord(itsRecord ? kvp::ToUtf8(b.name) : "", b.path, b.fault).c_str());
  }
  if (names.empty() && broken.empty()) std::printf("(no printers)\n");
  return 0;
}

// A job's state in words, the most telling status bit first.
const char* JobStatusText(DWORD status) {
  if (status & JOB_STATUS_ERROR) return "failed";
  if (status & JOB_STATUS_PRINTED) return "printed";
  if (status & JOB_STATUS_PRINTING) return "printing";
  if (status & JOB_STATUS_SPOOLING) return "spooling";
  if (status & JOB_STATUS_PAUSED) return "paused";
  return "queued";
}

// A text on one line: control characters as escapes ("\r", "\n", "\t", "\xNN"), a '"' and a '\' escaped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '"' || c == '\\') out += std::string("\\") + char(c);
    else if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

int Show(const std::string& name) {
  std::u16string wname = kvp::FromUtf8(name);
  HANDLE h = nullptr;
  if (!OpenPrinterW(wname.data(), &h, nullptr)) return Fail("opening printer", name);
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!GetPrinterW(h, 2, buf.data(), DWORD(buf.size()), &need)) {
    int rc = Fail("reading printer", name);
    ClosePrinter(h);
    return rc;
  }
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  auto line = [](const char* label, const std::string& v) { std::printf("  %-17s %s\n", label, v.c_str()); };
  std::printf("Printer %s\n", U8(pi->pPrinterName).c_str());
  line("Server:", pi->pServerName ? U8(pi->pServerName) : "(local)");
  line("Share:", U8(pi->pShareName));
  line("Port:", U8(pi->pPortName));
  line("Driver:", U8(pi->pDriverName));
  line("Comment:", U8(pi->pComment));
  line("Location:", U8(pi->pLocation));
  line("Separator file:", U8(pi->pSepFile));
  line("Print processor:", U8(pi->pPrintProcessor));
  line("Datatype:", U8(pi->pDatatype));
  line("Parameters:", U8(pi->pParameters));
  line("Attributes:", AttributeText(pi->Attributes));
  line("Priority:", std::to_string(pi->Priority));
  line("Default priority:", std::to_string(pi->DefaultPriority));
  line("Start time:", std::to_string(pi->StartTime));
  line("Until time:", std::to_string(pi->UntilTime));
  line("Status:", std::to_string(pi->Status) +
                     (pi->Status & PRINTER_STATUS_INITIALIZING
                          ? " (still setting up: its driver has not finished setting it up; its first use or "
                            "kvhost setup finishes it)"
                          : ""));
  line("Jobs:", std::to_string(pi->cJobs));
  std::vector<kvp::SplJobState> jobs;
  kvp::SplListJobs(h, jobs);
  for (const kvp::SplJobState& j : jobs) {
    std::printf("    job %u \"%s\", %u page%s: %s\n", j.id, OneLine(kvp::ToUtf8(j.document)).c_str(), j.totalPages,
                j.totalPages == 1 ? "" : "s", JobStatusText(j.status));
    if (!j.statusText.empty()) std::printf("      %s\n", OneLine(kvp::ToUtf8(j.statusText)).c_str());
  }
  if (pi->pDevMode) {
    const DEVMODEW* dm = pi->pDevMode;
    line("DEVMODE:", std::to_string(dm->dmSize) + " + " + std::to_string(dm->dmDriverExtra) + " bytes, device \"" +
                         U8(dm->dmDeviceName) + "\"");
    if (size_t(dm->dmSize) + dm->dmDriverExtra >= PDM_OFF_VERSION + sizeof(DWORD)) {
      DWORD version = 0;
      std::memcpy(&version, reinterpret_cast<const BYTE*>(dm) + PDM_OFF_VERSION, sizeof version);
      char text[32];
      std::snprintf(text, sizeof text, "0x%08X", version);
      line("Settings version:", text);
    }
  } else
    line("DEVMODE:", "(none)");
  std::vector<kvp::SplDataValue> data;
  DWORD e = kvp::SplGetAllPrinterData(h, data);
  ClosePrinter(h);
  if (e) {
    SetLastError(e);
    return Fail("reading printer data of", name);
  }
  // Device settings by their names and values first, then every other value as the spooler holds it.
  std::vector<std::pair<const ITEM_DESC*, const kvp::SplDataValue*>> settings;
  std::vector<const kvp::SplDataValue*> others;
  for (auto& v : data)
    if (const ITEM_DESC* row = SettingOfValue(v.name); row && v.type != REG_SZ && v.type != REG_MULTI_SZ)
      settings.push_back({row, &v});
    else
      others.push_back(&v);
  std::printf("Device settings (%zu):\n", settings.size());
  for (auto& [row, v] : settings) {
    std::string name = row->ext && row->ext->name ? kvp::ToUtf8(kvp::WView(row->ext->name)) : kvp::ToUtf8(v->name);
    std::printf("  %s = %s\n", name.c_str(), SettingText(*row, v->data).c_str());
  }
  // What set-up registered for the printer, by name.
  static constexpr const char16_t* kRegistration[] = {u"SPLUserModePrinterDriver", u"DriverIniFileName",
                                                      u"DriverGRFileName",         u"DriverEDFileName",
                                                      u"HelpFileName",             u"LogFileName",
                                                      u"ZARNPrinterName",          u"DriverName"};
  std::printf("Registration values:\n");
  for (const char16_t* reg : kRegistration) {
    const kvp::SplDataValue* found = nullptr;
    for (auto& v : data)
      if (v.name == reg) found = &v;
    std::printf("  %-25s %s\n", kvp::ToUtf8(reg).c_str(), found ? ValueText(*found).c_str() : "(none)");
  }
  std::printf("Printer data (%zu values):\n", others.size());
  for (auto* v : others)
    std::printf("  %s\\%s = %s %s\n", kvp::ToUtf8(v->key).c_str(), kvp::ToUtf8(v->name).c_str(), TypeName(v->type),
                ValueText(*v).c_str());
  return 0;
}

int Remove(const std::string& name) {
  std::u16string wname = kvp::FromUtf8(name);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(wname.data(), &h, &def)) {
    // A record that cannot be read opens no handle: it is removed as it is, so that the printer can be
    // added anew.
    const DWORD e = GetLastError();
    std::string record;
    const std::string fault = kvp::SplPrinterRecordFault(wname, &record);
    if (fault.empty()) return (SetLastError(e), Fail("opening printer", name));
    if (DWORD removed = kvp::SplRemoveUnreadablePrinter(wname))
      return kvhost::Failed("removing printer '" + name + "' failed (its record " + record + " cannot be read: " +
                            fault + "; " + kvhost::ErrorCause(removed) + ")");
    std::printf("printer removed: %s (its record %s could not be read: %s)\n", name.c_str(), record.c_str(),
                fault.c_str());
    return 0;
  }
  BOOL ok = DeletePrinter(h);
  ClosePrinter(h);
  if (!ok) return Fail("removing printer", name);
  std::printf("printer removed: %s\n", name.c_str());
  return 0;
}

int Connect(const std::string& name, bool add) {
  std::u16string wname = kvp::FromUtf8(name);
  if (!(add ? AddPrinterConnectionW(wname.data()) : DeletePrinterConnectionW(wname.data())))
    return Fail(add ? "connecting to printer" : "disconnecting from printer", name);
  std::printf(add ? "printer connected: %s\n" : "printer disconnected: %s\n", name.c_str());
  return 0;
}

// The printer's driver interface library, loaded as the spooler loads it.
HMODULE LoadInterfaceLibrary(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), DWORD(buf.size()), &need)) return nullptr;
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  return di->pConfigFile ? LoadLibraryW(di->pConfigFile) : nullptr;
}

int Convert(const std::vector<std::string>& args) {
  std::string name, modeText, in, out, sizeText;
  for (size_t i = 1; i < args.size(); ++i) {
    auto takes = [&](const char* opt, std::string& into) {
      if (args[i] != opt || i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (takes("--mode", modeText) || takes("--in", in) || takes("--out", out) || takes("--size", sizeText)) continue;
    if (args[i].rfind("--", 0) == 0 || !name.empty()) return kvhost::UsageError("printer convert: unexpected '" + args[i] + "'");
    name = args[i];
  }
  DWORD mode = modeText == "default" ? CDM_DRIVER_DEFAULT : modeText == "convert" ? CDM_CONVERT : modeText == "351" ? CDM_CONVERT351 : 0;
  char* end = nullptr;
  long given = sizeText.empty() ? -1 : std::strtol(sizeText.c_str(), &end, 0);
  if (name.empty() || !mode || (!sizeText.empty() && (!end || *end || given < 0 || given > (1 << 20))))
    return kvhost::UsageError(kvhost::Usage("printer"));
  if (int rc = kvhost::RefuseOutputOverInput("printer convert", out, {in})) return rc;
  std::u16string wname = kvp::FromUtf8(name);
  HANDLE h = nullptr;
  if (!OpenPrinterW(wname.data(), &h, nullptr)) return Fail("opening printer", name);
  // The input: the file given, else the printer's own DEVMODE.
  std::vector<BYTE> inBytes;
  if (!in.empty()) {
    std::string error;
    if (!kvhost::ReadDevmodeFile(in, &inBytes, &error)) {
      ClosePrinter(h);
      return kvhost::Failed(error);
    }
  } else {
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    if (GetPrinterW(h, 2, buf.data(), DWORD(buf.size()), &need)) {
      const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
      if (dm) inBytes.assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    }
  }
  HMODULE lib = LoadInterfaceLibrary(h);
  const DWORD loadError = lib ? DWORD(ERROR_SUCCESS) : GetLastError();
  ClosePrinter(h);
  // An interface library that does not load is named for that, not taken for one without the call.
  if (!lib && loadError)
    return kvhost::Failed("printer convert: " + kvhost::DriverErrorCause(name, loadError, kvhost::DriverPart::kInterface));
  auto fn = lib ? reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(lib, "DrvConvertDevMode")) : nullptr;
  if (!fn) {
    if (lib) FreeLibrary(lib);
    return kvhost::Failed("the driver of '" + name + "' has no DrvConvertDevMode to call");
  }
  // Without --size the buffer is sized as the spooler sizes it: the DEVMODE a conversion aims at names
  // its own sizes (those of the input), the other modes answer their size to a query first.
  const DEVMODEW* inDm = inBytes.size() >= offsetof(DEVMODEW, dmFields) ? reinterpret_cast<const DEVMODEW*>(inBytes.data()) : nullptr;
  LONG size = given;
  if (size < 0) {
    if (mode == CDM_CONVERT) {
      size = inDm ? LONG(inDm->dmSize) + inDm->dmDriverExtra : 0;
    } else {
      size = 0;
      fn(wname.data(), nullptr, nullptr, &size, mode);
    }
  }
  std::vector<BYTE> outBytes(size_t(size > 0 ? size : 0) + sizeof(DEVMODEW), 0);
  auto* outDm = reinterpret_cast<DEVMODEW*>(outBytes.data());
  if (mode == CDM_CONVERT && inDm) {
    outDm->dmSpecVersion = inDm->dmSpecVersion;
    outDm->dmDriverVersion = inDm->dmDriverVersion;
    outDm->dmSize = inDm->dmSize;
    outDm->dmDriverExtra = inDm->dmDriverExtra;
  }
  // The input is padded so that a driver reading a whole header never reads past the file's bytes.
  inBytes.resize(inBytes.size() + sizeof(DEVMODEW), 0);
  SetLastError(ERROR_SUCCESS);
  BOOL ok = fn(wname.data(), inDm ? reinterpret_cast<PDEVMODEW>(inBytes.data()) : nullptr, size > 0 ? outDm : nullptr,
               &size, mode);
  DWORD error = GetLastError();
  // The last error means something only when the call failed.
  if (ok) std::printf("DrvConvertDevMode %s: TRUE, size %d\n", modeText.c_str(), size);
  else
    std::printf("DrvConvertDevMode %s: FALSE, size %d, last %s\n", modeText.c_str(), size,
                kvhost::ErrorCause(error).c_str());
  int rc = ok ? 0 : 1;
  // A buffer given smaller than the DEVMODE the call makes: the size it needs is what the user can act on.
  // A conversion's output names its own sizes (those of the input), which the driver refuses as a value
  // when the buffer cannot hold them; the other modes answer their size with a buffer too small.
  const DWORD needs = mode == CDM_CONVERT ? (inDm ? DWORD(outDm->dmSize) + outDm->dmDriverExtra : 0) : DWORD(size > 0 ? size : 0);
  const bool tooSmall = !ok && given >= 0 && DWORD(given) < needs &&
                        (error == ERROR_INSUFFICIENT_BUFFER || (mode == CDM_CONVERT && error == ERROR_INVALID_PARAMETER));
  if (tooSmall) {
    const std::string parts = mode == CDM_CONVERT ? " (its dmSize " + std::to_string(outDm->dmSize) + " + dmDriverExtra " +
                                                        std::to_string(outDm->dmDriverExtra) + ")"
                                                  : "";
    kvhost::Failed("printer convert: the buffer of " + std::to_string(given) + " bytes (--size " + sizeText +
                   ") cannot hold the DEVMODE, which needs " + std::to_string(needs) + " bytes" + parts +
                   "; give --size " + std::to_string(needs) + " or more, or leave --size out");
  } else if (!ok && !kvhost::RefusalCause(name, error).empty()) {
    kvhost::Failed("printer convert: the driver refused the conversion" + kvhost::RefusalCause(name, error));
  }
  if (ok && size > 0 && size_t(size) <= outBytes.size()) {
    std::printf("DEVMODE: %u + %u bytes, DEVMODE version 0x%04X, driver version 0x%04X\n", outDm->dmSize,
                outDm->dmDriverExtra, outDm->dmSpecVersion, outDm->dmDriverVersion);
    std::string error;
    if (!out.empty()) {
      if (!kvhost::WriteOutputFile(out, outBytes.data(), size_t(size), &error)) rc = kvhost::Failed(error);
      if (rc == 0) std::printf("written: %s (%d bytes)\n", out.c_str(), size);
    }
  }
  FreeLibrary(lib);
  return rc;
}

int RunPrinter(const std::vector<std::string>& args) {
  if (!args.empty()) {
    // The commands that change the machine change it in one step: one that fails has changed nothing.
    if (args[0] == "add") return kvhost::RunChanging([&] { return Add(args); });
    if (args[0] == "lists" && args.size() == 2) return kvhost::RunPrinterLists(args[1]);
    if (args[0] == "properties" && args.size() >= 2)
      return kvhost::RunDeviceSheet(
          kvhost::SheetArguments(args[1], std::vector<std::string>(args.begin() + 2, args.end()), ""));
    bool one = args[0] == "list" && args.size() == 1;
    bool named = (args[0] == "show" || args[0] == "remove" || args[0] == "connect" || args[0] == "disconnect") &&
                 args.size() == 2;
    if (one || named || args[0] == "convert") {
      if (int rc = kvhost::CheckRoot()) return rc;
      if (one) return List();
      if (args[0] == "show") return Show(args[1]);
      if (args[0] == "remove") return kvhost::RunChanging([&] { return Remove(args[1]); });
      if (args[0] == "connect") return Connect(args[1], true);
      if (args[0] == "disconnect") return Connect(args[1], false);
      return kvhost::RunChanging([&] { return Convert(args); });
    }
  }
  return kvhost::UsageError(kvhost::Usage("printer"));
}

}  // namespace

KVHOST_COMMAND_ROOT("printer", RunPrinter, kvhost::RootUse::kChecksItself);
