// The maker's status service (registry flag, library, connection) and the mirroring of a server
// printer's value through the remote-configuration binding.
#include <cstring>
#include <string>

#include "config/bidi_state.h"
#include "config/printer_data.h"
#include "kvplat/registry.h"
#include "settings/tests/platform_queries_fixture.h"

using namespace kvcfgtest;

namespace {

// Fixture for one printer and its setting context. The helpers each set one input of the service
// state (registry flag, printer data, terminal-server answer), so a test can change one at a time
// and ask again.
class StatusService : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    printer_ = AddPrinter(u"Plotter");
    ctx_ = Context(printer_);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    // The context goes before the base teardown, which ends the machine it was made on.
    StgReleaseContext(ctx_, STG_RELEASE_FREE);
    MachineTest::TearDown();
  }
  void Flag(DWORD v) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\Dira Vezaruv Evaruv", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"KVBIDI_FLG", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void Connection(DWORD v) {
    ASSERT_EQ(SetPrinterDataW(printer_, (LPWSTR)u"TelvanConnection", REG_DWORD, (LPBYTE)&v, 4), (DWORD)ERROR_SUCCESS);
  }
  // Scripts the answer of the terminal-server library. The answer is kept once asked for, so
  // without the cache reset a later switch from "1" to "0" would go unseen.
  void TerminalServer(const char* on) {
    PlaceModule("kvtse", std::u16string(kDriverDir) + u"kvtse.dll");
    Script("kvtse", std::string("TerminalServer=") + on + "\n");
    StgResetPlatformQueryCaches();
  }
  HANDLE printer_ = nullptr;
  SETTING_CONTEXT* ctx_ = nullptr;
};

TEST_F(StatusService, StateByTerminalServerFlagLibraryAndConnection) {
  WCHAR path[260];
  ASSERT_TRUE(BidiStatusServiceDllPath(path, 260, ctx_));
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\KVBIDISS.dll");
  // The full path takes 33 characters with its terminator, so 8 are too few. The buffer starts as
  // "x" to show that the failed call empties it.
  WCHAR tiny[8] = u"x";
  EXPECT_FALSE(BidiStatusServiceDllPath(tiny, 8, ctx_));
  EXPECT_EQ(tiny[0], 0);
  TerminalServer("1");
  Connection(1);
  EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_NONE);  // no flag, no library
  Flag(1);
  // The flag alone is not enough: the library file must exist too.
  EXPECT_FALSE(BidiStatusServicePresent(ctx_));
  WriteFile(u"C:\\Windows\\System32\\KVBIDISS.dll", "service");
  EXPECT_TRUE(BidiStatusServicePresent(ctx_));
  EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_CONNECTED);
  Connection(0);
  EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_NOT_CONNECTED);
  // The library is still in place, so the drop from not connected to none comes from the flag
  // value alone: being non-zero does not suffice.
  Flag(2);
  EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_NONE);
  // Outside terminal-server mode the state is 0 whatever the registry says.
  Flag(1);
  Connection(1);
  TerminalServer("0");
  EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_NONE);
}

// The terminal-server library is asked once per process, and not at all while the service is absent.
TEST_F(StatusService, TerminalServerLibraryAskedOnceAndOnlyWithTheService) {
  // Counts the logged calls by their name in the scripted module's call log, searching on from one
  // past each hit.
  auto asked = [&] {
    const std::string log = CallLog("kvtse");
    size_t n = 0;
    for (size_t at = log.find("_IsTSE_"); at != std::string::npos; at = log.find("_IsTSE_", at + 1)) ++n;
    return n;
  };
  TerminalServer("1");
  Connection(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_NONE);
  EXPECT_EQ(asked(), 0u) << "no service flag: the library is not loaded";
  Flag(1);
  WriteFile(u"C:\\Windows\\System32\\KVBIDISS.dll", "service");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BidiStatusServiceState(ctx_), BIDI_SERVICE_CONNECTED);
  // One call for the three queries, since the first answer is kept.
  EXPECT_EQ(asked(), 1u);
}

// A scripted server: the size it reports and the bytes it holds, and the results of its two entries.
struct Server {
  DWORD sizeResult = 0, dataResult = 0, size = 4;
  BYTE bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string key, value;
};
// The binding's entries are plain functions without a user argument, so they reach the test's
// local server through this pointer.
Server* g_server = nullptr;

DWORD ServerSize(HANDLE, BYTE, const WCHAR*, const char* key, const char* value, DWORD* size) {
  g_server->key = key;
  g_server->value = value;
  *size = g_server->size;
  return g_server->sizeResult;
}
DWORD ServerData(HANDLE, BYTE, const WCHAR*, const char*, const char*, DWORD size, BYTE* buffer) {
  // Capped at the 16 bytes the server holds, so a larger size cannot read past the array.
  std::memcpy(buffer, g_server->bytes, size < 16 ? size : 16);
  return g_server->dataResult;
}

TEST_F(StatusService, MirrorsAServerValueOfTheExpectedSizeOnly) {
  Server server;
  g_server = &server;
  KV_CONFIG_FUNCS funcs{};
  funcs.serverPrinterName = u"Plotter";
  funcs.KVGetPrinterDataSize = ServerSize;
  funcs.KVGetPrinterData = ServerData;
  DWORD type = 0, size = 0, dest = 0;
  ASSERT_TRUE(CfgMirrorPrinterDataValue(printer_, u"rdmPrinterMemory", &type, &dest, 4, &size, REG_BINARY, &funcs));
  EXPECT_EQ(server.key, "PrinterDriverData");
  EXPECT_EQ(server.value, "rdmPrinterMemory");
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(size, 4u);
  // Bytes 1, 2, 3, 4 read as a little-endian DWORD.
  EXPECT_EQ(dest, 0x04030201u);
  DWORD local = 0;
  // Reading it back without the binding shows the value was also stored in the local printer data.
  EXPECT_TRUE(CfgGetPrinterDataValue(printer_, &local, 4, u"rdmPrinterMemory"));
  EXPECT_EQ(local, 0x04030201u);
  // A value of another size, or a failing entry: nothing reaches the caller or the local data.
  struct Case {
    // In turn: 8 bytes where 4 are expected, a failing size entry, a failing data entry.
    DWORD size, sizeResult, dataResult;
  } refused[] = {{8, 0, 0}, {4, 5, 0}, {4, 0, 5}};
  for (const Case& k : refused) {
    server.size = k.size;
    server.sizeResult = k.sizeResult;
    server.dataResult = k.dataResult;
    // A marker value. In the last case the data entry fills its buffer before it fails, so 7
    // survives only if those bytes are kept from the caller.
    dest = 7;
    EXPECT_FALSE(CfgMirrorPrinterDataValue(printer_, u"Other", &type, &dest, 4, &size, REG_BINARY, &funcs));
    EXPECT_EQ(dest, 7u);
    EXPECT_FALSE(CfgGetPrinterDataValue(printer_, &local, 4, u"Other"));
  }
  EXPECT_FALSE(CfgMirrorPrinterDataValue(printer_, u"Other", &type, &dest, 4, &size, REG_BINARY, nullptr));
  // The server is a local of this test, so the pointer must not outlast it.
  g_server = nullptr;
}

}  // namespace
