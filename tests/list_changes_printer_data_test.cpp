// Every road that changes a list the printer keeps in its printer data (the font substitution table,
// the custom media slots, the administrator's lock data), made to fail at each of its writes and ended at
// each of them. Each road runs in a forked child of this process, or as a kvhost command where it goes
// through kvhost; the parent reads the printer's values back after every run: the lists are the old ones
// or the new ones, never anything in between, and a road whose change a failed write kept out says so
// and does not show the change as made. A torn list, as older versions could leave one, is repaired by
// its next read with every whole entry kept.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/device_settings.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "kvplat/error.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/root_image.h"
#include "kvtest/sheet_actions.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/migrate.h"
#include "settings/setting_ids.h"

namespace {

const std::u16string kPrinter = u"Data plotter";

// Whether a printer-data value belongs to one of the lists: a count, an echo, a block, a named value or
// a numbered row.
bool ListValue(std::u16string_view name) {
  auto same = [](std::u16string_view a, std::u16string_view b) { return kvp::WEqualI(a, b); };
  for (const CFG_DATA_LIST* list : CFG_DATA_LISTS) {
    if ((list->countValue && same(name, list->countValue)) || (list->echo && same(name, list->echo))) return true;
    for (const char16_t* const* v = list->values; *v; ++v) {
      const std::u16string_view part = *v;
      if (same(name, part)) return true;
      if (list->layout == CfgDataLayout::Rows && name.size() > part.size() && same(name.substr(0, part.size()), part) &&
          std::all_of(name.begin() + part.size(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return true;
    }
  }
  return false;
}

// The lists as the printer's record holds them: each list value with all its bytes, by name.
std::string ListsAsStored(HANDLE printer) {
  kvp::test::NoteOutsideChange();
  std::vector<kvp::SplDataValue> all;
  EXPECT_EQ(kvp::SplGetAllPrinterData(printer, all), DWORD(ERROR_SUCCESS));
  std::map<std::string, std::string> lines;
  for (const kvp::SplDataValue& v : all) {
    if (!kvp::WEqualI(v.key, SPLDS_DRIVER_KEY) || !ListValue(v.name)) continue;
    std::string hex;
    for (BYTE b : v.data) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    lines[kvp::ToUtf8(v.name)] = hex;
  }
  std::string out;
  for (const auto& [name, hex] : lines) out += name + "=" + hex + "\n";
  return out;
}

// A road: what it does in the child, with the context made as the device sheet's worker makes it when
// the road asks for one. It answers whether it showed the change as made and puts what it told the user
// into its last argument. A road through kvhost names its arguments instead (P standing for the printer,
// SCRIPT for a file holding `script`).
struct Road {
  const char* name;
  std::function<bool(HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words)> run;
  bool context = true;
  std::function<void(HANDLE printer)> prepare = nullptr;
  std::string kvhost = {};
  std::string script = {};
  // What the road stores beside the lists, in other files, or none.
  std::function<std::string(HANDLE printer)> alsoStored = nullptr;
  // What the road writes beside the lists in several files, read after the next open of the printer's
  // settings (kvtest::EnumeratedRoad's `whole` and `reopen`), or none.
  std::function<std::string(HANDLE printer)> whole = nullptr;
};

// The device sheet as the printers folder opens it, run with `script`: the texts of its message boxes
// go to `words`; whether it ended without telling of a failure.
bool RunDeviceSheet(HANDLE printer, const std::string& script, std::vector<std::string>& words) {
  words = kvtest::PlayOnSheet(kvtest::Sheet::Device, printer, kPrinter, script);
  return words.size() <= 1;  // the administrator's question only
}

// The lines of one section of an INI file, as a reader in another process finds them.
std::string SectionLines(const std::u16string& section, const WCHAR* file) {
  kvp::test::NoteOutsideChange();
  std::vector<WCHAR> lines(1 << 16);
  const DWORD n = GetPrivateProfileSectionW(section.c_str(), lines.data(), DWORD(lines.size()), file);
  std::string out;
  for (DWORD at = 0; at < n && lines[at];) {
    const std::u16string line(kvp::WView(&lines[at]));
    out += kvp::ToUtf8(line) + "\n";
    at += DWORD(line.size()) + 1;
  }
  return out;
}

// The locked document defaults as the driver INI keeps them beside the lock data: the lines of the
// printer's default section.
std::string DefaultSection(HANDLE printer) {
  WCHAR ini[CFG_MAX_PATH] = {};
  if (!CfgGetIniPathForPrinter(ini, CFG_MAX_PATH, 0, printer)) return "(no driver INI)";
  return SectionLines(kPrinter + STG_DEFAULT_SECTION_SUFFIX, ini);
}

// The printer's packed lock bits, which say which locks are on.
std::string LockBits(HANDLE printer) {
  kvp::test::NoteOutsideChange();
  std::string out;
  for (const char16_t* name : {u"rdmLockInfo", u"rdmLock000InfoBit", u"rdmLock001InfoBit"}) {
    BYTE bytes[8] = {};
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, bytes, sizeof bytes, &needed);
    out += kvp::ToUtf8(name) + "=";
    for (DWORD i = 0; rc == ERROR_SUCCESS && i < needed; ++i) out += std::to_string(bytes[i]) + " ";
    out += "\n";
  }
  return out;
}

// The stamps' locked copies the driver INI keeps beside the default section: every "Stamp...Lock" section.
std::string StampLockSections(HANDLE printer) {
  WCHAR ini[CFG_MAX_PATH] = {};
  if (!CfgGetIniPathForPrinter(ini, CFG_MAX_PATH, 0, printer)) return "(no driver INI)";
  kvp::test::NoteOutsideChange();
  std::vector<WCHAR> names(1 << 16);
  const DWORD n = GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), ini);
  std::string out;
  for (DWORD at = 0; at < n && names[at];) {
    const std::u16string name(kvp::WView(&names[at]));
    at += DWORD(name.size()) + 1;
    if (name.size() > 9 && kvp::WEqualI(std::u16string_view(name).substr(0, 5), u"Stamp") &&
        kvp::WEqualI(std::u16string_view(name).substr(name.size() - 4), u"Lock"))
      out += kvp::ToUtf8(name) + ":\n" + SectionLines(name, ini);
  }
  return out;
}

// The preset and quality entry files the lock apply writes into (AddLockEntries).
std::vector<std::u16string>& LockEntryFiles() {
  static std::vector<std::u16string> files;
  return files;
}

// Every entry file's printer section: the entries' own values and the locked ones with their "Lock" keys.
std::string EntryFiles(HANDLE) {
  std::string out;
  for (const std::u16string& file : LockEntryFiles())
    out += kvp::ToUtf8(file) + ":\n" + SectionLines(kPrinter, file.c_str());
  return out;
}

// Three presets and two quality entries whose files the lock apply writes into, in the printer's data
// folder: two presets with a paper source of their own and one without that key; one quality entry with
// a resolution code and its W and H, one with only W and H.
void AddLockEntries(HANDLE printer) {
  SETTING_CONTEXT* ctx = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(ctx, nullptr);
  WCHAR dir[CFG_MAX_PATH] = {};
  ASSERT_GT(CfgGetDataDir(dir, CFG_MAX_PATH, ctx), 0u);
  std::u16string data = dir;
  if (data.back() != u'\\') data += u'\\';
  auto key = [&](WORD id, const char* value) { return kvp::ToUtf8(StgGetItemName(ctx, id)) + "=" + value + "\r\n"; };
  struct Entry {
    const char16_t* leaf;
    std::string body;
  };
  const Entry presets[] = {{u"lockp0.rsd", key(sid::dmDefaultSource, "258") + key(sid::dmColor, "2")},
                           {u"lockp1.rsd", key(sid::dmDefaultSource, "7")},
                           {u"lockp2.rsd", key(sid::dmColor, "1")}};
  const std::string wh = key(sid::rdmDstResolutionW, "111") + key(sid::rdmDstResolutionH, "222");
  const Entry quality[] = {{u"lockq0.rsq", key(sid::rdmDstResolutionBoth, "99") + wh}, {u"lockq1.rsq", wh}};
  LockEntryFiles().clear();
  auto store = [&](const CFG_STORED_LIST& list, const auto& entries, const char16_t* name) {
    ASSERT_EQ(CfgChangeStoredList(ctx, list, [&](std::vector<CFG_STORED_ENTRY>& stored) {
                stored.clear();
                for (const Entry& e : entries) {
                  const std::u16string path = data + e.leaf;
                  kvtest::WriteMachineFile(path, "[" + kvp::ToUtf8(kPrinter) + "]\r\n" + e.body);
                  LockEntryFiles().push_back(path);
                  CFG_STORED_ENTRY entry;
                  entry.Set(u"", path);
                  entry.Set(u"Name", name + std::u16string(e.leaf).substr(4, 2));
                  stored.push_back(entry);
                }
                return 1;
              }),
              CFG_LIST_STORED);
  };
  store(CFG_LIST_PRESETS, presets, u"Preset ");
  store(CFG_LIST_QUALITY, quality, u"Quality ");
  StgFreeContext(ctx);
}

// A failed write's cause in words, as a caller of the common library tells its user.
std::string Told(DWORD error) {
  return error == ERROR_SUCCESS ? std::string() : "the printer's data could not be stored (error " + std::to_string(error) + ")";
}

class PrinterDataListChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = kvtest::InstallModelPrinter(kPrinter, kvsetup::kAllFiles);
    ASSERT_NE(printer_, nullptr);
    StgInitLibraryLocks();
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }

  // A context of the printer as the device sheet makes it (its settings, fonts and locks loaded).
  SETTING_CONTEXT* Context() { return StgCreateContextEx(printer_, printer_, nullptr, 0, STG_KIND_UI, 0, nullptr); }

  // One run of a road, in a forked child of this process or as a kvhost command: the child makes the
  // road's context before the switches are armed.
  kvtest::RoadShown RunRoad(const Road& road, kvtest::WriteRun how, unsigned n, int* exitCode) {
    if (!road.kvhost.empty()) return kvtest::RunKvhostRoad(road.kvhost, road.script, kvp::ToUtf8(kPrinter), how, n, exitCode);
    return kvtest::RunRoadInChild(
        [&] {
          SETTING_CONTEXT* ctx = road.context ? Context() : nullptr;
          kvtest::ArmWrites(how, n);
          kvtest::RoadShown shown;
          shown.ended = road.run(printer_, ctx, shown.told) ? "done" : "not done";
          return shown;
        },
        exitCode);
  }

  // Runs a road plainly, then ended and failed at each of its writes; the lists are put back before each
  // run. The road's count of writes.
  unsigned Enumerate(const Road& road) {
    SCOPED_TRACE(road.name);
    if (road.prepare) road.prepare(printer_);
    kvtest::RootImage image(kvp::MachineRoot());
    const kvtest::Enumerated found = kvtest::EnumerateWrites(
        {[&](kvtest::WriteRun how, unsigned n, int* code) { return RunRoad(road, how, n, code); },
         [&] { image.Restore(); }, [&] { return ListsAsStored(printer_); }, road.kvhost.empty(),
         road.alsoStored ? std::function<std::string()>([&] { return road.alsoStored(printer_); }) : nullptr,
         road.whole ? std::function<void()>([&] { Reopen(); }) : nullptr,
         road.whole ? std::function<std::string()>([&] { return road.whole(printer_); }) : nullptr});
    EXPECT_EQ(found.plain.ended, road.kvhost.empty() ? "done" : "answered done") << "the plain run did not store the change";
    return found.writes;
  }

  // The next open of the printer's settings, in a child of this process, as another program's next open
  // (which keeps no context of this one's).
  void Reopen() {
    int code = 0;
    kvtest::RunInChild(
        [&] {
          StgPurgeContextCache(1);
          SETTING_CONTEXT* ctx = Context();
          if (ctx) StgFreeContext(ctx);
          return std::string(ctx ? "opened" : "not opened");
        },
        &code);
    EXPECT_EQ(code, 0) << "the next open";
  }

  void EnumerateAll(const std::vector<Road>& roads) {
    for (const Road& road : roads) {
      const unsigned writes = Enumerate(road);
      std::printf("road \"%s\": %u writes\n", road.name, writes);
    }
  }

  HANDLE printer_ = nullptr;

 private:
  kvtest::TempRoot root_;
};

// The font substitution table the context holds, as records.
std::vector<FONT_SUBST_REC> TableOf(SETTING_CONTEXT* ctx) {
  const auto* rows = reinterpret_cast<const FONT_SUBST_REC*>(uintptr_t(StgGetValue(ctx, QDV_rdmFontTable, nullptr)));
  const DWORD count = rows ? DWORD(StgGetValue(ctx, QDV_rdmFontTableNum, nullptr)) : 0;
  return std::vector<FONT_SUBST_REC>(rows, rows + count);
}

FONT_SUBST_REC Row(std::u16string_view face, std::u16string_view font) {
  FONT_SUBST_REC r{};
  std::copy(face.begin(), face.end(), r.trueTypeName);
  std::copy(font.begin(), font.end(), r.deviceName);
  return r;
}

// Gives the context `rows` as its table, as the font dialog does, and stores it as the device sheet's
// apply does; the failure's words when it is not stored.
bool StoreTable(HANDLE printer, SETTING_CONTEXT* ctx, const std::vector<FONT_SUBST_REC>& rows,
                std::vector<std::string>& words) {
  auto* table = static_cast<FONT_SUBST_REC*>(StgAllocZero(DWORD(std::max<size_t>(rows.size(), 1) * sizeof(FONT_SUBST_REC))));
  std::copy(rows.begin(), rows.end(), table);
  void* old = reinterpret_cast<void*>(uintptr_t(StgGetValue(ctx, QDV_rdmFontTable, nullptr)));
  StgSetValue(ctx, QDV_rdmFontTable, uint64_t(uintptr_t(table)));
  StgSetValue(ctx, QDV_rdmFontTableNum, rows.size());
  StgFree(old);
  SetLastError(ERROR_SUCCESS);
  if (CfgSaveFontTable(printer, ctx, 0)) return true;
  words.push_back(Told(GetLastError()));
  return false;
}

// The named slots of custom media stored as a printer's answer stores them.
bool StoreMedia(HANDLE printer, SETTING_CONTEXT* ctx, std::initializer_list<const char*> names,
                std::vector<std::string>& words) {
  int n = 0;
  for (const char* name : names) {
    char setting[257] = {};  // the name setting's width
    std::strncpy(setting, name, sizeof setting - 1);
    if (ITEM_DESC* row = StgFindItem(ctx, WORD(sid::wdmCustomMedia1Name + n))) StgWriteValue(ctx, row, uint64_t(uintptr_t(setting)));
    StgSetOptionValue(ctx, WORD(sid::wdmCustomMedia1Quot + n), 2 + n);
    ++n;
  }
  StgSetOptionValue(ctx, sid::wdmCustomMediaDataNum, n);
  SetLastError(ERROR_SUCCESS);
  if (CfgSaveCustomMedia(printer, ctx)) return true;
  words.push_back(Told(GetLastError()));
  return false;
}

TEST_F(PrinterDataListChanges, EveryWriteFailedOrEnded) {
  // The model's own table with two rows of a user's after it.
  auto twoRows = [this](HANDLE printer) {
    SETTING_CONTEXT* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    std::vector<FONT_SUBST_REC> rows = TableOf(ctx);
    rows.push_back(Row(u"Probe Outline", u"Probe Device"));
    rows.push_back(Row(u"Second Outline", u"Second Device"));
    std::vector<std::string> words;
    ASSERT_TRUE(StoreTable(printer, ctx, rows, words));
    StgFreeContext(ctx);
  };
  // The first device sheet's notice to set up the device options, answered.
  auto firstOpen = [this](HANDLE) {
    int code = 0;
    RunRoad({"first open", [](HANDLE printer, SETTING_CONTEXT*, std::vector<std::string>& words) {
               return RunDeviceSheet(printer, "answer ok\n", words);
             }, false},
            kvtest::WriteRun::Plain, 0, &code);
  };
  // ... and the preset and quality entries the locks go into.
  auto withEntries = [firstOpen](HANDLE printer) {
    firstOpen(printer);
    AddLockEntries(printer);
  };
  // The advanced page's limits: the paper source, the resolution and the document defaults locked, the
  // administrator's question answered, the sheet ended with OK.
  const std::string kLockScript = "page 4019\nclick 3298\nclick 3467\nclick 3147\nclick 3474\nok\nanswer ok\nok\n";
  // Every store of the locks beside the lock data: read after every run, they are all as before the apply
  // when the lock data is, and all as after it when the lock data is.
  auto lockStores = [](HANDLE printer) {
    return "bits:\n" + LockBits(printer) + "default section:\n" + DefaultSection(printer) + "stamp locks:\n" +
           StampLockSections(printer) + EntryFiles(printer);
  };
  EnumerateAll({
      {"font substitution: add a row (device settings' font table, stored by the sheet's apply)",
       [](HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words) {
         std::vector<FONT_SUBST_REC> rows = TableOf(ctx);
         rows.push_back(Row(u"Added Outline", u"Added Device"));
         return StoreTable(printer, ctx, rows, words);
       }},
      {"font substitution: edit a row",
       [](HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words) {
         std::vector<FONT_SUBST_REC> rows = TableOf(ctx);
         rows.back() = Row(u"Second Outline", u"Edited Device");
         return StoreTable(printer, ctx, rows, words);
       },
       true, twoRows},
      {"font substitution: delete a row (the rows after it move up)",
       [](HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words) {
         std::vector<FONT_SUBST_REC> rows = TableOf(ctx);
         rows.erase(rows.end() - 2);
         return StoreTable(printer, ctx, rows, words);
       },
       true, twoRows},
      {"custom media: the slots a printer reports stored",
       [](HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words) {
         return StoreMedia(printer, ctx, {"Gloss", "Matte film"}, words);
       }},
      {"lock data: lock the paper source and the document defaults (device sheet, Limits dialog)",
       [kLockScript](HANDLE printer, SETTING_CONTEXT*, std::vector<std::string>& words) {
         return RunDeviceSheet(printer, kLockScript, words);
       },
       false, withEntries, {}, {}, lockStores, lockStores},
      {"lock data: the same through kvhost (ui device --script)", nullptr, false, withEntries,
       "ui device P --script SCRIPT", kLockScript, lockStores, lockStores},
      {"lock data: the default store and the locked values (common library)",
       [](HANDLE printer, SETTING_CONTEXT* ctx, std::vector<std::string>& words) {
         StgSetValue(ctx, sid::dmDefaultSource, 7);
         if (ctx->work->defaultCopy) *ctx->work->defaultCopy = *ctx->store;
         SetLastError(ERROR_SUCCESS);
         if (CfgSaveLockData(printer, ctx, CFG_LOCK_DEFAULT | CFG_LOCK_VALUES)) return true;
         words.push_back(Told(GetLastError()));
         return false;
       }},
  });
}

}  // namespace

namespace {

// Three whole entries of a list, each of its record size and of bytes of its own.
std::vector<std::vector<BYTE>> ThreeRecords(const CFG_DATA_LIST& list) {
  std::vector<std::vector<BYTE>> out;
  for (BYTE n = 1; n <= 3; ++n) {
    std::vector<BYTE> r(list.recordSize, 0);
    for (size_t i = 0; i < r.size(); ++i) r[i] = BYTE(n * 16 + i % 13);
    out.push_back(r);
  }
  return out;
}

std::vector<BYTE> Word(DWORD n) { return {BYTE(n), BYTE(n >> 8)}; }

// The values that store `records` as the list does, the count said to be `count`; a Rows list's entry
// numbered `half` (0: none) holds only its first part, a Block list's block then ends in part of a record.
std::vector<kvp::SplDataChange> Stored(const CFG_DATA_LIST& list, const std::vector<std::vector<BYTE>>& records,
                                       DWORD count, size_t half) {
  std::vector<kvp::SplDataChange> out;
  auto put = [&](std::u16string name, std::vector<BYTE> bytes) {
    out.push_back({{}, std::move(name), false, REG_BINARY, std::move(bytes)});
  };
  put(list.countValue, Word(count));
  if (list.layout == CfgDataLayout::Block) {
    std::vector<BYTE> block;
    for (const auto& r : records) block.insert(block.end(), r.begin(), r.end());
    if (half) block.insert(block.end(), records[0].begin(), records[0].begin() + list.recordSize / 2);
    put(list.values[0], block);
    return out;
  }
  if (list.echo) put(list.echo, Word(count));
  const size_t part = list.recordSize / 2;
  for (size_t n = 1; n <= records.size(); ++n) {
    put(list.values[0] + kvp::FromUtf8(std::to_string(n)), {records[n - 1].begin(), records[n - 1].begin() + part});
    put(list.values[1] + kvp::FromUtf8(std::to_string(n)), {records[n - 1].begin() + part, records[n - 1].end()});
  }
  if (half) put(list.values[0] + kvp::FromUtf8(std::to_string(half)), std::vector<BYTE>(part, 0x5A));
  return out;
}

}  // namespace

// A list torn by an older version (its count lower or higher than its entries, an entry cut in half) is
// repaired by its next read: every whole entry kept in its order, the count (and its echo) set to them,
// written in one replacement; a list stored whole is read without a write.
TEST_F(PrinterDataListChanges, TornListRepairedByItsNextRead) {
  struct Case {
    const char* name;
    const CFG_DATA_LIST& list;
    DWORD count;      // the count stored beside the three whole entries
    size_t half;      // see Stored
    size_t kept;      // the entries the read finds
    DWORD countAfter; // the count stored afterwards
    unsigned writes;  // the read's writes
  };
  const Case cases[] = {
      {"font table, count higher", CFG_DATA_FONT_TABLE, 5, 0, 3, 3, 2},
      {"font table, count lower", CFG_DATA_FONT_TABLE, 1, 0, 3, 3, 2},
      {"font table, a half row after the whole ones", CFG_DATA_FONT_TABLE, 4, 4, 3, 3, 2},
      {"font table, whole", CFG_DATA_FONT_TABLE, 3, 0, 3, 3, 0},
      {"device fonts, count higher", CFG_DATA_DEVICE_FONTS, 6, 0, 3, 3, 2},
      {"device fonts, count lower and a cut record", CFG_DATA_DEVICE_FONTS, 2, 1, 3, 3, 2},
      {"custom media, count beyond the records", CFG_DATA_CUSTOM_MEDIA, 7, 0, 3, 3, 2},
      {"custom media, fewer slots in use than stored (whole)", CFG_DATA_CUSTOM_MEDIA, 2, 0, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = ThreeRecords(c.list);
    ASSERT_EQ(kvp::SplChangePrinterData(printer_, Stored(c.list, records, c.count, c.half)), DWORD(ERROR_SUCCESS));
    // Values of the list beyond these, left by the model's own table, go first.
    std::vector<kvp::SplDataValue> all;
    kvp::SplGetAllPrinterData(printer_, all);
    std::vector<kvp::SplDataChange> extra;
    for (const kvp::SplDataValue& v : all)
      for (size_t p = 0; c.list.layout == CfgDataLayout::Rows && p < 2; ++p)
        for (size_t n = 4 + (c.half == 4); n < 40; ++n)
          if (kvp::WEqualI(v.name, c.list.values[p] + kvp::FromUtf8(std::to_string(n)))) extra.push_back({{}, v.name, true, 0, {}});
    if (!extra.empty()) {
      ASSERT_EQ(kvp::SplChangePrinterData(printer_, extra), DWORD(ERROR_SUCCESS));
    }

    kvp::test::FailWriteAt(0);
    CFG_DATA_STATE state;
    ASSERT_EQ(CfgReadStoredList(printer_, nullptr, c.list, &state), 1);
    EXPECT_EQ(kvp::test::WriteCount(), c.writes);
    ASSERT_EQ(state.entries.size(), c.kept);
    for (size_t i = 0; i < c.kept; ++i) EXPECT_EQ(state.entries[i].bytes, records[i]) << "entry " << i;
    DWORD type = 0, needed = 0;
    WORD stored = 0;
    ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(c.list.countValue), &type, reinterpret_cast<BYTE*>(&stored), 2, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(stored, c.countAfter);
    if (c.list.echo) {
      ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(c.list.echo), &type, reinterpret_cast<BYTE*>(&stored), 2, &needed),
                DWORD(ERROR_SUCCESS));
      EXPECT_EQ(stored, c.countAfter);
    }
    // Read again: whole now, nothing written.
    kvp::test::FailWriteAt(0);
    ASSERT_EQ(CfgReadStoredList(printer_, nullptr, c.list, &state), 1);
    EXPECT_EQ(kvp::test::WriteCount(), 0u);
    EXPECT_EQ(state.entries.size(), c.kept);
  }
}

// The root put back between two runs is what the next run reads, though this process keeps a copy of the
// printer's record written since: each run, in a forked child that starts with that copy, finds it stale.
TEST_F(PrinterDataListChanges, RunsAfterRestoreReadTheRestoredLists) {
  kvtest::RootImage image(kvp::MachineRoot());
  const std::string before = ListsAsStored(printer_);
  ASSERT_EQ(kvp::SplChangePrinterData(printer_, {{{}, u"FontTableNum", false, REG_BINARY, Word(77)}}), DWORD(ERROR_SUCCESS));
  ASSERT_NE(ListsAsStored(printer_), before);  // read back, and kept by this process
  image.Restore();
  // Runs one after the other, each marking a change and then reading the lists.
  for (int run = 1; run <= 16; ++run) {
    int code = 0;
    EXPECT_EQ(kvtest::RunInChild([&] { return ListsAsStored(printer_); }, &code), before) << "run " << run;
    EXPECT_EQ(code, 0);
  }
}
