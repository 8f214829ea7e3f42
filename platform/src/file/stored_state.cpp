// ReadStoredState: the machine's stored bytes in one description (see kvplat/stored_state.h).
#include "kvplat/stored_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../core/generation.h"
#include "internal.h"
#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/text.h"

namespace kvp {
namespace {

using fs::kMetaDir;
// The entries one reading looks at, at most: a machine's stores hold some dozens, and a folder of many
// thousands (files left in a data folder) would cost every reading far more than what it spares.
constexpr size_t kMostEntries = 16384;

bool IsModuleName(const std::string& name) {
  auto endsI = [&](const char* ext) {
    const size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      char c = name[name.size() - n + i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  return endsI(".so") || endsI(".dll");
}

// A folder's entry names in order: 0, or the cause it cannot be listed.
int Names(const std::string& host, std::vector<std::string>* names) {
  DIR* d = ::opendir(host.c_str());
  if (!d) return errno;
  // Past the most entries a reading looks at the rest are left unread: the reading is over its bound.
  while (names->size() <= kMostEntries)
    if (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
    } else {
      break;
    }
  ::closedir(d);
  std::sort(names->begin(), names->end());
  return 0;
}

class Reader {
 public:
  Reader(std::string* out, size_t limit, StoredDigestFn digest) : out_(out), limit_(limit), digest_(digest) {}

  bool Over() const { return over_; }

  // One entry, `place` naming it for the description, `host` its path.
  void Entry(const std::string& place, const std::string& host, bool deep) {
    if (over_) return;
    struct stat st{};
    if (::lstat(host.c_str(), &st) != 0) return Record(place, 'e', uint64_t(errno == ENOENT ? 0 : errno));
    if (S_ISLNK(st.st_mode)) {
      LinkText(place, host);
      struct stat to{};
      if (::stat(host.c_str(), &to) != 0) return Record(place, 'e', uint64_t(errno));
      if (S_ISDIR(to.st_mode)) return Record(place, 'd', 0);
      if (!S_ISREG(to.st_mode)) return Record(place, 'o', uint64_t(to.st_mode & S_IFMT));  // a pipe is never opened
      return File(place, host, to, false);
    }
    if (S_ISDIR(st.st_mode)) return Folder(place, host, deep, st.st_mode);
    if (S_ISREG(st.st_mode)) return File(place, host, st, true);
    Record(place, 'o', uint64_t(st.st_mode & S_IFMT));
  }

  // A folder's entries by their names, kinds, sizes and permissions, in name order, and the attributes the
  // platform keeps of them (its meta folder, read whole).
  void Listing(const std::string& place, const std::string& host) {
    std::vector<std::string> names;
    if (const int e = Names(host, &names)) return Record(place, 'e', uint64_t(e));
    Record(place, 'L', names.size());
    for (const std::string& n : names) {
      if (over_) return;
      const std::string child = host + "/" + n;
      if (n == kMetaDir) {
        Entry(place + "/" + n, child, false);
        continue;
      }
      struct stat st{};
      if (::lstat(child.c_str(), &st) != 0) {
        Record(place + "/" + n, 'e', uint64_t(errno));
        continue;
      }
      Record(place + "/" + n, S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : S_ISREG(st.st_mode) ? 'f' : 'o',
             S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0);
      Number(st.st_mode & 07777);
    }
  }

  // A folder asked for: walked even when its place holds a link to it.
  void Top(const std::string& place, const std::string& host, bool deep) {
    struct stat st{};
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      LinkText(place, host);
      return Folder(place, host, deep, st.st_mode);
    }
    Entry(place, host, deep);
  }

  // A path a step named: a file or link as any entry; a folder (a listing names its folder), or a link to
  // one, by its listing.
  void Named(const std::string& place, const std::string& host) {
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      struct stat own{};
      if (::lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) LinkText(place, host);
      return Listing(place, host);
    }
    Entry(place, host, false);
  }

  // A folder's entries in name order; its subfolders' too when deep. The platform's own attributes of the
  // entries (the meta folder) are entries like any other.
  void Folder(const std::string& place, const std::string& host, bool deep, mode_t mode) {
    std::vector<std::string> names;
    if (const int e = Names(host, &names)) return Record(place, 'e', uint64_t(e));
    Record(place, 'd', names.size());
    Number(mode & 07777);
    for (const std::string& n : names) {
      if (over_) return;
      const std::string child = host + "/" + n;
      struct stat st{};
      const bool folder = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (folder && !deep && n != kMetaDir) {
        Record(place + "/" + n, 'd', 0);  // there, not taken in
        continue;
      }
      Entry(place + "/" + n, child, deep);
    }
  }

 private:
  void LinkText(const std::string& place, const std::string& host) {
    char target[4096];
    const ssize_t n = ::readlink(host.c_str(), target, sizeof target);
    Record(place, 'l', uint64_t(n < 0 ? 0 : n));
    if (n > 0) Append(target, size_t(n));
  }

  void File(const std::string& place, const std::string& host, const struct stat& st, bool noFollow) {
    if (IsModuleName(place)) {
      Record(place, 'm', uint64_t(st.st_size));
      for (uint64_t v : {uint64_t(st.st_mode & 07777), uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_mtim.tv_sec),
                         uint64_t(st.st_mtim.tv_nsec), uint64_t(st.st_ctim.tv_sec), uint64_t(st.st_ctim.tv_nsec)})
        Number(v);
      return;
    }
    // Not blocking: a pipe put in the file's place since it was looked at is read as empty, never waited on.
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) return Record(place, 'e', uint64_t(errno));
    // Read whole into one buffer, whatever size the file has by the time it is read (it may be written
    // meanwhile, and the description then says so), and given by its digest.
    size_t size = 0;
    for (;;) {
      if (size == bytes_.size()) bytes_.resize(std::max<size_t>(size * 2, 65536));
      const ssize_t n = ::read(fd, bytes_.data() + size, bytes_.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        ::close(fd);
        return Record(place, 'e', uint64_t(e));
      }
      if (n == 0) break;
      size += size_t(n);
      // The bound is the whole reading's: many files each below it add up all the same.
      if (size > limit_ - std::min(limit_, read_)) {
        ::close(fd);
        over_ = true;
        return;
      }
    }
    ::close(fd);
    read_ += size;
    Record(place, 'f', uint64_t(size));
    Number(st.st_mode & 07777);
    const StoredDigest d = digest_(bytes_.data(), size);
    Number(d.low);
    Number(d.high);
    if (bytes_.size() > (size_t(1) << 20)) std::vector<char>().swap(bytes_);  // a big file's room is not kept
  }

  void Record(const std::string& place, char kind, uint64_t number) {
    if (++entries_ > kMostEntries) over_ = true;
    Append(place.data(), place.size());
    const char head[2] = {'\0', kind};
    Append(head, 2);
    Number(number);
  }
  void Number(uint64_t v) {
    char b[8];
    std::memcpy(b, &v, 8);
    Append(b, 8);
  }
  void Append(const char* p, size_t n) { out_->append(p, n); }

  std::string* out_;
  size_t limit_;
  StoredDigestFn digest_;
  bool over_ = false;
  size_t read_ = 0;     // bytes of files read so far
  size_t entries_ = 0;  // entries described so far
  // The bytes of the file read last: kept for the next, as a reading takes in tens of files.
  static thread_local std::vector<char> bytes_;
};

thread_local std::vector<char> Reader::bytes_;

}  // namespace

namespace {
thread_local PathWatch* g_watch = nullptr;

// A name folded for comparison without case, as the machine's names compare.
std::u16string Folded(std::u16string_view p) {
  std::u16string f(p);
  for (char16_t& c : f) c = WFoldUpper(c);
  return f;
}

bool Within(const std::string& host, const std::string& folder) {
  return host.size() >= folder.size() && host.compare(0, folder.size(), folder) == 0 &&
         (host.size() == folder.size() || host[folder.size()] == '/');
}

// A path below a folder taken in whole is described by the folder's walk, unless a link lies on its way
// there (the walk goes into no link) or is the path itself and leads to a folder.
bool TakenInBy(const std::string& host, const std::string& folder) {
  if (!Within(host, folder)) return false;
  for (size_t at = host.find('/', folder.size() + 1);; at = host.find('/', at + 1)) {
    const std::string part = host.substr(0, at);
    struct stat st{};
    if (part.size() > folder.size() && ::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (at != std::string::npos) return false;
      return !(::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    if (at == std::string::npos) return true;
  }
}
}  // namespace

uint64_t StoredChangeMark() {
  uint64_t mark = 0;
  for (unsigned a = 0; a < gen::kAreaCount; ++a) mark += gen::Current(gen::Area(a));
  return mark;
}

PathWatch::PathWatch() : outer_(g_watch) { g_watch = this; }

PathWatch::~PathWatch() {
  g_watch = outer_;
  if (outer_) {
    outer_->paths_.insert(outer_->paths_.end(), paths_.begin(), paths_.end());
    outer_->startedProgram_ = outer_->startedProgram_ || startedProgram_;
  }
}

void PathWatch::NoteProgramStart() {
  if (PathWatch* w = g_watch) w->startedProgram_ = true;
}

void PathWatch::Note(std::u16string_view path) {
  if (PathWatch* w = g_watch) {
    // A path named many times in a row (a profile read key by key) is kept once.
    if (w->paths_.empty() || w->paths_.back() != path) w->paths_.emplace_back(path);
  }
}

std::vector<std::u16string> PathWatch::Paths() const {
  std::vector<std::pair<std::u16string, const std::u16string*>> keyed;
  keyed.reserve(paths_.size());
  for (const std::u16string& p : paths_) keyed.emplace_back(Folded(p), &p);
  // Of two spellings of one path the first named stays.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::u16string> once;
  for (size_t i = 0; i < keyed.size(); ++i)
    if (i == 0 || keyed[i].first != keyed[i - 1].first) once.push_back(*keyed[i].second);
  return once;
}

DWORD ReadStoredState(const std::vector<StoredFolder>& folders, const std::vector<std::u16string>& paths,
                      StoredDigestFn digest, std::string* out, size_t limit) {
  if (!out || !digest) return ERROR_INVALID_PARAMETER;
  Reader r(out, limit, digest);
  // The root's own stores: the registry hives, the spooler's records, the system profile, and the scripts
  // of the stand-ins for outside libraries. Its drives are taken in by the folders and paths asked for.
  const std::string root = MachineRoot();
  for (const char* n : {"companions", "machine.ini", "registry", "spool"}) r.Entry(std::string("root/") + n, root + "/" + n, true);
  auto inRoot = [&](const std::string& host) { return Within(host, root) ? host.substr(root.size()) : host; };
  std::vector<std::string> deep;
  for (const StoredFolder& f : folders) {
    std::string host;
    if (MapPath(f.path, host) != ERROR_SUCCESS) return ERROR_INVALID_NAME;
    // The attributes the platform keeps of the folder itself, beside it.
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos) r.Entry("meta:" + inRoot(host), host.substr(0, slash) + "/" + kMetaDir + host.substr(slash), false);
    r.Top("folder:" + inRoot(host), host, f.deep);
    if (f.deep) deep.push_back(std::move(host));
  }
  for (const std::u16string& p : paths) {
    std::string host;
    if (MapPath(p, host) != ERROR_SUCCESS) {
      r.Entry("unmapped:" + ToUtf8(p), "", false);
      continue;
    }
    if (std::any_of(deep.begin(), deep.end(), [&](const std::string& f) { return TakenInBy(host, f); })) continue;
    r.Named("path:" + inRoot(host), host);
  }
  return r.Over() ? ERROR_FILE_TOO_LARGE : ERROR_SUCCESS;
}

}  // namespace kvp
