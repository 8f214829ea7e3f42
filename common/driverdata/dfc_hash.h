// The data file's 128-bit digest (the platform's, kvplat/digest.h: XXH3 with 128 bits of output) as the
// driver data keeps it, for the decisions that ask whether a file still holds the bytes something was made
// from: the compiled image and the data file's record, the user copy of an installed preset.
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
