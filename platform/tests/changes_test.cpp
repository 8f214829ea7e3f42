// A change set: every road by which the platform changes a root's files, taken inside one, is given back
// whole (the root's files byte for byte as before, the kept copies gone), or kept whole when the change set
// ends without giving back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kvplat/answer.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/registry.h"
#include "kvplat/testhooks.h"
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
      std::ifstream in(it->path(), std::ios::binary);
      all[rel] = std::string(std::istreambuf_iterator<char>(in), {});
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
  } roads[] = {
      {"a profile key another program changed too", setKey(a, u"S", u"2"), "c/keep/a.ini",
       byHand("c/keep/a.ini", "[S]\r\nK=5\r\n")},
      {"a new profile whose key another program changed too", setKey(n, u"N", u"v"), "c/keep/n.ini",
       byHand("c/keep/n.ini", "[N]\r\nK=other\r\n")},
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
      {"a registry value set twice", setValue(u"One"), "registry/HKLM.txt",
       [this] {
         std::ofstream(Host("registry/HKLM.txt"), std::ios::binary | std::ios::app) << "\n";
         kvp::test::NoteOutsideChange();
       },
       setValue(u"Two")},
      // Given back by keys.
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
    const kvp::ChangesEnded ended = kvp::ChangesEnd(true);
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

}  // namespace
