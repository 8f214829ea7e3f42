// What the sheets offer on this printer: a dialog is offered where it has something to choose, a control on
// the sheet opens it, and a choice of a part the printer lacks (a folding unit, a hard disk, a duplex unit,
// colour) is not offered.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "driverdata/rule_eval.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/regions.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/sheets_fixture.h"

namespace {

constexpr WORD kFinishingPage = 1004, kFoldingTick = 3351, kFoldingDialog = 4028;

class ModelOffers : public uitest::PreparedSheetsTest {
 protected:
  CONTROL_DESC* Control(WORD dialog, WORD id) { return StgFindControlById(ctx_, StgFindDialog(ctx_, dialog), id); }
  int Excluded(WORD dialog, WORD id) {
    CONTROL_DESC* c = Control(dialog, id);
    EXPECT_NE(c, nullptr) << dialog << "/" << id;
    return c ? CtlIsExcluded(ctx_, c->ruleNode, id) : -1;
  }
  DWORD Option(const char* name) {
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName(name);
    EXPECT_NE(e, nullptr) << name;
    return e ? e->value : 0;
  }
};

}  // namespace

// With the model's fan folding unit installed, the finishing page's folding switch is offered; switching it
// on sends the output to the folding unit and opens the folding dialog, which shows the fan unit's patterns
// to choose with the stored one chosen (a pattern only the folder unit folds gives way to the fan unit's).
TEST_F(ModelOffers, FoldingWithTheFanUnitIsChosenAndOpenedFromTheFinishingPage) {
  StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 1);
  EXPECT_EQ(Excluded(kFinishingPage, kFoldingTick), 0);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, kFoldingDialog), 4), 1);
  struct Case {
    const char* stored;  // the folding pattern stored before
    WORD chosen;         // the radio button shown chosen
  };
  for (const Case& c : {Case{nullptr, 3222}, Case{"IDS_FOLDING_STANDARD", 3222}, Case{"IDS_FOLDING_FANONLY", 3228}}) {
    SCOPED_TRACE(c.stored ? c.stored : "as installed");
    StgSetValue(ctx_, sid::rdmFunc2SelectFolding, 0);
    if (c.stored) StgSetOptionValue(ctx_, sid::rdmFoldingType, Option(c.stored));
    StgSetValue(ctx_, sid::rdmFunc2SelectFolding, 1);
    CONTROL_DESC* tick = Control(kFinishingPage, kFoldingTick);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(RuleRunNodeTransact(ctx_, IMG_REF(uintptr_t(tick->ruleNode))), kFoldingDialog);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmOutputTrayID, nullptr), Option("IDS_OUTPUT_FOLDER"));
    struct Radio {
      WORD id;
      LRESULT checked;
      BOOL enabled, visible;
    };
    std::vector<Radio> radios;
    kvp::ui::ScriptCall([&] {
      for (WORD id : {3217, 3221, 3222, 3228}) {
        HWND r = GetDlgItem(GetActiveWindow(), id);
        radios.push_back({id, SendMessageW(r, BM_GETCHECK, 0, 0), IsWindowEnabled(r), IsWindowVisible(r)});
      }
    });
    kvp::ui::ScriptPressCancel();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, kFoldingDialog, nullptr), IDCANCEL);
    kvp::ui::ResetWindows();
    ASSERT_EQ(radios.size(), 4u);
    for (const Radio& r : radios) {
      SCOPED_TRACE(r.id);
      const bool fan = r.id == 3222 || r.id == 3228;  // the folder unit's patterns are not shown
      EXPECT_EQ(r.visible, fan ? TRUE : FALSE);
      if (!fan) continue;
      EXPECT_EQ(r.enabled, TRUE);
      EXPECT_EQ(r.checked, r.id == c.chosen ? BST_CHECKED : BST_UNCHECKED);
    }
  }
  // Choosing another output tray switches folding off.
  StgSetOptionValue(ctx_, sid::rdmOutputTrayID, Option("IDS_OUTPUT_TOP"));
  CONTROL_DESC* output = Control(1002, 2066);
  ASSERT_NE(output, nullptr);
  RuleRunNodeTransact(ctx_, IMG_REF(uintptr_t(output->ruleNode)));
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFunc2SelectFolding, nullptr), 0u);
}

// Choices of parts this printer lacks are not offered: the folding switch without a folding unit, the jobs
// kept on a hard disk it has not, the duplex lock of a printer without duplex, and the colour balance tab of
// a monochrome printer.
TEST_F(ModelOffers, ChoicesOfPartsThePrinterLacksAreNotOffered) {
  struct Case {
    const char* what;
    WORD dialog, control;
  };
  const Case cases[] = {
      {"folding without a folding unit", kFinishingPage, kFoldingTick},
      {"store on hard disk", 1016, 3368},
      {"sample print", 1016, 3367},
      {"hold print", 1016, 3370},
      {"locked print", 1016, 3374},
      {"duplex lock", 4031, 3472},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Excluded(c.dialog, c.control), 1);
  }
  // The user settings' sheet leaves out the colour balance page.
  std::vector<int> pages;
  kvp::ui::ScriptCall([&] { pages = kvp::ui::SheetPageIds(GetActiveWindow()); });
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, 1021, nullptr);
  EXPECT_EQ(pages, (std::vector<int>{1021, 1029}));
}

// Colour profiles mean nothing to this monochrome printer: the profile choice of the user settings and the
// profile list are hidden, and neither the profile dialog nor its add and change dialogs are offered.
TEST_F(ModelOffers, ColourProfilesAreNotOfferedOnTheMonochromePrinter) {
  for (WORD dialog : {1021, 4010}) EXPECT_EQ(Excluded(dialog, 2256), 1) << dialog;
  for (WORD dialog : {4010, 4011, 4012}) {
    SCOPED_TRACE(dialog);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, dialog), 4), 0);
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, dialog, nullptr), 0);
    EXPECT_EQ(kvp::ui::WindowCount(), 0u) << "nothing opened";
  }
}

namespace {

class OffersDialogs : public uitest::OffersSheetsTest {};

}  // namespace

// On a printer that prints colour the profile dialog is offered; its change dialog changes the stored
// profile chosen, so it is offered only while one is: not with none stored, nor with one of the printer's
// own matching modes chosen.
TEST_F(OffersDialogs, TheProfileChangeDialogNeedsAStoredProfileChosen) {
  const WCHAR* ini = CfgGetIniPath(ctx_);
  std::string host;
  ASSERT_EQ(kvp::MapPath(ini, host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  const std::u16string region(kvp::WView(StgGetRegionCode(ctx_)));
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 4010), 4), 1);
  struct Case {
    int stored;
    uint64_t chosen;  // rdmColorMatchingMode: 200 + n is stored profile n
    int offered;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{1, 200, 1}}) {
    SCOPED_TRACE(testing::Message() << c.stored << " stored, " << c.chosen << " chosen");
    CfgIniWriteString((u"ColorMatching0" + region).c_str(), u"rdmColorMatchingMode", u"Proof", ini);
    CfgIniWriteString((u"ColorMatching0" + region).c_str(), u"wdmColorProfilePath", u"C:\\p\\proof.kcm", ini);
    CfgIniWriteString(region.c_str(), u"CmmCount", c.stored ? u"1" : u"0", ini);
    StgSetValue(ctx_, sid::rdmColorMatchingMode, c.chosen);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 4012), 4), c.offered);
  }
}

// On a printer whose data offers what the model hides, a dialog whose every choice its rules exclude
// (the scale percentages while scaling is off, the folding patterns without a folding unit) or whose radio
// buttons stand for no value of their setting (the sort types of a collate switch) has nothing to choose:
// it is not offered and does not open.
TEST_F(OffersDialogs, DialogsWithNothingToChooseAreNotOffered) {
  struct Case {
    WORD dialog;
    const char* why;
  };
  for (const Case& c : {Case{1018, "scaling is not by percentage"}, Case{4028, "no folding unit"},
                        Case{1014, "a switch, not sort types"}}) {
    SCOPED_TRACE(testing::Message() << c.dialog << ", " << c.why);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), 0);
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, c.dialog, nullptr), 0);
    EXPECT_EQ(kvp::ui::WindowCount(), 0u) << "nothing opened";
  }
  // Once they have something to choose, they are offered.
  StgSetValue(ctx_, sid::rdmFuncSelectScale, 1);
  StgSetOptionValue(ctx_, sid::rdmScaleType, StgFindEnumSymbolByName("IDS_SCALETYPE_PERCENT")->value);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 1018), 4), 1);
  StgSetValue(ctx_, sid::rdmOutputOption3TypeFoldingFan, 1);
  EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 4028), 4), 1);
}

// The sheet's controls open the dialogs the data offers: the cover switch, switched on, the cover dialog,
// and the copy guard button the copy guard's settings.
TEST_F(OffersDialogs, SheetControlsOpenTheirDialogs) {
  struct Case {
    WORD page, control, setting, dialog;
  };
  for (const Case& c : {Case{1002, 3331, sid::rdmFuncSelectCover, 1030}, Case{1003, 2929, 0, 4017}}) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.control);
    CONTROL_DESC* control = StgFindControlById(ctx_, StgFindDialog(ctx_, c.page), c.control);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->ruleNode, nullptr);
    if (c.setting) StgSetValue(ctx_, c.setting, 1);
    EXPECT_EQ(RuleRunNodeTransact(ctx_, IMG_REF(uintptr_t(control->ruleNode))), c.dialog);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), 1);
  }
}
