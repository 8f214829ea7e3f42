// The agreement of a DEVMODE the driver hands out: each public field against the driver's own field in
// the DEVMODE's private part and against the data's limits.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "kvplat/devmode.h"
#include "settings/devmode_agreement.h"
#include "settings/paper_geometry.h"
#include "settings/public_fields.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

using namespace kvstgtest;

namespace {

DWORD Dots(LONG tenths) { return StgLengthToDots(STG_UNIT_METRIC, DWORD(tenths), 1200); }

class DevmodeAgreement : public OneContextTest {
 protected:
  void SetUp() override {
    OneContextTest::SetUp();
    // No preset, as a set-up leaves a printer's settings: this printer lists none.
    if (ctx_) StgSetOptionValue(ctx_, sid::rdmPresetNo, 118);
  }
  // The store's DEVMODE with the private settings changed first (in the store) and the public fields
  // changed after, as a road would hand it out.
  std::vector<BYTE> Handed(const std::function<void(SETTING_CONTEXT*)>& settings,
                           const std::function<void(DEVMODEW*)>& fields) {
    std::vector<BYTE> kept(STG_DEVMODE_SIZE);
    std::memcpy(kept.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
    if (settings) settings(ctx_);
    std::vector<BYTE> dm(STG_DEVMODE_SIZE);
    std::memcpy(dm.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
    std::memcpy(StgGetDevmode(ctx_), kept.data(), STG_DEVMODE_SIZE);
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    std::vector<WCHAR> name(d->dmFormName, d->dmFormName + CCHFORMNAME);
    if (fields) fields(d);
    // A paper the fields chose is named as a road names it, unless the fields name it themselves.
    if (std::equal(name.begin(), name.end(), d->dmFormName)) StgWritePaperFormName(ctx_, d);
    return dm;
  }
  // The field the check names, or "" when it finds the DEVMODE agrees.
  std::string Disagreement(std::vector<BYTE>& dm, STG_DEVMODE_DISAGREEMENT* d = nullptr) {
    STG_DEVMODE_DISAGREEMENT found{};
    if (!StgFindDevmodeDisagreement(ctx_, reinterpret_cast<const DEVMODEW*>(dm.data()), &found)) return "";
    if (d) *d = found;
    return found.field;
  }
  static void Custom(DEVMODEW* dm, SHORT length, SHORT width) {
    dm->dmPaperSize = DMPAPER_USER;
    dm->dmPaperLength = length;
    dm->dmPaperWidth = width;
    dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  }
  static std::function<void(SETTING_CONTEXT*)> OwnSize(LONG length, LONG width) {
    return [=](SETTING_CONTEXT* ctx) {
      StgSetValue(ctx, sid::rdmPaperFreeSizeLength, Dots(length));
      StgSetValue(ctx, sid::rdmPaperFreeSizeWidth, Dots(width));
    };
  }
};

TEST_F(DevmodeAgreement, EachPublicFieldAgainstTheDriversOwnAndTheLimits) {
  using Settings = std::function<void(SETTING_CONTEXT*)>;
  using Fields = std::function<void(DEVMODEW*)>;
  struct Case {
    const char* what;
    Settings settings;
    Fields fields;
    const char* field;  // "" when the DEVMODE agrees
  };
  LONG lo = 0, hi = 0;
  ASSERT_EQ(StgGetCustomSizeLimits(ctx_, sid::wdmFreeSizeLength, &lo, &hi), 1);
  const Case cases[] = {
      {"the store as the driver holds it", nullptr, nullptr, ""},
      {"a custom size as the driver holds it", OwnSize(5000, 3000), [](DEVMODEW* dm) { Custom(dm, 5000, 3000); }, ""},
      // A size the printer takes only fed across is held the other way round by the driver.
      {"a custom size fed across", OwnSize(3000, 2500), [](DEVMODEW* dm) { Custom(dm, 2500, 3000); }, ""},
      {"a custom size laid on a landscape page", OwnSize(5000, 3000),
       [](DEVMODEW* dm) {
         Custom(dm, 3000, 5000);
         dm->dmOrientation = DMORIENT_LANDSCAPE;
       },
       ""},
      // The driver's own custom size is longer than the public fields hold: they claim no size at all.
      {"a custom size of nothing", OwnSize(15000, 2100),
       [](DEVMODEW* dm) {
         Custom(dm, 0, 0);
         dm->dmFields &= ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH);
       },
       "dmPaperLength"},
      {"a custom length the driver does not hold", OwnSize(2970, 2100), [](DEVMODEW* dm) { Custom(dm, 5000, 2100); },
       "dmPaperLength"},
      {"a custom width the driver does not hold", OwnSize(5000, 2100), [](DEVMODEW* dm) { Custom(dm, 5000, 3000); },
       "dmPaperWidth"},
      {"a custom size wider than the printer takes either way", OwnSize(10000, 10000),
       [](DEVMODEW* dm) { Custom(dm, 10000, 10000); }, "dmPaperLength"},
      {"a custom size shorter than the printer takes", OwnSize(1000, 1000), [](DEVMODEW* dm) { Custom(dm, 1000, 1000); },
       "dmPaperLength"},
      {"one length bit without the other", nullptr, [](DEVMODEW* dm) { dm->dmFields |= DM_PAPERLENGTH; }, "dmFields"},
      {"neither a paper code nor a size", nullptr,
       [](DEVMODEW* dm) { dm->dmFields &= ~DWORD(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH); }, "dmFields"},
      {"A4 with Letter's lengths", nullptr,
       [](DEVMODEW* dm) {
         dm->dmPaperSize = DMPAPER_A4;
         dm->dmPaperLength = 2794;
         dm->dmPaperWidth = 2159;
       },
       "dmPaperLength"},
      {"an orientation of neither kind", nullptr, [](DEVMODEW* dm) { dm->dmOrientation = 3; }, "dmOrientation"},
      {"a quality the driver does not print at", [](SETTING_CONTEXT* ctx) { StgSetValue(ctx, sid::rdmDstResolutionW, 600); },
       [](DEVMODEW* dm) {
         dm->dmPrintQuality = 300;
         dm->dmYResolution = 300;
       },
       "dmPrintQuality"},
      {"copies beyond the printer's", nullptr, [](DEVMODEW* dm) { dm->dmCopies = 0; }, "dmCopies"},
      {"collation without sorting", [](SETTING_CONTEXT* ctx) { StgSetValue(ctx, sid::rdmFuncSelectSort, 0); },
       [](DEVMODEW* dm) {
         dm->dmFields |= DM_COLLATE;
         dm->dmCollate = 1;
       },
       "dmCollate"},
      {"duplex the driver does not print", [](SETTING_CONTEXT* ctx) { StgSetValue(ctx, sid::rdmFuncSelectDuplex, 0); },
       [](DEVMODEW* dm) { dm->dmDuplex = DMDUP_VERTICAL; }, "dmDuplex"},
      {"a media type the driver does not print", [](SETTING_CONTEXT* ctx) { StgSetValue(ctx, sid::rdmMediaType, 301); },
       [](DEVMODEW* dm) { dm->dmMediaType = 1; }, "dmMediaType"},
      {"a colour mode of none", nullptr,
       [](DEVMODEW* dm) {
         dm->dmFields |= DM_COLOR;
         dm->dmColor = 7;
       },
       "dmColor"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<BYTE> dm = Handed(k.settings, k.fields);
    std::vector<BYTE> store(STG_DEVMODE_SIZE);
    std::memcpy(store.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE);
    EXPECT_EQ(Disagreement(dm), k.field);
    EXPECT_EQ(std::memcmp(store.data(), StgGetDevmode(ctx_), STG_DEVMODE_SIZE), 0) << "the check changed the context";
  }
}

// The disagreement names both values; a DEVMODE of the old public size is read within it, its private
// part where that size puts it.
TEST_F(DevmodeAgreement, NamesBothValuesAndReadsAnOldDevmodeWithinItsSizes) {
  std::vector<BYTE> dm = Handed(OwnSize(2970, 2100), [](DEVMODEW* d) { Custom(d, 5000, 2100); });
  STG_DEVMODE_DISAGREEMENT d{};
  ASSERT_EQ(Disagreement(dm, &d), "dmPaperLength");
  EXPECT_EQ(d.value, 5000);
  EXPECT_EQ(d.otherValue, 2970);
  EXPECT_EQ(std::string(d.other), "rdmPaperFreeSizeLength (0.1 mm)");
  // The same DEVMODE with a 188-byte public part: the private part follows it there.
  std::vector<BYTE> old(188 + STG_DEVMODE_PRIVATE_SIZE);
  std::memcpy(old.data(), dm.data(), 188);
  std::memcpy(old.data() + 188, dm.data() + STG_DEVMODE_PUBLIC_SIZE, STG_DEVMODE_PRIVATE_SIZE);
  reinterpret_cast<DEVMODEW*>(old.data())->dmSize = 188;
  reinterpret_cast<DEVMODEW*>(old.data())->dmSpecVersion = DM_SPEC_OLD;
  EXPECT_EQ(Disagreement(old), "dmPaperLength");
  reinterpret_cast<DEVMODEW*>(old.data())->dmPaperLength = 2970;
  EXPECT_EQ(Disagreement(old), "");
  // Nothing to check: none, or a header this driver does not read.
  EXPECT_EQ(StgFindDevmodeDisagreement(ctx_, nullptr, nullptr), 0);
  reinterpret_cast<DEVMODEW*>(old.data())->dmSize = 40;
  EXPECT_EQ(Disagreement(old), "");
}

// Beside the paper's sizes, the check judges the header, the form name, the scale, the resolution, the tray
// and every reference to a list, and a sheet longer than a public length holds.
TEST_F(DevmodeAgreement, TheHeaderTheNameTheOtherFieldsAndTheReferences) {
  using Settings = std::function<void(SETTING_CONTEXT*)>;
  using Fields = std::function<void(DEVMODEW*)>;
  const LONG banner = 50000;
  const struct {
    const char* what;
    Settings settings;
    Fields fields;
    const char* field;
  } cases[] = {
      {"a sheet longer than a public length", OwnSize(banner, 2100),
       [](DEVMODEW* dm) { Custom(dm, STG_PUBLIC_SIDE_MAX, 2100); }, ""},
      {"a public length shorter than the sheet", OwnSize(banner, 2100), [](DEVMODEW* dm) { Custom(dm, 32000, 2100); },
       "dmPaperLength"},
      {"the field's largest value for a shorter sheet", OwnSize(30000, 2100),
       [](DEVMODEW* dm) { Custom(dm, STG_PUBLIC_SIDE_MAX, 2100); }, "dmPaperLength"},
      {"a sheet past the printer's longest", OwnSize(150001, 2100),
       [](DEVMODEW* dm) { Custom(dm, STG_PUBLIC_SIDE_MAX, 2100); }, "rdmPaperFreeSizeLength (0.1 mm)"},
      {"inch values a hundredth off the sheet",
       [](SETTING_CONTEXT* ctx) {
         OwnSize(6789, 2970)(ctx);
         StgSetValue(ctx, sid::rdmDspUnit, 1);
         StgSetValue(ctx, sid::wdmInputFreeSizeType, 1);
         StgSetValue(ctx, sid::rdmPaperINCHLength, 2672);
         StgSetValue(ctx, sid::rdmPaperINCHWidth, 1169);
       },
       [](DEVMODEW* dm) { Custom(dm, 6789, 2970); }, "rdmPaperINCHLength"},
      // 431.8 x 914.4 mm is 17 x 36 in.: its inch values are those hundredths in either display unit, and a
      // size between two hundredths has none, whatever unit it was typed in.
      {"an inch size without its inch values", OwnSize(4318, 9144), [](DEVMODEW* dm) { Custom(dm, 4318, 9144); },
       "rdmPaperINCHLength"},
      {"inch values left from another size in millimetre display",
       [](SETTING_CONTEXT* ctx) {
         OwnSize(5000, 3000)(ctx);
         StgSetValue(ctx, sid::rdmDspUnit, 0);
         StgSetValue(ctx, sid::rdmPaperINCHLength, 1700);
         StgSetValue(ctx, sid::rdmPaperINCHWidth, 3600);
       },
       [](DEVMODEW* dm) { Custom(dm, 5000, 3000); }, "rdmPaperINCHLength"},
      {"a form name of another paper", nullptr,
       [](DEVMODEW* dm) {
         std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
         std::memcpy(dm->dmFormName, u"A0", 4);
       },
       "dmFormName"},
      {"no form name", nullptr, [](DEVMODEW* dm) { std::memset(dm->dmFormName, 0, sizeof dm->dmFormName); },
       "dmFormName"},
      {"a scale claimed", nullptr, [](DEVMODEW* dm) { dm->dmFields |= DM_SCALE; }, "dmScale"},
      {"a scale the driver does not print by", nullptr, [](DEVMODEW* dm) { dm->dmScale = 150; }, "dmScale"},
      {"another spec version", nullptr, [](DEVMODEW* dm) { dm->dmSpecVersion = DM_SPEC_400; }, "dmSpecVersion"},
      {"no printer's name", nullptr, [](DEVMODEW* dm) { dm->dmDeviceName[0] = 0; }, "dmDeviceName"},
      {"another printer's name", nullptr,
       [](DEVMODEW* dm) {
         std::memset(dm->dmDeviceName, 0, sizeof dm->dmDeviceName);
         std::memcpy(dm->dmDeviceName, u"Another printer", 30);
       },
       "dmDeviceName"},
      {"the printer's name and a character more", nullptr,
       [](DEVMODEW* dm) { dm->dmDeviceName[std::char_traits<char16_t>::length(dm->dmDeviceName)] = u'Q'; },
       "dmDeviceName"},
      {"the printer's name in other letters' case", nullptr,
       [](DEVMODEW* dm) {
         for (WCHAR& c : dm->dmDeviceName) c = c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c;
       },
       ""},
      {"another model's private part", nullptr,
       [](DEVMODEW* dm) { reinterpret_cast<BYTE*>(dm)[PDM_OFF_MODEL_ID] ^= 1; }, "private model id"},
      {"a vertical resolution of its own", [](SETTING_CONTEXT* ctx) { StgSetValue(ctx, sid::rdmDstResolutionH, 300); },
       nullptr, "rdmDstResolutionH"},
      {"a tray the printer lacks", nullptr, [](DEVMODEW* dm) { dm->dmDefaultSource = 999; }, "dmDefaultSource"},
      {"a preset outside the slots", nullptr, [](DEVMODEW* dm) { reinterpret_cast<BYTE*>(dm)[370] = 16; },
       "rdmPresetNo"},
      {"a quality entry outside the map",
       [](SETTING_CONTEXT* ctx) {
         StgSetValue(ctx, sid::rdmUseUserMacro, 1);
         StgSetValue(ctx, sid::rdmUserPrintMacro, 40);
       },
       nullptr, "rdmUserPrintMacro"},
      {"a stamp past the list",
       [](SETTING_CONTEXT* ctx) {
         StgSetValue(ctx, sid::rdmFuncSelectWaterMark, 1);
         StgSetOptionValue(ctx, sid::rdmWmID, 31);
       },
       nullptr, "rdmWmID"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<BYTE> dm = Handed(k.settings, k.fields);
    EXPECT_EQ(Disagreement(dm), k.field);
  }
}

}  // namespace
