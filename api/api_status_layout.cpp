// Status items that print something extra on the page or change the output: header and footer (47),
// the copy-guard pattern (55), edge and corner marks (68), crop marks (70), creep margins (71), fold (51),
// manual-tray orientation (58), index-paper rotation (62), back and reverse covers (64, 65), cover media
// (66), chapter rows (67) and folding (79).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api_devmode.h"
#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_text.h"
#include "api_tables.h"
#include "driverdata/dfc_image.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace {

// Values cross into DWORD here, so comparisons with record fields below are unsigned and a
// negative stored value reads as a very large one.
DWORD Get(SETTING_CONTEXT* ctx, WORD id) { return (DWORD)StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, DWORD v) { StgSetValue(ctx, id, v); }
// Offsets are in bytes from the start of the record. The Get functions below write from offset 4
// on and leave the first four bytes as the caller filled them.
DWORD At(const void* r, int offset) { return ApiRecordU32(r, offset); }
void Put(void* r, int offset, DWORD v) { ApiPutRecordU32(r, offset, v); }
bool Passes(SETTING_CONTEXT* ctx, WORD id, DWORD v) { return ApiValuePasses(ctx, id, v); }
// Returns -1 so that a refusal can be written as one return statement. A plain "return -1"
// elsewhere refuses without setting an error code here.
int Refuse(SETTING_CONTEXT* ctx, DWORD code) {
  ApiSetContextError(ctx, code);
  return -1;
}

// The margin function's node under its second condition. strict: a missing node refuses as well.
bool MarginSwitchRefuses(SETTING_CONTEXT* ctx, bool strict) {
  // The node is looked up afresh on each call, through the switch setting of item 18. Header and
  // footer pass strict as false and go on without a node, while edge marks, crop marks and creep
  // margins pass true and stop.
  IMG_REF node = ApiFindSettingNode(ApiFindSwitchSetting(18, nullptr), ctx);
  if (!node) return strict;
  return RuleEvalSecondCondition(ctx, node, 0) == 1;
}

// The inclusive range of a Numeric setting's first option record; false without one.
bool FirstRange(SETTING_CONTEXT* ctx, WORD id, DWORD* lo, DWORD* hi) {
  // The limits sit at offsets 16 and 20 of the record and are read as signed 32-bit numbers. When
  // there is no record, lo and hi keep what the caller put there, so the result must be tested
  // before they are used.
  WORD def = 0;
  IMG_REF rec = ImgGetOptionList(ctx, id, &def);
  if (!rec) return false;
  const void* n = reinterpret_cast<const void*>(rec);
  *lo = (DWORD)dfc::Get<int32_t>(n, 16);
  *hi = (DWORD)dfc::Get<int32_t>(n, 20);
  return true;
}
// A setting without an option record accepts nothing, because the range lookup fails before the
// comparison. Both ends count as inside: with a range of 10 to 20, both 10 and 20 pass and 21 does
// not.
bool InFirstRange(SETTING_CONTEXT* ctx, WORD id, DWORD v) {
  DWORD lo = 0, hi = 0;
  return FirstRange(ctx, id, &lo, &hi) && v >= lo && v <= hi;
}

// ---- Header and footer (47) ----

// HEADER_FOOTER_RECORD.
constexpr int kHfFont = 8, kHfFontBytes = 32, kHfString = 68, kHfStringBytes = 33;
struct HfLine {
  // One bit of the flags field at offset 4 of the record, so a single field says which of the
  // three lines print.
  DWORD flag;
  // The line's own switch, then the settings for its position and its form.
  WORD on, posi, form;
  int at;  // offset of the position; the form follows
};
// Each line takes eight bytes, position then form: 44 and 48, 52 and 56, 60 and 64. The last form
// ends at 67, right before the string at 68, so a further line cannot simply be appended to this
// layout.
constexpr HfLine kHfLines[] = {{1, sid::rdmHFFuncSelectDate, sid::rdmHFDatePosi, sid::rdmHFDateForm, 44},
                               {2, sid::rdmHFFuncSelectPage, sid::rdmHFPagePosi, sid::rdmHFPageForm, 52},
                               {4, sid::rdmHFFuncSelectString, sid::rdmHFStrPosi, sid::rdmHFStrForm, 60}};

// The print order needs both a record new enough to carry offset 104 and a device with capability
// 79. Set and Verify share this test, so Verify never compares an order that Set did not store.
bool HfOrder(SETTING_CONTEXT* ctx, DWORD version) { return version >= 2 && ApiHasCapability(ctx, 79); }

// Works in two passes: the first checks every field that the chosen lines use, the second stores
// them. A refused record therefore leaves the header and footer settings as they were, and new
// checks belong before the second loop.
int SetHeaderFooter(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, r)) return -1;
  if (MarginSwitchRefuses(ctx, false)) return -1;
  const DWORD flags = At(r, 4) & 7;
  // The masked flags go back into the caller's record, so unknown bits are dropped there too: 13
  // becomes 5, meaning date and string.
  Put(r, 4, flags);
  std::string text, font;
  // Both texts are read before the flags matter, so a text that cannot be read refuses the record
  // even when no line is on.
  if (!ApiRecordText(r, kHfString, kHfStringBytes, &text) || !ApiRecordText(r, kHfFont, kHfFontBytes, &font)) return -1;
  for (const HfLine& l : kHfLines) {
    if (!(flags & l.flag)) continue;
    if (!Passes(ctx, l.posi, At(r, l.at)) || !Passes(ctx, l.form, At(r, l.at + 4))) return -1;
    // Form 2 of the string line prints the caller's own text, so it needs one. With other forms
    // the text is neither required nor stored.
    if (l.flag == 4 && At(r, l.at + 4) == 2 && text.empty()) return -1;
  }
  const DWORD version = ApiRecordVersion(id, r);
  if (flags) {
    // Font and size are shared by all three lines, so they are checked once, and just when at
    // least one line is on.
    if (font.empty() || !ApiIsFontInstalled(ctx, font.c_str())) return Refuse(ctx, API_ERROR_FONT);
    if (!Passes(ctx, sid::rdmHFFontPoint, At(r, 40))) return -1;
    if (HfOrder(ctx, version) && !Passes(ctx, sid::rdmHFFuncSelectOrder, At(r, 104))) return -1;
  }
  for (const HfLine& l : kHfLines) {
    // A line that is off loses its switch alone; its position and form stay stored and
    // GetHeaderFooter still reports them.
    if (!(flags & l.flag)) {
      Set(ctx, l.on, 0);
      continue;
    }
    Set(ctx, l.on, 1);
    Set(ctx, l.posi, At(r, l.at));
    Set(ctx, l.form, At(r, l.at + 4));
    if (l.flag == 4 && At(r, l.at + 4) == 2) ApiSetTextSetting(ctx, sid::rdmHFString, text.c_str());
  }
  // With all lines off the margin function is left as it is, since other marks on the page may be
  // using it.
  if (!flags) return 1;
  // The lines belong to the margin function, so turning one on turns that function on as well.
  Set(ctx, sid::rdmFuncSelectMargin, 1);
  ApiSetTextSetting(ctx, sid::rdmHFFontName, font.c_str());
  Set(ctx, sid::rdmHFFontPoint, At(r, 40));
  if (HfOrder(ctx, version)) Set(ctx, sid::rdmHFFuncSelectOrder, At(r, 104));
  return 1;
}

// Compares the settings with the record after a set, following the same conditions: fields of a
// line that is off, or a text under a form other than 2, are not compared because SetHeaderFooter
// did not store them.
int VerifyHeaderFooter(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const DWORD flags = At(r, 4) & 7;
  std::string text, font;
  ApiRecordText(r, kHfString, kHfStringBytes, &text);
  ApiRecordText(r, kHfFont, kHfFontBytes, &font);
  for (const HfLine& l : kHfLines) {
    const bool on = (flags & l.flag) != 0;
    // The switch must hold exactly 0 or 1; another non-zero value does not count as on.
    if (Get(ctx, l.on) != (on ? 1u : 0u)) return -1;
    if (!on) continue;
    if (Get(ctx, l.posi) != At(r, l.at) || Get(ctx, l.form) != At(r, l.at + 4)) return -1;
    if (l.flag == 4 && At(r, l.at + 4) == 2 && !ApiTextSettingIs(ctx, sid::rdmHFString, text)) return -1;
  }
  if (!flags) return 1;
  if (!ApiTextSettingIs(ctx, sid::rdmHFFontName, font) || Get(ctx, sid::rdmHFFontPoint) != At(r, 40)) return -1;
  if (HfOrder(ctx, ApiRecordVersion(id, r)) && Get(ctx, sid::rdmHFFuncSelectOrder) != At(r, 104)) return -1;
  return 1;
}

int GetHeaderFooter(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  DWORD v = 0;
  const int size = ApiVersionedRecordSize(id, version, &v);
  // A null record asks for the size alone. The size depends on the version, so the caller has to
  // pass the same version in both calls.
  if (!r) return size;
  DWORD flags = 0;
  for (const HfLine& l : kHfLines) {
    if (Get(ctx, l.on)) flags |= l.flag;
    // Position and form are filled in for lines that are off too, so the flags field alone tells
    // which lines print.
    Put(r, l.at, Get(ctx, l.posi));
    Put(r, l.at + 4, Get(ctx, l.form));
  }
  Put(r, 4, flags);
  char* bytes = static_cast<char*>(r);
  ApiGetTextSetting(ctx, sid::rdmHFFontName, bytes + kHfFont, kHfFontBytes, false);
  ApiGetTextSetting(ctx, sid::rdmHFString, bytes + kHfString, kHfStringBytes, false);
  // The string field takes 33 bytes from 68, so it ends at 100. Bytes 101 to 103 fill the gap
  // before the next number at 104 and are cleared so the caller does not see old contents.
  std::memset(bytes + 101, 0, 3);
  Put(r, 40, Get(ctx, sid::rdmHFFontPoint));
  // Offset 104 exists from version 2 on; writing it for an older record would go past the size
  // returned.
  if (v >= 2) Put(r, 104, ApiHasCapability(ctx, 79) ? Get(ctx, sid::rdmHFFuncSelectOrder) : 0);
  return size;
}

// ---- Copy guard (55) ----

constexpr int kCpText = 24, kCpTextBytes = 65, kCpFont = 89, kCpFontBytes = 32, kCpBytes = 172;

// The mode at offset 4 decides what is read: 0 is off, 1 is the guard alone, 2 is a pattern with
// text, 3 is the guard with text. Modes 2 and 3 share the text, font and position part, and the
// colour part is for mode 2.
int SetCopyProtect(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const DWORD mode = At(r, 4);
  // Turning off changes the switch and nothing else, so the pattern's values are kept. Without a
  // switch setting, mode 0 has nothing to turn off and is refused by the mode test further down.
  if (sw && mode == 0) {
    Set(ctx, sw, 0);
    return 1;
  }
  // The value tests below run with the function already on in the context.
  if (sw) Set(ctx, sw, 1);
  if (mode == 1) {
    Set(ctx, sid::rdmCopyProtectFuncSelectCopyGuard, 1);
    // The text is emptied because its presence is what separates mode 1 from mode 3 when the
    // settings are read back.
    ApiSetTextSetting(ctx, sid::rdmCopyProtectChar, "");
    return 1;
  }
  if (mode != 2 && mode != 3) return -1;
  const DWORD colour = At(r, 8), density = At(r, 12), mask = At(r, 16), pattern = At(r, 20);
  // A mask of 0 means no mask and so is not tested as a tile mask value. Mode 3 skips this whole
  // test because it never stores these four fields.
  if (mode == 2 && (!Passes(ctx, sid::rdmCopyProtectColor, colour) || !Passes(ctx, sid::rdmCopyProtectDensity, density) ||
                    (mask && !Passes(ctx, sid::rdmCopyProtectTileMask, mask)) || pattern > 1))
    return -1;
  std::string text, font;
  if (!ApiRecordText(r, kCpText, kCpTextBytes, &text) || !ApiRecordText(r, kCpFont, kCpFontBytes, &font)) return -1;
  // The field has 65 bytes, which leaves room for 64 characters and a terminator.
  if (text.size() > 64) return -1;
  // The font must be installed where the call runs; this is the one refusal in this function that
  // sets its own error code.
  if (font.empty() || !ApiIsFontInstalled(ctx, font.c_str())) return Refuse(ctx, API_ERROR_FONT);
  const DWORD size = At(r, 124), style = At(r, 128), angle = At(r, 132), posi = At(r, 136);
  const DWORD pitch = At(r, 140), reverse = At(r, 144), effect = At(r, 148);
  if (!InFirstRange(ctx, sid::rdmCopyProtectFontPoint, size) || !Passes(ctx, sid::rdmCopyProtectFontStyle, style))
    return -1;
  bool repeat = false;
  // Position 64 stands for repeating the text over the page. It is not a value of the position
  // setting, so it is looked at after that setting has turned it down.
  if (!Passes(ctx, sid::rdmCopyProtectPosi, posi)) {
    if (posi != 64) return -1;
    repeat = true;
  }
  if (repeat && (!InFirstRange(ctx, sid::rdmCopyProtectLinePitch, pitch) || reverse > 1)) return -1;
  // The angle is taken for repeated text and for position 0. For other positions the caller's
  // angle is ignored, even one out of range, and 0 is stored.
  const bool angled = repeat || posi == 0;
  if (angled && !InFirstRange(ctx, sid::rdmCopyProtectAngle, angle)) return -1;
  // Effect 0 is plain, 3 is outline and 255 is white background.
  if (effect != 0 && effect != 3 && effect != 255) return -1;
  Set(ctx, sid::rdmCopyProtectFuncSelectCopyGuard, mode == 3 ? 1 : 0);
  ApiSetTextSetting(ctx, sid::rdmCopyProtectChar, text.c_str());
  if (mode == 2) {
    Set(ctx, sid::rdmCopyProtectColor, colour);
    Set(ctx, sid::rdmCopyProtectDensity, density);
    // The mask switch is stored apart from the mask value, so mask 0 clears the switch and leaves
    // the last tile mask in place.
    Set(ctx, sid::rdmCopyProtectFuncSelectMaskPattern, mask ? 1 : 0);
    if (mask) Set(ctx, sid::rdmCopyProtectTileMask, mask);
    Set(ctx, sid::rdmCopyProtectFuncSelectSwitchPattern, pattern);
    // White background and outline exclude each other, so setting one clears the other. Effect 255
    // acts in mode 2 alone; in mode 3 both switches stay as they are.
    if (effect == 255) {
      Set(ctx, sid::rdmCopyProtectFuncSelectWhiteBackground, 1);
      Set(ctx, sid::rdmCopyProtectFuncSelectOutline, 0);
    }
  }
  // Repeat replaces the position, so the position setting keeps its earlier value. The other
  // branch must clear the repeat switch, or the read would still report 64.
  if (repeat) {
    Set(ctx, sid::rdmCopyProtectFuncSelectRepeat, 1);
    Set(ctx, sid::rdmCopyProtectFuncSelectReverse, reverse);
    Set(ctx, sid::rdmCopyProtectLinePitch, pitch);
  } else {
    Set(ctx, sid::rdmCopyProtectPosi, posi);
    Set(ctx, sid::rdmCopyProtectFuncSelectRepeat, 0);
  }
  Set(ctx, sid::rdmCopyProtectAngle, angled ? angle : 0);
  if (effect == 3 || effect == 0) {
    Set(ctx, sid::rdmCopyProtectFuncSelectOutline, effect == 3 ? 1 : 0);
    Set(ctx, sid::rdmCopyProtectFuncSelectWhiteBackground, 0);
  }
  ApiSetTextSetting(ctx, sid::rdmCopyProtectFontName, font.c_str());
  Set(ctx, sid::rdmCopyProtectFontPoint, size);
  Set(ctx, sid::rdmCopyProtectFontStyle, style);
  return 1;
}

// Rebuilds the mode from the guard switch and the presence of a text, then compares the fields
// that this mode stores.
int VerifyCopyProtect(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const DWORD mode = At(r, 4);
  if (!sw) return -1;
  if (mode == 0) return 1;
  if (!Get(ctx, sw)) return -1;
  const bool guard = Get(ctx, sid::rdmCopyProtectFuncSelectCopyGuard) != 0;
  const bool hasText = ApiHasTextSetting(ctx, sid::rdmCopyProtectChar);
  // Mode 1 must have no text left; a guard with a text would read back as mode 3.
  if (mode == 1) return guard && !hasText ? 1 : -1;
  if (mode == 3 && !guard) return -1;
  if ((mode == 2 || mode == 3) && !hasText) return -1;
  const DWORD effect = At(r, 148), posi = At(r, 136);
  if (mode == 2) {
    const DWORD mask = At(r, 16);
    if (Get(ctx, sid::rdmCopyProtectColor) != At(r, 8) || Get(ctx, sid::rdmCopyProtectDensity) != At(r, 12)) return -1;
    // With a mask the tile value is compared; without one the mask switch has to be off, because
    // the old tile value may still be stored.
    if (mask ? Get(ctx, sid::rdmCopyProtectTileMask) != mask : Get(ctx, sid::rdmCopyProtectFuncSelectMaskPattern) != 0)
      return -1;
    if (Get(ctx, sid::rdmCopyProtectFuncSelectSwitchPattern) != At(r, 20)) return -1;
    if (effect == 255 && !Get(ctx, sid::rdmCopyProtectFuncSelectWhiteBackground)) return -1;
  }
  if (posi == 64) {
    if (!Get(ctx, sid::rdmCopyProtectFuncSelectRepeat) || Get(ctx, sid::rdmCopyProtectFuncSelectReverse) != At(r, 144) ||
        Get(ctx, sid::rdmCopyProtectLinePitch) != At(r, 140))
      return -1;
  } else if (Get(ctx, sid::rdmCopyProtectPosi) != posi) {
    return -1;
  }
  // For positions other than 64 and 0 the setter stored 0 whatever the record says, so comparing
  // the angle there would fail a good set.
  if ((posi == 64 || posi == 0) && Get(ctx, sid::rdmCopyProtectAngle) != At(r, 132)) return -1;
  const DWORD outline = Get(ctx, sid::rdmCopyProtectFuncSelectOutline);
  const DWORD white = Get(ctx, sid::rdmCopyProtectFuncSelectWhiteBackground);
  // Effect 3 needs outline without white background, and effect 0 needs neither of them. Effect
  // 255 is covered by the mode 2 test above.
  if (effect == 3 && (!outline || white)) return -1;
  if (effect == 0 && (outline || white)) return -1;
  std::string text, font;
  ApiRecordText(r, kCpText, kCpTextBytes, &text);
  ApiRecordText(r, kCpFont, kCpFontBytes, &font);
  if (!ApiTextSettingIs(ctx, sid::rdmCopyProtectChar, text) || !ApiTextSettingIs(ctx, sid::rdmCopyProtectFontName, font))
    return -1;
  return Get(ctx, sid::rdmCopyProtectFontPoint) == At(r, 124) && Get(ctx, sid::rdmCopyProtectFontStyle) == At(r, 128) ? 1
                                                                                                                      : -1;
}

int GetCopyProtect(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  // The capability is tested before the size question, so a device without it gets -1 even for a
  // null record.
  if (!ApiHasCapability(ctx, 84)) return -1;
  if (!r) return kCpBytes;
  // Clears all 168 bytes after the first field, which keeps the gap at 121 to 123 and everything
  // past offset 151 at zero.
  std::memset(static_cast<BYTE*>(r) + 4, 0, kCpBytes - 4);
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const bool guard = Get(ctx, sid::rdmCopyProtectFuncSelectCopyGuard) != 0;
  const bool hasText = ApiHasTextSetting(ctx, sid::rdmCopyProtectChar);
  DWORD mode = 0;
  // With the switch on, guard and text together give 3, the guard alone 1, a text alone 2, and
  // neither of them 0. With the switch off, or without one, the mode is 0.
  if (sw && Get(ctx, sw)) mode = guard ? (hasText ? 3 : 1) : (hasText ? 2 : 0);
  Put(r, 4, mode);
  Put(r, 8, Get(ctx, sid::rdmCopyProtectColor));
  Put(r, 12, Get(ctx, sid::rdmCopyProtectDensity));
  Put(r, 16, Get(ctx, sid::rdmCopyProtectFuncSelectMaskPattern) ? Get(ctx, sid::rdmCopyProtectTileMask) : 0);
  Put(r, 20, Get(ctx, sid::rdmCopyProtectFuncSelectSwitchPattern));
  // The stored position may be left over from before repeat was turned on, so the repeat switch is
  // asked first.
  Put(r, 136, Get(ctx, sid::rdmCopyProtectFuncSelectRepeat) ? 64 : Get(ctx, sid::rdmCopyProtectPosi));
  Put(r, 144, Get(ctx, sid::rdmCopyProtectFuncSelectReverse));
  Put(r, 140, Get(ctx, sid::rdmCopyProtectLinePitch));
  // Outline is asked first, so it wins if both switches are on.
  Put(r, 148, Get(ctx, sid::rdmCopyProtectFuncSelectOutline)          ? 3
              : Get(ctx, sid::rdmCopyProtectFuncSelectWhiteBackground) ? 255
                                                                       : 0);
  char* bytes = static_cast<char*>(r);
  ApiGetTextSetting(ctx, sid::rdmCopyProtectChar, bytes + kCpText, kCpTextBytes, false);
  ApiGetTextSetting(ctx, sid::rdmCopyProtectFontName, bytes + kCpFont, kCpFontBytes, false);
  Put(r, 124, Get(ctx, sid::rdmCopyProtectFontPoint));
  Put(r, 128, Get(ctx, sid::rdmCopyProtectFontStyle));
  Put(r, 132, Get(ctx, sid::rdmCopyProtectAngle));
  return kCpBytes;
}

// ---- Edge and corner marks (68), crop marks (70), creep margins (71) ----

int SetEdgeCorner(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  // The strict form is used, so without a margin node the item is refused.
  if (MarginSwitchRefuses(ctx, true)) return -1;
  const DWORD flag = At(r, 28);
  // The corner position is tested and stored just when the mark is turned on. Turning it off
  // clears its own switch and leaves the margin function on for other marks that may need it.
  if (flag) {
    if (!Passes(ctx, sid::rdmCornerPosi, At(r, 4))) return -1;
    Set(ctx, sid::rdmFuncSelectMargin, 1);
    Set(ctx, sid::rdmCornerPosi, At(r, 4));
  }
  Set(ctx, sid::rdmFunc2SelectEdgeCorner, flag);
  return 1;
}
int VerifyEdgeCorner(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  // A request to turn the mark off is accepted without a look at the settings.
  if (!At(r, 28)) return 1;
  return Get(ctx, sid::rdmFunc2SelectEdgeCorner) && Get(ctx, sid::rdmCornerPosi) == At(r, 4) ? 1 : -1;
}
int GetEdgeCorner(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  Put(r, 4, Get(ctx, sid::rdmCornerPosi));
  Put(r, 28, Get(ctx, sid::rdmFunc2SelectEdgeCorner));
  return 32;
}

// Both values are checked before either is stored, so a refusal changes neither. The second field,
// at offset 8, counts for value 1 alone and is ignored otherwise.
int SetCropMarks(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  if (MarginSwitchRefuses(ctx, true)) return -1;
  const DWORD value = At(r, 4), first = At(r, 8);
  if (!Passes(ctx, sid::rdmFuncSelectCrops, value)) return -1;
  if (value == 1 && !Passes(ctx, sid::rdmFuncSelectCropsFirst, first)) return -1;
  Set(ctx, sid::rdmFuncSelectCrops, value);
  if (value == 1) Set(ctx, sid::rdmFuncSelectCropsFirst, first);
  // The margin function goes on for any accepted value, 0 included.
  Set(ctx, sid::rdmFuncSelectMargin, 1);
  return 1;
}
int VerifyCropMarks(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  if (Get(ctx, sid::rdmFuncSelectCrops) != At(r, 4)) return -1;
  // The comparison of the second field applies to value 1, the one case in which it was stored.
  return At(r, 4) != 1 || Get(ctx, sid::rdmFuncSelectCropsFirst) == At(r, 8) ? 1 : -1;
}
int GetCropMarks(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  Put(r, 4, Get(ctx, sid::rdmFuncSelectCrops));
  Put(r, 8, Get(ctx, sid::rdmFuncSelectCropsFirst));
  return 32;
}

// Records hold tenths of a millimetre while the settings hold dots at 1200 to the inch: 254 tenths
// are one inch, so 1200 dots.
DWORD ToDots(DWORD tenthMm) { return StgLengthToDots(STG_UNIT_METRIC, tenthMm, 1200); }
DWORD ToTenthMm(DWORD dots) { return StgDotsToLength(STG_UNIT_METRIC, dots, 1200); }

int SetCreepMargin(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  if (MarginSwitchRefuses(ctx, true)) return -1;
  // The values are converted first because the settings' limits are in dots, not in the record's
  // unit.
  const DWORD inside = ToDots(At(r, 4)), outside = ToDots(At(r, 8));
  if (!Passes(ctx, sid::rdmCreepMarginInside, inside) || !Passes(ctx, sid::rdmCreepMarginOutside, outside)) return -1;
  Set(ctx, sid::rdmCreepMarginInside, inside);
  Set(ctx, sid::rdmCreepMarginOutside, outside);
  Set(ctx, sid::rdmFuncSelectMargin, 1);
  return 1;
}
int VerifyCreepMargin(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  // The stored dots are turned back into tenths of a millimetre for the comparison, through the
  // same conversion that GetCreepMargin answers with.
  return ToTenthMm(Get(ctx, sid::rdmCreepMarginInside)) == At(r, 4) &&
                 ToTenthMm(Get(ctx, sid::rdmCreepMarginOutside)) == At(r, 8)
             ? 1
             : -1;
}
int GetCreepMargin(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  // Margins that are stored while the margin function is off have no effect, so they are reported
  // as 0.
  const bool on = Get(ctx, sid::rdmFuncSelectMargin) != 0;
  Put(r, 4, on ? ToTenthMm(Get(ctx, sid::rdmCreepMarginInside)) : 0);
  Put(r, 8, on ? ToTenthMm(Get(ctx, sid::rdmCreepMarginOutside)) : 0);
  return 32;
}

// ---- Fold (51), manual-tray orientation (58), index rotation (62) ----

int SetFold(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const DWORD type = At(r, 4), on = At(r, 28);
  // Offset 28 turns the fold on or off. When it is 0 the type is not looked at, so the caller may
  // leave it unset.
  if (sw && on == 0) {
    Set(ctx, sw, 0);
    return 1;
  }
  // The type has to pass on its own, and then the switch has to be able to go on with that type;
  // any answer but 1 refuses before the fold type is stored.
  if (!Passes(ctx, sid::rdmFoldType, type) || ApiTrySwitchOn(ctx, id, sw, sid::rdmFoldType, type) != 1) return -1;
  Set(ctx, sid::rdmFoldType, type);
  if (sw) Set(ctx, sw, on);
  return 1;
}
int GetFold(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  Put(r, 4, Get(ctx, sid::rdmFoldType));
  // A model without a switch setting for this item reports 0 here, whatever fold type is stored.
  Put(r, 28, sw ? Get(ctx, sw) : 0);
  return 32;
}

int SetManualTray(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const DWORD output = At(r, 4), orientation = At(r, 8);
  // Output 0 turns the item off without testing or changing the orientation. Without a switch
  // setting, 0 has to pass as an ordinary value of the output setting.
  if (sw && output == 0) {
    Set(ctx, sw, 0);
    return 1;
  }
  if (!Passes(ctx, sid::rdmExtOutput2OrientationManualTray, output) ||
      !Passes(ctx, sid::rdmOrientationManualTray, orientation))
    return -1;
  Set(ctx, sid::rdmExtOutput2OrientationManualTray, output);
  Set(ctx, sid::rdmOrientationManualTray, orientation);
  return 1;
}
int VerifyManualTray(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  if (Get(ctx, sid::rdmExtOutput2OrientationManualTray) != At(r, 4)) return -1;
  // The orientation is not compared for output 0, since the short way out of the setter does not
  // store it.
  return At(r, 4) == 0 || Get(ctx, sid::rdmOrientationManualTray) == At(r, 8) ? 1 : -1;
}
int GetManualTray(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  Put(r, 4, Get(ctx, sid::rdmExtOutput2OrientationManualTray));
  Put(r, 8, Get(ctx, sid::rdmOrientationManualTray));
  return 32;
}

// The media type value that must already be selected before the rotation can be set.
constexpr DWORD kIndexPaper = 272;
// One mode is spread over two switches: 0 clears both, 1 sets rotation, 2 sets rotation and shift
// print.
int SetIndexRotation(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  const DWORD mode = At(r, 4);
  if (mode > 2) return -1;
  // The media type is required for every mode, so even turning the rotation off is refused on
  // other paper. Set the media type before this item.
  if (Get(ctx, sid::rdmMediaType) != kIndexPaper) return Refuse(ctx, API_ERROR_COMBINATION);
  Set(ctx, sid::rdmExtOutputIndexRotation, mode != 0 ? 1 : 0);
  Set(ctx, sid::rdmExtOutputShiftPrint, mode == 2 ? 1 : 0);
  return 1;
}
int VerifyIndexRotation(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  const DWORD rotation = Get(ctx, sid::rdmExtOutputIndexRotation), shift = Get(ctx, sid::rdmExtOutputShiftPrint);
  switch (At(r, 4)) {
    case 0: return !rotation && !shift ? 1 : -1;
    case 1: return rotation && !shift ? 1 : -1;
    case 2: return rotation && shift ? 1 : -1;
    // The setter refuses modes above 2, so there is nothing to compare for them.
    default: return 1;
  }
}
int GetIndexRotation(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  // Shift print counts only together with rotation; on its own it reads as mode 0.
  Put(r, 4, !Get(ctx, sid::rdmExtOutputIndexRotation) ? 0 : Get(ctx, sid::rdmExtOutputShiftPrint) ? 2 : 1);
  return 32;
}

// ---- Back cover (64) and reverse cover (65) ----

struct CoverItem {
  // The settings that differ between the two covers, so that one set of functions can serve both
  // items.
  WORD on, type, tray;
  // The highest mode the record may ask for: 3 for the back cover, 2 for the reverse cover.
  DWORD maxMode;
};
// Any id other than 64 is treated as the reverse cover, so a new cover item needs its own case
// here.
CoverItem CoverOf(DWORD id) {
  return id == 64 ? CoverItem{sid::rdmFuncSelectBack, sid::rdmBackCoverType, sid::rdmBackCoverInputTray, 3}
                  : CoverItem{sid::rdmFuncSelectReverseCover, sid::rdmReverseCoverType, sid::rdmReverseCoverInputTray, 2};
}
// The cover type of a mode; the back cover's mode 1 is type 0.
DWORD CoverType(DWORD id, DWORD mode) { return id == 64 && mode == 1 ? 0 : mode; }
// The answer depends on the settings in the context at the time of the call, which is why SetCover
// asks after it has put the new cover in place.
bool OutsideUsable(SETTING_CONTEXT* ctx) { return ApiIsOptionUsable(ctx, sid::rdmExtOutput2ReverseCoverOutside, 0, 3); }

// Tries the cover out on the live context, restores the saved device data, and then stores the
// accepted values for good. The trial is needed because the rules for type and outside depend on
// the cover being on with its tray chosen.
int SetCover(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const CoverItem c = CoverOf(id);
  const DWORD mode = At(r, 4), tray = At(r, 8), outside = At(r, 12);
  if (mode == 0) {
    Set(ctx, c.on, 0);
    return 1;
  }
  if (mode > c.maxMode) return -1;
  // Back cover mode 3 needs duplex to be on already, so duplex must be set before this item.
  if (id == 64 && mode == 3 && Get(ctx, sid::rdmFuncSelectDuplex) == 0) return Refuse(ctx, API_ERROR_COMBINATION);
  if (!Passes(ctx, c.tray, tray)) return -1;
  const DWORD type = CoverType(id, mode);
  // From here on every way out has to hand this copy to ApiRestoreDevmode once; a new early return
  // needs the same call, or the trial values stay in the context.
  BYTE* copy = ApiCopyDevmode(ctx);
  if (!copy) return Refuse(ctx, API_ERROR_GENERAL);
  Set(ctx, c.on, 1);
  Set(ctx, c.tray, tray);
  // Asked while the cover is on and its tray is set, but before the type is written, so that the
  // rule sees the situation the type would enter.
  if (id == 64 && mode == 3 &&
      RuleCheckSettingValue(StgFindItem(ctx, c.type), c.type, 3, ctx) == RULE_OUTCOME_SECOND) {
    ApiRestoreDevmode(ctx, copy, 1);
    return Refuse(ctx, API_ERROR_COMBINATION);
  }
  Set(ctx, c.type, type);
  const bool usable = OutsideUsable(ctx);
  // The outside value is tested just when it can be used; otherwise the caller's value is ignored
  // and not stored.
  if (usable && !Passes(ctx, sid::rdmExtOutput2ReverseCoverOutside, outside)) {
    ApiRestoreDevmode(ctx, copy, 1);
    return -1;
  }
  // The trial is undone on success too, so the final writes start from the device data as it was
  // before the call.
  ApiRestoreDevmode(ctx, copy, 1);
  Set(ctx, c.on, 1);
  Set(ctx, c.type, type);
  Set(ctx, c.tray, tray);
  // Uses the answer from the trial, in which the new type was already set, instead of asking
  // again.
  if (usable) Set(ctx, sid::rdmExtOutput2ReverseCoverOutside, outside);
  return 1;
}
int VerifyCover(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const CoverItem c = CoverOf(id);
  const DWORD mode = At(r, 4);
  if (mode == 0) return Get(ctx, c.on) == 0 ? 1 : -1;
  // The mode is translated before the comparison, as back cover mode 1 is stored as type 0.
  if (mode <= c.maxMode && Get(ctx, c.type) != CoverType(id, mode)) return -1;
  if (Get(ctx, c.tray) != At(r, 8)) return -1;
  return !OutsideUsable(ctx) || Get(ctx, sid::rdmExtOutput2ReverseCoverOutside) == At(r, 12) ? 1 : -1;
}
int GetCover(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD) {
  if (!r) return 32;
  const CoverItem c = CoverOf(id);
  DWORD mode = 0;
  // With the cover off the mode is 0, but the tray and outside values are still reported.
  if (Get(ctx, c.on)) {
    const DWORD type = Get(ctx, c.type);
    if (id == 64) {
      // A stored type no mode stands for is refused rather than answered with the caller's own bytes.
      if (type != 0 && type != 2 && type != 3) return Refuse(ctx, API_ERROR_GENERAL);
      // Reverses CoverType: type 0 becomes mode 1, while 2 and 3 stay as they are. Type 1 has no
      // mode for the back cover and is refused above.
      mode = type == 0 ? 1 : type;
    } else {
      if (type != 1 && type != 2) return Refuse(ctx, API_ERROR_GENERAL);
      mode = type;
    }
  }
  Put(r, 4, mode);
  Put(r, 8, Get(ctx, c.tray));
  Put(r, 12, Get(ctx, sid::rdmExtOutput2ReverseCoverOutside));
  return 32;
}

// ---- Cover media (66) ----

constexpr WORD kCoverMedia[] = {sid::rdmCoverMediaType, sid::rdmBackCoverMediaType, sid::rdmMPInputMediaType,
                                sid::rdmChapterMediaType, sid::rdmReverseCoverMediaType};
// One value is tested against the front cover's setting and then written to all five media
// settings, so the others are not tested separately.
int SetCoverMedia(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  const DWORD value = At(r, 4);
  if (!Passes(ctx, sid::rdmCoverMediaType, value)) return -1;
  for (WORD s : kCoverMedia) Set(ctx, s, value);
  return 1;
}
int GetCoverMedia(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  // After a set all five settings were given the same value, so one of them can answer for the
  // group. If they were changed separately, the answer is this one's value.
  Put(r, 4, Get(ctx, sid::rdmMPInputMediaType));
  return 32;
}

// ---- Chapters (67) ----

constexpr DWORD kMaxPage = 30000;

// The rows as the chapter module keeps them, as the device data holds them now (loaded again unless the
// connection knows a load would set what the context holds); the row count.
DWORD ReloadChapters(SETTING_CONTEXT* ctx) {
  // The count is read last, because the load is what brings it up to date.
  ApiLoadChapters(ctx);
  ApiNoteChaptersAsRead(ctx);
  return Get(ctx, sid::wdmChapterNum);
}

// The operation at offset 8 chooses the work: 0 sets the switch, 1 adds a row, 2 deletes one row,
// 3 deletes all rows. The rows belong to the chapter module, so 1 to 3 end in a module operation,
// and the settings written before an add are its input.
int SetChapter(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const DWORD on = At(r, 4), op = At(r, 8);
  if (!ApiSetVersionAllowed(ctx, id, r) || on > 1) return -1;
  // Reloaded first, so that the row number and the empty test below use the rows that the device
  // data holds now.
  const DWORD n = ReloadChapters(ctx);
  if (op == 0) {
    // Chapters cannot be on without rows: asking for on with none stored gives off, and
    // VerifyChapter expects the same.
    Set(ctx, sid::rdmFuncSelectChapter, on == 1 && n == 0 ? 0 : on);
    return 1;
  }
  // The tests below need the chapter function on; the caller's own choice replaces this value once
  // they have passed.
  Set(ctx, sid::rdmFuncSelectChapter, 1);
  if (op > 3) return -1;
  const DWORD row = At(r, 16), first = At(r, 20), kind = At(r, 24), tray = At(r, 28), print = At(r, 32);
  const DWORD version = ApiRecordVersion(id, r);
  // The last page exists from version 2 on. For an older record it stays 0, and offset 36 is not
  // read.
  const DWORD last = version >= 2 ? At(r, 36) : 0;
  // Rows are numbered from 1 for the caller, so with three rows 1 to 3 are valid and 0 or 4 is
  // refused.
  if (op == 2 && (row < 1 || row > n)) return -1;
  if (op == 1) {
    if (first < 1 || first > kMaxPage) return -1;
    if (kind != 0 && kind != 1 && kind != 3) return -1;
    if (kind == 3 && ApiGetVersion(ctx) < 15) return -1;
    if (kind == 0) {
      if (!Passes(ctx, sid::wdmChapterTray, tray) || print > 2) return -1;
      // Print value 2 is refused while duplex is off, so duplex has to be set before the row is
      // added.
      if (print == 2 && Get(ctx, sid::rdmFuncSelectDuplex) == 0) return Refuse(ctx, API_ERROR_COMBINATION);
      // The tray must be in the context before the rule check, because that check weighs the print
      // value against the current settings.
      Set(ctx, sid::wdmChapterTray, tray);
      if (RuleCheckSettingValue(StgFindItem(ctx, sid::wdmChapterPrint), sid::wdmChapterPrint, print, ctx) ==
          RULE_OUTCOME_EXCLUDED)
        return Refuse(ctx, API_ERROR_COMBINATION);
    }
    if (kind == 3) {
      if (!Passes(ctx, sid::wdmChapterTray, tray)) return -1;
      // The range is inclusive and may be a single page: 5 to 5 passes, 5 to 4 does not. Records
      // before version 2 carry no last page and skip this.
      if (version >= 2 && (last < 1 || last > kMaxPage || last < first)) return -1;
    }
  }
  Set(ctx, sid::rdmFuncSelectChapter, on);
  if (op == 1) {
    Set(ctx, sid::wdmChapterKind, kind);
    char page[16];
    std::snprintf(page, sizeof page, "%u", (unsigned)first);
    // The page setting is a text, so the number is written out in decimal; PageOf reads it back
    // the same way.
    ApiSetTextSetting(ctx, sid::wdmChapterPage, page);
    if (kind == 0) {
      Set(ctx, sid::wdmChapterTray, tray);
      Set(ctx, sid::wdmChapterPrint, print);
    } else if (kind == 3) {
      Set(ctx, sid::wdmChapterTray, tray);
    }
  }
  // Starts with all parameters at zero, so a result slot the operation leaves alone counts as
  // success.
  MODULE_OP_PARAMS params{};
  if (op == 1) {
    params.p[0] = first;
    params.p[2] = last;
    // The operation can fail in two ways, by its return value or by a non-zero result in a slot
    // that differs for each operation, so both are tested.
    if (!StgRunModuleOp(ctx, 2, &params) || params.p[3] != 0) return Refuse(ctx, API_ERROR_COMBINATION);
  } else if (op == 2) {
    // The module counts rows from 0, so the caller's row 3 is sent as 2.
    params.p[0] = row - 1;
    if (!StgRunModuleOp(ctx, 3, &params) || params.p[1] != 0) return Refuse(ctx, API_ERROR_GENERAL);
    // n was read before the deletion, so 1 means the last row has just gone and the function must
    // go off with it.
    if (n == 1) Set(ctx, sid::rdmFuncSelectChapter, 0);
  } else {
    if (!StgRunModuleOp(ctx, 4, &params) || params.p[0] != 0) return Refuse(ctx, API_ERROR_GENERAL);
    Set(ctx, sid::rdmFuncSelectChapter, 0);
  }
  return 1;
}

// The page number a row's page text holds.
DWORD PageOf(SETTING_CONTEXT* ctx) {
  // An empty or non-numeric text gives 0, which matches no first page the setter accepts, as those
  // start at 1.
  char page[16] = {};
  ApiGetTextSetting(ctx, sid::wdmChapterPage, page, sizeof page, true);
  return (DWORD)std::strtoul(page, nullptr, 10);
}

// Works on the rows and settings already in the context; unlike SetChapter and GetChapter it does
// not load the rows again.
int VerifyChapter(SETTING_CONTEXT* ctx, DWORD, void* r, BYTE*, int) {
  const DWORD n = Get(ctx, sid::wdmChapterNum), on = Get(ctx, sid::rdmFuncSelectChapter);
  switch (At(r, 8)) {
    // Without rows the switch must be 0 whatever was asked, matching the setter.
    case 0: return on == (n ? At(r, 4) : 0) ? 1 : -1;
    case 1: {
      const DWORD kind = At(r, 24);
      // Compares the entry settings that the setter filled before the add, not the row read back
      // from the module.
      if (n == 0 || on != At(r, 4) || Get(ctx, sid::wdmChapterKind) != kind || PageOf(ctx) != At(r, 20)) return -1;
      if ((kind == 0 || kind == 3) && Get(ctx, sid::wdmChapterTray) != At(r, 28)) return -1;
      if (kind == 0 && Get(ctx, sid::wdmChapterPrint) != At(r, 32)) return -1;
      return 1;
    }
    // Rows may remain after one is deleted, and then the switch may have either value; once none
    // remain it has to be off.
    case 2: return n != 0 || on == 0 ? 1 : -1;
    case 3: return n == 0 && on == 0 ? 1 : -1;
    default: return 1;
  }
}

int GetChapter(SETTING_CONTEXT* ctx, DWORD id, void* r, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  DWORD v = 0;
  const int size = ApiVersionedRecordSize(id, version, &v);
  if (!r) return size;
  // A read reloads the rows and saves nothing.
  const DWORD n = ReloadChapters(ctx);
  // Offset 16 is input here: the caller puts the wanted row in the record before the call. Row 0
  // asks for the switch and the count alone, and the row fields are left untouched.
  const DWORD row = At(r, 16);
  if (row > n) return Refuse(ctx, API_ERROR_REFUSED);
  Put(r, 4, Get(ctx, sid::rdmFuncSelectChapter));
  Put(r, 12, n);
  if (row) {
    MODULE_OP_PARAMS params{};
    params.p[0] = row - 1;
    // Operation 5 takes the row counted from 0 in the first parameter and returns the row's fields
    // in the ones after it.
    StgRunModuleOp(ctx, 5, &params);
    Put(r, 20, params.p[1]);
    Put(r, 24, params.p[2]);
    Put(r, 28, params.p[3]);
    Put(r, 32, params.p[4]);
    // The last page has a meaning for kind 3 alone, so other kinds report 0. The field is written
    // from version 2 on, where the record has room for it.
    if (v >= 2) Put(r, 36, params.p[2] == 3 ? params.p[5] : 0);
  }
  return size;
}

// ---- Folding (79) ----

struct SubType {
  DWORD type;
  // The setting that holds the finer choice within this folding type.
  WORD setting;
};
constexpr SubType kSubTypes[] = {
    {5, sid::rdmFoldingLongFanType}, {6, sid::rdmFoldingCustomType}, {7, sid::rdmFoldingProgramType}};
WORD SubTypeSetting(DWORD type) {
  // Types outside the table give 0, which the callers take as "no finer choice" and then ignore
  // the sub field.
  for (const SubType& s : kSubTypes)
    if (s.type == type) return s.setting;
  return 0;
}
// The type value that stands for no folding in the record, used both when setting and when
// reading.
constexpr DWORD kFoldingOff = 255;

// Checks the folding switch, both options, the type and its sub type before storing any of them.
// Bit 0 of the flags is punch and bit 1 is corner, so flags 2 means corner without punch; higher
// bits are ignored.
int SetFolding(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  const DWORD type = At(r, 4), sub = At(r, 8), flags = At(r, 12);
  // Turning off leaves the type, sub type and options stored. GetFolding then reports 255 instead
  // of the stored type, but still reports the two options.
  if (sw && type == kFoldingOff) {
    Set(ctx, sw, 0);
    return 1;
  }
  const WORD subSetting = SubTypeSetting(type);
  if (type != kFoldingOff &&
      (!Passes(ctx, sid::rdmFunc2SelectFolding, 1) || !Passes(ctx, sid::rdmFunc2SelectFoldingPunch, flags & 1) ||
       !Passes(ctx, sid::rdmFunc2SelectFoldingCorner, (flags >> 1) & 1) || !Passes(ctx, sid::rdmFoldingType, type) ||
       (subSetting && !Passes(ctx, subSetting, sub))))
    return -1;
  Set(ctx, sid::rdmFunc2SelectFolding, type != kFoldingOff ? 1 : 0);
  Set(ctx, sid::rdmFunc2SelectFoldingPunch, flags & 1);
  Set(ctx, sid::rdmFunc2SelectFoldingCorner, (flags >> 1) & 1);
  Set(ctx, sid::rdmFoldingType, type);
  // The sub type is stored for types 5, 6 and 7 alone, each in its own setting, so choosing one
  // leaves the choice of the others alone.
  if (subSetting) Set(ctx, subSetting, sub);
  return 1;
}
int VerifyFolding(SETTING_CONTEXT* ctx, DWORD id, void* r, BYTE*, int) {
  const WORD sw = ApiFindSwitchSetting(id, nullptr);
  if (!sw) return -1;
  if (At(r, 4) == kFoldingOff) return 1;
  // Confirms that folding is on; the type and its options are not compared.
  return Get(ctx, sw) ? 1 : -1;
}
int GetFolding(SETTING_CONTEXT* ctx, DWORD, void* r, DWORD) {
  if (!r) return 32;
  const bool on = Get(ctx, sid::rdmFunc2SelectFolding) != 0;
  const DWORD type = on ? Get(ctx, sid::rdmFoldingType) : kFoldingOff;
  // With folding off the type is 255, which has no sub setting, so the sub field comes out as 0.
  const WORD subSetting = SubTypeSetting(type);
  Put(r, 4, type);
  Put(r, 8, subSetting ? Get(ctx, subSetting) : 0);
  // Just the value 1 counts as on for punch and corner, so any other stored value leaves its bit
  // clear.
  Put(r, 12, (Get(ctx, sid::rdmFunc2SelectFoldingPunch) == 1 ? 1u : 0u) |
                 (Get(ctx, sid::rdmFunc2SelectFoldingCorner) == 1 ? 2u : 0u));
  return 32;
}

}  // namespace

// These functions give the local ones above external names. The last two arguments of the set and
// verify calls are passed along, but the local functions leave them unnamed and do not use them.
int ApiSetStatusHeaderFooter(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetHeaderFooter(c, i, r, m, o); }
int ApiVerifyStatusHeaderFooter(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyHeaderFooter(c, i, r, m, o); }
int ApiGetStatusHeaderFooter(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetHeaderFooter(c, i, r, v); }
int ApiSetStatusCopyProtect(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCopyProtect(c, i, r, m, o); }
int ApiVerifyStatusCopyProtect(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyCopyProtect(c, i, r, m, o); }
int ApiGetStatusCopyProtect(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCopyProtect(c, i, r, v); }
int ApiSetStatusEdgeCorner(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetEdgeCorner(c, i, r, m, o); }
int ApiVerifyStatusEdgeCorner(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyEdgeCorner(c, i, r, m, o); }
int ApiGetStatusEdgeCorner(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetEdgeCorner(c, i, r, v); }
int ApiSetStatusCropMarks(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCropMarks(c, i, r, m, o); }
int ApiVerifyStatusCropMarks(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyCropMarks(c, i, r, m, o); }
int ApiGetStatusCropMarks(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCropMarks(c, i, r, v); }
int ApiSetStatusCreepMargin(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCreepMargin(c, i, r, m, o); }
int ApiVerifyStatusCreepMargin(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyCreepMargin(c, i, r, m, o); }
int ApiGetStatusCreepMargin(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCreepMargin(c, i, r, v); }
int ApiSetStatusFold(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetFold(c, i, r, m, o); }
int ApiGetStatusFold(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetFold(c, i, r, v); }
int ApiSetStatusManualTrayOrientation(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetManualTray(c, i, r, m, o); }
int ApiVerifyStatusManualTrayOrientation(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyManualTray(c, i, r, m, o); }
int ApiGetStatusManualTrayOrientation(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetManualTray(c, i, r, v); }
int ApiSetStatusIndexRotation(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetIndexRotation(c, i, r, m, o); }
int ApiVerifyStatusIndexRotation(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyIndexRotation(c, i, r, m, o); }
int ApiGetStatusIndexRotation(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetIndexRotation(c, i, r, v); }
// Both covers run through the same functions, and the id passed in decides which settings are
// used: 64 must arrive here for the back cover.
int ApiSetStatusBackCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCover(c, i, r, m, o); }
int ApiVerifyStatusBackCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyCover(c, i, r, m, o); }
int ApiGetStatusBackCover(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCover(c, i, r, v); }
int ApiSetStatusReverseCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCover(c, i, r, m, o); }
int ApiVerifyStatusReverseCover(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyCover(c, i, r, m, o); }
int ApiGetStatusReverseCover(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCover(c, i, r, v); }
int ApiSetStatusCoverMedia(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetCoverMedia(c, i, r, m, o); }
int ApiGetStatusCoverMedia(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetCoverMedia(c, i, r, v); }
int ApiSetStatusChapter(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetChapter(c, i, r, m, o); }
int ApiVerifyStatusChapter(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyChapter(c, i, r, m, o); }
int ApiGetStatusChapter(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetChapter(c, i, r, v); }
int ApiSetStatusFolding(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return SetFolding(c, i, r, m, o); }
int ApiVerifyStatusFolding(SETTING_CONTEXT* c, DWORD i, void* r, BYTE* m, int o) { return VerifyFolding(c, i, r, m, o); }
int ApiGetStatusFolding(SETTING_CONTEXT* c, DWORD i, void* r, DWORD v) { return GetFolding(c, i, r, v); }
