// Properties over generated DEVMODEs through every road that takes one in (document properties with and
// without the sheet, the conversion, the graphics engine's device, the programming interface's merge), with
// the driver set installed and loaded as its hosts load it: every DEVMODE handed out passes the driver's
// strict check; passed through any road again it comes back byte for byte; its paper is the one the caller
// asked for, or the bound of the printer's limits the DEVMODE handed out tells of. The cases that failed
// once stay below as rows of a table.
#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/lock_data.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "kvplat/devmode.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/time.h"
#include "kvtest/driver_roads.h"
#include "kvtest/install_printer.h"
#include "kvtest/list_references.h"
#include "kvtest/property.h"
#include "kvtest/sheet_actions.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/migrate.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// Past the roads a DEVMODE takes, the calls of the orders' property: the capability queries (with the caller's
// DEVMODE), the device sheet (an installable option switched, then OK), and another program's change between
// two calls (the printer's device settings stored anew, the driver's data file rewritten and recorded as
// set-up records it, or the lists the printers share in the driver INI changed).
enum Road { kDocProps, kDocSheet, kConvert, kEngine, kApiMerge, kCaps, kDeviceSheet, kOtherDevice, kOtherData, kOtherList,
            kRoads };
const char* const kRoadNames[kRoads] = {"document properties", "the document sheet", "CDM_CONVERT",
                                        "the graphics entry", "the API merge", "the capability queries",
                                        "the device sheet", "another program's device settings",
                                        "another program's data file", "another program's list change"};

// What the caller asks for as its paper: one the printer lists, a custom size, a stored size, a whole sheet
// longer than a public length holds, or a paper code of any kind (the public ones, the user's, the driver's
// own range past them), which the printer may not list.
enum PaperKind { kListed, kCustom, kStored, kWhole, kCode };

// A caller's DEVMODE, as generated: the printer's own with these fields changed.
struct Ask {
  PaperKind paper = kListed;
  int listed = 0;            // index among the printer's papers (kListed) or the stored sizes (kStored), or the
                             // code (kCode)
  LONG width = 0, length = 0;  // tenths of a millimetre (kCustom), dots (kWhole)
  bool codeBit = true;       // DM_PAPERSIZE beside a custom size
  bool inch = false;         // the document shows lengths in inches (rdmDspUnit)
  SHORT orientation = DMORIENT_PORTRAIT;
  SHORT scale = 100;
  bool scaleBit = false;
  SHORT copies = 1;
  bool copiesBit = false;
  int source = 0;            // index among the printer's bins, or past them: a number it has not
  bool sourceBit = false;
  SHORT quality = 600;
  bool qualityBit = false;
  SHORT color = 2;
  bool colorBit = false;
  int preset = 0, qualityEntry = 0, stamp = 0;  // References (below).
  int privatePart = 0;       // PrivatePart (below)
  DWORD olderVersion = 321;  // the settings version of an older private part (kOlderMinor): 300 to 321
  // Bytes of the private part put at a bound (0 or 255), each by its offset in the store's layout, wherever the
  // DEVMODE's own private part begins: bytes of its header (its first 149 bytes), the bytes by which the
  // driver judges whose it is (model id, size, version, model code, rdmDriverType) most often, and the
  // bytes of the calling situation at its end (which program and road made it).
  std::vector<std::pair<int, BYTE>> header;
  int publicSize = -1;       // the caller's dmSize (0 to 65535, none a DEVMODE version has), its private part
                             // following it; -1: its format's own
  int locks = 0;             // the administrator's locks on the printer (Locks below), each to the printer's value
};

// The administrator's locks a case sets on the printer before the caller's call, each keeping the value the
// printer's settings hold then.
enum Locks { kLockTray = 1, kLockColor = 2, kLockResolution = 4, kLockDuplex = 8, kLockMedia = 16, kLockDefault = 32,
             kAllLocks = 63 };

// A reference of each list: none, the listed entry B by its mark (its number one off: A was deleted), B's
// number now without a mark (of an earlier version), a mark no entry bears (deleted), a number past the list.
enum Reference { kNone, kByMark, kUnmarked, kDeadMark, kUnlisted, kReferences };
// The private part: this version's, none, behind the older 188-byte format, another private size, another model's,
// this model's of a later minor settings version (taken as it is), of another major version (not taken) and of
// an older settings version of this major (its settings converted), behind the 212-byte format. Past the kinds the
// generator draws, two of the rows' own: this version's behind a public part of a size no DEVMODE version has
// (124 bytes: the narrow-character DEVMODE's size, as a caller that mixed the two gives it; the conversion may
// refuse it), and this version's with a damaged signature.
enum PrivatePart { kCurrent, kPublicOnly, kOldFormat, kOtherSize, kOtherModel, kNewerMinor, kOtherMajor, kFormat212,
                   kOlderMinor, kPrivateParts, kUnknownPublicSize, kDamagedSignature };

std::ostream& operator<<(std::ostream& os, const Ask& a) {
  static const char* const kinds[] = {"listed", "custom", "stored", "whole", "code"};
  os << "{paper " << kinds[a.paper] << " " << a.listed << " " << a.width << " x " << a.length
            << (a.codeBit ? " code" : "") << (a.inch ? " inch" : "") << ", orientation " << a.orientation << ", scale " << a.scale
            << (a.scaleBit ? "+" : "") << ", copies " << a.copies << (a.copiesBit ? "+" : "") << ", source "
            << a.source << (a.sourceBit ? "+" : "") << ", quality " << a.quality << (a.qualityBit ? "+" : "")
            << ", colour " << a.color << (a.colorBit ? "+" : "") << ", references " << a.preset << "/"
            << a.qualityEntry << "/" << a.stamp << ", private " << a.privatePart;
  if (a.privatePart == kOlderMinor) os << " of version " << a.olderVersion;
  for (const auto& [at, value] : a.header) os << ", byte " << at << " " << int(value);
  if (a.publicSize >= 0) os << ", public size " << a.publicSize;
  if (a.locks) os << ", locks " << a.locks;
  return os << "}";
}

// The roads of a case, in turn.
std::string Names(const std::vector<Road>& roads) {
  std::string names;
  for (Road r : roads) names += (names.empty() ? "" : ", then ") + std::string(kRoadNames[r]);
  return names;
}

// One side of a custom size in tenths of a millimetre: over the whole range, every tenth around both
// bounds, past them, and sizes given in inches (as an application rounds them to tenths).
rc::Gen<LONG> GenSide(LONG lo, LONG hi) {
  const LONG inchLo = lo * 100 / 254, inchHi = std::min<LONG>(hi, STG_PUBLIC_SIDE_MAX) * 100 / 254;
  return rc::gen::oneOf(rc::gen::inRange<LONG>(lo, std::min<LONG>(hi, STG_PUBLIC_SIDE_MAX) + 1),
                        rc::gen::map(rc::gen::inRange<LONG>(-12, 13), [lo](LONG d) { return lo + d; }),
                        rc::gen::map(rc::gen::inRange<LONG>(-12, 13),
                                     [hi](LONG d) { return std::min<LONG>(hi + d, STG_PUBLIC_SIDE_MAX); }),
                        rc::gen::inRange<LONG>(1, STG_PUBLIC_SIDE_MAX + 1),
                        rc::gen::map(rc::gen::inRange<LONG>(inchLo - 5, inchHi + 6),
                                     [](LONG h) { return std::max<LONG>(1, (h * 254 + 50) / 100); }));
}

class DevmodeProperties : public ::testing::Test, protected kvtest::DriverRoads {
 protected:
  void SetUp() override {
    findings_ = root_.path() + "/devmode-findings.txt";
    setenv(STG_DEVMODE_FINDINGS_VARIABLE, findings_.c_str(), 1);
    std::u16string name;
    HANDLE printer = Install(&name);
    Open(printer, name);
    if (HasFatalFailure()) return;
    InstallSheetService();
    StgInitLibraryLocks();
    ctx_ = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    LayOutLists();
    ReadPrinterLists();
    TakeFindings();
    TakeSavedState();
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    Close();
    unsetenv(STG_DEVMODE_FINDINGS_VARIABLE);
  }
  // The printer the properties run on, installed with the driver set: the model's.
  virtual HANDLE Install(std::u16string* name) {
    *name = u"Property plotter";
    return kvtest::InstallModelPrinter(*name, kvsetup::kDeliverables | kvsetup::kModelFiles);
  }

  // Stamps, presets and quality entries A and B, a document choosing B of each, then A deleted and C added:
  // B's number is one less now, its mark the one the document holds.
  void LayOutLists() {
    kvtest::DocumentReferences lists(ctx_);
    ASSERT_TRUE(lists.EmptyLists());
    choosingB_ = lists.ChooseB();
    lists.DeleteAndAdd(u"A");
    namingB_ = lists.NamingB();
    for (const CFG_STORED_LIST* list : {&CFG_LIST_STAMPS, &CFG_LIST_PRESETS, &CFG_LIST_QUALITY}) {
      const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx_, *list);
      BYTE dead = 1;
      while (CfgFindMarkedEntry(entries, dead) >= 0) ++dead;
      deadMarks_.push_back(dead);
      counts_.push_back(int(entries.size()));
    }
  }
  void ReadPrinterLists() {
    using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);
    auto caps = Ui<CapsFn>("DrvDeviceCapabilities");
    papers_.assign(caps(printer_, Name(), DC_PAPERS, nullptr, nullptr), 0);
    caps(printer_, Name(), DC_PAPERS, papers_.data(), nullptr);
    bins_.assign(caps(printer_, Name(), DC_BINS, nullptr, nullptr), 0);
    caps(printer_, Name(), DC_BINS, bins_.data(), nullptr);
    ASSERT_FALSE(papers_.empty());
    ASSERT_FALSE(bins_.empty());
  }

  // What the driver keeps on the machine from one call to the next (its INI files, the settings files, the
  // registry, the spooler's records): every file of the root but the installed modules and the locks. Each
  // case starts from the state the fixture laid out, so a case that failed fails again alone: a road that
  // changes that state (a conversion that sets the printer up anew) changes it for its own case only.
  static bool Saved(const std::filesystem::directory_entry& e, const std::string& relative) {
    return e.is_regular_file() && e.file_size() <= (1u << 20) && relative.rfind("sync/", 0) != 0;
  }
  using State = std::map<std::string, std::string>;
  State TakeState() {
    State state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) {
      const std::string relative = std::filesystem::relative(e.path(), root_.path()).string();
      if (!Saved(e, relative)) continue;
      std::ifstream in(e.path(), std::ios::binary);
      state[relative] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return state;
  }
  void RestoreState(const State& state) {
    bool changed = false;
    std::vector<std::filesystem::path> added;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path())) {
      const std::string relative = std::filesystem::relative(e.path(), root_.path()).string();
      if (Saved(e, relative) && !state.count(relative)) added.push_back(e.path());
    }
    for (const auto& path : added) changed |= std::filesystem::remove(path);
    for (const auto& [relative, bytes] : state) {
      const std::string path = root_.path() + "/" + relative;
      std::ifstream in(path, std::ios::binary);
      if (std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes) continue;
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
      changed = true;
    }
    if (changed) kvp::test::NoteOutsideChange();
  }
  void TakeSavedState() { saved_ = TakeState(); }
  void RestoreSavedState() { RestoreState(saved_); }

  // The disagreements the roads' own checks found since the last call.
  std::string TakeFindings() {
    std::ifstream in(findings_);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(findings_.c_str());
    return text;
  }

  rc::Gen<Ask> GenAsk() {
    LONG wLo = 0, wHi = 0, lLo = 0, lHi = 0;
    StgCustomSideBounds(ctx_, false, STG_UNIT_METRIC, &wLo, &wHi);
    StgCustomSideBounds(ctx_, true, STG_UNIT_METRIC, &lLo, &lHi);
    const int papers = int(papers_.size()), bins = int(bins_.size());
    return rc::gen::exec([=]() {
      Ask a;
      a.paper = *rc::gen::weightedElement<PaperKind>({{3, kListed}, {3, kCustom}, {3, kStored}, {3, kWhole}, {1, kCode}});
      a.listed = a.paper == kCode ? *rc::gen::oneOf(rc::gen::inRange(-1, 130), rc::gen::inRange(250, 420), rc::gen::just(32767))
                                  : *rc::gen::inRange(0, a.paper == kStored ? CFG_FREE_SIZE_USER_SLOTS : papers);
      if (a.paper == kCustom) {
        a.width = *GenSide(wLo, wHi);
        a.length = *GenSide(lLo, lHi);
        a.codeBit = *rc::gen::arbitrary<bool>();
        a.inch = *rc::gen::arbitrary<bool>();
      } else if (a.paper == kWhole) {
        // A sheet longer than a public length holds, up to the printer's longest and past it.
        a.width = StgSideDots(STG_UNIT_METRIC, *GenSide(wLo, wHi));
        a.length = *rc::gen::oneOf(rc::gen::inRange<LONG>(StgSideDots(STG_UNIT_METRIC, STG_PUBLIC_SIDE_MAX),
                                                          StgSideDots(STG_UNIT_METRIC, lHi) + 200),
                                   rc::gen::just(StgSideDots(STG_UNIT_METRIC, 50000)));
      }
      a.orientation = *rc::gen::element<SHORT>(DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE);
      a.scale = *rc::gen::oneOf(rc::gen::just<SHORT>(100), rc::gen::inRange<SHORT>(-5, 500));
      a.scaleBit = *rc::gen::arbitrary<bool>();
      a.copies = *rc::gen::oneOf(rc::gen::inRange<SHORT>(-2, 12), rc::gen::inRange<SHORT>(990, 1010));
      a.copiesBit = *rc::gen::arbitrary<bool>();
      a.source = *rc::gen::inRange(0, bins + 2);
      a.sourceBit = *rc::gen::arbitrary<bool>();
      a.quality = *rc::gen::element<SHORT>(150, 300, 600, 1200, 2400, 333, DMRES_DRAFT, DMRES_HIGH, 0);
      a.qualityBit = *rc::gen::arbitrary<bool>();
      a.color = *rc::gen::inRange<SHORT>(0, 4);
      a.colorBit = *rc::gen::arbitrary<bool>();
      a.preset = *rc::gen::inRange(0, int(kReferences));
      a.qualityEntry = *rc::gen::inRange(0, int(kReferences));
      a.stamp = *rc::gen::inRange(0, int(kReferences));
      // Older settings versions, which the driver brings up, as often as all the other kinds together.
      a.privatePart = *rc::gen::weightedOneOf<int>(
          {{1, rc::gen::inRange(0, int(kPrivateParts))}, {1, rc::gen::just(int(kOlderMinor))}});
      // Every older settings version the driver converts, its oldest and the one before this most often.
      a.olderVersion = *rc::gen::weightedOneOf<DWORD>(
          {{1, rc::gen::just<DWORD>(300)}, {1, rc::gen::just<DWORD>(321)}, {2, rc::gen::inRange<DWORD>(300, 322)}});
      // Now and then bytes of the private part at their bounds.
      const rc::Gen<std::pair<int, BYTE>> bound = rc::gen::pair(
          rc::gen::weightedOneOf<int>(
              {{3, rc::gen::inRange(int(PDM_OFF), int(PDM_OFF_MACHINE_ID) + 1)},
               {3, rc::gen::oneOf(rc::gen::inRange(int(PDM_OFF_MODEL_ID), int(PDM_OFF_BLOCK_OFFSETS)),
                                  rc::gen::element(int(PDM_OFF_MACHINE_ID), int(PDM_OFF_DRIVER_TYPE)))},
               {2, rc::gen::inRange(int(PDM_OFF_STATE_BYTES), int(STG_DEVMODE_SIZE))}}),
          rc::gen::element<BYTE>(0, 255));
      // Or a whole field of the private header at a bound of its own: every byte 0 or 255, and the job binder
      // at each value the setting names and past them.
      const rc::Gen<std::vector<std::pair<int, BYTE>>> field = rc::gen::mapcat(
          // Each field by its offset in the private part and its width.
          rc::gen::elementOf(std::vector<std::pair<int, int>>{{4, 4}, {8, 16}, {24, 16}, {40, 16}, {56, 8}, {64, 1},
                                                              {65, 32}, {97, 32}, {129, 4}, {133, 4}, {137, 4},
                                                              {141, 2}, {143, 2}, {145, 2}, {147, 1}, {148, 1}}),
          [](std::pair<int, int> f) {
            const rc::Gen<DWORD> value =
                f.first == 4 ? rc::gen::elementOf(std::vector<DWORD>{0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 34, 255,
                                                                     0x7FFFFFFF, 0xFFFFFFFF})
                             : rc::gen::elementOf(std::vector<DWORD>{0, 0xFFFFFFFF});
            return rc::gen::map(value, [f](DWORD v) {
              std::vector<std::pair<int, BYTE>> bytes;
              for (int i = 0; i < f.second; ++i)
                bytes.emplace_back(int(PDM_OFF) + f.first + i, BYTE(i < 4 ? v >> (8 * i) : (v ? 255 : 0)));
              return bytes;
            });
          });
      a.header = *rc::gen::weightedOneOf<std::vector<std::pair<int, BYTE>>>(
          {{2, rc::gen::just(std::vector<std::pair<int, BYTE>>{})},
           {1, rc::gen::container<std::vector<std::pair<int, BYTE>>>(size_t(*rc::gen::inRange(1, 4)), bound)},
           {1, field}});
      // Now and then a public size no DEVMODE version has: any from 0 to the largest a dmSize holds, those
      // about the header's 76 bytes and the versions' sizes most often.
      a.publicSize = *rc::gen::weightedOneOf<int>(
          {{16, rc::gen::just(-1)},
           {1, rc::gen::suchThat(rc::gen::inRange(0, 65536), [](int n) { return !StgSpecOfPublicSize(WORD(n)); })},
           {1, rc::gen::element(0, 1, 69, 70, 75, 76, 77, 120, 156, 187, 189, 211, 213, 219, 221, 222, 1236, 65534, 65535)}});
      // Now and then a printer the administrator locked.
      a.locks = *rc::gen::weightedOneOf<int>({{4, rc::gen::just(0)}, {1, rc::gen::inRange(1, int(kAllLocks) + 1)}});
      return a;
    });
  }

  // The administrator's locks of an ask stored on the printer as the device sheet's apply stores them, each
  // to the value the printer's settings hold: "" when stored.
  std::string Lock(const Ask& a) {
    if (!a.locks) return "";
    SETTING_CONTEXT* c = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!c) return "no context to lock with";
    const std::pair<int, WORD> bits[] = {{kLockTray, sid::rdmLock000InfoBitTray},
                                         {kLockColor, sid::rdmLock001InfoBitColor},
                                         {kLockResolution, sid::rdmLock000InfoBitResolution},
                                         {kLockDuplex, sid::rdmLock000InfoBitDuplex},
                                         {kLockMedia, sid::rdmLock000InfoBitMedia},
                                         {kLockDefault, sid::rdmLock000InfoBitDefault}};
    for (const auto& [lock, id] : bits)
      if (a.locks & lock) StgSetValue(c, id, 1);
    if (a.locks & kLockResolution)
      StgSetValue(c, sid::rdmLockDstResolutionBoth, StgGetValue(c, sid::rdmDstResolutionBoth, nullptr));
    c->work->sheet.locksChanged = 1;
    DWORD what = CFG_LOCK_VALUES | CFG_LOCK_BITS | CFG_LOCK_SECTIONS | CFG_LOCK_ENTRIES;
    if ((a.locks & kLockDefault) && c->work->defaultCopy) {
      *c->work->defaultCopy = *c->store;
      what |= CFG_LOCK_DEFAULT;
    }
    const bool stored = CfgSaveDeviceSettingsAll(printer_, c) && CfgStoreLocks(printer_, c, what, true);
    StgReleaseContext(c, STG_RELEASE_FREE);
    kvp::test::NoteOutsideChange();
    return stored ? "" : "the locks not stored";
  }

  // The caller's DEVMODE of an ask, built through the test's context of the printer.
  std::vector<BYTE> Build(const Ask& a) {
    std::memcpy(StgGetDevmode(ctx_), choosingB_.data(), STG_DEVMODE_SIZE);
    DEVMODEW* dm = StgGetDevmode(ctx_);
    StgSetValue(ctx_, sid::rdmDspUnit, a.inch ? 1 : 0);
    SetReference(a.preset, 1, sid::rdmPresetNo);
    SetReference(a.qualityEntry, 2, sid::rdmUserPrintMacro);
    SetReference(a.stamp, 0, sid::rdmWmID);
    if (a.paper == kWhole) {
      StgSetOneOffSize(ctx_, a.width, a.length);
      dm->dmPaperSize = DMPAPER_USER;
      dm->dmPaperWidth = StgPublicSide(a.width);
      dm->dmPaperLength = StgPublicSide(a.length);
      dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    std::vector<BYTE> in(reinterpret_cast<BYTE*>(dm), reinterpret_cast<BYTE*>(dm) + STG_DEVMODE_SIZE);
    auto* d = reinterpret_cast<DEVMODEW*>(in.data());
    const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (a.paper == kListed || a.paper == kStored || a.paper == kCode) {
      d->dmPaperSize = SHORT(a.paper == kListed ? papers_[size_t(a.listed)] : a.paper == kCode ? a.listed : 384 + a.listed);
      d->dmFields = (d->dmFields & ~both) | DM_PAPERSIZE;
    } else if (a.paper == kCustom) {
      d->dmPaperSize = DMPAPER_USER;
      d->dmPaperWidth = SHORT(a.width);
      d->dmPaperLength = SHORT(a.length);
      d->dmFields = (d->dmFields & ~DWORD(DM_PAPERSIZE)) | both | (a.codeBit ? DM_PAPERSIZE : 0);
    }
    auto field = [d](DWORD bit, bool on) { d->dmFields = on ? d->dmFields | bit : d->dmFields & ~bit; };
    d->dmOrientation = a.orientation;
    d->dmScale = a.scale;
    field(DM_SCALE, a.scaleBit);
    d->dmCopies = a.copies;
    field(DM_COPIES, a.copiesBit);
    d->dmDefaultSource = SHORT(size_t(a.source) < bins_.size() ? bins_[size_t(a.source)] : 300 + a.source);
    field(DM_DEFAULTSOURCE, a.sourceBit);
    d->dmPrintQuality = a.quality;
    field(DM_PRINTQUALITY, a.qualityBit);
    d->dmColor = a.color;
    field(DM_COLOR, a.colorBit);
    return WithPublicSize(WithHeader(WithPrivatePart(std::move(in), a), a.header), a.publicSize);
  }

  // The DEVMODE `in` with bytes of its private part put at a bound, as far as its private part reaches.
  static std::vector<BYTE> WithHeader(std::vector<BYTE> in, const std::vector<std::pair<int, BYTE>>& header) {
    const auto* d = reinterpret_cast<const DEVMODEW*>(in.data());
    for (const auto& [at, value] : header) {
      const size_t own = size_t(at) - PDM_OFF;
      if (own < d->dmDriverExtra && d->dmSize + own < in.size()) in[d->dmSize + own] = value;
    }
    return in;
  }

  // The DEVMODE `in` behind a public part of `size` bytes (its own public bytes as far as they reach, zeros
  // past them), its private part following; `in` itself for 0.
  // A block never shorter than the header's 76 bytes, which hold the sizes.
  static std::vector<BYTE> WithPublicSize(std::vector<BYTE> in, int size) {
    if (size < 0) return in;
    const auto* d = reinterpret_cast<const DEVMODEW*>(in.data());
    const WORD extra = d->dmDriverExtra;
    std::vector<BYTE> sized(std::max<size_t>(size_t(size) + extra, DM_HEADER_BYTES), 0);
    std::memcpy(sized.data(), in.data(), std::min<size_t>(std::max<size_t>(size, DM_HEADER_BYTES), d->dmSize));
    std::memcpy(sized.data() + size, in.data() + d->dmSize, extra);
    reinterpret_cast<DEVMODEW*>(sized.data())->dmSize = WORD(size);
    reinterpret_cast<DEVMODEW*>(sized.data())->dmDriverExtra = extra;
    return sized;
  }

  // A reference of list `list` (0 stamps, 1 presets, 2 quality entries) made `kind` in the context's DEVMODE.
  void SetReference(int kind, int list, WORD setting) {
    DEVMODEW* dm = StgGetDevmode(ctx_);
    const DWORD b = list == 0 ? namingB_.stamp : list == 1 ? namingB_.preset : namingB_.quality;
    auto number = [&](DWORD n) {
      if (list == 0) StgSetOptionValue(ctx_, setting, n);
      else if (list == 1) StgSetOptionValue(ctx_, setting, n);
      else StgSetValue(ctx_, setting, n);
    };
    auto mark = [&](BYTE m) {
      if (list == 0) StgSetDmStampMark(dm, m);
      else if (list == 1) StgSetDmPresetMark(dm, m);
      else StgSetDmQualityMark(dm, m);
    };
    const BYTE kept = list == 0 ? StgGetDmStampMark(dm) : list == 1 ? StgGetDmPresetMark(dm) : StgGetDmQualityMark(dm);
    switch (kind) {
      case kNone:
        if (list == 0) StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 0);
        else if (list == 1) number(118);
        else StgSetValue(ctx_, sid::rdmUseUserMacro, 0);
        mark(0);
        break;
      case kByMark:  // the document as B was chosen: one past B's number now, B's mark
        mark(kept);
        break;
      case kUnmarked:
        number(b);
        mark(0);
        break;
      case kDeadMark:
        mark(deadMarks_[size_t(list)]);
        break;
      case kUnlisted:
        // Past the list; for the presets the number of no slot at all.
        if (list == 1) reinterpret_cast<BYTE*>(dm)[370] = 16;
        else number((list == 0 ? 0 : 32) + DWORD(counts_[size_t(list)]) + 1);
        mark(0);
        break;
    }
  }

  // The DEVMODE `in` (220 + 1016 bytes) with the private part of the ask's kind.
  std::vector<BYTE> WithPrivatePart(std::vector<BYTE> in, const Ask& a) {
    const PrivatePart kind = PrivatePart(a.privatePart);
    auto* d = reinterpret_cast<DEVMODEW*>(in.data());
    switch (kind) {
      case kCurrent:
        break;
      case kPublicOnly:
        d->dmDriverExtra = 0;
        in.resize(220);
        break;
      case kOldFormat:
      case kFormat212: {
        const WORD size = kind == kOldFormat ? 188 : 212;
        std::vector<BYTE> old(size + STG_DEVMODE_PRIVATE_SIZE);
        std::memcpy(old.data(), in.data(), size);
        std::memcpy(old.data() + size, in.data() + 220, STG_DEVMODE_PRIVATE_SIZE);
        auto* o = reinterpret_cast<DEVMODEW*>(old.data());
        o->dmSize = size;
        o->dmSpecVersion = kind == kOldFormat ? DM_SPEC_OLD : DM_SPEC_400;
        return old;
      }
      case kOtherSize:
        in[PDM_OFF_PRIVATE_SIZE] = 0xF9;  // 1017
        break;
      case kOtherModel:
        in[PDM_OFF_MODEL_ID] ^= 0x5A;
        break;
      case kUnknownPublicSize: {
        const size_t size = 124;
        std::vector<BYTE> odd(size + STG_DEVMODE_PRIVATE_SIZE);
        std::memcpy(odd.data(), in.data(), size);
        std::memcpy(odd.data() + size, in.data() + 220, STG_DEVMODE_PRIVATE_SIZE);
        reinterpret_cast<DEVMODEW*>(odd.data())->dmSize = WORD(size);
        return odd;
      }
      case kDamagedSignature:
        in[PDM_OFF_SIGNATURE + 3] ^= 0x01;  // "ZARO"
        break;
      case kOlderMinor:
      case kNewerMinor:
      case kOtherMajor: {
        DWORD version = 0;
        std::memcpy(&version, in.data() + PDM_OFF_VERSION, 4);
        version = kind == kOlderMinor ? a.olderVersion : kind == kNewerMinor ? version + 1 : version + 100;
        std::memcpy(in.data() + PDM_OFF_VERSION, &version, 4);
        break;
      }
      default:
        break;
    }
    return in;
  }

  // The road's DEVMODE for `in` (none for the graphics entry, which hands out a device) on the printer of
  // `on` (the fixture's own printer when none); *failed says how a road that did not answer failed.
  std::vector<BYTE> Take(Road road, const std::vector<BYTE>& bytes, GDIINFO* gdi, std::string* failed,
                         kvtest::DriverRoads* on = nullptr) {
    kvtest::DriverRoads& p = on ? *on : *this;
    auto* in = const_cast<DEVMODEW*>(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    std::vector<BYTE> out(1236, 0);
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    LONG answer = 0;
    switch (road) {
      case kDocProps:
        answer = DocumentPropertiesW(nullptr, p.Printer(), p.Name(), o, in, DM_IN_BUFFER | DM_OUT_BUFFER);
        break;
      case kDocSheet:
        kvp::ui::ScriptReset();
        kvp::ui::ScriptPressOk();
        answer = DocumentPropertiesW(nullptr, p.Printer(), p.Name(), o, in, DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
        if (!kvp::ui::ScriptErrors().empty()) answer = -1;
        kvp::ui::ScriptReset();
        break;
      case kConvert:
        answer = p.Convert(in, out, CDM_CONVERT) ? IDOK : -1;
        break;
      case kEngine:
        answer = p.EngineDevice(in, gdi) ? IDOK : -1;
        out.clear();
        break;
      case kCaps:
        out = Capabilities(p, in);
        answer = IDOK;
        break;
      case kApiMerge:
        // From the printer's defaults each time: the connection keeps what the last merge left.
        answer = p.Api<decltype(&ZARNDrvGetDevmode)>("ZARNDrvGetDevmode")(p.Connection(), API_DEVMODE_DEFAULTS, out.data()) == 1236 &&
                         p.ApiMerge(in, out) == 1236
                     ? IDOK
                     : -1;
        break;
      default:
        break;
    }
    if (answer != IDOK) *failed = std::string(kRoadNames[road]) + " answered " + std::to_string(answer) + " (error " +
                                  std::to_string(GetLastError()) + ")";
    return out;
  }

  // The answers of the capability queries that build a context, for the caller's DEVMODE: each count, then
  // its list.
  static std::vector<BYTE> Capabilities(kvtest::DriverRoads& p, DEVMODEW* in) {
    using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);
    auto caps = p.Ui<CapsFn>("DrvDeviceCapabilities");
    std::vector<BYTE> out;
    for (WORD c : {DC_PAPERS, DC_PAPERSIZE, DC_BINS, DC_BINNAMES, DC_ENUMRESOLUTIONS, DC_PAPERNAMES, DC_MEDIAREADY}) {
      const DWORD n = caps(p.Printer(), p.Name(), c, nullptr, in);
      out.insert(out.end(), reinterpret_cast<const BYTE*>(&n), reinterpret_cast<const BYTE*>(&n + 1));
      if (n == DWORD(-1) || n == 0 || n > 4096) continue;
      std::vector<BYTE> list(size_t(n) * 128, 0);
      const DWORD m = caps(p.Printer(), p.Name(), c, list.data(), in);
      out.insert(out.end(), reinterpret_cast<const BYTE*>(&m), reinterpret_cast<const BYTE*>(&m + 1));
      out.insert(out.end(), list.begin(), list.end());
    }
    return out;
  }

  // The sheet a DEVMODE holds as the one rule reads it: width and length in dots (its private part's own
  // size where its public sides are that size's).
  std::pair<LONG, LONG> SheetOf(const std::vector<BYTE>& dm) {
    // Into the store's layout, whatever the DEVMODE's own format.
    std::memcpy(StgGetDevmode(ctx_), choosingB_.data(), STG_DEVMODE_SIZE);
    StgCopyDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()), StgGetDevmode(ctx_));
    LONG w = 0, l = 0;
    StgDevmodeSizeDots(ctx_, StgGetDevmode(ctx_), &w, &l);
    return {w, l};
  }
  // Whether the private part of the caller's DEVMODE `in` reaches the driver: one of another model, model code,
  // driver type, major version or layout does not (its header judged as the driver judges every one).
  bool Carried(const std::vector<BYTE>& in) {
    std::memcpy(StgGetDevmode(ctx_), choosingB_.data(), STG_DEVMODE_SIZE);
    const auto* d = reinterpret_cast<const DEVMODEW*>(in.data());
    if (StgCopyDevmode(d, StgGetDevmode(ctx_)) < 0) return false;
    return StgJudgePrivatePart(StgGetDevmode(ctx_)) != STG_PRIVATE_DISCARD;
  }
  // The paper code the caller asked for where the printer lists it, else 0: a code it does not list is judged
  // by the check alone.
  SHORT ListedCode(const Ask& a) const {
    if (a.paper == kListed) return SHORT(papers_[size_t(a.listed)]);
    if (a.paper == kCode && std::find(papers_.begin(), papers_.end(), WORD(a.listed)) != papers_.end()) return SHORT(a.listed);
    return 0;
  }
  // The sheet the caller asked for, held to the printer's limits by the one rule: width and length in dots.
  // A whole length its private part does not carry (`carried`) is the public sides' (the longest a public
  // length holds).
  std::pair<LONG, LONG> Asked(const Ask& a, bool carried) {
    LONG w = StgSideDots(STG_UNIT_METRIC, a.width), l = StgSideDots(STG_UNIT_METRIC, a.length);
    if (a.paper == kWhole) {
      w = carried ? a.width : StgSideDots(STG_UNIT_METRIC, StgPublicSide(a.width));
      l = carried ? a.length : StgSideDots(STG_UNIT_METRIC, StgPublicSide(a.length));
    }
    StgHoldDotsToLimits(ctx_, &w, &l);
    return {w, l};
  }

  // The property of one ask through the roads `roads` in turn: "" when it holds, else what failed. The first
  // road's DEVMODE passes the check and holds the paper asked for; each road after it, given the DEVMODE the
  // road before it handed out, hands back the same bytes.
  std::string Judge(const Ask& a, const std::vector<Road>& roads) {
    RestoreSavedState();
    if (const std::string locked = Lock(a); !locked.empty()) return locked;
    TakeFindings();
    const std::vector<BYTE> in = Build(a);
    GDIINFO gdi{};
    std::string found;
    const Road road = roads.front();
    if (a.publicSize >= 0 || a.privatePart == kUnknownPublicSize) return Refused(road, in);
    const bool carried = Carried(in);
    const std::vector<BYTE> out = Take(road, in, &gdi, &found);
    if (!found.empty()) return found;
    found = TakeFindings();
    if (!found.empty()) return found;
    const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
    const bool sized = a.paper == kCustom || a.paper == kWhole;
    if (road == kEngine) {
      // The page the engine is given is the whole sheet asked for (as the page lies).
      if (!sized) return "";
      const auto [w, l] = Asked(a, carried);
      const LONG dpi = LONG(gdi.ulLogPixelsX);
      const LONG pw = LONG(StgRescale(DWORD(w), 1200, DWORD(dpi))), pl = LONG(StgRescale(DWORD(l), 1200, DWORD(dpi)));
      const SIZEL s = gdi.szlPhysSize;
      if ((s.cx == pw && s.cy == pl) || (s.cx == pl && s.cy == pw)) return "";
      std::ostringstream why;
      why << "the engine's page " << s.cx << " x " << s.cy << " at " << dpi << " dpi, asked " << pw << " x " << pl;
      return why.str();
    }
    if (out.size() < STG_DEVMODE_SIZE) return "no DEVMODE handed out";
    // A DEVMODE handed out without a private part (the caller gave none) is judged by the road's own check,
    // against the road's settings; one with its private part is judged here again, on its own.
    const bool whole = reinterpret_cast<const DEVMODEW*>(out.data())->dmDriverExtra == STG_DEVMODE_PRIVATE_SIZE;
    STG_DEVMODE_DISAGREEMENT d{};
    std::memcpy(StgGetDevmode(ctx_), choosingB_.data(), STG_DEVMODE_SIZE);
    if (whole && StgFindDevmodeDisagreement(ctx_, reinterpret_cast<const DEVMODEW*>(out.data()), &d)) {
      std::ostringstream why;
      why << "the check: " << d.field << " " << d.value << ", " << d.other << " " << d.otherValue;
      return why.str();
    }
    // The paper asked for, or the bound the DEVMODE tells of.
    const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
    if (sized) {
      const auto [w, l] = Asked(a, carried);
      const auto [ow, ol] = whole ? SheetOf(out)
                                  : std::pair<LONG, LONG>{StgSideDots(STG_UNIT_METRIC, o->dmPaperWidth),
                                                          StgSideDots(STG_UNIT_METRIC, o->dmPaperLength)};
      // A length past what a public side holds, asked without a private part this driver takes, is the
      // field's largest value: it stands for the driver's own sheet when that is as long or longer.
      auto sameLength = [&](LONG got, LONG asked) {
        return got == asked || (a.paper == kWhole && !carried && asked == StgSideDots(STG_UNIT_METRIC, STG_PUBLIC_SIDE_MAX) &&
                                StgPublicSide(got) == STG_PUBLIC_SIDE_MAX);
      };
      // The sides lie as the caller laid them, whichever way the printer feeds the sheet.
      if (!(o->dmFields & both) || ow != w || !sameLength(ol, l)) {
        std::ostringstream why;
        why << "the sheet " << ow << " x " << ol << " dots, asked " << w << " x " << l;
        return why.str();
      }
    } else if (const SHORT asked = ListedCode(a); asked && o->dmPaperSize != asked) {
      // A paper the tray the caller chose (or the administrator locked) cannot take gives way to the tray's:
      // the check judges that one.
      if (!a.sourceBit && !(a.locks & kLockTray)) return "paper " + std::to_string(o->dmPaperSize) + ", asked " + std::to_string(asked);
    }
    // Through each road after: the same bytes.
    std::vector<BYTE> before = out;
    Road made = road;
    for (size_t n = 1; n < roads.size(); ++n) {
      const Road again = roads[n];
      GDIINFO unused{};
      const std::vector<BYTE> twice = Take(again, before, &unused, &found);
      if (!found.empty()) return "again: " + found;
      found = TakeFindings();
      if (!found.empty()) return std::string("again through ") + kRoadNames[again] + ": " + found;
      if (again == kEngine) continue;
      if (const std::string changed = Unlike(before, made, twice, again); !changed.empty()) return changed;
      before = twice;
      made = again;
    }
    return "";
  }
  std::string Judge(const Ask& a, Road road, Road again) { return Judge(a, std::vector<Road>{road, again}); }

  // A DEVMODE whose public size no DEVMODE version has tells nothing of where its fields lie: the API merge
  // and the conversion refuse it, and a refused merge leaves the connection's settings as they were (its
  // refresh hands out the same bytes as without the merge). "" when they do. The interface library's
  // document properties and the graphics entry take the public fields such a header's bytes hold; what they
  // answer for it is not judged here.
  std::string Refused(Road road, const std::vector<BYTE>& in) {
    auto* dm = const_cast<DEVMODEW*>(reinterpret_cast<const DEVMODEW*>(in.data()));
    if (road == kDocProps || road == kDocSheet) {
      std::vector<BYTE> out(1236, 0);
      SetLastError(0);
      kvp::ui::ScriptReset();
      kvp::ui::ScriptPressOk();
      const LONG answer = DocumentPropertiesW(nullptr, Printer(), Name(), reinterpret_cast<DEVMODEW*>(out.data()), dm,
                                              (road == kDocSheet ? DM_IN_PROMPT : 0) | DM_IN_BUFFER | DM_OUT_BUFFER);
      kvp::ui::ScriptReset();
      if (answer >= 0) return std::string(kRoadNames[road]) + " took it (" + std::to_string(answer) + ")";
      return GetLastError() == ERROR_INVALID_PARAMETER ? TakeFindings() : "document properties' last error " + std::to_string(GetLastError());
    }
    if (road == kConvert) {
      std::vector<BYTE> out;
      return Convert(dm, out, CDM_CONVERT) ? "CDM_CONVERT took it" : "";
    }
    if (road != kApiMerge) return "";
    auto get = Api<decltype(&ZARNDrvGetDevmode)>("ZARNDrvGetDevmode");
    std::vector<BYTE> alone(1236, 0), after(1236, 0), out;
    if (get(Connection(), API_DEVMODE_DEFAULTS, nullptr) != 1236 || get(Connection(), API_DEVMODE_REFRESH, alone.data()) != 1236)
      return "no DEVMODE without the merge";
    if (get(Connection(), API_DEVMODE_DEFAULTS, nullptr) != 1236) return "no defaults";
    if (const int32_t answer = ApiMerge(dm, out); answer != -1) return "the API merge answered " + std::to_string(answer);
    if (ApiLastError() != API_ERROR_NO_INPUT) return "the API merge's last error " + std::to_string(ApiLastError());
    if (out != std::vector<BYTE>(1236, 0)) return "the refused merge wrote its buffer";
    if (get(Connection(), API_DEVMODE_REFRESH, after.data()) != 1236) return "no DEVMODE after the merge";
    if (after != alone) {
      std::string why = "the refused merge changed the settings:";
      for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != alone[i]) why += " byte " + std::to_string(i) + " " + std::to_string(alone[i]) + " -> " + std::to_string(after[i]);
      return why;
    }
    return TakeFindings();
  }

  // "" when road `again` handed back `twice` for the DEVMODE `out` road `road` handed out, else the first byte
  // that changed.
  static std::string Unlike(const std::vector<BYTE>& out, Road road, const std::vector<BYTE>& twice, Road again) {
    if (twice == out) return "";
    // The state bytes tell which road and program made a DEVMODE (the call's source, the system's kind), and
    // the blocks an application exchanges with the interface library (its request, what the driver offers it)
    // answer one call: another road writes its own.
    auto own = [&](size_t i) {
      const size_t blocks = PDM_OFF + offsetof(PRIVATE_DEVMODE_HEADER, kcomMark);
      const size_t blocksEnd = PDM_OFF + offsetof(PRIVATE_DEVMODE_HEADER, modelId);
      return again != road && ((i >= blocks && i < blocksEnd) || i >= PDM_OFF_STATE_BYTES);
    };
    // A road that converts into its caller's format (the conversion) gives a DEVMODE of another format one in
    // its own: the fields must come back (the public ones, and the private part at its own offset), the
    // header's sizes and version aside.
    const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
    const auto* t = reinterpret_cast<const DEVMODEW*>(twice.data());
    auto differs = [&](size_t at, size_t atTwice, size_t count, size_t ownFrom) -> std::string {
      for (size_t i = 0; i < count; ++i)
        if (at + i < out.size() && atTwice + i < twice.size() && out[at + i] != twice[atTwice + i] && !own(ownFrom + i))
          return std::string("again through ") + kRoadNames[again] + ": byte " + std::to_string(ownFrom + i) + " " +
                 std::to_string(out[at + i]) + " -> " + std::to_string(twice[atTwice + i]);
      return "";
    };
    const bool sameFormat = o->dmSize == t->dmSize && o->dmDriverExtra == t->dmDriverExtra;
    std::string changed = differs(0, 0, sameFormat ? DM_OFF_FIELDS : DM_OFF_SPEC_VERSION, 0);
    if (changed.empty()) changed = differs(DM_OFF_FIELDS, DM_OFF_FIELDS, std::min(o->dmSize, t->dmSize) - DM_OFF_FIELDS, DM_OFF_FIELDS);
    if (changed.empty()) changed = differs(o->dmSize, t->dmSize, std::min(o->dmDriverExtra, t->dmDriverExtra), PDM_OFF);
    return changed;
  }

  kvtest::TempRoot root_;
  std::string findings_;
  SETTING_CONTEXT* ctx_ = nullptr;
  std::vector<BYTE> choosingB_;
  kvtest::ListReferences namingB_;
  std::vector<BYTE> deadMarks_;
  std::vector<int> counts_;
  std::vector<WORD> papers_, bins_;
  State saved_;
};

// The cases the properties once found failing, shrunk, each through its roads in turn.
TEST_F(DevmodeProperties, CasesFoundOnce) {
  struct Row {
    Ask ask;
    std::vector<Road> roads;
  };
  auto custom = [](LONG width, LONG length) {
    Ask a;
    a.paper = kCustom;
    a.width = width, a.length = length;
    return a;
  };
  Ask markedPreset = custom(2100, 2555);
  markedPreset.preset = kByMark;
  Ask noStamp = custom(2100, 2970);
  noStamp.stamp = kNone;
  // An older application's DEVMODE, its public part alone, as the generator shrank it.
  Ask publicOnly;
  publicOnly.paper = kStored;
  publicOnly.orientation = DMORIENT_LANDSCAPE;
  publicOnly.scale = -5, publicOnly.copies = 990, publicOnly.quality = DMRES_DRAFT, publicOnly.color = 0;
  publicOnly.privatePart = kPublicOnly;
  // A document at 300 dpi that uses the user's quality entry B (saved at 600 dpi), named by its mark.
  Ask entryAt300;
  entryAt300.quality = 300, entryAt300.qualityBit = true;
  entryAt300.qualityEntry = kByMark;
  Ask wholeEntryAt300 = entryAt300;
  wholeEntryAt300.paper = kWhole;
  wholeEntryAt300.width = 9920, wholeEntryAt300.length = 236220;
  wholeEntryAt300.orientation = DMORIENT_LANDSCAPE;
  // A caller's first listed paper, landscape, three copies, behind an odd public size, then with a damaged
  // signature.
  Ask unknownSize;
  unknownSize.orientation = DMORIENT_LANDSCAPE;
  unknownSize.copies = 3, unknownSize.copiesBit = true;
  unknownSize.privatePart = kUnknownPublicSize;
  Ask damagedSignature = unknownSize;
  damagedSignature.privatePart = kDamagedSignature;
  // A DEVMODE whose header claims the older format's version over a public part of another size.
  Ask oldBehindOddSize;
  oldBehindOddSize.paper = kStored;
  oldBehindOddSize.orientation = DMORIENT_LANDSCAPE;
  oldBehindOddSize.copies = -2, oldBehindOddSize.quality = 0, oldBehindOddSize.color = 0;
  oldBehindOddSize.privatePart = kOldFormat;
  oldBehindOddSize.publicSize = 156;
  // The printer's defaults under a private part of the settings version before this one.
  Ask olderMinor;
  olderMinor.privatePart = kOlderMinor;
  Ask format212;
  format212.orientation = DMORIENT_LANDSCAPE;
  format212.scale = -5, format212.copies = 990, format212.quality = 150, format212.color = 0;
  format212.privatePart = kFormat212;
  // Private parts of settings version 300 with bytes at their bounds, as the generator shrank them: another
  // driver type (0), taken for this model's older settings, brought up and handed out; and this model's, whose
  // bytes of the calling situation (rdmCallSrc, rdmPropertyType) the conversion took from the caller where every
  // intake keeps the store's, so that its own output came back otherwise.
  auto older = [](PaperKind paper, std::vector<std::pair<int, BYTE>> header) {
    Ask a;
    a.paper = paper;
    a.copies = 990, a.color = 0;
    a.privatePart = kOlderMinor, a.olderVersion = 300;
    a.header = std::move(header);
    return a;
  };
  Ask olderDriverType0 = older(kCustom, {{PDM_OFF_SIGNATURE, 0}, {PDM_OFF_DRIVER_TYPE, 0}});
  olderDriverType0.listed = 0, olderDriverType0.width = 1, olderDriverType0.length = 1, olderDriverType0.codeBit = false;
  olderDriverType0.copies = -2, olderDriverType0.quality = -1;
  Ask olderStoredDriverType0 = older(kStored, {{PDM_OFF_DRIVER_TYPE, 0}});
  olderStoredDriverType0.orientation = DMORIENT_LANDSCAPE, olderStoredDriverType0.quality = 2400;
  Ask olderPropertyType = older(kListed, {{PDM_OFF_SIGNATURE, 0}, {int(PdmStateOffset(718)), 255}});
  olderPropertyType.scale = -5, olderPropertyType.quality = 150;
  Ask olderCallSrc = older(kCustom, {{int(PdmStateOffset(706)), 0}});
  olderCallSrc.width = 9132, olderCallSrc.length = 2558, olderCallSrc.codeBit = false, olderCallSrc.quality = 2400;
  const Row rows[] = {
      // rdmDriverType 0 handed out by the conversion (the model's is 1).
      {olderDriverType0, {kConvert, kConvert}},
      {olderStoredDriverType0, {kConvert, kDocSheet}},
      // Again through the conversion: byte 1231 (rdmPropertyType) 255 -> 0, byte 1219 (rdmCallSrc) 0 -> 1.
      {olderPropertyType, {kConvert, kConvert}},
      {olderCallSrc, {kConvert, kConvert}},
      // The sheet marked the stamp of a watermark switched off only the second time round.
      {markedPreset, {kDocSheet, kDocSheet}},
      // byte 367 (the stamp's mark) 0 -> 5, no watermark chosen.
      {noStamp, {kApiMerge, kDocSheet}},
      {noStamp, {kDocProps, kDocSheet}},
      // byte 581 (the country class) 0 -> 1: the conversion's defaults held none.
      {publicOnly, {kConvert, kDocSheet}},
      // byte 90 (dmPrintQuality) 300 -> 600: the silent roads kept the document's 300 beside the entry, the
      // sheet made the entry's 600 win.
      {wholeEntryAt300, {kApiMerge, kDocSheet}},
      {entryAt300, {kConvert, kDocSheet}},
      // A DEVMODE handed out in a public size no version has (124, the caller's), which the driver's own
      // conversion then refuses; the debug build ended on it. Document properties refuse it now, as the
      // conversion does.
      {unknownSize, {kDocProps}},
      {unknownSize, {kDocSheet}},
      // The caller's damaged signature handed out again under this model's header ("ZARO").
      {damagedSignature, {kDocProps}},
      {damagedSignature, {kDocSheet}},
      {damagedSignature, {kApiMerge}},
      // The conversion took it as a DEVMODE of the older format, reading its fields where that format has them.
      {oldBehindOddSize, {kConvert}},
      // The conversion brought the older settings up to date but handed them out without DM_PRINTQUALITY,
      // which the caller had left to the driver.
      {olderMinor, {kConvert, kDocSheet}},
      // A DEVMODE of the 212-byte format, which document properties hand back in that format: the conversion
      // refused it (error 87).
      {format212, {kDocProps, kConvert}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ask << " through " << Names(r.roads));
    EXPECT_EQ(Judge(r.ask, r.roads), "");
  }
  // A case after one that locked the defaults, the lock lifted by another program in between: the
  // interface's connection still took the defaults from the locked copy, whose preset number the restored
  // lists do not have (rdmPresetNo 119).
  Ask lockedDefaults;
  lockedDefaults.preset = kByMark;
  lockedDefaults.locks = kLockDefault;
  Ask wholeAfterLock;
  wholeAfterLock.paper = kWhole;
  wholeAfterLock.width = 9930, wholeAfterLock.length = 236220;
  wholeAfterLock.orientation = DMORIENT_LANDSCAPE;
  wholeAfterLock.copies = 992, wholeAfterLock.source = 1, wholeAfterLock.sourceBit = true, wholeAfterLock.qualityBit = true;
  wholeAfterLock.color = 0;
  wholeAfterLock.preset = kByMark, wholeAfterLock.qualityEntry = kUnmarked;
  wholeAfterLock.privatePart = kPublicOnly;
  EXPECT_EQ(Judge(lockedDefaults, {kApiMerge}), "");
  EXPECT_EQ(Judge(wholeAfterLock, {kConvert, kApiMerge}), "");
  // A merge the API refuses (a public size no version has) under locked defaults, after a case whose document
  // chose entry B's stamp and a quality entry no list holds. The first defaults were the administrator's copy
  // in printer data, every later one the section in the driver INI read over the connection's last settings:
  // the stamp by its number (byte 367, its mark, 1 -> 5) and no preset (byte 370, rdmPresetNo, 0 -> 255).
  Ask choosingB;
  choosingB.listed = 23, choosingB.scaleBit = true, choosingB.copies = 1003, choosingB.source = 2, choosingB.sourceBit = true;
  choosingB.quality = -4, choosingB.color = 3, choosingB.qualityEntry = kDeadMark, choosingB.stamp = kByMark;
  choosingB.privatePart = kNewerMinor;
  Ask refusedUnderLocks = custom(9136, 26143);
  refusedUnderLocks.listed = 5, refusedUnderLocks.inch = true;
  refusedUnderLocks.scaleBit = true, refusedUnderLocks.copies = 1007, refusedUnderLocks.copiesBit = true;
  refusedUnderLocks.source = 3, refusedUnderLocks.quality = 1200, refusedUnderLocks.qualityBit = true;
  refusedUnderLocks.color = 0, refusedUnderLocks.preset = kDeadMark, refusedUnderLocks.qualityEntry = kUnmarked;
  refusedUnderLocks.stamp = kUnmarked, refusedUnderLocks.privatePart = kNewerMinor, refusedUnderLocks.publicSize = 76;
  refusedUnderLocks.locks = kLockTray | kLockColor | kLockResolution | kLockMedia | kLockDefault;
  EXPECT_EQ(Judge(choosingB, {kDocProps, kApiMerge, kConvert}), "");
  EXPECT_EQ(Judge(refusedUnderLocks, {kApiMerge, kEngine, kDocProps}), "");
}

// Cases the sheet's property found with other seeds: a custom size whose length lies under the shortest but
// which the printer takes fed across. The driver holds it as fed; the page and the DEVMODE lie as the caller
// laid it on every road, so a second road neither turns the page (a portrait one) nor the public sides (a
// landscape one).
TEST_F(DevmodeProperties, SheetsTakenFedAcrossLieAlikeOnEveryRoad) {
  struct Row {
    Ask ask;
    Road road, again;
  };
  // As the generator shrank them: no paper code beside the size, copies, quality and colour at their least.
  auto custom = [](LONG width, LONG length, SHORT orientation, SHORT scale) {
    Ask a;
    a.paper = kCustom;
    a.width = width, a.length = length;
    a.codeBit = false;
    a.orientation = orientation;
    a.scale = scale;
    a.copies = -2, a.quality = 0, a.color = 0;
    return a;
  };
  const Ask portrait = custom(9132, 2558, DMORIENT_PORTRAIT, -5), landscape = custom(9132, 2558, DMORIENT_LANDSCAPE, -5);
  auto inches = [&](SHORT orientation) {
    Ask a = custom(9144, 2540, orientation, 100);
    a.inch = true;
    return a;
  };
  const Row rows[] = {
      // rdmSrcPaperLengthDot 6070 (257.0 mm, as fed) -> 6042 (255.8 mm, as given).
      {custom(2570, 2558, DMORIENT_PORTRAIT, 100), kDocSheet, kDocProps},
      {portrait, kDocSheet, kApiMerge},
      // dmPaperLength 2558 -> 9132.
      {landscape, kDocSheet, kApiMerge},
      // Shown in inches, a size of whole hundredths of an inch (36 x 10 in) given across.
      {inches(DMORIENT_PORTRAIT), kDocSheet, kDocProps},
      {inches(DMORIENT_PORTRAIT), kDocSheet, kApiMerge},
      {inches(DMORIENT_LANDSCAPE), kDocSheet, kApiMerge},
      {inches(DMORIENT_LANDSCAPE), kDocSheet, kDocSheet},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ask << " through " << kRoadNames[r.road] << ", then " << kRoadNames[r.again]);
    EXPECT_EQ(Judge(r.ask, r.road, r.again), "");
  }
}

// Roads in a generated order: two or three of `roads`, and, where `sheet`, the document sheet in the place of
// one of them.
rc::Gen<std::vector<Road>> GenRoads(std::vector<Road> roads, bool sheet) {
  return rc::gen::exec([roads, sheet]() {
    std::vector<Road> order = *rc::gen::container<std::vector<Road>>(size_t(*rc::gen::inRange(2, 4)), rc::gen::elementOf(roads));
    if (sheet) order[size_t(*rc::gen::inRange<int>(0, int(order.size())))] = kDocSheet;
    return order;
  });
}

// Every road but the sheet, in generated orders.
TEST_F(DevmodeProperties, EveryRoadHandsOutWhatTheCallerAskedForAndAFixedPoint) {
  const rc::Gen<Ask> asks = GenAsk();
  const rc::Gen<std::vector<Road>> orders = GenRoads({kDocProps, kConvert, kEngine, kApiMerge}, false);
  kvtest::CheckProperty(80, [&]() {
    const Ask a = *asks;
    const std::vector<Road> roads = *orders;
    RC_LOG() << a << " through " << Names(roads) << "\n";
    const std::string failed = Judge(a, roads);
    if (!failed.empty()) kvtest::FailCase(failed);
  });
}

// The document sheet opened on the caller's DEVMODE and closed with OK, nothing touched, before or after other
// roads: fewer cases, as a sheet costs what many silent calls do.
TEST_F(DevmodeProperties, TheSheetClosedUntouchedHandsOutWhatItWasGiven) {
  const rc::Gen<Ask> asks = GenAsk();
  const rc::Gen<std::vector<Road>> orders = GenRoads({kDocProps, kConvert, kApiMerge}, true);
  kvtest::CheckProperty(15, [&]() {
    const Ask a = *asks;
    const std::vector<Road> roads = *orders;
    RC_LOG() << a << " through " << Names(roads) << "\n";
    const std::string failed = Judge(a, roads);
    if (!failed.empty()) kvtest::FailCase(failed);
  });
}

// The same properties on a printer of the driver whose data file offers what the model's lacks (its papers,
// trays and features among them).
class DevmodeOffersProperties : public DevmodeProperties {
 protected:
  HANDLE Install(std::u16string* name) override {
    HANDLE model = kvtest::InstallModelPrinter(u"Property plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    if (model) ClosePrinter(model);
    *name = u"Offers plotter";
    return kvtest::InstallOffersPrinter();
  }
};

TEST_F(DevmodeOffersProperties, EveryRoadHandsOutWhatTheCallerAskedForAndAFixedPoint) {
  const rc::Gen<Ask> asks = GenAsk();
  const rc::Gen<std::vector<Road>> orders = GenRoads({kDocProps, kConvert, kEngine, kApiMerge, kDocSheet}, false);
  kvtest::CheckProperty(20, [&]() {
    const Ask a = *asks;
    const std::vector<Road> roads = *orders;
    RC_LOG() << a << " through " << Names(roads) << "\n";
    const std::string failed = Judge(a, roads);
    if (!failed.empty()) kvtest::FailCase(failed);
  });
}

// A call of a road on one of two printers of the driver (one data file between them).
struct Call {
  int printer = 0;  // 0 the fixture's printer, 1 the second one
  Road road = kDocProps;
  Ask ask;
  int option = 0;   // the device sheet's and the other program's: which device setting is switched
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << kRoadNames[c.road] << " on printer " << (c.printer ? "B" : "A");
  if (c.road == kDeviceSheet || c.road == kOtherDevice) return os << ", option " << c.option;
  if (c.road == kOtherData || c.road == kOtherList) return os << ", change " << c.option;
  return os << " of " << c.ask;
}

// Calls of every road on two printers, one after another within the time a released context waits in the
// cache for its next creator, as applications and the spooler make them: each call answers what it answers
// in a process where no call came before it.
class DevmodeOrders : public DevmodeProperties {
 protected:
  void SetUp() override {
    DevmodeProperties::SetUp();
    if (HasFatalFailure()) return;
    const std::u16string name = u"Property plotter B";
    second_.Open(kvtest::InstallModelPrinter(name, kvsetup::kDeliverables | kvsetup::kModelFiles), name);
    if (HasFatalFailure()) return;
    // The first device sheet of a printer tells its notice once: told here, the sheets of the cases tell none.
    for (kvtest::DriverRoads* p : {static_cast<kvtest::DriverRoads*>(this), &second_}) {
      kvp::ui::ScriptReset();
      kvp::ui::ScriptAnswer(IDOK);
      kvp::ui::ScriptPressCancel();
      OpenDeviceSheet(*p);
      kvp::ui::ScriptReset();
    }
    // The driver's data file, which both printers use.
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), DWORD(buf.size()), &needed));
    ASSERT_EQ(kvp::MapPath(reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pDataFile, dataFile_), 0u);
    dataPath_ = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pDataFile;
    TakeSavedState();
    kvp::test::SetTickCount(1000000);  // the cache's time is the test's, however slow the run
  }
  static void OpenDeviceSheet(kvtest::DriverRoads& p) {
    using PrinterPropertiesFn = BOOL (*)(HWND, HANDLE);
    auto open = reinterpret_cast<PrinterPropertiesFn>(GetProcAddress(LoadLibraryW(u"winspool.drv"), "PrinterProperties"));
    ASSERT_NE(open, nullptr);
    open(nullptr, p.Printer());
  }

  // The device sheet with one installable option of the device options page switched, then OK: the message
  // boxes it told and the script's errors.
  std::string DeviceSheet(kvtest::DriverRoads& p, int option) {
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    std::vector<std::string> looks;
    kvtest::QueueActions("page 1011\nselect 2164 " + std::to_string(option % 2) + "\n", &looks);
    kvp::ui::ScriptMouse(2164, WM_LBUTTONUP, 0, POINT{5, 5});
    kvp::ui::ScriptPressOk();
    kvp::ui::ScriptPressCancel();
    OpenDeviceSheet(p);
    std::string told;
    for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) told += "box: " + kvp::ToUtf8(m.text) + "\n";
    for (const std::string& e : kvp::ui::ScriptErrors()) told += "script: " + e + "\n";
    kvp::ui::ScriptReset();
    return told;
  }

  // Another program's change of the printer's device settings: an installable option switched and the device
  // settings stored, as that program's own copy of the driver stores them (the test's copy of the settings
  // library stands for it: it shares no cache with the loaded libraries).
  static std::string OtherDevice(kvtest::DriverRoads& p, int option) {
    SETTING_CONTEXT* c = StgCreateContextEx(p.Printer(), p.Printer(), nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!c) return "no context";
    const WORD id = option % 2 ? sid::rdmSourceOptionTypeCut : sid::rdmOutputOption3TypeFoldingFan;
    StgSetOptionValue(c, id, StgGetValue(c, id, nullptr) ? 0 : 1);
    const int saved = CfgSaveDeviceSettingsAll(p.Printer(), c);
    StgReleaseContext(c, STG_RELEASE_FREE);
    return saved ? "" : "not stored";
  }

  // Another program's rewrite of the driver's data file (a driver set updated), recorded as set-up records
  // the file it installs: the size of a paper changed (A3 wide's length, A3's).
  std::string OtherData(int change) {
    std::string text;
    {
      std::ifstream in(dataFile_, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char* const from[] = {"*PageMMValue Size IDS_PAPERSIZE_A3WIDE: \"3048 4572\"",
                                "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 4200\""};
    const char* const to[] = {"*PageMMValue Size IDS_PAPERSIZE_A3WIDE: \"3048 4570\"",
                              "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 4210\""};
    const size_t at = text.find(from[change % 2]);
    if (at == std::string::npos) return "";  // changed before
    text.replace(at, std::strlen(from[change % 2]), to[change % 2]);
    std::ofstream(dataFile_, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    return ImgRecordDataFile(dataPath_.c_str()) ? "" : "not recorded";
  }
  // Another program's change of the lists both printers share (the stamps) and of the printer's own (its
  // presets and quality entries): B, or else C, deleted from each, then C added at each list's end, as that
  // program's own copy of the driver stores them.
  static std::string OtherList(kvtest::DriverRoads& p, int change) {
    SETTING_CONTEXT* c = StgCreateContextEx(p.Printer(), p.Printer(), nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!c) return "no context";
    kvtest::DocumentReferences(c).DeleteAndAdd(change % 2 ? u"B" : u"C");
    StgReleaseContext(c, STG_RELEASE_FREE);
    return "";
  }
  void TearDown() override {
    kvp::test::UseRealClock();
    second_.Close();
    DevmodeProperties::TearDown();
  }

  // What a call answers: how it failed and what the roads' own checks found, and the DEVMODE it handed out
  // (the engine's answers for the graphics entry).
  struct Answer {
    std::string said;
    std::vector<BYTE> bytes;
  };
  Answer AnswerOf(const Call& c, const std::vector<BYTE>& in) {
    GDIINFO gdi{};
    Answer a;
    kvtest::DriverRoads& p = c.printer ? second_ : *this;
    if (c.road == kOtherDevice || c.road == kOtherData || c.road == kOtherList) {
      a.said = c.road == kOtherDevice ? OtherDevice(p, c.option) : c.road == kOtherData ? OtherData(c.option) : OtherList(p, c.option);
      return a;
    }
    if (c.road == kDeviceSheet) {
      // What the sheet told, and what it stored: every file it changed, as it left it.
      const State before = TakeState();
      a.said = DeviceSheet(p, c.option) + TakeFindings();
      // The printer's data as the spooler answers it (its log of changes bears a token new at each rewrite,
      // and so does the printer's record).
      std::vector<kvp::SplDataValue> data;
      kvp::SplGetAllPrinterData(p.Printer(), data);
      for (const kvp::SplDataValue& v : data) {
        const std::string name = kvp::ToUtf8(v.key) + "\\" + kvp::ToUtf8(v.name) + "=";
        a.bytes.insert(a.bytes.end(), name.begin(), name.end());
        a.bytes.insert(a.bytes.end(), v.data.begin(), v.data.end());
      }
      const State after = TakeState();
      for (auto [relative, bytes] : after) {
        const auto was = before.find(relative);
        if ((was != before.end() && was->second == bytes) || relative.find("printerdata/") != std::string::npos) continue;
        // The compiled image beside the data file is a cache keyed by the data's bytes, which any process
        // that finds it stale writes again: whether this one did (it may hold the image already) is no answer.
        if (relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".BCS") == 0) continue;
        if (const size_t token = bytes.find("DataLog="); token != std::string::npos) bytes.erase(token, bytes.find('\n', token) - token);
        a.bytes.insert(a.bytes.end(), relative.begin(), relative.end());
        a.bytes.insert(a.bytes.end(), bytes.begin(), bytes.end());
      }
      return a;
    }
    a.bytes = Take(c.road, in, &gdi, &a.said, c.printer ? &second_ : nullptr);
    a.said += TakeFindings();
    if (c.road == kEngine) a.bytes.assign(reinterpret_cast<const BYTE*>(&gdi), reinterpret_cast<const BYTE*>(&gdi + 1));
    return a;
  }
  // Every context a call released has waited out its time in the cache: the next call builds its own.
  // The capability answers the interface library keeps are keyed to the spooler's stamp, which a noted change
  // moves: a fresh process keeps none.
  static void EmptyTheCaches() {
    kvp::test::AdvanceClock(STG_CACHE_LIFETIME_MS + 1);
    kvp::test::NoteOutsideChange();
  }

  // "" when every call of `calls`, made one after another, answers as it does made alone from the machine
  // as the calls before it left it; else the first call that does not, and how.
  std::string JudgeOrder(const std::vector<Call>& calls) {
    RestoreSavedState();
    TakeFindings();
    EmptyTheCaches();
    std::vector<std::vector<BYTE>> ins;
    std::vector<State> before;
    std::vector<Answer> inTurn;
    for (const Call& c : calls) {
      ins.push_back(Build(c.ask));
      before.push_back(TakeState());
      inTurn.push_back(AnswerOf(c, ins.back()));
    }
    for (size_t i = 0; i < calls.size(); ++i) {
      RestoreState(before[i]);
      EmptyTheCaches();
      const Answer alone = AnswerOf(calls[i], ins[i]);
      std::ostringstream why;
      why << "call " << i + 1 << " (" << calls[i] << ")";
      if (alone.said != inTurn[i].said) return why.str() + " said \"" + inTurn[i].said + "\", alone \"" + alone.said + "\"";
      const std::vector<BYTE>& got = inTurn[i].bytes;
      if (got == alone.bytes) continue;
      size_t at = 0;
      while (at < got.size() && at < alone.bytes.size() && got[at] == alone.bytes[at]) ++at;
      why << ": byte " << at << " " << (at < got.size() ? int(got[at]) : -1) << ", alone "
          << (at < alone.bytes.size() ? int(alone.bytes[at]) : -1);
      // A sheet's answer is text (the values and files it stored): what leads up to the byte names it.
      if (calls[i].road == kDeviceSheet)
        why << ", after \"" << Printable(got, at < 48 ? 0 : at - 48, at) << "\": \"" << Printable(got, at, at + 48)
            << "\", alone \"" << Printable(alone.bytes, at, at + 48) << "\"";
      return why.str();
    }
    return "";
  }

  static std::string Printable(const std::vector<BYTE>& bytes, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < bytes.size(); ++i)
      text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
    return text;
  }

  kvtest::DriverRoads second_;
  std::string dataFile_;
  std::u16string dataPath_;
};

// The orders the property once found answering otherwise than in a fresh process, shrunk.
TEST_F(DevmodeOrders, OrdersFoundOnce) {
  // The sheet closed on a DEVMODE that chose the second tray, then the sheet on its public part alone with
  // the tray left to the driver: byte 88 (dmDefaultSource) 31, alone 7.
  Ask tray;
  tray.paper = kStored;
  tray.orientation = DMORIENT_LANDSCAPE;
  tray.copies = -2, tray.source = 1, tray.sourceBit = true, tray.quality = -4, tray.color = 0;
  Ask trayLeft = tray;
  trayLeft.sourceBit = false;
  trayLeft.privatePart = kPublicOnly;
  Ask publicOnly;
  publicOnly.privatePart = kPublicOnly;
  // A whole sheet behind a public part of 120 bytes, which reach into the form's name.
  Ask shortWhole;
  shortWhole.paper = kWhole;
  shortWhole.width = 43142, shortWhole.length = 236220;
  shortWhole.scale = -5, shortWhole.copies = -2, shortWhole.quality = 600, shortWhole.color = 0;
  shortWhole.publicSize = 120;
  Ask shortWholeLeft = shortWhole;
  shortWholeLeft.privatePart = kPublicOnly;
  const std::vector<std::vector<Call>> rows = {
      {{0, kDocSheet, tray}, {0, kDocSheet, trayLeft}},
      // The capability queries, the driver's data file rewritten by another program between them (A3 wide
      // 4570 long now): byte 4484 (DC_PAPERSIZE's A3 wide length) 220, alone 218. The kept answers and the
      // cached capability context both stood for the file's earlier bytes.
      {{0, kCaps, publicOnly}, {0, kOtherData, {}, 0}, {0, kCaps, publicOnly}},
      // The capability queries on a whole sheet, then on its public part alone: byte 4556 80, alone 255. The
      // context the first query left to the cache still held its DEVMODE past the second one's public part.
      {{0, kCaps, shortWhole}, {0, kCaps, shortWholeLeft}},
      // The device sheet after another program rewrote the data file: the process that made the order had
      // compiled the new bytes already, so alone it held the image and left the file's stale compiled image
      // as it was ("c/Windows/.../kvdrvdat.BCS" among the files the sheet changed, alone none).
      {{1, kOtherData, {}, 1}, {0, kDeviceSheet, {}, 1}},
  };
  for (const std::vector<Call>& calls : rows) {
    std::ostringstream order;
    for (const Call& c : calls) order << (&c == &calls.front() ? "" : ", then ") << c;
    SCOPED_TRACE(order.str());
    EXPECT_EQ(JudgeOrder(calls), "");
  }
}

TEST_F(DevmodeOrders, EveryCallAnswersAsInAFreshProcess) {
  const rc::Gen<Ask> asks = GenAsk();
  const rc::Gen<Road> roads = rc::gen::element(kDocProps, kConvert, kEngine, kApiMerge, kDocSheet, kCaps, kDeviceSheet,
                                               kOtherDevice, kOtherData, kOtherList);
  kvtest::CheckProperty(6, [&]() {
    // Each call after the first is a new one, or the call before it again with its DEVMODE's public part
    // alone, the fields other than the paper left to the driver (an application that keeps only the paper):
    // what a reused context would bring along shows there first.
    const int count = *rc::gen::inRange(2, 5);
    std::vector<Call> calls;
    for (int n = 0; n < count; ++n) {
      Call c;
      if (n > 0 && *rc::gen::arbitrary<bool>()) {
        c = calls.back();
        c.ask.privatePart = kPublicOnly;
        c.ask.scaleBit = c.ask.copiesBit = c.ask.sourceBit = c.ask.qualityBit = c.ask.colorBit = false;
      } else {
        c.printer = *rc::gen::inRange(0, 2);
        c.road = *roads;
        c.ask = *asks;
        c.ask.locks = 0;  // the calls of an order are judged against each other, on the printer as it is
        c.option = *rc::gen::inRange(0, 2);
      }
      calls.push_back(c);
    }
    for (const Call& c : calls) RC_LOG() << c << "\n";
    const std::string failed = JudgeOrder(calls);
    if (!failed.empty()) kvtest::FailCase(failed);
  });
}

}  // namespace
