// The settings-and-constraints library of a printer, as an outside program of the maker finds it: the
// driver file's folder and the name the model INI gives ([DriversFileName] DriverEDFileName).
#include <vector>

#include "command.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"

namespace kvhost {

bool SettingsLibraryPath(const std::string& printerName, std::u16string* path, std::string* error) {
  std::u16string wide = kvp::FromUtf8(printerName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide.data(), &printer, nullptr) || !printer) {
    // A printer whose record cannot be read is there all the same: it is named for what it is.
    const DWORD e = GetLastError();
    *error = e == ERROR_INVALID_PRINTER_NAME || e == ERROR_SUCCESS
                 ? "no printer named '" + printerName + "'"
                 : "cannot open the printer '" + printerName + "' (" + PrinterErrorCause(printerName, e) + ")";
    return false;
  }
  std::vector<BYTE> buf(8192);
  DWORD needed = 0;
  bool ok = GetPrinterDriverW(printer, nullptr, 3, buf.data(), (DWORD)buf.size(), &needed);
  const DWORD e = GetLastError();
  ClosePrinter(printer);
  if (!ok) {
    *error = "cannot read the driver information of '" + printerName + "' (" + PrinterErrorCause(printerName, e) + ")";
    return false;
  }
  std::u16string driverPath = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pDriverPath;
  std::u16string folder = driverPath.substr(0, driverPath.rfind(u'\\') + 1);
  WCHAR name[261] = {};
  const std::u16string ini = folder + u"kvdrvmod.ini";
  GetPrivateProfileStringW(u"DriversFileName", u"DriverEDFileName", u"", name, 261, ini.c_str());
  if (!name[0]) {
    // A model INI that is there but cannot be read (a pipe or a device in its place, a denial) is named
    // with its cause, never as one that names no library.
    // A link to nothing in its place is named too: the INI is not missing, its file is.
    const DWORD e = GetLastError();
    std::string host, target;
    if (e == ERROR_FILE_NOT_FOUND && kvp::MapFilePath(ini.c_str(), host) == ERROR_SUCCESS &&
        !(target = kvp::LinkToNothingTarget(host)).empty()) {
      *error = "cannot read the model INI " + kvp::ToUtf8(ini) + " (" + kvp::LinkToNothingWords(host, target) + ")";
      return false;
    }
    *error = e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND
                 ? "cannot read the model INI " + kvp::ToUtf8(ini) + " (" + ErrorCause(e) + ")"
                 : "the model INI names no settings-and-constraints library ([DriversFileName] DriverEDFileName)";
    return false;
  }
  *path = folder + name;
  return true;
}

}  // namespace kvhost
