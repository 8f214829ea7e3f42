// The driver's kept state held against its model (kept_state.h): random sequences of steps over two
// printers of one driver and a third of other driver data, each possibly failing at a write and crossed by
// another program's change, and the sequences such a search found wrong, each kept as a row.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kept_state.h"
#include "kvtest/install_printer.h"
#include "kvtest/property.h"
#include "kvtest/root_image.h"
#include "kvtest/temp_root.h"
#include "settings/library_hooks.h"
#include "ui_builds.h"

namespace {

using keptstate::Kind;
using keptstate::Machine;
using keptstate::Op;
using keptstate::Step;

// A sequence that once left the machine other than the model says, and what it showed.
struct Row {
  const char* what;
  std::vector<Step> steps;
};

// Two printers of the model's driver, set up by the driver as the spooler adds them, on a root of their
// own that each case starts from.
class KeptState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new kvtest::TempRoot();
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    for (const keptstate::PrinterSlot& slot : Slots())
      if (slot.data.empty()) printers_.push_back(kvtest::InstallModelPrinter(slot.name, kvsetup::kAllFiles));
    // The folder of the user's settings files, and the data file of the third printer, which is there from
    // the start with that data and a driver of its own, as `kvhost printer add` adds it.
    std::filesystem::create_directories(root_->path() + "/c/sets");
    std::filesystem::create_directories(root_->path() + "/c/data");
    std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", root_->path() + "/c/data/offers.dat");
    const keptstate::PrinterSlot third = Slots().back();
    const kvtest::Outcome added =
        kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + kvtest::Quote(root_->path()) + " printer add " +
                      kvtest::Quote(kvp::ToUtf8(third.name)) + " --driver " + kvtest::Quote(kvp::ToUtf8(third.driver)) +
                      " --data " + kvtest::Quote(kvp::ToUtf8(third.data)));
    thirdAdded_ = added.code == 0;
    if (!thirdAdded_) std::fprintf(stderr, "%s", added.out.c_str());
    kvp::test::NoteOutsideChange();
    image_ = new kvtest::RootImage(root_->path());
  }
  // The model's printer and a second one of its driver, and a third one of the data file and driver named
  // here, all there from the start; the steps remove the third and add it again (with that data file and
  // driver when renamed, else of the model's driver).
  static std::vector<keptstate::PrinterSlot> Slots() {
    return {{u"KAVRO Lumeta QT M8350 ZARN", kvsetup::kModelDriverName, u""},
            {u"Plotter B", kvsetup::kModelDriverName, u""},
            {u"Plotter C", u"Offers driver", u"C:\\data\\offers.dat"}};
  }
  static void TearDownTestSuite() {
    for (HANDLE h : printers_)
      if (h) ClosePrinter(h);
    printers_.clear();
    StgPurgeContextCache(1);
    StgResetLibraryHooks();
    StgFreeLibraryLocks();
    delete image_;
    delete root_;
  }
  void SetUp() override {
    for (HANDLE h : printers_) ASSERT_NE(h, nullptr);
    ASSERT_TRUE(thirdAdded_);
  }
  void TearDown() override {
    kvp::test::FailWriteAt(0);
    kvp::test::AtPoint("shared files", nullptr);
    kvp::test::AtPoint("settings file read", nullptr);
    kvp::test::AtRead(0, nullptr);
  }
  // A machine as the printers' set-up left it.
  static std::unique_ptr<Machine> Fresh() {
    image_->Restore();
    StgPurgeContextCache(1);
    return std::make_unique<Machine>(Slots(), printers_, root_->path(), std::string(KV_BINARY_DIR) + "/bin/kvhost");
  }

  // Runs the rows from a fresh machine each: every step agrees with the model.
  static void ExpectAgrees(const std::vector<Row>& rows);

  static kvtest::TempRoot* root_;
  static kvtest::RootImage* image_;
  static std::vector<HANDLE> printers_;
  static bool thirdAdded_;
};

kvtest::TempRoot* KeptState::root_ = nullptr;
kvtest::RootImage* KeptState::image_ = nullptr;
std::vector<HANDLE> KeptState::printers_;
bool KeptState::thirdAdded_ = false;

// ---- The search.

// Nothing of the model is needed to choose a step: a step names its entry by its place in the list as
// shown, taken modulo the list's length when it runs, so any part of a sequence runs as well.
struct Abstract {};

rc::Gen<Op> GenOp(bool changesOnly) {
  return rc::gen::exec([changesOnly] {
    // The steps of this process, each as likely; a printer added or removed (a kvhost run of its own,
    // seconds long) seldom.
    static const std::vector<Kind> inProcess = {
        Kind::AddPreset,  Kind::SavePreset, Kind::MovePreset,  Kind::DeletePreset, Kind::PickPreset,
        Kind::StoreQuality, Kind::PickQuality, Kind::AddStamp, Kind::EditStamp,    Kind::DeleteStamp,
        Kind::PickStamp,  Kind::StoreSize,  Kind::PickSize,    Kind::AddProfile,  Kind::EditProfile,  Kind::DeleteProfile,
        Kind::PickProfile, Kind::SaveFile,    Kind::LoadFile,     Kind::DeleteFile,
        Kind::AddPresetFile, Kind::SerialBound};
    static const std::vector<Kind> outside = {Kind::Printer, Kind::ApiSet};
    Op o;
    do {
      o.kind = changesOnly ? *rc::gen::elementOf(inProcess)
                           : *rc::gen::weightedOneOf<Kind>({{80, rc::gen::elementOf(inProcess)}, {3, rc::gen::elementOf(outside)}});
    } while (changesOnly && !keptstate::Changes(o.kind));
    // A printer among those there (the third one too while it is there, with its own data file).
    o.printer = *rc::gen::inRange(0, 3);
    o.at = *rc::gen::inRange(-1, 12);
    o.tag = *rc::gen::inRange(0, 1000);
    o.rename = *rc::gen::arbitrary<bool>();
    // Most steps go through; the others fail at one of their first writes.
    o.failAt = *rc::gen::weightedOneOf<int>({{3, rc::gen::just(0)}, {2, rc::gen::inRange(1, 9)}});
    if (changesOnly) o.failAt = 0;
    return o;
  });
}

struct StepCommand : rc::state::Command<Abstract, Machine> {
  Step step;
  StepCommand() {
    step.op = *GenOp(false);
    if (*rc::gen::weightedOneOf<bool>({{2, rc::gen::just(false)}, {1, rc::gen::just(true)}})) {
      step.other = *GenOp(true);
      step.otherAt = *rc::gen::inRange(1, 4);
      // Or just before one of the step's reads of a stored file, the first few most often.
      if (*rc::gen::arbitrary<bool>())
        step.otherAtRead = *rc::gen::weightedOneOf<int>({{3, rc::gen::inRange(1, 12)}, {2, rc::gen::inRange(12, 200)}});
      // A settings file listed as a preset may be changed by a program that heeds no lock between its read
      // and its write.
      if (step.op.kind == Kind::AddPresetFile) step.atRead = *rc::gen::arbitrary<bool>();
    }
  }
  void run(const Abstract&, Machine& machine) const override {
    const std::string said = machine.Run(step);
    if (!said.empty()) kvtest::FailCase(said);
  }
  void show(std::ostream& os) const override { os << keptstate::Show(step); }
};

// Random sequences of steps over the printers, each step failing at a random write or not, and another
// program's change made at a random point within some of them: after each step the machine holds what
// the model holds.
TEST_F(KeptState, EverySequenceOfStepsLeavesWhatTheModelSays) {
  kvtest::CheckProperty(
      16,
      [] {
        std::unique_ptr<Machine> machine = Fresh();
        RC_ASSERT(machine->Ready());
        rc::state::check(Abstract{}, *machine, rc::state::gen::execOneOfWithArgs<StepCommand>());
      },
      50);
}

// ---- Sequences found wrong.

void KeptState::ExpectAgrees(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<Machine> machine = Fresh();
    ASSERT_TRUE(machine->Ready());
    for (const Step& step : row.steps) {
      const std::string said = machine->Run(step);
      EXPECT_EQ(said, "");
      if (!said.empty()) break;
    }
  }
}

TEST_F(KeptState, SequencesOnceFoundWrong) {
  ExpectAgrees({
      // A preset of each printer, stored one after the other, the first then renamed: the file the rename
      // left was the second printer's preset's file too, and went with it.
      {"a rename on one printer dropped the file another printer's preset names",
       {{{Kind::AddPreset, 0, 0, 10, false, 0}},
        {{Kind::AddPreset, 1, 0, 20, false, 0}},
        {{Kind::SavePreset, 0, 2, 10, true, 0}},
        {{Kind::PickPreset, 1, 2, 0, false, 0}}}},
      // A preset saved while another program saved the same one: the save read the entry before it took
      // the lock, found it saved since and refused, telling the user that another program had changed
      // the list, where the entry was the user's to save over.
      {"a save refused for another program's save of the same preset",
       {{{Kind::SavePreset, 0, -1, 0, false, 0}, Op{Kind::SavePreset, 0, -1, 0, false, 0}, 1}}},
      // Two new quality entries of one printer stored at once: both took the first free file name before
      // either file was written, the second write went over the first and both entries named one file.
      {"two new quality entries stored at once shared one file",
       {{{Kind::StoreQuality, 0, -1, 5, false, 0}, Op{Kind::StoreQuality, 0, -1, 9, false, 0}, 1}}},
  });
}

// Faults of the roads beside the lists' own code: the file dialog's delete, a printer's set-up and the
// listing of a settings file as a preset.

// A settings file listed as a preset of the first printer, deleted through the second printer's file
// dialog: the first printer's preset must keep its file, the delete refused.
TEST_F(KeptState, AFileAnotherPrintersPresetNamesIsNotDeleted) {
  ExpectAgrees({{"a settings file another printer's preset names deleted",
                 {{{Kind::SaveFile, 0, 0, 3, false, 0}},
                  {{Kind::AddPresetFile, 0, 0, 0, false, 0}},
                  {{Kind::DeleteFile, 1, 0, 0, false, 0}}}}});
}

// A stamp added (the dialog's stamp lacks the two-plane keys, which the set-up's repair then completes),
// two of the model's stamps deleted, a printer added: the printer's set-up must leave the shared stamps as
// the user left them, the deleted ones gone; and a list the user emptied stays empty.
TEST_F(KeptState, APrintersSetUpBringsBackNoStampTheUserDeleted) {
  ExpectAgrees({{"a printer's set-up brought back a stamp the user deleted",
                 {{{Kind::AddStamp, 0, 0, 0, false, 0}},
                  {{Kind::DeleteStamp, 0, 1, 0, false, 0}},
                  {{Kind::DeleteStamp, 0, 1, 0, false, 0}},
                  {{Kind::AddPrinter, 0, 0, 0, false, 0}}}},
                {"a printer's set-up filled the stamps a user had emptied",
                 {{{Kind::DeleteStamp, 0, 0, 0, false, 0}},
                  {{Kind::DeleteStamp, 0, 0, 0, false, 0}},
                  {{Kind::DeleteStamp, 0, 0, 0, false, 0}},
                  {{Kind::AddPrinter, 0, 0, 0, false, 0}}}}});
}

// A settings file listed as a preset while another program deletes it: either the delete comes first
// and the listing finds no file, or the listing first and the delete is refused; never a preset naming a
// file that is gone.
TEST_F(KeptState, AFileListedAsAPresetWhileAnotherProgramDeletesItIsNeitherLostNorListedGone) {
  ExpectAgrees({{"a settings file listed as a preset while another program deleted it",
                 {{{Kind::SaveFile, 0, 0, 0, false, 0}},
                  {{Kind::AddPresetFile, 0, 0, 0, false, 0}, Op{Kind::DeleteFile, 0, 0, 0, false, 0}, 1}}}});
}

// A settings file saved on the printer of other driver data (the third), deleted in the file dialog of
// the model's printer, which cannot load it: the delete asks only whether an entry names the file, and
// deletes it.
TEST_F(KeptState, AFileOfOtherDriverDataIsDeletedFromAnotherPrintersDialog) {
  ExpectAgrees({{"a file of other driver data refused by another printer's delete",
                 {{{Kind::SaveFile, 2, 0, 3, false, 0}}, {{Kind::DeleteFile, 0, 0, 0, false, 0}}}}});
}

// A settings file saved on the model's printer listed as a preset of the second printer (which writes
// that printer's section into it), deleted by a program that heeds no lock between the listing's read
// of the file and its write: the file stays gone and no preset names it, never a file made anew holding
// that section alone.
TEST_F(KeptState, AFileDeletedBetweenAListingsReadAndWriteStaysGone) {
  ExpectAgrees({{"a file listed as a preset while deleted came back holding the listing printer's section",
                 {{{Kind::SaveFile, 0, 0, 7, false, 0}},
                  {{Kind::AddPresetFile, 1, 0, 0, false, 0}, Op{Kind::DeleteFile, 0, 0, 0, false, 0}, 1, true},
                  {{Kind::PickPreset, 1, -1, 0, false, 0}}}}});
}

// A list whose next serial is at its largest value, or one below it: an entry added takes the one serial
// left, if any, and every add after is refused with its cause, storing nothing; never an identity given
// again to a new entry after an entry was removed.
TEST_F(KeptState, AListsLastSerialIsNeverGivenAgain) {
  ExpectAgrees({{"the stamps at their largest serial",
                 {{{Kind::SerialBound, 0, 0, 2, false, 0}}, {{Kind::AddStamp, 0, 0, 4, false, 0}}}},
                {"the stamps one serial below it, a stamp removed between",
                 {{{Kind::SerialBound, 0, 0, 2, true, 0}},
                  {{Kind::AddStamp, 0, 0, 4, false, 0}},
                  {{Kind::DeleteStamp, 0, 0, 0, false, 0}},
                  {{Kind::AddStamp, 0, 0, 5, false, 0}},
                  {{Kind::AddStamp, 0, 0, 6, false, 0}}}},
                {"the presets of the second printer at their largest serial",
                 {{{Kind::SerialBound, 1, 0, 0, false, 0}},
                  {{Kind::AddPreset, 1, 0, 8, false, 0}},
                  {{Kind::SaveFile, 1, 0, 8, false, 0}},
                  {{Kind::AddPresetFile, 1, 0, 0, false, 0}}}},
                // The last serial given, the list set one below the bound again: the driver rightly refuses
                // the next add, the entry that took that serial holding it still.
                {"the stamps set one below the bound again after they gave the last serial",
                 {{{Kind::SerialBound, 0, 0, 2, true, 0}},
                  {{Kind::AddStamp, 0, 0, 4, false, 0}},
                  {{Kind::SerialBound, 0, 0, 2, true, 0}},
                  {{Kind::AddStamp, 0, 0, 5, false, 0}}}},
                {"the colour profiles set one below the bound again after the last serial, its entry removed",
                 {{{Kind::SerialBound, 0, 0, 3, true, 0}},
                  {{Kind::AddProfile, 0, 0, 4, false, 0}},
                  {{Kind::DeleteProfile, 0, 0, 0, false, 0}},
                  {{Kind::SerialBound, 0, 0, 3, true, 0}},
                  {{Kind::AddProfile, 0, 0, 5, false, 0}}}},
                {"the quality entries of the model's printer one serial below it",
                 {{{Kind::SerialBound, 0, 0, 1, true, 0}},
                  {{Kind::StoreQuality, 0, -1, 3, false, 0}},
                  {{Kind::StoreQuality, 0, -1, 4, false, 0}}}}});
}

}  // namespace
