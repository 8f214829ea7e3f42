// Cross-page refresh lists and the page texts of the first UI hook.
#include "sheets/dlg_refresh.h"

#include "config/driver_lists.h"
#include "config/resource_strings.h"
#include "driverdata/rule_values.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_values.h"

namespace {

// Each table ends with a {0, 0} row, because the loops below stop at page id 0 and carry no count.
// A table may name several controls on one page or the same control id on two pages, as 2017 is on
// 1001 and 1002, so a control is always looked up by the pair.
constexpr PAGE_CONTROL_PAIR kSourceCombos[] = {{1001, 2007}, {1002, 2007}, {0, 0}};
constexpr PAGE_CONTROL_PAIR kPaperSizeCombos[] = {{1001, 2017}, {1001, 2023}, {1002, 2017}, {1002, 2053}, {0, 0}};
constexpr PAGE_CONTROL_PAIR kOutputTrayCombos[] = {{1001, 2011}, {1002, 2066}, {0, 0}};
constexpr PAGE_CONTROL_PAIR kLayoutCombos[] = {{1003, 2085}, {1003, 2087}, {0, 0}};
constexpr PAGE_CONTROL_PAIR kPresetControls[] = {
    {1007, 2139}, {1001, 2001}, {1002, 2036}, {1002, 2388}, {1003, 2078}, {1003, 2389},
    {1004, 2095}, {1004, 2390}, {4016, 2921}, {4016, 2924}, {4030, 3112}, {4030, 3113},
    {1005, 2109}, {1005, 2391}, {1042, 2713}, {1042, 2733}, {0, 0}};
constexpr int kPresetLists = 2;  // the maintenance list and the preset list come first
constexpr WORD kPresetBase = 119;
constexpr WORD kWatermarkPage = 1003, kWatermarkCombo = 2089;
constexpr WORD kStampPage = 1003, kOverlayButton = 2407, kStampCheck = 2088, kStampText = 2082;
constexpr WORD kOptionPage = 1011, kPortraitFeed = 2173, kLandscapeFeed = 2175;
constexpr WORD kStrStampOverlay = 563, kStrOverlayFile = 13500, kStrPortraitFeed = 13724, kStrLandscapeFeed = 13725;

// The control of an open page, none when the page is closed or lacks it.
CONTROL_DESC* OpenControl(SETTING_CONTEXT* ctx, WORD pageId, WORD controlId, DIALOG_DESC** pageOut) {
  // Both window checks matter: a page or control can have a description while no window exists for
  // it, and callers go on to initialise or message that window. pageOut is written only on
  // success.
  DIALOG_DESC* page = StgFindDialog(ctx, pageId);
  if (!page || !page->window) return nullptr;
  CONTROL_DESC* c = StgFindControlById(ctx, page, controlId);
  if (!c || !c->window) return nullptr;
  *pageOut = page;
  return c;
}

// Needs ctx->work, which PgInitPageTexts checks first. The text passes through the shared work
// buffer, so each call overwrites what the buffer held before.
void SetText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, WORD controlId, WORD stringId) {
  HWND w = GetDlgItem(static_cast<HWND>(page->window), controlId);
  if (!w) return;
  WCHAR* text = ctx->work->textBuffer;
  CfgLoadString(ctx, stringId, text, 1024, 1);
  SetWindowTextW(w, text);
}

}  // namespace

void PgRefreshControlList(SETTING_CONTEXT* ctx, const PAGE_CONTROL_PAIR* pairs) {
  if (!ctx || !pairs) return;
  for (const PAGE_CONTROL_PAIR* p = pairs; p->pageId; ++p) {
    DIALOG_DESC* page = nullptr;
    // A closed page or absent control is skipped and the walk goes on to the next pair.
    if (CONTROL_DESC* c = OpenControl(ctx, p->pageId, p->controlId, &page)) CtlInitControl(ctx, page, c);
  }
}

void PgRefreshSourceCombos(SETTING_CONTEXT* ctx) { PgRefreshControlList(ctx, kSourceCombos); }
void PgRefreshPaperSizeCombos(SETTING_CONTEXT* ctx) { PgRefreshControlList(ctx, kPaperSizeCombos); }
void PgRefreshOutputTrayCombos(SETTING_CONTEXT* ctx) { PgRefreshControlList(ctx, kOutputTrayCombos); }
void PgRefreshLayoutCombos(SETTING_CONTEXT* ctx) { PgRefreshControlList(ctx, kLayoutCombos); }

// Not a plain PgRefreshControlList call, because the first kPresetLists rows may need their value
// corrected first. With 3 stored presets the values 119 to 121 stay, while 122 gives 122 - 119 =
// 3, which is not below 3, and falls back to 119. With no presets, 119 itself meets the test and
// is simply set again.
void PgRefreshPresetControls(SETTING_CONTEXT* ctx) {
  if (!ctx) return;
  for (int i = 0; kPresetControls[i].pageId; ++i) {
    DIALOG_DESC* page = nullptr;
    CONTROL_DESC* c = OpenControl(ctx, kPresetControls[i].pageId, kPresetControls[i].controlId, &page);
    // Skips the value correction too, so a preset list on a closed page keeps its value here.
    if (!c) continue;
    // Signed: the unsaved state 118 stays.
    if (i < kPresetLists && int(CtlGetValue(ctx, c)) - kPresetBase >= CfgGetPresetCount(ctx))
      CtlSetValue(ctx, c, kPresetBase);
    // Comes after the correction, so that the control is initialised with the value already back
    // in range.
    CtlInitControl(ctx, page, c);
  }
}

// Has no null check of its own because each function called returns on a null context.
void PgRefreshListsAfterChange(SETTING_CONTEXT* ctx) {
  PgRefreshWatermarkCombo(ctx);
  PgRefreshLayoutCombos(ctx);
  PgRefreshSourceCombos(ctx);
  PgRefreshPresetControls(ctx);
  PgRefreshOutputTrayCombos(ctx);
  PgRefreshPaperSizeCombos(ctx);
}

void PgRefreshWatermarkCombo(SETTING_CONTEXT* ctx) {
  // At -1 it returns before the combo is emptied, so the existing entries stay.
  if (!ctx || RuleGetWatermarkId(ctx) == -1) return;
  DIALOG_DESC* page = nullptr;
  CONTROL_DESC* c = OpenControl(ctx, kWatermarkPage, kWatermarkCombo, &page);
  if (!c) return;
  // Empties the list and its selection first, so that entries from before the change cannot remain
  // beside those the initialisation adds.
  SendMessageW(static_cast<HWND>(c->window), CB_RESETCONTENT, 0, 0);
  CtlInitControl(ctx, page, c);
}

int PgInitPageTexts(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message) {
  // Acts only on the call for the page itself, where control is null, and only once the page has
  // its window.
  if (!ctx || !ctx->work || !page || !page->window || control || message != WM_INITDIALOG) return 0;
  if (page->id == kStampPage) {
    // The overlay button decides for the whole group: it must be described, exist in the window
    // and not be excluded, or both stamp texts stay as they are. Feature bit 6 matters only for
    // the second text.
    CONTROL_DESC* overlay = StgFindControlById(ctx, page, kOverlayButton);
    if (overlay && GetDlgItem(static_cast<HWND>(page->window), kOverlayButton) &&
        !CtlIsExcluded(ctx, overlay->ruleNode, kOverlayButton)) {
      SetText(ctx, page, kStampCheck, kStrStampOverlay);
      if (StgIsFeatureBitSet(6)) SetText(ctx, page, kStampText, kStrOverlayFile);
    }
  } else if (page->id == kOptionPage) {
    // The two labels always get opposite strings: a nonzero setting puts 13724 on control 2173 and
    // 13725 on 2175, and zero swaps them.
    bool portraitFirst = StgGetValue(ctx, sid::rdmMachineTypeFeed, nullptr) != 0;
    SetText(ctx, page, kPortraitFeed, portraitFirst ? kStrPortraitFeed : kStrLandscapeFeed);
    SetText(ctx, page, kLandscapeFeed, portraitFirst ? kStrLandscapeFeed : kStrPortraitFeed);
  }
  return 0;
}
