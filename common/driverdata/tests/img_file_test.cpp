// The compiled image file beside the driver data file and the process cache: when a ".BCS" file is
// used and when the data file is compiled again, what a corrupt or half-written file leads to, the
// cache key, two processes that start at once, and a full context built on an installed printer.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <cstring>
#include <filesystem>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driverdata/dfc_check.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/img_image.h"
#include "kvplat/file.h"
#include "kvplat/devmode.h"
#include "kvplat/heap.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "driverdata/tests/img_test_support.h"
#include "kvtest/hand_edit.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

namespace fs = std::filesystem;
using imgtest::InstalledPrinter;
constexpr DWORD kPortrait = 2026, kLandscape = 2027;  // option values of the orientation names

// A small data file of our own: orientation, resolution and a paper list.
std::string SmallData(const char* version = "8.63", const char* orientation = "IDS_ORIENTATION_LANDSCAPE") {
  std::string s = std::string("*FileVersion: ") + version + "\n";
  s += "*OpenUI *QDV_RADIOLIST_1: PickOne\n*DefaultQDV_RADIOLIST_1: ";
  s += orientation;
  s += "\n*QDV_RADIOLIST_1 IDS_ORIENTATION_PORTRAIT: \"P\"\n*QDV_RADIOLIST_1 IDS_ORIENTATION_LANDSCAPE: \"L\"\n"
       "*CloseUI\n";
  return s;
}

class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ImgFreeCache();
    StgInitLibraryLocks();
    work_ = CONTEXT_WORK_AREA{};
    work_.useSharedLock = 1;
  }
  void TearDown() override {
    ImgFreeCache();
    StgFreeLibraryLocks();
    img::test::SetWriteChunkHook(nullptr);
  }
  // A context that holds only what the acquisition reads: the second handle and the lock switch.
  SETTING_CONTEXT* Ctx(const InstalledPrinter& p) {
    ctx_ = SETTING_CONTEXT{};
    ctx_.printer2 = p.handle;
    ctx_.work = &work_;
    return &ctx_;
  }
  const BYTE* Acquire(const InstalledPrinter& p) { return reinterpret_cast<const BYTE*>(ImgAcquire(Ctx(p))); }
  // The printer's data file is refused as damaged by the process that held its image and by a new one.
  void ExpectRefusedInEitherProcess(const InstalledPrinter& p) {
    for (bool newProcess : {false, true}) {
      SCOPED_TRACE(newProcess ? "a new process" : "the process that held the image");
      if (newProcess) ImgFreeCache();
      SetLastError(0);
      EXPECT_EQ(Acquire(p), nullptr);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
    }
  }
  // The default of orientation in an image, as the queries see it.
  DWORD Orientation(const BYTE* image) {
    SETTING_CONTEXT c{};
    c.image = reinterpret_cast<COMPILED_IMAGE*>(const_cast<BYTE*>(image));
    return ImgGetDefaultValue(&c, 7);
  }

  kvtest::TempRoot root_;
  CONTEXT_WORK_AREA work_{};
  SETTING_CONTEXT ctx_{};
};

void SetTime(const std::string& host, fs::file_time_type t) { fs::last_write_time(host, t); }

// The record of a file's bytes as they are now.
DATA_FILE_RECORD BytesOf(const std::string& host) {
  const std::string bytes = imgtest::ReadFile(host);
  return dfc::DfcRecordOfBytes(bytes.data(), bytes.size());
}

// The record of the earlier layout, as images and set-up kept it: its tag, the CRC-32, the length.
std::string EarlierRecordOf(const std::string& bytes) {
  std::string r(16, '\0');
  const uint32_t crc = dfc::DfcCrc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const uint64_t length = bytes.size();
  std::memcpy(&r[0], "KVDS", 4);
  std::memcpy(&r[4], &crc, 4);
  std::memcpy(&r[8], &length, 8);
  return r;
}

// `text` with the four bytes at `at` chosen so that its CRC-32 is `crc`: the register is run back from the
// wanted value over the bytes after them, then the four bytes are those that lead there from the register
// before them. Each step of the register adds one row of the table, found by the top byte it leaves.
std::string ForceCrc32(std::string text, size_t at, uint32_t crc) {
  uint32_t table[256], rowOfTop[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
    rowOfTop[c >> 24] = i;
  }
  uint32_t before = 0xFFFFFFFFu;
  for (size_t i = 0; i < at; ++i) before = table[(before ^ uint8_t(text[i])) & 0xFF] ^ (before >> 8);
  uint32_t after = ~crc;
  for (size_t i = text.size(); i-- > at + 4;) {
    const uint32_t row = rowOfTop[after >> 24];
    after = ((after ^ table[row]) << 8) | (row ^ uint8_t(text[i]));
  }
  uint32_t rows[4];
  for (int k = 3; k >= 0; --k) {
    rows[k] = rowOfTop[after >> 24];
    after = (after ^ table[rows[k]]) << 8;
  }
  for (int k = 0; k < 4; ++k) {
    text[at + size_t(k)] = char((before ^ rows[k]) & 0xFF);
    before = table[rows[k]] ^ (before >> 8);
  }
  return text;
}

// An edit of `text` (`from` to `to`, of one length) whose CRC-32 and length are the text's: four bytes of
// the comment line "*% <salt>....\n" it holds are chosen to put the CRC-32 back, the salt varied until they
// are all printable, so that the file still reads as text.
std::string CollidingEdit(const std::string& text, const std::string& from, const std::string& to) {
  const uint32_t crc = dfc::DfcCrc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::string edited = text;
  edited.replace(edited.find(from), from.size(), to);
  const size_t comment = edited.find("*% ") + 3;
  for (char salt = 'a'; salt <= 'z'; ++salt) {
    edited[comment] = salt;
    std::string forced = ForceCrc32(edited, comment + 1, crc);
    bool printable = true;
    for (size_t i = comment + 1; i < comment + 5; ++i) printable = printable && uint8_t(forced[i]) >= 0x20 && forced[i] != 0x7F;
    if (printable) return forced;
  }
  ADD_FAILURE() << "no printable bytes put the CRC-32 back";
  return text;
}

TEST_F(ImageFile, ImagePathReplacesTheExtension) {
  struct Case {
    const char16_t* data;
    const char16_t* image;
  } cases[] = {
      {u"C:\\D\\kvdrvdat", u"C:\\D\\kvdrvdat.BCS"},
      {u"C:\\D\\kvdrv.dat", u"C:\\D\\kvdrv.BCS"},
      {u"C:\\D.x\\kvdrvdat", u"C:\\D.x\\kvdrvdat.BCS"},
      {u"C:\\D\\a.b.c", u"C:\\D\\a.b.BCS"},
  };
  for (const Case& k : cases) {
    WCHAR out[260];
    ImgMakeImagePath(out, k.data);
    EXPECT_EQ(std::u16string(out), std::u16string(k.image));
  }
  std::u16string longPath = u"C:\\" + std::u16string(254, u'a');
  WCHAR out[260];
  ImgMakeImagePath(out, longPath.c_str());
  EXPECT_EQ(out[0], 0) << "a name that does not fit gives an empty path";
}

TEST_F(ImageFile, CompiledOnceThenLoadedFromTheFile) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  int compiles = img::test::CompileCount();
  const BYTE* a = Acquire(p);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(img::test::CompileCount(), compiles + 1);
  ASSERT_TRUE(fs::exists(p.imageHost));
  EXPECT_EQ(fs::file_size(p.imageHost), dfc::Get<uint32_t>(a, 32));
  EXPECT_FALSE(fs::exists(p.imageHost + ".new"));
  EXPECT_EQ(Acquire(p), a) << "the process cache answers the second time";
  EXPECT_EQ(ImgCacheCount(), 1);

  ImgFreeCache();  // a new process: the file is loaded, not compiled
  const BYTE* b = Acquire(p);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(img::test::CompileCount(), compiles + 1);
  EXPECT_EQ(Orientation(b), kLandscape);
  ClosePrinter(p.handle);
}

// The data file's version is read from its first block when the whole statement lies in it, else from
// the whole file: wherever the statement stands, a sound ".BCS" file is loaded, never compiled again.
TEST_F(ImageFile, VersionFoundWhereverItStands) {
  // At the start; ending with the first block's last byte; its line end, "3" or more past the block;
  // beyond the block.
  int n = 0;
  for (size_t at : {size_t(0), size_t(4096 - 19), size_t(4096 - 18), size_t(4096 - 17), size_t(4090), size_t(9000)}) {
    SCOPED_TRACE(testing::Message() << "FileVersion at byte " << at);
    std::string text;
    while (text.size() + 20 < at) text += "*% padding line ...\n";
    text += std::string(at - text.size() - (at ? 1 : 0), '%');
    if (at) text += "\n";
    ASSERT_EQ(text.size(), at);
    text += SmallData();  // "*FileVersion: 8.63\n" (19 bytes) first
    std::u16string k(1, char16_t(u'a' + n++));
    InstalledPrinter p = imgtest::Install(u"P" + k, text, u"kvdat" + k, u"Version test driver " + k);
    int compiles = img::test::CompileCount();
    ASSERT_NE(Acquire(p), nullptr);
    EXPECT_EQ(img::test::CompileCount(), compiles + 1);
    ImgFreeCache();
    const BYTE* loaded = Acquire(p);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(img::test::CompileCount(), compiles + 1) << "the version was read wrongly";
    EXPECT_EQ(Orientation(loaded), kLandscape);
    ImgFreeCache();
    ClosePrinter(p.handle);
  }
}

// Every reason to distrust a ".BCS" file, each leading to a compile that writes a sound file again; its
// time against the data file's is none.
TEST_F(ImageFile, StaleOrCorruptFilesAreCompiledAgain) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  ASSERT_NE(Acquire(p), nullptr);
  const std::string good = imgtest::ReadFile(p.imageHost);
  const fs::file_time_type dataTime = fs::last_write_time(p.dataHost);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool compiled;
  } cases[] = {
      {"fresh file", [] {}, false},
      {"same time as the data file", [&] { SetTime(p.imageHost, dataTime); }, false},
      {"older than the data file", [&] { SetTime(p.imageHost, dataTime - std::chrono::seconds(5)); }, false},
      {"keeping no record of its source",
       [&] {
         std::string s = good;
         std::memset(&s[36], 0, 4);
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"compiled from other bytes",
       [&] {
         std::string s = good;
         s[s.size() - 1] ^= 1;  // the source's digest
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"keeping the record of the earlier layout, of the data file's bytes",
       [&] {
         std::string s = good.substr(0, good.size() - dfc::kSourceMarkSize) + EarlierRecordOf(imgtest::ReadFile(p.dataHost));
         const uint32_t total = uint32_t(s.size()), at = total - 16;
         std::memcpy(&s[32], &total, 4);
         std::memcpy(&s[36], &at, 4);
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"one byte short", [&] { imgtest::WriteFile(p.imageHost, good.substr(0, good.size() - 1)); }, true},
      {"header only", [&] { imgtest::WriteFile(p.imageHost, good.substr(0, dfc::kHeaderSize)); }, true},
      {"another version in the header",
       [&] {
         std::string s = good;
         s[2] = '7';  // "8.63" -> "8.73"
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"feature list pointing outside",
       [&] {
         std::string s = good;
         uint64_t far = s.size() + 4096;
         std::memcpy(&s[40], &far, 8);
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"node slot pointing into the header",
       [&] {
         std::string s = good;
         uint64_t inside = 64;
         std::memcpy(&s[dfc::SlotOffset(dfc::SlotIndex(7))], &inside, 8);
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
      {"garbage of the right length",
       [&] {
         std::string s(good.size(), '\xA5');
         uint32_t n = uint32_t(s.size());
         std::memcpy(&s[32], &n, 4);
         imgtest::WriteFile(p.imageHost, s);
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    imgtest::WriteFile(p.imageHost, good);
    k.spoil();
    ImgFreeCache();
    int before = img::test::CompileCount();
    const BYTE* image = Acquire(p);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Orientation(image), kLandscape);
    EXPECT_EQ(img::test::CompileCount() - before, k.compiled ? 1 : 0);
    EXPECT_EQ(imgtest::ReadFile(p.imageHost), good) << "a sound file is in place afterwards";
  }
  ClosePrinter(p.handle);
}

// On a volume of whole-second times, an edit of the data file that keeps its size and times (made within
// the second its image was written, or putting the times back) is followed by the next acquisition, both in
// the process that holds the old image and in a new one that finds the old ".BCS" file; and set-up's record
// of the file still refuses such an edit.
TEST_F(ImageFile, AnEditThatKeepsTheDataFilesTimesIsFollowed) {
  kvtest::CoarseTimes wholeSeconds;
  InstalledPrinter p = imgtest::Install(u"P", SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE"));
  const std::string landscape = "IDS_ORIENTATION_LANDSCAPE\n", portrait = "IDS_ORIENTATION_PORTRAIT\n\n";
  const BYTE* first = Acquire(p);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Orientation(first), kLandscape);

  int compiles = img::test::CompileCount();
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(p.dataHost, landscape, portrait));
  const BYTE* edited = Acquire(p);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(Orientation(edited), kPortrait) << "the process that held the old image";
  EXPECT_EQ(img::test::CompileCount(), compiles + 1);
  EXPECT_EQ(Orientation(first), kLandscape) << "a context made earlier keeps its image";
  EXPECT_EQ(Acquire(p), edited);

  ImgFreeCache();  // a new process finds the ".BCS" file of the portrait text
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(p.dataHost, portrait, landscape));
  const BYTE* back = Acquire(p);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Orientation(back), kLandscape) << "a new process";
  EXPECT_EQ(img::test::CompileCount(), compiles + 2);

  // The file as set-up records it (the image stood on there being no record: it is taken anew, alike); an
  // edit of it is refused, however it keeps its times.
  ASSERT_TRUE(ImgRecordDataFile(p.dataPath.c_str()));
  const BYTE* recorded = Acquire(p);
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(Orientation(recorded), kLandscape);
  EXPECT_EQ(img::test::CompileCount(), compiles + 2);
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(p.dataHost, landscape, portrait));
  ExpectRefusedInEitherProcess(p);
  ClosePrinter(p.handle);
}

// An edit that keeps the data file's length and CRC-32 (four bytes of a comment chosen to put the CRC-32
// back) is compiled anew by the process that holds the old image, and by a new one that finds the old
// ".BCS" file; set-up's record of the file refuses it.
TEST_F(ImageFile, AnEditThatKeepsLengthAndCrc32IsCompiledAnew) {
  const std::string landscape = "IDS_ORIENTATION_LANDSCAPE\n", portrait = "IDS_ORIENTATION_PORTRAIT\n\n";
  const std::string original = SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE") + "*% a.... the author's note\n";
  const std::string edited = CollidingEdit(original, landscape, portrait);
  ASSERT_EQ(edited.size(), original.size());
  ASSERT_NE(edited, original);
  ASSERT_EQ(dfc::DfcCrc32(reinterpret_cast<const uint8_t*>(edited.data()), edited.size()),
            dfc::DfcCrc32(reinterpret_cast<const uint8_t*>(original.data()), original.size()));
  InstalledPrinter p = imgtest::Install(u"P", original);
  const BYTE* first = Acquire(p);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Orientation(first), kLandscape);

  int compiles = img::test::CompileCount();
  imgtest::WriteFile(p.dataHost, edited);
  const BYTE* portraitImage = Acquire(p);
  ASSERT_NE(portraitImage, nullptr);
  EXPECT_EQ(Orientation(portraitImage), kPortrait) << "the process that held the old image";
  EXPECT_EQ(img::test::CompileCount(), compiles + 1);

  ImgFreeCache();  // a new process finds the ".BCS" file of the edited bytes
  imgtest::WriteFile(p.dataHost, original);
  const BYTE* back = Acquire(p);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Orientation(back), kLandscape) << "a new process";
  EXPECT_EQ(img::test::CompileCount(), compiles + 2);

  ASSERT_TRUE(ImgRecordDataFile(p.dataPath.c_str()));
  imgtest::WriteFile(p.dataHost, edited);
  ExpectRefusedInEitherProcess(p);
  ClosePrinter(p.handle);
}

// A record set-up kept in the earlier layout (a CRC-32) is never taken for the file it names: the file is
// refused, and a further printer's set-up finds no record, until set-up records the file anew.
TEST_F(ImageFile, ARecordOfTheEarlierLayoutIsNeverTaken) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  WCHAR record[260];
  ImgMakeRecordPath(record, p.dataPath.c_str());
  std::string recordHost;
  kvp::MapPath(kvp::WView(record), recordHost);
  imgtest::WriteFile(recordHost, EarlierRecordOf(imgtest::ReadFile(p.dataHost)));
  EXPECT_FALSE(ImgDataFileRecorded(p.dataPath.c_str()));
  SetLastError(0);
  EXPECT_EQ(Acquire(p), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
  ASSERT_TRUE(ImgRecordDataFile(p.dataPath.c_str()));
  EXPECT_EQ(fs::file_size(recordHost), sizeof(DATA_FILE_RECORD));
  EXPECT_TRUE(ImgDataFileRecorded(p.dataPath.c_str()));
  const BYTE* image = Acquire(p);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Orientation(image), kLandscape);
  ClosePrinter(p.handle);
}

// Within one read scope the data file is read once, and what follows that read still holds every change
// it must: a write of this process within the scope, and another program's edit before the next scope.
TEST_F(ImageFile, OneReadPerScopeFollowsTheChangesItMust) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE"));
  const std::string landscape = "IDS_ORIENTATION_LANDSCAPE\n", portrait = "IDS_ORIENTATION_PORTRAIT\n\n";
  {
    kvp::StoreReadScope oneCall;
    const BYTE* first = Acquire(p);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Orientation(first), kLandscape);
    EXPECT_EQ(Acquire(p), first);
    std::string text = imgtest::ReadFile(p.dataHost);
    text.replace(text.find(landscape), landscape.size(), portrait);
    HANDLE f = CreateFileW(p.dataPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    EXPECT_TRUE(WriteFile(f, text.data(), DWORD(text.size()), &wrote, nullptr));
    CloseHandle(f);
    const BYTE* written = Acquire(p);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(Orientation(written), kPortrait) << "written by this process within the scope";
  }
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(p.dataHost, portrait, landscape));
  kvp::StoreReadScope next;
  const BYTE* edited = Acquire(p);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(Orientation(edited), kLandscape) << "edited by another program before the scope";
  ClosePrinter(p.handle);
}

// A data file of another version than the library's is compiled by every process and never stored; a
// matching ".BCS" beside it is deleted.
TEST_F(ImageFile, DataFileOfAnotherVersionIsNeverStored) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData("8.62"));
  ASSERT_NE(Acquire(p), nullptr);
  EXPECT_FALSE(fs::exists(p.imageHost));
  // A file that would pass the load checks (same version as the data file) is removed.
  {
    dfc::COMPILE_RECORD* rec = dfc::DfcParseDataFile(p.dataPath.c_str());
    uint32_t len = 0;
    BYTE* image = dfc::DfcAssembleImage(rec, &len);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(ImgWriteImageFile(image, p.dataPath.c_str()));
    GlobalFree(image);
  }
  ASSERT_TRUE(fs::exists(p.imageHost));
  ImgFreeCache();
  int before = img::test::CompileCount();
  ASSERT_NE(Acquire(p), nullptr);
  EXPECT_EQ(img::test::CompileCount(), before + 1);
  EXPECT_FALSE(fs::exists(p.imageHost));
  ClosePrinter(p.handle);
}

// Two printers whose data files have the same name in different folders keep their own images.
TEST_F(ImageFile, CacheKeyIsTheFullPath) {
  InstalledPrinter a = imgtest::Install(u"A", SmallData("8.63", "IDS_ORIENTATION_PORTRAIT"),
                                        u"C:\\Drivers\\One\\kvdrvdat", u"Driver one");
  InstalledPrinter b = imgtest::Install(u"B", SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE"),
                                        u"C:\\Drivers\\Two\\kvdrvdat", u"Driver two");
  const BYTE* ia = Acquire(a);
  const BYTE* ib = Acquire(b);
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  EXPECT_NE(ia, ib);
  EXPECT_EQ(Orientation(ia), kPortrait);
  EXPECT_EQ(Orientation(ib), kLandscape);
  EXPECT_EQ(ImgCacheCount(), 2);
  // The same path in another spelling of case is the same file.
  EXPECT_EQ(ImgCacheLookup(u"c:\\drivers\\one\\KVDRVDAT", BytesOf(a.dataHost)), ia);
  ClosePrinter(a.handle);
  ClosePrinter(b.handle);
}

// A handle whose image was found once is answered without the spooler while the spooler's answers about
// it stand; a driver re-pointed to another data file, or another open of a printer, is asked again.
TEST_F(ImageFile, AHandlesImageIsKeptWhileTheSpoolerWouldNameTheSameFile) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE"));
  const BYTE* first = Acquire(p);
  ASSERT_NE(first, nullptr);
  kvp::test::FailSpoolerCall("GetPrinterDriverW", 1);
  EXPECT_EQ(Acquire(p), first) << "the spooler is not asked";
  kvp::test::ResetSpoolerFailures();
  // The same driver with another data file, as `kvhost printer add --data` installs it from another process.
  InstalledPrinter q = imgtest::Install(u"Q", SmallData("8.63", "IDS_ORIENTATION_PORTRAIT"), u"C:\\Other\\kvdrvdat");
  const BYTE* moved = Acquire(p);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, first);
  EXPECT_EQ(Orientation(moved), kPortrait);
  EXPECT_EQ(Acquire(q), moved);
  // A printer of another driver opened after P's handle was closed (whatever value its handle gets).
  InstalledPrinter r = imgtest::Install(u"R", SmallData("8.63", "IDS_ORIENTATION_LANDSCAPE"), u"C:\\Third\\kvdrvdat",
                                        u"Third driver");
  ClosePrinter(r.handle);
  ClosePrinter(p.handle);
  std::u16string name = u"R";
  ASSERT_TRUE(OpenPrinterW(name.data(), &r.handle, nullptr));
  const BYTE* third = Acquire(r);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third, moved);
  EXPECT_EQ(Orientation(third), kLandscape);
  EXPECT_EQ(ImgCacheCount(), 3);
  ClosePrinter(q.handle);
  ClosePrinter(r.handle);
}

TEST_F(ImageFile, FailedAcquisitionLeavesTheCacheAlone) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  ASSERT_NE(Acquire(p), nullptr);
  fs::remove(p.dataHost);
  fs::remove(p.imageHost);
  InstalledPrinter q = imgtest::Install(u"Q", "", u"C:\\Other\\kvdrvdat", u"Other driver");
  fs::remove(q.dataHost);  // the driver names a data file that is not there
  EXPECT_EQ(Acquire(q), nullptr);
  SETTING_CONTEXT none{};
  none.work = &work_;
  EXPECT_EQ(ImgAcquire(&none), nullptr) << "no printer handle";
  EXPECT_EQ(ImgCacheCount(), 1);
  ClosePrinter(p.handle);
  ClosePrinter(q.handle);
}

// Memory running out at any allocation of an acquisition (compile, file, cache entry) gives no image,
// leaves the cache as it was and leaks nothing; the next attempt succeeds.
TEST_F(ImageFile, EveryFailedAllocationLeavesNothingBehind) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "loading the file" : "compiling");
    const BYTE* image = nullptr;
    for (unsigned n = 1; !image && n < 10000; ++n) {
      ImgFreeCache();
      if (!fromFile) fs::remove(p.imageHost);
      kvp::test::FailAllocAt(n);
      image = Acquire(p);
      kvp::test::FailAllocAt(0);
      EXPECT_EQ(ImgCacheCount(), image ? 1 : 0);
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Orientation(image), kLandscape);
  }
  ClosePrinter(p.handle);
}

// Every library keeps its own cache: two modules with their own copy of the common library each build
// their image once, and neither sees the other's (nor the test program's).
TEST_F(ImageFile, EachLibraryHasItsOwnCache) {
  InstalledPrinter p = imgtest::Install(u"P", SmallData());
  struct Probe {
    void* lib;
    const void* (*acquire)(HANDLE);
    int (*count)();
    void (*free)();
  } probes[2];
  const char* names[2] = {"/img_probe_a.so", "/img_probe_b.so"};
  for (int i = 0; i < 2; ++i) {
    probes[i].lib = dlopen((std::string(KV_MODULE_DIR) + names[i]).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probes[i].lib, nullptr) << dlerror();
    probes[i].acquire = reinterpret_cast<const void* (*)(HANDLE)>(dlsym(probes[i].lib, "ImgProbeAcquire"));
    probes[i].count = reinterpret_cast<int (*)()>(dlsym(probes[i].lib, "ImgProbeCount"));
    probes[i].free = reinterpret_cast<void (*)()>(dlsym(probes[i].lib, "ImgProbeFree"));
    ASSERT_TRUE(probes[i].acquire && probes[i].count && probes[i].free);
  }
  const void* a1 = probes[0].acquire(p.handle);
  const void* a2 = probes[0].acquire(p.handle);
  const void* b1 = probes[1].acquire(p.handle);
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(a1, a2) << "shared within the library";
  EXPECT_NE(a1, b1) << "each library its own";
  EXPECT_EQ(probes[0].count(), 1);
  EXPECT_EQ(probes[1].count(), 1);
  EXPECT_EQ(ImgCacheCount(), 0);
  for (Probe& pr : probes) {
    pr.free();
    EXPECT_EQ(pr.count(), 0);
  }
  // The modules stay loaded: the library's process-wide locks live until the process ends.
  ClosePrinter(p.handle);
}

// Runs fn in a child process; the child's exit code is fn's result.
pid_t Fork(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Two processes creating their first image at the same moment: one compiles and stores, the other
// waits for the mutex and loads what the first stored; both have a sound image.
TEST_F(ImageFile, TwoProcessesAtOnceCompileOnce) {
  InstalledPrinter p = imgtest::Install(u"P", imgtest::ModelDataText());
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto child = [&]() -> int {
    close(go[1]);
    char c;
    if (read(go[0], &c, 1) != 1) return 90;
    int before = img::test::CompileCount();
    const BYTE* image = Acquire(p);
    if (!image) return 91;
    SETTING_CONTEXT c2{};
    c2.image = reinterpret_cast<COMPILED_IMAGE*>(const_cast<BYTE*>(image));
    if (!ImgFindNode(&c2, 8) || !ImgFindNode(&c2, 13)) return 92;
    return img::test::CompileCount() - before;  // 1 compiled, 0 loaded
  };
  pid_t a = Fork(child), b = Fork(child);
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  int ra = Wait(a), rb = Wait(b);
  EXPECT_TRUE((ra == 1 && rb == 0) || (ra == 0 && rb == 1)) << ra << " " << rb;
  EXPECT_TRUE(fs::exists(p.imageHost));
  ClosePrinter(p.handle);
}

// A process killed in the middle of writing the ".BCS" file leaves nothing a later process accepts.
TEST_F(ImageFile, WriterKilledMidwayLeavesNoAcceptedFile) {
  InstalledPrinter p = imgtest::Install(u"P", imgtest::ModelDataText());
  pid_t pid = Fork([&] {
    img::test::SetWriteChunkHook([](size_t) { raise(SIGKILL); });
    Acquire(p);
    return 0;
  });
  EXPECT_EQ(Wait(pid), 100 + SIGKILL);
  EXPECT_FALSE(fs::exists(p.imageHost)) << "only the aside file may hold the partial write";
  int before = img::test::CompileCount();
  const BYTE* image = Acquire(p);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(img::test::CompileCount(), before + 1);
  EXPECT_EQ(fs::file_size(p.imageHost), dfc::Get<uint32_t>(image, 32));
  EXPECT_FALSE(fs::exists(p.imageHost + ".new"));
  ClosePrinter(p.handle);
}

// The whole road: a printer installed with the model's data file, a full context carries the image and
// its settings hold the compiled defaults, but for the paper: a printer whose record holds no document
// settings of the driver starts from its own default paper, the country's (Letter here), not the model's.
TEST_F(ImageFile, FullContextCarriesTheImageAndItsDefaults) {
  InstalledPrinter p = imgtest::Install(u"Plotter", imgtest::ModelDataText(), u"kvdrvdat",
                                        u"KAVRO Lumeta QT M8350 ZARN");
  SETTING_CONTEXT* c = StgCreateContextEx(p.handle, p.handle, nullptr, 0, STG_KIND_UI, 0, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->image, nullptr);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(c->image), ImgCacheLookup(p.dataPath.c_str(), BytesOf(p.dataHost)));
  EXPECT_NE(c->work->evalStack, nullptr);
  int checked = 0;
  for (WORD id : {WORD(7), WORD(13), WORD(38), WORD(QDV_rdmOutPaperSize)}) {
    SCOPED_TRACE(id);
    ASSERT_NE(ImgFindNode(c, id), 0u);
    EXPECT_EQ(StgGetOptionValue(c, id, nullptr), ImgGetDefaultValue(c, id));
    ++checked;
  }
  EXPECT_EQ(checked, 4);
  ASSERT_NE(ImgFindNode(c, sid::dmPaperSize), 0u);
  EXPECT_EQ(StgGetDevmode(c)->dmPaperSize, DMPAPER_LETTER);
  // A second context of the process shares the image.
  SETTING_CONTEXT* d = StgCreateContextEx(p.handle, p.handle, nullptr, 1, STG_KIND_CAPS, 0, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->image, c->image);
  StgReleaseContext(d, STG_RELEASE_FREE);
  StgReleaseContext(c, STG_RELEASE_FREE);
  StgPurgeContextCache(1);
  ClosePrinter(p.handle);
}

}  // namespace

// A data file is taken only whole. The model's file cut at every line end and every 4 KB (what an
// interrupted copy leaves), with set-up's record of the whole file beside it: each cut is refused as
// damaged and leaves no image file, or gives the very image of the whole file.
TEST_F(ImageFile, EveryCutOfTheModelFileIsRefusedOrGivesTheWholeImage) {
  const std::string whole = imgtest::ModelDataText();
  ASSERT_GT(whole.size(), 100000u);
  const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat";
  const std::string host = imgtest::HostPath(path), image = host + ".BCS";
  imgtest::WriteFile(host, whole);
  ASSERT_TRUE(ImgRecordDataFile(path.c_str()));
  BYTE* first = DfcCompileDataFile(nullptr, path.c_str(), 1);
  ASSERT_NE(first, nullptr);
  GlobalFree(first);
  const std::string wholeImage = imgtest::ReadFile(image);
  ASSERT_FALSE(wholeImage.empty());

  std::set<size_t> cuts;
  for (size_t i = 0; i < whole.size(); ++i)
    if (whole[i] == '\n') cuts.insert(i + 1);
  for (size_t at = 0; at < whole.size(); at += 4096) cuts.insert(at);
  int refused = 0;
  // Longest first: each cut is the file shortened in place.
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    const size_t at = *it;
    SCOPED_TRACE("cut at " + std::to_string(at));
    fs::resize_file(host, at);
    fs::remove(image);
    SetLastError(0);
    BYTE* got = DfcCompileDataFile(nullptr, path.c_str(), 1);
    if (!got) {
      ++refused;
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
      EXPECT_FALSE(fs::exists(image)) << "no image of a cut file";
      continue;
    }
    GlobalFree(got);
    EXPECT_EQ(imgtest::ReadFile(image), wholeImage) << "a cut taken must give the whole file's image";
  }
  EXPECT_EQ(refused, int(cuts.size()) - 1) << "only the last line end is the whole file";
}

// Without a record (a root set up before records were kept), a file that describes a whole printer (it
// names its resource library) and lacks what every job needs is refused by its text: cut between two
// features before the command texts, or with a job group, a command text or the paper feature gone. An
// empty file and a folder are damage too; a missing file stays a missing file; a small file of features
// alone is still taken; and set-up recording a changed file anew makes it the installed one.
TEST_F(ImageFile, FilesThatAreNotWholeAreRefusedByTheirText) {
  const std::string whole = imgtest::ModelDataText();
  const size_t closeAfter50k = whole.find("\n", whole.find("\n*CloseUI", 50000) + 1) + 1;
  auto without = [&](const std::string& from, const std::string& upto) {
    size_t a = whole.find(from), b = whole.find(upto, a);
    EXPECT_NE(a, std::string::npos) << from;
    return whole.substr(0, a) + whole.substr(b);
  };
  const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat";
  const std::string host = imgtest::HostPath(path), image = host + ".BCS";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut at the end of a CloseUI line past 50,000 bytes", whole.substr(0, closeAfter50k)},
      {"cut before the first command text", whole.substr(0, whole.find("*CommandString"))},
      {"cut before the job end group", whole.substr(0, whole.find("*CommandGroup: JobEnd"))},
      {"no job start group", without("*CommandGroup: JobStart", "*CommandGroup: PageStart")},
      {"a command text gone", without("*CommandString 2:", "*CommandString 3:")},
      {"no paper feature", without("*OpenUI *QDV_IDC_PRESET_CHOICE_PAPERSIZE:", "*CloseUI")},
      {"a rule that repeats a number", whole + "*Action 1=Again: { QDV_IDC_PRESET_EDIT_COPIES 2 }\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(host);
    imgtest::WriteFile(host, c.text);
    fs::remove(image);
    SetLastError(0);
    EXPECT_EQ(DfcCompileDataFile(nullptr, path.c_str(), 1), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
    EXPECT_FALSE(fs::exists(image));
  }
  fs::remove(host);
  fs::create_directory(host);
  EXPECT_EQ(DfcCompileDataFile(nullptr, path.c_str(), 1), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT)) << "a folder in the file's place";
  fs::remove(host);
  EXPECT_EQ(DfcCompileDataFile(nullptr, path.c_str(), 1), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)) << "a missing file";

  imgtest::WriteFile(host, SmallData());
  BYTE* small = DfcCompileDataFile(nullptr, path.c_str(), 0);
  EXPECT_NE(small, nullptr) << "a file of features alone";
  GlobalFree(small);

  // A changed file is refused against the record until set-up records it anew.
  imgtest::WriteFile(host, whole);
  ASSERT_TRUE(ImgRecordDataFile(path.c_str()));
  imgtest::WriteFile(host, whole + "*% a line of the user's\n");  // whole, but not the installed file
  EXPECT_EQ(DfcCompileDataFile(nullptr, path.c_str(), 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
  ASSERT_TRUE(ImgRecordDataFile(path.c_str()));
  BYTE* again = DfcCompileDataFile(nullptr, path.c_str(), 0);
  EXPECT_NE(again, nullptr);
  GlobalFree(again);
}

// ---- the kept image and what it stands on ----------------------------------------------------------------

namespace {

// A data file whose second library name holds bytes above 0x7F: under code page 1252 they read as two
// characters, under 932 as one (a lead byte and its trail).
std::string CodePageData() { return SmallData() + "*ExcDepDLLName: \"\x82\xA0.DLL\"\n*% edit a\n"; }

// The machine's code page set by hand, as another program edits the system profile.
void SetCodePageByHand(const char* from, const char* to) {
  std::string text = imgtest::ReadFile(kvp::ProfilePath());
  const size_t at = text.find(std::string("ACP=") + from);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 4 + std::strlen(from), std::string("ACP=") + to);
  imgtest::WriteFile(kvp::ProfilePath(), text);
}

// An acquisition's answer as words: the image's orientation and second library name, or the refusal.
std::string Described(const BYTE* image, DWORD error) {
  if (!image) return "refused, error " + std::to_string(error);
  SETTING_CONTEXT c{};
  c.image = reinterpret_cast<COMPILED_IMAGE*>(const_cast<BYTE*>(image));
  const auto* name = reinterpret_cast<const WCHAR*>(dfc::Get<uint64_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, ExcDepDLLName)));
  return "orientation " + std::to_string(ImgGetDefaultValue(&c, 7)) + ", library " +
         kvp::ToUtf8(name ? kvp::WView(name) : std::u16string_view());
}

class KeptImage : public ImageFile {
 protected:
  // A printer as set-up leaves it: its data file recorded beside it, its model in the printer's data; the
  // machine's code page 1252.
  InstalledPrinter Installed(int n) {
    EXPECT_EQ(kvp::ProfileSet("ACP", "1252"), 0u);
    const std::u16string k = kvp::FromUtf8(std::to_string(n));
    InstalledPrinter p = imgtest::Install(u"P" + k, CodePageData(), u"C:\\Drivers\\" + k + u"\\kvdrvdat", u"Driver " + k);
    EXPECT_TRUE(ImgRecordDataFile(p.dataPath.c_str()));
    EXPECT_TRUE(ImgRecordDataFileModel(p.handle, p.dataPath.c_str()));
    return p;
  }
  std::string AcquiredNow(const InstalledPrinter& p) {
    SetLastError(0);
    const BYTE* image = Acquire(p);
    return Described(image, GetLastError());
  }
  // What a compile of the files as they are now answers for the printer (nothing kept, nothing written).
  std::string FreshCompile(const InstalledPrinter& p) {
    SetLastError(0);
    BYTE* image = DfcCompileDataFile(Ctx(p), p.dataPath.c_str(), 0);
    const std::string d = Described(image, GetLastError());
    GlobalFree(image);
    return d;
  }
  void TearDown() override {
    kvp::test::SetRecordedReadHook(nullptr, nullptr);
    kvp::test::SetChangeWatchOff(false);
    ImageFile::TearDown();
  }
};

std::string RecordHost(const InstalledPrinter& p) {
  WCHAR record[260];
  ImgMakeRecordPath(record, p.dataPath.c_str());
  std::string host;
  kvp::MapPath(kvp::WView(record), host);
  return host;
}

// The data file edited as another program edits it: the same size, its times put back.
void EditData(const InstalledPrinter& p) {
  ASSERT_TRUE(kvtest::ReplaceKeepingTimes(p.dataHost, "IDS_ORIENTATION_LANDSCAPE\n", "IDS_ORIENTATION_PORTRAIT\n\n"));
}

// After each change by another program, the image the process keeps answers as a compile of the files as
// they are now, and leaves the ".BCS" file a new process then leaves too; whether the kept image was
// compiled or taken from its file, and whether the change watch vouches for the reads or digests do.
TEST_F(KeptImage, AnswersAsAFreshCompileAfterEachChange) {
  const struct {
    const char* what;
    std::function<void(const InstalledPrinter&)> change;
  } changes[] = {
      {"the data file edited keeping its size and times", [](const InstalledPrinter& p) { EditData(p); }},
      {"the record beside the data file made of other bytes",
       [](const InstalledPrinter& p) {
         const DATA_FILE_RECORD other = dfc::DfcRecordOfBytes("other", 5);
         imgtest::WriteFile(RecordHost(p), std::string(reinterpret_cast<const char*>(&other), sizeof other));
       }},
      {"the record beside the data file removed", [](const InstalledPrinter& p) { fs::remove(RecordHost(p)); }},
      {"the machine's code page changed from 1252 to 932",
       [](const InstalledPrinter&) { SetCodePageByHand("1252", "932"); }},
      {"the printer's model recorded as another",
       [](const InstalledPrinter& p) {
         std::u16string other = u"KV9999us.DLL";
         ASSERT_EQ(SetPrinterDataW(p.handle, const_cast<LPWSTR>(kDataFileModelValue), REG_SZ,
                                   reinterpret_cast<LPBYTE>(other.data()), DWORD((other.size() + 1) * sizeof(WCHAR))),
                   0u);
       }},
  };
  int n = 0;
  for (bool watched : {true, false}) {
    kvp::test::SetChangeWatchOff(!watched);
    for (bool fromFile : {false, true})
      for (const auto& c : changes) {
        SCOPED_TRACE(std::string(c.what) + (fromFile ? ", the image taken from its file" : ", the image compiled") +
                     (watched ? "" : ", without the watch"));
        InstalledPrinter p = Installed(++n);
        ASSERT_EQ(AcquiredNow(p), "orientation 2027, library \u201A\u00A0.DLL");
        if (fromFile) {
          ImgFreeCache();
          ASSERT_EQ(AcquiredNow(p), "orientation 2027, library \u201A\u00A0.DLL");
        }
        c.change(p);
        const std::string kept = AcquiredNow(p), left = imgtest::ReadFile(p.imageHost);
        EXPECT_EQ(kept, FreshCompile(p));
        ImgFreeCache();  // a new process
        EXPECT_EQ(AcquiredNow(p), kept);
        EXPECT_TRUE(imgtest::ReadFile(p.imageHost) == left) << "the root a new process leaves";
        ClosePrinter(p.handle);
      }
  }
}

struct InsideChange {
  std::string trigger;  // the host path whose reading makes the change
  std::function<void()> change;
  bool done = false;
};

void ChangeAtRead(const char* host, void* context) {
  auto* c = static_cast<InsideChange*>(context);
  if (c->done || host != c->trigger) return;
  c->done = true;
  c->change();
}

// A change another program makes while the image is being made (after the making read what it changes) is
// followed by the next acquisition, with the change watch and without it.
TEST_F(KeptImage, AChangeWhileTheImageIsMadeIsFollowed) {
  const struct {
    const char* what;
    std::function<void(const InstalledPrinter&)> change;
  } changes[] = {
      {"the data file edited keeping its size and times, and recorded anew",
       [](const InstalledPrinter& p) {
         EditData(p);
         const DATA_FILE_RECORD r = BytesOf(p.dataHost);
         imgtest::WriteFile(RecordHost(p), std::string(reinterpret_cast<const char*>(&r), sizeof r));
       }},
      {"the machine's code page changed from 1252 to 932",
       [](const InstalledPrinter&) { SetCodePageByHand("1252", "932"); }},
  };
  int n = 0;
  for (bool watched : {true, false}) {
    kvp::test::SetChangeWatchOff(!watched);
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.what) + (watched ? "" : ", without the watch"));
      InstalledPrinter p = Installed(++n);
      // Made when the ".BCS" file is looked for: after the data file, its record and the code page are read.
      InsideChange inside{p.imageHost, [&] { c.change(p); }};
      kvp::test::SetRecordedReadHook(&ChangeAtRead, &inside);
      EXPECT_EQ(AcquiredNow(p), "orientation 2027, library \u201A\u00A0.DLL") << "made of what it read first";
      kvp::test::SetRecordedReadHook(nullptr, nullptr);
      ASSERT_TRUE(inside.done);
      const std::string next = AcquiredNow(p);
      EXPECT_NE(next, "orientation 2027, library \u201A\u00A0.DLL");
      EXPECT_EQ(next, FreshCompile(p));
      ClosePrinter(p.handle);
    }
  }
}

// What the kept image stands on: the data file, its record and the system profile that gave the code page,
// and the ".BCS" file only when the image was taken from it; never the printer's record, whose settings
// change all the time: a setting stored in the printer's data keeps the image.
TEST_F(KeptImage, StandsOnWhatMakingItRead) {
  InstalledPrinter p = Installed(1);
  const BYTE* compiled = Acquire(p);
  ASSERT_NE(compiled, nullptr);
  auto reads = [&] {
    std::set<std::string> paths;
    for (const std::string& path : img::test::KeptReadPaths(p.dataPath.c_str())) paths.insert(path);
    return paths;
  };
  std::set<std::string> read = reads();
  EXPECT_TRUE(read.count(p.dataHost));
  EXPECT_TRUE(read.count(RecordHost(p)));
  EXPECT_TRUE(read.count(kvp::ProfilePath())) << "the code page";
  EXPECT_FALSE(read.count(p.imageHost)) << "written after it, never taken";
  const std::string spooler = kvp::MachineRoot() + "/spool/";
  for (const std::string& path : read) EXPECT_NE(path.rfind(spooler, 0), 0u) << path;

  DWORD copies = 3;
  ASSERT_EQ(SetPrinterDataW(p.handle, const_cast<LPWSTR>(u"Copies"), REG_DWORD, reinterpret_cast<LPBYTE>(&copies),
                            sizeof copies),
            0u);
  const int compiles = img::test::CompileCount();
  EXPECT_EQ(Acquire(p), compiled) << "a setting of the printer changed";

  ImgFreeCache();
  ASSERT_NE(Acquire(p), nullptr);
  EXPECT_EQ(img::test::CompileCount(), compiles);
  EXPECT_TRUE(reads().count(p.imageHost)) << "taken from the file";
  ClosePrinter(p.handle);
}

// A ".BCS" file left by another process for the data file's bytes read under another code page, or with
// other lead bytes, or in the layout that kept no code page, is compiled anew and replaced.
TEST_F(KeptImage, AnImageFileOfAnotherCodePageIsCompiledAnew) {
  InstalledPrinter p = Installed(1);
  ASSERT_EQ(AcquiredNow(p), "orientation 2027, library \u201A\u00A0.DLL");
  const std::string good = imgtest::ReadFile(p.imageHost);
  const DATA_FILE_RECORD data = BytesOf(p.dataHost);
  const struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"compiled under code page 932",
       [&] {
         ASSERT_EQ(kvp::ProfileSet("ACP", "932"), 0u);
         GlobalFree(DfcCompileDataFile(nullptr, p.dataPath.c_str(), 1));
         ASSERT_EQ(kvp::ProfileSet("ACP", "1252"), 0u);
         ASSERT_NE(imgtest::ReadFile(p.imageHost), good);
       }},
      {"marked with code page 1250, which has no lead bytes either",
       [&] {
         std::string s = good;
         const uint32_t other = 1250;
         std::memcpy(&s[s.size() - dfc::kSourceMarkSize + 4], &other, 4);
         imgtest::WriteFile(p.imageHost, s);
       }},
      {"marked with other lead bytes",
       [&] {
         std::string s = good;
         s[s.size() - 32 + 0x82 / 8] ^= char(1 << (0x82 % 8));
         imgtest::WriteFile(p.imageHost, s);
       }},
      {"marked in the layout that kept no code page",
       [&] {
         std::string s = good.substr(0, good.size() - dfc::kSourceMarkSize) +
                         std::string(reinterpret_cast<const char*>(&data), sizeof data);
         const uint32_t total = uint32_t(s.size()), at = total - uint32_t(sizeof data);
         std::memcpy(&s[32], &total, 4);
         std::memcpy(&s[36], &at, 4);
         imgtest::WriteFile(p.imageHost, s);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    imgtest::WriteFile(p.imageHost, good);
    c.leave();
    ImgFreeCache();  // a new process
    const int compiles = img::test::CompileCount();
    EXPECT_EQ(AcquiredNow(p), "orientation 2027, library \u201A\u00A0.DLL");
    EXPECT_EQ(img::test::CompileCount(), compiles + 1);
    EXPECT_TRUE(imgtest::ReadFile(p.imageHost) == good) << "a sound file is in place afterwards";
  }
  ClosePrinter(p.handle);
}

// The images of a data file edited many times do not pile up: one whose file changed goes with the last
// context that carried it (which may use it to the end), and past a few data files no context uses, the
// least recently taken go.
TEST_F(KeptImage, TheCacheIsBounded) {
  InstalledPrinter p = Installed(1);
  SETTING_CONTEXT carrier{};
  carrier.printer2 = p.handle;
  carrier.work = &work_;
  const BYTE* carried = reinterpret_cast<const BYTE*>(ImgAcquire(&carrier));
  ASSERT_NE(carried, nullptr);
  for (int edit = 0; edit < 12; ++edit) {
    SCOPED_TRACE(edit);
    ASSERT_TRUE(kvtest::EditKeepingTimes(p.dataHost, [&](std::string& text) {
      text[text.find("*% ") + 3] = char('a' + edit);
    }));
    ASSERT_TRUE(ImgRecordDataFile(p.dataPath.c_str()));
    ASSERT_NE(Acquire(p), nullptr);
    ImgLetGo(&ctx_);
    EXPECT_LE(ImgCacheCount(), 2) << "the carried image and the one of the file as it is";
  }
  EXPECT_EQ(Orientation(carried), kLandscape) << "the image a context carries stays";
  ImgLetGo(&carrier);
  EXPECT_EQ(ImgCacheCount(), 1);

  std::vector<InstalledPrinter> more;
  for (int n = 2; n <= 7; ++n) more.push_back(Installed(n));
  for (const InstalledPrinter& q : more) {
    ASSERT_NE(Acquire(q), nullptr);
    ImgLetGo(&ctx_);
  }
  EXPECT_EQ(ImgCacheCount(), 4);
  for (const InstalledPrinter& q : more) ClosePrinter(q.handle);
  ClosePrinter(p.handle);
}

// The spooler's answers about a handle are kept for its open: a closed handle is refused as a new process
// refuses it, whatever its answers were.
TEST_F(KeptImage, AClosedHandleIsRefused) {
  InstalledPrinter p = Installed(1);
  ASSERT_NE(Acquire(p), nullptr);
  ASSERT_TRUE(ClosePrinter(p.handle));
  SetLastError(0);
  EXPECT_EQ(Acquire(p), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
