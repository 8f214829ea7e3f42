// The interface library's own builds of common operations beside the common builds, in one process: the
// library's rows are filled by the fixture and taken back where a test needs the common build.
#include <fstream>
#include <sstream>

#include "config/ini.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "kvplat/answer.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/root.h"
#include "kvplat/window.h"
#include "settings/feature_modules.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "ui_builds.h"
#include "ui_fixture.h"
#include "ui_settings_file.h"

using uitest::ModelPrinterTest;

namespace {

// Fixture for comparing two builds of one operation. Each test works on a context opened for it in
// ctx_, calls an operation while the library's rows are in place, and can call it again through
// WithCommonBuilds to see what the common build does with the same context. The message box log is
// shared by the process, so it is emptied before and after each test.
class Builds : public ModelPrinterTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: Open and printer_ belong to it.
    ModelPrinterTest::SetUp();
    ctx_ = Open();
    ASSERT_NE(ctx_, nullptr);
    kvp::ui::ClearLogs();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when ctx_ can still be null.
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    kvp::ui::ClearLogs();
    ModelPrinterTest::TearDown();
  }
  // Runs fn with the common builds in every row, the library's rows filled again after.
  template <class Fn>
  void WithCommonBuilds(Fn fn) {
    // A fatal assertion inside fn returns from the lambda alone, so the rows are still filled
    // again and the test body goes on with the library's builds.
    StgResetLibraryHooks();
    fn();
    UiFillLibraryHooks();
  }
  // A settings file at a machine path with the given text.
  std::u16string File(const std::string& text) {
    kvtest::WriteMachineFile(kPath, text);
    return kPath;
  }
  // Reads the file back through its host path, in binary so that line ends stay as written. A file
  // that cannot be opened gives an empty string.
  std::string FileText() {
    std::string host;
    kvp::MapPath(kPath, host);
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The three header lines as they fit ctx_: version and machine come from its model, the language
  // from its current setting. The section line is left to the caller.
  std::string Header() {
    auto num = [&](WORD id) { return std::to_string(StgGetValue(ctx_, id, nullptr)); };
    return "RstVersion=" + std::to_string(ctx_->model->settingsVersion) +
           "\nRstMachine=" + std::to_string(ctx_->model->modelCode) + "\nRstLanguage=" + num(sid::rdmLanguageID) + "\n";
  }
  // Hands over the logged texts and empties the logs, so each call sees just the boxes shown since
  // the one before.
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const auto& b : kvp::ui::MessageBoxLog()) texts.push_back(b.text);
    kvp::ui::ClearLogs();
    return texts;
  }
  // A message of the model's resource library, as the library loads it.
  std::u16string Message(WORD id) {
    WCHAR text[512] = {};
    CfgLoadString(ctx_, id, text, 512, 0);
    return text;
  }
  static constexpr const WCHAR* kPath = u"C:\\kvtest\\settings.rst";
  SETTING_CONTEXT* ctx_ = nullptr;
};

// Points into the context's store instead of copying it, so each use reads what the last
// initialisation left there.
const auto* PrivateHeader(SETTING_CONTEXT* ctx) { return reinterpret_cast<const PRIVATE_DEVMODE_HEADER*>(ctx->store->bytes + PDM_OFF); }

}  // namespace

TEST_F(Builds, DefaultsCarryTheLibraryMarkAndTheCommonOnesNone) {
  StgInitStoreDefaults(ctx_);
  // The mark is seven letters and a zero. The explicit length 8 keeps that zero in the comparison.
  EXPECT_EQ(std::string(PrivateHeader(ctx_)->kcomMark, 8), std::string("KCOMMON\0", 8));
  EXPECT_EQ(PrivateHeader(ctx_)->kcomVersion, 5);
  WithCommonBuilds([&] {
    StgInitStoreDefaults(ctx_);
    // The same store held the mark a moment ago, so zeros here show that the common build does not
    // leave the old mark standing.
    EXPECT_EQ(std::string(PrivateHeader(ctx_)->kcomMark, 8), std::string(8, '\0'));
    EXPECT_EQ(PrivateHeader(ctx_)->kcomVersion, 0);
  });
  // Read after the swap back, but the store still holds the defaults the common build made.
  for (BYTE b : PrivateHeader(ctx_)->kcomMember) EXPECT_EQ(b, 0);
}

// The reference to the entry that keeps the current quality (160) is admissible here as in every library: a
// check of its own by the node reset the reference the other roads keep.
TEST_F(Builds, UserMacro160IsAdmissibleHereAsInEveryLibrary) {
  // The model has no node of its own for the macro: a two-option node stands in for one without 160.
  const ITEM_DESC* desc = StgFindItem(ctx_, sid::rdmUserPrintMacro);
  IMG_REF node = ImgFindActiveNode(ctx_, sid::dmOrientation);
  ASSERT_NE(node, 0u);
  EXPECT_EQ(RuleCheckValue(desc, sid::rdmUserPrintMacro, 160, ctx_, node), RULE_OUTCOME_ADMISSIBLE);
  WithCommonBuilds(
      [&] { EXPECT_EQ(RuleCheckValue(desc, sid::rdmUserPrintMacro, 160, ctx_, node), RULE_OUTCOME_ADMISSIBLE); });
}

TEST_F(Builds, CustomPaperOfTheDevmodeReadsExchangedUnderLandscape) {
  // Takes the paper size bit out of the field mask and keeps the others. The cast comes before the
  // inversion, so the mask is 64 bits wide.
  StgSetValue(ctx_, sid::dmFields, StgGetValue(ctx_, sid::dmFields, nullptr) & ~uint64_t(DM_PAPERSIZE));
  StgSetValue(ctx_, sid::rdmFuncSelectFreeShortOver, 0);
  // A DEVMODE counts these in tenths of a millimetre: 2100 by 2970 is a sheet of 210 by 297 mm.
  StgSetValue(ctx_, sid::dmPaperWidth, 2100);
  StgSetValue(ctx_, sid::dmPaperLength, 2970);
  StgSetValue(ctx_, sid::dmOrientation, 2);
  LONG size[2] = {};
  ASSERT_EQ(ImgGetCustomPaperSize(ctx_, size, 256, 1), 1);
  // Under landscape (2) the library's build gives the stored length as the width: 2970 by 2100.
  // The common build below gives the stored order.
  EXPECT_EQ(size[0], 2970);
  EXPECT_EQ(size[1], 2100);
  WithCommonBuilds([&] {
    ASSERT_EQ(ImgGetCustomPaperSize(ctx_, size, 256, 1), 1);
    EXPECT_EQ(size[0], 2100);
    EXPECT_EQ(size[1], 2970);
  });
  // Back to portrait (1) the library's build gives 2100 first again, so the exchange hangs on the
  // orientation.
  StgSetValue(ctx_, sid::dmOrientation, 1);
  ASSERT_EQ(ImgGetCustomPaperSize(ctx_, size, 256, 1), 1);
  EXPECT_EQ(size[0], 2100);
}

TEST_F(Builds, StampsSavedHereHoldNoPatternSettings) {
  // Counts the pattern settings whose key stands in the file. The line break before the name keeps
  // a longer key with the same ending from counting; ids without a name are passed over.
  auto patternKeys = [&] {
    std::string text = FileText();
    int found = 0;
    // Walks the ids as one unbroken range with both ends included, so the order of the ids matters
    // here.
    for (WORD id = sid::wdmWmLinePitch; id <= sid::wdmWmSecretPattern; ++id)
      if (const WCHAR* name = StgGetItemName(ctx_, id))
        found += text.find("\n" + kvp::ToUtf8(name) + "=") != std::string::npos;
    return found;
  };
  File("");
  ASSERT_EQ(CfgTransferSettingsFile(printer_, kPath, CFG_TRANSFER_STAMP | CFG_TRANSFER_WRITE, ctx_), 1);
  // Shows that the stamp was really written; an empty file would hold no pattern keys either.
  EXPECT_NE(FileText().find("RstVersion"), std::string::npos);
  EXPECT_EQ(patternKeys(), 0);
  SETTING_CONTEXT* common = Open(0x100);  // a context of its own: the common walk marks the rows
  ASSERT_NE(common, nullptr);
  WithCommonBuilds([&] {
    File("");
    ASSERT_EQ(CfgTransferSettingsFile(printer_, kPath, CFG_TRANSFER_STAMP | CFG_TRANSFER_WRITE, common), 1);
  });
  // The common build does write such keys, which proves that the search above can find them.
  EXPECT_GT(patternKeys(), 0);
  StgReleaseContext(common, STG_RELEASE_FREE);
}

TEST_F(Builds, LockedSettingsUnderTheNupAllLock) {
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKind, 1);
  StgSetValue(ctx_, sid::rdmLock000InfoBitNupKindAll, 1);
  const std::string fup = kvp::ToUtf8(StgGetItemName(ctx_, sid::rdmFuncSelectNup));
  const std::string post = kvp::ToUtf8(StgGetItemName(ctx_, sid::rdmNUPPOSTKind));
  // The file repeats the N-up value in force, so the outcome turns on the second key alone.
  const std::string nupNow = std::to_string(StgGetValue(ctx_, sid::rdmFuncSelectNup, nullptr));
  for (int v = 0; v <= 5; ++v) {
    SCOPED_TRACE(v);
    File("[UI plotter]\n" + fup + "=" + nupNow + "\n" + post + "=" + std::to_string(v) + "\n");
    // Values 1 to 4 are let through without a box; 0 and 5, just outside, are refused with one box
    // each.
    const bool passes = v >= 1 && v <= 4;
    EXPECT_EQ(CfgCheckLockedSettings(kPath, u"UI plotter", ctx_, nullptr), passes ? 1 : 0);
    std::vector<std::u16string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), passes ? 0u : 1u);
    if (!passes) {
      EXPECT_NE(boxes[0].find(Message(12041)), std::u16string::npos) << kvp::ToUtf8(boxes[0]);
    }
  }
}

TEST_F(Builds, HeaderMismatchWarnsUnlessTheCallerReports) {
  // The read fails with the same error in each case; the flags decide only whether a box is shown.
  // Flag 4 shows one, and 4 with 0x8000 added shows none.
  struct Case {
    DWORD flags;
    size_t boxes;
  } cases[] = {{4, 1}, {0x8004, 0}, {0x10, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    File("[UI plotter]\nRstVersion=1\nRstMachine=1\nRstLanguage=1\n");
    EXPECT_EQ(CfgReadSettingsFile(printer_, kPath, c.flags, ctx_), 0);
    EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_HEADER_MISMATCH);
    std::vector<std::u16string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(boxes[0].find(Message(10023)), std::u16string::npos) << kvp::ToUtf8(boxes[0]);
    }
  }
  // A file that fits says nothing.
  File("[UI plotter]\n" + Header());
  KvGoOnAfterFailure(CfgTransferSettingsFile(printer_, kPath, 4 | CFG_TRANSFER_READ, ctx_),
                     "a file of nothing but its header: what is held to is that it says nothing");
  EXPECT_EQ(StgGetLastError(ctx_), CFG_FILE_OK);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Builds, EveryBracketOfASectionBecomesAComma) {
  std::u16string s = u"[a]\x8140[b]";
  // The name is changed in place and the same pointer comes back, so the text keeps its length.
  EXPECT_EQ(CfgNormalizeSectionName(s.data()), s.data());
  EXPECT_EQ(s, u",a,\x8140,b,");
  EXPECT_EQ(UiBracketsToCommas(nullptr), nullptr);
}

namespace {

// The chapter dialog open with its list (control 2800) holding one entry per row.
class ChapterList : public Builds {
 protected:
  void SetUp() override {
    Builds::SetUp();
    parent_ = CreateWindowExW(0, u"STATIC", u"chapters", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id.
    list_ = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD, 0, 0, 100, 100, parent_, reinterpret_cast<HMENU>(2800),
                            nullptr, nullptr);
    ASSERT_NE(list_, nullptr);
    dialog_ = StgFindDialog(ctx_, 1044);
    ASSERT_NE(dialog_, nullptr);
    // Ties the dialog's description to the window made here; the last step of the delete test
    // clears it to stand for a closed dialog.
    dialog_->window = parent_;
  }
  void TearDown() override {
    // The description was found through ctx_, so it is let go of before the base releases the
    // context. Destroying the parent takes the list with it.
    if (dialog_) dialog_->window = nullptr;
    if (parent_) DestroyWindow(parent_);
    kvp::ui::ResetWindows();
    Builds::TearDown();
  }
  // Takes the pages by value and adds the 0 that ends the list. The result is 0 when the rows are
  // taken and 1 when they are refused.
  int Edit(std::vector<DWORD> pages) {
    pages.push_back(0);
    return StgEditChapterRows(ctx_, dialog_, pages.data(), nullptr, nullptr);
  }
  LRESULT Selected() { return SendMessageW(list_, LB_GETCURSEL, 0, 0); }
  HWND parent_ = nullptr, list_ = nullptr;
  DIALOG_DESC* dialog_ = nullptr;
};

}  // namespace

TEST_F(ChapterList, MergesSelectTheLastRowAndDeletesFollowTheSelection) {
  StgSetValue(ctx_, sid::wdmChapterKind, 1);
  StgSetValue(ctx_, sid::wdmChapterMax, 5);
  StgSetOptionValue(ctx_, sid::wdmChapterTrayMax, 8);
  // The list box is filled by hand with three entries, one for each page merged next, so that a
  // selection by index has a row to land on.
  for (int i = 0; i < 3; ++i) SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row"));
  ASSERT_EQ(Edit({2, 5, 9}), 0);
  ASSERT_EQ(StgGetValue(ctx_, sid::wdmChapterNum, nullptr), 3u);
  EXPECT_EQ(Selected(), 2);
  SendMessageW(list_, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(StgDeleteChapterRow(ctx_), 0);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmChapterNum, nullptr), 2u);
  EXPECT_EQ(Selected(), 1);  // the last of three deleted: the second is selected
  // Pages 2, 5 and 9 lost their last row, so 5 is now at index 1. Deleting index 0 next removes 2
  // and moves 5 up to the front, with the selection staying at 0.
  EXPECT_EQ(StgGetChapterRow(ctx_, 1)->page, 5);
  SendMessageW(list_, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(StgDeleteChapterRow(ctx_), 0);
  EXPECT_EQ(StgGetChapterRow(ctx_, 0)->page, 5);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(StgClearChapterRows(ctx_), 0);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmChapterNum, nullptr), 0u);
  // Without the dialog nothing is deleted.
  dialog_->window = nullptr;
  EXPECT_EQ(StgDeleteChapterRow(ctx_), 1);
}

TEST_F(ChapterList, ARefusedMergeShowsItsCauseAndKeepsTheRows) {
  StgSetValue(ctx_, sid::wdmChapterKind, 3);
  StgSetValue(ctx_, sid::wdmChapterMax, 5);
  StgSetOptionValue(ctx_, sid::wdmChapterTrayMax, 8);
  StgSetValue(ctx_, sid::rdmFuncSelectCover, 1);
  StgSetValue(ctx_, sid::rdmCoverType, 2);
  const uint64_t before = StgGetValue(ctx_, sid::wdmChapterNum, nullptr);
  // Both lists run side by side and carry their own end: a 0 after the page, an empty text after
  // the range.
  DWORD pages[] = {1, 0};
  const WCHAR ranges[2][STG_CHAPTER_RANGE_CHARS] = {u"1-3", u""};
  EXPECT_EQ(StgEditChapterRows(ctx_, dialog_, pages, nullptr, ranges), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmChapterNum, nullptr), before);
  auto log = kvp::ui::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, Message(12046));
  EXPECT_EQ(log[0].caption, u"UI plotter");
  // The type also carries the button bits, so the icon is masked out before comparing.
  EXPECT_EQ(log[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
  // The common build refuses silently.
  kvp::ui::ClearLogs();
  WithCommonBuilds([&] { EXPECT_EQ(StgEditChapterRows(ctx_, dialog_, pages, nullptr, ranges), 1); });
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
}

// A follow-up code among the automatic actions is run by the sheets here, not stored as a value; the
// other actions of the row are stored by both builds.
TEST_F(Builds, AFollowUpActionIsRunNotStored) {
  // Appends three blocks to the model's data: an action that sets the function code to 901 and the
  // copies to 7, a transact that runs it, and an entry that ties the transact to the copies
  // setting.
  std::ifstream model(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", std::ios::binary);
  std::stringstream text;
  text << model.rdbuf()
       << "\n*Action 90=CopiesAndFollowUp: { QDV_BuiltInFunc 901 QDV_IDC_PRESET_EDIT_COPIES 7 }\n"
          "*Transact 90=RunsAFollowUp: { NULL CopiesAndFollowUp }\n"
          "*Exclusive: {\n  QDV_IDC_PRESET_EDIT_COPIES NULL NULL NULL NULL RunsAFollowUp NULL NULL\n}\n";
  const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvfollow.dat";
  kvtest::WriteMachineFile(path, text.str());
  HANDLE p = kvtest::InstallPrinter(u"Follow-up plotter", kvsetup::kModelDriverName, path);
  ASSERT_NE(p, nullptr);
  SETTING_CONTEXT* ctx = StgCreateContextEx(p, p, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(ctx, nullptr);
  const ITEM_SYMBOL* copies = StgFindSymbolByName("QDV_IDC_PRESET_EDIT_COPIES");
  ASSERT_NE(copies, nullptr);
  const uint64_t before = StgGetValue(ctx, sid::wdmBuiltInFunc, nullptr);
  // If the value were 901 already, storing it could not be told from leaving it alone.
  ASSERT_NE(before, 901u);
  RuleRunTransactByKey(ctx, copies->key, 0);
  // The copies reach 7, so the action did run, and the unchanged code below is not merely the sign
  // of a transact that never started.
  EXPECT_EQ(StgGetValue(ctx, sid::dmCopies, nullptr), 7u);
  EXPECT_EQ(StgGetValue(ctx, sid::wdmBuiltInFunc, nullptr), before);
  WithCommonBuilds([&] {
    RuleRunTransactByKey(ctx, copies->key, 0);
    EXPECT_EQ(StgGetValue(ctx, sid::wdmBuiltInFunc, nullptr), 901u);
  });
  // The context was made from this printer handle, so it is released before the handle is closed.
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(p);
}
