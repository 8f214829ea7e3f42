// A released context is taken again only while everything its making read stands: after an outside
// change of any of it (the driver INI, the registry's data folder, the system profile, the spooler's
// records, the model INI), made between two creations or while the first was being made, the next
// creation gives what a fresh build gives; and with nothing changed, it gives the released context itself.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/device_settings.h"
#include "config/paths.h"
#include "kvplat/kept.h"
#include "kvplat/registry.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"Kept plotter";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
// A creator that begins a document of its own: a context taken again starts from the printer's settings.
constexpr WORD kNewDocument = STG_CF_CACHE_OK | STG_CF_NEW_DOCUMENT;

std::string Host(std::u16string_view machinePath) {
  std::string host;
  EXPECT_EQ(kvp::MapPath(machinePath, host), (DWORD)ERROR_SUCCESS);
  return host;
}

std::string ReadAll(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Another program's edit of a file: `from` replaced by `to` in place, the file's write time put back as it
// was (with `to` as long as `from`, its size stays too).
void EditByHand(const std::string& host, const std::string& from, const std::string& to) {
  std::string text = ReadAll(host);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << host;
  text.replace(at, from.size(), to);
  const fs::file_time_type time = fs::last_write_time(host);
  {
    std::fstream out(host, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(0);
    out.write(text.data(), std::streamsize(text.size()));
  }
  fs::resize_file(host, text.size());
  fs::last_write_time(host, time);
}

// What the creator of a context sees of it: its whole store (the DEVMODE with its private part, the device
// and work blocks) and the paths it reads its settings from.
struct Seen {
  std::vector<BYTE> store;
  std::u16string ini;
  bool operator==(const Seen&) const = default;
};

Seen SeenIn(SETTING_CONTEXT* c) {
  Seen s;
  if (!c || !c->store) return s;
  s.store.assign(c->store->bytes, c->store->bytes + sizeof(SETTING_STORE));
  const WCHAR* ini = CfgGetIniPath(c);
  s.ini = ini ? ini : u"";
  return s;
}

// Where two views differ, for the failure's words.
std::string Differences(const Seen& a, const Seen& b) {
  std::string out;
  if (a.ini != b.ini) out += "INI " + kvp::ToUtf8(a.ini) + " / " + kvp::ToUtf8(b.ini) + "; ";
  if (a.store.size() != b.store.size()) return out + "one has no store";
  for (size_t i = 0; i < a.store.size() && out.size() < 300; ++i)
    if (a.store[i] != b.store[i]) out += "store byte " + std::to_string(i) + " ";
  return out;
}

// A machine of its own for each case: the model's printer as set-up leaves it, its driver INI in the data
// folder, and an older system (5.1 workstation), on which the system profile's terminal-server switch
// answers the driver's terminal-server question.
class KeptContext : public ::testing::Test {
 public:
  void SetUp() override {
    StgInitLibraryLocks();
    root_ = std::make_unique<kvtest::TempRoot>();
    EditByHand(MachineIni(), "OSMajor=10\nOSMinor=0", "OSMajor=5\nOSMinor=1");
    printer_ = kvtest::InstallModelPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    // The printer's section of the driver INI in the data folder, as printer set-up writes it.
    const std::string set = ReadAll(Host(std::u16string(kDriverFolder) + u"kvdrvset.ini"));
    WriteDataIni(u"C:\\_zarn\\kvdrvset.ini", set);
    WriteDataIni(u"C:\\Other\\kvdrvset.ini", set);
    // The printer's first context writes its first settings and compiles the driver data: a making that
    // changed something is not kept.
    Fresh();
  }
  void TearDown() override {
    kvp::test::SetRecordedReadHook(nullptr, nullptr);
    StgPurgeContextCache(1);
    StgResetPlatformQueryCaches();
    if (printer_) ClosePrinter(printer_);
    root_.reset();
    StgFreeLibraryLocks();
  }
  void WriteDataIni(std::u16string_view path, const std::string& set) {
    ASSERT_FALSE(kvtest::WriteMachineFile(path, set + "\r\n[Kept plotter]\r\nChapterMax=3\r\nChapterTrayMax=5\r\n").empty());
  }
  std::string MachineIni() const { return root_->path() + "/machine.ini"; }
  // The printer's default DEVMODE becomes the printer's settings with one value changed.
  void SetDefaultDevmode(WORD id, DWORD value) {
    SETTING_CONTEXT* c = StgCreateContextEx(printer_, printer_, nullptr, 3, STG_KIND_UI, 0, nullptr);
    ASSERT_NE(c, nullptr);
    StgSetValue(c, id, value);
    std::vector<BYTE> dm(c->store->bytes, c->store->bytes + STG_DEVMODE_SIZE);
    StgReleaseContext(c, STG_RELEASE_FREE);
    auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
    ASSERT_NE(info, nullptr);
    info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    EXPECT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info), 0));
    StgFree(info);
  }
  SETTING_CONTEXT* Create(WORD flags = 0) {
    return StgCreateContextEx(printer_, printer_, nullptr, flags, STG_KIND_UI, 0, nullptr);
  }
  Seen Fresh() {
    StgPurgeContextCache(1);
    SETTING_CONTEXT* c = Create();
    EXPECT_NE(c, nullptr);
    Seen s = SeenIn(c);
    StgReleaseContext(c, STG_RELEASE_FREE);
    return s;
  }

  std::unique_ptr<kvtest::TempRoot> root_;
  HANDLE printer_ = nullptr;
};

// With nothing changed the released context itself is given again, carrying what its creator left in it.
TEST_F(KeptContext, NothingChangedGivesTheReleasedContext) {
  SETTING_CONTEXT* a = Create();
  ASSERT_NE(a, nullptr);
  const Seen made = SeenIn(a);
  StgFreeContext(a);
  SETTING_CONTEXT* b = Create();
  EXPECT_EQ(b, a);
  EXPECT_TRUE(SeenIn(b) == made);
  StgFreeContext(b);
  // And it gives what a fresh build gives.
  EXPECT_TRUE(Fresh() == made);
}

// An outside change made after a context was released: the next creation gives what a fresh build gives,
// and the change shows in it (else the case would hold without any kept context standing on it).
struct Change {
  const char* what;
  std::function<void(KeptContext&)> make;
};

TEST_F(KeptContext, AnOutsideChangeBetweenTwoCreationsIsReadByTheSecond) {
  const Change changes[] = {
      {"driver INI value edited, size and time kept",
       [](KeptContext& t) { EditByHand(Host(u"C:\\_zarn\\kvdrvset.ini"), "ChapterMax=3", "ChapterMax=4"); }},
      {"registry's data folder changed",
       [](KeptContext& t) {
         HKEY key = nullptr;
         ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &key, nullptr),
                   ERROR_SUCCESS);
         const std::u16string folder = u"C:\\Other";
         ASSERT_EQ(RegSetValueExW(key, u"_ZARNDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                  DWORD((folder.size() + 1) * sizeof(WCHAR))),
                   ERROR_SUCCESS);
         RegCloseKey(key);
         EditByHand(Host(u"C:\\Other\\kvdrvset.ini"), "ChapterMax=3", "ChapterMax=6");
       }},
      {"system profile's code page", [](KeptContext& t) { EditByHand(t.MachineIni(), "ACP=1252", "ACP=932"); }},
      {"system profile's terminal-server switch", [](KeptContext& t) { EditByHand(t.MachineIni(), "TerminalServer=0", "TerminalServer=1"); }},
      {"system profile's version", [](KeptContext& t) { EditByHand(t.MachineIni(), "OSMajor=5", "OSMajor=4"); }},
      {"model INI edited", [](KeptContext& t) {
         EditByHand(Host(std::u16string(kDriverFolder) + u"kvdrvmod.ini"), "DriverID=104", "DriverID=105");
       }},
      {"spooler's printer record", [](KeptContext& t) { t.SetDefaultDevmode(QDV_rdmScaleType, 2); }},
  };
  for (const Change& c : changes) {
    for (WORD flags : {WORD(0), kNewDocument}) {
      SCOPED_TRACE(std::string(c.what) + (flags ? ", for a new document" : ""));
      TearDown();
      SetUp();
      SETTING_CONTEXT* a = Create(flags);
      ASSERT_NE(a, nullptr);
      SETTING_CONTEXT* before = Create();
      StgFreeContext(a);
      c.make(*this);
      SETTING_CONTEXT* b = Create(flags);
      ASSERT_NE(b, nullptr);
      const Seen again = SeenIn(b);
      StgPurgeContextCache(1);
      SETTING_CONTEXT* fresh = Create();
      ASSERT_NE(fresh, nullptr);
      EXPECT_TRUE(SeenIn(before) != SeenIn(fresh)) << "the change shows in no fresh build";
      EXPECT_TRUE(again == SeenIn(fresh)) << Differences(again, SeenIn(fresh));
      for (SETTING_CONTEXT* x : {before, b, fresh}) StgReleaseContext(x, STG_RELEASE_FREE);
    }
  }
}

// A context taken again for a new document, its last creator having changed its settings, font lists and
// locked defaults: with nothing changed outside, it starts from what a fresh build gives, the locked
// defaults too.
TEST_F(KeptContext, ANewDocumentStartsFromTheSettingsAFreshBuildGives) {
  SETTING_CONTEXT* a = Create(kNewDocument);
  ASSERT_NE(a, nullptr);
  const Seen made = SeenIn(a);
  const auto fonts = [](SETTING_CONTEXT* c) {
    const uint64_t count = StgGetValue(c, QDV_rdmFontTableNum, nullptr);
    const auto* list = reinterpret_cast<const BYTE*>(StgGetValue(c, QDV_rdmFontTable, nullptr));
    return list ? std::vector<BYTE>(list, list + count * 128) : std::vector<BYTE>();
  };
  const std::vector<BYTE> madeFonts = fonts(a);
  StgSetValue(a, QDV_rdmScaleType, StgGetValue(a, QDV_rdmScaleType, nullptr) == 2 ? 1 : 2);
  CfgFreeDeviceFontLists(a);
  if (a->work->defaultCopy) a->work->defaultCopy->bytes[50] ^= 0xFF;
  const std::vector<BYTE> madeDefaults =
      a->work->defaultCopy ? std::vector<BYTE>(a->work->defaultCopy->bytes, a->work->defaultCopy->bytes + 100) : std::vector<BYTE>();
  StgFreeContext(a);

  SETTING_CONTEXT* b = Create(kNewDocument);
  ASSERT_EQ(b, a);
  EXPECT_TRUE(SeenIn(b) == made) << Differences(SeenIn(b), made);
  EXPECT_EQ(fonts(b), madeFonts);
  if (b->work->defaultCopy) {
    EXPECT_NE(std::vector<BYTE>(b->work->defaultCopy->bytes, b->work->defaultCopy->bytes + 100), madeDefaults);
  }
  StgFreeContext(b);
  const Seen fresh = Fresh();
  EXPECT_TRUE(fresh == made) << Differences(fresh, made);
}

// Another program edits the model INI while a context is made, after the making read it (as the making
// goes to read the driver INI's device settings, which it does after its store is made from the model's
// defaults): the next creation gives what a fresh build gives.
TEST_F(KeptContext, AChangeWhileTheContextIsMadeIsReadByTheNextCreation) {
  static std::string modelIni, driverIni;
  static bool edited;
  modelIni = Host(std::u16string(kDriverFolder) + u"kvdrvmod.ini");
  driverIni = Host(u"C:\\_zarn\\kvdrvset.ini");
  edited = false;
  // Called as the making notes a read, before it is made.
  kvp::test::SetRecordedReadHook(
      [](const char* host, void*) {
        if (edited || host != driverIni) return;
        EditByHand(modelIni, "DriverID=104", "DriverID=105");
        edited = true;
      },
      nullptr);
  SETTING_CONTEXT* a = Create();
  kvp::test::SetRecordedReadHook(nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(edited);
  // The making may read the file again and then hold the newer text (without a watch every read is
  // compared at once; with one, after a lock the making takes): either way the record of the making has
  // seen the change, so the context is not taken again.
  const DWORD made = StgGetValue(a, sid::rdmDriverID, nullptr);
  EXPECT_TRUE(made == 104u || made == 105u) << made;
  StgFreeContext(a);
  SETTING_CONTEXT* b = Create();
  ASSERT_NE(b, nullptr);
  const Seen again = SeenIn(b);
  EXPECT_EQ(StgGetValue(b, sid::rdmDriverID, nullptr), 105u);
  StgFreeContext(b);
  const Seen fresh = Fresh();
  EXPECT_TRUE(again == fresh) << Differences(again, fresh);
}

}  // namespace
