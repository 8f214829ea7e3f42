// Font substitution: the printer-font lists and the table that maps outline faces to printer fonts.
#pragma once
#include "features/fm_modules.h"
#include "kvplat/paint.h"

// Device fonts plus option fonts.
int FmCountPrinterFonts(SETTING_CONTEXT* ctx);
// The name of printer font n (device list first) into `out` (33 characters); empty beyond both lists.
void FmPrinterFontName(SETTING_CONTEXT* ctx, int n, WCHAR* out);
// The printer font the table gives the face (first row, case-sensitive) into `out` (33 characters);
// the default printer font (font 0) without a table or row.
void FmFindFontSubstitute(SETTING_CONTEXT* ctx, const WCHAR* face, WCHAR* out);
// Replaces the table: the table in force when the edit began is kept aside for the undo once; rows
// NULL reloads the stored table (its answer), otherwise the store takes `count` rows (ownership passes).
int FmSetFontSubstTable(SETTING_CONTEXT* ctx, DWORD count, void* rows);

// Characters of a row of the table list: the face padded to 31, " > ", the printer font (32 with its
// end) from character 34.
constexpr int FM_SUBST_FONT_AT = 34;
constexpr int FM_SUBST_ROW_CHARS = FM_SUBST_FONT_AT + 33;
// The enumeration callback's context: the control that takes the families (the table list 2385, or a
// font combo) and the row buffer (FM_SUBST_ROW_CHARS) of the table list.
struct FM_FONT_ENUM {
  SETTING_CONTEXT* ctx;
  CONTROL_DESC* control;
  WCHAR* line;
};
// Font-family callback (data: FM_FONT_ENUM*): outline families whose face does not begin with '@'
// become a row of the table list or an entry of a combo (item data: its position). Always 1.
int FmFontEnumProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);
// Every font family of the screen into the control through FmFontEnumProc.
void FmEnumScreenFonts(SETTING_CONTEXT* ctx, CONTROL_DESC* control);
// A new table from the rows of the table list (window `list`), leaving out the rows on the default
// printer font; nothing when the list's row count cannot be read.
void FmRebuildFontSubstTable(SETTING_CONTEXT* ctx, HWND list);
// The two lists of the font substitution dialogs 1009 and 4004: 1 handled, 0 not.
int FmFontSubstControls(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                        UINT_PTR wParam, LONG_PTR lParam);
