// Installed presets: merge into the preset list, the import steps, and the admission of a listed
// preset file by the preset control's alert.
#include "config/presets.h"

#include <optional>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "driverdata/dfc_hash.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

constexpr DWORD kPathChars = CFG_MAX_PATH;
constexpr int kAbsentCount = 0xFFFF;
constexpr int kMaxInstalled = 65534;

std::u16string Decimal(long long n) {
  std::string d = std::to_string(n);
  return std::u16string(d.begin(), d.end());
}

// "Deficonfiles<i>" of the section, expanded into a machine path; false when missing or unusable.
bool ReadInstalledPath(const WCHAR* defaultRst, const WCHAR* section, int i, SETTING_CONTEXT* ctx,
                       WCHAR (&out)[kPathChars]) {
  std::u16string key = u"Deficonfiles" + Decimal(i);
  out[0] = 0;
  CfgIniGetString(section, key.c_str(), u"", out, kPathChars, defaultRst);
  return out[0] && CfgExpandSettingsFilePath(out, kPathChars, ctx);
}

// The file name of an entry's listed path against the installed files' names (any case).
bool HasInstalledCounterpart(const CFG_PRESET_ENTRY& e, const std::vector<std::u16string>& installed) {
  std::u16string_view mine = kvp::WView(CfgFindFileName(e.rsdPath));
  for (const std::u16string& f : installed)
    if (kvp::WEqualI(kvp::WView(CfgFindFileName(f.c_str())), mine)) return true;
  return false;
}

// The string id an installed preset keeps beside its text ("PresetList<n>NameId", ...); empty for the
// user's own text.
std::u16string ReadPresetTextId(SETTING_CONTEXT* ctx, int index, const char16_t* suffix) {
  WCHAR key[CFG_LIST_NAME_CHARS], id[16] = {};
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!ini || !section) return {};
  std::u16string name = std::u16string(kvp::WView(CfgFormatPresetKey(key, index, 0))) + suffix;
  CfgIniGetString(section, name.c_str(), u"", id, 16, ini);
  return std::u16string(kvp::WView(id));
}

// The string ids of an installed file's name and comment ("setnameid", "setcommentid"); empty when the
// file names none.
void ReadInstalledTextIds(const WCHAR* file, const WCHAR* section, WCHAR (&nameId)[16], WCHAR (&commentId)[16]) {
  nameId[0] = commentId[0] = 0;
  // Both from one listing: a name and a comment of one state of the file.
  const CfgIniSectionReader stored(section, file);
  stored.GetString(u"setnameid", u"", nameId, 16);
  stored.GetString(u"setcommentid", u"", commentId, 16);
}

// Reads the preset list into entries; false when it is longer than a merge takes.
bool ReadPresetList(SETTING_CONTEXT* ctx, std::vector<CFG_PRESET_ENTRY>& entries) {
  int count = CfgGetPresetCount(ctx);
  if (count > CFG_MERGE_MAX_ENTRIES) return false;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  entries.assign((size_t)count, CFG_PRESET_ENTRY{});
  for (int i = 0; i < count; ++i) {
    CFG_PRESET_ENTRY& e = entries[(size_t)i];
    WCHAR key[CFG_LIST_NAME_CHARS];
    if (ini && section) {
      CfgIniGetString(section, CfgFormatPresetKey(key, i, 0), u"", e.path, 260, ini);
      CfgIniGetString(section, CfgFormatPresetKey(key, i, 1), u"", e.name, 513, ini);
      CfgIniGetString(section, CfgFormatPresetKey(key, i, 2), u"", e.comment, 513, ini);
    }
    if (e.path[0]) CfgChangeExtToRsd(e.rsdPath, e.path, 260);
  }
  return true;
}

bool Admitted(const CFG_PRESET_ENTRY& e, const std::vector<std::u16string>& installed, SETTING_CONTEXT* ctx) {
  DWORD length = 0;
  const WCHAR* ext = CfgFindExtension(e.path, &length);
  if (!ext || length == 0) return true;
  if (length == 3 && std::u16string_view(ext, 3) == u"rsr") {
    if (!HasInstalledCounterpart(e, installed)) return true;
    return CfgCheckFileConditions(e.path, ctx) && CfgCheckFileFeatureKey(e.path, ctx);
  }
  return CfgCheckPresetFile(e.path, ctx) != 0;
}

// Puts the installed file into place from the driver folder: 1 copied or already the driver folder's
// copy (the same bytes), 0 when it could not be put there, with the failed copy's cause. *copied: a copy
// was made now.
int PlaceInstalledFile(const WCHAR* installed, SETTING_CONTEXT* ctx, bool* copied, std::string* current) {
  SetLastError(ERROR_SUCCESS);
  current->clear();
  int placed = CfgPlaceDriverFile(installed, nullptr, 2, ctx, 0, current);
  if (placed == CFG_PLACE_DONE) {
    *copied = true;
    current->clear();
    return 1;
  }
  // The look that found the copy current was at this very file (a full path is put into place as it is).
  if (placed == CFG_PLACE_CURRENT && installed[0] && installed[1] == u':') return 1;
  current->clear();
  // A copy that failed keeps its cause past the look at what lies there already (a file the copy did not
  // make is not found).
  const DWORD cause = placed == CFG_PLACE_FAILED ? KvStoreFailureCause() : DWORD(ERROR_SUCCESS);
  WCHAR source[kPathChars] = {};
  const WCHAR* s = CfgMakeDriverFilePath(ctx, CfgFindFileName(installed));
  if (s && s[0]) {
    kvp::WCopy(source, kPathChars, s);
    if (CfgFilesHoldSameBytes(source, installed, current)) return 1;
  }
  if (cause != ERROR_SUCCESS) SetLastError(cause);
  return 0;
}

// The record a user copy keeps of the installed file it was converted from: the file's length and 128-bit
// digest, in the printer's section of the copy beside the header the conversion wrote there. Every printer
// of the driver converts the same copy into a section of its own, from the installed file as that printer
// found it, so each section records its own source. Readers of the copy's settings read keys by the
// settings' names and pass these by; a store into the section keeps them, the next conversion puts the
// record of its own source.
constexpr const WCHAR* kSourceLengthKey = CFG_KEY_RST_SOURCE_LENGTH;
constexpr const WCHAR* kSourceDigestKey = CFG_KEY_RST_SOURCE_DIGEST;

// The length and digest of an installed file as one read of it found it; not read when it could not be read
// whole (the copy is then converted, and no record is kept of it).
struct INSTALLED_BYTES {
  bool read = false;
  uint64_t length = 0;
  DFC_DIGEST digest{};
};
// The installed file's bytes as the placement's comparison read them, where it read them whole.
INSTALLED_BYTES BytesRead(const std::string& bytes) {
  return {true, bytes.size(), dfc::DfcHash128(bytes.data(), bytes.size())};
}

INSTALLED_BYTES ReadInstalledBytes(const WCHAR* installed) {
  // Installed settings files are small: one larger than this is converted every time, as one unread.
  constexpr DWORD kMost = 16u << 20;
  INSTALLED_BYTES out;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  FILETIME ignored{};
  if (!kvp::ReadWholeFileByName(installed, kMost, &bytes, &size, &ignored)) return out;
  out = {true, size, dfc::DfcHash128(bytes, size)};
  GlobalFree(bytes);
  return out;
}

// Whether a reading of the copy's section records exactly these bytes as its source.
bool RecordsSource(const CfgSettingsSection& stored, const INSTALLED_BYTES& source) {
  WCHAR length[24] = {}, digest[40] = {};
  stored.GetString(kSourceLengthKey, u"", length, 24, nullptr);
  stored.GetString(kSourceDigestKey, u"", digest, 40, nullptr);
  DFC_DIGEST kept{};
  return kvp::WView(length) == Decimal((long long)source.length) &&
         dfc::DfcParseDigestText(kvp::WView(digest), &kept) && kept == source.digest;
}

// Whether the copy's section records exactly these bytes as its source: the length and the digest of one
// record, both of one reading of the copy. The two keys alone are read: the section holds a key for every
// setting besides, which a listing would copy whole.
bool RecordsSource(const WCHAR* user, const std::u16string& section, const INSTALLED_BYTES& source) {
  if (!source.read || section.empty()) return false;
  return RecordsSource(CfgSettingsSection(section.c_str(), user, {kSourceLengthKey, kSourceDigestKey}), source);
}

// Converts the installed file into the user copy and records in the copy, in the same replacement, the bytes
// the installed file held before the conversion read it: a file that changes meanwhile leaves a record that
// its bytes no longer give, so the next installation converts it again; one that could not be read leaves
// no record. 1 converted, 0 as CfgConvertSettingsFile answers.
int ConvertUserCopy(const WCHAR* user, const WCHAR* installed, DWORD transferFlags, SETTING_CONTEXT* ctx,
                    const INSTALLED_BYTES& source) {
  CFG_SOURCE_RECORD record;
  if (source.read) {
    record.length = Decimal((long long)source.length);
    record.digest = kvp::FromUtf8(dfc::DfcDigestText(source.digest));
  }
  return CfgConvertSettingsFile(user, installed, transferFlags, ctx, &record);
}

// Whether the user copy already is the conversion of the installed file as it stands: its section records
// the installed file's bytes as they are now, and its header is the one this driver writes for this printer
// (settings version, model, language). The files' times decide nothing: a package that keeps them (as a
// copy keeping times or an unpacked archive does) would leave a copy made later than any of them standing.
bool UserCopyIsCurrent(const WCHAR* user, DWORD transferFlags, SETTING_CONTEXT* ctx, const INSTALLED_BYTES& source) {
  const std::u16string section = CfgGetPrinterFileSection(ctx);
  if (!source.read || section.empty()) return false;
  // The record of the source and the header, of one reading of the copy: the keys they are read from
  // alone, not the section listed whole.
  const CfgSettingsSection stored(section.c_str(), user,
                                  {kSourceLengthKey, kSourceDigestKey, CFG_KEY_RST_VERSION, CFG_KEY_RST_MACHINE,
                                   CFG_KEY_RST_LANGUAGE});
  DWORD from = 0;
  // A question, not a load: a copy that is not this printer's yet (a file another printer's set-up made,
  // which lacks this printer's section) is converted, not shown to the user as a file that does not fit.
  return RecordsSource(stored, source) &&
         CfgTestRstHeader(user, section.c_str(), CFG_TRANSFER_READ | CFG_TRANSFER_FULL | transferFlags, ctx,
                          &stored, 0, &from) != 0;
}

}  // namespace

int CfgInstallImportedFile(const WCHAR* installed, const WCHAR* user, DWORD flags, DWORD transferFlags,
                           SETTING_CONTEXT* ctx) {
  bool copied = false;
  // The installed file's bytes, where the placement found it current by reading them: its record is made of
  // that reading, as of one made now (both before the conversion reads the file), not of a second reading.
  std::string current;
  int placed = PlaceInstalledFile(installed, ctx, &copied, &current);
  if (!placed && (flags & CFG_IMPORT_FIRST)) placed = PlaceInstalledFile(installed, ctx, &copied, &current);
  auto installedBytes = [&] { return placed && !current.empty() ? BytesRead(current) : ReadInstalledBytes(installed); };
  // A file not put into place answers with its cause, the first, past the looks at the user copy and the
  // conversion that follow (a conversion from the file not there fails on its own for want of it).
  const DWORD cause = placed ? DWORD(ERROR_SUCCESS) : KvStoreFailureCause();
  auto failed = [&] {
    if (!placed) SetLastError(cause);
    return 0;
  };
  // A user copy that could not be made leaves its entry naming a file that is not there, or one that is
  // not the installed file's: the file counts as not put into place.
  if (!CfgIniFileExists(user)) {
    if (flags & CFG_IMPORT_FIRST)
      KvGoOnAfterFailure(CfgInstallDriverFile(user, CfgFindFileName(installed), 1, ctx),
                         "a copy that could not be made is made by the conversion that follows, whose answer is "
                         "the import's");
    if (!CfgHasRstVersion(user, ctx) &&
        !ConvertUserCopy(user, installed, transferFlags, ctx, installedBytes()))
      return failed();
  } else if (!(flags & CFG_IMPORT_KEEP_COPIES)) {
    // A copy made from the installed file as it still stands is not converted again.
    const INSTALLED_BYTES source = installedBytes();
    if (!(placed && !copied && UserCopyIsCurrent(user, transferFlags, ctx, source)) &&
        !ConvertUserCopy(user, installed, transferFlags, ctx, source))
      return failed();
  }
  return placed ? placed : failed();
}

int CfgReadPresetFileKey(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out) {
  if (!out) return 0;
  out[0] = 0;
  if (!file || !section || !key) return 0;
  CfgIniGetString(section, key, u"", out, 260, file);
  return out[0] ? 1 : 0;
}

int CfgReadPresetNameAndComment(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment) {
  CfgReadPresetFileKey(file, section, u"setname", name);
  return CfgReadPresetFileKey(file, section, u"setcomment", comment);
}

int CfgWriteIniNumber(const WCHAR* iniPath, const WCHAR* section, DWORD value, const WCHAR* key) {
  return CfgIniWriteString(section, key, Decimal(value).c_str(), iniPath) ? 1 : 0;
}

int CfgFindPresetEntryByFileName(const WCHAR* path, int entryCount, const CFG_PRESET_ENTRY* entries, int* index) {
  if (!path || !entries) return 0;
  std::u16string_view mine = kvp::WView(CfgFindFileName(path)).substr(0, 8);
  for (int i = 0; i < entryCount; ++i) {
    std::u16string_view theirs = kvp::WView(CfgFindFileName(entries[i].path)).substr(0, 8);
    if (kvp::WEqualI(mine, theirs)) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

int CfgCheckPresetFile(const WCHAR* path, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  auto* aside = static_cast<SETTING_STORE*>(StgAllocZero(sizeof(SETTING_STORE)));
  if (!aside) return 0;
  *aside = *ctx->store;
  CfgReadSettingsFile(ctx->printer, path, CFG_TRANSFER_FULL | CFG_TRANSFER_PRESET, ctx);
  DWORD code = StgGetLastError(ctx);
  int admitted = 1;
  if (code != CFG_FILE_HEADER_MISMATCH && code != CFG_FILE_DAMAGED && code != CFG_FILE_LOCKED) {
    const SETTING_CONTROL_ROW* bound = StgFindSettingControl(sid::rdmPresetNo);
    DIALOG_DESC* dialog = bound ? StgFindDialog(ctx, bound->dialogId) : nullptr;
    CONTROL_DESC* control = dialog ? StgFindControlById(ctx, dialog, bound->controlId) : nullptr;
    IMG_REF node = control && ctx->image ? ImgFindNodeByKey(ctx, control->key) : 0;
    if (node && RuleGetAlert(ctx, node)) admitted = 0;
  }
  *ctx->store = *aside;
  StgFree(aside);
  return admitted;
}

int CfgImportInstalledPresets(const WCHAR* defaultRst, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                              int entryCount, const CFG_PRESET_ENTRY* entries) {
  if (!ctx || !ctx->work || !defaultRst || !section) return 0;
  // A list made anew is collected and written whole at the end, once: nothing in between reads it.
  const bool anew = (flags & CFG_IMPORT_ADD) && !(flags & CFG_IMPORT_MERGE) &&
                    !((flags & CFG_IMPORT_FIRST) && (flags & CFG_IMPORT_ADMIT));
  std::vector<CFG_LIST_ENTRY> made;
  std::vector<std::u16string> copies;  // every installed file's user copy: the entries that are the import's
  // The first cause of a file that could not be made or put into place, given back with the failure.
  DWORD cause = ERROR_SUCCESS;
  // A list that could not be stored fails the import, whatever else went through.
  auto finish = [&](int result) {
    if (anew && !CfgReplacePresetList(ctx, made, &copies)) return 0;
    if (!result && cause) SetLastError(cause);
    return result;
  };
  int listCount = anew ? 0 : CfgGetPresetCount(ctx);
  int n = CfgIniGetInt(section, u"NumDeficonfiles", kAbsentCount, defaultRst);
  if (n == kAbsentCount || n <= 0) return finish(1);
  if (n > kMaxInstalled) n = kMaxInstalled;
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini || !ini[0] || ini[1] != u':') return finish(0);
  const std::u16string printerSection = CfgGetPrinterFileSection(ctx);
  int result = 1;
  auto failed = [&] {
    if (!cause) cause = KvStoreFailureCause();
    result = 0;
  };
  for (int i = 1; i <= n; ++i) {
    WCHAR installed[kPathChars], user[kPathChars] = {};
    if (!ReadInstalledPath(defaultRst, section, i, ctx, installed)) continue;
    if (!CfgMakeUserSettingsPath(user, CfgFindFileName(installed), kPathChars, ctx)) continue;
    copies.emplace_back(kvp::WView(user));
    // The installed file's bytes, read once in this round and only when asked for.
    std::optional<INSTALLED_BYTES> bytes;
    auto source = [&]() -> const INSTALLED_BYTES& {
      if (!bytes) bytes = ReadInstalledBytes(installed);
      return *bytes;
    };
    // The user copy converted in this round, before its entry is listed: a copy that could not be made
    // is not listed.
    bool converted = false;
    auto convert = [&] {
      converted = true;
      if (ConvertUserCopy(user, installed, CFG_TRANSFER_PRESET, ctx, source())) return true;
      failed();
      return false;
    };
    if (flags & CFG_IMPORT_ADD) {
      WCHAR name[260] = {}, comment[260] = {}, nameId[16], commentId[16];
      CfgReadPresetNameAndComment(installed, section, name, comment);
      ReadInstalledTextIds(installed, section, nameId, commentId);
      bool stop = false;
      // An entry that could not be stored fails the import.
      auto list = [&] {
        if (CfgAddInstalledPresetEntry(user, name, comment, 0, ctx, nameId, commentId)) ++listCount;
        else failed();
      };
      if (flags & CFG_IMPORT_ADMIT) {
        if (CfgIsFileEnabledForDriver(installed, ctx) && CfgCheckFileConditions(installed, ctx) &&
            CfgCheckFileFeatureKey(installed, ctx)) {
          if (flags & CFG_IMPORT_FIRST) {
            if (listCount + 1 > CFG_INSTALLED_PRESET_LIMIT) stop = true;
            else list();
          } else if (!CfgFindPresetEntryByFileName(user, entryCount, entries, nullptr) && i != 1 &&
                     (flags & CFG_IMPORT_MERGE)) {
            if (listCount + 1 > CFG_INSTALLED_PRESET_LIMIT) stop = true;
            else if ((!printerSection.empty() && RecordsSource(user, printerSection, source()) &&
                      CfgCheckRstHeader(user, printerSection.c_str(), CFG_TRANSFER_READ, ctx, nullptr, nullptr, 0)) ||
                     convert())
              list();
          }
        }
      } else if (CfgIsFileEnabledForDriver(installed, ctx)) {
        if (listCount + 1 > CFG_INSTALLED_PRESET_LIMIT) stop = true;
        else if (!(flags & CFG_IMPORT_CONVERT) || convert()) {
          if (anew) {
            made.push_back({std::u16string(kvp::WView(user)), std::u16string(name[0] ? kvp::WView(name) : u"NoName"),
                            std::u16string(kvp::WView(comment)), std::u16string(kvp::WView(nameId)),
                            std::u16string(kvp::WView(commentId))});
            ++listCount;
          } else {
            list();
          }
        }
      }
      if (stop) break;
      if ((flags & CFG_IMPORT_CONVERT) && !converted) convert();
    }
    // A preset whose file could not be put into place fails the whole import, though the others are
    // still processed.
    if ((flags & CFG_IMPORT_INSTALL) && !CfgInstallImportedFile(installed, user, flags, CFG_TRANSFER_PRESET, ctx))
      failed();
    if ((flags & CFG_IMPORT_DELETE) && !CfgDeleteFile(user) && CfgFileExists(user)) failed();
  }
  // The mark of the first import goes only after an import that went through, and one that could not be
  // written fails it: the next import must not take the presets for imported.
  if ((flags & CFG_IMPORT_FIRST) && result && !CfgWriteIniNumber(defaultRst, section, 1, u"DrvInstPresetDone"))
    failed();
  return finish(result);
}

namespace {

// Reads the preset list, drops the entries that are no longer admitted and writes the rest back, as
// one step for every process: an entry another process appends meanwhile would otherwise be cleared
// away. False when the list cannot be read, the installed files cannot be listed or the mutex cannot
// be had.
bool DropUnadmittedPresets(SETTING_CONTEXT* ctx, const WCHAR* defaultRst, const WCHAR* region,
                           std::vector<CFG_PRESET_ENTRY>& entries, bool write, bool* anyDropped) {
  StgSharedFilesHold held(ctx);
  if (!held.owned() || !ReadPresetList(ctx, entries)) return false;
  int n = CfgIniGetInt(region, u"NumDeficonfiles", kAbsentCount, defaultRst);
  if (n == kAbsentCount || n < 0) return false;
  if (n > kMaxInstalled) n = kMaxInstalled;
  std::vector<std::u16string> installed;
  for (int i = 1; i <= n; ++i) {
    WCHAR path[kPathChars];
    if (!ReadInstalledPath(defaultRst, region, i, ctx, path)) return false;
    installed.emplace_back(kvp::WView(path));
  }
  bool dropped = false;
  for (CFG_PRESET_ENTRY& e : entries) {
    e.drop = Admitted(e, installed, ctx) ? 0 : 1;
    dropped = dropped || e.drop;
  }
  if (anyDropped) *anyDropped = dropped;
  // The list is rewritten only when an entry leaves it.
  if (dropped && write) {
    std::vector<CFG_LIST_ENTRY> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
      const CFG_PRESET_ENTRY& e = entries[i];
      if (e.drop) continue;
      kept.push_back({std::u16string(kvp::WView(e.path)), std::u16string(kvp::WView(e.name)),
                      std::u16string(kvp::WView(e.comment)), ReadPresetTextId(ctx, int(i), u"NameId"),
                      ReadPresetTextId(ctx, int(i), u"CommentId")});
    }
    return CfgReplacePresetList(ctx, kept) != 0;
  }
  return true;
}

}  // namespace

int CfgMergeInstalledPresets(SETTING_CONTEXT* ctx, void*) { return CfgMergeInstalledPresetsAsk(ctx, nullptr); }

int CfgMergeInstalledPresetsAsk(SETTING_CONTEXT* ctx, bool (*confirm)(SETTING_CONTEXT* ctx)) {
  if (!ctx || !ctx->work) return 0;
  std::vector<CFG_PRESET_ENTRY> entries;
  WCHAR defaultRst[kPathChars];
  if (!StgGetDefaultRstPath(defaultRst, ctx)) return 0;
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!region) return 0;
  // The question is asked without the shared files' mutex held: a first pass only looks.
  if (confirm) {
    bool dropped = false;
    if (!DropUnadmittedPresets(ctx, defaultRst, region, entries, false, &dropped)) return 0;
    if (dropped && !confirm(ctx)) return 0;
  }
  if (!DropUnadmittedPresets(ctx, defaultRst, region, entries, true, nullptr)) return 0;
  return CfgImportInstalledPresets(defaultRst, region, CFG_IMPORT_ADD | CFG_IMPORT_ADMIT | CFG_IMPORT_MERGE, ctx,
                                   (int)entries.size(), entries.data())
             ? 1
             : 0;
}
