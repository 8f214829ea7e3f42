// Clocks, the virtual clock and file-time conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/sysinfo.h"
#include "kvplat/time.h"
#include "kvtest/temp_root.h"

namespace {
struct VirtualClock {
  ~VirtualClock() { kvp::test::UseRealClock(); }
};
}  // namespace

TEST(Time, TickCountWrapsAt32Bits) {
  kvtest::TempRoot root;
  VirtualClock vc;
  kvp::test::SetTickCount(0xFFFFFFFFull - 5);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFAu);
  DWORD before = GetTickCount();
  kvp::test::AdvanceClock(10);
  EXPECT_EQ(GetTickCount(), 4u);
  EXPECT_EQ(GetTickCount64(), 0x100000004ull);
  EXPECT_EQ(DWORD(GetTickCount() - before), 10u);  // unsigned difference survives the wrap
  Sleep(250);                                      // the virtual clock moves instead of waiting
  EXPECT_EQ(GetTickCount(), 254u);
  kvp::ProfileSet("ClockOffsetMs", "-1000");
  EXPECT_EQ(GetTickCount64(), 0x100000004ull + 250 - 1000);
  // An offset puts a whole machine just before the wrap, whatever its own uptime.
  kvp::test::SetTickCount(1000);
  kvp::ProfileSet("ClockOffsetMs", "4294966000");
  EXPECT_EQ(GetTickCount(), 4294967000u);
  kvp::test::AdvanceClock(1000);
  EXPECT_EQ(GetTickCount(), 704u);
  kvp::ProfileSet("ClockOffsetMs", "-5000");
  EXPECT_EQ(GetTickCount64(), 0u);
}

TEST(Time, VirtualWallClockAndOffset) {
  kvtest::TempRoot root;
  VirtualClock vc;
  SYSTEMTIME set{2024, 2, 0, 29, 23, 59, 59, 500};
  kvp::test::SetSystemTime(set);
  kvp::test::AdvanceClock(600);
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2024);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDay, 1);
  EXPECT_EQ(now.wHour, 0);
  EXPECT_EQ(now.wMilliseconds, 100);
  EXPECT_EQ(now.wDayOfWeek, 5);  // a Friday
  kvp::ProfileSet("ClockOffsetMs", "3600000");
  GetSystemTime(&now);
  EXPECT_EQ(now.wHour, 1);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wHour, 1);
  GetLocalTime(&now);  // the host's zone: only sane fields can be checked
  EXPECT_GE(now.wYear, 2024);
  EXPECT_LE(now.wHour, 23);

  // An offset beyond the clock's range, as a damaged profile may hold, counts as unreadable: no offset.
  for (const char* off : {"9223372036854775807", "-9223372036854775808", "99999999999999999999"}) {
    SCOPED_TRACE(off);
    kvp::ProfileSet("ClockOffsetMs", off);
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wHour, 0);
    GetTickCount64();
  }
}

TEST(Time, FileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ft;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
      {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(kvp::FileTimeValue(ft), c.ft);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(0, memcmp(&back, &c.st, sizeof back));
  }
  SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
      {2024, 1, 0, 1, 24, 0, 0, 0},  {2024, 1, 0, 1, 0, 60, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const auto& b : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&b, &ft));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  FILETIME huge{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  FILETIME a{5, 1}, b{4, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

// $KV_CLOCK fixes the wall clock of every time function (and the virtual clock starts from it); a value
// the clock cannot take is told in words and leaves the host's clock.
TEST(Time, FixedClockFromTheEnvironment) {
  kvtest::TempRoot root;
  struct Unset {
    ~Unset() { unsetenv("KV_CLOCK"); }
  } unset;
  struct Case {
    const char* text;
    const char* fault;  // nullptr: taken
  } cases[] = {
      {"2026-03-04T05:06:07", nullptr},
      {"1970-01-01T00:00:00", nullptr},
      {"2261-12-31T23:59:59", nullptr},
      {"2024-02-29T12:00:00", nullptr},
      {"2023-02-29T12:00:00", "no such day or time"},
      {"2026-13-01T00:00:00", "no such day or time"},
      {"2026-01-01T24:00:00", "no such day or time"},
      {"2026-01-01T00:00:60", "no such day or time"},
      {"1969-12-31T23:59:59", "beyond the clock's range"},
      {"2262-01-01T00:00:00", "beyond the clock's range"},
      {"2026-01-01 00:00:00", "not a time of that form"},
      {"2026-01-01T00:00:00Z", "not a time of that form"},
      {"2026-1-01T00:00:00", "not a time of that form"},
      {"-026-01-01T00:00:00", "not a time of that form"},
      {"tomorrow\n\x01", "not a time of that form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t ns = 0;
    std::string error;
    EXPECT_EQ(kvp::ParseFixedClock(c.text, &ns, &error), c.fault == nullptr);
    setenv("KV_CLOCK", c.text, 1);
    EXPECT_EQ(kvp::FixedClockError(), error);
    if (c.fault) {
      EXPECT_NE(error.find(c.fault), std::string::npos) << error;
      EXPECT_NE(error.find("YYYY-MM-DDThh:mm:ss"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "the value is shown, not its control characters";
    }
  }
  // A long value is shown by its start.
  std::string error;
  EXPECT_FALSE(kvp::ParseFixedClock(std::string(5000, '7'), nullptr, &error));
  EXPECT_LT(error.size(), 300u);

  // Taken: every wall-clock function answers the time, which stands still.
  setenv("KV_CLOCK", "2026-03-04T05:06:07", 1);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ((std::vector<int>{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds}),
            (std::vector<int>{2026, 3, 4, 5, 6, 7, 0}));
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wSecond, 7);
  EXPECT_EQ(back.wDayOfWeek, 3);  // a Wednesday
  Sleep(1100);                    // the host's clock would pass a second
  GetSystemTime(&now);
  EXPECT_EQ(now.wSecond, 7);
  // The virtual clock a script advances starts from it.
  {
    VirtualClock vc;
    kvp::test::AdvanceClock(2000);
    GetSystemTime(&now);
    EXPECT_EQ(now.wSecond, 9);
  }
  // Not taken: the host's clock, never a crash.
  setenv("KV_CLOCK", "1900-01-01T00:00:00", 1);
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
}
