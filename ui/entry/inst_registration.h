// Registration values: where the driver's files are and what the printer is called, in the printer's
// data, and the few machine-wide values under the maker's registry key.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct STG_DATA_SETTINGS;

// "SPLUserModePrinterDriver" and "DriverIniFileName" (without terminator; TRUE when both were written, a
// missing model name counting as written), then "DriverGRFileName" and "DriverEDFileName".
[[nodiscard]] BOOL InstWriteDriverFileValues(HANDLE printer, SETTING_CONTEXT* ctx);
// The record of the settings the printer's data file governs, as the context's image gives them (a
// STG_DATA_SETTINGS in "DataFileSettings"), made where the printer's settings are made under that file: its
// set-up and its driver's upgrade. TRUE written (or nothing to write: a context without an image); FALSE
// when the write failed.
[[nodiscard]] BOOL InstWriteDataFileSettings(HANDLE printer, SETTING_CONTEXT* ctx);
// *out := that record as the printer keeps it. false when it keeps none (it was set up before the record
// was kept) or one of another layout.
bool InstReadDataFileSettings(HANDLE printer, STG_DATA_SETTINGS* out);
// "DriverGRFileName": 1 when the driver information could be read and the value written.
// "DriverEDFileName": the write's result.
[[nodiscard]] int InstWriteGrFileNameValue(SETTING_CONTEXT* ctx);
[[nodiscard]] int InstWriteEdFileNameValue(SETTING_CONTEXT* ctx);
// "HelpFileName": 1 when the driver information had a help file with a folder in its path and the value
// was written.
[[nodiscard]] int UiWriteHelpFileNameValue(SETTING_CONTEXT* ctx);
// The file-name part of the printer's driver path / help file into `dest` (`capacity` characters). 1
// when the path holds a backslash.
int UiGetDriverPathFileName(HANDLE printer, WCHAR* dest, DWORD capacity, SETTING_CONTEXT* ctx);
int UiGetHelpFileName(HANDLE printer, WCHAR* dest, DWORD capacity, SETTING_CONTEXT* ctx);
// The PrintLog registry values, then (when `writeLogName`) "LogFileName". TRUE unless a value could not
// be written or the log name was asked for and could not be made.
[[nodiscard]] BOOL UiWriteLogFileValues(int writeLogName, SETTING_CONTEXT* ctx);
// "LogFileDirectory" when absent or empty, "MaxLogFileSize" 64 when unreadable. 1; 0 when one could not
// be written (a user who is no administrator).
[[nodiscard]] int UiEnsurePrintLogKeys(SETTING_CONTEXT* ctx);
// "ZARNPrinterName" / "DriverName" from the printer's PRINTER_INFO_2.
[[nodiscard]] BOOL InstWritePrinterNameValue(HANDLE printer);
[[nodiscard]] BOOL InstWriteDriverNameValue(HANDLE printer);
// Reads "ZARNPrinterName" into `buffer` (261 characters; the context's text buffer when null). 1 read.
int InstReadPrinterNameValue(HANDLE printer, WCHAR* buffer, SETTING_CONTEXT* ctx);
int InstReadPrinterNameValueTo(HANDLE printer, WCHAR* buffer);
// A REG_SZ printer-data value of `bytes` bytes. TRUE when all are given and the write succeeded.
[[nodiscard]] BOOL UiSetPrinterDataString(HANDLE printer, const WCHAR* data, DWORD bytes, const WCHAR* valueName);
// A value under HKEY_LOCAL_MACHINE\subKey (the key created when missing). 1 when set.
[[nodiscard]] int UiWriteRegistryValue(const WCHAR* subKey, const WCHAR* valueName, const void* data, DWORD bytes,
                                       DWORD type);
// A REG_SZ value under HKEY_LOCAL_MACHINE "SOFTWARE\KAVRO\ZarnDrv". 1 when set.
[[nodiscard]] int InstWriteDriverRegistryValue(const WCHAR* valueName, const WCHAR* data, DWORD bytes);
// A value under HKEY_LOCAL_MACHINE "SOFTWARE\KAVRO\ZarnDrv" into `data` (`bytes`). 1 when read.
int InstReadDriverRegistryValue(const WCHAR* valueName, void* data, DWORD bytes);
