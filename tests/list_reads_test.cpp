// The roads of the sheets and dialogs that show a stored list and change an entry of it, with another
// program's add, delete and rename made just before each of their reads of a stored file
// (kvtest/read_enumeration.h): the change hits the entry the user chose, or stores nothing and says so,
// and nothing the other program stored is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvplat/root.h"
#include "kvtest/read_enumeration.h"
#include "kvtest/setup_machine.h"

namespace {

const std::string kPrinter = "KAVRO Lumeta QT M8350 ZARN";

// A text stamp named `name` added through the document sheet's Edit page.
std::string AddStamp(const std::string& name) {
  return "page 1003\nclick 2091\ntype 2310 " + name + "\ntype 2312 TEXT " + name + "\nok\nok\n";
}
// The stamp named `name` deleted, or renamed (`tail` typed after its name), through the same page.
std::string DeleteStamp(const std::string& name) { return "page 1003\nselect 2089 " + name + "\nclick 2406\nanswer ok\nok\n"; }
std::string RenameStamp(const std::string& name, const std::string& tail) {
  return "page 1003\nclick 2088\nselect 2089 " + name + "\nclick 2090\nkey 2310 END\ntype 2310 " + tail + "\nok\nok\n";
}

// The current settings stored into row `row` of the print-quality page's save dialog under `name`: a new
// entry at the first row no entry holds, the entry of the row replaced (after the question) otherwise.
std::string SaveQuality(int row, const std::string& name, bool replaces) {
  return "page 1006\nclick 2136\nselect 2457 " + std::to_string(row) + "\ntype 2455 " + name + "\nok\n" +
         (replaces ? "answer ok\n" : "") + "ok\n";
}

class ListReads : public kvtest::SetUpMachine {
 protected:
  void SetUp() override {
    kvtest::SetUpMachine::SetUp();
    if (HasFatalFailure()) return;
    kvp::SetMachineRoot(root_);
  }
  // Runs the road's enumeration and prints its count of reads.
  void Enumerate(const kvtest::ReadRoad& road) {
    const unsigned reads = kvtest::EnumerateReads(road, kPrinter);
    std::printf("road \"%s\": %u reads\n", road.name, reads);
  }
};

// The stamps of the document sheet's Edit page: three user stamps, the user's change of the last, and
// another program's stamp added after them, the first deleted (above the one chosen: a list filled by rows
// would show the chosen stamp's name with the next one's identity) or renamed.
TEST_F(ListReads, StampsAtEveryRead) {
  for (const char* name : {"A1", "B1", "C1"}) {
    const kvtest::Outcome o = Kvhost("ui document " + kvtest::Quote(kPrinter) + " --script " +
                                     kvtest::Quote(Script("add.txt", AddStamp(name))));
    ASSERT_EQ(o.code, 0) << o.out;
  }
  const std::vector<std::pair<const char*, kvtest::ScriptedCommand>> others = {
      {"another program adds a stamp", {"ui document P --script SCRIPT", AddStamp("D1")}},
      {"another program deletes a stamp above", {"ui document P --script SCRIPT", DeleteStamp("A1")}},
      {"another program renames a stamp above", {"ui document P --script SCRIPT", RenameStamp("A1", "x")}},
  };
  Enumerate({"stamps: delete (document sheet, page 1003)", {"ui document P --script SCRIPT", DeleteStamp("C1")}, others});
  Enumerate({"stamps: rename (document sheet, page 1003)", {"ui document P --script SCRIPT", RenameStamp("C1", "B")}, others});
}

// The quality entries of the print-quality page's save dialog (1033): two user entries after the installed
// one, the user's store into the second (its row chosen, the entry replaced), and another program's entry
// added after them or the first replaced under another name (the page offers no delete of an entry).
TEST_F(ListReads, QualityEntriesAtEveryRead) {
  for (int row : {1, 2}) {
    const kvtest::Outcome o = Kvhost("ui document " + kvtest::Quote(kPrinter) + " --script " +
                                     kvtest::Quote(Script("add.txt", SaveQuality(row, "Q" + std::to_string(row), false))));
    ASSERT_EQ(o.code, 0) << o.out;
  }
  const std::vector<std::pair<const char*, kvtest::ScriptedCommand>> others = {
      {"another program adds an entry", {"ui document P --script SCRIPT", SaveQuality(3, "D", false)}},
      {"another program renames an entry above", {"ui document P --script SCRIPT", SaveQuality(1, "x", true)}},
  };
  Enumerate({"quality entries: store (document sheet, page 1006)", {"ui document P --script SCRIPT", SaveQuality(2, "R", true)}, others});
}

}  // namespace
