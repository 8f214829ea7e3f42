// The exclusion interface as an outside program meets it: the library loaded from the printer's driver
// folder, the twelve Exc exports bound by name, only the public header compiled in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"

namespace {

constexpr char kPrinter[] = "Exclusion plotter";
// The folder is spelled out here rather than asked of the spooler, so it must stay the folder that
// set-up copies the driver files to; otherwise the load in SetUp fails.
constexpr char16_t kLibrary[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvexc.dll";

std::string Line(const std::string& name, const std::string& value) { return "@PJL SET " + name + " = " + value + " \r\n"; }
// A base in the exact form the library hands back, trailing space and CR LF included, because
// TheMainRoadByName compares the two texts byte for byte. Its five commands come to 132
// characters. Its values must agree with the model's rules, since tests expect setting it to
// answer 0 with no changes.
const std::string kBase = Line("APLPAGESIZE", "A0") + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "A0") +
                          Line("TRAY", "ROLL1") + Line("COPIES", "2");

// The types are taken from the public header by decltype, which evaluates nothing, so the exports
// are checked against their declarations without being linked. The pointers hold only while the
// module stays loaded.
struct Exc {
  decltype(&ExcGetIniFileName) iniFileName;
  decltype(&ExcGetDriverDevmode) driverDevmode;
  decltype(&ExcGetExclusive) getExclusive;
  decltype(&ExcFreeExclusive) freeExclusive;
  decltype(&ExcGetPrinterOption) printerOption;
  decltype(&ExcGetPrinterValue) printerValue;
  decltype(&ExcGetWaterMarkList) waterMarkList;
  decltype(&ExcSetCommandBase) setBase;
  decltype(&ExcGetCommandBase) getBase;
  decltype(&ExcUpdateCommand) update;
  decltype(&ExcGetCommandChange) change;
  decltype(&ExcGetCommandValue) commandValue;
  decltype(&ZARNDrvEnable) enable;
  decltype(&ZARNDrvDisable) disable;
  decltype(&ZARNDrvGetDevmode) getDevmode;
};

// gtest builds a new fixture for each test, so every test has its own installation. root_ is
// constructed before SetUp and destroyed after TearDown, which means the library is unloaded while
// the temporary root still exists.
class ExcModule : public ::testing::Test {
 protected:
  void SetUp() override {
    HANDLE printer = kvtest::InstallModelPrinter(kvp::FromUtf8(kPrinter), kvsetup::kDeliverables | kvsetup::kModelFiles);
    ASSERT_NE(printer, nullptr);
    ClosePrinter(printer);
    module_ = LoadLibraryW(kLibrary);
    ASSERT_NE(module_, nullptr);
    // The driver INI in the printer's data folder, with the model's stored watermarks.
    char ini[261] = {};
    int32_t needed = 0;
    // Called by hand ahead of the binding below, because the copy of the INI needs the path this
    // export answers.
    ASSERT_EQ(reinterpret_cast<decltype(&ExcGetIniFileName)>(GetProcAddress(module_, "ExcGetIniFileName"))(
                  kPrinter, sizeof ini, ini, &needed),
              0);
    std::string from, to;
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvset.ini", from), 0u);
    // The export answers a Windows path, while std::filesystem works on the host's files, so both
    // ends of the copy are mapped first.
    ASSERT_EQ(kvp::MapPath(kvp::FromUtf8(ini), to), 0u);
    // copy_file does not create folders and throws when the target's folder is missing.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    auto bind = [&](auto& f, const char* name) {
      // For an auto& parameter decltype names a reference, and the cast needs the plain pointer
      // type. The check below does not stop at the first failure, so one run names every export
      // that is missing.
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(GetProcAddress(module_, name));
      EXPECT_NE(f, nullptr) << name;
    };
    bind(x_.iniFileName, "ExcGetIniFileName"), bind(x_.driverDevmode, "ExcGetDriverDevmode");
    bind(x_.getExclusive, "ExcGetExclusive"), bind(x_.freeExclusive, "ExcFreeExclusive");
    bind(x_.printerOption, "ExcGetPrinterOption"), bind(x_.printerValue, "ExcGetPrinterValue");
    bind(x_.waterMarkList, "ExcGetWaterMarkList"), bind(x_.setBase, "ExcSetCommandBase");
    bind(x_.getBase, "ExcGetCommandBase"), bind(x_.update, "ExcUpdateCommand");
    bind(x_.change, "ExcGetCommandChange"), bind(x_.commandValue, "ExcGetCommandValue");
    bind(x_.enable, "ZARNDrvEnable"), bind(x_.disable, "ZARNDrvDisable"), bind(x_.getDevmode, "ZARNDrvGetDevmode");
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the module may never have been
    // loaded.
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }
  kvtest::TempRoot root_;
  HMODULE module_ = nullptr;
  Exc x_{};
};

TEST_F(ExcModule, HandleLifeCycle) {
  EXPECT_EQ(x_.getExclusive("No such plotter"), nullptr);
  EXPECT_EQ(x_.getExclusive(nullptr), nullptr);
  x_.freeExclusive(nullptr);
  // Handles come and go without leaving anything behind (the sanitizers check the leaks at exit).
  for (int i = 0; i < 5; ++i) {
    EXC_HANDLE h = x_.getExclusive(kPrinter);
    ASSERT_NE(h, nullptr);
    int32_t changeSize = -1;
    EXPECT_GE(x_.setBase(h, kBase.c_str(), &changeSize), 0);
    x_.freeExclusive(h);
  }
  // A pointer that was never issued, or was freed already, is refused everywhere and freed never.
  EXC_HANDLE live = x_.getExclusive(kPrinter);
  EXC_HANDLE freed = x_.getExclusive(kPrinter);
  ASSERT_TRUE(live && freed);
  x_.freeExclusive(freed);
  // The second call is deliberate: freeing a handle twice must have no effect.
  x_.freeExclusive(freed);
  // Real, aligned, zeroed memory that was never a handle. The comparison after the loop shows that
  // no call, the free included, wrote into it.
  alignas(64) char fake[1024] = {};
  for (EXC_HANDLE bad : {EXC_HANDLE(nullptr), freed, reinterpret_cast<EXC_HANDLE>(fake)}) {
    int32_t n = 0;
    char b[64];
    EXPECT_EQ(x_.setBase(bad, kBase.c_str(), &n), -1);
    EXPECT_EQ(x_.getBase(bad, sizeof b, b, &n), -1);
    EXPECT_EQ(x_.update(bad, Line("TRAY", "ALL").c_str(), &n), -1);
    EXPECT_EQ(x_.change(bad, sizeof b, b, &n), -1);
    EXPECT_EQ(x_.commandValue(bad, "PAPER", 0, sizeof b, b, &n), -1);
    EXPECT_EQ(x_.printerOption(bad, "TRAY", sizeof b, b, &n), -1);
    EXPECT_EQ(x_.printerValue(bad, "MEMORYSIZE", sizeof b, b, &n), -1);
    EXPECT_EQ(x_.waterMarkList(bad, 0, sizeof b, b, &n), -1);
    x_.freeExclusive(bad);
  }
  EXPECT_EQ(std::string(fake, sizeof fake), std::string(sizeof fake, '\0'));
  x_.freeExclusive(live);
  // A freed handle stays refused once a newer handle takes its place, and never acts on that one.
  for (int i = 0; i < 20; ++i) {
    EXC_HANDLE a = x_.getExclusive(kPrinter);
    x_.freeExclusive(a);
    EXC_HANDLE b = x_.getExclusive(kPrinter);
    ASSERT_TRUE(a && b);
    // `a` is freed before `b` is opened, so this demands that a handle value is not given out
    // again straight away.
    EXPECT_NE(a, b);
    int32_t n = 0;
    char text[64];
    EXPECT_EQ(x_.setBase(a, kBase.c_str(), &n), -1);
    // Had the stale call set its base on `b`, the 132 characters of kBase would not fit these 64
    // bytes and the answer would be 1 instead of 0.
    EXPECT_EQ(x_.getBase(b, sizeof text, text, &n), 0);
    EXPECT_EQ(n, 0) << "the newer handle has no base";
    x_.freeExclusive(a);
    EXPECT_GE(x_.setBase(b, kBase.c_str(), &n), 0) << "freeing the stale value freed nothing";
    x_.freeExclusive(b);
  }
}

// Every text export keeps the (size, buffer, needed) protocol: nothing written into a buffer below the
// answer (negative sizes included), not a byte past `needed`, and a NULL `needed` is allowed.
TEST_F(ExcModule, BufferProtocolOfEveryTextExport) {
  EXC_HANDLE h = x_.getExclusive(kPrinter);
  ASSERT_NE(h, nullptr);
  int32_t changeSize = 0;
  ASSERT_EQ(x_.setBase(h, kBase.c_str(), &changeSize), 0);
  using Call = std::function<int(int32_t, char*, int32_t*)>;
  // A change list can be fetched only once, so each call of this case first sets the base again
  // and repeats the update that produces the list. `c` is captured by copy because the parameter
  // is gone once the wrapper has been returned.
  auto withChange = [&](Call c) {
    return [&, c](int32_t s, char* b, int32_t* n) {
      x_.setBase(h, kBase.c_str(), &changeSize);
      x_.update(h, Line("TRAY", "TRAY2").c_str(), &changeSize);
      return c(s, b, n);
    };
  };
  struct Case {
    const char* what;
    Call call;
  } cases[] = {
      {"ini", [&](int32_t s, char* b, int32_t* n) { return x_.iniFileName(kPrinter, s, b, n); }},
      {"devmode", [&](int32_t s, char* b, int32_t* n) { return x_.driverDevmode(kPrinter, 1, s, b, n); }},
      {"option", [&](int32_t s, char* b, int32_t* n) { return x_.printerOption(h, "TRAY", s, b, n); }},
      {"value", [&](int32_t s, char* b, int32_t* n) { return x_.printerValue(h, "MEMORYSIZE", s, b, n); }},
      {"watermarks", [&](int32_t s, char* b, int32_t* n) { return x_.waterMarkList(h, 0, s, b, n); }},
      {"base", [&](int32_t s, char* b, int32_t* n) { return x_.getBase(h, s, b, n); }},
      {"change", withChange([&](int32_t s, char* b, int32_t* n) { return x_.change(h, s, b, n); })},
      {"values", [&](int32_t s, char* b, int32_t* n) { return x_.commandValue(h, "PAPER", 0, s, b, n); }},
      {"available", [&](int32_t s, char* b, int32_t* n) { return x_.commandValue(h, "PAPER", 1, s, b, n); }},
      {"range", [&](int32_t s, char* b, int32_t* n) { return x_.commandValue(h, "COPIES", 0, s, b, n); }},
  };
  constexpr size_t kGuard = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t needed = -1;
    // Asking with size 0 and no buffer is how a caller learns the length: 1 means the buffer is
    // too small, 0 that the answer was delivered, and -1 that the request was refused.
    ASSERT_EQ(c.call(0, nullptr, &needed), 1);
    ASSERT_GT(needed, 0);
    // The negative sizes catch a conversion to unsigned, which would make them look huge, and
    // needed - 1 is the largest size that must still fail. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    for (int32_t size : {0, -1, -2147483647 - 1, needed - 1}) {
      // The call gets an address 16 bytes into the buffer, so writes on either side show. For an
      // answer of 24 bytes the buffer has 56: bytes 16 to 39 for the answer and a guard of 16 at
      // each end.
      std::vector<char> buf(size_t(needed) + 2 * kGuard, 'G');
      int32_t n = -1;
      EXPECT_EQ(c.call(size, buf.data() + kGuard, &n), 1) << size;
      EXPECT_EQ(n, needed);
      EXPECT_EQ(buf, std::vector<char>(buf.size(), 'G')) << size;
    }
    std::vector<char> buf(size_t(needed) + 2 * kGuard, 'G');
    EXPECT_EQ(c.call(needed, buf.data() + kGuard, nullptr), 0);
    EXPECT_EQ(std::string(buf.data(), kGuard), std::string(kGuard, 'G'));
    EXPECT_EQ(std::string(buf.data() + kGuard + needed, kGuard), std::string(kGuard, 'G'));
    // The DEVMODE is a binary record whose last byte may hold anything; the other answers are
    // texts and end in NUL.
    if (std::string(c.what) != "devmode") {
      EXPECT_EQ(buf[kGuard + size_t(needed) - 1], '\0');
    }
  }
  // The change list is delivered once.
  int32_t needed = -1;
  // The "change" case above ended with a successful delivery and nothing has been updated since,
  // so even a size of 0 is enough: the answer is 0, not 1.
  EXPECT_EQ(x_.change(h, 0, nullptr, &needed), 0);
  EXPECT_EQ(needed, 0);
  x_.freeExclusive(h);
}

TEST_F(ExcModule, DriverDevmodeInAnsiForm) {
  // The wide DEVMODE of the driver API, to compare with.
  API_HANDLE c = x_.enable(kPrinter);
  ASSERT_NE(c, 0u);
  API_DRIVER_DEVMODEW wide{};
  ASSERT_EQ(x_.getDevmode(c, API_DEVMODE_DEFAULTS, &wide), int32_t(sizeof wide));
  x_.disable(c);

  API_DRIVER_DEVMODEA dm;
  // The filler keeps a field the library never wrote from passing as a genuine zero.
  std::memset(&dm, 0xCC, sizeof dm);
  int32_t needed = 0;
  // An unsupported second argument is refused, yet the size is still reported. The next call is
  // one byte short of 1172 and gets 1, the answer for a small buffer, not -1.
  EXPECT_EQ(x_.driverDevmode(kPrinter, 2, sizeof dm, &dm, &needed), -1);
  EXPECT_EQ(needed, 1172);
  EXPECT_EQ(x_.driverDevmode(kPrinter, 1, 1171, &dm, &needed), 1);
  EXPECT_EQ(x_.driverDevmode("No such plotter", 1, sizeof dm, &dm, &needed), -1);
  ASSERT_EQ(x_.driverDevmode(kPrinter, 1, sizeof dm, &dm, &needed), 0);
  EXPECT_EQ(needed, 1172);
  // The public part in its ANSI form takes 156 bytes, which leaves 1172 - 156 = 1016 after it.
  EXPECT_EQ(dm.pub.dmSize, 156);
  EXPECT_EQ(dm.pub.dmDriverExtra, API_DEVMODE_PRIVATE_BYTES);
  EXPECT_STREQ(dm.pub.dmDeviceName, kPrinter);
  EXPECT_EQ(dm.pub.dmPaperSize, wide.pub.dmPaperSize);
  EXPECT_EQ(dm.pub.dmCopies, wide.pub.dmCopies);
  EXPECT_EQ(dm.pub.dmPanningHeight, wide.pub.dmPanningHeight);
  // The private part is the same in both forms, so it is compared byte for byte; only the public
  // part has texts to convert.
  EXPECT_EQ(0, std::memcmp(dm.priv, wide.priv, sizeof dm.priv));
  std::string form;
  // Narrowing each unit is enough for an ASCII form name. The loop ends at the NUL or, for a name
  // that fills the field, at the end of the array.
  for (uint16_t ch : wide.pub.dmFormName) {
    if (!ch) break;
    form += char(ch);
  }
  // Without this, two empty names would count as a match.
  EXPECT_FALSE(form.empty());
  EXPECT_EQ(std::string(dm.pub.dmFormName), form);

  // A printer name of 40 characters: its first 31 in the device name, NUL-terminated.
  const std::string longName = "Exclusion plotter with a forty-char name";
  ASSERT_EQ(longName.size(), 40u);
  HANDLE p = kvtest::InstallModelPrinter(kvp::FromUtf8(longName), kvsetup::kModelFiles);
  ASSERT_NE(p, nullptr);
  ClosePrinter(p);
  ASSERT_EQ(x_.driverDevmode(longName.c_str(), 1, sizeof dm, &dm, &needed), 0);
  // The field has 32 bytes, one of them for the NUL, so the name is cut to "Exclusion plotter with
  // a forty-".
  EXPECT_EQ(std::string(dm.pub.dmDeviceName), longName.substr(0, 31));
}

// The order matters: an update is judged against the base set before it, and the change list holds
// what that update caused.
TEST_F(ExcModule, TheMainRoadByName) {
  EXC_HANDLE h = x_.getExclusive(kPrinter);
  ASSERT_NE(h, nullptr);
  char text[4096];
  int32_t needed = 0, changeSize = -1;
  EXPECT_EQ(x_.iniFileName(kPrinter, sizeof text, text, &needed), 0);
  EXPECT_NE(std::string(text).find("kvdrvset.ini"), std::string::npos) << text;
  EXPECT_EQ(x_.setBase(h, kBase.c_str(), &changeSize), 0);
  EXPECT_EQ(changeSize, 0);
  EXPECT_EQ(x_.getBase(h, sizeof text, text, &needed), 0);
  EXPECT_EQ(std::string(text), kBase);
  // The cut-sheet tray takes A0 only as it comes: the rules set PAPER to SAME.
  EXPECT_EQ(x_.update(h, Line("TRAY", "TRAY2").c_str(), &changeSize), 1);
  EXPECT_EQ(x_.change(h, sizeof text, text, &needed), 0);
  // Only the command the rules altered is listed, not the TRAY setting the caller sent.
  EXPECT_EQ(std::string(text), Line("PAPER", "SAME"));
  // A printer option lists what the installed options allow; a command that is none answers nothing.
  EXPECT_EQ(x_.printerOption(h, "TRAY", sizeof text, text, &needed), 0);
  // Each entry ends in NUL and one more NUL closes the list: 4 + 6 + 6 + 7 + 1 = 24. The length
  // must be given, since a string built from the literal alone would stop after ALL.
  EXPECT_EQ(std::string(text, size_t(needed)), std::string("ALL\0ROLL1\0ROLL2\0MANUAL\0\0", 24));
  EXPECT_EQ(x_.printerOption(h, "COPIES", sizeof text, text, &needed), 0);
  // An unsuitable name is no error: the call answers 0 with a length of 0, while a refused handle
  // gets -1.
  EXPECT_EQ(needed, 0);
  EXPECT_EQ(x_.printerValue(h, "MEMORYSIZE", sizeof text, text, &needed), 0);
  EXPECT_STREQ(text, "256");
  EXPECT_EQ(x_.printerValue(h, "COPIES", sizeof text, text, &needed), 0);
  EXPECT_EQ(needed, 0);
  x_.freeExclusive(h);
}

}  // namespace
