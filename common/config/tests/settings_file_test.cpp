// Settings save/restore files: the full save's layout and its device part, a restore into a second
// printer's context, refused files (another model, locked values) that change nothing, class filters
// of preset, stamp and free-size transfers, secrets kept out of every kind of save, the header
// arithmetic, and a file another program rewrites during its read taken as one state of it.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/ini_text.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "kvplat/file.h"
#include "kvplat/testhooks.h"
#include "settings/setting_ids.h"
#include "settings/tests/platform_queries_fixture.h"
#include "settings/units.h"
#include "kvtest/fixture_answers.h"

using namespace kvcfgtest;

namespace {

class SettingsFiles : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetSwitch("ACP", "1252");
    printer_ = AddPrinter(u"Plotter");
    ctx_ = Make(printer_);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\sets", nullptr));
  }
  void TearDown() override {
    for (SETTING_CONTEXT* c : contexts_) StgReleaseContext(c, STG_RELEASE_FREE);
    MachineTest::TearDown();
  }
  SETTING_CONTEXT* Make(HANDLE printer) {
    SETTING_CONTEXT* c = Context(printer, 0);
    if (c) {
      contexts_.push_back(c);
      StgSetValue(c, sid::rdmLanguageID, 1);  // region "us"
    }
    return c;
  }
  static void SetText(SETTING_CONTEXT* c, WORD id, const WCHAR* text) {
    ITEM_DESC* row = StgFindItem(c, id);
    ASSERT_NE(row, nullptr) << id;
    StgSetString(c, row, text);
  }
  static std::u16string Text(SETTING_CONTEXT* c, WORD id) {
    ITEM_DESC* row = StgFindItem(c, id);
    std::vector<WCHAR> buf(StgTypeLength(row->type) + 2, 0);
    StgGetString(c, row, buf.data());
    return S(buf.data());
  }
  static std::string Store(SETTING_CONTEXT* c) { return std::string((const char*)c->store->bytes, sizeof(SETTING_STORE)); }
  static std::u16string Get(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    WCHAR buf[300];
    CfgIniGetString(section, key, u"<none>", buf, 300, file);
    return S(buf);
  }
  // Writes a settings-file text (lines joined with CR LF) to a machine path.
  static void Put(const std::u16string& path, const std::string& text) { WriteFile(path, text); }

  HANDLE printer_ = nullptr;
  SETTING_CONTEXT* ctx_ = nullptr;
  std::vector<SETTING_CONTEXT*> contexts_;
};

TEST_F(SettingsFiles, FullSaveLayoutAndDevicePart) {
  WriteFile(u"C:\\sets\\a.rsr", "[Other]\r\nx=1\r\n");
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\a.rsr", 0, ctx_), 1);
  std::string text = ReadFile(u"C:\\sets\\a.rsr");
  std::string head = "[" + kvp::ToUtf8(kDriver) + "]\r\nRstVersion=322\r\nRstMachine=104\r\nRstLanguage=1\r\nRstOSKind=";
  EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 200);
  EXPECT_NE(text.find("\r\ndmOrientation="), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nx=1"), std::string::npos);  // other sections stay, after it
  // Settings of the state range and the device block are not in a settings section.
  EXPECT_EQ(text.find("\r\nrdmLock000InfoBitTray="), text.rfind("\r\nrdmLock000InfoBitTray="));
  WCHAR rest[CFG_MAX_PATH];
  CfgMakeDataFilePath(rest, CFG_MAX_PATH, u"kvrest.txt", ctx_);
  std::string device = ReadFile(S(rest));
  EXPECT_EQ(device.rfind("[ZARNPrnSection]", 0), 0u) << device.substr(0, 100);
  EXPECT_NE(device.find("\r\nrdmFontTableNum=0\r\n"), std::string::npos);
  EXPECT_EQ(device.find("rdmServerLogCode="), std::string::npos);
}

// A new settings file on a disk that fills at the n-th write: each failed save answers 0 and leaves no
// file under the name (not one cut short, nor one of the locks alone) and no copy beside it; a save
// that answers 1 left the file whole.
TEST_F(SettingsFiles, ANewFileThatCannotBeWrittenLeavesNothing) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\whole.rsr", 0, ctx_), 1);
  const std::string whole = ReadFile(u"C:\\sets\\whole.rsr");
  int failures = 0;
  bool stored = false;
  for (unsigned n = 1; !stored && n < 100; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(kvtest::Gone(DeleteFileW(u"C:\\out\\new.rsr")));
    kvp::test::FailWriteAt(n);
    const int r = CfgWriteSettingsFile(printer_, u"C:\\out\\new.rsr", 0, ctx_);
    kvp::test::FailWriteAt(0);
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(u"C:\\out\\*", &found);
    std::vector<std::u16string> left;
    if (h != INVALID_HANDLE_VALUE) {
      do left.push_back(found.cFileName);
      while (FindNextFileW(h, &found));
      FindClose(h);
    }
    std::erase_if(left, [](const std::u16string& f) { return f == u"." || f == u".."; });
    if (r == 1) {
      stored = true;
      EXPECT_EQ(left, std::vector<std::u16string>{u"new.rsr"});
      EXPECT_EQ(ReadFile(u"C:\\out\\new.rsr").size(), whole.size());
    } else {
      ++failures;
      EXPECT_TRUE(left.empty()) << kvp::ToUtf8(left.front());
    }
  }
  EXPECT_TRUE(stored);
  EXPECT_GT(failures, 0);
}

// An existing settings file (another section in it) saved again on a disk that fails at the n-th write:
// each failed save answers 0 and leaves the file byte for byte as it was, and nothing beside it; a save
// that answers 1 leaves the new settings with the other section kept. A read-only file is not replaced.
TEST_F(SettingsFiles, AnExistingFileThatCannotBeWrittenIsLeftAsItWas) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  WriteFile(u"C:\\out\\old.rsr", "[Other]\r\nx=1\r\n");
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\out\\old.rsr", 0, ctx_), 1);
  const std::string before = ReadFile(u"C:\\out\\old.rsr");
  StgSetValue(ctx_, sid::dmCopies, 7);
  auto left = [] {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(u"C:\\out\\*", &found);
    if (h != INVALID_HANDLE_VALUE) {
      do names.push_back(found.cFileName);
      while (FindNextFileW(h, &found));
      FindClose(h);
    }
    std::erase_if(names, [](const std::u16string& f) { return f == u"." || f == u".."; });
    return names;
  };
  bool stored = false;
  for (unsigned n = 1; !stored && n < 100; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailWriteAt(n);
    const int r = CfgWriteSettingsFile(printer_, u"C:\\out\\old.rsr", 0, ctx_);
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(left(), std::vector<std::u16string>{u"old.rsr"});
    const std::string now = ReadFile(u"C:\\out\\old.rsr");
    if (r == 1) {
      stored = true;
      EXPECT_NE(now.find("\r\ndmCopies=7\r\n"), std::string::npos);
      EXPECT_NE(now.find("[Other]\r\nx=1"), std::string::npos);
    } else {
      EXPECT_EQ(now, before) << "failed at write " << n;
    }
  }
  EXPECT_TRUE(stored);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\out\\old.rsr", FILE_ATTRIBUTE_READONLY));
  const std::string kept = ReadFile(u"C:\\out\\old.rsr");
  StgSetValue(ctx_, sid::dmCopies, 3);
  EXPECT_EQ(CfgWriteSettingsFile(printer_, u"C:\\out\\old.rsr", 0, ctx_), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFile(u"C:\\out\\old.rsr"), kept);
  EXPECT_EQ(left(), std::vector<std::u16string>{u"old.rsr"});
}

// A save into a copy its caller set aside (a conversion's) writes that copy itself: the bytes a save of the
// file renamed over it would leave, with fewer writes (no copy of the copy, no rename back), and nothing
// made beside it. A read-only copy is refused as a read-only file is.
TEST_F(SettingsFiles, ASaveIntoACopyAsideWritesTheCopyItself) {
  const std::string other = "[Other]\r\nx=1\r\n";
  StgSetValue(ctx_, sid::dmCopies, 5);
  struct Way {
    const char* name;
    const WCHAR* path;
    int (*save)(HANDLE, const WCHAR*, DWORD, SETTING_CONTEXT*);
  } ways[] = {{"a save of the file", u"C:\\sets\\whole.rsr", CfgWriteSettingsFile},
              {"a save into a copy aside", u"C:\\sets\\.copy.rsr", CfgWriteSettingsFileAside}};
  std::string bytes[2];
  unsigned writes[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ways[i].name);
    WriteFile(ways[i].path, other);
    kvp::test::FailWriteAt(0);
    ASSERT_EQ(ways[i].save(printer_, ways[i].path, 0, ctx_), 1);
    writes[i] = kvp::test::WriteCount();
    bytes[i] = ReadFile(ways[i].path);
  }
  EXPECT_EQ(bytes[1], bytes[0]);
  EXPECT_NE(bytes[1].find("\r\ndmCopies=5\r\n"), std::string::npos);
  EXPECT_LT(writes[1], writes[0]);
  WIN32_FIND_DATAW found{};
  int files = 0;
  HANDLE h = FindFirstFileW(u"C:\\sets\\*", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do files += found.cFileName[0] != u'.' || (found.cFileName[1] && found.cFileName[1] != u'.');
  while (FindNextFileW(h, &found));
  FindClose(h);
  EXPECT_EQ(files, 2);

  ASSERT_TRUE(SetFileAttributesW(u"C:\\sets\\.copy.rsr", FILE_ATTRIBUTE_READONLY));
  StgSetValue(ctx_, sid::dmCopies, 3);
  EXPECT_EQ(CfgWriteSettingsFileAside(printer_, u"C:\\sets\\.copy.rsr", 0, ctx_), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFile(u"C:\\sets\\.copy.rsr"), bytes[1]);
}

TEST_F(SettingsFiles, AFailedDevicePartWriteIsReportedAndLeavesTheOldPart) {
  WCHAR rest[CFG_MAX_PATH];
  CfgMakeDataFilePath(rest, CFG_MAX_PATH, u"kvrest.txt", ctx_);
  const DWORD flags = CFG_TRANSFER_WRITE | CFG_TRANSFER_RESTORE_FILE;
  ASSERT_EQ(CfgSaveRestoreFile(nullptr, flags, ctx_), 1);
  const std::string before = ReadFile(S(rest));
  ASSERT_FALSE(before.empty());
  kvp::test::FailWriteAt(1);
  EXPECT_EQ(CfgSaveRestoreFile(nullptr, flags, ctx_), 0);
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(ReadFile(S(rest)), before);
  EXPECT_EQ(CfgSaveRestoreFile(nullptr, flags, ctx_), 1);
}

TEST_F(SettingsFiles, RestoreIntoASecondPrinterReproducesTheSettings) {
  StgSetValue(ctx_, sid::dmOrientation, 2);
  StgSetValue(ctx_, sid::dmCopies, 7);
  StgSetOptionValue(ctx_, sid::rdmFuncSelectNup, 1);
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);

  HANDLE second = AddPrinter(u"Second");
  SETTING_CONTEXT* other = Make(second);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(StgGetValue(other, sid::dmOrientation, nullptr), 2u);
  EXPECT_EQ(CfgReadSettingsFile(second, u"C:\\sets\\full.rsr", 0, other), 1);
  EXPECT_EQ(StgGetLastError(other), CFG_FILE_OK);
  for (WORD id : {sid::dmOrientation, sid::dmCopies, sid::rdmFuncSelectNup, sid::dmPaperSize, sid::dmColor}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StgGetValue(other, id, nullptr), StgGetValue(ctx_, id, nullptr));
  }
  EXPECT_EQ((uint8_t)StgGetValue(other, sid::rdmPresetNo, nullptr), 255u);
  // The printer name is the context's own again.
  EXPECT_EQ(S(CfgGetPrinterName(other)), u"Second");
}

TEST_F(SettingsFiles, SpecialsAreKeptByAFullRestore) {
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  std::string text = ReadFile(u"C:\\sets\\full.rsr");
  text += "";
  // A file that carries other function rights does not grant them.
  size_t at = text.find("\r\n", text.find("RstOSKind="));
  text.insert(at + 2, "wdmSpecial1=77\r\n");
  WriteFile(u"C:\\sets\\full.rsr", text);
  StgSetValue(ctx_, sid::wdmSpecial1, 3);
  CfgReadSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmSpecial1, nullptr), 3u);
}

TEST_F(SettingsFiles, RefusedFilesChangeNothing) {
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  std::string good = ReadFile(u"C:\\sets\\full.rsr");
  StgSetValue(ctx_, sid::dmOrientation, 2);
  StgSetValue(ctx_, sid::dmCopies, 9);
  struct Case {
    const char* what;
    std::string from, to;
    DWORD code;
  } cases[] = {
      {"another model", "RstMachine=104", "RstMachine=105", CFG_FILE_HEADER_MISMATCH},
      {"another language", "RstLanguage=1", "RstLanguage=2", CFG_FILE_HEADER_MISMATCH},
      {"another major version", "RstVersion=322", "RstVersion=421", CFG_FILE_HEADER_MISMATCH},
      // A file whose header is not whole is damaged, not another printer's.
      {"no version", "RstVersion=322", "Rst=322", CFG_FILE_DAMAGED},
      // A value the printer cannot take is refused, never put in another's place: beyond its setting's
      // width, or no number at all.
      {"a paper size beyond its width", "\r\ndmPaperSize=", "\r\ndmPaperSize=99999\r\nx=", CFG_FILE_VALUE_REFUSED},
      {"letters for the copies", "\r\ndmCopies=", "\r\ndmCopies=two\r\nx=", CFG_FILE_VALUE_REFUSED},
      // A file cut short holds fewer keys than its writer counted.
      {"cut after its first half", "", "", CFG_FILE_CUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    if (c.from.empty()) text.resize(text.size() / 2);
    else text.replace(text.find(c.from), c.from.size(), c.to);
    WriteFile(u"C:\\sets\\bad.rsr", text);
    std::string before = Store(ctx_);
    EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\bad.rsr", 0, ctx_), 0);
    EXPECT_EQ(StgGetLastError(ctx_), c.code);
    EXPECT_EQ(Store(ctx_) == before, true);
    if (c.code == CFG_FILE_VALUE_REFUSED) {
      EXPECT_EQ(CfgRefusedSetting(ctx_), kvp::FromUtf8(c.to.substr(2, c.to.find('\r', 2) - 2)));
    }
  }
  // The file as written reads whole, its count of keys with it.
  EXPECT_NE(good.find("\r\nRstKeyCount="), std::string::npos);
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  EXPECT_EQ(StgGetLastError(ctx_), DWORD(CFG_FILE_OK));
  // A file that is not there reads nothing either, and is not made: it is not there, not another
  // printer's.
  std::string before = Store(ctx_);
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\none.rsr", 0, ctx_), 0);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_UNREADABLE);
  EXPECT_TRUE(Store(ctx_) == before);
  EXPECT_FALSE(CfgFileExists(u"C:\\sets\\none.rsr"));
  // A relative path is refused before anything is read.
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"sets\\full.rsr", 0, ctx_), 0);
  EXPECT_TRUE(Store(ctx_) == before);
}

// A quality file of an older layout is rebuilt from its counterpart in the common data folder and read
// as rebuilt. A rebuild that fails at any of its writes leaves the file as it was and answers 0 with its
// cause.
TEST_F(SettingsFiles, AnOldQualityFileIsReadAsRebuiltOrItsFailedRebuildAnswered) {
  const std::u16string file = u"C:\\_zarn\\q.rsr";
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), CFG_TRANSFER_QUALITY, ctx_), 1);
  std::string old = ReadFile(file);
  WCHAR rsq[CFG_MAX_PATH] = {};
  ASSERT_TRUE(CfgMakeRsqPath(rsq, file.c_str(), CFG_MAX_PATH, ctx_));
  WriteFile(S(rsq), old);
  ASSERT_NE(old.find("RstVersion=322"), std::string::npos) << old;
  old.replace(old.find("RstVersion=322"), 14, "RstVersion=210");
  WriteFile(file, old);
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(CfgReadSettingsFile(printer_, file.c_str(), CFG_TRANSFER_QUALITY, ctx_), 1);
  const unsigned writes = kvp::test::WriteCount();
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_OK);
  EXPECT_NE(ReadFile(file).find("RstVersion=322"), std::string::npos);
  ASSERT_GT(writes, 0u);
  for (unsigned n = 1; n <= writes; ++n) {
    SCOPED_TRACE("failed at write " + std::to_string(n));
    WriteFile(file, old);
    kvp::test::FailWriteAt(n);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CfgReadSettingsFile(printer_, file.c_str(), CFG_TRANSFER_QUALITY, ctx_), 0);
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(ReadFile(file), old);
  }
}

TEST_F(SettingsFiles, AnOlderMinorVersionIsTakenAndAStrictCheckRefusesIt) {
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  std::string text = ReadFile(u"C:\\sets\\full.rsr");
  text.replace(text.find("RstVersion=322"), 14, "RstVersion=310");
  WriteFile(u"C:\\sets\\old.rsr", text);
  StgSetValue(ctx_, sid::dmOrientation, 2);
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\old.rsr", 0, ctx_), 1);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_OK);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmOrientation, nullptr), 1u);
  std::u16string section = kDriver;
  EXPECT_EQ(CfgCheckRstHeader(u"C:\\sets\\old.rsr", section.c_str(), CFG_TRANSFER_READ, ctx_, nullptr, nullptr, 1), 1);
  EXPECT_EQ(CfgCheckRstHeader(u"C:\\sets\\old.rsr", section.c_str(), CFG_TRANSFER_READ, ctx_, nullptr, nullptr, 0), 0);
  EXPECT_EQ(CfgCheckRstHeader(u"C:\\sets\\full.rsr", section.c_str(), CFG_TRANSFER_READ, ctx_, nullptr, nullptr, 0), 1);
}

TEST_F(SettingsFiles, MajorVersions) {
  struct Case {
    DWORD a, b;
    int same;
  } cases[] = {{322, 300, 1}, {322, 399, 1}, {322, 400, 0}, {322, 299, 0}, {0x10000 + 322, 322, 1}, {0, 99, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    EXPECT_EQ(CfgSameMajorVersion(c.a, c.b), c.same);
  }
}

TEST_F(SettingsFiles, LockedValuesThatDifferRefuseTheFile) {
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  std::string text = ReadFile(u"C:\\sets\\full.rsr");
  size_t at = text.find("\r\ndmDefaultSource=");
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find("\r\n", at + 2);
  DWORD tray = (DWORD)StgGetValue(ctx_, sid::dmDefaultSource, nullptr);
  text.replace(at, end - at, "\r\ndmDefaultSource=" + std::to_string(tray + 1));
  text.replace(text.find("dmCopies="), 9, "dmCopies=5\r\nx=");
  WriteFile(u"C:\\sets\\other-tray.rsr", text);

  StgSetValue(ctx_, sid::rdmLock000InfoBitTray, 1);
  std::string before = Store(ctx_);
  EXPECT_EQ(CfgTransferSettingsFile(printer_, u"C:\\sets\\other-tray.rsr", CFG_TRANSFER_READ, ctx_), 0);
  // The default section's read goes the same way (its section is the driver name here).
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\other-tray.rsr", 0, ctx_), 0);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_LOCKED);
  EXPECT_TRUE(Store(ctx_) == before);
  // The lock test tests the values the read takes: a file another program rewrites into one of the locked
  // value once its text is loaded is refused all the same, not read as it was past a test of it as it is.
  const std::string locked = text;
  // (Its first read is the look for the driver's section.)
  kvp::test::AtRead(2, [&] {
    WriteFile(u"C:\\sets\\other-tray.rsr", ReadFile(u"C:\\sets\\full.rsr"));
    kvp::test::NoteOutsideChange();
  });
  EXPECT_EQ(CfgReadSettingsFile(printer_, u"C:\\sets\\other-tray.rsr", 0, ctx_), 0);
  kvp::test::AtRead(0, nullptr);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_LOCKED);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmDefaultSource, nullptr), tray);
  WriteFile(u"C:\\sets\\other-tray.rsr", locked);
  // Without the lock the same file is read.
  StgSetValue(ctx_, sid::rdmLock000InfoBitTray, 0);
  CfgReadSettingsFile(printer_, u"C:\\sets\\other-tray.rsr", 0, ctx_);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_OK);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), 5u);
}

TEST_F(SettingsFiles, SecretsAreNeverSaved) {
  SetText(ctx_, sid::rdmJOBPassword, u"jobsecret");
  SetText(ctx_, sid::rdmStoredPassword, u"storedsecret");
  SetText(ctx_, sid::rdmSavePrintPassword, u"savesecret");
  SetText(ctx_, sid::rdmPrintAndSavePassword, u"pssecret");
  SetText(ctx_, 608, u"pausefile");
  SetText(ctx_, sid::wdmAuthenticationPassword, u"authsecret");
  for (DWORD flags : {0u, 2u, 4u, 0x20004u, 0x8000u, 0x8002u, 0x10000u}) {
    SCOPED_TRACE(flags);
    std::u16string path = u"C:\\sets\\s" + kvp::FromUtf8(std::to_string(flags)) + u".rsr";
    ASSERT_EQ(CfgWriteSettingsFile(printer_, path.c_str(), flags, ctx_), 1);
    std::string text = ReadFile(path);
    ASSERT_NE(text.find("RstVersion="), std::string::npos);
    for (const char* secret : {"jobsecret", "storedsecret", "savesecret", "pssecret", "pausefile", "authsecret",
                               "rdmDiskSpace="})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SettingsFiles, PresetStampAndFreeSizeReadsTakeOnlyTheirClass) {
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\p.rsr", 4, ctx_), 1);
  std::string text = ReadFile(u"C:\\sets\\p.rsr");
  EXPECT_EQ(text.rfind("[Plotter]\r\nRstVersion=322\r\n", 0), 0u) << text.substr(0, 80);
  // Change one layout-class setting and one that is not of the class in the file.
  text.replace(text.find("dmDefaultSource="), 16, "dmDefaultSource=259\r\nx=");
  text.replace(text.find("dmCopies="), 9, "dmCopies=42\r\ny=");
  WriteFile(u"C:\\sets\\p.rsr", text);
  DWORD copies = (DWORD)StgGetValue(ctx_, sid::dmCopies, nullptr);
  CfgReadSettingsFile(printer_, u"C:\\sets\\p.rsr", CFG_TRANSFER_FULL | CFG_TRANSFER_PRESET, ctx_);
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_OK);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmDefaultSource, nullptr), 259u);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), copies);

  // A free-size input slot moves exactly its five settings and the version.
  ASSERT_EQ(CfgTransferSettingsFile(printer_, u"C:\\sets\\fs.rsr", CFG_TRANSFER_WRITE | CFG_TRANSFER_FREE_SIZE, ctx_), 1);
  std::string fs = ReadFile(u"C:\\sets\\fs.rsr");
  std::vector<std::string> keys;
  for (size_t p = fs.find("\r\n"); p != std::string::npos && p + 2 < fs.size(); p = fs.find("\r\n", p + 2))
    keys.push_back(fs.substr(p + 2, fs.find('=', p + 2) - p - 2));
  EXPECT_EQ(keys, (std::vector<std::string>{"RstVersion", "wdmFreeSizeName", "wdmFreeSizeWidth", "wdmFreeSizeLength",
                                            "wdmFreeSizeTray", "wdmFreeSizeOrient"}));

  // A stamp read makes the line pitch (1022) a watermark-class member and takes it.
  ASSERT_EQ(CfgTransferSettingsFile(printer_, u"C:\\sets\\st.rsr", CFG_TRANSFER_WRITE | CFG_TRANSFER_STAMP, ctx_), 1);
  std::string st = ReadFile(u"C:\\sets\\st.rsr");
  ASSERT_NE(st.find("wdmWmLinePitch="), std::string::npos);
  EXPECT_EQ(st.find("dmCopies="), std::string::npos);
  EXPECT_EQ(text.find("wdmWmLinePitch="), std::string::npos);  // never in other files
  st.replace(st.find("wdmWmLinePitch="), 15, "wdmWmLinePitch=17\r\nx=");
  st += "dmCopies=44\r\n";
  WriteFile(u"C:\\sets\\st.rsr", st);
  copies = (DWORD)StgGetValue(ctx_, sid::dmCopies, nullptr);
  EXPECT_TRUE(CfgTransferSettingsFile(printer_, u"C:\\sets\\st.rsr", CFG_TRANSFER_READ | CFG_TRANSFER_STAMP, ctx_));
  EXPECT_EQ(StgGetValue(ctx_, 1022, nullptr), 17u);
  EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), copies);
}

TEST_F(SettingsFiles, IdFilters) {
  struct Case {
    WORD id;
    bool transferable, savable, restorable, device, lockSet;
  } cases[] = {
      {0, false, true, true, false, false},          {7, true, true, true, false, false},
      {207, true, false, false, false, false},        {681, true, false, true, false, false},
      {683, true, false, false, false, false},        {1113, false, true, true, false, false},
      {1116, false, true, true, false, false},        {1117, true, true, true, false, false},
      {10011, true, true, false, false, false},       {10012, true, true, false, true, false},
      {10354, true, true, false, false, false},       {10386, true, true, false, true, true},
      {10434, true, true, false, true, true},         {10417, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CfgIsTransferableSetting(c.id), c.transferable);
    EXPECT_EQ(CfgIsSavableSetting(c.id), c.savable);
    if (c.id) {
      EXPECT_EQ(CfgIsRestorableSetting(c.id), c.restorable);
    }
    EXPECT_EQ(CfgIsDeviceWorkId(c.id), c.device);
    EXPECT_EQ(CfgIsLockSetSetting(c.id), c.lockSet);
  }
  EXPECT_FALSE(CfgIsRestoreFileSetting(3));
  EXPECT_TRUE(CfgIsRestoreFileSetting(6));
  EXPECT_FALSE(CfgIsNotNoticeSetting(531));
  EXPECT_FALSE(CfgIsCustomMediaId(ctx_, 1500));  // custom media is off in this model
}

TEST_F(SettingsFiles, LockSetOfAFullSave) {
  StgSetValue(ctx_, sid::rdmLock000InfoBitDuplex, 1);
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 2, ctx_), 1);
  std::u16string section = kDriver;
  EXPECT_EQ(Get(u"C:\\sets\\full.rsr", section.c_str(), u"rdmLockInfoLockInfo"), u"1");
  EXPECT_EQ(Get(u"C:\\sets\\full.rsr", section.c_str(), u"rdmLock000InfoBitDuplex"), u"1");
  EXPECT_EQ(Get(u"C:\\sets\\full.rsr", section.c_str(), u"rdmPrnFuncAuthenticationMode"), u"0");
  // A preset save carries no lock set.
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\p.rsr", 4, ctx_), 1);
  EXPECT_EQ(Get(u"C:\\sets\\p.rsr", u"Plotter", u"rdmLockInfoLockInfo"), u"<none>");
}

// A full restore takes the authentication modes from the reading its settings came from: a file another
// program rewrites before any one of the restore's reads of stored files is restored as it was or as it is
// after the change, never the settings of one and the modes of the other.
TEST_F(SettingsFiles, AFullRestoreTakesItsAuthenticationModesFromItsOwnReading) {
  const std::u16string file = u"C:\\sets\\auth.rsr";
  ASSERT_TRUE(BidiWriteFlagValue(printer_, 0, ctx_));  // printer data takes the modes
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  std::string mine = ReadFile(file);
  ASSERT_NE(mine.find("\r\nrdmPrnFuncAuthenticationMode=0\r\n"), std::string::npos);
  ASSERT_NE(mine.find("\r\ndmCopies="), std::string::npos);
  mine.replace(mine.find("\r\ndmCopies=") + 11, 0, "5\r\nx=");
  std::string others = mine;
  others.replace(others.find("\r\ndmCopies=5") + 11, 1, "16");
  others.replace(others.find("\r\nrdmPrnFuncAuthenticationMode=0"), 32, "\r\nrdmPrnFuncAuthenticationMode=1");
  auto restore = [&] {
    StgSetValue(ctx_, sid::dmCopies, 1);
    StgSetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, 1);
    return CfgReadSettingsFile(printer_, file.c_str(), 0, ctx_);
  };
  WriteFile(file, mine);
  kvp::test::AtRead(1u << 30, [] {});
  ASSERT_EQ(restore(), 1);
  const unsigned reads = kvp::test::ReadCount();
  kvp::test::AtRead(0, nullptr);
  ASSERT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), 5u);
  ASSERT_EQ(StgGetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, nullptr), 0u) << "the modes are not restored";
  for (unsigned n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("rewritten before read " + std::to_string(n) + " of " + std::to_string(reads));
    WriteFile(file, mine);
    kvp::test::AtRead(n, [&] {
      WriteFile(file, others);
      kvp::test::NoteOutsideChange();
    });
    EXPECT_EQ(restore(), 1);
    kvp::test::AtRead(0, nullptr);
    const uint64_t copies = StgGetValue(ctx_, sid::dmCopies, nullptr);
    EXPECT_TRUE(copies == 5u || copies == 16u) << copies;
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrnFuncAuthenticationMode, nullptr), copies == 5u ? 0u : 1u)
        << "the settings of one state of the file, the authentication mode of another";
  }
}

TEST_F(SettingsFiles, CustomMediaTypesAreSetAsideAndPutBack) {
  EXPECT_EQ(CfgSetAsideCustomMediaTypes(ctx_), 1);
  EXPECT_NE(ctx_->work->asideMediaTypes, nullptr);
  CfgRestoreCustomMediaTypes(ctx_);
  EXPECT_EQ(ctx_->work->asideMediaTypes, nullptr);
  StgSetValue(ctx_, sid::rdmCoverMediaType, 1030);
  DWORD option = StgGetOptionValue(ctx_, sid::rdmCoverMediaType, nullptr);
  if (option >= 1025 && option <= 1040) {
    ASSERT_EQ(CfgSetAsideCustomMediaTypes(ctx_), 1);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmCoverMediaType, nullptr), 1u);
    CfgRestoreCustomMediaTypes(ctx_);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmCoverMediaType, nullptr), option);
  }
}

// A full restore of a file another program rewrites at any one of the restore's reads of stored files
// answers as the file as it was, or as it is after the change, read alone: the section it chooses (the
// driver's own, or the printer's), the damage and header tests and the settings all of one state.
TEST_F(SettingsFiles, AFullRestoreOfAFileRewrittenDuringItIsOneStateOfIt) {
  const std::u16string file = u"C:\\sets\\one.rsr";
  StgSetValue(ctx_, sid::rdmBrightness, 3);
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  const std::string saved = ReadFile(file);
  const std::string head = "[" + kvp::ToUtf8(kDriver) + "]";
  ASSERT_EQ(saved.compare(0, head.size(), head), 0);
  auto edit = [&](const std::string& header, const std::string& brightness, bool utf16) {
    std::string text = header + saved.substr(head.size());
    text.replace(text.find("\r\nrdmBrightness=3\r\n"), 19, "\r\nrdmBrightness=" + brightness + "\r\n");
    if (!utf16) return text;
    std::string wide = "\xFF\xFE";
    for (char c : text) wide += {c, '\0'};
    return wide;
  };
  struct Row {
    const char* what;
    std::string before, after;
  };
  const Row rows[] = {
      // The driver's own section, then the printer's: the section is chosen in the file it is read from.
      {"driver's section, then printer's", edit(head, "4", false), edit("[Plotter]", "17", false)},
      // Another printer's text, then a UTF-16 file of this printer: the damage test and the section's keys
      // are of the same bytes.
      {"another's text, then UTF-16", edit("[Another]", "5", false), edit("[Plotter]", "17", true)},
  };
  struct Outcome {
    int result;
    DWORD code;
    uint64_t brightness;
    bool operator==(const Outcome&) const = default;
  };
  auto restore = [&] {
    StgSetValue(ctx_, sid::rdmBrightness, 1);
    const int r = CfgReadSettingsFile(printer_, file.c_str(), 0, ctx_);
    return Outcome{r, StgGetLastError(ctx_), StgGetValue(ctx_, sid::rdmBrightness, nullptr)};
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(file, row.after);
    const Outcome after = restore();
    WriteFile(file, row.before);
    kvp::test::AtRead(1u << 30, [] {});
    const Outcome before = restore();
    const unsigned reads = kvp::test::ReadCount();
    kvp::test::AtRead(0, nullptr);
    for (unsigned n = 1; n <= reads + 1; ++n) {
      SCOPED_TRACE("rewritten before read " + std::to_string(n) + " of " + std::to_string(reads));
      WriteFile(file, row.before);
      kvp::test::AtRead(n, [&] {
        WriteFile(file, row.after);
        kvp::test::NoteOutsideChange();
      });
      const Outcome got = restore();
      kvp::test::AtRead(0, nullptr);
      EXPECT_TRUE(got == before || got == after)
          << got.result << " " << got.code << " " << got.brightness << "; as it was: " << before.result << " "
          << before.code << " " << before.brightness << "; as rewritten: " << after.result << " " << after.code
          << " " << after.brightness;
    }
  }
}

}  // namespace

// A UTF-16 settings file (one the text reader does not read) rewritten by another program before any one of
// a read's reads of stored files, here into another printer's file with another value: the read takes the
// file as it was before the change or as it is after it, never the header of one and a setting of the other.
TEST_F(SettingsFiles, AUtf16FileRewrittenDuringItsReadIsReadAsOneStateOfIt) {
  const std::u16string file = u"C:\\sets\\q16.rsr";
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), CFG_TRANSFER_QUALITY, ctx_), 1);
  const std::string ansi = ReadFile(file);
  auto utf16 = [&](std::initializer_list<std::pair<std::string, std::string>> changes) {
    std::string text = ansi;
    for (const auto& [from, to] : changes) {
      EXPECT_NE(text.find(from), std::string::npos) << from;
      if (text.find(from) != std::string::npos) text.replace(text.find(from), from.size(), to);
    }
    std::string wide = "\xFF\xFE";
    for (char c : text) wide += {c, '\0'};
    return wide;
  };
  const std::string mine = utf16({{"\r\nrdmBrightness=0\r\n", "\r\nrdmBrightness=3\r\n"}});
  const std::string others = utf16({{"RstMachine=104", "RstMachine=105"},
                                    {"\r\nrdmBrightness=0\r\n", "\r\nrdmBrightness=17\r\n"}});
  auto read = [&] {
    StgSetValue(ctx_, sid::rdmBrightness, 1);
    return CfgReadSettingsFile(printer_, file.c_str(), CFG_TRANSFER_QUALITY, ctx_);
  };
  // Untouched, the file reads whole; rewritten first, it is another printer's.
  WriteFile(file, mine);
  kvp::test::AtRead(1u << 30, [] {});
  ASSERT_EQ(read(), 1);
  const unsigned reads = kvp::test::ReadCount();
  kvp::test::AtRead(0, nullptr);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmBrightness, nullptr), 3u);
  for (unsigned n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("rewritten before read " + std::to_string(n) + " of " + std::to_string(reads));
    WriteFile(file, mine);
    kvp::test::AtRead(n, [&] {
      WriteFile(file, others);
      kvp::test::NoteOutsideChange();
    });
    const int r = read();
    kvp::test::AtRead(0, nullptr);
    const uint64_t brightness = StgGetValue(ctx_, sid::rdmBrightness, nullptr);
    if (r) {
      EXPECT_EQ(brightness, 3u) << "the header of the file as it was, a setting of it as rewritten";
    } else {
      EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_HEADER_MISMATCH);
      EXPECT_EQ(brightness, 1u);
    }
  }
}

namespace {

// The bytes of a UTF-16 file (its mark first) of an ASCII text.
std::string Utf16Of(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (char c : text) wide += {c, '\0'};
  return wide;
}

}  // namespace

// A full restore of a UTF-16 settings file gives what its ANSI twin gives: the same settings when whole, the
// same refusal when it is another printer's or damaged.
TEST_F(SettingsFiles, AUtf16FileIsFullyRestoredAsItsAnsiTwin) {
  StgSetValue(ctx_, sid::dmOrientation, 2);
  StgSetValue(ctx_, sid::dmCopies, 7);
  StgSetValue(ctx_, sid::rdmBrightness, 3);
  ASSERT_EQ(CfgWriteSettingsFile(printer_, u"C:\\sets\\full.rsr", 0, ctx_), 1);
  const std::string good = ReadFile(u"C:\\sets\\full.rsr");
  struct Row {
    const char* what;
    std::string from, to;
    DWORD code;
  } rows[] = {
      {"whole", "", "", CFG_FILE_OK},
      {"another model", "RstMachine=104", "RstMachine=105", CFG_FILE_HEADER_MISMATCH},
      {"another printer's", kvp::ToUtf8(kDriver), "Someone", CFG_FILE_HEADER_MISMATCH},
      {"no header", "RstVersion=322", "Rst=322", CFG_FILE_DAMAGED},
      {"cut after its first half", "", "", CFG_FILE_CUT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string text = good;
    if (row.code == CFG_FILE_CUT) text.resize(text.rfind("\r\n", text.size() / 2) + 2);
    else if (!row.from.empty()) text.replace(text.find(row.from), row.from.size(), row.to);
    // Another printer's section beside it, as files moved between machines have.
    text += "[Another]\r\nx=1\r\n";
    struct Outcome {
      int result;
      DWORD code;
      std::string store;
    };
    auto restore = [&](const std::string& bytes) {
      WriteFile(u"C:\\sets\\twin.rsr", bytes);
      SETTING_CONTEXT* c = Make(printer_);
      EXPECT_NE(c, nullptr);
      if (!c) return Outcome{};
      const int r = CfgReadSettingsFile(printer_, u"C:\\sets\\twin.rsr", 0, c);
      return Outcome{r, StgGetLastError(c), Store(c)};
    };
    const Outcome ansi = restore(text);
    const Outcome wide = restore(Utf16Of(text));
    EXPECT_EQ(ansi.code, row.code);
    EXPECT_EQ(wide.code, ansi.code);
    EXPECT_EQ(wide.result, ansi.result);
    EXPECT_TRUE(wide.store == ansi.store);
  }
}

// A section put into a UTF-16 file goes in as UTF-16 text: the file stays one every reader reads whole, with
// the new section and every other section as it was. A full save into such a file reads back.
TEST_F(SettingsFiles, ASectionReplacedInAUtf16FileLeavesAWholeUtf16File) {
  const std::u16string file = u"C:\\sets\\w.rsr";
  WriteFile(file, Utf16Of("[First]\r\na=1\r\n[Plotter]\r\nold=1\r\nkept=2\r\n[Last]\r\nz=3"));
  const std::string section = "[Plotter]\r\nnew=5\r\n";
  ASSERT_EQ(CfgIniFileReplaceSection(ctx_, file.c_str(), u"Plotter", section.data(), DWORD(section.size())), 1);
  EXPECT_EQ(ReadFile(file), Utf16Of("[Plotter]\r\nnew=5\r\n[First]\r\na=1\r\n[Last]\r\nz=3"));

  StgSetValue(ctx_, sid::dmCopies, 9);
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  const std::string saved = ReadFile(file);
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");
  for (size_t i = 3; i < saved.size(); i += 2) ASSERT_EQ(saved[i], '\0') << "an ANSI byte at " << i;
  EXPECT_EQ(Get(file.c_str(), u"First", u"a"), u"1");
  EXPECT_EQ(Get(file.c_str(), u"Plotter", u"new"), u"5");
  EXPECT_EQ(Get(file.c_str(), u"Last", u"z"), u"3");
  EXPECT_EQ(Get(file.c_str(), kDriver, u"dmCopies"), u"9");
  StgSetValue(ctx_, sid::dmCopies, 1);
  EXPECT_EQ(CfgReadSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  EXPECT_EQ(StgGetLastError(ctx_), DWORD(CFG_FILE_OK));
  EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), 9u);
}

// Another program, which takes none of the driver's locks, changes the file (a read-only mark in the saved
// section, a value in another printer's section) before any one of a save's reads: its change and the save's
// own are both in the file afterwards. A file that changes at every read is refused, its last change kept.
TEST_F(SettingsFiles, AnotherProgramsChangeDuringASaveSurvivesIt) {
  const std::u16string file = u"C:\\sets\\shared.rsr";
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  const std::string base = ReadFile(file) + "[Another]\r\nv=1\r\n";
  const std::string head = "[" + kvp::ToUtf8(kDriver) + "]\r\n";
  ASSERT_EQ(base.compare(0, head.size(), head), 0);
  bool changed = false;
  auto change = [&] {
    std::string text = ReadFile(file);
    text.insert(text.find("\r\n") + 2, "Readonly=1\r\n");
    text.replace(text.find("[Another]\r\nv=1"), 14, "[Another]\r\nv=2");
    WriteFile(file, text);
    kvp::test::NoteOutsideChange();
    changed = true;
  };
  WriteFile(file, base);
  kvp::test::AtRead(1u << 30, [] {});
  ASSERT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
  const unsigned reads = kvp::test::ReadCount();
  kvp::test::AtRead(0, nullptr);
  ASSERT_GT(reads, 0u);
  for (unsigned n = 1; n <= reads; ++n) {
    SCOPED_TRACE("changed before read " + std::to_string(n) + " of " + std::to_string(reads));
    WriteFile(file, base);
    changed = false;
    const std::u16string copies = kvp::FromUtf8(std::to_string(10 + n));
    StgSetValue(ctx_, sid::dmCopies, 10 + n);
    kvp::test::AtRead(n, change);
    EXPECT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 1);
    kvp::test::AtRead(0, nullptr);
    EXPECT_EQ(Get(file.c_str(), kDriver, u"dmCopies"), copies);
    if (!changed) continue;
    EXPECT_EQ(Get(file.c_str(), kDriver, u"Readonly"), u"1");
    EXPECT_EQ(Get(file.c_str(), u"Another", u"v"), u"2");
  }

  // Changed at every read: the save is made again a few times, then refused, and the file holds the other
  // program's last change.
  WriteFile(file, base);
  int v = 1;
  std::function<void()> keepChanging = [&] {
    std::string text = ReadFile(file);
    const size_t at = text.find("[Another]\r\nv=") + 13;
    text.replace(at, text.find("\r\n", at) - at, std::to_string(++v));
    WriteFile(file, text);
    kvp::test::NoteOutsideChange();
    kvp::test::AtRead(1, keepChanging);
  };
  kvp::test::AtRead(1, keepChanging);
  StgSetValue(ctx_, sid::dmCopies, 99);
  EXPECT_EQ(CfgWriteSettingsFile(printer_, file.c_str(), 0, ctx_), 0);
  EXPECT_EQ(StgGetLastError(ctx_), DWORD(ERROR_SHARING_VIOLATION));
  kvp::test::AtRead(0, nullptr);
  EXPECT_EQ(Get(file.c_str(), u"Another", u"v"), kvp::FromUtf8(std::to_string(v)));
  EXPECT_NE(Get(file.c_str(), kDriver, u"dmCopies"), u"99");
}
