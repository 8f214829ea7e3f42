// Printer set-up: the spooler's printer events, the driver upgrade, the set-up routine shared with the
// DEVMODE conversion and the per-user checks, and the handling of a renamed printer.
#pragma once
#include "kvplat/devmode.h"
#include "kvplat/spooler.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// Set-up modes of InstSetupPrinter.
enum INST_SETUP_MODE : int {
  INST_SETUP_NEW = 0,           // CDM_DRIVER_DEFAULT: full set-up, defaults into the caller's DEVMODE
  INST_SETUP_FULL = 1,          // PRINTER_EVENT_INITIALIZE, CDM_CONVERT to a new major settings version
  INST_SETUP_CLIENT = 2,        // add connection, per-user install check
  INST_SETUP_BATCH = 5,         // CDM_CONVERT with batch instructions: as 0, device settings reloaded
  INST_SETUP_CLIENT_SHORT = 6,  // per-user version check: 2 without the client-only steps
  INST_SETUP_CLIENT_KEEP = 7,   // per-user install check: 2 keeping the remote saved information
};

// Sets the printer up in `mode`. TRUE when the context could be opened and the device settings were
// written to printer data (and the printer's INI section); every other step's failure is ignored. After
// FALSE the last error is the cause of the first write that failed. `dm` (mode 0) receives the defaults.
[[nodiscard]] BOOL InstSetupPrinter(HANDLE printer, DEVMODEW* dm, int mode);

// One printer's set-up at a time in this process. Every road that sets a printer up or brings its stored
// settings in line (the conversions, the printer events) holds the printer, by its name on this machine
// root, for the whole of that work, before it takes the shared-files lock: two threads converting one
// printer at once would otherwise both run its set-up, each reading and replacing what the other half
// wrote. The shared-files lock keeps other processes out of each store; this keeps the threads of one
// process from interleaving whole set-ups. A thread may hold a printer again; threads on other printers
// are not held up.
class INST_PRINTER_HOLD {
 public:
  explicit INST_PRINTER_HOLD(const WCHAR* printerName);
  ~INST_PRINTER_HOLD();
  INST_PRINTER_HOLD(const INST_PRINTER_HOLD&) = delete;
  INST_PRINTER_HOLD& operator=(const INST_PRINTER_HOLD&) = delete;
  struct Entry;  // a printer's lock and its holders

 private:
  Entry* entry_ = nullptr;
};

// The printer events by name. Each opens the printer itself; FALSE when it cannot. After a failed
// initialization the last error names its cause.
BOOL InstOnAddConnection(const WCHAR* printerName);
BOOL InstOnDeleteConnection(const WCHAR* printerName);
BOOL InstOnInitializePrinter(const WCHAR* printerName);
BOOL InstOnDeletePrinter(const WCHAR* printerName);

// 1 when the printer is local, has no "ClientName", and its "ZARNPrinterName" cannot be read or differs
// (case-insensitively) from the record's name; 0 otherwise (also for a null record).
int UiIsPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info);
// Moves the printer's machine state to its new name after a rename. 1 when a rename was handled.
int InstHandlePrinterRename(SETTING_CONTEXT* ctx);
// 1 when the printer-data value "ClientName" can be read and is not empty.
int InstHasClientName(SETTING_CONTEXT* ctx);
int InstPrinterHasClientName(HANDLE printer);

// The spooler thread's identity switch: the client's token, and taking it back (0 for no token).
HANDLE UiRevertToSpooler();
BOOL UiImpersonateClient(HANDLE token);
