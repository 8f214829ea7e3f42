// The page script: parsed into calls against a command table, then played through the graphics
// library's drawing hooks with engine objects made for each call and released after it (the pictures'
// bitmaps are made once and kept by the script for the job).
#include "page_script.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "command.h"
#include "kvplat/codepage.h"
#include "kvplat/engine_font.h"

namespace kvhost::page {
namespace {

// What the calls of one page share: the device, the current colour, line, raster operation and clip.
struct Player {
  kvp::eng::Device* dev = nullptr;
  // Applied when a call runs, so a units command affects only the calls after it and whatever was
  // already stored in dots keeps its value.
  double scale = 1.0;  // dots per script unit
  ULONG color = 0;     // red in the low byte
  float width = 0;
  std::vector<float> style;
  ROP4 rop = 0;
  bool ropSet = false;  // false: each call's own default raster operation
  // Fills pass F0F0 and bitmaps CCCC as their own default; once a rop command has run, its value
  // replaces both for the rest of the page.
  ROP4 Rop(ROP4 callDefault) const { return ropSet ? rop : callDefault; }
  // Hatch and pattern never hold together: RunPattern clears both before it sets one, and
  // MakeBrush looks at the hatch first.
  LONG hatch = -1;  // the brush of fills: a hatch style, a pattern picture, or (neither) the colour
  std::vector<std::string> pattern;  // SOURCE DEPTH of a pattern picture
  // Owned by the player and null when drawing is unclipped. RunClip frees the old one before
  // making the next, and the destructor frees the last, also when Play stops early.
  CLIPOBJ* clip = nullptr;
  const Script* script = nullptr;
  // In whole dots, so one script can be played once per band with only this value changed.
  POINTL origin{0, 0};  // the band's place on the page: coordinates are moved by it
  // Stays 0 when the surface cannot be described, and then Pick chooses the engine's function for
  // each call it decides.
  FLONG hooks = 0;      // the drawing calls the driver hooks for the surface
  int declined = 0;
  ~Player() { kvp::eng::DeleteClip(clip); }
  SURFOBJ* so() const { return dev->surfobj; }
  template <typename F>
  F Hook(ULONG index) const {
    return dev->driver->Hook<F>(index);
  }
  // Scales first and then rounds to the nearest dot: at 600 dots per inch in mm, "2.54" becomes
  // 60.
  LONG Dot(const std::string& v) const { return LONG(std::lround(std::strtod(v.c_str(), nullptr) * scale)); }
  // The origin is taken off after rounding, so an edge falls on the same dot of the page whichever
  // band draws it.
  LONG X(const std::string& v) const { return Dot(v) - origin.x; }
  LONG Y(const std::string& v) const { return Dot(v) - origin.y; }
  POINTFIX Point(const std::string& x, const std::string& y) const {
    // Fixed point with sixteen steps to the dot, so paths keep fractions that X and Y round away.
    // At scale 1 with origin.x 1, "1.5" gives 24 - 16 = 8, half a dot into the band.
    return POINTFIX{FIX(std::lround(std::strtod(x.c_str(), nullptr) * scale * 16)) - origin.x * 16,
                    FIX(std::lround(std::strtod(y.c_str(), nullptr) * scale * 16)) - origin.y * 16};
  }
  // The driver's hook when it hooks the call for this surface, else the engine's own drawing (which a
  // device surface, holding no bits, refuses).
  template <typename F>
  F Pick(ULONG index, FLONG hook, F engine) const {
    // Both conditions count: the driver must supply the function and the surface must have the
    // hook bit set. RunText and RunStretch call Hook directly instead, so for them a missing
    // function becomes a declined call, not engine drawing.
    F driver = Hook<F>(index);
    return driver && (hooks & hook) ? driver : engine;
  }
};

using Runner = bool (*)(Player&, const Call&, std::string*);

// One row of the command table. Parse checks the argument count before a call is stored, which is
// why the runners index their arguments up to minArgs without testing the size.
struct Command {
  const char* name;
  size_t minArgs, maxArgs;
  Runner run;
};

// The whole word has to be used up by the conversion: "12.5" passes, "12mm" and an empty string do
// not.
bool IsNumber(const std::string& s) {
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0;
}

// Frees engine objects at the end of a call.
struct Owned {
  // Either member may stay null. The destructor runs on every way out of a runner, so the objects
  // outlive the drawing call and are still freed when a later step fails.
  PATHOBJ* path = nullptr;
  BRUSHOBJ* brush = nullptr;
  ~Owned() {
    EngDeletePath(path);
    kvp::eng::DeleteBrush(brush);
  }
};

// Path segments: M X Y (further pairs after it are lines), L X Y ..., C X1 Y1 X2 Y2 X3 Y3 ..., Z.
bool BuildPath(const Player& pl, const std::vector<std::string>& w, size_t from, PATHOBJ* path, std::string* error) {
  // The kind of segment now being read; 0 before the first letter, which makes a path that starts
  // with a number fail.
  char op = 0;
  std::vector<POINTFIX> pts;
  // Hands the collected points over as one run. It reads op to choose lines or curves, so it must
  // be called before op changes; with no points waiting it does nothing and succeeds.
  auto flush = [&]() {
    bool ok = pts.empty() || (op == 'L' ? kvp::eng::PathLinesTo(path, pts.data(), ULONG(pts.size()))
                                        : kvp::eng::PathBeziersTo(path, pts.data(), ULONG(pts.size())));
    pts.clear();
    return ok;
  };
  bool ok = true;
  for (size_t i = from; ok && i < w.size(); ++i) {
    const std::string& t = w[i];
    if (t == "M" || t == "L" || t == "C" || t == "Z") {
      // The points of the previous letter go out first, under their own kind. For Z this also puts
      // the last segment into the figure before it is closed.
      ok = flush();
      op = t[0];
      if (op == 'Z') ok = ok && kvp::eng::PathCloseFigure(path);
      continue;
    }
    // A coordinate needs a numeric partner and an open segment. "M 10 10 20" fails at 20 for lack
    // of a Y, and after Z a new letter must come before more numbers.
    if (!IsNumber(t) || i + 1 >= w.size() || !IsNumber(w[i + 1]) || op == 0 || op == 'Z') {
      *error = "bad path segment at '" + kvhost::Shown(t) + "'";
      return false;
    }
    POINTFIX pt = pl.Point(t, w[i + 1]);
    // Steps over the Y just used; the loop's own increment then reaches the next word.
    ++i;
    if (op == 'M') {
      ok = kvp::eng::PathMoveTo(path, pt);
      // Only the first pair after M moves. "M 0 0 10 0 10 10" is a move to 0 0 followed by lines
      // to 10 0 and 10 10.
      op = 'L';
    } else {
      pts.push_back(pt);
    }
  }
  // The last run has no letter after it to flush it, so that happens here. A path left without any
  // curve, such as an M alone, is refused too.
  if (!ok || !flush() || path->cCurves == 0) {
    *error = "a path needs M X Y first, then L or C segments (C takes points in threes)";
    return false;
  }
  return true;
}

// Sorts a drawing call's result three ways: TRUE is drawn, DDI_ERROR fails the page with a
// message, and anything else is counted as declined while the page goes on.
bool Declined(Player& pl, BOOL r, const char* what, std::string* error) {
  if (r == TRUE) return true;
  // DDI_ERROR is unsigned and BOOL is signed, so the result is cast before the comparison.
  if (ULONG(r) == DDI_ERROR) {
    *error = std::string("the graphics library failed the ") + what;
    return false;
  }
  ++pl.declined;  // handed back for the engine to simplify
  return true;
}

// ---- Bitmaps ----

// The file a SOURCE word names: relative names are found beside the script.
std::string PicturePath(const Script& s, const std::string& source) {
  // The word "pattern" names the generated picture and is left as it is, like an absolute path. In
  // the folder /jobs, "a.png" becomes "/jobs/a.png".
  if (source != "pattern" && !source.empty() && source[0] != '/' && !s.folder.empty()) return s.folder + "/" + source;
  return source;
}

// The widest and longest picture a page script takes, so that decoding one stays within a bounded size.
constexpr png_uint_32 kMaxPictureSide = 20000;

// The picture of a PNG file or the generated pattern, decoded once per script.
const Picture* Decode(const Player& pl, const std::string& source, std::string* error) {
  // The resolved path is the cache key, so two spellings that resolve to the same string share one
  // decoded picture.
  std::string path = PicturePath(*pl.script, source);
  auto known = pl.script->pictures.find(path);
  if (known != pl.script->pictures.end()) return &known->second;
  Picture pic;
  if (source == "pattern") {
    pic.width = 960;
    pic.height = 640;
    LONG w = pic.width, h = pic.height;
    // Rows are packed with no padding, three bytes to a pixel. MakeRgb counts on this layout for
    // files as well.
    pic.bgr.resize(size_t(w) * h * 3);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        BYTE* p = &pic.bgr[(size_t(y) * w + x) * 3];
        double r = std::hypot(x - 480.0, y - 320.0);
        // Dividing by w - 1 lets the last column reach the full value: x = 0 gives 0 and x = 959
        // gives 255. Red does the same down the rows, from 255 to 0.
        p[0] = BYTE(x * 255 / (w - 1));                 // blue across
        // The sine keeps the value between 0 and 254, inside a byte. One ring spans 24 times 2 pi,
        // about 151 pixels.
        p[1] = BYTE(127 + 127 * std::sin(r / 24.0));    // green rings
        p[2] = BYTE(255 - y * 255 / (h - 1));           // red down
      }
  } else {
    png_image img{};
    // libpng's simplified reader needs the version set before the first call on the structure.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
      *error = "cannot read the picture " + path;
      return nullptr;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes a pixel; PNG_IMAGE_SIZE below depends on it.
    img.format = PNG_FORMAT_BGR;
    // Checked once the header is read and before the buffer is allocated, so a picture takes at
    // most 20000 x 20000 x 3 = 1,200,000,000 bytes.
    if (img.width > kMaxPictureSide || img.height > kMaxPictureSide) {
      // The begun read holds libpng state that must be freed when finish is not reached.
      png_image_free(&img);
      *error = "cannot read the picture " + path + ": " + std::to_string(img.width) + " x " +
               std::to_string(img.height) + " pixels, more than the " + std::to_string(kMaxPictureSide) + " x " +
               std::to_string(kMaxPictureSide) + " a page script takes";
      return nullptr;
    }
    pic.bgr.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 asks for packed rows, the layout the generated pattern has too.
    if (!png_image_finish_read(&img, nullptr, pic.bgr.data(), 0, nullptr)) {
      png_image_free(&img);
      *error = "cannot read the picture " + path;
      return nullptr;
    }
    pic.width = LONG(img.width);
    pic.height = LONG(img.height);
  }
  return &pl.script->pictures.emplace(path, std::move(pic)).first->second;
}

// A top-down 24-bit engine bitmap of a decoded picture.
bool MakeRgb(const Picture& pic, Source* out) {
  LONG w = pic.width, h = pic.height;
  // The memory comes uncleared, so the loop below has to write each byte of it. On failure the
  // caller calls Release, since the bitmap may exist without its lock.
  out->bitmap = EngCreateBitmap(SIZEL{w, h}, 0, BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  out->so = out->bitmap ? EngLockSurface(out->bitmap) : nullptr;
  if (!out->so) return false;
  // Every row is written whole, its padding included.
  const size_t row = size_t(w) * 3, stride = size_t(std::abs(out->so->lDelta));
  for (LONG y = 0; y < h; ++y) {
    // The row offset is computed as a signed value, because lDelta is signed.
    BYTE* to = static_cast<BYTE*>(out->so->pvScan0) + ptrdiff_t(y) * out->so->lDelta;
    std::copy_n(&pic.bgr[size_t(y) * row], row, to);
    std::fill(to + row, to + stride, BYTE(0));
  }
  return true;
}

// Undoes a source in the reverse order of its making: the surface is unlocked before its bitmap is
// deleted. Each part is tested, so a half-made source can be passed, and the reset at the end
// makes a second call do nothing.
void Release(Source* s) {
  if (s->xlate) kvp::eng::DeleteXlate(s->xlate);
  if (s->so) EngUnlockSurface(s->so);
  if (s->bitmap) EngDeleteSurface(s->bitmap);
  *s = Source{};
}

// Returns 0 for a depth that is not supported. A word that is no number converts to 0 and ends
// there as well, so callers need only this one test.
ULONG FormatOfDepth(long depth) {
  switch (depth) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

// The source at the asked depth (indexed depths as grey ramps) with its translation to colours: made
// from the picture's 24-bit bitmap on first use and kept by the script for the rest of the job.
const Source* MakeSource(const Player& pl, const std::string& source, const std::string& depthWord,
                         std::string* error) {
  ULONG format = FormatOfDepth(std::strtol(depthWord.c_str(), nullptr, 10));
  if (!format) {
    *error = "depth " + depthWord + ": use 1, 4, 8, 16, 24 or 32";
    return nullptr;
  }
  const Picture* pic = Decode(pl, source, error);
  if (!pic) return nullptr;
  Sources& kept = pl.script->sources;
  // Parse splits words at white space, so a source can hold no newline and the two parts of a key
  // cannot run together. The other depths are keyed by their small BMF_ value, which is never 24.
  const std::string rgbKey = source + "\n24";
  const Source* rgb = kept.Find(rgbKey);
  if (!rgb) {
    Source made;
    if (!MakeRgb(*pic, &made)) {
      Release(&made);
      *error = "no memory for the picture";
      return nullptr;
    }
    // From here the script owns the bitmap, and a failure further down must not release it.
    rgb = kept.Keep(rgbKey, made);
  }
  // The 24-bit source has no translation; its xlate stays null.
  if (format == BMF_24BPP) return rgb;
  const std::string key = source + "\n" + std::to_string(format);
  if (const Source* known = kept.Find(key)) return known;
  Source made;
  made.bitmap = EngCreateBitmap(rgb->so->sizlBitmap, 0, format, BMF_TOPDOWN, nullptr);
  made.so = made.bitmap ? EngLockSurface(made.bitmap) : nullptr;
  RECTL all{0, 0, rgb->so->sizlBitmap.cx, rgb->so->sizlBitmap.cy};
  POINTL zero{0, 0};
  // The engine does the depth conversion, from the 24-bit bitmap to one of the same size.
  if (!made.so || !EngCopyBits(made.so, rgb->so, nullptr, nullptr, &all, &zero)) {
    Release(&made);
    *error = "cannot convert the picture";
    return nullptr;
  }
  // An indexed bitmap holds only index numbers, so it needs a table that says which colour each
  // one is.
  if (format <= BMF_8BPP) {
    ULONG n = format == BMF_1BPP ? 2 : format == BMF_4BPP ? 16 : 256;
    std::vector<ULONG> ramp(n);
    for (ULONG i = 0; i < n; ++i) {
      // Spreads the indices evenly from black to white. At 4 bits the step is 17, so index 5 gives
      // 85, the grey 0x555555; at 1 bit the two entries are 0 and 255.
      ULONG g = i * 255 / (n - 1);
      ramp[i] = g | g << 8 | g << 16;
    }
    made.xlate = kvp::eng::CreateXlate(ramp.data(), n);
  }
  return kept.Keep(key, made);
}

// ---- Commands ----

bool RunUnits(Player& pl, const Call& c, std::string* error) {
  if (c.args[0] == "dots") {
    pl.scale = 1.0;
  } else if (c.args[0] == "mm") {
    // Dots per inch over millimetres per inch: 600 gives about 23.62 dots per mm.
    pl.scale = pl.dev->gdiInfo.ulLogPixelsX / 25.4;
  } else {
    *error = "units are mm or dots";
    return false;
  }
  return true;
}

bool RunColor(Player& pl, const Call& c, std::string*) {
  // Values out of range are clamped, not refused: 300 becomes 255 and -5 becomes 0.
  auto byte = [](const std::string& s) { return ULONG(std::clamp(std::strtol(s.c_str(), nullptr, 10), 0L, 255L)); };
  // "color 255 128 0" packs to 0x0080FF.
  pl.color = byte(c.args[0]) | byte(c.args[1]) << 8 | byte(c.args[2]) << 16;
  return true;
}

bool RunWidth(Player& pl, const Call& c, std::string*) {
  // Stored in dots at the current scale. A negative width becomes 0, which Stroke treats as a line
  // without a width of its own.
  pl.width = float(std::max(0.0, std::strtod(c.args[0].c_str(), nullptr) * pl.scale));
  return true;
}

bool RunStyle(Player& pl, const Call& c, std::string*) {
  // A style command without arguments leaves the list empty, and Stroke then passes no style at
  // all.
  pl.style.clear();
  for (const std::string& a : c.args) pl.style.push_back(float(std::strtod(a.c_str(), nullptr)));
  return true;
}

bool RunRop(Player& pl, const Call& c, std::string* error) {
  char* end = nullptr;
  unsigned long v = std::strtoul(c.args[0].c_str(), &end, 16);
  // The whole word must be hexadecimal and fit in the 16 bits of a ROP4.
  if (!end || *end || v > 0xFFFF) {
    *error = "rop takes a ROP4 in hexadecimal (CCCC, F0F0, ...)";
    return false;
  }
  pl.rop = ROP4(v);  // 0000 is BLACKNESS, not "the default"
  pl.ropSet = true;
  return true;
}

bool RunClip(Player& pl, const Call& c, std::string* error) {
  // Kept across pages, so each new clip gets a number not used before it, starting at 101; a
  // driver can tell by the number that the clip has changed.
  static ULONG uniq = 100;
  kvp::eng::DeleteClip(pl.clip);
  // Cleared at once, because the returns below would otherwise leave the player holding a freed
  // clip for its destructor.
  pl.clip = nullptr;
  if (c.args[0] == "off") return true;
  if (c.args[0] == "rect") {
    // The word "rect" is counted too, so the size must be 1 plus a multiple of 4: two rectangles
    // make 9 words.
    if (c.args.size() < 5 || (c.args.size() - 1) % 4) {
      *error = "clip rect takes rectangles of four numbers";
      return false;
    }
    std::vector<RECTL> rects;
    for (size_t i = 1; i + 3 < c.args.size(); i += 4)
      rects.push_back(RECTL{pl.X(c.args[i]), pl.Y(c.args[i + 1]), pl.X(c.args[i + 2]), pl.Y(c.args[i + 3])});
    pl.clip = kvp::eng::CreateClip(rects.data(), ULONG(rects.size()), ++uniq);
  } else if (c.args[0] == "path") {
    Owned o;
    o.path = kvp::eng::CreatePath();
    if (!BuildPath(pl, c.args, 1, o.path, error)) return false;
    pl.clip = kvp::eng::CreateClipFromPath(o.path, ++uniq);
  } else {
    *error = "clip takes rect, path or off";
    return false;
  }
  if (!pl.clip) *error = "the clip is empty";
  return pl.clip != nullptr;
}

// Shared by line, polyline and the stroke form of path. The caller keeps the path and frees it
// afterwards.
bool Stroke(Player& pl, PATHOBJ* path, std::string* error) {
  Owned o;
  o.brush = kvp::eng::CreateSolidBrush(pl.color);
  kvp::eng::LineAttrs la;
  kvp::eng::MakeLineAttrs(&la, pl.width > 0, pl.width, JOIN_ROUND, ENDCAP_ROUND, 10.0f,
                          pl.style.empty() ? nullptr : pl.style.data(), ULONG(pl.style.size()));
  auto stroke = pl.Pick(INDEX_DrvStrokePath, HOOK_STROKEPATH, &EngStrokePath);
  return Declined(pl, stroke(pl.so(), path, pl.clip, nullptr, o.brush, nullptr, &la.attrs, 0x0D0D), "line", error);
}

bool RunLine(Player& pl, const Call& c, std::string* error) {
  if (c.args.size() % 2) {
    *error = "points come in pairs";
    return false;
  }
  Owned o;
  o.path = kvp::eng::CreatePath();
  kvp::eng::PathMoveTo(o.path, pl.Point(c.args[0], c.args[1]));
  std::vector<POINTFIX> pts;
  // The first pair was the starting point, so the lines begin with the second; the table's minimum
  // of four arguments guarantees one.
  for (size_t i = 2; i + 1 < c.args.size(); i += 2) pts.push_back(pl.Point(c.args[i], c.args[i + 1]));
  kvp::eng::PathLinesTo(o.path, pts.data(), ULONG(pts.size()));
  return Stroke(pl, o.path, error);
}

bool RunPath(Player& pl, const Call& c, std::string* error) {
  const std::string& how = c.args[0];
  Owned o;
  o.path = kvp::eng::CreatePath();
  // The path is built before the word in front of it is judged, so a bad segment is reported ahead
  // of an unknown way of drawing.
  if (!BuildPath(pl, c.args, 1, o.path, error)) return false;
  if (how == "stroke") return Stroke(pl, o.path, error);
  o.brush = kvp::eng::CreateSolidBrush(pl.color);
  // Only "winding" uses the winding rule; "fill" and "strokefill" both use the alternate rule.
  FLONG mode = how == "winding" ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  if (how == "fill" || how == "winding") {
    auto fill = pl.Pick(INDEX_DrvFillPath, HOOK_FILLPATH, &EngFillPath);
    return Declined(pl, fill(pl.so(), o.path, pl.clip, o.brush, nullptr, 0x0D0D, mode), "fill", error);
  }
  if (how == "strokefill") {
    // The outline in black around the fill colour.
    BRUSHOBJ* pen = kvp::eng::CreateSolidBrush(0);
    kvp::eng::LineAttrs la;
    // No style is passed, so this outline ignores the style command.
    kvp::eng::MakeLineAttrs(&la, pl.width > 0, pl.width, JOIN_ROUND, ENDCAP_ROUND, 10.0f);
    auto both = pl.Pick(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH, &EngStrokeAndFillPath);
    BOOL r = both(pl.so(), o.path, pl.clip, nullptr, pen, &la.attrs, o.brush, nullptr, 0x0D0D, mode);
    kvp::eng::DeleteBrush(pen);
    return Declined(pl, r, "stroke and fill", error);
  }
  *error = "path takes stroke, fill, winding or strokefill";
  return false;
}

// The brush of fills and stretched images: the hatch or pattern set by `pattern` (realized by the
// library), else the colour. A pattern picture is kept by the script, so it outlives the brush.
BRUSHOBJ* MakeBrush(Player& pl, std::string* error) {
  // Hatches and pattern pictures both need the driver to realize them. Without that function
  // either one falls back to the plain colour. The caller owns the brush returned; null means
  // error has been set.
  auto realize = pl.Hook<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  BRUSHOBJ* brush = nullptr;
  // 0 is a real hatch style, horizontal, so "none" has to be -1.
  if (pl.hatch >= 0 && realize) {
    brush = kvp::eng::CreateHatchBrush(pl.so(), ULONG(pl.hatch), pl.color, 0xFFFFFF, realize);
  } else if (!pl.pattern.empty() && realize) {
    const Source* picture = MakeSource(pl, pl.pattern[0], pl.pattern[1], error);
    if (!picture) return nullptr;
    // HS_DDI_MAX is past the last hatch number and tells the driver that this brush is a picture,
    // not a hatch.
    brush = kvp::eng::CreatePatternBrush(pl.so(), picture->so, nullptr, picture->xlate, HS_DDI_MAX, realize);
  } else {
    brush = kvp::eng::CreateSolidBrush(pl.color);
  }
  if (!brush) *error = "no memory for the brush";
  return brush;
}

bool RunFill(Player& pl, const Call& c, std::string* error) {
  Owned o;
  o.brush = MakeBrush(pl, error);
  if (!o.brush) return false;
  RECTL r{pl.X(c.args[0]), pl.Y(c.args[1]), pl.X(c.args[2]), pl.Y(c.args[3])};
  auto blt = pl.Pick(INDEX_DrvBitBlt, HOOK_BITBLT, &EngBitBlt);
  // No source surface is given, so the default raster operation works from the brush alone.
  BOOL ok = blt(pl.so(), nullptr, nullptr, pl.clip, nullptr, &r, nullptr, nullptr, o.brush, nullptr,
                pl.Rop(0xF0F0));
  return Declined(pl, ok, "fill", error);
}

bool RunBitmap(Player& pl, const Call& c, std::string* error) {
  const Source* o = MakeSource(pl, c.args[2], c.args[3], error);
  if (!o) return false;
  RECTL r{pl.X(c.args[0]), pl.Y(c.args[1]), 0, 0};
  // Units place the corner, but the size is in the picture's own pixels: a 960 wide picture at X
  // 100 ends at 1060 in any unit.
  r.right = r.left + o->so->sizlBitmap.cx;  // a block transfer is never scaled
  r.bottom = r.top + o->so->sizlBitmap.cy;
  POINTL zero{0, 0};
  auto blt = pl.Pick(INDEX_DrvBitBlt, HOOK_BITBLT, &EngBitBlt);
  BOOL ok = blt(pl.so(), o->so, nullptr, pl.clip, o->xlate, &r, &zero, nullptr, nullptr, nullptr, pl.Rop(0xCCCC));
  return Declined(pl, ok, "bitmap", error);
}

// This call has no raster operation to pass, so the rop command does not affect it.
bool RunCopyBits(Player& pl, const Call& c, std::string* error) {
  const Source* o = MakeSource(pl, c.args[2], c.args[3], error);
  if (!o) return false;
  RECTL r{pl.X(c.args[0]), pl.Y(c.args[1]), 0, 0};
  r.right = r.left + o->so->sizlBitmap.cx;
  r.bottom = r.top + o->so->sizlBitmap.cy;
  POINTL zero{0, 0};
  auto copy = pl.Pick(INDEX_DrvCopyBits, HOOK_COPYBITS, &EngCopyBits);
  return Declined(pl, copy(pl.so(), o->so, pl.clip, o->xlate, &r, &zero), "copy", error);
}

// text X Y SIZE ANGLE FACE WORDS...: the words (UTF-8) in the face ("_" for a space in its name) with an em
// of SIZE units, the baseline starting at X Y and turned ANGLE degrees counter-clockwise.
bool RunText(Player& pl, const Call& c, std::string* error) {
  // Text mixes numbers with words and so is not in NumbersOnly; its four leading numbers are
  // checked here, when the call runs.
  for (size_t i = 0; i < 4; ++i)
    if (!IsNumber(c.args[i])) {
      *error = "'" + kvhost::Shown(c.args[i]) + "' is not a number";
      return false;
    }
  std::string face8 = c.args[4], text8;
  std::replace(face8.begin(), face8.end(), '_', ' ');
  // Parse split the line at white space, so a run of several spaces in the script comes out as
  // one.
  for (size_t i = 5; i < c.args.size(); ++i) text8 += (i > 5 ? " " : "") + c.args[i];
  auto wide = [](const std::string& u8) {
    // UTF-16 never needs more units than UTF-8 has bytes, so the byte count is room enough; a
    // failed conversion gives an empty string.
    std::u16string w(u8.size() + 1, u'\0');
    int n = u8.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, u8.data(), int(u8.size()), w.data(), int(w.size()));
    w.resize(size_t(std::max(n, 0)));
    return w;
  };
  double em = std::strtod(c.args[2].c_str(), nullptr) * pl.scale;
  FONTOBJ* font = kvp::eng::CreateFont(wide(face8), em, std::strtod(c.args[3].c_str(), nullptr));
  if (!font) {
    *error = "no font '" + kvhost::Shown(face8) + "' of that size";
    return false;
  }
  STROBJ* str = kvp::eng::CreateString(font, wide(text8), POINTL{pl.X(c.args[0]), pl.Y(c.args[1])});
  Owned o;
  o.brush = kvp::eng::CreateSolidBrush(pl.color);
  auto textOut = pl.Hook<BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                  POINTL*, MIX)>(INDEX_DrvTextOut);
  // A missing driver function or string counts as a declined call and does not stop the page.
  BOOL ok = textOut && str ? textOut(pl.so(), str, font, pl.clip, nullptr, nullptr, o.brush, nullptr, nullptr, 0x0D0D)
                           : FALSE;
  // The string was made from the font, so it goes first.
  kvp::eng::DeleteString(str);
  kvp::eng::DeleteFont(font);
  return Declined(pl, ok, "text", error);
}

// pattern hatch horizontal|vertical|fdiagonal|bdiagonal|cross|diagcross, pattern SOURCE DEPTH, pattern off.
bool RunPattern(Player& pl, const Call& c, std::string* error) {
  static const char* const kHatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
  // Both are reset before the arguments are looked at, so each pattern command replaces the one
  // before it.
  pl.hatch = -1;
  pl.pattern.clear();
  if (c.args[0] == "off" && c.args.size() == 1) return true;
  if (c.args[0] == "hatch" && c.args.size() == 2) {
    for (LONG i = 0; i < LONG(std::size(kHatches)); ++i)
      if (c.args[1] == kHatches[i]) pl.hatch = i;
    if (pl.hatch < 0) *error = "hatch styles: horizontal, vertical, fdiagonal, bdiagonal, cross, diagcross";
    return pl.hatch >= 0;
  }
  // Only the depth is checked here. The picture is read when a fill or stretch first needs the
  // brush, so a missing file is reported on that line.
  if (c.args.size() == 2 && FormatOfDepth(std::strtol(c.args[1].c_str(), nullptr, 10))) {
    pl.pattern = c.args;
    return true;
  }
  *error = "pattern takes hatch STYLE, SOURCE DEPTH or off";
  return false;
}

// stretch X0 Y0 X1 Y1 SOURCE DEPTH: the picture scaled into the rectangle (mirrored where it runs
// backwards); with a raster operation set, through the brush as well.
bool RunStretch(Player& pl, const Call& c, std::string* error) {
  const Source* o = MakeSource(pl, c.args[4], c.args[5], error);
  if (!o) return false;
  // The edges are passed on unsorted, as their order carries the mirroring.
  RECTL r{pl.X(c.args[0]), pl.Y(c.args[1]), pl.X(c.args[2]), pl.Y(c.args[3])};
  RECTL s{0, 0, o->so->sizlBitmap.cx, o->so->sizlBitmap.cy};
  // Compares the operation in effect, not whether one was set, so an explicit "rop CCCC" takes the
  // plain stretch too.
  if (pl.Rop(0xCCCC) == 0xCCCC) {
    auto stretch = pl.Hook<BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                    RECTL*, RECTL*, POINTL*, ULONG)>(INDEX_DrvStretchBlt);
    BOOL ok = stretch ? stretch(pl.so(), o->so, nullptr, pl.clip, o->xlate, nullptr, nullptr, &r, &s, nullptr,
                                COLORONCOLOR)
                      : FALSE;
    return Declined(pl, ok, "stretched picture", error);
  }
  BRUSHOBJ* brush = MakeBrush(pl, error);
  if (!brush) return false;
  auto stretch = pl.Hook<BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                  RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD)>(INDEX_DrvStretchBltROP);
  // pl.rop can be used directly here: the test above lets only a set operation get this far.
  BOOL ok = stretch ? stretch(pl.so(), o->so, nullptr, pl.clip, o->xlate, nullptr, nullptr, &r, &s, nullptr,
                              COLORONCOLOR, brush, pl.rop)
                    : FALSE;
  kvp::eng::DeleteBrush(brush);
  return Declined(pl, ok, "stretched picture", error);
}

// Every command with its argument counts; numbers are checked where all arguments are numbers.
constexpr size_t kAny = 100000;
// Counts leave out the command word itself. line and polyline share a runner and differ only in
// the upper limit.
const Command kCommands[] = {
    {"units", 1, 1, RunUnits},       {"color", 3, 3, RunColor},   {"width", 1, 1, RunWidth},
    {"style", 0, 16, RunStyle},      {"rop", 1, 1, RunRop},       {"clip", 1, kAny, RunClip},
    {"fill", 4, 4, RunFill},         {"line", 4, 4, RunLine},     {"polyline", 4, kAny, RunLine},
    {"path", 4, kAny, RunPath},      {"bitmap", 4, 4, RunBitmap}, {"copybits", 4, 4, RunCopyBits},
    {"text", 6, kAny, RunText},
    {"stretch", 6, 6, RunStretch},   {"pattern", 1, 2, RunPattern},
};

// The result points into the static table and stays valid; null means an unknown command.
const Command* Find(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// These names must match the table's. A command that takes any word that is not a number cannot be
// listed, or Parse would refuse it.
bool NumbersOnly(const std::string& name) {
  return name == "color" || name == "width" || name == "style" || name == "fill" || name == "line" ||
         name == "polyline";
}

}  // namespace

// Stops at the first bad line. The calls read before it remain in out, so a caller should use the
// script only when this returns true.
bool Parse(const std::string& text, Script* out, std::string* error) {
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before comments and blank lines are dropped, so messages give the line as the file
    // has it.
    ++number;
    // A # ends the line wherever it stands, even inside a word.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    Call call;
    call.line = number;
    if (!(words >> call.command)) continue;
    for (std::string w; words >> w;) call.args.push_back(w);
    const Command* c = Find(call.command);
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (!c) return fail("unknown command '" + kvhost::Shown(call.command) + "'");
    if (call.args.size() < c->minArgs || call.args.size() > c->maxArgs)
      return fail("'" + kvhost::Shown(call.command) + "' takes " + std::to_string(c->minArgs) +
                  (c->maxArgs == c->minArgs ? "" : " or more") + " arguments");
    if (NumbersOnly(call.command))
      for (const std::string& a : call.args)
        if (!IsNumber(a)) return fail("'" + kvhost::Shown(a) + "' is not a number");
    out->calls.push_back(std::move(call));
  }
  return true;
}

// Lists the files through PicturePath, as Decode does, so the names agree with those opened later.
// A picture used twice is listed twice, and the generated pattern is left out.
std::vector<std::string> PictureFiles(const Script& s) {
  std::vector<std::string> files;
  for (const Call& c : s.calls) {
    const std::string* source = nullptr;
    if ((c.command == "bitmap" || c.command == "copybits") && c.args.size() > 2) source = &c.args[2];
    else if (c.command == "stretch" && c.args.size() > 4) source = &c.args[4];
    else if (c.command == "pattern" && c.args.size() == 2 && c.args[0] != "hatch") source = &c.args[0];
    if (source && *source != "pattern") files.push_back(PicturePath(s, *source));
  }
  return files;
}

bool Load(const std::string& path, Script* out, std::string* error) {
  std::string text;
  if (!kvhost::ReadHostFile(path, kvhost::kPageScriptInput, &text, error)) {
    *error = "the page script: " + *error;
    return false;
  }
  size_t slash = path.rfind('/');
  // "/jobs/page.txt" gives "/jobs", and a bare file name gives the current folder.
  out->folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return Parse(text, out, error);
}

// The source stays owned by this object; the pointer must not be used after Clear.
const Source* Sources::Find(const std::string& key) const {
  auto at = byKey_.find(key);
  return at == byKey_.end() ? nullptr : &at->second;
}

// Takes over the handles in source, so the caller must not release its copy. A source already
// under the key is released first, which is why the argument must not be that kept entry itself.
const Source* Sources::Keep(const std::string& key, const Source& source) {
  Source& kept = byKey_[key];
  Release(&kept);
  kept = source;
  return &kept;
}

void Sources::Clear() {
  // The engine objects are released while the map still holds their handles.
  for (auto& [key, source] : byKey_) Release(&source);
  byKey_.clear();
}

// Each run starts with a new Player, so colour, units, clip and the rest never carry over from one
// band to the next; only the pictures and sources in the script do.
bool Play(const Script& script, kvp::eng::Device* dev, POINTL origin, int* declined, std::string* error) {
  Player pl;
  pl.dev = dev;
  pl.script = &script;
  pl.origin = origin;
  kvp::eng::SurfaceInfo info;
  if (kvp::eng::DescribeSurface(dev->surface, &info)) pl.hooks = info.hooks;
  for (const Call& call : script.calls) {
    const Command* c = Find(call.command);
    std::string why;
    // The first failing call ends the page. What earlier calls drew stays on the surface, and the
    // caller's declined count is left untouched.
    if (!c || !c->run(pl, call, &why)) {
      *error = "line " + std::to_string(call.line) + " (" + call.command + "): " + why;
      return false;
    }
  }
  // Added to the caller's number, not stored over it, so the count can run across several bands.
  if (declined) *declined += pl.declined;
  return true;
}

}  // namespace kvhost::page
