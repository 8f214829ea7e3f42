// Property sheets driven by scripted input: page switching, changes, applies refused and accepted, help,
// cancel, and sheets that cannot be built.
#include <filesystem>

#include "../tests/fixtures/sheet_ids.h"
#include "kvplat/module.h"
#include "kvplat/propsheet.h"
#include "kvplat/sheetservice.h"
#include "kvplat/sysinfo.h"
#include "kvtest/temp_root.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using uitest::UiTest;

// What the pages heard, as "page:event" texts.
struct Pages {
  std::vector<std::string> log;
  int refuseApplyOf = -1;   // the page that refuses its next PSN_APPLY
  int refuseLeaveOf = -1;   // the page that refuses its next PSN_KILLACTIVE
  int pressOkOnApply = -1;  // the page that refuses once and presses OK again (a save before the apply)
  // Set by each page as it is made and read by the script steps while the sheet runs. It keeps the
  // old handle after closing, so a test can check that the window is gone.
  HWND sheet = nullptr;
};

// Serves all test pages. The sheet passes the page's record with WM_INITDIALOG; it is kept in
// DWLP_USER, and its lParam leads to the Pages object that collects the log and holds the
// refusals. Messages that come before WM_INITDIALOG find no record and go unhandled.
INT_PTR PageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrW(page, DWLP_USER, lp);
  auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(page, DWLP_USER));
  if (!psp) return FALSE;
  auto* pages = reinterpret_cast<Pages*>(psp->lParam);
  // The template field holds a resource number, so the difference numbers the pages: general 0,
  // paper 1, advanced 2. Pages built from the same template log the same number.
  int id = int(reinterpret_cast<ULONG_PTR>(psp->pszTemplate)) - IDD_PAGE_GENERAL;
  auto note = [&](const char* what) { pages->log.push_back(std::to_string(id) + ":" + what); };
  switch (msg) {
    case WM_INITDIALOG:
      note("init");
      pages->sheet = GetParent(page);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        note("changed");
        // Tells the sheet that this page has unsaved changes, which is what enables its Apply
        // button.
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      }
      return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
      LONG_PTR result = 0;
      switch (n->hdr.code) {
        case PSN_SETACTIVE: note("active"); break;
        case PSN_KILLACTIVE:
          note("leave");
          // The refusal clears itself, so the next attempt to leave the page succeeds.
          if (pages->refuseLeaveOf == id) result = TRUE, pages->refuseLeaveOf = -1;
          break;
        case PSN_APPLY:
          // lParam is nonzero when the apply comes from OK and zero when it comes from the Apply
          // button.
          note(n->lParam ? "apply-ok" : "apply");
          if (pages->refuseApplyOf == id) result = PSNRET_INVALID_NOCHANGEPAGE, pages->refuseApplyOf = -1;
          if (pages->pressOkOnApply == id) {
            result = PSNRET_INVALID_NOCHANGEPAGE;
            pages->pressOkOnApply = -1;
            // Posted, not sent: the second OK must start after the sheet has taken in this
            // refusal, not nested inside the apply round still under way.
            PostMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_OK, 0);
          }
          break;
        case PSN_RESET: note("reset"); break;
        case PSN_HELP: note("help"); break;
        default: return FALSE;
      }
      // For a notification the sheet reads its answer from DWLP_MSGRESULT; the returned TRUE only
      // says that it was handled. Zero is written too, so that an earlier refusal does not linger
      // as the answer.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  return FALSE;
}

class UiSheets : public UiTest {
 protected:
  // Places the resource module inside the temporary root that stands for drive C and loads it by
  // its Windows path. The file is stored as KVSHEETS.DLL and requested in lower case, so the
  // lookup has to ignore case.
  void SetUp() override {
    UiTest::SetUp();
    std::string dir = root_.path() + "/c/Windows/System32/spool/drivers/x64/3";
    fs::create_directories(dir);
    fs::copy_file(std::string(KV_MODULE_DIR) + "/kvres_sheets.so", dir + "/KVSHEETS.DLL");
    module_ = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvsheets.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  // Windows go before the library that holds their templates. The check covers a SetUp that
  // stopped before the module was loaded.
  void TearDown() override {
    UiTest::TearDown();
    if (module_) FreeLibrary(module_);
  }
  // The page points at pages_ of this fixture, so it must not outlive the test. A handle given to
  // a sheet belongs to that sheet; one that is not must be destroyed by the test.
  HPROPSHEETPAGE Page(int templateId) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_HASHELP;
    p.hInstance = module_;
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pfnDlgProc = PageProc;
    p.lParam = reinterpret_cast<LPARAM>(&pages_);
    return CreatePropertySheetPageW(&p);
  }
  // Hides UiTest::Run. The call is modal and returns once the sheet has closed, so the script
  // steps that drive and close it must be queued beforehand. The tests expect 1 after OK, 0 after
  // Cancel and -1 when the sheet cannot be built.
  INT_PTR Run(std::vector<HPROPSHEETPAGE> handles, DWORD flags = PSH_HASHELP | PSH_NOCONTEXTHELP, UINT start = 0) {
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = flags;
    h.hwndParent = parent_;
    h.hInstance = module_;
    h.pszCaption = MAKEINTRESOURCEW(IDS_SHEET_CAPTION);
    h.nPages = UINT(handles.size());
    h.nStartPage = start;
    h.phpage = handles.data();
    return PropertySheetW(&h);
  }
  // The order matches the template numbers, so a tab index here equals the page number in the log.
  std::vector<HPROPSHEETPAGE> Three() { return {Page(IDD_PAGE_GENERAL), Page(IDD_PAGE_PAPER), Page(IDD_PAGE_ADVANCED)}; }

 public:
  // Public because DriverSheets is a free function and cannot reach the protected Page and
  // module_.
  HPROPSHEETPAGE PageForService(int id) { return Page(id); }
  HMODULE Module() const { return module_; }

 protected:
  HWND Current() { return reinterpret_cast<HWND>(SendMessageW(pages_.sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

  kvtest::TempRoot root_;
  HMODULE module_ = nullptr;
  Pages pages_;
};

TEST_F(UiSheets, SwitchChangeRefusedApplyThenOk) {
  pages_.refuseApplyOf = 1;
  // Each flag starts as the opposite of what is expected, so a script step that never runs fails
  // the test.
  bool applyEnabledBefore = true, applyEnabledAfter = false, stillOpen = false;
  HWND paperPage = nullptr, afterRefusal = nullptr;
  WCHAR caption[64] = {};
  kvp::ui::ScriptCall([&] {
    applyEnabledBefore = IsWindowEnabled(GetDlgItem(pages_.sheet, ID_APPLY_NOW));
    GetWindowTextW(pages_.sheet, caption, 64);
  });
  kvp::ui::ScriptSelect(IDC_SHEET_TAB, 1);
  kvp::ui::ScriptClick(IDC_PAPER_CHECK);
  kvp::ui::ScriptCall([&] {
    paperPage = Current();
    applyEnabledAfter = IsWindowEnabled(GetDlgItem(pages_.sheet, ID_APPLY_NOW));
  });
  kvp::ui::ScriptClick(IDHELP);
  kvp::ui::ScriptPressOk();  // the paper page refuses once
  kvp::ui::ScriptCall([&] {
    stillOpen = IsWindow(pages_.sheet);
    afterRefusal = Current();
  });
  // The second OK starts the whole round over: page 1 is asked to leave, then page 0 applies again
  // although it accepted the first time, and this time page 1 agrees.
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Run(Three()), 1);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
  EXPECT_FALSE(applyEnabledBefore);
  EXPECT_TRUE(applyEnabledAfter);
  EXPECT_EQ(std::u16string(caption), u"Printer properties");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(afterRefusal, paperPage);
  EXPECT_FALSE(IsWindow(pages_.sheet));
  // The advanced page was never shown, so it was never made and never asked to apply.
  std::vector<std::string> expect = {"0:init",  "0:active",   "0:leave", "1:init",     "1:active",
                                     "1:changed", "1:help",   "1:leave", "0:apply-ok", "1:apply-ok",
                                     "1:leave", "0:apply-ok", "1:apply-ok"};
  EXPECT_EQ(pages_.log, expect);
  EXPECT_EQ(kvp::ui::HelpLog().size(), 0u) << "help is the page's business";
}

TEST_F(UiSheets, PageThatWillNotLetGoKeepsTheTabAndCancelResetsMadePages) {
  pages_.refuseLeaveOf = 0;
  HWND first = nullptr, afterTry = nullptr;
  kvp::ui::ScriptCall([&] { first = Current(); });
  kvp::ui::ScriptSelect(IDC_SHEET_TAB, 2);
  kvp::ui::ScriptCall([&] { afterTry = Current(); });
  // Same tab again: the first try used up the refusal, so this one gets through.
  kvp::ui::ScriptSelect(IDC_SHEET_TAB, 2);
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(Run(Three(), PSH_NOAPPLYNOW), 0);
  EXPECT_EQ(afterTry, first);
  // Page 1 was never shown, so it was never made and gets no reset. Cancel resets the made pages
  // in tab order without asking the current one to leave.
  std::vector<std::string> expect = {"0:init", "0:active", "0:leave", "0:leave", "2:init", "2:active", "0:reset", "2:reset"};
  EXPECT_EQ(pages_.log, expect);
}

TEST_F(UiSheets, PageThatPressesOkAgainAfterRefusingClosesTheSheet) {
  pages_.pressOkOnApply = 0;
  // The script holds this single OK. The press that closes the sheet comes from the page itself,
  // which shows in the log as a second leave and apply.
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Run({Page(IDD_PAGE_GENERAL), Page(IDD_PAGE_PAPER)}, PSH_NOAPPLYNOW, 0), 1);
  std::vector<std::string> expect = {"0:init", "0:active", "0:leave", "0:apply-ok", "0:leave", "0:apply-ok"};
  EXPECT_EQ(pages_.log, expect);
}

TEST_F(UiSheets, MoreTabsThanTheRowHoldsAreAllReachedByTheMouse) {
  // Eleven pages, the advanced one last: the row is far wider than the sheet.
  std::vector<HPROPSHEETPAGE> handles = {Page(IDD_PAGE_GENERAL)};
  // Nine pages share the paper template, while the advanced one occurs once and can therefore be
  // found by its template later.
  for (int i = 0; i < 9; ++i) handles.push_back(Page(IDD_PAGE_PAPER));
  handles.push_back(Page(IDD_PAGE_ADVANCED));
  const int n = int(handles.size());
  struct Seen {
    int cur = -1;
    RECT tab{}, client{};
  };
  std::vector<std::pair<int, Seen>> seen;
  RECT lastBefore{}, clientBefore{};
  auto look = [&](int wanted) {
    // wanted is copied because the step runs later, inside Run, when the parameter of look is
    // gone. The other captures are locals of the test or the fixture, which live until the sheet
    // has closed.
    kvp::ui::ScriptCall([&, wanted] {
      HWND tab = GetDlgItem(pages_.sheet, IDC_SHEET_TAB);
      Seen s;
      s.cur = int(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
      SendMessageW(tab, TCM_GETITEMRECT, WPARAM(s.cur), reinterpret_cast<LPARAM>(&s.tab));
      GetClientRect(tab, &s.client);
      seen.emplace_back(wanted, s);
    });
  };
  // Queued first, so it measures the last tab before a click has scrolled the row.
  kvp::ui::ScriptCall([&] {
    HWND tab = GetDlgItem(pages_.sheet, IDC_SHEET_TAB);
    SendMessageW(tab, TCM_GETITEMRECT, WPARAM(n - 1), reinterpret_cast<LPARAM>(&lastBefore));
    GetClientRect(tab, &clientBefore);
  });
  // Far to the right, back to the start, the middle, and the last page by its template.
  for (int i : {n - 1, 0, 5, 9, 2}) {
    kvp::ui::ScriptClickTab(IDC_SHEET_TAB, i);
    look(i);
  }
  kvp::ui::ScriptClickPageTab(IDD_PAGE_ADVANCED);
  look(n - 1);
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(Run(handles, PSH_NOAPPLYNOW), 0);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << kvp::ui::ScriptErrors().front();
  EXPECT_GT(lastBefore.right, clientBefore.right) << "the last tab starts out of view";
  // Five clicks by index and one by template; without this check, steps that never ran would leave
  // the loop below with nothing to test.
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [wanted, s] : seen) {
    SCOPED_TRACE(wanted);
    EXPECT_EQ(s.cur, wanted);
    // The tab in front shows whole, left of the scroll arrows.
    EXPECT_GE(s.tab.left, 0);
    EXPECT_LE(s.tab.right, s.client.right - 32);
  }
  // Resets follow tab order, so the advanced page in the last tab ends the log.
  EXPECT_EQ(pages_.log.back(), "2:reset");
}

TEST_F(UiSheets, SheetsThatCannotBeBuiltFailAndFreeTheirPages) {
  // The first page is good and the second names a template that the module does not have. The
  // sheet must fail as a whole, before page 0 is made, which is why the log stays empty.
  std::vector<HPROPSHEETPAGE> handles = {Page(IDD_PAGE_GENERAL), Page(IDD_PAGE_MISSING)};
  // Makes sure that the error read below comes from this call.
  SetLastError(0);
  EXPECT_EQ(Run(handles), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_FALSE(DestroyPropertySheetPage(handles[0])) << "the sheet owned it";
  EXPECT_TRUE(pages_.log.empty());
  EXPECT_EQ(Run({}), -1);
  PROPSHEETPAGEW tooShort{};
  // A record that claims 20 bytes is too short to be a page, so no handle is made.
  tooShort.dwSize = 20;
  EXPECT_EQ(CreatePropertySheetPageW(&tooShort), nullptr);
  HPROPSHEETPAGE kept = Page(IDD_PAGE_GENERAL);
  EXPECT_TRUE(DestroyPropertySheetPage(kept));
  // Records in place of handles.
  PROPSHEETPAGEW recs[2] = {};
  for (auto& r : recs) {
    r.dwSize = sizeof r;
    r.hInstance = module_;
    r.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_ADVANCED);
    r.pfnDlgProc = PageProc;
    r.lParam = reinterpret_cast<LPARAM>(&pages_);
  }
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // With this flag the sheet reads the page records at ppsp and not an array of handles.
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.hInstance = module_;
  h.nPages = 2;
  h.ppsp = recs;
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(PropertySheetW(&h), 0);
  // Both records use the advanced template, but only the start page is shown, so there is one init
  // and one reset.
  std::vector<std::string> expect = {"2:init", "2:active", "2:reset"};
  EXPECT_EQ(pages_.log, expect);
}

// A driver's sheet function as the service sees it: adds two pages at INIT, names the sheet, reports its
// result at DESTROY.
struct Driver {
  UiSheets* test = nullptr;
  std::vector<int> reasons;
  // Counts the pages that the service accepted.
  LONG_PTR added = 0;
  // Handle and callback are kept past the call so the test can check that they no longer work
  // afterwards.
  HANDLE handle = nullptr;
  PFNCOMPROPSHEET callback = nullptr;
  bool failInit = false;
  DWORD initError = ERROR_SUCCESS;  // the last error a refused INIT leaves
  WCHAR title[16] = u"Plotter";
};
// The tests pass 0 as the function's parameter, so DriverSheets finds its state here. It must be
// set before the service is called, and is cleared again because the Driver objects are locals of
// the tests.
Driver* g_driver = nullptr;

LONG DriverSheets(PROPSHEETUI_INFO* info, LPARAM lp) {
  Driver* d = g_driver;
  // Recorded before anything is decided, so a refused INIT appears in the list as well.
  d->reasons.push_back(info->Reason);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (d->failInit) {
        SetLastError(d->initError);
        return -1;
      }
      d->handle = info->hComPropSheet;
      d->callback = info->pfnComPropSheet;
      for (int id : {IDD_PAGE_GENERAL, IDD_PAGE_PAPER})
        if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                  reinterpret_cast<LPARAM>(d->test->PageForService(id)), 0))
          ++d->added;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lp);
      // PSUIHDRF_PROPTITLE has the service add its own word for properties to the title: "Plotter"
      // becomes "Plotter Properties". The other flag leaves out the Apply button.
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = d->title;
      h->hInst = d->test->Module();
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // The result has to be set here, while the handle is still valid. After a refused INIT
      // nothing is set, and the caller's result reads CPSUI_CANCEL.
      if (!d->failInit) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
      return 1;
  }
  return 1;
}

TEST_F(UiSheets, SheetServiceRunsTheDriversPagesAndReportsItsResult) {
  std::string sys = root_.path() + "/c/Windows/System32";
  // The service goes into the system directory so that the load by bare name below can find it.
  fs::copy_file(std::string(KV_MODULE_DIR) + "/compstui.so", sys + "/compstui.dll");
  HMODULE svc = LoadLibraryA("compstui.dll");
  ASSERT_NE(svc, nullptr) << GetLastError();
  auto run = reinterpret_cast<PFN_CommonPropertySheetUIW>(GetProcAddress(svc, "CommonPropertySheetUIW"));
  ASSERT_NE(run, nullptr);
  Driver d;
  d.test = this;
  g_driver = &d;
  WCHAR caption[64] = {};
  kvp::ui::ScriptCall([&] { GetWindowTextW(pages_.sheet, caption, 64); });
  kvp::ui::ScriptSelect(IDC_SHEET_TAB, 1);
  kvp::ui::ScriptPressOk();
  // Starts at a value that is not expected, so the call must really write the result.
  DWORD result = 99;
  EXPECT_EQ(run(parent_, DriverSheets, 0, &result), CPSUI_OK);
  EXPECT_EQ(result, DWORD(CPSUI_OK));
  EXPECT_EQ(d.added, 2);
  EXPECT_EQ(d.reasons, (std::vector<int>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER, PROPSHEETUI_REASON_DESTROY}));
  EXPECT_EQ(std::u16string(caption), u"Plotter Properties");
  std::vector<std::string> expect = {"0:init", "0:active", "0:leave", "1:init", "1:active", "1:leave", "0:apply-ok", "1:apply-ok"};
  EXPECT_EQ(pages_.log, expect);
  // The handle is dead once the call is over.
  EXPECT_EQ(d.callback(d.handle, CPSFUNC_SET_RESULT, 0, 1), 0);

  // A function that refuses INIT shows nothing and still hears DESTROY; the caller learns the function's
  // own cause, never a cancel nobody gave.
  Driver refusing;
  refusing.failInit = true;
  refusing.initError = ERROR_ACCESS_DENIED;
  g_driver = &refusing;
  EXPECT_EQ(run(parent_, DriverSheets, 0, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
  EXPECT_EQ(refusing.reasons, (std::vector<int>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_DESTROY}));
  // Without a function there is nothing to ask, and the call fails in the same way.
  EXPECT_EQ(run(parent_, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
  g_driver = nullptr;
  FreeLibrary(svc);
}

}  // namespace

// The frame's buttons and the service's title speak the machine's user interface language.
TEST_F(UiSheets, FrameSpeaksTheUserInterfaceLanguage) {
  std::string sys = root_.path() + "/c/Windows/System32";
  fs::copy_file(std::string(KV_MODULE_DIR) + "/compstui.so", sys + "/compstui.dll");
  HMODULE svc = LoadLibraryA("compstui.dll");
  ASSERT_NE(svc, nullptr) << GetLastError();
  auto run = reinterpret_cast<PFN_CommonPropertySheetUIW>(GetProcAddress(svc, "CommonPropertySheetUIW"));
  // The third language expects the same texts as the first: English stands in where the frame has
  // no texts of its own.
  struct Case {
    const char* language;
    std::u16string caption, ok, cancel, apply, help;
  } cases[] = {{"0x0409", u"Plotter Properties", u"OK", u"Cancel", u"&Apply", u"Help"},
               {"0x0411", u"Plotter\u306e\u30d7\u30ed\u30d1\u30c6\u30a3", u"OK", u"\u30ad\u30e3\u30f3\u30bb\u30eb",
                u"\u9069\u7528(&A)", u"\u30d8\u30eb\u30d7"},
               {"0x0407", u"Plotter Properties", u"OK", u"Cancel", u"&Apply", u"Help"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // Set before the sheets of this round are built, since their texts are checked against it.
    ASSERT_EQ(kvp::ProfileSet("UILanguage", c.language), DWORD(ERROR_SUCCESS));
    std::vector<std::u16string> texts;
    auto read = [&](std::vector<int> ids) {
      // ids is copied because the step runs after read has returned; texts is shared and collects
      // across both sheets of the round. The id 0 stands for the sheet window itself, whose text
      // is the caption.
      kvp::ui::ScriptCall([&texts, ids, this] {
        for (int id : ids) {
          WCHAR text[64] = {};
          GetWindowTextW(id ? GetDlgItem(pages_.sheet, id) : pages_.sheet, text, 64);
          texts.push_back(text);
        }
      });
      kvp::ui::ScriptPressCancel();
    };
    // The service's title, then the frame's buttons of a sheet with Apply and Help.
    Driver d;
    d.test = this;
    g_driver = &d;
    read({0});
    DWORD result = 0;
    // Only the caption matters here, so neither the return value nor the result is checked.
    run(parent_, DriverSheets, 0, &result);
    g_driver = nullptr;
    // The driver's sheet has no Apply button, so the button texts are read from a second sheet,
    // built with Run's default flags. The round thus collects one caption and four button texts,
    // in the order compared below.
    read({IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP});
    Run(Three());
    EXPECT_EQ(texts, (std::vector<std::u16string>{c.caption, c.ok, c.cancel, c.apply, c.help}));
  }
  FreeLibrary(svc);
}
