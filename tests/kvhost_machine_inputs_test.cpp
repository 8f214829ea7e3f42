// What kvhost takes from outside on a set-up machine: switches of machine.ini written by hand, and
// DEVMODE files; and what it says of one paper size through two commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Outcome;
using kvtest::Quote;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kPrinter = "'KAVRO Lumeta QT M8350 ZARN'";

using kvtest::ReadAll;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class MachineInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();
    root_ = new std::string(dir_->path() + "/machine");
    setup_ = new Outcome(kvtest::Shell(kKvhost + " setup --root " + Quote(*root_)));
  }
  static void TearDownTestSuite() {
    delete setup_;
    delete root_;
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(setup_->code, 0) << setup_->out; }
  static Outcome Kvhost(const std::string& args) { return kvtest::Shell(kKvhost + " --root " + Quote(*root_) + " " + args); }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static Outcome* setup_;
};
kvtest::TempRoot* MachineInputs::dir_ = nullptr;
std::string* MachineInputs::root_ = nullptr;
Outcome* MachineInputs::setup_ = nullptr;

// Every value `machine set` refuses, written into machine.ini by hand ahead of the file's own lines (the
// first line of a key decides), then a print: the job keeps its driver name and prints, and the run names
// each set-aside value of the file once. A round holds each switch once.
TEST_F(MachineInputs, HandWrittenValuesAreSetAsideAndJobsKeepTheirDriverName) {
  const std::string ini = *root_ + "/machine.ini", original = ReadAll(ini);
  const std::vector<std::vector<std::string>> rounds = {
      {"ACP=99999", "OEMCP=4", "TerminalServer=banana", "Administrator=2", "FixedFonts=yes", "Themes=-1",
       "DisplayBits=3", "UILanguage=0x9999", "SystemLocale=0x10409", "UserLocale=0", "OSMajor=-1",
       "OSMinor=0x1FFFFFFFF", "OSBuild=4294967296", "ServicePackMajor=65536", "ServicePackMinor=65536",
       "ProductType=256", "PlatformId=3", "ClockOffsetMs=99999999999999999999", "UserName=../../elsewhere",
       "ComputerName=A-NAME-OF-SIXTEEN", "CSDVersion=" + std::string(128, 'x')},
      {"ACP=banana", "ClockOffsetMs=9223372036854775", "UserName="},
  };
  const std::string out = dir_->path() + "/set-aside.zarn";
  for (const auto& round : rounds) {
    std::string text = "[System]\n";
    for (const std::string& line : round) text += line + "\n";
    std::ofstream(ini, std::ios::binary) << text << original;
    Outcome r = Kvhost("print " + kPrinter + " --out " + Quote(out));
    std::ofstream(ini, std::ios::binary) << original;
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(ReadAll(out).find("@PJL SET ZARNDRIVERNAME = \"KAVRO Lumeta QT M8350 ZARN\""), std::string::npos);
    for (const std::string& line : round) {
      SCOPED_TRACE(line);
      EXPECT_EQ(Count(r.out, "kvhost: " + ini + ": " + line + " is set aside and its default used: "), 1u) << r.out;
    }
  }
  // A value's control characters are said escaped: a value written to colour the terminal does not.
  {
    std::ofstream(ini, std::ios::binary) << "[System]\nACP=\x1b[31mred\n" << original;
    Outcome r = Kvhost("printer list");
    std::ofstream(ini, std::ios::binary) << original;
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "kvhost: " + ini + ": ACP=\\x1b[31mred is set aside and its default used: "), 1u) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
  // The machine's own values say nothing.
  Outcome clean = Kvhost("printer list");
  EXPECT_EQ(clean.out.find("set aside"), std::string::npos) << clean.out;
}

// A DEVMODE file reaches no driver unless it holds one whole DEVMODE: sizes that claim more than the
// file holds (the private part cut off), a dmSize below the header or 0 are refused by every command
// that takes one, naming the file; so are bytes past what the sizes name, too few bytes for a header,
// and a file past the largest a DEVMODE can be (sparse, refused before it is read).
TEST_F(MachineInputs, DevmodeFilesAreTakenOnlyWhole) {
  const std::string d = dir_->path() + "/dm";
  fs::create_directories(d);
  const std::string whole = d + "/whole.dm";
  Outcome made = Kvhost("printer convert " + kPrinter + " --mode default --out " + Quote(whole));
  ASSERT_EQ(made.code, 0) << made.out;
  const std::string bytes = ReadAll(whole);
  ASSERT_EQ(bytes.size(), 1236u);
  auto variant = [&](const std::string& name, size_t keep, int size, int extra, size_t pad = 0) {
    std::string b = bytes.substr(0, keep) + std::string(pad, '\0');
    if (size >= 0) {
      const WORD s = WORD(size);
      std::memcpy(b.data() + offsetof(DEVMODEW, dmSize), &s, 2);
    }
    if (extra >= 0) {
      const WORD e = WORD(extra);
      std::memcpy(b.data() + offsetof(DEVMODEW, dmDriverExtra), &e, 2);
    }
    std::ofstream(d + "/" + name, std::ios::binary) << b;
    return d + "/" + name;
  };
  // The sizes' own faults go through every command; the other faults of the file, through the first.
  const struct {
    std::string file, message;
    bool everyCommand = true;
  } files[] = {
      {variant("cut.dm", 220, -1, -1), "is not a whole DEVMODE: it holds 220 bytes, and its dmSize and dmDriverExtra name 220 + 1016 = 1236"},
      {variant("small-header.dm", 1236, 10, -1), "is not a whole DEVMODE: its dmSize 10 is less than the 76-byte header"},
      {variant("zero.dm", 1236, 0, 0), "is not a whole DEVMODE: its dmSize 0 is less than the 76-byte header"},
      {variant("longer.dm", 1236, -1, -1, 8), "is not a whole DEVMODE: it holds 1244 bytes", false},
      {variant("no-header.dm", 40, -1, -1), "is not a whole DEVMODE: 40 bytes, less than the 76-byte header", false},
      {variant("sparse.dm", 0, -1, -1), "more than the 131070 a DEVMODE can be", false},
  };
  ASSERT_EQ(truncate((d + "/sparse.dm").c_str(), off_t(4) << 30), 0);
  const std::vector<std::string> commands = {
      "printer convert " + kPrinter + " --mode convert --in FILE",
      "engine " + kPrinter + " --devmode FILE",
      "docprops " + kPrinter + " --in FILE",
      "api " + kPrinter + " init 16 merge FILE",
  };
  for (const std::string& command : commands) {
    for (const auto& f : files) {
      if (!f.everyCommand && command != commands.front()) continue;
      std::string args = command;
      args.replace(args.find("FILE"), 4, Quote(f.file));
      SCOPED_TRACE(args);
      Outcome r = Kvhost(args);
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.out.find(f.file), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(f.message), std::string::npos) << r.out;
    }
    std::string args = command;
    args.replace(args.find("FILE"), 4, Quote(whole));
    EXPECT_EQ(Kvhost(args).code, 0) << args;
  }
}

// One paper size, one answer: each custom size of the printer's lists is the size the driver's
// capabilities answer for the paper of that name, to the tenth of a millimetre.
TEST_F(MachineInputs, ListsAndCapabilitiesNameACustomSizeAlike) {
  Outcome lists = Kvhost("printer lists " + kPrinter), caps = Kvhost("caps " + kPrinter + " papers");
  ASSERT_EQ(lists.code, 0) << lists.out;
  ASSERT_EQ(caps.code, 0) << caps.out;
  std::map<std::string, std::string> listed;  // name -> "W x L mm"
  std::istringstream in(lists.out);
  for (std::string line; std::getline(in, line);) {
    size_t open = line.find(": \""), close = line.find("\" ", open + 3), mm = line.find(" mm, tray");
    if (open == std::string::npos || close == std::string::npos || mm == std::string::npos) continue;
    listed[line.substr(open + 3, close - open - 3)] = line.substr(close + 2, mm + 3 - close - 2);
  }
  ASSERT_GE(listed.size(), 5u) << lists.out;
  ASSERT_EQ(listed.count("Roll A1 x 1.5 m"), 1u) << lists.out;
  for (const auto& [name, size] : listed) {
    SCOPED_TRACE(name);
    bool found = false;
    std::istringstream c(caps.out);
    for (std::string line; std::getline(c, line);)
      if (line.find(" " + name + " ") != std::string::npos) {
        found = true;
        EXPECT_NE(line.find(size), std::string::npos) << line << " against " << size;
      }
    EXPECT_TRUE(found) << caps.out;
  }
}

// Text from outside that a message repeats never reaches the terminal raw: names read from the printer's
// INI (a custom size, a stamp) and arguments (a printer name to print on, add, show, remove or connect, a
// script path, a `machine set` value) show their control characters escaped, on standard output and in
// failures alike.
TEST_F(MachineInputs, OutsideTextsShowTheirControlCharactersEscaped) {
  const std::string ini = *root_ + "/c/_zarn/kvdrvset.ini", original = ReadAll(ini);
  std::string edited = original;
  for (const char* key : {"wdmFreeSizeName=", "wdmWmCharName="}) {
    const size_t at = edited.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    edited.insert(at + std::strlen(key), "\x1b[31m");
  }
  std::ofstream(ini, std::ios::binary) << edited;
  const std::string script = dir_->path() + "/\x1b[31mscript.txt";
  const struct {
    std::string args;
    int code;
  } rows[] = {
      {"printer lists " + kPrinter, 0},
      {"caps " + kPrinter + " papers", 0},
      {"print " + Quote("\x1b[31mNo Such Printer"), 1},
      {"print " + kPrinter + " --script " + Quote(script), 1},
      {"machine set " + Quote("ACP=\x1b[31m"), 2},
      {"printer add " + Quote("\x1b[31mX") + " --driver " + kPrinter, 1},
      {"printer show " + Quote("\x1b[31mX"), 1},
      {"printer remove " + Quote("\x1b[31mX"), 1},
      {"printer connect " + Quote("\\\\S\\\x1b[31mX"), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const Outcome r = Kvhost(row.args);
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\x1b[31m"), std::string::npos) << r.out;
  }
  std::ofstream(ini, std::ios::binary) << original;
  // The text settings of a DEVMODE from outside: the printer's record with another driver's private part of
  // escape sequences, whose texts the document sheet lists as it replaces them.
  const std::string dm = dir_->path() + "/default.dm";
  ASSERT_EQ(Kvhost("printer convert " + kPrinter + " --mode default --out " + Quote(dm)).code, 0);
  std::string bytes = ReadAll(dm);
  const std::string pattern = "\x1b]0;owned\x07\x1b[31m";
  for (size_t i = sizeof(DEVMODEW); i < bytes.size(); ++i) bytes[i] = pattern[(i - sizeof(DEVMODEW)) % pattern.size()];
  std::string hex;
  for (unsigned char c : bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  const std::string record = *root_ + "/spool/printers/KAVRO LUMETA QT M8350 ZARN.prn", kept = ReadAll(record);
  std::string text = kept;
  const size_t from = text.find("DevMode=");
  ASSERT_NE(from, std::string::npos);
  text.replace(from + 8, text.find_first_of("\r\n", from) - from - 8, hex);
  std::ofstream(record, std::ios::binary) << text;
  std::ofstream(dir_->path() + "/ok.txt") << "ok\n";
  const Outcome sheet = Kvhost("ui document " + kPrinter + " --script " + Quote(dir_->path() + "/ok.txt"));
  std::ofstream(record, std::ios::binary) << kept;
  EXPECT_EQ(sheet.code, 0) << sheet.out;
  EXPECT_EQ(sheet.out.find('\x1b'), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.out.find("\\x1b[31m"), std::string::npos) << sheet.out;
}

// A printer name that begins or ends with a space is a wrong command line (exit 2), refused before
// anything is done.
TEST_F(MachineInputs, APrinterNameWithOuterSpacesIsAWrongCommandLine) {
  for (const char* name : {" Leading", "Trailing "}) {
    SCOPED_TRACE(name);
    const Outcome r = Kvhost("printer add " + Quote(name) + " --driver " + kPrinter);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("may not begin or end with a space"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Kvhost("printer list").out.find("Leading"), std::string::npos);
}

// A title the job name cannot carry as it is (text of the machine's code page, at most 232 bytes) is said
// with what the printer gets and why; the queue keeps the whole title. A title it carries says nothing.
TEST_F(MachineInputs, ATitleThePrinterGetsChangedIsSaid) {
  const std::string out = dir_->path() + "/title.zarn", longTitle(300, 'x');
  const struct {
    std::string title, note;
  } rows[] = {
      {"Plain title", ""},
      {"日本", "note: the printer gets the job name \"??\": the machine's code page (1252) cannot hold every "
               "character of the title; the queue keeps the whole title\n"},
      {longTitle, "note: the printer gets the job name \"" + std::string(232, 'x') +
                      "\": a job name holds at most 232 of the title's 300 bytes; the queue keeps the whole title\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title.substr(0, 20));
    const Outcome r = Kvhost("print " + kPrinter + " --title " + Quote(row.title) + " --out " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Count(r.out, "note: the printer gets the job name"), row.note.empty() ? 0u : 1u) << r.out;
    if (!row.note.empty()) {
      EXPECT_NE(r.out.find(row.note), std::string::npos) << r.out;
    }
    EXPECT_NE(Kvhost("printer show " + kPrinter).out.find("\"" + row.title + "\""), std::string::npos);
  }
}

}  // namespace
