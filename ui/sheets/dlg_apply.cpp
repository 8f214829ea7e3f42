// Apply and commit of the sheets.
//
// The operations answer 1 whatever the storage services report (the sheet workers rely on it, and the
// services report and log their own failures), except the apply and commit of either sheet: a failed
// write of the printer's device settings, or of the settings a document keeps in the driver INI, answers
// 0 with the write's last error, so the sheet can tell the user and stay open. A failed printer-data
// write leaves the printer's stored settings as they were before that write; a failed driver INI save
// leaves all of them as they were.
#include "sheets/dlg_apply.h"

#include <cstring>

#include "devlink/job_control.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "inst_default_presets.h"
#include "kvplat/answer.h"
#include "kvplat/devmode.h"
#include "kvplat/error.h"
#include "kvplat/sheetservice.h"
#include "kvplat/spooler.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode_agreement.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/public_fields.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "ui_app_blocks.h"
#include "ui_convert.h"
#include "ui_docprops.h"
#include "ui_jobctl.h"
#include "ui_printer_data.h"
#include "ui_user_code.h"

namespace {

constexpr WORD kNetworkKeyPage = 4019, kNetworkKeyEdit = 2988;
constexpr WORD kAuthNetworkKey = 4;
constexpr DWORD kJcNetworkKey = UI_JC_MASK_NETWORK_KEY;
constexpr DWORD kJcDocumentItems = 6302;

DEVMODEW* StoreDevmode(SETTING_CONTEXT* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->store->bytes); }

bool Usable(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->store; }

// The collate fields of a DEVMODE from the sort setting: asked for while sorting is on, off when the
// printer cannot sort.
void SetCollate(SETTING_CONTEXT* ctx, DEVMODEW* dm, bool selectable) {
  if (selectable) {
    dm->dmFields |= DM_COLLATE;
    dm->dmCollate = StgGetValue(ctx, sid::rdmFuncSelectSort, nullptr) ? 1 : 0;
  } else {
    dm->dmFields &= ~DWORD(DM_COLLATE);
    dm->dmCollate = 0;
  }
}

// The caller's output DEVMODE: the store copied within the sizes the caller's input declares, then its
// collate fields. A caller whose input asks for collation keeps it when it is not the application's own
// call (or on the old system that cannot report it back).
void CopyToOutput(SETTING_CONTEXT* ctx) {
  auto* in = static_cast<const DEVMODEW*>(ctx->work->sheetRefs[0]);
  auto* out = static_cast<DEVMODEW*>(ctx->work->sheetRefs[1]);
  if (!out) return;
  if (UiMergeDevmodeSizes(StoreDevmode(ctx), in, out) != 1) return;
  bool selectable = StgQuerySortTypeList(ctx) != 0;
  if (selectable && in && (in->dmFields & DM_COLLATE) &&
      (UiIsWin2000BeforeSp4() || StgGetValue(ctx, sid::rdmCallSrc, nullptr) != 1))
    return;
  SetCollate(ctx, out, selectable);
}

}  // namespace

int DlgStoreDocumentDevmode(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  DWORD mode = ctx->work->docPropMode;
  if (!(mode & (DM_UPDATE | DM_COPY))) return 1;
  if ((mode & DM_COPY) && StgIsJobInfoEnabled()) UiBuildAppCapsBlock(ctx);
  UiJcClearItemsIfOn(ctx, UI_JC_MASK_ALL_ITEMS);
  // The stamp, preset and quality entry the settings chose follow their entries in the lists as stored
  // now: another program may have removed an entry above the chosen one since the user chose it.
  CfgFollowDevmodeReferences(ctx);
  CopyToOutput(ctx);
  // A sheet that only updates keeps its own DEVMODE's collation in line with the sort setting.
  if (!(mode & DM_COPY) && !(ctx->work->kind & STG_KIND_DOCPROP))
    SetCollate(ctx, StoreDevmode(ctx), StgQuerySortTypeList(ctx) != 0);
  StgCheckHandedDevmode(ctx, static_cast<const DEVMODEW*>(ctx->work->sheetRefs[1]), "the document properties");
  return 1;
}

int DlgStoreDocumentAndSave(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  DlgStoreDocumentDevmode(ctx);
  // The settings the driver INI keeps beside the document: a save that failed stored none of them, and
  // the sheet must not end as if it had.
  SetLastError(ERROR_SUCCESS);
  if (CfgSaveDeviceSettingsAll(ctx->printer, ctx)) return 1;
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
  return 0;
}

int DlgCommitDeviceSettings(SETTING_CONTEXT* ctx, int kind) {
  if (!Usable(ctx)) return 1;
  UiSaveUserCodeProvider(ctx);
  StgRefreshDerivedSettings(StoreDevmode(ctx), ctx, kind);
  return UiSaveDeviceSettings(ctx->printer, ctx) ? 1 : 0;
}

int DlgCommitDocumentSettings(SETTING_CONTEXT* ctx, int kind) {
  if (!Usable(ctx)) return 1;
  StgRefreshDerivedSettings(StoreDevmode(ctx), ctx, kind);
  return DlgStoreDocumentAndSave(ctx);
}

int DlgCommitDeviceSettings3(SETTING_CONTEXT* ctx) { return DlgCommitDeviceSettings(ctx, 3); }

int DlgCommitDocumentSettings3(SETTING_CONTEXT* ctx) { return DlgCommitDocumentSettings(ctx, 3); }

// Why an apply goes on after the pack installation could not store its marks.
constexpr const char kPackInstallAgain[] =
    "the pack installation's marks only keep it from running again: one that could not write them runs again "
    "at the next apply, and the settings the user asked for are committed, with an answer, all the same";

int DlgApplySheetCore(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  if (ctx->work->sheet.kind == DLG_SHEET_DEVICE) {
    if (StgIsModelFeatureOn(ctx, 0, 0)) {
      UiJcOpen(ctx);
      if (DlgAuthInfoPresent(ctx, kAuthNetworkKey) == kAuthNetworkKey) {
        UiJcWriteItemsIfOn(ctx, kJcNetworkKey);
      } else {
        // No key this time: the one stored before must not travel with later jobs.
        StgSetString(ctx, StgFindItem(ctx, sid::wdmAuthenticationNetworkKey), u"");
        UiJcWriteItemsIfOn(ctx, kJcNetworkKey);
        DIALOG_DESC* page = StgFindDialog(ctx, kNetworkKeyPage);
        CONTROL_DESC* edit = page ? StgFindControlById(ctx, page, kNetworkKeyEdit) : nullptr;
        if (edit && edit->window) SetWindowTextW(static_cast<HWND>(edit->window), u"");
      }
      if (StgGetValue(ctx, sid::rdmPrnFuncAuthenticationMode, nullptr) == 0)
        StgSetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, 0);
      UiJcClose(ctx);
    }
    KvGoOnAfterFailure(InstRunPackInstall(ctx, 1), kPackInstallAgain);
    return DlgCommitDeviceSettings3(ctx);
  }
  UiJcOpen(ctx);
  UiJcWriteItemsIfOn(ctx, StgIsModelFeatureOn(ctx, 0, 0) ? kJcDocumentItems : UI_JC_MASK_USER_ITEMS);
  UiJcReadItemsIfOn(ctx, UI_JC_MASK_USER_CODE);
  UiJcClose(ctx);
  return DlgCommitDocumentSettings(ctx, 4);
}

void DlgCancelSheet(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return;
  CONTEXT_WORK_AREA* w = ctx->work;
  if (w->sheet.committedByApply && w->savedCopy)
    std::memcpy(ctx->store, w->savedCopy, sizeof(SETTING_STORE));
  else
    w->sheet.applied = 0;
}

int DlgApplyDeviceSheet(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  CONTEXT_WORK_AREA* w = ctx->work;
  uint64_t uiMode = StgGetValue(ctx, sid::rdmPresentUIMode, nullptr);
  const auto applied = w->sheet.applied;
  w->sheet.applied = 1;
  int result = DlgApplySheetCore(ctx);
  if (!result) {
    // Nothing is taken as committed: the kept copy stays, so the next apply writes the changes again,
    // and a sheet then cancelled does not store them at its end either.
    const DWORD error = GetLastError();
    w->sheet.applied = applied;
    StgSetValue(ctx, sid::rdmPresentUIMode, uiMode);
    SetLastError(error);
    return 0;
  }
  // Later comparisons start from what was just committed, and a Cancel goes back to it.
  StgFreeStoreCopyLists(ctx);
  StgKeepStoreCopy(ctx);
  w->sheet.committedByApply = 1;
  JcReadItems(ctx, UI_JC_MASK_ALL_ITEMS);
  StgSetValue(ctx, sid::rdmPresentUIMode, uiMode);
  if (!w->sheet.callback) return result;
  if (w->sheet.kind == DLG_SHEET_DEVICE) {
    PRINTER_INFO_7W info{};
    info.pszObjectGUID = nullptr;
    info.dwAction = DSPRINT_UPDATE;
    KvGoOnAfterFailure(SetPrinterW(ctx->printer, 7, reinterpret_cast<LPBYTE>(&info), 0),
                       "the update only asks the directory service to publish the printer again; the settings "
                       "are committed, and a user who may not administer the printer cannot ask it");
    w->sheet.callback(w->sheet.handle, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
  } else if (w->docPropMode & (DM_UPDATE | DM_COPY)) {
    w->sheet.callback(w->sheet.handle, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
  }
  return result;
}
