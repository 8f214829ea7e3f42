// Fonts and text: faces found by fontconfig and drawn by FreeType, metrics, extents, DrawTextW's layout.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "../core/object_handles.h"
#include "../engine/font_match.h"
#include "gdi_internal.h"
#include "kvplat/testhooks.h"

namespace kvp::ui {

struct FontFace;

struct Glyph {
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> alpha;
  FontFace* from = nullptr;  // the face that draws it: the font's own or the one it falls back to
  FT_UInt index = 0;         // its glyph in that face; 0 when no installed face holds the character
};

struct FontFace {
  FT_Face face = nullptr;
  int pixels = 11;
  int ascent = 9, descent = 2, height = 13, maxAdvance = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;
  std::vector<FontFace*> fallbacks;  // faces found for characters this one lacks, tried first next time
};

namespace {

FT_Library Lib() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

const char* const kSansFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/TTF/DejaVuSans.ttf"};

// Faces are shared by every font of the same file and size and live as long as the process.
FontFace* FaceFor(const std::string& file, int index, int pixels, LONG cellHeight) {
  static auto* cache = new std::map<std::tuple<std::string, int, int, LONG>, FontFace*>;
  auto key = std::make_tuple(file, index, pixels, cellHeight);
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  auto* f = new FontFace;
  f->pixels = pixels;
  FT_Library lib = Lib();
  if (lib && !file.empty() && FT_New_Face(lib, file.c_str(), index, &f->face) != 0) f->face = nullptr;
  if (f->face && cellHeight > 0) {
    // A cell height: the em is what leaves the ascender and descender inside it.
    long span = long(f->face->ascender) - long(f->face->descender);
    if (span > 0) f->pixels = std::max(1, int(cellHeight * long(f->face->units_per_EM) / span));
  }
  if (f->face && FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(f->pixels)) == 0) {
    f->ascent = int(f->face->size->metrics.ascender >> 6);
    f->descent = int(-(f->face->size->metrics.descender >> 6));
    // A line holds what hangs below the baseline too: a font whose line spacing is less than its ascent
    // and descent would have the last line's underscores and descenders cut off by a box one line high.
    f->height = std::max(int(f->face->size->metrics.height >> 6), f->ascent + f->descent);
    f->maxAdvance = int(f->face->size->metrics.max_advance >> 6);
  } else if (f->face) {
    FT_Done_Face(f->face);
    f->face = nullptr;
  }
  if (!f->face) {
    f->ascent = f->pixels * 9 / 11;
    f->descent = f->pixels - f->ascent;
    f->height = f->pixels * 13 / 11;
  }
  (*cache)[key] = f;
  return f;
}

std::string SansFile() {
  const char* env = getenv("KV_UI_FONT");
  if (env && *env) return env;
  for (const char* p : kSansFiles)
    if (FILE* f = fopen(p, "rb")) {
      fclose(f);
      return p;
    }
  return {};
}

KvFont* DefaultFontObj() {
  static KvFont* f = [] {
    auto* font = new KvFont;
    font->kind = OBJ_FONT;
    font->stock = true;
    font->lf.lfHeight = -11;
    font->lf.lfWeight = FW_NORMAL;
    std::memcpy(font->lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    font->face = FaceFor(SansFile(), 0, 11, 0);
    return font;
  }();
  return f;
}

// Fonts programs made, by handle value: a deleted font's value never names a newer one.
ObjectHandles<KvFont>& Fonts() {
  static auto* m = new ObjectHandles<KvFont>;
  return *m;
}

FontFace& FaceOf(HFONT h) {
  KvFont* f = FontOf(h);
  return *(f ? f : DefaultFontObj())->face;
}

// The face that draws `ch` and its glyph there: the font's own face when it holds the character, else a
// face already found for another character, else the one fontconfig ranks first for this face's family
// and style among those holding it, at the same em. A character no installed face holds stays with the
// font's own face (glyph 0, its missing-glyph box). Control characters and lone surrogates never fall back.
FontFace* FaceWithChar(FontFace& f, char16_t ch, FT_UInt* index) {
  *index = 0;
  if (!f.face) return &f;
  if ((*index = FT_Get_Char_Index(f.face, ch)) != 0 || ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF)) return &f;
  for (FontFace* fb : f.fallbacks)
    if ((*index = FT_Get_Char_Index(fb->face, ch)) != 0) return fb;
  std::string file;
  int faceIndex = 0;
  const bool bold = f.face->style_flags & FT_STYLE_FLAG_BOLD, italic = f.face->style_flags & FT_STYLE_FLAG_ITALIC;
  if (!kvp::MatchFallbackFile(f.face->family_name ? f.face->family_name : "", bold ? FW_BOLD : FW_NORMAL, italic, ch,
                              &file, &faceIndex))
    return &f;
  FontFace* fb = FaceFor(file, faceIndex, f.pixels, 0);
  if (fb == &f || !fb->face || (*index = FT_Get_Char_Index(fb->face, ch)) == 0) return &f;
  f.fallbacks.push_back(fb);
  return fb;
}

// Without a font file every character is a box of the average width, so layout still works.
const Glyph& GlyphOf(FontFace& f, char16_t ch) {
  auto it = f.glyphs.find(ch);
  if (it != f.glyphs.end()) return it->second;
  Glyph g;
  g.from = FaceWithChar(f, ch, &g.index);
  if (g.from->face && FT_Load_Glyph(g.from->face, g.index, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = g.from->face->glyph;
    g.width = int(s->bitmap.width);
    g.rows = int(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.advance = int(s->advance.x >> 6);
    g.alpha.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y)
      std::memcpy(&g.alpha[size_t(y) * size_t(g.width)], s->bitmap.buffer + y * s->bitmap.pitch, size_t(g.width));
  } else {
    g.advance = std::max(1, f.pixels * 6 / 11);
    if (ch > u' ') {
      g.width = std::max(2, g.advance - 2);
      g.rows = std::max(2, f.ascent - 2);
      g.left = 1;
      g.top = g.rows;
      g.alpha.assign(size_t(g.width) * size_t(g.rows), 0);
      for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
          if (y == 0 || y == g.rows - 1 || x == 0 || x == g.width - 1) g.alpha[size_t(y * g.width + x)] = 255;
    }
  }
  return f.glyphs.emplace(ch, std::move(g)).first->second;
}

// A glyph whose box starts at (u0, v0) from the run's reference point (x, y), turned counter-clockwise
// about that point: each pixel of the turned box takes the glyph pixel it came from.
void DrawTurnedGlyph(KvDc* d, int x, int y, int u0, int v0, const Glyph& g, double c, double s, uint32_t px) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (int cu : {u0, u0 + g.width})
    for (int cv : {v0, v0 + g.rows}) {
      double X = cu * c + cv * s, Y = -cu * s + cv * c;
      if (first || X < minX) minX = X;
      if (first || X > maxX) maxX = X;
      if (first || Y < minY) minY = Y;
      if (first || Y > maxY) maxY = Y;
      first = false;
    }
  for (int Y = int(std::floor(minY)); Y <= int(std::ceil(maxY)); ++Y)
    for (int X = int(std::floor(minX)); X <= int(std::ceil(maxX)); ++X) {
      double du = X + 0.5, dv = Y + 0.5;
      int gx = int(std::floor(du * c - dv * s)) - u0, gy = int(std::floor(du * s + dv * c)) - v0;
      if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.rows) continue;
      BlendPixel(d, x + X, y + Y, px, g.alpha[size_t(gy * g.width + gx)]);
    }
}

// The font's escapement (tenths of a degree, counter-clockwise) in 0-3599.
int Escapement(const KvFont* font) {
  if (!font) return 0;
  int e = int(font->lf.lfEscapement % 3600);
  return e < 0 ? e + 3600 : e;
}

// Draws a run with its top at y; `dx` (may be null) overrides each character's advance. A font with an
// escapement draws the run turned about (x, y).
void DrawRun(KvDc* d, int x, int y, std::u16string_view s, COLORREF colour, const INT* dx = nullptr) {
  KvFont* font = FontOf(d->font);
  FontFace& f = FaceOf(d->font);
  uint32_t px = Px(colour);
  if (int e = Escapement(font)) {
    const double a = e * 3.14159265358979323846 / 1800.0, c = std::cos(a), sn = std::sin(a);
    int pen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const Glyph& g = GlyphOf(f, s[i]);
      DrawTurnedGlyph(d, x, y, pen + g.left, f.ascent - g.top, g, c, sn, px);
      pen += dx ? dx[i] : g.advance;
    }
    return;
  }
  int pen = x;
  for (size_t i = 0; i < s.size(); ++i) {
    const Glyph& g = GlyphOf(f, s[i]);
    for (int gy = 0; gy < g.rows; ++gy)
      for (int gx = 0; gx < g.width; ++gx)
        BlendPixel(d, pen + g.left + gx, y + f.ascent - g.top + gy, px, g.alpha[size_t(gy * g.width + gx)]);
    pen += dx ? dx[i] : g.advance;
  }
  if (font && (font->lf.lfUnderline || font->lf.lfStrikeOut)) {
    int line = font->lf.lfUnderline ? y + f.ascent + 1 : y + f.ascent * 2 / 3;
    for (int xx = x; xx < pen; ++xx) PutPixel(d, xx, line, px);
  }
}

// The outlines of a run's glyphs, each contour a closed figure of the open path: a run drawn while a path
// is open becomes part of it (StrokePath then draws the text outlined). Curves are flattened into short
// lines; a font with an escapement turns the outlines about (x, y) like a drawn run.
void AddRunOutlines(KvDc* d, int x, int y, std::u16string_view s, const INT* dx) {
  FontFace& f = FaceOf(d->font);
  const int e = Escapement(FontOf(d->font));
  const double a = e * 3.14159265358979323846 / 1800.0;
  struct Walk {
    KvDc* d;
    int x, y;
    double c, s, pen, ascent;
    FT_Vector last;
    std::vector<POINT> pts;
    void Put(double vx, double vy) {
      const double u = pen + vx / 64.0, v = ascent - vy / 64.0;
      pts.push_back(POINT{LONG(std::lround(x + u * c + v * s)), LONG(std::lround(y - u * s + v * c))});
    }
    void Flush() {
      if (pts.size() > 1) d->path.push_back(kvp::ui::Figure{std::move(pts), true});
      pts.clear();
    }
  } w{d, x, y, std::cos(a), std::sin(a), 0, double(f.ascent), {0, 0}, {}};
  constexpr int kSteps = 6;  // lines per curve
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* k = static_cast<Walk*>(u);
    k->Flush();
    k->Put(double(to->x), double(to->y));
    k->last = *to;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* k = static_cast<Walk*>(u);
    k->Put(double(to->x), double(to->y));
    k->last = *to;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c1, const FT_Vector* to, void* u) {
    auto* k = static_cast<Walk*>(u);
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, m = 1 - t;
      k->Put(m * m * double(k->last.x) + 2 * m * t * double(c1->x) + t * t * double(to->x),
             m * m * double(k->last.y) + 2 * m * t * double(c1->y) + t * t * double(to->y));
    }
    k->last = *to;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* k = static_cast<Walk*>(u);
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, m = 1 - t;
      k->Put(m * m * m * double(k->last.x) + 3 * m * m * t * double(c1->x) + 3 * m * t * t * double(c2->x) +
                 t * t * t * double(to->x),
             m * m * m * double(k->last.y) + 3 * m * m * t * double(c1->y) + 3 * m * t * t * double(c2->y) +
                 t * t * t * double(to->y));
    }
    k->last = *to;
    return 0;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const Glyph& g = GlyphOf(f, s[i]);
    FT_Face face = g.from ? g.from->face : nullptr;
    if (face && FT_Load_Glyph(face, g.index, FT_LOAD_NO_BITMAP) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &w);
      w.Flush();
    }
    w.pen += dx ? dx[i] : g.advance;
  }
}

// '&' marks a mnemonic: it is not drawn, "&&" draws one '&'.
std::u16string StripPrefix(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    else if (s[i] == u'&') continue;
    out.push_back(s[i]);
  }
  return out;
}

std::u16string ExpandTabs(std::u16string_view s, HFONT font) {
  std::u16string out;
  int stop = std::max(1, TextWidth(font, u"x")) * 8;
  for (char16_t c : s) {
    if (c != u'\t') {
      out.push_back(c);
      continue;
    }
    int w = TextWidth(font, out.substr(out.rfind(u'\n') == std::u16string::npos ? 0 : out.rfind(u'\n') + 1));
    int target = (w / stop + 1) * stop;
    do out.push_back(u' ');
    while (TextWidth(font, out.substr(out.rfind(u'\n') == std::u16string::npos ? 0 : out.rfind(u'\n') + 1)) < target);
  }
  return out;
}

// The longest start of `s` that fits `width` with "..." after it.
std::u16string Ellipsis(const std::u16string& s, int width, HFONT font) {
  if (TextWidth(font, s) <= width) return s;
  std::u16string cut = s;
  while (!cut.empty() && TextWidth(font, cut + u"...") > width) cut.pop_back();
  return cut + u"...";
}

std::vector<std::u16string> Lines(std::u16string_view s, UINT format, int width, HFONT font) {
  std::vector<std::u16string> out;
  if (format & DT_SINGLELINE) {
    std::u16string one;
    for (char16_t c : s)
      if (c != u'\r' && c != u'\n') one.push_back(c);
    out.push_back(one);
    return out;
  }
  size_t at = 0;
  while (at <= s.size()) {
    size_t nl = s.find(u'\n', at);
    std::u16string_view line = s.substr(at, nl == std::u16string_view::npos ? std::u16string_view::npos : nl - at);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (!(format & DT_WORDBREAK) || TextWidth(font, line) <= width) {
      out.emplace_back(line);
    } else {
      std::u16string cur;
      size_t i = 0;
      while (i < line.size()) {
        size_t sp = line.find(u' ', i);
        std::u16string_view word = line.substr(i, sp == std::u16string_view::npos ? std::u16string_view::npos : sp - i + 1);
        if (!cur.empty() && TextWidth(font, cur + std::u16string(word)) > width) {
          while (!cur.empty() && cur.back() == u' ') cur.pop_back();
          out.push_back(cur);
          cur.clear();
        }
        cur += word;
        i += word.size();
      }
      out.push_back(cur);
    }
    if (nl == std::u16string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

std::function<void(const kvp::test::DrawnText&)>& Watcher() {
  static std::function<void(const kvp::test::DrawnText&)> watcher;
  return watcher;
}

// Hands a run drawn at `x`, `width` wide, to the watcher, with the box it is clipped to (`box` in logical
// units, null when the call does not clip) within the DC's own clipping.
void Watch(KvDc* d, std::u16string_view s, int x, int width, const RECT* box) {
  if (!Watcher()) return;
  RECT clip = box ? *box : RECT{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
  if (d->surface)
    clip = Intersect(clip, RECT{d->clip.left - d->origin.x, d->clip.top - d->origin.y, d->clip.right - d->origin.x,
                                d->clip.bottom - d->origin.y});
  Watcher()(kvp::test::DrawnText{std::u16string(s), x, width, clip});
}

bool BadText(KvDc* d, LPCWSTR text, int count) {
  if (!d || count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  return false;
}

}  // namespace

KvFont* FontOf(HFONT h) {
  if (h && h == DefaultFont()) return DefaultFontObj();
  return Fonts().Find(h);
}

HFONT DefaultFont() { return reinterpret_cast<HFONT>(DefaultFontObj()); }
int FontHeight(HFONT f) { return FaceOf(f).height; }
int TextWidth(HFONT font, std::u16string_view s) {
  FontFace& f = FaceOf(font);
  int w = 0;
  for (char16_t c : s) w += GlyphOf(f, c).advance;
  return w;
}

bool FreeFont(HGDIOBJ h) {
  KvFont* f = Fonts().Take(h);
  delete f;
  return f != nullptr;
}

}  // namespace kvp::ui

void kvp::test::WatchDrawnText(std::function<void(const DrawnText&)> watcher) { kvp::ui::Watcher() = std::move(watcher); }

using namespace kvp;
using namespace kvp::ui;

KVAPI HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_unique<KvFont>();
  font->kind = OBJ_FONT;
  font->lf = *lf;
  font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  std::u16string name(font->lf.lfFaceName);
  std::string family;
  for (char16_t c : name) family.push_back(c < 0x80 ? char(c) : '?');
  if (family.empty()) family = "DejaVu Sans";
  std::string file;
  int index = 0;
  if (!kvp::MatchFontFile(family, lf->lfWeight, lf->lfItalic != 0, &file, &index)) file = SansFile();
  // Absurd heights are held to a size a page can show.
  LONG h = std::clamp<LONG>(lf->lfHeight, -1000, 1000);
  font->face = h < 0 ? FaceFor(file, index, int(-h), 0) : h > 0 ? FaceFor(file, index, 0, h) : FaceFor(file, index, 11, 0);
  font->handle = reinterpret_cast<void*>(Fonts().Issue(font.get()));
  if (!font->handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HFONT>(font.release()->handle);
}

KVAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  KvDc* d = Dc(hdc);
  if (BadText(d, text, count) || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size->cx = TextWidth(d->font, std::u16string_view(text ? text : u"", size_t(count)));
  size->cy = FontHeight(d->font);
  return TRUE;
}

KVAPI BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  KvDc* d = Dc(hdc);
  if (BadText(d, text, int(count)) || int(count) < 0) return FALSE;
  std::u16string_view s(text ? text : u"", count);
  if (d->inPath) {
    AddRunOutlines(d, x, y, s, dx);
    return TRUE;
  }
  if (rect && (options & ETO_OPAQUE)) FillOnSurface(d, *rect, Px(d->bk));
  RECT saved = d->clip;
  if (rect && (options & ETO_CLIPPED) && d->surface)
    d->clip = Intersect(d->clip, RECT{rect->left + d->origin.x, rect->top + d->origin.y, rect->right + d->origin.x,
                                      rect->bottom + d->origin.y});
  int width = 0;
  if (dx)
    for (UINT i = 0; i < count; ++i) width += dx[i];
  else
    width = TextWidth(d->font, s);
  if (d->bkMode == OPAQUE && !(options & ETO_OPAQUE) && !Escapement(FontOf(d->font))) FillOnSurface(d, RECT{x, y, x + width, y + FontHeight(d->font)}, Px(d->bk));
  Watch(d, s, x, width, rect && (options & ETO_CLIPPED) ? rect : nullptr);
  DrawRun(d, x, y, s, d->text, dx);
  d->clip = saved;
  return TRUE;
}

KVAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

KVAPI int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  KvDc* d = Dc(hdc);
  if (!d || !rect || (!text && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view raw = count < 0 ? WView(text) : std::u16string_view(text ? text : u"", size_t(count));
  std::u16string s = (format & DT_NOPREFIX) ? std::u16string(raw) : StripPrefix(raw);
  if (format & DT_EXPANDTABS) s = ExpandTabs(s, d->font);
  int lh = FontHeight(d->font);
  int width = int(rect->right - rect->left);
  auto lines = Lines(s, format, width, d->font);
  const auto whole = Watcher() ? lines : decltype(lines){};
  if (format & DT_END_ELLIPSIS)
    for (auto& l : lines) l = Ellipsis(l, width, d->font);
  int total = lh * int(lines.size());
  if (format & DT_CALCRECT) {
    int wmax = 0;
    for (auto& l : lines) wmax = std::max(wmax, TextWidth(d->font, l));
    rect->right = rect->left + wmax;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = int(rect->top);
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = int(rect->top + (rect->bottom - rect->top - lh) / 2);
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = int(rect->bottom) - lh;
  RECT saved = d->clip;
  if (!(format & DT_NOCLIP) && d->surface)
    d->clip = Intersect(d->clip, RECT{rect->left + d->origin.x, rect->top + d->origin.y, rect->right + d->origin.x,
                                      rect->bottom + d->origin.y});
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string& l = lines[i];
    int wdt = TextWidth(d->font, l);
    int x = int(rect->left);
    if (format & DT_CENTER) x = int(rect->left + (rect->right - rect->left - wdt) / 2);
    else if (format & DT_RIGHT) x = int(rect->right) - wdt;
    if (i < whole.size()) Watch(d, whole[i], x, TextWidth(d->font, whole[i]), (format & DT_NOCLIP) ? nullptr : rect);
    if (d->bkMode == OPAQUE) FillOnSurface(d, RECT{x, y, x + wdt, y + lh}, Px(d->bk));
    DrawRun(d, x, y, l, d->text);
    y += lh;
  }
  d->clip = saved;
  return total;
}

KVAPI BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  KvDc* d = Dc(hdc);
  if (!d || !tm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontFace& f = FaceOf(d->font);
  KvFont* font = FontOf(d->font);
  *tm = TEXTMETRICW{};
  // The cell is the line height text is laid out with, so extents and metrics agree.
  tm->tmHeight = f.height;
  tm->tmAscent = std::min(f.ascent, f.height);
  tm->tmDescent = tm->tmHeight - tm->tmAscent;
  tm->tmInternalLeading = std::max(0, int(tm->tmHeight) - f.pixels);
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = TextWidth(d->font, u"x");
  tm->tmMaxCharWidth = f.maxAdvance ? f.maxAdvance : tm->tmAveCharWidth;
  tm->tmWeight = font && font->lf.lfWeight ? font->lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = font ? font->lf.lfItalic : 0;
  tm->tmUnderlined = font ? font->lf.lfUnderline : 0;
  tm->tmStruckOut = font ? font->lf.lfStrikeOut : 0;
  tm->tmPitchAndFamily = 0x06;  // variable pitch, a TrueType face
  tm->tmCharSet = font ? font->lf.lfCharSet : 0;
  return TRUE;
}

KVAPI BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* out) {
  KvDc* d = Dc(hdc);
  if (!d || !out || last < first || last > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontFace& f = FaceOf(d->font);
  for (UINT c = first; c <= last; ++c) {
    const Glyph& g = GlyphOf(f, char16_t(c));
    ABC& a = out[c - first];
    a.abcA = g.width ? g.left : 0;
    a.abcB = UINT(g.width ? g.width : g.advance);
    a.abcC = g.advance - a.abcA - int(a.abcB);
  }
  return TRUE;
}

KVAPI BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* out) {
  KvDc* d = Dc(hdc);
  if (!d || !out || last < first || last > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontFace& f = FaceOf(d->font);
  for (UINT c = first; c <= last; ++c) out[c - first] = GlyphOf(f, char16_t(c)).advance;
  return TRUE;
}

KVAPI DWORD GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* indices, DWORD flags) {
  KvDc* d = Dc(hdc);
  if (BadText(d, text, count) || (count > 0 && !indices)) return GDI_ERROR;
  FontFace& f = FaceOf(d->font);
  for (int i = 0; i < count; ++i) {
    const Glyph& g = GlyphOf(f, text[i]);
    indices[i] = g.index ? WORD(g.index) : (flags & GGI_MARK_NONEXISTING_GLYPHS) ? WORD(0xFFFF) : WORD(0);
  }
  return DWORD(count);
}
