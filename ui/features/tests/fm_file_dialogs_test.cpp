// The file dialogs' kinds: filters, remembered-folder keys, the extension match and the folder a chosen
// path leaves behind.
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/controls.h"
#include "settings/item_records.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

DIALOG_DESC Dialog(WORD kind, WORD id = 4001) {
  DIALOG_DESC d{};
  d.id = id;
  d.kind = kind;
  return d;
}

class FmFileDialogs : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    // The driver INI's folder, where the remembered folders are written.
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(ctx_), host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  }
  std::u16string Remembered(const WCHAR* key) {
    WCHAR buf[FM_FOLDER_CHARS] = {};
    CfgIniGetString(CfgGetPrinterName(ctx_), key, u"", buf, FM_FOLDER_CHARS, CfgGetIniPath(ctx_));
    return buf;
  }
};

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
    if (c.key)
      EXPECT_EQ(std::u16string(key ? key : u"(none)"), c.key) << std::hex << c.kind;
    else
      EXPECT_EQ(key, nullptr) << std::hex << c.kind;
  }
  EXPECT_EQ(std::u16string(FmFileFilterOfDialog(nullptr)), u"*.rst");
}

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
  HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, dlg,
                               reinterpret_cast<HMENU>(LONG_PTR(1136)), nullptr, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"kcm"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"all"));
  DIALOG_DESC d = Dialog(0x4400, 4003);
  d.window = dlg;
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
      // Several names: the folder in front of the first, not its parent.
      {u"C:\\work\\files a.rst b.rst", 14, u"C:\\work\\files"},
      {u"C:\\ a.rst b.rst", 4, u"C:\\"},
  };
  for (const Case& c : cases) {
    FmRememberFileFolder(ctx_, &open, c.path, c.firstName);
    EXPECT_EQ(Remembered(u"OpenFilePath"), c.folder) << kvp::ToUtf8(c.path);
    WCHAR back[FM_FOLDER_CHARS];
    EXPECT_EQ(FmRecallFileFolder(ctx_, &open, back), int(std::u16string(c.folder).size()));
    EXPECT_EQ(std::u16string(back), c.folder);
  }
  // A kind without a key remembers nothing; another kind keeps its own key.
  FmRememberFileFolder(ctx_, &overlay, u"D:\\ovl\\x.rpo", 7);
  WCHAR none[FM_FOLDER_CHARS] = {u'#'};
  EXPECT_EQ(FmRecallFileFolder(ctx_, &overlay, none), 0);
  EXPECT_EQ(none[0], 0);
  FmRememberFileFolder(ctx_, &bmp, u"D:\\pics\\x.bmp", 8);
  EXPECT_EQ(Remembered(u"RefFilePath"), u"D:\\pics");
  EXPECT_EQ(Remembered(u"OpenFilePath"), u"C:\\");
  // A result of the full buffer without a terminator is read no further than the buffer.
  std::u16string longest(FM_FILE_PATH_CHARS, u'x');
  longest[1000] = u'\\';
  FmRememberFileFolder(ctx_, &open, longest.data(), 0);
  EXPECT_EQ(Remembered(u"OpenFilePath"), u"C:\\") << "a folder longer than a folder can be is not kept";
}

}  // namespace
