// A printer added with the test data file that offers features the model lacks
// (tests/data/kvdrvdat_offers), optionally with its text changed first.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kvdrvexc.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvsetup/driver_set.h"
#include "kvtest/install_printer.h"

namespace apitest {

// The data file's text, changed by `edit`, installed for a new printer `name` (a machine path under the
// driver folder named `file`), with the job-control stand-in in the driver folder; false when the file
// cannot be read or the printer cannot be added.
inline bool AddOffersPrinter(const char16_t* name, const char16_t* file,
                             const std::function<void(std::string&)>& edit = nullptr) {
  std::ifstream data(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", std::ios::binary);
  std::stringstream buffer;
  buffer << data.rdbuf();
  std::string text = buffer.str();
  if (text.empty()) return false;
  if (edit) edit(text);
  const std::u16string path = std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + file;
  kvtest::WriteMachineFile(path, text);
  // The job-control stand-in beside it, so that the job items written can be read from its log.
  std::string folder;
  kvp::MapPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", folder);
  std::error_code ec;
  std::filesystem::create_directories(kvp::MachineRoot() + "/companions", ec);  // where it keeps its log
  // Put into place by rename, as an installer does: a second printer of the same test finds the library
  // loaded by the first, and writing over a loaded library in place would change its mapped code.
  std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/KAVJC64.so", folder + "/KAVJC64.DLL.new",
                             std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::rename(folder + "/KAVJC64.DLL.new", folder + "/KAVJC64.DLL", ec);
  HANDLE p = kvtest::InstallPrinter(name, kvsetup::kModelDriverName, path);
  if (!p) return false;
  ClosePrinter(p);
  return true;
}

}  // namespace apitest
