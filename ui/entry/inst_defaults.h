// Install defaults and the model database.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
class CfgIniWrites;

// Rewrites the model database when it no longer matches the installed files. 1 (also with no paths or
// model name: nothing to write); 0 when the rewrite failed (the last error says why).
[[nodiscard]] int InstCheckModelDatabase(SETTING_CONTEXT* ctx);
// Runs the programs of section "Expand File".
void InstRunExpandPrograms(SETTING_CONTEXT* ctx);
// Takes the install defaults over into the settings, and records what it took for the next import (the
// defaults it computed, or the mark that those handed over are taken) in one replacement of the file.
// 1 (also with nothing to take); 0 when the record could not be written (the last error says why): the
// settings have taken the defaults all the same.
[[nodiscard]] int InstImportInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx);
// Writes the model database. 1 (also with no paths or model name: nothing to write); 0 when a write
// failed (the last error says why).
[[nodiscard]] int InstWriteModelDatabase(SETTING_CONTEXT* ctx);
// Writes the current settings back as the printer's install defaults (after a rename). 1 (also with
// nothing to write); 0 when the file could not be written.
[[nodiscard]] int InstWriteInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx);
// Takes the install defaults the printer's section holds ("ZarnInstDone" 0 and "DispLang" present) into
// the work area and marks them taken ("ZarnInstDone" 1): into `mark` when given, for its caller to write
// with its own, else at once. 1 when taken, else 0.
int InstReadInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx, CfgIniWrites* mark = nullptr);
// Fills the work area's display language, paper, unit and country number from the user's locale. 1.
int InstComputeLocaleDefaults(void* ignored, SETTING_CONTEXT* ctx);
