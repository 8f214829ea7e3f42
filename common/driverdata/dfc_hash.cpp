// The data file's digest is the platform's (kvplat/digest.h); this file holds what the driver data makes
// of it: the data file's record and the digest's text.
#include "driverdata/dfc_hash.h"

#include "driverdata/dfc_image.h"

#include <cstring>

#include "kvplat/digest.h"

namespace dfc {

DFC_DIGEST DfcHash128(const void* bytes, size_t size) {
  const kvp::Digest128 d = kvp::Hash128(bytes, size);
  return DFC_DIGEST{d.low, d.high};
}

DATA_FILE_RECORD DfcRecordOfBytes(const void* bytes, size_t size) {
  DATA_FILE_RECORD r{};
  std::memcpy(r.tag, kDataFileRecordTag, sizeof r.tag);
  r.length = size;
  r.digest = DfcHash128(bytes, size);
  return r;
}

std::string DfcDigestText(const DFC_DIGEST& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[size_t(15 - i)] = kDigits[(digest.high >> (4 * i)) & 15];
    text[size_t(31 - i)] = kDigits[(digest.low >> (4 * i)) & 15];
  }
  return text;
}

bool DfcParseDigestText(std::u16string_view text, DFC_DIGEST* digest) {
  if (!digest || text.size() != 32) return false;
  uint64_t halves[2] = {};
  for (size_t i = 0; i < 32; ++i) {
    const char16_t c = text[i];
    int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (v < 0) return false;
    halves[i / 16] = halves[i / 16] << 4 | uint64_t(v);
  }
  *digest = {halves[1], halves[0]};
  return true;
}

}  // namespace dfc
