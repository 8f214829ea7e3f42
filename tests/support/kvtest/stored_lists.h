// The stored lists of a driver INI as the next reader finds them, for the tests that change them.
#pragma once
#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/stored_list.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/profile_strings.h"

namespace kvtest {

// Whether `name` is `prefix` (case aside) followed by a digit.
inline bool StartsWithNumbered(std::u16string_view name, std::u16string_view prefix) {
  if (name.size() <= prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(name[i]) != std::towlower(prefix[i])) return false;
  return name[prefix.size()] >= u'0' && name[prefix.size()] <= u'9';
}

// Whether two keys are the same, case aside.
inline bool SameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

// What a file an entry names holds: its size and a checksum of its bytes, or that it is missing.
inline std::string FileState(const std::u16string& windowsPath) {
  std::string host;
  if (kvp::MapPath(windowsPath, host) != ERROR_SUCCESS) return "unmapped";
  std::ifstream in(host, std::ios::binary);
  if (!in) return "missing";
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  unsigned long long sum = 1469598103934665603ull;
  for (unsigned char c : bytes) sum = (sum ^ c) * 1099511628211ull;
  return std::to_string(bytes.size()) + "/" + std::to_string(sum);
}

// Every list of the file, as the next reader finds it (read through the platform, which finishes a rewrite
// cut after its journal, but not through the driver, which would repair a torn list): each count key and
// next serial, each key of a key entry and each section of a section entry, in file order, whatever the
// count says; a value that names a file of the machine with what that file holds. Keys that begin with `alsoKeys`
// (when given) are read with them.
inline std::string ListsAsStored(const std::u16string& ini, const std::u16string& alsoKeys = {}) {
  kvp::test::NoteOutsideChange();
  std::vector<WCHAR> names(1 << 16), lines(1 << 16);
  std::string out;
  for (const std::u16string& section : kvtest::ProfileStrings(names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), ini.c_str()))) {
    const CFG_STORED_LIST* whole = nullptr;
    for (const CFG_STORED_LIST* list : CFG_STORED_LISTS)
      if (list->SectionEntries() && StartsWithNumbered(section, list->prefix)) whole = list;
    DWORD n = GetPrivateProfileSectionW(section.c_str(), lines.data(), DWORD(lines.size()), ini.c_str());
    for (const std::u16string& line : kvtest::ProfileStrings(lines, n)) {
      const std::u16string key = line.substr(0, line.find(u'='));
      const std::u16string value = line.size() > key.size() ? line.substr(key.size() + 1) : u"";
      bool listed = whole != nullptr || (!alsoKeys.empty() && SameKey(key.substr(0, alsoKeys.size()), alsoKeys));
      for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
        listed = listed || SameKey(key, list->countKey) || (list->nextKey && SameKey(key, list->nextKey)) ||
                 (!list->SectionEntries() && !list->numberLast && StartsWithNumbered(key, list->prefix));
        for (const char16_t* const* suffix = list->suffixes; list->numberLast && *suffix; ++suffix)
          listed = listed || StartsWithNumbered(key, list->prefix + std::u16string(*suffix));
      }
      if (!listed) continue;
      out += kvp::ToUtf8(u"[" + section + u"] " + line);
      if (value.size() > 2 && value[1] == u':' && (value[2] == u'\\' || value[2] == u'/')) out += " <" + FileState(value) + ">";
      out += "\n";
    }
  }
  return out;
}

}  // namespace kvtest
