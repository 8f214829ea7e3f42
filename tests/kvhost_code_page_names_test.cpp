// Printer names in the machine's code page, through kvhost: on code page 932 and on 65001 (UTF-8) every
// name the code page holds is added and its document sheet opens on its pages and ends as the user says,
// with no message; a name the code page cannot hold is refused before anything changes. The driver keeps a
// printer's settings in files of the code page under its name: UTF-8 takes three bytes for a Japanese
// character where 932 takes two, so short Japanese names (more bytes than twice their characters) and the
// longest name tell whether the name is written whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

using kvtest::Outcome;
using kvtest::Quote;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The first characters of a name, for a trace.
std::string Start(const std::string& name) {
  size_t n = std::min<size_t>(name.size(), 30);
  while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

class CodePageNames : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    root_ = dir_.path() + "/machine";
    script_ = dir_.path() + "/ok.txt";
    std::ofstream(script_) << "page 1002\nok\n";
    ASSERT_EQ(kvtest::Shell(kKvhost + " machine init " + Quote(root_)).code, 0);
    const Outcome set = Kvhost(std::string("machine set ACP=") + GetParam());
    ASSERT_EQ(set.code, 0) << set.out;
    const Outcome setup = Kvhost("setup");
    ASSERT_EQ(setup.code, 0) << setup.out;
  }
  Outcome Kvhost(const std::string& args) const {
    return kvtest::Shell(kKvhost + " --root " + Quote(root_) + " " + args);
  }

  kvtest::TempRoot dir_;
  std::string root_, script_;
};

TEST_P(CodePageNames, EveryNameTheCodePageHoldsIsAddedAndItsSheetWorks) {
  const bool utf8 = std::string(GetParam()) == "65001";
  const struct {
    std::string name;
    bool held932;
  } rows[] = {
      {"日本", true},        {"プ", true},        {"プリンタ", true},   {"プリン", true},
      {"プリンタ 1", true},  {"プリンタ12345", true}, {"Plotter Ä", false}, {"Plotter €", false},
      {"😀 Plotter", false}, {Repeat("プ", 220), true},  // the longest name the spooler takes
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Start(row.name));
    const bool held = utf8 || row.held932;
    Outcome r = Kvhost("printer add " + Quote(row.name) + " --driver " + Quote(kModel));
    if (!held) {
      EXPECT_EQ(r.code, 2) << r.out;
      EXPECT_NE(r.out.find("cannot hold"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("nothing was added"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("printer added: " + row.name), std::string::npos) << r.out;
    if (r.code != 0) continue;  // no printer to open
    r = Kvhost("ui document " + Quote(row.name) + " --script " + Quote(script_));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("pages: 1001 1002"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sheet: OK"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message box"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageNames, ::testing::Values("932", "65001"));

}  // namespace
