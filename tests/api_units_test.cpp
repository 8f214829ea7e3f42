// The programming interface answers lengths in the printer's display unit whatever the caller did before:
// defaults built afresh keep the unit the printer was set up with (hundredths of an inch on a machine root
// made by `kvhost setup`, whose install defaults say inches), and the defaults a program reads through the
// interface are the printer's driver defaults the spooler is handed.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/setup_machine.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"

namespace {

using kvtest::Outcome;
using kvtest::Quote;
using Bytes = std::vector<BYTE>;

const std::string kPrinter = kvp::ToUtf8(kvsetup::kModelDriverName);

class ApiUnits : public kvtest::SetUpMachine {
 protected:
  std::string File(const std::string& name) { return dir_.path() + "/" + name; }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The last `get 7` answer of a run: its code, width and length lines.
  static std::string LastPaper(const std::string& out) {
    const size_t at = out.rfind("get 7:");
    if (at == std::string::npos) return std::string();
    const size_t from = out.find("  code", at), to = out.find("  orientation", at);
    return from == std::string::npos || to == std::string::npos ? std::string() : out.substr(from, to - from);
  }
};

std::string Paper(int code, int width, int length) {
  auto line = [](const char* name, int v) { return std::string("  ") + name + std::to_string(v) + "\n"; };
  return line("code         ", code) + line("width        ", width) + line("length       ", length);
}

}  // namespace

// Letter is 850 x 1100 and a custom 20 x 30 in sheet is 2000 x 3000 however the connection's settings were
// built before: opened, rebuilt from the model's defaults, or given them by a plain `devmode` before any set.
TEST_F(ApiUnits, EveryOrderAnswersInTheInstalledUnit) {
  const std::string letter = Paper(1, 850, 1100), custom = Paper(256, 2000, 3000);
  const std::string setCustom = " set 7 code=256 width=2000 length=3000";
  const struct {
    std::string calls, paper;
  } rows[] = {
      {"init 16 devmode defaults get 7", letter},
      {"init 16 devmode get 7", letter},
      {"init 16 devmode defaults +notify get 7", letter},
      {"init 16 devmode defaults" + setCustom + " get 7", custom},
      {"init 16 devmode" + setCustom + " get 7", custom},
  };
  // What the connection answers as it is opened is the unit every other order must keep.
  Outcome opened = Kvhost("api " + Quote(kPrinter) + " init 16 get 7");
  ASSERT_EQ(opened.code, 0) << opened.out;
  ASSERT_EQ(LastPaper(opened.out), letter) << opened.out;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.calls);
    Outcome run = Kvhost("api " + Quote(kPrinter) + " " + r.calls);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(LastPaper(run.out), r.paper) << run.out;
  }
}

// The interface's defaults are the printer's driver defaults: byte for byte what the spooler gets for the
// printer, but for what the interface library's own build of the defaults writes (its mark in the private
// part's header). Neither names the quality entry of its default number by the entry's mark: a default is
// no choice of an entry.
TEST_F(ApiUnits, TheInterfacesDefaultsAreTheDriversDefaults) {
  Outcome api = Kvhost("api " + Quote(kPrinter) + " init 16 devmode defaults --out " + Quote(File("api.dm")));
  ASSERT_EQ(api.code, 0) << api.out;
  Outcome spooler = Kvhost("printer convert " + Quote(kPrinter) + " --mode default --out " + Quote(File("driver.dm")));
  ASSERT_EQ(spooler.code, 0) << spooler.out;
  const Bytes a = Read(File("api.dm")), d = Read(File("driver.dm"));
  ASSERT_EQ(a.size(), STG_DEVMODE_SIZE);
  ASSERT_EQ(d.size(), STG_DEVMODE_SIZE);
  // The interface library's mark: eight bytes of text and the byte after them.
  constexpr size_t kMark = 276, kMarkEnd = kMark + 9;
  std::string differ;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i >= kMark && i < kMarkEnd) continue;
    if (a[i] != d[i]) differ += " " + std::to_string(i) + ":" + std::to_string(a[i]) + "/" + std::to_string(d[i]);
  }
  EXPECT_EQ(differ, "") << "offset:interface/driver";
}
