// The agreement of a DEVMODE the driver hands out with its own private part, the data's limits and the
// lists its references name. No tolerance: lengths agree by the one rule of paper lengths (paper_geometry.h).
#include "settings/devmode_agreement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/stored_list.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_values.h"
#include "kvplat/devmode.h"
#include "kvplat/text.h"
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
int64_t Opt(SETTING_CONTEXT* ctx, WORD id) { return (int64_t)StgGetOptionValue(ctx, id, nullptr); }

const MODEL_BLOCK* Model(SETTING_CONTEXT* ctx) { return ctx->model ? ctx->model : StgGetModelBlock(); }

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

// ---- The header.

WORD SpecOfSize(WORD size) { return StgSpecOfPublicSize(size); }

// The public header, the printer it names and, as far as the DEVMODE carries it, the private header: a
// DEVMODE of this model, this private size and settings version, in this layout.
void CheckHeader(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  const MODEL_BLOCK* m = Model(ctx);
  if (!SpecOfSize(dm->dmSize)) return (void)f("dmSize", dm->dmSize, "a public size of 188, 212 or 220", 220);
  if (dm->dmSpecVersion != SpecOfSize(dm->dmSize))
    return (void)f("dmSpecVersion", dm->dmSpecVersion, "the version of its dmSize", SpecOfSize(dm->dmSize));
  const size_t name = sizeof dm->dmDeviceName / sizeof(WCHAR);
  if (!dm->dmDeviceName[0]) return (void)f("dmDeviceName", 0, "the printer's name", 1);
  if (std::find(dm->dmDeviceName, dm->dmDeviceName + name, WCHAR(0)) == dm->dmDeviceName + name)
    return (void)f("dmDeviceName", (int64_t)name, "a terminated name", (int64_t)name - 1);
  // The printer it names is the one it was made for (as far as the field holds its name; printer names
  // are told apart without regard to case). Named: the first character that differs, and the printer's.
  WCHAR own[CCHDEVICENAME];
  if (StgPrinterDeviceName(ctx, own) && !kvp::WEqualI(kvp::WView(dm->dmDeviceName), kvp::WView(own))) {
    size_t at = 0;
    while (at + 1 < name && own[at] && dm->dmDeviceName[at] == own[at]) ++at;
    return (void)f("dmDeviceName", dm->dmDeviceName[at], "the printer's name", own[at]);
  }
  // A private part of another size is as much of the driver's as the caller declared room for (a caller of
  // an earlier layout): its public fields are judged, the cut private part is not.
  if (dm->dmDriverExtra != STG_DEVMODE_PRIVATE_SIZE) return;
  const BYTE* p = reinterpret_cast<const BYTE*>(dm) + dm->dmSize;
  PRIVATE_DEVMODE_HEADER h;
  std::memcpy(&h, p, sizeof h);
  if (std::memcmp(h.signature, "ZARN", 4) != 0) return (void)f("signature", 0, "\"ZARN\"", 1);
  if (h.modelId != (DWORD)m->modelId) return (void)f("private model id", h.modelId, "the model's", (int64_t)m->modelId);
  if (h.privateSize != STG_DEVMODE_PRIVATE_SIZE)
    return (void)f("private size", h.privateSize, "the private size", STG_DEVMODE_PRIVATE_SIZE);
  if (h.settingsVersion != (DWORD)m->settingsVersion)
    return (void)f("settings version", h.settingsVersion, "the model's", (int64_t)m->settingsVersion);
  const WORD blocks[3] = {0, (WORD)STG_DEVMODE_SIZE, (WORD)(STG_DEVMODE_SIZE + STG_DEVICE_BLOCK_SIZE)};
  for (int i = 0; i < 3; ++i)
    if (h.blockOffset[i] != blocks[i]) return (void)f("private block offset", h.blockOffset[i], "the layout's", blocks[i]);
  // A pass-through job leaves its first page to the companion that asked for it: none installed, none taken.
  if (h.jobBinder != StgJobBinderTaken(h.jobBinder))
    return (void)f("rdmJobBinder", h.jobBinder, "a job binder of an installed companion", StgJobBinderTaken(h.jobBinder));
  if (h.machineId != (BYTE)m->modelCode) return (void)f("rdmMachineID", h.machineId, "the model's", (int64_t)m->modelCode);
  // dmDriverVersion is not judged: a conversion writes into the format its caller's output names.
  if (StgGetDmDriverType(dm) != (m->driverType ? 1 : 0))
    return (void)f("rdmDriverType", StgGetDmDriverType(dm), "the model's", m->driverType ? 1 : 0);
}

// ---- The paper.

const char* Side(bool length) { return length ? "dmPaperLength" : "dmPaperWidth"; }

// The public sides against the sides (dots) they stand for, as they lie or, where the sheet may lie the
// other way, exchanged. Names the side that disagrees and what it stands for (`others`: width, length).
void CheckSides(const DEVMODEW* dm, LONG width, LONG length, bool mayExchange, const char* const others[2], Finding& f) {
  const SHORT w = StgPublicSide(width), l = StgPublicSide(length);
  if (dm->dmPaperWidth == w && dm->dmPaperLength == l) return;
  if (mayExchange && dm->dmPaperWidth == l && dm->dmPaperLength == w) return;
  if (dm->dmPaperLength != l && !(mayExchange && dm->dmPaperLength == w)) f(Side(true), dm->dmPaperLength, others[1], l);
  else f(Side(false), dm->dmPaperWidth, others[0], w);
}

// The driver's own custom size (256): the public sides within the limits, the own size whole and within them,
// the public sides its public sides, and its inch values those of its dots by the one rule (StgOneOffInchSize),
// in either display unit: a DEVMODE of one size is the same bytes whichever road it took.
void CheckOwnCustomSize(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  LONG lo = 0, hi = 0;
  StgCustomSideBounds(ctx, true, STG_UNIT_METRIC, &lo, &hi);
  if (!StgCustomSizeFits(ctx, dm->dmPaperWidth, dm->dmPaperLength) &&
      !StgCustomSizeFits(ctx, dm->dmPaperLength, dm->dmPaperWidth))
    return (void)f("dmPaperLength", dm->dmPaperLength, "the custom-size limit", dm->dmPaperLength > hi ? hi : lo);
  const LONG width = (LONG)Val(ctx, sid::rdmPaperFreeSizeWidth), length = (LONG)Val(ctx, sid::rdmPaperFreeSizeLength);
  if (!StgCustomDotsFit(ctx, width, length) && !StgCustomDotsFit(ctx, length, width)) {
    const LONG tenths = StgSideLength(STG_UNIT_METRIC, length);
    return (void)f("rdmPaperFreeSizeLength (0.1 mm)", tenths, "the custom-size limit", tenths > hi ? hi : lo);
  }
  // The driver holds the size the other way round where the page lies landscape, or where the printer takes
  // the sheet only fed across.
  const bool across = dm->dmOrientation == DMORIENT_LANDSCAPE || !StgCustomSizeFits(ctx, dm->dmPaperWidth, dm->dmPaperLength);
  static const char* const kOwn[2] = {"rdmPaperFreeSizeWidth (0.1 mm)", "rdmPaperFreeSizeLength (0.1 mm)"};
  CheckSides(dm, width, length, across, kOwn, f);
  if (f.found) return;
  const int64_t inchWidth = Val(ctx, sid::rdmPaperINCHWidth), inchLength = Val(ctx, sid::rdmPaperINCHLength);
  DWORD w = 0, l = 0;
  StgOneOffInchSize(width, length, &w, &l);
  if (inchLength != (int64_t)l) f("rdmPaperINCHLength", inchLength, "the inch value of rdmPaperFreeSizeLength", l);
  else if (inchWidth != (int64_t)w) f("rdmPaperINCHWidth", inchWidth, "the inch value of rdmPaperFreeSizeWidth", w);
}

// The paper: the code claimed, its size in the public fields, and the size the driver holds for it.
void CheckPaper(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  const DWORD fields = dm->dmFields;
  if ((fields & both) != 0 && (fields & both) != both)
    return (void)f("dmFields", fields & both, "both paper length bits", both);
  const DWORD code = (DWORD)(LONG)dm->dmPaperSize;
  const bool lengths = (fields & both) == both;
  if (!(fields & DM_PAPERSIZE) && !lengths) return (void)f("dmFields", fields, "a paper code or a size", DM_PAPERSIZE);
  const bool custom = RuleIsCustomPaperCode(code) || (lengths && !(fields & DM_PAPERSIZE));
  if (!custom) {
    // A standard paper: its own size, as the page lies.
    if (lengths) return (void)f("dmFields", fields & both, "a standard paper's size bits", 0);
    if (!RuleIsValidPaperSize((SHORT)code, ctx)) return (void)f("dmPaperSize", (SHORT)code, "the papers offered", 0);
    LONG size[2];
    if (ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize) && (size[0] != dm->dmPaperWidth || size[1] != dm->dmPaperLength))
      f(size[1] != dm->dmPaperLength ? "dmPaperLength" : "dmPaperWidth",
        size[1] != dm->dmPaperLength ? dm->dmPaperLength : dm->dmPaperWidth, "the paper's size",
        size[1] != dm->dmPaperLength ? size[1] : size[0]);
    return;
  }
  // A custom size is a size: both lengths.
  if (!lengths || dm->dmPaperLength <= 0 || dm->dmPaperWidth <= 0)
    return (void)f("dmPaperLength", dm->dmPaperLength, "a custom size's length bits", fields & both);
  if (code == DMPAPER_USER || !(fields & DM_PAPERSIZE)) return CheckOwnCustomSize(ctx, dm, f);
  if (code >= 384 && code <= 393) {
    // A stored custom size: the slot's size held to the limits, as the page lies or as the slot lies.
    // A slot that holds no size (its list cut shorter) is no paper the printer offers.
    FREE_SIZE_SLOT slot{};
    if (!CfgFreeSizeSlotHoldsSize(ctx, code) || !CfgReadFreeSizeSlot(ctx, (int)(code - 384), &slot))
      return (void)f("dmPaperSize", (SHORT)code, "the stored sizes offered", 0);
    LONG width = slot.width, length = slot.length;
    StgHoldDotsToLimits(ctx, &width, &length);
    static const char* const kStored[2] = {"the stored size's width", "the stored size's length"};
    CheckSides(dm, width, length, true, kStored, f);
    return;
  }
  // The custom print size is no paper of a DEVMODE.
  f("dmPaperSize", (SHORT)code, "a paper size", DMPAPER_USER);
}

// The form name names the paper, as the printer's paper list names it.
void CheckFormName(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  WCHAR name[CCHFORMNAME];
  if (!StgGetPaperFormName(ctx, (DWORD)(LONG)dm->dmPaperSize, name, CCHFORMNAME)) return;
  if (std::memcmp(name, dm->dmFormName, sizeof name) != 0 || !(dm->dmFields & DM_FORMNAME))
    f("dmFormName", dm->dmFormName[0], "the paper's name", name[0]);
}

// ---- The other public fields against the driver's own.

void CheckOthers(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  const MODEL_BLOCK* m = Model(ctx);
  const DWORD fields = dm->dmFields;
  if (!(fields & DM_ORIENTATION) || (dm->dmOrientation != DMORIENT_PORTRAIT && dm->dmOrientation != DMORIENT_LANDSCAPE))
    return (void)f("dmOrientation", dm->dmOrientation, "portrait or landscape", DMORIENT_PORTRAIT);
  // The driver scales by its own settings: dmScale is no field of its and holds its default.
  if ((fields & DM_SCALE) || dm->dmScale != (SHORT)m->scale)
    return (void)f("dmScale", (fields & DM_SCALE) ? -1 : dm->dmScale, "the default scale, unclaimed", (int64_t)m->scale);
  // The print quality is the destination resolution the driver prints at, in both directions.
  const int64_t dpi = Val(ctx, sid::rdmDstResolutionW);
  if (!(fields & DM_PRINTQUALITY) || dm->dmPrintQuality != dpi)
    return (void)f("dmPrintQuality", dm->dmPrintQuality, "rdmDstResolutionW", dpi);
  if (!(fields & DM_YRESOLUTION) || dm->dmYResolution != dm->dmPrintQuality)
    return (void)f("dmYResolution", dm->dmYResolution, "dmPrintQuality", dm->dmPrintQuality);
  if (Val(ctx, sid::rdmDstResolutionH) != dpi)
    return (void)f("rdmDstResolutionH", Val(ctx, sid::rdmDstResolutionH), "rdmDstResolutionW", dpi);
  LONG lo = 1, hi = 1;
  StgGetCopiesRange(ctx, &lo, &hi);
  if (!(fields & DM_COPIES) || dm->dmCopies < lo || dm->dmCopies > hi)
    return (void)f("dmCopies", dm->dmCopies, "the copies limit", dm->dmCopies < lo ? lo : hi);
  if (!(fields & DM_DEFAULTSOURCE) || !RuleIsValidDefaultSource(dm->dmDefaultSource, ctx))
    return (void)f("dmDefaultSource", dm->dmDefaultSource, "the trays offered", 0);
  if (!RuleIsValidColor(dm->dmColor, ctx)) return (void)f("dmColor", dm->dmColor, "the colour modes", 0);
  // Collation is the sort setting, claimed exactly when the printer sorts.
  const bool sorts = StgQuerySortTypeList(ctx) != 0;
  // A DEVMODE copied as it came may leave the field unclaimed (the caller did not ask for it).
  if (!sorts && (fields & DM_COLLATE)) return (void)f("dmFields", fields & DM_COLLATE, "a printer that sorts", 0);
  const int64_t sort = sorts && Val(ctx, sid::rdmFuncSelectSort) ? 1 : 0;
  if ((fields & DM_COLLATE) && dm->dmCollate != sort) return (void)f("dmCollate", dm->dmCollate, "rdmFuncSelectSort", sort);
  // Duplex and media type as the driver writes them from its own settings.
  DEVMODEW derived = *dm;
  RuleSetDevmodeDuplex(&derived, ctx);
  if (dm->dmDuplex != derived.dmDuplex)
    return (void)f("dmDuplex", dm->dmDuplex, "rdmFuncSelectDuplex and rdmDuplexType", derived.dmDuplex);
  if (dm->dmMediaType != (DWORD)Val(ctx, sid::rdmMediaType))
    return (void)f("dmMediaType", dm->dmMediaType, "rdmMediaType", Val(ctx, sid::rdmMediaType));
}

// ---- The references: each names an entry of its list as stored now, by its number and, where it has one,
// its mark, or is off.

constexpr int64_t kNoPreset = 118, kFirstPreset = 119;
constexpr int64_t kFirstQuality = 32, kQualityEntries = 8, kCurrentQuality = 160;

// The entry a reference names by number `index` (its mark `mark`, 0: not known) among `entries`: true when
// listed there, and bearing the mark where the reference has one.
bool Names(const std::vector<CFG_STORED_ENTRY>& entries, int64_t index, BYTE mark) {
  if (index < 0 || (size_t)index >= entries.size()) return false;
  return !mark || CfgFindMarkedEntry(entries, mark) == (int)index;
}

void CheckReferences(SETTING_CONTEXT* ctx, const DEVMODEW* dm, Finding& f) {
  if (dm->dmDriverExtra != STG_DEVMODE_PRIVATE_SIZE) return;
  const int64_t preset = Opt(ctx, sid::rdmPresetNo);
  const BYTE presetMark = StgGetDmPresetMark(dm);
  // The first preset without a mark is the one every preset choice falls back to, listed or not (a fresh
  // printer's document names it).
  if (preset != kNoPreset && !(preset == kFirstPreset && !presetMark)) {
    bool read = false;
    const std::vector<CFG_STORED_ENTRY> presets = CfgReadStoredList(ctx, CFG_LIST_PRESETS, &read);
    if (preset < kFirstPreset || preset >= kFirstPreset + CFG_PRESET_SLOTS ||
        (read && !Names(presets, preset - kFirstPreset, presetMark)))
      return (void)f("rdmPresetNo", preset, "a listed preset or none", kNoPreset);
  }
  if (Val(ctx, sid::rdmUseUserMacro) == 1) {
    const int64_t macro = Val(ctx, sid::rdmUserPrintMacro);
    if (macro != kCurrentQuality) {
      bool read = false;
      const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, CFG_LIST_QUALITY, &read);
      if (macro < kFirstQuality || macro >= kFirstQuality + kQualityEntries ||
          (read && !Names(entries, macro - kFirstQuality, StgGetDmQualityMark(dm))))
        return (void)f("rdmUserPrintMacro", macro, "a listed quality entry or none", 0);
    }
  }
  if (Val(ctx, sid::rdmFuncSelectWaterMark)) {
    const int64_t stamp = Opt(ctx, sid::rdmWmID);
    if (stamp != CFG_SCRATCH_STAMP) {
      bool read = false;
      const std::vector<CFG_STORED_ENTRY> stamps = CfgReadStoredList(ctx, CFG_LIST_STAMPS, &read);
      // A mark of an earlier version's names is no identity to judge by.
      const BYTE mark = StgGetDmMarkKind(dm) == STG_MARKS_OF_IDENTITIES ? StgGetDmStampMark(dm) : 0;
      if (read && !Names(stamps, stamp, mark)) return (void)f("rdmWmID", stamp, "a listed stamp or none", 0);
    }
  }
}

}  // namespace

int StgFindDevmodeDisagreement(SETTING_CONTEXT* ctx, const DEVMODEW* dm, STG_DEVMODE_DISAGREEMENT* out) {
  if (!ctx || !ctx->store || !StgIsReadableDevmode(dm)) return 0;
  Finding f{out};
  CheckHeader(ctx, dm, f);
  if (f.found) return 1;
  DevmodeAsStore own(ctx, dm);
  if (!own.ok()) return 0;
  const DEVMODEW* fields = StgGetDevmode(ctx);
  for (auto check : {CheckPaper, CheckFormName, CheckOthers, CheckReferences}) {
    // The private part's own checks read the DEVMODE as it came; the public ones its fields in the store.
    check(ctx, check == CheckReferences ? dm : fields, f);
    if (f.found) return 1;
  }
  return 0;
}

#if defined(KV_CHECK_HANDED_DEVMODES)
void StgCheckHandedDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, const char* road) {
  STG_DEVMODE_DISAGREEMENT d{};
  if (!StgFindDevmodeDisagreement(ctx, dm, &d)) return;
  // A test that judges the disagreements itself (a property over generated DEVMODEs, which shrinks a failing
  // one) names a file that collects them; every other run ends here.
  const char* findings = std::getenv(STG_DEVMODE_FINDINGS_VARIABLE);
  std::FILE* to = findings && *findings ? std::fopen(findings, "a") : nullptr;
  std::fprintf(to ? to : stderr, "DEVMODE handed out by %s disagrees: %s %lld, %s %lld\n", road ? road : "the driver",
               d.field, (long long)d.value, d.other, (long long)d.otherValue);
  if (to) {
    std::fclose(to);
    return;
  }
  std::fflush(stderr);
  std::abort();
}
#endif
