// Heap, last error, text and path mapping.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/temp_root.h"
#include "kvtest/text_scan.h"

TEST(Heap, ZeroInitFixedAndMoveable) {
  auto* p = static_cast<unsigned char*>(GlobalAlloc(GPTR, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalSize(p), 64u);
  EXPECT_EQ(GlobalFree(p), nullptr);

  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  auto* q = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(static_cast<void*>(q), h);
  q[15] = 7;
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_EQ(GlobalHandle(q), h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Heap, BadAndDoubleFreeRefused) {
  void* p = GlobalAlloc(GMEM_FIXED, 8);
  ASSERT_EQ(GlobalFree(p), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(p), p);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  int local = 0;
  EXPECT_EQ(LocalFree(&local), static_cast<HLOCAL>(&local));
  EXPECT_EQ(GlobalSize(&local), 0u);
}

TEST(Heap, FailNthAllocationAndHugeSizes) {
  kvp::test::FailAllocAt(2);
  void* a = GlobalAlloc(GPTR, 4);
  void* b = GlobalAlloc(GPTR, 4);
  void* c = GlobalAlloc(GPTR, 4);
  kvp::test::FailAllocAt(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_NE(c, nullptr);
  GlobalFree(a);
  GlobalFree(c);
  EXPECT_EQ(GlobalAlloc(GPTR, ~SIZE_T(0)), nullptr);
}

// Many live blocks, freed, moved and made again in turn: every live one keeps its size and flavour, and
// every freed one is refused, however the record of blocks has grown and reused its room.
TEST(Heap, RecordsHoldThroughGrowthFreesAndMoves) {
  std::vector<HGLOBAL> live, freed;
  for (int round = 0; round < 3; ++round) {
    for (SIZE_T i = 0; i < 3000; ++i)
      live.push_back(GlobalAlloc(i % 3 == 0 ? GHND : GPTR, 8 + i % 40));
    for (size_t i = 0; i < live.size(); i += 2) {
      ASSERT_EQ(GlobalFree(live[i]), nullptr);
      freed.push_back(live[i]);
      live[i] = nullptr;
    }
    std::erase(live, nullptr);
    for (size_t i = 0; i < live.size(); i += 5) {
      HGLOBAL moved = GlobalReAlloc(live[i], 4096, GMEM_MOVEABLE);
      ASSERT_NE(moved, nullptr);
      live[i] = moved;
      EXPECT_EQ(GlobalSize(moved), 4096u);
    }
  }
  for (HGLOBAL h : live) {
    EXPECT_GT(GlobalSize(h), 0u);
    ASSERT_EQ(GlobalFree(h), nullptr);
    freed.push_back(h);
  }
  // None of the test's blocks is live now: every handle it had is refused.
  size_t refused = 0;
  for (HGLOBAL h : freed) refused += GlobalSize(h) == 0;
  EXPECT_EQ(refused, freed.size());
}

TEST(Text, Utf8RoundTripAndCaseFold) {
  std::u16string s = u"Drucker \u00e4\u00f6 \U0001F5A8";
  EXPECT_EQ(kvp::FromUtf8(kvp::ToUtf8(s)), s);
  EXPECT_TRUE(kvp::WEqualI(u"KvDrvSet.INI", u"kvdrvset.ini"));
  EXPECT_TRUE(kvp::WEqualI(u"\u00c4", u"\u00e4"));
  WCHAR buf[4];
  EXPECT_EQ(kvp::WCopy(buf, 4, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(PathMapping, CaseInsensitiveAndBounded) {
  kvtest::TempRoot root;
  std::filesystem::create_directories(root.path() + "/c/Windows/Temp");
  std::string out;
  ASSERT_EQ(kvp::MapPath(u"c:\\WINDOWS\\temp\\A.TXT", out), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(out, root.path() + "/c/Windows/Temp/A.TXT");
  ASSERT_EQ(kvp::MapPath(u"C:/Windows/./Temp/../Temp/x", out), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(out, root.path() + "/c/Windows/Temp/x");
  // Names found as the disk spells them, whichever level differs in case, a missing name kept as
  // given, dots and blanks dropped from a name's end, names beyond ASCII as their UTF-8.
  std::ofstream(root.path() + "/c/Windows/Temp/Data.ini") << "x";
  std::ofstream(root.path() + "/c/Windows/Temp/CAF\xC3\x89.txt") << "x";
  const struct {
    const char16_t* path;
    const char* host;
  } found[] = {
      {u"C:\\Windows\\Temp\\DATA.INI", "/c/Windows/Temp/Data.ini"},
      {u"C:\\windows\\TEMP\\data.ini", "/c/Windows/Temp/Data.ini"},
      {u"C:\\Windows\\Temp\\none.ini", "/c/Windows/Temp/none.ini"},
      {u"c:\\WINDOWS\\Nope\\x.ini", "/c/Windows/Nope/x.ini"},
      {u"C:\\Windows\\Temp\\Data.ini. .", "/c/Windows/Temp/Data.ini"},
      {u"C:\\Windows\\temp\\caf\u00e9.TXT", "/c/Windows/Temp/CAF\xC3\x89.txt"},
      {u"C:\\Windows\\Temp\\caf\u00e9.new", "/c/Windows/Temp/caf\xC3\xA9.new"},
  };
  for (const auto& f : found) {
    SCOPED_TRACE(kvp::ToUtf8(f.path));
    ASSERT_EQ(kvp::MapPath(f.path, out), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(out, root.path() + f.host);
  }

  struct Bad {
    const char16_t* path;
    DWORD err;
  } bad[] = {
      {u"", ERROR_PATH_NOT_FOUND},
      {u"relative\\x", ERROR_INVALID_NAME},
      {u"C:\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {u"C:\\Windows\\..\\..\\x", ERROR_ACCESS_DENIED},
      {u"Q:\\x", ERROR_PATH_NOT_FOUND},
      {u"C:\\a<b", ERROR_INVALID_NAME},
      {u"C:x", ERROR_INVALID_NAME},
      {u"\\\\server\\..\\x", ERROR_ACCESS_DENIED},
  };
  for (auto& b : bad) {
    SCOPED_TRACE(kvp::ToUtf8(b.path));
    EXPECT_EQ(kvp::MapPath(b.path, out), b.err);
  }
  std::u16string huge = u"C:\\" + std::u16string(40000, u'a');
  EXPECT_EQ(kvp::MapPath(huge, out), (DWORD)ERROR_FILENAME_EXCED_RANGE);
}

// A name spelt otherwise than on the disk follows what the folder holds now, even when the folder's times
// say nothing changed (whole-second times, the folder's write time put back after each change made by
// another program): a name added is found, one renamed is found by its new spelling, one removed is not.
TEST(PathMapping, ANameSpeltOtherwiseFollowsAChangeThatKeepsTheFoldersTimes) {
  kvtest::TempRoot root;
  const std::string folder = root.path() + "/c/Windows/Temp";
  std::filesystem::create_directories(folder);
  kvp::test::CoarseFileTimes(true);
  timespec back[2];
  clock_gettime(CLOCK_REALTIME, &back[0]);
  back[0].tv_sec -= 10;
  back[1] = back[0];
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), back, 0), 0);
  const struct {
    const char* what;
    void (*change)(const std::string& folder);
    const char* host;
  } steps[] = {
      {"before", [](const std::string&) {}, "/c/Windows/Temp/SETTINGS.INI"},
      {"added", [](const std::string& f) { std::ofstream(f + "/Settings.ini") << "x"; }, "/c/Windows/Temp/Settings.ini"},
      {"renamed",
       [](const std::string& f) { std::filesystem::rename(f + "/Settings.ini", f + "/settings.INI"); },
       "/c/Windows/Temp/settings.INI"},
      {"removed", [](const std::string& f) { std::filesystem::remove(f + "/settings.INI"); },
       "/c/Windows/Temp/SETTINGS.INI"},
  };
  std::string out;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(folder);
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), back, 0), 0);
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\Temp\\SETTINGS.INI", out), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(out, root.path() + step.host);
  }
  kvp::test::CoarseFileTimes(false);
}

// Within a read scope a folder is listed once while the call creates, removes or renames nothing in it: a
// name another program adds meanwhile is found once the call changes something in that folder (or by the
// next scope), and every change the call makes there shows at once.
TEST(PathMapping, AReadScopeListsAFolderAgainAfterTheCallChangesIt) {
  kvtest::TempRoot root;
  // Without a watch every read is compared at once: the scope takes nothing to hold.
  if (!kvp::test::ChangeWatchHeld()) GTEST_SKIP() << "no change watch could be had here (the kernel's limit of instances reached)";
  const std::string folder = root.path() + "/c/Windows/Temp";
  std::filesystem::create_directories(folder);
  const struct {
    const char* what;
    bool (*change)(const std::string& folder);
    const char* host;
  } steps[] = {
      {"added by another program",
       [](const std::string& f) { return bool(std::ofstream(f + "/Settings.ini") << "x"); },
       "/c/Windows/Temp/SETTINGS.INI"},
      {"another file made beside it",
       [](const std::string&) {
         HANDLE h = CreateFileW(u"C:\\Windows\\Temp\\other.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         return h != INVALID_HANDLE_VALUE && CloseHandle(h);
       },
       "/c/Windows/Temp/Settings.ini"},
      {"renamed",
       [](const std::string&) {
         return MoveFileExW(u"C:\\Windows\\Temp\\Settings.ini", u"C:\\Windows\\Temp\\settings.INI", 0) != FALSE;
       },
       "/c/Windows/Temp/settings.INI"},
      {"removed", [](const std::string&) { return DeleteFileW(u"C:\\Windows\\Temp\\settings.INI") != FALSE; },
       "/c/Windows/Temp/SETTINGS.INI"},
  };
  kvp::StoreReadScope scope;
  std::string out;
  ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\Temp\\SETTINGS.INI", out), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(out, root.path() + "/c/Windows/Temp/SETTINGS.INI");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.change(folder));
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\Temp\\SETTINGS.INI", out), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(out, root.path() + step.host);
  }
}

// Every error code a header of the platform defines has both texts of the one table: a dialog shows the
// system's (FormatMessageW), the command line the cause in words; a code without them would reach the
// user as a bare number, or as no message at all.
TEST(ErrorText, EveryCodeOfThePlatformHasBothTexts) {
  // A line "#define ERROR_NAME 123" (the number may end in L), and nothing else on it.
  auto define = [](const std::string& line, std::string_view* name, std::string_view* number) {
    kvtest::TextScan s(line);
    if (!s.Take("#define") || !s.Run(kvtest::IsBlank, 1)) return false;
    const size_t from = s.At();
    if (!s.Take("ERROR_") || !s.Run([](char c) { return kvtest::IsUpperOrDigit(c) || c == '_'; }, 1)) return false;
    *name = s.Since(from);
    return s.Run(kvtest::IsBlank, 1) && s.Run(kvtest::IsDigit, 1, std::string_view::npos, number) && s.Maybe("L") &&
           s.Run(kvtest::IsBlank, 0) && s.AtEnd();
  };
  size_t codes = 0;
  for (const auto& header : std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/platform/include/kvplat")) {
    std::ifstream in(header.path());
    for (std::string line; std::getline(in, line);) {
      std::string_view name, number;
      if (!define(line, &name, &number)) continue;
      SCOPED_TRACE(std::string(name) + " " + std::string(number) + " in " + header.path().filename().string());
      const DWORD code = DWORD(std::stoul(std::string(number)));
      ++codes;
      EXPECT_NE(kvp::ErrorCauseWords(code), nullptr);
      const char* system = kvp::ErrorSystemText(code);
      ASSERT_NE(system, nullptr);
      WCHAR buf[256];
      const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                                     256, nullptr);
      EXPECT_EQ(n, std::strlen(system) + 2);
    }
  }
  EXPECT_GT(codes, 0u);  // the headers were found and read
  // The causes a machine root meets are told as what they are.
  EXPECT_STREQ(kvp::ErrorSystemText(ERROR_WRITE_PROTECT), "The media is write protected.");
  EXPECT_STREQ(kvp::ErrorCauseWords(ERROR_WRITE_PROTECT), "the file system is read-only");
  EXPECT_STREQ(kvp::ErrorCauseWords(ERROR_DISK_FULL), "the disk is full");
}

// An interface in Japanese (UILanguage=0x0411, or a caller asking for the language) gets the system's texts
// in Japanese where the platform has them, and English for a code it has none of; English stays English.
TEST(ErrorText, SystemTextsInTheInterfacesLanguage) {
  kvtest::TempRoot root;
  const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  auto text = [&](DWORD code, DWORD language) {
    WCHAR buf[256] = {};
    return FormatMessageW(kFlags, nullptr, code, language, buf, 256, nullptr) ? std::u16string(buf) : u"(none)";
  };
  EXPECT_EQ(text(ERROR_ACCESS_DENIED, 0), u"Access is denied.\r\n");
  EXPECT_EQ(text(ERROR_DISK_FULL, 0x0411), u"ディスクに十分な空き領域がありません。\r\n");
  {
    std::ifstream in(root.path() + "/machine.ini");
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = ini.find("UILanguage=0x0409");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, 17, "UILanguage=0x0411");
    std::ofstream(root.path() + "/machine.ini") << ini;
  }
  kvp::test::NoteOutsideChange();
  ASSERT_EQ(GetUserDefaultUILanguage(), LANGID(0x0411));
  EXPECT_EQ(text(ERROR_ACCESS_DENIED, 0), u"アクセスが拒否されました。\r\n");
  EXPECT_EQ(text(ERROR_FILE_NOT_FOUND, 0), u"指定されたファイルが見つかりません。\r\n");
  EXPECT_EQ(text(ERROR_ACCESS_DENIED, 0x0409), u"Access is denied.\r\n");
  EXPECT_EQ(text(ERROR_BAD_EXE_FORMAT, 0), u"The file is not a valid application.\r\n");
}

TEST(ErrorText, SystemTextsAllocatedCopiedOrRefused) {
  const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  LPWSTR text = nullptr;
  DWORD n = FormatMessageW(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0x400,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"Access is denied.\r\n");
  EXPECT_EQ(n, kvp::WLen(text));
  EXPECT_EQ(LocalFree(text), nullptr);

  WCHAR buf[64];
  EXPECT_EQ(FormatMessageW(kFlags, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, 64, nullptr), 44u);
  EXPECT_EQ(std::u16string(buf), u"The system cannot find the file specified.\r\n");
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(kFlags, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, 44, nullptr), 0u);  // no room for the end
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

  // A code without text, a source other than the system, a failed block.
  text = nullptr;
  EXPECT_EQ(FormatMessageW(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 0xDEAD, 0, reinterpret_cast<LPWSTR>(&text), 0,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  kvp::test::FailAllocAt(1);
  EXPECT_EQ(FormatMessageW(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  kvp::test::FailAllocAt(0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(text, nullptr);
}
