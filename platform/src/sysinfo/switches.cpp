// The switches of the system profile and the values each takes. The same table decides what a change
// may write and what is taken from machine.ini, however the file came to hold it (an edit by hand, a root
// made by an older build): a value the platform cannot serve would otherwise be stored and then read as
// something else, or as nothing, by every program on the machine.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "kvplat/codepage.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"

namespace kvp {
namespace {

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
    if (strcasecmp(key.c_str(), s.key) == 0) return &s;
  return nullptr;
}

// A whole unsigned number as the profile reads one: decimal, or hexadecimal after 0x; at most 32 bits.
bool ParseDword(const std::string& v, unsigned long long* out) {
  bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  const char* digits = v.c_str() + (hex ? 2 : 0);
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(digits, &end, hex ? 16 : 10);
  if (*end != 0 || errno == ERANGE || n > 0xFFFFFFFFull) return false;
  *out = n;
  return true;
}

// Whether a name can be a user's or a computer's: the user's profile folder is named after it, so no
// character a file name cannot hold, no control character, and not "." or "..".
bool NameFits(const std::string& v, size_t maxChars) {
  if (v.empty() || v == "." || v == ".." || FromUtf8(v).size() > maxChars) return false;
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
  return v.back() != '.' && v.back() != ' ' && v.front() != ' ';
}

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
    case Kind::kText: return FromUtf8(v).size() <= s.max;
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
      return "a name that is not empty, of at most " + std::to_string(s.max) +
             " characters, without \\ / : * ? \" < > | or control characters";
    case Kind::kText: return "a text of at most " + std::to_string(s.max) + " characters";
  }
  return "";
}

}  // namespace

SwitchCheck ProfileCheckSwitch(const std::string& key, const std::string& value, std::string* name,
                               std::string* form) {
  const Switch* s = FindSwitch(key);
  if (!s) return SwitchCheck::kNoSwitch;
  if (name) *name = s->key;
  if (form) *form = FormOf(*s);
  return ValueFits(*s, value) ? SwitchCheck::kFits : SwitchCheck::kRefused;
}

std::string ProfileSwitchNames() {
  std::string all;
  for (const Switch& s : kSwitches) all += std::string(all.empty() ? "" : ", ") + s.key;
  return all;
}

}  // namespace kvp
