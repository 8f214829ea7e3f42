// Install defaults, the model database and the set-up programs; default presets, quality lists and the
// pack installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "inst_bundles.h"
#include "inst_default_presets.h"
#include "inst_defaults.h"
#include "inst_model_files.h"
#include "inst_work.h"
#include "kvplat/process.h"
#include "kvplat/profile.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/window.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

namespace fs = std::filesystem;

// Fixture for tests that compare what set-up leaves in INI files with the settings held in ctx_.
// The printer name, handle and context come from the base fixture, so its SetUp must run before a
// path can be worked out.
class InstDefaults : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    WCHAR p[260] = {};
    ASSERT_TRUE(CfgMakeDataFilePath(p, 260, u"kvuserdef.ini", ctx_));
    defaults_ = p;
    // The folder is created up front because tests put keys into this file before the code under
    // test has run.
    fs::create_directories(fs::path(Host(defaults_)).parent_path());
  }
  void TearDown() override {
    // Tests switch the user locale, which is profile data outside the fixture. Putting 0x0409 back
    // keeps one test's locale from deciding the paper and unit of the next. The value is stored as
    // decimal text, here "1033".
    kvp::ProfileSet("UserLocale", std::to_string(0x0409));
    CompanionPrinterTest::TearDown();
  }
  std::u16string Get(const std::u16string& file, const char16_t* section, const char16_t* key) {
    WCHAR v[300] = {};
    CfgIniGetString(section, key, u"<none>", v, 300, file.c_str());
    return v;
  }
  void Put(const std::u16string& file, const char16_t* section, const char16_t* key, const char16_t* value) {
    EXPECT_TRUE(CfgIniWriteString(section, key, value, file.c_str()));
  }
  std::u16string Ini() { return std::u16string(CfgGetIniPath(ctx_)); }
  std::u16string Section() { return std::u16string(CfgGetPresetSection(ctx_)); }
  std::u16string ModelIni() { return std::u16string(CfgGetModelIniPath(ctx_)); }
  // The path ends in a separator, so file names are appended to it directly. The system folder
  // from CfgGetSystemDir has none and needs one added.
  std::u16string DriverDir() { return std::u16string(CfgGetDriverDir(ctx_)); }
  uint64_t Value(WORD id) { return StgGetValue(ctx_, id, nullptr); }

  // Path of the defaults file under test: kvuserdef.ini here, while QualityImport points it at
  // kvdef.ini in the driver folder.
  std::u16string defaults_;
};

// ---- Install defaults.

TEST_F(InstDefaults, TheHandOverIsTakenOnceAndOnlyWhenMarkedWaiting) {
  struct Case {
    const char* what;
    // A null pointer leaves the key out altogether, which is a different case from "0" (waiting)
    // and "1" (taken).
    const char16_t* done;  // "ZarnInstDone" before, or none
    bool dispLang;
    bool taken;
  } cases[] = {
      {"waiting", u"0", true, true},
      {"waiting without a language", u"0", false, false},
      {"taken already", u"1", true, false},
      {"nothing handed over", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null key deletes the printer's whole section, so no key from the previous case survives
    // into this one.
    EXPECT_TRUE(WritePrivateProfileStringW(name_.c_str(), nullptr, nullptr, defaults_.c_str()));
    if (c.done) Put(defaults_, name_.c_str(), u"ZarnInstDone", c.done);
    if (c.dispLang) Put(defaults_, name_.c_str(), u"DispLang", u"1");
    Put(defaults_, name_.c_str(), u"DefPaper", u"1");
    Put(defaults_, name_.c_str(), u"DefUnit", u"1");
    Put(defaults_, name_.c_str(), u"UserCode", u"1");
    Put(defaults_, name_.c_str(), u"UserCodeString", u"00123456789");
    // The first case sets this to 1. Clearing it each time means a 1 seen afterwards can only come
    // from the import.
    StgSetValue(ctx_, sid::rdmLogCodeUse, 0);
    // The answer is 1 in all four cases, so it does not tell whether anything was taken over. Only
    // the file and the settings checked below do.
    EXPECT_EQ(InstImportInstallDefaults(name_.c_str(), ctx_), 1);
    // When nothing is taken, the mark stays as it was: "0" for the case without a language, "1"
    // for the one taken already, and still absent for the one never handed over.
    EXPECT_EQ(Get(defaults_, name_.c_str(), u"ZarnInstDone"), c.taken ? u"1" : c.done ? c.done : u"<none>");
    if (c.taken) {
      EXPECT_EQ(Value(sid::rdmLogCodeUse) & 0xFF, 1u);
      EXPECT_EQ(Text(ctx_, sid::rdmLogCode), "00123456");  // read with room for 8 characters
      EXPECT_EQ(Get(defaults_, name_.c_str(), u"ZarnInstDone"), u"1");
      EXPECT_EQ(Value(sid::dmPaperSize), 1u);
      EXPECT_EQ(Value(sid::rdmDspUnit), 1u);
    } else {
      // The locale's defaults (United States: Letter, inches) are written back for the printer.
      EXPECT_EQ(Get(defaults_, name_.c_str(), u"DefPaper"), u"1");
      // This also holds for the case that wrote no DispLang: the import itself adds the locale's
      // value. That completes a section still marked "0", which is why the repeat read below
      // leaves that case out.
      EXPECT_EQ(Get(defaults_, name_.c_str(), u"DispLang"), u"1");
      EXPECT_EQ(Value(sid::rdmLocaleID), 1u);
    }
    // A second set-up takes nothing over any more (a section still marked 0 has got its language now).
    if (c.taken || !c.done || c.done[0] != u'0') {
      // The read answers 0 once the mark is "1" or when there is no mark. The null test in the
      // condition comes before done[0], because the last case has no string to look into.
      EXPECT_EQ(InstReadInstallDefaults(name_.c_str(), ctx_), 0);
    }
  }
}

TEST_F(InstDefaults, TheLocaleRuleOnTheCountryCode) {
  struct Case {
    LCID lcid;
    // Paper 1 is Letter and 9 is A4; unit 1 is inches. The country number is kept whole here, such
    // as 52 for 0x080A, and is 0 for the two A4 locales in the table.
    WORD paper, unit, country;
  } cases[] = {{0x080A, 1, 1, 52}, {0x0407, 9, 0, 0}, {0x0416, 1, 1, 55}, {0x0409, 1, 1, 1}, {0x0411, 9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcid);
    // A failed switch would leave the previous locale in force and check the wrong row, so it ends
    // the test instead of being counted as one more failure.
    ASSERT_EQ(kvp::ProfileSet("UserLocale", std::to_string(c.lcid)), 0u);
    EXPECT_EQ(InstComputeLocaleDefaults(nullptr, ctx_), 1);
    // The computed values are read from the context's work record, not from the settings.
    INST_WORK* w = InstWork(ctx_);
    EXPECT_EQ(w->defaultPaper, c.paper);
    EXPECT_EQ(w->displayUnit, c.unit);
    EXPECT_EQ(w->countryNumber, c.country);
  }
}

TEST_F(InstDefaults, TheCountryFieldHoldsTheClassEveryWriterWrites) {
  // What set-up writes is what the sheets and the settings files write for the same user: the sheet that
  // applies it again changes nothing in the document.
  struct Case {
    LCID lcid;
    // The class is coarser than the country number: 0x080A and 0x0416 have the numbers 52 and 55
    // in the locale rule test, yet both are stored as 5.
    DWORD cls;
  } cases[] = {{0x080A, 5}, {0x0416, 5}, {0x1009, 2}, {0x0409, 1}, {0x0407, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcid);
    ASSERT_EQ(kvp::ProfileSet("UserLocale", std::to_string(c.lcid)), 0u);
    // Without a section there is no hand-over to take, so the import falls back on the locale set
    // above.
    EXPECT_TRUE(WritePrivateProfileStringW(name_.c_str(), nullptr, nullptr, defaults_.c_str()));
    EXPECT_EQ(InstImportInstallDefaults(name_.c_str(), ctx_), 1);
    EXPECT_EQ(Value(sid::rdmLocaleID), c.cls);
    // Applies the class a second time, as a sheet would. The value must be the same before and
    // after, otherwise opening a sheet would alter the document.
    CfgApplyCountryClass(ctx_);
    EXPECT_EQ(Value(sid::rdmLocaleID), c.cls);
  }
}

TEST_F(InstDefaults, ARenamedPrinterKeepsLetterForAWholeCountryCode) {
  // Mexico's code 52 gave Letter at set-up; written back after a rename it must stay Letter.
  ASSERT_EQ(kvp::ProfileSet("UserLocale", std::to_string(0x080A)), 0u);
  EXPECT_EQ(InstImportInstallDefaults(name_.c_str(), ctx_), 1);
  ASSERT_EQ(Value(sid::dmPaperSize), 1u);
  EXPECT_EQ(InstWriteInstallDefaults(u"Renamed", ctx_), 1);
  EXPECT_EQ(Get(defaults_, u"Renamed", u"DefPaper"), u"1");
  EXPECT_EQ(Get(defaults_, u"Renamed", u"ZarnInstDone"), u"1");  // written 0, then taken over again
  // A class, or the whole country code a printer set up by an earlier driver holds: read as its class.
  struct Stored {
    // Whole codes and classes are mixed on purpose: 52 and 5 both expect Letter, as do 27 and 2,
    // while 49, 7 and 0 expect A4.
    DWORD localeId;
    const char16_t* paper;
  } stored[] = {{52, u"1"}, {5, u"1"}, {27, u"1"}, {2, u"1"}, {1, u"1"}, {49, u"9"}, {7, u"9"}, {0, u"9"}};
  for (const Stored& k : stored) {
    SCOPED_TRACE(k.localeId);
    // The user locale stays 0x080A, which by itself gives Letter. The rows that expect "9"
    // therefore show that the paper follows the stored number and not the current locale.
    StgSetValue(ctx_, sid::rdmLocaleID, k.localeId);
    EXPECT_TRUE(InstWriteInstallDefaults(u"Renamed", ctx_));
    EXPECT_EQ(Get(defaults_, u"Renamed", u"DefPaper"), k.paper);
  }
}

TEST_F(InstDefaults, AHelpFileOfRegionZeroResetsLanguagePaperAndUnit) {
  // A copy of the driver whose help file is the Japanese one (region 0).
  DWORD need = 0;
  // Called with no buffer just to learn the size. This call is expected to fail, and only the
  // value left in need matters.
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), need, &need));
  // Copies the structure but not its strings: the members not replaced below still point into buf,
  // so buf must live until AddPrinterDriverW has returned.
  DRIVER_INFO_3W di = *reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  // The structures take writable pointers, so these strings are named variables that outlive both
  // calls instead of literals.
  std::u16string driver = u"Help jp", help = u"KV8350jp.hlp", printer = u"Help jp printer";
  di.pName = driver.data();
  di.pHelpFile = help.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = printer.data();
  pi.pDriverName = driver.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(h, nullptr);
  SETTING_CONTEXT* ctx = StgCreateContextEx(h, h, nullptr, 0x100, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(ctx, nullptr);
  // The locale's language (Chinese, region 16) differs from the help file's region 0.
  ASSERT_EQ(kvp::ProfileSet("UserLocale", std::to_string(0x0804)), 0u);
  EXPECT_EQ(InstImportInstallDefaults(printer.c_str(), ctx), 1);
  EXPECT_EQ(StgGetValue(ctx, sid::rdmLanguageID, nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx, sid::rdmDspUnit, nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx, sid::dmPaperSize, nullptr), 9u);
  // The same three values must reach the file as well, so that a later set-up reading it agrees
  // with the document.
  EXPECT_EQ(Get(defaults_, printer.c_str(), u"DispLang"), u"0");
  EXPECT_EQ(Get(defaults_, printer.c_str(), u"DefPaper"), u"9");
  EXPECT_EQ(Get(defaults_, printer.c_str(), u"DefUnit"), u"0");
  // The context was created on this printer handle, so it is released before the handle is closed.
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(h);
}

TEST_F(InstDefaults, TheLocalesPaperComesWithItsSize) {
  // The model's own default paper is A4: a Letter locale must not leave A4's size under Letter's code,
  // nor A4 as the custom size a user starts from (dots at 1200 dpi).
  struct Case {
    LCID lcid;
    // Tenths of a millimetre, as DEVMODE defines them: Letter is 279.4 by 215.9 mm, hence 2794 and
    // 2159.
    SHORT paper, length, width;
    // Letter is 11 by 8.5 inches, which at 1200 dpi gives 13200 and 10200. A4 comes to about 14031
    // and 9921 dots, and the expected values are the multiples of ten below, 14030 and 9920. The
    // Letter row is repeated after A4 to prove that the sizes also change back.
    uint64_t customLength, customWidth;
  } cases[] = {{0x0409, 1, 2794, 2159, 13200, 10200}, {0x0407, 9, 2970, 2100, 14030, 9920},
               {0x0409, 1, 2794, 2159, 13200, 10200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcid);
    EXPECT_TRUE(WritePrivateProfileStringW(name_.c_str(), nullptr, nullptr, defaults_.c_str()));
    ASSERT_EQ(kvp::ProfileSet("UserLocale", std::to_string(c.lcid)), 0u);
    EXPECT_EQ(InstImportInstallDefaults(name_.c_str(), ctx_), 1);
    const DEVMODEW* dm = StgGetDevmode(ctx_);
    EXPECT_EQ(dm->dmPaperSize, c.paper);
    EXPECT_EQ(dm->dmPaperLength, c.length);
    EXPECT_EQ(dm->dmPaperWidth, c.width);
    EXPECT_EQ(Value(sid::rdmPaperFreeSizeLength), c.customLength);
    EXPECT_EQ(Value(sid::rdmPaperFreeSizeWidth), c.customWidth);
  }
}

// ---- Model database.

TEST_F(InstDefaults, TheModelDatabaseHasOneSectionPerModelName) {
  WCHAR db[260] = {};
  CfgMakeSystemDirPath(db, 260, u"kavdb.ini");
  std::u16string installer = DriverDir() + u"kvinst.ini";
  for (const char16_t* model : {u"Lumeta QT M8350", u"Lumeta QT M8340"}) {
    // The installer file uses keys ending in 32; the database receives the same values as LoadDll
    // and Version.
    Put(installer, model, u"LoadDll32", u"kvstat32.dll");
    Put(installer, model, u"Version32", u"1.2");
  }
  // The model INI lists the driver in "Models1" and "Models2".
  EXPECT_EQ(InstWriteModelDatabase(ctx_), 1);
  for (const char16_t* model : {u"Lumeta QT M8350", u"Lumeta QT M8340"}) {
    // Both models expect the same library, since they belong to one driver. Nothing in the
    // installer entries above names it.
    EXPECT_EQ(Get(db, model, u"ResDll"), u"M8350d64.dll");
    EXPECT_EQ(Get(db, model, u"LoadDll"), u"kvstat32.dll");
    EXPECT_EQ(Get(db, model, u"Version"), u"1.2");
  }
  // Names that differ only in case match; a changed version is noticed and rewritten.
  Put(db, u"Lumeta QT M8350", u"ResDll", u"m8350D64.DLL");
  EXPECT_EQ(InstCheckModelDatabase(ctx_), 1);
  // The odd spelling is still there, which proves that the section was accepted and not rewritten.
  // The check answers 1 here and also after a rewrite, so only the file shows the difference.
  EXPECT_EQ(Get(db, u"Lumeta QT M8350", u"ResDll"), u"m8350D64.DLL");
  Put(db, u"Lumeta QT M8340", u"Version", u"1.1");
  EXPECT_EQ(InstCheckModelDatabase(ctx_), 1);
  EXPECT_EQ(Get(db, u"Lumeta QT M8340", u"Version"), u"1.2");

  // Only in "Models": one section, whose library is the model's own.
  fs::remove(Host(db));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Models1", nullptr, nullptr, ModelIni().c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Models2", nullptr, nullptr, ModelIni().c_str()));
  EXPECT_EQ(InstWriteModelDatabase(ctx_), 1);
  EXPECT_EQ(Get(db, u"Lumeta QT M8350", u"ResDll"), u"M8350d64.dll");
  EXPECT_EQ(Get(db, u"Lumeta QT M8350", u"LoadDll"), u"kvstat32.dll");
  EXPECT_EQ(Get(db, u"Lumeta QT M8340", u"ResDll"), u"<none>");
}

// ---- Set-up programs.

TEST_F(InstDefaults, SetUpProgramsRunInOrderEachInItsFolder) {
  // The helper leaves a marker.txt in the folder it is started in, which is how the checks at the
  // end see that both runs really took place.
  fs::copy_file(KV_MODULE_DIR "/kv_marker", Host(DriverDir() + u"marker.exe"));
  std::u16string ini = ModelIni();
  Put(ini, u"Expand File", u"SystemDirfiles", u"2");
  Put(ini, u"Expand File", u"SystemDir1", u"marker.exe");
  Put(ini, u"Expand File", u"SystemDir2", u"..\\..\\marker.exe");  // outside the driver folder: refused
  Put(ini, u"Expand File", u"DriverDirfiles", u"2");
  Put(ini, u"Expand File", u"DriverDir1", u"missing.exe");  // cannot start: skipped
  Put(ini, u"Expand File", u"DriverDir2", u"marker.exe");
  // Throws away any starts recorded so far, so the count below covers only this run.
  kvp::TakeProcessStarts();
  InstRunExpandPrograms(ctx_);
  auto starts = kvp::TakeProcessStarts();
  // Four entries give three records: the refused path is never attempted, while missing.exe is
  // attempted and recorded with its error. The system folder's list comes first, then the driver
  // folder's.
  ASSERT_EQ(starts.size(), 3u);
  WCHAR sys[260] = {};
  CfgGetSystemDir(sys, 260, ctx_);
  // The program is taken from the driver folder even for the system list; only its working folder
  // differs.
  EXPECT_EQ(starts[0].application, DriverDir() + u"marker.exe");
  EXPECT_EQ(starts[0].directory, std::u16string(sys));
  EXPECT_EQ(starts[0].flags, DWORD(STARTF_USESHOWWINDOW));
  EXPECT_EQ(starts[0].showWindow, SW_HIDE);
  EXPECT_FALSE(starts[0].inheritHandles);
  EXPECT_NE(starts[1].error, 0u);
  EXPECT_EQ(starts[2].directory, DriverDir());
  EXPECT_TRUE(fs::exists(Host(std::u16string(sys) + u"\\marker.txt")));
  EXPECT_TRUE(fs::exists(Host(DriverDir() + u"marker.txt")));
}

// ---- Quality lists.

class QualityImport : public InstDefaults {
 protected:
  // The base SetUp creates the context that the region and driver folder are read from, so it runs
  // first. Two quality files are then listed, one with a name and one without, to cover both kinds
  // of list entry.
  void SetUp() override {
    InstDefaults::SetUp();
    region_ = CfgGetRsdSection(ctx_);
    defaults_ = DriverDir() + u"kvdef.ini";
    Put(defaults_, region_.c_str(), u"NumDefqualityfiles", u"2");
    Put(defaults_, region_.c_str(), u"Defqualityfiles1", (DriverDir() + u"Q1.rsq").c_str());
    Put(defaults_, region_.c_str(), u"Defqualityfiles2", (DriverDir() + u"Q2.rsq").c_str());
    Put(DriverDir() + u"Q1.rsq", region_.c_str(), u"qualityname", u"Fine lines");
    Put(DriverDir() + u"Q2.rsq", region_.c_str(), u"RstVersion", u"322");  // no name
  }
  // Path of a user's own copy. Installed copies end in .rsr, while the files in the driver folder
  // end in .rsq.
  std::u16string UserCopy(const char16_t* name) {
    WCHAR p[260] = {};
    CfgMakeUserSettingsPath(p, name, 260, ctx_);
    return p;
  }
  std::u16string region_;
};

TEST_F(QualityImport, TheFlagsDecideListCopiesAndMark) {
  struct Case {
    const char* what;
    // As the rows show, 0x1 rebuilds the list, 0x2 makes the user copies, 0x20 added to 0x2 leaves
    // none behind, and the row with 0x100 sets the mark. For example, 0x103 does list, copies and
    // mark in one call.
    DWORD flags;
    int count;        // "QualityCount" afterwards (-1: untouched)
    bool userCopies;  // the user copies exist afterwards
    bool marked;      // "DrvInstQualityDone"
  } cases[] = {
      {"nothing", 0, -1, false, false},
      {"list", 0x1, 2, false, false},
      {"install", 0x2, -1, true, false},
      {"list and install, first", 0x103, 2, true, true},
      {"install then delete", 0x22, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 7 is a value no case can produce, so finding it afterwards proves that the list was left
    // alone.
    Put(Ini(), Section().c_str(), u"QualityCount", u"7");
    EXPECT_TRUE(WritePrivateProfileStringW(region_.c_str(), u"DrvInstQualityDone", nullptr, defaults_.c_str()));
    // Removing a file that does not exist is no error for fs::remove, so this also works in the
    // first case.
    fs::remove(Host(UserCopy(u"Q1.rsr")));
    fs::remove(Host(UserCopy(u"Q2.rsr")));
    EXPECT_EQ(InstImportInstalledQualities(defaults_.c_str(), region_.c_str(), c.flags, ctx_), 1);
    EXPECT_EQ(Get(Ini(), Section().c_str(), u"QualityCount"), c.count < 0 ? u"7" : kvp::FromUtf8(std::to_string(c.count)));
    EXPECT_EQ(fs::exists(Host(UserCopy(u"Q1.rsr"))), c.userCopies);
    EXPECT_EQ(Get(defaults_, region_.c_str(), u"DrvInstQualityDone"), c.marked ? u"1" : u"<none>");
    if (c.count == 2) {
      EXPECT_EQ(Get(Ini(), Section().c_str(), u"QualityList0"), UserCopy(u"Q1.rsr"));
      EXPECT_EQ(Get(Ini(), Section().c_str(), u"QualityList0Name"), u"Fine lines");
      // The second file has no qualityname. It is still listed and counted, with an empty name
      // that is written out, not left missing.
      EXPECT_EQ(Get(Ini(), Section().c_str(), u"QualityList1Name"), u"");
    }
  }
}

TEST_F(QualityImport, EmptyListsAndFailedCopies) {
  // No quality files: 1, but a rebuild still empties the list.
  Put(defaults_, region_.c_str(), u"NumDefqualityfiles", u"0");
  Put(Ini(), Section().c_str(), u"QualityCount", u"3");
  EXPECT_EQ(InstImportInstalledQualities(defaults_.c_str(), region_.c_str(), 0x1, ctx_), 1);
  EXPECT_EQ(Get(Ini(), Section().c_str(), u"QualityCount"), u"0");
  // A listed file whose driver-folder copy is missing cannot be installed: the import answers 0, also
  // when a later file installs; an entry that does not exist anywhere is skipped.
  Put(defaults_, region_.c_str(), u"NumDefqualityfiles", u"3");
  WCHAR elsewhere[260] = {};
  CfgMakeDataFilePath(elsewhere, 260, u"Q3.rsq", ctx_);
  Put(elsewhere, region_.c_str(), u"qualityname", u"Elsewhere");
  // Entry 1 exists, but only in the data folder. Entry 2 is still the Q2.rsq from SetUp and can be
  // installed, and entry 3 is empty, so a single call meets all three situations.
  Put(defaults_, region_.c_str(), u"Defqualityfiles1", elsewhere);
  Put(defaults_, region_.c_str(), u"Defqualityfiles3", u"");
  EXPECT_EQ(InstImportInstalledQualities(defaults_.c_str(), region_.c_str(), 0x102, ctx_), 0);
  // The flags include 0x100, yet no mark is set, because one of the copies failed.
  EXPECT_EQ(Get(defaults_, region_.c_str(), u"DrvInstQualityDone"), u"<none>");
}

// ---- Default presets and the pack installation.

TEST_F(InstDefaults, ThePackInstallationRunsOnce) {
  std::u16string ini = Ini(), section = Section();
  struct Case {
    const char* what;
    // 0 is the document sheet, 1 the installation and 2 the device sheet, as the rows are
    // labelled.
    int mode;
    const char16_t* packDone;
    BYTE biDirect;
    bool runs;
  } cases[] = {
      {"device sheet of a printer set up by a batch", 2, u"1", 0, false},
      {"document sheet with two-way communication", 0, u"0", 1, true},
      {"device sheet", 2, u"0", 0, true},
      {"install", 1, u"0", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // PresetRefresh is the visible trace of a run, so it is cleared first. The call answers 1
    // whether or not it did the work.
    EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), u"PresetRefresh", nullptr, ini.c_str()));
    Put(ini, section.c_str(), u"PackInstallDone", c.packDone);
    StgSetValue(ctx_, sid::rdmBiDirect, c.biDirect);
    EXPECT_EQ(InstRunPackInstall(ctx_, c.mode), 1);
    EXPECT_EQ(Get(ini, section.c_str(), u"PresetRefresh"), c.runs ? u"1" : u"<none>");
    if (!c.runs) continue;
    // A second call in any mode is silent and changes nothing.
    for (int mode : {0, 1, 2}) EXPECT_EQ(InstRunPackInstall(ctx_, mode), 1);
    EXPECT_EQ(Get(ini, section.c_str(), u"PresetRefresh"), u"1");
  }
  DWORD type = 0, v = 0, got = 0;
  // The refresh mark must also be in the printer's own data, as the number 1, and not just in the
  // INI file.
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRefresh"), &type, reinterpret_cast<LPBYTE>(&v),
                            sizeof v, &got),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(v, 1u);
}

TEST_F(InstDefaults, SafeNamesForTheDriverFolder) {
  struct Case {
    const char16_t* name;
    // A name is refused when one of its parts is "..", with either kind of slash. The check goes
    // by the parts and not by where the path ends up: "a/../x" gives 0 although it would resolve
    // to plain "x".
    int safe;
  } cases[] = {{u"kvdef.ini", 1}, {u"sub\\kvdef.ini", 1}, {u"..\\kvdef.ini", 0}, {u"a\\..\\..\\x", 0},
               {u"C:\\Any\\kvdef.ini", 1}, {u"a/../x", 0}};
  for (const Case& c : cases) EXPECT_EQ(InstIsSafeDriverRelativeName(c.name), c.safe) << kvp::ToUtf8(c.name);
}

}  // namespace
