// Fault-injection counters shared by every area of the platform.
#include "kvplat/testhooks.h"

#include "kvplat/error.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kvp::test {
namespace {
// Lets a test make the n-th allocation or write fail, end the process at a write, or run its own
// step at a named point, a given-up lock or the n-th read. The test arms a hook first; the code
// under test then calls the matching function, which counts the call and decides. The state is
// shared by the whole process, except the per-thread nesting of reads. Steps are fetched under a
// lock and run after its release, so a step may arm hooks itself without deadlock.
struct Counter {
  std::atomic<unsigned> failAt{0};
  std::atomic<unsigned> count{0};
  std::atomic<bool> onward{false};  // every attempt from the n-th on fails
  std::atomic<unsigned> crashAt{0};
  void Arm(unsigned n, bool from = false, unsigned crash = 0) {
    count = 0;
    onward = from;
    failAt = n;
    crashAt = crash;
  }
  bool Hit(bool needsRoom = true) {
    // The first attempt after arming is number 1, so a setting of 0 matches none and Arm(0) just
    // counts.
    unsigned c = ++count;
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, so files stay as a
    // crash would leave them.
    if (c == crashAt.load()) _exit(kCrashExitCode);
    unsigned f = failAt.load();
    // Armed from 3 on, attempts 3, 4 and later fail if they need room; armed at 3 alone, that one
    // fails either way.
    return f != 0 && (onward ? needsRoom && c >= f : c == f);
  }
  // The cause of a write that must fail, 0 when it goes on: a disk that fills says so, a single failed
  // write is a refused write, wherever it lies.
  DWORD WriteHit(bool needsRoom = true) {
    if (!Hit(needsRoom)) return 0;
    return onward ? DWORD(ERROR_DISK_FULL) : DWORD(ERROR_WRITE_FAULT);
  }
};
Counter g_alloc, g_write;
std::atomic<bool> g_coarseTimes{false};
}  // namespace

namespace {
std::atomic<bool> g_spareNoSetUp{false};
}  // namespace

void SpareNoSetUp(bool on) { g_spareNoSetUp = on; }
bool SetUpsSpared() { return !g_spareNoSetUp.load(std::memory_order_relaxed); }

void CoarseFileTimes(bool on) { g_coarseTimes = on; }
bool CoarseFileTimesOn() { return g_coarseTimes.load(std::memory_order_relaxed); }

void FailAllocAt(unsigned n) { g_alloc.Arm(n); }
unsigned AllocCount() { return g_alloc.count; }
void FailWriteAt(unsigned n) { g_write.Arm(n); }
void FailWritesFrom(unsigned n) { g_write.Arm(n, true); }
void CrashWriteAt(unsigned n) { g_write.Arm(0, false, n); }
unsigned WriteCount() { return g_write.count; }
bool ShouldFailAlloc() { return g_alloc.Hit(); }
DWORD ShouldFailWrite() { return g_write.WriteHit(); }
// Shares its numbering with the writes, but goes on under FailWritesFrom, as a name change needs
// no room.
DWORD ShouldFailNameChange() { return g_write.WriteHit(false); }

namespace {
std::mutex g_pointsLock;
std::map<std::string, std::function<void()>>& Points() {
  static auto* points = new std::map<std::string, std::function<void()>>;  // outlives every driver
  return *points;
}
std::atomic<bool> g_anyPoint{false};
}  // namespace

void AtPoint(const std::string& name, std::function<void()> step) {
  std::lock_guard<std::mutex> hold(g_pointsLock);
  if (step) Points()[name] = std::move(step);
  else Points().erase(name);
  g_anyPoint = !Points().empty();
}

void ReachPoint(const char* name) {
  if (!g_anyPoint.load() || !name) return;
  std::function<void()> step;
  {
    std::lock_guard<std::mutex> hold(g_pointsLock);
    auto it = Points().find(name);
    if (it == Points().end()) return;
    // Moved out and erased before it runs: an armed step runs once, and may arm the same name
    // again.
    step = std::move(it->second);
    Points().erase(it);
    g_anyPoint = !Points().empty();
  }
  step();
}

namespace {
std::mutex g_givenUpLock;
std::shared_ptr<std::function<void()>> g_givenUpStep;
std::atomic<bool> g_anyGivenUp{false};
}  // namespace

void AtLockGivenUp(std::function<void()> step) {
  std::lock_guard<std::mutex> hold(g_givenUpLock);
  // Unlike a point's step this one stays armed, so the shared pointer keeps it alive for a thread
  // still running it while another replaces it.
  g_givenUpStep = step ? std::make_shared<std::function<void()>>(std::move(step)) : nullptr;
  g_anyGivenUp = g_givenUpStep != nullptr;
}

void LockGivenUp() {
  if (!g_anyGivenUp.load()) return;
  std::shared_ptr<std::function<void()>> step;
  {
    std::lock_guard<std::mutex> hold(g_givenUpLock);
    step = g_givenUpStep;
  }
  if (step) (*step)();
}

namespace {
std::mutex g_readLock;
std::function<void()> g_readStep;
std::atomic<unsigned> g_readAt{0}, g_reads{0};
std::atomic<bool> g_counting{false};  // armed since the last disarm
thread_local unsigned t_oneRead = 0;
}  // namespace

void AtRead(unsigned n, std::function<void()> step) {
  std::lock_guard<std::mutex> hold(g_readLock);
  g_reads = 0;
  g_readStep = n ? std::move(step) : nullptr;
  g_readAt = g_readStep ? n : 0;
  // Stays set after the step has run, so ReadCount goes on counting until AtRead disarms.
  g_counting = g_readAt != 0;
}

unsigned ReadCount() { return g_reads; }

namespace {
// Whether a file is one of the spooler's driver folder, which only an installation writes.
bool InDriverFolder(const char16_t* file) {
  static constexpr std::u16string_view kFolder = u"\\spool\\drivers\\";
  std::u16string lower;
  for (const char16_t* c = file; c && *c; ++c) lower += *c == u'/' ? u'\\' : *c >= u'A' && *c <= u'Z' ? char16_t(*c + 32) : *c;
  return lower.find(kFolder) != std::u16string::npos;
}
}  // namespace

void ReachRead(const char16_t* file) {
  if (t_oneRead || !g_counting.load() || InDriverFolder(file)) return;
  const unsigned n = ++g_reads;
  if (n != g_readAt.load()) return;
  std::function<void()> step;
  {
    std::lock_guard<std::mutex> hold(g_readLock);
    // Looked at again under the lock, since AtRead may have armed another number or disarmed
    // meanwhile.
    if (n != g_readAt.load()) return;
    step = std::move(g_readStep);
    g_readStep = nullptr;
    g_readAt = 0;
  }
  if (step) step();
}

OneRead::OneRead(const char16_t* file) {
  // Counted before the nesting is raised, or this read would be skipped itself; reads inside its
  // lifetime on this thread then add nothing.
  ReachRead(file);
  ++t_oneRead;
}
OneRead::~OneRead() { --t_oneRead; }

}  // namespace kvp::test
