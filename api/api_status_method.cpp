// Status 10 (the print method with the job texts it needs) and 26 (the user ID alone), and the text
// helpers the job and quality items share.
#include <cstring>
#include <string>

#include "api_frame.h"
#include "api_services.h"
#include "api_status.h"
#include "api_status_texts.h"
#include "config/device_settings.h"
#include "config/paths.h"
#include "driverdata/rule_values.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "settings/store.h"

namespace {

// PRINT_METHOD_RECORD fields: offset and width.
struct Field {
  // `width` counts the ending zero byte, so a field of width 9 carries at most 8 bytes of text.
  int at, width;
};
// The fields follow each other without gaps: the user ID at 12 with width 9 ends where the 4-digit
// job password starts, at 21. The last one ends at 468 + 9 = 477. Moving or widening one shifts
// those behind it, and the clearing ranges in ApiGetStatusPrintMethod depend on the same offsets.
constexpr Field kUserId{12, 9}, kJobPassword4{21, 5}, kStoredPassword4{26, 5}, kOwner{31, 17}, kDocument{48, 17},
    kMerge{65, 65}, kOverlay{130, 260}, kJobPassword8{390, 9}, kStoredPassword8{399, 9}, kHoldDocument{408, 17},
    kSaveDocument{425, 17}, kSavePassword{442, 9}, kPrintSaveDocument{451, 17}, kPrintSavePassword{468, 9};
// A 4-byte number, at the next multiple of four after the text fields end at 477.
constexpr int kSharedAt = 480;
constexpr int kUserIdRecordBytes = 392;

// The job items that carry the texts.
constexpr DWORD kItemOwner = 2, kItemJobPassword = 4, kItemUserId = 8, kItemDocument = 0x10, kItemStored = 0x80;
constexpr WORD kStoredFreeSizeMessage = 10075;

uint64_t Get(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

// The longest job password the printer takes: capability 83, else 4.
int JobPasswordLimit(SETTING_CONTEXT* ctx) {
  // The answer is -1 when the context has no connection. That and 0 both fall back to 4, so the
  // limit is never 0 for the callers.
  int answer = ApiCapabilityAnswer(ctx, 83);
  return answer == -1 || answer == 0 ? 4 : answer;
}

// The record's version as its fields are read: version 0 reads (and is masked) like version 1, so no
// field past a version-1 record is ever reached.
DWORD FieldVersion(const void* record) {
  DWORD v = ApiRecordVersion(10, record);
  return v == 0 ? 1 : v;
}

// Drops the flag bits that a record of this version has no fields for. With flags 0x1FF, version 1
// keeps 0x7F and version 2 keeps all nine bits, so a stray high bit can't lead to a read past a
// short record.
DWORD MaskFlags(DWORD flags, DWORD version) {
  if (version <= 1) return flags & 0x7F;
  if (version == 2) return flags & 0x1FF;
  return flags;
}

// An output paper size of 1024 leaves the decision to the paper size in the DEVMODE, and without a
// DEVMODE the answer is no. Any other output size is judged by itself.
bool IsCustomPaperInUse(SETTING_CONTEXT* ctx) {
  DWORD out = (DWORD)Get(ctx, sid::rdmOutPaperSize);
  DEVMODEW* dm = StgGetDevmode(ctx);
  if (out == 1024) return dm && RuleIsCustomPaperCode((DWORD)dm->dmPaperSize);
  return RuleIsCustomPaperCode(out);
}

// Collects the outcome of the checks for one record. A check never returns its result but calls
// Fail, so the caller reads `failed` and `code` afterwards.
struct Checker {
  SETTING_CONTEXT* ctx;
  const void* record;
  DWORD flags;
  int limit;
  bool failed = false;
  DWORD code = 0;  // of the first failure that names one (methods 8 to 10)

  bool Text(Field f, std::string* out) const { return ApiRecordText(record, f.at, f.width, out); }
  // A failure; with `stopping` (methods 8 to 10) the first one decides.
  void Fail(DWORD c = 0) {
    // Only the first failure sets the code. If that one passed 0, a later failure with a code
    // leaves it at 0.
    if (!failed) code = c;
    failed = true;
  }

  // The user ID from the record, or the one kept (read from the job-control link first).
  void UserIdCheck(char kind) {
    // The kinds differ in how strict they are: 'A' makes no demand that an ID is present, 'B'
    // refuses an empty one, and 'C' does the same but also names the character error for a bad
    // one.
    if (flags & PMF_USER_ID) {
      std::string id;
      if (!Text(kUserId, &id)) return Fail();
      if (kind == 'A') {
        if (!ApiIsAlphanumeric(id.c_str())) Fail();
        return;
      }
      if (id.empty()) return Fail();
      if (!ApiIsAlphanumeric(id.c_str())) Fail(kind == 'C' ? API_ERROR_CHARACTERS : 0);
      return;
    }
    if (kind == 'A') return;
    ApiReadJobItems(ctx, kItemUserId);
    if (ApiSettingText(ctx, sid::rdmUserID).empty()) Fail();
  }
  // Empty or `min` to `max` digits (max 8 only while the printer takes 8).
  void Password(Field f, bool emptyOk, size_t min, size_t max) {
    std::string pw;
    if (!Text(f, &pw)) return Fail();
    if (pw.empty() && emptyOk) return;
    // ApiIsDigits accepts an empty text, so it is the minimum length that refuses an empty
    // password when `emptyOk` is false.
    if (pw.size() < min || pw.size() > max || !ApiIsDigits(pw)) Fail();
  }
  // Fails with `c` both when the text can't be read and when it holds a double quote.
  void NoQuote(Field f, DWORD c) {
    std::string text;
    if (!Text(f, &text) || ApiHasChar(text.c_str(), '"')) Fail(c);
  }
};

// The checks of a method's fields. false refuses (a code may be set on the context).
bool CheckMethodFields(SETTING_CONTEXT* ctx, DWORD method, const void* record, DWORD flags, int limit, bool* markShared) {
  Checker c{ctx, record, flags, limit};
  // The upper bound for the 8-digit fields: a limit of 4 holds them to exactly 4 digits, and any
  // other limit allows 4 to 8.
  const size_t longest = limit == 4 ? 4 : 8;
  switch (method) {
    case 0: c.UserIdCheck('A'); break;
    case 1:
      c.UserIdCheck('B');
      if (flags & PMF_JOB_PASSWORD4) {
        c.Password(kJobPassword4, false, 4, 4);
      } else if (flags & PMF_JOB_PASSWORD8) {
        c.Password(kJobPassword8, false, 4, longest);
      } else {
        // With no password in the record, the one already kept must do. It is read through its job
        // item first, and fewer than 4 bytes fails the method.
        ApiReadJobItems(ctx, kItemJobPassword);
        if (ApiSettingText(ctx, sid::rdmJOBPassword).size() < 4) c.Fail();
      }
      break;
    case 2: c.UserIdCheck('B'); break;
    case 3:
      c.UserIdCheck('A');
      if (flags & PMF_STORED_PASSWORD4)
        c.Password(kStoredPassword4, true, 4, 4);
      else if (flags & PMF_STORED_PASSWORD8)
        c.Password(kStoredPassword8, true, 4, longest);
      if (flags & PMF_OWNER_NAME) c.NoQuote(kOwner, 0);
      if (flags & PMF_DOCUMENT_NAME) c.NoQuote(kDocument, 0);
      break;
    case 5:
      // The merge file is optional: without the flag the method passes, and the name kept so far
      // isn't looked at.
      if (flags & PMF_MERGE_FILE) {
        std::string name;
        if (!c.Text(kMerge, &name) || !ApiIsValidFileName(name.c_str())) c.Fail();
      }
      break;
    case 7:
      // Method 7 is refused while a watermark is selected, whatever the record holds. It also
      // needs an overlay path, either from the record or already in the settings.
      if (Get(ctx, sid::rdmFuncSelectWaterMark) != 0) c.Fail();
      if (flags & PMF_OVERLAY_PATH) {
        std::string path;
        if (!c.Text(kOverlay, &path) || path.empty() || !ApiIsValidOverlayPath(path.c_str())) c.Fail();
      } else if (ApiSettingText(ctx, sid::wdmOvlPath).empty()) {
        c.Fail();
      }
      break;
    case 8:
    case 9:
    case 10: {
      // The first failing check refuses with its code.
      c.UserIdCheck('C');
      if (c.failed) break;
      const DWORD docFlag = method == 8 ? PMF_HOLD_DOCUMENT : method == 9 ? PMF_SAVE_DOCUMENT : PMF_PRINTSAVE_DOCUMENT;
      if (flags & docFlag) c.NoQuote(kDocument, API_ERROR_CHARACTERS);
      // Method 8 has neither a password nor shared data, so its checks end with the document name.
      if (c.failed || method == 8) break;
      if (flags & (method == 9 ? PMF_SAVE_PASSWORD : PMF_PRINTSAVE_PASSWORD)) {
        std::string pw;
        // An empty password is accepted here. A wrong length such as "123" refuses without a code,
        // while "12a4" passes this test and is refused below with the character error.
        if (!c.Text(kStoredPassword8, &pw) || (!pw.empty() && (pw.size() < 4 || pw.size() > 8))) {
          c.Fail();
          break;
        }
        if (!ApiIsDigits(pw)) {
          c.Fail(API_ERROR_CHARACTERS);
          break;
        }
      }
      // Where the option isn't usable the flag is ignored rather than refused. `markShared` then
      // stays false, and ApplyMethodFields leaves the setting alone.
      if ((flags & PMF_SHARED_DATA) && ApiIsOptionUsable(ctx, sid::rdmSharedPrnData, 0, 3)) {
        if (!ApiValuePasses(ctx, sid::rdmSharedPrnData, ApiRecordU32(record, kSharedAt))) {
          c.Fail();
          break;
        }
        *markShared = true;
      }
      break;
    }
    default: return false;  // 4, 6 and above 10
  }
  if (c.failed && c.code) ApiSetContextError(ctx, c.code);
  return !c.failed;
}

// A record text into a text setting, then its job item written (none: 0).
void Apply(SETTING_CONTEXT* ctx, const void* record, Field f, WORD id, DWORD item) {
  std::string text;
  if (!ApiRecordText(record, f.at, f.width, &text)) return;
  // The setting must be stored before the job item is written, because the write gets only the
  // context and the item mask, not the text.
  ApiSetSettingText(ctx, id, text);
  if (item) ApiWriteJournalledJobItems(ctx, item);
}

// false when a device setting of the fields could not be stored.
bool ApplyMethodFields(SETTING_CONTEXT* ctx, DWORD method, const void* record, DWORD flags, bool shared,
                       const std::string& overlayPath) {
  // Every method but 5 and 7 carries the user ID.
  if ((method <= 3 || method >= 8) && (flags & PMF_USER_ID)) Apply(ctx, record, kUserId, sid::rdmUserID, kItemUserId);
  // Methods 0 and 2 have no case, since the user ID above is all they carry.
  switch (method) {
    case 1:
      if (flags & PMF_JOB_PASSWORD4) Apply(ctx, record, kJobPassword4, sid::rdmJOBPassword, kItemJobPassword);
      if (flags & PMF_JOB_PASSWORD8) Apply(ctx, record, kJobPassword8, sid::rdmJOBPassword, kItemJobPassword);
      break;
    case 3:
      if (flags & PMF_STORED_PASSWORD4) Apply(ctx, record, kStoredPassword4, sid::rdmStoredPassword, kItemStored);
      if (flags & PMF_OWNER_NAME) Apply(ctx, record, kOwner, sid::rdmOwnerName, kItemOwner);
      if (flags & PMF_DOCUMENT_NAME) Apply(ctx, record, kDocument, sid::rdmDocumentName, kItemDocument);
      if (flags & PMF_STORED_PASSWORD8) Apply(ctx, record, kStoredPassword8, sid::rdmStoredPassword, kItemStored);
      break;
    case 5:
      if (flags & PMF_MERGE_FILE) Apply(ctx, record, kMerge, sid::rdmMergeFileName, 0);
      break;
    case 7:
      if (flags & PMF_OVERLAY_PATH) {
        // Stores the full path that ApiSetStatusPrintMethod prepared, not the raw text of the
        // record.
        ApiSetSettingText(ctx, sid::wdmOvlPath, overlayPath);
        return ApiStoreDeviceSetting(ctx, sid::wdmOvlPath);
      }
      break;
    case 8:
      // Item 0 means that for methods 8 to 10 the name and password go into the settings only,
      // with no job item written.
      if (flags & PMF_HOLD_DOCUMENT) Apply(ctx, record, kDocument, sid::rdmDocumentName, 0);
      break;
    case 9:
    case 10:
      if (flags & (method == 9 ? PMF_SAVE_DOCUMENT : PMF_PRINTSAVE_DOCUMENT))
        Apply(ctx, record, kDocument, sid::rdmDocumentName, 0);
      if (flags & (method == 9 ? PMF_SAVE_PASSWORD : PMF_PRINTSAVE_PASSWORD))
        Apply(ctx, record, kStoredPassword8, sid::rdmStoredPassword, 0);
      if (shared) {
        StgSetValue(ctx, sid::rdmSharedPrnData, ApiRecordU32(record, kSharedAt));
        return ApiStoreDeviceSetting(ctx, sid::rdmSharedPrnData);
      }
      break;
  }
  return true;
}

// A setting's text into a record field when it has 1 to width - 1 bytes, its job item read first.
void Copy(SETTING_CONTEXT* ctx, void* record, Field f, WORD id, DWORD item, size_t limit) {
  if (item) ApiReadJobItems(ctx, item);
  std::string text = ApiSettingText(ctx, id);
  // A text over the limit is left out whole, not cut. The field then keeps its earlier content,
  // which is why the caller clears the record first.
  if (!text.empty() && text.size() <= limit && (int)text.size() < f.width) ApiPutRecordText(record, f.at, f.width, text);
}

void ReadIniSetting(SETTING_CONTEXT* ctx, WORD id) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) CfgReadIniSetting(ctx, row, CfgGetIniPath(ctx), nullptr, nullptr);
}

}  // namespace

// ---- Shared text helpers ----

void ApiPutRecordText(void* record, int offset, int width, const std::string& text) {
  // The whole field is cleared before the copy, so no old bytes remain and the text ends in a
  // zero. With width 9, 8 bytes are copied but 9 leave the field empty.
  char* field = static_cast<char*>(record) + offset;
  std::memset(field, 0, (size_t)width);
  if (!text.empty() && (int)text.size() < width) std::memcpy(field, text.data(), text.size());
}

// True for an empty text as well, so callers that need a password check its length themselves.
bool ApiIsDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int ApiCapabilityAnswer(SETTING_CONTEXT* ctx, DWORD capsId) {
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  return conn ? ZARNDrvGetCaps(conn->handle, capsId, nullptr) : -1;
}

int ApiWriteJournalledJobItems(SETTING_CONTEXT* ctx, DWORD mask) {
  // The journal entry comes before the write, while the old values are still there to be recorded.
  ApiJournalJobItems(mask);
  return ApiWriteJobItems(ctx, mask);
}

bool ApiStoreDeviceSetting(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  // A setting without a row in the item table has nothing to store and counts as success.
  if (!row) return true;
  const WCHAR* ini = CfgGetIniPath(ctx);
  ApiJournalDeviceSetting(ctx, ctx->printer, row, ini);
  return CfgWriteDeviceSetting(ctx->printer, ctx, row, ini) != 0;
}

// ---- Status 10 ----

int ApiSetStatusPrintMethod(SETTING_CONTEXT* ctx, DWORD id, void* record, BYTE*, int) {
  if (!ApiSetVersionAllowed(ctx, id, record)) return -1;
  const DWORD version = FieldVersion(record);
  const int limit = JobPasswordLimit(ctx);
  // A version 1 record has room for 4 password digits only, so it is refused for a printer that
  // takes 8. Version 0 falls under this too, because FieldVersion turns it into 1.
  if (limit == 8 && version == 1) return -1;
  const DWORD method = ApiRecordU32(record, 4);
  if (method == 4 || method == 6 || method > 10) return -1;
  if (!ApiValuePasses(ctx, sid::rdmPrnMethod, method)) return -1;
  // The alert call stands last so that it runs only for method 3 with custom paper in use.
  if (method == 3 && IsCustomPaperInUse(ctx) && ApiRaisesAlertMessage(ctx, sid::rdmPrnMethod, kStoredFreeSizeMessage, 3, 1))
    return -1;
  const DWORD flags = MaskFlags(ApiRecordU32(record, 8), version);
  bool shared = false;
  if (!CheckMethodFields(ctx, method, record, flags, limit, &shared)) return -1;
  char full[260] = {};
  // The path is prepared before the method is stored, so an unusable path refuses the set while
  // the old method is still in place.
  if (method == 7 && (flags & PMF_OVERLAY_PATH)) {
    std::string path;
    if (!ApiRecordText(record, kOverlay.at, kOverlay.width, &path) || !ApiPrepareFilePath(path.c_str(), full)) return -1;
  }
  StgSetValue(ctx, sid::rdmPrnMethod, method);
  // A setting that could not be stored fails the set, and the journal puts back what was written.
  SetLastError(ERROR_SUCCESS);
  // The method goes first, and its fields are applied only once it has been stored.
  if (!ApiStoreDeviceSetting(ctx, sid::rdmPrnMethod) || !ApplyMethodFields(ctx, method, record, flags, shared, full)) {
    // The last error was cleared before the stores, so an older error isn't reported here. It must
    // be read before any further call can change it.
    ApiNoteStoreFailure(GetLastError());
    return ApiSetContextError(ctx, API_ERROR_GENERAL), -1;
  }
  return 1;
}

// Compares the method alone; the texts and flags of the record play no part.
int ApiVerifyStatusPrintMethod(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  return Get(ctx, sid::rdmPrnMethod) == ApiRecordU32(record, 4) ? 1 : -1;
}

int ApiGetStatusPrintMethod(SETTING_CONTEXT* ctx, DWORD id, void* record, DWORD version) {
  if (!ApiGetVersionAllowed(ctx, id, version)) return -1;
  const RECORD_VERSION_ROW* row = ApiRecordVersionRow(id, version);
  const int size = row ? (int)row->size : 0;
  // A null record is a size query. A version without a row gives 0, and nothing is written.
  if (!record || size == 0) return size;
  if (JobPasswordLimit(ctx) == 8 && version < 2) {
    ApiSetContextError(ctx, API_ERROR_VERSION);
    return -1;
  }
  ReadIniSetting(ctx, sid::rdmPrnMethod);
  ReadIniSetting(ctx, sid::rdmSharedPrnData);
  ApiPutRecordU32(record, 4, (DWORD)Get(ctx, sid::rdmPrnMethod));
  // Marks the fields this version has, whether or not a text is found for them: 0x7F for version
  // 1, 0x1F9 for version 2 and 0x7FF9 from version 3 on.
  DWORD flags = 0x79 | (version == 1 ? 0x6 : 0x180) | (version >= 3 ? 0x7E00 : 0);
  ApiPutRecordU32(record, 8, flags);
  BYTE* r = static_cast<BYTE*>(record);
  // Clearing starts behind the flags at 8 to 11. Bytes from 390 on are touched only for version 2
  // and up, as far as the text fields of that version reach.
  std::memset(r + 12, 0, 390 - 12);
  if (version >= 2) std::memset(r + 390, 0, (version >= 3 ? 477 : 408) - 390);
  Copy(ctx, record, kUserId, sid::rdmUserID, kItemUserId, 8);
  if (version == 1) {
    Copy(ctx, record, kJobPassword4, sid::rdmJOBPassword, kItemJobPassword, 4);
    Copy(ctx, record, kStoredPassword4, sid::rdmStoredPassword, kItemStored, 4);
  } else {
    Copy(ctx, record, kJobPassword8, sid::rdmJOBPassword, kItemJobPassword, 8);
    Copy(ctx, record, kStoredPassword8, sid::rdmStoredPassword, kItemStored, 8);
  }
  Copy(ctx, record, kOwner, sid::rdmOwnerName, kItemOwner, 16);
  Copy(ctx, record, kDocument, sid::rdmDocumentName, kItemDocument, 16);
  Copy(ctx, record, kMerge, sid::rdmMergeFileName, 0, 64);
  Copy(ctx, record, kOverlay, sid::wdmOvlPath, 0, 259);
  if (version >= 3) {
    // The one document name fills all three fields, and the stored password both of its own. Item
    // 0 is enough because the calls above have already read those job items.
    for (Field f : {kHoldDocument, kSaveDocument, kPrintSaveDocument}) Copy(ctx, record, f, sid::rdmDocumentName, 0, 16);
    for (Field f : {kSavePassword, kPrintSavePassword}) Copy(ctx, record, f, sid::rdmStoredPassword, 0, 8);
    ApiPutRecordU32(record, kSharedAt, (DWORD)Get(ctx, sid::rdmSharedPrnData));
  }
  return size;
}

// ---- Status 26 ----

int ApiSetStatusUserId(SETTING_CONTEXT* ctx, DWORD, void* record, BYTE*, int) {
  std::string id;
  if (!ApiRecordText(record, kUserId.at, kUserId.width, &id)) return -1;
  if (!ApiIsAlphanumeric(id.c_str())) return -1;
  uint64_t method = Get(ctx, sid::rdmPrnMethod);
  // Methods 1 and 2 require a user ID in the status 10 checks too, so it can't be emptied while
  // one of them is set.
  if (id.empty() && (method == 1 || method == 2)) return -1;
  ApiSetSettingText(ctx, sid::rdmUserID, id);
  ApiWriteJournalledJobItems(ctx, kItemUserId);
  return 1;
}

int ApiGetStatusUserId(SETTING_CONTEXT* ctx, DWORD, void* record, DWORD) {
  if (!record) return kUserIdRecordBytes;
  // The record starts out as "no ID", with flags 0 and an empty field. Only an ID of 1 to 8 bytes
  // changes that to flags 1; a longer one is reported as absent.
  ApiPutRecordU32(record, 8, 0);
  ApiPutRecordText(record, kUserId.at, kUserId.width, {});
  ApiReadJobItems(ctx, kItemUserId);
  std::string id = ApiSettingText(ctx, sid::rdmUserID);
  if (!id.empty() && id.size() <= 8) {
    ApiPutRecordText(record, kUserId.at, kUserId.width, id);
    ApiPutRecordU32(record, 8, 1);
  }
  return kUserIdRecordBytes;
}
