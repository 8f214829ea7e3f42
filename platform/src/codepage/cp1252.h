// Code page 1252, the machine's default ANSI code page, as a table of its own: what the profile functions
// and the code-page conversions decode and encode it by, without the host's converter. Internal.
#pragma once
#include <cstdint>

namespace kvp::cp1252 {

// The characters of bytes 0x80-0x9F; the five bytes the page leaves unassigned stand for the control
// characters of the same value, so that text read and written back keeps every byte.
inline constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char16_t Decode(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b); }

// The byte of a character, or -1 when the page has none.
inline int Encode(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace kvp::cp1252
