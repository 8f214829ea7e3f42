// Paths and names the interface library builds: name copies only when they fit, model INI and relative
// paths joined to the driver folder unless they carry a drive, the help-file fall-back and the picture
// library's name.
#include <gtest/gtest.h>

#include <string>

#include "config/paths.h"
#include "kvplat/text.h"
#include "ui_fixture.h"
#include "ui_paths.h"
#include "kvtest/fixture_answers.h"

using namespace uitest;

namespace {

class Paths : public ModelPrinterTest {
 protected:
  std::u16string DriverDir() {
    WCHAR d[260] = {};
    CfgGetDriverDirForPrinter(printer_, d);
    return d;
  }
  void SetHelp(const std::u16string& name) {
    // The size is in bytes and includes the terminator: the 12 characters of "KV8350jp.hlp" give
    // (12 + 1) * 2 = 26. A failed assertion here ends only this helper, so the calling test would
    // run on without the value.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              (LPBYTE)name.c_str(), DWORD((name.size() + 1) * 2)),
              0u);
  }
};

// The capacity must leave room for the terminator: a name of n characters is refused at capacity n
// and copied at n + 1. A refused copy leaves the buffer as it was and still returns it.
TEST_F(Paths, NameCopiesOnlyWhenStrictlyShorter) {
  size_t n = name_.size();
  for (DWORD cap : {DWORD(n), DWORD(n + 1), DWORD(260)}) {
    SCOPED_TRACE(cap);
    // Filled afresh on each pass, so a name copied for one capacity cannot pass for a result of
    // the next.
    WCHAR dst[300] = u"unchanged";
    EXPECT_EQ(InstGetPrinterNameCopy(printer_, dst, cap), dst);
    EXPECT_EQ(std::u16string(dst), cap > n ? name_ : u"unchanged");
  }
  WCHAR dst[32] = u"kept";
  // 0x7777 stands in for a handle no printer was opened with; neither it nor null printer
  // information may touch the buffer.
  InstGetPrinterNameCopy((HANDLE)0x7777, dst, 32);
  EXPECT_EQ(std::u16string(dst), u"kept");
  InstCopyPrinterNameFromInfo(nullptr, dst, 32, nullptr);
  EXPECT_EQ(std::u16string(dst), u"kept");
}

TEST_F(Paths, DriverNameAndDriverFolderPaths) {
  WCHAR name[260] = {};
  InstGetDriverNameOfPrinter(printer_, name, nullptr);
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(name), std::u16string(info->pDriverName));
  // The information block belongs to the caller, and pDriverName points into it, so the comparison
  // has to come before the release.
  StgFree(info);
  // With no printer behind the handle, the name falls back to the model's default driver name,
  // overwriting what the first call left.
  InstGetDriverNameOfPrinter((HANDLE)0x7777, name, nullptr);
  EXPECT_EQ(std::u16string(name), std::u16string(StgGetModelBlock()->defaultDriverName));

  WCHAR path[260] = {};
  InstGetModelIniPathForPrinter(printer_, path, nullptr);
  EXPECT_EQ(std::u16string(path), DriverDir() + StgGetModelBlock()->modelIniName);
  InstMakeDriverFilePath(printer_, path, u"kvinst.ini");
  EXPECT_EQ(std::u16string(path), DriverDir() + u"kvinst.ini");
  EXPECT_EQ(InstMakeDriverFilePath(printer_, nullptr, u"x"), nullptr);
}

TEST_F(Paths, ContextPathsJoinRelativeNamesOnly) {
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  std::u16string dir = DriverDir();
  // The path is rewritten in place, so the buffer needs room for the driver folder in front of the
  // relative name.
  WCHAR rel[260] = u"sub\\file.rsb";
  InstMakeDriverRelativePath(rel, nullptr, ctx);
  EXPECT_EQ(std::u16string(rel), dir + u"sub\\file.rsb");
  WCHAR abs[260] = u"D:\\x\\file.rsb";
  InstMakeDriverRelativePath(abs, nullptr, ctx);
  EXPECT_EQ(std::u16string(abs), u"D:\\x\\file.rsb");
  EXPECT_EQ(std::u16string(InstGetInstallerIniPath(ctx)), dir + StgGetModelBlock()->installerIniName);
  StgReleaseContext(ctx, 0);
}

TEST_F(Paths, HelpFileAndPictureLibrary) {
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  std::u16string dir = DriverDir();
  SetHelp(u"KV8350jp.hlp");
  EXPECT_EQ(std::u16string(UiGetHelpFilePath(ctx)), dir + u"KV8350jp.hlp");
  // The language follows the printer's HelpFileName value: jp while it is set as above, us once it
  // has been deleted.
  EXPECT_EQ(std::u16string(UiSetResourceLanguage(ctx)), u"jp");
  // Without the value: the resource library's name with "hlp" for its extension.
  EXPECT_TRUE(kvtest::Gone(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"))));
  std::u16string res = CfgGetResourceDllPath(ctx);
  ASSERT_GT(res.size(), 3u);
  EXPECT_EQ(std::u16string(UiGetHelpFilePath(ctx)), res.substr(0, res.size() - 3) + u"hlp");
  EXPECT_EQ(std::u16string(UiSetResourceLanguage(ctx)), u"us");
  std::u16string pictures = UiGetPictureDllPath(ctx);
  std::u16string name = ImgGetUIResDLLName(ctx);
  ASSERT_GE(name.size(), 8u);
  // Counted from the end, with a three-letter extension these are the fourth-last and the last two
  // characters of the stem; the third-last stays. A name ABCDEFGH.dll would become ABCDCFXX.dll.
  name[name.size() - 8] = u'C';
  name[name.size() - 6] = u'X';
  name[name.size() - 5] = u'X';
  EXPECT_EQ(pictures, dir + name);
  StgReleaseContext(ctx, 0);
}

}  // namespace
