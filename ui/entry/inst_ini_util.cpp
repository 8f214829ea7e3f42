// Shared helpers of the installation-state and INI-key code.
#include "inst_ini_util.h"

#include <cstdio>

#include "config/ini.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "settings/context.h"

namespace inst {

// The destructor gives the mutex back on every way out of the scope, early returns included.
SharedFilesLock::SharedFilesLock() { StgLockSharedFiles(nullptr); }
SharedFilesLock::~SharedFilesLock() { StgUnlockSharedFiles(nullptr); }

bool Join(WCHAR* dst, DWORD cch, std::initializer_list<std::u16string_view> parts) {
  if (!dst || !cch) return false;
  size_t n = 0;
  for (std::u16string_view p : parts) {
    // The extra 1 keeps room for the terminator: with cch 260, 259 characters fit and 260 do not.
    if (n + p.size() + 1 > cch) {
      // Earlier parts may already be copied, so dst is cleared rather than left holding half a
      // path.
      dst[0] = 0;
      return false;
    }
    for (WCHAR c : p) dst[n++] = c;
  }
  dst[n] = 0;
  return true;
}

std::u16string_view FolderOf(const WCHAR* path) {
  std::u16string_view v = kvp::WView(path);
  size_t slash = v.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string_view() : v.substr(0, slash);
}

const WCHAR* FileNameOf(const WCHAR* path) {
  std::u16string_view v = kvp::WView(path);
  size_t slash = v.rfind(u'\\');
  return slash == std::u16string_view::npos ? path : path + slash + 1;
}

std::vector<WCHAR> ReadWholeSection(const WCHAR* section, const WCHAR* ini) {
  std::vector<WCHAR> text(32768);
  for (;;) {
    DWORD n = GetPrivateProfileSectionW(section, text.data(), (DWORD)text.size(), ini);
    // A section that does not fit is reported as the buffer size less 2: 32766 for 32768 fails
    // this test and doubles the buffer. At 16777216 characters the growth stops and the text is
    // taken as read.
    if (n + 2 < text.size() || text.size() >= (1u << 24)) {
      text.resize(n + 2);
      text[n] = text[n + 1] = 0;
      return text;
    }
    text.assign(text.size() * 2, 0);
  }
}

bool CopyWholeSection(const WCHAR* section, const WCHAR* from, const WCHAR* to) {
  std::vector<WCHAR> text = ReadWholeSection(section, from);
  // The write replaces the target's whole section, so an empty source returns true first and
  // leaves the target's keys alone.
  return !text[0] || WritePrivateProfileSectionW(section, text.data(), to);
}

bool CopyKeyIfPresent(const WCHAR* section, const WCHAR* key, const WCHAR* from, const WCHAR* to) {
  // An unlikely default tells a missing key from an empty value, which is still copied.
  static constexpr WCHAR kAbsent[] = u"\x1F<absent>";
  WCHAR value[kPathChars] = {};
  CfgIniGetString(section, key, kAbsent, value, kPathChars, from);
  return kvp::WView(value) == kvp::WView(kAbsent) || CfgIniWriteString(section, key, value, to);
}

bool HasKey(const WCHAR* section, const WCHAR* key, const WCHAR* ini) {
  WCHAR v[4];
  CfgIniGetString(section, key, u"\x01", v, 4, ini);
  // Four characters suffice, since only a value of exactly \x01 counts as missing.
  return !(v[0] == 1 && v[1] == 0);
}

bool DeleteKeyIfPresent(const WCHAR* section, const WCHAR* key, const WCHAR* ini) {
  return !HasKey(section, key, ini) || CfgIniWriteString(section, key, nullptr, ini);
}

void FormatKey(WCHAR* dst, DWORD cch, const char* pattern, int n) {
  char narrow[64];
  std::snprintf(narrow, sizeof narrow, pattern, n);
  size_t i = 0;
  // The terminator is written in any case, so cch must be at least 1.
  for (; narrow[i] && i + 1 < cch; ++i) dst[i] = (WCHAR)(unsigned char)narrow[i];
  dst[i] = 0;
}

}  // namespace inst
