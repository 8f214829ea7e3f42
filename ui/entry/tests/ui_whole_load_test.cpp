// A whole settings-file load through the interface library's build: the specials the file may not
// change are kept, the stored preset becomes "unsaved", and the job items are refreshed from and to job
// control; a file written for another model loads nothing and leaves job control alone.
#include <fstream>
#include <sstream>
#include <string>

#include "config/settings_file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"

namespace {

constexpr const WCHAR* kFile = u"C:\\kvtest\\whole.rst";

class WholeLoad : public uitest::CompanionPrinterTest {
 protected:
  std::string Host() {
    std::string host;
    kvp::MapPath(kFile, host);
    return host;
  }
  // The settings as the driver saves them, with 5 copies and special 9; for another model when told.
  void SaveFile(bool fits) {
    StgSetValue(ctx_, sid::dmCopies, 5);
    StgSetValue(ctx_, sid::wdmSpecial1, 9);
    kvtest::WriteMachineFile(kFile, "");
    ASSERT_EQ(CfgWriteSettingsFile(printer_, kFile, 0, ctx_), 1);
    if (fits) return;
    std::stringstream text;
    text << std::ifstream(Host(), std::ios::binary).rdbuf();
    std::string t = text.str(), key = "RstMachine=";
    size_t at = t.find(key);
    ASSERT_NE(at, std::string::npos);
    t.insert(at + key.size(), "9");
    std::ofstream(Host(), std::ios::binary | std::ios::trunc) << t;
  }
};

}  // namespace

TEST_F(WholeLoad, SpecialsStayThePresetIsUnsavedAndJobItemsAreRefreshed) {
  struct Case {
    bool fits;
    int result;
    DWORD copies;
    bool jobControl;
  } cases[] = {{true, 1, 5, true}, {false, 0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fits);
    SaveFile(c.fits);
    StgSetValue(ctx_, sid::dmCopies, 2);
    StgSetValue(ctx_, sid::wdmSpecial1, 7);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 121);
    Script("KAVJC64", "Item1=4321\n");
    std::ofstream(root_.path() + "/companions/KAVJC64.log", std::ios::trunc);
    EXPECT_EQ(CfgReadSettingsFile(printer_, kFile, 0x8000, ctx_), c.result);
    EXPECT_EQ(StgGetValue(ctx_, sid::dmCopies, nullptr), c.copies);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmSpecial1, nullptr), 7u) << "a file never changes the specials";
    // A loaded file is no stored preset any more (255); nothing loaded keeps the preset.
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr) == 121, !c.jobControl);
    std::string log = CallLog("KAVJC64");
    EXPECT_EQ(log.find("open UI plotter") != std::string::npos, c.jobControl) << log;
    if (c.jobControl) {
      EXPECT_NE(log.find("get 1 "), std::string::npos) << "the user code comes from job control";
      EXPECT_NE(log.find("set "), std::string::npos) << "the user items go to it";
      EXPECT_EQ(Text(ctx_, sid::rdmUserCode), "4321");
    }
  }
}
