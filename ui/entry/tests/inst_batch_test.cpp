// The batch installation file: which sections count, and how each instruction is taken or refused and
// then removed from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "inst_batch.h"
#include "inst_data_folder.h"
#include "inst_work.h"
#include "kvplat/registry.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"
#include "ui_jobctl.h"

using namespace uitest;

namespace {

namespace fs = std::filesystem;

class Batch : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    WCHAR p[260] = {};
    ASSERT_TRUE(InstGetBatchIniPathTo(p, 260));
    batch_ = p;
    section_ = CfgGetPresetSection(ctx_);
    // The printer's data folder, as its set-up leaves it: instructions write files there.
    ASSERT_TRUE(InstCreateDataFolder(ctx_->printer));
  }
  std::u16string Get(const char16_t* key) {
    WCHAR v[300] = {};
    CfgIniGetString(section_.c_str(), key, u"<none>", v, 300, batch_.c_str());
    return v;
  }
  void Put(const char16_t* key, const char16_t* value) {
    EXPECT_TRUE(CfgIniWriteString(section_.c_str(), key, value, batch_.c_str()));
  }
  // The base call must stay qualified: this one-argument Text hides the base's two-argument one.
  std::string Text(WORD id) { return CompanionPrinterTest::Text(ctx_, id); }
  uint64_t Value(WORD id) { return StgGetValue(ctx_, id, nullptr); }
  std::u16string PrinterData(const char16_t* name) {
    WCHAR v[300] = {};
    // The size is in bytes: 598 of the 600 are offered, so the last character of the zeroed buffer
    // stays as terminator. The result is not checked, and a value that was never written is
    // expected to read as an empty string.
    CfgGetPrinterDataValue(ctx_->printer, v, sizeof v - 2, name);
    return v;
  }
  std::u16string DriverRegistry(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, KEY_READ, &key)) return u"<none>";
    WCHAR v[300] = {};
    // A registry string may be stored without its terminator, so one zeroed character is held back
    // from the size.
    DWORD size = sizeof v - sizeof(WCHAR);
    LSTATUS r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
    RegCloseKey(key);
    return r ? u"<none>" : v;
  }
  bool DriverRegistryHas(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, KEY_READ, &key)) return false;
    // With no data or size pointer the query answers whether the value exists, so an empty value
    // counts as present too.
    LSTATUS r = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return r == 0;
  }

  std::u16string batch_;
  std::u16string section_;
};

TEST_F(Batch, OnlyMarkersMakeAnEmptySection) {
  // Without a batch file nothing is done and none is made.
  EXPECT_EQ(InstContextHasBatchSection(ctx_), 0);
  // With no batch file this answers 1 while the instruction run below answers 0: the two results
  // do not mean the same thing.
  EXPECT_EQ(InstApplyBatchDataDirectory(ctx_->printer, section_.c_str()), 1);
  EXPECT_EQ(InstApplyBatchInstructions(ctx_), 0);
  EXPECT_FALSE(fs::exists(Host(batch_)));
  Put(u"BatchInstallDone", u"1");
  Put(u"DrvInstSet", u"1");
  Put(u"DefaultRstName", u"C:\\x.rsb");
  EXPECT_EQ(InstIsBatchSectionEmpty(batch_.c_str(), section_.c_str()), 1);
  EXPECT_EQ(InstContextHasBatchSection(ctx_), 0);
  EXPECT_EQ(InstPrinterHasBatchSection(section_.c_str()), 0);
  // One real instruction beside the three markers is enough to turn the section from empty to
  // pending.
  Put(u"SetOwnerID", u"Ops");
  EXPECT_EQ(InstContextHasBatchSection(ctx_), 1);
  EXPECT_EQ(InstBatchSectionPending(ctx_->printer), 1);
  EXPECT_EQ(InstIniKeyIsSet(batch_.c_str(), section_.c_str(), u"DrvInstSet"), 1);
}

TEST_F(Batch, UserCodeInstructions) {
  // A null value leaves the key out, which changes nothing, while u"" writes an empty key, which
  // clears the code and its use flag.
  struct Case {
    const char* what;
    const char16_t* value;  // none: key absent
    int changed;
    const char* code;       // rdmLogCode afterwards
    uint64_t use, printLog;
  } cases[] = {
      {"absent", nullptr, 0, "77", 1, 0},
      {"empty clears", u"", 1, "", 0, 0},
      {"digits with leading zeros", u"0042", 1, "0042", 1, 1},
      {"a letter among digits", u"12a4", 0, "77", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts again from code "77" in use, so a refused value shows as "77". No line
    // here sets the print log back: the last row expects 0 although the row before it ended with
    // 1.
    StgSetValue(ctx_, sid::rdmLogCodeUse, 1);
    StgSetString(ctx_, StgFindItem(ctx_, sid::rdmLogCode), u"77");
    if (c.value) Put(u"SetUserCode", c.value);
    // Starting at -1, which no row expects, also proves that the call writes the output.
    int changed = -1;
    EXPECT_EQ(InstApplyBatchUserCode(batch_.c_str(), section_.c_str(), &changed, ctx_), 1);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(Text(sid::rdmLogCode), c.code);
    EXPECT_EQ(Value(sid::rdmLogCodeUse) & 0xFF, c.use);
    EXPECT_EQ(Value(sid::rdmPrintLog) & 0xFF, c.printLog);
    // The key goes even when its value was refused, as with "12a4", so a bad instruction is not
    // met again.
    EXPECT_EQ(Get(u"SetUserCode"), u"<none>");
  }
}

TEST_F(Batch, IdentifiersAndAuthentication) {
  StgSetString(ctx_, StgFindItem(ctx_, sid::rdmUserID), u"keep");
  Put(u"SetUserID", u"ninechars");  // nine letters: refused
  Put(u"SetOwnerID", u"Plotter room");
  Put(u"SetAuthenticationNetworkKey", u"Key42");
  Put(u"SetAuthenticationMode", u"0");
  Put(u"SetAuthenticationSecureMode", u"0");
  EXPECT_EQ(InstApplyBatchUserIds(batch_.c_str(), section_.c_str(), ctx_), 1);
  EXPECT_EQ(Text(sid::rdmUserID), "keep");
  EXPECT_EQ(Text(sid::rdmOwnerName), "Plotter room");
  EXPECT_EQ(Text(sid::wdmAuthenticationNetworkKey), "Key42");
  // The network key forces both modes; their own keys go unread.
  EXPECT_EQ(Value(sid::rdmPrnFuncAuthenticationMode) & 0xFF, 1u);
  EXPECT_EQ(Value(sid::rdmPrnFuncAuthenticationSecureMode) & 0xFF, 1u);
  // 0x07 is MODE (0x01), SECURE (0x02) and KEY_SET (0x04): the modes forced by the network key are
  // noted along with the key itself.
  EXPECT_EQ(InstWork(ctx_)->batchAuthBits, 0x07);
  for (const char16_t* key : {u"SetUserID", u"SetOwnerID", u"SetAuthenticationNetworkKey", u"SetAuthenticationMode",
                              u"SetAuthenticationSecureMode"}) {
    EXPECT_EQ(Get(key), u"<none>") << kvp::ToUtf8(key);
  }
  // Applying the instructions leaves the "DrvInstSet" marker. As a marker it does not count as
  // content, so the section is still reported empty below.
  EXPECT_EQ(InstHasDrvInstSet(batch_.c_str(), section_.c_str()), 1);

  // A second run finds nothing.
  EXPECT_EQ(InstApplyBatchUserIds(batch_.c_str(), section_.c_str(), ctx_), 0);
  EXPECT_EQ(InstIsBatchSectionEmpty(batch_.c_str(), section_.c_str()), 1);
}

TEST_F(Batch, SpoolAndDataFolders) {
  fs::create_directories(Host(u"C:\\Spool"));
  Put(u"SpoolDirectory", u"%systemdrive%\\Spool");
  Put(u"SpoolDirectoryAll", u"on");  // not "ON": printer data
  EXPECT_EQ(InstApplySpoolDirectory(batch_.c_str(), section_.c_str(), ctx_), 1);
  EXPECT_EQ(PrinterData(u"SpoolDirectory"), u"C:\\Spool");
  EXPECT_FALSE(DriverRegistryHas(u"SpoolDirectory"));
  EXPECT_EQ(Get(u"SpoolDirectory"), u"<none>");
  EXPECT_EQ(Get(u"SpoolDirectoryAll"), u"<none>");

  Put(u"ZARNDirectory", u"C:\\Missing");
  // The answer is 1 although the missing folder is not taken, so the registry check is what shows
  // the refusal.
  EXPECT_EQ(InstApplyBatchDataDirectory(ctx_->printer, section_.c_str()), 1);
  EXPECT_FALSE(DriverRegistryHas(u"_ZARNDirectory"));
  EXPECT_EQ(Get(u"ZARNDirectory"), u"<none>");
  Put(u"ZARNDirectory", u"");
  EXPECT_TRUE(InstApplyBatchDataDirectory(ctx_->printer, section_.c_str()));
  EXPECT_TRUE(DriverRegistryHas(u"_ZARNDirectory"));
}

TEST_F(Batch, ByteLengthsInADoubleByteCodePage) {
  // Lengths are counted in bytes of the ANSI code page, not in characters: under 932 nine two-byte
  // characters make 18 bytes and miss the limit of 16, though they are far fewer than 16
  // characters. The expected text is UTF-8, where each of them takes three bytes.
  ASSERT_EQ(kvp::ProfileSet("ACP", "932"), (DWORD)ERROR_SUCCESS);
  struct Case {
    const char* what;
    const char16_t* owner;
    const char* taken;  // rdmOwnerName afterwards
  } cases[] = {
      {"eight characters of two bytes: 16 bytes", u"\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4",
       "\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4\xe5\xae\xa4"},
      {"nine of them: 18 bytes, refused", u"\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4\u5ba4", "before"},
      {"sixteen single bytes", u"Plotter room 123", "Plotter room 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetString(ctx_, StgFindItem(ctx_, sid::rdmOwnerName), u"before");
    Put(u"SetOwnerID", c.owner);
    InstApplyBatchUserIds(batch_.c_str(), section_.c_str(), ctx_);
    EXPECT_EQ(Text(sid::rdmOwnerName), c.taken);
  }
  // Letters of two bytes are no letters and digits of an identifier.
  StgSetString(ctx_, StgFindItem(ctx_, sid::rdmUserID), u"keep");
  // Three characters and four bytes are short enough for an identifier, so the refusal comes from
  // the kind of character and not from the length.
  Put(u"SetUserID", u"ab\u5ba4");
  InstApplyBatchUserIds(batch_.c_str(), section_.c_str(), ctx_);
  EXPECT_EQ(Text(sid::rdmUserID), "keep");
  kvp::ProfileSet("ACP", "1252");
}

TEST_F(Batch, MachineWideFoldersAndTheClearedUserName) {
  fs::create_directories(Host(u"C:\\Spool"));
  fs::create_directories(Host(u"C:\\Windows\\Data"));
  Put(u"SpoolDirectory", u"%SYSTEMDRIVE%\\Spool");
  Put(u"SpoolDirectoryAll", u"ON");
  EXPECT_TRUE(InstApplySpoolDirectory(batch_.c_str(), section_.c_str(), ctx_));
  EXPECT_EQ(DriverRegistry(u"SpoolDirectory"), u"C:\\Spool");
  EXPECT_EQ(PrinterData(u"SpoolDirectory"), u"");
  // The Windows folder stands for "%SYSTEMROOT%" in the data folder only.
  Put(u"ZARNDirectory", u"%SystemRoot%\\Data");
  EXPECT_TRUE(InstApplyBatchDataDirectory(ctx_->printer, section_.c_str()));
  // The registry gets the expanded path with "\_zarn" added, not the folder as the instruction
  // gave it.
  EXPECT_EQ(DriverRegistry(u"_ZARNDirectory"), u"C:\\Windows\\Data\\_zarn");
  Put(u"SpoolDirectory", u"%SYSTEMROOT%\\Data");
  EXPECT_TRUE(InstApplySpoolDirectory(batch_.c_str(), section_.c_str(), ctx_));
  EXPECT_EQ(DriverRegistry(u"SpoolDirectory"), u"C:\\Spool");

  // An emptied authentication user name is withdrawn from job control (notice 9), not sent.
  Script("KAVJC64", "WithdrawResult=0\n");
  // Job control is opened before the instruction is applied, so that the withdrawal has a session
  // to go through, and closed again before the log is read.
  ASSERT_EQ(UiJcOpen(ctx_), 0u);
  Put(u"SetAuthenticationUserName", u"");
  EXPECT_EQ(InstApplyBatchUserIds(batch_.c_str(), section_.c_str(), ctx_), 1);
  UiJcClose(ctx_);
  // An emptied name sets both USER_SET and USER_CLEARED, since clearing is also an instruction
  // that was met.
  EXPECT_EQ(InstWork(ctx_)->batchAuthBits, INST_BATCH_AUTH_MODE | INST_BATCH_AUTH_USER_SET | INST_BATCH_AUTH_USER_CLEARED);
  std::string log = CallLog("KAVJC64");
  EXPECT_NE(log.find("withdraw 9\n"), std::string::npos) << log;
}

TEST_F(Batch, InstructionsWithoutABundleRecordTheBatch) {
  Put(u"SetOwnerID", u"Ops");
  // The answer is 0 although the owner was applied: no bundle is left to install, so the batch is
  // recorded as done right here.
  EXPECT_EQ(InstApplyBatchInstructions(ctx_), 0);
  EXPECT_EQ(Get(u"BatchInstallDone"), u"1");
  EXPECT_EQ(InstIsBatchInstallDone(ctx_->printer), 1);
  EXPECT_EQ(Text(sid::rdmOwnerName), "Ops");
  EXPECT_EQ(InstApplyBatchInstructions(ctx_), 1);  // consumed: an empty section
}

}  // namespace
