// Text from outside as a message of kvhost shows it: one helper for every message that repeats it.
#pragma once
#include <string>
#include <string_view>

namespace kvhost {

// What of a text stays as it is besides the printable characters: nothing (text from outside), or the line
// breaks of a whole message of kvhost's own, which repeats its outside texts inside it.
enum class Breaks { kEscaped, kKept };

// Text from outside (a reply file's lines, a value of the machine's profile, a token of a page or input
// script, a name read from the driver's INI, an argument) as a message shows it: every control character
// written as \xNN (the C1 controls of UTF-8 as \u00NN), so that a message never sends a terminal an escape
// sequence; every other byte as it is. A whole message keeps its own line breaks (`breaks`).
inline std::string Shown(std::string_view text, Breaks breaks = Breaks::kEscaped) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && breaks == Breaks::kKept) {
      out += char(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      const auto d = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[d >> 4];
      out += kHex[d & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace kvhost

