// A printer of the model with one open settings context, for the sheets' text operations: strings
// loaded through the interface library's loader, the tests' own resource library swapped in where a test
// needs message formats or the wait window, and the window core reset between cases.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "config/resource_strings.h"
#include "entry/tests/ui_fixture.h"
#include "kvtest/canvas.h"
#include "kvplat/dialog.h"
#include "kvplat/drvcontract.h"
#include "kvplat/module.h"
#include "kvplat/propsheet.h"
#include "kvplat/paint.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_sheets.h"
#include "ui_builds.h"
#include "ui_workers.h"

namespace uitest {

// The text a list box of the active window draws within the box of row `row` as it paints (a row of an
// entry gone draws none): what the user sees the row name, whatever the row's own string holds.
inline std::u16string RowTextDrawn(int listId, int row) {
  HWND list = GetDlgItem(GetActiveWindow(), listId);
  RECT box{};
  const bool has = list && SendMessageW(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&box)) != LB_ERR;
  std::u16string shown;
  kvp::test::WatchDrawnText([&](const kvp::test::DrawnText& t) {
    const LONG middle = (t.clip.top + t.clip.bottom) / 2;
    if (has && middle >= box.top && middle < box.bottom) shown += t.text;
  });
  kvp::ui::Picture picture;
  EXPECT_TRUE(list && kvp::ui::DrawWindow(list, &picture));
  kvp::test::WatchDrawnText({});
  return shown;
}

class SheetsTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    UiFillLibraryHooks();
    OpenContext();
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
  }
  void TearDown() override {
    kvp::ui::ResetWindows();
    kvp::ui::ClearLogs();
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    ctx_ = nullptr;
    if (offers_) ClosePrinter(offers_);
    offers_ = nullptr;
    StgResetLibraryHooks();
    ModelPrinterTest::TearDown();
  }
  // The pages' windows and subclassed procedures forgotten, by the platform and in the context's dialog
  // table, so that the next page or dialog opens afresh.
  void ForgetWindows() {
    kvp::ui::ResetWindows();
    for (int d = 0; ctx_ && ctx_->dialogs && d < ctx_->dialogs->count; ++d) {
      DIALOG_DESC& dlg = ctx_->dialogs->rows[d];
      dlg.window = nullptr;
      for (int i = 0; i < dlg.controlCount; ++i) dlg.controls[i].window = nullptr, dlg.controls[i].savedProc = 0;
    }
  }
  // The context opened again on a printer of the offers data, for what this model does not offer.
  void UseOffersPrinter() { UsePrinter(kvtest::InstallOffersPrinter()); }
  // The context opened again on `printer`, which the fixture closes.
  void UsePrinter(HANDLE printer) {
    offers_ = printer;
    ASSERT_NE(offers_, nullptr);
    StgReleaseContext(ctx_, STG_RELEASE_FREE);
    ctx_ = StgCreateContextEx(offers_, offers_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmLanguageID, 1);
    StgSetValue(ctx_, sid::rdmDspUnit, 0);
    CfgFreeContextLibraries(ctx_);
    DlgPrepareUi(ctx_, nullptr);
    ctx_->dialogInUse = 1002;
  }
  HANDLE offers_ = nullptr;
  // The printer set up as the spooler has the interface library set up a printer it adds: the data
  // folder with the driver INI and the files of the default presets and quality entries the lists name.
  // The fixture installs the model's files only, so no set-up ran at the add; tests whose apply stores
  // what a printer keeps in its driver INI need it. The context is opened again on the set-up printer.
  void SetUpPrinter() {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    ctx_ = nullptr;
    ASSERT_TRUE(UiPrinterEvent(name_.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    OpenContext();
  }
  // The context of the tests: English, millimetres, no resource library held yet.
  void OpenContext() {
    ctx_ = Open();
    ASSERT_NE(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmLanguageID, 1);
    StgSetValue(ctx_, sid::rdmDspUnit, 0);
    CfgFreeContextLibraries(ctx_);
  }
  // The common property sheet service where the system's own components are, for tests that open
  // whole sheets.
  void InstallSheetService() {
    std::string sys;
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\System32", sys), 0u);
    std::filesystem::create_directories(sys);
    std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/compstui.so", sys + "/compstui.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The tests' own resource library in place of the model's.
  void UseFixtureLibrary() {
    std::string host;
    ASSERT_EQ(kvp::MapPath(u"C:\\fixtures\\kvuifix.dll", host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/kvuifix.so", host,
                               std::filesystem::copy_options::overwrite_existing);
    CfgFreeContextLibraries(ctx_);
    ctx_->resourceLib = LoadLibraryW(u"C:\\fixtures\\kvuifix.dll");
    ASSERT_NE(ctx_->resourceLib, nullptr);
  }
  // A string through the library's loader, checked to stay inside its capacity.
  std::u16string Load(DWORD id, int capacity = 256, int decorate = 1) {
    std::vector<WCHAR> buf((size_t)capacity + 4, u'#');
    CfgLoadString(ctx_, id, buf.data(), capacity, decorate);
    EXPECT_EQ(buf[(size_t)capacity], u'#') << "written past the capacity of string " << id;
    return std::u16string(kvp::WView(buf.data()));
  }
  // Opens page `id` as the sheet would, in a host window of its own, and lets it finish its initialisation.
  HWND OpenPage(WORD id) {
    psp_ = {};
    psp_.dwSize = sizeof psp_;
    psp_.pszTemplate = MAKEINTRESOURCEW(id);
    psp_.lParam = reinterpret_cast<LPARAM>(ctx_);
    ctx_->dialogInUse = SHORT(id);
    host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(id), host_, PgPageProc,
                                   reinterpret_cast<LPARAM>(&psp_));
    kvp::ui::RunUntilIdle();
    return page;
  }
  SETTING_CONTEXT* ctx_ = nullptr;
  PROPSHEETPAGEW psp_{};
  HWND host_ = nullptr;
};

// A sheets test whose context holds the prepared dialogs; the pages' windows and subclassed procedures
// are forgotten before the context goes, since the test's windows are not the sheet's.
class PreparedSheetsTest : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    DlgPrepareUi(ctx_, nullptr);
  }
  void TearDown() override {
    ForgetWindows();
    SheetsTest::TearDown();
  }
};

// A printer whose data offers features the model lacks (the driver API's test data): its covers come from
// the first cut-sheet tray, which this model has not, or the manual feed; its back and reverse covers are
// hidden and its chapter tray is a number, not a choice of trays; its numbers name a value's string where
// the model names their unit. The context of the test is that printer's, prepared for the sheets.
class OffersSheetsTest : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    UseOffersPrinter();
  }
};

using kvtest::Canvas;

}  // namespace uitest
