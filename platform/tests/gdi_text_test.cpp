// Text in a script the named face lacks: drawn and measured with an installed face that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kvplat/paint.h"
#include "kvplat/testhooks.h"
#include "kvtest/canvas.h"

namespace {

using kvtest::Canvas;

HFONT MakeFont(const std::u16string& face, LONG height = -16) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
  return CreateFontIndirectW(&lf);
}

// The families that cover Japanese, Chinese or Korean: those listed with a vertical '@' twin.
std::set<std::u16string> CjkFamilies(HDC dc) {
  std::set<std::u16string> out;
  LOGFONTW lf{};
  EnumFontFamiliesExW(
      dc, &lf,
      [](const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM data) {
        if (f->lfFaceName[0] == u'@') reinterpret_cast<std::set<std::u16string>*>(data)->insert(f->lfFaceName + 1);
        return 1;
      },
      reinterpret_cast<LPARAM>(&out), 0);
  return out;
}

int Width(HDC dc, HFONT f, const std::u16string& s) {
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &sz));
  SelectObject(dc, old);
  return int(sz.cx);
}

// The pixels of one character drawn at (2, 2) on a fresh canvas.
std::vector<COLORREF> Picture(HFONT f, char16_t ch) {
  Canvas c(40, 40);
  HGDIOBJ old = SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 2, 2, &ch, 1);
  SelectObject(c.dc, old);
  std::vector<COLORREF> px;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) px.push_back(c.At(x, y));
  return px;
}

TEST(GdiText, JapaneseNamedInDejaVuSansFallsBackToAFaceThatHoldsIt) {
  Canvas c(200, 60);
  const std::set<std::u16string> cjk = CjkFamilies(c.dc);
  if (cjk.empty()) GTEST_SKIP() << "no Japanese font is installed (scripts/deps.sh installs fonts-ipafont-gothic)";
  const std::u16string text = u"日本語の用紙サイズ";
  HFONT dejavu = MakeFont(u"DejaVu Sans");
  ASSERT_NE(dejavu, nullptr);
  HGDIOBJ old = SelectObject(c.dc, dejavu);

  // Every character has a real glyph, in both the plain and the marking form of the look-up.
  std::vector<WORD> idx(text.size(), 0x1234);
  ASSERT_EQ(GetGlyphIndicesW(c.dc, text.c_str(), int(text.size()), idx.data(), 0), DWORD(text.size()));
  for (size_t i = 0; i < idx.size(); ++i) EXPECT_NE(idx[i], 0) << i;
  ASSERT_EQ(GetGlyphIndicesW(c.dc, text.c_str(), int(text.size()), idx.data(), GGI_MARK_NONEXISTING_GLYPHS),
            DWORD(text.size()));
  for (size_t i = 0; i < idx.size(); ++i) EXPECT_NE(idx[i], 0xFFFF) << i;
  // Latin letters stay with the named face.
  WORD a = 0;
  GetGlyphIndicesW(c.dc, u"A", 1, &a, 0);
  EXPECT_NE(a, 0);

  // The run measures as the fallback face measures it, through both measuring calls.
  const int w = Width(c.dc, dejavu, text);
  bool matched = false;
  for (const std::u16string& fam : cjk) {
    HFONT f = MakeFont(fam);
    matched = matched || Width(c.dc, f, text) == w;
    DeleteObject(f);
  }
  EXPECT_TRUE(matched) << "width " << w << " is no CJK face's width";
  RECT r{0, 0, 1000, 100};
  DrawTextW(c.dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(r.right, w);
  // A mixed run is the sum of its parts.
  EXPECT_EQ(Width(c.dc, dejavu, u"A日"), Width(c.dc, dejavu, u"A") + Width(c.dc, dejavu, u"日"));
  SelectObject(c.dc, old);

  // Different characters draw different pictures (missing-glyph boxes would all be alike), with ink.
  const auto one = Picture(dejavu, u'日'), two = Picture(dejavu, u'語');
  EXPECT_NE(one, two);
  EXPECT_NE(std::count(one.begin(), one.end(), RGB(255, 255, 255)), std::ptrdiff_t(one.size()));
  DeleteObject(dejavu);
}

TEST(GdiText, GlyphIndicesRefuseBadArguments) {
  Canvas c(10, 10);
  WORD idx[2]{};
  EXPECT_EQ(GetGlyphIndicesW(nullptr, u"ab", 2, idx, 0), GDI_ERROR);
  EXPECT_EQ(GetGlyphIndicesW(c.dc, u"ab", 2, nullptr, 0), GDI_ERROR);
  EXPECT_EQ(GetGlyphIndicesW(c.dc, nullptr, 2, idx, 0), GDI_ERROR);
  EXPECT_EQ(GetGlyphIndicesW(c.dc, u"ab", 0, idx, 0), 0u);
  // A control character has no glyph and does not fall back.
  EXPECT_EQ(GetGlyphIndicesW(c.dc, u"\x01", 1, idx, GGI_MARK_NONEXISTING_GLYPHS), 1u);
  EXPECT_EQ(idx[0], 0xFFFF);
}

}  // namespace

// The watcher of drawn text sees each run whole, where it starts and the box it is clipped to: a run too
// wide for its cell shows as wider than that box, whether the call clips it or shortens it with "...".
TEST(GdiText, WatchedRunsCarryTheirWidthAndClip) {
  Canvas canvas(200, 40);
  HFONT font = MakeFont(u"DejaVu Sans");
  HGDIOBJ old = SelectObject(canvas.dc, font);
  const std::u16string text = u"A0 roll (841 mm x 1189 mm)";
  SIZE whole{};
  GetTextExtentPoint32W(canvas.dc, text.c_str(), int(text.size()), &whole);
  std::vector<kvp::test::DrawnText> runs;
  kvp::test::WatchDrawnText([&runs](const kvp::test::DrawnText& run) { runs.push_back(run); });
  RECT cell{10, 0, 60, 20};
  ExtTextOutW(canvas.dc, 12, 2, ETO_CLIPPED, &cell, text.c_str(), UINT(text.size()), nullptr);
  RECT box{70, 20, 120, 40};
  DrawTextW(canvas.dc, text.c_str(), -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS);
  TextOutW(canvas.dc, 5, 5, u"x", 1);
  kvp::test::WatchDrawnText({});
  TextOutW(canvas.dc, 5, 5, u"unseen", 6);
  SelectObject(canvas.dc, old);
  DeleteObject(font);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, text);
  EXPECT_EQ(runs[0].left, 12);
  EXPECT_EQ(runs[0].width, whole.cx);
  EXPECT_EQ((std::vector<LONG>{runs[0].clip.left, runs[0].clip.right}), (std::vector<LONG>{10, 60}));
  EXPECT_EQ(runs[1].text, text);
  EXPECT_EQ(runs[1].width, whole.cx);
  EXPECT_EQ((std::vector<LONG>{runs[1].clip.left, runs[1].clip.right}), (std::vector<LONG>{70, 120}));
  // An unclipped run is held only by the surface.
  EXPECT_EQ((std::vector<LONG>{runs[2].clip.left, runs[2].clip.right}), (std::vector<LONG>{0, 200}));
}
