#include "config/left_bundles.h"

#include <string_view>

#include "config/paths.h"
#include "kvplat/answer.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr WCHAR kHeaderSection[] = u"ScenarioInstallData";

std::u16string KeyOf(const std::u16string& file, const WCHAR* key) {
  WCHAR value[kPathChars] = {};
  GetPrivateProfileStringW(kHeaderSection, key, u"", value, kPathChars, file.c_str());
  return value;
}

// The file list beside a settings file: its name with "lst" for the extension ("lst" added without one).
std::u16string ListOf(const std::u16string& file) {
  const size_t slash = file.rfind(u'\\'), dot = file.rfind(u'.');
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  return (dot == std::u16string::npos || dot <= start ? file : file.substr(0, dot)) + u".lst";
}

}  // namespace

bool CfgGiveBackLeftBundle(const std::u16string& folder, const std::u16string& name) {
  if (name.find(u".bundle-") == std::u16string::npos) return false;
  const std::u16string aside = folder + name;
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW((aside + u"\\*.rsb").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::u16string mainName = found.cFileName;
  FindClose(h);
  // The settings file the bundle was made for, and the bundle its list names now.
  const std::u16string file = KeyOf(aside + u"\\" + mainName, u"DefaultRstName");
  if (file.empty()) return false;
  const std::u16string list = ListOf(file);
  if (!CfgFileExists(list.c_str())) return false;
  const std::u16string named = KeyOf(list, u"DefaultRst");
  const size_t cut = named.rfind(u'\\');
  if (cut == std::u16string::npos || !kvp::WEqualI(std::u16string_view(named).substr(cut + 1), mainName)) return false;
  const std::u16string place = named.substr(0, cut);
  const size_t up = place.rfind(u'\\');
  if (up == std::u16string::npos || !kvp::WEqualI(std::u16string_view(place).substr(0, up + 1), folder)) return false;
  if (GetFileAttributesW(place.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // A deletion stopped after it took the settings file away is finished: its list goes with the bundle.
  if (!CfgFileExists(file.c_str())) {
    KvGoOnAfterFailure(DeleteFileW(list.c_str()), "a list left names a bundle that is not there, which every "
                                                  "reader of the list passes by");
    return false;
  }
  return MoveFileExW(aside.c_str(), place.c_str(), 0) != FALSE;
}
