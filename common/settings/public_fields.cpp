// Public DEVMODE fields: the check table of a default store, the merge of a caller's DEVMODE, the
// dependent private settings, and the refresh of the derived settings.
#include "settings/public_fields.h"
#include "settings/library_hooks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "driverdata/img_image.h"
#include "driverdata/rule_judges.h"
#include "kvplat/devmode.h"
#include "kvplat/spooler.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/paper_geometry.h"
#include "driverdata/rule_values.h"
#include "driverdata/img_caps.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "config/free_size.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "driverdata/rule_values.h"
#include "config/resource_strings.h"
#include "settings/platform_queries.h"
#include "settings/regions.h"

namespace {

DWORD Val(SETTING_CONTEXT* ctx, WORD id) { return (DWORD)StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, DWORD v) { StgSetValue(ctx, id, v); }

const MODEL_BLOCK* Model(SETTING_CONTEXT* ctx) { return ctx && ctx->model ? ctx->model : StgGetModelBlock(); }

// The image's active node of a public field, found by the field's dictionary row.
IMG_REF FieldNode(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row || !ctx->dictionary || row < ctx->dictionary->rows || row >= ctx->dictionary->rows + ctx->dictionary->count)
    return 0;
  return ImgFindNodeOfRow(ctx, (int)(row - ctx->dictionary->rows));
}
WORD FieldType(SETTING_CONTEXT* ctx, WORD id) { return dfc::BaseType(ImgNodeType(FieldNode(ctx, id))); }

// The range of a Numeric node; false when the node has no value record.
bool NumericRange(IMG_REF node, LONG* lo, LONG* hi) {
  IMG_REF v = ImgNodeOptions(node);
  if (!v) return false;
  *lo = dfc::Get<int32_t>((const void*)v, 16);
  *hi = dfc::Get<int32_t>((const void*)v, 20);
  return true;
}
bool InNumericRange(SETTING_CONTEXT* ctx, WORD id, LONG value) {
  IMG_REF node = FieldNode(ctx, id);
  LONG lo = 0, hi = -1;  // an empty range until the node gives one
  return dfc::BaseType(ImgNodeType(node)) == dfc::kTypeNumeric && NumericRange(node, &lo, &hi) && value >= lo &&
         value <= hi;
}

bool HasSlotNode(SETTING_CONTEXT* ctx, WORD id) { return ImgFindNode(ctx, id) != 0; }

void SetBits(DEVMODEW* dm, DWORD bits, bool on) {
  if (on) dm->dmFields |= bits;
  else dm->dmFields &= ~bits;
}

// The form name bounded to the field and always terminated.
void CopyFormName(DEVMODEW* dm, const WCHAR* name) {
  std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
  for (size_t i = 0; name && i + 1 < CCHFORMNAME && name[i]; ++i) dm->dmFormName[i] = name[i];
}

bool SameNameIgnoringCase(const WCHAR* a, const WCHAR* b) {
  auto fold = [](WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c; };
  size_t i = 0;
  for (; a[i] && b[i]; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return a[i] == b[i];
}

// The paper whose form name is `name` (compared without regard to case) among the printer's papers; 0 for
// none.
DWORD PaperOfFormName(SETTING_CONTEXT* ctx, const WCHAR* name) {
  ITEM_DESC* row = name && name[0] ? StgFindItem(ctx, sid::dmPaperSize) : nullptr;
  IMG_REF node = row ? ImgFindNode(ctx, sid::dmPaperSize) : 0;
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o)) {
    const DWORD code = StgMapFromOption(ctx, row, ImgOptionValue(o));
    if (RuleIsCustomPaperCode(code)) continue;
    WCHAR own[CCHFORMNAME];
    if (StgGetPaperFormName(ctx, code, own, CCHFORMNAME) && SameNameIgnoringCase(own, name)) return code;
  }
  return 0;
}

// ---- The check table of a default store.

struct Check {
  DEVMODEW* dm;
  SETTING_CONTEXT* ctx;
  const MODEL_BLOCK* m;
  WORD type(WORD id) const { return FieldType(ctx, id); }
  bool has(WORD id) const { return FieldNode(ctx, id) != 0; }
};

using CheckFn = bool (*)(Check&);
using DefaultFn = void (*)(Check&);

struct PUBLIC_FIELD_ROW {
  WORD id;
  CheckFn passes;     // true: the field keeps its value (and sets its bit where the row says so)
  DefaultFn fallback; // what a field that does not pass gets
};

bool Always(Check&) { return true; }

}  // namespace

void StgDeviceNameField(const WCHAR* name, WCHAR (&field)[CCHDEVICENAME]) {
  constexpr size_t kChars = CCHDEVICENAME - 1;
  WCHAR cut[CCHDEVICENAME] = {};
  size_t n = 0;
  for (; name && n < kChars && name[n]; ++n) cut[n] = name[n];
  // The field never ends in half a character.
  if (n == kChars && name[n] && cut[n - 1] >= 0xD800 && cut[n - 1] <= 0xDBFF && name[n] >= 0xDC00 && name[n] <= 0xDFFF)
    cut[n - 1] = 0;
  std::memcpy(field, cut, sizeof cut);
}

void StgNamePrinterOfRecord(DEVMODEW* dm, const _PRINTER_INFO_2W* info) {
  if (dm && info && info->pPrinterName && info->pPrinterName[0]) StgDeviceNameField(info->pPrinterName, dm->dmDeviceName);
}

bool StgPrinterDeviceName(SETTING_CONTEXT* ctx, WCHAR (&field)[CCHDEVICENAME]) {
  const WCHAR* printer = ctx ? CfgGetPrinterName(ctx) : nullptr;
  if (!printer || !printer[0]) return false;
  StgDeviceNameField(printer, field);
  return true;
}

namespace {

// A DEVMODE the driver hands out names the printer it belongs to (applications make their device
// context from it): an empty name becomes the printer's.
bool NamesItsPrinter(Check& c) {
  if (c.dm->dmDeviceName[0]) return true;
  StgPrinterDeviceName(c.ctx, c.dm->dmDeviceName);
  return true;
}
void Keep(Check& c) { StgNoFieldDefault(c.dm, c.ctx); }

constexpr WORD kPickOne = dfc::kTypePickOne, kBoolean = dfc::kTypeBoolean, kNumeric = dfc::kTypeNumeric;
constexpr WORD kPickPage = dfc::kTypePickPage, kPickSlot = dfc::kTypePickSlot;

bool QualityPasses(Check& c) {
  WORD t = c.type(sid::dmPrintQuality);
  LONG v = c.dm->dmPrintQuality;
  bool ok = (t == kPickOne && v > 0) || (t == kNumeric && InNumericRange(c.ctx, sid::dmPrintQuality, v)) ||
            ((t == kPickOne || t == kNumeric) && v >= DMRES_HIGH && v <= DMRES_DRAFT);
  if (ok) c.dm->dmFields |= DM_PRINTQUALITY;
  return ok;
}
void QualityDefault(Check& c) {
  c.dm->dmPrintQuality = (SHORT)c.m->printQuality;
  c.dm->dmFields |= DM_PRINTQUALITY;
}

// Length and width: a positive value on a Numeric node claims its bit only with the other dimension;
// 0 on a Numeric node changes nothing.
template <WORD Id>
bool DimensionPasses(Check& c) {
  if (c.type(Id) != kNumeric) return false;
  SHORT own = Id == sid::dmPaperLength ? c.dm->dmPaperLength : c.dm->dmPaperWidth;
  SHORT other = Id == sid::dmPaperLength ? c.dm->dmPaperWidth : c.dm->dmPaperLength;
  DWORD bit = Id == sid::dmPaperLength ? DM_PAPERLENGTH : DM_PAPERWIDTH;
  if (own < 0) return false;
  if (own > 0) SetBits(c.dm, bit, other > 0);
  return true;
}

bool SetIf(Check& c, bool ok, DWORD bit) {
  if (ok) c.dm->dmFields |= bit;
  return ok;
}

constexpr PUBLIC_FIELD_ROW kPublicFieldRows[] = {
    {sid::dmDeviceName, NamesItsPrinter, Keep},
    {sid::dmSpecVersion, [](Check& c) { return c.has(sid::dmSpecVersion); },
     [](Check& c) { c.dm->dmSpecVersion = (WORD)c.m->specVersion; }},
    {sid::dmDriverVersion, [](Check& c) { return c.has(sid::dmDriverVersion); },
     [](Check& c) { c.dm->dmDriverVersion = (WORD)c.m->driverVersion; }},
    {sid::dmSize, [](Check& c) { return c.has(sid::dmSize); },
     [](Check& c) { c.dm->dmSize = (WORD)STG_DEVMODE_PUBLIC_SIZE; }},
    {sid::dmDriverExtra, [](Check& c) { return c.has(sid::dmDriverExtra); },
     [](Check& c) { c.dm->dmDriverExtra = (WORD)STG_DEVMODE_PRIVATE_SIZE; }},
    {sid::dmFields, [](Check& c) { return c.has(sid::dmFields); },
     [](Check& c) { c.dm->dmFields = (DWORD)c.m->fields; }},
    {sid::dmOrientation,
     [](Check& c) {
       SHORT v = c.dm->dmOrientation;
       return SetIf(c, c.type(sid::dmOrientation) == kPickOne && (v == 1 || v == 2), DM_ORIENTATION);
     },
     [](Check& c) {
       c.dm->dmOrientation = (SHORT)c.m->orientation;
       c.dm->dmFields |= DM_ORIENTATION;
     }},
    {sid::dmPaperSize,
     [](Check& c) {
       SHORT v = c.dm->dmPaperSize;
       return SetIf(c, c.type(sid::dmPaperSize) == kPickPage && ((v >= 1 && v <= 118) || v >= 256), DM_PAPERSIZE);
     },
     [](Check& c) {
       c.dm->dmPaperSize = (SHORT)c.m->paperSize;
       c.dm->dmFields |= DM_PAPERSIZE;
     }},
    {sid::dmPaperLength, DimensionPasses<sid::dmPaperLength>,
     [](Check& c) {
       c.dm->dmPaperLength = (SHORT)c.m->paperLength;
       c.dm->dmFields &= ~(DWORD)DM_PAPERLENGTH;
     }},
    {sid::dmPaperWidth, DimensionPasses<sid::dmPaperWidth>,
     [](Check& c) {
       c.dm->dmPaperWidth = (SHORT)c.m->paperWidth;
       c.dm->dmFields &= ~(DWORD)DM_PAPERWIDTH;
     }},
    // The driver scales by its own settings: dmScale is unclaimed and holds its default.
    {sid::dmScale, [](Check& c) { return !(c.dm->dmFields & DM_SCALE) && c.dm->dmScale == (SHORT)c.m->scale; },
     [](Check& c) {
       c.dm->dmScale = (SHORT)c.m->scale;
       c.dm->dmFields &= ~(DWORD)DM_SCALE;
     }},
    {sid::dmCopies,
     [](Check& c) {
       return SetIf(c, c.dm->dmCopies > 0 && InNumericRange(c.ctx, sid::dmCopies, c.dm->dmCopies), DM_COPIES);
     },
     [](Check& c) {
       c.dm->dmCopies = (SHORT)c.m->copies;
       c.dm->dmFields |= DM_COPIES;
     }},
    {sid::dmDefaultSource,
     [](Check& c) {
       SHORT v = c.dm->dmDefaultSource;
       return SetIf(c, c.type(sid::dmDefaultSource) == kPickSlot && ((v >= 1 && v <= 15) || v >= 256),
                    DM_DEFAULTSOURCE);
     },
     [](Check& c) {
       c.dm->dmDefaultSource = (SHORT)c.m->defaultSource;
       c.dm->dmFields |= DM_DEFAULTSOURCE;
     }},
    {sid::dmPrintQuality, QualityPasses, QualityDefault},
    {sid::dmColor,
     [](Check& c) { return SetIf(c, c.type(sid::dmColor) == kPickOne && c.dm->dmColor > 0, DM_COLOR); },
     [](Check& c) { c.dm->dmColor = (SHORT)c.m->color; }},
    {sid::dmDuplex,
     [](Check& c) {
       WORD t = c.type(sid::dmDuplex);
       return SetIf(c, (t == kPickOne || t == kBoolean) && c.dm->dmDuplex > 0, DM_DUPLEX);
     },
     [](Check& c) {
       c.dm->dmDuplex = (SHORT)c.m->duplex;
       c.dm->dmFields |= DM_DUPLEX;
     }},
    {sid::dmYResolution,
     [](Check& c) {
       WORD t = c.type(sid::dmYResolution);
       SHORT v = c.dm->dmYResolution;
       return SetIf(c, (t == kPickOne && v > 0) || InNumericRange(c.ctx, sid::dmYResolution, v), DM_YRESOLUTION);
     },
     [](Check& c) {
       if (c.has(sid::dmPrintQuality)) {
         if (!QualityPasses(c)) QualityDefault(c);
         c.dm->dmYResolution = c.dm->dmPrintQuality;
       } else {
         c.dm->dmYResolution = (SHORT)c.m->yResolution;
       }
     }},
    {sid::dmTTOption,
     [](Check& c) { return SetIf(c, c.type(sid::dmTTOption) == kPickOne && c.dm->dmTTOption > 0, DM_TTOPTION); },
     [](Check& c) {
       c.dm->dmTTOption = (SHORT)c.m->ttOption;
       c.dm->dmFields |= DM_TTOPTION;
     }},
    {sid::dmCollate,
     [](Check& c) {
       if (!StgQuerySortTypeList(c.ctx)) {
         c.dm->dmFields &= ~(DWORD)DM_COLLATE;
         c.dm->dmCollate = 0;
       } else if (!(c.dm->dmFields & DM_COLLATE)) {
         c.dm->dmCollate = Val(c.ctx, sid::rdmFuncSelectSort) ? 1 : 0;
         c.dm->dmFields |= DM_COLLATE;
       }
       return true;
     },
     Keep},
    {sid::dmFormName,
     [](Check& c) { return SetIf(c, c.has(sid::dmFormName) && c.dm->dmFormName[0] != 0, DM_FORMNAME); },
     [](Check& c) {
       if (!c.m->formName) return;
       CopyFormName(c.dm, c.m->formName);
       c.dm->dmFields &= ~(DWORD)DM_FORMNAME;
     }},
    {sid::dmLogPixels, Always, Keep},
    {sid::dmBitsPerPel, Always, Keep},
    {sid::dmPelsWidth, Always, Keep},
    {sid::dmPelsHeight, Always, Keep},
    {sid::dmDisplayFlags, Always, Keep},
    {sid::dmDisplayFrequency, Always, Keep},
    {sid::dmICMMethod,
     [](Check& c) { return SetIf(c, c.type(sid::dmICMMethod) == kPickOne && c.dm->dmICMMethod != 0, DM_ICMMETHOD); },
     [](Check& c) { c.dm->dmICMMethod = (DWORD)c.m->icmMethod; }},
    {sid::dmICMIntent,
     [](Check& c) { return SetIf(c, c.type(sid::dmICMIntent) == kPickOne && c.dm->dmICMIntent != 0, DM_ICMINTENT); },
     [](Check& c) { c.dm->dmICMIntent = (DWORD)c.m->icmIntent; }},
    {sid::dmMediaType, [](Check& c) { return c.type(sid::dmMediaType) == kPickOne && c.dm->dmMediaType != 0; },
     [](Check& c) { c.dm->dmMediaType = (DWORD)c.m->mediaType; }},
    {sid::dmDitherType,
     [](Check& c) {
       return SetIf(c, c.type(sid::dmDitherType) == kPickOne && c.dm->dmDitherType != 0, DM_DITHERTYPE);
     },
     [](Check& c) { c.dm->dmDitherType = (DWORD)c.m->ditherType; }},
    {sid::dmICCManufacturer, Always, Keep},
    {sid::dmICCModel, Always, Keep},
    {sid::dmPanningWidth, Always, Keep},
    {sid::dmPanningHeight, Always, Keep},
};
static_assert(sizeof(kPublicFieldRows) / sizeof(kPublicFieldRows[0]) == 34, "one row per public field");

constexpr bool RowsInFieldOrder() {
  for (size_t i = 0; i < 34; ++i)
    if (kPublicFieldRows[i].id != i + 1) return false;
  return true;
}

// ---- The merge.

// A field the rules refused: the setting's compiled default when the image has a node for it, else
// the model default.
void ResetOrDefault(SETTING_CONTEXT* ctx, WORD id, void (*modelDefault)(DEVMODEW*, const MODEL_BLOCK*),
                    DEVMODEW* store) {
  if (HasSlotNode(ctx, id)) StgResetItem(ctx, StgFindItem(ctx, id));
  else modelDefault(store, Model(ctx));
}

// A paper the driver refuses (a code no paper has, a stored size whose slot is gone) takes the printer's
// default paper, the country's, as a store made afresh holds it: the model's own would hand such a caller
// A4 where the driver default and the printer's own document give Letter.
void TakePrintersDefaultPaper(SETTING_CONTEXT* ctx, DEVMODEW* store) {
  ResetOrDefault(ctx, sid::dmPaperSize, [](DEVMODEW* d, const MODEL_BLOCK* m) { d->dmPaperSize = (SHORT)m->paperSize; },
                 store);
  if (!ctx->work) return;
  CfgApplyCountryClass(ctx);
  const WORD code = ctx->work->countryClass[0];
  if (HasSlotNode(ctx, sid::dmPaperSize)) StgSetOptionValue(ctx, sid::dmPaperSize, code);
  else store->dmPaperSize = (SHORT)code;
}

bool InRange(LONG v, LONG lo, LONG hi) { return v >= lo && v <= hi; }

// The range of a scale or copies field: the Numeric node's when the field has one, else the model's.
void FieldRange(SETTING_CONTEXT* ctx, WORD id, LONG modelLo, LONG modelHi, LONG* lo, LONG* hi) {
  *lo = modelLo, *hi = modelHi;
  IMG_REF node = FieldNode(ctx, id);
  if (dfc::BaseType(ImgNodeType(node)) == kNumeric) NumericRange(node, lo, hi);
}

bool IsUserSlot(LONG code) { return code >= 384 && code <= 393; }

// The DEVMODE's own size (StgDevmodeSizeDots, held to the limits, its public sides written again) into the
// free-size settings. They hold the sheet as the printer takes it: a size it takes only fed across (wider
// than its shortest length) is kept the other way round, where its own limits hold it. Public sides that
// lie across (as a landscape page lies, `across`) are held as the sheet they are: its width as a width.
void TakeDevmodeSize(SETTING_CONTEXT* ctx, DEVMODEW* store, bool across = false) {
  LONG width = 0, length = 0;
  if (across) std::swap(store->dmPaperLength, store->dmPaperWidth);
  StgHoldDevmodeSizeToLimits(ctx, store, &width, &length);
  if (across) std::swap(store->dmPaperLength, store->dmPaperWidth);
  if (!StgCustomDotsFit(ctx, width, length) && StgCustomDotsFit(ctx, length, width)) std::swap(length, width);
  StgSetOneOffSize(ctx, width, length);
}

// Both size bits and both values at least 1.
bool HasBothLengths(DWORD fields, const DEVMODEW* dm) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  return (fields & both) == both && dm->dmPaperWidth >= 1 && dm->dmPaperLength >= 1;
}

// An explicit size: both lengths, and no paper code or a custom one.
bool IsExplicitSize(DWORD fields, const DEVMODEW* dm) {
  return HasBothLengths(fields, dm) && (!(fields & DM_PAPERSIZE) || RuleIsCustomPaperCode((DWORD)(LONG)dm->dmPaperSize));
}

// The incoming lengths are those of the paper `size` (width, length in 0.1 mm) either way round, to
// within the rounding of a tenth of a millimetre.
bool IsSizeOf(const LONG size[2], const DEVMODEW* in) {
  auto near = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
  return (near(size[0], in->dmPaperWidth) && near(size[1], in->dmPaperLength)) ||
         (near(size[0], in->dmPaperLength) && near(size[1], in->dmPaperWidth));
}

// Used by the page-oriented merge: a size the caller gives (lengths, a custom slot) lies landscape on a
// `landscape` page; a standard paper's size turns when the page has `turned`.
void MergePaper(DEVMODEW* store, const DEVMODEW* in, DWORD f, SETTING_CONTEXT* ctx, bool pageOriented, bool landscape,
                bool turned) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  const bool shortOver = Val(ctx, sid::rdmFuncSelectFreeShortOver) != 0;
  auto exchangeSize = [&](bool exchange) {
    if (exchange) std::swap(store->dmPaperLength, store->dmPaperWidth);
  };
  // A stored size whose slot holds none (its list cut shorter) is no paper, as the paper list says: kept,
  // its code would be handed out with no slot behind it.
  const DWORD claimedCode = (DWORD)(LONG)in->dmPaperSize;
  const bool goneSlot = (f & DM_PAPERSIZE) && CfgIsFreeSizePaperCode(claimedCode) && !CfgFreeSizeSlotHoldsSize(ctx, claimedCode);
  // a. A custom size in tenths of a millimetre; a standard code beside it, or a gone slot's, becomes the
  // user size.
  auto takeLengths = [&] {
    const bool customCode = RuleIsCustomPaperCode(claimedCode) != 0 && !goneSlot;
    store->dmPaperSize = customCode ? in->dmPaperSize : (SHORT)DMPAPER_USER;
    store->dmPaperLength = in->dmPaperLength;
    store->dmPaperWidth = in->dmPaperWidth;
    store->dmFields |= both;
    SetBits(store, DM_PAPERSIZE, StgPaperClaimsItsCode(ctx, (DWORD)(LONG)store->dmPaperSize) != 0);
    // The size is the printer's before the driver's own settings take it: the public fields and the
    // custom size they stand for hold the same sheet, held as the sheet before it lies as the page.
    TakeDevmodeSize(ctx, store);
    if (pageOriented) exchangeSize(landscape);
    STG_CUSTOM_SIZE_ARG arg{store, 0};
    StgBroadcastModuleEvent(ctx, STG_EVENT_CUSTOM_SIZE_TAKEN, &arg);
  };
  const bool lengthsGiven = HasBothLengths(f, in) && !shortOver;
  const bool explicitSize = pageOriented ? IsExplicitSize(f, in) : HasBothLengths(f, in) && !(f & DM_PAPERSIZE);
  if (explicitSize) {
    takeLengths();
  } else if (f & DM_PAPERSIZE) {
    // b. A paper code. Lengths given with both their bits win over a standard code whose paper they are
    // not, as applications expect of a DEVMODE: the paper becomes the user size. A custom slot's code
    // keeps its slot.
    DWORD code = claimedCode;
    LONG size[2];
    if (goneSlot) {
      // The lengths beside it still tell the sheet: they are taken as the user size, as on every road;
      // without them the paper is the printer's default.
      if (lengthsGiven) {
        takeLengths();
        return;
      }
      TakePrintersDefaultPaper(ctx, store);
      store->dmFields &= ~both;
    } else if (RuleIsCustomSlotPaper(code, ctx)) {
      if (shortOver) {
        store->dmPaperSize = in->dmPaperSize;
        store->dmFields &= ~both;
      } else {
        CfgLoadAllFreeSizes(ctx);
        int slot = CfgFreeSizePaperToIndex(code, ctx);
        CfgLoadBuiltinFreeSize(ctx, code, slot);
        CfgSelectFreeSizeSlot(ctx, slot);
        store->dmPaperLength = StgPublicSide((LONG)(int32_t)Val(ctx, sid::wdmFreeSizeLength));
        store->dmPaperWidth = StgPublicSide((LONG)(int32_t)Val(ctx, sid::wdmFreeSizeWidth));
        store->dmPaperSize = in->dmPaperSize;
        store->dmFields |= both;
        if (pageOriented) exchangeSize(landscape);
      }
    } else if (RuleIsValidPaperSize(code, ctx)) {
      const SHORT formerCode = store->dmPaperSize;
      store->dmPaperSize = in->dmPaperSize;
      bool known = !shortOver && ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize);
      if (lengthsGiven && !(known && IsSizeOf(size, in))) {
        store->dmPaperSize = formerCode;
        takeLengths();
        return;
      }
      store->dmFields &= ~both;
      if (known) {
        store->dmPaperWidth = (SHORT)size[0];
        store->dmPaperLength = (SHORT)size[1];
      }
    } else if (lengthsGiven) {
      takeLengths();
      return;
    } else {
      TakePrintersDefaultPaper(ctx, store);
      store->dmFields &= ~both;
    }
    store->dmFields |= DM_PAPERSIZE;
  } else if (f & DM_ORIENTATION) {
    // c. The standard paper's size follows the orientation.
    if (pageOriented && IsExplicitSize(store->dmFields, store)) {
      exchangeSize(turned);
      TakeDevmodeSize(ctx, store, landscape);
      return;
    }
    if (pageOriented && (store->dmFields & DM_PAPERSIZE) && RuleIsCustomSlotPaper((DWORD)(LONG)store->dmPaperSize, ctx)) {
      exchangeSize(turned);
      return;
    }
    LONG size[2];
    if ((store->dmFields & DM_PAPERSIZE) && !RuleIsCustomSlotPaper((DWORD)(LONG)store->dmPaperSize, ctx) &&
        ImgGetPaperSizeOf(ctx, size, sid::dmPaperSize)) {
      store->dmPaperWidth = (SHORT)size[0];
      store->dmPaperLength = (SHORT)size[1];
    }
  }
}

// A field checked by its rule: kept when accepted, else the model default; `bit` set when accepted
// (or always, with `alwaysBit`).
template <class T, class V>
void TakeChecked(DEVMODEW* store, SETTING_CONTEXT* ctx, int (*valid)(V, SETTING_CONTEXT*), T DEVMODEW::*field,
                 T modelValue, DWORD bit, bool alwaysBit) {
  bool ok = valid((V)(store->*field), ctx) != 0;
  if (!ok) store->*field = modelValue;
  if (ok || alwaysBit) store->dmFields |= bit;
}

}  // namespace

static_assert(RowsInFieldOrder(), "the check table is in DEVMODE field order");

int StgGetPaperFormName(SETTING_CONTEXT* ctx, DWORD code, WCHAR* name, int chars) {
  if (!name || chars <= 0) return 0;
  std::fill(name, name + chars, WCHAR(0));
  ITEM_DESC* row = ctx && code ? StgFindItem(ctx, sid::dmPaperSize) : nullptr;
  IMG_REF node = row ? ImgFindNode(ctx, sid::dmPaperSize) : 0;
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o)) {
    if (StgMapFromOption(ctx, row, ImgOptionValue(o)) != code) continue;
    // The name the printer itself knows the paper by (its value in the data), the same in every language.
    const char* value = reinterpret_cast<const char*>(uintptr_t(DFC_GET(o, IMAGE_OPTION_PAGE, command)));
    for (int i = 0; value && value[i] && i + 1 < chars; ++i) name[i] = WCHAR((unsigned char)value[i]);
    return name[0] ? 1 : 0;
  }
  return 0;
}

void StgWritePaperFormName(SETTING_CONTEXT* ctx, DEVMODEW* dm) {
  if (!ctx || !dm) return;
  WCHAR name[CCHFORMNAME];
  if (!StgGetPaperFormName(ctx, (DWORD)(LONG)dm->dmPaperSize, name, CCHFORMNAME)) return;
  CopyFormName(dm, name);
  dm->dmFields |= DM_FORMNAME;
}

void StgGetCopiesRange(SETTING_CONTEXT* ctx, LONG* lo, LONG* hi) {
  const MODEL_BLOCK* m = Model(ctx);
  FieldRange(ctx, sid::dmCopies, (LONG)m->constant32, (LONG)m->constant33, lo, hi);
}

void StgNoDefault(DEVMODEW*, SETTING_CONTEXT*) {}
void StgNoFieldDefault(DEVMODEW*, SETTING_CONTEXT*) {}

void StgCheckPublicFields(int, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  Check c{StgGetDevmode(ctx), ctx, Model(ctx)};
  for (const PUBLIC_FIELD_ROW& row : kPublicFieldRows)
    if (!row.passes(c)) row.fallback(c);
}

void StgSetPublicDefaults(DEVMODEW*, int mode, SETTING_CONTEXT* ctx) {
  if (mode == 1) StgCheckPublicFields(mode, ctx);
}

void StgWritePrivateTextsCommon(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  const MODEL_BLOCK* m = Model(ctx);
  auto* h = reinterpret_cast<PRIVATE_DEVMODE_HEADER*>(ctx->store->bytes + PDM_OFF);
  auto put = [](char (&field)[16], const WCHAR* text) {
    std::memset(field, 0, sizeof field);
    if (text) CfgWideToAnsi(field, text, (int)sizeof field - 1);
    field[sizeof field - 1] = 0;
  };
  put(h->iniFileName, m->driverIniName);
  put(h->cdcVersion, m->cdcVersionText);
  put(h->kpjlVersion, m->kpjlVersionText);
  std::memset(h->kcomMark, 0, sizeof h->kcomMark);
  h->kcomVersion = 0;
  std::memset(h->kcomMember, 0, sizeof h->kcomMember);
  std::memset(h->kcomCaps, 0, sizeof h->kcomCaps);
}

void StgFinishStoreDefaults(DEVMODEW* dm, SETTING_CONTEXT* ctx) {
  if (!dm || !ctx) return;
  // A default store is this model's private DEVMODE whatever the data file's defaults say: the machine id
  // and the driver type that the validators compare come from the model block.
  BYTE* p = reinterpret_cast<BYTE*>(dm);
  p[PDM_OFF_MACHINE_ID] = (BYTE)Model(ctx)->modelCode;
  p[PDM_OFF_DRIVER_TYPE] = (BYTE)Model(ctx)->driverType;
  StgValidateAllItems(dm, ctx, 1);
  // The public duplex and media type are those the driver prints with, as after every merge.
  StgRefreshDerivedSettings(dm, ctx, 1);
  StgWritePrivateTexts(ctx);
}

void StgValidateAllItems(DEVMODEW* dm, SETTING_CONTEXT* ctx, int mode) { RuleResetUncheckedSettings(dm, ctx, mode); }

void StgClaimPaperOfFormName(DEVMODEW* in, SETTING_CONTEXT* ctx) {
  if (!in || !ctx || !ctx->store) return;
  const DWORD f = in->dmFields, both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  if (!(f & DM_FORMNAME) || (f & DM_PAPERSIZE) || (f & both) == both) return;
  if (DWORD code = PaperOfFormName(ctx, in->dmFormName)) {
    in->dmPaperSize = (SHORT)code;
    in->dmFields |= DM_PAPERSIZE;
  }
}

void StgMergePublicFieldsCommon(DEVMODEW* store, const DEVMODEW* in, SETTING_CONTEXT* ctx) {
  StgMergePublicFieldsWith(store, in, ctx, false);
}

void StgMergePublicFieldsWith(DEVMODEW* store, const DEVMODEW* in, SETTING_CONTEXT* ctx, bool pageOriented) {
  if (!store || !ctx || !ctx->store) return;
  // The DEVMODE a caller's one is taken into names the printer it is made for, whatever printer the
  // caller's named (an application's copy of another printer's settings is this printer's once taken).
  // Without a caller's DEVMODE the store's own name stands (filled when empty): such a merge may run while
  // the context lends its name to a section it reads a settings file as.
  if (in) StgPrinterDeviceName(ctx, store->dmDeviceName);
  Check name{store, ctx, Model(ctx)};
  NamesItsPrinter(name);
  if (!in) return;
  DWORD f = in->dmFields;
  const MODEL_BLOCK* m = Model(ctx);
  const SHORT formerOrientation = store->dmOrientation;
  // 1. Raw copy of the claimed fields. The paper code, length and width are taken only by the paper
  // branches below, so a custom size they refuse (a width of 0) leaves the store's paper whole.
#define KV_TAKE(bit, field) \
  if (f & (bit)) store->field = in->field;
  KV_TAKE(DM_ORIENTATION, dmOrientation)
  KV_TAKE(DM_SCALE, dmScale)
  KV_TAKE(DM_COPIES, dmCopies)
  KV_TAKE(DM_DEFAULTSOURCE, dmDefaultSource)
  KV_TAKE(DM_PRINTQUALITY, dmPrintQuality)
  KV_TAKE(DM_COLOR, dmColor)
  KV_TAKE(DM_DUPLEX, dmDuplex)
  KV_TAKE(DM_YRESOLUTION, dmYResolution)
  KV_TAKE(DM_TTOPTION, dmTTOption)
  KV_TAKE(DM_COLLATE, dmCollate)
  KV_TAKE(DM_ICMMETHOD, dmICMMethod)
  KV_TAKE(DM_ICMINTENT, dmICMIntent)
  KV_TAKE(DM_MEDIATYPE, dmMediaType)
  KV_TAKE(DM_DITHERTYPE, dmDitherType)
#undef KV_TAKE
  // 2, 3. Default source and orientation.
  if (f & DM_DEFAULTSOURCE) {
    if (!RuleIsValidDefaultSource((DWORD)(int32_t)store->dmDefaultSource, ctx))
      ResetOrDefault(ctx, sid::dmDefaultSource,
                     [](DEVMODEW* d, const MODEL_BLOCK* mb) { d->dmDefaultSource = (SHORT)mb->defaultSource; }, store);
    store->dmFields |= DM_DEFAULTSOURCE;
  }
  if (f & DM_ORIENTATION) {
    if (!RuleIsValidOrientation((DWORD)(int32_t)store->dmOrientation, ctx))
      ResetOrDefault(ctx, sid::dmOrientation,
                     [](DEVMODEW* d, const MODEL_BLOCK* mb) { d->dmOrientation = (SHORT)mb->orientation; }, store);
    store->dmFields |= DM_ORIENTATION;
  }
  // 4. A user-defined size is taken by its length and width, unless the store holds an oversized one.
  if (in->dmPaperSize == DMPAPER_USER) f = (f & ~(DWORD)DM_PAPERSIZE) | DM_PAPERLENGTH | DM_PAPERWIDTH;
  if (Val(ctx, sid::rdmFuncSelectFreeShortOver) == 1) f = (f & ~(DWORD)(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
  // 5.
  // A size turns only when the page does: merging the same landscape page twice must not turn it back.
  const bool landscape = store->dmOrientation == DMORIENT_LANDSCAPE;
  const bool turned = landscape != (formerOrientation == DMORIENT_LANDSCAPE);
  // A form name that alone named the paper was made its claimed code before (StgClaimPaperOfFormName).
  MergePaper(store, in, f, ctx, pageOriented, landscape, turned);
  // The form name names the paper: whatever paper the DEVMODE holds now, its form name is that paper's.
  StgWritePaperFormName(ctx, store);
  // 6, 7. The driver scales by its own settings, not by dmScale: the field is handed back unclaimed and
  // holding its default, never a caller's value the driver does not print by. Copies within their range.
  LONG lo, hi;
  store->dmScale = (SHORT)m->scale;
  store->dmFields &= ~(DWORD)DM_SCALE;
  if (f & DM_COPIES) {
    StgGetCopiesRange(ctx, &lo, &hi);
    if (!InRange(store->dmCopies, lo, hi)) store->dmCopies = (SHORT)m->copies;
    store->dmFields |= DM_COPIES;
  }
  // 8.
  if ((f & DM_MEDIATYPE) && !RuleIsValidMediaType(store->dmMediaType, ctx)) store->dmMediaType = (DWORD)m->mediaType;
  // 9, 10. Print quality; the y resolution always follows it.
  if (f & DM_PRINTQUALITY) StgMergePrintQuality(store, in, ctx);
  store->dmYResolution = store->dmPrintQuality;
  store->dmFields |= DM_YRESOLUTION;
  // 11, 12.
  if (f & DM_DUPLEX) TakeChecked(store, ctx, RuleIsValidDuplex, &DEVMODEW::dmDuplex, (SHORT)m->duplex, DM_DUPLEX, true);
  if (f & DM_COLOR) TakeChecked(store, ctx, RuleIsValidColor, &DEVMODEW::dmColor, (SHORT)m->color, DM_COLOR, true);
  if (f & DM_TTOPTION)
    TakeChecked(store, ctx, RuleIsValidTTOption, &DEVMODEW::dmTTOption, (SHORT)m->ttOption, DM_TTOPTION, false);
  // 13. Collate exactly when the sort type is selectable.
  store->dmFields &= ~(DWORD)DM_COLLATE;
  store->dmCollate = 0;
  if (StgQuerySortTypeList(ctx)) {
    store->dmFields |= DM_COLLATE;
    bool on = (f & DM_COLLATE) ? in->dmCollate == 1 : Val(ctx, sid::rdmFuncSelectSort) != 0;
    store->dmCollate = on ? 1 : 0;
  }
  // 14.
  if (f & DM_ICMMETHOD)
    TakeChecked(store, ctx, RuleIsValidICMMethod, &DEVMODEW::dmICMMethod, (DWORD)m->icmMethod, DM_ICMMETHOD, false);
  if (f & DM_ICMINTENT)
    TakeChecked(store, ctx, RuleIsValidICMIntent, &DEVMODEW::dmICMIntent, (DWORD)m->icmIntent, DM_ICMINTENT, false);
  if (f & DM_DITHERTYPE)
    TakeChecked(store, ctx, RuleIsValidDitherType, &DEVMODEW::dmDitherType, (DWORD)m->ditherType, DM_DITHERTYPE,
                false);
}

void StgMergePrintQuality(DEVMODEW* store, const DEVMODEW* in, SETTING_CONTEXT* ctx) {
  if (!store || !in || !ctx || !ctx->store) return;
  const MODEL_BLOCK* m = Model(ctx);
  const DWORD mode = ctx->work ? ctx->work->mergeMode : 0;
  // 1. The incoming quality.
  SHORT q = in->dmPrintQuality;
  ITEM_DESC* dst = StgFindItem(ctx, sid::rdmDstResolutionW);
  if (q >= DMRES_HIGH && q <= DMRES_DRAFT) {
    ResetOrDefault(ctx, sid::dmPrintQuality,
                   [](DEVMODEW* d, const MODEL_BLOCK* mb) { d->dmPrintQuality = (SHORT)mb->printQuality; }, store);
  } else if (RuleIsValidPrintQuality((DWORD)(int32_t)q, ctx)) {
    store->dmPrintQuality = q;
  } else if (dst) {
    STG_VALUE_REJECTED_ARG arg{store, dst, (uint64_t)(int64_t)q};
    StgBroadcastModuleEvent(ctx, STG_EVENT_VALUE_REJECTED, &arg);
    store->dmPrintQuality = (SHORT)arg.value;
  } else {
    store->dmPrintQuality = (SHORT)m->printQuality;
  }
  // 2. The resolution setting and its candidate.
  const DWORD pq = (DWORD)(int32_t)store->dmPrintQuality;
  WORD setting = sid::rdmDstResolutionW;
  DWORD candidate = pq;
  if (dfc::BaseType(ImgNodeType(FieldNode(ctx, sid::rdmDstResolutionW))) == kNumeric) {
    setting = sid::rdmDstResolutionBoth;
    ITEM_DESC* both = StgFindItem(ctx, setting);
    candidate = Val(ctx, setting);
    const RESOLUTION_ROW* row = ImgFindResolutionRow(candidate);
    if (Val(ctx, sid::rdmUseUserMacro) != 1 || !row || row->xDpi != pq) {
      candidate = ImgResolutionCodeByXDpi(pq);
      // The table is finite; the bound only guards against a lookup that does not advance.
      for (int n = 0; candidate && n < 256; ++n) {
        int r = RuleCheckOptionValue(both, setting, candidate, ctx);
        if (r == 1 || r == 5) break;
        candidate = ImgResolutionCodeAfter(pq, candidate);
      }
      if (!candidate) candidate = pq;
    }
  }
  // 3. A candidate the rules refuse is offered to the modules.
  ITEM_DESC* item = StgFindItem(ctx, setting);
  int r = RuleCheckOptionValue(item, setting, candidate, ctx);
  if (r != 1 && r != 5) {
    STG_VALUE_REJECTED_ARG arg{store, item, candidate};
    StgBroadcastModuleEvent(ctx, STG_EVENT_VALUE_REJECTED, &arg);
    if (setting == sid::rdmDstResolutionBoth) {
      if (const RESOLUTION_ROW* row = ImgFindResolutionRow((DWORD)arg.value)) store->dmPrintQuality = (SHORT)row->xDpi;
    } else {
      store->dmPrintQuality = (SHORT)arg.value;
    }
  }
  // 4. A user quality entry in use decides the resolution on every merge, silent or prompted: the sheet
  // loads the entry whenever it opens, so a document that kept its own resolution beside the entry would
  // print at one resolution and change to the other when the sheet is merely opened and closed. An entry
  // that cannot be read leaves the resolution as merged.
  DWORD macro = Val(ctx, sid::rdmUserPrintMacro);
  if (Val(ctx, sid::rdmUseUserMacro) == 1 && ((macro >= 32 && macro <= 39) || macro == 160)) {
    if (StgPushUndo(ctx)) {
      const bool loaded = CfgLoadQualityByIndex(ctx, (int)(macro - 32)) != 0;
      DWORD resolution = Val(ctx, sid::rdmDstResolutionW);
      StgPopUndo(ctx, 1);
      if (loaded && (SHORT)resolution != store->dmPrintQuality) store->dmPrintQuality = (SHORT)resolution;
    }
  }
  // 5.
  if (!(mode & STG_MERGE_NO_PROMPT)) {
    DWORD forced = RuleGetForcedQuality(ctx, 0);
    if (forced) store->dmPrintQuality = (SHORT)forced;
  }
  store->dmFields |= DM_PRINTQUALITY;
}

namespace {

// dmDuplex 2 binds on the long edge of the sheet as it lies: landscape binds at the top.
void MergeDuplex(DEVMODEW* store, SETTING_CONTEXT* ctx) {
  SHORT d = store->dmDuplex;
  bool landscape = store->dmOrientation == DMORIENT_LANDSCAPE;
  if (d != DMDUP_VERTICAL && d != DMDUP_HORIZONTAL) {
    if (!StgGetCustomFuncBit(ctx, sid::wdmCustomFunc0)) Set(ctx, sid::rdmFuncSelectDuplex, 0);
    return;
  }
  bool topBinding = (d == DMDUP_VERTICAL) == landscape;
  if (!Val(ctx, sid::rdmFuncSelectDuplex)) {
    Set(ctx, sid::rdmFuncSelectDuplex, 1);
    Set(ctx, sid::rdmDuplexType, topBinding ? 1 : 3);
    return;
  }
  int32_t b = (int32_t)Val(ctx, sid::rdmDuplexType);
  if (topBinding) {
    if (!StgIsValueAllowedByIndex(0, b)) b = StgIsValueAllowedByIndex(9, b) ? 17 : StgIsValueAllowedByIndex(10, b) ? 20 : 1;
  } else {
    if (!StgIsValueAllowedByIndex(1, b)) b = StgIsValueAllowedByIndex(11, b) ? 19 : StgIsValueAllowedByIndex(12, b) ? 22 : 3;
  }
  Set(ctx, sid::rdmDuplexType, (DWORD)b);
}

// A custom page printed on the standard paper of the same size, when the caller asks for it.
void AutoOutputPaper(const DEVMODEW* in, DWORD b, SETTING_CONTEXT* ctx) {
  const DWORD mode = ctx->work ? ctx->work->mergeMode : 0;
  if (!StgIsFeatureBitSet(4) || !(mode & STG_MERGE_CLASS_A) || Val(ctx, sid::rdmHidden2Func15) != 1) return;
  if (Val(ctx, sid::rdmOutPaperSize) != 1024 || Val(ctx, sid::rdmFuncSelectNup) != 0) return;
  DWORD duplex = Val(ctx, sid::rdmFuncSelectDuplex), type = Val(ctx, sid::rdmDuplexType);
  if (duplex && !(duplex == 1 && type >= 1 && type <= 3)) return;
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  LONG width = 0, length = 0;
  if ((b & both) == both && in->dmPaperWidth > 0 && in->dmPaperLength > 0 && in->dmPaperSize == DMPAPER_USER) {
    width = in->dmPaperWidth, length = in->dmPaperLength;
  } else if ((in->dmFields & DM_PAPERSIZE) && IsUserSlot(in->dmPaperSize)) {
    if (!StgGetUserSlotSize(ctx, (DWORD)in->dmPaperSize, &width, &length)) return;
  } else {
    return;
  }
  DWORD paper = ImgFindPaperBySize(ctx, width, length, 1);
  if (!paper) return;
  Set(ctx, sid::rdmOutPaperSize, paper);
  Set(ctx, sid::rdmExtPrintArea, 2);
  Set(ctx, sid::rdmFuncSelectScale, 1);
  Set(ctx, sid::rdmScaleType, 1);
  Set(ctx, sid::rdmScaleH, 100);
  Set(ctx, sid::rdmScaleV, 100);
}

// Source geometry by the fields that came in: a custom size, a paper code, or the orientation alone.
void SourceGeometry(DEVMODEW* store, DWORD b, SETTING_CONTEXT* ctx) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  auto apply = [&](DWORD fields) {
    if ((fields & both) == both && store->dmPaperLength > 0 && store->dmPaperWidth > 0 && !(fields & DM_PAPERSIZE)) {
      StgSetSourcePaperFromDevmode(store, ctx);
      return true;
    }
    if (fields & DM_PAPERSIZE) {
      StgApplySourcePaper((DWORD)(LONG)store->dmPaperSize, sid::dmPaperSize, ctx, store);
      return true;
    }
    return false;
  };
  if (apply(b)) return;
  if (b & DM_ORIENTATION) apply(store->dmFields);
}

void RefreshStateBytes(SETTING_CONTEXT* ctx) {
  StgSetPresentUIMode(ctx, Val(ctx, sid::rdmUIModeChange) ? 1 : 0);
  StgSetBidiSupport(ctx, (BYTE)(StgIsBidiEnabled(ctx) ? 1 : 0));
  StgSetServerClientMode(ctx, (BYTE)(StgIsRemotePrinter(ctx) ? 1 : 0));
}

bool OtherTextEmpty(SETTING_CONTEXT* ctx) {
  ITEM_DESC* row = StgFindItem(ctx, sid::rdmOther);
  BYTE* p = row ? StgGetValuePtr(ctx, row) : nullptr;
  return p && p[0] == 0;
}

}  // namespace

void StgMergeDependentSettings(DEVMODEW* store, const DEVMODEW* in, SETTING_CONTEXT* ctx) {
  if (!store || !in || !ctx || !ctx->store) return;
  const DWORD b = in->dmFields & store->dmFields;
  const DWORD mode = ctx->work ? ctx->work->mergeMode : 0;
  // 1, 2.
  if (b & DM_DUPLEX) MergeDuplex(store, ctx);
  if (b & DM_MEDIATYPE) Set(ctx, sid::rdmMediaType, (DWORD)(int32_t)(int16_t)(store->dmMediaType & 0xFFFF));
  // Collation the caller claims is the sort the driver prints with.
  if ((b & DM_COLLATE) && StgQuerySortTypeList(ctx) && (store->dmCollate == 1) != (Val(ctx, sid::rdmFuncSelectSort) != 0))
    Set(ctx, sid::rdmFuncSelectSort, store->dmCollate == 1 ? 1 : 0);
  // 3.
  CfgReloadSelectedStamp(ctx);
  RuleApplyUserMacro(ctx);
  StgBroadcastModuleEvent(ctx, STG_EVENT_SETTINGS_CHANGED, nullptr);
  StgBroadcastModuleEvent(ctx, STG_EVENT_DEPENDENTS, nullptr);
  StgBroadcastModuleCommand(ctx, STG_CMD_CMM_LAST);
  // 4.
  AutoOutputPaper(in, b, ctx);
  // 5-7.
  if (!(mode & STG_MERGE_NO_PROMPT)) StgSyncResolutionFromQuality(store, ctx);
  SourceGeometry(store, b, ctx);
  StgApplyOutputPaper(Val(ctx, sid::rdmOutPaperSize), sid::rdmOutPaperSize, ctx, store);
  // 8, 9.
  RefreshStateBytes(ctx);
  if (OtherTextEmpty(ctx)) StgFillOtherText(ctx);
  Set(ctx, sid::wdmUIStart, 0);
  // 10.
  StgValidateAllItems(store, ctx, 2);
}

void StgRefreshGeometryAndState(DEVMODEW* dm, SETTING_CONTEXT* ctx, int kind) {
  if (!dm || !ctx || !ctx->store) return;
  StgSyncResolutionFromDst(dm, ctx);
  StgApplySourcePaper((DWORD)(LONG)dm->dmPaperSize, sid::dmPaperSize, ctx, dm);
  StgApplyOutputPaper(Val(ctx, sid::rdmOutPaperSize), sid::rdmOutPaperSize, ctx, dm);
  RefreshStateBytes(ctx);
  if (kind == 1 || kind == 3 || kind == 4) StgFillOtherText(ctx);
  Set(ctx, sid::wdmUIStart, 0);
  StgBroadcastModuleEvent(ctx, STG_EVENT_DERIVED_REFRESHED, nullptr);
  Set(ctx, sid::rdmExtOutputEMFSpool, 1);
}

void StgRefreshDerivedSettings(DEVMODEW* dm, SETTING_CONTEXT* ctx, int kind) {
  StgRefreshGeometryAndState(dm, ctx, kind);
  if (!dm || !ctx || !ctx->store) return;
  RuleSetDevmodeDuplex(dm, ctx);
  RuleSetDevmodeMediaType(dm, ctx);
}
