// Status items of the job, the user and the device: job information with its sub-functions (50), the
// authentication mode (54), the current preset by number (56), the authentication user (59) and secure
// mode (60), the load-share mode (61) and what an input tray holds (63).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_texts.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/device_settings.h"
#include "devlink/job_control.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_lists.h"
#include "driverdata/rule_values.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/free_size_module.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"

namespace {

// The library's core version, kept as a marker that can be found in the file.
constexpr char kCoreVersionMarker[] = "********CoreVersion=6.641********";

// The get handlers return these sizes, for a null record too, so a caller can ask how much room to
// provide. They follow from the fields: 40 + 260 gives 300 for job information, and the password
// of item 59 ends at 265 + 257 = 522, within 524.
constexpr int kJobInfoBytes = 300, kValueBytes = 32, kPresetBytes = 824, kAuthUserBytes = 524, kAuthSecureBytes = 44,
              kTrayInfoBytes = 56;
constexpr int kTextAt = 40, kTextBytes = 260;
constexpr WORD kInitDialog = 1010, kUserCodeControl = 2570;
constexpr WORD kJobBinder = 704, kPunchNames = 723;
constexpr DWORD kItemUserCode = 1, kItemAuthUser = 2048, kItemAuthPassword = 4096, kItemNetworkKey = 8192;
constexpr int kTrackIdChars = 20;

uint64_t Get(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }
void Set(SETTING_CONTEXT* ctx, WORD id, uint64_t v) { StgSetValue(ctx, id, v); }
// For capability answers, where -1 and 0 both mean that nothing is offered.
bool Holds(int answer) { return answer != -1 && answer != 0; }

// Cuts the text between the equals sign and the next asterisk out of the marker, which gives
// 6.641. The marker must keep both characters, as the cut relies on finding them.
std::string CoreVersion() {
  std::string marker(kCoreVersionMarker);
  size_t from = marker.find('=') + 1;
  return marker.substr(from, marker.find('*', from) - from);
}

// Windows 9x has no administrator accounts to test for, so there every user may make the change.
bool IsAdminOrOldPlatform() { return StgIsWin9x() || StgIsAdministrator(); }

// A capability's list (count, then fill); false when it has none or there is no memory.
bool CapsList(SETTING_CONTEXT* ctx, DWORD id, std::vector<DWORD>* list) {
  // The first call passes no buffer and returns the number of entries; the second fills the list.
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  int n = conn ? ZARNDrvGetCaps(conn->handle, id, nullptr) : -1;
  if (n <= 0) return false;
  try {
    list->assign((size_t)n, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int got = ZARNDrvGetCaps(conn->handle, id, list->data());
  if (got <= 0) return false;
  // The second answer may differ from the first. If 5 entries were announced and 3 came, 3 are
  // kept; if the answer is now 7, the list stays at the 5 it has room for.
  list->resize((size_t)std::min(got, n));
  return true;
}

// 0 off, 1 on, 2 on with the secure mode.
DWORD AuthMode(SETTING_CONTEXT* ctx) {
  // The secure setting counts only while authentication is on, so a secure value left at 1 still
  // reads as mode 0 once authentication is off.
  if (Get(ctx, sid::rdmPrnFuncAuthenticationMode) == 0) return 0;
  return Get(ctx, sid::rdmPrnFuncAuthenticationSecureMode) != 0 ? 2 : 1;
}

// The characters of a name, password or key: a double-byte lead byte is never taken, and each must pass
// `ok`. 0 fine, API_ERROR_CHARACTERS for a refused character, -1 longer than `longest`.
template <typename Ok>
int CheckChars(const std::string& text, size_t longest, Ok ok) {
  // Looks only at the first `longest` characters, and a refused character among them wins over the
  // length. With a limit of 8, ten characters with a bad third one give API_ERROR_CHARACTERS; with
  // the bad one in tenth place they give -1.
  for (size_t i = 0; i < text.size() && i < longest; ++i) {
    BYTE c = (BYTE)text[i];
    if (IsDBCSLeadByte(c) || !ok(c)) return API_ERROR_CHARACTERS;
  }
  return text.size() > longest ? -1 : 0;
}

// ---- Job information ----

int SetUserCode(SETTING_CONTEXT* ctx, const void* record) {
  // Checks that the control is usable, then the rights, the digits and the length, and only then
  // stores the code of one to eight digits. Where the code is written depends on whether the
  // printer already answers a query for it.
  if (!ApiIsControlUsable(ctx, kInitDialog, kUserCodeControl, 2)) return -1;
  if (!IsAdminOrOldPlatform()) {
    ApiSetContextError(ctx, API_ERROR_NOT_ADMIN);
    return -1;
  }
  std::string code;
  // Nine characters are one more than a code may have. Text that cannot be taken as a whole
  // therefore fails at the length test at the latest, while the digit test before it can still
  // report a wrong character.
  if (!ApiRecordText(record, kTextAt, kTextBytes, &code)) code.assign(static_cast<const char*>(record) + kTextAt, 9);
  for (size_t i = 0; i < code.size() && i < 8; ++i)
    if (code[i] < '0' || code[i] > '9') {
      ApiSetContextError(ctx, API_ERROR_CHARACTERS);
      return -1;
    }
  if (code.empty() || code.size() > 8) return -1;
  ApiSetSettingText(ctx, sid::rdmUserCode, code);
  // Room for eight digits and the closing zero. The text read into it is not used; only whether
  // the query succeeds chooses the way of writing.
  WCHAR held[9] = {};
  if (!JcQueryPrinterValue(ctx->printer, kItemUserCode, 1, held, sizeof held)) {
    ApiWriteJournalledJobItems(ctx, kItemUserCode);
    return 1;
  }
  std::u16string wide;
  if (!kvp::AnsiToWide(code, &wide)) return -1;
  // Has to come before the write, so that the journal records the value that is about to be
  // replaced.
  ApiJournalPrinterData(ctx->printer, u"JCUserCode");
  // A REG_SZ size is given in bytes and includes the closing zero, so the code 1234 is written as
  // (4 + 1) * 2 = 10 bytes.
  if (!CfgSetPrinterDataTyped(ctx->printer, wide.c_str(), (DWORD)(wide.size() + 1) * 2, REG_SZ, u"JCUserCode")) {
    ApiSetContextError(ctx, API_ERROR_GENERAL);
    return -1;
  }
  return 1;
}

// Loads the stamp of the given number into the settings for a moment, saves it to the scratch slot
// and ends the undo step again. Numbers count from 1 and stamps from 0, so number 1 loads stamp 0.
int SelectWatermark(SETTING_CONTEXT* ctx, DWORD number) {
  std::vector<DWORD> list;
  if (!CapsList(ctx, 32, &list)) {
    ApiSetContextError(ctx, API_ERROR_GENERAL);
    return -1;
  }
  // 256 is refused even if the capability lists it; any other number must be in the list.
  if (number == 256 || std::find(list.begin(), list.end(), number) == list.end()) return -1;
  // Opens the undo step that covers the cleared texts and the loaded stamp. The pop comes before
  // the result is judged, so a failed save cannot leave the step open.
  StgPushUndo(ctx);
  // Both are emptied before the load, so that the text or image of the stamp used before cannot
  // remain beside the new one.
  ApiSetSettingText(ctx, sid::wdmWmChar, {});
  ApiSetSettingText(ctx, sid::wdmWmImage, {});
  CfgLoadStamp(ctx, (int)number - 1);
  // Must precede the save, since the journal needs the slot as it was.
  ApiJournalStampSlot(ctx);
  const int stored = CfgSaveScratchStamp(ctx);
  StgPopUndo(ctx, 1);
  // A slot that could not be stored fails the set; the journal puts back what was written of it.
  if (!stored) return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  return 1;
}

// The selectable punch names (or those of setting 723 when there are none) for sub-function 248.
int GetPunchNames(SETTING_CONTEXT* ctx, void* record) {
  // Offset 28 has two uses. With mode 0 the needed size is written there; with mode 1 the caller
  // states there how many bytes follow the record. A caller normally asks with mode 0, allocates
  // 300 bytes plus that size, and calls again with mode 1.
  const DWORD mode = ApiRecordU32(record, 24), room = ApiRecordU32(record, 28);
  if (mode > 1 || (mode == 1 && room == 0)) {
    ApiSetContextError(ctx, API_ERROR_REFUSED);
    return -1;
  }
  DWORD size = 0;
  WORD id = sid::rdmFuncSelectPunch;
  int rc = RuleListSelectableValueNames(ctx, id, 0, nullptr, &size);
  // The fallback changes id itself, so that the filling call at the end lists the same setting
  // whose size was measured.
  if (rc == 0 && size == 0) {
    id = kPunchNames;
    rc = RuleListSelectableValueNames(ctx, id, 0, nullptr, &size);
  }
  if (rc == -1) return -1;
  // Having no names is a success, and the record stays as the caller filled it, offset 28
  // included.
  if (size == 0) return kJobInfoBytes;
  if (mode == 0) {
    ApiPutRecordU32(record, 28, size);
    return kJobInfoBytes;
  }
  // The list goes right after the record, into the room the caller gives at 28.
  if (size > room) {
    ApiSetContextError(ctx, API_ERROR_REFUSED);
    return -1;
  }
  char* out = static_cast<char*>(record) + kJobInfoBytes;
  return RuleListSelectableValueNames(ctx, id, room, out, &size) == 0 ? kJobInfoBytes : -1;
}

// ---- Preset by number ----

void ReadPresetText(SETTING_CONTEXT* ctx, int index, int part, char* out, int bytes) {
  // Reads one part of a preset from the ini file and turns it into ANSI text in a field of fixed
  // size. The field is cleared first, so no old bytes remain behind a shorter text.
  WCHAR key[CFG_LIST_NAME_CHARS] = {};
  CfgFormatPresetKey(key, index, part);
  std::u16string wide((size_t)bytes, u'\0');
  CfgIniGetString(CfgGetPresetSection(ctx), key, u"", wide.data(), (DWORD)bytes, CfgGetIniPath(ctx));
  std::memset(out, 0, (size_t)bytes);
  // The conversion fails when the ANSI text does not fit. In a double-byte code page 20 such
  // characters need 41 bytes with the closing zero, so a field of 37 bytes comes back empty and
  // not cut in mid-character.
  if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out, bytes, nullptr, nullptr) <= 0) out[0] = 0;
  out[bytes - 1] = 0;
}

// ---- Tray information ----

void FillFreeSizeLimits(SETTING_CONTEXT* ctx, DWORD tray, void* record) {
  // Writes the custom-size limits of a tray, one group for portrait and one for the other
  // orientation. A model without a table of its own uses the default one. A tray without matching
  // rows leaves the zeros that the caller put there.
  const FREE_SIZE_ROW* rows = StgGetModelFreeSizeTable(ctx);
  if (!rows) rows = StgGetDefaultFreeSizeTable();
  // A model whose override table names an active tray option searches two rows further on; this
  // model's override table is empty.
  bool first = false, other = false;
  // The table ends at a row with the tray key 0, so no real row may use that key. The search also
  // stops once both orientations are found.
  for (const FREE_SIZE_ROW* r = rows; r && r->trayKey != 0 && !(first && other); ++r) {
    if (r->trayKey != tray || (r->osKind != 2 && r->osKind != 3)) continue;
    bool portrait = r->orientation == 1;
    // The first matching row of an orientation wins; later ones are skipped.
    if (portrait ? first : other) continue;
    const int32_t limits[4] = {r->metricLengthMax, r->metricLengthMin, r->metricWidthMax, r->metricWidthMin};
    // Portrait limits go to offsets 24, 28, 32 and 36 and the others to 40, 44, 48 and 52, in the
    // order of the array. The last one ends at 56, exactly the record size.
    for (int i = 0; i < 4; ++i)
      ApiPutRecordU32(record, (portrait ? 24 : 40) + 4 * i, (DWORD)StgDotsToDisplayUnits(ctx, 0, limits[i]));
    (portrait ? first : other) = true;
  }
}

}  // namespace

// ---- Status 50 ----

int ApiSetStatusJobInfo(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // Chooses the work by the sub-function at offset 4, each open from a certain version on. A
  // sub-function that matches none of the cases, or comes from too low a version, returns 1 and
  // changes nothing.
  const int version = ApiGetVersion(ctx);
  const DWORD sub = ApiRecordU32(record, 4);
  if (sub == 246 && version >= 13) return SetUserCode(ctx, record);
  if (sub == 247 && version >= 12) return SelectWatermark(ctx, ApiRecordU32(record, 24));
  // These sub-functions can only be read; ApiGetStatusJobInfo answers them.
  if (sub >= 248 && sub <= 253 && version >= 12) {
    ApiSetContextError(ctx, API_ERROR_JOB_SET);
    return -1;
  }
  if (sub == 254 && version >= 12) {
    DWORD value = ApiRecordU32(record, 24);
    if (!ApiValuePasses(ctx, kJobBinder, value)) return -1;
    Set(ctx, kJobBinder, value);
    return 1;
  }
  if (sub == 256 && version >= 10) {
    const char* text = static_cast<const char*>(record) + kTextAt;
    // The search stops after 20 characters, so the text needs no closing zero. A text of 25
    // characters is stored as its first 20.
    const void* end = std::memchr(text, 0, kTrackIdChars);
    ApiSetSettingText(ctx, sid::rdmTrackID, std::string(text, end ? static_cast<const char*>(end) : text + kTrackIdChars));
    return 1;
  }
  return 1;
}

int ApiVerifyStatusJobInfo(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // Only sub-function 254 is compared with its setting; the others pass.
  if (ApiRecordU32(record, 4) == 254 && ApiGetVersion(ctx) >= 12)
    return (DWORD)Get(ctx, kJobBinder) == ApiRecordU32(record, 24) ? 1 : -1;
  return 1;
}

int ApiGetStatusJobInfo(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kJobInfoBytes;
  const int version = ApiGetVersion(ctx);
  const DWORD sub = ApiRecordU32(record, 4);
  char* r = static_cast<char*>(record);
  if (sub == 0) {
    // A context without a model of its own uses the general model block. If there is no version
    // text either, the field gets an empty string.
    const MODEL_BLOCK* model = ctx->model ? ctx->model : StgGetModelBlock();
    std::string data;
    if (model && model->driverVersionText) kvp::WideToAnsi(model->driverVersionText, &data);
    ApiPutRecordText(record, 8, 32, data);
    ApiPutRecordText(record, kTextAt, kTextBytes, CoreVersion());
  } else if (sub == 246 && version >= 13) {
    ApiPutRecordU32(record, 24, ApiIsControlUsable(ctx, kInitDialog, kUserCodeControl, 2) ? 1 : 0);
    // Has to run before the setting is read, as it brings the job item into the settings.
    ApiReadJobItems(ctx, kItemUserCode);
    std::string code = ApiSettingText(ctx, sid::rdmUserCode);
    // A code that is empty or longer than eight characters is not copied, and the text field keeps
    // what the caller had in it.
    if (!code.empty() && code.size() <= 8) std::memcpy(r + kTextAt, code.c_str(), code.size() + 1);
  } else if (sub == 247 && version >= 12) {
    // The watermark can only be chosen through this item, not read back.
    ApiSetContextError(ctx, API_ERROR_JOB_GET);
    return -1;
  } else if (sub == 248 && version >= 12) {
    return GetPunchNames(ctx, record);
  } else if (sub >= 249 && sub <= 253 && version >= 12) {
    // The order is part of the interface: sub-function 249 reads entry 0 and 253 reads entry 4.
    static constexpr WORD kShown[] = {sid::rdmExtOutputIndexRotation, sid::rdmFuncSelectReverseCover,
                                      sid::rdmScaleCentering, sid::rdmFuncSelectChapter, sid::rdmFuncSelectBack};
    WORD id = kShown[sub - 249];
    // An option that cannot be used reports 0, whatever value its setting holds.
    ApiPutRecordU32(record, 24, ApiIsOptionUsable(ctx, id, 0, 3) ? (DWORD)Get(ctx, id) : 0);
  } else if (sub == 254 && version >= 12) {
    ApiPutRecordU32(record, 24, (DWORD)Get(ctx, kJobBinder));
  } else if (sub == 256 && version >= 10) {
    // Cutting to 20 characters bounds the copy below at 21 bytes with the closing zero.
    std::string track = ApiSettingText(ctx, sid::rdmTrackID).substr(0, kTrackIdChars);
    std::memcpy(r + kTextAt, track.c_str(), track.size() + 1);
  }
  return kJobInfoBytes;
}

// ---- Status 54 ----

int ApiGetStatusAuthMode(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  // The capability is tested before the record, so without it even a query for the size gives -1.
  if (!ApiHasCapability(ctx, 82)) return -1;
  if (record) ApiPutRecordU32(record, 4, AuthMode(ctx));
  return kValueBytes;
}

// ---- Status 56 ----

int ApiSetStatusPresetNumber(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  // The number at offset 816 is read only after these tests, so a record whose first value is
  // below 2 is refused without a look that far in.
  if (ApiRecordU32(record, 0) < 2 || !ApiSetVersionAllowed(ctx, id, record)) return -1;
  const DWORD number = ApiRecordU32(record, 816);
  // Callers count presets from 1 and the settings from 0. With five presets 1 to 5 are accepted
  // and stored as 0 to 4.
  if (number < 1 || number > (DWORD)CfgGetPresetCount(ctx)) return -1;
  StgSetValue(ctx, sid::rdmPresetNo, number - 1);
  CfgLoadPresetByIndex(ctx, (int)number - 1);
  ApiSaveDeviceDataOnCommit(ctx);
  return 1;
}

int ApiVerifyStatusPresetNumber(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // A number of 0 wraps to the largest DWORD, which cannot equal a value masked to one byte, so it
  // fails.
  return ApiRecordU32(record, 816) - 1 == (DWORD)(Get(ctx, sid::rdmPresetNo) & 0xFF) ? 1 : -1;
}

int ApiGetStatusPresetNumber(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version) {
  if (!ApiHasCapability(ctx, 85)) return -1;
  if (!record) return kPresetBytes;
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  // On input 0 asks for the current preset, which versions up to 13 refuse; any other number names
  // a preset directly.
  DWORD number = ApiRecordU32(record, 816);
  if (number == 0 && ApiGetVersion(ctx) <= 13) {
    ApiSetContextError(ctx, API_ERROR_REFUSED);
    return -1;
  }
  char* r = static_cast<char*>(record);
  // Clears the 37 bytes at 264 and the 513 at 301, ending before 814. The number at 816 and the
  // start of the record are left alone.
  std::memset(r + 264, 0, 37 + 513);
  if (number == 0) {
    // 255 is no preset: the settings were changed since one was loaded.
    DWORD current = (DWORD)(Get(ctx, sid::rdmPresetNo) & 0xFF);
    // Still a success, with both texts empty.
    if (current == 255) return kPresetBytes;
    number = current + 1;
  } else if (number > (DWORD)CfgGetPresetCount(ctx)) {
    ApiSetContextError(ctx, API_ERROR_REFUSED);
    return -1;
  }
  ReadPresetText(ctx, (int)number - 1, 1, r + 264, 37);
  ReadPresetText(ctx, (int)number - 1, 2, r + 301, 513);
  // The ini entry holds a line break as a backslash and an n. Each pair becomes carriage return
  // and line feed in place, two bytes for two, so the text keeps its length. The extra step of i
  // skips the line feed just written.
  char* c = r + 301;
  for (int i = 0; i + 1 < 513 && c[i]; ++i)
    if (c[i] == '\\' && c[i + 1] == 'n') {
      c[i] = '\r';
      c[++i] = '\n';
    }
  return kPresetBytes;
}

// ---- Status 59 ----

int ApiSetStatusAuthUser(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // Capabilities 90 and 91 give the longest name and password, and 89 must hold as well. Name and
  // password are both checked in full before either is stored, so a refusal leaves the old pair
  // together.
  const int longestName = ApiCapabilityAnswer(ctx, 90), longestPassword = ApiCapabilityAnswer(ctx, 91);
  if (!Holds(ApiCapabilityAnswer(ctx, 89)) || !Holds(longestName) || !Holds(longestPassword)) return -1;
  std::string name, password;
  if (!ApiRecordText(record, 8, 257, &name) || name.empty()) return -1;
  int rc = CheckChars(name, (size_t)longestName, [](BYTE c) { return StgIsValidNameChar(c, 1) != 0; });
  // Only a refused character gets an error code of its own; a text that is too long just gives -1.
  if (rc == API_ERROR_CHARACTERS) ApiSetContextError(ctx, (DWORD)rc);
  if (rc) return -1;
  if (!ApiRecordText(record, 265, 257, &password)) return -1;
  // Only version 12 insists on a password in the secure mode; other versions let an empty one
  // through.
  if (ApiGetVersion(ctx) == 12 && AuthMode(ctx) == 2 && password.empty()) return -1;
  rc = CheckChars(password, (size_t)longestPassword, [](BYTE c) { return StgIsValidNameChar(c, 2) != 0; });
  if (rc == API_ERROR_CHARACTERS) ApiSetContextError(ctx, (DWORD)rc);
  if (rc) return -1;
  ApiSetSettingText(ctx, sid::wdmAuthenticationUserName, name);
  ApiSetSettingText(ctx, sid::wdmAuthenticationPassword, password);
  ApiWriteJournalledJobItems(ctx, kItemAuthUser);
  ApiWriteJournalledJobItems(ctx, kItemAuthPassword);
  return 1;
}

int ApiGetStatusAuthUser(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  // Only the mode is reported; the name and the password are not written to the record.
  if (record) ApiPutRecordU32(record, 4, AuthMode(ctx));
  return kAuthUserBytes;
}

// ---- Status 60 ----

int ApiSetStatusAuthSecure(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  // The answer sets the range of modes: 1 allows 0 and 1, and 2 allows the secure mode 2 as well.
  const int offered = ApiCapabilityAnswer(ctx, 82);
  if (offered != 1 && offered != 2) return -1;
  if (!IsAdminOrOldPlatform()) {
    ApiSetContextError(ctx, API_ERROR_NOT_ADMIN);
    return -1;
  }
  const DWORD mode = ApiRecordU32(record, 4);
  if (mode > 2 || (mode == 2 && offered != 2)) return -1;
  std::string key;
  if (mode == 2) {
    // The key is read for mode 2 alone. It may have up to 32 printable ASCII characters, and the
    // field holds one byte more for the closing zero.
    if (!ApiRecordText(record, 8, 33, &key)) return -1;
    int rc = CheckChars(key, 32, [](BYTE c) { return c >= 32 && c <= 126; });
    if (rc == API_ERROR_CHARACTERS) ApiSetContextError(ctx, (DWORD)rc);
    if (rc) return -1;
  }
  const uint64_t oldMode = Get(ctx, sid::rdmPrnFuncAuthenticationMode);
  const uint64_t oldSecure = Get(ctx, sid::rdmPrnFuncAuthenticationSecureMode);
  // One mode spreads over two settings: 0 gives 0 and 0, 1 gives 1 and 0, 2 gives 1 and 1.
  // AuthMode joins them again.
  Set(ctx, sid::rdmPrnFuncAuthenticationMode, mode >= 1 ? 1 : 0);
  Set(ctx, sid::rdmPrnFuncAuthenticationSecureMode, mode == 2 ? 1 : 0);
  ITEM_DESC* modeRow = StgFindItem(ctx, sid::rdmPrnFuncAuthenticationMode);
  ITEM_DESC* secureRow = StgFindItem(ctx, sid::rdmPrnFuncAuthenticationSecureMode);
  // Puts back the two settings in the context only; what was written to the printer data is the
  // journal's to undo.
  auto putBack = [&] {
    Set(ctx, sid::rdmPrnFuncAuthenticationMode, oldMode);
    Set(ctx, sid::rdmPrnFuncAuthenticationSecureMode, oldSecure);
  };
  if (!modeRow || !secureRow) {
    putBack();
    return -1;
  }
  // Both keys are journalled before the first write, so a failure at either write finds both old
  // values recorded.
  for (ITEM_DESC* row : {modeRow, secureRow})
    if (row->iniKey) ApiJournalPrinterData(ctx->printer, row->iniKey);
  if (!CfgWritePrinterDataSetting(ctx->printer, ctx, modeRow)) {
    putBack();
    return -1;
  }
  if (!CfgWritePrinterDataSetting(ctx->printer, ctx, secureRow)) {
    putBack();
    // The settings hold the old values again by now, so this write stores the old mode over the
    // new one.
    KvGoOnAfterFailure(CfgWritePrinterDataSetting(ctx->printer, ctx, modeRow),
                       "the set fails, and its journal puts the stored mode back whatever this write did");
    return -1;
  }
  // The key comes last, after both modes are stored, so a failure above leaves the old key in
  // place.
  if (mode == 2) {
    ApiSetSettingText(ctx, sid::wdmAuthenticationNetworkKey, key);
    ApiWriteJournalledJobItems(ctx, kItemNetworkKey);
  }
  return 1;
}

int ApiVerifyStatusAuthSecure(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  const DWORD mode = ApiRecordU32(record, 4);
  // A mode above 2 passes here because the set has already refused it.
  return mode > 2 || AuthMode(ctx) == mode ? 1 : -1;
}

int ApiGetStatusAuthSecure(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (record) ApiPutRecordU32(record, 4, AuthMode(ctx));
  return kAuthSecureBytes;
}

// ---- Status 61 ----

int ApiSetStatusLoadShare(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  int n = 0;
  const LOAD_SHARE_ROW* rows = ApiGetLoadShareTable(ctx, &n);
  const DWORD value = ApiRecordU32(record, 4);
  const LOAD_SHARE_ROW* chosen = nullptr;
  // Takes the first allowed row with the caller's value; several rows may share it with different
  // stored values.
  for (int i = 0; i < n && !chosen; ++i)
    if (rows[i].allowed && rows[i].apiValue == value) chosen = &rows[i];
  if (!chosen) return -1;
  const uint64_t old = Get(ctx, sid::rdmLoadShare);
  Set(ctx, sid::rdmLoadShare, chosen->storedValue);
  // The paper is worked out with the new value already in place. A result other than 0 means that
  // the two do not go together, and the old value returns.
  if (ApiRecomputePaper(ctx)) {
    Set(ctx, sid::rdmLoadShare, old);
    ApiSetContextError(ctx, API_ERROR_COMBINATION);
    return -1;
  }
  return 1;
}

// Any marked row of the value may be the one the set chose.
int ApiVerifyStatusLoadShare(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  int n = 0;
  const LOAD_SHARE_ROW* rows = ApiGetLoadShareTable(ctx, &n);
  const DWORD value = ApiRecordU32(record, 4), stored = (DWORD)Get(ctx, sid::rdmLoadShare);
  for (int i = 0; i < n; ++i)
    if (rows[i].allowed && rows[i].apiValue == value && rows[i].storedValue == stored) return 1;
  return -1;
}

int ApiGetStatusLoadShare(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kValueBytes;
  int n = 0;
  const LOAD_SHARE_ROW* rows = ApiGetLoadShareTable(ctx, &n);
  const DWORD stored = (DWORD)Get(ctx, sid::rdmLoadShare);
  const LOAD_SHARE_ROW* found = nullptr;
  // Runs to the end, so among allowed rows with the same stored value the last one gives the
  // answer.
  for (int i = 0; i < n; ++i)
    if (rows[i].allowed && rows[i].storedValue == stored) found = &rows[i];
  if (!found) return -1;  // the engine's code 100
  ApiPutRecordU32(record, 4, found->apiValue);
  return kValueBytes;
}

// ---- Status 63 ----

int ApiGetStatusTrayInfo(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kTrayInfoBytes;
  const DWORD tray = ApiRecordU32(record, 4);
  std::vector<DWORD> trays;
  // A tray must be in the list of capability 2, and without a list every tray is refused.
  if (!CapsList(ctx, 2, &trays) || std::find(trays.begin(), trays.end(), tray) == trays.end()) {
    ApiSetContextError(ctx, API_ERROR_REFUSED);
    return -1;
  }
  // The first 8 bytes stay, as they hold the tray code the caller asked about.
  std::memset(static_cast<BYTE*>(record) + 8, 0, kTrayInfoBytes - 8);
  int count = 0;
  const DWORD* slots = ApiGetTraySlotTable(&count);
  for (int n = 0; n < count; ++n) {
    if (slots[n] != tray) continue;
    // Two slots share code 4: the second counts only while its option is allowed.
    if (tray == 4 && n == 28 && RuleTestOptionCondition(ctx, sid::dmDefaultSource, 8) != 0) continue;
    // The slot's place in the table is also its distance from the first id of each group: slot 3
    // reads rdmTray1Paper + 3, rdmTrayOrient0 + 3 and so on. The four groups of ids must therefore
    // run in the order of the slot table. The loop does not stop at a match, so a later slot with
    // the same code overwrites these values.
    ApiPutRecordU32(record, 8, (DWORD)Get(ctx, (WORD)(sid::rdmTray1Paper + n)));
    ApiPutRecordU32(record, 12, (DWORD)Get(ctx, (WORD)(sid::rdmTrayOrient0 + n)));
    ApiPutRecordU32(record, 16, (DWORD)Get(ctx, (WORD)(sid::rdmTray1Media + n)));
    ApiPutRecordU32(record, 20, (DWORD)Get(ctx, (WORD)(sid::rdmTrayLock0 + n)));
  }
  FillFreeSizeLimits(ctx, tray, record);
  return kTrayInfoBytes;
}
