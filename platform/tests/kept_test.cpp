// Read records and the change watch: a record stands while everything its computation read through the
// platform would read the same, and falls at any change of it by anyone, whatever sizes and times the
// change keeps, made between two questions or while the computation ran; with or without a watch.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/kept.h"
#include "kvplat/module.h"
#include "kvplat/process.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/root.h"
#include "kvplat/sync.h"
#include "kvtest/temp_root.h"
#include "../src/core/watch.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites a file in place with other bytes of the same size and puts its write time back, as a copy that
// keeps times or a volume of whole seconds would leave it.
void RewriteKeepingTime(const std::string& path, const std::string& bytes) {
  const auto time = fs::last_write_time(path);
  ASSERT_EQ(fs::file_size(path), bytes.size());
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  fs::last_write_time(path, time);
}

// Replaces a file by another written beside it and renamed over it, as most editors save.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  Write(path + ".new", bytes);
  fs::rename(path + ".new", path);
}

// A machine whose computation below reads through every kind of platform call.
struct Machine {
  Machine() {
    Write(Drive("Data/a.ini"), "[s]\r\nk=one\r\n");
    Write(Drive("Data/b.bin"), "0123456789");
    Write(Drive("Data/other.txt"), "not read");
    Write(Drive("Listed/x.rst"), "x");
    Write(Drive("Linked/t.rst"), "target");
    Write(Drive("Elsewhere/t.rst"), "target");
    EXPECT_EQ(::symlink("../Linked", Drive("Data/linkdir").c_str()), 0);
    Write(root_.path() + "/spool/output/job1.zarn", std::string(4096, 'j'));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD v = 7;
    EXPECT_EQ(RegSetValueExW(key, u"Seven", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string Drive(const std::string& rel) const { return root_.path() + "/c/" + rel; }

  // What a kept answer's computation might read: a profile value, a file's bytes through a handle, an
  // absence, a folder's listing, a file behind a linked folder, a registry value, a system switch.
  std::string Compute() const {
    std::string out;
    WCHAR buf[64] = {};
    GetPrivateProfileStringW(u"s", u"k", u"", buf, 64, u"C:\\Data\\a.ini");
    out += kvp::ToUtf8(buf) + "|";
    HANDLE h = CreateFileW(u"C:\\Data\\b.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      char bytes[32] = {};
      DWORD got = 0;
      ReadFile(h, bytes, sizeof bytes, &got, nullptr);
      out.append(bytes, got);
      CloseHandle(h);
    }
    out += "|" + std::to_string(GetFileAttributesW(u"C:\\Data\\missing.txt")) + "|";
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(u"C:\\Listed\\*", &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do out += kvp::ToUtf8(fd.cFileName) + "," + std::to_string(fd.nFileSizeLow) + ";";
      while (FindNextFileW(find, &fd));
      FindClose(find);
    }
    GetPrivateProfileStringW(u"none", u"k", u"", buf, 64, u"C:\\Data\\linkdir\\t.rst");
    out += "|" + std::to_string(GetFileAttributesW(u"C:\\Data\\linkdir\\t.rst")) + "|";
    HKEY key = nullptr;
    DWORD v = 0, size = sizeof v;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Probe", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegQueryValueExW(key, u"Seven", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
      RegCloseKey(key);
    }
    out += std::to_string(v) + "|" + kvp::ProfileGetString("UserName", "?");
    return out;
  }

  kvp::ReadRecord Record(std::string* answer = nullptr) const {
    kvp::Recording recording;
    const std::string a = Compute();
    if (answer) *answer = a;
    return recording.Finish();
  }

  std::string Hive() const { return root_.path() + "/registry/HKLM.txt"; }
  std::string Profile() const { return root_.path() + "/machine.ini"; }

  kvtest::TempRoot root_;
};

struct Change {
  const char* what;
  std::function<void(Machine&)> make;
  bool seen;  // whether the computation's answer may depend on it
};

std::vector<Change> Changes() {
  return {
      {"a profile value edited, size and time kept",
       [](Machine& m) { RewriteKeepingTime(m.Drive("Data/a.ini"), "[s]\r\nk=two\r\n"); }, true},
      {"a file read through a handle replaced by a rename",
       [](Machine& m) { ReplaceByRename(m.Drive("Data/b.bin"), "0123456780"); }, true},
      {"a file read through a handle removed", [](Machine& m) { fs::remove(m.Drive("Data/b.bin")); }, true},
      {"the missing file made, in another spelling of its case",
       [](Machine& m) { Write(m.Drive("Data/MISSING.TXT"), "now here"); }, true},
      {"an entry added to the listed folder", [](Machine& m) { Write(m.Drive("Listed/y.rst"), "y"); }, true},
      {"a listed file grown", [](Machine& m) { Write(m.Drive("Listed/x.rst"), "xx"); }, true},
      {"the linked folder re-pointed",
       [](Machine& m) {
         fs::remove(m.Drive("Data/linkdir"));
         fs::create_directory_symlink("../Elsewhere", m.Drive("Data/linkdir"));
       },
       true},
      {"the file behind the link edited, size and time kept",
       [](Machine& m) { RewriteKeepingTime(m.Drive("Linked/t.rst"), "TARGET"); }, true},
      {"the read-only bit of a read file", [](Machine& m) { ::chmod(m.Drive("Data/b.bin").c_str(), 0444); }, true},
      {"the time of a read file alone", [](Machine& m) {
         fs::last_write_time(m.Drive("Data/b.bin"), fs::last_write_time(m.Drive("Data/b.bin")) - std::chrono::hours(1));
       }, true},
      {"the folder of the read files moved away and another put in its place",
       [](Machine& m) {
         fs::rename(m.Drive("Data"), m.Drive("Data.old"));
         fs::copy(m.Drive("Data.old"), m.Drive("Data"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
       },
       true},
      {"the registry hive edited by hand",
       [](Machine& m) {
         std::string text = Read(m.Hive());
         const size_t at = text.find("00000007");
         ASSERT_NE(at, std::string::npos) << text;
         text[at + 7] = '8';
         RewriteKeepingTime(m.Hive(), text);
       },
       true},
      {"the system profile edited by hand",
       [](Machine& m) {
         std::string text = Read(m.Profile());
         const size_t at = text.find("UserName=user");
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 13, "UserName=resu");
         RewriteKeepingTime(m.Profile(), text);
       },
       true},
      {"another file of a read folder edited", [](Machine& m) { Write(m.Drive("Data/other.txt"), "changed"); }, false},
      {"a new file beside the read ones", [](Machine& m) { Write(m.Drive("Data/new.txt"), "new"); }, false},
      {"a job left in the spool folder", [](Machine& m) { Write(m.root_.path() + "/spool/output/job2.zarn", "job"); },
       false},
      {"a file outside the root", [](Machine&) { Write(fs::temp_directory_path() / "kv-kept-test-noise", "n"); }, false},
  };
}

class WatchOnAndOff : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { kvp::test::SetChangeWatchOff(GetParam()); }
  void TearDown() override { kvp::test::SetChangeWatchOff(false); }
};

TEST_P(WatchOnAndOff, ARecordFallsAtEveryChangeOfWhatItReadAndAtNothingElse) {
  for (const Change& c : Changes()) {
    SCOPED_TRACE(c.what);
    Machine m;
    std::string before;
    const kvp::ReadRecord r = m.Record(&before);
    ASSERT_TRUE(r.Keepable());
    ASSERT_TRUE(r.Stands());
    ASSERT_TRUE(r.Stands()) << "asking twice changes nothing";
    c.make(m);
    EXPECT_EQ(r.Stands(), !c.seen);
    // Whatever the record says, it never stands where a fresh computation answers otherwise.
    if (r.Stands()) {
      EXPECT_EQ(m.Record().Paths(), r.Paths());
      std::string after;
      (void)m.Record(&after);
      EXPECT_EQ(after, before);
    }
  }
}

TEST_P(WatchOnAndOff, AChangeMadeWhileTheComputationRunsIsSeenAfterIt) {
  // The change lands after the first reads and before the last, at every read in turn.
  for (int at = 1; at <= 8; ++at) {
    SCOPED_TRACE(at);
    Machine m;
    struct Hook {
      Machine* m;
      int at, reads = 0;
    } hook{&m, at};
    kvp::test::SetRecordedReadHook(
        [](const char*, void* context) {
          auto* h = static_cast<Hook*>(context);
          if (++h->reads == h->at) RewriteKeepingTime(h->m->Drive("Data/a.ini"), "[s]\r\nk=two\r\n");
        },
        &hook);
    const kvp::ReadRecord r = m.Record();
    kvp::test::SetRecordedReadHook(nullptr, nullptr);
    EXPECT_FALSE(r.Stands()) << "the change fell at read " << at << " of " << hook.reads;
  }
}

// A spooler record, a library loaded by name and the attributes the platform keeps beside a file are read
// through the platform as files are: an edit of the printer's record in place with its size and time kept,
// the library put in place anew with the same bytes (a load maps the file, not its bytes), and a mark set
// on the file each make a record of them fall.
TEST_P(WatchOnAndOff, ARecordFallsAtAChangeOfASpoolerRecordALibraryOrAFilesMarks) {
  kvtest::TempRoot root;
  const std::string driver = root.path() + "/c/Windows/System32/spool/drivers/x64/3";
  fs::create_directories(driver);
  fs::copy_file(std::string(KV_MODULE_DIR) + "/kvres_sample.so", driver + "/kvdrvui.so");
  std::u16string name = u"Kept Driver", env = KV_PRINT_ENVIRONMENT, drv = u"kvdrvgr.dll", data = u"kvdrvdat",
                 cfg = u"kvdrvui.dll", none, raw = u"RAW", printer = u"Kept", comment = u"aaaa";
  DRIVER_INFO_3W di{3, name.data(), env.data(), drv.data(), data.data(), cfg.data(), none.data(), none.data(),
                    none.data(), raw.data()};
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) << GetLastError();
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = printer.data();
  pi.pDriverName = name.data();
  pi.pComment = comment.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(added, nullptr) << GetLastError();
  ClosePrinter(added);
  Write(root.path() + "/c/Data/a.txt", "a");
  struct Row {
    const char* what;
    std::function<void()> read;
    std::function<void()> change;
  };
  const Row rows[] = {
      {"the printer's record edited in place",
       [&] {
         HANDLE h = nullptr;
         ASSERT_TRUE(OpenPrinterW(printer.data(), &h, nullptr));
         DWORD needed = 0;
         GetPrinterW(h, 2, nullptr, 0, &needed);
         std::vector<BYTE> buf(needed);
         EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
         ClosePrinter(h);
       },
       [&] {
         for (const auto& e : fs::directory_iterator(root.path() + "/spool/printers")) {
           std::string text = Read(e.path().string());
           const size_t at = text.find("aaaa");
           if (at == std::string::npos) continue;
           text.replace(at, 4, "bbbb");
           RewriteKeepingTime(e.path().string(), text);
           return;
         }
         FAIL() << "no printer's record holds the comment";
       }},
      {"the library put in place anew with the same bytes",
       [&] {
         HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvui.dll");
         ASSERT_NE(m, nullptr);
         FreeLibrary(m);
       },
       [&] { ReplaceByRename(driver + "/kvdrvui.so", Read(driver + "/kvdrvui.so")); }},
      {"the file marked hidden", [] { GetFileAttributesW(u"C:\\Data\\a.txt"); },
       [] { ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\a.txt", FILE_ATTRIBUTE_HIDDEN)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kvp::ReadRecord r;
    {
      kvp::Recording recording;
      row.read();
      r = recording.Finish();
    }
    ASSERT_TRUE(r.Stands());
    row.change();
    EXPECT_FALSE(r.Stands());
  }
}

INSTANTIATE_TEST_SUITE_P(Kept, WatchOnAndOff, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithoutWatch" : "WithWatch"; });

TEST(Kept, WhatAComputationChangesOrStartsIsToldAndItIsNotWorthKeeping) {
  Machine m;
  {
    kvp::Recording r;
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"three", u"C:\\Data\\a.ini"));
    const kvp::ReadRecord record = r.Finish();
    EXPECT_TRUE(record.Wrote());
    EXPECT_FALSE(record.Keepable());
  }
  {
    std::string host;
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\run.sh", host), 0u);
    std::ofstream(host) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(host.c_str(), 0755), 0);
    kvp::Recording outer;
    {
      kvp::Recording quiet;
      GetFileAttributesW(u"C:\\Windows\\run.sh");
      EXPECT_FALSE(quiet.Finish().StartedProgram());
    }
    kvp::Recording r;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"C:\\Windows\\run.sh", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const kvp::ReadRecord record = r.Finish();
    EXPECT_TRUE(record.StartedProgram());
    EXPECT_FALSE(record.Keepable());
    EXPECT_TRUE(outer.Finish().StartedProgram()) << "what an inner recording notes is the outer one's too";
  }
  // A computation that only reads is worth keeping, and an empty record never stands.
  EXPECT_TRUE(m.Record().Keepable());
  EXPECT_FALSE(kvp::ReadRecord().Stands());
}

TEST(Kept, AKeptAnswerUsedInsideAnotherComputationIsOneOfItsReads) {
  Machine m;
  kvp::ReadRecord inner;
  {
    kvp::Recording r;
    WCHAR buf[16];
    GetPrivateProfileStringW(u"s", u"k", u"", buf, 16, u"C:\\Data\\a.ini");
    inner = r.Finish();
  }
  kvp::ReadRecord outer;
  {
    kvp::Recording r;
    ASSERT_TRUE(inner.Reuse());
    outer = r.Finish();
  }
  ASSERT_TRUE(outer.Stands());
  RewriteKeepingTime(m.Drive("Data/a.ini"), "[s]\r\nk=two\r\n");
  EXPECT_FALSE(outer.Stands());
}

TEST(Kept, ARecordNamesWhatWasReadAndNothingItDidNotRead) {
  Machine m;
  const std::vector<std::string> paths = m.Record().Paths();
  auto named = [&](const std::string& host) { return std::find(paths.begin(), paths.end(), host) != paths.end(); };
  EXPECT_TRUE(named(m.Drive("Data/a.ini")));
  EXPECT_TRUE(named(m.Drive("Data/b.bin")));
  EXPECT_TRUE(named(m.Drive("Listed")));
  for (const std::string& p : paths) EXPECT_EQ(p.find("/spool/output"), std::string::npos) << p;
  EXPECT_FALSE(named(m.Drive("Data/other.txt")));
}

// Within one read scope the change watch's queue is taken once, however many recordings begin and questions
// are asked in it. A lock that other processes take to change what was read has the next question take it
// again: what another process changed before it let the lock go is seen at once.
TEST(Kept, AReadScopeTakesTheQueueOnceUntilALockIsTaken) {
  Machine m;
  const kvp::ReadRecord r = m.Record();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"KeptProbe");
  ASSERT_NE(mutex, nullptr);
  {
    kvp::StoreReadScope scope;
    ASSERT_TRUE(r.Stands());
    const uint64_t once = kvp::rec::QueueTakes();
    for (int i = 0; i < 3; ++i) {
      const kvp::ReadRecord again = m.Record();
      EXPECT_TRUE(again.Stands());
      EXPECT_TRUE(r.Stands());
    }
    EXPECT_EQ(kvp::rec::QueueTakes(), once);
    // Another process's change, made under the lock before this thread takes it.
    RewriteKeepingTime(m.Drive("Data/a.ini"), "[s]\r\nk=two\r\n");
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(r.Stands());
    EXPECT_TRUE(ReleaseMutex(mutex));
  }
  CloseHandle(mutex);
}

TEST(Kept, AQueueThatOverflowedLeavesNoRecordStanding) {
  Machine m;
  if (!kvp::test::ChangeWatchHeld()) GTEST_SKIP() << "no change watch could be had here (the kernel's limit of instances reached)";
  const kvp::ReadRecord r = m.Record();
  ASSERT_TRUE(r.Stands());
  // More changes than the kernel queues, none of them of what was read: the events that would tell are lost
  // with the rest, so nothing made before may stand. A name made and removed beside what was read.
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long queued = 16384;
  limit >> queued;
  const std::string noise = m.Drive("Data/noise");
  for (long i = 0; i <= queued / 2 + 8; ++i) {
    ASSERT_EQ(::mkdir(noise.c_str(), 0700), 0);
    ASSERT_EQ(::rmdir(noise.c_str()), 0);
  }
  EXPECT_FALSE(r.Stands());
  EXPECT_TRUE(m.Record().Stands()) << "a record made after the overflow stands";
}


// ---- The watch follows the file system as it is, not as it was resolved ---------------------------------

namespace watch_follows {

// Copies a tree with its links and times, as a restore from a backup leaves it.
void CopyTree(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// A folder at `rel` from the root ("" for the root itself) moved away and a copy of it put in its place: the
// record made after the restore falls at an edit below it, however many levels lie between.
TEST_P(WatchOnAndOff, AFolderReplacedAtAnyLevelAboveIsFollowedDownToWhatIsReadBelowIt) {
  for (const char* rel : {"", "c", "c/Data"}) {
    SCOPED_TRACE(std::string("replaced: ") + (*rel ? rel : "the root"));
    Machine m;
    const kvp::ReadRecord before = m.Record();
    ASSERT_TRUE(before.Stands());
    const std::string at = *rel ? m.root_.path() + "/" + rel : m.root_.path();
    const std::string aside = m.root_.path() + ".aside";
    ASSERT_EQ(std::rename(at.c_str(), aside.c_str()), 0);
    CopyTree(aside, at);
    EXPECT_FALSE(before.Stands());
    const kvp::ReadRecord after = m.Record();
    ASSERT_TRUE(after.Stands());
    RewriteKeepingTime(m.Drive("Data/a.ini"), "[s]\r\nk=two\r\n");
    EXPECT_FALSE(after.Stands()) << "an edit below the restored folder is seen";
    // The folder put aside is no longer what was read: a change there is nothing to the record.
    const kvp::ReadRecord third = m.Record();
    const std::string below = std::string("c/Data/b.bin").substr(std::strlen(rel) ? std::strlen(rel) + 1 : 0);
    RewriteKeepingTime(aside + "/" + below, "9876543210");
    EXPECT_TRUE(third.Stands()) << "a change in the folder put aside";
    fs::remove_all(aside);
  }
}

// Events lost with an overflowed queue may have told of a folder replaced: the watch starts afresh, so a
// record made after it sees later edits below the new folder.
TEST_P(WatchOnAndOff, AfterAnOverflowAFolderReplacedInTheSameWindowIsFollowed) {
  if (GetParam()) GTEST_SKIP() << "a queue belongs to the watch";
  for (bool realFlood : {false, true}) {
    SCOPED_TRACE(realFlood ? "a real flood of events" : "the overflow told by the test hook");
    Machine m;
    ASSERT_TRUE(m.Record().Stands());
    if (realFlood) {
      // Names made and removed in a folder on the way: more events than the kernel queues.
      std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
      long queued = 16384;
      limit >> queued;
      const std::string noise = m.root_.path() + "/c/noise";
      for (long i = 0; i <= queued / 2 + 8; ++i) {
        ASSERT_EQ(::mkdir(noise.c_str(), 0700), 0);
        ASSERT_EQ(::rmdir(noise.c_str()), 0);
      }
    } else {
      kvp::test::OverflowChangeQueue();
    }
    fs::rename(m.Drive("Data"), m.Drive("Data.old"));
    CopyTree(m.Drive("Data.old"), m.Drive("Data"));
    const kvp::ReadRecord after = m.Record();
    ASSERT_TRUE(after.Stands());
    RewriteKeepingTime(m.Drive("Data/a.ini"), "[s]\r\nk=two\r\n");
    EXPECT_FALSE(after.Stands());
  }
}

// A file has as many names as links: an edit through any of them, in the same folder or in one nothing
// watches, made after the read or through a link made before it, is seen.
TEST_P(WatchOnAndOff, AnEditThroughAnotherNameOfAFileIsSeen) {
  for (bool sameFolder : {true, false}) {
    for (bool linkedBefore : {false, true}) {
      SCOPED_TRACE(std::string(sameFolder ? "a name beside the file" : "a name in a folder nobody watches") +
                   (linkedBefore ? ", made before the read" : ", made after the read"));
      Machine m;
      const std::string elsewhere = m.root_.path() + ".names";
      fs::create_directories(elsewhere);
      const std::string other = sameFolder ? m.Drive("Data/a-other.ini") : elsewhere + "/a.ini";
      if (linkedBefore) {
        ASSERT_EQ(::link(m.Drive("Data/a.ini").c_str(), other.c_str()), 0);
      }
      const kvp::ReadRecord r = m.Record();
      ASSERT_TRUE(r.Stands());
      if (!linkedBefore) {
        ASSERT_EQ(::link(m.Drive("Data/a.ini").c_str(), other.c_str()), 0);
      }
      const kvp::ReadRecord again = m.Record();
      ASSERT_TRUE(again.Stands());
      RewriteKeepingTime(other, "[s]\r\nk=two\r\n");
      EXPECT_FALSE(again.Stands());
      EXPECT_FALSE(r.Stands());
      fs::remove_all(elsewhere);
    }
  }
}

// Mounting over what was read hides it without a change of it: a mount, over a file or a folder read, and a
// file system mounted over a folder after it was watched (a share, say) are seen; what is read in the
// mounted one is watched there.
TEST_P(WatchOnAndOff, AMountOverAFileOrFolderReadIsSeen) {
  struct Row {
    const char* what;
    std::string (*source)(Machine&);  // what is mounted ("" for a new memory file system)
    std::string (*target)(Machine&);
    std::string edited;  // the file edited below the mount afterwards
  };
  const Row rows[] = {
      {"a copy bound over a read file",
       [](Machine& m) {
         Write(m.root_.path() + ".bound/a.ini", "[s]\r\nk=two\r\n");
         return m.root_.path() + ".bound/a.ini";
       },
       [](Machine& m) { return m.Drive("Data/a.ini"); }, ""},
      {"a copy bound over the read folder",
       [](Machine& m) {
         CopyTree(m.Drive("Data"), m.root_.path() + ".bound");
         RewriteKeepingTime(m.root_.path() + ".bound/a.ini", "[s]\r\nk=two\r\n");
         return m.root_.path() + ".bound";
       },
       [](Machine& m) { return m.Drive("Data"); }, "Data/b.bin"},
      {"a memory file system mounted over the listed folder", [](Machine&) { return std::string(); },
       [](Machine& m) { return m.Drive("Listed"); }, "Listed/x.rst"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Machine m;
    const kvp::ReadRecord r = m.Record();
    ASSERT_TRUE(r.Stands());
    const std::string source = row.source(m), target = row.target(m);
    const int made = source.empty() ? ::mount("kvtest", target.c_str(), "tmpfs", 0, "size=1m")
                                    : ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
    if (made != 0) {
      fs::remove_all(m.root_.path() + ".bound");
      GTEST_SKIP() << "mounting is not allowed here (" << std::strerror(errno) << ")";
    }
    if (source.empty()) Write(target + "/x.rst", "x");
    EXPECT_FALSE(r.Stands());
    if (!row.edited.empty()) {
      const kvp::ReadRecord after = m.Record();
      EXPECT_TRUE(after.Stands());
      Write(m.Drive(row.edited), "edited below the mount");
      EXPECT_FALSE(after.Stands()) << "what the mounted folder holds is watched there";
    }
    ASSERT_EQ(::umount2(target.c_str(), MNT_DETACH), 0);
    fs::remove_all(m.root_.path() + ".bound");
  }
}

}  // namespace watch_follows

// Folders above what was read are watched for what can change a path through them, not for every write
// inside them: a busy folder on the way (a temporary folder other programs write into) loses no kept answer.
TEST(Kept, WritesInAFolderOnTheWayAreNoChangeOfWhatWasRead) {
  Machine m;
  if (!kvp::test::ChangeWatchHeld()) GTEST_SKIP() << "no change watch could be had here";
  const kvp::ReadRecord r = m.Record();
  ASSERT_TRUE(r.Stands());
  const std::string busy = m.Drive("busy.log");
  Write(busy, "");
  const int fd = ::open(busy.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long queued = 16384;
  limit >> queued;
  for (long i = 0; i <= 2 * queued; ++i) ASSERT_EQ(::write(fd, "line\n", 5), 5);
  ::close(fd);
  EXPECT_TRUE(r.Stands());
}

// Without a watch, a question reads again what its record read, but never more than once in one call
// however many records it asks, never a library's bytes, and never more than the computation read itself.
TEST(Kept, WithoutAWatchAQuestionCostsNoMoreThanTheComputation) {
  kvp::test::SetChangeWatchOff(true);
  Machine m;
  // Files changed within the file system's last tick or two may change again without a change of their
  // times: their bytes are read again until they have settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const kvp::ReadRecord r = m.Record();
  std::vector<kvp::ReadRecord> more;
  for (int i = 0; i < 8; ++i) more.push_back(m.Record());
  const uint64_t before = kvp::rec::CheckCalls(), bytes = kvp::rec::CheckBytes();
  ASSERT_TRUE(r.Stands());
  const uint64_t one = kvp::rec::CheckCalls() - before;
  EXPECT_LE(one, r.Paths().size() * 2) << "a look or two at each path read";
  EXPECT_EQ(kvp::rec::CheckBytes(), bytes) << "nothing settled is read again";
  {
    kvp::StoreReadScope scope;
    const uint64_t start = kvp::rec::CheckCalls();
    for (const kvp::ReadRecord& x : more) ASSERT_TRUE(x.Stands());
    EXPECT_LE(kvp::rec::CheckCalls() - start, one) << "each path is looked at once in one call";
  }
  // A library is judged by its identity, size and times, not by reading it, however new it is.
  const std::string lib = m.Drive("lib.so");
  fs::copy_file(std::string(KV_MODULE_DIR) + "/kvres_sample.so", lib);
  kvp::ReadRecord loaded;
  {
    kvp::Recording rec;
    kvp::rec::NoteModule(lib);
    loaded = rec.Finish();
  }
  const uint64_t bytesBefore = kvp::rec::CheckBytes();
  ASSERT_TRUE(loaded.Stands());
  EXPECT_EQ(kvp::rec::CheckBytes(), bytesBefore);
  kvp::test::SetChangeWatchOff(false);
}

// A question asked as a thread ends, by an object of the thread's own that outlives the platform's (a library
// unloaded as the process exits asks whether what it keeps stands): answered, without a watch too.
TEST(Kept, AQuestionAskedAsAThreadEndsIsAnswered) {
  kvp::test::SetChangeWatchOff(true);
  Machine m;
  const kvp::ReadRecord r = m.Record();
  struct AskAtEnd {
    const kvp::ReadRecord* r = nullptr;
    bool* answered = nullptr;
    ~AskAtEnd() {
      if (r) *answered = r->Stands() || true;
    }
  };
  bool answered = false;
  std::thread([&] {
    thread_local AskAtEnd ask;  // made before the thread asks anything: ended after what the platform keeps
    ask.r = &r;
    ask.answered = &answered;
    (void)r.Stands();
  }).join();
  EXPECT_TRUE(answered);
  kvp::test::SetChangeWatchOff(false);
}

}  // namespace
