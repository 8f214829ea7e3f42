// Undo of the whole settings store (eight deep), and the copy of the dictionary's run-time rows.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct ITEM_DICTIONARY;

// The property sheets nest their snapshots: the sheet's own, a page's sub-dialog, the file dialog it
// opens and that dialog's trial loads, with room to spare. Nothing stored depends on the depth.
constexpr DWORD STG_UNDO_DEPTH = 8;
// Index of the current change word in CONTEXT_WORK_AREA::changeWords (the ones before it travel with
// the snapshots).
constexpr DWORD STG_CHANGE_WORD_CURRENT = STG_UNDO_DEPTH;

// Saves the store and its change word as the newest snapshot and broadcasts module event 26.
// 1 pushed; 0 when STG_UNDO_DEPTH snapshots are held already or the context has no store (nothing changes).
int StgPushUndo(SETTING_CONTEXT* ctx);
// Marks CONTEXT_WORK_AREA::fontSubstDepth as holding a kept font substitution table (the low bits:
// the undo depth when it was kept).
constexpr DWORD STG_FONT_TABLE_KEPT = 0x80000000u;
// Drops the newest snapshot; with restore != 0 it first becomes the store again (change word back,
// store-modified flag and every row's change state cleared, module event 27). A font substitution table
// kept under this snapshot comes back in place of the edited one on restore, and is freed without
// restore. 1 popped; 0 when
// nothing was pushed (nothing changes).
int StgPopUndo(SETTING_CONTEXT* ctx, int restore);
// The store becomes the measure of "changed since the preset" (StgIsValueAsAtPresetBase): called when a
// preset has been chosen and its settings loaded. It holds while the snapshot level it was taken at
// stands; a restore of that level drops it, a pop that keeps the changes hands it to the level below.
// 1 taken; 0 without a snapshot (nothing to measure against) or memory (the oldest snapshot stays the measure).
int StgTakePresetBase(SETTING_CONTEXT* ctx);
// A copy of the context's dictionary rows with their run-time fields, owned by the caller until
// StgRestoreDictionary; none when no memory (a header without rows when only the rows failed).
ITEM_DICTIONARY* StgSaveDictionary(SETTING_CONTEXT* ctx);
// Copies the saved rows back (when the copy has the dictionary's rows) and frees the copy.
void StgRestoreDictionary(SETTING_CONTEXT* ctx, ITEM_DICTIONARY* copy);
