// The sense lint over every page of both sheets and every dialog, live, in English and in Japanese: what
// is still flawed stands in the table of exceptions with its reason, and a row that no longer finds its
// flaw fails, so the table only shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "kvplat/dialog.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "features/fm_options.h"
#include "config/presets.h"
#include "inst_bundles.h"
#include "inst_default_presets.h"
#include "ui_access.h"
#include "ui_docprops.h"
#include "kvtest/list_entries.h"
#include "kvtest/install_printer.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_values.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/lint/live_sheets.h"
#include "sheets/tests/lint/sense_lint.h"

namespace {

using uilint::LiveLint;

// The configurations the lint opens everything in: the model's printer as shipped, with each of its
// installable options installed, and a printer made from the driver API's data that offers what the
// model hides.
enum Config : unsigned { kShipped = 1, kOptions = 2, kOffers = 4, kEvery = 7 };

// A flaw known and still open: the dialog or page, its control (0: the dialog itself or a label, -1: any),
// the check, why it stays for now, and the configurations and languages ("us", "jp", or both when none)
// it is found in. A row must find its flaw wherever it applies.
struct Exception {
  int where, control;
  char check;
  const char* reason;
  unsigned configs = kEvery;
  const char* language = nullptr;
};

const std::vector<Exception> kExceptions = {
    // ---- Flaws still open in the other dialogs and pages.
    // The platform's file and folder dialogs: an empty folder lists nothing.
    {4001, 1120, 'i', "the folder holds no file of the kind"},
    {4002, 1120, 'i', "the folder holds no file of the kind"},
    {4003, 1120, 'i', "the folder holds no file of the kind"},
    {4008, 1120, 'i', "the folder holds no file of the kind"},
    // By design: the wait window is a message that closes by itself.
    {4006, 0, 'k', "the wait window shows a message only"},
    // By design: the chapter grid draws each row itself (its number, page, kind, tray and sides), so its items
    // hold no text of their own.
    {1044, 2800, 'i', "the chapter grid draws its rows itself", kOffers},
    // By design: the overview of the chapter rows shows what the chapter dialog, which its tick opens, sets.
    {1042, 0, 'c', "the overview's columns are set in the chapter dialog its tick opens", kOffers},
    // By design: the reverse cover's line under "Same as the cover:" names the tray the cover takes, which is
    // one of the trays the dialog lists with what they hold (the one tray the cover can take on the offers
    // printer).
    {4014, 3433, 'l', "the cover's tray is also one of the printer's trays the dialog lists", kOffers},
    // The system's own parts name the machine's folders by their names and, on a system in English, write
    // the nested sheets' frame buttons in English.
    {4001, 1121, 'e', "the machine's folders by their names", kEvery, "jp"},
    {4002, 1121, 'e', "the machine's folders by their names", kEvery, "jp"},
    {4003, 1121, 'e', "the machine's folders by their names", kEvery, "jp"},
    {4008, 1121, 'e', "the machine's folders by their names", kEvery, "jp"},
    {1021, -1, 'e', "the nested sheet's frame is the system's, in its language", kEvery, "jp"},
    {1029, -1, 'e', "the nested sheet's frame is the system's, in its language", kEvery, "jp"},
    {1038, -1, 'e', "the nested sheet's frame is the system's, in its language", kOffers, "jp"},
    // Dialogs offered that no control of a page, or of a dialog a page opens, opens.
    {4005, 0, 'u', "opened only by the print type dialog's OK with a password typed", kOffers},
    {4006, 0, 'u', "the wait window opens by itself while the driver waits, and waits for no user"},
    {4020, 0, 'u', "opened by the authentication dialog's OK with a password typed, to confirm it"},
    {4021, 0, 'u', "opened by the advanced page's apply with a network key typed while authentication and network printing are on, to confirm it"},
    {4029, 0, 'u', "opened only by the hidden functions' OK with the disk limit switched on", kOffers},
    // On the offers printer: what its data offers without a control or rule action that opens it.
};

// The dialogs a configuration does not offer, and why: each is left out wherever its row applies, and a
// dialog left out with no row, or offered where its row applies, is a finding, so the table only shrinks.
struct NotOffered {
  int dialog;
  unsigned configs;
  const char* reason;
};
const std::vector<NotOffered> kNotOffered = {
    {1014, kShipped | kOptions, "this model collates with no kinds to choose"},
    {1018, kShipped | kOptions, "this model zooms the length and the width alike"},
    {1019, kShipped | kOptions, "nothing of the print type dialog is this model's to set"},
    {1038, kShipped | kOptions, "no colour balance on this monochrome model"},
    {1030, kShipped | kOptions, "no covers on this model"},
    {1031, kShipped | kOptions, "no mark paper on this model"},
    {4017, kShipped | kOptions, "no copy guard on this model"},
    {1065, kShipped | kOptions, "the model's data lists no hidden function"},
    {4028, kShipped | kOffers, "no folding unit installed"},
    {1042, kShipped | kOptions, "no covers, mark paper or chapters on this model"},
    {1043, kShipped | kOptions, "no back cover on this model"},
    {1044, kShipped | kOptions, "no chapters on this model"},
    {4014, kShipped | kOptions, "no reverse cover on this model"},
    {4010, kShipped | kOptions, "no colour profiles on this monochrome model"},
    {4011, kShipped | kOptions, "no colour profiles on this monochrome model"},
    {4012, kShipped | kOptions, "no colour profiles on this monochrome model"},
    {4025, kShipped | kOptions, "no output rotation on this model: nothing prints after its switch"},
    {1016, kShipped | kOptions, "the job type of the presets page keeps a job on this model: no command sends the job actions"},
    {4018, kEvery, "the manual feed takes the document's orientation: no setting of its own, no command sends one"},
    {4024, kEvery, "toner saving is one switch: no density levels to set"},
    {1024, kShipped | kOptions, "the edit page sets the binding margins; no command sends the page shift or a header and footer"},
    {1040, kShipped | kOptions, "no header and footer on this model: no command sends them"},
    {4016, kEvery, "no printer of this family makes a stencil master to print from"},
    {4030, kEvery, "no printer of this family makes a stencil master to print from"},
    {1026, kShipped | kOptions, "no load sharing on this model"},
    {1035, kEvery, "no printer of this family has a fax line with an address book"},
    {4027, kEvery, "the version details repeat what the version dialog shows"},
    {4005, kShipped | kOptions, "opened only by the OK of the print type dialog, which this model does not offer"},
    {4029, kShipped | kOptions, "opened only by the OK of the hidden functions, which this model does not offer"},
    {1027, kEvery, "the user code page's field holds the user code sent; the input sets only a log code nothing sends or reads"},
    {1028, kEvery, "confirms only the user code input, which is not offered"},
    {1039, kEvery, "its text is bound to no setting and sent by no command"},
    {4015, kEvery, "no part of the driver set reads the folder for intermediate files: the pages go to the system's spooler"},
    {4009, kEvery, "the plain save repeats the save of the settings file dialog, which the presets page opens"},
    {4007, kEvery, "nothing prints a document into its overlay file or reads one, and no command sends its path"},
};

// The dialogs a user reaches only through a choice on a page, with the stored values that choice leaves:
// the lint opens them with those values and takes them back afterwards. A choice that also stores an
// entry of a list of the driver INI makes it with `store` and removes it with `drop`.
struct Road {
  WORD dialog;
  std::vector<std::pair<WORD, DWORD>> settings;
  void (*store)(SETTING_CONTEXT*) = nullptr;
  void (*drop)(SETTING_CONTEXT*) = nullptr;
};
// A colour profile added through the add dialog, its name typed and a profile file browsed, then chosen in
// the profile list, which leaves its texts in the dialogs' fields: what the change dialog opens on.
void AddChosenProfile(SETTING_CONTEXT* ctx) {
  for (auto [control, text] : {std::pair{StgGetCmmModeControl(ctx), u"Proof"},
                               std::pair{StgGetCmmPathControl(ctx), u"C:\\Users\\user\\Documents\\proof.kcm"}})
    if (ITEM_DESC* row = control && control->item ? StgFindItem(ctx, WORD(control->item->id)) : nullptr)
      StgSetString(ctx, row, text);
  const int n = StgAddCmmProfile(ctx);
  ASSERT_GE(n, 0) << "the profile was not stored";
  StgSetValue(ctx, sid::rdmColorMatchingMode, 200 + DWORD(n));
  StgLoadCmmProfileToDialog(ctx, n);
}
void DropChosenProfile(SETTING_CONTEXT* ctx) {
  ASSERT_EQ(StgDeleteCmmProfileById(ctx, CfgListEntrySerial(ctx, CFG_LIST_CMM, StgGetCmmCount(ctx) - 1)), CFG_LIST_STORED);
}
const std::vector<Road> kRoads = {
    // The scale dialog: zoom switched on, the length and the width zoomed apart.
    {1018, {{sid::rdmFuncSelectScale, 1}, {sid::rdmScaleType, 3}}},
    // The profile change dialog: a stored profile chosen in the profile list.
    {4012, {}, AddChosenProfile, DropChosenProfile},
    // The job type dialog: the hard disk installed on the device sheet, a job type kept on it chosen.
    {1019, {{sid::rdmOutputOptionTypeHDD, 1}}},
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
  // The context of a printer made from the offers data, in English as the model's printer is set up for
  // the other tests.
  void UseOffersPrinter() {
    offers_ = kvtest::InstallOffersPrinter();
    ASSERT_NE(offers_, nullptr);
    OpenContext(offers_);
  }
  // The test's context made anew for `printer`, in English, as a new sheet would make it.
  void OpenContext(HANDLE printer) {
    kvp::ui::ResetWindows();
    StgReleaseContext(ctx_, STG_RELEASE_FREE);
    StgPurgeContextCache(1);
    ctx_ = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmLanguageID, 1);
    StgSetValue(ctx_, sid::rdmDspUnit, 0);
    CfgFreeContextLibraries(ctx_);
  }
  // The entries set-up installs for `printer` (the model's printer when none is named), as a user meets
  // them: the model's default driver INI in the user's folder (its custom sizes and stamps), then the
  // presets and the quality entry of the model's default bundle; the context is made anew, as a new sheet
  // would make it.
  void InstallEntries(HANDLE printer = nullptr) {
    if (!printer) printer = printer_;
    std::string model, user;
    ASSERT_EQ(kvp::MapPath(CfgGetModelIniPath(ctx_), model), 0u);
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), user), 0u);
    std::filesystem::create_directories(std::filesystem::path(user).parent_path());
    std::filesystem::copy_file(model, user, std::filesystem::copy_options::overwrite_existing);
    WCHAR bundle[CFG_MAX_PATH] = {};
    ASSERT_TRUE(InstGetModelDefaultRst(bundle, ctx_) && InstResolveDriverRelativePath(bundle, ctx_));
    const std::u16string region(kvp::WView(CfgGetRsdSection(ctx_)));
    ASSERT_EQ(InstUnpackDefaultPresetSections(ctx_), 1);
    // The files put into place first, then listed.
    for (DWORD flags : {CFG_IMPORT_INSTALL, CFG_IMPORT_ADD}) {
      ASSERT_EQ(CfgImportInstalledPresets(bundle, region.c_str(), flags, ctx_, 0, nullptr), 1);
      ASSERT_EQ(InstImportInstalledQualities(bundle, region.c_str(), flags, ctx_), 1);
    }
    ASSERT_EQ(CfgGetPresetCount(ctx_), 2);
    ASSERT_EQ(CfgGetQualityCount(ctx_), 1);
    OpenContext(printer);
  }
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
  // The save dialog's proposal taken as a user takes it: the preset page's change button opens the nested
  // sheet, its save button the save dialog, whose OK is pressed without typing. The lint learns the name
  // the dialog proposed, what the list shows of the preset added and what the user was told.
  void SaveProposal(const std::string& language, uilint::SenseLint& lint) {
    constexpr WORD kChange = 2003, kSaveName = 2452;
    const int before = CfgGetPresetCount(ctx_);
    std::u16string proposed, said;
    EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
      if (id != 1001) return;
      kvp::ui::ScriptReset();
      kvp::ui::ClearLogs();
      kvp::ui::ScriptClick(DLG_CMD_SAVE_CURRENT);
      kvp::ui::ScriptCall([&] {
        WCHAR text[260] = {};
        GetDlgItemTextW(GetActiveWindow(), kSaveName, text, 260);
        proposed = kvp::WView(text);
      });
      kvp::ui::ScriptPressOk();
      SendMessageW(GetDlgItem(page, kChange), BM_CLICK, 0, 0);
      for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) said += m.text;
      for (const std::string& e : kvp::ui::ScriptErrors()) said += kvp::FromUtf8(e);
      kvp::ui::ScriptReset();
      kvp::ui::RunUntilIdle();
    });
    WCHAR key[CFG_LIST_NAME_CHARS], stored[260] = {};
    if (CfgGetPresetCount(ctx_) > before) CfgReadListEntryText(ctx_, CfgFormatPresetKey(key, before, 0), u"Name", stored, 260);
    lint.ProposedName(language + " 1032", kSaveName, proposed, std::u16string(kvp::WView(stored)), said);
  }
  // The lint over both sheets' pages and every dialog of the context's language; the dialogs the printer
  // does not offer go into `notOffered`.
  void LintEverything(const std::string& language, uilint::SenseLint& lint, std::vector<int>* notOffered) {
    HMODULE english = LoadLibraryW(u"C:\\lint\\KV8350us.dll");
    auto visit = [&](int id, HWND page) {
      std::set<int> closers = kClosers;
      for (int d : DefaultsButtons(english, WORD(id))) closers.insert(d);
      std::string name = language + " " + std::to_string(id);
      lint.Walk(page, WORD(id), name, closers);
      lint.ReadOnlyView(page, name, closers, [this] { return Settings(); });
      lint.Clicks(page, name, closers, [this](HWND b) { return Click(b); }, [this] { return Settings(); });
    };
    std::set<int> pages;
    for (WORD sheet : {DLG_SHEET_DOCUMENT, DLG_SHEET_DEVICE})
      for (int id : EachPage(sheet, visit)) pages.insert(id);
    // The change watch loses track of what it read between the pages and the dialogs (as where another
    // program's mount resets it): the dialogs keep the language the pages showed, though the settings taken
    // over from the printer's record name another.
    kvp::test::NoteOutsideChange();
    DlgPrepareUi(ctx_, nullptr);
    int dialogs = 0;
    std::string ids;
    for (int i = 0; i < ctx_->dialogs->count; ++i) {
      const WORD id = ctx_->dialogs->rows[i].id;
      if (pages.count(id)) continue;
      ids += " " + std::to_string(id);
      ++dialogs;
      bool opened = false;
      kvp::ui::ScriptReset();
      kvp::ui::ScriptCall([&, id] {
        opened = true;
        HWND dialog = GetActiveWindow();
        visit(id, dialog);
        kvp::ui::ScriptPressCancel();
      });
      kvp::ui::ScriptPressCancel();
      const Road* road = nullptr;
      for (const Road& r : kRoads)
        if (r.dialog == id) road = &r;
      const bool taken = road && StgPushUndo(ctx_);
      if (taken) {
        for (const auto& [setting, value] : road->settings) StgSetValue(ctx_, setting, value);
        if (road->store) road->store(ctx_);
      }
      DlgOpenSubDialog(ctx_, 4, id, nullptr);
      if (taken) {
        StgPopUndo(ctx_, 1);
        if (road->drop) road->drop(ctx_);
      }
      kvp::ui::ScriptReset();
      kvp::ui::ResetWindows();
      if (!opened) notOffered->push_back(id);
    }
    lint.CompareSummaries();
    EXPECT_EQ(pages.size() + size_t(dialogs), 72u) << language << ":" << ids;
    FreeLibrary(english);
  }
};

// One configuration in one language a process: the lint over everything, its findings against the table.
struct Configuration {
  Config config;
  const char* language;
};
const char* ConfigName(Config c) { return c == kShipped ? "shipped" : c == kOptions ? "options" : "offers"; }
void PrintTo(const Configuration& c, std::ostream* out) { *out << ConfigName(c.config) << " " << c.language; }

class SenseLintEvery : public SenseLintLive, public testing::WithParamInterface<Configuration> {
 protected:
  // The context of the configuration's printer, in its language.
  void MakeConfiguration() {
    const Configuration& c = GetParam();
    if (c.config == kOffers) {
      UseOffersPrinter();
      if (HasFatalFailure()) return;
    }
    InstallEntries(offers_ ? offers_ : printer_);
    if (HasFatalFailure()) return;
    if (std::string(c.language) == "jp") UseJapanese(offers_ ? offers_ : printer_);
    InstallOptions();
  }
  // The configuration's installable options, in the context as it is now.
  void InstallOptions() {
    if (GetParam().config == kOptions)
      for (const INSTALLABLE_OPTION_ROW* row = FmInstallableOptions(); row->name; ++row)
        if (!FmIsOptionInstalled(ctx_, row)) FmInstallOption(ctx_, row);
  }
};

}  // namespace

TEST_P(SenseLintEvery, EveryPageAndDialog) {
  const Configuration& c = GetParam();
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\lint", host), 0u);
  std::filesystem::create_directories(host);
  std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/KV8350us.so", host + "/KV8350us.dll",
                             std::filesystem::copy_options::overwrite_existing);
  MakeConfiguration();
  if (HasFatalFailure()) return;
  DlgPrepareUi(ctx_, nullptr);
  const std::string language = c.language;
  uilint::SenseLint lint(ctx_, CfgLoadResourceDll(ctx_), language == "jp");
  std::vector<int> notOffered;
  LintEverything(language, lint, &notOffered);
  // Last, as it adds a preset, in a context made anew as a new sheet makes it: the walk's clicks are no
  // user's.
  if (language == "jp")
    UseJapanese(offers_ ? offers_ : printer_);
  else
    OpenContext(offers_ ? offers_ : printer_);
  if (HasFatalFailure()) return;
  SaveProposal(language, lint);
  // What a user opens from the sheets, in a context made anew: the document sheet as an application
  // shows it, the device sheet as the printers folder does.
  if (language == "jp")
    UseJapanese(offers_ ? offers_ : printer_);
  else
    OpenContext(offers_ ? offers_ : printer_);
  if (HasFatalFailure()) return;
  InstallOptions();
  std::set<int> offered;
  DlgPrepareUi(ctx_, nullptr);
  for (int i = 0; i < ctx_->dialogs->count; ++i)
    if (std::find(notOffered.begin(), notOffered.end(), ctx_->dialogs->rows[i].id) == notOffered.end())
      offered.insert(ctx_->dialogs->rows[i].id);
  // The choices the roads leave, for the dialogs offered: a dialog a page opens only after two of its
  // choices is reached from the second while the first stands.
  for (const Road& r : kRoads) {
    if (!offered.count(r.dialog)) continue;
    for (const auto& [setting, value] : r.settings) StgSetValue(ctx_, setting, value);
    if (r.store) r.store(ctx_);
  }
  uilint::ReachWalk walk(ctx_, kClosers);
  UiSetDocumentEnvironment(ctx_, DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER);
  EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) { walk.Walk(page, WORD(id)); });
  StgSetCallSrcTo1(ctx_);
  StgSetPropertyTypeTo1(ctx_);
  EachPage(DLG_SHEET_DEVICE, [&](int id, HWND page) { walk.Walk(page, WORD(id)); });
  kvp::ui::ScriptReset();
  kvp::ui::ResetWindows();
  lint.Unreached(language, offered, walk.Reached());
  lint.SilentCustomSizes(language, walk.SilentCustomSizes());
  std::string reachedList;
  for (int id : walk.Reached()) reachedList += " " + std::to_string(id);
  std::printf("reached from the sheets:%s\n", reachedList.c_str());
  std::string list;
  for (int id : notOffered) list += " " + std::to_string(id);
  std::printf("not offered in this configuration:%s\n", list.c_str());
  const std::set<int> left(notOffered.begin(), notOffered.end());
  std::set<int> expected;
  for (const NotOffered& n : kNotOffered)
    if (n.configs & c.config) expected.insert(n.dialog);
  for (int id : left) EXPECT_TRUE(expected.count(id)) << id << " is offered nowhere in this configuration";
  for (int id : expected) EXPECT_TRUE(left.count(id)) << id << " is offered now: drop its row of the dialogs not offered";
  // The summary check compared what each summary shows with what the others and the limits show.
  std::string compared;
  for (const auto& [id, n] : lint.Compared()) compared += " " + std::to_string(id) + ":" + std::to_string(n);
  std::printf("summary comparisons by dialog:%s\n", compared.c_str());
  for (int summary : {1007, 1020, 4031, 4032}) {
    auto compared = lint.Compared().find(summary);
    EXPECT_TRUE(compared != lint.Compared().end() && compared->second > 0) << summary << " took part in no comparison";
  }
  std::map<size_t, int> used;
  std::string open;
  auto applies = [&](const Exception& e) {
    return (e.configs & c.config) && (!e.language || language == e.language);
  };
  for (const uilint::Finding& f : lint.Findings()) {
    const int where = std::stoi(f.dialog.substr(3));
    bool known = false;
    const int control = f.control == 0xFFFF ? 0 : f.control;
    for (size_t e = 0; e < kExceptions.size(); ++e)
      if (applies(kExceptions[e]) && kExceptions[e].where == where && kExceptions[e].check == f.check &&
          (kExceptions[e].control < 0 || kExceptions[e].control == control))
        known = true, ++used[e];
    if (!known) open += f.Line() + "\n";
  }
  EXPECT_TRUE(open.empty()) << "findings:\n" << open;
  for (size_t e = 0; e < kExceptions.size(); ++e)
    EXPECT_TRUE(!applies(kExceptions[e]) || used.count(e))
        << "exception " << kExceptions[e].where << "/" << kExceptions[e].control << " (" << kExceptions[e].check
        << ") no longer finds its flaw: drop it";
}

INSTANTIATE_TEST_SUITE_P(Every, SenseLintEvery,
                         testing::Values(Configuration{kShipped, "us"}, Configuration{kShipped, "jp"},
                                         Configuration{kOptions, "us"}, Configuration{kOptions, "jp"},
                                         Configuration{kOffers, "us"}, Configuration{kOffers, "jp"}),
                         [](const testing::TestParamInfo<Configuration>& i) {
                           return std::string(ConfigName(i.param.config)) + "_" + i.param.language;
                         });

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

// The entries set up from the driver's own bundle and the model's INI (presets, quality entries, stamps,
// custom sizes) are shown in the printer's language on every page and in every field that shows them, on a
// Japanese machine and on a Western one, whose code page cannot hold the Japanese names the settings keep
// (the fields show them all the same, and leaving a field as it shows its entry changes nothing); an
// entry the user renames shows the user's own text in any language, and giving an installed entry the
// text it already shows keeps it installed.
TEST_F(SenseLintLive, InstalledEntriesShowTheMachinesLanguage) {
  struct Case {
    const char* language;
    const char* codePage;
    const char16_t* standard;
    const char16_t* check;
    const char16_t* stamp;
    const char16_t* quality;
    const char16_t* comment;
    const char16_t* size;
    const char16_t* kept;  // what the name setting holds of the first preset
  };
  const Case cases[] = {
      {"us", "1252", u"Standard", u"Check prints 2-up", u"CONFIDENTIAL", u"Fine lines",
       u"Automatic source, no scaling, one page per sheet", u"Roll A0 x 2 m", u"Standard"},
      {"jp", "1252", u"標準", u"確認印刷 2 ページ集約", u"社外秘", u"細線", u"給紙自動、変倍なし、1 枚に 1 ページ",
       u"ロール A0 x 2 m", u"Standard"},
      {"jp", "932", u"標準", u"確認印刷 2 ページ集約", u"社外秘", u"細線", u"給紙自動、変倍なし、1 枚に 1 ページ",
       u"ロール A0 x 2 m", u"標準"}};
  auto text = [](HWND w) {
    WCHAR t[1025] = {};
    GetWindowTextW(w, t, 1025);
    return kvp::ToUtf8(kvp::WView(t));
  };
  auto row = [](HWND combo, int i) {
    WCHAR t[260] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < 260)
      SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
    return kvp::ToUtf8(kvp::WView(t));
  };
  // Page 1003: its preset combo's rows, the preset name field and the stamp combo's first row.
  auto page1003 = [&](std::vector<std::string>& presets, std::string& name, std::string& stamp) {
    presets.clear();
    EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
      if (id != 1003) return;
      HWND combo = GetDlgItem(page, 2078);
      for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i) presets.push_back(row(combo, int(i)));
      name = text(GetDlgItem(page, 2389));
      stamp = row(GetDlgItem(page, 2089), 0);
    });
  };
  InstallEntries();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.codePage);
    ASSERT_EQ(kvp::ProfileSet("ACP", c.codePage), 0u);
    if (std::string(c.language) == "jp") UseJapanese();
    std::vector<std::string> presets;
    std::string name, stamp;
    page1003(presets, name, stamp);
    ASSERT_GE(presets.size(), 2u);
    EXPECT_EQ(presets[0], kvp::ToUtf8(c.standard));
    EXPECT_EQ(presets[1], kvp::ToUtf8(c.check));
    EXPECT_EQ(name, kvp::ToUtf8(c.standard));
    EXPECT_EQ(stamp, kvp::ToUtf8(c.stamp));
    DlgPrepareUi(ctx_, nullptr);
    // The maintenance dialog's fields of the first preset, then of the second.
    EXPECT_TRUE(LookInside(1007, [&](HWND dialog) {
      EXPECT_EQ(text(GetDlgItem(dialog, 2145)), kvp::ToUtf8(c.standard));
      EXPECT_EQ(text(GetDlgItem(dialog, 2146)), kvp::ToUtf8(c.comment));
      HWND list = GetDlgItem(dialog, 2139);
      SendMessageW(list, LB_SETCURSEL, 1, 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(2139, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      kvp::ui::RunUntilIdle();
      EXPECT_EQ(text(GetDlgItem(dialog, 2145)), kvp::ToUtf8(c.check));
    }));
    // Saving the preset on a machine whose code page cannot hold its name passes the stored name its
    // setting keeps: the preset stays installed.
    ASSERT_EQ(CfgSetPresetTextsById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_PRESETS, 1), u"Check prints 2-up", nullptr, nullptr), CFG_LIST_STORED);
    WCHAR id[16] = {};
    CfgIniGetString(CfgGetPresetSection(ctx_), u"PresetList1NameId", u"", id, 16, CfgGetIniPath(ctx_));
    EXPECT_EQ(kvp::ToUtf8(id), "14952") << "the installed preset stays installed";
    // The custom sizes dialog: the list's first row and the name field of the size it edits.
    EXPECT_TRUE(LookInside(1017, [&](HWND dialog) {
      HWND list = GetDlgItem(dialog, 2364);
      WCHAR first[260] = {};
      CfgLoadString(ctx_, DWORD(SendMessageW(list, LB_GETITEMDATA, 0, 0)), first, 260, 1);
      EXPECT_EQ(kvp::ToUtf8(kvp::WView(first)).rfind(kvp::ToUtf8(c.size) + "(", 0), 0u) << kvp::ToUtf8(kvp::WView(first));
      EXPECT_EQ(text(GetDlgItem(dialog, 2365)), kvp::ToUtf8(c.size));
    }));
    // The setting keeps what the code page holds.
    WCHAR key[CFG_LIST_NAME_CHARS], kept[64] = {};
    CfgReadListEntrySettingText(ctx_, CfgFormatPresetKey(key, 0, 0), u"Name", kept, 64);
    EXPECT_EQ(kvp::ToUtf8(kvp::WView(kept)), kvp::ToUtf8(c.kept));
    WCHAR comment[260] = {};
    EXPECT_EQ(CfgReadListEntryText(ctx_, CfgFormatPresetKey(key, 0, 0), u"Comment", comment, 260), 1);
    EXPECT_EQ(kvp::ToUtf8(comment), kvp::ToUtf8(c.comment));
    CfgLoadQualityEntryName(ctx_, u"QualityList0");
    WCHAR quality[1024] = {}, shownQuality[1024] = {};
    StgGetString(ctx_, StgFindItem(ctx_, sid::wdmUserSetName), quality);
    CfgShownSettingText(ctx_, sid::wdmUserSetName, quality, shownQuality, 1024);
    EXPECT_EQ(kvp::ToUtf8(shownQuality), kvp::ToUtf8(c.quality));
  }
  // Japanese now: the user renames the first preset and gives the second the name it shows.
  ASSERT_EQ(CfgSetPresetTextsById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_PRESETS, 0), u"Mine", nullptr, nullptr), CFG_LIST_STORED);
  ASSERT_EQ(CfgSetPresetTextsById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_PRESETS, 1), cases[2].check, nullptr, nullptr), CFG_LIST_STORED);
  std::vector<std::string> presets;
  std::string name, stamp;
  page1003(presets, name, stamp);
  ASSERT_GE(presets.size(), 2u);
  EXPECT_EQ(presets[0], "Mine");
  EXPECT_EQ(presets[1], kvp::ToUtf8(cases[2].check));
  WCHAR stored[260] = {};
  CfgIniGetString(CfgGetPresetSection(ctx_), u"PresetList1Name", u"", stored, 260, CfgGetIniPath(ctx_));
  EXPECT_EQ(kvp::ToUtf8(stored), "Check prints 2-up") << "the stored name readers rely on stays";
}

// A field that its switch turns on stands below the switch and, while the switch is off, is greyed or
// hidden together with its label: the edit page's binding margin and the basic page's zoom percentage and
// zoom type, on
// the model's printer and on one whose data offers more. That printer's margins dialog shows the same
// binding margin with its spin, greyed while the switch is off, and greys the position and the form of each
// header and footer line (date, page number, text) while that line's switch is off.
TEST_F(SenseLintLive, ASwitchedFieldStandsBelowItsSwitchAndIsOffWithIt) {
  struct Case {
    int page;
    WORD toggle, field;
  };
  auto pagesFollowTheirSwitches = [&] {
    for (const Case& k : {Case{1003, 3339, 3338}, Case{1002, 3329, 2470}, Case{1002, 3329, 3330}}) {
      SCOPED_TRACE(k.page);
      for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        bool seen = false;
        EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
          if (id != k.page) return;
          seen = true;
          HWND toggle = GetDlgItem(page, k.toggle), field = GetDlgItem(page, k.field);
          ASSERT_TRUE(toggle && field);
          if ((IsDlgButtonChecked(page, k.toggle) == BST_CHECKED) != on) {
            SendMessageW(toggle, BM_CLICK, 0, 0);
            kvp::ui::RunUntilIdle();
          }
          ASSERT_EQ(IsDlgButtonChecked(page, k.toggle) == BST_CHECKED, on);
          HWND label = GetWindow(field, GW_HWNDPREV);
          auto shownOn = [](HWND w) { return (GetWindowLongW(w, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; };
          EXPECT_EQ(shownOn(field), on);
          EXPECT_EQ(shownOn(label), shownOn(field)) << "the label goes with its field";
          RECT t{}, f{};
          GetWindowRect(toggle, &t);
          GetWindowRect(field, &f);
          if (on) {
            EXPECT_LT(t.top, f.top) << "the switch stands above its field";
          }
        });
        EXPECT_TRUE(seen);
      }
    }
  };
  {
    SCOPED_TRACE("model's printer");
    pagesFollowTheirSwitches();
  }
  SCOPED_TRACE("offers printer");
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  pagesFollowTheirSwitches();
  struct Switched {
    WORD setting;
    std::vector<WORD> fields;
  };
  const Switched margins[] = {{sid::rdmFuncSelectMargin, {2352, 3420}},
                              {sid::rdmHFFuncSelectDate, {3411, 3412}},
                              {sid::rdmHFFuncSelectPage, {3414, 3415}},
                              {sid::rdmHFFuncSelectString, {3417, 3418}}};
  for (const Switched& s : margins) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << "margins dialog, setting " << s.setting << (on ? " on" : " off"));
      DlgPrepareUi(ctx_, nullptr);
      StgSetValue(ctx_, sid::rdmFuncSelectMargin, 1);
      StgSetValue(ctx_, s.setting, on ? 1 : 0);
      EXPECT_TRUE(LookInside(1024, [&](HWND dialog) {
        for (WORD id : s.fields) EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, id)) != 0, on) << id;
      }));
    }
  }
}

// The font buttons of the device page and of the user settings open dialogs titled as the buttons name
// them, in both languages: the substitution the device page sets, and the table the user settings only
// show, which closes with one button.
TEST_F(SenseLintLive, FontButtonsOpenDialogsTitledAsTheyAreNamed) {
  struct Case {
    WORD page, button, dialog;
    std::set<int> closers;  // the closing buttons it shows
  };
  const Case cases[] = {{1011, 3486, 1009, {IDOK, IDCANCEL}}, {1029, 2287, 4004, {IDCANCEL}}};
  for (const char* language : {"us", "jp"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "jp") UseJapanese();
    for (const Case& k : cases) {
      SCOPED_TRACE(k.dialog);
      HMODULE library = CfgLoadResourceDll(ctx_);
      HRSRC r = FindResourceW(library, MAKEINTRESOURCEW(k.page), RT_DIALOG);
      kvp::DialogDesc t;
      ASSERT_TRUE(r && kvp::DecodeDialogTemplate(LockResource(LoadResource(library, r)), SizeofResource(library, r), &t));
      std::u16string named;
      for (const kvp::DialogItem& it : t.items)
        if (WORD(it.id) == k.button) named = it.text;
      while (!named.empty() && named.back() == u'.') named.pop_back();
      ASSERT_FALSE(named.empty());
      DlgPrepareUi(ctx_, nullptr);
      EXPECT_TRUE(LookInside(k.dialog, [&](HWND dialog) {
        WCHAR caption[256] = {};
        GetWindowTextW(dialog, caption, 256);
        EXPECT_EQ(kvp::ToUtf8(kvp::WView(caption)), kvp::ToUtf8(named));
        std::set<int> closers;
        for (int id : {IDOK, IDCANCEL, IDCLOSE})
          if (HWND b = GetDlgItem(dialog, id); b && IsWindowVisible(b)) closers.insert(id);
        EXPECT_EQ(closers, k.closers);
      }));
    }
  }
}

// A bar stands where its value stands: a bar the printer's data does not describe runs over the range of
// the number field of its setting, and one whose range nothing describes is not shown; the buttons that
// step the colour bars all at once go with those bars. On the printer of the offers data: the colour
// balance's brightness (its field -50 to 50, the contrast's field without a range, the red, green and blue
// bars not offered) and the margins dialog's header size (6 to 72 points).
TEST_F(SenseLintLive, BarsStandWhereTheirValuesStand) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Bar {
    WORD id;
    bool shown;
    LONG lo, hi, pos;
  };
  struct Case {
    WORD dialog;
    std::vector<Bar> bars;
    std::vector<WORD> hidden;  // other controls not shown
  };
  const Case cases[] = {{1038, {{2264, true, -50, 50, 0}, {2267, false, 0, 0, 0}}, {2502, 2503}},
                        {1024, {{3408, true, 6, 72, 10}}, {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dialog);
    DlgPrepareUi(ctx_, nullptr);
    std::map<WORD, HWND> found;
    std::function<void(HWND)> look = [&](HWND parent) {
      for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        found[WORD(GetDlgCtrlID(w))] = w;
        look(w);
      }
    };
    EXPECT_TRUE(LookInside(k.dialog, [&](HWND dialog) {
      look(dialog);
      for (const Bar& b : k.bars) {
        SCOPED_TRACE(b.id);
        HWND bar = found[b.id];
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(IsWindowVisible(bar) != 0, b.shown);
        if (!b.shown) continue;
        LONG lo = 0, hi = 0;
        SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        EXPECT_EQ(lo, b.lo);
        EXPECT_EQ(hi, b.hi);
        EXPECT_EQ(LONG(SendMessageW(bar, SBM_GETPOS, 0, 0)), b.pos);
      }
      for (WORD id : k.hidden) EXPECT_FALSE(found[id] && IsWindowVisible(found[id])) << id;
    }));
  }
}

// The presets page's frame "Copies and scale" is shown while it holds both: with zoom off the scale is not
// shown, and the copies alone stand without the frame, which would name a scale that is not there.
TEST_F(SenseLintLive, AFrameIsShownWhileItHoldsWhatItNames) {
  struct Shown {
    bool scale, frame;
  };
  std::vector<Shown> seen;
  auto look = [&seen](HWND page) {
    auto shown = [page](int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(3322)) << "the copies";
    seen.push_back({shown(3321), shown(3320)});
  };
  EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
    if (id == 1001) look(page);
    if (id != 1002) return;
    // Zoom switched on on the basic page, the presets page looked at again.
    HWND sheet = GetParent(page);
    SendMessageW(GetDlgItem(page, 3329), BM_CLICK, 0, 0);
    kvp::ui::RunUntilIdle();
    SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
    kvp::ui::RunUntilIdle();
    look(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    kvp::ui::RunUntilIdle();
  });
  ASSERT_EQ(seen.size(), 2u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const bool zoom = i == 1;
    EXPECT_EQ(seen[i].scale, zoom);
    EXPECT_EQ(seen[i].frame, zoom);
  }
}

// The mark beside a control an administrator locked is drawn whole, in both languages, on the presets, the
// basic, the edit and the print quality page of the model's and the offers printer: no other control covers
// it and it covers no label's text.
TEST_F(SenseLintLive, LockMarksAreShownWhole) {
  // The model's printer in both languages, then the offers printer's, whose duplex binding is locked too.
  for (const char* language : {"us", "jp", "offers us", "offers jp"}) {
    SCOPED_TRACE(language);
    const std::string l = language;
    if (l == "jp") UseJapanese();
    if (l == "offers us") UseOffersPrinter();
    if (l == "offers jp") UseJapanese(offers_);
    if (HasFatalFailure()) return;
    for (WORD lock : {sid::rdmLock000InfoBitTray, sid::rdmLock000InfoBitMedia, sid::rdmLock000InfoBitPrintType,
                      sid::rdmLock001InfoBitColor, sid::rdmLock000InfoBitNupKind, sid::rdmLock000InfoBitDuplex,
                      sid::rdmLock000InfoBitResolution})
      StgSetValue(ctx_, lock, 1);
    int marks = 0;
    EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
      if (id != 1001 && id != 1002 && id != 1003 && id != 1006) return;
      SCOPED_TRACE(id);
      std::vector<HWND> children;
      for (HWND w = GetWindow(page, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) children.push_back(w);
      auto rectOf = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
      };
      auto meets = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      };
      for (size_t m = 0; m < children.size(); ++m) {
        if (GetWindowLongW(children[m], GWL_STYLE) != LONG(PG_MARK_STYLE)) continue;
        ++marks;
        const RECT mark = rectOf(children[m]);
        for (size_t o = 0; o < children.size(); ++o) {
          if (o == m) continue;
          const RECT other = rectOf(children[o]);
          // Above the mark (earlier in the order), a control covers it.
          if (o < m) {
            EXPECT_FALSE(meets(mark, other)) << "control " << GetDlgCtrlID(children[o]) << " covers a mark";
          }
          // A label's text under the mark is hidden by it.
          WCHAR cls[16] = {}, text[256] = {};
          GetClassNameW(children[o], cls, 16);
          if (!kvp::WEqualI(kvp::WView(cls), u"Static") || !GetWindowTextW(children[o], text, 256)) continue;
          HDC dc = GetDC(children[o]);
          HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(children[o], WM_GETFONT, 0, 0)));
          RECT need{0, 0, other.right - other.left, 0};
          DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
          SelectObject(dc, old);
          ReleaseDC(children[o], dc);
          const RECT drawn{other.left, other.top, other.left + need.right, other.top + need.bottom};
          EXPECT_FALSE(meets(mark, drawn)) << "a mark covers the text of \"" << kvp::ToUtf8(kvp::WView(text)) << "\"";
        }
      }
    });
    EXPECT_GE(marks, 4);
  }
}

// The limits dialog offers a lock only for a setting with more than one choice on the printer: on the printer
// of the offers data, monochrome and without a hard disk, neither the job type nor the colour mode; with the
// hard disk installed, the job type again. The paper source and paper type locks are always offered.
TEST_F(SenseLintLive, LimitsOfferLocksOnlyForSettingsWithChoices) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Case {
    DWORD disk;
    std::map<WORD, bool> offered;  // lock tick: shown
  };
  const Case cases[] = {{0, {{3467, true}, {3468, false}, {3469, true}, {3473, false}}},
                        {1, {{3467, true}, {3468, true}, {3469, true}, {3473, false}}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.disk);
    DlgPrepareUi(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmOutputOptionTypeHDD, k.disk);
    EXPECT_TRUE(LookInside(4031, [&](HWND dialog) {
      for (const auto& [tick, shown] : k.offered) EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, tick)) != 0, shown) << tick;
    }));
  }
}

// The line of a special page dialog that names the document's paper source names the automatic source
// alone: the source holds no paper, and no tray's paper is drawn after it. The back cover, chapter and
// reverse cover dialogs of the printer of the offers data, whose document takes the automatic source.
TEST_F(SenseLintLive, TheAutomaticSourceIsNamedWithoutAPaper) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Case {
    WORD dialog, line;
  };
  for (const Case& k : {Case{1043, 3424}, Case{1044, 3430}, Case{4014, 3432}}) {
    SCOPED_TRACE(k.dialog);
    DlgPrepareUi(ctx_, nullptr);
    ASSERT_EQ(StgGetOptionValue(ctx_, sid::dmDefaultSource, nullptr), 1u) << "the automatic source";
    EXPECT_TRUE(LookInside(k.dialog, [&](HWND dialog) {
      HWND line = GetDlgItem(dialog, k.line);
      ASSERT_TRUE(line && IsWindowVisible(line));
      // What the line draws ends with the source's name.
      WCHAR text[64] = {};
      GetWindowTextW(line, text, 64);
      EXPECT_EQ(kvp::ToUtf8(kvp::WView(text)), "Automatic");
      // The dialog drawn as a user sees it, the line's place in it.
      kvp::ui::Picture pic;
      ASSERT_TRUE(kvp::ui::DrawWindow(dialog, &pic));
      RECT r{};
      GetWindowRect(line, &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      RECT client{}, frame{};
      GetClientRect(dialog, &client);
      GetWindowRect(dialog, &frame);
      // The picture holds the frame: the client area starts where the frame's border and caption end.
      POINT origin{0, 0};
      ClientToScreen(dialog, &origin);
      const int dx = int(origin.x - frame.left), dy = int(origin.y - frame.top);
      const uint32_t back = pic.At(int(r.right) + dx - 1, int(r.top) + dy);
      int right = 0;
      for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
          if (pic.At(x + dx, y + dy) != back) right = std::max(right, x - int(r.left));
      HDC dc = GetDC(line);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
      SIZE name{};
      GetTextExtentPoint32W(dc, text, int(kvp::WLen(text)), &name);
      SelectObject(dc, old);
      ReleaseDC(line, dc);
      EXPECT_LE(right, name.cx + 2) << "drawn past the name, " << name.cx << " wide";
    }));
  }
}

// The preset maintenance lists the margin switch and the folding as the printer offers them: on the model,
// which sends no header and footer and has no folding unit installed, as the binding margin and without the
// folding; with the model's options installed, with the folding; on the printer of the offers data, which
// offers both, as the header, footer and margin and with the folding.
TEST_F(SenseLintLive, PresetSettingsListWhatThePrinterOffers) {
  struct Case {
    const char* printer;
    bool margins, folding;
  };
  const Case cases[] = {{"model", false, false}, {"model with options", false, true}, {"offers", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.printer);
    if (std::string(k.printer) == "offers") {
      UseOffersPrinter();
      if (HasFatalFailure()) return;
    }
    if (std::string(k.printer) == "model with options")
      for (const INSTALLABLE_OPTION_ROW* row = FmInstallableOptions(); row->name; ++row)
        if (!FmIsOptionInstalled(ctx_, row)) FmInstallOption(ctx_, row);
    DlgPrepareUi(ctx_, nullptr);
    std::string text;
    EXPECT_TRUE(LookInside(1007, [&](HWND dialog) {
      WCHAR t[4096] = {};
      GetDlgItemTextW(dialog, 2148, t, 4096);
      text = kvp::ToUtf8(kvp::WView(t));
    }));
    EXPECT_EQ(text.find("Header, footer and margin: Off") != std::string::npos, k.margins) << text;
    EXPECT_EQ(text.find("Binding margin: Off") != std::string::npos, !k.margins) << text;
    EXPECT_EQ(text.find("Folding: Off") != std::string::npos, k.folding) << text;
  }
}

// A switch of the basic page that opens the dialog setting up what it switches on (the cover, the back
// cover, the mark paper, the reverse cover and their trays) goes back off when that dialog is cancelled,
// and the trays stay as they were; OK keeps it on with a tray the dialog offers. On the printer of the
// offers data, whose stored trays name a tray it lacks.
TEST_F(SenseLintLive, CancellingTheDialogOfASwitchSwitchesItOff) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Case {
    WORD tick, setting, tray;
  };
  const Case cases[] = {{3331, sid::rdmFuncSelectCover, sid::rdmCoverInputTray},
                        {3491, sid::rdmFuncSelectBack, sid::rdmBackCoverInputTray},
                        {3332, sid::rdmFuncSelectMark, sid::rdmMPInputTray},
                        {3570, sid::rdmFuncSelectReverseCover, sid::rdmReverseCoverInputTray}};
  for (const Case& k : cases) {
    for (const bool accept : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.tick << (accept ? " OK" : " Cancel"));
      const uint64_t tray = StgGetValue(ctx_, k.tray, nullptr);
      bool seen = false, opened = false;
      uint64_t on = 9, trayAfter = 0;
      EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
        if (id != 1002) return;
        seen = true;
        kvp::ui::ScriptReset();
        kvp::ui::ScriptCall([&] { opened = true; });
        if (accept) kvp::ui::ScriptPressOk(); else kvp::ui::ScriptPressCancel();
        SendMessageW(GetDlgItem(page, k.tick), BM_CLICK, 0, 0);
        kvp::ui::ScriptReset();
        kvp::ui::RunUntilIdle();
        on = StgGetValue(ctx_, k.setting, nullptr);
        trayAfter = StgGetValue(ctx_, k.tray, nullptr);
        EXPECT_EQ(IsDlgButtonChecked(page, k.tick) == BST_CHECKED, accept) << "the tick shows the switch";
      });
      EXPECT_TRUE(seen && opened);
      EXPECT_EQ(on, accept ? 1u : 0u);
      if (accept) {
        EXPECT_FALSE(CtlIsTrayOptionMissing(ctx_, StgGetOptionValue(ctx_, k.tray, nullptr))) << "a tray the printer has";
      } else {
        EXPECT_EQ(trayAfter, tray) << "the tray as before";
      }
    }
  }
}

// The header and footer text is typed in the dialog the margins dialog's text switch opens: a text the code
// page cannot hold is refused in words at OK, with the dialog still open and the text as typed; cancelled
// then, the switch goes back off and the stored text stays. A text it holds is taken, the switch on. On the
// printer of the offers data, which offers the header and footer, on a machine of code page 1252.
TEST_F(SenseLintLive, AHeaderTextTheCodePageCannotHoldIsRefused) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Case {
    const char16_t* typed;
    bool taken;
  };
  for (const Case& k : {Case{u"\u65e5\u672c", false}, Case{u"Draft", true}}) {
    SCOPED_TRACE(kvp::ToUtf8(k.typed));
    DlgPrepareUi(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmFuncSelectMargin, 1);
    StgSetValue(ctx_, sid::rdmHFFuncSelectString, 0);
    StgSetString(ctx_, StgFindItem(ctx_, sid::rdmHFString), u"Kept");
    bool asked = false, refusedOpen = false, seen = false;
    std::string told, shown;
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    kvp::ui::ScriptCall([&] {
      HWND margins = GetActiveWindow();
      kvp::ui::ScriptReset();
      kvp::ui::ScriptCall([&] {
        HWND text = GetActiveWindow();
        asked = GetDlgItem(text, 3429) != nullptr;
        SetDlgItemTextW(text, 3429, k.typed);
        SendMessageW(text, WM_COMMAND, MAKEWPARAM(3429, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(text, 3429)));
        kvp::ui::ScriptAnswer(IDOK);
        SendMessageW(text, WM_COMMAND, IDOK, 0);
        for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) told += kvp::ToUtf8(m.text);
        refusedOpen = IsWindow(text) && IsWindowVisible(text);
        WCHAR now[64] = {};
        if (refusedOpen) GetDlgItemTextW(text, 3429, now, 64);
        shown = kvp::ToUtf8(kvp::WView(now));
        if (refusedOpen) kvp::ui::ScriptPressCancel();
      });
      SendMessageW(GetDlgItem(margins, 3416), BM_CLICK, 0, 0);
      kvp::ui::RunUntilIdle();
      seen = true;
      EXPECT_EQ(IsDlgButtonChecked(margins, 3416) == BST_CHECKED, k.taken) << "the tick shows the switch";
      kvp::ui::ScriptPressOk();
    });
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, 1024, nullptr);
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    ASSERT_TRUE(seen && asked);
    WCHAR stored[64] = {};
    StgGetString(ctx_, StgFindItem(ctx_, sid::rdmHFString), stored);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmHFFuncSelectString, nullptr), k.taken ? 1u : 0u);
    EXPECT_EQ(kvp::ToUtf8(kvp::WView(stored)), k.taken ? "Draft" : "Kept");
    EXPECT_EQ(refusedOpen, !k.taken) << "the dialog stays open when it refuses";
    if (!k.taken) {
      EXPECT_EQ(shown, kvp::ToUtf8(k.typed)) << "the text as typed";
      EXPECT_NE(told.find("code page cannot print"), std::string::npos) << told;
    }
  }
}

// The basic page's right column closes up around the rows the model hides (the cover and mark paper
// switches, the zoom percentage): the copies stand right below the zoom type, the left column's fields
// beside them leaving a gap between the columns.
TEST_F(SenseLintLive, TheBasicPageClosesUpItsRightColumn) {
  bool seen = false;
  EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
    if (id != 1002) return;
    seen = true;
    RECT type{}, copies{}, unit{0, 0, 0, 15};
    GetWindowRect(GetDlgItem(page, 3330), &type);
    GetWindowRect(GetDlgItem(page, 3333), &copies);
    MapDialogRect(page, &unit);
    EXPECT_LT(copies.top - type.bottom, unit.bottom) << "more than a row between the zoom type and the copies";
  });
  EXPECT_TRUE(seen);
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

// The margins dialog shows the header and footer size the printer starts with, not 0 points. The model
// does not offer the dialog (it sends no header or footer): the printer of the offers data does.
TEST_F(SenseLintLive, MarginsDialogShowsTheHeaderSizeDefault) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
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
// is not shown as an empty box. On the printer of the offers data, which offers the dialog.
TEST_F(SenseLintLive, MarginsDialogShowsEachMarginInTheDisplayUnit) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  DlgPrepareUi(ctx_, nullptr);
  struct Field {
    WORD control, setting;
    DWORD dots;
    const char* shown;
  };
  const Field fields[] = {{2352, sid::rdmShiftMarginX, 1200, "25.4"},
                          {2355, sid::rdmShiftMarginY, 1800, "38.1"},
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

// A picture that this printer's data gives nothing to draw is not left as an empty frame: the copy guard's
// pattern samples, on the printer of the offers data (the model has no copy guard). (Neither printer offers
// the density dialog, whose toner saving is one switch, and the colour balance sample's page is not offered
// on the monochrome model at all.)
TEST_F(SenseLintLive, PicturesWithNothingToDrawAreNotShown) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  struct Case {
    WORD dialog, picture;
  };
  for (const Case& k : {Case{4017, 2931}, Case{4017, 2943}}) {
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

// The checks that need no setting behind a control fire on a window holding one fault of each kind, and
// stay quiet beside it on what is sound: a radio group with nothing chosen, radio buttons side by side
// (each a group of its own) with nothing chosen, a static whose text does not fit, rows of an edit with no
// bar to reach them, a Latin word in a Japanese dialog, also in a field the driver filled, a field enabled
// while the tick it is named after is off; not a lone radio button, a side-by-side pair with one chosen, a
// scrolling edit, a size in inches, a font's name, a password, or a field of a tick that is on or greyed with
// its tick off.
TEST_F(SenseLintLive, FixtureFiresTheChecksOfWhatIsShown) {
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  auto make = [dialog](const char16_t* cls, DWORD style, int id, int x, int y, int w, int h, const char16_t* text) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                             reinterpret_cast<HMENU>(ULONG_PTR(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    return c;
  };
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 101, 10, 10, 80, 16, u"\u7e26");
  make(u"BUTTON", BS_AUTORADIOBUTTON, 102, 100, 10, 80, 16, u"\u6a2a");
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 103, 10, 30, 80, 16, u"\u305d\u306e\u4ed6");  // alone
  make(u"STATIC", SS_LEFT | WS_GROUP, 104, 10, 50, 30, 14, u"\u3068\u3058\u3057\u308d\u306e\u5e45\u3068\u4f4d\u7f6e\u3068\u5411\u304d");
  std::u16string lines;
  for (int i = 0; i < 20; ++i) lines += u"\u884c\r\n";
  make(u"EDIT", ES_MULTILINE | ES_READONLY, 105, 10, 70, 200, 40, lines.c_str());
  make(u"EDIT", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 106, 220, 70, 200, 40, lines.c_str());
  make(u"STATIC", SS_LEFT, 107, 10, 120, 300, 14, u"CONFIDENTIAL");
  make(u"STATIC", SS_LEFT, 108, 10, 140, 300, 14, u"\u30ec\u30bf\u30fc (8.5 x 11 in)");
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 110, 10, 180, 80, 16, u"\u30aa\u30f3");
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 111, 100, 180, 80, 16, u"\u30aa\u30d5");
  make(u"STATIC", SS_LEFT, 109, 10, 160, 300, 14, u"DejaVu Sans");
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 113, 10, 220, 80, 16, u"\u8868");
  CheckDlgButton(dialog, 113, BST_CHECKED);
  make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 114, 100, 220, 80, 16, u"\u88cf");
  make(u"EDIT", ES_AUTOHSCROLL, 115, 10, 260, 200, 14, u"Standard");  // a name the driver put there
  make(u"EDIT", ES_AUTOHSCROLL | ES_PASSWORD, 116, 10, 280, 200, 14, u"secret");
  // Fields named after a tick: enabled with the tick off (a finding), with it on, and greyed with it off.
  struct Switched {
    int tick;
    const char16_t* name;
    bool on, enabled;
  };
  const Switched switched[] = {{117, u"\u3068\u3058\u3057\u308d", false, true},
                               {120, u"\u8868\u9762", true, true},
                               {123, u"\u88cf\u9762", false, false}};
  int y = 300;
  for (const Switched& k : switched) {
    make(u"BUTTON", BS_AUTOCHECKBOX, k.tick, 300, y, 120, 16, k.name);
    CheckDlgButton(dialog, k.tick, k.on ? BST_CHECKED : BST_UNCHECKED);
    make(u"STATIC", SS_LEFT, k.tick + 1, 430, y, 120, 16, (std::u16string(k.name) + u"(mm)\uff1a").c_str());
    EnableWindow(make(u"EDIT", ES_AUTOHSCROLL, k.tick + 2, 550, y, 40, 14, u"0.0"), k.enabled ? TRUE : FALSE);
    y += 20;
  }
  uilint::SenseLint lint(ctx_, nullptr, true);
  lint.Walk(dialog, 9999, "jp 9999", kClosers);
  std::set<std::pair<int, char>> found;
  for (const uilint::Finding& f : lint.Findings()) found.insert({f.control, f.check});
  const std::set<std::pair<int, char>> expected = {{101, 'r'}, {104, 'o'}, {105, 'o'}, {107, 'e'},
                                                   {110, 'r'}, {115, 'e'}, {119, 'w'}};
  EXPECT_EQ(found, expected) << lint.Report();
  DestroyWindow(dialog);
}

// The layout checks fire on a dialog holding one fault of each kind and stay quiet on a sound one: a list of
// several rows that shows one at a time (a), OK and Cancel halfway up a column of fields (b) and a view that
// changes nothing closed with OK and Cancel (d); not a list that shows its rows, nor a button row below an
// editable field.
TEST_F(SenseLintLive, FixtureFiresTheLayoutChecks) {
  struct Case {
    bool faulty;
    std::set<std::pair<int, char>> expected;
  };
  for (const Case& k : {Case{true, {{201, 'a'}, {0, 'b'}, {0, 'd'}}}, Case{false, {}}}) {
    SCOPED_TRACE(k.faulty);
    HWND dialog = CreateWindowExW(0, u"STATIC", u"View", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    auto make = [dialog](const char16_t* cls, DWORD style, int id, int x, int y, int w, int h, const char16_t* text) {
      HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                               reinterpret_cast<HMENU>(ULONG_PTR(id)), nullptr, nullptr);
      EXPECT_NE(c, nullptr);
      return c;
    };
    HWND list = make(u"LISTBOX", LBS_NOTIFY | WS_VSCROLL, 201, 10, 10, 150, 100, u"");
    for (const char16_t* row : {u"one", u"two", u"three"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    const LRESULT rowHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    if (k.faulty) SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(90, 0));
    ASSERT_GT(rowHeight, 0);
    if (k.faulty) {
      make(u"BUTTON", BS_DEFPUSHBUTTON, IDOK, 200, 10, 80, 20, u"OK");
      make(u"BUTTON", BS_PUSHBUTTON, IDCANCEL, 290, 10, 80, 20, u"Cancel");
      make(u"EDIT", ES_READONLY, 202, 200, 40, 170, 16, u"read only");
    } else {
      make(u"EDIT", 0, 202, 200, 40, 170, 16, u"typed");
      make(u"BUTTON", BS_DEFPUSHBUTTON, IDOK, 200, 250, 80, 20, u"OK");
      make(u"BUTTON", BS_PUSHBUTTON, IDCANCEL, 290, 250, 80, 20, u"Cancel");
    }
    uilint::SenseLint lint(ctx_, nullptr);
    lint.Walk(dialog, 9999, "us 9999", kClosers);
    lint.ReadOnlyView(dialog, "us 9999", kClosers, [] { return std::string(); });
    std::set<std::pair<int, char>> found;
    for (const uilint::Finding& f : lint.Findings())
      if (f.check == 'a' || f.check == 'b' || f.check == 'd') found.insert({f.control == 0xFFFF ? 0 : f.control, f.check});
    EXPECT_EQ(found, k.expected) << lint.Report();
    DestroyWindow(dialog);
  }
}

// The walk of what a user opens follows the sheet's own roads: a page's button (the preset maintenance),
// a button that opens a nested sheet and its pages (the preset change), a tick whose rule action opens its
// dialog (collate) and a button of a dialog so opened (the file dialog of the maintenance's Load); a
// dialog offered that none of them opens (the password check, which only the job type dialog's OK opens
// with a password typed) is a finding, the others are not.
TEST_F(SenseLintLive, ReachWalkFollowsTheSheetsRoadsAndNamesWhatNothingOpens) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  DlgPrepareUi(ctx_, nullptr);
  uilint::ReachWalk walk(ctx_, kClosers);
  EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) { walk.Walk(page, WORD(id)); });
  kvp::ui::ScriptReset();
  kvp::ui::ResetWindows();
  const std::set<int>& reached = walk.Reached();
  for (int id : {1007, 1003, 1004, 1014, 4001}) EXPECT_TRUE(reached.count(id)) << id;
  EXPECT_FALSE(reached.count(4005));
  uilint::SenseLint lint(ctx_, CfgLoadResourceDll(ctx_));
  lint.Unreached("us", {1007, 1014, 4005}, reached);
  ASSERT_EQ(lint.Findings().size(), 1u) << lint.Report();
  EXPECT_EQ(lint.Findings()[0].dialog, "us 4005");
  EXPECT_EQ(lint.Findings()[0].check, 'u');
}

// The summary check fires on a static that names a setting under a summary's label with another value, and
// stays quiet beside it on the same value, on a list of values one a line that holds it (the values a lock
// allows) and on the label alone.
TEST_F(SenseLintLive, FixtureFiresTheSummaryCheck) {
  DlgPrepareUi(ctx_, nullptr);
  uilint::SenseLint lint(ctx_, CfgLoadResourceDll(ctx_));
  std::u16string summary;
  ASSERT_TRUE(LookInside(4032, [&](HWND dialog) {
    lint.Walk(dialog, 4032, "us 4032", kClosers);
    WCHAR text[4096] = {};
    GetDlgItemTextW(dialog, 3164, text, 4096);
    summary = kvp::WView(text);
  }));
  ASSERT_NE(summary.find(u"Paper source: Automatic"), std::u16string::npos) << kvp::ToUtf8(summary);
  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  struct Static {
    int id;
    const char16_t* text;
  };
  const Static statics[] = {{201, u"Paper source: Roll 1"},
                            {202, u"Paper source: Automatic"},
                            {203, u"Paper source:\r\nRoll 1\r\nAutomatic"},
                            {204, u"Paper source:"}};
  int y = 10;
  for (const Static& k : statics) {
    EXPECT_NE(CreateWindowExW(0, u"STATIC", k.text, WS_CHILD | WS_VISIBLE | SS_LEFT, 10, y, 400, 40, dialog,
                              reinterpret_cast<HMENU>(ULONG_PTR(k.id)), nullptr, nullptr),
              nullptr);
    y += 45;
  }
  lint.Walk(dialog, 9999, "us 9999", kClosers);
  lint.CompareSummaries();
  std::set<std::pair<int, char>> found;
  for (const uilint::Finding& f : lint.Findings())
    if (f.check == 's') found.insert({f.control, f.check});
  EXPECT_EQ(found, (std::set<std::pair<int, char>>{{201, 's'}})) << lint.Report();
  EXPECT_GT(lint.Compared().count(9999), 0u);
  DestroyWindow(dialog);
}


// A special page's tray that this printer lacks (the data's default names a tray of the family, which the
// setting keeps) is shown as the first tray the dialog lists, and OK stores that one: the cover and the
// mark paper dialogs.
TEST_F(SenseLintLive, SpecialPageTrayThePrinterLacksBecomesOneItHas) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  // The dialog, its tray combo and setting, and its two rows of that setting's tray.
  struct Case {
    WORD dialog, combo, setting, row, again;
  };
  for (const Case& k : {Case{1030, 2440, sid::rdmCoverInputTray, 2458, 2460}, Case{1031, 2443, sid::rdmMPInputTray, 2518, 2519}}) {
    SCOPED_TRACE(k.dialog);
    DlgPrepareUi(ctx_, nullptr);
    StgSetValue(ctx_, k.setting, 1);  // tray 1, not one of this printer's
    LRESULT chosen = -1;
    DWORD shown = 0;
    kvp::ui::ScriptReset();
    kvp::ui::ScriptCall([&] {
      HWND dialog = GetActiveWindow(), combo = GetDlgItem(dialog, k.combo);
      chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      if (chosen >= 0) shown = DWORD(SendMessageW(combo, CB_GETITEMDATA, WPARAM(chosen), 0));
      // The dialog's tray list names each tray once with what it holds; the rows of the chosen tray would
      // name it again.
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, k.row)));
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, k.again)));
      kvp::ui::ScriptPressOk();
    });
    kvp::ui::ScriptPressOk();
    DlgOpenSubDialog(ctx_, 4, k.dialog, nullptr);
    kvp::ui::ScriptReset();
    kvp::ui::ResetWindows();
    ASSERT_GE(chosen, 0) << "the tray list shows a tray";
    EXPECT_EQ(StgGetOptionValue(ctx_, k.setting, nullptr), shown) << "OK stores the tray shown";
    EXPECT_NE(StgGetValue(ctx_, k.setting, nullptr), 1u);
  }
}

// A setting that the printer's data describes as a switch shows its two states in the drop-down list that
// stands for it, and keeps the one picked: the preview of the utility page.
TEST_F(SenseLintLive, ASwitchInADropDownListOffersItsTwoStates) {
  UseOffersPrinter();
  if (HasFatalFailure()) return;
  bool seen = false;
  EachPage(DLG_SHEET_DOCUMENT, [&](int id, HWND page) {
    if (id != 4023) return;
    seen = true;
    HWND combo = GetDlgItem(page, 3461);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0) << "off, the data's default";
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(3461, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    kvp::ui::RunUntilIdle();
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPreviewPrint, nullptr), 1u);
  });
  EXPECT_TRUE(seen);
}
