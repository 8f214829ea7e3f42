// Callers' DEVMODEs through every road that takes one, with the driver set installed and loaded as its
// hosts load it: the settings-and-constraints library's merge, the interface library's document
// properties, job query and capabilities, and the spooler's document properties. A caller's block ends
// at an inaccessible page, so a road that reads past what the caller owns stops the test.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/engine.h"
#include "kvplat/engine_draw.h"
#include "kvplat/paint.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvtest/driver_roads.h"
#include "kvtest/install_printer.h"
#include "kvtest/list_references.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/devmode_agreement.h"

namespace {

constexpr size_t kPrivateSizeAt = 220 + 133;  // the private header's private size, in a 220-byte DEVMODE

// `bytes` bytes that end exactly where an inaccessible page begins.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t bytes) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t span = (bytes + page - 1) / page * page;
    length_ = span + page;
    void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = base == MAP_FAILED ? nullptr : static_cast<BYTE*>(base);
    if (base_ && mprotect(base_ + span, page, PROT_NONE) != 0) {
      munmap(base_, length_);
      base_ = nullptr;
    }
    data_ = base_ ? base_ + span - bytes : nullptr;
  }
  ~GuardedBlock() {
    if (base_) munmap(base_, length_);
  }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  DEVMODEW* dm() const { return reinterpret_cast<DEVMODEW*>(data_); }
  BYTE* data() const { return data_; }

 private:
  BYTE* base_ = nullptr;
  BYTE* data_ = nullptr;
  size_t length_ = 0;
};

// A zeroed DEVMODE block of `bytes` bytes at an aligned start.
class AlignedDevmode {
 public:
  explicit AlignedDevmode(size_t bytes) : words_((bytes + 7) / 8, 0) {}
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(words_.data()); }
  BYTE* data() { return reinterpret_cast<BYTE*>(words_.data()); }

 private:
  std::vector<uint64_t> words_;
};

using DevQueryFn = BOOL (*)(DEVQUERYPRINT_INFO*);
using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);

constexpr size_t kBalanceMacroAt = 587;  // rdmBalanceMacro, a byte of the private part

std::u16string DeviceName(const DEVMODEW* dm) {
  std::u16string name(dm->dmDeviceName, dm->dmDeviceName + 32);
  return name.substr(0, name.find(u'\0'));
}

class DevmodeRoads : public ::testing::Test, protected kvtest::DriverRoads {
 protected:
  void SetUp() override {
    // 40 characters: a DEVMODE holds the first 31.
    const std::u16string name = u"Roads plotter with a name of forty chars";
    Open(kvtest::InstallModelPrinter(name, kvsetup::kDeliverables | kvsetup::kModelFiles), name);
  }
  void TearDown() override { Close(); }

  // Fills a caller's block of `block` bytes with the defaults' first bytes, its sizes claiming `size` +
  // `extra`; false when the block could not be made.
  bool Claiming(GuardedBlock& in, size_t block, WORD size, WORD extra) const {
    if (!in.data()) return false;
    std::memcpy(in.data(), defaults_.data(), std::min<size_t>(block, defaults_.size()));
    in.dm()->dmSize = size;
    in.dm()->dmDriverExtra = extra;
    return true;
  }

  kvtest::TempRoot root_;
};

// DEVMODEs whose sizes tell the truth and DEVMODEs that claim more than the caller's block: the honest
// ones are merged; one claiming a public size the driver does not know (above 220) or shorter than its
// header is refused by the API (-1, last error 5), by document properties, the job query and the
// capabilities. None is read past its block.
TEST_F(DevmodeRoads, CallersBlocksAreNeverReadPastTheirEnd) {
  struct Case {
    WORD size, extra;
    size_t block;
    bool honest;
  };
  // The lying rows come first: an honest row's copies stay in the printer's cached settings.
  const Case cases[] = {
      {4000, 1016, 1236, false}, {65535, 1016, 1236, false}, {10, 0, 76, false},
      {0, 0, 76, false},         {220, 1016, 1236, true},      {220, 4000, 4220, true},
  };
  auto docProps = Ui<DocPropsFn>("DrvDocumentProperties");
  auto devQuery = Ui<DevQueryFn>("DevQueryPrintEx");
  auto caps = Ui<CapsFn>("DrvDeviceCapabilities");
  ASSERT_TRUE(docProps && devQuery && caps);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.size << "+" << k.extra << " in " << k.block << " bytes");
    GuardedBlock in(k.block);
    ASSERT_TRUE(Claiming(in, k.block, k.size, k.extra));
    if (k.block >= 220) {
      in.dm()->dmCopies = 5;
      in.dm()->dmFields |= DM_COPIES;
    }
    const SHORT copies = k.honest ? 5 : 1;

    std::vector<BYTE> out;
    int32_t merged = ApiMerge(in.dm(), out);
    if (k.honest) {
      EXPECT_EQ(merged, 1236);
      EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 5);
    } else {
      EXPECT_EQ(merged, -1);
      EXPECT_EQ(ApiLastError(), 5);
    }

    std::vector<BYTE> docOut(1236, 0);
    auto* d = reinterpret_cast<DEVMODEW*>(docOut.data());
    // Document properties refuse a size no version has, as the conversion and the API do.
    SetLastError(0);
    if (k.honest) {
      EXPECT_EQ(docProps(nullptr, printer_, Name(), d, in.dm(), DM_MODIFY | DM_COPY), IDOK);
      EXPECT_EQ(d->dmCopies, copies);
      EXPECT_EQ(d->dmSize, 220);
    } else {
      EXPECT_LT(docProps(nullptr, printer_, Name(), d, in.dm(), DM_MODIFY | DM_COPY), 0);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }

    DEVQUERYPRINT_INFO query{};
    query.cbSize = sizeof query;
    query.Level = 1;
    query.hPrinter = printer_;
    query.pDevMode = in.dm();
    EXPECT_EQ(devQuery(&query), k.honest ? TRUE : FALSE);

    DWORD papers = caps(printer_, Name(), DC_PAPERS, nullptr, in.dm());
    if (k.honest) {
      EXPECT_GT(papers, 0u);
      EXPECT_NE(papers, DWORD(-1));
    } else {
      EXPECT_EQ(papers, DWORD(-1));
    }

    std::vector<BYTE> spoolOut(1236, 0);
    auto* s = reinterpret_cast<DEVMODEW*>(spoolOut.data());
    const LONG spooled = DocumentPropertiesW(nullptr, printer_, Name(), s, in.dm(), DM_IN_BUFFER | DM_OUT_BUFFER);
    if (k.honest) {
      EXPECT_EQ(spooled, IDOK);
      EXPECT_EQ(s->dmCopies, copies);
    } else {
      EXPECT_LT(spooled, 0);
    }
  }
}

// Every entry that takes a caller's DEVMODE judges its size by one rule: one of a public size no DEVMODE
// version has (a byte between its public and private parts, short of a version's size, or its header alone)
// is refused as each entry refuses a bad DEVMODE, never taken as none and answered for the printer's
// settings; a version's size is taken by all.
TEST_F(DevmodeRoads, EveryEntryJudgesAPublicSizeAlike) {
  auto docProps = Ui<DocPropsFn>("DrvDocumentProperties");
  auto devQuery = Ui<DevQueryFn>("DevQueryPrintEx");
  auto caps = Ui<CapsFn>("DrvDeviceCapabilities");
  ASSERT_TRUE(docProps && devQuery && caps);
  if (!driverLoaded_) driverLoaded_ = kvp::eng::LoadPrinterDriver(printer_, &driver_) == ERROR_SUCCESS;
  ASSERT_TRUE(driverLoaded_);
  auto enable = driver_.Hook<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto disable = driver_.Hook<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
  ASSERT_TRUE(enable && disable);
  for (WORD size : {WORD(221), WORD(219), WORD(200), WORD(156), WORD(76), WORD(188), WORD(212), WORD(220)}) {
    const bool known = StgSpecOfPublicSize(size) != 0;
    SCOPED_TRACE(testing::Message() << "dmSize " << size << (known ? " (a version's)" : ""));
    // The defaults' public part cut or padded to `size`, their private part right after it.
    AlignedDevmode in(size_t(size) + 1016);
    std::memcpy(in.data(), defaults_.data(), std::min<size_t>(size, 220));
    std::memcpy(in.data() + size, defaults_.data() + 220, 1016);
    in.dm()->dmSize = size;
    in.dm()->dmDriverExtra = 1016;
    if (size == 188) in.dm()->dmSpecVersion = DM_SPEC_OLD;
    if (size == 212) in.dm()->dmSpecVersion = DM_SPEC_400;

    std::vector<BYTE> docOut(1236, 0);
    SetLastError(0);
    const LONG props = docProps(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(docOut.data()), in.dm(),
                                DM_MODIFY | DM_COPY);
    if (known) {
      EXPECT_EQ(props, IDOK) << "document properties";
    } else {
      EXPECT_LT(props, 0) << "document properties";
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "document properties";
    }

    DEVQUERYPRINT_INFO query{};
    query.cbSize = sizeof query;
    query.Level = 1;
    query.hPrinter = printer_;
    query.pDevMode = in.dm();
    SetLastError(0);
    EXPECT_EQ(devQuery(&query), known ? TRUE : FALSE) << "job query";
    if (!known) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "job query";
    }

    for (WORD capability : {WORD(DC_PAPERS), WORD(DC_ENUMRESOLUTIONS), WORD(DC_BINS)}) {
      SetLastError(0);
      const DWORD count = caps(printer_, Name(), capability, nullptr, in.dm());
      if (known) {
        EXPECT_NE(count, DWORD(-1)) << "capability " << capability;
        EXPECT_GT(count, 0u) << "capability " << capability;
      } else {
        EXPECT_EQ(count, DWORD(-1)) << "capability " << capability;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "capability " << capability;
      }
    }

    GDIINFO gdi{};
    DEVINFO devInfo{};
    HSURF patterns[HS_DDI_MAX] = {};
    SetLastError(0);
    DHPDEV pdev = enable(in.dm(), nullptr, HS_DDI_MAX, patterns, sizeof gdi, reinterpret_cast<ULONG*>(&gdi),
                         sizeof devInfo, &devInfo, nullptr, Name(), printer_);
    if (known) {
      EXPECT_NE(pdev, nullptr) << "graphics entry";
    } else {
      EXPECT_EQ(pdev, nullptr) << "graphics entry";
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "graphics entry";
    }
    if (pdev) disable(pdev);

    std::vector<BYTE> out;
    EXPECT_EQ(Convert(in.dm(), out, CDM_CONVERT), known ? TRUE : FALSE) << "conversion";
    EXPECT_EQ(ApiMerge(in.dm(), out), known ? 1236 : -1) << "API merge";
  }
}

// The other roads a caller's DEVMODE takes: the interface library's conversion, the spooler's
// AddPrinterW and SetPrinterW, a printer DC, and the graphics engine's device with the graphics
// library's DrvEnablePDEV. A DEVMODE whose public size is above any this system knows (so its sizes
// claim more than the caller's block), below the header, or 0, is refused or taken as none (the
// printer's own settings then), and none is read past its block.
TEST_F(DevmodeRoads, OtherRoadsNeverReadPastACallersBlock) {
  struct Case {
    WORD size, extra;
    size_t block;
  };
  const Case cases[] = {{4000, 1016, 1236}, {65535, 65535, 1236}, {10, 0, 76}, {0, 0, 76}, {0, 1016, 1236}};
  std::vector<BYTE> info(16384);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  const std::vector<BYTE> stored(reinterpret_cast<const BYTE*>(p2->pDevMode),
                                 reinterpret_cast<const BYTE*>(p2->pDevMode) + 1236);
  kvp::eng::Driver driver;
  ASSERT_EQ(kvp::eng::LoadPrinterDriver(printer_, &driver), (DWORD)ERROR_SUCCESS);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.size << "+" << k.extra << " in " << k.block << " bytes");
    GuardedBlock in(k.block);
    ASSERT_TRUE(Claiming(in, k.block, k.size, k.extra));

    std::vector<BYTE> out;
    EXPECT_FALSE(Convert(in.dm(), out, CDM_CONVERT));

    p2->pDevMode = in.dm();
    SetLastError(0);
    EXPECT_FALSE(SetPrinterW(printer_, 2, info.data(), 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    std::u16string other = u"Roads copy";
    PRINTER_INFO_2W added = *p2;
    added.pPrinterName = other.data();
    SetLastError(0);
    HANDLE copy = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    if (copy) ClosePrinter(copy);

    HDC dc = CreateDCW(u"WINSPOOL", Name(), nullptr, in.dm());
    EXPECT_NE(dc, nullptr);
    if (dc) {
      EXPECT_TRUE(DeleteDC(dc));
    }

    kvp::eng::Device device;
    EXPECT_EQ(kvp::eng::EnablePdev(driver, printer_, Name(), in.dm(), &device), (DWORD)ERROR_SUCCESS);
    kvp::eng::DisablePdev(&device);
  }
  kvp::eng::UnloadDriver(&driver);
  // Nothing refused reached the printer's stored settings.
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
  const auto* now = reinterpret_cast<const BYTE*>(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), now));
}

// A caller's private header of this model that names another private size brings its settings through
// both libraries' merges, never its header: what the driver hands back passes its own check.
TEST_F(DevmodeRoads, AMergedPrivateHeaderIsThisModelsOwn) {
  std::vector<BYTE> in = defaults_;
  in[kPrivateSizeAt] = 0xF9;  // 1017
  std::vector<BYTE> out;
  ASSERT_EQ(ApiMerge(reinterpret_cast<DEVMODEW*>(in.data()), out), 1236);
  EXPECT_EQ(StgGetDmPrivateSize(reinterpret_cast<DEVMODEW*>(out.data())), 1016u);
  EXPECT_EQ(StgIsValidPrivateDevmode(reinterpret_cast<DEVMODEW*>(out.data())), 1);
  // The connection's store, handed out again, is the same.
  std::vector<BYTE> again(1236, 0);
  ASSERT_EQ(Api<decltype(&ZARNDrvGetDevmode)>("ZARNDrvGetDevmode")(handle_, API_DEVMODE_REFRESH, again.data()), 1236);
  EXPECT_EQ(StgIsValidPrivateDevmode(reinterpret_cast<DEVMODEW*>(again.data())), 1);

  std::vector<BYTE> spoolOut(1236, 0);
  auto* s = reinterpret_cast<DEVMODEW*>(spoolOut.data());
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, Name(), s, reinterpret_cast<DEVMODEW*>(in.data()),
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(StgIsValidPrivateDevmode(s), 1);
}

// Lengths given with both their field bits win over a standard paper code: the paper becomes the user
// size, through the API merge and document properties; the conversion keeps them as it converts.
TEST_F(DevmodeRoads, CustomLengthsWinOverAPaperCode) {
  struct Case {
    const char* what;
    SHORT paper;
    DWORD fields;
  };
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  const Case cases[] = {
      {"Letter with lengths and both bits", DMPAPER_LETTER, DM_PAPERSIZE | both},
      {"lengths only", DMPAPER_LETTER, both},
      {"the user size", DMPAPER_USER, DM_PAPERSIZE | both},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<BYTE> in = defaults_;
    auto* d = reinterpret_cast<DEVMODEW*>(in.data());
    d->dmFields = (d->dmFields & ~DWORD(DM_PAPERSIZE | both)) | k.fields;
    d->dmPaperSize = k.paper;
    d->dmPaperLength = 4000;
    d->dmPaperWidth = 3000;
    auto check = [&](const std::vector<BYTE>& bytes, bool userSize) {
      const auto* o = reinterpret_cast<const DEVMODEW*>(bytes.data());
      EXPECT_EQ(o->dmPaperLength, 4000);
      EXPECT_EQ(o->dmPaperWidth, 3000);
      EXPECT_EQ(o->dmFields & both, both);
      if (userSize) {
        EXPECT_EQ(o->dmPaperSize, DMPAPER_USER);
      }
    };
    std::vector<BYTE> out;
    ASSERT_EQ(ApiMerge(d, out), 1236);
    {
      SCOPED_TRACE("API merge");
      check(out, true);
    }
    {
      SCOPED_TRACE("document properties");
      check(DocProps(d), true);
    }
    {
      SCOPED_TRACE("conversion");
      ASSERT_TRUE(Convert(d, out, CDM_CONVERT));
      check(out, false);
    }
  }
}

// Every DEVMODE the driver hands out for a printer names it (its first 31 characters), a caller's DEVMODE
// of another name too: an application's copy of another printer's settings is this printer's once taken.
TEST_F(DevmodeRoads, HandedOutDevmodesNameTheirPrinter) {
  const std::u16string cut = name_.substr(0, 31);
  auto named = [&](const std::vector<BYTE>& bytes) { return DeviceName(reinterpret_cast<const DEVMODEW*>(bytes.data())); };
  EXPECT_EQ(named(defaults_), cut) << "API defaults";
  std::vector<BYTE> out;
  ASSERT_EQ(ApiMerge(reinterpret_cast<const DEVMODEW*>(defaults_.data()), out), 1236);
  EXPECT_EQ(named(out), cut) << "API merge";
  EXPECT_EQ(named(DocProps(nullptr)), cut) << "document properties";
  ASSERT_TRUE(Convert(nullptr, out, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(named(out), cut) << "driver default";
  std::vector<BYTE> info(16384);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
  const DEVMODEW* stored = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(DeviceName(stored), cut) << "the printer's own";

  std::vector<BYTE> mine = defaults_;
  auto* m = reinterpret_cast<DEVMODEW*>(mine.data());
  std::memset(m->dmDeviceName, 0, sizeof m->dmDeviceName);
  std::memcpy(m->dmDeviceName, u"Mine", 8);
  EXPECT_EQ(named(DocProps(m)), cut) << "document properties";
  ASSERT_EQ(ApiMerge(m, out), 1236);
  EXPECT_EQ(named(out), cut) << "API merge";
  ASSERT_TRUE(Convert(m, out, CDM_CONVERT));
  EXPECT_EQ(named(out), cut) << "conversion";
}

// A printer renamed by a program keeps, in the spooler, the DEVMODE stored under its old name. Every road
// that hands out a DEVMODE of its own (the defaults, document properties without a caller's DEVMODE, the
// driver default, the graphics entry) names the printer as it is called now, and every DEVMODE handed out
// agrees with the printer: a disagreement the check finds is collected rather than ending the test.
TEST_F(DevmodeRoads, ARenamedPrintersDevmodesNameItsNewName) {
  const std::string findings = root_.path() + "/devmode-findings.txt";
  setenv(STG_DEVMODE_FINDINGS_VARIABLE, findings.c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv(STG_DEVMODE_FINDINGS_VARIABLE); }
  } unset;
  // The old name set up (its sections and the name the driver recorded) and its DEVMODE stored.
  (void)DocProps(nullptr);
  std::vector<BYTE> info(16384);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  ASSERT_NE(pi->pDevMode, nullptr);
  std::u16string renamed = u"Renamed plotter";
  pi->pPrinterName = renamed.data();
  ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0)) << GetLastError();
  Close();
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(renamed.data(), &printer, &all));
  Open(printer, renamed);
  if (HasFatalFailure()) return;

  auto named = [](const std::vector<BYTE>& bytes) { return DeviceName(reinterpret_cast<const DEVMODEW*>(bytes.data())); };
  EXPECT_EQ(named(defaults_), renamed) << "API defaults";
  std::vector<BYTE> out(1236);
  ASSERT_EQ(Api<decltype(&ZARNDrvGetDevmode)>("ZARNDrvGetDevmode")(handle_, API_DEVMODE_REFRESH, out.data()), 1236);
  EXPECT_EQ(named(out), renamed) << "API current settings";
  EXPECT_EQ(named(DocProps(nullptr)), renamed) << "document properties";
  ASSERT_TRUE(Convert(nullptr, out, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(named(out), renamed) << "driver default";
  ASSERT_TRUE(Convert(reinterpret_cast<const DEVMODEW*>(defaults_.data()), out, CDM_CONVERT));
  EXPECT_EQ(named(out), renamed) << "conversion";
  EXPECT_TRUE(EngineDevice(nullptr, nullptr)) << "graphics entry";
  std::ifstream in(findings);
  const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(found, "");
}

// The default DEVMODE holds the balance macro and the paper the driver answers everywhere else: the
// driver default, the printer's stored DEVMODE and document properties agree on one valid macro and on
// the machine's paper (Letter with its size on this machine of the US country class).
TEST_F(DevmodeRoads, DefaultsHoldAValidBalanceMacroAndTheMachinesPaper) {
  std::vector<BYTE> out;
  ASSERT_TRUE(Convert(nullptr, out, CDM_DRIVER_DEFAULT));
  const BYTE byDefault = out[kBalanceMacroAt];
  std::vector<BYTE> info(16384);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), DWORD(info.size()), &needed));
  const auto* stored = reinterpret_cast<const BYTE*>(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode);
  ASSERT_NE(stored, nullptr);
  const std::vector<BYTE> docProps = DocProps(nullptr);
  const BYTE byDocProps = docProps[kBalanceMacroAt];
  EXPECT_TRUE((byDocProps >= 16 && byDocProps <= 20) || byDocProps == 32) << int(byDocProps);
  EXPECT_EQ(byDefault, byDocProps);
  EXPECT_EQ(stored[kBalanceMacroAt], byDocProps);

  auto paper = [](const BYTE* dm) {
    const auto* d = reinterpret_cast<const DEVMODEW*>(dm);
    return std::tuple<int, int, int>(d->dmPaperSize, d->dmPaperWidth, d->dmPaperLength);
  };
  const auto asked = paper(docProps.data());
  EXPECT_EQ(std::get<0>(asked), DMPAPER_LETTER);
  EXPECT_EQ(paper(out.data()), asked) << "driver default";
  EXPECT_EQ(paper(stored), asked) << "the printer's own";
}

// Every file of the machine root with its bytes.
std::map<std::string, std::string> RootFiles() {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kvp::MachineRoot())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A DEVMODE in the older 188-byte format, as the driver writes it itself, converts back with the
// caller's settings: its private part is read at its own size, so the printer is not set up anew.
TEST_F(DevmodeRoads, AnOlderFormatDevmodeConvertsBackKeepingItsSettings) {
  std::vector<BYTE> old;
  ASSERT_TRUE(Convert(reinterpret_cast<const DEVMODEW*>(defaults_.data()), old, CDM_CONVERT351));
  auto* o = reinterpret_cast<DEVMODEW*>(old.data());
  ASSERT_EQ(o->dmSize, 188);
  o->dmOrientation = DMORIENT_LANDSCAPE;
  o->dmFields |= DM_ORIENTATION;
  // The same conversion of the current format brings the printer's files in line with the driver
  // without setting it up; the older format must leave them exactly so.
  std::vector<BYTE> back;
  ASSERT_TRUE(Convert(reinterpret_cast<const DEVMODEW*>(defaults_.data()), back, CDM_CONVERT));
  const auto before = RootFiles();
  ASSERT_TRUE(Convert(o, back, CDM_CONVERT));
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(back.data())->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(StgGetDmSettingsVersion(reinterpret_cast<DEVMODEW*>(back.data())), StgGetDmSettingsVersion(reinterpret_cast<const DEVMODEW*>(defaults_.data())));
  // No set-up ran: the printer's stored lists, INI files and data are as they were.
  const auto after = RootFiles();
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    ASSERT_NE(it, after.end()) << path;
    EXPECT_EQ(it->second, bytes) << path;
  }
  EXPECT_EQ(after.size(), before.size());
}

// A document chose stamp B, preset PB and quality entry QB of the printer's lists; while it was away
// another program deleted A (or B itself) from each list and added C, which then holds B's old number (A
// deleted: B moved down one). Taken in by each road, the document names B where B is now, or no stamp,
// no preset and no quality entry: never C.
TEST_F(DevmodeRoads, ADocumentsReferencesFollowTheirEntriesOnEveryRoad) {
  using Road = std::function<std::vector<BYTE>(const DEVMODEW* in)>;
  const struct {
    const char* name;
    Road road;
  } roads[] = {
      {"the programming interface's merge",
       [&](const DEVMODEW* in) {
         std::vector<BYTE> out;
         EXPECT_EQ(ApiMerge(in, out), 1236);
         return out;
       }},
      {"document properties without a sheet", [&](const DEVMODEW* in) { return DocProps(in); }},
      {"the document sheet, OK", [&](const DEVMODEW* in) { return DocSheet(in); }},
      {"CDM_CONVERT",
       [&](const DEVMODEW* in) {
         std::vector<BYTE> out;
         EXPECT_TRUE(Convert(in, out, CDM_CONVERT));
         return out;
       }},
  };
  // The common property sheet service, for the sheet's road.
  InstallSheetService();
  StgInitLibraryLocks();
  SETTING_CONTEXT* ctx = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(ctx, nullptr);
  for (const auto& road : roads) {
    for (const char16_t* deleted : {u"A", u"B"}) {
      SCOPED_TRACE(std::string(road.name) + ", " + kvp::ToUtf8(deleted) + " deleted");
      kvtest::DocumentReferences lists(ctx);
      ASSERT_TRUE(lists.EmptyLists());
      std::vector<BYTE> document = lists.ChooseB();
      const kvtest::ListReferences chosen = lists.Read(document.data());
      ASSERT_EQ(chosen, lists.NamingB());
      lists.DeleteAndAdd(deleted);
      const std::vector<BYTE> out = road.road(reinterpret_cast<const DEVMODEW*>(document.data()));
      ASSERT_EQ(out.size(), 1236u);
      EXPECT_EQ(lists.Read(out.data()), lists.NamingB());
    }
  }
  StgReleaseContext(ctx, STG_RELEASE_FREE);
}

}  // namespace
