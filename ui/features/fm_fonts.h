// Font substitution: the printer-font lists and the table that maps outline faces to printer fonts.
#pragma once
#include "features/fm_modules.h"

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
