// Administrator lock data and custom media kept in printer data.
#pragma once
#include <cstddef>

#include "kvplat/types.h"

struct SETTING_CONTEXT;

// One record of "CustomMediaData" (little-endian): the slot's quotient and name character set
// settings and its name as zero-terminated ANSI text.
struct CUSTOM_MEDIA_REC {
  DWORD quotient;
  DWORD charSet;
  char name[260];
};
static_assert(sizeof(CUSTOM_MEDIA_REC) == 268 && offsetof(CUSTOM_MEDIA_REC, charSet) == 4 &&
              offsetof(CUSTOM_MEDIA_REC, name) == 8);

// The administrator's default store ("LockDefaultData") from / into printer data, through the
// context's default-settings copy. 1 done; 0 failed or no default copy.
int CfgLoadLockDefaultData(HANDLE printer, SETTING_CONTEXT* ctx);
[[nodiscard]] int CfgSaveLockDefaultData(HANDLE printer, SETTING_CONTEXT* ctx);
// What CfgSaveLockData stores: the default store, the value of each active lock (its setting's raw value),
// the packed lock bits (CfgComposeLockBits), and the note of what is still to follow the lock data
// ("LockEntriesPending", the context's locks and values as StgComposeLockOverlay gives them): the locks
// the preset and quality entry files are to take (CFG_LOCK_ENTRIES), and the driver INI's default
// section with the stamps' locked copies (CFG_LOCK_SECTIONS), which CfgFinishLockEntries then writes.
constexpr DWORD CFG_LOCK_DEFAULT = 1;
constexpr DWORD CFG_LOCK_VALUES = 2;
constexpr DWORD CFG_LOCK_ENTRIES = 4;
constexpr DWORD CFG_LOCK_BITS = 8;
constexpr DWORD CFG_LOCK_SECTIONS = 16;
// Stores what `what` names in one replacement of the printer's data. 1 stored; 0 failed (the last error
// says why: ERROR_DISK_FULL, ...) or, for CFG_LOCK_DEFAULT, no default copy.
[[nodiscard]] int CfgSaveLockData(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what);
// Writes what the lock data's notes say is still to follow it, and then takes the notes out of the lock
// data, unless another apply replaced them meanwhile: the default section and the stamps' locked copies
// as the apply composed them ("LockSectionsPending"; one replacement of the driver INI), then the locks of
// the entry files (StgApplyLockOverlay). The lock data, its bits and the note are stored first, in one
// replacement: that write decides whether the next reader finds the old locks or the new ones. An apply
// ended after it leaves the note, and the next open of the printer's settings finishes the apply, so no
// reader keeps a mix of old and new.
// 1 when every store the note names holds what it says (also when there was nothing to write, and when
// only the note could not be taken out: the next open finds nothing to write and takes it out); 0 when a
// file could not be written (the last error says why) and the note stays.
[[nodiscard]] int CfgFinishLockEntries(HANDLE printer, SETTING_CONTEXT* ctx);
// The whole store of an apply's locks. With `what` (flags as CfgSaveLockData takes them): the lock data
// with the note of what follows it (CfgSaveLockData), then what the note names (CfgFinishLockEntries),
// the note taken out at the end. Without (the lock data is a server's): the driver INI's part
// (CfgStoreLockSections), then with `entries` the locks of the preset and quality entry files. The stores
// each take one replacement; a failed write at any of them puts every store made before it back as it
// was (the driver INI, the entry files, then the lock data), so a failure leaves every lock as before.
// 1 stored; 0 not, the last error saying why (ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_TIMEOUT, ...).
[[nodiscard]] int CfgStoreLocks(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what, bool entries);
// The driver INI's part of the locks, from the context's store, in one replacement of the driver INI:
// with the document defaults locked, the default section ("<printer>.DefaultSection", the store) and the
// locked copy of every stamp (composed from the stamp as stored); otherwise no locked copies (the default
// section stays as it was). 1 stored; 0 not (the last error says why).
[[nodiscard]] int CfgStoreLockSections(SETTING_CONTEXT* ctx);
// The stamps' locked copies alone: composed from every stamp as stored (`keep`), or none, in one
// replacement of the driver INI. 1 stored; 0 not (the last error says why).
[[nodiscard]] int CfgStoreStampLocks(SETTING_CONTEXT* ctx, bool keep);
// Custom media records ("CustomMediaDataNum" u16, "CustomMediaData" wdmCustomMediaMaxNum records) from /
// into printer data; at most 16 slots. Load: 1 loaded; 0 nothing loaded (the slots are left reset),
// also for a stored count above the slots or beyond the records stored. Save: 1 written, 0 failed.
int CfgLoadCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx);
[[nodiscard]] int CfgSaveCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx);
// wdmCustomMediaDataNum := wdmCustomMediaMaxNum; every slot: quotient 1, empty name, character set 0.
void CfgResetCustomMedia(SETTING_CONTEXT* ctx);
// Reads the printer-data value of each active administrator lock into the locked settings and applies
// the locks again. 1 applied, 0 when a value of an active lock was missing or unreadable.
int CfgLoadLockData(HANDLE printer, SETTING_CONTEXT* ctx);
// 1 when every setting of an active administrator lock holds the value the lock keeps in printer data;
// 0 when one holds another, or a value of an active lock cannot be read.
int CfgLockedValuesHeld(HANDLE printer, SETTING_CONTEXT* ctx);
