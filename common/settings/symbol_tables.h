// The name indexes of the static tables (symbols, enumerations, resources, dialogs): open-addressing hash
// indexes the compiler builds from the tables, so a look-up hashes the name once and compares it with one
// row in the usual case. Shared between the table sources of the settings model; not for other folders.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace stg {

// The name is taken eight bytes at a time: a byte-by-byte hash made every compiler look-up wait on one
// multiply per letter. The same function builds the indexes at compile time.
constexpr uint64_t NameWord(const char* s, size_t n) {
  uint64_t w = 0;
  if (std::is_constant_evaluated() || n < 8) {
    for (size_t i = 0; i < n; ++i) w |= uint64_t(uint8_t(s[i])) << (8 * i);
  } else {
    std::memcpy(&w, s, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  }
  return w;
}
// A name's length and hash: an index compares both before it compares a byte of the names, and then
// compares bytes of a known length.
struct NameKey {
  uint32_t hash;
  uint32_t length;
};
constexpr uint32_t NameHashOf(const char* s, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) h = (h ^ NameWord(s + i, 8)) * 0xFF51AFD7ED558CCDull;
  if (i < n) h = (h ^ NameWord(s + i, n - i)) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return uint32_t(h);
}
constexpr NameKey KeyOfName(const char* s) {
  const size_t n = std::char_traits<char>::length(s);
  return NameKey{NameHashOf(s, n), uint32_t(n)};
}
constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
// A name given to several rows finds the first of them in table order.
template <size_t Slots>
struct NameIndex {
  static_assert((Slots & (Slots - 1)) == 0, "a power of two");
  struct Slot {
    int32_t row;
    uint32_t hash;
    uint32_t length;
  };
  // Every slot is set free explicitly: the compiler does not apply a member initializer to each element
  // of an array this large, and slots left as row 0 would make every look-up walk the whole table.
  Slot slots[Slots];
  constexpr NameIndex() : slots() {
    for (Slot& s : slots) s = Slot{-1, 0, 0};
  }
  constexpr size_t Taken() const {
    size_t n = 0;
    for (const Slot& s : slots) n += s.row >= 0;
    return n;
  }

  // *probes (when given) counts the slots looked at.
  template <class Row>
  const Row* Find(const Row* rows, const char* name, int* probes = nullptr) const {
    return Find(rows, name, KeyOfName(name), probes);
  }
  // With the name's key already taken: one name is looked up in several indexes on one hashing.
  template <class Row>
  const Row* Find(const Row* rows, const char* name, NameKey key, int* probes = nullptr) const {
    for (uint32_t i = key.hash & (Slots - 1);; i = (i + 1) & (Slots - 1)) {
      const Slot& s = slots[i];
      if (probes) ++*probes;
      if (s.row < 0) return nullptr;
      if (s.hash == key.hash && s.length == key.length && std::memcmp(rows[s.row].name, name, key.length) == 0)
        return &rows[s.row];
    }
  }
};
template <size_t Slots, class Row, size_t N>
constexpr NameIndex<Slots> BuildNameIndex(const Row (&rows)[N]) {
  static_assert(N < Slots / 2, "the index keeps at least half its slots free");
  NameIndex<Slots> x;
  for (size_t r = 0; r < N; ++r) {
    if (!rows[r].name) continue;
    const NameKey key = KeyOfName(rows[r].name);
    uint32_t i = key.hash & (Slots - 1);
    bool taken = false;
    for (; x.slots[i].row >= 0; i = (i + 1) & (Slots - 1))
      if (x.slots[i].hash == key.hash && SameName(rows[x.slots[i].row].name, rows[r].name)) taken = true;
    if (!taken) x.slots[i] = {int32_t(r), key.hash, key.length};
  }
  return x;
}
constexpr size_t IndexSlots(size_t rows) {
  size_t n = 16;
  while (n < 2 * rows + 2) n *= 2;
  return n;
}

}  // namespace stg
