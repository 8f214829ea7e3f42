// The roads that store what a printer keeps in its driver INI beside the lists a user changes: the
// settings a document's sheet keeps there when it ends with OK, and the same settings a settings file
// brings in through the programming interface. Each road is made to fail at each of its writes and ended
// at each of them, in a forked child of this process (or as a kvhost command where it goes through
// kvhost). After every run the driver INI is as it was or as the road leaves it, never anything in
// between; a road whose change a failed write kept out says so and does not show the change as made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/paths.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvtest/child_run.h"
#include "kvtest/install_printer.h"
#include "kvtest/profile_strings.h"
#include "kvtest/root_image.h"
#include "kvtest/sheet_actions.h"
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

// ---- The document's settings kept in the driver INI.

// The document sheet as an application opens it, played with `script` in a forked child armed as `how`
// says (`full`: every write from the n-th on fails, as on a disk that fills): it ended "stored" when the
// sheet answered OK, and told the texts of its message boxes.
kvtest::RoadShown RunDocumentSheet(HANDLE printer, const std::string& script, kvtest::WriteRun how, unsigned n,
                                   int* exitCode, bool full = false) {
  return kvtest::RunRoadInChild(
      [&] {
        kvp::ui::ScriptReset();
        kvp::ui::ClearLogs();
        std::vector<std::string> looks;
        kvtest::QueueActions(script, &looks);
        kvp::ui::ScriptPressCancel();  // a script that does not end the sheet cancels it
        std::vector<BYTE> out(8192);
        std::u16string name = kPrinter;
        kvtest::ArmWrites(how, n);
        if (full) kvp::test::FailWritesFrom(n);
        const LONG answer = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                                nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
        kvtest::RoadShown shown;
        shown.ended = answer == IDOK ? "stored" : "not stored";
        for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) shown.told.push_back(kvp::ToUtf8(m.text));
        return shown;
      },
      exitCode);
}

// The settings of a document the driver INI keeps (its print method and its job actions) stored
// otherwise than the document's: the sheet's OK stores the document's, both in one replacement or
// neither, and a store that failed is told and does not end the sheet as stored; so also on a disk that
// is full, where the commit at the sheet's end cannot store them either.
TEST_F(SetupListChanges, DocumentSettingsKeptInTheIniEveryWriteFailedOrEnded) {
  AddPrinter();
  for (const char16_t* key : {u"PrnMethod", u"rdmAction"})
    ASSERT_TRUE(WritePrivateProfileStringW(kPrinter.c_str(), key, u"1", ini_.c_str()));
  kvtest::RootImage image(kvp::MachineRoot());
  const std::string before = IniAsStored(ini_);
  const std::string script = "ok\n";
  const kvtest::Enumerated found = kvtest::EnumerateWrites(
      {[&](kvtest::WriteRun how, unsigned n, int* code) { return RunDocumentSheet(printer_, script, how, n, code); },
       [&] { image.Restore(); }, [&] { return IniAsStored(ini_); }});
  EXPECT_EQ(found.plain.ended, "stored");
  int code = 0;
  const kvtest::RoadShown full = RunDocumentSheet(printer_, script, kvtest::WriteRun::Fail, 1, &code, true);
  EXPECT_EQ(IniAsStored(ini_), before);
  EXPECT_EQ(full.ended, "not stored");
  EXPECT_EQ(full.told.size(), 1u) << "a full disk was not told once";
  image.Restore();
  std::printf("road \"document settings kept in the driver INI (document sheet, OK)\": %u writes\n", found.writes);
}

// Whether the document sheets have marked the device's trays as taken over.
bool TraysMarkedTakenOver(HANDLE printer) {
  kvp::test::NoteOutsideChange();
  DWORD type = 0, value = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(u"BidiExFlag"), &type, reinterpret_cast<BYTE*>(&value),
                         sizeof value, &needed) == ERROR_SUCCESS &&
         (value & 1);
}

// A document sheet cancelled while the device's trays are still to be taken over gives the caller its
// settings with the trays and stores them: all of them in one replacement or none. A store that failed
// is told, the sheet ends as cancelled and the trays are not marked as taken over, so the next sheet
// takes them over again; so also on a disk that is full.
TEST_F(SetupListChanges, TraysGivenBackByACancelledSheetEveryWriteFailedOrEnded) {
  AddPrinter();
  ASSERT_TRUE(BidiWriteFlagValue(printer_, 1, nullptr));  // the device's answers are kept: trays to take over
  for (const char16_t* key : {u"PrnMethod", u"rdmAction"})
    ASSERT_TRUE(WritePrivateProfileStringW(kPrinter.c_str(), key, u"1", ini_.c_str()));
  kvtest::RootImage image(kvp::MachineRoot());
  const std::string before = IniAsStored(ini_);
  const std::string script = "";  // the sheet is cancelled
  const kvtest::Enumerated found = kvtest::EnumerateWrites(
      {[&](kvtest::WriteRun how, unsigned n, int* code) { return RunDocumentSheet(printer_, script, how, n, code); },
       [&] { image.Restore(); }, [&] { return IniAsStored(ini_); }});
  EXPECT_EQ(found.plain.ended, "stored");
  int code = 0;
  RunDocumentSheet(printer_, script, kvtest::WriteRun::Plain, 0, &code);
  EXPECT_TRUE(TraysMarkedTakenOver(printer_));
  image.Restore();
  const kvtest::RoadShown full = RunDocumentSheet(printer_, script, kvtest::WriteRun::Fail, 1, &code, true);
  EXPECT_EQ(IniAsStored(ini_), before);
  EXPECT_EQ(full.ended, "not stored");
  EXPECT_EQ(full.told.size(), 1u) << "a full disk was not told once";
  EXPECT_FALSE(TraysMarkedTakenOver(printer_));
  image.Restore();
  std::printf("road \"trays given back (document sheet, Cancel)\": %u writes\n", found.writes);
}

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

// ---- The operator's commands that set the driver up, at every write.

// The model's printer, the driver's first.
const std::string kModelPrinter = "KAVRO Lumeta QT M8350 ZARN";
// The model INI, into which set-up writes one mark.
const std::string kModelIni = "c/Windows/System32/spool/drivers/x64/3/kvdrvmod.ini";
// The driver's install INI, which set-up copies as it comes.
const std::string kInstIni = "c/Windows/System32/spool/drivers/x64/3/kvinst.ini";

// A machine root set up by kvhost, with a data file of one's own on drive C: (the model's, changed).
class SetUpCommandWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    const kvtest::Outcome o = kvtest::RunCommand(root_.path(), "setup", "");
    ASSERT_EQ(o.code, 0) << o.out;
    std::filesystem::create_directories(root_.path() + "/c/data");
    std::ofstream(root_.path() + "/c/data/own.dat", std::ios::binary)
        << kvtest::detail::ReadWhole(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat") + "*% the operator's own\n";
  }
  // A kill anywhere leaves the driver's printers printing: a print of the model's printer goes through
  // (the root is put back afterwards, as the print changes it).
  static std::string Prints(const std::string& root) {
    kvtest::RootImage image(root);
    const kvtest::Outcome o = kvtest::RunCommand(root, "print " + kvtest::Quote(kModelPrinter), "");
    image.Restore();
    return o.code == 0 ? "" : "a print of '" + kModelPrinter + "' failed:\n" + o.out;
  }
  kvtest::TempRoot root_;
};

class PrinterAddDataCommandWrites : public SetUpCommandWrites {};

// Set-up run again over an installed file changed since (the driver's install INI, a comment added): what
// it has to do is put the driver's file back; a set-up over a whole installation writes nothing at all, and
// is no road to enumerate.
TEST_F(SetUpCommandWrites, EveryWriteFailedOrEnded) {
  std::ofstream(root_.path() + "/" + kInstIni, std::ios::binary | std::ios::app) << "; changed after set-up\r\n";
  const unsigned writes = kvtest::EnumerateCommandWrites({"set-up run again (kvhost setup)", "setup", Prints, {kModelIni, kInstIni}});
  std::printf("road \"set-up run again (kvhost setup)\": %u writes\n", writes);
}

// Set-up run again over a model INI without its mark (as a copy put back by hand leaves it): the upgrade of
// the driver's printers brings their lists in from the model INI again and writes the mark. Set-up is judged
// by the whole root at each write; and a write of the upgrade that fails (the device refuses it, or the disk
// is full from there on) fails set-up in the table's words, the root as before, never "printer upgraded"
// beside a mark left empty.
TEST_F(SetUpCommandWrites, ModelIniWithoutItsMarkEveryWriteFailedOrEnded) {
  const std::string model = root_.path() + "/" + kModelIni;
  std::string text = kvtest::detail::ReadWhole(model);
  const std::string marked = "[BatchInstallDone]\r\nBatchInstallDone=1\r\n";
  const size_t at = text.find(marked);
  ASSERT_NE(at, std::string::npos) << "set-up left no mark in " << kModelIni;
  text.replace(at, marked.size(), "[BatchInstallDone]\r\nBatchInstallDone=\r\n");
  std::ofstream(model, std::ios::binary | std::ios::trunc) << text;
  const char* road = "set-up run again over a model INI without its mark (kvhost setup)";
  const unsigned writes = kvtest::EnumerateCommandWrites({road, "setup", Prints, {kModelIni, kInstIni}});
  std::printf("road \"%s\": %u writes\n", road, writes);
  const kvtest::RootPicture before = kvtest::PictureOfRoot(root_.path());
  kvtest::RootImage image(root_.path());
  for (const auto& [env, cause] : {std::pair{"KV_FAIL_WRITE_AT=3 ", DWORD(ERROR_WRITE_FAULT)},
                                   {"KV_FAIL_WRITES_FROM=3 ", DWORD(ERROR_DISK_FULL)}}) {
    SCOPED_TRACE(env);
    const kvtest::Outcome o = kvtest::RunCommand(root_.path(), "setup", env);
    EXPECT_EQ(o.code, 1) << o.out;
    EXPECT_NE(o.out.find("error " + std::to_string(cause) + ": " + kvp::ErrorCauseWords(cause)), std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("printer upgraded"), std::string::npos) << o.out;
    EXPECT_EQ(kvtest::PictureDifferences(before, kvtest::PictureOfRoot(root_.path())), "");
    image.Restore();
  }
}

// The data file belongs to the driver: the add installs the driver anew with it (the record of the file,
// the driver's record naming it, the driver's other printers taking it), then adds its printer as any
// add does, a road enumerated on its own (PrinterAddChanges): its first writes are this road's.
TEST_F(PrinterAddDataCommandWrites, TheDriversWritesFailedOrEnded) {
  const unsigned writes = kvtest::EnumerateCommandWrites(
      {"a printer added with a data file of one's own (kvhost printer add --data)",
       "printer add Own --driver " + kvtest::Quote(kModelPrinter) + " --data 'C:\\data\\own.dat'", Prints, {kModelIni},
       16});
  std::printf("road \"a printer added with a data file of one's own (kvhost printer add --data)\": first %u writes\n",
              writes);
}

}  // namespace
