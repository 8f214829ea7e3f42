// A change set: every road by which the platform changes a root's files, taken inside one, is given back
// whole (the root's files byte for byte as before, the kept copies gone), or kept whole when the change set
// ends without giving back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kvplat/answer.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/property.h"
#include "kvtest/temp_root.h"

namespace {

// Makes the folder C:\made and writes one byte as C:\made\x.txt through a handle.
bool MakeFolderWithFile() {
  if (!CreateDirectoryW(u"C:\\made", nullptr)) return false;
  HANDLE f = CreateFileW(u"C:\\made\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD n = 0;
  const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, "x", 1, &n, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return ok;
}

namespace fs = std::filesystem;

// Every entry of the root but its sync folder: folders, files with their bytes, links with their targets.
std::map<std::string, std::string> Entries(const std::string& root) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (rel == "sync") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) all[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) all[rel] = "folder";
    else {
      // In one read: a test takes this picture many times, of a file of a megabyte too.
      std::ifstream in(it->path(), std::ios::binary | std::ios::ate);
      std::string bytes(size_t(in.tellg()), '\0');
      in.seekg(0);
      in.read(bytes.data(), std::streamsize(bytes.size()));
      all[rel] = std::move(bytes);
    }
  }
  return all;
}

class ChangeSets : public ::testing::Test {
 protected:
  kvtest::TempRoot root;
  void SetUp() override {
    fs::create_directories(Host("c/keep/empty"));
    std::ofstream(Host("c/keep/a.ini"), std::ios::binary) << "[S]\r\nK=1\r\n";
    std::ofstream(Host("c/keep/b.txt"), std::ios::binary) << "old b";
    std::ofstream(Host("c/keep/c.txt"), std::ios::binary) << "old c";
    // A file past the size kept by a copy: a replacement keeps it by a second name.
    std::ofstream(Host("c/keep/big.bin"), std::ios::binary) << std::string((1 << 20) + 7, 'B');
    fs::create_symlink("b.txt", Host("c/keep/link"));
  }
  // A change set a failed check left open is closed; that check has failed already.
  void TearDown() override {
    KvGoOnAfterFailure(kvp::ChangesEnd(true).notGivenBack.empty(), "the check that left the set open has failed");
  }
  std::string Host(const std::string& rel) { return root.path() + "/" + rel; }
  // Makes the root hold `entries` again, by hand.
  void PutBack(const std::map<std::string, std::string>& entries) {
    for (const auto& [rel, kind] : Entries(root.path()))
      if (!entries.count(rel)) fs::remove_all(Host(rel));
    for (const auto& [rel, bytes] : entries) {
      if (bytes == "folder") {
        fs::create_directories(Host(rel));
      } else if (bytes.rfind("link ", 0) == 0) {
        fs::remove(Host(rel));
        fs::create_symlink(bytes.substr(5), Host(rel));
      } else {
        fs::remove_all(Host(rel));
        std::ofstream(Host(rel), std::ios::binary) << bytes;
      }
    }
    kvp::test::NoteOutsideChange();
  }
};

// Each road changes the root through the platform; given back, the root is as it was and no kept copy is
// left; kept, it holds the change.
TEST_F(ChangeSets, EveryRoadIsGivenBackWholeOrKept) {
  const struct {
    const char* road;
    std::function<bool()> run;
  } roads[] = {
      {"a profile key written", [] { return WritePrivateProfileStringW(u"S", u"K", u"2", u"C:\\keep\\a.ini") != 0; }},
      {"a new profile", [] { return WritePrivateProfileStringW(u"N", u"K", u"v", u"C:\\keep\\n.ini") != 0; }},
      {"a file written in place",
       [] {
         HANDLE f = CreateFileW(u"C:\\keep\\b.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         DWORD n = 0;
         const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, "NEW", 3, &n, nullptr);
         if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
         return ok;
       }},
      {"a file made anew over the old",
       [] {
         HANDLE f = CreateFileW(u"C:\\keep\\c.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
         return f != INVALID_HANDLE_VALUE;
       }},
      {"a folder and a file in it",
       MakeFolderWithFile},
      {"a file deleted", [] { return DeleteFileW(u"C:\\keep\\b.txt") != 0; }},
      {"a large file deleted", [] { return DeleteFileW(u"C:\\keep\\big.bin") != 0; }},
      {"a file moved over another", [] { return MoveFileExW(u"C:\\keep\\b.txt", u"C:\\keep\\c.txt", MOVEFILE_REPLACE_EXISTING) != 0; }},
      {"a file copied over another", [] { return CopyFileW(u"C:\\keep\\c.txt", u"C:\\keep\\b.txt", FALSE) != 0; }},
      // A copy of many blocks and a file of many blocks put in place by a rename: what this process left
      // there is told without reading it back, and must be what a read finds.
      {"a large file copied over another", [] { return CopyFileW(u"C:\\keep\\big.bin", u"C:\\keep\\b.txt", FALSE) != 0; }},
      {"a large file written aside and moved over another",
       [] {
         HANDLE f = CreateFileW(u"C:\\keep\\aside.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         const std::string bytes(300000, 'A');
         DWORD n = 0;
         const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, bytes.data(), DWORD(bytes.size()), &n, nullptr);
         if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
         return ok && MoveFileExW(u"C:\\keep\\aside.tmp", u"C:\\keep\\c.txt", MOVEFILE_REPLACE_EXISTING) != 0;
       }},
      {"a folder removed", [] { return RemoveDirectoryW(u"C:\\keep\\empty") != 0; }},
      {"attributes set", [] { return SetFileAttributesW(u"C:\\keep\\c.txt", FILE_ATTRIBUTE_HIDDEN) != 0; }},
      {"a registry value set",
       [] {
         HKEY key = nullptr;
         if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
           return false;
         DWORD one = 1;
         const bool ok = RegSetValueExW(key, u"One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == 0;
         RegCloseKey(key);
         return ok;
       }},
  };
  const std::map<std::string, std::string> before = Entries(root.path());
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    for (const bool giveBack : {true, false}) {
      ASSERT_EQ(kvp::ChangesBegin(), DWORD(ERROR_SUCCESS));
      ASSERT_TRUE(r.run());
      const std::map<std::string, std::string> changed = Entries(root.path());
      EXPECT_NE(changed, before);
      const kvp::ChangesEnded ended = kvp::ChangesEnd(giveBack);
      EXPECT_GT(ended.changed, 0u);
      EXPECT_TRUE(ended.notGivenBack.empty());
      EXPECT_EQ(Entries(root.path()), giveBack ? before : changed);
      // No copy is left in the sync folder either way.
      for (const auto& e : fs::directory_iterator(Host("sync")))
        EXPECT_NE(e.path().filename().string().rfind("kept-", 0), 0u) << e.path();
      if (!giveBack) PutBack(before);
    }
  }
}

// A disk that fills up does not stop the giving back: it takes renames and removals only.
TEST_F(ChangeSets, AFullDiskDoesNotStopTheGivingBack) {
  const std::map<std::string, std::string> before = Entries(root.path());
  ASSERT_EQ(kvp::ChangesBegin(), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"2", u"C:\\keep\\a.ini"));
  ASSERT_TRUE(DeleteFileW(u"C:\\keep\\big.bin"));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\made", nullptr));
  kvp::test::FailWritesFrom(1);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"3", u"C:\\keep\\a.ini"));
  const kvp::ChangesEnded ended = kvp::ChangesEnd(true);
  kvp::test::FailWritesFrom(0);
  EXPECT_EQ(ended.changed, 3u);
  EXPECT_TRUE(ended.notGivenBack.empty());
  EXPECT_EQ(Entries(root.path()), before);
}

// Another program changes a file this process wrote, after that write and before the change set ends by
// giving back: the file is left as it stands, with that program's change, and named; what else the set
// changed is given back all the same. A further write of this process over the other program's change
// leaves the file too, as giving it back would undo that change with this process's. A profile this
// process changed by keys alone has those keys put back over the other program's change instead, unless
// that program changed one of them too.
TEST_F(ChangeSets, AFileAnotherProgramChangedKeepsThatChange) {
  const auto byHand = [this](const std::string& rel, const std::string& bytes) {
    return [this, rel, bytes] {
      std::ofstream(Host(rel), std::ios::binary | std::ios::trunc) << bytes;
      kvp::test::NoteOutsideChange();
    };
  };
  const auto setKey = [](const char16_t* file, const char16_t* section, const char16_t* value) {
    return [=] { return WritePrivateProfileStringW(section, u"K", value, file) != 0; };
  };
  // Keys K and L of a section, each in a write of its own.
  const auto setKeys = [](const char16_t* file, const char16_t* section) {
    return [=] {
      return WritePrivateProfileStringW(section, u"K", u"v", file) && WritePrivateProfileStringW(section, u"L", u"v", file);
    };
  };
  const auto setValue = [](const char16_t* value) {
    return [value] {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
        return false;
      DWORD one = 1;
      const bool ok = RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == 0;
      RegCloseKey(key);
      return ok;
    };
  };
  const char16_t* const a = u"C:\\keep\\a.ini";
  const char16_t* const n = u"C:\\keep\\n.ini";
  const struct {
    const char* road;
    std::function<bool()> write;
    std::string file;                  // the file the other program changes
    std::function<void()> other;
    std::function<bool()> writeAgain;  // this process's write after the other program's change, if any
    bool byKey = false;                // given back key by key, else left
    std::string holds = "";            // what the file holds then; empty: as it stood
    bool full = false;                 // the disk is full as the set gives back
  } roads[] = {

      {"a profile section written whole",
       [] { return WritePrivateProfileSectionW(u"S", u"K=2\0", u"C:\\keep\\a.ini") != 0; }, "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=2\r\nOther=1\r\n")},
      {"a file written through a handle in a new folder",
       MakeFolderWithFile,
       "c/made/x.txt", byHand("c/made/x.txt", "the other's x")},
      {"a file deleted, made anew by the other", [] { return DeleteFileW(u"C:\\keep\\b.txt") != 0; }, "c/keep/b.txt",
       byHand("c/keep/b.txt", "the other's b")},
      {"a file copied over another", [] { return CopyFileW(u"C:\\keep\\c.txt", u"C:\\keep\\b.txt", FALSE) != 0; },
       "c/keep/b.txt", byHand("c/keep/b.txt", "the other's b")},
      {"a file moved over another",
       [] { return MoveFileExW(u"C:\\keep\\b.txt", u"C:\\keep\\c.txt", MOVEFILE_REPLACE_EXISTING) != 0; },
       "c/keep/c.txt", byHand("c/keep/c.txt", "the other's c")},
      {"a registry value set twice", setValue(u"One"), "registry/HKLM.txt",
       [this] {
         std::ofstream(Host("registry/HKLM.txt"), std::ios::binary | std::ios::app) << "\n";
         kvp::test::NoteOutsideChange();
       },
       setValue(u"Two")},
      // Given back by keys: a key another program changed after this process wrote it is that program's
      // change, which stays as a key it added does.
      {"a profile key another program changed too", setKey(a, u"S", u"2"), "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=5\r\n"), nullptr, true},
      {"a new profile whose key another program changed too", setKey(n, u"N", u"v"), "c/keep/n.ini",
       byHand("c/keep/n.ini", "[N]\r\nK=other\r\n"), nullptr, true},
      {"a profile key, another program adding a key", setKey(a, u"S", u"2"), "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=2\r\nOther=1\r\n"), nullptr, true, "[S]\r\nK=1\r\nOther=1\r\n"},
      {"a profile key written again over the other's change", setKey(a, u"S", u"2"), "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=2\r\nOther=1\r\n"), setKey(a, u"S", u"3"), true, "[S]\r\nK=1\r\nOther=1\r\n"},
      {"a profile key written keeping the file's time",
       [&] {
         HANDLE f = CreateFileW(a, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
         FILETIME was{};
         const bool timed = f != INVALID_HANDLE_VALUE && GetFileTime(f, nullptr, nullptr, &was);
         if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
         if (!timed || !setKey(a, u"S", u"2")()) return false;
         f = CreateFileW(a, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
         const bool ok = f != INVALID_HANDLE_VALUE && SetFileTime(f, nullptr, nullptr, &was);
         if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
         return ok;
       },
       "c/keep/a.ini", byHand("c/keep/a.ini", "[S]\r\nK=2\r\nOther=1\r\n"), nullptr, true, "[S]\r\nK=1\r\nOther=1\r\n"},
      {"a new profile, another program adding a key", setKey(n, u"N", u"v"), "c/keep/n.ini",
       byHand("c/keep/n.ini", "[N]\r\nK=v\r\nOther=1\r\n"), nullptr, true, "[N]\r\nOther=1\r\n"},
      // A section this process made goes with its keys, unless another program put a line in it among them
      // or before another section. A line after them at the file's end was appended to the file: the
      // section's header goes, and the line stands where the append alone would have left it.
      {"a key in a section of its own, another program changing another section", setKey(a, u"New", u"v"),
       "c/keep/a.ini", byHand("c/keep/a.ini", "[S]\r\nK=5\r\n[New]\r\nK=v\r\n"), nullptr, true, "[S]\r\nK=5\r\n"},
      {"a key in a section of its own, another program appending a line to the file", setKey(a, u"New", u"v"),
       "c/keep/a.ini", byHand("c/keep/a.ini", "[S]\r\nK=1\r\n[New]\r\nK=v\r\nOther=1\r\n"), nullptr, true,
       "[S]\r\nK=1\r\nOther=1\r\n"},
      {"keys in a section of its own, another program putting a line among them", setKeys(a, u"New"),
       "c/keep/a.ini", byHand("c/keep/a.ini", "[S]\r\nK=1\r\n[New]\r\nK=v\r\nOther=1\r\nL=v\r\n"), nullptr, true,
       "[S]\r\nK=1\r\n[New]\r\nOther=1\r\n"},
      {"a key in a section of its own, another program adding a line and a section after it", setKey(a, u"New", u"v"),
       "c/keep/a.ini", byHand("c/keep/a.ini", "[S]\r\nK=1\r\n[New]\r\nK=v\r\nOther=1\r\n[T]\r\nX=1\r\n"), nullptr,
       true, "[S]\r\nK=1\r\n[New]\r\nOther=1\r\n[T]\r\nX=1\r\n"},
      // The disk that filled up takes no file anew: the keys go back into room kept while it had some.
      {"a key in a section of its own, given back on a full disk", setKey(a, u"New", u"v"), "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=5\r\n[New]\r\nK=v\r\n"), nullptr, true, "[S]\r\nK=5\r\n", true},
      {"a new profile whose file another program grew, given back on a full disk", setKey(n, u"N", u"v"),
       "c/keep/n.ini", byHand("c/keep/n.ini", "[N]\r\nK=v\r\n[Other]\r\nOther=" + std::string(300, 'o') + "\r\n"),
       nullptr, true, "[Other]\r\nOther=" + std::string(300, 'o') + "\r\n", true},
  };
  const std::map<std::string, std::string> before = Entries(root.path());
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    ASSERT_EQ(kvp::ChangesBegin(), DWORD(ERROR_SUCCESS));
    // A change of this process's own that nobody else touches, given back all the same.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Own", u"K", u"v", u"C:\\keep\\own.ini"));
    ASSERT_TRUE(r.write());
    r.other();
    if (r.writeAgain) {
      ASSERT_TRUE(r.writeAgain());
    }
    const std::map<std::string, std::string> changed = Entries(root.path());
    if (r.full) kvp::test::FailWritesFrom(1);
    const kvp::ChangesEnded ended = kvp::ChangesEnd(true);
    kvp::test::FailWritesFrom(0);
    const std::vector<std::string> named{Host(r.file)}, none;
    EXPECT_EQ(ended.leftAsChanged, r.byKey ? none : named);
    EXPECT_EQ(ended.givenBackByKey, r.byKey ? named : none);
    EXPECT_TRUE(ended.notGivenBack.empty());
    // The file holds the other program's change; the rest is given back.
    std::map<std::string, std::string> expected = before;
    expected[r.file] = r.holds.empty() ? changed.at(r.file) : r.holds;
    for (fs::path up = fs::path(r.file).parent_path(); !up.empty() && !before.count(up.string());
         up = up.parent_path())
      expected[up.string()] = "folder";  // made for the file that stays
    EXPECT_EQ(Entries(root.path()), expected);
    PutBack(before);
  }
}

// Giving back undoes this process's own bytes and no one else's, and names every file it leaves. Each row:
// what this process does (some of it failing), the other program's step (after it, or where the platform
// reaches a point of the giving back), what the root then holds where it differs from before, and what
// the set names as left.
TEST_F(ChangeSets, GivingBackUndoesOnlyThisProcesssOwnBytes) {
  const auto append = [this](const std::string& rel, const std::string& bytes) {
    return [this, rel, bytes] {
      std::ofstream(Host(rel), std::ios::binary | std::ios::app) << bytes;
      kvp::test::NoteOutsideChange();
    };
  };
  const auto replace = [this](const std::string& rel, const std::string& bytes) {
    return [this, rel, bytes] {
      std::ofstream(Host(rel + ".other"), std::ios::binary) << bytes;
      fs::rename(Host(rel + ".other"), Host(rel));
      kvp::test::NoteOutsideChange();
    };
  };
  const auto setKey = [](const char16_t* value) {
    return WritePrivateProfileStringW(u"S", u"K", value, u"C:\\keep\\a.ini") != 0;
  };
  const std::string machine = "machine.ini", line = "OtherProgram=1\n";
  const std::string profile = Entries(root.path()).at(machine);
  std::string anna = profile;
  anna.replace(anna.find("UserName=user"), 13, "UserName=anna");
  const struct {
    const char* what;
    std::function<void()> run;
    std::function<void()> other;
    const char* point;  // where the other program's step falls; none: after the run
    std::map<std::string, std::string> holds;
    std::vector<std::string> left;  // named as left as another program changed them
    bool changed;                   // the set counts a change of this process's
  } rows[] = {
      {"a copy over a file fails, then another program appends to that file",
       [] {
         kvp::test::FailWriteAt(1);
         EXPECT_FALSE(CopyFileW(u"C:\\keep\\c.txt", u"C:\\keep\\b.txt", FALSE));
       },
       append("c/keep/b.txt", "+other"), nullptr, {{"c/keep/b.txt", "old b+other"}}, {}, false},
      {"a switch of the machine fails, then another program adds a line to the machine's profile",
       [] {
         kvp::test::FailWriteAt(1);
         EXPECT_NE(kvp::ProfileSet("UserName", "anna"), DWORD(ERROR_SUCCESS));
       },
       append(machine, line), nullptr, {{machine, profile + line}}, {}, false},
      // The value the other program set is its change, which stays: the file is given back by keys.
      {"a key written twice, another program setting it back to the first value written",
       [&] { EXPECT_TRUE(setKey(u"2") && setKey(u"3")); }, replace("c/keep/a.ini", "[S]\r\nK=2\r\n"), nullptr,
       {{"c/keep/a.ini", "[S]\r\nK=2\r\n"}}, {}, true},
      {"a switch set twice, another program setting it back to the first value set",
       [] {
         EXPECT_EQ(kvp::ProfileSet("UserName", "anna"), DWORD(ERROR_SUCCESS));
         EXPECT_EQ(kvp::ProfileSet("UserName", "bob"), DWORD(ERROR_SUCCESS));
       },
       replace(machine, anna), nullptr, {{machine, anna}}, {}, true},
      {"a key written twice, another program changing it in between: it goes back to that program's value",
       [&] {
         EXPECT_TRUE(setKey(u"2"));
         replace("c/keep/a.ini", "[S]\r\nK=5\r\nOther=1\r\n")();
         EXPECT_TRUE(setKey(u"3"));
       },
       [] {}, nullptr, {{"c/keep/a.ini", "[S]\r\nK=5\r\nOther=1\r\n"}}, {}, true},
      {"a folder this process made, another program putting a file in it", MakeFolderWithFile,
       append("c/made/other.txt", "other"), nullptr, {{"c/made", "folder"}, {"c/made/other.txt", "other"}},
       {"c/made"}, true},
      {"a file rewritten in place by another program as it is given back", [&] { EXPECT_TRUE(setKey(u"2")); },
       append("c/keep/a.ini", "Other=1\r\n"), "give back a file", {{"c/keep/a.ini", "[S]\r\nK=2\r\nOther=1\r\n"}},
       {"c/keep/a.ini"}, true},
      {"a file replaced by another program as it is given back", MakeFolderWithFile,
       replace("c/made/x.txt", "the other's x"), "give back a file",
       {{"c/made", "folder"}, {"c/made/x.txt", "the other's x"}}, {"c/made/x.txt"}, true},
  };
  const std::map<std::string, std::string> before = Entries(root.path());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(kvp::ChangesBegin(), DWORD(ERROR_SUCCESS));
    r.run();
    kvp::test::FailWriteAt(0);
    if (r.point) kvp::test::AtPoint(r.point, r.other);
    else r.other();
    const kvp::ChangesEnded ended = kvp::ChangesEnd(true);
    kvp::test::AtPoint(r.point ? r.point : "", nullptr);
    std::map<std::string, std::string> expected = before;
    for (const auto& [rel, bytes] : r.holds) expected[rel] = bytes;
    EXPECT_EQ(Entries(root.path()), expected);
    std::vector<std::string> left;
    for (const std::string& rel : r.left) left.push_back(Host(rel));
    EXPECT_EQ(ended.leftAsChanged, left);
    EXPECT_TRUE(ended.notGivenBack.empty());
    EXPECT_EQ(ended.changed > 0, r.changed);
    PutBack(before);
  }
}

// A machine path of the fixture's files, from its path on the root ("c/keep/a.ini": "C:\keep\a.ini").
std::u16string MachinePath(const std::string& rel) {
  std::u16string w = u"C:";
  for (char c : rel.substr(1)) w += c == '/' ? u'\\' : char16_t(c);
  return w;
}

// `text` with the key `key` of the section `section` set to `value`, as a program that edits the file as
// text does: the key's line changed in place, else added at the end of its section, else with its section
// at the end of the file.
std::string WithKey(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  const auto bare = [](std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  };
  const std::string eol = text.find("\r\n") != std::string::npos || text.empty() ? "\r\n" : "\n";
  std::string out;
  bool in = false, done = false;
  for (const std::string& line : lines) {
    const std::string b = bare(line);
    if (!b.empty() && b[0] == '[') {
      if (in && !done) out += key + "=" + value + eol, done = true;
      in = b == "[" + section + "]";
    } else if (in && !done && b.rfind(key + "=", 0) == 0) {
      out += key + "=" + value + line.substr(b.size());
      done = true;
      continue;
    }
    out += line;
  }
  if (!done) {
    if (!out.empty() && out.back() != '\n') out += eol;
    if (!in) out += "[" + section + "]" + eol;
    out += key + "=" + value + eol;
  }
  return out;
}

// The value of the key `key` of the section `section` in `text`, when it has one.
std::optional<std::string> KeyOf(const std::string& text, const std::string& section, const std::string& key) {
  bool in = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') in = line == "[" + section + "]";
    else if (in && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// For random commands failing at a random write, with another program making a step of its own at a random
// point (before, between or after the command's writes, as the giving back begins, or between the check
// and the giving back of one of the files), the other program's bytes survive the giving back, and every
// path that is not as it was (the other program's step apart) is named by the set.
TEST_F(ChangeSets, AFailedSetKeepsAnotherProgramsBytesAndNamesWhatItLeaves) {
  std::ofstream(Host("c/keep/b.ini"), std::ios::binary) << "[S]\r\nK=1\r\nJ=1\r\n";
  std::ofstream(Host("c/keep/r.txt"), std::ios::binary) << "read, never written";
  const std::map<std::string, std::string> before = Entries(root.path());
  // The files this process writes; the last two it makes, the last in a folder it makes.
  const std::vector<std::string> profiles = {"c/keep/a.ini", "c/keep/b.ini", "c/keep/n.ini"};
  const std::vector<std::string> files = {"c/keep/a.ini", "c/keep/b.ini", "c/keep/new.txt", "c/new/f.txt"};
  // The files the other program writes: this process's, the one it only reads, the machine's profile.
  const std::vector<std::string> targets = {"c/keep/a.ini", "c/keep/b.ini",  "c/keep/n.ini", "c/keep/new.txt",
                                            "c/new/f.txt",  "c/keep/r.txt", "machine.ini"};
  const std::string mark = "[Other]\r\nMark=1\r\n";
  kvtest::CheckProperty(250, [&] {
    // The command: what each step does, and the paths it may change.
    struct Step {
      std::string said;
      std::function<bool()> run;  // whether it went through
      std::vector<std::string> touches;
    };
    std::vector<Step> steps;
    // The keys the command sets, with each value it sets: the other program sets one of them too.
    struct Set {
      std::string file, section, key, value;
    };
    std::vector<Set> sets;
    const int count = *rc::gen::inRange(1, 7);
    for (int i = 0; i < count; ++i) {
      const int what = *rc::gen::inRange(0, 10), which = *rc::gen::inRange(0, 4), value = *rc::gen::inRange(0, 3);
      const std::string profile = profiles[size_t(which % 3)], file = files[size_t(which)];
      const std::u16string key = *rc::gen::inRange(0, 2) ? u"J" : u"K", v(1, char16_t(u'1' + value));
      // A second value for a key set twice in one step (a command given one switch twice).
      const std::u16string w(1, char16_t(u'1' + (value + 1) % 3));
      const std::string k8 = kvp::ToUtf8(key), v8 = kvp::ToUtf8(v), w8 = kvp::ToUtf8(w);
      if (what == 0 || what == 8) sets.push_back({profile, "S", k8, v8});
      if (what == 8) sets.push_back({profile, "S", k8, w8});
      if (what == 7 || what == 9) sets.push_back({"machine.ini", "System", "UserName", v8});
      if (what == 9) sets.push_back({"machine.ini", "System", "UserName", w8});
      switch (what) {
        case 8:
          steps.push_back({"set " + k8 + "=" + v8 + ", then " + k8 + "=" + w8 + " in " + profile,
                           [=] {
                             return WritePrivateProfileStringW(u"S", key.c_str(), v.c_str(), MachinePath(profile).c_str()) &&
                                    WritePrivateProfileStringW(u"S", key.c_str(), w.c_str(), MachinePath(profile).c_str());
                           },
                           {profile}});
          break;
        case 9:
          steps.push_back({"set the switch UserName=" + v8 + ", then UserName=" + w8,
                           [=] {
                             return kvp::ProfileSet("UserName", v8) == ERROR_SUCCESS &&
                                    kvp::ProfileSet("UserName", w8) == ERROR_SUCCESS;
                           },
                           {"machine.ini"}});
          break;
        case 0:
          steps.push_back({"set " + kvp::ToUtf8(key) + "=" + kvp::ToUtf8(v) + " in " + profile,
                           [=] { return WritePrivateProfileStringW(u"S", key.c_str(), v.c_str(), MachinePath(profile).c_str()) != 0; },
                           {profile}});
          break;
        case 1:
          steps.push_back({"delete " + kvp::ToUtf8(key) + " from " + profile,
                           [=] { return WritePrivateProfileStringW(u"S", key.c_str(), nullptr, MachinePath(profile).c_str()) != 0; },
                           {profile}});
          break;
        case 2:
          steps.push_back({"write section S of " + profile + " whole",
                           [=] { return WritePrivateProfileSectionW(u"S", u"K=9\0J=9\0", MachinePath(profile).c_str()) != 0; },
                           {profile}});
          break;
        case 3:
          steps.push_back({"make " + file + " anew",
                           [=] {
                             const bool inNew = file.rfind("c/new/", 0) == 0;
                             const bool made = !inNew || CreateDirectoryW(u"C:\\new", nullptr) != 0;
                             HANDLE f = CreateFileW(MachinePath(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, 0, nullptr);
                             DWORD n = 0;
                             const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, "this process's", 14, &n, nullptr);
                             if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
                             return ok && made;
                           },
                           {file}});
          break;
        case 4:
          steps.push_back({"delete " + file, [=] { return DeleteFileW(MachinePath(file).c_str()) != 0; }, {file}});
          break;
        case 5:
          steps.push_back({"copy c/keep/r.txt over c/keep/new.txt",
                           [] { return CopyFileW(u"C:\\keep\\r.txt", u"C:\\keep\\new.txt", FALSE) != 0; },
                           {"c/keep/new.txt"}});
          break;
        case 6:
          steps.push_back({"make the folder c/new", [] { return CreateDirectoryW(u"C:\\new", nullptr) != 0; }, {"c/new"}});
          break;
        default:
          steps.push_back({"set the switch UserName=" + kvp::ToUtf8(v),
                           [=] { return kvp::ProfileSet("UserName", kvp::ToUtf8(v)) == ERROR_SUCCESS; }, {"machine.ini"}});
          break;
      }
    }
    // The failing write: none, that one alone, or that one and every one after it (a disk that fills).
    const int failing = *rc::gen::inRange(0, 3), at = *rc::gen::inRange(1, 15);
    // The other program's step: a mark added in place, a file with the mark renamed into place, a file of
    // its own in a folder, or a key this process writes too set to a value (maybe one this process writes
    // too) in place; before step `when`, after the last step, as the giving back begins, or at
    // the `when - count - 1`-th file given back.
    const int kind = std::min(*rc::gen::inRange(0, 5), 3);
    // Half the time a file a step of the command writes: where a change of the other's can be lost.
    std::vector<std::string> written;
    for (const Step& st : steps)
      for (const std::string& t : st.touches)
        if (std::find(targets.begin(), targets.end(), t) != targets.end()) written.push_back(t);
    const bool ownFile = !written.empty() && *rc::gen::inRange(0, 2);
    std::string target =
        kind == 2  ? (*rc::gen::inRange(0, 2) ? "c/new/other.txt" : "c/its/other.txt")
        : ownFile ? written[size_t(*rc::gen::inRange(0, int(written.size())))]
                  : targets[size_t(*rc::gen::inRange(0, int(targets.size())))];
    const bool system = target == "machine.ini";
    std::string section = system ? "System" : "S", key = system ? "UserName" : *rc::gen::inRange(0, 2) ? "J" : "K",
                value(1, char('1' + *rc::gen::inRange(0, 3)));
    // Two times in three a key the command sets, to one of the values it sets it to.
    if (kind == 3 && !sets.empty() && *rc::gen::inRange(0, 3)) {
      const Set& set = sets[size_t(*rc::gen::inRange(0, int(sets.size())))];
      target = set.file, section = set.section, key = set.key, value = set.value;
    }
    const int when = *rc::gen::inRange(0, count + 5);
    RC_LOG() << "steps:";
    for (const Step& st : steps) RC_LOG() << " " << st.said << ";";
    RC_LOG() << " failing: " << (failing == 0 ? "none" : (failing == 1 ? "write " : "writes from ") + std::to_string(at))
             << "; the other program " << (kind == 0 ? "adds a mark to " : kind == 1 ? "renames a file with a mark over "
                                                        : kind == 2 ? "makes "
                                                                    : "sets " + key + "=" + value + " in ")
             << target << " at " << when << "\n";

    // Whether the other program's step ran and changed its file's bytes (a key set to the value it holds
    // already is no change anybody can see).
    bool otherRan = false;
    const std::function<void()> other = [&] {
      otherRan = true;
      std::error_code ec;
      if (kind == 3) {
        std::ifstream in(Host(target), std::ios::binary);
        const std::string was(std::istreambuf_iterator<char>(in), {});
        const std::string now = WithKey(was, section, key, value);
        otherRan = now != was || !fs::exists(Host(target));
        if (otherRan) {
          fs::create_directories(fs::path(Host(target)).parent_path(), ec);
          std::ofstream(Host(target), std::ios::binary | std::ios::trunc) << now;
        }
        kvp::test::NoteOutsideChange();
        return;
      }
      fs::create_directories(fs::path(Host(target)).parent_path(), ec);
      if (kind == 0) {
        std::ofstream(Host(target), std::ios::binary | std::ios::app) << mark;
      } else if (kind == 1) {
        std::ifstream in(Host(target), std::ios::binary);
        const std::string was(std::istreambuf_iterator<char>(in), {});
        std::ofstream(Host(target + ".other"), std::ios::binary) << was + mark;
        fs::rename(Host(target + ".other"), Host(target), ec);
      } else {
        std::ofstream(Host(target), std::ios::binary) << mark;
      }
      kvp::test::NoteOutsideChange();
    };
    // The k-th file given back: the point arms itself again until then.
    int fileLeft = when - count - 1;
    std::function<void()> atFile = [&] {
      if (--fileLeft > 0) kvp::test::AtPoint("give back a file", atFile);
      else other();
    };
    if (when == count + 1) kvp::test::AtPoint("give back", other);
    if (when > count + 1) kvp::test::AtPoint("give back a file", atFile);

    RC_ASSERT(kvp::ChangesBegin() == DWORD(ERROR_SUCCESS));
    if (failing == 1) kvp::test::FailWriteAt(unsigned(at));
    if (failing == 2) kvp::test::FailWritesFrom(unsigned(at));
    for (int i = 0; i <= count; ++i) {
      if (i == when) other();
      if (i < count) RC_LOG() << "step " << i << (steps[size_t(i)].run() ? " went through\n" : " failed\n");
    }
    const kvp::ChangesEnded ended = kvp::ChangesEnd(true);
    kvp::test::FailWriteAt(0);
    kvp::test::AtPoint("give back", nullptr);
    kvp::test::AtPoint("give back a file", nullptr);
    const std::map<std::string, std::string> after = Entries(root.path());

    std::set<std::string> named;
    for (const auto* list : {&ended.leftAsChanged, &ended.notGivenBack, &ended.givenBackByKey})
      for (const std::string& host : *list) named.insert(fs::path(host).lexically_relative(root.path()).string());
    // The root as it was, with the other program's step made on it. A later step of this command that
    // changed the other program's file (deleted it, say) took that program's step away itself, before any
    // giving back: the path as it was before the command is right then too.
    const bool later = otherRan && when <= count && std::any_of(steps.begin() + when, steps.end(), [&](const Step& st) {
                         return std::find(st.touches.begin(), st.touches.end(), target) != st.touches.end();
                       });
    const bool asBefore = before.count(target) ? after.count(target) && after.at(target) == before.at(target)
                                               : !after.count(target);
    std::map<std::string, std::string> expected = before;
    std::string problems;
    if (otherRan && !(later && asBefore)) {
      for (fs::path up = fs::path(target).parent_path(); !up.empty(); up = up.parent_path()) expected[up.string()] = "folder";
      const std::string was = kind == 2 || !before.count(target) ? "" : before.at(target);
      expected[target] = kind == 3 ? WithKey(was, section, key, value) : was + mark;
    }
    std::set<std::string> paths;
    for (const auto& [rel, bytes] : expected) paths.insert(rel);
    for (const auto& [rel, bytes] : after) paths.insert(rel);
    for (const std::string& rel : paths) {
      const auto a = after.find(rel);
      const auto e = expected.find(rel);
      if ((a != after.end() && e != expected.end() && a->second == e->second) || named.count(rel)) continue;
      // A folder made for a file that is named stays with it.
      const bool holdsNamed = a != after.end() && a->second == "folder" &&
                              std::any_of(named.begin(), named.end(), [&](const std::string& n) {
                                return n.size() > rel.size() && n.compare(0, rel.size() + 1, rel + "/") == 0;
                              });
      if (!holdsNamed) problems += rel + " is not as it was and is not named\n";
    }
    // The other program's mark survives: always when it came after every step that may change its file,
    // else unless the set names the file or it is as it was before the command (a later step of the
    // command changed it).
    if (otherRan) {
      const bool kept = after.count(target) && (kind == 3 ? KeyOf(after.at(target), section, key) == value
                                                          : after.at(target).find(mark) != std::string::npos);
      if (!kept && (!later || !(named.count(target) || asBefore)))
        problems += "the other program's " + (kind == 3 ? key + "=" + value : "mark") + " in " + target + " is gone\n";
    }
    if (!problems.empty()) {
      for (const auto& [rel, bytes] : after)
        if (!before.count(rel) || before.at(rel) != bytes) RC_LOG() << "now " << rel << ": " << bytes << "\n";
      for (const std::string& n : named) RC_LOG() << "named: " << n << "\n";
    }
    PutBack(before);
    if (!problems.empty()) kvtest::FailCase(problems);
  });
}

}  // namespace
