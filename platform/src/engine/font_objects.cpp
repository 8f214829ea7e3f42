// The engine's fonts and strings: faces matched by fontconfig and rendered by FreeType, their metrics
// records and transforms, glyph bitmaps and string objects with their glyph positions. Fonts and strings
// are live objects of the engine, so a foreign pointer is refused, never followed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "font_internal.h"
#include "font_match.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/text.h"

namespace kvp::eng {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Started once, on first use. A failed start is remembered as null, and CreateFont tests for that
// before it opens a face.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

std::u16string Widen(const char* s) {
  std::u16string out;
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // U+00E9, not U+FFE9.
  for (; s && *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
  return out;
}

std::atomic<ULONG> g_nextUniq{1};

// Faces of fonts that were deleted, kept for the next font of the same file: opening a face reads and
// parses its file, which every text call of every page would otherwise do again. A face serves one font
// at a time; each font sets its own size and transform when it takes one.
struct IdleFace {
  std::string file;
  int index;
  FT_Face face;
};
constexpr size_t kIdleFaces = 8;
std::mutex g_faceMu;
std::vector<IdleFace>& IdleFaces() {
  // Allocated once and never deleted, so the list still exists for a font destroyed while the
  // process exits.
  static auto* idle = new std::vector<IdleFace>();
  return *idle;
}

FT_Face TakeFace(const std::string& file, int index) {
  {
    std::lock_guard<std::mutex> g(g_faceMu);
    auto& idle = IdleFaces();
    for (auto it = idle.begin(); it != idle.end(); ++it)
      if (it->index == index && it->file == file) {
        FT_Face face = it->face;
        // The entry leaves the list as its face is handed out, which is what keeps one face from
        // serving two fonts.
        idle.erase(it);
        return face;
      }
  }
  FT_Face face = nullptr;
  return FT_New_Face(Library(), file.c_str(), index, &face) == 0 ? face : nullptr;
}

// The list takes ownership of the face. New entries go to the back, so the front is the oldest,
// and one file may appear several times when several of its fonts were alive at once.
void GiveBackFace(const std::string& file, int index, FT_Face face) {
  std::lock_guard<std::mutex> g(g_faceMu);
  auto& idle = IdleFaces();
  if (idle.size() >= kIdleFaces) {  // the longest idle goes
    FT_Done_Face(idle.front().face);
    idle.erase(idle.begin());
  }
  idle.push_back(IdleFace{file, index, face});
}

}  // namespace

KvEngFont* FontOf(FONTOBJ* fo) {
  auto* f = reinterpret_cast<KvEngFont*>(fo);
  // The cast holds because `fo` is the first member. The address is looked up before anything
  // behind it is read.
  return f && IsLive(f) ? f : nullptr;
}

// Outline glyphs own engine paths that must be deleted by hand; bitmap glyphs free themselves with
// their vector. The face is given back rather than closed. This also runs when CreateFont fails
// halfway, hence the null checks.
KvEngFont::~KvEngFont() {
  for (auto& g : outlines)
    if (g.second->path) EngDeletePath(g.second->path);
  if (xo) DeleteXform(xo);
  if (face) GiveBackFace(faceFile, faceIndex, face);
}

namespace {

// Builds the metrics record with the names after its fixed part.
bool BuildMetrics(KvEngFont* f, std::u16string_view family, std::u16string_view face) {
  const IFIMETRICS* old = f->ifi.empty() ? nullptr : reinterpret_cast<const IFIMETRICS*>(f->ifi.data());
  IFIMETRICS head{};
  // When SetFontNames rebuilds the record, the numbers FillFaceMetrics stored earlier must
  // survive, so the old header is carried over and just the size and name offsets change.
  if (old) head = *old;
  size_t familyAt = sizeof(IFIMETRICS);
  // Offsets are in bytes from the start of the record, with two bytes per character and room for a
  // terminator: a five-letter family puts the face name 12 bytes after familyAt.
  size_t faceAt = familyAt + 2 * (family.size() + 1);
  // Rounded up to a multiple of 8: 101 bytes become 104.
  size_t total = (faceAt + 2 * (face.size() + 1) + 7) & ~size_t(7);
  // The zero fill supplies both name terminators, since the copies below leave them out.
  std::vector<BYTE> block(total, 0);
  head.cjThis = ULONG(total);
  head.dpwszFamilyName = LONG_PTR(familyAt);
  head.dpwszStyleName = LONG_PTR(familyAt);
  head.dpwszFaceName = LONG_PTR(faceAt);
  head.dpwszUniqueName = LONG_PTR(faceAt);
  std::memcpy(block.data(), &head, sizeof head);
  std::memcpy(block.data() + familyAt, family.data(), 2 * family.size());
  std::memcpy(block.data() + faceAt, face.data(), 2 * face.size());
  // The old block dies here, and with it any pointer FONTOBJ_pifi gave out before.
  f->ifi = std::move(block);
  return true;
}

// The metrics the face itself gives.
void FillFaceMetrics(KvEngFont* f) {
  IFIMETRICS* m = reinterpret_cast<IFIMETRICS*>(f->ifi.data());
  FT_Face face = f->face;
  m->fwdUnitsPerEm = FWORD(face->units_per_EM);
  m->fwdWinAscender = FWORD(face->ascender);
  // FreeType gives the descender as negative below the baseline, while this field holds a positive
  // distance: -400 becomes 400.
  m->fwdWinDescender = FWORD(-face->descender);
  m->usWinWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  m->fwdMaxCharInc = FWORD(face->max_advance_width);
  m->rclFontBox = {LONG(face->bbox.xMin), LONG(face->bbox.yMax), LONG(face->bbox.xMax), LONG(face->bbox.yMin)};
  m->wcFirstChar = 0x20;
  m->wcLastChar = 0xFFFD;
  m->wcDefaultChar = 0x20;
  m->wcBreakChar = 0x20;
  // Where the face has an OS/2 table, its values replace the ascender, descender and weight set
  // above.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    m->fwdWinAscender = FWORD(os2->usWinAscent);
    m->fwdWinDescender = FWORD(os2->usWinDescent);
    m->usWinWeight = os2->usWeightClass;
    m->fsType = os2->fsType;
    m->fwdAveCharWidth = FWORD(os2->xAvgCharWidth);
    // The default character exists in this table from version 2 on; a zero there keeps the space.
    if (os2->version >= 2 && os2->usDefaultChar) m->wcDefaultChar = os2->usDefaultChar;
  }
  bool fixed = FT_IS_FIXED_WIDTH(face);
  m->jWinCharSet = 0;
  m->jWinPitchAndFamily = fixed ? 0x31 : 0x22;  // fixed pitch, modern; variable pitch, swiss
}

}  // namespace

namespace {

// FreeType's outline (26.6, y up) as an engine path (28.4, y down) relative to the glyph position.
struct PathBuilder {
  PATHOBJ* path;
  FT_Vector last{};
  bool open = false;
  // 64 units per pixel become 16, hence the division by 4, and y changes sign: a point 2 pixels up
  // is 128 in FreeType and -32 here.
  static POINTFIX Fix(const FT_Vector* v) { return {FIX(v->x / 4), FIX(-v->y / 4)}; }
  static int Move(const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    // FreeType reports the start of each contour but not its end, so a move closes the contour
    // before it. OutlineOf closes the last one.
    if (b->open) PathCloseFigure(b->path);
    b->open = true;
    b->last = *to;
    // A nonzero answer from any of these callbacks makes FT_Outline_Decompose stop and fail.
    return PathMoveTo(b->path, Fix(to)) ? 0 : 1;
  }
  static int Line(const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    b->last = *to;
    POINTFIX p = Fix(to);
    return PathLinesTo(b->path, &p, 1) ? 0 : 1;
  }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    // The quadratic curve as the cubic with the same shape.
    FT_Vector c1 = {b->last.x + 2 * (c->x - b->last.x) / 3, b->last.y + 2 * (c->y - b->last.y) / 3};
    // Each cubic control lies two thirds of the way from an end point to the quadratic control:
    // for 0, 30, 60 they are 20 and 40. `last` must still be the curve's start here; Cubic moves
    // it on afterwards.
    FT_Vector c2 = {to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
    return Cubic(&c1, &c2, to, user);
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<PathBuilder*>(user);
    b->last = *to;
    POINTFIX p[3] = {Fix(c1), Fix(c2), Fix(to)};
    return PathBeziersTo(b->path, p, 3) ? 0 : 1;
  }
};

GLYPHDATA* OutlineOf(KvEngFont* f, HGLYPH hg) {
  FT_Face face = f->face;
  // Embedded bitmaps are switched off because they carry no outline to decompose.
  if (FT_Load_Glyph(face, hg, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return nullptr;
  auto g = std::make_unique<KvEngGlyph>();
  g->path = CreatePath();
  if (!g->path) return nullptr;
  PathBuilder b{g->path};
  FT_Outline_Funcs funcs{&PathBuilder::Move, &PathBuilder::Line, &PathBuilder::Conic, &PathBuilder::Cubic, 0, 0};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &b) != 0) {
    // KvEngGlyph does not free its path, so a failed decomposition has to do it before the record
    // goes.
    EngDeletePath(g->path);
    return nullptr;
  }
  if (b.open) PathCloseFigure(g->path);
  g->data.gdf.ppo = g->path;
  g->data.hg = hg;
  // With turned text the advance has both x and y parts, so its length is taken: (0, 640) is 10
  // pixels, stored as 160 in 28.4.
  g->data.fxD = FIX(std::lround(std::hypot(face->glyph->advance.x, face->glyph->advance.y) / 4.0));
  // The record lives on the heap, so this pointer stays good after the map takes ownership and as
  // the map grows.
  GLYPHDATA* out = &g->data;
  f->outlines[hg] = std::move(g);
  return out;
}

}  // namespace

// The glyph record of one glyph for a mode, rendered on first use and kept with the font.
GLYPHDATA* GlyphOf(KvEngFont* f, HGLYPH hg, ULONG mode) {
  // Entries stay until the font is destroyed, which lets strings and drivers keep pointers to
  // them. Failures are not stored, so a glyph that cannot be rendered is tried again at each
  // request.
  auto& cache = mode == FO_GLYPHBITS ? f->bits : f->outlines;
  auto it = cache.find(hg);
  if (it != cache.end()) return &it->second->data;
  if (mode != FO_GLYPHBITS) return OutlineOf(f, hg);
  FT_Face face = f->face;
  if (FT_Load_Glyph(face, hg, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return nullptr;
  const FT_Bitmap& bm = face->glyph->bitmap;
  // A glyph without pixels, such as a space, passes whatever its pixel mode and gets a record with
  // an empty bitmap.
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows && bm.width) return nullptr;
  auto g = std::make_unique<KvEngGlyph>();
  LONG cx = LONG(bm.width), cy = LONG(bm.rows);
  // Rows are packed to whole bytes: 9 pixels take 2 bytes.
  size_t rowBytes = size_t(cx + 7) / 8;
  g->storage.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(4, rowBytes * size_t(cy)), 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(g->storage.data());
  // FreeType measures the top upwards from the baseline, so a top of 10 becomes an origin y of
  // -10.
  gb->ptlOrigin = {face->glyph->bitmap_left, -face->glyph->bitmap_top};
  gb->sizlBitmap = {cx, cy};
  // FreeType's row pitch may be wider than rowBytes, so rows are copied one at a time.
  for (LONG r = 0; r < cy; ++r)
    std::memcpy(GlyphBitsRows(gb) + size_t(r) * rowBytes, bm.buffer + ptrdiff_t(r) * bm.pitch, rowBytes);
  g->data.gdf.pgb = gb;
  g->data.hg = hg;
  g->data.fxD = FIX(std::lround(std::hypot(face->glyph->advance.x, face->glyph->advance.y) / 4.0));
  g->data.rclInk = {gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + cx, gb->ptlOrigin.y + cy};
  // From 6 to 32 fraction bits: one pixel, 64, shifted by 26 is 2^32.
  g->data.ptqD = {LONGLONG(face->glyph->advance.x) << 26, LONGLONG(-face->glyph->advance.y) << 26};
  GLYPHDATA* out = &g->data;
  cache[hg] = std::move(g);
  return out;
}

FONTOBJ* CreateFont(std::u16string_view faceName, double emPixels, double angleDegrees, bool bold, bool italic) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(emPixels > 0) || emPixels > 65535 || !std::isfinite(angleDegrees) || !Library()) return nullptr;
  std::string family;
  // Each UTF-16 unit from 0x80 up becomes a question mark, so just ASCII family names reach
  // fontconfig unchanged.
  for (char16_t c : faceName) family += c < 0x80 ? char(c) : '?';
  std::string file;
  int index = 0;
  if (!MatchFontFile(family, bold ? 700 : 400, italic, &file, &index)) return nullptr;
  auto f = std::make_unique<KvEngFont>();
  f->face = TakeFace(file, index);
  if (!f->face) return nullptr;
  // The destructor files the face under this name and index, so both are set before the next step
  // that can fail.
  f->faceFile = file;
  f->faceIndex = index;
  // At 72 dpi a point is a pixel, so the size is simply the em in 26.6: 12.5 pixels become 800.
  if (!FT_IS_SCALABLE(f->face) || FT_Set_Char_Size(f->face, 0, FT_F26Dot6(std::lround(emPixels * 64)), 72, 72) != 0)
    return nullptr;
  f->emPixels = emPixels;
  f->angle = angleDegrees;
  double rad = angleDegrees * kPi / 180.0, c = std::cos(rad), s = std::sin(rad);
  // A counterclockwise turn in 16.16, in FreeType's y-up space. At 90 degrees xy is -65536 and yx
  // is 65536, so the advance points straight up.
  FT_Matrix mx{FT_Fixed(std::lround(c * 65536)), FT_Fixed(std::lround(-s * 65536)), FT_Fixed(std::lround(s * 65536)),
               FT_Fixed(std::lround(c * 65536))};
  FT_Set_Transform(f->face, &mx, nullptr);
  // Pixels per design unit: an em of 20 pixels on a 2000-unit face gives 0.01.
  double scale = emPixels / f->face->units_per_EM;
  f->xform = {FLOATL(scale * c), FLOATL(-scale * s), FLOATL(scale * s), FLOATL(scale * c)};
  std::u16string familyW = Widen(f->face->family_name);
  std::u16string faceW = familyW;
  // strcmp is nonzero for a difference, so a style is appended unless it is one of these two plain
  // ones: "Bold" is added, "Regular" is not.
  if (f->face->style_name && std::strcmp(f->face->style_name, "Regular") && std::strcmp(f->face->style_name, "Book"))
    faceW += u" " + Widen(f->face->style_name);
  // This must come first: it allocates the record that FillFaceMetrics writes into.
  BuildMetrics(f.get(), familyW, faceW);
  FillFaceMetrics(f.get());
  f->fo.iUniq = g_nextUniq++;
  f->fo.iFace = 0;
  f->fo.flFontType = FO_TYPE_TRUETYPE;
  f->fo.cxMax = ULONG(std::lround(f->face->max_advance_width * scale));
  f->fo.sizLogResPpi = {72, 72};
  f->fo.ulStyleSize = ULONG(std::lround(emPixels));
  f->fo.iTTUniq = f->fo.iUniq;
  f->fo.iFile = ULONG_PTR(f.get());
  KvEngFont* raw = f.release();
  // Registered last, once nothing can fail any more. Until then the unique_ptr cleans up, and the
  // face returns to the idle list.
  Register(raw);
  return &raw->fo;
}

void DeleteFont(FONTOBJ* font) {
  KvEngFont* f = FontOf(font);
  // Unregistering before the delete means the address is no longer live when its memory is
  // released.
  if (!f || !Unregister(f)) return;
  delete f;
}

bool SetFontNames(FONTOBJ* font, std::u16string_view family, std::u16string_view face) {
  KvEngFont* f = FontOf(font);
  return f && BuildMetrics(f, family, face);
}

// Changes the matrix the font reports, not the transform FreeType renders with, so cached glyphs
// stay as they are. An XFORMOBJ given out earlier is deleted here; FONTOBJ_pxoGetXform makes the
// next one.
void SetFontXform(FONTOBJ* font, const FD_XFORM& xform) {
  KvEngFont* f = FontOf(font);
  if (!f) return;
  f->xform = xform;
  if (f->xo) DeleteXform(f->xo);
  f->xo = nullptr;
}

FD_XFORM FontXform(FONTOBJ* font) {
  KvEngFont* f = FontOf(font);
  return f ? f->xform : FD_XFORM{};
}

// ---- Strings ----

KvEngString* StringOf(STROBJ* so) {
  auto* s = reinterpret_cast<KvEngString*>(so);
  return s && IsLive(s) ? s : nullptr;
}

// The string keeps the font pointer and pointers into the font's glyph cache, so the font must
// outlive it. Empty text is accepted and gives a box of zero width along the baseline.
STROBJ* CreateString(FONTOBJ* font, std::u16string_view text, POINTL origin, ULONG batch) {
  KvEngFont* f = FontOf(font);
  if (!f || text.size() > 0xFFFF) return nullptr;
  auto s = std::make_unique<KvEngString>();
  s->font = f;
  s->text.assign(text.begin(), text.end());
  // The terminator is not counted in cGlyphs or given a position.
  s->text.push_back(0);
  s->batch = batch;
  FT_Face face = f->face;
  // Positions in 26.6 along the turned baseline, device y downwards.
  FT_Pos x = FT_Pos(origin.x) * 64, y = FT_Pos(origin.y) * 64;
  s->pos.resize(text.size());
  // -1 means that no advance has been seen yet.
  FT_Pos firstAdvance = -1;
  bool equal = true;
  for (size_t i = 0; i < text.size(); ++i) {
    HGLYPH hg = FT_Get_Char_Index(face, text[i]);
    s->pos[i].hg = hg;
    // Rounds to the nearest pixel: 95 gives 1, 96 gives 2. The pen itself keeps its fractions, so
    // rounding errors do not add up along the line.
    s->pos[i].ptl = {LONG((x + 32) >> 6), LONG((y + 32) >> 6)};
    GLYPHDATA* gd = GlyphOf(f, hg, FO_GLYPHBITS);
    s->pos[i].pgdf = gd ? &gd->gdf : nullptr;
    // Loaded again because GlyphOf may answer from its cache, leaving some other glyph in the
    // face's slot.
    if (FT_Load_Glyph(face, hg, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
      x += face->glyph->advance.x;
      y -= face->glyph->advance.y;
      if (firstAdvance < 0) firstAdvance = face->glyph->advance.x;
      else if (face->glyph->advance.x != firstAdvance) equal = false;
    }
  }
  double ascent = double(face->size->metrics.ascender) / 64, descent = double(-face->size->metrics.descender) / 64;
  double rad = f->angle * kPi / 180.0, c = std::cos(rad), sn = std::sin(rad);
  // The distance the pen travelled, which is the text width at any angle.
  double width = std::hypot(double(x) / 64 - origin.x, double(y) / 64 - origin.y);
  // The box's corners: along the baseline (c, -sn), up from it (-sn, -c).
  double xs[4], ys[4];
  const double along[2] = {0, width}, up[2] = {ascent, -descent};
  // `a` picks the start or end of the baseline, `u` the ascent or descent side. At angle 0, with
  // origin (100, 200), width 50, ascent 10 and descent 3, the box is (100, 190) to (150, 203).
  for (int a = 0; a < 2; ++a)
    for (int u = 0; u < 2; ++u) {
      xs[a * 2 + u] = origin.x + along[a] * c - up[u] * sn;
      ys[a * 2 + u] = origin.y - along[a] * sn - up[u] * c;
    }
  // Rounded outwards so that fractions at the edges stay inside the box.
  s->so.rclBkGround = {LONG(std::floor(*std::min_element(xs, xs + 4))), LONG(std::floor(*std::min_element(ys, ys + 4))),
                       LONG(std::ceil(*std::max_element(xs, xs + 4))), LONG(std::ceil(*std::max_element(ys, ys + 4)))};
  s->so.cGlyphs = ULONG(text.size());
  s->so.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  if (f->angle == 0) s->so.flAccel |= SO_HORIZONTAL;
  // A common increment is given just for level text whose advances are equal whole pixels: 640
  // gives 10, while 650 leaves it zero.
  if (FT_IS_FIXED_WIDTH(face) && f->angle == 0 && equal && firstAdvance > 0 && (firstAdvance & 63) == 0)
    s->so.ulCharInc = ULONG(firstAdvance >> 6);
  // These point into the string's own vectors, which must not be resized from here on.
  s->so.pgp = s->pos.data();
  s->so.pwszOrg = s->text.data();
  KvEngString* raw = s.release();
  Register(raw);
  return &raw->so;
}

void DeleteString(STROBJ* str) {
  KvEngString* s = StringOf(str);
  if (!s || !Unregister(s)) return;
  delete s;
}

}  // namespace kvp::eng

using namespace kvp::eng;

KVAPI ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, void** ppvGlyph) {
  KvEngFont* f = FontOf(pfo);
  if (!f || cGlyph != 1 || !phg || !ppvGlyph || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) return 0;
  // The record stays the font's property and is valid until the font is deleted.
  GLYPHDATA* gd = GlyphOf(f, *phg, iMode);
  if (!gd) return 0;
  *ppvGlyph = gd;
  return 1;
}

KVAPI IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  KvEngFont* f = FontOf(pfo);
  return f ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

KVAPI XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  KvEngFont* f = FontOf(pfo);
  if (!f) return nullptr;
  // Made once and owned by the font, so repeated calls get the same object until SetFontXform
  // drops it.
  if (!f->xo) {
    XFORML m{f->xform.eXX, f->xform.eXY, f->xform.eYX, f->xform.eYY, 0, 0};
    f->xo = CreateXform(&m);
  }
  return f->xo;
}

KVAPI void STROBJ_vEnumStart(STROBJ* pstro) {
  if (KvEngString* s = StringOf(pstro)) s->next = 0;
}

KVAPI BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  KvEngString* s = StringOf(pstro);
  if (pc) *pc = 0;
  if (ppgpos) *ppgpos = nullptr;
  if (!s || !pc || !ppgpos || s->next >= s->pos.size()) return FALSE;
  size_t left = s->pos.size() - s->next;
  // A batch of 0 hands out all remaining positions at once.
  size_t n = s->batch && s->batch < left ? s->batch : left;
  *pc = ULONG(n);
  *ppgpos = s->pos.data() + s->next;
  s->next += n;
  // TRUE means more remain, so the last batch arrives with FALSE and still has to be drawn. Five
  // glyphs in batches of 2 give 2 TRUE, 2 TRUE, 1 FALSE.
  return s->next < s->pos.size() ? TRUE : FALSE;
}

KVAPI void EngUnicodeToMultiByteN(LPSTR out, ULONG cjMax, ULONG* pcjWritten, const WCHAR* text, ULONG cjUnicode) {
  if (pcjWritten) *pcjWritten = 0;
  // The length comes in bytes, two per character: 10 bytes are 5 characters, and an odd last byte
  // is ignored.
  int chars = int(cjUnicode / 2);
  if (!out || !text || chars <= 0) return;
  ULONG written = 0;
  // One character at a time, so a double-byte character is never cut at the limit.
  for (int i = 0; i < chars; ++i) {
    char one[8];
    int n = WideCharToMultiByte(CP_ACP, 0, text + i, 1, one, sizeof one, nullptr, nullptr);
    // Stops at the first character that fails or does not fit. What was written before it is kept
    // and counted, and no terminator is added.
    if (n <= 0 || written + ULONG(n) > cjMax) break;
    std::memcpy(out + written, one, size_t(n));
    written += ULONG(n);
  }
  if (pcjWritten) *pcjWritten = written;
}
