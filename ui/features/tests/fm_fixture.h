// One context of the installed model printer (with the companions) for the feature-dialog tests, with
#pragma once
#include "../../entry/tests/ui_fixture.h"

#include <filesystem>
#include <string>

#include "config/paths.h"
#include "kvplat/root.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_proc.h"
#include "sheets/tests/sheets_fixture.h"
#include "settings/store.h"

namespace fmtest {

class FeatureTest : public uitest::CompanionPrinterTest {
 protected:
  DWORD V(WORD id) { return (DWORD)StgGetValue(ctx_, id, nullptr); }
  void Set(WORD id, DWORD v) { StgSetValue(ctx_, id, v); }
  DEVMODEW* Dm() { return StgGetDevmode(ctx_); }
};

// A prepared context with one driver dialog open (modeless, in a host window of its own) as its launcher
// shows it; the dialog goes with the test.
class DriverDialogTest : public uitest::PreparedSheetsTest {
 protected:
  // The driver INI's folder, as a printer's set-up makes it: what the dialogs store goes there.
  void SetUp() override {
    PreparedSheetsTest::SetUp();
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    PreparedSheetsTest::TearDown();
  }
  HWND Open(WORD id) {
    ctx_->dialogInUse = SHORT(id);
    host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr, nullptr, nullptr, nullptr);
    dialog_ = CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(id), host_, DlgProc,
                                 reinterpret_cast<LPARAM>(ctx_));
    kvp::ui::RunUntilIdle();
    return dialog_;
  }
  HWND dialog_ = nullptr;
};

}  // namespace fmtest
