// The document sheet and its dialogs driven as a user drives them with kvhost, on a machine set up once and
// put back before every row: what a dialog shows is what it stores, a unit shows a size without changing
// it, a button is offered only where it can act, a sheet left untouched hands back what the driver hands
// back without one, and a settings-file road that failed (a write refused at any step) has changed nothing
// and says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kvplat/root.h"
#include "kvtest/shell.h"
#include "kvtest/suite_machine.h"
#include "kvtest/text_scan.h"
#include "kvtest/write_enumeration.h"

namespace {

namespace fs = std::filesystem;

const std::string& kPrinter = kvtest::kModelPrinter;
// A printer of the same driver name with "offers" after it: installed with the offers data file, which
// offers what the model lacks (a finisher that folds among it).
const std::string kOffers = kPrinter + " offers";
const std::string& kTakePattern = kvtest::kTakeSettingsFilePattern;
using kvtest::ReadAll;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SheetRoads : public kvtest::SuiteMachine<SheetRoads> {
 public:
  // The offers printer beside the model's, and the first device sheet of each answering its notice.
  static void Prepare() {
    fs::create_directories(machine_ + "/c/Data");
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", machine_ + "/c/Data/kvoffers.dat");
    ASSERT_EQ(Run("printer add " + kvtest::Quote(kOffers) + " --driver " + kvtest::Quote(kOffers) +
                  " --install --data 'C:\\Data\\kvoffers.dat'").code, 0);
    for (const std::string& p : {kPrinter, kOffers}) ASSERT_EQ(Run("ui device " + kvtest::Quote(p) + " --script SCRIPT", "answer ok\n").code, 0);
  }

 protected:
  // The host path of a machine path ("C:\_zarn\x.rsr").
  static std::string Host(std::string machinePath) {
    for (char& c : machinePath)
      if (c == '\\') c = '/';
    return machine_ + "/c" + machinePath.substr(2);
  }
};

// The file `printer lists` names for quality entry n, as a host path; empty when none.
std::string QualityFile(const std::string& lists, int n, const std::string& name) {
  const std::string line = "  " + std::to_string(n) + ": \"" + name + "\" file \"";
  const size_t at = lists.find(line, lists.find("quality entries:"));
  if (at == std::string::npos) return {};
  const size_t from = at + line.size();
  return lists.substr(from, lists.find('"', from) - from);
}

// 300 dpi and black text chosen in the quality settings (1021), then "Save..." of the print-quality page
// into an entry: the entry's file holds those choices, and the document keeps them, whether the sheet
// was applied between or not and whichever entry they go into (entry 0, the shipped one, replaced once
// the user says so).
TEST_F(SheetRoads, TheQualitySaveStoresWhatTheQualityDialogShows) {
  struct Case {
    const char* name;
    bool apply;
    int entry;
  } cases[] = {{"a new entry", false, 1}, {"after an apply", true, 1}, {"entry 0", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_->Restore();
    const std::string script = std::string("page 1006\nclick 2137\nselect 3382 300 dpi\nclick 3380\nok\n") +
                               (c.apply ? "apply\n" : "") + "click 2136\nselect 2457 " + std::to_string(c.entry) +
                               "\ntype 2455 Q300\nok\n" + (c.entry == 0 ? "answer ok\n" : "") + "ok\n";
    const kvtest::Outcome o = Run("ui document P --script SCRIPT", script);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(Has(o.out, "dmPrintQuality: 600 -> 300")) << o.out;
    const std::string file = QualityFile(Lists(), c.entry, "Q300");
    ASSERT_FALSE(file.empty()) << Lists();
    const std::string stored = ReadAll(Host(file));
    for (const char* key : {"rdmDstResolutionW=300\r\n", "rdmDstResolutionH=300\r\n", "rdmCharBlack=1\r\n"})
      EXPECT_TRUE(Has(stored, key)) << key << "\n" << stored;
  }
}

// The custom size input opened on Letter shows 11.00 x 8.50 in; the unit switched to millimetres shows the
// same size, 279.4 x 215.9 mm, and OK keeps it: the document's paper is custom of Letter's measures. Back
// to inches it is Letter's again.
TEST_F(SheetRoads, AUnitChangeShowsTheSameSize) {
  struct Case {
    const char* name;
    std::string units;  // the unit dialog's picks, in order
  } cases[] = {{"to millimetres", "click 3531\nclick 2182\nok\n"},
               {"to millimetres and back", "click 3531\nclick 2182\nok\nclick 3531\nclick 2183\nok\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_->Restore();
    const kvtest::Outcome o =
        Run("ui document P --script SCRIPT", "page 1002\nselect 2017 Custom size\n" + c.units + "ok\nok\n");
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(Has(o.out, "dmPaperSize: 1 -> 256")) << o.out;
    EXPECT_FALSE(Has(o.out, "dmPaperLength:")) << "Letter's 279.4 mm kept\n" << o.out;
    EXPECT_FALSE(Has(o.out, "dmPaperWidth:")) << "Letter's 215.9 mm kept\n" << o.out;
    EXPECT_FALSE(Has(o.out, "rdmPaperFreeSizeLength:")) << o.out;
  }
}

// A length typed in millimetres into the custom size input, OK, and the sheet's OK: the driver's own
// length of the paper (1200-dpi dots: the largest even count within the length), and whether the user was
// told that the length typed is not one the printer takes.
struct TypedLength {
  const char* typed;
  unsigned tenths;  // the length the paper has then
  bool told;
};
void ExpectTypedLengths(const std::vector<TypedLength>& rows,
                        const std::function<kvtest::Outcome(const std::string&)>& document) {
  for (const TypedLength& c : rows) {
    SCOPED_TRACE(c.typed);
    std::string script = "page 1002\nselect 2017 Custom size\nclick 3531\nclick 2182\nok\n";
    // The field's text goes (the caret stands at its start), and the length is pasted whole: typed a key
    // at a time, the field would judge each part of it.
    for (int i = 0; i < 10; ++i) script += "key 2682 DELETE\n";
    script += "paste 2682 " + std::string(c.typed) + "\nok\n" + (c.told ? "answer ok\n" : "") + "ok\nok\n";
    const kvtest::Outcome o = document(script);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(Has(o.out, "message box: "), c.told) << o.out;
    const unsigned dots = unsigned(uint64_t(c.tenths) * 1200 / 254) & ~1u;
    EXPECT_TRUE(Has(o.out, "rdmPaperFreeSizeLength: 13200 -> " + std::to_string(dots) + "\n")) << dots << "\n" << o.out;
  }
}

// Within the limits the sheet takes today a length is taken as typed, to the tenth at the least length; a
// tenth under it is held to the least length itself, and told.
TEST_F(SheetRoads, ATypedLengthIsTakenAsTypedOrHeldToTheLimitAndTold) {
  ExpectTypedLengths({{"256.9", 2570, true}, {"257", 2570, false}, {"257.1", 2571, false}, {"3275.9", 32759, false}},
                     [](const std::string& script) { return Run("ui document P --script SCRIPT", script); });
}

// The model's printer takes custom lengths up to 15000 mm (banners on roll paper): a 5 m banner typed in
// the sheet is the paper's length as typed, and a tenth over the longest is held to it, and told.
TEST_F(SheetRoads, ALongPaperTypedInTheSheetIsTakenAsTyped) {
  ExpectTypedLengths({{"3276.7", 32767, false}, {"5000", 50000, false}, {"15000", 150000, false}, {"15000.1", 150000, true}},
                     [](const std::string& script) { return Run("ui document P --script SCRIPT", script); });
}

// "Clear finishing" puts the finishing back: the model as shipped has no finishing on the page, so the
// button is not offered there; where a fold can be chosen it is, and puts the fold back.
TEST_F(SheetRoads, ClearFinishingIsOfferedOnlyWhereItCanAct) {
  const kvtest::Outcome model = Run("ui document P --script SCRIPT", "page 1004\nclick 2107\n");
  EXPECT_EQ(model.code, 1);
  EXPECT_TRUE(Has(model.out, "control 2107") && Has(model.out, "is hidden")) << model.out;
  const kvtest::Outcome offers =
      Run("ui document " + kvtest::Quote(kOffers) + " --script SCRIPT", "page 1004\nclick 3313\nclick 2107\nok\n");
  ASSERT_EQ(offers.code, 0) << offers.out;
  EXPECT_FALSE(Has(offers.out, "rdmFuncSelectFold")) << "the fold put back\n" << offers.out;
}

// On a printer whose driver took another data file after the printer was set up, the sheet opened and
// closed with OK, nothing touched, hands back what the driver hands back without a sheet, byte for byte.
TEST_F(SheetRoads, AnUntouchedSheetOnChangedDataHandsBackWhatTheDriverDoes) {
  ASSERT_EQ(Run("printer add Other --driver P --install --data 'C:\\Data\\kvoffers.dat'").code, 0);
  const std::string sheet = root_->path() + "/sheet.dm", silent = root_->path() + "/silent.dm";
  const kvtest::Outcome o = Run("ui document P --script SCRIPT --out " + kvtest::Quote(sheet), "ok\n");
  ASSERT_EQ(o.code, 0) << o.out;
  ASSERT_EQ(Run("docprops P --out " + kvtest::Quote(silent)).code, 0);
  EXPECT_EQ(ReadAll(sheet), ReadAll(silent)) << o.out;
}

// The root as its next reader finds it, but for the programs' logs, which are no stored state.
kvtest::RootPicture StoredState(const std::string& root) {
  kvtest::RootPicture picture = kvtest::PictureOfRoot(root);
  for (auto it = picture.begin(); it != picture.end();)
    it = fs::path(it->first).extension() == ".log" ? picture.erase(it) : std::next(it);
  return picture;
}

// A road run with its n-th write failing, for n = 1, 2, ... until it goes through: each run that failed
// said so in the system's words and left the whole root as it was; the run that went through left it as
// the plain run does. `script` answers the message box of a failure after its last action: a run that went
// through has no box to answer, which kvhost names.
void EveryWriteFailed(const std::string& name, const std::string& args, const std::string& script, const std::string& root,
                      const std::function<kvtest::Outcome(const std::string&, const std::string&, const std::string&)>& run,
                      unsigned leastFailures) {
  kvtest::RootImage image(root);
  const kvtest::RootPicture before = StoredState(root);
  const kvtest::Outcome plain = run(args, script, "");
  ASSERT_TRUE(Has(plain.out, "no message box is waiting")) << name << ": the plain run tells no failure\n" << plain.out;
  const kvtest::RootPicture stored = StoredState(root);
  ASSERT_FALSE(stored == before) << name << ": the plain run stored nothing";
  unsigned failed = 0;
  for (unsigned n = 1; n < 60; ++n) {
    SCOPED_TRACE(name + ", write " + std::to_string(n) + " failing");
    image.Restore();
    const kvtest::Outcome o = run(args, script, "KV_FAIL_WRITE_AT=" + std::to_string(n));
    const kvtest::RootPicture after = StoredState(root);
    if (Has(o.out, "no message box is waiting")) {
      // A write that only takes a writer's own temporary away once the change is whole (a save's note of
      // the files it changes) may fail without a word: the next write in the folder removes what stayed.
      kvtest::RootPicture judged = after;
      for (auto it = judged.begin(); it != judged.end();)
        it = !stored.count(it->first) && kvtest::CopyAsideOfAWriter(it->first, before, stored) ? judged.erase(it)
                                                                                                : std::next(it);
      EXPECT_EQ(kvtest::PictureDifferences(stored, judged), "") << "told nothing, yet not stored as the plain run stores\n" << o.out;
      break;
    }
    ++failed;
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_TRUE(Has(o.out, "The system cannot write to the specified device.") ||
                Has(o.out, "There is not enough space on the disk."))
        << o.out;
    EXPECT_EQ(kvtest::PictureDifferences(before, after), "") << "told failed, yet stored\n" << o.out;
  }
  EXPECT_GE(failed, leastFailures) << name;
}

// A store into quality entry 0, the settings-file load that must add the file's stamp back to the list,
// and the delete of a settings file with its bundle, each failed at every write in turn: told failed,
// stored nothing.
TEST_F(SheetRoads, ASettingsRoadToldFailedHasStoredNothing) {
  auto run = [](const std::string& args, const std::string& script, const std::string& env) { return Run(args, script, env); };
  EveryWriteFailed("quality entry 0", "ui document P --script SCRIPT",
                   "page 1006\nclick 2137\nselect 3382 300 dpi\nok\nclick 2136\nselect 2457 0\ntype 2455 Q0\nok\n"
                   "answer ok\nanswer ok\ncancel\n",
                   machine_, run, 3);
  // A settings file of the document with the watermark on, its stamp's text changed since: no stamp of
  // the list holds its settings, so the load adds it back.
  image_->Restore();
  const std::string save = "type 1152 mark.rst\n" + kTakePattern + "click 5001\n";
  ASSERT_EQ(Run("ui document P --script SCRIPT", "page 1003\nclick 2088\npage 1001\nclick 3540\n" + save + "cancel\n").code, 0);
  const std::string file = Documents() + "/mark.rst";
  std::string text = ReadAll(file);
  ASSERT_TRUE(Has(text, "\r\nrdmFuncSelectWaterMark=1\r\n")) << "saved with the watermark on";
  for (const std::string key : {"\r\nwdmWmChar=", "\r\nwdmWmCharName="}) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at + key.size(), text.find("\r\n", at + key.size()) - at - key.size(), "GONE");
  }
  std::ofstream(file, std::ios::binary) << text;
  EveryWriteFailed("a load that adds its stamp back", "ui dialog P 4002 --script SCRIPT",
                   "type 1152 mark.rst\n" + kTakePattern + "click 5002\nanswer ok\n", machine_, run, 1);
  image_->Restore();
  ASSERT_EQ(Run("ui dialog P 4002 --script SCRIPT", "type 1152 doomed.rst\n" + kTakePattern + "click 5001\n").code, 0);
  EveryWriteFailed("a delete with its bundle", "ui dialog P 4002 --script SCRIPT",
                   "type 1152 doomed.rst\n" + kTakePattern + "click 5003\nanswer ok\nanswer ok\n", machine_, run, 5);
}

// The picture with the marks of the time a bundle was made (its folder's time stamp, its files' codes)
// taken out of every path and text: two saves of the same settings at other times picture alike.
kvtest::RootPicture WithoutBundleTimes(const kvtest::RootPicture& picture) {
  // Fourteen digits before "first" (the folder's time stamp), and the six characters of a file's code
  // after its "R" ("R0A1B2C3.rsb" becomes "R(code)3.rsb"; the extension .rsb, .rsd or .rsq).
  auto stamp = [](kvtest::TextScan& s) -> std::optional<std::string> {
    if (s.Run(kvtest::IsDigit, 14, 14) && s.Take("first")) return "(time)first";
    return std::nullopt;
  };
  auto code = [](kvtest::TextScan& s) -> std::optional<std::string> {
    if (!s.Take("R") || !s.Run(kvtest::IsUpperOrDigit, 6, 6)) return std::nullopt;
    const size_t kept = s.At();
    if (s.Run(kvtest::IsUpperOrDigit, 1, 1) && s.Take(".rs") && s.Run([](char c) { return c == 'b' || c == 'd' || c == 'q'; }, 1, 1))
      return "R(code)" + std::string(s.Since(kept));
    return std::nullopt;
  };
  auto out = [&](const std::string& text) { return kvtest::ReplaceEach(kvtest::ReplaceEach(text, stamp), code); };
  kvtest::RootPicture taken;
  // Only the save's own files name its bundle (the others are left as they are: a scan of every file of
  // the root would cost the sanitized build minutes).
  for (const auto& [path, bytes] : picture) taken[out(path)] = path.find("first") != std::string::npos ? out(bytes) : bytes;
  return taken;
}

// A printer's first settings-file save (dialog 4002) makes the file, its file list, the restore text of the
// data folder, the bundle's folders and remembers the dialog's folder in the driver INI: failed at any of
// its writes it is told failed and has left the whole root byte for byte as it was, no file or folder of
// its own behind; gone through, it leaves the root as the plain run does.
TEST_F(SheetRoads, AFirstSettingsFileSaveToldFailedHasRememberedNoFolder) {
  image_->Restore();
  ASSERT_FALSE(Has(ReadAll(machine_ + "/c/_zarn/kvdrvset.ini"), "SaveFilePath=")) << "no folder remembered yet";
  const std::string script = "type 1152 first.rst\n" + kTakePattern + "click 5001\nanswer ok\n";
  kvtest::RootImage image(machine_);
  const kvtest::RootPicture before = StoredState(machine_);
  const kvtest::Outcome plain = Run("ui dialog P 4002 --script SCRIPT", script);
  ASSERT_TRUE(Has(plain.out, "no message box is waiting")) << "the plain run tells no failure\n" << plain.out;
  const kvtest::RootPicture stored = StoredState(machine_);
  ASSERT_TRUE(Has(stored.at("c/_zarn/kvdrvset.ini"), "SaveFilePath=")) << stored.at("c/_zarn/kvdrvset.ini");
  unsigned failed = 0;
  for (unsigned n = 1; n < 200; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " failing");
    image.Restore();
    const kvtest::Outcome o = Run("ui dialog P 4002 --script SCRIPT", script, "KV_FAIL_WRITE_AT=" + std::to_string(n));
    if (Has(o.out, "no message box is waiting")) {
      EXPECT_EQ(kvtest::PictureDifferences(WithoutBundleTimes(stored), WithoutBundleTimes(StoredState(machine_))), "")
          << "told nothing, yet not as the plain run leaves it\n" << o.out;
      break;
    }
    ++failed;
    EXPECT_TRUE(Has(o.out, "dialog 4002: result 0, rolled back")) << o.out;
    EXPECT_EQ(kvtest::PictureDifferences(before, StoredState(machine_)), "") << "told failed, yet stored\n" << o.out;
  }
  EXPECT_GE(failed, 3u);
}

// A folder where a settings-file save (dialog 4002) must write a file, the file list beside the settings
// file or the restore text of the data folder: the save names the folder as one, not as a matter of
// rights, and has stored nothing.
TEST_F(SheetRoads, AFolderWhereASaveWritesAFileIsNamedAsOne) {
  const std::string script = "type 1152 first.rst\n" + kTakePattern + "click 5001\nanswer ok\n";
  for (const std::string machinePath : {"C:\\Users\\user\\Documents\\first.lst", "C:\\_zarn\\kvrest.txt"}) {
    SCOPED_TRACE(machinePath);
    image_->Restore();
    fs::remove(Host(machinePath));
    fs::create_directory(Host(machinePath));
    const kvtest::RootPicture before = StoredState(machine_);
    const kvtest::Outcome o = Run("ui dialog P 4002 --script SCRIPT", script);
    EXPECT_TRUE(Has(o.out, "message box: " + kPrinter + " | " + machinePath +
                               " is a folder, where the save must write a file. Nothing was saved."))
        << o.out;
    EXPECT_TRUE(Has(o.out, "dialog 4002: result 0, rolled back")) << o.out;
    EXPECT_EQ(kvtest::PictureDifferences(before, StoredState(machine_)), "") << o.out;
  }
}

// The preset save dialog ended other than by OK (here by its input running out after the name was refused,
// as a dialog that could not run ends with -1): no preset is stored, least of all one without a name.
TEST_F(SheetRoads, APresetSaveDialogEndedWithoutOkStoresNoPreset) {
  image_->Restore();
  const kvtest::RootPicture before = StoredState(machine_);
  const kvtest::Outcome o = Run("ui document P --script SCRIPT",
                                "click 2003\npage 1002\nclick 2027\nclick 11111\ntype 2452 \u65e5\u672c\nok\nanswer ok\n");
  EXPECT_TRUE(Has(o.out, "cannot be kept in this computer's code page. The field shows")) << o.out;
  EXPECT_EQ(kvtest::PictureDifferences(before, StoredState(machine_)), "") << o.out;
  EXPECT_FALSE(Has(Lists(), "\"\" \"\" file")) << "a preset without a name";
}

// A preset stored through the nested preset sheet is offered at once by a page of the sheet the user had
// looked at before: the nested sheet shows the same pages, and the sheet's own pages must still follow the
// lists it changed.
TEST_F(SheetRoads, APresetStoredInTheNestedSheetIsOfferedByAPageSeenBefore) {
  image_->Restore();
  const kvtest::Outcome o = Run("ui document P --script SCRIPT",
                                "page 1002\npage 1001\nclick 2003\npage 1002\nselect 2007 Roll 2\nclick 11111\n"
                                "type 2452 Plans\nok\npage 1002\nselect 2036 Plans\nok\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(Has(Lists(), "\"Plans\" \"\" file")) << Lists();
}

// The save dialog's OK under the name of the printer's own preset stores nothing, and says so in the dialog's
// words for a preset that cannot be changed; the dialog stays open on the name.
TEST_F(SheetRoads, APresetSaveUnderThePrintersOwnPresetsNameIsRefusedInWords) {
  image_->Restore();
  const kvtest::RootPicture before = StoredState(machine_);
  const kvtest::Outcome o = Run("ui document P --script SCRIPT",
                                "click 2003\npage 1002\nclick 2027\nclick 11111\ntype 2452 Standard\nok\nanswer ok\n");
  EXPECT_TRUE(Has(o.out, "message box: " + kPrinter + " | The selected preset cannot be changed.")) << o.out;
  EXPECT_EQ(kvtest::PictureDifferences(before, StoredState(machine_)), "") << o.out;
}

// A preset stored through the save dialog, then stored again under its name from other settings, as a user
// replaces a preset: asked first, the preset keeps the comment the dialog did not change, holds the new
// settings, and stays the chosen one.
TEST_F(SheetRoads, APresetReplacedThroughTheSaveDialogKeepsItsCommentAndStaysChosen) {
  image_->Restore();
  const kvtest::Outcome made = Run("ui document P --script SCRIPT",
                                   "click 2003\npage 1002\nclick 2027\nclick 11111\ntype 2452 WA-1\n"
                                   "type 2453 Site plans\nok\nok\n");
  ASSERT_TRUE(Has(Lists(), "2: \"WA-1\" \"Site plans\" file")) << made.out << Lists();
  const kvtest::Outcome o = Run("ui document P --script SCRIPT",
                                "click 2003\npage 1002\nselect 2007 Roll 1\nclick 11111\ntype 2452 WA-1\nok\n"
                                "answer yes\nok\n");
  EXPECT_TRUE(Has(o.out, "message box: " + kPrinter + " | ")) << "asked first\n" << o.out;
  EXPECT_TRUE(Has(o.out, "rdmPresetNo: 0 (IDS_PRESETLIST0) -> 2 (IDS_PRESETLIST2)")) << o.out;
  const std::string lists = Lists();
  EXPECT_TRUE(Has(lists, "2: \"WA-1\" \"Site plans\" file")) << lists;
  EXPECT_TRUE(Has(lists, "presets: 3\n")) << "a second preset of the name\n" << lists;
  // Chosen again in a later sheet, the preset brings the source it was replaced with.
  const kvtest::Outcome picked = Run("ui document P --script SCRIPT", "select 2001 2\nok\n");
  EXPECT_TRUE(Has(picked.out, "dmDefaultSource: 7 -> 287")) << picked.out;
}

}  // namespace

namespace {

// The sheet service's call log, which every program on the root writes to, grows past its bound while a
// sheet stores a preset and is set aside: the program is told how its own sheet ended, from itself, never a
// failure without a cause read from a log that holds another program's end, or none of its own.
TEST_F(SheetRoads, ASheetIsToldHowItEndedWhateverTheServiceLogHolds) {
  image_->Restore();
  fs::create_directories(machine_ + "/companions");
  {
    // A few bytes short of the bound: the sheet's first lines take the log past it, and its later ones,
    // its end among them, go into a log started afresh.
    std::ofstream log(machine_ + "/companions/compstui.log", std::ios::binary | std::ios::trunc);
    log << std::string((size_t(1) << 20) - 20, 'x');
  }
  const kvtest::Outcome o =
      Run("ui document P --script SCRIPT", "click 2003\npage 1002\nclick 2027\nclick 11111\ntype 2452 WA-1\nok\nok\n");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "sheet: OK")) << o.out;
  EXPECT_FALSE(Has(o.out, "sheet: failed")) << o.out;
  EXPECT_TRUE(Has(Lists(), "\"WA-1\"")) << Lists();
}

}  // namespace
