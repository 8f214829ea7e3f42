// The printer interface library as the spooler meets it: installed by set-up, loaded by the name the
// printer's driver registration gives, its twelve exports called, and reached through the spooler's
// own calls. Nothing of the library is linked into this program.
#include <gtest/gtest.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/printdc.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/security.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "ui_exports.h"

namespace {

const char* const kExports[] = {"DrvDocumentPropertySheets", "DrvDevicePropertySheets", "DrvDocumentProperties",
                                "DrvAdvancedDocumentProperties", "PrinterProperties", "DrvConvertDevMode",
                                "DrvDeviceCapabilities", "DevQueryPrintEx", "DrvDocumentEvent", "DrvPrinterEvent",
                                "DrvUpgradePrinter", "DllMain"};

class UiModule : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = kvtest::InstallModelPrinter(name_, kvsetup::kDeliverables | kvsetup::kModelFiles);
    ASSERT_NE(printer_, nullptr);
    // The interface library by the name of the driver's registration, as the spooler finds it.
    std::vector<BYTE> buf(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, buf.data(), (DWORD)buf.size(), &needed));
    config_ = reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pConfigFile;
    module_ = LoadLibraryW(config_.c_str());
    ASSERT_NE(module_, nullptr) << kvp::ToUtf8(config_) << " error " << GetLastError();
  }
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
    if (printer_) ClosePrinter(printer_);
  }
  template <typename F>
  F Entry(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }

  kvtest::TempRoot root_;
  std::u16string name_ = u"Spooler plotter";
  std::u16string config_;
  HANDLE printer_ = nullptr;
  HMODULE module_ = nullptr;
};

TEST_F(UiModule, ExportsExactlyItsTwelveEntryPoints) {
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  for (const char* name : {"UiMergeCallerDevmode", "UiDocumentProperties", "StgCreateContextEx", "UiFrameOpen",
                           "StgSetCallSrcTo0", "JcReadItems", "CfgSelectFreeSizeSlotSrc"})
    EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

// Each export either works or refuses as the platform does for what it does not serve: the failure
// value of its contract with ERROR_NOT_SUPPORTED, nothing of the caller's touched.
TEST_F(UiModule, EveryExportAnswersCleanly) {
  std::u16string name = name_;
  std::vector<BYTE> out(2048, 0xCC);
  const std::vector<BYTE> untouched = out;
  DEVMODEW* dmOut = reinterpret_cast<DEVMODEW*>(out.data());
  auto expectRefused = [&](const char* what, DWORD error = ERROR_NOT_SUPPORTED) {
    SCOPED_TRACE(what);
    EXPECT_EQ(GetLastError(), error);
    EXPECT_EQ(out, untouched);
  };
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  SetLastError(0);
  // The sheet workers without a property header, and the entries that start a sheet on a machine without
  // the common property sheet service.
  EXPECT_EQ(Entry<decltype(&DrvDocumentPropertySheets)>("DrvDocumentPropertySheets")(&info, 0), -1);
  expectRefused("document sheets", ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Entry<decltype(&DrvDevicePropertySheets)>("DrvDevicePropertySheets")(nullptr, 0), -1);
  expectRefused("device sheets", ERROR_INVALID_PARAMETER);
  // The document settings are handed out (DM_COPY): the driver's DEVMODE, within its own size.
  EXPECT_EQ(Entry<decltype(&DrvDocumentProperties)>("DrvDocumentProperties")(nullptr, printer_, name.data(), dmOut,
                                                                              nullptr, 2),
            1);
  EXPECT_EQ(size_t(dmOut->dmSize) + dmOut->dmDriverExtra, size_t(1236));
  for (size_t i = 1236; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << i;
  out = untouched;
  // The advanced settings answer 1 or 0: 0 while the sheet cannot run.
  EXPECT_EQ(Entry<decltype(&DrvAdvancedDocumentProperties)>("DrvAdvancedDocumentProperties")(
                nullptr, printer_, name.data(), dmOut, nullptr),
            0);
  expectRefused("advanced document properties", ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(Entry<decltype(&PrinterProperties)>("PrinterProperties")(nullptr, printer_));
  expectRefused("printer properties", ERROR_MOD_NOT_FOUND);
  LONG size = 2048;
  EXPECT_FALSE(Entry<decltype(&DrvConvertDevMode)>("DrvConvertDevMode")(name.data(), nullptr, dmOut, &size, 1));
  EXPECT_EQ(size, 2048);
  // The set-up exports are built: bad input is refused as their contract says, nothing of the caller's touched.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Capability index 0 names nothing: -1 with the output untouched; DC_COPIES answers the model's maximum.
  EXPECT_EQ(Entry<decltype(&DrvDeviceCapabilities)>("DrvDeviceCapabilities")(printer_, name.data(), 0, out.data(),
                                                                              nullptr),
            UI_GDI_ERROR);
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(Entry<decltype(&DrvDeviceCapabilities)>("DrvDeviceCapabilities")(printer_, name.data(), DC_COPIES,
                                                                              nullptr, nullptr),
            999u);
  DEVQUERYPRINT_INFO q{};
  q.cbSize = sizeof(q);
  q.hPrinter = printer_;
  // A job without a DEVMODE prints; a null query holds the job.
  EXPECT_TRUE(Entry<decltype(&DevQueryPrintEx)>("DevQueryPrintEx")(&q));
  EXPECT_FALSE(Entry<decltype(&DevQueryPrintEx)>("DevQueryPrintEx")(nullptr));
  EXPECT_EQ(Entry<decltype(&DrvDocumentEvent)>("DrvDocumentEvent")(printer_, nullptr, 1, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
  EXPECT_EQ(Entry<decltype(&DrvDocumentEvent)>("DrvDocumentEvent")(printer_, nullptr, 8, 0, nullptr, 0, nullptr),
            UI_DOCUMENTEVENT_UNSUPPORTED);
  EXPECT_TRUE(Entry<decltype(&DrvPrinterEvent)>("DrvPrinterEvent")(name.data(), 99, 0, 0));  // unknown event
  SetLastError(0);
  EXPECT_FALSE(Entry<decltype(&DrvUpgradePrinter)>("DrvUpgradePrinter")(1, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // DllMain is an ordinary export here: a host may run it, and both reasons answer TRUE.
  auto dllMain = Entry<decltype(&DllMain)>("DllMain");
  EXPECT_TRUE(dllMain(module_, 1, nullptr));
  EXPECT_TRUE(dllMain(module_, 0, nullptr));
}

TEST_F(UiModule, TheSpoolerRoutesDocumentPropertiesToTheLibrary) {
  std::vector<BYTE> out(2048, 0xCC);
  SetLastError(0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr, 2), 1);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra, 1236 - reinterpret_cast<DEVMODEW*>(out.data())->dmSize);
  // By device name alone, the spooler opens the printer itself.
  std::u16string name = name_;
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0), 1236);
}

TEST_F(UiModule, TheSpoolerRoutesCapabilitiesAndPrinterPropertiesToTheLibrary) {
  kvp::ClearDriverCallLog();
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_COPIES, nullptr, nullptr), 999u);
  EXPECT_EQ(DeviceCapabilitiesW(u"No such printer", nullptr, DC_COPIES, nullptr, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
  // The platform's PrinterProperties hands the call to the driver's export of the same name: the driver's
  // answer (no sheet on a machine without the common property sheet service) and the call in the log.
  SetLastError(0);
  EXPECT_FALSE(PrinterProperties(nullptr, printer_));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  std::vector<BYTE> out(2048, 0);
  AdvancedDocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr);
  std::vector<std::string> calls;
  for (const kvp::DriverCallRecord& r : kvp::DriverCallLog()) calls.push_back(r.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"DrvDeviceCapabilities", "PrinterProperties",
                                             "DrvAdvancedDocumentProperties"}));
  EXPECT_EQ(kvp::DriverCallLog()[0].answer, "999");
}

// Counts, per file, the replacements (a rename onto its name) and the writes (a close after writing) made
// in the watched folders since the last Take().
class FileWrites {
 public:
  FileWrites() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileWrites() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watch(const std::string& dir) {
    int wd = inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    if (wd < 0) return false;
    dirs_[wd] = dir;
    return true;
  }
  std::map<std::string, int> Take() {
    std::map<std::string, int> counts;
    alignas(inotify_event) char buf[16384];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        if (e->len) ++counts[dirs_[e->wd] + "/" + e->name];
        at += sizeof(inotify_event) + e->len;
      }
    return counts;
  }

 private:
  int fd_;
  std::map<int, std::string> dirs_;
};

// A conversion brings the printer's stored settings in line with the driver: whatever it changes, the
// printer's record, each of the driver's INI files and each settings file are written at most once per
// call, each write one durable replacement, for a DEVMODE of the older format, for a current one and for
// the public part alone (which sets the printer up again). The first conversion after a set-up adds the
// user-code entries of "kvuserdef.ini" to the printer's section.
TEST_F(UiModule, AConversionWritesThePrintersFileAndEachIniAtMostOnce) {
  auto convert = Entry<decltype(&DrvConvertDevMode)>("DrvConvertDevMode");
  std::u16string name = name_;
  std::vector<BYTE> current(1236, 0), older(1204, 0);
  LONG size = LONG(current.size());
  ASSERT_TRUE(convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(current.data()), &size, CDM_DRIVER_DEFAULT));
  size = LONG(older.size());
  ASSERT_TRUE(convert(name.data(), reinterpret_cast<DEVMODEW*>(current.data()), reinterpret_cast<DEVMODEW*>(older.data()),
                      &size, CDM_CONVERT351));
  FileWrites writes;
  ASSERT_TRUE(writes.Watch(kvp::MachineRoot() + "/spool/printers"));
  int iniFolders = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kvp::MachineRoot()))
    if (e.is_directory() && strcasecmp(e.path().filename().c_str(), "_zarn") == 0 && writes.Watch(e.path().string()))
      ++iniFolders;
  ASSERT_GT(iniFolders, 0) << "the driver's INI folder";
  std::vector<BYTE> publicOnly(current.begin(), current.begin() + 220);
  reinterpret_cast<DEVMODEW*>(publicOnly.data())->dmDriverExtra = 0;
  struct Case {
    const char* what;
    const std::vector<BYTE>& in;
  } cases[] = {{"older format", older},     {"current format", current},        {"older format again", older},
               {"public part", publicOnly}, {"public part again", publicOnly}};
  int stored = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<BYTE> out(1236, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = 1016;
    size = LONG(out.size());
    writes.Take();
    ASSERT_TRUE(convert(name.data(), reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(k.in.data())), dm, &size, CDM_CONVERT));
    const std::map<std::string, int> counts = writes.Take();
    for (const auto& [file, n] : counts) {
      // A structured binding is named through a reference of its own, which every compiler lets a lambda take.
      const std::string& named = file;
      auto endsWith = [&named](const char* ext) {
        return named.size() > 4 && strcasecmp(named.c_str() + named.size() - 4, ext) == 0;
      };
      if (endsWith(".ini") || endsWith(".rsr") || file.ends_with(".prn")) {
        EXPECT_LE(n, 1) << file;
        stored += n;
      }
    }
  }
  EXPECT_GT(stored, 0) << "the re-synchronisation ran and stored settings";
}

// A conversion of the public part alone sets the printer up again: a change another program makes
// between two conversions (here the model INI's key that a set-up copies into the printer's section,
// edited in place on disk) is brought in by the next one.
TEST_F(UiModule, AConversionSeesAnotherWritersChangeSinceTheLastSetUp) {
  auto convert = Entry<decltype(&DrvConvertDevMode)>("DrvConvertDevMode");
  std::u16string name = name_;
  std::vector<BYTE> current(1236, 0);
  LONG size = LONG(current.size());
  ASSERT_TRUE(convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(current.data()), &size, CDM_DRIVER_DEFAULT));
  std::vector<BYTE> publicOnly(current.begin(), current.begin() + 220);
  reinterpret_cast<DEVMODEW*>(publicOnly.data())->dmDriverExtra = 0;
  auto convertPublic = [&] {
    std::vector<BYTE> out(1236, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = 1016;
    LONG n = LONG(out.size());
    return convert(name.data(), reinterpret_cast<DEVMODEW*>(publicOnly.data()), dm, &n, CDM_CONVERT);
  };
  namespace fs = std::filesystem;
  std::string modelIni;
  for (const auto& e : fs::recursive_directory_iterator(kvp::MachineRoot()))
    if (e.is_regular_file() && strcasecmp(e.path().filename().c_str(), "kvdrvmod.ini") == 0) modelIni = e.path();
  ASSERT_FALSE(modelIni.empty());
  // Whether an INI of the printer's (not the model's) holds the key's new value in the printer's section.
  auto printerHasNewValue = [&] {
    for (const auto& e : fs::recursive_directory_iterator(kvp::MachineRoot())) {
      const std::string host = e.path().string();
      if (!e.is_regular_file() || host == modelIni || strcasecmp(e.path().extension().c_str(), ".ini") != 0) continue;
      std::string rel = host.substr(kvp::MachineRoot().size() + 1);
      if (rel.size() < 2 || rel[0] != 'c' || rel[1] != '/') continue;
      std::string machine = "C:" + rel.substr(1);
      for (char& c : machine)
        if (c == '/') c = '\\';
      WCHAR v[64] = {};
      GetPrivateProfileStringW(name_.c_str(), u"APIAPLName", u"", v, 64, kvp::FromUtf8(machine).c_str());
      if (std::u16string_view(v) == u"Plotter tools") return true;
    }
    return false;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(convertPublic());
  ASSERT_FALSE(printerHasNewValue());
  {
    std::ifstream in(modelIni, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find("APIAPLName=");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 11, "Plotter tools");
    std::ofstream(modelIni, std::ios::binary | std::ios::trunc) << text;
  }
  ASSERT_TRUE(convertPublic());
  EXPECT_TRUE(printerHasNewValue());
}

// A host file edited in place, as another program edits it: the same file, the same size, and its write
// time put back, so that nothing of the file's stamp tells the edit (with the platform's times kept as a
// coarse volume keeps them). `edit` changes the text and keeps its length.
template <class Edit>
void EditInPlace(const std::string& host, Edit edit) {
  struct stat before {};
  ASSERT_EQ(stat(host.c_str(), &before), 0) << host;
  std::string text;
  {
    std::ifstream in(host, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t size = text.size();
  edit(text);
  ASSERT_EQ(text.size(), size) << host;
  {
    std::fstream out(host, std::ios::binary | std::ios::in | std::ios::out);
    out.write(text.data(), std::streamsize(text.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// Every file and folder of the machine root dated some seconds back, as files long in place are.
void DateRootBack() {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 10;
  times[1] = times[0];
  for (const auto& e : std::filesystem::recursive_directory_iterator(kvp::MachineRoot()))
    utimensat(AT_FDCWD, e.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A conversion of the older format (the settings of the current version), and one of the public part
// alone (a set-up again), each bring the printer's files in line with the driver on every call, whatever
// the files' times say: on a volume that keeps times in whole seconds, an edit of the printer's INI, of
// the system profile or of the data folder that keeps the size and the write time of what it changed is
// followed by the next conversion. Each conversion gives every file of the data folder its owner, one
// added a moment before too.
TEST_F(UiModule, EachConversionFollowsAnEditThatKeepsTheFilesTimes) {
  auto convert = Entry<decltype(&DrvConvertDevMode)>("DrvConvertDevMode");
  std::u16string name = name_;
  std::vector<BYTE> current(1236, 0), older(1204, 0);
  LONG size = LONG(current.size());
  ASSERT_TRUE(convert(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(current.data()), &size, CDM_DRIVER_DEFAULT));
  size = LONG(older.size());
  ASSERT_TRUE(convert(name.data(), reinterpret_cast<DEVMODEW*>(current.data()), reinterpret_cast<DEVMODEW*>(older.data()),
                      &size, CDM_CONVERT351));
  std::vector<BYTE> publicOnly(current.begin(), current.begin() + 220);
  reinterpret_cast<DEVMODEW*>(publicOnly.data())->dmDriverExtra = 0;
  auto convertFrom = [&](std::vector<BYTE>& in) {
    std::vector<BYTE> out(1236, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = 1016;
    LONG n = LONG(out.size());
    return convert(name.data(), reinterpret_cast<DEVMODEW*>(in.data()), dm, &n, CDM_CONVERT);
  };
  std::string dataFolder;
  for (const auto& e : std::filesystem::recursive_directory_iterator(kvp::MachineRoot()))
    if (e.is_directory() && strcasecmp(e.path().filename().c_str(), "_zarn") == 0) dataFolder = e.path();
  ASSERT_FALSE(dataFolder.empty());
  const std::string printerIni = dataFolder + "/kvdrvset.ini", machineIni = kvp::MachineRoot() + "/machine.ini";
  const std::u16string printerIniPath = u"C:\\_zarn\\kvdrvset.ini";
  auto printerKey = [&] {
    WCHAR v[16] = {};
    GetPrivateProfileStringW(name_.c_str(), u"APIUseFlag", u"?", v, 16, printerIniPath.c_str());
    return std::u16string(v);
  };
  // The owner records of the data folder's file `file` since the log was cleared, and their results.
  auto owners = [](std::u16string_view file) {
    std::vector<DWORD> results;
    for (const kvp::test::FileSecurityRecord& r : kvp::test::FileSecurityLog())
      if ((r.info & OWNER_SECURITY_INFORMATION) && r.path.size() >= file.size() &&
          r.path.compare(r.path.size() - file.size(), file.size(), file) == 0)
        results.push_back(r.result);
    return results;
  };
  auto setSwitch = [&](const char* from, const char* to) {
    EditInPlace(machineIni, [&](std::string& text) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, std::strlen(from), to);
    });
  };
  ASSERT_EQ(printerKey(), u"0");
  struct CoarseTimes {
    CoarseTimes() { kvp::test::CoarseFileTimes(true); }
    ~CoarseTimes() { kvp::test::CoarseFileTimes(false); }
  } coarse;
  struct Road {
    const char* what;
    std::vector<BYTE>& in;
    bool setUp;
  } roads[] = {{"older format", older, false}, {"public part", publicOnly, true}};
  int added = 0;
  for (Road& road : roads) {
    SCOPED_TRACE(road.what);
    // Conversions on files they have brought in line, then the files dated back: whatever a run could
    // keep of them has long been in place.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(convertFrom(road.in));
    DateRootBack();
    ASSERT_TRUE(convertFrom(road.in));
    if (road.setUp) {
      SCOPED_TRACE("the printer's INI");
      // The set-up gives the printer's section the key the driver keeps there.
      EditInPlace(printerIni, [](std::string& text) {
        size_t at = text.find("APIUseFlag=0");
        ASSERT_NE(at, std::string::npos);
        text[at + 11] = '1';
      });
      ASSERT_EQ(printerKey(), u"1");
      ASSERT_TRUE(convertFrom(road.in));
      EXPECT_EQ(printerKey(), u"0");
    }
    {
      SCOPED_TRACE("the data folder");
      const std::string file = "added" + std::to_string(++added) + ".ini";
      struct stat folder {};
      ASSERT_EQ(stat(dataFolder.c_str(), &folder), 0);
      std::ofstream(dataFolder + "/" + file) << "[added]\n";
      const timespec times[2] = {folder.st_atim, folder.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, dataFolder.c_str(), times, 0), 0);
      kvp::test::ClearFileSecurityLog();
      ASSERT_TRUE(convertFrom(road.in));
      EXPECT_EQ(owners(u"\\" + std::u16string(file.begin(), file.end())), std::vector<DWORD>{ERROR_SUCCESS});
    }
    {
      SCOPED_TRACE("the system profile");
      // No longer an administrator: the printer's settings cannot be brought in line.
      setSwitch("Administrator=1", "Administrator=0");
      SetLastError(ERROR_SUCCESS);
      EXPECT_FALSE(convertFrom(road.in));
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
      setSwitch("Administrator=0", "Administrator=1");
      EXPECT_TRUE(convertFrom(road.in));
    }
  }
}

// The lists the library keeps for a printer are given back when it unloads: asked, then the library
// dropped, the process's leak check at its end finds nothing of them.
TEST_F(UiModule, KeptAnswersGoWithTheLibrary) {
  DWORD n = DeviceCapabilitiesW(name_.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr);
  ASSERT_NE(n, 0xFFFFFFFFu);
  ASSERT_GT(n, 0u);
  std::vector<WCHAR> names(size_t(n) * 64);
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr), n);
  EXPECT_EQ(DeviceCapabilitiesW(name_.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr), n);
  ASSERT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  ClosePrinter(printer_);
  printer_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(config_.c_str()), nullptr);
}

TEST_F(UiModule, TheLibraryStaysLoadedWhileAPrinterHandleIsOpen) {
  // Drop this test's own reference: only the spooler's hold keeps the library between calls.
  ASSERT_TRUE(FreeLibrary(module_));
  module_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(config_.c_str()), nullptr);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0), 1236);
  EXPECT_NE(GetModuleHandleW(config_.c_str()), nullptr);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0), 1236);
  ClosePrinter(printer_);
  printer_ = nullptr;
  EXPECT_EQ(GetModuleHandleW(config_.c_str()), nullptr);
}

TEST_F(UiModule, CallsFromSeveralThreadsAtOnce) {
  auto docProps = Entry<decltype(&DrvDocumentProperties)>("DrvDocumentProperties");
  auto caps = Entry<decltype(&DrvDeviceCapabilities)>("DrvDeviceCapabilities");
  auto query = Entry<decltype(&DevQueryPrintEx)>("DevQueryPrintEx");
  std::vector<BYTE> job(1236, 0);
  ASSERT_EQ(docProps(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(job.data()), nullptr, DM_COPY), 1);
  std::vector<std::thread> threads;
  std::vector<int> clean(9, 0);
  for (int t = 0; t < 9; ++t) {
    threads.emplace_back([&, t] {
      std::u16string name = name_;
      for (int i = 0; i < 20; ++i) {
        if (t % 3 == 2) {
          // Each thread asks whether a job with its own copy of the document settings may print.
          std::vector<BYTE> mine = job;
          WCHAR reason[128] = {};
          DEVQUERYPRINT_INFO q{};
          q.cbSize = sizeof(q);
          q.hPrinter = printer_;
          q.pDevMode = reinterpret_cast<DEVMODEW*>(mine.data());
          q.pszErrorStr = reason;
          q.cchErrorStr = 128;
          if (query(&q)) ++clean[t];
        } else if (t % 3) {
          // Each thread gets the document settings of its own context.
          std::vector<BYTE> out(1236, 0);
          if (docProps(nullptr, printer_, name.data(), nullptr, nullptr, 0) == 1236 &&
              docProps(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, DM_COPY) == 1 &&
              reinterpret_cast<DEVMODEW*>(out.data())->dmSize != 0)
            ++clean[t];
        } else {
          // Each thread opens its own capability context.
          DWORD n = caps(printer_, name.data(), DC_PAPERS, nullptr, nullptr);
          if (n != UI_GDI_ERROR && n > 0) ++clean[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 9; ++t) EXPECT_EQ(clean[t], 20) << t;
}

// The calls of a printer device context into the two libraries, as "call detail".
std::vector<std::string> DocumentCalls() {
  std::vector<std::string> out;
  for (const kvp::DriverCallRecord& r : kvp::DriverCallLog())
    if (r.call == "DrvDocumentEvent" || r.call == "DrvEscape" || r.call == "DevQueryPrintEx" || r.call == "DrvStartDoc")
      out.push_back(r.call + " " + r.arguments.substr(0, r.arguments.find(' ', r.call == "DrvEscape" ? 19 : 0)));
  return out;
}

// One document of one page through a printer device context; the job's id.
int PrintOnePage(const std::u16string& printer) {
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, nullptr);
  EXPECT_NE(dc, nullptr) << GetLastError();
  if (!dc) return 0;
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = u"one page";
  int job = StartDocW(dc, &info);
  if (job > 0) {
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
  }
  EXPECT_TRUE(DeleteDC(dc));
  return job;
}

// A printer with the whole driver set, the spooler's output library among it, as set-up installs it.
class UiPrinterDc : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = kvtest::InstallModelPrinter(name_, kvsetup::kAllFiles);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  kvtest::TempRoot root_;
  std::u16string name_ = u"Application plotter";
  HANDLE printer_ = nullptr;
};

TEST_F(UiPrinterDc, SendsTheDocumentEventsInOrder) {
  kvp::ClearDriverCallLog();
  int job = PrintOnePage(name_);
  ASSERT_GT(job, 0) << GetLastError();
  const std::vector<std::string> expected = {
      "DrvDocumentEvent DOCUMENTEVENT_CREATEDCPRE",  "DrvDocumentEvent DOCUMENTEVENT_CREATEDCPOST",
      "DrvEscape escape=122 in=2104 bytes",           "DrvDocumentEvent DOCUMENTEVENT_STARTDOC",
      "DrvStartDoc job=" + std::to_string(job),       "DrvDocumentEvent DOCUMENTEVENT_STARTDOCPOST",
      "DrvDocumentEvent DOCUMENTEVENT_STARTPAGE",     "DrvDocumentEvent DOCUMENTEVENT_ENDPAGE",
      "DrvDocumentEvent DOCUMENTEVENT_ENDDOC",        "DrvDocumentEvent DOCUMENTEVENT_ENDDOCPOST",
      "DrvDocumentEvent DOCUMENTEVENT_DELETEDC"};
  EXPECT_EQ(DocumentCalls(), expected);
  // The escape went to the graphics library from inside the start of the document.
  bool fromStartDoc = false;
  for (const kvp::DriverCallRecord& r : kvp::DriverCallLog())
    fromStartDoc |= r.call == "DrvEscape" && r.arguments.find("during DOCUMENTEVENT_STARTDOC)") != std::string::npos;
  EXPECT_TRUE(fromStartDoc);
  // The job carries the document settings the context printed with, and is done.
  std::vector<BYTE> buf(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetJobW(printer_, DWORD(job), 2, buf.data(), DWORD(buf.size()), &needed));
  auto* info = reinterpret_cast<JOB_INFO_2W*>(buf.data());
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmSize + info->pDevMode->dmDriverExtra, 1236);
  EXPECT_EQ(info->Status, DWORD(JOB_STATUS_PRINTED));
}

TEST_F(UiPrinterDc, TheJobQueryRunsBeforeAJobOfAPrinterThatAsksForIt) {
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, buf.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Attributes |= PRINTER_ATTRIBUTE_ENABLE_DEVQ;
  ASSERT_TRUE(SetPrinterW(printer_, 2, buf.data(), 0)) << GetLastError();
  kvp::ClearDriverCallLog();
  ASSERT_GT(PrintOnePage(name_), 0) << GetLastError();
  std::vector<std::string> calls = DocumentCalls();
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  };
  // After the interface library saw the document start and before the graphics library starts it.
  EXPECT_GT(at("DevQueryPrintEx"), at("DrvDocumentEvent DOCUMENTEVENT_STARTDOC"));
  EXPECT_LT(at("DevQueryPrintEx"), at("DrvStartDoc"));
  EXPECT_GE(at("DevQueryPrintEx"), 0);
}

// A driver whose job query refuses the job: the document does not start, nothing reaches the graphics
// library, and the job stays in the queue held, with the driver's reason for the user.
TEST_F(UiPrinterDc, AJobTheJobQueryRefusesIsHeldWithTheDriversReason) {
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 2, buf.data(), needed, &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  pi->Attributes |= PRINTER_ATTRIBUTE_ENABLE_DEVQ;
  ASSERT_TRUE(SetPrinterW(printer_, 2, buf.data(), 0)) << GetLastError();
  // The same driver, with an interface library that holds every job.
  needed = 0;
  GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> drv(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, drv.data(), needed, &needed));
  auto* di = reinterpret_cast<DRIVER_INFO_2W*>(drv.data());
  std::error_code ec;
  std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/kvspl_testui.so",
                             root_.path() + "/c/Windows/System32/spool/drivers/x64/3/kvspl_testui.so", ec);
  ASSERT_FALSE(ec) << ec.message();
  std::u16string holding = u"kvspl_testui.so";
  di->pConfigFile = holding.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, drv.data())) << GetLastError();

  kvp::ClearDriverCallLog();
  HDC dc = CreateDCW(u"WINSPOOL", name_.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = u"held";
  SetLastError(0);
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  DWORD jobId = kvp::PrinterDcJobId(dc);
  EXPECT_TRUE(DeleteDC(dc));
  bool asked = false, started = false;
  for (const kvp::DriverCallRecord& r : kvp::DriverCallLog()) {
    asked |= r.call == "DevQueryPrintEx" && r.answer.rfind("0 \"Held:", 0) == 0;
    started |= r.call == "DrvStartDoc";
  }
  EXPECT_TRUE(asked);
  EXPECT_FALSE(started);

  ASSERT_NE(jobId, 0u);
  std::vector<BYTE> jobBuf(8192);
  ASSERT_TRUE(GetJobW(printer_, jobId, 2, jobBuf.data(), DWORD(jobBuf.size()), &needed)) << GetLastError();
  const auto* job = reinterpret_cast<const JOB_INFO_2W*>(jobBuf.data());
  EXPECT_TRUE(job->Status & JOB_STATUS_BLOCKED_DEVQ);
  ASSERT_NE(job->pStatus, nullptr);
  EXPECT_EQ(std::u16string(job->pStatus), u"Held: the roll loaded is narrower than the page");
}

TEST_F(UiPrinterDc, EscapesNeedAPrinterDeviceContext) {
  char in[4] = {};
  SetLastError(0);
  EXPECT_EQ(ExtEscape(nullptr, 122, 4, in, 0, nullptr), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  HDC ic = CreateICW(nullptr, name_.c_str(), nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  DOCINFOW info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);  // an information context prints nothing
  EXPECT_EQ(ExtEscape(ic, 122, -1, in, 0, nullptr), -1);
  EXPECT_TRUE(DeleteDC(ic));
  EXPECT_FALSE(DeleteDC(ic));
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No such printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
