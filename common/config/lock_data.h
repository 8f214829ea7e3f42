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
int CfgSaveLockDefaultData(HANDLE printer, SETTING_CONTEXT* ctx);
// What CfgSaveLockData stores: the default store, the value of each active lock (its setting's raw value),
// and the locks the preset and quality entry files are to take ("LockEntriesPending", the context's
// locks and values as StgComposeLockOverlay gives them), which CfgFinishLockEntries then writes.
constexpr DWORD CFG_LOCK_DEFAULT = 1;
constexpr DWORD CFG_LOCK_VALUES = 2;
constexpr DWORD CFG_LOCK_ENTRIES = 4;
// Stores what `what` names in one replacement of the printer's data. 1 stored; 0 failed (the last error
// says why: ERROR_DISK_FULL, ...) or, for CFG_LOCK_DEFAULT, no default copy.
int CfgSaveLockData(HANDLE printer, SETTING_CONTEXT* ctx, DWORD what);
// Writes the locks the lock data says the entry files are still to take (StgApplyLockOverlay) and then
// takes that note out of the lock data, unless another apply replaced it meanwhile. The locks are stored
// before the entry files are written, so an apply ended between two files leaves the note: the next open
// of the printer's settings finishes the apply, and no reader keeps a mix of old and new entries.
// 1 when the entry files hold the locks (also when there was nothing to write, and when only the note
// could not be taken out: the next open finds nothing to write and takes it out); 0 when a file could not
// be written (the last error says why) and the note stays.
int CfgFinishLockEntries(HANDLE printer, SETTING_CONTEXT* ctx);
// Custom media records ("CustomMediaDataNum" u16, "CustomMediaData" wdmCustomMediaMaxNum records) from /
// into printer data; at most 16 slots. Load: 1 loaded; 0 nothing loaded (the slots are left reset),
// also for a stored count above the slots or beyond the records stored. Save: 1 written, 0 failed.
int CfgLoadCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx);
int CfgSaveCustomMedia(HANDLE printer, SETTING_CONTEXT* ctx);
// wdmCustomMediaDataNum := wdmCustomMediaMaxNum; every slot: quotient 1, empty name, character set 0.
void CfgResetCustomMedia(SETTING_CONTEXT* ctx);
// Reads the printer-data value of each active administrator lock into the locked settings and applies
// the locks again. 1 applied, 0 when a value of an active lock was missing or unreadable.
int CfgLoadLockData(HANDLE printer, SETTING_CONTEXT* ctx);
// 1 when every setting of an active administrator lock holds the value the lock keeps in printer data;
// 0 when one holds another, or a value of an active lock cannot be read.
int CfgLockedValuesHeld(HANDLE printer, SETTING_CONTEXT* ctx);
