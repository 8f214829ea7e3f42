// Read records and the one change watch of a process (kvplat/kept.h, watch.h).
//
// The watch is one inotify instance. Every folder a record reads through (each folder on the way from "/"
// to what was read, links followed) is watched once; a record names, for each entry it read, a cell of its
// folder's watch (one per folded name) and for each listing the folder itself. Each batch of events taken
// from the queue gets the next number of a count, and stamps the cells, folders and listings it touches
// with it. A record began at some number: it stands while no stamp it names is above that number. The
// kernel queues an event as the change is made, before the changing call returns, so a question asked
// after another program's change always takes that change's event first.
//
// A watch is asked for before the entry is read, so a change is either seen by the read or stamped after
// the record began. What the watch cannot vouch for is described by a digest instead (Print), read and
// compared at every question.
#include "watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../profile/store_file.h"
#include "kvplat/digest.h"
#include "kvplat/kept.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"

namespace kvp::rec {

namespace {

// The events a folder's watch asks for: every change of an entry's name, bytes, size, attributes or times,
// and the folder itself going away. Reading and listing send none.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// Bounds of what a process keeps of the watch: past them everything is dropped and watched again as read.
constexpr size_t kMostNodes = 16384;
constexpr size_t kMostCells = 1 << 18;
constexpr size_t kMostDirs = 8192;
// Links followed on one way, as the kernel's own bound.
constexpr int kMostLinks = 40;
// Bytes of one file a digest takes in; past them a file is described by its identity, size and times.
constexpr off_t kMostPrintBytes = off_t(64) << 20;

struct Cell {
  uint64_t seq = 0;
};

struct Node {
  int wd = -1;
  std::string path;
  uint64_t floor = 0;     // the folder went away or moved: every read through it is stale from here
  uint64_t namesSeq = 0;  // an entry made, removed or renamed
  uint64_t allSeq = 0;    // any change of any entry
  std::unordered_map<std::string, Cell> cells;  // by folded name: the entries some record read
};

}  // namespace

enum DepKind : uint8_t { kName = 0, kNames = 1, kAll = 2 };
struct Dep {
  const Node* node;
  const Cell* cell;
  DepKind kind;
};
// A read the watch cannot vouch for, by a digest of what it found: an entry (0), a listing of names (1) or a
// listing with sizes and times (2).
struct Print {
  std::string host;
  uint8_t kind;
  Digest128 print;
};

struct RecordData {
  uint64_t epoch = 0, start = 0;
  std::vector<Dep> deps;
  std::vector<Print> prints;
  std::vector<std::string> paths;
  bool wrote = false, startedProgram = false;
  // While recording.
  RecordData* outer = nullptr;
  bool detached = false;  // its notes are no notes of `outer`
  std::unordered_set<uintptr_t> seenDeps;
  std::unordered_set<std::string> seenPaths;
};

namespace {

thread_local RecordData* t_top = nullptr;
// The read scope (kvp::StoreReadScope) in which this thread last took the queue: within one scope the queue
// is taken once, and every answer found standing then stands for the rest of the scope, unless this thread
// changes something meanwhile. A record made in the scope still sees every change made after it began.
thread_local uint64_t t_queueTakenIn = 0;

// The name as a case-insensitive machine compares it: two spellings of one entry share one cell.
std::string Fold(std::string_view name) {
  bool ascii = true;
  for (unsigned char c : name) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string f(name);
    for (char& c : f)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return f;
  }
  std::u16string w = FromUtf8(name);
  for (char16_t& c : w) c = WFoldUpper(c);
  return "\x01" + ToUtf8(w);  // never equal to an ASCII name's fold
}

// File systems that send no change events for what another machine writes.
bool SendsNoEvents(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x47504653:  // GPFS
      return true;
    default:
      return false;
  }
}

std::vector<std::string> SplitNormal(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view c = path.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(c);
  }
  return parts;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

std::string ReadLinkText(const std::string& path) {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink(path.c_str(), buf, PATH_MAX);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string ParentPart(const std::string& host) {
  const size_t s = host.rfind('/');
  return s == std::string::npos || s == 0 ? std::string("/") : host.substr(0, s);
}
std::string BasePart(const std::string& host) {
  const size_t s = host.rfind('/');
  return s == std::string::npos ? host : host.substr(s + 1);
}

// ---- Digests of what the watch cannot vouch for.

void AddStat(std::string& d, const struct stat& st) {
  const int64_t v[] = {int64_t(st.st_mode), int64_t(st.st_size), int64_t(st.st_ino), int64_t(st.st_dev),
                       int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), int64_t(st.st_ctim.tv_sec),
                       int64_t(st.st_ctim.tv_nsec)};
  d.append(reinterpret_cast<const char*>(v), sizeof v);
}

void AddBytes(std::string& d, const std::string& host, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_size > kMostPrintBytes) return;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    d += "unreadable";
    return;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, size_t(n));
    if (off_t(bytes.size()) > kMostPrintBytes) break;
  }
  ::close(fd);
  const Digest128 h = Hash128(bytes.data(), bytes.size());
  d.append(reinterpret_cast<const char*>(&h), sizeof h);
}

Digest128 PrintOf(const std::string& host, uint8_t kind) {
  std::string d;
  char real[PATH_MAX];
  d += ::realpath(host.c_str(), real) ? real : "?";
  d += '\0';
  struct stat st{};
  if (::lstat(host.c_str(), &st) != 0) {
    d += "missing";
    d += std::to_string(errno);
    // A machine finds a name in any spelling of its case: what its folder holds of that name is read too.
    const std::string want = Fold(BasePart(host));
    if (DIR* dir = ::opendir(ParentPart(host).c_str())) {
      std::vector<std::string> alike;
      while (dirent* e = ::readdir(dir))
        if (Fold(e->d_name) == want) alike.emplace_back(e->d_name);
      ::closedir(dir);
      std::sort(alike.begin(), alike.end());
      for (const std::string& a : alike) d += '\0' + a;
    }
    return Hash128(d.data(), d.size());
  }
  if (S_ISLNK(st.st_mode)) d += ReadLinkText(host) + '\0';
  if (::stat(host.c_str(), &st) != 0) {
    d += "unreachable";
    return Hash128(d.data(), d.size());
  }
  if (kind == 0) {
    AddStat(d, st);
    AddBytes(d, host, st);
    return Hash128(d.data(), d.size());
  }
  std::vector<std::pair<std::string, struct stat>> entries;
  if (DIR* dir = ::opendir(host.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      struct stat es{};
      ::fstatat(::dirfd(dir), e->d_name, &es, AT_SYMLINK_NOFOLLOW);
      entries.emplace_back(e->d_name, es);
    }
    ::closedir(dir);
  } else {
    d += "unlisted";
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, es] : entries) {
    d += name;
    d += '\0';
    if (kind == 2) {
      AddStat(d, es);
    } else {
      d += char(es.st_mode >> 12);
    }
  }
  return Hash128(d.data(), d.size());
}

// ---- The watch.

class Watcher {
 public:
  std::mutex mu;

  // A new recording begins: its start number, the queued events taken first unless this thread took them
  // in this read scope already and has changed nothing and taken no lock since, as a question does. An
  // event still queued then (another program's change made since) is stamped after the start when it is
  // taken, and only makes the record fall: its computation may have read the change.
  void Begin(RecordData* r) {
    std::lock_guard<std::mutex> g(mu);
    AfterFork();
    TakeQueueOncePerScope();
    r->epoch = epoch_;
    r->start = seq_;
  }

  bool Stands(const RecordData& r) {
    {
      std::lock_guard<std::mutex> g(mu);
      AfterFork();
      if (r.epoch != epoch_) return false;
      TakeQueueOncePerScope();
      if (overflowFloor_ > r.start) return false;
      for (const Dep& d : r.deps)
        if (Last(d) > r.start) return false;
    }
    for (const Print& p : r.prints)
      if (!(PrintOf(p.host, p.kind) == p.print)) return false;
    return true;
  }

  void NoteEntry(RecordData* r, const std::string& host, int hops = 0) {
    AddPath(r, host);
    const std::string parent = ParentPart(host);
    std::string real;
    {
      std::lock_guard<std::mutex> g(mu);
      const Resolved& res = Resolve(parent);
      if (res.vouched) {
        AddDeps(r, res.deps);
        if (!res.exists) return;  // nothing below a missing folder: the names on the way say so
        AddDep(r, Dep{res.node, CellOf(res.node, BasePart(host)), kName});
        real = res.real;
      }
    }
    if (real.empty()) return AddPrint(r, host, 0);
    // A link is read through: where it leads is read too.
    struct stat st{};
    const std::string at = Join(real, BasePart(host));
    if (hops < kMostLinks && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const std::string text = ReadLinkText(at);
      if (text.empty()) return;
      std::string normal;
      for (const std::string& part : SplitNormal(text[0] == '/' ? text : Join(real, text))) normal += "/" + part;
      NoteEntry(r, normal.empty() ? "/" : normal, hops + 1);
    }
  }

  void NoteListing(RecordData* r, const std::string& dir, bool withSizes) {
    AddPath(r, dir);
    {
      std::lock_guard<std::mutex> g(mu);
      const Resolved& res = Resolve(dir);
      if (res.vouched) {
        AddDeps(r, res.deps);
        if (res.exists) AddDep(r, Dep{res.node, nullptr, withSizes ? kAll : kNames});
        return;
      }
    }
    AddPrint(r, dir, withSizes ? 2 : 1);
  }

  // Drops every watch and everything kept of it: every record made before is stale.
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    opened_ = false;
    byWd_.clear();
    byPath_.clear();
    dirs_.clear();
    nodes_.clear();
    cells_ = 0;
    ++epoch_;
    ++seq_;
  }

  void ForgetQueue() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    forked_ = true;
  }

  void SetOff(bool off) {
    std::lock_guard<std::mutex> g(mu);
    Reset();
    off_ = off;
  }

  bool Held() {
    std::lock_guard<std::mutex> g(mu);
    AfterFork();
    return EnsureFd();
  }

 private:
  struct Resolved {
    uint64_t at = 0;
    uint64_t epoch = 0;
    Node* node = nullptr;  // the folder itself, when it exists
    std::string real;      // its path with every link on the way followed
    std::vector<Dep> deps; // the names on the way
    bool vouched = true;
    bool exists = false;
  };

  void AfterFork() {
    if (forked_) {
      forked_ = false;
      Reset();
    }
  }

  // Takes the queued events, once in a read scope of this thread (every time outside one): NoteWrite and
  // NoteLockTaken make the next call take them again.
  void TakeQueueOncePerScope() {
    const uint64_t scope = store::CurrentReadScope();
    if (!scope || t_queueTakenIn != scope) {
      Drain();
      t_queueTakenIn = scope;
    }
  }

  uint64_t Last(const Dep& d) const {
    const uint64_t own = d.kind == kName ? d.cell->seq : d.kind == kNames ? d.node->namesSeq : d.node->allSeq;
    return std::max(own, d.node->floor);
  }

  bool EnsureFd() {
    if (off_) return false;
    if (!opened_) {
      opened_ = true;
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return fd_ >= 0;
  }

  void Drain() {
    if (fd_ < 0) return;
    ++takes_;
    alignas(struct inotify_event) char buf[65536];
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (!any) {
        ++seq_;
        any = true;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += ssize_t(sizeof(struct inotify_event) + e->len);
        Take(*e);
      }
      // A read that left room for another event found the queue empty: what comes after it is after the
      // question.
      if (size_t(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf) break;
    }
  }

  void Take(const struct inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
      overflowFloor_ = seq_;
      return;
    }
    const auto it = byWd_.find(e.wd);
    if (it == byWd_.end()) return;
    Node* node = it->second;
    if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      node->floor = seq_;
      const auto p = byPath_.find(node->path);
      if (p != byPath_.end() && p->second == node) byPath_.erase(p);
      if (e.mask & IN_IGNORED) {
        byWd_.erase(it);
      } else {
        ::inotify_rm_watch(fd_, e.wd);  // its IN_IGNORED follows
      }
      return;
    }
    node->allSeq = seq_;
    if (e.mask & kNameEvents) node->namesSeq = seq_;
    if (e.len) {
      const auto c = node->cells.find(Fold(std::string_view(e.name, ::strnlen(e.name, e.len))));
      if (c != node->cells.end()) c->second.seq = seq_;
    }
  }

  Node* Watch(const std::string& dir) {
    if (!EnsureFd()) return nullptr;
    if (const auto it = byPath_.find(dir); it != byPath_.end()) return it->second;
    struct statfs sf{};
    if (::statfs(dir.c_str(), &sf) == 0 && SendsNoEvents(long(sf.f_type))) return nullptr;
    if (nodes_.size() >= kMostNodes) return nullptr;
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return nullptr;
    Node* node;
    if (const auto it = byWd_.find(wd); it != byWd_.end()) {
      node = it->second;  // the same folder, reached by another path
    } else {
      nodes_.push_back(std::make_unique<Node>());
      node = nodes_.back().get();
      node->wd = wd;
      node->path = dir;
      byWd_[wd] = node;
    }
    byPath_[dir] = node;
    return node;
  }

  Cell* CellOf(Node* node, const std::string& name) {
    auto [it, made] = node->cells.try_emplace(Fold(name));
    if (made) ++cells_;
    return &it->second;
  }

  bool Fresh(const Resolved& r) const {
    if (r.epoch != epoch_) return false;
    for (const Dep& d : r.deps)
      if (Last(d) > r.at) return false;
    return !r.node || r.node->floor <= r.at;
  }

  // The folder at the host path, walked from "/" with every link followed, each name on the way watched in
  // its folder before it is looked at.
  const Resolved& Resolve(const std::string& dir) {
    AfterFork();
    if (nodes_.size() >= kMostNodes || cells_ >= kMostCells) Reset();
    if (const auto it = dirs_.find(dir); it != dirs_.end() && Fresh(it->second)) return it->second;
    if (dirs_.size() >= kMostDirs) dirs_.clear();
    Resolved r;
    r.epoch = epoch_;
    r.at = seq_;
    std::vector<std::string> comps = SplitNormal(dir);
    std::string cur = "/";
    bool exists = true;
    int hops = 0;
    for (size_t i = 0; i < comps.size();) {
      Node* node = Watch(cur);
      if (!node) {
        r.vouched = false;
        break;
      }
      r.deps.push_back(Dep{node, CellOf(node, comps[i]), kName});
      const std::string next = Join(cur, comps[i]);
      struct stat st{};
      if (::lstat(next.c_str(), &st) != 0 || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))) {
        exists = false;
        break;
      }
      if (S_ISLNK(st.st_mode)) {
        const std::string text = ReadLinkText(next);
        if (++hops > kMostLinks || text.empty()) {
          exists = false;
          break;
        }
        std::string joined = text[0] == '/' ? text : Join(cur, text);
        for (size_t k = i + 1; k < comps.size(); ++k) joined += "/" + comps[k];
        comps = SplitNormal(joined);
        cur = "/";
        i = 0;
        continue;
      }
      cur = next;
      ++i;
    }
    if (r.vouched && exists) {
      r.node = Watch(cur);
      r.vouched = r.node != nullptr;
      r.real = cur;
    }
    r.exists = exists;
    return dirs_[dir] = std::move(r);
  }

  static void AddDep(RecordData* r, const Dep& d) {
    const uintptr_t key = d.kind == kName ? reinterpret_cast<uintptr_t>(d.cell)
                                          : reinterpret_cast<uintptr_t>(d.node) | uintptr_t(d.kind);
    if (r->seenDeps.insert(key).second) r->deps.push_back(d);
  }
  static void AddDeps(RecordData* r, const std::vector<Dep>& deps) {
    for (const Dep& d : deps) AddDep(r, d);
  }
  static void AddPath(RecordData* r, const std::string& host) {
    if (r->seenPaths.insert(host).second) r->paths.push_back(host);
  }
  static void AddPrint(RecordData* r, const std::string& host, uint8_t kind) {
    for (const Print& p : r->prints)
      if (p.kind == kind && p.host == host) return;
    r->prints.push_back(Print{host, kind, PrintOf(host, kind)});
  }

 public:
  // What `from` read is read by `into` too.
  static void Merge(RecordData* into, const RecordData& from) {
    if (into->epoch != from.epoch) into->epoch = 0;  // made across a reset: it never stands
    AddDeps(into, from.deps);
    for (const Print& p : from.prints)
      if (std::none_of(into->prints.begin(), into->prints.end(),
                       [&](const Print& q) { return q.kind == p.kind && q.host == p.host; }))
        into->prints.push_back(p);
    for (const std::string& path : from.paths) AddPath(into, path);
    into->wrote = into->wrote || from.wrote;
    into->startedProgram = into->startedProgram || from.startedProgram;
  }

 private:
  int fd_ = -1;
  bool opened_ = false;
  bool forked_ = false;  // a forked child that has not dropped its parent's watches yet
  bool off_ = false;
  uint64_t seq_ = 1, epoch_ = 1, overflowFloor_ = 0;

 public:
  uint64_t takes_ = 0;  // of the queue, for QueueTakes

 private:
  std::unordered_map<int, Node*> byWd_;
  std::unordered_map<std::string, Node*> byPath_;
  std::vector<std::unique_ptr<Node>> nodes_;
  size_t cells_ = 0;
  std::unordered_map<std::string, Resolved> dirs_;
};

Watcher& W() {
  static Watcher* w = [] {
    auto* made = new Watcher();  // outlives every module that may still ask at exit
    ::pthread_atfork([] { W().mu.lock(); }, [] { W().mu.unlock(); },
                     [] {
                       // The child shares the parent's queue: it drops it here (between fork and exec only
                       // what is safe there) and takes one of its own when it next asks.
                       W().ForgetQueue();
                       W().mu.unlock();
                     });
    return made;
  }();
  return *w;
}

struct ReadHook {
  void (*fn)(const char* host, void* context) = nullptr;
  void* context = nullptr;
};
ReadHook g_readHook;

void AfterNote(const std::string& host) {
  if (auto fn = g_readHook.fn) fn(host.c_str(), g_readHook.context);
}

}  // namespace

bool Active() { return t_top != nullptr; }

void NoteEntry(const std::string& host) {
  if (RecordData* r = t_top) {
    if (r->seenPaths.count(host)) return;  // noted already, with what it leads to
    W().NoteEntry(r, host);
    AfterNote(host);
  }
}

void NoteListing(const std::string& dir, bool withSizes) {
  if (RecordData* r = t_top) {
    W().NoteListing(r, dir, withSizes);
    AfterNote(dir);
  }
}

void NoteWrite(const std::string& host) {
  t_queueTakenIn = 0;  // the change's own event is taken by the next question
  if (RecordData* r = t_top) {
    r->wrote = true;
    if (!host.empty()) {
      if (r->seenPaths.insert(host).second) r->paths.push_back(host);
    }
  }
}

void NoteLockTaken() { t_queueTakenIn = 0; }

uint64_t QueueTakes() {
  Watcher& w = W();
  std::lock_guard<std::mutex> g(w.mu);
  return w.takes_;
}

void NoteProgramStart() {
  if (RecordData* r = t_top) r->startedProgram = true;
}

void DropAll() {
  Watcher& w = W();
  std::lock_guard<std::mutex> g(w.mu);
  w.Reset();
}

}  // namespace kvp::rec

namespace kvp {

using rec::RecordData;

bool ReadRecord::Stands() const { return data_ && rec::W().Stands(*data_); }

bool ReadRecord::Reuse() const {
  if (!Stands()) return false;
  if (RecordData* top = rec::t_top) rec::Watcher::Merge(top, *data_);
  return true;
}

bool ReadRecord::Wrote() const { return data_ && data_->wrote; }
bool ReadRecord::StartedProgram() const { return data_ && data_->startedProgram; }
bool ReadRecord::Keepable() const { return data_ && !data_->wrote && !data_->startedProgram; }

std::vector<std::string> ReadRecord::Paths() const { return data_ ? data_->paths : std::vector<std::string>(); }

Recording::Recording() : data_(new RecordData()) {
  rec::W().Begin(data_);
  data_->outer = rec::t_top;
  rec::t_top = data_;
}

Recording::Recording(Detached) : Recording() { data_->detached = true; }

Recording::~Recording() {
  if (!done_) (void)Finish();
}

ReadRecord Recording::Finish() {
  ReadRecord out;
  if (done_) return out;
  done_ = true;
  // Recordings end in the order they began on a thread; one ended out of order leaves the chain alone.
  if (rec::t_top == data_) {
    rec::t_top = data_->outer;
  } else {
    for (RecordData* r = rec::t_top; r; r = r->outer)
      if (r->outer == data_) r->outer = data_->outer;
  }
  if (data_->outer && !data_->detached) rec::Watcher::Merge(data_->outer, *data_);
  data_->seenDeps.clear();
  data_->seenPaths.clear();
  data_->outer = nullptr;
  out.data_ = std::shared_ptr<const RecordData>(data_);
  data_ = nullptr;
  return out;
}

bool IsRecording() { return rec::Active(); }

void NoteHostRead(const std::string& host) { rec::NoteEntry(host); }

}  // namespace kvp

namespace kvp::test {

void SetChangeWatchOff(bool off) { rec::W().SetOff(off); }

bool ChangeWatchHeld() { return rec::W().Held(); }

void NoteOutsideChange() { rec::DropAll(); }

void SetRecordedReadHook(void (*fn)(const char* host, void* context), void* context) {
  rec::g_readHook.fn = fn;
  rec::g_readHook.context = context;
}

}  // namespace kvp::test
