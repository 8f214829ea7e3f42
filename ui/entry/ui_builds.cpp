// The interface library's own builds of common operations.
#include "ui_builds.h"

#include <cstring>
#include <utility>

#include "config/paths.h"
#include "features/fm_custom_sizes.h"
#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "kvplat/controls.h"
#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_strings.h"
#include "ui_device_query.h"
#include "ui_intake.h"
#include "ui_jobctl.h"
#include "ui_paths.h"
#include "ui_printer_data.h"
#include "ui_settings_file.h"

namespace {

// The table is built at compile time by the lambda, so it stands complete before any start-up code
// runs and can be handed to the common library at load. h{} leaves a row that is not named here
// null, and a null row keeps the common build. Lambdas used as rows must stay captureless to
// convert to plain function pointers.
constexpr LIBRARY_HOOKS kInterfaceBuilds = [] {
  LIBRARY_HOOKS h{};
  h.CfgLoadString = DlgLoadString;
  h.CfgWriteFontTableRows = UiWriteFontTableRows;
  h.StgResetAllItems = UiResetSettingsToDefaults;
  h.StgInitStateBytes = UiInitStateBytes;
  h.StgWritePrivateTexts = UiWritePrivateTexts;
  h.StgSetContextLanguage = UiSetContextLanguage;
  h.StgFinishContextCreation = UiJcImportAtCreation;
  h.RuleRunTransact = UiRunTransact;
  h.ImgGetCustomPaperSize = UiGetCustomPaperSize;
  h.CfgTransferSettingsFile = InstTransferSettingsSection;
  h.CfgReadSettingsFile = InstLoadSettingsFile;
  h.CfgTestRstHeader = InstCheckSettingsFileHeader;
  h.CfgCheckLockedSettings = InstCheckLockedSettings;
  h.CfgNormalizeSectionName = UiBracketsToCommas;
  h.RuleApplyUserMacro = UiApplyUserMacro;
  h.StgEditChapterRows = UiEditChapterRows;
  h.StgDeleteChapterRow = UiDeleteChapterRow;
  h.StgClearChapterRows = UiClearChapterRows;
  h.OpenBidiDevice = UiOpenBidiDevice;
  h.BidiReadConfig = UiBidiReadConfig;
  h.BidiReadOptions = UiBidiReadOptions;
  h.BidiShowWaitWindow = UiShowWaitWindow;
  h.BidiCloseWaitWindow = UiCloseWaitWindow;
  h.StgReleaseLibraryParts = DlgReleaseLibraryParts;
  h.StgGetModuleTable = UiGetModuleTable;
  h.StgApplySourcePaper = FmApplySourcePaper;
  h.StgApplySourcePaperLandscape = FmApplySourcePaperLandscape;
  // The stored lists: loads with the fallback and warning, saves with name and comment.
  h.CfgLoadPreset = [](SETTING_CONTEXT* ctx, const WCHAR* key) {
    // The row answers a constant 1, so the caller learns nothing from it about how the load went.
    FmLoadPreset(ctx, key);
    return 1;
  };
  h.CfgSavePresetByIndex = FmSavePresetByIndex;
  h.CfgSaveQualityByIndex = FmSaveQualityByIndex;
  h.CfgReadQualityNameByIndex = FmReadQualityNameByIndex;
  return h;
}();

constexpr char kMark[] = "KCOMMON";
constexpr BYTE kMarkVersion = 5;

constexpr WORD kChapterDialog = 1044;
constexpr int kChapterList = 2800;

// The chapter list of the open chapter dialog, or none.
HWND ChapterList(SETTING_CONTEXT* ctx) {
  // Null covers both a dialog that is not found and one without a window. The callers then change
  // the rows without touching the screen, except the delete, which needs the list to know its row.
  const DIALOG_DESC* dlg = StgFindDialog(ctx, kChapterDialog);
  return dlg && dlg->window ? GetDlgItem(static_cast<HWND>(dlg->window), kChapterList) : nullptr;
}

void SelectAndRepaint(HWND list, int row) {
  // A row of -1 clears the selection. A selection set by message sends no LBN_SELCHANGE, so the
  // dialog is not told of it. The repaint covers the full list because callers come here after
  // changing its rows.
  SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

const LIBRARY_HOOKS* UiGetLibraryHooks() { return &kInterfaceBuilds; }

int UiFillLibraryHooks() { return StgFillLibraryHooks(&kInterfaceBuilds); }

void UiWritePrivateTexts(SETTING_CONTEXT* ctx) {
  // Runs before the null test, so the common build gets ctx unchecked, and before the mark, so
  // that it cannot overwrite it.
  StgWritePrivateTextsCommon(ctx);
  if (!ctx || !ctx->store) return;
  auto* h = reinterpret_cast<PRIVATE_DEVMODE_HEADER*>(ctx->store->bytes + PDM_OFF);
  static_assert(sizeof(kMark) <= sizeof(h->kcomMark));
  // Eight bytes are copied, the seven letters and the terminator; the assertion above keeps them
  // inside the field.
  std::memcpy(h->kcomMark, kMark, sizeof(kMark));
  h->kcomVersion = kMarkVersion;
}

void UiInitStateBytes(SETTING_CONTEXT* ctx) { UiSetSetupEnvironment(ctx); }

void UiSetContextLanguage(SETTING_CONTEXT* ctx) { UiSetResourceLanguage(ctx); }

DWORD UiRunTransact(SETTING_CONTEXT* ctx, IMG_REF transacts) {
  return RuleWalkTransacts(ctx, transacts, [](SETTING_CONTEXT* c, WORD id, DWORD value) {
    if (id == sid::wdmBuiltInFunc)
      DlgRunFollowUp(c, static_cast<WORD>(value));
    else
      StgSetValueOrResString(c, id, value);
  });
}

int UiGetCustomPaperSize(SETTING_CONTEXT* ctx, LONG size[2], DWORD code, int oriented) {
  return StgGetCustomPaperSizeOfSheet(ctx, size, code, oriented);
}

LONG UiApplyUserMacro(SETTING_CONTEXT* ctx) { return RuleApplyUserMacroWith(ctx, true); }

int UiEditChapterRows(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, const DWORD* pages, void* unused,
                      const WCHAR (*ranges)[STG_CHAPTER_RANGE_CHARS]) {
  DWORD refusal = 0;
  // refusal stays 0 unless the merge names a message, so a non-zero result without one goes back
  // silently.
  int result = StgEditChapterRowsWith(ctx, dialog, pages, unused, ranges, &refusal);
  if (!ctx || !ctx->work) return result;
  if (result != 0) {
    // The user learns why the pages were not taken; the rows are as they were.
    if (refusal) {
      WCHAR* text = ctx->work->textBuffer;
      // The capacity is in characters, not bytes, as the string loader takes it.
      const int capacity = int(sizeof(ctx->work->textBuffer) / sizeof(WCHAR));
      CfgLoadString(ctx, refusal, text, capacity, 1);
      const WCHAR* caption = CfgGetPrinterName(ctx);
      // The chapter dialog as owner stays disabled while the message is up. A null caption would
      // make Windows show its own error title, hence the empty string.
      MessageBoxW(dialog ? static_cast<HWND>(dialog->window) : nullptr, text, caption ? caption : u"", MB_ICONWARNING);
    }
    return result;
  }
  // The number of chapters is read after the merge and turned into a zero-based row: 5 chapters
  // select row 4.
  if (HWND list = ChapterList(ctx)) SelectAndRepaint(list, int(StgGetValue(ctx, sid::wdmChapterNum, nullptr)) - 1);
  return result;
}

int UiDeleteChapterRow(SETTING_CONTEXT* ctx) {
  HWND list = ChapterList(ctx);
  if (!list) return 1;
  LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selected < 0) return 1;
  // A result of 0 or more is used as the index of the first free row, which is also the number of
  // rows left. Deleting row 4 of five gives 4, so row 3 is selected; deleting row 1 keeps 1;
  // deleting the sole row gives 0 and row 0 stays.
  int empty = StgDeleteChapterRowAt(ctx, DWORD(selected));
  if (empty < 0) return 1;
  // The selection stays at the deleted row's place, or moves up when that was the last row.
  int select = int(selected) >= empty && empty > 0 ? empty - 1 : int(selected);
  SelectAndRepaint(list, select);
  return 0;
}

int UiClearChapterRows(SETTING_CONTEXT* ctx) {
  int result = StgClearChapterRowsCommon(ctx);
  // The rows are cleared whether or not the dialog is open; just the selection depends on the
  // list.
  if (HWND list = ChapterList(ctx)) SelectAndRepaint(list, 0);
  return result;
}
