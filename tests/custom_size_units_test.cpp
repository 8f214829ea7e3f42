// The custom size input of the document sheet as a user meets it, played in this process on the sheet an
// application opens: a size typed in one unit and shown in the other, switched back and forth, is the size
// typed, in what the fields show and in the DEVMODE the sheet hands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvplat/controls.h"
#include "kvplat/devmode.h"
#include "kvplat/propsheet.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"
#include "kvtest/driver_roads.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

namespace ui = kvp::ui;

constexpr WORD kPaperSize = 2017, kLength = 2682, kWidth = 2689, kUnitButton = 3531, kMillimetres = 2182,
               kInches = 2183;

class CustomSizeUnits : public ::testing::Test, protected kvtest::DriverRoads {
 protected:
  void SetUp() override {
    findings_ = root_.path() + "/devmode-findings.txt";
    setenv(STG_DEVMODE_FINDINGS_VARIABLE, findings_.c_str(), 1);
    Open(kvtest::InstallModelPrinter(u"Unit plotter", kvsetup::kDeliverables | kvsetup::kModelFiles), u"Unit plotter");
    if (HasFatalFailure()) return;
    InstallSheetService();
    StgInitLibraryLocks();
    ctx_ = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    Close();
    unsetenv(STG_DEVMODE_FINDINGS_VARIABLE);
  }
  // What the driver's check found wrong in the DEVMODEs it handed out, "" for nothing.
  std::string Findings() {
    std::ifstream in(findings_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  DWORD Value(const std::vector<BYTE>& dm, WORD id) {
    std::memcpy(StgGetDevmode(ctx_), dm.data(), STG_DEVMODE_SIZE);
    return DWORD(StgGetValue(ctx_, id, nullptr));
  }

  // The display unit chosen in the unit dialog of the custom size input.
  static void Unit(WORD radio) {
    ui::ScriptClick(kUnitButton);
    ui::ScriptClick(radio);
    ui::ScriptPressOk();
  }
  // A field's text replaced by `text`, as a user clears it and pastes.
  static void Replace(WORD field, std::u16string_view text) {
    for (int i = 0; i < 10; ++i) ui::ScriptKey(field, VK_DELETE);
    ui::ScriptPaste(field, text);
  }
  // The length and width fields as the custom size input shows them at this point of the script.
  void Shown(std::vector<std::string>* shown) {
    ui::ScriptCall([shown] {
      std::string both;
      for (WORD field : {kLength, kWidth}) {
        WCHAR text[64] = {};
        GetDlgItemTextW(GetActiveWindow(), field, text, 64);
        both += (both.empty() ? "" : " x ") + kvp::ToUtf8(kvp::WView(text));
      }
      shown->push_back(both);
    });
  }

  kvtest::TempRoot root_;
  std::string findings_;
  SETTING_CONTEXT* ctx_ = nullptr;
};

// 500 x 300 mm typed, then the unit switched to inches and back to millimetres twice before OK: the inch
// fields show 19.69 x 11.81 (500 mm is 19.685 in.), the millimetre fields 500.0 x 300.0 again each time, and
// the sheet hands out 500 x 300 mm, the dots of 500.0 and 300.0 mm and no inch values (the size lies between
// two hundredths of an inch).
TEST_F(CustomSizeUnits, ASizeTypedInMillimetresComesBackAsTypedThroughInchesTwice) {
  ui::ScriptReset();
  ui::ClearLogs();
  std::vector<std::string> shown;
  ui::ScriptCall([] {
    HWND sheet = GetActiveWindow();
    const std::vector<int> ids = ui::SheetPageIds(sheet);
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == 1002) SendMessageW(sheet, PSM_SETCURSEL, WPARAM(i), 0);
  });
  ui::ScriptSelectText(kPaperSize, u"Custom size");
  Unit(kMillimetres);
  Replace(kLength, u"500");
  Replace(kWidth, u"300");
  for (int trip = 0; trip < 2; ++trip) {
    Unit(kInches);
    Shown(&shown);
    Unit(kMillimetres);
    Shown(&shown);
  }
  ui::ScriptPressOk();
  ui::ScriptPressOk();
  std::vector<BYTE> out(STG_DEVMODE_SIZE, 0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                DM_IN_PROMPT | DM_OUT_BUFFER),
            IDOK);
  EXPECT_TRUE(ui::ScriptErrors().empty()) << (ui::ScriptErrors().empty() ? "" : ui::ScriptErrors()[0]);
  EXPECT_TRUE(ui::MessageBoxLog().empty()) << kvp::ToUtf8(ui::MessageBoxLog()[0].text);
  ui::ScriptReset();
  const std::vector<std::string> want = {"19.69 x 11.81", "500.0 x 300.0", "19.69 x 11.81", "500.0 x 300.0"};
  EXPECT_EQ(shown, want);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(dm->dmPaperLength, 5000);
  EXPECT_EQ(dm->dmPaperWidth, 3000);
  EXPECT_EQ(Value(out, sid::rdmPaperFreeSizeLength), DWORD(StgSideDots(STG_UNIT_METRIC, 5000)));  // 23622
  EXPECT_EQ(Value(out, sid::rdmPaperFreeSizeWidth), DWORD(StgSideDots(STG_UNIT_METRIC, 3000)));   // 14172
  EXPECT_EQ(Value(out, sid::rdmPaperINCHLength), 0u);
  EXPECT_EQ(Value(out, sid::rdmPaperINCHWidth), 0u);
  EXPECT_EQ(Findings(), "");
}

}  // namespace
