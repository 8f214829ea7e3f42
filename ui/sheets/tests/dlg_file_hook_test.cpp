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
  for (const char16_t* name : {u"my plan.rst", u"plan b.rst", u"plain.rst"})
    ASSERT_EQ(Press(name, DLG_FILE_SAVE, false), 1) << kvp::ToUtf8(name);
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
