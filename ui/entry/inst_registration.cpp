// Registration values in printer data and under the maker's registry key.
#include "inst_registration.h"

#include <cstring>

#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "kvplat/error.h"
#include "kvplat/registry.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/data_settings.h"
#include "settings/model_tables.h"
#include "settings/platform_queries.h"

namespace {

// Copies the names of the driver's files, the printer and the driver into string values of the
// printer's data, and keeps log settings and driver values under HKEY_LOCAL_MACHINE. File names
// come from the spooler's driver information, cut at the last backslash by FileNamePart, or from
// the model's tables and INI; printer and driver names come from PRINTER_INFO_2. Printer strings
// go out through UiSetPrinterDataString, registry values through UiWriteRegistryValue. The
// functions share no state of their own; the printer handle comes directly or from the context.
constexpr DWORD kNameChars = 261;
// Counts the characters without the terminating zero, so buffers add one; kNameChars already
// includes it.
constexpr DWORD kEdNameChars = 25;
constexpr const WCHAR* kPrintLogKey = u"Software\\KAVRO\\PrintLog";
constexpr const WCHAR* kDriverKey = u"SOFTWARE\\KAVRO\\ZarnDrv";
constexpr DWORD kMaxLogFileSize = 64;

// The size is in bytes, not characters: "ab" gives 6 with its terminator and 4 without.
DWORD Bytes(const WCHAR* s, bool terminator) { return (DWORD)(kvp::WLen(s) + (terminator ? 1 : 0)) * sizeof(WCHAR); }

// A REG_SZ value with its terminating zero.
[[nodiscard]] BOOL WriteText(HANDLE printer, const WCHAR* text, const WCHAR* valueName) {
  return UiSetPrinterDataString(printer, text, Bytes(text, true), valueName);
}

// The part after the last backslash of a DRIVER_INFO_3 path field. 1 when the path holds one.
int FileNamePart(HANDLE printer, LPWSTR DRIVER_INFO_3W::*field, WCHAR* dest, DWORD capacity) {
  // The field pointer lets one routine serve both the driver path and the help file.
  // "C:\drv\a.dll" gives "a.dll"; a path ending in a backslash gives an empty name and still
  // answers 1. A null path or one without a backslash answers 0 and leaves dest as it was.
  if (!dest || !capacity) return 0;
  auto* info = static_cast<DRIVER_INFO_3W*>(StgGetPrinterDriverInfo(printer, 3));
  if (!info) return 0;
  int found = 0;
  const WCHAR* path = info->*field;
  const WCHAR* slash = nullptr;
  for (const WCHAR* p = path; p && *p; ++p)
    if (*p == u'\\') slash = p;
  if (slash) {
    // The name is copied out before StgFree, because the path is reached through the block being
    // released.
    kvp::WCopy(dest, capacity, slash + 1);
    found = 1;
  }
  StgFree(info);
  return found;
}

// Lends fn the printer's information for the length of the call and then frees it, so fn must not
// keep pointers from it. FALSE also means the information could not be read.
template <class Fn>
BOOL WithPrinterInfo(HANDLE printer, Fn fn) {
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  if (!info) return FALSE;
  BOOL ok = fn(*info);
  StgFree(info);
  return ok;
}

}  // namespace

// Zero bytes are refused, so an empty string can be stored only when its terminator is counted,
// which makes it 2 bytes.
BOOL UiSetPrinterDataString(HANDLE printer, const WCHAR* data, DWORD bytes, const WCHAR* valueName) {
  if (!data || !bytes || !valueName) return FALSE;
  return CfgSetPrinterDataTyped(printer, data, bytes, REG_SZ, valueName);
}

// A failed model value does not stop the later ones; ok only remembers it. Without a context the
// model values are skipped and the answer is FALSE, since the two file-name writers need one.
BOOL InstWriteDriverFileValues(HANDLE printer, SETTING_CONTEXT* ctx) {
  BOOL ok = TRUE;
  // The first two go without their terminating zero, as the spooler's readers of them expect.
  const MODEL_BLOCK* model = ctx ? ctx->model : nullptr;
  if (model && model->auxLibraryName &&
      !UiSetPrinterDataString(printer, model->auxLibraryName, Bytes(model->auxLibraryName, false), u"SPLUserModePrinterDriver"))
    ok = FALSE;
  if (model && model->driverIniName &&
      !UiSetPrinterDataString(printer, model->driverIniName, Bytes(model->driverIniName, false), u"DriverIniFileName"))
    ok = FALSE;
  if (!InstWriteGrFileNameValue(ctx) || !InstWriteEdFileNameValue(ctx)) ok = FALSE;
  return ok;
}

BOOL InstWriteDataFileSettings(HANDLE printer, SETTING_CONTEXT* ctx) {
  STG_DATA_SETTINGS governed;
  // A context without an image has no data file to record.
  if (!StgGetDataSettings(ctx, &governed)) return TRUE;
  return CfgSetPrinterDataBinary(printer, &governed, sizeof governed, kDataFileSettingsValue);
}

bool InstReadDataFileSettings(HANDLE printer, STG_DATA_SETTINGS* out) {
  if (!out) return false;
  // Cleared first, so that a caller sees zeros rather than old settings after any failed read.
  std::memset(out, 0, sizeof *out);
  // The spare byte lets a value one byte too long still be read, so its true length reaches the
  // layout check in needed. Anything longer fails with ERROR_MORE_DATA.
  BYTE bytes[sizeof(STG_DATA_SETTINGS) + 1] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kDataFileSettingsValue), &type, bytes, sizeof bytes, &needed) !=
          ERROR_SUCCESS ||
      type != REG_BINARY || !StgIsDataSettingsRecord(bytes, needed))
    return false;
  std::memcpy(out, bytes, sizeof *out);
  return true;
}

int InstWriteGrFileNameValue(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  WCHAR name[kNameChars] = {};
  if (!UiGetDriverPathFileName(ctx->printer, name, kNameChars, ctx)) return 0;
  return WriteText(ctx->printer, name, u"DriverGRFileName") ? 1 : 0;
}

int InstWriteEdFileNameValue(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  WCHAR name[kEdNameChars + 1] = {};
  const WCHAR* ini = CfgGetModelIniPath(ctx);
  // Without an INI path the name stays empty, and the empty string is still written, replacing
  // whatever name the printer held.
  if (ini && *ini) CfgIniGetString(u"DriversFileName", u"DriverEDFileName", u"", name, kEdNameChars + 1, ini);
  name[kEdNameChars] = 0;
  return WriteText(ctx->printer, name, u"DriverEDFileName");
}

int UiGetDriverPathFileName(HANDLE printer, WCHAR* dest, DWORD capacity, SETTING_CONTEXT*) {
  return FileNamePart(printer, &DRIVER_INFO_3W::pDriverPath, dest, capacity);
}

int UiGetHelpFileName(HANDLE printer, WCHAR* dest, DWORD capacity, SETTING_CONTEXT*) {
  return FileNamePart(printer, &DRIVER_INFO_3W::pHelpFile, dest, capacity);
}

int UiWriteHelpFileNameValue(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  WCHAR name[kNameChars] = {};
  if (!UiGetHelpFileName(ctx->printer, name, kNameChars, ctx)) return 0;
  return WriteText(ctx->printer, name, u"HelpFileName") ? 1 : 0;
}

int UiEnsurePrintLogKeys(SETTING_CONTEXT*) {
  WCHAR folder[kNameChars] = {};
  bool written = true;
  // The read is offered 520 of the buffer's 522 bytes, so the last character stays zero even if
  // the stored string has no terminator.
  if (!CfgReadHklmValue(kPrintLogKey, u"LogFileDirectory", folder, sizeof folder - sizeof(WCHAR)) || !folder[0]) {
    WCHAR dir[kNameChars] = {};
    CfgMakeWindowsDirPath(dir, kNameChars, u"temp\\PrintLog");
    written = UiWriteRegistryValue(kPrintLogKey, u"LogFileDirectory", dir, Bytes(dir, true), REG_SZ) != 0;
  }
  DWORD size = 0;
  // Only a failed read brings in the default; a stored size is kept, even 0. The write stands
  // before "&& written" so that it is made even when the folder's write failed.
  if (!CfgReadHklmValue(kPrintLogKey, u"MaxLogFileSize", &size, sizeof size))
    written = UiWriteRegistryValue(kPrintLogKey, u"MaxLogFileSize", &kMaxLogFileSize, sizeof kMaxLogFileSize,
                                   REG_DWORD) != 0 && written;
  return written ? 1 : 0;
}

// The registry values come first and a failure there ends the call. A context is needed only when
// the log name is wanted.
BOOL UiWriteLogFileValues(int writeLogName, SETTING_CONTEXT* ctx) {
  if (!UiEnsurePrintLogKeys(ctx)) return FALSE;
  if (!writeLogName) return TRUE;
  if (!ctx) return FALSE;
  // The 4 extra characters are for a name without a dot: 260 characters plus ".log" and the zero
  // fill exactly 265.
  WCHAR name[kNameChars + 4] = {};
  if (!UiGetDriverPathFileName(ctx->printer, name, kNameChars, ctx)) return FALSE;
  // Everything after the last dot becomes "log"; a name without a dot gets one.
  size_t len = kvp::WLen(name), dot = len;
  for (size_t i = 0; i < len; ++i)
    if (name[i] == u'.') dot = i;
  // With no dot found, dot equals len, so the new dot takes the place of the terminator and the
  // copy below ends the string again. "a.b.dll" has its last dot at 3 and becomes "a.b.log".
  if (dot == len) name[len] = u'.';
  kvp::WCopy(name + dot + 1, 4, u"log");
  return WriteText(ctx->printer, name, u"LogFileName");
}

BOOL InstWritePrinterNameValue(HANDLE printer) {
  return WithPrinterInfo(printer, [&](const PRINTER_INFO_2W& info) {
    return info.pPrinterName && WriteText(printer, info.pPrinterName, u"ZARNPrinterName");
  });
}

BOOL InstWriteDriverNameValue(HANDLE printer) {
  return WithPrinterInfo(printer, [&](const PRINTER_INFO_2W& info) {
    return info.pDriverName && WriteText(printer, info.pDriverName, u"DriverName");
  });
}

// With a null buffer the name lands in the context's shared text buffer, overwriting what was
// there.
int InstReadPrinterNameValue(HANDLE printer, WCHAR* buffer, SETTING_CONTEXT* ctx) {
  if (!buffer) {
    if (!ctx || !ctx->work) return 0;
    buffer = ctx->work->textBuffer;
  }
  return InstReadPrinterNameValueTo(printer, buffer);
}

int InstReadPrinterNameValueTo(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return 0;
  // Whatever a user stored there, the name stays within its 261 characters and ends in a zero.
  WCHAR name[kNameChars + 1] = {};
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZARNPrinterName"), &type, reinterpret_cast<LPBYTE>(name),
                             kNameChars * sizeof(WCHAR), &needed);
  if (rc != ERROR_SUCCESS) return 0;
  // A value that fills all 261 characters without a zero is cut to 260. A longer one has already
  // failed above, leaving the caller's buffer untouched.
  name[kNameChars - 1] = 0;
  kvp::WCopy(buffer, kNameChars, name);
  return 1;
}

int UiWriteRegistryValue(const WCHAR* subKey, const WCHAR* valueName, const void* data, DWORD bytes, DWORD type) {
  if (!subKey || !valueName) return 0;
  HKEY key = nullptr;
  // The registry answers its cause rather than setting the last error: it is passed on there, so that the
  // caller's failure names it (a damaged hive file, a read-only root) instead of a write that failed.
  LSTATUS rc =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), bytes);
    // The key is closed whether or not the value was set, and rc keeps the result of the set.
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) SetLastError(DWORD(rc));
  return rc == ERROR_SUCCESS ? 1 : 0;
}

// The byte count is passed on unchanged, so for REG_SZ the caller includes the terminating zero.
int InstWriteDriverRegistryValue(const WCHAR* valueName, const WCHAR* data, DWORD bytes) {
  return UiWriteRegistryValue(kDriverKey, valueName, data, bytes, REG_SZ);
}

int InstReadDriverRegistryValue(const WCHAR* valueName, void* data, DWORD bytes) {
  return valueName && data && CfgReadHklmValue(kDriverKey, valueName, data, bytes) ? 1 : 0;
}
