// The interface library's builds of the settings-file operations. They are the common transfer and
// restore with this library's steps hooked in, so the two can never drift apart.
#include "ui_settings_file.h"

#include <cstring>
#include <string>
#include <utility>

#include "config/paths.h"
#include "config/settings_file.h"
#include "settings/library_hooks.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/dialog.h"
#include "kvplat/window.h"
#include "settings/context.h"
#include "settings/units.h"
#include "sheets/dlg_messages.h"
#include "ui_intake.h"
#include "ui_jobctl.h"

namespace {

constexpr DWORD kCallerReports = 0x8000;
constexpr DWORD kQualityFile = 0x10;
constexpr DWORD kRestoreTextFlags = 0x802;  // a write into "ZARNRsdSection"

// Job items after a whole load: the user code comes from job control, the user items go to it.
void RefreshJobItems(SETTING_CONTEXT* ctx) {
  UiJcOpen(ctx);
  UiJcReadItemsIfOn(ctx, UI_JC_MASK_USER_CODE);
  UiJcWriteItemsIfOn(ctx, UI_JC_MASK_USER_ITEMS);
  UiJcClose(ctx);
}

void MergeLoaded(SETTING_CONTEXT* ctx) { UiMergeCallerDevmode(ctx, nullptr, 0x10000008); }

constexpr CFG_READ_STEPS kLoadSteps{false, RefreshJobItems, MergeLoaded};

// A folder where a file is wanted is named as one: the system's words for it are a matter of rights.
bool IsFolder(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A pipe, a device or a socket where a file is wanted is no file that is missing: noted as the readers
// note it, so that the system's words name it by its kind (ERROR_ACCESS_DENIED); ERROR_SUCCESS when the
// path holds a file, a folder or nothing.
DWORD NotAFileAt(const WCHAR* path) {
  std::string host;
  if (!path || kvp::MapPath(kvp::WView(path), host) != ERROR_SUCCESS) return ERROR_SUCCESS;
  return kvp::NotAFileAt(host);
}

}  // namespace

int InstTransferSettingsSection(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  return CfgTransferSettingsFileWith(printer, path, flags, ctx, false);
}

int InstLoadSettingsFile(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  SetLastError(ERROR_SUCCESS);
  const int loaded = CfgReadSettingsFileSteps(printer, path, flags, ctx, &kLoadSteps);
  if (flags & (kCallerReports | kQualityFile)) return loaded;
  // The causes the read's own tests do not tell (another printer's file, locked settings), in words.
  const DWORD result = StgGetLastError(ctx);
  if (result != CFG_FILE_HEADER_MISMATCH && result != CFG_FILE_LOCKED) InstReportSettingsFileLoad(ctx, path, result);
  return loaded;
}

void InstWarnSettingsFileAbsent(SETTING_CONTEXT* ctx, HWND owner, const WCHAR* path) {
  if (const DWORD e = NotAFileAt(path)) {
    DlgShowSystemError(ctx, e, owner);
    return;
  }
  DlgWarnWithText(ctx, owner, IsFolder(path) ? UI_MSG_FILE_IS_FOLDER : UI_MSG_FILE_NOT_THERE, path);
}

void InstWarnSettingsFileSaveFailed(SETTING_CONTEXT* ctx, HWND owner, std::initializer_list<const WCHAR*> paths,
                                    DWORD error) {
  if (error == ERROR_ACCESS_DENIED)
    for (const WCHAR* path : paths)
      if (path && path[0] && IsFolder(path)) {
        DlgWarnWithText(ctx, owner, UI_MSG_SAVE_INTO_FOLDER, path);
        return;
      }
  DlgShowSystemError(ctx, error ? error : DWORD(ERROR_WRITE_FAULT), owner);
}

void InstReportSettingsFileLoad(SETTING_CONTEXT* ctx, const WCHAR* path, DWORD result) {
  switch (result) {
    case CFG_FILE_HEADER_MISMATCH:
      DlgWarnWithText(ctx, nullptr, UI_MSG_FILE_MISMATCH, path);
      break;
    case CFG_FILE_UNREADABLE:
      // A folder is no file that opens: it is told as what lies there.
      if (!CfgFileExists(path)) InstWarnSettingsFileAbsent(ctx, nullptr, path);
      else DlgShowSystemError(ctx, GetLastError() ? GetLastError() : DWORD(ERROR_READ_FAULT), nullptr);
      break;
    case CFG_FILE_CUT:
      DlgWarnWithText(ctx, nullptr, UI_MSG_FILE_CUT, path);
      break;
    case CFG_FILE_DAMAGED:
      DlgWarnWithText(ctx, nullptr, UI_MSG_FILE_DAMAGED, path);
      break;
    case CFG_FILE_VALUE_REFUSED: {
      const std::u16string refused = CfgRefusedSetting(ctx);
      MSG_REQUEST r{};
      r.messageId = UI_MSG_FILE_VALUE_REFUSED;
      r.iconFlags = MB_ICONEXCLAMATION;
      r.buttonFlags = MB_OK;
      r.insertKind = MSG_INSERT_TEXT;
      r.insert = path;
      r.textAfter = refused.c_str();
      DlgComposeMessage(ctx, &r, GetActiveWindow());
      break;
    }
    case CFG_FILE_NOT_STORED:
      // The file's stamp, quality entry or custom size could not be stored: the cause in the system's words.
      DlgShowSystemError(ctx, GetLastError() ? GetLastError() : DWORD(ERROR_WRITE_FAULT), nullptr);
      break;
    case CFG_FILE_LIST_FULL:
      for (auto [list, message] : {std::pair{CFG_FULL_SIZES, UI_MSG_FILE_SIZES_FULL},
                                   std::pair{CFG_FULL_STAMPS, UI_MSG_FILE_STAMPS_FULL},
                                   std::pair{CFG_FULL_QUALITY, UI_MSG_FILE_QUALITY_FULL}})
        if (CfgFullLists(ctx) & list) DlgWarnWithText(ctx, nullptr, message, path);
      break;
    default:  // locked settings are told by their test as it refuses
      break;
  }
}

int InstCheckSettingsFileHeader(const WCHAR* path, const WCHAR* section, DWORD flags, SETTING_CONTEXT* ctx,
                                const CfgSettingsSection* keys, int tolerant, DWORD* migrateFrom) {
  int passed = CfgTestRstHeaderCommon(path, section, flags, ctx, keys, tolerant, migrateFrom);
  if (!passed && !(flags & (kCallerReports | kQualityFile))) DlgWarnWithText(ctx, nullptr, UI_MSG_FILE_MISMATCH, path);
  return passed;
}

int InstCheckLockedSettings(const WCHAR* path, const WCHAR* section, SETTING_CONTEXT* ctx,
                            const CfgSettingsSection* keys) {
  int passed = CfgCheckLockedSettingsCommon(path, section, ctx, keys);
  if (!passed) DlgWarnWithText(ctx, nullptr, UI_MSG_FILE_LOCKED, path);
  return passed;
}

int InstWriteRestoreText(HANDLE printer, const WCHAR*, DWORD flags, SETTING_CONTEXT* ctx) {
  WCHAR path[CFG_MAX_PATH] = {};
  if (!CfgMakeDataFilePath(path, CFG_MAX_PATH, CFG_RESTORE_FILE_NAME, ctx) || !path[0]) return 0;
  return InstTransferSettingsSection(printer, path, flags | kRestoreTextFlags, ctx);
}

int InstSaveRestoreText(HANDLE printer, const WCHAR* path, DWORD flags, SETTING_CONTEXT* ctx) {
  if ((flags & ~0x8002u) || !ctx || !ctx->work) return InstWriteRestoreText(printer, path, flags, ctx);
  // A full save is kept under the driver's name, as a full restore looks for it.
  WCHAR kept[sizeof(CONTEXT_WORK_AREA::printerName) / sizeof(WCHAR)];
  CfgGetPrinterName(ctx);
  std::memcpy(kept, ctx->work->printerName, sizeof(kept));
  const WCHAR* driver = CfgGetDriverName(ctx);
  if (driver && kvp::WLen(driver) < sizeof(kept) / sizeof(WCHAR))
    kvp::WCopy(ctx->work->printerName, sizeof(kept) / sizeof(WCHAR), driver);
  int result = InstWriteRestoreText(printer, path, flags, ctx);
  std::memcpy(ctx->work->printerName, kept, sizeof(kept));
  return result;
}

WCHAR* UiBracketsToCommas(WCHAR* section) {
  if (!section) return nullptr;
  for (WCHAR* p = section; *p; ++p)
    if (*p == u'[' || *p == u']') *p = u',';
  return section;
}
