// kvhost commands register themselves: one file per command, each with a static KvCommand.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shown.h"

#include "host_io.h"

namespace dfc {
struct COMPILE_RECORD;
}

namespace kvsetup {
struct Request;
}

namespace kvhost {

// Exit codes of every command: done, failed (the message says why), or the command line is wrong.
enum : int { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

using CommandFn = int (*)(const std::vector<std::string>& args);

// Whether a command works on an existing machine root. Only the commands that create one may run on a
// folder that is not a machine root yet; commands that never touch the root skip the test. kExisting is
// tested before the command runs; kChecksItself commands call CheckRoot once their command line is read,
// so a wrong command line is reported as one even on a folder that is no root.
enum class RootUse { kExisting, kCreates, kNone, kChecksItself };

// A command's usage, options and exit codes are its section of the manual docs/kvhost.md, built in.
struct Command {
  const char* name;     // first word on the command line ("machine", "printer", ...)
  CommandFn run;        // receives the words after the name; returns the exit code
  RootUse root = RootUse::kExisting;
};

// Runs `run`, a command that changes the machine root, as one step: every file and folder of the root it
// changes is kept as it was (kvplat/changes.h), and a command that fails gives every change back before it
// answers, so that it has changed nothing; it says so when it had changed something, and names what
// could not be given back. Answers run's exit code. A command that failed (kExitFailed) without changing
// anything says `unchanged` when given.
[[nodiscard]] int RunChanging(const std::function<int()>& run, const char* unchanged = nullptr);

// Registers a command; returns true so it can initialise a static.
bool Register(const Command& c);

// Options shared by all commands: --root DIR selects the machine root before the command runs.
const std::string& RootOption();

// kExitDone when the current root is a machine root; otherwise says so (and how to make one) and
// returns kExitFailed.
int CheckRoot();

// Makes the folders and default files of a machine root at `root` (kept where they are): kExitDone, or
// "cannot create the machine root ROOT ..." with the cause printed and kExitFailed. A file in the way of
// the root or of one of its folders is named.
int MakeMachineRoot(const std::string& root);

// Prints "kvhost: <text>" on standard error and returns kExitFailed / kExitUsage.
int Failed(const std::string& text);
namespace input {
struct Script;
}
// Reads and parses a UI input script (nothing for an empty name): kExitDone, or the failure printed and
// kExitFailed.
int LoadUiScript(const std::string& file, input::Script* out);
// Refuses (RefuseOutputOverInput) an output of a UI command, or a picture its script writes into the
// command's picture folder `pictureFolder`, that is the script file itself.
int RefuseScriptOverwrite(const std::string& command, const std::string& scriptFile, const input::Script& script,
                          const std::string& pictureFolder, std::vector<std::string> outputs);
// Opens a printer with the most the user may have, as the printers folder and the sheets' callers do:
// full access for an administrator, read access for another user (who still opens every sheet).
// kExitDone, or the cause in words ("no printer ...", "access denied ...") printed and kExitFailed.
int OpenPrinterAsUser(const std::string& name, void** printer);
int UsageError(const std::string& text);
// "usage: " and the synopsis lines of a command's section of the manual, for a usage error.
std::string Usage(const char* command);
// "error N: <the cause in words>" for a platform error code ("error N" for one without words). A damaged
// registry file, a spooler record of a driver that cannot be read and a file where a folder of the root
// should be are named with their paths and remedies, when the platform met them and they are still so.
std::string ErrorCause(unsigned long error);
// The same for a call on a printer: a spooler record of the printer that cannot be read (damaged, cut
// short, past its bound) is named with its path and how to make the printer anew.
std::string PrinterErrorCause(const std::string& printerName, unsigned long error);
// The words of a spooler record of a printer that cannot be read (its host path, and why in the spooler's
// words), with what to do: the reader's right for a record this user may not read, else the printer made
// anew. The printer is named when known ("" for a record found by its file alone).
std::string UnreadablePrinterRecord(const std::string& printerName, const std::string& path, const std::string& fault);
// The same for a call of a printer's driver: a damaged or missing driver data file, one the user may not
// read (the call denied access), or a library of the driver that cannot be loaded (the graphics library
// for a job, else the interface library), is named with its path and what to do about it; any other cause
// in the words of PrinterErrorCause (a spooler record of the printer that cannot be read is named).
enum class DriverPart { kInterface, kGraphics };
std::string DriverErrorCause(const std::string& printerName, unsigned long error,
                             DriverPart part = DriverPart::kInterface);
// " (<DriverErrorCause>)" after a refusal of a library that answers no error of its own, when the last
// error says a file of the driver is damaged, or when the driver's data file is not there at all (or, the
// call denied access, the user may not read it), or when it is the error of a spooler record of the driver
// that cannot be read or of a file in a folder's place, met and still so; "" for any other error (which may
// be left from an earlier call and would mislead).
std::string RefusalCause(const std::string& printerName, unsigned long error);
// Why the printer's driver INI cannot be read, in words naming the file; "" when it reads or is not there
// (or the printer cannot be opened). Every read of it answers the driver's defaults meanwhile.
std::string DriverIniFault(const std::string& printerName);

// The machine path of the data file a printer's driver names; "" when the printer or its driver cannot be
// read.
std::string DriverDataFile(const std::string& printerName);

// The characters of a UTF-8 text that the code page `codePage` cannot hold, joined by ", " (at most five,
// then "..."); "" when it holds them all. The driver keeps a printer's settings under the printer's name in
// files of the machine's ANSI code page, which must hold the name.
std::string CharactersOutside(const std::string& text, unsigned codePage);

// The name of a printer as the driver API's libraries take it from an outside program: text of the machine's
// code page. False, with "REFUSED on 'NAME': its name holds characters the machine's code page (N) cannot
// hold (...)" in *error, for a name the code page cannot hold; the library is then not to be called.
bool ApiPrinterName(const std::string& printerName, const std::string& refused, std::string* ansiName,
                    std::string* error);
// " (<the cause>)" of an open of a driver-API library that refused with `why` as its last error, in the
// words of DriverErrorCause; RefusalCause's when it answered no error of its own.
std::string ApiOpenRefusalCause(const std::string& printerName, unsigned long why);

// What is wrong with the record set-up keeps beside a driver data file (a machine path) of the printer
// ("missing", "a folder", "damaged"), with the record's machine path in *record; "" when it reads as a
// record, or when it is not there for a printer set-up never recorded (whose file goes without one).
std::string RecordFault(const std::string& printerName, const std::string& data, std::string* record);

// The host path of a path given on the command line: a "C:\..." machine path is mapped onto the
// current root (false when it cannot be), any other path is taken as it is.
bool HostPathOf(const std::string& path, std::string* host);

// Whether a file can be written at a path the command line gives (a host path or a "C:\..." machine
// path): false with "cannot write PATH: <why>" in *error for a folder or a missing parent folder.
bool WritableFile(const std::string& path, std::string* error);

// Writes an output file the command line names (a host path or a "C:\\..." machine path) whole, replacing
// what was there: false with "cannot write PATH: <why>" in *error, the system's own cause included.
[[nodiscard]] bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, std::string* error);

// Refuses an output that is the same file as one of the inputs (same device and inode, links followed,
// "C:\..." machine paths mapped), as cp does: "COMMAND: 'OUT' and 'IN' are the same file ..." printed
// and kExitUsage. The machine root's own files (its profile machine.ini, and what the spooler's, the
// registry's, the locks', the system and driver folders and the driver's data folder hold) are inputs of
// every command that opens a printer, and are refused the same way, existing or not, wherever the write
// of the name would land: "COMMAND: 'OUT' is one of the machine root's own files (...)"; `rootFiles`
// false leaves them to the caller (a data file's compiled image beside it). kExitDone otherwise, also
// when the output does not exist yet or an input is empty.
int RefuseOutputOverInput(const std::string& command, const std::string& out, const std::vector<std::string>& inputs,
                          bool rootFiles = true);
// The same for a line of calls (`api`, `exc`): every value after "--out" is checked against every value
// after `inputWord` ("merge", "base") before any call runs, since a later call's output would destroy what
// an earlier one read and an earlier one's would hand a later call the command's own output as its input.
int RefuseLineOutputsOverInputs(const std::string& command, const std::vector<std::string>& args,
                                const std::string& inputWord);

// The most each kind of input may hold, far above any a user makes; each command's section of the
// manual states the bound of what it reads.
inline constexpr kvio::Bound kDataFileInput{"a driver data file or compiled image", uint64_t(64) << 20};
inline constexpr kvio::Bound kPageScriptInput{"a page script", uint64_t(64) << 20};
inline constexpr kvio::Bound kInputScriptInput{"an input script", uint64_t(1) << 20};
inline constexpr kvio::Bound kReplyInput{"a printer reply", uint64_t(1) << 20};
inline constexpr kvio::Bound kSetLinesInput{"a file of SET lines", uint64_t(1) << 20};

// Reads a whole file given by a host path (or a "C:\..." machine path on the current root) as it comes,
// refusing it past `bound` before or while reading; false with "cannot read PATH: <why>" (or "PATH is
// empty") in *error.
bool ReadHostFile(const std::string& path, const kvio::Bound& bound, std::string* bytes, std::string* error);

// The largest DEVMODE file taken: the most a DEVMODE's dmSize and dmDriverExtra (16 bits each) can name.
constexpr size_t kMaxDevmodeFileBytes = 65535 + 65535;
// Reads a DEVMODE file (a host path or a "C:\..." machine path): exactly one whole DEVMODE, its header
// there, dmSize at least the header and dmSize + dmDriverExtra its length, at most kMaxDevmodeFileBytes
// (a larger file is refused before it is read). A whole narrow-character (ANSI) DEVMODE, as `exc ... devmode
// --out` writes it, is taken in its wide form, its names through the machine's code page. False with
// "cannot read PATH: ..." or "PATH is not a whole DEVMODE: ..." in *error.
bool ReadDevmodeFile(const std::string& path, std::vector<unsigned char>* dm, std::string* error);
// Why the driver reads no DEVMODE of a whole DEVMODE file's bytes (ReadDevmodeFile's), in words: "PATH is no
// DEVMODE this driver reads: its dmSize N is no DEVMODE version's public size (...)"; "" when the driver takes
// it in (StgIsKnownFormatDevmode: the judgement of document properties, the conversion and the API merge).
std::string DevmodeNotRead(const std::string& path, const std::vector<unsigned char>& dm);

// Refuses bytes that are no driver data file (a compiled image, binary data, a text without a statement)
// with the reason naming `path`; kExitDone when they may be compiled.
int RefuseNonDataFile(const std::string& path, const std::string& bytes);
// Refuses a driver data file whose rules repeat a number (or an alias) of their kind, or give a setting a
// second Exclusive row, which the driver refuses: "PATH:LINE: ..." naming the first such statement;
// kExitDone when there is none.
int RefuseRepeatedRules(const std::string& path, const std::string& bytes);
// The same over the record already parsed from `bytes`.
int RefuseRepeatedRules(const std::string& path, const std::string& bytes, const dfc::COMPILE_RECORD* rec);

// The path of a printer's settings-and-constraints library (the driver folder and the model INI's name
// for it); false with a message in *error.
bool SettingsLibraryPath(const std::string& printerName, std::u16string* path, std::string* error);

// The folder of the built modules beside kvhost ("<build>/bin/kvhost" -> "<build>/modules").
std::string ModuleFolder();
// Installs the driver set from that folder through the one installation path and prints each step;
// returns the exit code (cmd_setup.cpp).
[[nodiscard]] int InstallDriverSet(kvsetup::Request q);

// The document sheet (DocumentPropertiesW with a prompt) and the device sheet (PrinterProperties) of a
// printer, driven by an input script: args are PRINTER [--script FILE] [--out FILE] [--png-dir DIR].
int RunDocumentSheet(const std::vector<std::string>& args);
int RunDeviceSheet(const std::vector<std::string>& args);
// kvhost ui dialog: one driver dialog through the sub-dialog launcher.
int RunDialogCommand(const std::vector<std::string>& args);
// The model's dialogs, each with the sheets of the printer that offer it ("document", "device", or "-").
int ListOfferedDialogs(const std::string& printerName);
// kvhost printer lists: the stored lists of a printer's driver INI.
int RunPrinterLists(const std::string& printerName);
// The sheet arguments of a command that names the picture folder --pictures: PRINTER first, --pictures
// as --png-dir, `drop` left out.
std::vector<std::string> SheetArguments(const std::string& printer, const std::vector<std::string>& rest,
                                        const std::string& drop);

}  // namespace kvhost

#define KVHOST_CONCAT2(a, b) a##b
#define KVHOST_CONCAT(a, b) KVHOST_CONCAT2(a, b)
#define KVHOST_COMMAND(name, fn) \
  static const bool KVHOST_CONCAT(kvhost_reg_, __LINE__) = ::kvhost::Register({name, fn})
#define KVHOST_COMMAND_ROOT(name, fn, rootUse) \
  static const bool KVHOST_CONCAT(kvhost_reg_, __LINE__) = ::kvhost::Register({name, fn, rootUse})
