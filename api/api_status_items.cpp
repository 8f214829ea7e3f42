// Status items: the rules the items share, the items of one value and the action items, and the table
// of every item's handlers.
#include <cstring>
#include <iterator>

#include "api_devmode.h"
#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_tables.h"
#include "config/paths.h"
#include "config/free_size.h"
#include "config/printer_data.h"
#include "driverdata/dfc_image.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// The items of one value: the setting and the dmFields bit a set adds (0: none).
struct SingleValueItem {
  // The item number as kHandlers routes it. Each id given to SetSingleValue there needs a row
  // here, or its set, verify and get all answer -1.
  DWORD id;
  WORD setting;
  DWORD field;
};
constexpr SingleValueItem kSingleValueItems[] = {
    {2, sid::dmDefaultSource, DM_DEFAULTSOURCE}, {3, sid::rdmMediaType, 0},
    {4, sid::rdmOutputTrayID, 0},                {5, sid::dmColor, DM_COLOR},
    {6, sid::dmOrientation, DM_ORIENTATION},     {9, sid::dmCopies, DM_COPIES},
    {22, sid::rdmExtOutputDirection, 0},         {23, sid::rdmExtOutputOrderly, 0},
    {24, sid::rdmExtOutputWhitePaper, 0},        {25, sid::rdmEmulation, 0},
    {27, sid::rdmExtPrintArea, 0},               {45, sid::rdmExtOutput2A4Fit, 0}};

// The action items: one bit each of the action word; 29 needs the job-binder companion.
struct ActionItem {
  // Must match the rows of kHandlers that use SetAction, since an id without a row here is refused
  // by all three action handlers.
  DWORD id;
  // Must not be 0, because ActionSetting returns 0 for an id it does not find.
  WORD setting;
};
constexpr ActionItem kActionItems[] = {{29, sid::rdmActionMarge},
                                       {30, sid::rdmActionProof},
                                       {31, sid::rdmActionSecurity},
                                       {32, sid::rdmActionStored},
                                       {33, sid::rdmActionOverlay}};
constexpr DWORD kJobBinderCompanion = 2;

// Walks the table from the start and returns a pointer into it, which stays valid for the life of
// the module and is not to be freed. An id without a row gives null, which each caller tests
// before use.
const SingleValueItem* FindSingle(DWORD id) {
  for (const SingleValueItem& i : kSingleValueItems)
    if (i.id == id) return &i;
  return nullptr;
}
// The action items' counterpart of FindSingle, with 0 standing for an unknown id.
WORD ActionSetting(DWORD id) {
  for (const ActionItem& i : kActionItems)
    if (i.id == id) return i.setting;
  return 0;
}

// Takes the new value from offset 4 of the record and stores it only if the rules accept it. Item
// 9 with the value 3 stores 3 under dmCopies and then adds DM_COPIES to dmFields; item 3 stores
// its value and adds no bit. Returns 1 when stored and -1 when refused.
int SetSingleValue(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const SingleValueItem* item = FindSingle(id);
  DWORD value = ApiRecordU32(record, 4);
  // The order matters: the rule test reads item->setting, so a missing item has to end the
  // condition first.
  if (!item || !ApiValuePasses(ctx, item->setting, value)) return -1;
  StgSetValue(ctx, item->setting, value);
  // A reader of a DEVMODE goes by dmFields to know which members count, so a stored value without
  // its bit could be passed over. Without a DEVMODE the setting is still stored and the bit is
  // skipped.
  if (item->field)
    if (DEVMODEW* dm = StgGetDevmode(ctx)) dm->dmFields |= item->field;
  return 1;
}

// Reads the setting back and compares it with the value the record asked for, so a set that was
// changed afterwards by other settings shows up as -1.
int VerifySingleValue(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  const SingleValueItem* item = FindSingle(id);
  // The stored value is 64 bits wide and the record's is 32, so only the low half is compared.
  return item && (DWORD)StgGetValue(ctx, item->setting, nullptr) == ApiRecordU32(record, 4) ? 1 : -1;
}

// Answers with the record size of 32 bytes. A null record asks for that size alone; otherwise the
// value also goes to offset 4.
int GetSingleValue(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD) {
  const SingleValueItem* item = FindSingle(id);
  if (!item) return -1;
  if (record) ApiPutRecordU32(record, 4, (DWORD)StgGetValue(ctx, item->setting, nullptr));
  return 32;
}

// Stores the setting as SetSingleValue does, but also writes the action word to the ini file,
// which takes the setting's item row for the section. Every test of the id, the companion and the
// value comes before the first change.
int SetAction(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  WORD setting = ActionSetting(id);
  DWORD value = ApiRecordU32(record, 4);
  if (!setting) return -1;
  // Only item 29 depends on the companion; 30 to 33 go straight on to the rule test.
  if (id == 29 && !CfgIsCompanionInstalled(kJobBinderCompanion, ctx)) return -1;
  if (!ApiValuePasses(ctx, setting, value)) return -1;
  StgSetValue(ctx, setting, value);
  ITEM_DESC* row = StgFindItem(ctx, setting);
  if (!row) return -1;
  const WCHAR* ini = CfgGetIniPath(ctx);
  // The journal entry has to come before the write, while the ini key still holds the value to put
  // back. A row without a section of its own uses the printer's name as the section, and the entry
  // must name the section the key is in.
  ApiJournalIniKey(row->iniSection ? row->iniSection : CfgGetPrinterName(ctx), u"rdmAction", ini);
  ApiWriteActionWord(ctx->printer, ctx, row, ini);
  return 1;
}

// Checks the setting itself, not the action word in the ini file.
int VerifyAction(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  WORD setting = ActionSetting(id);
  return setting && (DWORD)StgGetValue(ctx, setting, nullptr) == ApiRecordU32(record, 4) ? 1 : -1;
}

int GetAction(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD) {
  WORD setting = ActionSetting(id);
  if (!setting) return -1;
  if (record) ApiPutRecordU32(record, 4, (DWORD)StgGetValue(ctx, setting, nullptr));
  return 32;
}

// Each row gives an item number, then its set, verify and get handlers. Items 75, 54 and 63 can
// only be read, so their set and verify are null and a caller must test for that before calling.
// The rows are not in order of number (10 follows 45, and 75 follows 268), so a search must not
// rely on sorting. Several handlers serve many rows and tell the items apart by the id they are
// passed.
constexpr STATUS_HANDLER_ROW kHandlers[] = {
    {1, ApiSetStatusPresetFile, ApiVerifyStatusAlways, ApiGetStatusPresetFile},
    {2, SetSingleValue, VerifySingleValue, GetSingleValue},
    {3, SetSingleValue, VerifySingleValue, GetSingleValue},
    {4, SetSingleValue, VerifySingleValue, GetSingleValue},
    {5, SetSingleValue, VerifySingleValue, GetSingleValue},
    {6, SetSingleValue, VerifySingleValue, GetSingleValue},
    {7, ApiSetStatusPaperSize, ApiVerifyStatusPaperSize, ApiGetStatusPaperSize},
    {8, ApiSetStatusOutputPaperSize, ApiVerifyStatusOutputPaperSize, ApiGetStatusOutputPaperSize},
    {9, SetSingleValue, VerifySingleValue, GetSingleValue},
    {22, SetSingleValue, VerifySingleValue, GetSingleValue},
    {23, SetSingleValue, VerifySingleValue, GetSingleValue},
    {24, SetSingleValue, VerifySingleValue, GetSingleValue},
    {25, SetSingleValue, VerifySingleValue, GetSingleValue},
    {27, SetSingleValue, VerifySingleValue, GetSingleValue},
    {28, ApiSetStatusPaperRotation, ApiVerifyStatusPaperRotation, ApiGetStatusPaperRotation},
    {29, SetAction, VerifyAction, GetAction},
    {30, SetAction, VerifyAction, GetAction},
    {31, SetAction, VerifyAction, GetAction},
    {32, SetAction, VerifyAction, GetAction},
    {33, SetAction, VerifyAction, GetAction},
    {45, SetSingleValue, VerifySingleValue, GetSingleValue},
    // Print method, user ID, colour and quality, job, user and device, further values, macros.
    {10, ApiSetStatusPrintMethod, ApiVerifyStatusPrintMethod, ApiGetStatusPrintMethod},
    {26, ApiSetStatusUserId, ApiVerifyStatusAlways, ApiGetStatusUserId},
    {34, ApiSetStatusResolution, ApiVerifyStatusAlways, ApiGetStatusResolution},
    {35, ApiSetStatusPlaneUseCMYK, ApiVerifyStatusPlaneUseCMYK, ApiGetStatusPlaneUseCMYK},
    {38, ApiSetStatusAdjustMode, ApiVerifyStatusAdjustMode, ApiGetStatusAdjustMode},
    {39, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {40, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {41, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {42, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {46, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {267, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {269, ApiSetStatusObjectValue, ApiVerifyStatusObjectValue, ApiGetStatusObjectValue},
    {43, ApiSetStatusColorBalance, ApiVerifyStatusColorBalance, ApiGetStatusColorBalance},
    {48, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {49, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {52, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {53, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {57, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {69, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {72, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {73, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {74, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {76, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {77, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {78, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {257, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {263, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {265, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {266, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {268, ApiSetStatusSingleValue, ApiVerifyStatusSingleValue, ApiGetStatusSingleValue},
    {75, nullptr, nullptr, ApiGetStatusSingleValue},
    {50, ApiSetStatusJobInfo, ApiVerifyStatusJobInfo, ApiGetStatusJobInfo},
    {54, nullptr, nullptr, ApiGetStatusAuthMode},
    {56, ApiSetStatusPresetNumber, ApiVerifyStatusPresetNumber, ApiGetStatusPresetNumber},
    {59, ApiSetStatusAuthUser, ApiVerifyStatusAlways, ApiGetStatusAuthUser},
    {60, ApiSetStatusAuthSecure, ApiVerifyStatusAuthSecure, ApiGetStatusAuthSecure},
    {61, ApiSetStatusLoadShare, ApiVerifyStatusLoadShare, ApiGetStatusLoadShare},
    {63, nullptr, nullptr, ApiGetStatusTrayInfo},
    {262, ApiSetStatusUserMacro, ApiVerifyStatusUserMacro, ApiGetStatusUserMacro},
    {264, ApiSetStatusTonerSave, ApiVerifyStatusTonerSave, ApiGetStatusTonerSave},
    {11, ApiSetStatusScale, ApiVerifyStatusScale, ApiGetStatusScale},
    {12, ApiSetStatusCover, ApiVerifyStatusCover, ApiGetStatusCover},
    {13, ApiSetStatusMarkPaper, ApiVerifyStatusMarkPaper, ApiGetStatusMarkPaper},
    {14, ApiSetStatusNup, ApiVerifyStatusNup, ApiGetStatusNup},
    {15, ApiSetStatusDuplex, ApiVerifyStatusBySwitch, ApiGetStatusDuplex},
    {16, ApiSetStatusWatermark, ApiVerifyStatusAlways, ApiGetStatusWatermark},
    {17, ApiSetStatusWatermarkId, ApiVerifyStatusAlways, ApiGetStatusWatermarkId},
    {18, ApiSetStatusMargin, ApiVerifyStatusBySwitch, ApiGetStatusMargin},
    {19, ApiSetStatusSort, ApiVerifyStatusSort, ApiGetStatusSort},
    {20, ApiSetStatusStaple, ApiVerifyStatusBySwitch, ApiGetStatusStaple},
    {21, ApiSetStatusPunch, ApiVerifyStatusBySwitch, ApiGetStatusPunch},
    {47, ApiSetStatusHeaderFooter, ApiVerifyStatusHeaderFooter, ApiGetStatusHeaderFooter},
    {51, ApiSetStatusFold, ApiVerifyStatusBySwitch, ApiGetStatusFold},
    {55, ApiSetStatusCopyProtect, ApiVerifyStatusCopyProtect, ApiGetStatusCopyProtect},
    {58, ApiSetStatusManualTrayOrientation, ApiVerifyStatusManualTrayOrientation, ApiGetStatusManualTrayOrientation},
    {62, ApiSetStatusIndexRotation, ApiVerifyStatusIndexRotation, ApiGetStatusIndexRotation},
    {64, ApiSetStatusBackCover, ApiVerifyStatusBackCover, ApiGetStatusBackCover},
    {65, ApiSetStatusReverseCover, ApiVerifyStatusReverseCover, ApiGetStatusReverseCover},
    {66, ApiSetStatusCoverMedia, ApiVerifyStatusAlways, ApiGetStatusCoverMedia},
    {67, ApiSetStatusChapter, ApiVerifyStatusChapter, ApiGetStatusChapter},
    {68, ApiSetStatusEdgeCorner, ApiVerifyStatusEdgeCorner, ApiGetStatusEdgeCorner},
    {70, ApiSetStatusCropMarks, ApiVerifyStatusCropMarks, ApiGetStatusCropMarks},
    {71, ApiSetStatusCreepMargin, ApiVerifyStatusCreepMargin, ApiGetStatusCreepMargin},
    {79, ApiSetStatusFolding, ApiVerifyStatusFolding, ApiGetStatusFolding},
};

}  // namespace

// The count may be left out by passing null. The rows belong to this module and stay in place, so
// the caller only reads them.
const STATUS_HANDLER_ROW* ApiStatusHandlerRows(int* count) {
  if (count) *count = (int)std::size(kHandlers);
  return kHandlers;
}

// Copies the four bytes instead of casting the pointer, so the offset need not be aligned. A null
// record reads as 0, which a caller cannot tell from a stored 0. The caller must make sure that
// the record reaches at least offset + 4 bytes.
DWORD ApiRecordU32(const void* record, int offset) {
  DWORD v = 0;
  if (record) std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
  return v;
}

// The writing side of ApiRecordU32, with the same demand on the record's length. A null record is
// left alone without an error.
void ApiPutRecordU32(void* record, int offset, DWORD value) {
  if (record) std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// Only the answer 1 counts as a pass; every other answer of the rules is a refusal.
bool ApiValuePasses(SETTING_CONTEXT* ctx, WORD id, DWORD value) { return RuleTestValue(id, value, ctx) == 1; }

// Passes no buffer, so only the answer itself is looked at. Both -1 and 0 mean no, as does a
// context without a connection.
bool ApiHasCapability(SETTING_CONTEXT* ctx, DWORD capsId) {
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  if (!conn) return false;
  int answer = ZARNDrvGetCaps(conn->handle, capsId, nullptr);
  return answer != -1 && answer != 0;
}

// For items whose set result is taken as it is, with nothing read back to compare.
int ApiVerifyStatusAlways(SETTING_CONTEXT*, DWORD, void*, BYTE*, int) { return 1; }

// Serves the items that have a switch setting, such as 15 and 20. A record with 0 at offset 28
// passes without a look at the switch; any other value there needs the switch to be on.
int ApiVerifyStatusBySwitch(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  WORD switchId = ApiFindSwitchSetting(id, nullptr);
  if (!switchId) return -1;
  if (ApiRecordU32(record, 28) == 0) return 1;
  return StgGetValue(ctx, switchId, nullptr) != 0 ? 1 : -1;
}

// Tries out a switch on the live settings and puts them back, so the answer tells whether the
// switch and the value would hold together. The steps are copy, set, run the actions, merge,
// judge, restore. Returns 1 if they hold and 0 if not. Once the copy exists every path must reach
// the restore, so a new early return in between would leave the trial values in force.
int ApiTrySwitchOn(SETTING_CONTEXT* ctx, DWORD id, WORD switchSetting, WORD setting, DWORD value) {
  // A switch that is already on needs no trial, and the value is not tested in that case.
  if (StgGetValue(ctx, switchSetting, nullptr) != 0) return 1;
  BYTE* copy = ApiCopyDevmode(ctx);
  if (!copy) {
    ApiSetContextError(ctx, API_ERROR_GENERAL);
    return 0;
  }
  StgSetValue(ctx, switchSetting, 1);
  StgSetValue(ctx, setting, value);
  // Item 15 makes this call before the actions too, so that they start from a DEVMODE that already
  // follows the trial values. The call after the actions is made for every item.
  if (id == 15) RuleSetDevmodeDuplex(StgGetDevmode(ctx), ctx);
  ApiRunSettingActions(ctx, switchSetting);
  RuleSetDevmodeDuplex(StgGetDevmode(ctx), ctx);
  ApiMergeDevmode(ctx, nullptr);
  // Has to be read before the restore, which takes the trial values away. The actions may have
  // turned the switch off again, so having set it to 1 proves nothing.
  int result = StgGetValue(ctx, switchSetting, nullptr) != 0 && ApiValuePasses(ctx, setting, value) ? 1 : 0;
  ApiRestoreDevmode(ctx, copy, 1);
  return result;
}

// Sorts the resolution setting by how its value is given: 0 for a choice from options, 1 for a
// free number, -1 when neither can be used. A pick-one node with three options gives 0 and one
// with none gives -1. A numeric node holding 600 gives 1 without options and 0 with them.
int ApiGetResolutionForm(SETTING_CONTEXT* ctx) {
  IMG_REF node = ApiFindSettingNode(sid::rdmDstResolutionW, ctx);
  if (!node) return -1;
  IMG_REF options = ImgNodeOptions(node);
  int count = options ? ImgCountList(options) : 0;
  WORD type = dfc::BaseType(ImgNodeType(node));
  uint64_t value = StgGetValue(ctx, sid::rdmDstResolutionW, nullptr);
  if (type == dfc::kTypePickOne) return count > 0 ? 0 : -1;
  // Only the low 16 bits decide here, so a numeric value of 0x10000 counts as zero and gives -1.
  if (type != dfc::kTypeNumeric || (value & 0xFFFF) == 0) return -1;
  return count == 0 ? 1 : 0;
}

// As the settings keep an inch custom size beside the DEVMODE (rounded up to 0.1 mm, and down back), so
// that a length converted here equals the one the DEVMODE gets and reads back unchanged.
// Between the units by the one rule of paper lengths: through the dots each length stands for.
LONG ApiDisplayToTenthMm(SETTING_CONTEXT* ctx, LONG value) {
  // On a metric system the display unit is already the tenth of a millimetre. Zero and negative
  // values skip the conversion and come back as they are.
  if (StgIsMetric(ctx) || value <= 0) return value;
  return StgSideLength(STG_UNIT_METRIC, StgSideDots(STG_UNIT_INCH, value));
}

// The way back from ApiDisplayToTenthMm. Both must keep going through the dots, since a direct
// factor in one of them would break the match between the two directions.
LONG ApiTenthMmToDisplay(SETTING_CONTEXT* ctx, LONG value) {
  if (StgIsMetric(ctx) || value <= 0) return value;
  return StgSideLength(STG_UNIT_INCH, StgSideDots(STG_UNIT_METRIC, value));
}
