// Every road that changes a stored list, made to fail at each of its writes and ended at each of them, as
// database engines test theirs. Each road runs in a forked child of this process with the driver set
// loaded as its hosts load it; the parent reads the lists back as the file holds them after every run:
// they are the old lists or the new ones, never anything in between, and a road whose change a failed
// write kept out says so in words and does not show the change as made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "config/file_keeping.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/child_run.h"
#include "kvtest/install_printer.h"
#include "kvtest/profile_strings.h"
#include "kvtest/root_image.h"
#include "kvtest/sheet_actions.h"
#include "kvtest/stored_lists.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/units.h"

namespace {

using kvtest::ListsAsStored;
using kvtest::SameKey;
using kvtest::StartsWithNumbered;

const std::u16string kPrinter = u"List plotter";

// The interface a road goes through: the sheets as the spooler opens them in this process, a kvhost
// command (its script the road's script; its arguments the road's `command`, P standing for the printer
// and SCRIPT for the script file), or a call of the driver's own code with a context of the printer
// (the road's `call`, which answers what its caller is told).
enum class Via { DocumentSheet, DeviceSheet, Kvhost, Call };

// One road: the list it changes, how the list starts, and the user's actions. A sheet's road shows its
// end by the last look of its script (none without one), a call's by its answer.
struct Road {
  const char* name;
  Via via;
  std::string script;
  std::function<void(const std::u16string& ini)> prepare;  // writes the row's starting lists, or nothing
  std::string command = {};
  std::function<std::string(SETTING_CONTEXT* ctx)> call = {};
  // The file whose lists the road changes, when not the driver INI.
  std::u16string file = {};
  // A read that repairs a torn list: a failed write leaves the list to the next read and tells nothing.
  bool repair = false;
  // Checks the file the plain run left, or nothing.
  std::function<void(const std::u16string& file)> check = {};
  // Keys the road stores with the lists, read with them: those that begin so.
  std::u16string alsoKeys = {};
  // Files a failed run is known to leave new, each with its fault still open (kvtest::EnumeratedRoad).
  std::vector<std::pair<std::string, std::string>> leftByOpenFault = {};
  // The road saves an entry into a file of its own: after a run ended at a write and the next write of the
  // driver in the data folders, no file stands that the lists read back do not account for.
  bool savesFile = false;
};

class ListChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = kvtest::InstallModelPrinter(kPrinter, kvsetup::kAllFiles);
    ASSERT_NE(printer_, nullptr);
    WCHAR ini[CFG_MAX_PATH] = {};
    ASSERT_TRUE(CfgGetIniPathForPrinter(ini, CFG_MAX_PATH, 0, printer_));
    ini_ = ini;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }

  // One run of the road, armed as `how` says: in a forked child of this process (the sheets and the
  // calls), or as a kvhost command.
  kvtest::RoadShown RunRoad(const Road& road, kvtest::WriteRun how, unsigned n, int* exitCode) {
    if (road.via == Via::Kvhost)
      return kvtest::RunKvhostRoad(road.command, road.script, kvp::ToUtf8(kPrinter), how, n, exitCode);
    return kvtest::RunRoadInChild(
        [&] {
          kvtest::RoadShown shown;
          if (road.via == Via::Call) {
            // The context is made before the switch is armed: only the road's own writes count.
            StgInitLibraryLocks();
            SETTING_CONTEXT* ctx = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
            if (!ctx) {
              shown.ended = "(no context)";
              return shown;
            }
            kvtest::ArmWrites(how, n);
            shown.ended = road.call(ctx);
            shown.told = {shown.ended};
            return shown;
          }
          std::vector<std::string> looks;
          kvtest::ArmWrites(how, n);
          shown.told = kvtest::PlayOnSheet(road.via == Via::DocumentSheet ? kvtest::Sheet::Document : kvtest::Sheet::Device,
                                           printer_, kPrinter, road.script, &looks);
          if (!looks.empty()) shown.ended = looks.back();
          return shown;
        },
        exitCode);
  }

  // Runs a road plainly, then failed and ended at each of its writes; checks every run. The road's
  // count of writes.
  unsigned Enumerate(const Road& road) {
    SCOPED_TRACE(road.name);
    if (road.prepare) road.prepare(ini_);
    GiveIdentities();
    const std::vector<std::u16string> folders = road.savesFile ? DataFolders() : std::vector<std::u16string>{};
    kvtest::RootImage image(kvp::MachineRoot());
    const std::u16string& file = road.file.empty() ? ini_ : road.file;
    kvtest::EnumeratedRoad enumerated{[&](kvtest::WriteRun how, unsigned n, int* code) { return RunRoad(road, how, n, code); },
                                      [&] { image.Restore(); },
                                      [&] { return ListsAsStored(file, road.alsoKeys); },
                                      road.via != Via::Kvhost};
    enumerated.quietFailure = road.repair;
    if (road.check) enumerated.checkPlain = [&] { road.check(file); };
    enumerated.leftByOpenFault = road.leftByOpenFault;
    if (road.savesFile) {
      enumerated.reopen = [&] { NextWriteIn(folders); };
      enumerated.filesFollowLists = true;
    }
    return kvtest::EnumerateWrites(enumerated).writes;
  }

  // The folders the saves write in (the user preset folder, the user settings folder), each as a path of
  // a file in it, as the printer's context names them: read in a child of this process before any run.
  std::vector<std::u16string> DataFolders() {
    int code = -1;
    const std::string said = kvtest::RunInChild(
        [&] {
          StgInitLibraryLocks();
          SETTING_CONTEXT* ctx = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
          if (!ctx) return std::string();
          WCHAR presets[CFG_MAX_PATH] = {}, settings[CFG_MAX_PATH] = {};
          if (!CfgGetDataDir(presets, CFG_MAX_PATH, ctx) || !CfgMakeUserSettingsPath(settings, u"x", CFG_MAX_PATH, ctx))
            return std::string();
          return kvp::ToUtf8(std::u16string(presets) + u"\\x") + "\n" + kvp::ToUtf8(settings);
        },
        &code);
    EXPECT_NE(said, "") << "the data folders of the printer";
    const size_t cut = said.find('\n');
    if (cut == std::string::npos) return {};
    return {kvp::FromUtf8(said.substr(0, cut)), kvp::FromUtf8(said.substr(cut + 1))};
  }
  // What the next write of the driver in those folders does first: it finishes or takes away what a writer
  // that no longer runs left there.
  void NextWriteIn(const std::vector<std::u16string>& folders) {
    int code = -1;
    const std::string said = kvtest::RunInChild(
        [&] {
          for (const std::u16string& f : folders) CfgRemoveLeftTemporaries(f.c_str());
          return std::string("written");
        },
        &code);
    EXPECT_EQ(said, "written");
  }

  // Each row enumerated, and the count of writes its plain run made printed.
  void EnumerateAll(const std::vector<Road>& roads) {
    // Every row starts from the same machine: a row's own starting lists are not laid over the last's.
    kvtest::RootImage start(kvp::MachineRoot());
    for (const Road& road : roads) {
      start.Restore();
      const unsigned writes = Enumerate(road);
      std::printf("road \"%s\": %u writes\n", road.name, writes);
    }
  }

  // The lists read once through the driver, as any first reader reads them: the entries of the files the
  // rows lay out by hand are given their identities then, so that a road's runs start from a file of this
  // version and only the road's own change writes.
  void GiveIdentities() {
    int code = -1;
    kvtest::RunInChild(
        [&] {
          StgInitLibraryLocks();
          SETTING_CONTEXT* ctx = StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr);
          if (!ctx) return std::string("no context");
          for (const CFG_STORED_LIST* list : CFG_STORED_LISTS)
            if (list->Identified()) CfgReadStoredList(ctx, *list);
          return std::string("read");
        },
        &code);
    ASSERT_EQ(code, 0);
  }

  // The region code that ends the names of section entries ("us" in "Stamp0us").
  std::u16string Region() {
    std::vector<WCHAR> names(1 << 16);
    for (const std::u16string& section : kvtest::ProfileStrings(names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), ini_.c_str())))
      if (StartsWithNumbered(section, u"Stamp0") || (section.size() > 6 && SameKey(section.substr(0, 6), u"Stamp0")))
        return section.substr(6);
    return u"us";
  }
  // User stamps after the stored ones: copies of the first stamp, each named and saying its name.
  void AddStamps(std::initializer_list<const char16_t*> names) {
    const std::u16string region = Region(), first = u"Stamp0" + region;
    std::vector<WCHAR> lines(1 << 16);
    DWORD n = GetPrivateProfileSectionW(first.c_str(), lines.data(), DWORD(lines.size()), ini_.c_str());
    int count = GetPrivateProfileIntW(region.c_str(), u"StampCount", 0, ini_.c_str());
    for (const char16_t* name : names) {
      // Each copy is an entry of its own: its own identity, as the one path would give it.
      const std::u16string serial = kvp::FromUtf8(std::to_string(100 + count));
      std::u16string section = u"Stamp" + kvp::FromUtf8(std::to_string(count++)) + region, text;
      for (std::u16string line : kvtest::ProfileStrings(lines, n)) {
        if (line.rfind(u"wdmWmChar=", 0) == 0 || line.rfind(u"wdmWmCharName=", 0) == 0) line = line.substr(0, line.find(u'=') + 1) + name;
        if (line.rfind(u"Serial=", 0) != 0) text += line + u'\0';
      }
      text += u"Serial=" + serial + u'\0' + u'\0';
      ASSERT_TRUE(WritePrivateProfileSectionW(section.c_str(), text.c_str(), ini_.c_str()));
    }
    ASSERT_TRUE(WritePrivateProfileStringW(region.c_str(), u"StampCount", kvp::FromUtf8(std::to_string(count)).c_str(), ini_.c_str()));
  }
  // The stamps as stored, each given its locked copy, as the device sheet stores them while the
  // document defaults are locked.
  void LockStamps() {
    const std::u16string region = Region();
    std::vector<WCHAR> lines(1 << 16);
    const int count = GetPrivateProfileIntW(region.c_str(), u"StampCount", 0, ini_.c_str());
    for (int i = 0; i < count; ++i) {
      const std::u16string stamp = u"Stamp" + kvp::FromUtf8(std::to_string(i)) + region;
      const DWORD n = GetPrivateProfileSectionW(stamp.c_str(), lines.data(), DWORD(lines.size()), ini_.c_str());
      ASSERT_TRUE(WritePrivateProfileSectionW((stamp + u"Lock").c_str(), std::u16string(lines.data(), n + 1).c_str(), ini_.c_str()));
    }
  }
  // Each stamp stored has its own locked copy (the same text), and no copy is left beyond them.
  void ExpectLockedCopiesOfTheirStamps() {
    const std::u16string region = Region();
    const int count = GetPrivateProfileIntW(region.c_str(), u"StampCount", 0, ini_.c_str());
    auto text = [&](const std::u16string& section) {
      WCHAR value[256] = {};
      GetPrivateProfileStringW(section.c_str(), u"wdmWmChar", u"(none)", value, 256, ini_.c_str());
      return kvp::ToUtf8(value);
    };
    for (int i = 0; i <= count; ++i) {
      const std::u16string stamp = u"Stamp" + kvp::FromUtf8(std::to_string(i)) + region;
      EXPECT_EQ(text(stamp + u"Lock"), text(stamp)) << "the locked copy of stamp " << i;
    }
  }
  // Every stamp stored holds `key`.
  void ExpectEveryStampHolds(const std::u16string& key) {
    const std::u16string region = Region();
    const int count = GetPrivateProfileIntW(region.c_str(), u"StampCount", 0, ini_.c_str());
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      const std::u16string stamp = u"Stamp" + kvp::FromUtf8(std::to_string(i)) + region;
      WCHAR value[64] = {};
      GetPrivateProfileStringW(stamp.c_str(), key.c_str(), u"(none)", value, 64, ini_.c_str());
      EXPECT_NE(kvp::ToUtf8(value), "(none)") << "stamp " << i << " lost " << kvp::ToUtf8(key);
    }
  }
  // Presets after the stored ones, each with a file of its own (a copy of the last preset's file).
  void AddPresets(std::initializer_list<const char16_t*> names) {
    const std::u16string section = kPrinter;
    int count = GetPrivateProfileIntW(section.c_str(), u"Count", 0, ini_.c_str());
    ASSERT_GT(count, 0);
    WCHAR file[CFG_MAX_PATH] = {};
    const std::u16string last = u"PresetList" + kvp::FromUtf8(std::to_string(count - 1));
    GetPrivateProfileStringW(section.c_str(), last.c_str(), u"", file, CFG_MAX_PATH, ini_.c_str());
    const std::u16string source = file, folder = source.substr(0, source.rfind(u'\\') + 1);
    for (const char16_t* name : names) {
      const std::u16string key = u"PresetList" + kvp::FromUtf8(std::to_string(count++)), copy = folder + name + u".rsr";
      ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), copy.c_str(), ini_.c_str()));
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), (key + u"Name").c_str(), name, ini_.c_str()));
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), (key + u"Comment").c_str(), u"", ini_.c_str()));
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), (key + u"Serial").c_str(),
                                             kvp::FromUtf8(std::to_string(100 + count)).c_str(), ini_.c_str()));
    }
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"Count", kvp::FromUtf8(std::to_string(count)).c_str(), ini_.c_str()));
  }

  // Chapter rows of the printer, each of kind 1 (no tray of its own) starting at its page, under the
  // limits an administrator sets (ten rows); `count` the count stored with them (-1: the rows').
  void PutChapters(std::initializer_list<int> pages, int count = -1) {
    const std::u16string section = kPrinter;
    auto put = [&](const std::u16string& key, const std::string& value) {
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), kvp::FromUtf8(value).c_str(), ini_.c_str()));
    };
    put(u"ChapterMax", "10");
    put(u"ChapterTrayMax", "5");
    int n = 0;
    for (int page : pages) {
      const std::u16string row = kvp::FromUtf8(std::to_string(++n));
      put(u"wdmChapterPage" + row, std::to_string(page));
      put(u"wdmChapterTray" + row, "0");
      put(u"wdmChapterKind" + row, "1");
      put(u"wdmChapterPrint" + row, "0");
      put(u"wdmChapterPageRange" + row, "");
    }
    put(u"wdmChapterNum", std::to_string(count < 0 ? n : count));
  }
  // The pages of the chapter rows a file holds under its count.
  std::vector<int> StoredChapterPages(const std::u16string& file) {
    const std::u16string section = kPrinter;
    std::vector<int> pages;
    const int count = GetPrivateProfileIntW(section.c_str(), u"wdmChapterNum", -1, file.c_str());
    for (int i = 1; i <= count && i < 64; ++i)
      pages.push_back(GetPrivateProfileIntW(section.c_str(), (u"wdmChapterPage" + kvp::FromUtf8(std::to_string(i))).c_str(), 0,
                                            file.c_str()));
    return pages;
  }
  // The programming interface opened once, as its first connection leaves the files (its own stamp
  // and quality entry), so that a road's run changes only what the road changes.
  void FirstApiConnection() {
    kvtest::Outcome o = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + kvtest::Quote(kvp::MachineRoot()) +
                                      " api " + kvtest::Quote(kvp::ToUtf8(kPrinter)) + " init 16");
    ASSERT_EQ(o.code, 0) << o.out;
  }

  HANDLE printer_ = nullptr;
  std::u16string ini_;

 private:
  kvtest::TempRoot root_;
};

// A custom-size name field cleared and `name` typed: the field starts with the slot's name.
std::string ClearAndType(int field, const std::string& name) {
  std::string text = "key " + std::to_string(field) + " END\n";
  for (int i = 0; i < 40; ++i) text += "key " + std::to_string(field) + " BACK\n";
  return text + "type " + std::to_string(field) + " " + name + "\n";
}


class StampChanges : public ListChanges {};
class PresetChanges : public ListChanges {};
class QualityAndSizeChanges : public ListChanges {};

TEST_F(StampChanges, EveryWriteFailedOrEnded) {
  EnumerateAll({
      {"stamps: add a text stamp (document sheet, page 1003)", Via::DocumentSheet,
       "page 1003\nclick 2091\ntype 2310 Mine\ntype 2312 MINE\nok\nlook 2089\nok\n", nullptr},
      // The edited stamp keeps the keys its settings do not compose (the two-plane print).
      {"stamps: edit a stamp (document sheet, page 1003)", Via::DocumentSheet,
       "page 1003\nclick 2088\nselect 2089 U1\nclick 2090\nkey 2310 END\ntype 2310  B\nok\nlook 2089\nok\n",
       [this](const std::u16string&) { AddStamps({u"U1", u"U2"}); },
       {}, {}, {}, false, [this](const std::u16string&) { ExpectEveryStampHolds(u"wdmWMPrinterStamp2PlanePrint"); }},
      {"stamps: delete a user stamp (document sheet, page 1003)", Via::DocumentSheet,
       "page 1003\nselect 2089 U1\nclick 2406\nanswer ok\nlook 2089\nok\n",
       [this](const std::u16string&) { AddStamps({u"U1", u"U2", u"U3", u"U4"}); }},
      // The locked copies, numbered as the stamps are, follow their stamps: the deleted stamp's goes,
      // the later ones move down with theirs.
      {"stamps: delete a user stamp kept with a locked copy (document sheet, page 1003)", Via::DocumentSheet,
       "page 1003\nselect 2089 U1\nclick 2406\nanswer ok\nlook 2089\nok\n",
       [this](const std::u16string&) {
         AddStamps({u"U1", u"U2", u"U3", u"U4"});
         LockStamps();
       },
       {}, {}, {}, false, [this](const std::u16string&) { ExpectLockedCopiesOfTheirStamps(); }},
  });
}

TEST_F(PresetChanges, EveryWriteFailedOrEnded) {
  auto four = [this](const std::u16string&) { AddPresets({u"Q1", u"Q2", u"Q3", u"Q4"}); };
  EnumerateAll({
      {"presets: store the settings (nested preset sheet)", Via::DocumentSheet,
       "click 2003\npage 1002\nselect 2007 Roll 1\nclick 11111\ntype 2452 Mine\nok\nok\n", nullptr, {}, {}, {}, false, {}, {}, {}, true},
      {"presets: delete (maintenance dialog)", Via::DocumentSheet,
       "page 1003\nclick 2079\nselect 2139 3\nclick 2140\nanswer ok\nlook 2139\nclick 8\nok\n", four},
      {"presets: rename (maintenance dialog)", Via::DocumentSheet,
       "page 1003\nclick 2079\nselect 2139 3\ntype 2145 Renamed\nkey 2145 TAB\nlook 2139\nclick 8\nok\n", four},
      {"presets: move up (maintenance dialog)", Via::DocumentSheet,
       "page 1003\nclick 2079\nselect 2139 3\nclick 2143\nlook 2139\nclick 8\nok\n", four},
  });
}

TEST_F(QualityAndSizeChanges, EveryWriteFailedOrEnded) {
  EnumerateAll({
      {"quality entries: store into entry 0 (document sheet, page 1006)", Via::DocumentSheet,
       "page 1006\nclick 2133\nselect 2134 0\nclick 2136\nselect 2457 0\ntype 2455 QE\nok\nanswer ok\nok\n", nullptr, {}, {}, {}, false, {}, {}, {}, true},
      {"quality entries: store into entry 1 (document sheet, page 1006)", Via::DocumentSheet,
       "page 1006\nclick 2133\nselect 2134 0\nclick 2136\nselect 2457 1\ntype 2455 QE\nok\nok\n", nullptr, {}, {}, {}, false, {}, {}, {}, true},
      {"custom sizes: rename a slot (custom sizes button of page 1002)", Via::DocumentSheet,
       "page 1002\nclick 3530\nselect 2364 1\n" + ClearAndType(2365, "Full slot") + "ok\nlook 2364\nok\n",
       nullptr},
      {"custom sizes: rename a slot (kvhost ui dialog 1017)", Via::Kvhost,
       "select 2364 1\n" + ClearAndType(2365, "Full slot") + "ok\n", nullptr, "ui dialog P 1017 --script SCRIPT"},
  });
}

class ChapterChanges : public ListChanges {};

TEST_F(ChapterChanges, EveryWriteFailedOrEnded) {
  // The rows, and the chapter settings a session stored by name beside them (the working row's page and
  // kind): a road that changes both stores them together, and they are read with the rows.
  auto rows = [this](const std::u16string&) {
    PutChapters({3, 12});
    FirstApiConnection();
    const std::u16string section = kPrinter;
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmChapterPage", u"4", ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmChapterKind", u"0", ini_.c_str()));
  };
  const std::u16string file = u"C:\\chapters.rst";
  EnumerateAll({
      {"chapter rows: add a row (programming interface, kvhost api)", Via::Kvhost, "", rows,
       "api P init 16 set 67 on=1 operation=1 first=9 kind=1", {}, {}, false, {}, u"wdmChapter"},
      {"chapter rows: delete a row (programming interface, kvhost api)", Via::Kvhost, "", rows,
       "api P init 16 set 67 on=1 operation=2 row=1", {}, {}, false, {}, u"wdmChapter"},
      // The settings written over an older settings file: the rows and their count go into the section
      // with the settings.
      {"chapter rows: into a settings file (settings-file write)", Via::Call, "",
       [this, file](const std::u16string&) {
         PutChapters({3, 7, 12});
         const std::u16string section = kPrinter;
         ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmChapterNum", u"1", file.c_str()));
         ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmChapterPage1", u"5", file.c_str()));
       },
       {},
       [file](SETTING_CONTEXT* ctx) {
         SetLastError(ERROR_SUCCESS);
         StgRequestDeviceDataLoad(ctx);  // the chapter rows, as a full save loads them
         if (CfgTransferSettingsFile(ctx->printer, file.c_str(), CFG_TRANSFER_WRITE, ctx)) return std::string("written");
         return "not written: error " + std::to_string(GetLastError());
       },
       file, false,
       [this](const std::u16string& f) {
         EXPECT_EQ(StoredChapterPages(f), (std::vector<int>{3, 7, 12}));
       }},
  });
}

// A chapter list an earlier version left torn (a count lower than the rows stored, or higher) is
// repaired at the next read, every whole row kept, in one replacement: ended at any of its writes, the
// list is as torn as before or whole.
TEST_F(ChapterChanges, ATornListIsRepairedAtTheNextRead) {
  struct Case {
    const char* name;
    std::initializer_list<int> pages;
    int count;
  };
  const Case cases[] = {{"chapter rows: a count lower than the rows, read", {3, 7, 12}, 1},
                        {"chapter rows: a count beyond the rows, read", {3, 7}, 5}};
  kvtest::RootImage start(kvp::MachineRoot());
  for (const Case& c : cases) {
    start.Restore();
    const std::vector<int> pages = c.pages;
    Road road{c.name, Via::Kvhost, "",
              [this, &c](const std::u16string&) {
                FirstApiConnection();
                PutChapters(c.pages, c.count);
              },
              "api P init 16 get 67"};
    road.repair = true;
    road.check = [this, pages](const std::u16string& f) { EXPECT_EQ(StoredChapterPages(f), pages); };
    Enumerate(road);
  }
}

}  // namespace
