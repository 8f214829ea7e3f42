// What the sheets offer on this printer: a dialog is offered where it has something to choose, a control on
// the sheet opens it, and a choice of a part the printer lacks (a folding unit, a hard disk, a duplex unit,
// colour) is not offered.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "driverdata/rule_eval.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/regions.h"
#include "settings/units.h"
#include "sheets/ctl_edits.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/fixture_answers.h"

namespace {

constexpr WORD kFinishingPage = 1004, kFoldingTick = 3351, kFoldingDialog = 4028;

// Whether the rules of the printer's data hide control `id` of `dialog`.
int Excluded(SETTING_CONTEXT* ctx, WORD dialog, WORD id) {
  CONTROL_DESC* c = StgFindControlById(ctx, StgFindDialog(ctx, dialog), id);
  EXPECT_NE(c, nullptr) << dialog << "/" << id;
  return c ? CtlIsExcluded(ctx, c->ruleNode, id) : -1;
}

class ModelOffers : public uitest::PreparedSheetsTest {
 protected:
  CONTROL_DESC* Control(WORD dialog, WORD id) { return StgFindControlById(ctx_, StgFindDialog(ctx_, dialog), id); }
  int Excluded(WORD dialog, WORD id) { return ::Excluded(ctx_, dialog, id); }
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
      {"hold print", 1016, 3368},
      {"sample print", 1016, 3367},
      {"pause print", 1016, 3370},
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

constexpr WORD kBasicPage = 1002, kPaperSizeCombo = 2017, kOutputSizeCombo = 2053, kSizeInput = 1041;

// Chooses "Custom size" in a size combo of `page` as a user does.
void ChooseCustomSize(HWND page, WORD combo) {
  HWND list = GetDlgItem(page, combo);
  const LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(u"Custom size"));
  ASSERT_GE(at, 0) << "combo " << combo << " lists the custom size";
  SendMessageW(list, CB_SETCURSEL, WPARAM(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// The setting the custom-size input's length fields edit.
WORD InputLengthSetting(SETTING_CONTEXT* ctx) {
  const CONTROL_DESC* c = StgFindControlById(ctx, StgFindDialog(ctx, kSizeInput), 2683);
  return c && c->item ? c->item->id : 0;
}

}  // namespace

// The custom sizes as a user reaches them from the basic page: "Custom size" chosen as the paper size opens
// the input of the size this job prints on, "Custom size" chosen as the output size the same input editing
// the print size, "Custom sizes..." the ten stored sizes, and "Unit..." in either of them the display unit
// of their length and width fields. The output size's road comes first and the paper size's after it, so
// each must point the input's fields at its own size.
TEST_F(ModelOffers, CustomSizeDialogsOpenFromTheBasicPage) {
  constexpr WORD kUnitDialog = 1013;
  struct Case {
    const char* what;
    std::function<void(HWND page)> open;
    WORD dialog, unitButton;
    uint64_t editing;  // wdmInputFreeSizeType while the input is open: 1 the paper size, 0 the print size
    WORD lengthSetting;
  };
  const Case cases[] = {
      {"Custom size chosen as the output size", [](HWND page) { ChooseCustomSize(page, kOutputSizeCombo); },
       kSizeInput, 3531, 0, sid::rdmPrintFreeSizeLength},
      {"Custom size chosen as the paper size", [](HWND page) { ChooseCustomSize(page, kPaperSizeCombo); },
       kSizeInput, 3531, 1, sid::rdmPaperFreeSizeLength},
      {"Custom sizes... pressed",
       [](HWND page) { SendMessageW(GetDlgItem(page, 3530), BM_CLICK, 0, 0); }, 1017, 3532, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, sid::wdmInputFreeSizeType, c.editing ^ 1);
    HWND page = OpenPage(kBasicPage);
    ASSERT_NE(page, nullptr);
    kvp::ui::ScriptReset();
    std::vector<int> opened;
    uint64_t editing = 0;
    WORD lengthSetting = 0;
    int lengthFields = 0, widthFields = 0;  // shown in the input
    kvp::ui::ScriptCall([&] {
      opened.push_back(ctx_->dialogInUse);
      editing = StgGetValue(ctx_, sid::wdmInputFreeSizeType, nullptr);
      lengthSetting = InputLengthSetting(ctx_);
      HWND dialog = GetActiveWindow();
      for (int id : {2682, 2683, 2684}) lengthFields += IsWindowVisible(GetDlgItem(dialog, id)) ? 1 : 0;
      for (int id : {2689, 2690, 2691}) widthFields += IsWindowVisible(GetDlgItem(dialog, id)) ? 1 : 0;
    });
    kvp::ui::ScriptClick(c.unitButton);
    kvp::ui::ScriptCall([&] { opened.push_back(ctx_->dialogInUse); });
    kvp::ui::ScriptPressCancel();
    kvp::ui::ScriptPressCancel();
    c.open(page);
    EXPECT_EQ(opened, (std::vector<int>{c.dialog, kUnitDialog}));
    if (c.dialog == kSizeInput) {
      EXPECT_EQ(editing, c.editing) << "1: the input edits the paper size, 0: the print size";
      EXPECT_EQ(lengthSetting, c.lengthSetting) << "the setting the length fields edit";
      // One field of each length: a spare beside it would show the same length again, in dots.
      EXPECT_EQ(lengthFields, 1);
      EXPECT_EQ(widthFields, 1);
    }
    EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "every action was played";
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
    kvp::ui::ScriptReset();
    ForgetWindows();
  }
}

// What a user types in the input the output size's "Custom size" opens is what the job prints on: its OK
// stores the typed length as the print size, which the output paper then has, and leaves the paper size's
// own custom length alone; its Cancel keeps the print size as it was.
TEST_F(ModelOffers, TheOutputSizesCustomSizeStoresTheTypedPrintSize) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    StgSetValue(ctx_, sid::rdmOutPaperSize, 1024);
    const DWORD printBefore = DWORD(StgGetValue(ctx_, sid::rdmPrintFreeSizeLength, nullptr));
    const DWORD paperBefore = DWORD(StgGetValue(ctx_, sid::rdmPaperFreeSizeLength, nullptr));
    HWND page = OpenPage(kBasicPage);
    ASSERT_NE(page, nullptr);
    kvp::ui::ScriptReset();
    LONG typed = 0;  // display units
    kvp::ui::ScriptCall([&] {
      const DIALOG_DESC* input = StgFindDialog(ctx_, kSizeInput);
      HWND dialog = input ? static_cast<HWND>(input->window) : nullptr;
      ASSERT_NE(dialog, nullptr);
      // The first length field shown and enabled is the one in use.
      for (int id : {2682, 2683, 2684}) {
        HWND edit = GetDlgItem(dialog, id);
        if (!edit || !IsWindowVisible(edit) || !IsWindowEnabled(edit)) continue;
        // A quarter more than the length shown, in whole units.
        WCHAR shown[64] = {};
        GetWindowTextW(edit, shown, 64);
        const DWORD scale = CtlLengthScale(ctx_);
        const LONG whole = CtlParseScaledNumber(shown, scale, ctx_) / LONG(scale) * 5 / 4;
        const std::u16string text = kvp::FromUtf8(std::to_string(whole));
        typed = CtlParseScaledNumber(text.c_str(), scale, ctx_);
        SetWindowTextW(edit, text.c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
        break;
      }
    });
    if (ok)
      kvp::ui::ScriptPressOk();
    else
      kvp::ui::ScriptPressCancel();
    ChooseCustomSize(page, kOutputSizeCombo);
    EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "every action was played";
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
    kvp::ui::ScriptReset();
    ForgetWindows();
    ASSERT_GT(typed, 0) << "a length field of the input was in use";
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPaperFreeSizeLength, nullptr), paperBefore) << "the paper size is not edited";
    const DWORD print = DWORD(StgGetValue(ctx_, sid::rdmPrintFreeSizeLength, nullptr));
    if (!ok) {
      EXPECT_EQ(print, printBefore);
      continue;
    }
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmOutPaperSize, nullptr), 448u);
    EXPECT_EQ(StgDotsToDisplayUnits(ctx_, 0, LONG(print)), typed);
    // The output paper's custom slot, as the print stream fills it, holds the typed length.
    constexpr int kPrintSizeSlot = 11;
    CfgLoadBuiltinFreeSize(ctx_, 448, kPrintSizeSlot);
    FREE_SIZE_SLOT slot{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, kPrintSizeSlot, &slot), 1);
    EXPECT_EQ(DWORD(slot.length), print) << "the output paper is the typed size";
  }
}

// A size chosen as "Custom size" stays chosen whether the input it opens is accepted or cancelled (Cancel
// keeps the custom size as it was), so the preset chosen before no longer holds the settings: the preset
// list says so on either end.
TEST_F(ModelOffers, ACustomSizeChoiceLeavesThePresetWhetherItsInputIsAcceptedOrCancelled) {
  constexpr uint64_t kFirstPreset = 119, kUnsaved = 118;
  for (const WORD combo : {kPaperSizeCombo, kOutputSizeCombo})
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(testing::Message() << "combo " << combo << (ok ? " OK" : " Cancel"));
      StgSetValue(ctx_, sid::dmPaperSize, 1);
      StgSetValue(ctx_, sid::rdmOutPaperSize, 1024);
      StgSetOptionValue(ctx_, sid::rdmPresetNo, kFirstPreset);
      StgSetValue(ctx_, sid::rdmPresentUIMode, 0);  // the user's sheet, where presets are chosen
      HWND page = OpenPage(kBasicPage);
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), kFirstPreset);
      kvp::ui::ScriptReset();
      if (ok)
        kvp::ui::ScriptPressOk();
      else
        kvp::ui::ScriptPressCancel();
      ChooseCustomSize(page, combo);
      kvp::ui::RunUntilIdle();
      EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "the input opened";
      kvp::ui::ScriptReset();
      EXPECT_EQ(StgGetValue(ctx_, combo == kPaperSizeCombo ? sid::dmPaperSize : sid::rdmOutPaperSize, nullptr),
                combo == kPaperSizeCombo ? 256u : 448u);
      EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr), kUnsaved);
      ForgetWindows();
    }
}

// The presets page's "Settings file..." opens the settings file dialog, on the model's printer and on one
// whose data offers what the model hides: a name typed and saved there is written into a settings file that
// the open dialog of the preset maintenance's Load reads back as a new preset. On a full disk the save is
// told in the system's words, leaves no file and is not accepted.
TEST_F(ModelOffers, PresetsPageSavesASettingsFileTheOpenDialogReadsBack) {
  constexpr WORD kPresets = 1001, kSettingsFile = 3540, kMaintenance = 1007, kLoad = 2142, kSave = 5001;
  constexpr int kNameEdit = 1152;
  const std::u16string path = u"C:\\sets\\plan.rst";
  auto system = [](DWORD code) {
    WCHAR* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::u16string out = text ? std::u16string(text) : std::u16string();
    LocalFree(text);
    return out;
  };
  for (const bool offers : {false, true}) {
    SCOPED_TRACE(offers ? "offers printer" : "model's printer");
    if (offers) {
      ForgetWindows();
      UseOffersPrinter();
      if (HasFatalFailure()) return;
    }
    std::string ini;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), ini), 0u);
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    EXPECT_TRUE(kvtest::Made(CreateDirectoryW(u"C:\\sets", nullptr)));
    EXPECT_TRUE(kvtest::Gone(DeleteFileW(path.c_str())));
    for (const char16_t* key : {u"SaveFilePath", u"OpenFilePath"})
      EXPECT_TRUE(CfgIniWriteString(CfgGetPrinterName(ctx_), key, u"C:\\sets", CfgGetIniPath(ctx_)));
    HWND page = OpenPage(kPresets);
    ASSERT_NE(page, nullptr);
    for (const unsigned fullFrom : {1u, 0u}) {
      SCOPED_TRACE(fullFrom ? "a full disk" : "room on the disk");
      kvp::ui::ScriptReset();
      kvp::ui::ClearLogs();
      bool opened = false;
      kvp::ui::ScriptCall([&] {
        HWND dialog = GetActiveWindow();
        opened = GetDlgItem(dialog, kSave) != nullptr;
        SetDlgItemTextW(dialog, kNameEdit, u"plan");
        if (fullFrom) kvp::test::FailWritesFrom(fullFrom);
      });
      kvp::ui::ScriptClick(kSave);
      if (fullFrom) {
        kvp::ui::ScriptCall([] { kvp::test::FailWriteAt(0); });
        kvp::ui::ScriptAnswer(IDOK);  // the failure's message
      }
      SendMessageW(GetDlgItem(page, kSettingsFile), BM_CLICK, 0, 0);
      kvp::test::FailWriteAt(0);
      EXPECT_TRUE(opened) << "the button opens the settings file dialog";
      EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "every action was played";
      EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
      std::vector<std::u16string> shown;
      for (const auto& m : kvp::ui::MessageBoxLog()) shown.push_back(m.text);
      if (fullFrom) {
        EXPECT_TRUE(shown == std::vector{system(ERROR_DISK_FULL)} || shown == std::vector{system(ERROR_WRITE_FAULT)})
            << (shown.empty() ? "no message" : kvp::ToUtf8(shown[0]));
        EXPECT_EQ(ctx_->work->dialogAccepted, 0u) << "nothing is reported stored";
        EXPECT_FALSE(DlgFileExists(path.c_str()));
      } else {
        EXPECT_TRUE(shown.empty()) << kvp::ToUtf8(shown[0]);
        EXPECT_EQ(ctx_->work->dialogAccepted, 1u);
        EXPECT_TRUE(DlgFileExists(path.c_str()));
      }
    }
    // The file read back: the maintenance's Load, the saved file's name typed into the open dialog.
    const int before = CfgGetPresetCount(ctx_);
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    kvp::ui::ScriptClick(kLoad);
    kvp::ui::ScriptCall([] { SetDlgItemTextW(GetActiveWindow(), kNameEdit, u"plan.rst"); });
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptPressOk();
    DlgOpenSubDialog(ctx_, 4, kMaintenance, page);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
    EXPECT_TRUE(kvp::ui::MessageBoxLog().empty()) << kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text);
    ASSERT_EQ(CfgGetPresetCount(ctx_), before + 1);
    WCHAR key[64] = {}, entry[CFG_MAX_PATH] = {};
    CfgIniGetString(CfgGetPresetSection(ctx_), CfgFormatPresetKey(key, before, 0), u"", entry, CFG_MAX_PATH,
                    CfgGetIniPath(ctx_));
    EXPECT_EQ(std::u16string(kvp::WView(entry)), path);
    kvp::ui::ScriptReset();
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
    EXPECT_TRUE(CfgIniWriteString((u"ColorMatching0" + region).c_str(), u"rdmColorMatchingMode", u"Proof", ini));
    EXPECT_TRUE(
        CfgIniWriteString((u"ColorMatching0" + region).c_str(), u"wdmColorProfilePath", u"C:\\p\\proof.kcm", ini));
    EXPECT_TRUE(CfgIniWriteString(region.c_str(), u"CmmCount", c.stored ? u"1" : u"0", ini));
    StgSetValue(ctx_, sid::rdmColorMatchingMode, c.chosen);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, 4012), 4), c.offered);
  }
}

// On a printer whose data offers what the model hides, a dialog whose every choice its rules exclude
// (the scale percentages while scaling is off, the folding patterns without a folding unit) has nothing to
// choose: it is not offered and does not open.
TEST_F(OffersDialogs, DialogsWithNothingToChooseAreNotOffered) {
  struct Case {
    WORD dialog;
    const char* why;
  };
  for (const Case& c : {Case{1018, "scaling is switched off"}, Case{4028, "no folding unit"}}) {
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

// The sheet's controls open the dialogs the data offers: the cover and back cover switches, switched on,
// their dialogs; the copy guard button the copy guard's settings; the print quality page's "Use user
// settings", ticked, the user settings, whose mode list, its profile entry chosen, opens the colour
// profiles; the basic page's button the cover and mark paper dialog, whose chapter switch, switched on,
// opens the chapters; a job type kept on the hard disk, chosen on the presets or the basic page, the job
// type dialog (with the hard disk installed); the others page's buttons the job actions, the rotation and
// the load sharing; the edit page's margin switch, switched on, the margins dialog, whose text switch of
// the header and footer, switched on, opens the input of that text; the mark paper switch, on the basic
// page and in that dialog, switched on, the mark paper dialog; the print quality page's "Save..." the save
// dialog of the user quality entries; the reverse cover switch, switched on, the reverse cover dialog.
TEST_F(OffersDialogs, SheetControlsOpenTheirDialogs) {
  struct Case {
    WORD page, control, setting;
    DWORD value;  // an option's value (a resource string) is written as the list writes it
    WORD dialog;
  };
  auto option = [](const char* name) {
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName(name);
    EXPECT_NE(e, nullptr) << name;
    return e ? DWORD(e->value) : 0;
  };
  StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, 1);
  const Case cases[] = {{1002, 3331, sid::rdmFuncSelectCover, 1, 1030},
                        {1002, 3491, sid::rdmFuncSelectBack, 1, 1043},
                        {1003, 2929, 0, 0, 4017},
                        {1006, 2133, sid::rdmUseUserMacro, 1, 1021},
                        {1021, 2632, sid::QDV_IDC_USER_QUALITY_CHOICE_MODE, option("IDS_USERMODE_PROFILES"), 4010},
                        {1002, 3490, 0, 0, 1042},
                        {1042, 2726, sid::rdmFuncSelectChapter, 1, 1044},
                        {1001, 2032, sid::rdmPrnMethod, option("IDS_PRNMETHOD_LOCKED"), 1019},
                        {1002, 2041, sid::rdmPrnMethod, option("IDS_PRNMETHOD_SAMPLE"), 1019},
                        {1002, 2041, sid::rdmPrnMethod, option("IDS_PRNMETHOD_HOLD"), 1019},
                        {1002, 2041, sid::rdmPrnMethod, option("IDS_PRNMETHOD_STORE"), 1019},
                        {1002, 2041, sid::rdmPrnMethod, option("IDS_PRINTTYPE_SAVE"), 1019},
                        {1005, 3550, 0, 0, 1016},
                        {1005, 3551, 0, 0, 4025},
                        {1003, 3339, sid::rdmFuncSelectMargin, 1, 1024},
                        {1024, 3416, sid::rdmHFFuncSelectString, 1, 1040},
                        {1005, 3560, 0, 0, 1026},
                        {1002, 3332, sid::rdmFuncSelectMark, 1, 1031},
                        {1042, 2073, sid::rdmFuncSelectMark, 1, 1031},
                        {1006, 2136, 0, 0, 1033},
                        {1002, 3570, sid::rdmFuncSelectReverseCover, 1, 4014}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.control);
    CONTROL_DESC* control = StgFindControlById(ctx_, StgFindDialog(ctx_, c.page), c.control);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->ruleNode, nullptr);
    EXPECT_EQ(CtlIsExcluded(ctx_, control->ruleNode, c.control), 0) << "the control is shown";
    if (c.setting && c.value > 1)
      StgSetOptionValue(ctx_, c.setting, c.value);
    else if (c.setting)
      StgSetValue(ctx_, c.setting, c.value);
    EXPECT_EQ(RuleRunNodeTransact(ctx_, IMG_REF(uintptr_t(control->ruleNode))), c.dialog);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, c.dialog), 4), 1);
  }
  // Normal printing asks nothing; without the hard disk a kept job type falls back to it and asks nothing.
  CONTROL_DESC* jobType = StgFindControlById(ctx_, StgFindDialog(ctx_, 1002), 2041);
  ASSERT_NE(jobType, nullptr);
  for (const DWORD disk : {1u, 0u}) {
    SCOPED_TRACE(testing::Message() << "hard disk " << disk);
    StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, disk);
    StgSetOptionValue(ctx_, sid::rdmPrnMethod, option(disk ? "IDS_PRNMETHOD_NORMAL" : "IDS_PRNMETHOD_LOCKED"));
    EXPECT_EQ(RuleRunNodeTransact(ctx_, IMG_REF(uintptr_t(jobType->ruleNode))), 0u);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPrnMethod, nullptr), option("IDS_PRNMETHOD_NORMAL"));
  }
}

// Each job action but the remote print keeps the job on the hard disk, as the job type of its name does:
// without a hard disk none of them is offered, as no job type but normal printing is, and one chosen before
// falls back to off, as such a job type falls back to normal printing. Storing on the hard disk by the job actions merges
// the files kept there through the job binder, and needs it as well.
TEST_F(OffersDialogs, JobActionsAreOfferedOnlyWithWhatTheyNeed) {
  constexpr WORD kActions = 1016, kStoreOnDisk = 3366, kRemote = 3373;
  const WORD keptOnDisk[] = {3367, 3368, 3369, 3370, 3371, 3372, 3374};
  struct Case {
    DWORD disk, binder;
  };
  for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "hard disk " << c.disk << ", job binder " << c.binder);
    StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, c.disk);
    StgSetValue(ctx_, sid::rdmJBInstalled, c.binder);
    for (WORD id : keptOnDisk) EXPECT_EQ(Excluded(ctx_, kActions, id), c.disk ? 0 : 1) << id;
    EXPECT_EQ(Excluded(ctx_, kActions, kStoreOnDisk), c.disk && c.binder ? 0 : 1);
    EXPECT_EQ(Excluded(ctx_, kActions, kRemote), 0);
    EXPECT_EQ(DlgIsOffered(ctx_, StgFindDialog(ctx_, kActions), 4), 1) << "the remote print is left to choose";
    // The job types of the same names: every one but normal printing is offered only with the hard disk.
    CONTROL_DESC* jobType = StgFindControlById(ctx_, StgFindDialog(ctx_, 1002), 2041);
    ASSERT_NE(jobType, nullptr);
    for (const char* name : {"IDS_PRNMETHOD_SAMPLE", "IDS_PRNMETHOD_LOCKED", "IDS_PRNMETHOD_HOLD", "IDS_PRNMETHOD_STORE",
                             "IDS_PRINTTYPE_OVERLAY", "IDS_PRINTTYPE_HOLD", "IDS_PRINTTYPE_SAVE",
                             "IDS_PRINTTYPE_PRINT_AND_SAVE"}) {
      const ENUM_SYMBOL* e = StgFindEnumSymbolByName(name);
      ASSERT_NE(e, nullptr) << name;
      EXPECT_EQ(RuleIsOptionExcluded(ctx_, IMG_REF(uintptr_t(jobType->ruleNode)), WORD(e->value)), c.disk ? 0 : 1) << name;
    }
  }
}

// The job type dialog shows, besides the user ID, the fields of the job type chosen and only those, and a
// password typed into the field it shows is confirmed at its OK before the dialog closes.
TEST_F(OffersDialogs, TheJobTypeDialogConfirmsThePasswordItShows) {
  constexpr WORD kUserId = 2241, kConfirm = 4005;
  const WORD fields[] = {2245, 2533, 2423, 2532, 2243, 3058, 3059, 3060, 3107, 3108};
  struct Case {
    const char* jobType;
    std::vector<WORD> shown;
    WORD password;  // 0: none to confirm
  };
  const Case cases[] = {{"IDS_PRNMETHOD_SAMPLE", {}, 0},
                        {"IDS_PRNMETHOD_LOCKED", {2245}, 2245},
                        {"IDS_PRNMETHOD_HOLD", {2533, 2423, 2532}, 2533},
                        {"IDS_PRNMETHOD_STORE", {2243}, 0},
                        {"IDS_PRINTTYPE_HOLD", {3058}, 0},
                        {"IDS_PRINTTYPE_SAVE", {3059, 3060}, 3060},
                        {"IDS_PRINTTYPE_PRINT_AND_SAVE", {3107, 3108}, 3108}};
  StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobType);
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName(c.jobType);
    ASSERT_NE(e, nullptr);
    StgSetOptionValue(ctx_, sid::rdmPrnMethod, e->value);
    std::vector<WORD> shown;
    bool confirmAsked = false;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      HWND dialog = GetActiveWindow();
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kUserId)));
      for (WORD f : fields)
        if (IsWindowVisible(GetDlgItem(dialog, f))) shown.push_back(f);
    });
    if (c.password) {
      kvp::ui::ScriptType(c.password, u"1234");
      kvp::ui::ScriptPressOk();
      kvp::ui::ScriptCall([&] { confirmAsked = ctx_->dialogInUse == kConfirm; });
      kvp::ui::ScriptPressCancel();  // the confirmation, which leaves the job type dialog open
    }
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, 1019, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(confirmAsked, c.password != 0) << "the password typed is confirmed";
  }
}

// The dialogs of the collate kinds, the scale and the hidden functions open the way a user opens them: the
// finishing page's collate switch switched on, the zoom type of the basic page that zooms the length and the
// width apart, and Shift and Ctrl with a right double-click on the version dialog's driver name (for the
// printer's own preferences). What is chosen in them is kept with OK and dropped with Cancel.
TEST_F(OffersDialogs, DialogsOpenedFromTheSheetKeepTheirChoiceOnOk) {
  constexpr WORD kVersion = 1025, kDriverName = 2361, kHiddenList = 3306;
  struct Case {
    const char* what;
    WORD page;
    std::function<void(HWND page)> open;  // the user's road to the dialog on the page
    std::function<void()> choose;         // what the user does inside it before OK or Cancel
    WORD setting;
    DWORD before, chosen;
  };
  auto clickOn = [](WORD control) {
    return [control](HWND page) { SendMessageW(GetDlgItem(page, control), BM_CLICK, 0, 0); };
  };
  auto typeInto = [](WORD edit, const char16_t* text) {
    kvp::ui::ScriptMouse(edit, WM_LBUTTONDBLCLK, 0, POINT{5, 5});
    kvp::ui::ScriptType(edit, text);
  };
  const DWORD apart = StgFindEnumSymbolByName("IDS_SCALETYPE_APART") ? StgFindEnumSymbolByName("IDS_SCALETYPE_APART")->value : 0;
  ASSERT_NE(apart, 0u);
  const Case cases[] = {
      {"sort: rotate collate", 1004, clickOn(3349), [] { kvp::ui::ScriptClick(2185); }, sid::rdmSortType, 1, 4},
      {"scale: the length apart", 1002,
       [&](HWND page) {
         clickOn(3329)(page);
         HWND type = GetDlgItem(page, 3330);
         for (LRESULT i = 0, n = SendMessageW(type, CB_GETCOUNT, 0, 0); i < n; ++i)
           if (DWORD(SendMessageW(type, CB_GETITEMDATA, WPARAM(i), 0)) == apart) SendMessageW(type, CB_SETCURSEL, WPARAM(i), 0);
         SendMessageW(page, WM_COMMAND, MAKEWPARAM(3330, CBN_SELCHANGE), reinterpret_cast<LPARAM>(type));
       },
       [&] { typeInto(2419, u"150"); }, sid::rdmScaleV, 100, 150},
      {"scale: the width apart", 1002, nullptr, [&] { typeInto(2421, u"80"); }, sid::rdmScaleH, 100, 80},
      // The list offers only the switches this driver acts on: its second row is the sixth switch.
      {"hidden functions: the system's stretching of pictures", kVersion,
       [](HWND) {
         // The version dialog opened from its page, the gesture made inside it.
         kvp::ui::ScriptCall([] {
           HWND dialog = GetActiveWindow(), name = GetDlgItem(dialog, kDriverName);
           RECT r{};
           GetWindowRect(name, &r);
           POINT p{r.left + 2, r.top + 2};
           ScreenToClient(dialog, &p);
           SendMessageW(dialog, WM_RBUTTONDBLCLK, MK_CONTROL | MK_SHIFT, MAKELPARAM(p.x, p.y));
         });
       },
       [] {
         kvp::ui::ScriptSelect(kHiddenList, 1);
         kvp::ui::ScriptMouse(kHiddenList, WM_LBUTTONUP, 0, POINT{5, 5});
       },
       sid::rdmHiddenFunc5, 0, 1},
  };
  // The gesture answers for the printer's own preferences: the document settings, called by the system.
  StgSetValue(ctx_, sid::rdmPropertyType, 0);
  StgSetValue(ctx_, sid::rdmCallSrc, 1);
  DlgPrepareUi(ctx_, nullptr);
  for (const Case& c : cases) {
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (ok ? ", OK" : ", Cancel"));
      StgSetValue(ctx_, sid::rdmFuncSelectSort, 0);
      StgSetValue(ctx_, sid::rdmFuncSelectScale, 0);
      StgSetValue(ctx_, sid::rdmScaleType, 1);
      StgSetValue(ctx_, sid::rdmScaleH, 100);
      StgSetValue(ctx_, sid::rdmScaleV, 100);
      StgSetValue(ctx_, sid::rdmSortType, 1);
      StgSetValue(ctx_, sid::rdmHiddenFunc5, 0);
      ASSERT_EQ(StgGetValue(ctx_, c.setting, nullptr), c.before);
      // The page is open before the user acts: what its opening plays is not the user's.
      HWND page = c.page == kVersion ? nullptr : OpenPage(c.page);
      ASSERT_TRUE(c.page == kVersion || page);
      kvp::ui::ScriptReset();
      bool opened = false;
      if (c.page == kVersion) c.open(nullptr);
      kvp::ui::ScriptCall([&opened] { opened = true; });
      c.choose();
      if (ok) {
        kvp::ui::ScriptPressOk();
      } else {
        kvp::ui::ScriptPressCancel();
      }
      if (c.page == kVersion) {
        kvp::ui::ScriptPressOk();
        DlgOpenSubDialog(ctx_, 4, kVersion, nullptr);
      } else {
        (c.open ? c.open : cases[1].open)(page);
      }
      EXPECT_TRUE(opened) << "the dialog opened";
      EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "every action was played";
      EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
      EXPECT_EQ(StgGetValue(ctx_, c.setting, nullptr), ok ? c.chosen : c.before);
      kvp::ui::ScriptReset();
      ForgetWindows();
    }
  }
}

// The cover and mark paper dialog's overview of the chapter rows is greyed while chapters are switched
// off, and offered as soon as its switch is ticked, whatever the chapter dialog the tick opens answers.
TEST_F(OffersDialogs, TheChapterOverviewFollowsItsSwitch) {
  constexpr WORD kOverview = 1042, kChapterTick = 2726, kOverviewList = 2813;
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "the chapter dialog ended with OK" : "the chapter dialog cancelled");
    StgSetValue(ctx_, sid::rdmFuncSelectChapter, 0);
    int before = -1, after = -1;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] { before = IsWindowEnabled(GetDlgItem(GetActiveWindow(), kOverviewList)); });
    kvp::ui::ScriptClick(kChapterTick);
    if (ok)
      kvp::ui::ScriptPressOk();
    else
      kvp::ui::ScriptPressCancel();
    kvp::ui::ScriptCall([&] { after = IsWindowEnabled(GetDlgItem(GetActiveWindow(), kOverviewList)); });
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, kOverview, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
    EXPECT_EQ(before, 0) << "greyed while chapters are off";
    EXPECT_EQ(after, 1) << "offered once the switch is ticked";
    kvp::ui::ScriptReset();
  }
}

// The user settings' mode list opens the colour profiles by its profile entry each time the entry is picked,
// the entry it shows too: it shows its first entry from the start and after the profile dialog has closed,
// never an empty box.
TEST_F(OffersDialogs, TheModeListOpensTheProfilesEachTimeItsEntryIsPicked) {
  constexpr WORD kUserSettings = 1021, kModeList = 2632, kAddProfile = 3307;  // the profile dialog's Add
  auto modeChoice = [this] {
    DIALOG_DESC* page = StgFindDialog(ctx_, kUserSettings);
    HWND list = page && page->window ? GetDlgItem(static_cast<HWND>(page->window), kModeList) : nullptr;
    return list ? LRESULT(SendMessageW(list, CB_GETCURSEL, 0, 0)) : LRESULT(-2);
  };
  int opened = 0;
  LRESULT atOpening = -2, afterProfiles = -2;
  kvp::ui::ScriptReset();
  kvp::ui::ScriptCall([&] { atOpening = modeChoice(); });
  for (int round = 0; round < 2; ++round) {
    kvp::ui::ScriptSelect(kModeList, 0);
    kvp::ui::ScriptCall([&] { opened += GetDlgItem(GetActiveWindow(), kAddProfile) != nullptr; });
    kvp::ui::ScriptPressCancel();
    kvp::ui::ScriptCall([&] { afterProfiles = modeChoice(); });
  }
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, kUserSettings, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
  EXPECT_EQ(kvp::ui::ScriptPending(), 0u) << "every action was played";
  EXPECT_EQ(opened, 2) << "the profile entry opens the profiles each time it is chosen";
  EXPECT_EQ(atOpening, 0) << "the list shows its first entry";
  EXPECT_EQ(afterProfiles, 0) << "and shows it again";
  kvp::ui::ScriptReset();
}
