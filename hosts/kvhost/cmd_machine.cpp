// kvhost machine init [ROOT]: creates a machine root with its drives, registry, spooler and system profile.
// kvhost machine set KEY=VALUE...: changes switches of the system profile (user name, terminal-server
// mode, OS version and service pack), as an administrator or another user's log-on would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "command.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"

namespace {

int MachineInit(const std::string& root);

int RunMachineSet(const std::vector<std::string>& args) {
  if (args.size() < 2) return kvhost::UsageError(kvhost::Usage("machine"));
  // Every pair is checked before any is written: a refused line changes nothing.
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return kvhost::UsageError("expected KEY=VALUE, got: " + args[i]);
    std::string name, form;
    switch (kvp::ProfileCheckSwitch(args[i].substr(0, eq), args[i].substr(eq + 1), &name, &form)) {
      case kvp::SwitchCheck::kNoSwitch:
        return kvhost::UsageError("machine set: no switch '" + args[i].substr(0, eq) + "'; the switches are " +
                                  kvp::ProfileSwitchNames());
      case kvp::SwitchCheck::kRefused:
        return kvhost::UsageError("machine set: " + name + " takes " + form + ", not '" + args[i].substr(eq + 1) + "'");
      case kvp::SwitchCheck::kFits: break;
    }
    // The driver keeps each printer's settings under the printer's name in files of the machine's code
    // page: a code page that cannot hold a printer's name would leave that printer without its settings.
    if (name == "ACP") {
      const unsigned acp = unsigned(std::strtoul(args[i].substr(eq + 1).c_str(), nullptr, 0));
      for (const std::u16string& printer : kvp::SplListPrinters()) {
        const std::string text = kvp::ToUtf8(printer), outside = kvhost::CharactersOutside(text, acp);
        if (!outside.empty())
          return kvhost::UsageError("machine set: code page " + std::to_string(acp) + " cannot hold the name of the "
                                    "printer '" + text + "' (" + outside + "), under which the driver keeps its "
                                    "settings; remove or rename the printer first; nothing was written");
      }
    }
  }
  // A profile that is not read (past its bound, not a file) is not rewritten: its other lines would go.
  if (const std::string why = kvp::ProfileUnreadCause(); !why.empty())
    return kvhost::Failed("machine set: " + kvp::ProfilePath() + " is not read (" + why +
                          "); nothing was written: mend or remove the file first");
  // The switches are said once all are written: a failure part of the way is given back whole.
  std::string said;
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    std::string key;  // the switch's own spelling, whatever case the line gave
    kvp::ProfileCheckSwitch(args[i].substr(0, eq), args[i].substr(eq + 1), &key, nullptr);
    DWORD err = kvp::ProfileSet(key.c_str(), args[i].substr(eq + 1));
    if (err != ERROR_SUCCESS) return kvhost::Failed("cannot set " + key + " (" + kvhost::ErrorCause(err) + ")");
    said += key + "=" + args[i].substr(eq + 1) + "\n";
  }
  std::fputs(said.c_str(), stdout);
  return 0;
}

int RunMachine(const std::vector<std::string>& args) {
  // Both change the machine in one step: a failure part of the way changes nothing.
  if (!args.empty() && args[0] == "set") return kvhost::RunChanging([&] { return RunMachineSet(args); });
  if (args.empty() || args[0] != "init" || args.size() > 2) return kvhost::UsageError(kvhost::Usage("machine"));
  std::string root = args.size() == 2 ? args[1] : kvp::MachineRoot();
  kvp::SetMachineRoot(root);
  return kvhost::RunChanging([&] { return MachineInit(root); });
}

int MachineInit(const std::string& root) {
  if (int rc = kvhost::MakeMachineRoot(root)) return rc;
  kvp::SetMachineRoot(root);
  std::printf("machine root ready: %s\n", kvp::MachineRoot().c_str());
  return 0;
}

}  // namespace

KVHOST_COMMAND_ROOT("machine", RunMachine, kvhost::RootUse::kCreates);
