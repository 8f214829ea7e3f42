// Message boxes and the wait window: the layout with texts before and after, the insert rules (numbers in
// order, the first only above eight, refused requests), message formats that do not match their inserts,
// caption by id or printer name, failed allocations, the system's error texts, and the wait window.
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/testhooks.h"
#include "sheets/dlg_messages.h"
#include "ui_paths.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

// Checks the message box and wait window functions against a simulated window system that logs the
// boxes shown. A test queues the answer a box will get, calls the function under test, then takes
// the logged box with OnlyBox and compares its text, caption and type. Reading the box also
// empties the log, so later checks see only what came after. Requests that must show nothing are
// judged by a return of 0 and an empty log instead.
class Messages : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    UseFixtureLibrary();
  }
  // The one box shown since the last call, or an empty record when none (or more than one) was.
  kvp::ui::MessageBoxRecord OnlyBox() {
    auto log = kvp::ui::MessageBoxLog();
    // The log was copied into a local first, so clearing it here does not lose the record returned
    // below.
    kvp::ui::ClearLogs();
    // A fatal ASSERT cannot be used in a function that returns a value, so the size is tested
    // again before indexing.
    EXPECT_EQ(log.size(), 1u);
    return log.size() == 1 ? log[0] : kvp::ui::MessageBoxRecord{};
  }
  // The request keeps the pointer, not a copy of the numbers, so the array must outlive it. Flags
  // and caption id stay zero, which gives a plain MB_OK box under the printer's name.
  MSG_REQUEST Numbers(WORD id, const WORD* numbers, WORD count) {
    MSG_REQUEST r{};
    r.messageId = id;
    r.insertKind = MSG_INSERT_NUMBERS;
    r.numberCount = count;
    r.insert = numbers;
    return r;
  }
};

const std::u16string kPrinter = u"UI plotter";

}  // namespace

TEST_F(Messages, LayoutCaptionAndInserts) {
  static const WORD kNumbers[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    MSG_REQUEST request;
    std::u16string text, caption;
    UINT type;
  };
  MSG_REQUEST plain{};
  plain.messageId = 7001;
  plain.iconFlags = MB_ICONEXCLAMATION;
  plain.buttonFlags = MB_OKCANCEL;
  // Copied after the flags are set, so the icon and buttons carry over and only the added texts
  // differ.
  MSG_REQUEST framed = plain;
  framed.textBefore = u"Before";
  framed.textAfter = u"After";
  MSG_REQUEST captioned = plain;
  captioned.captionId = 902;
  MSG_REQUEST text{};
  text.messageId = 901;
  text.insertKind = MSG_INSERT_TEXT;
  text.insert = u"C:\\a.rst";
  MSG_REQUEST percent{};
  percent.messageId = 904;
  const std::u16string kWait = u"Reading the printer settings.";
  // Message 900 has three number slots. With eight numbers they fill as 1, 2 and 3; with nine only
  // the first is passed on, so the other two slots come out empty. A missing string still shows a
  // box and returns its answer.
  for (const Case& c : std::initializer_list<Case>{
           {"message alone", plain, kWait, kPrinter, MB_ICONEXCLAMATION | MB_OKCANCEL},
           {"texts before and after", framed, u"Before\r\n\r\n" + kWait + u"\r\n\r\nAfter\r\n\r\n", kPrinter,
            MB_ICONEXCLAMATION | MB_OKCANCEL},
           {"caption by id", captioned, kWait, u"Settings file", MB_ICONEXCLAMATION | MB_OKCANCEL},
           {"text insert", text, u"The file C:\\a.rst cannot be read.", kPrinter, MB_OK},
           {"three numbers in order", Numbers(900, kNumbers, 3), u"Copies 1 of 2, tray 3", kPrinter, MB_OK},
           {"nine numbers: the first only", Numbers(900, kNumbers, 9), u"Copies 1 of , tray ", kPrinter, MB_OK},
           {"eight numbers", Numbers(900, kNumbers, 8), u"Copies 1 of 2, tray 3", kPrinter, MB_OK},
           {"no insert: the text unchanged", percent, u"Plain 100%% text", kPrinter, MB_OK},
           {"conversions the inserts do not fit", Numbers(903, kNumbers, 2), u"Broken %n  %99999d 1%", kPrinter, MB_OK},
           {"missing string: an empty box", Numbers(4711, kNumbers, 1), u"", kPrinter, MB_OK},
       }) {
    SCOPED_TRACE(c.name);
    kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(DlgComposeMessage(ctx_, &c.request, nullptr), IDOK);
    auto box = OnlyBox();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.type, c.type);
  }
}

TEST_F(Messages, RefusedRequestsShowNothing) {
  static const WORD kOne[1] = {1};
  MSG_REQUEST noCount = Numbers(900, kOne, 0);
  // The kind is zero while a number and its count are present. A zero kind alone is accepted, as
  // the plain requests in the layout test show.
  MSG_REQUEST noKind = Numbers(900, kOne, 1);
  noKind.insertKind = 0;
  for (const MSG_REQUEST* r : std::initializer_list<const MSG_REQUEST*>{&noCount, &noKind, nullptr})
    EXPECT_EQ(DlgComposeMessage(ctx_, r, nullptr), 0);
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
}

TEST_F(Messages, FailedAllocationsShowNothingAndLeakNothing) {
  static const WORD kNumbers[3] = {1, 2, 3};
  MSG_REQUEST r = Numbers(900, kNumbers, 3);
  // Each round makes a different allocation fail, the first, second or third, and each must end in
  // 0 with no box.
  for (unsigned n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailAllocAt(n);
    EXPECT_EQ(DlgComposeMessage(ctx_, &r, nullptr), 0);
    // Zero disarms the failure, so it cannot strike the checks or the next round.
    kvp::test::FailAllocAt(0);
    EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
  }
  // The same request now succeeds, which shows that the failed attempts left nothing behind that
  // blocks a later box.
  kvp::ui::ScriptAnswer(IDOK);
  EXPECT_EQ(DlgComposeMessage(ctx_, &r, nullptr), IDOK);
  EXPECT_EQ(OnlyBox().text, u"Copies 1 of 2, tray 3");
}

TEST_F(Messages, Wrappers) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to this one pointer type although the wrappers
    // take different arguments.
    int (*show)(SETTING_CONTEXT*);
    std::u16string text;
    UINT type;
  };
  // MB_OK is zero, so the first row expects the icon flag alone.
  for (const Case& c : std::initializer_list<Case>{
           {"box", [](SETTING_CONTEXT* x) { return DlgShowMessageBox(x, nullptr, 7001, MB_ICONASTERISK, MB_OK); },
            u"Reading the printer settings.", MB_ICONASTERISK},
           {"warn", [](SETTING_CONTEXT* x) { return DlgWarn(x, nullptr, 7001, MB_OKCANCEL); },
            u"Reading the printer settings.", MB_ICONEXCLAMATION | MB_OKCANCEL},
           {"warn ok", [](SETTING_CONTEXT* x) { return DlgWarnOk(x, nullptr, 7001); }, u"Reading the printer settings.",
            MB_ICONEXCLAMATION | MB_OK},
           {"ok cancel", [](SETTING_CONTEXT* x) { return DlgAskOkCancel(x, nullptr, 7001); },
            u"Reading the printer settings.", MB_ICONEXCLAMATION | MB_OKCANCEL},
           {"with text", [](SETTING_CONTEXT* x) { return DlgWarnWithText(x, nullptr, 901, u"x.rpo"); },
            u"The file x.rpo cannot be read.", MB_ICONEXCLAMATION | MB_OK},
       }) {
    SCOPED_TRACE(c.name);
    kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(c.show(ctx_), IDOK);
    auto box = OnlyBox();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, kPrinter);
    EXPECT_EQ(box.type, c.type);
  }
}

TEST_F(Messages, SystemErrorTexts) {
  kvp::ui::ScriptAnswer(IDOK);
  EXPECT_EQ(DlgShowSystemError(ctx_, ERROR_ACCESS_DENIED, nullptr), 1);
  auto box = OnlyBox();
  EXPECT_EQ(box.text, u"Access is denied.\r\n");
  EXPECT_EQ(box.caption, kPrinter);
  EXPECT_EQ(box.type, (UINT)MB_ICONEXCLAMATION);
  // The result is 1 here too, so it does not tell a caller whether a box appeared.
  EXPECT_EQ(DlgShowSystemError(ctx_, 0xDEAD, nullptr), 1);  // no text: no box
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
}

TEST_F(Messages, WaitWindowShowsThePrinterAndTheMessage) {
  // The count is compared with this starting value, so the test does not depend on how many
  // windows already exist.
  size_t before = kvp::ui::WindowCount();
  HWND wait = DlgShowWaitBox(ctx_, nullptr, DLG_WAIT_QUERY_MESSAGE);
  ASSERT_NE(wait, nullptr);
  WCHAR title[64] = {}, text[64] = {};
  GetWindowTextW(wait, title, 64);
  GetDlgItemTextW(wait, DLG_WAIT_TEXT_ID, text, 64);
  EXPECT_EQ(std::u16string(title), kPrinter);
  EXPECT_EQ(std::u16string(text), u"Reading the printer settings.");
  EXPECT_TRUE(DlgCloseWaitBox(nullptr, wait));
  EXPECT_FALSE(IsWindow(wait));
  EXPECT_EQ(kvp::ui::WindowCount(), before);
}

TEST_F(SheetsTest, CaptionPrinterNameAndWindowsFolder) {
  EXPECT_EQ(std::u16string(DlgCaption(nullptr, ctx_)), u"UI plotter");
  // The path needs 11 characters with its terminator, so 4 cannot hold it. The buffer starts as
  // "abc" so that an empty result proves the function cleared it.
  WCHAR dir[260] = {}, tiny[4] = u"abc";
  EXPECT_EQ(DlgWindowsDirectory(dir, 260), 1);
  EXPECT_EQ(std::u16string(dir), u"C:\\Windows");
  EXPECT_EQ(DlgWindowsDirectory(tiny, 4), 1);  // does not fit: left empty, never half a path
  EXPECT_EQ(tiny[0], 0);
  // The old text makes a call that writes nothing fail the comparison.
  WCHAR name[64] = u"unchanged";
  DlgGetPrinterName(printer_, name, 64);
  EXPECT_EQ(std::u16string(name), u"UI plotter");
}
