// XXH3 with 128 bits of output, no seed and the algorithm's own secret, written from the algorithm's
// published description: one road for empty input, for 1-3, 4-8, 9-16, 17-128, 129-240 bytes, and for
// longer input the striped accumulation over 1024-byte blocks. Every value is read little-endian.
#include "kvplat/digest.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvp {

namespace {

constexpr uint64_t kPrime32_1 = 0x9E3779B1u, kPrime32_2 = 0x85EBCA77u, kPrime32_3 = 0xC2B2AE3Du;
constexpr uint64_t kPrime64_1 = 0x9E3779B185EBCA87ull, kPrime64_2 = 0xC2B2AE3D27D4EB4Full,
                   kPrime64_3 = 0x165667B19E3779F9ull, kPrime64_4 = 0x85EBCA77C2B2AE63ull,
                   kPrime64_5 = 0x27D4EB2F165667C5ull;
constexpr uint64_t kPrimeMx1 = 0x165667919E3779F9ull, kPrimeMx2 = 0x9FB21C651E98DF25ull;

constexpr size_t kSecretSize = 192;
constexpr uint8_t kSecret[kSecretSize] = {
    0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7, 0x21, 0xad, 0x1c,
    0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40, 0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f,
    0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5, 0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21,
    0xb8, 0x08, 0x46, 0x74, 0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c,
    0x3c, 0x28, 0x52, 0xbb, 0x91, 0xc3, 0x00, 0xcb, 0x88, 0xd0, 0x65, 0x8b, 0x1b, 0x53, 0x2e, 0xa3,
    0x71, 0x64, 0x48, 0x97, 0xa2, 0x0d, 0xf9, 0x4e, 0x38, 0x19, 0xef, 0x46, 0xa9, 0xde, 0xac, 0xd8,
    0xa8, 0xfa, 0x76, 0x3f, 0xe3, 0x9c, 0x34, 0x3f, 0xf9, 0xdc, 0xbb, 0xc7, 0xc7, 0x0b, 0x4f, 0x1d,
    0x8a, 0x51, 0xe0, 0x4b, 0xcd, 0xb4, 0x59, 0x31, 0xc8, 0x9f, 0x7e, 0xc9, 0xd9, 0x78, 0x73, 0x64,
    0xea, 0xc5, 0xac, 0x83, 0x34, 0xd3, 0xeb, 0xc3, 0xc5, 0x81, 0xa0, 0xff, 0xfa, 0x13, 0x63, 0xeb,
    0x17, 0x0d, 0xdd, 0x51, 0xb7, 0xf0, 0xda, 0x49, 0xd3, 0x16, 0x55, 0x26, 0x29, 0xd4, 0x68, 0x9e,
    0x2b, 0x16, 0xbe, 0x58, 0x7d, 0x47, 0xa1, 0xfc, 0x8f, 0xf8, 0xb8, 0xd1, 0x7a, 0xd0, 0x31, 0xce,
    0x45, 0xcb, 0x3a, 0x8f, 0x95, 0x16, 0x04, 0x28, 0xaf, 0xd7, 0xfb, 0xca, 0xbb, 0x4b, 0x40, 0x7e,
};

// Long input: stripes of 64 bytes, 16 stripes (the secret's size less 64, by 8) to a block.
constexpr size_t kStripe = 64;
constexpr size_t kStripesPerBlock = (kSecretSize - kStripe) / 8;
constexpr size_t kBlock = kStripe * kStripesPerBlock;
static_assert(kStripesPerBlock == 16 && kBlock == 1024);
constexpr size_t kLastStripeSecret = kSecretSize - 71;  // the secret's offset for the input's last 64 bytes
constexpr size_t kHighMergeSecret = kSecretSize - 75;   // and for the high half's merge

uint64_t Read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
uint64_t Secret64(size_t at) { return Read64(kSecret + at); }
uint32_t Secret32(size_t at) { return Read32(kSecret + at); }

struct Product {
  uint64_t low, high;
};
Product Multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 p = (unsigned __int128)a * b;
  return {uint64_t(p), uint64_t(p >> 64)};
}
uint64_t Fold(uint64_t a, uint64_t b) {
  const Product p = Multiply(a, b);
  return p.low ^ p.high;
}

uint64_t Avalanche(uint64_t x) {
  x ^= x >> 37;
  x *= kPrimeMx1;
  return x ^ (x >> 32);
}
uint64_t AvalancheWide(uint64_t x) {
  x ^= x >> 33;
  x *= kPrime64_2;
  x ^= x >> 29;
  x *= kPrime64_3;
  return x ^ (x >> 32);
}

Digest128 Empty() {
  return {AvalancheWide(Secret64(64) ^ Secret64(72)), AvalancheWide(Secret64(80) ^ Secret64(88))};
}

Digest128 OneToThree(const uint8_t* in, size_t n) {
  const uint32_t combined = uint32_t(in[n - 1]) | uint32_t(n) << 8 | uint32_t(in[0]) << 16 | uint32_t(in[n >> 1]) << 24;
  const uint64_t low = uint64_t(Secret32(0) ^ Secret32(4)) ^ combined;
  const uint64_t high = uint64_t(Secret32(8) ^ Secret32(12)) ^ std::rotl(__builtin_bswap32(combined), 13);
  return {AvalancheWide(low), AvalancheWide(high)};
}

Digest128 FourToEight(const uint8_t* in, size_t n) {
  const uint64_t combined = uint64_t(Read32(in)) | uint64_t(Read32(in + n - 4)) << 32;
  const uint64_t value = (Secret64(16) ^ Secret64(24)) ^ combined;
  Product p = Multiply(value, kPrime64_1 + (uint64_t(n) << 2));
  p.high += p.low << 1;
  p.low ^= p.high >> 3;
  p.low ^= p.low >> 35;
  p.low *= kPrimeMx2;
  p.low ^= p.low >> 28;
  return {p.low, Avalanche(p.high)};
}

Digest128 NineToSixteen(const uint8_t* in, size_t n) {
  const uint64_t first = Read64(in), last = Read64(in + n - 8);
  const uint64_t one = (Secret64(32) ^ Secret64(40)) ^ first ^ last;
  const uint64_t two = (Secret64(48) ^ Secret64(56)) ^ last;
  Product p = Multiply(one, kPrime64_1);
  p.low += uint64_t(n - 1) << 54;
  p.high += two + uint64_t(uint32_t(two)) * (kPrime32_2 - 1);
  p.low ^= __builtin_bswap64(p.high);
  Product q = Multiply(p.low, kPrime64_2);
  q.high += p.high * kPrime64_2;
  return {Avalanche(q.low), Avalanche(q.high)};
}

// 17-240 bytes: two accumulators fed two 16-byte pieces at a time.
struct Medium {
  uint64_t acc[2];
  void Mix(const uint8_t* a, const uint8_t* b, size_t secret, uint64_t seed) {
    const uint64_t a0 = Read64(a), a1 = Read64(a + 8), b0 = Read64(b), b1 = Read64(b + 8);
    acc[0] += Fold(a0 ^ (Secret64(secret) + seed), a1 ^ (Secret64(secret + 8) - seed));
    acc[1] += Fold(b0 ^ (Secret64(secret + 16) + seed), b1 ^ (Secret64(secret + 24) - seed));
    acc[0] ^= b0 + b1;
    acc[1] ^= a0 + a1;
  }
};

Digest128 UpTo240(const uint8_t* in, size_t n) {
  Medium m{{uint64_t(n) * kPrime64_1, 0}};
  if (n <= 128) {
    // Pieces from the start paired with pieces from the end, the innermost pair first.
    for (size_t i = ((n - 1) >> 5) + 1; i-- > 0;) m.Mix(in + i * 16, in + n - i * 16 - 16, i * 32, 0);
  } else {
    const size_t chunks = n >> 5;
    for (size_t i = 0; i < 4; ++i) m.Mix(in + i * 32, in + i * 32 + 16, i * 32, 0);
    m.acc[0] = Avalanche(m.acc[0]);
    m.acc[1] = Avalanche(m.acc[1]);
    for (size_t i = 4; i < chunks; ++i) m.Mix(in + i * 32, in + i * 32 + 16, (i - 4) * 32 + 3, 0);
    m.Mix(in + n - 16, in + n - 32, 103, 0);
  }
  const uint64_t low = m.acc[0] + m.acc[1];
  const uint64_t high = m.acc[0] * kPrime64_1 + m.acc[1] * kPrime64_4 + uint64_t(n) * kPrime64_2;
  return {Avalanche(low), 0 - Avalanche(high)};
}

// Longer input: eight lanes, each stripe's lanes keyed by the secret from an offset that moves 8 bytes a
// stripe, the accumulators scrambled after each whole block. Where the processor has 128-bit integer
// vectors (every x86-64 one), two lanes go at once: the same steps, each a vector operation.
struct Long {
  alignas(16) uint64_t acc[8] = {kPrime32_3, kPrime64_1, kPrime64_2, kPrime64_3,
                                 kPrime64_4, kPrime32_2, kPrime64_5, kPrime32_1};

#if defined(__SSE2__)
  void Accumulate(const uint8_t* stripe, size_t secret) {
    for (size_t i = 0; i < 8; i += 2) {
      const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stripe + 8 * i));
      const __m128i keyed = _mm_xor_si128(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSecret + secret + 8 * i)));
      // Each lane's low half times its high half, and each lane added to its neighbour's accumulator.
      const __m128i product = _mm_mul_epu32(keyed, _mm_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
      const __m128i swapped = _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2));
      __m128i* a = reinterpret_cast<__m128i*>(acc + i);
      _mm_store_si128(a, _mm_add_epi64(_mm_load_si128(a), _mm_add_epi64(product, swapped)));
    }
  }
  void Scramble() {
    const __m128i prime = _mm_set1_epi32(int(kPrime32_1));
    for (size_t i = 0; i < 8; i += 2) {
      __m128i* p = reinterpret_cast<__m128i*>(acc + i);
      __m128i a = _mm_load_si128(p);
      a = _mm_xor_si128(a, _mm_srli_epi64(a, 47));
      a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSecret + kSecretSize - kStripe + 8 * i)));
      // A 64-bit lane times a 32-bit prime: its low half's product plus its high half's, moved up.
      const __m128i low = _mm_mul_epu32(a, prime), high = _mm_mul_epu32(_mm_srli_epi64(a, 32), prime);
      _mm_store_si128(p, _mm_add_epi64(low, _mm_slli_epi64(high, 32)));
    }
  }
#else
  void Accumulate(const uint8_t* stripe, size_t secret) {
    for (size_t i = 0; i < 8; ++i) {
      const uint64_t lane = Read64(stripe + 8 * i);
      const uint64_t keyed = lane ^ Secret64(secret + 8 * i);
      acc[i ^ 1] += lane;
      acc[i] += (keyed & 0xFFFFFFFFu) * (keyed >> 32);
    }
  }
  void Scramble() {
    for (size_t i = 0; i < 8; ++i) {
      uint64_t a = acc[i];
      a ^= a >> 47;
      a ^= Secret64(kSecretSize - kStripe + 8 * i);
      acc[i] = a * kPrime32_1;
    }
  }
#endif
  uint64_t Merge(uint64_t start, size_t secret) const {
    uint64_t result = start;
    for (size_t i = 0; i < 4; ++i)
      result += Fold(acc[2 * i] ^ Secret64(secret + 16 * i), acc[2 * i + 1] ^ Secret64(secret + 16 * i + 8));
    return Avalanche(result);
  }
};

Digest128 Beyond240(const uint8_t* in, size_t n) {
  Long l;
  // Every whole block but the last, which the tail below takes even when it is whole.
  const size_t blocks = (n - 1) / kBlock;
  for (size_t b = 0; b < blocks; ++b) {
    for (size_t s = 0; s < kStripesPerBlock; ++s) l.Accumulate(in + b * kBlock + s * kStripe, s * 8);
    l.Scramble();
  }
  const size_t tail = n - blocks * kBlock;
  for (size_t s = 0; s < (tail - 1) / kStripe; ++s) l.Accumulate(in + blocks * kBlock + s * kStripe, s * 8);
  l.Accumulate(in + n - kStripe, kLastStripeSecret);
  return {l.Merge(uint64_t(n) * kPrime64_1, 11), l.Merge(~(uint64_t(n) * kPrime64_2), kHighMergeSecret)};
}

}  // namespace

Digest128 Hash128(const void* bytes, size_t size) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (size == 0) return Empty();
  if (size <= 3) return OneToThree(in, size);
  if (size <= 8) return FourToEight(in, size);
  if (size <= 16) return NineToSixteen(in, size);
  if (size <= 240) return UpTo240(in, size);
  return Beyond240(in, size);
}

}  // namespace kvp
