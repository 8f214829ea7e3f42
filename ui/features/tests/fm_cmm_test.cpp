// The colour-profile check: the twenty bytes decide, whatever else the file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "features/fm_cmm.h"
#include "kvplat/root.h"
#include "kvtest/temp_root.h"

namespace {

std::string Good(size_t size) {
  std::string b(size, '\x5a');
  auto put = [&](size_t at, const char* s) { b.replace(at, 4, s, 4); };
  put(4, "KVMS"), put(12, "prtr"), put(20, "RGB "), put(36, "acsp"), put(48, "KAVR");
  return b;
}

}  // namespace

TEST(CmmProfileCheck, TwentyBytesDecide) {
  kvtest::TempRoot root;
  struct Case {
    const char16_t* name;
    std::string bytes;
    int pass;
  };
  std::string oneWrong = Good(128);
  oneWrong[38] = 'x';
  const Case cases[] = {
      {u"C:\\p\\good.kcm", Good(52), 1},
      {u"C:\\p\\long tail \u00e9\u4e2d.kcm", Good(4000), 1},  // a name outside the code page
      {u"C:\\p\\short.kcm", Good(52).substr(0, 51), 0},
      {u"C:\\p\\wrong.kcm", oneWrong, 0},
      {u"C:\\p\\empty.kcm", "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(kvp::MapPath(c.name, host), 0u);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << c.bytes;
    EXPECT_EQ(FmCheckColorProfile(c.name), c.pass) << host;
  }
  EXPECT_EQ(FmCheckColorProfile(u"C:\\p\\missing.kcm"), 0);
  EXPECT_EQ(FmCheckColorProfile(nullptr), 0);
}
