// The interface library's device step against the scripted bidi library: the model lists decide which
// device is asked, the model check's switch relaxes them, and a refusal of this library's step records
// no error in the context (the common step records one).
#include <filesystem>
#include <fstream>

#include "config/ini.h"
#include "config/paths.h"
#include "devlink/bidi_query.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "settings/api_state.h"
#include "settings/context.h"
#include "ui_device_query.h"
#include "ui_fixture.h"

namespace {

class DeviceModels : public uitest::CompanionPrinterTest {
 protected:
  void Script(const std::string& answers) { CompanionPrinterTest::Script("kvbidi64", answers); }
  // The driver INI (which a printer of the fixture does not have) with the model check's switch.
  void DriverIni(SETTING_CONTEXT* c, const char16_t* check) {
    std::string host;
    ASSERT_EQ(kvp::MapPath(CfgGetIniPath(c), host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        << "[" << kvp::ToUtf8(CfgGetRegionSection(c)) << "]\r\nbIsBIDISupportForZARNModel=" << kvp::ToUtf8(check)
        << "\r\n";
  }
};

}  // namespace

TEST_F(DeviceModels, TheModelListsAdmitTheDeviceAndARefusalRecordsNoError) {
  struct Case {
    const char* name;
    const char* model;
    const char16_t* check;
    bool lists;
    bool admitted;
  } cases[] = {
      {"in list 1", "Lumeta QT M8350", u"1", true, true},
      {"in list 2", "Lumeta QT M8340", u"1", true, true},
      {"no list names it", "Other 100", u"1", true, false},
      {"check off admits any device", "Other 100", u"0", true, true},
      {"no lists: the driver's model", "Lumeta QT M8350", u"1", false, true},
      {"no lists: another model", "Lumeta QT M8340", u"1", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SETTING_CONTEXT* c = Open(0x100);
    ASSERT_NE(c, nullptr);
    const WCHAR* driver = CfgGetDriverName(c);
    for (const char16_t* list : {u"Models1", u"Models2"})
      EXPECT_TRUE(CfgIniWriteString(list, driver,
                                    k.lists ? (list[6] == u'1' ? u"Lumeta QT M8350" : u"Lumeta QT M8340") : nullptr,
                                    CfgGetModelIniPath(c)));
    DriverIni(c, k.check);
    ASSERT_EQ(BidiIsModelCheckOn(c), k.check[0] == u'1');
    Script(std::string("Item1=51\nModel=") + k.model + "\n");
    API_STATE api{77, 0};
    c->work->apiState = &api;
    EXPECT_EQ(UiBidiQueryDevice(0, 0, c), k.admitted);
    EXPECT_EQ(api.lastError, 77u);
    c->work->apiState = nullptr;
    StgReleaseContext(c, STG_RELEASE_FREE);
  }
  // A device that cannot name its model is refused, and this library records no error for it either.
  Script("ModelResult=0\nModelError=56\n");
  API_STATE api{77, 0};
  ctx_->work->apiState = &api;
  EXPECT_FALSE(UiBidiQueryDevice(0, 0, ctx_));
  EXPECT_EQ(api.lastError, 77u);
  ctx_->work->apiState = nullptr;
}

