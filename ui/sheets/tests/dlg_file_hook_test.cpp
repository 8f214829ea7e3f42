// The settings-file dialogs as a user drives them: the save, load and delete buttons, names completed or
// refused, several names at once, picture files checked by their header and the folder of the spool
// files stored empty when it is the default.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/settings_file.h"
#include "features/fm_modules.h"
#include "inst_registration.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/heap.h"
#include "kvplat/file.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/context.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/tests/sheets_fixture.h"
#include "kvtest/fixture_answers.h"
#include "kvtest/install_printer.h"

using uitest::SheetsTest;

namespace {

namespace fs = std::filesystem;
using W = std::u16string;

constexpr WORD kMark = sid::dmCopies;
constexpr int kNameEdit = 1152;

class FileHook : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    DlgPrepareUi(ctx_, nullptr);
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
    fs::create_directories(fs::path(host).parent_path());
    EXPECT_TRUE(kvtest::Made(CreateDirectoryW(u"C:\\sets", nullptr)));
    // The save dialogs start in the folder remembered for them.
    Ini(u"SaveFilePath", u"C:\\sets");
  }
  void Ini(const W& key, const W& value) {
    EXPECT_TRUE(CfgIniWriteString(CfgGetPrinterName(ctx_), key.c_str(), value.c_str(), CfgGetIniPath(ctx_)));
  }
  // Queues: the name typed over the edit's text, then the button.
  void Name(const W& text) {
    kvp::ui::ScriptCall([text] { SetDlgItemTextW(GetActiveWindow(), kNameEdit, text.c_str()); });
  }
  // The name typed, the button pressed and (with a message expected) its box answered OK; the dialog run.
  int Press(const W& name, WORD button, bool answered) {
    Name(name);
    kvp::ui::ScriptClick(button);
    if (answered) kvp::ui::ScriptAnswer(IDOK);
    return Run(4002);
  }
  // Runs the dialog with what is queued; a script that does not end it cancels it.
  int Run(WORD dialog) {
    kvp::ui::ScriptPressCancel();
    int r = DlgOpenSubDialog(ctx_, 4, dialog, nullptr);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    kvp::ui::ScriptReset();
    return r;
  }
  // The messages shown since the last call, as their resource texts.
  std::vector<W> Shown() {
    std::vector<W> out;
    for (const auto& m : kvp::ui::MessageBoxLog()) out.push_back(m.text);
    kvp::ui::ClearLogs();
    return out;
  }
  W Message(WORD id) { return Load(id, 1025); }
  std::string Host(const W& path) {
    std::string host;
    EXPECT_EQ(kvp::MapPath(path, host), 0u);
    return host;
  }
  bool Exists(const W& path) { return DlgFileExists(path.c_str()) != 0; }
  DWORD Mark() { return DWORD(StgGetValue(ctx_, kMark, nullptr)); }
  void WriteHost(const W& path, const std::string& bytes) {
    std::string host;
    ASSERT_EQ(kvp::MapPath(path, host), 0u);
    std::ofstream(host, std::ios::binary) << bytes;
  }
};

TEST_F(FileHook, SaveLoadAndDeleteButtons) {
  // Save: a name without extension gets the dialog's.
  StgSetValue(ctx_, kMark, 3);
  EXPECT_EQ(Press(u"mine", DLG_FILE_SAVE, false), 1);
  EXPECT_TRUE(Exists(u"C:\\sets\\mine.rst"));
  WCHAR restore[CFG_MAX_PATH] = {};
  CfgMakeDataFilePath(restore, CFG_MAX_PATH, CFG_RESTORE_FILE_NAME, ctx_);
  EXPECT_TRUE(Exists(restore)) << "the restore text goes with a save";
  EXPECT_TRUE(Shown().empty());

  // Load: the file's settings come back.
  StgSetValue(ctx_, kMark, 7);
  EXPECT_EQ(Press(u"mine.rst", DLG_FILE_LOAD, false), 1);
  EXPECT_EQ(Mark(), 3u);

  // Delete: a file in use as a preset is refused and stays; a free one is deleted after asking; a
  // missing one is named as such. (An entry left beyond a lowered count is a torn list's, still listed:
  // the entry goes with its key.)
  Ini(u"Count", u"1");
  Ini(u"PresetList0", u"C:\\sets\\mine.rst");
  Press(u"mine.rst", DLG_FILE_DELETE, true);
  EXPECT_EQ(Shown(), std::vector<W>{Message(375)});
  EXPECT_TRUE(Exists(u"C:\\sets\\mine.rst"));
  Ini(u"Count", u"0");
  EXPECT_TRUE(CfgIniWriteString(CfgGetPrinterName(ctx_), u"PresetList0", nullptr, CfgGetIniPath(ctx_)));
  Press(u"mine.rst", DLG_FILE_DELETE, true);
  EXPECT_EQ(Shown(), std::vector<W>{Message(10028)});
  EXPECT_FALSE(Exists(u"C:\\sets\\mine.rst"));
  Press(u"mine.rst", DLG_FILE_DELETE, true);
  EXPECT_EQ(Shown(), std::vector<W>{Message(10027)});
}

TEST_F(FileHook, SaveNamesAreCompletedReplacedOrRefused) {
  // Another extension: asked, then replaced by the dialog's.
  EXPECT_EQ(Press(u"C:\\sets\\other.txt", DLG_FILE_SAVE, true), 1);
  EXPECT_EQ(Shown(), std::vector<W>{Message(10025)});
  EXPECT_TRUE(Exists(u"C:\\sets\\other.rst"));
  EXPECT_FALSE(Exists(u"C:\\sets\\other.txt"));
  // A path of 258 characters is taken; one of 259 is refused, told as a name too long (not as a preset
  // that cannot be changed), and nothing is written.
  const W folder = u"C:\\sets\\";
  const W fits = folder + W(258 - folder.size() - 4, u'f') + u".rst";
  const W beyond = folder + W(259 - folder.size() - 4, u'g') + u".rst";
  ASSERT_EQ(fits.size(), 258u);
  Press(beyond, DLG_FILE_SAVE, true);
  WCHAR* tooLong = nullptr;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 ERROR_FILENAME_EXCED_RANGE, 0, reinterpret_cast<LPWSTR>(&tooLong), 0, nullptr);
  ASSERT_NE(tooLong, nullptr);
  EXPECT_EQ(Shown(), std::vector<W>{W(tooLong)});
  LocalFree(tooLong);
  EXPECT_FALSE(Exists(beyond));
  Press(fits, DLG_FILE_SAVE, false);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(Exists(fits)) << "the longest name taken is written too";
  EXPECT_EQ(W(FmLastFileDialogPath(ctx_)), fits) << "taken by the dialog";
}

// A question the user did not answer OK (Cancel, or a box that could not be answered at all) leaves the
// file as it was: the save over an existing file, its extension's replacement and a delete.
TEST_F(FileHook, OnlyAnOkToTheQuestionReplacesOrDeletesAFile) {
  StgSetValue(ctx_, kMark, 3);
  ASSERT_EQ(Press(u"mine", DLG_FILE_SAVE, false), 1);
  std::string before;
  {
    std::ifstream in(Host(u"C:\\sets\\mine.rst"), std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(before.empty());
  StgSetValue(ctx_, kMark, 7);
  const struct {
    const char16_t* name;
    WORD button;
    int answer;  // IDCANCEL, or a button the box has not, which the box cannot take
  } cases[] = {{u"mine.rst", DLG_FILE_SAVE, IDCANCEL}, {u"mine.rst", DLG_FILE_SAVE, IDNO},
               {u"mine.rst", DLG_FILE_DELETE, IDCANCEL}, {u"mine.rst", DLG_FILE_DELETE, IDNO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " answered " << c.answer);
    Name(c.name);
    kvp::ui::ScriptClick(c.button);
    kvp::ui::ScriptAnswer(c.answer);
    kvp::ui::ScriptPressCancel();
    DlgOpenSubDialog(ctx_, 4, 4002, nullptr);
    kvp::ui::ScriptReset();
    std::ifstream in(Host(u"C:\\sets\\mine.rst"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    Shown();
  }
}

// A new settings file saved while the disk fills (every write from the n-th on fails, for each n until
// the save goes through), from the save button of the settings file dialog and from its OK, which saves:
// each failed save is told in the system's words and does not end as accepted, and leaves neither the
// file, nor a part of it, nor a copy beside it; the save that goes through leaves the file whole.
TEST_F(FileHook, ASaveOnAFullDiskSaysWhyAndLeavesNoFile) {
  const W path = u"C:\\sets\\full.rst";
  ASSERT_EQ(Press(path, DLG_FILE_SAVE, false), 1);
  const auto whole = fs::file_size(Host(path));
  auto system = [](DWORD code) {
    WCHAR* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    W out = text ? W(text) : W();
    LocalFree(text);
    return out;
  };
  const std::vector<W> told[] = {{system(ERROR_DISK_FULL)}, {system(ERROR_WRITE_FAULT)}};
  const struct {
    WORD dialog;
    bool button;  // the save button, else OK
  } dialogs[] = {{4002, true}, {4002, false}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(testing::Message() << d.dialog << (d.button ? ", save button" : ", OK"));
    int failures = 0;
    bool saved = false;
    for (unsigned n = 1; n < (1u << 20) && !saved; n *= 2) {
      SCOPED_TRACE(n);
      EXPECT_TRUE(kvtest::Gone(DeleteFileW(path.c_str())));
      Shown();
      Name(path);
      kvp::ui::ScriptCall([n] { kvp::test::FailWritesFrom(n); });
      if (d.button) kvp::ui::ScriptClick(DLG_FILE_SAVE);
      else kvp::ui::ScriptPressOk();
      kvp::ui::ScriptCall([] { kvp::test::FailWriteAt(0); });
      kvp::ui::ScriptAnswer(IDOK);  // the failure's message
      ctx_->work->dialogAccepted = 1;
      const int r = DlgOpenSubDialog(ctx_, 4, d.dialog, nullptr);
      kvp::test::FailWriteAt(0);
      kvp::ui::ScriptReset();
      std::vector<W> left;
      for (auto& e : fs::directory_iterator(Host(u"C:\\sets")))
        if (e.path().filename().string().find("full") != std::string::npos) left.push_back(kvp::FromUtf8(e.path().filename().string()));
      if (r == 1) {
        saved = true;
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(left, std::vector<W>{u"full.rst"});
        EXPECT_EQ(fs::file_size(Host(path)), whole);
        continue;
      }
      ++failures;
      const std::vector<W> shown = Shown();
      EXPECT_TRUE(shown == told[0] || shown == told[1]) << (shown.empty() ? "no message" : kvp::ToUtf8(shown[0]));
      EXPECT_EQ(ctx_->work->dialogAccepted, 0u);
      EXPECT_TRUE(left.empty()) << kvp::ToUtf8(left[0]);
    }
    EXPECT_TRUE(saved);
    EXPECT_GT(failures, 0);
  }
}

TEST_F(FileHook, SeveralNamesBeyondThePresetListLoadNothing) {
  Ini(u"Count", u"14");
  StgSetValue(ctx_, kMark, 4);
  Name(u"a.rst b.rst c.rst");
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptAnswer(IDOK);
  Run(4001);
  EXPECT_EQ(Shown(), std::vector<W>{Message(10049)});
  EXPECT_EQ(Mark(), 4u);
  EXPECT_EQ(W(FmLastFileDialogPath(ctx_)), u"");
}

// Settings files whose names hold blanks open whole: one typed as it is, quoted or as a full path in the
// open dialog, and several at once in the maintenance dialog's load, where quotes keep a name's blanks
// and each file becomes one entry.
TEST_F(FileHook, NamesWithBlanksOpenWhole) {
  StgSetValue(ctx_, kMark, 5);
  // Presets of this printer (a printer not named as its driver): its own section, which the open
  // dialog's trials of several files read.
  for (const char16_t* name : {u"my plan.rst", u"plan b.rst", u"plain.rst"})
    ASSERT_EQ(CfgWriteSettingsFile(ctx_->printer, (W(u"C:\\sets\\") + name).c_str(), CFG_TRANSFER_PRESET, ctx_), 1)
        << kvp::ToUtf8(name);
  StgSetValue(ctx_, kMark, 2);
  Ini(u"OpenFilePath", u"C:\\sets");
  const std::pair<const char16_t*, const char16_t*> opened[] = {
      {u"my plan.rst", u"C:\\sets\\my plan.rst"},
      {u"\"plan b.rst\"", u"C:\\sets\\plan b.rst"},
      {u"C:\\sets\\plain.rst", u"C:\\sets\\plain.rst"}};
  for (auto [typed, path] : opened) {
    SCOPED_TRACE(kvp::ToUtf8(typed));
    Name(typed);
    kvp::ui::ScriptPressOk();
    EXPECT_EQ(Run(4001), IDOK);
    EXPECT_EQ(Shown(), std::vector<W>{});
    EXPECT_EQ(W(FmLastFileDialogPath(ctx_)), path);
  }
  Ini(u"Count", u"1");
  Ini(u"PresetList0", u"C:\\sets\\my plan.rst");
  kvp::ui::ScriptClick(2142);
  Name(u"\"plan b.rst\" plain.rst");
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptPressOk();
  DlgOpenSubDialog(ctx_, 4, 1007, nullptr);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  EXPECT_EQ(Shown(), std::vector<W>{});
  EXPECT_EQ(Mark(), 2u) << "the files were tried, not loaded";
  ASSERT_EQ(CfgGetPresetCount(ctx_), 3);
  std::vector<W> entries;
  for (const char16_t* key : {u"PresetList1", u"PresetList2"}) {
    WCHAR entry[CFG_MAX_PATH] = {};
    CfgIniGetString(CfgGetPrinterName(ctx_), key, u"", entry, CFG_MAX_PATH, CfgGetIniPath(ctx_));
    entries.emplace_back(entry);
  }
  EXPECT_EQ(entries, (std::vector<W>{u"C:\\sets\\plan b.rst", u"C:\\sets\\plain.rst"}));
}

TEST_F(FileHook, PictureFilesNeedTheFortyByteHeader) {
  std::string info(18, '\0'), core(18, '\0');
  info[0] = core[0] = 'B';
  info[1] = core[1] = 'M';
  info[14] = 40;
  core[14] = 12;
  WriteHost(u"C:\\sets\\info.bmp", info + std::string(40, '\0'));
  WriteHost(u"C:\\sets\\core.bmp", core + std::string(40, '\0'));
  Name(u"C:\\sets\\core.bmp");
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptAnswer(IDOK);
  Name(u"C:\\sets\\info.bmp");
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(Run(4003), 1);
  EXPECT_EQ(Shown(), std::vector<W>{Message(10043)});
  EXPECT_EQ(W(FmLastFileDialogPath(ctx_)), u"C:\\sets\\info.bmp");
}

TEST_F(FileHook, SpoolFolderStoredEmptyWhenItIsTheDefault) {
  // The model offers no folder for intermediate files, which nothing reads: a printer of the model's data
  // without the node that leaves the dialog out offers it.
  std::ifstream model(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", std::ios::binary);
  std::string data{std::istreambuf_iterator<char>(model), std::istreambuf_iterator<char>()};
  const size_t from = data.find("*OpenUI *QDV_IDD_DIALOG_CREATE_MIDFILES:");
  const size_t to = data.find("}\n", from);
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
  data.erase(from, to + 2 - from);
  const W dataPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvspool.dat";
  kvtest::WriteMachineFile(dataPath, data);
  UsePrinter(kvtest::InstallPrinter(u"Spool folder plotter", kvsetup::kModelDriverName, dataPath));
  if (HasFatalFailure()) return;
  WCHAR windows[MAX_PATH] = {};
  ASSERT_GT(DlgWindowsDirectory(windows, MAX_PATH), 0);
  const W temp = W(windows) + u"\\temp";
  EXPECT_TRUE(kvtest::Made(CreateDirectoryW(temp.c_str(), nullptr)));
  auto printerData = [&] {
    WCHAR value[1025] = {u'?'};
    return CfgGetPrinterDataValue(ctx_->printer, value, sizeof value, u"SpoolDirectory") ? W(value) : W(u"<none>");
  };
  auto registry = [&] {
    WCHAR value[1025] = {u'?'};
    return InstReadDriverRegistryValue(u"SpoolDirectory", value, sizeof value) ? W(value) : W(u"<none>");
  };
  struct Case {
    const char* what;
    bool allUsers;
    W typed;  // empty: the default-folder button
    W stored;
  } cases[] = {
      {"default, this printer", false, u"", u""},
      {"another folder, this printer", false, u"C:\\sets", u"c:\\sets"},  // as the folder list spells it
      {"default, every user", true, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder in the machine-wide value ticks "every user" when the dialog opens.
    EXPECT_TRUE(CfgSetPrinterDataTyped(ctx_->printer, u"X", 4, REG_SZ, u"SpoolDirectory"));
    const W machine = c.allUsers ? W(u"C:\\sets") : W();
    EXPECT_TRUE(
        InstWriteDriverRegistryValue(u"SpoolDirectory", machine.c_str(), DWORD((machine.size() + 1) * sizeof(WCHAR))));
    if (c.typed.empty()) {
      kvp::ui::ScriptClick(2887);
    } else {
      Name(c.typed);
      kvp::ui::ScriptPressOk();
    }
    kvp::ui::ScriptPressOk();  // in the chosen folder: OK takes it
    Run(4015);
    EXPECT_EQ(c.allUsers ? registry() : printerData(), c.stored);
  }
}

}  // namespace

// The road a user takes to load presets: the page opens the preset maintenance dialog, its load button
// the open dialog, whose OK tries the file first. Each level cancelled gives back its own changes only.
TEST_F(FileHook, TheLoadRoadCancelledAtEachLevelRestoresThatLevelOnly) {
  WriteHost(u"C:\\sets\\bad.rst", "not a settings file");
  StgSetValue(ctx_, kMark, 1);
  const DWORD depth = ctx_->work->undoDepth;
  std::vector<DWORD> seen;
  kvp::ui::ScriptCall([&] { StgSetValue(ctx_, kMark, 7); });  // in the maintenance dialog
  kvp::ui::ScriptClick(2142);                                  // its load button opens the open dialog
  kvp::ui::ScriptCall([&] {
    StgSetValue(ctx_, kMark, 9);
    SetDlgItemTextW(GetActiveWindow(), kNameEdit, u"C:\\sets\\bad.rst");
  });
  kvp::ui::ScriptPressOk();     // the trial load refuses the file
  kvp::ui::ScriptAnswer(IDOK);  // its message
  kvp::ui::ScriptCall([&] { seen.push_back(Mark()); });
  kvp::ui::ScriptPressCancel();  // the open dialog
  kvp::ui::ScriptCall([&] { seen.push_back(Mark()); });
  kvp::ui::ScriptPressCancel();  // the maintenance dialog
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1007, nullptr), IDCANCEL);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  EXPECT_EQ(seen, (std::vector<DWORD>{9, 7})) << "the refused file changed nothing; the open dialog's change went";
  EXPECT_EQ(Mark(), 1u);
  // A file of no settings is told as damaged, not as another printer's.
  W damaged = Message(10109);
  damaged.replace(damaged.find(u"%s"), 2, u"C:\\sets\\bad.rst");
  EXPECT_EQ(Shown(), std::vector<W>{damaged});
  EXPECT_EQ(ctx_->work->undoDepth, depth);
}

// Browse... of the image stamp and of the overlay: the platform's file dialog, the chosen file in the
// dialog's file field; Cancel leaves the field as it was.
TEST_F(FileHook, BrowsePutsTheChosenFileIntoTheField) {
  std::string bmp(18, '\0');
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40;
  WriteHost(u"C:\\sets\\logo.bmp", bmp + std::string(40, '\0'));
  WriteHost(u"C:\\sets\\form.rpo", "overlay");
  struct Case {
    WORD dialog, browse, field;
    const char16_t* file;
  };
  for (const Case& c : {Case{1023, 3302, 2341, u"C:\\sets\\logo.bmp"}, Case{1037, 3303, 2586, u"C:\\sets\\form.rpo"}}) {
    SCOPED_TRACE(c.dialog);
    W afterCancel, afterOk;
    auto field = [&c] {
      WCHAR text[MAX_PATH] = {};
      GetDlgItemTextW(GetActiveWindow(), c.field, text, MAX_PATH);
      return W(text);
    };
    kvp::ui::ScriptCall([&c] { SetDlgItemTextW(GetActiveWindow(), c.field, u"kept"); });
    kvp::ui::ScriptClick(c.browse);
    kvp::ui::ScriptPressCancel();  // the file dialog
    kvp::ui::ScriptCall([&, field] { afterCancel = field(); });
    kvp::ui::ScriptClick(c.browse);
    Name(c.file);
    kvp::ui::ScriptPressOk();  // the file dialog
    kvp::ui::ScriptCall([&, field] { afterOk = field(); });
    Run(c.dialog);
    EXPECT_EQ(afterCancel, u"kept");
    EXPECT_EQ(afterOk, c.file);
  }
}

namespace {

// The settings-file roads across printers: a file saved on one printer deleted or listed as a preset on
// another, each printer with a context of its own as its dialogs open one.
class FilesAcrossPrinters : public FileHook {
 protected:
  void TearDown() override {
    kvp::test::AtPoint("settings file read", nullptr);
    for (SETTING_CONTEXT* c : others_) StgReleaseContext(c, STG_RELEASE_FREE);
    for (HANDLE h : printers_) ClosePrinter(h);
    FileHook::TearDown();
  }
  // A context of another printer, as its dialogs open one.
  SETTING_CONTEXT* Other(HANDLE printer) {
    EXPECT_NE(printer, nullptr);
    if (!printer) return nullptr;
    printers_.push_back(printer);
    SETTING_CONTEXT* c = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    others_.push_back(c);
    StgSetValue(c, sid::rdmLanguageID, 1);
    DlgPrepareUi(c, nullptr);
    return c;
  }
  // A printer of the offers data file, a driver of its own.
  SETTING_CONTEXT* OffersPrinter() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const W path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvoffers.dat";
    kvtest::WriteMachineFile(path, data);
    return Other(kvtest::InstallPrinter(u"Offers plotter", u"Offers driver", path));
  }
  // The settings file dialog on `c`: the name typed, the button pressed, its question answered OK.
  int PressOn(SETTING_CONTEXT* c, const W& name, WORD button, bool answered) {
    Name(name);
    kvp::ui::ScriptClick(button);
    if (answered) kvp::ui::ScriptAnswer(IDOK);
    kvp::ui::ScriptPressCancel();
    const int r = DlgOpenSubDialog(c, 4, 4002, nullptr);
    kvp::ui::ScriptReset();
    return r;
  }
  std::string Bytes(const W& path) {
    std::ifstream in(Host(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  W MessageOn(SETTING_CONTEXT* c, WORD id) {
    WCHAR text[1025] = {};
    CfgLoadString(c, id, text, 1025, 1);
    return text;
  }
  W Preset(int n, const char16_t* part = u"") {
    WCHAR value[CFG_MAX_PATH] = {};
    CfgIniGetString(CfgGetPrinterName(ctx_), (u"PresetList" + kvp::FromUtf8(std::to_string(n)) + part).c_str(), u"",
                    value, CFG_MAX_PATH, CfgGetIniPath(ctx_));
    return value;
  }
  // The maintenance dialog's load of `path` as a preset of this printer (not named as its driver), its list
  // holding entry 0 first; `meanwhile` runs as the open dialog shows. Every message box is answered OK.
  void LoadAsPreset(const W& path, const std::function<void()>& meanwhile = {}) {
    ASSERT_EQ(CfgWriteSettingsFile(ctx_->printer, u"C:\\sets\\base.rst", CFG_TRANSFER_PRESET, ctx_), 1);
    Ini(u"Count", u"1");
    Ini(u"PresetList0", u"C:\\sets\\base.rst");
    Ini(u"OpenFilePath", u"C:\\sets");
    Shown();
    kvp::ui::ScriptClick(2142);
    Name(path);
    if (meanwhile) kvp::ui::ScriptCall(meanwhile);
    kvp::ui::ScriptPressOk();
    // OK answers the box the listing shows, if any, and closes the maintenance dialog; without a box the
    // second OK is left over.
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptPressOk();
    DlgOpenSubDialog(ctx_, 4, 1007, nullptr);
    kvp::ui::ScriptReset();
  }
  std::vector<SETTING_CONTEXT*> others_;
  std::vector<HANDLE> printers_;
};

// A settings file saved on a printer of other driver data, which this printer cannot load, is deleted
// from this printer's file dialog as from its own, and the other way round: a delete asks nothing of the
// file's settings, only whether an entry names it.
TEST_F(FilesAcrossPrinters, AFileOfOtherDriverDataIsDeletedFromEitherPrinter) {
  SETTING_CONTEXT* offers = OffersPrinter();
  ASSERT_NE(offers, nullptr);
  const struct {
    const char* what;
    SETTING_CONTEXT* saver;
    SETTING_CONTEXT* deleter;
  } rows[] = {{"saved on the offers printer, deleted on the model's", offers, ctx_},
              {"saved on the model's printer, deleted on the offers printer", ctx_, offers}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const W path = u"C:\\sets\\other.rst";
    ASSERT_EQ(PressOn(row.saver, path, DLG_FILE_SAVE, false), 1);
    ASSERT_TRUE(Exists(path));
    Shown();
    EXPECT_EQ(PressOn(row.deleter, path, DLG_FILE_DELETE, true), 1);
    EXPECT_EQ(Shown(), std::vector<W>{MessageOn(row.deleter, 10028)}) << "asked, and nothing else said";
    EXPECT_FALSE(Exists(path));
  }
}

// A file listed as a preset of this printer while the model's printer deletes it, the delete falling
// between the load's read of the file and its write of this printer's section: the file stays gone (no
// section of this printer written into a file made anew), no preset names it, and the load says why.
TEST_F(FilesAcrossPrinters, AFileDeletedWhileItIsListedAsAPresetStaysGone) {
  SETTING_CONTEXT* model = Other(kvtest::InstallModelPrinter(kvsetup::kModelDriverName));
  ASSERT_NE(model, nullptr);
  const W path = u"C:\\sets\\x.rst";
  ASSERT_EQ(PressOn(model, path, DLG_FILE_SAVE, false), 1);
  int deleted = -2;
  kvp::test::AtPoint("settings file read", [&] { deleted = DlgDeleteSettingsFile(model, path.c_str()); });
  LoadAsPreset(path);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(Exists(path)) << "made anew: " << Bytes(path).substr(0, 40);
  EXPECT_EQ(CfgGetPresetCount(ctx_), 1);
  EXPECT_EQ(Preset(1), u"");
  WCHAR* gone = nullptr;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                 ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&gone), 0, nullptr);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(Shown(), std::vector<W>{W(gone)});
  LocalFree(gone);
}

// The maintenance dialog's load of one settings file as a preset of this printer writes this printer's
// section into the file only where a preset load needs it (the file saved whole, its settings in the
// driver's section), and only when the file becomes the preset: a file holding this printer's section, or
// one the list could not take, is left byte for byte as it was.
TEST_F(FilesAcrossPrinters, ALoadAsAPresetWritesIntoTheFileOnlyWhereThePresetNeedsIt) {
  const struct {
    const char* what;
    bool whole;      // saved whole in the settings file dialog (else as this printer's preset)
    bool fillList;   // another program fills the list while the open dialog shows
    bool written;    // the file gets this printer's section
    int presets;     // the list's count afterwards
  } rows[] = {
      {"a file saved whole becomes a preset of its own section", true, false, true, 2},
      {"a file holding this printer's section is only read", false, false, false, 2},
      {"a file the full list could not take is left as it was", true, true, false, 16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const W path = u"C:\\sets\\mine.rst";
    kvtest::Gone(DeleteFileW(path.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(CfgGetPrinterName(ctx_), nullptr, nullptr, CfgGetIniPath(ctx_)));
    StgSetValue(ctx_, sid::rdmFuncSelectScale, 1);
    StgSetValue(ctx_, sid::rdmScaleH, 123);
    if (row.whole) ASSERT_EQ(PressOn(ctx_, path, DLG_FILE_SAVE, false), 1);
    else ASSERT_EQ(CfgWriteSettingsFile(ctx_->printer, path.c_str(), CFG_TRANSFER_PRESET, ctx_), 1);
    const std::string before = Bytes(path);
    StgSetValue(ctx_, sid::rdmScaleH, 100);
    LoadAsPreset(path, [&] {
      if (!row.fillList) return;
      Ini(u"Count", u"16");
      for (int n = 1; n < 16; ++n) {
        const W key = u"PresetList" + kvp::FromUtf8(std::to_string(n));
        Ini(key, u"C:\\sets\\base.rst");
        Ini(key + u"Name", u"Filled " + kvp::FromUtf8(std::to_string(n)));
      }
    });
    const std::string after = Bytes(path);
    EXPECT_EQ(CfgGetPresetCount(ctx_), row.presets);
    if (!row.written) {
      EXPECT_TRUE(after == before) << "the file was rewritten: " << before.size() << " bytes before, " << after.size()
                                   << " after";
      continue;
    }
    EXPECT_NE(after.find("[UI plotter]"), std::string::npos) << after;
    EXPECT_EQ(Preset(1), path);
    // The preset loads the file's settings.
    FmSelectPreset(ctx_, 1);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmScaleH, nullptr), 123u);
  }
}

}  // namespace
