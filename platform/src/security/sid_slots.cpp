// Where the SIDs AllocateAndInitializeSid makes live. Each takes a slot of a run of pages mapped for SIDs
// alone, and no slot's address is ever handed out twice: a pointer kept past its FreeSid and freed again
// finds nothing live there and is refused, where memory reused at once by the next SID would have freed
// that one in its place. A run whose every slot has been handed out and freed gives its memory back but
// keeps its addresses, so what costs is only address space (a run per few thousand SIDs).
#include "sid_slots.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "kvplat/testhooks.h"

namespace kvp::sec {
namespace {

constexpr size_t kSlotBytes = 40;  // the largest SID: 8 bytes of header and 8 sub-authorities
constexpr size_t kRunBytes = 256 * 1024;
constexpr size_t kSlotsPerRun = kRunBytes / kSlotBytes;

struct Run {
  BYTE* base = nullptr;
  size_t handed = 0;  // slots handed out so far; none is handed out twice
  size_t live = 0;    // of those, not freed yet
};

struct Slots {
  std::mutex mu;
  Run* current = nullptr;
  std::unordered_map<void*, Run*> live;  // every live SID's run
};
Slots& TheSlots() {
  static auto* s = new Slots();  // outlives the modules still loaded at exit
  return *s;
}

// The run's memory goes back to the system; its addresses stay reserved and unreadable.
void Retire(Run* run) {
  mmap(run->base, kRunBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  delete run;
}

}  // namespace

BYTE* SidSlotTake() {
  if (kvp::test::ShouldFailAlloc()) return nullptr;
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> g(s.mu);
  if (!s.current || s.current->handed == kSlotsPerRun) {
    void* base = mmap(nullptr, kRunBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    Run* full = s.current;
    s.current = new Run{static_cast<BYTE*>(base)};
    if (full && full->live == 0) Retire(full);
  }
  Run* run = s.current;
  BYTE* slot = run->base + run->handed++ * kSlotBytes;  // fresh pages: zero-filled
  ++run->live;
  s.live.emplace(slot, run);
  return slot;
}

bool SidSlotGive(void* sid) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> g(s.mu);
  auto it = s.live.find(sid);
  if (it == s.live.end()) return false;
  Run* run = it->second;
  s.live.erase(it);
  if (--run->live == 0 && run->handed == kSlotsPerRun && run != s.current) Retire(run);
  return true;
}

}  // namespace kvp::sec
