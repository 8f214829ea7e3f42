// Files, folders, attributes, find, mapping, paths, environment and known folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kvplat/kept.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/profile.h"
#include "kvplat/security.h"
#include "kvplat/sysinfo.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "kvtest/temp_root.h"
#include "../src/file/internal.h"

namespace {

std::u16string W(const char* s) { return std::u16string(s, s + std::strlen(s)); }

HANDLE Open(const char16_t* name, DWORD access, DWORD disp, DWORD share = FILE_SHARE_READ, DWORD attrs = 0) {
  return CreateFileW(name, access, share, nullptr, disp, attrs, nullptr);
}

bool Write(const char16_t* name, const std::string& data) {
  HANDLE h = Open(name, GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n;
  bool ok = WriteFile(h, data.data(), DWORD(data.size()), &n, nullptr) && n == data.size();
  CloseHandle(h);
  return ok;
}

std::string Read(const char16_t* name) {
  HANDLE h = Open(name, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
  std::string out(4096, '\0');
  DWORD n = 0;
  ReadFile(h, out.data(), DWORD(out.size()), &n, nullptr);
  CloseHandle(h);
  out.resize(n);
  return out;
}

// Every file under `dir` (recursively), to show nothing was created outside the root.
size_t CountFiles(const std::string& dir) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); it != std::filesystem::end(it); it.increment(ec))
    ++n;
  return n;
}

}  // namespace

TEST(File, WriteThenReadUnderAnotherSpelling) {
  kvtest::TempRoot root;
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\A.TXT", "hello"));
  EXPECT_EQ(Read(u"c:\\windows\\temp\\a.txt"), "hello");
  EXPECT_EQ(Read(u"C:/WINDOWS/Temp/./x/../A.txt"), "hello");
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/c/Windows/Temp/A.TXT"));
}

TEST(File, DispositionsTable) {
  kvtest::TempRoot root;
  const char16_t* f = u"C:\\Windows\\Temp\\d.bin";
  struct Case {
    bool exists;
    DWORD disp, access;
    bool ok;
    DWORD err;  // last error afterwards
    const char* content;
  } cases[] = {
      {false, CREATE_NEW, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {true, CREATE_NEW, GENERIC_WRITE, false, ERROR_FILE_EXISTS, "old"},
      {false, CREATE_ALWAYS, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {true, CREATE_ALWAYS, GENERIC_WRITE, true, ERROR_ALREADY_EXISTS, ""},
      {false, OPEN_EXISTING, GENERIC_READ, false, ERROR_FILE_NOT_FOUND, nullptr},
      {true, OPEN_EXISTING, GENERIC_READ, true, ERROR_SUCCESS, "old"},
      {false, OPEN_ALWAYS, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {true, OPEN_ALWAYS, GENERIC_WRITE, true, ERROR_ALREADY_EXISTS, "old"},
      {false, TRUNCATE_EXISTING, GENERIC_WRITE, false, ERROR_FILE_NOT_FOUND, nullptr},
      {true, TRUNCATE_EXISTING, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {true, TRUNCATE_EXISTING, GENERIC_READ, false, ERROR_INVALID_PARAMETER, "old"},
      {true, 9, GENERIC_READ, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disp << " exists " << c.exists);
    ASSERT_TRUE(DeleteFileW(f) || GetLastError() == ERROR_FILE_NOT_FOUND);
    if (c.exists) {
      ASSERT_TRUE(Write(f, "old"));
    }
    SetLastError(12345);
    HANDLE h = Open(f, c.access, c.disp);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(GetLastError(), c.err);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.content) {
      EXPECT_EQ(Read(f), c.content);
    } else {
      EXPECT_EQ(GetFileAttributesW(f), INVALID_FILE_ATTRIBUTES);
    }
  }
  EXPECT_EQ(Open(u"C:\\NoSuchDir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(u"C:\\Windows", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

// A denial the platform makes itself (a read-only file, a handle opened without the right) names no entry in
// its words: a folder met by an earlier call in a file's place stood in the way of that call, not of this one.
TEST(File, APlatformsOwnDenialNamesNoFolderMetBefore) {
  kvtest::TempRoot root;
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\ro.txt", "ro"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows\\Temp\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\r.txt", "r"));
  const struct {
    const char* what;
    bool (*denied)();
  } denials[] = {
      {"a read-only file deleted", [] { return !DeleteFileW(u"C:\\Windows\\Temp\\ro.txt"); }},
      {"a read-only file opened to write",
       [] { return Open(u"C:\\Windows\\Temp\\ro.txt", GENERIC_WRITE, OPEN_EXISTING) == INVALID_HANDLE_VALUE; }},
      {"a write through a handle opened to read", [] {
         HANDLE h = Open(u"C:\\Windows\\Temp\\r.txt", GENERIC_READ, OPEN_EXISTING);
         DWORD done = 0;
         const bool refused = h != INVALID_HANDLE_VALUE && !WriteFile(h, "x", 1, &done, nullptr);
         const DWORD error = GetLastError();
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
         SetLastError(error);
         return refused;
       }},
  };
  for (const auto& d : denials) {
    SCOPED_TRACE(d.what);
    // A folder met where a file is needed, named in its call's words.
    ASSERT_EQ(Open(u"C:\\Windows\\Temp", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    ASSERT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    ASSERT_NE(kvp::ErrorCauseText(ERROR_ACCESS_DENIED).find("Temp is where a file is needed"), std::string::npos);
    ASSERT_TRUE(d.denied());
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(kvp::ErrorCauseText(ERROR_ACCESS_DENIED), kvp::ErrorCauseWords(ERROR_ACCESS_DENIED));
  }
}

// An open of an existing entry for reading (or for its attributes, or to delete it) answers every case as
// any other open does: what is missing, what lies under a file, a folder, a read-only file, the
// platform's own names, a file held without sharing.
TEST(File, OpeningToReadAnswersEveryCase) {
  kvtest::TempRoot root;
  // What stands in the way is named in the words of the failure: the folder where a file is needed, the file
  // where a folder is needed.
  const auto ExpectInTheWayNamed = [](DWORD err) {
    if (err != ERROR_DIRECTORY && err != ERROR_ACCESS_DENIED) return;
    const std::string words = kvp::ErrorCauseText(err);
    if (err == ERROR_DIRECTORY) {
      EXPECT_NE(words.find("Temp/r.txt is in the way of a folder"), std::string::npos) << words;
    } else if (!kvp::FolderInTheWay().empty()) {
      EXPECT_NE(words.find("Temp is where a file is needed"), std::string::npos) << words;
    }
  };
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\r.txt", "abc"));
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\ro.txt", "ro"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows\\Temp\\ro.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\held.txt", "h"));
  HANDLE held = Open(u"C:\\Windows\\Temp\\held.txt", GENERIC_WRITE, OPEN_EXISTING, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const struct {
    const char16_t* name;
    DWORD access, flags;
    DWORD err;  // ERROR_SUCCESS: opens
    LONGLONG size;
  } cases[] = {
      {u"C:\\Windows\\Temp\\r.txt", GENERIC_READ, 0, ERROR_SUCCESS, 3},
      {u"c:\\WINDOWS\\temp\\R.TXT", GENERIC_READ, 0, ERROR_SUCCESS, 3},
      {u"C:\\Windows\\Temp\\r.txt", 0, 0, ERROR_SUCCESS, 3},
      {u"C:\\Windows\\Temp\\none.txt", GENERIC_READ, 0, ERROR_FILE_NOT_FOUND, 0},
      {u"C:\\Windows\\NoSuchDir\\r.txt", GENERIC_READ, 0, ERROR_PATH_NOT_FOUND, 0},
      {u"C:\\Windows\\Temp\\r.txt\\x", GENERIC_READ, 0, ERROR_DIRECTORY, 0},  // a file in its folder's place
      {u"C:\\Windows\\Temp", GENERIC_READ, 0, ERROR_ACCESS_DENIED, 0},
      {u"C:\\Windows\\Temp", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, ERROR_SUCCESS, 0},
      {u"C:\\Windows\\Temp\\ro.txt", GENERIC_READ, 0, ERROR_SUCCESS, 2},
      {u"C:\\Windows\\Temp\\ro.txt", GENERIC_READ | DELETE, 0, ERROR_ACCESS_DENIED, 0},
      {u"C:\\Windows\\Temp\\.kvattr\\ro.txt", GENERIC_READ, 0, ERROR_ACCESS_DENIED, 0},
      {u"C:\\Windows\\Temp\\held.txt", GENERIC_READ, 0, ERROR_SHARING_VIOLATION, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str()
                                    << " access " << c.access << " flags " << c.flags);
    SetLastError(12345);
    HANDLE h = CreateFileW(c.name, c.access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, c.flags, nullptr);
    EXPECT_EQ(GetLastError(), c.err);
    ExpectInTheWayNamed(c.err);
    ASSERT_EQ(h != INVALID_HANDLE_VALUE, c.err == ERROR_SUCCESS);
    if (h == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, c.size);
    char buf[8];
    DWORD got = 0;
    EXPECT_EQ(ReadFile(h, buf, sizeof buf, &got, nullptr) != 0, c.access == GENERIC_READ && !c.flags);
    CloseHandle(h);
  }
  // The whole-file read by name answers as an open to read that shares reading, with the file's bytes,
  // size and write time; a file over the size asked for is not read.
  for (const auto& c : cases) {
    if (c.access != GENERIC_READ || c.flags) continue;
    SCOPED_TRACE(testing::Message() << "whole " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str());
    BYTE* block = nullptr;
    DWORD size = 0;
    FILETIME written{}, expected{};
    SetLastError(12345);
    const BOOL ok = kvp::ReadWholeFileByName(c.name, 1024, &block, &size, &written);
    EXPECT_EQ(GetLastError(), c.err);
    ExpectInTheWayNamed(c.err);
    ASSERT_EQ(ok != FALSE, c.err == ERROR_SUCCESS);
    if (!ok) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    EXPECT_EQ(LONGLONG(size), c.size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), c.size == 3 ? "abc" : "ro");
    ASSERT_TRUE(kvp::GetFileWriteTime(c.name, &expected));
    EXPECT_EQ(kvp::FileTimeValue(written), kvp::FileTimeValue(expected));
    GlobalFree(block);
  }
  {
    BYTE* block = nullptr;
    DWORD size = 0;
    FILETIME when{};
    EXPECT_FALSE(kvp::ReadWholeFileByName(u"C:\\Windows\\Temp\\r.txt", 2, &block, &size, &when));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(block, nullptr);
  }
  CloseHandle(held);
  // The queries by name answer the same cases.
  const struct {
    const char16_t* name;
    DWORD attrs;  // INVALID_FILE_ATTRIBUTES: fails with err
    DWORD err;
  } queries[] = {
      {u"c:\\windows\\temp\\RO.TXT", FILE_ATTRIBUTE_READONLY, ERROR_SUCCESS},
      {u"C:\\Windows\\Temp\\r.txt", FILE_ATTRIBUTE_ARCHIVE, ERROR_SUCCESS},
      {u"C:\\Windows\\Temp", FILE_ATTRIBUTE_DIRECTORY, ERROR_SUCCESS},
      {u"C:\\Windows\\Temp\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {u"C:\\Windows\\NoSuchDir\\r.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {u"C:\\Windows\\Temp\\.kvattr\\ro.txt", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(testing::Message() << "attributes " << q.attrs << " error " << q.err);
    SetLastError(12345);
    EXPECT_EQ(GetFileAttributesW(q.name), q.attrs);
    if (q.attrs == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), q.err);
    }
    WIN32_FILE_ATTRIBUTE_DATA d{};
    EXPECT_EQ(GetFileAttributesExW(q.name, GetFileExInfoStandard, &d) != 0, q.attrs != INVALID_FILE_ATTRIBUTES);
    if (q.attrs != INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(d.dwFileAttributes, q.attrs);
    }
    // The write time alone: the same answers, except that a folder is no file to give it.
    FILETIME t{};
    SetLastError(12345);
    const bool file = q.attrs != INVALID_FILE_ATTRIBUTES && !(q.attrs & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(kvp::GetFileWriteTime(q.name, &t) != 0, file);
    if (file)
      EXPECT_EQ(kvp::FileTimeValue(t), kvp::FileTimeValue(d.ftLastWriteTime));
    else
      EXPECT_EQ(GetLastError(), q.attrs == INVALID_FILE_ATTRIBUTES ? q.err : DWORD(ERROR_ACCESS_DENIED));
  }
  // The query's times and size are those the file's handle gives.
  HANDLE h = Open(u"C:\\Windows\\Temp\\r.txt", GENERIC_READ, OPEN_EXISTING);
  FILETIME created{}, written{};
  ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
  CloseHandle(h);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\WINDOWS\\Temp\\R.txt", GetFileExInfoStandard, &d));
  EXPECT_EQ(kvp::FileTimeValue(d.ftLastWriteTime), kvp::FileTimeValue(written));
  EXPECT_EQ(kvp::FileTimeValue(d.ftCreationTime), kvp::FileTimeValue(created));
  EXPECT_EQ(d.nFileSizeLow, 3u);
  // Nothing an open for reading refused or made is left behind, and the read-only file is whole.
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\ro.txt"), "ro");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\none.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST(File, PointerSizeEndAndTimes) {
  kvtest::TempRoot root;
  HANDLE h = Open(u"C:\\Windows\\Temp\\p.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 0u);  // at the end: success, nothing read
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  LONG high = 1;  // 4 GiB + 3: a sparse position beyond the end is allowed
  EXPECT_EQ(SetFilePointer(h, 3, &high, FILE_BEGIN), 3u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER d, pos;
  d.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, d, &pos, FILE_BEGIN));
  EXPECT_EQ(pos.QuadPart, 4);
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD hi = 7;
  EXPECT_EQ(GetFileSize(h, &hi), 4u);
  EXPECT_EQ(hi, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));

  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME ft, c, w;
  SystemTimeToFileTime(&st, &ft);
  FILETIME created = ft;
  created.dwHighDateTime -= 1;
  ASSERT_TRUE(SetFileTime(h, &created, nullptr, &ft));
  ASSERT_TRUE(GetFileTime(h, &c, nullptr, &w));
  EXPECT_EQ(CompareFileTime(&w, &ft), 0);
  EXPECT_EQ(CompareFileTime(&c, &created), 0);
  CloseHandle(h);
  WIN32_FILE_ATTRIBUTE_DATA ad;
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\Windows\\Temp\\P.BIN", GetFileExInfoStandard, &ad));
  EXPECT_EQ(ad.nFileSizeLow, 4u);
  EXPECT_EQ(CompareFileTime(&ad.ftLastWriteTime, &ft), 0);
  EXPECT_EQ(CompareFileTime(&ad.ftCreationTime, &created), 0);
  FILETIME set{};  // the file now has a side record: the write time alone does not read it
  ASSERT_TRUE(kvp::GetFileWriteTime(u"C:\\Windows\\Temp\\P.BIN", &set));
  EXPECT_EQ(CompareFileTime(&set, &ft), 0);

  h = Open(u"C:\\Windows\\Temp\\p.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(h));
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
  EXPECT_FALSE(ReadFile(h, buf, 1, nullptr, nullptr));  // the count is required
  CloseHandle(h);
}

TEST(File, FailNthWrite) {
  kvtest::TempRoot root;
  HANDLE h = Open(u"C:\\Windows\\Temp\\w.bin", GENERIC_WRITE, CREATE_ALWAYS);
  DWORD n;
  kvp::test::FailWriteAt(2);
  EXPECT_TRUE(WriteFile(h, "ab", 2, &n, nullptr));
  EXPECT_FALSE(WriteFile(h, "cd", 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(WriteFile(h, "ef", 2, &n, nullptr));
  kvp::test::FailWriteAt(0);
  CloseHandle(h);
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\w.bin"), "abef");

  // A copy that fails leaves the existing target untouched and no temporary file behind.
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\target.bin", "keep"));
  kvp::test::FailWriteAt(1);
  EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\w.bin", u"C:\\Windows\\Temp\\target.bin", FALSE));
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\target.bin"), "keep");
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(u"C:\\Windows\\Temp\\*", &fd);
  int entries = 0;
  do ++entries;
  while (FindNextFileW(f, &fd));
  FindClose(f);
  EXPECT_EQ(entries, 4);  // ".", "..", the two files
}

TEST(File, SharingBetweenHandles) {
  kvtest::TempRoot root;
  const char16_t* f = u"C:\\Windows\\Temp\\s.txt";
  ASSERT_TRUE(Write(f, "x"));
  HANDLE a = Open(f, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  HANDLE b = Open(f, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(f, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(f));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  CloseHandle(b);
  HANDLE c = Open(f, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_TRUE(DeleteFileW(f));
  CloseHandle(c);
}

// A reader that lets others write sees their writes in its size and write time at once.
TEST(File, ReaderSharingWritesSeesAWritersChanges) {
  kvtest::TempRoot root;
  const char16_t* f = u"C:\\Windows\\Temp\\g.txt";
  ASSERT_TRUE(Write(f, "x"));
  HANDLE r = Open(f, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  FILETIME before{};
  ASSERT_TRUE(GetFileTime(r, nullptr, nullptr, &before));
  HANDLE w = Open(f, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "abc", 3, &n, nullptr));
  const FILETIME later = kvp::MakeFileTime(kvp::FileTimeValue(before) + 10 * 10000000ull);
  ASSERT_TRUE(SetFileTime(w, nullptr, nullptr, &later));
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(r, &size));
  EXPECT_EQ(size.QuadPart, 3);
  FILETIME seen{};
  EXPECT_TRUE(GetFileTime(r, nullptr, nullptr, &seen));
  EXPECT_EQ(kvp::FileTimeValue(seen), kvp::FileTimeValue(later));
  CloseHandle(w);
  CloseHandle(r);
}

TEST(File, AttributesReadOnlyAndHidden) {
  kvtest::TempRoot root;
  const char16_t* f = u"C:\\Windows\\Temp\\ro.txt";
  ASSERT_TRUE(Write(f, "data"));
  EXPECT_EQ(GetFileAttributesW(f), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(f, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\TEMP\\RO.TXT"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  struct Refused {
    const char* what;
    bool ok;
  } refused[] = {
      {"open for writing", Open(f, GENERIC_WRITE, OPEN_EXISTING) != INVALID_HANDLE_VALUE},
      {"delete", DeleteFileW(f) != 0},
      {"replace by copy", CopyFileW(u"C:\\Windows\\Temp\\..\\Temp\\ro.txt", f, FALSE) != 0},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_FALSE(r.ok);
  }
  EXPECT_EQ(Read(f), "data");  // reading is allowed
  // The attributes travel with a rename and are copied by CopyFileW.
  ASSERT_TRUE(MoveFileExW(f, u"C:\\Windows\\Temp\\moved.txt", 0));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\moved.txt") & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesW(f), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CopyFileW(u"C:\\Windows\\Temp\\moved.txt", u"C:\\Windows\\Temp\\copy.txt", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\copy.txt") & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows\\Temp\\moved.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\moved.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\Temp\\moved.txt"));
  // A hidden file is replaced only by a creation that says hidden.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Windows\\Temp\\copy.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Open(u"C:\\Windows\\Temp\\copy.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  HANDLE h = Open(u"C:\\Windows\\Temp\\copy.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A folder's attributes, as the driver sets them on its data folder.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\ProgramData\\Data", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ProgramData\\Data", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\data"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
}

namespace {
// One round of the test below, in a root of its own.
void AttributesOfAnotherProgramAreSeen() {
  kvtest::TempRoot root;
  ASSERT_TRUE(Write(u"C:\\ProgramData\\seen.txt", "data"));
  const char16_t* name = u"C:\\ProgramData\\seen.txt";
  const std::string record = root.path() + "/c/ProgramData/.kvattr/seen.txt";
  ASSERT_TRUE(SetFileAttributesW(name, FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(GetFileAttributesW(name), DWORD(FILE_ATTRIBUTE_READONLY));
  auto put = [&](const std::string& text, bool inPlace) {
    const std::string at = inPlace ? record : record + ".new";
    std::ofstream(at, std::ios::binary | std::ios::trunc) << text;
    if (!inPlace) std::filesystem::rename(at, record);
  };
  const struct {
    const char* text;  // the record another program leaves, or none
    bool inPlace;
    DWORD answer;
  } kCases[] = {
      {"2 0\n", false, FILE_ATTRIBUTE_HIDDEN},
      {"4 0\n", true, FILE_ATTRIBUTE_SYSTEM},
      {"3 0\n", true, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {nullptr, false, FILE_ATTRIBUTE_ARCHIVE},
      {"1 0\n", false, FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "removed");
    if (c.text) {
      put(c.text, c.inPlace);
    } else {
      std::filesystem::remove(record);
    }
    EXPECT_EQ(GetFileAttributesW(name), c.answer);
    EXPECT_EQ(GetFileAttributesW(name), c.answer);
  }
}
}  // namespace

// The attributes another program gives a file are what the next question answers, however it writes
// their record (a new record renamed into place, the record rewritten in place, the record removed), and
// whatever this process asked before.
TEST(File, AttributesAnotherProgramWritesAreSeen) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "with the change watch" : "without it");
    kvp::test::SetChangeWatchOff(!watched);
    AttributesOfAnotherProgramAreSeen();
    kvp::test::SetChangeWatchOff(false);
  }
}

// A link says it is one, in its attributes and in a folder's listing, and a folder's link is removed as a
// folder is: the link alone, whatever it leads to (a folder with files, or nothing).
TEST(File, ALinkIsToldAndRemovedAlone) {
  kvtest::TempRoot root;
  namespace fs = std::filesystem;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\ProgramData\\Kept", nullptr));
  ASSERT_TRUE(Write(u"C:\\ProgramData\\Kept\\precious.txt", "data"));
  const std::string data = root.path() + "/c/ProgramData";
  fs::create_directory_symlink(data + "/Kept", data + "/ToKept");
  fs::create_symlink(data + "/Gone", data + "/ToNothing");
  EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\ToKept"), DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\Kept") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  // A link to a file is a file that says it is a link, under any spelling of its name; a link that leads
  // nowhere is no entry to ask of.
  fs::create_symlink(data + "/Kept/precious.txt", data + "/ToPrecious");
  const DWORD link = GetFileAttributesW(u"C:\\ProgramData\\ToPrecious");
  EXPECT_EQ(link & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesW(u"c:\\programdata\\TOPRECIOUS"), link);
  EXPECT_EQ(GetFileAttributesW(u"C:\\ProgramData\\Kept\\precious.txt") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  fs::remove(data + "/ToPrecious");
  for (const char16_t* name : {u"C:\\ProgramData\\ToNothing", u"C:\\ProgramData\\tonothing"}) {
    SCOPED_TRACE(kvp::ToUtf8(name));
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  }
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(u"C:\\ProgramData\\ToKept", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  FindClose(h);
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\ProgramData\\ToKept"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\ProgramData\\ToNothing"));
  EXPECT_FALSE(fs::is_symlink(data + "/ToKept"));
  EXPECT_FALSE(fs::is_symlink(data + "/ToNothing"));
  EXPECT_EQ(Read(u"C:\\ProgramData\\Kept\\precious.txt"), "data");
  // A link to a file is no folder's.
  fs::create_symlink(data + "/Kept/precious.txt", data + "/ToFile");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\ProgramData\\ToFile"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

// The attribute store and the system profile replace their files through a temporary beside them: the
// temporary of a writer killed before its rename goes with the next write (that of a running writer
// stays), so none pile up.
TEST(File, KilledAttributeAndProfileWritersLeaveNoTemporaries) {
  kvtest::TempRoot root;
  namespace fs = std::filesystem;
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const char16_t* f = u"C:\\Windows\\Temp\\attr.txt";
  ASSERT_TRUE(Write(f, "data"));
  struct Writer {
    const char* name;
    std::string dir, base;
    std::function<bool()> write;
  } writers[] = {
      {"attributes", root.path() + "/c/Windows/Temp/.kvattr", "attr.txt",
       [&] { return SetFileAttributesW(f, FILE_ATTRIBUTE_HIDDEN) != 0; }},
      {"system profile", root.path(), "machine.ini", [] { return kvp::ProfileSet("UserName", "other") == 0; }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    fs::create_directories(w.dir);
    const std::string stale = w.dir + "/.kvtmp-" + w.base + "-" + std::to_string(dead) + "-0";
    const std::string running = w.dir + "/.kvtmp-" + w.base + "-" + std::to_string(getpid()) + "-9999";
    std::ofstream(stale) << "half";
    std::ofstream(running) << "being written";
    ASSERT_TRUE(w.write());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    fs::remove(running);
  }
  EXPECT_EQ(GetFileAttributesW(f), DWORD(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(kvp::ProfileGetString("UserName", ""), "other");
}

TEST(File, CopyMoveAndFolders) {
  kvtest::TempRoot root;
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\a.txt", "A"));
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\b.txt", "B"));
  EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\a.txt", u"C:\\Windows\\Temp\\b.txt", TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileW(u"C:\\Windows\\Temp\\a.txt", u"C:\\Windows\\Temp\\b.txt", FALSE));
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\b.txt"), "A");
  EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\none.txt", u"C:\\Windows\\Temp\\c.txt", FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\b.txt", "B"));
  EXPECT_FALSE(MoveFileExW(u"C:\\Windows\\Temp\\a.txt", u"C:\\Windows\\Temp\\b.txt", 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(u"C:\\Windows\\Temp\\a.txt", u"C:\\Windows\\Temp\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\b.txt"), "A");
  // Renaming to another spelling of the same name changes the spelling on disk.
  EXPECT_TRUE(MoveFileExW(u"C:\\Windows\\Temp\\b.txt", u"C:\\Windows\\Temp\\B.TXT", 0));
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/c/Windows/Temp/B.TXT"));

  EXPECT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
  // A folder that is there already is not made again, and is no change: what was read inside it stands.
  {
    kvp::Recording made;
    EXPECT_FALSE(CreateDirectoryW(u"C:\\work", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(made.Finish().Wrote());
  }
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Missing\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(Write(u"C:\\Work\\f.txt", "f"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Work\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Work"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Work\\f.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
  EXPECT_TRUE(DeleteFileW(u"C:\\Work\\F.TXT"));
  // Nor does what a killed writer left in it; a running writer's temporary does.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string running = root.path() + "/c/Work/.kvtmp-g.txt-" + std::to_string(getpid()) + "-1";
  std::ofstream(root.path() + "/c/Work/.kvtmp-f.txt-" + std::to_string(dead) + "-0") << "half";
  std::ofstream(running) << "being written";
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\WORK"));
  std::filesystem::remove(running);
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\WORK"));  // the side store of the hidden file does not keep it
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

TEST(File, FindWildcards) {
  kvtest::TempRoot root;
  ASSERT_TRUE(CreateDirectoryW(u"C:\\F", nullptr));
  for (const char16_t* n : {u"C:\\F\\Alpha.txt", u"C:\\F\\beta.TXT", u"C:\\F\\gamma.ini", u"C:\\F\\noext", u"C:\\F\\a1.txt"})
    ASSERT_TRUE(Write(n, "x"));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\F\\Sub", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\F\\gamma.ini", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char16_t* pattern;
    const char* names;  // in order, separated by '|'
  } cases[] = {
      {u"C:\\F\\*.txt", "a1.txt|Alpha.txt|beta.TXT"},
      {u"C:\\f\\*", ".|..|a1.txt|Alpha.txt|beta.TXT|gamma.ini|noext|Sub"},
      {u"C:\\F\\*.*", ".|..|a1.txt|Alpha.txt|beta.TXT|gamma.ini|noext|Sub"},
      {u"C:\\F\\?1.TXT", "a1.txt"},
      {u"C:\\F\\ALPHA.TXT", "Alpha.txt"},
      {u"C:\\F\\*a*", "a1.txt|Alpha.txt|beta.TXT|gamma.ini"},
      {u"C:\\F\\s*", "Sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.names));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(c.pattern, &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::u16string got;
    do {
      if (!got.empty()) got += u"|";
      got += fd.cFileName;
      std::u16string_view name(fd.cFileName);
      if (name == u"gamma.ini") {
        EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_READONLY);
      }
      if (name == u"Sub") {
        EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      }
      if (name == u"a1.txt") {
        EXPECT_EQ(fd.nFileSizeLow, 1u);
      }
    } while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(got, W(c.names));
  }
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(u"C:\\F\\*.doc", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(u"C:\\Nope\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  HANDLE h = FindFirstFileW(u"C:\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(std::u16string_view(fd.cFileName), u".");  // no "." at a drive's root
  EXPECT_FALSE(CloseHandle(HANDLE(nullptr)));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
}

// Small files are read into memory and large ones mapped: both give the same view contents, offsets and
// lifetime (valid after the handles are closed, until unmapped once).
TEST(File, ReadOnlyMapping) {
  kvtest::TempRoot root;
  for (size_t size : {size_t(70000), size_t(300000)}) {
    SCOPED_TRACE(size);
    std::string data(size, 'a');
    data[65536] = 'Z';
    data[size - 1] = 'E';
    ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\m.bin", data));
    HANDLE f = Open(u"C:\\Windows\\Temp\\m.bin", GENERIC_READ, OPEN_EXISTING);
    HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 100, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MAPPED_ALIGNMENT);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, DWORD(size)), nullptr);  // past the end
    auto* whole = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    auto* tail = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 65536, 10));
    ASSERT_TRUE(whole && tail);
    CloseHandle(m);
    CloseHandle(f);  // views stay valid after the handles are gone
    EXPECT_EQ(std::string(whole, size), data);
    EXPECT_EQ(uintptr_t(whole) % 4096, 0u);
    EXPECT_EQ(std::string(tail, 10), data.substr(65536, 10));
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_FALSE(UnmapViewOfFile(tail));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
  }
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\empty.bin", ""));
  HANDLE f = Open(u"C:\\Windows\\Temp\\empty.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_INVALID);
  CloseHandle(f);
}

TEST(Paths, FullPathNames) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    const char16_t* part;
  } cases[] = {
      {u"C:\\a\\b\\..\\c.txt", u"C:\\a\\c.txt", u"c.txt"},
      {u"c:/x/./y/", u"c:\\x\\y\\", nullptr},
      {u"C:\\..\\..\\z", u"C:\\z", u"z"},
      {u"rel.dll", u"C:\\Windows\\System32\\rel.dll", u"rel.dll"},
      {u"\\top.ini", u"C:\\top.ini", u"top.ini"},
      {u"\\\\srv\\share\\..\\f", u"\\\\srv\\share\\f", u"f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    WCHAR buf[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string_view(buf, n), c.out);
    if (c.part) {
      EXPECT_EQ(std::u16string_view(part ? part : u""), c.part);
    } else {
      EXPECT_EQ(part, nullptr);
    }
  }
  WCHAR small[4];
  EXPECT_EQ(GetFullPathNameW(u"C:\\abcdef", 4, small, nullptr), 10u);
}

TEST(Paths, FoldersAndBufferProtocol) {
  kvtest::TempRoot root;
  WCHAR buf[MAX_PATH];
  struct Case {
    UINT (*fn)(LPWSTR, UINT);
    const char16_t* want;
  } cases[] = {
      {GetSystemDirectoryW, u"C:\\Windows\\System32"},
      {GetWindowsDirectoryW, u"C:\\Windows"},
      {GetSystemWindowsDirectoryW, u"C:\\Windows"},
  };
  for (const auto& c : cases) {
    UINT len = UINT(std::char_traits<char16_t>::length(c.want));
    EXPECT_EQ(c.fn(buf, MAX_PATH), len);
    EXPECT_EQ(std::u16string_view(buf), c.want);
    EXPECT_EQ(c.fn(buf, len), len + 1);  // no room for the terminator: the size needed
    EXPECT_EQ(c.fn(nullptr, 0), len + 1);
  }
  DWORD n = GetTempPathW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string_view(buf, n), u"C:\\Users\\user\\AppData\\Local\\Temp\\");
  HANDLE tok = kvp::HandleCreate(kvp::kHandleKindToken, new int(0), [](void* p) { delete static_cast<int*>(p); });
  DWORD size = 3;
  EXPECT_FALSE(GetUserProfileDirectoryW(tok, buf, &size));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 14u);
  EXPECT_TRUE(GetUserProfileDirectoryW(tok, buf, &size));
  EXPECT_EQ(std::u16string_view(buf), u"C:\\Users\\user");
  EXPECT_FALSE(GetUserProfileDirectoryW(nullptr, buf, &size));
  CloseHandle(tok);
  LPWSTR p = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &p), S_OK);
  EXPECT_EQ(std::u16string_view(p), u"C:\\Users\\user\\AppData\\LocalLow");
  CoTaskMemFree(p);
  GUID unknown{1, 2, 3, {4}};
  EXPECT_TRUE(FAILED(SHGetKnownFolderPath(unknown, 0, nullptr, &p)));
  EXPECT_EQ(p, nullptr);
}

TEST(Paths, Environment) {
  kvtest::TempRoot root;
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetEnvironmentVariableW(u"systemroot", buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string_view(buf), u"C:\\Windows");
  EXPECT_EQ(GetEnvironmentVariableW(u"SystemRoot", buf, 5), 11u);
  EXPECT_EQ(GetEnvironmentVariableW(u"NOPE", buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
  EXPECT_TRUE(SetEnvironmentVariableW(u"Mine", u"v1"));
  EXPECT_EQ(GetEnvironmentVariableW(u"MINE", buf, MAX_PATH), 2u);
  EXPECT_TRUE(SetEnvironmentVariableW(u"MINE", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"Mine", buf, MAX_PATH), 0u);
  EXPECT_FALSE(SetEnvironmentVariableW(u"a=b", u"x"));
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));

  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"%SystemRoot%\\System32", u"C:\\Windows\\System32"},
      {u"%windir%|%SYSTEMDRIVE%|%TEMP%", u"C:\\Windows|C:|C:\\Users\\user\\AppData\\Local\\Temp"},
      {u"%USERPROFILE%\\x", u"C:\\Users\\user\\x"},
      {u"%Unknown%\\%windir%", u"%Unknown%\\C:\\Windows"},
      {u"100% sure", u"100% sure"},
      {u"%%windir%", u"%C:\\Windows"},
  };
  for (const auto& c : cases) {
    DWORD n = ExpandEnvironmentStringsW(c.in, buf, MAX_PATH);
    EXPECT_EQ(std::u16string_view(buf), c.out);
    EXPECT_EQ(n, std::char_traits<char16_t>::length(c.out) + 1);
    EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, 2), n);
  }
}

TEST(File, BadInputNeverEscapesTheRoot) {
  kvtest::TempRoot root;
  std::string outside = root.path() + "-outside";
  std::filesystem::create_directories(outside);
  size_t before = CountFiles(root.path());
  std::u16string longPath = u"C:\\" + std::u16string(MAX_PATH, u'x');
  std::u16string longPrefixed = u"\\\\?\\C:\\Windows\\Temp\\" + std::u16string(300, u'y');
  struct Case {
    const char16_t* name;
    DWORD err;
  } cases[] = {
      {nullptr, ERROR_INVALID_PARAMETER},
      {u"", ERROR_PATH_NOT_FOUND},
      {longPath.c_str(), ERROR_FILENAME_EXCED_RANGE},
      {u"C:\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {u"C:\\Windows\\..\\..\\x.txt", ERROR_ACCESS_DENIED},
      {u"D:\\x.txt", ERROR_PATH_NOT_FOUND},
      {u"C:\\Windows\\Temp\\a*b.txt", ERROR_INVALID_NAME},
      {u"C:\\Windows\\Temp\\a<b", ERROR_INVALID_NAME},
      {u"C:\\Windows\\Temp\\.kvattr", ERROR_ACCESS_DENIED},
      {u"C:\\Windows\\Temp\\.KVATTR\\x.txt", ERROR_ACCESS_DENIED},
      {longPrefixed.c_str(), ERROR_FILENAME_EXCED_RANGE},  // the host's name limit, not a crash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.err);
    SetLastError(0);
    EXPECT_EQ(Open(c.name, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.err);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(c.name), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(c.name));
    EXPECT_FALSE(CreateDirectoryW(c.name, nullptr));
    EXPECT_FALSE(CopyFileW(u"C:\\Windows\\win.ini", c.name, FALSE));
    EXPECT_FALSE(MoveFileExW(u"C:\\Windows\\Temp", c.name, MOVEFILE_REPLACE_EXISTING));
  }
  // Truncated and null buffers.
  DWORD n;
  HANDLE h = Open(u"C:\\Windows\\Temp\\t.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_FALSE(WriteFile(h, nullptr, 5, &n, nullptr));
  EXPECT_FALSE(ReadFile(h, nullptr, 5, &n, nullptr));
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &n, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
  CloseHandle(h);
  EXPECT_FALSE(GetFileAttributesExW(u"C:\\Windows", GetFileExMaxInfoLevel, &n));
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(FindFirstFileW(nullptr, &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileW(u"C:\\..\\..\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CountFiles(outside), 0u);
  EXPECT_EQ(CountFiles(root.path()), before + 1);  // only t.bin
  std::filesystem::remove_all(outside);
}

// The host's errors keep their own meaning: a read-only file system is not a refusal of rights (which a
// user would read as "not administrator"), a full disk says so, and an error without a platform
// counterpart is a general failure, not "access denied". A link that leads into a loop is a name the
// system cannot resolve, never a failed device.
TEST(FileErrors, HostErrorsKeepTheirMeaning) {
  const struct {
    int host;
    DWORD platform;
  } rows[] = {
      {EROFS, ERROR_WRITE_PROTECT}, {ENOSPC, ERROR_DISK_FULL},   {EDQUOT, ERROR_DISK_FULL},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED}, {EIO, ERROR_GEN_FAILURE},
      {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::strerror(r.host));
    EXPECT_EQ(kvp::fs::ErrorFromErrno(r.host, "/tmp/x"), r.platform);
  }
}

// Every call by name tries the name as spelled first and matches it without case only when that finds
// nothing: a name in another case than the disk's still reaches the entry (a write opens it rather than
// making a second file), and a missing entry answers as before, a missing file apart from a missing
// folder, whether the folder is spelled as on the disk or not.
TEST(File, CallsByNameFindOtherSpellingsAndTellWhatIsMissing) {
  kvtest::TempRoot root;
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\Mixed.Ini", "[S]\r\nK=7\r\n"));
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  const std::function<DWORD(const char16_t*)> calls[] = {
      [](const char16_t* n) {  // an open to read
        HANDLE h = Open(n, GENERIC_READ, OPEN_EXISTING);
        const DWORD e = GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return h != INVALID_HANDLE_VALUE ? DWORD(ERROR_SUCCESS) : e;
      },
      [](const char16_t* n) {  // an open to write: ERROR_ALREADY_EXISTS when it found the file
        HANDLE h = Open(n, GENERIC_WRITE, OPEN_ALWAYS);
        const DWORD e = GetLastError();
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (h != INVALID_HANDLE_VALUE && e == ERROR_SUCCESS) {
          EXPECT_TRUE(DeleteFileW(n));  // made anew: the next calls miss it
        }
        return e;
      },
      [](const char16_t* n) { return GetFileAttributesW(n) != INVALID_FILE_ATTRIBUTES ? DWORD(ERROR_SUCCESS) : GetLastError(); },
      [](const char16_t* n) {
        BYTE* block = nullptr;
        DWORD size = 0;
        FILETIME when{};
        const BOOL ok = kvp::ReadWholeFileByName(n, 1024, &block, &size, &when);
        const DWORD e = GetLastError();
        GlobalFree(block);
        return ok ? DWORD(ERROR_SUCCESS) : e;
      },
      [&](const char16_t* n) { return SetFileSecurityW(n, DACL_SECURITY_INFORMATION, &sd) ? DWORD(ERROR_SUCCESS) : GetLastError(); },
      [](const char16_t* n) {
        WCHAR v[8];
        SetLastError(ERROR_SUCCESS);
        GetPrivateProfileStringW(u"S", u"K", u"", v, 8, n);
        const DWORD e = GetLastError();
        return e == ERROR_SUCCESS && std::u16string(v) != u"7" ? DWORD(ERROR_GEN_FAILURE) : e;
      },
  };
  const char* const callNames[] = {"open to read", "open to write", "attributes", "whole read", "security", "profile read"};
  const struct {
    const char16_t* name;
    DWORD err[6];  // as the calls above
  } cases[] = {
      {u"C:\\Windows\\Temp\\Mixed.Ini", {0, 183, 0, 0, 0, 0}},
      {u"c:\\WINDOWS\\temp\\MIXED.INI", {0, 183, 0, 0, 0, 0}},
      {u"C:\\Windows\\Temp\\mixed.ini", {0, 183, 0, 0, 0, 0}},
      {u"C:\\Windows\\Temp\\none.ini", {2, 0, 2, 2, 2, 2}},
      {u"C:\\windows\\TEMP\\none.ini", {2, 0, 2, 2, 2, 2}},
      {u"C:\\Windows\\NoSuchDir\\none.ini", {3, 3, 3, 3, 3, 3}},
      // Below a file: a call that would reach or make the name meets the file in a folder's place, and
      // names it.
      {u"C:\\Windows\\Temp\\Mixed.Ini\\x", {267, 267, 267, 267, 267, 267}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      SCOPED_TRACE(testing::Message() << kvp::ToUtf8(c.name) << " " << callNames[i]);
      EXPECT_EQ(calls[i](c.name), c.err[i]);
    }
  }
  // No second file was made under another spelling.
  EXPECT_EQ(CountFiles(root.path() + "/c/Windows/Temp"), 1u);
}

// A link that leads to nothing in the place of a file is never written through, by any writer of the
// platform: the write would make a file wherever the link points, outside the machine root as well. Each
// writer refuses with a denial that names the link and where it points, and leaves the link as it is. A
// link to a file is followed, and a copy onto it replaces its file, the link staying a link.
TEST(File, NoWriteGoesThroughALinkToNothing) {
  kvtest::TempRoot root;
  std::string awayTemplate = (std::filesystem::temp_directory_path() / "kvaway-XXXXXX").string();
  ASSERT_NE(mkdtemp(awayTemplate.data()), nullptr);
  const std::string away = awayTemplate, folder = root.path() + "/c/Windows/Temp/";
  const std::string link = folder + "gone.ini", target = away + "/gone.ini";
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\plain.ini", "[S]\r\nK=1\r\n"));
  auto create = [](DWORD disposition) {
    return [disposition] {
      HANDLE h = Open(u"C:\\Windows\\Temp\\gone.ini", GENERIC_WRITE, disposition);
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    };
  };
  const struct {
    const char* writer;
    std::function<bool()> write;
  } rows[] = {
      {"a handle that creates always", create(CREATE_ALWAYS)},
      {"a handle that opens always", create(OPEN_ALWAYS)},
      {"a handle that creates a new file", create(CREATE_NEW)},
      {"the profile writer", [] { return bool(WritePrivateProfileStringW(u"S", u"K", u"2", u"C:\\Windows\\Temp\\gone.ini")); }},
      {"a copy", [] { return bool(CopyFileW(u"C:\\Windows\\Temp\\plain.ini", u"C:\\Windows\\Temp\\gone.ini", FALSE)); }},
      // A link to nothing is no folder there already: a caller told so would write into a folder that is not.
      {"a folder made in its place", [] { return bool(CreateDirectoryW(u"C:\\Windows\\Temp\\gone.ini", nullptr)); }},
      // The writers that put a whole new file in place (a settings file, a preset) rename it over the name.
      {"a rename over the name",
       [] {
         return CopyFileW(u"C:\\Windows\\Temp\\plain.ini", u"C:\\Windows\\Temp\\fresh.ini", FALSE) &&
                MoveFileExW(u"C:\\Windows\\Temp\\fresh.ini", u"C:\\Windows\\Temp\\gone.ini",
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.writer);
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    SetLastError(12345);
    EXPECT_FALSE(r.write());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(kvp::ErrorCauseText(GetLastError()),
              "the link " + link + " points to " + target + ", which is not there; remove the link or put its file back");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << "made through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << "the link was replaced";
  }
  // A link to a file: the copy replaces the file it points to, and the link stays.
  std::ofstream(target, std::ios::binary) << "old";
  EXPECT_TRUE(CopyFileW(u"C:\\Windows\\Temp\\plain.ini", u"C:\\Windows\\Temp\\gone.ini", FALSE)) << GetLastError();
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << "the link was replaced";
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\gone.ini"), "[S]\r\nK=1\r\n");
  // So does a rename over it: the new file takes the place of the one the link points to.
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\fresh.ini", "[S]\r\nK=3\r\n"));
  EXPECT_TRUE(MoveFileExW(u"C:\\Windows\\Temp\\fresh.ini", u"C:\\Windows\\Temp\\gone.ini",
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      << GetLastError();
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << "the link was replaced";
  EXPECT_EQ(Read(u"C:\\Windows\\Temp\\gone.ini"), "[S]\r\nK=3\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "fresh.ini"));
  std::filesystem::remove_all(away);
}

// A link that leads into a loop of links (to itself, or one of two that lead to each other), in a file's
// place or a folder's on the way: every call by the name answers that the name cannot be resolved, never a
// failed device nor a denial, and the words name the link, on the command line and in a dialog alike. A
// writer makes nothing, and a new folder is not answered as one there already.
TEST(File, ALinkIntoALoopIsNamedByEveryCall) {
  kvtest::TempRoot root;
  const std::string folder = root.path() + "/c/Windows/Temp/";
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\plain.ini", "[S]\r\nK=1\r\n"));
  ASSERT_EQ(symlink("self.ini", (folder + "self.ini").c_str()), 0);
  ASSERT_EQ(symlink("b.ini", (folder + "a.ini").c_str()), 0);
  ASSERT_EQ(symlink("a.ini", (folder + "b.ini").c_str()), 0);
  ASSERT_EQ(symlink("round", (folder + "round").c_str()), 0);
  const size_t entries = CountFiles(folder);
  auto open = [](DWORD access, DWORD disposition) {
    return [access, disposition](const char16_t* n) {
      HANDLE h = Open(n, access, disposition);
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    };
  };
  const struct {
    const char* call;
    std::function<bool(const char16_t*)> run;
  } calls[] = {
      {"an open to read", open(GENERIC_READ, OPEN_EXISTING)},
      {"an open that creates", open(GENERIC_WRITE, CREATE_ALWAYS)},
      {"an open that may create", open(GENERIC_WRITE, OPEN_ALWAYS)},
      {"the attributes", [](const char16_t* n) { return GetFileAttributesW(n) != INVALID_FILE_ATTRIBUTES; }},
      {"a whole read",
       [](const char16_t* n) {
         BYTE* block = nullptr;
         DWORD size = 0;
         FILETIME when{};
         const BOOL ok = kvp::ReadWholeFileByName(n, 1024, &block, &size, &when);
         GlobalFree(block);
         return ok != FALSE;
       }},
      {"the profile writer", [](const char16_t* n) { return WritePrivateProfileStringW(u"S", u"K", u"2", n) != FALSE; }},
      {"a copy onto it", [](const char16_t* n) { return CopyFileW(u"C:\\Windows\\Temp\\plain.ini", n, FALSE) != FALSE; }},
      {"a folder made there", [](const char16_t* n) { return CreateDirectoryW(n, nullptr) != FALSE; }},
  };
  const struct {
    const char16_t* name;
    std::string link;  // the link the words name
  } names[] = {
      {u"C:\\Windows\\Temp\\self.ini", folder + "self.ini"},
      {u"C:\\Windows\\Temp\\a.ini", folder + "a.ini"},
      {u"C:\\Windows\\Temp\\round\\x.ini", folder + "round"},
  };
  for (const auto& n : names) {
    for (const auto& c : calls) {
      SCOPED_TRACE(kvp::ToUtf8(n.name) + ": " + c.call);
      SetLastError(12345);
      EXPECT_FALSE(c.run(n.name));
      ASSERT_EQ(GetLastError(), DWORD(ERROR_CANT_RESOLVE_FILENAME));
      const std::string words =
          "the link " + n.link + " leads into a loop of links, which reaches no file; remove the link or point it at its file";
      EXPECT_EQ(kvp::ErrorCauseText(GetLastError()), words);
      WCHAR text[512];
      ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, 512, nullptr), 0u);
      EXPECT_EQ(kvp::ToUtf8(text), "The name of the file cannot be resolved by the system.\r\n");
    }
  }
  // Nothing was made, and the links are as they were.
  EXPECT_EQ(std::filesystem::read_symlink(folder + "self.ini"), "self.ini");
  EXPECT_EQ(std::filesystem::read_symlink(folder + "a.ini"), "b.ini");
  EXPECT_EQ(std::filesystem::read_symlink(folder + "round"), "round");
  EXPECT_EQ(CountFiles(folder), entries);
}

// The kernel's own links to an open pipe (/proc/self/fd/N, and /dev/fd/N or /dev/stdout leading there)
// read as "pipe:[N]", which is no path: the name still opens, so it is no link to nothing, and a write of
// it goes into the pipe as a write of a named pipe does.
TEST(File, AKernelLinkToAPipeIsWrittenIntoAsANamedPipeIs) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  for (const std::string& name : {"/proc/self/fd/" + std::to_string(fds[1]), "/dev/fd/" + std::to_string(fds[1])}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kvp::LinkToNothingTarget(name), "");
    std::string target;
    ASSERT_EQ(kvp::WriteTargetOf(name, &target), DWORD(ERROR_SUCCESS)) << kvp::ErrorCauseText(ERROR_ACCESS_DENIED);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0) << target;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << target;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << target;
    EXPECT_EQ(::write(fd, "job", 3), 3);
    ::close(fd);
    char got[8] = {};
    EXPECT_EQ(::read(fds[0], got, sizeof got), 3);
    EXPECT_EQ(std::string(got), "job");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// A pipe, a device or a link that leads to nothing in the place of a file: every reader of the platform (a
// handle opened to read, the whole-file read by name, the profile read, the host-file read of an installer)
// answers at once, never waiting for a pipe's writer nor reading a device without end, and names what
// stands there by its kind. An alarm turns a reader that waits into a failure of the test.
TEST(File, APipeOrADeviceInAFilesPlaceIsNeverRead) {
  kvtest::TempRoot root;
  alarm(60);
  const std::string folder = root.path() + "/c/Windows/Temp/";
  ASSERT_EQ(mkfifo((folder + "pipe.ini").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder + "zero.ini").c_str()), 0);
  ASSERT_EQ(symlink((folder + "nowhere").c_str(), (folder + "gone.ini").c_str()), 0);
  const struct {
    const char16_t* name;
    std::string host;
    DWORD err;
    const char* words;  // ErrorCauseText of the error, and ReadHostFile's words
    const char* hostWords;
  } rows[] = {
      {u"C:\\Windows\\Temp\\pipe.ini", folder + "pipe.ini", ERROR_ACCESS_DENIED, "the pipe ",
       "it is a pipe, and a file is needed"},
      {u"C:\\Windows\\Temp\\zero.ini", folder + "zero.ini", ERROR_ACCESS_DENIED, "the device ",
       "it is a device, and a file is needed"},
      {u"C:\\Windows\\Temp\\gone.ini", folder + "gone.ini", ERROR_FILE_NOT_FOUND, "",
       "it is a link to "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.host);
    for (const DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS)}) {
      SetLastError(12345);
      HANDLE h = CreateFileW(r.name, GENERIC_READ, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      if (r.err == ERROR_ACCESS_DENIED || disposition == OPEN_EXISTING) {
        EXPECT_EQ(GetLastError(), r.err) << "disposition " << disposition;
      }
      if (r.err == ERROR_ACCESS_DENIED) {
        EXPECT_EQ(kvp::ErrorCauseText(GetLastError()),
                  std::string(r.words) + r.host + " is where a file is needed; move it out of its way");
      }
    }
    BYTE* block = nullptr;
    DWORD size = 0;
    FILETIME written{};
    SetLastError(12345);
    EXPECT_FALSE(kvp::ReadWholeFileByName(r.name, 1024, &block, &size, &written));
    EXPECT_EQ(GetLastError(), r.err);
    EXPECT_EQ(block, nullptr);
    // The profile read takes the default, and says why it found no value.
    WCHAR value[16] = {};
    SetLastError(12345);
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"dflt", value, 16, r.name), 4u);
    EXPECT_EQ(std::u16string(value), u"dflt");
    EXPECT_EQ(GetLastError(), r.err);
    std::string bytes, why;
    EXPECT_EQ(kvp::ReadHostFile(r.host, 1024, &bytes, &why), r.err);
    EXPECT_EQ(why.rfind(r.hostWords, 0), 0u) << why;
    EXPECT_EQ(bytes, "");
  }
  // A regular file is read as before; one past the bound, or grown past it, is refused in words.
  ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\plain.ini", "[S]\r\nK=7\r\n"));
  std::string bytes, why;
  EXPECT_EQ(kvp::ReadHostFile(folder + "plain.ini", 1024, &bytes, &why), DWORD(ERROR_SUCCESS)) << why;
  EXPECT_EQ(bytes, "[S]\r\nK=7\r\n");
  EXPECT_EQ(kvp::ReadHostFile(folder + "plain.ini", 4, &bytes, &why), DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(bytes, "");
  EXPECT_NE(why.find("more than 4 bytes"), std::string::npos) << why;
  // A handle that only asks what the entry is may still be had.
  HANDLE h = CreateFileW(u"C:\\Windows\\Temp\\pipe.ini", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  alarm(0);
}

// A move over a file its writer read: made while the file holds what was read; refused as another
// program's change (the copy left for the writer to make again) when it holds other bytes or is gone; and
// refused with its own cause, no change, when what stands there cannot be read as a file.
TEST(File, AMoveOverAFileItsWriterReadGoesOnOnlyOverThoseBytes) {
  kvtest::TempRoot root;
  const std::string dir = root.path() + "/c/Windows/Temp/";
  const kvp::Digest128 read = kvp::Hash128("old", 3);
  const struct {
    const char* what;
    std::function<void()> other;  // what another program left at the target
    DWORD cause;                  // ERROR_SUCCESS: moved
    bool changed;
  } rows[] = {
      {"the bytes read", [] {}, ERROR_SUCCESS, false},
      {"other bytes", [&] { std::ofstream(dir + "to.txt", std::ios::trunc) << "new"; }, ERROR_SHARING_VIOLATION, true},
      {"nothing", [&] { std::filesystem::remove(dir + "to.txt"); }, ERROR_SHARING_VIOLATION, true},
      {"a pipe", [&] {
         std::filesystem::remove(dir + "to.txt");
         ASSERT_EQ(mkfifo((dir + "to.txt").c_str(), 0600), 0);
       }, ERROR_ACCESS_DENIED, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove(dir + "to.txt");
    ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\to.txt", "old"));
    ASSERT_TRUE(Write(u"C:\\Windows\\Temp\\from.txt", "copy"));
    r.other();
    bool changed = false;
    const BOOL moved = kvp::MoveFileOverUnchanged(u"C:\\Windows\\Temp\\from.txt", u"C:\\Windows\\Temp\\to.txt", true,
                                                  read, &changed);
    EXPECT_EQ(moved ? DWORD(ERROR_SUCCESS) : GetLastError(), r.cause);
    EXPECT_EQ(changed, r.changed);
    EXPECT_EQ(std::filesystem::exists(dir + "from.txt"), !moved);
    if (moved) {
      EXPECT_EQ(Read(u"C:\\Windows\\Temp\\to.txt"), "copy");
    }
  }
}
