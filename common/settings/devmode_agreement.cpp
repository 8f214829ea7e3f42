// The agreement of a DEVMODE the driver hands out with its own private part and with the data's limits.
#include "settings/devmode_agreement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/free_size.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "kvplat/devmode.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/public_fields.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// The context reads the DEVMODE's own fields while the check runs: a copy of its store whose DEVMODE part
// holds the DEVMODE (its public part within its dmSize, its private part within its dmDriverExtra). The
// context's own store comes back whatever the check found.
class DevmodeAsStore {
 public:
  DevmodeAsStore(SETTING_CONTEXT* ctx, const DEVMODEW* dm) : ctx_(ctx), kept_(ctx->store) {
    copy_ = static_cast<SETTING_STORE*>(StgAllocZero(sizeof(SETTING_STORE)));
    if (!copy_) return;
    std::memcpy(copy_, kept_, sizeof(SETTING_STORE));
    const BYTE* from = reinterpret_cast<const BYTE*>(dm);
    const size_t pub = std::min<size_t>(dm->dmSize, STG_DEVMODE_PUBLIC_SIZE);
    const size_t priv = std::min<size_t>(dm->dmDriverExtra, STG_DEVMODE_PRIVATE_SIZE);
    // The header keeps the store's sizes: the fields are read by the store's layout.
    const size_t header = DM_OFF_FIELDS;
    std::memcpy(copy_->bytes + header, from + header, pub - header);
    std::memcpy(copy_->bytes + STG_DEVMODE_PUBLIC_SIZE, from + dm->dmSize, priv);
    ctx_->store = copy_;
  }
  ~DevmodeAsStore() {
    ctx_->store = kept_;
    StgFree(copy_);
  }
  DevmodeAsStore(const DevmodeAsStore&) = delete;
  DevmodeAsStore& operator=(const DevmodeAsStore&) = delete;
  bool ok() const { return copy_ != nullptr; }

 private:
  SETTING_CONTEXT* ctx_;
  SETTING_STORE* kept_;
  SETTING_STORE* copy_ = nullptr;
};

int64_t Val(SETTING_CONTEXT* ctx, WORD id) { return (int64_t)(int32_t)(DWORD)StgGetValue(ctx, id, nullptr); }

struct Finding {
  STG_DEVMODE_DISAGREEMENT* out;
  bool found = false;
  // Records the first disagreement; true when there was one.
  bool operator()(const char* field, int64_t value, const char* other, int64_t otherValue) {
    if (found) return true;
    found = true;
    if (out) *out = {field, value, other, otherValue};
    return true;
  }
};

// Tenths of a millimetre of a length in 1200-dpi dots, as the DEVMODE holds it.
int64_t Tenths(int64_t dots) { return dots <= 0 ? 0 : (int64_t)StgDotsToLength(STG_UNIT_METRIC, (DWORD)dots, 1200); }
bool Near(int64_t a, int64_t b) { return a - b <= 1 && b - a <= 1; }

// The model's custom-size limits of the width or the length in tenths of a millimetre, within what the
// DEVMODE's 16-bit fields hold.
void Limits(SETTING_CONTEXT* ctx, bool length, int64_t* lo, int64_t* hi) {
  const MODEL_BLOCK* m = ctx->model ? ctx->model : StgGetModelBlock();
  const DWORD loDots = (DWORD)(length ? m->customLengthMin : m->customWidthMin);
  const DWORD hiDots = std::min<DWORD>((DWORD)(length ? m->customLengthMax : m->customWidthMax), STG_FREE_SHORT_MAX_DOTS);
  *lo = StgDotsToLength(STG_UNIT_METRIC, loDots, 1200);
  if (StgLengthToDots(STG_UNIT_METRIC, (DWORD)*lo, 1200) < loDots) ++*lo;
  *hi = StgDotsToLength(STG_UNIT_METRIC, hiDots, 1200);
  if (StgLengthToDots(STG_UNIT_METRIC, (DWORD)*hi, 1200) > hiDots && *hi > 0) --*hi;
}

// A width and length (tenths) the printer takes, the sheet fed one way or the other.
bool Fits(SETTING_CONTEXT* ctx, LONG width, LONG length) {
  return StgCustomSizeFits(ctx, width, length) || StgCustomSizeFits(ctx, length, width);
}

// The paper: the code claimed, its size in the public fields, and the driver's own custom size.
void CheckPaper(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  const DWORD fields = dm->dmFields;
  if ((fields & both) != 0 && (fields & both) != both)
    f("dmFields", fields & both, "both paper length bits", both);
  const DWORD code = (DWORD)(LONG)dm->dmPaperSize;
  const bool lengths = (fields & both) == both;
  if (!(fields & DM_PAPERSIZE) && !lengths) f("dmFields", fields, "a paper code or a size", DM_PAPERSIZE);
  const bool custom = RuleIsCustomPaperCode(code) || ((fields & both) == both && !(fields & DM_PAPERSIZE));
  if (!custom) {
    // A standard paper: its own size, as the page lies or turned.
    LONG size[2];
    if (lengths) f("dmFields", fields & both, "a standard paper's size bits", 0);
    if ((dm->dmPaperLength || dm->dmPaperWidth) && ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize)) {
      const bool same = Near(size[0], dm->dmPaperWidth) && Near(size[1], dm->dmPaperLength);
      const bool turned = Near(size[1], dm->dmPaperWidth) && Near(size[0], dm->dmPaperLength);
      if (!same && !turned) f("dmPaperLength", dm->dmPaperLength, "the paper's length", size[1]);
    }
    return;
  }
  // A custom size is a size: both lengths, each within the printer's limits.
  if (!lengths || dm->dmPaperLength <= 0 || dm->dmPaperWidth <= 0) {
    f("dmPaperLength", dm->dmPaperLength, "a custom size's length bits", fields & both);
    return;
  }
  if (!Fits(ctx, dm->dmPaperWidth, dm->dmPaperLength)) {
    int64_t lo, hi;
    Limits(ctx, true, &lo, &hi);
    f("dmPaperLength", dm->dmPaperLength, "the custom-size limit", dm->dmPaperLength > hi ? hi : lo);
    return;
  }
  if (code != DMPAPER_USER) return;
  // The one-off custom size: the driver's own length and width are the public ones (as the page lies).
  const int64_t length = Tenths(Val(ctx, sid::rdmPaperFreeSizeLength));
  const int64_t width = Tenths(Val(ctx, sid::rdmPaperFreeSizeWidth));
  // The driver holds the size the other way round where the page lies landscape, or where the printer takes
  // the sheet only fed across.
  const bool same = Near(length, dm->dmPaperLength) && Near(width, dm->dmPaperWidth);
  const bool across = dm->dmOrientation == DMORIENT_LANDSCAPE || !StgCustomSizeFits(ctx, dm->dmPaperWidth, dm->dmPaperLength);
  const bool exchanged = across && Near(length, dm->dmPaperWidth) && Near(width, dm->dmPaperLength);
  if (!same && !exchanged) {
    if (!Near(length, dm->dmPaperLength) && !Near(width, dm->dmPaperLength))
      f("dmPaperLength", dm->dmPaperLength, "rdmPaperFreeSizeLength (0.1 mm)", length);
    else
      f("dmPaperWidth", dm->dmPaperWidth, "rdmPaperFreeSizeWidth (0.1 mm)", width);
    return;
  }
  // Shown in inches, the size the user typed or took is the inch one.
  if (CfgIsInchCustomPaper(ctx) && Val(ctx, sid::wdmInputFreeSizeType) == 1) {
    const int64_t inchLength = Val(ctx, sid::rdmPaperINCHLength), inchWidth = Val(ctx, sid::rdmPaperINCHWidth);
    if (inchLength && inchWidth) {
      const int64_t l = CfgHundredthInchToTenthMm((DWORD)inchLength), w = CfgHundredthInchToTenthMm((DWORD)inchWidth);
      const bool inchSame = Near(l, length) && Near(w, width);
      if (!inchSame) {
        if (!Near(l, length)) f("dmPaperLength", length, "rdmPaperINCHLength (0.1 mm)", l);
        else f("dmPaperWidth", width, "rdmPaperINCHWidth (0.1 mm)", w);
      }
    }
  }
}

void CheckOthers(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  const DWORD fields = dm->dmFields;
  if ((fields & DM_ORIENTATION) && dm->dmOrientation != DMORIENT_PORTRAIT && dm->dmOrientation != DMORIENT_LANDSCAPE)
    f("dmOrientation", dm->dmOrientation, "portrait or landscape", DMORIENT_PORTRAIT);
  // The print quality is the destination resolution the driver prints at.
  if (fields & DM_PRINTQUALITY) {
    const int64_t dpi = Val(ctx, sid::rdmDstResolutionW);
    if (dm->dmPrintQuality != dpi) f("dmPrintQuality", dm->dmPrintQuality, "rdmDstResolutionW", dpi);
    if ((fields & DM_YRESOLUTION) && dm->dmYResolution != dm->dmPrintQuality)
      f("dmYResolution", dm->dmYResolution, "dmPrintQuality", dm->dmPrintQuality);
  }
  if (fields & DM_COPIES) {
    LONG lo = 1, hi = 1;
    StgGetCopiesRange(ctx, &lo, &hi);
    if (dm->dmCopies < lo || dm->dmCopies > hi) f("dmCopies", dm->dmCopies, "the copies limit", dm->dmCopies < lo ? lo : hi);
  }
  // Collation is the sort setting, claimed exactly when the printer sorts.
  const bool sorts = StgQuerySortTypeList(ctx) != 0;
  if (!sorts && (fields & DM_COLLATE)) f("dmFields", fields & DM_COLLATE, "a printer that sorts", 0);
  if (sorts && (fields & DM_COLLATE)) {
    const int64_t sort = Val(ctx, sid::rdmFuncSelectSort) ? 1 : 0;
    if (dm->dmCollate != sort) f("dmCollate", dm->dmCollate, "rdmFuncSelectSort", sort);
  }
  // Duplex and media type as the driver writes them from its own settings.
  DEVMODEW derived = *dm;
  RuleSetDevmodeDuplex(&derived, ctx);
  if (dm->dmDuplex != derived.dmDuplex) f("dmDuplex", dm->dmDuplex, "rdmFuncSelectDuplex and rdmDuplexType", derived.dmDuplex);
  if (dm->dmMediaType != (DWORD)Val(ctx, sid::rdmMediaType))
    f("dmMediaType", dm->dmMediaType, "rdmMediaType", Val(ctx, sid::rdmMediaType));
  if ((fields & DM_COLOR) && !RuleIsValidColor(dm->dmColor, ctx)) f("dmColor", dm->dmColor, "the colour modes", 0);
}

}  // namespace

int StgFindDevmodeDisagreement(SETTING_CONTEXT* ctx, const DEVMODEW* dm, STG_DEVMODE_DISAGREEMENT* out) {
  if (!ctx || !ctx->store || !StgIsReadableDevmode(dm)) return 0;
  DevmodeAsStore own(ctx, dm);
  if (!own.ok()) return 0;
  const DEVMODEW* fields = StgGetDevmode(ctx);
  Finding f{out};
  CheckPaper(ctx, fields, f);
  if (!f.found) CheckOthers(ctx, fields, f);
  return f.found ? 1 : 0;
}

#if defined(KV_CHECK_HANDED_DEVMODES)
void StgCheckHandedDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, const char* road) {
  STG_DEVMODE_DISAGREEMENT d{};
  if (!StgFindDevmodeDisagreement(ctx, dm, &d)) return;
  std::fprintf(stderr, "DEVMODE handed out by %s disagrees: %s %lld, %s %lld\n", road ? road : "the driver", d.field,
               (long long)d.value, d.other, (long long)d.otherValue);
  std::fflush(stderr);
  std::abort();
}
#endif
