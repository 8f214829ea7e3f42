// The settings context: one printer's settings model (dictionary copy, dialog table copy, model
// constants, settings store, compiled image, work area), its creation and release, the two caches of
// released contexts and the locks that guard them.
#pragma once
#include <cstdint>

#include "config/free_size.h"
#include "kvplat/kept.h"
#include "kvplat/types.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/undo.h"

struct COMPILED_IMAGE;
struct MODULE_VECTOR;
struct API_STATE;
struct _PRINTER_INFO_2W;

// The settings store: DEVMODE (public 220 + private 1016), device block 5264, work block 3580.
struct SETTING_STORE {
  BYTE bytes[10080];
};
static_assert(sizeof(SETTING_STORE) == 10080);

// Full references to the three font lists of a store. The store's own 4-byte slots only mark whether
// a list is present; the lists belong to the context (see StgGetFontList).
struct STORE_FONT_LISTS {
  void* deviceFont;  // rdmDeviceFont 10007
  void* optionFont;  // rdmOptionFont 10009
  void* fontTable;   // rdmFontTable 10005
};

// What the property sheets keep in a context. The run-time part (from the sheet callback to the
// paint DC) belongs to one sheet and is cleared when a sheet starts; the prepared part (cursors,
// brushes, the controls' extra-data copies) lives as long as the context.
typedef LONG_PTR (*SHEET_CALLBACK)(HANDLE sheet, UINT function, LONG_PTR lParam1, LONG_PTR lParam2);
// The off-screen composition of a control's pictures and the colour state of its painters.
struct SHEET_PICTURE {
  DWORD armed;           // 1 while a composition is open
  DWORD stretch;         // 1: the buffer holds a picture at its own size, stretched when shown
  void* bufferDc;        // none until the first picture is drawn
  void* bufferPrevious;  // the bitmap the buffer context held before
  void* overlay;         // a bitmap drawn (and released) by picture id 0
  LONG width;            // the stored size of a stretched picture
  LONG height;
  LONG balance[6];       // luminance, contrast, chroma, red, green, blue shifts; 50 neutral
  DWORD background;      // the colour transparent parts receive
  DWORD ready;           // 1 once the balance and background hold their resting values
  DWORD adjusted;        // 1: the next composed picture goes through the colour-balance painter
};

struct SHEET_WORK {
  SHEET_CALLBACK callback;  // the service's add-page callback and its sheet handle (set at INIT)
  HANDLE handle;
  WORD kind;                // 1 document sheet, 2 device sheet
  WORD firstDialogId;       // first dialog initialised in this context
  WORD lastCommandId;       // low word of the last WM_COMMAND
  WORD captionId;           // caption string of the button being painted
  DWORD inApply;            // 1 while PSN_APPLY runs
  DWORD pageInitialising;   // 1 from a page's WM_INITDIALOG until it is fitted and shown
  DWORD layoutGuard;        // 1 while a page is laid out
  DWORD locksChanged;       // set by the lock dialogs, consumed by the device sheet's apply
  DWORD mayChange;          // the user may change the device settings
  DWORD applied;            // the sheet's apply ran (read at DESTROY)
  DWORD committedByApply;   // the device settings were committed by an apply
  DWORD deviceQueryResults; // document sheets: the device query's results are taken over
  SETTING_STORE* trayCopy;  // document sheets: the store before the device trays were taken over
  DWORD resolveGuard;       // a resolving dialog runs for resolveNode
  void* resolveNode;
  void* paintDc;            // the paint DC nested painters share, none outside a paint
  // Prepared once per context.
  void* cursors[2];         // information-mark cursors 8000 and 8001
  void* savedCursor;
  void* brushes[2];         // button face and white
  DWORD faceColour;
  WORD sampleExtra[9];      // the colour-balance sample's extra data, in setting ids
  WORD previewExtra[15];    // the preview's extra data, in setting ids
  // The alert of a unit edit waiting for its box (message 0x8001): the control, the value it had before
  // the change (when the change stored one) and the preset number before it, so that the answer decides.
  const void* deferredAlert;
  void* deferredControl;
  DWORD deferredOld;
  DWORD deferredStored;
  WORD deferredPreset;
  // Sub-dialogs and the hint.
  DWORD subDialogResult;    // the button a file dialog's user confirmed (5001-5003), else 0
  WORD hintControlId;       // owner control and position key of the hint that exists or is pending
  LONG hintKey;
  void* focusedMark;        // the information mark to outline (one per context), none when none
  SHEET_PICTURE picture;    // the composition of the picture being painted
  // The last file dialog's result as the system dialog gave it (for several names: the folder, a blank
  // and the names) and the offset of its first file name.
  WCHAR fileDialogPath[1025];
  WORD fileNameOffset;
};

// What a context was made from (defined with the caches): the record of everything its making read
// through the platform, and what it took from memory instead. A context released to a cache is taken again
// only while that record stands: whatever anyone changed since is read by a new context.
struct STG_CONTEXT_SOURCES;

// Working state of one context, zero-filled at creation. Fields are in a fixed order; the ones marked
// reserved belong to the subsystems named and are only zeroed here.
struct CFG_DEVICE_CACHE;

// The presets one list (the control `controlId`: the maintenance dialog's list, the document sheet's
// preset list or one of its preset combos) showed, noted in the reading that filled its rows: row n showed
// entry n, whose identity was ids[n] then (0 past the rows shown, for a row not stored, or for an entry
// known by its place alone). Each list keeps its own, so that a choice or change from a row names the
// preset the user saw in that row, whatever another list read since. controlId 0: a slot no list holds.
constexpr int STG_PRESET_LISTS = 12;
struct STG_SHOWN_PRESETS {
  WORD controlId;
  DWORD ids[16];
};

struct CONTEXT_WORK_AREA {
  WCHAR iniPath[260];                // 1 driver INI path
  DWORD iniPathKept;                 //   1 while a path named by the job (escape) replaces the computed one
  SETTING_STORE* undo[STG_UNDO_DEPTH];  // 2 undo snapshots (slot 0 newest), made at the first push
  DWORD undoDepth;                   //   snapshots pushed and not yet popped (0 to STG_UNDO_DEPTH)
  DWORD docPropMode;                 // 3 document-properties mode (fMode)
  void* sheetRefs[2];                // 4 reserved: property sheets
  WORD evalStackTop;                 // 5 rule evaluator stack
  void* evalStack;
  DWORD dialogAccepted;              // 6
  DWORD storeModified;               // 7
  HANDLE hintWindow;                 // 8 hint pop-up of the sheets: its window, the id of the control
  WORD captureControlId;             //   that holds the mouse capture, the pending timer and the
  UINT_PTR hintTimer;                //   window under the hint
  HANDLE hintTarget;
  WORD buildMode;                    // 9 low byte of the creation flags
  WORD sheetWord;                    // 10 reserved: property sheets
  WCHAR regionCode[32];              // 11
  WCHAR driverName[32];              // 12
  WCHAR modelName[33];               // 13
  WCHAR textBuffer[1025];            // 14
  WCHAR printerName[261];            // 15 key of the context caches
  WCHAR sectionName[330];            // 16
  DWORD uiState0;                    // 17 reserved: sheets and feature dialogs
  void* uiRefs[4];
  DWORD uiState1;
  DWORD changeWords[STG_UNDO_DEPTH + 1];  // 18 one per undo snapshot, then the current one
  SHEET_WORK sheet;                  // 19 property sheets
  DWORD fontSubstCount;              // 20 font-substitution module
  void* fontSubstRef;
  DWORD lastError;                   // 21
  WCHAR modelIniPath[261];           // 22
  WCHAR driverDir[261];
  WCHAR path3[261];
  WCHAR path4[261];
  DWORD mergeMode;                   // 23 INTAKE_MODE of the last merge
  DWORD entryState;                  // 24 reserved: entry points and sheets
  WORD entryWord;
  ITEM_DESC* rowCache[128];          // 25 rows the computed flags read most (113 in use)
  void* sheetRefs2[2];               // 26 reserved: sheets, then entry points
  BYTE entryBytes[2];
  void* entryRef;
  WORD countryClass[3];              // 27
  BYTE reserved28[64];               // 28 reserved: subsystems 5 to 7
  SETTING_STORE* savedCopy;          // 29
  alignas(8) BYTE jobControl[256];   // 30 job-control binding (zeroed at creation)
  API_STATE* apiState;               // 31 driver-API state
  DWORD reserved31[2];
  void* chapterRows;                 // 32 chapter module
  DWORD chapterDeviceLoaded;
  BYTE reserved32[64];               //    reserved: graphics and feature dialogs
  DWORD chapterCountKept;            // 33
  DWORD useSharedLock;               // 34 1 unless created with 0x100
  DWORD adminCheck;                  // 35 1 unless created with 0x200
  DWORD kind;                        // 36 creation kind after adjustment
  MODULE_VECTOR* modules;            // 37 feature-module vector
  void* deviceReadBuffer;            // 38
  WORD publicMergeWord;              // 39
  BYTE moduleState[64];
  SETTING_STORE* defaultCopy;        // 40 default-settings copy ("LockDefaultData")
  BYTE reserved41[64];               // 41 reserved: subsystems 4 to 7
  DWORD plugInInstalled;
  DWORD plugInPathKnown;
  DWORD capabilityMask;              // 42
  void* asideMediaTypes;             // 43
  BYTE reserved44;                   // 44
  DWORD printerLocation;             // 45 0 unknown, 1 remote, 2 local
  DWORD printerAttributes;
  DWORD attributesKnown;
  // Owned font lists of the current store and of the saved copy (their slots only mark presence).
  STORE_FONT_LISTS currentLists;
  STORE_FONT_LISTS savedLists;
  // Custom paper slots (ten user sizes, then codes 256 and 448) and the preset snapshots of entries
  // 0-15 with their sizes in bytes.
  FREE_SIZE_SLOT freeSizeSlots[12];
  void* presetSnapshots[16];
  DWORD presetSnapshotBytes[16];
  int freeSizeCurrent;               // the custom-size entry (0-9) the list dialog edits
  FREE_SIZE_SLOT freeSizeSlotsStored[10];  // the user slots as last read from or written to the INI
  DWORD freeSizeSerials[10];               // and their identities then (0: a slot holding none)
  DWORD fontSubstDepth;              // undo depth at which the kept font table (fontSubstRef) was taken
  // The store as it stood when a preset was last chosen in the sheet, and the undo depth it was taken
  // at (0: none, the oldest snapshot stands in). Made at the first choice; freed with the context.
  SETTING_STORE* presetBase;
  DWORD presetBaseDepth;
  // The class loads kept for this context by its owner (a driver-API connection), none when it keeps
  // none; owned and freed by that owner.
  CFG_DEVICE_CACHE* deviceCache;
  // The setting a settings-file read refused (CFG_FILE_VALUE_REFUSED), as "key=value" the file holds it.
  WCHAR refusedSetting[300];
  // The identities of the presets as each list that shows them last showed them (STG_SHOWN_PRESETS), and
  // of the stamps as the sheets' lists last showed them (row n: entry n as read then; 0 past the rows
  // shown or for a row not stored), so that a change names the entry the user chose.
  STG_SHOWN_PRESETS shownPresets[STG_PRESET_LISTS];
  DWORD shownStamps[32];
  // The same of the eight user quality entries the store dialog showed, and of the colour-matching
  // profiles the profile lists showed.
  DWORD shownQualities[8];
  DWORD shownProfiles[64];
  // The names the store dialog draws in its rows, noted with shownQualities in the same reading of the
  // list (empty for a row not stored).
  WCHAR shownQualityNames[8][261];
  // 1 while the print-quality page's "Save..." has the store dialog open: that dialog's OK stores into
  // the row chosen (opened any other way, its OK stores nothing).
  DWORD qualitySaveOpen;
  // The identities of the custom sizes a settings file read names (its output size, its source size;
  // 0: the file names none), and the lists a read found too full to take what the file names
  // (CFG_FULL_* bits of config/settings_file.h).
  DWORD fileSizeSerials[2];
  DWORD fullLists;
  // What the context was made from (above); none when its making cannot be kept (it changed something,
  // started a program, or the record could not be held), and such a context is never taken again. Owned.
  STG_CONTEXT_SOURCES* sources;
  // 1 once a row's change state may have been written since the making was kept or last given back: a
  // context taken again for a new document gives the rows' states back only then, since looking at every
  // row of the table is most of that road's cost. Every writer of the states notes it
  // (StgNoteChangeStatesWritten, StgSetChangeState).
  DWORD changeStatesWritten;
};

// One printer's settings model. Fields in this order; references are full machine-width.
// A context's reference to its dialog table. The table (a third of a context's memory) is copied from
// the template's the first time anything reads it through this reference, so contexts that never
// look at a dialog (printing, most capability and interface calls) never hold one. Reading it answers
// none only when the copy cannot be made. Zero-filled it refers to nothing yet.
class CONTEXT_DIALOGS {
 public:
  DIALOG_TABLE* operator->() const { return Get(); }
  operator DIALOG_TABLE*() const { return Get(); }
  CONTEXT_DIALOGS& operator=(DIALOG_TABLE* table) {
    table_ = table;
    return *this;
  }
  // The table if it has been made, without making it.
  DIALOG_TABLE* Made() const { return table_; }

 private:
  DIALOG_TABLE* Get() const;
  mutable DIALOG_TABLE* table_;
};

struct SETTING_CONTEXT {
  HANDLE printer;                  // 1 the creator's printer handle
  HANDLE printer2;                 // 2 second handle
  SHORT dialogInUse;               // 3
  ITEM_DICTIONARY* dictionary;     // 4 own copy
  CONTEXT_DIALOGS dialogs;         // 5 own copy, made on first use
  const ITEM_SYMBOL_TABLE* symbols;       // 6 shared, read-only
  const ENUM_SYMBOL_TABLE* enumSymbols;   // 7
  const ENUM_SYMBOL_TABLE* resourceNames; // 8
  const MESSAGE_TABLE* messages;          // 9
  MODEL_BLOCK* model;              // 10 own copy
  SETTING_STORE* store;            // 11 own; none in a light context
  COMPILED_IMAGE* image;           // 12 shared through the image cache; never freed here
  CONTEXT_WORK_AREA* work;         // 13 own
  HMODULE resourceLib;             // 14 freed at release
  HMODULE pictureLib;              // 15 freed at release
};

// Notes that rows' change states (STG_FLAG_CHANGE_MASK) were written, for a writer that sets them itself.
inline void StgNoteChangeStatesWritten(SETTING_CONTEXT* ctx) {
  if (ctx && ctx->work) ctx->work->changeStatesWritten = 1;
}
// row's change state := state (bits of STG_FLAG_CHANGE_MASK), noted.
inline void StgSetChangeState(SETTING_CONTEXT* ctx, ITEM_DESC* row, uint64_t state) {
  if (!row) return;
  row->flags = (row->flags & ~uint64_t(STG_FLAG_CHANGE_MASK)) | (state & STG_FLAG_CHANGE_MASK);
  StgNoteChangeStatesWritten(ctx);
}

// Creation kinds.
constexpr DWORD STG_KIND_UI = 0x80000000u;
constexpr DWORD STG_KIND_CAPS = 0x1000000u;
constexpr DWORD STG_KIND_DOCPROP = 0x2000000u;
constexpr DWORD STG_KIND_GRAPHICS_IN = 0x10000u;
constexpr DWORD STG_KIND_GRAPHICS = 0x20000000u;
constexpr DWORD STG_KIND_EXC = 0x100000u;
constexpr DWORD STG_KIND_API = 0x200000u;
constexpr DWORD STG_KIND_COMMON_INI = 0x40000u;

// Creation flags.
constexpr WORD STG_CF_BUILD_MASK = 0x00FF;
constexpr WORD STG_CF_NO_LOCK = 0x0100;
constexpr WORD STG_CF_ASSUME_ADMIN = 0x0200;
constexpr WORD STG_CF_RELOAD_DEVICE = 0x0400;
constexpr WORD STG_CF_CACHE_OK = 0x0800;
constexpr WORD STG_CF_ANY_HANDLE = 0x1000;
// With STG_CF_CACHE_OK: a context taken from the cache starts from the printer's settings as a new one
// does, for a creator that begins a document of its own (the device of a print job): the settings the
// context's last creator left (its document's paper, quality and private part) are not taken for the
// printer's.
constexpr WORD STG_CF_NEW_DOCUMENT = 0x2000;

// Release types.
constexpr WORD STG_RELEASE_GENERAL = 0;
constexpr WORD STG_RELEASE_KEEP_LISTS = 1;
constexpr WORD STG_RELEASE_CAPS = 4;
constexpr WORD STG_RELEASE_FREE = 5;

// How long a released context waits in a cache for reuse. A reused context is not reset: it carries what
// its last creator left in it, so it serves only operations run one right after another, and an idle
// process frees what it holds. Whether what it was made from still stands is its record's to say, not
// its age's.
constexpr DWORD STG_CACHE_LIFETIME_MS = 500;

struct CONTEXT_CACHE_SLOT {
  SETTING_CONTEXT* context;
  DWORD tick;
};
struct CONTEXT_CACHE {
  CONTEXT_CACHE_SLOT slots[2];
};

// Creates a context for a printer: StgCreateContextEx with flags 0, sub-kind 0, no printer information.
SETTING_CONTEXT* StgCreateContext(HANDLE printer, HANDLE printer2, void* reserved, DWORD kind);
// Creates a context (or takes a matching one from the caches, while everything its making read stands).
// flags: low byte build mode (0-3 full, 4+ light), STG_CF_* bits. info: the caller's level-2 printer record or none (then read from the
// spooler). Returns none on failure (no memory, no compiled image for a full context).
SETTING_CONTEXT* StgCreateContextEx(HANDLE printer, HANDLE printer2, void* reserved, WORD flags,
                                    DWORD kind, DWORD subKind, const _PRINTER_INFO_2W* info);
// StgReleaseContext with type 0.
void StgFreeContext(SETTING_CONTEXT* ctx);
// Releases a context: types 0 and 4 offer it to the general / capability cache, others free it.
void StgReleaseContext(SETTING_CONTEXT* ctx, WORD type);
// Library steps of a context's life (each library may build its own; the common ones do nothing): the
// language of the context's resources, taken once the region is known; the last step of creating a new
// context; the parts a library keeps beside a context, freed when the context is.
void StgSetContextLanguage(SETTING_CONTEXT* ctx);
void StgFinishContextCreation(SETTING_CONTEXT* ctx);
void StgReleaseLibraryParts(SETTING_CONTEXT* ctx);
// A part a context reads after its making and keeps for its later uses (its custom sizes, its chapter
// limits): while one lives, what the load reads joins the record the context is taken again on, so a
// context from the cache is taken only while that part's reading stands too. A load that changes
// something, or a context whose making no longer stands, leaves the context to be made afresh next time.
class StgContextLoad {
 public:
  explicit StgContextLoad(SETTING_CONTEXT* ctx);
  ~StgContextLoad();
  StgContextLoad(const StgContextLoad&) = delete;
  StgContextLoad& operator=(const StgContextLoad&) = delete;

 private:
  SETTING_CONTEXT* ctx_;
  kvp::Recording reading_;
  bool stood_ = false;
};
// Takes expired contexts (all = 0) or every context (all != 0) out of both caches and frees them.
// Returns how many were taken.
int StgPurgeContextCache(int all);
// The library's static template context.
SETTING_CONTEXT* StgGetTemplateContext();
// Copies the store into the saved copy, giving the copy its own font lists. 1, or 0 without a copy.
int StgKeepStoreCopy(SETTING_CONTEXT* ctx);
// Frees the saved copy's three font lists. 1, or 0 without a work area or saved copy.
int StgFreeStoreCopyLists(SETTING_CONTEXT* ctx);
// The model-list row whose name equals the driver name exactly, or none.
const MODEL_ENTRY* StgFindModelEntry(SETTING_CONTEXT* ctx, const WCHAR* driverName);
// Library attach and detach.
void StgInitLibraryLocks();
void StgFreeLibraryLocks();
// Takes / gives back the global mutex "Global\ZarnMutexTse". Nothing for a context created with
// STG_CF_NO_LOCK. Lock returns 1 when this thread now owns the mutex (or nothing had to be taken),
// 0 when it could not be had, with the last error set to its cause (ERROR_TIMEOUT unless the wait named
// another); the matching unlock then releases nothing.
int StgLockSharedFiles(SETTING_CONTEXT* ctx);
void StgUnlockSharedFiles(SETTING_CONTEXT* ctx);
// Whether this thread holds the shared-files lock now (taken by a context that uses it).
bool StgHoldsSharedFiles();
// Holds the global mutex of the shared files for its lifetime: one step of several reads and writes
// that no other process may interleave. owned() is false when the mutex could not be had, the last error
// then naming why.
class StgSharedFilesHold {
 public:
  explicit StgSharedFilesHold(SETTING_CONTEXT* ctx) : ctx_(ctx), owned_(StgLockSharedFiles(ctx) != 0) {}
  ~StgSharedFilesHold() { StgUnlockSharedFiles(ctx_); }
  StgSharedFilesHold(const StgSharedFilesHold&) = delete;
  StgSharedFilesHold& operator=(const StgSharedFilesHold&) = delete;
  bool owned() const { return owned_; }

 private:
  SETTING_CONTEXT* ctx_;
  bool owned_;
};
// Zero-filled block from the global heap, or none; StgFree frees such a block (nothing for none).
void* StgAllocZero(DWORD bytes);
// A block from the global heap whose bytes the caller fills, or none; StgFree frees it. For a block as
// large as a whole file read into it, which a zero fill would pass over once more for nothing.
void* StgAllocUnfilled(DWORD bytes);
void StgFree(void* block);

// The common-INI (set-up) flag of the calling thread (0 at start): while it is 1, contexts the thread
// creates get STG_KIND_COMMON_INI. Per thread, so a set-up on one thread never reaches another's contexts.
extern thread_local DWORD g_StgCommonIniFlag;
