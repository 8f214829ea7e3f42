// Mark paper, the copy guard's pattern (mode 2) and the edge, corner and crop marks on a printer whose data
// file offers them: taken, read back, and refused with the stored values kept.
#include <cstring>

#include "api_offers_fixture.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

using apitest::ApiOffers;

API_FUNCTION_RECORD GetRecord(API_HANDLE h, DWORD id) {
  API_FUNCTION_RECORD r{1, {}, 0};
  EXPECT_EQ(ZARNDrvGetStatus(h, id, &r, 1), 32);
  return r;
}
int SetRecord(API_HANDLE h, DWORD id, DWORD a, DWORD b, DWORD on) {
  API_FUNCTION_RECORD r{1, {a, b}, on};
  return ZARNDrvSetStatus(h, id, &r, nullptr, 0);
}

TEST_F(ApiOffers, MarkPaperTypesAndTrays) {
  // Blank (1) and printed (2) mark paper, from cut-sheet tray 1 or the manual feed (4).
  EXPECT_EQ(ZARNDrvGetCaps(h_, 56, nullptr), 3);
  struct Case {
    DWORD type, tray;
    int answer;
  } cases[] = {{1, 1, 0}, {2, 4, 0}, {2, 1, 0}, {0, 1, -1}, {3, 1, -1}, {1, 2, -1}, {1, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " from " << c.tray);
    ASSERT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, 1, 4, 1), 0) << ZARNDrvGetLastError(h_);
    EXPECT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, c.type, c.tray, 1), c.answer);
    if (c.answer) {
      EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
    }
    API_FUNCTION_RECORD r = GetRecord(h_, API_STATUS_MARK_PAPER);
    EXPECT_EQ(r.values[0], c.answer == 0 ? c.type : 1u);
    EXPECT_EQ(r.values[1], c.answer == 0 ? c.tray : 4u);
    EXPECT_EQ(r.on, 1u);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMark, nullptr), 1u);
  }
  // Printed mark paper is excluded while the output faces up; blank is still taken.
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 1);
  EXPECT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, 2, 1, 1), -1);
  EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
  EXPECT_EQ(GetRecord(h_, API_STATUS_MARK_PAPER).values[0], 1u);
  EXPECT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, 1, 1, 1), 0) << ZARNDrvGetLastError(h_);
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 0);
  // On flag 0 switches mark paper off whatever the type and tray, and keeps the stored ones.
  ASSERT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, 2, 4, 1), 0);
  ASSERT_EQ(SetRecord(h_, API_STATUS_MARK_PAPER, 99, 99, 0), 0) << ZARNDrvGetLastError(h_);
  API_FUNCTION_RECORD r = GetRecord(h_, API_STATUS_MARK_PAPER);
  EXPECT_EQ(r.on, 0u);
  EXPECT_EQ(r.values[0], 2u);
  EXPECT_EQ(r.values[1], 4u);
}

API_COPY_PROTECT_RECORD Pattern(DWORD mode, DWORD colour, DWORD density, DWORD mask, DWORD switchPattern,
                                DWORD effect) {
  API_COPY_PROTECT_RECORD r{};
  r.version = 1;
  r.mode = mode;
  r.colour = colour;
  r.density = density;
  r.maskPattern = mask;
  r.switchPattern = switchPattern;
  std::strcpy(r.text, "COPY");
  std::strcpy(r.fontName, "DejaVu Sans");
  r.fontSize = 36;
  r.position = 2;
  r.effect = effect;
  return r;
}

TEST_F(ApiOffers, CopyGuardPatternModeAndEffectsBothWays) {
  struct Case {
    API_COPY_PROTECT_RECORD r;
    int answer;
    DWORD mode, colour, density, mask, switchPattern, effect;  // read back
  } cases[] = {
      {Pattern(2, 4, 3, 0, 0, 0), 0, 2, 4, 3, 0, 0, 0},
      {Pattern(2, 6, 5, 7, 1, 255), 0, 2, 6, 5, 7, 1, 255},  // a tile mask, on a white background
      {Pattern(3, 6, 5, 7, 1, 255), 0, 3, 6, 5, 7, 1, 255},  // mode 3 leaves the background as it was
      {Pattern(2, 0, 1, 10, 0, 3), 0, 2, 0, 1, 10, 0, 3},    // outlined
      {Pattern(2, 0, 1, 0, 0, 3), 0, 2, 0, 1, 0, 0, 3},      // no mask: the mask switch goes off
      // Refused, and the pattern stays as it was.
      {Pattern(2, 1, 3, 0, 0, 0), -1, 2, 0, 1, 0, 0, 3},   // a colour without an option
      {Pattern(2, 7, 3, 0, 0, 0), -1, 2, 0, 1, 0, 0, 3},   // a colour the printer does not offer
      {Pattern(2, 4, 0, 0, 0, 0), -1, 2, 0, 1, 0, 0, 3},   // density below its range
      {Pattern(2, 4, 6, 0, 0, 0), -1, 2, 0, 1, 0, 0, 3},   // and above it
      {Pattern(2, 4, 3, 11, 0, 0), -1, 2, 0, 1, 0, 0, 3},  // a tile mask the printer does not have
      {Pattern(2, 4, 3, 0, 2, 0), -1, 2, 0, 1, 0, 0, 3},   // a switch pattern that is neither 0 nor 1
      {Pattern(0, 4, 3, 0, 0, 0), 0, 0, 0, 1, 0, 0, 3},    // off
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.r.mode << " colour " << c.r.colour << " density " << c.r.density
                                    << " mask " << c.r.maskPattern << " switch " << c.r.switchPattern << " effect "
                                    << c.r.effect);
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_COPY_PROTECT, &c.r, nullptr, 0), c.answer) << ZARNDrvGetLastError(h_);
    if (c.answer) {
      EXPECT_EQ((DWORD)ZARNDrvGetLastError(h_), (DWORD)API_ERROR_REFUSED);
    }
    const API_COPY_PROTECT_RECORD got = GetCopyProtect();
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.colour, c.colour);
    EXPECT_EQ(got.density, c.density);
    EXPECT_EQ(got.maskPattern, c.mask);
    EXPECT_EQ(got.switchPattern, c.switchPattern);
    EXPECT_EQ(got.effect, c.effect);
    if (c.mode == 2) {
      EXPECT_STREQ(got.text, "COPY");
    }
  }
}

TEST_F(ApiOffers, EdgeAndCropMarksAreSetAndReadBack) {
  // Edge and corner marks: flag 1 (at 28) switches them on at a corner position the printer offers (1-4),
  // with the margin function; flag 0 switches only the marks off and keeps the position.
  struct EdgeCase {
    DWORD position, on;
    int answer;
    DWORD readPosition, readOn;
  } edges[] = {{2, 1, 0, 2, 1}, {4, 1, 0, 4, 1}, {5, 1, -1, 4, 1}, {0, 1, -1, 4, 1}, {9, 0, 0, 4, 0}};
  StgSetValue(ctx_, sid::rdmFuncSelectMargin, 0);
  for (const EdgeCase& c : edges) {
    SCOPED_TRACE(testing::Message() << "corner " << c.position << " on " << c.on);
    EXPECT_EQ(SetRecord(h_, API_STATUS_EDGE_CORNER, c.position, 0, c.on), c.answer) << ZARNDrvGetLastError(h_);
    API_FUNCTION_RECORD r = GetRecord(h_, API_STATUS_EDGE_CORNER);
    EXPECT_EQ(r.values[0], c.readPosition);
    EXPECT_EQ(r.on, c.readOn);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  }
  // Crop marks: the first-page marks are taken only with the marks on (1), and kept while they are off.
  struct CropCase {
    DWORD marks, first;
    int answer;
    DWORD readMarks, readFirst;
  } crops[] = {{1, 1, 0, 1, 1}, {0, 0, 0, 0, 1}, {1, 0, 0, 1, 0}, {2, 0, -1, 1, 0}, {1, 2, -1, 1, 0}};
  StgSetValue(ctx_, sid::rdmFuncSelectMargin, 0);
  for (const CropCase& c : crops) {
    SCOPED_TRACE(testing::Message() << "crops " << c.marks << " first " << c.first);
    EXPECT_EQ(SetRecord(h_, API_STATUS_CROP_MARKS, c.marks, c.first, 0), c.answer) << ZARNDrvGetLastError(h_);
    API_FUNCTION_RECORD r = GetRecord(h_, API_STATUS_CROP_MARKS);
    EXPECT_EQ(r.values[0], c.readMarks);
    EXPECT_EQ(r.values[1], c.readFirst);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectMargin, nullptr), 1u);
  }
  // While the margin function's node is under its second condition (the order reversed) both are refused
  // and keep what they had.
  StgSetValue(ctx_, sid::rdmExtOutputOrderly, 1);
  EXPECT_EQ(SetRecord(h_, API_STATUS_EDGE_CORNER, 1, 0, 1), -1);
  EXPECT_EQ(SetRecord(h_, API_STATUS_CROP_MARKS, 0, 0, 0), -1);
  EXPECT_EQ(GetRecord(h_, API_STATUS_EDGE_CORNER).on, 0u);
  EXPECT_EQ(GetRecord(h_, API_STATUS_CROP_MARKS).values[0], 1u);
  StgSetValue(ctx_, sid::rdmExtOutputOrderly, 0);
}

}  // namespace
