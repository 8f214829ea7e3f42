// Stored lists: a change writes the count with every entry in one replacement, a failure at any write
// leaves the list as it was, indexes follow their entries, torn lists are repaired whole, and a section
// entry is composed from the settings without a write.
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/stored_list.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/testhooks.h"
#include "settings/setting_ids.h"
#include "settings/tests/platform_queries_fixture.h"

using namespace kvcfgtest;

namespace {

std::u16string N(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

class StoredList : public MachineTest {
 public:
  void SetUp() override {
    MachineTest::SetUp();
    SetSwitch("ACP", "1252");
    printer_ = AddPrinter(u"Plotter");
    ctx_ = Context(printer_, 0);
    ASSERT_NE(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmLanguageID, 1);  // region "us"
    ini_ = S(CfgGetIniPath(ctx_));
    ASSERT_FALSE(ini_.empty());
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn", nullptr));  // made by the set-up of a real machine
  }
  void TearDown() override {
    kvp::test::FailWriteAt(0);
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    MachineTest::TearDown();
  }
  std::u16string Get(const std::u16string& section, const std::u16string& key) {
    WCHAR buf[300];
    CfgIniGetString(section.c_str(), key.c_str(), u"<none>", buf, 300, ini_.c_str());
    return S(buf);
  }
  void Put(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), ini_.c_str()));
  }
  // Presets P<n> for each n given, as stored keys, and the count.
  void StorePresets(const std::vector<int>& names, int count) {
    for (size_t i = 0; i < names.size(); ++i) {
      Put(u"Plotter", u"PresetList" + N((int)i), u"C:\\sets\\p" + N(names[i]) + u".rsr");
      Put(u"Plotter", u"PresetList" + N((int)i) + u"Name", u"P" + N(names[i]));
    }
    Put(u"Plotter", u"Count", N(count));
  }
  // The preset names as a reader that trusts the count sees them, and the count.
  std::u16string Presets() {
    std::u16string out = Get(u"Plotter", u"Count") + u":";
    const int count = CfgIniGetInt(u"Plotter", u"Count", 0, ini_.c_str());
    for (int i = 0; i < count && i < 40; ++i) out += u" " + Get(u"Plotter", u"PresetList" + N(i) + u"Name");
    return out;
  }
  void StoreStamps(const std::vector<int>& names, int count) {
    for (size_t i = 0; i < names.size(); ++i) Put(u"Stamp" + N((int)i) + u"us", u"wdmWmName", u"S" + N(names[i]));
    Put(u"us", u"StampCount", N(count));
  }
  std::u16string Stamps() {
    std::u16string out = Get(u"us", u"StampCount") + u":";
    const int count = CfgIniGetInt(u"us", u"StampCount", 0, ini_.c_str());
    for (int i = 0; i < count && i < 40; ++i) out += u" " + Get(u"Stamp" + N(i) + u"us", u"wdmWmName");
    return out;
  }
  static CfgListChange Remove(int at) {
    return [at](std::vector<CFG_STORED_ENTRY>& e) {
      if (at >= (int)e.size()) return CFG_LIST_GONE;
      e.erase(e.begin() + at);
      return 1;
    };
  }

  HANDLE printer_ = nullptr;
  SETTING_CONTEXT* ctx_ = nullptr;
  std::u16string ini_;
};

// A delete from the middle, of key entries and of section entries, made to fail at every write in turn:
// each run answers the failure and leaves the old list; the run without a failure leaves the new list,
// the entries after the deleted one moved down and nothing of the old last entry left behind.
TEST_F(StoredList, ADeleteFailingAtAnyWriteLeavesTheOldListAndOtherwiseTheNewOne) {
  struct Case {
    const CFG_STORED_LIST* list;
    std::u16string before, after;
  } cases[] = {
      {&CFG_LIST_PRESETS, u"5: P0 P1 P2 P3 P4", u"4: P0 P2 P3 P4"},
      {&CFG_LIST_STAMPS, u"5: S0 S1 S2 S3 S4", u"4: S0 S2 S3 S4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list->name);
    const bool presets = c.list == &CFG_LIST_PRESETS;
    auto read = [&] { return presets ? Presets() : Stamps(); };
    if (presets) StorePresets({0, 1, 2, 3, 4}, 5);
    else StoreStamps({0, 1, 2, 3, 4}, 5);
    ASSERT_EQ(read(), c.before);
    int result = 0;
    unsigned n = 1;
    for (; n < 50; ++n) {
      SCOPED_TRACE(n);
      kvp::test::FailWriteAt(n);
      std::vector<int> moves;
      result = CfgChangeStoredList(ctx_, *c.list, Remove(1), &moves);
      kvp::test::FailWriteAt(0);
      if (result == CFG_LIST_STORED) {
        EXPECT_EQ(moves, (std::vector<int>{0, -1, 1, 2, 3}));
        break;
      }
      EXPECT_EQ(result, CFG_LIST_FAILED);
      EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
      EXPECT_EQ(read(), c.before);
    }
    EXPECT_GT(n, 1u) << "the change wrote nothing";
    EXPECT_EQ(read(), c.after);
    EXPECT_EQ(presets ? Get(u"Plotter", u"PresetList4Name") : Get(u"Stamp4us", u"wdmWmName"), u"<none>");
  }
}

// A change on a full disk is answered with the disk's error, the list untouched; a change that refuses
// (no room) writes nothing.
TEST_F(StoredList, AFullDiskOrARefusalStoresNothing) {
  StorePresets({0, 1}, 2);
  kvp::test::FailWritesFrom(1);
  int result = CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>& e) {
    if (e.empty()) return CFG_LIST_GONE;
    e[0].Set(u"Name", u"Renamed");
    return 1;
  });
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(result, CFG_LIST_FAILED);
  EXPECT_EQ(Presets(), u"2: P0 P1");
  const unsigned before = kvp::test::WriteCount();
  EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>&) { return CFG_LIST_FULL; }),
            CFG_LIST_FULL);
  // A change that leaves the list as stored writes nothing either.
  EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>&) { return 1; }),
            CFG_LIST_STORED);
  EXPECT_EQ(kvp::test::WriteCount(), before);
  EXPECT_EQ(Presets(), u"2: P0 P1");
}

// Lists torn by older versions: a count lower than the entries stored (entries beyond it) and higher
// (entries missing below it, or broken), repaired at the next read with every whole entry kept, in order,
// in one replacement; a whole list is not written.
TEST_F(StoredList, ATornListIsRepairedAtTheNextReadKeepingEveryWholeEntry) {
  struct Case {
    const char* name;
    std::vector<int> stored;
    int count;
    std::vector<int> missing;  // entries whose first key (or section) is taken out
    std::u16string presets, stamps;
    std::vector<int> moves;
  } cases[] = {
      {"count lower", {0, 1, 2, 3, 4, 5}, 3, {}, u"6: P0 P1 P2 P3 P4 P5", u"6: S0 S1 S2 S3 S4 S5", {0, 1, 2, 3, 4, 5}},
      {"count zero", {0, 1}, 0, {}, u"2: P0 P1", u"2: S0 S1", {0, 1}},
      {"count higher", {0, 1, 2}, 7, {}, u"3: P0 P1 P2", u"3: S0 S1 S2", {0, 1, 2, -1, -1, -1, -1}},
      {"a gap below the count", {0, 1, 2, 3}, 4, {1}, u"3: P0 P2 P3", u"3: S0 S2 S3", {0, -1, 1, 2}},
      {"whole", {0, 1, 2}, 3, {}, u"3: P0 P1 P2", u"3: S0 S1 S2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const CFG_STORED_LIST* list : {&CFG_LIST_PRESETS, &CFG_LIST_STAMPS}) {
      SCOPED_TRACE(list->name);
      const bool presets = list == &CFG_LIST_PRESETS;
      // A fresh file for each case.
      ASSERT_TRUE(WritePrivateProfileStringW(u"Plotter", nullptr, nullptr, ini_.c_str()));
      for (int i = 0; i < 10; ++i) WritePrivateProfileStringW((u"Stamp" + N(i) + u"us").c_str(), nullptr, nullptr, ini_.c_str());
      if (presets) StorePresets(c.stored, c.count);
      else StoreStamps(c.stored, c.count);
      for (int m : c.missing) {
        if (presets) Put(u"Plotter", u"PresetList" + N(m), u"");
        else WritePrivateProfileStringW((u"Stamp" + N(m) + u"us").c_str(), nullptr, nullptr, ini_.c_str());
      }
      const unsigned before = kvp::test::WriteCount();
      std::vector<int> moves;
      const int count = CfgRepairStoredList(ctx_, *list, &moves);
      EXPECT_EQ(presets ? Presets() : Stamps(), presets ? c.presets : c.stamps);
      EXPECT_EQ(count, (int)(c.stored.size() - c.missing.size()));
      EXPECT_EQ(moves, c.moves);
      if (c.moves.empty()) {
        EXPECT_EQ(kvp::test::WriteCount(), before) << "a whole list was written";
      }
      // Nothing is left beyond the count.
      EXPECT_EQ(presets ? Get(u"Plotter", u"PresetList" + N(count) + u"Name")
                        : Get(u"Stamp" + N(count) + u"us", u"wdmWmName"),
                u"<none>");
    }
  }
}

// A stamp composed from the settings is the section the settings-file writer would store, and nothing is
// written while it is composed.
TEST_F(StoredList, ASectionEntryIsComposedWithoutAWrite) {
  ITEM_DESC* row = StgFindItem(ctx_, sid::wdmWmCharName);
  ASSERT_NE(row, nullptr);
  StgSetString(ctx_, row, u"Composed");
  const std::u16string key = S(StgGetItemName(ctx_, sid::wdmWmCharName));
  ASSERT_FALSE(key.empty());
  CFG_STORED_ENTRY entry;
  const unsigned before = kvp::test::WriteCount();
  ASSERT_EQ(CfgComposeStoredEntry(ctx_, CFG_LIST_STAMPS, 3, CFG_TRANSFER_STAMP, &entry), 1);
  EXPECT_EQ(kvp::test::WriteCount(), before);
  EXPECT_EQ(Get(u"Stamp3us", key), u"<none>");
  ASSERT_NE(entry.Find(key), nullptr);
  EXPECT_EQ(*entry.Find(key), u"Composed");
  // Stored through the one path, it reads back as the writer's own save would.
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& e) {
              e.push_back(entry);
              return 1;
            }),
            CFG_LIST_STORED);
  EXPECT_EQ(Get(u"Stamp0us", key), u"Composed");
  EXPECT_EQ(CfgGetStampCount(ctx_), 1);
}

}  // namespace
