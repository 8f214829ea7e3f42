// The machine root and the mapping of machine paths onto host paths under it.
#include "kvplat/root.h"
#include "kvplat/kept.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "../file/internal.h"
#include "../profile/store_file.h"
#include "by_name.h"
#include "watch.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/text.h"

namespace kvp {
namespace {

constexpr size_t kMaxMachinePath = 32767;

std::mutex& Mu() {
  static std::mutex m;
  return m;
}
std::string& RootVar() {
  static auto* r = new std::string();  // outlives the modules still loaded at exit
  return *r;
}
std::vector<RootChangedFn>& Listeners() {
  static auto* v = new std::vector<RootChangedFn>();
  return *v;
}

constexpr bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

constexpr bool ValidNameChar(char16_t c) {
  if (c < 32) return false;
  switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*':
      return false;
    default:
      return true;
  }
}

// What each ASCII character is in a path: a separator, a character no name may hold, or a name's.
constexpr uint8_t kSeparator = 1, kInvalid = 2;
struct NameChars {
  uint8_t kind[128];
  constexpr NameChars() : kind() {
    for (int c = 0; c < 128; ++c)
      kind[c] = IsSep(char16_t(c)) ? kSeparator : ValidNameChar(char16_t(c)) ? 0 : kInvalid;
  }
};
constexpr NameChars kNameChars;

std::u16string Folded(std::u16string_view s) {
  std::u16string f(s);
  for (auto& c : f) c = WFoldUpper(c);
  return f;
}

// The names a folder lists, kept while the change watch says the folder lists the same (kvplat/kept.h): a
// name added by anyone, in any spelling of its case, is found by the next look-up. A look-up that matches a
// name against the listing is noted by the name it looked for (MapPath notes the path): the listing is no
// read of the caller's, so that an entry added beside the one looked for changes no answer kept on it.
struct KeptListing {
  std::string dir;
  ReadRecord record;
  bool listed = false;  // false: the folder could not be listed
  std::vector<std::string> names;
};
constexpr size_t kKeptListings = 8;
thread_local KeptListing t_listings[kKeptListings];
thread_local unsigned t_nextListing = 0;

// The names of `dir` as it lists them now; null when the folder does not exist or cannot be listed.
const std::vector<std::string>* ListingOf(const std::string& dir) {
  for (KeptListing& k : t_listings)
    if (k.dir == dir && k.record.Stands()) return k.listed ? &k.names : nullptr;
  KeptListing& k = t_listings[t_nextListing++ % kKeptListings];
  k.dir = dir;
  k.names.clear();
  Recording listing{Recording::Detached()};
  rec::NoteListing(dir, false);
  // The listing itself tells whether the folder is there: it fails for a missing one or a file.
  DIR* d = opendir(dir.c_str());
  k.listed = d != nullptr;
  if (d) {
    while (dirent* e = readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") k.names.emplace_back(n);
    }
    closedir(d);
  }
  k.record = listing.Finish();
  return k.listed ? &k.names : nullptr;
}

// The entry of the listing `names` whose name equals `name` ignoring case; exact spelling wins, then the
// first entry the folder lists. *found tells whether an entry exists at all.
std::string MatchName(const std::vector<std::string>& names, const std::string& name, bool* found) {
  *found = true;
  const std::u16string want = Folded(FromUtf8(name));
  const std::string* first = nullptr;
  for (const std::string& n : names) {
    if (n == name) return name;
    if (!first && Folded(FromUtf8(n)) == want) first = &n;
  }
  if (!first) {
    *found = false;
    return name;
  }
  return *first;
}

// Finds the entry of `dir` whose name equals `name` ignoring case (MatchName); not found when the folder
// cannot be listed. What the folder holds is what the disk says now, whatever its times say (a name added
// within the tick of a coarse volume, its folder's times put back, is found).
std::string ResolveComponent(const std::string& dir, const std::string& name, bool* found) {
  const std::vector<std::string>* names = ListingOf(dir);
  if (!names) {
    *found = false;
    return name;
  }
  return MatchName(*names, name, found);
}

}  // namespace

std::string MachineRoot() {
  std::lock_guard<std::mutex> g(Mu());
  if (RootVar().empty()) {
    const char* env = std::getenv("KV_MACHINE_ROOT");
    std::string r = (env && *env) ? env : "machine";
    std::error_code ec;
    auto abs = std::filesystem::absolute(r, ec);
    RootVar() = ec ? r : abs.lexically_normal().string();
    while (RootVar().size() > 1 && RootVar().back() == '/') RootVar().pop_back();
  }
  return RootVar();
}

void SetMachineRoot(const std::string& hostDir) {
  std::vector<RootChangedFn> fns;
  {
    std::lock_guard<std::mutex> g(Mu());
    std::error_code ec;
    auto abs = std::filesystem::absolute(hostDir, ec);
    RootVar() = ec ? hostDir : abs.lexically_normal().string();
    while (RootVar().size() > 1 && RootVar().back() == '/') RootVar().pop_back();
    fns = Listeners();
  }
  for (auto fn : fns) fn();
}

void OnRootChanged(RootChangedFn fn) {
  std::lock_guard<std::mutex> g(Mu());
  Listeners().push_back(fn);
}

namespace {
// A machine path as the host path it names when every component is spelled as given: the host folder the
// components are resolved under, then each component, built in one string as the path is read, with the
// place of each component in it, and every check that needs no look-up on disk made.
struct SpelledPath {
  std::string joined;
  size_t baseLength = 0;
  std::vector<size_t> starts;  // where each component begins in `joined` (after its '/')
  bool checkDrive = false;
  std::string_view Base() const { return std::string_view(joined).substr(0, baseLength); }
  std::string_view Part(size_t i) const {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : joined.size();
    return std::string_view(joined).substr(starts[i], end - starts[i]);
  }
};

DWORD SplitPath(std::u16string_view p, SpelledPath& out) {
  if (p.empty()) return ERROR_PATH_NOT_FOUND;
  if (p.size() > kMaxMachinePath) return ERROR_FILENAME_EXCED_RANGE;
  // The long-path prefix "\\?\" names the same place.
  if (p.size() >= 4 && IsSep(p[0]) && IsSep(p[1]) && p[2] == u'?' && IsSep(p[3])) p.remove_prefix(4);

  bool checkDrive = false;
  size_t minDepth = 0;  // components that ".." may not remove (the share of a UNC path)
  size_t i;
  std::string joined = MachineRoot();
  if (p.size() >= 2 && p[1] == u':' &&
      ((p[0] >= u'a' && p[0] <= u'z') || (p[0] >= u'A' && p[0] <= u'Z'))) {
    if (p.size() > 2 && !IsSep(p[2])) return ERROR_INVALID_NAME;  // drive-relative paths are not supported
    joined += '/';
    joined += char(p[0] | 0x20);
    checkDrive = true;
    i = 2;
  } else if (p.size() >= 3 && IsSep(p[0]) && IsSep(p[1])) {
    joined += "/unc";
    i = 2;
    minDepth = 2;
  } else {
    return ERROR_INVALID_NAME;  // relative paths have no meaning without a current folder
  }
  const size_t baseLength = joined.size();
  joined.reserve(baseLength + p.size() + 8);
  std::vector<size_t> starts;

  // Each component is written as it is read: one pass over its characters checks them and copies a name
  // of ASCII characters; any other name goes through UTF-8.
  const size_t n = p.size();
  while (i < n) {
    while (i < n && IsSep(p[i])) ++i;
    if (i >= n) break;
    const size_t start = i;
    joined += '/';
    const size_t at = joined.size();
    joined.resize(at + (n - start));  // room for the rest of the path; cut to the component below
    char* out = joined.data() + at;
    bool ascii = true;
    uint8_t kinds = 0;
    for (; i < n; ++i) {
      const char16_t c = p[i];
      if (c < 0x80) {
        const uint8_t k = kNameChars.kind[c];
        if (k == kSeparator) break;
        kinds |= k;
        *out++ = char(c);
      } else {
        ascii = false;
        ++out;
      }
    }
    const bool valid = !(kinds & kInvalid);
    std::u16string_view comp = p.substr(start, i - start);
    joined.resize(at + comp.size());
    if (comp == u"." || comp == u"..") {
      joined.resize(at - 1);
      if (comp == u".") continue;
      if (starts.size() <= minDepth) return kvp::AccessDenied();  // never climbs out of its drive or share
      joined.resize(starts.back() - 1);
      starts.pop_back();
      continue;
    }
    if (!valid) return ERROR_INVALID_NAME;
    // Trailing dots and spaces are dropped from names, as the platform does.
    while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' ')) comp.remove_suffix(1);
    if (comp.empty()) return ERROR_INVALID_NAME;
    if (ascii) {
      joined.resize(at + comp.size());  // the name as written, less what was dropped from its end
    } else {
      joined.resize(at);
      joined += ToUtf8(comp);
    }
    starts.push_back(at);
  }
  if (minDepth && starts.size() < minDepth) return ERROR_BAD_PATHNAME;
  out.joined = std::move(joined);
  out.baseLength = baseLength;
  out.starts = std::move(starts);
  out.checkDrive = checkDrive;
  return ERROR_SUCCESS;
}
}  // namespace

DWORD MapPathAsSpelled(std::u16string_view p, std::string& hostOut) {
  SpelledPath s;
  if (DWORD err = SplitPath(p, s)) return err;
  rec::NoteEntry(s.joined);
  hostOut = std::move(s.joined);
  return ERROR_SUCCESS;
}

namespace {
// MapPath's answer past its look-up of the path as spelled, which found no entry: the names matched
// against the disk without case, an exact spelling winning at every level. *missing is set when the
// entry's folder exists as spelled and holds no entry of that name in any case: the answer is then the
// path as spelled, and nothing is there.
DWORD ResolveSpelled(SpelledPath& s, std::string& hostOut, bool* missing) {
  *missing = false;
  // Mostly only the last name differs from the disk's or is missing: when its folder exists as spelled
  // (its listing says so), that name alone is looked for (an exact spelling wins at every level, so the
  // folder's is kept).
  if (!s.starts.empty() && s.starts.back() - 1 > s.baseLength) {
    std::string folder = s.joined.substr(0, s.starts.back() - 1);
    if (const std::vector<std::string>* names = ListingOf(folder)) {
      bool found = true;
      const std::string name = MatchName(*names, std::string(s.Part(s.starts.size() - 1)), &found);
      *missing = !found;
      hostOut = std::move(folder);
      hostOut += '/';
      hostOut += name;
      return ERROR_SUCCESS;
    }
  }
  struct stat st;
  std::string resolved(s.Base());
  if (s.checkDrive && (stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ERROR_PATH_NOT_FOUND;
  bool exists = true;
  for (size_t i = 0; i < s.starts.size(); ++i) {
    std::string part(s.Part(i));
    // Below a missing component nothing exists: the rest keep their spelling.
    if (exists) part = ResolveComponent(resolved, part, &exists);
    resolved += '/';
    resolved += part;
  }
  hostOut = std::move(resolved);
  return ERROR_SUCCESS;
}
}  // namespace

DWORD MapPath(std::u16string_view p, std::string& hostOut) {
  SpelledPath s;
  if (DWORD err = SplitPath(p, s)) return err;
  rec::NoteEntry(s.joined);
  // The common case first: the path exists exactly as spelled, one look-up in all.
  struct stat st;
  if (lstat(s.joined.c_str(), &st) == 0) {
    hostOut = std::move(s.joined);
    return ERROR_SUCCESS;
  }
  bool missing = false;
  return ResolveSpelled(s, hostOut, &missing);
}

DWORD MapPathAfterMiss(std::u16string_view p, std::string& hostOut, bool* missing) {
  *missing = false;
  SpelledPath s;
  if (DWORD err = SplitPath(p, s)) return err;
  rec::NoteEntry(s.joined);
  return ResolveSpelled(s, hostOut, missing);
}

namespace {
// The default system profile of a new root.
constexpr std::string_view kDefaultProfile =
    "; System profile of this machine. Tests and users may change these switches.\n"
    "[System]\n"
    "OSMajor=10\nOSMinor=0\nOSBuild=19045\nProductType=1\n"
    "TerminalServer=0\nAdministrator=1\nACP=1252\nOEMCP=437\n"
    "UserLocale=0x0409\nSystemLocale=0x0409\nUILanguage=0x0409\n"
    "UserName=user\nComputerName=KVMACHINE\nClockOffsetMs=0\n";

// Writes a new file whole and reads it back: ERROR_SUCCESS only when the file holds `text` on the disk;
// else the cause (a full disk, a read-only root), with no part of the file left.
DWORD WriteNewFileWhole(const std::string& host, std::string_view text) {
  // A link to nothing in the file's place is named, not taken for a file of that name.
  std::string target;
  if (const DWORD refused = WriteTargetOf(host, &target)) return refused;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fs::ErrorFromErrno(errno, host);
  int e = 0;
  for (size_t done = 0; done < text.size() && !e;) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno != EINTR) e = errno;
    else if (n == 0) e = EIO;
  }
  if (!e && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && !e) e = errno;
  std::string back;
  if (!e && store::ReadWholeFile(host, back) == ERROR_SUCCESS && back != text) e = EIO;
  if (!e) return ERROR_SUCCESS;
  ::unlink(host.c_str());
  return fs::ErrorFromErrno(e, host);
}
}  // namespace

DWORD InitMachineRoot(const std::string& hostDir, std::string* inTheWay) {
  namespace sfs = std::filesystem;
  std::error_code ec;
  // A file where the root or one of its folders should be is named as such, not taken for a matter of
  // rights; every other cause of a folder not made is told as the system gave it (a read-only or full
  // file system).
  auto fileInTheWay = [&](const sfs::path& dir) -> DWORD {
    const DWORD e = FileInTheWayOr(dir.string(), ERROR_SUCCESS);
    if (e && inTheWay) *inTheWay = FileInTheWay();
    return e;
  };
  if (DWORD e = fileInTheWay(hostDir)) return e;
  const char* dirs[] = {
      "c/Windows/System32/spool/drivers/x64/3",
      "c/Windows/System32/spool/PRINTERS",
      "c/Windows/Temp",
      "c/Windows/Fonts",
      "c/ProgramData",
      "c/Program Files",
      "c/Users/Public",
      "c/Users/user/AppData/Local/Temp",
      "c/Users/user/AppData/LocalLow",
      "c/Users/user/AppData/Roaming",
      "c/Users/user/Documents",
      "registry",
      "spool",
      "unc",
  };
  for (const char* d : dirs) {
    const sfs::path dir = sfs::path(hostDir) / d;
    ChangesNote(sfs::absolute(dir, ec).lexically_normal().string());
    sfs::create_directories(dir, ec);
    if (!ec) continue;
    if (DWORD e = fileInTheWay(dir)) return e;
    // A folder of the root that is a link to nothing is named, never told as a file that exists.
    if (const std::string link = BrokenLinkOnTheWay(dir.string()); !link.empty()) return NotAFileOf(link, S_IFLNK);
    return fs::ErrorFromErrno(ec.value(), dir);
  }
  sfs::path ini = sfs::path(hostDir) / "machine.ini";
  const std::string iniHost = sfs::absolute(ini, ec).lexically_normal().string();
  ChangesNote(iniHost);
  // A root is ready only with its profile a file: a folder, a pipe or a device in its place is named by its
  // kind (a link to nothing, by the write refused below), never taken for a root every command refuses.
  if (struct stat st; ::stat(iniHost.c_str(), &st) == 0)
    return S_ISREG(st.st_mode) ? DWORD(ERROR_SUCCESS)
                               : S_ISDIR(st.st_mode) ? FolderInTheWayOf(iniHost) : NotAFileOf(iniHost, st.st_mode);
  // A failed write leaves no file, as the note found it; a whole one is this process's last write.
  const DWORD e = WriteNewFileWhole(ini.string(), kDefaultProfile);
  if (e == ERROR_SUCCESS) ChangesWritten(iniHost, kDefaultProfile);
  return e;
}

}  // namespace kvp
