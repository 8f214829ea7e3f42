// Status items on a printer whose data file offers features the model lacks (tests/data/kvdrvdat_offers):
// the success paths that the model's own data cannot reach.
#include <bitset>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api_offers_fixture.h"
#include "api_status.h"
#include "api_tables.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/profile.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/access.h"
#include "settings/store.h"

namespace {

using apitest::ApiOffers;

int SetAccepts(SETTING_CONTEXT*, DWORD, void*, BYTE*, int) { return 1; }

// Gives a status row the remote action as its main setting and a set handler that accepts, for one
// test; the row's own back afterwards.
class RemoteRow {
 public:
  explicit RemoteRow(DWORD id, WORD setting = sid::rdmActionRemote) : row_(ApiEditStatusRow(id)), kept_(*row_) {
    row_->setting = setting;
    row_->set = SetAccepts;
    row_->verify = nullptr;
  }
  ~RemoteRow() { *row_ = kept_; }

 private:
  API_ROW* row_;
  API_ROW kept_;
};

TEST_F(ApiOffers, OfferedSingleValuesAreTakenAndReadBack) {
  struct Case {
    DWORD id;
    WORD setting;
  } cases[] = {{22, sid::rdmExtOutputDirection}, {23, sid::rdmExtOutputOrderly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (DWORD v : {1u, 0u}) {
      ASSERT_EQ(Set(c.id, v), 0) << ZARNDrvGetLastError(h_);
      EXPECT_EQ(Get(c.id), v);
      EXPECT_EQ((DWORD)StgGetValue(ctx_, c.setting, nullptr), v);
    }
    // A value the node does not offer is refused and the stored one kept.
    ASSERT_EQ(Set(c.id, 1), 0);
    EXPECT_EQ(Set(c.id, 2), -1);
    EXPECT_EQ(ZARNDrvGetLastError(h_), API_ERROR_REFUSED);
    EXPECT_EQ(Get(c.id), 1u);
  }
}

TEST_F(ApiOffers, ActionItemsStoreTheWholeWord) {
  // Each set keeps the actions set before it: the word under "rdmAction" keeps every earlier bit and gains
  // one for the new action.
  auto word = [&] {
    std::u16string w = ActionWord();
    return w.empty() ? 0ul : std::stoul(std::string(w.begin(), w.end()));
  };
  const DWORD ids[] = {30, 31, 32, 33};
  // Every one of these actions keeps the job on the hard disk: without one the printer takes none of them,
  // tells so through the capabilities of the stored print and the overlay, and the word stays as it was.
  const std::u16string kept = ActionWord();
  for (const DWORD disk : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "hard disk " << disk);
    StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, disk);
    EXPECT_EQ(ZARNDrvGetCaps(h_, 52, nullptr), int(disk));
    EXPECT_EQ(ZARNDrvGetCaps(h_, 53, nullptr), int(disk));
  }
  StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, 0);
  for (DWORD id : ids) EXPECT_EQ(Set(id, 1), -1) << id;
  EXPECT_EQ(ActionWord(), kept);
  StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, 1);
  unsigned long before = word();
  for (DWORD id : ids) {
    SCOPED_TRACE(id);
    ASSERT_EQ(Set(id, 1), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(Get(id), 1u);
    unsigned long now = word();
    EXPECT_EQ(now & before, before);
    EXPECT_EQ(std::bitset<64>(now & ~before).count(), 1u);
    before = now;
  }
  for (DWORD id : ids) EXPECT_EQ(Get(id), 1u) << id;
  // Switching one off clears only its bit.
  ASSERT_EQ(Set(31, 0), 0);
  unsigned long now = word();
  EXPECT_EQ(now & before, now);
  EXPECT_EQ(std::bitset<64>(before & ~now).count(), 1u);
  EXPECT_EQ(Get(30), 1u);
  EXPECT_EQ(Get(31), 0u);
  // Status 29 still needs the job-binder companion.
  EXPECT_EQ(Set(29, 1), -1);
}

TEST_F(ApiOffers, TheNodeGuardsAndTheirExceptions) {
  // The remote action's node is excluded while the output faces up and under its second condition while
  // the order is reversed. Items 5 and the like need the setting shown (code 2 otherwise); the others
  // are refused (7) on an excluded or conditioned node, except 28 and 19 on a conditioned one (19 only
  // when switched on with the sort type usable) and 265-269 on either.
  enum State { kFree, kExcluded, kConditioned };
  struct Case {
    DWORD id;
    State state;
    DWORD on;
    int answer;
    DWORD code;
  } cases[] = {
      {36, kFree, 0, 0, 0},           {36, kExcluded, 0, -1, API_ERROR_REFUSED},
      {36, kConditioned, 0, -1, API_ERROR_REFUSED},
      {5, kFree, 0, 0, 0},            {5, kExcluded, 0, -1, API_ERROR_UNSUPPORTED},
      {28, kConditioned, 0, 0, 0},    {28, kExcluded, 0, -1, API_ERROR_REFUSED},
      {19, kConditioned, 1, 0, 0},    {19, kConditioned, 0, -1, API_ERROR_REFUSED},
      {19, kExcluded, 1, -1, API_ERROR_REFUSED},
      {265, kExcluded, 0, 0, 0},      {269, kConditioned, 0, 0, 0},
  };
  // The user's own quality chosen, so that the quality guard lets 265-269 through.
  StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
  StgSetValue(ctx_, sid::rdmUserPrintMacro, 160);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " state " << c.state << " on " << c.on);
    RemoteRow row(c.id);
    StgSetValue(ctx_, sid::rdmExtOutputDirection, c.state == kExcluded ? 1 : 0);
    StgSetValue(ctx_, sid::rdmExtOutputOrderly, c.state == kConditioned ? 1 : 0);
    API_FUNCTION_RECORD r{1, {}, c.on};
    BYTE map[64];
    EXPECT_EQ(ZARNDrvSetStatus(h_, c.id, &r, map, 0), c.answer);
    if (c.answer != 0) {
      EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), c.code);
      for (BYTE b : map) ASSERT_EQ(b, 0);
    }
  }
}

TEST_F(ApiOffers, QualityItemsNeedTheUsersOwnQuality) {
  // The data file offers the user's own quality (capability 270), so the quality items are refused with
  // code 1000 until it is chosen with the user macro 160.
  for (DWORD id : {34u, 40u, 267u}) {
    SCOPED_TRACE(id);
    RemoteRow row(id, 0);
    StgSetValue(ctx_, sid::rdmUseUserMacro, 0);
    API_FUNCTION_RECORD r{1, {}, 0};
    EXPECT_EQ(ZARNDrvSetStatus(h_, id, &r, nullptr, 0), -1);
    EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_USER_QUALITY);
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 161);
    EXPECT_EQ(ZARNDrvSetStatus(h_, id, &r, nullptr, 0), -1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 160);
    EXPECT_EQ(ZARNDrvSetStatus(h_, id, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  }
  // Items outside the quality family pass whatever is chosen.
  RemoteRow other(36, 0);
  StgSetValue(ctx_, sid::rdmUseUserMacro, 0);
  API_FUNCTION_RECORD r{1, {}, 0};
  EXPECT_EQ(ZARNDrvSetStatus(h_, 36, &r, nullptr, 0), 0);
}

int VerifyRefuses(SETTING_CONTEXT*, DWORD, void*, BYTE*, int) { return -1; }

TEST_F(ApiOffers, ARefusedWatermarkSelectionLeavesStampSlot256) {
  // The selection copies a listed stamp into slot 256 in the driver INI; a set refused later (here by
  // its verify) puts the slot's keys back.
  auto select = [&](DWORD number) {
    API_JOB_INFO_RECORD j{};
    j.version = 1;
    j.sub = 247;
    j.u.values.value = number;
    return ZARNDrvSetStatus(h_, API_STATUS_JOB_INFO, &j, nullptr, 0);
  };
  DWORD number = 0;
  for (DWORD n = 1; n <= 16 && !number; ++n)
    if (select(n) == 0) number = n;
  ASSERT_NE(number, 0u) << "no stamp could be chosen";
  WCHAR section[CFG_LIST_NAME_CHARS];
  CfgFormatStampSection(section, CFG_SCRATCH_STAMP, 0, ctx_);
  const WORD keys[] = {sid::rdmWmKind, sid::wdmWmChar, sid::wdmWmFontName, sid::rdmWmID};
  auto read = [&](WORD id) {
    WCHAR buf[128] = {};
    GetPrivateProfileStringW(section, StgGetItemName(ctx_, id), u"<none>", buf, 128, CfgGetIniPath(ctx_));
    return std::u16string(buf);
  };
  for (WORD id : keys) {
    ASSERT_NE(read(id), u"<none>") << id;
    EXPECT_TRUE(WritePrivateProfileStringW(section, StgGetItemName(ctx_, id), u"kept", CfgGetIniPath(ctx_)));
  }
  API_ROW* row = ApiEditStatusRow(API_STATUS_JOB_INFO);
  API_ROW kept = *row;
  row->verify = VerifyRefuses;
  EXPECT_EQ(select(number), -1);
  *row = kept;
  for (WORD id : keys) EXPECT_EQ(read(id), u"kept") << id;
  // Accepted, the selection stays.
  ASSERT_EQ(select(number), 0);
  EXPECT_NE(read(sid::rdmWmKind), u"kept");
}


TEST_F(ApiOffers, DuplexTypesMarginsAndTheirOwnBit) {
  auto set = [&](DWORD type, DWORD odd, DWORD even, DWORD on, BYTE* map = nullptr) {
    API_FUNCTION_RECORD r{1, {type, odd, even}, on};
    return ZARNDrvSetStatus(h_, API_STATUS_DUPLEX, &r, map, 0);
  };
  auto get = [&] {
    API_FUNCTION_RECORD r{1, {}, 0};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_DUPLEX, &r, 1), 32);
    return r;
  };
  auto devmodeDuplex = [&] { return StgGetDevmode(ctx_)->dmDuplex; };
  auto devmodeBytes = [&] {
    const BYTE* p = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx_));
    return std::vector<BYTE>(p, p + StgGetDevmodeSize());
  };
  // A plain type takes both margins (0.1 mm; 127 is 600 dots) and switches the margin function on.
  ASSERT_EQ(set(2, 127, 0, 1), 0) << ZARNDrvGetLastError(h_);
  API_FUNCTION_RECORD r = get();
  EXPECT_EQ(r.values[0], 2u);
  EXPECT_EQ(r.values[1], 127u);
  EXPECT_EQ(r.values[2], 0u);
  EXPECT_EQ(r.on, 1u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmMarginOdd, nullptr), 600u);
  EXPECT_NE(devmodeDuplex(), DMDUP_SIMPLEX);
  // A booklet type leaves the margins as they were.
  ASSERT_EQ(set(17, 0, 0, 1), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmMarginOdd, nullptr), 600u);
  EXPECT_EQ(get().values[0], 17u);
  // The item's own bit says the type it was set to moved on: booklet 17 gives way to 18 while the order
  // is reversed (an automatic action of the type's node).
  for (DWORD reversed : {0u, 1u}) {
    SCOPED_TRACE(reversed);
    ASSERT_EQ(set(20, 0, 0, 1), 0);
    StgSetValue(ctx_, sid::rdmExtOutputOrderly, reversed);
    BYTE map[64] = {};
    ASSERT_EQ(set(17, 0, 0, 1, map), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(ApiMaskHas(map, API_STATUS_DUPLEX), reversed == 1);
    EXPECT_EQ(get().values[0], reversed ? 18u : 17u);
    StgSetValue(ctx_, sid::rdmExtOutputOrderly, 0);
  }
  // While the duplex node is excluded (the output faces up) a set is refused, unless the administrator
  // locked the duplex: then only the types of the lock's list pass.
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 1);
  EXPECT_EQ(set(2, 0, 0, 1), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  StgSetValue(ctx_, sid::rdmLock000InfoBitDuplex, 1);
  EXPECT_EQ(set(2, 0, 0, 1), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(set(0, 0, 0, 1), -1);
  StgSetValue(ctx_, sid::rdmLock000InfoBitDuplex, 0);
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 0);
  // A type the node does not offer, or a margin beyond its range, is refused and changes nothing.
  ASSERT_EQ(set(2, 127, 0, 1), 0);
  const std::vector<BYTE> before = devmodeBytes();
  for (API_FUNCTION_RECORD bad : {API_FUNCTION_RECORD{1, {4}, 1}, API_FUNCTION_RECORD{1, {1, 300}, 1}}) {
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_DUPLEX, &bad, nullptr, 0), -1);
    EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
    EXPECT_EQ(devmodeBytes(), before);
  }
  // On flag 0 switches the duplex off and the DEVMODE back to one-sided.
  ASSERT_EQ(set(99, 0, 0, 0), 0);
  EXPECT_EQ(get().on, 0u);
  EXPECT_EQ(devmodeDuplex(), DMDUP_SIMPLEX);
}

TEST_F(ApiOffers, CoverTypesAndTrays) {
  auto set = [&](DWORD type, DWORD tray, DWORD on) {
    API_FUNCTION_RECORD r{1, {type, tray}, on};
    return ZARNDrvSetStatus(h_, API_STATUS_COVER, &r, nullptr, 0);
  };
  auto get = [&] {
    API_FUNCTION_RECORD r{1, {}, 0};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_COVER, &r, 1), 32);
    return r;
  };
  struct Case {
    DWORD type, tray;
    int answer;
  } cases[] = {{1, 1, 0}, {3, 4, 0}, {2, 1, 0}, {4, 1, -1}, {1, 2, -1}, {1, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " from " << c.tray);
    ASSERT_EQ(set(1, 1, 1), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(set(c.type, c.tray, 1), c.answer);
    API_FUNCTION_RECORD r = get();
    EXPECT_EQ(r.values[0], c.answer == 0 ? c.type : 1u);
    EXPECT_EQ(r.values[1], c.answer == 0 ? c.tray : 1u);
    EXPECT_EQ(r.on, 1u);
  }
  // Cover type 3 is refused while its option is under its second condition (the order reversed).
  StgSetValue(ctx_, sid::rdmExtOutputOrderly, 1);
  EXPECT_EQ(set(3, 1, 1), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  EXPECT_EQ(get().values[0], 1u);
  StgSetValue(ctx_, sid::rdmExtOutputOrderly, 0);
  EXPECT_EQ(set(3, 1, 1), 0);
  // With a booklet duplex the cover type must be an option that is usable now.
  API_FUNCTION_RECORD booklet{1, {17}, 1};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_DUPLEX, &booklet, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(set(2, 4, 1), 0) << ZARNDrvGetLastError(h_);
  ASSERT_EQ(set(0, 0, 0), 0);
  EXPECT_EQ(get().on, 0u);
}

// The whole driver INI as text: every section's name and lines.
std::u16string IniContents(const WCHAR* path) {
  std::vector<WCHAR> names(1 << 16), lines(1 << 16);
  std::u16string all;
  DWORD n = GetPrivateProfileSectionNamesW(names.data(), (DWORD)names.size(), path);
  for (const WCHAR* p = names.data(); p < names.data() + n && *p; p += std::char_traits<WCHAR>::length(p) + 1) {
    DWORD m = GetPrivateProfileSectionW(p, lines.data(), (DWORD)lines.size(), path);
    all += u"[" + std::u16string(p) + u"]" + std::u16string(lines.data(), m);
  }
  return all;
}

int SetChapterKind(SETTING_CONTEXT* ctx, DWORD, void*, BYTE*, int) {
  StgSetValue(ctx, sid::wdmChapterKind, 2);
  return 1;
}

TEST_F(ApiOffers, DeviceDataIsSavedOnlyWhenTheSetIsAccepted) {
  // A chapter set saves the device data (the work block, into the driver INI by setting name). Refused
  // by its verify, it writes nothing: a value another program stored after this connection read its
  // own stays, and the INI keeps every section and key as it was.
  API_ROW* row = ApiEditStatusRow(API_STATUS_CHAPTER);
  API_ROW kept = *row;
  row->set = SetChapterKind;
  row->verify = VerifyRefuses;
  const WCHAR* ini = CfgGetIniPath(ctx_);
  const WCHAR* section = CfgGetPrinterName(ctx_);
  const WCHAR* key = StgGetItemName(ctx_, sid::wdmChapterKind);
  WCHAR value[16] = {};
  GetPrivateProfileStringW(section, key, u"", value, 16, ini);
  ASSERT_EQ(std::u16string(value), u"0");
  EXPECT_TRUE(WritePrivateProfileStringW(section, key, u"3", ini));
  const std::u16string before = IniContents(ini);
  API_FUNCTION_RECORD r{1, {}, 0};
  BYTE map[64];
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_CHAPTER, &r, map, 0), -1);
  EXPECT_EQ(IniContents(ini), before);
  // Accepted, the set saves what it set.
  row->verify = nullptr;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_CHAPTER, &r, map, 0), 0) << ZARNDrvGetLastError(h_);
  *row = kept;
  GetPrivateProfileStringW(section, key, u"", value, 16, ini);
  EXPECT_EQ(std::u16string(value), u"2");
}

std::string MachineFileBytes(const WCHAR* path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<none>";
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD done = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
  CloseHandle(f);
  return bytes;
}

TEST_F(ApiOffers, ARefusedUserQualityLeavesTheQualityFile) {
  // Choosing the API's own quality (user macro 160) saves the settings into the file of quality entry
  // 128. A set refused later (here by its verify) puts the file's old bytes back.
  const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvq128.rsq";
  kvtest::WriteMachineFile(path, "old bytes");
  EXPECT_TRUE(
      WritePrivateProfileStringW(CfgGetPresetSection(ctx_), u"QualityList128", path.c_str(), CfgGetIniPath(ctx_)));
  API_ROW* row = ApiEditStatusRow(API_STATUS_USER_MACRO);
  API_ROW kept = *row;
  row->verify = VerifyRefuses;
  API_FUNCTION_RECORD r{1, {0, 0, 160}, 1};
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_USER_MACRO, &r, nullptr, 0), -1);
  EXPECT_EQ(MachineFileBytes(path.c_str()), "old bytes");
  // Accepted, the entry is saved.
  *row = kept;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_USER_MACRO, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  EXPECT_NE(MachineFileBytes(path.c_str()), "old bytes");
}

TEST_F(ApiOffers, FoldingIsSetReadBackAndSwitchedOff) {
  auto set = [&](DWORD type, DWORD sub, DWORD flags) {
    API_FUNCTION_RECORD r{1, {type, sub, flags}, 0};
    return ZARNDrvSetStatus(h_, API_STATUS_FOLDING, &r, nullptr, 0);
  };
  auto get = [&] {
    API_FUNCTION_RECORD r{1, {}, 0};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_FOLDING, &r, 1), 32);
    return r;
  };
  // Both folding units installed.
  for (const char* unit : {"QDV_OptionFoldingFolder", "QDV_OptionFoldingFan"}) {
    const ITEM_SYMBOL* s = StgFindSymbolByName(unit);
    ASSERT_NE(s, nullptr) << unit;
    StgSetValue(ctx_, s->id, 1);
  }
  ASSERT_EQ(set(5, 1, 3), 0) << ZARNDrvGetLastError(h_);
  API_FUNCTION_RECORD r = get();
  EXPECT_EQ(r.values[0], 5u);
  EXPECT_EQ(r.values[1], 1u);
  EXPECT_EQ(r.values[2], 3u);
  // A folding type the node does not offer is refused.
  EXPECT_EQ(set(6, 0, 0), -1);
  EXPECT_EQ(get().values[0], 5u);
  // 255 switches folding off and leaves the rest as it was.
  ASSERT_EQ(set(255, 0, 0), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(get().values[0], 255u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFoldingType, nullptr), 5u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFoldingLongFanType, nullptr), 1u);
}

TEST_F(ApiOffers, CustomPrintSizeIsSetAndReadBack) {
  // Print size 448 (custom) with its width and length in the display unit (0.1 mm here).
  API_OUTPUT_PAPER_SIZE_RECORD r{2, 448, 3000, 4000, 0, {}};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_OUTPUT_PAPER_SIZE, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  API_OUTPUT_PAPER_SIZE_RECORD got{2, 0, 0, 0, 0, {}};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_OUTPUT_PAPER_SIZE, &got, 2), 32);
  EXPECT_EQ(got.code, 448u);
  EXPECT_EQ(got.width, 3000u);
  EXPECT_EQ(got.length, 4000u);
  // A width below the node's range, or a version-1 record without sizes, is refused and changes nothing.
  for (API_OUTPUT_PAPER_SIZE_RECORD bad : {API_OUTPUT_PAPER_SIZE_RECORD{2, 448, 100, 4000, 0, {}},
                                           API_OUTPUT_PAPER_SIZE_RECORD{1, 448, 3000, 4000, 0, {}}}) {
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_OUTPUT_PAPER_SIZE, &bad, nullptr, 0), -1);
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_OUTPUT_PAPER_SIZE, &got, 2), 32);
    EXPECT_EQ(got.width, 3000u);
  }
}

TEST_F(ApiOffers, ALockedTrayRefusesTheCustomPaper) {
  // With the administrator's tray lock the paper's alert for a custom size holds, so the set is refused;
  // a standard size, or the custom size without the lock, is taken.
  API_PAPER_SIZE_RECORD custom{1, 256, 3000, 4000, 0, {}};
  API_PAPER_SIZE_RECORD a3{1, 8, 0, 0, 0, {}};
  StgSetValue(ctx_, sid::rdmLock000InfoBitTray, 1);
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &custom, nullptr, 0), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &a3, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  StgSetValue(ctx_, sid::rdmLock000InfoBitTray, 0);
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &custom, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
}

TEST_F(ApiOffers, TheNupKindLockLetsAnExcludedNupThrough) {
  // While the N-up switch is excluded (the output faces up) a set is refused, unless the administrator
  // locked the N-up kind: then a type passes, and type 0 is refused by the lock.
  auto set = [&](DWORD type) {
    API_FUNCTION_RECORD r{1, {type}, 1};
    return ZARNDrvSetStatus(h_, API_STATUS_NUP, &r, nullptr, 0);
  };
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 1);
  EXPECT_EQ(set(1), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKind, 1);
  EXPECT_EQ(set(1), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmNUPType, nullptr), 1u);
  EXPECT_EQ(set(0), -1);
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKind, 0);
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 0);
  EXPECT_EQ(set(2), 0) << ZARNDrvGetLastError(h_);
}

}  // namespace
