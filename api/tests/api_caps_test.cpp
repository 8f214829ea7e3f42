// The capabilities through ZARNDrvGetCaps, as an outside program asks them: the dispatcher's rules, the
// model's answers, fills that never pass the count they announced, settings put back after a query, and
// the all-capabilities record.
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api_caps.h"
#include "api_fixture.h"
#include "api_services.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "driverdata/img_caps.h"
#include "kvplat/heap.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace apitest {
namespace {

class ApiCaps : public ApiTest {
 protected:
  // Every capability id the model offers at version 16.
  static std::vector<DWORD> ModelIds() {
    std::vector<DWORD> ids;
    for (DWORD id = 1; id <= 127; ++id)
      if (id != 58 && id != 59 && id != 68) ids.push_back(id);
    for (DWORD id = 257; id <= 282; ++id)
      if (id != 273) ids.push_back(id);
    ids.push_back(API_CAPS_MACHINE_COLOR);
    return ids;
  }
  // Bytes of one entry of a list or name-list capability; 0 for a value or a pair.
  static int EntryBytes(DWORD id) {
    switch (id) {
      case 3: return 24;
      case 5: case 7: case 11: case 16: case 33: case 86: case 267: case 269: case 272: case 279: case 282: return 64;
      case 127: return 260;
      case 12: return 8;
      case 2: case 4: case 6: case 10: case 15: case 18: case 30: case 32: case 39: case 40: case 41: case 45:
      case 47: case 54: case 56: case 61: case 66: case 67: case 75: case 77: case 85: case 92: case 93:
      case 103: case 104: case 105: case 106: case 107: case 109: case 266: case 268: case 271: case 275:
      case 277: case 278: case 281:
        return 4;
      default: return 0;
    }
  }
  // A list asked as an outside program does: the count, then the fill into a buffer of that size with
  // guard bytes behind it, which must stay untouched.
  std::vector<BYTE> Fill(API_HANDLE h, DWORD id, int* result) {
    int n = ZARNDrvGetCaps(h, id, nullptr);
    size_t bytes = n > 0 ? (size_t)n * EntryBytes(id) : 0;
    std::vector<BYTE> buf(bytes + 64, 0xA5);
    *result = ZARNDrvGetCaps(h, id, n > 0 ? buf.data() : nullptr);
    for (size_t i = bytes; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xA5) << "capability " << id << " wrote past its count";
    if (n > 0) {
      EXPECT_EQ(*result, n) << "capability " << id;
    }
    buf.resize(bytes);
    return buf;
  }
  static std::vector<DWORD> Dwords(const std::vector<BYTE>& b) {
    std::vector<DWORD> v(b.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
  }
  static std::vector<std::string> Names(const std::vector<BYTE>& b, int width) {
    std::vector<std::string> v;
    for (size_t i = 0; i + width <= b.size(); i += width) {
      EXPECT_EQ(b[i + width - 1], 0) << "slot not terminated";
      v.emplace_back(reinterpret_cast<const char*>(&b[i]));
    }
    return v;
  }
};

TEST_F(ApiCaps, IdsWithoutACapabilityAnswerZeroAndKeepTheLastError) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  struct Case {
    DWORD id;
    int version;
    int answer;
  };
  const Case cases[] = {
      {58, 16, 0},        {59, 16, 0},         {68, 16, 0},          {273, 16, 0},     {128, 16, 0},
      {256, 16, 0},       {283, 16, 0},        {0x30001, 16, 0},     {0xFFFFFFFF, 16, 0}, {0x80000003u, 16, 0},
      {57, 3, 0},         {57, 4, 1},          {60, 5, 0},           {275, 9, 1},      {276, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    API_INIT_RECORD init{8, c.version};
    ASSERT_EQ(ZARNDrvInit(h, &init), 1);
    ApiSetLastError(h, API_ERROR_REFUSED);
    BYTE buffer[64] = {};
    EXPECT_EQ(ZARNDrvGetCaps(h, c.id, buffer), c.answer);
    if (c.version >= 9) {
      EXPECT_EQ(ZARNDrvGetLastError(h), API_ERROR_REFUSED);
    }
  }
  ZARNDrvDisable(h);
}

TEST_F(ApiCaps, MachineColourIsAnsweredAtEveryVersion) {
  API_HANDLE h = ZARNDrvEnable(kPrinter);  // version 3, before ZARNDrvInit
  ASSERT_NE(h, 0u);
  SETTING_CONTEXT* ctx = Ctx(h);
  for (DWORD colour : {1u, 0u}) {
    StgSetValue(ctx, sid::rdmMachineTypeColor, colour);
    EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_MACHINE_COLOR, nullptr), (int)colour);
  }
  ZARNDrvDisable(h);
}

TEST_F(ApiCaps, RefusedCapabilityLeavesItsCodeFromVersionNine) {
  for (int version : {8, 9, 16}) {
    SCOPED_TRACE(version);
    API_HANDLE h = Open(version);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_EMULATIONS, nullptr), -1);
    EXPECT_EQ(ZARNDrvGetLastError(h), version >= 9 ? API_ERROR_CAPS_REFUSED : -1);
    // A capability that answers puts the kept last error back.
    ApiSetLastError(h, API_ERROR_FONT);
    EXPECT_GT(ZARNDrvGetCaps(h, API_CAPS_PAPERS, nullptr), 0);
    EXPECT_EQ(ZARNDrvGetLastError(h), version >= 9 ? API_ERROR_FONT : -1);
    ZARNDrvDisable(h);
  }
}

TEST_F(ApiCaps, GuardsAnswerZeroWithoutAskingTheHandler) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  SETTING_CONTEXT* ctx = Ctx(h);
  // The hard-disk capabilities answer 1 while the disk is installed, unless the session is a terminal
  // server's.
  StgSetValue(ctx, sid::rdmOutputOptionTypeHDD, 1);
  for (DWORD id : {50u, 51u}) EXPECT_EQ(ZARNDrvGetCaps(h, id, nullptr), 1) << id;
  StgSetValue(ctx, sid::rdmTSE, 1);
  for (DWORD id : {49u, 50u, 51u, 52u, 53u, 121u, 122u, 123u}) EXPECT_EQ(ZARNDrvGetCaps(h, id, nullptr), 0) << id;
  StgSetValue(ctx, sid::rdmTSE, 0);
  EXPECT_EQ(ZARNDrvGetCaps(h, 50, nullptr), 1);
  // Fold types always list at least the leading 0 when asked, so 0 shows that the guard answered: the
  // model shows no fold setting.
  EXPECT_FALSE(ApiIsSettingShown(ctx, sid::rdmFuncSelectFold));
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_FOLD_TYPES, nullptr), 0);
  EXPECT_EQ(ApiCapsExtendedWithin(Bind(ctx), API_CAPS_FOLD_TYPES, nullptr, INT_MAX), 1);
  Bind(ctx, false);
  ZARNDrvDisable(h);
}

TEST_F(ApiCaps, StatusIdMapFollowsTheVersionMostSignificantBitFirst) {
  API_HANDLE h = ZARNDrvEnable(kPrinter);
  ASSERT_NE(h, 0u);
  BYTE map[80];
  std::memset(map, 0xEE, sizeof map);
  EXPECT_EQ(ZARNDrvGetCaps(h, 0, nullptr), 32);
  EXPECT_EQ(ZARNDrvGetCaps(h, 0, map), 32);
  EXPECT_EQ(map[32], 0xEE);
  API_INIT_RECORD init{8, 16};
  ASSERT_EQ(ZARNDrvInit(h, &init), 1);
  EXPECT_EQ(ZARNDrvGetCaps(h, 0, nullptr), 64);
  EXPECT_EQ(ZARNDrvGetCaps(h, 0, map), 64);
  EXPECT_EQ(map[64], 0xEE);
  EXPECT_EQ(map[0], 0xFF);  // status ids 1-8
  EXPECT_EQ(map[4], 0xF7);  // 33-40 without 37
  EXPECT_EQ(map[5], 0xEF);  // 41-48 without 44
  SETTING_CONTEXT* ctx = Ctx(h);
  for (DWORD s = 1; s <= 512; ++s)
    EXPECT_EQ(ApiMaskHas(map, s), ApiIsItemSupported(ctx, 1, s) && (s <= 126 || (s >= 257 && s <= 269))) << s;
  ZARNDrvDisable(h);
}

TEST_F(ApiCaps, InnerCallsLeaveTheContextWithoutAClosedPrinter) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  SETTING_CONTEXT* ctx = Ctx(h);
  for (DWORD id : {86u, 277u, 278u, 279u, 2u}) {
    SCOPED_TRACE(id);
    BYTE buffer[64 * 16] = {};
    ZARNDrvGetCaps(h, id, buffer);
    EXPECT_EQ(ctx->printer, nullptr);
    EXPECT_EQ(ctx->printer2, nullptr);
  }
  ZARNDrvDisable(h);
}

// The model's answers at version 16, from its data file and installed options: bins, papers, media,
// trays, ranges, and every other capability by its count or value.
TEST_F(ApiCaps, TheModelsAnswersAtVersionSixteen) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  SETTING_CONTEXT* ctx = Ctx(h);
  int n = 0;
  EXPECT_EQ(Dwords(Fill(h, API_CAPS_INPUT_BINS, &n)), (std::vector<DWORD>{7, 287, 288, 4}));
  EXPECT_EQ(Names(Fill(h, API_CAPS_INPUT_BIN_NAMES, &n), 24),
            (std::vector<std::string>{"Automatic", "Roll 1", "Roll 2", "Manual feed"}));
  EXPECT_EQ(Dwords(Fill(h, API_CAPS_OUTPUT_TRAYS, &n)), (std::vector<DWORD>{0, 40, 41}));
  // The leading 0 has no name of its own: string 204.
  EXPECT_EQ(Names(Fill(h, API_CAPS_OUTPUT_TRAY_NAMES, &n), 64),
            (std::vector<std::string>{"Other", "Top tray", "Rear stacker"}));
  // Papers: codes, names and sizes agree with the image's lists, paper by paper.
  Bind(ctx);
  std::vector<WORD> codes(64);
  int papers = ImgListPaperIds(ctx, codes.data(), sid::dmPaperSize, 64);
  Bind(ctx, false);
  ASSERT_GT(papers, 0);
  std::vector<DWORD> paperCodes = Dwords(Fill(h, API_CAPS_PAPERS, &n));
  ASSERT_EQ((int)paperCodes.size(), papers);
  for (int i = 0; i < papers; ++i) EXPECT_EQ(paperCodes[i], codes[i]);
  std::vector<std::string> paperNames = Names(Fill(h, API_CAPS_PAPER_NAMES, &n), 64);
  ASSERT_EQ((int)paperNames.size(), papers);
  EXPECT_EQ(paperNames[4], "A4 (210 x 297 mm)");
  std::vector<DWORD> paperSizes = Dwords(Fill(h, API_CAPS_PAPER_SIZES, &n));
  ASSERT_EQ((int)paperSizes.size(), 2 * papers);
  EXPECT_EQ(paperSizes[8], 2100u);
  EXPECT_EQ(paperSizes[9], 2970u);
  // The named custom sizes are their slots' sizes in the driver INI, the custom paper size (256) the
  // settings' own; no paper is listed without a size.
  Bind(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  ASSERT_NE(ini, nullptr);
  for (int i = 0; i < papers; ++i) {
    SCOPED_TRACE("paper " + std::to_string(codes[i]));
    std::pair<DWORD, DWORD> got{paperSizes[2 * i], paperSizes[2 * i + 1]};
    EXPECT_GT(got.first, 0u);
    EXPECT_GT(got.second, 0u);
    auto tenths = [](DWORD dots) { return StgDotsToLength(STG_UNIT_METRIC, dots, 1200); };
    if (codes[i] >= 384 && codes[i] <= 393) {
      WCHAR section[CFG_FREE_SIZE_SECTION_CHARS];
      CfgFormatFreeSizeSection(section, codes[i] - 384, 0, ctx);
      EXPECT_EQ(got, std::make_pair(tenths(DWORD(CfgIniGetInt(section, u"wdmFreeSizeWidth", 0, ini))),
                                    tenths(DWORD(CfgIniGetInt(section, u"wdmFreeSizeLength", 0, ini)))));
      if (codes[i] == 384) {
        EXPECT_EQ(got, std::make_pair(DWORD(8410), DWORD(20000))) << "Roll A0 x 2 m";
      }
    } else if (codes[i] == 256) {
      EXPECT_EQ(got, std::make_pair(tenths(StgGetOptionValue(ctx, sid::rdmPaperFreeSizeWidth, nullptr)),
                                    tenths(StgGetOptionValue(ctx, sid::rdmPaperFreeSizeLength, nullptr))));
    }
  }
  Bind(ctx, false);
  // The custom-size limits as packed pairs and as wide pairs agree.
  int16_t small[2] = {}, large[2] = {};
  int32_t smallWide[2] = {}, largeWide[2] = {};
  int packedLarge = ZARNDrvGetCaps(h, API_CAPS_CUSTOM_PAPER_MAX, large);
  int packedSmall = ZARNDrvGetCaps(h, API_CAPS_CUSTOM_PAPER_MIN, small);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_CUSTOM_PAPER_MAX_WIDE, largeWide), 1);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_CUSTOM_PAPER_MIN_WIDE, smallWide), 1);
  EXPECT_EQ(packedLarge, (int)(((uint32_t)(uint16_t)large[1] << 16) | (uint16_t)large[0]));
  EXPECT_EQ(packedSmall, (int)(((uint32_t)(uint16_t)small[1] << 16) | (uint16_t)small[0]));
  EXPECT_EQ(smallWide[0], 2100);
  EXPECT_EQ(small[0], 2100);
  EXPECT_EQ(largeWide[0], 9144);
  EXPECT_EQ(large[0], 9144);
  // The longest custom paper is the model's 15 m roll; the packed form carries at most 32767.
  EXPECT_EQ(large[1], 32767);
  EXPECT_EQ(largeWide[1], 150000);
  // Every other capability by its answer (a value, or a list's count).
  struct Answer {
    DWORD id;
    int answer;
  };
  const Answer answers[] = {
      {1, 1},   {4, 6},    {5, 6},    {8, 0},    {9, 1},    {15, 35},  {16, 35},  {17, 999}, {18, 1},
      {19, 1},  {22, 0},   {23, 0},   {24, 1},   {25, 0},   {26, 250}, {27, 0},   {28, 250}, {29, 0},
      {30, 0},  {31, 0},   {32, 0},   {33, 0},   {34, 0},   {35, -1},  {39, 3},   {40, 0},   {41, 0},
      {45, -1}, {47, -1},  {54, 2},   {56, 0},   {57, 1},   {61, 0},   {66, 0},   {67, 0},   {74, 1},
      {75, 0},  {77, 0},   {85, 0},   {86, 0},   {92, 0},   {93, 0},   {95, 1},   {103, 0},  {104, 0},
      {105, 16}, {106, 13}, {107, 0},  {113, -1}, {118, 1},  {127, 6},  {258, 65535}, {266, 0}, {268, 0},
      {271, 1}, {272, 1},  {274, 1},  {275, 1},  {276, 0},  {277, 0},  {281, 0},  {282, 0},  {0x30000, 0}};
  for (const Answer& a : answers) EXPECT_EQ(ZARNDrvGetCaps(h, a.id, nullptr), a.answer) << "capability " << a.id;
  ZARNDrvDisable(h);
}

// Every list and name list at versions 3, 9 and 16: the fill writes what the count announced, never
// past it, and name slots are terminated.
TEST_F(ApiCaps, FillsStayInsideTheirCount) {
  for (int version : {3, 9, 16}) {
    SCOPED_TRACE(version);
    API_HANDLE h = Open(version);
    ASSERT_NE(h, 0u);
    for (DWORD id : ModelIds()) {
      if (!EntryBytes(id)) continue;
      int n = 0;
      std::vector<BYTE> b = Fill(h, id, &n);
      int width = EntryBytes(id);
      if (width >= 24) Names(b, width);
    }
    ZARNDrvDisable(h);
  }
}

TEST_F(ApiCaps, AnInternalFillIsCutToItsCapacity) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  for (DWORD id : {2u, 3u, 10u, 11u, 12u, 15u, 16u, 105u, 106u, 127u}) {
    SCOPED_TRACE(id);
    int width = EntryBytes(id);
    std::vector<BYTE> b(width * 3 + 64, 0xA5);
    int n = ApiGetCapsWithin(h, id, b.data(), 2);
    EXPECT_EQ(n, 2);
    for (size_t i = width * 2; i < b.size(); ++i) ASSERT_EQ(b[i], 0xA5) << i;
  }
  ZARNDrvDisable(h);
}

// Queries that change settings on trial put them back: the adjust mode, the DEVMODE copy, the store.
TEST_F(ApiCaps, QueriesPutBackWhatTheyTouch) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  SETTING_CONTEXT* ctx = Ctx(h);
  StgSetValue(ctx, sid::rdmAdjustMode, 1);
  size_t size = StgGetDevmodeSize();
  const BYTE* store = reinterpret_cast<const BYTE*>(ctx->store);
  std::vector<BYTE> before(store, store + size);
  for (DWORD id : {61u, 103u, 104u, 105u, 106u, 271u, 272u, 281u, 282u, 32u, 33u}) {
    SCOPED_TRACE(id);
    std::vector<BYTE> buffer(64 * 64);
    ZARNDrvGetCaps(h, id, buffer.data());
    ZARNDrvGetCaps(h, id, nullptr);
    EXPECT_EQ(StgGetValue(ctx, sid::rdmAdjustMode, nullptr), 1u);
    EXPECT_EQ(std::memcmp(before.data(), store, size), 0);
  }
  ZARNDrvDisable(h);
}

// Names: a slot that nothing names is empty, never the caller's bytes; names are cut at a character
// boundary with the slot's last byte 0.
TEST_F(ApiCaps, NameSlotsAreEmptyOrCutAtACharacter) {
  char slot[8];
  std::memset(slot, 'x', sizeof slot);
  EXPECT_TRUE(ApiCapsWideToSlot(u"abcdefghij", slot, 8));
  EXPECT_STREQ(slot, "abcdefg");
  std::memset(slot, 'x', sizeof slot);
  EXPECT_TRUE(ApiCapsWideToSlot(u"", slot, 8));
  for (char c : slot) EXPECT_EQ(c, 0);
  EXPECT_TRUE(ApiCapsWideToSlot(nullptr, slot, 8));
  EXPECT_EQ(slot[0], 0);
  EXPECT_FALSE(ApiCapsWideToSlot(u"a", slot, 0));
}

TEST_F(ApiCaps, OptionNameTable) {
  struct Case {
    WORD option, string;
  };
  for (const Case& c : {Case{2284, 261}, Case{2672, 92}, Case{3228, 13652}, Case{2132, 60405}, Case{1, 0}, Case{0, 0}})
    EXPECT_EQ(ApiFindOptionNameString(c.option), c.string) << c.option;
}

// ---- The all-capabilities record ----

class ApiAllCaps : public ApiCaps {
 protected:
  // Every field of a record agrees with the single query of its capability.
  void ExpectAgrees(API_HANDLE h, const ALL_CAPS_RECORD* r, int version) {
    const BYTE* map = r->statusIdMap;
    ASSERT_NE(map, nullptr);
    auto has = [&](DWORD s) { return ApiMaskHas(map, s); };
    EXPECT_EQ(r->cap1, has(1) ? ZARNDrvGetCaps(h, 1, nullptr) : 0);
    auto list = [&](DWORD id, DWORD status, int minVersion, int count, const void* data) {
      SCOPED_TRACE(id);
      if (!has(status) || version < minVersion) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(data, nullptr);
        return;
      }
      int n = 0;
      std::vector<BYTE> single = Fill(h, id, &n);
      if (n <= 0) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(data, nullptr);
        return;
      }
      ASSERT_EQ(count, n);
      EXPECT_EQ(std::memcmp(single.data(), data, single.size()), 0);
      EXPECT_LT((uintptr_t)data, uintptr_t(1) << 32);
    };
    list(2, 2, 0, r->cap2Count, r->cap2List);
    list(3, 2, 0, r->cap3Count, r->cap3Names);
    list(5, 3, 0, r->cap5Count, r->cap5Names);
    list(6, 4, 0, r->cap6Count, r->cap6List);
    list(7, 4, 0, r->cap7Count, r->cap7Names);
    list(10, 7, 0, r->cap10Count, r->cap10List);
    list(11, 7, 0, r->cap11Count, r->cap11Names);
    list(12, 7, 0, r->cap12Count, r->cap12Sizes);
    list(16, 8, 0, r->cap16Count, r->cap16Names);
    list(45, 25, 0, r->cap45Count, r->cap45List);
    list(47, 27, 0, r->cap47Count, r->cap47List);
    list(54, 34, 0, r->cap54Count, r->cap54List);
    list(105, 14, 14, r->cap105Count, r->cap105List);
    list(106, 14, 14, r->cap106Count, r->cap106List);
    list(127, 3, 16, r->cap127Count, r->cap127Names);
    list(271, 261, 6, r->cap271Count, r->cap271List);
    list(272, 261, 6, r->cap272Count, r->cap272Names);
    int16_t pair[2] = {};
    ZARNDrvGetCaps(h, 13, pair);
    EXPECT_EQ(r->cap13Width, pair[0]);
    EXPECT_EQ(r->cap13Length, pair[1]);
    auto value = [&](DWORD id, DWORD status, int minVersion, int field) {
      EXPECT_EQ(field, has(status) && version >= minVersion ? ZARNDrvGetCaps(h, id, nullptr) : 0) << id;
    };
    value(9, 6, 0, r->cap9);
    value(17, 9, 0, r->cap17);
    value(26, 15, 0, r->cap26);
    value(57, 36, 0, r->cap57);
    value(74, 50, 6, r->cap74);
    value(95, 63, 6, r->cap95);
    value(118, 73, 6, r->cap118);
    value(258, 40, 6, r->cap258);
    value(274, 264, 6, r->cap274);
    if (version >= 16) {
      int32_t wide[2] = {};
      ZARNDrvGetCaps(h, 124, wide);
      EXPECT_EQ(r->cap124Width, wide[0]);
      EXPECT_EQ(r->cap124Length, wide[1]);
    } else {
      EXPECT_EQ(r->cap124Width, 0);
    }
  }
};

TEST_F(ApiAllCaps, TheRecordAgreesWithSingleQueries) {
  for (int version : {5, 9, 16}) {
    SCOPED_TRACE(version);
    API_HANDLE h = Open(version);
    ASSERT_NE(h, 0u);
    int answer = ZARNDrvGetCaps(h, API_CAPS_ALL_BUILD, nullptr);
    ASSERT_NE(answer, 0);
    ALL_CAPS_RECORD* r = API_ALL_CAPS_RECORD_OF(answer);
    // A build does not reset the last error: capability 45 is refused (3), then 47 fails (100: the model
    // has no print-area setting), and the last failure's code stays.
    EXPECT_EQ(ZARNDrvGetLastError(h), version >= 9 ? API_ERROR_GENERAL : -1);
    EXPECT_LT((uintptr_t)r, uintptr_t(1) << 32);
    ExpectAgrees(h, r, version);
    if (version == 5) {
      // Nothing from offset 468 on.
      const BYTE* bytes = reinterpret_cast<const BYTE*>(r);
      for (size_t i = 468; i < sizeof(ALL_CAPS_RECORD); ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, r), 1);
    ZARNDrvDisable(h);
  }
}

TEST_F(ApiAllCaps, OnlyRecordsOfABuildAreFreedAndOnlyOnce) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, nullptr), 1);
  ALL_CAPS_RECORD foreign{};
  foreign.statusIdMap = reinterpret_cast<uint8_t*>(&foreign);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, &foreign), 1);  // nothing freed: ASan would object
  ALL_CAPS_RECORD* r = API_ALL_CAPS_RECORD_OF(ZARNDrvGetCaps(h, API_CAPS_ALL_BUILD, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, r), 1);
  EXPECT_EQ(ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, r), 1);  // freed already: nothing happens
  ZARNDrvDisable(h);
}

TEST_F(ApiAllCaps, ABuildWithoutLowMemoryAnswersZero) {
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  ApiSetLastError(h, 0);
  for (unsigned at : {1u, 2u, 3u}) {
    SCOPED_TRACE(at);
    kvp::test::FailAllocAt(at);
    int answer = ZARNDrvGetCaps(h, API_CAPS_ALL_BUILD, nullptr);
    kvp::test::FailAllocAt(0);
    if (answer) {
      ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, API_ALL_CAPS_RECORD_OF(answer));
      continue;  // the failed allocation was not one of the record's
    }
    EXPECT_EQ(ZARNDrvGetLastError(h), API_ERROR_GENERAL);
  }
  ZARNDrvDisable(h);
}

TEST_F(ApiAllCaps, LowBlocksLieBelowFourGigabytes) {
  std::vector<void*> blocks;
  for (SIZE_T bytes : {SIZE_T(1), SIZE_T(1144), SIZE_T(1) << 20}) {
    void* p = KvAllocLow(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_LE((uint64_t)(uintptr_t)p + bytes, uint64_t(1) << 32);
    EXPECT_EQ(static_cast<BYTE*>(p)[bytes - 1], 0);
    blocks.push_back(p);
  }
  EXPECT_EQ(KvAllocLow(0), nullptr);
  for (void* p : blocks) EXPECT_TRUE(KvFreeLow(p));
  EXPECT_FALSE(KvFreeLow(blocks[0]));
  int local = 0;
  EXPECT_FALSE(KvFreeLow(&local));
  EXPECT_FALSE(KvFreeLow(nullptr));
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

// Presets from the driver INI: numbers 1 to the count, names by entry; a missing name leaves an empty
// slot, a long one is cut to its slot with the last byte 0.
TEST_F(ApiCaps, PresetNamesFromTheDriverIni) {
  std::u16string ini = IniPath();
  std::u16string section = kvp::FromUtf8(kPrinter);
  const std::u16string longName(100, u'n');
  EXPECT_TRUE(CfgIniWriteString(section.c_str(), u"Count", u"3", ini.c_str()));
  EXPECT_TRUE(CfgIniWriteString(section.c_str(), u"PresetList0Name", u"Posters", ini.c_str()));
  EXPECT_TRUE(CfgIniWriteString(section.c_str(), u"PresetList1Name", longName.c_str(), ini.c_str()));
  API_HANDLE h = Open(16);
  ASSERT_NE(h, 0u);
  int n = 0;
  EXPECT_EQ(Dwords(Fill(h, API_CAPS_PRESETS, &n)), (std::vector<DWORD>{1, 2, 3}));
  std::vector<BYTE> slots(3 * 64, 'x');
  ASSERT_EQ(ZARNDrvGetCaps(h, API_CAPS_PRESET_NAMES, slots.data()), 3);
  EXPECT_EQ(Names(slots, 64), (std::vector<std::string>{"Posters", std::string(63, 'n'), ""}));
  ZARNDrvDisable(h);
}

}  // namespace
}  // namespace apitest
