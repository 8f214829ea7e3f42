// The one rule of paper lengths between tenths of a millimetre, hundredths of an inch and 1200-dpi dots,
// the custom-size bounds it gives, and a DEVMODE's size held to them whatever unit the printer shows.
#include <utility>
#include <vector>

#include "context_fixture.h"
#include "kvplat/devmode.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

using namespace kvstgtest;

namespace {

// Every length of either unit, from one unit to past the model's longest sheet, comes back as itself; the
// bounds are the lengths of the model's dot limits (width 210.0-914.4 mm, length 257.0 mm to 15 m).
TEST(PaperLengths, EveryLengthComesBackAsItselfInItsUnit) {
  for (int unit : {STG_UNIT_METRIC, STG_UNIT_INCH}) {
    SCOPED_TRACE(unit);
    const LONG past = unit == STG_UNIT_METRIC ? 150100 : 59100;
    for (LONG length = 1; length <= past; ++length)
      ASSERT_EQ(StgSideLength(unit, StgSideDots(unit, length)), length);
  }
  EXPECT_EQ(StgSideDots(STG_UNIT_METRIC, 0), 0);
  EXPECT_EQ(StgSideLength(STG_UNIT_INCH, -12), 0);
}

TEST(PaperLengths, APublicSideHoldsItsLengthOrTheFieldsLargestValue) {
  const struct {
    LONG dots;
    SHORT side;
  } cases[] = {
      {StgSideDots(STG_UNIT_METRIC, 2970), 2970},
      {StgSideDots(STG_UNIT_METRIC, 32767), 32767},
      {StgSideDots(STG_UNIT_METRIC, 32767) + 2, STG_PUBLIC_SIDE_MAX},
      {708660, STG_PUBLIC_SIDE_MAX},
      {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StgPublicSide(c.dots), c.side) << c.dots;
  // Dots are an inch size exactly when they are whole hundredths of an inch.
  EXPECT_EQ(StgExactHundredths(12 * 850), 850u);
  EXPECT_EQ(StgExactHundredths(StgSideDots(STG_UNIT_METRIC, 6789)), 0u);
}

class PaperBounds : public OneContextTest {
 protected:
  void ShowIn(int unit) { StgSetValue(ctx_, sid::rdmDspUnit, unit == STG_UNIT_METRIC ? 0 : 1); }
};

TEST_F(PaperBounds, BoundsOfEachSideInEachUnit) {
  const struct {
    bool length;
    int unit;
    LONG lo, hi;
  } cases[] = {
      {false, STG_UNIT_METRIC, 2100, 9144},
      {true, STG_UNIT_METRIC, 2570, 150000},
      {false, STG_UNIT_INCH, 827, 3600},
      {true, STG_UNIT_INCH, 1012, 59055},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.length ? "length" : "width") << " in unit " << c.unit);
    LONG lo = 0, hi = 0;
    StgCustomSideBounds(ctx_, c.length, c.unit, &lo, &hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}

// A DEVMODE's size within the bounds comes back as asked, one outside is held to the bound itself, whether
// the printer shows millimetres or inches; a sheet that fits only fed across is kept as given.
TEST_F(PaperBounds, ADevmodesSizeIsHeldToTheBoundItself) {
  const struct {
    SHORT width, length;
    SHORT heldWidth, heldLength;
  } cases[] = {
      {2100, 2569, 2100, 2570}, {2100, 2560, 2100, 2570}, {2100, 2568, 2100, 2570}, {2100, 2570, 2100, 2570},
      {2099, 3000, 2100, 3000}, {9145, 30000, 9144, 30000}, {2100, 32767, 2100, 32767}, {6789, 31234, 6789, 31234},
      {3000, 2500, 3000, 2500},  // fed across
      {100, 100, 2100, 2570},
  };
  for (int unit : {STG_UNIT_METRIC, STG_UNIT_INCH}) {
    ShowIn(unit);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.length << " shown in unit " << unit);
      DEVMODEW dm{};
      dm.dmPaperWidth = c.width;
      dm.dmPaperLength = c.length;
      LONG w = 0, l = 0;
      StgHoldDevmodeSizeToLimits(ctx_, &dm, &w, &l);
      EXPECT_EQ(dm.dmPaperWidth, c.heldWidth);
      EXPECT_EQ(dm.dmPaperLength, c.heldLength);
      EXPECT_EQ(w, StgSideDots(STG_UNIT_METRIC, c.heldWidth));
      EXPECT_EQ(l, StgSideDots(STG_UNIT_METRIC, c.heldLength));
    }
  }
}

// The public sides stand for the driver's own size where they are its public sides (a length past the field,
// dots between two tenths), in either order; otherwise for their own tenths.
TEST_F(PaperBounds, PublicSidesStandForTheDriversOwnSizeTheyAreThePublicSidesOf) {
  const LONG banner = StgSideDots(STG_UNIT_METRIC, 50000), inch = 12 * 1012;
  const struct {
    LONG ownWidth, ownLength;
    SHORT width, length;
    LONG dotsWidth, dotsLength;
  } cases[] = {
      {9920, banner, 2100, STG_PUBLIC_SIDE_MAX, 9920, banner},
      {9920, banner, STG_PUBLIC_SIDE_MAX, 2100, banner, 9920},
      {9920, inch, 2100, 2571, 9920, inch},
      {9920, banner, 2100, 30000, 9920, StgSideDots(STG_UNIT_METRIC, 30000)},
      {0, 0, 2100, STG_PUBLIC_SIDE_MAX, 9920, StgSideDots(STG_UNIT_METRIC, STG_PUBLIC_SIDE_MAX)},
      // One side changed by the application: the other keeps the driver's own length, in either order.
      {21600, banner, 7096, STG_PUBLIC_SIDE_MAX, StgSideDots(STG_UNIT_METRIC, 7096), banner},
      {21600, banner, STG_PUBLIC_SIDE_MAX, 7096, banner, StgSideDots(STG_UNIT_METRIC, 7096)},
      {9920, inch, 2200, 2571, StgSideDots(STG_UNIT_METRIC, 2200), inch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ownWidth << " x " << c.ownLength << " as " << c.width << " x " << c.length);
    StgSetValue(ctx_, sid::rdmPaperFreeSizeWidth, DWORD(c.ownWidth));
    StgSetValue(ctx_, sid::rdmPaperFreeSizeLength, DWORD(c.ownLength));
    DEVMODEW dm{};
    dm.dmPaperWidth = c.width;
    dm.dmPaperLength = c.length;
    LONG w = 0, l = 0;
    StgDevmodeSizeDots(ctx_, &dm, &w, &l);
    EXPECT_EQ(w, c.dotsWidth);
    EXPECT_EQ(l, c.dotsLength);
  }
}

}  // namespace
