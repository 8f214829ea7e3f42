// The input script's text form: lines that cannot be read name their line, and a script drives a real
// dialog (typing, clicking, the message box answer, OK) with a missing target reported by its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "input_script.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"
#include "kvtest/temp_root.h"
#include "sheet_ids.h"

namespace {

namespace fs = std::filesystem;
using kvhost::input::Parse;
using kvhost::input::Script;

// Checks the script parser alone, then scripts played into a real modal dialog. The fixture loads
// a resource module from a temporary root, and its Run parses a script, queues it and opens the
// dialog. Proc receives the fixture's Seen through the init parameter and records there what the
// controls held at the end. The tests compare that record with the dialog's result, the failure
// text and the notes.
TEST(InputScript, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;  // empty: parses
  } cases[] = {
      {"# comment\n\nclick 2001\nclick 0x7D1 3 4\ntype 1152 a b \nselect 1136 2\nselect 1136 \"Letter size\"\n"
       "key 0 RETURN\nkey 1152 37\npress 2001\nrelease\nmouse 2001 WM_LBUTTONDOWN 1 2 MK_LBUTTON|MK_SHIFT\n"
       "answer yes\nadvance 500\npicture a.png\nok\ncancel\nclick IDOK\n",
       ""},
      {"ok\nfly 3\n", "script line 2: unknown action 'fly'"},
      {"click\n", "script line 1: click: wrong number of arguments"},
      {"click abc\n", "script line 1: 'abc' is not a control id"},
      {"click 5 1\n", "script line 1: click takes a control id and optionally X Y"},
      {"key 5 NOKEY\n", "script line 1: key: unknown key 'NOKEY'"},
      {"mouse 5 WM_FLY 1 2\n", "script line 1: mouse: unknown message 'WM_FLY'"},
      {"mouse 5 WM_MOUSEMOVE 1 2 MK_NOSE\n", "script line 1: mouse: unknown keys 'MK_NOSE'"},
      {"answer perhaps\n", "script line 1: answer: unknown answer 'perhaps'"},
      {"advance -4\n", "script line 1: advance: milliseconds must be a number"},
      {"ok now\n", "script line 1: ok: wrong number of arguments"},
      {"type 5\n", "script line 1: type: wrong number of arguments"},
      {"menu 20002\nmenu 0\n", ""},
      {"menu open\n", "script line 1: menu: 'open' is not a menu item id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Script s;
    std::string error;
    // An empty expected message means that Parse must succeed, and the next check then requires
    // that it left the error text empty.
    EXPECT_EQ(Parse(c.text, &s, &error), !*c.error);
    EXPECT_EQ(error, c.error);
  }
  Script s;
  std::string error;
  // Spaces before the argument only separate; quotes keep the ones inside them and are themselves
  // removed, while unquoted text may still hold a space between words.
  ASSERT_TRUE(Parse("type 1152   \"  two words \"\nselect 1136 Letter size\nselect 1136 \"3\"\n", &s, &error));
  EXPECT_EQ(s.actions[0].rest, "  two words ");
  EXPECT_EQ(s.actions[1].rest, "Letter size");
  EXPECT_EQ(s.actions[2].rest, "3");
}

// What Proc saw. The start values mark what never happened: checked stays -1 unless OK or Cancel
// arrived, and box stays 0 unless the message box was shown.
struct Seen {
  std::u16string text;
  int checked = -1;
  int box = 0;
};

INT_PTR Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // Keeps the pointer to Seen with the window, since later messages no longer carry it.
    SetWindowLongPtrW(dlg, DWLP_USER, lParam);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(dlg, DWLP_USER));
  int id = LOWORD(wParam);
  // MessageBoxW returns only once it is answered, so the script's answer line has to reach it
  // while this call is still running.
  if (id == IDC_FILE_ACTION) seen->box = MessageBoxW(dlg, u"Reset?", u"Load settings", MB_YESNO);
  if (id == 1040) CheckDlgButton(dlg, 1040, IsDlgButtonChecked(dlg, 1040) ? BST_UNCHECKED : BST_CHECKED);
  if (id == IDOK || id == IDCANCEL) {
    WCHAR buf[64] = {};
    // The count includes the terminating null, so at most 63 characters are recorded.
    GetDlgItemTextW(dlg, 1152, buf, 64);
    seen->text = buf;
    seen->checked = int(IsDlgButtonChecked(dlg, 1040));
    // Comes last, after the text and the check mark have been read from the controls; its id
    // becomes the result of DialogBoxParamW.
    EndDialog(dlg, id);
  }
  return TRUE;
}

class InputScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder c/Windows/Temp under the root is what the load below names as C:\Windows\Temp.
    std::string dir = root_.path() + "/c/Windows/Temp";
    fs::create_directories(dir);
    fs::copy_file(std::string(KV_MODULE_DIR) + "/kvres_sheets.so", dir + "/kvsheets.dll");
    // Loaded as a data file: the dialog template is needed from it, not its code.
    module_ = LoadLibraryExW(u"C:\\Windows\\Temp\\kvsheets.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    // TearDown runs even when the assertion in SetUp failed, so the module may be null here.
    if (module_) FreeLibrary(module_);
  }
  // Runs the dialog under the script; the result of DialogBoxParamW.
  INT_PTR Run(const std::string& text, std::string* failure, const std::string& pictureFolder = "") {
    Script s;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(Parse(text, &s, &error)) << error;
    auto progress = std::make_shared<kvhost::input::Progress>();
    progress->pictureFolder = pictureFolder;
    // Queued before the dialog opens, because DialogBoxParamW does not return until the dialog has
    // ended; the shared progress is read after that.
    kvhost::input::Queue(s, progress);
    INT_PTR r = DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_FILE_TEMPLATE), nullptr, Proc,
                                reinterpret_cast<LPARAM>(&seen_));
    *failure = kvhost::input::Failure(*progress);
    // Copied into the fixture, as the progress object is local to this call.
    notes_ = progress->notes;
    return r;
  }
  kvtest::TempRoot root_;
  HMODULE module_ = nullptr;
  Seen seen_;
  std::vector<std::string> notes_;
};

TEST_F(InputScriptRun, DrivesADialogToOk) {
  std::string failure, png = root_.path() + "/d.png";
  INT_PTR r = Run("type 1152 report.kvs\nclick 1040\nclick 5001\nanswer no\nadvance 100\npicture d.png\nok\n",
                  &failure, root_.path());
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(seen_.text, u"report.kvs");
  EXPECT_EQ(seen_.checked, 1);
  EXPECT_EQ(seen_.box, IDNO);
  ASSERT_EQ(notes_.size(), 1u);
  // Only the start of the note is compared; the script's relative name d.png must have been joined
  // to the picture folder.
  EXPECT_EQ(notes_[0].rfind("wrote " + png, 0), 0u) << notes_[0];
  EXPECT_TRUE(fs::exists(png));
}

// A picture line writes only where the command was asked for pictures: without a folder it is noted and
// nothing is written in the working folder.
TEST_F(InputScriptRun, PicturesAreWrittenOnlyIntoAFolderAskedFor) {
  std::string failure;
  // Where the picture would land if its name were taken relative to the working folder.
  const fs::path here = fs::current_path() / "unasked.png";
  INT_PTR r = Run("picture unasked.png\nok\n", &failure);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0], "picture unasked.png (line 1) not written: no picture folder given");
  EXPECT_FALSE(fs::exists(here));
}

TEST_F(InputScriptRun, MissingTargetNamesItsLineAndNothingHangs) {
  std::string failure;
  INT_PTR r = Run("type 1152 x\n# no such control\nclick 4242\nok\n", &failure);
  EXPECT_NE(r, IDOK);
  EXPECT_EQ(failure.rfind("script line 3: ", 0), 0u) << failure;
  EXPECT_NE(failure.find("4242"), std::string::npos) << failure;
}

}  // namespace
