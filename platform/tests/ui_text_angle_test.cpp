// Text at an angle: a font's escapement turns the run about its starting point, counter-clockwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kvplat/paint.h"
#include "kvplat/text.h"
#include "kvtest/canvas.h"

namespace {

using kvtest::Canvas;

// Draws `text` from (60, 60) in a 16-pixel font turned by `escapement`, on a red background where the
// run is not turned; the canvas is 120 x 120.
void DrawTurned(Canvas& c, LONG escapement, const char16_t* text = u"WWW") {
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfEscapement = escapement;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(f, nullptr);
  HGDIOBJ old = SelectObject(c.dc, f);
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(255, 0, 0));
  EXPECT_TRUE(TextOutW(c.dc, 60, 60, text, int(std::char_traits<char16_t>::length(text))));
  SelectObject(c.dc, old);
  DeleteObject(f);
}

TEST(UiTextAngle, TheEscapementTurnsTheRunAboutItsStart) {
  // Where the ink lies for each angle: the quarter of the canvas the run runs into.
  struct Case {
    LONG escapement;
    RECT inked;  // holds nearly all the ink
  };
  const Case cases[] = {
      {0, {60, 60, 120, 80}},         // to the right, below the start
      {900, {60, 0, 80, 60}},         // upwards, right of the start
      {1800, {0, 40, 60, 60}},        // to the left, above the start
      {2700, {40, 60, 60, 120}},      // downwards, left of the start
      {3600 + 900, {60, 0, 80, 60}},  // a whole turn more draws as 90 degrees
      {-2700, {60, 0, 80, 60}},       // clockwise 270 is counter-clockwise 90
  };
  for (const Case& k : cases) {
    Canvas c(120, 120);
    DrawTurned(c, k.escapement);
    const int all = c.Ink(0, 0, 120, 120);
    const int inside = c.Ink(k.inked.left, k.inked.top, k.inked.right, k.inked.bottom);
    EXPECT_GT(all, 40) << k.escapement;
    EXPECT_GE(inside * 10, all * 9) << k.escapement;
  }
}

TEST(UiTextAngle, ATurnedRunKeepsItsLengthAndDrawsNoBoxBehind) {
  Canvas flat(120, 120), up(120, 120);
  DrawTurned(flat, 0, u"WW");
  DrawTurned(up, 900, u"WW");
  const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0);
  int flatRight = 0, upTop = 120, upRed = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      if (flat.At(x, y) != white && flat.At(x, y) != red && x > flatRight) flatRight = x;
      if (up.At(x, y) != white && y < upTop) upTop = y;
      upRed += up.At(x, y) == red;
    }
  // The turned run reaches as far upwards as the flat one to the right (within a pixel or two).
  EXPECT_GT(flatRight - 60, 20);
  EXPECT_NEAR(flatRight - 60, 60 - upTop, 2);
  // No unturned background box is filled behind a turned run.
  EXPECT_EQ(upRed, 0);
}

}  // namespace

namespace {

// "IO" in a large font from (10, 10): drawn, or into a path that is then stroked with a one-pixel pen.
int DrawIO(Canvas& c, bool outlined) {
  LOGFONTW lf{};
  lf.lfHeight = -60;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  if (outlined) {
    BeginPath(c.dc);
    TextOutW(c.dc, 10, 10, u"IO", 2);
    EndPath(c.dc);
    EXPECT_EQ(c.Ink(0, 0, 120, 120), 0) << "text into an open path draws nothing yet";
    StrokePath(c.dc);
  } else {
    TextOutW(c.dc, 10, 10, u"IO", 2);
  }
  SelectObject(c.dc, oldPen);
  SelectObject(c.dc, oldFont);
  DeleteObject(pen);
  DeleteObject(f);
  return c.Ink(0, 0, 120, 120);
}

}  // namespace

// Text drawn while a path is open adds its glyph outlines to the path: stroking it draws the text
// outlined, ink on the letters' edges and none in the middle of their strokes.
TEST(UiTextAngle, TextIntoAPathIsStrokedAsOutlines) {
  Canvas solid(120, 120), outline(120, 120);
  const int filled = DrawIO(solid, false), stroked = DrawIO(outline, true);
  EXPECT_GT(stroked, 60);
  EXPECT_LT(stroked, filled);
  // The stem of the "I": a solid column in the drawn text; in the outlined one only its two edges.
  int stemLeft = -1, stemRight = -1;
  const int row = 40;
  for (int x = 0; x < 60; ++x) {
    if (solid.At(x, row) != RGB(255, 255, 255)) {
      if (stemLeft < 0) stemLeft = x;
      stemRight = x;
    } else if (stemLeft >= 0) {
      break;
    }
  }
  ASSERT_GT(stemRight - stemLeft, 4) << "the stem is wide enough to have a middle";
  // The outline lies on the stem's edges, give or take the pixel the fill rounds to.
  EXPECT_GT(outline.Ink(stemLeft - 1, row, stemLeft + 2, row + 1), 0);
  EXPECT_GT(outline.Ink(stemRight - 1, row, stemRight + 2, row + 1), 0);
  EXPECT_EQ(outline.At((stemLeft + stemRight) / 2, row), RGB(255, 255, 255));
}
