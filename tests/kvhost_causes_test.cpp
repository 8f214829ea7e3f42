// The causes a machine root meets, each told for what it is on every road that meets it: a full file
// system (tmpfs and ext4) and a read-only one under every command and dialog that writes, with the exit
// code the manual gives and never a signal; a file in the way of a root; a spooler record that is
// damaged, cut or past its bound; a code page that holds a name or does not; terminal-server mode
// switched on after set-up; a print interrupted, killed or printed, and the spool files it leaves; a
// printer removed with its jobs' spool files; a print stream cut at a block boundary; a key given
// twice in the system profile; a preset whose file is gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kvtest/shell.h"
#include "kvtest/temp_root.h"
#include "kvtest/text_scan.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Quote;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kZarndump = std::string(KV_BINARY_DIR) + "/bin/zarndump";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";
const std::string kRecords = "spool/printers";

// A command's end: its exit code, or the signal that ended it (a shell reports one as 128 + its number;
// -1 for one the sanitizer caught).
struct Ran {
  int code = -1;
  int signal = 0;
  std::string out;  // standard output and standard error
};

Ran RunLine(const std::string& line) {
  Ran r;
  FILE* p = popen(("exec 2>&1; " + line).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = pclose(p);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  else if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (r.code > 128) r.signal = r.code - 128, r.code = -1;
  // A sanitized build reports a deadly signal (SIGBUS, SIGSEGV) and exits: that is a signal all the same.
  if (r.out.find(":DEADLYSIGNAL") != std::string::npos) r.signal = -1;
  kvtest::CheckPrintedPages(line, r.out);  // a printed job's pages as its stream holds them
  return r;
}

Ran Kvhost(const std::string& root, const std::string& args) { return RunLine(kKvhost + " --root " + Quote(root) + " " + args); }

using kvtest::ReadAll;

// The words a command or dialog uses for a cause, and the words that would name one that did not happen.
struct Cause {
  const char* name;
  std::vector<std::string> lineWords;  // any of them on the command line
  std::string dialogWords;             // the system's text in a dialog's message box
};
// The command line's words are the platform's table's, never the C library's ("No space left on device").
const Cause kFull{"full disk", {"the disk is full"}, "There is not enough space on the disk."};
const Cause kReadOnly{"read-only file system", {"the file system is read-only"}, "The media is write protected."};

// What no answer on a full or read-only root may say: a cause that did not happen, or a bare number.
std::string WrongWords(const std::string& out) {
  for (const char* wrong : {"timeout period expired", "ran out of time", "access denied", "Access is denied",
                            "build KVBIDISS", "does not fit this printer", "No space left on device",
                            "Read-only file system", "Permission denied"})
    if (out.find(wrong) != std::string::npos) return wrong;
  // "error" and a number that no colon follows, at the line's end or before anything else.
  auto bare = [](kvtest::TextScan& s) { return s.Take("error ") && s.Run(kvtest::IsDigit, 1) && !s.Take(":"); };
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("kvhost:", 0) == 0 && kvtest::FoundAnywhere(line, bare)) return "a bare number: " + line;
  return "";
}

// A file system mounted for a test where the process may mount one (the superuser), unmounted after it.
class Mount {
 public:
  Mount(const std::string& dir) : dir_(dir) { fs::create_directories(dir); }
  ~Mount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  // A tmpfs of `bytes`; "" or why it could not be mounted.
  std::string Tmpfs(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return Done(mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0);
  }
  // An ext4 file system of `bytes` in an image file beside the folder, through a loop device.
  std::string Ext4(size_t bytes) {
    const std::string image = dir_ + ".img";
    const Ran made = RunLine("truncate -s " + std::to_string(bytes) + " " + Quote(image) + " && mkfs.ext4 -q -F " +
                         Quote(image) + " && mount -o loop " + Quote(image) + " " + Quote(dir_));
    mounted_ = made.code == 0;
    return mounted_ ? "" : "no ext4 through a loop device here: " + made.out;
  }
  // `from` seen read-only at the folder.
  std::string ReadOnlyView(const std::string& from) {
    if (mount(from.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) return Done(false);
    mounted_ = true;
    return Done(mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
  }

 private:
  std::string Done(bool ok) {
    mounted_ = mounted_ || ok;
    return ok ? "" : std::string("mounting is not allowed here (") + std::strerror(errno) + ")";
  }
  std::string dir_;
  bool mounted_ = false;
};

// Fills the file system of `dir` to its last block.
void Fill(const std::string& dir, const std::string& name) {
  RunLine("dd if=/dev/zero of=" + Quote(dir + "/" + name) + " bs=1M 2>/dev/null; dd if=/dev/zero of=" +
      Quote(dir + "/" + name + "-tail") + " bs=4k 2>/dev/null");
}

// A machine root set up once for each suite of the file: the other roots are copies of it.
class SetUpRoot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();
    root_ = new std::string(dir_->path() + "/machine");
    setup_ = new Ran(RunLine(kKvhost + " setup --root " + Quote(*root_)));
    // The scripts of the dialogs, each answering the message box its write meets.
    const std::string s = dir_->path() + "/scripts";
    fs::create_directories(s);
    std::ofstream(s + "/store-preset.txt") << "click 2003\nclick 11111\ntype 2452 WA-1\nok\nanswer ok\ncancel\ncancel\n";
    std::ofstream(s + "/sizes.txt") << "select 2364 2\ntype 2365 X\nclick 2680\nok\nanswer ok\ncancel\n";
    std::ofstream(s + "/save.txt") << "type 1152 first.rst\nclick 5001\nanswer ok\ncancel\n";
  }
  static void TearDownTestSuite() {
    delete setup_;
    delete root_;
    delete dir_;
    setup_ = nullptr, root_ = nullptr, dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(setup_->code, 0) << setup_->out; }

  static std::string Tmp() { return dir_->path(); }
  static std::string Script(const char* name) { return Quote(dir_->path() + "/scripts/" + name); }
  // A fresh copy of the set-up root at `at`.
  static void CopyRoot(const std::string& at) {
    fs::remove_all(at);
    ASSERT_EQ(RunLine("cp -a " + Quote(*root_) + " " + Quote(at)).code, 0);
  }
  // The commands and dialogs that write, as the manual gives them, each meeting a full disk or a read-only
  // root: the exit code for each (a removal frees room on a full disk), and whether the cause comes in a
  // message box.
  struct Write {
    std::string args;
    int full, readOnly;
    bool dialog = false;
  };
  static std::vector<Write> Writes() {
    const std::string p = Quote(kModel), data = Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat"),
                      reply = Quote(std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures/tray1_empty.txt");
    return {
        {"setup", 1, 1},
        {"setup --status-service", 1, 1},
        {"machine set UserName=anna", 1, 1},
        {"printer add Second --driver " + p, 1, 1},
        {"printer convert " + p + " --mode default --out 'C:\\default.dm'", 1, 1},
        {"print " + p, 1, 1},
        {"print " + p + " --out 'C:\\job.zarn'", 1, 1},
        {"docprops " + p + " --out 'C:\\doc.dm'", 1, 1},
        {"compile " + data + " 'C:\\image.bin'", 1, 1},
        {"status --reply " + reply + " --png 'C:\\status.png'", 1, 1},
        {"docprops " + p + " --prompt --script " + Script("store-preset.txt"), 0, 0, true},
        // A status set of the driver API stores the API's own stamp in the driver INI.
        {"api " + p + " init 16 set 16 kind=1 text=DRAFT 'font=DejaVu Sans' size=72 angle=0 position=0", 1, 1},
        {"ui dialog " + p + " 1017 --script " + Script("sizes.txt"), 0, 0, true},
        {"ui dialog " + p + " 4002 --script " + Script("save.txt"), 0, 0, true},
        {"printer remove " + p, 0, 1},
    };
  }
  // Runs every write on `root` (each on a root made anew by `fresh`) and holds its answer against `cause`.
  static void EveryWriteNamesTheCause(const std::string& root, const Cause& cause, bool full,
                                      const std::function<void()>& fresh) {
    for (const Write& w : Writes()) {
      SCOPED_TRACE(std::string(cause.name) + ": kvhost " + w.args);
      fresh();
      const Ran r = Kvhost(root, w.args);
      const int code = full ? w.full : w.readOnly;
      EXPECT_EQ(r.signal, 0) << r.out;
      EXPECT_EQ(r.code, code) << r.out;
      bool named = false;
      for (const std::string& words : cause.lineWords) named = named || r.out.find(words) != std::string::npos;
      if (w.dialog)
        named = r.out.find("message box: " + kModel + " | " + cause.dialogWords) != std::string::npos;
      if (code != 0 || w.dialog) {
        EXPECT_TRUE(named) << r.out;
      }
      // A refused write names nothing as stored.
      if (code != 0) {
        EXPECT_EQ(r.out.find("\ninstalled: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.rfind("installed: ", 0), 0u) << r.out;
      }
      EXPECT_EQ(WrongWords(r.out), "") << r.out;
    }
  }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static Ran* setup_;
};
kvtest::TempRoot* SetUpRoot::dir_ = nullptr;
std::string* SetUpRoot::root_ = nullptr;
Ran* SetUpRoot::setup_ = nullptr;

// The writes of every command and dialog on a full or read-only file system, a suite apart: it runs each
// write on a root made anew.
class FullOrReadOnly : public SetUpRoot {};
// The spooler's records that cannot be read, each mended by set-up and by a removal.
class SpoolerRecords : public SetUpRoot {};
// The other causes.
class Causes : public SetUpRoot {};

// A full tmpfs, as /tmp and /dev/shm often are, on a root whose change counters and locks were never
// made: every command that writes is refused in words, with exit 1 or as its manual says, and none ends
// by a signal (a page of a file that was only grown, mapped and touched, ends the process with SIGBUS on
// a file system that cannot back it). A new root made there fails, and leaves no empty system profile.
TEST_F(FullOrReadOnly, AFullTmpfsRefusesEveryWriteInWords) {
  Mount mount(Tmp() + "/full");
  uintmax_t rootBytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(*root_))
    if (e.is_regular_file()) rootBytes += e.file_size();
  if (const std::string why = mount.Tmpfs(rootBytes + (16 << 20)); !why.empty()) GTEST_SKIP() << why;
  const std::string root = Tmp() + "/full/machine";
  EveryWriteNamesTheCause(root, kFull, true, [&] {
    for (const auto& e : fs::directory_iterator(Tmp() + "/full")) fs::remove_all(e.path());  // the mount stays
    CopyRoot(root);
    fs::remove_all(root + "/sync");
    Fill(Tmp() + "/full", "fill");
  });
  for (const std::string& args : {std::string("machine init ") + Quote(Tmp() + "/full/new"),
                                  std::string("setup --root ") + Quote(Tmp() + "/full/new")}) {
    SCOPED_TRACE(args);
    fs::remove_all(Tmp() + "/full/new");
    Fill(Tmp() + "/full", "fill-again");
    const Ran r = RunLine(kKvhost + " " + args);
    EXPECT_EQ(r.signal, 0) << r.out;
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("(error 112: the disk is full)"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(Tmp() + "/full/new/machine.ini")) << r.out;
  }
}

// A full ext4 disk: a new root is refused for the full disk, not for access denied, and so is a write
// to a root there.
TEST_F(FullOrReadOnly, AFullExt4DiskRefusesANewRootInWords) {
  Mount mount(Tmp() + "/ext4");
  if (const std::string why = mount.Ext4(8 << 20); !why.empty()) GTEST_SKIP() << why;
  Fill(Tmp() + "/ext4", "fill");
  for (const std::string& args : {"machine init " + Quote(Tmp() + "/ext4/new"), "setup --root " + Quote(Tmp() + "/ext4/new")}) {
    SCOPED_TRACE(args);
    const Ran r = RunLine(kKvhost + " " + args);
    EXPECT_EQ(r.signal, 0) << r.out;
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("(error 112: the disk is full)"), std::string::npos) << r.out;
    EXPECT_EQ(WrongWords(r.out), "") << r.out;
  }
}

// A root on a read-only file system: every command and dialog that writes names the read-only file
// system, never a timeout, access denied or a missing build; a dialog's message box says so too.
TEST_F(FullOrReadOnly, AReadOnlyRootRefusesEveryWriteInWords) {
  const std::string copy = Tmp() + "/writable", root = Tmp() + "/read-only";
  CopyRoot(copy);
  Mount mount(root);
  if (const std::string why = mount.ReadOnlyView(copy); !why.empty()) GTEST_SKIP() << why;
  EveryWriteNamesTheCause(root, kReadOnly, false, [] {});
}

// A file where a machine root, or a folder of one, must be: `setup --root` names it as `machine init`
// does, rather than calling it a matter of rights.
TEST_F(Causes, AFileInTheWayOfARootIsNamed) {
  const std::string file = Tmp() + "/a-file", root = Tmp() + "/spool-a-file";
  std::ofstream(file) << "x";
  fs::create_directories(root);
  std::ofstream(root + "/spool") << "x";
  const struct {
    std::string args, says;
  } cases[] = {
      {"machine init " + Quote(file), "cannot create the machine root " + file + ": a file of that name is in the way"},
      {"setup --root " + Quote(file), "cannot create the machine root " + file + ": a file of that name is in the way"},
      {"setup --root " + Quote(file + "/machine"), "the file " + file + " is in the way of a folder the root needs"},
      {"machine init " + Quote(root), "the file " + root + "/spool is in the way of a folder the root needs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran r = RunLine(kKvhost + " " + c.args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(WrongWords(r.out), "") << r.out;
  }
}

// A spooler record that cannot be read (cut short, damaged, past its bound): a
// print names the file and what to do; set-up makes the model's printer anew and says so, and the
// removal of another printer takes the record away so that it can be added again.
TEST_F(SpoolerRecords, OneThatCannotBeReadIsNamedAndMended) {
  const std::string root = Tmp() + "/records", p = Quote(kModel);
  CopyRoot(root);
  ASSERT_EQ(Kvhost(root, "printer add Second --driver " + p).code, 0);
  const std::string model = root + "/" + kRecords + "/KAVRO LUMETA QT M8350 ZARN.prn",
                    second = root + "/" + kRecords + "/SECOND.prn";
  const std::string modelWas = ReadAll(model), secondWas = ReadAll(second);
  const auto lines = [](const std::string& text, const std::function<std::string(const std::string&)>& edit) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out += edit(line);
    return out;
  };
  const struct {
    const char* name;
    std::function<void(const std::string& record, const std::string& was)> damage;
    std::string fault;
  } cases[] = {
      {"cut short", [&](const std::string& f, const std::string& was) {
         std::ofstream(f, std::ios::trunc) << was.substr(0, was.size() / 2);
       }, "it is cut short (its last line, \"End\", is missing)"},
      {"a line that does not read", [&](const std::string& f, const std::string& was) {
         std::ofstream(f, std::ios::trunc) << lines(was, [](const std::string& l) {
           return (l.rfind("Priority=", 0) == 0 ? "Priority" : l) + "\n";
         });
       }, "a line of it does not read as a printer record's"},
      {"past its bound", [&](const std::string& f, const std::string&) {
         fs::resize_file(f, uintmax_t(40) << 20);
       }, "it holds 41943040 bytes, more than the 32 MB a spooler record may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The model's printer: the print says to run set-up, which mends the record and says so.
    c.damage(model, modelWas);
    Ran r = Kvhost(root, "print " + p);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("the spooler's record of the printer '" + kModel + "', " + model + ", cannot be read: " +
                         c.fault),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("; run kvhost setup, which makes the printer anew"), std::string::npos) << r.out;
    EXPECT_EQ(WrongWords(r.out), "") << r.out;
    // Every other command that opens the printer names the record too, never "the data is not valid".
    for (const std::string& args : {"docprops " + p + " --out 'C:\\doc.dm'", "ui device " + p, "ui dialog " + p + " 1017",
                                    "printer convert " + p + " --mode default", "engine " + p}) {
      SCOPED_TRACE(args);
      const Ran other = Kvhost(root, args);
      EXPECT_EQ(other.code, 1) << other.out;
      EXPECT_NE(other.out.find(model + ", cannot be read: " + c.fault), std::string::npos) << other.out;
    }
    r = Kvhost(root, "setup");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("replaced: the spooler's record " + model + " of the printer '" + kModel +
                         "' could not be read (" + c.fault),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Kvhost(root, "print " + p).code, 0);
    // Another printer: the print says to remove it and add it again, and the removal does.
    c.damage(second, secondWas);
    r = Kvhost(root, "print Second");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(second + ", cannot be read: " + c.fault), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; run kvhost printer remove 'Second', then kvhost printer add 'Second' --driver DRIVER"),
              std::string::npos)
        << r.out;
    r = Kvhost(root, "printer remove Second");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("printer removed: Second (its record " + second + " could not be read: " + c.fault),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Kvhost(root, "printer add Second --driver " + p).code, 0);
  }
}

// Code page 65001 holds every name: the machine takes it, a printer of a plain name or of any script is
// added and its settings kept; going back to 1252 is refused for the name 1252 cannot hold.
TEST_F(Causes, CodePage65001HoldsEveryName) {
  const std::string root = Tmp() + "/utf8", p = Quote(kModel);
  CopyRoot(root);
  std::ofstream(Tmp() + "/ok.txt") << "page 1002\nok\n";
  const struct {
    std::string args;
    int code;
    std::string says;
  } steps[] = {
      {"machine set ACP=65001", 0, "ACP=65001"},
      {"printer add Plain --driver " + p, 0, "printer added: Plain"},
      {"printer add 'Plotter 日本' --driver " + p, 0, "printer added: Plotter 日本"},
      {"ui document Plain --script " + Quote(Tmp() + "/ok.txt"), 0, "sheet: OK"},
      {"ui document 'Plotter 日本' --script " + Quote(Tmp() + "/ok.txt"), 0, "sheet: OK"},
      {"machine set ACP=1252", 2, "code page 1252 cannot hold the name of the printer 'Plotter 日本' (日, 本)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.args);
    const Ran r = Kvhost(root, s.args);
    EXPECT_EQ(r.code, s.code) << r.out;
    EXPECT_NE(r.out.find(s.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message box"), std::string::npos) << r.out;
  }
}

// Terminal-server mode switched on after set-up: the first document sheet of each printer, after
// another printer's made the user's copies, opens with no message and ends as the user says.
TEST_F(Causes, TerminalServerModeSwitchedOnAfterSetUpOpensEverySheet) {
  const std::string root = Tmp() + "/terminal", p = Quote(kModel);
  CopyRoot(root);
  std::ofstream(Tmp() + "/ok.txt") << "page 1002\nok\n";
  ASSERT_EQ(Kvhost(root, "printer add Second --driver " + p).code, 0);
  ASSERT_EQ(Kvhost(root, "machine set TerminalServer=1").code, 0);
  for (const std::string& printer : {p, std::string("Second")}) {
    SCOPED_TRACE(printer);
    const Ran r = Kvhost(root, "ui document " + printer + " --script " + Quote(Tmp() + "/ok.txt"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("pages: 1001 1002"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sheet: OK"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message box"), std::string::npos) << r.out;
  }
}

// A print of `pages` pages on `printer` in a child process, its output to nowhere.
pid_t StartPrint(const std::string& root, const std::string& printer, const char* pages) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(kKvhost.c_str(), kKvhost.c_str(), "--root", root.c_str(), "print", printer.c_str(), "--pages", pages,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits until a job's spool file in `output` holds a few pages' bytes; false when none ever does.
bool WaitPrinting(const std::string& output) {
  for (int i = 0; i < 600; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(output, ec))
      if (e.is_regular_file(ec) && e.file_size(ec) > 4096) return true;
  }
  return false;
}

// Whether the process `pid` has a handler of its own for `sig` (its status's "SigCgt" mask).
bool Catches(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// The regular files in a folder (none when it is not there).
size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) n += e.is_regular_file(ec);
  return n;
}

// A print interrupted (Ctrl-C) leaves no spool file behind: the job is marked cut after the pages that
// went out whole, and the process ends by the interrupt, as an interrupted program does.
TEST_F(Causes, AnInterruptedPrintRemovesItsSpoolFileAndIsMarkedCut) {
  const std::string root = Tmp() + "/interrupted";
  CopyRoot(root);
  const std::string output = root + "/spool/output";
  pid_t child = StartPrint(root, kModel, "10000");
  ASSERT_GE(child, 0);
  // Interrupted once a few pages went out.
  ASSERT_TRUE(WaitPrinting(output)) << "the job never started";
  ASSERT_EQ(kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(fs::is_empty(output)) << "a spool file was left behind";
  const Ran show = Kvhost(root, "printer show " + Quote(kModel));
  // job 1 "NAME", N page(s): failed
  //   cut: interrupted after N whole page(s); its spool file was removed
  // The job counts the pages that went out whole, as its reason says: not the page the interrupt cut.
  std::string_view counted, whole;
  EXPECT_TRUE(kvtest::FoundAnywhere(show.out, [&](kvtest::TextScan& s) {
    return s.Take("job 1 \"") && s.Run([](char c) { return c != '"'; }, 0) && s.Take("\", ") &&
           s.Run(kvtest::IsDigit, 1, 9, &counted) && s.Take(" page") && s.Maybe("s") && s.Take(": failed\n") &&
           s.Run([](char c) { return c == ' '; }, 1) && s.Take("cut: interrupted after ") &&
           s.Run(kvtest::IsDigit, 1, 9, &whole) && s.Take(" whole page") && s.Maybe("s") &&
           s.Take("; its spool file was removed");
  })) << show.out;
  EXPECT_EQ(counted, whole) << show.out;
}

// A print stopped before it ended its job leaves the job as it was being written, with its cut spool file:
// killed (kill -9), or interrupted a second time while the first interrupt's clean-up ran. The next command
// that opens the printer ends the job for good: marked cut, in words that say so rather than hint at a
// full disk, and its spool file removed; a later command finds it so.
TEST_F(Causes, APrintStoppedBeforeItEndedItsJobIsCutByTheNextCommand) {
  const struct {
    const char* name;
    int first, second;  // the signals sent, 0 for none
  } rows[] = {
      {"killed", SIGKILL, 0},
      {"interrupted twice", SIGINT, SIGINT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string root = Tmp() + "/stopped", output = root + "/spool/output";
    CopyRoot(root);
    const pid_t child = StartPrint(root, kModel, "10000");
    ASSERT_GE(child, 0);
    ASSERT_TRUE(WaitPrinting(output)) << "the job never started";
    ASSERT_EQ(kill(child, row.first), 0);
    if (row.second) {
      // The second comes once the first was taken (its handler is then the default one again), while the
      // print is still cutting its job.
      long looks = 0;
      while (Catches(child, row.first) && ++looks < 10000000) std::this_thread::yield();
      ASSERT_FALSE(Catches(child, row.first)) << "the print never took the first interrupt";
      ASSERT_EQ(kill(child, row.second), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // job 1 "NAME", N page(s): failed / then an indented "cut: ...; its spool file was removed" line.
    std::string_view counted, rest;
    const auto cut = [&](kvtest::TextScan& s) {
      return s.Take("job 1 \"") && s.Run([](char c) { return c != '"'; }, 0) && s.Take("\", ") &&
             s.Run(kvtest::IsDigit, 1, 9, &counted) && s.Take(" page") && s.Maybe("s") && s.Take(": failed\n") &&
             s.Run([](char c) { return c == ' '; }, 1) && s.Take("cut: ") &&
             s.Run([](char c) { return c != '\n'; }, 0, std::string_view::npos, &rest) &&
             rest.ends_with("; its spool file was removed") && s.Take("\n");
    };
    for (const char* reading : {"the next command", "a later one"}) {
      SCOPED_TRACE(reading);
      const Ran show = Kvhost(root, "printer show " + Quote(kModel));
      EXPECT_EQ(show.code, 0) << show.out;
      EXPECT_TRUE(kvtest::FoundAnywhere(show.out, cut)) << show.out;
      // The words and the count agree: the pages that went out whole where the print counted them before
      // it was stopped, else none counted and none claimed.
      const std::string words(rest), whole = " after " + std::string(counted) + " whole page";
      if (words.find(" whole page") != std::string::npos) {
        EXPECT_NE(words.find(whole), std::string::npos) << show.out;
      } else {
        EXPECT_TRUE(counted == "0" && words.find("were not counted") != std::string::npos) << show.out;
      }
      EXPECT_EQ(show.out.find("full disk"), std::string::npos) << show.out;
      EXPECT_EQ(FilesIn(output), 0u) << "a spool file was left behind";
    }
  }
}

// A printed job's spool file goes once the job is written: the print stream stays at --out alone, and a
// printer that keeps printed jobs keeps the file, named.
TEST_F(Causes, APrintedJobLeavesNoSpoolFileUnlessItsPrinterKeepsPrintedJobs) {
  const std::string root = Tmp() + "/printed", output = root + "/spool/output", out = Tmp() + "/printed.zarn";
  CopyRoot(root);
  ASSERT_EQ(Kvhost(root, "printer add Keeper --driver " + Quote(kModel) + " --attributes KEEPPRINTEDJOBS").code, 0);
  const struct {
    std::string args;
    size_t files;  // in the spool folder after it
    std::string says;
  } rows[] = {
      {"print " + Quote(kModel), 0, "bytes; its spool file was removed\n"},
      {"print " + Quote(kModel) + " --pages 2 --out " + Quote(out), 0, "bytes; its spool file was removed\n"},
      {"print Keeper", 1, "/spool/output/job3.zarn (kept: the printer keeps printed jobs)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const Ran r = Kvhost(root, row.args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    EXPECT_EQ(FilesIn(output), row.files);
  }
  // The stream at --out is the whole job, though its spool file is gone.
  const Ran dump = RunLine(kZarndump + " --summary " + Quote(out));
  EXPECT_EQ(dump.code, 0) << dump.out;
}

// Removing a printer removes its jobs with their spool files, and leaves those of another printer's jobs.
TEST_F(Causes, RemovingAPrinterRemovesItsJobsSpoolFiles) {
  const std::string root = Tmp() + "/removed", output = root + "/spool/output";
  CopyRoot(root);
  for (const char* printer : {"Gone", "Stays"})
    ASSERT_EQ(Kvhost(root, "printer add " + std::string(printer) + " --driver " + Quote(kModel) +
                               " --attributes KEEPPRINTEDJOBS").code,
              0);
  for (const char* args : {"print Gone", "print Gone --pages 2", "print Stays"})
    ASSERT_EQ(Kvhost(root, args).code, 0) << args;
  ASSERT_EQ(FilesIn(output), 3u);
  const Ran r = Kvhost(root, "printer remove Gone");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(fs::exists(output + "/job1.zarn"));
  EXPECT_FALSE(fs::exists(output + "/job2.zarn"));
  EXPECT_TRUE(fs::exists(output + "/job3.zarn"));
}

// zarndump tells a stream cut at a block boundary from a whole job: the job's last page lacks its
// trailer.
TEST_F(Causes, ZarndumpTellsAJobCutAtABlockBoundary) {
  const std::string root = Tmp() + "/stream", job = Tmp() + "/job.zarn", cut = Tmp() + "/cut.zarn";
  CopyRoot(root);
  ASSERT_EQ(Kvhost(root, "print " + Quote(kModel) + " --pages 3 --out " + Quote(job)).code, 0);
  const std::string bytes = ReadAll(job);
  // The offset just past the page header block of page 3.
  size_t at = 0, pages = 0, past = 0;
  while (at + 8 <= bytes.size() && !past) {
    const uint32_t length = uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8 | uint8_t(bytes[at + 6]) << 16 |
                            uint32_t(uint8_t(bytes[at + 7])) << 24;
    if (uint8_t(bytes[at]) == 244 && ++pages == 3) past = at + 8 + length;
    at += 8 + length;
  }
  ASSERT_NE(past, 0u);
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, past);
  Ran r = RunLine(kZarndump + " --summary " + Quote(job));
  EXPECT_EQ(r.code, 0) << r.out;
  r = RunLine(kZarndump + " --summary " + Quote(cut));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("zarndump: " + cut + ": cut: the stream ends inside page 3, before its page trailer"),
            std::string::npos)
      << r.out;
}

// A key given twice in the system profile is said, with the line that decides; a preset whose file is
// gone is named as gone, not as a file of another printer; a missing interface library is named, not
// taken for a driver that is not installed.
TEST_F(Causes, WhatIsMissingOrGivenTwiceIsNamed) {
  const std::string root = Tmp() + "/named", p = Quote(kModel);
  CopyRoot(root);
  std::ofstream(root + "/machine.ini", std::ios::app) << "UserName=bob\n";
  Ran r = Kvhost(root, "printer list");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("UserName=bob is not read: UserName is given on an earlier line too, and its first line "
                       "(UserName=user) decides"),
            std::string::npos)
      << r.out;

  fs::remove(root + "/c/_zarn/RTGGMC01.rsr");
  std::ofstream(Tmp() + "/answer.txt") << "answer ok\ncancel\n";
  r = Kvhost(root, "docprops " + p + " --prompt --script " + Quote(Tmp() + "/answer.txt"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("message box: " + kModel + " | The settings file C:\\_zarn\\RTGGMC01.rsr is not there."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(WrongWords(r.out), "") << r.out;

  fs::remove(root + "/c/Windows/System32/spool/drivers/x64/3/kvdrvui.so");
  r = Kvhost(root, "print " + p);
  EXPECT_NE(r.out.find("the driver's interface library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll "
                       "cannot be loaded"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("the driver is not installed"), std::string::npos) << r.out;
  // The conversion names the library that does not load, not a library without the call.
  r = Kvhost(root, "printer convert " + p + " --mode default");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("the driver's interface library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll "
                       "cannot be loaded"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("has no DrvConvertDevMode"), std::string::npos) << r.out;
}

// Something other than a file in the place of the driver INI: the custom size dialog and the preset store
// name it in their message box in the words the command line uses, never as a denial of rights.
TEST_F(Causes, WhatStandsInThePlaceOfTheDriverIniIsNamedInTheDialogs) {
  const std::string root = Tmp() + "/ini-place", p = Quote(kModel), ini = root + "/c/_zarn/kvdrvset.ini";
  const struct {
    const char* kind;
    std::function<void()> put;
    std::string box;
  } kinds[] = {
      {"a folder", [&] { fs::create_directory(ini); },
       "The folder " + ini + " is where a file is needed; move it out of its way."},
      {"a link to nothing", [&] { fs::create_symlink("kvdrvset.gone", ini); },
       "The link " + ini + " points to " + root + "/c/_zarn/kvdrvset.gone, which is not there; remove the link or "
       "put its file back."},
      {"a link into a loop", [&] { fs::create_symlink("kvdrvset.ini", ini); },
       "The link " + ini + " leads into a loop of links, which reaches no file; remove the link or point it at its "
       "file."},
  };
  const std::string dialogs[] = {"ui dialog " + p + " 1017 --script " + Script("sizes.txt"),
                                 "docprops " + p + " --prompt --script " + Script("store-preset.txt")};
  for (const auto& k : kinds)
    for (const std::string& dialog : dialogs) {
      SCOPED_TRACE(std::string(k.kind) + ": kvhost " + dialog);
      CopyRoot(root);
      fs::remove(ini);
      k.put();
      const Ran r = Kvhost(root, dialog);
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_NE(r.out.find("message box: " + kModel + " | " + k.box + "\r\n"), std::string::npos) << r.out;
      EXPECT_EQ(WrongWords(r.out), "") << r.out;
    }
}

// Without a driver INI to read the user's custom sizes from (none there, or something else in its place),
// no custom paper is offered as a nameless paper of 0 x 0 mm: the papers list leaves out every slot that
// holds no size, and its names and sizes stay paired with their codes.
TEST_F(Causes, CustomPapersWithoutASizeAreNotOffered) {
  const std::string root = Tmp() + "/no-ini", p = Quote(kModel), ini = root + "/c/_zarn/kvdrvset.ini";
  const struct {
    const char* kind;
    std::function<void()> put;
  } kinds[] = {
      {"none", [] {}},
      {"a folder", [&] { fs::create_directory(ini); }},
      {"a link to nothing", [&] { fs::create_symlink("kvdrvset.gone", ini); }},
  };
  CopyRoot(root);
  Ran r = Kvhost(root, "caps " + p + " papers");
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_NE(r.out.find("384  Roll A0 x 2 m"), std::string::npos) << r.out;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    CopyRoot(root);
    fs::remove(ini);
    k.put();
    r = Kvhost(root, "caps " + p + " papers");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("256  Custom size"), std::string::npos) << r.out;
    for (int code = 384; code <= 393; ++code)
      EXPECT_EQ(r.out.find(" " + std::to_string(code) + "  "), std::string::npos) << code << "\n" << r.out;
    EXPECT_EQ(r.out.find(" 0.0 x 0.0 mm"), std::string::npos) << r.out;
    if (std::string(k.kind) != "none") continue;
    // Nor does the operator's listing of the lists show the slots the file has no entry for.
    r = Kvhost(root, "printer lists " + p);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("custom sizes: 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" 0.0 x 0.0 mm"), std::string::npos) << r.out;
  }
}

// The stamps of a driver INI that cannot be read (a folder in its place) are not answered as an empty list:
// the library refuses the call, kvhost says the cause and exits 1. An INI that is not there holds none.
TEST_F(Causes, StampsOfADriverIniThatCannotBeReadAreRefusedWithTheCause) {
  const std::string root = Tmp() + "/stamps", p = Quote(kModel), ini = root + "/c/_zarn/kvdrvset.ini";
  CopyRoot(root);
  fs::remove(ini);
  Ran r = Kvhost(root, "exc " + p + " watermarks text");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("watermarks text: 0 (done)"), std::string::npos) << r.out;
  fs::remove(ini);  // the connection's own keys wrote it anew
  fs::create_directory(ini);
  r = Kvhost(root, "exc " + p + " watermarks text");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("watermarks text: -1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the stamps could not be read from the driver INI (error 5: the folder " + ini +
                       " is where a file is needed; move it out of its way)"),
            std::string::npos)
      << r.out;
}

// Runs kvhost under the debugger and runs `between` (a shell command) just before the n-th call of the
// driver's DrvDeviceCapabilities: another program's change between two calls of one run. The run's exit
// code is gdb's; an empty answer with code -1 when gdb is not there.
Ran KvhostWithChangeBetween(const std::string& root, int n, const std::string& between, const std::string& args) {
  if (RunLine("command -v gdb").code != 0) return {};
  const std::string script = root + ".gdb";
  std::ofstream(script) << "set pagination off\nset breakpoint pending on\nset print thread-events off\n"
                        << "set print inferior-events off\nbreak DrvDeviceCapabilities\nignore 1 " << n - 1
                        << "\ncommands 1\nsilent\nshell " << between << "\ndelete 1\ncontinue\nend\nrun\n"
                        << "quit $_exitcode\n";
  // The leak check cannot run under the debugger's trace.
  return RunLine("ASAN_OPTIONS=detect_leaks=0 gdb -q -batch -x " + Quote(script) + " --args " + kKvhost + " --root " +
                 Quote(root) + " " + args);
}

// A capability the driver refuses after the start of a run (its data file damaged meanwhile) fails the run
// with the cause, as a fresh run fails; a list that grows between its count and its fill (the custom sizes
// put back by another program) is read again, and each paper keeps its own name and size.
TEST_F(Causes, CapsReportsALaterRefusalAndReadsChangingListsWhole) {
  if (RunLine("command -v gdb").code != 0) GTEST_SKIP() << "no debugger to run a change between two calls";
  const std::string root = Tmp() + "/caps-between", p = Quote(kModel);
  const std::string data = root + "/c/Windows/System32/spool/drivers/x64/3/kvdrvdat";
  CopyRoot(root);
  // The 8th call is the second list's: the data file is cut by then (a fresh run refuses it at once).
  Ran r = KvhostWithChangeBetween(root, 8, "truncate -s 100 " + Quote(data), "caps " + p + " papers papers bins");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("caps: the driver of '" + kModel + "' does not answer (error 1392: the driver data file "),
            std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not known"), std::string::npos) << r.out;
  // Without the driver INI no custom paper is listed; it comes back before the list is filled.
  CopyRoot(root);
  const std::string ini = root + "/c/_zarn/kvdrvset.ini";
  fs::rename(ini, ini + ".away");
  r = KvhostWithChangeBetween(root, 3, "mv " + Quote(ini + ".away") + " " + Quote(ini), "caps " + p + " papers");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.signal, 0) << r.out;
  EXPECT_NE(r.out.find("  384  Roll A0 x 2 m                841.0 x 2000.0 mm\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  393  Square 900 mm                900.0 x 900.0 mm\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  256  Custom size                  215.9 x 279.4 mm\n"), std::string::npos) << r.out;
}

// A preset's file that is not there, holds no settings of the driver (bytes of no settings file, or a file
// cut before its header) or is a folder is told as what it is, in the sheet's message box when the preset is
// picked and on the command line when a program names it: never as a file of another printer. The
// document's settings stay as they were.
TEST_F(Causes, APresetFileThatCannotBeReadIsToldForWhatItIs) {
  const std::string root = Tmp() + "/presets", p = Quote(kModel), file = root + "/c/_zarn/RTGGMC01.rsr";
  const std::string machine = "C:\\_zarn\\RTGGMC01.rsr";
  CopyRoot(root);
  const std::string was = ReadAll(file);
  std::ofstream(Tmp() + "/answer.txt") << "answer ok\ncancel\n";
  // Each case on a root made anew: a pick whose file is gone takes the file from the preset's entry.
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string box, line;  // the sheet's message box, and the command line's words
  } cases[] = {
      {"gone", [&] { fs::remove(file); }, "The settings file " + machine + " is not there.",
       "the settings file " + machine + " is not there"},
      {"garbage", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("\x01\xfe\x00zz[\x7f", 7); },
       "The settings file " + machine + " is damaged: it holds no settings of this driver. Nothing of it was loaded.",
       "the settings file " + machine + " is damaged: it holds no settings of this driver"},
      {"cut before its header", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << was.substr(0, 20); },
       "The settings file " + machine + " is damaged", "the settings file " + machine + " is damaged"},
      {"a folder", [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       machine + " is a folder, where the settings file must be.", machine + ": it is a folder, and a file is needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyRoot(root);
    c.damage();
    Ran r = Kvhost(root, "docprops " + p + " --prompt --script " + Quote(Tmp() + "/answer.txt"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("message box: " + kModel + " | " + c.box), std::string::npos) << r.out;
    EXPECT_EQ(WrongWords(r.out), "") << r.out;
    r = Kvhost(root, "api " + p + " init 16 set 1 'path=" + machine + "' get 1 'path=" + machine + "'");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("set 1: -1 (last error 10 file refused)\n  " + c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("get 1: -1 (last error 10 file refused)\n  " + c.line), std::string::npos) << r.out;
  }
}

}  // namespace
