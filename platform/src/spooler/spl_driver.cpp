// The spooler's calls into a printer's interface library: the set-up of a new printer, the printer
// events and the upgrade of the printers of a replaced driver. Every call goes into the platform's log
// of calls into drivers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvplat/answer.h"
#include "kvplat/profile.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "spl_internal.h"

namespace kvp::spl {
namespace {

constexpr const char16_t* kOldDriverDirectory = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// The interface library of a driver, held for the calls of one spooler operation. A driver that names no
// interface library asks for nothing; one whose library cannot be loaded (moved away, a link to nothing,
// damaged) or whose record cannot be read is no such driver: Failure() answers why, and a call that would
// set a printer up or tell the driver of it fails with that cause rather than go on without the driver.
class DriverLibrary {
 public:
  explicit DriverLibrary(const std::u16string& driverName) {
    Driver d;
    failure_ = LoadDriver(driverName, d);
    if (failure_ != ERROR_SUCCESS || d.configFile.empty()) return;
    SetLastError(ERROR_SUCCESS);
    lib_ = LoadDriverLibrary(d.configFile);
    if (!lib_) failure_ = GetLastError() ? GetLastError() : DWORD(ERROR_MOD_NOT_FOUND);
  }
  ~DriverLibrary() { FreeDriverLibrary(lib_); }
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;
  template <class Fn>
  Fn Entry(const char* name) const {
    return reinterpret_cast<Fn>(DriverLibraryEntry(lib_, name));
  }
  DWORD Failure() const { return failure_; }

 private:
  void* lib_ = nullptr;
  DWORD failure_ = ERROR_SUCCESS;
};

BOOL ConvertDevMode(const DriverLibrary& lib, const std::u16string& printer, PDEVMODEW in, PDEVMODEW out, LONG* size,
                    DWORD mode) {
  auto fn = lib.Entry<PFN_DrvConvertDevMode>("DrvConvertDevMode");
  if (!fn) return FALSE;
  std::u16string name = printer;
  LONG before = *size;
  SetLastError(ERROR_SUCCESS);
  kvp::StoreReadScope oneCall;
  BOOL ok = fn(name.data(), in, out, size, mode);
  DWORD err = GetLastError();
  char args[48], answer[64];
  std::snprintf(args, sizeof args, " mode=%u size=%d", mode, before);
  std::snprintf(answer, sizeof answer, "%d size=%d error=%u", ok, *size, err);
  RecordDriverCall("DrvConvertDevMode", ToUtf8(printer) + args, answer);
  SetLastError(err);
  return ok;
}

// True when the bytes are one whole DEVMODE the store can keep.
bool WholeDevmode(const std::vector<BYTE>& dm) {
  if (dm.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return false;
  auto* h = reinterpret_cast<const DEVMODEW*>(dm.data());
  return h->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && size_t(h->dmSize) + h->dmDriverExtra == dm.size();
}

// The printer's DEVMODE stored in its record: ERROR_SUCCESS, or why it could not be.
DWORD StoreDevmode(const std::u16string& fullName, const std::vector<BYTE>& dm) {
  StoreLock lock;
  // Never stored without the turn: another program's save of the record would be lost under this one.
  if (DWORD err = lock.Error()) return err;
  Printer p;
  if (DWORD err = LoadPrinter(fullName, p)) return err;
  p.devmode = dm;
  return SavePrinter(p);
}

// The size the driver's DEVMODE takes (CDM_DRIVER_DEFAULT without a buffer answers it), or 0.
LONG DriverDevmodeSize(const DriverLibrary& lib, const std::u16string& printer) {
  LONG size = 0;
  if (ConvertDevMode(lib, printer, nullptr, nullptr, &size, CDM_DRIVER_DEFAULT)) return 0;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < LONG(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) ||
      size > (1 << 20))
    return 0;
  return size;
}

// Whether a conversion's refusal is one of the driver data file, made before the conversion stored anything:
// a file set-up has not recorded as installed (ERROR_FILE_CORRUPT), which is what a driver installed anew
// brings until the printer's upgrade records it, or a file it did not find. Every other refusal is a store
// the conversion could not make.
bool RefusedTheDataFile(DWORD cause) { return cause == ERROR_FILE_CORRUPT || cause == ERROR_FILE_NOT_FOUND; }

}  // namespace

DWORD DriverSetUpNewPrinter(const std::u16string& fullName, const std::u16string& driver, bool wantsDevmode) {
  DriverLibrary lib(driver);
  // Without its library the driver could neither make the printer's DEVMODE nor set it up: the printer
  // would print with no settings of its own for good.
  if (DWORD err = lib.Failure()) return err;
  if (wantsDevmode) {
    if (LONG size = DriverDevmodeSize(lib, fullName)) {
      // A driver that names its DEVMODE's size makes the printer's default DEVMODE, setting the printer up
      // as it does: one that cannot (a file it could not write) refuses the add with its cause, as does a
      // record that cannot keep the DEVMODE. Gone past, the printer would be set up by the initialisation
      // event alone and answered added without the DEVMODE every document of it starts from.
      std::vector<BYTE> dm(size_t(size), 0);
      LONG got = size;
      if (!ConvertDevMode(lib, fullName, nullptr, reinterpret_cast<PDEVMODEW>(dm.data()), &got, CDM_DRIVER_DEFAULT))
        return KvStoreFailureCause();
      if (got > 0 && got <= size) {
        dm.resize(size_t(got));
        if (WholeDevmode(dm))
          if (DWORD err = StoreDevmode(fullName, dm)) return err;
      }
    }
  }
  DWORD error = ERROR_SUCCESS;
  if (!DriverPrinterEvent(fullName, driver, PRINTER_EVENT_INITIALIZE, &error)) return error;
  return ERROR_SUCCESS;
}

bool DriverPrinterEvent(const std::u16string& fullName, const std::u16string& driver, int event, DWORD* error) {
  *error = ERROR_SUCCESS;
  DriverLibrary lib(driver);
  if (DWORD err = lib.Failure()) {
    *error = err;
    return false;
  }
  auto fn = lib.Entry<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  if (!fn) return true;
  std::u16string name = fullName;
  SetLastError(ERROR_SUCCESS);
  kvp::StoreReadScope oneCall;
  BOOL ok = fn(name.data(), event, 0, 0);
  DWORD err = GetLastError();
  char args[32];
  std::snprintf(args, sizeof args, " event=%d flags=0", event);
  RecordDriverCall("DrvPrinterEvent", ToUtf8(fullName) + args, std::to_string(ok));
  // A driver that refuses without saying why still refuses.
  if (!ok) *error = err ? err : DWORD(ERROR_GEN_FAILURE);
  return ok != FALSE;
}

DWORD DriverUpgradePrinters(const std::u16string& driver) {
  std::vector<std::u16string> printers = SplPrintersOfDriver(driver);
  if (printers.empty()) return ERROR_SUCCESS;
  DriverLibrary lib(driver);
  // A driver installed without a library that loads could upgrade none of its printers.
  if (DWORD err = lib.Failure()) return err;
  DWORD failed = ERROR_SUCCESS;
  auto fail = [&failed](DWORD cause) {
    if (failed == ERROR_SUCCESS) failed = cause ? cause : DWORD(ERROR_GEN_FAILURE);
  };
  auto upgrade = lib.Entry<PFN_DrvUpgradePrinter>("DrvUpgradePrinter");
  for (const std::u16string& name : printers) {
    Printer p;
    if (LoadPrinter(name, p) != ERROR_SUCCESS) continue;
    // A printer an add left half set up gets the whole set-up of the new driver, not an upgrade.
    if (p.settingUp) {
      KvGoOnAfterFailure(FinishPrinterSetUp(name),
                         "a printer an add left half set up stays marked: its next use finishes its set-up, or "
                         "is refused with the cause, as without the new driver");
      continue;
    }
    if (!p.devmode.empty()) {
      if (LONG size = DriverDevmodeSize(lib, name)) {
        // The output names the driver's size; the public part keeps the stored one's header as far as it fits.
        std::vector<BYTE> in = p.devmode, out(size_t(size), 0);
        auto* src = reinterpret_cast<const DEVMODEW*>(in.data());
        auto* dst = reinterpret_cast<DEVMODEW*>(out.data());
        WORD pub = src->dmSize <= size ? src->dmSize : WORD(size);
        dst->dmSpecVersion = src->dmSpecVersion;
        dst->dmDriverVersion = src->dmDriverVersion;
        dst->dmSize = pub;
        dst->dmDriverExtra = WORD(size - pub);
        LONG got = size;
        if (!ConvertDevMode(lib, name, reinterpret_cast<PDEVMODEW>(in.data()), dst, &got, CDM_CONVERT)) {
          // The printer keeps the DEVMODE it had, of the driver before, which the driver takes in as it takes
          // a DEVMODE of any older version; settings the conversion could not store fail the upgrade.
          if (const DWORD cause = GetLastError(); !RefusedTheDataFile(cause)) fail(cause);
        } else if (got > 0 && got <= size) {
          out.resize(size_t(got));
          if (WholeDevmode(out))
            if (DWORD err = StoreDevmode(name, out)) fail(err);
        }
      }
    }
    if (!upgrade) continue;
    std::u16string printerName = name, oldDir = kOldDriverDirectory;
    DRIVER_UPGRADE_INFO_1 info{printerName.data(), oldDir.data()};
    SetLastError(ERROR_SUCCESS);
    BOOL ok = [&] {
      kvp::StoreReadScope oneCall;
      return upgrade(1, reinterpret_cast<LPBYTE>(&info));
    }();
    const DWORD err = GetLastError();
    RecordDriverCall("DrvUpgradePrinter", ToUtf8(name) + " level=1", std::to_string(ok));
    if (!ok) fail(err);
  }
  return failed;
}

bool DriverQueryJob(const std::u16string& fullName, HANDLE printer, const std::vector<BYTE>& devmode,
                    std::u16string* why) {
  why->clear();
  Printer p;
  if (LoadPrinter(fullName, p) != ERROR_SUCCESS) return true;
  DriverLibrary lib(p.driver);
  using Fn = BOOL (*)(DEVQUERYPRINT_INFO*);
  auto fn = lib.Entry<Fn>("DevQueryPrintEx");
  if (!fn) return true;
  // The driver gets its own copy: what it does to the DEVMODE never reaches the job.
  std::vector<BYTE> dm = devmode;
  WCHAR text[kJobQueryTextChars + 1] = {};
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  info.pDevMode = dm.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(dm.data());
  info.pszErrorStr = text;
  info.cchErrorStr = kJobQueryTextChars;
  SetLastError(ERROR_SUCCESS);
  BOOL ok = [&] {
    kvp::StoreReadScope oneCall;
    return fn(&info);
  }();
  // Whatever the driver claims it wrote, the text ends inside its buffer.
  text[kJobQueryTextChars] = 0;
  if (!ok) *why = text;
  RecordDriverCall("DevQueryPrintEx", ToUtf8(fullName) + " dm=" + std::to_string(dm.size()) + " bytes",
                   ok ? "1" : "0 \"" + ToUtf8(*why) + "\"");
  return ok != FALSE;
}

}  // namespace kvp::spl

std::string kvp::SplDriverLibraryFault(const std::u16string& driverName, std::string* library) {
  library->clear();
  spl::Driver d;
  if (spl::LoadDriver(driverName, d) != ERROR_SUCCESS || d.configFile.empty()) return "";
  if (spl::DriverLibrary(driverName).Failure() == ERROR_SUCCESS) return "";
  *library = ToUtf8(d.configFile);
  const std::u16string& path = d.configFile;
  // The library by its own name or by the host's (".so"), as the loader looks for it: a link to nothing there.
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return "it is not a library this system can load";
  const size_t dot = path.rfind(u'.');
  for (const std::u16string& file :
       {path, (dot != std::u16string::npos && dot > slash ? path.substr(0, dot) : path) + u".so"}) {
    std::string host;
    if (MapPath(file, host) != ERROR_SUCCESS) continue;
    if (const std::string target = LinkToNothingTarget(host); !target.empty()) return LinkToNothingWords(host, target);
  }
  // The folders on its way, from its own up: the first that is there tells what is missing below it.
  std::u16string missing;
  for (std::u16string at = path.substr(0, slash); at.size() > 3;) {
    std::string host;
    if (MapPath(at, host) == ERROR_SUCCESS) {
      if (const std::string target = LinkToNothingTarget(host); !target.empty())
        return LinkToNothingWords(host, target);
      struct stat st;
      if (::stat(host.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return FileInTheWayWords(host);
        if (missing.empty()) break;
        return "the folder " + ToUtf8(missing) + " is not there (moved or removed)";
      }
    }
    missing = at;
    const size_t up = at.rfind(u'\\');
    if (up == std::u16string::npos) break;
    at.resize(up);
  }
  return "it is not in its folder, or is not a library this system can load (damaged, or of another system)";
}
