// A memory device context with a bitmap of its own, filled with one colour, for drawing tests.
#pragma once
#include <gtest/gtest.h>

#include "kvplat/paint.h"

namespace kvtest {

// A memory DC with a 32-bit bitmap of its own, filled (white unless told), freed at the end.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) {
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    old = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bmp));
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels differing from `bg` in the box [l, r) x [t, b).
  int Ink(int l, int t, int r, int b, COLORREF bg = RGB(255, 255, 255)) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += At(x, y) != bg;
    return n;
  }
};

}  // namespace kvtest
