// Global, local and process-heap memory. Every live block is recorded, so a bad or twice-freed handle
// is refused with ERROR_INVALID_HANDLE instead of corrupting the host heap. The table keeps the
// addresses disguised, so a block nobody references any more is still reported as a leak.
#include "kvplat/heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/testhooks.h"

namespace {

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 30;  // larger requests fail as out of memory
constexpr uintptr_t kDisguise = 0xA5A5A5A5A5A5A5A5ull;
constexpr uintptr_t kMoveableTag = 8;  // a moveable handle is its data address plus this tag

struct Block {
  SIZE_T size;
  bool moveable;
  unsigned locks;
};

std::mutex& Mu() {
  static std::mutex m;
  return m;
}

// The live blocks by their disguised addresses, in one open-addressed table: recording a block and
// forgetting it make no allocation of their own (a record per block made the platform's heap calls cost
// twice the host's). No disguised address is 0 or 1 (neither names a block the host heap can hand out),
// so those two mark an empty slot and a forgotten one.
class BlockTable {
 public:
  Block* Find(uintptr_t key) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return &slots_[i].block;
      if (slots_[i].key == kEmpty) return nullptr;
    }
  }
  // Records the block of `key`, replacing a record it has.
  void Put(uintptr_t key, const Block& block) {
    if (Block* b = Find(key)) {
      *b = block;
      return;
    }
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    while (slots_[i].key != kEmpty && slots_[i].key != kForgotten) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i].key == kEmpty) ++used_;
    slots_[i] = Slot{key, block};
  }
  void Erase(uintptr_t key) {
    if (slots_.empty()) return;
    for (size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) {
        slots_[i].key = kForgotten;
        return;
      }
      if (slots_[i].key == kEmpty) return;
    }
  }

 private:
  static constexpr uintptr_t kEmpty = 0, kForgotten = 1;
  struct Slot {
    uintptr_t key = kEmpty;
    Block block{};
  };
  size_t Home(uintptr_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  // Twice the live blocks' room, the forgotten slots dropped.
  void Grow() {
    size_t live = 0;
    for (const Slot& s : slots_) live += s.key > kForgotten;
    size_t size = 64;
    while (size < (live + 1) * 4) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    shift_ = 64;
    for (size_t n = size; n > 1; n >>= 1) --shift_;
    used_ = 0;
    for (const Slot& s : old)
      if (s.key > kForgotten) Put(s.key, s.block);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;  // slots holding a block or forgotten
  int shift_ = 64;
};

BlockTable& Blocks() {
  static auto* b = new BlockTable();
  return *b;
}

uintptr_t Key(const void* data) { return uintptr_t(data) ^ kDisguise; }
void* DataOfHandle(HGLOBAL h, bool* moveable) {
  uintptr_t v = uintptr_t(h);
  *moveable = (v & 15) == kMoveableTag;
  return reinterpret_cast<void*>(*moveable ? v - kMoveableTag : v);
}

// Uninitialised records get a fill pattern so that code relying on zeroes without asking shows up.
// Bulk buffers above this size (a file read into its block at once, a picture's pixels) are left as
// they come: filling them would fault in every page only for the caller to overwrite it.
constexpr SIZE_T kFillLimit = 64 * 1024;
void FillUninitialised(void* p, SIZE_T bytes) {
  if (bytes <= kFillLimit) std::memset(p, 0xCD, bytes);
}

HGLOBAL Alloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock || kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T real = bytes ? bytes : 1;
  // A large zeroed block comes from fresh pages that are zero already: calloc touches none of them.
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, real) : std::malloc(real);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!(flags & GMEM_ZEROINIT)) FillUninitialised(p, real);
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  {
    std::lock_guard<std::mutex> g(Mu());
    Blocks().Put(Key(p), Block{bytes, moveable, 0});
  }
  return moveable ? reinterpret_cast<HGLOBAL>(uintptr_t(p) + kMoveableTag) : p;
}

// Finds the live block of a handle; null with ERROR_INVALID_HANDLE when there is none.
Block* Find(HGLOBAL h, void** data) {
  if (!h) return nullptr;
  bool moveable;
  void* p = DataOfHandle(h, &moveable);
  Block* b = Blocks().Find(Key(p));
  if (!b || b->moveable != moveable) return nullptr;
  *data = p;
  return b;
}

HGLOBAL Free(HGLOBAL h) {
  if (!h) return nullptr;
  void* p = nullptr;
  {
    std::lock_guard<std::mutex> g(Mu());
    if (!Find(h, &p)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return h;
    }
    Blocks().Erase(Key(p));
  }
  std::free(p);
  return nullptr;
}

}  // namespace

KVAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes); }

KVAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  std::lock_guard<std::mutex> g(Mu());
  void* p = nullptr;
  Block* b = Find(mem, &p);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (bytes > kMaxBlock || kvp::test::ShouldFailAlloc()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A fixed block may move only when the caller allows it, as the platform does.
  if (!b->moveable && !(flags & GMEM_MOVEABLE) && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The record goes under the lock before the block may move, and comes back if it cannot.
  const Block was = *b;
  const uintptr_t oldKey = Key(p);
  Blocks().Erase(oldKey);
  void* q = std::realloc(p, bytes ? bytes : 1);
  if (!q) {
    Blocks().Put(oldKey, was);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes > was.size) {
    char* grown = static_cast<char*>(q) + was.size;
    if (flags & GMEM_ZEROINIT) std::memset(grown, 0, bytes - was.size);
    else FillUninitialised(grown, bytes - was.size);
  }
  const Block nb{bytes, was.moveable, was.locks};
  Blocks().Put(Key(q), nb);
  return nb.moveable ? reinterpret_cast<HGLOBAL>(uintptr_t(q) + kMoveableTag) : q;
}

KVAPI LPVOID GlobalLock(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(Mu());
  void* p = nullptr;
  Block* b = Find(mem, &p);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->moveable) ++b->locks;
  return p;
}

KVAPI BOOL GlobalUnlock(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(Mu());
  void* p = nullptr;
  Block* b = Find(mem, &p);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->moveable || b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  if (b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;  // the platform answers FALSE with NO_ERROR when the last lock goes
  }
  return TRUE;
}

KVAPI SIZE_T GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(Mu());
  void* p = nullptr;
  Block* b = Find(mem, &p);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

KVAPI HGLOBAL GlobalHandle(LPCVOID data) {
  std::lock_guard<std::mutex> g(Mu());
  const Block* b = data ? Blocks().Find(Key(data)) : nullptr;
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return b->moveable ? reinterpret_cast<HGLOBAL>(uintptr_t(data) + kMoveableTag) : const_cast<void*>(data);
}

KVAPI HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }
KVAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return Alloc(flags, bytes); }
KVAPI HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }

KVAPI HANDLE GetProcessHeap(void) {
  static int heap;
  return &heap;
}
KVAPI LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  return Alloc((flags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0, bytes);
}
KVAPI BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID p) { return Free(p) == nullptr; }
