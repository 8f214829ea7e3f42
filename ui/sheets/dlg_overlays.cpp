// The watermark and copy-protection overlays of the paper preview.
#include "sheets/dlg_overlays.h"

#include <array>
#include <vector>

#include "driverdata/img_image.h"
#include "kvplat/resource.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_pictures.h"

namespace {

// Paints small previews of the watermark and the copy-protection pattern into the picture buffer
// of the context's work area. Both painters open an Overlay bitmap, ask Target for the DC and
// colour to draw with, draw text through TextState, merge a possible mask with CombineMask and let
// Close copy the bitmap into the buffer. The order matters: an outline is stroked before the mask
// is merged, and the mask is merged before the bitmap is copied. Text is scaled as if the paper's
// short side were about 50 pixels long, and turned boxes are computed in whole numbers from sine
// and cosine tables.
constexpr double kPi = 3.14159265358979323846;

// Brings x into the range -pi to pi, where twenty terms of the sine series are ample for values
// later rounded to hundredths. Being constexpr, it lets the tables be built during compilation.
constexpr double Sine(double x) {
  while (x > kPi) x -= 2 * kPi;
  while (x < -kPi) x += 2 * kPi;
  double term = x, sum = x;
  for (int n = 1; n < 20; ++n) {
    // Each term is made from the one before: for n = 1 the factor is -x * x / (2 * 3), which turns
    // x into -x^3 / 6.
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
// Halves go away from zero, so opposite sines stay exact opposites after rounding: 2.5 gives 3 and
// -2.5 gives -3.
constexpr int16_t Round(double v) { return int16_t(v >= 0 ? int(v + 0.5) : -int(-v + 0.5)); }

// One entry per whole degree, 100 times the sine; the cosine is the sine taken 90 degrees further
// on.
constexpr std::array<int16_t, 360> Table(bool cosine) {
  std::array<int16_t, 360> t{};
  for (int d = 0; d < 360; ++d) t[size_t(d)] = Round(100 * Sine((d + (cosine ? 90 : 0)) * kPi / 180));
  return t;
}
constexpr auto kSin = Table(false);
constexpr auto kCos = Table(true);
// A wrong series or rounding stops the build here: 100 times the sine of 1 degree is 1.745, stored
// as 2, and 100 times the cosine of 6 degrees is 99.45, stored as 99.
static_assert(kSin[1] == 2 && kCos[6] == 99 && kSin[90] == 100 && kCos[0] == 100 && kSin[270] == -100);
static_assert(kCos[90] == 0 && kSin[180] == 0 && kCos[180] == -100 && kSin[30] == 50 && kCos[60] == 50);

// Tag of the control's extra data that holds its WATERMARK_PREVIEW_DESC.
constexpr WORD kPreviewTag = 8;
// The two control ids the copy-protection painter accepts: the first gets a plain filled area, the
// second the text.
constexpr WORD kPatternFill = 2931;
constexpr WORD kPatternText = 2943;

// Turns p about (0, 0). The index must be 0 to 359, as it is not checked; dividing by 100 takes
// out the tables' scale and cuts towards zero. With y growing downwards, index 270 takes (10, 0)
// to (0, -10), straight up.
POINT Turn(POINT p, int index) {
  return POINT{(p.x * kCos[size_t(index)] - p.y * kSin[size_t(index)]) / 100,
               (p.x * kSin[size_t(index)] + p.y * kCos[size_t(index)]) / 100};
}

// Moves the five points so that their smallest x and y are 0; the box is their largest x and y.
void Settle(OVERLAY_BOX& b) {
  // The text origin moves together with the corners, so it keeps its place relative to them.
  POINT* pts[5] = {&b.corner[0], &b.corner[1], &b.corner[2], &b.corner[3], &b.origin};
  LONG minX = 65535, minY = 65535;
  for (POINT* p : pts) {
    if (p->x < minX) minX = p->x;
    if (p->y < minY) minY = p->y;
  }
  b.width = b.height = 0;
  for (POINT* p : pts) {
    p->x -= minX;
    p->y -= minY;
    if (p->x > b.width) b.width = p->x;
    if (p->y > b.height) b.height = p->y;
  }
}

// An escapement counts tenths of a degree anticlockwise, while Turn goes clockwise on the screen,
// hence the subtraction: 900 gives 270, and 0 gives 360, which is normalised to 0.
int TurnIndex(LONG escapement) { return DlgNormaliseAngle(360 - escapement / 10); }

// A setting's text (empty without the setting).
std::u16string SettingText(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = id ? StgFindItem(ctx, id) : nullptr;
  if (!row) return {};
  // The buffer is sized from the setting's type, with two zeroed characters more, so a text of
  // full length still ends in a zero.
  std::vector<WCHAR> text(StgTypeLength(row->type) + 2, 0);
  if (!StgGetString(ctx, row, text.data())) return {};
  return std::u16string(text.data());
}
// Id 0 stands for a setting the descriptor does not name and reads as 0, both here and in Stored;
// the two differ in which settings call supplies the value.
DWORD Option(SETTING_CONTEXT* ctx, WORD id) { return id ? StgGetOptionValue(ctx, id, nullptr) : 0; }
DWORD Stored(SETTING_CONTEXT* ctx, WORD id) { return id ? DWORD(StgGetValue(ctx, id, nullptr)) : 0; }

LONG ShortSide(SETTING_CONTEXT* ctx) {
  LONG w = LONG(StgGetOptionValue(ctx, sid::rdmDstPaperWidthDot, nullptr));
  LONG l = LONG(StgGetOptionValue(ctx, sid::rdmDstPaperLengthDot, nullptr));
  return w < l ? w : l;
}

// The overlay bitmap (w x h) and, when the colour cannot be drawn exactly, a white mask to draw on
// in black.
struct Overlay {
  // Borrowed from the work area; it is drawn to but not deleted here. The other DCs and bitmaps
  // belong to this struct.
  HDC buffer = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // What the DC held before the bitmap was selected; it has to go back in before the bitmap can be
  // deleted.
  HGDIOBJ previous = nullptr;
  HDC mask = nullptr;
  HBITMAP maskBitmap = nullptr;
  HGDIOBJ maskPrevious = nullptr;
  LONG w = 0, h = 0;
  POINT at{};
  COLORREF colour = 0;

  // After a false answer Close must still be called: it frees a DC that was created before the
  // bitmap failed, and copies nothing.
  bool Open(HDC buf, LONG width, LONG height, POINT origin) {
    buffer = buf;
    w = width;
    h = height;
    at = origin;
    if (w <= 0 || h <= 0) return false;
    dc = CreateCompatibleDC(buffer);
    bitmap = dc ? CreateCompatibleBitmap(buffer, w, h) : nullptr;
    if (!bitmap) return false;
    previous = SelectObject(dc, bitmap);
    return true;
  }
  // The DC to draw in and the colour to draw with.
  HDC Target(COLORREF c, COLORREF* drawColour) {
    colour = c;
    *drawColour = c;
    // Text and pens are drawn in a solid device colour, so a colour the device lacks would be
    // replaced by its nearest one. A brush may be dithered instead, which is why such a colour is
    // applied later through the mask.
    if (GetNearestColor(dc, c) == c) return dc;
    mask = CreateCompatibleDC(dc);
    maskBitmap = mask ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    // Without memory for the mask the drawing goes straight into the bitmap, in the nearest colour
    // the device has.
    if (!maskBitmap) {
      if (mask) DeleteDC(mask);
      mask = nullptr;
      return dc;
    }
    maskPrevious = SelectObject(mask, maskBitmap);
    PatBlt(mask, 0, 0, w, h, WHITENESS);
    *drawColour = 0;
    return mask;
  }
  // Gives the black shape on the mask its colour and merges it into the bitmap, then frees the
  // mask. Close does not free it, so this call must come first; without a mask it does nothing.
  void CombineMask(bool transparent) {
    if (!mask) return;
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(mask, brush);
    if (transparent) {
      PatBlt(mask, 0, 0, w, h, 0xFA0089);
      // White mask pixels leave the bitmap unchanged under AND, so just the drawn shape reaches
      // it.
      BitBlt(dc, 0, 0, w, h, mask, 0, 0, SRCAND);
    } else {
      // Over a copied background the shape is first cut out: AND with its black pixels makes that
      // area black. The mask is then inverted, and the coloured shape is added with OR, so the old
      // background does not mix into the colour.
      BitBlt(dc, 0, 0, w, h, mask, 0, 0, SRCAND);
      PatBlt(mask, 0, 0, w, h, DSTINVERT);
      PatBlt(mask, 0, 0, w, h, 0xA000C9);
      BitBlt(dc, 0, 0, w, h, mask, 0, 0, SRCPAINT);
    }
    SelectObject(mask, oldBrush);
    DeleteObject(brush);
    SelectObject(mask, maskPrevious);
    DeleteObject(maskBitmap);
    DeleteDC(mask);
    mask = nullptr;
  }
  // Copies the overlay into the buffer with the given raster operation and frees the DC and
  // bitmap. It copes with an Open that stopped halfway.
  void Close(DWORD rop) {
    if (bitmap) BitBlt(buffer, at.x, at.y, w, h, dc, 0, 0, rop);
    if (previous) SelectObject(dc, previous);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    dc = nullptr;
    bitmap = nullptr;
  }
};

// The font of the overlay texts: the dialog's font with the face, height, angle and style given.
HFONT OverlayFont(const CONTROL_DESC* control, const std::u16string& face, bool keepHeight, LONG height,
                  LONG escapement, DWORD style) {
  LOGFONTW lf{};
  HWND window = static_cast<HWND>(control->window);
  HWND parent = window ? GetParent(window) : nullptr;
  // The dialog may have no font of its own; lf then stays zeroed, and the system picks what is not
  // set below.
  if (HGDIOBJ f = parent ? reinterpret_cast<HGDIOBJ>(SendMessageW(parent, WM_GETFONT, 0, 0)) : nullptr)
    GetObjectW(f, sizeof lf, &lf);
  lf.lfCharSet = 1;
  lf.lfPitchAndFamily = 0;
  if (!face.empty()) {
    // A face name holds at most LF_FACESIZE - 1 characters; a longer one is cut, and the rest of
    // the field is filled with zeros.
    size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    for (size_t i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = i < n ? face[i] : 0;
  }
  if (!keepHeight) lf.lfHeight = height;
  lf.lfEscapement = escapement;
  // Bit 1 adds bold and bit 2 italic; a clear bit leaves what the dialog's font has.
  if (style & 1) lf.lfWeight = FW_BOLD;
  if (style & 2) lf.lfItalic = 1;
  return CreateFontIndirectW(&lf);
}

// The text's extent: the larger of its measured width and the sum of its characters' ABC widths.
SIZE MeasureText(HDC dc, const std::u16string& text) {
  SIZE size{};
  if (text.empty()) return size;
  GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
  LONG sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    ABC abc{};
    // Fonts without ABC widths fail here, and the measured extent then stands.
    if (!GetCharABCWidthsW(dc, text[i], text[i], &abc)) continue;
    sum += abc.abcA + LONG(abc.abcB) + abc.abcC;
    // A negative A or C width means the glyph reaches outside its cell. At the text's two ends
    // that overhang is added back: a first character with A -2, B 10 and C 1 counts as 11, not 9.
    if (i == 0 && abc.abcA < 0) sum -= abc.abcA;
    if (i > 0 && i + 1 == text.size() && abc.abcC < 0) sum -= abc.abcC;
  }
  if (sum > size.cx) size.cx = sum;
  return size;
}

// The text state of an overlay: the font, a one-pixel pen and the text colour on a transparent
// background; Finish strokes an open outline path and puts the DC back.
struct TextState {
  HDC dc;
  HFONT font;
  HPEN pen;
  HGDIOBJ oldFont, oldPen;
  COLORREF oldColour;
  int oldMode;
  bool path;
  // Takes over the font, which Finish deletes. With an outline, text output from here on is
  // gathered in a path, and nothing shows until Finish strokes it.
  TextState(HDC d, HFONT f, COLORREF ink, bool outline)
      : dc(d), font(f), pen(CreatePen(PS_SOLID, 1, ink)), path(outline) {
    oldFont = SelectObject(dc, font);
    oldPen = SelectObject(dc, pen);
    oldColour = SetTextColor(dc, ink);
    oldMode = SetBkMode(dc, TRANSPARENT);
    if (path) BeginPath(dc);
  }
  // Must run before CombineMask, which may delete the DC. The old objects are selected back first,
  // because a font or pen still in use by a DC must not be deleted.
  void Finish() {
    if (path) {
      EndPath(dc);
      StrokePath(dc);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(pen);
  }
};

HDC BufferDc(SETTING_CONTEXT* ctx) {
  return ctx && ctx->work ? static_cast<HDC>(ctx->work->sheet.picture.bufferDc) : nullptr;
}

}  // namespace

// Both tables have 360 entries, index 0 to 359, and live as long as the program.
const int16_t* DlgSineTable() { return kSin.data(); }
const int16_t* DlgCosineTable() { return kCos.data(); }

// The remainder of a negative number is negative, so a full turn is added: -90 gives 270, and 360
// gives 0.
int DlgNormaliseAngle(int64_t degrees) {
  int64_t a = degrees % 360;
  return int(a < 0 ? a + 360 : a);
}

// Centres the overlay in the rectangle and then shifts it left and up by a few pixels; the upward
// shift depends on whether the overlay is upright (w < h).
POINT DlgOverlayOrigin(const RECT& rect, LONG w, LONG h, bool watermark) {
  LONG cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  if (watermark) return POINT{cx - w / 2 - 1, cy - h / 2 - (w < h ? 2 : 3)};
  return POINT{cx - w / 2 - 2, cy - h / 2 - (w < h ? 2 : 1)};
}

// Density sets how far the colour is from white: 0 gives white, and the top value gives the full
// colour, or black for a code outside 1 to 6. A watermark of density 40 has the base 255 * 60 /
// 100 = 153, so code 1 gives RGB(255, 153, 153). Copy protection counts from 0 to 5: density 3
// gives the base 102.
COLORREF DlgOverlayColour(LONG density, DWORD code, bool watermark) {
  const LONG top = watermark ? 100 : 5;
  if (density < 0) density = 0;
  if (density > top) density = top;
  LONG b = watermark ? MulDiv(255, 100 - density, 100) : 255 * (5 - density) / 5;
  LONG r = b, g = b, bl = b;
  switch (code) {
    case 1: r = 255; break;
    case 2: g = 255; break;
    case 3: bl = 255; break;
    case 4: g = bl = 255; break;
    case 5: r = bl = 255; break;
    case 6: r = g = 255; break;
    default: break;
  }
  return RGB(r, g, bl);
}

SIZE DlgTileGrid(LONG w, LONG h, LONG bw, LONG bh) {
  // Boxes one pixel apart from the top-left corner; every box that starts inside the overlay is drawn.
  if (w <= 0 || h <= 0 || bw < 0 || bh < 0) return SIZE{0, 0};
  // Rounds up w / (bw + 1): with w 100 and bw 30 it is 130 / 31 = 4, for boxes starting at 0, 31,
  // 62 and 93.
  return SIZE{(w + bw) / (bw + 1), (h + bh) / (bh + 1)};
}

// Turns a cx by cy text box and its text origin, then shifts them to start at 0. A 40 x 20 box
// with escapement 900 becomes 20 wide and 40 high, and an origin of (0, 0) ends at (0, 40), the
// lower left, from where the text runs upwards.
OVERLAY_BOX DlgTurnBox(LONG cx, LONG cy, POINT origin, LONG escapement) {
  int a = TurnIndex(escapement);
  OVERLAY_BOX b{};
  const POINT pts[4] = {{0, 0}, {0, cy}, {cx, cy}, {cx, 0}};
  for (int i = 0; i < 4; ++i) b.corner[i] = Turn(pts[i], a);
  b.origin = Turn(origin, a);
  Settle(b);
  return b;
}

// Centres the text box in a square of side d and turns it about the square's middle, so the size
// stays the same at every angle. For 42 x 30, d is 54, the box starts at (6, 12) and the text at
// (7, 17).
OVERLAY_BOX DlgTurnCircleBox(LONG cx, LONG cy, LONG escapement, LONG* diameter) {
  LONG d = (cx > cy ? cx : cy) + 12;
  if (diameter) *diameter = d;
  int a = TurnIndex(escapement);
  LONG ox = d / 2 - cx / 2, oy = d / 2 - cy / 2;
  const POINT pts[5] = {{ox, oy}, {ox, oy + cy}, {ox + cx, oy + cy}, {ox + cx, oy}, {ox + 1, oy + 5}};
  OVERLAY_BOX b{};
  for (int i = 0; i < 5; ++i) {
    POINT p = Turn(POINT{pts[i].x - d / 2, pts[i].y - d / 2}, a);
    p.x += d / 2;
    p.y += d / 2;
    if (i < 4) b.corner[i] = p;
    else b.origin = p;
  }
  b.width = b.height = d;
  return b;
}

// Codes 0, 2, 4, 8, 16 and 32 pick a place; any other code, 1 included, means the top left corner.
// A box larger than the overlay can get negative coordinates, and the part outside is clipped.
POINT DlgPlaceBox(DWORD code, LONG w, LONG h, LONG bw, LONG bh) {
  switch (code) {
    case 0: return POINT{w / 2 - bw / 2, h / 2 - bh / 2};
    case 2: return POINT{w / 2 - bw / 2, 0};
    case 4: return POINT{w - bw, 0};
    case 8: return POINT{0, h - bh};
    case 16: return POINT{w / 2 - bw / 2, h - bh};
    case 32: return POINT{w - bw, h - bh};
    default: return POINT{0, 0};
  }
}

LONG DlgOverlayFontHeight(LONG points, LONG shortSide, LONG resolution, LONG escapement) {
  if (resolution <= 0 || shortSide / resolution <= 0) return 0;
  // Converts points to pixels at 50 per inch and divides by the short side in whole inches. For 72
  // points on 4960 dots at 600 dots per inch that is 50 / 8 = 6. Very small results are raised to
  // 2, or to 3 for turned text.
  LONG height = MulDiv(points, 50, 72) / (shortSide / resolution);
  if (escapement) {
    if (height <= 2) height = 3;
  } else if (height <= 1) {
    height = 2;
  }
  return height;
}

// Draws into the work area's buffer, not into the DC passed in. Returns 0 when there is no
// descriptor, the watermark is off, or the buffer, scale or bitmap is missing; otherwise 1, even
// if the text is empty or the picture cannot be loaded.
int DlgPaintWatermarkPreview(SETTING_CONTEXT* ctx, CONTROL_DESC* control, LONG width, LONG height, HDC,
                             const RECT* rect) {
  if (!ctx || !control || !rect) return 0;
  auto* desc = reinterpret_cast<const WATERMARK_PREVIEW_DESC*>(CtlGetExtraData(control, kPreviewTag));
  if (!desc || !StgGetOptionValue(ctx, sid::rdmFuncSelectWaterMark, nullptr)) return 0;
  HDC buffer = BufferDc(ctx);
  const LONG S = ShortSide(ctx), res = LONG(StgGetValue(ctx, sid::rdmDstResolutionW, nullptr));
  // A paper shorter than an inch at the resolution has no scale to draw at.
  if (!buffer || res <= 0 || S / res <= 0) return 0;
  const LONG w = width - 2, h = height - 2;
  Overlay ov;
  if (!ov.Open(buffer, w, h, DlgOverlayOrigin(*rect, w, h, true))) {
    ov.Close(SRCCOPY);
    return 0;
  }
  const bool opaque = Option(ctx, desc->opaque) != 0;
  // An opaque watermark is drawn over a copy of the preview, which Close puts back whole.
  // Otherwise it is drawn on white and joined with AND, so white areas leave the preview as it
  // was.
  if (opaque) BitBlt(ov.dc, 0, 0, w, h, buffer, ov.at.x, ov.at.y, SRCCOPY);
  else PatBlt(ov.dc, 0, 0, w, h, WHITENESS);
  const DWORD kind = StgGetOptionValue(ctx, sid::rdmWmKind, nullptr);
  const bool tiled = Stored(ctx, desc->tiled) == 1;
  const DWORD position = Stored(ctx, desc->position);
  if (kind == 1) {
    COLORREF ink = 0;
    HDC dc = ov.Target(DlgOverlayColour(LONG(Option(ctx, desc->density)), Stored(ctx, desc->colour), true), &ink);
    const DWORD effect = Stored(ctx, desc->effect);
    const LONG escapement = LONG(DlgNormaliseAngle(desc->angle ? Option(ctx, desc->angle) : 0)) * 10;
    const LONG fontHeight = DlgOverlayFontHeight(LONG(Option(ctx, desc->fontPoint)), S, res, escapement);
    // A descriptor that names no font size setting keeps the height of the dialog's font.
    HFONT font = OverlayFont(control, SettingText(ctx, desc->fontName), !desc->fontPoint, fontHeight, escapement,
                             Stored(ctx, desc->fontStyle));
    TextState state(dc, font, ink, effect == 3);
    const std::u16string text = SettingText(ctx, desc->text);
    SIZE size = MeasureText(dc, text);
    if (size.cx > 0 && size.cy > 0) {
      // The room added around the text, 2 in width and 10 in height, matches the text origin (1,
      // 5), which leaves equal margins inside the frame.
      LONG cx = size.cx + 2, cy = size.cy + 10, d = 0;
      OVERLAY_BOX box = effect == 2 ? DlgTurnCircleBox(cx, cy, escapement, &d) : DlgTurnBox(cx, cy, {1, 5}, escapement);
      // x and y are the top left corner of the turned box; the origin and corners in box are
      // relative to it.
      auto draw = [&](LONG x, LONG y) {
        TextOutW(dc, x + box.origin.x, y + box.origin.y, text.data(), int(text.size()));
        if (effect == 1) {
          MoveToEx(dc, x + box.corner[0].x, y + box.corner[0].y, nullptr);
          for (int i : {1, 2, 3, 0}) LineTo(dc, x + box.corner[i].x, y + box.corner[i].y);
        } else if (effect == 2) {
          // Start and end point are the same, which makes Arc draw the complete circle.
          Arc(dc, x, y, x + d, y + d, x + d, y + d / 2, x + d, y + d / 2);
        }
      };
      if (tiled) {
        const SIZE grid = DlgTileGrid(w, h, box.width, box.height);
        for (LONG row = 0; row < grid.cy; ++row)
          for (LONG column = 0; column < grid.cx; ++column) draw(column * (box.width + 1), row * (box.height + 1));
      } else {
        POINT at = DlgPlaceBox(position, w, h, box.width, box.height);
        draw(at.x, at.y);
      }
    }
    state.Finish();
    ov.CombineMask(!opaque);
  } else if (kind == 2 && desc->picturePath) {
    const std::u16string path = SettingText(ctx, desc->picturePath);
    LONG iw = 0, ih = 0;
    HBITMAP picture = path.empty() ? nullptr : DlgLoadBmpFile(path.c_str(), &iw, &ih);
    if (picture) {
      const int64_t scale = Option(ctx, desc->pictureScale);
      // Scales a picture side by its percentage and the same 50 pixel page: side 300 at 100
      // percent, 600 dots per inch and S 4960 gives 300 * 6 * 50 / 4960 = 18. A side that shrinks
      // away stays at 1, so the tiling loops advance, and w + h caps huge pictures. S is above 0
      // because of the check on S / res.
      auto scaled = [&](LONG side) {
        int64_t v = (int64_t(side) * scale / 100) * (res / 100) * 50 / S;
        if (v < 1 && side > 0) v = 1;
        return LONG(v > w + h ? w + h : v);
      };
      LONG bw = scaled(iw), bh = scaled(ih);
      HDC src = CreateCompatibleDC(ov.dc);
      HGDIOBJ oldSrc = SelectObject(src, picture);
      if (bw > 0 && bh > 0) {
        if (tiled) {
          HDC tile = CreateCompatibleDC(ov.dc);
          HBITMAP tileBitmap = tile ? CreateCompatibleBitmap(ov.dc, bw, bh) : nullptr;
          if (tileBitmap) {
            HGDIOBJ oldTile = SelectObject(tile, tileBitmap);
            // The picture is stretched once into a tile and then copied, so the costly scaling is
            // not repeated for each place.
            StretchBlt(tile, 0, 0, bw, bh, src, 0, 0, iw, ih, SRCCOPY);
            for (LONG y = 0; y < h; y += bh)
              for (LONG x = 0; x < w; x += bw) BitBlt(ov.dc, x, y, bw, bh, tile, 0, 0, SRCCOPY);
            SelectObject(tile, oldTile);
            DeleteObject(tileBitmap);
          }
          if (tile) DeleteDC(tile);
        } else {
          POINT at = DlgPlaceBox(position, w, h, bw, bh);
          StretchBlt(ov.dc, at.x, at.y, bw, bh, src, 0, 0, iw, ih, SRCCOPY);
        }
      }
      // The picture was loaded for this call and is deleted here, after it has been taken out of
      // the DC.
      SelectObject(src, oldSrc);
      DeleteDC(src);
      DeleteObject(picture);
    }
  }
  ov.Close(opaque ? SRCCOPY : SRCAND);
  return 1;
}

// Like the watermark painter it draws into the work area's buffer, but it works over a copy of the
// preview in every case, hence CombineMask(false) and SRCCOPY at the end.
void DlgPaintCopyProtectPreview(SETTING_CONTEXT* ctx, CONTROL_DESC* control, LONG width, LONG height, HDC,
                                const RECT* rect) {
  if (!ctx || !control || !rect) return;
  const WORD id = control->controlId;
  if ((id != kPatternFill && id != kPatternText) || !StgGetOptionValue(ctx, sid::rdmFuncSelectCopyProtect, nullptr))
    return;
  HDC buffer = BufferDc(ctx);
  const LONG S = ShortSide(ctx), res = LONG(StgGetValue(ctx, sid::rdmDstResolutionW, nullptr));
  if (!buffer || res <= 0 || S / res <= 0) return;
  const LONG w = width - 2, h = height - 2;
  Overlay ov;
  if (!ov.Open(buffer, w, h, DlgOverlayOrigin(*rect, w, h, false))) {
    ov.Close(SRCCOPY);
    return;
  }
  BitBlt(ov.dc, 0, 0, w, h, buffer, ov.at.x, ov.at.y, SRCCOPY);
  const bool guard = StgGetValue(ctx, sid::rdmCopyProtectFuncSelectCopyGuard, nullptr) != 0;
  LONG density = LONG(StgGetOptionValue(ctx, sid::rdmCopyProtectDensity, nullptr));
  // With the guard on, the text control shows the density's default instead of the chosen value.
  if (id == kPatternText && guard) density = LONG(ImgGetDefaultValue(ctx, sid::rdmCopyProtectDensity));
  COLORREF ink = 0;
  // ink may come back as black for the mask, so fill and the text must use ink and not the
  // computed colour.
  HDC dc = ov.Target(DlgOverlayColour(density, DWORD(StgGetValue(ctx, sid::rdmCopyProtectColor, nullptr)), false), &ink);
  auto fill = [&] {
    HBRUSH brush = CreateSolidBrush(ink);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  };
  if (id == kPatternFill) {
    fill();
  } else {
    if (guard) fill();
    const LONG escapement =
        LONG(DlgNormaliseAngle(StgGetOptionValue(ctx, sid::rdmCopyProtectAngle, nullptr))) * 10;
    const LONG fontHeight = DlgOverlayFontHeight(
        LONG(StgGetOptionValue(ctx, sid::rdmCopyProtectFontPoint, nullptr)), S, res, escapement);
    const std::u16string face = SettingText(ctx, sid::rdmCopyProtectFontName);
    const DWORD style = DWORD(StgGetValue(ctx, sid::rdmCopyProtectFontStyle, nullptr));
    const bool outline = StgGetValue(ctx, sid::rdmCopyProtectFuncSelectOutline, nullptr) != 0;
    const bool reverse = StgGetValue(ctx, sid::rdmCopyProtectFuncSelectReverse, nullptr) == 1;
    const bool repeat = StgGetValue(ctx, sid::rdmCopyProtectFuncSelectRepeat, nullptr) == 1;
    HFONT font = OverlayFont(control, face, false, fontHeight, escapement, style);
    // Half a turn further, kept within 0 to 3599: 450 gives 2250 and 2700 gives 900.
    const LONG turned = escapement < 1800 ? escapement + 1800 : escapement - 1800;
    HFONT back = reverse ? OverlayFont(control, face, false, fontHeight, turned, style) : nullptr;
    TextState state(dc, font, ink, outline);
    const std::u16string text = SettingText(ctx, sid::rdmCopyProtectChar);
    SIZE size = MeasureText(dc, text);
    if (size.cx > 0 && size.cy > 0) {
      const int n = int(text.size());
      OVERLAY_BOX box = DlgTurnBox(size.cx, size.cy, {0, 0}, escapement);
      OVERLAY_BOX rbox = reverse ? DlgTurnBox(size.cx, size.cy, {0, 0}, turned) : box;
      const LONG pitch = LONG(StgGetValue(ctx, sid::rdmCopyProtectLinePitch, nullptr)) / 70;
      if (repeat) {
        LONG step = box.height + pitch;
        // A negative pitch could cancel the box height, and the row loop would then not end.
        if (step < 1) step = 1;
        int row = 1;
        for (LONG y = 0; y < h; y += step, ++row) {
          // Rows count from 1, so rows 2, 4 and so on are drawn upside down, from the right edge
          // to the left. The normal font is selected again afterwards for the next row.
          if (reverse && row % 2 == 0) {
            SelectObject(dc, back);
            for (LONG x = w; x > 0; x -= rbox.width + 1) TextOutW(dc, x - box.origin.x, y + rbox.origin.y, text.data(), n);
            SelectObject(dc, font);
          } else {
            for (LONG x = 0; x < w; x += box.width + 1) TextOutW(dc, x + box.origin.x, y + box.origin.y, text.data(), n);
          }
        }
      } else {
        POINT at = DlgPlaceBox(DWORD(StgGetValue(ctx, sid::rdmCopyProtectPosi, nullptr)), w, h, box.width, box.height);
        TextOutW(dc, at.x + box.origin.x, at.y + box.origin.y, text.data(), n);
      }
    }
    state.Finish();
    // TextState owns just the first font; this one is free to delete because Finish has put the
    // DC's old font back.
    if (back) DeleteObject(back);
  }
  ov.CombineMask(false);
  ov.Close(SRCCOPY);
}
