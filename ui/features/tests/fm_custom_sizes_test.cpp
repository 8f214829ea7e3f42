#include "features/fm_custom_sizes.h"

#include "config/free_size.h"
#include "fm_fixture.h"

namespace {

class CustomSizes : public fmtest::FeatureTest {
 protected:
  // A one-off paper size where both the DEVMODE's custom paper and the source slot read it.
  void OneOff(DWORD width, DWORD length) {
    Set(sid::rdmPaperFreeSizeWidth, width);
    Set(sid::rdmPaperFreeSizeLength, length);
    Set(sid::wdmSrcFreeSizeWidth, width);
    Set(sid::wdmSrcFreeSizeLength, length);
    Set(sid::dmPaperSize, 256);
  }
};

TEST_F(CustomSizes, AnswersOnlyItsOwnCommands) {
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 199, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 206, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(nullptr, 202, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 205, nullptr), 1);
}

TEST_F(CustomSizes, LengthGoesFirstAndTheEntryIsStored) {
  struct Case {
    DWORD length, width, wantLength, wantWidth;
  } cases[] = {{5000, 9000, 9000, 5000}, {7000, 7000, 7000, 7000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    ctx_->work->freeSizeCurrent = 3;
    CfgSelectFreeSizeSlot(ctx_, 3);
    FREE_SIZE_SLOT before{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 3, &before), 1);
    Set(sid::wdmFreeSizeLength, k.length);
    Set(sid::wdmFreeSizeWidth, k.width);
    ASSERT_EQ(FmCustomSizeCommand(ctx_, 202, nullptr), 1);
    EXPECT_EQ(V(sid::wdmFreeSizeLength), k.wantLength);
    EXPECT_EQ(V(sid::wdmFreeSizeWidth), k.wantWidth);
    FREE_SIZE_SLOT after{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 3, &after), 1);
    if (k.length < k.width) {
      EXPECT_EQ(after.length, (LONG)k.wantLength);
      EXPECT_EQ(after.width, (LONG)k.wantWidth);
    } else {
      EXPECT_EQ(after.length, before.length);  // nothing exchanged, nothing stored
    }
  }
}

TEST_F(CustomSizes, BindingCommandsPointTheInputControlsAtPaperOrPrintSize) {
  ASSERT_EQ(FmCustomSizeCommand(ctx_, 201, nullptr), 1);
  CONTROL_DESC* length = StgFindControlById(ctx_, nullptr, 2682);
  CONTROL_DESC* tray = StgFindControlById(ctx_, nullptr, 2697);
  if (!length || !tray) GTEST_SKIP() << "the input dialog has no such controls";
  EXPECT_EQ(length->item->id, sid::rdmPrintFreeSizeLength);
  EXPECT_EQ(tray->item->id, sid::rdmPrintFreeSizeTray);
  ASSERT_EQ(FmCustomSizeCommand(ctx_, 200, nullptr), 1);
  EXPECT_EQ(length->item->id, sid::rdmPaperFreeSizeLength);
  EXPECT_EQ(tray->item->id, sid::rdmPaperFreeSizeTray);
}

TEST_F(CustomSizes, OverTheDevmodesReachClearsItsSizes) {
  struct Case {
    DWORD length, over;
  } cases[] = {{STG_FREE_SHORT_MAX_DOTS, 0}, {160000, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    OneOff(20000, k.length);
    int fields = FmApplyPaperSize(256, sid::dmPaperSize, ctx_, Dm(), 0);
    EXPECT_EQ(V(sid::rdmFuncSelectFreeShortOver), k.over);
    EXPECT_TRUE(fields & DM_PAPERSIZE);
    if (k.over) {
      EXPECT_EQ(Dm()->dmPaperLength, 0);
      EXPECT_EQ(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0);
    } else {
      EXPECT_EQ(Dm()->dmPaperLength, (SHORT)StgDotsToLength(STG_UNIT_METRIC, k.length, 1200));
      EXPECT_EQ(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
  }
}

// Through the library's build of the landscape application: the geometry and the DEVMODE both lie as
// the page does.
TEST_F(CustomSizes, LandscapeSwapReachesGeometryAndDevmode) {
  OneOff(20000, 30000);
  Dm()->dmOrientation = DMORIENT_LANDSCAPE;
  StgApplySourcePaperLandscape(256, sid::dmPaperSize, ctx_, Dm());
  DWORD d = V(sid::rdmDstResolutionW);
  EXPECT_EQ(V(sid::rdmSrcPaperWidthDot), StgRescale(30000, 1200, d));
  EXPECT_EQ(V(sid::rdmSrcPaperLengthDot), StgRescale(20000, 1200, d));
  EXPECT_EQ(Dm()->dmPaperWidth, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 30000, 1200));
  EXPECT_EQ(Dm()->dmPaperLength, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 20000, 1200));
  // Portrait takes the entry as it is.
  Dm()->dmOrientation = DMORIENT_PORTRAIT;
  StgApplySourcePaperLandscape(256, sid::dmPaperSize, ctx_, Dm());
  EXPECT_EQ(Dm()->dmPaperWidth, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 20000, 1200));
}

TEST_F(CustomSizes, WidthBeyondTheModelIsAppliedAtTheMaximum) {
  LONG lo = 0, hi = 0;
  ASSERT_EQ(StgGetCustomSizeLimits(ctx_, sid::wdmFreeSizeWidth, &lo, &hi), 1);
  DWORD maxDots = (DWORD)StgDisplayUnitsToDots(ctx_, 0, hi);
  OneOff(maxDots + 50000, maxDots + 60000);
  FmApplyPaperSize(256, sid::dmPaperSize, ctx_, Dm(), 0);
  EXPECT_EQ(V(sid::rdmSrcPaperWidthDot), StgRescale(maxDots, 1200, V(sid::rdmDstResolutionW)));
}

TEST_F(CustomSizes, UnknownPaperIsNotApplied) {
  EXPECT_EQ(FmApplyPaperSize(77, sid::dmPaperSize, ctx_, Dm(), 0), 0);
}

TEST_F(CustomSizes, UnitSwitchBringsTheInchSizeInLine) {
  DIALOG_DESC* unit = StgFindDialog(ctx_, 1013);
  ASSERT_NE(unit, nullptr);
  Set(sid::wdmInputFreeSizeType, 1);
  OneOff(20000, 30000);
  Set(sid::rdmDspUnit, 0);
  Set(sid::wdmDspUnit, 0);
  Set(sid::rdmPaperINCHLength, 1234);
  // The same unit: nothing moves.
  EXPECT_EQ(FmCustomSizeMessage(ctx_, unit, nullptr, WM_COMMAND, 1, 0, nullptr), 0);
  EXPECT_EQ(V(sid::rdmPaperINCHLength), 1234u);
  // To inch: a length that is not the default goes through tenths of a millimetre.
  Set(sid::rdmDspUnit, 1);
  FmCustomSizeMessage(ctx_, unit, nullptr, WM_COMMAND, 1, 0, nullptr);
  EXPECT_EQ(V(sid::wdmDspUnit) & 0xFF, 1u);
  DWORD viaMm = CfgTenthMmToHundredthInch(StgDotsToLength(STG_UNIT_METRIC, 30000, 1200));
  if (!FmIsDefaultCustomInput(ctx_, 30000, 1)) {
    LONG lo = 0, hi = 0;
    if (StgGetCustomSizeLimits(ctx_, sid::wdmFreeSizeLength, &lo, &hi))
      viaMm = std::min<DWORD>(std::max<DWORD>(viaMm, (DWORD)lo), (DWORD)hi);
    EXPECT_EQ(V(sid::rdmPaperINCHLength), viaMm);
  }
  // Back to millimetres with a huge inch value: ends inside the limits, no wrap.
  Set(sid::rdmPaperINCHLength, 0xFFFFFFF0u);
  Set(sid::rdmDspUnit, 0);
  FmCustomSizeMessage(ctx_, unit, nullptr, WM_COMMAND, 1, 0, nullptr);
  LONG lo = 0, hi = 0;
  ASSERT_EQ(StgGetCustomSizeLimits(ctx_, sid::wdmFreeSizeLength, &lo, &hi), 1);
  EXPECT_LE(V(sid::rdmPaperFreeSizeLength), (DWORD)StgDisplayUnitsToDots(ctx_, 0, hi) + 24);
  EXPECT_GT(V(sid::rdmPaperFreeSizeLength), 0u);
}

}  // namespace
