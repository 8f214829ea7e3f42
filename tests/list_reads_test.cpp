// The roads of the sheets and dialogs that show a stored list and change an entry of it, with another
// program's add, delete and rename made just before each of their reads of a stored file
// (kvtest/read_enumeration.h): the change hits the entry the user chose, or stores nothing and says so,
// and nothing the other program stored is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The current settings stored as a new preset named `name` through the document sheet's nested preset
// sheet, with the paper source `source` (a preset carries it, so each preset's settings differ).
std::string StorePreset(const std::string& name, const std::string& source) {
  return "click 2003\npage 1002\nselect 2007 " + source + "\nclick 11111\ntype 2452 " + name + "\nok\nok\n";
}
// The preset of row `row` of the maintenance dialog (1007) deleted, or renamed (`head` typed before its
// name, which the name field starts with, and stored as the field is left).
std::string DeletePreset(int row) {
  return "select 2139 " + std::to_string(row) + "\nclick 2140\nanswer ok\nclick IDCLOSE\n";
}
std::string RenamePreset(int row, const std::string& head) {
  return "select 2139 " + std::to_string(row) + "\ntype 2145 " + head + "\nkey 2145 TAB\nclick IDCLOSE\n";
}

// A button of the settings-file dialog (4002: save 5001, delete 5003) on the file `name` of the documents
// folder the dialog opens in (the name field starts with "*.rst", which the DELETEs after the name remove),
// and the answer to its question, if it asks one.
std::string SettingsFileAction(const std::string& name, int button, bool asks) {
  std::string script = "type 1152 " + name + "\n";
  for (int i = 0; i < 5; ++i) script += "key 1152 DELETE\n";
  return script + "click " + std::to_string(button) + "\n" + (asks ? "answer ok\n" : "");
}

class ListReads : public kvtest::SetUpMachine {
 protected:
  void SetUp() override {
    kvtest::SetUpMachine::SetUp();
    if (HasFatalFailure()) return;
    kvp::SetMachineRoot(root_);
  }
  // Runs the road's enumeration on `printer` and prints its count of reads.
  void Enumerate(const kvtest::ReadRoad& road, const std::string& printer = kPrinter) {
    const unsigned reads = kvtest::EnumerateReads(road, printer);
    std::printf("road \"%s\": %u reads\n", road.name, reads);
  }
  // Three user presets, A1, B1 and C1, stored after the installed ones (each with the paper source of its
  // own, so that loading one is told from loading another).
  void StorePresets() {
    for (const auto& [name, source] : {std::pair{"A1", "Roll 1"}, std::pair{"B1", "Roll 2"}, std::pair{"C1", "Roll 1"}}) {
      const kvtest::Outcome o = Kvhost("ui document " + kvtest::Quote(kPrinter) + " --script " +
                                       kvtest::Quote(Script("add.txt", StorePreset(name, source))));
      ASSERT_EQ(o.code, 0) << o.out;
    }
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

// ---- Custom sizes and colour profiles.

// The custom size dialog (1017) edits ten fixed slots: slot `slot` chosen, `name` typed into its name
// field (before the name it holds) and, where given, its length and width typed in inches.
std::string EditSize(int slot, const std::string& name, const std::string& inches = "") {
  return "select 2364 " + std::to_string(slot) + "\ntype 2365 " + name + "\n" + inches + "ok\n";
}

// The custom sizes: the user's rename of slot 2, or store of a size into a slot the list holds no size for
// yet, with another program's rename of the slot above or its store of a size into another free slot (the
// slots are fixed: a size is added into a free slot and never deleted; a file of an older version leaves
// the last slots free). Two programs filling the same free slot are not enumerated here: the one that
// stores second is told that the list changed, which this judge would take for a change lost.
TEST_F(ListReads, CustomSizesAtEveryRead) {
  {
    // The last two slots as an older file leaves them: not stored.
    const std::string ini = root_ + "/c/_zarn/kvdrvset.ini";
    std::string text = kvtest::ReadAll(ini);
    for (const char* slot : {"[FreeSize8us]", "[FreeSize9us]"}) {
      const size_t from = text.find(slot), to = text.find("\n[", from + 1);
      ASSERT_NE(from, std::string::npos) << slot;
      text.erase(from, to == std::string::npos ? std::string::npos : to + 1 - from);
    }
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
  }
  const std::vector<std::pair<const char*, kvtest::ScriptedCommand>> others = {
      {"another program adds a size", {"ui dialog P 1017 --script SCRIPT", EditSize(9, "D", "type 2392 2\ntype 2394 1\n")}},
      {"another program renames a size above", {"ui dialog P 1017 --script SCRIPT", EditSize(0, "x")}},
  };
  Enumerate({"custom sizes: rename (dialog 1017)", {"ui dialog P 1017 --script SCRIPT", EditSize(2, "R")}, others});
  Enumerate({"custom sizes: add (dialog 1017)",
             {"ui dialog P 1017 --script SCRIPT", EditSize(8, "U", "type 2392 3\ntype 2394 2\n")}, others});
}

// The colour profiles of dialog 4010 on a printer that prints colour: three user profiles, the user's
// delete or change of the last, and another program's profile added after them, the first deleted (above
// the one chosen: a list whose rows are read apart from its identities shows the chosen profile's name
// with the next one's identity) or renamed.
TEST_F(ListReads, ColourProfilesAtEveryRead) {
  namespace fs = std::filesystem;
  const std::string colour = kPrinter + " offers";
  fs::create_directories(root_ + "/c/Data");
  fs::create_directories(root_ + "/c/Users/user/Documents");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", root_ + "/c/Data/kvoffers.dat");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/ui/proof.kcm",
                root_ + "/c/Users/user/Documents/proof.kcm");
  const kvtest::Outcome added = Kvhost("printer add " + kvtest::Quote(colour) + " --driver " + kvtest::Quote(colour) +
                                       " --install --data 'C:\\Data\\kvoffers.dat'");
  ASSERT_EQ(added.code, 0) << added.out;
  auto add = [](const std::string& name) {
    return "click 3307\ntype 2823 " + name + "\ntype 2825 C:\\Users\\user\\Documents\\proof.kcm\nok\nok\n";
  };
  auto remove = [](const std::string& name) { return "select 2256 " + name + "\nclick 3309\nok\n"; };
  auto rename = [](const std::string& name, const std::string& to) {
    return "select 2256 " + name + "\nclick 3308\ntype 2823 " + to + "\nok\nok\n";
  };
  for (const char* name : {"A1", "B1", "C1"}) {
    const kvtest::Outcome o = Kvhost("ui dialog " + kvtest::Quote(colour) + " 4010 --script " +
                                     kvtest::Quote(Script("add.txt", add(name))));
    ASSERT_EQ(o.code, 0) << o.out;
  }
  const std::vector<std::pair<const char*, kvtest::ScriptedCommand>> others = {
      {"another program adds a profile", {"ui dialog P 4010 --script SCRIPT", add("D1")}},
      {"another program deletes a profile above", {"ui dialog P 4010 --script SCRIPT", remove("A1")}},
      {"another program renames a profile above", {"ui dialog P 4010 --script SCRIPT", rename("A1", "x")}},
  };
  Enumerate({"colour profiles: delete (dialog 4010)", {"ui dialog P 4010 --script SCRIPT", remove("C1")}, others}, colour);
  Enumerate({"colour profiles: change (dialog 4010)", {"ui dialog P 4010 --script SCRIPT", rename("C1", "N")}, others},
            colour);
}

// The user presets of the maintenance dialog (1007): three stored after the two installed ones, the user's
// delete or rename of the second from its row (the same row holds a preset whichever change comes first),
// and another program's preset stored after them, the first deleted (above the one chosen: a row paired
// with an index would name the next preset) or renamed (its settings go into a new file, its old file goes).
constexpr int kRowA1 = 2, kRowB1 = 3;
std::vector<std::pair<const char*, kvtest::ScriptedCommand>> OtherPresetChanges() {
  return {
      {"another program stores a preset", {"ui document P --script SCRIPT", StorePreset("D1", "Roll 2")}},
      {"another program deletes a preset above", {"ui dialog P 1007 --script SCRIPT", DeletePreset(kRowA1)}},
      {"another program renames a preset above", {"ui dialog P 1007 --script SCRIPT", RenamePreset(kRowA1, "x")}},
  };
}

TEST_F(ListReads, PresetDeleteAtEveryRead) {
  StorePresets();
  if (HasFatalFailure()) return;
  Enumerate({"presets: delete (maintenance dialog 1007)", {"ui dialog P 1007 --script SCRIPT", DeletePreset(kRowB1)},
             OtherPresetChanges()});
}

TEST_F(ListReads, PresetRenameAtEveryRead) {
  StorePresets();
  if (HasFatalFailure()) return;
  Enumerate({"presets: rename (maintenance dialog 1007)", {"ui dialog P 1007 --script SCRIPT", RenamePreset(kRowB1, "R")},
             OtherPresetChanges()});
}

// A preset chosen by its name in the preset combo of the document sheet's page 1002 (filled from the list as
// the page opens), the DEVMODE the sheet answers written into the root: it holds the chosen preset's
// settings and its place in the list as the choice found it.
TEST_F(ListReads, PresetChoiceAtEveryRead) {
  StorePresets();
  if (HasFatalFailure()) return;
  Enumerate({"presets: choose (document sheet, page 1002)",
             {"ui document P --script SCRIPT --out ROOT/chosen.dm", "page 1002\nselect 2036 B1\nok\n"},
             OtherPresetChanges()});
}

// The settings files of the settings-file dialog (4002): two saved into the documents folder, the user's
// delete of the first, and another program's delete of the second.
TEST_F(ListReads, SettingsFileDeleteAtEveryRead) {
  for (const char* name : {"first.rst", "second.rst"}) {
    const kvtest::Outcome o = Kvhost("ui dialog " + kvtest::Quote(kPrinter) + " 4002 --script " +
                                     kvtest::Quote(Script("save.txt", SettingsFileAction(name, 5001, false))));
    ASSERT_EQ(o.code, 0) << o.out;
  }
  Enumerate({"settings files: delete (settings-file dialog 4002)",
             {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("first.rst", 5003, true)},
             {{"another program deletes a settings file",
               {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("second.rst", 5003, true)}}}});
}

// The saves of the settings-file dialog (4002), on a fixed clock ($KV_CLOCK: a save names its bundle folder
// by the time, which two runs on the host's clock would not share): three files saved into the documents
// folder, the user's save of a new file, or over the last one chosen from the dialog's file list (after the
// question), and another program's save of a new file (named so that its bundle folder takes the name the
// save over the last file takes beside the bundle it replaces, in the same second), its delete of the first file (above the one chosen)
// or a file manager's rename of it (the file with its list, as a user who knows them renames both; no dialog
// renames a settings file); the new file is also deleted by another program (which finds nothing to
// delete before it is saved).
TEST_F(ListReads, SettingsFileSaveAtEveryRead) {
  struct Unset {
    ~Unset() { unsetenv("KV_CLOCK"); }
  } unset;
  const std::string bundles = root_ + "/c/_zarn/zarn";
  {
    // A clock the value cannot set refuses the command before it does anything.
    const kvtest::RootPicture before = kvtest::PictureOfRoot(root_);
    setenv("KV_CLOCK", "2026-02-30T05:06:07", 1);
    const kvtest::Outcome bad = Kvhost("ui dialog " + kvtest::Quote(kPrinter) + " 4002 --script " +
                                       kvtest::Quote(Script("save.txt", SettingsFileAction("z.rst", 5001, false))));
    EXPECT_EQ(bad.code, 2) << bad.out;
    EXPECT_NE(bad.out.find("KV_CLOCK=\"2026-02-30T05:06:07\": no such day or time"), std::string::npos) << bad.out;
    EXPECT_EQ(kvtest::PictureDifferences(before, kvtest::PictureOfRoot(root_)), "");
  }
  setenv("KV_CLOCK", "2026-03-04T05:06:07", 1);
  for (const char* name : {"a.rst", "b.rst", "c.rst"}) {
    const kvtest::Outcome o = Kvhost("ui dialog " + kvtest::Quote(kPrinter) + " 4002 --script " +
                                     kvtest::Quote(Script("save.txt", SettingsFileAction(name, 5001, false))));
    ASSERT_EQ(o.code, 0) << o.out;
  }
  ASSERT_TRUE(std::filesystem::is_directory(bundles + "/20260304050607c")) << "the bundle named by the fixed clock";
  const std::vector<std::pair<const char*, kvtest::ScriptedCommand>> others = {
      {"another program saves a settings file",
       {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("c1.rst", 5001, false)}},
      {"another program deletes a settings file above",
       {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("a.rst", 5003, true)}},
      {"a file manager renames a settings file above",
       {"cd ROOT/c/Users/user/Documents && mv a.rst a2.rst && mv a.lst a2.lst", "", true}},
  };
  // The new file deleted by another program as it is saved: a delete between the settings and the bundle
  // once left a file of the bundle's header alone, told saved.
  auto withDelete = others;
  withDelete.push_back({"another program deletes the settings file saved",
                        {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("n.rst", 5003, true)}});
  Enumerate({"settings files: save a new file (settings-file dialog 4002)",
             {"ui dialog P 4002 --script SCRIPT", SettingsFileAction("n.rst", 5001, false)}, withDelete});
  Enumerate({"settings files: save over a file (settings-file dialog 4002)",
             {"ui dialog P 4002 --script SCRIPT", "select 1120 c.rst\nclick 5001\nanswer ok\n"}, others});
}

// The lists a program reads entry by entry, another program's change made just before each of their reads:
// every list printed is the list as the file held it before the change or as the change left it, never a
// list cut between the two (the count of one state with the entries of the other, one entry's old name
// beside another's new one). The change is made by hand, as an editor makes it: both presets' names edited
// in place to names of the same lengths.
TEST_F(ListReads, ListsPrintedWhole) {
  const std::string ini = root_ + "/c/_zarn/kvdrvset.ini";
  struct Row {
    const char* name;
    std::string args;    // kvhost's arguments
    std::string change;  // the other program's change, a shell command
    const char* header;  // the line each printed list follows
    const char* keep;    // the list's lines kept for the judgement: those holding this
  };
  const Row rows[] = {
      {"the presets of printer lists", "printer lists " + kvtest::Quote(kPrinter),
       "sed -i -e 's/^PresetList0Name=Standard/PresetList0Name=Renamed0/' -e "
       "'s/^PresetList1Name=Check prints 2-up/PresetList1Name=Renamed preset 01/' " + kvtest::Quote(ini),
       "presets:", ""},
      // A custom size's name and width rewritten in place: its name is asked in one call, its size in
      // another (as an application asks them), and a name is never printed beside the other state's size.
      {"the papers of caps", "caps " + kvtest::Quote(kPrinter) + " papers",
       "sed -i -e 's/^wdmFreeSizeName=Roll A0 x 2 m/wdmFreeSizeName=Roll B0 x 2 m/' -e "
       "'s/^wdmFreeSizeWidth=39732/wdmFreeSizeWidth=49732/' " + kvtest::Quote(ini),
       "papers (", "Roll"},
      // Each stamp is loaded whole from the driver INI in turn, its count and slots read by key.
      {"the stamp texts of the exclusive interface's watermark list",
       "exc " + kvtest::Quote(kPrinter) + " watermarks text",
       "sed -i -e 's/^wdmWmChar=CONFIDENTIAL/wdmWmChar=CONFIDENTIAX/' -e 's/^wdmWmChar=DRAFT/wdmWmChar=DRAFX/' " +
           kvtest::Quote(ini),
       "watermarks text:", "WMKTEXT"},
  };
  // The lists a run printed, each as its kept lines.
  auto lists = [](const std::string& out, const Row& row) {
    std::vector<std::string> found;
    bool in = false;
    for (const std::string& line : kvtest::detail::TextLines(out)) {
      if (line.rfind(row.header, 0) == 0) {
        found.emplace_back();
        in = true;
      } else if (line.empty() || line[0] != ' ') {
        in = false;
      } else if (in && line.find(row.keep) != std::string::npos) {
        found.back() += line + "\n";
      }
    }
    return found;
  };
  kvtest::RootImage image(root_);
  const std::string step = dir_.path() + "/step.sh", reached = dir_.path() + "/reached";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    image.Restore();
    const kvtest::Outcome plain = Kvhost(row.args);
    ASSERT_EQ(plain.code, 0) << plain.out;
    ASSERT_EQ(kvtest::Shell(row.change).code, 0);
    const kvtest::Outcome changed = Kvhost(row.args);
    const std::vector<std::string> before = lists(plain.out, row), after = lists(changed.out, row);
    ASSERT_FALSE(before.empty()) << plain.out;
    ASSERT_EQ(before.size(), after.size()) << changed.out;
    ASSERT_NE(before, after) << "the change changes no list";
    std::ofstream(step) << "touch " << kvtest::Quote(reached) << "\n" << row.change << "\n";
    unsigned n = 1;
    for (; n < 400; ++n) {
      image.Restore();
      std::filesystem::remove(reached);
      const kvtest::Outcome o =
          kvtest::Shell("KV_AT_READ=" + kvtest::Quote("sh " + step) + " KV_AT_READ_N=" + std::to_string(n) + " " +
                        std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + kvtest::Quote(root_) + " " + row.args);
      if (!std::filesystem::exists(reached)) break;
      const std::vector<std::string> now = lists(o.out, row);
      EXPECT_EQ(o.code, 0) << "the change before read " << n << ":\n" << o.out;
      if (now.size() != before.size()) {
        ADD_FAILURE() << "the change before read " << n << " printed " << now.size() << " lists:\n" << o.out;
        continue;
      }
      for (size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(now[i] == before[i] || now[i] == after[i])
            << "the change before read " << n << ": list " << i + 1 << " is neither state of the file:\n"
            << now[i] << "before:\n" << before[i] << "after:\n" << after[i];
    }
    EXPECT_GT(n, 1u) << "the command reads no stored file";
    std::printf("%s: %u reads\n", row.name, n - 1);
  }
  image.Restore();
}

}  // namespace
