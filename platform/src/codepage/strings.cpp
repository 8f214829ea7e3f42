// Case mapping and comparison of UTF-16 and ANSI text.
#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"

namespace {

// One-to-one case tables for the Basic Multilingual Plane, built once from the host's Unicode data.
struct CaseTables {
  std::vector<char16_t> upper, lower;
  // Both tables hold one entry per 16-bit unit, so a lookup needs no bounds check. The locale is
  // needed only while they are filled.
  CaseTables() : upper(65536), lower(65536) {
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
    for (uint32_t c = 0; c < 65536; ++c) {
      char16_t u = char16_t(c), l = char16_t(c);
      // Surrogate halves are not characters on their own, so they map to themselves and pairs pass
      // through every mapping unchanged.
      if (c < 0xD800 || c > 0xDFFF) {
        if (loc) {
          wint_t uu = towupper_l(wint_t(c), loc), ll = towlower_l(wint_t(c), loc);
          // A result beyond 16 bits does not fit one unit, so the character then keeps its own
          // value.
          if (uu < 0x10000) u = char16_t(uu);
          if (ll < 0x10000) l = char16_t(ll);
        } else {
          u = kvp::WFoldUpper(char16_t(c));
          if (c >= u'A' && c <= u'Z') l = char16_t(c + 32);
        }
      }
      upper[c] = u;
      lower[c] = l;
    }
    if (loc) freelocale(loc);
  }
};
const CaseTables& Cases() {
  // Built at the first non-ASCII lookup and never deleted, so code running during exit can still
  // use it.
  static const CaseTables* t = new CaseTables();
  return *t;
}

template <bool Upper>
LPWSTR MapW(LPWSTR s) {
  if (!s) return nullptr;
  // A value with nothing above its low 16 bits is a character, not an address: 0x0061 comes back
  // as 0x0041 and no memory is read.
  if ((uintptr_t(s) >> 16) == 0) {
    WCHAR c = WCHAR(uintptr_t(s));
    return reinterpret_cast<LPWSTR>(uintptr_t(Upper ? kvp::UpperChar(c) : kvp::LowerChar(c)));
  }
  for (LPWSTR p = s; *p; ++p) *p = Upper ? kvp::UpperChar(*p) : kvp::LowerChar(*p);
  return s;
}

template <bool Upper>
DWORD MapBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  // The count alone ends the loop: zero units inside the buffer are passed over, not taken as an
  // end.
  for (DWORD i = 0; i < n; ++i) s[i] = Upper ? kvp::UpperChar(s[i]) : kvp::LowerChar(s[i]);
  return n;
}

// Maps one ANSI character through UTF-16; characters without a single-byte image are kept.
template <bool Upper>
char MapAnsiChar(UINT cp, char c) {
  WCHAR w;
  if (MultiByteToWideChar(cp, 0, &c, 1, &w, 1) != 1) return c;
  w = Upper ? kvp::UpperChar(w) : kvp::LowerChar(w);
  char out[2];
  BOOL usedDefault = FALSE;
  // UTF-8 refuses the default-character question outright; it has an image for every character here.
  int n = WideCharToMultiByte(cp, 0, &w, 1, out, 2, nullptr, cp == CP_UTF8 ? nullptr : &usedDefault);
  // One byte must replace one byte, since the caller maps in place. On page 1252, 0xFF is U+00FF,
  // its capital U+0178 encodes as 0x9F, and that is stored.
  return (n == 1 && !usedDefault) ? out[0] : c;
}

template <bool Upper>
LPSTR MapA(LPSTR s) {
  if (!s) return nullptr;
  UINT cp = GetACP();  // once per call: the profile is not read again for every character
  // The BYTE cast stops a negative char such as 0xE9 from being sign-extended into the upper bits
  // of the result.
  if ((uintptr_t(s) >> 16) == 0) return reinterpret_cast<LPSTR>(uintptr_t(BYTE(MapAnsiChar<Upper>(cp, char(uintptr_t(s))))));
  for (LPSTR p = s; *p; ++p) {
    // Both bytes of a pair are skipped, because a trail byte can have the value of an ASCII
    // letter.
    if (IsDBCSLeadByteEx(cp, BYTE(*p))) {
      // Stepping over a lead byte that stands last would carry the loop past the terminator.
      if (!p[1]) break;
      ++p;
      continue;
    }
    *p = MapAnsiChar<Upper>(cp, *p);
  }
  return s;
}

// Orders by upper-cased units, then by length, and only then by case: "ab" precedes "ABC" because
// it is shorter.
int Compare(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, bool ignoreCase) {
  size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = kvp::UpperChar(a[i]), y = kvp::UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (na != nb) return na < nb ? -1 : 1;
  if (ignoreCase) return 0;
  // Equal but for case: the lower-case letter comes first.
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // The first differing unit decides: for "ab" and "aB" that is 'b', its own lower case, giving
    // -1.
    bool aLower = kvp::LowerChar(a[i]) == a[i];
    return aLower ? -1 : 1;
  }
  return 0;
}

int CompareNullable(LPCWSTR a, LPCWSTR b, bool ignoreCase) {
  // Null sorts before any string, even an empty one, and equals only null.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return Compare(a, kvp::WLen(a), b, kvp::WLen(b), ignoreCase);
}

}  // namespace

namespace kvp {
// ASCII is answered without the tables, so plain text never causes them to be built.
WCHAR UpperChar(WCHAR c) { return c < 0x80 ? (c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c) : Cases().upper[c]; }
WCHAR LowerChar(WCHAR c) { return c < 0x80 ? (c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c) : Cases().lower[c]; }
}  // namespace kvp

KVAPI LPWSTR CharUpperW(LPWSTR s) { return MapW<true>(s); }
KVAPI LPWSTR CharLowerW(LPWSTR s) { return MapW<false>(s); }
KVAPI DWORD CharUpperBuffW(LPWSTR s, DWORD n) { return MapBuffW<true>(s, n); }
KVAPI DWORD CharLowerBuffW(LPWSTR s, DWORD n) { return MapBuffW<false>(s, n); }
KVAPI LPSTR CharUpperA(LPSTR s) { return MapA<true>(s); }
KVAPI LPSTR CharLowerA(LPSTR s) { return MapA<false>(s); }

KVAPI int lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareNullable(a, b, false); }
KVAPI int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return CompareNullable(a, b, true); }
KVAPI int lstrlenW(LPCWSTR s) { return int(kvp::WLen(s)); }

KVAPI LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  if (!dst || !src) return nullptr;
  // Must come before the cast to size_t, which would turn a negative limit into a huge one.
  if (max <= 0) return dst;
  kvp::WCopy(dst, size_t(max), src);
  return dst;
}

KVAPI int CompareStringW(LCID locale, DWORD flags, LPCWSTR s1, int c1, LPCWSTR s2, int c2) {
  if (!s1 || !s2 || c1 < -1 || c2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  constexpr DWORD kKnownFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | SORT_STRINGSORT;
  if (flags & ~kKnownFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Only -1 measures up to the terminator; with an explicit count, zero units are compared like
  // any others.
  size_t n1 = c1 == -1 ? kvp::WLen(s1) : size_t(c1);
  size_t n2 = c2 == -1 ? kvp::WLen(s2) : size_t(c2);
  int r = Compare(s1, n1, s2, n2, (flags & NORM_IGNORECASE) != 0);
  return r < 0 ? CSTR_LESS_THAN : (r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN);
}
