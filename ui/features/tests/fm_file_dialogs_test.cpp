// The file dialogs' kinds: filters, remembered-folder keys, the extension match and the folder a chosen
// path leaves behind.
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "features/fm_modules.h"
#include "inst_registration.h"
#include "kvplat/filedialog.h"
#include "settings/access.h"
#include "settings/context.h"
#include "kvplat/controls.h"
#include "settings/item_records.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

// Only id and kind are filled in. Everything else is zero, the window included, so a test about a
// control inside the dialog must set the window itself. The id matters when kind is 0, because the
// tests then expect the answer to follow the id.
DIALOG_DESC Dialog(WORD kind, WORD id = 4001) {
  DIALOG_DESC d{};
  d.id = id;
  d.kind = kind;
  return d;
}

// Adds two things to the sheet fixture: the INI's folder on the host, and a reader that looks into
// the INI without going through the functions under test.
class FmFileDialogs : public SheetsTest {
 protected:
  void SetUp() override {
    // The base class goes first because the lines below already use ctx_.
    SheetsTest::SetUp();
    // The driver INI's folder, where the remembered folders are written.
    std::string host;
    // The INI path is in the driver's own form and must be mapped to a host path before
    // std::filesystem can create its parent. MapPath answers 0 on success.
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  }
  // Reads the key from the section named after the printer. A missing key gives an empty string,
  // so "nothing stored" can be compared like a value.
  std::u16string Remembered(const WCHAR* key) {
    WCHAR buf[FM_FOLDER_CHARS] = {};
    CfgIniGetString(CfgGetPrinterName(ctx_), key, u"", buf, FM_FOLDER_CHARS, CfgGetIniPath(ctx_));
    return buf;
  }
};

// Kind bits decide first: 0x4400 holds both 0x4000 and 0x400 and must answer as 0x4000 does. With
// kind 0 the id decides, so 1037 gives *.rpo and 1001 falls to *.rst. A null key in a row means
// the kind has no remembered folder.
TEST(FmFileKinds, FilterAndFolderKeyByKind) {
  struct Case {
    WORD kind, id;
    const char16_t* pattern;
    const char16_t* key;
  } cases[] = {
      {0x100, 4001, u"*.rst", u"OpenFilePath"}, {0x200, 4002, u"*.rst", u"SaveFilePath"},
      {0x2000, 4009, u"*.rst", u"RstSavePath"}, {0x400, 4003, u"*.bmp", u"RefFilePath"},
      {0x4400, 4003, u"*.kcm", u"RefFile2Path"},  // the colour-profile browse wins over the picture kind
      {0x4000, 4003, u"*.kcm", u"RefFile2Path"}, {0x800, 4007, u"*.rpo", nullptr},
      {0x1000, 4008, u"*.rpo", u"RporefPath"},  {0x8000, 4015, u"*.rst", nullptr},
      {0, 1037, u"*.rpo", nullptr},  // the overlay dialog of the document sheet
      {0, 1001, u"*.rst", nullptr},
  };
  for (const Case& c : cases) {
    DIALOG_DESC d = Dialog(c.kind, c.id);
    EXPECT_EQ(std::u16string(FmFileFilterOfDialog(&d)), c.pattern) << std::hex << c.kind;
    const WCHAR* key = FmFolderKeyOfDialog(&d);
    // A null key is replaced by a readable word before the compare, as a string cannot be built
    // from a null pointer.
    if (c.key)
      EXPECT_EQ(std::u16string(key ? key : u"(none)"), c.key) << std::hex << c.kind;
    else
      EXPECT_EQ(key, nullptr) << std::hex << c.kind;
  }
  EXPECT_EQ(std::u16string(FmFileFilterOfDialog(nullptr)), u"*.rst");
}

// The text compared is the extension with its dot, in any letter case. A missing dot, a shorter
// text, an empty one and null all count as no match.
TEST(FmFileKinds, ExtensionMatch) {
  DIALOG_DESC rst = Dialog(0x100), bmp = Dialog(0x400);
  struct Case {
    const DIALOG_DESC* d;
    const char16_t* four;
    int match;
  } cases[] = {
      {&rst, u".rst", 1}, {&rst, u".RST", 1}, {&rst, u".Rst", 1}, {&rst, u".rsT", 1}, {&rst, u"xrst", 0},
      {&rst, u".rsd", 0}, {&rst, u".rs", 0},  {&rst, u"", 0},     {&bmp, u".BMP", 1}, {&bmp, u".rst", 0},
      {&rst, nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FmMatchFilterExtension(c.d, c.four), c.match) << (c.four ? "x" : "null");
}

TEST_F(FmFileDialogs, AnyFileTypeChosenInTheProfileDialogMatchesEverything) {
  HWND dlg = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument carries the control id, here 1136, by which the combo is
  // found under the dialog's window.
  HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, dlg,
                               reinterpret_cast<HMENU>(LONG_PTR(1136)), nullptr, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"kcm"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"all"));
  DIALOG_DESC d = Dialog(0x4400, 4003);
  d.window = dlg;
  // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the filter can only follow the choice by
  // asking the combo at each call.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(std::u16string(FmFileFilterOfDialog(&d)), u"*.kcm");
  EXPECT_EQ(FmMatchFilterExtension(&d, u".txt"), 0);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(std::u16string(FmFileFilterOfDialog(&d)), u"*.*");
  EXPECT_EQ(FmMatchFilterExtension(&d, u".txt"), 1);
  DestroyWindow(dlg);
}

TEST_F(FmFileDialogs, RememberedFolderOfAChosenPath) {
  DIALOG_DESC open = Dialog(0x100), overlay = Dialog(0x800, 4007), bmp = Dialog(0x400, 4003);
  struct Case {
    const char16_t* path;
    int firstName;
    const char16_t* folder;
  } cases[] = {
      {u"C:\\work\\files\\a.rst", 14, u"C:\\work\\files"},
      {u"C:\\a.rst", 3, u"C:\\"},  // a drive's root keeps its backslash
      {u"a.rst", 0, u"a.rst"},     // no backslash: kept whole
      {u"C:\\work\\my files\\a b.rst", 20, u"C:\\work\\my files"},  // blanks of one path
      // Several names: the folder in front of the first, not its parent.
      {u"C:\\work\\files\0a.rst\0b.rst\0", 14, u"C:\\work\\files"},
      {u"C:\\\0a.rst\0b.rst\0", 4, u"C:\\"},
  };
  // firstName is the index of the first file name. In the several-names row "C:\work\files" takes
  // 0 to 12, a zero stands at 13 and the name begins at 14, so the character before the name is a
  // zero and not a backslash. Each row overwrites the same key.
  for (const Case& c : cases) {
    EXPECT_EQ(FmRememberFileFolder(ctx_, &open, c.path, c.firstName), 1);
    EXPECT_EQ(Remembered(u"OpenFilePath"), c.folder) << kvp::ToUtf8(c.path);
    WCHAR back[FM_FOLDER_CHARS];
    // The return value is the folder's length in characters, without the terminator.
    EXPECT_EQ(FmRecallFileFolder(ctx_, &open, back), int(std::u16string(c.folder).size()));
    EXPECT_EQ(std::u16string(back), c.folder);
  }
  // A kind without a key remembers nothing; another kind keeps its own key.
  EXPECT_EQ(FmRememberFileFolder(ctx_, &overlay, u"D:\\ovl\\x.rpo", 7), 1);
  // The buffer starts with a mark so that the test can see it being emptied, not merely left
  // empty.
  WCHAR none[FM_FOLDER_CHARS] = {u'#'};
  EXPECT_EQ(FmRecallFileFolder(ctx_, &overlay, none), 0);
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(FmRememberFileFolder(ctx_, &bmp, u"D:\\pics\\x.bmp", 8), 1);
  EXPECT_EQ(Remembered(u"RefFilePath"), u"D:\\pics");
  EXPECT_EQ(Remembered(u"OpenFilePath"), u"C:\\");
  // A result of the full buffer without a terminator is read no further than the buffer.
  std::u16string longest(FM_FILE_PATH_CHARS, u'x');
  // The one backslash makes a folder of 1000 characters. The call still answers 1, as it does for
  // a kind without a key, so the result does not tell whether a folder was stored.
  longest[1000] = u'\\';
  EXPECT_EQ(FmRememberFileFolder(ctx_, &open, longest.data(), 0), 1);
  EXPECT_EQ(Remembered(u"OpenFilePath"), u"C:\\") << "a folder longer than a folder can be is not kept";
}

}  // namespace

namespace {

// The destination must have room for src.size() + 1 characters; no size is passed in.
void Copy(WCHAR* dst, const std::u16string& src) {
  std::copy(src.begin(), src.end(), dst);
  dst[src.size()] = 0;
}

// A file dialog's request with the launcher's four areas.
struct Request {
  OPENFILENAMEW ofn{};
  WCHAR file[FM_FILE_PATH_CHARS] = {};
  WCHAR folder[FM_FILE_PATH_CHARS] = {};
  WCHAR title[FM_FILE_PATH_CHARS] = {};
  WCHAR filter[FM_FILE_PATH_CHARS] = {};
  // The request points into its own arrays, so it must be used in place: a copy would still point
  // at the arrays of the first object.
  Request() {
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = FM_FILE_PATH_CHARS;
    // OPENFILENAMEW has no size field for the folder and filter areas and declares them const, yet
    // FmPrepareFileDialog writes into them and the title. They must therefore be real writable
    // buffers, not literals.
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
  }
};

class FmPrepare : public FmFileDialogs {
 protected:
  // Expected texts come from the driver's own string table, so the tests name string ids and not
  // wording.
  std::u16string Str(DWORD id) {
    WCHAR b[256] = {};
    CfgLoadString(ctx_, id, b, 256, 0);
    return b;
  }
  // Returns the machine path unchanged, so one call can both create the folder on the host and
  // name it for the driver.
  static std::u16string Host(const std::u16string& machine, bool makeDir) {
    std::string h;
    kvp::MapPath(machine, h);
    if (makeDir) std::filesystem::create_directories(h);
    return machine;
  }
};

TEST_F(FmPrepare, KindTableGivesFlagsTitleFilterAndInitialFile) {
  struct Case {
    WORD kind, id;
    DWORD flags, title, filterString;
    const char16_t* pattern;
  } cases[] = {
      {0x100, 4001, 0x40264, 5002, 376, u"*.rst"}, {0x200, 4002, 0x64, 5003, 376, u"*.rst"},
      {0x2000, 4009, 0x64, 5010, 376, u"*.rst"},   {0x400, 4003, 0x64, 5004, 377, u"*.bmp"},
      {0x4400, 4003, 0x64, 917, 918, u"*.kcm"},    {0x800, 4007, 0x64, 5008, 433, u"*.rpo"},
      {0x1000, 4008, 0x64, 5009, 433, u"*.rpo"},
  };
  for (const Case& c : cases) {
    DIALOG_DESC d = Dialog(c.kind, c.id);
    // A new request for each row, so no text of the previous kind can pass for this one's.
    Request r;
    FmPrepareFileDialog(ctx_, &d, &r.ofn);
    EXPECT_EQ(r.ofn.Flags, c.flags) << std::hex << c.kind;
    // Without this check a missing string would make both sides of the next compare empty, and
    // equal.
    EXPECT_FALSE(Str(c.title).empty()) << c.title;
    EXPECT_EQ(std::u16string(r.title), Str(c.title)) << std::hex << c.kind;
    EXPECT_EQ(std::u16string(r.filter), Str(c.filterString)) << std::hex << c.kind;
    // The filter is a run of zero-terminated pairs, label then pattern. A label of 5 characters
    // ends with a zero at 5, so its pattern starts at 6.
    const WCHAR* pattern = r.filter + std::u16string(r.filter).size() + 1;
    EXPECT_EQ(std::u16string(pattern), c.pattern) << std::hex << c.kind;
    const WCHAR* after = pattern + std::u16string(pattern).size() + 1;
    // The profile kind has a second pair for any file, which fits the *.* filter its type combo
    // can select.
    if (c.kind == 0x4400) {
      EXPECT_EQ(std::u16string(after), Str(920));
      EXPECT_EQ(std::u16string(after + std::u16string(after).size() + 1), u"*.*");
    } else {
      EXPECT_EQ(after[0], 0) << "the list ends with a second zero";
    }
    EXPECT_EQ(std::u16string(r.file), c.pattern) << "nothing stored: the pattern";
    EXPECT_FALSE(std::u16string(r.folder).empty());
  }
}

TEST_F(FmPrepare, InitialFolderRules) {
  DIALOG_DESC open = Dialog(0x100), overlay = Dialog(0x800, 4007);
  // Nothing remembered: the documents folder (this system is newer than version 5).
  Request r;
  FmPrepareFileDialog(ctx_, &open, &r.ofn);
  EXPECT_EQ(std::u16string(r.folder), u"C:\\Users\\user\\Documents");
  // Remembered: that folder.
  ASSERT_EQ(FmRememberFileFolder(ctx_, &open, u"D:\\mine\\a.rst", 8), 1);
  // The first request already holds the documents folder, so a new one shows that the remembered
  // folder was written.
  Request r2;
  FmPrepareFileDialog(ctx_, &open, &r2.ofn);
  EXPECT_EQ(std::u16string(r2.folder), u"D:\\mine");
  // A stored overlay path: its folder even when it no longer exists; a drive's root keeps its backslash.
  struct Case {
    const char16_t* stored;
    const char16_t* folder;
  } cases[] = {{u"E:\\gone\\away\\form.rpo", u"E:\\gone\\away"}, {u"E:\\form.rpo", u"E:\\"}};
  for (const Case& c : cases) {
    // The stored path is set through the settings row, and the overlay kind then takes both its
    // initial file and its folder from it, not from a remembered key.
    ITEM_DESC* row = StgFindItem(ctx_, sid::wdmOvlPath);
    ASSERT_NE(row, nullptr);
    StgSetString(ctx_, row, c.stored);
    Request o;
    FmPrepareFileDialog(ctx_, &overlay, &o.ofn);
    EXPECT_EQ(std::u16string(o.file), c.stored);
    EXPECT_EQ(std::u16string(o.folder), c.folder);
  }
}

TEST_F(FmPrepare, SpoolFolderChain) {
  DIALOG_DESC spool = Dialog(0x8000, 4015);
  // This folder must exist for the rows that expect it to be taken. C:\no\such is never created,
  // and its row expects C:\Windows instead.
  const std::u16string real = Host(u"C:\\spoolhere", true);
  struct Case {
    const char16_t* registry;  // none: the value is absent
    const char16_t* printerData;
    const char16_t* folder;
    uint64_t all;
  } cases[] = {
      {nullptr, nullptr, u"C:\\Windows\\temp", 0},
      {u"C:\\spoolhere", nullptr, u"C:\\spoolhere", 1},
      {u"", u"C:\\spoolhere", u"C:\\spoolhere", 0},
      {u"", u"C:\\no\\such", u"C:\\Windows", 0},
      {u"C:\\spoolhere\\", nullptr, u"C:\\spoolhere\\", 1},
  };
  Host(u"C:\\Windows\\temp", true);
  for (const Case& c : cases) {
    // Both values are written for every row, a null one as an empty string of 2 bytes, so nothing
    // stays from the row before. Sizes are in bytes with the terminator: "C:\spoolhere" has 12
    // characters, so (12 + 1) * 2 = 26.
    if (c.registry)
      EXPECT_TRUE(InstWriteDriverRegistryValue(u"SpoolDirectory", c.registry,
                                               DWORD((std::u16string(c.registry).size() + 1) * 2)));
    else
      EXPECT_TRUE(InstWriteDriverRegistryValue(u"SpoolDirectory", u"", 2));
    if (c.printerData)
      EXPECT_TRUE(CfgSetPrinterDataTyped(ctx_->printer, c.printerData,
                                         DWORD((std::u16string(c.printerData).size() + 1) * 2), REG_SZ,
                                         u"SpoolDirectory"));
    else
      EXPECT_TRUE(CfgSetPrinterDataTyped(ctx_->printer, u"", 2, REG_SZ, u"SpoolDirectory"));
    Request r;
    // The name area is given a character first, so that the check below proves it is cleared for
    // this kind.
    r.file[0] = u'x';
    FmPrepareFileDialog(ctx_, &spool, &r.ofn);
    EXPECT_EQ(std::u16string(r.folder), c.folder) << kvp::ToUtf8(c.registry ? c.registry : u"-");
    EXPECT_EQ(r.file[0], 0);
    EXPECT_EQ(r.ofn.lpstrDefExt, nullptr);
    // The request started with index 1, so 0 is set by the preparation.
    EXPECT_EQ(r.ofn.nFilterIndex, 0u);
    // The flag is 1 just in the rows where the registry value supplied the folder; the printer
    // data and the fallbacks leave it 0.
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmSpoolDirectoryAll, nullptr), c.all);
  }
}

TEST_F(FmPrepare, TwoFilesChosenKeepFolderNamesAndOffset) {
  const std::u16string dir = Host(u"C:\\Users\\user\\Documents\\sets", true);
  DIALOG_DESC open = Dialog(0x100);
  Request r;
  FmPrepareFileDialog(ctx_, &open, &r.ofn);
  r.ofn.Flags &= ~DWORD(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);  // the system's own dialog, no driver hook
  // Replaces the folder that the preparation chose, and must come before the dialog runs. The
  // script steps below are queued and played while FmRunFileDialog has its dialog open.
  Copy(r.folder, dir);
  kvp::ui::ScriptCall([] { SetDlgItemTextW(GetActiveWindow(), edt1, u""); });  // the pattern goes
  kvp::ui::ScriptType(edt1, u"a.rst b.rst");
  kvp::ui::ScriptPressOk();
  ASSERT_NE(FmRunFileDialog(ctx_, &open, &r.ofn, r.file), 0) << ::testing::PrintToString(kvp::ui::ScriptErrors());
  // The folder, then each name, as the system's dialog answers several files.
  EXPECT_EQ(FmLastFileDialogPath(ctx_), dir);
  // The folder has 28 characters and a zero at 28, so the first name starts at 29.
  EXPECT_EQ(FmGetFileNameOffset(ctx_), dir.size() + 1);
  // Each name is joined to the folder again with a backslash, giving full paths.
  EXPECT_EQ(FmChosenFiles(ctx_->work->sheet.fileDialogPath, FM_FILE_PATH_CHARS, FmGetFileNameOffset(ctx_)),
            (std::vector<std::u16string>{dir + u"\\a.rst", dir + u"\\b.rst"}));
  // Nothing here calls FmRememberFileFolder: a successful run stores the folder by itself.
  EXPECT_EQ(Remembered(u"OpenFilePath"), dir);
}

TEST_F(FmPrepare, AFailedDialogClearsTheResolveGuard) {
  DIALOG_DESC open = Dialog(0x100);
  Request r;
  FmPrepareFileDialog(ctx_, &open, &r.ofn);
  r.ofn.lStructSize = 3;  // the system refuses the request with an extended error
  // Set by hand so that the clearing on the failure path can be seen.
  ctx_->work->sheet.resolveGuard = 1;
  EXPECT_EQ(FmRunFileDialog(ctx_, &open, &r.ofn, r.file), 0);
  // A cancelled dialog also answers 0, but with no extended error; this shows that the run really
  // failed.
  EXPECT_NE(CommDlgExtendedError(), 0u);
  EXPECT_EQ(ctx_->work->sheet.resolveGuard, 0u);
}

}  // namespace
