#include "features/fm_fonts.h"

#include <cstring>

#include "fm_fixture.h"
#include "kvplat/controls.h"
#include "kvplat/sysinfo.h"
#include "settings/undo.h"
#include "sheets/tests/sheets_fixture.h"
#include "ui_printer_data.h"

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

namespace {

class FontDialogs : public uitest::SheetsTest {
 protected:
  void TearDown() override {
    kvp::test::ResetFontFamilies();
    SheetsTest::TearDown();
  }
  static std::vector<std::u16string> Rows(HWND list) {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR buf[FM_SUBST_ROW_CHARS] = {};
      SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
      out.push_back(buf);
    }
    return out;
  }
  static std::u16string Row(const std::u16string& face, const std::u16string& font) {
    return face + std::u16string(31 - face.size(), u' ') + u" > " + font;
  }
  std::u16string Substitute(const char16_t* face) {
    WCHAR out[33];
    FmFindFontSubstitute(ctx_, face, out);
    return out;
  }
  std::u16string PrinterFont(int n) {
    WCHAR out[33];
    FmPrinterFontName(ctx_, n, out);
    return out;
  }
  static LRESULT Find(const std::vector<std::u16string>& rows, const std::u16string& row) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == row) return (LRESULT)i;
    return -1;
  }
  // A face chosen in the table, then a printer font for it, each with the notification a click sends.
  void Choose(HWND page, LRESULT row, LRESULT font) {
    for (auto [id, at] : {std::pair<int, LRESULT>{2385, row}, {2384, font}}) {
      HWND list = GetDlgItem(page, id);
      SendMessageW(list, LB_SETCURSEL, (WPARAM)at, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), (LPARAM)list);
      kvp::ui::RunUntilIdle();
    }
  }
};

// The device dialog lists the outline faces with their printer fonts; choosing a font for a face makes
// the table anew without the rows on the default font; the default button reloads the stored table.
TEST_F(FontDialogs, TableFollowsTheChoicesAndTheDefaultButtonReloads) {
  ASSERT_GE(FmCountPrinterFonts(ctx_), 2);
  const std::u16string f0 = PrinterFont(0), f1 = PrinterFont(1);
  kvp::test::AddFontFamily(u"Probe Outline", true);
  kvp::test::AddFontFamily(u"@Probe Outline", true);
  kvp::test::AddFontFamily(u"Probe Raster", false);
  // The stored table maps the probe face to the second printer font.
  FONT_SUBST_REC stored{};
  std::char_traits<char16_t>::copy(stored.trueTypeName, u"Probe Outline", 14);
  std::char_traits<char16_t>::copy(stored.deviceName, f1.c_str(), f1.size() + 1);
  ASSERT_EQ(UiWriteFontTableRows(printer_, &stored, 1, 0x100), 1);
  ASSERT_TRUE(UiLoadFontTable(printer_, ctx_));
  ASSERT_EQ(StgPushUndo(ctx_), 1);

  HWND page = OpenPage(1009);
  ASSERT_NE(page, nullptr);
  std::vector<std::u16string> rows = Rows(GetDlgItem(page, 2385));
  const LRESULT probe = Find(rows, Row(u"Probe Outline", f1));
  ASSERT_GE(probe, 0);
  for (const auto& r : rows) {
    EXPECT_NE(r[0], u'@');
    EXPECT_NE(r.substr(0, 12), u"Probe Raster");
  }
  for (const auto& f : Rows(GetDlgItem(page, 2384))) EXPECT_NE(f[0], u'@');

  Choose(page, probe, 0);
  EXPECT_EQ(StgGetValue(ctx_, QDV_rdmFontTableNum, nullptr), 0u);  // every face on the default font
  EXPECT_EQ(Substitute(u"Probe Outline"), f0);
  Choose(page, probe, 1);
  EXPECT_EQ(StgGetValue(ctx_, QDV_rdmFontTableNum, nullptr), 1u);
  EXPECT_EQ(Substitute(u"Probe Outline"), f1);
  Choose(page, probe, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(2386, BN_CLICKED), (LPARAM)GetDlgItem(page, 2386));
  EXPECT_EQ(Substitute(u"Probe Outline"), f1);
  EXPECT_GE(Find(Rows(GetDlgItem(page, 2385)), Row(u"Probe Outline", f1)), 0);
  DestroyWindow(page);
  ASSERT_EQ(StgPopUndo(ctx_, 0), 1);  // accepted: the kept table is freed
}

// A change in the table keeps the rows of faces this machine does not have: the list never showed them.
TEST_F(FontDialogs, AChangeKeepsTheRowsOfUninstalledFaces) {
  ASSERT_GE(FmCountPrinterFonts(ctx_), 2);
  const std::u16string f0 = PrinterFont(0), f1 = PrinterFont(1);
  kvp::test::AddFontFamily(u"Probe Outline", true);
  FONT_SUBST_REC stored[2]{};
  std::char_traits<char16_t>::copy(stored[0].trueTypeName, u"Probe Outline", 14);
  std::char_traits<char16_t>::copy(stored[0].deviceName, f1.c_str(), f1.size() + 1);
  std::char_traits<char16_t>::copy(stored[1].trueTypeName, u"Gone Face", 10);
  std::char_traits<char16_t>::copy(stored[1].deviceName, f1.c_str(), f1.size() + 1);
  ASSERT_EQ(UiWriteFontTableRows(printer_, stored, 2, 0x100), 1);
  ASSERT_TRUE(UiLoadFontTable(printer_, ctx_));
  ASSERT_EQ(StgGetValue(ctx_, QDV_rdmFontTableNum, nullptr), 2u);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  HWND page = OpenPage(1009);
  ASSERT_NE(page, nullptr);
  const LRESULT probe = Find(Rows(GetDlgItem(page, 2385)), Row(u"Probe Outline", f1));
  ASSERT_GE(probe, 0);
  Choose(page, probe, 0);
  EXPECT_EQ(StgGetValue(ctx_, QDV_rdmFontTableNum, nullptr), 1u);
  EXPECT_EQ(Substitute(u"Probe Outline"), f0);
  EXPECT_EQ(Substitute(u"Gone Face"), f1);
  Choose(page, probe, 1);
  EXPECT_EQ(StgGetValue(ctx_, QDV_rdmFontTableNum, nullptr), 2u);
  EXPECT_EQ(Substitute(u"Gone Face"), f1);
  DestroyWindow(page);
  ASSERT_EQ(StgPopUndo(ctx_, 0), 1);
}

// A face that fills its 32 characters without an end is cut to 31; vertical and bitmap faces are left
// out, and a combo entry's item data is its position.
TEST_F(FontDialogs, EnumerationCallbackBoundsFaces) {
  HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, host, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, host, nullptr, nullptr, nullptr);
  ASSERT_TRUE(list && combo);
  CONTROL_DESC table{}, other{};
  table.controlId = 2385;
  table.window = list;
  other.controlId = 2314;
  other.window = combo;
  WCHAR line[FM_SUBST_ROW_CHARS];
  FM_FONT_ENUM toTable{ctx_, &table, line}, toCombo{ctx_, &other, nullptr};
  LOGFONTW full{};
  for (WCHAR& c : full.lfFaceName) c = u'A';
  LOGFONTW vertical{};
  std::char_traits<char16_t>::copy(vertical.lfFaceName, u"@Side", 6);
  for (FM_FONT_ENUM* e : {&toTable, &toCombo}) {
    EXPECT_EQ(FmFontEnumProc(&full, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(e)), 1);
    EXPECT_EQ(FmFontEnumProc(&full, nullptr, RASTER_FONTTYPE, reinterpret_cast<LPARAM>(e)), 1);
    EXPECT_EQ(FmFontEnumProc(&vertical, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(e)), 1);
    EXPECT_EQ(FmFontEnumProc(nullptr, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(e)), 1);
  }
  const std::u16string face(31, u'A');
  EXPECT_EQ(Rows(list), std::vector<std::u16string>{Row(face, PrinterFont(0))});
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
  WCHAR entry[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, 0, (LPARAM)entry);
  EXPECT_EQ(std::u16string(entry), face);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 0);
}

// With the machine's font list fixed, the table shows the same outline faces on every host; a face
// name too long for its record is never listed.
TEST_F(FontDialogs, FixedFontListGivesTheSameTable) {
  ASSERT_EQ(kvp::ProfileSet("FixedFonts", "1"), (DWORD)ERROR_SUCCESS);
  kvp::test::AddFontFamily(u"Probe Face Whose Name Runs Past 31", true);
  HWND page = OpenPage(1009);
  ASSERT_NE(page, nullptr);
  std::vector<std::u16string> faces;
  for (const auto& r : Rows(GetDlgItem(page, 2385))) faces.push_back(r.substr(0, r.find(u"  ")));
  EXPECT_EQ(faces, (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}));
  kvp::ProfileSet("FixedFonts", "0");
}

// In the document dialog the printer-font list is greyed: the table is shown, not changed.
TEST_F(FontDialogs, DocumentDialogGreysThePrinterFonts) {
  HWND page = OpenPage(4004);
  ASSERT_NE(page, nullptr);
  CONTROL_DESC* fonts = StgFindControlById(ctx_, StgFindDialog(ctx_, 4004), 2384);
  ASSERT_NE(fonts, nullptr);
  EXPECT_NE(fonts->state & STG_CONTROL_STATE_DISABLED_MASK, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 2384)));
  EXPECT_GT(SendMessageW(GetDlgItem(page, 2385), LB_GETCOUNT, 0, 0), 0);
}

}  // namespace
