// The change counters of <root>/sync/generations (see generation.h).
#include "generation.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "shared_page.h"
#include "watch.h"

namespace kvp::gen {
namespace {

constexpr size_t kPageBytes = 4096;
static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free,
              "counters shared between processes must be lock-free");

// The mapped page of the current root; null until mapped or after the root changed. Pages of earlier
// roots stay mapped: another thread may still be reading one.
std::atomic<std::atomic<uint64_t>*> g_page{nullptr};
std::atomic<uint64_t> g_unmapped{1};
std::mutex g_mapMu;

void ForgetPage() { g_page.store(nullptr, std::memory_order_release); }

struct RootHook {
  RootHook() { OnRootChanged(&ForgetPage); }
} g_rootHook;

std::atomic<uint64_t>* Map() {
  std::lock_guard<std::mutex> g(g_mapMu);
  if (auto* p = g_page.load(std::memory_order_acquire)) return p;
  std::string dir = MachineRoot();
  if (!std::filesystem::is_directory(dir)) return nullptr;
  std::error_code ec;
  std::filesystem::create_directories(dir + "/sync", ec);
  int fd = ::open((dir + "/sync/generations").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  // A root whose file system is full (or read-only) gets no page: every caller then reads its copies
  // anew and the write that follows fails with its cause, rather than the process ending at the first
  // touch of a page the file system cannot back.
  int error = 0;
  void* m = MapSharedBytes(fd, kPageBytes, &error);
  ::close(fd);
  if (!m) return nullptr;
  auto* page = static_cast<std::atomic<uint64_t>*>(m);
  g_page.store(page, std::memory_order_release);
  return page;
}

std::atomic<uint64_t>* Page() {
  auto* p = g_page.load(std::memory_order_acquire);
  return p ? p : Map();
}

}  // namespace

uint64_t Current(Area area) {
  auto* p = Page();
  // Without a page no copy may be reused: odd values never come from the page (its counters step by two).
  if (!p) return g_unmapped.fetch_add(2, std::memory_order_relaxed);
  return p[area].load(std::memory_order_acquire);
}

uint64_t Bump(Area area) {
  if (auto* p = Page()) return p[area].fetch_add(2, std::memory_order_acq_rel) + 2;
  return g_unmapped.fetch_add(2, std::memory_order_relaxed);
}

}  // namespace kvp::gen

namespace kvp::test {
void NoteOutsideChange() {
  kvp::rec::DropAll();
  for (unsigned a = 0; a < kvp::gen::kAreaCount; ++a) kvp::gen::Bump(kvp::gen::Area(a));
}
}  // namespace kvp::test
