// The installer's roads that change a stored list of a driver INI copy (a user's copy, the machine's, a
// copy being brought up to the model's), made to fail at each of their writes and ended at each of them.
// Each run is a forked child of this process; the parent reads every list of the files back after each
// run: each list is as it was or as the road leaves it, never anything in between, and a road that
// answers tells a failed write by its answer and the error it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvtest/list_entries.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "features/fm_locks.h"
#include "features/fm_modules.h"
#include "inst_bundles.h"
#include "inst_data_folder.h"
#include "inst_ini_util.h"
#include "inst_install_state.h"
#include "inst_lists.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/fixture_answers.h"
#include "kvtest/profile_strings.h"
#include "settings/feature_modules.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

// Whether `name` is `prefix` followed by an entry number (compared without regard to case).
bool Numbered(std::u16string_view name, std::u16string_view prefix) {
  return name.size() > prefix.size() && kvp::WEqualI(name.substr(0, prefix.size()), prefix) &&
         name[prefix.size()] >= u'0' && name[prefix.size()] <= u'9';
}

// Every stored list, with the locked copies of the stamps.
const std::vector<const CFG_STORED_LIST*>& Lists() {
  static const std::vector<const CFG_STORED_LIST*> lists = [] {
    std::vector<const CFG_STORED_LIST*> all(std::begin(CFG_STORED_LISTS), std::end(CFG_STORED_LISTS));
    all.push_back(&CFG_LIST_STAMP_LOCKS);
    return all;
  }();
  return lists;
}

// Whether `section` names an entry of a section list: its prefix, an entry number, the region code and
// what follows it.
bool EntrySection(std::u16string_view section, const CFG_STORED_LIST& list, std::u16string_view suffix) {
  if (!Numbered(section, list.prefix)) return false;
  size_t at = std::u16string_view(list.prefix).size();
  while (at < section.size() && section[at] >= u'0' && section[at] <= u'9') ++at;
  return kvp::WEqualI(section.substr(at), std::u16string(suffix) + list.after);
}

// Every list a file holds as the next reader finds it (read through the platform, not through the driver,
// which would repair a torn list): per list, its count key, the keys of its key entries and the lines of
// its section entries, whatever the count says; and the other keys of the region section (`region`), the
// lists' limits among them.
std::map<std::string, std::string> ListsOf(const std::u16string& ini, const std::u16string& suffix,
                                           const std::u16string& region) {
  kvp::test::NoteOutsideChange();
  std::vector<WCHAR> names(1 << 16), lines(1 << 16);
  std::map<std::string, std::string> out;
  for (const std::u16string& section :
       kvtest::ProfileStrings(names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), ini.c_str()))) {
    const CFG_STORED_LIST* whole = nullptr;
    for (const CFG_STORED_LIST* list : Lists())
      if (list->SectionEntries() && EntrySection(section, *list, suffix)) whole = list;
    const DWORD n = GetPrivateProfileSectionW(section.c_str(), lines.data(), DWORD(lines.size()), ini.c_str());
    for (const std::u16string& line : kvtest::ProfileStrings(lines, n)) {
      const std::u16string key = line.substr(0, line.find(u'='));
      const CFG_STORED_LIST* of = whole;
      for (const CFG_STORED_LIST* list : Lists())
        if ((list->countKey && kvp::WEqualI(key, list->countKey)) ||
            (!list->SectionEntries() && Numbered(key, list->prefix)))
          of = list;
      if (of) out[of->name] += kvp::ToUtf8(u"[" + section + u"] " + line) + "\n";
      else if (kvp::WEqualI(section, region)) out["region keys"] += kvp::ToUtf8(line) + "\n";
    }
  }
  return out;
}

// One road: how its files start, what it does (in the child: its answer), the files whose lists it
// changes, and whether its answer tells a failed write (0, with the error left as the last error).
struct Road {
  const char* name;
  std::function<void()> prepare;
  std::function<int()> run;
  std::vector<std::u16string> files;
  bool tells = false;
};

// What a run in the child came to: the writes it attempted, its answer and the error it left.
struct Ran {
  unsigned writes = 0;
  int answer = 0;
  DWORD error = 0;
};

enum class Mode { Plain, Fail, Crash };

class InstListChanges : public CompanionPrinterTest {
 protected:
  void SetUp() override {
    CompanionPrinterTest::SetUp();
    WCHAR p[260] = {};
    ASSERT_TRUE(CfgGetIniPathForPrinter(p, 260, 0, printer_));
    machine_ = p;
    ASSERT_TRUE(CfgGetIniPathForPrinter(p, 260, 1, printer_));
    user_ = p;
    for (const std::u16string& f : {machine_, user_}) EXPECT_TRUE(InstCreateFolder(Folder(f).c_str()));
  }
  void TearDown() override {
    StgResetPlatformQueryCaches();
    CompanionPrinterTest::TearDown();
  }
  static std::u16string Folder(const std::u16string& path) { return path.substr(0, path.rfind(u'\\')); }
  void Put(const std::u16string& ini, const std::u16string& key, const std::u16string& value,
           const std::u16string& section) {
    ASSERT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), ini.c_str()));
  }
  std::u16string Stamp(int n) {
    WCHAR s[260] = {};
    return CfgFormatStampSection(s, n, 0, ctx_);
  }
  std::u16string Profile(int n) { return u"ColorMatching" + kvp::FromUtf8(std::to_string(n)) + CfgGetRegionSuffix(ctx_); }
  std::u16string Item(WORD id) { return StgGetItemName(ctx_, id); }
  std::u16string Size(int n) {
    WCHAR s[260] = {};
    return CfgFormatFreeSizeSection(s, n, 0, ctx_);
  }
  std::u16string Text(const char* prefix, int n) { return kvp::FromUtf8(prefix + std::to_string(n)); }

  // Runs the road in a forked child armed as `mode` says: what it came to (nothing when it ended), and
  // how the child ended.
  Ran Run(const Road& road, Mode mode, unsigned n, int* exitCode) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      if (mode == Mode::Fail) kvp::test::FailWriteAt(n);
      else if (mode == Mode::Crash) kvp::test::CrashWriteAt(n);
      else kvp::test::FailWriteAt(0);
      Ran ran;
      ran.answer = road.run();
      ran.error = GetLastError();
      ran.writes = kvp::test::WriteCount();
      kvp::test::FailWriteAt(0);
      const ssize_t w = write(fds[1], &ran, sizeof ran);
      _exit(w == sizeof ran ? 0 : 1);
    }
    close(fds[1]);
    Ran ran;
    if (read(fds[0], &ran, sizeof ran) != sizeof ran) ran = Ran{};
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
  }

  // The road run plainly, then failed and ended at each of its writes, its files put back between runs.
  // Its count of writes.
  unsigned Enumerate(const Road& road) {
    SCOPED_TRACE(road.name);
    road.prepare();
    std::map<std::u16string, std::string> bytes;  // the files as they start ("\x01" for none)
    for (const std::u16string& f : road.files) {
      std::string host;
      EXPECT_EQ(kvp::MapPath(f, host), DWORD(ERROR_SUCCESS));
      std::ifstream in(host, std::ios::binary);
      bytes[f] = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "\x01";
    }
    auto restore = [&] {
      for (const auto& [f, b] : bytes) {
        std::string host;
        kvp::MapPath(f, host);
        if (b == "\x01") std::remove(host.c_str());
        else std::ofstream(host, std::ios::binary | std::ios::trunc) << b;
      }
      kvp::test::NoteOutsideChange();
    };
    auto lists = [&] {
      std::map<std::string, std::string> all;
      for (const std::u16string& f : road.files)
        for (const auto& [list, text] : ListsOf(f, CfgGetRegionSuffix(ctx_), CfgGetRegionSection(ctx_))) all[kvp::ToUtf8(f) + ": " + list] = text;
      return all;
    };
    const auto before = lists();
    int code = 0;
    const Ran plain = Run(road, Mode::Plain, 0, &code);
    const unsigned writes = plain.writes;
    EXPECT_EQ(code, 0);
    if (road.tells) {
      EXPECT_EQ(plain.answer, 1) << "the road failed plainly";
    }
    const auto after = lists();
    EXPECT_NE(after, before) << "the road changed no list";
    // What the road leaves is a whole list: a count as stored names exactly the whole entries stored.
    for (const std::u16string& f : road.files)
      for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
        if (list->fixed) continue;
        const std::u16string section = list->section == CfgListSection::Printer ? name_ : CfgGetRegionSection(ctx_);
        const int count = GetPrivateProfileIntW(section.c_str(), list->countKey, -1, f.c_str());
        const size_t whole = list->section == CfgListSection::Printer ? CfgReadPrinterListIn(f.c_str(), section.c_str(), *list).size()
                                                                      : CfgReadStoredListIn(ctx_, f.c_str(), *list).size();
        if (count >= 0) {
          EXPECT_EQ(size_t(count), whole) << kvp::ToUtf8(f) << ": " << list->name << " torn";
        }
      }
    EXPECT_GT(writes, 0u);
    // Every list of the files as it was or as the road leaves it: the road's changes go in together or
    // not at all, never some lists changed and others not.
    auto check = [&](const char* how, unsigned n) {
      const auto now = lists();
      if (now != before && now != after) {
        std::string changed, kept;
        for (const auto& [name, text] : now) {
          auto b = before.find(name);
          auto a = after.find(name);
          const bool wasBefore = b != before.end() && b->second == text, isAfter = a != after.end() && a->second == text;
          if (wasBefore && !isAfter) kept += " " + name;
          if (isAfter && !wasBefore) changed += " " + name;
        }
        ADD_FAILURE() << how << " at write " << n << ": the road changed" << changed << " but left" << kept;
      }
      std::set<std::string> names;
      for (const auto* m : {&before, &after, &now})
        for (const auto& [name, text] : *m) names.insert(name);
      for (const std::string& name : names) {
        auto text = [&name](const std::map<std::string, std::string>& m) {
          auto it = m.find(name);
          return it == m.end() ? std::string() : it->second;
        };
        EXPECT_TRUE(text(now) == text(before) || text(now) == text(after))
            << how << " at write " << n << ", " << name << " reads:\n" << text(now) << "before:\n" << text(before)
            << "after:\n" << text(after);
      }
    };
    // The road's writes are counted by ending it at each in turn: a run from the files as they start
    // makes fewer than the first plain run when that run left other files behind (a user's copies).
    unsigned reached = 0;
    for (unsigned n = 1; n <= writes; ++n) {
      restore();
      Run(road, Mode::Crash, n, &code);
      if (code != kvp::test::kCrashExitCode) break;
      reached = n;
      check("ended", n);
      restore();
      const Ran failed = Run(road, Mode::Fail, n, &code);
      EXPECT_EQ(code, 0);
      check("failed", n);
      // A failed write that kept a change of a list out is told; one of other keys may go untold.
      if (road.tells && lists() != after) {
        EXPECT_EQ(failed.answer, 0) << "the road took write " << n << " for made";
        EXPECT_NE(failed.error, DWORD(ERROR_SUCCESS)) << "the road left no error for write " << n;
      }
    }
    EXPECT_GT(reached, 0u);
    restore();
    return reached;
  }

  void EnumerateAll(const std::vector<Road>& roads) {
    for (const Road& road : roads) std::printf("road \"%s\": %u writes\n", road.name, Enumerate(road));
  }

  std::u16string machine_, user_;
};

class InstStampChanges : public InstListChanges {};
class InstProfileChanges : public InstListChanges {};
class InstUserCopyChanges : public InstListChanges {};
class InstBatchCopyChanges : public InstListChanges {};
class InstSizeChanges : public InstListChanges {};
class InstRepairChanges : public InstListChanges {};
class InstStampLockChanges : public InstListChanges {};
class InstBundleChanges : public InstListChanges {};

TEST_F(InstStampChanges, EveryWriteFailedOrEnded) {
  const std::u16string region = CfgGetRegionSection(ctx_), model = Folder(machine_) + u"\\model.ini",
                       users = Folder(machine_) + u"\\users.ini";
  EnumerateAll({
      {"stamps: a model's stamps brought into a copy that holds stamps of its own (set-up)",
       [&] {
         const char16_t* offered[] = {u"CONFIDENTIAL", u"NEW", u"NEWER"};
         Put(model, u"StampCount", u"3", region);
         for (int n = 0; n < 3; ++n) {
           Put(model, Item(sid::rdmWmKind), u"1", Stamp(n));
           Put(model, Item(sid::wdmWmCharName), offered[n], Stamp(n));
         }
         const char16_t* held[] = {u"CONFIDENTIAL", u"Mine"};
         Put(users, u"StampCount", u"2", region);
         for (int n = 0; n < 2; ++n) {
           Put(users, Item(sid::rdmWmKind), u"1", Stamp(n));
           Put(users, Item(sid::wdmWmCharName), held[n], Stamp(n));
         }
         Put(users, u"FreeSizeCount", u"0", region);
         Put(users, u"CmmCount", u"0", region);
       },
       [&] { return InstCopyListSectionsAlways(users.c_str(), model.c_str(), ctx_); },
       {users},
       true},
  });
}

TEST_F(InstProfileChanges, EveryWriteFailedOrEnded) {
  const std::u16string region = CfgGetRegionSection(ctx_), model = Folder(machine_) + u"\\model.ini",
                       users = Folder(machine_) + u"\\users.ini";
  EnumerateAll({
      {"colour-matching profiles: a model's default profiles put into a copy without them (set-up)",
       [&] {
         Put(model, u"CmmDefault", u"2", region);
         Put(model, u"CmmCount", u"3", region);
         for (int n = 0; n < 3; ++n) {
           Put(model, u"rdmColorMatchingMode", kvp::FromUtf8(std::to_string(n)), Profile(n));
           Put(model, u"wdmColorProfilePath", u"p.icm", Profile(n));
         }
         EXPECT_TRUE(kvtest::Gone(DeleteFileW(users.c_str())));
       },
       [&] {
         STG_CMM_LIMITS_ARG limits{model.c_str(), users.c_str(), 0, 0};
         StgBroadcastModuleEvent(ctx_, 15, &limits);
         SetLastError(DWORD(limits.error));
         return limits.error ? 0 : 1;
       },
       {users},
       true},
  });
}

TEST_F(InstUserCopyChanges, EveryWriteFailedOrEnded) {
  const std::u16string inMachine = Folder(machine_) + u"\\a.rsd", elsewhere = u"C:\\elsewhere\\b.rsd",
                       alsoInMachine = Folder(machine_) + u"\\c.rsd";
  PRINTER_INFO_2W* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EnumerateAll({
      {"presets and quality entries: a user's copy made to name the user's files (terminal server)",
       [&] {
         Put(inMachine, u"Kept", u"1", name_);
         Put(alsoInMachine, u"Kept", u"2", name_);
         Put(user_, u"Count", u"3", name_);
         Put(user_, u"PresetList0", inMachine, name_);
         Put(user_, u"PresetList0Name", u"A", name_);
         Put(user_, u"PresetList1", elsewhere, name_);
         Put(user_, u"PresetList1Name", u"B", name_);
         Put(user_, u"PresetList2", alsoInMachine, name_);
         Put(user_, u"PresetList2Name", u"C", name_);
         Put(user_, u"QualityCount", u"1", name_);
         Put(user_, u"QualityList0", inMachine, name_);
         Put(user_, u"QualityList0Name", u"Q", name_);
       },
       [&] { return InstCorrectTsIni(printer_, info); },
       {user_}},
  });
  StgFree(info);
}

TEST_F(InstBatchCopyChanges, EveryWriteFailedOrEnded) {
  const std::u16string inMachine = Folder(machine_) + u"\\a.rsd", elsewhere = u"C:\\elsewhere\\b.rsd";
  PRINTER_INFO_2W* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EnumerateAll({
      {"presets and quality entries: the machine's lists given to a user after a batch install",
       [&] {
         Put(machine_, u"BatchInstRst", u"C:\\nowhere\\batch.rsb", name_);
         Put(machine_, u"Count", u"2", name_);
         Put(machine_, u"PresetList0", inMachine, name_);
         Put(machine_, u"PresetList0Name", u"A", name_);
         Put(machine_, u"PresetList0Comment", u"first", name_);
         Put(machine_, u"PresetList1", elsewhere, name_);
         Put(machine_, u"PresetList1Name", u"B", name_);
         Put(machine_, u"QualityCount", u"1", name_);
         Put(machine_, u"QualityList0", inMachine, name_);
         Put(machine_, u"QualityList0Name", u"Q", name_);
         Put(user_, u"Count", u"1", name_);
         Put(user_, u"PresetList0", u"C:\\old\\z.rsd", name_);
         Put(user_, u"PresetList0Name", u"Z", name_);
       },
       [&] { return InstCopyBatchInstallToUser(printer_, info); },
       {user_}},
  });
  StgFree(info);
}

TEST_F(InstSizeChanges, EveryWriteFailedOrEnded) {
  const std::u16string region = CfgGetRegionSection(ctx_), model = Folder(machine_) + u"\\model.ini",
                       users = Folder(machine_) + u"\\users.ini", defaults = Folder(machine_) + u"\\defaults.rsb";
  // The model's four sizes; the users' copy holds two below its count (one renamed) and one beyond it.
  auto sizes = [&] {
    Put(model, u"FreeSizeCount", u"10", region);
    for (int n = 0; n < 4; ++n) {
      Put(model, Item(sid::wdmFreeSizeName), Text("Model size ", n), Size(n));
      Put(model, Item(sid::wdmFreeSizeWidth), u"3000", Size(n));
    }
    Put(users, u"FreeSizeCount", u"2", region);
    Put(users, Item(sid::wdmFreeSizeName), u"Model size 0", Size(0));
    Put(users, Item(sid::wdmFreeSizeName), u"Renamed", Size(1));
    Put(users, Item(sid::wdmFreeSizeName), u"Mine", Size(5));
  };
  EnumerateAll({
      {"custom sizes: a model's sizes brought into a copy that holds sizes of its own (set-up)",
       [&] {
         sizes();
         Put(users, u"StampCount", u"0", region);
       },
       [&] { return InstCopyListSectionsAlways(users.c_str(), model.c_str(), ctx_); },
       {users},
       true},
      {"custom sizes: the default bundle's sizes put into a copy with its version (set-up)",
       [&] {
         sizes();
         Put(CfgGetModelIniPath(ctx_), u"DefaultRst", defaults, CfgGetRsdSection(ctx_));
         for (int n = 0; n < 3; ++n) Put(defaults, Item(sid::wdmFreeSizeLength), u"4200", Size(n));
         Put(model, u"RstVersion", u"322", CfgGetRegionCode(ctx_));
       },
       [&] {
         CfgIniWrites pending;
         EXPECT_TRUE(InstCopyRstVersion(users.c_str(), model.c_str(), ctx_, &pending));
         const int r = InstCopyDefaultFreeSizes(users.c_str(), model.c_str(), ctx_, &pending);
         if (r >= 0 && !pending.Write(users.c_str())) return 0;
         return r > 0 ? 1 : 0;
       },
       {users},
       true},
  });
}

// The set-up's repair of entries that lack keys, on the printer's own copy: a custom size without its
// width and tray and a stamp without its density are completed from the model's.
TEST_F(InstRepairChanges, EveryWriteFailedOrEnded) {
  const std::u16string ini = CfgGetIniPath(ctx_), region = CfgGetRegionSection(ctx_);
  EnumerateAll({
      {"custom sizes and stamps: entries that lack a key completed from the model's (set-up)",
       [&] {
         ASSERT_EQ(InstRepairListEntries(ctx_), 1);
         ASSERT_GE(CfgGetStampCount(ctx_), 2);
         Put(ini, Item(sid::wdmFreeSizeName), u"Renamed", Size(1));
         Put(ini, Item(sid::wdmFreeSizeWidth), u"", Size(3));
         Put(ini, Item(sid::wdmFreeSizeTray), u"", Size(7));
         Put(ini, Item(sid::wdmWmDensity), u"", Stamp(1));
       },
       [&] { return InstRepairListEntries(ctx_); },
       {ini},
       true},
  });
}

// The locked copies of the stamps, which the device sheet stores for every stamp while the default is
// locked and removes when the lock is lifted.
TEST_F(InstStampLockChanges, EveryWriteFailedOrEnded) {
  const std::u16string ini = CfgGetIniPath(ctx_);
  auto lock = [&](int n) { return Stamp(n) + u"Lock"; };
  auto stamps = [&] {
    for (int n = CfgGetStampCount(ctx_); n < 3; ++n) ASSERT_EQ(kvtest::SaveStampAt(ctx_, n), 1);
  };
  EnumerateAll({
      {"stamp locks: every stamp's locked copy removed when the default lock is lifted (device sheet)",
       [&] {
         stamps();
         for (int n = 0; n < 3; ++n) Put(ini, Item(sid::wdmWmDensity), u"50", lock(n));
       },
       [&] { return FmDeleteStampLockSections(ctx_); },
       {ini},
       true},
      {"stamp locks: every stamp's locked copy stored while the default is locked (device sheet)",
       [&] {
         stamps();
         for (int n = 0; n < 2; ++n) Put(ini, Item(sid::wdmWmDensity), u"1", lock(n));
         Put(ini, Item(sid::wdmWmDensity), u"1", lock(9));
       },
       [&] { return FmSaveStampLockSections(ctx_); },
       {ini},
       true},
  });
}

// A batch bundle's custom sizes and stamps applied to the printer's copy: each list in one replacement.
TEST_F(InstBundleChanges, EveryWriteFailedOrEnded) {
  const std::u16string ini = CfgGetIniPath(ctx_), bundle = Folder(machine_) + u"\\RBUNDL01.rsb",
                       section = CfgGetRsdSection(ctx_);
  EnumerateAll({
      {"custom sizes and stamps: a batch bundle's applied to the printer's copy (batch install)",
       [&] {
         for (int n = CfgGetStampCount(ctx_); n < 1; ++n) ASSERT_EQ(kvtest::SaveStampAt(ctx_, n), 1);
         EXPECT_TRUE(CfgWriteRstHeader(bundle.c_str(), nullptr, ctx_, section.c_str(), 0));
         Put(bundle, u"FreeSizeCount", u"3", section);
         Put(bundle, u"StampCount", u"2", section);
         for (int n = 0; n < 3; ++n) {
           Put(bundle, u"RstVersion", u"322", Size(n));
           Put(bundle, Item(sid::wdmFreeSizeName), Text("Bundle size ", n), Size(n));
           for (WORD id : {sid::wdmFreeSizeWidth, sid::wdmFreeSizeLength}) Put(bundle, Item(id), u"12000", Size(n));
           for (WORD id : {sid::wdmFreeSizeTray, sid::wdmFreeSizeOrient}) Put(bundle, Item(id), u"1", Size(n));
         }
         for (int n = 0; n < 2; ++n) {
           Put(bundle, u"RstVersion", u"322", Stamp(n));
           Put(bundle, Item(sid::rdmWmKind), u"1", Stamp(n));
           Put(bundle, Item(sid::wdmWmChar), Text("BUNDLE ", n), Stamp(n));
           Put(bundle, Item(sid::wdmWmCharName), Text("Bundle stamp ", n), Stamp(n));
         }
       },
       [&] {
         const int sizes = InstLoadBundleFreeSizes(bundle.c_str(), section.c_str(), ctx_);
         const DWORD error = GetLastError();
         const int stamps = InstLoadBundleStamps(bundle.c_str(), section.c_str(), ctx_);
         if (!sizes) SetLastError(error);
         return sizes && stamps ? 1 : 0;
       },
       {ini},
       true},
  });
}

}  // namespace
