// The job settings module: paste and typing filters, the job-merge name check, the confirmations of the
// print-type password, the version dialogs, the hidden functions and the disk limit.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_job.h"
#include "features/fm_modules.h"
#include "kvplat/clipboard.h"
#include "kvplat/file.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/companion_script.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/units.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/fixture_answers.h"

using uitest::SheetsTest;

namespace {

// The tests send this value to FmJobDialogHook both ways: it answers 1 when a page is given
// without a control, and 0 when there is no page either.
constexpr UINT kFocusRequest = 0x8007;

// These tests call the job module's hook directly with the page and control descriptors of ctx_,
// in place of clicking in an open page. Where the hook opens a dialog or a message box of its own,
// the answers must be scripted before the call, since the call returns only after the box is
// closed.
class JobModule : public SheetsTest {
 protected:
  void TearDown() override {
    // The paste test ends on a case with the failure switched on, so without this reset it would
    // reach whatever test runs next.
    kvp::test::FailOpenClipboard(false);
    SheetsTest::TearDown();
  }
  // Looks both descriptors up by id and returns the hook's own answer. A controlId of 0 means the
  // page itself, passed on with a null control. A failed lookup is recorded as a test failure but
  // does not stop the call, which then goes out with null.
  int Hook(WORD pageId, WORD controlId, UINT message, UINT_PTR wParam = 0, LONG_PTR lParam = 0) {
    DIALOG_DESC* page = StgFindDialog(ctx_, pageId);
    EXPECT_NE(page, nullptr) << pageId;
    CONTROL_DESC* control = nullptr;
    if (page && controlId) {
      // There is no break, so if a page lists an id twice, the last entry is the one used.
      for (int i = 0; i < page->controlCount; ++i)
        if (page->controls[i].controlId == controlId) control = &page->controls[i];
    }
    if (controlId) {
      EXPECT_NE(control, nullptr) << pageId << "/" << controlId;
    }
    return FmJobDialogHook(ctx_, page, control, message, wParam, lParam, nullptr);
  }
  // An answer of 1 means the hook has taken the OK and the page stays open; 0 lets the OK go on
  // and close it.
  int PageOk(WORD pageId) { return Hook(pageId, 0, WM_COMMAND, IDOK); }
  // The buffer starts zeroed, so a read that writes nothing gives an empty string.
  std::u16string Text(WORD controlId) {
    WCHAR buf[1025] = {};
    CtlGetTextById(ctx_, controlId, buf);
    return std::u16string(kvp::WView(buf));
  }
  // The log keeps growing until ClearLogs, so a test either clears it first or compares with a
  // count taken earlier.
  std::vector<std::u16string> Messages() {
    std::vector<std::u16string> out;
    for (auto& m : kvp::ui::MessageBoxLog()) out.push_back(m.text);
    return out;
  }
  // False covers a value that does not exist, which is how the tests prove that something was
  // deleted or never stored. Data longer than 4 bytes also gives false; the type is not looked at.
  bool PrinterDword(const char16_t* name, DWORD* value) {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), 4, &needed) ==
           ERROR_SUCCESS;
  }
  // The ASSERT leaves only this helper: a failed set marks the test as failed, but the test body
  // runs on.
  void SetText(WORD controlId, const char16_t* text) { ASSERT_TRUE(CtlSetTextById(ctx_, controlId, text)); }
};

}  // namespace

// 1 means the text breaks its rule: a hyphen breaks the user id rule, a double quote the other
// two. In the 70-character case the quote sits at index 70, behind nothing but allowed characters.
// Empty text breaks nothing.
TEST(JobTexts, PasteRulesLookAtEveryByte) {
  struct Case {
    FmPasteRule rule;
    std::string bytes;
    int broken;
  };
  std::string longId(200, 'a');
  const Case cases[] = {
      {FmPasteRule::kUserId, "ab12", 0},
      {FmPasteRule::kUserId, "ab-1", 1},
      {FmPasteRule::kUserId, longId + "-", 1},  // beyond any prefix the old checks looked at
      {FmPasteRule::kUserName, "abc", 0},
      {FmPasteRule::kUserName, "ab\"c", 1},
      {FmPasteRule::kNoQuote, "name", 0},
      {FmPasteRule::kNoQuote, std::string(70, 'x') + "\"", 1},
      {FmPasteRule::kNoQuote, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FmPasteBreaksRule(c.rule, c.bytes.data(), c.bytes.size()), c.broken) << c.bytes;
}

TEST(JobTexts, MergeNamesAndFolders) {
  // Each character is tried on its own or between letters, so one dropped from the check fails by
  // name; the space in the next accepted name shows that blanks are allowed.
  for (const char16_t* bad : {u"a:b", u"a\\b", u"a/b", u"x;y", u"x,y", u"*", u"?", u"\"", u"<", u">", u"|"})
    EXPECT_EQ(FmJobMergeNameRefused(bad), 1) << kvp::ToUtf8(bad);
  EXPECT_EQ(FmJobMergeNameRefused(u"report 1"), 0);
  WCHAR windows[260] = {}, folder[FM_JOB_PATH_CHARS] = {};
  GetWindowsDirectoryW(windows, 260);
  ASSERT_TRUE(FmExpandJobMergeFolder(u"<OS>\\Temp\\Kvp", folder));
  EXPECT_EQ(std::u16string(kvp::WView(folder)), std::u16string(kvp::WView(windows)) + u"\\Temp\\Kvp");
  ASSERT_TRUE(FmExpandJobMergeFolder(u"<OSDRIVE>\\Merge", folder));
  // <OSDRIVE> stands for the first two characters of the Windows folder: with C:\Windows the
  // result is C:\Merge. A path without a placeholder, as in the next case, comes back unchanged.
  EXPECT_EQ(std::u16string(kvp::WView(folder)), std::u16string(kvp::WView(windows)).substr(0, 2) + u"\\Merge");
  ASSERT_TRUE(FmExpandJobMergeFolder(u"D:\\Jobs", folder));
  EXPECT_EQ(std::u16string(kvp::WView(folder)), u"D:\\Jobs");
  // The text has 5 + 258 = 263 characters before expansion, and with C:\Windows in place of <OS>
  // it would need 10 + 1 + 258 = 269. The function must report this as a failure, not hand back a
  // cut path.
  std::u16string tooLong = u"<OS>\\" + std::u16string(258, u'x');
  EXPECT_FALSE(FmExpandJobMergeFolder(tooLong.c_str(), folder));
}

TEST_F(JobModule, UserIdPasteTakesLettersAndDigitsOnly) {
  struct Case {
    const char16_t* clip;
    bool failOpen;
    int swallowed;
  };
  // The second and third case hold the same forbidden text. It is swallowed when the clipboard can
  // be read; when it cannot be opened, the hook answers 0 and leaves the paste to the edit
  // control.
  const Case cases[] = {{u"ab12", false, 0}, {u"ab-1", false, 1}, {u"ab-1", true, 0}};
  for (WORD page : {WORD(1019), WORD(1010)})
    for (const Case& c : cases) {
      kvp::ui::SetClipboardText(c.clip);
      // Set on every pass, so the failure from the third case is off again before the first paste
      // on the second page.
      kvp::test::FailOpenClipboard(c.failOpen);
      EXPECT_EQ(Hook(page, 2241, WM_PASTE), c.swallowed) << page << " " << kvp::ToUtf8(c.clip);
    }
}

TEST_F(JobModule, TypingFilters) {
  // 1 swallows the key. Control 2423 refuses the double quote as it is typed, while 2241, whose
  // pastes are filtered in the test above, lets the same key through here.
  EXPECT_EQ(Hook(1019, 2423, WM_CHAR, '"'), 1);
  EXPECT_EQ(Hook(1019, 2423, WM_CHAR, 'a'), 0);
  EXPECT_EQ(Hook(1019, 2241, WM_CHAR, '"'), 0);
  if (StgIsModelFeatureOn(ctx_, 0, 0)) {
    EXPECT_EQ(Hook(4022, 3003, WM_CHAR, '"'), 1);
    EXPECT_EQ(Hook(4022, 3003, WM_CHAR, 'b'), 0);
    EXPECT_EQ(Hook(4022, 3006, WM_PASTE), 1);
    kvp::ui::SetClipboardText(u"ab\"c");
    EXPECT_EQ(Hook(4022, 3003, WM_PASTE), 1);
    EXPECT_EQ(Hook(4021, 2999, WM_CHAR, 0x7F), 1);
    // 8 is the backspace; it must pass, or a typing mistake could not be taken back.
    EXPECT_EQ(Hook(4021, 2999, WM_CHAR, 8), 0);
  }
  EXPECT_EQ(Hook(4029, 3110, WM_PASTE), 1);
}

TEST_F(JobModule, MergeNameCheckOnOk) {
  // The OK of page 1019 serves more than one check: method 5 leads to the merge name here, and the
  // password test below sets method 1 for its own.
  StgSetValue(ctx_, sid::rdmPrnMethod, 5);
  WCHAR windows[260] = {};
  GetWindowsDirectoryW(windows, 260);
  std::u16string folder = std::u16string(kvp::WView(windows)) + u"\\Temp\\Kvp";
  // CreateDirectoryW makes only the last folder of a path, so Temp has to be there before Kvp.
  EXPECT_TRUE(kvtest::Made(CreateDirectoryW((std::u16string(kvp::WView(windows)) + u"\\Temp").c_str(), nullptr)));
  EXPECT_TRUE(kvtest::Made(CreateDirectoryW(folder.c_str(), nullptr)));
  // The case named "taken" carries no extension, so its refusal shows that the check looks in this
  // folder for the name with .kvp added.
  HANDLE f = CreateFileW((folder + u"\\taken.kvp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  struct Case {
    const char16_t* name;
    int kept;
    WORD message;
  };
  // A forbidden character and an existing file each have their own message and keep the page open.
  // An empty name passes without a message, as does one that is not in use.
  const Case cases[] = {{u"a:b", 1, 10051}, {u"taken", 1, 10050}, {u"", 0, 0}, {u"fresh", 0, 0}};
  for (const Case& c : cases) {
    kvp::ui::ClearLogs();
    SetText(2243, c.name);
    // Queued before PageOk, because the message box opens and must be answered inside that call.
    if (c.message) kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(PageOk(1019), c.kept) << kvp::ToUtf8(c.name);
    auto boxes = Messages();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], Load(c.message));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(JobModule, PrintTypePasswordConfirmation) {
  // The check opens at the OK of the print type dialog, which only a printer with print types offers.
  UseOffersPrinter();
  StgSetValue(ctx_, sid::rdmPrnMethod, 1);
  struct Case {
    bool cancel;
    const char16_t* confirm;
    int kept;
    bool mismatch;
  };
  // Cancelling keeps the page open without a message, since nothing was compared. 9999 against
  // 1234 keeps it open with message 10034. Only the matching 1234 lets the OK through and leaves
  // the password in place.
  const Case cases[] = {{true, u"", 1, false}, {false, u"9999", 1, true}, {false, u"1234", 0, false}};
  for (const Case& c : cases) {
    kvp::ui::ClearLogs();
    SetText(2245, u"1234");
    // Raised anew for each case, as an accepted confirmation clears it. The end of the loop drops
    // it whatever the case left behind.
    StgRaiseChangeFlags(ctx_, 0x8000000);
    // Runs while the confirmation dialog is open and fills its edit before the scripted button
    // press. The reference to c is good because all of this happens within PageOk, in the same
    // pass of the loop.
    kvp::ui::ScriptCall([&] { CtlSetTextById(ctx_, 2527, c.confirm); });
    if (c.cancel) kvp::ui::ScriptPressCancel();
    else kvp::ui::ScriptPressOk();
    // Must come after the button press in the script: the mismatch box appears only once the
    // confirmation has been accepted with OK.
    if (c.mismatch) kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(PageOk(1019), c.kept);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    EXPECT_EQ(Text(2245), c.kept ? u"" : u"1234") << "a refused password is cleared";
    EXPECT_EQ(Messages(), c.mismatch ? std::vector<std::u16string>{Load(10034)} : std::vector<std::u16string>{});
    if (!c.kept) {
      EXPECT_EQ(StgGetChangeFlags(ctx_) & 0x8000000, 0u) << "a confirmed password clears the mark";
    }
    StgClearChangeFlags(ctx_, 0x8000000);
  }
}

TEST_F(JobModule, DummyVersionShownAndGivenBack) {
  // Has to be written before WM_INITDIALOG is sent, as that is when the hook puts the text in
  // place of the real version.
  ASSERT_TRUE(CfgIniWriteString(u"common", u"DummyVersion", u"9.99.999X", CfgGetModelIniPath(ctx_)));
  ITEM_DESC* row = nullptr;
  StgGetValue(ctx_, sid::wdmDriverVersion, &row);
  ASSERT_NE(row, nullptr);
  WCHAR before[1025] = {}, now[1025] = {};
  StgGetString(ctx_, row, before);
  // OK and Cancel must both give the real version back. The second pass also shows that the
  // replacement works again after the first restore.
  for (UINT_PTR close : {UINT_PTR(IDOK), UINT_PTR(IDCANCEL)}) {
    EXPECT_EQ(Hook(1025, 0, WM_INITDIALOG), 0);
    StgGetString(ctx_, row, now);
    EXPECT_EQ(std::u16string(kvp::WView(now)), u"9.99.999") << "cut to 8 characters";
    Hook(1025, 0, WM_COMMAND, close);
    StgGetString(ctx_, row, now);
    EXPECT_EQ(std::u16string(kvp::WView(now)), std::u16string(kvp::WView(before))) << close;
  }
}

TEST_F(JobModule, HiddenFunctionsAndDiskLimitWritePrinterData) {
  DWORD v = 0;
  StgSetOptionValue(ctx_, sid::rdmHidden2Func3, 1);
  StgSetOptionValue(ctx_, sid::rdmHidden2Func4, 0);
  StgSetOptionValue(ctx_, sid::rdmHidden2Func5, 0);
  EXPECT_EQ(PageOk(1065), 0);
  ASSERT_TRUE(PrinterDword(u"RMFSave", &v));
  EXPECT_EQ(v, 1u);
  // With options 4 and 5 at 0 there is no RDFSave at all, not a stored 0.
  EXPECT_FALSE(PrinterDword(u"RDFSave", &v));
  StgSetOptionValue(ctx_, sid::rdmHidden2Func3, 0);
  EXPECT_EQ(PageOk(1065), 0);
  EXPECT_FALSE(PrinterDword(u"RMFSave", &v)) << "0 deletes the value";

  StgSetOptionValue(ctx_, sid::rdmDiskSpace, 300);
  EXPECT_EQ(PageOk(4029), 0);
  ASSERT_TRUE(PrinterDword(u"DiskLimit", &v));
  EXPECT_EQ(v, 300u);
}

// A value the OK of either page cannot store is said in words, and the page stays open (its OK taken);
// nothing of the value is stored.
TEST_F(JobModule, HiddenFunctionsAndDiskLimitThatCannotBeStoredAreTold) {
  // Option 3 is the only one switched on, so RMFSave is the value page 1065 has to store; for page
  // 4029 it is the limit of 300.
  StgSetOptionValue(ctx_, sid::rdmHidden2Func3, 1);
  StgSetOptionValue(ctx_, sid::rdmHidden2Func4, 0);
  StgSetOptionValue(ctx_, sid::rdmHidden2Func5, 0);
  StgSetOptionValue(ctx_, sid::rdmDiskSpace, 300);
  const struct {
    WORD page;
    const char16_t* value;
  } rows[] = {{1065, u"RMFSave"}, {4029, u"DiskLimit"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.page);
    // The log is not cleared between the two pages, so each page is measured against the count
    // before its own OK.
    const size_t told = Messages().size();
    kvp::test::FailWriteAt(1);
    const int answer = PageOk(r.page);
    // Switched off before anything is checked, so the failure is confined to the OK under test.
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(answer, 1) << "the page stays open";
    EXPECT_EQ(Messages().size(), told + 1);
    DWORD v = 0;
    EXPECT_FALSE(PrinterDword(r.value, &v));
  }
}

TEST_F(JobModule, FocusRequestAnsweredForEveryPage) {
  // Pages the model's resources do not contain are skipped, so the list may name more than one
  // model offers.
  for (WORD id : {1001, 1002, 1003, 1004, 1010, 1015, 1019, 1025, 4019, 4022, 4029})
    if (StgFindDialog(ctx_, id)) {
      EXPECT_EQ(Hook(id, 0, kFocusRequest), 1) << id;
    }
  EXPECT_EQ(FmJobDialogHook(ctx_, nullptr, nullptr, kFocusRequest, 0, 0, nullptr), 0);
}

TEST_F(JobModule, HiddenGestureOpensDialog1065) {
  // Reaches FmJobNotify as an untyped pointer, so the order of the two fields is part of the call:
  // the page first, then the control.
  struct {
    DIALOG_DESC* page;
    CONTROL_DESC* control;
  } arg{StgFindDialog(ctx_, 1002), nullptr};
  // With this option at 0 the notification is still answered with 1, but no dialog is expected:
  // nothing is scripted for one, and no script error may arise.
  StgSetOptionValue(ctx_, sid::rdmCallSrc, 0);
  EXPECT_EQ(FmJobNotify(ctx_, 14, &arg, nullptr), 1);
  EXPECT_EQ(kvp::ui::ScriptErrors().size(), 0u);
  StgSetOptionValue(ctx_, sid::rdmCallSrc, 1);
  // The model lists no hidden functions, so it does not offer the dialog: without the dialog's node the
  // gesture's road to it is open.
  StgFindDialog(ctx_, 1065)->pageKey = 0;
  bool opened = false;
  // dialogInUse is read while the dialog is up, because after the return it could no longer prove
  // which dialog had been shown.
  kvp::ui::ScriptCall([&] { opened = ctx_->dialogInUse == 1065; });
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(FmJobNotify(ctx_, 14, &arg, nullptr), 1);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  // Other codes are the common job-settings answers.
  EXPECT_EQ(FmJobNotify(ctx_, 99, nullptr, nullptr), 0);
}

TEST_F(JobModule, Commands) {
  StgSetValue(ctx_, sid::dmCopies, 4);
  // Command 901 copies the number of copies into the separation sheet cycle, here 4 to 4. A
  // command the module does not know, such as 5, is answered with 0.
  EXPECT_EQ(FmJobCommand(ctx_, 901, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmSeparationSheetCycle, nullptr), 4u);
  EXPECT_EQ(FmJobCommand(ctx_, 5, nullptr), 0);
}

namespace {
using JobLabels = uitest::PreparedSheetsTest;
}  // namespace

TEST_F(JobLabels, DeviceQueryPageHandsPaintsToItsTrayLabels) {
  HWND window = OpenPage(1010);
  ASSERT_NE(window, nullptr);
  DIALOG_DESC* page = StgFindDialog(ctx_, 1010);
  // Clears the hidden bit of the control it returns, so the answers below do not depend on whether
  // the model shows it. The loop at the end looks its labels up without this helper, which leaves
  // 2416 hidden.
  auto control = [&](WORD id) {
    CONTROL_DESC* c = StgFindControlById(ctx_, page, id);
    EXPECT_NE(c, nullptr) << id;
    if (c) c->state &= WORD(~STG_CONTROL_STATE_HIDDEN_MASK);
    return c;
  };
  // A label answers its own paint; a control that is no label leaves it to the sheet.
  EXPECT_EQ(FmJobDialogHook(ctx_, page, control(2414), WM_PAINT, 0, 0, nullptr), 1);
  EXPECT_EQ(FmJobDialogHook(ctx_, page, control(2514), WM_PAINT, 0, 0, nullptr), 0);
  // The relay static passes an erase on to every label of the page, each of which asks for a paint.
  kvp::ui::RunUntilIdle();
  // The queue was emptied just before, so a paint found afterwards comes from this erase and not
  // from the opening of the page.
  EXPECT_EQ(FmJobDialogHook(ctx_, page, control(2159), WM_ERASEBKGND, 0, 0, nullptr), 0);
  // The model's page shows its rolls and the manual feed; the cut-sheet tray, not installed, is hidden and
  // is not painted.
  for (WORD id : {2414, 2540, 2415, 2416}) {
    CONTROL_DESC* label = StgFindControlById(ctx_, page, id);
    ASSERT_TRUE(label && label->window) << id;
    MSG m;
    // The filter takes the label's own window and WM_PAINT alone, so each label is judged
    // separately: 2414, 2540 and 2415 must have a paint waiting, 2416 none.
    EXPECT_EQ(PeekMessageW(&m, static_cast<HWND>(label->window), WM_PAINT, WM_PAINT, PM_REMOVE | PM_NOYIELD) != 0,
              id != 2416)
        << id;
  }
}

TEST_F(JobModule, NetworkKeyAndAuthenticationPasswordConfirmations) {
  if (!StgIsModelFeatureOn(ctx_, 0, 0)) GTEST_SKIP() << "the model has no authentication";
  StgSetOptionValue(ctx_, sid::rdmPrnFuncAuthenticationMode, 1);
  StgSetOptionValue(ctx_, sid::rdmPrnFuncAuthenticationSecureMode, 1);
  // One password check: the page, the edit holding the password, the edit of the confirmation
  // dialog, the text id of the mismatch message, and the action that starts the check.
  struct Flow {
    WORD page, edit, confirmEdit, mismatch;
    std::function<int()> run;
  };
  NMHDR apply{};
  apply.code = (UINT)PSN_APPLY;
  const Flow flows[] = {
      {4019, 2988, 2999, 12014,
       [&] {
         // Page 4019 confirms its key on the sheet's PSN_APPLY, not on IDOK, and the change mark
         // is raised first on every run because a confirmed key clears it. Page 4022 needs only
         // its OK.
         StgRaiseChangeFlags(ctx_, 0x400000);
         return Hook(4019, 0, WM_NOTIFY, 0, reinterpret_cast<LONG_PTR>(&apply));
       }},
      {4022, 3006, 2996, 12013, [&] { return PageOk(4022); }},
  };
  struct Case {
    bool cancel;
    const char16_t* confirm;
    int kept;  // 1: the dialog stays (the text is cleared)
    bool mismatch;
  };
  // The same three outcomes as for the print type password: cancelled, mismatched and confirmed.
  // Both flows go through all of them.
  const Case cases[] = {{true, u"", 1, false}, {false, u"other", 1, true}, {false, u"secret", 0, false}};
  for (const Flow& f : flows)
    for (const Case& c : cases) {
      kvp::ui::ClearLogs();
      SetText(f.edit, u"secret");
      kvp::ui::ScriptCall([&] { CtlSetTextById(ctx_, f.confirmEdit, c.confirm); });
      if (c.cancel) kvp::ui::ScriptPressCancel();
      else kvp::ui::ScriptPressOk();
      if (c.mismatch) kvp::ui::ScriptAnswer(IDOK);
      EXPECT_EQ(f.run(), c.kept) << f.page << " " << kvp::ToUtf8(c.confirm);
      EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
      EXPECT_EQ(Text(f.edit), c.kept ? u"" : u"secret") << f.page;
      EXPECT_EQ(Messages(), c.mismatch ? std::vector<std::u16string>{Load(f.mismatch)} : std::vector<std::u16string>{});
      if (f.page == 4019 && !c.kept) {
        EXPECT_EQ(StgGetChangeFlags(ctx_) & 0x400000, 0u) << "a confirmed key ends the editing";
      }
    }
}

TEST_F(JobModule, TrayNameEditsMarkTheTrayTheyName) {
  struct Case {
    WORD control;
    UINT message;
    DWORD trayAfter;  // wdmPrintPostTrayNo; 99: untouched
  };
  // The edits have every second id from 2193 on, so the tray is (id - 2193) / 2 + 1: 2193 gives 1
  // and 2209 gives 9. 2201 would be tray 5, but losing the focus sets 0.
  const Case cases[] = {
      {2193, WM_SETFOCUS, 1}, {2209, WM_SETFOCUS, 9}, {2201, WM_KILLFOCUS, 0},
      {2194, WM_SETFOCUS, 99},  // a label between the edits
  };
  for (const Case& c : cases) {
    // 99 is no tray of these edits, so finding it unchanged proves that the label wrote nothing.
    StgSetValue(ctx_, sid::wdmPrintPostTrayNo, 99);
    EXPECT_EQ(Hook(1015, c.control, c.message), 0);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::wdmPrintPostTrayNo, nullptr), c.trayAfter) << c.control;
  }
  // A change of the text is taken by the hook with 1; the notification for losing the focus is
  // passed on with 0.
  EXPECT_EQ(Hook(1015, 2195, WM_COMMAND, MAKEWPARAM(2195, EN_CHANGE)), 1);
  EXPECT_EQ(Hook(1015, 2195, WM_COMMAND, MAKEWPARAM(2195, EN_KILLFOCUS)), 0);
}

namespace {

// The model's printer with the outside programs' stand-ins installed, the job control program among them.
class JobControlPage : public uitest::PreparedSheetsTest {
 protected:
  // GoogleTest runs the constructor before SetUp, so the choice of parts is in place when the
  // fixture is set up.
  JobControlPage() { parts_ = kvsetup::kModelFiles | kvsetup::kCompanions; }
};

}  // namespace

// The device page's job control button hands the job control program the interface's language and says
// whether it took it; where the program is missing or opens no session, the button is not offered.
TEST_F(JobControlPage, JobControlButtonActsOrIsNotOffered) {
  struct Case {
    const char* name;
    bool program;         // the stand-in library is in the driver folder
    const char* answers;  // its script
    bool offered;
    const char16_t* told;  // the message a click gives
  };
  const Case cases[] = {
      {"takes the language", true, "", true, u"The job control program now uses the language of this interface."},
      {"refuses the language", true, "RecordResult=31\n", true,
       u"The job control program could not be told the language of this interface."},
      {"no program", false, "", false, nullptr},
      {"no session", true, "OpenResult=5\n", false, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ForgetWindows();
    // Written before the page opens, since that is when the program is tried and the button shown
    // or hidden.
    kvtest::WriteCompanionScript(root_.path(), "KAVJC64", k.answers);
    // The library where the installation put it, under the name it was built with.
    std::filesystem::path library;
    for (const char16_t* folder : {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", u"C:\\Windows\\System32"})
      for (const auto& e : std::filesystem::directory_iterator(Host(folder)))
        if (kvp::WEqualI(kvp::FromUtf8(e.path().stem().string()), u"KAVJC64")) library = e.path();
    ASSERT_FALSE(library.empty());
    const std::filesystem::path away = library.string() + ".away";
    // The library is away only while the page opens and is put back before the next check, so a
    // failing ASSERT cannot leave it renamed.
    if (!k.program) std::filesystem::rename(library, away);
    HWND page = OpenPage(1010);
    if (!k.program) std::filesystem::rename(away, library);
    ASSERT_NE(page, nullptr);
    HWND button = GetDlgItem(page, 2570);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ((GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE) != 0, k.offered);
    // These cases have no message to compare (told is null), so they end before the click.
    if (!k.offered) continue;
    kvp::ui::ClearLogs();
    kvp::ui::ScriptAnswer(IDOK);
    SendMessageW(button, BM_CLICK, 0, 0);
    kvp::ui::RunUntilIdle();
    ASSERT_EQ(kvp::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text), kvp::ToUtf8(k.told));
    // Checked for the refusing case too: the request must have reached the library, so the failure
    // message comes from its answer and not from a call that was never made.
    EXPECT_NE(kvtest::ReadCompanionLog(root_.path(), "KAVJC64").find("record 1 "), std::string::npos);
  }
}
