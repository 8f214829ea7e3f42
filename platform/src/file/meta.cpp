// Attribute side store and helpers of the file area. The attributes and creation time of <dir>/<name>
// live in <dir>/.kvattr/<name> as one line "attrs creation" in hexadecimal, so they survive across
// processes and travel with renames.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "../core/watch.h"
#include "internal.h"
#include "../profile/store_file.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/kept.h"
#include "kvplat/testhooks.h"
#include "kvplat/time.h"

namespace kvp::fs {
namespace {

constexpr DWORD kStorable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Meta {
  DWORD attrs = 0;
  ULONGLONG creation = 0;
};

std::string MetaPath(const std::string& host) { return ParentOf(host) + "/" + kMetaDir + "/" + BaseOf(host); }

bool ReadMeta(const std::string& path, Meta* m) {
  // A record is one short line: read with one call, without a stream's buffer and its size query.
  kvp::rec::NoteEntry(path);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[64];
  ssize_t got = read(fd, line, sizeof line - 1);
  close(fd);
  if (got <= 0) return false;
  line[got] = 0;
  unsigned a = 0;
  unsigned long long c = 0;
  int n = std::sscanf(line, "%x %llx", &a, &c);
  if (n < 1) return false;
  m->attrs = a & kStorable;
  m->creation = n == 2 ? c : 0;
  return true;
}

// The side records read, each kept with the record of its reading while that stands (kvplat/kept.h): the
// attributes of one entry are asked many times over (whether it is there, read-only, hidden; listed with
// its folder), and a record another program wrote, moved or removed since is read again. A record this
// process writes or removes is dropped here as it is.
struct KeptMeta {
  bool have = false;
  Meta meta;
  kvp::ReadRecord read;
};
struct KeptMetas {
  std::mutex guard;
  std::map<std::string, KeptMeta> byPath;
};
KeptMetas& Kept() {
  static KeptMetas* kept = new KeptMetas();  // outlives every module that may still ask at exit
  return *kept;
}
constexpr size_t kMostKeptMetas = 256;

void ForgetMeta(const std::string& path) {
  KeptMetas& k = Kept();
  std::lock_guard<std::mutex> hold(k.guard);
  k.byPath.erase(path);
}

bool Load(const std::string& host, Meta* m) {
  const std::string path = MetaPath(host);
  KeptMetas& k = Kept();
  KeptMeta kept;
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(k.guard);
    if (const auto it = k.byPath.find(path); it != k.byPath.end()) {
      kept = it->second;
      found = true;
    }
  }
  if (found && kept.read.Reuse()) {
    if (kept.have) *m = kept.meta;
    return kept.have;
  }
  kvp::Recording reading;
  kept.meta = Meta{};
  kept.have = ReadMeta(path, &kept.meta);
  kept.read = reading.Finish();
  if (kept.have) *m = kept.meta;
  std::lock_guard<std::mutex> hold(k.guard);
  if (kept.read.Keepable()) {
    if (k.byPath.size() >= kMostKeptMetas) k.byPath.clear();
    k.byPath[path] = kept;
  } else {
    k.byPath.erase(path);
  }
  return kept.have;
}

// Writes the record; an all-zero record is kept too: it says FILE_ATTRIBUTE_NORMAL.
void Save(const std::string& host, const Meta& m) {
  std::string dir = ParentOf(host) + "/" + kMetaDir;
  std::string path = MetaPath(host);
  ForgetMeta(path);
  kvp::ChangesNote(path);  // and the folder, when it is not there yet
  mkdir(dir.c_str(), 0777);
  // Written aside and renamed into place; what a killed writer left aside goes with the next write.
  const std::string base = BaseOf(host);
  store::RemoveStaleTemps(dir);
  std::string tmp = store::TempPathFor(dir, base);
  FILE* f = std::fopen(tmp.c_str(), "wx");
  if (!f) return;
  std::fprintf(f, "%x %llx\n", unsigned(m.attrs), (unsigned long long)m.creation);
  if (std::fclose(f) != 0)
    std::remove(tmp.c_str());
  else if (std::rename(tmp.c_str(), path.c_str()) == 0)
    kvp::ChangesWritten(path);
  ForgetMeta(path);
}

}  // namespace

bool IsInternalName(std::string_view name) {
  // Without case: on a machine whose names ignore case, ".KVATTR" is the same folder.
  auto startsI = [&](std::string_view p, bool whole) {
    if (name.size() < p.size() || (whole && name.size() != p.size())) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
      if (c != p[i]) return false;
    }
    return true;
  };
  return startsI(kMetaDir, true) || startsI(kTempPrefix, false);
}

std::string ParentOf(const std::string& host) {
  size_t s = host.rfind('/');
  return s == std::string::npos ? "." : (s == 0 ? "/" : host.substr(0, s));
}
std::string BaseOf(const std::string& host) {
  size_t s = host.rfind('/');
  return s == std::string::npos ? host : host.substr(s + 1);
}

namespace {
DWORD AttributesFrom(bool have, const Meta& m, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (have ? m.attrs : 0);
  if (!have) return FILE_ATTRIBUTE_ARCHIVE;
  return m.attrs ? m.attrs : FILE_ATTRIBUTE_NORMAL;
}
}  // namespace

int64_t WriteTimeNs(const struct stat& st) {
  const int64_t ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return kvp::test::CoarseFileTimesOn() ? ns - ns % 1000000000 : ns;
}

DWORD AttributesOf(const std::string& host, const struct stat& st) {
  Meta m;
  bool have = Load(host, &m);
  return AttributesFrom(have, m, st);
}

namespace {
ULONGLONG CreationFrom(bool have, const Meta& m, const std::string& host, const struct stat& st,
                       const ULONGLONG* birth = nullptr) {
  if (have && m.creation) return m.creation;
  if (birth) return *birth ? *birth : FileTimeFromUnixNs(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  struct statx sx;
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    return FileTimeFromUnixNs(int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec);
  return FileTimeFromUnixNs(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}
}  // namespace

ULONGLONG CreationOf(const std::string& host, const struct stat& st) {
  Meta m;
  bool have = Load(host, &m);
  return CreationFrom(have, m, host, st);
}

DWORD AttributesAndCreationOf(const std::string& host, const struct stat& st, ULONGLONG* creation,
                              const ULONGLONG* birth) {
  Meta m;
  bool have = Load(host, &m);
  *creation = CreationFrom(have, m, host, st, birth);
  return AttributesFrom(have, m, st);
}

bool StatWithBirth(const std::string& host, struct stat* st, ULONGLONG* birth) {
  struct statx sx;
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  *st = {};
  st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st->st_ino = sx.stx_ino;
  st->st_mode = sx.stx_mode;
  st->st_nlink = sx.stx_nlink;
  st->st_uid = sx.stx_uid;
  st->st_gid = sx.stx_gid;
  st->st_size = off_t(sx.stx_size);
  st->st_blksize = blksize_t(sx.stx_blksize);
  st->st_blocks = blkcnt_t(sx.stx_blocks);
  st->st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  st->st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st->st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  *birth = (sx.stx_mask & STATX_BTIME)
               ? FileTimeFromUnixNs(int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec)
               : 0;
  return true;
}

bool IsReadOnly(const std::string& host) {
  Meta m;
  return Load(host, &m) && (m.attrs & FILE_ATTRIBUTE_READONLY);
}

void SetStoredAttributes(const std::string& host, DWORD attrs) {
  Meta m;
  Load(host, &m);
  m.attrs = attrs & kStorable;
  Save(host, m);
}

void SetStoredCreation(const std::string& host, ULONGLONG creation) {
  Meta m;
  bool had = Load(host, &m);
  if (!had) {
    // Keep what the entry reported so far: a new side record must not change its attributes.
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) m.attrs = FILE_ATTRIBUTE_ARCHIVE;
  }
  m.creation = creation;
  Save(host, m);
}

void DropMeta(const std::string& host) {
  const std::string path = MetaPath(host);
  ForgetMeta(path);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  kvp::ChangesNote(path);
  unlink(path.c_str());
  kvp::ChangesWritten(path);
  ForgetMeta(path);
}

void MoveMeta(const std::string& from, const std::string& to) {
  Meta m;
  if (!Load(from, &m)) {
    DropMeta(to);
    return;
  }
  Save(to, m);
  DropMeta(from);
}

void CopyMeta(const std::string& from, const std::string& to) {
  Meta m;
  if (Load(from, &m)) {
    m.creation = 0;  // a copy is a new file
    Save(to, m);
  } else {
    DropMeta(to);
  }
}

DWORD ErrorFromErrno(int e, const std::string& hostPath) {
  return kvp::ErrorOfErrnoAt(e, hostPath);  // the one mapping, which the host programs' words read as well
}

int OpenToRead(const std::string& host) {
  kvp::rec::NoteEntry(host);
  int fd;
  do fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  // Left non-blocking: a regular file's reads never wait on it, and nothing else is read.
  return fd;
}

DWORD ReadableKind(const std::string& host, unsigned mode, bool folder) {
  if (S_ISREG(mode) || (folder && S_ISDIR(mode))) return ERROR_SUCCESS;
  return S_ISDIR(mode) ? kvp::FolderInTheWayOf(host) : kvp::NotAFileOf(host, mode);
}

void NoteFileChange() { NoteFileChangeOf(std::string()); }

void NoteFileChangeOf(const std::string& host) { kvp::rec::NoteWrite(host); }

namespace {
struct Open {
  bool read, write, del;
  DWORD share;
};
std::mutex g_shareMu;
std::map<std::pair<dev_t, ino_t>, std::vector<Open>>& Opens() {
  static auto* m = new std::map<std::pair<dev_t, ino_t>, std::vector<Open>>();
  return *m;
}
}  // namespace

bool ShareAcquire(ShareKey key, bool read, bool write, bool del, DWORD share) {
  std::lock_guard<std::mutex> g(g_shareMu);
  auto& list = Opens()[{key.dev, key.ino}];
  for (const Open& o : list) {
    if ((read && !(o.share & FILE_SHARE_READ)) || (write && !(o.share & FILE_SHARE_WRITE)) ||
        (del && !(o.share & FILE_SHARE_DELETE)) || (o.read && !(share & FILE_SHARE_READ)) ||
        (o.write && !(share & FILE_SHARE_WRITE)) || (o.del && !(share & FILE_SHARE_DELETE)))
      return false;
  }
  list.push_back(Open{read, write, del, share});
  return true;
}

void ShareRelease(ShareKey key, bool read, bool write, bool del, DWORD share) {
  std::lock_guard<std::mutex> g(g_shareMu);
  auto it = Opens().find({key.dev, key.ino});
  if (it == Opens().end()) return;
  auto& list = it->second;
  for (size_t i = 0; i < list.size(); ++i) {
    const Open& o = list[i];
    if (o.read == read && o.write == write && o.del == del && o.share == share) {
      list.erase(list.begin() + i);
      break;
    }
  }
  if (list.empty()) Opens().erase(it);
}

bool ShareAllowsDelete(ShareKey key) {
  std::lock_guard<std::mutex> g(g_shareMu);
  auto it = Opens().find({key.dev, key.ino});
  if (it == Opens().end()) return true;
  for (const Open& o : it->second)
    if (!(o.share & FILE_SHARE_DELETE)) return false;
  return true;
}

}  // namespace kvp::fs
