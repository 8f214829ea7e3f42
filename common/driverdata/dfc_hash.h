// A 128-bit digest of a file's bytes, for the decisions that ask whether a file still holds the bytes
// something was made from: the compiled image and the data file's record, the user copy of an installed
// preset. It is XXH3 with 128 bits of output (no seed, the algorithm's own secret): fast enough to be
// made of every read of a data file, and two different files share a digest by accident about once in
// 2^64 pairs even among billions of files, where a CRC-32 is matched by four chosen bytes. It is not a
// cryptographic digest: whoever can write the file can also make its digest what they want with some
// work, so it stands against accidents and cheap edits, never against a deliberate forger.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct DFC_DIGEST {
  uint64_t low;
  uint64_t high;
  friend bool operator==(const DFC_DIGEST&, const DFC_DIGEST&) = default;
};
static_assert(sizeof(DFC_DIGEST) == 16 && offsetof(DFC_DIGEST, high) == 8);

namespace dfc {

// The digest of `size` bytes (any size, bytes may be null when size is 0).
DFC_DIGEST DfcHash128(const void* bytes, size_t size);

// The digest as 32 lowercase hexadecimal digits, the high half first (the way the algorithm's authors
// print it), and back: false for any text that is not exactly 32 hexadecimal digits of either case.
std::string DfcDigestText(const DFC_DIGEST& digest);
bool DfcParseDigestText(std::u16string_view text, DFC_DIGEST* digest);

}  // namespace dfc
