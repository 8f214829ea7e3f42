// Driver INI lists: presets appended, cleared and loaded (with the watermark check), snapshots restored
// bit-exactly, quality entry names, stamps per region with the scratch stamp, the section swap, the
// interface font, and two processes appending to one list or adding presets and stamps at once.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/testhooks.h"
#include "kvplat/error.h"
#include "kvtest/list_entries.h"
#include "kvtest/list_references.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/tests/platform_queries_fixture.h"
#include "settings/units.h"

using namespace kvcfgtest;

namespace {

class DriverLists : public MachineTest {
 public:
  void SetUp() override {
    MachineTest::SetUp();
    SetSwitch("ACP", "1252");
    printer_ = AddPrinter(u"Plotter");
    ctx_ = Context(printer_, 0);
    ASSERT_NE(ctx_, nullptr);
    StgSetValue(ctx_, sid::rdmLanguageID, 1);  // region "us"
    ini_ = S(CfgGetIniPath(ctx_));
    ASSERT_FALSE(ini_.empty());
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn", nullptr));  // made by the set-up of a real machine
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    MachineTest::TearDown();
  }
  std::u16string Get(const std::u16string& section, const std::u16string& key) {
    WCHAR buf[300];
    CfgIniGetString(section.c_str(), key.c_str(), u"<none>", buf, 300, ini_.c_str());
    return S(buf);
  }
  std::u16string Printer(const std::u16string& key) { return Get(u"Plotter", key); }
  void Put(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(CfgIniWriteString(section.c_str(), key.c_str(), value.c_str(), ini_.c_str()));
  }
  // n whole stamps of the region "us" and their count, as an installation leaves them.
  void StoreStamps(int n) {
    for (int i = 0; i < 40; ++i)
      EXPECT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(i) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
    for (int i = 0; i < n; ++i) Put(u"Stamp" + N(i) + u"us", u"Stored", u"1");
    Put(u"us", u"StampCount", N(n));
  }
  static std::u16string N(int n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  void Append(int n) {
    ASSERT_EQ(CfgAppendPresetListEntry(ctx_, (u"C:\\sets\\p" + N(n) + u".rsr").c_str(), (u"Preset " + N(n)).c_str(),
                                       (u"Comment " + N(n)).c_str()),
              1);
  }

  // Runs body(0) and body(1) in two child processes at once; each must answer 0.
  template <class Body>
  void InTwoProcesses(Body body) {
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
      children[p] = fork();
      ASSERT_GE(children[p], 0);
      if (children[p] == 0) {
        // The child opens the global mutex by its name again rather than share the parent's handle.
        StgFreeLibraryLocks();
        StgInitLibraryLocks();
        _exit(body(p));
      }
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }

  HANDLE printer_ = nullptr;
  SETTING_CONTEXT* ctx_ = nullptr;
  std::u16string ini_;
};

TEST_F(DriverLists, AppendWritesTheEntryAndRaisesTheCount) {
  EXPECT_EQ(CfgGetPresetCount(ctx_), 0);
  EXPECT_EQ(S(CfgGetPresetSection(ctx_)), u"Plotter");
  Append(0);
  Append(1);
  EXPECT_EQ(Printer(u"Count"), u"2");
  EXPECT_EQ(Printer(u"PresetList1"), u"C:\\sets\\p1.rsr");
  EXPECT_EQ(Printer(u"PresetList1Name"), u"Preset 1");
  EXPECT_EQ(Printer(u"PresetList1Comment"), u"Comment 1");
  EXPECT_EQ(CfgGetPresetCount(ctx_), 2);
  // A count that names entries never stored, or one edited into nonsense, is repaired by the next
  // change: the next entry follows the entries stored.
  int stored = 2;
  for (const char16_t* count : {u"7", u"-7", u"2147483647"}) {
    SCOPED_TRACE(kvp::ToUtf8(count));
    Put(u"Plotter", u"Count", count);
    Append(stored);
    ++stored;
    EXPECT_EQ(Printer(u"Count"), N(stored));
    EXPECT_EQ(Printer(u"PresetList" + N(stored - 1) + u"Name"), u"Preset " + N(stored - 1));
  }
}

TEST_F(DriverLists, ClearTakesTheEntriesWithTheCount) {
  for (int i = 0; i < 5; ++i) Append(i);
  CfgClearPresetList(ctx_);
  EXPECT_EQ(Printer(u"Count"), u"0");
  Append(10);
  Append(11);
  EXPECT_EQ(Printer(u"Count"), u"2");
  EXPECT_EQ(Printer(u"PresetList0Name"), u"Preset 10");
  EXPECT_EQ(Printer(u"PresetList1Name"), u"Preset 11");
  for (int i = 2; i < 5; ++i) EXPECT_EQ(Printer(u"PresetList" + N(i) + u"Name"), u"<none>");
}

// A stamp list torn by an older version (a count written apart from its entries, then the process
// killed) is repaired at the next count: every whole entry kept, in order, whether the count was lower
// or higher.
TEST_F(DriverLists, TornListsAreRepairedAtTheNextCount) {
  struct Case {
    const char* what;
    int stored, count;
  } cases[] = {{"count lower", 6, 3}, {"count zero", 2, 0}, {"count higher", 3, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreStamps(c.stored);
    Put(u"us", u"StampCount", N(c.count));
    EXPECT_EQ(CfgGetStampCount(ctx_), c.stored);
    EXPECT_EQ(Get(u"us", u"StampCount"), N(c.stored));
  }
}

// A change of a list reads every entry it writes over: no change makes a list longer than a read takes
// in, and a list an older version let grow longer is refused rather than written over past that.
TEST_F(DriverLists, AChangeWritesOverNoEntryItsReadingMissed) {
  struct Case {
    const char* what;
    int stored;
    bool appended;
  } cases[] = {{"one short of the most", 254, true}, {"as long as a change may make it", 255, false},
               {"longer than a read takes in", 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::u16string> keys, values;
    for (int i = 0; i < 300; ++i) {
      keys.push_back(u"PresetList" + N(i));
      values.push_back(i < c.stored ? u"C:\\sets\\p" + N(i) + u".rsr" : std::u16string());
    }
    std::vector<kvp::ProfileWrite> writes;
    for (size_t i = 0; i < keys.size(); ++i)
      writes.push_back({u"Plotter", keys[i].c_str(), values[i].empty() ? nullptr : values[i].c_str()});
    const std::u16string count = N(c.stored);
    writes.push_back({u"Plotter", u"Count", count.c_str()});
    ASSERT_TRUE(kvp::WriteProfileStrings(ini_.c_str(), writes.data(), writes.size()));

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CfgAppendPresetListEntry(ctx_, u"C:\\sets\\new.rsr", u"New", u""), c.appended ? 1 : 0);
    if (!c.appended) {
      const DWORD cause = GetLastError();
      EXPECT_EQ(cause, DWORD(ERROR_FILE_TOO_LARGE));
      WCHAR text[128];
      EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, cause, 0, text, 128,
                               nullptr),
                0u)
          << "the user can be told why";
    }
    for (int i = 0; i < c.stored; ++i) ASSERT_EQ(Printer(u"PresetList" + N(i)), values[size_t(i)]) << i;
    EXPECT_EQ(Printer(u"PresetList" + N(c.stored)), c.appended ? u"C:\\sets\\new.rsr" : u"<none>");
    EXPECT_EQ(Printer(u"Count"), N(c.appended ? c.stored + 1 : c.stored));
  }
}

TEST_F(DriverLists, KeysAndSectionNames) {
  WCHAR buf[CFG_LIST_NAME_CHARS];
  EXPECT_EQ(S(CfgFormatPresetKey(buf, 12, 0)), u"PresetList12");
  EXPECT_EQ(S(CfgFormatPresetKey(buf, 12, 1)), u"PresetList12Name");
  EXPECT_EQ(S(CfgFormatPresetKey(buf, 12, 2)), u"PresetList12Comment");
  EXPECT_EQ(S(CfgFormatPresetKey(buf, -2147483647 - 1, 2)), u"PresetList-2147483648Comment");
  EXPECT_EQ(S(CfgFormatQualityKey(buf, 3)), u"QualityList3");
  EXPECT_EQ(S(CfgFormatStampSection(buf, 7, 0, ctx_)), u"Stamp7us");
  StgSetValue(ctx_, sid::rdmLanguageID, 0);
  EXPECT_EQ(S(CfgFormatStampSection(buf, 7, 0, ctx_)), u"Stamp7jp");
}

// The watermark a loaded preset selects must name a stored stamp; the settings file itself is missing,
// so the values set before the load are what the check sees.
TEST_F(DriverLists, PresetLoadChecksTheSelectedStamp) {
  struct Case {
    int on, id, kind, stamps;
    int wantOn, wantId;
  } cases[] = {
      {1, 5, 1, 5, 0, 0},  // id not below the count: watermark off
      {1, 9, 0, 0, 0, 0},  // no stamps at all
      {0, 2, 1, 5, 0, 0},  // off stays off, id cleared
      {1, 4, 1, 5, 1, 4},  // a stored stamp of a drawn kind is loaded and kept
      {1, 2, 7, 5, 1, 2},  // another kind: nothing changes
  };
  Put(u"Plotter", u"PresetList0", u"C:\\nowhere\\missing.rsr");
  Put(u"Plotter", u"Count", u"1");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << " id " << c.id << " kind " << c.kind);
    StoreStamps(c.stamps);
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, (uint64_t)c.on);
    StgSetValue(ctx_, sid::rdmWmID, (uint64_t)c.id);
    StgSetValue(ctx_, sid::rdmWmKind, (uint64_t)c.kind);
    CfgLoadPresetByIndex(ctx_, 0);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), (uint64_t)c.wantOn);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), (uint64_t)c.wantId);
  }
  // Indices outside 0-15 load nothing: the watermark stays on with a stamp that does not exist.
  StoreStamps(0);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  StgSetValue(ctx_, sid::rdmWmID, 3);
  for (int index : {16, -1}) {
    EXPECT_EQ(CfgLoadPresetByIndex(ctx_, index), 0);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr), 1u);
  }
}

// A DEVMODE kept outside the driver (a document's) chose stamp B by its number; the list changes while it
// is away. Taken in again, it names B wherever B is now, or no stamp, never the stamp that took B's number.
TEST_F(DriverLists, ADocumentsStampFollowsItsStampOrIsSwitchedOff) {
  auto append = [](SETTING_CONTEXT* ctx, const char16_t* name) {
    StgSetValue(ctx, sid::rdmWmKind, 1);
    StgSetString(ctx, StgFindItem(ctx, sid::wdmWmCharName), name);
    return CfgAppendStamp(ctx, 32);
  };
  struct Case {
    const char* what;
    int remove;          // the stamp deleted while the document was away, or -1
    bool added;          // stamp C appended after it
    bool marked;         // a DEVMODE of this version (else an earlier one's, without the mark)
    uint64_t on, id;     // the choice read back
  } cases[] = {
      {"A deleted, C added: B at 3", 3, true, true, 1, 3},
      {"B deleted, C added: no stamp", 4, true, true, 0, 0},
      {"nothing changed: B at 4", -1, false, true, 1, 4},
      {"C added only: B at 4", -1, true, true, 1, 4},
      {"an earlier version's DEVMODE keeps its number", 3, true, false, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreStamps(3);
    ASSERT_EQ(append(ctx_, u"Stamp A"), 3);
    ASSERT_EQ(append(ctx_, u"Stamp B"), 4);
    ASSERT_EQ(CfgLoadStamp(ctx_, 4), 1);
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
    std::vector<BYTE> document(STG_DEVMODE_SIZE);
    std::memcpy(document.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
    if (!c.marked) StgSetDmStampMark(reinterpret_cast<DEVMODEW*>(document.data()), 0);
    if (c.remove >= 0) {
      ASSERT_EQ(CfgDeleteStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, c.remove)), CFG_LIST_STORED);
    }
    if (c.added) {
      ASSERT_GE(append(ctx_, u"Stamp C"), 3);
    }
    SETTING_CONTEXT* reader = Context(printer_, 0);
    ASSERT_NE(reader, nullptr);
    StgSetValue(reader, sid::rdmLanguageID, 1);
    ASSERT_EQ(StgMergeDevmode(reader, reinterpret_cast<DEVMODEW*>(document.data()), STG_MERGE_MODIFY), 1);
    EXPECT_EQ(StgGetValue(reader, sid::rdmFuncSelectWaterMark, nullptr), c.on);
    EXPECT_EQ(StgGetValue(reader, sid::rdmWmID, nullptr), c.id);
    if (c.on && c.marked) {
      EXPECT_EQ(Get(u"Stamp" + N(int(c.id)) + u"us", u"wdmWmCharName"), u"Stamp B");
    }
    StgReleaseContext(reader, STG_RELEASE_FREE);
  }
}

// A DEVMODE of an earlier version kept in its stamp byte a mark folded from the stamp's kind and name,
// which may equal the mark of another stamp's identity now. Taken in, it is followed as that version
// followed it: by its number while the stamp there bears that mark, else to the one stamp that bears it
// (two or none: switched off), never to the stamp whose identity bears the same byte; a DEVMODE of this
// version is followed by its stamp's identity. Either way it leaves marked by the identity of the stamp
// it names.
TEST_F(DriverLists, AnEarlierVersionsStampMarkIsFollowedByNameAndThisVersionsByIdentity) {
  auto append = [](SETTING_CONTEXT* ctx, const char16_t* name) {
    StgSetValue(ctx, sid::rdmWmKind, 1);
    StgSetString(ctx, StgFindItem(ctx, sid::wdmWmCharName), name);
    return CfgAppendStamp(ctx, 32);
  };
  // The earlier versions' mark of a text stamp of that name.
  auto nameMark = [](std::u16string_view name) {
    uint32_t h = 2166136261u;
    h = (h ^ u'1') * 16777619u;
    h = (h ^ 0xFFFFu) * 16777619u;
    for (char16_t c : name) h = (h ^ c) * 16777619u;
    return BYTE(h % 255u + 1u);
  };
  const BYTE bMark = nameMark(u"Stamp B");
  struct Case {
    const char* what;
    bool earlier;            // the DEVMODE keeps B's mark of names (else the mark of B's identity)
    bool removeA, removeB;   // deleted while the document was away
    const char16_t* twin;    // a stamp appended then, bearing B's mark of names too, or none
    const char16_t* chosen;  // the stamp named afterwards, none with the watermark off
  } cases[] = {
      {"earlier, nothing changed: B by its number", true, false, false, nullptr, u"Stamp B"},
      {"earlier, A deleted: the one stamp bearing B's mark", true, true, false, nullptr, u"Stamp B"},
      {"earlier, B deleted: no stamp bears its mark", true, false, true, nullptr, nullptr},
      {"earlier, A deleted, two stamps bear its mark", true, true, false, u"Stamp B", nullptr},
      {"this version, A deleted: B by its identity", false, true, false, nullptr, u"Stamp B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreStamps(3);
    ASSERT_EQ(append(ctx_, u"Stamp A"), 3);
    ASSERT_EQ(append(ctx_, u"Stamp B"), 4);
    // X comes next, its identity's mark the byte B's mark of names is.
    const std::vector<DWORD> ids = CfgReadStoredListIds(ctx_, CFG_LIST_STAMPS);
    Put(u"us", u"StampNextSerial", N(int(bMark) + 255 * (1 + int(*std::max_element(ids.begin(), ids.end()) / 255))));
    ASSERT_EQ(append(ctx_, u"Stamp X"), 5);
    ASSERT_EQ(CfgSerialMark(kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 5)), bMark);
    ASSERT_EQ(CfgLoadStamp(ctx_, 4), 1);
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
    std::vector<BYTE> document(STG_DEVMODE_SIZE);
    std::memcpy(document.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(document.data());
    ASSERT_EQ(StgGetDmMarkKind(dm), STG_MARKS_OF_IDENTITIES);
    if (c.earlier) {
      StgSetDmStampMark(dm, bMark);
      StgSetDmMarkKind(dm, 0);
    }
    if (c.removeA) {
      ASSERT_EQ(CfgDeleteStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 3)), CFG_LIST_STORED);
    }
    if (c.removeB) {
      ASSERT_EQ(CfgDeleteStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, c.removeA ? 3 : 4)), CFG_LIST_STORED);
    }
    if (c.twin) {
      ASSERT_GE(append(ctx_, c.twin), 3);
    }
    SETTING_CONTEXT* reader = Context(printer_, 0);
    ASSERT_NE(reader, nullptr);
    StgSetValue(reader, sid::rdmLanguageID, 1);
    ASSERT_EQ(StgMergeDevmode(reader, dm, STG_MERGE_MODIFY), 1);
    const bool on = StgGetValue(reader, sid::rdmFuncSelectWaterMark, nullptr) != 0;
    const int id = int(StgGetValue(reader, sid::rdmWmID, nullptr));
    EXPECT_EQ(on ? Get(u"Stamp" + N(id) + u"us", u"wdmWmCharName") : u"", c.chosen ? c.chosen : u"");
    if (on) {
      const DEVMODEW* merged = StgGetDevmode(reader);
      EXPECT_EQ(StgGetDmMarkKind(merged), STG_MARKS_OF_IDENTITIES);
      EXPECT_EQ(StgGetDmStampMark(merged), CfgSerialMark(kvtest::EntryId(reader, CFG_LIST_STAMPS, id)));
    }
    StgReleaseContext(reader, STG_RELEASE_FREE);
  }
}

// The same for each of a document's references (its stamp, preset and quality entry) taken in by the
// common merge: A deleted and C added, the document names B where B is now; B deleted and C added (C then
// holding B's old number), it names no stamp, no preset and no quality entry, never C.
TEST_F(DriverLists, ADocumentsReferencesFollowTheirEntriesThroughTheMerge) {
  for (const char16_t* deleted : {u"A", u"B"}) {
    SCOPED_TRACE(kvp::ToUtf8(deleted));
    kvtest::DocumentReferences lists(ctx_);
    ASSERT_TRUE(lists.EmptyLists());
    std::vector<BYTE> document = lists.ChooseB();
    const kvtest::ListReferences chosen = lists.Read(document.data());
    ASSERT_EQ(chosen, lists.NamingB());
    lists.DeleteAndAdd(deleted);
    SETTING_CONTEXT* reader = Context(printer_, 0);
    ASSERT_NE(reader, nullptr);
    StgSetValue(reader, sid::rdmLanguageID, 1);
    ASSERT_EQ(StgMergeDevmode(reader, reinterpret_cast<DEVMODEW*>(document.data()), STG_MERGE_MODIFY), 1);
    const kvtest::ListReferences merged = lists.Read(StgGetDevmode(reader));
    EXPECT_EQ(merged, lists.NamingB());
    EXPECT_NE(merged, chosen) << "every reference moved or went";
    StgReleaseContext(reader, STG_RELEASE_FREE);
  }
}

TEST_F(DriverLists, SnapshotRestoresBitExactlyAndOnlyItsOwnBits) {
  Put(u"Plotter", u"PresetList2", u"C:\\nowhere\\missing.rsr");
  ITEM_DESC* font = StgFindItem(ctx_, sid::rdmHFFontName);
  ASSERT_NE(font, nullptr);
  StgSetString(ctx_, font, u"Before");
  StgSetValue(ctx_, sid::rdmFuncSelectPoster, 0);  // shares the watermark switch's word, in no class
  // Nothing saved yet, and keys that are no preset slot never have a snapshot.
  for (const char16_t* key : {u"PresetList2", u"PresetList16", u"Other", u"presetlist2"})
    EXPECT_EQ(CfgPresetSnapshot(ctx_, key, 1), 0);
  CfgLoadPresetByIndex(ctx_, 2);  // saves the snapshot of "PresetList2"
  SETTING_STORE before = *ctx_->store;

  StgSetString(ctx_, font, u"After and longer");
  StgSetValue(ctx_, sid::rdmWmID, 77);
  StgSetValue(ctx_, sid::rdmWmKind, 3);
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
  StgSetValue(ctx_, sid::rdmFuncSelectPoster, 1);
  EXPECT_EQ(CfgPresetSnapshot(ctx_, u"PresetList2", 1), 1);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmFuncSelectPoster, nullptr), 1u);  // not the snapshot's bit
  StgSetValue(ctx_, sid::rdmFuncSelectPoster, 0);
  EXPECT_EQ(std::memcmp(before.bytes, ctx_->store->bytes, sizeof(before.bytes)), 0);

  // Appending, clearing and storing a stamp each free the snapshots.
  using Step = void (*)(DriverLists*);
  Step steps[] = {
      [](DriverLists* t) { t->Append(0); },
      [](DriverLists* t) { CfgClearPresetList(t->ctx_); },
      [](DriverLists* t) { EXPECT_TRUE(CfgSaveScratchStamp(t->ctx_)); },
  };
  for (Step step : steps) {
    CfgPresetSnapshot(ctx_, u"PresetList2", 2);
    ASSERT_NE(ctx_->work->presetSnapshots[2], nullptr);
    step(this);
    EXPECT_EQ(ctx_->work->presetSnapshots[2], nullptr);
    EXPECT_EQ(CfgPresetSnapshot(ctx_, u"PresetList2", 1), 0);
  }
}

TEST_F(DriverLists, StampsCountPerRegionAndTheScratchStampIsNeverCounted) {
  StoreStamps(5);
  EXPECT_EQ(Get(u"us", u"StampCount"), u"5");
  EXPECT_EQ(CfgGetStampCount(ctx_), 5);
  // The scratch stamp is stored on its own, a listed stamp over itself by its identity, a new one at the
  // list's end: the list never has a hole, and an identity no stamp holds stores nothing.
  const DWORD third = kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 3);
  ASSERT_NE(third, 0u);
  struct Case {
    const char* what;
    int (*save)(SETTING_CONTEXT* ctx, DWORD third);
    int answer, wantCount, wantId;
  } cases[] = {
      {"scratch", [](SETTING_CONTEXT* ctx, DWORD) { return CfgSaveScratchStamp(ctx); }, 1, 5, 256},
      {"stamp 3", [](SETTING_CONTEXT* ctx, DWORD id) { return CfgSaveStampById(ctx, id); }, CFG_LIST_STORED, 5, 3},
      {"a new stamp", [](SETTING_CONTEXT* ctx, DWORD) { return CfgAppendStamp(ctx, 32); }, 5, 6, 5},
      {"scratch again", [](SETTING_CONTEXT* ctx, DWORD) { return CfgSaveScratchStamp(ctx); }, 1, 6, 256},
      {"no stamp's identity", [](SETTING_CONTEXT* ctx, DWORD) { return CfgSaveStampById(ctx, 0); }, CFG_LIST_GONE, 6, 1},
      {"another new stamp", [](SETTING_CONTEXT* ctx, DWORD) { return CfgAppendStamp(ctx, 32); }, 6, 7, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, sid::rdmWmID, 1);
    EXPECT_EQ(c.save(ctx_, third), c.answer);
    EXPECT_EQ(CfgGetStampCount(ctx_), c.wantCount);
    EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), (uint64_t)c.wantId);
    // The section swap gives the printer name back.
    EXPECT_EQ(S(CfgGetPrinterName(ctx_)), u"Plotter");
  }
  EXPECT_EQ(Get(u"us", u"StampCount"), u"7");
  // Each region keeps its own count.
  StgSetValue(ctx_, sid::rdmLanguageID, 0);
  EXPECT_EQ(CfgGetStampCount(ctx_), 0);
  // Loading a stamp selects it.
  StgSetValue(ctx_, sid::rdmLanguageID, 1);
  CfgLoadStamp(ctx_, 4);
  EXPECT_EQ(StgGetValue(ctx_, sid::rdmWmID, nullptr), 4u);
  // Without a watermark on, nothing is reloaded.
  StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 0);
  EXPECT_EQ(CfgReloadSelectedStamp(ctx_), 0);
}

// A stamp whose settings cannot be composed (the driver INI named by no drive path, which no settings
// section is written to) is not stored, and the failure has its cause: the path, not a write that never
// happened.
TEST_F(DriverLists, AStampThatCannotBeComposedSaysWhy) {
  StoreStamps(2);
  const DWORD second = kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 1);
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(CfgKeepIniPath(ctx_, u"\\\\SERVER\\share\\kvdrvset.ini"));
  const struct {
    const char* what;
    bool (*failed)(SETTING_CONTEXT* ctx, DWORD second);
  } saves[] = {
      {"a new stamp", [](SETTING_CONTEXT* ctx, DWORD) { return CfgAppendStamp(ctx, 32) == CFG_ADD_FAILED; }},
      {"a stored stamp", [](SETTING_CONTEXT* ctx, DWORD id) { return CfgSaveStampById(ctx, id) == CFG_LIST_FAILED; }},
      {"the settings' stamp", [](SETTING_CONTEXT* ctx, DWORD) { return CfgTakeStampOfSettings(ctx) == CFG_LIST_FAILED; }},
  };
  for (const auto& save : saves) {
    SCOPED_TRACE(save.what);
    StgSetValue(ctx_, sid::rdmWmID, 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(save.failed(ctx_, second));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_PATHNAME);
    EXPECT_EQ(Get(u"us", u"StampCount"), u"2");
  }
}

// The watermark settings compose only their own keys of a stamp: a stamp stored again after an edit
// keeps every other key its section holds (the two-plane print, a key of a later version) and takes the
// edit.
TEST_F(DriverLists, AnEditedStampKeepsTheKeysItsSettingsDoNotCompose) {
  const WCHAR* planes = StgGetItemName(ctx_, sid::wdmWMPrinterStamp2PlanePrint);
  const WCHAR* nameKey = StgGetItemName(ctx_, sid::wdmWmCharName);
  ASSERT_TRUE(planes && planes[0] && nameKey && nameKey[0]);
  const struct {
    const char* what;
    std::u16string key;
  } kept[] = {{"the two-plane print", S(planes)}, {"a key of a later version", u"Stored"}};
  StoreStamps(3);  // each stamp holds "Stored"
  Put(u"Stamp1us", planes, u"1");
  CfgLoadStamp(ctx_, 1);
  StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmCharName), u"Edited");
  ASSERT_EQ(CfgSaveStampById(ctx_, kvtest::EntryId(ctx_, CFG_LIST_STAMPS, 1)), CFG_LIST_STORED);
  for (const auto& k : kept) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Get(u"Stamp1us", k.key), u"1");
  }
  EXPECT_EQ(Get(u"Stamp1us", nameKey), u"Edited");
  EXPECT_EQ(Get(u"us", u"StampCount"), u"3");
}

TEST_F(DriverLists, SectionSwapRefusesANameThatDoesNotFitAndKeepsThePrinterName) {
  std::u16string longName(400, u'S');
  EXPECT_EQ(CfgTransferIniSection(ctx_, longName.c_str(), CFG_TRANSFER_READ | CFG_TRANSFER_STAMP), 0);
  EXPECT_EQ(CfgLoadStampSection(ctx_, nullptr), 0);
  EXPECT_EQ(S(CfgGetPrinterName(ctx_)), u"Plotter");
}

// A list whose count is larger than the entries present, with an entry missing in the middle.
TEST_F(DriverLists, QualityEntryNameFillsTheUserSetName) {
  Put(u"Plotter", u"QualityCount", u"5");
  Put(u"Plotter", u"QualityList0Name", std::u16string(50, u'q'));
  Put(u"Plotter", u"QualityList2Name", u"Fine lines");
  EXPECT_EQ(CfgGetQualityCount(ctx_), 5);
  ITEM_DESC* row = StgFindItem(ctx_, sid::wdmUserSetName);
  ASSERT_NE(row, nullptr);
  WCHAR text[64];
  CfgLoadQualityByIndex(ctx_, 2);
  StgGetString(ctx_, row, text);
  EXPECT_EQ(S(text), u"Fine lines");
  // A long name keeps to the setting's room.
  CfgLoadQualityEntryName(ctx_, u"QualityList0");
  StgGetString(ctx_, row, text);
  EXPECT_EQ(S(text), std::u16string(StgTypeLength(row->type), u'q'));
  // Missing entries, inside and beyond the count, empty it.
  for (int index : {1, 4, 9}) {
    CfgLoadQualityEntryName(ctx_, u"QualityList2");
    CfgLoadQualityFileByIndex(ctx_, index);
    StgGetString(ctx_, row, text);
    EXPECT_EQ(S(text), u"") << index;
  }
}

// The interface font follows the resource library's language as far as the system code page holds its
// name: the settings that take it keep it in that code page, and a name it cannot hold would be stored as
// stand-ins ("?? ?????"), so it gives way to a face every code page holds.
TEST_F(DriverLists, InterfaceFontFollowsTheResourceLibraryLanguageAsTheCodePageHoldsIt) {
  const std::u16string japanese = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
  struct Case {
    const char* codePage;
    DWORD language;  // 1 English, 0 Japanese
    std::u16string font;
  } cases[] = {
      {"1252", 1, u"Arial"}, {"1252", 0, u"Arial"}, {"932", 1, u"Arial"}, {"932", 0, japanese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + (c.language ? " English" : " Japanese"));
    SetSwitch("ACP", c.codePage);
    StgSetValue(ctx_, sid::rdmLanguageID, c.language);
    ASSERT_EQ(CfgIsJapaneseResourceDll(ctx_) != 0, c.language == 0);
    WCHAR font[32];
    EXPECT_EQ(S(CfgGetUiFontName(ctx_, font)), c.font);
    // What a setting keeps of it reads back as the name itself.
    ITEM_DESC* row = StgFindItem(ctx_, sid::rdmHFFontName);
    ASSERT_NE(row, nullptr);
    StgSetString(ctx_, row, font);
    WCHAR kept[40] = {};
    StgGetString(ctx_, row, kept);
    EXPECT_EQ(S(kept), c.font);
  }
}

// Two processes append to one printer's list at the same time; every entry arrives exactly once.
TEST_F(DriverLists, TwoProcessesAppendingLoseNoEntry) {
  constexpr int kEach = 15;
  InTwoProcesses([&](int p) {
    for (int i = 0; i < kEach; ++i) {
      std::u16string name = u"P" + N(p) + u"-" + N(i);
      if (CfgAppendPresetListEntry(ctx_, u"C:\\x.rsr", name.c_str(), u"") != 1) return 2;
    }
    return 0;
  });
  EXPECT_EQ(CfgGetPresetCount(ctx_), 2 * kEach);
  std::set<std::u16string> names;
  for (int i = 0; i < 2 * kEach; ++i) names.insert(Printer(u"PresetList" + N(i) + u"Name"));
  EXPECT_EQ(names.size(), (size_t)(2 * kEach));
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(names.count(u"P" + N(p) + u"-" + N(i))) << p << "-" << i;
}

// A preset file is taken once it exists: the first free name of C:\sets, and its save creates it.
void PickFreeFile(SETTING_CONTEXT*, WCHAR* file) {
  for (int i = 0; i < 100; ++i) {
    std::string name = "C:\\sets\\user" + std::to_string(i) + ".rsr";
    std::u16string path(name.begin(), name.end());
    if (!CfgFileExists(path.c_str())) {
      kvp::WCopy(file, CFG_MAX_PATH, path.c_str());
      return;
    }
  }
}

// The save step records in the file which entry it belongs to.
int SaveEntryNumber(SETTING_CONTEXT*, int index, const WCHAR* file) {
  std::string n = std::to_string(index);
  std::u16string text(n.begin(), n.end());
  return file && file[0] && CfgIniWriteString(u"entry", u"index", text.c_str(), file);
}

// Two processes add presets to one printer and stamps to the driver at the same time, each add naming
// its file or number while the other's are in flight: nothing is lost, no file or number is shared.
TEST_F(DriverLists, TwoProcessesAddingPresetsAndStampsLoseNone) {
  constexpr int kPresets = 8, kStamps = 6;  // 2 x 8 fills the 16 entries exactly
  ASSERT_TRUE(CreateDirectoryW(u"C:\\sets", nullptr));
  StoreStamps(3);
  ITEM_DESC* text = StgFindItem(ctx_, sid::wdmWmCharName);
  ASSERT_NE(text, nullptr);
  InTwoProcesses([&](int p) {
    for (int i = 0; i < kPresets; ++i) {
      std::u16string name = u"P" + N(p) + u"-" + N(i);
      if (CfgAddPreset(ctx_, name.c_str(), u"", PickFreeFile, SaveEntryNumber) < 0) return 2;
      if (i >= kStamps) continue;
      StgSetValue(ctx_, sid::rdmWmKind, 1);
      StgSetString(ctx_, text, (u"S" + N(p) + u"-" + N(i)).c_str());
      if (CfgAppendStamp(ctx_, 32) < 0) return 3;
    }
    return 0;
  });
  ASSERT_EQ(CfgGetPresetCount(ctx_), 2 * kPresets);
  std::set<std::u16string> names, files;
  for (int i = 0; i < 2 * kPresets; ++i) {
    SCOPED_TRACE(i);
    names.insert(Printer(u"PresetList" + N(i) + u"Name"));
    std::u16string file = Printer(u"PresetList" + N(i));
    files.insert(file);
    WCHAR owner[16] = {};
    CfgIniGetString(u"entry", u"index", u"", owner, 16, file.c_str());
    EXPECT_EQ(S(owner), N(i));  // the file is this entry's, not overwritten by another's save
  }
  EXPECT_EQ(names.size(), size_t(2 * kPresets));
  EXPECT_EQ(files.size(), size_t(2 * kPresets));
  // A 17th is refused, and nothing of it stays.
  EXPECT_EQ(CfgAddPreset(ctx_, u"over", u"", PickFreeFile, SaveEntryNumber), CFG_ADD_FULL);
  EXPECT_EQ(CfgGetPresetCount(ctx_), 2 * kPresets);

  ASSERT_EQ(CfgGetStampCount(ctx_), 3 + 2 * kStamps);
  const std::u16string key = S(StgGetItemName(ctx_, sid::wdmWmCharName));
  std::set<std::u16string> stamps;
  for (int n = 3; n < 3 + 2 * kStamps; ++n) {
    WCHAR section[CFG_LIST_NAME_CHARS];
    stamps.insert(Get(S(CfgFormatStampSection(section, n, 0, ctx_)), key));
  }
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kStamps; ++i) EXPECT_TRUE(stamps.count(u"S" + N(p) + u"-" + N(i))) << p << "-" << i;
}

}  // namespace

// A process killed while its new preset's file is written leaves no listed preset: the count the save
// step sees (what another process or a restart would read) does not yet hold the entry, and a save that
// never ends (its process gone) adds nothing; a finished one lists the entry with its name.
int gCountSeenBySave = -1;
int SaveSeeingTheCount(SETTING_CONTEXT* ctx, int index, const WCHAR* file) {
  gCountSeenBySave = CfgGetPresetCount(ctx);
  return SaveEntryNumber(ctx, index, file);
}
int SaveDyingMidway(SETTING_CONTEXT*, int, const WCHAR*) { return 0; }

TEST_F(DriverLists, ANewPresetIsListedOnlyOnceItsFileIsWhole) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\sets", nullptr));
  const int before = CfgGetPresetCount(ctx_);
  EXPECT_EQ(CfgAddPreset(ctx_, u"gone", u"", PickFreeFile, SaveDyingMidway), CFG_ADD_FAILED);
  EXPECT_EQ(CfgGetPresetCount(ctx_), before);
  ASSERT_EQ(CfgAddPreset(ctx_, u"whole", u"note", PickFreeFile, SaveSeeingTheCount), before);
  EXPECT_EQ(gCountSeenBySave, before) << "the entry was listed before its file was written";
  EXPECT_EQ(CfgGetPresetCount(ctx_), before + 1);
  EXPECT_EQ(Printer(u"PresetList" + N(before) + u"Name"), u"whole");
  EXPECT_EQ(Printer(u"PresetList" + N(before) + u"Comment"), u"note");
}

// The free name of a new preset may stand for a file that is there holding nobody's settings. An add
// that fails, at its own save or at the list's write after it, leaves that file byte for byte as it
// stood, and the list as it was.
int gFailNextWrite = 0;
int SaveThenFail(SETTING_CONTEXT* ctx, int index, const WCHAR* file) {
  const int saved = SaveEntryNumber(ctx, index, file);
  if (gFailNextWrite) {
    kvp::test::FailWriteAt(1);  // the list's write, next
    return saved;
  }
  return 0;
}
void PickJunkFile(SETTING_CONTEXT*, WCHAR* file) { kvp::WCopy(file, CFG_MAX_PATH, u"C:\\sets\\junk.rsr"); }

TEST_F(DriverLists, AFailedAddLeavesTheFileItsNameStoodForAsItWas) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\sets", nullptr));
  std::string host;
  ASSERT_EQ(kvp::MapPath(u"C:\\sets\\junk.rsr", host), 0u);
  const struct {
    const char* what;
    int failListWrite;
  } cases[] = {{"the save wrote the file, then failed", 0}, {"the list's write failed after the save", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << "not a settings file\n";
    const int before = CfgGetPresetCount(ctx_);
    gFailNextWrite = c.failListWrite;
    EXPECT_EQ(CfgAddPreset(ctx_, u"junk", u"", PickJunkFile, SaveThenFail), CFG_ADD_FAILED);
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(CfgGetPresetCount(ctx_), before);
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "not a settings file\n");
  }
}

namespace {

// Stored lists through their one way of change, on the same machine as the lists above.
class StoredList : public DriverLists {
 public:
  void TearDown() override {
    kvp::test::FailWriteAt(0);
    DriverLists::TearDown();
  }
  // Presets P<n> for each n given, as stored keys (each with its identity, n + 1, unless the file is an
  // older version's), and the count.
  void StorePresets(const std::vector<int>& names, int count, bool identities = true) {
    for (size_t i = 0; i < names.size(); ++i) {
      Put(u"Plotter", u"PresetList" + N((int)i), u"C:\\sets\\p" + N(names[i]) + u".rsr");
      Put(u"Plotter", u"PresetList" + N((int)i) + u"Name", u"P" + N(names[i]));
      if (identities) Put(u"Plotter", u"PresetList" + N((int)i) + u"Serial", N(names[i] + 1));
    }
    Put(u"Plotter", u"Count", N(count));
  }
  // The preset names as a reader that trusts the count sees them, and the count.
  std::u16string Presets() {
    std::u16string out = Get(u"Plotter", u"Count") + u":";
    const int count = CfgIniGetInt(u"Plotter", u"Count", 0, ini_.c_str());
    for (int i = 0; i < count && i < 40; ++i) out += u" " + Get(u"Plotter", u"PresetList" + N(i) + u"Name");
    return out;
  }
  void StoreStamps(const std::vector<int>& names, int count, bool identities = true) {
    for (size_t i = 0; i < names.size(); ++i) {
      Put(u"Stamp" + N((int)i) + u"us", u"wdmWmName", u"S" + N(names[i]));
      if (identities) Put(u"Stamp" + N((int)i) + u"us", u"Serial", N(names[i] + 1));
    }
    Put(u"us", u"StampCount", N(count));
  }
  // The stored identity key of entry i of a list ("<none>" when it holds none).
  std::u16string StoredSerial(const CFG_STORED_LIST& list, int i) {
    return &list == &CFG_LIST_PRESETS ? Get(u"Plotter", u"PresetList" + N(i) + u"Serial") : Get(u"Stamp" + N(i) + u"us", u"Serial");
  }
  // The driver INI's bytes.
  std::string IniBytes() {
    std::string host;
    EXPECT_EQ(kvp::MapPath(ini_, host), 0u);
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::u16string NextSerial(const CFG_STORED_LIST& list) {
    return Get(&list == &CFG_LIST_PRESETS ? u"Plotter" : u"us", list.nextKey);
  }
  std::u16string Stamps() {
    std::u16string out = Get(u"us", u"StampCount") + u":";
    const int count = CfgIniGetInt(u"us", u"StampCount", 0, ini_.c_str());
    for (int i = 0; i < count && i < 40; ++i) out += u" " + Get(u"Stamp" + N(i) + u"us", u"wdmWmName");
    return out;
  }
  static CfgListChange Remove(int at) {
    return [at](std::vector<CFG_STORED_ENTRY>& e) {
      if (at >= (int)e.size()) return CFG_LIST_GONE;
      e.erase(e.begin() + at);
      return 1;
    };
  }
};

// A delete from the middle, of key entries and of section entries, made to fail at every write in turn:
// each run answers the failure and leaves the old list; the run without a failure leaves the new list,
// the entries after the deleted one moved down and nothing of the old last entry left behind.
TEST_F(StoredList, ADeleteFailingAtAnyWriteLeavesTheOldListAndOtherwiseTheNewOne) {
  struct Case {
    const CFG_STORED_LIST* list;
    std::u16string before, after;
  } cases[] = {
      {&CFG_LIST_PRESETS, u"5: P0 P1 P2 P3 P4", u"4: P0 P2 P3 P4"},
      {&CFG_LIST_STAMPS, u"5: S0 S1 S2 S3 S4", u"4: S0 S2 S3 S4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list->name);
    const bool presets = c.list == &CFG_LIST_PRESETS;
    auto read = [&] { return presets ? Presets() : Stamps(); };
    if (presets) StorePresets({0, 1, 2, 3, 4}, 5);
    else StoreStamps({0, 1, 2, 3, 4}, 5);
    ASSERT_EQ(read(), c.before);
    int result = 0;
    unsigned n = 1;
    for (; n < 50; ++n) {
      SCOPED_TRACE(n);
      kvp::test::FailWriteAt(n);
      std::vector<int> moves;
      result = CfgChangeStoredList(ctx_, *c.list, Remove(1), &moves);
      kvp::test::FailWriteAt(0);
      if (result == CFG_LIST_STORED) {
        EXPECT_EQ(moves, (std::vector<int>{0, -1, 1, 2, 3}));
        break;
      }
      EXPECT_EQ(result, CFG_LIST_FAILED);
      EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
      EXPECT_EQ(read(), c.before);
    }
    EXPECT_GT(n, 1u) << "the change wrote nothing";
    EXPECT_EQ(read(), c.after);
    EXPECT_EQ(presets ? Get(u"Plotter", u"PresetList4Name") : Get(u"Stamp4us", u"wdmWmName"), u"<none>");
  }
}

// A stamp's locked copy is numbered as its stamp: a stamp deleted takes its copy along and the later
// copies move down with their stamps, in the one replacement of the delete, so that a write failing
// leaves both lists as they were. A copy the stamps do not reach is left as it is.
TEST_F(StoredList, AStampDeleteMovesTheLockedCopiesWithTheirStamps) {
  struct Case {
    const char* what;
    int copies;  // locked copies L0.. stored for the first stamps
    int remove;
    std::u16string stamps, locks;  // afterwards
  } cases[] = {
      {"every stamp locked, the second deleted", 4, 1, u"3: S0 S2 S3", u"L0 L2 L3 <none> <none>"},
      {"a stamp beyond the copies deleted", 2, 3, u"3: S0 S1 S2", u"L0 L1 <none> <none> <none>"},
  };
  auto locks = [&] {
    std::u16string out;
    for (int i = 0; i < 5; ++i) out += (i ? u" " : u"") + Get(u"Stamp" + N(i) + u"usLock", u"wdmWmName");
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreStamps({0, 1, 2, 3}, 4);
    for (int i = 0; i < 4; ++i) {
      const std::u16string copy = u"Stamp" + N(i) + u"usLock";
      if (i < c.copies) Put(copy, u"wdmWmName", u"L" + N(i));
      else ASSERT_TRUE(WritePrivateProfileStringW(copy.c_str(), nullptr, nullptr, ini_.c_str()));
    }
    const DWORD id = kvtest::EntryId(ctx_, CFG_LIST_STAMPS, c.remove);
    const std::u16string stampsBefore = Stamps(), locksBefore = locks();
    unsigned n = 1;
    for (; n < 20; ++n) {
      SCOPED_TRACE(n);
      kvp::test::FailWriteAt(n);
      const int removed = CfgDeleteStampById(ctx_, id);
      kvp::test::FailWriteAt(0);
      if (removed == CFG_LIST_STORED) break;
      EXPECT_EQ(Stamps(), stampsBefore);
      EXPECT_EQ(locks(), locksBefore);
    }
    EXPECT_GT(n, 1u) << "the delete wrote nothing";
    EXPECT_EQ(Stamps(), c.stamps);
    EXPECT_EQ(locks(), c.locks);
  }
}

// A change on a full disk is answered with the disk's error, the list untouched; a change that refuses
// (no room) writes nothing.
TEST_F(StoredList, AFullDiskOrARefusalStoresNothing) {
  StorePresets({0, 1}, 2);
  kvp::test::FailWritesFrom(1);
  int result = CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>& e) {
    if (e.empty()) return CFG_LIST_GONE;
    e[0].Set(u"Name", u"Renamed");
    return 1;
  });
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(result, CFG_LIST_FAILED);
  EXPECT_EQ(Presets(), u"2: P0 P1");
  const unsigned before = kvp::test::WriteCount();
  EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>&) { return CFG_LIST_FULL; }),
            CFG_LIST_FULL);
  // A change that leaves the list as stored writes nothing either.
  EXPECT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_PRESETS, [](std::vector<CFG_STORED_ENTRY>&) { return 1; }),
            CFG_LIST_STORED);
  EXPECT_EQ(kvp::test::WriteCount(), before);
  EXPECT_EQ(Presets(), u"2: P0 P1");
}

// Lists torn by older versions: a count lower than the entries stored (entries beyond it) and higher
// (entries missing below it, or broken), repaired at the next read with every whole entry kept, in order,
// in one replacement; a whole list is not written.
TEST_F(StoredList, ATornListIsRepairedAtTheNextReadKeepingEveryWholeEntry) {
  struct Case {
    const char* name;
    std::vector<int> stored;
    int count;
    std::vector<int> missing;  // entries whose keys (or section) are taken out
    int repaired;
    std::u16string presets, stamps;
    std::vector<int> moves;
  } cases[] = {
      {"count lower", {0, 1, 2, 3, 4, 5}, 3, {}, 6, u"6: P0 P1 P2 P3 P4 P5", u"6: S0 S1 S2 S3 S4 S5", {0, 1, 2, 3, 4, 5}},
      {"count zero", {0, 1}, 0, {}, 2, u"2: P0 P1", u"2: S0 S1", {0, 1}},
      {"count higher", {0, 1, 2}, 7, {}, 3, u"3: P0 P1 P2", u"3: S0 S1 S2", {0, 1, 2, -1, -1, -1, -1}},
      {"broken entries at the end", {0, 1, 2, 3}, 4, {2, 3}, 2, u"2: P0 P1", u"2: S0 S1", {0, 1, -1, -1}},
      // A broken entry among whole ones keeps its place: no entry takes another's number.
      {"a broken entry inside", {0, 1, 2, 3}, 4, {1}, 4, u"4: P0 <none> P2 P3", u"4: S0 <none> S2 S3", {}},
      {"whole", {0, 1, 2}, 3, {}, 3, u"3: P0 P1 P2", u"3: S0 S1 S2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const CFG_STORED_LIST* list : {&CFG_LIST_PRESETS, &CFG_LIST_STAMPS}) {
      SCOPED_TRACE(list->name);
      const bool presets = list == &CFG_LIST_PRESETS;
      // A fresh file for each case.
      ASSERT_TRUE(WritePrivateProfileStringW(u"Plotter", nullptr, nullptr, ini_.c_str()));
      for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(i) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
      if (presets) StorePresets(c.stored, c.count);
      else StoreStamps(c.stored, c.count);
      for (int m : c.missing) {
        if (presets) {
          for (const char16_t* suffix : {u"", u"Name"})
            EXPECT_TRUE(
                WritePrivateProfileStringW(u"Plotter", (u"PresetList" + N(m) + suffix).c_str(), nullptr, ini_.c_str()));
        } else {
          EXPECT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(m) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
        }
      }
      const unsigned before = kvp::test::WriteCount();
      std::vector<int> moves;
      const int count = CfgRepairStoredList(ctx_, *list, &moves);
      EXPECT_EQ(presets ? Presets() : Stamps(), presets ? c.presets : c.stamps);
      EXPECT_EQ(count, c.repaired);
      EXPECT_EQ(moves, c.moves);
      if (c.moves.empty()) {
        EXPECT_EQ(kvp::test::WriteCount(), before) << "a whole list was written";
      }
      // Nothing is left beyond the count.
      EXPECT_EQ(presets ? Get(u"Plotter", u"PresetList" + N(count) + u"Name")
                        : Get(u"Stamp" + N(count) + u"us", u"wdmWmName"),
                u"<none>");
    }
  }
}

// An older version's entries have no identity: the next read gives every entry one, no two alike and no
// two bearing one mark, with the list's next serial beside the count, in one replacement; the reads after
// it write nothing, and a change keeps the identities (an entry it adds, even one copied with another's
// identity, gets a new one).
TEST_F(StoredList, EntriesOfAnOlderFileGetTheirIdentitiesAtTheNextRead) {
  for (const CFG_STORED_LIST* list : {&CFG_LIST_PRESETS, &CFG_LIST_STAMPS}) {
    SCOPED_TRACE(list->name);
    const bool presets = list == &CFG_LIST_PRESETS;
    if (presets) StorePresets({0, 1, 2, 3}, 4, false);
    else StoreStamps({0, 1, 2, 3}, 4, false);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(StoredSerial(*list, i), u"<none>");
    const std::u16string listed = presets ? Presets() : Stamps();
    unsigned before = kvp::test::WriteCount();
    const std::vector<DWORD> ids = CfgReadStoredListIds(ctx_, *list);
    EXPECT_EQ(kvp::test::WriteCount() - before, 2u) << "one replacement: the file aside, then in place";
    ASSERT_EQ(ids.size(), 4u);
    std::set<DWORD> serials;
    std::set<BYTE> marks;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NE(ids[size_t(i)], 0u);
      EXPECT_EQ(StoredSerial(*list, i), N(int(ids[size_t(i)])));
      serials.insert(ids[size_t(i)]);
      marks.insert(CfgSerialMark(ids[size_t(i)]));
    }
    EXPECT_EQ(serials.size(), 4u);
    EXPECT_EQ(marks.size(), 4u);
    EXPECT_EQ(NextSerial(*list), N(int(*serials.rbegin()) + 1));
    EXPECT_EQ(presets ? Presets() : Stamps(), listed) << "the entries themselves stay as they were";
    before = kvp::test::WriteCount();
    EXPECT_EQ(CfgReadStoredListIds(ctx_, *list), ids);
    EXPECT_EQ(kvp::test::WriteCount(), before) << "a list with its identities is not written again";
    // Entry 3 removed, entry 0 moved to the end and a copy of entry 1 (its identity with it) added.
    ASSERT_EQ(CfgChangeStoredList(ctx_, *list, [](std::vector<CFG_STORED_ENTRY>& e) {
                CFG_STORED_ENTRY copy = e[1];
                copy.origin = -1;
                e.erase(e.begin() + 3);
                std::rotate(e.begin(), e.begin() + 1, e.end());
                e.push_back(copy);
                return 1;
              }),
              CFG_LIST_STORED);
    const std::vector<DWORD> now = CfgReadStoredListIds(ctx_, *list);
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ((std::vector<DWORD>(now.begin(), now.begin() + 3)), (std::vector<DWORD>{ids[1], ids[2], ids[0]}));
    EXPECT_GT(now[3], *serials.rbegin()) << "the copy is a new entry: a serial never given before";
  }
}

// A serial is never given again, and no entry is given a mark another listed entry bears: entries added
// and removed beside one kept entry, round after round, never take the kept entry's mark, and the mark of
// an entry removed comes back only after every other mark was given.
TEST_F(StoredList, NoIdentityIsGivenTwiceNorAMarkAnotherEntryBears) {
  StoreStamps({0}, 1);
  const DWORD kept = CfgReadStoredListIds(ctx_, CFG_LIST_STAMPS).at(0);
  auto add = [](std::vector<CFG_STORED_ENTRY>& e) {
    CFG_STORED_ENTRY added;
    added.Set(u"wdmWmName", u"Passing");
    e.push_back(added);
    return 1;
  };
  DWORD last = 0;
  std::vector<BYTE> marks;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, add), CFG_LIST_STORED);
    const std::vector<DWORD> ids = CfgReadStoredListIds(ctx_, CFG_LIST_STAMPS);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], kept);
    EXPECT_GT(ids[1], last);
    EXPECT_NE(CfgSerialMark(ids[1]), CfgSerialMark(kept));
    last = ids[1];
    marks.push_back(CfgSerialMark(ids[1]));
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, Remove(1)), CFG_LIST_STORED);
  }
  // 254 marks are free beside the kept entry's: each comes back only after all the others.
  for (size_t i = 254; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i], marks[i - 254]) << i;
    EXPECT_EQ(std::set<BYTE>(marks.begin() + long(i) - 253, marks.begin() + long(i) + 1).size(), 254u) << i;
  }
}

// Whatever the list's next serial says (missing, below a listed serial, no number), the entry removed
// keeps its identity to itself: the next entry added takes neither its serial nor its mark, so a
// document that chose the removed entry finds it gone instead of finding the new one.
TEST_F(StoredList, AnIdentityRemovedIsNotGivenAgainWhateverTheNextSerialSays) {
  struct Case {
    const CFG_STORED_LIST* list;
    int entries;       // entries 0..n-1 stored with the identities 1..n
    const char16_t* next;  // the next serial's key as stored; none: missing
    int removed;       // the index of the entry removed before the add
  } cases[] = {
      {&CFG_LIST_STAMPS, 1, nullptr, 0},  {&CFG_LIST_STAMPS, 3, nullptr, 2}, {&CFG_LIST_STAMPS, 3, u"1", 2},
      {&CFG_LIST_STAMPS, 3, u"x", 2},     {&CFG_LIST_STAMPS, 3, u"3", 2},    {&CFG_LIST_PRESETS, 2, nullptr, 1},
      {&CFG_LIST_PRESETS, 2, u"2", 1},
  };
  for (const Case& c : cases) {
    const bool presets = c.list == &CFG_LIST_PRESETS;
    SCOPED_TRACE(std::string(c.list->name) + ", " + std::to_string(c.entries) + " entries, next " +
                 (c.next ? kvp::ToUtf8(c.next) : std::string("missing")) + ", entry " + std::to_string(c.removed) +
                 " removed");
    EXPECT_TRUE(WritePrivateProfileStringW(u"Plotter", nullptr, nullptr, ini_.c_str()));
    for (int n = 0; n < 4; ++n)
      EXPECT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(n) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
    std::vector<int> names;
    for (int n = 0; n < c.entries; ++n) names.push_back(n);
    if (presets) StorePresets(names, c.entries);
    else StoreStamps(names, c.entries);
    const std::u16string section = presets ? u"Plotter" : u"us";
    EXPECT_TRUE(WritePrivateProfileStringW(section.c_str(), c.list->nextKey, c.next, ini_.c_str()));
    const std::vector<DWORD> before = CfgReadStoredListIds(ctx_, *c.list);
    ASSERT_EQ(before.size(), size_t(c.entries));
    const DWORD gone = before[size_t(c.removed)];
    ASSERT_EQ(CfgChangeStoredList(ctx_, *c.list, Remove(c.removed)), CFG_LIST_STORED);
    ASSERT_EQ(CfgChangeStoredList(ctx_, *c.list, [&](std::vector<CFG_STORED_ENTRY>& e) {
                CFG_STORED_ENTRY added;
                added.Set(presets ? u"Name" : u"wdmWmName", u"Added");
                if (presets) added.Set(u"", u"C:\\sets\\added.rsr");
                e.push_back(added);
                return 1;
              }),
              CFG_LIST_STORED);
    const std::vector<DWORD> after = CfgReadStoredListIds(ctx_, *c.list);
    ASSERT_EQ(after.size(), size_t(c.entries));
    for (DWORD serial : before) {
      if (serial == gone) continue;
      EXPECT_NE(std::find(after.begin(), after.end(), serial), after.end()) << "an entry kept lost its identity";
    }
    EXPECT_NE(after.back(), gone) << "the identity of the entry removed was given again";
    EXPECT_NE(CfgSerialMark(after.back()), CfgSerialMark(gone)) << "the mark of the entry removed was given again";
    // The list holds what it reads: a plain read writes nothing.
    const unsigned writes = kvp::test::WriteCount();
    EXPECT_EQ(CfgReadStoredListIds(ctx_, *c.list), after);
    EXPECT_EQ(kvp::test::WriteCount(), writes);
  }
}

// A list whose serials are used up, or nearly (its next serial at or beside the largest a key holds): each
// entry added takes a serial never given before while one is left, and then the add is refused with its
// cause and stores nothing. No count starts again from 1, where the entries removed had their serials: a
// document that chose one of them (by its serial's mark) finds it gone, never an entry added since. An
// entry holding the largest had it from an edit (it is never given): the serials below stay free.
TEST_F(StoredList, ASerialAtItsLargestIsRefusedNeverGivenAgain) {
  const struct {
    const char* what;
    const char16_t* next;   // the next serial's key as stored
    bool largestHeld;       // entry 2 holds the largest serial (given by an older build)
    int added;              // the adds that take a serial before the list refuses
  } rows[] = {
      {"next serial one below the largest", u"2147483646", false, 1},
      {"next serial at the largest", u"2147483647", false, 0},
      {"an entry holding the largest", nullptr, true, 3},
      {"an entry holding the largest, the next serial kept", u"4", true, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (int n = 0; n < 6; ++n)
      EXPECT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(n) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
    StoreStamps({0, 1, 2}, 3);
    if (row.largestHeld) Put(u"Stamp2us", u"Serial", u"2147483647");
    EXPECT_TRUE(WritePrivateProfileStringW(u"us", u"StampNextSerial", row.next, ini_.c_str()));
    // The stamp of serial 1 goes: a document that chose it keeps its mark.
    const std::vector<DWORD> before = CfgReadStoredListIds(ctx_, CFG_LIST_STAMPS);
    ASSERT_EQ(before.size(), 3u);
    const DWORD gone = before[0];
    ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, Remove(0)), CFG_LIST_STORED);
    std::set<DWORD> given(before.begin(), before.end());
    for (int add = 0; add < 3; ++add) {
      SCOPED_TRACE(add);
      const std::string text = IniBytes();
      SetLastError(ERROR_SUCCESS);
      const int r = CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, [](std::vector<CFG_STORED_ENTRY>& e) {
        CFG_STORED_ENTRY added;
        added.Set(u"wdmWmName", u"Added");
        e.push_back(added);
        return 1;
      });
      const DWORD error = GetLastError();
      const std::vector<DWORD> ids = CfgReadStoredListIds(ctx_, CFG_LIST_STAMPS);
      if (add < row.added) {
        ASSERT_EQ(r, CFG_LIST_STORED);
        EXPECT_TRUE(given.insert(ids.back()).second) << "serial " << ids.back() << " given again";
      } else {
        EXPECT_EQ(r, CFG_LIST_REFUSED);
        EXPECT_EQ(error, DWORD(ERROR_ARITHMETIC_OVERFLOW));
        EXPECT_EQ(IniBytes(), text) << "a refused add stored nothing";
      }
      EXPECT_EQ(CfgFindMarkedEntry(CfgReadStoredList(ctx_, CFG_LIST_STAMPS), CfgSerialMark(gone)), -1)
          << "the removed stamp's mark names another stamp";
    }
  }
}

// The mark a document kept for its stamp before identities (the stamp's kind and name folded into a byte)
// was shared by stamps of different names: thirty-two stamps all of whose names folded into one byte now
// bear thirty-two marks, and a document that chose any of them finds that one.
TEST_F(StoredList, ThirtyTwoStampsWhoseNamesFoldedIntoOneByteBearThirtyTwoMarks) {
  auto folded = [](std::u16string_view kind, std::u16string_view name) {
    uint32_t h = 2166136261u;
    for (char16_t c : kind) h = (h ^ c) * 16777619u;
    h = (h ^ 0xFFFFu) * 16777619u;
    for (char16_t c : name) h = (h ^ c) * 16777619u;
    return BYTE(h % 255u + 1u);
  };
  ASSERT_EQ(folded(u"1", u"Bee"), folded(u"1", u"X56"));
  const BYTE shared = folded(u"1", u"Bee");
  std::vector<std::u16string> names;
  for (int n = 0; names.size() < 32 && n < 1000000; ++n)
    if (const std::u16string name = u"Stamp " + N(n); folded(u"1", name) == shared) names.push_back(name);
  ASSERT_EQ(names.size(), 32u);
  StoreStamps({}, 0);
  for (const std::u16string& name : names) {
    StgSetValue(ctx_, sid::rdmWmKind, 1);
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmCharName), name.c_str());
    ASSERT_GE(CfgAppendStamp(ctx_, 32), 0);
  }
  const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx_, CFG_LIST_STAMPS);
  ASSERT_EQ(stamps.size(), 32u);
  std::set<BYTE> marks;
  for (int n = 0; n < 32; ++n) {
    ASSERT_EQ(CfgLoadStamp(ctx_, n), 1);
    const BYTE mark = StgGetDmStampMark(StgGetDevmode(ctx_));
    marks.insert(mark);
    EXPECT_EQ(CfgFindMarkedEntry(stamps, mark), n);
  }
  EXPECT_EQ(marks.size(), 32u);
}

// A stamp composed from the settings is the section the settings-file writer would store, and nothing is
// written while it is composed.
TEST_F(StoredList, ASectionEntryIsComposedWithoutAWrite) {
  ITEM_DESC* row = StgFindItem(ctx_, sid::wdmWmCharName);
  ASSERT_NE(row, nullptr);
  StgSetString(ctx_, row, u"Composed");
  const std::u16string key = S(StgGetItemName(ctx_, sid::wdmWmCharName));
  ASSERT_FALSE(key.empty());
  CFG_STORED_ENTRY entry;
  const unsigned before = kvp::test::WriteCount();
  ASSERT_EQ(CfgComposeStoredEntry(ctx_, CFG_LIST_STAMPS, 3, CFG_TRANSFER_STAMP, &entry), 1);
  EXPECT_EQ(kvp::test::WriteCount(), before);
  EXPECT_EQ(Get(u"Stamp3us", key), u"<none>");
  ASSERT_NE(entry.Find(key), nullptr);
  EXPECT_EQ(*entry.Find(key), u"Composed");
  // Stored through the one path, it reads back as the writer's own save would.
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& e) {
              e.push_back(entry);
              return 1;
            }),
            CFG_LIST_STORED);
  EXPECT_EQ(Get(u"Stamp0us", key), u"Composed");
  EXPECT_EQ(CfgGetStampCount(ctx_), 1);
}

// A list counted by nothing but its entries (the stamps' locked copies) is written and read with no
// count, beside the stamps' own sections and count; a list of fixed slots has its length for its count,
// whatever an older copy wrote; writes of other keys handed to a change go into its replacement, and
// stay with the caller when the change refuses.
// A section entry is the section its name spells, as the profile finds a section: without regard to case,
// its number without leading zeros, nothing after the region code (a locked copy's section is no stamp),
// no further than the read looks. The same holds for a reading that keeps only some keys of each entry,
// whose entries are whole, and the list torn, as the whole list says.
TEST_F(StoredList, ASectionEntryIsTheSectionItsNameSpells) {
  StoreStamps({0}, 1);
  Put(u"STAMP1US", u"wdmWmName", u"S1");  // entry 1, spelled in other case: whole beyond the count
  Put(u"STAMP1US", u"Serial", u"2");
  Put(u"STAMP1US", u"wdmWmDensity", u"40");
  Put(u"Stamp02us", u"wdmWmName", u"Zero");  // no entry: the number with a leading zero
  Put(u"Stamp2usLock", u"wdmWmName", u"Lock");  // entry 2's locked copy, no stamp
  Put(u"Stamp40us", u"wdmWmName", u"Far");  // beyond every entry a read looks at
  for (bool some : {true, false}) {
    SCOPED_TRACE(some ? "some keys" : "every key");
    bool read = false;
    const std::vector<CFG_STORED_ENTRY> stamps =
        some ? CfgReadStoredListKeys(ctx_, CFG_LIST_STAMPS, {u"WDMWMNAME"}, &read) : CfgReadStoredList(ctx_, CFG_LIST_STAMPS, &read);
    EXPECT_TRUE(read);
    ASSERT_EQ(stamps.size(), 2u);
    for (size_t n = 0; n < stamps.size(); ++n) {
      ASSERT_NE(stamps[n].Find(u"wdmWmName"), nullptr);
      EXPECT_EQ(*stamps[n].Find(u"wdmWmName"), u"S" + N(int(n)));
      EXPECT_EQ(CfgEntrySerial(stamps[n]), DWORD(n + 1));
    }
    EXPECT_EQ(stamps[1].Find(u"wdmWmDensity") != nullptr, !some);
    EXPECT_EQ(Get(u"us", u"StampCount"), u"2") << "the torn list was repaired";
  }
}

// A file edited by hand so that two sections bear one stamp's name: the first is the stamp the list
// shows, as a read of its keys finds it, and a change of the list (an add, an edit of another stamp)
// writes neither the second over it nor anything into the second. Every stamp's text stays in the file.
TEST_F(StoredList, OfTwoSectionsOfOneNameTheFirstIsTheStampAndAChangeKeepsBoth) {
  struct Case {
    const char* from;  // the header edited into another stamp's name
    const char* to;
    std::vector<std::u16string> shown;  // each stamp's name as the list shows it before and after the change
  };
  const Case cases[] = {
      {"[Stamp1us]", "[Stamp2us]", {u"S0", u"<none>", u"S1", u"S3"}},  // the first of the two is the earlier stamp
      {"[Stamp3us]", "[Stamp1us]", {u"S0", u"S1", u"S2"}},  // the first of the two is the stamp already there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    for (int n = 0; n < 8; ++n)
      ASSERT_TRUE(WritePrivateProfileStringW((u"Stamp" + N(n) + u"us").c_str(), nullptr, nullptr, ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"us", CFG_LIST_STAMPS.nextKey, nullptr, ini_.c_str()));
    StoreStamps({0, 1, 2, 3}, 4);
    std::string host;
    ASSERT_EQ(kvp::MapPath(ini_, host), 0u);
    std::string bytes = IniBytes();
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(c.from), c.to);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    auto shown = [&] {
      std::vector<std::u16string> names;
      for (int n = 0; n < CfgGetStampCount(ctx_); ++n) names.push_back(Get(u"Stamp" + N(n) + u"us", u"wdmWmName"));
      return names;
    };
    const std::vector<CFG_STORED_ENTRY> read = CfgReadStoredList(ctx_, CFG_LIST_STAMPS);
    ASSERT_EQ(read.size(), c.shown.size());
    for (size_t n = 0; n < read.size(); ++n) {
      const std::u16string* name = read[n].Find(u"wdmWmName");
      EXPECT_EQ(name ? *name : u"<none>", c.shown[n]) << "the stored list reads the stamp a read of its keys finds";
    }
    const std::vector<std::u16string> before = shown();
    EXPECT_EQ(before, c.shown);
    StgSetValue(ctx_, sid::rdmWmKind, 1);
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmCharName), u"New");
    ASSERT_EQ(CfgAppendStamp(ctx_, 32), int(before.size()));
    std::vector<std::u16string> after = shown();
    ASSERT_EQ(after.size(), before.size() + 1);
    after.pop_back();
    EXPECT_EQ(after, before) << "the add changed no other stamp";
    const std::string now = IniBytes();
    for (int n = 0; n < 4; ++n) {
      const std::string line = "wdmWmName=S" + std::to_string(n) + "\r\n";
      const size_t first = now.find(line);
      EXPECT_NE(first, std::string::npos) << line;
      EXPECT_EQ(now.find(line, first + 1), std::string::npos) << line;
    }
  }
}

TEST_F(StoredList, ListsWithoutACountOrOfFixedSlotsAndWritesThatGoWithAChange) {
  StoreStamps({0, 1}, 2);
  CFG_STORED_ENTRY lock;
  lock.Set(u"wdmWmDensity", u"40");
  auto locks = [&](size_t n) {
    return [&, n](std::vector<CFG_STORED_ENTRY>& e) {
      e.assign(n, lock);
      return 1;
    };
  };
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMP_LOCKS, locks(2)), CFG_LIST_STORED);
  EXPECT_EQ(Get(u"Stamp1usLock", u"wdmWmDensity"), u"40");
  EXPECT_EQ(CfgReadStoredList(ctx_, CFG_LIST_STAMP_LOCKS).size(), 2u);
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_STAMP_LOCKS, locks(0)), CFG_LIST_STORED);
  EXPECT_EQ(Get(u"Stamp0usLock", u"wdmWmDensity"), u"<none>");
  EXPECT_EQ(Stamps(), u"2: S0 S1");

  Put(u"us", u"FreeSizeCount", u"2");
  ASSERT_EQ(CfgChangeStoredList(ctx_, CFG_LIST_FREE_SIZES,
                                [](std::vector<CFG_STORED_ENTRY>& e) {
                                  e[5].Set(u"wdmFreeSizeName", u"Mine");
                                  return 1;
                                }),
            CFG_LIST_STORED);
  EXPECT_EQ(Get(u"us", u"FreeSizeCount"), u"10");
  EXPECT_EQ(Get(u"FreeSize5us", u"wdmFreeSizeName"), u"Mine");

  CfgIniWrites with;
  with.Add(u"us", u"RstVersion", u"322");
  auto refuse = [](std::vector<CFG_STORED_ENTRY>&) { return CFG_LIST_REFUSED; };
  EXPECT_EQ(CfgChangeStoredListIn(ctx_, ini_.c_str(), CFG_LIST_STAMPS, refuse, nullptr, &with), CFG_LIST_REFUSED);
  EXPECT_FALSE(with.Empty());
  EXPECT_EQ(Get(u"us", u"RstVersion"), u"<none>");
  auto keep = [](std::vector<CFG_STORED_ENTRY>&) { return 1; };
  EXPECT_EQ(CfgChangeStoredListIn(ctx_, ini_.c_str(), CFG_LIST_STAMPS, keep, nullptr, &with), CFG_LIST_STORED);
  EXPECT_TRUE(with.Empty());
  EXPECT_EQ(Get(u"us", u"RstVersion"), u"322");
  EXPECT_EQ(Stamps(), u"2: S0 S1");
}

}  // namespace

// A printer's section in the driver INI is its name: a name that is one of the driver's own sections (as the
// INI compares them: without case, '[' and ']' as ',') would share it; every other name is a printer's.
TEST(DriverSectionNames, TheDriversOwnSectionsAndNoOther) {
  const struct {
    const WCHAR* name;
    bool driver;
  } cases[] = {
      {u"us", true},           {u"JP", true},           {u"ru", true},          {u"PrinterInformation", true},
      {u"printerinformation", true}, {u"Stamp3us", true}, {u"stamp31JP", true}, {u"Stamp3usLock", true},
      {u"FreeSize0us", true},  {u"FreeSize9fr", true},  {u"ColorMatching12kr", true},
      {u"Stamp3", false},      {u"Stampus", false},     {u"Stamp3usx", false},  {u"FreeSize0usLock", false},
      {u"Stamp3xx", false},    {u"usa", false},         {u"Plotter", false},    {u"KAVRO Lumeta QT M8350 ZARN", false},
      {u"[us]", false},        {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CfgIsDriverSectionName(c.name), c.driver) << kvp::ToUtf8(c.name);
  EXPECT_FALSE(CfgIsDriverSectionName(nullptr));
}
