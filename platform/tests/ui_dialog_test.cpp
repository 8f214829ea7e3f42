// Dialogs from a template in a test resource library driven by scripted input, message boxes, the recorded
// help viewer, and pictures of a dialog.
#include <filesystem>

#include "../tests/fixtures/ui_ids.h"
#include "kvplat/module.h"
#include "kvtest/temp_root.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::UiTest;

// JobProc fills this when OK is accepted. The Cancel branch copies nothing, so a test can tell a
// cancelled dialog by the values it started with.
struct JobValues {
  std::u16string name;
  // The presets cannot be mistaken for a first item at 0. A list or combo box with no selection
  // also reports -1, so tray stays -1 after OK unless a script picks an item.
  int media = -1, tray = -1, density = -1;
  bool duplex = false, landscape = false;
  // Set by the test before the dialog runs, unlike the other fields: it makes OK refuse an empty
  // name and show a message box, whose result lands in boxAnswer.
  bool askIfNameEmpty = false;
  int boxAnswer = 0;
};

// The caller's JobValues pointer arrives as the lParam of WM_INITDIALOG and is parked in
// DWLP_USER, where later messages find it. It must be non-null and outlive the dialog, because the
// OK branch writes through it.
INT_PTR JobProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(d, DWLP_USER, lp);
      for (const char16_t* t : {u"Plain", u"Glossy", u"Film"}) SendDlgItemMessageW(d, IDC_MEDIA, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      // The combo box starts on "Plain", while the list box below is left without a selection.
      SendDlgItemMessageW(d, IDC_MEDIA, CB_SETCURSEL, 0, 0);
      for (const char16_t* t : {u"Auto", u"Tray 1", u"Tray 2"}) SendDlgItemMessageW(d, IDC_TRAYS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      // The range is packed with the minimum in the low word and the maximum in the high word, so
      // positions run from 0 to 10.
      SendDlgItemMessageW(d, IDC_DENSITY, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
      CheckRadioButton(d, IDC_PORTRAIT, IDC_LANDSCAPE, IDC_PORTRAIT);
      // TRUE lets the dialog manager put the focus on the first control that takes it; the first
      // test expects that to be IDC_NAME.
      return TRUE;
    }
    case WM_COMMAND: {
      auto* v = reinterpret_cast<JobValues*>(GetWindowLongPtrW(d, DWLP_USER));
      if (LOWORD(wp) == IDOK) {
        WCHAR buf[64];
        // The size counts the terminator, so a name longer than 63 characters is cut.
        GetDlgItemTextW(d, IDC_NAME, buf, 64);
        if (!buf[0] && v->askIfNameEmpty) {
          // The owner is disabled while the box is up.
          v->boxAnswer = MessageBoxW(d, u"Please give the job a name.", u"Job settings", MB_OK | MB_ICONWARNING);
          // Returning without EndDialog keeps the dialog open, so a script can type a name and
          // press OK a second time.
          return TRUE;
        }
        v->name = buf;
        v->media = int(SendDlgItemMessageW(d, IDC_MEDIA, CB_GETCURSEL, 0, 0));
        v->tray = int(SendDlgItemMessageW(d, IDC_TRAYS, LB_GETCURSEL, 0, 0));
        v->density = int(SendDlgItemMessageW(d, IDC_DENSITY, TBM_GETPOS, 0, 0));
        v->duplex = IsDlgButtonChecked(d, IDC_DUPLEX) == BST_CHECKED;
        v->landscape = IsDlgButtonChecked(d, IDC_LANDSCAPE) == BST_CHECKED;
        EndDialog(d, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Gives each test a fresh temporary root with the resource library copied into its driver folder,
// and loads the library through its Windows path.
class UiDialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string dir = root_.path() + "/c/Windows/System32/spool/drivers/x64/3";
    fs::create_directories(dir);
    // The copy is named in capitals but loaded in lower case, so the load depends on path lookup
    // that ignores case.
    fs::copy_file(std::string(KV_MODULE_DIR) + "/kvres_ui.so", dir + "/KVUI.DLL");
    module_ = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvui.dll");
    // A failure here skips the test body but TearDown still runs, which is why that one checks
    // module_ before freeing it.
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The base fixture is torn down first, while the library is still loaded.
    UiTest::TearDown();
    if (module_) FreeLibrary(module_);
  }
  // Blocks until the dialog ends, so the script must be queued before this call. It returns the
  // EndDialog value, or -1 when the dialog could not be created or its script ran out.
  INT_PTR Job(JobValues* v) { return DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_JOB), parent_, JobProc, reinterpret_cast<LPARAM>(v)); }

  kvtest::TempRoot root_;
  HMODULE module_ = nullptr;
};

TEST_F(UiDialogs, ModalDialogDrivenByScriptReturnsItsValues) {
  JobValues v;
  int focusId = 0;
  bool ownerDisabled = false;
  // Queued first, so it looks at the focus and the owner before any other action changes the
  // dialog.
  kvp::ui::ScriptCall([&] {
    focusId = GetDlgCtrlID(GetFocus());
    ownerDisabled = !IsWindowEnabled(parent_);
  });
  kvp::ui::ScriptType(IDC_NAME, u"Report");
  // The text differs in case from the item "Glossy" yet must select it, giving index 1 in v.media.
  kvp::ui::ScriptSelectText(IDC_MEDIA, u"glossy");
  kvp::ui::ScriptClick(IDC_DUPLEX);
  kvp::ui::ScriptClick(IDC_LANDSCAPE);
  kvp::ui::ScriptSelect(IDC_TRAYS, 2);
  kvp::ui::ScriptSelect(IDC_DENSITY, 7);
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Job(&v), IDOK);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  EXPECT_EQ(v.name, u"Report");
  EXPECT_EQ(v.media, 1);
  EXPECT_EQ(v.tray, 2);
  EXPECT_EQ(v.density, 7);
  EXPECT_TRUE(v.duplex);
  EXPECT_TRUE(v.landscape);
  // The first control that takes the focus had it; the owner was disabled meanwhile and is enabled again.
  EXPECT_EQ(focusId, IDC_NAME);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(parent_));
  EXPECT_EQ(kvp::ui::WindowCount(), 1u);  // only the parent is left
}

TEST_F(UiDialogs, EnterAndEscapeReachTheDefaultAndCancelButtons) {
  struct Case {
    UINT key;
    INT_PTR result;
  } cases[] = {{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    JobValues v;
    // With Enter the name is still empty, but askIfNameEmpty is false, so OK closes the dialog at
    // once.
    kvp::ui::ScriptKey(0, c.key);
    EXPECT_EQ(Job(&v), c.result);
  }
  // The Cancel button's click is the same as Escape.
  JobValues v;
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(Job(&v), IDCANCEL);
  EXPECT_TRUE(v.name.empty());
}

TEST_F(UiDialogs, ScriptThatRunsOutOrMissesEndsTheLoopWithAnError) {
  JobValues v;
  // Nothing in this script closes the dialog. After the typing the queue is empty, and the modal
  // loop must give up with -1 instead of waiting forever.
  kvp::ui::ScriptType(IDC_NAME, u"x");
  EXPECT_EQ(Job(&v), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
  auto errors = kvp::ui::ScriptErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Job settings"), std::string::npos) << errors[0];
  // An action whose control is not there: recorded, the rest of the script is dropped, the loop ends.
  kvp::ui::ScriptReset();
  kvp::ui::ScriptClick(4242);
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Job(&v), -1);
  errors = kvp::ui::ScriptErrors();
  // More errors may follow the first, so just a minimum is required and the first one is examined.
  ASSERT_GE(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no control 4242"), std::string::npos) << errors[0];
  // The OK press queued after the failed click must be gone too, or it would act on the next
  // dialog.
  EXPECT_EQ(kvp::ui::ScriptPending(), 0u);
  EXPECT_EQ(kvp::ui::WindowCount(), 1u);
}

TEST_F(UiDialogs, MissingOrDamagedTemplatesFail) {
  // No window is created from a missing template, so JobProc does not get to use the null
  // JobValues pointer passed here.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(999), parent_, JobProc, 0), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_BROKEN_CLASS), parent_, nullptr, 0), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  // A failed creation must not leave the owner disabled, or the parent could take no more input.
  EXPECT_TRUE(IsWindowEnabled(parent_));
  EXPECT_EQ(kvp::ui::WindowCount(), 1u);
}

TEST_F(UiDialogs, MessageBoxInsideAModalDialog) {
  JobValues v;
  v.askIfNameEmpty = true;
  std::u16string active;
  bool dialogEnabled = true;
  // This press finds the name empty and opens the box from inside JobProc. The next two actions
  // run in the box's own loop; once it is answered, the typing and the second OK go to the dialog
  // again.
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptCall([&] {
    WCHAR caption[32] = {};
    GetWindowTextW(GetActiveWindow(), caption, 32);
    active = caption;
    // For an owned top-level window GetParent gives the owner, here the job dialog.
    dialogEnabled = IsWindowEnabled(GetParent(GetActiveWindow()));
  });
  kvp::ui::ScriptAnswer(IDOK);
  kvp::ui::ScriptType(IDC_NAME, u"A");
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Job(&v), IDOK);
  EXPECT_EQ(v.boxAnswer, IDOK);
  EXPECT_EQ(v.name, u"A");
  auto log = kvp::ui::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"Please give the job a name.");
  EXPECT_EQ(log[0].type, UINT(MB_OK | MB_ICONWARNING));
  EXPECT_EQ(active, u"Job settings");  // the box itself was the active window
  EXPECT_FALSE(dialogEnabled);          // and its owner, the dialog, was disabled
}

TEST_F(UiTest, MessageBoxAnswersTable) {
  // Each row queues its script, then opens a box with the given buttons. Escape on a box with a
  // lone OK button answers IDOK, and MB_DEFBUTTON2 makes No the button that Enter presses. An
  // answer of 0 stands for a box that ended without a valid choice.
  struct Case {
    UINT type;
    std::function<void()> script;
    int answer;
    size_t errors;
  } cases[] = {
      {MB_YESNO | MB_ICONEXCLAMATION, [] { kvp::ui::ScriptAnswer(IDNO); }, IDNO, 0},
      {MB_OKCANCEL, [] { kvp::ui::ScriptPressCancel(); }, IDCANCEL, 0},
      {MB_OKCANCEL, [] { kvp::ui::ScriptClick(IDOK); }, IDOK, 0},
      {MB_OK, [] { kvp::ui::ScriptKey(0, VK_RETURN); }, IDOK, 0},
      {MB_OK, [] { kvp::ui::ScriptKey(0, VK_ESCAPE); }, IDOK, 0},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, [] { kvp::ui::ScriptKey(0, VK_RETURN); }, IDNO, 0},
      {MB_YESNO, [] { kvp::ui::ScriptAnswer(IDOK); }, 0, 2},  // no such button, then nothing left
      {MB_OK, [] {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Every row needs a clean start: the row before the last leaves two errors while the last
    // expects exactly one, and the log must hold a single entry each time.
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    c.script();
    EXPECT_EQ(MessageBoxW(parent_, u"Text", u"Caption", c.type), c.answer);
    EXPECT_EQ(kvp::ui::ScriptErrors().size(), c.errors);
    auto log = kvp::ui::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].answer, c.answer);
    EXPECT_EQ(log[0].caption, u"Caption");
    EXPECT_TRUE(IsWindowEnabled(parent_));
  }
  // The low four bits of the type choose the button set. The last defined set is 6, so 7 is
  // refused before any box is shown.
  EXPECT_EQ(MessageBoxW(parent_, u"x", nullptr, 7), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // An answer with no box waiting is an error too.
  kvp::ui::ScriptReset();
  kvp::ui::ScriptAnswer(IDOK);
  EXPECT_FALSE(kvp::ui::RunUntilIdle());
}

// A text wider than a box may grow is broken into lines, and the box makes room for every one of them
// above its buttons.
TEST_F(UiTest, AMessageBoxHoldsEveryLineOfALongText) {
  // Shows a box with the given text and returns the screen rectangles of its text and its OK
  // button. They are measured from the script, because the box is gone once MessageBoxW returns.
  const auto textAndButton = [&](const std::u16string& text) {
    RECT shown{}, ok{};
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      HWND box = GetActiveWindow();
      // 0xFFFF is the id under which the box's text control is found.
      GetWindowRect(GetDlgItem(box, 0xFFFF), &shown);
      GetWindowRect(GetDlgItem(box, IDOK), &ok);
    });
    kvp::ui::ScriptAnswer(IDOK);
    EXPECT_EQ(MessageBoxW(parent_, text.c_str(), u"Caption", MB_OK | MB_ICONEXCLAMATION), IDOK);
    return std::pair<RECT, RECT>{shown, ok};
  };
  std::u16string words;
  // Eighty times eight characters gives 640, far too long for one line; the spaces offer places to
  // break.
  for (int i = 0; i < 80; ++i) words += u"wording ";
  const auto [one, oneOk] = textAndButton(u"Text");
  const auto [many, manyOk] = textAndButton(words);
  // The one-line box serves as the measure, so the check does not depend on the font's height in
  // pixels.
  EXPECT_GE(many.bottom - many.top, 3 * (one.bottom - one.top)) << "every line of the text has its room";
  EXPECT_LE(many.bottom, manyOk.top) << "no line is drawn over the buttons";
}

TEST_F(UiDialogs, ModelessDialogWithoutProcedureAndItemHelpers) {
  HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_JOB), parent_, nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(IsWindowVisible(d));  // the template has no WS_VISIBLE
  EXPECT_EQ(GetParent(d), parent_);
  HWND ok = GetDlgItem(d, IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetDlgItem(d, 4242), nullptr);
  // The low word carries the default button's id and the high word the flag that there is one.
  EXPECT_EQ(SendMessageW(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_TRUE(SetDlgItemTextW(d, IDC_NAME, u"-42"));
  BOOL ok2 = FALSE;
  EXPECT_EQ(int(GetDlgItemInt(d, IDC_NAME, &ok2, TRUE)), -42);
  EXPECT_TRUE(ok2);
  // Read as unsigned, the minus sign makes "-42" invalid, so the success flag must turn from TRUE
  // to FALSE.
  GetDlgItemInt(d, IDC_NAME, &ok2, FALSE);
  EXPECT_FALSE(ok2);
  WCHAR small[3];
  // Three units hold two characters and the terminator, so "-42" is cut to "-4".
  EXPECT_EQ(GetDlgItemTextW(d, IDC_NAME, small, 3), 2u);
  EXPECT_EQ(std::u16string(small), u"-4");
  // A missing control must also empty the buffer, which still holds "-4" from the call before.
  EXPECT_EQ(GetDlgItemTextW(d, 4242, small, 3), 0u);
  EXPECT_EQ(small[0], 0);
  CheckDlgButton(d, IDC_DUPLEX, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, IDC_DUPLEX), UINT(BST_CHECKED));
  // Controls are placed in dialog units of the platform's font.
  RECT r{7, 9, 47, 17};
  // Converts the rectangle from dialog units to client pixels in place. The label is expected at
  // 7, 9 with a width of 47 - 7 = 40 units.
  MapDialogRect(d, &r);
  RECT lr;
  GetWindowRect(GetDlgItem(d, IDC_LABEL), &lr);
  POINT p{lr.left, lr.top};
  // GetWindowRect answers in screen coordinates, so the corner is brought into the dialog's client
  // area before it is compared.
  ScreenToClient(d, &p);
  EXPECT_EQ(p.x, r.left);
  EXPECT_EQ(p.y, r.top);
  EXPECT_EQ(lr.right - lr.left, r.right - r.left);
  EXPECT_TRUE(WinHelpW(d, u"C:\\help\\driver.hlp", HELP_CONTEXT, 1017));
  auto help = kvp::ui::HelpLog();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].file, u"C:\\help\\driver.hlp");
  EXPECT_EQ(help[0].data, 1017u);
  EXPECT_TRUE(DestroyWindow(d));
}

// Covers the two ways a dialog procedure answers. For WM_NOTIFY the result goes into
// DWLP_MSGRESULT and TRUE says it was handled; for a colour message the return value is itself the
// result.
INT_PTR ResultsProc(HWND d, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_NOTIFY:
      SetWindowLongPtrW(d, DWLP_MSGRESULT, 2);
      return TRUE;
    case WM_CTLCOLORLISTBOX:
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INFOBK));
    case WM_INITDIALOG:
      return FALSE;  // keeps the focus where it is
  }
  return FALSE;
}

TEST_F(UiDialogs, DialogProcedureAnswersThroughTheResultSlot) {
  HWND before = GetFocus();
  HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_JOB), parent_, ResultsProc, 0);
  ASSERT_NE(d, nullptr);
  // The procedure returned FALSE from WM_INITDIALOG, so creating the dialog must not have moved
  // the focus.
  EXPECT_EQ(GetFocus(), before);
  NMHDR hdr{d, 0, 0};
  EXPECT_EQ(SendMessageW(d, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 2);
  // Colour messages answer the brush itself; unhandled messages get the dialog class's own answer.
  EXPECT_EQ(SendMessageW(d, WM_CTLCOLORLISTBOX, 0, 0), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK)));
  EXPECT_EQ(SendMessageW(d, WM_ERASEBKGND, 0, 0), 1);
  // WM_CLOSE becomes the Cancel command; a dialog that ignores it stays.
  SendMessageW(d, WM_CLOSE, 0, 0);
  // ResultsProc returns FALSE for WM_COMMAND and does not destroy the window, so the dialog has to
  // be destroyed explicitly below.
  EXPECT_TRUE(IsWindow(d));
  DestroyWindow(d);
}

// Where a control lies inside its dialog's picture.
RECT InPicture(HWND dialog, int id) {
  // Both rectangles are in screen coordinates. Offsets are taken from the window's corner, not the
  // client area's, because the picture includes the caption.
  RECT d, c;
  GetWindowRect(dialog, &d);
  GetWindowRect(GetDlgItem(dialog, id), &c);
  return RECT{c.left - d.left, c.top - d.top, c.right - d.left, c.bottom - d.top};
}

// Counts the dark pixels in a rectangle, with its right and bottom edges left out. Tests use it to
// find text and marks without depending on exact glyph shapes.
size_t Darks(const kvp::ui::Picture& p, RECT r) {
  size_t n = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) {
      uint32_t v = p.At(int(x), int(y));
      // The three channels are summed and compared with 200 out of 765, and the comparison adds 0
      // or 1. A grey of 0x40 sums to 192 and counts; 0x80 sums to 384 and does not.
      n += ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 200;
    }
  return n;
}

// COLORREF keeps red in the low byte, while picture pixels keep it in the high one of the three.
// Pure red, 0x0000FF as a COLORREF, becomes 0xFF0000.
uint32_t Px(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

TEST_F(UiDialogs, PictureOfTheDialogShowsItsControls) {
  JobValues v;
  kvp::ui::Picture pic;
  HWND dialog = nullptr;
  kvp::ui::ScriptType(IDC_NAME, u"Report");
  kvp::ui::ScriptClick(IDC_DUPLEX);
  kvp::ui::ScriptSelect(IDC_TRAYS, 1);
  kvp::ui::ScriptCall([&] {
    // The focus is on one of the dialog's controls, so its parent is the dialog.
    dialog = GetParent(GetFocus());
    // A failed ASSERT leaves just this lambda; the queued Cancel can still close the dialog.
    ASSERT_TRUE(kvp::ui::DrawWindow(dialog, &pic));
    std::string err;
    EXPECT_TRUE(kvp::ui::WritePng(pic, std::string(KV_BINARY_DIR) + "/ui_job_dialog.png", &err)) << err;
    // The picture is checked here, while the dialog is up.
    RECT wr;
    GetWindowRect(dialog, &wr);
    EXPECT_EQ(pic.width, wr.right - wr.left);
    EXPECT_EQ(pic.At(pic.width / 2, 10), Px(GetSysColor(COLOR_ACTIVECAPTION)));
    // A checked box has its mark; the unchecked one next to it is empty.
    RECT duplex = InPicture(dialog, IDC_DUPLEX), collate = InPicture(dialog, IDC_COLLATE);
    int mid = int(duplex.top + duplex.bottom) / 2;
    // The sample is a 9 by 9 pixel square around the middle row, inside the check box's frame, so
    // that the frame itself does not count as a mark.
    EXPECT_GT(Darks(pic, RECT{duplex.left + 2, mid - 4, duplex.left + 11, mid + 5}), 8u);
    mid = int(collate.top + collate.bottom) / 2;
    EXPECT_EQ(Darks(pic, RECT{collate.left + 2, mid - 4, collate.left + 11, mid + 5}), 0u);
    // The edit is white with the typed text in it; the label's text is drawn.
    RECT edit = InPicture(dialog, IDC_NAME);
    // Four pixels from the right edge lies beyond the short typed text and within the border, so
    // plain background is expected.
    EXPECT_EQ(pic.At(int(edit.right) - 4, int(edit.top + edit.bottom) / 2), Px(GetSysColor(COLOR_WINDOW)));
    // The two pixels left out at the edges keep the border from being counted as text.
    EXPECT_GT(Darks(pic, RECT{edit.left + 2, edit.top + 2, edit.left + 40, edit.bottom - 2}), 10u);
    EXPECT_GT(Darks(pic, InPicture(dialog, IDC_LABEL)), 10u);
    // The selected list item is highlighted; the default button has its dark frame and a face.
    RECT list = InPicture(dialog, IDC_TRAYS);
    LONG itemH = LONG(SendDlgItemMessageW(dialog, IDC_TRAYS, LB_GETITEMHEIGHT, 0, 0));
    // Aims at the middle of item 1: one pixel of border, one whole item, then half an item. With a
    // height of 16 that is 25 pixels below the top of the list.
    EXPECT_EQ(pic.At(int(list.right) - 4, int(list.top + 1 + itemH + itemH / 2)), Px(GetSysColor(COLOR_HIGHLIGHT)));
    RECT ok = InPicture(dialog, IDOK);
    EXPECT_EQ(pic.At(int(ok.left + ok.right) / 2, int(ok.top)), Px(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(pic.At(int(ok.left) + 4, int(ok.top) + 4), Px(GetSysColor(COLOR_BTNFACE)));
  });
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(Job(&v), IDCANCEL);
  // Shows that the scripted call really ran; otherwise the picture checks would have been skipped
  // unnoticed.
  EXPECT_NE(dialog, nullptr);
  std::string err;
  EXPECT_FALSE(kvp::ui::WritePng(kvp::ui::Picture{}, "/nonexistent/x.png", &err));
  EXPECT_FALSE(err.empty());
}

// A folder where a picture goes is named as one, never told as a denial of rights.
TEST(Pictures, AFolderInThePlaceOfAPictureIsNamed) {
  kvtest::TempRoot dir;
  const std::string folder = dir.path() + "/picture.png";
  std::filesystem::create_directories(folder);
  kvp::ui::Picture pic;
  pic.width = pic.height = 1;
  // One pixel matches the 1 by 1 size, so the picture itself is valid and the failure comes from
  // the path.
  pic.pixels = {0xFFFFFF};
  std::string err;
  EXPECT_FALSE(kvp::ui::WritePng(pic, folder, &err));
  EXPECT_EQ(err, "the folder " + folder + " is where a file is needed; move it out of its way");
}

}  // namespace
