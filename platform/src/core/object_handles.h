// Handles of objects the platform hands out by value: a caller holds a number, never the object's address.
// The numbers come from one counter for the whole process and are never issued twice, so a handle that
// was closed names nothing ever again, even once the allocator has given its object's memory to a newer
// object. They start at 2^40: above the 32-bit values of the kernel handle table and the counted values of
// windows, keys and modules, and below any address of the heap, so no two tables answer the same value.
// Each table is guarded by its area's own lock (or runs on the interface thread only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kvp {

// A value no object handle has had before in this process.
uintptr_t NewObjectHandleValue();

template <class T>
class ObjectHandles {
 public:
  // The value that names `object` from now on; 0 (nothing kept) when out of memory.
  uintptr_t Issue(T* object) {
    const uintptr_t v = NewObjectHandleValue();
    try {
      live_.emplace(v, object);
    } catch (...) {
      return 0;
    }
    return v;
  }
  // The object a live value names; none for 0, a value closed before or one of another table.
  T* Find(const void* h) const {
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    return it == live_.end() ? nullptr : it->second;
  }
  // Takes the object out of the table (its value names nothing from now on); none when not live.
  T* Take(const void* h) {
    auto it = live_.find(reinterpret_cast<uintptr_t>(h));
    if (it == live_.end()) return nullptr;
    T* o = it->second;
    live_.erase(it);
    return o;
  }
  size_t Count() const { return live_.size(); }
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [v, o] : live_) f(reinterpret_cast<void*>(v), o);
  }

 private:
  std::unordered_map<uintptr_t, T*> live_;
};

}  // namespace kvp
