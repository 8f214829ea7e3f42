// Capability lists of the installed model checked against its data file, the exclusion rules of the
// paper lists, bounded fill passes, the extent cap and the resolution table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "driverdata/img_caps.h"
#include "driverdata/img_image.h"
#include "driverdata/tests/img_test_support.h"
#include "settings/model_tables.h"
#include "kvplat/text.h"
#include "settings/setting_ids.h"

namespace {

// Second values of the option names of one feature of the model's data file, in file order.
std::vector<DWORD> DataFileCodes(const std::string& feature) {
  std::istringstream in(imgtest::ModelDataText());
  // The space at the end of the prefix matters: without it the feature PAPERSIZE would also match
  // lines of PAPERSIZE2. The star at the front keeps out *Default and *OpenUI lines.
  std::string line, prefix = "*" + feature + " ";
  std::vector<DWORD> codes;
  while (std::getline(in, line)) {
    // A match at position 0 only, which makes this a test for the start of the line.
    if (line.rfind(prefix, 0) != 0) continue;
    // The option name is what stands between the prefix and the first colon.
    std::string name = line.substr(prefix.size(), line.find(':') - prefix.size());
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName(name.c_str());
    // EXPECT and not ASSERT, since a function that returns a value can't use the fatal form. An
    // unknown name is reported and skipped, and the caller's size comparison then fails too.
    EXPECT_NE(e, nullptr) << name;
    if (e) codes.push_back(DWORD(e->second));
  }
  return codes;
}

class Caps : public imgtest::ModelContext {
 protected:
  void SetUp() override {
    imgtest::ModelContext::SetUp();
    // A fatal failure in the base only leaves the base's SetUp, so without this check the lines
    // below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    // Every unit installed and a roll source: no bin and no paper is excluded.
    StgSetValue(ctx_, Id("QDV_OptionRoll2Tray"), 1);
    StgSetValue(ctx_, Id("QDV_OptionCutTray"), 1);
    Set("QDV_IDC_PRESET_CHOICE_SOURCETRAY", "IDS_SOURCE_ROLL1");
  }
  // Calls a list function the way a caller would: once with a null buffer to learn the count, then
  // with a buffer of just that capacity, which must give the same count. per is the number of
  // values for each entry, 2 for pairs; count and capacity are in entries, so 10 papers need 20
  // LONGs.
  template <class T, class F>
  std::vector<T> TwoPass(F list, int per = 1) {
    int n = list(static_cast<T*>(nullptr), 0);
    // Nothing to list, or an error, gives an empty vector and skips the fill pass.
    if (n <= 0) return {};
    std::vector<T> v(size_t(n * per));
    EXPECT_EQ(list(v.data(), n), n);
    return v;
  }
};

TEST_F(Caps, ModelCapabilitiesMatchTheDataFile) {
  auto bins = TwoPass<WORD>([&](WORD* b, int c) { return ImgListInputBins(ctx_, b, c); });
  std::vector<DWORD> wantBins = DataFileCodes("QDV_IDC_PRESET_CHOICE_SOURCETRAY");
  ASSERT_EQ(bins.size(), wantBins.size());
  // The lists hold 16-bit codes, so the data file's values are cut to a WORD before they are
  // compared. Comparing by index checks the order too.
  for (size_t i = 0; i < bins.size(); ++i) EXPECT_EQ(bins[i], WORD(wantBins[i])) << i;

  auto papers = TwoPass<WORD>([&](WORD* p, int c) { return ImgListPaperIds(ctx_, p, sid::dmPaperSize, c); });
  // The context's driver INI holds no custom sizes: the ten user slots, empty, are not offered.
  std::vector<DWORD> wantPapers = DataFileCodes("QDV_IDC_PRESET_CHOICE_PAPERSIZE");
  std::erase_if(wantPapers, [](DWORD code) { return code >= 384 && code <= 393; });
  ASSERT_EQ(papers.size(), wantPapers.size());
  for (size_t i = 0; i < papers.size(); ++i) EXPECT_EQ(papers[i], WORD(wantPapers[i])) << i;

  auto sizes = TwoPass<LONG>([&](LONG* p, int c) { return ImgListPaperSizes(ctx_, p, sid::dmPaperSize, c); }, 2);
  ASSERT_EQ(sizes.size(), 2 * papers.size());
  for (size_t i = 0; i < papers.size(); ++i) {
    std::pair<LONG, LONG> got{sizes[2 * i], sizes[2 * i + 1]};
    // Sizes are in tenths of a millimetre: 2100 by 2970 is A4 at 210 by 297 mm, and 8410 by 11890
    // is A0. Size i belongs to paper i, so the two lists must have the same order.
    if (papers[i] == 9) {
      EXPECT_EQ(got, std::make_pair(LONG(2100), LONG(2970)));
    } else if (papers[i] == 267) {
      EXPECT_EQ(got, std::make_pair(LONG(8410), LONG(11890)));
    }
  }

  std::vector<DWORD> dpis = DataFileCodes("QDV_IDC_USER_QUALITY_CHOICE_RESOLUTION");
  auto pairs = TwoPass<LONG>([&](LONG* p, int c) { return ImgListResolutions(ctx_, p, 0, c); }, 2);
  ASSERT_EQ(pairs.size(), 2 * dpis.size());
  // Only the first value of each pair is compared with the data file.
  for (size_t i = 0; i < dpis.size(); ++i) EXPECT_EQ(pairs[2 * i], LONG(dpis[i]));
  auto codes = TwoPass<LONG>([&](LONG* p, int c) { return ImgListResolutionCodes(ctx_, p, c); });
  // These are the codes that the table lookups at the end of the file give for 300 and 600 dpi.
  EXPECT_EQ(codes, (std::vector<LONG>{1, 3}));

  EXPECT_EQ(ImgGetMaxCopies(ctx_), 999);
  SHORT lo[2] = {}, hi[2] = {};
  ASSERT_EQ(ImgGetScaleRange(ctx_, lo, hi), 1);
  EXPECT_EQ(lo[0], 20);
  EXPECT_EQ(hi[1], 400);
  // Both start at -1, so the 0 expected in the first one proves that it was written.
  LONG a = -1, b = -1;
  EXPECT_EQ(ImgGetMarginRanges(ctx_, &a, nullptr, nullptr, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1181);
  // Unwanted outputs may be null, as in the call above, but with none wanted at all the result is
  // 0.
  EXPECT_EQ(ImgGetMarginRanges(ctx_, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ImgGetShiftMarginRanges(ctx_, &a, nullptr, nullptr, nullptr), 0) << "no shift-margin node";
  EXPECT_EQ(ImgGetLandscapeAngle(ctx_), 90);
  EXPECT_EQ(ImgHasUsableNode(ctx_, 0, sid::dmPaperSize), 1);
  EXPECT_EQ(ImgHasUsableNode(ctx_, 0, Id("QDV_PrintMethodTime")), 0);
}

// Every listed paper has its size: the data file's for a paper of its own, the slot's (its dots at
// 1200 dpi in 0.1 mm) for the ten named custom sizes and the custom paper size (256).
TEST_F(Caps, EveryListedPaperHasItsSize) {
  std::map<DWORD, std::pair<LONG, LONG>> want;
  std::istringstream in(imgtest::ModelDataText());
  const std::string prefix = "*PageMMValue Size ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string name = line.substr(prefix.size(), line.find(':') - prefix.size());
    const ENUM_SYMBOL* e = StgFindEnumSymbolByName(name.c_str());
    ASSERT_NE(e, nullptr) << name;
    // Reading starts after the opening quote, so the stream yields the width and then the length.
    std::istringstream sizes(line.substr(line.find('"') + 1));
    LONG w = 0, l = 0;
    sizes >> w >> l;
    // The lists give papers as 16-bit codes, so the map is keyed by the low word.
    want[DWORD(e->second & 0xFFFF)] = {w, l};
  }
  // The user slots as the custom-size dialog stores them, each of another size; the custom paper size
  // from the settings.
  const WCHAR* ini = CfgGetIniPath(ctx_);
  ASSERT_NE(ini, nullptr);
  imgtest::HostPath(ini);  // its folder
  for (int slot = 0; slot < CFG_FREE_SIZE_USER_SLOTS; ++slot) {
    WCHAR section[CFG_FREE_SIZE_SECTION_CHARS];
    CfgFormatFreeSizeSection(section, slot, 0, ctx_);
    auto dec = [](long v) { return kvp::FromUtf8(std::to_string(v)); };
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmFreeSizeName", (u"Roll " + dec(slot)).c_str(), ini));
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmFreeSizeWidth", dec(12000 + 600 * slot).c_str(), ini));
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmFreeSizeLength", dec(24000 + 1200 * slot).c_str(), ini));
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmFreeSizeTray", u"7", ini));
    ASSERT_TRUE(CfgIniWriteString(section, u"wdmFreeSizeOrient", u"1", ini));
    // 12000 dots at 1200 dpi are 10 inches, or 2540 tenths of a millimetre, and each further 600
    // dots add 127. Slot 9 has 17400 dots, which gives 3683. The steps divide evenly, so rounding
    // plays no part.
    want[DWORD(384 + slot)] = {2540 + 127 * slot, 5080 + 254 * slot};
  }
  StgSetOptionValue(ctx_, sid::rdmPaperFreeSizeWidth, 18000);
  StgSetOptionValue(ctx_, sid::rdmPaperFreeSizeLength, 36000);
  // 18000 dots are 15 inches, hence 3810, and 36000 give 7620. The largest slot is 3683 wide, so a
  // mix-up with a slot would show.
  want[256] = {3810, 7620};

  auto papers = TwoPass<WORD>([&](WORD* p, int c) { return ImgListPaperIds(ctx_, p, sid::dmPaperSize, c); });
  auto sizes = TwoPass<LONG>([&](LONG* p, int c) { return ImgListPaperSizes(ctx_, p, sid::dmPaperSize, c); }, 2);
  ASSERT_EQ(sizes.size(), 2 * papers.size());
  std::set<WORD> listed(papers.begin(), papers.end());
  // The loop below checks only papers that are listed, so the custom size and the first slot are
  // required here by name.
  EXPECT_EQ(listed.count(256), 1u);
  EXPECT_EQ(listed.count(384), 1u);
  for (size_t i = 0; i < papers.size(); ++i) {
    SCOPED_TRACE("paper " + std::to_string(papers[i]));
    auto w = want.find(papers[i]);
    // A listed paper without a known size ends the test, because the next check reads through the
    // iterator.
    ASSERT_NE(w, want.end());
    EXPECT_EQ(std::make_pair(sizes[2 * i], sizes[2 * i + 1]), w->second);
  }
}

TEST_F(Caps, ExcludedPapersMissOnlyFromThePaperSizeList) {
  // Replaces the roll source from SetUp, under which no paper is excluded.
  Set("QDV_IDC_PRESET_CHOICE_SOURCETRAY", "IDS_SOURCE_CUTSHEET");
  auto eight = TwoPass<WORD>([&](WORD* p, int c) { return ImgListPaperIds(ctx_, p, sid::dmPaperSize, c); });
  EXPECT_EQ(std::set<WORD>(eight.begin(), eight.end()).count(267), 0u) << "A0 is excluded on the tray";
  // A null buffer asks for the count only. Names and ids must be filtered alike, or name i would
  // no longer belong to id i.
  std::vector<WORD> names(size_t(ImgListPaperNames(ctx_, nullptr, 64, sid::dmPaperSize, 0)));
  EXPECT_EQ(names.size(), eight.size());
  auto out = TwoPass<WORD>([&](WORD* p, int c) { return ImgListPaperIds(ctx_, p, sid::rdmOutPaperSize, c); });
  EXPECT_EQ(int(out.size()), ImgGetOptionCount(ctx_, sid::rdmOutPaperSize)) << "every option of setting 46";
}

TEST_F(Caps, FillPassesStopAtTheCapacity) {
  int n = ImgListPaperIds(ctx_, nullptr, sid::dmPaperSize, 0);
  // The list must be longer than the capacity of 3 used below, or the call would stop at its own
  // end and prove nothing.
  ASSERT_GT(n, 3);
  // The buffer is larger than the capacity passed, and the filler value behind it shows any write
  // that goes too far.
  std::vector<WORD> codes(5, 0xBEEF);
  EXPECT_EQ(ImgListPaperIds(ctx_, codes.data(), sid::dmPaperSize, 3), 3);
  EXPECT_EQ(codes[3], 0xBEEF);
  const int width = 8;
  std::vector<WCHAR> names(size_t(width) * 3, u'#');
  EXPECT_EQ(ImgListInputBinNames(ctx_, names.data(), width, 2), 2);
  // Names lie in fixed fields of 8 characters, so the third field starts at index 16.
  EXPECT_EQ(names[size_t(2 * width)], u'#') << "the third field is left alone";
  EXPECT_EQ(names[size_t(width - 1)], 0) << "each field is zero-ended";
  std::vector<LONG> res(4, -7);
  EXPECT_EQ(ImgListResolutions(ctx_, res.data(), 0, 1), 1);
  // The capacity counts pairs: with 1, the call may write res[0] and res[1], and res[2] is the
  // first that must stay.
  EXPECT_EQ(res[2], -7);
  std::vector<DWORD> allowed(2, 0xFEED);
  EXPECT_EQ(ImgListAllowedCodes(ctx_, allowed.data(), sid::rdmOutPaperSize, 1), 1);
  EXPECT_EQ(allowed[1], 0xFEEDu);
}

TEST_F(Caps, ExtentIsCappedInItsPackedForm) {
  LONG whole[2] = {};
  ASSERT_EQ(ImgGetPaperExtentInt(ctx_, whole, 0), 1);
  EXPECT_EQ(whole[0], 2100);
  EXPECT_EQ(whole[1], 2570);
  // The length is in the high word and the width in the low word. The packed value is returned
  // even without a buffer.
  EXPECT_EQ(ImgGetPaperExtent(ctx_, nullptr, IMG_EXTENT_MIN), (2570u << 16) | 2100u);
  ASSERT_EQ(ImgGetPaperExtentInt(ctx_, whole, 1), 1);
  EXPECT_EQ(whole[0], 9144);
  EXPECT_EQ(whole[1], 150000);
  SHORT packed[2] = {};
  // 150000 doesn't fit in a signed 16-bit value and is held at 32767; plain truncation would have
  // given 18928. The width of 9144 fits and stays. The selector 5 gives the same extent as the 1
  // passed above.
  EXPECT_EQ(ImgGetPaperExtent(ctx_, packed, 5), (32767u << 16) | 9144u) << "capped, not wrapped";
  EXPECT_EQ(packed[1], 32767);
}

TEST(ResolutionTable, LookupsAndCompleteness) {
  std::set<DWORD> codes;
  int rows = 0;
  // The table has no stored length: a row with code 0 ends it, so no real row may have that code.
  for (const RESOLUTION_ROW* r = StgGetResolutionTable(); r->code; ++r, ++rows) codes.insert(r->code);
  EXPECT_EQ(rows, 15);
  // As many different codes as rows means that no code occurs twice.
  EXPECT_EQ(codes.size(), 15u);
  struct {
    DWORD got, want;
  } cases[] = {
      {ImgResolutionCodeByDpi(600, 600), 3},  {ImgResolutionCodeByDpi(150, 150), 33},
      {ImgResolutionCodeByDpi(0, 600), 0},    {ImgResolutionCodeByDpi(600, 300), 0},
      {ImgResolutionCodeByXDpi(300), 1},      {ImgResolutionCodeByXDpi(700), 0},
      {ImgResolutionCodeAfter(600, 3), 17},   {ImgResolutionCodeAfter(600, 19), 36},
      {ImgResolutionCodeAfter(600, 20), 0},   {ImgResolutionCodeAfter(600, 99), 0},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

}  // namespace
