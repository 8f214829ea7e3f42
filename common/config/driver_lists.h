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

#include "config/stored_list.h"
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
// Whether a printer of this name would share a section the driver INI keeps for itself: a region's
// ("us"), "PrinterInformation", or a numbered list section of a region ("Stamp3us", "Stamp3usLock",
// "FreeSize0jp", "ColorMatching1us"), compared as the INI compares section names (without case, '[' and
// ']' read as ','). Such a printer's keys would go into the driver's own section and the driver's into its.
bool CfgIsDriverSectionName(const WCHAR* printerName);
// dst (CFG_LIST_NAME_CHARS) := "PresetList%d", followed by "Name" for part 1 and "Comment" for part 2;
// dst.
WCHAR* CfgFormatPresetKey(WCHAR* dst, int index, int part);
// The entry number of a preset key ("PresetList<n>"), or -1.
int CfgPresetKeyIndex(const WCHAR* key);
// The context's chosen preset (rdmPresetNo) after a change of the list (`moves` of CfgChangeStoredList):
// moved with its entry, or the settings of no preset (118) when its entry is gone.
void CfgFollowPresetMoves(SETTING_CONTEXT* ctx, const std::vector<int>& moves);
// The changes below each write the whole list with its count in one replacement of the driver INI
// (CfgChangeStoredList), free the snapshots and make the chosen preset follow its entry.
// Appends an entry (path, name, comment; for an installed preset the string ids of its name and comment).
// 1 done, 0 when nothing was stored.
[[nodiscard]] int CfgAppendPresetListEntry(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name,
                                           const WCHAR* comment, const WCHAR* nameId = nullptr,
                                           const WCHAR* commentId = nullptr);
// The same for a settings file the user chose to list as a preset: listed only while the file is there,
// asked within the change under the shared-files lock (a delete asks the lists under the same lock). 1
// done; 0 when nothing was stored, the last error ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a
// file that is gone.
[[nodiscard]] int CfgAppendPresetFileEntry(SETTING_CONTEXT* ctx, const WCHAR* path, const WCHAR* name,
                                           const WCHAR* comment);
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
// The changes of one entry name it by its identity as read (CfgEntrySerial), wherever it moved since; each
// answers CFG_LIST_STORED, CFG_LIST_GONE (no entry has that identity now: another program removed it, and
// nothing was stored) or CFG_LIST_FAILED (the last error says why).
// Removes the entry (its file stays on disk); the later ones move down.
[[nodiscard]] int CfgDeletePresetById(SETTING_CONTEXT* ctx, DWORD serial);
// Exchanges the places of two entries.
[[nodiscard]] int CfgSwapPresetsById(SETTING_CONTEXT* ctx, DWORD a, DWORD b);
// The identity of the preset the context's choice (rdmPresetNo) names: the preset that bears its mark, or
// (a choice without a mark) the preset of its number as stored now; 0 for none.
DWORD CfgChosenPresetSerial(SETTING_CONTEXT* ctx);
// The same of the quality entry the choice (rdmUserPrintMacro) names; 0 for none.
DWORD CfgChosenQualitySerial(SETTING_CONTEXT* ctx);
// Sets the name, comment and path of the entry (each left as stored when none); a name or comment given
// becomes the user's own text (its string id dropped). When `was` is given, only while the entry still
// names that file (another program's save of it since answers CFG_LIST_GONE).
[[nodiscard]] int CfgSetPresetTextsById(SETTING_CONTEXT* ctx, DWORD serial, const WCHAR* name, const WCHAR* comment,
                                        const WCHAR* path, const WCHAR* was = nullptr);
// One entry of a list that is written whole (the comment is the preset list's only). nameId and
// commentId: the decimal string ids of an installed entry's texts, empty for the user's own texts.
// serial: the identity of the stored entry it stands for, 0 for a new one (an entry naming the file of a
// stored one is taken for that one).
struct CFG_LIST_ENTRY {
  std::u16string file, name, comment;
  std::u16string nameId = {}, commentId = {};
  DWORD serial = 0;
};
// The preset list made `entries`, and the snapshots freed. With `installed` (the user copies of the
// installed files), a stored entry of another file is the user's own and stays, after `entries`. A list
// the file already holds is not written. 1 done, 0 when not written.
[[nodiscard]] int CfgReplacePresetList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries,
                                       const std::vector<std::u16string>* installed = nullptr);
// Sets the file (when given) and the name (when given, the user's own text from then on) of the quality
// entry of that identity; serial 0 adds an entry with the file at the list's end. With `was`, the entry
// must still name that file. The entry's index, or the negative answer of CfgChangeStoredList
// (CFG_LIST_GONE: no entry has the identity now, or it names another file than `was`).
[[nodiscard]] int CfgSetQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial, const WCHAR* file, const WCHAR* name,
                                         const WCHAR* was = nullptr);
// The same for the quality list ("QualityList<n>", "QualityList<n>Name", "QualityCount").
[[nodiscard]] int CfgReplaceQualityList(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_ENTRY>& entries,
                                        const std::vector<std::u16string>* installed = nullptr);
// The identity of entry `index` of a list as stored now (the list read as CfgReadStoredList reads it);
// 0 when there is no such entry.
DWORD CfgListEntrySerial(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int index);
// Reads the settings file of a preset key (entry 0's when the key has no value), checks the selected
// watermark against the stamps, saves a snapshot, and answers the event-11 broadcast.
int CfgLoadPreset(SETTING_CONTEXT* ctx, const WCHAR* presetKey);
// The stamp a loaded preset selects must exist: its number follows the stamp its file names by identity
// (the mark the read left, CfgFollowDevmodeReferences), and a watermark that names none is switched off.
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
// Reads the entry's settings file with the quality flag, then its name. The choice of entry (rdmUseUserMacro,
// rdmUserPrintMacro and its mark) stays as it was: the file holds the number its entry had when saved. 1
// read, 0 otherwise.
int CfgLoadQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key);
// The work of CfgLoadQualityEntry; the entry's name is read into wdmUserSetName only with readName.
int CfgLoadQualityEntryWith(SETTING_CONTEXT* ctx, const WCHAR* key, bool readName);
// wdmUserSetName := the value of the key followed by "Name".
void CfgLoadQualityEntryName(SETTING_CONTEXT* ctx, const WCHAR* key);
int CfgLoadQualityByIndex(SETTING_CONTEXT* ctx, int index);
// Writes the quality settings into the entry's settings file. 1 written, 0 otherwise.
[[nodiscard]] int CfgSaveQualityEntry(SETTING_CONTEXT* ctx, const WCHAR* key);
// The quality settings into the file of the entry of that number as the list holds it now, named from then
// on by its identity (CfgSaveQualityEntryById); a number at or past the list's end adds an entry. A number
// beyond any entry (the programming interface's scratch entry) writes the file its key names.
[[nodiscard]] int CfgSaveQualityByIndex(SETTING_CONTEXT* ctx, int index);
// The current settings into a new file of the user settings folder, and that file and the name
// (wdmUserSetName) into the quality entry of identity `serial` wherever it is now, in one change of the
// list (0: a new entry at the list's end; settings that hold no name leave the entry's). The file the
// entry named before goes when it was the driver's own and no entry names it now. 1 done; 0 nothing
// stored, the entry naming its old file (ERROR_NO_MORE_ITEMS when no entry has the identity any more, or
// another program stored into it meanwhile; ERROR_FILE_EXISTS when no file name is free; else the
// write's error).
[[nodiscard]] int CfgSaveQualityEntryById(SETTING_CONTEXT* ctx, DWORD serial);
// A machine path the lists may load and write: absolute, shorter than a path may be, no ".." step.
bool CfgIsUsableListPath(std::u16string_view path);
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
// A DEVMODE taken in (every road that merges one: StgMergeDevmode, the interface library's intake,
// CDM_CONVERT) chose its stamp, preset and quality entry by number from the lists as they were then: each
// number is checked against the mark of the entry it chose (StgGetDmStampMark, StgGetDmPresetMark,
// StgGetDmQualityMark) in the list as stored now, and moves to the one entry that bears it. With none, the
// stamp is switched off (rdmWmID 0), the preset falls back to none (rdmPresetNo 118) and the quality to no
// user entry (rdmUseUserMacro 0): never another entry. A reference without a mark (0: of an earlier
// version) keeps its number as it is. A stamp's mark of an earlier version (PDM_OFF_MARK_KIND: a mark of
// the stamp's kind and name) names the stamp of its number while that stamp bears it, else the one stamp
// that bears it (none, or two: switched off). A reference followed leaves marked by its entry's identity.
void CfgFollowDevmodeReferences(SETTING_CONTEXT* ctx);
// Marks the context's DEVMODE with the identity of the entry a reference (`setting`: rdmWmID, rdmPresetNo or
// rdmUserPrintMacro) names by its number now, so that a later CfgFollowDevmodeReferences keeps this
// choice. Every write of one of those numbers makes it (StgWriteValue): a number written is a choice.
void CfgMarkListChoice(SETTING_CONTEXT* ctx, WORD setting);
// CfgMarkListChoice of rdmWmID, for roads that choose the stamp again by the number it holds.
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
// Saves the watermark settings as the scratch stamp (CFG_SCRATCH_STAMP, no entry of the list) and
// rdmWmID := its number. 1 stored, 0 not.
[[nodiscard]] int CfgSaveScratchStamp(SETTING_CONTEXT* ctx);
// Saves the watermark settings over the stamp of that identity (the stamp keeps its other keys), with the
// list in one replacement, wherever it moved, and rdmWmID := its number now. CFG_LIST_STORED, CFG_LIST_GONE
// (nothing stored: no stamp has that identity now) or CFG_LIST_FAILED (the last error says why).
[[nodiscard]] int CfgSaveStampById(SETTING_CONTEXT* ctx, DWORD serial);
// The identity of the stamp the context's choice names: the stamp that bears its mark, or (a choice
// without a mark) the stamp of its number as stored now; 0 for none.
DWORD CfgChosenStampSerial(SETTING_CONTEXT* ctx);
// The watermark settings of the context (a settings file's, just read) taken as a stamp of the list: the
// listed stamp that holds the same settings is chosen (the one of the context's number first, when
// several do), else they are added as a new stamp at the end; no stamp is written over. rdmWmID := the
// stamp's number. CFG_LIST_STORED, CFG_LIST_FULL (nothing added: the list holds its most stamps) or
// CFG_LIST_FAILED (the last error says why); either failure switches the watermark off.
[[nodiscard]] int CfgTakeStampOfSettings(SETTING_CONTEXT* ctx);
// Saves the watermark settings as a new stamp at the end of the list, in one step across processes.
// Its number; CFG_ADD_FULL when `most` stamps are stored, CFG_ADD_FAILED when nothing was stored (the last
// error says why: the settings could not be composed, or the list not stored).
[[nodiscard]] int CfgAppendStamp(SETTING_CONTEXT* ctx, int most);
// Removes the stamp of that identity with its locked copy; the later stamps and their copies move down
// one, in the same replacement, and the context's chosen stamp follows its entry (CfgFollowStampMoves).
// CFG_LIST_STORED, CFG_LIST_GONE (nothing removed: no stamp has that identity now) or CFG_LIST_FAILED.
[[nodiscard]] int CfgDeleteStampById(SETTING_CONTEXT* ctx, DWORD serial);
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

// buffer (32 characters) := the default interface font of the resource library's language, as the system
// code page holds it (else a face any code page holds); buffer.
WCHAR* CfgGetUiFontName(SETTING_CONTEXT* ctx, WCHAR* buffer);
