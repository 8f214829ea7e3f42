// Every road that changes an entry of a stored list, with another writer's change made between the road's
// read of the list and its own change (kvtest/interleavings.h): an entry before the chosen one deleted,
// the chosen one deleted, one added, two exchanged. Each road runs in a forked child of this process with
// the driver set loaded as its hosts load it; the other writer changes the list through the driver's one
// path, with a context of its own, where the road's change begins. Afterwards the road's change hit the
// entry the user chose, or stored nothing and the user was told; nothing else changed.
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
  TakeAsIs,    // X is chosen as it is; gone, a new entry of its settings and name comes at the end
};

// How the road is run: on the document sheet (its script, "interleave" where the other writer's change is
// made: the sheet has filled its lists by then), or as a call with a context of the printer (the change
// made where the call next takes the shared-files lock, before it reads the list as stored).
struct Road {
  const char* name;
  const CFG_STORED_LIST* list;
  Intent intent;
  std::u16string name2;  // Add: the new entry's name; Rename: X's new name
  std::string script = {};
  std::function<std::string(SETTING_CONTEXT* ctx)> call = {};
  std::function<void(SETTING_CONTEXT* ctx)> prepare = {};  // with a context, before the road
};

// The key an entry of the list is named by.
std::u16string NameKey(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
  if (&list == &CFG_LIST_STAMPS) return std::u16string(kvp::WView(StgGetItemName(ctx, sid::wdmWmCharName)));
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
      return failed;
    });
    EXPECT_EQ(failed, "");
  }

  // The list the road should leave after the other writer's change, and whether the road must have told
  // its user that another program changed the list.
  SeenList Expected(const Road& road, Interleaving how, const SeenList& before, const std::u16string& chosen,
                    bool* told) {
    SeenList list = kvtest::AfterInterleaving(how, before, chosen);
    *told = false;
    auto x = std::find_if(list.begin(), list.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
    const bool gone = x == list.end();
    auto unknown = [](kvtest::SeenEntry& e) {
      e.serial = 0;
      e.held.clear();
    };
    switch (road.intent) {
      case Intent::Add: {
        kvtest::SeenEntry added;
        added.name = road.name2;
        list.push_back(added);
        break;
      }
      case Intent::Rename:
        if (gone) *told = true;
        else {
          x->name = road.name2;
          x->held.clear();  // the road stores the entry's settings anew
        }
        break;
      case Intent::Delete:
        if (gone) *told = true;
        else list.erase(x);
        break;
      case Intent::MoveUp: {
        // The entry the list showed above X when the road read it.
        auto shown = std::find_if(before.begin(), before.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
        const std::u16string above = shown == before.begin() ? u"" : (shown - 1)->name;
        auto y = std::find_if(list.begin(), list.end(), [&](const kvtest::SeenEntry& e) { return e.name == above; });
        if (gone || y == list.end()) *told = true;
        else std::iter_swap(x, y);
        break;
      }
      case Intent::TakeAsIs:
        if (gone) {
          kvtest::SeenEntry added;
          added.name = chosen;
          list.push_back(added);
        }
        break;
    }
    for (kvtest::SeenEntry& e : list)
      if (e.name == kvtest::kAddedName) unknown(e);
    return list;
  }

  // Runs the road with the other writer's change `how` made where the road's change begins; what its
  // user was told (the texts of the message boxes, or the call's answer).
  std::vector<std::string> RunInterleaved(const Road& road, Interleaving how, const std::u16string& chosen, int index) {
    // "{X}" in a script stands for the chosen entry's row as the list shows it.
    std::string script = road.script;
    for (size_t at; (at = script.find("{X}")) != std::string::npos;) script.replace(at, 3, std::to_string(index));
    int code = -1;
    const std::string said = kvtest::RunInChild(
        [&] {
          StgInitLibraryLocks();
          SETTING_CONTEXT* other = OpenContext(printer_);
          if (!other) return std::string("(no context)");
          StgSetValue(other, sid::rdmLanguageID, 1);
          const CfgListChange change = kvtest::InterleavedChange(how, NameKey(other, *road.list), chosen);
          auto interleave = [&] {
            if (CfgChangeStoredList(other, *road.list, change) != CFG_LIST_STORED) std::fprintf(stderr, "the other writer's change was refused\n");
          };
          // A call reads the list as its work begins: the change falls where it next takes the shared-files
          // lock, before it reads the list as stored.
          auto arm = [&] { kvp::test::AtPoint("shared files", interleave); };
          std::string out;
          if (road.call) {
            SETTING_CONTEXT* ctx = OpenContext(printer_);
            if (!ctx) return std::string("(no context)");
            StgSetValue(ctx, sid::rdmLanguageID, 1);
            if (road.prepare) road.prepare(ctx);
            arm();
            out = road.call(ctx) + "\x1f";
          } else {
            // The sheet read the list when it filled it: the change falls where the script says, after the
            // user's choice and before the action that changes the list.
            kvtest::InterleaveStep() = interleave;
            for (const std::string& t : kvtest::PlayOnSheet(kvtest::Sheet::Document, printer_, kPrinter, script))
              out += t + "\x1f";
          }
          kvp::test::AtPoint("shared files", nullptr);
          return out;
        },
        &code);
    EXPECT_EQ(code, 0);
    std::vector<std::string> told;
    for (size_t at = 0; at < said.size();) {
      const size_t e = said.find('\x1f', at);
      told.push_back(said.substr(at, e - at));
      at = e + 1;
    }
    return told;
  }

  // Every road with every interleaving, each from the same machine.
  void EnumerateAll(const std::vector<Road>& roads) {
    LayOutEntries();
    kvtest::RootImage start(kvp::MachineRoot());
    for (const Road& road : roads) {
      for (Interleaving how : kvtest::kInterleavings) {
        SCOPED_TRACE(std::string(road.name) + ", " + kvtest::NameOf(how));
        start.Restore();
        const std::u16string chosen = Chosen(*road.list);
        const SeenList before = Read(*road.list);
        const auto shown = std::find_if(before.begin(), before.end(), [&](const kvtest::SeenEntry& e) { return e.name == chosen; });
        ASSERT_NE(shown, before.end());
        const std::vector<std::string> told = RunInterleaved(road, how, chosen, int(shown - before.begin()));
        bool mustTell = false;
        const SeenList expected = Expected(road, how, before, chosen, &mustTell);
        const SeenList after = Read(*road.list);
        kvtest::ExpectSameList(after, expected);
        std::string lines;
        for (const std::string& t : told) lines += "  " + t + "\n";
        EXPECT_EQ(ToldListChanged(told), mustTell) << "told:\n" << lines;
        std::printf("road \"%s\", %s: %s\n", road.name, kvtest::NameOf(how), kvtest::Names(after).c_str());
      }
    }
  }

  // The entry each list's roads choose.
  static std::u16string Chosen(const CFG_STORED_LIST& list) {
    if (&list == &CFG_LIST_STAMPS) return u"U3";
    if (&list == &CFG_LIST_PRESETS) return u"Q3";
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
      {"stamps: load a settings file that chose one (settings-file load)", &CFG_LIST_STAMPS, Intent::TakeAsIs, u"", "",
       [](SETTING_CONTEXT* ctx) {
         const int answer = CfgReadSettingsFile(ctx->printer, kvp::FromUtf8(kSettingsFile).c_str(), 0, ctx);
         return "loaded " + std::to_string(answer);
       },
       [](SETTING_CONTEXT* ctx) {
         CfgLoadStamp(ctx, NumberOf(ctx, CFG_LIST_STAMPS, u"U3"));
         StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 1);
         if (CfgWriteSettingsFile(ctx->printer, kvp::FromUtf8(kSettingsFile).c_str(), 0, ctx) != 1)
           std::fprintf(stderr, "the settings file the road loads could not be written\n");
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
       "page 1006\nclick 2133\nselect 2134 {X}\nclick 2136\nselect 2457 {X}\ntype 2455 QE\ninterleave\nok\nok\n"},
  });
}

}  // namespace
