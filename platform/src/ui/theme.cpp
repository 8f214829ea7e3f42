// Visual styles (one theme: the tab control's) and the common controls' version record.
#include "kvplat/theme.h"

#include <mutex>
#include <string>

#include "../core/object_handles.h"
#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "kvplat/window.h"
#include "gdi_internal.h"

namespace {

// The open themes; a handle is valid from OpenThemeData to CloseThemeData.
struct Theme {
  int kind = 0;  // 1: tab
};
std::mutex gLock;
// By handle value: a closed theme's value never names a newer one.
kvp::ObjectHandles<Theme>& Open() {
  static auto* open = new kvp::ObjectHandles<Theme>;
  return *open;
}
bool Valid(HTHEME h) {
  std::lock_guard<std::mutex> lock(gLock);
  return Open().Find(h) != nullptr;
}

// Whether one class of a ";"-separated list names the tab control (no case).
bool NamesTab(LPCWSTR list) {
  std::u16string cls;
  for (const char16_t* p = list;; ++p) {
    if (!*p || *p == u';') {
      while (!cls.empty() && cls.back() == u' ') cls.pop_back();
      size_t s = cls.find_first_not_of(u' ');
      std::u16string name = s == std::u16string::npos ? u"" : cls.substr(s);
      for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
      if (name == u"tab") return true;
      cls.clear();
      if (!*p) return false;
    } else {
      cls.push_back(*p);
    }
  }
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

KVAPI BOOL IsThemeActive(void) { return kvp::ProfileGetInt("Themes", 0) == 1; }

KVAPI HTHEME OpenThemeData(HWND, LPCWSTR classList) {
  if (!classList || !IsThemeActive() || !NamesTab(classList)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto* t = new Theme{1};
  std::lock_guard<std::mutex> lock(gLock);
  auto h = reinterpret_cast<HTHEME>(Open().Issue(t));
  if (!h) {
    delete t;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

KVAPI HRESULT CloseThemeData(HTHEME theme) {
  std::lock_guard<std::mutex> lock(gLock);
  Theme* t = Open().Take(theme);
  if (!t) return E_HANDLE;
  delete t;
  return S_OK;
}

KVAPI HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int, const RECT* rect, const RECT* clip) {
  if (!Valid(theme)) return E_HANDLE;
  if (!dc || !rect) return E_INVALIDARG;
  const RECT r = clip ? kvp::ui::Intersect(*rect, *clip) : *rect;
  if (r.right <= r.left || r.bottom <= r.top) return S_OK;
  if (part != TABP_PANE) {
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    return S_OK;
  }
  // The pane: a grey frame on the rectangle's edges around a light inside.
  Fill(dc, r, 0xA0A0A0);
  const RECT inside = kvp::ui::Intersect(RECT{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1}, r);
  if (inside.right > inside.left && inside.bottom > inside.top) Fill(dc, inside, 0xFCFCFC);
  return S_OK;
}

KVAPI HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (!info || info->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  const bool themed = IsThemeActive();
  info->dwMajorVersion = themed ? 6 : 5;
  info->dwMinorVersion = themed ? 10 : 82;
  info->dwBuildNumber = 0;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}
