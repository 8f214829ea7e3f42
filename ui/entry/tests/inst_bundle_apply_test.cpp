// Bundles applied at set-up: the batch file's bundle with the values it must not overwrite, a failing
// bundle, the model's default bundle and a bundle's custom sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "features/fm_modules.h"
#include "inst_batch.h"
#include "inst_lists.h"
#include "inst_model_files.h"
#include "inst_bundles.h"
#include "inst_work.h"
#include "kvplat/text.h"
#include "kvplat/sysinfo.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

namespace fs = std::filesystem;

// Installs bundles end to end: the tests build a bundle main file, name it in the batch file, the
// driver INI or the model INI, run the set-up step, and compare the settings and INI files with
// what is expected. The same key, such as "DefaultRst", occurs in several of these files with a
// different role in each, so Get and Put take the file and section explicitly. InstRunBatchInstall
// consumes the batch file's "DefaultRst" and leaves markers behind, which is why the looping tests
// write the key anew in each round.
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// The strings are worked out once in SetUp. A test that later moves the context to another driver
// INI must use its own path, because ini_ keeps naming the first one.
class BundleApply : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    WCHAR p[260] = {};
    ASSERT_TRUE(InstGetBatchIniPathTo(p, 260));
    batch_ = p;
    section_ = CfgGetPresetSection(ctx_);
    region_ = CfgGetRsdSection(ctx_);
    ini_ = CfgGetIniPath(ctx_);
    fs::create_directories(Host(u"C:\\Bundles"));
    // The printer's data folder, where its driver INI lives, as set-up makes it.
    fs::create_directories(fs::path(Host(ini_)).parent_path());
  }
  static std::u16string Get(const std::u16string& file, const std::u16string& section, const char16_t* key) {
    WCHAR v[300] = {};
    CfgIniGetString(section.c_str(), key, u"<none>", v, 300, file.c_str());
    return v;
  }
  static void Put(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                  const std::u16string& value) {
    EXPECT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  }
  std::string Text(WORD id) { return CompanionPrinterTest::Text(ctx_, id); }
  void SetText(WORD id, const char16_t* text) { StgSetString(ctx_, StgFindItem(ctx_, id), text); }
  // A bundle main file of this printer's model and region with the given keys in its region section.
  std::u16string Bundle(const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
    std::u16string path = std::u16string(u"C:\\Bundles\\") + name;
    EXPECT_TRUE(CfgWriteRstHeader(path.c_str(), nullptr, ctx_, region_.c_str(), 0));
    // The keys go into the region section after the header is written. A name used again addresses
    // the same file, so a test that loops must overwrite the keys it varies.
    for (const auto& [k, v] : keys) Put(path, region_, k, v);
    return path;
  }

  std::u16string batch_, section_, region_, ini_;
};

// The instructions must run before the bundle: they set "Key42" and note it in batchAuthBits, and
// the install step then has to keep it against the bundle's "Other".
TEST_F(BundleApply, BatchBundleKeepsWhatTheBatchSetAndRecordsTheFileItApplied) {
  std::u16string bundle = Bundle(u"RKEDU261.rsb", {{u"rdmUserID", u"bundle"},
                                                   {u"rdmOwnerName", u"Bundle owner"},
                                                   {u"wdmAuthenticationNetworkKey", u"Other"},
                                                   {u"NumDeficonfiles", u"0"}});
  SetText(sid::rdmUserID, u"keep");  // set before: survives
  SetText(sid::rdmOwnerName, u"");   // empty before: the bundle's is taken
  Put(batch_, section_, u"DefaultRst", bundle);
  Put(batch_, section_, u"SetAuthenticationNetworkKey", u"Key42");
  // The answer 1 means that a bundle is still waiting. Without "DefaultRst" in the section the
  // same call records the batch itself and answers 0.
  ASSERT_EQ(InstApplyBatchInstructions(ctx_), 1);
  EXPECT_EQ(InstWork(ctx_)->batchAuthBits & INST_BATCH_AUTH_KEY_SET, INST_BATCH_AUTH_KEY_SET);

  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), 1);
  EXPECT_EQ(Text(sid::rdmUserID), "keep");
  EXPECT_EQ(Text(sid::rdmOwnerName), "Bundle owner");
  EXPECT_EQ(Text(sid::wdmAuthenticationNetworkKey), "Key42");
  // The section keeps only the markers, and the bundle is not applied a second time.
  EXPECT_EQ(Get(batch_, section_, u"DefaultRst"), u"<none>");
  EXPECT_EQ(Get(batch_, section_, u"DefaultRstName"), bundle);
  EXPECT_EQ(Get(batch_, section_, u"BatchInstallDone"), u"1");
  EXPECT_EQ(Get(batch_, section_, u"DrvInstSet"), u"1");
  EXPECT_EQ(InstIsBatchSectionEmpty(batch_.c_str(), section_.c_str()), 1);
  // The driver INI gets the path twice, under "DefaultRst" and "BatchInstRst", both in the
  // printer's own section.
  EXPECT_EQ(Get(ini_, CfgGetPrinterName(ctx_), u"DefaultRst"), bundle);
  EXPECT_EQ(Get(ini_, CfgGetPrinterName(ctx_), u"BatchInstRst"), bundle);
  EXPECT_EQ(Get(ini_, CfgGetPrinterName(ctx_), u"BatchInstallDone"), u"1");
  EXPECT_EQ(InstIsBatchInstallDone(ctx_->printer), 1);
  // The section now holds nothing but markers, so there is no bundle to run and the answer is 0.
  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), 0);
}

// The print log goes off when the bundle's code is all digits and the batch file set none of its
// own. "0815" with mark 0 gives 0; "08a5" has a letter and an empty code has no digits, so both
// leave 1; "0815" with mark 1 also leaves 1.
TEST_F(BundleApply, ABundleWithAUserCodeOfDigitsTurnsThePrintLogOff) {
  struct Case {
    const char16_t* code;  // the bundle's, none: absent
    BYTE batchCodeMark;    // the batch file set a code of its own
    uint64_t printLog;
  } cases[] = {{u"0815", 0, 0}, {u"08a5", 0, 1}, {nullptr, 0, 1}, {u"0815", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code ? kvp::ToUtf8(c.code) : "none");
    std::u16string bundle = Bundle(u"RCODES01.rsb", {{u"NumDeficonfiles", u"0"}});
    // The bundle file has the same name in each round, so the key is always written: an empty
    // value stands for no code and replaces the one from the round before.
    Put(bundle, region_, u"rdmUserCode", c.code ? c.code : u"");
    Put(batch_, section_, u"DefaultRst", bundle);
    // Switched on again in each round, because the first row ends with it off.
    StgSetValue(ctx_, sid::rdmPrintLog, 1);
    // Set by hand in place of running the batch file's "SetUserCode", so that the install step is
    // tested alone.
    InstWork(ctx_)->batchCodeMark = c.batchCodeMark;
    ASSERT_EQ(InstRunBatchInstall(0, ctx_, 0), 1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrintLog, nullptr) & 0xFF, c.printLog);
  }
}

TEST_F(BundleApply, ATerminalServerRetryAppliesTheDriverInisBundleAgain) {
  std::u16string bundle = Bundle(u"RRETRY01.rsb", {{u"rdmOwnerName", u"Bundle owner"}, {u"NumDeficonfiles", u"0"}});
  ASSERT_EQ(kvp::ProfileSet("TerminalServer", "1"), (DWORD)ERROR_SUCCESS);
  // The platform answers are cached, so a changed profile takes effect only after this reset. The
  // same pair of steps at the end puts the ordinary answer back.
  StgResetPlatformQueryCaches();
  // The user's copy of the driver INI names the bundle; the batch section holds only its marker.
  const std::u16string ini = CfgGetIniPath(ctx_);
  fs::create_directories(fs::path(Host(ini)).parent_path());
  Put(ini, CfgGetPresetSection(ctx_), u"DefaultRst", bundle);
  Put(batch_, section_, u"BatchInstallDone", u"1");
  SetText(sid::rdmOwnerName, u"");
  // With 0 as the last argument a section holding only its marker means there is nothing to do.
  // With 1 the same state makes the call take the bundle named in the driver INI.
  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), 0);
  EXPECT_EQ(Text(sid::rdmOwnerName), "");
  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 1), 1);
  EXPECT_EQ(Text(sid::rdmOwnerName), "Bundle owner");
  EXPECT_EQ(Get(batch_, section_, u"DefaultRstName"), bundle);
  kvp::ProfileSet("TerminalServer", "0");
  StgResetPlatformQueryCaches();
}

TEST_F(BundleApply, NamesThatAreNoBundleStillRecordTheBatch) {
  const std::u16string printer = CfgGetPrinterName(ctx_);
  const std::u16string inDriverFolder = std::u16string(kDriverFolder) + u"\\RTGGMC01.rsd";
  struct Case {
    const char* what;
    std::u16string given;
    int result;
    std::u16string recorded;   // "DefaultRstName" afterwards
    std::u16string driverIni;  // "DefaultRst" and "BatchInstRst" of the driver INI afterwards
  } cases[] = {
      {"a relative name is taken in the driver folder", u"RTGGMC01.rsd", 1, inDriverFolder, inDriverFolder},
      {"a missing file", u"C:\\Bundles\\Missing.rsb", 0, u"C:\\Bundles\\Missing.rsb", u"<none>"},
      {"a name that climbs out of the driver folder", u"..\\..\\RKEDU261.rsb", 0, u"..\\..\\RKEDU261.rsb", u"<none>"},
  };
  // A refused name is still recorded and its instruction removed, so a bad path is tried once and
  // not at every set-up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(ini_, printer, u"DefaultRst", u"old");
    Put(ini_, printer, u"BatchInstRst", u"old");
    Put(batch_, section_, u"DefaultRst", c.given);
    // Taken right before the call, so that a refused name can be shown to change no byte of the
    // stored settings.
    std::vector<BYTE> before = StoreBytes(ctx_);
    EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), c.result);
    if (!c.result) {
      EXPECT_TRUE(StoreBytes(ctx_) == before);
    }
    EXPECT_EQ(Get(batch_, section_, u"DefaultRst"), u"<none>");
    EXPECT_EQ(Get(batch_, section_, u"DefaultRstName"), c.recorded);
    EXPECT_EQ(Get(batch_, section_, u"BatchInstallDone"), u"1");
    EXPECT_EQ(Get(ini_, printer, u"DefaultRst"), c.driverIni);
    EXPECT_EQ(Get(ini_, printer, u"BatchInstRst"), c.driverIni);
  }
}

TEST_F(BundleApply, AFailingLoadLeavesTheSettingsAsTheyWereAndIsNotRetried) {
  // The list imports fail for a driver INI without a drive: the printer's data folder on a share.
  const std::u16string shared = u"\\\\Files\\zarn\\kvdrvset.ini";
  fs::create_directories(fs::path(Host(shared)).parent_path());
  std::u16string bundle = Bundle(u"RFAILS01.rsb", {{u"rdmOwnerName", u"Bundle owner"},
                                                   {u"NumDeficonfiles", u"1"},
                                                   {u"Deficonfiles1", u"%sysdir%RTGGMC00.rsd"}});
  SetText(sid::rdmOwnerName, u"");
  Put(batch_, section_, u"DefaultRst", bundle);
  // The path is swapped only now, after the bundle and the batch file were written. iniPathKept is
  // set along with it so that the context stays on the share, and is cleared again at the end of
  // the test.
  kvp::WCopy(ctx_->work->iniPath, CFG_MAX_PATH, shared.c_str());
  ctx_->work->iniPathKept = 1;
  // The snapshot must follow the emptied owner name, which is itself a change to the store.
  std::vector<BYTE> before = StoreBytes(ctx_);
  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), 0);
  EXPECT_TRUE(StoreBytes(ctx_) == before);
  // The bundle does carry an owner name, so an empty one here shows that a failed load leaves no
  // part of itself behind.
  EXPECT_EQ(Text(sid::rdmOwnerName), "");
  const std::u16string printer = CfgGetPrinterName(ctx_);
  // The driver INI names the bundle although the load failed. This differs from a missing or
  // refused file, for which both keys are removed.
  EXPECT_EQ(Get(shared, printer, u"DefaultRst"), bundle);
  EXPECT_EQ(Get(shared, printer, u"BatchInstRst"), bundle);
  EXPECT_EQ(Get(shared, printer, u"BatchInstallDone"), u"1");
  EXPECT_EQ(Get(batch_, section_, u"DefaultRstName"), bundle);
  EXPECT_EQ(Get(batch_, section_, u"DrvInstSet"), u"<none>");  // written only for a bundle that loaded
  EXPECT_EQ(InstRunBatchInstall(0, ctx_, 0), 0);
  ctx_->work->iniPathKept = 0;
}

TEST_F(BundleApply, ModelDefaultBundleListsItsPresetsOnlyFromAnRsbFile) {
  const std::u16string model = CfgGetModelIniPath(ctx_);
  const std::u16string printer = CfgGetPrinterName(ctx_);
  struct Case {
    const char* what;
    const char16_t* defaultRst;  // the model INI's, none: as shipped
    bool loaded;
  } cases[] = {
      {"as shipped", nullptr, true},
      {"a preset file is no bundle", u"RTGGMC00.rsd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.defaultRst) Put(model, region_, u"DefaultRst", c.defaultRst);
    // The starting values differ from both outcomes: a loaded bundle replaces "old", raises
    // "Count" from 0 to 2 and turns rdmBatchInst from 7 to 1, while a skipped one leaves "old" and
    // 7 in place.
    Put(ini_, printer, u"DefaultRst", u"old");
    Put(ini_, printer, u"Count", u"0");
    Put(batch_, section_, u"DefaultRstName", u"C:\\x.rsb");
    Put(batch_, section_, u"BatchInstallDone", u"1");
    StgSetValue(ctx_, sid::rdmBatchInst, 7);
    // Set-up puts the model's files into place first.
    EXPECT_TRUE(InstInstallModelFiles(ctx_, 0));
    // The answer is 1 in both rows, so it does not tell whether a bundle was loaded; the driver
    // INI and rdmBatchInst do.
    EXPECT_EQ(InstApplyDefaultBundle(0, 0, ctx_), 1);
    if (c.loaded) {
      // The driver INI holds the full path in the driver folder, not a bare file name.
      EXPECT_EQ(Get(ini_, printer, u"DefaultRst"), std::u16string(kDriverFolder) + u"\\RTGGMC01.rsb");
      EXPECT_EQ(Get(ini_, printer, u"Count"), u"2");
      EXPECT_EQ(Get(ini_, printer, u"PresetList0Name"), u"Standard");
      EXPECT_EQ(Get(ini_, printer, u"QualityCount"), u"1");
      EXPECT_EQ(Get(ini_, printer, u"QualityList0Name"), u"Fine lines");
      EXPECT_EQ(Get(ini_, printer, u"BatchInstallDone"), u"1");
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmBatchInst, nullptr) & 0xFF, 1u);
    } else {
      EXPECT_EQ(Get(ini_, printer, u"DefaultRst"), u"old");
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmBatchInst, nullptr) & 0xFF, 7u);
    }
    // The batch file's markers go in every case.
    EXPECT_EQ(Get(batch_, section_, u"DefaultRstName"), u"<none>");
    EXPECT_EQ(Get(batch_, section_, u"BatchInstallDone"), u"<none>");
  }
}

TEST_F(BundleApply, CustomSizesOfABundleGoIntoTheDriverIniWithinTheSlots) {
  // The count of 99 is far more than the sections written below, and those are two more than the
  // driver has slots, so the import has to stop at the slot count by itself.
  std::u16string bundle = Bundle(u"RSIZES01.rsb", {{u"FreeSizeCount", u"99"}});
  const int slots = CfgGetFreeSizeSlotCount(ctx_);
  for (int i = 0; i < slots + 2; ++i) {
    WCHAR s[CFG_FREE_SIZE_SECTION_CHARS];
    CfgFormatFreeSizeSection(s, i, 0, ctx_);
    Put(bundle, s, u"RstVersion", u"322");
    Put(bundle, s, u"wdmFreeSizeName", u"Bundle size " + kvp::FromUtf8(std::to_string(i)));
    for (const char16_t* key : {u"wdmFreeSizeWidth", u"wdmFreeSizeLength"}) Put(bundle, s, key, u"12000");
    for (const char16_t* key : {u"wdmFreeSizeTray", u"wdmFreeSizeOrient"}) Put(bundle, s, key, u"1");
  }
  EXPECT_EQ(InstLoadBundleFreeSizes(bundle.c_str(), region_.c_str(), ctx_), 1);
  // The first and last slots stand for the whole range. Slots count from 0, so the index equal to
  // the slot count is the first one beyond it and must stay absent.
  for (int i : {0, slots - 1}) {
    WCHAR s[CFG_FREE_SIZE_SECTION_CHARS];
    CfgFormatFreeSizeSection(s, i, 0, ctx_);
    EXPECT_EQ(Get(ini_, s, u"wdmFreeSizeName"), u"Bundle size " + kvp::FromUtf8(std::to_string(i))) << i;
  }
  WCHAR beyond[CFG_FREE_SIZE_SECTION_CHARS];
  CfgFormatFreeSizeSection(beyond, slots, 0, ctx_);
  EXPECT_EQ(Get(ini_, beyond, u"wdmFreeSizeName"), u"<none>");
  // The context reads its own section again afterwards.
  EXPECT_EQ(std::u16string(CfgGetPrinterName(ctx_)), section_);

  // Stamps come through the stamp-list services of the feature dialogs: a count the bundle holds no
  // stamp sections for adds no stamp (and no count without its entries).
  Put(bundle, region_, u"StampCount", u"2");
  Put(ini_, region_, u"StampCount", u"1");
  EXPECT_EQ(InstLoadBundleStamps(bundle.c_str(), region_.c_str(), ctx_), 1);
  // The count stays at 1: it becomes neither the bundle's 2 nor the sum of 3.
  EXPECT_EQ(Get(ini_, region_, u"StampCount"), u"1");
}

}  // namespace
