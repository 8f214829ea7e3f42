// Job information (status 50) on a printer whose data file offers the job-control language button of the
// initial settings page, which a user code needs (disabled while the printer authenticates its users):
// the user code by API version, by who calls, by its characters and by the button's state, and where the
// code goes.
#include <cstring>
#include <string>

#include "api_fixture.h"
#include "api_offers_printer.h"
#include "api_status_texts.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvtest/companion_script.h"
#include "settings/setting_ids.h"

namespace {

class ApiJobOffers : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(apitest::AddOffersPrinter(u"Job plotter", u"kvjob.dat"));
    h_ = ZARNDrvEnable("Job plotter");
    ASSERT_NE(h_, 0u);
    ctx_ = Ctx(h_);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (h_) ZARNDrvDisable(h_);
    ApiTest::TearDown();
  }
  void Init(int version) {
    API_INIT_RECORD init{sizeof(API_INIT_RECORD), version};
    ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
  }
  int Error() { return ZARNDrvGetLastError(h_); }
  int SetUserCode(const char* code) {
    API_JOB_INFO_RECORD r{};
    r.version = 1;
    r.sub = API_JOB_INFO_USER_CODE;
    std::strncpy(r.text, code, sizeof r.text - 1);
    return ZARNDrvSetStatus(h_, API_STATUS_JOB_INFO, &r, nullptr, 0);
  }
  // The get of sub-function 246: the button's state at 24 (77 when the get left it) and the code at 40.
  API_JOB_INFO_RECORD GetUserCode() {
    API_JOB_INFO_RECORD r{};
    r.sub = API_JOB_INFO_USER_CODE;
    r.u.values.value = 77;
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &r, 1), 300);
    return r;
  }
  void Authenticate(DWORD on) {
    API_AUTH_SECURE_RECORD r{1, on, {}, {}};
    ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_AUTH_SECURE, &r, nullptr, 0), 0) << Error();
  }
  std::u16string PrinterData(const WCHAR* name) {
    HANDLE p = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<WCHAR*>(u"Job plotter"), &p, nullptr));
    WCHAR text[32] = {};
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataW(p, const_cast<WCHAR*>(name), &type, reinterpret_cast<BYTE*>(text), sizeof text - 2,
                               &needed);
    ClosePrinter(p);
    if (rc != ERROR_SUCCESS) return u"<none>";
    EXPECT_EQ(type, (DWORD)REG_SZ);
    return text;
  }

  API_HANDLE h_ = 0;
  SETTING_CONTEXT* ctx_ = nullptr;
};

TEST_F(ApiJobOffers, UserCodeByVersionCallerCharactersAndTheButtonsState) {
  // Administrator and platform switches of the system profile; the button is disabled while the printer
  // authenticates its users. A refusal keeps the code set before ("4321").
  struct Case {
    int apiVersion;
    bool admin, oldPlatform, authenticates;
    const char* code;
    int answer, error;
    DWORD usable;  // the get's flag at 24; 77: a get below the version fills nothing
  } cases[] = {
      {13, true, false, false, "12345678", 0, 0, 1},
      {13, true, false, false, "1", 0, 0, 1},
      {13, true, false, false, "123456789", -1, API_ERROR_REFUSED, 1},  // a ninth character: no code of its own
      {13, true, false, false, "1234567A9", -1, API_ERROR_CHARACTERS, 1},
      {13, true, false, false, "12 4", -1, API_ERROR_CHARACTERS, 1},
      {13, true, false, false, "", -1, API_ERROR_REFUSED, 1},
      {13, false, false, false, "1234", -1, API_ERROR_NOT_ADMIN, 1},
      {13, false, false, false, "12A4", -1, API_ERROR_NOT_ADMIN, 1},  // the caller is asked first
      {13, false, true, false, "5678", 0, 0, 1},                      // the old platform asks no administrator
      {13, true, false, true, "1234", -1, API_ERROR_REFUSED, 0},      // the button is disabled
      {12, true, false, false, "1234", 0, 0, 77},                     // below its version: taken, nothing kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "API " << c.apiVersion << " admin " << c.admin << " old " << c.oldPlatform
                                    << " authenticates " << c.authenticates << " \"" << c.code << "\"");
    ASSERT_EQ(kvp::ProfileSet("Administrator", "1"), (DWORD)ERROR_SUCCESS);
    ASSERT_EQ(kvp::ProfileSet("PlatformId", "2"), (DWORD)ERROR_SUCCESS);
    Init(16);
    Authenticate(0);
    ASSERT_EQ(SetUserCode("4321"), 0) << Error();
    Authenticate(c.authenticates ? 1 : 0);
    ASSERT_EQ(kvp::ProfileSet("Administrator", c.admin ? "1" : "0"), (DWORD)ERROR_SUCCESS);
    ASSERT_EQ(kvp::ProfileSet("PlatformId", c.oldPlatform ? "1" : "2"), (DWORD)ERROR_SUCCESS);
    Init(c.apiVersion);
    EXPECT_EQ(SetUserCode(c.code), c.answer);
    if (c.error) { EXPECT_EQ(Error(), c.error); }
    const bool kept = c.answer == 0 && c.apiVersion >= 13;
    EXPECT_EQ(ApiSettingText(ctx_, sid::rdmUserCode), kept ? c.code : "4321");
    API_JOB_INFO_RECORD g = GetUserCode();
    EXPECT_EQ(g.u.values.value, c.usable);
    if (c.apiVersion >= 13) { EXPECT_STREQ(g.text, kept ? c.code : "4321"); }
  }
  kvp::ProfileSet("Administrator", "1");
  kvp::ProfileSet("PlatformId", "2");
}

TEST_F(ApiJobOffers, UserCodeGoesToTheJobControlLinkOrToThePrinterDataWhereTheLinkKeepsIt) {
  Init(13);
  // The link holds no user code: the code is written to it as its item 1.
  ASSERT_EQ(SetUserCode("2468"), 0) << Error();
  EXPECT_NE(kvtest::ReadCompanionLog(root_.path(), "KAVJC64").find("set 1 1 18 2468\n"), std::string::npos)
      << kvtest::ReadCompanionLog(root_.path(), "KAVJC64");
  EXPECT_EQ(PrinterData(u"JCUserCode"), u"<none>");
  // The link keeps a user code of the printer's own: the code goes to the printer data it reads.
  kvtest::WriteCompanionScript(root_.path(), "KAVJC64", "Item1=1111\n");
  ASSERT_EQ(SetUserCode("13579"), 0) << Error();
  EXPECT_EQ(PrinterData(u"JCUserCode"), u"13579");
  EXPECT_EQ(ApiSettingText(ctx_, sid::rdmUserCode), "13579");
  // A get reads the link's code first.
  EXPECT_STREQ(GetUserCode().text, "1111");
}

TEST_F(ApiJobOffers, PunchNamesOfAPrinterWithoutAPunchCommandStoreNothing) {
  // The command table of this model has no punch command, so both lists are empty: mode 0 leaves the
  // size as the caller gave it and mode 1 writes nothing after the record.
  Init(12);
  struct Block {
    API_JOB_INFO_RECORD r;
    char buffer[64];
  } b{};
  std::memset(b.buffer, 'x', sizeof b.buffer);
  for (DWORD mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    b.r.version = 1;
    b.r.sub = API_JOB_INFO_PUNCH_NAMES;
    b.r.u.values.value = mode;
    b.r.u.values.size = sizeof b.buffer;
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &b, 1), 300);
    EXPECT_EQ(b.r.u.values.size, sizeof b.buffer);
    EXPECT_EQ(std::string(b.buffer, sizeof b.buffer), std::string(sizeof b.buffer, 'x'));
  }
}

}  // namespace
