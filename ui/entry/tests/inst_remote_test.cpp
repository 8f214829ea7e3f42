// Remote configuration through the status service against the scripted configuration library: a printer
// of the same name on server "\\PLOTSRV" of this machine, whose files lie in its share "C$".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "inst_data_folder.h"
#include "inst_install_state.h"
#include "inst_setup.h"
#include "inst_remote.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "settings/model_tables.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"
#include "ui_frame.h"
#include "kvplat/drvcontract.h"
#include "settings/store.h"
#include "ui_convert.h"
#include "ui_workers.h"
#include "ui_paths.h"
#include "ui_remote.h"
#include "ui_user_code.h"

using namespace uitest;

namespace {

namespace fs = std::filesystem;

class RemoteConfig : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    // A terminal server with the maker's status service.
    ASSERT_EQ(kvp::ProfileSet("TerminalServer", "1"), (DWORD)ERROR_SUCCESS);
    StgResetPlatformQueryCaches();
    ASSERT_EQ(kvsetup::InstallStatusService(KV_MODULE_DIR), (DWORD)ERROR_SUCCESS);
    CompanionPrinterTest::SetUp();
    // The printer's data folder, as its set-up leaves it: the fetch writes its marks into the driver INI
    // there.
    ASSERT_TRUE(InstCreateDataFolder(printer_));
    PRINTER_INFO_2W pi{};
    std::u16string name = name_, driver = kvsetup::kModelDriverName;
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    // The server's printer keeps a DEVMODE of this driver.
    std::vector<BYTE> dm = StoreDevmode(ctx_);
    pi.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    HANDLE h = AddPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV"), 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
    // The server's files: its bidi INI and driver INI where the service keeps them, and a preset file.
    Server("_zarn\\kvbidi.ini", "[UI plotter]\r\nBidiFlag=1\r\n");
    Server("_zarn\\kvdrvset.ini",
           "[UI plotter]\r\nCount=4\r\nPresetList0=C:\\Presets\\Office.rsd\r\nPresetList0Name=Office\r\n"
           "PresetList1=C:\\Presets\\..\r\nPresetList2=NoFolder.rsd\r\nPresetList3=C:\\Presets\\a/b.rsd\r\n"
           "QualityCount=1\r\nQualityList0=C:\\Presets\\Fine.rsq\r\nQualityList0Name=Fine\r\n");
    Server("Presets\\Office.rsd", "[UI plotter]\r\nRstVersion=322\r\n");
    Server("Presets\\Fine.rsq", "[UI plotter]\r\nRstVersion=322\r\n");
    WCHAR dir[260] = {};
    ASSERT_TRUE(InstGetRemoteCacheDir(dir, 260, ctx_));
    cache_ = dir;
  }
  void TearDown() override {
    CompanionPrinterTest::TearDown();
    kvp::ProfileSet("TerminalServer", "0");
    StgResetPlatformQueryCaches();
  }
  static void Server(const std::string& path, const std::string& text) {
    std::string host = Host(u"\\\\PLOTSRV\\C$\\" + kvp::FromUtf8(path));
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  void Answers(const std::string& text) { Script("KVBIDISS", text); }
  DWORD State(const char16_t* name) {
    DWORD v = 0xFFFF;
    CfgGetPrinterDataValue(ctx_->printer, &v, sizeof v, name);
    return v;
  }
  bool Cached(const char16_t* file) { return fs::exists(Host(cache_ + u"\\" + file)); }

  std::u16string cache_;
};

TEST_F(RemoteConfig, AFullFetchFailingAtAnyStepLeavesTheStateForTheNextSetUp) {
  const char* steps[] = {"KVSaveInformationClear", "KVPrintConfigConnectEx", "KVClientOSType", "KVRegFileGetSize",
                         "KVGetDataFile",          "KVPrintConfigDisConnect", "KVSetDevmode"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    Answers(std::string(step) + "Result=5\n");
    EXPECT_FALSE(InstFetchRemoteConfig(7, 0, ctx_));
    EXPECT_EQ(State(u"TelvanConnection"), 0xFFFFu);
    EXPECT_EQ(State(u"TelvanIni"), 0xFFFFu);
  }
  Answers("\n");
  ASSERT_TRUE(InstFetchRemoteConfig(7, 0, ctx_));
  EXPECT_EQ(State(u"TelvanConnection"), 1u);
  EXPECT_EQ(State(u"TelvanIni"), 1u);
  EXPECT_EQ(State(u"PresetRefresh"), 1u);
  // The server's files in the cache folder; names that leave it, or have no folder, are not fetched.
  EXPECT_TRUE(Cached(u"kvbidi.ini"));
  EXPECT_TRUE(Cached(u"Office.rsd"));
  EXPECT_TRUE(Cached(u"Fine.rsq"));
  EXPECT_FALSE(Cached(u"NoFolder.rsd"));
  std::string log = CallLog("KVBIDISS");
  EXPECT_EQ(log.find("Presets\\.."), std::string::npos) << log;
  EXPECT_EQ(log.find("a/b.rsd"), std::string::npos) << log;
  EXPECT_NE(log.find("KVSetDevmode 18 UI plotter"), std::string::npos) << log;
  WCHAR flag[8] = {};
  CfgIniGetString(u"telvan", u"TelvanFlg", u"", flag, 8, (cache_ + u"\\kvdrvset.ini").c_str());
  EXPECT_EQ(std::u16string(flag), u"1");
  // Connected now: the next set-up fetches nothing.
  Answers("KVGetServerTypeResult=5\n");
  EXPECT_TRUE(InstFetchRemoteConfig(7, 0, ctx_));
  EXPECT_FALSE(InstFetchRemoteConfig(0, 0, ctx_));
}

TEST_F(RemoteConfig, EmptyServerFilesAndServerTypes) {
  // An empty bidi INI on the server empties the local copy; an empty driver INI is not copied.
  fs::create_directories(Host(cache_));
  std::ofstream(Host(cache_ + u"\\kvbidi.ini")) << "[old]\nBidiFlag=1\n";
  Server("_zarn\\kvbidi.ini", "");
  Server("_zarn\\kvdrvset.ini", "");
  ASSERT_TRUE(InstFetchRemoteConfig(7, 0, ctx_));
  EXPECT_EQ(fs::file_size(Host(cache_ + u"\\kvbidi.ini")), 0u);

  struct Case {
    const char* answers;
    bool fetch;
    BOOL clear;
    BOOL devmode;
    BYTE type;
  } cases[] = {
      {"ServerType=19\n", false, FALSE, FALSE, 17},  // taken as 17 and never fetched from
      {"ServerType=17\n", true, TRUE, FALSE, 17},
      {"ServerType=18\nDevmodeSize=1000\n", true, TRUE, FALSE, 18},
      {"ServerType=18\n", true, TRUE, TRUE, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Answers(c.answers);
    const size_t before = CallLog("KVBIDISS").size();
    EXPECT_EQ(InstFetchRemoteConfigFull(ctx_), c.fetch);
    // Type 19: no connection made, nothing cleared or copied.
    const std::string fetchCalls = CallLog("KVBIDISS").substr(before);
    EXPECT_EQ(fetchCalls.find("KVPrintConfigConnectEx") != std::string::npos, c.fetch) << fetchCalls;
    EXPECT_EQ(fetchCalls.find("KVRegFileGetSize") != std::string::npos, c.fetch) << fetchCalls;
    EXPECT_EQ(InstClearRemoteSavedInfo(ctx_), c.clear);
    std::vector<BYTE> dm(STG_DEVMODE_SIZE, 0xCC);
    BYTE type = 0;
    EXPECT_EQ(InstFetchRemoteDevmode(ctx_, reinterpret_cast<DEVMODEW*>(dm.data()), &type), c.devmode);
    EXPECT_EQ(type, c.type);
    const DEVMODEW* got = reinterpret_cast<const DEVMODEW*>(dm.data());
    if (c.devmode) {
      EXPECT_EQ(DWORD(got->dmSize + got->dmDriverExtra), STG_DEVMODE_SIZE);
    }
  }
}

TEST_F(RemoteConfig, ANewPrintersFirstSetUpFetchesTheServersFiles) {
  // Installed before the server had the printer: the service had nothing for it.
  EXPECT_EQ(State(u"TelvanConnection"), 0xFFFFu);
  {
    UI_SETUP_SCOPE setup;
    ASSERT_TRUE(InstSetupPrinter(printer_, nullptr, INST_SETUP_NEW));
  }
  EXPECT_EQ(State(u"TelvanConnection"), 1u);
  EXPECT_EQ(State(u"TelvanIni"), 1u);
  EXPECT_TRUE(Cached(u"kvbidi.ini"));
  EXPECT_TRUE(Cached(u"kvdrvset.ini"));
  EXPECT_TRUE(Cached(u"Office.rsd"));
  // The default bundle's lists stay in the machine's driver INI beside the fetched files.
  WCHAR machine[260] = {};
  ASSERT_TRUE(CfgGetIniPathForPrinter(machine, 260, 0, printer_));
  EXPECT_GT(CfgIniGetInt(CfgGetRegionSection(ctx_), u"StampCount", 0, machine), 0);
  // Connected now: a later first set-up of the same printer fetches nothing.
  Answers("KVGetServerTypeResult=5\n");
  const size_t before = CallLog("KVBIDISS").size();
  {
    UI_SETUP_SCOPE setup;
    ASSERT_TRUE(InstSetupPrinter(printer_, nullptr, INST_SETUP_NEW));
  }
  EXPECT_EQ(CallLog("KVBIDISS").substr(before).find("KVGetDataFile"), std::string::npos);
}

// The default DEVMODE of a new printer that takes its settings from its server judges the server's private
// part as every caller's is judged: this model's of an older settings version is brought up and handed out,
// one of another driver type is none of this driver's settings, whatever version it claims: the DEVMODE the
// set-up made stands.
TEST_F(RemoteConfig, TheDriverDefaultJudgesTheServersPrivatePartAsEveryCallersIs) {
  const struct {
    DWORD version;
    BYTE driverType;
    bool taken;
  } rows[] = {{321, 1, true}, {300, 1, true}, {321, 255, false}, {300, 0, false}, {322, 255, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "version " << r.version << ", driver type " << int(r.driverType));
    // The server's printer keeps a DEVMODE with the date of the header and footer in another place.
    HANDLE server = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV\\UI plotter"), &server, &admin));
    DWORD needed = 0;
    std::vector<BYTE> info(16384);
    ASSERT_TRUE(GetPrinterW(server, 2, info.data(), DWORD(info.size()), &needed));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    std::vector<BYTE> dm = StoreDevmode(ctx_);
    std::memcpy(StgGetDevmode(ctx_), dm.data(), dm.size());
    const DWORD printersDate = DWORD(StgGetValue(ctx_, sid::rdmHFDatePosi, nullptr));
    StgSetValue(ctx_, sid::rdmHFDatePosi, printersDate == 5 ? 4 : 5);
    std::vector<BYTE> servers = StoreDevmode(ctx_);
    std::memcpy(StgGetDevmode(ctx_), dm.data(), dm.size());
    std::memcpy(servers.data() + PDM_OFF_VERSION, &r.version, 4);
    servers[PDM_OFF_DRIVER_TYPE] = r.driverType;
    pi->pDevMode = D(servers);
    ASSERT_TRUE(SetPrinterW(server, 2, info.data(), 0));
    ClosePrinter(server);
    Answers("ServerType=18\n");
    std::vector<BYTE> out(STG_DEVMODE_SIZE, 0);
    LONG size = LONG(out.size());
    ASSERT_TRUE(UiConvertDevMode(name_.data(), nullptr, D(out), &size, CDM_DRIVER_DEFAULT)) << GetLastError();
    EXPECT_NE(CallLog("KVBIDISS").find("KVDevmode 18"), std::string::npos);
    EXPECT_EQ(out[PDM_OFF_DRIVER_TYPE], 1);
    DWORD version = 0;
    std::memcpy(&version, out.data() + PDM_OFF_VERSION, 4);
    EXPECT_EQ(version, 322u);
    std::memcpy(StgGetDevmode(ctx_), out.data(), out.size());
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmHFDatePosi, nullptr) == printersDate, !r.taken);
    std::memcpy(StgGetDevmode(ctx_), dm.data(), dm.size());
  }
}

TEST_F(RemoteConfig, APrinterReachedThroughAServerReadsNoUserCode) {
  // Opened to administer it: the values below are the server printer's data, which other handles may
  // not write.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV\\UI plotter"), &h, &admin));
  BYTE one = 1;
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"ServerUse"), REG_BINARY, &one, 1), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UserCodeUse"), REG_BINARY, &one, 1), (DWORD)ERROR_SUCCESS);
  char code[4] = {'1', '2', '3', '4'};
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UserCode"), REG_BINARY, reinterpret_cast<LPBYTE>(code), 4),
            (DWORD)ERROR_SUCCESS);
  SETTING_CONTEXT* c = StgCreateContextEx(h, h, nullptr, 0x100, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(c, nullptr);
  StgSetString(c, StgFindItem(c, sid::rdmLogCode), u"77");
  StgSetValue(c, sid::rdmLogCodeUse, 0);
  EXPECT_EQ(UiLoadClientUserCode(c), 0);
  EXPECT_EQ(Text(c, sid::rdmLogCode), "77");
  EXPECT_EQ(StgGetValue(c, sid::rdmLogCodeUse, nullptr) & 0xFF, 0u);
  StgReleaseContext(c, STG_RELEASE_FREE);
  ClosePrinter(h);
}

TEST_F(RemoteConfig, FetchedListsAreCopiedOnceIntoTheUsersIni) {
  ASSERT_TRUE(InstFetchRemoteConfig(7, 0, ctx_));
  EXPECT_EQ(InstSyncRemoteLists(ctx_), 1);
  const std::u16string ini = CfgGetIniPath(ctx_);
  const std::u16string section = CfgGetPresetSection(ctx_);
  WCHAR data[260] = {}, v[300] = {};
  ASSERT_TRUE(CfgGetCommonDataDirForPrinter(data, 260, ctx_->printer));
  CfgIniGetString(section.c_str(), u"PresetList0", u"", v, 300, ini.c_str());
  EXPECT_EQ(std::u16string(v), std::u16string(data) + u"\\Office.rsd");
  CfgIniGetString(section.c_str(), u"PresetList0Name", u"", v, 300, ini.c_str());
  EXPECT_EQ(std::u16string(v), u"Office");
  CfgIniGetString(section.c_str(), u"QualityList0", u"", v, 300, ini.c_str());
  EXPECT_EQ(std::u16string(v), std::u16string(data) + u"\\Fine.rsq");
  EXPECT_EQ(State(u"TelvanIni"), 2u);
  // "TelvanFlg" 2: not copied again.
  EXPECT_EQ(InstSyncRemoteLists(ctx_), 0);
}

TEST_F(RemoteConfig, AClientConnectionIsSetUpOnceAndCaughtUpAfterADriverUpgrade) {
  // A plain client machine.
  kvp::ProfileSet("TerminalServer", "0");
  StgResetPlatformQueryCaches();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV\\UI plotter"), &h, nullptr));
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  WCHAR section[261] = {}, machine[260] = {}, v[32] = {};
  InstCopyPrinterNameFromInfo(nullptr, section, 261, info);
  ASSERT_TRUE(InstGetDriverIniPathForPrinter(machine, nullptr, 0, h, info));
  auto version = [&] {
    CfgIniGetString(section, u"DrvInstVersion", u"", v, 32, machine);
    return std::u16string(v);
  };
  // The first check of the connection sets the printer up on this machine and records the version. The
  // handle is the user's: it may not write the printer's data, and the check still succeeds.
  EXPECT_EQ(InstEnsureInstalled(h, 1, info), 1);
  EXPECT_EQ(version(), u"8.63");
  // Set up before by an older driver: the model's files and lists are brought up to date once.
  EXPECT_TRUE(CfgIniWriteString(section, u"BatchInstallDone", u"1", machine));
  EXPECT_TRUE(CfgIniWriteString(section, u"DrvInstVersion", u"8.50", machine));
  EXPECT_EQ(InstEnsureInstalled(h, 1, info), 1);
  EXPECT_EQ(version(), u"8.63");
  ClosePrinter(h);
}

// Applications check the installation without the printer's information at hand: the check fetches it
// and still sets up a client connection that a disconnect left not set up.
TEST_F(RemoteConfig, TheCheckOfAnApplicationSetsUpADisconnectedClientConnection) {
  kvp::ProfileSet("TerminalServer", "0");
  StgResetPlatformQueryCaches();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\PLOTSRV\\UI plotter"), &h, nullptr));
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(h, 2));
  ASSERT_NE(info, nullptr);
  WCHAR section[261] = {}, machine[260] = {}, v[32] = {};
  InstCopyPrinterNameFromInfo(nullptr, section, 261, info);
  ASSERT_TRUE(InstGetDriverIniPathForPrinter(machine, nullptr, 0, h, info));
  StgFree(info);
  auto key = [&](const char16_t* k) {
    CfgIniGetString(section, k, u"", v, 32, machine);
    return std::u16string(v);
  };
  // As the disconnect leaves it.
  EXPECT_TRUE(CfgIniWriteString(section, u"BatchInstallDone", u"0", machine));
  EXPECT_TRUE(CfgIniWriteString(section, u"DrvInstVersion", u"", machine));
  EXPECT_EQ(InstCheckInstalled(h), 1);
  EXPECT_EQ(key(u"BatchInstallDone"), u"1");
  EXPECT_EQ(key(u"DrvInstVersion"), u"8.63");
  ClosePrinter(h);
}

TEST(RemotePaths, StrippedCharactersOfAFolderName) {
  struct Case {
    const char16_t* text;
    DWORD cch;
    bool ok;
    const char16_t* after;
  } cases[] = {
      {u"Plot/ter:1", 32, true, u"Plotter:1"},
      {u"a\"*<>?\\|b", 32, true, u"ab"},
      {u"no room", 7, false, u"no room"},
  };
  for (const Case& c : cases) {
    WCHAR text[32] = {};
    kvp::WCopy(text, 32, c.text);
    EXPECT_EQ(InstStripPathChars(text, c.cch), c.ok) << kvp::ToUtf8(c.text);
    EXPECT_EQ(std::u16string(text), c.after);
  }
}

}  // namespace
