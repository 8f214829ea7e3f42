// A printer whose data file offers the features the model lacks (tests/data/kvdrvdat_offers), with a
// connection at API version 16: the fixture of the status items' success paths.
#pragma once
#include <string>

#include "api_fixture.h"
#include "api_status.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "kvplat/profile.h"
#include "settings/access.h"
#include "settings/context.h"

namespace apitest {

inline constexpr char kOffers[] = "Offers plotter";

class ApiOffers : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    HANDLE p = kvtest::InstallOffersPrinter();
    ASSERT_NE(p, nullptr);
    ClosePrinter(p);
    h_ = ZARNDrvEnable(kOffers);
    ASSERT_NE(h_, 0u);
    API_INIT_RECORD init{sizeof(API_INIT_RECORD), 16};
    ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
    ctx_ = Ctx(h_);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (h_) ZARNDrvDisable(h_);
    ApiTest::TearDown();
  }
  int Set(DWORD id, DWORD value) {
    API_STATUS_VALUE_RECORD r{1, value, {}};
    return ZARNDrvSetStatus(h_, id, &r, nullptr, 0);
  }
  DWORD Get(DWORD id) {
    API_STATUS_VALUE_RECORD r{};
    EXPECT_EQ(ZARNDrvGetStatus(h_, id, &r, 1), 32);
    return r.value;
  }
  // The copy guard's record as the printer reads it back.
  API_COPY_PROTECT_RECORD GetCopyProtect() {
    API_COPY_PROTECT_RECORD r{};
    r.version = 1;
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_COPY_PROTECT, &r, 1), 172) << ZARNDrvGetLastError(h_);
    return r;
  }
  std::u16string ActionWord() {
    WCHAR buf[64] = {};
    GetPrivateProfileStringW(CfgGetPrinterName(ctx_), u"rdmAction", u"", buf, 64, CfgGetIniPath(ctx_));
    return buf;
  }

  API_HANDLE h_ = 0;
  SETTING_CONTEXT* ctx_ = nullptr;
};

}  // namespace apitest
