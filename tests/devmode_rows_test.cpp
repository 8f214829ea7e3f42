// DEVMODEs the driver once handed out wrong, through kvhost as a user and an application reach it on a
// machine root made by `kvhost setup`: a length a tenth under the shortest, metric custom sizes through the
// programming interface's merge, fields the consistency check did not judge, and a roll's long banner,
// printed to a ZARN stream and read back. In the sanitized build each road checks what it hands out and
// ends the process on a disagreement, so a road that exits 0 handed out a DEVMODE that agrees with itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/setup_machine.h"
#include "kvtest/text_scan.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

using kvtest::Outcome;
using kvtest::Quote;
using Bytes = std::vector<BYTE>;

const std::string kPrinter = kvp::ToUtf8(kvsetup::kModelDriverName);

class DevmodeRows : public kvtest::SetUpMachine {
 protected:
  void SetUp() override {
    kvtest::SetUpMachine::SetUp();
    if (HasFatalFailure()) return;
    Outcome base = Kvhost("docprops " + Quote(kPrinter) + " --out " + Quote(File("base.dm")));
    ASSERT_EQ(base.code, 0) << base.out;
    base_ = Read(File("base.dm"));
    ASSERT_EQ(base_.size(), STG_DEVMODE_SIZE);
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    if (printer_) ClosePrinter(printer_);
    kvtest::SetUpMachine::TearDown();
  }
  std::string File(const std::string& name) { return dir_.path() + "/" + name; }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return File(name);
  }
  static const DEVMODEW* Dm(const Bytes& b) { return reinterpret_cast<const DEVMODEW*>(b.data()); }
  static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
  // A context of the printer in this process, which reads and writes a DEVMODE's settings by name.
  SETTING_CONTEXT* Context() {
    if (ctx_) return ctx_;
    kvp::SetMachineRoot(root_);
    std::u16string name = kvsetup::kModelDriverName;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    StgInitLibraryLocks();
    ctx_ = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    EXPECT_NE(ctx_, nullptr);
    return ctx_;
  }
  // `dm` with `change` made to its settings through the context.
  Bytes Changed(const Bytes& dm, const std::function<void(SETTING_CONTEXT*)>& change) {
    SETTING_CONTEXT* ctx = Context();
    std::memcpy(StgGetDevmode(ctx), dm.data(), STG_DEVMODE_SIZE);
    change(ctx);
    const BYTE* own = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx));
    return Bytes(own, own + STG_DEVMODE_SIZE);
  }
  DWORD Value(const Bytes& dm, WORD id) {
    std::memcpy(StgGetDevmode(Context()), dm.data(), STG_DEVMODE_SIZE);
    return DWORD(StgGetValue(Context(), id, nullptr));
  }
  DWORD Option(const Bytes& dm, WORD id) {
    std::memcpy(StgGetDevmode(Context()), dm.data(), STG_DEVMODE_SIZE);
    return StgGetOptionValue(Context(), id, nullptr);
  }
  // The base DEVMODE with the custom size `width` x `length` (tenths of a millimetre) in its public fields.
  Bytes Custom(SHORT width, SHORT length) {
    Bytes dm = base_;
    Dm(dm)->dmPaperSize = DMPAPER_USER;
    Dm(dm)->dmPaperWidth = width;
    Dm(dm)->dmPaperLength = length;
    Dm(dm)->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    return dm;
  }
  // The DEVMODE a road hands out for `in`: document properties, the conversion or the API merge.
  Bytes Road(const std::string& road, const Bytes& in) {
    const std::string from = Write("in.dm", in), to = File("out.dm");
    std::remove(to.c_str());
    std::string args;
    if (road == "docprops") args = "docprops " + Quote(kPrinter) + " --in " + Quote(from) + " --out " + Quote(to);
    if (road == "convert")
      args = "printer convert " + Quote(kPrinter) + " --mode convert --in " + Quote(from) + " --out " + Quote(to);
    if (road == "merge") args = "api " + Quote(kPrinter) + " init 16 merge " + Quote(from) + " --out " + Quote(to);
    Outcome o = Kvhost(args);
    EXPECT_EQ(o.code, 0) << road << ": " << o.out;
    return Read(to);
  }

  // The spooler's record of `printer`: a file named by the name in capitals (the names here hold letters,
  // digits and spaces only).
  std::string RecordFile(const std::string& printer = kPrinter) const {
    std::string key = printer;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return root_ + "/spool/printers/" + key + ".prn";
  }
  // The printer record's DEVMODE as its bytes (empty without one).
  Bytes RecordDevmode(const std::string& printer = kPrinter) {
    std::ifstream in(RecordFile(printer), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("\nDevMode=");
    if (at == std::string::npos) return {};
    const size_t from = at + 9, end = text.find('\n', from);
    Bytes dm((end - from) / 2);
    for (size_t i = 0; i < dm.size(); ++i) dm[i] = BYTE(std::stoi(text.substr(from + 2 * i, 2), nullptr, 16));
    return dm;
  }
  // The record's DEVMODE made `dm` (removed when empty), as another program's edit of the record leaves it.
  void SetRecordDevmode(const Bytes& dm, const std::string& printer = kPrinter) {
    std::string text;
    {
      std::ifstream in(RecordFile(printer), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("\nDevMode=");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find('\n', at + 1);
    std::string line;
    if (!dm.empty()) {
      static const char kHex[] = "0123456789ABCDEF";
      line = "\nDevMode=";
      for (BYTE b : dm) line += {kHex[b >> 4], kHex[b & 15]};
    }
    text.replace(at, end - at, line);
    std::ofstream(RecordFile(printer), std::ios::binary | std::ios::trunc) << text;
  }

  Bytes base_;
  SETTING_CONTEXT* ctx_ = nullptr;
  HANDLE printer_ = nullptr;
};

// A custom length a tenth under the printer's shortest (257.0 mm), or several, is held to 257.0 mm itself in
// the public and the private part on every road, the engine's page with it; 257.0 mm is taken as asked.
TEST_F(DevmodeRows, ALengthUnderTheShortestIsHeldToTheShortestItself) {
  for (SHORT length : {SHORT(2560), SHORT(2568), SHORT(2569), SHORT(2570)}) {
    SCOPED_TRACE(length);
    for (const char* road : {"docprops", "convert", "merge"}) {
      SCOPED_TRACE(road);
      const Bytes out = Road(road, Custom(2100, length));
      ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
      EXPECT_EQ(Dm(out)->dmPaperLength, 2570);
      EXPECT_EQ(Value(out, sid::rdmPaperFreeSizeLength), DWORD(StgSideDots(STG_UNIT_METRIC, 2570)));
    }
    Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(Write("in.dm", Custom(2100, length))));
    EXPECT_EQ(engine.code, 0) << engine.out;
    EXPECT_NE(engine.out.find("x 257.0 mm"), std::string::npos) << engine.out;
  }
}

// The graphics engine's page lies as the DEVMODE's orientation says, whatever kind of paper it holds: a named
// paper, a stored custom size (slot 385, "Roll A1 x 1.5 m") and the one-off custom size, each handed out by
// document properties for a portrait and a landscape page. A landscape page is its sheet across.
TEST_F(DevmodeRows, TheEnginePageLiesAsTheOrientationSaysForEveryKindOfPaper) {
  struct Row {
    const char* kind;
    SHORT code, width, length;  // a custom size in tenths of a millimetre, else 0
    SHORT orientation;
    const char* page;  // the engine's paper, width x length
  } rows[] = {
      {"named A0", 267, 0, 0, DMORIENT_PORTRAIT, "841.0 x 1189.0 mm"},
      {"named A0", 267, 0, 0, DMORIENT_LANDSCAPE, "1189.0 x 841.0 mm"},
      {"slot", 385, 0, 0, DMORIENT_PORTRAIT, "594.0 x 1500.0 mm"},
      {"slot", 385, 0, 0, DMORIENT_LANDSCAPE, "1500.0 x 594.0 mm"},
      {"one-off", DMPAPER_USER, 5940, 15000, DMORIENT_PORTRAIT, "594.0 x 1500.0 mm"},
      {"one-off", DMPAPER_USER, 5940, 15000, DMORIENT_LANDSCAPE, "1500.0 x 594.0 mm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + (r.orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait"));
    Bytes in = r.width ? Custom(r.width, r.length) : base_;
    Dm(in)->dmPaperSize = r.code;
    Dm(in)->dmOrientation = r.orientation;
    Dm(in)->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    if (!r.width) Dm(in)->dmFields &= ~DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH);
    const Bytes out = Road("docprops", in);
    ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(Dm(out)->dmOrientation, r.orientation);
    Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(Write("laid.dm", out)));
    EXPECT_EQ(engine.code, 0) << engine.out;
    EXPECT_NE(engine.out.find(std::string("dots, ") + r.page), std::string::npos) << engine.out;
  }
}

// Metric custom sizes come out of the API merge as document properties hand them out, and a second merge of
// the merge's own DEVMODE gives its bytes again.
TEST_F(DevmodeRows, TheApiMergeAgreesWithDocumentPropertiesAndIsAFixedPoint) {
  const struct {
    SHORT width, length;
  } sizes[] = {{6789, 31234}, {9140, 32760}, {2101, 2571}, {3000, 2500}, {8410, 11890}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.length);
    const Bytes merged = Road("merge", Custom(s.width, s.length));
    const Bytes props = Road("docprops", Custom(s.width, s.length));
    ASSERT_EQ(merged.size(), STG_DEVMODE_SIZE);
    ASSERT_EQ(props.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(Dm(merged)->dmPaperWidth, s.width);
    EXPECT_EQ(Dm(merged)->dmPaperLength, s.length);
    EXPECT_EQ(Dm(props)->dmPaperWidth, s.width);
    EXPECT_EQ(Dm(props)->dmPaperLength, s.length);
    for (WORD id : {sid::rdmPaperFreeSizeWidth, sid::rdmPaperFreeSizeLength, sid::rdmPaperINCHWidth, sid::rdmPaperINCHLength})
      EXPECT_EQ(Value(merged, id), Value(props, id)) << id;
    EXPECT_EQ(Road("merge", merged), merged);
  }
}

// A caller's DEVMODE header judged alike by document properties and the API merge: a public size no DEVMODE
// version has is refused by both and named in words, before or by the driver; the formats the driver knows,
// a private part cut short and a damaged signature are taken by both, with the caller's copies.
TEST_F(DevmodeRows, DocumentPropertiesAndTheApiMergeJudgeEveryHeaderAlike) {
  struct Row {
    WORD publicSize;   // the file's dmSize; its private part follows it
    WORD driverExtra;  // the file's dmDriverExtra, and the private bytes the file holds
    bool damaged;      // the private part's signature not this driver's
    const char* said;  // what both say of a refused file, else nullptr
  } rows[] = {
      {76, 1016, false, "its dmSize 76 is no DEVMODE version's public size"},
      {120, 1016, false, "its dmSize 120 is no DEVMODE version's public size"},
      {156, 1016, false, "its dmSize 156 is no DEVMODE version's public size"},
      {200, 1016, false, "its dmSize 200 is no DEVMODE version's public size"},
      {221, 1016, false, "its dmSize 221 is no DEVMODE version's public size"},
      {0, 1016, false, "its dmSize 0 is less than the 76-byte header"},
      {188, 1016, false, nullptr},
      {220, 1016, false, nullptr},
      {220, 300, false, nullptr},
      {220, 1016, true, nullptr},
  };
  Bytes callers = base_;
  Dm(callers)->dmCopies = 3;
  Dm(callers)->dmFields |= DM_COPIES;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.publicSize << " + " << r.driverExtra << (r.damaged ? ", damaged" : ""));
    Bytes in(std::max<size_t>(r.publicSize, 220) + r.driverExtra, 0);
    std::memcpy(in.data(), callers.data(), std::min<size_t>(r.publicSize, 220));
    std::memcpy(in.data() + r.publicSize, callers.data() + 220, r.driverExtra);
    in.resize(size_t(r.publicSize) + r.driverExtra);
    Dm(in)->dmSize = r.publicSize;
    Dm(in)->dmDriverExtra = r.driverExtra;
    if (r.publicSize == 188) Dm(in)->dmSpecVersion = DM_SPEC_OLD;
    if (r.damaged) in[r.publicSize + (PDM_OFF_SIGNATURE - PDM_OFF) + 3] ^= 1;
    const std::string from = Write("header.dm", in);
    // The graphics engine's road judges the file alike: a refused file gives no device of the printer's own.
    {
      const Outcome o = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(from));
      EXPECT_EQ(o.code, r.said ? 1 : 0) << o.out;
      if (r.said) {
        EXPECT_NE(o.out.find(r.said), std::string::npos) << o.out;
      }
    }
    for (const char* road : {"docprops", "merge"}) {
      SCOPED_TRACE(road);
      const std::string to = File("out.dm");
      std::remove(to.c_str());
      const Outcome o = Kvhost(std::string(road) == "docprops"
                                   ? "docprops " + Quote(kPrinter) + " --in " + Quote(from) + " --out " + Quote(to)
                                   : "api " + Quote(kPrinter) + " init 16 merge " + Quote(from) + " --out " + Quote(to));
      if (r.said) {
        EXPECT_EQ(o.code, 1) << o.out;
        EXPECT_NE(o.out.find(r.said), std::string::npos) << o.out;
        EXPECT_FALSE(std::filesystem::exists(to));
        continue;
      }
      EXPECT_EQ(o.code, 0) << o.out;
      // Document properties hand it back in the smaller of the caller's and the driver's sizes.
      const Bytes out = Read(to);
      ASSERT_GE(out.size(), size_t(r.publicSize < 220 ? r.publicSize : 220) + r.driverExtra);
      EXPECT_EQ(Dm(out)->dmCopies, 3);
    }
  }
}

// A private part of an older settings version of this model comes out of the conversion brought up to this
// version: its settings kept, the folding pattern the upgrade sets to its default. One of another driver type,
// whatever version it claims, is none of this driver's settings: the printer's own stand, as for one that
// claims this version. Either way the DEVMODE handed out is this model's (driver type 1, version 322), and the
// conversion of it hands it out again unchanged.
TEST_F(DevmodeRows, OlderSettingsVersionsComeOutOfTheConversionAsThisModelsOwn) {
  const DWORD printersDate = Value(base_, sid::rdmHFDatePosi), printersFolding = Option(base_, sid::rdmFoldingType);
  const Bytes callers = Changed(base_, [](SETTING_CONTEXT* ctx) {
    StgSetValue(ctx, sid::rdmHFDatePosi, 5);
    StgSetOptionValue(ctx, sid::rdmFoldingType, 1);
  });
  ASSERT_NE(printersDate, 5u);
  ASSERT_NE(printersFolding, 1u);
  const struct Row {
    DWORD version;
    BYTE driverType;
    bool own;  // this model's: its settings are taken
  } rows[] = {{300, 1, true},   {310, 1, true},    {321, 1, true},    {300, 255, false}, {300, 0, false},
              {300, 2, false},  {321, 255, false}, {322, 255, false}, {322, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "version " << r.version << ", driver type " << int(r.driverType));
    Bytes in = callers;
    std::memcpy(in.data() + PDM_OFF_VERSION, &r.version, 4);
    in[PDM_OFF_DRIVER_TYPE] = r.driverType;
    const Bytes out = Road("convert", in);
    if (out.size() != STG_DEVMODE_SIZE) {
      ADD_FAILURE() << "no DEVMODE handed out";
      continue;
    }
    EXPECT_EQ(out[PDM_OFF_DRIVER_TYPE], 1);
    DWORD version = 0;
    std::memcpy(&version, out.data() + PDM_OFF_VERSION, 4);
    EXPECT_EQ(version, 322u);
    EXPECT_EQ(Value(out, sid::rdmHFDatePosi), r.own ? 5u : printersDate);
    // Brought up, the folding pattern takes its default, which the printer's own settings hold.
    EXPECT_EQ(Option(out, sid::rdmFoldingType), printersFolding);
    EXPECT_EQ(Road("convert", out), out);
  }
}

// Each road hands the DEVMODE it handed out back byte for byte, whatever it was first given: this version's
// settings, this model's of older versions (brought up by the road), another driver type's.
TEST_F(DevmodeRows, EveryRoadIsAFixedPointOfItself) {
  auto versioned = [&](DWORD version, BYTE driverType) {
    Bytes in = base_;
    std::memcpy(in.data() + PDM_OFF_VERSION, &version, 4);
    in[PDM_OFF_DRIVER_TYPE] = driverType;
    return in;
  };
  const struct {
    const char* what;
    Bytes in;
  } inputs[] = {{"this version's", base_},
                {"version 300", versioned(300, 1)},
                {"version 321", versioned(321, 1)},
                {"another driver type's", versioned(300, 255)}};
  for (const auto& input : inputs) {
    for (const char* road : {"docprops", "convert", "merge"}) {
      SCOPED_TRACE(testing::Message() << input.what << " through " << road);
      const Bytes out = Road(road, input.in);
      const Bytes again = out.size() == STG_DEVMODE_SIZE ? Road(road, out) : Bytes();
      if (out.size() != STG_DEVMODE_SIZE || again.size() != out.size()) {
        ADD_FAILURE() << "handed out " << out.size() << " bytes, then " << again.size();
        continue;
      }
      const auto at = std::mismatch(out.begin(), out.end(), again.begin()).first - out.begin();
      EXPECT_EQ(size_t(at), out.size()) << "byte " << at << ": " << int(out[size_t(at)]) << " -> " << int(again[size_t(at)]);
    }
  }
}

// A DEVMODE that names another printer is handed back naming the printer it was given to, on every road.
TEST_F(DevmodeRows, ADevmodeOfAnotherPrintersNameIsHandedBackNamingThisOne) {
  Bytes other = base_;
  std::memset(Dm(other)->dmDeviceName, 0, sizeof Dm(other)->dmDeviceName);
  std::memcpy(Dm(other)->dmDeviceName, u"Another printer", 30);
  for (const char* road : {"docprops", "convert", "merge"}) {
    SCOPED_TRACE(road);
    const Bytes out = Road(road, other);
    ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(std::u16string(Dm(out)->dmDeviceName), kvsetup::kModelDriverName);
  }
}

// The narrow-character DEVMODE `exc ... devmode --out` writes is read as that form by every command that
// takes a DEVMODE file: document properties make of it what they make of the same defaults in the wide form.
// A narrow header of a size no version has is refused in words that name the form.
TEST_F(DevmodeRows, AnAnsiDevmodeFileIsReadAsAnsi) {
  const std::string ansi = File("ansi.dm"), wide = File("wide.dm");
  Outcome o = Kvhost("exc " + Quote(kPrinter) + " devmode --out " + Quote(ansi));
  ASSERT_EQ(o.code, 0) << o.out;
  ASSERT_EQ(Read(ansi).size(), 1172u);
  o = Kvhost("api " + Quote(kPrinter) + " init 16 devmode --out " + Quote(wide));
  ASSERT_EQ(o.code, 0) << o.out;
  o = Kvhost("docprops " + Quote(kPrinter) + " --in " + Quote(ansi) + " --out " + Quote(File("from-ansi.dm")));
  ASSERT_EQ(o.code, 0) << o.out;
  o = Kvhost("docprops " + Quote(kPrinter) + " --in " + Quote(wide) + " --out " + Quote(File("from-wide.dm")));
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(Read(File("from-ansi.dm")), Read(File("from-wide.dm")));
  for (const std::string& args : {"print " + Quote(kPrinter) + " --devmode " + Quote(ansi) + " --out " + Quote(File("a.zarn")),
                                  "engine " + Quote(kPrinter) + " --devmode " + Quote(ansi),
                                  "api " + Quote(kPrinter) + " init 16 merge " + Quote(ansi),
                                  "printer convert " + Quote(kPrinter) + " --mode convert --in " + Quote(ansi)}) {
    SCOPED_TRACE(args);
    o = Kvhost(args);
    EXPECT_EQ(o.code, 0) << o.out;
  }
  Bytes odd = Read(ansi);
  odd.resize(100 + 1016);
  std::memmove(odd.data() + 100, Read(ansi).data() + 156, 1016);
  odd[36] = 100;
  odd[37] = 0;
  o = Kvhost("docprops " + Quote(kPrinter) + " --in " + Quote(Write("odd.dm", odd)));
  EXPECT_EQ(o.code, 1) << o.out;
  EXPECT_NE(o.out.find("narrow-character (ANSI) DEVMODE, whose dmSize 100 is no DEVMODE version's public size"),
            std::string::npos)
      << o.out;
}

// The form name names the paper; dmScale is handed back as the driver's, unclaimed; a preset number outside
// the slots and a quality number outside its entries, each with a mark, name nothing.
TEST_F(DevmodeRows, TheFieldsTheCheckNowJudges) {
  for (const char* paper : {"A0", "LETTER", "A4"}) {
    SCOPED_TRACE(paper);
    Outcome o = Kvhost("docprops " + Quote(kPrinter) + " --paper " + paper + " --out " + Quote(File("paper.dm")));
    ASSERT_EQ(o.code, 0) << o.out;
    const Bytes dm = Read(File("paper.dm"));
    ASSERT_EQ(dm.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(kvp::ToUtf8(std::u16string(Dm(dm)->dmFormName)), paper);
  }
  Bytes scaled = base_;
  Dm(scaled)->dmScale = 150;
  Dm(scaled)->dmFields |= DM_SCALE;
  for (const char* road : {"docprops", "convert", "merge"}) {
    SCOPED_TRACE(road);
    const Bytes out = Road(road, scaled);
    EXPECT_EQ(Dm(out)->dmScale, 100);
    EXPECT_EQ(Dm(out)->dmFields & DM_SCALE, 0u);
    EXPECT_EQ(Road(road, out), out);
  }
  for (BYTE stored : {BYTE(16), BYTE(117)}) {
    SCOPED_TRACE(int(stored));
    Bytes preset = base_;
    preset[370] = stored;
    preset[PDM_OFF_PRESET_MARK] = 0x5C;
    for (const char* road : {"docprops", "convert", "merge"}) {
      SCOPED_TRACE(road);
      const Bytes out = Road(road, preset);
      EXPECT_EQ(Option(out, sid::rdmPresetNo), 118u) << "no preset";
      EXPECT_EQ(out[PDM_OFF_PRESET_MARK], 0);
    }
  }
  const Bytes quality = Changed(base_, [](SETTING_CONTEXT* ctx) {
    StgSetValue(ctx, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx, sid::rdmUserPrintMacro, 45);
    StgSetDmQualityMark(StgGetDevmode(ctx), 0x5C);
  });
  for (const char* road : {"docprops", "convert", "merge"}) {
    SCOPED_TRACE(road);
    EXPECT_EQ(Value(Road(road, quality), sid::rdmUseUserMacro), 0u) << "no quality entry";
  }
}

// A 5 m banner asked for in the custom size input of the document sheet, as a user asks for it, prints whole:
// the DEVMODE carries the whole length, the graphics engine's page is 5 m long, and so is the stream's page.
TEST_F(DevmodeRows, AFiveMetreBannerPrintsWhole) {
  // The sheet shows hundredths of an inch on a fresh set-up: 196.85 in is 5000.0 mm.
  const std::string script = Script("banner.txt",
                                    "page 1002\n"
                                    "select 2017 Custom size\n"
                                    "type 2682 196.85\n"
                                    "ok\n"
                                    "ok\n");
  Outcome sheet = Kvhost("docprops " + Quote(kPrinter) + " --prompt --script " + Quote(script) + " --out " +
                         Quote(File("banner.dm")));
  ASSERT_EQ(sheet.code, 0) << sheet.out;
  const Bytes banner = Read(File("banner.dm"));
  ASSERT_EQ(banner.size(), STG_DEVMODE_SIZE);
  EXPECT_EQ(Dm(banner)->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(Dm(banner)->dmPaperLength, STG_PUBLIC_SIDE_MAX);
  EXPECT_EQ(Value(banner, sid::rdmPaperFreeSizeLength), 12u * 19685u);
  Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(File("banner.dm")));
  EXPECT_EQ(engine.code, 0) << engine.out;
  EXPECT_NE(engine.out.find("x 5000.0 mm"), std::string::npos) << engine.out;
  Outcome print = Kvhost("print " + Quote(kPrinter) + " --devmode " + Quote(File("banner.dm")) + " --out " +
                         Quote(File("banner.zarn")));
  ASSERT_EQ(print.code, 0) << print.out;
  Outcome dump = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(File("banner.zarn")));
  ASSERT_EQ(dump.code, 0) << dump.out;
  // 5000 mm at 600 dpi less the 5 mm margins at both ends: 118110 - 2 x 118 dots.
  std::string_view width, length;
  ASSERT_TRUE(kvtest::FoundAnywhere(dump.out, [&](kvtest::TextScan& s) {
    return s.Take("page-start ") && s.Run(kvtest::IsDigit, 1, std::string_view::npos, &width) && s.Take("x") &&
           s.Run(kvtest::IsDigit, 1, std::string_view::npos, &length) && s.Take(" dots 600x600 dpi");
  })) << dump.out;
  EXPECT_EQ(std::stol(std::string(length)), 118110 - 2 * 118);
}

// The programming interface's DEVMODE, as `kvhost api ... devmode` prints it, shows a custom paper longer than
// the public length field holds at its whole length, read from the private part (the display unit of a
// fresh set-up is hundredths of an inch: 196.85 in is 5000.0 mm, 590.55 in 15000.0 mm).
TEST_F(DevmodeRows, TheApiDevmodeShowsALongPaperWhole) {
  const struct {
    const char* length;
    const char* shown;
  } rows[] = {{"11000", "(254.0 x 2794.0 mm)"}, {"19685", "(254.0 x 5000.0 mm)"}, {"59055", "(254.0 x 15000.0 mm)"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    Outcome api = Kvhost("api " + Quote(kPrinter) + " init 16 set 7 code=256 width=1000 length=" + r.length + " devmode");
    EXPECT_EQ(api.code, 0) << api.out;
    EXPECT_NE(api.out.find(std::string("paper       256 custom ") + r.shown), std::string::npos) << api.out;
  }
}

// The command line's custom paper (`--paper WxHmm`, as an application asks for it) takes lengths up to the
// roll's 15000 mm, as the sheet does: the private part carries the whole length, the public field its largest
// value, and a 5 m banner asked so prints whole.
TEST_F(DevmodeRows, TheCommandLinePaperTakesTheRollsWholeLength) {
  const struct {
    const char* paper;
    LONG length;  // tenths of a millimetre taken; 0 refused
  } rows[] = {{"914.4x3276.8mm", 32768}, {"914.4x5000mm", 50000}, {"210x15000mm", 150000}, {"210x15000.1mm", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.paper);
    std::remove(File("asked.dm").c_str());
    Outcome asked = Kvhost("docprops " + Quote(kPrinter) + " --paper " + r.paper + " --out " + Quote(File("asked.dm")));
    if (!r.length) {
      EXPECT_EQ(asked.code, 2) << asked.out;
      EXPECT_NE(asked.out.find("257 to 15000 mm long"), std::string::npos) << asked.out;
      continue;
    }
    ASSERT_EQ(asked.code, 0) << asked.out;
    const Bytes dm = Read(File("asked.dm"));
    ASSERT_EQ(dm.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(Dm(dm)->dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(Dm(dm)->dmPaperLength, StgPublicSide(StgSideDots(STG_UNIT_METRIC, r.length)));
    EXPECT_EQ(Value(dm, sid::rdmPaperFreeSizeLength), DWORD(StgSideDots(STG_UNIT_METRIC, r.length)));
  }
  Outcome print = Kvhost("print " + Quote(kPrinter) + " --paper 914.4x5000mm --out " + Quote(File("asked.zarn")));
  ASSERT_EQ(print.code, 0) << print.out;
  Outcome dump = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(File("asked.zarn")));
  ASSERT_EQ(dump.code, 0) << dump.out;
  // 5000 mm at 600 dpi less the 5 mm margins at both ends.
  EXPECT_NE(dump.out.find("page-start 21364x117874 dots 600x600 dpi"), std::string::npos) << dump.out;
}

// One custom size reaches a DEVMODE with the same inch values by every road: typed into the custom size
// dialog of the document sheet in millimetres or in inches, asked for on the command line (`--paper`) or through
// the programming interface's paper size (in the display unit, hundredths of an inch on a fresh set-up), and
// the dialog's DEVMODE taken in again by document properties, the conversion and the API merge (the interface's
// paper size only for a size no wider than long, which it holds the long way). A size of
// whole hundredths of an inch carries them, typed in either unit (914.4 x 431.8 mm is 36 x 17 in., 300 x 499.9 mm
// is 11.81 x 19.68 in.); 300 x 500 mm lies between two hundredths and carries none.
TEST_F(DevmodeRows, EveryRoadGivesACustomSizeTheSameInchValues) {
  struct Size {
    const char* what;
    const char *mmWidth, *mmLength;  // as typed in millimetres
    const char *inWidth, *inLength;  // as typed in inches; nullptr where no hundredths give the size
    DWORD inchWidth, inchLength;
  } sizes[] = {
      {"36 x 17 in.", "914.4", "431.8", "36.00", "17.00", 3600, 1700},
      {"11.81 x 19.68 in.", "300", "499.9", "11.81", "19.68", 1181, 1968},
      {"300 x 500 mm", "300", "500", nullptr, nullptr, 0, 0},
  };
  // The custom size typed into the dialog's length and width fields (their text cleared first, the caret at
  // its start), after the unit is switched to millimetres where `mm`; where `thenInches`, the unit is switched
  // to inches before the dialog's OK.
  auto typed = [&](bool mm, const char* width, const char* length, bool thenInches = false) {
    std::string script = "page 1002\nselect 2017 Custom size\n";
    if (mm) script += "click 3531\nclick 2182\nok\n";
    for (const auto& [field, text] : {std::pair{2682, length}, std::pair{2689, width}}) {
      for (int i = 0; i < 10; ++i) script += "key " + std::to_string(field) + " DELETE\n";
      script += "paste " + std::to_string(field) + " " + text + "\n";
    }
    if (thenInches) script += "click 3531\nclick 2183\nok\n";
    script += "ok\nok\n";
    const std::string out = File("typed.dm");
    std::remove(out.c_str());
    const Outcome o = Kvhost("docprops " + Quote(kPrinter) + " --prompt --script " + Quote(Script("typed.txt", script)) +
                             " --out " + Quote(out));
    EXPECT_EQ(o.code, 0) << o.out;
    return Read(out);
  };
  auto written = [&](const std::string& args) {
    const std::string out = File("asked.dm");
    std::remove(out.c_str());
    const Outcome o = Kvhost(args + " --out " + Quote(out));
    EXPECT_EQ(o.code, 0) << o.out;
    return Read(out);
  };
  for (const Size& z : sizes) {
    SCOPED_TRACE(z.what);
    std::vector<std::pair<std::string, Bytes>> roads;
    const Bytes dialog = typed(true, z.mmWidth, z.mmLength);
    roads.emplace_back("the dialog in millimetres", dialog);
    roads.emplace_back("the dialog in millimetres, shown in inches at its OK", typed(true, z.mmWidth, z.mmLength, true));
    roads.emplace_back("--paper", written("docprops " + Quote(kPrinter) + " --paper " + z.mmWidth + "x" + z.mmLength + "mm"));
    if (z.inWidth) {
      roads.emplace_back("the dialog in inches", typed(false, z.inWidth, z.inLength));
      // The programming interface holds a size wider than it is long the long way (its sides exchanged),
      // so only a size no wider than long is the same paper there.
      const auto hundredths = [](const char* t) { return std::to_string(std::lround(std::stod(t) * 100)); };
      if (std::stod(z.inWidth) <= std::stod(z.inLength))
        roads.emplace_back("the API's paper size", written("api " + Quote(kPrinter) + " init 16 set 7 code=256 width=" +
                                                           hundredths(z.inWidth) + " length=" + hundredths(z.inLength) + " devmode"));
    }
    for (const char* road : {"docprops", "convert", "merge"}) roads.emplace_back(road, Road(road, dialog));
    for (const auto& [road, dm] : roads) {
      SCOPED_TRACE(road);
      ASSERT_EQ(dm.size(), STG_DEVMODE_SIZE);
      EXPECT_EQ(Dm(dm)->dmPaperSize, DMPAPER_USER);
      EXPECT_EQ(Value(dm, sid::rdmPaperFreeSizeWidth), Value(dialog, sid::rdmPaperFreeSizeWidth));
      EXPECT_EQ(Value(dm, sid::rdmPaperFreeSizeLength), Value(dialog, sid::rdmPaperFreeSizeLength));
      EXPECT_EQ(Value(dm, sid::rdmPaperINCHWidth), z.inchWidth);
      EXPECT_EQ(Value(dm, sid::rdmPaperINCHLength), z.inchLength);
    }
  }
}

// Under the duplex lock the programming interface refuses to switch duplex on (last error 7), as it refuses
// every locked setting, also on a printer that took the offers data (which offers duplex) after its set-up.
TEST_F(DevmodeRows, TheDuplexLockRefusesTheApiOnAPrinterThatTookOtherDataAfterSetUp) {
  const std::string data = root_ + "/c/Data";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", data + "/kvoffers.dat");
  Outcome other = Kvhost("printer add Other --driver " + Quote(kPrinter) + " --data 'C:\\Data\\kvoffers.dat'");
  ASSERT_EQ(other.code, 0) << other.out;
  Outcome first = Kvhost("ui device " + Quote(kPrinter) + " --script " + Quote(Script("first.txt", "answer ok\nok\n")));
  ASSERT_EQ(first.code, 0) << first.out;
  const std::string limits = Script("limits.txt", "page 4019\nclick 3298\nclick 3472\nok\nanswer ok\napply\nok\n");
  Outcome locked = Kvhost("ui device " + Quote(kPrinter) + " --script " + Quote(limits));
  ASSERT_NE(locked.out.find("sheet: OK"), std::string::npos) << locked.out;
  Outcome set = Kvhost("api " + Quote(kPrinter) + " init 16 set 15 type=1 on=1");
  EXPECT_NE(set.out.find("set 15: -1 (last error 7 refused)"), std::string::npos) << set.out;
  Outcome get = Kvhost("api " + Quote(kPrinter) + " init 16 get 15");
  EXPECT_NE(get.out.find("on           0"), std::string::npos) << get.out;
}

}  // namespace

// A job binder a DEVMODE brings from outside (rdmJobBinder, in this version's private part or an older one's)
// is taken only where a companion that writes a pass-through job's first page is installed: on a machine with
// none, every road hands it out as 0, and a job printed with it prints every page, its count what the stream
// holds.
TEST_F(DevmodeRows, AJobBinderIsTakenOnlyWhereItsCompanionWritesTheFirstPage) {
  for (DWORD version : {322u, 306u, 311u}) {
    for (DWORD binder : {1u, 3u, 255u, 2147483647u}) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", job binder " << binder);
      Bytes in = base_;
      std::memcpy(in.data() + PDM_OFF_VERSION, &version, 4);
      std::memcpy(in.data() + PDM_OFF_JOB_BINDER, &binder, 4);
      for (const char* road : {"docprops", "convert", "merge"}) {
        SCOPED_TRACE(road);
        const Bytes out = Road(road, in);
        ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
        DWORD handed = 1;
        std::memcpy(&handed, out.data() + PDM_OFF_JOB_BINDER, 4);
        EXPECT_EQ(handed, 0u);
      }
      for (int pages : {1, 3}) {
        const Outcome printed = Kvhost("print " + Quote(kPrinter) + " --devmode " + Quote(Write("binder.dm", in)) +
                                       " --pages " + std::to_string(pages) + " --out " + Quote(File("binder.zarn")));
        ASSERT_EQ(printed.code, 0) << printed.out;
        const std::string count = "(" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)");
        EXPECT_NE(printed.out.find(count), std::string::npos) << printed.out;
        const Outcome dump = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump --summary " + Quote(File("binder.zarn")));
        EXPECT_EQ(dump.code, 0) << dump.out;
        EXPECT_NE(dump.out.find("total: " + std::to_string(pages) + " page"), std::string::npos) << dump.out;
      }
    }
  }
}

// A form name alone (no paper code, no lengths, the orientation and print quality unclaimed) chooses the paper
// it names in one pass on every road, with the settings that follow the paper (its source dots): handed out
// again, the DEVMODE comes back byte for byte. The custom codes share a name that tells no size: "Custom" alone
// chooses nothing, and the printer's paper stands.
TEST_F(DevmodeRows, AFormNameAloneChoosesItsPaperInOnePassOnEveryRoad) {
  const struct Row {
    const char16_t* name;
    SHORT paper;  // the paper handed out
  } rows[] = {{u"A0", 267}, {u"Custom", Dm(base_)->dmPaperSize}, {u"CUSTOM", Dm(base_)->dmPaperSize}};
  for (const Row& r : rows) {
    SCOPED_TRACE(kvp::ToUtf8(r.name));
    Bytes in = base_;
    std::memset(Dm(in)->dmFormName, 0, sizeof Dm(in)->dmFormName);
    std::memcpy(Dm(in)->dmFormName, r.name, std::char_traits<char16_t>::length(r.name) * 2);
    Dm(in)->dmFields = (Dm(in)->dmFields | DM_FORMNAME) &
                       ~DWORD(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION | DM_PRINTQUALITY);
    Bytes coded = base_;
    Dm(coded)->dmPaperSize = r.paper;
    Dm(coded)->dmFields = (Dm(coded)->dmFields | DM_PAPERSIZE) & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
    for (const char* road : {"docprops", "convert", "merge"}) {
      SCOPED_TRACE(road);
      const Bytes out = Road(road, in);
      ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
      EXPECT_EQ(Dm(out)->dmPaperSize, r.paper);
      const Bytes byCode = Road(road, coded);
      for (WORD id : {sid::rdmSrcPaperLengthDot, sid::rdmSrcPaperWidthDot, sid::rdmPaperINCHWidth, sid::rdmPaperINCHLength})
        EXPECT_EQ(Value(out, id), Value(byCode, id)) << id;
      EXPECT_EQ(Road(road, out), out);
    }
    const Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(Write("named.dm", in)));
    EXPECT_EQ(engine.code, 0) << engine.out;
  }
}

// Status 7's record of version 2 sets a custom size with its orientation, portrait or landscape, as version 1
// sets it without one, and status 8's of version 3 a custom print size with its own; another orientation is
// refused.
TEST_F(DevmodeRows, TheCustomSizeRecordsTakeTheirDocumentedOrientations) {
  const struct Row {
    const char* set;
    const char* orientation;
    int code;
  } rows[] = {{"set 7 code=256 width=3000 length=3500 --version 1", nullptr, 0},
              {"set 7 code=256 width=3000 length=3500 orientation=1 --version 2", "1", 0},
              {"set 7 code=256 width=3000 length=3500 orientation=2 --version 2", "2", 0},
              {"set 7 code=256 width=3000 length=3500 orientation=3 --version 2", nullptr, 1},
              {"set 7 code=256 width=3000 length=3500 orientation=0 --version 2", nullptr, 1},
              {"set 8 code=448 width=3000 length=3500 orientation=2 --version 3", nullptr, 0},
              {"set 8 code=448 width=3000 length=3500 orientation=3 --version 3", nullptr, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.set);
    const Outcome o = Kvhost("api " + Quote(kPrinter) + " init 16 " + r.set + " get 7");
    EXPECT_EQ(o.code, r.code) << o.out;
    if (r.orientation) {
      EXPECT_NE(o.out.find(std::string("orientation  ") + r.orientation), std::string::npos) << o.out;
    }
  }
}

// DocumentPropertiesW judges a DEVMODE's size as the conversion and the programming interface do: one of a public
// size no DEVMODE version has (one byte between its public and private parts, or short of a version's size) is
// refused, never taken as none and answered with the printer's settings.
TEST_F(DevmodeRows, DocumentPropertiesRefuseASizeNoVersionHas) {
  Context();
  for (WORD size : {WORD(221), WORD(219), WORD(200), WORD(212), WORD(188)}) {
    SCOPED_TRACE(size);
    Bytes in(size_t(size) + STG_DEVMODE_PRIVATE_SIZE, 0);
    std::memcpy(in.data(), base_.data(), std::min<size_t>(size, 220));
    std::memcpy(in.data() + size, base_.data() + 220, STG_DEVMODE_PRIVATE_SIZE);
    Dm(in)->dmSize = size;
    if (size == 188) Dm(in)->dmSpecVersion = DM_SPEC_OLD;
    if (size == 212) Dm(in)->dmSpecVersion = DM_SPEC_400;
    Dm(in)->dmPaperSize = DMPAPER_A3;
    Dm(in)->dmFields = (Dm(in)->dmFields | DM_PAPERSIZE) & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
    const bool known = StgSpecOfPublicSize(size) != 0;
    Bytes out(STG_DEVMODE_SIZE, 0);
    std::u16string name = kvsetup::kModelDriverName;
    SetLastError(0);
    const LONG r = DocumentPropertiesW(nullptr, printer_, name.data(), Dm(out), Dm(in), DM_IN_BUFFER | DM_OUT_BUFFER);
    if (known) {
      EXPECT_EQ(r, 1);  // IDOK
      EXPECT_EQ(Dm(out)->dmPaperSize, DMPAPER_A3);
    } else {
      EXPECT_LT(r, 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
  }
}

// A stored custom size whose slot the driver INI's list no longer holds (a list of 5, as a model INI's
// "FreeSizeCount=5" sets it up: 389 to 393 gone) is no paper: the paper list does not offer it, no road takes
// its code (it is refused as a code the printer does not list), and the strict check names a DEVMODE that
// holds it. A size still listed is taken.
TEST_F(DevmodeRows, AStoredSizeWhoseSlotIsGoneIsNoPaperOnAnyRoad) {
  const std::string ini = root_ + "/c/_zarn/kvdrvset.ini";
  std::string text;
  {
    std::ifstream in(ini, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t at = text.find("FreeSizeCount=10");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 16, "FreeSizeCount=5");
  for (int slot = 5; slot < 10; ++slot) {
    const size_t from = text.find("[FreeSize" + std::to_string(slot) + "us]");
    ASSERT_NE(from, std::string::npos) << slot;
    text.erase(from, text.find('[', from + 1) - from);
  }
  std::ofstream(ini, std::ios::binary) << text;
  const Outcome caps = Kvhost("caps " + Quote(kPrinter) + " papers");
  ASSERT_EQ(caps.code, 0) << caps.out;
  EXPECT_EQ(caps.out.find(" 393  "), std::string::npos) << caps.out;
  EXPECT_NE(caps.out.find(" 388  "), std::string::npos) << caps.out;
  for (SHORT code : {SHORT(393), SHORT(389), SHORT(388)}) {
    SCOPED_TRACE(code);
    const bool gone = code > 388;
    Bytes in = base_;
    Dm(in)->dmPaperSize = code;
    Dm(in)->dmFields = (Dm(in)->dmFields | DM_PAPERSIZE) & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
    Bytes unlisted = in;
    Dm(unlisted)->dmPaperSize = 30000;
    for (const char* road : {"docprops", "convert", "merge"}) {
      SCOPED_TRACE(road);
      const Bytes out = Road(road, in);
      ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
      EXPECT_EQ(Dm(out)->dmPaperSize, gone ? Dm(Road(road, unlisted))->dmPaperSize : code);
      EXPECT_EQ(Road(road, out), out);
    }
    const Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(Write("slot.dm", in)));
    EXPECT_EQ(engine.code, 0) << engine.out;
  }
  // The sheet hands out a stored size with its lengths claimed beside its code: such a DEVMODE, from an
  // application or as the printer's record, keeps no gone slot's code either (the engine and the record's
  // roads once handed 393 out, which the sanitized build's check stopped).
  const Bytes record = RecordDevmode();
  Bytes sized = base_;
  Dm(sized)->dmPaperSize = 393;
  Dm(sized)->dmPaperWidth = 5940;
  Dm(sized)->dmPaperLength = 15000;
  Dm(sized)->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // Its lengths still tell the sheet: the user size of those lengths on every road.
  for (const char* road : {"docprops", "convert", "merge"}) {
    SCOPED_TRACE(road);
    const Bytes out = Road(road, sized);
    EXPECT_EQ(Dm(out)->dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(Dm(out)->dmPaperWidth, 5940);
    EXPECT_EQ(Dm(out)->dmPaperLength, 15000);
  }
  const Outcome engine = Kvhost("engine " + Quote(kPrinter) + " --devmode " + Quote(Write("slot.dm", sized)));
  EXPECT_EQ(engine.code, 0) << engine.out;
  SetRecordDevmode(sized);
  for (const std::string& args : {"docprops " + Quote(kPrinter) + " --out " + Quote(File("rec.dm")), "engine " + Quote(kPrinter),
                                 "api " + Quote(kPrinter) + " init 16 devmode defaults"}) {
    SCOPED_TRACE(args);
    const Outcome o = Kvhost(args);
    EXPECT_EQ(o.code, 0) << o.out;
  }
  const Bytes handed = Read(File("rec.dm"));
  ASSERT_EQ(handed.size(), STG_DEVMODE_SIZE);
  EXPECT_EQ(Dm(handed)->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(Dm(handed)->dmPaperWidth, 5940);
  EXPECT_EQ(Dm(handed)->dmPaperLength, 15000);
  SetRecordDevmode(record);
  // The strict check: a gone slot's code, and a job binder no installed companion takes.
  Bytes held = base_;
  Dm(held)->dmPaperSize = 393;
  Dm(held)->dmPaperWidth = 2100;
  Dm(held)->dmPaperLength = 2970;
  Dm(held)->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  STG_DEVMODE_DISAGREEMENT d{};
  ASSERT_EQ(StgFindDevmodeDisagreement(Context(), Dm(held), &d), 1);
  EXPECT_STREQ(d.field, "dmPaperSize");
  EXPECT_EQ(d.value, 393);
  for (DWORD binder : {1u, 2u, 33u, 255u}) {
    SCOPED_TRACE(binder);
    Bytes bound = base_;
    std::memcpy(bound.data() + PDM_OFF_JOB_BINDER, &binder, 4);
    d = {};
    ASSERT_EQ(StgFindDevmodeDisagreement(Context(), Dm(bound), &d), 1);
    EXPECT_STREQ(d.field, "rdmJobBinder");
  }
  d = {};
  EXPECT_EQ(StgFindDevmodeDisagreement(Context(), Dm(base_), &d), 0) << d.field;
}

// The printer's record DEVMODE with a print quality it does not claim (300, DM_PRINTQUALITY off) chooses no
// resolution: the document sheet, document properties and the API hand out the driver's own resolution,
// claimed, as the engine prints at it.
TEST_F(DevmodeRows, ARecordsUnclaimedQualityIsNoResolutionOnAnyRoad) {
  Bytes dm = RecordDevmode();
  ASSERT_EQ(dm.size(), STG_DEVMODE_SIZE);
  const SHORT own = Dm(dm)->dmPrintQuality;
  ASSERT_NE(own, 300);
  Dm(dm)->dmPrintQuality = 300;
  Dm(dm)->dmFields &= ~DWORD(DM_PRINTQUALITY);
  SetRecordDevmode(dm);
  std::ofstream(File("ok.txt")) << "ok\n";
  const Outcome sheet = Kvhost("ui document " + Quote(kPrinter) + " --script " + Quote(File("ok.txt")) + " --out " +
                               Quote(File("sheet.dm")));
  ASSERT_EQ(sheet.code, 0) << sheet.out;
  const Outcome props = Kvhost("docprops " + Quote(kPrinter) + " --out " + Quote(File("props.dm")));
  ASSERT_EQ(props.code, 0) << props.out;
  const Outcome api = Kvhost("api " + Quote(kPrinter) + " init 16 devmode --out " + Quote(File("api.dm")));
  ASSERT_EQ(api.code, 0) << api.out;
  for (const char* file : {"sheet.dm", "props.dm", "api.dm"}) {
    SCOPED_TRACE(file);
    const Bytes out = Read(File(file));
    ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(Dm(out)->dmPrintQuality, own);
    EXPECT_NE(Dm(out)->dmFields & DM_PRINTQUALITY, 0u);
    EXPECT_EQ(Value(out, sid::rdmDstResolutionW), DWORD(own));
  }
  const Outcome engine = Kvhost("engine " + Quote(kPrinter));
  EXPECT_EQ(engine.code, 0) << engine.out;
  EXPECT_NE(engine.out.find(std::to_string(own) + " x " + std::to_string(own)), std::string::npos) << engine.out;
}

// A printer record without this driver's DEVMODE is the printer's default document as far as it goes, on
// every road alike: a public part alone gives its claimed paper to document properties as the spooler gives
// it to the engine, and with no paper claimed (of a form no paper has), a paper code the driver refuses, or
// no DEVMODE at all, document properties, the sheet, the engine and a printed job all hand out the printer's
// default paper (the country's), the one the driver default and the programming interface's defaults name,
// never the model's own A4; the job's page header names the paper its page has the dots of. A record of this
// driver whose signature was overwritten is still handed out with the driver's own. A Japanese printer on a
// Japanese machine has its own default paper on every road as well.
TEST_F(DevmodeRows, ARecordWithoutTheDriversDevmodeGivesEveryRoadOnePaper) {
  const std::string japanese = kPrinter + " jp";
  const Outcome add = Kvhost("printer add " + Quote(japanese) + " --driver " + Quote(japanese) +
                             " --install --help-file KV8350jp.hlp");
  ASSERT_EQ(add.code, 0) << add.out;
  const Bytes full = RecordDevmode();
  ASSERT_EQ(full.size(), STG_DEVMODE_SIZE);
  ASSERT_EQ(Dm(full)->dmPaperSize, DMPAPER_LETTER);
  Bytes unknownForm(full.begin(), full.begin() + STG_DEVMODE_PUBLIC_SIZE);
  Dm(unknownForm)->dmDriverExtra = 0;
  Dm(unknownForm)->dmFields &= ~DWORD(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION);
  Dm(unknownForm)->dmFields |= DM_FORMNAME;
  std::memset(Dm(unknownForm)->dmFormName, 0, sizeof Dm(unknownForm)->dmFormName);
  std::memcpy(Dm(unknownForm)->dmFormName, u"Nonesuch", 16);
  Bytes a3(full.begin(), full.begin() + STG_DEVMODE_PUBLIC_SIZE);
  Dm(a3)->dmDriverExtra = 0;
  Dm(a3)->dmFields = DM_PAPERSIZE;
  Dm(a3)->dmPaperSize = DMPAPER_A3;
  Bytes refused = a3;
  Dm(refused)->dmPaperSize = 9999;
  Bytes signatureGone = full;
  std::memset(signatureGone.data() + PDM_OFF_SIGNATURE, 0xFF, 4);
  // What each road shows of a paper: its public code and width, the engine's page, the page header's name and
  // the page's printable dots at 600 dpi.
  struct Paper {
    SHORT code, width;
    const char *engine, *pjl, *dots;
  };
  const Paper letter{DMPAPER_LETTER, 2159, "215.9 x 279.4 mm", "LETTER", "4864x6364"};
  const Paper a4{DMPAPER_A4, 2100, "210.0 x 297.0 mm", "A4", "4725x6780"};
  const Paper a3Paper{DMPAPER_A3, 2970, "297.0 x 420.0 mm", "A3", "6780x9685"};
  const struct {
    const char* name;
    const std::string& printer;
    const char* locale;
    Bytes record;
    const Paper* paper;  // null: the printer's default paper
  } cases[] = {
      {"a public part alone, of a form no paper has", kPrinter, "1033", unknownForm, nullptr},
      {"a public part alone claiming A3", kPrinter, "1033", a3, &a3Paper},
      {"a public part alone claiming a code no paper has", kPrinter, "1033", refused, nullptr},
      {"this driver's, its signature overwritten", kPrinter, "1033", signatureGone, &letter},
      {"no DEVMODE", kPrinter, "1033", {}, nullptr},
      {"Japanese: a public part alone claiming a code no paper has", japanese, "1041", refused, nullptr},
      {"Japanese: no DEVMODE", japanese, "1041", {}, nullptr},
  };
  std::ofstream(File("ok.txt")) << "ok\n";
  kvp::SetMachineRoot(root_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(kvp::ProfileSet("UserLocale", c.locale), 0u);
    SetRecordDevmode(c.record, c.printer);
    const std::string p = Quote(c.printer);
    // The printer's default paper, as the driver default and the programming interface's defaults name it:
    // the country's, Letter on a US machine and A4 on a Japanese one.
    const Outcome driver = Kvhost("printer convert " + p + " --mode default --out " + Quote(File("driver.dm")));
    ASSERT_EQ(driver.code, 0) << driver.out;
    const Outcome api = Kvhost("api " + p + " init 16 devmode defaults --out " + Quote(File("api.dm")));
    ASSERT_EQ(api.code, 0) << api.out;
    const Paper& own = std::string(c.locale) == "1041" ? a4 : letter;
    for (const char* file : {"driver.dm", "api.dm"}) {
      const Bytes out = Read(File(file));
      ASSERT_EQ(out.size(), STG_DEVMODE_SIZE) << file;
      EXPECT_EQ(Dm(out)->dmPaperSize, own.code) << file;
    }
    const Paper& paper = c.paper ? *c.paper : own;
    const Outcome props = Kvhost("docprops " + p + " --out " + Quote(File("props.dm")));
    ASSERT_EQ(props.code, 0) << props.out;
    const Outcome sheet = Kvhost("ui document " + p + " --script " + Quote(File("ok.txt")) + " --out " +
                                 Quote(File("sheet.dm")));
    ASSERT_EQ(sheet.code, 0) << sheet.out;
    for (const char* file : {"props.dm", "sheet.dm"}) {
      const Bytes out = Read(File(file));
      ASSERT_GE(out.size(), STG_DEVMODE_PUBLIC_SIZE) << file;
      EXPECT_EQ(Dm(out)->dmPaperSize, paper.code) << file;
      EXPECT_EQ(Dm(out)->dmPaperWidth, paper.width) << file;
      if (out.size() == STG_DEVMODE_SIZE) {
        EXPECT_EQ(std::memcmp(out.data() + PDM_OFF_SIGNATURE, "ZARN", 4), 0) << file;
      }
    }
    const Outcome engine = Kvhost("engine " + p);
    EXPECT_EQ(engine.code, 0) << engine.out;
    EXPECT_NE(engine.out.find(paper.engine), std::string::npos) << engine.out;
    const Outcome printed = Kvhost("print " + p + " --pages 1 --out " + Quote(File("record.zarn")));
    ASSERT_EQ(printed.code, 0) << printed.out;
    const Outcome dump = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(File("record.zarn")));
    EXPECT_EQ(dump.code, 0) << dump.out;
    EXPECT_NE(dump.out.find("PAGESIZE = " + std::string(paper.pjl) + " "), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("page-start " + std::string(paper.dots) + " dots"), std::string::npos) << dump.out;
  }
}

// A printer record of this driver whose public fields another program rewrote alone (the private part, the
// lengths and dmFields left as they were) is the printer's default document as the intake takes it: the
// fields it claims judged and merged, a value the driver refuses at its default, the rest derived. Document
// properties, the API, the document sheet, printing and the engine hand out or print one paper, and none
// hands out a DEVMODE that disagrees with itself.
TEST_F(DevmodeRows, ARecordWhosePublicFieldsDisagreeGivesEveryRoadOneDevmode) {
  const Bytes full = RecordDevmode();
  ASSERT_EQ(full.size(), STG_DEVMODE_SIZE);
  ASSERT_EQ(Dm(full)->dmPaperSize, DMPAPER_LETTER);
  ASSERT_EQ(Dm(full)->dmOrientation, DMORIENT_PORTRAIT);
  const SHORT own = Dm(full)->dmPrintQuality;
  const auto edit = [&](auto change) {
    Bytes dm = full;
    change(Dm(dm));
    return dm;
  };
  const struct {
    const char* name;
    Bytes record;
    SHORT paper, orientation, width, length;
    const char *pjl, *page;
  } cases[] = {
      {"A3 landscape", edit([](DEVMODEW* d) { d->dmOrientation = DMORIENT_LANDSCAPE; d->dmPaperSize = DMPAPER_A3; }),
       DMPAPER_A3, DMORIENT_LANDSCAPE, 4200, 2970, "A3 LANDSCAPE", "420.0 x 297.0 mm"},
      // Refused as the intake refuses it: the printer's default paper.
      {"a paper code no paper has", edit([](DEVMODEW* d) { d->dmPaperSize = 9999; }), DMPAPER_LETTER,
       DMORIENT_PORTRAIT, 2159, 2794, "LETTER PORTRAIT", "215.9 x 279.4 mm"},
      {"an orientation of neither way", edit([](DEVMODEW* d) { d->dmOrientation = 7; }), DMPAPER_LETTER,
       DMORIENT_PORTRAIT, 2159, 2794, "LETTER PORTRAIT", "215.9 x 279.4 mm"},
      {"a print quality of no code", edit([](DEVMODEW* d) { d->dmPrintQuality = -7; }), DMPAPER_LETTER,
       DMORIENT_PORTRAIT, 2159, 2794, "LETTER PORTRAIT", "215.9 x 279.4 mm"},
      {"a vertical resolution apart", edit([](DEVMODEW* d) { d->dmYResolution = 31000; }), DMPAPER_LETTER,
       DMORIENT_PORTRAIT, 2159, 2794, "LETTER PORTRAIT", "215.9 x 279.4 mm"},
  };
  std::ofstream(File("ok.txt")) << "ok\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetRecordDevmode(c.record);
    const Outcome props = Kvhost("docprops " + Quote(kPrinter) + " --out " + Quote(File("props.dm")));
    ASSERT_EQ(props.code, 0) << props.out;
    const Outcome api = Kvhost("api " + Quote(kPrinter) + " init 16 devmode --out " + Quote(File("api.dm")));
    ASSERT_EQ(api.code, 0) << api.out;
    const Outcome sheet = Kvhost("ui document " + Quote(kPrinter) + " --script " + Quote(File("ok.txt")) + " --out " +
                                 Quote(File("sheet.dm")));
    ASSERT_EQ(sheet.code, 0) << sheet.out;
    // The programming interface's defaults are the driver's own, whatever the record holds: they agree.
    const Bytes defaults = Read(File("api.dm"));
    ASSERT_EQ(defaults.size(), STG_DEVMODE_SIZE);
    STG_DEVMODE_DISAGREEMENT apiFound{};
    EXPECT_EQ(StgFindDevmodeDisagreement(Context(), Dm(defaults), &apiFound), 0) << apiFound.field;
    for (const char* file : {"props.dm", "sheet.dm"}) {
      SCOPED_TRACE(file);
      const Bytes out = Read(File(file));
      ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
      EXPECT_EQ(Dm(out)->dmPaperSize, c.paper);
      EXPECT_EQ(Dm(out)->dmOrientation, c.orientation);
      EXPECT_EQ(Dm(out)->dmPaperWidth, c.width);
      EXPECT_EQ(Dm(out)->dmPaperLength, c.length);
      EXPECT_EQ(Dm(out)->dmPrintQuality, own);
      EXPECT_EQ(Dm(out)->dmYResolution, own);
      STG_DEVMODE_DISAGREEMENT d{};
      EXPECT_EQ(StgFindDevmodeDisagreement(Context(), Dm(out), &d), 0) << d.field;
    }
    const Outcome printed = Kvhost("print " + Quote(kPrinter) + " --pages 1 --out " + Quote(File("record.zarn")));
    ASSERT_EQ(printed.code, 0) << printed.out;
    EXPECT_NE(printed.out.find("(1 page)"), std::string::npos) << printed.out;
    const Outcome summary = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump --summary " + Quote(File("record.zarn")));
    EXPECT_EQ(summary.code, 0) << summary.out;
    EXPECT_NE(summary.out.find("total: 1 pages"), std::string::npos) << summary.out;
    const Outcome dump = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/zarndump " + Quote(File("record.zarn")));
    EXPECT_EQ(dump.code, 0) << dump.out;
    const std::string pjl = c.pjl, size = pjl.substr(0, pjl.find(' ')), way = pjl.substr(pjl.find(' ') + 1);
    EXPECT_NE(dump.out.find("PAGESIZE = " + size + " "), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("ORIENTATION = " + way + " "), std::string::npos) << dump.out;
    const Outcome engine = Kvhost("engine " + Quote(kPrinter));
    EXPECT_EQ(engine.code, 0) << engine.out;
    EXPECT_NE(engine.out.find(c.page), std::string::npos) << engine.out;
  }
}

// The reference to the quality entry that keeps the current quality (160) names that entry on every road: none
// makes it another entry's number.
TEST_F(DevmodeRows, TheCurrentQualityReferenceStaysOnEveryRoad) {
  const Bytes current = Changed(base_, [](SETTING_CONTEXT* ctx) {
    StgSetValue(ctx, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx, sid::rdmUserPrintMacro, 160);
  });
  for (const char* road : {"docprops", "convert", "merge"}) {
    SCOPED_TRACE(road);
    const Bytes out = Road(road, current);
    ASSERT_EQ(out.size(), STG_DEVMODE_SIZE);
    EXPECT_EQ(Value(out, sid::rdmUseUserMacro), 1u);
    EXPECT_EQ(Value(out, sid::rdmUserPrintMacro), 160u);
    EXPECT_EQ(Road(road, out), out);
  }
}
