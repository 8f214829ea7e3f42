// The stores of the configuration library answer what happened: a store whose write fails answers 0 with
// the failure's cause as the last error and leaves what it would have written as it was; the same store
// answers 1 once the write goes through.
#include <functional>
#include <string>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "config/settings_file.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "settings/access.h"
#include "settings/setting_ids.h"
#include "settings/tests/platform_queries_fixture.h"

using namespace kvcfgtest;

namespace {

class StoreAnswers : public PlotterTest {
 protected:
  // Every printer-data value of the printer, as one text.
  std::string PrinterData() {
    std::vector<kvp::SplDataValue> values;
    EXPECT_EQ(kvp::SplGetAllPrinterData(printer_, values), (DWORD)ERROR_SUCCESS);
    std::string out;
    for (const kvp::SplDataValue& v : values)
      out += kvp::ToUtf8(v.name) + "=" + std::string(v.data.begin(), v.data.end()) + "\n";
    return out;
  }
};

TEST_F(StoreAnswers, AFailedWriteIsAnsweredWithItsCauseAndStoresNothing) {
  // The bidi INI and a settings file of the user, as set-up and a save would leave them.
  WCHAR bidi[CFG_MAX_PATH] = {};
  ASSERT_TRUE(CfgMakeDataFilePath(bidi, CFG_MAX_PATH, u"kvbidi.ini", ctx_));
  WriteFile(bidi, "");
  const std::u16string file = u"C:\\sets\\answers.rsr";
  WriteFile(file, "[Plotter]\r\nOld=1\r\n");
  auto bidiText = [&] { return ReadFile(bidi); };
  auto fileText = [&] { return ReadFile(file); };
  StgSetValue(ctx_, sid::rdmBidiFunc, 5);
  struct Row {
    const char* what;
    std::function<int()> store;
    std::function<std::string()> stored;
  } rows[] = {
      {"the bidi INI's flag", [&] { return BidiIniWriteFlag(ctx_, true); }, bidiText},
      {"the bidi INI's function", [&] { return BidiIniWriteFunc(ctx_, 5); }, bidiText},
      {"the bidi INI's second flag", [&] { return BidiIniWriteExFlag(ctx_, true); }, bidiText},
      {"the bidi INI's section cleared", [&] { return BidiClearIniSection(ctx_); }, bidiText},
      {"a number", [&] { return CfgWriteIniNumber(file.c_str(), u"Plotter", 7, u"Number"); }, fileText},
      {"a key, its cause kept",
       [&] { return int(CfgIniWriteString(u"Plotter", u"Key", u"written", file.c_str())); }, fileText},
      {"a settings file's header, whole or not at all",
       [&] { return CfgWriteRstHeader(file.c_str(), nullptr, ctx_, u"Plotter", 0); }, fileText},
      {"the device settings",
       [&] {
         StgSetValue(ctx_, sid::rdmPrinterMemory, StgGetValue(ctx_, sid::rdmPrinterMemory, nullptr) + 1);
         return CfgSaveDeviceSettings(printer_, ctx_, STG_BLOCK_DEVICE, CFG_SAVE_FORCE);
       },
       [&] { return PrinterData(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string before = r.stored();
    kvp::test::FailWriteAt(1);
    SetLastError(ERROR_SUCCESS);
    const int failed = r.store();
    const DWORD cause = GetLastError();
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(failed, 0);
    EXPECT_NE(cause, (DWORD)ERROR_SUCCESS) << "the failure's cause is the last error";
    EXPECT_EQ(r.stored(), before) << "nothing of the failed store is written";
    EXPECT_EQ(r.store(), 1);
    EXPECT_NE(r.stored(), before) << "the store writes once the write goes through";
  }
}

}  // namespace
