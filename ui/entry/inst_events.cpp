// The spooler's printer events and the driver upgrade.
#include <cstring>

#include "config/ini.h"
#include "config/paths.h"
#include "devlink/job_control.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/img_image.h"
#include "inst_batch.h"
#include "inst_install_state.h"
#include "inst_registration.h"
#include "inst_setup.h"
#include "kvplat/answer.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/store.h"
#include "sheets/dlg_values.h"
#include "ui_frame.h"
#include "ui_jobctl.h"
#include "ui_workers.h"

namespace {

constexpr WORD kRdmUserCode = 203;
constexpr DWORD kDisconnectCodes[] = {2, 3, 4, 5, 8, 9, 10};
constexpr DWORD kDeleteCodes[] = {256, 257, 258};

// Disconnection and deletion open the printer with the first rights that work.
HANDLE OpenForRemoval(const WCHAR* name) {
  for (UI_ACCESS_KIND use : {UI_ACCESS_ALL, UI_ACCESS_SERVER, UI_ACCESS_USE})
    if (HANDLE h = UiOpenPrinter(name, use)) return h;
  return nullptr;
}

// Sends item codes to the job-control library through a context of the printer.
template <class Fn>
void WithJobControl(HANDLE printer, Fn fn) {
  SETTING_CONTEXT* ctx = StgCreateContext(printer, printer, nullptr, STG_KIND_UI);
  if (!ctx) return;
  UiJcOpen(ctx);
  fn(ctx);
  UiJcClose(ctx);
  UiCloseContext(ctx);
}

// The spooler's own identity around a step; the client's is taken back on every path.
template <class Fn>
BOOL AsSpooler(Fn fn) {
  HANDLE token = UiRevertToSpooler();
  BOOL r = fn();
  UiImpersonateClient(token);
  return r;
}

// Set-up keeps the length and digest of the data file the printer's driver names, as it is now, and the
// printer keeps the model the file is for: a compile refuses a file that differs later (a copy cut between
// two features reads as whole text) or that is another model's (whose record may have come with it), and
// a printer whose model is kept needs the record. The file is known to be the installed one where a driver
// was installed anew: when its printers are upgraded to it, and when the first printer of a driver is set
// up. Setting up a further printer of the driver records only its model: the driver's record stands, so a
// file changed since, or a record lost or damaged since, is refused rather than taken as installed.
// ERROR_FILE_CORRUPT (the printer is not to be set up) when a further printer finds the driver's record
// missing or damaged: its data file can no longer be told whole; the cause of a record or a model that
// could not be written; else ERROR_SUCCESS.
enum class Installed { kAnew, kAlready };
DWORD RecordDataFile(HANDLE printer, Installed installed) {
  LPWSTR path = dfc::DfcGetDataFilePath(printer);
  // Without the file the set-up's own steps find it missing, and say so.
  const DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (path) GlobalFree(path);
    return ERROR_SUCCESS;
  }
  bool first = installed == Installed::kAnew;
  if (!first) {
    auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info && info->pDriverName && info->pPrinterName)
      first = !kvp::SplDriverHasOtherPrinter(info->pDriverName, info->pPrinterName);
    StgFree(info);
  }
  DWORD error = first || ImgDataFileRecorded(path) ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_FILE_CORRUPT);
  SetLastError(ERROR_SUCCESS);
  if (first && !ImgRecordDataFile(path)) error = KvStoreFailureCause();
  // A file that tells no model is not held to one: only a model that could not be written fails.
  SetLastError(ERROR_SUCCESS);
  if (error == ERROR_SUCCESS && !ImgRecordDataFileModel(printer, path)) error = GetLastError();
  GlobalFree(path);
  return error;
}

}  // namespace

BOOL UiPrinterEvent(LPWSTR printerName, int event, DWORD, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION: return AsSpooler([&] { return InstOnAddConnection(printerName); });
    case PRINTER_EVENT_DELETE_CONNECTION:
      AsSpooler([&] { return InstOnDeleteConnection(printerName); });
      return TRUE;
    case PRINTER_EVENT_INITIALIZE: return InstOnInitializePrinter(printerName);
    case PRINTER_EVENT_DELETE:
      InstOnDeletePrinter(printerName);
      return TRUE;
    default: return TRUE;
  }
}

BOOL InstOnAddConnection(const WCHAR* printerName) {
  INST_PRINTER_HOLD held(printerName);
  // 1.
  HANDLE printer = UiOpenPrinter(printerName, UI_ACCESS_ALL);
  if (!printer) printer = UiOpenPrinter(printerName, UI_ACCESS_READ);
  if (!printer) return FALSE;
  BOOL ok = TRUE;
  {
    // 2.
    UI_SETUP_SCOPE setup;
    const bool locked = StgIsFeatureBitSet(7) != 0;
    if (locked) StgLockSharedFiles(nullptr);
    if (!InstSetupPrinter(printer, nullptr, INST_SETUP_CLIENT)) ok = FALSE;
    if (locked) StgUnlockSharedFiles(nullptr);
  }
  // 3.
  if (!InstStampInstall(printer, 1, 0)) ok = FALSE;
  // 4.
  if (ok) {
    auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    ok = InstCopyToUserIni(printer) && InstCheckUserIniVersion(printer, 1) && info &&
         InstCopyBatchInstallToUser(printer, info) == 0;
    StgFree(info);
  }
  // 5.
  ClosePrinter(printer);
  return ok;
}

BOOL InstOnDeleteConnection(const WCHAR* printerName) {
  HANDLE printer = OpenForRemoval(printerName);
  if (!printer) return FALSE;
  WithJobControl(printer, [&](SETTING_CONTEXT* ctx) {
    if (ITEM_DESC* row = StgFindItem(ctx, kRdmUserCode)) StgSetString(ctx, row, u"");
    JcWriteItems(ctx, 1);
    for (DWORD code : kDisconnectCodes) UiJcNotify(ctx, code);
    // A later connection starts over: no batch install and no driver version recorded.
    const WCHAR* ini = CfgGetIniPath(ctx);
    const WCHAR* section = CfgGetPrinterName(ctx);
    const char kGoes[] = "the connection goes whatever the driver answers; a mark left set makes a later "
                         "connection of the name skip its batch install, and its set-up writes the version again";
    KvGoOnAfterFailure(InstMarkBatchInstallDone(ini, section, 0), kGoes);
    KvGoOnAfterFailure(CfgIniWriteString(section, u"DrvInstVersion", u"", ini), kGoes);
  });
  ClosePrinter(printer);
  return TRUE;
}

BOOL InstOnInitializePrinter(const WCHAR* printerName) {
  INST_PRINTER_HOLD held(printerName);
  // 1.
  HANDLE printer = UiOpenPrinter(printerName, UI_ACCESS_ALL);
  if (!printer) return FALSE;
  // A failed set-up is answered with its cause, past the closing steps that would leave another.
  DWORD error = ERROR_SUCCESS;
  BOOL done = AsSpooler([&] {
    if ((error = RecordDataFile(printer, Installed::kAlready)) != ERROR_SUCCESS) {
      ClosePrinter(printer);
      return FALSE;
    }
    BOOL ok = TRUE;
    bool setUp = false;
    {
      UI_SETUP_SCOPE setup;
      // 2. A recorded batch install, or instructions the per-user check runs later, leave nothing to do now,
      // unless the set-up that gave the printer its DEVMODE did not finish (it could not store the
      // printer's keys or lists): then it is made now, and a set-up that fails again fails the event, so
      // the printer stays unfinished until a later one succeeds.
      const bool unfinished = InstIsBatchInstallDone(printer) && !DlgPrinterHasDevmode(printer);
      if (unfinished ||
          (!InstIsBatchInstallDone(printer) && (!StgIsNt5OrLater() || !InstBatchSectionPending(printer)))) {
        const bool locked = StgIsNt5OrLater() != 0;
        if (locked) StgLockSharedFiles(nullptr);
        ok = InstSetupPrinter(printer, nullptr, INST_SETUP_FULL);
        if (locked) StgUnlockSharedFiles(nullptr);
        setUp = true;
      }
    }
    if (setUp && ok) ok = InstStampInstall(printer, 1, 0);
    if (!ok) error = GetLastError();
    // 3.
    ClosePrinter(printer);
    return ok;
  });
  if (!done) SetLastError(error ? error : DWORD(ERROR_WRITE_FAULT));
  return done;
}

BOOL InstOnDeletePrinter(const WCHAR* printerName) {
  HANDLE printer = OpenForRemoval(printerName);
  if (!printer) return FALSE;
  WithJobControl(printer, [&](SETTING_CONTEXT* ctx) {
    for (DWORD code : kDeleteCodes) UiJcNotify(ctx, code);
  });
  ClosePrinter(printer);
  return TRUE;
}

BOOL UiUpgradePrinter(DWORD level, LPBYTE data) {
  auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(data);
  HANDLE printer = level == 1 && info && info->pPrinterName ? UiOpenPrinter(info->pPrinterName, UI_ACCESS_ALL) : nullptr;
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD recorded = ERROR_SUCCESS;
  AsSpooler([&] {
    recorded = RecordDataFile(printer, Installed::kAnew);
    return TRUE;
  });
  // A refused upgrade answers the cause of the step that refused it, past the closing steps that would
  // leave another in the last error.
  BOOL ok = FALSE;
  DWORD error = recorded;
  if (error == ERROR_SUCCESS) {
    SetLastError(ERROR_SUCCESS);
    if (InstCheckInstalled(printer) != 1) {
      error = KvStoreFailureCause();
    } else if (SETTING_CONTEXT* ctx = StgCreateContext(printer, printer, nullptr, STG_KIND_UI)) {
      SetLastError(ERROR_SUCCESS);
      // The printer's settings were brought over to the new data file: a later change of data file starts
      // from what this one governs.
      ok = InstWriteDriverFileValues(printer, ctx) && InstWriteDataFileSettings(printer, ctx);
      if (!ok) error = KvStoreFailureCause();
      UiCloseContext(ctx);
    } else {
      error = KvStoreFailureCause();
    }
  }
  ClosePrinter(printer);
  if (!ok) SetLastError(error);
  return ok;
}
