// An operator's commands that change the machine (printer add, setup, printer remove, printer convert,
// machine set), each met with every failure it can meet: a host path or a relative path where a machine
// path is due, a missing file, a name that exists or does not, a name the machine's code page cannot hold,
// a damaged record of the data file, a full disk and a read-only root. Afterwards the machine root's files
// are byte for byte as before, or the command answered success and named what it changed; and the words
// name the cause.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Outcome;
using kvtest::Quote;
using kvtest::Shell;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";

using kvtest::ReadAll;

using kvtest::PictureDifferences;
using kvtest::PictureOfRoot;

// The first line of a command's answer that names a change as made ("installed: ...", "written: ..."),
// or "".
std::string NamedDone(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    for (const char* done : {"installed: ", "driver registered: ", "printer added: ", "printer upgraded: ", "written: ",
                             "printed job "})
      if (line.rfind(done, 0) == 0) return line;
  return "";
}

// A root's picture without what a failed job leaves: the machine's job counter, the jobs and next job id in
// the printers' records, and the spool folder of the jobs' output (the folder alone: a job's spool file in
// it still counts).
kvtest::RootPicture WithoutJobs(kvtest::RootPicture picture) {
  picture.erase("spool/jobs.txt");
  picture.erase("spool/output");
  for (auto& [path, bytes] : picture) {
    if (path.rfind("spool/printers/", 0) != 0) continue;
    std::istringstream lines(bytes);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Job", 0) != 0 && line.rfind("NextJobId=", 0) != 0) kept += line + "\n";
    bytes = kept;
  }
  return picture;
}

// The jobs the printers' records hold without the document settings they print with ("PRINTER job N"),
// one a line: a job is stored with its settings or not at all.
std::string JobsWithoutSettings(const kvtest::RootPicture& picture) {
  std::string found;
  for (const auto& [path, bytes] : picture) {
    if (path.rfind("spool/printers/", 0) != 0) continue;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Job=", 0) == 0) {
        const std::string id = line.substr(4, line.find('|') - 4);
        if (bytes.find("\nJobDevMode=" + id + "|") == std::string::npos) found += path + " job " + id + "\n";
      }
  }
  return found;
}

class OperatorCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();
    root_ = new std::string(dir_->path() + "/machine");
    setup_ = Shell(kKvhost + " setup --root " + Quote(*root_)).code;
    // A data file of one's own: a changed copy of the model's, beside the root and on its drive C:.
    std::string own = ReadAll(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + "*% the operator's own\n";
    std::ofstream(dir_->path() + "/own.dat", std::ios::binary) << own;
    fs::create_directories(*root_ + "/c/data");
    std::ofstream(*root_ + "/c/data/own.dat", std::ios::binary) << own;
  }
  static void TearDownTestSuite() {
    delete root_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(setup_, 0) << "kvhost setup failed"; }

  static std::string Tmp() { return dir_->path(); }
  static std::string Record() { return *root_ + "/c/Windows/System32/spool/drivers/x64/3/kvdrvdat.SUM"; }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static int setup_;
};
kvtest::TempRoot* OperatorCommands::dir_ = nullptr;
std::string* OperatorCommands::root_ = nullptr;
int OperatorCommands::setup_ = -1;

// Every command against every failure it can meet: a command refused (exit 1 or 2) leaves the root's
// files as they were, however far it had come (a full disk from its n-th write on); one that succeeds
// names what it changed. The words of each name the cause.
TEST_F(OperatorCommands, AFailedCommandChangedNothingAndEveryCauseIsNamed) {
  const std::string root = *root_, tmp = Tmp(), p = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  // The root is read-only to its user: the superuser writes whatever the permissions say, so the commands
  // then run as an unprivileged user.
  std::string unprivileged;
  bool readOnlyRuns = true;
  if (geteuid() == 0) {
    readOnlyRuns = Shell("command -v setpriv").code == 0;
    unprivileged = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (fs::path d = root; d.has_relative_path() && d != fs::path(tmp).parent_path(); d = d.parent_path())
      fs::permissions(d, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    readOnlyRuns = readOnlyRuns && Shell(unprivileged + kKvhost + " --help").code == 0;
  }
  auto damagedRecord = [&] { std::ofstream(Record(), std::ios::binary | std::ios::trunc) << std::string(16, 'Z'); };
  auto lostRecord = [&] { fs::remove(Record()); };
  // The machine's registry file cut mid-line, or holding bytes that are no hive's, or a folder in its place.
  const std::string hive = root + "/registry/HKLM.txt";
  auto cutHive = [&] {
    const std::string was = ReadAll(hive);
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << was.substr(0, was.find("\"LogFileDirectory") + 10);
  };
  auto garbageHive = [&] { std::ofstream(hive, std::ios::binary | std::ios::trunc) << std::string("\x01\xfe[\x00\x7f", 5); };
  auto folderHive = [&] {
    fs::remove(hive);
    fs::create_directory(hive);
  };
  // The spooler's record of the driver cut short, or with a line that reads as no driver record's.
  const std::string driverRecord = root + "/spool/drivers/KAVRO LUMETA QT M8350 ZARN.drv";
  auto cutDriverRecord = [&] {
    const std::string was = ReadAll(driverRecord);
    std::ofstream(driverRecord, std::ios::binary | std::ios::trunc) << was.substr(0, 200);
  };
  auto damagedDriverLine = [&] {
    std::string was = ReadAll(driverRecord);
    was.replace(was.find("Version=3"), 9, "Version=x");
    std::ofstream(driverRecord, std::ios::binary | std::ios::trunc) << was;
  };
  const std::string cutDriver = "the spooler's record of the driver 'KAVRO Lumeta QT M8350 ZARN', " + driverRecord +
                                ", cannot be read: it is cut short (its last line, \"End\", is missing); run kvhost "
                                "setup, which registers the driver anew (its printers and their settings are kept)";
  // A file where a folder the root needs should be; the sync folder, which a root image leaves alone, is
  // put back by the case itself.
  auto fileInPlaceOf = [&](const std::string& folder) {
    return [&root, folder] {
      fs::remove_all(root + "/" + folder);
      std::ofstream(root + "/" + folder) << "x\n";
    };
  };
  auto inTheWay = [&](const std::string& folder) {
    return "the file " + root + "/" + folder + " is in the way of a folder the root needs; move or remove it";
  };
  // A file of the root the user may not read (the commands run as the unprivileged user), and given back.
  const std::string driverFolder = root + "/c/Windows/System32/spool/drivers/x64/3/";
  const std::string printerRecord = root + "/spool/printers/KAVRO LUMETA QT M8350 ZARN.prn";
  auto unreadable = [&](const std::string& path) {
    return [&root, path] {
      Shell("chmod -R a+rX " + Quote(root));
      fs::permissions(path, fs::perms::none);
    };
  };
  auto readable = [&](const std::string& path) {
    return [path] { fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read); };
  };
  // A printer whose name the machine's code page holds, and the code page changed behind kvhost's back to
  // one that does not hold it.
  auto addPlotter = [&] { Shell(kKvhost + " --root " + Quote(root) + " printer add 'Plotter ñ' --driver " + p); };
  auto plotterOn932 = [&] {
    addPlotter();
    std::string ini = ReadAll(root + "/machine.ini");
    ini.replace(ini.find("ACP=1252"), 8, "ACP=932");
    std::ofstream(root + "/machine.ini", std::ios::binary | std::ios::trunc) << ini;
  };
  const std::string scripts = std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/";
  // A pipe, a link to a device that never ends, or a link to nothing in the place of a file of the root;
  // the file is put back by the case, as a root image would write into the pipe or the device.
  const std::string modelIni = driverFolder + "kvdrvmod.ini";
  auto notAFile = [&](const std::string& path, const std::string& kind) {
    return [path, kind] {
      fs::remove(path);
      if (kind == "pipe") mkfifo(path.c_str(), 0644);
      else fs::create_symlink(kind == "device" ? fs::path("/dev/zero") : fs::path(path + ".gone"), path);
    };
  };
  auto fileBack = [&](const std::string& path) {
    return [path, bytes = ReadAll(path)] {
      fs::remove(path);
      std::ofstream(path, std::ios::binary) << bytes;
    };
  };
  // A link in the place of a file of the root that points out of the root, to nothing; and the words of a
  // write refused at it. The file is put back by the case (fileBack), as a root image would write through
  // the link.
  const std::string away = tmp + "/away";
  auto awayOf = [away](const std::string& path) { return away + "/" + fs::path(path).filename().string(); };
  auto linkAway = [awayOf, away](const std::string& path) {
    return [path, awayOf, away] {
      fs::create_directories(away);
      fs::remove(path);
      fs::create_symlink(awayOf(path), path);
    };
  };
  auto linkWords = [awayOf](const std::string& path) {
    return "the link " + path + " points to " + awayOf(path) + ", which is not there; remove the link or put its file back";
  };
  auto linkGone = [](const std::string& path) { return [path] { fs::remove(path); }; };
  // The same for a folder of the root, kept aside meanwhile and put back by the case.
  auto folderLinkedAway = [awayOf, away](const std::string& path) {
    return [path, awayOf, away] {
      fs::create_directories(away);
      fs::rename(path, path + ".aside");
      fs::create_symlink(awayOf(path), path);
    };
  };
  auto folderBack = [](const std::string& path) {
    return [path] {
      fs::remove(path);
      fs::rename(path + ".aside", path);
    };
  };
  const std::string jobsFile = root + "/spool/jobs.txt", machineIni = root + "/machine.ini";
  const std::string secondRecord = root + "/spool/printers/SECOND.prn";
  const std::string modelRecord = root + "/spool/printers/KAVRO LUMETA QT M8350 ZARN.prn";
  const std::string recordLink = "it is a link to " + awayOf(modelRecord) + ", which is not there";
  // An output named as one of the root's own files, and the words that refuse it: the file where the write
  // would land, and the folder of the root's own that holds it.
  const std::string real = fs::canonical(root).string();
  auto ownWords = [real](const std::string& file, const std::string& folder, const std::string& holds) {
    return "is one of the machine root's own files (" + real + "/" + file + ", in " + real + "/" + folder + " (" +
           holds + ")); writing the output there would destroy it";
  };
  const std::string spoolWords = "the spooler's records and job files";
  const std::string recordFile = "spool/printers/KAVRO LUMETA QT M8350 ZARN.prn";
  auto linkTo = [](const std::string& to, const std::string& link) {
    return [to, link] { fs::create_symlink(to, link); };
  };
  std::ofstream(tmp + "/shoots-hive.txt") << "picture " << hive << "\nok\n";
  enum Failure { kHostPath, kRelativePath, kMissingFile, kExistingName, kNameOutsideCodePage, kDamagedRecord,
                 kFullDisk, kFailedWrite, kReadOnlyRoot, kDamagedRegistry, kDamagedDriverRecord, kFileInTheWay,
                 kUnreadableFile, kNotAFile, kLinkToNothing, kRootFileAsOutput, kBufferTooSmall };
  const char* const kFailures[] = {"host path", "relative path", "missing file", "existing name",
                                   "name outside the code page", "damaged record", "full disk", "a failed write",
                                   "read-only root", "damaged registry file", "damaged driver record",
                                   "file in the way of a folder", "a file the user may not read",
                                   "no file in a file's place", "a link to nothing out of the root",
                                   "an output among the root's own files", "a buffer too small"};
  constexpr int kEither = -1;  // refused (exit 1) or done, as far as the full disk lets the command come
  const struct Case {
    Failure failure;
    std::string args;
    int code;
    std::string says;                 // the cause in words (refused), or the change named (done)
    std::string saysDone = "";        // kEither: the change named when the command gets through
    std::function<void()> arrange = nullptr;
    std::string env = "";             // KV_FAIL_WRITES_FROM=N: the disk is full from the N-th write on;
                                      // KV_FAIL_WRITE_AT=N: the N-th write fails
    std::string cwd = "";             // the folder the command runs in
    std::function<void()> undo = nullptr;  // puts back what a root image does not
    bool recordsJob = false;  // a print that fails after its job began records the job, failed, in the queue
    std::string outside = "";  // a place out of the root a link points to, which no command may make
    std::string keeps = "";    // a file of the root the failed command keeps, and names in its words
  } cases[] = {
      // printer add
      {kHostPath, "printer add Own --driver " + p + " --data " + Quote(tmp + "/own.dat"), 2,
       "--data takes the data file's path on the machine (such as C:\\data\\own.dat), and " + tmp +
           "/own.dat is not on the machine root"},
      {kRelativePath, "printer add Own --driver " + p + " --data own.dat", 2,
       "and own.dat is not on the machine root", "", nullptr, "", tmp},
      {kRelativePath, "printer add Own --driver " + p + " --data data/own.dat", 0,
       "the driver data file data/own.dat is C:\\data\\own.dat on the machine", "", nullptr, "", root + "/c"},
      {kMissingFile, "printer add Own --driver " + p + " --data 'C:\\data\\none.dat'", 1,
       "the driver data file C:\\data\\none.dat does not exist; nothing was installed"},
      {kExistingName, "printer add " + p + " --driver " + p, 1, "(error 1802: the printer already exists)"},
      {kExistingName, "printer add " + p + " --driver " + p + " --data 'C:\\data\\own.dat'", 1,
       "a printer of that name exists (error 1802: the printer already exists); nothing was installed"},
      {kNameOutsideCodePage, "printer add 'Plotter 日本' --driver " + p, 2,
       "the name 'Plotter 日本' holds characters the machine's code page (1252) cannot hold (日, 本)"},
      {kNameOutsideCodePage, "printer add 'Plotter é̃' --driver " + p, 2, "code page (1252) cannot hold (\u0303)"},
      {kNameOutsideCodePage, "printer add 'طابعة' --driver " + p, 2, "code page (1252) cannot hold (ط, ا, ب, ع, ة)"},
      {kNameOutsideCodePage, "printer add 'Plotter 🖨' --driver " + p + " --data 'C:\\data\\own.dat'", 2,
       "code page (1252) cannot hold (🖨)"},
      {kDamagedRecord, "printer add Second --driver " + p, 1,
       "kvdrvdat.SUM of the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat (its length "
       "and digest, kept by set-up) is damaged, so the data file cannot be told whole; run kvhost setup",
       "", damagedRecord},
      {kDamagedRecord, "printer add Second --driver " + p, 1, "(its length and digest, kept by set-up) is missing",
       "", lostRecord},
      {kFullDisk, "printer add Second --driver " + p, kEither, "(error 112: the disk is full)",
       "printer added: Second", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kFullDisk, "printer add Second --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was", "printer added: Second",
       nullptr, "KV_FAIL_WRITES_FROM=7"},
      {kFullDisk, "printer add Second --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was", "printer added: Second",
       nullptr, "KV_FAIL_WRITES_FROM=40"},
      {kFullDisk, "printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", kEither,
       "(error 112: the disk is full)", "the driver's other printers now use C:\\data\\own.dat too", nullptr,
       "KV_FAIL_WRITES_FROM=3"},
      // The add's default DEVMODE is made by the driver's set-up of the printer: a write of it that fails
      // fails the add, which does not go on to set the printer up a second way without its DEVMODE.
      {kFailedWrite, "printer add 'Plotter C' --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was",
       "printer added: Plotter C", nullptr, "KV_FAIL_WRITE_AT=20"},
      {kFailedWrite, "printer add 'Plotter C' --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was",
       "printer added: Plotter C", nullptr, "KV_FAIL_WRITE_AT=73"},
      {kReadOnlyRoot, "printer add Second --driver " + p, 1, "access denied"},
      // The registry file that cannot be read is named with what is wrong with it and its remedy, never as a
      // file that could not be written.
      {kDamagedRegistry, "printer add Second --driver " + p, 1,
       "(error 1009: the registry file " + hive + " is damaged (line 5: unterminated text); mend it, or remove it",
       "", cutHive},
      {kDamagedRegistry, "printer add Second --driver " + p, 1,
       "(error 1009: the registry file " + hive + " is damaged (line 1: ", "", garbageHive},
      {kDamagedRegistry, "printer add Second --driver " + p, 1,
       "(error 1009: the registry file " + hive + " is a folder, where the hive's file must be; move the folder",
       "", folderHive},
      // setup: the remedy of a damaged record, and of a data file changed since set-up, says what it replaced
      {kDamagedRecord, "setup", 0, "replaced: the record C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM "
       "of the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat was damaged; set-up writes "
       "it anew", "", damagedRecord},
      {kDamagedRecord, "setup", 0, "replaced: the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat "
       "differed from the model's (it was changed since set-up installed it)", "",
       [&] { std::ofstream(root + "/c/Windows/System32/spool/drivers/x64/3/kvdrvdat", std::ios::app) << "*% x\n"; }},
      // Set-up that fails names the cause in the platform's words and the root's state, and names no file as
      // installed.
      {kFullDisk, "setup", kEither, "(error 112: the disk is full)", "printer kept:", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kReadOnlyRoot, "setup", 1, "cannot register the driver 'KAVRO Lumeta QT M8350 ZARN' with the spooler (error 5: access denied to " +
       root + "/spool/drivers/KAVRO LUMETA QT M8350 ZARN.drv)"},
      {kReadOnlyRoot, "setup", 1, "kvhost: nothing was installed: the machine root is as it was"},
      // printer remove
      {kExistingName, "printer remove Nobody", 1, "no such printer"},
      {kNameOutsideCodePage, "printer remove 'Plotter 日本'", 1, "no such printer"},
      {kDamagedRecord, "printer remove " + p, 0, "printer removed: KAVRO Lumeta QT M8350 ZARN", "", damagedRecord},
      {kFullDisk, "printer remove " + p, kEither, "(error 112: the disk is full)",
       "printer removed: KAVRO Lumeta QT M8350 ZARN", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kReadOnlyRoot, "printer remove " + p, 1, "access denied"},
      // printer convert
      {kMissingFile, "printer convert " + p + " --mode convert --in " + Quote(tmp + "/none.dm"), 1,
       "cannot read " + tmp + "/none.dm: no such file"},
      {kRelativePath, "printer convert " + p + " --mode default --out default.dm", 0, "written: default.dm", "",
       nullptr, "", tmp},
      {kDamagedRecord, "printer convert " + p + " --mode default", 1, "(its length and digest, kept by set-up) is damaged",
       "", damagedRecord},
      {kFullDisk, "printer convert " + p + " --mode default --out 'C:\\default.dm'", kEither, "could not be written",
       "written: C:\\default.dm", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kReadOnlyRoot, "printer convert " + p + " --mode default --out 'C:\\default.dm'", 1,
       "cannot write C:\\default.dm: access denied"},
      // docprops
      {kReadOnlyRoot, "docprops " + p + " --out 'C:\\doc.dm'", 1, "/c/doc.dm: access denied"},
      // machine set
      {kNameOutsideCodePage, "machine set ACP=932", 2,
       "code page 932 cannot hold the name of the printer 'Plotter ñ' (ñ), under which the driver keeps its settings",
       "", [&] { Shell(kKvhost + " --root " + Quote(root) + " printer add 'Plotter ñ' --driver " + p); }},
      {kFullDisk, "machine set FixedFonts=1 UserName=anna", kEither, "cannot set UserName (error 112", "UserName=anna",
       nullptr, "KV_FAIL_WRITES_FROM=2"},
      {kReadOnlyRoot, "machine set FixedFonts=1", 1, "cannot set FixedFonts (error 5: access denied to " + root + "/machine.ini)"},
      // A spooler record of the driver that cannot be read is named with its file, what is wrong with it and
      // its remedy by every command that meets it, never as bare data that is not valid; set-up mends it.
      {kDamagedDriverRecord, "printer add C --driver " + p, 1, "adding printer 'C' failed (error 13: " + cutDriver,
       "", cutDriverRecord},
      {kDamagedDriverRecord, "docprops " + p, 1, cutDriver, "", cutDriverRecord},
      {kDamagedDriverRecord, "ui dialog " + p + " 1017 </dev/null", 1,
       "no settings context for 'KAVRO Lumeta QT M8350 ZARN' (error 13: " + cutDriver, "", cutDriverRecord},
      {kDamagedDriverRecord, "api " + p + " init 16", 1,
       "cannot read the driver information of 'KAVRO Lumeta QT M8350 ZARN' (error 13: " + cutDriver, "",
       cutDriverRecord},
      {kDamagedDriverRecord, "print " + p, 1, "print: no device context on 'KAVRO Lumeta QT M8350 ZARN' (error 13: " +
       cutDriver, "", cutDriverRecord},
      {kDamagedDriverRecord, "ui document " + p + " </dev/null", 1, "sheet: failed (error 13: " + cutDriver, "", cutDriverRecord},
      {kDamagedDriverRecord, "print " + p, 1,
       driverRecord + ", cannot be read: line 3 of it does not read as a driver record's", "", damagedDriverLine},
      {kDamagedDriverRecord, "setup", 0, "replaced: the spooler's record " + driverRecord + " of the driver 'KAVRO "
       "Lumeta QT M8350 ZARN' could not be read (it is cut short (its last line, \"End\", is missing)); set-up "
       "registered the driver anew", "", cutDriverRecord},
      // A file where a folder the root needs should be is named, in the same words, by every command and
      // dialog that meets it, whichever call met it first.
      {kFileInTheWay, "printer add C --driver " + p, 1, "adding printer 'C' failed (error 267: " + inTheWay("c/_zarn"),
       "", fileInPlaceOf("c/_zarn")},
      {kFileInTheWay, "ui document " + p + " --script " + Quote(scripts + "store-preset.txt") + " </dev/null", 1,
       "message box: KAVRO Lumeta QT M8350 ZARN | The " +
           inTheWay("c/_zarn").substr(4) + ".",
       "", fileInPlaceOf("c/_zarn")},
      {kFileInTheWay, "printer show " + p, 1, "(error 267: " + inTheWay("spool/printers") + ")", "",
       fileInPlaceOf("spool/printers")},
      {kFileInTheWay, "setup", 1, "(error 267: " + inTheWay("spool/printers") + ")", "",
       fileInPlaceOf("spool/printers")},
      {kFileInTheWay, "printer add C --driver " + p, 1, "(error 267: " + inTheWay("sync") + ")", "",
       [&] {
         fs::rename(root + "/sync", root + "/sync.aside");
         std::ofstream(root + "/sync") << "x\n";
       },
       "", "", [&] {
         fs::remove(root + "/sync");
         fs::rename(root + "/sync.aside", root + "/sync");
       }},
      {kFileInTheWay, "print " + p, 1, "print: page 1 failed (error 267: " + inTheWay("spool/output") + ")", "",
       fileInPlaceOf("spool/output"), "", "", nullptr, true},
      // The listing of printers that cannot read their folder fails with the cause, never as no printers.
      {kFileInTheWay, "printer list", 1,
       "printer list: cannot list the printers (error 267: " + inTheWay("spool/printers") + ")", "",
       fileInPlaceOf("spool/printers")},
      // print: a job is queued with its settings in one write, so a disk that fills right after leaves no job
      // without them; a job whose end could not be marked in the queue is not printed, and is marked failed.
      {kFullDisk, "print " + p, 1, "print: the document did not end (error 112: the disk is full)", "", nullptr,
       "KV_FAIL_WRITES_FROM=4", "", nullptr, true},
      {kFullDisk, "print " + p, 1, "(error 112: the disk is full)", "", nullptr, "KV_FAIL_WRITES_FROM=5", "", nullptr,
       true},
      {kFailedWrite, "print " + p, 1,
       "is marked failed in the queue and its spool file was removed\nkvhost: print: the document did not end "
       "(error 29: a file could not be written)",
       "", nullptr, "KV_FAIL_WRITE_AT=7", "", nullptr, true},
      {kFailedWrite, "print " + p, 1, "print: the document did not end (error 29: a file could not be written)", "",
       nullptr, "KV_FAIL_WRITE_AT=8", "", nullptr, true},
      // The sheet service keeps no log where a file stands in its folder's place: how the program's own sheet
      // ended is told all the same, from the program itself.
      {kFileInTheWay, "ui document " + p + " --script " + Quote(scripts + "cancel.txt") + " </dev/null", 0,
       "sheet: cancelled", "", fileInPlaceOf("companions")},
      // A folder where the root needs a file keeps the code of a denial, and is named as what it is.
      {kFileInTheWay, "printer add C --driver " + p, 1,
       "(error 5: the folder " + root + "/c/_zarn/kvuserdef.ini is where a file is needed; move it out of its way)",
       "", [&] {
         fs::remove(root + "/c/_zarn/kvuserdef.ini");
         fs::create_directory(root + "/c/_zarn/kvuserdef.ini");
       }},
      // A folder in the place of the driver's installed model INI: set-up names it as it names a folder in the
      // place of any other file it installs, and ends by no signal.
      {kFileInTheWay, "setup", 1,
       driverFolder + "kvdrvmod.ini: it is a folder, and a file is needed", "", [&] {
         fs::remove(driverFolder + "kvdrvmod.ini");
         fs::create_directory(driverFolder + "kvdrvmod.ini");
       }},
      // Nor a pipe, a device or a link to nothing: set-up names it by its kind at once, never waiting for a
      // pipe's writer nor reading a device without end, and the settings library's users name it as well.
      {kNotAFile, "setup", 1, modelIni + ": it is a pipe, and a file is needed", "", notAFile(modelIni, "pipe"), "",
       "", fileBack(modelIni)},
      {kNotAFile, "setup", 1, modelIni + ": it is a device, and a file is needed", "", notAFile(modelIni, "device"),
       "", "", fileBack(modelIni)},
      {kNotAFile, "setup", 1, modelIni + ": it is a link to " + modelIni + ".gone, which is not there", "",
       notAFile(modelIni, "gone"), "", "", fileBack(modelIni)},
      {kNotAFile, "api " + p + " version", 1,
       "cannot read the model INI C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvmod.ini (error 5: the pipe " +
           modelIni + " is where a file is needed; move it out of its way)",
       "", notAFile(modelIni, "pipe"), "", "", fileBack(modelIni)},
      // The record set-up keeps beside the data file is no exception: set-up names a pipe there before it
      // changes anything, rather than writing the record over it and failing with what it cannot put back.
      {kNotAFile, "setup", 1,
       "cannot write the record C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM of the driver data file "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat (error 5: the pipe " + driverFolder +
           "kvdrvdat.SUM is where a file is needed; move it out of its way)",
       "", notAFile(driverFolder + "kvdrvdat.SUM", "pipe"), "", "", fileBack(driverFolder + "kvdrvdat.SUM")},
      // The spooler's job counter, read as the job starts, is named as the reader met it.
      {kNotAFile, "print " + p, 1,
       "print: the document did not start (error 30: the pipe " + root +
           "/spool/jobs.txt is where a file is needed; move it out of its way)",
       "", notAFile(root + "/spool/jobs.txt", "pipe")},
      // A printer's spooler record is named by its kind too, never as "not a file" of no kind.
      {kNotAFile, "printer show " + p, 1,
       modelRecord + ", cannot be read: it is a pipe, and a file is needed (a pipe may never end); run kvhost setup",
       "", notAFile(modelRecord, "pipe"), "", "", fileBack(modelRecord)},
      // A user preset's file picked in the sheet: the pipe in its place is named, never as a file not there.
      {kNotAFile, "ui document " + p + " --script " + Quote(tmp + "/pick-preset.txt") + " </dev/null", 0,
       "message box: KAVRO Lumeta QT M8350 ZARN | The pipe " + root +
           "/c/_zarn/user0000.rst is where a file is needed; move it out of its way.",
       "", [&] {
         Shell(kKvhost + " --root " + Quote(root) + " ui document " + p + " --script " +
               Quote(scripts + "presets.txt") + " </dev/null");
         notAFile(root + "/c/_zarn/user0000.rst", "pipe")();
       }},
      // An output named as a pipe nothing reads from is refused at once, never waited on for a reader.
      {kNotAFile, "printer convert " + p + " --mode default --out " + Quote(tmp + "/out.pipe"), 1,
       "cannot write " + tmp + "/out.pipe: it is a pipe that nothing reads from; start its reader first, or name a "
       "file", "", [&] { mkfifo((tmp + "/out.pipe").c_str(), 0644); }, "", "", [&] { fs::remove(tmp + "/out.pipe"); }},
      // So is a print's: its job is no printed job, is marked failed and keeps its whole spool file, named.
      {kNotAFile, "print " + p + " --out " + Quote(tmp + "/out.pipe"), 1,
       "kvhost: print: job 1 is marked failed in the queue; its whole spool file " + root +
           "/spool/output/job1.zarn is kept\nkvhost: print: cannot write " + tmp + "/out.pipe: it is a pipe that "
           "nothing reads from; start its reader first, or name a file",
       "", [&] { mkfifo((tmp + "/out.pipe").c_str(), 0644); }, "", "", [&] { fs::remove(tmp + "/out.pipe"); }, true,
       "", "spool/output/job1.zarn"},
      // A pipe in the place of the record beside the data file is named by the add as by every other command:
      // by its kind, never as a root that cannot be changed.
      {kNotAFile, "printer add Second --driver " + p, 1,
       "adding printer 'Second' failed (error 5: the pipe " + driverFolder + "kvdrvdat.SUM is where a file is "
       "needed; move it out of its way)", "",
       notAFile(driverFolder + "kvdrvdat.SUM", "pipe"), "", "", fileBack(driverFolder + "kvdrvdat.SUM")},
      // api: the open of a driver-API connection answers why it was refused, in the words of every other road;
      // and takes a name of the machine's code page, as an outside program hands it.
      {kUnreadableFile, "api " + p + " version", 1,
       "cannot open a driver-API connection on 'KAVRO Lumeta QT M8350 ZARN' (error 5: the driver data file "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat cannot be read by this user (access denied); an "
       "administrator must let the driver's users read it)",
       "", unreadable(driverFolder + "kvdrvdat"), "", "", readable(driverFolder + "kvdrvdat")},
      // The record beside the data file that the user may not read is no damage: the denial keeps its number.
      {kUnreadableFile, "api " + p + " version", 1,
       "(error 5: the record C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM of the driver data "
       "file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat (its length and digest, kept by set-up) is "
       "not readable by this user (access denied), so the data file cannot be told whole; an administrator must let "
       "the driver's users read it)",
       "", unreadable(driverFolder + "kvdrvdat.SUM"), "", "", readable(driverFolder + "kvdrvdat.SUM")},
      {kUnreadableFile, "print " + p, 1,
       "print: no device context on 'KAVRO Lumeta QT M8350 ZARN' (error 5: the record "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM of the driver data file",
       "", unreadable(driverFolder + "kvdrvdat.SUM"), "", "", readable(driverFolder + "kvdrvdat.SUM")},
      {kNameOutsideCodePage, "api 'Plotter ñ' version", 0, "version: 16", "", addPlotter},
      // exc: the exclusion handle takes the name in the machine's code page too, and one the code page cannot
      // hold is refused in words before the library is asked.
      {kNameOutsideCodePage, "exc 'Plotter ñ' ini devmode", 0, "device \"Plotter ñ\"", "", addPlotter},
      {kNameOutsideCodePage, "exc 'Plotter ñ' ini", 1,
       "cannot take an exclusion handle on 'Plotter ñ': its name holds characters the machine's code page (932) "
       "cannot hold (ñ)",
       "", plotterOn932},
      // print: a job's device on a data file the user may not read names the file and the denial, as every
      // other road does, never a lack of memory.
      {kUnreadableFile, "print " + p, 1,
       "print: no device context on 'KAVRO Lumeta QT M8350 ZARN' (error 5: the driver data file "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat cannot be read by this user (access denied)",
       "", unreadable(driverFolder + "kvdrvdat"), "", "", readable(driverFolder + "kvdrvdat")},
      {kUnreadableFile, "caps " + p, 1,
       "caps: the driver of 'KAVRO Lumeta QT M8350 ZARN' does not answer (error 5: the driver data file "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat cannot be read by this user (access denied)",
       "", unreadable(driverFolder + "kvdrvdat"), "", "", readable(driverFolder + "kvdrvdat")},
      // A spooler record of the printer the user may not read is whole: the denial keeps its own number and
      // the remedy is the reader's right, not a printer made anew.
      {kUnreadableFile, "print " + p, 1,
       "(error 5: the spooler's record of the printer 'KAVRO Lumeta QT M8350 ZARN', " + printerRecord +
           ", cannot be read by this user (access denied); an administrator must let the printer's users read it)",
       "", unreadable(printerRecord), "", "", readable(printerRecord)},
      // Every other road names that record too: the capabilities, the printer's details and the list of the
      // printers, never as an unknown printer, a root that cannot be changed or a file without its cause.
      {kUnreadableFile, "caps " + p, 1,
       "caps: the driver of 'KAVRO Lumeta QT M8350 ZARN' does not answer (error 5: the spooler's record of the "
       "printer 'KAVRO Lumeta QT M8350 ZARN', " + printerRecord + ", cannot be read by this user (access denied); an "
       "administrator must let the printer's users read it)",
       "", unreadable(printerRecord), "", "", readable(printerRecord)},
      {kUnreadableFile, "printer show " + p, 1,
       "opening printer 'KAVRO Lumeta QT M8350 ZARN' failed (error 5: the spooler's record of the printer 'KAVRO "
       "Lumeta QT M8350 ZARN', " + printerRecord + ", cannot be read by this user (access denied)",
       "", unreadable(printerRecord), "", "", readable(printerRecord)},
      {kUnreadableFile, "printer list", 0,
       "printer list: the spooler's record of a printer, " + printerRecord + ", cannot be read by this user (access "
       "denied); an administrator must let the printer's users read it",
       "", unreadable(printerRecord), "", "", readable(printerRecord)},
      // The sheets of a driver whose data file the user may not read end with that cause and the file, as the
      // document settings without a sheet do: where the sheet service keeps its log, and where it cannot.
      {kUnreadableFile, "ui document " + p + " --script " + Quote(scripts + "cancel.txt") + " </dev/null", 1,
       "sheet: failed (error 5: the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat "
       "cannot be read by this user (access denied); an administrator must let the driver's users read it)",
       "", [&] {
         unreadable(driverFolder + "kvdrvdat")();
         fs::create_directories(root + "/companions");
         Shell("chmod -R a+rwX " + Quote(root + "/companions"));
       },
       "", "", [&] {
         readable(driverFolder + "kvdrvdat")();
         Shell("chmod -R go-w " + Quote(root + "/companions"));
       }},
      {kUnreadableFile, "ui device " + p + " --script " + Quote(scripts + "cancel.txt") + " </dev/null", 1,
       "sheet: failed (error 5: the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat "
       "cannot be read by this user (access denied)",
       "", [&] {
         unreadable(driverFolder + "kvdrvdat")();
         fs::create_directories(root + "/companions");
         Shell("chmod -R a-w " + Quote(root + "/companions"));  // the service cannot keep its log
       },
       "", "", [&] {
         readable(driverFolder + "kvdrvdat")();
         Shell("chmod -R u+w " + Quote(root + "/companions"));
       }},
      {kFileInTheWay, "printer convert " + p + " --mode convert --in 'C:\\dm.dm'", 1,
       "cannot read C:\\dm.dm: it is a folder, and a file is needed", "",
       [&] { fs::create_directory(root + "/c/dm.dm"); }},
      // No command writes through a link to nothing in the place of a file of the root: the driver's data
      // file and settings INI set-up installs, a printer's spooler record, the machine's job counter and its
      // system profile. Each names the link and where it points, and nothing is made there.
      {kLinkToNothing, "setup", 1, linkWords(driverFolder + "kvdrvdat"), "", linkAway(driverFolder + "kvdrvdat"), "",
       "", fileBack(driverFolder + "kvdrvdat"), false, awayOf(driverFolder + "kvdrvdat")},
      {kLinkToNothing, "setup", 1, linkWords(driverFolder + "kvdrvset.ini"), "", linkAway(driverFolder + "kvdrvset.ini"),
       "", "", fileBack(driverFolder + "kvdrvset.ini"), false, awayOf(driverFolder + "kvdrvset.ini")},
      {kLinkToNothing, "printer add Second --driver " + p, 1,
       "(error 5: the spooler's record of the printer 'Second', " + secondRecord + ", cannot be read: it is a link to " +
           awayOf(secondRecord) + ", which is not there; run kvhost printer remove 'Second'",
       "", linkAway(secondRecord), "", "", linkGone(secondRecord), false, awayOf(secondRecord)},
      {kLinkToNothing, "print " + p, 1, "(error 5: " + linkWords(jobsFile) + ")", "", linkAway(jobsFile), "", "",
       linkGone(jobsFile), true, awayOf(jobsFile)},
      {kLinkToNothing, "setup", 1, "cannot create the machine root " + root + " (error 5: " + linkWords(machineIni) + ")",
       "", linkAway(machineIni), "", "", fileBack(machineIni), false, awayOf(machineIni)},
      // A link to nothing in the place of the printer's record is named as that record by every command that
      // meets it, never as no printer; printer remove takes the link away, and set-up makes the printer anew.
      {kLinkToNothing, "printer list", 0,
       "printer list: the spooler's record of a printer, " + modelRecord + ", cannot be read: " + recordLink, "",
       linkAway(modelRecord), "", "", fileBack(modelRecord), false, awayOf(modelRecord)},
      {kLinkToNothing, "printer show " + p, 1,
       "opening printer 'KAVRO Lumeta QT M8350 ZARN' failed (error 5: the spooler's record of the printer 'KAVRO "
       "Lumeta QT M8350 ZARN', " + modelRecord + ", cannot be read: " + recordLink,
       "", linkAway(modelRecord), "", "", fileBack(modelRecord), false, awayOf(modelRecord)},
      {kLinkToNothing, "print " + p, 1, modelRecord + ", cannot be read: " + recordLink, "", linkAway(modelRecord), "",
       "", fileBack(modelRecord), false, awayOf(modelRecord)},
      {kLinkToNothing, "printer remove " + p, 0,
       "printer removed: KAVRO Lumeta QT M8350 ZARN (its record " + modelRecord + " could not be read: " + recordLink +
           ")",
       "", linkAway(modelRecord), "", "", fileBack(modelRecord), false, awayOf(modelRecord)},
      {kLinkToNothing, "setup", 0, "could not be read (" + recordLink + "); set-up made the printer anew", "",
       linkAway(modelRecord), "", "", fileBack(modelRecord), false, awayOf(modelRecord)},
      // The users of the settings library name a link to nothing in the place of the model INI as set-up does.
      {kLinkToNothing, "api " + p + " version", 1,
       "cannot read the model INI C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvmod.ini (" +
           linkWords(modelIni) + ")",
       "", linkAway(modelIni), "", "", fileBack(modelIni), false, awayOf(modelIni)},
      {kLinkToNothing, "exc " + p + " ini", 1,
       "cannot read the model INI C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvmod.ini (" +
           linkWords(modelIni) + ")",
       "", linkAway(modelIni), "", "", fileBack(modelIni), false, awayOf(modelIni)},
      // The platform's places and locks. What stands in the place of the machine's profile is named by its
      // kind: set-up and init refuse it rather than answer a root no command can use, and the other commands
      // name it rather than send the user to set-up.
      {kNotAFile, "setup", 1, "cannot create the machine root " + root + " (error 5: the folder " + machineIni +
       " is where a file is needed; move it out of its way)", "", [&] {
         fs::remove(machineIni);
         fs::create_directory(machineIni);
       }, "", "", [&] { fs::remove_all(machineIni); }},
      {kNotAFile, "machine init " + Quote(root), 1, "(error 5: the pipe " + machineIni + " is where a file is needed",
       "", notAFile(machineIni, "pipe"), "", "", fileBack(machineIni)},
      {kNotAFile, "setup", 1, "(error 5: the device " + machineIni + " is where a file is needed", "",
       notAFile(machineIni, "device"), "", "", fileBack(machineIni)},
      {kNotAFile, "printer list", 1, root + " is not a machine root: its profile machine.ini cannot be read (the pipe " +
       machineIni + " is where a file is needed; move it out of its way)", "", notAFile(machineIni, "pipe"), "", "",
       fileBack(machineIni)},
      {kLinkToNothing, "printer list", 1, "its profile machine.ini cannot be read (" + linkWords(machineIni) + ")", "",
       linkAway(machineIni), "", "", fileBack(machineIni), false, awayOf(machineIni)},
      {kLinkToNothing, "machine set FixedFonts=1", 1, " is not read (" + linkWords(machineIni) + ")", "",
       linkAway(machineIni), "", "", fileBack(machineIni), false, awayOf(machineIni)},
      // The registry file is named by its kind too, never as a file denied to the user.
      {kNotAFile, "printer add Second --driver " + p, 1, "the registry file " + hive + " is a pipe, where the hive's "
       "file must be; move the pipe out of its way", "", notAFile(hive, "pipe"), "", "", fileBack(hive)},
      // A lock between programs that cannot be taken fails the command with what is in its file's place; it
      // is never gone on without, and a link there makes no file wherever it points.
      {kNotAFile, "print " + p, 1, "the folder " + root + "/spool/.lock is where a file is needed; move it out of its way",
       "", [&] {
         fs::remove(root + "/spool/.lock");
         fs::create_directory(root + "/spool/.lock");
       }, "", "", [&] { fs::remove_all(root + "/spool/.lock"); }},
      {kLinkToNothing, "print " + p, 1, linkWords(root + "/spool/.lock"), "", linkAway(root + "/spool/.lock"), "", "",
       linkGone(root + "/spool/.lock"), false, awayOf(root + "/spool/.lock")},
      {kLinkToNothing, "printer add Second --driver " + p, 1, "the command cannot take its turn at the machine root "
       "(error 5: " + linkWords(root + "/sync/changes.lock") + "); nothing was changed", "",
       linkAway(root + "/sync/changes.lock"), "", "", linkGone(root + "/sync/changes.lock"), false,
       awayOf(root + "/sync/changes.lock")},
      // A folder of the root that is a link to nothing is named with where it points: never listed as no
      // printers, nor told as a file that exists.
      {kLinkToNothing, "printer list", 1, "cannot list the printers (error 5: " + linkWords(root + "/spool/printers") +
       ")", "", folderLinkedAway(root + "/spool/printers"), "", "", folderBack(root + "/spool/printers"), false,
       awayOf(root + "/spool/printers")},
      {kLinkToNothing, "setup", 1, "cannot create the machine root " + root + " (error 5: " +
       linkWords(driverFolder.substr(0, driverFolder.size() - 1)) + ")", "",
       folderLinkedAway(driverFolder.substr(0, driverFolder.size() - 1)), "", "",
       folderBack(driverFolder.substr(0, driverFolder.size() - 1)), false,
       awayOf(driverFolder.substr(0, driverFolder.size() - 1))},
      // An output named by the kernel's link to the command's own pipe is written into, as a named pipe is.
      {kNotAFile, "print " + p + " --out /dev/stdout", 0, "job written into /dev/stdout"},
      // An output among the root's own files: every command with an output refuses it as an output that is
      // one of its inputs, whatever names it (a machine path, a relative path, a link to the file or to its
      // folder) and whether the file is there yet; an output elsewhere in the root is written.
      {kRootFileAsOutput, "print " + p + " --out " + Quote(modelRecord), 2, ownWords(recordFile, "spool", spoolWords)},
      {kRootFileAsOutput, "print " + p + " --out spool/jobs.txt", 2, ownWords("spool/jobs.txt", "spool", spoolWords),
       "", nullptr, "", root},
      {kRootFileAsOutput, "print " + p + " --out " + Quote(tmp + "/spool.link/output/job1.zarn"), 2,
       ownWords("spool/output/job1.zarn", "spool", spoolWords), "", linkTo(root + "/spool", tmp + "/spool.link"), "",
       "", linkGone(tmp + "/spool.link")},
      {kRootFileAsOutput, "docprops " + p + " --out 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat'", 2,
       ownWords("c/Windows/System32/spool/drivers/x64/3/kvdrvdat", "c/Windows/System32/spool/drivers",
                "the driver folder")},
      {kRootFileAsOutput, "docprops " + p + " --prompt --script " + Quote(scripts + "ok.txt") + " --out " +
       Quote(tmp + "/record.link") + " </dev/null", 2, ownWords(recordFile, "spool", spoolWords), "",
       linkTo(modelRecord, tmp + "/record.link"), "", "", linkGone(tmp + "/record.link")},
      {kRootFileAsOutput, "printer convert " + p + " --mode default --out " + Quote(machineIni), 2,
       "is one of the machine root's own files (" + real + "/machine.ini, the machine's profile)"},
      {kRootFileAsOutput, "printer convert " + p + " --mode default --out " + Quote(root + "/spool/printers/Second.prn"),
       2, ownWords("spool/printers/Second.prn", "spool", spoolWords)},
      {kRootFileAsOutput, "api " + p + " devmode defaults --out " + Quote(hive), 2,
       ownWords("registry/HKLM.txt", "registry", "the registry")},
      {kRootFileAsOutput, "exc " + p + " devmode --out " + Quote(driverFolder + "kvdrvdat.SUM"), 2,
       ownWords("c/Windows/System32/spool/drivers/x64/3/kvdrvdat.SUM", "c/Windows/System32/spool/drivers",
                "the driver folder")},
      {kRootFileAsOutput, "compile " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + " " +
       Quote(driverFolder + "M8350d64.so"), 2,
       ownWords("c/Windows/System32/spool/drivers/x64/3/M8350d64.so", "c/Windows/System32/spool/drivers",
                "the driver folder")},
      {kRootFileAsOutput, "status --reply " + Quote(std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures/tray1_empty.txt") +
       " --lang en --png " + Quote(root + "/c/_zarn/kvdrvset.ini"), 2,
       ownWords("c/_zarn/kvdrvset.ini", "c/_zarn", "the driver's data folder")},
      {kRootFileAsOutput, "ui document " + p + " --script " + Quote(scripts + "ok.txt") + " --out " +
       Quote(root + "/sync/m_ZarnMutexTse.lock") + " </dev/null", 2,
       ownWords("sync/m_ZarnMutexTse.lock", "sync", "the machine's locks")},
      {kRootFileAsOutput, "ui show " + Quote(std::string(KV_MODULE_DIR) + "/kvres_sheets.so") + " 120 --png " +
       Quote(root + "/c/Windows/System32/compstui.so"), 2,
       ownWords("c/Windows/System32/compstui.so", "c/Windows/System32", "the system folder")},
      {kRootFileAsOutput, "ui dialog " + p + " 4002 --script " + Quote(tmp + "/shoots-hive.txt") + " </dev/null", 2,
       ownWords("registry/HKLM.txt", "registry", "the registry")},
      {kRootFileAsOutput, "printer convert " + p + " --mode default --out " +
       Quote(root + "/c/Users/user/Documents/default.dm"), 0, "written: " + root + "/c/Users/user/Documents/default.dm"},
      {kRootFileAsOutput, "printer convert " + p + " --mode default --out top.dm", 0, "written: top.dm", "", nullptr, "",
       root},
      // --- The driver's set-up of an added printer, and the driver INI's reading (s10-add) ---
      // A driver whose interface library cannot be loaded cannot set the printer up: the add fails naming
      // the library and why, and no printer is left without its DEVMODE and its set-up.
      {kMissingFile, "printer add Two --driver " + p, 1,
       "adding printer 'Two' failed (error 126: the driver's interface library "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll cannot be loaded: the folder "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3 is not there (moved or removed); run kvhost setup to install "
       "it again); no printer was added",
       "", [&] { fs::rename(driverFolder, root + "/driver-folder.aside"); }, "", "",
       [&] { fs::rename(root + "/driver-folder.aside", driverFolder); }},
      {kLinkToNothing, "printer add Two --driver " + p, 1,
       "adding printer 'Two' failed (error 126: the driver's interface library "
       "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll cannot be loaded: the link " +
           driverFolder.substr(0, driverFolder.size() - 1) + " points to " + away + "/3, which is not there; remove "
           "the link or put its file back; run kvhost setup to install it again); no printer was added",
       "", [&] {
         fs::rename(driverFolder, root + "/driver-folder.aside");
         fs::create_symlink(away + "/3", driverFolder.substr(0, driverFolder.size() - 1));
       },
       "", "", [&] {
         fs::remove(driverFolder.substr(0, driverFolder.size() - 1));
         fs::rename(root + "/driver-folder.aside", driverFolder);
       }, false, away + "/3"},
      // A printer named after a section the driver keeps for itself in its INI would write its lists into
      // that section (and show the driver's as its own): the add is refused with the reason.
      {kExistingName, "printer add Stamp3us --driver " + p, 1,
       "adding printer 'Stamp3us' failed (error 1801: 'Stamp3us' names a section the driver keeps for itself in its "
       "settings file"},
      {kExistingName, "printer add us --driver " + p, 1, "adding printer 'us' failed (error 1801: 'us' names a section"},
      {kExistingName, "printer add PrinterInformation --driver " + p, 1, "(error 1801: 'PrinterInformation' names"},
      {kExistingName, "printer add FreeSize0JP --driver " + p, 1, "(error 1801: 'FreeSize0JP' names a section"},
      {kExistingName, "printer add Stamp12usLock --driver " + p, 1, "(error 1801: 'Stamp12usLock' names a section"},
      // A driver INI that cannot be read is named where its lists are shown or used, never listed as empty.
      {kNotAFile, "printer lists " + p, 1,
       "cannot list the lists of 'KAVRO Lumeta QT M8350 ZARN': the driver's settings file C:\\_zarn\\kvdrvset.ini "
       "cannot be read: it is a pipe, and a file is needed",
       "", notAFile(root + "/c/_zarn/kvdrvset.ini", "pipe"), "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      {kNotAFile, "printer lists " + p, 1,
       "the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: it is a device, and a file is needed",
       "", notAFile(root + "/c/_zarn/kvdrvset.ini", "device"), "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      {kNotAFile, "printer lists " + p, 1,
       "the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: the link " + root +
           "/c/_zarn/kvdrvset.ini points to " + root + "/c/_zarn/kvdrvset.ini.gone, which is not there",
       "", notAFile(root + "/c/_zarn/kvdrvset.ini", "gone"), "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      {kFileInTheWay, "printer lists " + p, 1,
       "the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: it is a folder, and a file is needed", "",
       [&] {
         fs::remove(root + "/c/_zarn/kvdrvset.ini");
         fs::create_directory(root + "/c/_zarn/kvdrvset.ini");
       },
       "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      {kUnreadableFile, "printer lists " + p, 1,
       "the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: it cannot be read by this user (access "
       "denied)",
       "", unreadable(root + "/c/_zarn/kvdrvset.ini"), "", "", readable(root + "/c/_zarn/kvdrvset.ini")},
      // The document settings go on with the driver's defaults, as the driver always has, but say so.
      {kNotAFile, "docprops " + p, 0,
       "kvhost: warning: the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: it is a pipe, and a "
       "file is needed (a pipe may never end); the driver's defaults are used",
       "", notAFile(root + "/c/_zarn/kvdrvset.ini", "pipe"), "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      // --- Causes named where they arise: a status set's failed store, folders that are links to nothing,
      // and the driver INI of a print (s11-lows) ---
      // A status set whose store fails says why beside the API's own error, which cannot; the API's own
      // stamp that the connection could not write is missing, not refused by a rule.
      {kReadOnlyRoot, "api " + p + " init 16 set 16 kind=1 text=DRAFT 'font=DejaVu Sans' size=72 angle=0 position=0", 1,
       "set 16: -1 (last error 100 general failure)\n  the change could not be stored in the printer's settings "
       "(error 5: access denied to " + root + "/c/_zarn/kvdrvset.ini)"},
      {kReadOnlyRoot, "api " + p + " init 16 set 17 number=256 on=1", 1,
       "set 17: -1 (last error 9 no stamp)\n  the change could not be stored in the printer's settings (error 5: "
       "access denied to " + root + "/c/_zarn/kvdrvset.ini)"},
      // A folder of the root that is a link to nothing is named by the command that meets it, never told as
      // a missing library, a root that is none, or a preset folder that is not there.
      {kLinkToNothing, "print " + p, 1,
       "(error 126: the driver's graphics library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvgr.dll "
       "cannot be loaded: " + linkWords(driverFolder.substr(0, driverFolder.size() - 1)) + "; run kvhost setup",
       "", folderLinkedAway(driverFolder.substr(0, driverFolder.size() - 1)), "", "",
       folderBack(driverFolder.substr(0, driverFolder.size() - 1)), false, away + "/3"},
      {kLinkToNothing, "printer list", 1, "is not a machine root: " + linkWords(root + "/spool"), "",
       folderLinkedAway(root + "/spool"), "", "", folderBack(root + "/spool"), false, away + "/spool"},
      {kLinkToNothing, "docprops " + p + " --prompt --script " + Quote(scripts + "store-preset.txt") + " </dev/null", 1,
       "message box: KAVRO Lumeta QT M8350 ZARN | The link " + root + "/c/_zarn points to " + away +
           "/_zarn, which is not there",
       "", folderLinkedAway(root + "/c/_zarn"), "", "", folderBack(root + "/c/_zarn"), false, away + "/_zarn"},
      // A print goes on with the driver's defaults where its settings file cannot be read, and says so.
      {kNotAFile, "print " + p, 0,
       "kvhost: warning: the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: it is a pipe, and a "
       "file is needed (a pipe may never end); the job prints with the driver's defaults",
       "", notAFile(root + "/c/_zarn/kvdrvset.ini", "pipe"), "", "", fileBack(root + "/c/_zarn/kvdrvset.ini")},
      // So does one whose folder leads nowhere: it is no missing file, whose defaults would be its own.
      {kLinkToNothing, "print " + p, 0,
       "kvhost: warning: the driver's settings file C:\\_zarn\\kvdrvset.ini cannot be read: " +
           linkWords(root + "/c/_zarn") + "; the job prints with the driver's defaults",
       "", folderLinkedAway(root + "/c/_zarn"), "", "", folderBack(root + "/c/_zarn"), false, away + "/_zarn"},
      // --- A conversion's buffer given too small (s12-host) ---
      // The driver refuses it (a conversion's output names its own sizes, which the buffer cannot hold; the
      // other modes answer their size): the words name the buffer given and the size the DEVMODE needs.
      {kBufferTooSmall, "printer convert " + p + " --mode convert --size 100", 1,
       "kvhost: printer convert: the buffer of 100 bytes (--size 100) cannot hold the DEVMODE, which needs 1236 "
       "bytes (its dmSize 220 + dmDriverExtra 1016); give --size 1236 or more, or leave --size out"},
      {kBufferTooSmall, "printer convert " + p + " --mode convert --size 0", 1,
       "the buffer of 0 bytes (--size 0) cannot hold the DEVMODE, which needs 1236 bytes"},
      {kBufferTooSmall, "printer convert " + p + " --mode default --size 1235", 1,
       "the buffer of 1235 bytes (--size 1235) cannot hold the DEVMODE, which needs 1236 bytes; give --size 1236"},
      {kBufferTooSmall, "printer convert " + p + " --mode 351 --size 100", 1,
       "the buffer of 100 bytes (--size 100) cannot hold the DEVMODE, which needs 1204 bytes; give --size 1204"},
      // --- Links into a loop of links, and a preset folder without a free name, named at their causes
      // (s12-links) ---
      // The machine's turn between commands is never gone on without: a lock file, or the turns' folder,
      // that is a link leading round to itself fails the command with that link named, not as a denial.
      {kNotAFile, "printer add Second --driver " + p, 1, "the command cannot take its turn at the machine root "
       "(error 1921: the link " + root + "/sync/changes.lock leads into a loop of links, which reaches no file; "
       "remove the link or point it at its file); nothing was changed", "",
       [&] {
         fs::remove(root + "/sync/changes.lock");
         fs::create_symlink("changes.lock", root + "/sync/changes.lock");
       },
       "", "", linkGone(root + "/sync/changes.lock")},
      {kNotAFile, "printer add Second --driver " + p, 1, "the command cannot take its turn at the machine root "
       "(error 1921: the link " + root + "/sync leads into a loop of links, which reaches no file; remove the link "
       "or point it at its file); nothing was changed", "",
       [&] {
         fs::rename(root + "/sync", root + "/sync.aside");
         fs::create_symlink("sync", root + "/sync");
       },
       "", "", folderBack(root + "/sync")},
      // So is a folder of the root whose link leads into a loop: no root not made yet.
      {kNotAFile, "printer list", 1, "is not a machine root: the link " + root + "/spool leads into a loop of links, "
       "which reaches no file; remove the link or point it at its file", "",
       [&] {
         fs::rename(root + "/spool", root + "/spool.aside");
         fs::create_symlink("spool", root + "/spool");
       },
       "", "", folderBack(root + "/spool")},
      // A new preset where every file name of the preset folder is taken names the folder, not a file that
      // exists.
      {kExistingName, "docprops " + p + " --prompt --script " + Quote(scripts + "store-preset.txt") + " </dev/null", 1,
       "message box: KAVRO Lumeta QT M8350 ZARN | The preset folder " + root + "/c/_zarn has no free name left for a "
       "new preset (user0000.rst to user9999.rst are all taken); remove presets no longer needed.",
       "",
       [&] {
         for (int i = 0; i < 10000; ++i) {
           char name[32];
           std::snprintf(name, sizeof name, "/c/_zarn/user%04d.rst", i);
           std::ofstream(root + name) << "a file of the user's own\n";
         }
       },
       "", "", [&] {
         for (int i = 0; i < 10000; ++i) {
           char name[32];
           std::snprintf(name, sizeof name, "/c/_zarn/user%04d.rst", i);
           fs::remove(root + name);
         }
       }},
  };
  // Picks the second preset of the list in the document sheet.
  std::ofstream(tmp + "/pick-preset.txt") << "select 2001 2\nok\n";
  kvtest::RootImage image(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kFailures[c.failure]) + ": kvhost " + c.args + (c.env.empty() ? "" : " with " + c.env));
    if ((c.failure == kReadOnlyRoot || c.failure == kUnreadableFile) && !readOnlyRuns) continue;
    if (c.arrange) c.arrange();
    const kvtest::RootPicture before = PictureOfRoot(root);
    const bool readOnly = c.failure == kReadOnlyRoot, unprivilegedRun = readOnly || c.failure == kUnreadableFile;
    auto command = [&](const std::string& env) {
      // Under a time limit: a command that waits for ever fails its case instead of stopping the test.
      return Shell((c.cwd.empty() ? "" : "cd " + Quote(c.cwd) + " && ") + env + " timeout -k 10 120 " +
                   (unprivilegedRun ? unprivileged : "") +
                   kKvhost + " --root " + Quote(root) + " " + c.args);
    };
    // A command a failed write lets through answers done for what the same command does on a disk with room.
    kvtest::RootPicture plain;
    if (c.failure == kFullDisk || c.failure == kFailedWrite) {
      EXPECT_EQ(command("").code, 0) << "the command on a disk with room";
      plain = PictureOfRoot(root);
      image.Restore();
      if (c.arrange) c.arrange();
    }
    if (readOnly) {
      ASSERT_EQ(Shell("chmod -R a-w,a+rX " + Quote(root)).code, 0);
    }
    const Outcome r = command(c.env);
    if (readOnly) Shell("chmod -R u+w " + Quote(root));
    const bool done = r.code == 0;
    EXPECT_EQ(JobsWithoutSettings(PictureOfRoot(root)), "") << r.out;
    if (done && (c.failure == kFullDisk || c.failure == kFailedWrite)) {
      EXPECT_EQ(PictureDifferences(plain, PictureOfRoot(root)), "")
          << "done after a failed write, and the root differs from the same command's on a disk with room:\n" << r.out;
    }
    if (c.code == kEither) {
      EXPECT_TRUE(r.code == 0 || r.code == 1) << r.out;
    } else {
      EXPECT_EQ(r.code, c.code) << r.out;
    }
    EXPECT_NE(r.out.find(done && c.code == kEither ? c.saysDone : c.says), std::string::npos) << r.out;
    if (!done) {
      kvtest::RootPicture after = PictureOfRoot(root);
      if (!c.keeps.empty()) {
        EXPECT_TRUE(after.count(c.keeps) && !before.count(c.keeps)) << c.keeps << " is not kept:\n" << r.out;
        after.erase(c.keeps);
      }
      EXPECT_EQ(PictureDifferences(c.recordsJob ? WithoutJobs(before) : before,
                                   c.recordsJob ? WithoutJobs(after) : after),
                "")
          << r.out;
      EXPECT_EQ(NamedDone(r.out), "") << "a failed command names a change as made:\n" << r.out;
    }
    if (!c.outside.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.outside))) << "made out of the root through a link:\n" << r.out;
      fs::remove(c.outside);
    }
    if (c.undo) c.undo();
    image.Restore();
  }
}

// What a command did not make is never taken by it, and what failed a job stays with the job: a file of
// the user's own where a new preset's file name would go keeps its bytes (the preset takes a free name), and
// a print that a failed write ended lists its job, failed, with why.
TEST_F(OperatorCommands, AUsersFileAndAFailedJobsCauseAreKept) {
  const std::string root = *root_, p = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const std::string kvhost = kKvhost + " --root " + Quote(root) + " ";
  kvtest::RootImage image(root);
  const std::string own = root + "/c/_zarn/user0000.rst";
  std::ofstream(own, std::ios::binary) << "my own notes\n";
  const Outcome stored = Shell(kvhost + "docprops " + p + " --prompt --script " +
                               Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/store-preset.txt") +
                               " </dev/null");
  EXPECT_EQ(stored.code, 0) << stored.out;
  EXPECT_EQ(ReadAll(own), "my own notes\n");
  const Outcome lists = Shell(kvhost + "printer lists " + p);
  EXPECT_NE(lists.out.find("\"WA-1\" \"\" file \"C:\\_zarn\\user0001.rst\""), std::string::npos) << lists.out;
  image.Restore();
  for (const char* at : {"7", "8"}) {
    SCOPED_TRACE(std::string("write ") + at + " fails");
    const Outcome printed = Shell(std::string("KV_FAIL_WRITE_AT=") + at + " " + kvhost + "print " + p);
    EXPECT_EQ(printed.code, 1) << printed.out;
    const Outcome shown = Shell(kvhost + "printer show " + p);
    EXPECT_NE(shown.out.find(": failed\n      the document did not end (error 29: a file could not be written)\n"),
              std::string::npos)
        << shown.out;
    image.Restore();
  }
}

// A command killed at a write leaves a machine that works, whatever it had done: the driver's printers
// print (the data file the driver names has its record in place before the driver's record names it),
// the model INI is the one before or the one after (copied with its mark in one replacement), and the
// command run again leaves the root as a run never cut does.
TEST_F(OperatorCommands, AKilledCommandLeavesThePrintersPrinting) {
  const std::string root = *root_, p = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const std::string modelIni = "c/Windows/System32/spool/drivers/x64/3/kvdrvmod.ini";
  const struct {
    std::string args;
    unsigned at;  // the write the command is killed at
  } cases[] = {
      {"printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", 1},
      {"printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", 3},
      // Killed in its printer's own set-up, which the add run again finishes with the driver installed anew.
      {"printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", 16},
      {"printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", 40},
      {"setup", 1},
  };
  kvtest::RootImage image(root);
  for (const auto& c : cases) {
    SCOPED_TRACE("kvhost " + c.args + " killed at write " + std::to_string(c.at));
    const kvtest::RootPicture before = PictureOfRoot(root);
    const Outcome plain = Shell(kKvhost + " --root " + Quote(root) + " " + c.args);
    ASSERT_EQ(plain.code, 0) << plain.out;
    const kvtest::RootPicture after = PictureOfRoot(root);
    image.Restore();
    const Outcome killed =
        Shell("KV_CRASH_WRITE_AT=" + std::to_string(c.at) + " " + kKvhost + " --root " + Quote(root) + " " + c.args);
    ASSERT_EQ(killed.code, kvp::test::kCrashExitCode) << killed.out;
    const kvtest::RootPicture left = PictureOfRoot(root);
    EXPECT_TRUE(left.at(modelIni) == before.at(modelIni) || left.at(modelIni) == after.at(modelIni))
        << "the model INI is neither as before nor as after";
    kvtest::RootImage killedImage(root);
    const Outcome print = Shell(kKvhost + " --root " + Quote(root) + " print " + p);
    EXPECT_EQ(print.code, 0) << print.out;
    killedImage.Restore();
    const Outcome again = Shell(kKvhost + " --root " + Quote(root) + " " + c.args);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(PictureDifferences(after, PictureOfRoot(root)), "") << "run again after the kill:\n" << again.out;
    image.Restore();
  }
}

// Another program changes a file the command wrote, between that write and the command's failure: the
// file keeps that program's change. A profile whose keys alone the command changed has them put back one
// by one over it, on a full disk too: the room for that was kept while the command wrote them. Every other
// change is given back.
TEST_F(OperatorCommands, AFileAnotherProgramChangedMeanwhileKeepsThatChange) {
  const std::string root = *root_, p = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const struct {
    std::string args, env;  // the command, and the write that fails (a full disk from there on, or that one)
    std::string file;       // the file the other program changes, on the root
    bool byKey;             // given back key by key, else left
    std::string stays;      // what of the command's stays besides the other program's line
  } cases[] = {
      {"machine set FixedFonts=1 UserName=anna", "KV_FAIL_WRITE_AT=3", "machine.ini", true, ""},
      {"machine set FixedFonts=1 UserName=anna", "KV_FAIL_WRITES_FROM=2", "machine.ini", true, ""},
      // The other program's line is appended after the section the add made: the section goes, and the line
      // stands where the append alone would have put it.
      {"printer add Second --driver " + p, "KV_FAIL_WRITES_FROM=40", "c/_zarn/kvuserdef.ini", true, ""},
  };
  kvtest::RootImage image(root);
  for (const auto& c : cases) {
    SCOPED_TRACE("kvhost " + c.args + " with " + c.env);
    const kvtest::RootPicture before = PictureOfRoot(root);
    const std::string host = root + "/" + c.file, line = "OtherProgram=1\r\n";
    const Outcome r = Shell(c.env + " KV_AT_GIVE_BACK=\"printf 'OtherProgram=1\\r\\n' >> " + Quote(host) + "\" " +
                            kKvhost + " --root " + Quote(root) + " " + c.args);
    EXPECT_EQ(r.code, 1) << r.out;
    const kvtest::RootPicture after = PictureOfRoot(root);
    ASSERT_TRUE(after.count(c.file));
    const std::string& now = after.at(c.file);
    if (c.byKey) {
      EXPECT_NE(r.out.find("given back: the machine root is as it was but for what another program changed in " +
                           host + " while this command ran, which stays"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(now, (before.count(c.file) ? before.at(c.file) : "") + c.stays + line);
    } else {
      EXPECT_NE(r.out.find("given back but for " + host + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(host + " was left as another program changed it while this command ran"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(now.substr(now.size() >= line.size() ? now.size() - line.size() : 0), line);
    }
    EXPECT_EQ(PictureDifferences(before, after, false), (before.count(c.file) ? "  changed: " : "  new: ") + c.file + "\n");
    image.Restore();
  }
}

}  // namespace
