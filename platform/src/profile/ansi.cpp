// ANSI text of profile files. Code page 1252, the default, goes through its own table (cp1252.h), in
// which the five bytes the code page leaves unassigned map to the control characters of the same value,
// so that a file read and written back keeps every byte. Other code pages go through the platform's
// converter, with a check that nothing was replaced.
#include "ansi.h"

#include <climits>

#include "../codepage/cp1252.h"
#include "kvplat/codepage.h"
#include "kvplat/sysinfo.h"

namespace kvp::ini {
namespace {

bool EncodeWith(UINT cp, std::u16string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  // UTF-8 refuses the question whether a default character was used: it has none, and writes a lone
  // surrogate as the replacement character, which the text read back shows.
  const bool utf8 = cp == CP_UTF8;
  BOOL lossy = FALSE;
  n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          utf8 ? nullptr : &lossy);
  if (n <= 0 || lossy) return false;
  if (!utf8) return true;
  std::u16string back(text.size(), u'\0');
  return MultiByteToWideChar(cp, 0, out.data(), n, back.data(), static_cast<int>(back.size())) ==
             static_cast<int>(text.size()) &&
         back == text;
}

}  // namespace

UINT AnsiCodePage() {
  UINT acp = GetACP();
  return acp == 0 ? 1252 : acp;
}

bool AnsiDecodeAppend(std::string_view bytes, UINT cp, std::u16string& out) {
  if (bytes.empty()) return true;
  const size_t at = out.size();
  if (cp == 1252) {
    out.resize(at + bytes.size());
    char16_t* to = out.data() + at;
    for (unsigned char b : bytes) *to++ = cp1252::Decode(b);
    return true;
  }
  // One unit per byte at most for every code page the platform knows: the text is decoded in one call.
  int n = bytes.size() <= size_t(INT_MAX) ? MultiByteToWideChar(cp, 0, bytes.data(), int(bytes.size()), nullptr, 0) : 0;
  if (n > 0) {
    out.resize(at + size_t(n));
    n = MultiByteToWideChar(cp, 0, bytes.data(), int(bytes.size()), out.data() + at, n);
  }
  if (n > 0) {
    out.resize(at + size_t(n));
    return true;
  }
  // An unknown code page: the bytes as Latin-1.
  out.resize(at + bytes.size());
  char16_t* to = out.data() + at;
  for (unsigned char b : bytes) *to++ = char16_t(b);
  return false;
}

std::u16string AnsiDecode(std::string_view bytes, bool& exact) {
  std::u16string out;
  const UINT cp = AnsiCodePage();
  // An unknown code page's bytes, read as Latin-1, are never written back.
  exact = AnsiDecodeAppend(bytes, cp, out);
  if (!exact || cp == 1252 || bytes.empty()) return out;
  std::string again;
  exact = EncodeWith(cp, out, again) && again == bytes;
  return out;
}

bool AnsiEncode(std::u16string_view text, std::string& out) {
  if (const UINT cp = AnsiCodePage(); cp != 1252) return EncodeWith(cp, text, out);
  out.resize(text.size());
  char* to = out.data();
  for (char16_t c : text) {
    int b = cp1252::Encode(c);
    if (b < 0) return false;
    *to++ = static_cast<char>(b);
  }
  return true;
}

}  // namespace kvp::ini
