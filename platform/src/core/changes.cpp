// The change set of a program on its machine root: what each file and folder was before this process first
// changed it, kept in a folder of the root's sync area until the change set ends.
#include "kvplat/changes.h"
#include "watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "kvplat/digest.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "../file/internal.h"
#include "../profile/store_file.h"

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

// A digest of a file's bytes: 64 KB blocks hashed and folded in turn, so the bytes a writer had in hand
// and the same bytes read back from the file give one value. A block is hashed by the platform's digest,
// which takes a word at a time: the files of presets that every added printer rewrites run to megabytes
// and are hashed at each write, so a pass must cost about what a copy of the bytes does.
constexpr size_t kDigestBlock = ChangesDigest::kBlock;
unsigned long long DigestOf(std::string_view bytes) {
  ChangesDigest d;
  for (size_t at = 0; at < bytes.size(); at += kDigestBlock) d.Add(bytes.substr(at, kDigestBlock));
  return d.sum;
}
// The digest of the regular file `host`; false when it cannot be read.
bool DigestFile(const std::string& host, unsigned long long* sum) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ChangesDigest digest;
  // Left unfilled: only the bytes read into it are ever looked at.
  const std::unique_ptr<char[]> block(new char[kDigestBlock]);
  bool ok = true;
  for (bool end = false; ok && !end;) {
    size_t have = 0;
    while (have < kDigestBlock) {
      ssize_t n = ::read(fd, block.get() + have, kDigestBlock - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        end = true;
        break;
      }
      have += size_t(n);
    }
    if (ok && have) digest.Add(std::string_view(block.get(), have));
  }
  ::close(fd);
  *sum = digest.sum;
  return ok;
}

// What a path holds, as far as giving back needs to tell: nothing, a folder, or a file by its bytes (a
// digest, or for a large file that was not read, its identity, size and write time); anything else (a
// link, a device) by its identity and time.
struct Written {
  enum Kind { kGone, kFolder, kBytes, kOther } kind = kOther;
  off_t size = 0;
  bool summed = false;  // `sum` is the digest of the bytes
  unsigned long long sum = 0;
  bool stamped = false;  // the path's identity and write time are known
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtimeNs = 0;
};
// What is at `host` now: a regular file's bytes are read when it is small or `readLarge`.
Written WrittenNow(const std::string& host, bool readLarge) {
  Written w;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) w.kind = Written::kGone;
    return w;  // else a path that cannot be looked at: like nothing this process wrote
  }
  w.stamped = true;
  w.dev = st.st_dev;
  w.ino = st.st_ino;
  w.mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (S_ISDIR(st.st_mode)) {
    w.kind = Written::kFolder;
  } else if (S_ISREG(st.st_mode)) {
    w.kind = Written::kBytes;
    w.size = st.st_size;
    w.summed = (readLarge || st.st_size < kCopyBelow) && DigestFile(host, &w.sum);
  }
  return w;
}
bool Same(const Written& a, const Written& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Written::kGone || a.kind == Written::kFolder) return true;
  if (a.kind == Written::kBytes && a.size != b.size) return false;
  if (a.kind == Written::kBytes && a.summed && b.summed) return a.sum == b.sum;
  return a.stamped && b.stamped && a.dev == b.dev && a.ino == b.ino && a.mtimeNs == b.mtimeNs;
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
  Written found;        // what the path held when it was first noted
  // What this process last left there: what its writer told (`told`), else what the note before the
  // write found, which a write that says nothing left (it failed, and every writer fails whole or says).
  Written last;
  bool told = false;
  Written before;          // what the write under way found
  bool othersToo = false;  // another program wrote there between two writes of this process
  // A file whose every write changed keys alone (ChangesKeysWritten) is given back key by key when another
  // program changed it too: each key this process changed, from its first value to its last.
  std::vector<KeyChange> keys;
  KeysGiveBack keysBack;
  // Room kept in the keep folder for giving the file back by keys (as large as the file was after this
  // process's last write of keys), made while the disk still took this process's writes.
  std::string room;
  off_t roomSize = 0;
  bool wholly = false;   // a write changed more than keys
  bool unkeyed = false;  // the last write changed bytes, and no writer said they were keys alone (yet)
};

struct ChangeSet {
  std::thread::id owner;  // the thread that began it
  int lockFd = -1;        // the root's change lock, held while the set is open
  std::string root, sync, keep;
  bool keepMade = false;
  unsigned next = 0;
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> noted;  // an entry's index by its host path
};

std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::atomic<bool> g_open{false};
bool g_ending = false;  // a set is being given back or kept (under Mu)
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

// Whether `a` and `b` name one file.
bool OneFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Notes `host` (see ChangesNote); false when it is a file whose old bytes could not be kept for a write
// in place.
bool NoteLocked(ChangeSet& s, const std::string& host, bool inPlace) {
  if (!Kept(s, host)) return true;
  if (auto it = s.noted.find(host); it != s.noted.end()) {
    // A further write: what is there now is what it builds on, which must be this process's own last
    // write; and it is what the write leaves should it fail and say nothing.
    Entry& e = s.entries[it->second];
    e.before = WrittenNow(host, e.last.summed);
    if (!Same(e.before, e.last)) e.othersToo = true;
    e.last = e.before;
    e.told = false;
    // The old file kept by a second name would take a write in place too: it is copied first.
    if (inPlace && e.linked && OneFile(host, e.kept)) {
      const std::string copy = s.keep + "/" + std::to_string(s.next++);
      struct stat kst;
      if (::lstat(e.kept.c_str(), &kst) != 0 || !CopyBytes(e.kept, copy, kst.st_mode)) return false;
      ::unlink(e.kept.c_str());
      e.kept = copy;
      e.linked = false;
    }
    return true;
  }
  // Folders a write would create come first, so that they go last.
  if (size_t slash = host.rfind('/'); slash != std::string::npos && slash >= s.root.size()) {
    const std::string parent = host.substr(0, slash);
    struct stat pst;
    if (Kept(s, parent) && ::lstat(parent.c_str(), &pst) != 0 && errno == ENOENT) NoteLocked(s, parent, false);
  }
  s.noted.emplace(host, s.entries.size());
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
      // A disk without room for the copy: a file replaced whole keeps its old bytes under a second name,
      // which takes no room, so giving back needs none either.
      if (!e.linked && !CopyBytes(host, e.kept, st.st_mode)) {
        e.linked = !inPlace && ::link(host.c_str(), e.kept.c_str()) == 0;
        if (!e.linked) e.kept.clear();
      }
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
  e.found = e.last = e.before = WrittenNow(host, false);
  const bool kept = e.kind != Kind::kFile || !e.kept.empty();
  s.entries.push_back(std::move(e));
  return kept;
}

// Keeps room of `size` bytes for entry `e` to be given back by keys in, in the keep folder: space taken
// now, while the disk has it, and written into later without taking more.
void KeepRoom(ChangeSet& s, Entry& e, off_t size) {
  if (size <= e.roomSize || !MakeKeepFolder(s)) return;
  if (e.room.empty()) e.room = s.keep + "/" + std::to_string(s.next++);
  int fd = ::open(e.room.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) {
    e.roomSize = size;
  } else if (errno == EOPNOTSUPP) {  // a file system that cannot reserve: the room is written full instead
    const std::string zeros(size_t(size), '\0');
    if (::pwrite(fd, zeros.data(), zeros.size(), 0) == ssize_t(zeros.size())) e.roomSize = size;
  }
  ::close(fd);
}

// Writes `bytes` as the whole content of `path` (made when missing, with `mode`), synced.
bool WriteWhole(const std::string& path, std::string_view bytes, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    done += n > 0 ? size_t(n) : 0;
  }
  ok = ok && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Whether `host` lies in the folder `folder`.
bool Inside(const std::string& host, const std::string& folder) {
  return host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0 && host[folder.size()] == '/';
}

enum class Back { kDone, kNotOurs, kFailed, kLeft, kByKey };

// The giving back of one change set, entry by entry from the last noted.
struct GivingBack {
  ChangeSet& s;
  size_t* changed;
  std::vector<std::string> staying;  // paths left with another program's change: their folders stay
  std::vector<std::string> astray;   // files of other programs that could be put nowhere else than aside
  // A name in the keep folder for a file taken out of the way.
  std::string Aside() {
    MakeKeepFolder(s);
    return s.keep + "/" + std::to_string(s.next++);
  }
};

bool IsAbsent(const char* path) {
  struct stat st;
  return ::lstat(path, &st) != 0 && errno == ENOENT;
}

// Puts the kept old file `from` in the place of `host`, which was found to hold this process's `last`
// write, by an exchange of the two names, so `host` is never missing. What the exchange took out is read
// again: when it no longer holds `last` (a writer without the file's lock replaced or rewrote it after the
// check), it goes back in place and the file is left.
Back SwapIn(GivingBack& g, const std::string& from, const std::string& host, const Written& last) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, host.c_str(), RENAME_EXCHANGE) != 0) {
    // A file system that cannot exchange names: a rename, after the check alone.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Back::kFailed;
    return ::rename(from.c_str(), host.c_str()) == 0 ? Back::kDone : Back::kFailed;
  }
  if (Same(WrittenNow(from, true), last)) return Back::kDone;  // it goes with the keep folder
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, host.c_str(), RENAME_EXCHANGE) == 0) return Back::kLeft;
  g.astray.push_back(from);
  return Back::kFailed;
}

// Removes `host`, which was found to hold this process's `last` write: renamed out of the way and read
// again there. When it no longer holds `last` (a writer without the file's lock replaced or rewrote it
// after the check) it goes back, unless yet another writer made the path anew meanwhile: then it stays
// aside, named.
Back TakeAway(GivingBack& g, const std::string& host, const Written& last) {
  const std::string aside = g.Aside();
  if (::rename(host.c_str(), aside.c_str()) != 0) return IsAbsent(host.c_str()) ? Back::kDone : Back::kFailed;
  if (Same(WrittenNow(aside, true), last)) {
    ::unlink(aside.c_str());
    return Back::kDone;
  }
  if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0) return Back::kLeft;
  g.astray.push_back(aside);
  return Back::kFailed;
}

// A folder where there was none. This process made it unless its writer said it left none there; it goes
// when it is empty once this process's files in it are given back (they come later in the set). A folder
// that holds a file another program put there stays, named by that file when this process wrote it, else
// by itself.
Back GiveBackFolder(GivingBack& g, const Entry& e) {
  if (e.told && e.last.kind == Written::kGone && !e.othersToo) return Back::kNotOurs;
  ++*g.changed;
  // A machine root this process made: its sync area holds locks and counters, no stored state.
  if (e.host == g.s.root) {
    std::error_code ec;
    std::filesystem::remove_all(g.s.sync, ec);
  }
  if (::rmdir(e.host.c_str()) == 0) return Back::kDone;
  if (errno != ENOTEMPTY && errno != EEXIST) return Back::kFailed;
  for (const std::string& l : g.staying)
    if (Inside(l, e.host)) return Back::kDone;
  return Back::kLeft;
}

// A file of keys another program changed too: this process's keys go back over the file as it stands,
// each once and only while it holds this process's last value. The file with them put back is written
// into the room kept for it (a disk that filled up takes no file anew) and exchanged into place as any
// file given back is; the file is left when its writer cannot take it as its file of keys.
Back GiveBackKeys(GivingBack& g, const Entry& e) {
  std::vector<KeyChange> changedKeys;
  for (const KeyChange& k : e.keys)
    if (k.was != k.wrote) changedKeys.push_back(k);
  std::string now, back;
  struct stat st;
  if (::lstat(e.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || store::ReadWholeFile(e.host, now) != ERROR_SUCCESS ||
      !e.keysBack(now, changedKeys, &back))
    return Back::kLeft;
  if (back == now) return Back::kByKey;  // none of this process's keys is left in it
  const std::string room = e.room.empty() ? g.Aside() : e.room;
  if (!WriteWhole(room, back, st.st_mode)) return Back::kFailed;
  Written read;
  read.kind = Written::kBytes;
  read.size = off_t(now.size());
  read.summed = true;
  read.sum = DigestOf(now);
  const Back b = SwapIn(g, room, e.host, read);
  if (b != Back::kDone) return b;
  kvp::fs::NoteFileChangeOf(e.host);  // a read scope of this process takes it again
  return Back::kByKey;
}

// Puts one entry back, unless another program changed it since this process last wrote it (kLeft): then
// it holds that program's change, which giving back would undo (a file of keys has this process's keys
// put back over it instead, kByKey). A path this process left as it found it, changed by another program
// alone, is that program's (kNotOurs). Counts the entry in *changed when this process had changed it.
Back GiveBack(GivingBack& g, const Entry& e) {
  std::error_code ec;
  struct stat st;
  const bool there = ::lstat(e.host.c_str(), &st) == 0;
  switch (e.kind) {  // as it was noted: nothing to do
    case Kind::kAbsent:
      if (!there) return Back::kDone;
      if (S_ISDIR(st.st_mode)) return GiveBackFolder(g, e);
      break;
    case Kind::kFolder:
      if (there && S_ISDIR(st.st_mode)) return Back::kDone;
      break;
    case Kind::kFile:
      if (there && S_ISREG(st.st_mode) && StampOf(st) == e.stamp) return Back::kDone;
      break;
    case Kind::kLink:
      if (there && S_ISLNK(st.st_mode) && std::filesystem::read_symlink(e.host, ec).string() == e.target)
        return Back::kDone;
      break;
    case Kind::kOther:
      if (there && StampOf(st) == e.stamp) return Back::kDone;
      break;
  }
  // Looked at and put back under the lock every profile writer of the file takes.
  const store::FileLock lock("profile", e.host);
  const Written now = WrittenNow(e.host, true);
  if (Same(now, e.found)) return Back::kDone;
  if (!e.othersToo && Same(e.last, e.found)) return Back::kNotOurs;
  ++*g.changed;
  if (e.othersToo || !Same(now, e.last)) return e.keysBack && !e.wholly && !e.unkeyed ? GiveBackKeys(g, e) : Back::kLeft;
  // Where another program's step may fall between the check and the giving back (a test makes one).
  test::ReachPoint("give back a file");
  const auto back = [](bool ok) { return ok ? Back::kDone : Back::kFailed; };
  switch (e.kind) {
    case Kind::kAbsent:
      return TakeAway(g, e.host, e.last);
    case Kind::kFile: {
      if (e.kept.empty()) return Back::kFailed;
      // A second name of the old file holds the old bytes only while nobody wrote that file in place.
      struct stat kst;
      if (e.linked && (::lstat(e.kept.c_str(), &kst) != 0 || kst.st_size != e.stamp.size ||
                       StampOf(kst).mtimeNs != e.stamp.mtimeNs))
        return Back::kFailed;
      if (now.kind == Written::kBytes) return SwapIn(g, e.kept, e.host, e.last);
      // A folder this process made in the file's place goes first, when its own files in it are gone.
      if (now.kind == Written::kFolder && ::rmdir(e.host.c_str()) != 0) return Back::kFailed;
      if (now.kind == Written::kOther) {
        if (Back b = TakeAway(g, e.host, e.last); b != Back::kDone) return b;
      }
      return back(::renameat2(AT_FDCWD, e.kept.c_str(), AT_FDCWD, e.host.c_str(), RENAME_NOREPLACE) == 0);
    }
    case Kind::kFolder:
    case Kind::kLink:
      if (now.kind != Written::kGone) {
        if (Back b = TakeAway(g, e.host, e.last); b != Back::kDone) return b;
      }
      if (e.kind == Kind::kFolder) return back(::mkdir(e.host.c_str(), e.mode) == 0);
      std::filesystem::create_symlink(e.target, e.host, ec);
      return back(!ec);
    case Kind::kOther:
      return Back::kFailed;
  }
  return Back::kFailed;
}

}  // namespace

void ChangesDigest::Add(std::string_view block) {
  const Digest128 d = Hash128(block.data(), block.size());
  sum = ((sum ^ d.low) * 0x100000001b3ULL) ^ d.high;
  size += block.size();
}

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
    // Never begun without the turn: a folder, a pipe or a link to nothing in the lock file's place fails
    // the set with its cause, and nothing is made wherever such a link points.
    DWORD refused = ERROR_SUCCESS;
    lockFd = OpenLockFile(sync + "/changes.lock", &refused);
    if (refused) return refused;
    while (lockFd >= 0 && ::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  } else if (const int e = errno; ::lstat(sync.c_str(), &st) == 0) {
    // A root whose turns' folder is there but cannot be followed (a link to nothing, or one into a loop of
    // links) is no root not made yet: the set would go on with no turn and no place to keep what it must
    // give back. It fails with the link named.
    return LinkToNothingTarget(sync).empty() ? ErrorOfErrnoAt(e, sync, ERROR_ACCESS_DENIED) : NotAFileOf(sync, S_IFLNK);
  }
  std::unique_lock<std::mutex> g(Mu());
  Ended().wait(g, [] { return !g_open.load() && !g_ending; });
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

bool ChangesNote(const std::string& host, bool inPlace) {
  rec::NoteWrite(host);  // every change the platform makes is noted here first
  if (!g_open) return true;
  std::lock_guard<std::mutex> g(Mu());
  return !g_open || NoteLocked(TheSet(), host, inPlace);
}

namespace {
void Wrote(Entry& e, const Written& now) {
  e.wholly = e.wholly || e.unkeyed;
  e.unkeyed = !Same(now, e.before);  // a write that left the bytes as they were changed no key either
  e.last = now;
  e.told = true;
}
}  // namespace

void ChangesWritten(const std::string& host) {
  if (!g_open) return;
  std::lock_guard<std::mutex> g(Mu());
  ChangeSet& s = TheSet();
  if (auto it = s.noted.find(host); g_open && it != s.noted.end())
    Wrote(s.entries[it->second], WrittenNow(host, true));
}

namespace {
// A write whose whole content the writer knows: its size and digest stand for the file, with no read back.
// The digest is taken only of a noted file.
template <class Sum>
void WroteKnown(const std::string& host, unsigned long long size, Sum sum) {
  if (!g_open) return;
  std::lock_guard<std::mutex> g(Mu());
  ChangeSet& s = TheSet();
  if (auto it = s.noted.find(host); g_open && it != s.noted.end()) {
    Written w;
    w.kind = Written::kBytes;
    w.size = off_t(size);
    w.summed = true;
    w.sum = sum();
    Wrote(s.entries[it->second], w);
  }
}
}  // namespace

void ChangesWritten(const std::string& host, std::string_view bytes) {
  WroteKnown(host, bytes.size(), [bytes] { return DigestOf(bytes); });
}

void ChangesMoved(const std::string& from, const std::string& to) {
  if (!g_open) return;
  std::lock_guard<std::mutex> g(Mu());
  ChangeSet& s = TheSet();
  if (!g_open) return;
  const auto src = s.noted.find(from), dst = s.noted.find(to);
  // The name moved, not the bytes: what the note of `from` found is what `to` holds now. A file another
  // program changed between that note and the rename then differs from what this process left, and giving
  // back leaves it as that program's change.
  if (dst != s.noted.end()) {
    Written moved = src != s.noted.end() ? s.entries[src->second].before : WrittenNow(to, true);
    if (src != s.noted.end() && moved.kind == Written::kBytes && !moved.summed) moved = WrittenNow(to, true);
    Wrote(s.entries[dst->second], moved);
  }
  if (src != s.noted.end()) Wrote(s.entries[src->second], WrittenNow(from, true));
}

void ChangesWritten(const std::string& host, const ChangesDigest& digest) {
  WroteKnown(host, digest.size, [&digest] { return digest.sum; });
}

bool ChangesOpen() { return g_open; }

void ChangesKeysWritten(const std::string& host, std::vector<KeyChange> keys, KeysGiveBack giveBack) {
  if (!g_open) return;
  std::lock_guard<std::mutex> g(Mu());
  ChangeSet& s = TheSet();
  auto it = s.noted.find(host);
  if (!g_open || it == s.noted.end() || !s.entries[it->second].told) return;
  Entry& e = s.entries[it->second];
  e.unkeyed = false;
  for (KeyChange& k : keys) {
    auto m = std::find_if(e.keys.begin(), e.keys.end(), [&](const KeyChange& c) { return c.folded == k.folded; });
    if (m == e.keys.end()) {
      e.keys.push_back(std::move(k));
      continue;
    }
    // A value this process did not write was another program's: the key goes back to that value.
    if (m->wrote != k.was) m->was = std::move(k.was);
    m->wrote = std::move(k.wrote);
  }
  e.keysBack = std::move(giveBack);
  KeepRoom(s, e, e.last.size);
}

ChangesEnded ChangesEnd(bool giveBack) {
  ChangesEnded ended;
  if (giveBack && g_open) test::ReachPoint("give back");
  // The set is ended outside the lock: a profile's keys go back through its writer, which takes the
  // file's lock and then notes as any writer does (a writer of another thread holding that lock could
  // be waiting for this one). Writers see no open set meanwhile, and no new set begins.
  ChangeSet s;
  {
    std::lock_guard<std::mutex> g(Mu());
    if (!g_open) return ended;
    g_open = false;  // the giving back is no change of its own
    g_ending = true;
    s = std::move(TheSet());
    TheSet() = ChangeSet();
  }
  const std::string root = s.root;
  {
    GivingBack g{s, &ended.changed, {}, {}};
    for (auto e = s.entries.rbegin(); e != s.entries.rend(); ++e) {
      if (giveBack) {
        switch (GiveBack(g, *e)) {
          case Back::kDone:
          case Back::kNotOurs: break;
          case Back::kFailed: ended.notGivenBack.push_back(e->host); break;
          case Back::kLeft:
            ended.leftAsChanged.push_back(e->host);
            g.staying.push_back(e->host);
            break;
          case Back::kByKey:
            ended.givenBackByKey.push_back(e->host);
            g.staying.push_back(e->host);
            break;
        }
        continue;
      }
      struct stat st;
      const bool there = ::lstat(e->host.c_str(), &st) == 0;
      if (e->kind == Kind::kAbsent ? there : !there || (e->kind == Kind::kFile && StampOf(st) != e->stamp))
        ++ended.changed;
    }
    // Another program's file that had to be taken aside stays there, named, with the keep folder.
    ended.notGivenBack.insert(ended.notGivenBack.end(), g.astray.begin(), g.astray.end());
    std::error_code ec;
    if (s.keepMade && g.astray.empty()) std::filesystem::remove_all(s.keep, ec);
    if (s.lockFd >= 0) ::close(s.lockFd);
  }
  {
    std::lock_guard<std::mutex> g(Mu());
    g_ending = false;
  }
  Ended().notify_all();
  test::LockGivenUp();
  return ended;
}

}  // namespace kvp
