// A printer as its set-up leaves it, met by a user and an application: the first OK of each sheet with
// nothing changed stores nothing and reports nothing changed, and the media ready in the printer's trays
// are answered from the start, on the model's printer, with its installable options installed and on a
// printer of the offers data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "kvplat/root.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

using kvtest::Outcome;
using kvtest::Quote;
using kvtest::Shell;

// The lines of `printer show` from its device settings to the registration values: what the device sheet
// stores.
std::string DeviceSettings(const std::string& show) {
  const size_t from = show.find("Device settings ("), to = show.find("Registration values:");
  return from == std::string::npos || to == std::string::npos || to < from ? std::string() : show.substr(from, to - from);
}

// The lines of `after` that `before` does not hold, one a line: what a command changed.
std::string Changed(const std::string& before, const std::string& after) {
  std::string changed;
  size_t at = 0;
  while (at < after.size()) {
    const size_t end = std::min(after.find('\n', at), after.size());
    const std::string line = after.substr(at, end - at);
    if (before.find(line + "\n") == std::string::npos) changed += line + "\n";
    at = end + 1;
  }
  return changed;
}

std::string Line(const std::string& text, const std::string& head) {
  const size_t at = text.find(head);
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

class FreshPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() + "/machine";
    Outcome s = Shell(kKvhost + " setup --root " + Quote(root_));
    ASSERT_EQ(s.code, 0) << s.out;
  }
  void TearDown() override { kvp::SetMachineRoot(dir_.path()); }
  Outcome Kvhost(const std::string& args) { return Shell(kKvhost + " --root " + Quote(root_) + " " + args); }
  std::string Script(const std::string& name, const std::string& text) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  kvtest::TempRoot dir_;
  std::string root_;
};

}  // namespace

// Each configuration's printer is set up, then its document sheet and its device sheet are closed with OK
// after every page was brought to the front, nothing changed: the device settings stay as set up (the
// trays the printer's options leave were marked present by its set-up, not by drawing the device options
// page), the document sheet reports nothing changed, and the media ready are those of the present trays.
TEST_F(FreshPrinter, FirstOkOfEachSheetStoresNothingAndTheMediaReadyAreAnswered) {
  const std::string offersData = std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers";
  fs::create_directories(root_ + "/c/Data");
  fs::copy_file(offersData, root_ + "/c/Data/kvoffers.dat");
  Outcome add = Kvhost("printer add " + Quote(kModel + " offers") + " --driver " + Quote(kModel + " offers") +
                       " --install --data 'C:\\Data\\kvoffers.dat'");
  ASSERT_EQ(add.code, 0) << add.out;
  add = Kvhost("printer add " + Quote(kModel + " options") + " --driver " + Quote(kModel));
  ASSERT_EQ(add.code, 0) << add.out;
  // Every installable option of the device options page switched on, then OK.
  std::string options = "answer ok\npage 1011\n";
  for (int i = 0; i < 2; ++i) options += "select 2164 " + std::to_string(i) + "\nmouse 2164 WM_LBUTTONUP 5 5\n";
  options += "ok\n";
  const std::string documentPages =
      Script("document.txt", "page 1001\npage 1002\npage 1003\npage 1004\npage 1005\npage 1006\npage 1010\npage 4023\nok\n");
  const std::string devicePages = "page 1008\npage 1011\npage 1015\npage 4019\nok\n";
  struct Case {
    const char* what;
    std::string printer;
    bool installOptions;
    const char* mediaReady;
  } cases[] = {
      {"the model as set up", kModel, false, "media ready (2): A0 roll (841 mm), A1 roll (594 mm)"},
      {"the offers data", kModel + " offers", false, "media ready (2): A0 roll (841 mm), A1 roll (594 mm)"},
      {"with its options installed", kModel + " options", true,
       "media ready (3): A3 (297 x 420 mm), A0 roll (841 mm), A1 roll (594 mm)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = Quote(c.printer);
    bool opened = false;  // the first device sheet of a printer shows its notice
    if (c.installOptions) {
      Outcome o = Kvhost("ui device " + p + " --script " + Quote(Script("options.txt", options)));
      ASSERT_EQ(o.code, 0) << o.out;
      opened = true;
    }
    const std::string before = DeviceSettings(Kvhost("printer show " + p).out);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Line(Kvhost("caps " + p + " media").out, "media ready"), c.mediaReady);

    Outcome document = Kvhost("ui document " + p + " --script " + Quote(documentPages));
    ASSERT_EQ(document.code, 0) << document.out;
    EXPECT_NE(document.out.find("answer: 1 (IDOK)\nno setting changed\n"), std::string::npos) << document.out;
    EXPECT_EQ(Changed(before, DeviceSettings(Kvhost("printer show " + p).out)), "");

    Outcome device = Kvhost("ui device " + p + " --script " +
                            Quote(Script("device.txt", (opened ? "" : "answer ok\n") + devicePages)));
    ASSERT_EQ(device.code, 0) << device.out;
    EXPECT_NE(device.out.find("sheet: OK"), std::string::npos) << device.out;
    EXPECT_EQ(Changed(before, DeviceSettings(Kvhost("printer show " + p).out)), "");

    // The document sheet after it still finds nothing to change.
    document = Kvhost("ui document " + p + " --script " + Quote(documentPages));
    EXPECT_NE(document.out.find("answer: 1 (IDOK)\nno setting changed\n"), std::string::npos) << document.out;
  }
}
