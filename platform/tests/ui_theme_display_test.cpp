// Visual styles, the common controls' version and the 8-bit display, each switched by the system profile.
#include <gtest/gtest.h>

#include "kvplat/module.h"
#include "kvplat/paint.h"
#include "kvplat/sysinfo.h"
#include "kvplat/theme.h"
#include "kvplat/window.h"
#include "kvtest/canvas.h"
#include "kvtest/temp_root.h"

namespace {

using kvtest::Canvas;

// Sets a profile switch of a machine root of the test's own for the switch's length.
class Switch {
 public:
  Switch(const char* key, const char* value) : key_(key) { EXPECT_EQ(kvp::ProfileSet(key, value), 0u); }
  ~Switch() { kvp::ProfileSet(key_, ""); }

 private:
  kvtest::TempRoot root_;
  const char* key_;
};

// The functions as a caller finds them: by name in the libraries the system provides.
template <typename Fn>
Fn Find(const char16_t* library, const char* name) {
  HMODULE m = LoadLibraryW(library);
  return m ? reinterpret_cast<Fn>(GetProcAddress(m, name)) : nullptr;
}

TEST(UiTheme, ThemesAndTheControlsVersionFollowTheSwitch) {
  auto version = Find<HRESULT (*)(DLLVERSIONINFO*)>(u"comctl32.dll", "DllGetVersion");
  ASSERT_NE(version, nullptr);
  ASSERT_NE((Find<BOOL (*)()>(u"UxTheme.DLL", "IsThemeActive")), nullptr);
  struct Case {
    const char* themes;
    BOOL active;
    DWORD major, minor;
    bool opens;
  } cases[] = {{"", FALSE, 5, 82, false}, {"0", FALSE, 5, 82, false}, {"1", TRUE, 6, 10, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.themes);
    Switch s("Themes", k.themes);
    EXPECT_EQ(IsThemeActive(), k.active);
    DLLVERSIONINFO v{sizeof v, 0, 0, 0, 0};
    EXPECT_EQ(version(&v), S_OK);
    EXPECT_EQ(v.dwMajorVersion, k.major);
    EXPECT_EQ(v.dwMinorVersion, k.minor);
    HTHEME t = OpenThemeData(nullptr, u"Window; tab");
    EXPECT_EQ(t != nullptr, k.opens);
    if (t) {
      EXPECT_EQ(CloseThemeData(t), S_OK);
    }
  }
  DLLVERSIONINFO small{8, 0, 0, 0, 0};
  EXPECT_EQ(version(&small), E_INVALIDARG);
  EXPECT_EQ(version(nullptr), E_INVALIDARG);
}

TEST(UiTheme, TheTabPaneIsDrawnWithinItsClip) {
  Switch s("Themes", "1");
  EXPECT_EQ(OpenThemeData(nullptr, u"Button"), nullptr);
  HTHEME t = OpenThemeData(nullptr, u"Tab");
  ASSERT_NE(t, nullptr);
  Canvas c(40, 40, RGB(1, 2, 3));
  RECT pane{0, 0, 40, 40}, clip{10, 10, 30, 30};
  EXPECT_EQ(DrawThemeBackground(t, c.dc, TABP_PANE, 0, &pane, &clip), S_OK);
  EXPECT_EQ(c.At(20, 20), RGB(252, 252, 252));
  EXPECT_EQ(c.At(5, 5), RGB(1, 2, 3)) << "outside the clip";
  EXPECT_EQ(DrawThemeBackground(t, c.dc, TABP_PANE, 0, &pane, nullptr), S_OK);
  EXPECT_EQ(c.At(0, 0), RGB(160, 160, 160));  // the frame
  EXPECT_EQ(DrawThemeBackground(t, c.dc, TABP_PANE, 0, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(CloseThemeData(t), S_OK);
  EXPECT_EQ(CloseThemeData(t), E_HANDLE) << "a closed theme is no handle";
  EXPECT_EQ(DrawThemeBackground(t, c.dc, TABP_PANE, 0, &pane, nullptr), E_HANDLE);
}

// "DisplayBits" 8: the display reports a palette device whose nearest colours are those of the system
// palette; memory DCs and everything drawn stay as they are.
TEST(UiTheme, AnEightBitDisplayAnswersFromItsPalette) {
  struct Case {
    const char* bits;
    int depth;
    bool palette;
    COLORREF nearest;  // of 0xFF3333
  } cases[] = {{"", 32, false, 0xFF3333}, {"8", 8, true, 0xFF4040}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bits);
    Switch s("DisplayBits", k.bits);
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), k.depth);
    EXPECT_EQ((GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE) != 0, k.palette);
    EXPECT_EQ(GetDeviceCaps(display, SIZEPALETTE), k.palette ? 256 : 0);
    EXPECT_EQ(GetNearestColor(display, 0xFF3333), k.nearest);
    EXPECT_EQ(GetNearestColor(display, RGB(0, 0, 0x80)), RGB(0, 0, 0x80)) << "a static colour is exact";
    Canvas memory(4, 4);
    EXPECT_EQ(GetNearestColor(memory.dc, 0xFF3333), 0xFF3333u);
    EXPECT_EQ(GetDeviceCaps(memory.dc, RASTERCAPS) & RC_PALETTE, 0);
    DeleteDC(display);
  }
}

}  // namespace
