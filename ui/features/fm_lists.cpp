// The preset and quality lists of the printer's section of the driver INI as the interface library
// keeps them: loading a preset with its fallback, warning, name and comment; saving one; user file
// names; read-only tests; rewriting every entry after an installation refresh.
//
// The driver INI and the settings files it names are outside input: a listed path that is too long,
// relative or climbs with ".." is treated as no file at all, and numbers that are not numbers count 0.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/driver_lists.h"
#include "config/file_keeping.h"
#include "config/ini.h"
#include "config/ini_text.h"
#include "config/left_bundles.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "driverdata/rule_values.h"
#include "features/fm_modules.h"
#include "kvplat/answer.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/dlg_messages.h"
#include "ui_settings_file.h"

namespace {

// Characters of a value read from a list key: room to see that a path is longer than a path may be.
constexpr DWORD kValueChars = FM_FILE_PATH_CHARS;
// User preset file names "user0000.rst" ... "user9999.rst".
constexpr int kUserNames = 10000;
// Quality entries 0-7 are the user's eight quality settings.
constexpr int kQualityEntries = 8;
constexpr WORD kMsgPresetUnchangeable = 10024;
constexpr DWORD kLoadPresetReports = CFG_TRANSFER_FULL | CFG_TRANSFER_PRESET;

using Path = WCHAR[CFG_MAX_PATH];

bool Ready(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->store; }

std::u16string ReadValue(SETTING_CONTEXT* ctx, const WCHAR* key) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!key || !key[0] || !ini || !ini[0] || !section) return {};
  WCHAR value[kValueChars] = {};
  CfgIniGetString(section, key, u"", value, kValueChars, ini);
  return value;
}

// The file of a list key into `out`; empty when the key names none or a path the lists refuse.
bool EntryFile(SETTING_CONTEXT* ctx, const WCHAR* key, Path& out) {
  out[0] = 0;
  std::u16string value = ReadValue(ctx, key);
  if (!CfgIsUsableListPath(value)) return false;
  kvp::WCopy(out, CFG_MAX_PATH, value.c_str());
  return true;
}

std::u16string KeyWith(const WCHAR* key, const char16_t* suffix) { return std::u16string(kvp::WView(key)) + suffix; }

std::u16string PresetKey(int index) {
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgFormatPresetKey(key, index, 0);
}

std::u16string QualityKey(int index) {
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgFormatQualityKey(key, index);
}

// The printer-name section of a settings file, as the settings-file code names it.
std::u16string FileSection(SETTING_CONTEXT* ctx) {
  const WCHAR* name = CfgGetPrinterName(ctx);
  if (!name || kvp::WLen(name) >= sizeof(ctx->work->printerName) / sizeof(WCHAR)) return {};
  WCHAR section[sizeof(ctx->work->printerName) / sizeof(WCHAR)];
  kvp::WCopy(section, sizeof(section) / sizeof(WCHAR), name);
  return CfgNormalizeSectionName(section);
}

// A decimal value of a settings file's section; anything but digits counts 0. The file is loaded whole
// once: inside a read scope (a list of the presets with their read-only marks) that is the scope's one
// reading of it, the one the list's names came from.
long FileNumber(const WCHAR* file, const std::u16string& section, const WCHAR* key) {
  if (section.empty() || !file || !file[0]) return 0;
  // Read as the settings themselves are: a UTF-16 file's section from its loaded bytes too.
  DWORD size = 0;
  char* text = CfgLoadIniText(file, &size);
  const CfgSettingsSection keys(section.c_str(), file, text, size);
  WCHAR value[32] = {};
  DWORD cursor = 0;
  keys.GetString(key, u"", value, 32, &cursor);
  long n = 0;
  for (const WCHAR* p = value; *p; ++p) {
    if (*p < u'0' || *p > u'9' || n > 100000000) return 0;
    n = n * 10 + (*p - u'0');
  }
  return n;
}

void SetText(SETTING_CONTEXT* ctx, WORD id, const WCHAR* text) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text);
}

std::u16string GetText(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row) return {};
  std::u16string out(StgTypeLength(row->type) + 1, u'\0');
  StgGetString(ctx, row, out.data());
  return std::u16string(kvp::WView(out.c_str()));
}

int LoadFile(SETTING_CONTEXT* ctx, const WCHAR* file, DWORD flags) {
  StgSetLastError(ctx, CFG_FILE_OK);
  InstLoadSettingsFile(ctx->printer, file, flags, ctx);
  return int(StgGetLastError(ctx));
}

// A preset load that failed: the file, the load's result and the system's cause, told once the
// shared-files lock is let go (no program waits on the lock while the user reads a message).
struct FailedLoad {
  bool failed = false;
  Path file = {};
  DWORD result = CFG_FILE_OK;
  DWORD error = ERROR_SUCCESS;
};

// Name and comment of the entry, the watermark test, the snapshot (not after a failed load, so that
// the next choice of the entry tries its file again) and the change notification.
void FinishLoad(SETTING_CONTEXT* ctx, const WCHAR* key, bool failed) {
  for (auto [setting, part] : {std::pair{sid::wdmPresetName, u"Name"}, std::pair{sid::wdmPresetComment, u"Comment"}}) {
    WCHAR text[kValueChars] = {};
    CfgReadListEntrySettingText(ctx, key, part, text, kValueChars);
    SetText(ctx, setting, text);
  }
  CfgCheckPresetWatermark(ctx);
  if (!failed) CfgPresetSnapshot(ctx, key, 2);
  RuleBroadcastEvent11(ctx);
}

// The warning of a failed load (a file gone is told as such), with the system's cause as the last error.
void TellFailedLoad(SETTING_CONTEXT* ctx, const FailedLoad& load) {
  if (!load.failed) return;
  SetLastError(load.error);
  InstReportSettingsFileLoad(ctx, load.file, load.result);
}

int WriteSettings(SETTING_CONTEXT* ctx, const WCHAR* file, DWORD flags) {
  return CfgWriteSettingsFileLocked(ctx->printer, file, flags, ctx);
}

// The folder of the user preset files.
bool UserPresetFolder(SETTING_CONTEXT* ctx, Path& out) {
  const bool perUser = StgIsTerminalServerCached(ctx->printer) && !(ctx->work->kind & STG_KIND_COMMON_INI);
  DWORD n = perUser ? CfgGetUserDataDir(out, CFG_MAX_PATH, ctx) : CfgGetDataDir(out, CFG_MAX_PATH, ctx);
  return n > 0 && out[0];
}

// Runs `work` between a pushed and a restored settings snapshot; nothing without the push.
template <class Work>
bool WithSettingsKept(SETTING_CONTEXT* ctx, Work work) {
  if (!StgPushUndo(ctx)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  work();
  StgPopUndo(ctx, 1);
  return true;
}

// A name FmNewPresetFileName hands out: "user<4 digits>.rst" in the user preset folder.
bool IsOwnPresetFile(SETTING_CONTEXT* ctx, const WCHAR* file) {
  Path folder;
  if (!file || !UserPresetFolder(ctx, folder)) return false;
  const std::u16string_view path = kvp::WView(file), dir = kvp::WView(folder);
  if (path.size() != dir.size() + 13 || !kvp::WEqualI(path.substr(0, dir.size()), dir)) return false;
  const std::u16string_view name = path.substr(dir.size());
  if (!kvp::WEqualI(name.substr(0, 5), u"\\user") || !kvp::WEqualI(name.substr(9), u".rst")) return false;
  return std::all_of(name.begin() + 5, name.begin() + 9, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---- Presets.

char* FmPresetNameBuffer(SETTING_CONTEXT* ctx) {
  ITEM_DESC* row = ctx ? StgFindItem(ctx, sid::wdmPresetName) : nullptr;
  return row ? reinterpret_cast<char*>(StgGetValuePtr(ctx, row)) : nullptr;
}

char* FmPresetCommentBuffer(SETTING_CONTEXT* ctx) {
  ITEM_DESC* row = ctx ? StgFindItem(ctx, sid::wdmPresetComment) : nullptr;
  return row ? reinterpret_cast<char*>(StgGetValuePtr(ctx, row)) : nullptr;
}

void FmSelectPreset(SETTING_CONTEXT* ctx, int index) {
  if (!Ready(ctx)) return;
  if (index >= 0 && index < CFG_PRESET_SLOTS) {
    FmLoadPreset(ctx, PresetKey(index).c_str());
    return;
  }
  SetText(ctx, sid::wdmPresetName, u"");
  SetText(ctx, sid::wdmPresetComment, u"");
}

namespace {

// The load of the preset of a list key, the caller holding the shared-files lock: the file the key names
// and the file's settings are one reading, so another program's save, which gives the entry a new file and
// removes the old one under the same lock, falls before or after it, never between.
FailedLoad LoadPresetHeld(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  FailedLoad out;
  if (CfgPresetSnapshot(ctx, listKey, 1)) return out;
  const std::u16string firstKey = PresetKey(0);
  Path file, first;
  EntryFile(ctx, listKey, file);
  EntryFile(ctx, firstKey.c_str(), first);
  const bool own = file[0] != 0;
  const bool isFirst = !own || kvp::WView(listKey) == firstKey || kvp::WEqualI(kvp::WView(file), kvp::WView(first));
  if (!own) kvp::WCopy(file, CFG_MAX_PATH, first);
  if (file[0]) {
    const int result = LoadFile(ctx, file, kLoadPresetReports);
    if (result != CFG_FILE_OK) {
      kvp::WCopy(out.file, CFG_MAX_PATH, file);
      out.error = GetLastError();  // the system's cause of a file not read, told after the steps below
      out.result = DWORD(result);
      out.failed = true;
      // Only a file that is gone or cannot be read leaves the list; one of another model or with other
      // locked values stays for the machine it fits.
      if (own && (result == CFG_FILE_UNREADABLE || !CfgFileExists(file))) {
        // The entry that still names that file, wherever it is now: one another program moved, removed or
        // saved into a new file since is not touched. Nothing to tell: the next load tries again.
        const DWORD serial = CfgListEntrySerial(ctx, CFG_LIST_PRESETS, CfgPresetKeyIndex(listKey));
        if (CfgSetPresetTextsById(ctx, serial, nullptr, nullptr, u"", file) != CFG_LIST_STORED) SetLastError(ERROR_SUCCESS);
      }
      StgSetLastError(ctx, CFG_FILE_OK);
      // Entry 0 stands in for this time, unless it is the one that failed or names nothing.
      if (!isFirst && first[0]) LoadFile(ctx, first, CFG_TRANSFER_PRESET);
    }
  }
  FinishLoad(ctx, listKey, out.failed);
  return out;
}

}  // namespace

void FmLoadPreset(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx) || !listKey) return;
  FailedLoad load;
  {
    const StgSharedFilesHold held(ctx);
    load = LoadPresetHeld(ctx, listKey);
  }
  TellFailedLoad(ctx, load);
}

int FmLoadPresetById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx) || !serial) return -1;
  FailedLoad load;
  int index = -1;
  {
    // The entry found and its file loaded in one reading of the list, which writes nothing: a sheet loads
    // the preset of each row it draws.
    const StgSharedFilesHold held(ctx);
    const std::vector<DWORD> ids = CfgReadStoredListIdsAsStored(ctx, CFG_LIST_PRESETS);
    const auto at = std::find(ids.begin(), ids.end(), serial);
    if (at == ids.end() || at - ids.begin() >= CFG_PRESET_SLOTS) return -1;
    index = int(at - ids.begin());
    load = LoadPresetHeld(ctx, PresetKey(index).c_str());
  }
  TellFailedLoad(ctx, load);
  return index;
}

void FmLoadInstalledPresetData(SETTING_CONTEXT* ctx, int index) {
  if (!Ready(ctx) || index < 0 || index >= CFG_PRESET_SLOTS) return;
  const std::u16string key = PresetKey(index);
  Path file, rsd = {}, data = {};
  StgSetLastError(ctx, CFG_FILE_OK);
  if (!EntryFile(ctx, key.c_str(), file)) return;
  if (!CfgChangeExtToRsd(rsd, CfgFindFileName(file), CFG_MAX_PATH) || !rsd[0]) return;
  if (!CfgMakeDataFilePath(data, CFG_MAX_PATH, rsd, ctx) || !data[0] || !CfgFileExists(data)) return;
  if (CfgPresetSnapshot(ctx, key.c_str(), 1)) return;
  // The installed data keeps its settings in the region section.
  FmLoadSettingsSectionWith(data, CfgGetRegionCode(ctx), kLoadPresetReports, ctx);
  FinishLoad(ctx, key.c_str(), false);
}

int FmSavePresetFile(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx)) return 0;
  Path file;
  int done = 0;
  if (EntryFile(ctx, listKey, file)) done = WriteSettings(ctx, file, CFG_TRANSFER_PRESET);
  else {
    DlgShowMessageBox(ctx, nullptr, kMsgPresetUnchangeable, MB_ICONWARNING, MB_OK);
    SetLastError(ERROR_CANCELLED);  // told here already: the caller adds no message of its own
  }
  CfgPresetSnapshot(ctx, nullptr, 3);
  return done;
}

int FmSavePresetInto(SETTING_CONTEXT* ctx, const WCHAR* file) {
  if (!Ready(ctx)) return 0;
  const int done = file && CfgIsUsableListPath(kvp::WView(file)) ? WriteSettings(ctx, file, CFG_TRANSFER_PRESET) : 0;
  CfgPresetSnapshot(ctx, nullptr, 3);
  return done;
}

int FmSavePresetById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  // Why the entry takes no save, told once the lock is let go: no program waits on the lock while the
  // user reads a message.
  enum class Refusal { None, Unchangeable, NoFreeName } refusal = Refusal::None;
  DWORD noFreeName = ERROR_SUCCESS;  // why no file name was had: every one taken, or the folder not looked at
  std::u16string listKey;
  const int answer = [&] {
    // The entry is read, its settings go into a file of their own and one change of the list then names
    // it with the entry's name and comment, all under the shared-files lock: no other program's save or
    // removal of the entry falls between the read and the change, nor does another save take the same
    // free name. A failure or a crash between leaves the entry naming its old file, whole.
    StgSharedFilesHold held(ctx);
    if (!held.owned()) return CFG_LIST_FAILED;
    const std::vector<CFG_STORED_ENTRY> presets = CfgReadStoredList(ctx, CFG_LIST_PRESETS);
    const int index = CfgFindEntry(presets, serial);
    if (index < 0) return CFG_LIST_GONE;
    listKey = PresetKey(index);
    Path old, fresh = {};
    // An entry whose file went missing (its key emptied) gets a file again; one naming a path the lists
    // refuse is not written.
    const std::u16string* named = presets[size_t(index)].Find(u"");
    if (named && !named->empty() && CfgIsUsableListPath(*named)) kvp::WCopy(old, CFG_MAX_PATH, named->c_str());
    else old[0] = 0;
    if (index >= CFG_PRESET_SLOTS || (!old[0] && named && !named->empty())) {
      refusal = Refusal::Unchangeable;
      return CFG_LIST_FAILED;
    }
    FmNewPresetFileName(ctx, fresh);
    if (!fresh[0]) {
      refusal = Refusal::NoFreeName;
      noFreeName = GetLastError() ? GetLastError() : DWORD(ERROR_CANNOT_MAKE);
      return CFG_LIST_FAILED;
    }
    // The file the entry named before is dropped when it is one of the driver's own that no entry of any
    // printer names now (the folder is shared by the driver's printers, each keeping its own section in a
    // file); a file the user brought, or an installed copy, stays where it was. The note of the save is
    // written first: a save stopped before its end is finished or undone by the next write in the folder.
    CfgSaveNote note;
    if (!note.Write(CfgGetIniPath(ctx), fresh, old[0] && IsOwnPresetFile(ctx, old) ? old : nullptr))
      return CFG_LIST_FAILED;
    // A save that stored nothing takes its fresh file back as it stood (the free name may stand for a
    // file that holds nobody's settings), with the write's own code left for the caller to tell.
    CfgFilesKept kept;
    if (!kept.Keep(fresh)) return CFG_LIST_FAILED;
    auto notStored = [&](int r) {
      const DWORD error = GetLastError();
      KvGoOnAfterFailure(kept.PutBack(), "the failure is answered; a fresh file no entry names is shown "
                                         "nowhere, and its name is given out again by a later save");
      SetLastError(error);
      return r;
    };
    if (!FmSavePresetInto(ctx, fresh)) return notStored(CFG_LIST_FAILED);
    const int r = CfgSetPresetTextsById(ctx, serial, GetText(ctx, sid::wdmPresetName).c_str(),
                                        GetText(ctx, sid::wdmPresetComment).c_str(), fresh, old);
    if (r != CFG_LIST_STORED) return notStored(r);
    KvGoOnAfterFailure(note.DropOld(), "the save is stored; the old file its note names is dropped by the next "
                                       "write in the folder after this process");
    return CFG_LIST_STORED;
  }();
  if (refusal == Refusal::Unchangeable)
    KvGoOnAfterFailure(FmSavePresetFile(ctx, listKey.c_str()),
                       "run for the words it tells the user of why the entry takes no save; the save by identity "
                       "answers its failure either way");
  if (refusal == Refusal::NoFreeName) {
    // The entry could take the save: the folder is why it cannot, and is named (every name taken there, or
    // the folder not looked into), never told as a preset that cannot be changed.
    DlgShowSystemError(ctx, noFreeName, nullptr);
    SetLastError(ERROR_CANCELLED);
  }
  return answer;
}

int FmSavePreset(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx)) return 0;
  const int index = CfgPresetKeyIndex(listKey);
  if (index < 0) return FmSavePresetFile(ctx, listKey);  // says why not
  const int r = FmSavePresetById(ctx, CfgListEntrySerial(ctx, CFG_LIST_PRESETS, index));
  if (r == CFG_LIST_GONE) SetLastError(ERROR_NO_MORE_ITEMS);
  return r == CFG_LIST_STORED ? 1 : 0;
}

int FmSavePresetByIndex(SETTING_CONTEXT* ctx, int index) {
  if (index < 0 || index >= CFG_PRESET_SLOTS) return 0;
  return FmSavePreset(ctx, PresetKey(index).c_str());
}

int FmSavePresetFileByIndex(SETTING_CONTEXT* ctx, int index) {
  if (index < 0 || index >= CFG_PRESET_SLOTS) return 0;
  return FmSavePresetFile(ctx, PresetKey(index).c_str());
}

int FmIsPresetWritable(SETTING_CONTEXT* ctx, const WCHAR* file) {
  if (!Ready(ctx) || !file) return 0;
  return FileNumber(file, FileSection(ctx), u"Readonly") == 1 ? 0 : 1;
}

int FmIsPresetWritableAt(SETTING_CONTEXT* ctx, int index) {
  if (!Ready(ctx) || index < 0 || index >= CFG_PRESET_SLOTS) return 0;
  Path file;
  EntryFile(ctx, PresetKey(index).c_str(), file);
  return FmIsPresetWritable(ctx, file);
}

void FmNewPresetFileName(SETTING_CONTEXT* ctx, WCHAR* buffer) {
  if (!buffer) return;
  buffer[0] = 0;
  Path folder;
  if (!Ready(ctx) || !UserPresetFolder(ctx, folder)) return;
  // The folder is shared by every printer of the driver: a name any entry of any printer names is not
  // free, even without its file (an older killed save can leave such an entry), nor is a name any file
  // already has, whoever's it is. Two entries never share one file by accident, and no file of the user's
  // is lost. The callers hold the shared-files lock, so no other save takes the name before its entry
  // names it. Without a name, the last error says why.
  SetLastError(ERROR_SUCCESS);
  bool read = false;
  const std::vector<std::u16string> listed = CfgListedValues(ctx, &read);
  if (!read) return;
  auto isListed = [&](const std::u16string& path) {
    for (const auto& f : listed)
      if (kvp::WEqualI(f, path)) return true;
    return false;
  };
  for (int i = 0; i < kUserNames; ++i) {
    char name[24];
    std::snprintf(name, sizeof(name), "\\user%04d.rst", i);
    std::u16string path(kvp::WView(folder));
    path.append(name, name + std::char_traits<char>::length(name));
    if (path.size() >= CFG_MAX_PATH) return;
    if (isListed(path)) continue;
    // Anything that stands at the name takes it, whatever it is: a file of the user's own that no list
    // names, a folder, a link to nothing or into a loop of links (which a save would refuse to write
    // through). Only a name that cannot be looked at (its folder a link to nothing, or one this user may not
    // look into) ends the search, with that cause.
    if (const DWORD there = kvp::EntryAt(path.c_str()); there != ERROR_FILE_NOT_FOUND) {
      if (there == ERROR_SUCCESS) continue;
      SetLastError(there);
      return;
    }
    kvp::WCopy(buffer, CFG_MAX_PATH, path.c_str());
    SetLastError(ERROR_SUCCESS);
    return;
  }
  // Every name is taken: none is handed out, so no save overwrites another's file, and the folder is named.
  char range[48];
  std::snprintf(range, sizeof range, "user0000.rst to user%04d.rst", kUserNames - 1);
  std::string host;
  SetLastError(kvp::MapPath(kvp::WView(folder), host) == ERROR_SUCCESS ? kvp::NoFreeNameIn(host, "preset", "presets", range)
                                                                       : DWORD(ERROR_CANNOT_MAKE));
}

int FmResavePresets(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  // Under the shared-files lock: no other program changes the list while its files are written again.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  int count = CfgGetPresetCount(ctx);
  if (count > CFG_PRESET_SLOTS) count = CFG_PRESET_SLOTS;
  DWORD failed = ERROR_SUCCESS;
  if (!WithSettingsKept(ctx, [&] {
    for (int k = 0; k < count; ++k) {
      Path file;
      FmLoadInstalledPresetData(ctx, k);
      FmSelectPreset(ctx, k);
      // Each entry keeps its own file, rewritten in place with its read-only mark: the list itself does
      // not change. An entry without a file of its own has nothing to write.
      if (!EntryFile(ctx, PresetKey(k).c_str(), file)) continue;
      SetLastError(ERROR_SUCCESS);
      if (!WriteSettings(ctx, file, CFG_TRANSFER_PRESET) && failed == ERROR_SUCCESS)
        failed = KvStoreFailureCause();
      CfgPresetSnapshot(ctx, nullptr, 3);
    }
  }))
    return 0;
  if (failed == ERROR_SUCCESS) return 1;
  SetLastError(failed);
  return 0;
}

// ---- Quality entries.

namespace {

// The entry number of a quality key ("QualityList<n>"), or -1.
int QualityIndex(const WCHAR* key) {
  constexpr std::u16string_view kPrefix = u"QualityList";
  const std::u16string_view k = kvp::WView(key);
  if (k.size() <= kPrefix.size() || k.size() > kPrefix.size() + 3 || k.substr(0, kPrefix.size()) != kPrefix) return -1;
  int n = 0;
  for (char16_t c : k.substr(kPrefix.size())) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

}  // namespace

int FmSaveQualityFile(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx)) return 0;
  Path file;
  return EntryFile(ctx, listKey, file) ? WriteSettings(ctx, file, CFG_TRANSFER_QUALITY) : 0;
}

int FmSaveQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx) || !listKey) return 0;
  const int index = QualityIndex(listKey);
  if (index < 0) return 0;
  // The entry of that number as the list holds it now, named from then on by its identity.
  return CfgSaveQualityEntryById(ctx, CfgListEntrySerial(ctx, CFG_LIST_QUALITY, index));
}

int FmSaveQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial) { return Ready(ctx) ? CfgSaveQualityEntryById(ctx, serial) : 0; }

void FmReadQualityName(SETTING_CONTEXT* ctx, const WCHAR* listKey) {
  if (!Ready(ctx)) return;
  Path file, user = {}, rsq = {};
  if (!EntryFile(ctx, listKey, file)) return;
  if (!CfgMakeUserSettingsPath(user, CfgFindFileName(file), CFG_MAX_PATH, ctx) ||
      !CfgMakeRsqFileName(rsq, user, CFG_MAX_PATH) || !rsq[0])
    return;
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!region) return;
  WCHAR name[CFG_MAX_PATH + 1] = {}, stored[CFG_MAX_PATH + 1] = {};
  CfgIniGetString(region, u"qualityname", u"", name, CFG_MAX_PATH + 1, rsq);
  // The file still names the installed entry as the list stores it: the entry's shown text, in the
  // machine's language.
  std::u16string nameKey = KeyWith(listKey, u"Name");
  if (!nameKey.empty()) {
    CfgIniGetString(CfgGetPresetSection(ctx), nameKey.c_str(), u"", stored, CFG_MAX_PATH + 1, CfgGetIniPath(ctx));
    if (kvp::WView(stored) == kvp::WView(name)) CfgReadListEntrySettingText(ctx, listKey, u"Name", name, CFG_MAX_PATH + 1);
  }
  SetText(ctx, sid::wdmUserSetName, name);
}

int FmSaveQualityByIndex(SETTING_CONTEXT* ctx, int index) {
  return index < 0 ? 0 : FmSaveQualityEntry(ctx, QualityKey(index).c_str());
}

int FmSaveQualityFileByIndex(SETTING_CONTEXT* ctx, int index) {
  return index < 0 ? 0 : FmSaveQualityFile(ctx, QualityKey(index).c_str());
}

void FmReadQualityNameByIndex(SETTING_CONTEXT* ctx, int index) {
  if (index >= 0) FmReadQualityName(ctx, QualityKey(index).c_str());
}

int FmResaveQualityEntries(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  // Under the shared-files lock: no other program changes the list while its entries are written again.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  int count = CfgGetQualityCount(ctx);
  if (count > kQualityEntries) count = kQualityEntries;
  DWORD failed = ERROR_SUCCESS;
  if (!WithSettingsKept(ctx, [&] {
    for (int k = 0; k < count; ++k) {
      CfgLoadQualityFileByIndex(ctx, k);
      CfgLoadQualityByIndex(ctx, k);
      SetLastError(ERROR_SUCCESS);
      if (!FmSaveQualityByIndex(ctx, k) && failed == ERROR_SUCCESS)
        failed = KvStoreFailureCause();
    }
  }))
    return 0;
  if (failed == ERROR_SUCCESS) return 1;
  SetLastError(failed);
  return 0;
}
