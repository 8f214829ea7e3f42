// The strings of a list the profile calls answer (section names, a section's lines): each ends with a
// zero, and an empty string or the count the call answered ends the list.
#pragma once
#include <string>
#include <vector>

#include "kvplat/text.h"

namespace kvtest {

inline std::vector<std::u16string> ProfileStrings(const std::vector<WCHAR>& buf, DWORD n) {
  std::vector<std::u16string> out;
  for (size_t at = 0; at < n && at < buf.size() && buf[at];) {
    out.emplace_back(kvp::WView(&buf[at]));
    at += out.back().size() + 1;
  }
  return out;
}

}  // namespace kvtest
