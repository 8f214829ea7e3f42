// Settings versions and migration through the model's conversion rule, the default section, the
// undo stack and the dictionary copy.
#include <cstring>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/paths.h"
#include "context_fixture.h"
#include "driverdata/img_image.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "settings/migrate.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"

using namespace kvstgtest;

namespace {

// The bytes go in through memcpy, so off needs no alignment. Nothing checks the range: off plus
// the size of T must lie inside the vector. Callers name T to fix how many bytes are written,
// whatever the type of the literal.
template <typename T>
void Put(std::vector<BYTE>& b, size_t off, T v) {
  std::memcpy(b.data() + off, &v, sizeof(T));
}

// The helpers hand out copies of the store's bytes, so a test can alter them, or compare them
// after the context has changed or gone.
class Migrate : public OneContextTest {
 protected:
  // The DEVMODE is the front part of the store, so its first STG_DEVMODE_SIZE bytes are a complete
  // one.
  std::vector<BYTE> Devmode(SETTING_CONTEXT* c) {
    return std::vector<BYTE>(c->store->bytes, c->store->bytes + STG_DEVMODE_SIZE);
  }
  std::vector<BYTE> Store() { return std::vector<BYTE>(ctx_->store->bytes, ctx_->store->bytes + STG_STORE_SIZE); }
  // A view into the vector, not a copy: it is valid only while the vector lives and keeps its
  // size.
  static const DEVMODEW* D(const std::vector<BYTE>& b) { return reinterpret_cast<const DEVMODEW*>(b.data()); }
  // An option of the folding type other than its compiled default: the one the conversion resets.
  DWORD OtherFolding(SETTING_CONTEXT* c) {
    DWORD def = ImgGetDefaultValue(c, sid::rdmFoldingType);
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName("IDS_FOLDING_FANONLY");
    EXPECT_NE(e, nullptr);
    // Were this option the default, a converted and an unconverted DEVMODE would end with the same
    // folding value and the merge test could not tell them apart.
    EXPECT_NE(e->value, def);
    return e->value;
  }
};

TEST_F(Migrate, VersionComparisons) {
  struct Case {
    DWORD stored, model;
    int expect;
  };
  // The hundreds are the major version and must match. 321 against 322 is an older 3xx, so it
  // migrates; 222 against 322 has the same last two digits but another major, so it is
  // incompatible. Within a major, a newer version such as 323 counts as current.
  const Case cases[] = {
      {321, 322, STG_VERSION_MIGRATE},
      {300, 322, STG_VERSION_MIGRATE},
      {322, 322, STG_VERSION_CURRENT},
      {323, 322, STG_VERSION_CURRENT},
      {222, 322, STG_VERSION_INCOMPATIBLE},
      {422, 322, STG_VERSION_INCOMPATIBLE},  // a newer major is not taken as it is
      {150, 250, STG_VERSION_INCOMPATIBLE},
      {250, 150, STG_VERSION_INCOMPATIBLE},
      {0, 322, STG_VERSION_INCOMPATIBLE},
      {0xFFFFFFFFu, 322, STG_VERSION_INCOMPATIBLE},
  };
  for (const Case& k : cases) EXPECT_EQ(StgCompareVersions(k.stored, k.model), k.expect) << k.stored << " " << k.model;
  EXPECT_EQ(StgCompareStoreVersion(nullptr), -1);
  std::vector<BYTE> dm = Devmode(ctx_);
  // Only the copy is stamped 321 while the context's store stays current, so the answer must come
  // from the DEVMODE passed in.
  Put<DWORD>(dm, PDM_OFF_VERSION, 321);
  EXPECT_EQ(StgCompareStoreVersion(D(dm)), STG_VERSION_MIGRATE);
}

TEST_F(Migrate, OlderDevmodeMergedComesOutCurrentWithTheModelsConversion) {
  // Folding is the setting the conversion resets; the scale type is the one that must come through
  // the merge in all three cases.
  const DWORD folding = OtherFolding(ctx_);
  const DWORD def = ImgGetDefaultValue(ctx_, sid::rdmFoldingType);
  struct Case {
    const char* what;
    DWORD version;
    bool converted;
  };
  const Case cases[] = {
      {"previous version", 321, true},
      {"three steps back", 319, true},
      {"current version: taken as it is", 322, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The start value 0 differs from the writer's 2, so a merge that took nothing would show.
    // Folding cannot prove this in the converted cases, where it starts and ends at the default.
    StgSetValue(ctx_, sid::rdmScaleType, 0);
    StgSetOptionValue(ctx_, sid::rdmFoldingType, def);
    // A DEVMODE of another context of the printer, stored by that version.
    SETTING_CONTEXT* writer = Create(printer_, 0, STG_KIND_API);
    ASSERT_NE(writer, nullptr);
    StgSetOptionValue(writer, sid::rdmFoldingType, folding);
    StgSetValue(writer, sid::rdmScaleType, 2);
    // The copy must be taken before the release, because the bytes belong to the writer's store.
    std::vector<BYTE> in = Devmode(writer);
    StgReleaseContext(writer, STG_RELEASE_FREE);
    // The three cases differ in this stamp alone; the settings are the same, so a different
    // outcome can come only from the version.
    Put<DWORD>(in, PDM_OFF_VERSION, k.version);
    ASSERT_EQ(StgMergeDevmode(ctx_, D(in), STG_MERGE_MODIFY), 1);
    // The result is stamped 322 whether or not a conversion ran, so the checks on folding and
    // wdmConvertVersion below have to tell the two apart.
    EXPECT_EQ(StgGetDmSettingsVersion(StgGetDevmode(ctx_)), 322u);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmScaleType, nullptr), 2u);
    EXPECT_EQ(StgGetOptionValue(ctx_, sid::rdmFoldingType, nullptr), k.converted ? def : folding);
    EXPECT_EQ(StgGetValue(ctx_, sid::wdmConvertVersion, nullptr), k.converted ? 322u : 0u);
    // The cases share one context. Without this reset the 322 left by a converted case would fail
    // the last one, which expects 0.
    StgSetValue(ctx_, sid::wdmConvertVersion, 0);
  }
}

TEST_F(Migrate, ConversionStepsStayInsideOneMajor) {
  // An equal or older target is a success with no steps to run, not an error.
  EXPECT_EQ(StgRunConvertRule(322, 322, ctx_), 1);
  EXPECT_EQ(StgRunConvertRule(322, 321, ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmConvertVersion, nullptr), 0u);  // nothing ran
  // 299 to 322 crosses from major 2 to major 3 and is refused, although the target is the newer
  // number.
  EXPECT_EQ(StgRunConvertRule(299, 322, ctx_), 0);
  EXPECT_EQ(StgRunConvertRule(0, 0xFFFFFFFFu, ctx_), 0);
  // The widest span inside one major. The recorded version is the target asked for, 399, and is
  // not capped at the model's own 322.
  EXPECT_EQ(StgRunConvertRule(300, 399, ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::wdmConvertVersion, nullptr), 399u);
  EXPECT_EQ(StgRunConvertRule(321, 322, nullptr), 0);
}

TEST_F(Migrate, WithoutAConversionRuleAnOlderDevmodeIsNotTaken) {
  std::string text = ModelText();
  size_t at = text.find("  QDV_ConvertDevmode ");
  ASSERT_NE(at, std::string::npos);
  // The count runs from the match through its newline: with the match at 100 and the newline at
  // 140 it is 140 + 1 - 100 = 41 characters, so the next line is left whole.
  text.erase(at, text.find('\n', at) + 1 - at);
  imgtest::InstalledPrinter bare = imgtest::Install(u"No conversion printer", text, u"kvnoconv");
  FakePrinter p(u"Q");
  SETTING_CONTEXT* c = StgCreateContextEx(p.handle, bare.handle, nullptr, 0, STG_KIND_UI, 0, p.Info());
  ASSERT_NE(c, nullptr);
  StgSetValue(c, sid::rdmScaleType, 1);
  std::vector<BYTE> in = Devmode(c);
  // The value goes straight into the copied bytes at the item's own offset, so the context keeps 1
  // while the incoming DEVMODE says 2. On a little-endian platform the low byte is enough for
  // this.
  in[StgFindItem(c, sid::rdmScaleType)->offset] = 2;
  Put<DWORD>(in, PDM_OFF_VERSION, 321);
  // Straight into the store: not converted, so not stamped current.
  std::vector<BYTE> keep = Devmode(c);
  // The copy covers just the DEVMODE part; what follows it in the store is not touched.
  std::memcpy(c->store->bytes, in.data(), in.size());
  EXPECT_EQ(StgMigrateStore(D(in), c), 0);
  // The failed migration leaves the old stamp in place, so the store can still be recognised as
  // not converted.
  EXPECT_EQ(StgGetDmSettingsVersion(StgGetDevmode(c)), 321u);
  // The current bytes go back first; otherwise the merge below would start from a context that is
  // itself at 321 with scale type 2.
  std::memcpy(c->store->bytes, keep.data(), keep.size());
  // Through the intake: the context keeps its own private settings.
  ASSERT_EQ(StgMergeDevmode(c, D(in), STG_MERGE_MODIFY), 1);
  // The merge returns 1 although the private settings were not taken, so the stamp and the scale
  // type have to show it: 322 and 1, not 321 and 2.
  EXPECT_EQ(StgGetDmSettingsVersion(StgGetDevmode(c)), 322u);
  EXPECT_EQ(StgGetValue(c, sid::rdmScaleType, nullptr), 1u);
  // This context was created directly on the handle of the second printer, so it is released
  // before that handle is closed.
  StgReleaseContext(c, STG_RELEASE_FREE);
  ClosePrinter(bare.handle);
}

// ---------------------------------------------------------------------------------------------
// Default section.

class DefaultSection : public Migrate {
 protected:
  void SetUp() override {
    // The base set-up comes first because the path and the printer name are read from ctx_.
    Migrate::SetUp();
    ini_ = CfgGetIniPath(ctx_);
    ASSERT_FALSE(ini_.empty());
    // Emptying the file keeps keys of an earlier test from making a section look present.
    kvtest::WriteMachineFile(ini_, "");
    section_ = std::u16string(CfgGetPrinterName(ctx_)) + u".DefaultSection";
  }
  // A failed ASSERT here returns from this helper alone; the test that called it is marked failed
  // but runs on.
  void Write(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(CfgIniWriteString(section_.c_str(), key, value, ini_.c_str()));
  }
  std::u16string ini_, section_;
};

TEST_F(DefaultSection, PresentOnlyWithItsMachineIdKey) {
  // Held as a copy, since the load and save calls change the name in the context while they run.
  const std::u16string printer = ctx_->work->printerName;
  Write(u"dmOrientation", u"2");
  Write(u"rdmScaleType", u"1");
  EXPECT_EQ(StgLoadDefaultSection(ctx_), 0);
  Write(u"rdmMachineID", u"");
  EXPECT_EQ(StgLoadDefaultSection(ctx_), 0);
  // Without the header of a settings file the section is refused, not loaded.
  Write(u"rdmMachineID", u"104");
  EXPECT_EQ(StgLoadDefaultSection(ctx_), 0);
  // The save has to come before the load that succeeds: it writes the header whose absence made
  // the previous load fail.
  EXPECT_EQ(StgSaveDefaultSection(ctx_), 1);  // a whole section, its header included
  EXPECT_EQ(StgLoadDefaultSection(ctx_), 1);
  // The printer name stood in for the section only during the transfer.
  EXPECT_EQ(std::u16string(ctx_->work->printerName), printer);
}

TEST_F(DefaultSection, ANameTooLongForASectionIsRefused) {
  // The 250 characters fit the 261-character name field, but the 15 of the section suffix bring
  // the total to 265.
  std::u16string longName(250, u'p');
  kvp::WCopy(ctx_->work->printerName, 261, longName.c_str());
  EXPECT_EQ(StgLoadDefaultSection(ctx_), 0);
  EXPECT_EQ(StgSaveDefaultSection(ctx_), 0);
  // A refused call must not leave a shortened or extended name behind.
  EXPECT_EQ(std::u16string(ctx_->work->printerName), longName);
}

TEST_F(DefaultSection, RebuildLeavesTheCurrentStoreUntouched) {
  StgSetValue(ctx_, sid::rdmScaleType, 2);
  const std::vector<BYTE> before = Store();
  // Nothing stored anywhere: the current settings become the defaults.
  EXPECT_EQ(StgRebuildDefaultStore(ctx_), 1);
  EXPECT_EQ(Store(), before);
  EXPECT_EQ(std::memcmp(ctx_->work->defaultCopy->bytes, before.data(), before.size()), 0);
  // Without memory for the copy put aside, nothing changes.
  std::memset(ctx_->work->defaultCopy, 0, sizeof(SETTING_STORE));
  kvp::test::FailAllocAt(1);
  EXPECT_EQ(StgRebuildDefaultStore(ctx_), 0);
  // The failure is switched off at once, so that tear-down can allocate again.
  kvp::test::FailAllocAt(0);
  EXPECT_EQ(Store(), before);
  // A rebuilt copy would carry version 322, which is 0x142, and so 0x42 in this byte; zero shows
  // that the copy was not filled.
  EXPECT_EQ(ctx_->work->defaultCopy->bytes[PDM_OFF_VERSION], 0);
}

// ---------------------------------------------------------------------------------------------
// Undo.

class Undo : public Migrate {
 protected:
  static constexpr WORD kMark = sid::dmPrintQuality;
  // The setting and the change word move together, the word at ten times the value, so a pop can
  // be seen to restore both. Mark(300) leaves 300 and 3000.
  void Mark(DWORD v) {
    StgSetValue(ctx_, kMark, v);
    ctx_->work->changeWords[STG_CHANGE_WORD_CURRENT] = v * 10;
  }
  DWORD MarkNow() { return (DWORD)StgGetValue(ctx_, kMark, nullptr); }
  // Static because the handler below is a plain function pointer, and a lambda that captures
  // cannot become one.
  static inline std::vector<DWORD> events_;
  void ListenForEvents() {
    events_.clear();
    // Row 0 is offered an event first, and returning 0 lets it travel on to the real handlers of
    // the other rows.
    ctx_->work->modules->rows[0].event = [](SETTING_CONTEXT*, DWORD event, void*, void*) {
      if (event == 26 || event == 27) events_.push_back(event);
      return 0;
    };
  }
  void TearDown() override {
    // The table's own handler goes back before the base tear-down, so the recorder no longer hears
    // what happens there.
    if (ctx_) ctx_->work->modules->rows[0].event = StgGetModuleTable(nullptr)[0].event;
    Migrate::TearDown();
  }
};

TEST_F(Undo, FullDepthThenRefusedBothWays) {
  ListenForEvents();
  std::vector<DWORD> marks;
  // The marks run 300, 400, 500 and so on. Being distinct, they show up a pop that takes the wrong
  // snapshot.
  for (DWORD i = 0; i < STG_UNDO_DEPTH; ++i) marks.push_back(300 + 100 * i);
  for (DWORD v : marks) {
    Mark(v);
    EXPECT_EQ(StgPushUndo(ctx_), 1) << v;
  }
  Mark(9000);
  const std::vector<BYTE> beyond = Store();
  // A push beyond the depth is refused and changes nothing; the oldest snapshot stays.
  EXPECT_EQ(StgPushUndo(ctx_), 0);
  EXPECT_EQ(Store(), beyond);
  EXPECT_EQ(ctx_->work->undoDepth, STG_UNDO_DEPTH);
  // Walking the marks backwards checks that the last snapshot pushed is the first to come back.
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    // Set beforehand so that the zero checked below must come from the pop.
    ctx_->work->storeModified = 1;
    EXPECT_EQ(StgPopUndo(ctx_, 1), 1) << *it;
    EXPECT_EQ(MarkNow(), *it);
    EXPECT_EQ(ctx_->work->changeWords[STG_CHANGE_WORD_CURRENT], *it * 10);
    EXPECT_EQ(ctx_->work->storeModified, 0u);
    EXPECT_EQ(StgFindItem(ctx_, kMark)->flags & STG_FLAG_CHANGE_MASK, 0u);
  }
  // A pop with nothing pushed fails and leaves the store alone (header and block offsets included).
  const std::vector<BYTE> last = Store();
  EXPECT_EQ(StgPopUndo(ctx_, 1), 0);
  EXPECT_EQ(StgPopUndo(ctx_, 0), 0);
  EXPECT_EQ(Store(), last);
  // One 26 for a push that worked and one 27 for a pop that worked. The refused push and the two
  // pops on the empty stack must raise neither, or the lists differ in length.
  std::vector<DWORD> expected(STG_UNDO_DEPTH, 26);
  expected.insert(expected.end(), STG_UNDO_DEPTH, 27);
  EXPECT_EQ(events_, expected);
}

TEST_F(Undo, PopWithoutRestoreOnlyDropsTheSnapshot) {
  Mark(300);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  Mark(600);
  ASSERT_EQ(StgPushUndo(ctx_), 1);
  Mark(1200);
  // The stack holds 300 and 600 and the live value is 1200. This drops 600 and keeps 1200 live, so
  // the restoring pop that follows brings back 300.
  EXPECT_EQ(StgPopUndo(ctx_, 0), 1);
  EXPECT_EQ(MarkNow(), 1200u);
  EXPECT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(MarkNow(), 300u);
  // Pushes after pops reuse the buffers in order.
  for (DWORD v : {300u, 400u, 600u}) {
    Mark(v);
    EXPECT_EQ(StgPushUndo(ctx_), 1);
  }
  EXPECT_EQ(StgPopUndo(ctx_, 1), 1);
  EXPECT_EQ(MarkNow(), 600u);
}

TEST_F(Undo, DictionaryCopyPutsRowsBackAndFreesItself) {
  ITEM_DESC* row = StgFindItem(ctx_, sid::rdmScaleType);
  // A copy by value, because row points into the live dictionary that the test is about to change.
  const ITEM_DESC before = *row;
  ITEM_DICTIONARY* copy = StgSaveDictionary(ctx_);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->count, ctx_->dictionary->count);
  row->flags |= STG_FLAG_CHANGED | STG_FLAG_WATERMARK;
  // The restore also frees the copy, so the pointer is dead afterwards and the next step saves a
  // new one.
  StgRestoreDictionary(ctx_, copy);
  EXPECT_EQ(row->flags, before.flags);
  EXPECT_EQ(row->ext, before.ext);
  // A copy with rows of another dictionary is only freed.
  copy = StgSaveDictionary(ctx_);
  ASSERT_NE(copy, nullptr);
  // A count one short of the context's dictionary makes the copy look like that of another
  // dictionary.
  copy->count = (int16_t)(copy->count - 1);
  row->flags |= STG_FLAG_CHANGED;
  StgRestoreDictionary(ctx_, copy);
  EXPECT_EQ(row->flags & STG_FLAG_CHANGED, (uint64_t)STG_FLAG_CHANGED);
  // Out of memory: none, or a header without rows that restores nothing.
  kvp::test::FailAllocAt(1);
  EXPECT_EQ(StgSaveDictionary(ctx_), nullptr);
  // The first allocation is the header and the second the rows, so this save gets a header alone.
  kvp::test::FailAllocAt(2);
  copy = StgSaveDictionary(ctx_);
  kvp::test::FailAllocAt(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->rows, nullptr);
  EXPECT_EQ(copy->count, 0);
  StgRestoreDictionary(ctx_, copy);
  EXPECT_EQ(row->flags & STG_FLAG_CHANGED, (uint64_t)STG_FLAG_CHANGED);
}

}  // namespace
