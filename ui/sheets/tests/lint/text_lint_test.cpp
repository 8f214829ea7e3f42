// The text lint over every template of both resource libraries, over the live document and device
// sheets with each page brought to the front, and over its fixture, where every check must fire.
// The closing buttons: the dialogs that need them have them, and no sheet page shows a dialog's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "kvplat/dialog.h"
#include "kvplat/module.h"
#include "kvplat/propsheet.h"
#include "kvplat/resource.h"
#include "kvplat/root.h"
#include "kvplat/uiscript.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_draw.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/lint/text_lint.h"
#include "sheets/tests/sheets_fixture.h"

namespace {

namespace fs = std::filesystem;

// The settings tree shows the symbolic names of the settings on purpose.
const std::vector<int> kTreeControls = {3301, 3310};

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A library as the driver finds it, under its driver folder.
HMODULE LoadLibraryOf(const kvtest::TempRoot& root, const std::string& module) {
  fs::create_directories(root.path() + "/c/drivers");
  fs::copy_file(std::string(KV_MODULE_DIR) + "/" + module + ".so", root.path() + "/c/drivers/" + module + ".so",
                fs::copy_options::overwrite_existing);
  std::u16string path = u"C:\\drivers\\" + kvp::FromUtf8(module) + u".so";
  return LoadLibraryW(path.c_str());
}

// Every dialog and page template of a library, each as it is created, walked by the lint.
void LintTemplates(const std::string& module, bool japanese) {
  kvtest::TempRoot root;
  HMODULE m = LoadLibraryOf(root, module);
  ASSERT_NE(m, nullptr);
  HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1600, 1200, nullptr, nullptr, nullptr, nullptr);
  uilint::TextLint lint(m, japanese);
  const DIALOG_TABLE* table = StgGetTemplateDialogTable();
  for (int i = 0; i < table->count; ++i) {
    WORD id = table->rows[i].id;
    HWND dialog = CreateDialogParamW(m, MAKEINTRESOURCEW(id), host, Quiet, 0);
    if (!dialog) {
      ADD_FAILURE() << "template " << id << " cannot be created";
      continue;
    }
    lint.Walk(dialog, std::to_string(id), kTreeControls);
    DestroyWindow(dialog);
  }
  // (f) Japanese text needs the platform to fall back to a font with the characters the templates' face
  // lacks. Until the platform draws them, the boxes are reported here and not counted as the templates'
  // faults; once it draws them, any box left is one.
  if (japanese && lint.DrawnAsBox(host, u'\u7d19')) {
    std::vector<uilint::Finding> boxes = lint.Take('f');
    std::printf("check (f) waits for the platform's font fallback: %zu texts drawn as boxes\n", boxes.size());
  }
  DestroyWindow(host);
  EXPECT_TRUE(lint.Findings().empty()) << lint.Findings().size() << " findings:\n" << lint.Report();
  kvp::ui::ResetWindows();
  FreeLibrary(m);
}

}  // namespace

TEST(TextLint, EnglishTemplates) { LintTemplates("KV8350us", false); }
TEST(TextLint, JapaneseTemplates) { LintTemplates("KV8350jp", true); }

namespace {

// The fixture's owner-drawn list 106 holds no strings: its owner paints each entry's name, clipped to it.
const char16_t kPaintedName[] = u"A roll far too wide for its list";
INT_PTR PaintsList(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    ExtTextOutW(di->hDC, int(di->rcItem.left), int(di->rcItem.top), ETO_CLIPPED, &di->rcItem, kPaintedName,
                UINT(std::char_traits<char16_t>::length(kPaintedName)), nullptr);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

}  // namespace

// One fault of each kind: the lint names every one of them.
TEST(TextLint, FixtureFiresEveryCheck) {
  kvtest::TempRoot root;
  HMODULE m = LoadLibraryOf(root, "kvlintfix");
  ASSERT_NE(m, nullptr);
  HWND dialog = CreateDialogParamW(m, MAKEINTRESOURCEW(100), nullptr, PaintsList, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(GetDlgItem(dialog, 103), SW_HIDE);
  ShowWindow(GetDlgItem(dialog, 105), SW_HIDE);
  SendMessageW(GetDlgItem(dialog, 106), LB_ADDSTRING, 0, 7);
  uilint::TextLint english(m, false), japanese(m, true);
  english.Walk(dialog, "100");
  japanese.Walk(dialog, "100");
  for (char check : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}) EXPECT_TRUE(english.Fired(check)) << check << "\n" << english.Report();
  // A label with an id of its own names the next control past the plain labels; an owner-drawn list is
  // measured as its owner paints it.
  std::set<std::pair<int, char>> named;
  for (const uilint::Finding& f : english.Findings())
    if (f.control == 104 || f.control == 106) named.insert({f.control, f.check});
  EXPECT_EQ(named, (std::set<std::pair<int, char>>{{104, 'd'}, {106, 'b'}})) << english.Report();
  std::set<std::string> english_words;
  for (const uilint::Finding& f : japanese.Findings())
    if (f.why == "English in the Japanese text") english_words.insert(f.text);
  EXPECT_EQ(english_words, (std::set<std::string>{"Item 2196", "A caption far too long for its narrow label:",
                                                   "Hidden field:", "Box \u0378", "Paper size", "Sheets", "Kind:",
                                                   "A roll far too wide for its list", "Cancel", "Apply", "Lock",
                                                   "Reset", "Keep"}));
  DestroyWindow(dialog);
  kvp::ui::ResetWindows();
  FreeLibrary(m);
}

#include "sheets/tests/lint/live_sheets.h"

using uilint::LiveLint;

TEST_F(LiveLint, DocumentAndDeviceSheets) {
  uilint::TextLint lint(CfgLoadResourceDll(ctx_), false);
  auto walk = [&lint](const char* sheet) {
    return [&lint, sheet](int id, HWND page) { lint.Walk(page, std::string(sheet) + " " + std::to_string(id), kTreeControls); };
  };
  std::vector<int> document = EachPage(DLG_SHEET_DOCUMENT, walk("document"));
  std::vector<int> device = EachPage(DLG_SHEET_DEVICE, walk("device"));
  EXPECT_FALSE(document.empty());
  EXPECT_FALSE(device.empty());
  EXPECT_TRUE(lint.Findings().empty()) << lint.Findings().size() << " findings:\n" << lint.Report();
}

// The custom paper sizes dialog, opened as a user opens it, in millimetres and in inches: its owner-drawn
// list shows the model's entries with their sizes (the Defaults button brings them back).
TEST_F(LiveLint, CustomSizeDialog) {
  DlgPrepareUi(ctx_, nullptr);
  uilint::TextLint lint(CfgLoadResourceDll(ctx_), false);
  for (DWORD unit : {0u, 1u}) {
    StgSetValue(ctx_, sid::rdmDspUnit, unit);
    kvp::ui::ScriptCall([&lint, unit] {
      HWND dialog = GetActiveWindow();
      // In inches, the change watch loses track of what it read while the dialog is open (as where another
      // program's mount resets it): the context borrows its library again, and the buttons keep their captions.
      if (unit) kvp::test::NoteOutsideChange();
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(2227, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 2227)));
      lint.Walk(dialog, unit ? "1017 in inches" : "1017 in millimetres");
    });
    kvp::ui::ScriptPressCancel();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1017, nullptr), IDCANCEL);
    kvp::ui::ScriptReset();
  }
  EXPECT_TRUE(lint.Findings().empty()) << lint.Findings().size() << " findings:\n" << lint.Report();
}

// The bars of the templates have the shape of their kind: a spin stands upright beside its edit with
// its up and down arrows; a scroll bar and a minus/plus bar lie flat, long enough for both end boxes and
// a track between them.
TEST_F(LiveLint, BarsHaveTheShapeOfTheirKind) {
  for (const char* module : {"KV8350us", "KV8350jp"}) {
    SCOPED_TRACE(module);
    HMODULE m = LoadLibraryOf(root_, module);
    ASSERT_NE(m, nullptr);
    const DIALOG_TABLE* table = StgGetTemplateDialogTable();
    int bars = 0;
    for (int i = 0; i < table->count; ++i) {
      const DIALOG_DESC& d = table->rows[i];
      HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(d.id), RT_DIALOG);
      kvp::DialogDesc t;
      ASSERT_TRUE(r && kvp::DecodeDialogTemplate(LockResource(LoadResource(m, r)), SizeofResource(m, r), &t)) << d.id;
      for (int k = 0; k < d.controlCount; ++k) {
        const CONTROL_DESC& c = d.controls[k];
        bool spin = c.kind == 0x17 || c.kind == 0x51, flat = c.kind == 0x52 || c.kind == 0x54;
        if (!spin && !flat) continue;
        for (const kvp::DialogItem& it : t.items) {
          if (WORD(it.id) != c.controlId) continue;
          ++bars;
          EXPECT_EQ(it.classAtom, 0x84) << d.id << "/" << c.controlId << " is a scroll bar";
          EXPECT_EQ((it.style & SBS_VERT) != 0, spin) << d.id << "/" << c.controlId;
          if (flat) {
            EXPECT_GE(it.cx, 4 * it.cy) << d.id << "/" << c.controlId << " too short for a track";
          }
        }
      }
    }
    EXPECT_GT(bars, 20);
    FreeLibrary(m);
  }
}

// The dialogs a user closes with OK and Cancel (or with their own closing buttons) have them; a page
// that also serves as a dialog hides its own in a sheet; every owner-drawn button has its caption row.
TEST_F(LiveLint, ClosingButtonsAndCaptionRows) {
  const std::map<int, std::set<int>> own = {{1007, {IDCLOSE}}, {1028, {IDYES, IDNO}}, {1020, {IDOK}},
                                           {1025, {IDOK}},     {4027, {IDOK}},       {4032, {IDOK}},
                                           {4004, {IDCANCEL}}};
  const std::set<int> none = {4006};  // the wait window closes by itself
  for (const char* module : {"KV8350us", "KV8350jp"}) {
    SCOPED_TRACE(module);
    HMODULE m = LoadLibraryOf(root_, module);
    ASSERT_NE(m, nullptr);
    const DIALOG_TABLE* table = StgGetTemplateDialogTable();
    for (int i = 0; i < table->count; ++i) {
      const DIALOG_DESC& d = table->rows[i];
      HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(d.id), RT_DIALOG);
      kvp::DialogDesc t;
      ASSERT_TRUE(r && kvp::DecodeDialogTemplate(LockResource(LoadResource(m, r)), SizeofResource(m, r), &t)) << d.id;
      std::set<int> ids;
      for (const kvp::DialogItem& it : t.items) {
        ids.insert(WORD(it.id));
        bool ownerDrawn = it.classAtom == 0x80 && (it.style & 0xF) == BS_OWNERDRAW;
        const CAPTION_ROW* row = CtlCaptionTable();
        while (row->controlId && row->controlId != WORD(it.id)) ++row;
        if (ownerDrawn) {
          EXPECT_TRUE(row->controlId && row->captionId != CTL_NO_CAPTION) << d.id << "/" << it.id;
        }
      }
      if ((t.style & WS_CHILD) || none.count(d.id)) continue;
      auto named = own.find(d.id);
      for (int closer : named != own.end() ? named->second : std::set<int>{IDOK, IDCANCEL})
        EXPECT_TRUE(ids.count(closer)) << d.id << " lacks closing button " << closer;
    }
    FreeLibrary(m);
  }
  // The option page in the device sheet: its OK and Cancel stay hidden.
  std::vector<std::pair<int, bool>> shown;
  EachPage(DLG_SHEET_DEVICE, [&shown](int id, HWND page) {
    for (int closer : {IDOK, IDCANCEL})
      if (HWND b = GetDlgItem(page, closer)) shown.push_back({id * 10 + closer, IsWindowVisible(b) != 0});
  });
  EXPECT_EQ(shown, (std::vector<std::pair<int, bool>>{{10111, false}, {10112, false}}));
}
