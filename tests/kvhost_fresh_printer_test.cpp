// A printer as its set-up leaves it, met by a user and an application: the first OK of each sheet with
// nothing changed stores nothing and reports nothing changed, and the media ready in the printer's trays
// are answered from the start, on the model's printer, with its installable options installed and on a
// printer of the offers data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/root.h"
#include "kvtest/setup_machine.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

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

class FreshPrinter : public kvtest::SetUpMachine {};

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

namespace {

// What the first OK of one page or dialog, opened on its own, prints where it does something by its nature:
// its script and the lines its answer holds.
struct FirstOk {
  int dialog;
  const char* script;
  std::vector<std::string> lines;
};

// The pages and dialogs whose first OK does something by design; every other one reports that no setting
// changed.
const FirstOk kByDesign[] = {
    // The save-preset dialog proposes the name of a new preset; its OK takes the name for the page that
    // saves the preset under it, which no longer is the preset chosen.
    {1032, "ok\n", {"rdmPresetNo: 0 -> -1", "wdmPresetName: \"Standard\" -> \"Copy of Standard\""}},
    // An image stamp and an overlay are their files, and a colour profile added is one: without a file the
    // OK is refused in words and the dialog stays open, for Cancel.
    {1023, "ok\ncancel\n", {"The file cannot be opened.", "rolled back", "no setting changed"}},
    {1037, "ok\ncancel\n", {"The file cannot be opened.", "rolled back", "no setting changed"}},
    {4011, "ok\ncancel\n", {"The file is not a colour profile of this printer.", "rolled back", "no setting changed"}},
    // The text stamp dialog edits the stamp the edit page loaded: opened on its own, with none loaded, its
    // face has none, and takes the interface font, else this machine's first family.
    {1022, "ok\n", {"wdmWmFontName: \"\" -> \""}},
    // The limits ask before they store the locks with the printer.
    {4031, "ok\nanswer ok\n", {"will be stored with the printer", "accepted", "no setting changed"}},
};

class FirstOkOfEveryDialog : public FreshPrinter {
 protected:
  // Every dialog of the model, by number, with the printer's sheets that offer it ("document", "device",
  // or "-"): asked once, so that a dialog the printer does not offer costs no process of its own.
  std::vector<std::pair<int, std::string>> Dialogs(const std::string& printer) {
    std::vector<std::pair<int, std::string>> dialogs;
    std::istringstream names(Kvhost("ui names " + Quote(printer)).out);
    for (std::string line; std::getline(names, line);) {
      std::istringstream fields(line);
      int id = 0;
      std::string symbol, offered;
      if (fields >> id >> symbol) dialogs.emplace_back(id, std::getline(fields, offered) ? offered : "");
    }
    return dialogs;
  }

  // Each page and dialog the printer offers, on the document's settings or else on the device's, closed
  // with OK as its first OK.
  void Check(const std::string& printer) {
    const std::string ok = Script("ok.txt", "ok\n");
    const std::vector<std::pair<int, std::string>> dialogs = Dialogs(printer);
    ASSERT_FALSE(dialogs.empty());
    size_t opened = 0;
    for (const auto& [id, offered] : dialogs) {
      SCOPED_TRACE("dialog " + std::to_string(id));
      const bool onDocument = offered.find("document") != std::string::npos;
      if (!onDocument && offered.find("device") == std::string::npos) continue;
      const FirstOk* expect = nullptr;
      for (const FirstOk& f : kByDesign)
        if (f.dialog == id) expect = &f;
      const std::string script =
          expect ? Script("dialog-" + std::to_string(id) + ".txt", expect->script) : ok;
      const Outcome o = Kvhost("ui dialog " + Quote(printer) + " " + std::to_string(id) +
                               (onDocument ? "" : " --device") + " --script " + Quote(script));
      EXPECT_EQ(o.out.find("is not offered"), std::string::npos) << "listed as offered:\n" << o.out;
      ++opened;
      EXPECT_EQ(o.code, 0) << o.out;
      const std::vector<std::string> lines = expect ? expect->lines : std::vector<std::string>{"no setting changed"};
      for (const std::string& line : lines)
        EXPECT_NE(o.out.find(line), std::string::npos) << "expected \"" << line << "\" in:\n" << o.out;
      // No other setting changed than those named: a line of a change, not of a message box's answer.
      auto changes = [](const std::string& text) {
        size_t n = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
          n += line.find(" -> ") != std::string::npos && line.rfind("message box: ", 0) != 0;
        return n;
      };
      size_t named = 0;
      for (const std::string& line : lines) named += changes(line);
      EXPECT_EQ(changes(o.out), named) << o.out;
    }
    // The sheets' pages and the dialogs they open are offered on every printer.
    EXPECT_GT(opened, 30u);
  }
};

}  // namespace

// The first OK of each page and dialog a fresh printer offers, opened on its own with nothing changed,
// stores the values it shows as they stood: no setting changes, on the model's printer, with its
// installable options installed and on a printer of the offers data.
TEST_F(FirstOkOfEveryDialog, OnTheModelsPrinter) { Check(kModel); }

TEST_F(FirstOkOfEveryDialog, WithItsOptionsInstalled) {
  // Both installable options of the device options page switched on, then OK.
  std::string options = "answer ok\npage 1011\n";
  for (int i = 0; i < 2; ++i) options += "select 2164 " + std::to_string(i) + "\nmouse 2164 WM_LBUTTONUP 5 5\n";
  Outcome o = Kvhost("ui device " + Quote(kModel) + " --script " + Quote(Script("options.txt", options + "ok\n")));
  ASSERT_EQ(o.code, 0) << o.out;
  Check(kModel);
}

TEST_F(FirstOkOfEveryDialog, OnAPrinterOfTheOffersData) {
  fs::create_directories(root_ + "/c/Data");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", root_ + "/c/Data/kvoffers.dat");
  Outcome add = Kvhost("printer add " + Quote(kModel + " offers") + " --driver " + Quote(kModel + " offers") +
                       " --install --data 'C:\\Data\\kvoffers.dat'");
  ASSERT_EQ(add.code, 0) << add.out;
  Check(kModel + " offers");
}

// The stamp a new printer's document names is loaded with it, and its face is kept where this machine lacks
// it: switched on and edited in its dialog with nothing changed, the stamp is stored as it was and the
// document reports the switch alone.
TEST_F(FreshPrinter, EditingTheStampWithNothingChangedKeepsIt) {
  const std::string ini = root_ + "/c/_zarn/kvdrvset.ini";
  auto stamp = [&] {
    std::ifstream in(ini);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = text.find("[Stamp0us]");
    return from == std::string::npos ? std::string() : text.substr(from, text.find("\n[", from + 1) - from);
  };
  const std::string before = stamp();
  ASSERT_NE(before.find("wdmWmFontName=ZarnSans"), std::string::npos) << before;
  Outcome o = Kvhost("ui document " + Quote(kModel) + " --script " +
                     Quote(Script("stamp.txt", "page 1003\nclick 2088\nclick 2090\nok\nok\n")));
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("answer: 1 (IDOK)\nrdmPresetNo: 0 (IDS_PRESETLIST0) -> -1\nrdmFuncSelectWaterMark: off -> on\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("rdmWmKind"), std::string::npos) << o.out;
  EXPECT_EQ(stamp(), before);
}

// The faces a new printer's document settings start from (the header and footer's, the copy guard's) are
// kept in the system code page: a Japanese printer on a machine whose code page cannot hold the Japanese
// interface font's name starts from a face it can hold, not from a name of question marks, and so shows
// it in the margins and copy guard dialogs.
TEST_F(FreshPrinter, TheFacesANewPrinterStartsFromAreOnesTheCodePageHolds) {
  fs::create_directories(root_ + "/c/Data");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", root_ + "/c/Data/kvoffers.dat");
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const char* help : {"", " --help-file KV8350jp.hlp"}) {
    SCOPED_TRACE(help[0] ? "Japanese" : "English");
    const std::string printer = kModel + (help[0] ? " jp" : " us");
    Outcome add = Kvhost("printer add " + Quote(printer) + " --driver " + Quote(printer) + " --install" + help +
                         " --data 'C:\\Data\\kvoffers.dat'");
    ASSERT_EQ(add.code, 0) << add.out;
    const std::string file = dir_.path() + "/document.dm";
    Outcome o = Kvhost("docprops " + Quote(printer) + " --out " + Quote(file));
    ASSERT_EQ(o.code, 0) << o.out;
    std::ifstream in(file, std::ios::binary);
    const std::string devmode((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count(devmode, std::string("Arial") + '\0'), 2u) << "the two faces are the one every code page holds";
  }
}
