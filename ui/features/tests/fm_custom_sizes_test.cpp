#include "features/fm_custom_sizes.h"

#include <iterator>
#include <string>
#include <vector>

#include "config/free_size.h"
#include "fm_fixture.h"
#include "kvplat/controls.h"
#include "kvplat/text.h"
#include "kvplat/testhooks.h"
#include "kvplat/uiscript.h"
#include "config/ini.h"
#include "config/paths.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"

namespace {

class CustomSizes : public fmtest::FeatureTest {
 protected:
  // A one-off paper size where both the DEVMODE's custom paper and the source slot read it.
  void OneOff(DWORD width, DWORD length) {
    Set(sid::rdmPaperFreeSizeWidth, width);
    Set(sid::rdmPaperFreeSizeLength, length);
    Set(sid::wdmSrcFreeSizeWidth, width);
    Set(sid::wdmSrcFreeSizeLength, length);
    Set(sid::dmPaperSize, 256);
  }
};

TEST_F(CustomSizes, AnswersOnlyItsOwnCommands) {
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 199, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 206, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(nullptr, 202, nullptr), 0);
  EXPECT_EQ(FmCustomSizeCommand(ctx_, 205, nullptr), 1);
}

TEST_F(CustomSizes, LengthGoesFirstAndTheEntryIsStored) {
  struct Case {
    DWORD length, width, wantLength, wantWidth;
  } cases[] = {{5000, 9000, 9000, 5000}, {7000, 7000, 7000, 7000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    ctx_->work->freeSizeCurrent = 3;
    CfgSelectFreeSizeSlot(ctx_, 3);
    FREE_SIZE_SLOT before{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 3, &before), 1);
    Set(sid::wdmFreeSizeLength, k.length);
    Set(sid::wdmFreeSizeWidth, k.width);
    ASSERT_EQ(FmCustomSizeCommand(ctx_, 202, nullptr), 1);
    EXPECT_EQ(V(sid::wdmFreeSizeLength), k.wantLength);
    EXPECT_EQ(V(sid::wdmFreeSizeWidth), k.wantWidth);
    FREE_SIZE_SLOT after{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 3, &after), 1);
    if (k.length < k.width) {
      EXPECT_EQ(after.length, (LONG)k.wantLength);
      EXPECT_EQ(after.width, (LONG)k.wantWidth);
    } else {
      EXPECT_EQ(after.length, before.length);  // nothing exchanged, nothing stored
    }
  }
}

// Each road points the input's fields at its own size; a length field the data does not describe (the
// spare third of its group) stays unbound either way, so that it is not shown beside the live one.
TEST_F(CustomSizes, BindingCommandsPointTheInputControlsAtPaperOrPrintSize) {
  CONTROL_DESC* length = StgFindControlById(ctx_, nullptr, 2682);
  CONTROL_DESC* spare = StgFindControlById(ctx_, nullptr, 2684);
  CONTROL_DESC* tray = StgFindControlById(ctx_, nullptr, 2697);
  if (!length || !spare || !tray) GTEST_SKIP() << "the input dialog has no such controls";
  // As the sheets find them when they open: the data describes the first length field, not the spare.
  for (CONTROL_DESC* c : {length, spare}) c->ruleNode = DlgFindKeyNode(ctx_, WORD(c->key));
  ASSERT_NE(length->ruleNode, nullptr);
  ASSERT_EQ(spare->ruleNode, nullptr);
  for (const bool paper : {false, true}) {
    SCOPED_TRACE(paper ? "paper size" : "print size");
    ASSERT_EQ(FmCustomSizeCommand(ctx_, paper ? 200 : 201, nullptr), 1);
    ASSERT_NE(length->item, nullptr);
    EXPECT_EQ(length->item->id, paper ? sid::rdmPaperFreeSizeLength : sid::rdmPrintFreeSizeLength);
    EXPECT_EQ(tray->item->id, paper ? sid::rdmPaperFreeSizeTray : sid::rdmPrintFreeSizeTray);
    EXPECT_EQ(spare->item, nullptr);
  }
}

// A one-off size beyond what the DEVMODE's 16-bit fields hold stays whole in the driver's own size; the
// public length holds the field's largest value: a paper, never one of nothing.
TEST_F(CustomSizes, OverTheDevmodesReachStaysWhole) {
  for (DWORD length : {DWORD(154808), DWORD(708660)}) {
    SCOPED_TRACE(length);
    OneOff(20000, length);
    int fields = FmApplyPaperSize(256, sid::dmPaperSize, ctx_, Dm(), 0);
    EXPECT_EQ(V(sid::rdmFuncSelectFreeShortOver), 0u);
    EXPECT_EQ(Dm()->dmPaperLength, STG_PUBLIC_SIDE_MAX);
    EXPECT_EQ(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(V(sid::rdmPaperFreeSizeLength), length);
  }
}

// Through the library's build of the landscape application: the geometry and the DEVMODE both lie as
// the page does.
TEST_F(CustomSizes, LandscapeSwapReachesGeometryAndDevmode) {
  OneOff(20000, 30000);
  Dm()->dmOrientation = DMORIENT_LANDSCAPE;
  StgApplySourcePaperLandscape(256, sid::dmPaperSize, ctx_, Dm());
  DWORD d = V(sid::rdmDstResolutionW);
  EXPECT_EQ(V(sid::rdmSrcPaperWidthDot), StgRescale(30000, 1200, d));
  EXPECT_EQ(V(sid::rdmSrcPaperLengthDot), StgRescale(20000, 1200, d));
  EXPECT_EQ(Dm()->dmPaperWidth, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 30000, 1200));
  EXPECT_EQ(Dm()->dmPaperLength, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 20000, 1200));
  // Portrait takes the entry as it is.
  Dm()->dmOrientation = DMORIENT_PORTRAIT;
  StgApplySourcePaperLandscape(256, sid::dmPaperSize, ctx_, Dm());
  EXPECT_EQ(Dm()->dmPaperWidth, (SHORT)StgDotsToLength(STG_UNIT_METRIC, 20000, 1200));
}

TEST_F(CustomSizes, WidthBeyondTheModelIsAppliedAtTheMaximum) {
  LONG lo = 0, hi = 0;
  ASSERT_EQ(StgGetCustomSizeLimits(ctx_, sid::wdmFreeSizeWidth, &lo, &hi), 1);
  DWORD maxDots = (DWORD)StgDisplayUnitsToDots(ctx_, 0, hi);
  OneOff(maxDots + 50000, maxDots + 60000);
  FmApplyPaperSize(256, sid::dmPaperSize, ctx_, Dm(), 0);
  EXPECT_EQ(V(sid::rdmSrcPaperWidthDot), StgRescale(maxDots, 1200, V(sid::rdmDstResolutionW)));
}

TEST_F(CustomSizes, UnknownPaperIsNotApplied) {
  EXPECT_EQ(FmApplyPaperSize(77, sid::dmPaperSize, ctx_, Dm(), 0), 0);
}

// A unit switch shows the size in the other unit and leaves it the size it is: switched and switched back
// any number of times, a size typed in either unit is the size typed. Only the inch values come in line
// with its dots.
TEST_F(CustomSizes, UnitSwitchBringsTheInchSizeInLine) {
  DIALOG_DESC* unit = StgFindDialog(ctx_, 1013);
  ASSERT_NE(unit, nullptr);
  FM_CUSTOM_SIZE_DATA data{};
  // The unit dialog opens on the unit of the moment and converts at its OK from that one.
  auto open = [&] { FmCustomSizeMessage(ctx_, unit, nullptr, WM_INITDIALOG, 0, 0, &data); };
  auto ok = [&] { return FmCustomSizeMessage(ctx_, unit, nullptr, WM_COMMAND, 1, 0, &data); };
  auto to = [&](DWORD u) {
    open();
    Set(sid::rdmDspUnit, u);
    EXPECT_EQ(ok(), 0);
  };
  Set(sid::wdmInputFreeSizeType, 1);
  // An OK in the unit the dialog opened with moves nothing, in either unit: a new context's first unit
  // dialog in inches is no switch to inches.
  OneOff(20000, 30000);
  for (DWORD same : {0u, 1u}) {
    SCOPED_TRACE(same);
    Set(sid::rdmDspUnit, same);
    Set(sid::rdmPaperINCHLength, 1234);
    to(same);
    EXPECT_EQ(V(sid::rdmPaperINCHLength), 1234u);
    EXPECT_EQ(V(sid::rdmPaperFreeSizeLength), 30000u);
  }
  struct Row {
    const char* what;
    DWORD typedIn;        // the unit the size was typed in
    LONG width, length;   // as typed, in that unit
    DWORD inchWidth, inchLength;
  } rows[] = {
      {"500 x 300 mm", 0, 3000, 5000, 0, 0},
      {"210 x 297 mm, its width under the least inch width shown", 0, 2100, 2970, 0, 0},
      {"11.81 x 19.69 in.", 1, 1181, 1969, 1181, 1969},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int u = r.typedIn ? STG_UNIT_INCH : STG_UNIT_METRIC;
    const DWORD width = DWORD(StgSideDots(u, r.width)), length = DWORD(StgSideDots(u, r.length));
    Set(sid::rdmDspUnit, r.typedIn);
    OneOff(width, length);
    // As typing leaves them: a size typed in inches has them as typed, one typed in millimetres none.
    Set(sid::rdmPaperINCHWidth, r.typedIn ? DWORD(r.width) : 0);
    Set(sid::rdmPaperINCHLength, r.typedIn ? DWORD(r.length) : 0);
    for (int trip = 0; trip < 2; ++trip) {
      to(1 - r.typedIn);
      EXPECT_EQ(V(sid::rdmPaperINCHWidth), r.inchWidth);
      EXPECT_EQ(V(sid::rdmPaperINCHLength), r.inchLength);
      to(r.typedIn);
      EXPECT_EQ(V(sid::rdmPaperFreeSizeWidth), width);
      EXPECT_EQ(V(sid::rdmPaperFreeSizeLength), length);
      EXPECT_EQ(StgSideLength(u, LONG(V(sid::rdmPaperFreeSizeWidth))), r.width) << "shown as typed";
      EXPECT_EQ(StgSideLength(u, LONG(V(sid::rdmPaperFreeSizeLength))), r.length) << "shown as typed";
    }
  }
}

}  // namespace

namespace {

// The custom-size list dialog open (modeless) over a prepared context.
class CustomSizeList : public fmtest::DriverDialogTest {
 protected:
  FREE_SIZE_SLOT Slot(int n) {
    FREE_SIZE_SLOT s{};
    EXPECT_EQ(CfgReadFreeSizeSlot(ctx_, n, &s), 1);
    return s;
  }
  DWORD V(WORD id) { return DWORD(StgGetValue(ctx_, id, nullptr)); }
};

TEST_F(CustomSizeList, ChoosingAnEntryKeepsTheEditsOfTheOneLeft) {
  ASSERT_NE(Open(1017), nullptr);
  HWND list = GetDlgItem(dialog_, 2364);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 9, 0), 118);
  EXPECT_EQ(ctx_->work->freeSizeCurrent, 0);
  EXPECT_EQ(LONG(V(sid::wdmFreeSizeWidth)), Slot(0).width) << "entry 0 is edited";
  const FREE_SIZE_SLOT third = Slot(3);
  const DWORD edited = DWORD(Slot(0).width) + 1200;
  StgSetValue(ctx_, sid::wdmFreeSizeWidth, edited);
  SendMessageW(list, LB_SETCURSEL, 3, 0);
  SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(2364, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(ctx_->work->freeSizeCurrent, 3);
  EXPECT_EQ(DWORD(Slot(0).width), edited) << "the entry left keeps its edit";
  EXPECT_EQ(LONG(V(sid::wdmFreeSizeWidth)), third.width) << "the chosen entry is loaded";
  EXPECT_EQ(LONG(V(sid::wdmFreeSizeLength)), third.length);
}

TEST_F(CustomSizeList, InchEntryControlsKeepTheOneOffSizeInsideItsLimits) {
  StgSetValue(ctx_, sid::dmPaperSize, 256);
  StgSetValue(ctx_, sid::wdmInputFreeSizeType, 1);
  ASSERT_NE(Open(1041), nullptr);
  DIALOG_DESC* page = StgFindDialog(ctx_, 1041);
  CONTROL_DESC* tray = StgFindControlById(ctx_, page, 2697);
  ASSERT_NE(tray, nullptr);
  for (DWORD unit : {0u, 1u}) {  // 0.1 mm, then 0.01 inch
    SCOPED_TRACE(unit);
    StgSetValue(ctx_, sid::rdmDspUnit, unit);
    StgSetValue(ctx_, sid::rdmPaperINCHWidth, 999999);
    EXPECT_EQ(FmCustomSizeMessage(ctx_, page, tray, WM_COMMAND, MAKEWPARAM(2697, CBN_SELCHANGE), 0, nullptr),
              int(unit));
    EXPECT_EQ(V(sid::rdmPaperINCHWidth) < 999999u, unit == 1);
  }
  // A command of another control is not this one's.
  EXPECT_EQ(FmCustomSizeMessage(ctx_, page, tray, WM_COMMAND, MAKEWPARAM(2701, BN_CLICKED), 0, nullptr), 0);
}

}  // namespace

namespace {

using CustomSizeDialog = fmtest::DriverDialogTest;

// The list dialog as a user meets it: what it shows when OK is pressed is what the entries keep.
TEST_F(CustomSizeDialog, OrientationThenOkStoresTheEntry) {
  kvp::ui::ScriptSelect(2364, 2);
  kvp::ui::ScriptClick(2680);
  kvp::ui::ScriptPressOk();
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1017, nullptr), IDOK);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
  FREE_SIZE_SLOT after{};
  ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 2, &after), 1);
  EXPECT_EQ(after.orientation, 2);
}

}  // namespace

namespace {

// The list dialog's width edits as a user types into them: every road ends inside the model's limits (the
// automatic source has no limit row of its own), letters are not taken but told in words, and the field
// shows what was kept as it writes its values. The field is left with TAB, or as on page 1002's road: the
// old text picked with a double click and the field left by typing into the name field. A size outside the
// limits, and a field left empty, are told in words too (answered before the next row).
TEST_F(CustomSizeDialog, TypedWidthsAreKeptInsideTheLimits) {
  enum Road { kTab, kPage };
  struct Case {
    Road road;
    int field;  // 2224 millimetres; 2394 inches, with the sizes shown in inches
    const char16_t* typed;
    const char16_t* shown;
    bool told;
    // An empty text: the field emptied with DELETE, then left; it keeps the value it had.
  } cases[] = {{kTab, 2224, u"2000", u"914.4", true},    {kTab, 2224, u"5", u"210.0", true},
               {kTab, 2224, u"100", u"210.0", true},     {kTab, 2224, u"300.55", u"300.5", false},
               {kTab, 2224, u"abc", u"300.5", false},    {kTab, 2224, u"1", u"210.0", true},
               {kTab, 2224, u"50", u"210.0", true},      {kTab, 2224, u"600", u"600.0", false},
               {kTab, 2224, u"", u"600.0", true},        {kPage, 2224, u"2000", u"914.4", true},
               {kPage, 2224, u"5", u"210.0", true},      {kPage, 2224, u"100", u"210.0", true},
               {kPage, 2224, u"300.55", u"300.5", false}, {kPage, 2224, u"", u"300.5", true},
               {kTab, 2394, u"20", u"20.00", false},     {kTab, 2394, u"", u"20.00", true},
               {kPage, 2394, u"40", u"36.00", true}};
  auto text = [](int id) {
    WCHAR t[64] = {};
    GetDlgItemTextW(GetActiveWindow(), id, t, 64);
    return std::u16string(t);
  };
  std::vector<std::u16string> shown;
  std::vector<DWORD> kept;
  // Letters typed into a number field are told once, the field left as it was.
  auto type = [](int field, const char16_t* typed) {
    kvp::ui::ScriptType(field, typed);
    if (std::u16string_view(typed).find_first_not_of(u"0123456789.") != std::u16string_view::npos)
      kvp::ui::ScriptAnswer(IDOK);
  };
  kvp::ui::ClearLogs();
  for (const int field : {2224, 2394}) {
    StgSetValue(ctx_, sid::rdmDspUnit, field == 2394 ? 1 : 0);
    kvp::ui::ScriptSelect(2364, 1);
    for (const Case& c : cases) {
      if (c.field != field) continue;
      if (c.road == kTab) {
        kvp::ui::ScriptCall([field] {
          HWND edit = GetDlgItem(GetActiveWindow(), field);
          SetFocus(edit);
          SendMessageW(edit, EM_SETSEL, 0, -1);
        });
        if (*c.typed) type(field, c.typed);
        else kvp::ui::ScriptKey(field, VK_DELETE);
        kvp::ui::ScriptKey(field, VK_TAB);
      } else {
        kvp::ui::ScriptMouse(field, WM_LBUTTONDBLCLK, MK_LBUTTON, POINT{5, 5});
        if (*c.typed) type(field, c.typed);
        else kvp::ui::ScriptKey(field, VK_DELETE);
        kvp::ui::ScriptType(2365, u"Q");
      }
      if (c.told) kvp::ui::ScriptAnswer(IDOK);
      kvp::ui::ScriptCall([&, field] {
        shown.push_back(text(field));
        kept.push_back(DWORD(StgGetValue(ctx_, sid::wdmFreeSizeWidth, nullptr)));
      });
    }
    kvp::ui::ScriptPressOk();
    EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1017, nullptr), IDOK);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
    FREE_SIZE_SLOT slot{};
    ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 1, &slot), 1);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(DWORD(slot.width), kept.back()) << "OK stores what the field shows";
  }
  std::vector<std::u16string> letters;
  for (const auto& box : kvp::ui::MessageBoxLog())
    if (box.text.find(u"is not a number") != std::u16string::npos) letters.push_back(box.text);
  ASSERT_EQ(letters.size(), 1u) << "letters are told once";
  EXPECT_NE(letters[0].find(u"\"a\" is not a number"), std::u16string::npos) << kvp::ToUtf8(letters[0]);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(kvp::ToUtf8(cases[i].typed) + (cases[i].road == kPage ? " (page road)" : ""));
    EXPECT_EQ(shown[i], cases[i].shown) << kept[i];
    EXPECT_GE(kept[i], 9920u);
    EXPECT_LE(kept[i], 43200u);
  }
}

// The source list of the entries offers the sources, and the inch controls work in lengths as the
// millimetre ones do.
TEST_F(CustomSizeDialog, SourceListAndInchControls) {
  LRESULT sources = -1;
  kvp::ui::ScriptCall([&] { sources = SendDlgItemMessageW(GetActiveWindow(), 2217, CB_GETCOUNT, 0, 0); });
  kvp::ui::ScriptPressCancel();
  DlgOpenSubDialog(ctx_, 4, 1017, nullptr);
  EXPECT_GE(sources, 3);
  DIALOG_DESC* list = StgFindDialog(ctx_, 1017);
  ASSERT_NE(list, nullptr);
  for (WORD id : {2392, 2393, 2394, 2395}) {
    CONTROL_DESC* c = StgFindControlById(ctx_, list, id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_TRUE(c->flags & STG_CONTROL_DOTS_LENGTH) << id;
  }
}

}  // namespace

namespace {

// A custom size renamed on a full disk: OK stores nothing and says why, the dialog stays open (here to be
// cancelled), and the stored name is the old one; nothing answers "accepted".
TEST_F(CustomSizeDialog, ARenameOnAFullDiskIsToldAndTheDialogStays) {
  FREE_SIZE_SLOT before{};
  CfgLoadAllFreeSizes(ctx_);
  ASSERT_EQ(CfgReadFreeSizeSlot(ctx_, 1, &before), 1);
  kvp::ui::ClearLogs();
  kvp::ui::ScriptSelect(2364, 1);
  kvp::ui::ScriptKey(2365, VK_END);
  for (int i = 0; i < 40; ++i) kvp::ui::ScriptKey(2365, VK_BACK);
  kvp::ui::ScriptType(2365, u"Full slot");
  kvp::ui::ScriptCall([] { kvp::test::FailWritesFrom(1); });
  kvp::ui::ScriptPressOk();
  kvp::ui::ScriptAnswer(IDOK);
  kvp::ui::ScriptCall([] { kvp::test::FailWriteAt(0); });
  kvp::ui::ScriptPressCancel();
  EXPECT_EQ(DlgOpenSubDialog(ctx_, 4, 1017, nullptr), IDCANCEL);
  kvp::test::FailWriteAt(0);
  EXPECT_TRUE(kvp::ui::ScriptErrors().empty()) << (kvp::ui::ScriptErrors().empty() ? "" : kvp::ui::ScriptErrors()[0]);
  ASSERT_FALSE(kvp::ui::MessageBoxLog().empty());
  EXPECT_EQ(kvp::ui::MessageBoxLog()[0].text.rfind(u"There is not enough space on the disk.", 0), 0u)
      << kvp::ToUtf8(kvp::ui::MessageBoxLog()[0].text);
  WCHAR section[CFG_FREE_SIZE_SECTION_CHARS], name[64] = {};
  CfgFormatFreeSizeSection(section, 1, 0, ctx_);
  CfgIniGetString(section, StgGetItemName(ctx_, sid::wdmFreeSizeName), u"", name, 64, CfgGetIniPath(ctx_));
  EXPECT_NE(std::u16string(name), u"Full slot");
}

}  // namespace
