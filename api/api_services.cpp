// Services every driver-API worker shares.
#include "api_services.h"

#include <cstring>

#include "api_devmode.h"
#include "api_frame.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "devlink/job_control.h"
#include "driverdata/dfc_image.h"
#include "driverdata/img_caps.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_flags.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/paint.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// One base setting and the ids that stand in for it per object: text for object 0, line for 1,
// image for 2. A baseId of 0 ends the table, so no real row may carry it.
struct OBJECT_VARIANT_ROW {
  WORD dialogId, controlId, baseId, text, line, image;
};
// Some base ids stand in two rows under different controls (138 under 2264 and 2263). Both rows
// must name the same variants, because the lookup goes by baseId alone and stops at the first
// match.
constexpr OBJECT_VARIANT_ROW kObjectVariants[] = {
    {1021, 2258, 137, 967, 968, 969},     {1021, 2256, 133, 961, 962, 963},     {1021, 2260, 134, 964, 965, 966},
    {1021, 2574, 132, 958, 959, 960},     {1021, 2820, 163, 1043, 1059, 1075}, {1038, 2264, 138, 970, 971, 972},
    {1038, 2267, 139, 973, 974, 975},     {1038, 2270, 140, 976, 977, 978},     {1038, 2273, 141, 979, 980, 981},
    {1038, 2275, 142, 982, 983, 984},     {1038, 2277, 143, 985, 986, 987},     {1038, 2263, 138, 970, 971, 972},
    {1038, 2266, 139, 973, 974, 975},     {1038, 2269, 140, 976, 977, 978},     {1038, 2272, 141, 979, 980, 981},
    {1038, 2274, 142, 982, 983, 984},     {1038, 2276, 143, 985, 986, 987},     {0, 0, 0, 0, 0, 0}};

// The template each connection copies before marking. API values 0 and 1 have two stored forms
// each (0 and 16, 1 and 17), and stored 18 is API value 3. Here no row is allowed; that is also
// what a context without a connection gets to see.
constexpr LOAD_SHARE_ROW kLoadShareRows[API_LOAD_SHARE_ROWS] = {{0, 0, 0}, {0, 16, 0}, {1, 1, 0},
                                                                 {1, 17, 0}, {2, 2, 0},  {3, 18, 0}};
// The rdmLoadShare option whose condition decides each stored value.
WORD LoadShareOption(DWORD stored) {
  // Every storedValue of kLoadShareRows needs a case here; a new row without one would be tested
  // against option 0.
  switch (stored) {
    case 0: return 2669;
    case 1: return 2670;
    case 2: return 2671;
    case 16: return 2672;
    case 17: return 2673;
    case 18: return 2674;
  }
  return 0;
}

// The first number is the index the lookup compares, the other three are the colour's components.
constexpr WATERMARK_COLOUR_ROW kColours[] = {{0, 0, 0, 0},   {1, 255, 0, 0},   {2, 0, 255, 0},  {3, 0, 0, 255},
                                             {4, 0, 255, 255}, {5, 255, 0, 255}, {6, 255, 255, 0}};
constexpr DWORD kChoiceList[] = {1, 2, 3, 128};
// Callers get all 32 entries, zeros included, so an entry must keep its position. The count is
// repeated in ApiGetTraySlotTable.
constexpr DWORD kTraySlots[32] = {1,   3,   2,   256, 261, 262, 263, 0, 0, 0, 0, 0,  0, 298, 295, 296,
                                  287, 288, 289, 290, 0,   0,   0,   0, 0, 11, 0, 4, 4, 286, 0,   0};

WORD BaseTypeOf(IMG_REF node) { return dfc::BaseType(ImgNodeType(node)); }

// The PickOne node of a setting with options, or 0.
IMG_REF PickOneNode(IMG_REF node) {
  // Takes 0 as well, so callers can pass a lookup's result straight in and test only the answer.
  return node && BaseTypeOf(node) == dfc::kTypePickOne && ImgNodeOptions(node) ? node : 0;
}

// Either rule is enough to drop the option; the second is evaluated only when the first does not
// exclude it.
bool IsDisabledOrExcluded(SETTING_CONTEXT* ctx, IMG_REF node, WORD option) {
  return RuleIsOptionExcluded(ctx, node, option) || RuleEvalSecondCondition(ctx, node, option);
}

// Folds only A-Z, so the result does not depend on the locale. The final comparison makes a mere
// prefix unequal: "rpo" against "rpox" ends with 0 against 'x'.
bool EqualsIgnoreCaseAscii(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

// ---- Node and availability ----

IMG_REF ApiFindSettingNode(WORD id, SETTING_CONTEXT* ctx) {
  // The node of the control listed for the setting comes first, and the active node is the
  // fallback. A missing row, dialog, control or node all lead to the fallback, not to a failure.
  const SETTING_CONTROL_ROW* row = StgFindSettingControl(id);
  if (row && row->dialogId && row->controlId) {
    DIALOG_DESC* dialog = StgFindDialog(ctx, row->dialogId);
    CONTROL_DESC* control = dialog ? StgFindControlById(ctx, dialog, row->controlId) : nullptr;
    IMG_REF node = control ? ImgFindNodeByKey2(ctx, control->key) : 0;
    // The control's node counts only if its dialog has one of the kind bits 0x20 or 0x01 and the
    // setting is not excluded under that dialog's id.
    if (node && (dialog->kind & 0x21) && !StgIsSettingExcluded(ctx, dialog->id)) return node;
  }
  return ImgFindActiveNode(ctx, id);
}

// Shown means three things: the setting has an active node, a control exists for that node's key,
// and the node as a whole (option 0) is not excluded. No dialog is named for the control search,
// unlike in ApiIsSettingShownOnDialog.
bool ApiIsSettingShown(SETTING_CONTEXT* ctx, WORD id) {
  IMG_REF node = ImgFindActiveNode(ctx, id);
  if (!node || !StgFindControlByKey(ctx, nullptr, ImgNodeKey(node))) return false;
  return !RuleIsOptionExcluded(ctx, node, 0);
}

bool ApiIsSettingShownOnDialog(SETTING_CONTEXT* ctx, WORD id, WORD dialogId) {
  DIALOG_DESC* dialog = StgFindDialog(ctx, dialogId);
  IMG_REF node = ImgFindActiveNode(ctx, id);
  if (!dialog || !node || !StgFindControlByKey(ctx, dialog, ImgNodeKey(node))) return false;
  return !RuleIsOptionExcluded(ctx, node, 0);
}

// Bit 1 of flags asks for the exclusion rule and bit 2 for the second condition; 3 asks for both.
// With flags 0 the answer says only that the setting has a usable node.
bool ApiIsOptionUsable(SETTING_CONTEXT* ctx, WORD id, WORD option, int flags) {
  if (!ImgHasUsableNode(ctx, 0, id)) return false;
  IMG_REF node = ApiFindSettingNode(id, ctx);
  if (!node) return false;
  if ((flags & 1) && RuleIsOptionExcluded(ctx, node, option)) return false;
  if ((flags & 2) && RuleEvalSecondCondition(ctx, node, option)) return false;
  return true;
}

// Works like ApiIsOptionUsable, with the same flag bits, but starts from a control and evaluates
// the rules by its key for option 0. A control with key 0 has nothing to evaluate and counts as
// unusable.
bool ApiIsControlUsable(SETTING_CONTEXT* ctx, WORD dialogId, WORD controlId, int flags) {
  DIALOG_DESC* dialog = StgFindDialog(ctx, dialogId);
  CONTROL_DESC* control = dialog ? StgFindControlById(ctx, dialog, controlId) : nullptr;
  if (!control || control->key == 0) return false;
  if ((flags & 1) && RuleIsExcludedByKey(ctx, control->key, 0) != 0) return false;
  if ((flags & 2) && RuleEvalSecondByKey(ctx, control->key, 0) != 0) return false;
  return true;
}

// Maps an API value back to the option that carries it, the reverse of what ApiListOptionValuesEx
// lists. 0 means no such option or no PickOne node.
WORD ApiFindOptionForValue(SETTING_CONTEXT* ctx, WORD id, DWORD code) {
  IMG_REF node = PickOneNode(ApiFindSettingNode(id, ctx));
  if (!node) return 0;
  int count = ImgCountList(ImgNodeOptions(node));
  IMG_REF o = ImgNodeOptions(node);
  for (int i = 0; i < count && o; ++i, o = ImgNext(o)) {
    const ENUM_SYMBOL* e = StgFindEnumSymbol(id, ImgOptionValue(o));
    // An option without a symbol ends the search, even if a later option would have matched.
    if (!e) return 0;
    if (e->one && e->second == code) return ImgOptionValue(o);
  }
  return 0;
}

// With trial 1 the value is written first, so that the alert rule is evaluated as if it were
// already set, and the old value is put back afterwards. With any other trial the current settings
// are judged and `value` is not used.
bool ApiRaisesAlertMessage(SETTING_CONTEXT* ctx, WORD id, WORD stringId, DWORD value, int trial) {
  uint64_t kept = 0;
  if (trial == 1) {
    kept = StgGetValue(ctx, id, nullptr);
    StgSetValue(ctx, id, value);
  }
  bool raises = false;
  IMG_REF node = ImgFindActiveNode(ctx, id);
  // Failures from here on only leave `raises` false. An early return would skip the write that
  // restores the kept value.
  if (node && ImgNodeRule(node)) {
    WORD key = RuleGetAlert(ctx, node);
    const MESSAGE_DESC* message = key ? StgFindMessage(ctx, key) : nullptr;
    raises = message && message->stringId == stringId;
  }
  if (trial == 1) StgSetValue(ctx, id, kept);
  return raises;
}

// ---- Option lists ----

int ApiListOptionValues(SETTING_CONTEXT* ctx, WORD* codes, WORD id) { return ApiListOptionValuesEx(ctx, codes, id, 0); }

// Returns how many values were listed, or -1. Passing null codes gives the size query; the same
// flags must then be used for the fill, since bit 1 leaves out options and changes the count.
int ApiListOptionValuesEx(SETTING_CONTEXT* ctx, WORD* codes, WORD id, int flags) {
  IMG_REF node = PickOneNode(ImgFindActiveNode(ctx, id));
  int count = node ? ImgCountList(ImgNodeOptions(node)) : 0;
  if (count <= 0) return -1;
  int n = 0;
  IMG_REF o = ImgNodeOptions(node);
  for (int i = 0; i < count && o; ++i, o = ImgNext(o)) {
    const ENUM_SYMBOL* e = StgFindEnumSymbol(id, ImgOptionValue(o));
    // One option without a usable symbol fails the whole list, even if the filter below would have
    // left that option out. `codes` may already be partly written by then.
    if (!e || !e->one) return -1;
    if ((flags & 1) && IsDisabledOrExcluded(ctx, node, ImgOptionValue(o))) continue;
    if (codes) codes[n] = (WORD)e->second;
    ++n;
  }
  // An empty result is reported as -1, so callers never see 0.
  return n ? n : -1;
}

int ApiListOptionNames(SETTING_CONTEXT* ctx, WCHAR* slots, int width, WORD id) {
  return ApiListOptionNamesEx(ctx, slots, width, id, 0);
}

// Names go into one block of fixed slots, `width` characters each; with width 32 the third name
// starts at character 64. The block needs room for as many slots as the size query with the same
// flags returned.
int ApiListOptionNamesEx(SETTING_CONTEXT* ctx, WCHAR* slots, int width, WORD id, int flags) {
  IMG_REF node = PickOneNode(ImgFindActiveNode(ctx, id));
  // The width matters only when there is something to fill, so a size query may pass 0.
  if (!node || (slots && width <= 0)) return -1;
  int count = ImgCountList(ImgNodeOptions(node));
  int n = 0;
  IMG_REF o = ImgNodeOptions(node);
  for (int i = 0; i < count && o; ++i, o = ImgNext(o)) {
    // `n` moves on only for options that are kept, so the filled slots have no gaps.
    if ((flags & 1) && IsDisabledOrExcluded(ctx, node, ImgOptionValue(o))) continue;
    // Counted whether or not slots are given, so that the size query and the fill agree.
    if (slots) CfgLoadString(ctx, ImgOptionValue(o), slots + (size_t)n * width, width, 1);
    ++n;
  }
  return n ? n : -1;
}

// ---- Per-object variants ----

WORD ApiObjectVariantId(SETTING_CONTEXT*, WORD baseId, int object) {
  // For base id 133, objects 0, 1 and 2 give 961, 962 and 963. Any other object, or a base id not
  // in the table, gives the base id back.
  for (const OBJECT_VARIANT_ROW* r = kObjectVariants; r->baseId; ++r)
    if (r->baseId == baseId) {
      if (object == 0) return r->text;
      if (object == 1) return r->line;
      if (object == 2) return r->image;
      return baseId;
    }
  return baseId;
}

// The object variants apply only while rdmAdjustMode is 1; in other modes the base setting itself
// is the one to use.
WORD ApiObjectSettingId(SETTING_CONTEXT* ctx, WORD baseId) {
  if (StgGetValue(ctx, sid::rdmAdjustMode, nullptr) == 1)
    return ApiObjectVariantId(ctx, baseId, (int)StgGetValue(ctx, sid::rdmAdjustObject, nullptr));
  return baseId;
}

// ---- Copies ----

BYTE* ApiCopyDevmode(SETTING_CONTEXT* ctx) {
  // The copy belongs to the caller, who ends it with ApiRestoreDevmode, whether or not it is to be
  // put back. Null means no store or no memory.
  if (!ctx || !ctx->store) return nullptr;
  BYTE* copy = static_cast<BYTE*>(StgAllocZero(StgGetDevmodeSize()));
  if (copy) std::memcpy(copy, ctx->store, StgGetDevmodeSize());
  return copy;
}

// Frees the copy in every case, so it must not be used again afterwards. `restore` only decides
// whether the store is overwritten with it first.
void ApiRestoreDevmode(SETTING_CONTEXT* ctx, BYTE* copy, int restore) {
  if (!copy) return;
  if (restore && ctx && ctx->store) std::memcpy(ctx->store, copy, StgGetDevmodeSize());
  StgFree(copy);
}

// Pairs with ApiRestoreWorkBlock as ApiCopyDevmode does with ApiRestoreDevmode. Null when there is
// no context, no work block or no memory.
BYTE* ApiCopyWorkBlock(SETTING_CONTEXT* ctx) {
  BYTE* block = ctx ? StgGetWorkBlock(ctx) : nullptr;
  if (!block) return nullptr;
  // Every byte of the copy is written at once: the allocation is not cleared first (StgFree frees it).
  BYTE* copy = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, StgGetWorkBlockSize()));
  if (copy) std::memcpy(copy, block, StgGetWorkBlockSize());
  return copy;
}

void ApiRestoreWorkBlock(SETTING_CONTEXT* ctx, BYTE* copy, int restore) {
  if (!copy) return;
  // The block is looked up again instead of being remembered from the copy; if the context has
  // none now, the copy is just freed.
  BYTE* block = ctx ? StgGetWorkBlock(ctx) : nullptr;
  if (restore && block) std::memcpy(block, copy, StgGetWorkBlockSize());
  StgFree(copy);
}

// ---- Conditions ----

bool ApiIsTerminalServer(SETTING_CONTEXT* ctx) { return StgGetValue(ctx, sid::rdmTSE, nullptr) != 0; }

bool ApiIsTerminalServerUser(SETTING_CONTEXT* ctx) {
  return ApiIsTerminalServer(ctx) && StgGetValue(ctx, sid::rdmAdmin, nullptr) == 0;
}

bool ApiIsUserQualitySelected(SETTING_CONTEXT* ctx) {
  return StgGetValue(ctx, sid::rdmUseUserMacro, nullptr) != 0 && StgGetValue(ctx, sid::rdmUserPrintMacro, nullptr) == 160;
}

// Only status ids 14 and 15 can answer true, and both depend on the same setting,
// rdmFuncSelectMargin.
bool ApiIsMarginPairSet(SETTING_CONTEXT* ctx, DWORD statusId, const void*) {
  return (statusId == 14 || statusId == 15) && StgGetValue(ctx, sid::rdmFuncSelectMargin, nullptr) != 0;
}

int ApiIsPlainDuplexType(DWORD type) { return type >= 1 && type <= 3 ? 1 : 0; }

// ---- Settings actions ----

void ApiMergeDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm) {
  // Without a caller's DEVMODE the context merges its own settings into itself. That goes through
  // a copy, so that the merge does not read from the store it is writing. The flags then differ in
  // one bit, 0x00400000.
  BYTE* copy = nullptr;
  const DEVMODEW* source = dm;
  DWORD flags = 0x2220000A;
  if (!source) {
    copy = ApiCopyDevmode(ctx);
    source = reinterpret_cast<const DEVMODEW*>(copy);
    flags = 0x2260000A;
  }
  // The caller's size is taken by the merge itself, held to the printer's limits by the one rule of every
  // road: put back as given afterwards it would stand beside a driver's own size it is not.
  StgMergeDevmode(ctx, source, flags);
  // Runs after the merge, so that the media type node's transact works on the merged values.
  if (IMG_REF node = ApiFindSettingNode(sid::rdmMediaType, ctx)) RuleRunNodeTransact(ctx, node);
  StgFree(copy);
}

void ApiResetMarginSettings(SETTING_CONTEXT* ctx) {
  // The shift direction goes back to its default option from the image, while the other settings
  // reset here are simply set to 0.
  if (ITEM_DESC* row = StgFindItem(ctx, sid::rdmShiftDir))
    StgWriteOptionValue(ctx, row, ImgGetDefaultValue(ctx, sid::rdmShiftDir));
  // Both ends are included, so this clears seven consecutive ids; the named settings below lie
  // outside that run.
  for (WORD id = 96; id <= 102; ++id) StgSetValue(ctx, id, 0);
  for (WORD id : {sid::rdmFunc2SelectEdgeCorner, sid::rdmFuncSelectCrops, sid::rdmFuncSelectCropsFirst,
                  sid::rdmCreepMarginInside, sid::rdmCreepMarginOutside})
    StgSetValue(ctx, id, 0);
}

void ApiResetMarginIfOff(SETTING_CONTEXT* ctx) {
  if (StgGetValue(ctx, sid::rdmFuncSelectMargin, nullptr) == 0) ApiResetMarginSettings(ctx);
}

void ApiUpdatePaper(SETTING_CONTEXT* ctx, int command) {
  if (!ctx) return;
  // Command 1 takes the paper update; every other command is broadcast to the modules, cut to 16
  // bits.
  if (command == 1)
    StgUpdatePaperSettings(ctx, 1);
  else
    StgBroadcastModuleCommand(ctx, (WORD)command);
}

bool ApiRecomputePaper(SETTING_CONTEXT* ctx) {
  // The re-derivation has to come first, since the computed flag is read as the result of it.
  ApiRederivePaper(ctx);
  return RuleGetComputedFlag(ctx, 863) != 0;
}

// Borrows the item's descriptor to write under another key: iniKey and type are swapped, the
// setting is written, and both are put back. There must be no return between the swap and the
// restore, or the item would go on being written as rdmAction.
int ApiWriteActionWord(HANDLE printer, SETTING_CONTEXT* ctx, ITEM_DESC* item, const WCHAR* iniPath) {
  if (!item) return 0;
  const WCHAR* key = item->iniKey;
  uint64_t type = item->type;
  item->iniKey = u"rdmAction";
  // Replaces only the six bits 24-29 with 5 and keeps the rest: a type of 0x03000001 becomes
  // 0x05000001 for the write.
  item->type = (type & ~(uint64_t(0x3F) << 24)) | (uint64_t(5) << 24);
  int written = CfgWriteDeviceSetting(printer, ctx, item, iniPath);
  item->iniKey = key;
  item->type = type;
  return written;
}

// Module operation 0 gives the count back in p[0]. A failed operation reads as 0 profiles.
int ApiGetProfileCount(SETTING_CONTEXT* ctx) {
  MODULE_OP_PARAMS params{};
  return StgRunModuleOp(ctx, 0, &params) ? (int)params.p[0] : 0;
}

// Module operation 1 takes the index in p[0] and the caller's data by reference, so `data` must
// stay valid during the call.
int ApiSelectProfile(SETTING_CONTEXT* ctx, int index, void* data) {
  MODULE_OP_PARAMS params{};
  params.p[0] = (DWORD)index;
  params.ref = data;
  return StgRunModuleOp(ctx, 1, &params) ? 1 : 0;
}

// ---- Connection set-up ----

void ApiBindSettingControl(WORD id, SETTING_CONTEXT* ctx) {
  // A setting without a full control row, or whose dialog or control the model lacks, is left
  // unbound without any report.
  const SETTING_CONTROL_ROW* row = StgFindSettingControl(id);
  if (!row || !row->dialogId || !row->controlId) return;
  DIALOG_DESC* dialog = StgFindDialog(ctx, row->dialogId);
  CONTROL_DESC* control = dialog ? StgFindControlById(ctx, dialog, row->controlId) : nullptr;
  // The property sheets keep a control's node in its rule-node field; the driver API has no sheets and
  // binds the node itself.
  if (control) control->ruleNode = reinterpret_cast<void*>(static_cast<uintptr_t>(ImgFindNodeByKey2(ctx, control->key)));
}

IMG_REF ApiBoundNode(const CONTROL_DESC* control) { return control ? static_cast<IMG_REF>(reinterpret_cast<uintptr_t>(control->ruleNode)) : 0; }

int ApiMarkLoadShareOptions(SETTING_CONTEXT* ctx) {
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  if (conn) {
    // Starts again from the template on every call, so that a row allowed under earlier settings
    // does not stay marked.
    std::memcpy(conn->loadShare, kLoadShareRows, sizeof(kLoadShareRows));
    // A row becomes allowed when the condition of its option tests as 0. The tests are made on
    // stored values, so the two rows of one API value can differ.
    for (LOAD_SHARE_ROW& r : conn->loadShare)
      if (RuleTestOptionCondition(ctx, sid::rdmLoadShare, LoadShareOption(r.storedValue)) == 0) r.allowed = 1;
  }
  // The row count is returned even when the context has no connection and nothing was marked.
  return API_LOAD_SHARE_ROWS;
}

bool ApiHasApiStampSlot(SETTING_CONTEXT* ctx) {
  WCHAR section[64];
  CfgFormatStampSection(section, 256, 0, ctx);
  // The item name of rdmWmKind serves as the key within the stamp section; without a name there is
  // nothing to look up.
  const WCHAR* key = StgGetItemName(ctx, sid::rdmWmKind);
  if (!key) return false;
  WCHAR value[64];
  return CfgIniGetString(section, key, u"", value, 64, CfgGetIniPath(ctx)) > 0;
}

// ---- Paths, files and fonts ----

bool ApiIsValidOverlayPath(const char* path) {
  // The checks go from the whole path to its parts. A name part that begins where the path begins
  // has no folder before it, so a bare "a.rpo" is refused.
  if (!ApiIsValidPath(path)) return false;
  const char* name = ApiFindFileNamePart(path);
  if (name == path || !ApiIsValidFileName(name)) return false;
  int length = 0;
  const char* ext = ApiFindExtensionPart(path, &length);
  // The extension is compared without its dot and up to the end of the string, in any mix of case.
  return length > 0 && EqualsIgnoreCaseAscii(ext, "rpo");
}

// Why a probe goes on when its own empty file cannot be removed.
constexpr const char kProbeLeft[] =
    "the probe's own empty file, made a moment ago, stands where the caller's file goes and is written over by it";

// Finds out whether the path can be written by creating a file there and removing it again, then
// gives the full path. `fullPath` may be null; otherwise it needs 260 bytes, and it is emptied
// first so that every failure leaves it empty.
bool ApiPrepareFilePath(const char* path, char* fullPath) {
  if (fullPath) fullPath[0] = 0;
  WCHAR wide[261];
  if (!ApiNameToWide(path, wide, 261)) return false;
  DWORD attributes = GetFileAttributesW(wide);
  // An existing file is accepted without being opened, so its contents are untouched and its write
  // access is not tested.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;  // a folder is no file to write
  } else {
    // Created only when nothing is there, and deleted only because this call created it.
    HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      KvGoOnAfterFailure(DeleteFileW(wide), kProbeLeft);
    } else {
      // Only a missing file or folder leads on to creating the folder. Any other error, such as
      // access denied, is final.
      DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
      WCHAR folder[261];
      // Both buffers have 261 characters, so copying the full size brings the terminator along.
      std::memcpy(folder, wide, sizeof(folder));
      WCHAR* slash = nullptr;
      for (WCHAR* p = folder; *p; ++p)
        if (*p == u'\\') slash = p;
      // Needs a backslash that is not the first character; a path like "\a.rpo" leaves no folder
      // name to create.
      if (!slash || slash == folder) return false;
      *slash = 0;
      // Makes one level only: for C:\a\b\x.rpo, C:\a must already exist and C:\a\b is created.
      if (!CreateDirectoryW(folder, nullptr)) return false;
      file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
      bool created = file != INVALID_HANDLE_VALUE;
      if (created) {
        CloseHandle(file);
        KvGoOnAfterFailure(DeleteFileW(wide), kProbeLeft);
      }
      // Comes after the file's deletion, because only an empty folder can be removed, and before
      // the check of `created`, so that a failed second try also takes its folder away.
      KvGoOnAfterFailure(RemoveDirectoryW(folder), "the folder made for the probe is where the caller's file goes; "
                                                   "one left there holds nothing");
      if (!created) return false;
    }
  }
  WCHAR full[261] = {};
  DWORD n = GetFullPathNameW(wide, 261, full, nullptr);
  // For a buffer that is too small the call returns the size it needs, so 261 or more means the
  // path was not written.
  if (n == 0 || n >= 261) return false;
  // The -1 converts the terminator too. A path that needs more than 260 bytes in the system code
  // page fails, and what was partly written is cleared.
  if (fullPath && WideCharToMultiByte(CP_ACP, 0, full, -1, fullPath, 260, nullptr, nullptr) <= 0) {
    fullPath[0] = 0;
    return false;
  }
  return true;
}

// Kind 2 is checked as a bitmap by opening it, kind 3 as an existing file with the extension rpo.
// Both need an absolute path, and every other kind is refused.
bool ApiIsValidWatermarkFile(SETTING_CONTEXT*, int kind, const char* path) {
  WCHAR wide[261];
  if (!ApiNameToWide(path, wide, 261)) return false;
  if (kind == 2) {
    HANDLE file = nullptr;
    if (!CfgIsAbsolutePath(wide) || !CfgOpenBmpFile(wide, &file)) return false;
    // The open was only the test; the handle must be closed here or the file would stay open.
    if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return true;
  }
  if (kind == 3) {
    if (!CfgIsAbsolutePath(wide) || !CfgFileExists(wide)) return false;
    const WCHAR* ext = CfgFindExtension(wide, nullptr);
    return ext && lstrcmpiW(ext, u"rpo") == 0;
  }
  return false;
}

namespace {

// Carries the wanted face into the enumeration callback and the result back out.
struct FontSearch {
  WCHAR face[32];
  bool found;
};

int FindFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  FontSearch* s = reinterpret_cast<FontSearch*>(data);
  // Returning 1 goes on to the next font and 0 stops. Only TrueType faces count, and names
  // starting with '@' are the variants for vertical writing.
  if (!font || !(type & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == u'@') return 1;
  if (std::char_traits<char16_t>::compare(font->lfFaceName, s->face, 32) == 0) {
    s->found = true;
    return 0;
  }
  return 1;
}

}  // namespace

bool ApiIsFontInstalled(SETTING_CONTEXT*, const char* faceName) {
  FontSearch search{};
  // A face name longer than a face name can be names no installed family.
  if (!ApiNameToWide(faceName, search.face, 32) || !search.face[0]) return false;
  // Any device context will do for the enumeration; this one has to be released with the same
  // window it was taken from.
  HDC dc = GetDC(GetDesktopWindow());
  if (!dc) return false;
  // Only the family asked for is enumerated (its name without regard to case); the face must match it
  // exactly.
  EnumFontFamiliesW(dc, search.face, FindFace, reinterpret_cast<LPARAM>(&search));
  ReleaseDC(GetDesktopWindow(), dc);
  return search.found;
}

// ---- Model INI switch bits and job-control link ----

int ApiReadFunc1(HANDLE printer, const WCHAR* section, const WCHAR* key) {
  // The INI is found and read on each call, so a changed switch takes effect at once. Without a
  // model INI path every switch reads as 0.
  WCHAR path[261];
  ApiGetModelIniPath(printer, path, 261);
  return path[0] ? CfgIniGetInt(section, key, 0, path) : 0;
}

// Each of these picks one bit of the same integer: a value of 6 gives 0 for bit 0 and 1 for bits 1
// and 2. The context is not checked for null.
int ApiFunc1Bit0(SETTING_CONTEXT* ctx) { return ApiReadFunc1(ctx->printer, u"ZARNAPI", u"ZARNAPIFunc1") & 1; }
int ApiFunc1Bit1(SETTING_CONTEXT* ctx) { return (ApiReadFunc1(ctx->printer, u"ZARNAPI", u"ZARNAPIFunc1") >> 1) & 1; }
int ApiFunc1Bit2(HANDLE printer) { return (ApiReadFunc1(printer, u"ZARNAPI", u"ZARNAPIFunc1") >> 2) & 1; }
// True when at least one bit of the mask is set, not only when all are: value 4 with mask 6
// answers true.
bool ApiFunc1HasBits(SETTING_CONTEXT* ctx, int mask) {
  return (ApiReadFunc1(ctx->printer, u"ZARNAPI", u"ZARNAPIFunc1") & mask) != 0;
}

// The job-control library and its interface are bound once for the connection, not at every read or
// write: each opens and closes only its session on them, and the connection gives them back when it closes
// (a library replaced on disk meanwhile is the one the next connection binds).
int ApiReadJobItems(SETTING_CONTEXT* ctx, DWORD mask) {
  // Must come before the read, so that the read already uses the kept binding. A context without a
  // connection is not asked to keep one.
  if (ApiConnectionOf(ctx)) JcKeepBinding(ctx);
  return JcReadItems(ctx, mask);
}
int ApiWriteJobItems(SETTING_CONTEXT* ctx, DWORD mask) {
  if (ApiConnectionOf(ctx)) JcKeepBinding(ctx);
  return JcWriteItems(ctx, mask);
}

// ---- Tables ----

const WATERMARK_COLOUR_ROW* ApiFindColorRgb(DWORD colour) {
  // Only the low byte is compared, so 0x0102 finds row 2. Low bytes above 6 have no row and give
  // null.
  for (const WATERMARK_COLOUR_ROW& r : kColours)
    if (r.index == (colour & 0xFF)) return &r;
  return nullptr;
}

const DWORD* ApiGetChoiceList(int* count) {
  // Must equal the length of kChoiceList, which has no end mark of its own.
  if (count) *count = 4;
  return kChoiceList;
}

// With a connection this is its own table, which holds marks only after ApiMarkLoadShareOptions
// has run. The pointer leads into the connection and must not be kept beyond its close.
const LOAD_SHARE_ROW* ApiGetLoadShareTable(SETTING_CONTEXT* ctx, int* count) {
  if (count) *count = API_LOAD_SHARE_ROWS;
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  return conn ? conn->loadShare : kLoadShareRows;
}

const DWORD* ApiGetTraySlotTable(int* count) {
  if (count) *count = 32;
  return kTraySlots;
}
