#include "config/left_bundles.h"

#include <algorithm>
#include <string_view>

#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/answer.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr WCHAR kHeaderSection[] = u"ScenarioInstallData";
constexpr WCHAR kNoteSection[] = u"Save";
constexpr WCHAR kNoteKind[] = u".intent-";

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

// Whether an entry of any INI in `folder` (ending in its separator) names `file`: 1 named, 0 named by none,
// -1 named by none that could be read while one could not. A save's note names the INI its entries are
// in, but a note written by hand can name another INI of the folder: what a note takes away is judged by
// every INI there, so no file an entry names goes because the note pointed elsewhere.
int ListedInFolder(const std::u16string& folder, const std::u16string& file) {
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW((folder + u"*.ini").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  int answer = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const int listed = CfgIsFileListedIn((folder + found.cFileName).c_str(), file.c_str());
    if (listed == 1) answer = 1;
    else if (listed < 0) answer = -1;
  } while (answer != 1 && FindNextFileW(h, &found));
  FindClose(h);
  return answer;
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

namespace {

std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash + 1));
}

// Whether `name` is one a save gives the file it makes for an entry: "user<4 digits>.rst" for a preset,
// "userq<2 digits>.rsr" for a quality entry (and so the old file a save drops, which is one of these too).
// Nothing else in the folder is a save's to make or drop: the driver INI, the installed presets' files and
// the files beside them (which no entry names, but which their presets are read with) stay whatever a note
// says.
bool IsSaveMadeName(std::u16string_view name) {
  auto digits = [&](size_t at, size_t n) {
    return name.size() >= at + n && std::all_of(name.begin() + long(at), name.begin() + long(at + n),
                                                [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  if (name.size() == 12 && kvp::WEqualI(name.substr(0, 4), u"user") && digits(4, 4) &&
      kvp::WEqualI(name.substr(8), u".rst"))
    return true;
  return name.size() == 11 && kvp::WEqualI(name.substr(0, 5), u"userq") && digits(5, 2) &&
         kvp::WEqualI(name.substr(7), u".rsr");
}

}  // namespace

CfgSaveNote::~CfgSaveNote() {
  if (note_.empty() || keep_) return;
  KvGoOnAfterFailure(DeleteFileW(note_.c_str()),
                     "the save is over; a note left behind is finished by the next write in its folder after this "
                     "process, which finds the INI as this save left it");
}

bool CfgSaveNote::Write(const WCHAR* ini, const WCHAR* file, const WCHAR* old) {
  if (!ini || !ini[0] || !file || !file[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::u16string note = CfgFileAside(file, kNoteKind);
  if (note.empty()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  CfgIniWrites writes;
  writes.Add(kNoteSection, u"Ini", ini);
  writes.Add(kNoteSection, u"File", file);
  if (old && old[0]) writes.Add(kNoteSection, u"Old", old);
  if (!writes.Write(note.c_str())) {
    const DWORD error = GetLastError();
    // A note cut short names nothing the next write could act on: it goes as any other temporary.
    KvGoOnAfterFailure(DeleteFileW(note.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND,
                       "a note that names nothing whole is removed by the next write in its folder");
    SetLastError(error ? error : DWORD(ERROR_WRITE_FAULT));
    return false;
  }
  note_ = note;
  ini_ = ini;
  old_ = old ? old : u"";
  return true;
}

bool CfgSaveNote::DropOld() {
  if (old_.empty()) return true;
  const int listed = CfgIsFileListedIn(ini_.c_str(), old_.c_str());
  if (listed == 1) return true;
  if (listed == 0 && CfgDeleteFile(old_.c_str())) return true;
  keep_ = true;
  if (listed < 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
  return false;
}

bool CfgFinishLeftSave(const std::u16string& folder, const std::u16string& name) {
  const size_t kind = name.rfind(kNoteKind);
  if (kind == std::u16string::npos || kind < 2) return false;
  const std::u16string note = folder + name;
  auto key = [&](const WCHAR* k) {
    WCHAR value[kPathChars] = {};
    GetPrivateProfileStringW(kNoteSection, k, u"", value, kPathChars, note.c_str());
    return std::u16string(value);
  };
  const std::u16string ini = key(u"Ini"), file = key(u"File"), old = key(u"Old");
  // Only the note of the file it stands beside acts, only on files of the names a save gives (never the
  // INI itself nor an installed preset's files), only on files of its own folder and by the INIs
  // that folder holds (a save's INI stands beside the files its entries name): a note written by hand
  // elsewhere, or one naming an INI that is not there, which names no file, takes nothing away; one naming
  // another INI of the folder takes away only what no INI there names.
  const bool own = !ini.empty() && kvp::WEqualI(FolderOf(ini), folder) && CfgIniFileExists(ini.c_str()) &&
                   kvp::WEqualI(FolderOf(file), folder) &&
                   kvp::WEqualI(std::u16string_view(name).substr(1, kind - 1), std::u16string_view(file).substr(folder.size())) &&
                   IsSaveMadeName(std::u16string_view(file).substr(folder.size())) &&
                   (old.empty() || (kvp::WEqualI(FolderOf(old), folder) &&
                                    IsSaveMadeName(std::u16string_view(old).substr(folder.size()))));
  if (own) {
    const int listed = ListedInFolder(folder, file);
    if (listed < 0) return true;  // an INI could not be read: the note waits for a later write
    if (listed == 1) {
      // An entry names the new file: the save is finished by dropping the old one where no entry names it.
      const int oldListed = old.empty() || !CfgFileExists(old.c_str()) ? 1 : ListedInFolder(folder, old);
      if (oldListed < 0 || (oldListed == 0 && !CfgDeleteFile(old.c_str()))) return true;  // tried again later
    } else if (CfgFileExists(file.c_str()) && !CfgDeleteFile(file.c_str())) {
      return true;  // the new file, which no entry names, is tried again at the next write
    }
  }
  KvGoOnAfterFailure(DeleteFileW(note.c_str()), "a note that stays is finished again at a later write; what it "
                                                "names is as the note says either way");
  return true;
}
