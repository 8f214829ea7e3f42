// The system profile: section [System] of <root>/machine.ini, parsed once and kept. The copy is reused
// while the root's system-profile counter (bumped by every ProfileSet of any process) is unchanged; once
// a second, and at the start of each call into a library (ProfileLookAgain), the file is read and its
// text compared with the text the copy was parsed from, so an edit made by other means is seen too,
// whatever the file's times say (a volume may keep them in whole seconds).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "../core/generation.h"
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

bool ParseNumber(const std::string& s, DWORD* out);

// A key's value as the file holds it, and its number when it reads as one: the switches are read as
// numbers on most calls of the platform, and are parsed once per parse of the file.
struct Value {
  std::string text;
  bool numeric = false;
  DWORD number = 0;
};

struct Cache {
  std::string path;
  bool valid = false;
  bool lookAgain = false;  // the next reader reads the file, whatever the time of the last look
  std::string text;        // what the keys were parsed from
  uint64_t generation = 0;  // the system-profile counter when the copy was made or last confirmed
  int64_t checkedMs = 0;    // when the file's identity was last compared
  std::map<std::string, Value, CaseLess> keys;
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

// The first line of a key in [System] decides; a value its switch refuses is set aside, so every reader
// takes its default instead.
void Parse(const std::string& text, Cache& c) {
  c.keys.clear();
  c.setAside.clear();
  std::map<std::string, bool, CaseLess> seen;
  std::istringstream in(text);
  std::string line;
  bool inSystem = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      inSystem = IsSystemSection(t);
      continue;
    }
    if (!inSystem) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string k = Trim(t.substr(0, eq));
    if (k.empty() || !seen.emplace(k, true).second) continue;
    std::string v = Trim(t.substr(eq + 1)), form;
    if (ProfileCheckSwitch(k, v, nullptr, &form) == SwitchCheck::kRefused) {
      c.setAside.push_back({k, v, form});
    } else {
      Value& value = c.keys[k];
      value.numeric = ParseNumber(v, &value.number);
      value.text = std::move(v);
    }
  }
}

// Brings the cache up to date with the file; the caller holds Mu().
void Refresh(Cache& c) {
  uint64_t generation = gen::Current(gen::kSystemProfile);
  int64_t nowMs = gen::CoarseNowMs();
  if (c.valid && !c.lookAgain && c.generation == generation && nowMs - c.checkedMs < gen::kOutsideCheckMs) return;
  std::string path = ProfilePath();
  c.generation = generation;
  c.checkedMs = nowMs;
  c.lookAgain = false;
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  if (f) ss << f.rdbuf();
  std::string text = ss.str();
  if (c.valid && c.path == path && c.text == text) return;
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

void ProfileLookAgain() {
  std::lock_guard<std::mutex> g(Mu());
  TheCache().lookAgain = true;
}

std::vector<ProfileSetAside> ProfileSetAsideValues() {
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  return c.setAside;
}

std::string ProfileGetString(const char* key, const std::string& def) {
  if (!key || !*key) return def;
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  auto it = c.keys.find(std::string_view(key));
  return it == c.keys.end() ? def : it->second.text;
}

DWORD ProfileGetInt(const char* key, DWORD def) {
  if (!key || !*key) return def;
  std::lock_guard<std::mutex> g(Mu());
  Cache& c = TheCache();
  Refresh(c);
  auto it = c.keys.find(std::string_view(key));
  return it != c.keys.end() && it->second.numeric ? it->second.number : def;
}

DWORD ProfileSet(const char* key, const std::string& value) {
  if (!key || !*key) return ERROR_INVALID_PARAMETER;
  std::string k = key;
  if (k.find_first_of("=[]\r\n;") != std::string::npos || Trim(k) != k) return ERROR_INVALID_PARAMETER;
  if (value.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(Mu());
  std::string path = ProfilePath();
  // Writers of other processes take turns, so two changes made at once both survive.
  struct FileLock {
    int fd;
    explicit FileLock(const std::string& p) : fd(open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
      if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~FileLock() {
      if (fd >= 0) close(fd);
    }
  } lock(path + ".lock");
  std::string text;
  {
    std::ifstream f(path, std::ios::binary);
    if (f) {
      std::stringstream ss;
      ss << f.rdbuf();
      text = ss.str();
    }
  }
  // Rewrites the file line by line, replacing the key inside [System] or adding it at the section's end.
  std::istringstream in(text);
  std::string line, out;
  bool inSystem = false, sawSystem = false, done = false;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      if (inSystem && !done) {
        out += k + "=" + value + "\n";
        done = true;
      }
      inSystem = IsSystemSection(t);
      sawSystem = sawSystem || inSystem;
    } else if (inSystem && !done && !t.empty() && t[0] != ';') {
      size_t eq = t.find('=');
      if (eq != std::string::npos && !CaseLess()(Trim(t.substr(0, eq)), k) && !CaseLess()(k, Trim(t.substr(0, eq)))) {
        out += k + "=" + value + "\n";
        done = true;
        continue;
      }
    }
    out += line + "\n";
  }
  if (!done) {
    if (!sawSystem) out += "[System]\n";
    out += k + "=" + value + "\n";
  }
  // Written aside and renamed into place (the write-failure switch consulted once); what a killed
  // writer left aside goes with the next write.
  if (DWORD err = store::WriteFileAtomic(path, out)) return err;
  TheCache().valid = false;
  gen::Bump(gen::kSystemProfile);
  return ERROR_SUCCESS;
}

}  // namespace kvp
