// Settings bundles: a printer's whole configuration (settings, device settings, custom sizes, stamps,
// presets and quality entries) packed into INI files an administrator hands to the batch installation
// of other machines, and their removal with the settings file they were made from.
#include "inst_bundles.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "inst_data_folder.h"
#include "inst_ini_util.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/units.h"

using inst::kPathChars;

namespace {

constexpr WCHAR kHeaderSection[] = u"ScenarioInstallData";
constexpr WCHAR kSysDirMacro[] = u"%sysdir%";
constexpr DWORD kQualityNameChars = 260;
// Room kept around the base name: "\zarn\", the time stamp, "\R" + code + "1.rsb" and the terminator.
constexpr size_t kFolderRoom = 34;
constexpr int kMaxFolderSuffix = 999;
// A bundle's main file is written as the region's settings file.
constexpr DWORD kBundleWrite = 0x10000;

void Format(WCHAR* dst, DWORD cch, const char* pattern, ...) {
  char narrow[64];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(narrow, sizeof narrow, pattern, args);
  va_end(args);
  DWORD i = 0;
  for (; narrow[i] && i + 1 < cch; ++i) dst[i] = WCHAR((unsigned char)narrow[i]);
  dst[i] = 0;
}

bool IsCodeChar(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); }

WCHAR EntryChar(int k) { return k < 10 ? WCHAR(u'0' + k) : WCHAR(u'A' + (k - 10)); }

// The position of the '.' of the bundle file name in path (the last '.' after the last backslash).
WCHAR* DotOfFileName(WCHAR* path) {
  std::u16string_view v = kvp::WView(path);
  size_t slash = v.rfind(u'\\');
  size_t dot = v.rfind(u'.');
  if (dot == v.npos || dot == 0 || (slash != v.npos && dot < slash + 2)) return nullptr;
  return path + dot;
}

// Puts the entry character before the '.' and the three-letter extension after it.
bool SetEntryAndExtension(WCHAR* path, WCHAR entry, const WCHAR* ext) {
  WCHAR* dot = DotOfFileName(path);
  if (!dot || size_t(dot - path) + 5 > kPathChars) return false;
  dot[-1] = entry;
  dot[1] = ext[0];
  dot[2] = ext[1];
  dot[3] = ext[2];
  dot[4] = 0;
  return true;
}

// The six code characters of a bundle file name: the characters just before the entry character.
WCHAR* CodeOfFileName(WCHAR* path) {
  WCHAR* dot = DotOfFileName(path);
  const WCHAR* name = inst::FileNameOf(path);
  if (!dot || dot - name < 8) return nullptr;
  return dot - 7;
}

bool Write(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  return CfgIniWriteString(section, key, value, file) != FALSE;
}

bool WriteNumber(const WCHAR* section, const WCHAR* key, long long n, const WCHAR* file) {
  WCHAR text[24];
  Format(text, 24, "%lld", n);
  return Write(section, key, text, file);
}

// A whole section of one INI copied into another under the same or another name. false when the source
// section is empty or missing, or the write fails.
bool CopySection(const WCHAR* from, const WCHAR* fromSection, const WCHAR* to, const WCHAR* toSection) {
  std::vector<WCHAR> text = inst::ReadWholeSection(fromSection, from);
  if (!text[0]) return false;
  return WritePrivateProfileSectionW(toSection, text.data(), to) != FALSE;
}

// A counted list of the driver INI put into the bundle's main file in one replacement: its count and
// each of its sections, so a bundle cut short holds the list whole or not at all. false when a section
// is empty or missing, or the write fails.
bool CopyCountedList(SETTING_CONTEXT* ctx, const WCHAR* countKey, int count,
                     WCHAR* (*format)(WCHAR*, int, DWORD, SETTING_CONTEXT*), const WCHAR* section,
                     const WCHAR* mainPath) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini) return false;
  CfgIniWrites writes;
  WCHAR text[24];
  Format(text, 24, "%d", count);
  writes.Add(section, countKey, text);
  for (int n = 0; n < count; ++n) {
    WCHAR name[kPathChars] = {};
    format(name, n, 0, ctx);
    std::vector<WCHAR> body = inst::ReadWholeSection(name, ini);
    if (!name[0] || !body[0]) return false;
    for (const WCHAR* p = body.data(); *p; p += kvp::WLen(p) + 1) {
      const std::u16string_view item = kvp::WView(p);
      const size_t eq = item.find(u'=');
      const std::u16string key(item.substr(0, eq));
      const std::u16string value(eq == std::u16string_view::npos ? std::u16string_view() : item.substr(eq + 1));
      writes.Add(name, key.c_str(), value.c_str());
    }
  }
  return writes.Write(mainPath) != FALSE;
}

// The settings file a list entry names, with its macros expanded.
bool ListEntryFile(SETTING_CONTEXT* ctx, const WCHAR* key, WCHAR (&path)[kPathChars]) {
  path[0] = 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!ini || !section) return false;
  CfgIniGetString(section, key, u"", path, kPathChars, ini);
  if (!path[0]) return false;
  CfgExpandPathMacros(path, kPathChars, 1, ctx);
  return path[0] != 0;
}

bool MainFile(const WCHAR* file, const WCHAR* mainPath, SETTING_CONTEXT* ctx) {
  const WCHAR* section = CfgGetRsdSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!section || !ini) return false;
  WCHAR name[kPathChars];
  WCHAR key[40];
  WCHAR value[kPathChars + 16];

  // The preset and quality files are named from the main file, so their names are known before any of
  // them is written.
  const int presets = CfgGetPresetCount(ctx);
  if (!WriteNumber(section, u"NumDeficonfiles", presets, mainPath)) return false;
  for (int n = 1; n <= presets; ++n) {
    inst::Join(name, kPathChars, {kvp::WView(inst::FileNameOf(mainPath))});
    if (!SetEntryAndExtension(name, EntryChar(n - 1), u"rsd")) return false;
    inst::FormatKey(key, 40, "Deficonfiles%u", n);
    inst::Join(value, kPathChars + 16, {kSysDirMacro, kvp::WView(name)});
    if (!Write(section, key, value, mainPath)) return false;
  }
  const int qualities = CfgGetQualityCount(ctx);
  if (!WriteNumber(section, u"NumDefqualityfiles", qualities, mainPath)) return false;
  for (int n = 1; n <= qualities; ++n) {
    inst::Join(name, kPathChars, {kvp::WView(inst::FileNameOf(mainPath))});
    WCHAR* code = CodeOfFileName(name);
    if (!code) return false;
    InstNextBundleCode(code);
    if (!SetEntryAndExtension(name, EntryChar(n - 1), u"rsq")) return false;
    inst::FormatKey(key, 40, "Defqualityfiles%u", n);
    inst::Join(value, kPathChars + 16, {kSysDirMacro, kvp::WView(name)});
    if (!Write(section, key, value, mainPath)) return false;
  }

  // A header or device part that could not be written fails the bundle: it is not left without it.
  if (!CfgWriteRstHeader(mainPath, nullptr, ctx, section, 0) || !CfgWriteDeviceRanges(mainPath, 10, ctx, section))
    return false;

  if (!CopyCountedList(ctx, u"FreeSizeCount", CfgGetFreeSizeSlotCount(ctx), CfgFormatFreeSizeSection, section,
                       mainPath) ||
      !CopyCountedList(ctx, u"StampCount", CfgGetStampCount(ctx), CfgFormatStampSection, section, mainPath))
    return false;
  return InstWriteBundleHeader(mainPath, ctx) && Write(kHeaderSection, u"DefaultRstName", file, mainPath);
}

bool PresetFile(const WCHAR* path, int k, SETTING_CONTEXT* ctx) {
  const WCHAR* section = CfgGetRsdSection(ctx);
  const WCHAR* printerSection = CfgGetPresetSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  WCHAR key[CFG_LIST_NAME_CHARS];
  WCHAR source[kPathChars];
  if (!ListEntryFile(ctx, CfgFormatPresetKey(key, k, 0), source)) return false;
  if (!CopySection(source, printerSection, path, section)) return false;
  std::vector<WCHAR> value(32767);
  CfgIniGetString(printerSection, CfgFormatPresetKey(key, k, 1), u"", value.data(), (DWORD)value.size(), ini);
  if (!Write(section, u"setname", value.data(), path)) return false;
  CfgIniGetString(printerSection, CfgFormatPresetKey(key, k, 2), u"", value.data(), (DWORD)value.size(), ini);
  if (!Write(section, u"setcomment", value.data(), path)) return false;
  for (const WCHAR* extra : {u"condition", u"disable"}) {
    std::vector<WCHAR> text = inst::ReadWholeSection(extra, source);
    if (text[0] && !WritePrivateProfileSectionW(extra, text.data(), path)) return false;
  }
  return InstWriteBundleHeader(path, ctx) != 0;
}

bool QualityFile(const WCHAR* path, int k, SETTING_CONTEXT* ctx) {
  const WCHAR* section = CfgGetRsdSection(ctx);
  const WCHAR* printerSection = CfgGetPresetSection(ctx);
  WCHAR key[CFG_LIST_NAME_CHARS + 8];
  WCHAR source[kPathChars];
  if (!ListEntryFile(ctx, CfgFormatQualityKey(key, k), source)) return false;
  if (!CopySection(source, printerSection, path, section)) return false;
  WCHAR nameKey[CFG_LIST_NAME_CHARS + 8];
  inst::Join(nameKey, CFG_LIST_NAME_CHARS + 8, {kvp::WView(key), u"Name"});
  WCHAR name[kQualityNameChars];
  CfgIniGetString(printerSection, nameKey, u"", name, kQualityNameChars, CfgGetIniPath(ctx));
  if (!Write(section, u"qualityname", name, path)) return false;
  return InstWriteBundleHeader(path, ctx) != 0;
}

// false when a lock key could not be taken out of the bundle's files, the cause the last error.
bool LockEvent(SETTING_CONTEXT* ctx, DWORD event, WCHAR* bundlePath) {
  if (!StgIsModelFeatureOn(ctx, 2, 0) || !StgAnyAdminLock(ctx)) return true;
  STG_BUNDLE_LOCKS_ARG arg{bundlePath, 0};
  StgBroadcastModuleEvent(ctx, event, &arg);
  if (arg.error) SetLastError(DWORD(arg.error));
  return arg.error == 0;
}

bool FolderExists(const WCHAR* path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A main file's path as InstMakeBundlePath names it: "R", six code characters, "1.rsb", in a folder
// that lies directly in a folder named "zarn". Only such a folder is ever emptied on a file list's word.
bool IsBundleMainPath(const WCHAR* path) {
  std::u16string_view name = kvp::WView(inst::FileNameOf(path));
  if (name.size() != 12 || (name[0] != u'R' && name[0] != u'r') || name[7] != u'1') return false;
  for (size_t i = 1; i < 7; ++i) {
    WCHAR c = name[i] >= u'a' && name[i] <= u'z' ? WCHAR(name[i] - 32) : name[i];
    if (!IsCodeChar(c)) return false;
  }
  if (!kvp::WEqualI(name.substr(8), u".rsb")) return false;
  std::u16string_view folder = inst::FolderOf(path);
  size_t slash = folder.rfind(u'\\');
  if (slash == folder.npos || slash + 1 == folder.size()) return false;
  std::u16string_view parent = folder.substr(0, slash);
  size_t up = parent.rfind(u'\\');
  return up != parent.npos && kvp::WEqualI(parent.substr(up + 1), u"zarn");
}

// Removes a bundle's folder under its hidden name with the files in it, empty or not.
void RemoveAsideFolder(const std::u16string& folder) {
  KvGoOnAfterFailure(CfgRemoveTemporaryFolder(folder),
                     "a hidden folder that stays is no bundle any list names, and the next write in its parent "
                     "removes it once this process has ended");
}

// The hidden name a bundle folder takes beside where it stands while it is made or removed
// ("zarn\.<folder>.bundle-PID-N", unique to the call), by the path of its main file. The name takes the
// folder's name, cut where the main file's path would pass the path limit.
std::u16string AsideFolderOf(const WCHAR* main) {
  const std::u16string folder(inst::FolderOf(main));
  const size_t slash = folder.rfind(u'\\');
  const std::u16string parent = folder.substr(0, slash + 1), mark = u".bundle-" + CfgTemporaryMark();
  // The files in the folder are rewritten under hidden names of their own too ("\..NAME.new-PID-N", the
  // name cut to nothing where room runs out): the folder's name leaves room for the longest of those.
  constexpr size_t kNestedTemporary = 1 + 1 + 5 + 21;  // the backslash, the dot, ".new-" and "PID-N"
  const size_t used = std::max<size_t>(main[0] ? kvp::WLen(main) - folder.size() : 0, kNestedTemporary);
  const size_t room = kPathChars - 1 > parent.size() + 1 + mark.size() + used ? kPathChars - 1 - parent.size() - 1 - mark.size() - used : 0;
  const std::u16string leaf = folder.substr(slash + 1, std::min(room, folder.size() - slash - 1));
  return parent + u"." + leaf + mark;
}

// The main file's path the file list `list` names ("DefaultRst"), or "" when there is none.
std::u16string BundleMainOf(const WCHAR* list) {
  WCHAR named[kPathChars] = {};
  if (!CfgFileExists(list)) return {};
  CfgIniGetString(kHeaderSection, u"DefaultRst", u"", named, kPathChars, list);
  return named;
}

// Whether two machine paths name one file (letters in either case, "." and ".." folded).
bool SameFile(const WCHAR* a, const WCHAR* b) {
  WCHAR fa[kPathChars] = {}, fb[kPathChars] = {};
  const DWORD la = GetFullPathNameW(a, kPathChars, fa, nullptr), lb = GetFullPathNameW(b, kPathChars, fb, nullptr);
  if (!la || la >= kPathChars || !lb || lb >= kPathChars) return kvp::WEqualI(kvp::WView(a), kvp::WView(b));
  return kvp::WEqualI(kvp::WView(fa), kvp::WView(fb));
}

// The bundle folder the list of the settings file `file` names, with its main file's path in *main: only a
// folder shaped like a bundle folder (the list lies next to the user's settings file, where anyone may edit
// it) that is there, and that is the file's own. A list copied beside another settings file names the
// bundle of the file it was made for (its main file names that file): while that file's own list names
// it too, the bundle is that file's, and neither a delete nor a save of the copy's file takes it away.
// Empty when the list names none of the file's own.
std::u16string ListedBundleFolder(const WCHAR* file, const WCHAR* list, std::u16string* main) {
  const std::u16string named = BundleMainOf(list);
  if (named.empty() || !IsBundleMainPath(named.c_str())) return {};
  std::u16string folder(inst::FolderOf(named.c_str()));
  // A link in a bundle folder's place is none the driver made: neither it nor what it leads to is removed.
  const DWORD a = GetFileAttributesW(folder.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  WCHAR owner[kPathChars] = {}, ownerList[kPathChars] = {};
  CfgIniGetString(kHeaderSection, u"DefaultRstName", u"", owner, kPathChars, named.c_str());
  if (owner[0] && !SameFile(owner, file) && InstSettingsFileListPath(owner, ownerList) &&
      !SameFile(ownerList, list) && CfgFileExists(owner)) {
    const std::u16string ownersMain = BundleMainOf(ownerList);
    if (!ownersMain.empty() && SameFile(ownersMain.c_str(), named.c_str())) return {};
  }
  *main = named;
  return folder;
}

}  // namespace

void InstFormatBundleCode(const SYSTEMTIME& t, WCHAR* code) {
  // Seconds in a calendar of twelve 31-day months. Six base-36 characters hold values below 36^6, which
  // this count passes in 2037: the code then starts again from 000000. The stored files keep the format.
  uint64_t v = ((((uint64_t(t.wYear >= 1970 ? t.wYear - 1970 : 0) * 372 + (t.wMonth ? t.wMonth - 1 : 0) * 31 +
                   (t.wDay ? t.wDay - 1 : 0)) * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond);
  v &= 0xFFFFFFFFu;
  for (int i = 5; i >= 0; --i) {
    unsigned d = unsigned(v % 36);
    code[i] = d < 10 ? WCHAR(u'0' + d) : WCHAR(u'A' + (d - 10));
    v /= 36;
  }
  code[6] = 0;
}

void InstNextBundleCode(WCHAR* code) {
  if (!code) return;
  for (int i = 5; i >= 0; --i) {
    if (code[i] == u'Z') {
      code[i] = u'0';
      continue;
    }
    code[i] = code[i] == u'9' ? u'A' : WCHAR(code[i] + 1);
    return;
  }
}

void InstPrevBundleCode(WCHAR* code) {
  if (!code) return;
  for (int i = 5; i >= 0; --i) {
    if (code[i] == u'0') {
      code[i] = u'Z';
      continue;
    }
    code[i] = code[i] == u'A' ? u'9' : WCHAR(code[i] - 1);
    return;
  }
}

int InstSettingsFileListPath(const WCHAR* file, WCHAR* out) {
  if (!file || !out) return 0;
  std::u16string_view v = kvp::WView(file);
  size_t slash = v.rfind(u'\\');
  size_t dot = v.rfind(u'.');
  size_t nameStart = slash == v.npos ? 0 : slash + 1;
  std::u16string_view stem = (dot == v.npos || dot <= nameStart) ? v : v.substr(0, dot);
  return inst::Join(out, kPathChars, {stem, u".lst"}) ? 1 : 0;
}

int InstWriteBundleHeader(const WCHAR* file, SETTING_CONTEXT* ctx) {
  const WCHAR* version = ctx && ctx->model && ctx->model->driverVersionText ? ctx->model->driverVersionText : u"8.63";
  const WCHAR* driver = CfgGetDriverName(ctx);
  CfgIniWrites header;
  header.Add(kHeaderSection, u"DriverType", u"ZARN");
  header.Add(kHeaderSection, u"RstFileOSVersion", u"1");
  header.Add(kHeaderSection, u"DriverVersion", version);
  header.Add(kHeaderSection, u"DrvInst", driver ? driver : u"");
  return header.Write(file) ? 1 : 0;
}

namespace {

// The folders a bundle's path made that were not there before, the deepest last: a bundle that is not made
// takes them away with it, so that nothing of its own stays.
class MadeFolders {
 public:
  // Makes `path` with `make` (1 made or there), noting it when it was not there before.
  int Make(const WCHAR* path, const std::function<int()>& make) {
    const bool there = FolderExists(path);
    const int made = make();
    if (made && !there) made_.emplace_back(path);
    return made;
  }
  // Removes what was made, the deepest first; a folder that came to hold anything else stays.
  void Remove() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      KvGoOnAfterFailure(RemoveDirectoryW(it->c_str()),
                         "a folder that holds another's files stays for them; an empty one left is only a folder "
                         "the next bundle takes as its own");
    made_.clear();
  }

 private:
  std::vector<std::u16string> made_;
};

// The main file's path of a settings file's bundle into `out`, its parent folders made (those that were not
// there noted in `made`); the bundle's own folder made too with `makeFolder`. 1 when they could be; 0
// otherwise, with *noDataFolder set when the printer has no common data folder to keep bundles in.
int BundleMainPath(const WCHAR* file, WCHAR* out, SETTING_CONTEXT* ctx, bool makeFolder, bool* noDataFolder,
                   MadeFolders* made) {
  *noDataFolder = false;
  if (!file || !out) return 0;
  std::u16string_view base = kvp::WView(inst::FileNameOf(file));
  size_t dot = base.rfind(u'.');
  if (dot != base.npos) base = base.substr(0, dot);
  WCHAR data[kPathChars] = {};
  DWORD dataLength = CfgGetCommonDataDir(data, kPathChars, ctx);
  if (!dataLength || !data[0]) {
    *noDataFolder = true;
    return 0;
  }
  // The room keeps the longest path of the bundle, the main file's, within the path limit.
  size_t dataChars = kvp::WView(data).size();
  size_t maxBase = kPathChars > kFolderRoom + dataChars ? kPathChars - kFolderRoom - dataChars : 0;
  if (base.size() > maxBase) base = base.substr(0, maxBase);

  int ok = made->Make(data, [ctx] { return InstCreateDataFolderOfContext(ctx); });
  WCHAR zarn[kPathChars] = {};
  if (!inst::Join(zarn, kPathChars, {kvp::WView(data), u"\\zarn"})) ok = 0;
  if (ok) ok = made->Make(zarn, [&zarn] { return InstCreateFolder(zarn); });

  for (DWORD i = 0; i < kPathChars; ++i) out[i] = 0;
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  WCHAR stamp[16];
  Format(stamp, 16, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
  WCHAR code[7];
  InstFormatBundleCode(now, code);

  // Two bundles of the same file within one second would share the folder: the later one takes the
  // smallest free number after the base name, cut so the paths stay within the same room.
  WCHAR folder[kPathChars] = {};
  for (int n = 0; n <= kMaxFolderSuffix; ++n) {
    WCHAR suffix[8] = {};
    if (n) Format(suffix, 8, "%d", n);
    size_t suffixChars = kvp::WView(suffix).size();
    std::u16string_view b = base.size() + suffixChars > maxBase
                                ? base.substr(0, maxBase > suffixChars ? maxBase - suffixChars : 0)
                                : base;
    if (!inst::Join(folder, kPathChars, {kvp::WView(zarn), u"\\", kvp::WView(stamp), b, kvp::WView(suffix)})) {
      return 0;
    }
    if (!FolderExists(folder)) break;
  }
  if (ok && makeFolder) ok = made->Make(folder, [&folder] { return InstCreateFolder(folder); });
  WCHAR name[16];
  inst::Join(name, 16, {u"\\R", kvp::WView(code), u"1.rsb"});
  inst::Join(out, kPathChars, {kvp::WView(folder), kvp::WView(name)});
  return ok && out[0] ? 1 : 0;
}

}  // namespace

int InstMakeBundlePath(const WCHAR* file, WCHAR* out, SETTING_CONTEXT* ctx) {
  bool noDataFolder = false;
  MadeFolders made;
  return BundleMainPath(file, out, ctx, true, &noDataFolder, &made);
}

int InstExportSettingsBundle(const WCHAR* file, WCHAR* bundlePath, SETTING_CONTEXT* ctx) {
  WCHAR named[kPathChars] = {};
  if (!bundlePath || !inst::Join(named, kPathChars, {kvp::WView(bundlePath)})) return 0;
  return InstExportSettingsBundleAs(file, bundlePath, named, ctx);
}

int InstExportSettingsBundleAs(const WCHAR* file, WCHAR* bundlePath, const WCHAR* named, SETTING_CONTEXT* ctx) {
  if (!file || !bundlePath || !named || !ctx || !CodeOfFileName(bundlePath)) return 0;
  if (!InstWriteBundleHeader(file, ctx)) return 0;
  WCHAR mainPath[kPathChars];
  inst::Join(mainPath, kPathChars, {kvp::WView(bundlePath)});
  if (!MainFile(file, mainPath, ctx)) return 0;

  const int presets = CfgGetPresetCount(ctx);
  for (int k = 0; k < presets; ++k) {
    if (!SetEntryAndExtension(bundlePath, EntryChar(k), u"rsd") || !PresetFile(bundlePath, k, ctx)) return 0;
  }
  // An exported file that still held a lock key would carry the administrator's lock to another printer.
  if (!LockEvent(ctx, STG_EVENT_BUNDLE_PRESET_LOCKS, bundlePath)) return 0;

  const int qualities = CfgGetQualityCount(ctx);
  InstNextBundleCode(CodeOfFileName(bundlePath));
  for (int k = 0; k < qualities; ++k) {
    if (!SetEntryAndExtension(bundlePath, EntryChar(k), u"rsq") || !QualityFile(bundlePath, k, ctx)) return 0;
  }
  InstPrevBundleCode(CodeOfFileName(bundlePath));
  if (!LockEvent(ctx, STG_EVENT_BUNDLE_QUALITY_LOCKS, bundlePath)) return 0;

  WCHAR list[kPathChars];
  if (!InstSettingsFileListPath(file, list)) return 0;
  WCHAR entry[kPathChars];
  inst::Join(entry, kPathChars, {kvp::WView(named)});
  if (!Write(kHeaderSection, u"KAVROZARNDriverFileList", u"1", list)) return 0;
  if (!Write(kHeaderSection, u"DefaultRst", named, list)) return 0;
  WCHAR key[32];
  int n = 0;
  for (int k = 0; k < presets; ++k) {
    SetEntryAndExtension(entry, EntryChar(k), u"rsd");
    inst::FormatKey(key, 32, "OtherFiles%d", ++n);
    if (!Write(kHeaderSection, key, entry, list)) return 0;
  }
  InstNextBundleCode(CodeOfFileName(entry));
  for (int k = 0; k < qualities; ++k) {
    SetEntryAndExtension(entry, EntryChar(k), u"rsq");
    inst::FormatKey(key, 32, "OtherFiles%d", ++n);
    if (!Write(kHeaderSection, key, entry, list)) return 0;
  }
  if (!InstWriteBundleHeader(list, ctx)) return 0;
  inst::Join(bundlePath, kPathChars, {kvp::WView(list)});
  return 1;
}

int InstSaveSettingsBundle(const WCHAR* file, SETTING_CONTEXT* ctx) {
  // Another program saving over the same file reads the list this save replaces and removes the bundle it
  // names: from choosing the folder's name to putting the list back, the save is one step to the other, or
  // each takes the other's bundle away and the list is left naming a folder that is gone.
  inst::SharedFilesLock lock;
  WCHAR main[kPathChars] = {};
  bool noDataFolder = false;
  // The folders made for the bundle go with it when it is not made: a bundle not made leaves nothing.
  MadeFolders made;
  auto notMade = [&made](DWORD error, int result) {
    made.Remove();
    SetLastError(error);
    return result;
  };
  if (!BundleMainPath(file, main, ctx, false, &noDataFolder, &made)) {
    if (noDataFolder) return notMade(GetLastError(), -1);
    return notMade(KvStoreFailureCause(), 0);
  }
  // The folder made under a hidden name beside where it goes, which the next write in "zarn" removes should
  // this process end before the rename.
  const std::u16string folder(inst::FolderOf(main));
  const std::u16string aside = AsideFolderOf(main);
  WCHAR asideMain[kPathChars] = {};
  if (!inst::Join(asideMain, kPathChars, {kvp::WView(aside.c_str()), u"\\", kvp::WView(inst::FileNameOf(main))}))
    return notMade(ERROR_FILENAME_EXCED_RANGE, 0);
  CfgRemoveLeftTemporaries(folder.c_str());
  WCHAR list[kPathChars];
  CfgFilesKept kept;
  if (!InstSettingsFileListPath(file, list)) return notMade(ERROR_FILENAME_EXCED_RANGE, 0);
  // A save over a settings file replaces its bundle: the bundle its list names now is the old file's, which
  // no list would name once this one is made, so it goes as the new one comes into place, and comes back
  // should the new one not be made.
  std::u16string oldMain;
  const std::u16string oldFolder = ListedBundleFolder(file, list, &oldMain);
  const std::u16string oldAside = oldFolder.empty() ? std::u16string() : AsideFolderOf(oldMain.c_str());
  if (!kept.Keep(list)) return notMade(KvStoreFailureCause(), 0);
  SetLastError(ERROR_SUCCESS);
  bool whole = CreateDirectoryW(aside.c_str(), nullptr) != FALSE;
  whole = whole && CfgWriteSettingsFile(ctx->printer, asideMain, kBundleWrite, ctx) == 1 &&
          InstExportSettingsBundleAs(file, asideMain, main, ctx) == 1;
  bool oldMoved = false;
  if (whole && !oldFolder.empty()) whole = oldMoved = MoveFileExW(oldFolder.c_str(), oldAside.c_str(), 0) != FALSE;
  whole = whole && MoveFileExW(aside.c_str(), folder.c_str(), 0) != FALSE;
  if (whole) {
    // The old bundle is out of its place: what of it cannot be removed is left under its hidden name,
    // which no list names and the next bundle write in its parent removes.
    if (oldMoved) RemoveAsideFolder(oldAside);
    return 1;
  }
  // Nothing of a bundle that could not be made whole stays: its folder, its file list as it was, and the
  // old bundle back in its place. One whose files name entry files that are not there has nothing to
  // bundle; any other could not be written.
  DWORD error = KvStoreFailureCause();
  const bool nothing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  if (oldMoved)
    KvGoOnAfterFailure(MoveFileExW(oldAside.c_str(), oldFolder.c_str(), 0),
                       "the save's own failure is the cause told; an old bundle left under its hidden name is "
                       "named by no list, as after a delete that could not put it back");
  RemoveAsideFolder(aside);
  // A file list that could not be put back names a folder that is not there, which its deletion passes by;
  // its cause is told when the bundle's own gave none.
  if (!kept.PutBack() && error == ERROR_WRITE_FAULT && GetLastError()) error = GetLastError();
  return notMade(error, nothing ? -1 : 0);
}

int InstRemoveBundleFolder(const WCHAR* path) {
  if (!path) return 0;
  std::u16string_view folder = inst::FolderOf(path);
  if (folder.empty()) return 0;
  WCHAR pattern[kPathChars];
  WCHAR dir[kPathChars];
  if (!inst::Join(pattern, kPathChars, {folder, u"\\*.*"}) || !inst::Join(dir, kPathChars, {folder})) return 0;
  // The folder goes once its files have gone: its own removal answers for them (a folder that still holds
  // a file cannot go), and a folder with none to begin with goes as well.
  KvGoOnAfterFailure(InstDeleteMatchingFiles(pattern), "answers 0 for a folder without files too; the folder's "
                                                       "removal below answers whether every file went");
  return RemoveDirectoryW(dir) ? 1 : 0;
}

int InstDeleteSettingsFile(const WCHAR* file) {
  if (!file || !file[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The bundle the file's list names: its folder only when it is shaped like a bundle folder (the list lies
  // next to the user's settings file, where anyone may edit it) and is there.
  WCHAR list[kPathChars] = {};
  const bool listed = InstSettingsFileListPath(file, list) && CfgFileExists(list);
  std::u16string folder, aside, main;
  if (listed) {
    folder = ListedBundleFolder(file, list, &main);
    if (!folder.empty()) aside = AsideFolderOf(main.c_str());
  }
  // The hidden name is this call's own: nothing of an earlier call stands under it.
  // The bundle goes first, whole, by one rename out of its place; its files, its list and last the settings
  // file itself are then removed, each kept first: a removal that fails puts everything back, so that a
  // delete answered as failed has changed nothing, and one answered as done leaves no part of either.
  SetLastError(ERROR_SUCCESS);
  if (!folder.empty() && !MoveFileExW(folder.c_str(), aside.c_str(), 0)) return 0;
  std::vector<std::u16string> bundleFiles;
  if (!aside.empty()) {
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((aside + u"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) bundleFiles.push_back(aside + u"\\" + found.cFileName);
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
  }
  CfgFilesKept kept;
  bool asideRemoved = false;
  bool done = true;
  for (const std::u16string& f : bundleFiles) done = done && kept.Keep(f.c_str());
  done = done && (!listed || kept.Keep(list)) && kept.Keep(file);
  // The file and its list go before the bundle's files: a delete stopped (killed) before the file went leaves
  // the bundle whole under its hidden name, which the next write beside it gives back to the file and list
  // still there (CfgGiveBackLeftBundle); one stopped after leaves what no list names, which that write
  // removes.
  done = done && DeleteFileW(file) && (!listed || DeleteFileW(list));
  for (const std::u16string& f : bundleFiles) done = done && DeleteFileW(f.c_str());
  if (done && !aside.empty()) done = asideRemoved = RemoveDirectoryW(aside.c_str()) != FALSE;
  if (done) return 1;
  const DWORD error = KvStoreFailureCause();
  KvGoOnAfterFailure(!asideRemoved || CreateDirectoryW(aside.c_str(), nullptr),
                     "the folder's files are put back below whether or not it could be made again, and what "
                     "could not be put back is left under the hidden name the next write in its parent removes");
  KvGoOnAfterFailure(kept.PutBack(), "the delete's own failure is the cause told; a file that could not be put "
                                     "back is told by the next read of the list that names it");
  if (!folder.empty())
    KvGoOnAfterFailure(MoveFileExW(aside.c_str(), folder.c_str(), 0),
                       "a bundle left under its hidden name is no bundle any list names until the next save");
  SetLastError(error);
  return 0;
}
