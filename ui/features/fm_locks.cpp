// Administrator locks: the limitation dialog and the lock status page, the locks carried into the
// stored presets, quality entries and stamps, and the lock keys taken out of exported bundles.
#include "features/fm_locks.h"

#include <string>
#include <vector>

#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "config/stored_list.h"
#include "driverdata/img_caps.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "features/fm_modules.h"
#include "features/fm_summary.h"
#include "inst_bundles.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_messages.h"
#include "sheets/dlg_values.h"
#include "ui_access.h"
#include "ui_intake.h"

namespace {

constexpr WORD kLimitationDialog = 4031;
constexpr WORD kLockStatusPage = 4032;
constexpr WORD kMsgConfirmLocks = 12034;
constexpr DWORD kStampClass = 32;
constexpr int kPathChars = 261;
constexpr WORD kLayoutPage = 1003, kNupKindControl = 2083;
constexpr size_t kNupTextChars = 1025;

HWND PageWindow(const DIALOG_DESC* page) { return page ? static_cast<HWND>(page->window) : nullptr; }

bool IsPageCommand(const CONTROL_DESC* control, UINT message, UINT_PTR wParam, WORD id) {
  return !control && message == WM_COMMAND && LOWORD(wParam) == id;
}

// The name a locked value is shown under: the label of the check box that locks its setting, and the
// library's separator after a name (": ").
constexpr WORD kLabelBase = 30000, kStrSeparator = 854;
constexpr struct {
  WORD value, check;
} kLockedNames[] = {{3142, 3467}, {3144, 3468}, {3146, 3469}, {3150, 3471}, {3152, 3472}, {3154, 3473}};

std::u16string LockedName(SETTING_CONTEXT* ctx, int controlId) {
  for (const auto& n : kLockedNames) {
    if (n.value != controlId) continue;
    WCHAR name[128] = {}, separator[16] = {};
    CfgLoadString(ctx, WORD(kLabelBase + n.check), name, 128, 1);
    CfgLoadString(ctx, kStrSeparator, separator, 16, 1);
    return name[0] ? std::u16string(kvp::WView(name)) + std::u16string(kvp::WView(separator)) : std::u16string();
  }
  return {};
}

// The static text of a locked value: the setting's name and the string of the option its raw value
// stands for.
void ShowLockedValue(SETTING_CONTEXT* ctx, DIALOG_DESC* page, int controlId, WORD lockId, WORD settingId) {
  HWND w = PageWindow(page);
  if (!w) return;
  ITEM_DESC* row = nullptr;
  StgGetValue(ctx, settingId, &row);
  if (!row) return;
  DWORD option = StgMapToOption(ctx, row, (DWORD)StgGetValue(ctx, lockId, nullptr));
  WCHAR text[256] = {};
  CfgLoadString(ctx, option, text, 256, 1);
  SetDlgItemTextW(w, controlId, (LockedName(ctx, controlId) + std::u16string(kvp::WView(text))).c_str());
}

// The static text of a lock that keeps a setting as it stands: the setting's name and its value as the
// summaries show it.
void ShowCurrentValue(SETTING_CONTEXT* ctx, DIALOG_DESC* page, int controlId, WORD settingId) {
  HWND w = PageWindow(page);
  const ITEM_DESC* row = StgFindItem(ctx, settingId);
  if (!w || !row) return;
  WCHAR text[256] = {};
  DlgFormatValueText(ctx, WORD(row->key), text, 256);
  SetDlgItemTextW(w, controlId, (LockedName(ctx, controlId) + std::u16string(kvp::WView(text))).c_str());
}

// With n-up off, the switch's text, as the summary shows it ("Off"): that is what the lock keeps. With
// every n-up kind locked, the kinds the layout page offers, one a line; else the locked kind.
void ShowNupLockText(SETTING_CONTEXT* ctx, DIALOG_DESC* page) {
  if (StgGetValue(ctx, sid::rdmFuncSelectNup, nullptr) != 1) {
    ShowCurrentValue(ctx, page, 3150, sid::rdmFuncSelectNup);
    return;
  }
  if (StgGetValue(ctx, sid::rdmLock000InfoBitNupKindAll, nullptr) == 0) {
    ShowLockedValue(ctx, page, 3150, sid::wdmLock003Info, sid::rdmNUPPOSTKind);
    return;
  }
  HWND w = PageWindow(page);
  const DIALOG_DESC* layout = StgFindDialog(ctx, kLayoutPage);
  CONTROL_DESC* kinds = layout ? StgFindControlById(ctx, layout, kNupKindControl) : nullptr;
  void* node = kinds ? kinds->ruleNode : nullptr;
  IMG_REF nodeRef = IMG_REF(reinterpret_cast<uintptr_t>(node));
  const void* first = node ? reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(nodeRef))) : nullptr;
  if (!w || !first) return;
  std::u16string text = LockedName(ctx, 3150);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  for (const void* o = first; o; o = StgNextListOption(node, o)) {
    const void* items = nullptr;
    WORD v = CtlOptionValue(node, o, &items);
    if (!v) break;
    if (items && RuleIsOptionExcluded(ctx, nodeRef, v)) continue;
    WCHAR name[256] = {};
    CfgLoadString(ctx, v, name, 256, 1);
    if (!text.empty()) text += u"\r\n";
    text += name;
  }
  if (text.size() >= kNupTextChars) text.resize(kNupTextChars - 1);
  SetDlgItemTextW(w, 3150, text.c_str());
}

// The locks the lock status lists first, in the order of the limitation dialog: its check box (whose
// label names the lock), whether the lock is on, and the setting whose value it keeps (none: the label
// alone says it).
struct LockLine {
  WORD box;
  int (*locked)(SETTING_CONTEXT*);
  WORD setting;
};
constexpr LockLine kLockLines[] = {
    {3467, StgIsTrayLocked, sid::dmDefaultSource},     {3468, StgIsPrintTypeLocked, sid::rdmPrnMethod},
    {3469, StgIsMediaLocked, sid::rdmMediaType},       {3147, StgIsResolutionLocked, sid::rdmLockDstResolutionBoth},
    {3471, StgIsNupKindLocked, sid::rdmFuncSelectNup}, {3151, StgIsNupKindAllLocked, 0},
    {3472, StgIsDuplexLocked, sid::rdmFuncSelectDuplex}, {3473, StgIsColorLocked, sid::dmColor},
    {3474, StgIsDefaultLocked, 0},
};
constexpr WORD kStrLockedHead = 13970, kStrNothingLocked = 13971;

// What the lock status shows before the settings: the locked settings, one a line, each with the value it
// keeps as the summaries show it; or that nothing is locked.
std::u16string LockStatusHead(SETTING_CONTEXT* ctx) {
  auto load = [&](WORD id) {
    WCHAR text[256] = {};
    CfgLoadString(ctx, id, text, 256, 1);
    return std::u16string(kvp::WView(text));
  };
  std::u16string lines;
  for (const LockLine& l : kLockLines) {
    if (!l.locked(ctx)) continue;
    lines += u"  " + load(WORD(kLabelBase + l.box));
    const ITEM_DESC* row = l.setting ? StgFindItem(ctx, l.setting) : nullptr;
    if (row && row->key) {
      WCHAR value[256] = {};
      DlgFormatValueText(ctx, WORD(row->key), value, 256);
      lines += load(kStrSeparator) + std::u16string(kvp::WView(value));
    }
    lines += u"\r\n";
  }
  if (lines.empty()) return load(kStrNothingLocked) + u"\r\n\r\n";
  return load(kStrLockedHead) + u"\r\n" + lines + u"\r\n";
}

void LoadPresetNameComment(SETTING_CONTEXT* ctx) {
  char* name = FmPresetNameBuffer(ctx);
  char* comment = FmPresetCommentBuffer(ctx);
  int n = (int)StgGetOptionValue(ctx, sid::rdmPresetNo, nullptr) - 119;
  if (name) name[0] = 0;
  if (comment) comment[0] = 0;
  if (n < 0 || n > 15) return;
  WCHAR key[CFG_LIST_NAME_CHARS], text[1025];
  const WCHAR* section = ctx->work->printerName;
  auto read = [&](int part, char* dest, int bytes) {
    if (!dest) return;
    CfgFormatPresetKey(key, n, part);
    CfgIniGetString(section, key, u"", text, 1025, CfgGetIniPath(ctx));
    WideCharToMultiByte(CP_ACP, 0, text, -1, dest, bytes - 1, nullptr, nullptr);
    dest[bytes - 1] = 0;
  };
  read(1, name, 37);
  read(2, comment, 513);
}

// Whether the user may store locks with the printer: its administrator (asked of the system now, whatever
// the context was made for), on a sheet that may change it.
bool MayLock(SETTING_CONTEXT* ctx) { return StgIsAdministrator() && !StgGetNoPermission(ctx); }

// The limitation dialog's lock controls: what locks a setting, and the button that takes the defaults.
bool IsLockControl(WORD id) { return id == 3147 || id == 3151 || id == 3158 || (id >= 3467 && id <= 3474); }

// The lock controls stay greyed for a user who may not store locks: nothing is offered that could not
// be kept.
int LimitationControlState(SETTING_CONTEXT* ctx, MODULE_CONTROL_STATE_ARG* a) {
  if (!a || !a->control || !a->dialog || a->dialog->id != kLimitationDialog || !IsLockControl(a->control->controlId))
    return 0;
  if (MayLock(ctx)) return 0;
  a->control->state = WORD((a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | STG_CONTROL_STATE_DISABLED);
  a->handled = 1;
  return 1;
}

int LimitationDialog(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
                     LONG_PTR lParam) {
  HWND w = PageWindow(page);
  if (!control) {
    if (message == WM_INITDIALOG) {
      // The locked-resolution box shows what the lock keeps: while no resolution is locked, the one
      // printed now.
      if (!StgIsResolutionLocked(ctx))
        if (DWORD code = ImgResolutionCodeByDpi(DWORD(StgGetValue(ctx, sid::rdmDstResolutionW, nullptr)),
                                                DWORD(StgGetValue(ctx, sid::rdmDstResolutionH, nullptr))))
          StgSetValue(ctx, sid::rdmLockDstResolutionBoth, code);
      ShowLockedValue(ctx, page, 3142, sid::wdmLock001Info, sid::dmDefaultSource);
      ShowLockedValue(ctx, page, 3146, sid::wdmLock002Info, sid::rdmMediaType);
      ShowNupLockText(ctx, page);
      ShowLockedValue(ctx, page, 3144, sid::wdmLock006Info, sid::rdmPrnMethod);
      ShowLockedValue(ctx, page, 3154, sid::wdmLock008Info, sid::dmColor);
      // The duplex lock keeps the switch as it stands (its type with it).
      ShowCurrentValue(ctx, page, 3152, sid::rdmFuncSelectDuplex);
      LoadPresetNameComment(ctx);
      return 0;
    }
    if (IsPageCommand(control, message, wParam, IDOK)) {
      // Nothing could be changed: no question whose answer would store nothing.
      if (!MayLock(ctx)) return 0;
      if (DlgShowMessageBox(ctx, w, kMsgConfirmLocks, MB_ICONWARNING, MB_OKCANCEL) == IDCANCEL) return 1;
      // The resolution the lock keeps is recorded for a lock that is on: with the lock off the box only shows
      // the resolution printed now, and the OK records nothing of it.
      if (StgIsResolutionLocked(ctx))
        StgSetValue(ctx, sid::wdmLock007Info, StgGetValue(ctx, sid::rdmLockDstResolutionBoth, nullptr));
      ctx->work->sheet.locksChanged = 1;
      return 0;
    }
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  switch (control->controlId) {
    case 3147: {
      UINT checked = w ? IsDlgButtonChecked(w, 3147) : 0;
      CtlRunCommand(ctx, page, control, wParam, lParam);
      StgSetValue(ctx, sid::rdmLock000InfoBitResolution, checked == BST_CHECKED ? 1 : 0);
      return 1;
    }
    case 3151: {
      UINT checked = w ? IsDlgButtonChecked(w, 3151) : 0;
      DWORD value = CtlGetValue(ctx, control);
      if (!((checked == BST_CHECKED && value == 0) || (checked == BST_UNCHECKED && value == 1))) return 0;
      DWORD old = (DWORD)StgGetValue(ctx, sid::rdmLock000InfoBitNupKindAll, nullptr);
      CtlRunCommand(ctx, page, control, wParam, lParam);
      StgSetValue(ctx, sid::rdmLock000InfoBitNupKindAll, old ? 0 : 1);
      ShowNupLockText(ctx, page);
      PgLayoutPage(ctx, page, 0);
      return 1;
    }
    case 3158:
      CtlRunCommand(ctx, page, control, wParam, lParam);
      ShowNupLockText(ctx, page);
      PgLayoutPage(ctx, page, 0);
      return 1;
    default:
      return 0;
  }
}

int ReloadPrinterDefaults(SETTING_CONTEXT* ctx) {
  uint64_t biDirect = StgGetValue(ctx, sid::rdmBiDirect, nullptr);
  uint64_t bidiFunc = StgGetValue(ctx, sid::rdmBidiFunc, nullptr);
  CfgAdoptPrinterDefaultDevmode(ctx);
  StgSetValue(ctx, sid::rdmBiDirect, biDirect);
  StgSetValue(ctx, sid::rdmBidiFunc, bidiFunc);
  CfgLoadDeviceSettings(ctx->printer, 1, ctx);
  StgSetPropertyTypeTo1(ctx);
  return UiMergeCallerDevmode(ctx, nullptr, 0x408000C);
}

}  // namespace

int FmLockOffersNoChoice(SETTING_CONTEXT* ctx, const DIALOG_DESC* page, const CONTROL_DESC* control) {
  // Each lock tick and the presets page's control of the setting it locks.
  struct LockedControl {
    WORD tick, control;
  };
  static constexpr LockedControl kLocked[] = {{3467, 2007}, {3468, 2032}, {3469, 2070}, {3473, 3324}};
  if (!ctx || !page || !control || page->id != kLimitationDialog) return -1;
  // The line that shows a lock's value goes with its tick: a tick not offered leaves no value standing for
  // a lock nobody can set. A tick that is offered leaves its line to the rest of the layout.
  WORD tick = control->controlId;
  bool valueLine = false;
  for (const auto& n : kLockedNames)
    if (n.value == tick) {
      tick = n.check;
      valueLine = true;
    }
  for (const LockedControl& l : kLocked) {
    if (l.tick != tick) continue;
    const DIALOG_DESC* presets = StgFindDialog(ctx, 1001);
    const CONTROL_DESC* c = presets ? StgFindControlById(ctx, presets, l.control) : nullptr;
    void* node = c ? c->ruleNode : nullptr;
    if (!node) return valueLine ? -1 : 0;
    const IMG_REF ref = IMG_REF(reinterpret_cast<uintptr_t>(node));
    int choices = 0;
    for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(ref))); o && choices < 2;
         o = StgNextListOption(node, o)) {
      const void* items = nullptr;
      const WORD v = CtlOptionValue(node, o, &items);
      if (!v) break;
      if (!RuleIsOptionExcluded(ctx, ref, v)) ++choices;
    }
    return choices < 2 ? 1 : valueLine ? -1 : 0;
  }
  return -1;
}

void FmSyncLockPrnMethod(SETTING_CONTEXT* ctx) {
  DWORD v = (DWORD)StgGetValue(ctx, sid::rdmPrnMethod, nullptr) & 0xFF;
  if (v == 2 || v == 5 || v == 7) return;
  StgSetValue(ctx, sid::rdmLockPrnMethod, v);
}

int FmSaveStampLockSections(SETTING_CONTEXT* ctx) { return CfgStoreStampLocks(ctx, true); }

int FmDeleteStampLockSections(SETTING_CONTEXT* ctx) { return CfgStoreStampLocks(ctx, false); }

int FmLoadStampLockSection(SETTING_CONTEXT* ctx, int n) {
  const std::u16string section = CfgStoredListSection(ctx, CFG_LIST_STAMP_LOCKS, n);
  if (!section.empty())
    KvGoOnAfterFailure(CfgTransferIniSection(ctx, section.c_str(), kStampClass | 1),
                       "a read: a lock section that cannot be read leaves the lock settings as they were, and the "
                       "stamp is chosen all the same");
  StgSetOptionValue(ctx, sid::rdmWmID, (DWORD)n);
  CfgMarkStampChoice(ctx);
  return 1;
}

bool FmRemoveLockKey(SETTING_CONTEXT* ctx, const WCHAR* file, const WCHAR* section, WORD id) {
  const WCHAR* name = StgGetItemName(ctx, id);
  if (!name) return true;
  std::u16string key = std::u16string(kvp::WView(name)) + u"Lock";
  if (key.size() >= 260) return true;
  return CfgIniWriteString(section, key.c_str(), nullptr, file) != FALSE;
}

bool FmBundleEntryPath(const WCHAR* path, int n, const WCHAR* extension, bool nextCode, WCHAR* out, size_t chars) {
  if (!path || n < 0 || n > 35 || !extension || kvp::WLen(extension) != 3) return false;
  std::u16string p(kvp::WView(path));
  size_t L = p.size();
  if (L < 11 || L >= (size_t)kPathChars || p[L - 4] != u'.') return false;
  for (size_t i = L - 11; i < L - 5; ++i) {
    WCHAR c = p[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) return false;
  }
  if (nextCode) {
    WCHAR code[7] = {};
    p.copy(code, 6, L - 11);
    InstNextBundleCode(code);
    p.replace(L - 11, 6, code, 6);
  }
  p[L - 5] = n < 10 ? WCHAR(u'0' + n) : WCHAR(u'A' + (n - 10));
  p.replace(L - 3, 3, extension);
  if (p.size() >= chars) return false;
  kvp::WCopy(out, chars, p.c_str());
  return true;
}

int FmRemovePresetLockKeys(SETTING_CONTEXT* ctx, const WCHAR* path) {
  WCHAR file[kPathChars];
  if (!FmBundleEntryPath(path, 0, u"rsd", false, file, kPathChars)) return 0;
  const WCHAR* section = CfgGetRsdSection(ctx);
  int count = CfgGetPresetCount(ctx);
  // Every key is tried; the first failure's cause stays the last error.
  DWORD error = ERROR_SUCCESS;
  auto remove = [&](WORD id) {
    if (!FmRemoveLockKey(ctx, file, section, id) && error == ERROR_SUCCESS)
      error = KvStoreFailureCause();
  };
  for (int n = 0; n < count && n < 36; ++n) {
    FmBundleEntryPath(path, n, u"rsd", false, file, kPathChars);
    if (StgIsTrayLocked(ctx)) remove(sid::dmDefaultSource);
    if (StgIsMediaLocked(ctx)) remove(sid::rdmMediaType);
    if (StgIsNupKindLocked(ctx)) {
      for (WORD id : {sid::rdmFuncSelectNup, sid::rdmNUPPOSTKind, sid::rdmNUPType}) remove(id);
    }
    if (StgIsDuplexLocked(ctx)) {
      for (WORD id : {sid::rdmFuncSelectDuplex, sid::rdmDuplexType}) remove(id);
    }
    if (StgIsPrintTypeLocked(ctx)) remove(sid::rdmPrnMethod);
    if (StgIsColorLocked(ctx)) remove(sid::dmColor);
  }
  if (error == ERROR_SUCCESS) return 1;
  SetLastError(error);
  return 0;
}

int FmRemoveQualityLockKeys(SETTING_CONTEXT* ctx, const WCHAR* path) {
  WCHAR file[kPathChars];
  if (!FmBundleEntryPath(path, 0, u"rsq", true, file, kPathChars)) return 0;
  const WCHAR* section = CfgGetRsdSection(ctx);
  int count = CfgGetQualityCount(ctx);
  if (!StgIsResolutionLocked(ctx)) return 1;
  DWORD error = ERROR_SUCCESS;
  for (int n = 0; n < count && n < 36; ++n) {
    FmBundleEntryPath(path, n, u"rsq", true, file, kPathChars);
    for (WORD id : {sid::rdmDstResolutionBoth, sid::rdmDstResolutionW, sid::rdmDstResolutionH})
      if (!FmRemoveLockKey(ctx, file, section, id) && error == ERROR_SUCCESS)
        error = KvStoreFailureCause();
  }
  if (error == ERROR_SUCCESS) return 1;
  SetLastError(error);
  return 0;
}

KV_FM_COMMAND(FmLockCommand) {
  if (command == 312) {
    StgRecordLockedValues(ctx);
    return 1;
  }
  if (command >= 318 && command <= 322) return StgIsDefaultLocked(ctx) ? FmLoadStampLockSection(ctx, command - 318) : 0;
  if (command == 323) {
    ReloadPrinterDefaults(ctx);
    return 1;
  }
  if (command == 326) {
    FmSyncLockPrnMethod(ctx);
    return 1;
  }
  if (command >= 10000 && command <= 11976) return StgIsDefaultLocked(ctx) ? StgReapplyBfSetting(ctx, command) : 0;
  (void)privateData;
  return 0;
}

KV_FM_MESSAGE(FmLockMessage) {
  (void)privateData;
  if (!ctx || !page || !StgIsModelFeatureOn(ctx, 2, 0)) return 0;
  // The page offers a command to each of its controls in turn: only the control it names may answer.
  if (control && message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  if (page->id == kLimitationDialog) return LimitationDialog(ctx, page, control, message, wParam, lParam);
  if (page->id == kLockStatusPage && control && control->controlId == 3164 && message == WM_PAINT)
    FmBuildSummaryTextAfter(ctx, page, control, LockStatusHead(ctx).c_str());
  return 0;
}

KV_FM_NOTIFY(FmLockEvent) {
  switch (code) {
    case 59:
    case 60:
    case STG_EVENT_CLASS_READ: return StgLockModuleEvent(ctx, code, arg, privateData);
    case STG_EVENT_STAMP_LOCKS_SAVE:
    case STG_EVENT_STAMP_LOCKS_DROP: {
      const int stored = code == STG_EVENT_STAMP_LOCKS_SAVE ? FmSaveStampLockSections(ctx) : FmDeleteStampLockSections(ctx);
      if (auto* error = static_cast<uint64_t*>(arg); error && !stored) {
        const DWORD why = GetLastError();
        *error = why ? why : ERROR_WRITE_FAULT;
      }
      return 1;
    }
    case STG_EVENT_BUNDLE_PRESET_LOCKS:
    case STG_EVENT_BUNDLE_QUALITY_LOCKS: {
      auto* a = static_cast<STG_BUNDLE_LOCKS_ARG*>(arg);
      if (!a) return 1;
      SetLastError(ERROR_SUCCESS);
      const int removed = code == STG_EVENT_BUNDLE_PRESET_LOCKS ? FmRemovePresetLockKeys(ctx, a->bundlePath)
                                                                 : FmRemoveQualityLockKeys(ctx, a->bundlePath);
      // A path of no bundle has no entry files: only a key that could not be taken out is an error.
      if (!removed && GetLastError()) a->error = GetLastError();
      return 1;
    }
    case STG_EVENT_CONTROL_STATE: return LimitationControlState(ctx, static_cast<MODULE_CONTROL_STATE_ARG*>(arg));
    default: return 0;
  }
}
