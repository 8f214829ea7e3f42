// Read records and the one change watch of a process (kvplat/kept.h, watch.h).
//
// The watch is one inotify instance. Every folder a record reads through (each folder on the way from "/"
// to what was read, links followed) is watched once, for the events that can change a path through it:
// names made, removed or moved, attributes changed, the folder itself moved, removed or unmounted. The
// folder a listing with sizes reads is watched for writes inside it too, and every regular file read is
// watched itself, so that a change made through any of its names arrives. A record names, for each entry
// it read, a cell of its folder's watch (one per folded name) and the file's own watch, and for each
// listing the folder itself. Each batch of events taken from the queue gets the next number of a count,
// and stamps the cells, folders and files it touches with it. A record began at some number: it stands
// while no stamp it names is above that number. The kernel queues an event as the change is made, before
// the changing call returns, so a question asked after another program's change always takes that
// change's event first.
//
// The watch follows the file system as it is: a name made, removed or moved in a watched folder drops the
// watches of whatever was reached through that name (folders below it at any depth, files), and a folder
// moved, removed or unmounted drops its own and those below it, so the next resolution watches what the
// path leads to now. A queue that overflowed lost events that may have told of such a change, and a change
// of the process's mount table (a mount can hide a folder without a change of it) may have put another
// file system under a path: either starts the watch afresh, every record made before is stale.
//
// A watch is asked for before the entry is read, so a change is either seen by the read or stamped after
// the record began. What the watch cannot vouch for is described by a print instead (Print), looked at
// again at every question, at most once in one call however many records name it.
#include "watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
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

// A folder on the way to what was read: what can change a path through it, and its own attributes (which
// decide whether it can be walked). Writes inside it are nothing to a path.
constexpr uint32_t kWayMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_EXCL_UNLINK;
// A folder listed with its entries' sizes and times: every write inside it too.
constexpr uint32_t kListMask = kWayMask | IN_MODIFY;
// A file read: its bytes and attributes, whichever of its names the writer used.
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// Bounds of what a process keeps of the watch: past them everything is dropped and watched again as read.
constexpr size_t kMostNodes = 16384;
constexpr size_t kMostCells = 1 << 18;
constexpr size_t kMostDirs = 8192;
constexpr size_t kMostEntries = 1 << 16;
// Links followed on one way, as the kernel's own bound.
constexpr int kMostLinks = 40;
// Bytes of one file a print takes in; past them a file is described by its identity, size and times only
// (a library is, whatever its size).
constexpr off_t kMostPrintBytes = off_t(4) << 20;
// A change time this close to the clock cannot tell a later change in the same tick of the file system's
// clock (or its whole seconds, or a volume's two): a print of such an entry keeps its bytes too.
constexpr int64_t kSettledNs = 2'000'000'000;

struct Cell {
  uint64_t seq = 0;
};

struct Node {
  int wd = -1;
  uint32_t mask = 0;
  bool file = false;     // a regular file's own watch
  bool dropped = false;  // no longer watched: what was read through it is stale from `floor`
  uint64_t floor = 0;
  uint64_t namesSeq = 0;  // an entry made, removed or renamed
  uint64_t allSeq = 0;    // any change of any entry (a folder), or of the file's bytes or attributes (a file)
  std::vector<std::string> paths;               // the walked host paths it is known by
  std::unordered_map<std::string, Cell> cells;  // by folded name: the entries some record read
};

// File systems that send no change events for what another machine writes.
bool SendsNoEventsMagic(long type) {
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
bool SendsNoEventsType(std::string_view type) {
  for (std::string_view t : {"nfs", "nfs4", "smb", "smb3", "smbfs", "cifs", "9p", "ceph", "afs", "gpfs", "fuse"})
    if (type == t) return true;
  return type.rfind("fuse.", 0) == 0 || type.rfind("fuseblk", 0) == 0;
}

}  // namespace

enum DepKind : uint8_t { kName = 0, kNames = 1, kAll = 2, kSelf = 3 };
struct Dep {
  const Node* node;
  const Cell* cell;
  DepKind kind;
};

// A read the watch cannot vouch for, described by what a look at it finds (`sure`: must be found again),
// a cheaper sign that its content is unchanged (`hint`, where the look could vouch for it) and its
// content (`deep`: the file's bytes, the names of a folder, the names alike a missing entry).
enum PrintKind : uint8_t { kPrintEntry = 0, kPrintNames = 1, kPrintSizes = 2, kPrintIdentity = 3 };
struct Print {
  std::string host;
  uint8_t kind = 0;
  Digest128 sure{}, hint{}, deep{};
  bool hasDeep = false;
  bool hintVouched = false;  // the hint could vouch when the print was made
  // Found unchanged, by its content, at a time the hint could vouch for it: the hint alone tells from then.
  mutable std::atomic<bool> settled{false};
  Print() = default;
  Print(const Print& o)
      : host(o.host), kind(o.kind), sure(o.sure), hint(o.hint), deep(o.deep), hasDeep(o.hasDeep),
        hintVouched(o.hintVouched), settled(o.settled.load(std::memory_order_relaxed)) {}
};

struct RecordData {
  uint64_t epoch = 0, start = 0;
  std::vector<Dep> deps;
  std::vector<Print> prints;
  std::vector<std::string> paths;
  // The records of the kept answers this computation used, and of the computations it ran inside it:
  // what they read is read here too.
  std::vector<std::shared_ptr<const RecordData>> used;
  bool wrote = false, startedProgram = false;
  bool anyPrints = false;  // it or a record it used holds a print (set when it is finished)
  // The watch's count when the record was last found standing (0: not yet), or kFell once it fell (for
  // good: a stamp never goes back).
  mutable std::atomic<uint64_t> stood{0};
  // The looks (Looks::id) its prints, and those of the records it used, were last found standing in.
  mutable std::atomic<uint64_t> printsStoodIn{0};
  mutable uint64_t visit = 0;  // the walk that last reached it (under the watch's lock)
  // While recording.
  RecordData* outer = nullptr;
  bool detached = false;  // its notes are no notes of `outer`
  std::unordered_set<uintptr_t> seenDeps;
  std::unordered_set<std::string> seenPaths;
  std::unordered_set<const RecordData*> seenUsed;
};
constexpr uint64_t kFell = ~uint64_t(0);

namespace {

thread_local RecordData* t_top = nullptr;
// The read scope (kvp::StoreReadScope) in which this thread last took the queue: within one scope the queue
// is taken once, and every answer found standing then stands for the rest of the scope, unless this thread
// changes something meanwhile. A record made in the scope still sees every change made after it began.
thread_local uint64_t t_queueTakenIn = 0;
// Moves when this thread changes something or takes a lock: what was looked at before is looked at again.
thread_local uint64_t t_looksGen = 0;
// Set while the loader looks for a library: what it notes is a library, judged by identity without a watch.
thread_local int t_moduleReads = 0;

std::atomic<uint64_t> g_checkCalls{0}, g_checkBytes{0};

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

std::string Normal(std::string_view path) {
  std::vector<std::string_view> parts;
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
    parts.push_back(c);
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? std::string("/") : out;
}
// A host path as the platform passes it is absolute and plain; anything else is made so.
bool IsNormal(std::string_view p) {
  if (p.empty() || p[0] != '/') return false;
  if (p.size() > 1 && p.back() == '/') return false;
  return p.find("//") == std::string_view::npos && p.find("/./") == std::string_view::npos &&
         p.find("/../") == std::string_view::npos && !p.ends_with("/.") && !p.ends_with("/..");
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out != "/") out += '/';
  out += name;
  return out;
}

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

// ---- Which file systems send no events: by device, from the process's mount table ----------------------

class FileSystems {
 public:
  // Whether the file system of device `dev` (reached at `path`) sends no events for other machines' writes.
  bool SendsNoEvents(dev_t dev, const char* path) {
    std::lock_guard<std::mutex> g(mu_);
    if (const auto it = byDev_.find(dev); it != byDev_.end()) return it->second;
    struct statfs sf{};
    const bool none = ::statfs(path, &sf) == 0 && SendsNoEventsMagic(long(sf.f_type));
    return byDev_[dev] = none;
  }
  // The mount table as read from `text` (the process's mountinfo): every device's file system.
  void Load(std::string_view text) {
    std::lock_guard<std::mutex> g(mu_);
    byDev_.clear();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(at, end - at);
      at = end + 1;
      // "ID PARENT MAJOR:MINOR ROOT MOUNT OPTIONS [FIELDS...] - TYPE SOURCE OPTIONS"
      unsigned major = 0, minor = 0;
      size_t field = 0, pos = 0;
      std::string_view devField;
      while (pos < line.size() && field < 3) {
        const size_t sp = line.find(' ', pos);
        const std::string_view f = line.substr(pos, sp == std::string_view::npos ? line.size() - pos : sp - pos);
        if (++field == 3) devField = f;
        if (sp == std::string_view::npos) break;
        pos = sp + 1;
      }
      const size_t colon = devField.find(':');
      if (colon == std::string_view::npos) continue;
      for (char c : devField.substr(0, colon)) major = major * 10 + unsigned(c - '0');
      for (char c : devField.substr(colon + 1)) minor = minor * 10 + unsigned(c - '0');
      const size_t dash = line.find(" - ");
      if (dash == std::string_view::npos) continue;
      std::string_view type = line.substr(dash + 3);
      type = type.substr(0, type.find(' '));
      byDev_[makedev(major, minor)] = SendsNoEventsType(type);
    }
  }
  void Forget() {
    std::lock_guard<std::mutex> g(mu_);
    byDev_.clear();
  }

 private:
  std::mutex mu_;
  std::unordered_map<dev_t, bool> byDev_;
};
FileSystems& Systems() {
  static FileSystems* s = new FileSystems();
  return *s;
}

// ---- Prints of what the watch cannot vouch for ----------------------------------------------------------

int64_t Ns(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Whether a change after now would show in the entry's change time: its last change lies well before now
// by the coarse clock every change time is taken from, on a file system that keeps its own times.
bool TimesVouch(const struct stat& st, const char* path) {
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Ns(now) - Ns(st.st_ctim) > kSettledNs && !Systems().SendsNoEvents(st.st_dev, path);
}

void AddStat(std::string& d, const struct stat& st) {
  const int64_t v[] = {int64_t(st.st_mode), int64_t(st.st_size), int64_t(st.st_ino), int64_t(st.st_dev),
                       Ns(st.st_mtim), Ns(st.st_ctim)};
  d.append(reinterpret_cast<const char*>(v), sizeof v);
}

int CountedLstat(const std::string& p, struct stat* st) {
  ++g_checkCalls;
  return ::lstat(p.c_str(), st);
}
int CountedStat(const std::string& p, struct stat* st) {
  ++g_checkCalls;
  return ::stat(p.c_str(), st);
}

Digest128 BytesOf(const std::string& host) {
  g_checkCalls += 2;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Hash128("unreadable", 10);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ++g_checkCalls;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, size_t(n));
    g_checkBytes += uint64_t(n);
    if (off_t(bytes.size()) > kMostPrintBytes) break;
  }
  ::close(fd);
  return Hash128(bytes.data(), bytes.size());
}

// The entries of a folder, sorted by name, with what lstat finds of each when `withStats`.
bool ListFolder(const std::string& dir, bool withStats, std::vector<std::pair<std::string, struct stat>>* out) {
  g_checkCalls += 3;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat es{};
    if (withStats) {
      ++g_checkCalls;
      ::fstatat(::dirfd(d), e->d_name, &es, AT_SYMLINK_NOFOLLOW);
    } else {
      es.st_mode = mode_t(e->d_type) << 12;
    }
    out->emplace_back(e->d_name, es);
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

// What one look at an entry or a folder finds.
struct Look {
  Digest128 sure{}, hint{};
  bool vouches = false;  // the hint can vouch for the content now
  bool regular = false;
  bool missing = false;
};

Look LookAt(const std::string& host, uint8_t kind) {
  Look l;
  std::string sure, hint;
  sure += char('0' + kind);
  struct stat st{};
  if (kind == kPrintNames || kind == kPrintSizes) {
    // A folder listed: that it is a folder (through whatever leads to it), and its own identity and times,
    // which move with every name made, removed or renamed in it.
    if (CountedStat(host, &st) != 0 || !S_ISDIR(st.st_mode)) {
      sure += "unlisted" + std::to_string(errno);
      l.vouches = true;
    } else {
      AddStat(hint, st);
      l.vouches = kind == kPrintNames && TimesVouch(st, host.c_str());
    }
  } else if (CountedLstat(host, &st) != 0) {
    // An entry not there: its absence, and the folder it would be in, which a name made in it changes.
    sure += "missing" + std::to_string(errno);
    l.missing = true;
    struct stat ps{};
    const std::string parent = ParentPart(host);
    if (CountedStat(parent, &ps) != 0) {
      hint += "no folder" + std::to_string(errno);
      l.vouches = true;
    } else {
      AddStat(hint, ps);
      l.vouches = TimesVouch(ps, parent.c_str());
    }
  } else {
    AddStat(sure, st);
    bool vouch = TimesVouch(st, host.c_str());
    if (S_ISLNK(st.st_mode)) {
      ++g_checkCalls;
      sure += ReadLinkText(host) + '\0';
      struct stat ts{};
      if (CountedStat(host, &ts) != 0) {
        sure += "unreachable";
      } else {
        AddStat(sure, ts);
        vouch = vouch && TimesVouch(ts, host.c_str());
        st = ts;
      }
    }
    l.regular = S_ISREG(st.st_mode) && st.st_size <= kMostPrintBytes;
    l.vouches = vouch || kind == kPrintIdentity || !l.regular;
    hint = sure;
  }
  l.sure = Hash128(sure.data(), sure.size());
  l.hint = Hash128(hint.data(), hint.size());
  return l;
}

// The content a print keeps beside its look: a file's bytes, a folder's names (with sizes and times), the
// names in a missing entry's folder that a machine would take for it.
Digest128 DeepOf(const std::string& host, uint8_t kind, const Look& look) {
  std::string d;
  if ((kind == kPrintEntry || kind == kPrintIdentity) && look.missing) {
    const std::string want = Fold(BasePart(host));
    std::vector<std::pair<std::string, struct stat>> entries;
    if (ListFolder(ParentPart(host), false, &entries))
      for (const auto& [name, st] : entries)
        if (Fold(name) == want) d += name + '\0';
  } else if (kind == kPrintEntry) {
    if (look.regular) return BytesOf(host);
  } else if (kind == kPrintNames || kind == kPrintSizes) {
    std::vector<std::pair<std::string, struct stat>> entries;
    if (!ListFolder(host, kind == kPrintSizes, &entries)) d += "unlisted";
    for (const auto& [name, st] : entries) {
      d += name;
      d += '\0';
      if (kind == kPrintSizes) {
        AddStat(d, st);
      } else {
        d += char(st.st_mode >> 12);
      }
    }
  }
  return Hash128(d.data(), d.size());
}

// What this thread looked at in one call (a read scope, until it changes something or takes a lock), so
// that a path named by many records is looked at once; outside a read scope, for one question.
struct Looks {
  uint64_t id = 0;  // unique to this set of looks, among every thread's
  uint64_t scope = 0, gen = 0;
  struct Seen {
    Look look;
    bool deepTaken = false;
    Digest128 deep{};
  };
  std::unordered_map<std::string, Seen> seen[4];

  Seen& Of(const std::string& host, uint8_t kind) {
    auto [it, made] = seen[kind].try_emplace(host);
    if (made) it->second.look = LookAt(host, kind);
    return it->second;
  }
  const Digest128& Deep(const std::string& host, uint8_t kind, Seen& s) {
    if (!s.deepTaken) {
      s.deep = DeepOf(host, kind, s.look);
      s.deepTaken = true;
    }
    return s.deep;
  }
};
// A thread's looks live until the thread ends, past its thread-local objects: a question may be asked by
// their destructors (a library unloaded as the process exits).
thread_local Looks* t_looks = nullptr;
pthread_key_t LooksKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    ::pthread_key_create(&k, [](void* looks) {
      delete static_cast<Looks*>(looks);
      t_looks = nullptr;
    });
    return k;
  }();
  return key;
}
std::atomic<uint64_t> g_looksMade{0};
// This thread's looks, kept while its read scope lasts and it changes nothing; a new set otherwise.
Looks& CurrentLooks() {
  if (!t_looks) {
    t_looks = new Looks();
    ::pthread_setspecific(LooksKey(), t_looks);
  }
  Looks& l = *t_looks;
  const uint64_t scope = store::CurrentReadScope();
  if (scope == 0 || l.scope != scope || l.gen != t_looksGen || l.id == 0) {
    for (auto& m : l.seen) m.clear();
    l.scope = scope;
    l.gen = t_looksGen;
    l.id = g_looksMade.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  return l;
}

Print MakePrint(Looks& looks, const std::string& host, uint8_t kind) {
  Print p;
  p.host = host;
  p.kind = kind;
  Looks::Seen& s = looks.Of(host, kind);
  p.sure = s.look.sure;
  p.hint = s.look.hint;
  p.hintVouched = s.look.vouches;
  // The content is kept where the look may not vouch for it later: a folder's names, a missing entry's
  // alike names (a name made beside it moves the folder's times), a file changed too recently to tell.
  p.hasDeep = kind == kPrintNames || kind == kPrintSizes || s.look.missing || (kind == kPrintEntry && !s.look.vouches);
  if (p.hasDeep) p.deep = looks.Deep(host, kind, s);
  return p;
}

bool PrintStands(Looks& looks, const Print& p) {
  Looks::Seen& s = looks.Of(p.host, p.kind);
  if (!(s.look.sure == p.sure)) return false;
  const bool hintSame = s.look.hint == p.hint;
  if (hintSame && s.look.vouches && (p.hintVouched || p.settled.load(std::memory_order_relaxed))) return true;
  if (!p.hasDeep) return false;
  if (!(looks.Deep(p.host, p.kind, s) == p.deep)) return false;
  if (hintSame && s.look.vouches) p.settled.store(true, std::memory_order_relaxed);
  return true;
}

// ---- The watch ------------------------------------------------------------------------------------------

// A folder as a path leads to it now, with every name on the way.
struct Resolved {
  uint64_t at = 0, epoch = 0;
  Node* node = nullptr;   // the folder itself, when it exists
  std::string real;       // its path with every link on the way followed
  std::vector<Dep> deps;  // the names on the way
  bool vouched = true;
  bool exists = false;
};
using ResolvedPtr = std::shared_ptr<const Resolved>;

// An entry as a path leads to it now: the names on the way, its own name, its file's watch, and where it
// leads when it is a link.
struct Entry {
  uint64_t at = 0, epoch = 0;
  std::vector<Dep> deps;
  std::string linkTo;
  bool vouched = true;
};
using EntryPtr = std::shared_ptr<const Entry>;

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
    std::vector<const Print*> prints;
    std::vector<const RecordData*> printed;
    Looks* looks = nullptr;
    {
      std::lock_guard<std::mutex> g(mu);
      AfterFork();
      TakeQueueOncePerScope();
      if (!DepsStand(r)) return false;
      if (!r.anyPrints) return true;
      looks = &CurrentLooks();
      ++visits_;
      GatherPrints(r, looks->id, prints, printed);
    }
    for (const Print* p : prints)
      if (!PrintStands(*looks, *p)) {
        r.stood.store(kFell, std::memory_order_relaxed);
        return false;
      }
    for (const RecordData* d : printed) d->printsStoodIn.store(looks->id, std::memory_order_relaxed);
    return true;
  }

  void NoteEntry(RecordData* r, const std::string& given, int hops = 0) {
    const std::string host = IsNormal(given) ? given : Normal(given);
    AddPath(r, host);
    std::string link;
    bool vouched;
    {
      std::lock_guard<std::mutex> g(mu);
      Bound();
      const EntryPtr e = EntryOf(host);
      vouched = e->vouched;
      if (vouched) {
        AddDeps(r, e->deps);
        link = e->linkTo;
      }
    }
    if (!vouched) return AddPrint(r, host, t_moduleReads ? kPrintIdentity : kPrintEntry);
    // A link is read through: where it leads is read too.
    if (!link.empty() && hops < kMostLinks) NoteEntry(r, link, hops + 1);
  }

  void NoteModule(RecordData* r, const std::string& host) {
    bool watched;
    {
      std::lock_guard<std::mutex> g(mu);
      AfterFork();
      watched = EnsureFd();
    }
    // Watched as any file read: a library put in place anew is a name made in its folder.
    if (watched) return NoteEntry(r, host);
    AddPath(r, host);
    AddPrint(r, host, kPrintIdentity);
  }

  void NoteListing(RecordData* r, const std::string& given, bool withSizes) {
    const std::string dir = IsNormal(given) ? given : Normal(given);
    AddPath(r, dir);
    {
      std::lock_guard<std::mutex> g(mu);
      Bound();
      const ResolvedPtr res = Resolve(dir, 0);
      if (res->vouched) {
        AddDeps(r, res->deps);
        if (!res->exists) return;
        if (!withSizes) return AddDep(r, Dep{res->node, nullptr, kNames});
        if (Node* n = Upgrade(res->node, res->real, kListMask)) return AddDep(r, Dep{n, nullptr, kAll});
      }
    }
    AddPrint(r, dir, withSizes ? kPrintSizes : kPrintNames);
  }

  // Drops every watch and everything kept of it: every record made before is stale.
  void Reset() {
    if (ep_ >= 0) ::close(ep_);
    if (fd_ >= 0) ::close(fd_);
    if (mfd_ >= 0) ::close(mfd_);
    ep_ = fd_ = mfd_ = -1;
    opened_ = false;
    resetPending_ = false;
    byWd_.clear();
    byPath_.clear();
    dirs_.clear();
    entries_.clear();
    nodes_.clear();
    cells_ = 0;
    ++epoch_;
    ++seq_;
  }

  void ForgetQueue() {
    // Between fork and exec only what is safe there: the child's copies of the descriptors are closed.
    if (ep_ >= 0) ::close(ep_);
    if (fd_ >= 0) ::close(fd_);
    if (mfd_ >= 0) ::close(mfd_);
    ep_ = fd_ = mfd_ = -1;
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

  void AskOverflow() {
    std::lock_guard<std::mutex> g(mu);
    overflowAsked_ = true;
  }

  uint64_t takes_ = 0;  // of the queue, for QueueTakes

 private:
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

  static uint64_t Last(const Dep& d) {
    const uint64_t own = d.kind == kName ? d.cell->seq : d.kind == kNames ? d.node->namesSeq : d.node->allSeq;
    return std::max(own, d.node->floor);
  }

  // Whether no stamp `r` and the records it used name is above their starts. A record found standing at
  // the watch's present count stands with those it used until an event is taken.
  bool DepsStand(const RecordData& r) {
    const uint64_t stood = r.stood.load(std::memory_order_relaxed);
    if (stood == seq_) return true;
    if (stood == kFell || r.epoch != epoch_) return Fell(r);
    for (const Dep& d : r.deps)
      if (Last(d) > r.start) return Fell(r);
    for (const auto& u : r.used)
      if (!DepsStand(*u)) return Fell(r);
    r.stood.store(seq_, std::memory_order_relaxed);
    return true;
  }
  static bool Fell(const RecordData& r) {
    r.stood.store(kFell, std::memory_order_relaxed);
    return false;
  }
  // The prints of `r` and of the records it used that were not found standing in these looks yet.
  void GatherPrints(const RecordData& r, uint64_t looks, std::vector<const Print*>& prints,
                    std::vector<const RecordData*>& printed) {
    if (r.visit == visits_ || !r.anyPrints || r.printsStoodIn.load(std::memory_order_relaxed) == looks) return;
    r.visit = visits_;
    printed.push_back(&r);
    for (const Print& p : r.prints) prints.push_back(&p);
    for (const auto& u : r.used) GatherPrints(*u, looks, prints, printed);
  }

  bool EnsureFd() {
    if (off_) return false;
    if (!opened_) {
      opened_ = true;
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) return false;
      // The mount table, watched beside the queue: one look at both tells whether anything came.
      mfd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
      if (mfd_ >= 0) {
        std::string text;
        char buf[16384];
        for (;;) {
          const ssize_t n = ::read(mfd_, buf, sizeof buf);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          text.append(buf, size_t(n));
        }
        Systems().Load(text);
      }
      ep_ = ::epoll_create1(EPOLL_CLOEXEC);
      if (ep_ >= 0) {
        struct epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = 1;
        bool ok = ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd_, &ev) == 0;
        if (ok && mfd_ >= 0) {
          ev.events = EPOLLPRI;
          ev.data.u32 = 2;
          ok = ::epoll_ctl(ep_, EPOLL_CTL_ADD, mfd_, &ev) == 0;
        }
        if (!ok) {
          ::close(ep_);
          ep_ = -1;
        }
      }
      if (ep_ < 0) {
        // No way to be told of a change of the mount table: no watch rather than one that may be blind.
        Reset();
        opened_ = true;
        return false;
      }
    }
    return fd_ >= 0;
  }

  void Drain() {
    if (fd_ < 0) return;
    ++takes_;
    bool queued = true, mounts = false;
    if (!overflowAsked_) {
      struct epoll_event evs[2];
      int n;
      do n = ::epoll_wait(ep_, evs, 2, 0);
      while (n < 0 && errno == EINTR);
      queued = false;
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u32 == 1) queued = true;
        if (evs[i].data.u32 == 2) mounts = true;
      }
    }
    alignas(struct inotify_event) char buf[65536];
    bool any = false;
    while (queued) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (!any) {
        ++seq_;
        any = true;
      }
      if (overflowAsked_) continue;  // lost, as an overflow loses them
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += ssize_t(sizeof(struct inotify_event) + e->len);
        Take(*e);
      }
      // A read that left room for another event found the queue empty: what comes after it is after the
      // question.
      if (size_t(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf) break;
    }
    if (overflowAsked_) {
      overflowAsked_ = false;
      resetPending_ = true;
    }
    // A mount may have hidden what was read, or put another file system under a path: nothing resolved
    // before stands, and each folder's file system is judged again.
    if (mounts || resetPending_) Reset();
  }

  void Take(const struct inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
      resetPending_ = true;
      return;
    }
    const auto it = byWd_.find(e.wd);
    if (it == byWd_.end()) return;
    Node* node = it->second;
    if (e.mask & kSelfGone) {
      if (e.mask & IN_IGNORED) byWd_.erase(it);
      DropAllOf(node);
      return;
    }
    node->allSeq = seq_;
    if (node->file || !e.len) return;
    if (e.mask & kNameEvents) node->namesSeq = seq_;
    const std::string_view name(e.name, ::strnlen(e.name, e.len));
    const auto c = node->cells.find(Fold(name));
    if (c != node->cells.end()) c->second.seq = seq_;
    // Whatever was reached through the name is no longer what the name leads to.
    if (e.mask & kNameEvents) {
      const std::vector<std::string> paths = node->paths;
      for (const std::string& p : paths) DropUnder(Join(p, name));
    }
  }

  // The node and every node reached through it.
  void DropAllOf(Node* node) {
    const std::vector<std::string> paths = node->paths;
    for (const std::string& p : paths) DropUnder(p);
    Drop(node);
  }

  // Every node whose path is `prefix` or lies below it.
  void DropUnder(const std::string& prefix) {
    std::vector<Node*> gone;
    for (auto it = byPath_.lower_bound(prefix); it != byPath_.end(); ++it) {
      const std::string& k = it->first;
      if (k.compare(0, prefix.size(), prefix) != 0) break;
      if (k.size() == prefix.size() || k[prefix.size()] == '/' || prefix == "/") gone.push_back(it->second);
    }
    for (Node* n : gone) Drop(n);
  }

  void Drop(Node* node) {
    if (node->dropped) return;
    node->dropped = true;
    node->floor = seq_;
    for (const std::string& p : node->paths) {
      const auto it = byPath_.find(p);
      if (it != byPath_.end() && it->second == node) byPath_.erase(it);
    }
    node->paths.clear();
    const auto w = byWd_.find(node->wd);
    if (w != byWd_.end() && w->second == node) {
      byWd_.erase(w);
      ::inotify_rm_watch(fd_, node->wd);
    }
  }

  // The watch on the folder or file at `path` (lstat found it of kind `file` on device `dev`), asked for
  // with at least `mask`; null where the watch cannot vouch for it.
  Node* Watch(const std::string& path, dev_t dev, uint32_t mask, bool file) {
    if (!EnsureFd()) return nullptr;
    if (const auto it = byPath_.find(path); it != byPath_.end()) {
      Node* n = it->second;
      if (n->file == file) {
        if (Node* up = Upgrade(n, path, mask)) return up;
      }
      Drop(n);  // the path leads elsewhere now
    }
    if (Systems().SendsNoEvents(dev, path.c_str())) return nullptr;
    if (nodes_.size() >= kMostNodes) {
      resetPending_ = true;
      return nullptr;
    }
    return Add(path, mask, file);
  }

  Node* Add(const std::string& path, uint32_t mask, bool file) {
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask | IN_MASK_ADD | IN_DONT_FOLLOW | (file ? 0 : IN_ONLYDIR));
    if (wd < 0) return nullptr;
    Node* node;
    if (const auto it = byWd_.find(wd); it != byWd_.end() && it->second->file == file) {
      node = it->second;  // the same folder or file, reached by another path
    } else {
      if (it != byWd_.end()) Drop(it->second);
      nodes_.push_back(std::make_unique<Node>());
      node = nodes_.back().get();
      node->wd = wd;
      node->file = file;
      byWd_[wd] = node;
    }
    node->mask |= mask;
    if (std::find(node->paths.begin(), node->paths.end(), path) == node->paths.end()) node->paths.push_back(path);
    byPath_[path] = node;
    return node;
  }

  // The node with at least `mask` asked for; null where the path leads elsewhere now (what was
  // resolved falls at the next question).
  Node* Upgrade(Node* n, const std::string& path, uint32_t mask) {
    if ((n->mask & mask) == mask) return n;
    if (fd_ < 0) return nullptr;
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask | IN_MASK_ADD | IN_DONT_FOLLOW | (n->file ? 0 : IN_ONLYDIR));
    if (wd != n->wd) {
      if (wd >= 0 && !byWd_.count(wd)) ::inotify_rm_watch(fd_, wd);
      return nullptr;
    }
    n->mask |= mask;
    return n;
  }

  Cell* CellOf(Node* node, const std::string& name) {
    auto [it, made] = node->cells.try_emplace(Fold(name));
    if (made) ++cells_;
    return &it->second;
  }

  bool DepsFresh(const std::vector<Dep>& deps, uint64_t at) const {
    for (const Dep& d : deps)
      if (d.node->dropped || Last(d) > at) return false;
    return true;
  }

  // Called before a resolution begins, never inside one.
  void Bound() {
    AfterFork();
    if (nodes_.size() >= kMostNodes || cells_ >= kMostCells) Reset();
    if (dirs_.size() >= kMostDirs) dirs_.clear();
    if (entries_.size() >= kMostEntries) entries_.clear();
  }

  // The folder at the host path, walked from "/" with every link followed, each name on the way watched in
  // its folder before it is looked at. Each folder on the way is resolved once while nothing tells of a
  // change of it.
  ResolvedPtr Resolve(const std::string& dir, int hops) {
    if (const auto it = dirs_.find(dir); it != dirs_.end()) {
      const Resolved& r = *it->second;
      if (r.epoch == epoch_ && DepsFresh(r.deps, r.at) && (!r.node || !r.node->dropped)) return it->second;
    }
    auto r = std::make_shared<Resolved>();
    r->epoch = epoch_;
    r->at = seq_;
    if (dir == "/") {
      struct stat st{};
      r->exists = true;
      r->real = "/";
      r->node = ::stat("/", &st) == 0 ? Watch("/", st.st_dev, kWayMask, false) : nullptr;
      r->vouched = r->node != nullptr;
    } else {
      const ResolvedPtr parent = Resolve(ParentPart(dir), hops);
      r->deps = parent->deps;
      r->vouched = parent->vouched;
      if (r->vouched && parent->exists) {
        const std::string name = BasePart(dir);
        r->deps.push_back(Dep{parent->node, CellOf(parent->node, name), kName});
        const std::string next = Join(parent->real, name);
        struct stat st{};
        if (::lstat(next.c_str(), &st) != 0 || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))) {
          r->exists = false;
        } else if (S_ISLNK(st.st_mode)) {
          const std::string text = ReadLinkText(next);
          if (hops + 1 > kMostLinks || text.empty()) {
            r->exists = false;
          } else {
            const ResolvedPtr to = Resolve(Normal(text[0] == '/' ? text : Join(parent->real, text)), hops + 1);
            r->deps.insert(r->deps.end(), to->deps.begin(), to->deps.end());
            r->vouched = to->vouched;
            r->exists = to->exists;
            r->node = to->node;
            r->real = to->real;
          }
        } else {
          r->node = Watch(next, st.st_dev, kWayMask, false);
          r->vouched = r->node != nullptr;
          r->exists = true;
          r->real = next;
        }
      }
    }
    dirs_[dir] = r;
    return r;
  }

  // The entry at the host path as it is now: its folder resolved, its name, and for a file its own watch.
  EntryPtr EntryOf(const std::string& host) {
    if (const auto it = entries_.find(host); it != entries_.end()) {
      const Entry& e = *it->second;
      if (e.epoch == epoch_ && DepsFresh(e.deps, e.at)) return it->second;
    }
    const ResolvedPtr parent = Resolve(ParentPart(host), 0);
    auto e = std::make_shared<Entry>();
    e->epoch = epoch_;
    e->at = seq_;
    e->vouched = parent->vouched;
    if (e->vouched) {
      e->deps = parent->deps;
      if (parent->exists) {
        const std::string base = BasePart(host);
        e->deps.push_back(Dep{parent->node, CellOf(parent->node, base), kName});
        const std::string at = Join(parent->real, base);
        struct stat st{};
        if (::lstat(at.c_str(), &st) == 0) {
          if (S_ISLNK(st.st_mode)) {
            const std::string text = ReadLinkText(at);
            if (!text.empty()) e->linkTo = Normal(text[0] == '/' ? text : Join(parent->real, text));
          } else if (S_ISREG(st.st_mode)) {
            // Watched itself: a change made through another of its names reaches no folder of ours.
            Node* f = Watch(at, st.st_dev, kFileMask, true);
            if (f) {
              e->deps.push_back(Dep{f, nullptr, kSelf});
            } else {
              e->vouched = false;
            }
          }
        }
      }
    }
    entries_[host] = e;
    return e;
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
    r->prints.push_back(MakePrint(CurrentLooks(), host, kind));
  }

  int fd_ = -1, ep_ = -1, mfd_ = -1;
  bool opened_ = false;
  bool forked_ = false;  // a forked child that has not dropped its parent's watches yet
  bool off_ = false;
  bool resetPending_ = false;
  bool overflowAsked_ = false;
  uint64_t seq_ = 1, epoch_ = 1;
  uint64_t visits_ = 0;  // walks over records and those they used

  std::unordered_map<int, Node*> byWd_;
  std::map<std::string, Node*> byPath_;  // ordered: what lies below a path is found by its prefix
  std::vector<std::unique_ptr<Node>> nodes_;
  size_t cells_ = 0;
  std::unordered_map<std::string, ResolvedPtr> dirs_;
  std::unordered_map<std::string, EntryPtr> entries_;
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

// What `from` (a finished record) read is read by `into` too.
void AddUsed(RecordData* into, std::shared_ptr<const RecordData> from) {
  if (!into->seenUsed.insert(from.get()).second) return;
  into->wrote = into->wrote || from->wrote;
  into->startedProgram = into->startedProgram || from->startedProgram;
  into->used.push_back(std::move(from));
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

void NoteModule(const std::string& host) {
  if (RecordData* r = t_top) {
    if (r->seenPaths.count(host)) return;
    W().NoteModule(r, host);
    AfterNote(host);
  }
}

ModuleReads::ModuleReads() { ++t_moduleReads; }
ModuleReads::~ModuleReads() { --t_moduleReads; }

void NoteListing(const std::string& dir, bool withSizes) {
  if (RecordData* r = t_top) {
    W().NoteListing(r, dir, withSizes);
    AfterNote(dir);
  }
}

void NoteWrite(const std::string& host) {
  t_queueTakenIn = 0;  // the change's own event is taken by the next question
  ++t_looksGen;
  if (RecordData* r = t_top) {
    r->wrote = true;
    if (!host.empty()) {
      if (r->seenPaths.insert(host).second) r->paths.push_back(host);
    }
  }
}

void NoteLockTaken() {
  t_queueTakenIn = 0;
  ++t_looksGen;
}

uint64_t QueueTakes() {
  Watcher& w = W();
  std::lock_guard<std::mutex> g(w.mu);
  return w.takes_;
}

uint64_t CheckCalls() { return g_checkCalls.load(); }
uint64_t CheckBytes() { return g_checkBytes.load(); }
void OverflowQueue() { W().AskOverflow(); }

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
  if (RecordData* top = rec::t_top) rec::AddUsed(top, data_);
  return true;
}

bool ReadRecord::Wrote() const { return data_ && data_->wrote; }
bool ReadRecord::StartedProgram() const { return data_ && data_->startedProgram; }
bool ReadRecord::Keepable() const { return data_ && !data_->wrote && !data_->startedProgram; }

std::vector<std::string> ReadRecord::Paths() const {
  std::vector<std::string> out;
  if (!data_) return out;
  std::unordered_set<std::string> seen;
  std::unordered_set<const RecordData*> visited;
  // Depth first, in the order each was read or used.
  auto walk = [&](auto&& self, const RecordData* r) -> void {
    if (!visited.insert(r).second) return;
    for (const std::string& p : r->paths)
      if (seen.insert(p).second) out.push_back(p);
    for (const auto& u : r->used) self(self, u.get());
  };
  walk(walk, data_.get());
  return out;
}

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
  RecordData* outer = data_->outer;
  const bool detached = data_->detached;
  data_->seenDeps.clear();
  data_->seenPaths.clear();
  data_->seenUsed.clear();
  data_->outer = nullptr;
  data_->anyPrints = !data_->prints.empty() ||
                     std::any_of(data_->used.begin(), data_->used.end(), [](const auto& u) { return u->anyPrints; });
  out.data_ = std::shared_ptr<const RecordData>(data_);
  data_ = nullptr;
  if (outer && !detached) rec::AddUsed(outer, out.data_);
  return out;
}

bool IsRecording() { return rec::Active(); }

void NoteHostRead(const std::string& host) { rec::NoteEntry(host); }

}  // namespace kvp

namespace kvp::test {

void SetChangeWatchOff(bool off) { rec::W().SetOff(off); }

bool ChangeWatchHeld() { return rec::W().Held(); }

void NoteOutsideChange() { rec::DropAll(); }

void OverflowChangeQueue() { rec::OverflowQueue(); }

void SetRecordedReadHook(void (*fn)(const char* host, void* context), void* context) {
  rec::g_readHook.fn = fn;
  rec::g_readHook.context = context;
}

}  // namespace kvp::test
