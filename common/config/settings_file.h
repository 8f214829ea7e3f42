// Settings save/restore files: one section of an INI file holding a printer's settings under their
// names, moved to and from the settings store, with a header that ties the file to its model,
// settings version and language; the lock set; the device part kept in "kvrest.txt"; and the
// admission and conversion of installed settings files.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct ITEM_DESC;
struct INI_TEXT_WRITER;

// Transfer flags (the presets, quality, stamp, free-size, conversion and full flags are in
// config/driver_lists.h).
constexpr DWORD CFG_TRANSFER_READ = 0x1;
constexpr DWORD CFG_TRANSFER_WRITE = 0x2;
constexpr DWORD CFG_TRANSFER_RESTORE_FILE = 0x8;
constexpr DWORD CFG_TRANSFER_DEVICE = 0x100;
constexpr DWORD CFG_TRANSFER_RSD_SECTION = 0x800;
constexpr DWORD CFG_TRANSFER_WORK_BLOCK = 0x1000;
constexpr DWORD CFG_TRANSFER_REGION = 0x10000;
constexpr DWORD CFG_TRANSFER_PROBE_DRIVER = 0x20000;

// Result codes a transfer leaves in the context's last result code.
enum : DWORD {
  CFG_FILE_OK = 0,
  CFG_FILE_HEADER_MISMATCH = 1,  // another model, language or settings version: nothing transferred
  CFG_FILE_UNREADABLE = 2,
  CFG_FILE_LOCKED = 3,  // locked settings in the file differ from the locked values: nothing transferred
  // A value the file holds that this printer cannot take (not a number, or out of its setting's width):
  // nothing transferred; CfgRefusedSetting names it.
  CFG_FILE_VALUE_REFUSED = 0x20000004,
  // The file holds fewer keys than its writer wrote (RstKeyCount): cut short, nothing transferred.
  CFG_FILE_CUT = 0x20000005,
  CFG_FILE_LIST_FULL = 4,  // read, but the file's stamp, quality entry or custom size is in no list:
                           // the list was full (the watermark, or the user quality, is switched off;
                           // the paper is the document's own custom size; CfgFullLists names which)
  // Read, but a stamp, quality entry or custom size the file names could not be stored into its list (a
  // refused write, a full disk; the thread's last error says why): the reference to it is switched off
  // as for a full list.
  CFG_FILE_NOT_STORED = 0x20000006,
  // No section of the file holds a settings file's header (its version, model and language as numbers):
  // the file is damaged, or no settings file at all, and nothing is transferred. A file of another printer
  // holds its header and is a mismatch.
  CFG_FILE_DAMAGED = 0x20000007,
};

// The lists a read found full (CfgFullLists), bits.
constexpr DWORD CFG_FULL_STAMPS = 0x1;
constexpr DWORD CFG_FULL_QUALITY = 0x2;
constexpr DWORD CFG_FULL_SIZES = 0x4;

// Header keys.
inline constexpr const WCHAR* CFG_KEY_RST_VERSION = u"RstVersion";
inline constexpr const WCHAR* CFG_KEY_RST_MACHINE = u"RstMachine";
inline constexpr const WCHAR* CFG_KEY_RST_LANGUAGE = u"RstLanguage";
inline constexpr const WCHAR* CFG_KEY_RST_OS_KIND = u"RstOSKind";
// The keys of the section as its writer wrote it, this one included; a reader finding fewer refuses the
// file as cut short. Files written before it was kept hold none and are not counted.
inline constexpr const WCHAR* CFG_KEY_RST_KEY_COUNT = u"RstKeyCount";
// The record a user copy of an installed settings file keeps of the installed bytes it was converted from
// (their length and 128-bit digest, as text). A store into the copy keeps it, in the same rewrite of the
// section: the copy still stands on those bytes, and is converted again only when the installed file's
// bytes change.
inline constexpr const WCHAR* CFG_KEY_RST_SOURCE_LENGTH = u"RstSourceLength";
inline constexpr const WCHAR* CFG_KEY_RST_SOURCE_DIGEST = u"RstSourceDigest";
struct CFG_SOURCE_RECORD {
  std::u16string length, digest;  // both empty: the copy keeps no record
};
// The device part of a full save, in the data folder.
inline constexpr const WCHAR* CFG_RESTORE_FILE_NAME = u"kvrest.txt";
inline constexpr const WCHAR* CFG_RESTORE_FILE_SECTION = u"ZARNPrnSection";
inline constexpr const WCHAR* CFG_RSD_SECTION = u"ZARNRsdSection";

// Argument of module event 6 (a setting is about to be transferred): handled 1 skips it.
struct CFG_FILE_SETTING_EVENT {
  ITEM_DESC* row;
  uint64_t handled;
};
// Argument of module event 24 (a settings file was transferred).
struct CFG_FILE_TRANSFER_EVENT {
  uint64_t flags;
  const WCHAR* path;
};
// Record of module event 69: the section text of a settings file being written, before its settings.
struct CFG_FILE_COMPOSE_EVENT {
  uint64_t flags;
  const WCHAR* path;
  INI_TEXT_WRITER* writer;
};

// A media-type setting set aside while a file is written (seven rows).
struct MEDIA_TYPE_ASIDE_ROW {
  DWORD saved;    // the option value before
  DWORD changed;  // 1 when the setting was replaced
  DWORD setting;
  DWORD replacement;  // the option value written meanwhile (1)
};
static_assert(sizeof(MEDIA_TYPE_ASIDE_ROW) == 16);

// ---- Id filters (true: the setting may be transferred under that rule).

bool CfgIsTransferableSetting(WORD id);      // not 0 and not the authentication passwords 1113-1116
bool CfgIsRestoreFileSetting(WORD id);       // not 0 and not ids 1-5
bool CfgIsNotNoticeSetting(WORD id);         // not 530, 531, 562, 563
bool CfgIsRestorableSetting(WORD id);        // a full restore may take it
bool CfgIsNotNoticeSupportSetting(WORD id);  // not 562, 563
bool CfgIsSavableSetting(WORD id);           // not a password or print-action file name (207, 208, 608-610, 681-683)
bool CfgIsNotLockWorkSetting(WORD id);       // not 1201-1216
bool CfgIsDeviceWorkId(WORD id);             // 10001-10434 but not 10001-10011, 10354, 10355
bool CfgIsCustomMediaId(SETTING_CONTEXT* ctx, WORD id);  // 1495-1543 while custom media is on
bool CfgIsLockSetSetting(WORD id);           // 10386 or 10418-10434

// ---- Transfers.

// Reads (flag 1) or writes (flag 2) the settings the flags select in one section of the file. A read
// of a file that is not there (CFG_FILE_UNREADABLE), or that meets a header of another model, language or
// major settings version, locked settings that differ, a file cut short or a value the printer cannot
// take, changes nothing. 1 done; 0 failed or some setting was missing, with the context's last result
// code CFG_FILE_*.
[[nodiscard]] int CfgTransferSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The setting the last read of the context refused with CFG_FILE_VALUE_REFUSED, "key=value" as the file
// holds it; empty after any other read.
std::u16string CfgRefusedSetting(SETTING_CONTEXT* ctx);
// The lists the last full restore of the context found too full to take what its file names
// (CFG_FILE_LIST_FULL): CFG_FULL_* bits; 0 after any other read.
DWORD CfgFullLists(SETTING_CONTEXT* ctx);
// Restores the settings of a settings file into the context under the global mutex, with the
// post-processing of a full restore (flags 0, 1, 0x8000, 0x8001) when the file was read. 1 done, 0
// failed; the context's last result code tells why. A quality file (flag 0x10) of an older layout is
// rebuilt from its counterpart in the common data folder and read as rebuilt; a rebuild that failed
// leaves the file as it was, and the read answers 0 with the rebuild's cause as the last error. A full
// restore stores what the file names into the lists (its custom sizes as listed sizes, its stamp as the
// listed stamp of the same settings or a new one, its quality entry into the entry of the identity the
// file names or a new one, never over another): a store that failed answers 0 with CFG_FILE_NOT_STORED
// and its cause as the last error, an entry a full list could not take answers 0 with CFG_FILE_LIST_FULL;
// either way the reference to an entry no list holds is switched off, and the settings stay read
// either way. A file of all settings or of a preset keeps beside the numbers of its stamp (and quality
// entry) their identities ("StampSerial", "QualitySerial"); read, they become the marks of the context's
// references (CfgFollowDevmodeReferences). A file of all settings keeps those of its custom sizes too
// ("FreeSizeSerial", "SrcFreeSizeSerial"): each size is the listed one of the same size (that identity's
// first), else stored into a free slot (CfgTakeFreeSizeOfSettings), and the paper names the slot taken;
// with no free slot the paper is the document's own custom size (256, or 448 for the output paper) of
// the file's measures.
int CfgReadSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The read with the choice of its library: `clearAdjust` sets an rdmAdjustMode of 1 to 0 while the
// DEVMODE of a full restore is merged again (and back afterwards); without it the value stays.
int CfgReadSettingsFileWith(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, bool clearAdjust);
// A library's own steps of a full restore. afterLoad: run after the country class, under the printer's
// own name (none: nothing). merge: takes the place of the DEVMODE merge (none: the common merge, with
// rdmAdjustMode cleared around it when clearAdjust is set).
struct CFG_READ_STEPS {
  bool clearAdjust;
  void (*afterLoad)(SETTING_CONTEXT* ctx);
  void (*merge)(SETTING_CONTEXT* ctx);
};
int CfgReadSettingsFileSteps(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx,
                             const CFG_READ_STEPS* steps);
// The transfer with the choice of its library: without stampPatterns a stamp transfer leaves out the
// pattern settings 1022-1032 (the interface library's stamps hold none).
[[nodiscard]] int CfgTransferSettingsFileWith(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx,
                                              bool stampPatterns);
// While one lives on a thread, a settings-file write of a section (a transfer with the write flag) is
// composed as always but not put into its file: the section's text, header line included, is handed to
// the capture instead, and the transfer answers as the composition did. A list that keeps its entries as
// sections composes an entry this way and writes it together with the rest of the list. Captures nest:
// the innermost one takes the text.
// The keys of a composed section's text (its header line, then "key=value" lines), in their order, as the
// profile lists them back: trimmed of blanks.
std::vector<std::pair<std::u16string, std::u16string>> CfgSectionTextKeys(std::string_view text);
class CfgSectionCapture {
 public:
  CfgSectionCapture();
  ~CfgSectionCapture();
  CfgSectionCapture(const CfgSectionCapture&) = delete;
  CfgSectionCapture& operator=(const CfgSectionCapture&) = delete;
  // Whether a section was composed since, and its text (the last one composed).
  bool Taken() const { return taken_; }
  const std::string& Text() const { return text_; }
  // The keys of the text taken (CfgSectionTextKeys).
  std::vector<std::pair<std::u16string, std::u16string>> Keys() const;
  // The innermost capture of the calling thread, or none.
  static CfgSectionCapture* Current();
  void Take(const char* text, DWORD length);

 private:
  CfgSectionCapture* outer_;
  std::string text_;
  bool taken_ = false;
};
// Writes the context's settings into a settings file: full saves (flags 0, 2, 0x8000, 0x8002) into the
// driver-name section, 0x10000 into the region section, others as the flags choose. 1 / 0. The file is
// written into a copy renamed over it; should another program change the file meanwhile (one that takes
// none of the driver's locks), the save is made again from the file as it then stands, and refused with
// ERROR_SHARING_VIOLATION (the file as that program left it) when it keeps changing.
[[nodiscard]] int CfgWriteSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The same write into a file that is there: the section goes into the file as it stands, and a file that
// is gone is not made anew (0, with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND as the last error and the
// context's last result code). For a write a read of the file asked for, which must not bring back a file
// deleted since.
[[nodiscard]] int CfgRewriteSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The same write into a copy the caller set aside (CfgFileAside) and renames over its file once whole:
// written in place. The copy is the caller's alone, so a copy of the copy, renamed back over it, would
// keep nothing more and cost a read, a digest and a write of the whole file each.
[[nodiscard]] int CfgWriteSettingsFileAside(HANDLE printer, const WCHAR* copy, DWORD flags, SETTING_CONTEXT* ctx);
// The hidden name a file is written under beside `path` before it is renamed into place whole
// (".NAME<kind>PID-N", unique to the call); the temporaries writers that no longer run left in the folder
// are removed first (CfgRemoveLeftTemporaries). Empty when the name would not fit.
std::u16string CfgFileAside(const WCHAR* path, const WCHAR* kind);
// The write under the global mutex, with the selected slots, stamp and quality entry loaded for full
// and preset saves; the store is put back afterwards. 1 / 0.
[[nodiscard]] int CfgWriteSettingsFileLocked(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The lock set over firstId..lastId: a full save (flags exactly 2) writes the authentication modes
// and the lock settings; a full restore (exactly 1) reads the authentication modes when printer data
// can be written. 1 when every read or write succeeded (also when nothing is transferred).
[[nodiscard]] int CfgTransferLockSet(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, WORD firstId, WORD lastId);

// ---- One reading of a section.

class CfgIniSectionReader;
// A settings file's section as one reading of the file holds it, every key a read asks for answered from
// that reading and never from the file again: a change another program makes meanwhile is seen whole by
// the next reading, never as some keys of one state beside others of another. The reading is the file's
// text as loaded, its section's body read as the text reader reads keys; where that text shows no such
// section (a UTF-16 file, a section the text reader does not find), the section as the profile functions
// list it, listed once when the reading is made.
class CfgSettingsSection {
 public:
  // The section listed from the file as it stands.
  CfgSettingsSection(const WCHAR* section, const WCHAR* path);
  // Of a text of `size` bytes CfgLoadIniText loaded of the file (taken over: freed with the reading; none is
  // accepted): its body of the section, or, without one (a UTF-16 text holds zeros among its bytes), the
  // section listed from those bytes as the profile functions decode the file, never from the file again.
  CfgSettingsSection(const WCHAR* section, const WCHAR* path, char* text, DWORD size);
  // Only the keys named, all of one reading of the file as the profile functions read them, without the
  // section listed whole: for a caller that asks a few keys of a section of many (a key asked for beyond
  // them is read from the file as it stands then).
  CfgSettingsSection(const WCHAR* section, const WCHAR* path, std::initializer_list<const WCHAR*> keys);
  ~CfgSettingsSection();
  CfgSettingsSection(const CfgSettingsSection&) = delete;
  CfgSettingsSection& operator=(const CfgSettingsSection&) = delete;
  // The loaded text, or none; the section's body in it, or none when the section is listed.
  const char* Text() const { return text_; }
  const char* Body() const { return body_; }
  // The bytes of the file the reading was made of (none when the section was listed from the file), and
  // the file's path.
  std::string_view Bytes() const { return text_ ? std::string_view(text_, size_) : std::string_view(); }
  const WCHAR* Path() const { return path_.c_str(); }
  const WCHAR* Name() const { return section_.c_str(); }
  // Whether the reading is of this section of this file.
  bool Of(const WCHAR* section, const WCHAR* path) const;
  // A key's value: from the body as CfgIniTextGetString reads it (at most 0xFFFF characters, from and
  // moving *cursor), or from the listing as CfgIniGetString reads it (the cursor untouched). The characters
  // copied.
  DWORD GetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars, DWORD* cursor) const;
  // A number: from the body as CfgIniTextGetInt reads it, from the listing as CfgIniGetInt does.
  int GetInt(const WCHAR* key, int def) const;
  // CfgReadIniSetting of a row whose key is borrowed into this section, from the body (with *cursor) or
  // the listing.
  int ReadSetting(SETTING_CONTEXT* ctx, ITEM_DESC* row, DWORD* cursor) const;

 private:
  std::u16string section_, path_;
  char* text_ = nullptr;
  DWORD size_ = 0;
  const char* body_ = nullptr;
  std::unique_ptr<CfgIniSectionReader> listed_;
};
// While one lives on a thread, the settings-file read of a section that runs under it (a transfer with the
// read flag) keeps its reading here, so that what the caller reads of the same section after it (the
// authentication modes of a full restore) is answered from that reading too. The innermost one keeps it.
class CfgSectionReading {
 public:
  CfgSectionReading();
  ~CfgSectionReading();
  CfgSectionReading(const CfgSectionReading&) = delete;
  CfgSectionReading& operator=(const CfgSectionReading&) = delete;
  // The last reading kept, or none.
  const CfgSettingsSection* Section() const { return kept_.get(); }
  static CfgSectionReading* Current();
  void Keep(std::shared_ptr<const CfgSettingsSection> reading) { kept_ = std::move(reading); }
  // A text CfgLoadIniText loaded of the file at `path` (`size` bytes, taken over), for the next read of that
  // file under this reading to take rather than load the file again: what the caller looked at in the file
  // before that read (which section to read) and what the read takes are of one state of it.
  void Offer(const WCHAR* path, char* text, DWORD size);
  // The text offered of `path`, handed over once (the caller frees it); none when none is offered.
  char* TakeOffered(const WCHAR* path, DWORD* size);

 private:
  CfgSectionReading* outer_;
  std::shared_ptr<const CfgSettingsSection> kept_;
  std::u16string offeredPath_;
  char* offered_ = nullptr;
  DWORD offeredSize_ = 0;
};

// ---- Header.

// The header test of a read (a library may build its own, for example to warn): 1 passed, 0 another
// model, language or settings version (major only when tolerant) or a key missing. keys: the reading of
// the section the read takes its settings from, or none to list the section now. *migrateFrom := the
// file's version to migrate from, or 0xffff.
int CfgTestRstHeader(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                     const CfgSettingsSection* keys, int tolerant, DWORD* migrateFrom);
// 1 when every locked setting's value in the file's section is present and equals the current value
// (under the N-up-all lock "rdmNUPPOSTKind" 1-4 passes whatever the current value). keys: the reading of
// the section the read takes its settings from, or none to list the section now.
int CfgCheckLockedSettings(const WCHAR* path, const WCHAR* section, SETTING_CONTEXT* ctx,
                           const CfgSettingsSection* keys);

// Checks (reading) or writes (writing, or with 0x2000) the header of `section`. keys: the reading of the
// section, or none to list the section now; writer: the composition to append to on a write. tolerant:
// compare major settings versions only, else demand equality. A passed read of an older minor version
// migrates the context's store. 1 passed or written, 0 mismatch or not written.
int CfgCheckRstHeader(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                      const CfgSettingsSection* keys, INI_TEXT_WRITER* writer, int tolerant);
// Appends RstVersion (and, unless versionOnly, RstMachine, RstLanguage, RstOSKind) to the writer, or
// writes them in one replacement of the file into its section when there is no writer. 1 appended or
// written; 0 when memory ran out, the section is refused or the file could not be written (the last
// error says why; the file is then as it was).
[[nodiscard]] int CfgWriteRstHeader(const WCHAR* path, INI_TEXT_WRITER* writer, SETTING_CONTEXT* ctx,
                                    const WCHAR* section, int versionOnly);
// 1 when both versions (16-bit) have the same hundreds.
int CfgSameMajorVersion(DWORD a, DWORD b);
// The printer's section of a settings file (its name, normalised); empty when the name is missing or
// longer than a section name may be.
std::u16string CfgGetPrinterFileSection(SETTING_CONTEXT* ctx);
// RstOSKind of the printer-name section of the file, 0xffff when absent.
DWORD CfgReadRstOSKind(const WCHAR* path, SETTING_CONTEXT* ctx);

// ---- Device part.

// Writes (2) or reads (1) the device part; with flag 8 into "kvrest.txt" of the data folder,
// whatever path is given. 1 / 0.
[[nodiscard]] int CfgSaveRestoreFile(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// The device ranges 10001-10434 and 1453-1543 in section "ZARNPrnSection" (the region section when
// reading with flag 8). 1.
[[nodiscard]] int CfgTransferDeviceSection(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx);
// Reads the settings firstId..lastId under their names in `section` of the file through the profile
// functions; flag 8 leaves out 10001-10003, the font-list settings are never read (a write flag is no
// write: the ranges are written, with an answer, by CfgWriteDeviceRanges). `keyBuffer` is unused.
void CfgTransferDeviceRange(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section,
                            WCHAR* keyBuffer, WORD firstId, WORD lastId);
// Writes both device ranges (10001-10434, then 1453-1543) under their names in `section`, in one
// replacement of the file; flag 8 leaves out 10001-10003. The font-list settings are written as 0,
// rdmLockInfoLockInfo as the any-lock state. 1 written (or nothing to change), 0 when the
// file could not be written (last error set; the file is then as it was) or the context is unusable.
[[nodiscard]] int CfgWriteDeviceRanges(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section);
// The keys those writes set, composed without writing anything, appended to `keys` in their order. 1; 0
// when the context is unusable, the path or section is missing or the text could not be composed.
int CfgComposeDeviceRanges(const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx, const WCHAR* section,
                           std::vector<std::pair<std::u16string, std::u16string>>& keys);

// ---- Custom media types while a file is written.

// Each of the seven media-type settings holding a custom media type (1025-1040) is set to option 1
// and its value kept in the work area. 1, or 0 without memory (nothing changed).
int CfgSetAsideCustomMediaTypes(SETTING_CONTEXT* ctx);
// Puts the kept values back and releases the record.
void CfgRestoreCustomMediaTypes(SETTING_CONTEXT* ctx);

// ---- Admission and conversion of installed settings files.

// 1 when key <driver name> of section "disable" is 0 or absent.
int CfgIsFileEnabledForDriver(const WCHAR* file, SETTING_CONTEXT* ctx);
// 1 when the file's "condition" section admits it: groups "ConditionOption<g>_<a>" joined by and, the
// alternatives of a group by or, each an expression of option names with '|', '&' and '!' tested
// against the model's condition rule. 1 also without that rule or section.
int CfgCheckFileConditions(const WCHAR* file, SETTING_CONTEXT* ctx);
// Parses one term of a condition expression: blanks, an optional '!', a name up to a blank, '|', '&'
// or the end (cut to nameChars - 1 characters; *cut := true when it was longer), blanks and a
// following operator. The number of characters consumed; an empty name ends the expression.
DWORD CfgParseConditionTerm(const char* text, char* name, DWORD nameChars, bool* negate, bool* andFollows, bool* cut);
// 1 when the file may be offered while the tint-block interface is on: an "rsr" or "rsd" file (exact
// lower case) whose extension's section does not switch the watermark on. Always 1 with it off.
int CfgCheckFileFeatureKey(const WCHAR* file, SETTING_CONTEXT* ctx);
// 1: every installed file is allowed at this point.
int CfgIsSettingsFileAllowed(const WCHAR* file, SETTING_CONTEXT* ctx);
// With flag 0x40, nothing is added unless the file is enabled and admitted; else the file is added
// to the preset list with its name ("NoName" when empty) and comment, and the string ids of those texts
// in the region's resource library when given (an installed preset's). 1 added (or, with flag 0x40,
// not admitted); 0 when the entry could not be stored, with the cause as the last error.
[[nodiscard]] int CfgAddInstalledPresetEntry(const WCHAR* file, const WCHAR* name, const WCHAR* comment, DWORD flags,
                                             SETTING_CONTEXT* ctx, const WCHAR* nameId = nullptr,
                                             const WCHAR* commentId = nullptr);
// 1 when key "RstVersion" of the printer section is present.
int CfgHasRstVersion(const WCHAR* file, SETTING_CONTEXT* ctx);
// Rewrites `target` from `source` in the current layout: the "condition" and "disable" sections, the
// settings (read with flags | 0x2000 and written with flags) and "Readonly"; the context's settings
// are as before afterwards. The file is made beside `target` and renamed into place once whole, so a
// conversion cut short leaves `target` as it was. record: the source record the converted section gets, in
// the same replacement (none: the section keeps the one the target had). 1 converted; 0 with the cause as
// the last error when the source does not exist or the file could not be made or put into place.
[[nodiscard]] int CfgConvertSettingsFile(const WCHAR* target, const WCHAR* source, DWORD flags, SETTING_CONTEXT* ctx,
                                         const CFG_SOURCE_RECORD* record = nullptr);
