// Option-value lists on the model printer: the condition-chain walks, the two-pass count protocol, the
// name-list layout, the administrator-lock narrowing and the n-up kind lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverdata/rule_lists.h"
#include "driverdata/tests/img_test_support.h"
#include "settings/setting_ids.h"

namespace {

class Lists : public imgtest::ModelContext {
 protected:
  void Store(WORD id, DWORD v) { StgSetValue(ctx_, id, v); }
  // Runs the list call twice, as its callers must: first with no buffer to learn the count, then
  // with a buffer of that size. The counting pass returns 1 when there are values to fetch and 0
  // when the list is empty, in which case the second call is skipped.
  std::vector<DWORD> Values(WORD id, int mode = 0) {
    DWORD count = 0;
    int rc = RuleListSelectableValues(ctx_, id, 0, nullptr, &count, mode);
    EXPECT_EQ(rc, count ? 1 : 0) << "the counting pass";
    std::vector<DWORD> v(count);
    if (count) {
      EXPECT_EQ(RuleListSelectableValues(ctx_, id, count, v.data(), &count, mode), 0);
    }
    v.resize(count);
    return v;
  }
};

constexpr WORD kA = sid::rdmFuncSelectSort, kB = sid::rdmFuncSelectNup, kC = sid::rdmFuncSelectScale;

// Join word 0 means "or", while 1 and 2 both mean "and" but group differently: 1 joins everything
// before it to what follows, 2 binds just its two neighbours. With A alone set, A(0) B(2) C(0)
// holds and A(0) B(1) C(0) does not.
TEST_F(Lists, ConditionChainTruthTable) {
  // A(j) B(j) C(j): each node asks its setting for 1; j is the node's join word.
  struct Case {
    const char* what;
    DWORD ja, jb, jc;
    int nodes;
    int truth[8];  // by (A, B, C) as bits 0..2
  } cases[] = {
      {"A(1) B(0): A and B", 1, 0, 0, 2, {0, 0, 0, 1, 0, 0, 0, 1}},
      {"A(0) B(0): A or B", 0, 0, 0, 2, {0, 1, 1, 1, 0, 1, 1, 1}},
      {"A(0) B(2) C(0): A or (B and C)", 0, 2, 0, 3, {0, 1, 0, 1, 0, 1, 1, 1}},
      {"A(0) B(1) C(0): (A or B) and C", 0, 1, 0, 3, {0, 0, 0, 0, 0, 1, 1, 1}},
      {"A(2) B(0) C(0): (A and B) or C", 2, 0, 0, 3, {0, 0, 0, 1, 1, 1, 1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The chain is built from its tail because a node's first field points to the next one. In
    // two-node rows c exists but is not linked.
    PJL_COND_NODE c{nullptr, k.jc, kC, 1, 0};
    PJL_COND_NODE b{k.nodes == 3 ? &c : nullptr, k.jb, kB, 1, 0};
    PJL_COND_NODE a{&b, k.ja, kA, 1, 0};
    for (int bits = 0; bits < 8; ++bits) {
      // C is not part of a two-node chain, so bits 4 to 7 would only repeat 0 to 3.
      if (k.nodes == 2 && (bits & 4)) continue;
      Store(kA, bits & 1);
      Store(kB, (bits >> 1) & 1);
      Store(kC, (bits >> 2) & 1);
      EXPECT_EQ(RuleMatchConditionChain(ctx_, &a), k.truth[bits]) << "A B C bits " << bits;
    }
  }
  EXPECT_EQ(RuleMatchConditionChain(ctx_, nullptr), 1) << "an empty chain holds";
}

TEST_F(Lists, CodeConditionsMapThroughTheRanges) {
  // The distance between code and setting is not constant: 10014 to 244 is 9770, but 10353 to 510
  // is 9843. A result of 0 marks a code outside the ranges, whether in a gap (10110) or past the
  // end (10354).
  EXPECT_EQ(RuleMapConditionCode(10014), 244);
  EXPECT_EQ(RuleMapConditionCode(10045), 275);
  EXPECT_EQ(RuleMapConditionCode(10046), 276);
  EXPECT_EQ(RuleMapConditionCode(10353), 510);
  EXPECT_EQ(RuleMapConditionCode(10354), 0);
  EXPECT_EQ(RuleMapConditionCode(10110), 0);
  Store(244, 1);
  PJL_COND_NODE known{nullptr, 0, 10014, 1, 0};
  // The unknown node comes first and is joined by "and", yet the result follows the known node
  // alone: 1 while setting 244 is 1, then 0.
  PJL_COND_NODE unknown{&known, 1, 10200, 5, 0};  // in no range: passed over
  EXPECT_EQ(RuleMatchCodeConditions(ctx_, &unknown), 1);
  Store(244, 0);
  EXPECT_EQ(RuleMatchCodeConditions(ctx_, &unknown), 0);
}

// The lower output bin: its plain row while no folding unit is installed, its folded row with either
// unit (the folder is switched off while the fan unit is on, so one unit alone is the usual case).
TEST_F(Lists, OutputBinLowerFollowsTheFoldingUnits) {
  struct Case {
    DWORD folder, fan;
    // Whole vectors are compared, so the order counts as well. 41 gives way to 49 in the same
    // place, and with both units on 49 is still listed once.
    std::vector<DWORD> values;
  } cases[] = {{0, 0, {40, 41, 0}}, {1, 0, {40, 49, 0}}, {0, 1, {40, 49, 0}}, {1, 1, {40, 49, 0}}};
  for (const Case& k : cases) {
    SCOPED_TRACE("folder " + std::to_string(k.folder) + " fan " + std::to_string(k.fan));
    Store(sid::rdmOutputOption3TypeFoldingFolder, k.folder);
    Store(sid::rdmOutputOption3TypeFoldingFan, k.fan);
    EXPECT_EQ(Values(sid::rdmOutputTrayID), k.values);
  }
}

TEST_F(Lists, TwoPassCountNeverWritesBeyondTheCapacity) {
  // Starts at 99 to show that the call overwrites it.
  DWORD count = 99;
  EXPECT_EQ(RuleGetSelectableValues(ctx_, sid::rdmSortType, 0, nullptr, &count), 1);
  EXPECT_EQ(count, 3u);
  DWORD small[3] = {0xAA, 0xAA, 0xAA};
  // Three values do not fit a capacity of 2. The call then returns 1 and leaves the buffer alone
  // instead of filling part of it.
  EXPECT_EQ(RuleGetSelectableValues(ctx_, sid::rdmSortType, 2, small, &count), 1) << "too small";
  EXPECT_EQ(small[0], 0xAAu) << "nothing written into a short buffer";
  EXPECT_EQ(Values(sid::rdmSortType), (std::vector<DWORD>{1, 6, 0}));
  EXPECT_EQ(Values(sid::rdmSortType, 1), (std::vector<DWORD>{1, 6})) << "mode 1 drops the OFF row";
  EXPECT_EQ(RuleGetSelectableValues(ctx_, 12345, 4, small, &count), 0);
  EXPECT_EQ(count, 0u) << "no command row";
}

TEST_F(Lists, NameListLayoutFollowsTheConditions) {
  Store(sid::rdmFuncSelectNup, 1);
  DWORD size = 0;
  EXPECT_EQ(RuleListSelectableValueNames(ctx_, sid::rdmNUPLine, 0, nullptr, &size), 1);
  // Names end in a null and the list in one more: 12 for CHAINSTITCH, 4 for OFF and 1 for the end
  // make 17.
  ASSERT_EQ(size, 17u);
  // The two extra characters stand guard behind the list and must still be # after the successful
  // call.
  std::string text(size + 2, '#');
  EXPECT_EQ(RuleListSelectableValueNames(ctx_, sid::rdmNUPLine, size - 1, text.data(), &size), 1);
  EXPECT_EQ(text, std::string(size + 2, '#')) << "nothing written into a short buffer";
  EXPECT_EQ(RuleListSelectableValueNames(ctx_, sid::rdmNUPLine, size, text.data(), &size), 0);
  // The length is given because a string built from the bare literal would end at its first null.
  EXPECT_EQ(text, std::string("CHAINSTITCH\0OFF\0\0##", 19));
  Store(sid::rdmFuncSelectNup, 0);
  EXPECT_EQ(RuleListSelectableValueNames(ctx_, sid::rdmNUPLine, 64, text.data(), &size), 0);
  EXPECT_EQ(size, 0u) << "no row holds while n-up is off";
}

TEST_F(Lists, AdministratorLockNarrowsToTheLockedValue) {
  std::vector<DWORD> all = Values(sid::dmDefaultSource);
  // With a single value in the list, narrowing it would show nothing.
  ASSERT_GT(all.size(), 1u);
  Store(sid::rdmLock000InfoBitTray, 1);
  Store(sid::wdmLock001Info, all.back());
  EXPECT_EQ(Values(sid::dmDefaultSource), std::vector<DWORD>{all.back()});
  Store(sid::wdmLock001Info, 99999);
  EXPECT_EQ(Values(sid::dmDefaultSource), all) << "a locked value with no row locks nothing";
}

TEST_F(Lists, NupKindLockRefusesValueZeroAndNarrowsByKind) {
  Store(sid::rdmLock000InfoBitNupKind, 1);
  Store(sid::rdmLock000InfoBitNupKindAll, 1);
  std::vector<DWORD> v = Values(sid::rdmNUPType);
  EXPECT_EQ(v.size(), 15u);
  for (DWORD x : v) EXPECT_NE(x, 0u) << "value 0 refused even with all kinds locked";
  Store(sid::rdmLock000InfoBitNupKindAll, 0);
  // This lock value is a kind, not an n-up type, so kind 2 leaves four types instead of one.
  Store(sid::wdmLock003Info, 2);
  EXPECT_EQ(Values(sid::rdmNUPType), (std::vector<DWORD>{33, 37, 34, 38}));
  // The kind 2 stays stored; with the lock bit off it has no effect.
  Store(sid::rdmLock000InfoBitNupKind, 0);
  EXPECT_EQ(Values(sid::rdmNUPType).size(), 16u) << "no lock: every row";
}

TEST(AdminLocks, Table) {
  // The count is asserted first because the loop indexes eight rows.
  ASSERT_EQ(RuleGetAdminLockCount(), 8);
  const ADMIN_LOCK_ROW* t = RuleGetAdminLockTable();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t[i].lockBit, 10419 + i);
    EXPECT_EQ(t[i].lockedValue, 1202 + i);
  }
  // Row 3 has a lock bit (10422) and a value (1205) like the others, but 0 where a setting id
  // would stand.
  EXPECT_EQ(t[3].settingId, 0);
}

}  // namespace
