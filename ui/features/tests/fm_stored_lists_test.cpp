// Stamps and custom paper sizes of an installed printer: deleting from the middle, the model's stamps
// and sizes, the counts the model INI may hold, and the caller's settings kept around every multi-load.
#include <filesystem>
#include <string>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "entry/inst_lists.h"
#include "features/fm_modules.h"
#include "fm_lists_fixture.h"
#include "kvplat/error.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/list_entries.h"

namespace {

class FmStoredLists : public fmtest::ListsTest {
 protected:
  W StampSection(int n) {
    WCHAR s[CFG_LIST_NAME_CHARS];
    return CfgFormatStampSection(s, n, 0, ctx_);
  }
  W SizeSection(int n) {
    WCHAR s[CFG_FREE_SIZE_SECTION_CHARS];
    return CfgFormatFreeSizeSection(s, n, 0, ctx_);
  }
  // Stamps 0 .. count-1 whose angle is 10 times their number.
  void MakeStamps(int count) {
    for (int n = 0; n < count; ++n) {
      Set(sid::wdmWmAngle, DWORD(10 * n));
      EXPECT_TRUE(kvtest::SaveStampAt(ctx_, n));
    }
  }
  W Angle(int n) { return Read(ini_, StampSection(n), u"wdmWmAngle"); }
  static W N(int n) {
    std::string s = std::to_string(n);
    return W(s.begin(), s.end());
  }
};

TEST_F(FmStoredLists, DeletingAStampMovesTheLaterOnesDown) {
  MakeStamps(8);
  Set(sid::wdmWmAngle, 33);
  ASSERT_EQ(FmDeleteStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 5)), CFG_LIST_STORED);
  EXPECT_EQ(CfgGetStampCount(ctx_), 7);
  EXPECT_EQ(Angle(4), u"40");
  EXPECT_EQ(Angle(5), u"60");
  EXPECT_EQ(Angle(6), u"70");
  EXPECT_EQ(Angle(7), u"<none>");  // the old last section goes with the count
  EXPECT_EQ(V(sid::wdmWmAngle), 33u);
  // The last one goes with the count; an identity no stamp holds (one deleted, or none) changes nothing.
  const DWORD last = kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 6);
  ASSERT_EQ(FmDeleteStampById(ctx_, last), CFG_LIST_STORED);
  EXPECT_EQ(CfgGetStampCount(ctx_), 6);
  EXPECT_EQ(Angle(6), u"<none>");
  EXPECT_EQ(FmDeleteStampById(ctx_, last), CFG_LIST_GONE);
  EXPECT_EQ(FmDeleteStampById(ctx_, 0), CFG_LIST_GONE);
  EXPECT_EQ(CfgGetStampCount(ctx_), 6);
}

TEST_F(FmStoredLists, StampsOfOtherFilesAndCountsBounded) {
  EXPECT_EQ(FmReadStampCount(model_.c_str(), region_.c_str(), ctx_), 3);
  Set(sid::wdmWmAngle, 10);
  FmLoadModelStamp(ctx_, 1);
  EXPECT_EQ(Text(ctx_, sid::wdmWmChar), "DRAFT");
  EXPECT_EQ(V(sid::wdmWmAngle), 45u);
  // The printer name is back after the borrowed section.
  EXPECT_EQ(W(CfgGetPrinterName(ctx_)), name_);
  ASSERT_TRUE(CfgIniWriteString(region_.c_str(), u"StampCount", u"500", ini_.c_str()));
  EXPECT_EQ(FmReadStampCount(ini_.c_str(), region_.c_str(), ctx_), 32);
  ASSERT_TRUE(CfgIniWriteString(region_.c_str(), u"StampCount", u"-4", ini_.c_str()));
  EXPECT_EQ(FmReadStampCount(ini_.c_str(), region_.c_str(), ctx_), 0);
  EXPECT_EQ(FmReadStampCount(ini_.c_str(), u"nowhere", ctx_), 0);
}

TEST_F(FmStoredLists, ModelCustomSizeCountMustBeTen) {
  for (auto [value, count] : {std::pair{u"9", 0}, {u"11", 0}, {u"x", 0}, {u"10", 10}}) {
    ASSERT_TRUE(CfgIniWriteString(region_.c_str(), u"FreeSizeCount", value, model_.c_str()));
    EXPECT_EQ(FmCustomSizeCount(ctx_), count) << count;
  }
}

TEST_F(FmStoredLists, DefaultSlotsFromTheModelOrA4) {
  EXPECT_TRUE(WritePrivateProfileStringW(SizeSection(3).c_str(), nullptr, nullptr, model_.c_str()));
  FmLoadCustomSizeDefaults(ctx_);
  FREE_SIZE_SLOT slot{};
  ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 0, &slot), 1);
  EXPECT_EQ(slot.width, 39732);
  EXPECT_EQ(slot.length, 94488);
  EXPECT_EQ(slot.tray, 7);
  ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 3, &slot), 1);
  EXPECT_EQ(slot.width, 9921);
  EXPECT_EQ(slot.length, 14031);
  EXPECT_EQ(slot.tray, 4);
  EXPECT_EQ(slot.orientation, 1);
  WCHAR name[64] = {};
  CfgLoadString(ctx_, 112, name, 64, 0);
  ASSERT_NE(name[0], 0);
  EXPECT_EQ(std::string(slot.userName), kvp::ToUtf8(name));
  EXPECT_EQ(std::string(slot.displayName1), kvp::ToUtf8(name));
  // Stored: each slot's section of the driver INI; the caller's settings as they were.
  Set(sid::wdmFreeSizeWidth, 12345);
  EXPECT_EQ(FmStoreCustomSizes(ctx_), CFG_LIST_STORED);
  EXPECT_EQ(Read(ini_, SizeSection(0), u"wdmFreeSizeWidth"), u"39732");
  EXPECT_EQ(Read(ini_, SizeSection(3), u"wdmFreeSizeLength"), u"14031");
  EXPECT_EQ(V(sid::wdmFreeSizeWidth), 12345u);
}

TEST_F(FmStoredLists, ModelSizeLoadKeepsTrayAndOrientationItLacks) {
  const W section = SizeSection(9);
  EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmFreeSizeTray", nullptr, model_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmFreeSizeOrient", nullptr, model_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(SizeSection(8).c_str(), nullptr, nullptr, model_.c_str()));
  Set(sid::wdmFreeSizeTray, 5);
  Set(sid::wdmFreeSizeOrient, 2);
  FmLoadCustomSizeByIndex(ctx_, 9);
  EXPECT_EQ(Read(model_, section, u"wdmFreeSizeWidth"), N(int(V(sid::wdmFreeSizeWidth))));
  EXPECT_EQ(V(sid::wdmFreeSizeTray), 5u);
  EXPECT_EQ(V(sid::wdmFreeSizeOrient), 2u);
  // A section the model lacks: name, width and length are cleared, nothing else is read.
  FmLoadCustomSizeByIndex(ctx_, 8);
  EXPECT_EQ(V(sid::wdmFreeSizeWidth), 0u);
  EXPECT_EQ(Text(ctx_, sid::wdmFreeSizeName), "");
}

TEST_F(FmStoredLists, ResavesKeepTheCallersSettings) {
  MakeStamps(3);
  FmLoadCustomSizeDefaults(ctx_);
  EXPECT_EQ(FmStoreCustomSizes(ctx_), CFG_LIST_STORED);
  Set(sid::wdmWmAngle, 77);
  Set(sid::wdmFreeSizeWidth, 4321);
  ASSERT_TRUE(CfgIniWriteString(region_.c_str(), u"StampCount", u"3", ini_.c_str()));
  EXPECT_EQ(FmResaveWatermarks(ctx_), 1);
  EXPECT_EQ(FmResaveCustomSizes(ctx_), 1);
  EXPECT_EQ(V(sid::wdmWmAngle), 77u);
  EXPECT_EQ(V(sid::wdmFreeSizeWidth), 4321u);
  EXPECT_EQ(Angle(2), u"20");
  EXPECT_EQ(Read(ini_, SizeSection(1), u"wdmFreeSizeWidth"), u"28062");
}

TEST_F(FmStoredLists, MetricCustomPaper) {
  struct Case {
    DWORD unit, paper;
    int metric;
  } cases[] = {{0, 256, 1}, {1, 256, 0}, {0, 9, 0}};
  for (const Case& c : cases) {
    Set(sid::rdmDspUnit, c.unit);
    Set(sid::dmPaperSize, c.paper);
    EXPECT_EQ(FmIsMetricCustomPaper(ctx_), c.metric) << c.unit << " " << c.paper;
    EXPECT_EQ(CfgIsInchCustomPaper(ctx_), c.paper == 256 && !c.metric ? 1 : 0);
  }
}

}  // namespace

// The refresh of the stamps composes every stamp and stores the list by the stamps' identities, under the
// lock: a stamp another program deletes between the read and the store stays deleted, and every other
// stamp keeps its own settings (none takes another's, the last is not lost).
TEST_F(FmStoredLists, TheStampsRefreshStoresEachStampAsItselfWhateverIsDeletedMeanwhile) {
  MakeStamps(6);
  const DWORD third = kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 2);
  SETTING_CONTEXT* other = StgCreateContextEx(ctx_->printer, ctx_->printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(other, nullptr);
  StgSetValue(other, sid::rdmLanguageID, 1);
  int deleted = 0;
  kvp::test::AtPoint("list change", [&] { deleted = CfgDeleteStampById(other, third); });
  EXPECT_EQ(FmResaveWatermarks(ctx_), 1);
  kvp::test::AtPoint("list change", nullptr);
  StgReleaseContext(other, STG_RELEASE_FREE);
  EXPECT_EQ(deleted, CFG_LIST_STORED);
  EXPECT_EQ(CfgGetStampCount(ctx_), 5);
  std::u16string angles;
  for (int n = 0; n < 6; ++n) angles += (n ? u" " : u"") + Angle(n);
  EXPECT_EQ(angles, u"0 10 30 40 50 <none>");
}

// The refresh at an upgrade answers each list it stores again: a list that could not be stored (here the
// disk full from the first list changed on) fails it with the cause.
TEST_F(FmStoredLists, TheRefreshOfEveryListAnswersAStoreThatFailed) {
  MakeStamps(3);
  EXPECT_EQ(InstRefreshPrinterLists(nullptr, ctx_), 1);
  // A key of an older version in a stamp, which composing the stamp again leaves out: the refresh writes.
  ASSERT_TRUE(CfgIniWriteString(StampSection(1).c_str(), u"wdmWmOlderKey", u"1", ini_.c_str()));
  kvp::test::AtPoint("list change", [] { kvp::test::FailWritesFrom(1); });
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(InstRefreshPrinterLists(nullptr, ctx_), 0);
  const DWORD error = GetLastError();
  kvp::test::FailWriteAt(0);
  kvp::test::AtPoint("list change", nullptr);
  EXPECT_NE(error, DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Read(ini_, StampSection(1), u"wdmWmOlderKey"), u"1") << "the stamps stay as they were";
}

// The custom size dialog stores a slot only while it holds the size the dialog read: one another program
// cleared or filled anew meanwhile is that program's, and nothing is stored; another slot it changed is
// kept as it changed it, beside the dialog's.
TEST_F(FmStoredLists, TheCustomSizeStoreLeavesASlotAnotherProgramChangedSinceItWasRead) {
  FmLoadCustomSizeDefaults(ctx_);
  ASSERT_EQ(FmStoreCustomSizes(ctx_), CFG_LIST_STORED);
  struct Case {
    const char* what;
    int slot;      // the slot the other program changes
    bool newOne;   // whole anew (a new identity), else cleared; slot 5 is edited in place
    int answer;
  } cases[] = {{"cleared", 2, false, CFG_LIST_GONE},
               {"filled anew", 2, true, CFG_LIST_GONE},
               {"another slot edited", 5, false, CFG_LIST_STORED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgClearChangeFlags(ctx_, CFG_CHANGE_FREE_SIZES_LOADED);
    CfgLoadAllFreeSizes(ctx_);
    // The dialog's user edits slot 2.
    CfgSelectFreeSizeSlot(ctx_, 2);
    Set(sid::wdmFreeSizeWidth, 11111);
    CfgStoreFreeSizeSlot(ctx_, 2);
    SETTING_CONTEXT* other = StgCreateContextEx(ctx_->printer, ctx_->printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(other, nullptr);
    const W width = c.slot == 5 ? u"22222" : c.newOne ? u"33333" : u"";
    ASSERT_EQ(CfgChangeStoredList(other, CFG_LIST_FREE_SIZES,
                                  [&](std::vector<CFG_STORED_ENTRY>& entries) {
                                    CFG_STORED_ENTRY& slot = entries[size_t(c.slot)];
                                    if (c.slot == 5) slot.Set(u"wdmFreeSizeWidth", width);
                                    else if (c.newOne) slot.keys = {{u"wdmFreeSizeWidth", width}};
                                    else slot.keys.clear();
                                    return 1;
                                  }),
              CFG_LIST_STORED);
    StgReleaseContext(other, STG_RELEASE_FREE);
    EXPECT_EQ(FmStoreCustomSizes(ctx_), c.answer);
    if (c.slot == 2) {
      EXPECT_EQ(Read(ini_, SizeSection(2), u"wdmFreeSizeWidth"), width.empty() ? u"<none>" : width);
    } else {
      EXPECT_EQ(Read(ini_, SizeSection(2), u"wdmFreeSizeWidth"), u"11111");
      EXPECT_EQ(Read(ini_, SizeSection(5), u"wdmFreeSizeWidth"), u"22222");
    }
  }
}

// The refresh of the custom sizes composes again each slot that holds a size and leaves a slot that
// holds none empty.
TEST_F(FmStoredLists, TheCustomSizesRefreshLeavesAnEmptySlotEmpty) {
  FmLoadCustomSizeDefaults(ctx_);
  ASSERT_EQ(FmStoreCustomSizes(ctx_), CFG_LIST_STORED);
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_FREE_SIZES,
                                [](std::vector<CFG_STORED_ENTRY>& entries) {
                                  entries[4].keys.clear();
                                  return 1;
                                }),
            CFG_LIST_STORED);
  const W third = Read(ini_, SizeSection(3), u"wdmFreeSizeWidth");
  ASSERT_NE(third, u"<none>");
  EXPECT_EQ(FmResaveCustomSizes(ctx_), 1);
  EXPECT_EQ(Read(ini_, SizeSection(4), u"wdmFreeSizeWidth"), u"<none>");
  EXPECT_EQ(Read(ini_, SizeSection(4), u"Serial"), u"<none>");
  EXPECT_EQ(Read(ini_, SizeSection(3), u"wdmFreeSizeWidth"), third);
}
