// Device contexts and drawing objects: memory DCs and bitmaps with their colour tables, DIB exchange,
// pens, brushes, palettes, regions and clipping, blits with any raster operation, shapes and paths.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "../core/object_handles.h"
#include "gdi_internal.h"
#include "kvplat/printdc.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"

namespace kvp::ui {

bool FreeFont(HGDIOBJ h);

namespace {

constexpr int kMaxSide = 16384;
// 2^25 pixels, which at four bytes each is 128 MiB for one bitmap. The 64-bit type lets SizeOk
// compare the product without overflow.
constexpr int64_t kMaxPixels = int64_t(1) << 25;
// The screen size reported by GetDeviceCaps and used as the drawable area of a DC without a
// surface.
constexpr int kScreenW = 1024, kScreenH = 768;

// The shared objects below are static. Their handles are their own addresses, they are not entered
// in Objects(), and InitStock must have filled them before use.
KvBrush g_sysBrushes[31];
// Indexed directly by the stock numbers WHITE_BRUSH to NULL_BRUSH.
KvBrush g_stockBrushes[6];
KvPen g_stockPens[3];
KvMemBitmap g_stockBitmap;  // every fresh memory DC's 1 x 1 monochrome bitmap
KvDcPalette g_defaultPalette;

// DCs and the objects programs made, by handle value: a deleted one's value never names a newer one.
ObjectHandles<KvDc>& Dcs() {
  // Allocated once and not freed, so handles can still be looked up while static objects are
  // destroyed at exit.
  static auto* s = new ObjectHandles<KvDc>;
  return *s;
}
ObjectHandles<KvObj>& Objects() {
  static auto* s = new ObjectHandles<KvObj>;
  return *s;
}

// A new object with its handle; none when out of memory.
template <class T>
T* Make(uint32_t kind) {
  // T must derive from KvObj. The caller sets the remaining fields and owns the object until it is
  // deleted through its handle.
  auto* o = new T;
  o->kind = kind;
  o->handle = reinterpret_cast<void*>(Objects().Issue(o));
  if (!o->handle) {
    delete o;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return o;
}

// The value programs hold for an object.
template <class H = HGDIOBJ>
H HandleOf(const KvObj* o) {
  // An object with no issued handle is a stock object, whose address serves as its handle. ObjOf
  // recognises such addresses through IsStock.
  return static_cast<H>(!o ? nullptr : o->handle ? o->handle : const_cast<KvObj*>(o));
}

// Only compares addresses and does not read through `p`, so it accepts whatever value a program
// passes as a handle.
bool IsStock(const void* p) {
  auto in = [p](const auto* arr, size_t n) { return p >= static_cast<const void*>(arr) && p < static_cast<const void*>(arr + n); };
  return in(g_sysBrushes, 31) || in(g_stockBrushes, 6) || in(g_stockPens, 3) || p == &g_stockBitmap || p == &g_defaultPalette;
}

// Turns a handle into its object: stock objects by address, others through the table, and fonts
// through FontOf when the table has no entry. Kind 0 accepts any kind. An object of another kind
// gives null, which the typed helpers below rely on for their casts.
KvObj* ObjOf(HGDIOBJ h, uint32_t kind) {
  InitStock();
  if (!h) return nullptr;
  KvObj* o = IsStock(h) ? static_cast<KvObj*>(h) : Objects().Find(h);
  if (o) return o->kind == kind || kind == 0 ? o : nullptr;
  if (kind == OBJ_FONT || kind == 0) return FontOf(static_cast<HFONT>(h));
  return nullptr;
}

KvPen* PenOf(HPEN h) { return static_cast<KvPen*>(ObjOf(h, OBJ_PEN)); }
KvMemBitmap* MemBitmapOf(HBITMAP h) { return static_cast<KvMemBitmap*>(ObjOf(h, OBJ_BITMAP)); }
KvRgn* RgnOf(HRGN h) { return static_cast<KvRgn*>(ObjOf(h, OBJ_REGION)); }
KvDcPalette* PaletteOf(HPALETTE h) { return reinterpret_cast<KvDcPalette*>(ObjOf(h, OBJ_PAL)); }

// ---- regions as lists of disjoint rectangles -------------------------------------------------------------

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Cuts `b` out of `a`, leaving at most four pieces. The top and bottom pieces take the full width
// and the side pieces only the height of the overlap, so they do not overlap one another. Removing
// (2,2,5,5) from (0,0,10,10) leaves (0,0,10,2), (0,5,10,10), (0,2,2,5) and (5,2,10,5).
std::vector<RECT> Minus(const RECT& a, const RECT& b) {
  RECT i = Intersect(a, b);
  if (Empty(i)) return {a};
  std::vector<RECT> out;
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
  return out;
}

// Takes the rectangles of `b` away one after another, each from what the earlier ones left. The
// result is disjoint if `a` was.
std::vector<RECT> Subtract(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> cur = a;
  for (const RECT& r : b) {
    std::vector<RECT> next;
    for (const RECT& c : cur)
      for (const RECT& piece : Minus(c, r)) next.push_back(piece);
    cur.swap(next);
  }
  return cur;
}

// Works out a region operation on two disjoint lists and returns a disjoint list. The result is a
// new vector, so a caller may store it over one of its inputs.
std::vector<RECT> Combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  std::vector<RECT> out;
  switch (mode) {
    case RGN_AND:
      for (const RECT& x : a)
        for (const RECT& y : b)
          if (RECT i = Intersect(x, y); !Empty(i)) out.push_back(i);
      return out;
    case RGN_OR:
      out = a;
      // Only the parts of `b` outside `a` are added; adding `b` whole would break the rule that
      // the rectangles do not overlap.
      for (const RECT& r : Subtract(b, a)) out.push_back(r);
      return out;
    case RGN_XOR:
      out = Subtract(a, b);
      for (const RECT& r : Subtract(b, a)) out.push_back(r);
      return out;
    case RGN_DIFF:
      return Subtract(a, b);
    // RGN_COPY ends up here and gives the first region unchanged.
    default:
      return a;
  }
}

// Judged by the number of rectangles alone, so two that together form one box still count as
// complex.
int Kind(const std::vector<RECT>& r) { return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }

// The smallest rectangle around all of them, or an all-zero one for an empty region.
RECT Box(const std::vector<RECT>& rs) {
  if (rs.empty()) return RECT{};
  RECT b = rs[0];
  for (const RECT& r : rs) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// The DC's drawable area in logical coordinates.
RECT Drawable(KvDc* d) {
  // A display DC has no surface to draw on, but questions about its clip area get the whole
  // screen.
  if (!d->surface) return RECT{0, 0, kScreenW, kScreenH};
  // The DC's clip is kept in surface coordinates, and a logical coordinate plus the origin is a
  // surface coordinate. With origin x 10 and clip left 10, the drawable area starts at logical 0.
  return RECT{d->clip.left - d->origin.x, d->clip.top - d->origin.y, d->clip.right - d->origin.x, d->clip.bottom - d->origin.y};
}

// Checks the surface clip in surface coordinates and then the clip region in logical ones. No clip
// region means no further limit, while an empty one lets nothing through. It is the guard needed
// before At.
bool Inside(KvDc* d, int x, int y) {
  if (!d->surface) return false;
  int sx = x + d->origin.x, sy = y + d->origin.y;
  if (sx < d->clip.left || sx >= d->clip.right || sy < d->clip.top || sy >= d->clip.bottom) return false;
  if (!d->clipRgn) return true;
  for (const RECT& r : *d->clipRgn)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// What a pixel becomes in the DC's bitmap (its nearest table entry when the bitmap has a table).
uint32_t Stored(KvDc* d, uint32_t px) {
  if (d->bitmap && d->bitmap->bpp <= 8 && !d->bitmap->table.empty()) return d->bitmap->table[Nearest(d->bitmap->table, px)];
  return px;
}

// Does no checking of its own: the point must have passed Inside or the bounds test in ReadPixel,
// or the index leaves the pixel vector.
uint32_t& At(KvDc* d, int x, int y) {
  return d->surface->px[size_t(y + d->origin.y) * size_t(d->surface->width) + size_t(x + d->origin.x)];
}

// ---- bitmaps ------------------------------------------------------------------------------------------------

std::vector<uint32_t> StandardTable(int bpp) {
  std::vector<uint32_t> t;
  // Index 0 is black and index 1 white, which the monochrome handling in Blit depends on.
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4) {
    static const uint32_t k16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                     0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return std::vector<uint32_t>(k16, k16 + 16);
  }
  // 8 bits: a 6 x 6 x 6 cube and a ramp of greys.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  // The cube gives 216 entries and the ramp the other 40, from grey 8 to grey 8 + 39 * 6 = 242,
  // for a full table of 256.
  for (int i = 0; t.size() < 256; ++i) {
    uint32_t v = uint32_t(8 + i * 6);
    t.push_back(v << 16 | v << 8 | v);
  }
  return t;
}

// Refuses a size and sets the matching error: negative sides are a bad parameter, oversized ones
// count as lack of memory. Zero passes, and NewBitmap deals with it.
bool SizeOk(int w, int h) {
  if (w < 0 || h < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (w > kMaxSide || h > kMaxSide || int64_t(w) * int64_t(h) > kMaxPixels) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

KvMemBitmap* NewBitmap(int w, int h, int bpp, std::vector<uint32_t> table) {
  if (!SizeOk(w, h)) return nullptr;
  // A bitmap without area becomes a 1 x 1 monochrome one, so the rest of the code always has at
  // least one pixel to work with.
  if (w == 0 || h == 0) w = h = 1, bpp = 1, table = StandardTable(1);
  auto* b = Make<KvMemBitmap>(OBJ_BITMAP);
  if (!b) return nullptr;
  b->bpp = bpp;
  b->table = std::move(table);
  b->s.width = w;
  b->s.height = h;
  // Starts black in every depth, because pixels are kept as colour values and not as table
  // indices.
  b->s.px.assign(size_t(w) * size_t(h), bpp == 1 ? 0 : 0);
  return b;
}

// A copy of a resource bitmap, so a DC can draw from it.
std::unique_ptr<KvMemBitmap> FromResource(HBITMAP h) {
  BitmapDesc desc;
  // Null when the handle does not name a resource bitmap.
  if (!BitmapDescribe(h, &desc)) return nullptr;
  auto b = std::make_unique<KvMemBitmap>();
  b->kind = OBJ_BITMAP;
  // Held as 32 bits without a table whatever the resource's depth, so Stored leaves the colours in
  // the copy as they are.
  b->bpp = 32;
  b->s.width = int(desc.width);
  b->s.height = int(desc.height);
  b->s.px.resize(size_t(desc.width) * size_t(desc.height));
  for (int y = 0; y < desc.height; ++y)
    for (int x = 0; x < desc.width; ++x)
      b->s.px[size_t(y) * size_t(desc.width) + size_t(x)] =
          DibPixel(desc.info, desc.bits, desc.stride, desc.bitsPerPixel, desc.topDown, desc.height, x, y);
  return b;
}

// Points the DC at a bitmap and opens the clip to all of it. Selection counts and the clip region
// are left alone, so the caller has to keep those in step.
void Attach(KvDc* d, KvMemBitmap* b) {
  d->bitmap = b;
  d->surface = &b->s;
  d->origin = POINT{0, 0};
  d->clip = RECT{0, 0, b->s.width, b->s.height};
}

// Only a memory DC takes its bitmap's depth; any other DC counts as 32 bits.
int DcDepth(KvDc* d) { return d->memory && d->bitmap ? d->bitmap->bpp : 32; }

// An 8-bit display (system profile "DisplayBits" 8): display and window DCs report a palette device and
// answer the nearest colour of the system palette (the twenty static colours and a cube of five levels a
// channel). Their surfaces stay 32-bit, so what is drawn is unchanged.
bool PaletteDisplay(const KvDc* d) { return d && !d->memory && kvp::ProfileGetInt("DisplayBits", 32) == 8; }

COLORREF NearestSystemColour(COLORREF c) {
  static const COLORREF kStatic[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                       0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                       0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  auto distance = [c](COLORREF p) {
    const int r = int(GetRValue(c)) - GetRValue(p), g = int(GetGValue(c)) - GetGValue(p),
              b = int(GetBValue(c)) - GetBValue(p);
    return r * r + g * g + b * b;
  };
  // Rounds to the nearest step of 64 and caps the top one: 100 gives 128, and 250 gives 256, cut
  // to 255.
  auto level = [](BYTE v) { return BYTE(std::min(255, (v + 32) / 64 * 64)); };  // 0, 64, 128, 192, 255
  // Starts from the nearest cube colour, and a static colour replaces it only if strictly closer.
  // (192, 220, 192) rounds to (192, 192, 192), 28 away in green, and then finds its exact match
  // among the static colours.
  COLORREF best = RGB(level(GetRValue(c)), level(GetGValue(c)), level(GetBValue(c)));
  for (COLORREF p : kStatic)
    if (distance(p) < distance(best)) best = p;
  return best;
}

// ---- raster operations ------------------------------------------------------------------------------------

// Applies a ROP3 bit by bit: each result bit is the ROP's bit at index (pattern << 2 | source << 1 | dest).
uint32_t Rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t dst) {
  // The truth table is in bits 16 to 23. SRCCOPY has 0xCC there, with bits 2, 3, 6 and 7 set;
  // these are the indices that contain the source bit, so the result is the source.
  unsigned code = (rop >> 16) & 0xFF;
  uint32_t out = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    // Has a 1 wherever pattern, source and destination together form index `i`. Joining these
    // masks for the set bits handles all 24 colour bits at once.
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? dst : ~dst);
    out |= m;
  }
  return out & 0xFFFFFF;
}

// Compares each truth-table bit for source 0 with its partner for source 1, two places higher;
// 0x33 keeps the source-0 positions. PATCOPY, 0xF0, has equal partners and needs no source, while
// SRCCOPY, 0xCC, differs everywhere.
bool UsesSource(uint32_t rop) { return ((((rop >> 16) >> 2) ^ (rop >> 16)) & 0x33) != 0; }

// The solid colour that stands for the pattern in a raster operation. A hollow or unknown brush
// counts as white.
uint32_t PatternOf(KvDc* d) {
  const KvBrush* b = BrushOf(d->brush);
  return b && !b->hollow ? Px(b->colour) : 0xFFFFFF;
}

// Carries out BitBlt, StretchBlt and PatBlt. It walks the destination pixels, works back to the
// source pixel for each, converts between monochrome and colour, applies the raster operation and
// stores the result in the destination's own colours. `src` may be null when the operation does
// not read a source.
bool Blit(KvDc* dst, int x, int y, int w, int h, KvDc* src, int sx, int sy, int sw, int sh, uint32_t rop) {
  bool needSrc = UsesSource(rop);
  if (needSrc && !src) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Nothing to draw is a success. The return also keeps zero widths and heights away from the
  // divisions below.
  if (!dst->surface || w == 0 || h == 0) return true;
  uint32_t pat = PatternOf(dst);
  bool srcMono = needSrc && src->bitmap && src->bitmap->bpp == 1;
  bool dstMono = dst->bitmap && dst->bitmap->bpp == 1;
  int aw = std::abs(w), ah = std::abs(h);
  // Only the part of the destination that can be drawn is visited.
  RECT area = Intersect(RECT{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)}, Drawable(dst));
  int x0 = std::min(x, x + w), y0 = std::min(y, y + h);
  for (LONG j = area.top; j < area.bottom; ++j) {
    for (LONG i = area.left; i < area.right; ++i) {
      if (!Inside(dst, int(i), int(j))) continue;
      uint32_t s = 0;
      if (needSrc) {
        int di = int(i) - x0, dj = int(j) - y0;
        // The image is mirrored only when exactly one of the two widths is negative; two negative
        // ones cancel out. Heights work the same way.
        if ((w < 0) != (sw < 0)) di = aw - 1 - di;
        if ((h < 0) != (sh < 0)) dj = ah - 1 - dj;
        // Picks one source column for each destination column, rounding down. Four columns wide
        // from a source of eight, the column at offset 3 reads source offset 3 * 8 / 4 = 6. Adding
        // min(sw, 0) moves to the left edge of a source given with negative width.
        int px = std::min(sw, 0) + sx + int(int64_t(di) * std::abs(sw) / aw);
        int py = std::min(sh, 0) + sy + int(int64_t(dj) * std::abs(sh) / ah);
        // A pixel outside the source leaves the destination pixel as it was.
        if (!ReadPixel(src, px, py, &s)) continue;
        // From monochrome to colour, black becomes the destination's text colour and anything else
        // its background colour. From colour to monochrome, the source's background colour becomes
        // white and everything else black.
        if (srcMono && !dstMono) s = s ? Px(dst->bk) : Px(dst->text);
        else if (dstMono && !srcMono) s = s == Px(src->bk) ? 0xFFFFFF : 0;
      }
      uint32_t& d = At(dst, int(i), int(j));
      d = Stored(dst, Rop3(rop, pat, s, d));
    }
  }
  return true;
}

// ---- lines and shapes -------------------------------------------------------------------------------------

void Dot(KvDc* d, int x, int y, const KvPen* pen) {
  // A wide pen paints a square around the point: width 3 covers x - 1 to x + 1, width 2 covers x -
  // 1 and x.
  int w = std::max(1, pen->width);
  uint32_t px = Px(pen->colour);
  if (w == 1) return PutPixel(d, x, y, px);
  for (int j = 0; j < w; ++j)
    for (int i = 0; i < w; ++i) PutPixel(d, x - w / 2 + i, y - w / 2 + j, px);
}

// A line from a to b with b excluded; `step` counts pixels along a pen's dash pattern.
void Line(KvDc* d, POINT a, POINT b, const KvPen* pen, int* step) {
  // Checked here so that callers can pass on whatever PenOf returned, null included.
  if (!pen || pen->style == PS_NULL) return;
  // Bresenham's line algorithm with one signed error for both axes. `dy` is held negative, so the
  // same two tests serve every direction.
  int dx = std::abs(int(b.x - a.x)), dy = -std::abs(int(b.y - a.y));
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
  int x = int(a.x), y = int(a.y);
  while (x != b.x || y != b.y) {
    // Counts gaps as well as drawn pixels. The caller keeps the counter, which lets a dash pattern
    // run on round the corners of an outline.
    int n = (*step)++;
    // A dash is 18 pixels on and 6 off, a dot 3 on and 3 off.
    bool on = pen->style == PS_DASH ? n % 24 < 18 : pen->style == PS_DOT ? n % 6 < 3 : true;
    if (on) Dot(d, x, y, pen);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

// Joins the points with the DC's pen. Line leaves out its end point, so an open outline stops one
// pixel before its last point, while a closed one returns to the first point, which is already
// drawn.
void Outline(KvDc* d, const std::vector<POINT>& pts, bool closed) {
  const KvPen* pen = PenOf(d->pen);
  int step = 0;
  for (size_t i = 1; i < pts.size(); ++i) Line(d, pts[i - 1], pts[i], pen, &step);
  if (closed && pts.size() > 1) {
    Line(d, pts.back(), pts.front(), pen, &step);
    // Draws the last point even when it coincides with the first and the closing line is therefore
    // empty.
    if (pen && pen->style != PS_NULL) Dot(d, int(pts.back().x), int(pts.back().y), pen);
  }
}

// Fills the figures with the brush, testing each pixel's centre (even-odd or winding).
void FillFigures(KvDc* d, const std::vector<Figure>& figs) {
  const KvBrush* b = BrushOf(d->brush);
  if (!b || b->hollow || !d->surface) return;
  uint32_t px = Px(b->colour);
  // Only the scan lines between the highest and lowest point are visited, and of those only the
  // ones in the drawable area.
  LONG top = INT32_MAX, bottom = INT32_MIN;
  for (auto& f : figs)
    for (auto& p : f.pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  RECT area = Drawable(d);
  top = std::max(top, area.top);
  bottom = std::min(bottom, area.bottom);
  for (LONG y = top; y < bottom; ++y) {
    double cy = double(y) + 0.5;
    std::vector<std::pair<double, int>> xs;
    for (auto& f : figs) {
      size_t n = f.pts.size();
      for (size_t i = 0; i < n; ++i) {
        // The last point is joined to the first, so a figure is filled as if closed even when it
        // is not marked so.
        POINT a = f.pts[i], c = f.pts[(i + 1) % n];
        // Skips edges that do not cross this scan line. Points have whole coordinates and `cy`
        // ends in a half, so no point lies on the line; horizontal edges drop out too, which keeps
        // the division below from dividing by zero.
        if ((a.y <= cy) == (c.y <= cy)) continue;
        double t = (cy - double(a.y)) / double(c.y - a.y);
        // Notes where the edge crosses and whether it runs down (+1) or up (-1), which is what the
        // winding rule adds up.
        xs.emplace_back(double(a.x) + t * double(c.x - a.x), c.y > a.y ? 1 : -1);
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // In the winding mode a stretch is inside while the sum of directions is not zero. Otherwise
      // every second stretch is inside: from crossing 0 to 1, from 2 to 3, and so on.
      bool in = d->polyFill == WINDING ? wind != 0 : (i % 2) == 0;
      if (!in) continue;
      // Takes the pixels whose centre lies in the stretch, with the left end included and the
      // right one not. From 2.0 to 5.0 that is 2, 3 and 4, so neighbouring figures that share an
      // edge do not paint a pixel twice.
      int from = int(std::ceil(xs[i].first - 0.5)), to = int(std::ceil(xs[i + 1].first - 0.5));
      for (int x = from; x < to; ++x) PutPixel(d, x, int(y), px);
    }
  }
}

// Points of an elliptic arc inside the box, from angle a0 over `sweep` radians (counterclockwise positive).
std::vector<POINT> ArcPoints(int l, int t, int r, int b, double a0, double sweep) {
  // The right and bottom edges are exclusive, hence the - 1. A box from 0 to 11 has centre 5 and
  // radius 5, and the curve touches columns 0 and 10.
  double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0, rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
  // About one step per pixel along the longer radius, with at least 8: a full turn at radius 50
  // takes 314 steps.
  int n = std::max(8, int(std::abs(sweep) * std::max(rx, ry)));
  std::vector<POINT> pts;
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    // The sine is subtracted because y grows downwards while angles grow counterclockwise.
    POINT p{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy - ry * std::sin(a)))};
    // Small curves round several steps to the same pixel, and repeats are dropped.
    if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
  }
  return pts;
}

// The corner pixels of a box with exclusive right and bottom edges, in clockwise order on the
// screen.
std::vector<POINT> Corners(int l, int t, int r, int b) {
  return {POINT{l, t}, POINT{r - 1, t}, POINT{r - 1, b - 1}, POINT{l, b - 1}};
}

KvDc* PathDc(HDC h) {
  KvDc* d = Dc(h);
  if (!d) SetLastError(ERROR_INVALID_HANDLE);
  return d;
}

void AddFigure(KvDc* d, std::vector<POINT> pts, bool closed) {
  d->path.push_back(Figure{std::move(pts), closed});
}

// Does nothing for null or for a count already at zero. The stock bitmap, which Attach puts into
// fresh memory DCs uncounted, can therefore be taken out again without the count going negative.
bool Unselect(KvObj* o) { return o && o->selected > 0 ? (o->selected--, true) : false; }
// The count keeps DeleteDrawingObject from freeing an object that a DC still uses, so every Select
// needs its Unselect.
void Select(KvObj* o) {
  if (o) o->selected++;
}

}  // namespace

// Fills the shared objects on the first call and returns at once on later ones. The lookups call
// it themselves, so a stock handle is ready whichever function a program calls first.
void InitStock() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int i = 0; i < 31; ++i) g_sysBrushes[i].colour = SysColor(i), g_sysBrushes[i].kind = OBJ_BRUSH, g_sysBrushes[i].stock = true;
  const COLORREF stock[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0), 0};
  for (int i = 0; i < 6; ++i) g_stockBrushes[i].colour = stock[i], g_stockBrushes[i].kind = OBJ_BRUSH, g_stockBrushes[i].stock = true;
  // The null brush is an ordinary entry marked hollow, which the filling code tests.
  g_stockBrushes[NULL_BRUSH].hollow = true;
  const COLORREF pens[3] = {RGB(255, 255, 255), 0, 0};
  for (int i = 0; i < 3; ++i) g_stockPens[i].colour = pens[i], g_stockPens[i].kind = OBJ_PEN, g_stockPens[i].stock = true;
  // The third pen is the null pen; its style stops Line from drawing.
  g_stockPens[2].style = PS_NULL;
  g_stockBitmap.kind = OBJ_BITMAP;
  g_stockBitmap.stock = true;
  g_stockBitmap.bpp = 1;
  g_stockBitmap.table = StandardTable(1);
  g_stockBitmap.s.width = g_stockBitmap.s.height = 1;
  g_stockBitmap.s.px.assign(1, 0);
  g_defaultPalette.kind = OBJ_PAL;
  g_defaultPalette.stock = true;
  // Unpacks the 16 standard colours from 0xRRGGBB into red, green and blue bytes.
  for (uint32_t c : StandardTable(4)) g_defaultPalette.entries.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
}

KvDc* Dc(HDC h) {
  return Dcs().Find(h);
}

const KvBrush* BrushOf(HBRUSH b) {
  InitStock();
  // Small numbers are tested before the object lookup, as they are not handles: 6 stands for
  // system colour 5.
  auto v = reinterpret_cast<uintptr_t>(b);
  if (v >= 1 && v <= 31) return &g_sysBrushes[v - 1];  // the classic "system colour index + 1" value
  return static_cast<const KvBrush*>(ObjOf(b, OBJ_BRUSH));
}

// Swaps red and blue: a COLORREF has red in its lowest byte, while surfaces hold 0xRRGGBB.
// RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFF0000 here. Cref is the way back.
uint32_t Px(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
COLORREF Cref(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Rectangles that do not meet give one of zero width or height, not a negative one. Loops over the
// result then simply do not run.
RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Returns the index with the smallest squared distance, the lower one on a tie. For an empty table
// it returns 0, so callers check for that before indexing.
size_t Nearest(const std::vector<uint32_t>& table, uint32_t px) {
  size_t best = 0;
  long bestD = LONG_MAX;
  for (size_t i = 0; i < table.size(); ++i) {
    long dr = long((table[i] >> 16) & 0xFF) - long((px >> 16) & 0xFF), dg = long((table[i] >> 8) & 0xFF) - long((px >> 8) & 0xFF),
         db = long(table[i] & 0xFF) - long(px & 0xFF);
    long dist = dr * dr + dg * dg + db * db;
    if (dist < bestD) bestD = dist, best = i;
    if (dist == 0) break;
  }
  return best;
}

// Fills a rectangle given in logical coordinates. The clip region is applied first, while both are
// logical; each part is then moved by the origin and cut to the DC's clip, which keeps the row
// fills inside the surface.
void FillOnSurface(KvDc* d, RECT r, uint32_t px) {
  if (!d->surface) return;
  std::vector<RECT> parts = d->clipRgn ? Combine(*d->clipRgn, {r}, RGN_AND) : std::vector<RECT>{r};
  // Matched to the bitmap's table once for the whole fill.
  px = Stored(d, px);
  for (RECT p : parts) {
    p = Intersect(RECT{p.left + d->origin.x, p.top + d->origin.y, p.right + d->origin.x, p.bottom + d->origin.y}, d->clip);
    for (LONG y = p.top; y < p.bottom; ++y)
      std::fill_n(&d->surface->px[size_t(y) * size_t(d->surface->width) + size_t(p.left)], p.right - p.left, px);
  }
}

// Draws nothing outside the clip or on a DC without a surface, so callers can pass any point.
void PutPixel(KvDc* d, int x, int y, uint32_t px) {
  if (Inside(d, x, y)) At(d, x, y) = Stored(d, px);
}

// Mixes a colour over the pixel, with alpha from 0 to 255. The mix is matched to the bitmap's
// table again before it is stored.
void BlendPixel(KvDc* d, int x, int y, uint32_t px, unsigned alpha) {
  if (alpha == 0 || !Inside(d, x, y)) return;
  uint32_t& dst = At(d, x, y);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    unsigned a = (px >> sh) & 0xFF, b = (dst >> sh) & 0xFF;
    // Weighted per channel and rounded down: 255 over 0 with alpha 128 gives 255 * 128 / 255 =
    // 128.
    out |= uint32_t((a * alpha + b * (255 - alpha)) / 255) << sh;
  }
  dst = Stored(d, out);
}

// Reading ignores the clip region but not the surface's bounds.
bool ReadPixel(KvDc* d, int x, int y, uint32_t* px) {
  if (!d->surface) return false;
  // The bounds are tested here without Inside, because Inside would also apply the clip region.
  int sx = x + d->origin.x, sy = y + d->origin.y;
  if (sx < d->clip.left || sx >= d->clip.right || sy < d->clip.top || sy >= d->clip.bottom) return false;
  *px = At(d, x, y);
  return true;
}

// Makes the DC record behind every kind of DC here, starting with the window's font if it has one
// and with the window colours. Memory and display DCs overwrite those colours afterwards. Null is
// returned when no handle could be issued.
HDC MakeDc(HWND hwnd, Surface* surface, POINT origin, RECT clip) {
  auto* d = new KvDc;
  d->hwnd = hwnd;
  d->surface = surface;
  d->origin = origin;
  d->clip = clip;
  Window* w = Peek(hwnd);
  d->font = w && w->font ? w->font : DefaultFont();
  d->text = GetSysColor(COLOR_WINDOWTEXT);
  d->bk = GetSysColor(COLOR_WINDOW);
  auto h = reinterpret_cast<HDC>(Dcs().Issue(d));
  if (!h) delete d;
  return h;
}

void FreeDc(HDC hdc) {
  // The handle is withdrawn first, so it finds nothing once the DC is being freed.
  KvDc* d = Dcs().Take(hdc);
  if (!d) return;
  // Gives back the counts taken by SelectObject and SelectPalette; without this the program could
  // not delete those objects later.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(d->pen), static_cast<HGDIOBJ>(d->brush), static_cast<HGDIOBJ>(d->font),
                    static_cast<HGDIOBJ>(d->palette)})
    Unselect(ObjOf(o, 0));
  // A shadow is the DC's private copy of a resource bitmap and was not counted.
  if (d->bitmap && !d->shadow) Unselect(d->bitmap);
  delete d;
}

bool DcValid(HDC hdc) { return Dc(hdc) != nullptr; }

// Copies the bitmap pixel by pixel at its own size. Unlike Blit, it does not replace the black and
// white of a monochrome bitmap with the DC's colours.
bool DrawMemBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  KvDc* d = Dc(dc);
  KvMemBitmap* b = MemBitmapOf(bitmap);
  if (!d || !b) return false;
  for (int row = 0; row < b->s.height; ++row)
    for (int col = 0; col < b->s.width; ++col) PutPixel(d, x + col, y + row, b->s.px[size_t(row) * size_t(b->s.width) + size_t(col)]);
  return true;
}

bool BitmapExtent(HBITMAP bitmap, int* w, int* h) {
  KvMemBitmap* b = MemBitmapOf(bitmap);
  BitmapDesc desc;
  // A bitmap made by the program is looked for first, then one loaded from a resource. If neither
  // is found, the outputs stay untouched.
  if (!b && BitmapDescribe(bitmap, &desc)) {
    *w = int(desc.width);
    *h = int(desc.height);
    return true;
  }
  if (!b) return false;
  *w = b->s.width;
  *h = b->s.height;
  return true;
}

}  // namespace kvp::ui

namespace kvp {

// Frees an object once no DC uses it. Stock objects and the default font report success without
// being touched, so programs may pass them. An object that is still selected is refused and stays
// valid.
bool DeleteDrawingObject(HGDIOBJ h) {
  using namespace kvp::ui;
  InitStock();
  if (IsStock(h)) return true;
  if (FontOf(static_cast<HFONT>(h)) == reinterpret_cast<KvFont*>(DefaultFont())) return true;
  KvObj* o = Objects().Find(h);
  if (!o) {
    // Not in the object table, so it can only be a font. A selected font is refused like any other
    // object.
    if (KvFont* f = FontOf(static_cast<HFONT>(h)); f && f->selected) return false;
    return FreeFont(h);
  }
  if (o->selected > 0) return false;
  // Withdrawn before the delete, so the handle no longer leads to the object.
  Objects().Take(h);
  // Deleted through its own type, so members such as a bitmap's pixels or a region's rectangles
  // are released with it. A new kind of object needs its case here.
  switch (o->kind) {
    case OBJ_BRUSH: delete static_cast<KvBrush*>(o); break;
    case OBJ_PEN: delete static_cast<KvPen*>(o); break;
    case OBJ_BITMAP: delete static_cast<KvMemBitmap*>(o); break;
    case OBJ_PAL: delete static_cast<KvDcPalette*>(o); break;
    case OBJ_REGION: delete static_cast<KvRgn*>(o); break;
    default: break;
  }
  return true;
}

}  // namespace kvp

namespace kvp::test {

// Kind 0 counts everything in the table. Stock objects are not in it and so are not counted.
unsigned LiveGdiObjects(DWORD kind) {
  unsigned n = 0;
  kvp::ui::Objects().ForEach([&](void*, const KvObj* o) { n += kind == 0 || o->kind == kind; });
  return n;
}

}  // namespace kvp::test

using namespace kvp;
using namespace kvp::ui;

KVAPI DWORD GetSysColor(int index) { return SysColor(index); }

KVAPI HBRUSH GetSysColorBrush(int index) {
  InitStock();
  return index >= 0 && index < 31 ? &g_sysBrushes[index] : nullptr;
}

KVAPI HGDIOBJ GetStockObject(int which) {
  InitStock();
  // Relies on the stock numbers of the brushes, and below of the pens, following one another in
  // the order of the two arrays.
  if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return &g_stockBrushes[which];
  if (which >= WHITE_PEN && which <= NULL_PEN) return &g_stockPens[which - WHITE_PEN];
  if (which == DEFAULT_GUI_FONT) return DefaultFont();
  if (which == DEFAULT_PALETTE) return &g_defaultPalette;
  return nullptr;
}

// Finds out what the handle names and passes it on: fonts, brushes and pens change places with the
// DC's present one, a region becomes the clip region, and a bitmap becomes the surface. The
// previous object is returned so that the program can select it back.
KVAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  KvDc* d = Dc(hdc);
  InitStock();
  if (!d || !object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An empty slot answers with the stock object in effect, so a program always gets something to
  // select back. The old count is dropped before the new one is taken, which leaves the count
  // unchanged when the same object is selected again.
  auto swap = [](auto& slot, auto value, HGDIOBJ fallback) -> HGDIOBJ {
    HGDIOBJ old = slot ? static_cast<HGDIOBJ>(slot) : fallback;
    Unselect(ObjOf(slot, 0));
    slot = value;
    Select(ObjOf(value, 0));
    return old;
  };
  if (FontOf(static_cast<HFONT>(object))) return swap(d->font, static_cast<HFONT>(object), DefaultFont());
  if (BrushOf(static_cast<HBRUSH>(object))) {
    // Such a value has no object behind it and therefore no count to raise; only the old brush is
    // released.
    if (ObjOf(object, OBJ_BRUSH) == nullptr) {  // a "colour index + 1" brush
      HGDIOBJ old = d->brush ? static_cast<HGDIOBJ>(d->brush) : &g_stockBrushes[WHITE_BRUSH];
      Unselect(ObjOf(d->brush, 0));
      d->brush = static_cast<HBRUSH>(object);
      return old;
    }
    return swap(d->brush, static_cast<HBRUSH>(object), &g_stockBrushes[WHITE_BRUSH]);
  }
  if (PenOf(static_cast<HPEN>(object))) return swap(d->pen, static_cast<HPEN>(object), &g_stockPens[BLACK_PEN - WHITE_PEN]);
  if (KvRgn* r = RgnOf(static_cast<HRGN>(object))) {
    // For a region the result is its kind, not a handle. SelectClipRgn copies the rectangles, so
    // the region is not marked as selected.
    return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, HandleOf<HRGN>(r))));
  }
  KvMemBitmap* b = MemBitmapOf(static_cast<HBITMAP>(object));
  BitmapDesc desc;
  bool resource = !b && BitmapDescribe(static_cast<HBITMAP>(object), &desc);
  if (!b && !resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Bitmaps go only into memory DCs, and into one DC at a time; the stock 1 x 1 bitmap, which every fresh
  // memory DC holds, goes back into any number of them (a select-back must not fail because another DC
  // selected its own stock bitmap back first: the program's bitmap would stay selected and undeletable).
  if (!d->memory || (b && b != &g_stockBitmap && b->selected && d->bitmap != b)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // For a resource bitmap the program gets back the handle it selected, not the DC's private copy.
  HGDIOBJ old = d->shadow ? static_cast<HGDIOBJ>(d->shadowOf) : HandleOf(d->bitmap);
  if (d->shadow) d->shadow.reset(), d->shadowOf = nullptr;
  else Unselect(d->bitmap);
  if (b) {
    Select(b);
    Attach(d, b);
  } else {
    // Each selection of a resource bitmap makes a new copy. Drawing into the DC changes that copy
    // alone, and it is dropped when another bitmap is selected.
    d->shadow = FromResource(static_cast<HBITMAP>(object));
    d->shadowOf = static_cast<HBITMAP>(object);
    Attach(d, d->shadow.get());
  }
  // The old clip region was made for the previous bitmap, so the new one starts without any.
  d->clipRgn.reset();
  return old;
}

KVAPI COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  KvDc* d = Dc(hdc);
  if (!d) return CLR_INVALID;
  // After the swap the parameter holds the previous colour, which is the result. The other setters
  // of this kind work the same way.
  std::swap(d->text, colour);
  return colour;
}

KVAPI COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  KvDc* d = Dc(hdc);
  if (!d) return CLR_INVALID;
  std::swap(d->bk, colour);
  return colour;
}

KVAPI int SetBkMode(HDC hdc, int mode) {
  KvDc* d = Dc(hdc);
  // 0 reports a bad DC or mode. Both valid modes are nonzero, so it cannot be mistaken for a
  // previous mode.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  std::swap(d->bkMode, mode);
  return mode;
}

// ---- DCs ------------------------------------------------------------------------------------------------------

KVAPI HDC CreateCompatibleDC(HDC hdc) {
  // The given DC is only checked; nothing is taken over from it.
  if (hdc && !Dc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  InitStock();
  HDC h = MakeDc(nullptr, nullptr, POINT{0, 0}, RECT{});
  KvDc* d = Dc(h);
  d->memory = true;
  // Black on white replaces the window colours that MakeDc set.
  d->text = 0;
  d->bk = 0xFFFFFF;
  // The starting bitmap is monochrome, so CreateCompatibleBitmap on a fresh memory DC makes a
  // monochrome bitmap until a deeper one is selected. It is attached without being counted, as it
  // is shared.
  Attach(d, &g_stockBitmap);
  return h;
}

KVAPI HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void* devmode) {
  if (!driver || WView(driver) != u"DISPLAY") {
    // Any other driver name with a device names a printer.
    if (device && *device) return kvp::CreatePrinterDc(device, static_cast<const DEVMODEW*>(devmode), false);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A display DC has no surface: drawing on it succeeds without effect, and reading a pixel fails.
  // It serves for questions such as GetDeviceCaps and for making compatible bitmaps.
  HDC h = MakeDc(nullptr, nullptr, POINT{0, 0}, RECT{});
  KvDc* d = Dc(h);
  d->display = true;
  d->text = 0;
  d->bk = 0xFFFFFF;
  return h;
}

KVAPI BOOL DeleteDC(HDC hdc) {
  BOOL printerResult = FALSE;
  // Printer DCs are asked about first, as they are handled elsewhere and bring their own result.
  if (kvp::DeletePrinterDc(hdc, &printerResult)) return printerResult;
  KvDc* d = Dc(hdc);
  // DCs that are neither memory nor display DCs, such as those of windows, are refused here and
  // stay valid.
  if (!d || (!d->memory && !d->display)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreeDc(hdc);
  return TRUE;
}

KVAPI int GetDeviceCaps(HDC hdc, int index) {
  KvDc* d = Dc(hdc);
  if (!d) return 0;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The width in millimetres at 96 dots per inch: 1024 * 254 / 960 gives 270, and the height
    // comes to 203. The figures agree with LOGPIXELSX and LOGPIXELSY below.
    case HORZSIZE: return kScreenW * 254 / 960;
    case VERTSIZE: return kScreenH * 254 / 960;
    case HORZRES: return kScreenW;
    case VERTRES: return kScreenH;
    // The palette display is tested first, because its surfaces really have 32 bits.
    case BITSPIXEL: return PaletteDisplay(d) ? 8 : DcDepth(d);
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB | (PaletteDisplay(d) ? RC_PALETTE : 0);
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case SIZEPALETTE: return PaletteDisplay(d) ? 256 : 0;
    case NUMRESERVED: return PaletteDisplay(d) ? 20 : 0;
    case COLORRES: return PaletteDisplay(d) ? 18 : 24;
  }
  return 0;
}

// ---- bitmaps ---------------------------------------------------------------------------------------------------

KVAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  KvDc* d = Dc(hdc);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // For a memory DC this is the depth of the selected bitmap, otherwise 32.
  int bpp = DcDepth(d);
  // A depth of 8 or less occurs only with a bitmap selected, so reading its table here is sound.
  // The table is copied, giving the new bitmap the same colours.
  auto table = bpp <= 8 ? (d->bitmap->table.empty() ? StandardTable(bpp) : d->bitmap->table) : std::vector<uint32_t>{};
  return HandleOf<HBITMAP>(NewBitmap(width, height, bpp, std::move(table)));
}

KVAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // 24-bit data is read in its own layout but kept as 32 bits, and GetObjectW then reports 32.
  int bpp = bitsPerPixel >= 24 ? 32 : int(bitsPerPixel);
  KvMemBitmap* b = NewBitmap(width, height, bpp, bpp <= 8 ? StandardTable(bpp) : std::vector<uint32_t>{});
  // A zero width or height has no bits to read, although NewBitmap has made a 1 x 1 bitmap for it.
  // Rows are padded to two bytes: 10 pixels of 1 bit take 2 bytes, and 3 pixels of 24 bits take
  // 10.
  if (b && bits && width > 0 && height > 0) {
    // Device-dependent rows are word aligned and top-down.
    DWORD stride = DWORD(((width * int(bitsPerPixel) + 15) / 16) * 2);
    // Builds a DIB header and colour table in memory, so the bits can be decoded by the same
    // DibPixel that reads real DIBs.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + b->table.size() * 4);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biBitCount = WORD(bitsPerPixel);
    for (size_t i = 0; i < b->table.size(); ++i) {
      // RGBQUAD stores blue first, which is the low byte of a 0xRRGGBB value.
      RGBQUAD q{BYTE(b->table[i]), BYTE(b->table[i] >> 8), BYTE(b->table[i] >> 16), 0};
      std::memcpy(&info[sizeof(BITMAPINFOHEADER) + i * 4], &q, 4);
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        b->s.px[size_t(y) * size_t(width) + size_t(x)] =
            DibPixel(h, static_cast<const BYTE*>(bits), stride, WORD(bitsPerPixel), true, height, x, y);
  }
  return HandleOf<HBITMAP>(b);
}

KVAPI HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                             UINT usage) {
  if (!header || header->biWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Size comes from the header and colour format from the DC. A negative height only marks a
  // top-down DIB, so its absolute value is used.
  HBITMAP b = CreateCompatibleBitmap(hdc, int(header->biWidth), int(std::abs(header->biHeight)));
  if (b && (init & CBM_INIT) && bits && info &&
      SetDIBits(hdc, b, 0, UINT(std::abs(header->biHeight)), bits, info, usage) == 0) {
    // No row could be stored, so the new bitmap is removed and the caller does not get an empty
    // one.
    DeleteObject(b);
    return nullptr;
  }
  return b;
}

namespace {

// Accepts only uncompressed DIBs with sides inside the limits. Stride and the row loops depend on
// this: the longest row is 16384 pixels of 32 bits, or 65536 bytes.
bool DibFormatOk(const BITMAPINFOHEADER& h) {
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 && h.biCompression == BI_RGB && h.biWidth > 0 &&
         h.biWidth <= kMaxSide && h.biHeight != 0 && std::abs(h.biHeight) <= kMaxSide;
}

// DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128, so 16
// bytes.
DWORD Stride(const BITMAPINFOHEADER& h) { return DWORD(((int64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4); }

// The bitmap as a DIB exchange sees it, refused when it is selected into a DC other than `hdc`.
KvMemBitmap* ExchangeBitmap(HDC hdc, HBITMAP bitmap, const BITMAPINFO* info) {
  KvMemBitmap* b = MemBitmapOf(bitmap);
  KvDc* d = Dc(hdc);
  if (!b || !d || !info || !DibFormatOk(info->bmiHeader) || (b->selected && d->bitmap != b)) {
    // With both handles good, the fault lies in the format or in the bitmap being selected
    // elsewhere; otherwise a handle is to blame.
    SetLastError(b && d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return b;
}

}  // namespace

KVAPI int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT) {
  KvMemBitmap* b = MemBitmapOf(bitmap);
  // Handled before ExchangeBitmap, whose format check would refuse a bit count of 0.
  if (b && info && !bits && info->bmiHeader.biBitCount == 0 && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER)) {
    // A query of the bitmap's own format.
    info->bmiHeader.biWidth = b->s.width;
    info->bmiHeader.biHeight = b->s.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = WORD(b->bpp);
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = Stride(info->bmiHeader) * DWORD(b->s.height);
    return b->s.height;
  }
  b = ExchangeBitmap(hdc, bitmap, info);
  if (!b) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  std::vector<uint32_t> table;
  if (bpp <= 8) {
    // The bitmap's own table is used when the depths agree, so the exported indices name exactly
    // its colours. Otherwise pixels are matched to the standard table. The caller's structure must
    // have room for the full table: 2, 16 or 256 entries.
    table = (b->bpp == bpp && !b->table.empty()) ? b->table : StandardTable(bpp);
    for (size_t i = 0; i < table.size(); ++i)
      info->bmiColors[i] = RGBQUAD{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
    // Zero means a full table for the depth, which is what was just written.
    h.biClrUsed = 0;
  }
  DWORD stride = Stride(h);
  h.biSizeImage = stride * DWORD(std::abs(h.biHeight));
  // Without a buffer the call only fills in the colour table and the image size, and 1 reports
  // success.
  if (!bits) return 1;
  bool topDown = h.biHeight < 0;
  int rows = std::abs(h.biHeight);
  int width = std::min<int>(int(h.biWidth), b->s.width);
  if (start >= UINT(rows)) return 0;
  // `start` is below `rows` here, so the subtraction cannot wrap round.
  lines = std::min<UINT>(lines, UINT(rows) - start);
  auto* out = static_cast<BYTE*>(bits);
  int copied = 0;
  for (UINT n = 0; n < lines; ++n) {
    // Scan line `start + n` counts from the DIB's bottom (or top when top-down).
    int dibRow = int(start + n);
    int y = topDown ? dibRow : rows - 1 - dibRow;
    // A DIB taller than the bitmap has rows with no source; they are left as they are and not
    // counted.
    if (y >= b->s.height) continue;
    BYTE* row = out + size_t(n) * stride;
    // Clears the padding and any columns beyond the bitmap. The 1-bit and 4-bit cases also need
    // it, since they only add bits to the row.
    std::memset(row, 0, stride);
    for (int x = 0; x < width; ++x) {
      uint32_t p = b->s.px[size_t(y) * size_t(b->s.width) + size_t(x)];
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 0 sets bit 7 and x = 7 sets bit 0. The 4-bit
        // case likewise puts the even pixel in the high half of the byte.
        case 1: row[x / 8] |= BYTE(Nearest(table, p) << (7 - x % 8)); break;
        case 4: row[x / 2] |= BYTE(Nearest(table, p) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = BYTE(Nearest(table, p)); break;
        case 16: {
          // Keeps the top five bits of each channel, red highest and bit 15 clear, so white
          // becomes 0x7FFF. The low byte is written first.
          unsigned v = (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31);
          row[x * 2] = BYTE(v);
          row[x * 2 + 1] = BYTE(v >> 8);
          break;
        }
        case 24: row[x * 3] = BYTE(p), row[x * 3 + 1] = BYTE(p >> 8), row[x * 3 + 2] = BYTE(p >> 16); break;
        case 32: row[x * 4] = BYTE(p), row[x * 4 + 1] = BYTE(p >> 8), row[x * 4 + 2] = BYTE(p >> 16), row[x * 4 + 3] = 0; break;
      }
    }
    ++copied;
  }
  return copied;
}

// The counterpart of GetDIBits: decodes the caller's rows and stores each pixel in the bitmap's
// own colours. It returns the number of rows stored.
KVAPI int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  KvMemBitmap* b = ExchangeBitmap(hdc, bitmap, info);
  if (!b || !bits) {
    if (b) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Refuses a table longer than the depth allows, which also keeps the copy below within the 256
  // entries of the local table.
  if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool topDown = h.biHeight < 0;
  int rows = std::abs(h.biHeight);
  if (start >= UINT(rows)) return 0;
  lines = std::min<UINT>(lines, UINT(rows) - start);
  DWORD stride = Stride(h);
  // `bits` holds `lines` rows beginning with scan line `start`; DibPixel reads a whole DIB, so the
  // rows are addressed relative to that start.
  int width = std::min<int>(int(h.biWidth), b->s.width);
  const auto* base = static_cast<const BYTE*>(bits);
  // A full table for the depth, so an index beyond the caller's (shorter) table reads black, not past it.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } local{};
  local.h = h;
  local.h.biSize = sizeof(BITMAPINFOHEADER);
  if (h.biBitCount <= 8) {
    // A count of 0 stands for the full table: 256 colours at 8 bits.
    DWORD n = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    // The colours begin after the header's stated size, so longer header versions are read
    // correctly as well.
    std::memcpy(local.colours, reinterpret_cast<const BYTE*>(info) + h.biSize, size_t(n) * sizeof(RGBQUAD));
  }
  int stored = 0;
  for (UINT n = 0; n < lines; ++n) {
    int dibRow = int(start + n);
    int y = topDown ? dibRow : rows - 1 - dibRow;
    // Rows of a DIB taller than the bitmap are skipped and not counted.
    if (y >= b->s.height) continue;
    for (int x = 0; x < width; ++x) {
      // Each row is presented as a top-down DIB of height 1, so DibPixel reads row 0 at the given
      // address whichever way the whole DIB runs.
      uint32_t p = DibPixel(&local.h, base + size_t(n) * stride, stride, h.biBitCount, true, 1, x, 0);
      // Keeps the rule that a bitmap with a table holds only colours from it.
      if (b->bpp <= 8 && !b->table.empty()) p = b->table[Nearest(b->table, p)];
      b->s.px[size_t(y) * size_t(b->s.width) + size_t(x)] = p;
    }
    ++stored;
  }
  return stored;
}

KVAPI int GetObjectW(HGDIOBJ object, int size, void* out) {
  // Without a buffer the answer is the size needed. A buffer that is too small fails and is not
  // partly filled.
  auto give = [&](const void* data, int n) {
    if (!out) return n;
    if (size < n) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::memcpy(out, data, size_t(n));
    return n;
  };
  if (KvFont* f = FontOf(static_cast<HFONT>(object))) return give(&f->lf, int(sizeof(LOGFONTW)));
  BitmapDesc desc;
  if (KvMemBitmap* b = MemBitmapOf(static_cast<HBITMAP>(object))) {
    // Reports the row size for the bitmap's nominal depth, padded to two bytes: 10 pixels of 4
    // bits take 6. The bits pointer is null because the pixels are held in another layout.
    BITMAP bm{0, b->s.width, b->s.height, LONG(((b->s.width * b->bpp + 15) / 16) * 2), 1, WORD(b->bpp), nullptr};
    return give(&bm, int(sizeof bm));
  }
  if (BitmapDescribe(static_cast<HBITMAP>(object), &desc)) {
    BITMAP bm{0, desc.width, desc.height, LONG(((desc.width * desc.bitsPerPixel + 15) / 16) * 2), 1, desc.bitsPerPixel, nullptr};
    return give(&bm, int(sizeof bm));
  }
  if (KvPen* p = PenOf(static_cast<HPEN>(object))) {
    // A LOGPEN carries its width in the x of a POINT; y is unused.
    LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->colour};
    return give(&lp, int(sizeof lp));
  }
  if (const KvBrush* b = BrushOf(static_cast<HBRUSH>(object))) {
    LOGBRUSH lb{UINT(b->hollow ? BS_NULL : BS_SOLID), b->colour, 0};
    return give(&lb, int(sizeof lb));
  }
  if (KvDcPalette* p = PaletteOf(static_cast<HPALETTE>(object))) {
    // For a palette the answer is only the number of entries, as a WORD. GetPaletteEntries returns
    // the entries themselves.
    WORD n = WORD(p->entries.size());
    return give(&n, int(sizeof n));
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

KVAPI DWORD GetObjectType(HGDIOBJ object) {
  if (FontOf(static_cast<HFONT>(object))) return OBJ_FONT;
  if (BrushOf(static_cast<HBRUSH>(object))) return OBJ_BRUSH;
  // Fonts and brushes are already dealt with, so this covers the pens, bitmaps, palettes and
  // regions. Resource bitmaps are not in the table and need the separate question below.
  if (KvObj* o = ObjOf(object, 0)) return o->kind;
  BitmapDesc desc;
  if (BitmapDescribe(static_cast<HBITMAP>(object), &desc)) return OBJ_BITMAP;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// ---- pens, brushes, palettes, regions -------------------------------------------------------------------------

KVAPI HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL && style != PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = Make<KvPen>(OBJ_PEN);
  if (!p) return nullptr;
  p->style = style;
  // A width of 0 asks for the thinnest pen and becomes 1.
  p->width = std::clamp(width, 1, 256);
  p->colour = colour & 0xFFFFFF;
  return HandleOf<HPEN>(p);
}

KVAPI HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* b = Make<KvBrush>(OBJ_BRUSH);
  if (!b) return nullptr;
  b->colour = colour & 0xFFFFFF;
  return HandleOf<HBRUSH>(b);
}

KVAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb || (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBRUSH b = CreateSolidBrush(lb->lbColor);
  // The brush is made solid and then marked hollow when asked for. If no brush could be made, the
  // lookup gives null and the null handle is returned.
  if (KvObj* o = ObjOf(b, OBJ_BRUSH)) static_cast<KvBrush*>(o)->hollow = lb->lbStyle == BS_NULL;
  return b;
}

KVAPI HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = Make<KvDcPalette>(OBJ_PAL);
  if (!p) return nullptr;
  // The caller's structure must really hold palNumEntries entries, as that many are copied from
  // its trailing array.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return HandleOf<HPALETTE>(p);
}

KVAPI UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
  KvDcPalette* p = PaletteOf(palette);
  if (!p) return 0;
  // Without a buffer the answer is the total number of entries, so a caller can size one.
  if (!out) return UINT(p->entries.size());
  if (start >= p->entries.size()) return 0;
  // Cut to what is left after `start`, which the line above has shown to be inside the palette.
  count = std::min<UINT>(count, UINT(p->entries.size()) - start);
  std::copy_n(p->entries.begin() + start, count, out);
  return count;
}

KVAPI HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  KvDc* d = Dc(hdc);
  if (!d || !PaletteOf(palette)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A DC without a palette answers with the default one, so there is always something to select
  // back.
  HPALETTE old = d->palette ? d->palette : reinterpret_cast<HPALETTE>(&g_defaultPalette);
  Unselect(PaletteOf(d->palette));
  d->palette = palette;
  Select(PaletteOf(palette));
  return old;
}

KVAPI UINT RealizePalette(HDC hdc) {
  if (!Dc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return UINT(-1);
  }
  // No entry has to be remapped, because the surfaces store colours and not palette indices.
  return 0;
}

KVAPI COLORREF GetNearestColor(HDC hdc, COLORREF colour) {
  KvDc* d = Dc(hdc);
  if (!d) return CLR_INVALID;
  if (PaletteDisplay(d)) return NearestSystemColour(colour & 0xFFFFFF);
  // On a bitmap with a colour table this is the entry that drawing would really store; elsewhere
  // the colour comes back unchanged.
  return Cref(Stored(d, Px(colour)));
}

KVAPI HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* r = Make<KvRgn>(OBJ_REGION);
  if (!r) return nullptr;
  // Corners may come in any order and are sorted here. A rectangle without area gives a valid
  // region with no rectangles.
  RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  if (!Empty(rc)) r->rects.push_back(rc);
  return HandleOf<HRGN>(r);
}

KVAPI HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
}

KVAPI int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  KvRgn *d = RgnOf(dest), *a = RgnOf(src1), *b = RgnOf(src2);
  // Only RGN_COPY may leave out the second source. The destination must already exist, as its
  // rectangles are replaced and no new region is made.
  if (!d || !a || (mode != RGN_COPY && !b) || mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return RGN_ERROR;
  }
  // The result is complete before it is assigned, so the destination may also be one of the
  // sources.
  d->rects = Combine(a->rects, mode == RGN_COPY ? a->rects : b->rects, mode);
  return Kind(d->rects);
}

KVAPI BOOL PtInRegion(HRGN region, int x, int y) {
  KvRgn* r = RgnOf(region);
  if (!r) return FALSE;
  // Left and top edges belong to the region, right and bottom ones do not.
  for (const RECT& q : r->rects)
    if (x >= q.left && x < q.right && y >= q.top && y < q.bottom) return TRUE;
  return FALSE;
}

KVAPI int GetRgnBox(HRGN region, RECT* rect) {
  KvRgn* r = RgnOf(region);
  if (!r || !rect) return RGN_ERROR;
  *rect = Box(r->rects);
  return Kind(r->rects);
}

// ---- clipping ----------------------------------------------------------------------------------------------------

KVAPI int SelectClipRgn(HDC hdc, HRGN region) {
  KvDc* d = Dc(hdc);
  KvRgn* r = RgnOf(region);
  if (!d || (region && !r)) return RGN_ERROR;
  // A null region removes the clip region and leaves only the bounds of the surface. An empty
  // region is different: it stops all drawing.
  if (!r) {
    d->clipRgn.reset();
    return SIMPLEREGION;
  }
  // The DC keeps its own copy, so the program may change or delete the region afterwards.
  d->clipRgn = r->rects;
  return Kind(*d->clipRgn);
}

KVAPI int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  KvDc* d = Dc(hdc);
  if (!d) return RGN_ERROR;
  // Without a clip region the present area is everything drawable, which is where the narrowing
  // starts.
  std::vector<RECT> cur = d->clipRgn ? *d->clipRgn : std::vector<RECT>{Drawable(d)};
  d->clipRgn = Combine(cur, {RECT{left, top, right, bottom}}, RGN_AND);
  return Kind(*d->clipRgn);
}

KVAPI int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  KvDc* d = Dc(hdc);
  if (!d) return RGN_ERROR;
  // Subtracting needs something to subtract from, so a DC without a clip region begins with its
  // whole drawable area.
  std::vector<RECT> cur = d->clipRgn ? *d->clipRgn : std::vector<RECT>{Drawable(d)};
  d->clipRgn = Subtract(cur, {RECT{left, top, right, bottom}});
  return Kind(*d->clipRgn);
}

KVAPI int GetClipBox(HDC hdc, RECT* rect) {
  KvDc* d = Dc(hdc);
  if (!d || !rect) return RGN_ERROR;
  // A selected region may reach beyond the surface, so it is cut to the drawable area before its
  // box is measured.
  std::vector<RECT> cur = d->clipRgn ? Combine(*d->clipRgn, {Drawable(d)}, RGN_AND) : std::vector<RECT>{Drawable(d)};
  *rect = Box(cur);
  return Kind(cur);
}

// ---- blits --------------------------------------------------------------------------------------------------------

KVAPI BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  KvDc* d = Dc(dest);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The source may be null here; Blit refuses that only when the operation reads a source.
  return Blit(d, x, y, width, height, Dc(src), srcX, srcY, width, height, rop) ? TRUE : FALSE;
}

KVAPI BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                      DWORD rop) {
  KvDc* d = Dc(dest);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An empty source has nothing to copy, so the call succeeds without drawing. Operations that
  // ignore the source go on.
  if (UsesSource(rop) && (srcWidth == 0 || srcHeight == 0)) return TRUE;
  return Blit(d, x, y, width, height, Dc(src), srcX, srcY, srcWidth, srcHeight, rop) ? TRUE : FALSE;
}

KVAPI BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  KvDc* d = Dc(hdc);
  // There is no source DC here, so an operation that reads one is refused.
  if (!d || UsesSource(rop)) {
    SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Blit(d, x, y, width, height, nullptr, 0, 0, width, height, rop) ? TRUE : FALSE;
}

KVAPI int SetStretchBltMode(HDC hdc, int mode) {
  KvDc* d = Dc(hdc);
  if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  std::swap(d->stretchMode, mode);
  return mode;
}

// ---- shapes and paths --------------------------------------------------------------------------------------------

KVAPI BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  if (previous) *previous = d->cur;
  d->cur = POINT{x, y};
  // While a path is being recorded, a move starts a new open figure with this one point.
  if (d->inPath) AddFigure(d, {d->cur}, false);
  return TRUE;
}

KVAPI BOOL LineTo(HDC hdc, int x, int y) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  POINT to{x, y};
  if (d->inPath) {
    // A line needs a figure to extend. After CloseFigure, or at the start of a path, a new one
    // begins at the current position.
    if (d->path.empty() || d->path.back().closed) AddFigure(d, {d->cur}, false);
    d->path.back().pts.push_back(to);
  } else {
    // Starts at 0 for each call, so a dash pattern begins afresh with every LineTo.
    int step = 0;
    Line(d, d->cur, to, PenOf(d->pen), &step);
  }
  d->cur = to;
  return TRUE;
}

KVAPI BOOL Polyline(HDC hdc, const POINT* points, int count) {
  KvDc* d = PathDc(hdc);
  if (!d || !points || count < 2) return FALSE;
  std::vector<POINT> pts(points, points + count);
  // A recorded path takes the points as a figure and nothing is drawn yet. The current position is
  // neither used nor moved.
  if (d->inPath) AddFigure(d, pts, false);
  else Outline(d, pts, false);
  return TRUE;
}

KVAPI BOOL Polygon(HDC hdc, const POINT* points, int count) {
  KvDc* d = PathDc(hdc);
  if (!d || !points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<POINT> pts(points, points + count);
  if (d->inPath) {
    AddFigure(d, pts, true);
    return TRUE;
  }
  // Filled first, so that the outline lies on top of the fill.
  FillFigures(d, {Figure{pts, true}});
  Outline(d, pts, true);
  return TRUE;
}

KVAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  // Sorted because the border code below assumes left <= right and top <= bottom.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (d->inPath) {
    AddFigure(d, Corners(left, top, right, bottom), true);
    return TRUE;
  }
  const KvBrush* b = BrushOf(d->brush);
  if (b && !b->hollow) FillOnSurface(d, RECT{left, top, right, bottom}, Px(b->colour));
  const KvPen* pen = PenOf(d->pen);
  if (pen && pen->style != PS_NULL && right > left && bottom > top) {
    // Solid, inside-frame and wide borders are four filled bars kept within the box. Only a
    // one-pixel dashed or dotted pen goes through Outline, where the pattern is counted.
    if (pen->width > 1 || pen->style == PS_INSIDEFRAME || pen->style == PS_SOLID) {
      // Limits the bars to about half the box, so a thick pen does not paint outside it: a large
      // enough box 10 wide takes a pen of 8 as 5.
      int w = std::min({pen->width, (right - left + 1) / 2, (bottom - top + 1) / 2});
      uint32_t px = Px(pen->colour);
      FillOnSurface(d, RECT{left, top, right, top + w}, px);
      FillOnSurface(d, RECT{left, bottom - w, right, bottom}, px);
      FillOnSurface(d, RECT{left, top, left + w, bottom}, px);
      FillOnSurface(d, RECT{right - w, top, right, bottom}, px);
    } else {
      Outline(d, Corners(left, top, right, bottom), true);
    }
  }
  return TRUE;
}

KVAPI BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  auto pts = ArcPoints(left, top, right, bottom, 0, 2 * M_PI);
  if (d->inPath) {
    AddFigure(d, pts, true);
    return TRUE;
  }
  // The inside spans the whole box: its outline runs through the box's edge pixels.
  auto inside = ArcPoints(left, top, right + 1, bottom + 1, 0, 2 * M_PI);
  FillFigures(d, {Figure{inside, true}});
  Outline(d, pts, true);
  return TRUE;
}

KVAPI BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  // The two points only give directions from the centre and need not lie on the curve. The y
  // difference is negated because y grows downwards, so angles run counterclockwise as seen on the
  // screen.
  double a0 = std::atan2(-(ys - cy), xs - cx), a1 = std::atan2(-(ye - cy), xe - cx);
  double sweep = a1 - a0;
  // Turns the difference into a sweep in the DC's direction. From angle 0 to -90 degrees
  // counterclockwise the sweep is 270 degrees. Equal directions give a full turn, not an empty
  // arc.
  if (d->arcDir == AD_COUNTERCLOCKWISE) {
    while (sweep <= 0) sweep += 2 * M_PI;
  } else {
    while (sweep >= 0) sweep -= 2 * M_PI;
  }
  auto pts = ArcPoints(left, top, right, bottom, a0, sweep);
  if (d->inPath) AddFigure(d, pts, false);
  else Outline(d, pts, false);
  return TRUE;
}

KVAPI int SetArcDirection(HDC hdc, int direction) {
  KvDc* d = Dc(hdc);
  if (!d || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  std::swap(d->arcDir, direction);
  return direction;
}

KVAPI int SetPolyFillMode(HDC hdc, int mode) {
  KvDc* d = Dc(hdc);
  if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
  std::swap(d->polyFill, mode);
  return mode;
}

KVAPI BOOL BeginPath(HDC hdc) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  // Drops any earlier path, whether or not it was finished. The current position stays as it is.
  d->path.clear();
  d->inPath = true;
  d->pathDone = false;
  return TRUE;
}

KVAPI BOOL EndPath(HDC hdc) {
  KvDc* d = PathDc(hdc);
  if (!d || !d->inPath) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  d->inPath = false;
  // Only a finished path can be drawn, and UsePath checks this flag.
  d->pathDone = true;
  return TRUE;
}

KVAPI BOOL AbortPath(HDC hdc) {
  KvDc* d = PathDc(hdc);
  if (!d) return FALSE;
  d->path.clear();
  d->inPath = d->pathDone = false;
  return TRUE;
}

KVAPI BOOL CloseFigure(HDC hdc) {
  KvDc* d = PathDc(hdc);
  if (!d || !d->inPath || d->path.empty()) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // Only marks the figure, and the closing line is drawn when the path is stroked. The next LineTo
  // then begins a new figure.
  d->path.back().closed = true;
  return TRUE;
}

namespace {

// Draws the finished path and then discards it, so each path can be used once. Calls must come in
// the order BeginPath, EndPath, then one of the three drawing calls below.
BOOL UsePath(HDC hdc, bool fill, bool stroke) {
  KvDc* d = PathDc(hdc);
  if (!d || !d->pathDone) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  if (fill) FillFigures(d, d->path);
  // Stroked after filling so that the lines stay on top. When the path is also filled, open
  // figures are outlined as closed ones.
  if (stroke)
    for (auto& f : d->path) Outline(d, f.pts, f.closed || fill);
  d->path.clear();
  d->pathDone = false;
  return TRUE;
}

}  // namespace

KVAPI BOOL StrokePath(HDC hdc) { return UsePath(hdc, false, true); }
KVAPI BOOL FillPath(HDC hdc) { return UsePath(hdc, true, false); }
KVAPI BOOL StrokeAndFillPath(HDC hdc) { return UsePath(hdc, true, true); }

// ---- the window core's small calls ---------------------------------------------------------------------------------

KVAPI int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  KvDc* d = Dc(hdc);
  const KvBrush* b = BrushOf(brush);
  if (!d || !rect || !b) return 0;
  // A hollow brush paints nothing but still counts as success.
  if (!b->hollow) FillOnSurface(d, *rect, Px(b->colour));
  return 1;
}

KVAPI int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  KvDc* d = Dc(hdc);
  const KvBrush* b = BrushOf(brush);
  if (!d || !r || !b) return 0;
  if (b->hollow || r->right <= r->left || r->bottom <= r->top) return 1;
  uint32_t px = Px(b->colour);
  // Four bars one pixel thick, all inside the rectangle. The corners are painted twice, which does
  // no harm with a plain colour.
  FillOnSurface(d, RECT{r->left, r->top, r->right, r->top + 1}, px);
  FillOnSurface(d, RECT{r->left, r->bottom - 1, r->right, r->bottom}, px);
  FillOnSurface(d, RECT{r->left, r->top, r->left + 1, r->bottom}, px);
  FillOnSurface(d, RECT{r->right - 1, r->top, r->right, r->bottom}, px);
  return 1;
}

KVAPI BOOL DrawFocusRect(HDC hdc, const RECT* r) {
  KvDc* d = Dc(hdc);
  if (!d || !r) return FALSE;
  // Dotted and inverting, so drawing it twice removes it.
  auto flip = [d](LONG x, LONG y) {
    uint32_t p;
    // Inverts the pixel. ReadPixel keeps to the surface and PutPixel also to the clip region, so
    // parts outside are left alone.
    if (ReadPixel(d, int(x), int(y), &p)) PutPixel(d, int(x), int(y), ~p & 0xFFFFFF);
  };
  for (LONG x = r->left; x < r->right; x += 2) {
    flip(x, r->top);
    // A rectangle one pixel high has the same top and bottom row, and flipping it twice would undo
    // it.
    if (r->bottom - 1 != r->top) flip(x, r->bottom - 1);
  }
  // Starts two below the top, because the row loop has already flipped the corners and a second
  // flip would cancel them.
  for (LONG y = r->top + 2; y < r->bottom - 1; y += 2) {
    flip(r->left, y);
    if (r->right - 1 != r->left) flip(r->right - 1, y);
  }
  return TRUE;
}

KVAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  KvDc* d = Dc(hdc);
  if (!d) return CLR_INVALID;
  if (!Inside(d, x, y)) return CLR_INVALID;
  uint32_t& p = At(d, x, y);
  p = Stored(d, Px(colour));
  // Returns the colour really stored, which on a bitmap with a table may differ from the one asked
  // for.
  return Cref(p);
}

KVAPI COLORREF GetPixel(HDC hdc, int x, int y) {
  KvDc* d = Dc(hdc);
  uint32_t p;
  if (!d || !ReadPixel(d, x, y, &p)) return CLR_INVALID;
  return Cref(p);
}
