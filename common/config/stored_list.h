// The one way to change a list the driver keeps in its INI file: presets, quality entries, stamps,
// colour-matching profiles and the custom paper sizes; and, further below, the same way for the lists a
// printer keeps in its printer data: font lists, custom media and the lock data.
//
// How a list is stored. A list lives in the driver INI (CfgGetIniPath). Its count is one key, whose name
// ends in "Count", of one section: the printer section (CfgGetPresetSection: the printer's name) or the
// region section (CfgGetRegionSection). Entry n, 0 <= n < count, is stored either
//  - as keys of that same section, "<prefix><n><suffix>" for each suffix of the list; the key of the
//    first suffix holds a value whenever the entry is whole (for presets: the file or the name holds a
//    value), or
//  - as one whole section "<prefix><n><region code>" (CfgGetRegionSuffix), whole when it holds a key.
//
//   list             count section  count key        entry
//   presets          printer        "Count"          keys "PresetList<n>", "PresetList<n>Name",
//                                                         "PresetList<n>Comment", "PresetList<n>NameId",
//                                                         "PresetList<n>CommentId"
//   quality entries  printer        "QualityCount"   keys "QualityList<n>", "QualityList<n>Name",
//                                                         "QualityList<n>NameId"
// (and each entry's identity, below: "PresetList<n>Serial", "QualityList<n>Serial")
//
// An installed entry (set up from the driver's own bundle) keeps beside its name and comment the string
// id of that text in the region's resource library ("...NameId", "...CommentId"): it is shown in the
// language of the machine (CfgReadListEntryText). Only a text the user gives an entry is kept as text;
// giving one drops the id. A copy of an installed preset saved where the code page cannot hold the copy's
// name keeps "<string id>:<copy number>" as its "NameId" (CfgInstalledPresetCopy).
//   stamps           region         "StampCount"     section "Stamp<n><region>" (stamp 256 is a scratch
//                                                         entry of the programming interface, not listed)
//   colour matching  region         "CmmCount"       section "ColorMatching<n><region>"
//   custom sizes     region         "FreeSizeCount"  section "FreeSize<n><region>", ten fixed slots
//   chapter rows     printer        "wdmChapterNum"  keys "wdmChapterPage<n>", "wdmChapterTray<n>",
//                                                         "wdmChapterKind<n>", "wdmChapterPrint<n>",
//                                                         "wdmChapterPageRange<n>", n from 1
//   stamp locks      region         none             section "Stamp<n><region>Lock": the locked copy of
//                                                         stamp n, kept while the default is locked
//
// The count of a list of fixed slots is its length: every slot is an entry, and a slot whose section the
// file does not hold is one not stored yet. The files the driver ships and writes say so ("FreeSizeCount
// =10"), and a change writes it so with the entries, whatever an older copy says (earlier merges wrote
// the slots they had copied). A list without a count key is as long as its entries stored.
//
// An entry of the presets, quality entries, stamps, colour-matching profiles or custom sizes has an
// identity: a serial its list gives it once, when it is added (a custom size: when its slot is first
// stored), kept with the entry (the key "<prefix><n>Serial" of a key entry, the key "Serial" of a section
// entry), the list's next serial kept beside its count ("PresetListNextSerial", "QualityListNextSerial",
// "StampNextSerial", "ColorMatchingNextSerial", "FreeSizeNextSerial"). An edit keeps it. No two
// entries of a list hold one serial, nor one mark (CfgSerialMark); a serial is never given again, so a
// change, or a DEVMODE, that names an entry by the serial it read finds that entry wherever it moved, or
// finds it gone. Serials only count up: the largest a key holds (2147483647) is never given, and a next
// serial at it says the list has used them all up, after which a change that would give one is refused
// (CFG_LIST_REFUSED, ERROR_ARITHMETIC_OVERFLOW) rather than start again from 1 with serials of entries
// removed. An entry of an older file gets its serial at the next change or repair of its list.
//
// CFG_STORED_LISTS below is the same table as data. A key is a list key when it is one of these count
// keys or names an entry of one of these lists; list keys are written only through CfgChangeStoredList
// (which also makes the repair of CfgRepairStoredList): every change is one replacement of the file
// that writes the count together with every entry, under the shared-files lock, so a failure or a crash
// at any write leaves the list as it was or as changed, never in between.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvplat/types.h"

struct SETTING_CONTEXT;
class CfgIniWrites;

// Where a list's count key lives.
enum class CfgListSection { Printer, Region };

// The description of one stored list.
struct CFG_STORED_LIST {
  const char* name;             // for messages and tests: "presets", "stamps", ...
  CfgListSection section;       // the section of the count (and of key entries)
  const char16_t* countKey;     // "Count", "StampCount", ...; none: as long as its entries stored
  const char16_t* prefix;       // "PresetList", "Stamp", ...
  const char16_t* suffixes[8];  // key entries: the suffixes, first the one that makes an entry whole, then
                                // none; section entries: none at all
  int most;                     // entries the list holds at most; also how far a read looks for entries
  bool fixed;                   // fixed slots: the count is always `most`, entries are only edited
  bool named;                   // key entries: whole when the first or the second suffix's key holds a
                                // value (else: when the first holds a value)
  // Key entries named "<prefix><suffix><n + firstNumber>" (the number last) instead of
  // "<prefix><n><suffix>".
  bool numberLast = false;
  int firstNumber = 0;
  const char16_t* after = u"";  // section entries: what follows the region code in the section's name
  // Lists whose entries have an identity: the key of the list's next serial, beside the count; none for
  // a list whose entries are only their places (the chapter rows a document setting holds whole). Of a
  // list of fixed slots, each slot stored holds one; an empty slot none.
  const char16_t* nextKey = nullptr;
  bool SectionEntries() const { return suffixes[0] == nullptr; }
  bool Identified() const { return nextKey != nullptr; }
};

// The key of an entry's identity: the suffix of a key entry's key, the key of a section entry.
inline constexpr char16_t CFG_SERIAL_KEY[] = u"Serial";

inline constexpr CFG_STORED_LIST CFG_LIST_PRESETS = {
    "presets", CfgListSection::Printer, u"Count", u"PresetList",
    {u"", u"Name", u"Comment", u"NameId", u"CommentId", CFG_SERIAL_KEY, nullptr}, 16, false, true, false, 0, u"",
    u"PresetListNextSerial"};
inline constexpr CFG_STORED_LIST CFG_LIST_QUALITY = {
    "quality entries", CfgListSection::Printer, u"QualityCount", u"QualityList",
    {u"", u"Name", u"NameId", CFG_SERIAL_KEY, nullptr}, 16, false, false, false, 0, u"", u"QualityListNextSerial"};
inline constexpr CFG_STORED_LIST CFG_LIST_STAMPS = {
    "stamps", CfgListSection::Region, u"StampCount", u"Stamp", {nullptr}, 32, false, false, false, 0, u"",
    u"StampNextSerial"};
inline constexpr CFG_STORED_LIST CFG_LIST_CMM = {
    "colour-matching profiles", CfgListSection::Region, u"CmmCount", u"ColorMatching", {nullptr}, 64, false, false,
    false, 0, u"", u"ColorMatchingNextSerial"};
inline constexpr CFG_STORED_LIST CFG_LIST_FREE_SIZES = {
    "custom sizes", CfgListSection::Region, u"FreeSizeCount", u"FreeSize", {nullptr}, 10, true, false, false, 0, u"",
    u"FreeSizeNextSerial"};
// The chapter rows of a printer: row n (from 1) as "wdmChapterPage<n>", "wdmChapterTray<n>", ...; a
// row is whole when its page is stored.
inline constexpr CFG_STORED_LIST CFG_LIST_CHAPTERS = {
    "chapter rows", CfgListSection::Printer, u"wdmChapterNum", u"wdmChapter",
    {u"Page", u"Tray", u"Kind", u"Print", u"PageRange", nullptr}, 256, false, false, true, 1};
// The locked copies of the stamps, numbered as the stamps are; counted by nothing but its entries, so it
// stands apart from the table below, whose lists each have a count key.
inline constexpr CFG_STORED_LIST CFG_LIST_STAMP_LOCKS = {
    "stamp locks", CfgListSection::Region, nullptr, u"Stamp", {nullptr}, 32, false, false, false, 0, u"Lock"};
// Every stored list.
inline constexpr const CFG_STORED_LIST* CFG_STORED_LISTS[] = {&CFG_LIST_PRESETS, &CFG_LIST_QUALITY, &CFG_LIST_STAMPS,
                                                              &CFG_LIST_CMM, &CFG_LIST_FREE_SIZES, &CFG_LIST_CHAPTERS};

// Whether a key is the count key (or the next serial's key) of a stored list: such a key is written only
// with its list's entries, never as a setting of its own.
bool CfgIsStoredListCount(const WCHAR* key);

// One entry as stored: for key entries one pair per suffix present (the suffix, its value), for section
// entries the section's keys and values in their order. Values are as the file holds them.
struct CFG_STORED_ENTRY {
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  // The entry's index in the file when it was read; -1 for an entry the change added.
  int origin = -1;
  // An entry read from another copy of the same list (a user's copy of the driver INI and the machine's):
  // a change that takes it takes the same entry, which keeps the identity it carries (while no other entry
  // of the list holds it or its mark), and the list's next serial goes at least as far as that copy's
  // (`copiedNext`, 0: it kept none). An entry rebuilt from its keys alone is a new one.
  bool copied = false;
  DWORD copiedNext = 0;
  // The value of a key (compared without regard to case), or none.
  const std::u16string* Find(std::u16string_view key) const;
  // Sets a key's value, adding the key when absent.
  void Set(std::u16string_view key, std::u16string_view value);
  // Removes a key, when present.
  void Erase(std::u16string_view key);
  bool operator==(const CFG_STORED_ENTRY& other) const { return keys == other.keys; }
};

// The identity of an entry: the serial its list gave it; 0 for none (an entry its list has not given one
// yet, or of a list without identities).
DWORD CfgEntrySerial(const CFG_STORED_ENTRY& entry);
// The index of the entry whose identity is `serial` among `entries`; -1 for none (and for serial 0).
int CfgFindEntry(const std::vector<CFG_STORED_ENTRY>& entries, DWORD serial);
// The one-byte mark of a serial that a DEVMODE keeps for its reference to an entry (1-255; 0 for none).
// A list never gives a serial whose mark another of its entries holds, and the mark of an entry removed
// comes back only after every other mark was given since.
BYTE CfgSerialMark(DWORD serial);
// The index of the entry that bears `mark` among `entries`; -1 for none (and for mark 0).
int CfgFindMarkedEntry(const std::vector<CFG_STORED_ENTRY>& entries, BYTE mark);

// Answers of CfgChangeStoredList (the same numbers as CFG_ADD_FULL and CFG_ADD_FAILED).
constexpr int CFG_LIST_STORED = 1;    // the change is stored (or the file held it already)
constexpr int CFG_LIST_FULL = -1;     // refused by the change: the list holds its most entries
constexpr int CFG_LIST_FAILED = -2;   // the lock could not be had or the replacement failed: GetLastError
                                      // says why (ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_TIMEOUT, ...)
constexpr int CFG_LIST_GONE = -3;     // refused by the change: the entry it names is no longer stored
constexpr int CFG_LIST_REFUSED = -4;  // refused by the change for another reason

// The change applied to the list as stored now. Answers 0 or more to store the list as it leaves it
// (nothing is written when the file holds that list already), or one of the negative answers above to
// store nothing and answer it. A change names an entry it read before by its identity (CfgFindEntry),
// never by its place alone, and answers CFG_LIST_GONE when no entry has it now. An entry the change adds
// gets its identity from the one path (any it carries from elsewhere is replaced); one it keeps, or
// rebuilds from a stored entry's keys, keeps its own.
using CfgListChange = std::function<int(std::vector<CFG_STORED_ENTRY>& entries)>;

// The one way to change a stored list. Under the shared-files lock: reads the list as stored now (a torn
// list repaired as CfgRepairStoredList does), applies `change` to it in memory and, when the list then
// differs from the file, writes the count and every entry (keys or sections of entries beyond the new
// count removed) in one replacement of the driver INI. `moves`, when given, receives for each index of
// the file as read the entry's new index, or -1 for an entry the change removed (only when stored).
// CFG_LIST_STORED, CFG_LIST_FAILED with the error as the last error (ERROR_FILE_TOO_LARGE for a list
// stored longer than a read takes in), CFG_LIST_FULL with ERROR_FILE_TOO_LARGE for a change that would
// leave the list longer than that (255 entries with identities, 256 without), CFG_LIST_REFUSED with
// ERROR_ARITHMETIC_OVERFLOW for a change that needs a serial where the list has none left, or the
// change's own negative answer with its cause as the last error: the one the change set, else
// ERROR_NO_MORE_ITEMS for CFG_LIST_GONE, ERROR_FILE_TOO_LARGE for CFG_LIST_FULL and ERROR_INVALID_DATA for
// any other (no refusal is answered without a cause).
[[nodiscard]] int CfgChangeStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, const CfgListChange& change,
                                      std::vector<int>* moves = nullptr);

// The same change of the list as another copy of the driver INI holds it (a user's copy, the machine's,
// a copy fetched from a server): the sections and keys as `ctx` names them, in `iniPath`, under the same
// lock and in one replacement of that file. `with`, when given, holds writes of other keys of that file
// that go into the same replacement (made even when the list is as stored; forgotten once the
// replacement was tried, kept when none was: the change refused, or the lock or the read failed).
[[nodiscard]] int CfgChangeStoredListIn(SETTING_CONTEXT* ctx, const WCHAR* iniPath, const CFG_STORED_LIST& list,
                                        const CfgListChange& change, std::vector<int>* moves = nullptr,
                                        CfgIniWrites* with = nullptr);

// One list's change among several made as one (CfgChangeStoredLists); `moves` as for CfgChangeStoredList.
struct CFG_LIST_CHANGE {
  const CFG_STORED_LIST* list;
  CfgListChange change;
  std::vector<int>* moves = nullptr;
};

// Lists of the driver INI whose entries belong together (the stamps and their locked copies, or the lists
// a set-up brings up to date) changed as one: under one hold of the lock each is read as stored now and
// changed in turn, and the writes of them all go into one replacement, so a failure or a crash leaves
// every one as it was or every one as changed. The first negative answer of a change stores nothing and
// is answered; else as CfgChangeStoredList. `iniPath` and `with`, when given, name another copy of the
// driver INI and writes of other keys that go into the same replacement, as for CfgChangeStoredListIn.
[[nodiscard]] int CfgChangeStoredLists(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_CHANGE>& changes,
                                       const WCHAR* iniPath = nullptr, CfgIniWrites* with = nullptr);

// The same for a list kept in a printer's section (presets, quality entries) of an INI file where no
// context is at hand: `printerSection` names the section. CFG_LIST_FAILED (ERROR_INVALID_PARAMETER) for a
// list kept elsewhere.
[[nodiscard]] int CfgChangePrinterListIn(const WCHAR* iniPath, const WCHAR* printerSection, const CFG_STORED_LIST& list,
                                         const CfgListChange& change, std::vector<int>* moves = nullptr);
// The same for several lists of that printer section changed as one, as CfgChangeStoredLists does.
[[nodiscard]] int CfgChangePrinterListsIn(const WCHAR* iniPath, const WCHAR* printerSection,
                                          const std::vector<CFG_LIST_CHANGE>& changes);

// The whole entries of the list as another INI file holds them (a model's, a source being copied),
// read without the lock and without writing anything, each marked as copied (CFG_STORED_ENTRY::copied)
// with that file's next serial; empty when the file cannot be read.
std::vector<CFG_STORED_ENTRY> CfgReadStoredListIn(SETTING_CONTEXT* ctx, const WCHAR* iniPath,
                                                  const CFG_STORED_LIST& list);

// The same of a list kept in a printer's section, where no context is at hand.
std::vector<CFG_STORED_ENTRY> CfgReadPrinterListIn(const WCHAR* iniPath, const WCHAR* printerSection,
                                                   const CFG_STORED_LIST& list);

// The list as stored now, read without the lock, and repaired when torn: a count lower than the entries
// stored (whole entries beyond it) or higher (no whole entry at its end), or an entry without its
// identity (of an older file). The repaired list holds every entry up to the last whole one, in its
// place (so no entry takes another's number), broken ones beyond it dropped, each with an identity, and
// is written in one replacement. The stored count, afterwards; `moves` as for
// CfgChangeStoredList (left empty when nothing was repaired).
[[nodiscard]] int CfgRepairStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list,
                                      std::vector<int>* moves = nullptr);

// The entries as stored now (the list repaired first when torn); empty when the file cannot be read
// (*read, when given, tells that apart from an empty list).
std::vector<CFG_STORED_ENTRY> CfgReadStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list,
                                                bool* read = nullptr);
// The same, each entry holding only its identity and the keys `keys` names (compared without regard to
// case; a key entry's keys are its suffixes): a road that needs a few keys of each entry, such as the
// following of a reference, reads no more. An entry is whole, and the list torn, as the whole list says.
std::vector<CFG_STORED_ENTRY> CfgReadStoredListKeys(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list,
                                                    std::initializer_list<std::u16string_view> keys,
                                                    bool* read = nullptr);
// The identities of a list's entries as stored now, in their order (the list read as CfgReadStoredList
// reads it: an entry of an older file is given its identity first).
std::vector<DWORD> CfgReadStoredListIds(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list);
// The same as the file holds them now, read without writing anything: a torn list, or one of an older
// file, is read as it stands (its next change repairs it), for a reader that must leave the file as it
// found it, such as a sheet filling a list. Index n is entry n's identity, for every entry up to the
// stored count or the last whole entry, whichever is further; 0 for an entry that is not whole, holds
// none, or holds one another entry holds too (such an entry is known by its place alone). Empty when the
// file cannot be read.
std::vector<DWORD> CfgReadStoredListIdsAsStored(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list);

// Whether an entry of any stored list of the driver INI names `file` (compared without regard to case, an
// absolute path by its full, normalised form):
// any key of an entry of any printer's lists (each printer keeps its presets and quality entries in its
// own section of the one INI) or of the region's lists. The files in the driver's shared folders (the
// user's preset files, the quality entries' files) belong to every entry that names them, of whichever
// printer: a name is handed out for a new file, and a file is removed, only while no entry names it, and
// both under the shared-files lock, so that no change falls between this answer and what is done on it.
// 1 named, 0 named by none, -1 when the INI could not be read whole (take the file as named then).
int CfgIsFileListed(SETTING_CONTEXT* ctx, const WCHAR* file);
// The same of the driver INI `ini` (a machine path), for a caller without a context.
int CfgIsFileListedIn(const WCHAR* ini, const WCHAR* file);
// The values of every key of every entry CfgIsFileListed looks at, for a caller that asks of many files;
// *read false (and none) when the INI could not be read whole.
std::vector<std::u16string> CfgListedValues(SETTING_CONTEXT* ctx, bool* read);
std::vector<std::u16string> CfgListedValuesIn(const WCHAR* ini, bool* read);

// The section-entry name "<prefix><n><region code>" of a list; empty for a list of key entries or a name
// that does not fit CFG_MAX_SECTION.
std::u16string CfgStoredListSection(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int n);

// Composes the settings `flags` selects (CFG_TRANSFER_STAMP, CFG_TRANSFER_FREE_SIZE) as the section an
// entry of a section list holds, without writing anything: the settings-file writer composes it for
// section `n` of the list and hands it over instead of putting it into the file. 1 and *entry filled,
// 0 when it could not be composed, with the cause as the last error (ERROR_INVALID_PARAMETER: no section of
// the list for the context; ERROR_BAD_PATHNAME: a driver INI that no settings section is written to).
int CfgComposeStoredEntry(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int n, DWORD flags,
                          CFG_STORED_ENTRY* entry);

// The new index of a stored index after a change (`moves` as CfgChangeStoredList gave it): the same
// index when nothing moved, -1 when its entry was removed.
int CfgMovedIndex(const std::vector<int>& moves, int index);

// ---- Lists kept in the printer's data.
//
// The same way of change for the lists a printer keeps among its printer-data values (REG_BINARY values
// of "PrinterDriverData", numbers little-endian), whose layouts stored printers rely on:
//
//   list               count value                entries
//   device fonts       "DeviceFontNum" (u16)      "DeviceFont": one value of `count` 68-byte records
//   option fonts       "OptionFontNum" (u16)      "OptionFont": the same
//   font substitution  "FontTableNum" (u16)       "TTFontTable<n>" and "DevFontTable<n>", n = 1..count,
//                                                 the two 64-byte halves of a 128-byte record each;
//                                                 "LastFontTableNum" (u16) repeats the count
//   default font       "DefFontTableNum" (u16)    "TTFontDefTable<n>" and "DevFontDefTable<n>", as above:
//   substitution                                  the table the driver's data gives, kept by set-up
//   custom media       "CustomMediaDataNum" (u16) "CustomMediaData": one value of 268-byte records, one
//                      slots in use               per slot, however many are in use
//   lock data          none                       named values: "LockDefaultData" (the default store),
//                                                 the value of each lock ("LockTrayData", ...) and,
//                                                 while the entry files have not all taken the locks,
//                                                 "LockEntriesPending" (STG_LOCK_OVERLAY) with, while
//                                                 the driver INI's part has not been written,
//                                                 "LockSectionsPending"; and the
//                                                 packed lock bits "rdmLockInfo", "rdmLock000InfoBit",
//                                                 "rdmLock001InfoBit", which say which locks are on
//
// A change reads every value of the printer at once, changes the list in memory and writes the count
// with every entry (values of entries beyond the new count removed) in one replacement of the printer's
// record (kvp::SplChangePrinterData), under the shared-files lock.

// How a printer-data list keeps its entries.
enum class CfgDataLayout {
  Block,   // one value holding every record after the other
  Rows,    // each entry as numbered values, one per part of the record
  Values,  // each entry a value of its own name, no count
};

struct CFG_DATA_LIST {
  const char* name;                // for messages and tests
  CfgDataLayout layout;
  const char16_t* countValue;      // Block, Rows: the u16 count; Values: none
  const char16_t* values[16];      // Block: the block; Rows: the name of each part before the entry's
                                   // number (from 1); Values: every name; ended by none
  const char16_t* echo;            // Rows: a value that repeats the count, or none
  DWORD recordSize;                // Block, Rows: the bytes of one entry (split evenly among the parts)
  bool slots;                      // Block: the count tells the slots in use, the block holds them all
};

inline constexpr CFG_DATA_LIST CFG_DATA_DEVICE_FONTS = {
    "device fonts", CfgDataLayout::Block, u"DeviceFontNum", {u"DeviceFont", nullptr}, nullptr, 68, false};
inline constexpr CFG_DATA_LIST CFG_DATA_OPTION_FONTS = {
    "option fonts", CfgDataLayout::Block, u"OptionFontNum", {u"OptionFont", nullptr}, nullptr, 68, false};
inline constexpr CFG_DATA_LIST CFG_DATA_FONT_TABLE = {"font substitution", CfgDataLayout::Rows, u"FontTableNum",
                                                      {u"TTFontTable", u"DevFontTable", nullptr}, u"LastFontTableNum",
                                                      128, false};
inline constexpr CFG_DATA_LIST CFG_DATA_DEFAULT_FONT_TABLE = {"default font substitution", CfgDataLayout::Rows,
                                                              u"DefFontTableNum",
                                                              {u"TTFontDefTable", u"DevFontDefTable", nullptr},
                                                              nullptr, 128, false};
inline constexpr CFG_DATA_LIST CFG_DATA_CUSTOM_MEDIA = {
    "custom media", CfgDataLayout::Block, u"CustomMediaDataNum", {u"CustomMediaData", nullptr}, nullptr, 268, true};
inline constexpr CFG_DATA_LIST CFG_DATA_LOCKS = {"lock data",
                                                 CfgDataLayout::Values,
                                                 nullptr,
                                                 {u"LockDefaultData", u"LockTrayData", u"LockMediaData",
                                                  u"LockPrnMethodData", u"LockColorData", u"LockFuncSelectNupData",
                                                  u"LockNUPPOSTKindData", u"LockNUPTypeData", u"LockFuncSelectDuplexData",
                                                  u"LockDuplexTypeData", u"LockEntriesPending", u"LockSectionsPending",
                                                  u"rdmLockInfo", u"rdmLock000InfoBit", u"rdmLock001InfoBit", nullptr},
                                                 nullptr,
                                                 0,
                                                 false};
// Every list kept in printer data.
inline constexpr const CFG_DATA_LIST* CFG_DATA_LISTS[] = {&CFG_DATA_DEVICE_FONTS,       &CFG_DATA_OPTION_FONTS,
                                                          &CFG_DATA_FONT_TABLE,         &CFG_DATA_DEFAULT_FONT_TABLE,
                                                          &CFG_DATA_CUSTOM_MEDIA,       &CFG_DATA_LOCKS};

// One entry of a printer-data list: a record of the list's size (Values: the value's name and bytes).
struct CFG_DATA_ENTRY {
  std::u16string name;
  std::vector<BYTE> bytes;
};

// A printer-data list in memory.
struct CFG_DATA_STATE {
  std::vector<CFG_DATA_ENTRY> entries;
  DWORD inUse = 0;      // slots lists: the count, at most the entries; others: left to the path
  bool stored = false;  // the printer held the list's count (Values: any of its values) when read
  // Values lists: the bytes of a named entry, or none; Set adds or replaces it, Drop removes it.
  const std::vector<BYTE>* Find(std::u16string_view name) const;
  void Set(std::u16string_view name, const void* bytes, DWORD size);
  void Drop(std::u16string_view name);
};

// The change applied to a printer-data list as stored now: 0 or more to store it as it leaves it, or a
// negative answer (CFG_LIST_FULL, ...) to store nothing and answer it.
using CfgDataChange = std::function<int(CFG_DATA_STATE& state)>;

// The one way to change a printer-data list: under the shared-files lock, reads the list as the printer
// holds it now (a torn list repaired as CfgReadStoredList does), applies `change` and, when the list then
// differs from what is stored, writes its count and every entry in one replacement of the printer's
// record. CFG_LIST_STORED, CFG_LIST_FAILED with the spooler's error as the last error (ERROR_DISK_FULL,
// ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED, ...), or the change's own negative answer with its cause, as
// for the lists of the driver INI.
[[nodiscard]] int CfgChangeStoredList(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list,
                                      const CfgDataChange& change);

// The printer-data list as stored now, repaired first when torn: a count higher than the whole entries
// stored is cut back to them, whole entries beyond the count are taken in (a slots list: a count beyond
// the records its block holds is cut back), broken entries dropped, in one replacement. 1 read (state
// filled, `stored` false when the printer holds no such list), 0 when the printer's values cannot be read.
int CfgReadStoredList(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list, CFG_DATA_STATE* state);
