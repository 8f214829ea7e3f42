// Document properties without a sheet: the size answer opens nothing, a merge without a write answers
// IDOK, a write that cannot be made answers -1 and leaves the caller's output as it was.
#include <gtest/gtest.h>

#include <vector>

#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/time.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "ui_docprops.h"
#include "ui_fixture.h"
#include "settings/store.h"
#include "ui_workers.h"

using namespace uitest;

namespace {

class DocProps : public ModelPrinterTest {};

TEST_F(DocProps, SizeAnswersOpenNothing) {
  std::vector<BYTE> out(2048, 0xCC);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer_, name_.data(), D(out), nullptr, 0), 1236);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer_, name_.data(), nullptr, nullptr, DM_COPY), 1236);
  EXPECT_EQ(UiAdvancedDocumentProperties(nullptr, printer_, name_.data(), nullptr, nullptr), 1236);
  // A printer handle that is no printer's: nothing is opened for the size either.
  EXPECT_EQ(UiDocumentProperties(nullptr, (HANDLE)0x7777, nullptr, nullptr, nullptr, 0), 1236);
  EXPECT_EQ(out[0], 0xCC);
  DOCUMENTPROPERTYHEADER h{};
  h.cbSize = sizeof h;
  h.hPrinter = printer_;
  h.fMode = 0;
  EXPECT_EQ(UiDocumentPropertiesSilent(&h, nullptr, 0), 1236);
  EXPECT_EQ(h.cbOut, 1236u);
}

TEST_F(DocProps, MergeWithoutWriteAnswersIdok) {
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  std::vector<BYTE> in = StoreDevmode(ctx);
  StgReleaseContext(ctx, 0);
  D(in)->dmOrientation = DMORIENT_LANDSCAPE;
  std::vector<BYTE> out(STG_DEVMODE_SIZE, 0xCC);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer_, name_.data(), D(out), D(in), DM_MODIFY), IDOK);
  EXPECT_EQ(out[0], 0xCC);  // nothing asked to be written
}

TEST_F(DocProps, SilentCopyWritesTheDriversDevmode) {
  std::vector<BYTE> out(STG_DEVMODE_SIZE, 0xCC);
  const std::vector<BYTE> before = out;
  EXPECT_EQ(UiDocumentProperties(nullptr, printer_, name_.data(), D(out), nullptr, DM_COPY), 1);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(size_t(dm->dmSize) + dm->dmDriverExtra, size_t(STG_DEVMODE_SIZE));
  EXPECT_NE(dm->dmFields, 0xCCCCCCCCu);
  // A printer that cannot be had: -1, nothing written.
  out = before;
  EXPECT_EQ(UiDocumentProperties(nullptr, (HANDLE)0x7777, nullptr, D(out), nullptr, DM_COPY), -1);
  EXPECT_EQ(out, before);
}

TEST_F(DocProps, EnvironmentFromTheCallersMode) {
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  UiSetDocumentEnvironment(ctx, DM_USER_DEFAULT | DM_NOPERMISSION);
  EXPECT_EQ(StgGetCallSrc(ctx), 1);
  EXPECT_EQ(StgGetNoPermission(ctx), 1);
  EXPECT_EQ(StgGetPropertyType(ctx), 0);
  UiSetDocumentEnvironment(ctx, DM_COPY);
  EXPECT_EQ(StgGetCallSrc(ctx), 0);
  EXPECT_EQ(StgGetNoPermission(ctx), 0);
  StgReleaseContext(ctx, 0);
}

// A document's DEVMODE starts from the printer's settings, whatever the document before it set: a context
// the last call released to the cache brings none of that document's settings along. The first document
// shows inches, has a sheet longer than a public length holds, and sets its orientation, copies, scale and
// resolution; the second gives the same paper without a private part and leaves every other field to the
// driver, and so gets what a machine that saw nothing before gives.
TEST_F(DocProps, APublicOnlyDocumentTakesNothingOfTheDocumentBefore) {
  kvp::test::SetTickCount(100000);  // the context released is taken again, however slow the run
  SETTING_CONTEXT* ctx = Open();
  ASSERT_NE(ctx, nullptr);
  StgSetValue(ctx, sid::rdmDspUnit, 1);
  StgSetOneOffSize(ctx, 9920, StgSideDots(STG_UNIT_METRIC, 50000));
  DEVMODEW* own = StgGetDevmode(ctx);
  own->dmPaperSize = DMPAPER_USER;
  own->dmPaperWidth = StgPublicSide(9920);
  own->dmPaperLength = STG_PUBLIC_SIDE_MAX;
  own->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  own->dmOrientation = DMORIENT_LANDSCAPE;
  own->dmCopies = 7;
  own->dmScale = 50;
  own->dmPrintQuality = 300;
  own->dmFields |= DM_ORIENTATION | DM_COPIES | DM_SCALE | DM_PRINTQUALITY;
  std::vector<BYTE> whole = StoreDevmode(ctx);
  StgReleaseContext(ctx, STG_RELEASE_FREE);
  std::vector<BYTE> publicOnly(whole.begin(), whole.begin() + 220);
  D(publicOnly)->dmDriverExtra = 0;
  // The fields it leaves to the driver: the paper alone is the caller's.
  D(publicOnly)->dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  auto docprops = [&](std::vector<BYTE>& in) {
    std::vector<BYTE> out(STG_DEVMODE_SIZE, 0);
    EXPECT_EQ(UiDocumentProperties(nullptr, printer_, name_.data(), D(out), D(in), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    return out;
  };
  const std::vector<BYTE> first = docprops(whole);
  const std::vector<BYTE> afterTheWhole = docprops(publicOnly);
  StgPurgeContextCache(1);
  const std::vector<BYTE> onAFreshMachine = docprops(publicOnly);
  kvp::test::UseRealClock();
  EXPECT_NE(first, onAFreshMachine);
  EXPECT_TRUE(afterTheWhole == onAFreshMachine);
}

}  // namespace
