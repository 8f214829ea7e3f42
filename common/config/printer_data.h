// Printer-data and registry accessors: single printer-data values read and written by name, the help
// file of the printer, the presence of two companion products, the driver's registry values, the
// printer's default DEVMODE; and the remote-configuration binding through which a server printer's
// values are read.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvplat/spooler.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// The remote-configuration binding that the printer interface library fills when it has loaded the
// maker's status-service library. The common library only reads it. Both entries answer 0 on
// success; any other answer is a failure.
typedef DWORD (*KV_GET_PRINTER_DATA_SIZE_FN)(HANDLE connection, BYTE serverType, const WCHAR* printerName,
                                            const char* key, const char* valueName, DWORD* size);
typedef DWORD (*KV_GET_PRINTER_DATA_FN)(HANDLE connection, BYTE serverType, const WCHAR* printerName,
                                       const char* key, const char* valueName, DWORD size, BYTE* buffer);
struct KV_CONFIG_FUNCS {
  HANDLE connection;
  BYTE serverType;
  const WCHAR* serverPrinterName;  // the printer's name on the server
  char keyName[260];               // ANSI work buffers for the key and the value name of a call
  char valueName[260];
  KV_GET_PRINTER_DATA_SIZE_FN KVGetPrinterDataSize;
  KV_GET_PRINTER_DATA_FN KVGetPrinterData;
};
static_assert(offsetof(KV_CONFIG_FUNCS, serverType) == 8 && offsetof(KV_CONFIG_FUNCS, serverPrinterName) == 16 &&
              offsetof(KV_CONFIG_FUNCS, keyName) == 24 && offsetof(KV_CONFIG_FUNCS, valueName) == 284 &&
              offsetof(KV_CONFIG_FUNCS, KVGetPrinterDataSize) == 544 && sizeof(KV_CONFIG_FUNCS) == 560);

// Companion kinds of CfgIsCompanionInstalled.
constexpr DWORD CFG_COMPANION_JOB_BINDER = 2;
constexpr DWORD CFG_COMPANION_PREVIEW = 8;

// TRUE when GetPrinterDataW read the value into buffer; FALSE without a call for a missing buffer,
// size or name.
BOOL CfgGetPrinterDataValue(HANDLE printer, void* buffer, DWORD size, const WCHAR* valueName);
// TRUE when SetPrinterDataW stored the bytes as REG_BINARY / as `type`; FALSE without a call for a
// missing argument. After a refusal the last error is the spooler's answer.
[[nodiscard]] BOOL CfgSetPrinterDataBinary(HANDLE printer, const void* buffer, DWORD size, const WCHAR* valueName);
[[nodiscard]] BOOL CfgSetPrinterDataTyped(HANDLE printer, const void* buffer, DWORD size, DWORD type,
                                          const WCHAR* valueName);

// The driver's values of a printer's record as one reading of it holds them, found by name without case
// through their name hashes in order: a caller that looks up many values makes no spooler call for each.
class CfgDriverValues {
 public:
  // The record's values: every one under the driver's key is found by Find.
  explicit CfgDriverValues(std::shared_ptr<const std::vector<kvp::SplDataValue>> all);
  // The value of `name` the spooler finds (the first of that name in the record's order); none when absent.
  const kvp::SplDataValue* Find(std::u16string_view name) const;
  const std::vector<kvp::SplDataValue>* Record() const { return all_.get(); }

 private:
  std::shared_ptr<const std::vector<kvp::SplDataValue>> all_;
  std::vector<std::pair<size_t, const kvp::SplDataValue*>> byName_;
};

// The driver's values of the printer of a handle as its record holds them now; null, with the spooler's
// answer in *rc, when the record cannot be read. A record is never changed once the spooler has made it
// (a change makes a new one), so the index of the record last asked for is kept while the spooler still
// hands that record out: it is made once per record, not once per question.
std::shared_ptr<const CfgDriverValues> CfgDriverValuesNow(HANDLE printer, DWORD* rc);

// Several printer-data values collected and then written in one replacement of the printer's record: a
// reader, or the record after a crash, finds every one of them or none. A save of many values writes the
// record once, not once per value.
class CfgPrinterDataWrites {
 public:
  // Collects a value of `type` (a later value of the same name wins); false, with nothing collected, for
  // a missing buffer, size or name, as CfgSetPrinterDataTyped refuses them.
  bool Add(const WCHAR* valueName, DWORD type, const void* buffer, DWORD size);
  // Writes the collected values and forgets them: TRUE when stored (nothing is written when the record
  // holds every value already, or none was collected); FALSE with the spooler's answer as the last error
  // (a full disk, a refused write), every value then as it was.
  [[nodiscard]] BOOL Write(HANDLE printer);
  bool Empty() const { return values_.empty(); }
  DWORD Count() const { return DWORD(values_.size()); }

 private:
  struct Value {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  std::vector<Value> values_;
};
// TRUE when printer-data "HelpFileName" of the context's printer was read into dest (always
// terminated); FALSE for a missing destination, a size below one character or a failed read.
BOOL CfgGetHelpFileName(WCHAR* dest, DWORD bytes, SETTING_CONTEXT* ctx);
// Kind 2: "INSTALL_COUNT" under HKLM "Software\KAVRO\TaskBlend\JobBinder" is non-zero; kind 8:
// "VERSION" under "Software\KAVRO\TaskBlend\Preview" is non-zero; any other kind: 0 without a
// registry call.
int CfgIsCompanionInstalled(DWORD kind, SETTING_CONTEXT* ctx);
// TRUE when the HKLM key opens and the value is read into buffer.
BOOL CfgReadHklmValue(const WCHAR* keyPath, const WCHAR* valueName, void* buffer, DWORD bytes);
// The same for a value under HKLM "SOFTWARE\KAVRO\ZarnDrv".
BOOL CfgReadDriverRegValue(const WCHAR* valueName, void* buffer, DWORD bytes);
// The two reads above with the registry's answer: ERROR_SUCCESS when the value was read into buffer,
// ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_MORE_DATA for a value larger than buffer
// (nothing copied), ERROR_INVALID_PARAMETER for a missing argument, else the code of a failed read.
LSTATUS CfgQueryHklmValue(const WCHAR* keyPath, const WCHAR* valueName, void* buffer, DWORD bytes);
LSTATUS CfgQueryDriverRegValue(const WCHAR* valueName, void* buffer, DWORD bytes);
// Whether an answer of the reads above tells what the registry holds, so that what the caller made of it
// may be kept on what the read read (kvplat/kept.h), rather than a read that failed (no memory,
// an unreadable hive) and is to be tried again at the next call.
bool CfgIsRegistryAnswer(LSTATUS rc);
// Copies the spooler's default DEVMODE of the context's printer into the store when it has this
// driver's sizes (220 + 1016); the answer is then the store's layout test. 0 when there is none, its
// sizes differ, or the context has no store.
int CfgAdoptPrinterDefaultDevmode(SETTING_CONTEXT* ctx);
// Gives the store the display unit of the printer's own default DEVMODE (the unit it was set up with, or
// the one its user chose since), which every length a program reads or writes through the context is
// in: model defaults made afresh must not change the unit a caller has been speaking in. Nothing changes
// when the printer has no default DEVMODE of this driver.
void CfgApplyPrinterDisplayUnit(SETTING_CONTEXT* ctx);
// The paper of the machine's country (Letter where the country class says so) over the store's model
// defaults, with its source and output sizes: the printer's default paper, on every road that starts
// from defaults.
void CfgApplyPrinterDefaultPaper(SETTING_CONTEXT* ctx);
// The defaults of a printer that is set up already, into the context's store, as CDM_DRIVER_DEFAULT
// answers them: the model's defaults in the printer's display unit, with the printer's default paper and
// the balance macro of the default resolution.
void CfgFillPrinterDefaults(SETTING_CONTEXT* ctx);
