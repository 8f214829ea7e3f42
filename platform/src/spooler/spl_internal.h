// Spooler internals: the records kept under <root>/spool/ and their files.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvplat/spooler.h"

namespace kvp::spl {

// A printer-data value: its key ("PrinterDriverData" or another key path "A\B"), its name ("" is the
// key's default value), type and bytes.
using Value = SplDataValue;

struct Job {
  DWORD id = 0;
  std::u16string document, user, machine, datatype;
  DWORD status = 0, priority = DEF_PRIORITY, totalPages = 0, pagesPrinted = 0, size = 0;
  SYSTEMTIME submitted{};
  std::vector<BYTE> devmode;  // the job's own document settings (empty: the printer's)
  std::u16string statusText;  // the status in words, such as why the job is held or failed ("" none)
  // The process that writes the job: its id and its start (clock ticks after boot), so that a job whose
  // writer died is told from one still being written, even when the id was given to another process.
  // None once the writer ended the job (kvp::SplEndJob).
  DWORD writerPid = 0;
  unsigned long long writerStart = 0;
  // Of a reading, never stored: what the reading found of a job whose writer no longer runs and never
  // ended it. The reading shows the job as the next opening of its printer ends it (EndJobsOfGoneWriters).
  enum class Gone : unsigned char {
    kNo,       // its writer runs, or ended it
    kCut,      // cut while it was written, or marked failed without its writer's words: its spool file goes
    kPrinted,  // printed: its spool file goes unless its printer keeps printed jobs
    kEnded,    // failed with its writer's words (as an earlier version left a job): as its writer left it
  };
  Gone writerGone = Gone::kNo;
  bool wordsOfReading = false;  // statusText is the reading's, not the writer's
  bool pagesCounted = false;    // totalPages is the writer's count of the pages that went out whole
};

// The identity of a running process: its start in clock ticks after boot, 0 when it does not run (or
// cannot be looked at).
unsigned long long ProcessStartOf(DWORD pid);

struct Printer {
  std::u16string server;  // "" for a local printer, else "\\SERVER"
  std::u16string name;    // the printer's own name, without the server
  std::u16string share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
  DWORD attributes = 0, priority = DEF_PRIORITY, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
  DWORD notSelectedTimeout = 15000, retryTimeout = 45000;
  std::vector<BYTE> devmode;  // empty: the printer has no DEVMODE of its own
  std::u16string objectGuid;
  DWORD dsAction = DSPRINT_UNPUBLISH;
  std::string dataLog;  // token of the printer-data log lines that extend this record ("" none)
  std::vector<Value> data;  // in creation order
  std::vector<Job> jobs;
  DWORD nextJobId = 1;
  // Stored while AddPrinterW's driver set-up runs: a record still marked once no add holds the printer's
  // set-up lock was left by an add that was killed, and the next add of the name replaces it.
  bool settingUp = false;
  // Given once by the add that made the printer and kept by every later save (a rename too): a handle opened
  // on a printer that was removed and added again under its name meets a record of another identity, and
  // answers as a handle to a removed printer. "" for a record stored before identities were kept.
  std::string identity;

  std::u16string FullName() const { return server.empty() ? name : server + u"\\" + name; }
};

// The spool file of the job `jobId` removed, with the change noted for the caller's change set: ERROR_SUCCESS
// when it is gone or was not there, else the cause it stays for.
[[nodiscard]] DWORD RemoveJobSpoolFile(DWORD jobId);
// Drops from the queue of `p` its oldest finished jobs beyond kSplFinishedJobsKept (none still spooling,
// printing or held by its writer, nor `spared`: a job just ended, which its ender goes on to report); their
// ids, whose spool files go once the queue without them is stored (RemoveDroppedSpoolFiles).
std::vector<DWORD> DropFinishedJobsBeyondBound(Printer& p, DWORD spared = 0);
// The spool files of jobs dropped from a stored queue removed: a file that cannot be is left, as no job
// names it any longer.
void RemoveDroppedSpoolFiles(const std::vector<DWORD>& dropped);
// What became of the spool file at `path`, for the end of a job's words: "; its spool file was removed", or
// that it could not be and why (`removed`, RemoveJobSpoolFile's answer).
std::u16string SpoolFileFate(const std::string& path, DWORD removed);
// Whether a reading of a printer holds jobs whose writers ended without ending them.
bool HasJobsOfGoneWriters(const Printer& p);
// Ends for good the jobs of the printer `fullName` whose writers ended without ending them, under the store
// lock: a job cut while it was written is marked cut in words that say what is known, a printed one is
// left printed, and the spool file of either is removed (a printed job's unless its printer keeps printed
// jobs); none is its writer's any longer. ERROR_SUCCESS (also when there is none), or the cause of the
// lock, the load or the save.
[[nodiscard]] DWORD EndJobsOfGoneWriters(const std::u16string& fullName);

struct Driver {
  DWORD version = 3;
  std::u16string name, driverPath, dataFile, configFile, helpFile, monitor, defaultDatatype;
  std::vector<std::u16string> dependentFiles;
};

struct Form {
  DWORD flags = FORM_USER;
  std::u16string name;
  SIZEL size{};
  RECTL area{};
};

// Files. Loads answer ERROR_SUCCESS, ERROR_INVALID_PRINTER_NAME / ERROR_UNKNOWN_PRINTER_DRIVER when there is
// no such record, ERROR_INVALID_DATA when its file is damaged. Saves write aside and rename, and tell
// every process on the root that its kept records are stale. The shared loads hand out the kept record
// itself (read-only, no copy); the others a copy to change and save.
// *serial, when given, names the reading handed out: it is new whenever the files held other bytes than
// the reading before (of any process's change, or an edit by other means), never reused in the process.
DWORD LoadPrinterShared(const std::u16string& fullName, std::shared_ptr<const Printer>& out,
                        uint64_t* serial = nullptr);
DWORD LoadDriverShared(const std::u16string& name, std::shared_ptr<const Driver>& out, uint64_t* serial = nullptr);
DWORD LoadPrinter(const std::u16string& fullName, Printer& out);
DWORD SavePrinter(const Printer& p);
// A new identity for a printer being added (Printer::identity).
std::string NewPrinterIdentity();
// Stores one printer-data value of `p`, which already holds it: one line added to the printer's data log
// and flushed, or (a record without a log, a full log or one whose last line is cut) the whole record
// rewritten.
DWORD SavePrinterValue(const Printer& p, const Value& v);
DWORD RemovePrinterFile(const std::u16string& fullName);
bool PrinterExists(const std::u16string& fullName);
DWORD LoadDriver(const std::u16string& name, Driver& out);
DWORD SaveDriver(const Driver& d);
DWORD LoadUserForms(std::vector<Form>& out);
DWORD SaveUserForms(const std::vector<Form>& forms);
// The printers of the machine's records, as SplListPrinters lists them; *error (when given) gets
// ERROR_SUCCESS, or the cause the printers' folder could not be read for (the list is then empty).
std::vector<std::u16string> ListPrinterNames(std::vector<kvp::SplUnreadablePrinter>* broken, DWORD* error = nullptr);
// Whether a printer ListPrinterNames would list fits `fits`, asked of the printers' records in the
// folder's order until one does.
bool AnyPrinter(const std::function<bool(const std::u16string& fullName, const Printer& p)>& fits);
// Why the record of a printer cannot be read, in words; "" when it reads or is not there. *host gets its
// host path.
std::string PrinterRecordFault(const std::u16string& fullName, std::string* host);
// Removes a record that cannot be read (the caller holds the store lock): ERROR_SUCCESS,
// ERROR_INVALID_PARAMETER when it reads or is not there, or the cause of the removal.
DWORD RemoveUnreadablePrinterFile(const std::u16string& fullName);
// The machine's next job id, unique across all its printers, taken for `p` (at least p.nextJobId and not
// in p's queue); p.nextJobId follows it. id() is 0 with the error in *err when the machine's counter cannot
// be kept. The counter moves on at once, and the id is spent only with the job that uses it: unless Keep()
// is called once that job is stored, the id is given back as the object goes, the counter put back as it
// was by a rename or a removal alone (a full disk that refused the job's record has no room for a write).
// The caller holds the StoreLock from the take to the keep or the give back.
class JobIdTaken {
 public:
  JobIdTaken(Printer& p, DWORD* err);
  ~JobIdTaken();
  JobIdTaken(const JobIdTaken&) = delete;
  JobIdTaken& operator=(const JobIdTaken&) = delete;
  DWORD id() const { return id_; }
  void Keep();

 private:
  DWORD id_ = 0;
  bool open_ = false;  // taken, neither kept nor given back yet
  std::string was_;  // the counter's file as it was, by a second name; "" when there was none
};
// The connections of a user to printers of servers ("\\SERVER\NAME"), in the order they were added; none
// is an empty list.
DWORD LoadConnections(const std::u16string& user, std::vector<std::u16string>& out);
DWORD SaveConnections(const std::u16string& user, const std::vector<std::u16string>& names);

// Held by AddPrinterW while the driver sets a new printer up: an add of the same name waits for it, and
// the lock dies with its process, so a record still marked settingUp once the lock is had was left by a
// killed add.
class PrinterSetUpLock {
 public:
  explicit PrinterSetUpLock(const std::u16string& fullName);
  ~PrinterSetUpLock();
  PrinterSetUpLock(const PrinterSetUpLock&) = delete;
  PrinterSetUpLock& operator=(const PrinterSetUpLock&) = delete;

 private:
  void* lock_;
};

// Serialises read-modify-write cycles between threads and processes on one root. A lock that could not be
// taken is Error(), the cause noted for its words (kvp::OpenLockFile): the holder fails its call with it
// and changes nothing.
class StoreLock {
 public:
  StoreLock();
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  DWORD Error() const { return error_; }

 private:
  int fd_ = -1;
  DWORD error_ = 0;  // ERROR_SUCCESS
};

// True for no DEVMODE or one whose dmSize + dmDriverExtra is exactly its length.
bool WholeDevMode(const std::vector<BYTE>& dm);

// The standard forms of a fresh machine, form n being paper code n.
const std::vector<Form>& StandardForms();

// System profile switches (machine.ini [System]).
bool IsAdministrator();
std::u16string ComputerName();
std::u16string UserName();

// The driver's interface library, loaded for DocumentPropertiesW through the platform's module loader.
void* LoadDriverLibrary(const std::u16string& machinePath);
void* DriverLibraryEntry(void* lib, const char* name);
void FreeDriverLibrary(void* lib);
// Drops the spooler's hold on every interface library (the last printer handle of the process closed).
void ReleaseHeldDriverLibraries();

// The spooler's calls into the interface library of a driver (spl_driver.cpp). Each is logged; a driver
// whose library cannot be loaded, or that lacks the export, is not called.
// After AddPrinterW stored the printer: its default DEVMODE (when it has none) and PRINTER_EVENT_INITIALIZE.
// ERROR_SUCCESS, or the driver's last error when the event answered FALSE.
DWORD DriverSetUpNewPrinter(const std::u16string& fullName, const std::u16string& driver, bool wantsDevmode);
// Finishes the set-up of a printer that an add killed before its driver set it up left marked: the
// driver sets it up now as the add would have (its default DEVMODE, PRINTER_EVENT_INITIALIZE) and the
// mark goes. ERROR_SUCCESS also for a printer that needs nothing, or whose set-up this thread is running;
// otherwise the driver's refusal or the store's error, the printer staying marked.
DWORD FinishPrinterSetUp(const std::u16string& fullName);
// A printer event; true when the driver answered TRUE or was not called. *error: the driver's last error.
bool DriverPrinterEvent(const std::u16string& fullName, const std::u16string& driver, int event, DWORD* error);
// After a driver was replaced: CDM_CONVERT and DrvUpgradePrinter for every printer that uses it (a printer
// an add left half set up is set up whole instead, and stays marked should that fail). ERROR_SUCCESS, or the
// cause of the first printer whose upgrade could not store what it makes: the driver refused its upgrade
// (its last error, ERROR_GEN_FAILURE when it named none), its conversion could not store the settings it
// brings in line, or its converted DEVMODE could not be stored. A conversion that refused the driver data
// file before it stored anything (a file the upgrade records as installed) is not counted. Every printer
// is still tried.
[[nodiscard]] DWORD DriverUpgradePrinters(const std::u16string& driver);
// A job's status, and when given its DEVMODE (it must be whole), status text and page count.
// ERROR_SUCCESS, ERROR_INVALID_PARAMETER for a job the queue does not hold or a DEVMODE that is not
// whole, or the error of the handle or the store.
DWORD SetJobDetails(HANDLE printer, DWORD jobId, const std::vector<BYTE>* devmode, DWORD status,
                    const std::u16string* statusText, const DWORD* totalPages = nullptr);

// The job query before a job prints (a printer with PRINTER_ATTRIBUTE_ENABLE_DEVQ): the interface
// library's DevQueryPrintEx on a copy of the job's DEVMODE. true to print (also when the driver has no
// job query); false holds the job, *why the driver's reason (at most kJobQueryTextChars characters).
constexpr DWORD kJobQueryTextChars = 256;
bool DriverQueryJob(const std::u16string& fullName, HANDLE printer, const std::vector<BYTE>& devmode,
                    std::u16string* why);

// Fault injection: true when this call of `fn` must fail; *err receives the error to report.
bool ShouldFail(const char* fn, DWORD* err);

}  // namespace kvp::spl
