// The printer's keys of the driver INI and the copies of its lists.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
class CfgIniWrites;

// Saves the device settings of a local printer and refreshes its INI keys and list copies. 1; 0 when
// the device settings or the keys could not be written (the last error says why): the caller must not
// take the refresh as done, so that a later run makes it again.
[[nodiscard]] int InstRefreshPrinterLists(HANDLE printer, SETTING_CONTEXT* ctx);
// Writes the printer's keys of the driver INI in one replacement (mode 0 set-up, 2 refresh: then the
// device settings of classes 3 and 1 are saved after them). 1; 0 when a path or name is missing, or a
// write failed (the last error says why).
[[nodiscard]] int InstWriteDriverIniKeys(SETTING_CONTEXT* ctx, int mode, const WCHAR* value);
// Repairs the custom sizes and stamps of the printer's driver INI from the model's: a slot that lacks a
// key takes the model's slot; when a stamp lacks a key (or there is none), every stamp is composed again
// over the model's of its number and the model's beyond them added. Both lists in one replacement, or
// neither. 1; 0 when a path or name is missing or a repair could not be stored (the last error says why).
[[nodiscard]] int InstRepairListEntries(SETTING_CONTEXT* ctx);
// InstWriteDriverIniKeys mode 2.
[[nodiscard]] int InstRefreshDriverIniKeys(SETTING_CONTEXT* ctx);
// "DrvDefJobMergePath" and "DrvDefPreviewPath" of the per-user driver INI pointed at the per-user data
// folder, in one replacement. 1 when the path and the printer name could be had and the file written.
[[nodiscard]] int InstWriteUserJobPaths(HANDLE printer);
// The list sections (custom sizes, stamps) of the source brought into a target that is not current:
// a target without a list takes the source's whole; one with entries keeps them all and gets only the
// source's entries it lacks (custom-size slots it holds no section for, stamps of another kind or name),
// both lists in one replacement, or neither (the colour-matching profiles follow on their own). 1, 0 when
// a buffer, the printer name or the region section is missing or the lists could not be stored (the last
// error says why).
[[nodiscard]] int InstCopyListSections(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx);
// The same whether the target is current or not (the remote list copy). 1, 0 as above.
[[nodiscard]] int InstCopyListSectionsAlways(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx);
// "RstVersion" of the region section copied (written even when empty). 1, 0 without region section or
// when it could not be written or collected.
// With `into`, the write is collected there for the caller to make.
[[nodiscard]] int InstCopyRstVersion(const WCHAR* target, const WCHAR* source, SETTING_CONTEXT* ctx,
                                     CfgIniWrites* into = nullptr);
// The model's default custom sizes copied into the target, then the model INI marked. 1, 0 without
// defaults file or region section, -1 when the sizes could not be stored (the last error says why).
// `pending`: writes of the target collected before, made in the same replacement as the sizes and before
// the mark; the caller makes those an answer 0 left, and none after -1 (they go with the sizes or not).
[[nodiscard]] int InstCopyDefaultFreeSizes(const WCHAR* target, const WCHAR* modelIni, SETTING_CONTEXT* ctx,
                                           CfgIniWrites* pending = nullptr);
// "KAVROINFO" of section "PrinterInformation" copied (written even when empty). 1; 0 when it could not
// be written or collected. With `into`, as above.
[[nodiscard]] int InstCopyPrinterInformation(const WCHAR* ignored, const WCHAR* target, const WCHAR* source,
                                             CfgIniWrites* into = nullptr);
