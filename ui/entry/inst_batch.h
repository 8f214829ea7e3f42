// The batch installation file: the instructions an administrator leaves for the set-up of printers.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// 1 when the printer data records a finished batch install ("BatchInstallDone" non-zero).
int InstIsBatchInstallDone(HANDLE printer);
// 1 when batch instructions for the printer wait in the batch file.
int InstBatchSectionPending(HANDLE printer);
// 1 when the batch file has a non-empty section for the printer name / for the context's printer.
int InstPrinterHasBatchSection(const WCHAR* printerName);
int InstContextHasBatchSection(SETTING_CONTEXT* ctx);
// 1 when the printer's model INI has a non-empty section of that name.
int InstModelIniHasBatchSection(const WCHAR* section, HANDLE printer);
// The data folders named by the model INI and by the batch file. 1 (0 on allocation failure).
[[nodiscard]] int InstApplyModelDataDirectory(HANDLE printer, const WCHAR* section, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstApplyBatchDataDirectory(HANDLE printer, const WCHAR* section);
// Applies the batch instructions; non-zero when there were some.
[[nodiscard]] int InstApplyBatchInstructions(SETTING_CONTEXT* ctx);
// 1 when the section holds no instruction key (0 for no section).
int InstIsBatchSectionEmpty(const WCHAR* iniPath, const WCHAR* section);
// 1 when the key reads as a number other than 0 and 32767 (0 for no section).
int InstIniKeyIsSet(const WCHAR* iniPath, const WCHAR* section, const WCHAR* key);
// InstMarkBatchInstallDone, and with printerData also the printer-data value "BatchInstallDone". 1; 0
// when a write failed (the last error says why).
[[nodiscard]] int InstRecordBatchInstallDone(const WCHAR* iniPath, const WCHAR* section, DWORD value, int printerData,
                                             SETTING_CONTEXT* ctx);
// The instructions of one kind, each key deleted once read: the user code (changed: 1 when it was set
// or cleared), the identifiers and authentication settings (1 when any key was present), the spool
// folder, the data folders. 1 unless noted. An instruction that could not be carried out keeps its key,
// for the next set-up; a key that cannot be deleted is carried out again then.
[[nodiscard]] int InstApplyBatchUserCode(const WCHAR* iniPath, const WCHAR* section, int* changed,
                                         SETTING_CONTEXT* ctx);
int InstApplyBatchUserIds(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstApplySpoolDirectory(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx);
[[nodiscard]] int InstApplyDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* iniPath);
// "DefaultRst" of the printer's batch section into dst (260 characters): 1, 0 when there is none.
int InstGetBatchDefaultRst(WCHAR* dst, SETTING_CONTEXT* ctx);
// Writes "BatchInstallDone" as a decimal number into a section of an INI file. 1; 0 when the write failed.
[[nodiscard]] int InstMarkBatchInstallDone(const WCHAR* iniPath, const WCHAR* section, DWORD value);
// The batch file's path (the system folder and "ZARN.ini") into dst of `capacity` characters; none and
// nothing written for a null dst, a capacity below 260 or a path that does not fit.
WCHAR* InstGetBatchIniPathTo(WCHAR* dst, DWORD capacity);
// 1 when key "DrvInstSet" of the section reads as a number other than 0 and 32767 (0 for no section).
int InstHasDrvInstSet(const WCHAR* iniPath, const WCHAR* section);
// Writes "DrvInstSet" as a decimal number into the section. 1; 0 when the write failed.
[[nodiscard]] int InstMarkDrvInstSet(const WCHAR* iniPath, const WCHAR* section, DWORD value);
