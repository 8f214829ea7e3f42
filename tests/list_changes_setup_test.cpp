// The roads that store what a printer keeps in its driver INI beside the lists a user changes: the
// settings a document keeps there, as a settings file brings them in through the programming interface. Each road is made to fail at each of its writes and ended
// at each of them, in a forked child of this process (or as a kvhost command where it goes through
// kvhost). After every run the driver INI is as it was or as the road leaves it, never anything in
// between; a road whose change a failed write kept out says so and does not show the change as made.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/paths.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/child_run.h"
#include "kvtest/install_printer.h"
#include "kvtest/profile_strings.h"
#include "kvtest/root_image.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"
#include "config/settings_file.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"

namespace {

const std::u16string kPrinter = u"Setup plotter";

// Every section of a file with its lines, in file order, as the next reader finds them (through the
// platform, which finishes a rewrite cut after its journal); empty for no file.
std::string IniAsStored(const std::u16string& ini) {
  kvp::test::NoteOutsideChange();
  std::vector<WCHAR> names(1 << 16), lines(1 << 16);
  std::string out;
  for (const std::u16string& section :
       kvtest::ProfileStrings(names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), ini.c_str()))) {
    out += kvp::ToUtf8(u"[" + section + u"]\n");
    const DWORD n = GetPrivateProfileSectionW(section.c_str(), lines.data(), DWORD(lines.size()), ini.c_str());
    for (const std::u16string& line : kvtest::ProfileStrings(lines, n)) out += kvp::ToUtf8(line) + "\n";
  }
  return out;
}

class SetupListChanges : public ::testing::Test {
 protected:
  void SetUp() override { StgInitLibraryLocks(); }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  // The model's printer added, and its driver INI found.
  void AddPrinter() {
    printer_ = kvtest::InstallModelPrinter(kPrinter, kvsetup::kAllFiles);
    ASSERT_NE(printer_, nullptr);
    WCHAR ini[CFG_MAX_PATH] = {};
    ASSERT_TRUE(CfgGetIniPathForPrinter(ini, CFG_MAX_PATH, 0, printer_));
    ini_ = ini;
  }

  HANDLE printer_ = nullptr;
  std::u16string ini_;

 private:
  kvtest::TempRoot root_;
};

// A settings file of the printer (a copy of its first preset's) whose front functions, shared printer
// data and overlay folder differ from the printer's, brought in through the programming interface
// (status 1): the settings the driver INI keeps are stored before the set is answered, all of them in
// one replacement or none, and a store that failed answers the set's failure.
TEST_F(SetupListChanges, SettingsFileThroughTheProgrammingInterfaceEveryWriteFailedOrEnded) {
  AddPrinter();
  const std::u16string file = u"C:\\method.rsd";
  {
    WCHAR preset[CFG_MAX_PATH] = {};
    GetPrivateProfileStringW(kPrinter.c_str(), u"PresetList0", u"", preset, CFG_MAX_PATH, ini_.c_str());
    ASSERT_TRUE(CopyFileW(preset, file.c_str(), FALSE));
    std::vector<WCHAR> names(4096);
    const std::vector<std::u16string> sections =
        kvtest::ProfileStrings(names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), file.c_str()));
    ASSERT_FALSE(sections.empty());
    for (const auto& [key, value] : {std::pair{u"rdmFrontFunc", u"1"}, {u"rdmSharedPrnData", u"1"}, {u"wdmOvlPath", u"C:\\ovl"}})
      ASSERT_TRUE(WritePrivateProfileStringW(sections[0].c_str(), key, value, file.c_str()));
  }
  // The programming interface's first connection stores its own stamp and quality entry: made before.
  int first = 0;
  kvtest::RunKvhostRoad("api P init 16", "", kvp::ToUtf8(kPrinter), kvtest::WriteRun::Plain, 0, &first);
  ASSERT_EQ(first, 0);
  kvtest::RootImage image(kvp::MachineRoot());
  const kvtest::Enumerated found = kvtest::EnumerateWrites(
      {[&](kvtest::WriteRun how, unsigned n, int* code) {
         return kvtest::RunKvhostRoad("api P init 16 set 1 'path=C:\\method.rsd'", "", kvp::ToUtf8(kPrinter), how, n,
                                      code);
       },
       [&] { image.Restore(); }, [&] { return IniAsStored(ini_); }, false});
  EXPECT_EQ(found.plain.ended, "answered done");
  std::printf("road \"a settings file's settings kept in the driver INI (programming interface, status 1)\": "
              "%u writes\n", found.writes);
}

}  // namespace
