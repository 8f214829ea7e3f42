// The pictures of the sheets: which library holds an id, the BMP loader on good and bad files, the
// colour balance, transparent composition, and the preview overlays' geometry, colours and pixels.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <vector>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/resource.h"
#include "kvplat/text.h"
#include "kvplat/sysinfo.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_buttons.h"
#include "sheets/ctl_lists.h"
#include "sheets/ctl_pictures.h"
#include "sheets/dlg_overlays.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/temp_root.h"

using uitest::SheetsTest;

namespace {

// A BMP file of a bit count and size, every pixel byte `fill`.
std::vector<uint8_t> BmpFile(int bits, int32_t w, int32_t h, uint8_t fill = 0x11) {
  const uint32_t table = bits <= 8 ? 4u << bits : 0;
  const uint32_t stride = ((uint32_t(w > 0 ? w : 1) * uint32_t(bits) + 31) / 32) * 4;
  const uint32_t pixels = stride * uint32_t(h > 0 ? h : 1);
  std::vector<uint8_t> f(14 + 40 + table + pixels, fill);
  auto put16 = [&](size_t at, uint16_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B', f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(6, 0);
  put32(10, 14 + 40 + table);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  put16(26, 1);
  put16(28, uint16_t(bits));
  put32(30, 0);
  put32(34, pixels);
  put32(38, 2835), put32(42, 2835), put32(46, 0), put32(50, 0);
  return f;
}

class Pictures : public SheetsTest {
 protected:
  std::u16string WriteFile(const std::vector<uint8_t>& bytes, const char16_t* name = u"C:\\fixtures\\pic.bmp") {
    std::string host;
    EXPECT_EQ(kvp::MapPath(name, host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return name;
  }
};

TEST(PictureRanges, EachIdGoesToTheLibraryOfItsRange) {
  struct Case {
    DWORD id;
    DLG_PICTURE_LIBRARY library;
  } cases[] = {{8213, DLG_PICTURES_PICTURE},  {10000, DLG_PICTURES_PICTURE}, {8212, DLG_PICTURES_RESOURCE},
               {5999, DLG_PICTURES_NONE},     {10001, DLG_PICTURES_NONE},    {6001, DLG_PICTURES_RESOURCE},
               {6229, DLG_PICTURES_PICTURE},  {7005, DLG_PICTURES_PICTURE},  {7955, DLG_PICTURES_RESOURCE}};
  for (const Case& c : cases) EXPECT_EQ(DlgPictureLibraryOf(c.id), c.library) << c.id;
}

TEST(PictureLayout, TheNamedRowsCarryTheirPlacement) {
  const PICTURE_LAYOUT_ROW* rows = DlgGetPictureLayout();
  EXPECT_EQ(rows[DLG_PICTURE_LAYOUT_ROWS].id, 0);
  const PICTURE_LAYOUT_ROW& paper = rows[DlgFindPictureLayout(6001)];
  EXPECT_EQ(paper.flags, 0x50u);
  EXPECT_EQ(paper.width, 108);
  EXPECT_EQ(paper.height, 91);
  EXPECT_EQ(rows[DlgFindPictureLayout(6206)].flags, 2u);
  EXPECT_EQ(rows[DlgFindPictureLayout(7413)].flags, 0x10u);
  const PICTURE_LAYOUT_ROW& tray = rows[DlgFindPictureLayout(6836)];
  EXPECT_EQ(tray.x, 64);
  EXPECT_EQ(tray.y, 55);
  EXPECT_EQ(tray.height, 16);
  EXPECT_EQ(DlgFindPictureLayout(6007), -1);  // no row: placed by the caller alone
}

// Whether the display is a palette display is the display's answer now: a machine switched to an 8-bit
// display between two asks answers so at the next, and back again.
TEST(PictureColours, ThePaletteDisplayAnswerFollowsTheDisplaySwitch) {
  kvtest::TempRoot root;
  for (const char* bits : {"32", "8", "32"}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(kvp::ProfileSet("DisplayBits", bits), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DlgIsPaletteDisplay(nullptr, 0, 0), std::string(bits) == "8" ? 1 : 0);
    EXPECT_EQ(DlgIsPaletteDisplay(nullptr, 0, 0), std::string(bits) == "8" ? 1 : 0) << "asked again";
  }
}

TEST(PictureColours, TheColourBalanceTable) {
  const LONG neutral[6] = {50, 50, 50, 50, 50, 50};
  const LONG contrast60[6] = {50, 60, 50, 50, 50, 50};
  const LONG redShift[6] = {50, 50, 50, 60, 50, 50};
  struct Case {
    const LONG* balance;
    COLORREF in;
    int grey;
    COLORREF out;
  } cases[] = {
      {neutral, RGB(12, 200, 77), 0, RGB(12, 200, 77)},
      {neutral, RGB(200, 100, 50), 1, RGB(124, 124, 124)},  // (6000 + 5900 + 550) / 100
      {contrast60, RGB(200, 200, 200), 0, RGB(205, 205, 205)},
      {redShift, RGB(250, 10, 0), 0, RGB(255, 10, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(DlgAdjustColourBy(c.balance, c.in, c.grey), c.out) << std::hex << c.in;
  // The colour-balance sample follows each of its six settings on its own: moved off 50, every one
  // changes a mid colour of the sample, in both directions.
  const COLORREF sample = RGB(150, 110, 90);
  for (int i = 0; i < 6; ++i)
    for (LONG moved : {30L, 70L}) {
      LONG balance[6] = {50, 50, 50, 50, 50, 50};
      balance[i] = moved;
      EXPECT_NE(DlgAdjustColourBy(balance, sample, 0), sample) << "setting " << i << " at " << moved;
    }
}

TEST_F(Pictures, TheBmpLoaderTakesEveryBitCount) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    LONG w = -1, h = -1;
    HBITMAP b = DlgLoadBmpFile(WriteFile(BmpFile(bits, 5, 3)).c_str(), &w, &h);
    ASSERT_NE(b, nullptr) << bits;
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(b, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 5);
    DeleteObject(b);
  }
}

TEST_F(Pictures, TheBmpLoaderRefusesWhatDoesNotFitTheFile) {
  auto withBits = [](uint16_t bits) {
    auto f = BmpFile(8, 4, 4);
    f[28] = uint8_t(bits);
    f[29] = uint8_t(bits >> 8);
    return f;
  };
  auto truncated = BmpFile(24, 40, 40);
  truncated.pop_back();  // one byte short of what its header claims
  auto noTable = BmpFile(8, 4, 4);
  noTable.resize(14 + 40 + 100);
  std::vector<std::vector<uint8_t>> bad = {withBits(0),           withBits(2),        withBits(3),
                                           withBits(64),          BmpFile(24, 0, 4),  BmpFile(24, -4, 4),
                                           BmpFile(24, 4, -4),    BmpFile(1, 20000, 1), truncated,
                                           noTable,               std::vector<uint8_t>(30, 'B')};
  // A header whose sizes overflow 32 bits.
  auto huge = BmpFile(32, 4, 4);
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0x00, huge[21] = 0x00;
  huge[22] = 0xFF, huge[23] = 0xFF, huge[24] = 0x00, huge[25] = 0x00;
  bad.push_back(huge);
  for (size_t i = 0; i < bad.size(); ++i) {
    LONG w = -1, h = -1;
    EXPECT_EQ(DlgLoadBmpFile(WriteFile(bad[i]).c_str(), &w, &h), nullptr) << "case " << i;
    EXPECT_GE(w, 0);
  }
  LONG w = -1, h = -1;
  EXPECT_EQ(DlgLoadBmpFile(u"C:\\fixtures\\missing.bmp", &w, &h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(Pictures, TheModelsPicturesComeFromThePictureLibrary) {
  HBITMAP mark = DlgLoadPictureBitmap(ctx_, 7005);
  ASSERT_NE(mark, nullptr);
  BITMAP bm{};
  GetObjectW(mark, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  DeleteObject(mark);
  EXPECT_NE(ctx_->pictureLib, nullptr);
  EXPECT_EQ(DlgLoadPictureBitmap(ctx_, 5999), nullptr);
  EXPECT_EQ(DlgLoadPictureBitmap(ctx_, 10001), nullptr);
  DlgReleaseLibraryParts(ctx_);
  EXPECT_EQ(ctx_->pictureLib, nullptr);
}

using uitest::Canvas;

TEST_F(Pictures, TheKeyColourOfAFourBitPictureShowsTheBackground) {
  UseFixtureLibrary();
  Canvas c(8, 8, RGB(1, 2, 3));
  ctx_->work->sheet.picture.ready = 1;
  for (LONG& b : ctx_->work->sheet.picture.balance) b = 50;
  ctx_->work->sheet.picture.background = RGB(0, 255, 0);
  RECT area{0, 0, 8, 8};
  DlgPaintPicture(ctx_, nullptr, nullptr, c.dc, &area, 2, 2, MAKEINTRESOURCEW(6150), 0, 1);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(0, 255, 0));   // a magenta corner
  EXPECT_EQ(GetPixel(c.dc, 3, 2), RGB(0, 0, 255));   // the blue frame
  EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 255, 0));   // the work area outside the picture
  // Over the target's content, the key shows what was there.
  Canvas d(8, 8, RGB(9, 9, 9));
  DlgPaintPicture(ctx_, nullptr, nullptr, d.dc, &area, 2, 2, MAKEINTRESOURCEW(6150), DLG_PIC_OVER_CONTENT, 1);
  EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(d.dc, 3, 2), RGB(0, 0, 255));
}

// With visual styles on, the key colour of a picture on a page shows the page's tab pane; not in a modal
// dialog, not on a page of another background, not when the caller switches the theme off, and not
// while visual styles are off.
TEST_F(Pictures, TheThemedBackgroundShowsOnlyOnPagesOfTheButtonFace) {
  UseFixtureLibrary();
  HWND pageWindow = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND controlWindow = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 50, 20, 8, 8, pageWindow, nullptr, nullptr, nullptr);
  ASSERT_NE(controlWindow, nullptr);
  DIALOG_DESC page{};
  page.window = pageWindow;
  CONTROL_DESC control{};
  control.window = controlWindow;
  ctx_->work->sheet.picture.ready = 1;
  for (LONG& b : ctx_->work->sheet.picture.balance) b = 50;
  const COLORREF face = GetSysColor(COLOR_BTNFACE), pane = RGB(252, 252, 252);
  struct Case {
    const char* what;
    const char* themes;
    int64_t modal;
    COLORREF background;
    int themeOff;
    COLORREF key;  // what the magenta corner shows
  } cases[] = {
      {"page", "1", 0, face, 0, pane},
      {"modal dialog", "1", 1, face, 0, face},
      {"other background", "1", 0, RGB(0, 255, 0), 0, RGB(0, 255, 0)},
      {"theme off by the caller", "1", 0, face, 1, face},
      {"visual styles off", "0", 0, face, 0, face},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kvp::ProfileSet("Themes", k.themes);
    page.modalOpen = k.modal;
    ctx_->work->sheet.picture.background = k.background;
    Canvas c(8, 8, RGB(1, 2, 3));
    RECT area{0, 0, 8, 8};
    DlgPaintPicture(ctx_, &page, &control, c.dc, &area, 2, 2, MAKEINTRESOURCEW(6150), 0, k.themeOff);
    EXPECT_EQ(c.At(2, 2), k.key);
    EXPECT_EQ(c.At(3, 2), RGB(0, 0, 255)) << "the picture itself";
  }
  kvp::ProfileSet("Themes", "");
  DestroyWindow(pageWindow);
}

TEST_F(Pictures, AFilledCompositionIsStretchedToItsTarget) {
  UseFixtureLibrary();
  Canvas c(8, 8, RGB(1, 2, 3));
  ctx_->work->sheet.paintDc = c.dc;
  RECT target{0, 0, 8, 8};
  DlgBeginPicture(ctx_);
  RECT area = target;
  DlgPaintPicture(ctx_, nullptr, nullptr, c.dc, &area, 0, 0, MAKEINTRESOURCEW(6150), DLG_PIC_FILL, 1);
  EXPECT_EQ(ctx_->work->sheet.picture.stretch, 1u);
  DlgEndPicture(ctx_, nullptr, &target);
  ctx_->work->sheet.paintDc = nullptr;
  // The 4 x 4 picture now covers 8 x 8: its blue frame pixel (1, 0) becomes (2..3, 0..1), in the grey
  // of a monochrome printer: Y = (30 R + 59 G + 11 B) / 100.
  const bool colour = StgGetOptionValue(ctx_, sid::rdmMachineTypeColor, nullptr) != 0;
  EXPECT_EQ(GetPixel(c.dc, 2, 0), colour ? RGB(0, 0, 255) : RGB(28, 28, 28));
  EXPECT_EQ(GetPixel(c.dc, 3, 1), colour ? RGB(0, 0, 255) : RGB(28, 28, 28));
  EXPECT_EQ(GetPixel(c.dc, 7, 7), colour ? RGB(255, 0, 255) : RGB(104, 104, 104));
  EXPECT_EQ(ctx_->work->sheet.picture.bufferDc, nullptr);
  EXPECT_EQ(ctx_->work->sheet.picture.armed, 0u);
}

// ---- the basic page's picture controls, drawn from the model's data

class PagePictures : public uitest::PreparedSheetsTest {
 protected:
  // The control's picture stack painted into a canvas of the preview's size on the button face.
  void PaintInto(WORD controlId, Canvas& c, int w, int h) {
    DIALOG_DESC* page = StgFindDialog(ctx_, 1002);
    ASSERT_NE(page, nullptr);
    CONTROL_DESC* control = StgFindControlById(ctx_, page, controlId);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->ruleNode, nullptr) << "no data node for control " << controlId;
    RECT r{0, 0, w, h};
    DlgPaintPreviewPicture(ctx_, page, control, c.dc, &r);
  }
};

TEST_F(PagePictures, ThePreviewShowsThePaperOfThePagesOrientation) {
  const COLORREF white = RGB(255, 255, 255), edge = RGB(64, 64, 64);
  {
    Canvas c(108, 91, RGB(1, 2, 3));
    PaintInto(2039, c, 108, 91);
    // A 50 x 69 paper in the middle: its edges at x 29 and 78, y 11 and 79.
    EXPECT_EQ(c.At(29, 40), edge);
    EXPECT_EQ(c.At(78, 40), edge);
    EXPECT_EQ(c.At(50, 70), white);
    EXPECT_EQ(c.At(50, 11), edge);
    EXPECT_EQ(c.At(20, 40), GetSysColor(COLOR_BTNFACE));  // beside the paper: the page's background
  }
  StgSetValue(ctx_, sid::dmOrientation, 2);
  {
    Canvas c(108, 91, RGB(1, 2, 3));
    PaintInto(2039, c, 108, 91);
    // A 68 x 50 paper: edges at x 20 and 87, y 20 and 69; the portrait paper is gone.
    EXPECT_EQ(c.At(20, 40), edge);
    EXPECT_EQ(c.At(87, 40), edge);
    EXPECT_EQ(c.At(50, 20), edge);
    EXPECT_EQ(c.At(50, 11), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(c.At(50, 75), GetSysColor(COLOR_BTNFACE));
  }
}

// The preview follows the paper size and orientation (its picture carries the size's name under the
// text lines; sizes without a picture of their own show the plain paper) and shows the n-up layout in
// its corner.
TEST_F(PagePictures, ThePreviewFollowsThePaperSizeAndTheNupLayout) {
  const COLORREF white = RGB(255, 255, 255), edge = RGB(64, 64, 64), face = GetSysColor(COLOR_BTNFACE);
  // The pixels of the name's band inside the paper (x 30..77 or 21..86, y 52..61), as a string.
  auto paint = [&](DWORD paper, DWORD orientation, DWORD nupType, std::vector<COLORREF>* band) {
    StgSetValue(ctx_, sid::dmPaperSize, paper);
    StgSetValue(ctx_, sid::dmOrientation, orientation);
    StgSetValue(ctx_, sid::rdmFuncSelectNup, nupType ? 1 : 0);
    if (nupType) StgSetValue(ctx_, sid::rdmNUPType, nupType);
    auto c = std::make_unique<Canvas>(108, 91, RGB(1, 2, 3));
    PaintInto(2039, *c, 108, 91);
    band->clear();
    const int left = orientation == 1 ? 30 : 21, right = orientation == 1 ? 77 : 86;
    for (int y = 52; y <= 61; ++y)
      for (int x = left; x <= right; ++x) band->push_back(c->At(x, y));
    return c;
  };
  auto inked = [&](const std::vector<COLORREF>& band) {
    return std::count_if(band.begin(), band.end(), [&](COLORREF p) { return p != white; });
  };
  std::vector<COLORREF> a3, a4, plain, custom, wide;
  auto c = paint(8, 1, 0, &a3);  // A3, portrait
  EXPECT_EQ(c->At(29, 40), edge);
  EXPECT_EQ(c->At(78, 40), edge);
  EXPECT_GT(inked(a3), 20);
  EXPECT_EQ(c->At(100, 80), face) << "no n-up layout while n-up is off";
  paint(9, 1, 0, &a4);  // A4
  EXPECT_GT(inked(a4), 20);
  EXPECT_NE(a3, a4) << "each size shows its own name";
  paint(543, 1, 0, &plain);  // 21 x 30 in: no portrait picture of its own
  EXPECT_EQ(inked(plain), 0);
  paint(256, 1, 0, &custom);  // a custom size: the picture library's preview
  EXPECT_GT(inked(custom), 20);
  c = paint(8, 2, 0, &wide);  // A3, landscape
  EXPECT_EQ(c->At(20, 40), edge);
  EXPECT_EQ(c->At(87, 40), edge);
  EXPECT_EQ(c->At(50, 11), face);
  EXPECT_GT(inked(wide), 20);
  // N-up: two pages side by side on a landscape sheet in the corner, four on a portrait one.
  c = paint(8, 1, 1, &a3);
  EXPECT_EQ(c->At(85, 80), edge);
  EXPECT_EQ(c->At(91, 70), face);
  c = paint(8, 1, 33, &a3);
  EXPECT_EQ(c->At(91, 70), edge);
  EXPECT_EQ(c->At(85, 80), face);
  EXPECT_EQ(c->At(29, 40), edge) << "the paper stays under the layout";
}

// The watermark of the model's settings on the page's preview: event 7 reaches the watermark module,
// which draws the text onto the paper (and nowhere else).
TEST_F(PagePictures, TheWatermarkShowsOnThePreview) {
  auto paint = [&](DWORD on) {
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, on);
    auto c = std::make_unique<Canvas>(108, 91, RGB(1, 2, 3));
    PaintInto(2039, *c, 108, 91);
    return c;
  };
  StgSetOptionValue(ctx_, sid::rdmWmKind, 1);
  ASSERT_NE(StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmChar), u"WWWW"), nullptr);
  StgSetOptionValue(ctx_, sid::wdmWmDensity, 100);
  StgSetOptionValue(ctx_, sid::wdmWmFontPoint, 144);
  auto off = paint(0), on = paint(1);
  int changed = 0, outside = 0;
  for (int y = 0; y < 91; ++y)
    for (int x = 0; x < 108; ++x) {
      if (off->At(x, y) == on->At(x, y)) continue;
      ++changed;
      outside += x < 29 || x > 78 || y < 11 || y > 79;
    }
  EXPECT_GT(changed, 30);
  EXPECT_EQ(outside, 0);
}

namespace {
// What the last module event 7 carried.
PREVIEW_OVERLAY_ARG gOverlayArg{};
int gOverlayEvents = 0;
int RecordingModule(SETTING_CONTEXT*, DWORD event, void* arg, void*) {
  if (event != DLG_EVENT_PREVIEW_OVERLAY || !arg) return 0;
  gOverlayArg = *static_cast<PREVIEW_OVERLAY_ARG*>(arg);
  ++gOverlayEvents;
  return 0;
}
}  // namespace

// Event 7 carries the paper of the drawn picture's orientation, once a paint, and a preset item painted
// into its rectangle leaves the preview control's window alone.
TEST_F(PagePictures, TheOverlayEventCarriesThePaperOfTheOrientation) {
  STG_MODULE_EVENT saved = ctx_->work->modules->rows[0].event;
  ctx_->work->modules->rows[0].event = RecordingModule;
  struct Case {
    DWORD orientation;
    LONG w, h;
  } cases[] = {{1, 50, 69}, {2, 68, 50}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.orientation);
    StgSetValue(ctx_, sid::dmOrientation, k.orientation);
    StgSetValue(ctx_, sid::rdmFuncSelectNup, 1);
    StgSetValue(ctx_, sid::rdmNUPType, 1);
    gOverlayEvents = 0;
    Canvas c(140, 120, RGB(1, 2, 3));
    PaintInto(2039, c, 140, 120);
    EXPECT_EQ(gOverlayEvents, 1);
    EXPECT_EQ(gOverlayArg.paperWidth, k.w);
    EXPECT_EQ(gOverlayArg.paperHeight, k.h);
    EXPECT_EQ(gOverlayArg.target, c.dc);
    EXPECT_EQ(gOverlayArg.rect.right, 140);
    EXPECT_EQ(gOverlayArg.rect.bottom, 120);
  }
  // A preset item's rectangle, away from the origin: the paper is drawn there, the rectangle given to
  // the overlay is moved to the origin, and the control's window is not painted.
  DIALOG_DESC* page = StgFindDialog(ctx_, 1002);
  CONTROL_DESC* control = StgFindControlById(ctx_, page, 2039);
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 108, 91, nullptr, nullptr, nullptr, nullptr);
  control->window = window;
  Canvas list(300, 200, RGB(1, 2, 3));
  RECT item{100, 50, 208, 141};
  StgSetValue(ctx_, sid::dmOrientation, 1);
  DlgPaintPreviewPicture(ctx_, page, control, list.dc, &item);
  EXPECT_EQ(list.At(100 + 29, 50 + 40), RGB(64, 64, 64));
  EXPECT_EQ(list.At(20, 20), RGB(1, 2, 3));
  EXPECT_EQ(gOverlayArg.rect.left, 0);
  EXPECT_EQ(gOverlayArg.rect.right, 108);
  kvp::ui::Picture pic;
  ASSERT_TRUE(kvp::ui::DrawWindow(window, &pic));
  int paper = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) paper += pic.At(x, y) == 0x404040;
  EXPECT_EQ(paper, 0) << "the control's own window keeps its content";
  control->window = nullptr;
  DestroyWindow(window);
  ctx_->work->modules->rows[0].event = saved;
}

// A static text shows the string of the last option its node allows, its one number conversion filled
// with the value; a text conversion has no text to take and gives nothing (no memory is read for it).
TEST_F(PagePictures, AStaticTextShowsTheLaterAllowedOption) {
  UseFixtureLibrary();
  DIALOG_DESC* page = StgFindDialog(ctx_, 1002);
  ASSERT_NE(page, nullptr);
  CONTROL_DESC* radio = StgFindControlById(ctx_, page, 2026);  // the orientation's node: 2026, 2027
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(radio->ruleNode, nullptr);
  CONTROL_DESC text = *radio;
  text.kind = 0x1;
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  text.window = window;
  CtlStaticRefresh(ctx_, page, &text);
  WCHAR shown[64]{};
  GetWindowTextW(window, shown, 64);
  const std::u16string want = u"Turned " + kvp::FromUtf8(std::to_string(CtlGetValue(ctx_, &text))) + u" of ";
  EXPECT_EQ(std::u16string(shown), want);
  DestroyWindow(window);
}

TEST_F(PagePictures, ThePrinterShowsOnlyTheInstalledParts) {
  // Each part where its layout row places it on the page's printer picture: (80, 71) the second roll,
  // (90, 83) the cut-sheet unit's drawer, (3, 50) the folding unit, (40, 40) the body.
  struct Part {
    int x, y;
    uint32_t colour;
  };
  const Part roll{80, 71, 0xFFFFFF}, cut{90, 83, 0xE8E8E8}, fold{3, 50, 0x9090A0};
  auto paint = [&](kvp::ui::Picture& pic) {
    kvp::ui::ResetWindows();
    HWND page = OpenPage(1002);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvp::ui::DrawWindow(GetDlgItem(page, 2067), &pic));
  };
  kvp::ui::Picture pic;
  StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 0);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 0);
  StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFolder, 0);
  paint(pic);
  EXPECT_EQ(pic.At(40, 40), 0xE8E8E8u);
  for (Part p : {roll, cut, fold}) EXPECT_NE(pic.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 1);
  StgSetValue(ctx_, sid::rdmSourceOptionTypeCut, 1);
  StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFolder, 1);
  paint(pic);
  for (Part p : {roll, cut, fold}) EXPECT_EQ(pic.At(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// A preset item is often the first picture a sheet draws, with its own background colour for the call:
// the pictures drawn after it still get the page's background where they are transparent.
TEST_F(PagePictures, APresetItemDrawnFirstLeavesLaterPicturesThePagesBackground) {
  ASSERT_NE(OpenPage(1001), nullptr);
  DIALOG_DESC* presets = StgFindDialog(ctx_, 1001);
  CONTROL_DESC* list = StgFindControlById(ctx_, presets, 2001);
  ASSERT_TRUE(list && list->window);
  Canvas item(120, 90, RGB(1, 2, 3));
  DRAWITEMSTRUCT di{ODT_LISTBOX, list->controlId, 0, ODA_DRAWENTIRE, 0, static_cast<HWND>(list->window), item.dc,
                    RECT{0, 0, 120, 90}, 119};
  ASSERT_EQ(CtlPresetListDrawItem(ctx_, presets, list, WM_DRAWITEM, list->controlId, reinterpret_cast<LPARAM>(&di)), 1);
  int paper = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) paper += item.At(x, y) == RGB(64, 64, 64);
  ASSERT_GT(paper, 0) << "the item shows its preview picture";
  EXPECT_EQ(ctx_->work->sheet.picture.background, GetSysColor(COLOR_BTNFACE));
  StgSetValue(ctx_, sid::rdmSourceOptionTypeSingle, 0);
  Canvas c(96, 80, RGB(1, 2, 3));
  PaintInto(2067, c, 96, 80);
  EXPECT_EQ(c.At(2, 50), GetSysColor(COLOR_BTNFACE)) << "beside the printer: the page's background";
}

TEST_F(PagePictures, TheOpenPageShowsThePreviewAndThePrinter) {
  HWND page = OpenPage(1002);
  ASSERT_NE(page, nullptr);
  kvp::ui::Picture pic;
  ASSERT_TRUE(kvp::ui::DrawWindow(page, &pic));
  RECT origin{};
  GetWindowRect(page, &origin);
  // Pixels of a colour inside a control's window, as the page shows them.
  auto inkOf = [&](WORD id, uint32_t colour) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(GetDlgItem(page, id), &r));
    int n = 0;
    for (LONG y = r.top - origin.top; y < r.bottom - origin.top; ++y)
      for (LONG x = r.left - origin.left; x < r.right - origin.left; ++x)
        if (x >= 0 && y >= 0 && x < pic.width && y < pic.height) n += pic.At(int(x), int(y)) == colour;
    return n;
  };
  EXPECT_GT(inkOf(2039, 0x404040), 100);  // the paper's edge
  EXPECT_GT(inkOf(2067, 0x505050), 100);  // the printer's outline
  EXPECT_EQ(inkOf(2067, 0x000000), 0) << "the printer's transparent parts show the page";
}

// ---- buttons

TEST_F(Pictures, RadioAndCheckCommandsFollowTheCheckState) {
  HWND page = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  auto button = [&](int id, DWORD style) {
    return CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | style, 0, 0, 80, 16, page,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  };
  DIALOG_DESC dlg{};
  dlg.window = page;
  // A radio button's control id is the option value it stands for.
  CONTROL_DESC portrait{}, landscape{};
  portrait.kind = landscape.kind = 0x29;
  portrait.item = landscape.item = StgFindItem(ctx_, sid::dmOrientation);
  ASSERT_NE(portrait.item, nullptr);
  portrait.controlId = WORD(CtlGetValue(ctx_, &portrait));
  landscape.controlId = WORD(portrait.controlId + 1);
  button(portrait.controlId, BS_AUTORADIOBUTTON);
  button(landscape.controlId, BS_AUTORADIOBUTTON);
  CtlRadioRefresh(ctx_, &dlg, &portrait);
  CtlRadioRefresh(ctx_, &dlg, &landscape);
  EXPECT_EQ(IsDlgButtonChecked(page, portrait.controlId), 1u);
  EXPECT_EQ(IsDlgButtonChecked(page, landscape.controlId), 0u);
  // The checked button again, and the other one still unchecked: nothing to store.
  EXPECT_EQ(CtlRadioCommand(ctx_, &dlg, &portrait, 0, 0), 0);
  EXPECT_EQ(CtlRadioCommand(ctx_, &dlg, &landscape, 0, 0), 0);
  CheckDlgButton(page, landscape.controlId, BST_CHECKED);
  EXPECT_EQ(CtlRadioCommand(ctx_, &dlg, &landscape, 0, 0), 1);
  EXPECT_EQ(CtlRadioClick(ctx_, &dlg, &landscape, WM_LBUTTONDOWN, 0, 0), 1);

  button(3, BS_AUTOCHECKBOX);
  CONTROL_DESC box{};
  box.controlId = 3;
  box.kind = 0x16;
  StgSetOptionValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  box.item = StgFindItem(ctx_, sid::rdmFuncSelectWaterMark);
  ASSERT_EQ(CtlGetValue(ctx_, &box), 1u);
  CtlCheckBoxRefresh(ctx_, &dlg, &box);
  EXPECT_EQ(IsDlgButtonChecked(page, 3), 1u);
  EXPECT_EQ(CtlCheckBoxCommand(ctx_, &dlg, &box, 0, 0), 0);
  CheckDlgButton(page, 3, 0);
  EXPECT_EQ(CtlCheckBoxCommand(ctx_, &dlg, &box, 0, 0), 1);
  DestroyWindow(page);
}

// Pixels of a colour in the canvas.
int CountColour(HDC dc, LONG w, LONG h, COLORREF colour) {
  int n = 0;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) n += GetPixel(dc, x, y) == colour;
  return n;
}

TEST_F(Pictures, ADisabledTwoLineButtonShowsItsCaptionsEmbossed) {
  UseFixtureLibrary();
  CAPTION_RECORD record{9, 902, 902, 1};
  CONTROL_DESC control{};
  control.kind = 0x18;
  control.extra = &record;
  for (bool disabled : {false, true}) {
    Canvas c(200, 80, RGB(10, 20, 30));
    DRAWITEMSTRUCT di{};
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = disabled ? ODS_DISABLED : 0;
    di.hDC = c.dc;
    di.rcItem = RECT{0, 0, 200, 80};
    EXPECT_EQ(CtlSummaryButtonMessage(ctx_, nullptr, &control, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di)), 1);
    const int white = CountColour(c.dc, 200, 80, RGB(255, 255, 255));
    const int grey = CountColour(c.dc, 200, 80, GetSysColor(COLOR_GRAYTEXT));
    if (disabled) {
      EXPECT_GT(white, 0);
      EXPECT_GT(grey, 0);
    } else {
      // The face's 3D frame has its white highlight; the caption itself is in button text.
      EXPECT_GT(CountColour(c.dc, 200, 80, GetSysColor(COLOR_BTNTEXT)), 0);
    }
  }
}

TEST_F(Pictures, TheButtonProcedureWaitsForItsControl) {
  HWND w = CreateWindowExW(0, u"BUTTON", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(CtlButtonWindowProc(w, WM_PAINT, 0, 0), 0);
  DestroyWindow(w);
}

// ---- overlays

TEST(Overlays, RotationTablesAndAngles) {
  EXPECT_EQ(DlgSineTable()[1], 2);
  EXPECT_EQ(DlgCosineTable()[6], 99);
  EXPECT_EQ(DlgSineTable()[90], 100);
  EXPECT_EQ(DlgNormaliseAngle(450), 90);
  EXPECT_EQ(DlgNormaliseAngle(-90), 270);
  EXPECT_EQ(DlgNormaliseAngle(360), 0);
}

TEST(Overlays, PlacementOfPortraitAndLandscapePapers) {
  RECT r{0, 0, 100, 100};
  POINT p = DlgOverlayOrigin(r, 48, 67, true);
  EXPECT_EQ(p.x, 50 - 24 - 1);
  EXPECT_EQ(p.y, 50 - 33 - 2);
  p = DlgOverlayOrigin(r, 66, 48, true);
  EXPECT_EQ(p.x, 50 - 33 - 1);
  EXPECT_EQ(p.y, 50 - 24 - 3);
  p = DlgOverlayOrigin(r, 66, 48, false);
  EXPECT_EQ(p.x, 50 - 33 - 2);
  EXPECT_EQ(p.y, 50 - 24 - 1);
}

TEST(Overlays, ColoursFromDensityAndCode) {
  struct Case {
    LONG density;
    DWORD code;
    bool watermark;
    COLORREF colour;
  } cases[] = {{100, 1, true, RGB(255, 0, 0)},   {0, 1, true, RGB(255, 255, 255)},  {60, 0, true, RGB(102, 102, 102)},
               {100, 4, true, RGB(0, 255, 255)}, {100, 7, true, RGB(0, 0, 0)},      {250, 2, true, RGB(0, 255, 0)},
               {5, 3, false, RGB(0, 0, 255)},    {2, 0, false, RGB(153, 153, 153)}, {-4, 6, false, RGB(255, 255, 255)}};
  for (const Case& c : cases) EXPECT_EQ(DlgOverlayColour(c.density, c.code, c.watermark), c.colour) << c.density << "/" << c.code;
}

TEST(Overlays, AngleNinetyTurnsTheTextBox) {
  OVERLAY_BOX b = DlgTurnBox(40, 10, {1, 5}, 900);
  EXPECT_EQ(b.width, 10);
  EXPECT_EQ(b.height, 40);
  const POINT want[4] = {{0, 40}, {10, 40}, {10, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.corner[i].x, want[i].x) << i;
    EXPECT_EQ(b.corner[i].y, want[i].y) << i;
  }
  EXPECT_EQ(b.origin.x, 5);
  EXPECT_EQ(b.origin.y, 39);
  OVERLAY_BOX wrapped = DlgTurnBox(40, 10, {1, 5}, 4500);  // 450 degrees draws as 90
  EXPECT_EQ(wrapped.width, 10);
  EXPECT_EQ(wrapped.height, 40);
}

TEST(Overlays, TilingDrawsEveryBoxThatStartsInside) {
  struct Case {
    LONG w, h, bw, bh, columns, rows;
  } cases[] = {{48, 67, 10, 10, 5, 7}, {48, 67, 47, 66, 1, 1}, {48, 67, 48, 10, 1, 7}, {48, 67, 0, 0, 48, 67},
               {0, 67, 10, 10, 0, 0}};
  for (const Case& c : cases) {
    SIZE g = DlgTileGrid(c.w, c.h, c.bw, c.bh);
    EXPECT_EQ(g.cx, c.columns) << c.w << "x" << c.h << " by " << c.bw << "x" << c.bh;
    EXPECT_EQ(g.cy, c.rows) << c.w << "x" << c.h << " by " << c.bw << "x" << c.bh;
  }
}

TEST(Overlays, PositionCodesAndFontHeight) {
  struct Case {
    DWORD code;
    LONG x, y;
  } cases[] = {{0, 19, 28}, {2, 19, 0}, {4, 38, 0}, {8, 0, 57}, {16, 19, 57}, {32, 38, 57}, {1, 0, 0}, {64, 0, 0}};
  for (const Case& c : cases) {
    POINT p = DlgPlaceBox(c.code, 48, 67, 10, 10);
    EXPECT_EQ(p.x, c.x) << c.code;
    EXPECT_EQ(p.y, c.y) << c.code;
  }
  EXPECT_EQ(DlgOverlayFontHeight(72, 599, 600, 0), 0);  // shorter than an inch: no overlay
  EXPECT_EQ(DlgOverlayFontHeight(72, 6000, 600, 0), 5);
  EXPECT_EQ(DlgOverlayFontHeight(0, 6000, 600, 0), 2);
  EXPECT_EQ(DlgOverlayFontHeight(0, 6000, 600, 900), 3);
}

// The watermark of the model's settings over a grey paper picture in an open composition.
class Watermark : public Pictures {
 protected:
  void SetUp() override {
    Pictures::SetUp();
    StgSetOptionValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
    StgSetOptionValue(ctx_, sid::rdmWmKind, 1);
  }
  // Paints the overlay of a 50 x 69 paper onto a grey 60 x 80 buffer; the buffer's DC.
  HDC Paint(CONTROL_DESC* control, int* drawn) {
    canvas_ = std::make_unique<Canvas>(60, 80, RGB(128, 128, 128));
    ctx_->work->sheet.paintDc = canvas_->dc;
    DlgBeginPicture(ctx_);
    RECT all{0, 0, 60, 80};
    RECT area = all;
    // The buffer is made by the first picture: an unknown id still arms it from the target.
    ctx_->work->sheet.picture.bufferDc = CreateCompatibleDC(canvas_->dc);
    HBITMAP b = CreateCompatibleBitmap(canvas_->dc, 60, 80);
    ctx_->work->sheet.picture.bufferPrevious = SelectObject(static_cast<HDC>(ctx_->work->sheet.picture.bufferDc), b);
    BitBlt(static_cast<HDC>(ctx_->work->sheet.picture.bufferDc), 0, 0, 60, 80, canvas_->dc, 0, 0, SRCCOPY);
    (void)area;
    if (pattern_) DlgPaintCopyProtectPreview(ctx_, control, 50, 69, nullptr, &all), *drawn = 1;
    else *drawn = DlgPaintWatermarkPreview(ctx_, control, 50, 69, nullptr, &all);
    DlgEndPicture(ctx_, nullptr, &all);
    ctx_->work->sheet.paintDc = nullptr;
    return canvas_->dc;
  }
  std::unique_ptr<Canvas> canvas_;
  bool pattern_ = false;  // paint the copy-protection pattern instead
};

TEST_F(Watermark, OpaqueCopiesThePictureTransparentLeavesWhiteUnchanged) {
  WATERMARK_PREVIEW_DESC desc{8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  CONTROL_DESC control{};
  control.extra = &desc;
  int drawn = 0;
  // Transparent, no text: white ANDed over the picture leaves it as it was.
  HDC dc = Paint(&control, &drawn);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(GetPixel(dc, 30, 40), RGB(128, 128, 128));
  // Without the switch nothing is drawn.
  StgSetOptionValue(ctx_, sid::rdmFuncSelectWaterMark, 0);
  Paint(&control, &drawn);
  EXPECT_EQ(drawn, 0);
  // Without a descriptor nothing is drawn either.
  StgSetOptionValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  CONTROL_DESC bare{};
  Paint(&bare, &drawn);
  EXPECT_EQ(drawn, 0);
}


TEST_F(Watermark, ATextAtNinetyDegreesRunsUpwards) {
  ASSERT_NE(StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmChar), u"WWWW"), nullptr);
  StgSetOptionValue(ctx_, sid::wdmWmDensity, 100);
  StgSetOptionValue(ctx_, sid::wdmWmFontPoint, 144);
  WATERMARK_PREVIEW_DESC desc{8, sid::wdmWmChar, 0, 0, 0, 0, sid::wdmWmDensity, sid::wdmWmAngle,
                              sid::wdmWmFontPoint, 0, 0, 0, 0, 0, 0};
  CONTROL_DESC control{};
  control.extra = &desc;
  // The box around the pixels the text darkened on the grey picture: width and height.
  auto inked = [&](DWORD angle) {
    StgSetOptionValue(ctx_, sid::wdmWmAngle, angle);
    int drawn = 0;
    HDC dc = Paint(&control, &drawn);
    EXPECT_EQ(drawn, 1);
    int l = 60, t = 80, r = -1, b = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 60; ++x)
        if (GetPixel(dc, x, y) != RGB(128, 128, 128)) {
          l = std::min(l, x), t = std::min(t, y);
          r = std::max(r, x), b = std::max(b, y);
        }
    return SIZE{r - l + 1, b - t + 1};
  };
  SIZE flat = inked(0), up = inked(90);
  EXPECT_GT(flat.cx, flat.cy);
  EXPECT_GT(up.cy, up.cx);
  EXPECT_NEAR(up.cy, flat.cx, 2);
}

// Red text at full density over the grey picture: an opaque watermark copies the picture, draws its
// colour over it and writes it back; a transparent one ANDs its white-backed text in, so the grey darkens
// the red.
TEST_F(Watermark, AnOpaqueWatermarkWritesItsOwnColourBack) {
  ASSERT_NE(StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmChar), u"WWWW"), nullptr);
  StgSetOptionValue(ctx_, sid::wdmWmDensity, 100);
  StgSetOptionValue(ctx_, sid::wdmWmFontPoint, 144);
  StgSetValue(ctx_, sid::wdmWmColor, 1);
  WATERMARK_PREVIEW_DESC desc{8, sid::wdmWmChar, 0, 0, 0, sid::wdmWmColor, sid::wdmWmDensity, 0,
                              sid::wdmWmFontPoint, 0, 0, 0, 0, sid::wdmWmOpaque, 0};
  CONTROL_DESC control{};
  control.extra = &desc;
  for (DWORD opaque : {0u, 1u}) {
    SCOPED_TRACE(opaque);
    StgSetValue(ctx_, sid::wdmWmOpaque, opaque);
    ASSERT_EQ(StgGetOptionValue(ctx_, sid::wdmWmOpaque, nullptr) != 0, opaque != 0);
    int drawn = 0;
    HDC dc = Paint(&control, &drawn);
    EXPECT_EQ(drawn, 1);
    // Red above the grey's 128 can only come from text drawn over the picture, not ANDed into it.
    int red = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 60; ++x) {
        const COLORREF p = GetPixel(dc, x, y);
        red += GetRValue(p) > 200 && GetGValue(p) < 100;
      }
    EXPECT_EQ(red > 0, opaque == 1);
    EXPECT_EQ(CountColour(dc, 60, 80, RGB(128, 0, 0)) > 0, opaque == 0);
  }
}

// A paper shorter than one inch at the resolution has no scale: nothing is drawn.
TEST_F(Watermark, APaperShorterThanAnInchDrawsNoOverlay) {
  WATERMARK_PREVIEW_DESC desc{8, sid::wdmWmChar, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  CONTROL_DESC control{};
  control.extra = &desc;
  ASSERT_NE(StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmChar), u"W"), nullptr);
  int drawn = 0;
  Paint(&control, &drawn);
  ASSERT_EQ(drawn, 1);
  const LONG dpi = LONG(StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr));
  ASSERT_GT(dpi, 1);
  StgSetValue(ctx_, sid::rdmDstPaperWidthDot, uint64_t(dpi - 1));
  ASSERT_EQ(LONG(StgGetOptionValue(ctx_, sid::rdmDstPaperWidthDot, nullptr)), dpi - 1);
  HDC dc = Paint(&control, &drawn);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(CountColour(dc, 60, 80, RGB(128, 128, 128)), 60 * 80);
}

// The copy-protection text repeated over the paper: with reverse on, the first row still runs left to
// right as before and the second runs back (turned half a circle), so only later rows change.
TEST_F(Watermark, ReversedRepeatRowsChangeFromTheSecondRowOn) {
  pattern_ = true;
  StgSetOptionValue(ctx_, sid::rdmFuncSelectCopyProtect, 1);
  ASSERT_NE(StgSetString(ctx_, StgFindItem(ctx_, sid::rdmCopyProtectChar), u"ABC"), nullptr);
  StgSetValue(ctx_, sid::rdmCopyProtectFuncSelectRepeat, 1);
  StgSetValue(ctx_, sid::rdmCopyProtectFuncSelectCopyGuard, 0);
  StgSetValue(ctx_, sid::rdmCopyProtectColor, 0);
  StgSetOptionValue(ctx_, sid::rdmCopyProtectDensity, 5);
  StgSetOptionValue(ctx_, sid::rdmCopyProtectAngle, 0);
  StgSetOptionValue(ctx_, sid::rdmCopyProtectFontPoint, 144);
  CONTROL_DESC control{};
  control.controlId = 2943;
  auto paint = [&](uint64_t reverse) {
    StgSetValue(ctx_, sid::rdmCopyProtectFuncSelectReverse, reverse);
    int drawn = 0;
    HDC dc = Paint(&control, &drawn);
    std::vector<COLORREF> px;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 60; ++x) px.push_back(GetPixel(dc, x, y));
    return px;
  };
  const std::vector<COLORREF> forward = paint(0), back = paint(1);
  // The overlay's first rows (the paper's top lies at y 5 of the buffer) and the first ink row.
  int firstInk = -1, firstChange = -1;
  for (int i = 0; i < 60 * 80; ++i) {
    if (firstInk < 0 && forward[size_t(i)] != RGB(128, 128, 128)) firstInk = i / 60;
    if (firstChange < 0 && forward[size_t(i)] != back[size_t(i)]) firstChange = i / 60;
  }
  ASSERT_GE(firstInk, 0) << "the pattern is drawn";
  ASSERT_GE(firstChange, 0) << "reverse changes the pattern";
  EXPECT_GT(firstChange, firstInk) << "the first row is the same either way";
}

}  // namespace
