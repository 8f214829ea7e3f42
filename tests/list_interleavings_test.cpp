// Every road that changes an entry of a stored list, with another writer's change made between the road's
// read of the list and its own change (kvtest/interleavings.h): an entry before the chosen one deleted,
// the chosen one deleted, one added, two exchanged. Each road runs in a forked child of this process with
// the driver set loaded as its hosts load it; the other writer changes the list through the driver's one
// path, with a context of its own, where the road's change begins. Afterwards the road's change hit the
// entry the user chose, or stored nothing and the user was told; nothing else changed.
//
// The roads, list by list (R: run here; elsewhere: where its interleavings are run; none: why no road):
//   stamps        add, edit, delete: document sheet, page 1003 (R). Store over: a settings-file load (R),
//                 which is also the programming interface's load of a settings file. Move: none, stamps
//                 are not moved. The refresh at set-up stores every stamp as itself under the lock
//                 (FmStoredLists, a stamp deleted during it). The programming interface's own stamp is
//                 its scratch entry, listed nowhere.
//   presets       add: nested preset sheet (R); rename storing the settings, delete, move up: maintenance
//                 dialog (R). A settings-file load names no preset (it chooses none). The refresh and the
//                 bundles' presets replace the list by the entries' files, under the lock (FmLists).
//   quality       store into one: page 1006 (R); store over: a settings-file load (R). Delete, rename and
//                 move: none, no road makes them. The programming interface's quality entry is its
//                 scratch entry, listed nowhere.
//   custom sizes  rename (edit): the custom sizes dialog of page 1002 (R; kvhost's dialog 1017 is the same
//                 dialog); store over: a settings-file load (R). Add, delete and move: none, the sizes
//                 are ten fixed slots; another program's delete empties a slot, its add fills one.
//   colour        change and delete: dialog 4010 (CmmColour, the four interleavings); add appends and
//   profiles      names no entry read before.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/child_run.h"
#include "kvtest/fixture_answers.h"
#include "kvtest/install_printer.h"
#include "kvtest/interleavings.h"
#include "kvtest/root_image.h"
#include "kvtest/sheet_actions.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"

namespace {

using kvtest::Interleaving;
using kvtest::SeenList;

const std::u16string kPrinter = u"Interleaved plotter";

// What the road's user meant to do to the entry chosen (X), by the entries' names.
enum class Intent {
  Add,         // a new entry `name` at the list's end
  Rename,      // X takes the name `name` (and what the road stores with it)
  Delete,      // X goes
  MoveUp,      // X and the entry shown above it exchange places
  TakeAsIs,    // X is chosen as it is; gone, a new entry of its settings named `name` comes at the end
};

// How the road is run: on the document sheet (its script, "interleave" where the other writer's change is
// made: the sheet has filled its lists by then), or as a call with a context of the printer (the change
// made where the call next takes the shared-files lock, before it reads the list as stored).
struct Road {
  const char* name;
  const CFG_STORED_LIST* list;
  Intent intent;
  std::u16string name2;  // Add: the new entry's name; Rename: X's new name; TakeAsIs: the name X comes back with
  std::string script = {};
  std::function<std::string(SETTING_CONTEXT* ctx)> call = {};
  std::function<void(SETTING_CONTEXT* ctx)> prepare = {};  // with a context, before the road
  std::string done = "loaded 1";  // a call's answer when it did its work
};

// The key an entry of the list is named by.
std::u16string NameKey(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
  if (&list == &CFG_LIST_STAMPS) return std::u16string(kvp::WView(StgGetItemName(ctx, sid::wdmWmCharName)));
  if (&list == &CFG_LIST_FREE_SIZES) return std::u16string(kvp::WView(StgGetItemName(ctx, sid::wdmFreeSizeName)));
  return u"Name";
}

SETTING_CONTEXT* OpenContext(HANDLE printer) {
  SETTING_CONTEXT* ctx = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
  return ctx;
}

// The message a road shows when another program removed the entry its user chose.
bool ToldListChanged(const std::vector<std::string>& told) {
  for (const std::string& t : told)
    if (t.find("Another program changed this list") != std::string::npos) return true;
  return false;
}

class ListInterleavings : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = kvtest::InstallModelPrinter(kPrinter, kvsetup::kAllFiles);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }

  // Runs `body` with a context of the printer in a forked child; what it answers.
  std::string InChild(const std::function<std::string(SETTING_CONTEXT* ctx)>& body) {
    int code = -1;
    const std::string said = kvtest::RunInChild(
        [&] {
          StgInitLibraryLocks();
          SETTING_CONTEXT* ctx = OpenContext(printer_);
          if (!ctx) return std::string("(no context)");
          StgSetValue(ctx, sid::rdmLanguageID, 1);
          return body(ctx);
        },
        &code);
    EXPECT_EQ(code, 0);
    return said;
  }

  // The list as a reader finds it, an entry a line: identity, name and what it holds.
  SeenList Read(const CFG_STORED_LIST& list) {
    const std::string text = InChild([&](SETTING_CONTEXT* ctx) {
      std::string out;
      for (const kvtest::SeenEntry& e : kvtest::SeeList(CfgReadStoredList(ctx, list), NameKey(ctx, list)))
        out += std::to_string(e.serial) + "\x1f" + kvp::ToUtf8(e.name) + "\x1f" + kvp::ToUtf8(e.held) + "\x1e";
      return out;
    });
    SeenList seen;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\x1e', at), a = text.find('\x1f', at), b = text.find('\x1f', a + 1);
      kvtest::SeenEntry e;
      e.serial = DWORD(std::stoul(text.substr(at, a - at)));
      e.name = kvp::FromUtf8(text.substr(a + 1, b - a - 1));
      e.held = kvp::FromUtf8(text.substr(b + 1, end - b - 1));
      seen.push_back(e);
      at = end + 1;
    }
    return seen;
  }

  // The user entries every road starts from: stamps U1-U4 after the model's, presets Q1-Q4 after the
  // stored ones and quality entries E1-E3, each stored through the one path with the context's settings.
  void LayOutEntries() {
    // The child answers what it could not store, nothing when every entry stands.
    const std::string failed = InChild([](SETTING_CONTEXT* ctx) {
      std::string failed;
      auto check = [&](bool stored, const char16_t* name) {
        if (!stored) failed += kvp::ToUtf8(name) + " not stored; ";
      };
      check(kvtest::Made(CreateDirectoryW(u"C:\\sets", nullptr)), u"C:\\sets");
      for (const char16_t* name : {u"U1", u"U2", u"U3", u"U4"}) {
        StgSetValue(ctx, sid::rdmWmKind, 1);
        StgSetString(ctx, StgFindItem(ctx, sid::wdmWmCharName), name);
        StgSetString(ctx, StgFindItem(ctx, sid::wdmWmChar), name);
        check(CfgAppendStamp(ctx, CFG_LIST_STAMPS.most) >= 0, name);
      }
      for (const char16_t* name : {u"Q1", u"Q2", u"Q3", u"Q4"}) {
        const std::u16string file = u"C:\\sets\\" + std::u16string(name) + u".rst";
        check(CfgWriteSettingsFileLocked(ctx->printer, file.c_str(), CFG_TRANSFER_PRESET, ctx) == 1 &&
                  CfgAppendPresetListEntry(ctx, file.c_str(), name, u"") >= 0,
              name);
      }
      for (const char16_t* name : {u"E1", u"E2", u"E3"}) {
        const std::u16string file = u"C:\\sets\\" + std::u16string(name) + u".rsr";
        check(CfgWriteSettingsFileLocked(ctx->printer, file.c_str(), CFG_TRANSFER_QUALITY, ctx) == 1 &&
                  CfgSetQualityEntryById(ctx, 0, file.c_str(), name) >= 0,
              name);
      }
      // Custom sizes S1-S6 in the first six slots (each its own measures), the last four free.
      check(CfgChangeStoredList(ctx, CFG_LIST_FREE_SIZES, [&](std::vector<CFG_STORED_ENTRY>& slots) {
        const std::u16string nameKey = NameKey(ctx, CFG_LIST_FREE_SIZES);
        for (size_t n = 0; n < slots.size(); ++n) {
          if (n >= 6) {
            slots[n].keys.clear();
            continue;
          }
          slots[n].Set(nameKey, u"S" + kvp::FromUtf8(std::to_string(n + 1)));
          slots[n].Set(kvp::WView(StgGetItemName(ctx, sid::wdmFreeSizeWidth)), kvp::FromUtf8(std::to_string(20000 + 1000 * n)));
        }
        return 1;
      }) == CFG_LIST_STORED, u"S1-S6");
      return failed;
    });
    EXPECT_EQ(failed, "");
  }

  // The road's change applied to `list` as it stands, `before` being the list the road read; whether
  // the road must tell its user that another program changed the list (the chosen entry, or the one
  // shown above it, is gone).
  static bool ApplyIntent(const Road& road, const SeenList& before, const std::u16string& chosen, SeenList& list) {
    auto x = std::find_if(list.begin(), list.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
    const bool gone = x == list.end();
    switch (road.intent) {
      case Intent::Add: {
        kvtest::SeenEntry added;
        added.name = road.name2;
        if (!road.list->fixed) {
          list.push_back(added);
          break;
        }
        // A list of fixed slots: the first free slot.
        auto free = std::find_if(list.begin(), list.end(), [](const kvtest::SeenEntry& e) { return e.name.empty(); });
        if (free != list.end()) *free = added;
        break;
      }
      case Intent::Rename:
        if (gone) return true;
        x->name = road.name2;
        x->held.clear();  // the road stores the entry's settings anew
        break;
      case Intent::Delete:
        if (gone) return true;
        list.erase(x);
        break;
      case Intent::MoveUp: {
        // The entry the list showed above X when the road read it.
        auto shown = std::find_if(before.begin(), before.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
        const std::u16string above = shown == before.begin() ? u"" : (shown - 1)->name;
        auto y = std::find_if(list.begin(), list.end(), [&](const kvtest::SeenEntry& e) { return e.name == above; });
        if (gone || y == list.end()) return true;
        std::iter_swap(x, y);
        break;
      }
      case Intent::TakeAsIs:
        if (!gone) {
          // A quality entry taken is stored into: the settings go into a file of its own, which it names
          // from then on. A stamp or a size taken is chosen as it is.
          if (road.list == &CFG_LIST_QUALITY) x->held.clear();
          break;
        }
        // Gone: a new entry of its settings and name, at the end or (fixed slots) in the first free slot.
        Road add = road;
        add.intent = Intent::Add;
        return ApplyIntent(add, before, chosen, list);
    }
    return false;
  }

  // The list the road should leave when the other writer's change came first, and whether the road must
  // have told its user that another program changed the list.
  SeenList Expected(const Road& road, Interleaving how, const SeenList& before, const std::u16string& chosen,
                    bool* told) {
    SeenList list = kvtest::AfterInterleaving(how, before, chosen, road.list->fixed);
    *told = ApplyIntent(road, before, chosen, list);
    for (kvtest::SeenEntry& e : list)
      if (e.name == kvtest::kAddedName) {
        e.serial = 0;
        e.held.clear();
      }
    return list;
  }

  // The same when the road's change came first: the other writer's change then finds the chosen entry
  // by its name, if it still has it.
  SeenList ExpectedRoadFirst(const Road& road, Interleaving how, const SeenList& before, const std::u16string& chosen) {
    SeenList list = before;
    ApplyIntent(road, before, chosen, list);
    for (kvtest::SeenEntry& e : list)
      if (e.name == road.name2 || (road.intent == Intent::TakeAsIs && e.name == chosen && e.serial == 0)) e.held.clear();
    list = kvtest::AfterInterleaving(how, list, chosen, road.list->fixed);
    for (kvtest::SeenEntry& e : list)
      if (e.name == kvtest::kAddedName) {
        e.serial = 0;
        e.held.clear();
      }
    return list;
  }

  // Runs the road with the other writer's change `how` made where the road's change begins; what its
  // user was told (the texts of the message boxes, or the call's answer). A call's work takes the
  // shared-files lock several times, reading the list and changing it: the change falls where it takes
  // the lock for the `at`-th time (from 1); `*takes` is how often it took it.
  std::vector<std::string> RunInterleaved(const Road& road, Interleaving how, const std::u16string& chosen, int index,
                                          int at, int* takes) {
    // "{X}" in a script stands for the chosen entry's row as the list shows it.
    std::string script = road.script;
    for (size_t n; (n = script.find("{X}")) != std::string::npos;) script.replace(n, 3, std::to_string(index));
    int code = -1;
    const std::string said = kvtest::RunInChild(
        [&] {
          StgInitLibraryLocks();
          SETTING_CONTEXT* other = OpenContext(printer_);
          if (!other) return std::string("(no context)");
          StgSetValue(other, sid::rdmLanguageID, 1);
          const CfgListChange change =
              kvtest::InterleavedChange(how, NameKey(other, *road.list), chosen, road.list->fixed);
          auto interleave = [&] {
            if (CfgChangeStoredList(other, *road.list, change) != CFG_LIST_STORED) std::fprintf(stderr, "the other writer's change was refused\n");
          };
          int taken = 0;
          std::function<void()> step = [&] {
            if (++taken == at) return interleave();
            kvp::test::AtPoint("shared files", step);
          };
          std::string out;
          if (road.call) {
            SETTING_CONTEXT* ctx = OpenContext(printer_);
            if (!ctx) return std::string("(no context)");
            StgSetValue(ctx, sid::rdmLanguageID, 1);
            if (road.prepare) road.prepare(ctx);
            kvp::test::AtPoint("shared files", step);
            out = road.call(ctx) + "\x1f";
          } else {
            // The sheet read the list when it filled it: the change falls where the script says, after the
            // user's choice and before the action that changes the list.
            kvtest::InterleaveStep() = interleave;
            for (const std::string& t : kvtest::PlayOnSheet(kvtest::Sheet::Document, printer_, kPrinter, script))
              out += t + "\x1f";
          }
          kvp::test::AtPoint("shared files", nullptr);
          return std::to_string(taken) + "\x1f" + out;
        },
        &code);
    EXPECT_EQ(code, 0);
    std::vector<std::string> told;
    for (size_t n = 0; n < said.size();) {
      const size_t e = said.find('\x1f', n);
      told.push_back(said.substr(n, e - n));
      n = e + 1;
    }
    *takes = told.empty() ? 0 : std::atoi(told.front().c_str());
    if (!told.empty()) told.erase(told.begin());
    return told;
  }

  // Every road with every interleaving, each from the same machine. A sheet's road has the other
  // writer's change fall where its script says; a call's, at each time it takes the shared-files lock in
  // turn, and after its work: the list left is the one the other writer's change and the road's leave
  // made one after the other, in either order, and the user was told when the chosen entry was gone.
  void EnumerateAll(const std::vector<Road>& roads) {
    LayOutEntries();
    kvtest::RootImage start(kvp::MachineRoot());
    for (const Road& road : roads) {
      for (Interleaving how : kvtest::kInterleavings) {
        const std::u16string chosen = Chosen(*road.list);
        int takes = 0;
        for (int at = 1; at == 1 || at <= takes + 1; ++at) {
          SCOPED_TRACE(std::string(road.name) + ", " + kvtest::NameOf(how) +
                       (road.call ? ", at lock " + std::to_string(at) : std::string()));
          start.Restore();
          const SeenList before = Read(*road.list);
          const auto shown = std::find_if(before.begin(), before.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
          ASSERT_NE(shown, before.end());
          const std::vector<std::string> told = RunInterleaved(road, how, chosen, int(shown - before.begin()), at, &takes);
          bool mustTell = false;
          const SeenList otherFirst = Expected(road, how, before, chosen, &mustTell);
          const SeenList roadFirst = ExpectedRoadFirst(road, how, before, chosen);
          // A call that took the lock fewer times had its work done before the other writer's change.
          const bool interleaved = !road.call || at <= takes;
          if (!interleaved) {
            EXPECT_EQ(InChild([&](SETTING_CONTEXT* ctx) {
                        return CfgChangeStoredList(ctx, *road.list,
                                                   kvtest::InterleavedChange(how, NameKey(ctx, *road.list), chosen,
                                                                             road.list->fixed)) == CFG_LIST_STORED
                                   ? std::string()
                                   : std::string("the other writer's change was refused");
                      }),
                      "");
          }
          const SeenList after = Read(*road.list);
          std::string lines;
          for (const std::string& t : told) lines += "  " + t + "\n";
          if (road.call) {
            EXPECT_EQ(told.empty() ? "" : told.front().substr(0, road.done.size()), road.done) << "told:\n" << lines;
          }
          // Where the road first takes the lock it has read nothing yet: the other writer's change comes
          // first. After its work the road's comes first. Between, either order explains the list.
          const bool asOtherFirst = interleaved && (at == 1 || SameList(after, otherFirst));
          if (asOtherFirst) {
            kvtest::ExpectSameList(after, otherFirst);
            EXPECT_EQ(ToldListChanged(told), mustTell) << "told:\n" << lines;
          } else {
            // Only the road first can explain the list: the road hit its entry and said nothing of a change.
            kvtest::ExpectSameList(after, roadFirst);
            if (interleaved) {
              EXPECT_FALSE(ToldListChanged(told)) << "told:\n" << lines;
            }
          }
          std::string said;
          for (const std::string& t : told) said += (said.empty() ? "" : "; ") + t;
          std::printf("road \"%s\", %s%s: %s [%s]\n", road.name, kvtest::NameOf(how),
                      road.call ? (" (at lock " + std::to_string(at) + " of " + std::to_string(takes) + ")").c_str() : "",
                      kvtest::Names(after).c_str(), said.c_str());
          if (!road.call) break;
        }
      }
    }
  }

  // Whether `got` is `expected` as ExpectSameList sees it, without failing.
  static bool SameList(const SeenList& got, const SeenList& expected) {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter quiet(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      kvtest::ExpectSameList(got, expected);
    }
    return results.size() == 0;
  }

  // The entry each list's roads choose.
  static std::u16string Chosen(const CFG_STORED_LIST& list) {
    if (&list == &CFG_LIST_STAMPS) return u"U3";
    if (&list == &CFG_LIST_PRESETS) return u"Q3";
    if (&list == &CFG_LIST_FREE_SIZES) return u"S3";
    return u"E2";
  }

  HANDLE printer_ = nullptr;

 private:
  kvtest::TempRoot root_;
};

// The number of the entry named `name` of the list as the context reads it now.
int NumberOf(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, const std::u16string& name) {
  return kvtest::IndexNamed(CfgReadStoredList(ctx, list), NameKey(ctx, list), name);
}

const char* const kSettingsFile = "C:\\sets\\document.rst";

// The settings-file road: the file the preparation saved, loaded; what the load answered.
std::string LoadSettingsFile(SETTING_CONTEXT* ctx) {
  SetLastError(ERROR_SUCCESS);
  const int answer = CfgReadSettingsFile(ctx->printer, kvp::FromUtf8(kSettingsFile).c_str(), 0, ctx);
  return "loaded " + std::to_string(answer) + " (" + std::to_string(StgGetLastError(ctx)) + ", error " +
         std::to_string(GetLastError()) + ")";
}

// The preparation of the settings-file road: the context's settings saved as the file the road loads.
void SaveSettingsFile(SETTING_CONTEXT* ctx) {
  if (CfgWriteSettingsFile(ctx->printer, kvp::FromUtf8(kSettingsFile).c_str(), 0, ctx) != 1)
    std::fprintf(stderr, "the settings file the road loads could not be written\n");
}

TEST_F(ListInterleavings, Stamps) {
  EnumerateAll({
      {"stamps: add a text stamp (document sheet, page 1003)", &CFG_LIST_STAMPS, Intent::Add, u"Mine",
       "page 1003\ninterleave\nclick 2091\ntype 2310 Mine\ntype 2312 MINE\nok\nok\n"},
      {"stamps: edit a stamp (document sheet, page 1003)", &CFG_LIST_STAMPS, Intent::Rename, u"U3 B",
       "page 1003\nclick 2088\nselect 2089 U3\ninterleave\nclick 2090\nkey 2310 END\ntype 2310  B\nok\nok\n"},
      {"stamps: delete a stamp (document sheet, page 1003)", &CFG_LIST_STAMPS, Intent::Delete, u"",
       "page 1003\nselect 2089 U3\ninterleave\nclick 2406\nanswer ok\nok\n"},
      // A settings file saved with U3 chosen, loaded: the list's U3 is chosen, or (gone) U3 comes back as a
      // new stamp at the end; no stamp is written over.
      {"stamps: load a settings file that chose one (settings-file load)", &CFG_LIST_STAMPS, Intent::TakeAsIs, u"U3", "",
       LoadSettingsFile,
       [](SETTING_CONTEXT* ctx) {
         CfgLoadStamp(ctx, NumberOf(ctx, CFG_LIST_STAMPS, u"U3"));
         StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 1);
         SaveSettingsFile(ctx);
       }},
  });
}

TEST_F(ListInterleavings, Presets) {
  EnumerateAll({
      {"presets: store the settings as a new preset (nested preset sheet)", &CFG_LIST_PRESETS, Intent::Add, u"Mine",
       "click 2003\ninterleave\npage 1002\nselect 2007 Roll 1\nclick 11111\ntype 2452 Mine\nok\nok\n"},
      // The name field starts with the entry's name, the text typed goes before it.
      {"presets: rename, storing the settings (maintenance dialog)", &CFG_LIST_PRESETS, Intent::Rename, u"RenamedQ3",
       "page 1003\nclick 2079\nselect 2139 {X}\ninterleave\ntype 2145 Renamed\nkey 2145 TAB\nclick 8\nok\n"},
      {"presets: delete (maintenance dialog)", &CFG_LIST_PRESETS, Intent::Delete, u"",
       "page 1003\nclick 2079\nselect 2139 {X}\ninterleave\nclick 2140\nanswer ok\nclick 8\nok\n"},
      {"presets: move up (maintenance dialog)", &CFG_LIST_PRESETS, Intent::MoveUp, u"",
       "page 1003\nclick 2079\nselect 2139 {X}\ninterleave\nclick 2143\nclick 8\nok\n"},
  });
}

TEST_F(ListInterleavings, QualityEntries) {
  EnumerateAll({
      {"quality entries: store into one (document sheet, page 1006)", &CFG_LIST_QUALITY, Intent::Rename, u"QE",
       "page 1006\nclick 2133\nselect 2134 {X}\nclick 2136\nselect 2457 {X}\ntype 2455 QE\ninterleave\nok\nanswer ok\nok\n"},
      // A settings file saved with E2 chosen, loaded: its quality settings go into E2 wherever it is now, or
      // (gone) into a new entry at the end, which has no name (a settings file does not hold the entry's
      // name); no other entry is written over, nor renamed.
      {"quality entries: load a settings file that chose one (settings-file load)", &CFG_LIST_QUALITY, Intent::TakeAsIs,
       u"", "",
       LoadSettingsFile,
       [](SETTING_CONTEXT* ctx) {
         const int e2 = NumberOf(ctx, CFG_LIST_QUALITY, u"E2");
         CfgLoadQualityByIndex(ctx, e2);
         StgSetValue(ctx, sid::rdmUseUserMacro, 1);
         StgSetValue(ctx, sid::rdmUserPrintMacro, uint64_t(32 + e2));
         SaveSettingsFile(ctx);
       }},
  });
}

// Custom sizes are ten fixed slots: another program's delete empties a slot, its add fills the first free
// one; no road adds or moves a slot of its own (a size is stored into a slot, or into a free one).
TEST_F(ListInterleavings, CustomSizes) {
  std::string rename = "page 1002\nclick 3530\nselect 2364 {X}\ninterleave\nkey 2365 END\n";
  for (int i = 0; i < 40; ++i) rename += "key 2365 BACK\n";
  rename += "type 2365 S3 B\nok\nok\nok\n";
  EnumerateAll({
      {"custom sizes: rename a slot (custom sizes button of page 1002)", &CFG_LIST_FREE_SIZES, Intent::Rename, u"S3 B",
       rename},
      // A settings file saved with S3 as the paper, loaded: the listed slot of its identity and size, or
      // (gone) the first free slot; no slot holding another size is written over.
      {"custom sizes: load a settings file whose paper is one (settings-file load)", &CFG_LIST_FREE_SIZES,
       Intent::TakeAsIs, u"S3", "",
       LoadSettingsFile,
       [](SETTING_CONTEXT* ctx) {
         StgSetValue(ctx, sid::dmPaperSize, uint64_t(384 + NumberOf(ctx, CFG_LIST_FREE_SIZES, u"S3")));
         SaveSettingsFile(ctx);
       }},
  });
}

}  // namespace
