// The clipboard: the text is kept wide; a CF_TEXT request converts it in the active code page into a
// block the clipboard owns until the text changes.
#include "kvplat/error_words.h"
#include "kvplat/clipboard.h"

#include <cstring>
#include <string>

#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/heap.h"
#include "kvplat/text.h"
#include "ui_internal.h"

namespace {

struct ClipboardState {
  std::u16string text;
  bool hasText = false;
  bool open = false;
  HWND owner = nullptr;
  HGLOBAL ansi = nullptr;  // the CF_TEXT block last handed out
  HGLOBAL wide = nullptr;  // the CF_UNICODETEXT block last handed out
  bool failOpen = false;
};

ClipboardState& State() {
  static auto* s = new ClipboardState;
  return *s;
}

void DropBlocks(ClipboardState& s) {
  if (s.ansi) GlobalFree(s.ansi);
  if (s.wide) GlobalFree(s.wide);
  s.ansi = s.wide = nullptr;
}

// Fixed blocks: the handle is the data's address, so a block the clipboard still holds at exit stays
// reachable from its state instead of counting as lost.
HGLOBAL BlockOf(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, size);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return h;
}

}  // namespace

namespace kvp::test {
void FailOpenClipboard(bool on) { State().failOpen = on; }
}  // namespace kvp::test

namespace kvp::ui {
// The edits reach the text without opening the clipboard, as the window core's own controls.
void SetClipboardText(std::u16string_view text) {
  ClipboardState& s = State();
  DropBlocks(s);
  s.text = std::u16string(text);
  s.hasText = true;
}
std::u16string ClipboardText() { return State().hasText ? State().text : std::u16string(); }
}  // namespace kvp::ui

KVAPI BOOL OpenClipboard(HWND owner) {
  ClipboardState& s = State();
  if (s.failOpen || s.open) {
    SetLastError(kvp::AccessDenied());
    return FALSE;
  }
  s.open = true;
  s.owner = owner;
  return TRUE;
}

KVAPI BOOL CloseClipboard(void) {
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  s.open = false;
  s.owner = nullptr;
  return TRUE;
}

KVAPI BOOL EmptyClipboard(void) {
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  DropBlocks(s);
  s.text.clear();
  s.hasText = false;
  return TRUE;
}

KVAPI HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = State();
  if (!s.open || !s.hasText) return nullptr;
  if (format == CF_UNICODETEXT) {
    if (!s.wide) s.wide = BlockOf(s.text.c_str(), (s.text.size() + 1) * sizeof(WCHAR));
    return s.wide;
  }
  if (format == CF_TEXT) {
    if (!s.ansi) {
      std::string a;
      kvp::WideToAnsi(s.text, &a, CP_ACP);
      s.ansi = BlockOf(a.c_str(), a.size() + 1);
    }
    return s.ansi;
  }
  return nullptr;
}

KVAPI HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& s = State();
  if (!s.open || !data || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  const void* p = GlobalLock(data);
  if (!p) return nullptr;
  SIZE_T size = GlobalSize(data);
  std::u16string text;
  if (format == CF_UNICODETEXT) {
    const WCHAR* w = static_cast<const WCHAR*>(p);
    size_t n = 0;
    while (n < size / sizeof(WCHAR) && w[n]) ++n;
    text.assign(w, n);
  } else {
    const char* a = static_cast<const char*>(p);
    size_t n = strnlen(a, size);
    kvp::AnsiToWide(std::string_view(a, n), &text, CP_ACP);
  }
  GlobalUnlock(data);
  DropBlocks(s);
  s.text = std::move(text);
  s.hasText = true;
  GlobalFree(data);
  return data;
}
