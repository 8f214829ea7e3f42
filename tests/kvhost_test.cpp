// kvhost as a user meets it: `kvhost setup` on a new root installs every file where the driver's own path
// functions look for it; misuse gives a message that says what is wrong and the documented exit code;
// `printer show` names device settings; a raw reply file is the [pjl] part of a status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/paths.h"
#include "driverdata/dfc_compiler.h"
#include "kvplat/heap.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kFixtures = std::string(KV_SOURCE_DIR) + "/statusdata/tests/fixtures";

using kvtest::Outcome;
using kvtest::Quote;
using kvtest::Shell;

Outcome Kvhost(const std::string& args) { return Shell(kKvhost + " " + args); }

// The host file of a machine path; a library named "X.dll" is the "X.so" the loader takes in its place.
std::string HostFileOf(std::u16string_view machinePath) {
  std::string host;
  if (kvp::MapPath(machinePath, host) != 0) return {};
  if (fs::exists(host)) return host;
  fs::path so = fs::path(host).replace_extension(".so");
  return fs::exists(so) ? so.string() : std::string();
}

// A machine root set up afresh inside `dir` by `kvhost setup`: its folder, the --root option naming it, and
// the host path of the driver data file it installed. The process's machine root is left on `dir`.
struct FreshMachine {
  std::string rootDir, root, data;
};
void SetUpFresh(const kvtest::TempRoot& dir, FreshMachine* m) {
  m->rootDir = dir.path() + "/machine";
  m->root = "--root " + Quote(m->rootDir) + " ";
  const Outcome setup = Kvhost("setup --root " + Quote(m->rootDir));
  ASSERT_EQ(setup.code, 0) << setup.out;
  kvp::SetMachineRoot(m->rootDir);
  const uint32_t mapped = kvp::MapPath(std::u16string(kvsetup::kDriverFolder) + u"\\kvdrvdat", m->data);
  kvp::SetMachineRoot(dir.path());
  ASSERT_EQ(mapped, 0u);
}

// A machine root set up by `kvhost setup`, shared by the tests of this file.
class SetUpMachine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();  // a scratch folder; setup makes the root inside it
    root_ = new std::string(dir_->path() + "/machine");
    setup_ = new Outcome(Kvhost("setup --root " + Quote(*root_)));
  }
  static void TearDownTestSuite() {
    delete setup_;
    delete root_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_EQ(setup_->code, 0) << setup_->out;
    kvp::SetMachineRoot(*root_);
  }
  void TearDown() override { kvp::SetMachineRoot(dir_->path()); }

  static HANDLE OpenModelPrinter() {
    std::u16string name = kvsetup::kModelDriverName;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &def));
    return h;
  }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static Outcome* setup_;
};
kvtest::TempRoot* SetUpMachine::dir_ = nullptr;
std::string* SetUpMachine::root_ = nullptr;
Outcome* SetUpMachine::setup_ = nullptr;

// Every file setup installs is where the driver looks: the driver folder of the printer's driver
// information, the data file it names, the model INI and resource library of a settings context, and
// every dependent file; the context's image acquisition writes the ".BCS" beside the installed data file.
TEST_F(SetUpMachine, TheDriverFindsEveryInstalledFile) {
  EXPECT_NE(setup_->out.find("printer added: KAVRO Lumeta QT M8350 ZARN"), std::string::npos) << setup_->out;
  HANDLE h = OpenModelPrinter();
  ASSERT_NE(h, nullptr);

  WCHAR folder[260] = {};
  ASSERT_NE(CfgGetDriverDirForPrinter(h, folder), nullptr);
  EXPECT_EQ(kvp::WView(folder), std::u16string(kvsetup::kDriverFolder) + u"\\");
  for (const kvsetup::ModuleFile& m : kvsetup::kModules) {
    if (!fs::exists(fs::path(KV_MODULE_DIR) / m.built)) continue;  // only what is built is installed
    SCOPED_TRACE(m.registered);
    // The system's own components are in the system folder, where a load by name finds them.
    std::u16string place = m.system ? std::u16string(kvsetup::kSystemFolder) + u"\\" : std::u16string(kvp::WView(folder));
    EXPECT_FALSE(HostFileOf(place + kvp::FromUtf8(m.registered)).empty());
  }

  LPWSTR data = dfc::DfcGetDataFilePath(h);
  ASSERT_NE(data, nullptr);
  std::string dataHost = HostFileOf(kvp::WView(data));
  GlobalFree(data);
  ASSERT_FALSE(dataHost.empty());

  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), need, &need));
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  int dependents = 0;
  for (const WCHAR* d = di->pDependentFiles; d && *d; d += kvp::WView(d).size() + 1, ++dependents) {
    SCOPED_TRACE(kvp::ToUtf8(kvp::WView(d)));
    EXPECT_FALSE(HostFileOf(kvp::WView(d)).empty());
  }
  EXPECT_GE(dependents, 5);  // the model INI files, the two resource libraries and the picture library at least

  fs::remove(fs::path(dataHost).replace_extension(".BCS"));
  StgInitLibraryLocks();
  SETTING_CONTEXT* ctx = StgCreateContextEx(h, h, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_NE(ctx->image, nullptr);
  EXPECT_FALSE(HostFileOf(kvp::WView(CfgGetModelIniPath(ctx))).empty());
  EXPECT_FALSE(HostFileOf(kvp::WView(CfgGetResourceDllPath(ctx))).empty()) << kvp::ToUtf8(kvp::WView(CfgGetResourceDllPath(ctx)));
  // The picture library lies beside it, under the name the interface library derives from it: the 8th
  // character from the end becomes 'C', the 6th and 5th become 'X'. It carries its version block and
  // the marks the pages draw.
  std::u16string pictures(kvp::WView(CfgGetResourceDllPath(ctx)));
  ASSERT_GT(pictures.size(), 8u);
  pictures[pictures.size() - 8] = u'C';
  pictures[pictures.size() - 6] = pictures[pictures.size() - 5] = u'X';
  EXPECT_EQ(pictures.substr(pictures.rfind(u'\\') + 1), u"KV83C0XX.DLL");
  HMODULE pm = LoadLibraryExW(pictures.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(pm, nullptr) << kvp::ToUtf8(pictures);
  EXPECT_NE(FindResourceW(pm, MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
  for (WORD id : {7005, 7006}) EXPECT_NE(FindResourceW(pm, MAKEINTRESOURCEW(id), RT_BITMAP), nullptr) << id;
  FreeLibrary(pm);
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  StgPurgeContextCache(1);
  StgFreeLibraryLocks();
  EXPECT_TRUE(fs::exists(fs::path(dataHost).replace_extension(".BCS")));
  ClosePrinter(h);
}

// Setup twice is harmless: the files are there, the driver registered again and the printer kept.
// A second set-up writes none of the driver's files again: the model INI with its mark is the installed
// one, whatever line ends the mark's write left (so a set-up over an installed, read-only root is no
// write at all).
TEST_F(SetUpMachine, SettingUpAgainKeepsThePrinter) {
  const std::string modelIni = HostFileOf(std::u16string(kvsetup::kDriverFolder) + u"\\kvdrvmod.ini");
  ASSERT_FALSE(modelIni.empty());
  const std::string before = kvtest::ReadAll(modelIni);
  const auto written = fs::last_write_time(modelIni);
  Outcome again = Kvhost("setup --root " + Quote(*root_));
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_NE(again.out.find("printer kept: KAVRO Lumeta QT M8350 ZARN"), std::string::npos) << again.out;
  EXPECT_EQ(kvtest::ReadAll(modelIni), before);
  EXPECT_EQ(fs::last_write_time(modelIni), written) << "the model INI was written again";
}

// Device settings in printer data are shown by their names and with readable values.
TEST_F(SetUpMachine, PrinterShowNamesDeviceSettings) {
  HANDLE h = OpenModelPrinter();
  ASSERT_NE(h, nullptr);
  std::u16string tray = u"Tray1Paper", logging = u"Logging";
  BYTE paper[2] = {9, 0};  // the stored paper code of A4
  DWORD on = 1;
  EXPECT_EQ(SetPrinterDataW(h, tray.data(), REG_BINARY, paper, 2), 0u);
  EXPECT_EQ(SetPrinterDataW(h, logging.data(), REG_DWORD, reinterpret_cast<BYTE*>(&on), 4), 0u);
  ClosePrinter(h);
  Outcome r = Kvhost("--root " + Quote(*root_) + " printer show 'KAVRO Lumeta QT M8350 ZARN'");
  EXPECT_EQ(r.code, 0) << r.out;
  // The driver's set-up wrote the printer's device settings; the two changed here show by name.
  EXPECT_NE(r.out.find("Device settings ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  rdmTray1Paper = 9"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  rdmLogging = 1"), std::string::npos) << r.out;
}

// The capabilities an application's print dialog asks, answered by the installed driver.
TEST_F(SetUpMachine, CapsListsWhatTheDriverAnswers) {
  Outcome r = Kvhost("--root " + Quote(*root_) + " caps 'KAVRO Lumeta QT M8350 ZARN'");
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* line : {"    267  ", "841.0 x 1189.0 mm", "resolutions: 300 x 300 dpi, 600 x 600 dpi\n",
                           "copies: 999\n", "pages per sheet: 1 2 4 9 16\n", "personality: ZARN\n",
                           "print rate: 4 pages per minute\n", "duplex: 0\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  Outcome some = Kvhost("--root " + Quote(*root_) + " caps 'KAVRO Lumeta QT M8350 ZARN' copies personality");
  EXPECT_EQ(some.out, "copies: 999\npersonality: ZARN\n");
  EXPECT_EQ(Kvhost("--root " + Quote(*root_) + " caps 'KAVRO Lumeta QT M8350 ZARN' colour").code, 2);
  Outcome missing = Kvhost("--root " + Quote(*root_) + " caps 'No such printer'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("does not answer"), std::string::npos) << missing.out;
}

// The status picture is written as a monitor's window shows it: the library's picture at twice its size
// with the status texts in a column beside it.
TEST_F(SetUpMachine, StatusPictureCarriesItsTexts) {
  std::string png = dir_->path() + "/status.png";
  Outcome r = Kvhost("--root " + Quote(*root_) + " status --reply " + Quote(kFixtures + "/tray1_empty.txt") +
                     " --png " + Quote(png));
  ASSERT_EQ(r.code, 0) << r.out;
  int w = 0, h = 0;
  size_t at = r.out.find("picture written: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find('(', at), "(%d x %d)", &w, &h), 2) << r.out;
  EXPECT_GE(w, 2 * 200 + 360) << "the picture doubled and a text column";
  EXPECT_GE(h, 2 * 160);
}

// A file of raw reply bytes (no sections) is the [pjl] part of the reply: it is read and parsed, and as
// it carries no device id there is no status code to show, which kvhost says.
TEST_F(SetUpMachine, RawReplyBytesAreThePjlPart) {
  std::string raw = dir_->path() + "/raw_reply.bin";
  std::ofstream(raw, std::ios::binary) << "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\n\f";
  Outcome r = Kvhost("--root " + Quote(*root_) + " status --reply " + Quote(raw));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("the reply was read, but it holds no device status"), std::string::npos) << r.out;
}

// Misuse: each case gives its message and the exit code that `kvhost --help` documents.
TEST_F(SetUpMachine, MisuseGivesAMessageAndTheDocumentedExitCode) {
  const std::string tmp = dir_->path();
  std::ofstream(tmp + "/binary.dat", std::ios::binary) << std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
  std::ofstream(tmp + "/repeat.dat") << "*Action 1=A: { QDV_IDC_PRESET_EDIT_COPIES 1 }\n"
                                        "*Action 1=B: { QDV_IDC_PRESET_EDIT_COPIES 2 }\n";
  std::ofstream(tmp + "/no_sections.txt") << "the printer said nothing useful\n";
  std::ofstream(tmp + "/odd_section.txt") << "[pjl]\n@PJL INFO STATUS\n[colour]\nred\n";
  // Bytes from outside reach the terminal escaped: a section that would set the window title and colour.
  std::ofstream(tmp + "/escape_section.txt") << "[\x1b]0;TITLE\x07\x1b[31mred]\n";
  // A reply whose bracket body breaks the grammar ("[3 A:B]") does not answer its query.
  std::ofstream(tmp + "/bracket.txt", std::ios::binary) << "@PJL INFO CONFIG\r\nIN TRAYS [3 A:B]\r\n\f";
  std::ofstream(tmp + "/empty.page") << "";
  // The model's data file cut short three ways: inside its last statement, inside its first feature, and
  // between two statements before the job's command groups.
  std::string model;
  {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(model.size(), 1000u);
  const size_t feature = model.find("*OpenUI"), groups = model.find("*CommandGroup: JobStart");
  ASSERT_NE(feature, std::string::npos);
  ASSERT_NE(groups, std::string::npos);
  std::ofstream(tmp + "/cut-statement.dat", std::ios::binary) << model.substr(0, model.rfind("*Action") + 12);
  std::ofstream(tmp + "/cut-feature.dat", std::ios::binary) << model.substr(0, model.find('\n', feature) + 1);
  std::ofstream(tmp + "/cut-groups.dat", std::ios::binary) << model.substr(0, groups);
  const std::string root = "--root " + Quote(*root_) + " ";
  const std::string typo = tmp + "/machnie";
  const struct {
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {"", 2, "no command given"},
      {"frobnicate", 2, "unknown command 'frobnicate'"},
      {"--verbose printer list", 2, "unknown option --verbose"},
      {"--root", 2, "--root needs a folder"},
      {"--root " + Quote(typo) + " printer list", 1, "is not a machine root"},
      {"--root " + Quote(typo) + " printer add P --driver D", 1, "is not a machine root"},
      {"--root " + Quote(typo) + " status --reply x", 1, "is not a machine root"},
      {"--root " + Quote(typo) + " print P --script x", 1, "is not a machine root"},
      // The command line is read first: a wrong one is reported as such even on a folder that is no root.
      {"--root " + Quote(typo) + " printer", 2, "usage: kvhost printer"},
      {"--root " + Quote(typo) + " print", 2, "usage: kvhost print"},
      {"--root " + Quote(typo) + " engine P extra", 2, "unexpected 'extra'"},
      {"--root " + Quote(typo) + " ui show", 2, "usage: kvhost ui show"},
      // The sheet chooses the settings: a settings option beside --prompt is named, not dropped.
      {"--root " + Quote(typo) + " docprops P --prompt --request scale=150", 2, "docprops: --request does not go with --prompt"},
      {"--root " + Quote(typo) + " docprops P --paper A1 --prompt", 2, "docprops: --paper does not go with --prompt"},
      // A folder where a file is needed, and an empty file.
      {root + "print 'KAVRO Lumeta QT M8350 ZARN' --script " + Quote(tmp), 1, "it is a folder, and a file is needed"},
      {root + "print 'KAVRO Lumeta QT M8350 ZARN' --script " + Quote(tmp + "/empty.page"), 1, "is empty"},
      {root + "engine 'KAVRO Lumeta QT M8350 ZARN' --devmode " + Quote(tmp), 1, "it is a folder, and a file is needed"},
      {root + "engine 'KAVRO Lumeta QT M8350 ZARN' --devmode " + Quote(tmp + "/missing.dm"), 1, "no such file"},
      {"compile", 2, "usage: kvhost compile"},
      {"compile a b c", 2, "usage: kvhost compile"},
      {"compile " + Quote(tmp + "/missing.dat"), 1, "no such file"},
      {"compile " + Quote(tmp + "/binary.dat"), 1, "is binary data, not a driver data file"},
      {"compile " + Quote(tmp + "/repeat.dat"), 1, "repeat.dat:2: Action 1 repeats the number of the Action at line 1"},
      {"compile --check " + Quote(tmp + "/repeat.dat"), 1, "repeat.dat:2: Action 1 repeats the number"},
      {"compile --check " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvmod.ini"), 1,
       "holds no statement of the driver data file"},
      {"compile --check " + Quote(tmp + "/cut-statement.dat"), 1, "the file ends early, inside its last statement"},
      {"compile --check " + Quote(tmp + "/cut-feature.dat"), 1, "the file ends early, inside the feature"},
      {"compile --check " + Quote(tmp + "/cut-groups.dat"), 1,
       "the file ends early, before what every job needs (the job's start and end command groups"},
      {root + "printer show Nobody", 1, "no such printer"},
      {root + "printer", 2, "usage: kvhost printer"},
      {root + "status", 2, "usage: kvhost status"},
      {root + "status --reply " + Quote(tmp + "/missing.txt"), 1, "no such file"},
      {root + "status --reply " + Quote(tmp + "/no_sections.txt"), 1, "nor a raw PJL reply"},
      {root + "status --reply " + Quote(tmp + "/odd_section.txt"), 1, "unknown section [colour]"},
      {root + "status --reply " + Quote(tmp + "/escape_section.txt"), 1,
       "unknown section [\\x1b]0;TITLE\\x07\\x1b[31mred] in "},
      {root + "status --reply " + Quote(kFixtures + "/tray1_empty.txt") + " --lang XX", 2,
       "language XX is not known (error 0x20000001: the status library knows no such language"},
      // The status library's own codes are told in hex, as its readers know them, with their words.
      {root + "status --reply " + Quote(tmp + "/bracket.txt"), 1,
       "the reply was refused (error 0x20000002: the printer's reply does not answer the query it was sent)"},
      {"machine", 2, "usage: kvhost machine init"},
      {"setup --rooot x", 2, "usage: kvhost setup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Kvhost(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(typo)) << "a mistyped root was created";
  // A status on a root without the driver set says how to install it.
  Outcome bare = Kvhost("machine init " + Quote(tmp + "/bare"));
  ASSERT_EQ(bare.code, 0) << bare.out;
  bare = Kvhost("--root " + Quote(tmp + "/bare") + " status --reply " + Quote(kFixtures + "/tray1_empty.txt"));
  EXPECT_EQ(bare.code, 1) << bare.out;
  EXPECT_NE(bare.out.find("install the driver set with kvhost setup"), std::string::npos) << bare.out;
  Outcome help = Kvhost("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("exit codes:"), std::string::npos) << help.out;
  Outcome version = Kvhost("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("KAVRO Lumeta QT M8350 ZARN, driver data version 8.63, driver API versions 1 to 16"),
            std::string::npos)
      << version.out;

  // zarndump: the same split, and its own help.
  const std::string zarndump = std::string(KV_BINARY_DIR) + "/bin/zarndump ";
  std::ofstream(tmp + "/empty.zarn") << "";
  const struct {
    std::string args;
    int code;
    const char* message;
  } dumps[] = {
      {"--help", 0, "Exit codes: 0 a well-formed stream"},
      {"--version", 0, "zarndump: decodes the ZARN print streams of the driver set's graphics library"},
      {"", 2, "usage: zarndump"},
      {"--sumary x", 2, "unexpected '--sumary'"},
      {Quote(tmp), 1, "it is a folder, and a file is needed"},
      {"/dev/zero", 1, "cannot read /dev/zero: it is a device, and a file is needed"},
      {Quote(tmp + "/empty.zarn"), 1, "it is empty, not a print stream"},
      {Quote(tmp + "/missing.zarn"), 1, "missing.zarn: no such file"},
  };
  for (const auto& d : dumps) {
    SCOPED_TRACE("zarndump " + d.args);
    Outcome r = Shell(zarndump + d.args);
    EXPECT_EQ(r.code, d.code) << r.out;
    EXPECT_NE(r.out.find(d.message), std::string::npos) << r.out;
  }
}

// An operator's slips: each is refused with its cause in words and the documented exit code, and leaves
// the machine working. Exit 2 for a value of the wrong form, a key or a driver that does not exist; 1 for
// a file or folder the command cannot use.
TEST_F(SetUpMachine, OperatorSlipsAreRefusedWithTheirCause) {
  const std::string tmp = dir_->path(), root = "--root " + Quote(*root_) + " ";
  const std::string printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  std::ofstream(tmp + "/a-file") << "not a root";
  std::ofstream(tmp + "/notes.txt") << "[Printer]\nModel=unknown\n";
  fs::copy_file(tmp + "/notes.txt", *root_ + "/c/notes.txt", fs::copy_options::overwrite_existing);
  fs::create_directories(tmp + "/pictures");
  const struct {
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {root + "printer add X5 --driver " + printer + " --data 'C:\\nope\\kvdrvdat'", 1,
       "the driver data file C:\\nope\\kvdrvdat does not exist; nothing was installed"},
      // A host path is taken where it lies on the machine root, as the machine path the driver reads.
      {root + "printer add X7 --driver " + printer + " --data " + Quote(*root_ + "/c/notes.txt"), 1,
       "holds no statement of the driver data file"},
      {root + "printer add X6 --driver 'No Such Driver'", 2, "no driver 'No Such Driver' is installed; --install"},
      {root + "machine set Frob=1", 2, "no switch 'Frob'"},
      {root + "machine set TerminalServer=banana", 2, "TerminalServer takes 0 or 1, not 'banana'"},
      {root + "machine set UserName=", 2, "UserName takes a name that is not empty"},
      // Values of the right form the platform cannot serve: stored, each would strip or bend every job.
      {root + "machine set ACP=99999", 2, "ACP takes a code page this machine carries"},
      {root + "machine set OEMCP=4", 2, "OEMCP takes a code page this machine carries"},
      {root + "machine set ClockOffsetMs=99999999999999999999", 2, "ClockOffsetMs takes a whole number of milliseconds"},
      {root + "machine set ClockOffsetMs=9223372036854775", 2, "from -3155760000000 to 3155760000000"},
      {root + "machine set DisplayBits=3", 2, "DisplayBits takes 8 (a palette display) or 32"},
      {root + "machine set UILanguage=0x9999", 2, "UILanguage takes a locale this machine knows"},
      {root + "machine set SystemLocale=0x10409", 2, "SystemLocale takes a locale this machine knows"},
      {root + "machine set OSBuild=4294967296", 2, "OSBuild takes a number from 0 to 4294967295, not '4294967296'"},
      {root + "machine set ServicePackMajor=65536", 2, "ServicePackMajor takes a number from 0 to 65535"},
      {root + "machine set ProductType=256", 2, "ProductType takes a number from 0 to 255"},
      {root + "machine set PlatformId=3", 2, "PlatformId takes a number from 0 to 2"},
      {root + "machine set UserName=../../elsewhere", 2, "UserName takes a name that is not empty, of at most 256"},
      {root + "machine set ComputerName=A-NAME-OF-SIXTEEN", 2, "ComputerName takes a name that is not empty, of at most 15"},
      {root + "machine set CSDVersion=" + std::string(128, 'x'), 2, "CSDVersion takes a text of at most 127 characters"},
      {root + "machine set ACP=932 DisplayBits=3", 2, "DisplayBits takes 8"},  // the good pair is not written either
      {root + "api " + printer + " init banana", 2, "init needs a version number, not 'banana'"},
      {root + "exc " + printer + " values FROBNICATE", 2, "the command base holds no command 'FROBNICATE'"},
      {"machine init " + Quote(tmp + "/a-file"), 1, "a file of that name is in the way"},
      {root + "status --reply " + Quote(kFixtures + "/tray1_empty.txt") + " --png " + Quote(tmp + "/pictures"), 1,
       "pictures: it is a folder, and a file is needed"},
      {root + "ui show " + Quote(std::string(KV_BINARY_DIR) + "/modules/kvres_sheets.so") + " 110 --png " +
           Quote(tmp + "/pictures"),
       1, "pictures: it is a folder, and a file is needed"},
      {root + "printer convert " + printer + " --mode default --out " + Quote(tmp + "/d.dm"), 0,
       "DrvConvertDevMode default: TRUE, size 1236\n"},
      // A custom paper in millimetres to a tenth, up to the widest and longest the range names.
      {root + "print " + printer + " --paper 914.4x3276mm --out " + Quote(tmp + "/widest.zarn"), 0, "printed job"},
      {root + "print " + printer + " --paper 0x0mm", 2,
       "--paper: a custom size must be 210 to 914.4 mm wide and 257 to 15000 mm long"},
      {root + "print " + printer + " --paper 914.45x3276mm", 2, "WIDTHxLENGTHmm (millimetres, to a tenth"},
      {root + "api " + printer + " init 16 get 7 --version 4294967296", 2,
       "--version takes a number from 0 to 4294967295"},
      {root + "printer add \"$(printf 'Bad\\377name')\" --driver " + printer, 2,
       "the name 'Bad\\xFFname' is not UTF-8 text (names are taken as UTF-8); nothing was added"},
      {root + "ui device " + printer, 1, "the sheet asked for input, and no --script FILE gives it"},
      // A call the driver refuses fails the run, in `api` as in `exc`.
      {root + "api " + printer + " init 16 set 7 code=9999", 1, "set 7: -1 (last error"},
      {root + "exc " + printer + " base " + Quote(tmp + "/notes.txt") + " show-base", 1, "notes.txt: -1 (failed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Kvhost(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  // Nothing refused changed the machine: the printer prints, no switch was written, no printer added.
  EXPECT_EQ(Kvhost(root + "print " + printer + " --out " + Quote(tmp + "/after.zarn")).code, 0);
  Outcome list = Kvhost(root + "printer list");
  EXPECT_EQ(list.out.find("X5"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("X6"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("X7"), std::string::npos) << list.out;
  std::ifstream ini(*root_ + "/machine.ini");
  std::string profile((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_EQ(profile.find("Frob"), std::string::npos) << profile;
  EXPECT_NE(profile.find("TerminalServer=0"), std::string::npos) << profile;
  for (const char* kept : {"ACP=1252\n", "OEMCP=437\n", "ClockOffsetMs=0\n", "UILanguage=0x0409\n", "OSBuild=19045\n",
                           "UserName=user\n", "ComputerName=KVMACHINE\n"})
    EXPECT_NE(profile.find(kept), std::string::npos) << kept << "\n" << profile;
  for (const char* refused : {"DisplayBits", "ServicePackMajor", "ProductType=256", "PlatformId", "CSDVersion"})
    EXPECT_EQ(profile.find(refused), std::string::npos) << refused << "\n" << profile;
  // What the machine can serve is taken, in every form the switches name.
  const std::string fresh = tmp + "/switches";
  ASSERT_EQ(Kvhost("machine init " + Quote(fresh)).code, 0);
  Outcome taken = Kvhost("--root " + Quote(fresh) +
                         " machine set ACP=932 OEMCP=850 ACP=0x4E4 DisplayBits=8 DisplayBits=32 ClockOffsetMs=-86400000 "
                         "UILanguage=0x0411 SystemLocale=1031 PlatformId=2 ProductType=3 ServicePackMajor=65535 "
                         "OSBuild=4294967295 UserName=Anna ComputerName=PLOTTER-ROOM-15 CSDVersion='Service Pack 1'");
  EXPECT_EQ(taken.code, 0) << taken.out;

  // A data file that is there, put under the driver of a printer (on a machine of its own, as the driver
  // is installed again): the printers it re-points are named.
  const std::string other = tmp + "/repointed";
  ASSERT_EQ(Kvhost("setup --root " + Quote(other)).code, 0);
  fs::create_directories(other + "/c/data");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", other + "/c/data/kvdrvdat");
  Outcome repoint =
      Kvhost("--root " + Quote(other) + " printer add Offers --driver " + printer + " --data 'C:\\data\\kvdrvdat'");
  EXPECT_EQ(repoint.code, 0) << repoint.out;
  EXPECT_NE(repoint.out.find("the driver's other printers now use C:\\data\\kvdrvdat too: 'KAVRO Lumeta QT M8350 ZARN'"),
            std::string::npos)
      << repoint.out;

  // zarndump: what it decoded on standard output, the fault on standard error.
  std::ofstream(tmp + "/garbage.zarn") << "garbage";
  const std::string zarndump = std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(tmp + "/garbage.zarn");
  Outcome out = Shell("{ " + zarndump + " 2>/dev/null; }"), err = Shell("{ " + zarndump + " 2>&1 >/dev/null; }");
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.out.find("error at offset"), std::string::npos) << out.out;
  EXPECT_NE(err.out.find("garbage.zarn: error at offset 0: "), std::string::npos) << err.out;
}

// A machine root the user may read but not write: every command that would change it fails with the
// cause in words and exit 1, and what only reads it still works. The superuser writes whatever the
// permissions say, so then the commands run as an unprivileged user.
TEST_F(SetUpMachine, AReadOnlyRootIsRefusedInWords) {
  std::string as;
  if (geteuid() == 0) {
    if (Shell("command -v setpriv").code != 0) GTEST_SKIP() << "no setpriv to drop the superuser's rights";
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (Shell(as + kKvhost + " --help").code != 0) GTEST_SKIP() << "the build folder is not open to other users";
  }
  const std::string top = dir_->path() + "/read-only", root = top + "/machine";
  ASSERT_EQ(Kvhost("setup --root " + Quote(root)).code, 0);
  // The scratch folders are the owner's alone; the root's chain must be readable by the other user.
  for (fs::path p = top; p.has_relative_path() && p != fs::path(dir_->path()).parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  ASSERT_EQ(Shell("chmod -R a-w,a+rX " + Quote(root)).code, 0);
  const std::string run = as + kKvhost + " --root " + Quote(root) + " ";
  const std::string printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"printer remove " + printer,
       "failed (error 5: access denied to " + root + "/spool/printers/KAVRO LUMETA QT M8350 ZARN.prn)"},
      {"printer add Other --driver " + printer, "failed (error 5: access denied to " + root + "/spool/printers/OTHER.prn)"},
      {"print " + printer, "the document did not start (error 5: access denied to " + root + "/spool/jobs.txt)"},
      {"machine set TerminalServer=1", "cannot set TerminalServer (error 5: access denied to " + root + "/machine.ini)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Shell(run + c.args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  // A document sheet still shows, and its end, which the sheet service could not write down, is told as it
  // was: never a failure with no cause.
  Outcome sheet = Shell(run + "docprops " + printer + " --prompt --script " +
                        Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/cancel.txt"));
  EXPECT_NE(sheet.out.find("sheet: cancelled"), std::string::npos) << sheet.out;
  EXPECT_EQ(sheet.out.find("sheet: failed"), std::string::npos) << sheet.out;
  // A preset stored through the sheet is refused with the file the denial met, never a bare "access denied".
  Outcome store = Shell(run + "docprops " + printer + " --prompt --script " +
                        Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/store-preset.txt"));
  EXPECT_NE(store.out.find("| Access denied to " + root + "/"), std::string::npos) << store.out;
  Outcome read = Shell(run + "printer list");
  EXPECT_EQ(read.code, 0) << read.out;
  EXPECT_NE(read.out.find("KAVRO Lumeta QT M8350 ZARN"), std::string::npos) << read.out;
  Shell("chmod -R u+w " + Quote(top));  // so that the scratch folder can be removed
}

// Settings the printer does not offer are named with what was taken instead; a failed job is marked
// failed in the queue, a printed one printed, and `printer show` says which.
TEST_F(SetUpMachine, SettingsNotTakenAreNamedAndFailedJobsMarked) {
  const std::string root = "--root " + Quote(*root_) + " ", printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  Outcome r = Kvhost(root + "print " + printer + " --color --resolution 1200 --title 'asked too much'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("does not print at 1200 dpi; the job prints at 600 dpi"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("prints in black and white only"), std::string::npos) << r.out;
  r = Kvhost(root + "print " + printer + " --mono --resolution 300");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;

  // A job whose page script fails on its page.
  std::string bad = dir_->path() + "/fails.page";
  std::ofstream(bad) << "bitmap 10 10 no-such-picture.png 24\n";
  r = Kvhost(root + "print " + printer + " --title 'will fail' --script " + Quote(bad));
  ASSERT_EQ(r.code, 1) << r.out;
  Outcome show = Kvhost(root + "printer show " + printer);
  EXPECT_NE(show.out.find("\"asked too much\", 1 page: printed"), std::string::npos) << show.out;
  // Its page did not go out whole: the job counts none.
  EXPECT_NE(show.out.find("\"will fail\", 0 pages: failed"), std::string::npos) << show.out;
}

// A DEVMODE file of an older public size (188 or 212 bytes, its private part behind it) takes docprops'
// request as the current size does (the scale asked for, the printer's request codes: no duplex, no punch),
// and the answer names the settings and request codes of its own fields, read where that size puts them.
TEST_F(SetUpMachine, AnOlderFormatDevmodeTakesTheRequestAndIsShownByItsOwnFields) {
  const std::string root = "--root " + Quote(*root_) + " ", printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const std::string current = dir_->path() + "/current.dm";
  Outcome r = Kvhost(root + "docprops " + printer + " --paper A1 --out " + Quote(current));
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(current, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(whole.size(), 1236u);
  auto lineOf = [](const std::string& out, const std::string& name) {
    const size_t at = out.find(name);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  for (const size_t size : {size_t(212), size_t(188)}) {
    SCOPED_TRACE(size);
    std::string older = whole.substr(0, size) + whole.substr(220);
    older[68] = char(size & 0xFF), older[69] = char(size >> 8);
    const std::string file = dir_->path() + "/older" + std::to_string(size) + ".dm";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << older;
    r = Kvhost(root + "docprops " + printer + " --in " + Quote(file) + " --request scale=150");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(lineOf(r.out, "rdmScaleH").find("100 -> 150"), std::string::npos) << r.out;
    EXPECT_EQ(lineOf(r.out, "  duplex "), "  duplex       none") << r.out;
    EXPECT_EQ(lineOf(r.out, "  punch "), "  punch        none") << r.out;
    EXPECT_EQ(lineOf(r.out, "dmICMMethod"), "") << r.out;
  }
}

// A custom size longer than the public length field holds is put into an older DEVMODE's private part where
// that DEVMODE's dmSize puts it, and taken as from the current size; a dmSize no DEVMODE version has is refused
// in words before the driver sees the file, and named when the programming interface's merge refuses it.
TEST_F(SetUpMachine, DocpropsFindsAnOlderDevmodesPrivatePartByItsSizeAndRefusesAnUnknownSize) {
  const std::string root = "--root " + Quote(*root_) + " ", printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const std::string current = dir_->path() + "/current.dm";
  ASSERT_EQ(Kvhost(root + "docprops " + printer + " --out " + Quote(current)).code, 0);
  std::ifstream in(current, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(whole.size(), 1236u);
  // The file of public size `size`: the current public part cut (or padded) to it, the private part behind.
  auto sized = [&](size_t size) {
    std::string b = whole.substr(0, std::min<size_t>(size, 220)) + std::string(size > 220 ? size - 220 : 0, '\0') +
                    whole.substr(220);
    b[68] = char(size & 0xFF), b[69] = char(size >> 8);
    const std::string file = dir_->path() + "/size" + std::to_string(size) + ".dm";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
    return file;
  };
  auto lineOf = [](const std::string& out, const std::string& name) {
    const size_t at = out.find(name);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const std::string custom = " --paper 600x5000mm";
  Outcome r = Kvhost(root + "docprops " + printer + " --in " + Quote(sized(220)) + custom);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string length = lineOf(r.out, "rdmPaperFreeSizeLength");
  ASSERT_NE(length, "") << r.out;
  for (const size_t size : {size_t(212), size_t(188)}) {
    SCOPED_TRACE(size);
    r = Kvhost(root + "docprops " + printer + " --in " + Quote(sized(size)) + custom);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(lineOf(r.out, "rdmPaperFreeSizeLength"), length) << r.out;
  }
  for (const size_t size : {size_t(156), size_t(200), size_t(224)}) {
    SCOPED_TRACE(size);
    const std::string file = sized(size);
    r = Kvhost(root + "docprops " + printer + " --in " + Quote(file) + " --request scale=150");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("its dmSize " + std::to_string(size) + " is no DEVMODE version's public size (188, 212 or 220)"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DocumentProperties "), std::string::npos) << r.out;
  }
  // The programming interface's merge refuses a size past the current one as no DEVMODE, and says why.
  const std::string past = sized(224);
  r = Kvhost(root + "api " + printer + " init 16 merge " + Quote(past));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("  last error 5 (no record or DEVMODE it reads)\n  " + past +
                       " is no DEVMODE this driver reads: its dmSize 224 is no DEVMODE version's public size (188, 212 "
                       "or 220)\n"),
            std::string::npos)
      << r.out;
}

// An installed driver data file that is not one any more (random bytes, a copy cut short inside a statement
// or between two, an empty file, a folder, a whole file of another model), or none at all, with no compiled
// image beside it, or one whose set-up record is gone, damaged or a folder (the file itself cut after its
// job groups, with bits flipped, or whole): a document, the document settings, the capabilities, both
// programming interfaces, the engine and a conversion fail naming the file or its record, what is wrong
// with it and what to do; the document is refused its device context, so no job of empty output is
// queued, and no image is kept; setting up again mends the printer. Another model's file is refused also
// where its set-up record is gone or its compiled image came with it, and is not installed by `printer add
// --data`.
TEST(DamagedDataFile, CallsFailNamingTheFileAndSetupMendsIt) {
  kvtest::TempRoot dir;
  FreshMachine m;
  ASSERT_NO_FATAL_FAILURE(SetUpFresh(dir, &m));
  const std::string &rootDir = m.rootDir, &root = m.root, &data = m.data, image = data + ".BCS";
  const std::string whole = kvtest::ReadAll(data);
  ASSERT_GT(whole.size(), 60000u);
  std::string random(whole.size(), '\0'), record;
  uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  {
    std::ifstream in(data + ".SUM", std::ios::binary);
    record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(record.size(), sizeof(DATA_FILE_RECORD));
  // Eight bits flipped in the middle of the file: it still reads as whole text.
  std::string flipped = whole;
  for (size_t i = 0; i < 8; ++i) flipped[whole.size() / 2 + 97 * i] ^= char(1 << i);
  // Another model of the family: the same data version, its dialogs and texts in its own resource library.
  std::string otherModel = whole;
  for (const std::string from : {"KV8350us.DLL", "KV8350EX.DLL"})
    otherModel.replace(otherModel.find(from), from.size(), "KV9050" + from.substr(6));
  const std::string printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const std::string named = "the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat is damaged",
                    missing = "the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat is missing",
                    recordNamed = "the record C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM of the driver "
                                  "data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat (its length and "
                                  "digest, kept by set-up) is ";
  // The set-up record beside the file (kept as set-up wrote it, gone, gone with an image of the file
  // compiled, random bytes of a record's size, a folder).
  enum Record { kKept, kGone, kGoneImageCompiled, kRandom, kFolder };
  const struct {
    const char* what;
    std::string bytes;
    size_t calls;  // how many of the calls below are tried: the document's first, then every road
    bool folder = false;
    Record record = kKept;
    bool missing = false;  // no file of that name at all
  } files[] = {{"random bytes", random, 7},
               {"cut to 50000 bytes", whole.substr(0, 50000), 3},
               {"cut at a line end", whole.substr(0, whole.rfind("\n*CloseUI", 50000) + 1), 3},
               // Cuts between two statements read as whole text: the end of a feature past byte 50,000, and
               // just before the command texts.
               {"cut after a CloseUI line", whole.substr(0, whole.find('\n', whole.find("\n*CloseUI", 50000) + 1) + 1), 1},
               {"cut before the command texts", whole.substr(0, whole.find("*CommandString")), 1},
               // From here on without the record, as a root of an older set-up or a copied folder has it.
               {"of another model, its record gone", otherModel, 5, false, kGone},
               {"of another model, with the image compiled from it", otherModel, 5, false, kGoneImageCompiled},
               {"empty", "", 7},
               {"a folder", "", 7, true},
               {"missing", "", 7, false, kKept, true},
               {"cut after the job groups, its record gone", whole.substr(0, whole.find("\n*", whole.find("JobEnd")) + 1),
                7, false, kGone},
               {"with 8 bits flipped, its record damaged", flipped, 7, false, kRandom},
               {"whole, its record a folder", whole, 7, false, kFolder}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    fs::remove_all(data + ".SUM");
    if (f.record == kKept) std::ofstream(data + ".SUM", std::ios::binary) << record;
    if (f.record == kRandom) std::ofstream(data + ".SUM", std::ios::binary) << random.substr(0, sizeof(DATA_FILE_RECORD));
    if (f.record == kFolder) fs::create_directory(data + ".SUM");
    const std::string says = f.record == kKept ? (f.missing ? missing : named)
                                               : recordNamed + (f.record == kRandom   ? "damaged"
                                                                : f.record == kFolder ? "a folder"
                                                                                      : "missing");
    if (f.folder || f.missing) {
      fs::remove_all(data);
      if (f.folder) fs::create_directory(data);
    } else {
      std::ofstream(data, std::ios::binary | std::ios::trunc) << f.bytes;
    }
    fs::remove(image);
    if (f.record == kGoneImageCompiled) {
      Outcome compiled = Kvhost("compile " + Quote(data));
      ASSERT_EQ(compiled.code, 0) << compiled.out;
      ASSERT_TRUE(fs::exists(image));
    }
    const struct {
      std::string args;
      const char* says;
    } calls[] = {
        {"print " + printer + " --title " + Quote(f.what), "print: "},
        {"docprops " + printer, "docprops: "},
        {"caps " + printer + " papers", "caps: "},
        {"api " + printer + " devmode", "cannot open a driver-API connection"},
        {"exc " + printer + " devmode", "cannot take an exclusion handle"},
        {"engine " + printer, "engine: "},
        {"printer convert " + printer + " --mode default", "convert: "},
    };
    for (size_t i = 0; i < f.calls; ++i) {
      const auto& c = calls[i];
      SCOPED_TRACE(c.args);
      Outcome r = Kvhost(root + c.args);
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("run kvhost setup"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("printed job"), std::string::npos) << r.out;
    }
    if (f.record != kGoneImageCompiled) {
      EXPECT_FALSE(fs::exists(image)) << "no image of a damaged file is kept";
    }
    Outcome show = Kvhost(root + "printer show " + printer);
    EXPECT_EQ(show.out.find("job "), std::string::npos) << show.out;
  }
  // The advice works: setting up again installs the data file anew, and the printer prints.
  fs::remove(data);
  ASSERT_EQ(Kvhost("setup --root " + Quote(rootDir)).code, 0);
  Outcome r = Kvhost(root + "print " + printer);
  EXPECT_EQ(r.code, 0) << r.out;
  r = Kvhost(root + "caps " + printer + " papers");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("not known"), std::string::npos) << r.out;

  // A whole data file of another model's data version is refused in words when it is to be installed.
  std::string other = whole;
  other.replace(other.find("*FileVersion: 8.63"), 18, "*FileVersion: 9.10");
  fs::create_directories(rootDir + "/c/data");
  std::ofstream(rootDir + "/c/data/other.dat", std::ios::binary) << other;
  r = Kvhost(root + "printer add Other --driver " + printer + " --data 'C:\\data\\other.dat'");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("C:\\data\\other.dat is of data version '9.10'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing was installed"), std::string::npos) << r.out;
  // So is a whole data file of another model of the same data version; the printer keeps its own file.
  std::ofstream(rootDir + "/c/data/model.dat", std::ios::binary) << otherModel;
  r = Kvhost(root + "printer add Other --driver " + printer + " --data 'C:\\data\\model.dat'");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("C:\\data\\model.dat is a data file of another model (its dialogs and texts are in "
                       "'KV9050us.DLL', this driver's in 'KV8350us.DLL'); nothing was installed"),
            std::string::npos)
      << r.out;
  r = Kvhost(root + "caps " + printer + " papers");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("A0 (841 x 1189 mm)"), std::string::npos) << r.out;
}

// The record beside the data file is set-up's: adding a further printer of the driver neither writes a
// lost record anew nor takes a damaged one, so a data file changed meanwhile is not taken as installed; the
// add is refused naming the record. Setting up again writes it, and says when it replaces a data file an
// administrator changed, or one of one's own the driver's printers used.
TEST(DamagedDataFile, OnlySetUpRecordsTheDataFileAndSaysWhatItReplaces) {
  kvtest::TempRoot dir;
  FreshMachine m;
  ASSERT_NO_FATAL_FAILURE(SetUpFresh(dir, &m));
  const std::string &rootDir = m.rootDir, &root = m.root, &data = m.data;
  const std::string record = data + ".SUM", printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const struct {
    const char* what;
    std::string bytes;  // the record's, none for a lost one
    const char* fault;
  } records[] = {{"lost", "", "missing"}, {"damaged", std::string(16, '\x5A'), "damaged"}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.what);
    fs::remove(record);
    if (!r.bytes.empty()) std::ofstream(record, std::ios::binary) << r.bytes;
    std::ofstream(data, std::ios::binary | std::ios::app) << "*% changed after set-up\n";
    Outcome add = Kvhost(root + "printer add Second --driver " + printer);
    EXPECT_EQ(add.code, 1) << add.out;
    EXPECT_NE(add.out.find("adding printer 'Second' failed (error 1392: the record "
                           "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat.SUM of the driver data file "
                           "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat (its length and digest, kept by "
                           "set-up) is " + std::string(r.fault)),
              std::string::npos)
        << add.out;
    EXPECT_EQ(fs::exists(record), !r.bytes.empty());
    EXPECT_EQ(Kvhost(root + "printer list").out.find("Second"), std::string::npos);
    // Setting up again installs the model's file and its record, and says it replaced the changed file.
    Outcome again = Kvhost("setup --root " + Quote(rootDir));
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("replaced: the driver data file C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat "
                             "differed from the model's (it was changed since set-up installed it) and is replaced by "
                             "it"),
              std::string::npos)
        << again.out;
    add = Kvhost(root + "printer add Second --driver " + printer);
    EXPECT_EQ(add.code, 0) << add.out;
    EXPECT_EQ(Kvhost(root + "printer remove Second").code, 0);
  }
  // A set-up over the model's own file says nothing of it; over a data file of one's own, it says so.
  Outcome same = Kvhost("setup --root " + Quote(rootDir));
  EXPECT_EQ(same.out.find("replaced:"), std::string::npos) << same.out;
  fs::create_directories(rootDir + "/c/data");
  fs::copy_file(data, rootDir + "/c/data/own.dat");
  ASSERT_EQ(Kvhost(root + "printer add Own --driver " + printer + " --data 'C:\\data\\own.dat'").code, 0);
  Outcome own = Kvhost("setup --root " + Quote(rootDir));
  EXPECT_NE(own.out.find("replaced: the driver's printers used the data file C:\\data\\own.dat; they now use the "
                         "model's, C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat"),
            std::string::npos)
      << own.out;
}

// An installed file edited in place without changing its length, and not older than the model's (as an edit
// is): setting up again puts the model's bytes back, so what it says it replaced is replaced and the data
// file's record vouches for the model's bytes, not the edited ones.
TEST(DamagedDataFile, SetupPutsBackTheModelsBytesOverAnEditOfTheSameLength) {
  kvtest::TempRoot dir;
  FreshMachine m;
  ASSERT_NO_FATAL_FAILURE(SetUpFresh(dir, &m));
  const fs::path folder = fs::path(m.data).parent_path();
  const struct {
    const char* file;
    const char* from;
    const char* to;
  } edits[] = {{"kvdrvdat", "@PJL SET COPIES = ", "@PJL SET KOPIES = "},
               {"RTGGMC00.rsd", "rdmMediaType=", "rdmMediaTypf="}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.file);
    const fs::path file = folder / e.file;
    const std::string model = kvtest::ReadAll(file.string());
    std::string edited = model;
    const size_t at = edited.find(e.from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, std::strlen(e.to), e.to);
    ASSERT_EQ(edited.size(), model.size());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
    const Outcome again = Kvhost("setup --root " + Quote(m.rootDir));
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(kvtest::ReadAll(file.string()) == model) << "the edit is kept\n" << again.out;
  }
}

// A driver library replaced by junk: every call that needs it fails naming the library and what to do
// (a message box of the driver says its text is lost rather than nothing), and an output file that cannot be written is named with the system's cause; nothing reports success.
TEST(DamagedDriverFiles, LibrariesAndOutputsAreNamedWithTheirCause) {
  kvtest::TempRoot dir;
  FreshMachine m;
  ASSERT_NO_FATAL_FAILURE(SetUpFresh(dir, &m));
  const std::string &root = m.root, &data = m.data;
  const fs::path folder = fs::path(data).parent_path();
  const std::string printer = Quote(kvp::ToUtf8(kvsetup::kModelDriverName));
  const struct {
    const char* library;
    std::string args;
    const char* says;
    const char* alsoSays = "";
  } calls[] = {
      {"kvdrvgr", "print " + printer, "the driver's graphics library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvgr.dll cannot be loaded"},
      {"kvdrvui", "docprops " + printer, "the driver's interface library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll cannot be loaded"},
      {"kvdrvui", "caps " + printer + " papers", "the driver's interface library C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll cannot be loaded"},
      {"kvdrvui", "ui document " + printer + " --script " + Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/cancel.txt"),
       "kvdrvui.dll cannot be loaded"},
      // A resource library without resources: the sheet's failure names the folder and the libraries, and
      // the notice the device sheet shows first says its text is lost instead of showing an empty box.
      {"KV8350us", "ui device " + printer + " --script " + Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/cancel.txt"),
       "a resource library of the driver in C:\\Windows\\System32\\spool\\drivers\\x64\\3 (KV8350us.DLL",
       "| The text 7004 of this printer's driver cannot be read from its resource library"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.args);
    const fs::path library = folder / (std::string(c.library) + ".so");
    ASSERT_TRUE(fs::exists(library));
    const fs::path kept = dir.path() + "/kept.so";
    fs::copy_file(library, kept, fs::copy_options::overwrite_existing);
    std::ofstream(library, std::ios::binary | std::ios::trunc) << std::string(5000, 'j');
    Outcome r = Kvhost(root + c.args);
    fs::copy_file(kept, library, fs::copy_options::overwrite_existing);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.alsoSays), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run kvhost setup"), std::string::npos) << r.out;
  }
  // Outputs in a folder that is not there, or under a file.
  const std::string file = dir.path() + "/a-file";
  std::ofstream(file) << "x";
  for (const std::string& out : {dir.path() + "/no-folder/out", file + "/out"}) {
    for (const std::string& args : {"print " + printer, "docprops " + printer, "printer convert " + printer + " --mode default",
                                    "api " + printer + " devmode", "exc " + printer + " devmode"}) {
      SCOPED_TRACE(args + " --out " + out);
      Outcome r = Kvhost(root + args + " --out " + Quote(out));
      EXPECT_EQ(r.code, 1) << r.out;
      // In the platform's words, as every other cause.
      EXPECT_NE(r.out.find("cannot write " + out + ": no such folder"), std::string::npos) << r.out;
    }
  }
}

// A host that exits with the interface and graphics libraries still loaded and a printer open with full
// access ends cleanly: the libraries' unload work runs while the platform's state is still there.
TEST_F(SetUpMachine, LibrariesLeftLoadedAtExitUnloadCleanly) {
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::u16string folder = std::u16string(kvsetup::kDriverFolder) + u"\\";
    HMODULE ui = LoadLibraryW((folder + u"kvdrvui.dll").c_str());
    HMODULE gr = LoadLibraryW((folder + u"kvdrvgr.dll").c_str());
    std::u16string name = kvsetup::kModelDriverName;
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    bool opened = OpenPrinterW(name.data(), &h, &def);
    std::exit(ui && gr && opened ? 0 : 3);  // no FreeLibrary, no ClosePrinter
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a library or the printer did not open; 1: the sanitizer found a fault";
}

// An output is replaced as a whole: a writer refused by the file-size limit (the signal ignored, the
// write failing) or by the disk leaves the old content and says why, and a write clears what writers
// killed mid-file left beside the file.
TEST_F(SetUpMachine, OutputsAreReplacedWhole) {
  const std::string out = dir_->path() + "/replaced.BCS";
  const std::string compile = kKvhost + " compile " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + " " + Quote(out);
  auto parts = [&] {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_->path())) n += e.path().filename().string().rfind(".replaced.BCS.part-", 0) == 0;
    return n;
  };
  std::ofstream(out) << "the old image";
  // A killed writer's temporary file, named after its process, which no longer runs.
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::ofstream(dir_->path() + "/.replaced.BCS.part-" + std::to_string(dead)) << "half an image";
  EXPECT_EQ(parts(), 1);
  Outcome full = Shell("bash -c \"ulimit -f 1; exec " + compile + "\"");
  EXPECT_EQ(full.code, 1) << full.out;
  EXPECT_NE(full.out.find("cannot write " + out + ": the file reached the size limit the system allows"), std::string::npos) << full.out;
  std::ifstream in(out);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the old image");
  EXPECT_EQ(parts(), 0);
  Outcome done = Kvhost("compile " + Quote(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + " " + Quote(out));
  EXPECT_EQ(done.code, 0) << done.out;
  EXPECT_GT(fs::file_size(out), 1024u);
}

// The sample page script draws through the graphics library's hooks: paths, Béziers, clips, fills,
// hatches, images, a stretched image and text reach the stream; a script with a mistake is refused with
// its line before any job is queued.
TEST_F(SetUpMachine, PrintDrawsThePageScript) {
  std::string root = "--root " + Quote(*root_) + " ";
  std::string out = dir_->path() + "/drawn.zarn";
  Outcome r = Kvhost(root + "print 'KAVRO Lumeta QT M8350 ZARN' --script " +
                     Quote(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/plotter.page") + " --out " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.out;
  FILE* p = popen((std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(out) + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string dump;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
  pclose(p);
  for (const char* record : {"record 17 path", "record 18 path mode 0x0A", "record 16 rect mode 5", "record 16 rect mode 1",
                             "path mode 0x1D", "line-width 1 dash 0xFFFF0000", "record 32 image format 00 A4",
                             "record 32 image format 00 A2", "record 32 image format 00 20",
                             "record 80 font-header", "record 82 char-string", "record 81 char box",
                             "record 64 pattern-brush flags 0x80 side 32 bits 128 bytes",  // the hatch
                             "record 32 image format 00 32 00"})  // the stretched picture, grey in this job
    EXPECT_NE(dump.find(record), std::string::npos) << record;

  // A raster operation of 0000 is BLACKNESS: the fill paints black whatever the colour.
  std::string black = dir_->path() + "/black.page";
  std::ofstream(black) << "color 0 0 255\nrop 0000\nfill 10 10 20 20\n";
  std::string blackOut = dir_->path() + "/black.zarn";
  r = Kvhost(root + "print 'KAVRO Lumeta QT M8350 ZARN' --script " + Quote(black) + " --out " + Quote(blackOut));
  ASSERT_EQ(r.code, 0) << r.out;
  p = popen((std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(blackOut) + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  dump.clear();
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
  pclose(p);
  EXPECT_NE(dump.find("colour-brush flags 0x09 bgr 000000"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("rop 0xCC"), std::string::npos) << dump;

  std::string bad = dir_->path() + "/bad.page";
  std::ofstream(bad) << "color 1 2 3\nline 0 0 ten 10\n";
  r = Kvhost(root + "print 'KAVRO Lumeta QT M8350 ZARN' --script " + Quote(bad));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("line 2: 'ten' is not a number"), std::string::npos) << r.out;
}

// The pictures a script draws are made once and kept for the job: every page of a job draws them the
// same, at every depth and through every call (a fill's pattern, block transfers, copies, stretches),
// so each page's blocks are the same bytes.
TEST_F(SetUpMachine, EveryPageOfAJobDrawsTheKeptPicturesAlike) {
  std::string script = dir_->path() + "/pictures.page", out = dir_->path() + "/pictures.zarn";
  std::ofstream(script) << "units mm\npattern pattern 8\nfill 10 10 60 40\npattern off\n"
                           "bitmap 10 50 pattern 24\nbitmap 60 50 pattern 4\ncopybits 10 90 pattern 1\n"
                           "stretch 120 90 100 140 pattern 24\nstretch 10 150 60 170 pattern 8\n";
  Outcome r = Kvhost("--root " + Quote(*root_) + " print 'KAVRO Lumeta QT M8350 ZARN' --paper A3 --pages 3 --script " +
                     Quote(script) + " --out " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(out, std::ios::binary);
  std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Blocks: a type byte, three reserved bytes and a length of what follows; a page starts at its header.
  std::vector<std::string> pages;
  for (size_t at = 0; at + 8 <= stream.size();) {
    uint32_t length = 0;
    std::memcpy(&length, stream.data() + at + 4, 4);
    ASSERT_LE(at + 8 + length, stream.size());
    if (BYTE(stream[at]) == 244) pages.emplace_back();
    if (!pages.empty()) pages.back() += stream.substr(at, 8 + length);
    at += 8 + length;
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_GT(pages[0].size(), 1000000u);  // the pictures are in it
  EXPECT_TRUE(pages[1] == pages[0]);
  EXPECT_TRUE(pages[2] == pages[0]);
}

// An outside program's exchange of settings as SET text: a base from a file of plain lines, one change,
// the change list the model's rules produce, the rebuilt base, and the ANSI DEVMODE written to a file.
TEST_F(SetUpMachine, ExcExchangesSettingsAsSetLines) {
  std::string base = dir_->path() + "/base.pjl", dm = dir_->path() + "/exc.dm";
  std::ofstream(base, std::ios::binary) << "@PJL SET APLPAGESIZE = A0\n@PJL SET APLPAGELAYOUT = PORTRAIT\n"
                                           "@PJL SET PAPER = A0\n@PJL SET TRAY = ROLL1\n";
  Outcome r = Kvhost("--root " + Quote(*root_) + " exc 'KAVRO Lumeta QT M8350 ZARN' base " + Quote(base) +
                     " update TRAY=TRAY2 change show-base options TRAY devmode --out " + Quote(dm));
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* text : {"base " , ": 0 (done)\n", "update TRAY=TRAY2: 1 (change list waiting)\n",
                           "change: 0 (done)\n  @PJL SET PAPER = SAME \n",
                           "show-base: 0 (done)\n  @PJL SET APLPAGESIZE = A0 \n  @PJL SET APLPAGELAYOUT = PORTRAIT \n"
                           "  @PJL SET PAPER = SAME \n  @PJL SET TRAY = TRAY2 \n",
                           "options TRAY: 0 (done)\n  ALL\n  ROLL1\n  ROLL2\n  MANUAL\n", "devmode: 0 (done)\n  1172 bytes"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_EQ(fs::file_size(dm), 1172u);
  EXPECT_EQ(Kvhost("--root " + Quote(*root_) + " exc 'KAVRO Lumeta QT M8350 ZARN' update TRAY").code, 2);
  EXPECT_EQ(Kvhost("--root " + Quote(*root_) + " exc 'KAVRO Lumeta QT M8350 ZARN' watermarks both").code, 2);
  EXPECT_EQ(Kvhost("--root " + Quote(*root_) + " exc 'No such printer' change").code, 1);
}

}  // namespace
