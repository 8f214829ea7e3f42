// What is stored survives several processes, kills and failures: two kvhost processes storing presets
// and stamps at once, a failed print's place in the queue, a printer add killed before its driver set it
// up, and output written onto pipes, links and devices without replacing them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kvplat/answer.h"
#include "kvplat/drvcontract.h"
#include "kvplat/root.h"
#include "kvplat/paint.h"
#include "kvplat/printdc.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/setup_machine.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

using kvtest::Outcome;
using kvtest::Quote;
using kvtest::Shell;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StoreMachine : public kvtest::SetUpMachine {};

// Two loops of docprops storing presets on one printer and two storing stamps, all four at once: every
// preset and stamp said stored is listed once, and no preset file serves two entries.
TEST_F(StoreMachine, FourProcessesStoringPresetsAndStampsLoseNone) {
  std::string before = Kvhost("printer lists " + Quote(kModel)).out;
  int stampsBefore = 0;
  ASSERT_EQ(std::sscanf(before.c_str() + before.find("stamps: "), "stamps: %d", &stampsBefore), 1) << before;
  for (const char* loop : {"WA", "WB"})
    for (int n = 1; n <= 5; ++n)
      Script(std::string(loop) + "-" + std::to_string(n),
             "click 2003\npage 1002\nselect 2007 Roll 1\nclick 11111\ntype 2452 " + std::string(loop) + "-" +
                 std::to_string(n) + "\nok\nok\n");
  for (const char* loop : {"SA", "SB"})
    for (int n = 1; n <= 5; ++n) {
      std::string name = std::string(loop) + "-" + std::to_string(n);
      Script(name, "page 1003\nclick 2091\ntype 2310 " + name + "\ntype 2312 T" + name + "\nok\nok\n");
    }
  std::string run = kKvhost + " --root " + Quote(root_) + " docprops " + Quote(kModel) + " --prompt --script " +
                    Quote(dir_.path()) + "/$1-$n";
  Outcome loops = Shell("run() { for n in 1 2 3 4 5; do " + run +
                        " >/dev/null || return 1; done; }; run WA & a=$!; run WB & b=$!; run SA & c=$!; run SB & d=$!; "
                        "wait $a && wait $b && wait $c && wait $d");
  ASSERT_EQ(loops.code, 0) << loops.out;

  std::string lists = Kvhost("printer lists " + Quote(kModel)).out;
  for (const char* loop : {"WA", "WB", "SA", "SB"})
    for (int n = 1; n <= 5; ++n) {
      std::string name = std::string(loop) + "-" + std::to_string(n);
      EXPECT_EQ(Count(lists, "\"" + name + "\""), 1u) << name << "\n" << lists;
    }
  std::set<std::string> files;
  size_t presets = 0;
  for (size_t at = lists.find("\" file \""); at != std::string::npos && at < lists.find("quality entries:");
       at = lists.find("\" file \"", at + 1), ++presets) {
    size_t start = at + 8;
    std::string file = lists.substr(start, lists.find('"', start) - start);
    if (!file.empty()) {
      EXPECT_TRUE(files.insert(file).second) << "listed twice: " << file;
    }
  }
  int stamps = 0;
  ASSERT_EQ(std::sscanf(lists.c_str() + lists.find("stamps: "), "stamps: %d", &stamps), 1);
  EXPECT_EQ(stamps, stampsBefore + 10);
}

// A print that fails, at whatever step, leaves its job "failed" in the queue and says why in words.
TEST_F(StoreMachine, AFailedPrintEndsFailed) {
  const std::string plot = " --script " + Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/plotter.page");
  struct Case {
    const char* name;
    std::string script;  // kvdrvspl's answers
    std::string args;    // after the printer's name
    std::string limit;   // a shell's file-size limit for the print, in KiB
    const char* message;
  } cases[] = {
      {"spool write fails", "FailWriteAt=1\n", "", "", "page 1 failed (error 112: the disk is full)"},
      {"disk full at the page's records", "FailWriteAt=7\n", plot, "", "page 1 failed (error 112: the disk is full)"},
      {"disk full at the job's last flush", "FailEndDoc=1\n", "", "", "the document did not end (error 112: the disk is full)"},
      {"spool file over the size limit", "", plot, "64",
       "page 1 failed (error 223: the file reached the size limit the system allows)"},
      {"output onto a folder", "", " --out " + Quote(dir_.path()), "", ": it is a folder, and a file is needed"},
  };
  int jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(root_ + "/companions");
    std::ofstream(root_ + "/companions/kvdrvspl.ini") << "[Answers]\n" << c.script;
    const std::string print = "print " + Quote(kModel) + c.args;
    Outcome p = c.limit.empty() ? Kvhost(print)
                                : Shell("bash -c \"ulimit -f " + c.limit + "; exec " + kKvhost +
                                        " --root " + Quote(root_) + " " + print + "\"");
    EXPECT_EQ(p.code, 1) << p.out;
    EXPECT_NE(p.out.find(c.message), std::string::npos) << p.out;
    ++jobs;
    Outcome show = Kvhost("printer show " + Quote(kModel));
    EXPECT_EQ(Count(show.out, ": failed\n"), size_t(jobs)) << show.out;
    EXPECT_EQ(Count(show.out, ": printing\n") + Count(show.out, ": printed\n"), 0u) << show.out;
  }
}

// A printer add killed after the spooler stored the printer, before its driver set it up: the next add of
// the name completes it, with the driver's DEVMODE and settings version.
TEST_F(StoreMachine, AKilledPrinterAddIsCompletedByTheNextAdd) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kvp::SetMachineRoot(root_);
    // The first call into the driver is its DEVMODE: the process dies there, as a kill would take it.
    kvp::SetDriverCallObserver([](const kvp::DriverCallRecord& r) {
      if (r.call == "DrvConvertDevMode") _exit(9);
    });
    std::u16string name = u"Kill printer", driver = kvsetup::kModelDriverName, port = u"FILE:";
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    KvGoOnAfterFailure(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)),
                       "the child ends here, at its planned write or after it: the parent checks what the store "
                       "holds");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  Outcome half = Kvhost("printer show 'Kill printer'");
  ASSERT_EQ(half.code, 0) << half.out;
  const size_t dm = half.out.find("DEVMODE:");
  ASSERT_NE(dm, std::string::npos) << half.out;
  EXPECT_NE(half.out.substr(dm, half.out.find('\n', dm) - dm).find("(none)"), std::string::npos) << half.out;

  Outcome add = Kvhost("printer add 'Kill printer' --driver " + Quote(kModel));
  ASSERT_EQ(add.code, 0) << add.out;
  Outcome show = Kvhost("printer show 'Kill printer'");
  EXPECT_NE(show.out.find("220 + 1016 bytes"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("Settings version:"), std::string::npos) << show.out;
  // A complete printer is not replaced by a further add.
  Outcome again = Kvhost("printer add 'Kill printer' --driver " + Quote(kModel));
  EXPECT_EQ(again.code, 1) << again.out;
  EXPECT_NE(again.out.find("already exists"), std::string::npos) << again.out;
}

// Adds a printer in a child process that dies at the driver call `killAt` of the add's set-up, as a kill
// would take it: the record stays, marked as still setting up.
void AddPrinterKilledAt(const std::string& root, const std::u16string& printer, const char* killAt) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kvp::SetMachineRoot(root);
    static const char* s_at;
    s_at = killAt;
    kvp::SetDriverCallObserver([](const kvp::DriverCallRecord& r) {
      if (r.call == s_at) _exit(9);
    });
    std::u16string name = printer, driver = kvsetup::kModelDriverName, port = u"FILE:";
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    KvGoOnAfterFailure(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi)),
                       "the child ends here, at its planned write or after it: the parent checks what the store "
                       "holds");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

// A printer add killed before its driver finished setting the printer up (at its DEVMODE, or after it, at
// the printer event): `printer show` says it is still setting up, and its first use (a print, the
// document settings) or `setup` finishes the set-up before anything prints; never a half printer printing.
TEST_F(StoreMachine, AHalfAddedPrinterIsFinishedByItsFirstUseOrSetup) {
  const std::string out = dir_.path() + "/half.zarn";
  const struct {
    const char* then;
    std::string args;  // PRINTER stands for the half-added printer's name
  } uses[] = {
      {"print", "print PRINTER --out " + Quote(out)},
      {"docprops", "docprops PRINTER"},
      {"setup", "setup"},
  };
  int n = 0;
  for (const char* killAt : {"DrvConvertDevMode", "DrvPrinterEvent"})
    for (const auto& u : uses) {
      SCOPED_TRACE(std::string(killAt) + ", then " + u.then);
      const std::string name = "Half " + std::to_string(++n);
      AddPrinterKilledAt(root_, kvp::FromUtf8(name), killAt);
      Outcome half = Kvhost("printer show " + Quote(name));
      ASSERT_EQ(half.code, 0) << half.out;
      EXPECT_NE(half.out.find("(still setting up:"), std::string::npos) << half.out;

      std::string args = u.args;
      if (size_t at = args.find("PRINTER"); at != std::string::npos) args.replace(at, 7, Quote(name));
      Outcome use = u.args == "setup" ? Shell(kKvhost + " setup --root " + Quote(root_)) : Kvhost(args);
      ASSERT_EQ(use.code, 0) << use.out;
      Outcome show = Kvhost("printer show " + Quote(name));
      EXPECT_EQ(show.out.find("still setting up"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("220 + 1016 bytes"), std::string::npos) << show.out;
      EXPECT_NE(show.out.find("Settings version:"), std::string::npos) << show.out;
      if (std::string(u.then) == "print") {
        // The job went out with the driver's settings: the job header a set-up printer writes.
        const std::string job = ReadAll(out);
        EXPECT_NE(job.find("@PJL JOB"), std::string::npos) << job.size() << " bytes";
        EXPECT_NE(job.find("ENTER LANGUAGE"), std::string::npos) << job.size() << " bytes";
      }
    }
}

// A print whose process died at any step leaves no job "printing" for good: the queue, read next, marks
// it failed; a print in a shell's file-size limit fails in words, the signal being ignored.
TEST_F(StoreMachine, AJobWhoseWriterDiedReadsFailed) {
  for (const char* killAt : {"DrvStartDoc", "DrvStartPage", "DrvEndDoc"}) {
    SCOPED_TRACE(killAt);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kvp::SetMachineRoot(root_);
      static const char* s_at;
      s_at = killAt;
      kvp::SetDriverCallObserver([](const kvp::DriverCallRecord& r) {
        if (r.call == s_at) _exit(9);
      });
      std::u16string name = kvsetup::kModelDriverName;
      HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, nullptr);
      DOCINFOW di{};
      di.cbSize = sizeof di;
      di.lpszDocName = u"Killed job";
      if (!dc || StartDocW(dc, &di) <= 0 || StartPage(dc) <= 0) _exit(3);
      EndPage(dc);
      EndDoc(dc);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  }
  Outcome show = Kvhost("printer show " + Quote(kModel));
  EXPECT_EQ(Count(show.out, "\"Killed job\", 0 pages: failed\n") + Count(show.out, "\"Killed job\", 1 page: failed\n"), 3u)
      << show.out;
  EXPECT_EQ(Count(show.out, ": printing\n") + Count(show.out, ": spooling\n"), 0u) << show.out;
  // A job of a process still running is not touched, and the next print goes on as usual.
  Outcome next = Kvhost("print " + Quote(kModel));
  EXPECT_EQ(next.code, 0) << next.out;
  show = Kvhost("printer show " + Quote(kModel));
  EXPECT_EQ(Count(show.out, ": failed\n"), 3u) << show.out;
  EXPECT_EQ(Count(show.out, ": printed\n"), 1u) << show.out;
}

// A printer added while the disk fills (from the n-th write of the add on every write fails, for each n
// until the add goes through): each failed add answers the cause of the write that failed, and kvhost says it in words;
// none answers a failure without one (error 31, "a device attached to the system is not functioning").
TEST_F(StoreMachine, APrinterAddOnAFullDiskSaysWhy) {
  std::set<DWORD> causes;
  bool added = false;
  for (unsigned n = 1; n < 5000 && !added; n += n < 4 ? 1 : n / 2) {
    SCOPED_TRACE(n);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kvp::SetMachineRoot(root_);
      std::u16string name = u"Full " + kvp::FromUtf8(std::to_string(n)), driver = kvsetup::kModelDriverName,
                     port = u"FILE:";
      PRINTER_INFO_2W pi{};
      pi.pPrinterName = name.data();
      pi.pDriverName = driver.data();
      pi.pPortName = port.data();
      kvp::test::FailWritesFrom(n);
      HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
      const DWORD error = h ? 0 : GetLastError();
      _exit(h ? 0 : error == 0 ? 254 : error > 253 ? 253 : int(error));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    if (code == 0) {
      added = true;
      break;
    }
    EXPECT_NE(code, 254) << "failed without a cause";
    EXPECT_NE(code, ERROR_GEN_FAILURE) << "failed as a device fault, not as the write that failed";
    causes.insert(DWORD(code));
  }
  EXPECT_TRUE(added);
  ASSERT_FALSE(causes.empty()) << "no write of the add failed";
  // kvhost names each of these causes in words.
  for (DWORD cause : causes) {
    SCOPED_TRACE(cause);
    EXPECT_TRUE(cause == ERROR_WRITE_FAULT || cause == ERROR_DISK_FULL) << cause;
  }
  // The same add from kvhost under a file-size limit the printer's records cannot stay within.
  Outcome limited = Shell("bash -c \"trap '' XFSZ; ulimit -f 2; exec " + kKvhost + " --root " + Quote(root_) +
                          " printer add Small --driver " + Quote(kModel) + "\"");
  EXPECT_EQ(limited.code, 1) << limited.out;
  EXPECT_NE(limited.out.find("adding printer 'Small' failed (error 223: the file reached the size limit the system allows)"),
            std::string::npos)
      << limited.out;
}

// An output named as one of the command's inputs would destroy that input: refused as cp refuses it
// (exit 2, in words), the input untouched, whether the same file is named as it is, through a second
// (hard) link or through a symbolic link.
TEST_F(StoreMachine, AnOutputOntoItsOwnInputIsRefused) {
  const std::string d = dir_.path() + "/same";
  fs::create_directories(d);
  const std::string page = std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/plotter.page";
  const std::string statusReply = std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures/tray1_empty.txt";
  Outcome dm = Kvhost("printer convert " + Quote(kModel) + " --mode default --out " + Quote(d + "/printer.dm"));
  ASSERT_EQ(dm.code, 0) << dm.out;
  const struct {
    const char* name;
    std::string source;  // copied to IN
    std::string args;    // IN: the input, OUT: the output, named as the row's way names it
  } cases[] = {
      {"compile", std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", "compile IN OUT"},
      {"print --script", page, "print " + Quote(kModel) + " --script IN --out OUT"},
      {"docprops --in", d + "/printer.dm", "docprops " + Quote(kModel) + " --in IN --out OUT"},
      {"printer convert --in", d + "/printer.dm", "printer convert " + Quote(kModel) + " --mode convert --in IN --out OUT"},
      {"api merge", d + "/printer.dm", "api " + Quote(kModel) + " merge IN --out OUT"},
      {"status --reply", statusReply, "status --reply IN --lang en --png OUT"},
      {"ui show", std::string(KV_MODULE_DIR) + "/kvres_sheets.so", "ui show IN 120 --png OUT"},
      {"ui dialog --script", "ok\n", "ui dialog " + Quote(kModel) + " 4002 --script IN --png OUT"},
      {"ui document --script", "ok\n", "ui document " + Quote(kModel) + " --script IN --out OUT"},
      // Every input option counts, and an input of another call of the same line.
      {"print --devmode", d + "/printer.dm", "print " + Quote(kModel) + " --devmode IN --out OUT"},
      {"api merge, then devmode --out", d + "/printer.dm", "api " + Quote(kModel) + " merge IN devmode --out OUT"},
      {"api devmode --out, then merge", d + "/printer.dm", "api " + Quote(kModel) + " devmode --out OUT merge IN"},
      {"exc base, then devmode --out", "@PJL SET COPIES = 1\n", "exc " + Quote(kModel) + " base IN devmode --out OUT"},
  };
  int row = 0;
  for (const auto& c : cases) {
    for (const char* way : {"same name", "hard link", "symbolic link"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + way);
      const std::string in = d + "/in" + std::to_string(++row);
      if (fs::exists(c.source)) fs::copy_file(c.source, in);
      else std::ofstream(in) << c.source;
      const std::string before = ReadAll(in);
      std::string out = in;
      if (std::string(way) == "hard link") fs::create_hard_link(in, out = in + ".hard");
      if (std::string(way) == "symbolic link") fs::create_symlink(in, out = in + ".link");
      std::string args = c.args;
      args.replace(args.find("IN"), 2, Quote(in));
      args.replace(args.find("OUT"), 3, Quote(out));
      Outcome r = Kvhost(args);
      EXPECT_EQ(r.code, 2) << r.out;
      EXPECT_NE(r.out.find("'" + out + "' and '" + in + "' are the same file"), std::string::npos) << r.out;
      EXPECT_EQ(ReadAll(in), before);
    }
  }
  // A picture the page script draws, and a picture the UI script writes, are inputs and outputs too.
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/docs/pictures/document-1001.png", d + "/picture.png");
  std::ofstream(d + "/draws.page") << "bitmap 10 10 picture.png 24\n";
  Outcome drawn = Kvhost("print " + Quote(kModel) + " --script " + Quote(d + "/draws.page") + " --out " + Quote(d + "/picture.png"));
  EXPECT_EQ(drawn.code, 2) << drawn.out;
  EXPECT_NE(drawn.out.find("are the same file"), std::string::npos) << drawn.out;
  // A picture line names its file inside the picture folder (or absolutely), whichever folder the command
  // runs in: each way of naming the script itself is refused, the script kept.
  fs::create_directories(d + "/shots/deeper");
  const struct {
    const char* name;
    std::string script;  // the script file, which names itself
    std::string line;    // its picture line's FILE
    std::string args;    // the command after the printer's name, SCRIPT the script
    std::string in;      // the folder the command runs in
  } pictures[] = {
      {"absolute, no folder", d + "/absolute.txt", d + "/absolute.txt", "ui dialog P 4002 --script SCRIPT", d},
      {"absolute, a folder", d + "/absolute.txt", d + "/absolute.txt", "ui dialog P 4002 --script SCRIPT --png-dir " + Quote(d + "/shots"), d},
      {"in the folder . as a run there names it", d + "/s.txt", "s.txt", "ui document P --script s.txt --png-dir .", d},
      {"in the folder, the script named from elsewhere", d + "/shots/s.txt", "s.txt",
       "ui document P --script SCRIPT --png-dir " + Quote(d + "/shots"), "/"},
      {"up from the folder", d + "/shots/up.txt", "../up.txt",
       "ui dialog P 4002 --script SCRIPT --png-dir " + Quote(d + "/shots/deeper"), "/"},
      {"docprops --pictures", d + "/shots/docprops.txt", "docprops.txt",
       "docprops P --prompt --script SCRIPT --pictures " + Quote(d + "/shots"), "/"},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string text = "picture " + p.line + "\nok\n";
    std::ofstream(p.script) << text;
    std::string args = p.args;
    args.replace(args.find(" P ") + 1, 1, Quote(kModel));
    if (size_t at = args.find("SCRIPT"); at != std::string::npos) args.replace(at, 6, Quote(p.script));
    Outcome pictured = Shell("cd " + Quote(p.in) + " && " + kKvhost + " --root " + Quote(root_) + " " + args);
    EXPECT_EQ(pictured.code, 2) << pictured.out;
    EXPECT_NE(pictured.out.find("are the same file"), std::string::npos) << pictured.out;
    EXPECT_EQ(ReadAll(p.script), text);
  }
  // Another file is written as before.
  EXPECT_EQ(Kvhost("compile " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + " " + Quote(d + "/other.BCS")).code, 0);
}

// Collects what a writer puts into a FIFO. The read end is open before the writer comes (a writer finds
// no pipe without a reader waiting), and a write end of the test's own holds the read open until the test
// is done, also when the FIFO was replaced instead of written (a second name of it reaches it then).
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : path_(path), keep_(path + ".keep") {
    ok_ = mkfifo(path.c_str(), 0644) == 0 && link(path.c_str(), keep_.c_str()) == 0;
    const int fd = ok_ ? open(keep_.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    held_ = fd >= 0 ? open(keep_.c_str(), O_WRONLY) : -1;
    ok_ = held_ >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (ok_)
      reader_ = std::thread([this, fd] {
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got_.append(buf, size_t(n));
        close(fd);
      });
    else if (fd >= 0)
      close(fd);
  }
  // What arrived, once the writers are done.
  std::string Finish() {
    if (held_ >= 0) close(held_);
    held_ = -1;
    if (!ok_) return {};
    reader_.join();
    ok_ = false;
    return got_;
  }
  ~FifoReader() { Finish(); }
  bool ok() const { return ok_; }

 private:
  std::string path_, keep_, got_;
  int held_ = -1;
  bool ok_ = false;
  std::thread reader_;
};

// Every command that writes an output file writes through a FIFO and a device, follows a symbolic link
// to its target, and replaces a regular file whole.
TEST_F(StoreMachine, OutputGoesThroughPipesLinksAndDevices) {
  const std::string d = dir_.path() + "/out";
  fs::create_directories(d);
  struct Command {
    const char* name;
    std::string args;  // OUT stands for the output file
  } commands[] = {
      {"print --out", "print " + Quote(kModel) + " --out OUT"},
      {"compile", "compile " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + " OUT"},
      {"status --png", "status --reply " + Quote(std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures/tray1_empty.txt") +
                           " --lang en --png OUT"},
      {"ui --png", "ui show " + Quote(std::string(KV_MODULE_DIR) + "/kvres_sheets.so") + " 120 --png OUT"},
  };
  const bool root = geteuid() == 0;
  int row = 0;
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    auto run = [&](const std::string& out) {
      std::string args = c.args;
      args.replace(args.find("OUT"), 3, Quote(out));
      return Kvhost(args);
    };
    // A regular file is replaced whole; its bytes are what the other targets must receive.
    const std::string regular = d + "/regular" + std::to_string(row);
    std::ofstream(regular) << std::string(100000, 'x');
    Outcome r = run(regular);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string bytes = ReadAll(regular);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.find(std::string(64, 'x')), std::string::npos);  // nothing of the old content is left

    // A FIFO with a reader: the bytes arrive, and it stays a FIFO.
    const std::string fifo = d + "/fifo" + std::to_string(row);
    FifoReader reader(fifo);
    ASSERT_TRUE(reader.ok());
    Outcome f = run(fifo);
    EXPECT_EQ(f.code, 0) << f.out;
    std::string got = reader.Finish();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(got.substr(0, 8), bytes.substr(0, 8));  // a print's job header differs from job to job

    // A symbolic link stays a link; its target receives the output.
    const std::string target = d + "/target" + std::to_string(row), link = d + "/link" + std::to_string(row);
    std::ofstream(target) << "real";
    fs::create_symlink(target, link);
    Outcome l = run(link);
    EXPECT_EQ(l.code, 0) << l.out;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadAll(target).substr(0, 8), bytes.substr(0, 8));

    // A character device (the system's null device, made anew) stays one; only the superuser makes it.
    const std::string device = d + "/null" + std::to_string(row);
    if (root && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      Outcome n = run(device);
      EXPECT_EQ(n.code, 0) << n.out;
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
    }
    ++row;
  }
}

}  // namespace
