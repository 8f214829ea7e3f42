// Handles of every kind the platform gives out: a closed handle's value names nothing ever again, however
// many objects are made afterwards (an allocator hands a freed object's memory to the next one at once).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kvplat/engine.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/icm.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/spooler.h"
#include "kvplat/sync.h"
#include "kvtest/temp_root.h"

namespace {

// Runs one check over a table of handle kinds, each row pairing a function that makes an object
// with one that closes it. The loop closes one object, makes 64 more of the same kind while
// keeping them open, and compares every new value with the closed one. It then closes the old
// value a second time, which must fail, and last closes the live handles. Openers return null on
// failure and closers return true on success, so the loop treats all kinds alike.
struct Kind {
  const char* name;
  std::function<void*()> open;
  std::function<bool(void*)> close;
};

// Builds a buffer of zeros, 16 bytes longer than the ICC header, with only the "acsp" signature
// filled in. The test needs no more than this for the open to succeed.
std::vector<BYTE> ProfileBytes() {
  std::vector<BYTE> bytes(ICC_HEADER_BYTES + 16, 0);
  std::memcpy(bytes.data() + ICC_SIGNATURE_OFFSET, "acsp", 4);
  return bytes;
}

TEST(HandleReuse, ClosedHandleStaysInvalidAfterManyOpens) {
  kvtest::TempRoot root;
  std::vector<BYTE> bytes = ProfileBytes();
  PROFILE record{PROFILE_MEMBUFFER, bytes.data(), DWORD(bytes.size())};
  // Stays open through the whole loop because the transform row needs a live profile for every
  // object it makes.
  HPROFILE profile = OpenColorProfileW(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(profile, nullptr);
  LOGCOLORSPACEW space{};
  space.lcsSignature = LCS_SIGNATURE;
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  LOGFONTW font{};
  font.lfHeight = -12;
  ULONG colors[2] = {0, 0xFFFFFF};

  // Several openers capture the records above by reference, so those locals have to outlive the
  // table.
  const Kind kinds[] = {
      {"printer (server)",
       []() -> void* {
         PRINTER_DEFAULTSW def{nullptr, nullptr, SERVER_ACCESS_ENUMERATE};
         HANDLE h = nullptr;
         // The result comes back through a pointer beside a BOOL; folding both into one value
         // gives the null-on-failure form the loop expects.
         return OpenPrinterW(nullptr, &h, &def) ? h : nullptr;
       },
       [](void* h) { return ClosePrinter(h) != FALSE; }},
      {"colour profile",
       [&]() -> void* { return OpenColorProfileW(&record, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING); },
       [](void* h) { return CloseColorProfile(h) != FALSE; }},
      {"colour transform", [&]() -> void* { return CreateColorTransformW(&space, profile, nullptr, 0); },
       [](void* h) { return DeleteColorTransform(h) != FALSE; }},
      {"engine palette", [&]() -> void* { return EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0); },
       [](void* h) { return EngDeletePalette(static_cast<HPALETTE>(h)) != FALSE; }},
      {"engine bitmap", []() -> void* { return EngCreateBitmap(SIZEL{8, 8}, 0, BMF_24BPP, 0, nullptr); },
       [](void* h) { return EngDeleteSurface(static_cast<HSURF>(h)) != FALSE; }},
      {"memory DC", []() -> void* { return CreateCompatibleDC(nullptr); },
       [](void* h) { return DeleteDC(static_cast<HDC>(h)) != FALSE; }},
      {"brush", []() -> void* { return CreateSolidBrush(0x123456); },
       [](void* h) { return DeleteObject(h) != FALSE; }},
      {"pen", []() -> void* { return CreatePen(PS_SOLID, 1, 0); }, [](void* h) { return DeleteObject(h) != FALSE; }},
      {"region", []() -> void* { return CreateRectRgn(0, 0, 4, 4); },
       [](void* h) { return DeleteObject(h) != FALSE; }},
      {"bitmap", []() -> void* { return CreateBitmap(4, 4, 1, 32, nullptr); },
       [](void* h) { return DeleteObject(h) != FALSE; }},
      {"font", [&]() -> void* { return CreateFontIndirectW(&font); },
       [](void* h) { return DeleteObject(h) != FALSE; }},
      {"property sheet page", [&]() -> void* { return CreatePropertySheetPageW(&page); },
       [](void* h) { return DestroyPropertySheetPage(static_cast<HPROPSHEETPAGE>(h)) != FALSE; }},
      {"event", []() -> void* { return CreateEventW(nullptr, TRUE, FALSE, nullptr); },
       [](void* h) { return CloseHandle(h) != FALSE; }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    void* closed = k.open();
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(k.close(closed));
    // New objects, all kept open: the first takes the freed memory of the closed one.
    std::vector<void*> later;
    // Holding all 64 open at once keeps their values from being recycled among themselves, so a
    // reuse that comes only after several opens still shows.
    for (int i = 0; i < 64; ++i) {
      void* h = k.open();
      ASSERT_NE(h, nullptr);
      EXPECT_NE(h, closed) << "a new handle has the closed one's value";
      later.push_back(h);
    }
    SetLastError(0);
    // This must run while the new objects are live: if one of them had taken the old value, the
    // close would succeed here.
    EXPECT_FALSE(k.close(closed)) << "the closed value names an object again";
    // Each close succeeding shows that the stale close above took none of them down.
    for (void* h : later) EXPECT_TRUE(k.close(h)) << "a live handle was closed through the stale value";
  }
  // Closed last, after the transforms made from it are gone.
  EXPECT_TRUE(CloseColorProfile(profile));
}

}  // namespace
