// Tick counts, wall clock and file-time conversions over the host clocks or the virtual clock.
#include "kvplat/time.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <mutex>

#include "kvplat/error.h"
#include "kvplat/sysinfo.h"

namespace {

constexpr int64_t kEpochDiff100ns = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns
constexpr int64_t kDay100ns = 864000000000LL;

std::mutex g_mu;
bool g_virtual = false;
ULONGLONG g_vTick = 0;    // virtual tick count in ms
int64_t g_vWallNs = 0;    // virtual wall clock, Unix ns

ULONGLONG HostTickMs() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ULONGLONG(ts.tv_sec) * 1000 + ULONGLONG(ts.tv_nsec) / 1000000;
}
int64_t HostWallNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The profile's clock offset: signed milliseconds, 64 bits wide so a machine can be put just before the
// 32-bit tick wrap (about 49.7 days); anything unreadable counts as 0.
int64_t OffsetMs() { return int64_t(kvp::ProfileGetWhole("ClockOffsetMs", 0)); }

// The wall clock the machine runs on when no test has set the virtual clock: the host's, or the fixed
// time of $KV_CLOCK. A value the clock cannot take leaves the host's clock, said once on standard error
// (the host programs refuse it before they start; this says it for any other program).
int64_t BaseWallNs() {
  const char* text = std::getenv("KV_CLOCK");
  if (!text || !*text) return HostWallNs();
  int64_t ns = 0;
  std::string error;
  if (kvp::ParseFixedClock(text, &ns, &error)) return ns;
  static std::once_flag said;
  std::call_once(said, [&error] { std::fprintf(stderr, "%s; the host's clock is used\n", error.c_str()); });
  return HostWallNs();
}

int64_t WallNs() {
  int64_t base;
  {
    std::lock_guard<std::mutex> g(g_mu);
    base = g_virtual ? g_vWallNs : BaseWallNs();
  }
  // An offset too large for the clock's range (a damaged or hostile profile) counts as unreadable.
  int64_t offNs, ns;
  if (__builtin_mul_overflow(OffsetMs(), int64_t(1000000), &offNs) || __builtin_add_overflow(base, offNs, &ns))
    return base;
  return ns;
}

void MakeVirtualLocked() {
  if (g_virtual) return;
  g_vTick = HostTickMs();
  g_vWallNs = BaseWallNs();
  g_virtual = true;
}

// Days from 1601-01-01 to y-m-d (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468 + 134774;  // 134774 days from 1601-01-01 to 1970-01-01
}
void CivilFromDays(int64_t z, int* y, unsigned* m, unsigned* d) {
  z -= 134774;
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int(yy + (*m <= 2));
}

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned DaysIn(int y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : days[m - 1];
}

void SplitFileTime(ULONGLONG ft, LPSYSTEMTIME st) {
  int64_t days = int64_t(ft / kDay100ns);
  ULONGLONG rest = ft % kDay100ns;
  int y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  st->wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  ULONGLONG ms = rest / 10000;
  st->wHour = WORD(ms / 3600000);
  st->wMinute = WORD(ms / 60000 % 60);
  st->wSecond = WORD(ms / 1000 % 60);
  st->wMilliseconds = WORD(ms % 1000);
}

}  // namespace

namespace kvp {
ULONGLONG FileTimeFromUnixNs(int64_t ns) {
  int64_t v = ns / 100 + kEpochDiff100ns;
  return v < 0 ? 0 : ULONGLONG(v);
}
int64_t UnixNsFromFileTime(ULONGLONG ft) { return (int64_t(ft) - kEpochDiff100ns) * 100; }

bool ParseFixedClock(std::string_view text, int64_t* unixNs, std::string* error) {
  // The value is quoted cut to a screen line's worth: it comes from anyone's environment.
  auto refuse = [&](const char* why) {
    std::string shown(text.substr(0, 40));
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    if (text.size() > 40) shown += "...";
    if (error)
      *error = "KV_CLOCK=\"" + shown + "\": " + why +
               "; a fixed clock is written YYYY-MM-DDThh:mm:ss (UTC), from 1970-01-01T00:00:00 to 2261-12-31T23:59:59";
    return false;
  };
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != sizeof kShape - 1) return refuse("not a time of that form");
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return refuse("not a time of that form");
  }
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int year = number(0, 4);
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(number(5, 2));
  st.wDay = WORD(number(8, 2));
  st.wHour = WORD(number(11, 2));
  st.wMinute = WORD(number(14, 2));
  st.wSecond = WORD(number(17, 2));
  // The clock counts nanoseconds from 1970 in 64 bits, which end in April 2262.
  if (year < 1970 || year > 2261) return refuse("beyond the clock's range");
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return refuse("no such day or time");
  if (unixNs) *unixNs = UnixNsFromFileTime(FileTimeValue(ft));
  return true;
}

std::string FixedClockError() {
  const char* text = std::getenv("KV_CLOCK");
  std::string error;
  if (text && *text) ParseFixedClock(text, nullptr, &error);
  return error;
}
}  // namespace kvp

KVAPI ULONGLONG GetTickCount64(void) {
  ULONGLONG base;
  {
    std::lock_guard<std::mutex> g(g_mu);
    base = g_virtual ? g_vTick : HostTickMs();
  }
  int64_t off = OffsetMs();
  if (off < 0 && ULONGLONG(0) - ULONGLONG(off) > base) return 0;  // a clock moved back never runs below the start
  return base + ULONGLONG(off);
}
KVAPI DWORD GetTickCount(void) { return DWORD(GetTickCount64()); }

KVAPI void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) *ft = kvp::MakeFileTime(kvp::FileTimeFromUnixNs(WallNs()));
}

KVAPI void GetSystemTime(LPSYSTEMTIME st) {
  if (st) SplitFileTime(kvp::FileTimeFromUnixNs(WallNs()), st);
}

KVAPI void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  int64_t ns = WallNs();
  time_t secs = time_t(ns / 1000000000);
  tm local{};
  localtime_r(&secs, &local);
  SplitFileTime(kvp::FileTimeFromUnixNs(ns + int64_t(local.tm_gmtoff) * 1000000000), st);
}

KVAPI BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SplitFileTime(kvp::FileTimeValue(*ft), st);
  return TRUE;
}

KVAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysIn(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  ULONGLONG v = ULONGLONG(days) * kDay100ns +
                (ULONGLONG(st->wHour) * 3600000 + st->wMinute * 60000u + st->wSecond * 1000u + st->wMilliseconds) * 10000;
  *ft = kvp::MakeFileTime(v);
  return TRUE;
}

KVAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  if (!a || !b) return 0;
  ULONGLONG x = kvp::FileTimeValue(*a), y = kvp::FileTimeValue(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

KVAPI void Sleep(DWORD ms) {
  bool advanced = false;
  {
    std::lock_guard<std::mutex> g(g_mu);
    if (g_virtual && ms != INFINITE) {
      g_vTick += ms;
      g_vWallNs += int64_t(ms) * 1000000;
      advanced = true;
    }
  }
  if (advanced) {
    sched_yield();  // let the threads the caller waits for run, as a real sleep would
    return;
  }
  if (ms == INFINITE) {
    for (;;) {
      timespec ts{3600, 0};
      nanosleep(&ts, nullptr);
    }
  }
  timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

namespace kvp::test {
void SetTickCount(ULONGLONG ms) {
  std::lock_guard<std::mutex> g(g_mu);
  MakeVirtualLocked();
  g_vTick = ms;
}
void SetSystemTime(const SYSTEMTIME& utc) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&utc, &ft)) return;
  std::lock_guard<std::mutex> g(g_mu);
  MakeVirtualLocked();
  g_vWallNs = kvp::UnixNsFromFileTime(kvp::FileTimeValue(ft));
}
void AdvanceClock(ULONGLONG ms) {
  std::lock_guard<std::mutex> g(g_mu);
  MakeVirtualLocked();
  g_vTick += ms;
  g_vWallNs += int64_t(ms) * 1000000;
}
void UseRealClock() {
  std::lock_guard<std::mutex> g(g_mu);
  g_virtual = false;
}
bool IsVirtualClock() {
  std::lock_guard<std::mutex> g(g_mu);
  return g_virtual;
}
}  // namespace kvp::test
