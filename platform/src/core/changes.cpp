// The change set of a program on its machine root: what each file and folder was before this process first
// changed it, kept in a folder of the root's sync area until the change set ends.
#include "kvplat/changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "kvplat/error.h"
#include "kvplat/root.h"
#include "generation.h"

namespace kvp {
namespace {

// Files from this size on are kept by a second name when they are replaced or removed whole (the driver
// set's libraries); smaller ones, and any file written in place, by a copy.
constexpr off_t kCopyBelow = off_t(1) << 20;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0, ctimeNs = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

enum class Kind { kAbsent, kFolder, kFile, kLink, kOther };
struct Entry {
  std::string host;
  Kind kind = Kind::kAbsent;
  std::string kept;     // the file's bytes as they were (kFile); empty when they could not be kept
  bool linked = false;  // kept by a second name of the same file
  Stamp stamp;          // the entry as it was noted (after a second name was made)
  mode_t mode = 0;      // a folder's
  std::string target;   // a link's
};

struct ChangeSet {
  std::thread::id owner;  // the thread that began it
  int lockFd = -1;        // the root's change lock, held while the set is open
  std::string root, sync, keep;
  bool keepMade = false;
  unsigned next = 0;
  std::vector<Entry> entries;
  std::unordered_set<std::string> noted;
};

std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::atomic<bool> g_open{false};
std::condition_variable& Ended() {
  static auto* c = new std::condition_variable();
  return *c;
}
ChangeSet& TheSet() {
  static auto* s = new ChangeSet();  // outlives the modules still loaded at exit
  return *s;
}

// Whether a path is one of the root's stored files: in the root, outside its sync area.
bool Kept(const ChangeSet& s, const std::string& host) {
  if (host == s.root) return true;
  if (host.size() <= s.root.size() + 1 || host.compare(0, s.root.size(), s.root) != 0 || host[s.root.size()] != '/')
    return false;
  return host != s.sync && host.compare(0, s.sync.size() + 1, s.sync + "/") != 0;
}

// The keep folder, made at the first file kept; the folders of killed programs go with it.
bool MakeKeepFolder(ChangeSet& s) {
  if (s.keepMade) return true;
  ::mkdir(s.sync.c_str(), 0777);
  if (DIR* d = ::opendir(s.sync.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("kept-", 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
      if (pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        std::error_code ec;
        std::filesystem::remove_all(s.sync + "/" + name, ec);
      }
    }
    ::closedir(d);
  }
  s.keepMade = ::mkdir(s.keep.c_str(), 0700) == 0;
  return s.keepMade;
}

// A copy of a regular file's bytes, with its mode.
bool CopyBytes(const std::string& from, const std::string& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  bool ok = out >= 0;
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok && out >= 0) ::unlink(to.c_str());
  return ok;
}

void NoteLocked(ChangeSet& s, const std::string& host, bool inPlace) {
  if (!Kept(s, host) || s.noted.count(host)) return;
  // Folders a write would create come first, so that they go last.
  if (size_t slash = host.rfind('/'); slash != std::string::npos && slash >= s.root.size()) {
    const std::string parent = host.substr(0, slash);
    struct stat pst;
    if (Kept(s, parent) && ::lstat(parent.c_str(), &pst) != 0 && errno == ENOENT) NoteLocked(s, parent, false);
  }
  s.noted.insert(host);
  Entry e;
  e.host = host;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    e.kind = Kind::kAbsent;
  } else if (S_ISDIR(st.st_mode)) {
    e.kind = Kind::kFolder;
    e.mode = st.st_mode & 07777;
  } else if (S_ISREG(st.st_mode)) {
    e.kind = Kind::kFile;
    if (MakeKeepFolder(s)) {
      e.kept = s.keep + "/" + std::to_string(s.next++);
      e.linked = !inPlace && st.st_size >= kCopyBelow && ::link(host.c_str(), e.kept.c_str()) == 0;
      if (!e.linked && !CopyBytes(host, e.kept, st.st_mode)) e.kept.clear();
    }
    if (::lstat(host.c_str(), &st) == 0) e.stamp = StampOf(st);
  } else if (S_ISLNK(st.st_mode)) {
    e.kind = Kind::kLink;
    std::error_code ec;
    e.target = std::filesystem::read_symlink(host, ec).string();
  } else {
    e.kind = Kind::kOther;
    e.stamp = StampOf(st);
  }
  s.entries.push_back(std::move(e));
}

// Puts one entry back; false when it could not be. Counts it in *changed when it had changed.
bool GiveBack(const Entry& e, size_t* changed) {
  std::error_code ec;
  struct stat st;
  const bool there = ::lstat(e.host.c_str(), &st) == 0;
  switch (e.kind) {
    case Kind::kAbsent:
      if (!there) return true;
      ++*changed;
      std::filesystem::remove_all(e.host, ec);
      return !ec;
    case Kind::kFolder:
      if (there && S_ISDIR(st.st_mode)) return true;
      ++*changed;
      if (there) std::filesystem::remove_all(e.host, ec);
      return ::mkdir(e.host.c_str(), e.mode) == 0;
    case Kind::kFile: {
      if (there && S_ISREG(st.st_mode) && StampOf(st) == e.stamp) return true;
      ++*changed;
      if (e.kept.empty()) return false;
      // A second name of the old file holds the old bytes only while nobody wrote that file in place.
      struct stat kst;
      if (e.linked && (::lstat(e.kept.c_str(), &kst) != 0 || kst.st_size != e.stamp.size ||
                       StampOf(kst).mtimeNs != e.stamp.mtimeNs))
        return false;
      if (there && S_ISDIR(st.st_mode)) std::filesystem::remove_all(e.host, ec);
      return ::rename(e.kept.c_str(), e.host.c_str()) == 0;
    }
    case Kind::kLink:
      if (there && S_ISLNK(st.st_mode) && std::filesystem::read_symlink(e.host, ec).string() == e.target) return true;
      ++*changed;
      if (there) std::filesystem::remove_all(e.host, ec);
      std::filesystem::create_symlink(e.target, e.host, ec);
      return !ec;
    case Kind::kOther:
      if (there && StampOf(st) == e.stamp) return true;
      ++*changed;
      return false;
  }
  return false;
}

}  // namespace

DWORD ChangesBegin() {
  {
    std::lock_guard<std::mutex> g(Mu());
    if (g_open && TheSet().owner == std::this_thread::get_id()) return ERROR_INVALID_FUNCTION;
  }
  // Change sets on one root take turns, in every process and thread: a set given back puts back only what
  // was before it began. (A root not made yet has no lock; the threads of this process still take turns.)
  const std::string root = MachineRoot(), sync = root + "/sync";
  int lockFd = -1;
  struct stat st;
  if (::stat(sync.c_str(), &st) == 0) {
    lockFd = ::open((sync + "/changes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (lockFd >= 0 && ::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  std::unique_lock<std::mutex> g(Mu());
  Ended().wait(g, [] { return !g_open.load(); });
  ChangeSet& s = TheSet();
  s = ChangeSet();
  s.owner = std::this_thread::get_id();
  s.lockFd = lockFd;
  s.root = root;
  s.sync = sync;
  static std::atomic<unsigned> count{0};
  s.keep = s.sync + "/kept-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
  g_open = true;
  return ERROR_SUCCESS;
}

void ChangesNote(const std::string& host, bool inPlace) {
  if (!g_open) return;
  std::lock_guard<std::mutex> g(Mu());
  if (g_open) NoteLocked(TheSet(), host, inPlace);
}

ChangesEnded ChangesEnd(bool giveBack) {
  ChangesEnded ended;
  std::string root;
  {
    std::lock_guard<std::mutex> g(Mu());
    if (!g_open) return ended;
    g_open = false;  // the giving back is no change of its own
    ChangeSet& s = TheSet();
    root = s.root;
    for (auto e = s.entries.rbegin(); e != s.entries.rend(); ++e) {
      if (giveBack) {
        if (!GiveBack(*e, &ended.changed)) ended.notGivenBack.push_back(e->host);
        continue;
      }
      struct stat st;
      const bool there = ::lstat(e->host.c_str(), &st) == 0;
      if (e->kind == Kind::kAbsent ? there : !there || (e->kind == Kind::kFile && StampOf(st) != e->stamp))
        ++ended.changed;
    }
    std::error_code ec;
    if (s.keepMade) std::filesystem::remove_all(s.keep, ec);
    if (s.lockFd >= 0) ::close(s.lockFd);
    s = ChangeSet();
  }
  Ended().notify_all();
  struct stat rst;
  if (giveBack && ended.changed && ::lstat(root.c_str(), &rst) == 0) {
    // The files changed behind every copy kept of them: each process reads them again, this one too.
    for (unsigned a = 0; a < gen::kAreaCount; ++a) gen::Bump(gen::Area(a));
  }
  return ended;
}

}  // namespace kvp
