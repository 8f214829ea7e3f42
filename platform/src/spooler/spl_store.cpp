// Spooler files under <root>/spool/: one text file per printer (spool/printers/*.prn) and per driver
// (spool/drivers/*.drv), and spool/forms.txt for the forms added by users.
//
// File form, one "Key=Value" per line, UTF-16 text written as printable ASCII with every other unit
// (and '%', '|', '=') as "%XXXX"; binary data as hex; the first line names the kind and version, the
// last line is "End", so a cut file is noticed. Anything that does not parse makes the record
// unreadable (ERROR_INVALID_DATA) and leaves every other record alone.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "../core/watch.h"
#include "kvplat/devmode.h"
#include "kvplat/drvcontract.h"
#include "kvplat/answer.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/kept.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "spl_internal.h"
#include "../file/internal.h"
#include "../profile/store_file.h"

namespace kvp::spl {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPrinterMagic = "KVSPOOL-PRINTER 1";
constexpr const char* kDriverMagic = "KVSPOOL-DRIVER 1";
constexpr const char* kFormsMagic = "KVSPOOL-FORMS 1";

std::string SpoolDir() { return MachineRoot() + "/spool"; }

// ---- text escaping -------------------------------------------------------------------------------------

std::string Esc(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7f && c != '%' && c != '|' && c != '=') {
      out.push_back(char(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%%%04X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unesc(std::string_view s, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      if (s[i] < 0x20 || s[i] >= 0x7f) return false;
      out.push_back(char16_t(s[i]));
      continue;
    }
    if (i + 4 >= s.size()) return false;
    unsigned v = 0;
    for (int k = 1; k <= 4; ++k) {
      int h = HexVal(s[i + k]);
      if (h < 0) return false;
      v = v * 16 + unsigned(h);
    }
    out.push_back(char16_t(v));
    i += 4;
  }
  return true;
}

std::string Hex(const std::vector<BYTE>& d) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(d.size() * 2);
  for (BYTE b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool Unhex(std::string_view s, std::vector<BYTE>& out) {
  if (s.size() % 2) return false;
  out.resize(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int a = HexVal(s[2 * i]), b = HexVal(s[2 * i + 1]);
    if (a < 0 || b < 0) return false;
    out[i] = BYTE(a * 16 + b);
  }
  return true;
}

bool ParseDword(std::string_view s, DWORD& v) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + unsigned(c - '0');
  }
  if (x > 0xffffffffu) return false;
  v = DWORD(x);
  return true;
}

bool ParseLong(std::string_view s, LONG& v) {
  bool neg = !s.empty() && s[0] == '-';
  DWORD d;
  if (!ParseDword(neg ? s.substr(1) : s, d) || d > 0x80000000u) return false;
  if (!neg && d > 0x7fffffffu) return false;
  v = neg ? LONG(-int64_t(d)) : LONG(d);
  return true;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// ---- files ---------------------------------------------------------------------------------------------

// A record's file name: its name folded to upper case and escaped, so names that differ only in case meet.
std::string FileKey(std::u16string_view name) {
  std::u16string folded(name);
  for (auto& c : folded) c = WFoldUpper(c);
  std::string out;
  for (char16_t c : folded) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-') {
      out.push_back(char(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%%%04X", unsigned(c));
      out += buf;
    }
  }
  if (out.size() > 200) {  // keep within the host's name limit: a stable hash of the folded name
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : folded) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llX", (unsigned long long)h);
    out = out.substr(0, 120) + buf;
  }
  return out;
}

std::string PrinterPath(std::u16string_view fullName) { return SpoolDir() + "/printers/" + FileKey(fullName) + ".prn"; }
std::string DataLogPath(std::u16string_view fullName) { return SpoolDir() + "/printerdata/" + FileKey(fullName) + ".log"; }
std::string DriverPath(std::u16string_view name) { return SpoolDir() + "/drivers/" + FileKey(name) + ".drv"; }

// Reads a whole file into lines; ERROR_FILE_NOT_FOUND when absent, ERROR_DIRECTORY when a file lies where
// a folder of its path should be (which no record is missing for: it is named), ERROR_READ_FAULT when it
// cannot be read otherwise, with the file area's own cause in *readError when given.
DWORD ReadLines(const std::string& path, std::vector<std::string>& lines, DWORD* readError = nullptr) {
  lines.clear();
  std::string text;
  const DWORD rc = store::ReadWholeFile(path, text);
  if (readError) *readError = rc;
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return ERROR_FILE_NOT_FOUND;
  if (rc == ERROR_DIRECTORY) return rc;
  if (rc != ERROR_SUCCESS) return ERROR_READ_FAULT;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Writes beside the target and renames over it, so a reader sees the old or the new file, never a mix.
DWORD WriteAtomic(const std::string& path, const std::string& text) {
  std::error_code ec;
  kvp::ChangesNote(path);  // with the folders it is made in
  fs::create_directories(fs::path(path).parent_path(), ec);
  return store::WriteFileAtomic(path, text);
}

// Walks "Key=Value" lines between the magic line and "End"; false when the frame is broken, with the
// number (from 1) of the line that does not read in *badLine when one does not.
template <class Fn>
bool ForEachField(const std::vector<std::string>& lines, const char* magic, Fn fn, size_t* badLine = nullptr) {
  if (lines.size() < 2 || lines.front() != magic || lines.back() != "End") return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    size_t eq = l.find('=');
    if (eq == std::string::npos || eq == 0 ||
        !fn(std::string_view(l).substr(0, eq), std::string_view(l).substr(eq + 1))) {
      if (badLine) *badLine = i + 1;
      return false;
    }
  }
  return true;
}

void PutDateTime(std::ostringstream& o, const SYSTEMTIME& t) {
  o << t.wYear << '|' << t.wMonth << '|' << t.wDayOfWeek << '|' << t.wDay << '|' << t.wHour << '|' << t.wMinute
    << '|' << t.wSecond << '|' << t.wMilliseconds;
}

}  // namespace

// A stored DEVMODE is handed to drivers as it is, so it must be exactly one whole DEVMODE: its header's
// sizes cover every stored byte and no byte more.
bool WholeDevMode(const std::vector<BYTE>& dm) {
  if (dm.empty()) return true;
  constexpr size_t kMinSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  if (dm.size() < kMinSize) return false;
  WORD size, extra;
  std::memcpy(&size, dm.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, dm.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  return size >= kMinSize && size_t(size) + extra == dm.size();
}

namespace {

// ---- kept records ----------------------------------------------------------------------------------------

// Parsed records are kept per file while what reading them read stands (kvplat/kept.h): a printer's record
// and its data log. An edit by anyone, within the second or with its times put back, is seen by the next
// call.
template <class T>
struct Kept {
  uint64_t serial = 0;  // the reading's number
  ReadRecord read;
  DWORD err = ERROR_SUCCESS;
  std::shared_ptr<const T> record;  // null when err is set
};

template <class T>
struct KeptTable {
  std::mutex mu;
  std::unordered_map<std::string, Kept<T>> byKey;
};
KeptTable<Printer> g_printers;
KeptTable<Driver> g_drivers;
KeptTable<std::vector<Form>> g_forms;
constexpr size_t kMaxKept = 256;

void DropKept() {
  {
    std::lock_guard<std::mutex> g(g_printers.mu);
    g_printers.byKey.clear();
  }
  {
    std::lock_guard<std::mutex> g(g_drivers.mu);
    g_drivers.byKey.clear();
  }
  std::lock_guard<std::mutex> g(g_forms.mu);
  g_forms.byKey.clear();
}

struct KeptRootHook {
  KeptRootHook() { OnRootChanged(&DropKept); }
} g_keptRootHook;

std::atomic<uint64_t> g_readings{0};
uint64_t NewReading() { return g_readings.fetch_add(1, std::memory_order_relaxed) + 1; }

// The kept record under `key`, brought up to date: `read` parses its files afresh.
// Whether what was read of a record stands on its files alone. A printer whose queue holds a job that a
// running program still writes does not: that program's end, which no file shows, changes how the job
// reads (a killed writer's job reads as cut), so such a record is read anew at each use.
template <class T>
bool StandsOnItsFiles(const T&) {
  return true;
}
template <>
bool StandsOnItsFiles(const Printer& p) {
  return std::none_of(p.jobs.begin(), p.jobs.end(),
                      [](const Job& j) { return j.writerPid != 0 && j.writerGone == Job::Gone::kNo; });
}

template <class T, class Read>
DWORD LoadKept(KeptTable<T>& table, const std::string& key, std::shared_ptr<const T>& out, Read read,
               uint64_t* serial = nullptr) {
  std::lock_guard<std::mutex> g(table.mu);
  auto it = table.byKey.find(key);
  if (it != table.byKey.end()) {
    Kept<T>& k = it->second;
    if (k.read.Reuse()) {
      out = k.record;
      if (serial) *serial = k.serial;
      return k.err;
    }
  }
  Kept<T> fresh;
  fresh.serial = NewReading();
  if (serial) *serial = fresh.serial;
  auto record = std::make_shared<T>();
  {
    Recording reading;
    fresh.err = read(*record);
    fresh.read = reading.Finish();
  }
  if (fresh.err == ERROR_SUCCESS) fresh.record = std::move(record);
  // Only answers that hold until the files change are kept: a read fault may pass.
  if ((fresh.err == ERROR_SUCCESS && StandsOnItsFiles(*fresh.record)) || fresh.err == ERROR_INVALID_DATA ||
      fresh.err == ERROR_INVALID_PRINTER_NAME || fresh.err == ERROR_UNKNOWN_PRINTER_DRIVER) {
    if (table.byKey.size() >= kMaxKept) table.byKey.clear();
    out = fresh.record;
    table.byKey.insert_or_assign(key, std::move(fresh));
    return table.byKey.find(key)->second.err;
  }
  if (it != table.byKey.end()) table.byKey.erase(it);
  out = fresh.record;
  return fresh.err;
}

// After a save (or a failed one) the kept copy is dropped: the next use reads what the files hold.
template <class T>
void NoteSaved(KeptTable<T>& table, const std::string& key) {
  std::lock_guard<std::mutex> g(table.mu);
  table.byKey.erase(key);
}

}  // namespace

// ---- lock ----------------------------------------------------------------------------------------------

namespace {
std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex m;
  return m;
}
thread_local int t_lockDepth = 0;
thread_local int t_lockFd = -1;
thread_local DWORD t_lockError = ERROR_SUCCESS;  // why the outermost lock of this thread could not be taken
}  // namespace

PrinterSetUpLock::PrinterSetUpLock(const std::u16string& fullName)
    : lock_(new store::FileLock("printer-setup", FileKey(fullName))) {}
PrinterSetUpLock::~PrinterSetUpLock() { delete static_cast<store::FileLock*>(lock_); }

StoreLock::StoreLock() {
  ProcessLock().lock();
  if (t_lockDepth++ == 0) {
    std::error_code ec;
    kvp::ChangesNote(SpoolDir() + "/.lock");
    fs::create_directories(SpoolDir(), ec);
    // A lock that cannot be taken (a folder, a pipe or a link to nothing in its file's place) fails the
    // call with its cause: the store is never read and written unlocked beside other programs.
    t_lockFd = kvp::OpenLockFile(SpoolDir() + "/.lock", &t_lockError);
    kvp::ChangesWritten(SpoolDir() + "/.lock");
    while (t_lockFd >= 0 && ::flock(t_lockFd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      t_lockError = kvp::ErrorOfErrno(errno, ERROR_LOCK_VIOLATION);
      ::close(t_lockFd);
      t_lockFd = -1;
    }
    kvp::rec::NoteLockTaken();
  }
  fd_ = t_lockFd;
  error_ = t_lockError;
}

StoreLock::~StoreLock() {
  // The outermost holder gives the file lock up before the threads' lock, and says so once both are free.
  const bool gaveUpFile = --t_lockDepth == 0 && t_lockFd >= 0;
  if (gaveUpFile) {
    ::flock(t_lockFd, LOCK_UN);
    ::close(t_lockFd);
    t_lockFd = -1;
  }
  ProcessLock().unlock();
  if (gaveUpFile) kvp::test::LockGivenUp();
}

// ---- printer-data log ----------------------------------------------------------------------------------
//
// A device query stores its answers value by value, so rewriting the whole record for each would flush and
// rename it many times over. A value written on its own goes to the printer's data log instead: one line
// written after the log's last line and flushed. Each line names the token of the record it extends (the
// record's "DataLog=" field, new at every rewrite) and ends with a checksum, so a line cut short by a kill
// or a full disk, and lines older than the record's last rewrite, are ignored on reading. Any other save
// rewrites the record with the log's values in it and a new token; so does a value write that finds the
// log full or its last line cut.

namespace {

constexpr size_t kDataLogBytes = 64 * 1024;  // the log's fixed size; its unused end is zero bytes

bool ValidToken(std::string_view t) {
  if (t.size() != 16) return false;
  for (char c : t)
    if (HexVal(c) < 0) return false;
  return true;
}

std::string NewToken() {
  static std::mutex mu;
  static uint64_t state = 0;
  std::lock_guard<std::mutex> g(mu);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  state = (state ^ uint64_t(now.tv_sec) * 1000000007ull ^ uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 32)) *
              6364136223846793005ull + 1442695040888963407ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llX", (unsigned long long)state);
  return buf;
}

uint64_t LineSum(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}

std::string DataLogLine(const std::string& token, const Value& v) {
  std::ostringstream o;
  o << token << '|' << Esc(v.key) << '|' << Esc(v.name) << '|' << v.type << '|' << Hex(v.data);
  std::string body = o.str();
  char sum[24];
  std::snprintf(sum, sizeof sum, "|%016llX\n", (unsigned long long)LineSum(body));
  return body + sum;
}

// Applies the whole, current lines of the printer's data log to `p`, in the order written.
void ApplyDataLog(const std::u16string& fullName, Printer& p) {
  std::string text;
  if (store::ReadWholeFile(DataLogPath(fullName), text) != ERROR_SUCCESS) return;
  text.resize(std::min(text.find('\0'), text.size()));
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line = std::string_view(text).substr(start, end - start);
    size_t bar = line.rfind('|');
    if (bar == std::string_view::npos || line.size() - bar != 17) continue;
    std::string_view body = line.substr(0, bar);
    char sum[24];
    std::snprintf(sum, sizeof sum, "%016llX", (unsigned long long)LineSum(body));
    if (line.substr(bar + 1) != sum) continue;
    auto f = Split(body, '|');
    if (f.size() != 5 || f[0] != p.dataLog) continue;
    Value val;
    if (!Unesc(f[1], val.key) || !Unesc(f[2], val.name) || !ParseDword(f[3], val.type) || !Unhex(f[4], val.data))
      continue;
    auto same = std::find_if(p.data.begin(), p.data.end(), [&](const Value& x) {
      return WEqualI(x.key, val.key) && WEqualI(x.name, val.name);
    });
    if (same == p.data.end()) {
      p.data.push_back(std::move(val));
    } else {
      same->type = val.type;
      same->data = std::move(val.data);
    }
  }
}

void RemoveDataLog(const std::u16string& fullName) {
  const std::string path = DataLogPath(fullName);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  kvp::ChangesNote(path);
  ::unlink(path.c_str());
  kvp::ChangesWritten(path);
}

bool WriteAll(int fd, const char* p, size_t n, off_t at) {
  while (n) {
    ssize_t w = ::pwrite(fd, p, n, at);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
    at += w;
  }
  return true;
}

bool ReadAll(int fd, char* p, size_t n, off_t at) {
  while (n) {
    ssize_t r = ::pread(fd, p, n, at);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    at += r;
  }
  return true;
}

// A new, empty log: its whole size written as zero bytes and flushed, then put in place by a rename, so
// the lines later written into it need no change of the file's size or blocks. The open log, or -1.
int CreateDataLog(const std::string& path) {
  std::error_code ec;
  // Put in place by a rename, which would put a plain file in the place of a link to nothing unasked.
  if (std::string target; WriteTargetOf(path, &target) != ERROR_SUCCESS) return -1;
  std::string fresh = path + ".new";  // under the store lock: one writer at a time, reused after a kill
  kvp::ChangesNote(fresh);
  kvp::ChangesNote(path);
  fs::create_directories(fs::path(path).parent_path(), ec);
  int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (!WriteAll(fd, std::string(kDataLogBytes, '\0').data(), kDataLogBytes, 0) || ::fsync(fd) != 0 ||
      ::rename(fresh.c_str(), path.c_str()) != 0) {
    ::close(fd);
    ::unlink(fresh.c_str());
    return -1;
  }
  int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return fd;
}

}  // namespace

// ---- printers ------------------------------------------------------------------------------------------

unsigned long long ProcessStartOf(DWORD pid) {
  if (pid == 0) return 0;
  char name[48];
  std::snprintf(name, sizeof name, "/proc/%u/stat", unsigned(pid));
  std::ifstream in(name);
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // The program's name (field 2) may hold spaces and parentheses: the fields after it follow the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22 && rest >> field; ++n) {
    if (n == 3 && (field == "Z" || field == "X")) return 0;  // ended, only not yet reaped by its parent
    if (n == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

namespace {

// Whether the process that wrote a job still runs. A writer that cannot be looked at counts as running.
bool WriterRuns(const Job& j) {
  const bool exists = ::kill(pid_t(j.writerPid), 0) == 0 || errno == EPERM;
  const unsigned long long start = exists ? ProcessStartOf(j.writerPid) : 0;
  if (start != 0 && start == j.writerStart) return true;
  // A process that exists but cannot be looked at (no /proc) counts as the writer, still running.
  return exists && start == 0 && !std::filesystem::exists("/proc/self/stat");
}

// A job whose writer ended without ending it (killed, or its last write to the queue refused) is shown as
// the next opening of its printer ends it: nobody will finish it. Only the writer's own end of a job lets
// go of it, so a job its writer still holds is looked at, and no other.
void NoteJobsOfGoneWriters(Printer& p) {
  const DWORD pending = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;
  const DWORD done = JOB_STATUS_PRINTED | JOB_STATUS_ERROR | JOB_STATUS_DELETING | JOB_STATUS_BLOCKED_DEVQ;
  // A program's jobs come one after another: its liveness is looked at once for them.
  DWORD lastPid = 0;
  unsigned long long lastStart = 0;
  bool lastRuns = false;
  for (Job& j : p.jobs) {
    if (!j.writerPid) continue;
    Job::Gone gone = Job::Gone::kNo;
    if ((j.status & pending) && !(j.status & done)) gone = Job::Gone::kCut;
    else if (j.status & JOB_STATUS_ERROR) gone = j.statusText.empty() ? Job::Gone::kCut : Job::Gone::kEnded;
    else if (j.status & JOB_STATUS_PRINTED) gone = Job::Gone::kPrinted;
    // A held job never reached its output: nothing of it waits for its writer.
    if (gone == Job::Gone::kNo) continue;
    if (j.writerPid != lastPid || j.writerStart != lastStart) {
      lastPid = j.writerPid;
      lastStart = j.writerStart;
      lastRuns = WriterRuns(j);
    }
    if (lastRuns) continue;
    j.writerGone = gone;
    if (gone != Job::Gone::kCut) continue;
    // A writer that cut its job itself stored the pages that went out whole before it was stopped; one
    // stopped while it wrote stored no count, and the job claims none.
    j.pagesCounted = !(j.status & pending);
    if (!j.pagesCounted) j.totalPages = 0;
    j.status = (j.status & ~pending) | JOB_STATUS_ERROR;
    // Its writer would have named its own failure; a writer that could not (killed, or its last write to
    // the queue refused, as on a full disk) leaves what is known, and no cause it cannot tell. The opening
    // that ends the job says more, from what it finds of the job's spool file.
    if (j.statusText.empty()) {
      j.statusText = u"The program printing the job ended before it recorded the job's end: it was stopped, or its "
                     u"last write to the queue failed (such as on a full disk).";
      j.wordsOfReading = true;
    }
  }
}

DWORD ReadPrinterFile(const std::string& path, const std::u16string& fullName, Printer& p) {
  std::vector<std::string> lines;
  DWORD cause = ERROR_SUCCESS;
  DWORD err = ReadLines(path, lines, &cause);
  // A link to nothing in the record's place is no missing printer: the name is taken, by no record. It is
  // refused as an entry where a file is needed, and named so (RecordFault).
  if (err == ERROR_FILE_NOT_FOUND && !LinkToNothingTarget(path).empty()) return NotAFileOf(path, S_IFLNK);
  if (err == ERROR_FILE_NOT_FOUND) return ERROR_INVALID_PRINTER_NAME;
  // A record this user may not read (or a folder in its place) is refused with the denial's own code: it is
  // not damaged, and an administrator still reads it.
  if (err == ERROR_READ_FAULT && cause == ERROR_ACCESS_DENIED) return ERROR_ACCESS_DENIED;
  if (err) return err;
  p = Printer{};
  bool ok = ForEachField(lines, kPrinterMagic, [&](std::string_view k, std::string_view v) {
    std::u16string* s = nullptr;
    DWORD* d = nullptr;
    if (k == "Server") s = &p.server;
    else if (k == "Name") s = &p.name;
    else if (k == "Share") s = &p.share;
    else if (k == "Port") s = &p.port;
    else if (k == "Driver") s = &p.driver;
    else if (k == "Comment") s = &p.comment;
    else if (k == "Location") s = &p.location;
    else if (k == "SepFile") s = &p.sepFile;
    else if (k == "PrintProcessor") s = &p.printProcessor;
    else if (k == "Datatype") s = &p.datatype;
    else if (k == "Parameters") s = &p.parameters;
    else if (k == "ObjectGUID") s = &p.objectGuid;
    else if (k == "Attributes") d = &p.attributes;
    else if (k == "Priority") d = &p.priority;
    else if (k == "DefaultPriority") d = &p.defaultPriority;
    else if (k == "StartTime") d = &p.startTime;
    else if (k == "UntilTime") d = &p.untilTime;
    else if (k == "Status") d = &p.status;
    else if (k == "NotSelectedTimeout") d = &p.notSelectedTimeout;
    else if (k == "RetryTimeout") d = &p.retryTimeout;
    else if (k == "DsAction") d = &p.dsAction;
    else if (k == "NextJobId") d = &p.nextJobId;
    if (s) return Unesc(v, *s);
    if (d) return ParseDword(v, *d);
    if (k == "SettingUp") return v == "1" && (p.settingUp = true);
    if (k == "DevMode") return Unhex(v, p.devmode);
    if (k == "DataLog") return ValidToken(v) && (p.dataLog.assign(v), true);
    // A record has one identity: a second line would leave which printer it is to the order of its lines.
    if (k == "Identity") return p.identity.empty() && ValidToken(v) && (p.identity.assign(v), true);
    if (k == "Data") {
      auto f = Split(v, '|');
      if (f.size() != 4) return false;
      Value val;
      return Unesc(f[0], val.key) && Unesc(f[1], val.name) && ParseDword(f[2], val.type) && Unhex(f[3], val.data) &&
             (p.data.push_back(std::move(val)), true);
    }
    if (k == "Job") {
      auto f = Split(v, '|');
      if (f.size() != 17) return false;
      Job j;
      DWORD t[8];
      for (int i = 0; i < 8; ++i)
        if (!ParseDword(f[9 + i], t[i]) || t[i] > 0xffff) return false;
      j.submitted = {WORD(t[0]), WORD(t[1]), WORD(t[2]), WORD(t[3]), WORD(t[4]), WORD(t[5]), WORD(t[6]), WORD(t[7])};
      return ParseDword(f[0], j.id) && Unesc(f[1], j.document) && Unesc(f[2], j.user) && Unesc(f[3], j.machine) &&
             Unesc(f[4], j.datatype) && ParseDword(f[5], j.status) && ParseDword(f[6], j.priority) &&
             ParseDword(f[7], j.totalPages) && ParseDword(f[8], j.size) && (p.jobs.push_back(std::move(j)), true);
    }
    // The DEVMODE and status text of a job come on lines of their own, after the job's line.
    if (k == "JobDevMode" || k == "JobStatusText") {
      auto f = Split(v, '|');
      DWORD id = 0;
      if (f.size() != 2 || !ParseDword(f[0], id) || p.jobs.empty() || p.jobs.back().id != id) return false;
      return k == "JobDevMode" ? Unhex(f[1], p.jobs.back().devmode) : Unesc(f[1], p.jobs.back().statusText);
    }
    if (k == "JobWriter") {
      auto f = Split(v, '|');
      DWORD id = 0;
      if (f.size() != 3 || !ParseDword(f[0], id) || p.jobs.empty() || p.jobs.back().id != id) return false;
      Job& j = p.jobs.back();
      std::string start(f[2]);
      char* end = nullptr;
      errno = 0;
      j.writerStart = std::strtoull(start.c_str(), &end, 10);
      return ParseDword(f[1], j.writerPid) && !start.empty() && *end == 0 && errno == 0 && start[0] != '-';
    }
    return true;  // a field of a later version: kept out, not an error
  });
  if (!ok || p.name.empty() || !WholeDevMode(p.devmode)) return ERROR_INVALID_DATA;
  for (const auto& j : p.jobs)
    if (!WholeDevMode(j.devmode)) return ERROR_INVALID_DATA;
  // Job ids name one job each and 0 names none: a queue breaking either cannot be served or added to.
  if (p.nextJobId == 0) return ERROR_INVALID_DATA;
  std::set<DWORD> ids;
  for (const auto& j : p.jobs)
    if (j.id == 0 || !ids.insert(j.id).second) return ERROR_INVALID_DATA;
  // A record is only the printer it is filed as: a copied or hand-edited file naming another printer would
  // otherwise make a handle of one printer read and write the other one's file.
  if (FileKey(p.FullName()) != FileKey(fullName)) return ERROR_INVALID_DATA;
  if (!p.dataLog.empty()) ApplyDataLog(fullName, p);
  NoteJobsOfGoneWriters(p);
  return ERROR_SUCCESS;
}
}  // namespace

std::string NewPrinterIdentity() { return NewToken(); }

DWORD LoadPrinterShared(const std::u16string& fullName, std::shared_ptr<const Printer>& out, uint64_t* serial) {
  return LoadKept<Printer>(
      g_printers, FileKey(fullName), out,
      [&](Printer& p) { return ReadPrinterFile(PrinterPath(fullName), fullName, p); }, serial);
}

DWORD LoadPrinter(const std::u16string& fullName, Printer& p) {
  std::shared_ptr<const Printer> kept;
  DWORD err = LoadPrinterShared(fullName, kept);
  if (err == ERROR_SUCCESS) p = *kept;
  return err;
}

DWORD SavePrinter(const Printer& p) {
  std::ostringstream o;
  o << kPrinterMagic << '\n';
  auto s = [&](const char* k, const std::u16string& v) { o << k << '=' << Esc(v) << '\n'; };
  auto d = [&](const char* k, DWORD v) { o << k << '=' << v << '\n'; };
  s("Server", p.server);
  s("Name", p.name);
  s("Share", p.share);
  s("Port", p.port);
  s("Driver", p.driver);
  s("Comment", p.comment);
  s("Location", p.location);
  s("SepFile", p.sepFile);
  s("PrintProcessor", p.printProcessor);
  s("Datatype", p.datatype);
  s("Parameters", p.parameters);
  d("Attributes", p.attributes);
  d("Priority", p.priority);
  d("DefaultPriority", p.defaultPriority);
  d("StartTime", p.startTime);
  d("UntilTime", p.untilTime);
  d("Status", p.status);
  d("NotSelectedTimeout", p.notSelectedTimeout);
  d("RetryTimeout", p.retryTimeout);
  s("ObjectGUID", p.objectGuid);
  d("DsAction", p.dsAction);
  d("NextJobId", p.nextJobId);
  if (p.settingUp) o << "SettingUp=1\n";
  // A record that lost its identity (its line removed by hand) is given a new one by its next save, under
  // the store lock: it is told apart from a printer added again under its name from then on.
  o << "Identity=" << (p.identity.empty() ? NewPrinterIdentity() : p.identity) << '\n';
  // A new token: the log lines written for the record before this rewrite are in it, and no longer apply.
  o << "DataLog=" << NewToken() << '\n';
  if (!p.devmode.empty()) o << "DevMode=" << Hex(p.devmode) << '\n';
  for (const auto& v : p.data)
    o << "Data=" << Esc(v.key) << '|' << Esc(v.name) << '|' << v.type << '|' << Hex(v.data) << '\n';
  for (const auto& j : p.jobs) {
    o << "Job=" << j.id << '|' << Esc(j.document) << '|' << Esc(j.user) << '|' << Esc(j.machine) << '|'
      << Esc(j.datatype) << '|' << j.status << '|' << j.priority << '|' << j.totalPages << '|' << j.size << '|';
    PutDateTime(o, j.submitted);
    o << '\n';
    if (!j.devmode.empty()) o << "JobDevMode=" << j.id << '|' << Hex(j.devmode) << '\n';
    if (!j.statusText.empty()) o << "JobStatusText=" << j.id << '|' << Esc(j.statusText) << '\n';
    if (j.writerPid) o << "JobWriter=" << j.id << '|' << j.writerPid << '|' << j.writerStart << '\n';
  }
  o << "End\n";
  DWORD err = WriteAtomic(PrinterPath(p.FullName()), o.str());
  if (err == ERROR_SUCCESS) RemoveDataLog(p.FullName());
  NoteSaved(g_printers, FileKey(p.FullName()));
  return err;
}

DWORD SavePrinterValue(const Printer& p, const Value& v) {
  if (p.dataLog.empty() || p.identity.empty()) return SavePrinter(p);
  if (const DWORD cause = kvp::test::ShouldFailWrite()) return cause;
  std::string path = DataLogPath(p.FullName());
  if (!kvp::ChangesNote(path, true)) return ERROR_DISK_FULL;  // its old bytes could not be kept
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = CreateDataLog(path);
  if (fd < 0) return SavePrinter(p);
  // The log's lines end where its zero bytes begin. A log whose last line is cut, or without room for
  // the new one, is folded into the record.
  std::string text;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && size_t(st.st_size) <= kDataLogBytes;
  if (ok) {
    text.resize(size_t(st.st_size));
    ok = ReadAll(fd, text.data(), text.size(), 0);
  }
  size_t end = ok ? std::min(text.find('\0'), text.size()) : 0;
  std::string line = DataLogLine(p.dataLog, v);
  if (!ok || (end > 0 && text[end - 1] != '\n') || line.size() > text.size() - end) {
    ::close(fd);
    return SavePrinter(p);
  }
  // Written over zero bytes the log already holds, so the flush has only the line to put on the disk.
  // The value counts as stored only once it is there; a line written in part is taken back.
  ok = WriteAll(fd, line.data(), line.size(), end) && ::fdatasync(fd) == 0;
  if (!ok && WriteAll(fd, std::string(line.size(), '\0').data(), line.size(), end)) ::fdatasync(fd);
  ::close(fd);
  kvp::ChangesWritten(path);
  NoteSaved(g_printers, FileKey(p.FullName()));
  return ok ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_WRITE_FAULT);
}

DWORD RemovePrinterFile(const std::u16string& fullName) {
  if (const DWORD cause = kvp::test::ShouldFailWrite()) return cause;
  std::error_code ec;
  kvp::ChangesNote(PrinterPath(fullName));
  bool removed = fs::remove(PrinterPath(fullName), ec);
  kvp::ChangesWritten(PrinterPath(fullName));
  RemoveDataLog(fullName);
  NoteSaved(g_printers, FileKey(fullName));
  if (removed) return ERROR_SUCCESS;
  if (!ec) return ERROR_INVALID_PRINTER_NAME;
  // The cause in the file area's terms: a read-only root or a full disk is no matter of rights.
  return kvp::fs::ErrorFromErrno(ec.value(), PrinterPath(fullName));
}

std::u16string SpoolFileFate(const std::string& path, DWORD removed) {
  if (removed == ERROR_SUCCESS) return u"; its spool file was removed";
  const std::string words = kvp::ErrorCauseText(removed);
  return kvp::FromUtf8("; its spool file " + path + " could not be removed (" +
                       (words.empty() ? "error " + std::to_string(removed) : words) + ")");
}

DWORD RemoveJobSpoolFile(DWORD jobId) {
  const std::string path = kvp::SplJobSpoolFile(jobId);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return ERROR_SUCCESS;  // not there (nor its folder)
  kvp::ChangesNote(path);
  const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  const int cause = errno;
  kvp::ChangesWritten(path);
  return removed ? DWORD(ERROR_SUCCESS) : kvp::ErrorOfErrnoAt(cause, path, ERROR_ACCESS_DENIED);
}

std::vector<DWORD> DropFinishedJobsBeyondBound(Printer& p, DWORD spared) {
  const auto finished = [](const Job& j) {
    return j.writerPid == 0 && (j.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR)) &&
           !(j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
  };
  size_t count = size_t(std::count_if(p.jobs.begin(), p.jobs.end(), finished));
  std::vector<DWORD> dropped;
  if (count <= kSplFinishedJobsKept) return dropped;
  // The queue lists its jobs as they were added: the oldest finished ones go first.
  std::vector<Job> kept;
  kept.reserve(p.jobs.size());
  for (Job& j : p.jobs) {
    if (count > kSplFinishedJobsKept && finished(j) && j.id != spared) {
      dropped.push_back(j.id);
      --count;
      continue;
    }
    kept.push_back(std::move(j));
  }
  p.jobs = std::move(kept);
  return dropped;
}

void RemoveDroppedSpoolFiles(const std::vector<DWORD>& dropped) {
  for (DWORD id : dropped)
    KvGoOnAfterFailure(RemoveJobSpoolFile(id), "a dropped job's spool file that cannot be removed (a folder "
                                               "that refuses it) takes room only: no job names it any longer");
}

bool HasJobsOfGoneWriters(const Printer& p) {
  for (const Job& j : p.jobs)
    if (j.writerGone != Job::Gone::kNo) return true;
  return false;
}

DWORD EndJobsOfGoneWriters(const std::u16string& fullName) {
  StoreLock lock;
  if (DWORD e = lock.Error()) return e;
  Printer p;
  if (DWORD e = LoadPrinter(fullName, p)) return e;
  bool changed = false;
  for (Job& j : p.jobs) {
    if (j.writerGone == Job::Gone::kNo) continue;
    j.writerPid = 0;
    j.writerStart = 0;
    changed = true;
    // A failed job with its writer's words was ended by its writer: its file is as the writer left it.
    if (j.writerGone == Job::Gone::kEnded) continue;
    const bool printed = j.writerGone == Job::Gone::kPrinted;
    if (printed && (p.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS)) continue;
    const std::string path = kvp::SplJobSpoolFile(j.id);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    const DWORD removed = RemoveJobSpoolFile(j.id);
    if (printed) {
      if (removed != ERROR_SUCCESS) j.statusText = u"printed" + SpoolFileFate(path, removed);
      continue;
    }
    // A spool file left by a job its writer never ended was being written when its writer stopped: a
    // writer that fails a job removes the file before it marks the job, so a failure of its own (a full
    // disk) leaves none.
    if (j.wordsOfReading)
      j.statusText = u"cut: the program printing the job was stopped before it ended the job (killed, or interrupted "
                     u"twice)" +
                     (j.pagesCounted ? kvp::FromUtf8(", after " + std::to_string(j.totalPages) + " whole page" +
                                                     (j.totalPages == 1 ? "" : "s"))
                                     : std::u16string(u"; the pages it wrote were not counted")) +
                     SpoolFileFate(path, removed);
  }
  if (!changed) return ERROR_SUCCESS;
  const std::vector<DWORD> dropped = DropFinishedJobsBeyondBound(p);
  const DWORD saved = SavePrinter(p);
  if (saved == ERROR_SUCCESS) RemoveDroppedSpoolFiles(dropped);
  return saved;
}

namespace {
// Why the spooler's record at `host` cannot be read, in words; "" when it reads (`reads` parses it) or is
// not there. `kind` names the record ("printer", "driver"); `whatLine` tells what is wrong with a whole
// frame whose lines do not read, where it can ("" where it cannot).
template <class Reads, class WhatLine>
std::string RecordFault(const std::string& host, const char* magic, const char* kind, Reads reads, WhatLine whatLine) {
  std::string text;
  const DWORD read = store::ReadWholeFile(host, text);
  // A link to nothing is a record's name taken by no record, which the link's removal gives back.
  if (read == ERROR_FILE_NOT_FOUND)
    if (const std::string target = LinkToNothingTarget(host); !target.empty())
      return "it is a link to " + target + ", which is not there";
  // A file in the way of its folder is no fault of the record's: it is named as what it is.
  if (read == ERROR_FILE_NOT_FOUND || read == ERROR_PATH_NOT_FOUND || read == ERROR_DIRECTORY) return "";
  struct stat st;
  if (read == ERROR_FILE_TOO_LARGE && ::stat(host.c_str(), &st) == 0)
    return "it holds " + std::to_string((unsigned long long)st.st_size) + " bytes, more than the " +
           std::to_string(store::kMaxStoreFile >> 20) + " MB a spooler record may hold";
  if (read == ERROR_ACCESS_DENIED && ::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return NotAFileWords(st.st_mode);
  if (read != ERROR_SUCCESS) {
    const char* words = ErrorCauseWords(read);
    return std::string("it cannot be read (") + (words ? words : "error " + std::to_string(read)) + ")";
  }
  if (reads()) return "";
  std::vector<std::string> lines;
  if (ReadLines(host, lines) != ERROR_SUCCESS || text.empty()) return "it is empty";
  if (lines.front() != magic)
    return std::string("it is not a ") + kind + " record (its first line is not \"" + magic + "\")";
  if (lines.size() < 2 || lines.back() != "End") return "it is cut short (its last line, \"End\", is missing)";
  const std::string what = whatLine(lines);
  return what.empty() ? std::string("a line of it does not read as a ") + kind + " record's (damaged, or edited by hand)"
                      : what;
}
}  // namespace

namespace {
// The printer a record's name lines name ("" when they do not read), whatever else it holds.
std::u16string NamedPrinter(const std::vector<std::string>& lines) {
  std::u16string server, name;
  ForEachField(lines, kPrinterMagic, [&](std::string_view k, std::string_view v) {
    if (k == "Server") Unesc(v, server);
    if (k == "Name") Unesc(v, name);
    return true;
  });
  return name.empty() ? name : server.empty() ? name : server + u"\\" + name;
}

// Whether a file of the printers' folder reads as the record of the printer it names, filed under that
// printer's name; *named receives the printer it names.
// *loaded (when given) receives the record as it loaded.
bool ReadsAsPrinter(const fs::path& file, std::u16string* named, std::shared_ptr<const Printer>* loaded = nullptr) {
  std::vector<std::string> lines;
  named->clear();
  if (ReadLines(file.string(), lines) != ERROR_SUCCESS) return false;
  *named = NamedPrinter(lines);
  std::shared_ptr<const Printer> p;
  if (named->empty() || fs::path(PrinterPath(*named)).filename() != file.filename() ||
      LoadPrinterShared(*named, p) != ERROR_SUCCESS)
    return false;
  if (loaded) *loaded = std::move(p);
  return true;
}

// Why a file of the printers' folder, whole and framed, does not read as a printer's record where its lines
// tell: it names another printer than the one it is filed as.
std::string PrinterLinesFault(const fs::path& file, const std::vector<std::string>& lines) {
  const std::u16string named = NamedPrinter(lines);
  if (!named.empty() && fs::path(PrinterPath(named)).filename() != file.filename())
    return "it names the printer '" + ToUtf8(named) + "', not the one it is filed as";
  if (std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Identity=", 0) == 0; }) > 1)
    return "it holds more than one \"Identity=\" line (damaged, or edited by hand)";
  return "";
}
}  // namespace

std::string PrinterRecordFault(const std::u16string& fullName, std::string* host) {
  *host = PrinterPath(fullName);
  return RecordFault(
      *host, kPrinterMagic, "printer",
      [&] {
        Printer p;
        return ReadPrinterFile(*host, fullName, p) == ERROR_SUCCESS;
      },
      [&](const std::vector<std::string>& lines) { return PrinterLinesFault(*host, lines); });
}

namespace {
// Why a file of the printers' folder does not read as a printer's record, in the words of PrinterRecordFault.
std::string PrinterFileFault(const fs::path& file) {
  return RecordFault(
      file.string(), kPrinterMagic, "printer",
      [&] {
        std::u16string named;
        return ReadsAsPrinter(file, &named);
      },
      [&](const std::vector<std::string>& lines) { return PrinterLinesFault(file, lines); });
}
}  // namespace

DWORD RemoveUnreadablePrinterFile(const std::u16string& fullName) {
  std::string host;
  if (PrinterRecordFault(fullName, &host).empty()) return ERROR_INVALID_PARAMETER;
  return RemovePrinterFile(fullName);
}

bool PrinterExists(const std::u16string& fullName) {
  std::error_code ec;
  return fs::exists(PrinterPath(fullName), ec);
}

std::vector<std::u16string> ListPrinterNames(std::vector<kvp::SplUnreadablePrinter>* broken, DWORD* error) {
  std::vector<std::u16string> names;
  std::error_code ec;
  const std::string folder = SpoolDir() + "/printers";
  if (error) *error = ERROR_SUCCESS;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".prn") continue;
    // Only a file that loads in full, under the name it is filed by, counts as a printer; any other is
    // named with why it does not.
    std::u16string named;
    if (ReadsAsPrinter(it->path(), &named)) names.push_back(named);
    else if (broken) broken->push_back({it->path().string(), named, PrinterFileFault(it->path())});
  }
  // A folder that is not there holds no printers; one that cannot be read (a file in its place, no
  // rights) is no empty list: the listing fails with its cause.
  // Nor is one that is a link to nothing: the printers it named are not there to list.
  const std::string link = ec && ec.value() == ENOENT ? BrokenLinkOnTheWay(folder) : std::string();
  if ((ec && ec.value() != ENOENT) || !link.empty()) {
    if (broken) broken->clear();
    if (error) *error = link.empty() ? ErrorOfErrnoAt(ec.value(), folder, ERROR_READ_FAULT) : NotAFileOf(link, S_IFLNK);
    return {};
  }
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    bool ra = a.rfind(u"\\\\", 0) == 0, rb = b.rfind(u"\\\\", 0) == 0;
    if (ra != rb) return !ra;
    return WCompareI(a, b) < 0;
  });
  if (broken)
    std::sort(broken->begin(), broken->end(),
              [](const kvp::SplUnreadablePrinter& a, const kvp::SplUnreadablePrinter& b) { return a.path < b.path; });
  return names;
}

bool AnyPrinter(const std::function<bool(const std::u16string& fullName, const Printer& p)>& fits) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(SpoolDir() + "/printers", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() != ".prn") continue;
    std::u16string named;
    std::shared_ptr<const Printer> p;
    if (ReadsAsPrinter(it->path(), &named, &p) && fits(named, *p)) return true;
  }
  return false;
}

// ---- job ids -------------------------------------------------------------------------------------------

namespace {
constexpr const char* kJobsMagic = "KVSPOOL-JOBS 1";
std::string JobsPath() { return SpoolDir() + "/jobs.txt"; }

// A root made before the machine kept one counter: continue after the highest id any printer handed out.
DWORD FirstMachineJobId() {
  DWORD next = 1;
  for (const std::u16string& name : ListPrinterNames(nullptr)) {
    Printer q;
    if (LoadPrinter(name, q) != ERROR_SUCCESS) continue;
    next = std::max(next, q.nextJobId);
    for (const Job& j : q.jobs) next = std::max(next, j.id == 0xffffffffu ? 1u : j.id + 1);
  }
  return next;
}

// Every id a new job must not take: those of the jobs every queue lists (this one as the caller holds it)
// and those of the spool files in the output folder.
std::set<DWORD> IdsInUse(const Printer& p) {
  std::set<DWORD> used;
  for (const Job& j : p.jobs) used.insert(j.id);
  for (const std::u16string& name : ListPrinterNames(nullptr)) {
    if (FileKey(name) == FileKey(p.FullName())) continue;
    Printer q;
    if (LoadPrinter(name, q) != ERROR_SUCCESS) continue;
    for (const Job& j : q.jobs) used.insert(j.id);
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(kvp::SplJobSpoolFile(0)).parent_path(), ec)) {
    const std::string f = e.path().filename().string();
    if (f.size() <= 8 || f.rfind("job", 0) != 0 || f.substr(f.size() - 5) != ".zarn") continue;
    DWORD id = 0;
    if (ParseDword(f.substr(3, f.size() - 8), id)) used.insert(id);
  }
  return used;
}
}  // namespace

JobIdTaken::JobIdTaken(Printer& p, DWORD* err) {
  *err = ERROR_SUCCESS;
  const std::string path = JobsPath();
  std::vector<std::string> lines;
  DWORD next = 0;
  DWORD read = ReadLines(path, lines);
  if (read == ERROR_FILE_NOT_FOUND) {
    next = FirstMachineJobId();
  } else if (read != ERROR_SUCCESS ||
             !ForEachField(lines, kJobsMagic, [&](std::string_view k, std::string_view v) {
               return k != "NextJobId" || ParseDword(v, next);
             }) ||
             next == 0) {
    *err = read ? read : DWORD(ERROR_INVALID_DATA);
    return;
  }
  DWORD id = std::max(next, p.nextJobId);
  // The counter may have been set back (a restored backup) or have wrapped: the id must name no job listed
  // by any queue and no spool file still on disk, or the new job would write over another job's file and
  // its end would remove it. 0 names none.
  const std::set<DWORD> used = IdsInUse(p);
  for (size_t tries = 0; tries <= used.size(); ++tries) {
    if (id == 0) id = 1;
    if (!used.count(id)) break;
    ++id;
  }
  DWORD after = id + 1 ? id + 1 : 1;
  // The counter as it was stays by a second name, a link that takes no room, until the job is stored: a
  // counter that could not be put back is not moved on.
  if (read == ERROR_SUCCESS) {
    std::string was = store::TempPathFor(SpoolDir(), "jobs.txt");
    if (::link(path.c_str(), was.c_str()) != 0) {
      *err = kvp::fs::ErrorFromErrno(errno, path);
      return;
    }
    was_ = std::move(was);
  }
  std::ostringstream o;
  o << kJobsMagic << "\nNextJobId=" << after << "\nEnd\n";
  *err = WriteAtomic(path, o.str());
  if (*err) {
    if (!was_.empty()) ::unlink(was_.c_str());
    was_.clear();
    return;
  }
  p.nextJobId = after;
  id_ = id;
  open_ = true;
}

void JobIdTaken::Keep() {
  if (!was_.empty()) ::unlink(was_.c_str());
  was_.clear();
  open_ = false;
}

JobIdTaken::~JobIdTaken() {
  if (!open_) return;
  const DWORD refused = GetLastError();  // the caller's cause of the refusal stays its answer
  const std::string path = JobsPath();
  kvp::ChangesNote(path);
  if (was_.empty() ? ::unlink(path.c_str()) != 0 : ::rename(was_.c_str(), path.c_str()) != 0)
    std::fprintf(stderr, "kvplatform: the job counter %s could not be put back (%s): job id %u stays spent\n",
                 path.c_str(), kvp::ErrnoCauseWords(errno), id_);
  kvp::ChangesWritten(path);
  kvp::fs::NoteFileChangeOf(path);
  SetLastError(refused);
}

// ---- drivers -------------------------------------------------------------------------------------------

namespace {
// The fields of a driver record's lines into `d`; false when the frame or a line does not read (its number
// in *badLine).
bool ParseDriver(const std::vector<std::string>& lines, Driver& d, size_t* badLine = nullptr) {
  d = Driver{};
  return ForEachField(lines, kDriverMagic, [&](std::string_view k, std::string_view v) {
    std::u16string* s = nullptr;
    if (k == "Name") s = &d.name;
    else if (k == "DriverPath") s = &d.driverPath;
    else if (k == "DataFile") s = &d.dataFile;
    else if (k == "ConfigFile") s = &d.configFile;
    else if (k == "HelpFile") s = &d.helpFile;
    else if (k == "Monitor") s = &d.monitor;
    else if (k == "DefaultDatatype") s = &d.defaultDatatype;
    if (s) return Unesc(v, *s);
    if (k == "Version") return ParseDword(v, d.version);
    if (k == "DependentFile") {
      std::u16string f;
      if (!Unesc(v, f) || f.empty()) return false;
      d.dependentFiles.push_back(std::move(f));
    }
    return true;
  }, badLine);
}

DWORD ReadDriverFile(const std::u16string& name, Driver& d) {
  std::vector<std::string> lines;
  DWORD err = ReadLines(DriverPath(name), lines);
  if (err == ERROR_FILE_NOT_FOUND) return ERROR_UNKNOWN_PRINTER_DRIVER;
  if (err) return err;
  // As with printers: a file naming another driver is not the driver it is filed as.
  if (!ParseDriver(lines, d) || d.name.empty() || FileKey(d.name) != FileKey(name)) return ERROR_INVALID_DATA;
  return ERROR_SUCCESS;
}

// The driver whose record this process last found unreadable, for the words of the failure it caused.
std::mutex g_damagedDriverMu;
std::u16string g_damagedDriver;
}  // namespace

DWORD LoadDriverShared(const std::u16string& name, std::shared_ptr<const Driver>& out, uint64_t* serial) {
  const DWORD err =
      LoadKept<Driver>(g_drivers, FileKey(name), out, [&](Driver& d) { return ReadDriverFile(name, d); }, serial);
  if (err == ERROR_INVALID_DATA || err == ERROR_READ_FAULT || err == ERROR_FILE_TOO_LARGE) {
    std::lock_guard<std::mutex> g(g_damagedDriverMu);
    g_damagedDriver = name;
  }
  return err;
}

namespace {
// Why the record of a driver cannot be read, in words; "" when it reads or is not there. *host gets its
// host path.
std::string DriverRecordFault(const std::u16string& name, std::string* host) {
  *host = DriverPath(name);
  return RecordFault(
      *host, kDriverMagic, "driver",
      [&] {
        Driver d;
        return ReadDriverFile(name, d) == ERROR_SUCCESS;
      },
      [&](const std::vector<std::string>& lines) -> std::string {
        Driver d;
        size_t bad = 0;
        if (!ParseDriver(lines, d, &bad))
          return bad ? "line " + std::to_string(bad) + " of it does not read as a driver record's (damaged, or edited "
                                                       "by hand)"
                     : std::string();
        if (d.name.empty()) return std::string("it names no driver (its line \"Name=\" is missing or empty)");
        return "it names the driver '" + ToUtf8(d.name) + "', not the one it is filed as";
      });
}
}  // namespace

DWORD LoadDriver(const std::u16string& name, Driver& d) {
  std::shared_ptr<const Driver> kept;
  DWORD err = LoadDriverShared(name, kept);
  if (err == ERROR_SUCCESS) d = *kept;
  return err;
}

DWORD SaveDriver(const Driver& d) {
  std::ostringstream o;
  o << kDriverMagic << '\n';
  auto s = [&](const char* k, const std::u16string& v) { o << k << '=' << Esc(v) << '\n'; };
  s("Name", d.name);
  o << "Version=" << d.version << '\n';
  s("DriverPath", d.driverPath);
  s("DataFile", d.dataFile);
  s("ConfigFile", d.configFile);
  s("HelpFile", d.helpFile);
  s("Monitor", d.monitor);
  s("DefaultDatatype", d.defaultDatatype);
  for (auto& f : d.dependentFiles) s("DependentFile", f);
  o << "End\n";
  DWORD err = WriteAtomic(DriverPath(d.name), o.str());
  NoteSaved(g_drivers, FileKey(d.name));
  return err;
}

// ---- forms ---------------------------------------------------------------------------------------------

namespace {
DWORD ReadFormsFile(std::vector<Form>& out) {
  out.clear();
  std::vector<std::string> lines;
  DWORD err = ReadLines(SpoolDir() + "/forms.txt", lines);
  if (err == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (err) return err;
  bool ok = ForEachField(lines, kFormsMagic, [&](std::string_view k, std::string_view v) {
    if (k != "Form") return true;
    auto f = Split(v, '|');
    if (f.size() != 7) return false;
    Form fm;
    LONG n[6];
    for (int i = 0; i < 6; ++i)
      if (!ParseLong(f[1 + i], n[i])) return false;
    if (!Unesc(f[0], fm.name) || fm.name.empty() || fm.name.size() >= 64) return false;
    fm.size = {n[0], n[1]};
    fm.area = {n[2], n[3], n[4], n[5]};
    // The same bounds a form is added with: callers size paper and printable area from these numbers.
    if (fm.size.cx <= 0 || fm.size.cy <= 0 || fm.area.left < 0 || fm.area.top < 0 || fm.area.right > fm.size.cx ||
        fm.area.bottom > fm.size.cy || fm.area.left >= fm.area.right || fm.area.top >= fm.area.bottom)
      return false;
    out.push_back(std::move(fm));
    return true;
  });
  if (!ok) {
    out.clear();
    return ERROR_INVALID_DATA;
  }
  return ERROR_SUCCESS;
}
}  // namespace

DWORD LoadUserForms(std::vector<Form>& out) {
  std::shared_ptr<const std::vector<Form>> kept;
  DWORD err = LoadKept<std::vector<Form>>(g_forms, "", kept, [](std::vector<Form>& f) { return ReadFormsFile(f); });
  if (kept) out = *kept;
  else out.clear();
  return err;
}

DWORD SaveUserForms(const std::vector<Form>& forms) {
  std::ostringstream o;
  o << kFormsMagic << '\n';
  for (auto& f : forms)
    o << "Form=" << Esc(f.name) << '|' << f.size.cx << '|' << f.size.cy << '|' << f.area.left << '|' << f.area.top
      << '|' << f.area.right << '|' << f.area.bottom << '\n';
  o << "End\n";
  DWORD err = WriteAtomic(SpoolDir() + "/forms.txt", o.str());
  NoteSaved(g_forms, "");
  return err;
}

// ---- connections ---------------------------------------------------------------------------------------

namespace {
constexpr const char* kConnectionsMagic = "KVSPOOL-CONNECTIONS 1";
std::string ConnectionsPath(std::u16string_view user) { return SpoolDir() + "/connections/" + FileKey(user) + ".txt"; }
}  // namespace

DWORD LoadConnections(const std::u16string& user, std::vector<std::u16string>& out) {
  out.clear();
  std::vector<std::string> lines;
  DWORD err = ReadLines(ConnectionsPath(user), lines);
  if (err == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (err) return err;
  bool ok = ForEachField(lines, kConnectionsMagic, [&](std::string_view k, std::string_view v) {
    std::u16string name;
    if (k != "Printer" || !Unesc(v, name) || name.empty()) return false;
    out.push_back(std::move(name));
    return true;
  });
  if (!ok) {
    out.clear();
    return ERROR_INVALID_DATA;
  }
  return ERROR_SUCCESS;
}

DWORD SaveConnections(const std::u16string& user, const std::vector<std::u16string>& names) {
  std::ostringstream o;
  o << kConnectionsMagic << '\n';
  for (auto& n : names) o << "Printer=" << Esc(n) << '\n';
  o << "End\n";
  return WriteAtomic(ConnectionsPath(user), o.str());
}

// ---- system profile ------------------------------------------------------------------------------------

bool IsAdministrator() { return ProfileGetInt("Administrator", 1) != 0; }
std::u16string ComputerName() { return FromUtf8(ProfileGetString("ComputerName", "KVMACHINE")); }
std::u16string UserName() { return FromUtf8(ProfileGetString("UserName", "user")); }

}  // namespace kvp::spl

std::string kvp::SplDriverRecordFault(const std::u16string& name, std::string* path) {
  return kvp::spl::DriverRecordFault(name, path);
}

std::string kvp::SplDamagedDriverRecord(std::u16string* name, std::string* path) {
  std::u16string driver;
  {
    std::lock_guard<std::mutex> g(kvp::spl::g_damagedDriverMu);
    driver = kvp::spl::g_damagedDriver;
  }
  if (driver.empty()) return "";
  std::string fault = kvp::spl::DriverRecordFault(driver, path);
  if (!fault.empty() && name) *name = driver;
  return fault;
}
