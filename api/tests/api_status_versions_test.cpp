// Versioned status records at every version: each record lies at the very end of a readable block, the
// next page unmapped, so a get that writes or a set that reads one byte beyond its version's record
// faults at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "api_fixture.h"
#include "api_status.h"

namespace {

using apitest::ApiTest;

// `bytes` of zeroes ending where a page that cannot be touched begins.
class GuardedRecord {
 public:
  explicit GuardedRecord(size_t bytes) : bytes_(bytes) {
    page_ = (size_t)sysconf(_SC_PAGESIZE);
    span_ = ((bytes + page_ - 1) / page_ + 1) * page_;
    void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<BYTE*>(m);
    if (base_) mprotect(base_ + span_ - page_, page_, PROT_NONE);
  }
  ~GuardedRecord() {
    if (base_) munmap(base_, span_);
  }
  GuardedRecord(const GuardedRecord&) = delete;
  GuardedRecord& operator=(const GuardedRecord&) = delete;
  BYTE* get() { return base_ ? base_ + span_ - page_ - bytes_ : nullptr; }
  DWORD U32(size_t at) {
    DWORD v;
    std::memcpy(&v, get() + at, 4);
    return v;
  }

 private:
  size_t bytes_, page_ = 0, span_ = 0;
  BYTE* base_ = nullptr;
};

class ApiVersions : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    h_ = Open(16);
    ASSERT_NE(h_, 0u);
  }
  void TearDown() override {
    ZARNDrvDisable(h_);
    ApiTest::TearDown();
  }
  API_HANDLE h_ = 0;
};

TEST_F(ApiVersions, EveryVersionOfAGetStaysInsideItsRecord) {
  // The items with a version list. The preset's version 1 has no record: it is read at version 2 only.
  const DWORD ids[] = {7, 8, 10, 11, 14, 16, 19, 28, 47, 56, 67};
  int asked = 0;
  for (DWORD id : ids) {
    DWORD newest = 0;
    const RECORD_VERSION_ROW* rows = ApiFindRecordVersions(id, &newest);
    ASSERT_NE(rows, nullptr);
    for (DWORD v = 0; v <= newest; ++v) {
      SCOPED_TRACE(testing::Message() << "status " << id << " version " << v);
      // A version-0 caller passes a record of version 1: the smallest the item knows.
      const DWORD bytes = rows[v == 0 ? 1 : v].size;
      if (bytes == 0) continue;
      GuardedRecord rec(bytes);
      ASSERT_NE(rec.get(), nullptr);
      const int answer = ZARNDrvGetStatus(h_, id, rec.get(), v);
      if (answer == -1) continue;  // an item this model does not offer
      ++asked;
      // The scale's get has no version gate: its record is 32 bytes at every version.
      EXPECT_EQ(answer, v == 0 ? 0 : id == 11 ? 32 : (int)rows[v].size);
      EXPECT_EQ(rec.U32(0), v == 0 ? newest : v) << "the first u32 tells the driver's version to a version-0 caller";
      if (v == 0) {
        // A version-0 record holds what a version-1 get writes.
        GuardedRecord first(bytes);
        ASSERT_NE(ZARNDrvGetStatus(h_, id, first.get(), 1), -1);
        EXPECT_EQ(std::memcmp(rec.get() + 4, first.get() + 4, bytes - 4), 0);
      }
    }
  }
  EXPECT_GE(asked, 20);
}

TEST_F(ApiVersions, AWatermarkSetReadsOnlyTheFieldsOfItsVersion) {
  // version: the record's; bytes: its size. Version 0 is read as version 1.
  const struct {
    DWORD version, bytes;
  } rows[] = {{0, 372}, {1, 372}, {2, 412}, {3, 420}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "version " << row.version);
    GuardedRecord rec(row.bytes);
    ASSERT_NE(rec.get(), nullptr);
    API_WATERMARK_RECORD w{};
    w.version = row.version;
    w.kind = 1;
    w.size = 72;
    w.density = 50;
    std::strcpy(w.text, "DRAFT");
    std::strcpy(w.fontName, "DejaVu Sans");
    std::memcpy(rec.get(), &w, row.bytes);
    EXPECT_EQ(ZARNDrvSetStatus(h_, 16, rec.get(), nullptr, 0), 0) << ZARNDrvGetLastError(h_);
    API_WATERMARK_RECORD got{};
    ASSERT_EQ(ZARNDrvGetStatus(h_, 16, &got, 1), 372);
    EXPECT_STREQ(got.text, "DRAFT");
  }
}

}  // namespace
