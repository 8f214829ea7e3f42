// Whole-file reads, atomic replacement and cross-process locks for the file-backed stores.
#include "../core/watch.h"
#include "store_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "../file/internal.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"

namespace kvp::store {
namespace {

// The store's cause of a failed call, in the platform's one mapping: a number without a row is
// `fallback`, the call that failed; a missing entry on the way to `host`, or a file where a folder of it
// should be, is told apart by the path.
DWORD FromErrno(int e, DWORD fallback, const std::string& host = std::string()) {
  return host.empty() ? kvp::ErrorOfErrno(e, fallback) : kvp::ErrorOfErrnoAt(e, host, fallback);
}

// FNV-1a over the ASCII-folded key: names that differ only in letter case share one lock, as they share
// one file on a case-insensitive machine.
unsigned long long HashKey(std::string_view key) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Writes all of `bytes` at `offset`; ERROR_SUCCESS or the reason.
DWORD WriteAll(int fd, std::string_view bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FromErrno(n < 0 ? errno : EIO, ERROR_WRITE_FAULT);
    done += static_cast<size_t>(n);
  }
  return ERROR_SUCCESS;
}

// Splits a host path into its folder and file name.
void SplitHost(const std::string& host, std::string& dir, std::string& base) {
  size_t slash = host.find_last_of('/');
  dir = slash == std::string::npos ? "." : host.substr(0, slash);
  base = slash == std::string::npos ? host : host.substr(slash + 1);
}

// The part of a file's name its temporary names carry: the whole name, cut where the temporary name
// (internal prefix, this part, "-PID-N") would pass the longest name a folder entry takes, so that a
// file with a long name can be replaced as well.
std::string TempStem(const std::string& base) {
  constexpr size_t kNameMax = 255, kSuffixRoom = 24;
  const size_t room = kNameMax - std::strlen(kvp::fs::kTempPrefix) - kSuffixRoom;
  return base.size() > room ? base.substr(0, room) : base;
}

// The journal of an in-place rewrite: the new content followed by a trailer, so that a rewrite cut by a
// kill is completed before the file is next read or written.
constexpr char kJournalMagic[8] = {'K', 'V', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr size_t kJournalTrailer = sizeof kJournalMagic + 8 + 8;

std::string JournalOf(const std::string& host) {
  std::string dir, base;
  SplitHost(host, dir, base);
  return dir + "/" + kvp::fs::kTempPrefix + TempStem(base) + ".journal";
}

unsigned long long Checksum(std::string_view bytes) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The locks the calling thread holds, by lock file, with how often each was taken.
std::unordered_map<std::string, int>& HeldByThisThread() {
  thread_local std::unordered_map<std::string, int> held;
  return held;
}

DWORD ReadOpened(int fd, const std::string& host, std::string& out, size_t maxBytes, struct stat* opened);

}  // namespace

DWORD ReadWholeFile(const std::string& host, std::string& out, size_t maxBytes, struct stat* opened) {
  out.clear();
  const int fd = OpenWholeFile(host);
  return ReadWholeFileOpened(host, fd, fd < 0 ? WholeFileOpenError(errno, host) : DWORD(ERROR_SUCCESS), out, maxBytes,
                             opened);
}

int OpenWholeFile(const std::string& host) {
  // Opened as every reader of the platform opens a file: only a regular file is read, and a pipe, found
  // without waiting for its writer, is refused when its kind is asked.
  return kvp::fs::OpenToRead(host);
}

DWORD WholeFileOpenError(int e, const std::string& host) {
  // A missing file, a missing folder and a file in a folder's place are told apart, as callers report
  // them differently.
  return FromErrno(e, ERROR_READ_FAULT, host);
}

DWORD ReadWholeFileOpened(const std::string& host, int fd, DWORD openError, std::string& out, size_t maxBytes,
                          struct stat* opened) {
  out.clear();
  return fd < 0 ? openError : ReadOpened(fd, host, out, maxBytes, opened);
}


}  // namespace kvp::store

namespace kvp {

StoreReadScope::StoreReadScope() { store::BeginReadScope(); }

StoreReadScope::~StoreReadScope() { store::EndReadScope(); }

}  // namespace kvp

namespace kvp::store {

namespace {
thread_local int t_readScopes = 0;
thread_local uint64_t t_readScope = 0;
std::atomic<uint64_t> g_readScopes{0};
}  // namespace

uint64_t CurrentReadScope() { return t_readScope; }

void BeginReadScope() {
  if (t_readScopes++ == 0) t_readScope = g_readScopes.fetch_add(1, std::memory_order_relaxed) + 1;
}

void EndReadScope() {
  if (--t_readScopes == 0) t_readScope = 0;
}

namespace {

// The whole of the file `host` open on `fd`, which is closed: a regular file of at most maxBytes.
DWORD ReadOpened(int fd, const std::string& host, std::string& out, size_t maxBytes, struct stat* opened) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return kvp::AccessDenied();
  }
  if (const DWORD kind = kvp::fs::ReadableKind(host, st.st_mode)) {
    close(fd);
    return kind;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    return ERROR_FILE_TOO_LARGE;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      out.clear();
      return ERROR_READ_FAULT;
    }
    if (n == 0) break;  // the file shrank under us: what we have is the file
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  close(fd);
  if (opened) *opened = st;
  return ERROR_SUCCESS;
}

// Writes `bytes` through an existing file that is not a regular one (a pipe, a device): such a file
// cannot be replaced, and the reader on its other side must get the bytes.
DWORD WriteThrough(const std::string& host, std::string_view bytes) {
  int fd = open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FromErrno(errno, ERROR_WRITE_FAULT, host);
  DWORD rc = ERROR_SUCCESS;
  for (size_t done = 0; done < bytes.size() && rc == ERROR_SUCCESS;) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) rc = FromErrno(n < 0 ? errno : EIO, ERROR_WRITE_FAULT);
    else done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && rc == ERROR_SUCCESS) rc = ERROR_WRITE_FAULT;
  return rc;
}

}  // namespace

void RemoveStaleTemps(const std::string& dir) {
  const size_t prefixLength = std::strlen(kvp::fs::kTempPrefix);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    // "<prefix><stem>-<pid>-<n>": the last two dash-separated parts are numbers.
    const std::string name = e->d_name;
    if (name.compare(0, prefixLength, kvp::fs::kTempPrefix) != 0) continue;
    const size_t last = name.rfind('-');
    if (last == std::string::npos || last + 1 == name.size() || last <= prefixLength) continue;
    const size_t before = name.rfind('-', last - 1);
    if (before == std::string::npos || before < prefixLength || before + 1 == last) continue;
    auto digits = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
      return to - from <= 10;
    };
    if (!digits(last + 1, name.size()) || !digits(before + 1, last)) continue;
    const long pid = std::strtol(name.c_str() + before + 1, nullptr, 10);
    if (pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

std::string TempPathFor(const std::string& dir, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "-%d-%u", static_cast<int>(getpid()), counter.fetch_add(1));
  return dir + "/" + kvp::fs::kTempPrefix + TempStem(base) + suffix;
}

FileSeen SeenFile(const struct stat* opened) {
  FileSeen seen;
  if (opened) {
    seen.present = true;
    seen.st = *opened;
  }
  return seen;
}

namespace {
// Whether the file stands as it did when it was seen: the same file (not another renamed over it), of the
// same size, its contents and attributes last changed at the same moment. A second name given to the file
// since (the change set keeps a large file's old bytes so) changes its change time and its count of names,
// not its bytes: the change time is compared only while the count of names is as seen.
bool StandsAsSeen(const std::string& host, const FileSeen& seen) {
  struct stat now;
  if (stat(host.c_str(), &now) != 0) return !seen.present && errno == ENOENT;
  const struct stat& was = seen.st;
  const bool sameChange = now.st_nlink != was.st_nlink ||
                          (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec);
  return seen.present && now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
         now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && sameChange;
}
}  // namespace

DWORD WriteFileAtomic(const std::string& named, std::string_view bytes, FileSeen* seen) {
  if (const DWORD cause = kvp::test::ShouldFailWrite()) return cause;  // the new content, written aside
  kvp::fs::NoteFileChangeOf(named);
  std::string host;
  if (const DWORD refused = kvp::WriteTargetOf(named, &host)) return refused;
  if (host != named) kvp::fs::NoteFileChangeOf(host);
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? kvp::FolderInTheWayOf(host) : WriteThrough(host, bytes);
  std::string dir, base;
  SplitHost(host, dir, base);
  RemoveStaleTemps(dir);
  // A read-only file is not replaced, as it could not be written in place either.
  if (kvp::fs::IsReadOnly(host)) return kvp::AccessDenied();
  std::string tmp = TempPathFor(dir, base);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // A folder this user may not write refuses the file it was to hold, which the words name, not the
  // temporary name it is written under first.
  if (fd < 0)
    return errno == EACCES || errno == EPERM ? kvp::AccessDeniedAt(host) : FromErrno(errno, ERROR_WRITE_FAULT, tmp);
  DWORD rc = WriteAll(fd, bytes, 0);
  // The new content is on the disk before its name is: a crash right after the rename finds it whole.
  if (rc == ERROR_SUCCESS && fsync(fd) != 0) rc = FromErrno(errno, ERROR_WRITE_FAULT);
  if (close(fd) != 0 && rc == ERROR_SUCCESS) rc = ERROR_WRITE_FAULT;
  // Putting it in place is a write of its own: one failed or cut there leaves the old file whole.
  if (rc == ERROR_SUCCESS) rc = kvp::test::ShouldFailNameChange();
  if (rc == ERROR_SUCCESS) kvp::ChangesNote(host);
  // Another program's change since the caller read the file is not written over: the caller writes
  // again from the file as it stands. The change set's note of the file stays: a file this process never
  // replaced is left as the other program made it.
  if (rc == ERROR_SUCCESS) kvp::test::ReachPoint("replace a file");
  if (rc == ERROR_SUCCESS && seen && !StandsAsSeen(host, *seen)) {
    seen->changed = true;
    rc = ERROR_SHARING_VIOLATION;
  }
  if (rc == ERROR_SUCCESS && rename(tmp.c_str(), host.c_str()) != 0) rc = FromErrno(errno, ERROR_WRITE_FAULT, host);
  if (rc != ERROR_SUCCESS) unlink(tmp.c_str());
  else kvp::ChangesWritten(host, bytes);
  return rc;
}

FileLock::FileLock(std::string_view area, std::string_view key) {
  std::string dir = MachineRoot() + "/sync/" + std::string(area);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.lock", HashKey(key));
  path_ = dir + name;
  // A thread that holds the lock already (a whole-file rewrite calling the profile functions) goes on
  // without waiting for itself.
  if (int& depth = HeldByThisThread()[path_]; depth > 0) {
    ++depth;
    status_ = ERROR_SUCCESS;
    return;
  }
  const std::string& path = path_;
  // Nor through a link to nothing: the lock file is never made wherever it points.
  DWORD refused = ERROR_SUCCESS;
  fd_ = kvp::OpenLockFile(path, &refused, false);
  // The files and hives are locked by their host paths: a lock this user may not make is a denial of the
  // file it guards, which the words name, never the lock's own hashed name.
  if (fd_ < 0 && refused == ERROR_ACCESS_DENIED && kvp::DeniedPath() == path && !key.empty() && key[0] == '/')
    refused = kvp::AccessDeniedAt(std::string(key));
  if (fd_ < 0) {
    status_ = refused ? refused : kvp::AccessDenied();
    return;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    status_ = kvp::AccessDenied();
    close(fd_);
    fd_ = -1;
    return;
  }
  kvp::rec::NoteLockTaken();
  status_ = ERROR_SUCCESS;
  HeldByThisThread()[path_] = 1;
}

FileLock::~FileLock() {
  if (status_ != ERROR_SUCCESS) return;
  auto& held = HeldByThisThread();
  auto it = held.find(path_);
  if (it != held.end() && --it->second > 0) return;
  if (it != held.end()) held.erase(it);
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
    kvp::test::LockGivenUp();
  }
}

}  // namespace kvp::store

namespace kvp::store {

namespace {

// Puts the journal's content into the file in place; ERROR_SUCCESS when there was nothing to finish.
DWORD FinishJournal(const std::string& host, const std::string& journal) {
  std::string j;
  if (ReadWholeFile(journal, j) != ERROR_SUCCESS) return ERROR_SUCCESS;
  unsigned long long length = 0, sum = 0;
  bool whole = j.size() >= kJournalTrailer &&
               std::memcmp(j.data() + j.size() - kJournalTrailer, kJournalMagic, sizeof kJournalMagic) == 0;
  if (whole) {
    std::memcpy(&length, j.data() + j.size() - 16, 8);
    std::memcpy(&sum, j.data() + j.size() - 8, 8);
    whole = length == j.size() - kJournalTrailer && Checksum(std::string_view(j).substr(0, length)) == sum;
  }
  DWORD rc = ERROR_SUCCESS;
  kvp::ChangesNote(journal);
  kvp::fs::NoteFileChangeOf(host);
  if (whole) {  // the rewrite was cut after its journal was complete: finish it
    kvp::ChangesNote(host, true);
    int fd = open(host.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno, ERROR_WRITE_FAULT, host);
    rc = WriteAll(fd, std::string_view(j).substr(0, length), 0);
    if (rc == ERROR_SUCCESS && (ftruncate(fd, off_t(length)) != 0 || fsync(fd) != 0)) rc = FromErrno(errno, ERROR_WRITE_FAULT);
    close(fd);
    if (rc == ERROR_SUCCESS) kvp::ChangesWritten(host, std::string_view(j).substr(0, length));
  }
  // A journal cut short means the file itself was not touched yet: it holds the old text.
  if (rc == ERROR_SUCCESS) {
    unlink(journal.c_str());
    kvp::ChangesWritten(journal);
  }
  return rc;
}

}  // namespace

bool InPlaceWriteCut(const std::string& host) {
  struct stat st;
  return stat(JournalOf(host).c_str(), &st) == 0;
}

DWORD FinishInPlaceWrite(const std::string& host) {
  return InPlaceWriteCut(host) ? FinishJournal(host, JournalOf(host)) : DWORD(ERROR_SUCCESS);
}

DWORD WriteFileInPlace(const std::string& host, std::string_view bytes) {
  if (const DWORD cause = kvp::test::ShouldFailWrite()) return cause;  // the journal
  if (kvp::fs::IsReadOnly(host)) return kvp::AccessDenied();
  std::string dir, base;
  SplitHost(host, dir, base);
  RemoveStaleTemps(dir);
  if (!kvp::ChangesNote(host, true)) return ERROR_DISK_FULL;  // its old bytes could not be kept
  kvp::ChangesNote(JournalOf(host));
  kvp::fs::NoteFileChangeOf(host);
  int fd = open(host.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, ERROR_WRITE_FAULT, host);
  // Room for the new text is taken before a byte of the old one changes, and the new text is journaled
  // first: a full disk leaves the old text, a kill the old or (on the next access) the new one.
  DWORD rc = ERROR_SUCCESS;
  if (!bytes.empty() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP)
    rc = FromErrno(errno, ERROR_WRITE_FAULT);
  const std::string journal = JournalOf(host);
  bool journaled = false;
  if (rc == ERROR_SUCCESS) {
    int jfd = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (jfd < 0) {
      rc = FromErrno(errno, ERROR_WRITE_FAULT, journal);
    } else {
      unsigned long long length = bytes.size(), sum = Checksum(bytes);
      char trailer[kJournalTrailer];
      std::memcpy(trailer, kJournalMagic, sizeof kJournalMagic);
      std::memcpy(trailer + 8, &length, 8);
      std::memcpy(trailer + 16, &sum, 8);
      rc = WriteAll(jfd, bytes, 0);
      if (rc == ERROR_SUCCESS) rc = WriteAll(jfd, std::string_view(trailer, sizeof trailer), off_t(bytes.size()));
      if (rc == ERROR_SUCCESS && fsync(jfd) != 0) rc = FromErrno(errno, ERROR_WRITE_FAULT);
      if (close(jfd) != 0 && rc == ERROR_SUCCESS) rc = ERROR_WRITE_FAULT;
      if (rc != ERROR_SUCCESS) unlink(journal.c_str());
      journaled = rc == ERROR_SUCCESS;
    }
  }
  // The file itself is the second write: one failed there leaves the old text (the journal goes), one cut
  // there is finished from the journal on the next access.
  if (rc == ERROR_SUCCESS) {
    if (const DWORD cause = kvp::test::ShouldFailWrite()) {
      unlink(journal.c_str());
      journaled = false;
      rc = cause;
    }
  }
  if (rc == ERROR_SUCCESS) rc = WriteAll(fd, bytes, 0);
  if (rc == ERROR_SUCCESS && (ftruncate(fd, off_t(bytes.size())) != 0 || fsync(fd) != 0))
    rc = FromErrno(errno, ERROR_WRITE_FAULT);
  if (close(fd) != 0 && rc == ERROR_SUCCESS) rc = ERROR_WRITE_FAULT;
  // Done: the journal goes. Failed after the journal was complete: the journal finishes the rewrite.
  if (rc == ERROR_SUCCESS) {
    unlink(journal.c_str());
    kvp::ChangesWritten(host, bytes);
  } else if (journaled && FinishJournal(host, journal) == ERROR_SUCCESS) rc = ERROR_SUCCESS;
  return rc;
}

}  // namespace kvp::store
