// Document properties without a sheet, and the entries that start the sheets.
#include "ui_docprops.h"

#include <vector>

#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/store.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "inst_install_state.h"
#include "inst_setup.h"
#include "ui_access.h"
#include "ui_caps.h"
#include "ui_frame.h"
#include "ui_intake.h"
#include "ui_remote.h"
#include "ui_workers.h"
#include "config/printer_data.h"

namespace {

// Serves document and printer property calls, either through the common property sheet or
// silently. The silent road opens a context, notes this machine's own state, merges a DEVMODE,
// puts the machine state back and stores the result, in that order. A prompt builds a header and
// lets the sheet export do the work. The public workers then turn the inner result into what the
// application expects.
bool Version(OSVERSIONINFOEXW* v) {
  *v = OSVERSIONINFOEXW{};
  // GetVersionExW reads this size to learn which structure it was given and fails without it.
  v->dwOSVersionInfoSize = sizeof *v;
  return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(v)) != FALSE;
}

// Remote configuration of the printer's lists through the status service (process feature bit 7).
constexpr DWORD kRemoteConfigBit = 7;

}  // namespace

int UiIsWin2000BeforeSp4() {
  OSVERSIONINFOEXW v;
  return Version(&v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor < 4 ? 1 : 0;
}

int UiIsWin2000Sp4() {
  OSVERSIONINFOEXW v;
  return Version(&v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor == 4 ? 1 : 0;
}

int UiWritePermissionProbe(HANDLE printer, const BYTE* data, DWORD size) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"Permission"), REG_DWORD, const_cast<LPBYTE>(data), size) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

void UiSetDocumentEnvironment(SETTING_CONTEXT* ctx, DWORD fMode) {
  // Before service pack 4 the call source is 1 whatever fMode says.
  if (UiIsWin2000BeforeSp4()) {
    StgSetCallSrc(ctx, 1);
    StgSetOSKind(ctx, 2);
  } else {
    bool userDefault = (fMode & DM_USER_DEFAULT) != 0;
    // On service pack 4 the user-default bit counts only inside Explorer. The same fMode gives
    // call source 0 in another host there, and 1 on later systems.
    if (userDefault && UiIsWin2000Sp4() && !DlgIsExplorerHost()) userDefault = false;
    StgSetCallSrc(ctx, userDefault ? 1 : 0);
    StgSetOSKind(ctx, StgIsNt5OrLater() ? 2 : 1);
  }
  StgSetPropertyType(ctx, 0);
  StgSetNoPermission(ctx, (fMode & DM_NOPERMISSION) ? 1 : 0);
}

UI_MACHINE_BYTES UiTakeMachineBytes(SETTING_CONTEXT* ctx) {
  UI_MACHINE_BYTES b{};
  b.jobBinder = CfgIsCompanionInstalled(CFG_COMPANION_JOB_BINDER, ctx) ? 1 : 0;
  b.preview = CfgIsCompanionInstalled(CFG_COMPANION_PREVIEW, ctx) ? 1 : 0;
  StgSetJBInstalled(ctx, b.jobBinder);
  StgSetTVInstalled(ctx, b.preview);
  // Has to run before the user-code byte is read on the next line, so that the byte reflects this
  // machine's settings.
  UiApplyUserCodeSettings(ctx);
  b.userCodeGet = StgGetUserCodeGet(ctx);
  return b;
}

void UiRestoreMachineBytes(SETTING_CONTEXT* ctx, const UI_MACHINE_BYTES& b) {
  // The companions and the user code are this machine's, whatever the caller's DEVMODE said.
  StgSetJBInstalled(ctx, b.jobBinder);
  StgSetTVInstalled(ctx, b.preview);
  StgSetUserCodeGet(ctx, b.userCodeGet == 1 ? 1 : 0);
  StgSetUserCodeDLL(ctx, b.userCodeGet == 1 ? 1 : 0);
}

LONG UiDocumentPropertiesSilent(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, int renamed) {
  if (!header) return -1;
  // Set before any check, so the caller finds the size in the header even when the call fails
  // later.
  header->cbOut = UI_DEVMODE_SIZE;
  DWORD fMode = header->fMode;
  if (fMode == 0 || !header->pdmOut) return UI_DEVMODE_SIZE;
  HANDLE printer = header->hPrinter;
  SETTING_CONTEXT* ctx = UiOpenContextMode(printer, printer, nullptr, STG_KIND_DOCPROP, fMode, info);
  // A context can come back without an image; it is then closed here. From this point every exit
  // closes the context.
  if (!ctx || !ctx->image) {
    if (ctx) UiCloseContext(ctx);
    return -1;
  }
  UiValidateContextStore(ctx);
  ctx->work->sheetRefs[0] = header->pdmIn;
  ctx->work->sheetRefs[1] = header->pdmOut;
  ctx->work->docPropMode = fMode;
  if (renamed) InstHandlePrinterRename(ctx);
  if (StgIsFeatureBitSet(kRemoteConfigBit)) InstSyncRemoteLists(ctx);
  // Needs the printer record as well as the rename flag. UiRunDocumentProperties passes no record,
  // so its calls skip this check.
  if (renamed && info && InstEnsureInstalled(printer, 0, info) != 1) {
    UiCloseContext(ctx);
    return -1;
  }
  UiSetDocumentEnvironment(ctx, fMode);
  StgSetServerClientMode(ctx, StgIsRemotePrinter(ctx) ? 1 : 0);
  // Taken before the merge, which may overwrite these bytes, and restored only after a merge that
  // succeeded.
  UI_MACHINE_BYTES machine = UiTakeMachineBytes(ctx);
  LONG result = 1;
  // Without a caller's DEVMODE the printer's default document is the record's, also where the record holds
  // only a public part: taken as the spooler hands it to the engine, so both answer one paper.
  const std::vector<BYTE> recordPart = header->pdmIn ? std::vector<BYTE>() : UiRecordPublicPart(printer);
  const DEVMODEW* in = header->pdmIn;
  DWORD intake = fMode;
  if (!recordPart.empty()) {
    in = reinterpret_cast<const DEVMODEW*>(recordPart.data());
    // Turns on the merge for the record's part without touching fMode. With DM_COPY alone, 2
    // becomes 2 | 8 = 10, so the merge runs although the caller passed no input.
    intake |= DM_MODIFY;
  }
  if ((intake & DM_MODIFY) && in) {
    if (!UiMergeCallerDevmode(ctx, in, intake | UI_MODE_DOC_SILENT)) {
      result = -1;
    } else {
      UiRestoreMachineBytes(ctx, machine);
    }
  }
  // A failed merge writes nothing. With neither DM_UPDATE nor DM_COPY the result stays 1 and the
  // output is left alone.
  if (result == 1 && (fMode & (DM_UPDATE | DM_COPY)) && DlgStoreDocumentDevmode(ctx) != 1) result = -1;
  UiCloseContext(ctx);
  return result;
}

LONG UiRunDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD fMode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  header.cbOut = 0;
  header.fMode = fMode;
  if (fMode & DM_PROMPT) {
    DWORD result = 0;
    LONG r = DlgCallCommonPropertySheet(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    // Two answers are folded into one: a negative r means the sheet could not be run, otherwise
    // the sheet's own result counts.
    return r < 0 ? r : LONG(result);
  }
  return UiDocumentPropertiesSilent(&header, nullptr, 1);
}

LONG UiDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD fMode) {
  // A size query is answered before the installation check and opens no context.
  if (fMode == 0 || !out) return UI_DEVMODE_SIZE;
  InstCheckInstalled(printer);
  LONG r = UiRunDocumentProperties(window, printer, deviceName, out, in, fMode);
  // Positive becomes IDOK (1) and zero becomes IDCANCEL (2); negative failures pass through
  // unchanged.
  if (r > 0) return IDOK;
  if (r == 0) return IDCANCEL;
  return r;
}

LONG UiAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in) {
  if (!out) return UI_DEVMODE_SIZE;
  InstCheckInstalled(printer);
  // Cancel and failure both come back as 0, unlike in UiDocumentProperties.
  return UiRunDocumentProperties(window, printer, deviceName, out, in, UI_ADVANCED_FMODE) > 0 ? 1 : 0;
}

BOOL UiPrinterProperties(HWND window, HANDLE printer) {
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = nullptr;
  // The write probe leaves the value "Permission" 1 in the printer's data: it is how the driver learns
  // whether this user may change the printer's settings.
  DWORD one = 1;
  // A failed write does not stop the dialog; it opens with the no-permission flag set.
  if (!UiWritePermissionProbe(printer, reinterpret_cast<const BYTE*>(&one), sizeof one)) header.Flags |= DPS_NOPERMISSION;
  DWORD result = 0;
  LONG r = DlgCallCommonPropertySheet(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result);
  // TRUE needs both a sheet that ran and a nonzero result from it.
  return r > 0 && result != 0 ? TRUE : FALSE;
}
