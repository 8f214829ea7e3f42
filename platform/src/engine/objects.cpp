// Engine objects: palettes, bitmaps and device surfaces, their association with a device, locking and
// erasing; the engine's code page and local time. Every object lives in one table of live objects, so a
// handle is checked before it is followed.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "../core/object_handles.h"
#include "engine_internal.h"
#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/time.h"

// Creates, describes and deletes palettes and surfaces behind opaque handles, and fills rectangles
// of bitmaps. A create call checks its arguments, allocates a record and trades it for a handle;
// later calls turn the handle back into the record, and a delete takes the handle out of its table
// before freeing the record. One mutex guards both the handle tables and a separate set of live
// pointers. A surface's SURFOBJ sits inside its record and carries the surface's own handle, so
// calls that receive a SURFOBJ can find the record again and confirm that the two belong together.
struct KvPalette {
  ULONG mode = 0;
  std::vector<ULONG> colors;
  FLONG masks[3] = {};
};

struct FreeBits {
  void operator()(BYTE* p) const { std::free(p); }
};

struct KvEngSurface {
  SURFOBJ so{};
  // Bitmaps only. Zeroed by calloc: a large block comes as fresh pages that are zero already, so a
  // surface the caller overwrites in full is not written twice.
  std::unique_ptr<BYTE, FreeBits> bits;
  bool bitmap = false;
  bool banding = false;
  FLONG hooks = 0;
  // EngDeleteSurface refuses while this is above zero, because a lock hands out a pointer into
  // this record.
  int locks = 0;
};

namespace kvp::eng {
namespace {

constexpr LONG kMaxSide = 1 << 20;              // larger surfaces are refused as bad arguments
// The limit also lets the byte count fit the 32-bit cjBits field.
constexpr size_t kMaxBits = size_t(1) << 31;    // and bitmaps above 2 GiB as out of memory

std::mutex& Mu() {
  static std::mutex m;
  return m;
}
// Allocated once and never freed, so it can still be used while static objects are being destroyed
// at exit.
std::unordered_set<const void*>& Live() {
  static auto* s = new std::unordered_set<const void*>();
  return *s;
}
// The caller holds Mu(). The mutex is not recursive, so code that already holds it must use this
// and not IsLive.
bool IsLiveLocked(const void* p) { return p && Live().count(p) != 0; }
// The caller holds Mu(). The enum value is the array index, so a new kind of handle needs a larger
// array here and a larger bound in LiveObjectCount.
ObjectHandles<void>& Handles(HandleTable kind) {
  static auto* tables = new ObjectHandles<void>[3];
  return tables[int(kind)];
}
KvPalette* PaletteLocked(HPALETTE h) {
  return static_cast<KvPalette*>(Handles(HandleTable::kPalette).Find(h));
}

bool SizeOk(SIZEL s) { return s.cx >= 1 && s.cy >= 1 && s.cx <= kMaxSide && s.cy <= kMaxSide; }

}  // namespace

// Zero marks an unknown format, which the create calls turn into a bad-argument error.
ULONG BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

void Register(const void* object) {
  std::lock_guard<std::mutex> g(Mu());
  Live().insert(object);
}
bool Unregister(const void* object) {
  std::lock_guard<std::mutex> g(Mu());
  return Live().erase(object) != 0;
}
bool IsLive(const void* object) {
  std::lock_guard<std::mutex> g(Mu());
  return IsLiveLocked(object);
}

// On a null result the object still belongs to the caller, who must free it.
void* IssueHandle(HandleTable kind, void* object) {
  std::lock_guard<std::mutex> g(Mu());
  return reinterpret_cast<void*>(Handles(kind).Issue(object));
}
void* HandleObject(HandleTable kind, const void* handle) {
  std::lock_guard<std::mutex> g(Mu());
  return Handles(kind).Find(handle);
}
void* TakeHandle(HandleTable kind, const void* handle) {
  std::lock_guard<std::mutex> g(Mu());
  return Handles(kind).Take(handle);
}
KvEngSurface* SurfaceOf(HSURF h) { return static_cast<KvEngSurface*>(HandleObject(HandleTable::kSurface, h)); }

size_t LiveObjectCount() {
  std::lock_guard<std::mutex> g(Mu());
  size_t n = Live().size();
  for (int k = 0; k < 3; ++k) n += Handles(HandleTable(k)).Count();
  return n;
}

// Copies under the lock: EngDeletePalette must take the handle under the same lock before it
// frees, so the record cannot vanish halfway through.
bool DescribePalette(HPALETTE hpal, PaletteInfo* out) {
  std::lock_guard<std::mutex> g(Mu());
  const KvPalette* pal = PaletteLocked(hpal);
  if (!pal || !out) return false;
  out->mode = pal->mode;
  out->colors.assign(pal->colors.begin(), pal->colors.end());
  std::memcpy(out->masks, pal->masks, sizeof(out->masks));
  return true;
}

bool DescribeSurface(HSURF hsurf, SurfaceInfo* out) {
  std::lock_guard<std::mutex> g(Mu());
  const auto* s = static_cast<const KvEngSurface*>(Handles(HandleTable::kSurface).Find(hsurf));
  if (!s || !out) return false;
  out->bitmap = s->bitmap;
  out->banding = s->banding;
  out->hooks = s->hooks;
  out->hdev = s->so.hdev;
  out->locks = s->locks;
  return true;
}

}  // namespace kvp::eng

using kvp::eng::HandleTable;
using kvp::eng::SurfaceOf;

namespace {
// The handle of a new surface, its record naming it; null (the surface deleted) when out of memory.
HSURF EnterSurface(KvEngSurface* s) {
  auto h = static_cast<HSURF>(kvp::eng::IssueHandle(HandleTable::kSurface, s));
  if (!h) {
    delete s;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // EngUnlockSurface and EngEraseSurface get only the SURFOBJ and reach the record through this
  // field.
  s->so.hsurf = h;
  return h;
}
}  // namespace

// Colours are kept only for PAL_INDEXED and masks only for PAL_BITFIELDS; the RGB and BGR modes
// store just the mode.
KVAPI HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                FLONG flBlue) {
  if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (iMode == PAL_INDEXED && (cColors == 0 || cColors > 65536 || !pulColors)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* p = new KvPalette();
  p->mode = iMode;
  if (iMode == PAL_INDEXED) p->colors.assign(pulColors, pulColors + cColors);
  if (iMode == PAL_BITFIELDS) {
    p->masks[0] = flRed;
    p->masks[1] = flGreen;
    p->masks[2] = flBlue;
  }
  auto h = static_cast<HPALETTE>(kvp::eng::IssueHandle(HandleTable::kPalette, p));
  if (!h) {
    delete p;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

KVAPI BOOL EngDeletePalette(HPALETTE hpal) {
  auto* p = static_cast<KvPalette*>(kvp::eng::TakeHandle(HandleTable::kPalette, hpal));
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete p;
  return TRUE;
}

// lWidth is the length of a row in bytes, with 0 asking for rows padded to 4 bytes. The engine
// allocates the pixels itself, so a caller's own pvBits is refused.
KVAPI HBM EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, void* pvBits) {
  ULONG bpp = kvp::eng::BitsPerPixel(iFormat);
  if (!kvp::eng::SizeOk(sizl) || bpp == 0 || pvBits || lWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t minRow = (size_t(sizl.cx) * bpp + 7) / 8;
  // For example, 10 pixels at 1 bit need (10 + 7) / 8 = 2 bytes, while the default row is (10 +
  // 31) / 32 * 4 = 4 bytes.
  size_t row = lWidth ? size_t(lWidth) : (size_t(sizl.cx) * bpp + 31) / 32 * 4;
  if (row < minRow) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t total = row * size_t(sizl.cy);
  if (total > kvp::eng::kMaxBits || row > size_t(INT32_MAX) || kvp::eng::BitmapRefusedForTest(total) ||
      kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto s = std::make_unique<KvEngSurface>();
  s->bits.reset(static_cast<BYTE*>(std::calloc(total ? total : 1, 1)));  // zeroed even with BMF_NOZEROINIT
  if (!s->bits) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->bitmap = true;
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = ULONG(total);
  so.pvBits = s->bits.get();
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = s->bits.get();
    so.lDelta = LONG(row);
    so.fjBitmap = BMF_TOPDOWN;
  } else {
    // Bottom-up: the top row is stored last and lDelta is negative, so pvScan0 + y * lDelta finds
    // row y in either layout. With 4-byte rows and a height of 3, row 0 is at byte 8 and row 2 at
    // byte 0.
    so.pvScan0 = s->bits.get() + row * size_t(sizl.cy - 1);
    so.lDelta = -LONG(row);
  }
  so.iUniq = 1;
  // Ownership passes on here: EnterSurface deletes the record itself if no handle can be issued.
  return EnterSurface(s.release());
}

// No pixel memory is attached and pvScan0 stays null; the compatible format must still be a known
// one.
KVAPI HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (!kvp::eng::SizeOk(sizl) || kvp::eng::BitsPerPixel(iFormatCompat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* s = new KvEngSurface();
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  return EnterSurface(s);
}

// The surface must exist, the device handle must be live and the hooks must lie within HOOK_FLAGS,
// or nothing changes. A second call replaces the earlier association.
KVAPI BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  KvEngSurface* s = SurfaceOf(hsurf);
  if (!s || !kvp::eng::HandleObject(HandleTable::kDevice, hdev) || (flHooks & ~FLONG(HOOK_FLAGS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->so.hdev = hdev;
  s->so.dhpdev = kvp::eng::DeviceDhpdev(hdev);
  s->hooks = flHooks;
  return TRUE;
}

KVAPI BOOL EngMarkBandingSurface(HSURF hsurf) {
  KvEngSurface* s = SurfaceOf(hsurf);
  if (!s || !s->bitmap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->banding = true;
  return TRUE;
}

KVAPI BOOL EngDeleteSurface(HSURF hsurf) {
  KvEngSurface* s = SurfaceOf(hsurf);
  // The lock count is tested before the handle is taken, so a refused delete leaves the handle
  // usable.
  if (!s || s->locks > 0 || !kvp::eng::TakeHandle(HandleTable::kSurface, hsurf)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete s;
  return TRUE;
}

// Locks nest: each successful call adds one and needs its own EngUnlockSurface before the surface
// can be deleted.
KVAPI SURFOBJ* EngLockSurface(HSURF hsurf) {
  KvEngSurface* s = SurfaceOf(hsurf);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++s->locks;
  return &s->so;
}

KVAPI void EngUnlockSurface(SURFOBJ* pso) {
  KvEngSurface* s = pso ? SurfaceOf(pso->hsurf) : nullptr;
  // The address test rejects a copy of the SURFOBJ that merely carries the same handle, and the
  // count test keeps a surplus unlock from going below zero.
  if (s && pso == &s->so && s->locks > 0) --s->locks;
}

KVAPI BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  KvEngSurface* s = pso ? SurfaceOf(pso->hsurf) : nullptr;
  if (!s || !prcl || pso != &s->so || !s->bitmap) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clips the rectangle to the bitmap; right and bottom are exclusive. An empty or reversed
  // rectangle paints nothing yet still succeeds.
  LONG left = std::max<LONG>(prcl->left, 0), top = std::max<LONG>(prcl->top, 0);
  LONG right = std::min<LONG>(prcl->right, pso->sizlBitmap.cx), bottom = std::min<LONG>(prcl->bottom, pso->sizlBitmap.cy);
  ULONG bpp = kvp::eng::BitsPerPixel(pso->iBitmapFormat);
  for (LONG y = top; y < bottom; ++y) {
    // Widened before multiplying, since y * lDelta can exceed 32 bits in a large bitmap and is
    // negative in a bottom-up one.
    BYTE* row = static_cast<BYTE*>(pso->pvScan0) + ptrdiff_t(y) * pso->lDelta;
    for (LONG x = left; x < right; ++x) {
      if (bpp == 1) {
        // The leftmost pixel is the top bit: x = 10 gives byte 1 and bit 0x80 >> 2 = 0x20.
        BYTE bit = BYTE(0x80 >> (x & 7));
        row[x / 8] = (iColor & 1) ? BYTE(row[x / 8] | bit) : BYTE(row[x / 8] & ~bit);
      } else if (bpp == 24) {
        // Low byte first, so colour 0x123456 is stored as 56 34 12.
        row[x * 3] = BYTE(iColor);
        row[x * 3 + 1] = BYTE(iColor >> 8);
        row[x * 3 + 2] = BYTE(iColor >> 16);
      } else {
        size_t bytes = bpp / 8, at = size_t(x) * bytes;
        // Two pixels share a byte, the even x in the high half: x = 5 changes the low half of byte
        // 2. This case must leave before the loop below, where bytes is 0 for this format.
        if (bpp == 4) {
          BYTE nib = BYTE(iColor & 15);
          row[x / 2] = (x & 1) ? BYTE((row[x / 2] & 0xF0) | nib) : BYTE((row[x / 2] & 0x0F) | (nib << 4));
          continue;
        }
        // Covers 8, 16 and 32 bits, low byte first. Writing single bytes also works when a
        // caller's row length leaves pixels unaligned.
        for (size_t b = 0; b < bytes; ++b) row[at + b] = BYTE(iColor >> (8 * b));
      }
    }
  }
  // Marks the contents as changed, so a copy cached under the old value can be recognised as
  // stale.
  ++pso->iUniq;
  return TRUE;
}

// Either pointer may be null when the caller wants only the other code page.
KVAPI void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage) {
  if (OemCodePage) *OemCodePage = USHORT(GetOEMCP());
  if (AnsiCodePage) *AnsiCodePage = USHORT(GetACP());
}

KVAPI void EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
  if (!ptf) return;
  SYSTEMTIME st{};
  // Read once, so that the fields all describe the same instant.
  GetLocalTime(&st);
  ptf->usYear = st.wYear;
  ptf->usMonth = st.wMonth;
  ptf->usDay = st.wDay;
  ptf->usHour = st.wHour;
  ptf->usMinute = st.wMinute;
  ptf->usSecond = st.wSecond;
  ptf->usMilliseconds = st.wMilliseconds;
  ptf->usWeekday = st.wDayOfWeek;
}
