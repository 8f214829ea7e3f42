// Visual styles and the common controls' version. The platform draws the classic look unless the system
// profile's "Themes" switch is 1: then visual styles are active, a theme of the tab control opens, and the
// common controls report version 6.10 (5.82 otherwise), the version that draws themed.
#pragma once
#include "kvplat/paint.h"
#include "kvplat/types.h"

typedef void* HTHEME;

#define E_HANDLE ((HRESULT)0x80070006L)

// Parts and states of the tab control's theme.
#define TABP_PANE 9

// Whether visual styles are in use.
KVAPI BOOL IsThemeActive(void);
// The theme of the first class of a ";"-separated list that has one ("Tab" only); NULL while visual
// styles are off or no class has one.
KVAPI HTHEME OpenThemeData(HWND window, LPCWSTR classList);
KVAPI HRESULT CloseThemeData(HTHEME theme);
// Draws a part of the theme into rect, limited to clip when given: the tab pane is a light pane with a
// grey frame; other parts fill with the button face.
KVAPI HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);

// The version record of the common controls (cbSize must be at least its size).
typedef struct {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;
static_assert(sizeof(DLLVERSIONINFO) == 20);
#define DLLVER_PLATFORM_NT 2
KVAPI HRESULT DllGetVersion(DLLVERSIONINFO* info);
