// Shared services of the driver API.
#include <filesystem>
#include <fstream>

#include "api_fixture.h"
#include "api_services.h"
#include "api_status.h"
#include "driverdata/img_image.h"
#include "kvplat/paint.h"
#include "settings/access.h"
#include "settings/setting_ids.h"

namespace {

using apitest::ApiTest;

// Calls the driver API's shared services directly, below the exported functions, on a connection
// opened at version 16. SetUp opens that connection and lends its context the fixture's printer
// handle, so each test can pass ctx_ straight to an internal routine. The tests then set values in
// that context or put files under the temporary machine root, and check what the services answer
// and what they leave behind. Files are named by machine path in the API calls and reached through
// Host for the checks on disk.
class ApiServices : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    h_ = Open(16);
    ASSERT_NE(h_, 0u);
    ctx_ = Bind(Ctx(h_));
  }
  // Undoes SetUp in reverse: the lent handle is taken back before the connection closes, because
  // the base fixture owns it and closes it last. Bind accepts a null context, so this also runs
  // after a SetUp that stopped early.
  void TearDown() override {
    Bind(ctx_, false);
    ZARNDrvDisable(h_);
    // Families that a test added or hid are dropped here so that they do not carry over into the
    // next test.
    kvp::test::ResetFontFamilies();
    ApiTest::TearDown();
  }
  std::string Host(const char* machinePath) {
    std::string host;
    kvp::MapPath(kvp::FromUtf8(machinePath), host);
    return host;
  }
  API_HANDLE h_ = 0;
  SETTING_CONTEXT* ctx_ = nullptr;
};

// A setting id is swapped for its per-object variant only while rdmAdjustMode is 1;
// rdmAdjustObject picks which one. Brightness with object 2 gives 972, but with mode 0 it stays
// the base id. ApiObjectVariantId takes the object as an argument instead, and returns the id
// unchanged for an object without a variant (contrast, 3) or a setting without variants
// (dmCopies).
TEST_F(ApiServices, ObjectVariants) {
  StgSetValue(ctx_, sid::rdmAdjustMode, 1);
  StgSetValue(ctx_, sid::rdmAdjustObject, 2);
  EXPECT_EQ(ApiObjectSettingId(ctx_, sid::rdmBrightness), 972);
  StgSetValue(ctx_, sid::rdmAdjustObject, 0);
  EXPECT_EQ(ApiObjectSettingId(ctx_, sid::rdmColorMatchingMode), 961);
  StgSetValue(ctx_, sid::rdmAdjustMode, 0);
  EXPECT_EQ(ApiObjectSettingId(ctx_, sid::rdmBrightness), sid::rdmBrightness);
  EXPECT_EQ(ApiObjectVariantId(ctx_, sid::rdmContrast, 1), 974);
  EXPECT_EQ(ApiObjectVariantId(ctx_, sid::rdmContrast, 3), sid::rdmContrast);
  EXPECT_EQ(ApiObjectVariantId(ctx_, sid::dmCopies, 0), sid::dmCopies);
}

TEST_F(ApiServices, SmallTables) {
  const WATERMARK_COLOUR_ROW* c = ApiFindColorRgb(0x104);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->index, 4);
  EXPECT_EQ(c->green, 255);
  EXPECT_EQ(ApiFindColorRgb(7), nullptr);
  int n = 0;
  EXPECT_EQ(ApiGetChoiceList(&n)[3], 128u);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ApiGetTraySlotTable(&n)[29], 286u);
  EXPECT_EQ(n, 32);
  EXPECT_EQ(ApiMarkLoadShareOptions(ctx_), 6);
  const LOAD_SHARE_ROW* rows = ApiGetLoadShareTable(ctx_, &n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(rows, ApiConnectionOf(ctx_)->loadShare);  // the connection's own marks
  EXPECT_EQ(rows[5].storedValue, 18u);
  EXPECT_EQ(ApiIsPlainDuplexType(3), 1);
  EXPECT_EQ(ApiIsPlainDuplexType(4), 0);
}

TEST_F(ApiServices, OptionListsCountAsTheyFill) {
  for (WORD id : {sid::rdmMediaType, sid::dmOrientation, sid::rdmOutputTrayID}) {
    SCOPED_TRACE(id);
    for (int flags : {0, 1}) {
      // A null buffer asks for the count alone, which then sizes the buffer for the filling call.
      // A negative count means there is no list for this id and flag, and must be skipped before
      // it is used as a size.
      int count = ApiListOptionValuesEx(ctx_, nullptr, id, flags);
      if (count < 0) continue;
      // Four spare elements hold a marker, so a write past the reported count shows up at
      // codes[count].
      std::vector<WORD> codes(count + 4, 0xEEEE);
      EXPECT_EQ(ApiListOptionValuesEx(ctx_, codes.data(), id, flags), count);
      EXPECT_EQ(codes[count], 0xEEEE);
      int names = ApiListOptionNamesEx(ctx_, nullptr, 64, id, flags);
      EXPECT_EQ(names, count);
      // Each name takes a fixed slot of 64 characters. With 3 names the slots cover 0 to 191, and
      // the marker at 192 must survive.
      std::vector<WCHAR> slots((size_t)names * 64 + 64, 0xEEEE);
      EXPECT_EQ(ApiListOptionNamesEx(ctx_, slots.data(), 64, id, flags), names);
      EXPECT_EQ(slots[(size_t)names * 64], 0xEEEE);
    }
  }
  EXPECT_EQ(ApiListOptionValues(ctx_, nullptr, sid::dmCopies), -1);  // not a pick setting
}

TEST_F(ApiServices, NodesAndTrials) {
  EXPECT_EQ(ApiFindSettingNode(sid::rdmBrightness, ctx_), ImgFindActiveNode(ctx_, sid::rdmBrightness));
  uint64_t before = StgGetValue(ctx_, sid::dmOrientation, nullptr);
  // The trial value always differs from the current one (2 when it is 1, otherwise 1), so the
  // unchanged setting afterwards shows that the trial was rolled back.
  EXPECT_FALSE(ApiRaisesAlertMessage(ctx_, sid::dmOrientation, 1, before == 1 ? 2 : 1, 1));
  EXPECT_EQ(StgGetValue(ctx_, sid::dmOrientation, nullptr), before);
  EXPECT_FALSE(ApiIsControlUsable(ctx_, 1, 1, 1));  // no such dialog
  // The model chooses its resolution from a list of codes.
  EXPECT_EQ(ApiGetResolutionForm(ctx_), 0);
}

// The check looks at the text alone: the accepted paths name files that this test never creates. A
// path must be absolute, end in .rpo in either case and contain no semicolon.
TEST_F(ApiServices, OverlayPaths) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {{"C:\\overlays\\form.rpo", true},  {"C:\\overlays\\form.RPO", true}, {"form.rpo", false},
               {"C:\\overlays\\form.rpx", false}, {"C:\\overlays\\form", false},    {"C:\\over;lays\\f.rpo", false},
               {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(ApiIsValidOverlayPath(c.path), c.ok) << (c.path ? c.path : "(null)");
}

TEST_F(ApiServices, PrepareFilePathLeavesNothingBehind) {
  namespace fs = std::filesystem;
  fs::create_directories(Host("C:\\out"));
  char full[260];
  // A folder one level down is made for the test and removed again.
  EXPECT_TRUE(ApiPrepareFilePath("C:\\out\\new\\file.txt", full));
  EXPECT_STREQ(full, "C:\\out\\new\\file.txt");
  EXPECT_FALSE(fs::exists(Host("C:\\out\\new")));
  // A file that is already there is neither truncated nor deleted.
  std::ofstream(Host("C:\\out\\kept.txt")) << "data";
  EXPECT_TRUE(ApiPrepareFilePath("C:\\out\\kept.txt", nullptr));
  EXPECT_EQ(fs::file_size(Host("C:\\out\\kept.txt")), 4u);
  // New file in an existing folder.
  EXPECT_TRUE(ApiPrepareFilePath("C:\\out\\fresh.txt", nullptr));
  EXPECT_FALSE(fs::exists(Host("C:\\out\\fresh.txt")));
  // Two missing levels: refused, nothing made.
  EXPECT_FALSE(ApiPrepareFilePath("C:\\out\\a\\b\\file.txt", full));
  // The buffer still held the path from the first call, so an empty string shows that a refusal
  // clears it.
  EXPECT_STREQ(full, "");
  EXPECT_FALSE(fs::exists(Host("C:\\out\\a")));
  // A folder is no file.
  EXPECT_FALSE(ApiPrepareFilePath("C:\\out", nullptr));
  EXPECT_TRUE(fs::exists(Host("C:\\out")));
  EXPECT_FALSE(ApiPrepareFilePath(nullptr, nullptr));
}

TEST_F(ApiServices, WatermarkFilesMustBeAbsoluteReadableAndOfTheirKind) {
  namespace fs = std::filesystem;
  // Folders with the right extensions, so that only the check for a regular file can turn them
  // down.
  fs::create_directories(Host("C:\\marks\\folder.bmp"));
  fs::create_directories(Host("C:\\marks\\folder.rpo"));
  // Builds a 14-byte bitmap file header, then the info header's size at offset 14, then 40 zero
  // bytes. Size 40 marks the BITMAPINFOHEADER form, which is accepted; 12 marks the older core
  // form, which is refused.
  auto bmp = [](uint32_t headerSize) {
    std::string s = "BM" + std::string(12, '\0');
    s.append(reinterpret_cast<const char*>(&headerSize), 4);
    return s + std::string(40, '\0');
  };
  std::ofstream(Host("C:\\marks\\new.bmp"), std::ios::binary) << bmp(40);
  std::ofstream(Host("C:\\marks\\core.bmp"), std::ios::binary) << bmp(12);
  // Four bytes end before the header size field, so the signature alone must not be enough.
  std::ofstream(Host("C:\\marks\\short.bmp"), std::ios::binary) << "BM12";
  std::ofstream(Host("C:\\marks\\form.rpo"), std::ios::binary) << "form";
  struct Case {
    int kind;
    const char* path;
    bool valid;
  } cases[] = {
      {2, "C:\\marks\\new.bmp", true},      {2, "marks\\new.bmp", false},         {2, "C:\\marks\\core.bmp", false},
      {2, "C:\\marks\\short.bmp", false},   {2, "C:\\marks\\folder.bmp", false}, {2, "C:\\marks\\none.bmp", false},
      {2, "C:\\marks\\form.rpo", false},    {3, "C:\\marks\\form.rpo", true},     {3, "C:\\MARKS\\FORM.RPO", true},
      {3, "form.rpo", false},               {3, "C:\\marks\\new.bmp", false},     {3, "C:\\marks\\folder.rpo", false},
      {3, "C:\\marks\\none.rpo", false},    {1, "C:\\marks\\new.bmp", false},
  };
  // Kind 2 takes bitmaps and kind 3 takes .rpo files; kind 1 refuses even a good bitmap. The
  // upper-case path is valid because machine paths are found without regard to case.
  for (const Case& c : cases)
    EXPECT_EQ(ApiIsValidWatermarkFile(ctx_, c.kind, c.path), c.valid) << c.kind << " " << c.path;
}

TEST_F(ApiServices, FontCheckTakesInstalledOutlineFamiliesByExactName) {
  kvp::test::AddFontFamily(u"Kavro Sans", true);
  kvp::test::AddFontFamily(u"@Kavro Sans", true);
  kvp::test::AddFontFamily(u"Kavro Bitmap", false);
  struct Case {
    const char* face;
    bool installed;
  } cases[] = {{"Kavro Sans", true},       {"kavro sans", false}, {"@Kavro Sans", false},
               {"Kavro Bitmap", false},    {"Kavro", false},      {"", false},
               {"Kavro Sans with a name longer than a face", false}, {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(ApiIsFontInstalled(ctx_, c.face), c.installed) << (c.face ? c.face : "(null)");
  // The same name was accepted just above, so the answer must follow the current font list and not
  // a remembered result.
  kvp::test::HideFontFamily(u"Kavro Sans");
  EXPECT_FALSE(ApiIsFontInstalled(ctx_, "Kavro Sans"));
  EXPECT_TRUE(ApiIsFontInstalled(ctx_, "DejaVu Sans"));  // a family fontconfig finds
}

}  // namespace
