// Status items of colour and quality: resolution 34, planes 35, adjust mode 38, the per-object colour
// adjustments 39-43 and 46, and the quality macros 262, toner save 264 and colour matching 267 and 269.
// The per-object items write the setting of the object chosen in rdmAdjustObject while the adjustment is
// per object, else the global setting.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "api_devmode.h"
#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_texts.h"
#include "api_tables.h"
#include "config/driver_lists.h"
#include "config/paths.h"
#include "driverdata/img_caps.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "kvplat/profile.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

// Colour and quality settings are exchanged through fixed 32-byte records; a get handler given no
// record writes nothing. Items that differ only in their setting and conditions share one trio of
// handlers driven by kObjectItems, where ApiObjectSettingId picks the setting to write and
// ApiObjectVariantId reaches each object's own. Setters for several values check them all before
// writing the first. The macro setter also saves or loads quality entries, so the order of its
// steps matters.
constexpr int kRecordBytes = 32;

uint64_t Get(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, uint64_t v) { StgSetValue(ctx, id, v); }

// An i16 of a record, widened with its sign, and its coding as the settings keep it.
int16_t RecordI16(const void* record, int offset) {
  // Copied bytewise, so the offset need not suit the alignment of an int16_t.
  int16_t v = 0;
  std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
  return v;
}
void PutRecordI16(void* record, int offset, int16_t v) { std::memcpy(static_cast<BYTE*>(record) + offset, &v, sizeof v); }
// Sign extension gives the form the settings keep: -5 becomes 0xFFFFFFFB.
DWORD Widened(int16_t v) { return (DWORD)(int32_t)v; }
// The inverse of Widened: only the low 16 bits count, so 0xFFFFFFFB reads as -5 again.
int16_t AsI16(uint64_t v) { return (int16_t)(uint16_t)(v & 0xFFFF); }

// ---- Per-object items ----

struct ObjectItem {
  DWORD id;
  // The global setting. Values are judged against it even when they are written to an object's
  // variant.
  WORD base;
  DWORD capability;  // 0: none
  int matching;      // -1 no condition; 1 rdmColorMatching must be on for a set; 0 it must be off
};
// Items 267 and 269 ask for opposite states of rdmColorMatching, so at any moment only one of them
// can be set. Colour balance (43) is not in this table because it has three settings instead of
// one.
constexpr ObjectItem kObjectItems[] = {
    {39, sid::rdmColorMode, 0, -1},           {40, sid::rdmBrightness, 0, -1},
    {41, sid::rdmContrast, 0, -1},            {42, sid::rdmSaturation, 0, -1},
    {46, sid::rdmQualityFuncColorRevision, 0, -1}, {267, sid::rdmICMIntent, 278, 1},
    {269, sid::rdmColorMatchingMode, 281, 0}};

// Answers nullptr for an id outside the table, which the handlers turn into a refusal.
const ObjectItem* FindObjectItem(DWORD id) {
  for (const ObjectItem& i : kObjectItems)
    if (i.id == id) return &i;
  return nullptr;
}

// Whether capability 61 lists the colour mode 255 (no memory: not listed).
bool ColourModesList255(SETTING_CONTEXT* ctx) {
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  if (!conn) return false;
  // The first call, without a buffer, asks for the number of entries; the second fills the list.
  int n = ZARNDrvGetCaps(conn->handle, 61, nullptr);
  if (n <= 0) return false;
  std::vector<uint32_t> list;
  try {
    list.resize((size_t)n + 1);
  } catch (...) {
    return false;
  }
  int got = ZARNDrvGetCaps(conn->handle, 61, list.data());
  // Bounded by both answers, so a second count larger than the first cannot lead past the entries
  // allotted, and a negative one skips the loop.
  for (int i = 0; i < got && i < n; ++i)
    if (list[(size_t)i] == 255) return true;
  return false;
}

// The three colour-balance settings.
constexpr WORD kBalance[3] = {sid::rdmColorBalanceR, sid::rdmColorBalanceG, sid::rdmColorBalanceB};
// The order is that of the record: plane i is at offset 4 + 4 * i, so cyan is at 4 and black at
// 16.
constexpr WORD kPlanes[4] = {sid::rdmPlaneUseCMYKCyan, sid::rdmPlaneUseCMYKMagenta, sid::rdmPlaneUseCMYKYellow,
                             sid::rdmPlaneUseCMYKBlack};

// A list of the macro items is valid when its capability answers neither -1 nor 0.
bool ListValid(SETTING_CONTEXT* ctx, DWORD capsId) {
  int a = ApiCapabilityAnswer(ctx, capsId);
  return a != -1 && a != 0;
}
constexpr DWORD kPrintMacroList = 266, kBalanceList = 268;
// Quality values are entry numbers plus 32, so 160 belongs to entry 128, the one named below. The
// two constants must change together.
constexpr DWORD kUserQuality = 160;
constexpr int kQualityEntryOfUser = 128;

}  // namespace

// ---- Resolution (34) ----

int ApiSetStatusResolution(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  const DWORD value = ApiRecordU32(record, 4);
  // Form 1 keeps one code for the resolution in rdmDstResolutionBoth. The other form keeps a dpi
  // number in rdmDstResolutionW, so the record's code has to be translated through the resolution
  // table. -1 means no form could be found.
  const int form = ApiGetResolutionForm(ctx);
  if (form == -1) {
    ApiSetContextError(ctx, API_ERROR_GENERAL);
    return -1;
  }
  if (form == 1) {
    if (!ApiValuePasses(ctx, sid::rdmDstResolutionBoth, value)) return -1;
    Set(ctx, sid::rdmDstResolutionBoth, value);
    ApiApplyResolutionBoth(ctx);
  } else {
    // Only the low 16 bits pick the row, and what gets judged and stored is the row's xDpi, not
    // the code.
    const RESOLUTION_ROW* row = ImgFindResolutionRow(value & 0xFFFF);
    if (!row) {
      ApiSetContextError(ctx, API_ERROR_GENERAL);
      return -1;
    }
    if (!ApiValuePasses(ctx, sid::rdmDstResolutionW, row->xDpi)) return -1;
    Set(ctx, sid::rdmDstResolutionW, row->xDpi);
  }
  // Needed after either form, so that the DEVMODE follows the resolution just written.
  StgSyncResolutionFromDst(StgGetDevmode(ctx), ctx);
  return 1;
}

int ApiGetStatusResolution(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kRecordBytes;
  const int form = ApiGetResolutionForm(ctx);
  if (form == -1) {
    ApiSetContextError(ctx, API_ERROR_GENERAL);
    return -1;
  }
  DWORD value = 0;
  if (form == 1) {
    value = (DWORD)Get(ctx, sid::rdmDstResolutionBoth);
  } else {
    DWORD dpi = (DWORD)Get(ctx, sid::rdmDstResolutionW);
    // Only one dpi number is stored, so it stands for both directions in the search for the code.
    // A 0 means no code matches, and the get is refused.
    value = ImgResolutionCodeByDpi(dpi, dpi);
    if (value == 0) return -1;
  }
  ApiPutRecordU32(record, 4, value);
  return kRecordBytes;
}

// ---- Planes (35) ----

int ApiSetStatusPlaneUseCMYK(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  DWORD v[4];
  bool any = false;
  // The loop reads all four planes without stopping at the first one in use, because the array is
  // needed in full below.
  for (int i = 0; i < 4; ++i) any |= (v[i] = ApiRecordU32(record, 4 + 4 * i)) != 0;
  // At least one plane must be in use; a record with all four at 0 is refused.
  if (!any) return -1;
  // All planes are judged before any is written, so a refusal at the last one leaves the first
  // three as they were.
  for (int i = 0; i < 4; ++i)
    if (!ApiValuePasses(ctx, kPlanes[i], v[i])) return -1;
  for (int i = 0; i < 4; ++i) Set(ctx, kPlanes[i], v[i]);
  return 1;
}

int ApiVerifyStatusPlaneUseCMYK(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  for (int i = 0; i < 4; ++i)
    if ((DWORD)Get(ctx, kPlanes[i]) != ApiRecordU32(record, 4 + 4 * i)) return -1;
  return 1;
}

int ApiGetStatusPlaneUseCMYK(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (record)
    for (int i = 0; i < 4; ++i) ApiPutRecordU32(record, 4 + 4 * i, (DWORD)Get(ctx, kPlanes[i]));
  return kRecordBytes;
}

// ---- Adjust mode (38) ----

int ApiSetStatusAdjustMode(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  DWORD value = ApiRecordU32(record, 4);
  if (!ApiValuePasses(ctx, sid::rdmAdjustMode, value)) return -1;
  Set(ctx, sid::rdmAdjustMode, value);
  return 1;
}

int ApiVerifyStatusAdjustMode(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  return (DWORD)Get(ctx, sid::rdmAdjustMode) == ApiRecordU32(record, 4) ? 1 : -1;
}

int ApiGetStatusAdjustMode(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (record) ApiPutRecordU32(record, 4, (DWORD)Get(ctx, sid::rdmAdjustMode));
  return kRecordBytes;
}

// ---- Per-object values (39-42, 46, 267, 269) ----

int ApiSetStatusObjectValue(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const ObjectItem* item = FindObjectItem(id);
  if (!item) return -1;
  if (item->capability && !ApiHasCapability(ctx, item->capability)) return -1;
  // Both sides are reduced to on or off before they are compared. Item 267 is refused while
  // rdmColorMatching is 0, item 269 while it is not; items with -1 skip the test.
  if (item->matching != -1 && (Get(ctx, sid::rdmColorMatching) != 0) != (item->matching == 1)) return -1;
  // The new value is a signed 16-bit field at offset 8. For item 269 with three profiles, 200 to
  // 202 can pass the count check below, while 203 is refused.
  const int16_t value = RecordI16(record, 8);
  if (!ApiValuePasses(ctx, item->base, Widened(value))) return -1;
  // Colour mode 255 has to meet two more conditions: capability 61 must list it, and while
  // rdmAdjustMode is 1 the chosen object must be number 2.
  if (id == 39 && value == 255) {
    if (!ColourModesList255(ctx)) return -1;
    if (Get(ctx, sid::rdmAdjustMode) == 1 && Get(ctx, sid::rdmAdjustObject) != 2) return -1;
  }
  // Values from 200 on select a colour-matching profile: there must be one for it.
  if (id == 269 && (int)value >= 200 + ApiGetProfileCount(ctx)) return -1;
  Set(ctx, ApiObjectSettingId(ctx, item->base), Widened(value));
  return 1;
}

// The comparison is made on 16-bit values, so the sign-extended upper half of the setting plays no
// part.
int ApiVerifyStatusObjectValue(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const ObjectItem* item = FindObjectItem(id);
  return item && AsI16(Get(ctx, ApiObjectSettingId(ctx, item->base))) == RecordI16(record, 8) ? 1 : -1;
}

int ApiGetStatusObjectValue(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD) {
  const ObjectItem* item = FindObjectItem(id);
  // The capability is tested before the record, so an unsupported item answers -1 even when only
  // the size is asked. The rdmColorMatching condition applies to sets alone; the value can be read
  // in either state.
  if (!item || (item->capability && !ApiHasCapability(ctx, item->capability))) return -1;
  if (!record) return kRecordBytes;
  // The global value goes to offset 8, and those of objects 0, 1 and 2 to 10, 12 and 14, whichever
  // object is chosen at the moment.
  PutRecordI16(record, 8, AsI16(Get(ctx, item->base)));
  for (int object = 0; object < 3; ++object)
    PutRecordI16(record, 10 + 2 * object, AsI16(Get(ctx, ApiObjectVariantId(ctx, item->base, object))));
  return kRecordBytes;
}

// ---- Colour balance (43) ----

int ApiSetStatusColorBalance(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // All three balances must pass before the first is written, so a refused record leaves no mixed
  // colour balance behind.
  for (int i = 0; i < 3; ++i)
    if (!ApiValuePasses(ctx, kBalance[i], Widened(RecordI16(record, 8 + 2 * i)))) return -1;
  for (int i = 0; i < 3; ++i) Set(ctx, ApiObjectSettingId(ctx, kBalance[i]), Widened(RecordI16(record, 8 + 2 * i)));
  return 1;
}

int ApiVerifyStatusColorBalance(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  for (int i = 0; i < 3; ++i)
    if (AsI16(Get(ctx, ApiObjectSettingId(ctx, kBalance[i]))) != RecordI16(record, 8 + 2 * i)) return -1;
  return 1;
}

int ApiGetStatusColorBalance(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kRecordBytes;
  // The global R, G and B lie at 8, 10 and 12, followed by six bytes for each object. The last
  // field, B of object 2, is at 14 + 12 + 4 = 30 and ends exactly at the record's 32 bytes.
  for (int i = 0; i < 3; ++i) {
    PutRecordI16(record, 8 + 2 * i, AsI16(Get(ctx, kBalance[i])));
    for (int object = 0; object < 3; ++object)
      PutRecordI16(record, 14 + 6 * object + 2 * i, AsI16(Get(ctx, ApiObjectVariantId(ctx, kBalance[i], object))));
  }
  return kRecordBytes;
}

// ---- User macro (262) ----

namespace {

// The settings file of a quality entry (its path under the entry's key in the driver INI), journalled
// before the entry is saved.
void JournalQualityFile(SETTING_CONTEXT* ctx, int index) {
  WCHAR key[CFG_LIST_NAME_CHARS], path[CFG_MAX_PATH] = {};
  const WCHAR* section = CfgGetPresetSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  // Without a section or an INI path the entry's file cannot be looked up, so nothing is
  // journalled.
  if (!section || !ini || !ini[0]) return;
  GetPrivateProfileStringW(section, CfgFormatQualityKey(key, index), u"", path, CFG_MAX_PATH, ini);
  ApiJournalFile(path);
}

}  // namespace

int ApiSetStatusUserMacro(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  if (!ApiFindSwitchSetting(id, nullptr)) return -1;
  const DWORD print = ApiRecordU32(record, 4), balance = ApiRecordU32(record, 8), user = ApiRecordU32(record, 12);
  const DWORD flag = ApiRecordU32(record, 28);
  // The two lists decide which macro settings take part: a setting whose list is not valid is
  // neither judged nor written from the record.
  const bool printList = ListValid(ctx, kPrintMacroList), balanceList = ListValid(ctx, kBalanceList);
  if (flag != 0) {
    if (!ApiValuePasses(ctx, sid::rdmUserPrintMacro, user)) return -1;
    if (user == kUserQuality) {
      JournalQualityFile(ctx, kQualityEntryOfUser);
      // A quality file that could not be written fails the set, and the journal puts back what it wrote.
      if (!CfgSaveQualityByIndex(ctx, kQualityEntryOfUser)) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
    } else {
      if (!ApiIsSettingShown(ctx, sid::rdmUserPrintMacro)) return -1;
      // The value is turned into its entry number: 40 loads entry 8.
      CfgLoadQualityByIndex(ctx, (int)user - 32);
    }
    // Written only after the save has succeeded or the load has been run, so a failed save returns
    // with the switch and the macro unchanged.
    Set(ctx, sid::rdmUseUserMacro, flag);
    Set(ctx, sid::rdmUserPrintMacro, user);
    if (!printList && balanceList) Set(ctx, sid::rdmBalanceMacro, 32);
    return 1;
  }
  // Both macros are judged before the switch is turned off, so a refusal changes nothing.
  if (printList && !ApiValuePasses(ctx, sid::rdmPrintMacro, print)) return -1;
  if (balanceList && !ApiValuePasses(ctx, sid::rdmBalanceMacro, balance)) return -1;
  Set(ctx, sid::rdmUseUserMacro, 0);
  if (printList) Set(ctx, sid::rdmPrintMacro, print);
  if (balanceList) {
    // wdmUIStart is 1 only while the media type's actions run and must go back to 0 afterwards.
    // The balance is written after those actions, so they cannot replace the caller's choice.
    Set(ctx, sid::wdmUIStart, 1);
    Set(ctx, sid::rdmUserPrintMacro, 32);
    ApiRunSettingActions(ctx, sid::rdmMediaType);
    Set(ctx, sid::wdmUIStart, 0);
    Set(ctx, sid::rdmBalanceMacro, balance);
    // A balance of 32 also loads the user macro's entry. The macro is read back from the settings
    // because the actions above ran after it was written; if it is still 32, entry 0 is loaded.
    if (balance == 32) CfgLoadQualityByIndex(ctx, (int)Get(ctx, sid::rdmUserPrintMacro) - 32);
  }
  return 1;
}

int ApiVerifyStatusUserMacro(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  const DWORD flag = ApiRecordU32(record, 28);
  if (flag != 0) {
    if ((DWORD)Get(ctx, sid::rdmUserPrintMacro) != ApiRecordU32(record, 12)) return -1;
  } else {
    if (ListValid(ctx, kPrintMacroList) && (DWORD)Get(ctx, sid::rdmPrintMacro) != ApiRecordU32(record, 4)) return -1;
    if (ListValid(ctx, kBalanceList)) {
      // The set handler follows a balance of 32 with a quality load, and the comparison ends here
      // for that value: neither rdmBalanceMacro nor the switch is looked at.
      if (ApiRecordU32(record, 8) == 32) return 1;
      if ((DWORD)Get(ctx, sid::rdmBalanceMacro) != ApiRecordU32(record, 8)) return -1;
    }
  }
  return (DWORD)Get(ctx, sid::rdmUseUserMacro) == flag ? 1 : -1;
}

int ApiGetStatusUserMacro(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kRecordBytes;
  ApiPutRecordU32(record, 4, (DWORD)Get(ctx, sid::rdmPrintMacro));
  ApiPutRecordU32(record, 8, (DWORD)Get(ctx, sid::rdmBalanceMacro));
  ApiPutRecordU32(record, 12, (DWORD)Get(ctx, sid::rdmUserPrintMacro));
  ApiPutRecordU32(record, 28, (DWORD)Get(ctx, sid::rdmUseUserMacro));
  // With only the balance list valid, the user macro is reported as in use only when it is 160;
  // for other values the switch just written is overwritten with 0.
  if (!ListValid(ctx, kPrintMacroList) && ListValid(ctx, kBalanceList) && Get(ctx, sid::rdmUserPrintMacro) != kUserQuality)
    ApiPutRecordU32(record, 28, 0);
  return kRecordBytes;
}

// ---- Toner save (264) ----

int ApiSetStatusTonerSave(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const int shownOn = ApiCapabilityAnswer(ctx, 274);
  if (shownOn == 0 || shownOn == -1) return -1;
  // An answer of 2 from capability 274 ties toner save to the user quality: without that selected,
  // the set is refused with an error of its own.
  if (shownOn == 2 && !ApiIsUserQualitySelected(ctx)) {
    ApiSetContextError(ctx, API_ERROR_USER_QUALITY);
    return -1;
  }
  const WORD switchId = ApiFindSwitchSetting(id, nullptr);
  const DWORD value = ApiRecordU32(record, 4), on = ApiRecordU32(record, 28);
  // The value counts when the item has no switch or the switch is being turned on. Turning it off
  // skips the value, so the stored toner save stays for the next time.
  if (!switchId || on) {
    if (ApiCapabilityAnswer(ctx, 275) == 1) {
      // Only one value can be chosen: the one stored.
      if ((DWORD)Get(ctx, sid::rdmTonerSave) != value) return -1;
    } else {
      if (!ApiValuePasses(ctx, sid::rdmTonerSave, value)) return -1;
      Set(ctx, sid::rdmTonerSave, value);
    }
    if (!switchId) return 1;
  }
  Set(ctx, switchId, on);
  return 1;
}

int ApiVerifyStatusTonerSave(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const WORD switchId = ApiFindSwitchSetting(id, nullptr);
  if (!switchId) return -1;
  const DWORD on = ApiRecordU32(record, 28);
  // The set ignores the value when switching off, so there is none to compare.
  if (on == 0) return 1;
  return (DWORD)Get(ctx, switchId) == on && (DWORD)Get(ctx, sid::rdmTonerSave) == ApiRecordU32(record, 4) ? 1 : -1;
}

int ApiGetStatusTonerSave(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD) {
  if (!record) return kRecordBytes;
  const WORD switchId = ApiFindSwitchSetting(id, nullptr);
  ApiPutRecordU32(record, 4, (DWORD)Get(ctx, sid::rdmTonerSave));
  // An item without a switch setting reports 0 here, while its value at offset 4 is still filled
  // in.
  ApiPutRecordU32(record, 28, switchId ? (DWORD)Get(ctx, switchId) : 0);
  return kRecordBytes;
}
