// Folder-list items, a typed name and file bytes through the colour-profile dialog's path building and
// the profile check: a joined path always fits its buffer (or none comes back), and a file passes the
// check exactly when its twenty bytes are right, whatever else it holds.
//
// Input: text up to the first zero byte (UTF-8; parts split by '|': the folder items, the typed name
// last; a leading digit picks the selection), then the file's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "features/fm_cmm.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvtest/temp_root.h"

namespace {

bool RightBytes(const uint8_t* b, size_t n) {
  static const struct {
    size_t at;
    const char* s;
  } kRows[] = {{4, "KVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "KAVR"}};
  for (const auto& r : kRows)
    for (size_t i = 0; i < 4; ++i)
      if (r.at + i >= n || b[r.at + i] != uint8_t(r.s[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtest::TempRootOnce();  // the machine root the harness works in, made by the first input
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t textBytes = zero ? size_t(zero - data) : size;
  std::string text(reinterpret_cast<const char*>(data), textBytes);
  int selection = !text.empty() && text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : -1;
  if (selection >= 0) text.erase(0, 1);
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '|') {
      parts.push_back(kvp::FromUtf8(std::string_view(text).substr(start, i - start)));
      start = i + 1;
    }
  std::u16string name = parts.back();
  parts.pop_back();
  std::vector<const WCHAR*> items;
  for (auto& p : parts) items.push_back(p.c_str());
  WCHAR out[FM_FILE_PATH_CHARS + 1];
  out[FM_FILE_PATH_CHARS] = u'#';
  bool joined = FmJoinProfilePath(name.c_str(), items.data(), int(items.size()), selection, out);
  if (out[FM_FILE_PATH_CHARS] != u'#' || (!joined && out[0]) || kvp::WLen(out) >= size_t(FM_FILE_PATH_CHARS)) {
    std::fprintf(stderr, "cmm_profile_file: the joined path overran its buffer\n");
    std::abort();
  }
  // The file part as a profile file.
  const uint8_t* file = zero ? zero + 1 : data + size;
  size_t fileBytes = size_t(data + size - file);
  std::string host;
  if (kvp::MapPath(u"C:\\profiles\\fuzz.kcm", host) != 0) std::abort();
  static bool made = [&] {
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    return true;
  }();
  (void)made;
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(file), std::streamsize(fileBytes));
  if (FmCheckColorProfile(u"C:\\profiles\\fuzz.kcm") != (RightBytes(file, fileBytes) ? 1 : 0)) {
    std::fprintf(stderr, "cmm_profile_file: the check disagrees with the twenty bytes\n");
    std::abort();
  }
  return 0;
}
