// The feature-module table: the per-context vector and its failures, command and event dispatch,
// the watermark command and the font-substitution control event, the driver API's module ops, and
// the model's switches.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/ini.h"
#include "config/paths.h"
#include "context_fixture.h"
#include "kvplat/testhooks.h"
#include "kvtest/install_printer.h"
#include "settings/api_state.h"
#include "settings/modules.h"

using namespace kvstgtest;

namespace {

// The tests swap handlers in the rows of a live context. The set-up keeps a copy of the rows and
// the tear-down writes it back, so a test may replace handlers freely.
class Modules : public OneContextTest {
 protected:
  void SetUp() override {
    OneContextTest::SetUp();
    ASSERT_NE(ctx_->work->modules, nullptr);
    MODULE_VECTOR* v = ctx_->work->modules;
    // The rows are copied with their pointers as they are; the private blocks behind them are not
    // duplicated.
    saved_.assign(v->rows, v->rows + v->count);
  }
  void TearDown() override {
    // Put back the context's own rows (the recorders below replace some of them).
    if (ctx_) std::memcpy(ctx_->work->modules->rows, saved_.data(), saved_.size() * sizeof(FEATURE_MODULE));
    // The base tear-down comes last: releasing a context still sends an event through its rows,
    // and that must meet the real handlers.
    OneContextTest::TearDown();
  }
  FEATURE_MODULE& Row(int i) { return ctx_->work->modules->rows[i]; }

  // Recorders: log the row's index and answer when the row is in the answering set.
  static inline std::vector<int> log_;
  // Bit N makes row N answer: 1u << 2 is 4, so row 2 returns 1 and the others return 0.
  static inline unsigned answering_ = 0;
  // The recorders are plain functions without access to the test object, so the context they
  // expect is kept in a static.
  static inline SETTING_CONTEXT* current_ = nullptr;
  // A handler is not told which row it sits in. Making the index a template argument gives each
  // row a function of its own that knows its number.
  template <int N>
  static int RecordEvent(SETTING_CONTEXT* c, DWORD, void*, void*) {
    EXPECT_EQ(c, current_);
    log_.push_back(N);
    return (answering_ >> N) & 1u;
  }
  // The same recorder for the command signature. It shares the log and the answering bits with the
  // event recorder.
  template <int N>
  static int RecordCommand(SETTING_CONTEXT* c, WORD, void*) {
    EXPECT_EQ(c, current_);
    log_.push_back(N);
    return (answering_ >> N) & 1u;
  }
  template <int... N>
  void InstallRecorders(std::integer_sequence<int, N...>) {
    ((Row(N).event = &RecordEvent<N>, Row(N).command = &RecordCommand<N>), ...);
  }
  // The answering bits are not reset here, so a test that depends on them sets them itself.
  void RecordAll() {
    InstallRecorders(std::make_integer_sequence<int, STG_MODULE_COUNT>());
    log_.clear();
    current_ = ctx_;
  }

  std::vector<FEATURE_MODULE> saved_;
};

// ---------------------------------------------------------------------------------------------

TEST_F(Modules, EachContextCopiesTheTableWithItsOwnPrivateBlocks) {
  int32_t count = 0;
  const FEATURE_MODULE* table = StgGetModuleTable(&count);
  ASSERT_EQ(count, 10);
  // A second context of the same printer shows whether the two share a private block.
  SETTING_CONTEXT* other = Create(printer_, 0, STG_KIND_API);
  ASSERT_NE(other, nullptr);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    // The shared table gives only the size; the block itself is made for each context, so the
    // pointer here must stay null.
    EXPECT_EQ(table[i].privateData, nullptr);
    EXPECT_EQ(table[i].privateSize, i == STG_MODULE_CHAPTERS ? 8u : 0u);
    const FEATURE_MODULE& mine = Row(i);
    EXPECT_EQ(mine.command, table[i].command);
    EXPECT_EQ(mine.event, table[i].event);
    EXPECT_NE(mine.message, nullptr);
    if (i != STG_MODULE_CHAPTERS) {
      EXPECT_EQ(mine.privateData, nullptr);
      continue;
    }
    // Zero-filled and the context's own.
    ASSERT_NE(mine.privateData, nullptr);
    // The block is 8 bytes, so one 64-bit read covers all of it.
    EXPECT_EQ(*static_cast<uint64_t*>(mine.privateData), 0u);
    EXPECT_NE(mine.privateData, other->work->modules->rows[i].privateData);
  }
  StgReleaseContext(other, STG_RELEASE_FREE);
}

TEST_F(Modules, FirstAnswerStopsTheBroadcast) {
  // The events the settings model raises most and the rows that answer them once the modules are in.
  struct Case {
    const char* what;
    DWORD event;
    unsigned answering;
    std::vector<int> seen;
  };
  // Rows are asked in index order up to the first answer. For event 36 bit 2 is set, so rows 0, 1
  // and 2 are logged. For event 45 two bits are set and the lower row, 3, wins; row 9 is not
  // asked. With no bit set all ten are logged.
  const Case cases[] = {
      {"36 stops at colour matching", 36, 1u << STG_MODULE_COLOR_MATCHING, {0, 1, 2}},
      {"44 stops at custom sizes", 44, 1u << STG_MODULE_CUSTOM_SIZES, {0, 1, 2, 3}},
      {"45 stops at custom sizes", 45, (1u << STG_MODULE_CUSTOM_SIZES) | (1u << STG_MODULE_JOB_SETTINGS),
       {0, 1, 2, 3}},
      {"32 reaches job settings", 32, 1u << STG_MODULE_JOB_SETTINGS, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"nobody answers", 61, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  RecordAll();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    log_.clear();
    answering_ = k.answering;
    // The return value is the number of rows, not the row that answered, so it is 10 even when the
    // broadcast stops early.
    EXPECT_EQ(StgBroadcastModuleEvent(ctx_, k.event, nullptr), 10);
    EXPECT_EQ(log_, k.seen);
  }
  // Commands go the same way; a row without a handler is passed over.
  Row(1).command = nullptr;
  log_.clear();
  answering_ = 1u << STG_MODULE_CHAPTERS;
  StgBroadcastModuleCommand(ctx_, 305);
  EXPECT_EQ(log_, (std::vector<int>{0, 2, 3, 4}));
}

TEST_F(Modules, EventsReachTheRowsPrivateDataAndAnswerThroughTheArgument) {
  // Static so that the lambda can reach it without a capture, which a handler pointer does not
  // allow.
  static void* seenData = nullptr;
  Row(STG_MODULE_CHAPTERS).event = [](SETTING_CONTEXT*, DWORD event, void* arg, void* data) {
    seenData = data;
    // The handler stays in the row until tear-down, so it must let other events, and calls without
    // an argument, pass unanswered.
    if (event != 12 || !arg) return 0;
    *static_cast<uint64_t*>(arg) = 7;
    return 1;
  };
  // Starts at a value other than 7, so the result can only have come through the pointer.
  uint64_t answer = 1;
  StgBroadcastModuleEvent(ctx_, 12, &answer);
  EXPECT_EQ(answer, 7u);
  EXPECT_EQ(seenData, Row(STG_MODULE_CHAPTERS).privateData);
}

TEST_F(Modules, WithoutAVectorBroadcastsDoNothing) {
  // The recorders go in while the vector is still attached, so the empty log below proves that no
  // row was called.
  RecordAll();
  MODULE_VECTOR* v = ctx_->work->modules;
  ctx_->work->modules = nullptr;
  EXPECT_EQ(StgBroadcastModuleEvent(ctx_, 36, nullptr), 0);
  StgBroadcastModuleCommand(ctx_, 327);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(StgBroadcastModuleEvent(nullptr, 36, nullptr), 0);
  // The vector was only detached. Without this line the tear-down would follow a null pointer when
  // it puts the rows back.
  ctx_->work->modules = v;
}

TEST_F(Modules, AFailedAllocationLeavesNoModulesAndSaysSo) {
  MODULE_VECTOR* v = ctx_->work->modules;
  // Allocations of the vector, of its rows and of the chapters module's private block.
  for (unsigned n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    // Cleared on each round, so that the null checked below is the outcome of the failed call and
    // the context's real vector is not involved.
    ctx_->work->modules = nullptr;
    kvp::test::FailAllocAt(n);
    // The call makes at least three allocations; failing the first, second or third must give the
    // same result: 0 and no vector.
    EXPECT_EQ(StgCreateModules(ctx_), 0);
    kvp::test::FailAllocAt(0);
    EXPECT_EQ(ctx_->work->modules, nullptr);
  }
  ctx_->work->modules = v;
}

TEST_F(Modules, ReleaseIsTheModulesLastEvent) {
  SETTING_CONTEXT* c = Create(printer_, 0, STG_KIND_API);
  ASSERT_NE(c, nullptr);
  static std::vector<DWORD> events;
  // The static list outlives one run of the test, so a repeat in the same process would otherwise
  // start with old events.
  events.clear();
  // Put in after the creation, so events raised while the context was built are not recorded.
  c->work->modules->rows[0].event = [](SETTING_CONTEXT*, DWORD event, void*, void*) {
    events.push_back(event);
    return 0;
  };
  StgReleaseContext(c, STG_RELEASE_FREE);
  // Exactly one event, number 2, reaches the row, so it is raised while the vector still exists.
  EXPECT_EQ(events, (std::vector<DWORD>{2}));
}

TEST_F(Modules, FontSubstitutionSetsTheDeviceFontChoiceState) {
  struct Case {
    const char* what;
    WORD control, dialog;
    BYTE callSrc;
    bool answered, handled;
  };
  // Answering and handling are separate. With call source 1 in dialog 1044 the row answers, which
  // ends the broadcast, but leaves the control alone; with call source 0 the same dialog is
  // handled.
  const Case cases[] = {
      {"no caller", 2384, 1044, 0, true, true},
      {"inside the font dialog", 2384, 4004, 1, true, true},
      {"in another dialog", 2384, 1044, 1, true, false},
      {"another control", 2385, 4004, 0, false, false},
  };
  RecordAll();
  // The real handler replaces the recorder in this one row. It logs nothing, so the log shows how
  // far the event travelled around it.
  Row(STG_MODULE_FONT_SUBST).event = saved_[STG_MODULE_FONT_SUBST].event;
  answering_ = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StgSetCallSrc(ctx_, k.callSrc);
    CONTROL_DESC control{};
    control.controlId = k.control;
    // 0xF3 has bit 2 clear and the handled result 0xF7 has it set; the other bits must survive the
    // change.
    control.state = 0xF3;
    DIALOG_DESC dialog{};
    dialog.id = k.dialog;
    MODULE_CONTROL_STATE_ARG arg{&control, &dialog, 0};
    log_.clear();
    StgBroadcastModuleEvent(ctx_, 3, &arg);
    EXPECT_EQ(control.state, k.handled ? 0xF7u : 0xF3u);
    // The log ends at 5, the recorder just before the real handler, when that handler answers, and
    // at 9 when the event passes it.
    EXPECT_EQ(arg.handled, k.handled ? 1u : 0u);
    // An answer keeps the event from the rows after the font-substitution row.
    EXPECT_EQ(log_.back(), k.answered ? 5 : 9);
  }
}

TEST_F(Modules, SaveStampCommandIsTheWatermarkRows) {
  RecordAll();
  // With the real command handler in row 1, command 327 is logged by row 0 alone. Command 326
  // passes through and is logged by every row but 1, which has no recorder.
  Row(STG_MODULE_WATERMARKS).command = saved_[STG_MODULE_WATERMARKS].command;
  answering_ = 0;
  StgBroadcastModuleCommand(ctx_, 327);
  EXPECT_EQ(log_, (std::vector<int>{0}));
  log_.clear();
  StgBroadcastModuleCommand(ctx_, 326);
  EXPECT_EQ(log_, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// ---------------------------------------------------------------------------------------------
// The driver API's ops.

TEST_F(Modules, OpsOutsideTheTableOrWithoutParametersAreRefused) {
  MODULE_OP_PARAMS p{};
  // The tests here run ops 0 to 6, so 7 is the first number past them; the all-ones number checks
  // the far end of the range.
  EXPECT_EQ(StgRunModuleOp(ctx_, 7, &p), 0);
  EXPECT_EQ(StgRunModuleOp(ctx_, 0xFFFFFFFFu, &p), 0);
  EXPECT_EQ(StgRunModuleOp(ctx_, 0, nullptr), 0);
  EXPECT_EQ(StgRunModuleOp(nullptr, 0, &p), 0);
}

TEST_F(Modules, ProfileOps) {
  MODULE_OP_PARAMS p{};
  // A value the op must overwrite, so that the 0 below is its answer and not the initial state.
  p.p[0] = 99;
  EXPECT_EQ(StgRunModuleOp(ctx_, 0, &p), 1);
  EXPECT_EQ(p.p[0], 0u);  // no profiles stored
  // The mode control is bound to no setting outside the property sheets: nothing is copied.
  WCHAR text[STG_MODULE_OP_TEXT];
  // Filling the buffer first shows that the op empties the text even though it returns 0.
  std::fill(std::begin(text), std::end(text), u'x');
  p.ref = text;
  EXPECT_EQ(StgRunModuleOp(ctx_, 1, &p), 0);
  EXPECT_EQ(text[0], 0);
}

TEST_F(Modules, AddPageRefusesPagesTheRangeTextCannotHold) {
  struct Case {
    const char* what;
    DWORD first, last;
    int result;
  };
  // A page number may have five digits: 99999 is taken and 100000 is not. A last page of 0 stands
  // for a single page, so 99999 with 0 is accepted, while 9 with 4 is refused as a backward range.
  const Case cases[] = {
      {"page 0", 0, 0, 0},
      {"first too large", 100000, 0, 0},
      {"last too large", 5, 4294967295u, 0},
      {"last before first", 9, 4, 0},
      {"one page", 99999, 0, 1},
      {"a range", 99998, 99999, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MODULE_OP_PARAMS p{};
    p.p[0] = k.first;
    p.p[2] = k.last;
    // 77 is neither of the two permitted answers, so a path that forgets to set the field fails
    // the check below.
    p.p[3] = 77;
    EXPECT_EQ(StgRunModuleOp(ctx_, 2, &p), k.result);
    EXPECT_LE(p.p[3], 1u);  // 0 accepted, 1 refused: never left unset
  }
}

TEST_F(Modules, DeleteRowNeedsTheDriverApiRecord) {
  MODULE_OP_PARAMS p{};
  p.p[0] = 4;
  EXPECT_EQ(StgRunModuleOp(ctx_, 3, &p), 0);
  // Without the record the op returns 0 and also reports 1 in this field.
  EXPECT_EQ(p.p[1], 1u);
  API_STATE api{};
  // A marker: the op must leave the caller's earlier error as it was.
  api.lastError = 5;
  ctx_->work->apiState = &api;
  // Clears the 1 left by the refused call, as the same parameters are used again.
  p.p[1] = 0;
  EXPECT_EQ(StgRunModuleOp(ctx_, 3, &p), 1);
  EXPECT_EQ(api.chapterRowIndex, 4u);
  EXPECT_EQ(api.lastError, 5u);
  EXPECT_LE(p.p[1], 1u);
  // The record lives on this test's stack, so it must be detached before the context is torn down.
  ctx_->work->apiState = nullptr;
}

TEST_F(Modules, ClearAndCompareOps) {
  MODULE_OP_PARAMS p{};
  p.p[0] = 9;
  EXPECT_EQ(StgRunModuleOp(ctx_, 4, &p), 1);
  EXPECT_EQ(p.p[0], 0u);
  // Either list missing: they differ.
  EXPECT_EQ(StgRunModuleOp(ctx_, 6, &p), 1);
  EXPECT_EQ(p.p[2], 1u);
}

TEST_F(Modules, ReadRowTakesTheLastPageOfARange) {
  const WCHAR* ini = CfgGetIniPath(ctx_);
  const WCHAR* section = CfgGetPrinterName(ctx_);
  ASSERT_TRUE(ini && ini[0] && section && section[0]);
  kvtest::WriteMachineFile(ini, "");  // the driver INI that printer set-up leaves
  struct Case {
    const char* what;
    const char16_t* kind;
    const char16_t* range;
    DWORD last;
  };
  // The last page is the number after the dash, 15 in 12-15. A range of 12 alone gives 12, an
  // empty one falls back on the page key, also 12, and 12- gives 0. With kind 0 the range is
  // ignored and the field keeps its 77.
  const Case cases[] = {
      {"range", u"3", u"12-15", 15},
      {"range of one page", u"3", u"12", 12},
      {"empty range: the page", u"3", u"", 12},
      {"range without its end", u"3", u"12-", 0},
      {"other kind: no range", u"0", u"12-15", 77},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // All five keys are written again for each case, so no value is carried over from the case
    // before.
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmChapterPage3", u"12", ini));
    EXPECT_TRUE(CfgIniWriteString(section, u"wdmChapterKind3", k.kind, ini));
    EXPECT_TRUE(CfgIniWriteString(section, u"wdmChapterTray3", u"7", ini));
    EXPECT_TRUE(CfgIniWriteString(section, u"wdmChapterPrint3", u"2", ini));
    EXPECT_TRUE(CfgIniWriteString(section, u"wdmChapterPageRange3", k.range, ini));
    MODULE_OP_PARAMS p{};
    // The parameter counts rows from 0 and the INI keys count from 1, so 2 here reads the keys
    // that end in 3.
    p.p[0] = 2;  // the third row
    p.p[5] = 77;
    EXPECT_EQ(StgRunModuleOp(ctx_, 5, &p), 1);
    EXPECT_EQ(p.p[1], 12u);
    EXPECT_EQ(p.p[2], k.kind[0] == u'3' ? 3u : 0u);
    EXPECT_EQ(p.p[3], 7u);
    EXPECT_EQ(p.p[4], 2u);
    EXPECT_EQ(p.p[5], k.last);
  }
  // Rows the INI cannot hold read as empty.
  MODULE_OP_PARAMS p{};
  // Counted from 1 this row would be 0x80000000, which no longer fits a signed 32-bit number. The
  // op still succeeds and reports page 0.
  p.p[0] = 0x7FFFFFFF;
  EXPECT_EQ(StgRunModuleOp(ctx_, 5, &p), 1);
  EXPECT_EQ(p.p[1], 0u);
}

// ---------------------------------------------------------------------------------------------
// Switches.

TEST_F(Modules, ModelSwitches) {
  // The six switches 0 to 5 are on without needing a context; from 6 upwards the answer is 0 even
  // with a context and a last argument of 1.
  for (WORD f = 0; f < 6; ++f) EXPECT_EQ(StgIsModelFeatureOn(nullptr, f, 0), 1) << f;
  for (WORD f : {6, 7, 100, 65535}) EXPECT_EQ(StgIsModelFeatureOn(ctx_, f, 1), 0) << f;
  // The loop checks all 128 positions, so a bit set by mistake fails just as a missing one does.
  for (DWORD bit = 0; bit < 128; ++bit)
    EXPECT_EQ(StgIsFeatureBitSet(bit), bit == 2 || bit == 7 || bit == 11 || bit == 23) << bit;
  EXPECT_EQ(StgIsFeatureBitSet(0xFFFFFFFFu), 0);
  // Bits 0 and 2 are set and the argument is a mask. 1 shares bit 0, 2 shares nothing, and 6
  // shares bit 2 although its bit 1 is missing, so one common bit is enough. The result is 1, not
  // the common bits.
  ctx_->work->capabilityMask = 0x5;
  EXPECT_EQ(StgHasCapability(ctx_, 1), 1);
  EXPECT_EQ(StgHasCapability(ctx_, 2), 0);
  EXPECT_EQ(StgHasCapability(ctx_, 6), 1);
  EXPECT_EQ(StgHasCapability(nullptr, 1), 0);
  for (WORD id : {1260, 1291, 1308, 1350, 1403, 1420, 0, 65535}) EXPECT_EQ(StgGetJudgeHookValue(ctx_, id), 0u) << id;
}

}  // namespace
