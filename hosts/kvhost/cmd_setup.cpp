// kvhost setup [--root DIR] [--status-service]: installs the driver set into a machine root (created when
// missing): the built libraries, companions and model files into the driver folder, the driver
// registered with the spooler (its printers upgraded when it was installed already) and a printer of the
// model added, which the spooler has the driver set up. With --status-service the maker's status
// service is installed first, as its own installer would: its configuration library in the system
// folder and its registry flag set.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "driverdata/img_image.h"
#include "kvplat/error_words.h"
#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"

namespace kvhost {

// The built modules beside kvhost: "<build>/bin/kvhost" finds "<build>/modules".
std::string ModuleFolder() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  return (std::filesystem::path(self).parent_path().parent_path() / "modules").string();
}

// Installs the driver set for `q` from the module folder and reports each step; the exit code.
int InstallDriverSet(kvsetup::Request q) {
  q.moduleDir = ModuleFolder();
  kvsetup::Result r = kvsetup::Install(q);
  // A failed installation stores nothing (the command gives back what it had copied): its files are
  // named as installed only once the whole installation is done.
  if (r.error) {
    if (r.printer) ClosePrinter(r.printer);
    return Failed(r.message);
  }
  for (const std::string& f : r.installed) std::printf("installed: %s\n", f.c_str());
  std::printf("driver registered: %s\n", kvp::ToUtf8(q.driverName).c_str());
  for (const std::u16string& p : r.upgraded) std::printf("printer upgraded: %s\n", kvp::ToUtf8(p).c_str());
  if (r.printer) {
    std::printf(r.printerExisted ? "printer kept: %s\n" : "printer added: %s\n", kvp::ToUtf8(q.printerName).c_str());
    ClosePrinter(r.printer);
  }
  return kExitDone;
}

namespace {

int SetUp(const std::string& root, bool statusService);

// Why set-up may not write the record it keeps beside the installed data file, in words: a pipe, a device
// or a socket stands in its place. The record's write would take that place, and what stood there could not
// be put back if set-up failed later; "" when the place holds a file, a folder (which gives way) or nothing.
std::string RecordPlaceRefused() {
  const std::u16string installed = std::u16string(kvsetup::kDriverFolder) + u"\\kvdrvdat";
  WCHAR path[260];
  ImgMakeRecordPath(path, installed.c_str());
  std::string host;
  if (!path[0] || !HostPathOf(kvp::ToUtf8(kvp::WView(path)), &host)) return "";
  const DWORD refused = kvp::NotAFileAt(host);
  if (refused == ERROR_SUCCESS) return "";
  return "cannot write the record " + kvp::ToUtf8(kvp::WView(path)) + " of the driver data file " +
         kvp::ToUtf8(installed) + " (" + ErrorCause(refused) + ")";
}

// What set-up is about to put in the place of the model's installed driver data file and its record, in
// words, a line each; none when nothing but the model's own file is replaced. An administrator's changed
// file, a data file of one's own that the driver's printers use, or a record lost or damaged is not
// replaced without a word.
std::vector<std::string> DataFileReplaced(const std::string& modules) {
  std::string installed = kvp::ToUtf8(kvsetup::kDriverFolder) + "\\kvdrvdat", used = installed;
  const std::vector<std::u16string> users = kvp::SplPrintersOfDriver(kvsetup::kModelDriverName);
  if (!users.empty()) used = DriverDataFile(kvp::ToUtf8(users.front()));
  if (used.empty()) return {};
  if (!kvp::WEqualI(kvp::FromUtf8(used), kvp::FromUtf8(installed)))
    return {"the driver's printers used the data file " + used + "; they now use the model's, " + installed +
            " (install yours again with kvhost printer add PRINTER --driver DRIVER --data FILE)"};
  std::vector<std::string> replaced;
  std::string record, fault = RecordFault(users.empty() ? "" : kvp::ToUtf8(users.front()), installed, &record);
  if (!fault.empty())
    replaced.push_back("the record " + record + " of the driver data file " + installed + " was " + fault +
                       "; set-up writes it anew");
  std::string host, now, model, why;
  if (HostPathOf(installed, &host) && std::filesystem::exists(host) &&
      ReadHostFile(installed, kDataFileInput, &now, &why) &&
      ReadHostFile(modules + "/model/kvdrvdat", kDataFileInput, &model, &why) && now != model)
    replaced.push_back("the driver data file " + installed + " differed from the model's (it was changed since "
                       "set-up installed it) and is replaced by it; a data file of your own is installed from a "
                       "path of its own with kvhost printer add PRINTER --driver DRIVER --data FILE");
  return replaced;
}

int RunSetup(const std::vector<std::string>& args) {
  std::string root = RootOption();
  bool statusService = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--root" && i + 1 < args.size() && !args[i + 1].empty()) root = args[++i];
    else if (args[i] == "--status-service") statusService = true;
    else return UsageError(Usage("setup"));
  }
  if (root.empty()) root = kvp::MachineRoot();
  kvp::SetMachineRoot(root);
  // A set-up that fails says what it left: what it gives back is named by RunChanging, and a set-up that
  // had changed nothing says so, so that a read-only or full root is not taken for a half-installed one.
  return RunChanging([&] { return SetUp(root, statusService); }, "nothing was installed: the machine root is as it was");
}

// Sets the driver set up on the root (made when missing); the exit code.
int SetUp(const std::string& root, bool statusService) {
  if (int rc = MakeMachineRoot(root)) return rc;
  kvp::SetMachineRoot(root);
  std::printf("machine root: %s\n", kvp::MachineRoot().c_str());
  std::string modules = ModuleFolder();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(modules) / "model" / "kvdrvdat", ec))
    return Failed("no built driver set beside kvhost (looked in " + modules + "); build it first");
  if (const std::string refused = RecordPlaceRefused(); !refused.empty()) return Failed(refused);
  if (statusService) {
    // Only a library not built is mended by building it; a root that cannot take the copy says why.
    std::string why;
    if (DWORD e = kvsetup::InstallStatusService(modules, &why))
      return Failed("cannot install the status service (" + (why.empty() ? ErrorCause(e) : why) + ")" +
                    (e == ERROR_FILE_NOT_FOUND ? "; build KVBIDISS first" : ""));
    std::printf("status service installed\n");
  }
  std::vector<std::string> replaced = DataFileReplaced(modules);
  // A record of the model's printer that cannot be read refuses every call on the printer, set-up's
  // own included: set-up makes the printer anew, and says what was lost.
  std::string record;
  if (const std::string fault = kvp::SplPrinterRecordFault(kvsetup::kModelDriverName, &record); !fault.empty()) {
    const std::string printer = kvp::ToUtf8(kvsetup::kModelDriverName);
    if (DWORD e = kvp::SplRemoveUnreadablePrinter(kvsetup::kModelDriverName))
      return Failed("the spooler's record " + record + " of the printer '" + printer + "' cannot be read (" + fault +
                    ") and cannot be replaced (" + ErrorCause(e) + ")");
    replaced.push_back("the spooler's record " + record + " of the printer '" + printer + "' could not be read (" +
                       fault + "); set-up made the printer anew (the settings and jobs the record held are lost)");
  }
  // A record of the driver that cannot be read is written anew by the driver's registration below; a
  // folder in its place is not, and is named.
  if (const std::string fault = kvp::SplDriverRecordFault(kvsetup::kModelDriverName, &record); !fault.empty()) {
    const std::string driver = "the spooler's record " + record + " of the driver '" +
                               kvp::ToUtf8(kvsetup::kModelDriverName) + "' ";
    if (std::filesystem::is_directory(record, ec))
      return Failed(driver + "is a folder, where the record's file must be; move the folder out of its way");
    replaced.push_back(driver + "could not be read (" + fault + "); set-up registered the driver anew");
  }
  kvsetup::Request q;
  q.printerName = kvsetup::kModelDriverName;
  int rc = InstallDriverSet(q);
  for (const std::string& line : replaced)
    if (rc == kExitDone) std::printf("replaced: %s\n", line.c_str());
  if (rc == kExitDone) {
    for (const kvsetup::ModuleFile& m : kvsetup::kModules)
      if (m.part == kvsetup::kDeliverables && !std::filesystem::exists(std::filesystem::path(modules) / m.built, ec))
        std::printf("not built yet: %s\n", m.registered);
  }
  return rc;
}

}  // namespace
}  // namespace kvhost

KVHOST_COMMAND_ROOT("setup", kvhost::RunSetup, kvhost::RootUse::kCreates);
