// The conversion of a DEVMODE whose private part this driver cannot take (the public part alone): the
// printer is set up again in full, over whatever its stored settings hold by then.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/settings_file.h"
#include "inst_install_state.h"
#include "inst_registration.h"
#include "inst_setup.h"
#include "kvplat/drvcontract.h"
#include "kvplat/file.h"
#include "kvplat/kept.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "settings/platform_queries.h"
#include "kvplat/testhooks.h"
#include "kvtest/property.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "ui_convert.h"
#include "ui_fixture.h"
#include "ui_jobctl.h"
#include "ui_workers.h"

using namespace uitest;

namespace {

// Another program's rewrite of a file without the platform, its write time put back: `edit` changes the bytes.
void RewriteKeepingTime(const std::string& host, const std::function<void(std::string&)>& edit) {
  const auto time = std::filesystem::last_write_time(host);
  std::string text = kvtest::ReadAll(host);
  edit(text);
  std::ofstream(host, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
  std::filesystem::last_write_time(host, time);
}

class PublicOnly : public ModelPrinterTest {
 public:
  // The printer's own DEVMODE as its record holds it.
  std::vector<BYTE> PrinterDevmode() {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetPrinterW(printer_, 2, buf.data(), needed, &needed));
    const auto* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
    if (!dm) return {};
    const BYTE* b = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(b, b + dm->dmSize + dm->dmDriverExtra);
  }
  void SetPrinterDevmode(std::vector<BYTE> dm) {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, buf.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode = D(dm);
    ASSERT_TRUE(SetPrinterW(printer_, 2, buf.data(), 0)) << GetLastError();
  }
  void SetDword(const char16_t* value, DWORD v) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(value), REG_DWORD, reinterpret_cast<LPBYTE>(&v), sizeof v),
              DWORD(ERROR_SUCCESS));
  }
  // The stored settings each changed as their own road changes them.
  void ChangeDefault() {
    std::vector<BYTE> dm = PrinterDevmode();
    if (dm.empty()) dm = defaults_;  // a printer's record holds a DEVMODE once one is stored for it
    ASSERT_EQ(dm.size(), size_t(STG_DEVMODE_SIZE));
    D(dm)->dmCopies = 4;
    D(dm)->dmOrientation = DMORIENT_LANDSCAPE;
    SetPrinterDevmode(dm);
  }
  void Lock() {
    SETTING_CONTEXT* ctx = Open();
    ASSERT_NE(ctx, nullptr);
    StgSetValue(ctx, sid::rdmLock000InfoBitTray, 1);
    StgSetValue(ctx, sid::dmDefaultSource, 7);
    const bool saved = CfgSaveDeviceSettings(printer_, ctx, 2, CFG_SAVE_FORCE | 4) != 0;
    StgReleaseContext(ctx, STG_RELEASE_FREE);
    ASSERT_TRUE(saved);
    SetDword(u"LockTrayData", 7);
  }
  void AddPreset() {
    SETTING_CONTEXT* ctx = Open();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\sets", nullptr));
    StgSetValue(ctx, sid::dmCopies, 3);
    const bool written = CfgWriteSettingsFileLocked(printer_, u"C:\\sets\\Mine.rst", CFG_TRANSFER_PRESET, ctx) != 0;
    const int added = written ? CfgAppendPresetListEntry(ctx, u"C:\\sets\\Mine.rst", u"Mine", u"") : -1;
    StgReleaseContext(ctx, STG_RELEASE_FREE);
    ASSERT_GE(added, 0);
  }
  // The data folder moved with its files, and the driver told where it lies now.
  void MoveDataFolder() {
    const std::u16string moved = u"C:\\Moved\\zarn";
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Moved", nullptr));
    std::error_code ec;
    std::filesystem::copy(Host(u"C:\\_zarn"), Host(moved), std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(InstWriteDriverRegistryValue(u"_ZARNDirectory", moved.c_str(), DWORD(moved.size() * 2 + 2)), 1);
  }
  // Another program's update of an installed preset that keeps the package's file times (as a copy keeping
  // times or an unpacked archive leaves them), in the driver's folder and in the data folder alike: each
  // file the same size and time as before, with a media type of another value.
  void UpdatePresetKeepingTimes() {
    for (const char16_t* file : {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RTGGMC00.rsd", u"C:\\_zarn\\RTGGMC00.rsd"}) {
      const std::string host = Host(file);
      RewriteKeepingTime(host, [&](std::string& text) {
        size_t at = text.find("rdmMediaType=301");
        ASSERT_NE(at, std::string::npos) << host;
        for (; at != std::string::npos; at = text.find("rdmMediaType=301", at)) text[at + 15] = '0';
      });
    }
  }
  // What the conversion's road stores, step by step, with the set-up in a context of its own: the judge of
  // what a conversion leaves. True when every step stored what it makes.
  bool RoadByHand() {
    if (!InstWritePrinterNameValue(printer_)) return false;
    SETTING_CONTEXT* ctx = Open(STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN);
    if (!ctx) return false;
    UiJcSyncAtConversion(ctx);
    const bool setUp = InstSetupPrinter(printer_, nullptr, INST_SETUP_FULL) != FALSE;
    StgReleaseContext(ctx, STG_RELEASE_GENERAL);
    return setUp && InstStampInstall(printer_, 1, 0);
  }
  // The public part of the printer's defaults alone, converted as the spooler converts it: the answer, and
  // the output in *out.
  BOOL Convert(std::vector<BYTE>* out) { return ConvertOf(name_, defaults_, out); }
  static BOOL ConvertOf(std::u16string name, const std::vector<BYTE>& defaults, std::vector<BYTE>* out) {
    std::vector<BYTE> in = defaults;
    in.resize(220);
    D(in)->dmDriverExtra = 0;
    out->assign(STG_DEVMODE_SIZE, 0);
    D(*out)->dmSize = 220;
    D(*out)->dmDriverExtra = STG_DEVMODE_PRIVATE_SIZE;
    LONG size = LONG(out->size());
    return UiConvertDevMode(name.data(), D(in), D(*out), &size, CDM_CONVERT);
  }
  // The printer's defaults from its set-up, as the spooler asks them once the printer is added.
  void SetUpPrinter() { SetUpPrinterNamed(name_, &defaults_); }
  static void SetUpPrinterNamed(std::u16string name, std::vector<BYTE>* defaults) {
    defaults->assign(STG_DEVMODE_SIZE, 0);
    LONG size = LONG(defaults->size());
    ASSERT_TRUE(UiConvertDevMode(name.data(), nullptr, D(*defaults), &size, CDM_DRIVER_DEFAULT)) << GetLastError();
  }
  // A conversion judged by a fresh one: what it answered and left is what a process that keeps nothing
  // answers and leaves right after it (and so finds nothing to change). The output is compared whole.
  void ExpectAsFresh(const std::vector<BYTE>& out, const char* what) {
    SCOPED_TRACE(what);
    const kvtest::RootPicture left = kvtest::PictureOfRoot(root_.path());
    kvp::test::NoteOutsideChange();  // nothing kept in this process stands any more
    std::vector<BYTE> fresh;
    ASSERT_TRUE(Convert(&fresh)) << GetLastError();
    EXPECT_EQ(kvtest::PictureDifferences(left, kvtest::PictureOfRoot(root_.path())), "");
    for (size_t at = 0; at < out.size() && at < fresh.size(); ++at)
      if (out[at] != fresh[at]) {
        ADD_FAILURE() << "the output differs from a fresh conversion's at offset " << at;
        break;
      }
  }
  std::vector<BYTE> defaults_;
};

// Tells whether a printer's full set-up ran while it lives: the set-up reads the model's installed preset in
// the driver folder (to tell whether its copy in the data folder is current), which nothing else of a
// conversion reads. Every read is noted while it lives, whatever the conversion keeps.
class SetUpSeen {
 public:
  SetUpSeen() { kvp::test::SetRecordedReadHook(&Note, this); }
  ~SetUpSeen() { kvp::test::SetRecordedReadHook(nullptr, nullptr); }
  SetUpSeen(const SetUpSeen&) = delete;
  SetUpSeen& operator=(const SetUpSeen&) = delete;
  bool ran = false;

 private:
  static void Note(const char* host, void* self) {
    std::string h(host);
    for (char& c : h) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string end = "/drivers/x64/3/rtggmc00.rsd";
    if (h.size() >= end.size() && h.compare(h.size() - end.size(), end.size(), end) == 0)
      static_cast<SetUpSeen*>(self)->ran = true;
  }
  kvp::Recording all_;
};

// Whatever the printer's stored settings hold (its default changed, a lock, a preset of its own, a data
// folder moved), the conversion stores what a full set-up of the printer stores there and then, beside
// the printer's name, the job-control items it sends and the stamp of its install: nothing more, nothing
// less, and nothing of the state it found is left where the set-up would change it.
TEST_F(PublicOnly, StoresWhatAFullSetUpStoresOverAnyStoredSettings) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  ASSERT_TRUE(Convert(&out)) << GetLastError();  // the first conversion after the printer's add stores what it left
  struct Case {
    const char* what;
    void (PublicOnly::*change)();
  };
  const Case cases[] = {
      {"as set up", nullptr},
      {"a changed default", &PublicOnly::ChangeDefault},
      {"a lock", &PublicOnly::Lock},
      {"a preset", &PublicOnly::AddPreset},
      {"a moved data folder", &PublicOnly::MoveDataFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::RootImage base(root_.path());
    if (c.change) (this->*c.change)();
    if (HasFatalFailure()) return;
    kvtest::RootImage changed(root_.path());
    ASSERT_TRUE(RoadByHand());
    const kvtest::RootPicture setUp = kvtest::PictureOfRoot(root_.path());
    changed.Restore();
    ASSERT_TRUE(Convert(&out)) << GetLastError();
    EXPECT_EQ(kvtest::PictureDifferences(setUp, kvtest::PictureOfRoot(root_.path())), "");
    base.Restore();
  }
}

// The intake after a set-up takes the conversion's own context back from the cache when nothing its making
// read has changed since: its settings are then those a context made anew reads. After a set-up that found
// everything in place, and after one that changed what the making read (the cache then lets it go), alike.
TEST_F(PublicOnly, TheContextTakenBackAfterTheSetUpReadsAsOneMadeAnew) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  constexpr WORD kFlags = STG_CF_NO_LOCK | STG_CF_ASSUME_ADMIN;
  struct Case {
    const char* what;
    void (PublicOnly::*change)();
    bool takenBack;
  };
  const Case cases[] = {
      {"as set up", nullptr, true},
      {"a changed default", &PublicOnly::ChangeDefault, false},
      {"a lock", &PublicOnly::Lock, false},
      {"a moved data folder", &PublicOnly::MoveDataFolder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::RootImage base(root_.path());
    if (c.change) (this->*c.change)();
    if (HasFatalFailure()) return;
    // The conversion's own context, its settings changed by the conversion, released to the cache.
    SETTING_CONTEXT* own = Open(kFlags);
    ASSERT_NE(own, nullptr);
    StgInitStoreDefaults(own);
    StgSetValue(own, sid::dmCopies, 9);
    StgReleaseContext(own, STG_RELEASE_GENERAL);
    ASSERT_TRUE(InstSetupPrinter(printer_, nullptr, INST_SETUP_FULL)) << GetLastError();
    SETTING_CONTEXT* taken = Open(kFlags | STG_CF_CACHE_OK | STG_CF_NEW_DOCUMENT);
    SETTING_CONTEXT* made = Open(kFlags);
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(made, nullptr);
    if (c.takenBack) {
      EXPECT_EQ(taken, own);
    }
    EXPECT_EQ(StoreBytes(taken), StoreBytes(made));
    StgReleaseContext(taken, STG_RELEASE_FREE);
    StgReleaseContext(made, STG_RELEASE_FREE);
    base.Restore();
  }
}

// Two threads of one process converting for one printer at once (a spooler serving two callers) each
// answer what a conversion alone answers, and leave what the full set-up leaves: neither takes the
// other's context, nor a set-up spared on what the other changed.
TEST_F(PublicOnly, TwoThreadsConvertingAtOnceAnswerAsOneAlone) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> alone;
  ASSERT_TRUE(Convert(&alone)) << GetLastError();
  std::vector<std::vector<BYTE>> outs(2);
  std::vector<int> failed(2, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < outs.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) failed[t] += ConvertOf(name_, defaults_, &outs[t]) ? 0 : 1;
    });
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < outs.size(); ++t) {
    EXPECT_EQ(failed[t], 0) << "thread " << t;
    EXPECT_EQ(outs[t], alone) << "thread " << t;
    ExpectAsFresh(outs[t], t ? "the second thread's" : "the first thread's");
  }
}

// Conversions one after another on a printer whose stored state the full set-up made already spare that
// set-up. Another program's change of anything the set-up reads, made without the platform and keeping
// every size and file time, still has the next conversion store what a full set-up stores.
TEST_F(PublicOnly, ConversionsOneAfterAnotherSetUpAgainAfterAnyChangeOfWhatTheSetUpReads) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  AddPreset();  // the user's own, outside the data folder
  if (HasFatalFailure()) return;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"nothing", [] {}},
      {"an installed preset updated with its file times kept", [&] { UpdatePresetKeepingTimes(); }},
      {"the file of the user's preset removed", [&] { std::filesystem::remove(Host(u"C:\\sets\\Mine.rst")); }},
  };
  std::vector<BYTE> out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::RootImage base(root_.path());
    // The first stores what the state left, the second finds it all in place, the third is spared.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Convert(&out)) << GetLastError();
    c.change();
    if (HasFatalFailure()) return;
    kvtest::RootImage changed(root_.path());
    ASSERT_TRUE(Convert(&out)) << GetLastError();
    const kvtest::RootPicture converted = kvtest::PictureOfRoot(root_.path());
    changed.Restore();
    ASSERT_TRUE(RoadByHand());
    EXPECT_EQ(kvtest::PictureDifferences(kvtest::PictureOfRoot(root_.path()), converted), "");
    base.Restore();
  }
}

// A step between conversions: a conversion, or another program's change of a file the set-up reads or
// makes, without the platform: a digit changed with the file's size and time kept, or the file removed.
struct Step {
  int kind = 0;  // 0 a conversion, 1 a digit changed, 2 the file removed, 3 a digit of both copies of a preset
  int file = 0;  // of kStepFiles
  int at = 0;    // which digit of the file
};
// The installed presets first, each beside its copy in the data folder (an update changes both alike).
constexpr const char16_t* kStepFiles[] = {
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RTGGMC00.rsd", u"C:\\_zarn\\RTGGMC00.rsd",
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RTGGMC10.rsq", u"C:\\_zarn\\RTGGMC10.rsq",
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvinst.ini",   u"C:\\_zarn\\kvdrvset.ini",
    u"C:\\_zarn\\RTGGMC00.rsr",                                          u"C:\\_zarn\\RTGGMC10.rsr",
};
constexpr int kPresetFiles = 4;
std::ostream& operator<<(std::ostream& os, const Step& s) {
  if (s.kind == 0) return os << "convert";
  if (s.kind == 2) return os << "remove " << kvp::ToUtf8(kStepFiles[s.file]);
  os << "digit " << s.at << " of " << kvp::ToUtf8(kStepFiles[s.file]);
  return s.kind == 3 && s.file < kPresetFiles ? os << " and its other copy" : os;
}

// Whatever other programs change between conversions, sizes and file times kept, each conversion that
// succeeds leaves the machine as the full set-up leaves it: the conversion's road made again by hand right
// after succeeds and changes nothing.
TEST_F(PublicOnly, EveryConversionLeavesWhatTheSetUpLeavesWhateverChangedBetween) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  kvtest::RootImage base(root_.path());
  const int files = int(std::size(kStepFiles));
  kvtest::CheckProperty(
      40,
      [&] {
        base.Restore();
        // Two conversions first: the second finds what the first stored, so that the next may be spared.
        for (int i = 0; i < 2; ++i) RC_ASSERT(Convert(&out) != FALSE);
        // Up to ten steps, each drawn from its whole range (a range's draws otherwise grow with the size).
        const auto step = rc::gen::resize(100, rc::gen::construct<Step>(rc::gen::inRange(0, 4), rc::gen::inRange(0, files),
                                                                         rc::gen::inRange(0, 400)));
        const auto steps = *rc::gen::resize(10, rc::gen::container<std::vector<Step>>(step));
        for (size_t i = 0; i < steps.size(); ++i) {
          const Step& s = steps[i];
          std::vector<std::string> hosts = {Host(kStepFiles[s.file])};
          if (s.kind == 3 && s.file < kPresetFiles) hosts.push_back(Host(kStepFiles[s.file ^ 1]));
          if (s.kind == 2) {
            std::filesystem::remove(hosts[0]);
          } else if (s.kind == 0) {
            // A printer without its settings file in the data folder was never set up on this machine: a
            // conversion leaves it as it is, and so does the road by hand.
            const bool setUp = std::filesystem::exists(Host(u"C:\\_zarn\\kvdrvset.ini"));
            const bool converted = Convert(&out) != FALSE;
            const kvtest::RootPicture left = kvtest::PictureOfRoot(root_.path());
            const bool byHand = !setUp || RoadByHand();
            const std::string changed = kvtest::PictureDifferences(left, kvtest::PictureOfRoot(root_.path()));
            // A conversion that failed (a file the set-up needs removed) is judged by no later one.
            if (converted && (!byHand || !changed.empty()))
              kvtest::FailCase("step " + std::to_string(i + 1) + ": the road by hand " +
                               (byHand ? "changed " + changed : std::string("failed")));
          }
          for (const std::string& host : hosts) {
            if (s.kind != 1 && s.kind != 3) break;
            if (!std::filesystem::exists(host)) continue;
            RewriteKeepingTime(host, [&](std::string& text) {
              std::vector<size_t> digits;
              for (size_t at = 0; at < text.size(); ++at)
                if (text[at] >= '0' && text[at] <= '9') digits.push_back(at);
              if (digits.empty()) return;
              char& c = text[digits[size_t(s.at) % digits.size()]];
              c = char('0' + (c - '0' + 1) % 10);
            });
          }
        }
      });
}

// A set-up that runs the programs its model names runs them on every conversion: what such a program
// reads (here a file it copies when one is there) no look at the machine's stored files can tell, so a
// conversion after that file appeared still runs the program, as a full set-up does.
TEST_F(PublicOnly, ConversionsOneAfterAnotherRunTheModelsProgramsEachTime) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  const std::string driver = Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
  std::string ini = kvtest::ReadAll(driver + "/kvdrvmod.ini");
  const size_t at = ini.find("SystemDirfiles=0");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 16, "SystemDirfiles=1\r\nSystemDir1=unpack.sh");
  std::ofstream(driver + "/kvdrvmod.ini", std::ios::binary | std::ios::trunc) << ini;
  // Run in the system folder: it unpacks the vendor's file there once the vendor put one in place.
  std::ofstream(driver + "/unpack.sh") << "#!/bin/sh\n"
                                          "[ -f '../../Program Files/Vendor/pack' ] && cp '../../Program Files/Vendor/pack' unpacked\n"
                                          "exit 0\n";
  ASSERT_EQ(::chmod((driver + "/unpack.sh").c_str(), 0755), 0);
  const std::string vendor = Host(u"C:\\Program Files\\Vendor");
  std::filesystem::create_directories(vendor);
  std::vector<BYTE> out;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Convert(&out)) << GetLastError();
  std::ofstream(vendor + "/pack") << "packed";
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  std::ifstream unpacked(Host(u"C:\\Windows\\System32\\unpacked"));
  std::string text;
  std::getline(unpacked, text);
  EXPECT_EQ(text, "packed");
}

// A conversion that sets the printer up again makes the installed entries of its preset and quality
// lists anew, and keeps the entries the user stored: their files stay named by a list, in their order.
TEST_F(PublicOnly, KeepsTheEntriesTheUserStored) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  AddPreset();
  if (HasFatalFailure()) return;
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(CfgWriteSettingsFileLocked(printer_, u"C:\\sets\\Q.rsr", CFG_TRANSFER_QUALITY, ctx));
  ASSERT_GE(CfgSetQualityEntryById(ctx, 0, u"C:\\sets\\Q.rsr", u"My quality"), 0);
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  ctx = Open();
  ASSERT_NE(ctx, nullptr);
  const struct {
    const CFG_STORED_LIST& list;
    const char16_t* file;
  } lists[] = {{CFG_LIST_PRESETS, u"C:\\sets\\Mine.rst"}, {CFG_LIST_QUALITY, u"C:\\sets\\Q.rsr"}};
  for (const auto& l : lists) {
    const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, l.list);
    ASSERT_FALSE(entries.empty());
    const std::u16string* last = entries.back().Find(u"");
    EXPECT_TRUE(last && *last == l.file) << kvp::ToUtf8(last ? *last : u"(none)");
    EXPECT_GT(entries.size(), 1u) << "the installed entries are listed before the user's";
  }
  StgReleaseContext(ctx, STG_RELEASE_FREE);
}

// Printers converted in turn, each a few times, with a job of some megabytes waiting in the spooler's
// output: once a printer's set-up found everything in place, every later conversion of every one of them
// spares it. What the spared set-ups stand on names no job of the output folder: a job is no input of a
// set-up, and no set-up reads one.
TEST_F(PublicOnly, PrintersConvertedInTurnAreAllSparedTheirSetUps) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  struct Printer {
    std::u16string name;
    std::vector<BYTE> defaults;
  };
  std::vector<Printer> printers{{name_, defaults_}};
  for (int i = 2; i <= 20; ++i) {
    Printer p{name_ + u" " + kvp::FromUtf8(std::to_string(i)), {}};
    std::u16string driver = kvsetup::kModelDriverName;
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = p.name.data();
    pi.pDriverName = driver.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
    SetUpPrinterNamed(p.name, &p.defaults);
    if (HasFatalFailure()) return;
    printers.push_back(std::move(p));
  }
  const std::string job = root_.path() + "/spool/output/job-7.zarn";
  std::filesystem::create_directories(std::filesystem::path(job).parent_path());
  std::ofstream(job, std::ios::binary) << std::string(size_t(3) << 20, 'j');
  std::vector<BYTE> out;
  // The first round sets each printer up and stores what the set-up leaves, the second finds it in place.
  for (int round = 0; round < 2; ++round)
    for (const Printer& p : printers) {
      SCOPED_TRACE(kvp::ToUtf8(p.name) + ", round " + std::to_string(round + 1));
      SetUpSeen seen;
      ASSERT_TRUE(ConvertOf(p.name, p.defaults, &out)) << GetLastError();
      ASSERT_TRUE(round > 0 || seen.ran);
    }
  for (const Printer& p : printers) {
    SCOPED_TRACE(kvp::ToUtf8(p.name));
    SetUpSeen seen;
    ASSERT_TRUE(ConvertOf(p.name, p.defaults, &out)) << GetLastError();
    EXPECT_FALSE(seen.ran) << "set up again";
  }
  kvp::Recording conversion;
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  const std::vector<std::string> read = conversion.Finish().Paths();
  EXPECT_GT(read.size(), 10u);
  for (const std::string& path : read) EXPECT_EQ(path.find("/spool/output"), std::string::npos) << path;
}

// The spooler's records behind a link: the root's spool folder is a link to a folder elsewhere, and another
// program edits the driver's record there in place, its size and time kept (the help file of another
// region). The next conversion of a process that converted several times before sets the printer up for
// that region, as a fresh process does.
TEST_F(PublicOnly, AnEditOfTheDriversRecordBehindALinkedSpoolFolderSetsUpAgain) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::string elsewhere = (std::filesystem::temp_directory_path() / "kvspool-XXXXXX").string();
  ASSERT_NE(mkdtemp(elsewhere.data()), nullptr);
  struct Removed {
    std::string path;
    ~Removed() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } removed{elsewhere};
  const std::string spool = root_.path() + "/spool";
  std::filesystem::rename(spool, elsewhere + "/spool");
  std::filesystem::create_directory_symlink(elsewhere + "/spool", spool);
  kvp::test::NoteOutsideChange();
  std::vector<BYTE> out;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Convert(&out)) << GetLastError();
  std::string record;
  for (const auto& e : std::filesystem::recursive_directory_iterator(elsewhere + "/spool"))
    if (e.is_regular_file() && kvtest::ReadAll(e.path().string()).find("HelpFile=") != std::string::npos)
      record = e.path().string();
  ASSERT_FALSE(record.empty());
  RewriteKeepingTime(record, [](std::string& text) {
    const size_t at = text.find("KV8350us.hlp");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "KV8350jp.hlp");
  });
  const kvtest::RootPicture before = kvtest::PictureOfRoot(root_.path());
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  EXPECT_NE(kvtest::PictureDifferences(before, kvtest::PictureOfRoot(root_.path()), false), "")
      << "the other region's settings are set up";
  ExpectAsFresh(out, "after the record's edit");
}

// Another program removes the user copy of the installed preset, and removes it again while a conversion's
// set-up runs, right after the set-up put it back: the set-up changed what it read, so it stands for
// nothing, and the next conversion puts the copy back, as a fresh process does.
TEST_F(PublicOnly, ACopyRemovedWhileTheSetUpRunsIsPutBackByTheNextConversion) {
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Convert(&out)) << GetLastError();
  struct Race {
    std::string copy;
    bool sawAbsent = false, removedAgain = false;
  } race{Host(u"C:\\_zarn\\RTGGMC00.rsr")};
  ASSERT_TRUE(std::filesystem::exists(race.copy));
  std::filesystem::remove(race.copy);
  kvp::test::SetRecordedReadHook(
      [](const char*, void* context) {
        auto* r = static_cast<Race*>(context);
        if (r->removedAgain) return;
        if (!std::filesystem::exists(r->copy)) {
          r->sawAbsent = true;
        } else if (r->sawAbsent) {
          std::filesystem::remove(r->copy);
          r->removedAgain = true;
        }
      },
      &race);
  const BOOL converted = Convert(&out);
  kvp::test::SetRecordedReadHook(nullptr, nullptr);
  ASSERT_TRUE(converted) << GetLastError();
  ASSERT_TRUE(race.removedAgain) << "the set-up puts the copy back";
  ASSERT_FALSE(std::filesystem::exists(race.copy));
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  EXPECT_TRUE(std::filesystem::exists(race.copy));
  ExpectAsFresh(out, "after the copy was put back");
}

// A model that names a file to install: the set-up copies it from the driver folder once, and every later
// conversion finds the copy current, which is no failure. A source touched since, its bytes kept, is newer
// than the copy: the next conversion copies it again, as a fresh process does.
TEST_F(PublicOnly, AnInstallFileFoundCurrentIsNoFailureAndATouchedSourceIsCopiedAgain) {
  const std::string driver = Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
  std::string model = kvtest::ReadAll(driver + "/kvdrvmod.ini");
  const size_t at = model.find("NumInstallfiles=0");
  ASSERT_NE(at, std::string::npos);
  model.replace(at, 17, "NumInstallfiles=1\r\nInstallfiles1=C:\\Windows\\System32\\kvprobe.txt");
  std::ofstream(driver + "/kvdrvmod.ini", std::ios::binary | std::ios::trunc) << model;
  const std::string source = driver + "/kvprobe.txt";
  std::ofstream(source, std::ios::binary) << "probe\r\n";
  SetUpPrinter();
  if (HasFatalFailure()) return;
  const std::string copy = Host(u"C:\\Windows\\System32\\kvprobe.txt");
  std::vector<BYTE> out;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Convert(&out)) << GetLastError();
    EXPECT_EQ(kvtest::ReadAll(copy), "probe\r\n");
  }
  std::filesystem::last_write_time(source, std::filesystem::last_write_time(copy) + std::chrono::hours(1));
  ASSERT_TRUE(Convert(&out)) << GetLastError();
  EXPECT_GE(std::filesystem::last_write_time(copy), std::filesystem::last_write_time(source)) << "not copied again";
  ExpectAsFresh(out, "after the touch");
}

// On a system older than version 5 the set-up reads the model INI from its copy in the system folder: the
// copy found current, as every set-up after the first finds it, is no failure either.
TEST_F(PublicOnly, OnAnOlderSystemTheModelsCurrentCopyInTheSystemFolderIsNoFailure) {
  struct OlderSystem {
    OlderSystem() {
      EXPECT_EQ(kvp::ProfileSet("OSMajor", "4"), DWORD(ERROR_SUCCESS));
      StgResetPlatformQueryCaches();
    }
    ~OlderSystem() { StgResetPlatformQueryCaches(); }  // the next test's root answers afresh
  } older;
  SetUpPrinter();
  if (HasFatalFailure()) return;
  std::vector<BYTE> out;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Convert(&out)) << GetLastError();
  }
  EXPECT_TRUE(std::filesystem::exists(Host(u"C:\\Windows\\System32\\kvdrvmod.ini")));
}

}  // namespace
