// The document settings an application sets itself, from the command line.
#include "doc_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kvplat/text.h"
#include "setting_text.h"
#include "settings/item_records.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace kvhost {
namespace {

constexpr long kMaxCopies = 999;
constexpr long kMaxCustomMM = 15000;  // custom paper sides, in millimetres
// The model's custom sizes (model/README.md), in tenths of a millimetre: a size outside them would
// make a page of no dots or one wider than any roll. A roll takes banners up to 15 m long, longer than the
// DEVMODE's 16-bit length holds: the private part carries such a length whole.
constexpr long kCustomWidthMin = 2100, kCustomWidthMax = 9144;
constexpr long kCustomLengthMin = 2570, kCustomLengthMax = kMaxCustomMM * 10;
constexpr const char* kCustomLimits =
    "--paper: a custom size must be 210 to 914.4 mm wide and 257 to 15000 mm long";

// The standard papers an application offers by name, with their DEVMODE codes.
struct PaperName {
  const char* name;
  SHORT code;
};
constexpr PaperName kPapers[] = {
    {"A0", 267}, {"A1", 268}, {"A2", 66}, {"A3", 8},  {"A4", 9},     {"B1", 270},    {"B2", 271},
    {"B3", 269}, {"B4", 12},  {"Letter", 1}, {"Legal", 5}, {"Ledger", 3}, {"Foolscap", 14},
};


// Millimetres with at most one decimal place ("914.4", "841") into tenths of a millimetre; a value
// beyond kMaxCustomMM is kept at one above it, for the range message. false for any other form.
bool ParseTenthsOfMm(const std::string& text, long* tenths) {
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(whole) || (dot != std::string::npos && (!digits(fraction) || fraction.size() > 1))) return false;
  size_t lead = whole.find_first_not_of('0');
  if (lead != std::string::npos && whole.size() - lead > 6) {
    *tenths = (kMaxCustomMM + 1) * 10;
    return true;
  }
  *tenths = std::strtol(whole.c_str(), nullptr, 10) * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
  return true;
}

// NAME of a standard paper (compared without regard to case) or WxHmm for a custom size within the
// model's limits. false with *error set when it is neither.
bool ParsePaper(const std::string& text, PublicFields* f, std::string* error) {
  DEVMODEW* dm = &f->dm;
  for (const PaperName& p : kPapers) {
    if (text.size() != std::strlen(p.name)) continue;
    bool same = true;
    for (size_t i = 0; i < text.size() && same; ++i) same = std::tolower((unsigned char)text[i]) == std::tolower((unsigned char)p.name[i]);
    if (!same) continue;
    dm->dmPaperSize = p.code;
    dm->dmFields |= DM_PAPERSIZE;
    f->customWidth = f->customLength = 0;
    return true;
  }
  *error = "--paper takes a paper name (A0-A4, B1-B4, Letter, Legal, Ledger, Foolscap) or WIDTHxLENGTHmm "
           "(millimetres, to a tenth: 914.4x15000mm)";
  size_t x = text.find('x');
  if (x == std::string::npos || text.size() < x + 3 || text.compare(text.size() - 2, 2, "mm") != 0) return false;
  long w = 0, h = 0;
  if (!ParseTenthsOfMm(text.substr(0, x), &w) || !ParseTenthsOfMm(text.substr(x + 1, text.size() - x - 3), &h))
    return false;
  if (w < kCustomWidthMin || w > kCustomWidthMax || h < kCustomLengthMin || h > kCustomLengthMax) {
    *error = kCustomLimits;
    return false;
  }
  error->clear();
  f->customWidth = w;
  f->customLength = h;
  dm->dmPaperSize = DMPAPER_USER;
  dm->dmPaperWidth = StgPublicSide(StgSideDots(STG_UNIT_METRIC, w));
  dm->dmPaperLength = StgPublicSide(StgSideDots(STG_UNIT_METRIC, h));
  dm->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  return true;
}

}  // namespace

bool ParseNumber(const std::string& text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno || !end || end == text.c_str() || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// One settings option at args[i] (its value after it); 1 taken, 0 not a settings option, -1 bad value
// (*error says why).
int ParseSetting(const std::vector<std::string>& args, size_t* i, PublicFields* f, std::string* error) {
  const std::string& a = args[*i];
  DEVMODEW& dm = f->dm;
  if (a == "--color" || a == "--mono") {
    dm.dmColor = a == "--color" ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    dm.dmFields |= DM_COLOR;
    return 1;
  }
  if (a != "--paper" && a != "--orientation" && a != "--copies" && a != "--resolution" && a != "--title") return 0;
  if (*i + 1 >= args.size()) {
    *error = a + " takes a value";
    return -1;
  }
  const std::string& v = args[++*i];
  long n = 0;
  if (a == "--paper") {
    if (ParsePaper(v, f, error)) return 1;
  } else if (a == "--orientation") {
    if (v == "portrait" || v == "landscape") {
      dm.dmOrientation = v == "portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      dm.dmFields |= DM_ORIENTATION;
      return 1;
    }
    *error = "--orientation takes portrait or landscape";
  } else if (a == "--copies") {
    if (ParseNumber(v, 1, kMaxCopies, &n)) {
      dm.dmCopies = SHORT(n);
      dm.dmFields |= DM_COPIES;
      return 1;
    }
    *error = "--copies takes a number from 1 to " + std::to_string(kMaxCopies);
  } else if (a == "--resolution") {
    if (ParseNumber(v, 1, 32767, &n)) {
      dm.dmPrintQuality = SHORT(n);
      dm.dmYResolution = SHORT(n);
      dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
      return 1;
    }
    *error = "--resolution takes dots per inch";
  } else {
    if (!v.empty()) {
      f->title = kvp::FromUtf8(v);
      return 1;
    }
    *error = "--title takes a text";
  }
  return -1;
}


namespace {

// A 32-bit setting of a DEVMODE's private part, by the template dictionary, where the DEVMODE's own dmSize
// puts it (within its dmDriverExtra); nothing when the DEVMODE has no room for it.
void PutPrivateLong(DEVMODEW* dm, WORD id, LONG value) {
  const ITEM_DESC* row = StgDictFindItem(StgGetTemplateDictionary(), id);
  const size_t size = size_t(dm->dmSize) + dm->dmDriverExtra;
  const bool aLong = row && StgTypeBlock(row->type) == STG_BLOCK_DEVMODE && !StgTypeIsBit(row->type) &&
                     StgTypeLength(row->type) == sizeof(int32_t);
  BYTE* at = aLong ? PrivateFieldOf(reinterpret_cast<BYTE*>(dm), size, row->offset, sizeof(int32_t)) : nullptr;
  if (!at) return;
  const int32_t v = int32_t(value);
  std::memcpy(at, &v, sizeof v);
}

}  // namespace

void MergePublicFields(const PublicFields& asked, DEVMODEW* dm) {
  MergePublicFields(asked.dm, dm);
  if (!asked.customLength || !(asked.dm.dmFields & DM_PAPERLENGTH)) return;
  // The driver's own custom size, as its settings hold it: the whole sides in dots, and their inch values by
  // the driver's one rule. The public sides stand for it, whatever their fields hold of it.
  const LONG width = StgSideDots(STG_UNIT_METRIC, asked.customWidth);
  const LONG length = StgSideDots(STG_UNIT_METRIC, asked.customLength);
  DWORD inchWidth = 0, inchLength = 0;
  StgOneOffInchSize(width, length, &inchWidth, &inchLength);
  PutPrivateLong(dm, sid::rdmPaperFreeSizeWidth, width);
  PutPrivateLong(dm, sid::rdmPaperFreeSizeLength, length);
  PutPrivateLong(dm, sid::rdmPaperINCHWidth, LONG(inchWidth));
  PutPrivateLong(dm, sid::rdmPaperINCHLength, LONG(inchLength));
}

void MergePublicFields(const DEVMODEW& asked, DEVMODEW* dm) {
  const DWORD fields = asked.dmFields;
  dm->dmFields |= fields;
  if (fields & DM_ORIENTATION) dm->dmOrientation = asked.dmOrientation;
  if (fields & DM_PAPERSIZE) dm->dmPaperSize = asked.dmPaperSize;
  if (fields & DM_PAPERWIDTH) dm->dmPaperWidth = asked.dmPaperWidth;
  if (fields & DM_PAPERLENGTH) dm->dmPaperLength = asked.dmPaperLength;
  if (fields & DM_COPIES) dm->dmCopies = asked.dmCopies;
  if (fields & DM_PRINTQUALITY) dm->dmPrintQuality = asked.dmPrintQuality;
  if (fields & DM_YRESOLUTION) dm->dmYResolution = asked.dmYResolution;
  if (fields & DM_COLOR) dm->dmColor = asked.dmColor;
}

}  // namespace kvhost
