// Chapters and special-page trays: the page-text parser of the chapter dialog, the chapter tray slots,
// the default-tray combos and the drawn chapter grid.
#pragma once
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "settings/feature_modules.h"

// Entries of one Add: page numbers (zero-filled after the last, one more for the end mark) and a range
// text per entry.
constexpr int FM_CHAPTER_PAGE_LIST = 512;
constexpr int FM_CHAPTER_PAGE_TEXT = 513;  // characters of the page field's text, terminator included
constexpr DWORD FM_CHAPTER_LAST_PAGE = 30000;
typedef WCHAR FM_CHAPTER_RANGE[STG_CHAPTER_RANGE_CHARS];

// The raw value of wdmChapterNum.
DWORD FmChapterCount(SETTING_CONTEXT* ctx);
// The chapter tray slots from the rows: the n-th distinct tray of the kind-0 rows goes to the n-th slot
// (eight at most); wdmChapterTrayNum := the slots given.
void FmAssignChapterTraySlots(SETTING_CONTEXT* ctx);
// Fills a special page's tray combo from its rule node, marking the option of the device's default tray
// (`defaultSetting`, when rdmBidiFunc has `deviceBit`) with `markString`; then selects its value. 1.
int FmFillDefaultTrayCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WORD defaultSetting,
                           DWORD deviceBit, WORD markString);
// 0 when `dialog` is a special page's dialog (cover, mark paper, back cover, reverse cover, chapters) whose
// tray combo lists nothing on this printer now: hidden by its rules, not a choice of trays, or offering
// only trays the printer lacks; the pages would have no tray to come from. The chapter dialog is 0 as well
// while the driver INI allows no chapter row. 1 for any other dialog.
int FmOffersSpecialPageTray(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog);
// 1 for the dialog of one special page, whose choice is the tray its pages come from (the cover, the mark
// paper, the back cover, the reverse cover); 0 for any other dialog, the chapters' among them.
int FmIsSpecialPageDialog(WORD dialogId);
// 1 when the text holds only digits, "," and "-" (an empty text too).
int FmIsChapterPageTextAllowed(const WCHAR* text);
// 0 when the page text holds only digits, "," and "-"; else a warning (owned by `dialog`), the focus to
// the page field and 1.
int FmCheckChapterPageText(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, const WCHAR* text);
// Parses a checked page text into `pages` and `ranges` (FM_CHAPTER_PAGE_LIST entries each): the entries
// added, or -1 after a warning (malformed or empty text 10073, too many entries 10065).
int FmParseChapterPageText(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, DWORD* pages, const WCHAR* text,
                           FM_CHAPTER_RANGE* ranges);
// The parse without a context: kind 3 makes one entry per range, any other kind one per page; ranges may
// bring the list to `limit` entries (at most FM_CHAPTER_PAGE_LIST). The entries added, or -1 with the
// refusal's message id in *refusal.
int FmParseChapterPageList(const WCHAR* text, BYTE kind, DWORD limit, DWORD* pages, FM_CHAPTER_RANGE* ranges,
                           DWORD* refusal);
// 1 when `page` is not among the list's entries before its first 0.
int FmIsNewPage(const DWORD* pages, DWORD page);
// Sorts the first `count` entries by page (their range texts with them) and zero-fills the rest of
// the list.
void FmSortChapterPages(SETTING_CONTEXT* ctx, DWORD* pages, int count, FM_CHAPTER_RANGE* ranges);
// Draws one row of the chapter grid (lists 2800 and 2813). 0.
int FmDrawChapterRow(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT_PTR wParam,
                     const DRAWITEMSTRUCT* item);
