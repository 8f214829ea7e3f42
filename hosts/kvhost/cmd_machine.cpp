// kvhost machine init [ROOT]: creates a machine root with its drives, registry, spooler and system profile.
// kvhost machine set KEY=VALUE...: changes switches of the system profile (user name, terminal-server
// mode, OS version and service pack), as an administrator or another user's log-on would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "command.h"
#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"

namespace {

// The switches of the system profile the platform reads, and the values each takes.
enum class Kind { kFlag, kNumber, kSigned, kName, kText };
struct Switch {
  const char* key;
  Kind kind;
};
constexpr Switch kSwitches[] = {
    {"Administrator", Kind::kFlag},     {"TerminalServer", Kind::kFlag},    {"FixedFonts", Kind::kFlag},
    {"Themes", Kind::kFlag},            {"ACP", Kind::kNumber},             {"OEMCP", Kind::kNumber},
    {"OSMajor", Kind::kNumber},         {"OSMinor", Kind::kNumber},         {"OSBuild", Kind::kNumber},
    {"PlatformId", Kind::kNumber},      {"ProductType", Kind::kNumber},     {"ServicePackMajor", Kind::kNumber},
    {"ServicePackMinor", Kind::kNumber}, {"SystemLocale", Kind::kNumber},   {"UserLocale", Kind::kNumber},
    {"UILanguage", Kind::kNumber},      {"DisplayBits", Kind::kNumber},     {"ClockOffsetMs", Kind::kSigned},
    {"UserName", Kind::kName},          {"ComputerName", Kind::kName},      {"CSDVersion", Kind::kText},
};

const Switch* FindSwitch(const std::string& key) {
  for (const Switch& s : kSwitches)
    if (key == s.key) return &s;
  return nullptr;
}

// Whether a value has the form its switch takes (numbers decimal or 0x-hexadecimal).
bool ValueFits(Kind kind, const std::string& v) {
  char* end = nullptr;
  switch (kind) {
    case Kind::kFlag: return v == "0" || v == "1";
    case Kind::kNumber:
      if (v.empty() || v[0] == '-' || v[0] == '+') return false;
      std::strtoul(v.c_str(), &end, 0);
      return *end == 0;
    case Kind::kSigned:
      if (v.empty()) return false;
      std::strtoll(v.c_str(), &end, 10);
      return *end == 0;
    case Kind::kName: return !v.empty();
    case Kind::kText: return true;
  }
  return false;
}

const char* FormOf(Kind kind) {
  switch (kind) {
    case Kind::kFlag: return "0 or 1";
    case Kind::kNumber: return "a number";
    case Kind::kSigned: return "a whole number of milliseconds";
    case Kind::kName: return "a name that is not empty";
    case Kind::kText: return "a text";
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
    if (!ValueFits(s->kind, args[i].substr(eq + 1)))
      return kvhost::UsageError("machine set: " + std::string(s->key) + " takes " + FormOf(s->kind) + ", not '" +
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
