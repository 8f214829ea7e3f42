// The driver INI lists: presets, quality entries and stamps, the preset snapshots, the section swap and
// the interface font default.
#include "config/driver_lists.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "config/file_keeping.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/left_bundles.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "settings/library_hooks.h"
#include "driverdata/rule_values.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// Class fields of a row's flags word: a non-zero field means member.
constexpr uint64_t kPresetClass = 0x0c;
constexpr uint64_t kWatermarkClass = 0xc0;

// Characters of a settings-file path read from a list key.
constexpr DWORD kPathChars = CFG_MAX_PATH + 1;

bool Ready(SETTING_CONTEXT* ctx) { return ctx && ctx->work; }

// dst (CFG_LIST_NAME_CHARS) := prefix, the decimal number and the suffix; empty when it does not fit.
WCHAR* FormatName(WCHAR* dst, const char16_t* prefix, int number, const WCHAR* suffix) {
  if (!dst) return dst;
  std::u16string text = prefix;
  std::string digits = std::to_string(number);
  text.append(digits.begin(), digits.end());
  if (suffix) text += kvp::WView(suffix);
  if (text.size() >= CFG_LIST_NAME_CHARS) text.clear();
  kvp::WCopy(dst, CFG_LIST_NAME_CHARS, text.c_str());
  return dst;
}

// The value of a key of the printer section (a settings-file path or a name), at most 260 characters.
void ReadPrinterKey(SETTING_CONTEXT* ctx, const WCHAR* key, WCHAR (&out)[kPathChars]) {
  out[0] = 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!key || !section || !ini || !ini[0]) return;
  CfgIniGetString(section, key, u"", out, kPathChars, ini);
}

// ---- Snapshots.

bool InSnapshot(const ITEM_DESC& row) { return (row.flags & kPresetClass) || (row.flags & kWatermarkClass); }

// Bytes a setting keeps in a snapshot: its length from the type word (a bit word of 1, 2 or 4 bytes).
DWORD SnapshotBytes(const ITEM_DESC& row) {
  DWORD n = StgTypeLength(row.type);
  if (StgTypeIsBit(row.type)) return n == 0 || n > 4 ? 4 : n;
  switch (StgTypeCode(row.type)) {
    case STG_TYPE_I8: case STG_TYPE_U8: return n ? n : 1;
    case STG_TYPE_I16: case STG_TYPE_U16: return n ? n : 2;
    case STG_TYPE_U32_COUNTER: case STG_TYPE_U32: return n ? n : 4;
    default: return n;
  }
}

// Calls fn(row, value address, bytes) for every snapshot setting that lies in the store, in dictionary
// order.
template <class Fn>
void ForEachSnapshotRow(SETTING_CONTEXT* ctx, Fn fn) {
  ITEM_DICTIONARY* dict = ctx->dictionary;
  if (!dict || !dict->rows || !ctx->store) return;
  for (int16_t i = 0; i < dict->count; ++i) {
    const ITEM_DESC& row = dict->rows[i];
    if (!InSnapshot(row)) continue;
    BYTE* p = StgGetValuePtr(ctx, &row);
    DWORD n = SnapshotBytes(row);
    if (p && n) fn(row, p, n);
  }
}

// The snapshot slot of a preset key ("PresetList0" ... "PresetList15"), or -1.
int SnapshotSlot(const WCHAR* key) {
  if (!key) return -1;
  for (int i = 0; i < CFG_PRESET_SLOTS; ++i) {
    WCHAR name[CFG_LIST_NAME_CHARS];
    CfgFormatPresetKey(name, i, 0);
    if (kvp::WView(name) == kvp::WView(key)) return i;
  }
  return -1;
}

int SaveSnapshot(SETTING_CONTEXT* ctx, int slot) {
  CONTEXT_WORK_AREA* w = ctx->work;
  DWORD total = 0;
  ForEachSnapshotRow(ctx, [&](const ITEM_DESC&, BYTE*, DWORD n) { total += n; });
  if (!w->presetSnapshots[slot] || w->presetSnapshotBytes[slot] != total) {
    StgFree(w->presetSnapshots[slot]);
    w->presetSnapshots[slot] = total ? StgAllocZero(total) : nullptr;
    w->presetSnapshotBytes[slot] = w->presetSnapshots[slot] ? total : 0;
    if (!w->presetSnapshots[slot]) return 0;
  }
  BYTE* out = static_cast<BYTE*>(w->presetSnapshots[slot]);
  DWORD at = 0;
  ForEachSnapshotRow(ctx, [&](const ITEM_DESC&, BYTE* p, DWORD n) {
    std::memcpy(out + at, p, n);
    at += n;
  });
  return 0;
}

int RestoreSnapshot(SETTING_CONTEXT* ctx, int slot) {
  CONTEXT_WORK_AREA* w = ctx->work;
  const BYTE* in = static_cast<const BYTE*>(w->presetSnapshots[slot]);
  if (!in) return 0;
  DWORD at = 0, size = w->presetSnapshotBytes[slot];
  ForEachSnapshotRow(ctx, [&](const ITEM_DESC& row, BYTE* p, DWORD n) {
    if (at + n > size) return;  // never read past the buffer, whatever changed since it was made
    if (StgTypeIsBit(row.type)) {
      // Only the setting's own bit moves; the other bits of its word belong to other settings.
      DWORD bit = StgTypeCode(row.type) - STG_TYPE_BIT0;
      if (bit / 8 < n) {
        BYTE mask = (BYTE)(1u << (bit % 8));
        p[bit / 8] = (BYTE)((p[bit / 8] & ~mask) | (in[at + bit / 8] & mask));
      }
    } else {
      std::memcpy(p, in + at, n);
    }
    at += n;
  });
  return 1;
}

}  // namespace

namespace {
void FollowStamp(SETTING_CONTEXT* ctx);
}  // namespace

void CfgCheckPresetWatermark(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return;
  // The preset names its stamp by the stamp's identity where its file keeps one: the number it holds
  // follows that stamp, or the watermark goes off when the stamp is gone.
  FollowStamp(ctx);
  DWORD id = (DWORD)StgGetValue(ctx, sid::rdmWmID, nullptr);
  if (StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr) && id < (DWORD)CfgGetStampCount(ctx)) {
    DWORD kind = (DWORD)StgGetValue(ctx, sid::rdmWmKind, nullptr);
    if (kind >= 1 && kind <= 3) {
      CfgLoadStamp(ctx, (int)id);
      StgSetOptionValue(ctx, sid::rdmWmID, id);
    }
    return;
  }
  StgSetOptionValue(ctx, sid::rdmFuncSelectWaterMark, 0);
  StgSetOptionValue(ctx, sid::rdmWmID, 0);
  StgSetDmStampMark(StgGetDevmode(ctx), 0);
}

namespace {

// The key followed by `suffix`; empty when the key is missing or too long for a list key.
std::u16string KeyWith(const WCHAR* key, const char16_t* suffix) {
  if (!key || kvp::WLen(key) + std::char_traits<char16_t>::length(suffix) >= CFG_LIST_NAME_CHARS) return {};
  return std::u16string(kvp::WView(key)) + suffix;
}

int TransferFile(SETTING_CONTEXT* ctx, const WCHAR* path, DWORD flags) {
  if (!path || !path[0]) return 0;
  return CfgTransferSettingsFile(ctx->printer, path, flags, ctx);
}

}  // namespace

// ---- Presets.

namespace {

// The decimal number `digits` holds, from 1 up to `most`; 0 for anything else.
DWORD ParseNumber(std::u16string_view digits, DWORD most) {
  if (digits.empty() || digits.size() > 5) return 0;
  DWORD n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + DWORD(c - u'0');
  }
  return n <= most ? n : 0;
}

std::u16string Decimal(DWORD n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// " (k)" of copy k, empty for the first.
std::u16string CopyNumber(DWORD copy) { return copy < 2 ? std::u16string() : u" (" + Decimal(copy) + u")"; }

// The string id of an installed entry of the preset list (or the quality list) whose stored part
// (u"Name", u"Comment") holds `text`, or with `shownToo` shows it; empty when none.
std::u16string InstalledListId(SETTING_CONTEXT* ctx, bool presets, const char16_t* part, const WCHAR* text,
                               bool shownToo) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!text || !text[0] || !section || !ini || !ini[0]) return {};
  const int count = presets ? CfgGetPresetCount(ctx) : CfgGetQualityCount(ctx);
  const int most = presets ? CFG_LIST_PRESETS.most : CFG_LIST_QUALITY.most;
  for (int k = 0; k < count && k < most; ++k) {
    WCHAR key[CFG_LIST_NAME_CHARS], id[16] = {}, stored[kPathChars] = {};
    if (presets)
      CfgFormatPresetKey(key, k, 0);
    else
      CfgFormatQualityKey(key, k);
    const std::u16string textKey = KeyWith(key, part), idKey = KeyWith(key, (std::u16string(part) + u"Id").c_str());
    if (textKey.empty() || idKey.empty()) continue;
    CfgIniGetString(section, idKey.c_str(), u"", id, 16, ini);
    if (!id[0]) continue;
    CfgIniGetString(section, textKey.c_str(), u"", stored, kPathChars, ini);
    if (kvp::WView(stored) == kvp::WView(text)) return std::u16string(kvp::WView(id));
    if (shownToo && CfgLoadInstalledText(ctx, id, stored, kPathChars) && kvp::WView(stored) == kvp::WView(text))
      return std::u16string(kvp::WView(id));
  }
  return {};
}

// The id ("<string id>:<k>") of the copy a preset name stands for: "<stored name> (<k>)" of an installed
// preset, where the code page cannot hold the copy's own name (elsewhere that name is kept as it is shown,
// and a name written so is the user's own). Empty for any other name.
std::u16string PresetCopyId(SETTING_CONTEXT* ctx, std::u16string_view name) {
  const size_t open = name.rfind(u" (");
  if (open == std::u16string_view::npos || open == 0 || name.back() != u')') return {};
  const DWORD copy = ParseNumber(name.substr(open + 2, name.size() - open - 3), CFG_MAX_PRESET_COPY);
  if (!copy) return {};
  const std::u16string base(name.substr(0, open));
  std::u16string id = InstalledListId(ctx, true, u"Name", base.c_str(), false);
  if (id.empty() || id.find(u':') != std::u16string::npos) return {};
  id += u":" + Decimal(copy);
  WCHAR shown[kPathChars] = {};
  if (!CfgLoadInstalledText(ctx, id.c_str(), shown, kPathChars) || CfgFitsCodePage(shown, int(kvp::WLen(shown))))
    return {};
  return id;
}

}  // namespace

int CfgInstalledPresetCopy(SETTING_CONTEXT* ctx, const WCHAR* name, int copy, WCHAR* stored, DWORD chars) {
  if (!stored || chars == 0) return 0;
  stored[0] = 0;
  if (!Ready(ctx) || !name || copy < 1 || copy > int(CFG_MAX_PRESET_COPY)) return 0;
  const std::u16string id = InstalledListId(ctx, true, u"Name", name, false);
  if (id.empty()) return 0;
  // A copy's copy is a further copy of the same installed preset: its stored name without its number.
  std::u16string_view base = kvp::WView(name);
  if (id.find(u':') != std::u16string::npos) base = base.substr(0, base.rfind(u" ("));
  const std::u16string text = std::u16string(base) + u" (" + Decimal(DWORD(copy)) + u")";
  if (text.size() >= chars || PresetCopyId(ctx, text).empty()) return 0;
  kvp::WCopy(stored, chars, text.c_str());
  return 1;
}

namespace {

// Gives an entry's part (u"Name", u"Comment") the text `text`. An installed entry that already shows
// this text, or still bears its stored text, stays installed (shown in the machine's language); another
// text is the user's own, kept as text, the installed text's id dropped.
void SetEntryText(SETTING_CONTEXT* ctx, CFG_STORED_ENTRY& entry, const char16_t* part, const WCHAR* text) {
  const std::u16string idKey = std::u16string(part) + u"Id";
  if (const std::u16string* id = entry.Find(idKey)) {
    // The stored text is what a setting keeps of the installed text where the code page cannot hold it.
    if (const std::u16string* stored = entry.Find(part); stored && *stored == kvp::WView(text)) return;
    WCHAR shown[kPathChars] = {};
    if (CfgLoadInstalledText(ctx, id->c_str(), shown, kPathChars) && kvp::WView(shown) == kvp::WView(text)) return;
  }
  entry.Set(part, kvp::WView(text));
  entry.Erase(idKey);
}

// The count of a list, a list torn by an older version made whole first (before anyone counts on it),
// with the context's index into it following its entry.
int RepairedCount(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list,
                  void (*follow)(SETTING_CONTEXT* ctx, const std::vector<int>& moves)) {
  if (!Ready(ctx)) return 0;
  std::vector<int> moves;
  const int n = CfgRepairStoredList(ctx, list, &moves);
  if (!moves.empty() && follow) follow(ctx, moves);
  return n;
}

// The count key of a list as stored; 0 when absent or negative. (A change of the list repairs it.)
int StoredCount(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!Ready(ctx) || !section || !ini || !ini[0]) return 0;
  const int n = CfgIniGetInt(section, list.countKey, 0, ini);
  return n < 0 ? 0 : n;
}

}  // namespace

int CfgGetPresetCount(SETTING_CONTEXT* ctx) { return StoredCount(ctx, CFG_LIST_PRESETS); }

const WCHAR* CfgGetPresetSection(SETTING_CONTEXT* ctx) { return CfgGetPrinterName(ctx); }

bool CfgIsDriverSectionName(const WCHAR* printerName) {
  if (!printerName) return false;
  auto upper = [](std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = c == u'[' || c == u']' ? u',' : kvp::WFoldUpper(c);
    return out;
  };
  const std::u16string name = upper(kvp::WView(printerName));
  if (name == upper(u"PrinterInformation")) return true;
  for (const REGION_ROW* r = StgGetRegionTable(); r->code; ++r) {
    const std::u16string code = upper(r->code);
    if (name == code) return true;
    // A list's section: its prefix, the entry's number, the region, and for a stamp its lock's "Lock".
    for (const char16_t* prefix : {u"Stamp", u"FreeSize", u"ColorMatching"}) {
      const std::u16string head = upper(prefix);
      if (name.compare(0, head.size(), head) != 0) continue;
      size_t at = head.size(), digits = 0;
      while (at < name.size() && name[at] >= u'0' && name[at] <= u'9') ++at, ++digits;
      if (!digits || name.compare(at, code.size(), code) != 0) continue;
      const std::u16string rest = name.substr(at + code.size());
      if (rest.empty() || (rest == u"LOCK" && head == u"STAMP")) return true;
    }
  }
  return false;
}

WCHAR* CfgFormatPresetKey(WCHAR* dst, int index, int part) {
  return FormatName(dst, u"PresetList", index, part == 1 ? u"Name" : part == 2 ? u"Comment" : nullptr);
}

namespace {

// A preset entry as the list stores it: its file, name and comment, and for an installed entry the
// string ids of its texts.
CFG_STORED_ENTRY PresetEntry(const WCHAR* path, const WCHAR* name, const WCHAR* comment,
                             std::u16string_view nameId = {}, std::u16string_view commentId = {}) {
  CFG_STORED_ENTRY e;
  e.Set(u"", path ? kvp::WView(path) : u"");
  e.Set(u"Name", name ? kvp::WView(name) : u"");
  e.Set(u"Comment", comment ? kvp::WView(comment) : u"");
  if (!nameId.empty()) e.Set(u"NameId", nameId);
  if (!commentId.empty()) e.Set(u"CommentId", commentId);
  return e;
}

// A change of the preset list; the snapshots are freed and the chosen preset follows its entry.
int ChangePresets(SETTING_CONTEXT* ctx, const CfgListChange& change) {
  std::vector<int> moves;
  const int r = CfgChangeStoredList(ctx, CFG_LIST_PRESETS, change, &moves);
  if (r == CFG_LIST_STORED) CfgFollowPresetMoves(ctx, moves);
  CfgPresetSnapshot(ctx, nullptr, 3);
  return r;
}

}  // namespace

void CfgFollowPresetMoves(SETTING_CONTEXT* ctx, const std::vector<int>& moves) {
  if (!Ready(ctx) || moves.empty()) return;
  constexpr DWORD kUnsaved = 118, kFirst = 119;
  const DWORD no = StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr);
  if (no < kFirst) return;
  const int now = CfgMovedIndex(moves, int(no - kFirst));
  // The chosen preset's entry is gone: the settings are held by no preset now.
  StgSetOptionValue(ctx, sid::rdmPresetNo, now < 0 ? kUnsaved : kFirst + DWORD(now));
}

namespace {

// Appends the entry; with `there`, only while its file is there, asked within the change under the
// shared-files lock: a file another program deleted before is not listed, and one listed here is not
// deleted after (a delete asks the lists under the same lock), so no entry comes to name a file that is
// gone.
int AppendPreset(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name, const WCHAR* comment, const WCHAR* nameId,
                 const WCHAR* commentId, bool there) {
  if (!Ready(ctx)) return 0;
  const CFG_STORED_ENTRY entry =
      PresetEntry(path, name, comment, nameId ? kvp::WView(nameId) : u"", commentId ? kvp::WView(commentId) : u"");
  DWORD gone = ERROR_SUCCESS;
  const int r = ChangePresets(ctx, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    if (there && (!path || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)) {
      gone = GetLastError() == ERROR_PATH_NOT_FOUND ? DWORD(ERROR_PATH_NOT_FOUND) : DWORD(ERROR_FILE_NOT_FOUND);
      return CFG_LIST_GONE;
    }
    entries.push_back(entry);
    return 1;
  });
  if (r == CFG_LIST_GONE) SetLastError(gone);
  return r == CFG_LIST_STORED ? 1 : 0;
}

}  // namespace

int CfgAppendPresetListEntry(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name, const WCHAR* comment,
                             const WCHAR* nameId, const WCHAR* commentId) {
  return AppendPreset(ctx, path, name, comment, nameId, commentId, false);
}

int CfgAppendPresetFileEntry(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name, const WCHAR* comment) {
  return AppendPreset(ctx, path, name, comment, nullptr, nullptr, true);
}

int CfgAddPreset(SETTING_CONTEXT* ctx, const WCHAR* name, const WCHAR* comment, CFG_PRESET_FILE_PICK pick,
                 CFG_PRESET_FILE_SAVE save) {
  if (!Ready(ctx) || !pick || !save) return CFG_ADD_FAILED;
  // Count, free file name, the file's own save and the entry are one step: another process's add waits
  // here, so it neither takes the same number nor the same file (a file is taken once it is saved).
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return CFG_ADD_FAILED;
  const int count = CfgGetPresetCount(ctx);
  if (count >= CFG_PRESET_SLOTS) return CFG_ADD_FULL;
  WCHAR file[CFG_MAX_PATH + 1] = {};
  SetLastError(ERROR_SUCCESS);
  pick(ctx, file);
  // The entry is listed only once its file is whole, with its count, in one replacement: a process
  // killed before leaves the list as it was. Without a name the picker's cause answers (a folder that
  // cannot be looked at), else that every name is taken.
  if (!file[0]) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_EXISTS);
    return CFG_ADD_FAILED;
  }
  // The note of the add is written first: an add stopped between its file and its entry is undone (or,
  // once the entry names the file, finished) by the next write in the folder.
  CfgSaveNote note;
  if (!note.Write(CfgGetIniPath(ctx), file, nullptr)) return CFG_ADD_FAILED;
  // The free name may stand for a file that holds nobody's settings: what the add wrote is taken back
  // as the file stood, so an add answered as failed leaves the folder byte for byte as before.
  CfgFilesKept fresh;
  if (!fresh.Keep(file)) return CFG_ADD_FAILED;
  auto takeBack = [&] {
    const DWORD error = GetLastError();
    KvGoOnAfterFailure(fresh.PutBack(), "the failure is answered; a fresh file no entry names is shown nowhere, "
                                        "and its name is given out again by a later save");
    SetLastError(error);
  };
  if (!save(ctx, count, file)) {
    takeBack();
    return CFG_ADD_FAILED;
  }
  int n = CFG_ADD_FAILED;
  // A name that stands for an installed preset's copy, and a comment an installed preset stores or shows,
  // keep that text's id: they are shown in the machine's language as their original is.
  const CFG_STORED_ENTRY entry = PresetEntry(file, name, comment, PresetCopyId(ctx, kvp::WView(name)),
                                             InstalledListId(ctx, true, u"Comment", comment, true));
  const int r = ChangePresets(ctx, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    if ((int)entries.size() >= CFG_PRESET_SLOTS) return CFG_LIST_FULL;
    n = (int)entries.size();
    entries.push_back(entry);
    return 1;
  });
  // The file no entry came to name is taken back (the lock still held: nobody else named it since), with
  // the failure's own code left for the caller.
  if (r != CFG_LIST_STORED) takeBack();
  return r == CFG_LIST_STORED ? n : r == CFG_LIST_FULL ? CFG_ADD_FULL : CFG_ADD_FAILED;
}

void CfgClearPresetList(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return;
  ChangePresets(ctx, [](std::vector<CFG_STORED_ENTRY>& entries) {
    entries.clear();
    return 1;
  });
}

int CfgDeletePresetById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  return ChangePresets(ctx, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    const int at = CfgFindEntry(entries, serial);
    if (at < 0) return CFG_LIST_GONE;
    entries.erase(entries.begin() + at);
    return 1;
  });
}

int CfgSwapPresetsById(SETTING_CONTEXT* ctx, DWORD a, DWORD b) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  return ChangePresets(ctx, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    const int at = CfgFindEntry(entries, a), with = CfgFindEntry(entries, b);
    if (at < 0 || with < 0) return CFG_LIST_GONE;
    std::swap(entries[size_t(at)], entries[size_t(with)]);
    return 1;
  });
}

int CfgSetPresetTextsById(SETTING_CONTEXT* ctx, DWORD serial, const WCHAR* name, const WCHAR* comment,
                          const WCHAR* path, const WCHAR* was) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  return ChangePresets(ctx, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    const int at = CfgFindEntry(entries, serial);
    if (at < 0) return CFG_LIST_GONE;
    CFG_STORED_ENTRY& entry = entries[size_t(at)];
    if (was) {
      // Another process saved the entry into another file since its file was read.
      const std::u16string* file = entry.Find(u"");
      if (!kvp::WEqualI(file ? std::u16string_view(*file) : std::u16string_view(), kvp::WView(was))) return CFG_LIST_GONE;
    }
    if (name) SetEntryText(ctx, entry, u"Name", name);
    if (comment) SetEntryText(ctx, entry, u"Comment", comment);
    if (path) entry.Set(u"", kvp::WView(path));
    return 1;
  });
}

int CfgPresetKeyIndex(const WCHAR* key) {
  std::u16string_view k = kvp::WView(key);
  constexpr std::u16string_view kPrefix = u"PresetList";
  if (k.size() <= kPrefix.size() || k.size() > kPrefix.size() + 3 || !kvp::WEqualI(k.substr(0, kPrefix.size()), kPrefix))
    return -1;
  int n = 0;
  for (char16_t c : k.substr(kPrefix.size())) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n;
}

namespace {

// The list made `entries` through the one change of its kind. An entry that names the identity of a
// stored entry, or else the file of one not taken yet, stands for that entry and keeps its identity.
int ReplaceList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries, bool presets,
                const std::vector<std::u16string>* installed) {
  std::vector<CFG_STORED_ENTRY> made;
  for (const CFG_LIST_ENTRY& e : entries) {
    if (presets) {
      made.push_back(PresetEntry(e.file.c_str(), e.name.c_str(), e.comment.c_str(), e.nameId, e.commentId));
    } else {
      CFG_STORED_ENTRY q;
      q.Set(u"", e.file);
      q.Set(u"Name", e.name);
      if (!e.nameId.empty()) q.Set(u"NameId", e.nameId);
      made.push_back(std::move(q));
    }
  }
  auto change = [&](std::vector<CFG_STORED_ENTRY>& stored) {
    std::vector<bool> taken(stored.size(), false);
    std::vector<CFG_STORED_ENTRY> list = made;
    for (size_t i = 0; i < list.size(); ++i) {
      int at = CfgFindEntry(stored, entries[i].serial);
      for (size_t k = 0; at < 0 && k < stored.size(); ++k) {
        const std::u16string* file = stored[k].Find(u"");
        if (!taken[k] && file && !file->empty() && kvp::WEqualI(*file, entries[i].file)) at = int(k);
      }
      if (at < 0 || taken[size_t(at)]) continue;
      taken[size_t(at)] = true;
      if (const std::u16string* serial = stored[size_t(at)].Find(CFG_SERIAL_KEY)) list[i].Set(CFG_SERIAL_KEY, *serial);
    }
    // The user's own entries stay behind the installed ones, whole: only entries of installed files are
    // the import's to make anew, and a user's stored entry dropped here would leave its file named by no
    // list and the document that chose it without its settings.
    if (installed)
      for (size_t k = 0; k < stored.size(); ++k) {
        const std::u16string* file = stored[k].Find(u"");
        if (taken[k] || !file || file->empty()) continue;
        const auto same = [&](const std::u16string& other) { return kvp::WEqualI(*file, other); };
        if (std::none_of(installed->begin(), installed->end(), same)) list.push_back(stored[k]);
      }
    stored = std::move(list);
    return 1;
  };
  const int r = presets ? ChangePresets(ctx, change) : CfgChangeStoredList(ctx, CFG_LIST_QUALITY, change);
  return r == CFG_LIST_STORED ? 1 : 0;
}

}  // namespace

int CfgSetQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial, const WCHAR* file, const WCHAR* name, const WCHAR* was) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  int at = -1;
  const int r = CfgChangeStoredList(ctx, CFG_LIST_QUALITY, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    if (serial) {
      at = CfgFindEntry(entries, serial);
      if (at < 0) return CFG_LIST_GONE;
      if (was) {
        const std::u16string* named = entries[size_t(at)].Find(u"");
        if (!kvp::WEqualI(named ? std::u16string_view(*named) : std::u16string_view(), kvp::WView(was)))
          return CFG_LIST_GONE;
      }
    } else {
      // A new entry goes at the end of the list, with its file.
      if (!file || !file[0]) return CFG_LIST_REFUSED;
      if ((int)entries.size() >= CFG_LIST_QUALITY.most) return CFG_LIST_FULL;
      at = (int)entries.size();
      entries.emplace_back();
    }
    if (file) entries[size_t(at)].Set(u"", kvp::WView(file));
    if (name) SetEntryText(ctx, entries[size_t(at)], u"Name", name);
    return 1;
  });
  return r == CFG_LIST_STORED ? at : r;
}

DWORD CfgListEntrySerial(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int index) {
  if (!Ready(ctx) || index < 0) return 0;
  const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, list);
  return size_t(index) < entries.size() ? CfgEntrySerial(entries[size_t(index)]) : 0;
}

int CfgReplacePresetList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries,
                         const std::vector<std::u16string>* installed) {
  return Ready(ctx) ? ReplaceList(ctx, entries, true, installed) : 0;
}

int CfgReplaceQualityList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries,
                          const std::vector<std::u16string>* installed) {
  return Ready(ctx) ? ReplaceList(ctx, entries, false, installed) : 0;
}

int CfgLoadPresetCommon(SETTING_CONTEXT* ctx, const WCHAR* presetKey) {
  if (!Ready(ctx)) return 0;
  StgSetLastError(ctx, 0);
  WCHAR path[kPathChars];
  ReadPrinterKey(ctx, presetKey, path);
  if (!path[0]) {
    WCHAR first[CFG_LIST_NAME_CHARS];
    ReadPrinterKey(ctx, CfgFormatPresetKey(first, 0, 0), path);
  }
  TransferFile(ctx, path, CFG_TRANSFER_READ | CFG_TRANSFER_FULL | CFG_TRANSFER_PRESET);
  CfgCheckPresetWatermark(ctx);
  CfgPresetSnapshot(ctx, presetKey, 2);
  return RuleBroadcastEvent11(ctx);
}

int CfgLoadPresetByIndex(SETTING_CONTEXT* ctx, int index) {
  if (index < 0 || index >= CFG_PRESET_SLOTS) return 0;
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgLoadPreset(ctx, CfgFormatPresetKey(key, index, 0));
}

int CfgSavePresetByIndexCommon(SETTING_CONTEXT* ctx, int index) {
  if (!Ready(ctx) || index < 0 || index >= CFG_PRESET_SLOTS) return 0;
  WCHAR key[CFG_LIST_NAME_CHARS], path[kPathChars];
  ReadPrinterKey(ctx, CfgFormatPresetKey(key, index, 0), path);
  int r = TransferFile(ctx, path, CFG_TRANSFER_WRITE | CFG_TRANSFER_PRESET);
  CfgPresetSnapshot(ctx, nullptr, 3);
  return r;
}

int CfgPresetSnapshot(SETTING_CONTEXT* ctx, const WCHAR* presetKey, int mode) {
  if (!Ready(ctx)) return 0;
  CONTEXT_WORK_AREA* w = ctx->work;
  switch (mode) {
    case 0:
    case 3:
      for (int i = 0; i < CFG_PRESET_SLOTS; ++i) {
        if (mode == 3) StgFree(w->presetSnapshots[i]);
        w->presetSnapshots[i] = nullptr;
        w->presetSnapshotBytes[i] = 0;
      }
      return 0;
    case 1:
    case 2: {
      int slot = SnapshotSlot(presetKey);
      if (slot < 0) return 0;
      return mode == 1 ? RestoreSnapshot(ctx, slot) : SaveSnapshot(ctx, slot);
    }
    default:
      return 0;
  }
}

int CfgLoadInstalledText(SETTING_CONTEXT* ctx, const WCHAR* id, WCHAR* out, DWORD chars) {
  if (!ctx || !id || !out || chars == 0) return 0;
  // "<string id>", or "<string id>:<k>" for copy k of that entry.
  const std::u16string_view value = kvp::WView(id);
  const size_t colon = value.find(u':');
  const DWORD n = ParseNumber(value.substr(0, colon), 0xFFFF);
  const DWORD copy = colon == std::u16string_view::npos ? 0 : ParseNumber(value.substr(colon + 1), CFG_MAX_PRESET_COPY);
  if (n == 0 || (colon != std::u16string_view::npos && copy == 0)) return 0;
  std::u16string text(chars, u'\0');
  CfgLoadString(ctx, n, text.data(), int(chars), 0);
  if (!text[0]) return 0;
  text.resize(kvp::WLen(text.c_str()));
  if (copy) {
    // A copy is named as the save dialog names a copy: the prefix, the entry's text, from the second on
    // its number.
    std::u16string prefix(chars, u'\0');
    CfgLoadString(ctx, CFG_STR_COPY_PREFIX, prefix.data(), int(chars), 1);
    text = std::u16string(kvp::WView(prefix.c_str())) + text + CopyNumber(copy);
  }
  kvp::WCopy(out, chars, text.c_str());
  return 1;
}

namespace {

// CfgReadListEntryText; with `ansi`, an installed text the code page cannot hold gives way to the stored one.
int ReadEntryText(SETTING_CONTEXT* ctx, const WCHAR* key, const char16_t* part, WCHAR* out, DWORD chars, bool ansi) {
  if (!out || chars == 0) return 0;
  out[0] = 0;
  if (!Ready(ctx) || !part) return 0;
  const std::u16string textKey = KeyWith(key, part);
  const std::u16string idKey = KeyWith(key, (std::u16string(part) + u"Id").c_str());
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (textKey.empty() || !section || !ini || !ini[0]) return 0;
  if (!idKey.empty()) {
    WCHAR id[16] = {};
    CfgIniGetString(section, idKey.c_str(), u"", id, 16, ini);
    if (CfgLoadInstalledText(ctx, id, out, chars) && (!ansi || CfgFitsCodePage(out, int(kvp::WLen(out))))) return 1;
  }
  CfgIniGetString(section, textKey.c_str(), u"", out, chars, ini);
  return out[0] ? 1 : 0;
}

// An installed entry of the preset list (or the quality list) whose stored part (u"Name", u"Comment")
// holds `text`, or the copy of an installed preset such a name stands for: the text by its string id.
// 1 and out, else 0.
int InstalledListText(SETTING_CONTEXT* ctx, bool presets, const char16_t* part, const WCHAR* text, WCHAR* out,
                      DWORD chars) {
  std::u16string id = InstalledListId(ctx, presets, part, text, false);
  if (id.empty() && presets && std::u16string_view(part) == u"Name") id = PresetCopyId(ctx, kvp::WView(text));
  return !id.empty() && CfgLoadInstalledText(ctx, id.c_str(), out, chars);
}

// An entry the model installs (a section of the model INI per entry, `format` naming it, as many as the
// region section's `countKey` says) whose `nameKey` holds `name`: the text of its "<nameKey>Id". 1 and
// out, else 0.
int InstalledModelText(SETTING_CONTEXT* ctx, const char16_t* countKey, int most,
                       WCHAR* (*format)(WCHAR*, int, DWORD, SETTING_CONTEXT*), const char16_t* nameKey,
                       const WCHAR* name, WCHAR* out, DWORD chars) {
  static_assert(CFG_FREE_SIZE_SECTION_CHARS == CFG_LIST_NAME_CHARS, "one section buffer for both lists");
  const WCHAR* model = CfgGetModelIniPath(ctx);
  const WCHAR* region = CfgGetRegionSection(ctx);
  if (!model || !model[0] || !region) return 0;
  const std::u16string idKey = std::u16string(nameKey) + u"Id";
  const int count = CfgIniGetInt(region, countKey, 0, model);
  for (int m = 0; m < count && m < most; ++m) {
    WCHAR section[CFG_LIST_NAME_CHARS] = {}, installed[kPathChars] = {}, id[16] = {};
    format(section, m, 0, ctx);
    if (!section[0]) continue;
    CfgIniGetString(section, nameKey, u"", installed, kPathChars, model);
    if (kvp::WView(installed) != kvp::WView(name)) continue;
    CfgIniGetString(section, idKey.c_str(), u"", id, 16, model);
    return CfgLoadInstalledText(ctx, id, out, chars);
  }
  return 0;
}

}  // namespace

int CfgShownSettingText(SETTING_CONTEXT* ctx, WORD setting, const WCHAR* text, WCHAR* out, DWORD chars) {
  if (!out || chars == 0) return 0;
  kvp::WCopy(out, chars, text ? text : u"");
  if (!Ready(ctx) || !text || !text[0]) return 0;
  switch (setting) {
    case sid::wdmPresetName: return InstalledListText(ctx, true, u"Name", text, out, chars);
    case sid::wdmPresetComment: return InstalledListText(ctx, true, u"Comment", text, out, chars);
    case sid::wdmUserSetName: return InstalledListText(ctx, false, u"Name", text, out, chars);
    case sid::wdmWmCharName:
      return InstalledModelText(ctx, u"StampCount", CFG_LIST_STAMPS.most, CfgFormatStampSection, u"wdmWmCharName",
                                text, out, chars);
    case sid::wdmFreeSizeName:
    case sid::wdmSrcFreeSizeName:
      return InstalledModelText(ctx, u"FreeSizeCount", CFG_FREE_SIZE_USER_SLOTS, CfgFormatFreeSizeSection,
                                u"wdmFreeSizeName", text, out, chars);
    default: return 0;
  }
}

int CfgReadListEntryText(SETTING_CONTEXT* ctx, const WCHAR* key, const char16_t* part, WCHAR* out, DWORD chars) {
  return ReadEntryText(ctx, key, part, out, chars, false);
}

int CfgReadListEntrySettingText(SETTING_CONTEXT* ctx, const WCHAR* key, const char16_t* part, WCHAR* out,
                                DWORD chars) {
  return ReadEntryText(ctx, key, part, out, chars, true);
}

// ---- Quality entries.

int CfgGetQualityCount(SETTING_CONTEXT* ctx) { return StoredCount(ctx, CFG_LIST_QUALITY); }

WCHAR* CfgFormatQualityKey(WCHAR* dst, int index) { return FormatName(dst, u"QualityList", index, nullptr); }

int CfgLoadQualityEntryCommon(SETTING_CONTEXT* ctx, const WCHAR* key) { return CfgLoadQualityEntryWith(ctx, key, true); }

int CfgLoadQualityEntryWith(SETTING_CONTEXT* ctx, const WCHAR* key, bool readName) {
  if (!Ready(ctx)) return 0;
  WCHAR path[kPathChars];
  ReadPrinterKey(ctx, key, path);
  // The entry's file holds the number the entry had when it was saved: loading its settings leaves the
  // choice of entry as it is.
  const uint64_t use = StgGetValue(ctx, sid::rdmUseUserMacro, nullptr);
  const uint64_t macro = StgGetValue(ctx, sid::rdmUserPrintMacro, nullptr);
  const BYTE mark = StgGetDmQualityMark(StgGetDevmode(ctx));
  int r = TransferFile(ctx, path, CFG_TRANSFER_READ | CFG_TRANSFER_QUALITY);
  StgSetValue(ctx, sid::rdmUseUserMacro, use);
  StgSetValue(ctx, sid::rdmUserPrintMacro, macro);
  StgSetDmQualityMark(StgGetDevmode(ctx), mark);
  if (readName) CfgLoadQualityEntryName(ctx, key);
  return r;
}

void CfgLoadQualityEntryName(SETTING_CONTEXT* ctx, const WCHAR* key) {
  if (!Ready(ctx)) return;
  std::u16string nameKey = KeyWith(key, u"Name");
  if (nameKey.empty()) return;
  WCHAR name[kPathChars];
  CfgReadListEntrySettingText(ctx, key, u"Name", name, kPathChars);
  ITEM_DESC* row = StgFindItem(ctx, sid::wdmUserSetName);
  if (row) StgSetString(ctx, row, name);
}

int CfgLoadQualityByIndex(SETTING_CONTEXT* ctx, int index) {
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgLoadQualityEntry(ctx, CfgFormatQualityKey(key, index));
}

int CfgSaveQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key) {
  if (!Ready(ctx)) return 0;
  WCHAR path[kPathChars];
  ReadPrinterKey(ctx, key, path);
  return TransferFile(ctx, path, CFG_TRANSFER_WRITE | CFG_TRANSFER_QUALITY);
}

int CfgSaveQualityByIndexCommon(SETTING_CONTEXT* ctx, int index) {
  if (index >= 0 && index < CFG_LIST_QUALITY.most)
    return CfgSaveQualityEntryById(ctx, CfgListEntrySerial(ctx, CFG_LIST_QUALITY, index));
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgSaveQualityEntry(ctx, CfgFormatQualityKey(key, index));
}

bool CfgIsUsableListPath(std::u16string_view p) {
  if (p.empty() || p.size() >= CFG_MAX_PATH) return false;
  std::u16string copy(p);
  if (!CfgIsAbsolutePath(copy.c_str())) return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = p.size();
    if (p.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

// A free file for a new quality entry in the user settings folder, named by no entry of any printer
// (the folder is shared by the driver's printers) and not on disk; false when none is free. Under the
// shared-files lock, so that no other save takes the name before its entry names it.
// A free name for a new quality entry's file in *out: ERROR_SUCCESS, else why there is none. Anything that
// stands at a name takes it, whatever it is (a file of the user's own that no list names, a folder, a link to
// nothing or into a loop of links, which a save would refuse to write through); only a name that cannot be
// looked at ends the search, with that cause. Every name taken names the folder.
DWORD NewQualityFileName(SETTING_CONTEXT* ctx, WCHAR (&out)[CFG_MAX_PATH]) {
  bool read = false;
  const std::vector<std::u16string> listed = CfgListedValues(ctx, &read);
  if (!read) return KvStoreFailureCause();
  std::u16string folder;
  for (int i = 0; i < 100; ++i) {
    const std::string bare = "userq" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rsq";
    WCHAR path[CFG_MAX_PATH] = {};
    if (!CfgMakeUserSettingsPath(path, kvp::FromUtf8(bare).c_str(), CFG_MAX_PATH, ctx) || !path[0]) continue;
    const std::u16string_view whole = kvp::WView(path);
    if (folder.empty() && whole.find_last_of(u"\\/") != std::u16string_view::npos)
      folder = whole.substr(0, whole.find_last_of(u"\\/"));
    if (std::any_of(listed.begin(), listed.end(), [&](const std::u16string& v) { return kvp::WEqualI(v, whole); }))
      continue;
    if (const DWORD there = kvp::EntryAt(path); there != ERROR_FILE_NOT_FOUND) {
      if (there == ERROR_SUCCESS) continue;
      return there;
    }
    kvp::WCopy(out, CFG_MAX_PATH, path);
    return ERROR_SUCCESS;
  }
  std::string host;
  return !folder.empty() && kvp::MapPath(folder, host) == ERROR_SUCCESS
             ? kvp::NoFreeNameIn(host, "quality entry", "quality entries", "userq00.rsq to userq99.rsq")
             : DWORD(ERROR_CANNOT_MAKE);
}

// Whether a file is one NewQualityFileName hands out: "userqNN" in the user settings folder. Only such a file
// is the driver's own to drop; one the user brought, or an installed copy another printer's list may name
// too, stays where it is.
bool IsOwnQualityFile(SETTING_CONTEXT* ctx, std::u16string_view file) {
  for (int i = 0; i < 100; ++i) {
    const std::string bare = "userq" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rsq";
    WCHAR path[CFG_MAX_PATH] = {};
    if (CfgMakeUserSettingsPath(path, kvp::FromUtf8(bare).c_str(), CFG_MAX_PATH, ctx) && path[0] &&
        kvp::WEqualI(kvp::WView(path), file))
      return true;
  }
  return false;
}

}  // namespace

int CfgSaveQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx) || !ctx->store) return 0;
  // A new file's name, its write and the entry that names it are one step for every process and printer
  // sharing the folder: another save waits here, so it neither takes the same name nor sees the file
  // without its entry.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) return 0;
  const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, CFG_LIST_QUALITY);
  const int at = CfgFindEntry(entries, serial);
  if (serial && at < 0) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return 0;
  }
  WCHAR old[CFG_MAX_PATH] = {};
  if (at >= 0)
    if (const std::u16string* named = entries[size_t(at)].Find(u""); named && CfgIsUsableListPath(*named))
      kvp::WCopy(old, CFG_MAX_PATH, named->c_str());
  // The settings go into a file of their own first, and one change of the list then names it with the
  // entry's name: a failure or a crash between leaves the entry naming its old file, whole, and a new
  // entry not listed.
  WCHAR file[CFG_MAX_PATH] = {};
  if (const DWORD named = NewQualityFileName(ctx, file); named != ERROR_SUCCESS) {
    SetLastError(named);
    return 0;
  }
  // The file the entry named before goes when it is one of the driver's own that no entry names now. No
  // entry of any printer may name it: the folder is shared by the driver's printers. The note of the save
  // is written first: a save stopped before its end is finished or undone by the next write in the folder.
  CfgSaveNote note;
  if (!note.Write(CfgGetIniPath(ctx), file, old[0] && IsOwnQualityFile(ctx, kvp::WView(old)) ? old : nullptr))
    return 0;
  auto notStored = [&] {
    const DWORD error = KvStoreFailureCause();
    KvGoOnAfterFailure(CfgDeleteFile(file), "the failure is answered; a fresh file no entry names is shown "
                                            "nowhere, and its name is given out again by a later store");
    SetLastError(error);
    return 0;
  };
  if (!CfgWriteSettingsFileLocked(ctx->printer, file, CFG_TRANSFER_QUALITY, ctx)) return notStored();
  std::u16string name;
  if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmUserSetName)) {
    name.assign(StgTypeLength(row->type) + 1, u'\0');
    StgGetString(ctx, row, name.data());
  }
  // Settings that hold no name (those of a settings file) leave the entry's name as it is. The entry of
  // that identity takes the file only while it still names the one it named when read: another program's
  // store into it since stores nothing here.
  const int r = CfgSetQualityEntryById(ctx, serial, file, name[0] ? name.c_str() : nullptr, at >= 0 ? old : nullptr);
  if (r < 0) {
    if (r == CFG_LIST_GONE) SetLastError(ERROR_NO_MORE_ITEMS);
    return notStored();
  }
  KvGoOnAfterFailure(note.DropOld(), "the store is done; the old file its note names is dropped by the next "
                                     "write in the folder after this process");
  return 1;
}

void CfgReadQualityNameByIndexCommon(SETTING_CONTEXT* ctx, int index) {
  WCHAR key[CFG_LIST_NAME_CHARS];
  CfgLoadQualityEntryName(ctx, CfgFormatQualityKey(key, index));
}

int CfgLoadQualityFile(SETTING_CONTEXT* ctx, const WCHAR* key) {
  if (!Ready(ctx)) return 0;
  WCHAR value[kPathChars], rsr[CFG_MAX_PATH], rsq[CFG_MAX_PATH];
  ReadPrinterKey(ctx, key, value);
  int r = 0;
  if (value[0] && CfgMakeUserSettingsPath(rsr, CfgFindFileName(value), CFG_MAX_PATH, ctx) &&
      CfgMakeRsqFileName(rsq, rsr, CFG_MAX_PATH))
    r = TransferFile(ctx, rsq, CFG_TRANSFER_READ | CFG_TRANSFER_CONVERSION | CFG_TRANSFER_QUALITY);
  CfgLoadQualityEntryName(ctx, key);
  return r;
}

int CfgLoadQualityFileByIndex(SETTING_CONTEXT* ctx, int index) {
  WCHAR key[CFG_LIST_NAME_CHARS];
  return CfgLoadQualityFile(ctx, CfgFormatQualityKey(key, index));
}

// ---- Stamps.

int CfgGetStampCount(SETTING_CONTEXT* ctx) { return RepairedCount(ctx, CFG_LIST_STAMPS, CfgFollowStampMoves); }

namespace {

BYTE EntryMark(const CFG_STORED_ENTRY& entry) { return CfgSerialMark(CfgEntrySerial(entry)); }

// The mark of the entry a key of the printer's section or a section of the driver INI holds the
// identity of, as stored now; 0 for none.
BYTE StoredMark(SETTING_CONTEXT* ctx, const WCHAR* section, const WCHAR* key) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini || !ini[0] || !section || !section[0] || !key) return 0;
  WCHAR value[16] = {};
  CfgIniGetString(section, key, u"", value, 16, ini);
  CFG_STORED_ENTRY entry;
  entry.Set(CFG_SERIAL_KEY, kvp::WView(value));
  return EntryMark(entry);
}

BYTE SectionMark(SETTING_CONTEXT* ctx, const WCHAR* section) { return StoredMark(ctx, section, CFG_SERIAL_KEY); }

// The mark of key entry `index` of a list of the printer's section ("<prefix><index>Serial").
BYTE KeyEntryMark(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int index) {
  if (index < 0 || index >= list.most) return 0;
  const std::u16string key = list.prefix + Decimal(DWORD(index)) + CFG_SERIAL_KEY;
  return StoredMark(ctx, CfgGetPresetSection(ctx), key.c_str());
}

// The stamp's mark of identity on the context's DEVMODE, which now keeps marks of identities.
void MarkStampChoice(SETTING_CONTEXT* ctx, BYTE mark) {
  StgSetDmStampMark(StgGetDevmode(ctx), mark);
  StgSetDmMarkKind(StgGetDevmode(ctx), STG_MARKS_OF_IDENTITIES);
}

// The mark DEVMODEs of earlier versions kept for their stamp: its kind and the name it is listed under
// (text stamps: wdmWmCharName, else wdmWmImageName) folded into one byte, never 0.
BYTE NameMark(SETTING_CONTEXT* ctx, const CFG_STORED_ENTRY& stamp) {
  const WCHAR* kindKey = StgGetItemName(ctx, sid::rdmWmKind);
  const std::u16string* kindText = kindKey ? stamp.Find(kvp::WView(kindKey)) : nullptr;
  const std::u16string_view kind = kindText ? std::u16string_view(*kindText) : std::u16string_view();
  const WCHAR* nameKey = StgGetItemName(ctx, kind == u"1" ? sid::wdmWmCharName : sid::wdmWmImageName);
  const std::u16string* nameText = nameKey ? stamp.Find(kvp::WView(nameKey)) : nullptr;
  const std::u16string_view name = nameText ? std::u16string_view(*nameText) : std::u16string_view();
  uint32_t h = 2166136261u;
  for (char16_t c : kind) h = (h ^ c) * 16777619u;
  h = (h ^ 0xFFFFu) * 16777619u;
  for (char16_t c : name) h = (h ^ c) * 16777619u;
  return BYTE(h % 255u + 1u);
}

// The stamp a DEVMODE's choice (number `id`, its mark) names among the stamps as stored now: the one that
// bears its mark of identity; a DEVMODE of an earlier version, which kept a mark of names, names the
// stamp of its number while that stamp bears the mark, else the one stamp that bears it. A choice without
// a mark names the stamp of its number. The stamp's index, or -1 for none (gone, or marked alike twice).
int MarkedStamp(SETTING_CONTEXT* ctx, const std::vector<CFG_STORED_ENTRY>& stamps, DWORD id) {
  const DEVMODEW* dm = StgGetDevmode(ctx);
  const BYTE mark = StgGetDmStampMark(dm);
  if (!mark) return id < stamps.size() ? int(id) : -1;
  if (StgGetDmMarkKind(dm) == STG_MARKS_OF_IDENTITIES) return CfgFindMarkedEntry(stamps, mark);
  if (id < stamps.size() && NameMark(ctx, stamps[id]) == mark) return int(id);
  int found = -1;
  for (size_t n = 0; n < stamps.size(); ++n) {
    if (NameMark(ctx, stamps[n]) != mark) continue;
    if (found >= 0) return -1;
    found = int(n);
  }
  return found;
}

// The stamp of the context's choice switched off: no other stamp is printed in its place.
void SwitchStampOff(SETTING_CONTEXT* ctx) {
  StgSetOptionValue(ctx, sid::rdmFuncSelectWaterMark, 0);
  StgSetOptionValue(ctx, sid::rdmWmID, 0);
  MarkStampChoice(ctx, 0);
}

constexpr DWORD kUnsavedPreset = 118, kFirstPreset = 119;
constexpr DWORD kFirstQualityMacro = 32, kQualityMacros = 8, kCurrentQualityMacro = 160;

// The entries of a list as stored now, for following a reference, each with its identity and the keys
// `keys` names: false when the list could not be read (nothing to judge by: the reference stays as it is).
bool ReadToFollow(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, std::vector<CFG_STORED_ENTRY>* entries,
                  std::initializer_list<std::u16string_view> keys = {}) {
  bool read = false;
  *entries = CfgReadStoredListKeys(ctx, list, keys, &read);
  return read;
}

// `index` when the list has an entry there, else -1.
int ListedIndex(const std::vector<CFG_STORED_ENTRY>& entries, DWORD index) {
  return index < entries.size() ? int(index) : -1;
}

void FollowStamp(SETTING_CONTEXT* ctx) {
  const DWORD id = DWORD(StgGetValue(ctx, sid::rdmWmID, nullptr));
  // A watermark switched off names no stamp: its number and mark wait, as they are, for the watermark to be
  // chosen again (which chooses its stamp anew). A number without a mark (of an earlier version) names the
  // stamp of its number, which must be listed.
  if (id == CFG_SCRATCH_STAMP || !StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr)) return;
  std::vector<CFG_STORED_ENTRY> stamps;
  // A mark of names (of an earlier version's DEVMODE) is judged by each stamp's kind and names.
  const std::u16string_view kind = kvp::WView(StgGetItemName(ctx, sid::rdmWmKind));
  const std::u16string_view text = kvp::WView(StgGetItemName(ctx, sid::wdmWmCharName));
  const std::u16string_view image = kvp::WView(StgGetItemName(ctx, sid::wdmWmImageName));
  if (!ReadToFollow(ctx, CFG_LIST_STAMPS, &stamps, {kind, text, image})) return;
  const int at = MarkedStamp(ctx, stamps, id);
  if (at < 0) return SwitchStampOff(ctx);
  if (DWORD(at) != id) StgSetOptionValue(ctx, sid::rdmWmID, DWORD(at));
  // From now on the choice is marked by its stamp's identity, whatever kind of mark it came with.
  MarkStampChoice(ctx, EntryMark(stamps[size_t(at)]));
}

void FollowPreset(SETTING_CONTEXT* ctx) {
  DEVMODEW* dm = StgGetDevmode(ctx);
  const BYTE mark = StgGetDmPresetMark(dm);
  const DWORD no = StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr);
  // The first preset without a mark is the one every preset choice falls back to, listed or not.
  if (no == kUnsavedPreset || (no == kFirstPreset && !mark)) return;
  std::vector<CFG_STORED_ENTRY> presets;
  // A number outside the preset slots names no preset, whatever mark it came with.
  const bool slot = no >= kFirstPreset && no < kFirstPreset + CFG_PRESET_SLOTS;
  if (slot && !ReadToFollow(ctx, CFG_LIST_PRESETS, &presets)) return;
  // A number without a mark (of an earlier version) names the preset of its number, which must be listed.
  const int at = !slot ? -1 : mark ? CfgFindMarkedEntry(presets, mark) : ListedIndex(presets, no - kFirstPreset);
  if (at < 0 || at >= CFG_PRESET_SLOTS) {
    // The preset it chose is gone: the settings are held by no preset now.
    StgSetOptionValue(ctx, sid::rdmPresetNo, kUnsavedPreset);
    StgSetDmPresetMark(dm, 0);
    return;
  }
  if (kFirstPreset + DWORD(at) != no) StgSetOptionValue(ctx, sid::rdmPresetNo, kFirstPreset + DWORD(at));
  StgSetDmPresetMark(dm, mark);
}

void FollowQuality(SETTING_CONTEXT* ctx) {
  DEVMODEW* dm = StgGetDevmode(ctx);
  const BYTE mark = StgGetDmQualityMark(dm);
  const DWORD macro = DWORD(StgGetValue(ctx, sid::rdmUserPrintMacro, nullptr));
  if (StgGetValue(ctx, sid::rdmUseUserMacro, nullptr) != 1 || macro == kCurrentQualityMacro) return;
  std::vector<CFG_STORED_ENTRY> entries;
  // A number outside the quality entries names no entry, whatever mark it came with.
  const bool listed = macro >= kFirstQualityMacro && macro < kFirstQualityMacro + kQualityMacros;
  if (listed && !ReadToFollow(ctx, CFG_LIST_QUALITY, &entries)) return;
  // A number without a mark (of an earlier version) names the entry of its number, which must be listed.
  const DWORD index = macro - kFirstQualityMacro;
  const int at = !listed ? -1 : mark ? CfgFindMarkedEntry(entries, mark) : ListedIndex(entries, index);
  if (at < 0 || DWORD(at) >= kQualityMacros) {
    // The quality entry it chose is gone: the document keeps the quality settings it holds, as no entry's.
    StgSetValue(ctx, sid::rdmUseUserMacro, 0);
    StgSetDmQualityMark(dm, 0);
    return;
  }
  if (kFirstQualityMacro + DWORD(at) != macro) StgSetValue(ctx, sid::rdmUserPrintMacro, kFirstQualityMacro + DWORD(at));
  StgSetDmQualityMark(dm, mark);
}

}  // namespace

void CfgFollowDevmodeReferences(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !ctx->store) return;
  FollowStamp(ctx);
  FollowPreset(ctx);
  FollowQuality(ctx);
}

void CfgMarkListChoice(SETTING_CONTEXT* ctx, WORD setting) {
  if (!Ready(ctx) || !ctx->store) return;
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (setting == sid::rdmWmID) {
    const DWORD id = DWORD(StgGetValue(ctx, sid::rdmWmID, nullptr));
    WCHAR section[CFG_LIST_NAME_CHARS];
    MarkStampChoice(ctx, id >= DWORD(CFG_LIST_STAMPS.most) ? 0 : SectionMark(ctx, CfgFormatStampSection(section, int(id), 0, ctx)));
  } else if (setting == sid::rdmPresetNo) {
    const DWORD no = StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr);
    StgSetDmPresetMark(dm, no < kFirstPreset ? 0 : KeyEntryMark(ctx, CFG_LIST_PRESETS, int(no - kFirstPreset)));
  } else if (setting == sid::rdmUserPrintMacro) {
    const DWORD macro = DWORD(StgGetValue(ctx, sid::rdmUserPrintMacro, nullptr));
    StgSetDmQualityMark(dm, macro < kFirstQualityMacro || macro >= kFirstQualityMacro + kQualityMacros
                                ? 0
                                : KeyEntryMark(ctx, CFG_LIST_QUALITY, int(macro - kFirstQualityMacro)));
  }
}

void CfgMarkStampChoice(SETTING_CONTEXT* ctx) { CfgMarkListChoice(ctx, sid::rdmWmID); }

DWORD CfgChosenQualitySerial(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !ctx->store) return 0;
  const DWORD macro = DWORD(StgGetValue(ctx, sid::rdmUserPrintMacro, nullptr));
  if (macro < kFirstQualityMacro || macro >= kFirstQualityMacro + kQualityMacros) return 0;
  const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, CFG_LIST_QUALITY);
  const BYTE mark = StgGetDmQualityMark(StgGetDevmode(ctx));
  const int at = mark ? CfgFindMarkedEntry(entries, mark) : int(macro - kFirstQualityMacro);
  return at >= 0 && size_t(at) < entries.size() ? CfgEntrySerial(entries[size_t(at)]) : 0;
}

DWORD CfgChosenPresetSerial(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !ctx->store) return 0;
  const DWORD no = StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr);
  if (no < kFirstPreset || no >= kFirstPreset + CFG_PRESET_SLOTS) return 0;
  const std::vector<CFG_STORED_ENTRY> presets = CfgReadStoredList(ctx, CFG_LIST_PRESETS);
  const BYTE mark = StgGetDmPresetMark(StgGetDevmode(ctx));
  const int at = mark ? CfgFindMarkedEntry(presets, mark) : int(no - kFirstPreset);
  return at >= 0 && size_t(at) < presets.size() ? CfgEntrySerial(presets[size_t(at)]) : 0;
}

void CfgFollowStampMoves(SETTING_CONTEXT* ctx, const std::vector<int>& moves) {
  if (!Ready(ctx) || moves.empty()) return;
  const DWORD id = (DWORD)StgGetValue(ctx, sid::rdmWmID, nullptr);
  if (id == CFG_SCRATCH_STAMP) return;
  const int now = CfgMovedIndex(moves, (int)id);
  if (now < 0) return SwitchStampOff(ctx);
  if ((DWORD)now != id) StgSetOptionValue(ctx, sid::rdmWmID, (DWORD)now);
}

WCHAR* CfgFormatStampSection(WCHAR* dst, int n, DWORD, SETTING_CONTEXT* ctx) {
  return FormatName(dst, u"Stamp", n, CfgGetRegionSuffix(ctx));
}

namespace {

// A stamp the driver installed keeps the name the model's driver INI gives it ("wdmWmCharName") beside
// that text's string id ("wdmWmCharNameId"); while the loaded stamp still bears that name, the name is
// shown in the machine's language. Saving the stamp stores the name as shown: a name the user gives, or
// a stamp saved in one language, is the user's own text from then on.
void ShowInstalledStampName(SETTING_CONTEXT* ctx) {
  ITEM_DESC* row = Ready(ctx) ? StgFindItem(ctx, sid::wdmWmCharName) : nullptr;
  if (!row) return;
  std::u16string name(StgTypeLength(row->type) + 1, u'\0');
  StgGetString(ctx, row, name.data());
  name.resize(kvp::WLen(name.c_str()));
  WCHAR shown[kPathChars] = {};
  // The setting holds text of the code page: a name it cannot hold stays as stored (and is shown by
  // CfgShownSettingText wherever it is shown).
  if (!name.empty() && CfgShownSettingText(ctx, sid::wdmWmCharName, name.c_str(), shown, kPathChars) &&
      CfgFitsCodePage(shown, int(kvp::WLen(shown))))
    StgSetString(ctx, row, shown);
}

}  // namespace

int CfgLoadStampSection(SETTING_CONTEXT* ctx, const WCHAR* section) {
  const int r = CfgTransferIniSection(ctx, section, CFG_TRANSFER_READ | CFG_TRANSFER_STAMP);
  if (r) ShowInstalledStampName(ctx);
  return r;
}
int CfgLoadStamp(SETTING_CONTEXT* ctx, int n) {
  if (!Ready(ctx)) return 0;
  WCHAR section[CFG_LIST_NAME_CHARS];
  int r = CfgLoadStampSection(ctx, CfgFormatStampSection(section, n, 0, ctx));
  StgSetOptionValue(ctx, sid::rdmWmID, (DWORD)n);
  MarkStampChoice(ctx, n == CFG_SCRATCH_STAMP ? 0 : SectionMark(ctx, section));
  return r;
}

int CfgSaveStampSection(SETTING_CONTEXT* ctx, const WCHAR* section) {
  if (!Ready(ctx)) return 0;
  int r = CfgTransferIniSection(ctx, section, CFG_TRANSFER_WRITE | CFG_TRANSFER_STAMP);
  CfgPresetSnapshot(ctx, nullptr, 3);
  return r;
}

namespace {

// The watermark settings as a stamp's section, composed to be stored with the rest of the list; the
// stamp they select is `id` meanwhile.
bool ComposeStamp(SETTING_CONTEXT* ctx, DWORD id, CFG_STORED_ENTRY* entry) {
  StgSetOptionValue(ctx, sid::rdmWmID, id);
  return CfgComposeStoredEntry(ctx, CFG_LIST_STAMPS, 0, CFG_TRANSFER_STAMP, entry) != 0;
}

// The composed watermark settings laid over a stamp: the settings compose only their own keys, so the
// stamp keeps every other key it holds (its identity, the two-plane print).
void LayOver(CFG_STORED_ENTRY& stamp, const CFG_STORED_ENTRY& composed) {
  for (const auto& [key, value] : composed.keys) stamp.Set(key, value);
}

}  // namespace

int CfgSaveScratchStamp(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return 0;
  // The scratch stamp is no entry of the list: its section is written on its own.
  StgSetOptionValue(ctx, sid::rdmWmID, DWORD(CFG_SCRATCH_STAMP));
  WCHAR section[CFG_LIST_NAME_CHARS];
  return CfgSaveStampSection(ctx, CfgFormatStampSection(section, CFG_SCRATCH_STAMP, 0, ctx));
}

int CfgSaveStampById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  CFG_STORED_ENTRY entry;
  const DWORD before = DWORD(StgGetValue(ctx, sid::rdmWmID, nullptr));
  if (!ComposeStamp(ctx, before, &entry)) return CFG_LIST_FAILED;
  int at = -1;
  const int r = CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    at = CfgFindEntry(entries, serial);
    if (at < 0) return CFG_LIST_GONE;
    LayOver(entries[size_t(at)], entry);
    return 1;
  });
  CfgPresetSnapshot(ctx, nullptr, 3);
  if (r != CFG_LIST_STORED) return r;
  StgSetOptionValue(ctx, sid::rdmWmID, DWORD(at));
  MarkStampChoice(ctx, CfgSerialMark(serial));
  return CFG_LIST_STORED;
}

int CfgTakeStampOfSettings(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !ctx->store) return CFG_LIST_FAILED;
  const DWORD id = DWORD(StgGetValue(ctx, sid::rdmWmID, nullptr));
  CFG_STORED_ENTRY entry;
  if (!ComposeStamp(ctx, id, &entry)) {
    const DWORD error = GetLastError();
    SwitchStampOff(ctx);
    SetLastError(error);
    return CFG_LIST_FAILED;
  }
  // A stamp's number is its place, not its settings: it is not compared.
  const WCHAR* numberKey = StgGetItemName(ctx, sid::rdmWmID);
  auto same = [&](const CFG_STORED_ENTRY& stamp) {
    for (const auto& [key, value] : entry.keys) {
      if (numberKey && kvp::WEqualI(key, kvp::WView(numberKey))) continue;
      const std::u16string* held = stamp.Find(key);
      if (!held || *held != value) return false;
    }
    return true;
  };
  int at = -1;
  const int r = CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    at = id < entries.size() && same(entries[id]) ? int(id) : -1;
    for (size_t n = 0; at < 0 && n < entries.size(); ++n)
      if (same(entries[n])) at = int(n);
    if (at >= 0) return 1;
    if (entries.size() >= size_t(CFG_LIST_STAMPS.most)) return CFG_LIST_FULL;
    at = int(entries.size());
    if (numberKey) entry.Set(kvp::WView(numberKey), Decimal(DWORD(at)));
    entries.push_back(entry);
    return 1;
  });
  CfgPresetSnapshot(ctx, nullptr, 3);
  // A stamp no list holds is no choice of the document: the watermark goes off, whether the list was full
  // or its store failed.
  if (r != CFG_LIST_STORED) {
    const DWORD error = GetLastError();
    SwitchStampOff(ctx);
    SetLastError(error);
    return r;
  }
  StgSetOptionValue(ctx, sid::rdmWmID, DWORD(at));
  CfgMarkStampChoice(ctx);
  return CFG_LIST_STORED;
}

DWORD CfgChosenStampSerial(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !ctx->store) return 0;
  const DWORD id = DWORD(StgGetValue(ctx, sid::rdmWmID, nullptr));
  if (id == CFG_SCRATCH_STAMP) return 0;
  const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx, CFG_LIST_STAMPS);
  const int at = MarkedStamp(ctx, stamps, id);
  return at >= 0 && size_t(at) < stamps.size() ? CfgEntrySerial(stamps[size_t(at)]) : 0;
}

int CfgAppendStamp(SETTING_CONTEXT* ctx, int most) {
  if (!Ready(ctx)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CFG_ADD_FAILED;
  }
  const int before = CfgGetStampCount(ctx);
  if (before >= most) return CFG_ADD_FULL;
  CFG_STORED_ENTRY entry;
  if (!ComposeStamp(ctx, (DWORD)before, &entry)) return CFG_ADD_FAILED;
  int n = CFG_ADD_FAILED;
  const int r = CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    // The new stamp goes after the stamps stored now, whoever added them.
    if ((int)entries.size() >= most) return CFG_LIST_FULL;
    n = (int)entries.size();
    entries.push_back(entry);
    return 1;
  });
  CfgPresetSnapshot(ctx, nullptr, 3);
  if (r != CFG_LIST_STORED) return r == CFG_LIST_FULL ? CFG_ADD_FULL : CFG_ADD_FAILED;
  StgSetOptionValue(ctx, sid::rdmWmID, (DWORD)n);
  CfgMarkStampChoice(ctx);
  return n;
}

int CfgDeleteStampById(SETTING_CONTEXT* ctx, DWORD serial) {
  if (!Ready(ctx)) return CFG_LIST_FAILED;
  std::vector<int> moves;
  int at = -1;
  // The stamps' locked copies are numbered as the stamps are: the deleted stamp's copy goes with it and
  // the later ones move down with their stamps, in the same replacement.
  const int r = CfgChangeStoredLists(
      ctx, {{&CFG_LIST_STAMPS,
             [&](std::vector<CFG_STORED_ENTRY>& entries) {
               at = CfgFindEntry(entries, serial);
               if (at < 0) return CFG_LIST_GONE;
               entries.erase(entries.begin() + at);
               return 1;
             },
             &moves},
            {&CFG_LIST_STAMP_LOCKS, [&](std::vector<CFG_STORED_ENTRY>& locks) {
               if (at < (int)locks.size()) locks.erase(locks.begin() + at);
               return 1;
             }}});
  if (r != CFG_LIST_STORED) return r;
  CfgFollowStampMoves(ctx, moves);
  CfgPresetSnapshot(ctx, nullptr, 3);
  return CFG_LIST_STORED;
}

int CfgReloadSelectedStamp(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx) || !StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr)) return 0;
  if (!StgIsValueAllowed(sid::rdmWmKind, (int32_t)StgGetValue(ctx, sid::rdmWmKind, nullptr))) return 0;
  return CfgLoadStamp(ctx, (int)StgGetValue(ctx, sid::rdmWmID, nullptr));
}

// ---- Section swap.

int CfgTransferIniSection(SETTING_CONTEXT* ctx, const WCHAR* section, DWORD flags) {
  if (!Ready(ctx)) return 0;
  return CfgTransferSectionOf(ctx, CfgGetIniPath(ctx), section, flags, CfgTransferSettingsFile);
}

int CfgTransferSectionOf(SETTING_CONTEXT* ctx, const WCHAR* iniPath, const WCHAR* section, DWORD flags,
                         CFG_SETTINGS_FILE_OP op) {
  if (!Ready(ctx) || !section || !section[0] || !op) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CONTEXT_WORK_AREA* w = ctx->work;
  constexpr size_t kNameChars = sizeof(w->printerName) / sizeof(WCHAR);
  if (kvp::WLen(section) >= kNameChars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!iniPath || !iniPath[0] || kvp::WLen(iniPath) >= CFG_MAX_PATH) {
    SetLastError(iniPath && iniPath[0] ? DWORD(ERROR_FILENAME_EXCED_RANGE) : DWORD(ERROR_BAD_PATHNAME));
    return 0;
  }
  // The path may lie in a buffer of the context that the operation fills again.
  WCHAR path[CFG_MAX_PATH];
  kvp::WCopy(path, CFG_MAX_PATH, iniPath);
  CfgGetPrinterName(ctx);  // the name must be known before its buffer is lent out
  // The printer name waits in the section-name buffer; a local copy brings it back even when the
  // operation itself swaps a section in turn.
  WCHAR saved[kNameChars];
  std::memcpy(saved, w->printerName, sizeof(saved));
  kvp::WCopy(w->sectionName, sizeof(w->sectionName) / sizeof(WCHAR), saved);
  kvp::WCopy(w->printerName, kNameChars, section);
  int r = op(ctx->printer, path, flags, ctx);
  std::memcpy(w->printerName, saved, sizeof(saved));
  return r;
}

// ---- Interface font.

WCHAR* CfgGetUiFontName(SETTING_CONTEXT* ctx, WCHAR* buffer) {
  if (!buffer) return buffer;
  // The Japanese resource library's default interface font (full-width letters and katakana).
  static constexpr char16_t kJapanese[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
  // Every setting that takes the name keeps it in the system code page: a code page that cannot hold the
  // Japanese name gets the face every code page holds, never a name of stand-ins such as "?".
  const bool japanese = Ready(ctx) && CfgIsJapaneseResourceDll(ctx) &&
                        CfgFitsCodePage(kJapanese, int(std::size(kJapanese)) - 1);
  kvp::WCopy(buffer, 32, japanese ? kJapanese : u"Arial");
  return buffer;
}
