// The batch installation file: an administrator's instructions for the set-up of a printer (user code,
// identifiers, authentication settings, spool and data folders), each carried into the settings, printer
// data or the registry and then deleted from the file, and the markers that say the batch ran.
#include "inst_batch.h"

#include <string_view>

#include "config/api_text.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "config/printer_data.h"
#include "driverdata/dfc_internal.h"
#include "inst_bundles.h"
#include "inst_data_folder.h"
#include "inst_install_state.h"
#include "inst_default_presets.h"
#include "inst_ini_util.h"
#include "inst_registration.h"
#include "inst_work.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "ui_access.h"
#include "ui_jobctl.h"
#include "ui_paths.h"
#include "ui_user_code.h"

using inst::kPathChars;

namespace {

// Default handed to the INI reads so that a missing key can be told from one that is present but
// empty, since for many instructions an empty value means "clear". A key whose value is a lone "*"
// therefore reads as missing too.
constexpr WCHAR kAbsent[] = u"*";
// Default for number reads. A key that really holds 32767 is indistinguishable from a missing one.
constexpr int kUnset = 0x7FFF;
// Separate bits, gathered while keys are read so that several items go out in one Send; one can be
// taken out again without disturbing the rest.
constexpr DWORD kMaskUserCode = 0x1, kMaskOwner = 0x2, kMaskUserId = 0x8, kMaskAuthUser = 0x800,
                kMaskNetworkKey = 0x2000;
// Goes to UiJcNotify, not to Send, so it is not combined with the masks above.
constexpr DWORD kNoticeAuthUser = 9;

bool IsAbsent(const WCHAR* v) { return v[0] == u'*' && v[1] == 0; }

// The buffer is emptied first, so the caller tests a terminated string even if the read stores
// nothing. `cch` counts the terminator.
void Read(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD cch, const WCHAR* ini) {
  out[0] = 0;
  CfgIniGetString(section, key, def, out, cch, ini);
}

using inst::DeleteKeyIfPresent;
using inst::HasKey;

// The key of an instruction carried out, taken out of its file.
void DeleteKey(const WCHAR* section, const WCHAR* key, const WCHAR* ini) {
  KvGoOnAfterFailure(DeleteKeyIfPresent(section, key, ini),
                     "an instruction whose key stays is applied again by the next set-up, to the same values");
}

// The null value asks for the key's removal, as in WritePrivateProfileString. HasKey is asked
// first so that a file without the key is not written at all.
void DeleteKeyKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* ini) {
  if (HasKey(section, key, ini))
    KvGoOnAfterFailure(InstIniWriteKeepTime(section, key, nullptr, ini),
                       "an instruction whose key stays is applied again by the next set-up, to the same values");
}

// The ANSI form of a value; -1 when it cannot be converted or is longer than `maxBytes`.
int AnsiForm(const WCHAR* v, char* out, int cap) {
  // With -1 as the length the count includes the terminator: "1234" gives 5 and returns 4, an
  // empty text gives 1 and returns 0. The limit is `cap` bytes, terminator included. A character
  // missing from the code page is replaced and does not make the call fail.
  int n = WideCharToMultiByte(CP_ACP, 0, v, -1, out, cap, nullptr, nullptr);
  return n <= 0 ? -1 : n - 1;
}

// The limit is in ANSI bytes, not characters: in a double-byte code page eight characters can take
// 16 bytes. A text that overflows the buffer is refused as well, being far beyond the largest
// limit used here, 128.
bool AnsiWithin(const WCHAR* v, int maxBytes, bool alnum) {
  char a[300];
  int n = AnsiForm(v, a, sizeof a);
  return n >= 0 && n <= maxBytes && (!alnum || ApiIsAlphanumeric(a));
}

// An id for which the context has no item is passed over, so callers need not ask first.
void SetText(SETTING_CONTEXT* ctx, WORD id, const WCHAR* text) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text);
}

// The mask only selects items and carries no values, so the settings must be stored before this is
// called.
void Send(SETTING_CONTEXT* ctx, DWORD mask) {
  UiJcWriteItemsIfOn(ctx, mask);
  UiJcExportItems(ctx, mask);
}

// The same answer decides whether authentication keys count as instructions and whether they are
// applied, so keys that would not be carried out do not make a section look pending.
bool AuthenticationOn(SETTING_CONTEXT* ctx) { return StgIsModelFeatureOn(ctx, 0, 0) != 0; }

// A leading "%SYSTEMDRIVE%" becomes the Windows folder's drive, a leading "%SYSTEMROOT%" (when allowed)
// the Windows folder. false when the result does not fit.
bool ExpandFolder(WCHAR (&path)[kPathChars], bool root) {
  WCHAR windows[kPathChars] = {};
  std::u16string_view v = kvp::WView(path);
  std::u16string_view lead;
  std::u16string_view with;
  // With Windows in "C:\Windows", "%SYSTEMDRIVE%\Spool" becomes "C:\Spool": the first two
  // characters of the Windows folder replace the 13 of the variable.
  if (v.size() >= 13 && kvp::WEqualI(v.substr(0, 13), u"%SYSTEMDRIVE%")) {
    lead = v.substr(0, 13);
    if (GetWindowsDirectoryW(windows, kPathChars) < 2) return false;
    with = std::u16string_view(windows, 2);
  } else if (root && v.size() >= 12 && kvp::WEqualI(v.substr(0, 12), u"%SYSTEMROOT%")) {
    lead = v.substr(0, 12);
    if (!GetWindowsDirectoryW(windows, kPathChars)) return false;
    with = kvp::WView(windows);
  } else {
    // A path without a leading variable stays as it is and counts as success.
    return true;
  }
  // Joined in a second buffer because `v` still looks into `path`. When the result does not fit,
  // `path` keeps its old text.
  WCHAR out[kPathChars];
  if (!inst::Join(out, kPathChars, {with, v.substr(lead.size())})) return false;
  kvp::WCopy(path, kPathChars, out);
  return true;
}

bool FolderExists(const WCHAR* path) {
  WIN32_FIND_DATAW found = {};
  std::u16string_view v = kvp::WView(path);
  WCHAR probe[kPathChars];
  // A trailing backslash would make the search name the folder's contents.
  if (!v.empty() && v.back() == u'\\') v.remove_suffix(1);
  // Dropping the backslash only shortens the view; the copy gives FindFirstFileW the terminated
  // string it needs.
  if (!inst::Join(probe, kPathChars, {v})) return false;
  HANDLE h = FindFirstFileW(probe, &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  // A plain file of that name does not count as a folder.
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Size as the registry counts a REG_SZ, terminator included: "D:\a" has 4 characters and gives 10
// bytes.
DWORD Bytes(const WCHAR* text) { return DWORD((kvp::WView(text).size() + 1) * sizeof(WCHAR)); }

// Empty means that none of the keys tested here holds an instruction; other keys, such as the
// "BatchInstallDone" mark, do not make a section count as filled.
bool SectionIsEmptyWith(const WCHAR* ini, const WCHAR* section, bool authentication) {
  // The section is read once for all its keys.
  const CfgIniSectionReader batch(section, ini);
  WCHAR v[kPathChars];
  // Clears `v` before each read, so that the value of the previous key cannot be taken for this
  // one's.
  auto read = [&](const WCHAR* key, const WCHAR* def) {
    v[0] = 0;
    batch.GetString(key, def, v, kPathChars);
  };
  // For this key and the two identifiers an empty value is no instruction, so the default is the
  // empty text, not "*".
  read(u"DefaultRst", u"");
  if (v[0]) return false;
  // Present but empty counts here: it is the instruction to clear the user code. The
  // authentication and data folder keys below follow the same rule.
  for (const WCHAR* key : {u"SetUserCode"}) {
    read(key, kAbsent);
    if (!IsAbsent(v)) return false;
  }
  for (const WCHAR* key : {u"SetUserID", u"SetOwnerID"}) {
    read(key, u"");
    if (v[0]) return false;
  }
  if (authentication) {
    for (const WCHAR* key : {u"SetAuthenticationMode", u"SetAuthenticationSecureMode", u"SetAuthenticationNetworkKey",
                             u"SetAuthenticationUserName"}) {
      read(key, kAbsent);
      if (!IsAbsent(v)) return false;
    }
  }
  for (const WCHAR* key : {u"ZARNDirectory", u"ZARNDirectoryClient"}) {
    read(key, kAbsent);
    if (!IsAbsent(v)) return false;
  }
  return true;
}

}  // namespace

// A null argument answers 0, which a caller that negates the result would read as waiting
// instructions; the callers below check their pointers first.
int InstIsBatchSectionEmpty(const WCHAR* iniPath, const WCHAR* section) {
  if (!iniPath || !section) return 0;
  // Without a context the authentication keys count: the model has the authentication feature.
  return SectionIsEmptyWith(iniPath, section, true) ? 1 : 0;
}

// Knows the model through the context, so a section with nothing but authentication keys counts as
// none on a printer without that feature. InstPrinterHasBatchSection has no context and counts
// them.
int InstContextHasBatchSection(SETTING_CONTEXT* ctx) {
  WCHAR ini[kPathChars];
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!section || !InstGetBatchIniPathTo(ini, kPathChars) || !CfgIniFileExists(ini)) return 0;
  return SectionIsEmptyWith(ini, section, AuthenticationOn(ctx)) ? 0 : 1;
}

int InstPrinterHasBatchSection(const WCHAR* printerName) {
  WCHAR ini[kPathChars];
  if (!printerName || !InstGetBatchIniPathTo(ini, kPathChars) || !CfgIniFileExists(ini)) return 0;
  return InstIsBatchSectionEmpty(ini, printerName) ? 0 : 1;
}

int InstModelIniHasBatchSection(const WCHAR* section, HANDLE printer) {
  WCHAR ini[kPathChars] = {};
  if (!section || !InstGetModelIniPathForPrinter(printer, ini, nullptr) || !CfgIniFileExists(ini)) return 0;
  return InstIsBatchSectionEmpty(ini, section) ? 0 : 1;
}

int InstBatchSectionPending(HANDLE printer) {
  WCHAR ini[kPathChars];
  WCHAR name[kPathChars] = {};
  if (!InstGetBatchIniPathTo(ini, kPathChars) || !CfgIniFileExists(ini)) return 0;
  if (!InstGetPrinterNameCopy(printer, name, kPathChars) || !name[0]) return 0;
  WCHAR raw[16] = {};
  // Only the presence of the section matters, so 16 characters are enough: a longer section is cut
  // and still returns a non-zero count, while a missing one returns 0.
  if (!GetPrivateProfileSectionW(name, raw, 16, ini)) return 0;
  return InstIsBatchSectionEmpty(ini, name) ? 0 : 1;
}

int InstIniKeyIsSet(const WCHAR* iniPath, const WCHAR* section, const WCHAR* key) {
  if (!iniPath || !section || !key) return 0;
  // "1" gives 1; "0" and a missing key, which reads as 32767, both give 0.
  int v = CfgIniGetInt(section, key, kUnset, iniPath);
  return v != 0 && v != kUnset ? 1 : 0;
}

int InstMarkBatchInstallDone(const WCHAR* iniPath, const WCHAR* section, DWORD value) {
  return CfgWriteIniNumber(iniPath, section, value, u"BatchInstallDone");
}

int InstRecordBatchInstallDone(const WCHAR* iniPath, const WCHAR* section, DWORD value, int printerData,
                               SETTING_CONTEXT* ctx) {
  // Both marks are tried; the answer says whether both were written.
  const bool ini = InstMarkBatchInstallDone(iniPath, section, value) != 0;
  // A separate statement, so a failed INI write does not skip this one. Without `printerData` or a
  // context there is nothing to write, which counts as success.
  const bool data =
      !printerData || !ctx || CfgSetPrinterDataBinary(ctx->printer, &value, sizeof value, u"BatchInstallDone");
  return ini && data ? 1 : 0;
}

int InstIsBatchInstallDone(HANDLE printer) {
  DWORD v = 0;
  // Reads back the DWORD that InstRecordBatchInstallDone stores; a missing value and a stored 0
  // both mean not done.
  return CfgGetPrinterDataValue(printer, &v, sizeof v, u"BatchInstallDone") && v ? 1 : 0;
}

// Four cases: a missing key changes no code, an empty one clears the code, digits set it, and
// anything else is refused. `carried` turns false only when a write fails, so a refused code loses
// its key just like one that was taken.
int InstApplyBatchUserCode(const WCHAR* iniPath, const WCHAR* section, int* changed, SETTING_CONTEXT* ctx) {
  INST_WORK* work = InstWork(ctx);
  WCHAR v[9];
  Read(section, u"SetUserCode", kAbsent, v, 9, iniPath);
  int change = 0, mark = 0;
  bool digits = false, carried = true;
  char ansi[32] = {};
  if (IsAbsent(v)) {
  } else if (!v[0] || (AnsiForm(v, ansi, sizeof ansi) > 0 && dfc::DfcIsDigits(ansi))) {
    digits = v[0] != 0;
    if (!digits) {
      // Only clearing writes the user code defaults, and a failure there keeps the key in the
      // file.
      carried = InstWriteUserCodeDefaults(section, 2, ctx) != 0;
      StgSetValue(ctx, sid::rdmUserCodeFIX, 0);
    }
    // "1234" gives a use flag of 1 and "1234" in both code settings; an empty value gives 0 and
    // two empty texts.
    StgSetValue(ctx, sid::rdmLogCodeUse, digits ? 1 : 0);
    SetText(ctx, sid::rdmLogCode, v);
    SetText(ctx, sid::rdmUserCode, v);
    Send(ctx, kMaskUserCode);
    // The write stands before `&& carried`, so the second item is still written when the first one
    // failed.
    for (WORD id : {sid::rdmLogCodeUse, sid::rdmLogCode})
      if (ITEM_DESC* row = StgFindItem(ctx, id))
        carried = CfgWritePrinterDataSetting(ctx->printer, ctx, row) && carried;
    change = mark = 1;
  } else {
    // A code that is not all digits is refused; it reports no change, since nothing was taken.
    change = 0;
  }
  // A missing or refused code also takes the second branch, as `digits` is set only by a code that
  // was accepted.
  if (digits) {
    StgSetPrintLogTo1(ctx);
  } else {
    StgSetPrintLogTo0(ctx);
  }
  // An instruction that could not be carried out stays for the next set-up.
  if (carried) DeleteKey(section, u"SetUserCode", iniPath);
  // Left in the work state for later steps; without a work state only `changed` reports the
  // outcome.
  if (work) work->batchCodeMark = BYTE(mark);
  if (changed) *changed = change;
  return carried ? 1 : 0;
}

// Reads the authentication keys from the strongest to the weakest: each one present switches the
// mode on and deletes "SetAuthenticationMode", so that key has a say only when it stands alone. A
// network key together with a mode of "0" ends with the mode at 1.
int InstApplyBatchUserIds(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx) {
  INST_WORK* work = InstWork(ctx);
  // The result bits live in the work state, so without one nothing is read and the keys stay.
  if (!work) return 0;
  work->batchAuthBits = 0;
  // A reference, so each bit set below lands in the work state directly.
  BYTE& bits = work->batchAuthBits;
  DWORD b = 0;
  bool modeGiven = false;
  int result = 0;
  WCHAR v[130];

  // Room for nine characters, one more than allowed, so that an identifier that is too long is
  // seen as such and refused instead of being cut to fit. The other text reads below leave the
  // same spare character.
  Read(section, u"SetUserID", u"", v, 10, iniPath);
  if (v[0]) {
    result = 1;
    if (AnsiWithin(v, 8, true)) SetText(ctx, sid::rdmUserID, v), b |= kMaskUserId;
  }
  // Deleted whether the value was taken or refused; `result` tells only that there was one.
  DeleteKey(section, u"SetUserID", iniPath);
  Read(section, u"SetOwnerID", u"", v, 18, iniPath);
  if (v[0]) {
    result = 1;
    // The owner name may hold characters other than letters and digits; only its length is
    // checked.
    if (AnsiWithin(v, 16, false)) SetText(ctx, sid::rdmOwnerName, v), b |= kMaskOwner;
  }
  DeleteKey(section, u"SetOwnerID", iniPath);

  if (AuthenticationOn(ctx)) {
    Read(section, u"SetAuthenticationNetworkKey", kAbsent, v, 34, iniPath);
    if (!IsAbsent(v)) {
      if (v[0] && AnsiWithin(v, 32, true)) {
        SetText(ctx, sid::wdmAuthenticationNetworkKey, v);
        bits |= 0x07, b |= kMaskNetworkKey;
      } else if (!v[0]) {
        SetText(ctx, sid::wdmAuthenticationNetworkKey, u"");
        // An emptied key gives 0x08 on top of the bits of a key that was set, so the two can be
        // told apart later.
        bits |= 0x0F, b |= kMaskNetworkKey;
      }
      // Also reached when the key was refused: its presence alone switches both modes on and
      // removes the two mode keys before they are read below.
      StgSetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, 1);
      StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, 1);
      DeleteKey(section, u"SetAuthenticationSecureMode", iniPath);
      DeleteKey(section, u"SetAuthenticationMode", iniPath);
      result = 1;
    }
    // The key may have held a secret: it is blanked before it goes.
    if (HasKey(section, u"SetAuthenticationNetworkKey", iniPath)) {
      KvGoOnAfterFailure(CfgIniWriteString(section, u"SetAuthenticationNetworkKey", u" ", iniPath),
                         "the key is deleted right after; a file that takes neither write keeps the key as the "
                         "administrator wrote it, and the next set-up blanks it again");
    }
    DeleteKey(section, u"SetAuthenticationNetworkKey", iniPath);

    // Room for two characters, so that "10" arrives whole and fails the test for a single digit.
    Read(section, u"SetAuthenticationSecureMode", kAbsent, v, 3, iniPath);
    if (!IsAbsent(v)) {
      if (!v[0]) {
        // An empty value means 0 but leaves `modeGiven` false, so on its own it does not lead to
        // the "DrvInstSet" mark at the end.
        StgSetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, 0), bits |= 0x03;
      } else if ((v[0] == u'0' || v[0] == u'1') && !v[1]) {
        StgSetValue(ctx, sid::rdmPrnFuncAuthenticationSecureMode, v[0] - u'0'), bits |= 0x03, modeGiven = true;
      }
      StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, 1);
      DeleteKey(section, u"SetAuthenticationMode", iniPath);
      result = 1;
    }
    DeleteKey(section, u"SetAuthenticationSecureMode", iniPath);

    Read(section, u"SetAuthenticationUserName", kAbsent, v, 130, iniPath);
    if (!IsAbsent(v)) {
      if (v[0] && AnsiWithin(v, 128, true)) {
        SetText(ctx, sid::wdmAuthenticationUserName, v), bits |= 0x11, b |= kMaskAuthUser;
      } else if (!v[0]) {
        // An emptied name adds 0x20 to the bits of a name that was set.
        SetText(ctx, sid::wdmAuthenticationUserName, u""), bits |= 0x31, b |= kMaskAuthUser;
      }
      StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, 1);
      DeleteKey(section, u"SetAuthenticationMode", iniPath);
      result = 1;
    }
    DeleteKey(section, u"SetAuthenticationUserName", iniPath);

    Read(section, u"SetAuthenticationMode", kAbsent, v, 3, iniPath);
    if (!IsAbsent(v)) {
      if (!v[0]) {
        StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, 0), bits |= 0x01;
      } else if ((v[0] == u'0' || v[0] == u'1') && !v[1]) {
        StgSetValue(ctx, sid::rdmPrnFuncAuthenticationMode, v[0] - u'0'), bits |= 0x01, modeGiven = true;
      }
      result = 1;
    }
    DeleteKey(section, u"SetAuthenticationMode", iniPath);
  }

  // A mode given as a digit has no mask bit and so nothing to send, but it still earns the mark
  // below.
  if (b || modeGiven) {
    if (b) {
      // A cleared network key is sent by itself first; its bit is then taken out so that the
      // common Send does not repeat it.
      if (bits & INST_BATCH_AUTH_KEY_CLEARED) {
        SetText(ctx, sid::wdmAuthenticationNetworkKey, u"");
        Send(ctx, kMaskNetworkKey);
        b &= ~kMaskNetworkKey;
      }
      // A cleared user name is announced with a notice in place of the Send, hence its bit is
      // dropped too.
      if (bits & INST_BATCH_AUTH_USER_CLEARED) {
        UiJcNotify(ctx, kNoticeAuthUser);
        b &= ~kMaskAuthUser;
      }
      Send(ctx, b);
    }
    // The mark that the instructions were set: one that cannot be written lets the next set-up set them
    // again, to the same values.
    if (InstClearReadOnly(iniPath))
      KvGoOnAfterFailure(InstMarkDrvInstSet(iniPath, section, 1),
                         "an instruction whose key stays is applied again by the next set-up, to the same values");
  }
  return result;
}

int InstApplySpoolDirectory(const WCHAR* iniPath, const WCHAR* section, SETTING_CONTEXT* ctx) {
  WCHAR folder[kPathChars];
  WCHAR all[32];
  Read(section, u"SpoolDirectory", kAbsent, folder, kPathChars, iniPath);
  Read(section, u"SpoolDirectoryAll", u"OFF", all, 32, iniPath);
  // An exact comparison: "on" or "1" leaves the instruction limited to this printer.
  const bool machineWide = kvp::WView(all) == u"ON";
  bool carried = true;
  if (!IsAbsent(folder)) {
    if (!folder[0]) {
      // An empty folder clears only the machine-wide value; without "ON" it changes nothing and
      // the keys are just removed.
      if (machineWide) carried = InstWriteDriverRegistryValue(u"SpoolDirectory", u"", sizeof(WCHAR)) != 0;
    } else if (ExpandFolder(folder, false) && FolderExists(folder) && kvp::WView(folder).size() + 21 < kPathChars) {
      // Reached only for a folder that exists and leaves room for 21 more characters. Any other
      // folder is passed over with `carried` still true, so its keys are removed and it is not
      // tried again.
      if (machineWide) {
        carried = InstWriteDriverRegistryValue(u"SpoolDirectory", folder, Bytes(folder)) != 0;
      } else if (ctx) {
        // Stored with its real length and terminator, so a long folder is neither cut nor left open.
        carried = CfgSetPrinterDataTyped(ctx->printer, folder, Bytes(folder), REG_SZ, u"SpoolDirectory") != FALSE;
      }
    }
  }
  // An instruction that could not be carried out stays for the next set-up.
  if (!carried) return 0;
  // The two keys go together or stay together: a retry must find the folder with the same scope it
  // was written for.
  DeleteKeyKeepTime(section, u"SpoolDirectory", iniPath);
  DeleteKeyKeepTime(section, u"SpoolDirectoryAll", iniPath);
  return 1;
}

// Handles two independent instructions, each with its own flag, so a failure of one neither blocks
// the other nor keeps the other's key.
int InstApplyDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* iniPath) {
  WCHAR folder[kPathChars];
  Read(section, u"ZARNDirectory", kAbsent, folder, kPathChars, iniPath);
  // Each instruction that could not be carried out stays for the next set-up, and the answer is 0.
  bool carried = true;
  if (!IsAbsent(folder)) {
    if (!folder[0]) {
      carried = InstWriteDriverRegistryValue(u"_ZARNDirectory", u"", sizeof(WCHAR)) != 0;
    } else if (ExpandFolder(folder, true) && FolderExists(folder)) {
      size_t n = kvp::WView(folder).size();
      // `n` is at least 1, since the empty case was handled above. "D:\Data" becomes "D:\Data\"
      // here and "D:\Data\_zarn" below, stored as 28 bytes with its terminator.
      if (folder[n - 1] != u'\\' && n + 1 < kPathChars) folder[n++] = u'\\', folder[n] = 0;
      // Asks for more room than "_zarn" itself needs. Only the parent folder was checked for
      // existence, not the one named here.
      if (n + 46 < kPathChars) {
        kvp::WCopy(folder + n, kPathChars - n, u"_zarn");
        carried = InstWriteDriverRegistryValue(u"_ZARNDirectory", folder, Bytes(folder)) != 0;
      }
    }
  }
  if (carried) DeleteKeyKeepTime(section, u"ZARNDirectory", iniPath);
  bool client = true;
  // For a printer that is not local the client key is deleted without being read.
  if (UiIsLocalPrinterHandle(printer)) {
    // The client folder is taken as written: no variable is expanded and its existence is not
    // checked. An empty value writes nothing.
    Read(section, u"ZARNDirectoryClient", kAbsent, folder, kPathChars, iniPath);
    // Written with its terminator; readers take the value with or without one.
    if (folder[0] && !IsAbsent(folder))
      client = CfgSetPrinterDataTyped(printer, folder, Bytes(folder), REG_SZ, u"_ZARNDirectoryClient") != FALSE;
  }
  if (client) DeleteKeyKeepTime(section, u"ZARNDirectoryClient", iniPath);
  return carried && client ? 1 : 0;
}

int InstApplyModelDataDirectory(HANDLE printer, const WCHAR* section, SETTING_CONTEXT*) {
  WCHAR ini[kPathChars] = {};
  // No model INI means no instructions, which is success and not a failure.
  if (!InstGetModelIniPathForPrinter(printer, ini, nullptr)) return 1;
  return InstApplyDataDirectory(printer, section, ini);
}

int InstApplyBatchDataDirectory(HANDLE printer, const WCHAR* section) {
  WCHAR ini[kPathChars];
  if (!InstGetBatchIniPathTo(ini, kPathChars)) return 1;
  return InstApplyDataDirectory(printer, section, ini);
}

// `dst` must hold kPathChars characters; it is emptied first, so it is a valid text on each 0
// answer once it is non-null.
int InstGetBatchDefaultRst(WCHAR* dst, SETTING_CONTEXT* ctx) {
  if (!dst) return 0;
  dst[0] = 0;
  WCHAR ini[kPathChars];
  const WCHAR* section = CfgGetPresetSection(ctx);
  // The batch file must lie on a drive letter path; one whose second character is not a colon is
  // not read.
  if (!InstGetBatchIniPathTo(ini, kPathChars) || ini[1] != u':' || !section) return 0;
  CfgIniGetString(section, u"DefaultRst", u"", dst, kPathChars, ini);
  return dst[0] ? 1 : 0;
}

// Why the batch instructions go on after one that could not be carried out, or an import that failed.
constexpr const char kKeptForNext[] =
    "the answer says whether there were instructions; one that could not be carried out keeps its key, and the "
    "next set-up carries it out";
constexpr const char kImportedAgain[] =
    "an import that fails writes no mark of a first import, so the next set-up imports again";

int InstApplyBatchInstructions(SETTING_CONTEXT* ctx) {
  WCHAR ini[kPathChars];
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!section || !InstGetBatchIniPathTo(ini, kPathChars) || !CfgIniFileExists(ini)) return 0;
  // Stays 1 for a section without instructions; only the branch that writes the done marks turns
  // it to 0.
  int result = 1;
  if (!SectionIsEmptyWith(ini, section, AuthenticationOn(ctx))) {
    WCHAR rst[kPathChars];
    if (InstGetBatchDefaultRst(rst, ctx)) {
      // Resolves the path in place. If that fails both imports are skipped, and the other
      // instructions still run.
      if (InstResolveDriverRelativePath(rst, ctx) && rst[0]) {
        // A first import writes its mark only when it went through: one that failed is made again by
        // the next set-up.
        KvGoOnAfterFailure(CfgImportInstalledPresets(rst, CfgGetRsdSection(ctx), 0x102, ctx, 0, nullptr),
                           kImportedAgain);
        KvGoOnAfterFailure(InstImportInstalledQualities(rst, CfgGetRsdSection(ctx), 0x102, ctx), kImportedAgain);
      }
      result = 1;
    } else {
      const char kMarks[] = "the marks that the batch install is done: without them the next set-up runs the "
                            "same instructions again, to the same values";
      // Marks the batch file itself, once it can be written; the next call marks the context's own
      // INI and the printer data.
      if (InstClearReadOnly(ini)) KvGoOnAfterFailure(InstMarkBatchInstallDone(ini, section, 1), kMarks);
      KvGoOnAfterFailure(InstRecordBatchInstallDone(CfgGetIniPath(ctx), section, 1, 1, ctx), kMarks);
      result = 0;
    }
  }
  // Runs after the import, so the values set here are the last ones written. It also runs when the
  // section counted as empty, which is how the spool folder keys, not part of that test, are still
  // carried out.
  int changed = 0;
  KvGoOnAfterFailure(InstApplyBatchUserCode(ini, section, &changed, ctx), kKeptForNext);
  InstApplyBatchUserIds(ini, section, ctx);
  if (INST_WORK* work = InstWork(ctx)) {
    // Read after the user code step, which has just set the print log. The flag is also 1 for a
    // code that was cleared, because `changed` is 1 then even though the print log is off.
    work->batchCodeFlag = (StgGetValue(ctx, sid::rdmPrintLog, nullptr) & 0xFF) || changed ? 1 : 0;
  }
  WCHAR model[kPathChars] = {};
  if (InstGetModelIniPathForPrinter(ctx->printer, model, nullptr))
    KvGoOnAfterFailure(InstApplySpoolDirectory(model, section, ctx), kKeptForNext);
  // The batch file comes after the model INI, so its folder replaces the model's when both name
  // one for the same scope.
  KvGoOnAfterFailure(InstApplySpoolDirectory(ini, section, ctx), kKeptForNext);
  return result;
}
