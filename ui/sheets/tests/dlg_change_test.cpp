// The change path and the commits: a choice checked against a node's alerts (rows built here in the
// compiled image's record layout), the answers that keep or refuse it, the deferred box of a unit edit,
// the resolve guard; the document DEVMODE the commit hands the caller and the device apply.
#include <cstring>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/sheetservice.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "settings/modules.h"
#include "settings/units.h"
#include "sheets/ctl_buttons.h"
#include "sheets/dlg_apply.h"
#include "sheets/dlg_change.h"
#include "sheets/dlg_sheets.h"
#include "sheets/dlg_values.h"
#include "sheets/tests/sheets_fixture.h"

using uitest::SheetsTest;

namespace {

// These are values of the paper control, not dmPaperSize codes; the last test writes A4 as 9 and
// A3 as 8.
constexpr WORD kA3 = 40, kA4 = 41;
constexpr WORD kPaperMessage = 416;   // 10002: the source cannot supply the paper
constexpr WORD kStoredMessage = 435;  // 10011: this job type cannot be stored

// Image records hold addresses as 64-bit integers, so a pointer is widened through uintptr_t
// before it is stored.
uint64_t Addr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// One node with one alert row, its answers and its automatic actions, laid out as the image lays them
// out. Each action sets dmCopies, so which actions ran can be read back.
struct AlertImage {
  // Each rule is one constant cell and an end operator, so an alert's outcome is fixed and depends
  // on no setting.
  dfc::RULE_CELL always[2] = {{dfc::kCellConstant, 1}, {dfc::kCellOperator, dfc::kOpEnd}};
  dfc::RULE_CELL never[2] = {{dfc::kCellConstant, 0}, {dfc::kCellOperator, dfc::kOpEnd}};
  dfc::ACTION_ENTRY actions[5] = {};  // copies 5 (OK), 7 (Cancel), 6 (Yes), 8 (No), 9 (the node's own)
  dfc::TRANSACT_ENTRY transacts[5] = {};
  dfc::ALERT_ACTION_ENTRY answers[4] = {};
  dfc::ALERT_ENTRY alert{};
  dfc::RULE_ROW row{};
  dfc::IMAGE_NODE node{};
  dfc::ACTION_ENTRY stop{};
  dfc::TRANSACT_ENTRY stopping{};

  // The records link to each other by the addresses of this object's own members. An AlertImage
  // therefore has to stay where it was built and outlive its use as a rule node; a copy would
  // still point into the original.
  AlertImage(WORD key, WORD buttons, WORD icon, bool fires) {
    static constexpr DWORD kCopies[5] = {5, 7, 6, 8, 9};
    static constexpr WORD kAnswers[4] = {IDOK, IDCANCEL, IDYES, IDNO};
    // Each transact entry holds a single action, so a dmCopies of 7 read back means the Cancel
    // list ran and nothing after it wrote copies.
    for (int i = 0; i < 5; ++i) {
      actions[i].targetId = sid::dmCopies;
      actions[i].value = kCopies[i];
      transacts[i].action = Addr(&actions[i]);
    }
    // The four answers form a linked list in the order OK, Cancel, Yes, No; a next of 0 ends it.
    for (int i = 0; i < 4; ++i) {
      answers[i].answerKey = kAnswers[i];
      answers[i].transact = Addr(&transacts[i]);
      answers[i].next = i < 3 ? Addr(&answers[i + 1]) : 0;
    }
    alert.judge = Addr(fires ? always : never);
    alert.messageKey = key;
    alert.buttons = buttons;
    alert.icon = icon;
    alert.alertAction = Addr(&answers[0]);
    row.alerts = Addr(&alert);
    // The fifth list hangs on the row itself, not on an answer: it is what runs when the alert
    // does not fire, and it leaves copies at 9.
    row.transactA = Addr(&transacts[4]);
    node.rule = Addr(&row);
    node.type = 1;
  }
  // The node's automatic actions stop at a dialog action naming `dialogId`.
  void StopAt(WORD dialogId) {
    // This replaces the copies action in the row's list, so the node afterwards names a dialog and
    // sets no value of its own. The answers of the alert keep their actions.
    stop.targetId = dialogId;
    stop.targetKind = 1;
    stopping.action = Addr(&stop);
    row.transactA = Addr(&stopping);
  }
};

struct Events {
  int refused = 0;  // event 42
  int nodeChanged = 0;  // event 47
  int offered = 0;  // the focus-fault code 0x8007
  WPARAM offeredKey = 0;
};
// The two callbacks below are plain functions, so they reach the running test's counters through
// this pointer. They do not check it, so it has to be set before an event can arrive.
Events* gEvents = nullptr;
int CountEvent(SETTING_CONTEXT*, DWORD event, void*, void*) {
  // The value-applied event is counted as a refusal because AlertOutcomes expects it exactly in
  // the cases where the old paper comes back.
  if (event == STG_EVENT_VALUE_APPLIED) ++gEvents->refused;
  if (event == STG_EVENT_PAGE_CHANGED) ++gEvents->nodeChanged;
  return 0;
}
int CountMessage(SETTING_CONTEXT*, DIALOG_DESC*, CONTROL_DESC*, UINT message, UINT_PTR wParam, LONG_PTR, void*) {
  if (message == 0x8007) {
    ++gEvents->offered;
    gEvents->offeredKey = wParam;
  }
  return 0;
}

class Change : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    gEvents = &events_;
    MODULE_VECTOR* v = ctx_->work->modules;
    // The hooks go into the first module row, so the table must have at least one.
    ASSERT_TRUE(v && v->count > 0);
    v->rows[0].event = CountEvent;
    v->rows[0].message = CountMessage;
    page_ = StgFindDialog(ctx_, 1002);
    control_ = StgFindControlById(ctx_, page_, 2017);
    ASSERT_TRUE(page_ && control_ && control_->item);
    // Tests replace the rule node and sometimes the kind of this control. The originals are kept
    // so that TearDown can put them back; a test's node lives in a local AlertImage that is
    // already gone by then.
    savedNode_ = control_->ruleNode;
    savedKind_ = control_->kind;
  }
  void TearDown() override {
    control_->ruleNode = savedNode_;
    control_->kind = savedKind_;
    gEvents = nullptr;
    SheetsTest::TearDown();
  }
  // Sets the common starting point: paper A4 and one copy. No action writes 1, so a copies value
  // still at 1 shows that none ran. Counters and logs are cleared last, so that events from this
  // preparation are not counted.
  void Start(AlertImage& image) {
    control_->ruleNode = &image.node;
    CtlSetValue(ctx_, control_, kA4);
    StgSetValue(ctx_, sid::dmCopies, 1);
    events_ = {};
    kvp::ui::ClearLogs();
  }
  DWORD Paper() { return CtlGetValue(ctx_, control_); }
  DWORD Copies() { return DWORD(StgGetValue(ctx_, sid::dmCopies, nullptr)); }

  Events events_;
  DIALOG_DESC* page_ = nullptr;
  CONTROL_DESC* control_ = nullptr;
  void* savedNode_ = nullptr;
  WORD savedKind_ = 0;
};

}  // namespace

TEST_F(Change, AlertOutcomes) {
  struct Case {
    const char* name;
    WORD key, buttons, icon;
    bool fires;
    DWORD method;  // rdmPrnMethod
    // A positive answer is scripted into the single box expected. Both 0 and -1 mean that no box
    // may appear: the first because the alert does not fire, the second because its key has no
    // message.
    int answer;
    // What DlgSetControlValue returns: 0 when the new value stands, 1 when it was refused and the
    // old one restored.
    int result;
    DWORD paper, copies;
    int refusedEvents;
  } cases[] = {
      {"OK/Cancel answered OK: stands, OK actions only", kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, true, 53, IDOK, 0, kA3, 5, 0},
      {"OK/Cancel answered Cancel: old value back", kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, true, 53, IDCANCEL, 1, kA4, 7, 1},
      {"information with only OK stands", kPaperMessage, MB_OK, MB_ICONINFORMATION, true, 53, IDOK, 0, kA3, 5, 0},
      {"Yes/No answered Yes is refused", kPaperMessage, MB_YESNO, MB_ICONQUESTION, true, 53, IDYES, 1, kA4, 6, 1},
      {"Yes/No answered No is refused", kPaperMessage, MB_YESNO, MB_ICONQUESTION, true, 53, IDNO, 1, kA4, 8, 1},
      {"a warning with only OK is refused", kPaperMessage, MB_OK, MB_ICONEXCLAMATION, true, 53, IDOK, 1, kA4, 5, 1},
      {"no alert: the node's actions run", kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, false, 53, 0, 0, kA3, 9, 0},
      {"print method 56 and string 10011: stands", kStoredMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, true, 56, IDCANCEL, 0, kA3, 7, 0},
      {"string 10011 under another method: refused", kStoredMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, true, 53, IDCANCEL, 1, kA4, 7, 1},
      {"a message key without a message: no box, stands", 9999, MB_OKCANCEL, MB_ICONEXCLAMATION, true, 53, -1, 0, kA3, 1, 0},
  };
  // In the Cancel case, for example, paper starts at 41 and copies at 1. Setting 40 fires the
  // alert, Cancel runs the action that writes 7, paper returns to 41, the call answers 1 and each
  // refusal counter reads 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlertImage image(c.key, c.buttons, c.icon, c.fires);
    // Set in every case because the method decides the outcome for string 10011: with the same
    // Cancel answer the value stands under 56 and is refused under 53.
    StgSetOptionValue(ctx_, sid::rdmPrnMethod, c.method);
    Start(image);
    // The answer has to be queued first, since the box opens and is answered inside the call
    // below.
    if (c.answer > 0) kvp::ui::ScriptAnswer(c.answer);
    EXPECT_EQ(DlgSetControlValue(ctx_, page_, control_, kA3), c.result);
    EXPECT_EQ(Paper(), c.paper);
    EXPECT_EQ(Copies(), c.copies);
    EXPECT_EQ(events_.refused, c.refusedEvents);
    // A refusal also sends message 0x8007 once, with the alert's message key in wParam.
    EXPECT_EQ(events_.offered, c.refusedEvents);
    if (c.refusedEvents) {
      EXPECT_EQ(events_.offeredKey, c.key);
    }
    EXPECT_EQ(events_.nodeChanged, c.fires ? 0 : 1) << "the node's own actions run only without an alert";
    auto boxes = kvp::ui::MessageBoxLog();
    if (c.answer > 0) {
      ASSERT_EQ(boxes.size(), 1u);
      // The type must be exactly the alert's buttons and icon, with no further flag added.
      EXPECT_EQ(boxes[0].type, UINT(c.buttons | c.icon));
      EXPECT_EQ(boxes[0].caption, u"UI plotter");
      EXPECT_EQ(boxes[0].text, Load(StgFindMessage(ctx_, c.key)->stringId, 1025));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    kvp::ui::ScriptReset();
  }
}

// Start needs an image, so the same starting values are set by hand here. With no node there is
// neither an alert to judge nor an action to run, and copies stays at 1.
TEST_F(Change, AControlWithoutNodeIsOnlyStored) {
  control_->ruleNode = nullptr;
  CtlSetValue(ctx_, control_, kA4);
  StgSetValue(ctx_, sid::dmCopies, 1);
  EXPECT_EQ(DlgSetControlValue(ctx_, page_, control_, kA3), 0);
  EXPECT_EQ(Paper(), kA3);
  EXPECT_EQ(Copies(), 1u);
  EXPECT_EQ(events_.nodeChanged, 0);
  EXPECT_TRUE(kvp::ui::MessageBoxLog().empty());
}

TEST_F(Change, UnitEditAlertWaitsForItsBoxAndTheAnswerDecides) {
  for (int answer : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(answer);
    AlertImage image(kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, true);
    Start(image);
    // This kind makes the control a unit edit. The same alert that opens a box at once in
    // AlertOutcomes now leaves the new value in place until the deferred call.
    control_->kind = 0x3F;
    EXPECT_EQ(DlgSetControlValue(ctx_, page_, control_, kA3), 0);
    EXPECT_TRUE(kvp::ui::MessageBoxLog().empty()) << "the box comes with message 0x8001";
    EXPECT_EQ(Paper(), kA3);
    EXPECT_EQ(Copies(), 1u) << "no answer has been given yet";
    // Another alert row is not the one waiting.
    EXPECT_EQ(DlgShowDeferredAlert(ctx_, page_, 2017, &image.answers[0]), 0);
    kvp::ui::ScriptAnswer(answer);
    // The deferred call returns the button pressed, not the 0 or 1 of DlgSetControlValue. Cancel
    // restores paper 41 and sets copies to 7; OK keeps 40 and sets 5.
    EXPECT_EQ(DlgShowDeferredAlert(ctx_, page_, 2017, &image.alert), answer);
    EXPECT_EQ(Paper(), answer == IDOK ? kA3 : kA4);
    EXPECT_EQ(Copies(), answer == IDOK ? 5u : 7u);
    EXPECT_EQ(events_.refused, answer == IDOK ? 0 : 1);
    // Shown once: a second delivery of the message does nothing.
    EXPECT_EQ(DlgShowDeferredAlert(ctx_, page_, 2017, &image.alert), 0);
    // Restored inside the loop because Start, in the next pass, sets the value before the kind is
    // changed again.
    control_->kind = savedKind_;
    kvp::ui::ScriptReset();
  }
}

TEST_F(Change, ResolvingDialogOpensOnceUnderItsGuard) {
  AlertImage image(kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, false);
  image.StopAt(1017);
  // The alert does not fire, so the node's actions run up to the dialog action. The result 1 and
  // the raised guard show that the dialog was requested.
  EXPECT_EQ(DlgAfterValueChange(ctx_, page_, &image.node, 0), 1);
  EXPECT_EQ(ctx_->work->sheet.resolveGuard, 1u);
  EXPECT_EQ(ctx_->work->sheet.resolveNode, &image.node);
  // While the guard is up, the same change answers 0, which keeps a dialog from opening itself
  // again.
  EXPECT_EQ(DlgAfterValueChange(ctx_, page_, &image.node, 0), 0) << "a change inside its own dialog";
  ctx_->work->sheet.resolveGuard = 0;  // the dialog closed
  EXPECT_EQ(DlgAfterValueChange(ctx_, page_, &image.node, 0), 1);
  ctx_->work->sheet.resolveGuard = 0;
  // A stopping action naming no dialog of the table opens nothing.
  image.StopAt(64000);
  // The guard has to stay down here: if it were raised for a dialog that never opens, later
  // changes would be blocked.
  EXPECT_EQ(DlgAfterValueChange(ctx_, page_, &image.node, 0), 0);
  EXPECT_EQ(ctx_->work->sheet.resolveGuard, 0u);
}

// A summary button opens the dialog its node's actions name; when the node raises an alert, the button
// stops at the alert and a refusal opens nothing.
TEST_F(Change, ASummaryButtonOpensItsDialogUnlessItsAlertIsRefused) {
  struct Case {
    const char* name;
    bool alert;
    int answer;
    // Compared with the resolve guard, which reads 1 once the dialog has been requested.
    uint32_t opened;
  } cases[] = {{"no alert: the dialog opens", false, 0, 1}, {"alert refused: nothing opens", true, IDCANCEL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlertImage image(kPaperMessage, MB_OKCANCEL, MB_ICONEXCLAMATION, c.alert);
    image.StopAt(1017);
    // The button is a bare descriptor outside every dialog table; its kind and its rule node are
    // the only fields filled in.
    CONTROL_DESC button{};
    button.kind = 0x15;
    button.ruleNode = &image.node;
    ctx_->work->sheet.resolveGuard = 0;
    kvp::ui::ClearLogs();
    if (c.answer) kvp::ui::ScriptAnswer(c.answer);
    // The command answers 1 whether or not the dialog opens, so the guard is what tells the two
    // cases apart.
    EXPECT_EQ(CtlSummaryButtonCommand(ctx_, page_, &button, 0, 0), 1);
    EXPECT_EQ(ctx_->work->sheet.resolveGuard, c.opened);
    EXPECT_EQ(kvp::ui::MessageBoxLog().size(), c.alert ? 1u : 0u);
    ctx_->work->sheet.resolveGuard = 0;
    kvp::ui::ScriptReset();
  }
}

TEST_F(Change, FollowUpCodes) {
  // All flags are cleared first, so the bit tested below can only have been set by the follow-up
  // call.
  StgClearChangeFlags(ctx_, 0xFFFFFFFFu);
  DlgRunFollowUp(ctx_, 2);
  EXPECT_TRUE(StgGetChangeFlags(ctx_) & 0x10000000u);
  DlgRunFollowUp(nullptr, 1);  // nothing without a context
}

// ---- commits

namespace {

// This equals a 220-byte DEVMODEW plus 1016 private bytes, the size treated as current in the
// caller-size test.
constexpr size_t kDm = 1236;

LONG_PTR gSetResultCalls = 0;
DWORD gActionAtResult = 0;
HANDLE gPrinter = nullptr;
// Reads the printer's directory-service action at the moment the OK result is reported. That is
// how a test can prove the order of the two steps: looking after the apply would show the same
// action for either order.
LONG_PTR RecordResult(HANDLE, UINT function, LONG_PTR, LONG_PTR result) {
  if (function == CPSFUNC_SET_RESULT && result == CPSUI_OK) {
    ++gSetResultCalls;
    BYTE buf[256] = {};
    DWORD needed = 0;
    if (GetPrinterW(gPrinter, 7, buf, sizeof buf, &needed))
      gActionAtResult = reinterpret_cast<PRINTER_INFO_7W*>(buf)->dwAction;
  }
  return 1;
}

class Commit : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    SetUpPrinter();
    in_.assign(kDm, 0);
    std::memcpy(in_.data(), ctx_->store->bytes, kDm);
    // The 64 extra bytes and the 0xAB fill act as a guard zone, so a write past the DEVMODE shows
    // up as a changed byte.
    out_.assign(kDm + 64, 0xAB);
    // The context keeps raw pointers into these vectors. Tests refill out_ with the same size,
    // which keeps its storage in place; growing it would leave sheetRefs[1] dangling.
    ctx_->work->sheetRefs[0] = in_.data();
    ctx_->work->sheetRefs[1] = out_.data();
    gSetResultCalls = 0;
    gActionAtResult = 0;
    gPrinter = printer_;
  }
  DEVMODEW* In() { return reinterpret_cast<DEVMODEW*>(in_.data()); }
  DEVMODEW* Out() { return reinterpret_cast<DEVMODEW*>(out_.data()); }
  DEVMODEW* Store() { return reinterpret_cast<DEVMODEW*>(ctx_->store->bytes); }
  std::vector<BYTE> in_, out_;
};

}  // namespace

TEST_F(Commit, DocumentDevmodeByMode) {
  struct Case {
    DWORD mode;
    DWORD kind;
    bool written;
  } cases[] = {{0, 0, false}, {DM_UPDATE, 0, true}, {DM_COPY, 0, true}, {DM_UPDATE, STG_KIND_DOCPROP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    out_.assign(kDm + 64, 0xAB);
    ctx_->work->docPropMode = c.mode;
    DWORD kind = ctx_->work->kind;
    // Only the document-property bit is replaced; the other kind bits stay as the fixture opened
    // them.
    ctx_->work->kind = (kind & ~STG_KIND_DOCPROP) | c.kind;
    // The answer is 1 in mode 0 too, where nothing is written, so it does not tell whether the
    // output was filled.
    EXPECT_EQ(DlgStoreDocumentDevmode(ctx_), 1);
    ctx_->work->kind = kind;
    if (!c.written) {
      EXPECT_EQ(out_, std::vector<BYTE>(kDm + 64, 0xAB));
      continue;
    }
    EXPECT_EQ(Out()->dmSize, Store()->dmSize);
    EXPECT_EQ(Out()->dmPaperSize, Store()->dmPaperSize);
    for (size_t i = kDm; i < out_.size(); ++i) ASSERT_EQ(out_[i], 0xAB) << "written past the DEVMODE at " << i;
  }
}

TEST_F(Commit, OutputStaysWithinTheSizesTheCallerDeclares) {
  ctx_->work->docPropMode = DM_COPY;
  // Older, current and foreign private parts (the last one claims more than the driver has).
  for (WORD extra : {WORD(0), WORD(500), WORD(1016), WORD(4000)}) {
    SCOPED_TRACE(extra);
    // Only the declared size changes; the input buffer keeps its 1236 bytes. A declared 4000 must
    // therefore not be taken as a length to copy.
    In()->dmDriverExtra = extra;
    out_.assign(kDm + 64, 0xAB);
    EXPECT_EQ(DlgStoreDocumentDevmode(ctx_), 1);
    // The smaller of the two private sizes wins. With a dmSize of 220, a caller declaring 500 gets
    // 720 bytes, and everything from offset 720 on must still be 0xAB.
    WORD expected = extra < Store()->dmDriverExtra ? extra : Store()->dmDriverExtra;
    EXPECT_EQ(Out()->dmDriverExtra, expected);
    size_t end = Store()->dmSize + expected;
    for (size_t i = end; i < out_.size(); ++i) ASSERT_EQ(out_[i], 0xAB) << "written past the declared size at " << i;
  }
}

TEST_F(Commit, CollateFollowsTheSortSetting) {
  bool selectable = StgQuerySortTypeList(ctx_) != 0;
  ctx_->work->docPropMode = DM_COPY;
  StgSetValue(ctx_, sid::rdmFuncSelectSort, 1);
  // Collate is cleared in the store after the sort setting is made, so a dmCollate of 1 in the
  // output has to come from the setting and not from the copied bytes.
  Store()->dmCollate = 0;
  Store()->dmFields &= ~DWORD(DM_COLLATE);
  struct Case {
    bool inputAsks;
    DWORD callSrc;
    // True for one combination: the input has DM_COLLATE set and rdmCallSrc is 0. The output then
    // keeps the store's cleared collate; the other three combinations take 1 from the sort
    // setting.
    bool keptAsCopied;
  } cases[] = {{false, 1, false}, {true, 1, false}, {true, 0, true}, {false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputAsks << " " << c.callSrc);
    In()->dmFields = c.inputAsks ? (In()->dmFields | DM_COLLATE) : (In()->dmFields & ~DWORD(DM_COLLATE));
    StgSetValue(ctx_, sid::rdmCallSrc, c.callSrc);
    EXPECT_EQ(DlgStoreDocumentDevmode(ctx_), 1);
    // Without a sort type to choose from, collate stays off for every combination, whatever the
    // sort setting says.
    if (!selectable) {
      EXPECT_EQ(Out()->dmFields & DM_COLLATE, 0u);
      EXPECT_EQ(Out()->dmCollate, 0);
    } else if (c.keptAsCopied) {
      EXPECT_EQ(Out()->dmCollate, 0);
      EXPECT_EQ(Out()->dmFields & DM_COLLATE, 0u);
    } else {
      EXPECT_EQ(Out()->dmCollate, 1);
      EXPECT_NE(Out()->dmFields & DM_COLLATE, 0u);
    }
  }
}

TEST_F(Commit, DocumentApplyReportsOnlyWithUpdateOrCopy) {
  ctx_->work->sheet.callback = RecordResult;
  ctx_->work->sheet.kind = DLG_SHEET_DOCUMENT;
  for (DWORD mode : {DWORD(0), DWORD(DM_UPDATE), DWORD(DM_COPY)}) {
    SCOPED_TRACE(mode);
    gSetResultCalls = 0;
    ctx_->work->docPropMode = mode;
    EXPECT_EQ(DlgApplyDeviceSheet(ctx_), 1);
    // The sheet counts as applied in every mode; what the mode decides is whether the caller is
    // told a result.
    EXPECT_EQ(ctx_->work->sheet.applied, 1u);
    EXPECT_EQ(gSetResultCalls, mode ? 1 : 0);
  }
}

TEST_F(Commit, DeviceApplyTellsTheSpoolerBeforeTheResult) {
  ctx_->work->sheet.callback = RecordResult;
  ctx_->work->sheet.kind = DLG_SHEET_DEVICE;
  StgSetValue(ctx_, sid::rdmPresentUIMode, 1);
  EXPECT_EQ(DlgApplyDeviceSheet(ctx_), 1);
  EXPECT_EQ(gSetResultCalls, 1);
  // The action was sampled inside the result callback, so finding the update there means the
  // spooler had been told by then.
  EXPECT_EQ(gActionAtResult, DWORD(DSPRINT_UPDATE));
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmPresentUIMode, nullptr), 1u);
}

TEST_F(Commit, DeviceApplyWithoutNetworkKeyClearsIt) {
  if (!StgIsModelFeatureOn(ctx_, 0, 0)) GTEST_SKIP() << "the model has no authentication";
  ctx_->work->sheet.kind = DLG_SHEET_DEVICE;
  // A key is planted first, so that the empty string read at the end can only come from the apply.
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmAuthenticationNetworkKey), u"key");
  StgSetValue(ctx_, sid::rdmPrnFuncAuthenticationSecureMode, 0);
  EXPECT_EQ(DlgApplySheetCore(ctx_), 1);
  WCHAR key[64] = {};
  StgGetString(ctx_, StgFindItem(ctx_, sid::wdmAuthenticationNetworkKey), key);
  EXPECT_EQ(key[0], 0);
}

// A device apply whose printer-data write fails answers 0 with the write's error and takes nothing as
// committed, so the next apply writes the change again; an allocation that fails leaves the stored
// settings readable whatever the apply answers.
TEST_F(Commit, FailedPrinterDataWritesAndAllocationsLeaveReadableSettings) {
  struct Failure {
    const char* what;
    void (*failAt)(unsigned);
    unsigned (*count)();
    // Whether a failure must show in the result. For allocations the result is left open and only
    // the reopening of the settings is checked.
    bool reported;
  } failures[] = {{"printer-data write", kvp::test::FailWriteAt, kvp::test::WriteCount, true},
                  {"allocation", kvp::test::FailAllocAt, kvp::test::AllocCount, false}};
  // Cut-sheet papers as stored (A4, B4, Letter, Legal, Ledger, Foolscap, A3; A3 is the tray's default): a
  // device setting of its own.
  constexpr uint64_t kPapers[] = {9, 12, 1, 5, 3, 14, 8};
  ctx_->work->sheet.kind = DLG_SHEET_DEVICE;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    // Passing 0 disarms the failure, and the count read later is used as the number of calls since
    // the last failAt.
    f.failAt(0);
    // This first apply writes whatever is pending, so the apply measured next carries just the one
    // paper change.
    ASSERT_EQ(DlgApplyDeviceSheet(ctx_), 1);
    StgSetValue(ctx_, sid::rdmTray15Paper, kPapers[0]);
    f.failAt(0);
    ASSERT_EQ(DlgApplyDeviceSheet(ctx_), 1);
    unsigned calls = f.count();
    ASSERT_GT(calls, 0u);
    // Each pass fails the next call in turn. The count can differ between passes, and the extra
    // pass at calls + 1 also allows for an apply that ends before its failure point.
    for (unsigned n = 1; n <= calls + 1; ++n) {
      SCOPED_TRACE(n);
      // Neighbouring passes get different papers, so there is a change to write each time: n = 1
      // stores 12 after the 9 used for measuring, and n = 7 comes back to 9.
      const uint64_t paper = kPapers[n % 7];
      StgSetValue(ctx_, sid::dmCopies, n % 7 + 2);
      StgSetValue(ctx_, sid::rdmTray15Paper, paper);
      f.failAt(n);
      const int result = DlgApplyDeviceSheet(ctx_);
      // The error is read straight after the apply, before another call can overwrite it. The
      // count is likewise read before failAt(0) below.
      const DWORD error = GetLastError();
      const bool hit = f.count() >= n;
      f.failAt(0);
      if (f.reported) {
        EXPECT_EQ(result, hit ? 0 : 1);
        if (!result) {
          EXPECT_NE(error, DWORD(ERROR_SUCCESS)) << "the failed write's error, for the message";
          EXPECT_EQ(DlgApplyDeviceSheet(ctx_), 1) << "applied again, the change is written";
        }
      }
      // A second context reads the settings back from where they are stored, so values held in
      // ctx_ cannot hide a write that was lost.
      SETTING_CONTEXT* again = Open();
      ASSERT_NE(again, nullptr) << "the stored settings stay readable";
      if (f.reported) {
        EXPECT_EQ(StgGetValue(again, sid::rdmTray15Paper, nullptr), paper);
      }
      StgReleaseContext(again, STG_RELEASE_FREE);
    }
  }
}
