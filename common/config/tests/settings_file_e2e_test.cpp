// End to end on a machine root with the installed driver set: one process saves the settings of a
// printer's context into a settings file; another restores the file into a context of a second
// printer of the same model, which then holds the same settings.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/driver_lists.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "kvplat/file.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/fixture_answers.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/public_fields.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

constexpr char16_t kFile[] = u"C:\\shared\\plotter.rsr";

SETTING_CONTEXT* Open(const char16_t* name, HANDLE* printer) {
  std::u16string n = name;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), printer, &def)) return nullptr;
  return StgCreateContextEx(*printer, *printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
}

// A printer installed with the given files and a context of it, with the library's locks made; none when
// any step fails.
SETTING_CONTEXT* InstallAndOpen(const char16_t* name, unsigned files, HANDLE* printer) {
  HANDLE installed = kvtest::InstallModelPrinter(name, files);
  if (!installed) return nullptr;
  ClosePrinter(installed);
  StgInitLibraryLocks();
  return Open(name, printer);
}

// The settings a full restore takes from a file and leaves as the file has them.
bool Restored(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row || !StgGetItemName(ctx, id) || StgTypeBlock(row->type) != STG_BLOCK_DEVMODE) return false;
  // The preset number and the locale are the restoring printer's own after a full restore.
  if (id < 35 || id == sid::rdmPresetNo || id == sid::rdmLocaleID || (id >= 697 && id <= 914)) return false;
  return CfgIsRestorableSetting(id) && CfgIsSavableSetting(id) && CfgIsTransferableSetting(id) &&
         CfgIsNotNoticeSupportSetting(id);
}

// The saving process: changes some settings, saves them, and leaves its store beside the file.
int SaveInChild(const std::string& dump) {
  StgFreeLibraryLocks();
  StgInitLibraryLocks();
  HANDLE printer = nullptr;
  SETTING_CONTEXT* ctx = Open(u"Alpha", &printer);
  if (!ctx) return 2;
  StgSetValue(ctx, sid::dmOrientation, 2);
  StgSetValue(ctx, sid::dmCopies, 4);
  StgSetValue(ctx, sid::rdmFuncSelectNup, 1);
  // The paper geometry follows the orientation, as it does after every change in the interface.
  StgRefreshDerivedSettings(StgGetDevmode(ctx), ctx, 0);
  if (!CreateDirectoryW(u"C:\\shared", nullptr)) return 3;
  if (CfgWriteSettingsFile(printer, kFile, 0, ctx) != 1) return 4;
  std::ofstream(dump, std::ios::binary).write((const char*)ctx->store->bytes, sizeof(SETTING_STORE));
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(printer);
  return 0;
}

TEST(SettingsFileEndToEnd, SavedByOnePrinterRestoredIntoAnotherInAnotherProcess) {
  kvtest::TempRoot root;
  for (const char16_t* name : {u"Alpha", u"Beta"}) {
    HANDLE h = kvtest::InstallModelPrinter(name);
    ASSERT_NE(h, nullptr) << "install " << kvp::ToUtf8(name);
    ClosePrinter(h);
  }
  const std::string dump = root.path() + "/alpha.store";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SaveInChild(dump));
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  StgInitLibraryLocks();
  HANDLE printer = nullptr;
  SETTING_CONTEXT* ctx = Open(u"Beta", &printer);
  ASSERT_NE(ctx, nullptr);
  SETTING_STORE saved{};
  std::ifstream(dump, std::ios::binary).read((char*)saved.bytes, sizeof(saved));
  SETTING_STORE* own = ctx->store;
  EXPECT_NE(StgGetValue(ctx, sid::dmOrientation, nullptr), 2u);  // the second printer starts elsewhere

  EXPECT_EQ(CfgReadSettingsFile(printer, kFile, 0, ctx), 1);
  EXPECT_EQ(StgGetLastError(ctx), CFG_FILE_OK);
  int compared = 0;
  for (int16_t i = 0; i < ctx->dictionary->count; ++i) {
    WORD id = (WORD)ctx->dictionary->rows[i].id;
    if (!Restored(ctx, id)) continue;
    ITEM_DESC* row = &ctx->dictionary->rows[i];
    uint64_t mine = StgReadValue(ctx, row);
    ctx->store = &saved;
    uint64_t theirs = StgReadValue(ctx, row);
    ctx->store = own;
    if (StgTypeCode(row->type) == STG_TYPE_ANSI || StgTypeCode(row->type) == STG_TYPE_WIDE) {
      EXPECT_EQ(std::memcmp((const void*)(uintptr_t)mine,
                            saved.bytes + ((const BYTE*)(uintptr_t)mine - own->bytes), StgTypeLength(row->type)),
                0)
          << kvp::ToUtf8(kvp::WView(StgGetItemName(ctx, id)));
    } else {
      EXPECT_EQ(mine, theirs) << kvp::ToUtf8(kvp::WView(StgGetItemName(ctx, id)));
    }
    ++compared;
  }
  EXPECT_GT(compared, 200);
  EXPECT_EQ(StgGetValue(ctx, sid::dmOrientation, nullptr), 2u);
  EXPECT_EQ(StgGetValue(ctx, sid::dmCopies, nullptr), 4u);
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(printer);
  StgPurgeContextCache(1);
  StgFreeLibraryLocks();
}

}  // namespace

namespace {

// The names of the stamps from number `from` on, as the printer's driver INI lists them.
std::u16string StampNames(SETTING_CONTEXT* ctx, int from) {
  const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx, CFG_LIST_STAMPS);
  const std::u16string key(kvp::WView(StgGetItemName(ctx, sid::wdmWmCharName)));
  std::u16string out;
  for (size_t n = size_t(from); n < stamps.size(); ++n) {
    const std::u16string* name = stamps[n].Find(key);
    out += (out.empty() ? u"" : u" ") + (name ? *name : u"?");
  }
  return out;
}

}  // namespace

// A settings file names its stamp by a number of the list as it was when the file was saved. Loaded after
// another program changed the list, its stamp is the listed stamp of the same settings wherever it is now,
// or (gone) a new stamp at the list's end: another's stamp that took the number is never written over. A
// list too full to take it stores nothing, says so in the load's answer and leaves the watermark off; so
// does an add whose write fails, with its own code and the write's cause.
TEST(SettingsFileEndToEnd, AFilesStampIsTheListedStampOfItsSettingsAndNeverWritesOverAnother) {
  struct Case {
    const char* what;
    const char16_t* removed;  // the stamp another program deleted after the save, or none
    bool fill;                // and the list filled then
    unsigned failWrite;       // the write of the load that fails, 0 none
    int answer;
    DWORD code;
    std::u16string stamps, chosen;  // the user's stamps afterwards (the fillers not named); the stamp
                                    // chosen, "" with the watermark off
  } cases[] = {
      {"a stamp before it deleted", u"U1", false, 0, 1, CFG_FILE_OK, u"U2 U3", u"U2"},
      {"nothing changed", nullptr, false, 0, 1, CFG_FILE_OK, u"U1 U2 U3", u"U2"},
      {"its own stamp deleted", u"U2", false, 0, 1, CFG_FILE_OK, u"U1 U3 U2", u"U2"},
      {"its own stamp deleted, the list full", u"U2", true, 0, 0, CFG_FILE_LIST_FULL, u"U1 U3", u""},
      {"its own stamp deleted, its add failing", u"U2", false, 1, 0, CFG_FILE_NOT_STORED, u"U1 U3", u""},
  };
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  SETTING_CONTEXT* ctx = InstallAndOpen(u"Gamma", kvsetup::kModelFiles, &printer);
  ASSERT_NE(ctx, nullptr);
  StgSetValue(ctx, sid::rdmLanguageID, 1);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\shared", nullptr));
  ASSERT_TRUE(kvtest::Made(CreateDirectoryW(u"C:\\_zarn", nullptr)));  // the driver INI's folder, as a set-up makes it
  const int shipped = CfgGetStampCount(ctx);
  const std::u16string nameKey(kvp::WView(StgGetItemName(ctx, sid::wdmWmCharName)));
  auto append = [&](const std::u16string& name) {
    StgSetValue(ctx, sid::rdmWmKind, 1);
    StgSetString(ctx, StgFindItem(ctx, sid::wdmWmCharName), name.c_str());
    StgSetString(ctx, StgFindItem(ctx, sid::wdmWmChar), name.c_str());
    return CfgAppendStamp(ctx, 32);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The user's stamps U1 U2 U3 after the model's; the file saved with U2 chosen.
    ASSERT_EQ(CfgChangeStoredList(ctx, CFG_LIST_STAMPS, [&](std::vector<CFG_STORED_ENTRY>& e) {
                e.resize(size_t(shipped));
                return 1;
              }),
              CFG_LIST_STORED);
    for (const char16_t* name : {u"U1", u"U2", u"U3"}) ASSERT_GE(append(name), 0);
    ASSERT_EQ(CfgLoadStamp(ctx, shipped + 1), 1);
    StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 1);
    ASSERT_EQ(CfgWriteSettingsFile(printer, kFile, 0, ctx), 1);
    for (const CFG_STORED_ENTRY& s : CfgReadStoredList(ctx, CFG_LIST_STAMPS)) {
      if (const std::u16string* name = s.Find(nameKey); c.removed && name && *name == c.removed) {
        ASSERT_EQ(CfgDeleteStampById(ctx, CfgEntrySerial(s)), CFG_LIST_STORED);
      }
    }
    for (int f = 0; c.fill && CfgGetStampCount(ctx) < 32; ++f) ASSERT_GE(append(u"F" + kvp::FromUtf8(std::to_string(f))), 0);
    const std::u16string fillers = StampNames(ctx, shipped + 2);
    StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 0);

    kvp::test::FailWriteAt(c.failWrite);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CfgReadSettingsFile(printer, kFile, 0, ctx), c.answer);
    const DWORD cause = GetLastError();
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(StgGetLastError(ctx), c.code);
    if (c.failWrite) {
      EXPECT_EQ(cause, DWORD(ERROR_WRITE_FAULT)) << "the write's own cause";
    }
    const std::u16string user = StampNames(ctx, shipped);
    EXPECT_EQ(c.fill ? user.substr(0, c.stamps.size()) : user, c.stamps) << kvp::ToUtf8(user);
    if (c.fill) {
      EXPECT_EQ(StampNames(ctx, shipped + 2), fillers) << "no stamp of the full list is written over";
    }
    const bool on = StgGetValue(ctx, sid::rdmFuncSelectWaterMark, nullptr) != 0;
    // The choice names the file's stamp by its number now.
    const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx, CFG_LIST_STAMPS);
    const size_t id = size_t(StgGetValue(ctx, sid::rdmWmID, nullptr));
    const std::u16string* chosen = on && id < stamps.size() ? stamps[id].Find(nameKey) : nullptr;
    EXPECT_EQ(chosen ? *chosen : u"", c.chosen);
  }
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(printer);
  StgPurgeContextCache(1);
  StgFreeLibraryLocks();
}

namespace {

// A custom size of the driver INI's list as a line: its name and measures.
std::u16string SizeLine(const CFG_STORED_ENTRY& slot) {
  std::u16string line;
  for (const char16_t* key : {u"wdmFreeSizeName", u"wdmFreeSizeWidth", u"wdmFreeSizeLength"}) {
    const std::u16string* v = slot.Find(key);
    line += (line.empty() ? u"" : u" ") + (v ? *v : u"-");
  }
  return line;
}

}  // namespace

// A settings file names its custom size by a slot number of the list as it was when the file was saved.
// Loaded after another program changed the list, its size is the listed slot of the same size (the one
// it names first), or goes into a free slot; a slot that holds another size is never written over. With
// no free slot nothing is stored, the load says so, and the paper is the document's own custom size of
// the file's measures.
TEST(SettingsFileEndToEnd, AFilesCustomSizeIsTheListedSizeAndNeverWritesOverAnother) {
  constexpr int kNamed = 3;  // the slot the file names
  struct Case {
    const char* what;
    std::function<void(std::vector<CFG_STORED_ENTRY>&, const CFG_STORED_ENTRY& saved)> change;
    int answer;
    DWORD code;
    int slot;     // the slot the paper names afterwards; -1: the document's own size (256, 448)
    int stored;   // the slot the file's size was stored into, or -1
    bool output = false;  // the output paper names the slot too
  };
  auto other = [](CFG_STORED_ENTRY& slot) { slot.Set(u"wdmFreeSizeWidth", u"30000"); };
  const Case cases[] = {
      {"nothing changed", [](auto&, auto&) {}, 1, CFG_FILE_OK, kNamed, -1},
      {"its slot holds another size, slot 5 free",
       [&](auto& e, auto&) {
         other(e[kNamed]);
         e[5].keys.clear();
       },
       1, CFG_FILE_OK, 5, 5},
      {"its slot holds another size, slot 7 its size",
       [&](auto& e, const CFG_STORED_ENTRY& saved) {
         other(e[kNamed]);
         for (const auto& [key, value] : saved.keys)
           if (key != CFG_SERIAL_KEY) e[7].Set(key, value);
       },
       1, CFG_FILE_OK, 7, -1},
      {"slot 1 holds its size too",
       [&](auto& e, const CFG_STORED_ENTRY& saved) {
         for (const auto& [key, value] : saved.keys)
           if (key != CFG_SERIAL_KEY) e[1].Set(key, value);
       },
       1, CFG_FILE_OK, kNamed, -1},
      {"its slot holds another size, no slot free", [&](auto& e, auto&) { other(e[kNamed]); }, 0, CFG_FILE_LIST_FULL,
       -1, -1},
      {"the output paper's too, slot 5 free",
       [&](auto& e, auto&) {
         other(e[kNamed]);
         e[5].keys.clear();
       },
       1, CFG_FILE_OK, 5, 5, true},
      {"the output paper's too, no slot free", [&](auto& e, auto&) { other(e[kNamed]); }, 0, CFG_FILE_LIST_FULL, -1,
       -1, true},
  };
  kvtest::TempRoot root;
  HANDLE printer = nullptr;
  SETTING_CONTEXT* ctx = InstallAndOpen(u"Gamma", kvsetup::kAllFiles, &printer);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\shared", nullptr));
  const std::vector<CFG_STORED_ENTRY> shipped = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES);
  ASSERT_EQ(shipped.size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CfgChangeStoredList(ctx, CFG_LIST_FREE_SIZES, [&](std::vector<CFG_STORED_ENTRY>& e) {
                e = shipped;
                return 1;
              }),
              CFG_LIST_STORED);
    StgSetValue(ctx, sid::dmPaperSize, 384 + kNamed);
    StgSetValue(ctx, sid::rdmOutPaperSize, c.output ? 384 + kNamed : 1024);
    ASSERT_EQ(CfgWriteSettingsFile(printer, kFile, 0, ctx), 1);
    const CFG_STORED_ENTRY saved = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES)[kNamed];
    ASSERT_EQ(CfgChangeStoredList(ctx, CFG_LIST_FREE_SIZES, [&](std::vector<CFG_STORED_ENTRY>& e) {
                c.change(e, saved);
                return 1;
              }),
              CFG_LIST_STORED);
    const std::vector<CFG_STORED_ENTRY> before = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES);
    StgSetValue(ctx, sid::dmPaperSize, 9);
    StgSetValue(ctx, sid::rdmOutPaperSize, 1024);

    EXPECT_EQ(CfgReadSettingsFile(printer, kFile, 0, ctx), c.answer);
    EXPECT_EQ(StgGetLastError(ctx), c.code);
    EXPECT_EQ(CfgFullLists(ctx), c.code == CFG_FILE_LIST_FULL ? CFG_FULL_SIZES : 0u);
    const std::vector<CFG_STORED_ENTRY> after = CfgReadStoredList(ctx, CFG_LIST_FREE_SIZES);
    ASSERT_EQ(after.size(), before.size());
    for (size_t n = 0; n < after.size(); ++n) {
      SCOPED_TRACE("slot " + std::to_string(n));
      if (int(n) == c.stored) {
        EXPECT_EQ(kvp::ToUtf8(SizeLine(after[n])), kvp::ToUtf8(SizeLine(saved)));
        EXPECT_NE(CfgEntrySerial(after[n]), 0u);
      } else {
        EXPECT_TRUE(after[n] == before[n]) << "written over: " << kvp::ToUtf8(SizeLine(after[n]));
      }
    }
    const DWORD paper = DWORD(StgGetValue(ctx, sid::dmPaperSize, nullptr));
    EXPECT_EQ(paper, c.slot < 0 ? 256u : DWORD(384 + c.slot));
    const DWORD out = DWORD(StgGetValue(ctx, sid::rdmOutPaperSize, nullptr));
    EXPECT_EQ(out, !c.output ? 1024u : c.slot < 0 ? 448u : DWORD(384 + c.slot));
    if (c.slot < 0) {
      // The document's own custom size holds the file's measures.
      const std::u16string width = *saved.Find(u"wdmFreeSizeWidth");
      EXPECT_EQ(kvp::FromUtf8(std::to_string(StgGetOptionValue(ctx, sid::rdmPaperFreeSizeWidth, nullptr))), width);
      if (c.output) {
        EXPECT_EQ(kvp::FromUtf8(std::to_string(StgGetOptionValue(ctx, sid::rdmPrintFreeSizeWidth, nullptr))), width);
      }
    }
  }
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  ClosePrinter(printer);
  StgPurgeContextCache(1);
  StgFreeLibraryLocks();
}
