// The system profile: section [System] of <root>/machine.ini, parsed once and kept. Every program reads
// it first, so it is taken only within a bound: a regular file of at most kMaxProfileBytes, read in one
// bounded read; anything larger, or a pipe or device in its place, is not read at all (every switch then
// takes its default, and ProfileUnreadCause says why). The copy stands on what reading it read
// (kvplat/kept.h): an edit by anyone, whatever the file's times say, is seen by the next call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <atomic>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/kept.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "../core/watch.h"
#include "../profile/store_file.h"

namespace kvp {
namespace {

// Names compare without case (ASCII, as the keys are); a look-up by a caller's text makes no copy of it.
struct CaseLess {
  using is_transparent = void;
  static int Fold(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : (unsigned char)c; }
  bool operator()(std::string_view a, std::string_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      int x = Fold(a[i]), y = Fold(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// The same names hashed and compared for a look-up by name: every call of the platform looks switches up,
// and a hash finds one with a single comparison where the ordered names took several.
struct CaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    size_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ size_t(CaseLess::Fold(c))) * 1099511628211ull;
    return h;
  }
};
struct CaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (CaseLess::Fold(a[i]) != CaseLess::Fold(b[i])) return false;
    return true;
  }
};

// The most machine.ini may hold: a few hundred bytes of switches, with room for any comment a user adds.
constexpr off_t kMaxProfileBytes = off_t(1) << 20;

bool ParseNumber(const std::string& s, DWORD* out);

// A key's value as the file holds it, and its number when it reads as one: the switches are read as
// numbers on most calls of the platform, and are parsed once per parse of the file.
struct Value {
  std::string text;
  bool numeric = false;
  DWORD number = 0;
  bool whole = false;  // a whole signed decimal number within 64 bits (the clock's offset)
  long long wide = 0;
};

struct Cache {
  std::string path;
  std::string unread;  // why the file was not read ("" when it was, or when there is none)
  bool valid = false;
  std::string text;         // what the keys were parsed from
  kvp::ReadRecord record;   // what making the copy read: it stands while the file reads the same
  std::unordered_map<std::string, Value, CaseHash, CaseEqual> keys;
  std::vector<ProfileSetAside> setAside;  // values a switch refuses, left out of `keys`
};

std::mutex& Mu() {
  static std::mutex m;
  return m;
}
Cache& TheCache() {
  static auto* c = new Cache();  // outlives the modules still loaded at exit
  return *c;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool IsSystemSection(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  std::string name = Trim(t.substr(1, t.size() - 2));
  return CaseLess()(name, "system") == false && CaseLess()("system", name) == false;
}

// The first line of a key in [System] decides, and its later lines are set aside as repeated; a value its
// switch refuses is set aside, so every reader takes its default instead.
void Parse(const std::string& text, Cache& c) {
  c.keys.clear();
  c.setAside.clear();
  std::map<std::string, std::string, CaseLess> seen;  // each key's first value
  bool inSystem = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string t = Trim(text.substr(at, end - at));
    at = end + 1;
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      inSystem = IsSystemSection(t);
      continue;
    }
    if (!inSystem) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string k = Trim(t.substr(0, eq));
    if (k.empty()) continue;
    std::string v = Trim(t.substr(eq + 1)), form;
    if (auto [first, added] = seen.emplace(k, v); !added) {
      c.setAside.push_back({k, v, "", true, first->second});
      continue;
    }
    if (ProfileCheckSwitch(k, v, nullptr, &form) == SwitchCheck::kRefused) {
      c.setAside.push_back({k, v, form});
    } else {
      Value& value = c.keys[k];
      value.numeric = ParseNumber(v, &value.number);
      char* end = nullptr;
      errno = 0;
      const long long wide = std::strtoll(v.c_str(), &end, 10);
      value.whole = !v.empty() && end && *end == 0 && errno != ERANGE;
      value.wide = value.whole ? wide : 0;
      value.text = std::move(v);
    }
  }
}

// The whole of machine.ini into *text, within its bound: false with the cause in *why for a file past the
// bound, one that is not a regular file (a pipe or a device would never end, or block the read) or one
// that cannot be opened. A file that is not there reads as empty.
bool ReadProfile(const std::string& path, std::string* text, std::string* why) {
  text->clear();
  kvp::rec::NoteEntry(path);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    // A link to nothing is no profile not there: a write would be refused at it, and it is named.
    if (const std::string target = e == ENOENT ? kvp::LinkToNothingTarget(path) : std::string(); !target.empty()) {
      *why = kvp::LinkToNothingWords(path, target);
      return false;
    }
    if (e == ENOENT) return true;
    *why = e == ELOOP ? "it is a link that leads round to itself, and a file is needed" : std::strerror(e);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) *why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) *why = kvp::NotAFileWords(st.st_mode), ok = false;
  else if (st.st_size > kMaxProfileBytes) *why = "more than 1 MB, the most the system profile may hold", ok = false;
  if (ok) {
    // Room for the file as it was looked at and a byte more; a file that grew since gets room up to one
    // byte more than the bound, which shows one that grew past it.
    text->resize(size_t(std::min<off_t>(st.st_size, kMaxProfileBytes)) + 1);
    size_t got = 0;
    for (;;) {
      if (got == text->size()) {
        if (text->size() > size_t(kMaxProfileBytes)) break;
        text->resize(size_t(kMaxProfileBytes) + 1);
      }
      const size_t asked = text->size() - got;
      ssize_t n = read(fd, text->data() + got, asked);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) *why = std::strerror(errno), ok = false;
        break;
      }
      got += size_t(n);
      // A regular file reads short only at its end: no further read is needed to find it.
      if (size_t(n) < asked) break;
    }
    text->resize(got);
    if (ok && got > size_t(kMaxProfileBytes)) *why = "more than 1 MB, the most the system profile may hold", ok = false;
  }
  close(fd);
  if (!ok) std::string().swap(*text);
  return ok;
}

// Brings the cache up to date with the file; the caller holds Mu(). The copy stands while the change watch
// says the file reads as it did (kvplat/kept.h), whoever changed it.
void Refresh(Cache& c) {
  if (c.valid && c.record.Reuse()) return;
  std::string path = ProfilePath();
  std::string text, unread;
  kvp::Recording reading;
  if (!ReadProfile(path, &text, &unread)) text.clear();
  c.record = reading.Finish();
  if (c.valid && c.path == path && c.text == text && c.unread == unread) return;
  c.unread = std::move(unread);
  Parse(text, c);
  c.path = path;
  c.text = std::move(text);
  c.valid = true;
}

bool ParseNumber(const std::string& s, DWORD* out) {
  if (s.empty()) return false;
  const char* p = s.c_str();
  char* end = nullptr;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  unsigned long long v;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    v = std::strtoull(p + 2, &end, 16);
  else
    v = std::strtoull(p, &end, 10);
  if (end == p || *end != 0 || v > 0xFFFFFFFFull) return false;
  *out = neg ? DWORD(0u - DWORD(v)) : DWORD(v);
  return true;
}

void DropCache() {
  std::lock_guard<std::mutex> g(Mu());
  TheCache().valid = false;
}

struct RegisterDrop {
  RegisterDrop() { OnRootChanged(&DropCache); }
} g_registerDrop;

}  // namespace

std::string ProfilePath() { return MachineRoot() + "/machine.ini"; }

std::vector<ProfileSetAside> ProfileSetAsideValues() {
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  return c.setAside;
}

std::string ProfileUnreadCause() {
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  return c.unread;
}

namespace {

// What `answer` makes of key `key`'s value in the current parse, under the cache's lock; def for an empty
// key or one the file does not hold.
template <class T, class F>
T WithValue(const char* key, T def, F answer) {
  if (!key || !*key) return def;
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  auto it = c.keys.find(std::string_view(key));
  return it == c.keys.end() ? def : answer(it->second, def);
}

}  // namespace

std::string ProfileGetString(const char* key, const std::string& def) {
  return WithValue<std::string>(key, def, [](const Value& v, const std::string&) { return v.text; });
}

void ProfileGetInts(ProfileIntAsked* asked, size_t count) {
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  for (size_t i = 0; i < count; ++i) {
    ProfileIntAsked& a = asked[i];
    const auto it = a.key && *a.key ? c.keys.find(std::string_view(a.key)) : c.keys.end();
    a.value = it != c.keys.end() && it->second.numeric ? it->second.number : a.def;
  }
}

long long ProfileGetWhole(const char* key, long long def) {
  return WithValue(key, def, [](const Value& v, long long d) { return v.whole ? v.wide : d; });
}

DWORD ProfileGetInt(const char* key, DWORD def) {
  return WithValue(key, def, [](const Value& v, DWORD d) { return v.numeric ? v.number : d; });
}

namespace {

using ChooseValue = std::function<bool(const std::optional<std::string>&, std::optional<std::string>*)>;

// The machine profile's text `text` with the key `k` inside [System] rewritten: `choose` is given the key's
// value as it stands (none: not there) and sets the value to write (none: the key goes), or answers false
// to leave the text as it is (then so does this). `was` is told the value it was given, `chosen` the one chosen.
bool KeyRewritten(const std::string& text, const std::string& k, const ChooseValue& choose, std::string* out,
                  std::optional<std::string>* was, std::optional<std::string>* chosen) {
  const auto isKey = [&](const std::string& t, size_t eq) {
    return !CaseLess()(Trim(t.substr(0, eq)), k) && !CaseLess()(k, Trim(t.substr(0, eq)));
  };
  std::optional<std::string> now, to;
  {
    std::istringstream in(text);
    std::string line;
    bool inSystem = false;
    while (!now && std::getline(in, line)) {
      std::string t = Trim(line);
      size_t eq = t.find('=');
      if (!t.empty() && t[0] == '[') inSystem = IsSystemSection(t);
      else if (inSystem && !t.empty() && t[0] != ';' && eq != std::string::npos && isKey(t, eq))
        now = Trim(t.substr(eq + 1));
    }
  }
  *was = now;
  if (!choose(now, &to)) return false;
  *chosen = to;
  // Rewrites the file line by line, replacing the key inside [System] or adding it at the section's end.
  std::istringstream in(text);
  std::string line;
  out->clear();
  bool inSystem = false, sawSystem = false, done = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      if (inSystem && !done) {
        if (to) *out += k + "=" + *to + "\n";
        done = true;
      }
      inSystem = IsSystemSection(t);
      sawSystem = sawSystem || inSystem;
    } else if (inSystem && !done && !t.empty() && t[0] != ';') {
      size_t eq = t.find('=');
      if (eq != std::string::npos && isKey(t, eq)) {
        if (to) *out += k + "=" + *to + "\n";
        done = true;
        continue;
      }
    }
    *out += line + "\n";
  }
  if (!done && to) {
    if (!sawSystem) *out += "[System]\n";
    *out += k + "=" + *to + "\n";
  }
  return true;
}

// Rewrites the key `k` inside [System] of the machine's profile under the file's lock (KeyRewritten).
DWORD RewriteKey(const std::string& k, const ChooseValue& choose) {
  std::string path = ProfilePath();
  // Writers of other processes take turns, so two changes made at once both survive: the lock every
  // writer of a profile takes, which a failed command's change set takes too while it gives the file back.
  // It comes before this process's own, the order the giving back takes them in.
  const store::FileLock lock("profile", path);
  if (lock.status() != ERROR_SUCCESS) return lock.status();
  std::lock_guard<std::mutex> g(Mu());
  // A file that cannot be read within its bound is not rewritten: its other lines would be lost.
  std::string text, why, out;
  if (!ReadProfile(path, &text, &why)) return ERROR_FILE_TOO_LARGE;
  std::optional<std::string> now, to;
  if (!KeyRewritten(text, k, choose, &out, &now, &to)) return ERROR_SUCCESS;
  // Written aside and renamed into place (the write-failure switch consulted once); what a killed
  // writer left aside goes with the next write.
  if (DWORD err = store::WriteFileAtomic(path, out)) return err;  // noted there
  // A failed command's change set puts the key back over the file as another program may have changed
  // it meanwhile: back to what it was where it still reads as this process last wrote it.
  std::string folded = k;
  for (char& c : folded) c = char(CaseLess::Fold(c));
  ChangesKeysWritten(path, {{k, folded, now, to ? std::optional<std::string>(Trim(*to)) : std::nullopt}},
                     [](std::string_view text, const std::vector<KeyChange>& keys, std::string* back) {
                       back->assign(text);
                       for (const KeyChange& key : keys) {
                         std::string out;
                         std::optional<std::string> found, put;
                         if (KeyRewritten(*back, key.key, [&](const std::optional<std::string>& value,
                                                              std::optional<std::string>* to) {
                               // A value another program wrote since is its change, which stays.
                               if (value == key.was || value != key.wrote) return false;
                               *to = key.was;
                               return true;
                             }, &out, &found, &put))
                           *back = std::move(out);
                       }
                       return true;
                     });
  TheCache().valid = false;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD ProfileSet(const char* key, const std::string& value) {
  if (!key || !*key) return ERROR_INVALID_PARAMETER;
  std::string k = key;
  if (k.find_first_of("=[]\r\n;") != std::string::npos || Trim(k) != k) return ERROR_INVALID_PARAMETER;
  if (value.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
  return RewriteKey(k, [&](const std::optional<std::string>&, std::optional<std::string>* to) {
    *to = value;
    return true;
  });
}

}  // namespace kvp
