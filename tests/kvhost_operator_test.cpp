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
#include <string>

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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The machine root's files as its next reader finds them: every folder, every file's bytes (a library of
// more than 4 MB by its size and identity: no command writes one in place), every link's target. The sync
// folder (locks and change counters) is no stored state.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (rel == "sync") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) files[rel] = "folder";
    else if (S_ISLNK(st.st_mode)) files[rel] = "link to " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode) && st.st_size > (4 << 20))
      files[rel] = std::to_string(st.st_size) + " bytes, file " + std::to_string(st.st_ino);
    else if (S_ISREG(st.st_mode)) files[rel] = ReadAll(it->path());
    else files[rel] = "other";
  }
  return files;
}

// The paths whose entries differ between two pictures of the root, a line each.
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [path, was] : before) {
    auto now = after.find(path);
    if (now == after.end()) out += "  gone: " + path + "\n";
    else if (now->second != was) out += "  changed: " + path + "\n";
  }
  for (const auto& [path, is] : after)
    if (!before.count(path)) out += "  new: " + path + "\n";
  return out;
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
  enum Failure { kHostPath, kRelativePath, kMissingFile, kExistingName, kNameOutsideCodePage, kDamagedRecord,
                 kFullDisk, kReadOnlyRoot };
  const char* const kFailures[] = {"host path", "relative path", "missing file", "existing name",
                                   "name outside the code page", "damaged record", "full disk", "read-only root"};
  constexpr int kEither = -1;  // refused (exit 1) or done, as far as the full disk lets the command come
  const struct Case {
    Failure failure;
    std::string args;
    int code;
    std::string says;                 // the cause in words (refused), or the change named (done)
    std::string saysDone = "";        // kEither: the change named when the command gets through
    std::function<void()> arrange = nullptr;
    std::string env = "";             // KV_FAIL_WRITES_FROM=N: the disk is full from the N-th write on
    std::string cwd = "";             // the folder the command runs in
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
      {kFullDisk, "printer add Second --driver " + p, kEither, "(error 29: a file could not be written)",
       "printer added: Second", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kFullDisk, "printer add Second --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was", "printer added: Second",
       nullptr, "KV_FAIL_WRITES_FROM=7"},
      {kFullDisk, "printer add Second --driver " + p, kEither,
       "the changes made before the failure were given back: the machine root is as it was", "printer added: Second",
       nullptr, "KV_FAIL_WRITES_FROM=40"},
      {kFullDisk, "printer add Own --driver " + p + " --data 'C:\\data\\own.dat'", kEither,
       "could not be written", "the driver's other printers now use C:\\data\\own.dat too", nullptr,
       "KV_FAIL_WRITES_FROM=3"},
      {kReadOnlyRoot, "printer add Second --driver " + p, 1, "access denied"},
      // setup: the remedy of a damaged record, and of a data file changed since set-up, says what it replaced
      {kDamagedRecord, "setup", 0, "replaced: the record C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM "
       "of the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat was damaged; set-up writes "
       "it anew", "", damagedRecord},
      {kDamagedRecord, "setup", 0, "replaced: the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat "
       "differed from the model's (it was changed since set-up installed it)", "",
       [&] { std::ofstream(root + "/c/Windows/System32/spool/drivers/x64/3/kvdrvdat", std::ios::app) << "*% x\n"; }},
      {kFullDisk, "setup", kEither, "could not be written", "printer kept:", nullptr, "KV_FAIL_WRITES_FROM=1"},
      {kReadOnlyRoot, "setup", 1, "/c/Windows/System32/spool/drivers/x64/3/kvdrvmod.ini: Permission denied"},
      // printer remove
      {kExistingName, "printer remove Nobody", 1, "no such printer"},
      {kNameOutsideCodePage, "printer remove 'Plotter 日本'", 1, "no such printer"},
      {kDamagedRecord, "printer remove " + p, 0, "printer removed: KAVRO Lumeta QT M8350 ZARN", "", damagedRecord},
      {kFullDisk, "printer remove " + p, kEither, "(error 29: a file could not be written)",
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
      {kReadOnlyRoot, "printer convert " + p + " --mode default --out 'C:\\default.dm'", 1, "cannot write C:\\default.dm"},
      // machine set
      {kNameOutsideCodePage, "machine set ACP=932", 2,
       "code page 932 cannot hold the name of the printer 'Plotter ñ' (ñ), under which the driver keeps its settings",
       "", [&] { Shell(kKvhost + " --root " + Quote(root) + " printer add 'Plotter ñ' --driver " + p); }},
      {kFullDisk, "machine set FixedFonts=1 UserName=anna", kEither, "cannot set UserName (error 29", "UserName=anna",
       nullptr, "KV_FAIL_WRITES_FROM=2"},
      {kReadOnlyRoot, "machine set FixedFonts=1", 1, "cannot set FixedFonts (error 5: access denied)"},
  };
  kvtest::RootImage image(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kFailures[c.failure]) + ": kvhost " + c.args + (c.env.empty() ? "" : " with " + c.env));
    if (c.failure == kReadOnlyRoot && !readOnlyRuns) continue;
    if (c.arrange) c.arrange();
    const std::map<std::string, std::string> before = Files(root);
    const bool readOnly = c.failure == kReadOnlyRoot;
    if (readOnly) {
      ASSERT_EQ(Shell("chmod -R a-w,a+rX " + Quote(root)).code, 0);
    }
    const Outcome r = Shell((c.cwd.empty() ? "" : "cd " + Quote(c.cwd) + " && ") + c.env + " " +
                            (readOnly ? unprivileged : "") + kKvhost + " --root " + Quote(root) + " " + c.args);
    if (readOnly) Shell("chmod -R u+w " + Quote(root));
    const bool done = r.code == 0;
    if (c.code == kEither) {
      EXPECT_TRUE(r.code == 0 || r.code == 1) << r.out;
    } else {
      EXPECT_EQ(r.code, c.code) << r.out;
    }
    EXPECT_NE(r.out.find(done && c.code == kEither ? c.saysDone : c.says), std::string::npos) << r.out;
    if (!done) {
      EXPECT_EQ(Differences(before, Files(root)), "") << r.out;
    }
    image.Restore();
  }
}

}  // namespace
