// DEVMODE and quality exports.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api_devmode.h"
#include "api_fixture.h"
#include "config/device_settings.h"
#include "config/lock_data.h"
#include "settings/access.h"
#include "settings/devmode.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

using apitest::ApiTest;

class ApiDevmode : public ApiTest {
 protected:
  uint64_t Get(API_HANDLE h, WORD id) { return StgGetValue(Ctx(h), id, nullptr); }
  void Set(API_HANDLE h, WORD id, uint64_t v) { StgSetValue(Ctx(h), id, v); }
};

TEST_F(ApiDevmode, FlagsDecideTheBranch) {
  struct Case {
    int flags;
    int result;
    int error;         // last error afterwards (7 was stored before the call)
    bool freshStore;   // the rebuild branch replaces the store
  } cases[] = {
      {0x1, 1236, 0, false},  {0x2, 1236, 0, true},   {0x4, 1236, 7, false}, {0x3, 1236, 0, false},
      {0x6, 1236, 0, true},   {0x11, 1236, 0, false}, {0x10, -1, 1, false},  {0x0, -1, 1, false},
      {0x8, -1, 1, false},    {0x40, -1, 1, false},
  };
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ApiSetLastError(h, API_ERROR_REFUSED);
    SETTING_STORE* before = Ctx(h)->store;
    std::vector<BYTE> out(1236, 0xCC);
    EXPECT_EQ(ZARNDrvGetDevmode(h, c.flags, out.data()), c.result);
    EXPECT_EQ(ZARNDrvGetLastError(h), c.error);
    EXPECT_EQ(Ctx(h)->store != before, c.freshStore);
    if (c.result > 0) {
      const auto* dm = reinterpret_cast<const API_DRIVER_DEVMODEW*>(out.data());
      EXPECT_EQ(dm->pub.dmSize, 220);
      EXPECT_EQ(dm->pub.dmDriverExtra, API_DEVMODE_PRIVATE_BYTES);
      EXPECT_EQ(0, std::memcmp(out.data(), Ctx(h)->store, 1236));
    } else {
      EXPECT_EQ(out, std::vector<BYTE>(1236, 0xCC));
    }
    EXPECT_EQ(Ctx(h)->printer, nullptr);  // the export's printer handle is closed and forgotten
  }
  ZARNDrvDisable(h);
}

TEST_F(ApiDevmode, ANullBufferAsksForTheSizeAndStillBuilds) {
  API_HANDLE h = Open(16);
  Set(h, sid::dmCopies, 7);
  EXPECT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, nullptr), 1236);
  EXPECT_EQ(Get(h, sid::dmCopies), 1u);
  ZARNDrvDisable(h);
}

TEST_F(ApiDevmode, PrintNotificationNeedsVersionTen) {
  for (int version : {9, 10}) {
    SCOPED_TRACE(version);
    API_HANDLE h = Open(version);
    // Without the print-notification library the query marks both functions as unsupported.
    Set(h, sid::rdmSupportFunc2SelectJobComplete, 1);
    EXPECT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_REFRESH | API_DEVMODE_NOTIFY, nullptr), 1236);
    EXPECT_EQ(Get(h, sid::rdmSupportFunc2SelectJobComplete), version >= 10 ? 0u : 1u);
    ZARNDrvDisable(h);
  }
}

TEST_F(ApiDevmode, LockedDefaultsSkipTheReloadAndTheCountryPaper) {
  // The lock as the printer stores it decides, not a lock bit the connection's store still holds from an
  // earlier call (the lock lifted by another program since): in the order below, the stored lock comes last.
  enum Lock { kNone, kInConnectionOnly, kStored };
  for (Lock lock : {kNone, kInConnectionOnly, kStored}) {
    SCOPED_TRACE(lock);
    API_HANDLE h = Open(16);
    Set(h, 10418, lock != kNone ? 1 : 0);
    if (lock == kStored) {
      // As the administrator's sheet stores it.
      Bind(Ctx(h))->work->sheet.locksChanged = 1;
      EXPECT_TRUE(CfgSaveDeviceSettingsAll(printer_, Ctx(h)) && CfgStoreLocks(printer_, Ctx(h), CFG_LOCK_BITS, true));
      Bind(Ctx(h), false);
    }
    Set(h, sid::dmCopies, 7);
    EXPECT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, nullptr), 1236);
    // Without stored locked defaults the current settings stand for them.
    EXPECT_EQ(Get(h, sid::dmCopies), lock == kStored ? 7u : 1u);
    ZARNDrvDisable(h);
  }
}

TEST_F(ApiDevmode, MergeTakesTheCallersDevmode) {
  API_HANDLE h = Open(16);
  std::vector<BYTE> in(1236), out(1236, 0xCC);
  ASSERT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, in.data()), 1236);
  // Without an input: last error 5, nothing written.
  EXPECT_EQ(ZARNDrvGetDevmodeEx(h, API_DEVMODE_MERGE, out.data(), nullptr), -1);
  EXPECT_EQ(ZARNDrvGetLastError(h), API_ERROR_NO_INPUT);
  EXPECT_EQ(out, std::vector<BYTE>(1236, 0xCC));
  // Other flags than exactly 8 (and without 0x1, 0x2, 0x4): last error 1.
  EXPECT_EQ(ZARNDrvGetDevmodeEx(h, 0x18, out.data(), in.data()), -1);
  EXPECT_EQ(ZARNDrvGetLastError(h), API_ERROR_FLAGS);
  // A custom paper's length and width survive the merge, and the paper code no longer counts.
  auto* dm = reinterpret_cast<API_DRIVER_DEVMODEW*>(in.data());
  dm->pub.dmFields |= API_DM_PAPERSIZE | API_DM_PAPERLENGTH | API_DM_PAPERWIDTH;
  dm->pub.dmPaperSize = 256;
  dm->pub.dmPaperWidth = 2500;
  dm->pub.dmPaperLength = 3000;
  dm->pub.dmCopies = 3;
  EXPECT_EQ(ZARNDrvGetDevmodeEx(h, API_DEVMODE_MERGE, out.data(), in.data()), 1236);
  const auto* merged = reinterpret_cast<const API_DRIVER_DEVMODEW*>(out.data());
  EXPECT_EQ(merged->pub.dmPaperWidth, 2500);
  EXPECT_EQ(merged->pub.dmPaperLength, 3000);
  EXPECT_EQ(merged->pub.dmFields & API_DM_PAPERSIZE, 0u);
  EXPECT_EQ(merged->pub.dmCopies, 3);
  // Flags holding 0x1 read no input at all.
  EXPECT_EQ(ZARNDrvGetDevmodeEx(h, API_DEVMODE_DEFAULTS, out.data(), nullptr), 1236);
  ZARNDrvDisable(h);
}

// The merge takes a caller's DEVMODE by the judgement document properties and the conversion use: one of a
// public size some DEVMODE version has, its private part at that size and taken only when it is this
// model's whole one. Any other public size (the header's 76 bytes alone, the narrow-character 156, sizes
// no version has, above the largest) is refused with last error 5 and changes nothing: none of its fields
// could be found, so none was merged.
TEST_F(ApiDevmode, MergeTakesOnlyADevmodeOfAKnownFormat) {
  struct Row {
    const char* what;
    WORD publicSize;    // the caller's dmSize; its private part follows it
    WORD driverExtra;   // the caller's dmDriverExtra
    bool damaged;       // the private part's signature not this driver's
    bool taken;
  } rows[] = {
      {"the header alone", 76, 1016, false, false},
      {"a size no version has", 120, 1016, false, false},
      {"the narrow-character size", 156, 1016, false, false},
      {"another size no version has", 200, 1016, false, false},
      {"above the largest", 221, 1016, false, false},
      {"none", 0, 1016, false, false},
      {"the older format", 188, 1016, false, true},
      {"the middle version", 212, 1016, false, true},
      {"this version", 220, 1016, false, true},
      {"a private part cut short", 220, 300, false, true},
      {"a damaged signature", 220, 1016, true, true},
  };
  API_HANDLE h = Open(16);
  std::vector<BYTE> own(1236);
  ASSERT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, own.data()), 1236);
  const DWORD ownBrightness = (DWORD)Get(h, sid::rdmBrightness);
  // The caller's settings: 3 copies in the public part, another brightness in the private part.
  Set(h, sid::dmCopies, 3);
  Set(h, sid::rdmBrightness, ownBrightness + 1);
  std::vector<BYTE> callers(Ctx(h)->store->bytes, Ctx(h)->store->bytes + 1236);
  auto* head = reinterpret_cast<API_DRIVER_DEVMODEW*>(callers.data());
  head->pub.dmFields |= API_DM_COPIES;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, nullptr), 1236);
    std::vector<BYTE> in(std::max<size_t>(r.publicSize, 220) + 1016, 0);
    std::memcpy(in.data(), callers.data(), std::min<size_t>(r.publicSize, 220));
    std::memcpy(in.data() + r.publicSize, callers.data() + 220, 1016);
    auto* dm = reinterpret_cast<API_DRIVER_DEVMODEW*>(in.data());
    dm->pub.dmSize = r.publicSize;
    dm->pub.dmDriverExtra = r.driverExtra;
    if (r.publicSize == 188) dm->pub.dmSpecVersion = DM_SPEC_OLD;
    if (r.damaged) in[r.publicSize + (PDM_OFF_SIGNATURE - PDM_OFF) + 3] ^= 1;
    const std::vector<BYTE> before(Ctx(h)->store->bytes, Ctx(h)->store->bytes + StgGetStoreSize());
    ApiSetLastError(h, API_ERROR_REFUSED);
    std::vector<BYTE> out(1236, 0xCC);
    const int32_t answer = ZARNDrvGetDevmodeEx(h, API_DEVMODE_MERGE, out.data(), in.data());
    if (!r.taken) {
      EXPECT_EQ(answer, -1);
      EXPECT_EQ(ZARNDrvGetLastError(h), API_ERROR_NO_INPUT);
      EXPECT_EQ(out, std::vector<BYTE>(1236, 0xCC));
      EXPECT_EQ(std::vector<BYTE>(Ctx(h)->store->bytes, Ctx(h)->store->bytes + StgGetStoreSize()), before);
      continue;
    }
    ASSERT_EQ(answer, 1236);
    EXPECT_EQ(reinterpret_cast<const API_DRIVER_DEVMODEW*>(out.data())->pub.dmCopies, 3);
    // Only this model's whole private part is taken.
    EXPECT_EQ(Get(h, sid::rdmBrightness), r.driverExtra == 1016 ? ownBrightness + 1 : ownBrightness);
  }
  ZARNDrvDisable(h);
}

// A caller's DEVMODE and init record may lie at any address: they are read there as aligned ones are.
TEST_F(ApiDevmode, CallerRecordsAtAnOddAddressAreReadByteWise) {
  API_HANDLE h = Open(0);
  std::vector<BYTE> in(1236), out(1236), block(1236 + 8);
  BYTE* odd = block.data() + 1;
  API_INIT_RECORD init{sizeof(API_INIT_RECORD), 16};
  std::memcpy(odd, &init, sizeof init);
  ASSERT_EQ(ZARNDrvInit(h, reinterpret_cast<const API_INIT_RECORD*>(odd)), 1);
  EXPECT_EQ(ApiFindConnection(h)->version, std::min(ApiFindConnection(h)->maxVersion, 16));
  ASSERT_EQ(ZARNDrvGetDevmode(h, API_DEVMODE_DEFAULTS, in.data()), 1236);
  auto* dm = reinterpret_cast<API_DRIVER_DEVMODEW*>(in.data());
  dm->pub.dmFields |= API_DM_PAPERSIZE | API_DM_PAPERLENGTH | API_DM_PAPERWIDTH;
  dm->pub.dmPaperSize = 256;
  dm->pub.dmPaperWidth = 2500;
  dm->pub.dmPaperLength = 3000;
  std::memcpy(odd, in.data(), in.size());
  ASSERT_EQ(ZARNDrvGetDevmodeEx(h, API_DEVMODE_MERGE, out.data(), odd), 1236);
  const auto* merged = reinterpret_cast<const API_DRIVER_DEVMODEW*>(out.data());
  EXPECT_EQ(merged->pub.dmPaperWidth, 2500);
  EXPECT_EQ(merged->pub.dmPaperLength, 3000);
  EXPECT_EQ(merged->pub.dmFields & API_DM_PAPERSIZE, 0u);
  ZARNDrvDisable(h);
}

TEST_F(ApiDevmode, QualityRestoreBringsBackQualityAndMacrosOnly) {
  API_HANDLE h = Open(16);
  Set(h, sid::rdmBrightness, 3);
  Set(h, sid::rdmPrintMacro, 2);
  Set(h, sid::dmCopies, 1);
  EXPECT_EQ(ZARNDrvSaveQualityData(h), 1);
  Set(h, sid::rdmBrightness, 9);
  Set(h, sid::rdmPrintMacro, 5);
  Set(h, sid::dmCopies, 4);
  EXPECT_EQ(ZARNDrvRestoreQualityData(h), 1);
  EXPECT_EQ(Get(h, sid::rdmBrightness), 3u);
  EXPECT_EQ(Get(h, sid::rdmPrintMacro), 2u);
  EXPECT_EQ(Get(h, sid::dmCopies), 4u);
  ZARNDrvDisable(h);
}

TEST_F(ApiDevmode, SavedValuesAreReadInsideTheStoreOnly) {
  API_HANDLE h = Open(16);
  SETTING_STORE saved = *Ctx(h)->store;
  ITEM_DESC* row = StgFindItem(Ctx(h), sid::rdmBrightness);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(ApiFindSavedValue(row, &saved), nullptr);
  // A block offset that points past the store gives no value.
  saved.bytes[361 + 2 * ((row->type >> 30) - 1)] = 0xFF;
  saved.bytes[362 + 2 * ((row->type >> 30) - 1)] = 0xFF;
  EXPECT_EQ(ApiFindSavedValue(row, &saved), nullptr);
  EXPECT_EQ(ApiReadSavedValue(row, &saved), 0u);
  ZARNDrvDisable(h);
}

}  // namespace
