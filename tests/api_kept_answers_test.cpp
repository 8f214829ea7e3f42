// The programming interface's kept answers held against a fresh process: one long process (this test's,
// the settings-and-constraints library loaded as an outside program loads it) asks, something changes
// between two of its calls or inside one, and it asks again; every answer then equals what a program
// started afresh on the same machine (kvhost api) answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/text_scan.h"
#include "kvtest/hand_edit.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

using kvtest::Quote;
using kvtest::Shell;

constexpr char kPrinter[] = "KAVRO Lumeta QT M8350 ZARN";
constexpr char kOther[] = "Other model plotter";  // a printer of a driver in a folder of its own

// What the rows compare: the printer model's highest version as the check answers it; capability 1 of a
// new connection before it agrees a version (version 0 has no row for it: a connection that starts there
// answers 0); and, on a connection at version 16 after a set of the paper (which loads the device settings
// again), the print method its settings hold and the chapter rows the driver INI holds.
struct Answers {
  int version = -100;
  int firstCaps = -100;
  int method = -100;
  int chapters = -100;
  bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answers& a) {
  return os << "{version " << a.version << ", capability 1 " << a.firstCaps << ", print method " << a.method
            << ", chapter rows " << a.chapters << "}";
}

// A file's text replaced whole, as another program writes it.
bool WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

// The library's exports, bound by name.
struct Exports {
  decltype(&ZARNDrvCheckAPIVer) check = nullptr;
  decltype(&ZARNDrvEnable) enable = nullptr;
  decltype(&ZARNDrvInit) init = nullptr;
  decltype(&ZARNDrvDisable) disable = nullptr;
  decltype(&ZARNDrvGetCaps) caps = nullptr;
  decltype(&ZARNDrvSetStatus) set = nullptr;
  decltype(&ZARNDrvGetStatus) get = nullptr;
};

// A machine set up by kvhost, and the long process on it: this test's process, with the library loaded.
class ApiKeptAnswers : public ::testing::Test {
 public:
  void TearDown() override { Stop(); }

  void Start() {
    root_ = std::make_unique<kvtest::TempRoot>();
    kvhost_ = std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root_->path()) + " ";
    const kvtest::Outcome setup = Shell(kvhost_ + "setup");
    ASSERT_EQ(setup.code, 0) << setup.out;
    folder_ = root_->path() + "/c/Windows/System32/spool/drivers/x64/3";
    const std::u16string driverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    WCHAR exc[261] = {};
    GetPrivateProfileStringW(u"DriversFileName", u"DriverEDFileName", u"", exc, 261, (driverFolder + u"kvdrvmod.ini").c_str());
    lib_ = LoadLibraryW((driverFolder + exc).c_str());
    ASSERT_NE(lib_, nullptr);
    x_.check = Bind<decltype(x_.check)>("ZARNDrvCheckAPIVer");
    x_.enable = Bind<decltype(x_.enable)>("ZARNDrvEnable");
    x_.init = Bind<decltype(x_.init)>("ZARNDrvInit");
    x_.disable = Bind<decltype(x_.disable)>("ZARNDrvDisable");
    x_.caps = Bind<decltype(x_.caps)>("ZARNDrvGetCaps");
    x_.set = Bind<decltype(x_.set)>("ZARNDrvSetStatus");
    x_.get = Bind<decltype(x_.get)>("ZARNDrvGetStatus");
    ASSERT_TRUE(x_.check && x_.enable && x_.init && x_.disable && x_.caps && x_.set && x_.get);
    Held();  // opened while the model allows version 16
    // Two chapter rows in the printer's section of the driver INI.
    const std::u16string printer = kvp::FromUtf8(kPrinter);
    for (auto [key, value] : {std::pair{u"wdmChapterNum", u"2"}, {u"wdmChapterPage1", u"5"}, {u"wdmChapterKind1", u"1"},
                              {u"wdmChapterPage2", u"9"}, {u"wdmChapterKind2", u"1"}})
      ASSERT_TRUE(WritePrivateProfileStringW(printer.c_str(), key, value, u"C:\\_zarn\\kvdrvset.ini"));
  }
  void Stop() {
    kvp::test::SetRecordedReadHook(nullptr, nullptr);
    if (held_) x_.disable(held_);
    held_ = 0;
    if (lib_) FreeLibrary(lib_);
    lib_ = nullptr;
    root_.reset();
  }
  template <class F>
  F Bind(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(lib_, name));
  }

  // The long process's connection, opened at its first use at version 16 and used by every later call.
  API_HANDLE Held() {
    if (!held_) {
      held_ = x_.enable(kPrinter);
      API_INIT_RECORD init{sizeof init, 16};
      EXPECT_EQ(x_.init(held_, &init), 1);
    }
    return held_;
  }
  // A set of the paper (A3) on the held connection, as the fresh program makes it.
  void SetPaper() {
    API_PAPER_SIZE_RECORD r{};
    r.version = 1;
    r.code = 8;
    EXPECT_EQ(x_.set(Held(), API_STATUS_PAPER_SIZE, &r, nullptr, 0), 0);
  }
  int ChapterRows() {
    API_CHAPTER_RECORD r{};
    r.version = 1;
    return x_.get(Held(), 67, &r, 1) == -1 ? -1 : int(r.count);
  }
  // The long process's answers.
  Answers Long() {
    Answers a;
    a.version = x_.check(kPrinter);
    if (API_HANDLE fresh = x_.enable(kPrinter)) {
      a.firstCaps = x_.caps(fresh, 1, nullptr);
      x_.disable(fresh);
    }
    SetPaper();
    API_PRINT_METHOD_RECORD m{};
    if (x_.get(Held(), API_STATUS_PRINT_METHOD, &m, 2) != -1) a.method = int(m.method);
    a.chapters = ChapterRows();
    return a;
  }
  // The signed number after the first `label` of `out` (after its spaces when `spaced`), or what an
  // answer left unset holds when the label is not there.
  static int NumberAfter(const std::string& out, std::string_view label, bool spaced) {
    int got = Answers{}.version;
    kvtest::FoundAnywhere(out, [&](kvtest::TextScan& s) {
      std::string_view digits;
      if (!(s.Take(label) && (!spaced || s.Run([](char c) { return c == ' '; }, 1)))) return false;
      const size_t sign = s.At();
      s.Maybe("-");
      if (!s.Run(kvtest::IsDigit, 1, 9, &digits)) return false;
      got = std::stoi(std::string(s.Since(sign)));
      return true;
    });
    return got;
  }
  // A fresh program's answers on the same machine.
  Answers Fresh() {
    const kvtest::Outcome run = Shell(kvhost_ + "api " + Quote(kPrinter) +
                                      " version caps 1 init 16 set 7 code=8 get 10 --version 2 get 67");
    EXPECT_EQ(run.code, 0) << run.out;
    Answers a;
    a.version = NumberAfter(run.out, "version: ", false);
    a.firstCaps = NumberAfter(run.out, "caps 1: ", false);
    a.method = NumberAfter(run.out, "\n  method", true);
    a.chapters = NumberAfter(run.out, "\n  count", true);
    return a;
  }

  // The model INI's [ZARNAPI] ZARNAPIVer in `folder`, rewritten by another program.
  void SetModelVersion(const std::string& folder, const char* value) {
    const std::string path = folder + "/kvdrvmod.ini";
    std::string text = kvtest::ReadAll(path);
    const size_t at = text.find("ZARNAPIVer=");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find_first_of("\r\n", at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, std::string("ZARNAPIVer=") + value);
    ASSERT_TRUE(WriteWhole(path, text));
  }
  // Adds printer kOther of a driver whose files lie in a folder of their own, its model allowing `version`.
  void AddOtherModel(const char* version) {
    const std::string other = root_->path() + "/c/other";
    std::filesystem::create_directories(other);
    ASSERT_TRUE(WriteWhole(other + "/kvdrvmod.ini", kvtest::ReadAll(folder_ + "/kvdrvmod.ini")));
    SetModelVersion(other, version);
    std::u16string name = u"Other model", path = u"C:\\other\\kvdrvgr.dll",
                   data = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat", none = u"";
    DRIVER_INFO_3W di{};
    di.cVersion = 3;
    di.pName = name.data();
    di.pDriverPath = path.data();
    di.pDataFile = data.data();
    di.pConfigFile = none.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
    std::u16string printer = kvp::FromUtf8(kOther);
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = printer.data();
    pi.pDriverName = name.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
  }
  std::string DriverIni() { return root_->path() + "/c/_zarn/kvdrvset.ini"; }

  std::unique_ptr<kvtest::TempRoot> root_;
  std::string kvhost_, folder_;
  HMODULE lib_ = nullptr;
  Exports x_;
  API_HANDLE held_ = 0;
};

// The driver INI as another program edits it in place, keeping its size and times: the second chapter row
// loses its page (so it is no row) and the print method changes.
void EditDriverIni(const std::string& ini) {
  kvtest::CoarseTimes coarse;
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(ini, "wdmChapterPage2=9", "wdmChapterPage2=0"));
  const std::string text = kvtest::ReadAll(ini);
  const size_t at = text.find("\nPrnMethod=");
  ASSERT_NE(at, std::string::npos);
  const std::string now = text.substr(at, 12);
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(ini, now, now.back() == '5' ? "\nPrnMethod=0" : "\nPrnMethod=5"));
}

// Each row: what happens before the long process's first answers, and the change between its first and
// its second answers (made by another program, or by the long process itself asking about another printer).
struct Row {
  const char* what;
  std::function<void(ApiKeptAnswers&)> before;
  std::function<void(ApiKeptAnswers&)> change;
};

// The driver INI edited by another program inside a call of the long process, at the first read of the
// file that the call's loads make.
struct Inside {
  std::string ini;
  bool done = false;
};
Inside g_inside;

TEST_F(ApiKeptAnswers, AfterAChangeTheLongProcessAnswersAsAFreshOne) {
  const std::vector<Row> rows = {
      {"the model INI's API version changed",
       [](ApiKeptAnswers& t) { t.SetModelVersion(t.folder_, "0"); },
       [](ApiKeptAnswers& t) { t.SetModelVersion(t.folder_, "16"); }},
      {"a second printer of other data asked in between",
       [](ApiKeptAnswers& t) { t.AddOtherModel("0"); },
       [](ApiKeptAnswers& t) { EXPECT_EQ(t.x_.check(kOther), 0); }},
      {"the driver INI edited with its size and times kept",
       nullptr,
       [](ApiKeptAnswers& t) { EditDriverIni(t.DriverIni()); }},
      {"the driver INI edited inside the class walk of a set",
       nullptr,
       [](ApiKeptAnswers& t) {
         // Another program's edit first, so that the set reads the file again; the hook's edit falls inside.
         {
           kvtest::CoarseTimes coarse;
           ASSERT_TRUE(kvtest::ReplaceKeepingTimes(t.DriverIni(), "wdmChapterPage1=5", "wdmChapterPage1=7"));
         }
         g_inside = Inside{t.DriverIni(), false};
         kvp::test::SetRecordedReadHook(
             [](const char* host, void*) {
               if (!g_inside.done && std::string(host) == g_inside.ini) {
                 g_inside.done = true;
                 EditDriverIni(g_inside.ini);
               }
             },
             nullptr);
         t.SetPaper();
         kvp::test::SetRecordedReadHook(nullptr, nullptr);
         EXPECT_TRUE(g_inside.done);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Stop();
    Start();  // each row on a machine of its own, with a long process that has asked nothing yet
    if (HasFatalFailure()) return;
    if (row.before) row.before(*this);
    Long();  // what the long process keeps
    row.change(*this);
    // The same calls, the fresh program's first: each leaves the driver INI as the other did.
    const Answers fresh = Fresh();
    EXPECT_TRUE(fresh.version >= 0 && fresh.firstCaps >= 0 && fresh.method >= 0 && fresh.chapters >= 0) << fresh;
    const std::string left = kvtest::ReadAll(DriverIni());
    EXPECT_EQ(Long(), fresh);
    EXPECT_EQ(kvtest::ReadAll(DriverIni()), left);
  }
}

}  // namespace
