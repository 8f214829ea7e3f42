// kvhost machine init [ROOT]: creates a machine root with its drives, registry, spooler and system profile.
// kvhost machine set KEY=VALUE...: changes switches of the system profile (user name, terminal-server
// mode, OS version and service pack), as an administrator or another user's log-on would.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "command.h"
#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/codepage.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"

namespace {

// The switches of the system profile the platform reads, and the values each takes. A value is taken
// only when the platform can serve it: a code page it carries, a locale it knows, a display depth it
// draws, a number that fits the field the platform reads it into. Anything else would be stored and then
// read as something else (or as nothing) by every program on the machine.
enum class Kind { kFlag, kNumber, kSigned, kName, kText, kCodePage, kLocale, kDisplayBits };
struct Switch {
  const char* key;
  Kind kind;
  unsigned long long max = 0xFFFFFFFFull;  // kNumber: the largest value the platform's field holds
};
// The clock's offset may move it by up to a hundred years either way: the platform counts time in
// nanoseconds in 64 bits, and a larger offset would leave that range or the calendar of the file times.
constexpr long long kMaxClockOffsetMs = 36525LL * 24 * 3600 * 1000;
// The longest user name the system hands out, and the service-pack text the version record holds.
constexpr size_t kMaxUserName = UNLEN, kMaxComputerName = MAX_COMPUTERNAME_LENGTH, kMaxCsdVersion = 127;
constexpr Switch kSwitches[] = {
    {"Administrator", Kind::kFlag},
    {"TerminalServer", Kind::kFlag},
    {"FixedFonts", Kind::kFlag},
    {"Themes", Kind::kFlag},
    {"ACP", Kind::kCodePage},
    {"OEMCP", Kind::kCodePage},
    {"OSMajor", Kind::kNumber},
    {"OSMinor", Kind::kNumber},
    {"OSBuild", Kind::kNumber},
    {"PlatformId", Kind::kNumber, VER_PLATFORM_WIN32_NT},
    {"ProductType", Kind::kNumber, 0xFF},
    {"ServicePackMajor", Kind::kNumber, 0xFFFF},
    {"ServicePackMinor", Kind::kNumber, 0xFFFF},
    {"SystemLocale", Kind::kLocale},
    {"UserLocale", Kind::kLocale},
    {"UILanguage", Kind::kLocale},
    {"DisplayBits", Kind::kDisplayBits},
    {"ClockOffsetMs", Kind::kSigned},
    {"UserName", Kind::kName, kMaxUserName},
    {"ComputerName", Kind::kName, kMaxComputerName},
    {"CSDVersion", Kind::kText, kMaxCsdVersion},
};

const Switch* FindSwitch(const std::string& key) {
  for (const Switch& s : kSwitches)
    if (key == s.key) return &s;
  return nullptr;
}

// A whole unsigned number, decimal or 0x-hexadecimal, that fits 32 bits.
bool ParseDword(const std::string& v, unsigned long long* out) {
  if (v.empty() || v[0] == '-' || v[0] == '+' || std::isspace(static_cast<unsigned char>(v[0]))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(v.c_str(), &end, 0);
  if (*end != 0 || errno == ERANGE || n > 0xFFFFFFFFull) return false;
  *out = n;
  return true;
}

// Whether a name can be a user's or a computer's: the user's profile folder is named after it, so no
// character a file name cannot hold, no control character, and not "." or "..".
bool NameFits(const std::string& v, size_t maxChars) {
  if (v.empty() || v == "." || v == ".." || kvp::FromUtf8(v).size() > maxChars) return false;
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
  return v.back() != '.' && v.back() != ' ' && v.front() != ' ';
}

// Whether a value has the form its switch takes and the platform can serve it.
bool ValueFits(const Switch& s, const std::string& v) {
  unsigned long long n = 0;
  switch (s.kind) {
    case Kind::kFlag: return v == "0" || v == "1";
    case Kind::kNumber: return ParseDword(v, &n) && n <= s.max;
    case Kind::kCodePage: return ParseDword(v, &n) && IsValidCodePage(UINT(n));
    case Kind::kLocale: return ParseDword(v, &n) && n <= 0xFFFF && IsValidLocale(LCID(n), 0);
    case Kind::kDisplayBits: return v == "8" || v == "32";
    case Kind::kSigned: {
      if (v.empty() || std::isspace(static_cast<unsigned char>(v[0]))) return false;
      char* end = nullptr;
      errno = 0;
      long long ms = std::strtoll(v.c_str(), &end, 10);
      return *end == 0 && errno != ERANGE && ms >= -kMaxClockOffsetMs && ms <= kMaxClockOffsetMs;
    }
    case Kind::kName: return NameFits(v, size_t(s.max));
    case Kind::kText: return kvp::FromUtf8(v).size() <= s.max;
  }
  return false;
}

std::string FormOf(const Switch& s) {
  switch (s.kind) {
    case Kind::kFlag: return "0 or 1";
    case Kind::kNumber: return "a number from 0 to " + std::to_string(s.max);
    case Kind::kCodePage: return "a code page this machine carries (such as 1252, 932, 936, 1250 or 437)";
    case Kind::kLocale: return "a locale this machine knows (such as 0x0409, 0x0411 or 0x0407)";
    case Kind::kDisplayBits: return "8 (a palette display) or 32, the depths this machine draws";
    case Kind::kSigned:
      return "a whole number of milliseconds from -" + std::to_string(kMaxClockOffsetMs) + " to " +
             std::to_string(kMaxClockOffsetMs) + " (a hundred years)";
    case Kind::kName:
      return "a name that is not empty, of at most " + std::to_string(s.max) + " characters, without \\ / : * ? \" < > | or control characters";
    case Kind::kText: return "a text of at most " + std::to_string(s.max) + " characters";
  }
  return "";
}

std::string KnownKeys() {
  std::string all;
  for (const Switch& s : kSwitches) all += std::string(all.empty() ? "" : ", ") + s.key;
  return all;
}

int RunMachineSet(const std::vector<std::string>& args) {
  if (args.size() < 2) return kvhost::UsageError(kvhost::Usage("machine"));
  // Every pair is checked before any is written: a refused line changes nothing.
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return kvhost::UsageError("expected KEY=VALUE, got: " + args[i]);
    const Switch* s = FindSwitch(args[i].substr(0, eq));
    if (!s)
      return kvhost::UsageError("machine set: no switch '" + args[i].substr(0, eq) + "'; the switches are " + KnownKeys());
    if (!ValueFits(*s, args[i].substr(eq + 1)))
      return kvhost::UsageError("machine set: " + std::string(s->key) + " takes " + FormOf(*s) + ", not '" +
                                args[i].substr(eq + 1) + "'");
  }
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    std::string key = args[i].substr(0, eq);
    DWORD err = kvp::ProfileSet(key.c_str(), args[i].substr(eq + 1));
    if (err != ERROR_SUCCESS) return kvhost::Failed("cannot set " + key + " (" + kvhost::ErrorCause(err) + ")");
    std::printf("%s\n", args[i].c_str());
  }
  return 0;
}

int RunMachine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "set") return RunMachineSet(args);
  if (args.empty() || args[0] != "init" || args.size() > 2) return kvhost::UsageError(kvhost::Usage("machine"));
  std::string root = args.size() == 2 ? args[1] : kvp::MachineRoot();
  std::error_code ec;
  if (std::filesystem::exists(root, ec) && !std::filesystem::is_directory(root, ec))
    return kvhost::Failed("cannot create the machine root " + root + ": a file of that name is in the way");
  DWORD err = kvp::InitMachineRoot(root);
  if (err != ERROR_SUCCESS)
    return kvhost::Failed("cannot create the machine root " + root + " (" + kvhost::ErrorCause(err) + ")");
  kvp::SetMachineRoot(root);
  std::printf("machine root ready: %s\n", kvp::MachineRoot().c_str());
  return 0;
}

}  // namespace

KVHOST_COMMAND_ROOT("machine", RunMachine, kvhost::RootUse::kCreates);
