// The print-method item (status 10) on a printer whose data file offers every method and a hard disk
// to keep jobs on: the checks of each method with their codes, the job-password limit against the
// record versions, and what the job-control link is handed. The same printer's further items (quality,
// colour, macros, presets, authentication, load share, single values) follow.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "api_fixture.h"
#include "api_offers_printer.h"
#include "api_status.h"
#include "api_status_texts.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvtest/companion_script.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "driverdata/rule_values.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "config/ini.h"
#include "kvplat/text.h"
#include "settings/regions.h"

namespace {

class ApiMethodOffers : public apitest::ApiTest {
 protected:
  // A printer of the test data, with the job password's longest length raised to 8 when asked, and the
  // hard disk installed (every method but normal printing keeps the job on it).
  void Open(bool eightDigitPasswords = false) {
    auto edit = [&](std::string& text) {
      if (!eightDigitPasswords) return;
      const std::string from = "QDV_IDC_PRINTTYPE_EDIT_PASSWORD: String\n*StringValue: 4";
      const size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, from.size(), "QDV_IDC_PRINTTYPE_EDIT_PASSWORD: String\n*StringValue: 8");
    };
    // Each opening adds a printer of its own, so that one test can try both limits.
    const std::string n = std::to_string(++printers_);
    const std::u16string name = u"Method plotter " + std::u16string(n.begin(), n.end());
    const std::u16string file = u"kvmethod" + std::u16string(n.begin(), n.end()) + u".dat";
    ASSERT_TRUE(apitest::AddOffersPrinter(name.c_str(), file.c_str(), edit));
    h_ = ZARNDrvEnable(("Method plotter " + n).c_str());
    ASSERT_NE(h_, 0u);
    API_INIT_RECORD init{sizeof(API_INIT_RECORD), 16};
    ASSERT_EQ(ZARNDrvInit(h_, &init), 1);
    ctx_ = Ctx(h_);
    ASSERT_NE(ctx_, nullptr);
    const ITEM_SYMBOL* disk = StgFindSymbolByName("QDV_OptionHDD");
    ASSERT_NE(disk, nullptr);
    StgSetValue(ctx_, disk->id, 1);
  }
  void TearDown() override {
    if (h_) ZARNDrvDisable(h_);
    ApiTest::TearDown();
  }
  int Set(const API_PRINT_METHOD_RECORD& r) {
    API_PRINT_METHOD_RECORD copy = r;
    return ZARNDrvSetStatus(h_, API_STATUS_PRINT_METHOD, &copy, nullptr, 0);
  }
  int Error() { return ZARNDrvGetLastError(h_); }
  // An item of one value.
  int SetValue(DWORD id, DWORD value) {
    API_STATUS_VALUE_RECORD r{1, value, {}};
    return ZARNDrvSetStatus(h_, id, &r, nullptr, 0);
  }
  DWORD GetValue(DWORD id) {
    API_STATUS_VALUE_RECORD r{1, 77, {}};
    EXPECT_EQ(ZARNDrvGetStatus(h_, id, &r, 1), 32);
    return r.value;
  }

  // An item of one value per object (its common value set; every object read back).
  int SetObjectValue(DWORD id, int16_t value) {
    API_OBJECT_VALUE_RECORD r{};
    r.version = 1;
    r.value = value;
    return ZARNDrvSetStatus(h_, id, &r, nullptr, 0);
  }
  API_OBJECT_VALUE_RECORD GetObjectValue(DWORD id) {
    API_OBJECT_VALUE_RECORD r{};
    EXPECT_EQ(ZARNDrvGetStatus(h_, id, &r, 1), 32);
    return r;
  }

  // The quality items need the user's own quality chosen.
  void ChooseOwnQuality() {
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 160);
  }
  // This connection's descriptor of a setting takes the item key of its control, as the dictionary of a
  // printer that shows the setting would. This model's dictionary leaves the colour settings without
  // keys, so that its validation resets their stored values by their allowed values.
  void KeyLikeItsControl(WORD id, const char* control) {
    const ITEM_SYMBOL* symbol = StgFindSymbolByName(control);
    ASSERT_NE(symbol, nullptr) << control;
    ASSERT_EQ(symbol->id, id);
    ITEM_DESC* row = StgFindItem(ctx_, id);
    ASSERT_NE(row, nullptr);
    row->key = symbol->key;
  }
  // Sets or clears bit 1 of [ZARNAPI] ZARNAPIFunc1 in the installed model INI.
  void SetModelSwitchBit1(bool on) {
    const std::string path = DriverFile("kvdrvmod.ini");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string key = "ZARNAPIFunc1=";
    const size_t at = s.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t end = s.find('\n', at);
    int bits = std::atoi(s.substr(at + key.size(), end - at - key.size()).c_str());
    bits = on ? bits | 2 : bits & ~2;
    s.replace(at, end - at, key + std::to_string(bits));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << s;
    kvp::test::NoteOutsideChange();
  }

  API_HANDLE h_ = 0;
  SETTING_CONTEXT* ctx_ = nullptr;
  int printers_ = 0;
};

// A record of a version with a method, its flags and its texts by field.
struct Texts {
  const char* userId = nullptr;
  const char* jobPassword4 = nullptr;
  const char* storedPassword4 = nullptr;
  const char* owner = nullptr;
  const char* document = nullptr;
  const char* merge = nullptr;
  const char* overlay = nullptr;
  const char* jobPassword8 = nullptr;
  const char* storedPassword8 = nullptr;
};
API_PRINT_METHOD_RECORD Record(DWORD version, DWORD method, DWORD flags, const Texts& t) {
  API_PRINT_METHOD_RECORD r{};
  r.version = version;
  r.method = method;
  r.flags = flags;
  auto put = [](char* field, size_t width, const char* text) {
    if (text) std::strncpy(field, text, width - 1);
  };
  put(r.userId, sizeof r.userId, t.userId);
  put(r.jobPassword4, sizeof r.jobPassword4, t.jobPassword4);
  put(r.storedPassword4, sizeof r.storedPassword4, t.storedPassword4);
  put(r.ownerName, sizeof r.ownerName, t.owner);
  put(r.documentName, sizeof r.documentName, t.document);
  put(r.mergeFileName, sizeof r.mergeFileName, t.merge);
  put(r.overlayPath, sizeof r.overlayPath, t.overlay);
  put(r.jobPassword8, sizeof r.jobPassword8, t.jobPassword8);
  put(r.storedPassword8, sizeof r.storedPassword8, t.storedPassword8);
  return r;
}

TEST_F(ApiMethodOffers, EachMethodByItsChecks) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const char* overlay = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\form.rpo";
  struct Case {
    const char* what;
    DWORD version, method, flags;
    Texts texts;
    int answer;
    int code;  // of a refusal
  } cases[] = {
      {"normal, no user ID", 2, 0, PMF_USER_ID, {}, 0, 0},
      {"normal, a user ID with a dash", 2, 0, PMF_USER_ID, {.userId = "U-1"}, -1, API_ERROR_REFUSED},
      {"security", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD4, {.userId = "USER1", .jobPassword4 = "1234"}, 0, 0},
      {"security, no user ID", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD4, {.jobPassword4 = "1234"}, -1, API_ERROR_REFUSED},
      {"security, 3 digits", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD4, {.userId = "U1", .jobPassword4 = "123"}, -1,
       API_ERROR_REFUSED},
      {"security, a letter", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD4, {.userId = "U1", .jobPassword4 = "12a4"}, -1,
       API_ERROR_REFUSED},
      {"security, 5 digits at L 4", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD8, {.userId = "U1", .jobPassword8 = "12345"},
       -1, API_ERROR_REFUSED},
      {"security, 4 digits at L 4", 2, 1, PMF_USER_ID | PMF_JOB_PASSWORD8, {.userId = "U1", .jobPassword8 = "1234"}, 0,
       0},
      {"proof", 2, 2, PMF_USER_ID, {.userId = "USER2"}, 0, 0},
      {"proof, no user ID", 2, 2, PMF_USER_ID, {}, -1, API_ERROR_REFUSED},
      {"stored, empty password, names", 2, 3, PMF_STORED_PASSWORD4 | PMF_OWNER_NAME | PMF_DOCUMENT_NAME,
       {.owner = "Owner", .document = "Plan 1"}, 0, 0},
      {"stored, 2 digits", 2, 3, PMF_STORED_PASSWORD4, {.storedPassword4 = "12"}, -1, API_ERROR_REFUSED},
      {"stored, a quote in the owner", 2, 3, PMF_OWNER_NAME, {.owner = "O\"wner"}, -1, API_ERROR_REFUSED},
      {"stored and printed", 2, 4, 0, {}, -1, API_ERROR_REFUSED},
      {"file merge", 2, 5, PMF_MERGE_FILE, {.merge = "merge.dat"}, 0, 0},
      {"file merge, a colon", 2, 5, PMF_MERGE_FILE, {.merge = "c:merge"}, -1, API_ERROR_REFUSED},
      {"remote", 2, 6, 0, {}, -1, API_ERROR_REFUSED},
      {"form overlay", 2, 7, PMF_OVERLAY_PATH, {.overlay = overlay}, 0, 0},
      {"form overlay, another extension", 2, 7, PMF_OVERLAY_PATH,
       {.overlay = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\form.txt"}, -1, API_ERROR_REFUSED},
      {"form overlay, a relative path", 2, 7, PMF_OVERLAY_PATH, {.overlay = "form.rpo"}, -1, API_ERROR_REFUSED},
      {"pause", 3, 8, PMF_USER_ID | PMF_HOLD_DOCUMENT, {.userId = "USER3", .document = "Plan"}, 0, 0},
      {"pause, a dash in the user ID", 3, 8, PMF_USER_ID, {.userId = "U-3"}, -1, API_ERROR_CHARACTERS},
      {"pause, no user ID", 3, 8, PMF_USER_ID, {}, -1, API_ERROR_REFUSED},
      {"pause, a quote in the document", 3, 8, PMF_USER_ID | PMF_HOLD_DOCUMENT, {.userId = "U3", .document = "P\"n"},
       -1, API_ERROR_CHARACTERS},
      {"save", 3, 9, PMF_USER_ID | PMF_SAVE_DOCUMENT | PMF_SAVE_PASSWORD,
       {.userId = "U4", .document = "Plan", .storedPassword8 = "123456"}, 0, 0},
      {"save, 2 digits", 3, 9, PMF_USER_ID | PMF_SAVE_PASSWORD, {.userId = "U4", .storedPassword8 = "12"}, -1,
       API_ERROR_REFUSED},
      {"save, a letter", 3, 9, PMF_USER_ID | PMF_SAVE_PASSWORD, {.userId = "U4", .storedPassword8 = "12a4"}, -1,
       API_ERROR_CHARACTERS},
      {"print and save", 3, 10, PMF_USER_ID | PMF_PRINTSAVE_DOCUMENT, {.userId = "U5", .document = "Plan"}, 0, 0},
      {"print and save, a quote", 3, 10, PMF_USER_ID | PMF_PRINTSAVE_DOCUMENT, {.userId = "U5", .document = "\""}, -1,
       API_ERROR_CHARACTERS},
      // Version 2 cannot carry the document flag of the save methods: the quote is not looked at.
      {"print and save, version 2", 2, 10, PMF_USER_ID | PMF_PRINTSAVE_DOCUMENT, {.userId = "U5", .document = "\""},
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Normal printing between the cases, so that every refusal shows it kept the method it found.
    ASSERT_EQ(Set(Record(2, 0, 0, {})), 0) << Error();
    EXPECT_EQ(Set(Record(c.version, c.method, c.flags, c.texts)), c.answer) << Error();
    if (c.answer == 0) {
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrnMethod, nullptr), c.method);
    } else {
      EXPECT_EQ(Error(), c.code);
      EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrnMethod, nullptr), 0u);
    }
  }
  // The overlay is kept as the full path the check prepared, and its file is there.
  ASSERT_EQ(Set(Record(2, 7, PMF_OVERLAY_PATH, {.overlay = overlay})), 0) << Error();
  EXPECT_EQ(ApiSettingText(ctx_, sid::wdmOvlPath), overlay);
  // The form overlay is refused while the watermark function is on.
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  EXPECT_EQ(Set(Record(2, 7, PMF_OVERLAY_PATH, {.overlay = overlay})), -1);
}

// A stored job is refused while a custom paper is in use and the data raises the stored-job paper notice
// for it; a standard paper, or the custom paper named only through the output size, is judged by the
// paper actually in use.
TEST_F(ApiMethodOffers, AStoredJobOnACustomPaperIsRefusedWhenItsNoticeWouldShow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const API_PRINT_METHOD_RECORD stored =
      Record(2, 3, PMF_OWNER_NAME | PMF_DOCUMENT_NAME, {.owner = "Owner", .document = "Plan 1"});
  struct Case {
    const char* what;
    DWORD paper, outPaper;
    int answer;
  } cases[] = {
      {"A4, same as paper", 9, 1024, 0},
      {"custom, same as paper", 256, 1024, -1},
      {"custom, another custom output size", 256, 384, -1},
      {"A4 with a custom output size: no notice for the A4 node", 9, 384, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Set(Record(2, 0, 0, {})), 0) << Error();
    StgSetValue(ctx_, sid::dmPaperSize, c.paper);
    StgSetValue(ctx_, sid::rdmOutPaperSize, c.outPaper);
    EXPECT_EQ(Set(stored), c.answer) << Error();
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPrnMethod, nullptr), c.answer == 0 ? 3u : 0u);
    EXPECT_EQ(StgGetValue(ctx_, sid::dmPaperSize, nullptr), c.paper);  // the trial leaves the paper
  }
}

TEST_F(ApiMethodOffers, SecurityPrintIsReadBackAndHandedToTheJobControlLink) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(Set(Record(2, 1, PMF_USER_ID | PMF_JOB_PASSWORD4, {.userId = "USER1", .jobPassword4 = "1234"})), 0)
      << Error();
  API_PRINT_METHOD_RECORD g{};
  ASSERT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &g, 2), 408);
  EXPECT_EQ(g.method, 1u);
  EXPECT_EQ(g.flags, 0x1F9u);
  EXPECT_STREQ(g.userId, "USER1");
  EXPECT_STREQ(g.jobPassword8, "1234");
  // The user ID and the job password were written to the job-control link (its items 4 and 3).
  const std::string log = kvtest::ReadCompanionLog(root_.path(), "KAVJC64");
  EXPECT_NE(log.find("set 4 1 18 USER1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("set 3 1 18 (4 characters)\n"), std::string::npos) << log;
}

TEST_F(ApiMethodOffers, TheJobPasswordLimitAgainstTheRecordVersions) {
  // With passwords of up to 4 digits a version-1 record is taken and the 8-digit field holds 4 at most;
  // with up to 8 a version-1 record is refused, and so is a version-1 get.
  struct Case {
    bool eight;
    DWORD version;
    const char* password;
    int answer;
  } cases[] = {{false, 1, "1234", 0}, {false, 2, "12345", -1}, {false, 2, "1234", 0},
               {true, 1, "1234", -1}, {true, 2, "12345678", 0}, {true, 2, "123", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << (c.eight ? 8 : 4) << " version " << c.version << " " << c.password);
    ASSERT_NO_FATAL_FAILURE(Open(c.eight));
    ASSERT_EQ(ZARNDrvGetCaps(h_, 83, nullptr), c.eight ? 8 : 4);
    const DWORD flags = PMF_USER_ID | (c.version == 1 ? PMF_JOB_PASSWORD4 : PMF_JOB_PASSWORD8);
    Texts t{.userId = "U1"};
    (c.version == 1 ? t.jobPassword4 : t.jobPassword8) = c.password;
    EXPECT_EQ(Set(Record(c.version, 1, flags, t)), c.answer) << Error();
    API_PRINT_METHOD_RECORD g{};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRINT_METHOD, &g, 1), c.eight ? -1 : 392);
    if (c.eight) { EXPECT_EQ(Error(), API_ERROR_VERSION); }
    ZARNDrvDisable(h_);
    h_ = 0;
  }
}

// ---- Authentication ----

TEST_F(ApiMethodOffers, AuthenticationModesAndAFailedPrinterDataWrite) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZARNDrvGetCaps(h_, 82, nullptr), 2);  // the secure mode is offered too
  auto set = [&](DWORD mode, const char* key = "") {
    API_AUTH_SECURE_RECORD r{1, mode, {}, {}};
    // The field need not end in a NUL: a key of the full width fills it.
    std::memcpy(r.networkKey, key, std::min(std::strlen(key), sizeof r.networkKey));
    return ZARNDrvSetStatus(h_, API_STATUS_AUTH_SECURE, &r, nullptr, 0);
  };
  auto mode = [](API_HANDLE h) {
    API_AUTH_SECURE_RECORD r{1, 99, {}, {}};
    EXPECT_EQ(ZARNDrvGetStatus(h, API_STATUS_AUTH_SECURE, &r, 1), 44);
    return r.mode;
  };
  struct Case {
    DWORD mode;
    const char* key;
    int answer, code;
  } cases[] = {{1, "", 0, 0},
               {2, "net key 1", 0, 0},
               {0, "", 0, 0},
               {3, "", -1, API_ERROR_REFUSED},
               {2, "tab\tkey", -1, API_ERROR_CHARACTERS},
               {2, "\xE9t\xE9", -1, API_ERROR_CHARACTERS},
               {2, "0123456789012345678901234567890123", -1, API_ERROR_REFUSED}};  // 34: past the field
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.key);
    const DWORD before = mode(h_);
    EXPECT_EQ(set(c.mode, c.key), c.answer) << Error();
    if (c.answer == 0) {
      EXPECT_EQ(mode(h_), c.mode);
    } else {
      EXPECT_EQ(Error(), c.code);
      EXPECT_EQ(mode(h_), before);
    }
  }
  if (!HasFailure()) { EXPECT_EQ(ApiSettingText(ctx_, sid::wdmAuthenticationNetworkKey), "net key 1"); }
  // A printer-data write that fails, the first (the mode) or the second (the secure mode), leaves both
  // settings as they were, here and for a connection opened afterwards.
  ASSERT_EQ(set(0), 0) << Error();
  for (unsigned nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    kvp::test::FailSpoolerCall("SetPrinterDataExW", nth);
    EXPECT_EQ(set(2, "key"), -1);
    kvp::test::FailSpoolerCall("SetPrinterDataExW", 0);
    EXPECT_EQ(mode(h_), 0u);
    API_HANDLE other = ZARNDrvEnable("Method plotter 1");
    ASSERT_NE(other, 0u);
    API_INIT_RECORD init{sizeof(API_INIT_RECORD), 16};
    ASSERT_EQ(ZARNDrvInit(other, &init), 1);
    EXPECT_EQ(mode(other), 0u);
    ZARNDrvDisable(other);
  }
}

TEST_F(ApiMethodOffers, AuthenticationUserNamesByCodePage) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto set = [&](const char* name, const char* password) {
    API_AUTH_USER_RECORD r{};
    r.version = 1;
    std::memcpy(r.userName, name, std::min(std::strlen(name), sizeof r.userName));
    std::memcpy(r.password, password, std::min(std::strlen(password), sizeof r.password));
    return ZARNDrvSetStatus(h_, API_STATUS_AUTH_USER, &r, nullptr, 0);
  };
  // Refused while authentication is off.
  EXPECT_EQ(set("user", "pw"), -1);
  API_AUTH_SECURE_RECORD on{1, 1, {}, {}};
  ASSERT_EQ(ZARNDrvSetStatus(h_, API_STATUS_AUTH_SECURE, &on, nullptr, 0), 0) << Error();
  struct Case {
    const char* acp;
    const char* name;
    const char* password;
    int answer, code;
  } cases[] = {
      {"1252", "user 1", "pass\"word", 0, 0},  // a quote is fine in a password only
      {"1252", "us\"er", "pw", -1, API_ERROR_CHARACTERS},
      {"1252", "", "pw", -1, API_ERROR_REFUSED},
      {"1252", "\xE9l\xE8ve", "pw", 0, 0},  // accented letters of the Western code page
      {"932", "\x83\x65", "pw", -1, API_ERROR_CHARACTERS},  // a double-byte character
      {"932", "user", "\x88\x9F", -1, API_ERROR_CHARACTERS},
      {"932", "user", "pw", 0, 0},
      {"1252", "012345678901234567890123456789012", "pw", -1, API_ERROR_REFUSED},  // 33 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acp << " " << c.name);
    ASSERT_EQ(kvp::ProfileSet("ACP", c.acp), 0u);
    EXPECT_EQ(set(c.name, c.password), c.answer) << Error();
    if (c.answer != 0) {
      EXPECT_EQ(Error(), c.code);
    } else {
      EXPECT_EQ(ApiSettingText(ctx_, sid::wdmAuthenticationUserName), c.name);
    }
  }
  kvp::ProfileSet("ACP", "1252");
  // The names and passwords taken were handed to the job-control link (its items 9 and 10); the refused
  // ones were not.
  const std::string log = kvtest::ReadCompanionLog(root_.path(), "KAVJC64");
  EXPECT_NE(log.find("set 9 1 258 user 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("set 10 1 386 (9 characters)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("us\"er"), std::string::npos) << log;
}

// ---- Quality ----

TEST_F(ApiMethodOffers, TonerSaveTakesOnlyTheStoredValueWhenThatIsAllItLists) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Toner save is shown without its values: capability 275 lists the stored one alone.
  DWORD listed[4] = {};
  ASSERT_EQ(ZARNDrvGetCaps(h_, 275, listed), 1);
  ASSERT_EQ(listed[0], 0u);
  auto set = [&](DWORD value, DWORD on) {
    API_FUNCTION_RECORD r{1, {value}, on};
    return ZARNDrvSetStatus(h_, API_STATUS_TONER_SAVE, &r, nullptr, 0);
  };
  auto get = [&] {
    API_FUNCTION_RECORD r{1, {99}, 99};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_TONER_SAVE, &r, 1), 32);
    return r;
  };
  ASSERT_EQ(set(0, 1), 0) << Error();
  EXPECT_EQ(get().values[0], 0u);
  EXPECT_EQ(get().on, 1u);
  EXPECT_EQ(set(1, 1), -1);  // not the stored value
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  EXPECT_EQ(get().on, 1u);
  // Switched off, the value is not looked at.
  ASSERT_EQ(set(1, 0), 0) << Error();
  EXPECT_EQ(get().on, 0u);
  EXPECT_EQ(get().values[0], 0u);
}

TEST_F(ApiMethodOffers, BrightnessIsSignedAndGoesToTheChosenObject) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The quality items need the user's own quality chosen.
  StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
  StgSetValue(ctx_, sid::rdmUserPrintMacro, 160);
  auto set = [&](int16_t value) { return SetObjectValue(API_STATUS_BRIGHTNESS, value); };
  auto get = [&] { return GetObjectValue(API_STATUS_BRIGHTNESS); };
  // One value for every object: -20 is kept and read back signed.
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);
  ASSERT_EQ(set(-20), 0) << Error();
  EXPECT_EQ(get().value, -20);
  EXPECT_EQ(set(-51), -1);  // below the node's range
  EXPECT_EQ(get().value, -20);
  // One value per object: the object chosen takes it, the common value and the other objects keep theirs.
  struct Case {
    DWORD object;
    int16_t value;
  } cases[] = {{0, 10}, {1, -30}, {2, 50}};
  StgSetValue(ctx_, sid::rdmAdjustMode, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    StgSetValue(ctx_, sid::rdmAdjustObject, c.object);
    ASSERT_EQ(set(c.value), 0) << Error();
    const API_OBJECT_VALUE_RECORD r = get();
    EXPECT_EQ(r.value, -20);
    const int16_t objects[3] = {r.text, r.line, r.image};
    EXPECT_EQ(objects[c.object], c.value);
  }
  const API_OBJECT_VALUE_RECORD r = get();
  EXPECT_EQ(r.text, 10);
  EXPECT_EQ(r.line, -30);
  EXPECT_EQ(r.image, 50);
}

// ---- Presets ----

TEST_F(ApiMethodOffers, PresetNumberIsSetAndItsNameAndCommentReadBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(ZARNDrvGetCaps(h_, 85, nullptr), 2);
  // The second preset's name and a comment of two lines (kept with an escaped line break).
  WCHAR key[CFG_LIST_NAME_CHARS] = {};
  const WCHAR* section = CfgGetPresetSection(ctx_);
  const WCHAR* ini = CfgGetIniPath(ctx_);
  ASSERT_TRUE(WritePrivateProfileStringW(section, CfgFormatPresetKey(key, 1, 1), u"Drafts", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(section, CfgFormatPresetKey(key, 1, 2), u"line 1\\nline 2", ini));
  auto set = [&](DWORD version, DWORD number) {
    API_PRESET_NUMBER_RECORD r{};
    r.version = version;
    r.number = number;
    return ZARNDrvSetStatus(h_, API_STATUS_PRESET_NUMBER, &r, nullptr, 0);
  };
  auto get = [&](DWORD number) {
    API_PRESET_NUMBER_RECORD r{};
    std::memset(r.name, 'x', sizeof r.name);
    r.version = 2;
    r.number = number;
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRESET_NUMBER, &r, 2), 824);
    return r;
  };
  struct Case {
    DWORD version, number;
    int answer;
  } cases[] = {{2, 2, 0}, {1, 1, -1}, {2, 0, -1}, {2, 3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " number " << c.number);
    EXPECT_EQ(set(c.version, c.number), c.answer) << Error();
    // The preset in force stays the second.
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmPresetNo, nullptr) & 0xFF, 1u);
    const API_PRESET_NUMBER_RECORD current = get(0);
    EXPECT_STREQ(current.name, "Drafts");
    EXPECT_STREQ(current.comment, "line 1\r\nline 2");
  }
  EXPECT_STREQ(get(2).name, "Drafts");
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_PRESET_NUMBER, nullptr, 2), 824);
  // With no preset in force (the settings changed since one was loaded) the current one has no texts.
  StgSetValue(ctx_, sid::rdmPresetNo, 255);
  EXPECT_EQ(get(0).name[0], 0);
}

// ---- Load share ----

TEST_F(ApiMethodOffers, LoadShareByItsMarkedModes) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Value 0 has both of its modes marked, 1 one of its two, 2 and 3 none.
  DWORD groups[8] = {};
  ASSERT_EQ(ZARNDrvGetCaps(h_, 93, groups), 4);
  EXPECT_EQ(groups[0], 0u);
  EXPECT_EQ(groups[1], 0u);
  EXPECT_EQ(groups[2], 1u);
  EXPECT_EQ(groups[3], 1u);
  auto set = [&](DWORD value) {
    API_STATUS_VALUE_RECORD r{1, value, {}};
    return ZARNDrvSetStatus(h_, API_STATUS_LOAD_SHARE, &r, nullptr, 0);
  };
  auto get = [&](int answer = 32) {
    API_STATUS_VALUE_RECORD r{1, 77, {}};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_LOAD_SHARE, &r, 1), answer);
    return r.value;
  };
  struct Case {
    DWORD value;
    int answer;
    DWORD stored;  // after the set
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {2, -1, 0}, {3, -1, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(set(c.value), c.answer) << Error();
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmLoadShare, nullptr), c.stored);
    EXPECT_EQ(get(), c.stored);
  }
  // The second mode of a value reads back as that value; a mode no marked row holds has no answer.
  StgSetValue(ctx_, sid::rdmLoadShare, 16);
  EXPECT_EQ(get(), 0u);
  StgSetValue(ctx_, sid::rdmLoadShare, 18);
  get(-1);
  EXPECT_EQ(Error(), API_ERROR_GENERAL);
}

// ---- Switches of one value ----

TEST_F(ApiMethodOffers, SingleValueSwitchesByTheirGuards) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Stored and read back; a value the switch does not offer is refused and the stored one kept. (Image
  // printing is an item of the user's own quality, which must be chosen.)
  StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
  StgSetValue(ctx_, sid::rdmUserPrintMacro, 160);
  for (DWORD id : {API_STATUS_IMAGE_PRINT, API_STATUS_JOB_COMPLETE_NOTIFY,
                   API_STATUS_JOB_ERROR_NOTIFY, API_STATUS_PREVIEW_PRINT, API_STATUS_NEAR_STANDARD}) {
    SCOPED_TRACE(id);
    for (DWORD value : {1u, 0u, 1u}) {
      ASSERT_EQ(SetValue(id, value), 0) << Error();
      EXPECT_EQ(GetValue(id), value);
    }
    EXPECT_EQ(SetValue(id, 2), -1);
    EXPECT_EQ(Error(), API_ERROR_REFUSED);
    EXPECT_EQ(GetValue(id), 1u);
  }
  // The printed-job notice's guard (its capability) fails while its switch is excluded: refused, and a
  // get answers -1 even without a record.
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 1);
  EXPECT_EQ(SetValue(API_STATUS_JOB_COMPLETE_NOTIFY, 0), -1);
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_COMPLETE_NOTIFY, nullptr, 1), -1);
  StgSetValue(ctx_, sid::rdmExtOutputDirection, 0);
  EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_JOB_COMPLETE_NOTIFY, nullptr, 1), 32);
  // Page separation (behind the model's switch, which this model sets) takes 0 and 1 only.
  for (DWORD value : {1u, 0u}) {
    ASSERT_EQ(SetValue(API_STATUS_PAGE_SEPARATION, value), 0) << Error();
    EXPECT_EQ(GetValue(API_STATUS_PAGE_SEPARATION), value);
  }
  EXPECT_EQ(SetValue(API_STATUS_PAGE_SEPARATION, 2), -1);
  EXPECT_EQ(GetValue(API_STATUS_PAGE_SEPARATION), 0u);
}

TEST_F(ApiMethodOffers, PreviewIsKeptInTheIniAndTheActionWordGainsItsBits) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const WCHAR* ini = CfgGetIniPath(ctx_);
  const WCHAR* section = CfgGetPrinterName(ctx_);
  auto iniText = [&](const WCHAR* key) {
    WCHAR buf[32] = {};
    GetPrivateProfileStringW(section, key, u"", buf, 32, ini);
    return std::u16string(buf);
  };
  // Preview: a set writes the INI key too, so the get (which reads the key first) sees it; a value
  // another program wrote there is what the get answers.
  ASSERT_EQ(SetValue(API_STATUS_PREVIEW_PRINT, 1), 0) << Error();
  EXPECT_EQ(iniText(u"PreviewPrint"), u"1");
  EXPECT_EQ(GetValue(API_STATUS_PREVIEW_PRINT), 1u);
  EXPECT_TRUE(WritePrivateProfileStringW(section, u"PreviewPrint", u"0", ini));
  EXPECT_EQ(GetValue(API_STATUS_PREVIEW_PRINT), 0u);
  // The pause, save and print-and-save actions each add their own bit to the word and keep the others.
  unsigned long before = 0;
  for (DWORD id : {API_STATUS_ACTION_PAUSE, API_STATUS_ACTION_SAVE, API_STATUS_ACTION_PRINT_AND_SAVE}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(SetValue(id, 1), 0) << Error();
    EXPECT_EQ(GetValue(id), 1u);
    const std::u16string w = iniText(u"rdmAction");
    const unsigned long now = std::stoul(std::string(w.begin(), w.end()));
    EXPECT_EQ(now & before, before);
    EXPECT_NE(now, before);
    before = now;
  }
  ASSERT_EQ(SetValue(API_STATUS_ACTION_SAVE, 0), 0) << Error();
  EXPECT_EQ(GetValue(API_STATUS_ACTION_PAUSE), 1u);
  EXPECT_EQ(GetValue(API_STATUS_ACTION_SAVE), 0u);
  EXPECT_EQ(GetValue(API_STATUS_ACTION_PRINT_AND_SAVE), 1u);
}

// Colour mode on a printer that offers modes 0-4 as a range: each object takes its own mode, and the
// model's own mode 255 is refused because the printer lists no modes to add it to (capability 61 is 0).
// The colour modes are listed by name, with 255 after them while the model INI's switch word has bit 1;
// 255 goes to every object, or, with one value per object, to images alone.
TEST_F(ApiMethodOffers, ColourMode255ForImagesWhileTheModelAllowsIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseOwnQuality();
  KeyLikeItsControl(sid::rdmColorMode, "QDV_IDC_D1021_2260");
  DWORD listed[8] = {};
  ASSERT_EQ(ZARNDrvGetCaps(h_, 61, listed), 6);
  const DWORD modes[6] = {0, 1, 2, 3, 4, 255};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(listed[i], modes[i]) << i;
  auto set = [&](int16_t value) { return SetObjectValue(API_STATUS_COLOR_MODE, value); };
  auto get = [&] { return GetObjectValue(API_STATUS_COLOR_MODE); };
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);
  ASSERT_EQ(set(3), 0) << Error();
  EXPECT_EQ(set(5), -1);  // not offered
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  ASSERT_EQ(set(255), 0) << Error();
  EXPECT_EQ(get().value, 255);
  ASSERT_EQ(set(3), 0) << Error();

  struct Case {
    DWORD object;
    int16_t value;
    bool taken;
  } cases[] = {{0, 2, true},    {1, 4, true},    {1, 255, false}, {0, 255, false},
               {2, 255, true},  {2, 5, false},   {2, 1, true}};
  StgSetValue(ctx_, sid::rdmAdjustMode, 1);
  int16_t objects[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "object " << c.object << " value " << c.value);
    StgSetValue(ctx_, sid::rdmAdjustObject, c.object);
    EXPECT_EQ(set(c.value), c.taken ? 0 : -1);
    if (c.taken) objects[c.object] = c.value;
    const API_OBJECT_VALUE_RECORD r = get();
    EXPECT_EQ(r.value, 3);  // the common value stays
    EXPECT_EQ(r.text, objects[0]);
    EXPECT_EQ(r.line, objects[1]);
    EXPECT_EQ(r.image, objects[2]);
  }

  // Without bit 1, 255 is not listed and images refuse it too.
  SetModelSwitchBit1(false);
  ASSERT_EQ(ZARNDrvGetCaps(h_, 61, listed), 5);
  EXPECT_EQ(listed[4], 4u);
  StgSetValue(ctx_, sid::rdmAdjustObject, 2);
  EXPECT_EQ(set(255), -1);
  EXPECT_EQ(get().image, 1);
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);
  EXPECT_EQ(set(255), -1);
  EXPECT_EQ(get().value, 3);
}

// The matching intent is set while colour matching is on and refused while it is off, when it can still
// be read; it goes to the chosen object like the other per-object values.
TEST_F(ApiMethodOffers, MatchingIntentOnlyWhileColourMatchingIsOn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseOwnQuality();
  KeyLikeItsControl(sid::rdmColorMatching, "QDV_IDC_ICM_CHECK_MATCHING");
  KeyLikeItsControl(sid::rdmICMIntent, "QDV_IDC_ICM_CHOICE_INTENT");
  DWORD listed[8] = {};
  ASSERT_EQ(ZARNDrvGetCaps(h_, 278, listed), 4);
  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(listed[i], i);
  auto set = [&](int16_t value) { return SetObjectValue(API_STATUS_ICM_INTENT, value); };
  auto get = [&] { return GetObjectValue(API_STATUS_ICM_INTENT); };
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);

  EXPECT_EQ(SetValue(API_STATUS_COLOR_MATCHING, 2), -1);  // a switch
  ASSERT_EQ(SetValue(API_STATUS_COLOR_MATCHING, 1), 0) << Error();
  EXPECT_EQ(GetValue(API_STATUS_COLOR_MATCHING), 1u);
  ASSERT_EQ(set(2), 0) << Error();
  EXPECT_EQ(get().value, 2);
  EXPECT_EQ(set(4), -1);  // not offered
  StgSetValue(ctx_, sid::rdmAdjustMode, 1);
  StgSetValue(ctx_, sid::rdmAdjustObject, 2);
  ASSERT_EQ(set(3), 0) << Error();
  API_OBJECT_VALUE_RECORD r = get();
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(r.image, 3);

  ASSERT_EQ(SetValue(API_STATUS_COLOR_MATCHING, 0), 0) << Error();
  EXPECT_EQ(set(0), -1);
  EXPECT_EQ(Error(), API_ERROR_REFUSED);
  r = get();
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(r.image, 3);
}

// A matching mode is set only while colour matching is off, and a stored profile must exist for it: the
// first value past the stored profiles is refused although the mode's own test takes every profile slot.
TEST_F(ApiMethodOffers, MatchingModeUpToTheStoredProfiles) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ChooseOwnQuality();
  KeyLikeItsControl(sid::rdmColorMatching, "QDV_IDC_ICM_CHECK_MATCHING");
  KeyLikeItsControl(sid::rdmColorMatchingMode, "QDV_IDC_D1021_2256");
  EXPECT_TRUE(CfgIniWriteString(StgGetRegionCode(ctx_), u"CmmCount", kvp::FromUtf8(std::to_string(2)).c_str(),
                                CfgGetIniPath(ctx_)));
  DWORD listed[8] = {};
  ASSERT_EQ(ZARNDrvGetCaps(h_, 281, listed), 4);
  const DWORD modes[4] = {1, 128, 200, 201};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(listed[i], modes[i]) << i;
  auto set = [&](int16_t value) { return SetObjectValue(API_STATUS_COLOR_MATCHING_MODE, value); };
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);
  ASSERT_EQ(SetValue(API_STATUS_COLOR_MATCHING, 0), 0) << Error();

  struct Case {
    int profiles;
    int16_t value;
    bool taken;
  } cases[] = {{0, 200, false}, {0, 1, true},   {2, 128, true}, {2, 200, true},
               {2, 201, true},  {2, 202, false}, {2, 2, false}};
  int16_t stored = (int16_t)StgGetValue(ctx_, sid::rdmColorMatchingMode, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profiles << " profiles, value " << c.value);
    EXPECT_TRUE(CfgIniWriteString(StgGetRegionCode(ctx_), u"CmmCount",
                                  kvp::FromUtf8(std::to_string(c.profiles)).c_str(), CfgGetIniPath(ctx_)));
    if (c.value >= 200 && c.value <= 215) {
      EXPECT_EQ(RuleTestValue(sid::rdmColorMatchingMode, (DWORD)c.value, ctx_), 1);
    }
    EXPECT_EQ(set(c.value), c.taken ? 0 : -1);
    if (c.taken) stored = c.value;
    EXPECT_EQ(GetObjectValue(API_STATUS_COLOR_MATCHING_MODE).value, stored);
  }
  // With colour matching on, no mode is taken.
  ASSERT_EQ(SetValue(API_STATUS_COLOR_MATCHING, 1), 0) << Error();
  EXPECT_EQ(set(128), -1);
  EXPECT_EQ(GetObjectValue(API_STATUS_COLOR_MATCHING_MODE).value, stored);
}

// ---- User macros ----

// Without print macros but with balance macros: choosing a balance macro leaves the user's print macro at
// 32 whatever it was, and choosing the user's own quality sets the balance macro to 32. Without the user's
// macro the balance macro follows the resolution (17 at 600 dpi) once the set is applied, so another one
// fails its check and nothing moves.
TEST_F(ApiMethodOffers, BalanceMacroLeavesTheUserPrintMacroAt32) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_LE(ZARNDrvGetCaps(h_, 266, nullptr), 0);
  ASSERT_EQ(ZARNDrvGetCaps(h_, 268, nullptr), 6);
  ASSERT_EQ(StgGetValue(ctx_, sid::rdmDstResolutionW, nullptr), 600u);
  auto set = [&](DWORD balance, DWORD user, DWORD flag) {
    API_FUNCTION_RECORD r{1, {0, balance, user}, flag};
    return ZARNDrvSetStatus(h_, API_STATUS_USER_MACRO, &r, nullptr, 0);
  };
  auto get = [&] {
    API_FUNCTION_RECORD r{1, {99, 99, 99}, 99};
    EXPECT_EQ(ZARNDrvGetStatus(h_, API_STATUS_USER_MACRO, &r, 1), 32);
    return r;
  };
  auto value = [&](WORD id) { return (DWORD)StgGetValue(ctx_, id, nullptr); };
  struct Case {
    DWORD userBefore, balance, user, flag;
    bool taken;
    DWORD useAfter, balanceAfter, userAfter;
  } cases[] = {
      {33, 17, 0, 0, true, 0, 17, 32},    // the resolution's balance macro: the user's macro goes back to 32
      {35, 17, 35, 0, true, 0, 17, 32},   // whatever the record names for it
      {34, 32, 0, 0, true, 0, 17, 32},    // balance macro 32 loads the user's first quality
      {33, 19, 0, 0, false, 1, 16, 33},   // replaced by the resolution's, so its check fails
      {33, 21, 0, 0, false, 1, 16, 33},   // not offered
      {33, 0, 160, 1, true, 1, 32, 160},  // the user's own quality: the balance macro goes to 32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "balance " << c.balance << " user " << c.user << " flag " << c.flag);
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, c.userBefore);
    StgSetValue(ctx_, sid::rdmBalanceMacro, 16);
    EXPECT_EQ(set(c.balance, c.user, c.flag), c.taken ? 0 : -1) << Error();
    EXPECT_EQ(value(sid::rdmUseUserMacro), c.useAfter);
    EXPECT_EQ(value(sid::rdmBalanceMacro), c.balanceAfter);
    EXPECT_EQ(value(sid::rdmUserPrintMacro), c.userAfter);
    const API_FUNCTION_RECORD r = get();
    EXPECT_EQ(r.values[1], c.balanceAfter);
    EXPECT_EQ(r.values[2], c.userAfter);
    // Without print macros the use flag reads 0 unless the user's own quality is chosen.
    EXPECT_EQ(r.on, c.userAfter == 160 ? 1u : 0u);
  }
}

}  // namespace
