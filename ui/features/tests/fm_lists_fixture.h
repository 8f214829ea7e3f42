// The installed printer of the stored-list tests: the English resource library and the "us" region,
// the driver INI's folder as set-up leaves it, and INI values read as text.
#pragma once
#include <filesystem>
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "fm_fixture.h"
#include "kvplat/root.h"

namespace fmtest {

class ListsTest : public FeatureTest {
 protected:
  using W = std::u16string;
  void SetUp() override {
    FeatureTest::SetUp();
    StgSetValue(ctx_, sid::rdmLanguageID, 1);
    CfgFreeContextLibraries(ctx_);
    ini_ = CfgGetIniPath(ctx_);
    std::string host;
    ASSERT_EQ(kvp::MapPath(ini_, host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    section_ = CfgGetPrinterName(ctx_);
    region_ = CfgGetRegionSection(ctx_);
    model_ = CfgGetModelIniPath(ctx_);
  }
  // The key's value, "<none>" when absent.
  W Read(const W& file, const W& section, const W& key) {
    WCHAR buf[1100] = {};
    CfgIniGetString(section.c_str(), key.c_str(), u"<none>", buf, 1100, file.c_str());
    return buf;
  }

  W ini_, section_, region_, model_;
};

}  // namespace fmtest
