// The lists kept in the driver INI: presets (with their in-memory snapshots), quality entries and
// stamps, the section swap through which list sections are read and written as settings files, and the
// interface font default.
//
// Keys of the printer section: "Count", "PresetList%d" (settings-file path) with "Name" and "Comment";
// "QualityCount", "QualityList%d" with "Name". The region section holds "StampCount"; each stamp is a
// section "Stamp%d%s" (number, region code). Stamp 256 is a scratch entry never counted.
#pragma once
#include <string>
#include <vector>

#include "kvplat/types.h"

struct SETTING_CONTEXT;

// Preset entries 0-15 can be loaded by index and have snapshots.
constexpr int CFG_PRESET_SLOTS = 16;
// Characters a key or section-name destination of this area holds.
constexpr DWORD CFG_LIST_NAME_CHARS = 64;
// The scratch stamp of the programming interfaces.
constexpr int CFG_SCRATCH_STAMP = 256;

// Settings-file transfer flags the lists use (read / write is added by the caller of the transfer).
constexpr DWORD CFG_TRANSFER_PRESET = 0x4;
constexpr DWORD CFG_TRANSFER_QUALITY = 0x10;
constexpr DWORD CFG_TRANSFER_STAMP = 0x20;
constexpr DWORD CFG_TRANSFER_FREE_SIZE = 0x80;
constexpr DWORD CFG_TRANSFER_FREE_SIZE_SRC = 0x200;
constexpr DWORD CFG_TRANSFER_CONVERSION = 0x2000;
constexpr DWORD CFG_TRANSFER_FULL = 0x8000;

// ---- Presets.

// "Count" of the printer section; 0 when absent or negative.
int CfgGetPresetCount(SETTING_CONTEXT* ctx);
// The printer section name (the context's printer name), or none.
const WCHAR* CfgGetPresetSection(SETTING_CONTEXT* ctx);
// dst (CFG_LIST_NAME_CHARS) := "PresetList%d", followed by "Name" for part 1 and "Comment" for part 2;
// dst.
WCHAR* CfgFormatPresetKey(WCHAR* dst, int index, int part);
// The entry number of a preset key ("PresetList<n>"), or -1.
int CfgPresetKeyIndex(const WCHAR* key);
// The context's chosen preset (rdmPresetNo) after a change of the list (`moves` of CfgChangeStoredList):
// moved with its entry, or the settings of no preset (118) when its entry is gone.
void CfgFollowPresetMoves(SETTING_CONTEXT* ctx, const std::vector<int>& moves);
// The changes below each write the whole list with its count in one replacement of the driver INI
// (CfgChangeStoredList), free the snapshots and make the chosen preset follow its entry; on failure the
// last error says why (ERROR_NO_MORE_ITEMS: an entry no longer stored).
// Appends an entry (path, name, comment; for an installed preset the string ids of its name and comment).
// 1 done, 0 when nothing was stored.
[[nodiscard]] int CfgAppendPresetListEntry(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name,
                                           const WCHAR* comment, const WCHAR* nameId = nullptr,
                                           const WCHAR* commentId = nullptr);
// Answers of the adds below that add nothing.
constexpr int CFG_ADD_FULL = -1;    // the list holds its most entries
constexpr int CFG_ADD_FAILED = -2;  // the mutex could not be had, no file name was free or a write failed
// Names a free settings file for a new preset into file (CFG_MAX_PATH + 1); empty when none is free.
using CFG_PRESET_FILE_PICK = void (*)(SETTING_CONTEXT* ctx, WCHAR* file);
// Saves the current settings into `file`, the file of the new preset entry `index`. Nonzero when stored.
using CFG_PRESET_FILE_SAVE = int (*)(SETTING_CONTEXT* ctx, int index, const WCHAR* file);
// Adds the current settings as a new preset in one step across processes (global mutex): reads the
// list, lets pick name a free file and save write it, then lists the entry with the count in one
// replacement: a process that dies on the way leaves no listed entry without its file. The new entry's
// index; CFG_ADD_FULL at CFG_PRESET_SLOTS entries, CFG_ADD_FAILED with the list as before.
[[nodiscard]] int CfgAddPreset(SETTING_CONTEXT* ctx, const WCHAR* name, const WCHAR* comment, CFG_PRESET_FILE_PICK pick,
                               CFG_PRESET_FILE_SAVE save);
// Empties the list (the entries' keys go with the count).
void CfgClearPresetList(SETTING_CONTEXT* ctx);
// Removes entry `index` (its file stays on disk); the later ones move down. 1 done, 0 not.
[[nodiscard]] int CfgDeletePreset(SETTING_CONTEXT* ctx, int index);
// Exchanges entries a and b. 1 done, 0 not.
[[nodiscard]] int CfgSwapPresets(SETTING_CONTEXT* ctx, int a, int b);
// Sets the name, comment and path of entry `index` (each left as stored when none); a name or comment
// given becomes the user's own text (its string id dropped). When `was` is given, only while the entry
// still names that file (else nothing, ERROR_NO_MORE_ITEMS). 1 done, 0 not.
[[nodiscard]] int CfgSetPresetTexts(SETTING_CONTEXT* ctx, int index, const WCHAR* name, const WCHAR* comment,
                                    const WCHAR* path, const WCHAR* was = nullptr);
// One entry of a list that is written whole (the comment is the preset list's only). nameId and
// commentId: the decimal string ids of an installed entry's texts, empty for the user's own texts.
struct CFG_LIST_ENTRY {
  std::u16string file, name, comment;
  std::u16string nameId = {}, commentId = {};
};
// The preset list made `entries`, and the snapshots freed. A list the file already holds is not
// written. 1 done, 0 when not written.
[[nodiscard]] int CfgReplacePresetList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries);
// Sets the file (when given) and the name (when given, the user's own text from then on) of quality entry
// `index`; an index beyond the
// list adds an entry with the file at its end. The entry's index, or -1 when nothing was stored (the last
// error says why).
[[nodiscard]] int CfgSetQualityEntry(SETTING_CONTEXT* ctx, int index, const WCHAR* file, const WCHAR* name);
// The same for the quality list ("QualityList<n>", "QualityList<n>Name", "QualityCount").
[[nodiscard]] int CfgReplaceQualityList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries);
// Reads the settings file of a preset key (entry 0's when the key has no value), checks the selected
// watermark against the stamps, saves a snapshot, and answers the event-11 broadcast.
int CfgLoadPreset(SETTING_CONTEXT* ctx, const WCHAR* presetKey);
// The stamp a loaded preset selects must exist: a watermark that names none is switched off.
void CfgCheckPresetWatermark(SETTING_CONTEXT* ctx);
// Writes the current preset settings into the file of entry 0-15 and frees the snapshots. 1 written.
[[nodiscard]] int CfgSavePresetByIndex(SETTING_CONTEXT* ctx, int index);
// CfgLoadPreset for entry 0-15; 0 and nothing done for another index.
int CfgLoadPresetByIndex(SETTING_CONTEXT* ctx, int index);
// Preset snapshots: mode 0 forget all (buffers not freed), 1 restore the key's slot (1 restored, 0 no
// slot or no buffer), 2 save it, 3 free all. Other answers are 0.
int CfgPresetSnapshot(SETTING_CONTEXT* ctx, const WCHAR* presetKey, int mode);

// The text an entry of the preset or quality list shows: for key "PresetList<n>" (or "QualityList<n>") and
// part u"Name" or u"Comment", the region's resource string named by "<key><part>Id" when the entry is an
// installed one and the library holds it, else the stored "<key><part>". Into out (chars, terminated);
// 1 when out holds a text.
int CfgReadListEntryText(SETTING_CONTEXT* ctx, const WCHAR* key, const char16_t* part, WCHAR* out, DWORD chars);
// CfgReadListEntryText for a setting or a buffer that holds text of the ANSI code page: an installed text
// the code page cannot hold gives way to the stored text.
int CfgReadListEntrySettingText(SETTING_CONTEXT* ctx, const WCHAR* key, const char16_t* part, WCHAR* out,
                                DWORD chars);
// The resource string of a stored string id ("14950"), or for the id of copy k of that entry
// ("14950:2") the copy's name: string CFG_STR_COPY_PREFIX, the entry's text and, from the second copy on,
// " (k)". Into out (chars); 1 when the id is a number the region's library holds a text for, 0 and out
// untouched otherwise.
int CfgLoadInstalledText(SETTING_CONTEXT* ctx, const WCHAR* id, WCHAR* out, DWORD chars);
// The text that starts the name of a preset's copy ("Copy of ").
constexpr DWORD CFG_STR_COPY_PREFIX = 564;
// The highest copy number an installed preset's copy is stored with.
constexpr DWORD CFG_MAX_PRESET_COPY = 99;
// Copy `copy` (1 the first) of the installed preset whose name setting holds `name` (the preset's stored
// name, or one of its copies'), for a machine whose code page cannot hold the copy's name: the text a
// setting keeps for it, "<the preset's stored name> (<copy>)", into stored (chars). Such a name is shown,
// and a preset added under it is kept, as the copy of that preset in the machine's language (the entry's
// "NameId" "<string id>:<copy>"). 1 done; 0 and an empty text when `name` is no installed preset's or the
// code page holds the copy's own name.
int CfgInstalledPresetCopy(SETTING_CONTEXT* ctx, const WCHAR* name, int copy, WCHAR* stored, DWORD chars);
// What a text setting shows when it holds the stored text of an installed entry: that entry's text in the
// machine's language. The entries are the installed presets' names and comments (wdmPresetName,
// wdmPresetComment) and quality entries' names (wdmUserSetName) of the driver INI's lists (with the names
// that stand for an installed preset's copy, CfgInstalledPresetCopy), and the names of
// the text stamps (wdmWmCharName) and custom sizes (wdmFreeSizeName, wdmSrcFreeSizeName) the model INI
// installs. A setting keeps text of the ANSI code page: where that cannot hold the installed text, the
// setting keeps the stored one and every field and list shows this. Into out (chars, terminated): the
// installed text and 1, else `text` itself and 0 (a text the user gave is never an installed one).
int CfgShownSettingText(SETTING_CONTEXT* ctx, WORD setting, const WCHAR* text, WCHAR* out, DWORD chars);

// ---- Quality entries.

// "QualityCount" of the printer section; 0 when absent or negative.
int CfgGetQualityCount(SETTING_CONTEXT* ctx);
// dst (CFG_LIST_NAME_CHARS) := "QualityList%d"; dst.
WCHAR* CfgFormatQualityKey(WCHAR* dst, int index);
// Reads the entry's settings file with the quality flag, then its name. 1 read, 0 otherwise.
int CfgLoadQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key);
// The work of CfgLoadQualityEntry; the entry's name is read into wdmUserSetName only with readName.
int CfgLoadQualityEntryWith(SETTING_CONTEXT* ctx, const WCHAR* key, bool readName);
// wdmUserSetName := the value of the key followed by "Name".
void CfgLoadQualityEntryName(SETTING_CONTEXT* ctx, const WCHAR* key);
int CfgLoadQualityByIndex(SETTING_CONTEXT* ctx, int index);
// Writes the quality settings into the entry's settings file. 1 written, 0 otherwise.
[[nodiscard]] int CfgSaveQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key);
[[nodiscard]] int CfgSaveQualityByIndex(SETTING_CONTEXT* ctx, int index);
// wdmUserSetName := the name of quality entry index; no settings are loaded.
void CfgReadQualityNameByIndex(SETTING_CONTEXT* ctx, int index);
// Reads the "rsq" copy of the entry's file from the settings folder, then the entry name. 1 read, 0
// otherwise.
int CfgLoadQualityFile(SETTING_CONTEXT* ctx, const WCHAR* key);
int CfgLoadQualityFileByIndex(SETTING_CONTEXT* ctx, int index);

// ---- Stamps.

// "StampCount" of the region section; 0 when absent or negative. A torn list is repaired first (the
// context's chosen stamp following its entry).
int CfgGetStampCount(SETTING_CONTEXT* ctx);
// The context's chosen stamp (rdmWmID) after a change of the list (`moves` of CfgChangeStoredList):
// moved with its entry, or, when its entry is gone, the watermark switched off and rdmWmID 0.
void CfgFollowStampMoves(SETTING_CONTEXT* ctx, const std::vector<int>& moves);
// A DEVMODE taken in (StgMergeDevmode) chose its stamp by number when the list may have been another:
// the mark of the stamp it chose (StgGetDmStampTag) is checked against the stamp of that number as
// stored now. When they differ, the choice moves to the one stamp that bears the mark; with none (or
// more than one), the watermark is switched off and rdmWmID is 0. A DEVMODE without a mark (0: of an
// earlier version) keeps its number as it is.
void CfgFollowDevmodeStamp(SETTING_CONTEXT* ctx);
// Marks the context's chosen stamp (rdmWmID) with the mark of the stamp stored under that number now, so
// that a later CfgFollowDevmodeStamp keeps this choice: every road that sets rdmWmID by number calls it.
void CfgMarkStampChoice(SETTING_CONTEXT* ctx);
// dst (CFG_LIST_NAME_CHARS) := "Stamp%d%s" with the region code; dst.
WCHAR* CfgFormatStampSection(WCHAR* dst, int n, DWORD reserved, SETTING_CONTEXT* ctx);
// Reads the watermark settings from a section of the driver INI. 1 read, 0 otherwise.
int CfgLoadStampSection(SETTING_CONTEXT* ctx, const WCHAR* section);
// Loads stamp n, then rdmWmID := n, with the stamp's mark on the context's DEVMODE. 1 read, 0 otherwise.
int CfgLoadStamp(SETTING_CONTEXT* ctx, int n);
// Writes the watermark settings into a section of the driver INI that is no entry of the list (the
// scratch stamp, another file's sections), then frees the preset snapshots. 1 written, 0 otherwise.
[[nodiscard]] int CfgSaveStampSection(SETTING_CONTEXT* ctx, const WCHAR* section);
// Saves the watermark settings as stamp n, with the list in one replacement: a number beyond the list is
// stored as its next entry (the scratch stamp on its own), and rdmWmID := the stamp's number. 1 stored,
// 0 when nothing was stored (the last error says why).
[[nodiscard]] int CfgSaveStamp(SETTING_CONTEXT* ctx, int n);
// Saves the watermark settings as a new stamp at the end of the list, in one step across processes.
// Its number; CFG_ADD_FULL when `most` stamps are stored, CFG_ADD_FAILED when nothing was stored.
[[nodiscard]] int CfgAppendStamp(SETTING_CONTEXT* ctx, int most);
// Removes stamp n with its locked copy; the later stamps and their copies move down one, in the same
// replacement, and the context's chosen stamp follows its entry (CfgFollowStampMoves). 1 removed, 0 when
// nothing was (the last error says why: ERROR_NO_MORE_ITEMS for a stamp no longer stored, the write's
// error otherwise).
[[nodiscard]] int CfgDeleteStamp(SETTING_CONTEXT* ctx, int n);
// Loads the selected stamp when a watermark is on and its kind is allowed; 0 otherwise.
int CfgReloadSelectedStamp(SETTING_CONTEXT* ctx);

// ---- Section swap.

// Runs a settings-file transfer on the driver INI with `section` in place of the printer name, then
// puts the printer name back. The transfer's answer; 0 when the section name does not fit.
[[nodiscard]] int CfgTransferIniSection(SETTING_CONTEXT* ctx, const WCHAR* section, DWORD flags);
// A settings-file operation (transfer, read) of printer, path, flags and context.
using CFG_SETTINGS_FILE_OP = int (*)(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// Runs `op` on the INI file `iniPath` with `section` in place of the printer name, then puts the name
// back. op's answer; 0 when the section name or the path does not fit.
[[nodiscard]] int CfgTransferSectionOf(SETTING_CONTEXT* ctx, const WCHAR* iniPath, const WCHAR* section, DWORD flags,
                                       CFG_SETTINGS_FILE_OP op);

// ---- Interface font.

// buffer (32 characters) := the default interface font of the resource library's language; buffer.
WCHAR* CfgGetUiFontName(SETTING_CONTEXT* ctx, WCHAR* buffer);
