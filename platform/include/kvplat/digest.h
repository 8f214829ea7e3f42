// A 128-bit digest of bytes, for every decision that asks whether a file still holds the bytes something
// was made from (a compiled data file, a kept answer whose file no change watch can vouch for). It is XXH3
// with 128 bits of output (no seed, the algorithm's own secret): fast enough to be made of every read of a
// data file, and two different files share a digest by accident about once in 2^64 pairs even among
// billions of files. It is not a cryptographic digest: it stands against accidents and cheap edits, never
// against a deliberate forger.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvp {

struct Digest128 {
  uint64_t low;
  uint64_t high;
  friend bool operator==(const Digest128&, const Digest128&) = default;
};

// The digest of `size` bytes (any size; bytes may be null when size is 0).
Digest128 Hash128(const void* bytes, size_t size);

}  // namespace kvp
