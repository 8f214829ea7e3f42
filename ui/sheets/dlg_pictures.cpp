// Loading, composing and colouring the pictures of the sheets.
#include "sheets/dlg_pictures.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "config/resource_strings.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/kept.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/theme.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_draw.h"
#include "ui_paths.h"

namespace {

// DlgPictureLibraryOf takes the first range that holds the id, bounds included, and stops at the
// row whose low bound is 0. Id 6228 is in the resource library, 6229 in the picture library, and
// 5000 in neither. A range added after the closing row would not be found.
constexpr PICTURE_RANGE kRanges[DLG_PICTURE_RANGES + 1] = {
    {8213, 10000, DLG_PICTURES_PICTURE}, {6001, 6228, DLG_PICTURES_RESOURCE}, {6239, 6400, DLG_PICTURES_RESOURCE},
    {7955, 7972, DLG_PICTURES_RESOURCE}, {7983, 7999, DLG_PICTURES_RESOURCE}, {8101, 8169, DLG_PICTURES_RESOURCE},
    {8184, 8212, DLG_PICTURES_RESOURCE}, {6229, 6238, DLG_PICTURES_PICTURE},  {6401, 7954, DLG_PICTURES_PICTURE},
    {7973, 7982, DLG_PICTURES_PICTURE},  {8000, 8100, DLG_PICTURES_PICTURE},  {8170, 8183, DLG_PICTURES_PICTURE},
    {0, 0, DLG_PICTURES_NONE},
};

// The middle of the balance scale, at which DlgAdjustColourBy hands a colour back unchanged.
constexpr LONG kNeutral = 50;
constexpr LONG kMaxSide = 16384;
// 33,554,432 pixels: 16384 x 2048 just passes. At 32 bits a pixel that is 128 MiB, so the byte
// count still fits the DWORD fields it is stored in.
constexpr int64_t kMaxPixels = int64_t(1) << 25;
constexpr DWORD kReadChunk = 16384;

// Gives the sheet's picture state, filling in its defaults on first use; null without a context or
// its work area, which callers have to check.
SHEET_PICTURE* State(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  SHEET_PICTURE& p = ctx->work->sheet.picture;
  if (!p.ready) {
    for (LONG& b : p.balance) b = kNeutral;
    p.background = GetSysColor(COLOR_BTNFACE);
    p.ready = 1;
  }
  return &p;
}

HMODULE LibraryOf(SETTING_CONTEXT* ctx, DWORD id) {
  switch (DlgPictureLibraryOf(id)) {
    case DLG_PICTURES_RESOURCE:
      return CfgLoadResourceDll(ctx);
    case DLG_PICTURES_PICTURE:
      return DlgLoadPictureLibrary(ctx);
    default:
      return nullptr;
  }
}

// A packed DIB of a resource, checked to hold its header, colour table and pixels.
struct PackedDib {
  // The pointers lead into the bytes handed to ReadPackedDib and last no longer than those do.
  const BITMAPINFOHEADER* header = nullptr;
  const RGBQUAD* colours = nullptr;
  // 0 for pictures of more than 8 bits a pixel, which have no table to recolour.
  int colourCount = 0;
  const BYTE* bits = nullptr;
  size_t bitsBytes = 0;
};

bool ReadPackedDib(const void* data, DWORD bytes, PackedDib* out) {
  if (!data || bytes < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // Copied out first, so the fields can be read whatever the alignment of the data.
  std::memcpy(&h, data, sizeof h);
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  // A biClrUsed of 0 means the full table: 16 colours at 4 bits, 256 at 8.
  int colours = h.biBitCount <= 8 ? (h.biClrUsed ? int(h.biClrUsed) : 1 << h.biBitCount) : 0;
  if (h.biBitCount <= 8 && colours > (1 << h.biBitCount)) return false;
  uint64_t table = uint64_t(colours) * sizeof(RGBQUAD);
  // A negative height marks a DIB stored top row first. Widening to 64 bits before the negation
  // keeps the smallest LONG from overflowing.
  uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  // Rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, which take 8 bytes.
  uint64_t stride = ((uint64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // The size of compressed rows cannot be worked out from the dimensions, so it comes from the
  // header; a compressed picture that gives 0 there is refused below.
  uint64_t pixels = h.biCompression == 0 ? stride * rows : h.biSizeImage;
  if (sizeof h + table + pixels > bytes || pixels == 0) return false;
  out->header = static_cast<const BITMAPINFOHEADER*>(data);
  out->colours = reinterpret_cast<const RGBQUAD*>(static_cast<const BYTE*>(data) + sizeof h);
  out->colourCount = colours;
  out->bits = static_cast<const BYTE*>(data) + sizeof h + table;
  out->bitsBytes = size_t(pixels);
  return true;
}

COLORREF QuadColour(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
// A COLORREF holds red in its lowest byte and an RGBQUAD stores blue first, so colours are
// converted by component and not copied as a number.
RGBQUAD ColourQuad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// The key colour of a picture: a 4-bit picture's first stored pixel (its bottom-left one), else 0x3300CC.
COLORREF KeyColour(const PackedDib& dib, HDC sourceDc) {
  if (!dib.header || dib.header->biBitCount != 4) return DLG_PIC_KEY_COLOUR;
  // In run-length data the first byte is a count and not a pixel, so the corner is read from the
  // bitmap, which the caller must have selected into `sourceDc`.
  if (dib.header->biCompression != 0) {
    LONG h = dib.header->biHeight < 0 ? -dib.header->biHeight : dib.header->biHeight;
    return sourceDc ? GetPixel(sourceDc, 0, h - 1) : DLG_PIC_KEY_COLOUR;
  }
  // At 4 bits the high half of a byte is the left pixel: a first byte of 0x7F gives index 7. The
  // index is checked because a table may hold fewer than 16 colours.
  int index = dib.bits[0] >> 4;
  return index < dib.colourCount ? QuadColour(dib.colours[index]) : DLG_PIC_KEY_COLOUR;
}

// The picture redrawn through a colour table in which `map` replaces every colour.
template <class Map>
HBITMAP Recoloured(const PackedDib& dib, Map&& map) {
  // Just the table is rewritten; the pixels keep their indexes, so one pass over at most 256
  // entries recolours the whole picture. The caller owns the bitmap returned.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + size_t(dib.colourCount) * sizeof(RGBQUAD));
  std::memcpy(info.data(), dib.header, sizeof(BITMAPINFOHEADER));
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  for (int i = 0; i < dib.colourCount; ++i) table[i] = ColourQuad(map(QuadColour(dib.colours[i])));
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  HBITMAP b = CreateDIBitmap(display, &bi->bmiHeader, CBM_INIT, dib.bits, bi, DIB_RGB_COLORS);
  DeleteDC(display);
  return b;
}

// A picture ready to paint. There is no destructor, so whoever calls LoadSource with success must
// delete `bitmap`.
struct Source {
  HBITMAP bitmap = nullptr;
  // Pictures by id: the resource's bytes, copied out of the library (which the context may give back
  // whenever it takes its library again: one whose file or recorded reads changed is let go, and a pointer
  // into it would then point at nothing), and the DIB read from them.
  std::vector<BYTE> bytes;
  // Points into `bytes`, so that vector must not be refilled or resized while this is in use. It
  // stays empty for files, named pictures and the overlay, which are therefore painted without a
  // key colour.
  PackedDib dib;
  bool file = false;
  LONG width = 0, height = 0;
};

// Tells four kinds of picture apart: id 0 is the overlay bitmap waiting in the state, another id a
// library resource, a string with a colon in second place a file path such as C:\\a.bmp, and other
// strings a resource name. On false there is no bitmap left to delete.
bool LoadSource(SETTING_CONTEXT* ctx, LPCWSTR picture, Source* s) {
  if (IS_INTRESOURCE(picture)) {
    DWORD id = DWORD(reinterpret_cast<ULONG_PTR>(picture));
    SHEET_PICTURE* p = State(ctx);
    if (id == 0) {
      if (!p || !p->overlay) return false;
      s->bitmap = static_cast<HBITMAP>(p->overlay);
      // Ownership moves to the caller, which deletes the bitmap after painting. The overlay can
      // thus be painted once; a second try finds none.
      p->overlay = nullptr;
    } else {
      // The DIB and the bitmap from one taking of the library.
      HMODULE lib = LibraryOf(ctx, id);
      HRSRC r = lib ? FindResourceW(lib, MAKEINTRESOURCEW(id), RT_BITMAP) : nullptr;
      HGLOBAL g = r ? LoadResource(lib, r) : nullptr;
      const BYTE* data = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
      if (!data) return false;
      s->bytes.assign(data, data + SizeofResource(lib, r));
      // Checked before LoadBitmapW, so a refused DIB leaves no bitmap behind.
      if (!ReadPackedDib(s->bytes.data(), DWORD(s->bytes.size()), &s->dib)) return false;
      s->bitmap = LoadBitmapW(lib, MAKEINTRESOURCEW(id));
    }
  } else if (picture[0] && picture[1] == u':') {
    s->bitmap = DlgLoadBmpFile(picture, &s->width, &s->height);
    s->file = true;
  } else {
    s->bitmap = DlgLoadPictureByName(ctx, picture);
  }
  if (!s->bitmap) return false;
  BITMAP bm{};
  if (!GetObjectW(s->bitmap, sizeof bm, &bm)) {
    DeleteObject(s->bitmap);
    s->bitmap = nullptr;
    return false;
  }
  // The size is taken from the bitmap itself for all four kinds, so the painters need not care
  // where it came from.
  s->width = bm.bmWidth;
  s->height = bm.bmHeight;
  return true;
}

// The buffer of an open composition, made on the first picture from the target's area.
HDC BufferFor(SETTING_CONTEXT* ctx, HDC target, RECT* area, LONG minWidth, LONG minHeight) {
  SHEET_PICTURE* p = State(ctx);
  // With no composition open the painters draw straight on the target, and `area` keeps its
  // coordinates.
  if (!p || !p->armed) return target;
  if (!p->bufferDc) {
    LONG w = area->right - area->left, h = area->bottom - area->top;
    // A picture painted at its own size may be larger than the control; the buffer grows to hold
    // it whole and is scaled when shown.
    if (w < minWidth) w = minWidth;
    if (h < minHeight) h = minHeight;
    HDC dc = CreateCompatibleDC(target);
    // Made compatible with the target and not with `dc`: a fresh memory DC holds a monochrome
    // bitmap and would give a monochrome buffer.
    HBITMAP b = dc ? CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1) : nullptr;
    if (!b) {
      if (dc) DeleteDC(dc);
      // Without a buffer the painting goes on directly. Callers compare the returned DC with the
      // target to learn whether their coordinates have to move.
      return target;
    }
    // Kept so that DlgEndPicture can select it back, which GDI needs before the buffer bitmap can
    // be deleted.
    p->bufferPrevious = SelectObject(dc, b);
    // The buffer starts with what the target shows, so transparent parts keep the existing
    // picture.
    BitBlt(dc, 0, 0, w, h, target, area->left, area->top, SRCCOPY);
    p->bufferDc = dc;
  }
  *area = RECT{0, 0, area->right - area->left, area->bottom - area->top};
  // By now `area` has been moved to the origin: (10, 20, 110, 90) has become (0, 0, 100, 70).
  return static_cast<HDC>(p->bufferDc);
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

bool GreyRendering(SETTING_CONTEXT* ctx) {
  return ctx && ctx->store && StgGetOptionValue(ctx, sid::rdmMachineTypeColor, nullptr) == 0;
}

// A picture at its own size at (0, 0), the buffer to be stretched to the control when shown. Its
// colours go through the colour balance when asked; transparent, its key pixels keep what is below.
void PaintOwnSize(SETTING_CONTEXT* ctx, HDC dc, Source& s, bool adjust, bool transparent) {
  if (SHEET_PICTURE* p = State(ctx)) {
    // From here on the composition is measured in this picture's pixels: DlgPaintPicture places
    // later pictures in that size, and DlgEndPicture stretches it to the control.
    p->stretch = 1;
    p->width = s.width;
    p->height = s.height;
  }
  HDC src = CreateCompatibleDC(dc);
  if (!src) return;
  HGDIOBJ old = SelectObject(src, s.bitmap);
  // Recolouring and the key colour both need a colour table; a picture without one is copied as it
  // is.
  const bool indexed = s.dib.header && s.dib.header->biBitCount <= 8 && !s.file;
  if (!indexed) {
    BitBlt(dc, 0, 0, s.width, s.height, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    return;
  }
  // Read while the picture is still selected, since KeyColour may have to ask the DC for a pixel.
  const COLORREF key = KeyColour(s.dib, src);
  SelectObject(src, old);
  const int grey = GreyRendering(ctx) ? 1 : 0;
  auto colourOf = [&](COLORREF c) { return adjust ? DlgAdjustColour(ctx, c, grey) : c; };
  // Takes over the bitmap given to it and deletes it after drawing; a null one is skipped.
  auto blit = [&](HBITMAP b, DWORD rop) {
    if (!b) return;
    HGDIOBJ o = SelectObject(src, b);
    BitBlt(dc, 0, 0, s.width, s.height, src, 0, 0, rop);
    SelectObject(src, o);
    DeleteObject(b);
  };
  // Two passes make the transparency. The AND mask is white at key pixels, which keeps what is
  // below, and black elsewhere. The OR pass then adds black, which changes nothing, at key pixels
  // and the picture's colour on the blackened rest. The key is compared before the balance is
  // applied, as an adjusted colour would no longer match it.
  if (transparent) {
    blit(Recoloured(s.dib, [&](COLORREF c) { return c == key ? COLORREF(0xFFFFFF) : COLORREF(0); }), SRCAND);
    blit(Recoloured(s.dib, [&](COLORREF c) { return c == key ? COLORREF(0) : colourOf(c); }), SRCPAINT);
  } else {
    blit(Recoloured(s.dib, colourOf), SRCCOPY);
  }
  DeleteDC(src);
}

}  // namespace

const PICTURE_RANGE* DlgGetPictureRanges() { return kRanges; }

DLG_PICTURE_LIBRARY DlgPictureLibraryOf(DWORD id) {
  for (const PICTURE_RANGE* r = kRanges; r->low; ++r)
    if (id >= r->low && id <= r->high) return DLG_PICTURE_LIBRARY(r->library);
  return DLG_PICTURES_NONE;
}

// Gives an index into DlgGetPictureLayout, or -1 when the picture has no row. The scan relies on
// the table's closing row with id 0.
int DlgFindPictureLayout(WORD id) {
  if (!id) return -1;
  const PICTURE_LAYOUT_ROW* rows = DlgGetPictureLayout();
  for (int i = 0; rows[i].id; ++i)
    if (rows[i].id == id) return i;
  return -1;
}

// The library is loaded at the first need and kept in the context, so callers must not free it;
// DlgReleaseLibraryParts does. A failed load is not remembered and is tried again at the next
// call.
HMODULE DlgLoadPictureLibrary(SETTING_CONTEXT* ctx) {
  if (!ctx) return nullptr;
  if (!ctx->pictureLib) {
    const WCHAR* path = UiGetPictureDllPath(ctx);
    if (path && path[0]) ctx->pictureLib = LoadLibraryW(path);
  }
  return ctx->pictureLib;
}

// The bitmap belongs to the caller, who deletes it.
HBITMAP DlgLoadPictureBitmap(SETTING_CONTEXT* ctx, DWORD id) {
  HMODULE lib = LibraryOf(ctx, id);
  return lib ? LoadBitmapW(lib, MAKEINTRESOURCEW(id)) : nullptr;
}

// The pointer leads into the loaded library, so it is not freed and ends with the library.
// LoadSource copies the bytes for that reason.
const void* DlgFindPictureResource(SETTING_CONTEXT* ctx, DWORD id, DWORD* bytes) {
  if (bytes) *bytes = 0;
  HMODULE lib = LibraryOf(ctx, id);
  HRSRC r = lib ? FindResourceW(lib, MAKEINTRESOURCEW(id), RT_BITMAP) : nullptr;
  HGLOBAL g = r ? LoadResource(lib, r) : nullptr;
  if (!g) return nullptr;
  if (bytes) *bytes = SizeofResource(lib, r);
  return LockResource(g);
}

// Reads the size from the resource's header without creating a bitmap. A missing or refused
// picture gives 0 x 0, which DlgComposeControlPicture tests before using it.
SIZE DlgGetPictureSize(SETTING_CONTEXT* ctx, DWORD id) {
  DWORD bytes = 0;
  const void* data = DlgFindPictureResource(ctx, id, &bytes);
  PackedDib dib;
  if (!ReadPackedDib(data, bytes, &dib)) return SIZE{0, 0};
  const LONG height = dib.header->biHeight;
  return SIZE{dib.header->biWidth, height < 0 ? -height : height};
}

HBITMAP DlgLoadPictureByName(SETTING_CONTEXT* ctx, const WCHAR* name) {
  HMODULE lib = name ? DlgLoadPictureLibrary(ctx) : nullptr;
  return lib ? LoadBitmapW(lib, name) : nullptr;
}

HBITMAP DlgLoadBmpFile(const WCHAR* path, LONG* width, LONG* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  HANDLE file = nullptr;
  if (!path || !CfgOpenBmpFile(path, &file)) return nullptr;
  HBITMAP result = nullptr;
  HGLOBAL block = nullptr;
  LARGE_INTEGER size{};
  std::vector<BYTE> info;
  // A loop that runs once: each failed check breaks out to the shared clean-up, which frees the
  // block and closes the file.
  do {
    if (!GetFileSizeEx(file, &size)) break;
    BITMAPINFOHEADER h{};
    DWORD done = 0;
    // The 14 bytes skipped are the BITMAPFILEHEADER in front of the info header.
    if (SetFilePointer(file, 14, nullptr, FILE_BEGIN) != 14 || !ReadFile(file, &h, sizeof h, &done, nullptr) ||
        done != sizeof h)
      break;
    // The header comes from a file the user chose: nothing of it is trusted until it fits the file.
    const WORD bits = h.biBitCount;
    if (h.biSize != sizeof h || h.biCompression != 0 || h.biPlanes != 1) break;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) break;
    // Heights below zero are refused here, unlike in ReadPackedDib, so the multiplication works on
    // positive sides of at most 16384.
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > kMaxSide || h.biHeight > kMaxSide ||
        int64_t(h.biWidth) * h.biHeight > kMaxPixels)
      break;
    // Four bytes for each possible colour: 4 << 8 is 1024 bytes for an 8-bit picture.
    const uint64_t table = bits <= 8 ? uint64_t(4) << bits : 0;
    const uint64_t stride = ((uint64_t(h.biWidth) * bits + 31) / 32) * 4;
    const uint64_t pixels = stride * uint64_t(h.biHeight);
    // Checked before anything is allocated. A 100 x 50 picture at 24 bits has rows of 300 bytes
    // and 15000 in all, so the file must hold at least 15054 bytes.
    if (14 + sizeof h + table + pixels > uint64_t(size.QuadPart)) break;
    // Set before the pixels are read, so a later failure can return null with a size filled in;
    // the bitmap is the result to test.
    if (width) *width = h.biWidth;
    if (height) *height = h.biHeight;
    info.resize(sizeof h + size_t(table));
    // The computed size replaces the file's own figure, so the header agrees with the block read
    // below.
    h.biSizeImage = DWORD(pixels);
    std::memcpy(info.data(), &h, sizeof h);
    if (table && (!ReadFile(file, info.data() + sizeof h, DWORD(table), &done, nullptr) || done != table)) break;
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(pixels));
    BYTE* data = block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (!data) break;
    uint64_t read = 0;
    while (read < pixels) {
      DWORD want = DWORD(pixels - read < kReadChunk ? pixels - read : kReadChunk);
      // A read that fails or reaches the end of the file leaves `read` short of `pixels`, and no
      // bitmap is made from a partial picture.
      if (!ReadFile(file, data + read, want, &done, nullptr) || done == 0) break;
      read += done;
    }
    if (read == pixels) {
      HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
      auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
      result = CreateDIBitmap(display, &bi->bmiHeader, CBM_INIT, data, bi, DIB_RGB_COLORS);
      if (display) DeleteDC(display);
    }
    GlobalUnlock(block);
  } while (false);
  if (block) GlobalFree(block);
  CloseHandle(file);
  return result;
}

// Opens a composition: until DlgEndPicture the painters draw into a buffer, which BufferFor makes
// at the first picture. The old handles are forgotten here and not freed, so an open composition
// has to be ended before the next begins.
void DlgBeginPicture(SETTING_CONTEXT* ctx) {
  SHEET_PICTURE* p = State(ctx);
  if (!p) return;
  p->armed = 1;
  p->bufferDc = nullptr;
  p->bufferPrevious = nullptr;
  p->stretch = 0;
  p->width = p->height = 0;
}

// Shows the buffer in one blit and frees it. `rect` goes before the window's client area when both
// are given. When neither is given the composition stays open.
void DlgEndPicture(SETTING_CONTEXT* ctx, HWND window, const RECT* rect) {
  SHEET_PICTURE* p = State(ctx);
  if (!p || (!window && !rect) || !p->armed) return;
  p->armed = 0;
  RECT target{};
  if (rect) target = *rect;
  else GetClientRect(window, &target);
  HDC buffer = static_cast<HDC>(p->bufferDc);
  if (buffer) {
    if (HDC dc = CtlGetPaintDc(ctx, window)) {
      LONG w = target.right - target.left, h = target.bottom - target.top;
      // After PaintOwnSize the buffer is in the base picture's pixels and must be scaled to the
      // target; otherwise it already has the target's size.
      if (p->stretch) StretchBlt(dc, target.left, target.top, w, h, buffer, 0, 0, p->width, p->height, SRCCOPY);
      else BitBlt(dc, target.left, target.top, w, h, buffer, 0, 0, SRCCOPY);
      CtlReleasePaintDc(ctx, window, dc);
    }
    // The buffer's bitmap comes out of the DC before it is deleted, because GDI does not delete a
    // selected bitmap.
    HGDIOBJ b = SelectObject(buffer, p->bufferPrevious);
    DeleteObject(b);
    DeleteDC(buffer);
  }
  p->stretch = 0;
  p->bufferDc = nullptr;
  p->bufferPrevious = nullptr;
}

// Paints a control's picture as its layout row says: finds the anchor point, paints the row's
// underlay if it has one, then the picture itself, adjusted or plain.
void DlgComposeControlPicture(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, HWND window,
                              const RECT* rect, DWORD pictureId, DWORD flags, int themeOff) {
  SHEET_PICTURE* p = State(ctx);
  if (!p) return;
  // Kept because a row of mode 3 replaces the background for this one picture; the last line puts
  // it back.
  const DWORD background = p->background;
  RECT area{};
  if (window) GetClientRect(window, &area);
  else if (rect) {
    area = *rect;
    flags |= DLG_PIC_X_CENTRE | DLG_PIC_Y_CENTRE;
  }
  LONG x = area.left, y = area.top;
  int row = DlgFindPictureLayout(WORD(pictureId));
  const PICTURE_LAYOUT_ROW* layout = row >= 0 ? &DlgGetPictureLayout()[row] : nullptr;
  if (layout) {
    flags |= layout->flags;
    x += layout->x;
    y += layout->y;
  }
  if (flags & DLG_PIC_FILL) {
    // A filling picture is measured by its own size and not the control's; DlgEndPicture later
    // scales the result.
    if (const SIZE size = DlgGetPictureSize(ctx, pictureId); size.cx > 0) area = RECT{0, 0, size.cx, size.cy};
  }
  const LONG w = area.right - area.left, h = area.bottom - area.top;
  // This is half of the alignment; DlgPaintPicture takes off the picture's size once it is loaded.
  // For a 60 wide picture centred in a 200 wide area, x is 100 here and 70 there.
  if (flags & DLG_PIC_X_RIGHT) x += w;
  if (flags & DLG_PIC_X_CENTRE) x += w / 2;
  if (flags & DLG_PIC_Y_CENTRE) y += h / 2;
  if (flags & DLG_PIC_Y_BOTTOM) y += h;
  HDC dc = CtlGetPaintDc(ctx, window);
  if (!dc) return;
  DWORD own = flags;
  if (layout && layout->mode == 3) p->background = layout->background;
  if (layout && layout->underlay) {
    // With the underlay flag the underlay is ANDed in and the picture goes over that content by
    // its key colour. Without it MERGEPAINT ORs in the inverted underlay, so its black pixels turn
    // the target white and its white ones leave it alone; ANDing the picture then sets its colours
    // on the white.
    if (flags & DLG_PIC_UNDERLAY) {
      DlgPaintPicture(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(layout->underlay), flags | DLG_PIC_AND,
                      themeOff);
      own = flags | DLG_PIC_OVER_CONTENT;
    } else {
      DlgPaintPicture(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(layout->underlay),
                      flags | DLG_PIC_MERGEPAINT, themeOff);
      own = DLG_PIC_AND | DLG_PIC_OVER_CONTENT;
    }
  }
  // The request holds for one picture: it is cleared before painting, so the next picture is
  // painted the normal way.
  if (p->adjusted) {
    p->adjusted = 0;
    DlgPaintAdjustedPicture(ctx, dc, &area, x, y, pictureId, own);
  } else {
    DlgPaintPicture(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(pictureId), own, themeOff);
  }
  CtlReleasePaintDc(ctx, window, dc);
  p->background = background;
}

namespace {

// The themed background behind a picture's transparent parts: the tab pane of the page, drawn into `work`
// (whose origin lies at `origin` of the control's client area). Only on an open page that is no modal
// dialog, with visual styles on, common controls of version 6 or later, the theme not switched off by the
// caller, and the page's background the button face. False when any of these fails (nothing drawn).
bool PaintThemedBackground(DIALOG_DESC* page, CONTROL_DESC* control, HDC work, LONG w, LONG h, POINT origin,
                           COLORREF background, int themeOff) {
  if (themeOff || !page || !page->window || page->modalOpen || !control || !control->window) return false;
  if (background != GetSysColor(COLOR_BTNFACE)) return false;
  // The theme functions are looked up at run time, so a system lacking them gets the plain
  // background and not a load failure.
  HMODULE ux = LoadLibraryW(u"UxTheme.DLL");
  if (!ux) return false;
  using OpenFn = HTHEME (*)(HWND, LPCWSTR);
  using CloseFn = HRESULT (*)(HTHEME);
  using DrawFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  using ActiveFn = BOOL (*)();
  auto open = reinterpret_cast<OpenFn>(GetProcAddress(ux, "OpenThemeData"));
  auto close = reinterpret_cast<CloseFn>(GetProcAddress(ux, "CloseThemeData"));
  auto draw = reinterpret_cast<DrawFn>(GetProcAddress(ux, "DrawThemeBackground"));
  auto active = reinterpret_cast<ActiveFn>(GetProcAddress(ux, "IsThemeActive"));
  bool drawn = false;
  // Version 600 stands for 6.0, as DlgGetCommonControlsVersion counts it.
  if (open && close && draw && active && active() == 1 && DlgGetCommonControlsVersion() >= 600) {
    HWND pageWindow = static_cast<HWND>(page->window);
    if (HTHEME theme = open(pageWindow, u"Tab")) {
      // The page's client area in the work bitmap's coordinates, clipped to the bitmap.
      RECT pane{};
      GetClientRect(pageWindow, &pane);
      // The pane is drawn at the page's full size and cut to the bitmap, so the part seen behind
      // the picture lines up with the page around it.
      MapWindowPoints(pageWindow, static_cast<HWND>(control->window), reinterpret_cast<POINT*>(&pane), 2);
      pane.left -= origin.x, pane.right -= origin.x;
      pane.top -= origin.y, pane.bottom -= origin.y;
      RECT clip{0, 0, w, h};
      drawn = draw(theme, work, TABP_PANE, 0, &pane, &clip) == S_OK;
      close(theme);
    }
  }
  FreeLibrary(ux);
  return drawn;
}

}  // namespace

// Paints one picture into the area, or into the buffer of an open composition. It takes the
// alignment off the anchor, builds the result in a work bitmap and copies that back in one step.
// The loaded bitmap is deleted on each way out after LoadSource.
void DlgPaintPicture(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, HDC target, const RECT* areaIn,
                     int x, int y, LPCWSTR picture, DWORD flags, int themeOff) {
  if (!target || !areaIn) return;
  Source s;
  if (!LoadSource(ctx, picture, &s)) return;
  SHEET_PICTURE* p = State(ctx);
  RECT area = *areaIn;
  if (IS_INTRESOURCE(picture) && !picture) {
    // The overlay bitmap goes centred at the area's centre.
    flags |= DLG_PIC_X_CENTRE | DLG_PIC_Y_CENTRE;
    x = (area.left + area.right) / 2;
    y = (area.top + area.bottom) / 2;
  }
  const bool fill = (flags & DLG_PIC_FILL) != 0;
  const LONG left0 = area.left, top0 = area.top;
  HDC dc = BufferFor(ctx, target, &area, fill ? s.width : 0, fill ? s.height : 0);
  // The buffer's origin is the area's corner, so the anchor is moved by the same amount. Direct
  // drawing keeps the target's coordinates.
  if (dc != target) {
    x -= left0;
    y -= top0;
  }
  // A file is stretched to the area; a library picture is painted at its own size through the
  // colour balance, with no transparency.
  if (fill) {
    if (s.file) {
      HDC src = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(src, s.bitmap);
      StretchBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, src, 0, 0, s.width,
                 s.height, SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
    } else {
      PaintOwnSize(ctx, dc, s, true, false);
    }
    DeleteObject(s.bitmap);
    return;
  }
  // A base picture painted at its own size sets the scale, so this picture is clipped to that size
  // and not the control's.
  if (p && p->stretch) {
    area.right = area.left + p->width;
    area.bottom = area.top + p->height;
  }
  if (flags & DLG_PIC_X_RIGHT) x -= s.width;
  if (flags & DLG_PIC_X_CENTRE) x -= s.width / 2;
  if (flags & DLG_PIC_Y_BOTTOM) y -= s.height;
  if (flags & DLG_PIC_Y_CENTRE) y -= s.height / 2;
  const LONG aw = area.right - area.left, ah = area.bottom - area.top;
  if (aw <= 0 || ah <= 0) {
    DeleteObject(s.bitmap);
    return;
  }
  // The work bitmap: the area's size, the picture at (x, y) relative to it.
  HDC work = CreateCompatibleDC(dc);
  HBITMAP workBitmap = work ? CreateCompatibleBitmap(dc, aw, ah) : nullptr;
  HDC src = CreateCompatibleDC(dc);
  if (!work || !workBitmap || !src) {
    if (workBitmap) DeleteObject(workBitmap);
    if (work) DeleteDC(work);
    if (src) DeleteDC(src);
    DeleteObject(s.bitmap);
    return;
  }
  HGDIOBJ oldWork = SelectObject(work, workBitmap);
  const LONG px = x - area.left, py = y - area.top;
  HBITMAP drawn = s.bitmap;
  HBITMAP keyed = nullptr;
  // These kinds work without a key colour: the work bitmap starts as a copy of the target and the
  // picture is combined with it directly.
  const bool plain = s.file || (flags & (DLG_PIC_COPY | DLG_PIC_UNDERLAY | DLG_PIC_AND | DLG_PIC_MERGEPAINT));
  if (plain) {
    BitBlt(work, 0, 0, aw, ah, dc, area.left, area.top, SRCCOPY);
  } else {
    // The picture is ORed in at the end, so black is the neutral ground for one that has no colour
    // table.
    PatBlt(work, 0, 0, aw, ah, BLACKNESS);
    if (s.dib.header && s.dib.header->biBitCount <= 8) {
      HGDIOBJ old = SelectObject(src, s.bitmap);
      const COLORREF key = KeyColour(s.dib, src);
      SelectObject(src, old);
      // The picture with its key pixels black, to be ORed over what the key pixels show.
      keyed = Recoloured(s.dib, [&](COLORREF c) { return c == key ? COLORREF(0) : c; });
      if (keyed) drawn = keyed;
      // The background a key pixel shows: the one DlgComposeControlPicture may have set for this
      // picture, else the button face.
      const COLORREF background = p ? p->background : GetSysColor(COLOR_BTNFACE);
      const bool overContent = (flags & DLG_PIC_OVER_CONTENT) != 0;
      // Where the picture is opaque the work bitmap turns black; elsewhere it shows the target or the
      // background colour.
      const bool themed = !overContent && PaintThemedBackground(page, control, work, aw, ah, POINT{left0, top0},
                                                                 background, themeOff);
      HBITMAP mask = Recoloured(s.dib, [&](COLORREF c) {
        return c == key ? (overContent || themed ? COLORREF(0xFFFFFF) : background) : COLORREF(0);
      });
      if (overContent) BitBlt(work, 0, 0, aw, ah, dc, area.left, area.top, SRCCOPY);
      else if (!themed) FillSolid(work, RECT{0, 0, aw, ah}, background);
      // The mask leaves black where the picture is opaque, so the OR below brings in its colours
      // unmixed. At key pixels, white keeps the content or theme, and the background colour ANDed
      // with itself stays the same.
      if (mask) {
        old = SelectObject(src, mask);
        BitBlt(work, px, py, s.width, s.height, src, 0, 0, SRCAND);
        SelectObject(src, old);
        DeleteObject(mask);
      }
    }
  }
  // ORing is the default and relies on the key pixels having been made black. When several flags
  // are set, copy goes before AND, and AND before MERGEPAINT.
  DWORD rop = SRCPAINT;
  if (flags & DLG_PIC_COPY) rop = SRCCOPY;
  else if (flags & DLG_PIC_AND) rop = SRCAND;
  else if (flags & DLG_PIC_MERGEPAINT) rop = MERGEPAINT;
  HGDIOBJ oldSrc = SelectObject(src, drawn);
  BitBlt(work, px, py, s.width, s.height, src, 0, 0, rop);
  SelectObject(src, oldSrc);
  // The finished area goes to the target at once, so the half-drawn steps do not show; parts of
  // the picture outside the area are cut off.
  BitBlt(dc, area.left, area.top, aw, ah, work, 0, 0, SRCCOPY);
  SelectObject(work, oldWork);
  DeleteObject(workBitmap);
  DeleteDC(work);
  DeleteDC(src);
  if (keyed) DeleteObject(keyed);
  DeleteObject(s.bitmap);
}

// Paints the picture at (0, 0) of the buffer or target with its key pixels transparent; the
// position arguments are ignored. Its colours go through the balance just when the fill flag is
// set, and flags of 0 draw nothing.
void DlgPaintAdjustedPicture(SETTING_CONTEXT* ctx, HDC target, const RECT* areaIn, int, int, DWORD pictureId,
                             DWORD flags) {
  if (!flags || !target || !areaIn) return;
  Source s;
  if (!LoadSource(ctx, MAKEINTRESOURCEW(pictureId), &s)) return;
  RECT area = *areaIn;
  HDC dc = BufferFor(ctx, target, &area, s.width, s.height);
  PaintOwnSize(ctx, dc, s, (flags & DLG_PIC_FILL) != 0, true);
  DeleteObject(s.bitmap);
}

// Applies six settings with a neutral value of 50: the first bends the luminance, the second sets
// the contrast, the third the strength of the colours, and the last three are added to red, green
// and blue. The order matters, as contrast works on the result of the others.
COLORREF DlgAdjustColourBy(const LONG balance[6], COLORREF colour, int grey) {
  // The contrast is kept around 100 and not 0: at b = 100 the formula further down multiplies by
  // 256/256 and adds 0.
  LONG a = balance[0] - 50, b = balance[1] + 50, c = balance[2] - 50;
  LONG d = balance[3] - 50, e = balance[4] - 50, f = balance[5] - 50;
  if (!grey && a == 0 && b == 100 && !c && !d && !e && !f) return colour;
  LONG R = GetRValue(colour), G = GetGValue(colour), B = GetBValue(colour);
  LONG Y = (30 * R + 59 * G + 11 * B) / 100;
  // Two straight lines that leave 0 and 255 in place and move the middle by k. With k = 30, 64
  // becomes 79, 128 becomes 158 and 192 becomes 206; k = 0 changes nothing.
  auto curve = [](LONG v, LONG k) { return v > 128 ? ((128 - k) * v + 255 * k) / 128 : (k + 128) * v / 128; };
  if (a || c) {
    // The colour is split into luminance and its red and blue differences, so brightness and
    // colour strength can change apart. Green is rebuilt from the same 30, 59 and 11 weights that
    // made Y.
    LONG Cr = R - Y, Cb = B - Y;
    if (a) Y = curve(Y, 3 * a / 2);
    if (c) {
      Cr = curve(Cr, 3 * c / 2);
      Cb = curve(Cb, 3 * c / 2);
    }
    R = Y + Cr;
    G = Y - 30 * Cr / 59 - 11 * Cb / 59;
    B = Y + Cb;
    if (R < 0) R = 0;
    if (G < 0) G = 0;
    if (B < 0) B = 0;
  }
  // Grey takes the luminance already bent above; the three colour shifts are left out, while the
  // contrast still applies.
  if (grey) R = G = B = Y;
  else {
    R += d;
    G += e;
    B += f;
  }
  // The contrast turns about 128: at b = 150, 128 gives 178 - 50 = 128, while 200 gives 278 - 50 =
  // 228. Results outside 0-255 are cut off at the end.
  if (b != 100) {
    R = (2 * b + 56) * R / 256 + 100 - b;
    G = (2 * b + 56) * G / 256 + 100 - b;
    B = (2 * b + 56) * B / 256 + 100 - b;
  }
  auto clamp = [](LONG v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  return RGB(clamp(R), clamp(G), clamp(B));
}

COLORREF DlgAdjustColour(SETTING_CONTEXT* ctx, COLORREF colour, int grey) {
  SHEET_PICTURE* p = State(ctx);
  static constexpr LONG kNeutralSet[6] = {50, 50, 50, 50, 50, 50};
  return DlgAdjustColourBy(p ? p->balance : kNeutralSet, colour, grey);
}

namespace {
// Whether the display is a palette display, kept with the record of what the test of it read (the
// machine's display switches): a display switched since is tested again. The palette's entries are the
// sheets' own.
std::mutex gPaletteLock;
// -1 while unknown, else 0 or 1. This, the read record and the palette entries are used under
// gPaletteLock, which DlgIsPaletteDisplay takes before calling PaletteDisplay.
int gPaletteDisplay = -1;
kvp::ReadRecord gPaletteRead;
PALETTEENTRY gPalette[256];

int PaletteDisplay() {
  if (gPaletteDisplay >= 0 && gPaletteRead.Reuse()) return gPaletteDisplay;
  // Started before the display is opened, so that what the test reads goes into the record.
  kvp::Recording recording;
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // A display that can show the colour exactly gives it back unchanged; a different nearest colour
  // is taken as the sign of a palette.
  const int palette = display && GetNearestColor(display, 0xFF3333) != 0xFF3333 ? 1 : 0;
  if (display) DeleteDC(display);
  kvp::ReadRecord read = recording.Finish();
  // A result whose reads cannot be kept is still returned, but -1 makes the next call test again.
  gPaletteDisplay = read.Keepable() ? palette : -1;
  gPaletteRead = std::move(read);
  return palette;
}
}  // namespace

// Three calls in one. Without a DC it tells whether the display has a palette; with an index of 0
// or more it stores that entry; with a negative index it selects and realises a palette of the
// stored entries. The last returns the palette selected before, so the caller can select it back.
INT_PTR DlgIsPaletteDisplay(HDC dc, int index, COLORREF colour) {
  std::lock_guard<std::mutex> lock(gPaletteLock);
  const int paletteDisplay = PaletteDisplay();
  if (!dc) return paletteDisplay;
  if (!paletteDisplay) return 0;
  if (index >= 0) {
    if (index < 256) gPalette[index] = PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
    return 0;
  }
  // LOGPALETTE already contains one entry, so 255 more make room for 256.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  std::memcpy(lp->palPalEntry, gPalette, sizeof gPalette);
  HPALETTE palette = CreatePalette(lp);
  if (!palette) return 0;
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  return reinterpret_cast<INT_PTR>(previous);
}

int DlgGetCommonControlsVersion() {
  HMODULE lib = LoadLibraryW(u"comctl32.dll");
  if (!lib) return 0;
  int version = 0;
  // Called through the entry point's own declared type, with the version record the controls fill in.
  if (auto fn = reinterpret_cast<decltype(&DllGetVersion)>(GetProcAddress(lib, "DllGetVersion"))) {
    DLLVERSIONINFO v{};
    v.cbSize = sizeof v;
    // Major times 100 plus minor: 5.82 gives 582 and 6.0 gives 600. If the version cannot be read
    // the result stays 0, which counts as too old for themes.
    if (fn(&v) == 0) version = int(v.dwMajorVersion * 100 + v.dwMinorVersion);
  }
  FreeLibrary(lib);
  return version;
}

void DlgDrawIcon(SETTING_CONTEXT* ctx, HDC dc, int x, int y, DWORD iconId) {
  if (!ctx || !dc) return;
  HMODULE lib = CfgLoadResourceDll(ctx);
  if (!lib) return;
  // LoadIconW gives a shared icon, so it is not destroyed after drawing.
  if (HICON icon = LoadIconW(lib, MAKEINTRESOURCEW(iconId & 0xFFFF))) DrawIcon(dc, x, y, icon);
}

void DlgDrawValueIcon(SETTING_CONTEXT* ctx, HWND window, DWORD iconId) {
  if (!window) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  DlgDrawIcon(ctx, dc, 0, 0, iconId);
  ReleaseDC(window, dc);
}

// Gives back the brushes, an overlay that was not painted, and the picture library. Each handle is
// cleared, so a second call does nothing more, and DlgLoadPictureLibrary loads the library again
// when needed. Pointers from DlgFindPictureResource into that library must not be used afterwards.
void DlgReleaseLibraryParts(SETTING_CONTEXT* ctx) {
  if (!ctx) return;
  if (ctx->work) {
    SHEET_WORK& s = ctx->work->sheet;
    for (void*& b : s.brushes) {
      if (b) DeleteObject(static_cast<HGDIOBJ>(b));
      b = nullptr;
    }
    if (s.picture.overlay) DeleteObject(static_cast<HGDIOBJ>(s.picture.overlay));
    s.picture.overlay = nullptr;
  }
  if (ctx->pictureLib) FreeLibrary(ctx->pictureLib);
  ctx->pictureLib = nullptr;
}
