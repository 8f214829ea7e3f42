// What kvhost and zarndump make of their standard output and of the files they read: an answer that
// cannot be written is a failure in words, and every input past its bound is refused in words, without
// reading it whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvsetup/driver_set.h"
#include "kvplat/text.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(KV_BINARY_DIR) + "/bin/";

struct Ran {
  int code = -1;        // exit status, -1 when the program did not exit
  std::string err;      // what it said on standard error
  long peakKb = 0;      // its largest resident size
};

// Runs a program with its standard output on `out` (a file or device), its standard error kept, and
// `limitFileSize` bytes as its file-size limit when given; waits for it and takes its peak memory.
Ran Launch(const std::vector<std::string>& argv, const std::string& out, const std::string& errFile,
        rlim_t limitFileSize = RLIM_INFINITY) {
  Ran r;
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (limitFileSize != RLIM_INFINITY) {
      rlimit lim{limitFileSize, limitFileSize};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKb = use.ru_maxrss;
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

std::vector<std::string> Words(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> v{kBin + program};
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

// A machine root with the driver set and one printed job, shared by the tests of this file.
class HostIo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();
    root_ = new std::string(dir_->path() + "/machine");
    const std::string log = dir_->path() + "/setup.log";
    setup_ = Launch(Words("kvhost", {"setup", "--root", *root_}), log, log).code;
    if (setup_ == 0)
      setup_ = Launch(Words("kvhost", {"--root", *root_, "print", Printer(), "--out", dir_->path() + "/job.zarn"}), log,
                   log)
                   .code;
  }
  static void TearDownTestSuite() {
    delete root_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(setup_, 0) << "kvhost setup or its first print failed"; }

  static std::string Printer() { return kvp::ToUtf8(kvsetup::kModelDriverName); }
  static std::string Tmp() { return dir_->path(); }
  // kvhost on the shared root.
  static std::vector<std::string> Kvhost(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", *root_});
    return Words("kvhost", args);
  }
  // A sparse file of `size` bytes: the test's disk holds none of them.
  static std::string Sparse(const std::string& name, uint64_t size) {
    std::string path = Tmp() + "/" + name;
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path;
  }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static int setup_;
};
kvtest::TempRoot* HostIo::dir_ = nullptr;
std::string* HostIo::root_ = nullptr;
int HostIo::setup_ = -1;

// Every command (each the overview lists, and zarndump), with its answer on a full disk or past the
// shell's file-size limit, fails with "write error" and the cause instead of exiting 0 with a cut answer.
TEST_F(HostIo, AnAnswerThatCannotBeWrittenIsAWriteError) {
  const std::string p = Printer(), t = Tmp();
  const std::string script = std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/ok.txt";
  struct Case {
    const char* command;  // the command of the overview the row covers
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"--help", Kvhost({"--help"})},
      {"--version", Kvhost({"--version"})},
      {"help", Kvhost({"help", "print"})},
      {"setup", Words("kvhost", {"setup", "--root", t + "/second"})},
      {"machine", Words("kvhost", {"machine", "init", t + "/third"})},
      {"printer", Kvhost({"printer", "show", p})},
      {"compile", Kvhost({"compile", "--dump", std::string(KV_SOURCE_DIR) + "/model/kvdrvdat"})},
      {"status", Kvhost({"status", "--reply", std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures/tray1_empty.txt"})},
      {"engine", Kvhost({"engine", p})},
      {"print", Kvhost({"print", p, "--out", t + "/again.zarn"})},
      {"docprops", Kvhost({"docprops", p})},
      {"caps", Kvhost({"caps", p, "papers"})},
      {"api", Kvhost({"api", p, "version", "init", "16", "devmode"})},
      {"exc", Kvhost({"exc", p, "ini"})},
      {"ui", Kvhost({"ui", "names"})},
      {"ui document", Kvhost({"ui", "document", p, "--script", script})},
      {"zarndump", Words("zarndump", {t + "/job.zarn"})},
  };
  // The table covers every command the overview lists.
  std::set<std::string> covered;
  for (const Case& c : cases) covered.insert(std::string(c.command).substr(0, std::string(c.command).find(' ')));
  Ran help = Launch(Kvhost({"--help"}), t + "/help.txt", t + "/err.txt");
  ASSERT_EQ(help.code, 0) << help.err;
  std::ifstream listed(t + "/help.txt");
  for (std::string line; std::getline(listed, line);)
    if (line.rfind("  kvhost ", 0) == 0) {
      std::string name = line.substr(9, line.find(' ', 9) - 9);
      EXPECT_TRUE(covered.count(name)) << "no row for kvhost " << name;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Ran full = Launch(c.argv, "/dev/full", t + "/err.txt");
    EXPECT_EQ(full.code, 1) << full.err;
    EXPECT_NE(full.err.find(": write error: the disk is full"), std::string::npos) << full.err;
  }
  // One byte of room: the answer is cut by the file-size limit (a file of 512-byte blocks, as ulimit -f 1).
  for (const Case& c : {cases[0], cases[16]}) {
    SCOPED_TRACE(std::string(c.command) + " past the file-size limit");
    Ran cut = Launch(c.argv, t + "/cut.txt", t + "/err.txt", 512);
    EXPECT_EQ(cut.code, 1) << cut.err;
    EXPECT_NE(cut.err.find(": write error: the file reached the size limit the system allows"), std::string::npos) << cut.err;
  }
}

// Every file a command reads, one byte past its bound (a sparse file), and a device that never ends where
// a command may be given one, is refused in words naming the file and the bound, without being read
// whole: the command's memory stays far below what it was given.
TEST_F(HostIo, EveryInputPastItsBoundIsRefusedInWords) {
  const std::string p = Printer();
  constexpr uint64_t kMB = uint64_t(1) << 20;
  // A data file is installed from the machine: a sparse one there.
  std::ofstream(*root_ + "/c/big.kvdrvdat").close();
  fs::resize_file(*root_ + "/c/big.kvdrvdat", 64 * kMB + 1);
  const std::string data = Sparse("big.kvdrvdat", 64 * kMB + 1), page = Sparse("big.page", 64 * kMB + 1),
                    input = Sparse("big.txt", kMB + 1), reply = Sparse("big.reply", kMB + 1),
                    set = Sparse("big.pjl", kMB + 1), devmode = Sparse("big.dm", 131070 + 1),
                    stream = Sparse("big.zarn", 3072 * kMB);
  struct Case {
    const char* input;
    std::vector<std::string> argv;
    std::string file;
    const char* bound;
  };
  const Case cases[] = {
      {"compile FILE", Kvhost({"compile", data, Tmp() + "/big.BCS"}), data, "more than 64 MB"},
      {"compile --dump FILE", Kvhost({"compile", "--dump", data}), data, "more than 64 MB"},
      {"compile --check FILE", Kvhost({"compile", "--check", data}), data, "more than 64 MB"},

      {"printer add --data", Kvhost({"printer", "add", "X", "--driver", p, "--data", "C:\\big.kvdrvdat"}),
       "C:\\big.kvdrvdat", "more than 64 MB"},
      {"print --script", Kvhost({"print", p, "--script", page}), page, "more than 64 MB"},
      {"status --reply", Kvhost({"status", "--reply", reply}), reply, "more than 1 MB"},
      {"exc base", Kvhost({"exc", p, "base", set}), set, "more than 1 MB"},
      {"ui document --script", Kvhost({"ui", "document", p, "--script", input}), input, "more than 1 MB"},
      {"ui device --script", Kvhost({"ui", "device", p, "--script", input}), input, "more than 1 MB"},
      {"ui dialog --script", Kvhost({"ui", "dialog", p, "1017", "--script", input}), input, "more than 1 MB"},
      {"docprops --prompt --script", Kvhost({"docprops", p, "--prompt", "--script", input}), input, "more than 1 MB"},
      {"printer properties --script", Kvhost({"printer", "properties", p, "--script", input}), input,
       "more than 1 MB"},
      {"engine --devmode", Kvhost({"engine", p, "--devmode", devmode}), devmode, "131071 bytes, more than the 131070"},
      {"docprops --in", Kvhost({"docprops", p, "--in", devmode}), devmode, "131071 bytes, more than the 131070"},
      {"api merge", Kvhost({"api", p, "init", "16", "merge", devmode}), devmode, "131071 bytes, more than the 131070"},
      {"printer convert --in", Kvhost({"printer", "convert", p, "--mode", "convert", "--in", devmode}), devmode,
       "131071 bytes, more than the 131070"},
      {"zarndump FILE", Words("zarndump", {stream}), stream, "more than 2 GB"},
      {"zarndump --summary FILE", Words("zarndump", {"--summary", stream}), stream, "more than 2 GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Ran r = Launch(c.argv, "/dev/null", Tmp() + "/err.txt");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read " + c.file + ": " + c.bound), std::string::npos) << r.err;
    // The sanitized program itself takes a few hundred megabytes; a file read whole would add its size.
    EXPECT_LT(r.peakKb, 600 * 1024) << r.err;
  }
}

// A device, a pipe whose writer never stops, and a link to either, given where a command takes a file: each
// is refused by its kind before it is read, in words naming the file, in the memory of a run that reads
// nothing.
TEST_F(HostIo, EndlessInputsAreRefusedBeforeTheyAreRead) {
  // On a drive of the root, where a data file to install is read (printer add --data takes its machine path).
  const std::string t = Tmp(), p = Printer(), fifo = *root_ + "/c/endless.fifo", fifoLink = *root_ + "/c/fifo.link",
                    zeroLink = *root_ + "/c/zero.link";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
  // The pipe's writer writes for as long as a reader takes its bytes, and waits for the next one.
  const pid_t writer = fork();
  if (writer == 0) {
    signal(SIGPIPE, SIG_IGN);
    static char zeros[1 << 16];
    for (;;) {
      int fd = open(fifo.c_str(), O_WRONLY);
      while (fd >= 0 && write(fd, zeros, sizeof zeros) > 0) {
      }
      if (fd >= 0) close(fd);
    }
  }
  ASSERT_GT(writer, 0);
  const long kvhostBase = Launch(Words("kvhost", {"--version"}), "/dev/null", t + "/err.txt").peakKb,
             zarndumpBase = Launch(Words("zarndump", {"--version"}), "/dev/null", t + "/err.txt").peakKb;
  struct Input {
    std::string file;
    std::string machine;  // its machine path, for printer add --data
    const char* kind;
  };
  const Input inputs[] = {{"/dev/zero", "C:\\zero.link", "it is a device, and a file is needed"},
                          {zeroLink, "C:\\zero.link", "it is a device, and a file is needed"},
                          {fifo, "C:\\endless.fifo", "it is a pipe, and a file is needed"},
                          {fifoLink, "C:\\fifo.link", "it is a pipe, and a file is needed"}};
  for (const Input& in : inputs) {
    {
      SCOPED_TRACE("printer add --data " + in.machine);
      Ran r = Launch(Kvhost({"printer", "add", "X", "--driver", p, "--data", in.machine}), "/dev/null", t + "/err.txt");
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("cannot read " + in.machine + ": " + in.kind), std::string::npos) << r.err;
      EXPECT_LT(r.peakKb, kvhostBase + 32 * 1024) << r.err;
    }
    const std::vector<std::string> commands[] = {
        Kvhost({"compile", "--dump", in.file}),
        Kvhost({"print", p, "--script", in.file}),
        Kvhost({"status", "--reply", in.file}),
        Kvhost({"exc", p, "base", in.file}),
        Kvhost({"ui", "document", p, "--script", in.file}),
        Kvhost({"engine", p, "--devmode", in.file}),
        Words("zarndump", {in.file}),
    };
    for (const std::vector<std::string>& argv : commands) {
      std::string line;
      for (size_t i = 1; i < argv.size(); ++i) line += argv[i] + " ";
      SCOPED_TRACE(line);
      Ran r = Launch(argv, "/dev/null", t + "/err.txt");
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find("cannot read " + in.file + ": " + in.kind), std::string::npos) << r.err;
      const bool zarndump = argv[0].find("zarndump") != std::string::npos;
      EXPECT_LT(r.peakKb, (zarndump ? zarndumpBase : kvhostBase) + 32 * 1024) << r.err;
    }
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

// The system profile is an input of every command: past its bound (a sparse file) it is not read at all:
// a command says so once, takes every switch's default and runs in the memory of any other run, and
// `machine set` leaves the file as it is. A value a switch sets aside is named by its start and its
// length, never echoed whole.
TEST_F(HostIo, TheMachineProfileIsReadWithinItsBound) {
  const std::string ini = *root_ + "/machine.ini", t = Tmp();
  std::string original;
  {
    std::ifstream in(ini, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(original.find("[System]"), std::string::npos);
  const Ran plain = Launch(Kvhost({"printer", "list"}), "/dev/null", t + "/err.txt");
  ASSERT_EQ(plain.code, 0) << plain.err;

  constexpr uint64_t kPast = uint64_t(64) << 20;
  std::ofstream(ini, std::ios::binary) << original;
  fs::resize_file(ini, kPast);
  const Ran big = Launch(Kvhost({"printer", "list"}), "/dev/null", t + "/err.txt");
  EXPECT_EQ(big.code, 0) << big.err;
  const std::string unread =
      "kvhost: " + ini + " is not read (more than 1 MB, the most the system profile may hold): every switch takes "
      "its default\n";
  EXPECT_EQ(big.err, unread);
  EXPECT_LT(big.peakKb, plain.peakKb + 32 * 1024) << "the profile was read";
  const Ran set = Launch(Kvhost({"machine", "set", "FixedFonts=1"}), "/dev/null", t + "/err.txt");
  EXPECT_EQ(set.code, 1) << set.err;
  EXPECT_NE(set.err.find("machine set: " + ini + " is not read (more than 1 MB"), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("nothing was written"), std::string::npos) << set.err;
  EXPECT_EQ(fs::file_size(ini), kPast);

  std::string named = original;
  named.insert(named.find("[System]") + 9, "UserName=" + std::string(200000, 'x') + "\n");
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << named;
  const Ran aside = Launch(Kvhost({"printer", "list"}), "/dev/null", t + "/err.txt");
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << original;
  EXPECT_EQ(aside.code, 0) << aside.err;
  EXPECT_NE(aside.err.find(": UserName=" + std::string(60, 'x') + "... (a value of 200000 bytes) is set aside"),
            std::string::npos)
      << aside.err.substr(0, 400);
  EXPECT_LT(aside.err.size(), 1000u);
}

}  // namespace
