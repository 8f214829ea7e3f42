// The status items of the print method, the job, user and device, colour and quality, the further
// single values and the quality macros, through ZARNDrvSetStatus and ZARNDrvGetStatus on the model's
// printer.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_texts.h"
#include "api_tables.h"
#include "config/paths.h"
#include "kvplat/codepage.h"
#include "kvplat/devmode.h"
#include "kvplat/profile.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

using apitest::ApiTest;

class ApiStatusItems : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    h_ = Open(16);
    ASSERT_NE(h_, 0u);
    ctx_ = Ctx(h_);
  }
  void TearDown() override {
    ZARNDrvDisable(h_);
    ApiTest::TearDown();
  }
  int Error() { return ZARNDrvGetLastError(h_); }
  int SetValue(DWORD id, DWORD value) {
    API_STATUS_VALUE_RECORD r{1, value, {}};
    return ZARNDrvSetStatus(h_, id, &r, nullptr, 0);
  }
  std::u16string IniText(const WCHAR* key) {
    WCHAR buf[64] = {};
    GetPrivateProfileStringW(CfgGetPrinterName(ctx_), key, u"<none>", buf, 64, IniPath().c_str());
    return buf;
  }
  void Init(int version) {
    API_INIT_RECORD init{8, version};
    ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
  }

  API_HANDLE h_ = 0;
  SETTING_CONTEXT* ctx_ = nullptr;
};

// ---- Job information ----

TEST_F(ApiStatusItems, JobInformationAnswersTheVersionsAndItsSubFunctionsByApiVersion) {
  API_JOB_INFO_RECORD r{};
  r.version = 1;
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &r, 1), 300);
  EXPECT_STREQ(r.u.dataVersion, "8.63");
  EXPECT_STREQ(r.text, "6.641");  // not the whole marker
  struct Case {
    int apiVersion;
    bool set;
    DWORD sub;
    int answer, code;
  } cases[] = {
      {16, false, 247, -1, API_ERROR_JOB_GET}, {16, true, 248, -1, API_ERROR_JOB_SET},
      {16, true, 253, -1, API_ERROR_JOB_SET},  {11, false, 247, 300, 0},
      {11, true, 248, 0, 0},                   {16, true, 100, 0, 0},  // a sub-function not listed changes nothing
      {12, true, 246, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.apiVersion << (c.set ? " set " : " get ") << c.sub);
    Init(c.apiVersion);
    API_JOB_INFO_RECORD j{};
    j.version = 1;
    j.sub = c.sub;
    std::strcpy(j.text, "TRACK");
    int answer = c.set ? ZARNDrvSetStatus(h_, API_STATUS_JOB_INFO, &j, nullptr, 0)
                       : ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &j, 1);
    EXPECT_EQ(answer, c.answer);
    if (c.code) { EXPECT_EQ(Error(), c.code); }
  }
  // Below its version the track ID stayed unset; from 10 on it is kept, cut to 20 characters.
  EXPECT_EQ(ApiSettingText(ctx_, sid::rdmTrackID), "");
  Init(16);
  API_JOB_INFO_RECORD t{};
  t.version = 1;
  t.sub = API_JOB_INFO_TRACK_ID;
  std::memset(t.text, 'T', sizeof t.text);  // no NUL at all: read within 20 characters
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_JOB_INFO, &t, nullptr, 0), 0);
  API_JOB_INFO_RECORD g{};
  g.sub = API_JOB_INFO_TRACK_ID;
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &g, 1), 300);
  EXPECT_EQ(std::string(g.text), std::string(20, 'T'));
}

TEST_F(ApiStatusItems, UserCodeIsRefusedWhileTheModelShowsNoUserCodeButton) {
  // The model's data neither offers nor rules the job-control language button, so a user code is never
  // taken on it, and the get says the button cannot be used. The offers printer's data shows the taken
  // codes and the character and administrator refusals.
  EXPECT_FALSE(ApiIsControlUsable(Bind(ctx_), 1010, 2570, 2));
  Bind(ctx_, false);
  API_JOB_INFO_RECORD j{};
  j.version = 1;
  j.sub = API_JOB_INFO_USER_CODE;
  std::strcpy(j.text, "1234");
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_JOB_INFO, &j, nullptr, 0), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  API_JOB_INFO_RECORD g{};
  g.sub = API_JOB_INFO_USER_CODE;
  g.u.values.value = 7;
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &g, 1), 300);
  EXPECT_EQ(g.u.values.value, 0u);
}

TEST_F(ApiStatusItems, PunchNamesModesAndAModelWithoutPunches) {
  struct Block {
    API_JOB_INFO_RECORD r;
    char buffer[512];
  } b{};
  b.r.version = 1;
  b.r.sub = API_JOB_INFO_PUNCH_NAMES;
  b.r.u.values.value = 2;  // no such mode
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &b, 1), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  b.r.u.values.value = 1;  // mode 1 without room
  b.r.u.values.size = 0;
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &b, 1), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  b.r.u.values.value = 0;
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_INFO, &b, 1), 300);
  // This model's command table has no punch command, so there is no size to report (the empty lists with
  // mode 1 are shown on the offers printer).
  EXPECT_EQ(b.r.u.values.size, 0u);
}

// ---- Print method ----

TEST_F(ApiStatusItems, PrintMethodsRefusedWhateverTheRecordHolds) {
  for (DWORD method : {4u, 6u, 11u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(method);
    API_PRINT_METHOD_RECORD r{};
    r.version = 2;
    r.method = method;
    EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, &r, nullptr, 0), -1);
    EXPECT_EQ(Error(), API_ERROR_REFUSED);
  }
}

TEST_F(ApiStatusItems, AVersionZeroRecordIsReadLikeVersionOneAndNoFurther) {
  // A 392-byte record holding every flag: a read past it would be caught by the address checker.
  std::vector<BYTE> bytes(API_PRINT_METHOD_RECORD_V1_BYTES, 0);
  DWORD head[3] = {0, 0, 0xFFFF};
  std::memcpy(bytes.data(), head, sizeof head);
  std::memcpy(bytes.data() + 12, "USER1", 6);
  int answer = ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, bytes.data(), nullptr, 0);
  if (answer == 0) { EXPECT_EQ(ApiSettingText(ctx_, sid::rdmUserID), "USER1"); }
}

TEST_F(ApiStatusItems, PrintMethodGetFlagsByVersionAndTextsThatDoNotFitLeftOut) {
  int limit = ZARNDrvGetCaps(h_, 83, nullptr);
  if (limit == 8) {
    API_PRINT_METHOD_RECORD r{};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &r, 1), -1);
    EXPECT_EQ(Error(), API_ERROR_VERSION);
  }
  ApiSetSettingText(ctx_, sid::rdmOwnerName, std::string(20, 'O'));  // longer than its field
  ApiSetSettingText(ctx_, sid::rdmDocumentName, "DOC");
  ApiSetSettingText(ctx_, sid::rdmMergeFileName, "merge.dat");
  struct Case {
    DWORD version;
    int size;
    DWORD flags;
  } cases[] = {{1, 392, 0x7F}, {2, 408, 0x1F9}, {3, 484, 0x7FF9}};
  for (const Case& c : cases) {
    if (limit == 8 && c.version == 1) continue;
    SCOPED_TRACE(c.version);
    // The record is exactly its version's size.
    std::vector<BYTE> bytes((size_t)c.size, 0xEE);
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, bytes.data(), c.version), c.size);
    API_PRINT_METHOD_RECORD r{};
    std::memcpy(&r, bytes.data(), bytes.size());
    EXPECT_EQ(r.version, c.version);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.ownerName[0], 0);
    EXPECT_STREQ(r.documentName, "DOC");
    EXPECT_STREQ(r.mergeFileName, "merge.dat");
    if (c.version == 3) { EXPECT_STREQ(r.saveDocument, "DOC"); }
  }
}

// A set reads the driver INI as the file is at that set: an outside edit in place between two sets, even
// one that keeps the file's size and time, is what the next set starts from. The print method the set
// writes back is written when the file lacks it, and the file is left alone when it holds it.
TEST_F(ApiStatusItems, EachSetStartsFromTheIniAsItIsThen) {
  API_PAPER_SIZE_RECORD a3{1, DMPAPER_A3, 0, 0, 0, {}}, a4{1, DMPAPER_A4, 0, 0, 0, {}};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &a3, nullptr, 0), 0) << Error();
  API_PRINT_METHOD_RECORD g{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &g, 2), 408);
  const std::u16string method = IniText(u"PrnMethod");
  ASSERT_EQ(method, kvp::FromUtf8(std::to_string(g.method)));
  ASSERT_EQ(method.size(), 1u);

  std::string host;
  ASSERT_EQ(kvp::MapPath(IniPath(), host), 0u);
  auto read = [&] {
    std::ifstream f(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  // Written back when an outside program took the key out.
  std::string text = read();
  const size_t at = text.find("PrnMethod=");
  ASSERT_NE(at, std::string::npos);
  std::string without = text;
  without.erase(at, text.find('\n', at) + 1 - at);
  std::ofstream(host, std::ios::binary | std::ios::trunc) << without;
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &a4, nullptr, 0), 0) << Error();
  EXPECT_EQ(IniText(u"PrnMethod"), method);

  // Changed in place by an outside program, keeping the size and the time: the next set starts from it
  // and leaves it in the file.
  text = read();
  const char other = method == u"5" ? '0' : '5';
  struct stat before {};
  ASSERT_EQ(stat(host.c_str(), &before), 0);
  {
    std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)(text.find("PrnMethod=") + 10));
    f.put(other);
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PAPER_SIZE, &a3, nullptr, 0), 0) << Error();
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &g, 2), 408);
  EXPECT_EQ(g.method, DWORD(other - '0'));
  EXPECT_EQ(IniText(u"PrnMethod"), std::u16string(1, char16_t(other)));
}

TEST_F(ApiStatusItems, NormalPrintWithAUserIdIsWrittenAndReadBack) {
  API_PRINT_METHOD_RECORD r{};
  r.version = 2;
  r.method = 0;
  r.flags = PMF_USER_ID;
  std::strcpy(r.userId, "U-1");  // not alphanumeric
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, &r, nullptr, 0), -1);
  std::memset(r.userId, 'A', sizeof r.userId);  // no NUL inside the field
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, &r, nullptr, 0), -1);
  std::strcpy(r.userId, "USER01");
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, &r, nullptr, 0), 0) << Error();
  EXPECT_EQ(IniText(u"PrnMethod"), u"0");
  API_PRINT_METHOD_RECORD g{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &g, 2), 408);
  EXPECT_EQ(g.method, 0u);
  EXPECT_STREQ(g.userId, "USER01");
  // Status 26 reads and writes the user ID alone; an empty one is fine for a normal print.
  API_USER_ID_RECORD u{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_USER_ID, &u, 1), 392);
  EXPECT_EQ(u.flags, 1u);
  EXPECT_STREQ(u.userId, "USER01");
  API_USER_ID_RECORD e{1, 0, 0, {}, {}};
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_USER_ID, &e, nullptr, 0), 0);
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_USER_ID, &u, 1), 392);
  EXPECT_EQ(u.flags, 0u);
  EXPECT_EQ(u.userId[0], 0);
  // With a security print in force an empty user ID is refused.
  // (the set reloads the method from the driver INI, where a set keeps it)
  EXPECT_TRUE(WritePrivateProfileStringW(CfgGetPrinterName(ctx_), u"PrnMethod", u"1", IniPath().c_str()));
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_USER_ID, &e, nullptr, 0), -1);
}

// ---- Colour and quality ----

TEST_F(ApiStatusItems, PlanesRefuseAllZeroAndTheModelHasNoBrightness) {
  API_PLANE_USE_RECORD p{1, 0, 0, 0, 0, {}};
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PLANE_USE, &p, nullptr, 0), -1);
  // The model's data has no brightness node, so the per-object items read the stored value but take no
  // other; the offers printer shows the signed values and the routing by object.
  API_OBJECT_VALUE_RECORD g{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_BRIGHTNESS, &g, 1), 32);
  const int16_t stored = g.value;
  API_OBJECT_VALUE_RECORD s{};
  s.version = 1;
  s.value = -20;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_BRIGHTNESS, &s, nullptr, 0), -1);
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_BRIGHTNESS, &g, 1), 32);
  EXPECT_EQ(g.value, stored);
}

TEST_F(ApiStatusItems, ResolutionByCodeIsReadBackAsTheFirstCodeOfItsDpi) {
  ASSERT_EQ(ApiGetResolutionForm(Bind(ctx_)), 0);  // this model lists codes
  Bind(ctx_, false);
  ASSERT_EQ(SetValue(API_STATUS_RESOLUTION, 17), 0) << Error();
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr), 600u);
  API_STATUS_VALUE_RECORD r{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_RESOLUTION, &r, 1), 32);
  EXPECT_EQ(r.value, 3u);
  EXPECT_EQ(SetValue(API_STATUS_RESOLUTION, 9999), -1);  // a code of no table row
  EXPECT_EQ(Error(), API_ERROR_GENERAL);
}

// ---- Further single values ----

TEST_F(ApiStatusItems, SingleValuesByTheirGuards) {
  // A failed guard answers -1 also for a NULL record.
  for (DWORD id : {52u, 53u, 57u, 265u, 266u, 268u}) {
    SCOPED_TRACE(id);
    int holds = ZARNDrvGetCaps(h_, id == 52 ? 80 : id == 53 ? 81 : id == 57 ? 87 : id + 11, nullptr);
    bool guard = holds != -1 && holds != 0;
    EXPECT_EQ(ZARNDrvGetStatus(h_, id, nullptr, 1), guard ? 32 : -1);
  }
  // Page separation takes 0 or 1 only, and only with the model switch bit.
  EXPECT_EQ(SetValue(API_STATUS_PAGE_SEPARATION, 2), -1);
  // Reduce font is read only.
  API_STATUS_VALUE_RECORD r{1, 0, {}};
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_REDUCE_FONT, &r, 1), 32);
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_REDUCE_FONT, &r, nullptr, 0), -1);
  EXPECT_EQ(Error(), API_ERROR_GENERAL);
  // The handlers themselves (this model keeps most of these functions as excluded nodes, which the
  // engine refuses before any handler runs): a value that passes its constraints is stored and verified.
  Bind(ctx_);
  for (DWORD id : {48u, 49u, 72u, 74u, 257u, 263u, 76u, 77u}) {
    SCOPED_TRACE(id);
    const WORD setting = (WORD)ApiEditStatusRow(id)->setting;
    for (DWORD value : {0u, 1u, 2u}) {
      API_STATUS_VALUE_RECORD v{1, value, {}};
      bool passes = ApiValuePasses(ctx_, setting, value);
      EXPECT_EQ(ApiSetStatusSingleValue(ctx_, id, &v, nullptr, 0), passes ? 1 : -1);
      if (!passes) continue;
      EXPECT_EQ(ApiVerifyStatusSingleValue(ctx_, id, &v, nullptr, 0), 1);
      API_STATUS_VALUE_RECORD g{};
      EXPECT_EQ(ApiGetStatusSingleValue(ctx_, id, &g, 1), 32);
      EXPECT_EQ(g.value, value);
    }
  }
  // Page separation takes 0 and 1 only, whatever the constraints say.
  API_STATUS_VALUE_RECORD two{1, 2, {}};
  EXPECT_EQ(ApiSetStatusSingleValue(ctx_, API_STATUS_PAGE_SEPARATION, &two, nullptr, 0), -1);
  Bind(ctx_, false);
}

TEST_F(ApiStatusItems, ActionsAndPreviewAreRefusedWhereTheModelOffersNone) {
  // The model's data offers neither the pause and save actions nor a preview: each set is refused and
  // the driver INI's action word stays as it was (the offers printer shows both taken).
  const std::u16string word = IniText(u"rdmAction");
  for (DWORD id : {API_STATUS_ACTION_PAUSE, API_STATUS_ACTION_SAVE, API_STATUS_PREVIEW_PRINT}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(SetValue(id, 1), -1);
  }
  EXPECT_EQ(IniText(u"rdmAction"), word);
}

// ---- Load share and trays ----

TEST_F(ApiStatusItems, LoadShareWithBothRowsOfAValueMarked) {
  API_CONNECTION* conn = ApiFindConnection(h_);
  for (LOAD_SHARE_ROW& row : conn->loadShare) row.allowed = row.apiValue == 0;
  StgSetValue(ctx_, sid::rdmLoadShare, 16);
  API_STATUS_VALUE_RECORD r{1, 7, {}};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_LOAD_SHARE, &r, 1), 32);
  EXPECT_EQ(r.value, 0u);
  int answer = SetValue(API_STATUS_LOAD_SHARE, 0);
  if (answer == -1) { EXPECT_EQ(Error(), API_ERROR_COMBINATION); }  // the paper does not fit; never refused by the verify
  EXPECT_EQ(SetValue(API_STATUS_LOAD_SHARE, 1), -1);  // no marked row
  // A stored value no marked row holds: -1, and the caller's bytes are not an answer.
  StgSetValue(ctx_, sid::rdmLoadShare, 2);
  r.value = 7;
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_LOAD_SHARE, &r, 1), -1);
  EXPECT_EQ(Error(), API_ERROR_GENERAL);
}

TEST_F(ApiStatusItems, TrayInformationOfARollAndOfCodesInNoSlot) {
  API_TRAY_INFO_RECORD r{};
  r.tray = 12345;
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_TRAY_INFO, &r, 1), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  std::vector<DWORD> trays((size_t)std::max(ZARNDrvGetCaps(h_, 2, nullptr), 0));
  ASSERT_FALSE(trays.empty());
  ZARNDrvGetCaps(h_, 2, trays.data());
  int n = 0;
  const DWORD* slots = ApiGetTraySlotTable(&n);
  for (DWORD tray : trays) {
    SCOPED_TRACE(tray);
    bool inSlot = false;
    for (int i = 0; i < n; ++i) inSlot |= slots[i] == tray;
    API_TRAY_INFO_RECORD t{};
    std::memset(&t, 0xEE, sizeof t);
    t.tray = tray;
    ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_TRAY_INFO, &t, 1), 56);
    if (!inSlot) {
      EXPECT_EQ(t.paper, 0u);
      EXPECT_EQ(t.orientation, 0u);
      EXPECT_EQ(t.media, 0u);
      EXPECT_EQ(t.lock, 0u);
    }
    EXPECT_NE(t.portraitLimits[0], 0xEEEEEEEEu);
  }
}

// ---- Presets and authentication ----

TEST_F(ApiStatusItems, PresetNumberRefusals) {
  API_PRESET_NUMBER_RECORD r{};
  r.version = 1;
  r.number = 1;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRESET_NUMBER, &r, nullptr, 0), -1);
  r.version = 2;
  r.number = 0;
  EXPECT_EQ(ZARNDrvSetStatus(h_, API_STATUS_PRESET_NUMBER, &r, nullptr, 0), -1);
  if (!ApiHasCapability(ctx_, 85)) {
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRESET_NUMBER, nullptr, 2), -1);
    return;
  }
  // No preset in force: a get of the current one answers without texts.
  StgSetValue(ctx_, sid::rdmPresetNo, 255);
  std::memset(r.name, 'x', sizeof r.name);
  r.number = 0;
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRESET_NUMBER, &r, 2), 824);
  EXPECT_EQ(r.name[0], 0);
  Init(13);
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRESET_NUMBER, &r, 2), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
}

}  // namespace
