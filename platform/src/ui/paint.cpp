// Drawing surfaces for windows: device contexts onto memory pictures, solid brushes of the desktop's
// colours, text in the platform's font through FreeType, DIB pictures and icons, window frames, pictures
// of whole window trees and PNG files.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"
#include "kvplat/error_words.h"
#include "../profile/store_file.h"

namespace kvp::ui {
namespace {

// Draws windows into 0x00RRGGBB pixel surfaces and saves the result as PNG. DrawWindow fills a
// Surface and hands it to Render, which sends the window its paint messages and then recurses into
// the visible children. While a window is being painted its Frame lies on top of the Frames stack,
// and RenderTarget reads surface, origin and clip from there, so it answers only for that window.
// The drawing helpers take a device context and do nothing when it is not known. DibPixel is the
// shared decoder behind the bitmap and icon drawing, and WritePng encodes a finished Picture.
const COLORREF kSysColours[31] = {
    RGB(200, 200, 200), RGB(0, 78, 152),    RGB(0, 84, 153),    RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240)};

}  // namespace

// Returns one pixel as 0x00RRGGBB. The colour table is expected directly after the header, at
// biSize bytes, and depths of 8 bits or less are looked up in it. Nothing here checks x, y or the
// table's length, so the caller must keep them within the picture. An unlisted depth gives 0.
uint32_t DibPixel(const BITMAPINFOHEADER* info, const BYTE* bits, DWORD stride, WORD bpp, bool topDown, LONG rows, int x, int y) {
  // DIB rows usually run bottom-up: with 10 rows, y 0 is the stored row 9.
  const BYTE* row = bits + size_t(topDown ? y : rows - 1 - y) * stride;
  auto colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + info->biSize);
  auto pal = [&](unsigned i) {
    const RGBQUAD& q = colours[i];
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
  };
  switch (bpp) {
    // The leftmost pixel sits in the highest bit: x 10 is byte 1, shifted right by 5.
    case 1: return pal((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return pal((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return pal(row[x]);
    case 16: {
      unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
      // Each five-bit channel is stretched to eight bits, so 31 becomes 255 and 16 becomes 131.
      return (uint32_t(((v >> 10) & 31) * 255 / 31) << 16) | (uint32_t(((v >> 5) & 31) * 255 / 31) << 8) | ((v & 31) * 255 / 31);
    }
    case 24: return (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
    case 32: return (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
  }
  return 0;
}

namespace {

// ---- renders in progress ------------------------------------------------------------------------------------

struct Frame {
  HWND h;
  Surface* s;
  // Both origins are positions on the surface: the window's top left corner, and that of its
  // client area.
  POINT winOrigin, clientOrigin;
  RECT winClip, clientClip;
};
// Allocated once and kept for the life of the process, so no destructor runs at exit.
std::vector<Frame>& Frames() {
  static auto* v = new std::vector<Frame>;
  return *v;
}

// Paints one window and then its subtree. Here o is the window's corner on the surface and clip
// the area its parent lets it touch. The handlers may destroy the window, hence the looks at
// w->dead after the messages.
void Render(Window* w, Surface* s, POINT o, RECT clip) {
  Pin pin(w);
  LONG ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  RECT winClip = Intersect(clip, RECT{o.x, o.y, o.x + ww, o.y + wh});
  RECT ins = ClientInsets(w);
  RECT cr = ClientRect(w);
  POINT co{o.x + ins.left, o.y + ins.top};
  // Children are later given this rectangle as their clip, so nothing below this window can draw
  // outside its client area.
  RECT clientClip = Intersect(winClip, RECT{co.x, co.y, co.x + cr.right, co.y + cr.bottom});
  Frames().push_back(Frame{w->h, s, o, co, winClip, clientClip});
  Send(w, WM_NCPAINT, 1, 0);
  if (!w->dead) {
    HDC dc = MakeDc(w->h, s, co, clientClip);
    Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    FreeDc(dc);
  }
  if (!w->dead) Send(w, WM_PAINT, 0, 0);
  // Popped before the children are drawn, as each child pushes a Frame of its own. Every push
  // needs this pop, or RenderTarget would go on answering for a finished window.
  Frames().pop_back();
  if (w->dead) return;
  // The children are walked from the back of the list, so the first one in it is drawn last and
  // ends on top.
  std::vector<Window*> kids(w->children.rbegin(), w->children.rend());
  std::vector<HWND> hs;
  // Handles are kept instead of pointers because painting one child may destroy another; Peek
  // looks each one up again just before use.
  for (Window* k : kids) hs.push_back(k->h);
  for (HWND h : hs) {
    Window* k = Peek(h);
    if (!k || !(k->style & WS_VISIBLE)) continue;
    // A child's rect is relative to the parent's client area, so the client origin is added to get
    // its place on the surface.
    Render(k, s, POINT{co.x + k->rect.left, co.y + k->rect.top}, clientClip);
  }
}

}  // namespace

COLORREF SysColor(int index) { return index >= 0 && index < 31 ? kSysColours[index] : 0; }

// Gives the surface, origin and clip for painting hwnd, for the entire window or for its client
// area only. When hwnd is not the window being rendered at this moment it returns false and leaves
// the outputs untouched.
bool RenderTarget(HWND hwnd, bool whole, Surface** surface, POINT* origin, RECT* clip) {
  if (Frames().empty() || Frames().back().h != hwnd) return false;
  const Frame& f = Frames().back();
  *surface = f.s;
  *origin = whole ? f.winOrigin : f.clientOrigin;
  *clip = whole ? f.winClip : f.clientClip;
  return true;
}

void FillSolid(HDC dc, RECT r, COLORREF c) {
  if (KvDc* d = Dc(dc)) FillOnSurface(d, r, Px(c));
}

// Draws two nested rings, each one pixel wide. Sunken puts the dark colours at the top left and
// the light ones at the bottom right; raised is the reverse.
void Edge3d(HDC dc, RECT r, bool sunken) {
  COLORREF outerTL = SysColor(sunken ? COLOR_BTNSHADOW : COLOR_3DLIGHT), innerTL = SysColor(sunken ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
  COLORREF outerBR = SysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW), innerBR = SysColor(sunken ? COLOR_3DLIGHT : COLOR_BTNSHADOW);
  auto box = [&](RECT q, COLORREF tl, COLORREF br) {
    FillSolid(dc, RECT{q.left, q.top, q.right, q.top + 1}, tl);
    FillSolid(dc, RECT{q.left, q.top, q.left + 1, q.bottom}, tl);
    // Bottom and right come after top and left, so the top right and bottom left corner pixels
    // take the br colour.
    FillSolid(dc, RECT{q.left, q.bottom - 1, q.right, q.bottom}, br);
    FillSolid(dc, RECT{q.right - 1, q.top, q.right, q.bottom}, br);
  };
  box(r, outerTL, outerBR);
  box(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerTL, innerBR);
}

// Borrows the context's text colour and background mode and puts both back afterwards, so the
// caller's settings survive. The rectangle is a copy, which DrawTextW may change freely.
void DrawTextIn(HDC dc, std::u16string_view text, RECT r, UINT format, COLORREF colour) {
  KvDc* d = Dc(dc);
  if (!d) return;
  COLORREF old = d->text;
  int mode = d->bkMode;
  d->text = colour;
  d->bkMode = TRANSPARENT;
  std::u16string t(text);
  DrawTextW(dc, t.c_str(), int(t.size()), &r, format);
  d->text = old;
  d->bkMode = mode;
}

void DrawBitmapAt(HDC dc, HBITMAP bitmap, int x, int y) {
  KvDc* d = Dc(dc);
  BitmapDesc b;
  // DrawMemBitmap gets the first try; the pixel loop below runs only if it declines and the bitmap
  // can be described as a DIB.
  if (!d || DrawMemBitmap(dc, bitmap, x, y) || !BitmapDescribe(bitmap, &b)) return;
  for (int row = 0; row < b.height; ++row)
    for (int col = 0; col < b.width; ++col)
      PutPixel(d, x + col, y + row, DibPixel(b.info, b.bits, b.stride, b.bitsPerPixel, b.topDown, b.height, col, row));
}

// Draws the non-client part from the outside edge to the client area, in window coordinates. The
// left inset also serves as the right and bottom border width. With no left inset nothing is
// drawn, not even a caption.
void PaintFrame(Window* w, HDC dc) {
  RECT ins = ClientInsets(w);
  LONG ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  RECT all{0, 0, ww, wh};
  int border = int(ins.left);
  if (border == 0) return;
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    // The client edge takes the innermost two pixels. With an inset of 5 it covers columns 3 and
    // 4, and 3 pixels remain for the outer border.
    Edge3d(dc, RECT{all.left + border - 2, all.top + ins.top - 2, all.right - border + 2, all.bottom - border + 2}, true);
    border -= 2;
  }
  if (border >= 3) {
    FillSolid(dc, RECT{0, 0, ww, border}, SysColor(COLOR_BTNFACE));
    FillSolid(dc, RECT{0, 0, border, wh}, SysColor(COLOR_BTNFACE));
    FillSolid(dc, RECT{0, wh - border, ww, wh}, SysColor(COLOR_BTNFACE));
    FillSolid(dc, RECT{ww - border, 0, ww, wh}, SysColor(COLOR_BTNFACE));
    Edge3d(dc, all, false);
  } else if (border >= 1) {
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &all, frame);
  }
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a plain non-zero test would also
  // match a window with only a border.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int cap = GetSystemMetrics(SM_CYCAPTION);
    RECT c{border, border, ww - border, border + cap};
    FillSolid(dc, c, SysColor(COLOR_ACTIVECAPTION));
    c.left += 5;
    DrawTextIn(dc, w->text, c, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, SysColor(COLOR_CAPTIONTEXT));
  }
}

// Renders a window with its children and the visible pop-ups it owns directly; pop-ups owned by
// those pop-ups are not collected. Only a top-level window gets this overlay. A missing window, a
// null out or a side outside 1 to 8192 pixels gives false.
bool DrawWindow(HWND hwnd, Picture* out) {
  Window* w = FromHandle(hwnd);
  if (!w || !out) return false;
  Surface s;
  s.width = int(w->rect.right - w->rect.left);
  s.height = int(w->rect.bottom - w->rect.top);
  if (s.width <= 0 || s.height <= 0 || s.width > 8192 || s.height > 8192) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Pixels that no handler paints keep the button face colour.
  s.px.assign(size_t(s.width) * size_t(s.height), Px(SysColor(COLOR_BTNFACE)));
  // The visible pop-ups it owns lie over it on the screen (hints, for one), the topmost last. Each is
  // drawn first, as the screen showed it when the picture was asked for: drawing the owner may close it.
  struct Over {
    Surface s;
    POINT at;
  };
  std::vector<Over> overs;
  if (!(w->style & WS_CHILD)) {
    std::vector<HWND> owned;
    for (Window* k : Desktop()->children)
      if (k != w && k->owner == w->h && (k->style & WS_VISIBLE) && !k->dead) owned.push_back(k->h);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      Window* k = Peek(*it);
      if (!k) continue;
      Over o;
      o.s.width = int(k->rect.right - k->rect.left);
      o.s.height = int(k->rect.bottom - k->rect.top);
      // A pop-up of unusable size is left out and does not fail the whole picture.
      if (o.s.width <= 0 || o.s.height <= 0 || o.s.width > 8192 || o.s.height > 8192) continue;
      o.s.px.assign(size_t(o.s.width) * size_t(o.s.height), Px(SysColor(COLOR_BTNFACE)));
      // Both rects share the same coordinates, so the difference is the place within the picture:
      // a pop-up at 130 over a window at 100 lands at 30.
      o.at = POINT{k->rect.left - w->rect.left, k->rect.top - w->rect.top};
      Render(k, &o.s, POINT{0, 0}, RECT{0, 0, o.s.width, o.s.height});
      overs.push_back(std::move(o));
    }
  }
  // Painting the pop-ups ran program code, which may have destroyed the window, so it is looked up
  // again.
  if (!(w = Peek(hwnd))) return false;
  Render(w, &s, POINT{0, 0}, RECT{0, 0, s.width, s.height});
  for (const Over& o : overs)
    for (int y = 0; y < o.s.height; ++y)
      for (int x = 0; x < o.s.width; ++x) {
        LONG tx = o.at.x + x, ty = o.at.y + y;
        // A pop-up may stick out on any side; only the part over the window is copied, replacing
        // what lies beneath without blending.
        if (tx >= 0 && ty >= 0 && tx < s.width && ty < s.height)
          s.px[size_t(ty) * size_t(s.width) + size_t(tx)] = o.s.px[size_t(y) * size_t(o.s.width) + size_t(x)];
      }
  out->width = s.width;
  out->height = s.height;
  out->pixels = std::move(s.px);
  return true;
}

bool WritePng(const Picture& picture, const std::string& hostPath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The pixel count must match the size exactly, since the loops below read each position.
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
    return fail("empty or inconsistent picture");
  // Encoded in memory first, then put in place as a whole: a failed or killed write leaves the old file.
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t(picture.width) * 3);
  // libpng reports errors by jumping back to this setjmp, which skips destructors. Keep objects
  // that need one, such as bytes and row, declared above this line.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("the PNG writer failed");
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint32_t p = picture.At(x, y);
      // The top byte of the pixel is dropped; the file holds red, green and blue only.
      row[size_t(x) * 3] = png_byte(p >> 16);
      row[size_t(x) * 3 + 1] = png_byte(p >> 8);
      row[size_t(x) * 3 + 2] = png_byte(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  const DWORD written = store::WriteFileAtomic(hostPath, bytes);
  if (written == ERROR_SUCCESS) return true;
  if (written == ERROR_PATH_NOT_FOUND) return fail("the folder does not exist");
  // The one table of causes, which names a folder, pipe or link that stands where the picture goes.
  const std::string words = ErrorCauseText(written);
  return fail(!words.empty() ? words : "cannot write the file");
}

}  // namespace kvp::ui

using namespace kvp;
using namespace kvp::ui;

// Draws an icon whose image holds header, colour table, colour rows and then a one-bit mask, both
// sets of rows bottom-up. Transparency comes from the mask alone, also at 32 bits per pixel.
KVAPI BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  KvDc* d = Dc(hdc);
  IconDesc ic;
  if (!d || !IconDescribe(icon, &ic)) return FALSE;
  if (!ic.image) return TRUE;  // a predefined icon has no picture of its own
  auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(ic.image);
  LONG rows = ic.height;
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which takes 8 words
  // or 32 bytes.
  DWORD stride = DWORD(((ic.width * ic.bitsPerPixel + 31) / 32) * 4);
  DWORD maskStride = DWORD(((ic.width + 31) / 32) * 4);
  // A biClrUsed of zero stands for the full table, 16 entries at 4 bits; deeper pictures then have
  // none.
  size_t colours = info->biClrUsed ? info->biClrUsed : (ic.bitsPerPixel <= 8 ? (1u << ic.bitsPerPixel) : 0);
  const BYTE* bits = ic.image + info->biSize + colours * 4;
  const BYTE* mask = bits + size_t(stride) * size_t(rows);
  // The mask comes last, so checking its end against the image size covers the colour rows too,
  // before any pixel is read.
  if (size_t(mask - ic.image) + size_t(maskStride) * size_t(rows) > ic.imageSize) return FALSE;
  for (LONG r = 0; r < rows; ++r)
    for (LONG c = 0; c < ic.width; ++c) {
      const BYTE* mrow = mask + size_t(rows - 1 - r) * maskStride;
      if ((mrow[c / 8] >> (7 - c % 8)) & 1) continue;  // transparent
      PutPixel(d, x + int(c), y + int(r), DibPixel(info, bits, stride, ic.bitsPerPixel, false, rows, int(c), int(r)));
    }
  return TRUE;
}

