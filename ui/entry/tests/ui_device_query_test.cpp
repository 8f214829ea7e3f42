// The interface library's side of the device query against the scripted bidi library: its last reader
// (the memory type), the light query of the device-settings command, and the default trays taken over
// once.
#include <filesystem>
#include <fstream>

#include "config/bidi_state.h"
#include "devlink/bidi_query.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/library_hooks.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "ui_device_query.h"
#include "ui_fixture.h"


namespace {

class DeviceQuery : public uitest::CompanionPrinterTest {
 protected:
  void Script(const std::string& answers) { CompanionPrinterTest::Script("kvbidi64", answers); }
  std::string Text(WORD id) { return CompanionPrinterTest::Text(ctx_, id); }
};

}  // namespace

TEST_F(DeviceQuery, TheMemoryTypeFollowsItem258) {
  struct Case {
    const char* answer;
    uint64_t memoryType;
  } cases[] = {{"2", 0}, {"1", 1}, {"3", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Script(std::string("Set258=") + c.answer + "\n");
    StgSetValue(ctx_, sid::rdmMemoryType, 7);
    ASSERT_TRUE(OpenBidiDevice(0, ctx_));  // the full query reaches this library's last reader
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmMemoryType, nullptr), c.memoryType);
    EXPECT_EQ(Text(sid::rdmEmulationVersion), "ZARN 1.0");
  }
}

TEST_F(DeviceQuery, AFailedProgressQueryEmptiesTheVersions) {
  // The printer's bidirectional attribute is off: no query runs.
  StgSetString(ctx_, StgFindItem(ctx_, sid::rdmEmulationVersion), u"old");
  StgSetString(ctx_, StgFindItem(ctx_, sid::rdmSystemVersion), u"old");
  EXPECT_FALSE(UiQueryDeviceWithProgress(ctx_, nullptr));
  EXPECT_EQ(Text(sid::rdmEmulationVersion), "");
  EXPECT_EQ(Text(sid::rdmSystemVersion), "");
}

TEST_F(DeviceQuery, TheDefaultTraysAreTakenOverOnce) {
  // Without a "BidiFlag" printer data cannot be changed by the flag test: counted as taken over.
  EXPECT_TRUE(UiBidiTraysApplied(ctx_));
  ASSERT_TRUE(BidiWriteFlagValue(printer_, 1, ctx_));
  EXPECT_FALSE(UiBidiTraysApplied(ctx_));
  StgSetValue(ctx_, sid::rdmMPDefTray, 3);
  StgSetValue(ctx_, sid::rdmMPInputTray, 1);
  UiBidiApplyDefaultTrays(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmMPInputTray, nullptr), 3u);
  ASSERT_TRUE(UiBidiMarkTraysApplied(ctx_));
  EXPECT_TRUE(UiBidiTraysApplied(ctx_));
  StgSetValue(ctx_, sid::rdmMPInputTray, 1);
  UiBidiApplyDefaultTrays(ctx_);
  UiBidiSetTrayDefault(sid::rdmMPInputTray, 3, ctx_);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmMPInputTray, nullptr), 1u);
}

namespace {

// The windows that exist while the device's configuration is read (the query is running then).
size_t gWindowsWhileReading = 0;
int CountingReader(const BIDI_API* api, HANDLE device, HANDLE query, SETTING_CONTEXT* ctx) {
  gWindowsWhileReading = kvp::ui::WindowCount();
  return UiBidiReadConfig(api, device, query, ctx);
}

}  // namespace

// A query with the caller's argument (flag 1) runs under the wait window, which is gone afterwards
// whether the device answered or refused the query.
TEST_F(DeviceQuery, AFlagOneQueryRunsUnderTheWaitWindowAndClosesIt) {
  ctx_->work->attributesKnown = 1;
  ctx_->work->printerAttributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  LIBRARY_HOOKS own{};
  own.BidiReadConfig = CountingReader;
  StgFillLibraryHooks(&own);
  struct Case {
    const char* script;
    bool answered;
  } cases[] = {{"", true}, {"OpenQueryResult=0\nOpenQueryError=14\n", false}, {"ModelResult=0\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    size_t before = kvp::ui::WindowCount();
    gWindowsWhileReading = 0;
    EXPECT_EQ(BidiQueryDeviceForState(ctx_, nullptr), c.answered);
    if (c.answered) {
      EXPECT_GT(gWindowsWhileReading, before) << "the wait window is up while the device answers";
    }
    EXPECT_EQ(kvp::ui::WindowCount(), before);
  }
  // Without the flag no wait window comes up.
  Script("");
  size_t before = kvp::ui::WindowCount();
  EXPECT_TRUE(BidiQueryDevice(ctx_));
  EXPECT_EQ(gWindowsWhileReading, before);
}
