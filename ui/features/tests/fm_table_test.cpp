// The interface library's module table: which handler sits in which slot, the private blocks a context
// gets, the common table of the other libraries, and the dispatch rules the rows rely on.
#include <vector>

#include "features/fm_custom_sizes.h"
#include "features/fm_modules.h"
#include "kvplat/propsheet.h"
#include "settings/free_size_module.h"
#include "settings/feature_modules.h"
#include "settings/library_hooks.h"
#include "settings/modules.h"
#include "sheets/dlg_sheets.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

std::vector<int> gSeen;
int gAnswerRow = -1;

template <int N>
int SpyCommand(SETTING_CONTEXT*, WORD, void*) {
  gSeen.push_back(N);
  return N == gAnswerRow ? 1 : 0;
}
template <int N>
int SpyNotify(SETTING_CONTEXT*, DWORD, void* arg, void*) {
  gSeen.push_back(N);
  return N == gAnswerRow ? 1 : 0;
}
int PageAnswer = 0;
int SpyMessage(SETTING_CONTEXT*, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR, LONG_PTR, void*) {
  return message == 0x8123 && page && !control ? PageAnswer : 0;
}

class FmTable : public SheetsTest {
 protected:
  void TearDown() override {
    gSeen.clear();
    gAnswerRow = -1;
    PageAnswer = 0;
    SheetsTest::TearDown();
  }
  template <int... N>
  void Spy(std::integer_sequence<int, N...>) {
    FEATURE_MODULE* rows = ctx_->work->modules->rows;
    ((rows[N].command = &SpyCommand<N>, rows[N].event = &SpyNotify<N>), ...);
  }
};

TEST_F(FmTable, SlotsAsTheTableGivesThem) {
  struct Row {
    STG_MODULE_COMMAND command;
    STG_MODULE_MESSAGE message;
    STG_MODULE_EVENT notify;
    uint64_t size;
  };
  const Row expected[STG_MODULE_COUNT] = {
      {StgModuleNoCommand, FmPresetsMessage, FmPresetsNotify, 0},
      {StgWatermarkCommand, FmWatermarkMessage, FmWatermarkNotify, 0},
      {FmCmmCommand, FmCmmMessage, StgCmmModuleEvent, 0},
      {FmCustomSizeCommand, FmCustomSizeMessage, StgCustomSizeEvent, sizeof(FM_CUSTOM_SIZE_DATA)},
      {FmChapterModuleCommand, FmChapterMessage, FmChapterEvent, 8},
      {StgModuleNoCommand, FmOptionMessage, FmOptionNotify, 0},
      {StgModuleNoCommand, FmFontSubstMessage, StgFontSubstNotify, 0},
      {StgModuleNoCommand, FmSummaryMessage, StgModuleNoNotify, 0},
      {FmLockCommand, FmLockMessage, FmLockEvent, 0},
      {FmJobCommand, FmJobMessage, FmJobNotify, 0},
  };
  int32_t count = 0;
  ASSERT_EQ(StgGetModuleTable(&count), UiFeatureModuleTable) << "the library's build answers its own table";
  EXPECT_EQ(count, 10);
  // The context made with the library's rows filled carries them, with row 5's block zeroed.
  MODULE_VECTOR* v = ctx_->work->modules;
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count, 10);
  for (int i = 0; i < STG_MODULE_COUNT; ++i) {
    const FEATURE_MODULE& r = v->rows[i];
    EXPECT_EQ(r.command, expected[i].command) << "row " << i + 1;
    EXPECT_EQ(r.message, expected[i].message) << "row " << i + 1;
    EXPECT_EQ(r.event, expected[i].notify) << "row " << i + 1;
    EXPECT_EQ(r.privateSize, expected[i].size) << "row " << i + 1;
    if (i == STG_MODULE_CHAPTERS) {
      ASSERT_NE(r.privateData, nullptr);
      EXPECT_EQ(*static_cast<const uint64_t*>(r.privateData), 0u);
    } else if (expected[i].size) {
      ASSERT_NE(r.privateData, nullptr) << "row " << i + 1;
      EXPECT_EQ(static_cast<const FM_CUSTOM_SIZE_DATA*>(r.privateData)->unitAtOpen, 0u) << "row " << i + 1;
    } else {
      EXPECT_EQ(r.privateData, nullptr) << "row " << i + 1;
    }
  }
  // The other libraries keep the common table: a context made without this library's rows.
  StgResetLibraryHooks();
  EXPECT_NE(StgGetModuleTable(nullptr), UiFeatureModuleTable);
  SETTING_CONTEXT* other = Open();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->work->modules->rows[0].message, StgModuleNoMessage);
  EXPECT_EQ(other->work->modules->rows[2].command, StgCmmModuleCommand);
  StgReleaseContext(other, STG_RELEASE_FREE);
}

TEST_F(FmTable, BroadcastsWalkInOrderAndStopAtTheFirstAnswer) {
  Spy(std::make_integer_sequence<int, STG_MODULE_COUNT>());
  struct Case {
    int answerRow;
    std::vector<int> seen;
  } cases[] = {
      {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // nobody answers: every row offered, silently dropped
      {0, {0}},                               // row 1 answers: rows 2-10 never see it
      {4, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    gAnswerRow = c.answerRow;
    gSeen.clear();
    EXPECT_EQ(StgBroadcastModuleCommand(ctx_, 9999), 10) << "the row count, not the answer";
    EXPECT_EQ(gSeen, c.seen);
    gSeen.clear();
    // A control-state notification answered without the answered flag stops the walk all the same.
    MODULE_CONTROL_STATE_ARG arg{};
    EXPECT_EQ(StgBroadcastModuleEvent(ctx_, STG_EVENT_CONTROL_STATE, &arg), 10);
    EXPECT_EQ(gSeen, c.seen);
    EXPECT_EQ(arg.handled, 0u);
  }
  // An empty slot is passed by.
  ctx_->work->modules->rows[0].command = nullptr;
  gAnswerRow = 1;
  gSeen.clear();
  StgBroadcastModuleCommand(ctx_, 9999);
  EXPECT_EQ(gSeen, (std::vector<int>{1}));
  // Without a vector nothing is called.
  MODULE_VECTOR* saved = ctx_->work->modules;
  ctx_->work->modules = nullptr;
  gSeen.clear();
  EXPECT_EQ(StgBroadcastModuleCommand(ctx_, 9999), 0);
  EXPECT_TRUE(gSeen.empty());
  ctx_->work->modules = saved;
}

TEST_F(FmTable, APageMessageAnsweredOneLaysThePageOutAgain) {
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.lParam = reinterpret_cast<LPARAM>(ctx_);
  psp.pszTemplate = MAKEINTRESOURCEW(1002);
  ctx_->dialogInUse = 1002;
  HWND host = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr, nullptr, nullptr,
                              nullptr);
  HWND page = CreateDialogParamW(CfgLoadResourceDll(ctx_), MAKEINTRESOURCEW(1002), host, PgPageProc,
                                 reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  ctx_->work->modules->rows[0].message = SpyMessage;
  // The layout takes the store's modified mark: it shows whether the page was laid out.
  for (int answer : {0, 1}) {
    PageAnswer = answer;
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0xFFFFFFFFu, PM_REMOVE);) DispatchMessageW(&m);
    ctx_->work->storeModified = 1;
    SendMessageW(page, 0x8123, 0, 0);
    EXPECT_EQ(ctx_->work->storeModified, answer ? 0u : 1u) << "answer " << answer;
  }
  DestroyWindow(host);
}

}  // namespace
