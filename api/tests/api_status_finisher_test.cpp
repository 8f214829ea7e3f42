// The finisher's items (staple, punch, fold) and the back and reverse covers through the engine: taken and
// read back on a printer whose data file offers them, refused on the model, which has no finisher.
#include <cstring>
#include <vector>

#include "api_offers_fixture.h"
#include "api_tables.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

using apitest::ApiOffers;

int SetFunction(API_HANDLE h, DWORD id, DWORD type, DWORD on, DWORD tray = 0) {
  API_FUNCTION_RECORD r{1, {type, tray}, on};
  return ZARNDrvSetStatus(h, id, &r, nullptr, 0);
}
API_FUNCTION_RECORD GetFunction(API_HANDLE h, DWORD id) {
  API_FUNCTION_RECORD r{1, {}, 0};
  EXPECT_EQ(ZARNDrvGetStatus(h, id, &r, 1), 32);
  return r;
}

TEST_F(ApiOffers, StapleAndPunchTakeTheOfferedPositions) {
  struct Case {
    DWORD id;
    WORD on, type;
    std::vector<DWORD> offered, refused;
  } cases[] = {
      {API_STATUS_STAPLE, sid::rdmFuncSelectStaple, sid::rdmStapleType, {1, 2, 17}, {3, 18, 70}},
      {API_STATUS_PUNCH, sid::rdmFuncSelectPunch, sid::rdmPunchType, {1, 2, 3}, {17, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (DWORD type : c.offered) {
      SCOPED_TRACE(type);
      ASSERT_EQ(SetFunction(h_, c.id, type, 1), 0) << ZARNDrvGetLastError(h_);
      API_FUNCTION_RECORD r = GetFunction(h_, c.id);
      EXPECT_EQ(r.values[0], type);
      EXPECT_EQ(r.on, 1u);
      EXPECT_EQ(StgGetValue(ctx_, c.on, nullptr), 1u);
      EXPECT_EQ(StgGetValue(ctx_, c.type, nullptr), type);
    }
    // A position the finisher does not make is refused and the stored one kept.
    const DWORD kept = c.offered.back();
    for (DWORD type : c.refused) {
      SCOPED_TRACE(type);
      EXPECT_EQ(SetFunction(h_, c.id, type, 1), -1);
      EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
      EXPECT_EQ(GetFunction(h_, c.id).values[0], kept);
    }
    // On flag 0 switches the function off and keeps the position.
    ASSERT_EQ(SetFunction(h_, c.id, 1, 0), 0);
    API_FUNCTION_RECORD r = GetFunction(h_, c.id);
    EXPECT_EQ(r.on, 0u);
    EXPECT_EQ(r.values[0], kept);
  }
}

TEST_F(ApiOffers, AStapleTrialThatFailsLeavesTheDevmode) {
  // Position 17 is excluded while the output faces up. With stapling off the position passes on its own,
  // and the trial of switching stapling on refuses it, leaving the DEVMODE byte for byte; with stapling on
  // the position itself is refused and nothing is tried.
  auto devmode = [&] {
    const BYTE* p = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx_));
    return std::vector<BYTE>(p, p + StgGetDevmodeSize());
  };
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 1);
  for (DWORD on : {0u, 1u}) {
    SCOPED_TRACE(on);
    ASSERT_EQ(SetFunction(h_, API_STATUS_STAPLE, 1, on), 0) << ZARNDrvGetLastError(h_);
    const std::vector<BYTE> before = devmode();
    EXPECT_EQ(SetFunction(h_, API_STATUS_STAPLE, 17, 1), -1);
    EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
    EXPECT_EQ(devmode(), before);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectStaple, nullptr), on);
  }
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 0);
  EXPECT_EQ(SetFunction(h_, API_STATUS_STAPLE, 17, 1), 0) << ZARNDrvGetLastError(h_);
}

TEST_F(ApiOffers, FoldIsSetReadBackAndSwitchedOffLeavingTheType) {
  // The finish page's check box shows the fold unit's switch, so the item is supported: an offered fold
  // type is taken, another refused, and on flag 0 switches the unit off whatever the type, keeping it.
  ASSERT_EQ(SetFunction(h_, API_STATUS_FOLD, 2, 1), 0) << ZARNDrvGetLastError(h_);
  API_FUNCTION_RECORD r = GetFunction(h_, API_STATUS_FOLD);
  EXPECT_EQ(r.values[0], 2u);
  EXPECT_EQ(r.on, 1u);
  EXPECT_EQ(SetFunction(h_, API_STATUS_FOLD, 4, 1), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  EXPECT_EQ(GetFunction(h_, API_STATUS_FOLD).values[0], 2u);
  ASSERT_EQ(SetFunction(h_, API_STATUS_FOLD, 9, 0), 0) << ZARNDrvGetLastError(h_);
  r = GetFunction(h_, API_STATUS_FOLD);
  EXPECT_EQ(r.on, 0u);
  EXPECT_EQ(r.values[0], 2u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectFold, nullptr), 0u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFoldType, nullptr), 2u);
}

TEST_F(ApiOffers, BackAndReverseCoversAreSetAndReadBack) {
  struct Case {
    DWORD id, mode, tray;
    int answer;
    DWORD code;
  } cases[] = {
      {API_STATUS_BACK_COVER, 1, 2, 0, 0},
      {API_STATUS_BACK_COVER, 2, 4, 0, 0},
      {API_STATUS_BACK_COVER, 3, 1, -1, API_ERROR_COMBINATION},  // mode 3 needs the duplex
      {API_STATUS_BACK_COVER, 4, 1, -1, API_ERROR_REFUSED},
      {API_STATUS_BACK_COVER, 1, 5, -1, API_ERROR_REFUSED},  // no such tray
      {API_STATUS_REVERSE_COVER, 1, 3, 0, 0},
      {API_STATUS_REVERSE_COVER, 2, 1, 0, 0},
      {API_STATUS_REVERSE_COVER, 3, 1, -1, API_ERROR_REFUSED},
      {API_STATUS_REVERSE_COVER, 2, 0, -1, API_ERROR_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " mode " << c.mode << " tray " << c.tray);
    API_FUNCTION_RECORD base{1, {1, 1}, 0};
    ASSERT_EQ(ZARNDrvSetStatus(h_, c.id, &base, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
    API_FUNCTION_RECORD r{1, {c.mode, c.tray}, 0};
    EXPECT_EQ(ZARNDrvSetStatus(h_, c.id, &r, nullptr, 0), c.answer);
    if (c.answer) {
      EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), c.code);
    }
    API_FUNCTION_RECORD got = GetFunction(h_, c.id);
    EXPECT_EQ(got.values[0], c.answer == 0 ? c.mode : 1u);
    EXPECT_EQ(got.values[1], c.answer == 0 ? c.tray : 1u);
  }
  // Printing on the outside is taken with the cover, and a value the switch does not have is refused.
  API_FUNCTION_RECORD outside{1, {1, 2, 1}, 0};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_REVERSE_COVER, &outside, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(GetFunction(h_, API_STATUS_REVERSE_COVER).values[2], 1u);
  outside.values[2] = 2;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_REVERSE_COVER, &outside, nullptr, 0), -1);
  EXPECT_EQ(GetFunction(h_, API_STATUS_REVERSE_COVER).values[2], 1u);
  // Mode 0 switches the cover off.
  API_FUNCTION_RECORD off{1, {0}, 0};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_BACK_COVER, &off, nullptr, 0), 0);
  EXPECT_EQ(GetFunction(h_, API_STATUS_BACK_COVER).values[0], 0u);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectBack, nullptr), 0u);
}

TEST_F(ApiOffers, BackCoverMode3NeedsTheDuplexAndAnEnabledType3) {
  // Type 3 is offered, and shown with a warning (disabled) while the order is reversed. Mode 3 is taken
  // with the duplex on and type 3 enabled; without the duplex, or with type 3 disabled, it is refused with
  // code 15 and the DEVMODE left byte for byte. The cover starts off on tray 1 and the record asks for
  // tray 2, so a refusal after the handler has switched the cover on and written the tray must put both
  // back on its own: each case runs as the engine calls the handler, then through the engine.
  auto devmode = [&] {
    const BYTE* p = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx_));
    return std::vector<BYTE>(p, p + StgGetDevmodeSize());
  };
  struct Case {
    DWORD duplex, reversed;
    bool taken;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "duplex " << c.duplex << " reversed " << c.reversed);
    for (bool direct : {true, false}) {
      SCOPED_TRACE(direct ? "handler" : "engine");
      API_FUNCTION_RECORD base{1, {1, 1}, 0}, off{1, {0}, 0};
      ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_BACK_COVER, &base, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
      ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_BACK_COVER, &off, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
      StgSetValue(ctx_, sid::rdmFuncSelectDuplex, c.duplex);
      StgSetValue(ctx_, sid::rdmExtOutputOrderly, c.reversed);
      const std::vector<BYTE> before = devmode();
      API_FUNCTION_RECORD r{1, {3, 2}, 0};
      int answer;
      if (direct) {
        Bind(ctx_);
        answer = ApiSetStatusBackCover(ctx_, API_STATUS_BACK_COVER, &r, nullptr, 0);
        Bind(ctx_, false);
        EXPECT_EQ(answer, c.taken ? 1 : -1);
      } else {
        answer = ZARNDrvSetStatus(h_, API_STATUS_BACK_COVER, &r, nullptr, 0);
        EXPECT_EQ(answer, c.taken ? 0 : -1);
      }
      if (c.taken) {
        API_FUNCTION_RECORD got = GetFunction(h_, API_STATUS_BACK_COVER);
        EXPECT_EQ(got.values[0], 3u);
        EXPECT_EQ(got.values[1], 2u);
        EXPECT_EQ(StgGetValue(ctx_, sid::rdmBackCoverType, nullptr), 3u);
      } else {
        EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_COMBINATION);
        EXPECT_EQ(devmode(), before);
      }
    }
  }
  StgSetValue(ctx_, sid::rdmExtOutputOrderly, 0);
}

TEST_F(ApiOffers, CoverMediaIsWrittenToEveryCoverSheet) {
  const WORD sheets[] = {sid::rdmCoverMediaType, sid::rdmBackCoverMediaType, sid::rdmMPInputMediaType,
                         sid::rdmChapterMediaType, sid::rdmReverseCoverMediaType};
  for (DWORD media : {272u, 3u}) {
    SCOPED_TRACE(media);
    ASSERT_EQ(Set(API_STATUS_COVER_MEDIA, media), 0) << ZARNDrvGetLastError(h_);
    for (WORD s : sheets) EXPECT_EQ(StgGetValue(ctx_, s, nullptr), media) << s;
    EXPECT_EQ(Get(API_STATUS_COVER_MEDIA), media);
  }
  // A media the node does not offer is refused and every sheet keeps its media.
  EXPECT_EQ(Set(API_STATUS_COVER_MEDIA, 301), -1);
  for (WORD s : sheets) EXPECT_EQ(StgGetValue(ctx_, s, nullptr), 3u) << s;
}

TEST_F(ApiOffers, ChaptersThroughTheEngineAndTheirOwnBit) {
  // The printer's driver INI allows ten chapter rows, five with a tray of their own.
  const std::u16string section = CfgGetPrinterName(ctx_), ini = CfgGetIniPath(ctx_);
  EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), u"ChapterMax", u"10", ini.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), u"ChapterTrayMax", u"5", ini.c_str()));
  ZARNDrvDisable(h_);
  h_ = ZARNDrvEnable(apitest::kOffers);
  ASSERT_NE(h_, 0u);
  API_INIT_RECORD init{sizeof(API_INIT_RECORD), 16};
  ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
  auto set = [&](DWORD on, DWORD op, DWORD first, DWORD kind, DWORD tray, BYTE* map) {
    API_CHAPTER_RECORD r{2, on, op, 0, 1, first, kind, tray, 0, 0};
    return ZARNDrvSetStatus(h_, API_STATUS_CHAPTER, &r, map, 0);
  };
  auto count = [&] {
    API_CHAPTER_RECORD r{2};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_CHAPTER, &r, 2), 40);
    return r.count;
  };
  struct Case {
    DWORD on, op, first, kind, tray;
    int answer;
    DWORD rows;
    bool bit;  // the item's own bit: the switch asked for is not the one the set left
  } cases[] = {
      {1, 0, 0, 0, 0, 0, 0, true},    // switched on without rows: left off
      {0, 0, 0, 0, 0, 0, 0, false},
      {1, 1, 5, 1, 0, 0, 1, false},   // a row added
      {1, 1, 9, 0, 2, 0, 2, false},   // one with a tray of its own
      {1, 1, 0, 1, 0, -1, 2, false},  // page 0 refused, the rows kept
      {1, 2, 0, 0, 0, 0, 1, false},   // the first row deleted
      {1, 3, 0, 0, 0, 0, 0, true},    // all deleted: chapters off although asked on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " first " << c.first);
    BYTE map[64] = {};
    EXPECT_EQ(set(c.on, c.op, c.first, c.kind, c.tray, map), c.answer) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(ApiMaskHas(map, API_STATUS_CHAPTER), c.bit);
    EXPECT_EQ(count(), c.rows);
  }
}

TEST_F(ApiOffers, HeaderAndFooterAreSetAndReadBack) {
  auto record = [](DWORD flags, DWORD size, DWORD stringForm, const char* text) {
    API_HEADER_FOOTER_RECORD r{};
    r.version = 1;
    r.flags = flags;
    std::strcpy(r.fontName, "DejaVu Sans");
    r.fontSize = size;
    r.datePosition = 1, r.dateForm = 3;
    r.pagePosition = 6, r.pageForm = 4;  // the last of the six positions the printer names
    r.stringPosition = 6, r.stringForm = stringForm;
    std::strcpy(r.string, text);
    return r;
  };
  struct Case {
    API_HEADER_FOOTER_RECORD r;
    int answer;
  } cases[] = {
      {record(0x0F, 12, 2, "ROUGH"), 0},  // flag 8 is cut away
      {record(5, 72, 2, "X"), 0},
      {record(7, 73, 2, "X"), -1},        // a size beyond the range
      {record(4, 12, 2, ""), -1},         // the string form without a string
      {record(2, 12, 2, ""), 0},          // only the page: the string is not looked at
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.r.flags << " size " << c.r.fontSize);
    const DWORD flags = c.r.flags & 7;
    const DWORD before = StgGetValue(ctx_, sid::rdmHFFontPoint, nullptr);
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_HEADER_FOOTER, &c.r, nullptr, 0), c.answer) << ZARNDrvGetLastError(h_);
    API_HEADER_FOOTER_RECORD got{};
    got.version = 1;
    ASSERT_GT(ZARNDrvGetStatus(h_, API_STATUS_HEADER_FOOTER, &got, 1), 0);
    if (c.answer) {
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmHFFontPoint, nullptr), before);
      continue;
    }
    EXPECT_EQ(got.flags, flags);
    EXPECT_EQ(got.fontSize, c.r.fontSize);
    EXPECT_STREQ(got.fontName, "DejaVu Sans");
    EXPECT_EQ(got.dateForm, flags & 1 ? 3u : got.dateForm);
    EXPECT_EQ(got.pagePosition, flags & 2 ? 6u : got.pagePosition);
    if (flags & 4) {
      EXPECT_STREQ(got.string, c.r.string);
    }
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  }
}

TEST_F(ApiOffers, WatermarkNumbersAreStoredOneLessAnd256AsItIs) {
  // 256 is the driver API's own watermark, which opening the connection copied from stamp 0.
  struct Case {
    DWORD number;
    int answer;
    DWORD stored, read;
  } cases[] = {{1, 0, 0, 1}, {2, 0, 1, 2}, {0, -1, 1, 2}, {256, 0, 256, 256}, {3, 0, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(SetFunction(h_, API_STATUS_WATERMARK_ID, c.number, 1), c.answer) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), c.stored);
    EXPECT_EQ(GetFunction(h_, API_STATUS_WATERMARK_ID).values[0], c.read);
  }
}

TEST_F(ApiOffers, MarginShiftSwitchesTheMarginOnWhateverTheOnFlag) {
  StgSetValue(ctx_, sid::rdmFuncSelectMargin, 0);
  API_FUNCTION_RECORD r{1, {1, 50, 0}, 0};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_MARGIN_SHIFT, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  API_FUNCTION_RECORD got = GetFunction(h_, API_STATUS_MARGIN_SHIFT);
  EXPECT_EQ(got.values[0], 1u);
  EXPECT_EQ(got.values[1], 50u);
}

TEST_F(ApiOffers, CopyGuardModesAndEffectsBothWays) {
  auto record = [](DWORD mode, DWORD position, DWORD angle, DWORD effect) {
    API_COPY_PROTECT_RECORD r{};
    r.version = 1;
    r.mode = mode;
    std::strcpy(r.text, "COPY");
    std::strcpy(r.fontName, "DejaVu Sans");
    r.fontSize = 36;
    r.position = position;
    r.angle = angle;
    r.linePitch = 20;
    r.effect = effect;
    return r;
  };
  struct Case {
    API_COPY_PROTECT_RECORD r;
    int answer;
    DWORD mode, position, angle, effect;  // read back
  } cases[] = {
      {record(1, 0, 0, 0), 0, 1, 0, 0, 0},        // the copy guard alone
      {record(3, 0, 45, 3), 0, 3, 0, 45, 3},      // with its text, outlined, at an angle
      {record(3, 2, 45, 0), 0, 3, 2, 0, 0},       // a position other than 0 takes no angle
      {record(3, 64, 30, 0), 0, 3, 64, 30, 0},    // 64 repeats the text over the page
      {record(3, 0, 0, 7), -1, 3, 64, 30, 0},     // an effect that is none of 0, 3 and 255
      {record(3, 9, 0, 0), -1, 3, 64, 30, 0},     // a position the node does not offer
      {record(3, 0, 360, 0), -1, 3, 64, 30, 0},   // an angle beyond the range
      {record(0, 0, 0, 0), 0, 0, 64, 30, 0},      // off
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.r.mode << " position " << c.r.position << " effect " << c.r.effect);
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_COPY_PROTECT, &c.r, nullptr, 0), c.answer) << ZARNDrvGetLastError(h_);
    const API_COPY_PROTECT_RECORD got = GetCopyProtect();
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.position, c.position);
    EXPECT_EQ(got.angle, c.angle);
    EXPECT_EQ(got.effect, c.effect);
  }
}

TEST_F(ApiOffers, CreepMarginsReadBackAsSet) {
  // Kept in dots at 1200 dpi, read back in 0.1 mm: the round trip gives back what was set.
  struct Case {
    DWORD inside, outside;
    int answer;
  } cases[] = {{10, 10, 0}, {1, 499, 0}, {500, 0, 0}, {501, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inside << " " << c.outside);
    API_FUNCTION_RECORD r{1, {c.inside, c.outside}, 0};
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_CREEP_MARGIN, &r, nullptr, 0), c.answer) << ZARNDrvGetLastError(h_);
    if (c.answer) continue;
    API_FUNCTION_RECORD got = GetFunction(h_, API_STATUS_CREEP_MARGIN);
    EXPECT_EQ(got.values[0], c.inside);
    EXPECT_EQ(got.values[1], c.outside);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  }
}

TEST_F(ApiOffers, TheHeaderFooterOrderIsTakenFromVersion2Records) {
  // This printer offers the order (capability 79); a version-1 record has no order field to take.
  ASSERT_GT(ZARNDrvGetCaps(h_, 79, nullptr), 0);
  struct Case {
    DWORD version, order, stored;
  } cases[] = {{2, 1, 1}, {1, 0, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.version << " order " << c.order);
    API_HEADER_FOOTER_RECORD r{};
    r.version = c.version;
    r.flags = 1;
    std::strcpy(r.fontName, "DejaVu Sans");
    r.fontSize = 10;
    r.datePosition = 1;
    r.order = c.order;
    ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_HEADER_FOOTER, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmHFFuncSelectOrder, nullptr), c.stored);
    API_HEADER_FOOTER_RECORD got{};
    got.version = 2;
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_HEADER_FOOTER, &got, 2), 108);
    EXPECT_EQ(got.order, c.stored);
  }
}

// Header and footer (47) are refused only while the margin switch's node is under its second condition;
// the marks and margins (68, 70, 71) also while there is no such node.
int SetMarginItem(API_HANDLE h, DWORD id) {
  if (id == API_STATUS_HEADER_FOOTER) {
    API_HEADER_FOOTER_RECORD r{};
    r.version = 1;
    return ZARNDrvSetStatus(h, id, &r, nullptr, 0);
  }
  API_FUNCTION_RECORD r{1, {10, 10}, 0};  // edge marks off; creep margins of 1 mm
  return ZARNDrvSetStatus(h, id, &r, nullptr, 0);
}

TEST_F(ApiOffers, TheTwoMarginSwitchChecks) {
  for (DWORD reversed : {0u, 1u}) {
    StgSetValue(ctx_, sid::rdmExtOutputOrderly, reversed);
    for (DWORD id : {API_STATUS_HEADER_FOOTER, API_STATUS_EDGE_CORNER, API_STATUS_CREEP_MARGIN}) {
      SCOPED_TRACE(testing::Message() << id << " reversed " << reversed);
      EXPECT_EQ(SetMarginItem(h_, id), reversed ? -1 : 0) << ZARNDrvGetLastError(h_);
    }
  }
}

// The model has no finisher: its data names no node for these settings, so the value check refuses
// them whatever is asked.
class ApiModelFinisher : public apitest::ApiTest {};

TEST_F(ApiModelFinisher, RefusesStapleAndPunch) {
  API_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  for (DWORD id : {API_STATUS_STAPLE, API_STATUS_PUNCH}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(SetFunction(h, id, 1, 1), -1);
    EXPECT_EQ((DWORD)ZARNDrvGetLastError(h), (DWORD)API_ERROR_REFUSED);
    EXPECT_EQ(GetFunction(h, id).on, 0u);
  }
  // Without a node for the margin switch the marks are refused and header and footer are not.
  EXPECT_EQ(SetMarginItem(h, API_STATUS_HEADER_FOOTER), 0) << ZARNDrvGetLastError(h);
  EXPECT_EQ(SetMarginItem(h, API_STATUS_EDGE_CORNER), -1);
  ZARNDrvDisable(h);
}

TEST_F(ApiOffers, NupTypesWriteTheirKindAndTheNewestKindsNeedVersion15) {
  // Every type the printer offers, at driver-API versions 14 and 15: the type writes its kind, and the
  // types of kinds 10 and 11 are refused below version 15 with the kind left as it was. 32772 has no
  // option in this model's value map and is refused at both. On this portrait sheet orders 130 and 163
  // are excluded: the kind's first order takes their place, and the set names itself as changed.
  struct Row {
    std::vector<DWORD> types;
    DWORD kind;
    bool newest;
  } rows[] = {
      {{1, 2, 3}, 1, false},          {{33, 34, 37, 38}, 2, false},    {{65, 66, 69, 70}, 3, false},
      {{97, 98, 101, 102}, 4, false}, {{129, 130}, 11, true},          {{161, 162, 163}, 10, true},
      {{32769, 32770, 32771}, 9, false},
  };
  auto kind = [&] { return (DWORD)StgGetValue(ctx_, sid::rdmNUPPOSTKind, nullptr); };
  for (DWORD version : {14u, 15u}) {
    API_INIT_RECORD init{8, (int32_t)version};
    ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
    for (const Row& row : rows) {
      for (DWORD type : row.types) {
        SCOPED_TRACE(testing::Message() << "version " << version << " type " << type);
        const DWORD before = kind(), beforeType = GetFunction(h_, API_STATUS_NUP).values[0];
        BYTE map[64] = {};
        API_FUNCTION_RECORD set{1, {type}, 1};
        const int answer = ZARNDrvSetStatus(h_, API_STATUS_NUP, &set, map, 0);
        if (row.newest && version < 15) {
          EXPECT_EQ(answer, -1);
          EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
          EXPECT_EQ(kind(), before);
          EXPECT_EQ(GetFunction(h_, API_STATUS_NUP).values[0], beforeType);
          continue;
        }
        ASSERT_EQ(answer, 0) << ZARNDrvGetLastError(h_);
        EXPECT_EQ(kind(), row.kind);
        const DWORD now = type == 130 ? 129 : type == 163 ? 161 : type;
        EXPECT_EQ(ApiMaskHas(map, API_STATUS_NUP), now != type);
        API_FUNCTION_RECORD r = GetFunction(h_, API_STATUS_NUP);
        EXPECT_EQ(r.values[0], now);
        EXPECT_EQ(r.on, 1u);
      }
    }
    SCOPED_TRACE(version);
    const DWORD before = kind();
    EXPECT_EQ(SetFunction(h_, API_STATUS_NUP, 32772, 1), -1);
    EXPECT_EQ(kind(), before);
  }
}

TEST_F(ApiOffers, ARefusedNupSetPutsTheKindBack) {
  // A version-2 record whose line value the printer refuses is turned down after its type has written
  // its kind (9 or 16 pages per sheet, a kind of version 15): the handler puts the kind back, and the
  // type stays. Called as the engine calls it, since the engine's own restore of a refused set would
  // hide a kind left behind.
  ASSERT_EQ(SetFunction(h_, API_STATUS_NUP, 33, 1), 0) << ZARNDrvGetLastError(h_);
  ASSERT_EQ(StgGetValue(ctx_, sid::rdmNUPPOSTKind, nullptr), 2u);
  Bind(ctx_);
  for (DWORD type : {65u, 97u, 129u, 161u}) {
    SCOPED_TRACE(type);
    API_FUNCTION_RECORD r{2, {type, 2}, 1};
    EXPECT_EQ(ApiSetStatusNup(ctx_, API_STATUS_NUP, &r, nullptr, 0), -1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmNUPPOSTKind, nullptr), 2u);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmNUPType, nullptr), 33u);
    r.values[1] = 1;
    EXPECT_EQ(ApiSetStatusNup(ctx_, API_STATUS_NUP, &r, nullptr, 0), 1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmNUPLine, nullptr), 1u);
    r = {2, {33, 0}, 1};
    ASSERT_EQ(ApiSetStatusNup(ctx_, API_STATUS_NUP, &r, nullptr, 0), 1);
    ASSERT_EQ(StgGetValue(ctx_, sid::rdmNUPPOSTKind, nullptr), 2u);
  }
  Bind(ctx_, false);
}

TEST_F(ApiOffers, AVersion3TextWatermarkInTwoPlanesComesBackWithColour0) {
  // While the text watermark dialog's two-plane box is usable (capability 77 lists 1) a version-3 text
  // definition is printed in two planes: its colour is taken as 0 and written back into the caller's
  // record. A version-2 record, or the box excluded (the output faces up), keeps colour 3.
  struct Case {
    DWORD version, facesUp, colour;
  } cases[] = {{3, 0, 0}, {2, 0, 3}, {3, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.version << " faces up " << c.facesUp);
    StgSetValue(ctx_, sid::rdmExtOutputDirection, c.facesUp);
    DWORD kinds[4] = {};
    const int listed = ZARNDrvGetCaps(h_, 77, kinds);
    EXPECT_EQ(listed > 0 && kinds[0] == 1, c.facesUp == 0);
    API_WATERMARK_RECORD r{};
    r.version = c.version;
    r.kind = 1;
    r.colour = 3;
    r.density = 50;
    r.size = 72;
    std::strcpy(r.text, "DRAFT");
    std::strcpy(r.fontName, "DejaVu Sans");
    ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_WATERMARK, &r, nullptr, 0), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(r.colour, c.colour);
    API_WATERMARK_RECORD got{};
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_WATERMARK, &got, 3), 420) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(got.colour, c.colour);
  }
}

TEST_F(ApiOffers, ARotationSetNamesItselfWhenTheModeMovesWithALayout) {
  // Status 28 sets its own bit in the map of changes only when the set moved the rotation mode and a
  // layout together; the mode alone, or the layouts alone, leave it clear. Applied in order.
  struct Case {
    DWORD mode, nup, book;
    bool own;
  } cases[] = {
      {2, 0, 0, false},  // to the emulation's rotation: no layout is read
      {1, 2, 1, true},   // back to the printer's, with the N-up layout moved
      {1, 3, 2, false},  // the layouts alone
      {2, 0, 0, false},
      {1, 3, 2, false},  // the mode alone: the layouts are as they were
      {2, 0, 0, false},
      {1, 3, 1, true},   // the booklet layout moved with the mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " layouts " << c.nup << "/" << c.book);
    API_PAPER_ROTATION_RECORD r{3, 0, c.mode, c.nup, c.book, {}};
    BYTE map[64] = {};
    ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_ROTATION, &r, map, 0), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(ApiMaskHas(map, API_STATUS_PAPER_ROTATION), c.own);
    API_PAPER_ROTATION_RECORD got{3, 0, 0, 0, 0, {}};
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PAPER_ROTATION, &got, 3), 32);
    EXPECT_EQ(got.mode, c.mode);
    if (c.mode == 1) {
      EXPECT_EQ(got.nupLayout, c.nup);
      EXPECT_EQ(got.bookLayout, c.book);
    }
  }
}

}  // namespace
