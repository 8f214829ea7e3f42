// The sense lint over every page of both sheets and every dialog, live, in English and in Japanese: what
// is still flawed stands in the table of exceptions with its reason, and a row that no longer finds its
// flaw fails, so the table only shrinks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvplat/dialog.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/lint/live_sheets.h"
#include "sheets/tests/lint/sense_lint.h"

namespace {

using uilint::LiveLint;

// A flaw known and still open: the dialog or page, its control (0: the dialog itself or a label, -1: any),
// the check, why it stays for now. A row covers the dialog in both languages.
struct Exception {
  int where, control;
  char check;
  const char* reason;
};

const std::vector<Exception> kExceptions = {
    // ---- Flaws still open in the other dialogs and pages.
    {1010, 2570, 'j', "job control without its outside program opens nothing"},
    // The platform's file and folder dialogs: an empty folder lists nothing and this machine has no network.
    {4001, 1120, 'i', "the folder holds no file of the kind"},
    {4002, 1120, 'i', "the folder holds no file of the kind"},
    {4003, 1120, 'i', "the folder holds no file of the kind"},
    {4007, 1120, 'i', "the folder holds no file of the kind"},
    {4008, 1120, 'i', "the folder holds no file of the kind"},
    {4009, 1120, 'i', "the folder holds no file of the kind"},
    {4001, 1037, 'j', "no network on this machine"},
    {4002, 1037, 'j', "no network on this machine"},
    {4003, 1037, 'j', "no network on this machine"},
    {4007, 1037, 'j', "no network on this machine"},
    {4008, 1037, 'j', "no network on this machine"},
    {4009, 1037, 'j', "no network on this machine"},
    {4015, 1037, 'j', "no network on this machine"},
    // By design: the wait window is a message that closes by itself.
    {4006, 0, 'k', "the wait window shows a message only"},
};

// The closing buttons: OK, Cancel, Close, Help, Yes and No.
const std::set<int> kClosers = {IDOK, IDCANCEL, IDCLOSE, IDHELP, IDYES, IDNO};

// The buttons that only put the defaults back, by their English caption.
std::set<int> DefaultsButtons(HMODULE english, WORD id) {
  std::set<int> ids;
  HRSRC r = FindResourceW(english, MAKEINTRESOURCEW(id), RT_DIALOG);
  kvp::DialogDesc t;
  if (!r || !kvp::DecodeDialogTemplate(LockResource(LoadResource(english, r)), SizeofResource(english, r), &t)) return ids;
  for (const kvp::DialogItem& it : t.items)
    if (it.text == u"Defaults") ids.insert(int(WORD(it.id)));
  return ids;
}

class SenseLintLive : public LiveLint {
 protected:
  // Opens dialog `id` on its own, runs `look` on its window while it is open and cancels it; true when
  // the dialog opened.
  bool LookInside(WORD id, const std::function<void(HWND)>& look) {
    bool seen = false;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      look(GetActiveWindow());
      seen = true;
      kvp::ui::ScriptPressCancel();
    });
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, id, nullptr);
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    return seen;
  }
  // Every setting's value as text.
  std::string Settings() {
    std::string s;
    for (int i = 0; ctx_->dictionary && i < ctx_->dictionary->count; ++i) {
      const ITEM_DESC& row = ctx_->dictionary->rows[i];
      const DWORD code = StgTypeCode(row.type);
      if (code == STG_TYPE_ANSI || code == STG_TYPE_WIDE) {
        std::u16string text(StgTypeLength(row.type) + 2, u'\0');
        StgGetString(ctx_, &row, text.data());
        s += kvp::ToUtf8(kvp::WView(text.c_str()));
      } else {
        s += std::to_string(StgGetValue(ctx_, WORD(row.id), nullptr));
      }
      s += ";";
    }
    return s;
  }
  // A button clicked as a user clicks it, inside the running dialog or sheet: whatever it opens (a dialog,
  // a message box) is cancelled. True when it opened something. The script is left empty.
  bool Click(HWND button) {
    bool opened = false;
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    kvp::ui::ScriptCall([&opened] { opened = true; });
    kvp::ui::ScriptPressCancel();
    SendMessageW(button, BM_CLICK, 0, 0);
    opened = opened || !kvp::ui::MessageBoxLog().empty() || !kvp::ui::ScriptErrors().empty();
    kvp::ui::ScriptReset();
    kvp::ui::RunUntilIdle();  // what the click posted
    return opened;
  }
  // The lint over both sheets' pages and every dialog of the context's language.
  void LintEverything(const std::string& language, uilint::SenseLint& lint) {
    HMODULE english = LoadLibraryW(u"C:\\lint\\KV8350us.dll");
    auto visit = [&](int id, HWND page) {
      std::set<int> closers = kClosers;
      for (int d : DefaultsButtons(english, WORD(id))) closers.insert(d);
      std::string name = language + " " + std::to_string(id);
      lint.Walk(page, WORD(id), name, closers);
      lint.Clicks(page, name, closers, [this](HWND b) { return Click(b); }, [this] { return Settings(); });
    };
    std::set<int> pages;
    for (WORD sheet : {DLG_SHEET_DOCUMENT, DLG_SHEET_DEVICE})
      for (int id : EachPage(sheet, visit)) pages.insert(id);
    DlgPrepareUi(ctx_, nullptr);
    int dialogs = 0;
    std::string ids;
    for (int i = 0; i < ctx_->dialogs->count; ++i) {
      const WORD id = ctx_->dialogs->rows[i].id;
      if (pages.count(id)) continue;
      ids += " " + std::to_string(id);
      ++dialogs;
      kvp::ui::ScriptReset();
      kvp::ui::ScriptCall([&, id] {
        HWND dialog = GetActiveWindow();
        visit(id, dialog);
        kvp::ui::ScriptPressCancel();
      });
      kvp::ui::ScriptPressCancel();
      DlgOpenSubDialog(ctx_, 4, id, nullptr);
      kvp::ui::ScriptReset();
      kvp::ui::ResetWindows();
    }
    EXPECT_EQ(pages.size() + size_t(dialogs), 72u) << language << ":" << ids;
    FreeLibrary(english);
  }
};

}  // namespace

TEST_F(SenseLintLive, EveryPageAndDialogInBothLanguages) {
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\lint", host), 0u);
  std::filesystem::create_directories(host);
  std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/KV8350us.so", host + "/KV8350us.dll",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<uilint::Finding> findings;
  for (const char* language : {"us", "jp"}) {
    if (std::string(language) == "jp") UseJapanese();
    DlgPrepareUi(ctx_, nullptr);
    uilint::SenseLint lint(ctx_, CfgLoadResourceDll(ctx_));
    LintEverything(language, lint);
    findings.insert(findings.end(), lint.Findings().begin(), lint.Findings().end());
  }
  std::map<size_t, int> used;
  std::string open;
  for (const uilint::Finding& f : findings) {
    const int where = std::stoi(f.dialog.substr(3));
    bool known = false;
    const int control = f.control == 0xFFFF ? 0 : f.control;
    for (size_t e = 0; e < kExceptions.size(); ++e)
      if (kExceptions[e].where == where && kExceptions[e].check == f.check &&
          (kExceptions[e].control < 0 || kExceptions[e].control == control))
        known = true, ++used[e];
    if (!known) open += f.Line() + "\n";
  }
  EXPECT_TRUE(open.empty()) << "findings:\n" << open;
  for (size_t e = 0; e < kExceptions.size(); ++e)
    EXPECT_TRUE(used.count(e)) << "exception " << kExceptions[e].where << "/" << kExceptions[e].control << " ("
                               << kExceptions[e].check
                               << ") no longer finds its flaw: drop it";
}

// The preset list of the presets page shows its first two presets whole, picture and name, in both
// languages: the list is as tall as two of its rows.
TEST_F(SenseLintLive, PresetListShowsTwoWholePresets) {
  for (const char* language : {"us", "jp"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "jp") UseJapanese();
    bool seen = false;
    EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
      if (id != 1001) return;
      HWND list = GetDlgItem(page, 2001);
      ASSERT_NE(list, nullptr);
      RECT client{};
      GetClientRect(list, &client);
      const LRESULT row = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
      ASSERT_GT(row, 0);
      EXPECT_GE((client.bottom - client.top) / row, 2) << "list " << client.bottom - client.top << ", row " << row;
      seen = true;
    });
    EXPECT_TRUE(seen);
  }
}

// The custom size input names its two orientation pairs apart and shows a choice in each, also for a
// size not yet given an orientation.
TEST_F(SenseLintLive, CustomSizeInputShowsAChoiceInEachOrientationPair) {
  DlgPrepareUi(ctx_, nullptr);
  StgSetValue(ctx_, sid::rdmPaperFreeSizeOrient, 0);
  StgSetValue(ctx_, sid::wdmPaperFreeSizeOrient2, 0);
  EXPECT_TRUE(LookInside(1041, [&](HWND dialog) {
    EXPECT_NE(IsDlgButtonChecked(dialog, 2701) | IsDlgButtonChecked(dialog, 2702), 0u) << "feed";
    EXPECT_NE(IsDlgButtonChecked(dialog, 3073) | IsDlgButtonChecked(dialog, 3074), 0u) << "print";
  }));
}

// The version dialog shows the product lines in its information box and a field for each version or code
// this printer has: a field whose setting holds no text is not shown as an empty box, and comes back when
// it has one.
TEST_F(SenseLintLive, VersionDialogShowsOnlyFieldsWithText) {
  struct Case {
    const char16_t* userCode;
    bool userCodeShown;
  };
  for (const Case& k : {Case{u"", false}, Case{u"1234", true}}) {
    SCOPED_TRACE(kvp::ToUtf8(k.userCode));
    DlgPrepareUi(ctx_, nullptr);
    ITEM_DESC* row = nullptr;
    StgGetValue(ctx_, sid::rdmUserCode, &row);
    ASSERT_NE(row, nullptr);
    StgSetString(ctx_, row, k.userCode);
    EXPECT_TRUE(LookInside(1025, [&](HWND dialog) {
      WCHAR text[1025] = {};
      GetDlgItemTextW(dialog, 3086, text, 1025);
      EXPECT_NE(kvp::WView(text).find(u"Driver for wide-format printers"), std::u16string_view::npos)
          << kvp::ToUtf8(kvp::WView(text));
      GetDlgItemTextW(dialog, 3480, text, 1025);
      EXPECT_EQ(kvp::ToUtf8(kvp::WView(text)), "8.63");
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 3480)));
      EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, 3481)) != 0, k.userCodeShown);
      // No device has answered on this machine: neither its system nor its language version is known.
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 3482)));
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 3483)));
    }));
  }
}

// The margins dialog shows the header and footer size the printer starts with, not 0 points.
TEST_F(SenseLintLive, MarginsDialogShowsTheHeaderSizeDefault) {
  DlgPrepareUi(ctx_, nullptr);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmHFFontPoint, nullptr), 10u);
  EXPECT_TRUE(LookInside(1024, [&](HWND dialog) {
    WCHAR text[64] = {};
    GetDlgItemTextW(dialog, 2602, text, 64);
    EXPECT_EQ(kvp::ToUtf8(kvp::WView(text)), "10");
  }));
}

// The four margins are lengths kept in dots: each field shows its margin in the display unit (tenths of a
// millimetre on this printer), not the dots, and the offset field, which no setting of this printer backs,
// is not shown as an empty box.
TEST_F(SenseLintLive, MarginsDialogShowsEachMarginInTheDisplayUnit) {
  DlgPrepareUi(ctx_, nullptr);
  struct Field {
    WORD control, setting;
    DWORD dots;
    const char* shown;
  };
  const Field fields[] = {{2352, sid::rdmShiftMarginX, 1200, "25.4"},
                          {2355, sid::rdmShiftMarginY, 2400, "50.8"},
                          {2396, sid::rdmMarginOdd, 600, "12.7"},
                          {2605, sid::rdmMarginEven, 120, "2.6"}};
  for (const Field& f : fields) StgSetValue(ctx_, f.setting, f.dots);
  EXPECT_TRUE(LookInside(1024, [&](HWND dialog) {
    for (const Field& f : fields) {
      WCHAR text[64] = {};
      GetDlgItemTextW(dialog, f.control, text, 64);
      EXPECT_EQ(kvp::ToUtf8(kvp::WView(text)), f.shown) << f.control;
    }
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 2649)));
  }));
}

// A picture that this printer's data gives nothing to draw is not left as an empty frame: the density
// sample. (The colour balance sample's page is not offered on this monochrome printer at all.)
TEST_F(SenseLintLive, PicturesWithNothingToDrawAreNotShown) {
  struct Case {
    WORD dialog, picture;
  };
  for (const Case& k : {Case{4024, 3039}}) {
    SCOPED_TRACE(k.dialog);
    DlgPrepareUi(ctx_, nullptr);
    int found = 0;
    // The dialog itself, or the page of the nested sheet it opens in.
    std::function<void(HWND)> look = [&](HWND parent) {
      for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(w) == k.picture) {
          ++found;
          EXPECT_FALSE(IsWindowVisible(w));
        }
        look(w);
      }
    };
    LookInside(k.dialog, look);
    EXPECT_EQ(found, 1);
  }
}
