#include "features/fm_fonts.h"

#include <cstring>

#include "fm_fixture.h"
#include "settings/undo.h"

namespace {

class FontSubst : public fmtest::FeatureTest {
 protected:
  // A table of one row mapping `face` to `font`, owned by whoever takes it.
  static void* Table(const char16_t* face, const char16_t* font) {
    auto* rows = static_cast<BYTE*>(StgAllocZero(128));
    std::memcpy(rows, face, std::char_traits<char16_t>::length(face) * 2);
    std::memcpy(rows + 64, font, std::char_traits<char16_t>::length(font) * 2);
    return rows;
  }
  void* Current() { return (void*)(uintptr_t)StgGetValue(ctx_, QDV_rdmFontTable, nullptr); }
  void Install(void* rows) {
    if (void* old = Current()) {
      StgSetValue(ctx_, QDV_rdmFontTable, 0);
      StgFree(old);
    }
    StgSetValue(ctx_, QDV_rdmFontTableNum, 1);
    StgSetValue(ctx_, QDV_rdmFontTable, (uint64_t)(uintptr_t)rows);
  }
  std::u16string Substitute(const char16_t* face) {
    WCHAR out[33];
    FmFindFontSubstitute(ctx_, face, out);
    return out;
  }
};

// A cancelled edit brings the kept table back and frees the edited rows; an accepted one frees the kept
// table. The sanitizers see every table freed exactly once.
TEST_F(FontSubst, UndoSettlesTheKeptTable) {
  void* original = Table(u"Serif", u"Mono");
  Install(original);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  ASSERT_EQ(FmSetFontSubstTable(ctx_, 1, Table(u"Serif", u"Gothic")), 1);
  EXPECT_EQ(Substitute(u"Serif"), u"Gothic");
  ASSERT_EQ(FmSetFontSubstTable(ctx_, 1, Table(u"Serif", u"Roman")), 1);  // frees the first edit
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(Current(), original);
  EXPECT_EQ(Substitute(u"Serif"), u"Mono");

  ASSERT_EQ(StgPushUndo(ctx_), 1);
  void* edited = Table(u"Serif", u"Roman");
  ASSERT_EQ(FmSetFontSubstTable(ctx_, 1, edited), 1);
  ASSERT_EQ(StgPopUndo(ctx_, 0), 1);  // accepted: the original is freed
  EXPECT_EQ(Current(), edited);
  EXPECT_EQ(ctx_->work->fontSubstRef, nullptr);
}

// A snapshot pushed and popped inside the edit leaves the kept table to its own level.
TEST_F(FontSubst, NestedUndoLeavesTheKeptTableToItsLevel) {
  void* original = Table(u"Serif", u"Mono");
  Install(original);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  void* edited = Table(u"Serif", u"Roman");
  FmSetFontSubstTable(ctx_, 1, edited);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(Current(), edited);
  ASSERT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(Current(), original);
}

TEST_F(FontSubst, FaceWithoutRowGetsTheDefaultPrinterFont) {
  Install(Table(u"Serif", u"Mono"));
  WCHAR first[33];
  FmPrinterFontName(ctx_, 0, first);
  EXPECT_EQ(Substitute(u"Sans"), std::u16string(first));
  EXPECT_EQ(Substitute(u"Seri"), std::u16string(first));  // whole names only
  WCHAR beyond[33];
  FmPrinterFontName(ctx_, FmCountPrinterFonts(ctx_), beyond);
  EXPECT_EQ(beyond[0], 0);
}

// A face filling all 32 characters without an end is read within them.
TEST_F(FontSubst, UnendedNamesStayInsideTheirRow) {
  auto* rows = static_cast<BYTE*>(StgAllocZero(128));
  for (int i = 0; i < 64; ++i) {
    char16_t c = u'A';
    std::memcpy(rows + i * 2, &c, 2);
  }
  Install(rows);
  EXPECT_EQ(Substitute(std::u16string(32, u'A').c_str()), std::u16string(32, u'A'));
}

}  // namespace
