// The 128-bit digest: known answers over input lengths that reach every road of the algorithm and each
// edge between two of them, its text form, and the record of a data file made from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverdata/dfc_hash.h"
#include "driverdata/dfc_image.h"

namespace {

// The test input of `n` bytes: ((i * 131 + 7) xor (i >> 8)) mod 256 at offset i.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 131 + 7) ^ (i >> 8));
  return bytes;
}

// The answers were computed by a separate model of the algorithm written from its published description
// (empty input: 99aa06d3014798d86001c324468d497f, the value the description's authors publish), and agree
// with another build of the algorithm for every length up to 3000.
TEST(Digest128, KnownAnswersOfEveryRoad) {
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {0, "99aa06d3014798d86001c324468d497f"},
      {1, "495b62073ef70ca44c5cca45d0f4811f"},
      {2, "f1b5eec902a1eb5e29c60963cbfa4e6e"},
      {3, "390cdc5b4a895dd76e3e2670e61106ac"},
      {4, "aa6e2f274640a3f43d668af6f2a44d77"},
      {5, "d9da89da8d7e169a62853c5f1a6eda6e"},
      {8, "6a86a3bda6af4e3d61ddbe7f31a6100d"},
      {9, "664c7ca18afd62558c7b67fd458a936b"},
      {15, "6ef18f28edd02b19d2738c0bad6cbf9a"},
      {16, "7f9a218b0425449ae2ce54a7c19c730d"},
      {17, "66fc23f6439dbd778d96ef110fcdebb4"},
      {31, "d8201bc2fedefe5ccee425163875b69b"},
      {32, "49a11ee743d6d342fd357cf6cb2dda18"},
      {33, "7228d9284a8116f6f8994653f4bfe6da"},
      {64, "e0faf20e0e0fe0ddba7e015a54f14be1"},
      {127, "52dab58367ef2d2d4762e44c32718ea5"},
      {128, "aec730751478556cff361dec1385710a"},
      {129, "98cd36ccbb5579264545b3a09738e31a"},
      {200, "26d28d07860728f6a4773493fbbe3543"},
      {239, "6e78178133d2c10bd0329d9f9566468d"},
      {240, "5293e17bf553903d3f2c53e72293711f"},
      {241, "b53840fe3fedf161956cae592c67279e"},
      {255, "08c3b91c3870117b64a6073025eb7929"},
      {256, "d0d2829a226d0edbb15e550733c5dfac"},
      {1023, "1be93a53c17dcc54df6d4cdaf9acd422"},
      {1024, "efaa73720eec0a339fb9947417c15b80"},
      {1025, "d42732dbb96b6c2bfe1b47100b1d79d8"},
      {2048, "dc5c874eec8efb6f650cf45cdde6160a"},
      {2049, "cb8517d2577b33408ea2bf53ff2e0a3a"},
      {5000, "8b9945945bc58acc35597b69007b5f47"},
      {16384, "ce252655b0d84689fcd3a67b66af329d"},
      {100003, "8b71f1cacf1132c40ca03d7b43867d6c"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    const std::vector<uint8_t> bytes = Sample(k.length);
    EXPECT_EQ(dfc::DfcDigestText(dfc::DfcHash128(bytes.data(), bytes.size())), k.digest);
  }
}

TEST(Digest128, TextRoundTripsAndRefusesWhatIsNoDigest) {
  const DFC_DIGEST d{0x0123456789abcdefull, 0xfedcba9876543210ull};
  EXPECT_EQ(dfc::DfcDigestText(d), "fedcba98765432100123456789abcdef");
  DFC_DIGEST back{};
  ASSERT_TRUE(dfc::DfcParseDigestText(u"FEDCBA98765432100123456789ABCDEF", &back));
  EXPECT_EQ(back, d);
  for (const char16_t* bad : {u"", u"fedcba98765432100123456789abcde", u"fedcba98765432100123456789abcdef0",
                              u"fedcba98765432100123456789abcdeg", u" edcba98765432100123456789abcdef"}) {
    SCOPED_TRACE(std::string(std::u16string_view(bad).begin(), std::u16string_view(bad).end()));
    EXPECT_FALSE(dfc::DfcParseDigestText(bad, &back));
  }
}

TEST(Digest128, ARecordKeepsTagLengthAndDigest) {
  const std::vector<uint8_t> bytes = Sample(300);
  const DATA_FILE_RECORD r = dfc::DfcRecordOfBytes(bytes.data(), bytes.size());
  EXPECT_EQ(std::string(r.tag, 4), "KVDH");
  EXPECT_EQ(r.zero, 0u);
  EXPECT_EQ(r.length, 300u);
  EXPECT_EQ(r.digest, dfc::DfcHash128(bytes.data(), bytes.size()));
}

}  // namespace
