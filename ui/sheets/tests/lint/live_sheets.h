// The model's printer with its sheets opened as a user opens them, for the lints that walk them live.
#pragma once
#include <functional>
#include <vector>

#include "kvplat/propsheet.h"
#include "kvplat/spooler.h"
#include "kvplat/uiscript.h"
#include "settings/item_records.h"
#include "sheets/dlg_sheets.h"
#include "sheets/tests/sheets_fixture.h"

namespace uilint {

// The model's printer, its sheets opened through the common property sheet service.
class LiveLint : public uitest::SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    InstallSheetService();
  }
  // Each page of a sheet of `kind` brought to the front and visited; the sheet is cancelled after.
  std::vector<int> EachPage(WORD kind, const std::function<void(int, HWND)>& visit) {
    gCtx = ctx_;
    gKind = kind;
    std::vector<int> pages;
    kvp::ui::ScriptCall([&] {
      HWND sheet = GetActiveWindow();
      pages = kvp::ui::SheetPageIds(sheet);
      for (size_t i = 0; i < pages.size(); ++i) {
        SendMessageW(sheet, PSM_SETCURSEL, WPARAM(i), 0);
        kvp::ui::RunUntilIdle();
        visit(pages[i], reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
      }
    });
    kvp::ui::ScriptPressCancel();
    DWORD result = 0;
    DlgCallCommonPropertySheet(nullptr, AddPages, 0, &result);
    kvp::ui::ScriptReset();
    return pages;
  }
  // The printer's driver names the Japanese help file, so its interface is Japanese; the context is made
  // again as a new sheet would make it, of `printer` (the model's printer when none is named).
  void UseJapanese(HANDLE printer = nullptr) {
    if (!printer) printer = printer_;
    DWORD need = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buf.data(), need, &need));
    DRIVER_INFO_3W di = *reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    std::u16string help = u"KV8350jp.hlp";
    di.pHelpFile = help.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di)));
    kvp::ui::ResetWindows();
    StgReleaseContext(ctx_, STG_RELEASE_FREE);
    StgPurgeContextCache(1);
    ctx_ = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  static LONG AddPages(PROPSHEETUI_INFO* info, LPARAM) {
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    gCtx->work->sheet.callback = info->pfnComPropSheet;
    gCtx->work->sheet.handle = info->hComPropSheet;
    return DlgAddSheetPages(gCtx, gKind) > 0 ? 1 : -1;
  }
  static inline SETTING_CONTEXT* gCtx = nullptr;
  static inline WORD gKind = 0;
};

}  // namespace uilint
