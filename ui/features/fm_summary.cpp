// The settings summary text: one line a summary item whose conditions hold, a label from the model's
// resource library followed by the display text of a setting.
#include "features/fm_summary.h"

#include <memory>
#include <new>

#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "features/fm_modules.h"
#include "features/fm_options.h"
#include "kvplat/controls.h"
#include "kvplat/text.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_subdialog.h"
#include "sheets/dlg_values.h"

namespace {

constexpr int kCap = FM_SUMMARY_CAPACITY;
// Fewer free characters than this after a line ends the summary with the cut-off mark.
constexpr int kMargin = 256;
constexpr WCHAR kCutOff[] = u"\u30FB\u30FB\u30FB\u30FB\u30FBetc";
constexpr WCHAR kLineBreak[] = u"\r\n";
constexpr WORD kInstalledOptionsLabel = 13442;

// The new text under construction; every append stays within the capacity.
struct Builder {
  WCHAR* text;
  int len = 0;
  int Free() const { return kCap - len; }
  void Append(const WCHAR* s) {
    while (s && *s && len < kCap - 1) text[len++] = *s++;
    text[len] = 0;
  }
  // The cut-off rule after a line: true when the summary ends here.
  bool CutOff() {
    if (Free() >= kMargin) return false;
    Append(kCutOff);
    return true;
  }
};

uint64_t Raw(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

DWORD OptionByKey(SETTING_CONTEXT* ctx, WORD key) {
  const ITEM_DESC* row = StgFindItemByKey(ctx, key);
  return row ? StgGetOptionValue(ctx, (WORD)row->id, nullptr) : 0;
}

bool NotExcluded(SETTING_CONTEXT* ctx, WORD id) {
  IMG_REF node = ImgFindActiveNode(ctx, id);
  return !node || RuleIsOptionExcluded(ctx, node, 0) == 0;
}

constexpr WORD kPrintAreaLabel = 13441, kRotationLabel = 13414, kPaperRotationLabel = 13415;
// The line of the margin switch: named for the header and footer with it only where the printer offers
// them (the margins dialog, which sets them); else for the binding margin the switch then stands for.
constexpr WORD kMarginLabel = 258, kBindingMarginLabel = 259, kMarginDialog = 1024;
constexpr WORD kFoldingLabel = 13653;

// Label groups whose condition depends on how often the label appeared so far.
constexpr WORD kCountedLabels[] = {1021, 1030, 1031, 1032, 1033, 1043, 1044, 1201};
constexpr int kCountedGroups = sizeof(kCountedLabels) / sizeof(kCountedLabels[0]);

int CountedGroup(WORD label) {
  for (int i = 0; i < kCountedGroups; ++i)
    if (kCountedLabels[i] == label) return i;
  return -1;
}

bool Watermark(SETTING_CONTEXT* ctx, uint64_t kind) {
  return Raw(ctx, sid::rdmFuncSelectWaterMark) == 1 && Raw(ctx, sid::rdmWmKind) == kind;
}
bool Margin(SETTING_CONTEXT* ctx) { return Raw(ctx, sid::rdmFuncSelectMargin) == 1; }
bool ShiftIs(SETTING_CONTEXT* ctx, uint64_t a, uint64_t b) {
  uint64_t dir = Raw(ctx, sid::rdmShiftDir);
  return Margin(ctx) && (dir == a || dir == b);
}

// Whether an item of that label is shown, at that occurrence of the label in the list (from 1).
bool Shown(SETTING_CONTEXT* ctx, WORD label, int occurrence) {
  const uint64_t method = Raw(ctx, sid::rdmPrnMethod);
  switch (label) {
    case 1006:
    case 1007: return Raw(ctx, sid::rdmScaleType) == 3;
    case 1008: return Raw(ctx, sid::rdmScaleType) == 1;
    case 1020: return Raw(ctx, sid::rdmFuncSelectNup) == 1;
    case 1037: case 1038: case 1039: case 1040: case 1041: case 1042: case 1045: case 1046: case 13077:
      return Margin(ctx);
    case 13379: case 13380: case 13381: return Raw(ctx, sid::dmPaperSize) == 256;
    case 13383: case 13384: case 13385: return Raw(ctx, sid::rdmOutPaperSize) == 448;
    case 13387: return method == 1;
    case 13386: return method == 2;
    case 13391: case 13392: return method == 3;
    case 13400: return method == 5;
    case 13388: case 13393: return method == 8;
    case 13389: case 13394: case 13401: return method == 9;
    case 13390: case 13395: case 13402: return method == 10;
    case 1022: case 1023: case 1024: case 1025: case 1026: case 1027: case 1028: case 1029: case 13075:
      return Watermark(ctx, 1);
    case 1034: case 13076: return Watermark(ctx, 2);
    case 1035: case 1036: return Watermark(ctx, 3);
    case 13654: case 13655: case 13656:
      return Raw(ctx, sid::rdmFunc2SelectFolding) == 1 && Raw(ctx, sid::rdmFoldingType) == (uint64_t)(label - 13649);
    case 1021: case 1030: case 1031: case 1032:
      return occurrence > 2 || Watermark(ctx, (uint64_t)occurrence);
    case 1033: return occurrence > 3 || Watermark(ctx, (uint64_t)occurrence);
    case 1043:
    case 1044: {
      static constexpr WORD kParts[] = {sid::rdmHFFuncSelectDate, sid::rdmHFFuncSelectPage,
                                        sid::rdmHFFuncSelectString};
      if (occurrence > 3) return true;
      return Margin(ctx) && Raw(ctx, kParts[occurrence - 1]) == 1;
    }
    case 1201: return occurrence > 2 || Raw(ctx, sid::rdmFuncSelectNup) == 1;
    case 1047: return ShiftIs(ctx, 1, 3);
    case 1048: return ShiftIs(ctx, 2, 4);
    case 1049: return ShiftIs(ctx, 1, 2);
    case 1050: return ShiftIs(ctx, 3, 4);
    case 1057: return Raw(ctx, sid::rdmOSKind) == 1;
    case 13455: {
      uint64_t os = Raw(ctx, sid::rdmOSKind);
      return (os == 2 || os == 3) && NotExcluded(ctx, sid::rdmPreviewPrint);
    }
    case 13420:
      return CfgIsCompanionInstalled(CFG_COMPANION_JOB_BINDER, ctx) == 1 && NotExcluded(ctx, sid::rdmActionMarge);
    case 13421: return NotExcluded(ctx, sid::rdmActionProof);
    case 13422: return NotExcluded(ctx, sid::rdmActionSecurity);
    case 13424: return NotExcluded(ctx, sid::rdmActionOverlay);
    case 13425: return NotExcluded(ctx, sid::rdmActionPause);
    case 13426: return NotExcluded(ctx, sid::rdmActionSave);
    case 13427: return NotExcluded(ctx, sid::rdmActionPrintAndSave);
    // The print area and the output rotation only where the printer offers them: elsewhere their stored
    // numbers mean nothing.
    case kPrintAreaLabel: return NotExcluded(ctx, sid::rdmExtPrintArea);
    case kRotationLabel: return NotExcluded(ctx, sid::rdmRotationMode);
    case kPaperRotationLabel: return NotExcluded(ctx, sid::rdmExtOutputPaperRotation);
    // The folding only where the printer offers it: without a folding unit its switch is not shown.
    case kFoldingLabel: return NotExcluded(ctx, sid::rdmFunc2SelectFolding);
    default: return true;
  }
}

// The version texts keep an empty line in the summary when the device reported nothing.
bool EmptyVersionText(SETTING_CONTEXT* ctx, const SUMMARY_ITEM& item) {
  if (item.label < 13333 || item.label > 13335 || !item.valueKey) return false;
  const ITEM_DESC* row = StgFindItemByKey(ctx, item.valueKey);
  const BYTE* value = row ? StgGetValuePtr(ctx, row) : nullptr;
  return !value || value[0] == 0;
}

void AppendLabel(SETTING_CONTEXT* ctx, Builder& b, WORD label) {
  CfgLoadString(ctx, label, b.text + b.len, b.Free(), 1);
  b.len += (int)kvp::WLen(b.text + b.len);
}

void AppendValue(SETTING_CONTEXT* ctx, Builder& b, WORD key) {
  DlgFormatValueText(ctx, key, b.text + b.len, b.Free());
  b.len += (int)kvp::WLen(b.text + b.len);
}

// The installed-options block: its label on a line of its own, then one line an option switched on.
// Bounded like every other line, and followed by the cut-off rule: true when the summary ends.
bool AppendInstalledOptions(SETTING_CONTEXT* ctx, Builder& b) {
  AppendLabel(ctx, b, kInstalledOptionsLabel);
  b.Append(kLineBreak);
  for (const INSTALLABLE_OPTION_ROW* row = FmInstallableOptions(); row->name; ++row) {
    if (b.Free() < kMargin) break;
    if (!FmIsOptionInstalled(ctx, row)) continue;
    AppendLabel(ctx, b, row->name);
    b.Append(kLineBreak);
  }
  return b.CutOff();
}

void AppendItem(SETTING_CONTEXT* ctx, Builder& b, const SUMMARY_ITEM& item) {
  WORD label = item.label;
  if (label == kMarginLabel && !DlgIsOffered(ctx, StgFindDialog(ctx, kMarginDialog), 0)) label = kBindingMarginLabel;
  AppendLabel(ctx, b, label);
  DWORD switchValue = item.switchKey ? OptionByKey(ctx, item.switchKey) : 1;
  if (switchValue == 1 && item.valueKey)
    AppendValue(ctx, b, item.valueKey);
  else if (item.switchKey)
    AppendValue(ctx, b, item.switchKey);
}

void Build(SETTING_CONTEXT* ctx, const SUMMARY_LIST& list, Builder& b) {
  int counters[kCountedGroups] = {};
  for (int i = 0; i < list.count; ++i) {
    const SUMMARY_ITEM& item = list.items[i];
    int group = CountedGroup(item.label);
    int occurrence = group >= 0 ? ++counters[group] : 1;
    if (item.label == kInstalledOptionsLabel) {
      if (AppendInstalledOptions(ctx, b)) return;
      continue;
    }
    if (EmptyVersionText(ctx, item)) {
      b.Append(kLineBreak);
      if (b.CutOff()) return;
      continue;
    }
    if (!Shown(ctx, item.label, occurrence)) continue;
    AppendItem(ctx, b, item);
    if (i == list.count - 1) return;
    b.Append(kLineBreak);
    if (b.CutOff()) return;
  }
}

// A backslash followed by n becomes a carriage return and a line feed (same length).
void ToLineBreaks(WCHAR* text) {
  for (; text[0]; ++text)
    if (text[0] == u'\\' && text[1] == u'n') text[0] = u'\r', text[1] = u'\n', ++text;
}

}  // namespace

void FmBuildSummaryText(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  FmBuildSummaryTextAfter(ctx, page, control, nullptr);
}

void FmBuildSummaryTextAfter(SETTING_CONTEXT* ctx, DIALOG_DESC* /*page*/, CONTROL_DESC* control, const WCHAR* head) {
  if (!ctx || !control || !control->window) return;
  const auto* list = reinterpret_cast<const SUMMARY_LIST*>(CtlGetExtraData(control, STG_EXTRA_TAG4));
  if (!list || !list->items || list->count <= 0) return;
  std::unique_ptr<WCHAR[]> fresh(new (std::nothrow) WCHAR[kCap]);
  std::unique_ptr<WCHAR[]> current(new (std::nothrow) WCHAR[kCap]);
  if (!fresh || !current) return;
  fresh[0] = 0;
  current[0] = 0;
  Builder b{fresh.get()};
  b.Append(head);
  Build(ctx, *list, b);

  HWND window = static_cast<HWND>(control->window);
  GetWindowTextW(window, current.get(), kCap);
  if (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) ToLineBreaks(fresh.get());
  if (kvp::WView(fresh.get()) != kvp::WView(current.get())) SetWindowTextW(window, fresh.get());
}

int FmSummaryPaintHook(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                       UINT_PTR /*wParam*/) {
  if (control && control->controlId == 2248 && message == WM_PAINT) FmBuildSummaryText(ctx, page, control);
  return 0;
}

KV_FM_MESSAGE(FmSummaryMessage) {
  (void)lParam;
  (void)privateData;
  if (!page || page->id != 1020) return 0;
  return FmSummaryPaintHook(ctx, page, control, message, wParam);
}
