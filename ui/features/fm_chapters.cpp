// Chapters and special-page trays: the chapter dialog's Add, Delete and Delete-all with the page-text
// parser, the chapter grid, the tray combos with the device's default trays, and the module's events.
// The rows live in the settings model; the module keeps one saved copy of them per undo level, so a
// cancelled dialog gets back the rows of its own opening however deep the dialogs nest.
#include "features/fm_chapters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "config/paths.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/undo.h"
#include "settings/units.h"
#include "sheets/ctl_core.h"
#include "sheets/ctl_lists.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_values.h"

namespace {

constexpr WORD kDialogCover = 1030, kDialogMark = 1031, kDialogBackCover = 1043, kDialogReverseCover = 4014;
constexpr WORD kDialogOverview = 1042, kDialogChapter = 1044;
constexpr WORD kPageField = 2776, kChapterList = 2800, kOverviewList = 2813, kDeleteButton = 2802;
constexpr WORD kChapterCheck = 2726, kChapterTrayCombo = 2771;
// The statics of the special page dialogs that name the tray their setting holds: the document's own paper
// source in the chapter, back cover and reverse cover dialogs, and the cover's tray in the reverse cover
// dialog.
constexpr WORD kSameAsCover = 3433;
constexpr WORD kNamedTrays[] = {3430, 3424, 3432, kSameAsCover};
constexpr WORD kCmdAdd = 300, kCmdDelete = 301, kCmdDeleteAll = 302;
constexpr WORD kMsgBadCharacter = 12049, kMsgBadText = 10073, kMsgTooMany = 10065;
constexpr WORD kMsgConfirmDelete = 10064, kMsgConfirmDeleteAll = 12001, kMsgTrayInUse = 10074;
constexpr WORD kKindTexts[4] = {906, 907, 908, 13535};
constexpr WORD kPrintTexts[3] = {915, 909, 910};
constexpr int kTextChars = 1025;
constexpr int kMaxTraySlots = 8;
constexpr DWORD kAnySource = 7;
constexpr BYTE kKindPages = 0, kKindRanges = 3;
constexpr WCHAR kPlaceholder[] = u"ABCDEFG";
constexpr WCHAR kMarkGap[] = u"   ";
// Column starts of the grid, in 320ths of the item width; the column heads above the list in the chapter
// dialog stand at the same starts.
constexpr int kColumns[4] = {30, 74, 152, 250};

constexpr WORD kTraySlots[kMaxTraySlots] = {
    sid::wdmChapterUseTray1, sid::wdmChapterUseTray2, sid::wdmChapterUseTray3, sid::wdmChapterUseTray4,
    sid::wdmChapterUseTray5, sid::wdmChapterUseTray6, sid::wdmChapterUseTray7, sid::wdmChapterUseTray8};

// The module's private block holds a pointer to this record: the rows saved at each undo level and
// whether the open chapter dialog deleted rows.
struct ChapterState {
  CHAPTER_ROW* saved[STG_UNDO_DEPTH];
  DWORD savedRows[STG_UNDO_DEPTH];
  DWORD deletedInOpening;
};

ChapterState* State(void* privateData, bool create) {
  auto** slot = static_cast<ChapterState**>(privateData);
  if (!slot) return nullptr;
  if (!*slot && create) *slot = static_cast<ChapterState*>(StgAllocZero(sizeof(ChapterState)));
  return *slot;
}

void FreeState(void* privateData) {
  auto** slot = static_cast<ChapterState**>(privateData);
  if (!slot || !*slot) return;
  for (CHAPTER_ROW* rows : (*slot)->saved) StgFree(rows);
  StgFree(*slot);
  *slot = nullptr;
}

uint64_t Val(SETTING_CONTEXT* ctx, WORD id) { return StgGetValue(ctx, id, nullptr); }

HWND WindowOf(const DIALOG_DESC* d) { return d ? static_cast<HWND>(d->window) : nullptr; }
HWND WindowOf(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }

int Box(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, WORD message, UINT type) {
  WCHAR text[kTextChars] = {};
  CfgLoadString(ctx, message, text, kTextChars - 1, 1);
  const WCHAR* caption = CfgGetPrinterName(ctx);
  return MessageBoxW(WindowOf(dialog), text, caption ? caption : u"", type);
}

// A refused page text: the warning, then the focus back on the page field.
int Refuse(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, WORD message) {
  Box(ctx, dialog, message, MB_OK | MB_ICONWARNING);
  if (HWND field = GetDlgItem(WindowOf(dialog), kPageField)) SetFocus(field);
  return -1;
}

void RepaintList(DIALOG_DESC* dialog) {
  if (HWND list = GetDlgItem(WindowOf(dialog), kChapterList)) InvalidateRect(list, nullptr, TRUE);
}

DWORD RowLimit(SETTING_CONTEXT* ctx) {
  DWORD max = (WORD)Val(ctx, sid::wdmChapterMax);
  return max < FM_CHAPTER_PAGE_LIST ? max : FM_CHAPTER_PAGE_LIST;
}

// text := "a" or "a-b" (numbers of at most five digits, so it always fits).
void FormatRange(FM_CHAPTER_RANGE text, DWORD a, DWORD b) {
  char buf[STG_CHAPTER_RANGE_CHARS];
  int n = a == b ? std::snprintf(buf, sizeof buf, "%u", a) : std::snprintf(buf, sizeof buf, "%u-%u", a, b);
  if (n < 0 || n >= STG_CHAPTER_RANGE_CHARS) n = 0;
  for (int i = 0; i < n; ++i) text[i] = WCHAR(buf[i]);
  text[n] = 0;
}

int EntryCount(const DWORD* pages) {
  int n = 0;
  while (n < FM_CHAPTER_PAGE_LIST && pages[n]) ++n;
  return n;
}

// One element of the page text (between commas): [begin, end).
struct Element {
  const WCHAR* begin;
  const WCHAR* end;
  bool HasHyphen() const {
    for (const WCHAR* p = begin; p < end; ++p)
      if (*p == u'-') return true;
    return false;
  }
};

// The decimal number of [p, end) when it is all digits and within 1-30000; 0 otherwise.
DWORD PageNumber(const WCHAR* p, const WCHAR* end) {
  if (p == end) return 0;
  DWORD n = 0;
  for (; p < end; ++p) {
    if (*p < u'0' || *p > u'9') return 0;
    n = n * 10 + DWORD(*p - u'0');
    if (n > FM_CHAPTER_LAST_PAGE) return 0;  // stops long digit runs before they overflow
  }
  return n;
}

// Walks the elements of the text; false when an element is empty other than after a trailing comma.
template <typename F>
bool ForEachElement(const WCHAR* text, F&& f) {
  const WCHAR* p = text;
  for (;;) {
    const WCHAR* q = p;
    while (*q && *q != u',') ++q;
    if (q == p) {
      // Empty: allowed only as the end of a text whose last character is a comma.
      if (*q == 0 && p != text) return true;
      return false;
    }
    if (!f(Element{p, q})) return false;
    if (!*q) return true;
    p = q + 1;
  }
}

enum class Pass { kOk, kMalformed, kTooMany };

// A range's pages into the list: kind 3 one entry with its text, else each page not yet listed.
Pass FmExpandChapterRanges(DWORD a, DWORD b, BYTE kind, DWORD limit, DWORD* pages, FM_CHAPTER_RANGE* ranges) {
  if (a > b) std::swap(a, b);
  int n = EntryCount(pages);
  if (kind == kKindRanges) {
    if (DWORD(n) + 1 > limit) return Pass::kTooMany;
    pages[n] = a;
    FormatRange(ranges[n], a, b);
    return Pass::kOk;
  }
  for (DWORD page = a; page <= b; ++page) {
    if (!FmIsNewPage(pages, page)) continue;
    if (DWORD(n) + 1 > limit) return Pass::kTooMany;
    pages[n] = page;
    ranges[n][0] = 0;
    ++n;
  }
  return Pass::kOk;
}

// The range pass: every element with a hyphen must be "a-b" with both pages in 1-30000.
Pass FmParseChapterRanges(const WCHAR* text, BYTE kind, DWORD limit, DWORD* pages, FM_CHAPTER_RANGE* ranges) {
  Pass result = Pass::kOk;
  bool whole = ForEachElement(text, [&](const Element& e) {
    if (!e.HasHyphen()) return true;
    const WCHAR* hyphen = e.begin;
    while (*hyphen != u'-') ++hyphen;
    DWORD a = PageNumber(e.begin, hyphen), b = PageNumber(hyphen + 1, e.end);
    if (!a || !b) {  // also a second hyphen: the second number is then not all digits
      result = Pass::kMalformed;
      return false;
    }
    result = FmExpandChapterRanges(a, b, kind, limit, pages, ranges);
    return result == Pass::kOk;
  });
  return whole || result != Pass::kOk ? result : Pass::kMalformed;
}

// The single-number pass over the elements without a hyphen.
Pass FmParseChapterPages(const WCHAR* text, DWORD* pages, FM_CHAPTER_RANGE* ranges) {
  bool whole = ForEachElement(text, [&](const Element& e) {
    if (e.HasHyphen()) return true;
    DWORD page = PageNumber(e.begin, e.end);
    if (!page) return false;
    int n = EntryCount(pages);
    if (n < FM_CHAPTER_PAGE_LIST && FmIsNewPage(pages, page)) {
      pages[n] = page;
      FormatRange(ranges[n], page, page);
    }
    return true;
  });
  return whole ? Pass::kOk : Pass::kMalformed;
}

// ---- Commands 300-302.

DIALOG_DESC* OpenChapterDialog(SETTING_CONTEXT* ctx) {
  DIALOG_DESC* d = StgFindDialog(ctx, kDialogChapter);
  return d && d->window ? d : nullptr;
}

void AddPages(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog) {
  // The setting's room (and a little more) is read; the field takes at most 512 characters.
  WCHAR text[kTextChars] = {};
  CtlGetTextById(ctx, kPageField, text);
  text[FM_CHAPTER_PAGE_TEXT - 1] = 0;
  if (FmCheckChapterPageText(ctx, dialog, text)) return;
  // One entry more than the list holds: the merge stops at the zero after the last.
  auto* pages = static_cast<DWORD*>(StgAllocZero((FM_CHAPTER_PAGE_LIST + 1) * sizeof(DWORD)));
  auto* ranges = static_cast<FM_CHAPTER_RANGE*>(StgAllocZero((FM_CHAPTER_PAGE_LIST + 1) * sizeof(FM_CHAPTER_RANGE)));
  if (pages && ranges) {
    int n = FmParseChapterPageText(ctx, dialog, pages, text, ranges);
    if (n > 0) {
      FmSortChapterPages(ctx, pages, n, ranges);
      // The library's merge shows a refusal and selects the new last row when it accepts.
      if (StgEditChapterRows(ctx, dialog, pages, nullptr, ranges) != 0) {
        if (HWND field = GetDlgItem(WindowOf(dialog), kPageField)) SetFocus(field);
      }
      RepaintList(dialog);
    }
  }
  StgFree(ranges);
  StgFree(pages);
}

void NoteDeletion(void* privateData) {
  if (ChapterState* s = State(privateData, true)) s->deletedInOpening = 1;
}

// ---- Dialog handlers.

// The device tray code of the option a control's setting holds; codes without tray settings of their
// own (29 and the high codes) paint as a label without a tray.
int TrayCodeOf(SETTING_CONTEXT* ctx, const CONTROL_DESC* control) {
  constexpr DWORD kNoTray = 29;
  DWORD code = CtlTrayCodeOfOption(CtlGetValue(ctx, control));
  return int(code < kNoTray ? code : kNoTray);
}

int PaintTrayLabel(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message) {
  static const WORD kPaperMedia[] = {2772, 2462, 2458, 2518, 2754, 2847};
  static const WORD kPaper[] = {2782, 2459, 2519, 2760, 2848};
  const WORD id = control->controlId;
  // A plain row: one of this printer's trays, with what it holds.
  if (!control->item) return CtlPaintLabelOfControl(ctx, page, control, message);
  for (WORD w : kPaperMedia)
    if (w == id) return CtlPaintTrayPaperMediaLabel(ctx, page, control, message, TrayCodeOf(ctx, control));
  const bool namedTray = std::find(std::begin(kNamedTrays), std::end(kNamedTrays), id) != std::end(kNamedTrays);
  // A special page dialog's paper of the document names the document's own source in its text too, as its
  // summary line does, not the last source the static's node allows; the same as the cover names the
  // cover's tray.
  if (namedTray && message == WM_PAINT && control->window) {
    WCHAR want[kTextChars] = {}, have[kTextChars] = {};
    CfgLoadString(ctx, WORD(CtlGetValue(ctx, control)), want, kTextChars - 1, 1);
    GetWindowTextW(WindowOf(control), have, kTextChars);
    if (std::char_traits<char16_t>::compare(want, have, kTextChars) != 0) SetWindowTextW(WindowOf(control), want);
  }
  for (WORD w : kPaper)
    if (w == id) return CtlPaintTrayPaperLabel(ctx, page, control, message, TrayCodeOf(ctx, control));
  if (namedTray) return CtlPaintTrayPaperLabel(ctx, page, control, message, TrayCodeOf(ctx, control));
  if (id == 2463) return CtlPaintPlainValueLabel(ctx, page, control, message, TrayCodeOf(ctx, control));
  return 0;
}

// Each option a special page's tray combo lists: those of its rule node that its rule rows leave in, and
// of those that name a tray, only this printer's trays (a family's data may offer trays this model lacks:
// a choice of one would send the pages to a tray that is not there). `f` gets each option.
template <typename F>
void ForEachListedTray(SETTING_CONTEXT* ctx, void* node, F&& f) {
  if (!node) return;
  const IMG_REF ref = IMG_REF(reinterpret_cast<uintptr_t>(node));
  for (const void* o = reinterpret_cast<const void*>(uintptr_t(ImgNodeOptions(ref))); o;
       o = StgNextListOption(node, o)) {
    const void* items = nullptr;
    WORD option = CtlOptionValue(node, o, &items);
    if (!option) break;
    if (items && RuleIsOptionExcluded(ctx, ref, option)) continue;
    if (CtlIsTrayOptionMissing(ctx, option)) continue;
    f(option);
  }
}

// Adds each option the combo lists, its text with the mark `markOf` names (0: none) appended.
template <typename MarkOf>
void FillTrayCombo(SETTING_CONTEXT* ctx, CONTROL_DESC* control, MarkOf&& markOf) {
  HWND combo = WindowOf(control);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  ForEachListedTray(ctx, control->ruleNode, [&](WORD option) {
    WCHAR text[kTextChars] = {};
    CfgLoadString(ctx, option, text, kTextChars - 1, 1);
    DWORD stored = control->item ? StgMapFromOption(ctx, control->item, option) : option;
    if (WORD mark = markOf(option, stored)) {
      size_t n = std::char_traits<char16_t>::length(text);
      if (n + 3 < size_t(kTextChars - 1)) {
        std::memcpy(text + n, kMarkGap, 3 * sizeof(WCHAR));
        CfgLoadString(ctx, mark, text + n + 3, int(kTextChars - 1 - (n + 3)), 1);
      }
    }
    LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(i), LPARAM(option));
  });
}

// The tray combo each special page's dialog is there to choose from.
struct SpecialPageTray {
  WORD dialog, combo;
};
constexpr SpecialPageTray kSpecialPageTrays[] = {
    {kDialogCover, 2440}, {kDialogMark, 2443}, {kDialogBackCover, 2752}, {kDialogChapter, kChapterTrayCombo},
    {kDialogReverseCover, 2846}};

// The rule node of the tray combo of a special page's dialog, as the dialog's preparation gives it, whether
// or not the dialog was prepared yet; null for any other dialog, or when the combo is left out.
void* TrayComboNode(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) {
  if (!dialog) return nullptr;
  WORD comboId = 0;
  for (const SpecialPageTray& t : kSpecialPageTrays)
    if (t.dialog == dialog->id) comboId = t.combo;
  const CONTROL_DESC* combo = nullptr;
  for (int i = 0; i < dialog->controlCount && comboId && !combo; ++i)
    if (dialog->controls[i].controlId == comboId) combo = &dialog->controls[i];
  void* node = combo ? DlgFindKeyNode(ctx, WORD(combo->key)) : nullptr;
  return node && !CtlIsExcluded(ctx, node, comboId) ? node : nullptr;
}

// A special page's stored tray that this printer lacks (the data's default names a tray of the family, or
// the document comes from another printer) is not where its pages come from: they take the first tray its
// tray combo (rule node `node`) lists, which its dialog shows chosen and its OK stores. `control` is bound
// to the page's tray setting, which is set to that tray; a stored tray the combo lists stays.
void TakeListedTray(SETTING_CONTEXT* ctx, void* node, const CONTROL_DESC* control) {
  const DWORD stored = CtlGetValue(ctx, control);
  WORD first = 0;
  bool listed = false;
  ForEachListedTray(ctx, node, [&](WORD option) {
    if (!first) first = option;
    listed = listed || option == stored;
  });
  if (!listed && first) CtlSetValue(ctx, control, first);
}

// Tray combo 2771: the chapter default trays the device reported and the chapter separators' trays.
void FillChapterTrayCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  const DWORD trayMax = (DWORD)StgGetOptionValue(ctx, sid::wdmChapterTrayMax, nullptr);
  const DWORD bidi = (DWORD)Val(ctx, sid::rdmBidiFunc);
  struct Mark {
    DWORD defaultTray;
    DWORD deviceBit;
    DWORD separators;
    WORD text;
  } marks[3] = {
      {trayMax >= 1 ? (DWORD)Val(ctx, sid::rdmChapterDefTray1) : 0, 4,
       (DWORD)StgGetOptionValue(ctx, sid::rdmTrayChapterSep1, nullptr), 912},
      {trayMax >= 2 ? (DWORD)Val(ctx, sid::rdmChapterDefTray2) : 0, 8,
       (DWORD)StgGetOptionValue(ctx, sid::rdmTrayChapterSep2, nullptr), 913},
      {trayMax >= 3 ? (DWORD)Val(ctx, sid::rdmChapterDefTray3) : 0, 16,
       (DWORD)StgGetOptionValue(ctx, sid::rdmTrayChapterSep3, nullptr), 914},
  };
  FillTrayCombo(ctx, control, [&](WORD option, DWORD stored) -> WORD {
    DWORD code = StgMapTrayOptionToCode(option);
    for (const Mark& m : marks) {
      bool deviceDefault = stored == m.defaultTray && (bidi & m.deviceBit);
      bool separator = code < 32 && (m.separators & (1u << code));
      if (deviceDefault || separator) return m.text;
    }
    return 0;
  });
  CtlComboRefresh(ctx, page, control);
}

// Check box 2726 switched on while one of the rows uses the paper source of the document.
void WarnOfSharedTray(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (SendMessageW(WindowOf(control), BM_GETCHECK, 0, 0) != BST_CHECKED) return;
  if (Val(ctx, sid::rdmFuncSelectChapter) != 0) return;
  const DWORD source = (DWORD)Val(ctx, sid::dmDefaultSource);
  if (source == kAnySource) return;
  DWORD n = FmChapterCount(ctx);
  for (DWORD i = 0; i < n; ++i) {
    const CHAPTER_ROW* row = StgGetChapterRow(ctx, int(i));
    if (!row) break;
    if ((DWORD)(WORD)row->tray == (source & 0xFFFF)) {
      Box(ctx, page, kMsgTrayInUse, MB_OK | MB_ICONWARNING);
      return;
    }
  }
}

void InitChapterList(SETTING_CONTEXT* ctx, CONTROL_DESC* control, void* privateData) {
  HWND list = WindowOf(control);
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  RuleBroadcastEvent11(ctx);
  DWORD max = (WORD)Val(ctx, sid::wdmChapterMax);
  for (DWORD i = 0; i < max; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPlaceholder));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, TRUE);
  // A new opening of the chapter dialog: no row deleted yet.
  if (ChapterState* s = State(privateData, false)) s->deletedInOpening = 0;
}

bool IsChapterList(WORD id) { return id == kChapterList || id == kOverviewList; }

int FmChapterDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                           UINT_PTR wParam, LONG_PTR lParam, void* privateData) {
  const WORD id = control->controlId;
  if (id == kPageField && page->id == kDialogChapter && message == DLG_HOOK_INIT_CONTROL) {
    CtlSetTextById(ctx, kPageField, u"");
    return 0;
  }
  if (IsChapterList(id)) {
    if (message == WM_DRAWITEM && wParam == id) {
      FmDrawChapterRow(ctx, page, control, wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    }
    if (message == DLG_HOOK_INIT_CONTROL) {
      InitChapterList(ctx, control, privateData);
      return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == LBN_SELCHANGE) PgLayoutPage(ctx, page, 1);
    return 0;
  }
  if (id == kChapterCheck && message == WM_COMMAND && LOWORD(wParam) == id) {
    WarnOfSharedTray(ctx, page, control);
    return 0;
  }
  if (id == kChapterTrayCombo && message == DLG_HOOK_INIT_CONTROL) {
    FillChapterTrayCombo(ctx, page, control);
    return 1;
  }
  // The buttons of the chapter dialog send their commands.
  if (page->id == kDialogChapter && message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == BN_CLICKED &&
      !control->ruleNode && control->followUp >= kCmdAdd && control->followUp <= kCmdDeleteAll) {
    StgBroadcastModuleCommand(ctx, WORD(control->followUp));
    return 1;
  }
  return PaintTrayLabel(ctx, page, control, message);
}

int FmCoverDialogMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message) {
  if (message == DLG_HOOK_INIT_CONTROL) {
    switch (control->controlId) {
      case kSameAsCover:
        // The line names the tray the cover takes, as the cover dialog would show it chosen.
        TakeListedTray(ctx, TrayComboNode(ctx, StgFindDialog(ctx, kDialogCover)), control);
        break;
      case 2440:
      case 2752:
        return FmFillDefaultTrayCombo(ctx, page, control, sid::rdmCoverDefTray, 1, 916);
      case 2443:
        return FmFillDefaultTrayCombo(ctx, page, control, sid::rdmMPDefTray, 2, 911);
      case 2846:
        return FmFillDefaultTrayCombo(ctx, page, control, sid::rdmReverseCoverDefTray, 64, 919);
      default:
        break;
    }
  }
  return PaintTrayLabel(ctx, page, control, message);
}

// ---- Events.

struct DialogClosing {
  DIALOG_DESC* dialog;
  CONTROL_DESC* control;
  uint64_t button;
};

void DialogClosed(SETTING_CONTEXT* ctx, const DialogClosing* a, void* privateData) {
  if (!a || !a->dialog || a->dialog->id != kDialogChapter) return;
  ChapterState* s = State(privateData, false);
  if (a->button == IDOK) {
    FmAssignChapterTraySlots(ctx);
  } else if (a->button == IDCANCEL && s && s->deletedInOpening && ctx->work) {
    StgSetValue(ctx, sid::wdmChapterNum, ctx->work->chapterCountKept);
  }
  if (s) s->deletedInOpening = 0;
}

// The rows saved for the undo level just pushed.
void SaveRows(SETTING_CONTEXT* ctx, void* privateData) {
  if (!ctx->work || !ctx->work->chapterRows) return;
  DWORD level = ctx->work->undoDepth;
  if (level == 0 || level > STG_UNDO_DEPTH) return;
  DWORD count = 0;
  CHAPTER_ROW* rows = StgGetChapterRowBlock(ctx, &count);
  ChapterState* s = State(privateData, true);
  if (!rows || !s) return;
  CHAPTER_ROW*& copy = s->saved[level - 1];
  if (copy && s->savedRows[level - 1] != count) {
    StgFree(copy);
    copy = nullptr;
  }
  if (!copy) copy = static_cast<CHAPTER_ROW*>(StgAllocZero((count + 1) * sizeof(CHAPTER_ROW)));
  s->savedRows[level - 1] = copy ? count : 0;
  if (copy) std::memcpy(copy, rows, count * sizeof(CHAPTER_ROW));
}

// The rows of the level being restored back over the rows.
void RestoreRows(SETTING_CONTEXT* ctx, void* privateData) {
  ChapterState* s = State(privateData, false);
  if (!s || !ctx->work || !ctx->work->chapterRows) return;
  DWORD level = ctx->work->undoDepth;
  if (level == 0 || level > STG_UNDO_DEPTH || !s->saved[level - 1]) return;
  DWORD count = 0;
  CHAPTER_ROW* rows = StgGetChapterRowBlock(ctx, &count);
  if (!rows) return;
  DWORD n = s->savedRows[level - 1] < count ? s->savedRows[level - 1] : count;
  std::memcpy(rows, s->saved[level - 1], n * sizeof(CHAPTER_ROW));
  for (DWORD r = n; r < count; ++r) rows[r] = CHAPTER_ROW{};
}

// Event 3: Delete is greyed without a selected row.
int ControlState(SETTING_CONTEXT* ctx, MODULE_CONTROL_STATE_ARG* a) {
  if (!a || !a->control || a->control->controlId != kDeleteButton) return 0;
  HWND list = GetDlgItem(WindowOf(StgFindDialog(ctx, kDialogChapter)), kChapterList);
  LRESULT selected = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
  const CHAPTER_ROW* row = selected >= 0 ? StgGetChapterRow(ctx, int(selected)) : nullptr;
  if (!row || row->page == 0) {
    a->control->state = WORD((a->control->state & ~STG_CONTROL_STATE_DISABLED_MASK) | STG_CONTROL_STATE_DISABLED);
    a->handled = 1;
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DWORD FmChapterCount(SETTING_CONTEXT* ctx) { return (DWORD)Val(ctx, sid::wdmChapterNum); }

void FmAssignChapterTraySlots(SETTING_CONTEXT* ctx) {
  DWORD codes[kMaxTraySlots] = {};
  int count = 0;
  for (int i = 0; count < kMaxTraySlots; ++i) {
    const CHAPTER_ROW* row = StgGetChapterRow(ctx, i);
    if (!row || row->page == 0) break;
    if (row->kind != kKindPages) continue;
    DWORD code = StgGetChapterTrayCode(ctx, row->tray);
    bool seen = false;
    for (int s = 0; s < count; ++s) seen = seen || codes[s] == code;
    if (seen) continue;
    codes[count] = code;
    StgSetValue(ctx, kTraySlots[count], (uint64_t)(int64_t)row->tray);
    ++count;
  }
  StgSetValue(ctx, sid::wdmChapterTrayNum, (uint64_t)count);
}

int FmFillDefaultTrayCombo(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, WORD defaultSetting,
                           DWORD deviceBit, WORD markString) {
  if (!ctx || !control || !control->item) return 1;
  const DWORD defaultTray = (DWORD)Val(ctx, defaultSetting);
  const bool known = (Val(ctx, sid::rdmBidiFunc) & deviceBit) != 0;
  FillTrayCombo(ctx, control, [&](WORD, DWORD stored) -> WORD {
    return known && stored == defaultTray ? markString : 0;
  });
  // A stored tray this printer lacks is not left unchosen.
  TakeListedTray(ctx, control->ruleNode, control);
  CtlComboRefresh(ctx, page, control);
  return 1;
}

int FmIsSpecialPageDialog(WORD dialogId) {
  if (dialogId == kDialogChapter) return 0;
  for (const SpecialPageTray& t : kSpecialPageTrays)
    if (t.dialog == dialogId) return 1;
  return 0;
}

int FmOffersSpecialPageTray(SETTING_CONTEXT* ctx, const DIALOG_DESC* dialog) {
  if (!ctx || !dialog) return 0;
  bool special = false;
  for (const SpecialPageTray& t : kSpecialPageTrays) special = special || t.dialog == dialog->id;
  if (!special) return 1;
  // Chapter rows the driver INI allows none of could only be refused, each Add with a message.
  if (dialog->id == kDialogChapter && RowLimit(ctx) == 0) return 0;
  void* node = TrayComboNode(ctx, dialog);
  if (!node) return 0;
  int listed = 0;
  ForEachListedTray(ctx, node, [&](WORD) { ++listed; });
  return listed > 0 ? 1 : 0;
}

int FmIsChapterPageTextAllowed(const WCHAR* text) {
  for (const WCHAR* p = text; p && *p; ++p)
    if (!((*p >= u'0' && *p <= u'9') || *p == u',' || *p == u'-')) return 0;
  return 1;
}

int FmCheckChapterPageText(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, const WCHAR* text) {
  if (FmIsChapterPageTextAllowed(text)) return 0;
  Refuse(ctx, dialog, kMsgBadCharacter);
  return 1;
}

int FmIsNewPage(const DWORD* pages, DWORD page) {
  for (int i = 0; i < FM_CHAPTER_PAGE_LIST && pages[i]; ++i)
    if (pages[i] == page) return 0;
  return 1;
}

int FmParseChapterPageList(const WCHAR* text, BYTE kind, DWORD limit, DWORD* pages, FM_CHAPTER_RANGE* ranges,
                           DWORD* refusal) {
  if (refusal) *refusal = 0;
  if (!pages || !ranges || !text) return 0;
  // No pages typed is no page range at all: refused like a malformed one, so that Add never does nothing
  // without a word.
  if (!text[0]) {
    if (refusal) *refusal = kMsgBadText;
    return -1;
  }
  if (limit > FM_CHAPTER_PAGE_LIST) limit = FM_CHAPTER_PAGE_LIST;
  const int before = EntryCount(pages);
  Pass pass = FmParseChapterRanges(text, kind, limit, pages, ranges);
  if (pass == Pass::kOk) pass = FmParseChapterPages(text, pages, ranges);
  if (pass == Pass::kOk) return EntryCount(pages) - before;
  if (refusal) *refusal = pass == Pass::kTooMany ? kMsgTooMany : kMsgBadText;
  return -1;
}

int FmParseChapterPageText(SETTING_CONTEXT* ctx, DIALOG_DESC* dialog, DWORD* pages, const WCHAR* text,
                           FM_CHAPTER_RANGE* ranges) {
  DWORD refusal = 0;
  const BYTE kind = (BYTE)Val(ctx, sid::wdmChapterKind);
  int n = FmParseChapterPageList(text, kind, RowLimit(ctx), pages, ranges, &refusal);
  return n < 0 ? Refuse(ctx, dialog, WORD(refusal)) : n;
}

void FmSortChapterPages(SETTING_CONTEXT*, DWORD* pages, int count, FM_CHAPTER_RANGE* ranges) {
  if (!pages) return;
  if (count < 0) count = 0;
  if (count > FM_CHAPTER_PAGE_LIST) count = FM_CHAPTER_PAGE_LIST;
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < count; ++i) {
      for (int j = i - gap; j >= 0 && pages[j] > pages[j + gap]; j -= gap) {
        std::swap(pages[j], pages[j + gap]);
        if (ranges) {
          FM_CHAPTER_RANGE t;
          std::memcpy(t, ranges[j], sizeof t);
          std::memcpy(ranges[j], ranges[j + gap], sizeof t);
          std::memcpy(ranges[j + gap], t, sizeof t);
        }
      }
    }
  }
  for (int i = count; i < FM_CHAPTER_PAGE_LIST; ++i) {
    pages[i] = 0;
    if (ranges) ranges[i][0] = 0;
  }
}

int FmDrawChapterRow(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC*, UINT_PTR, const DRAWITEMSTRUCT* di) {
  if (!ctx || !page || !di || !di->hDC) return 0;
  HDC dc = di->hDC;
  const RECT& item = di->rcItem;
  if (di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    COLORREF text, back;
    // The overview only shows the rows (the chapter dialog edits them): no row is picked out, and the rows
    // are grey only while the overview is, with chapters switched off.
    if (page->id == kDialogOverview && di->hwndItem && !IsWindowEnabled(di->hwndItem)) {
      text = GetSysColor(COLOR_GRAYTEXT), back = GetSysColor(COLOR_BTNFACE);
    } else if (page->id == kDialogOverview) {
      text = GetSysColor(COLOR_MENUTEXT), back = GetSysColor(COLOR_WINDOW);
    } else if (di->itemState & ODS_SELECTED) {
      text = GetSysColor(COLOR_HIGHLIGHTTEXT), back = GetSysColor(COLOR_HIGHLIGHT);
    } else {
      text = GetSysColor(COLOR_MENUTEXT), back = GetSysColor(COLOR_WINDOW);
    }
    const COLORREF oldText = SetTextColor(dc, text);
    const COLORREF oldBack = SetBkColor(dc, back);
    HPEN pen = CreatePen(PS_SOLID, 1, text);  // the grid's lines in the row's text colour
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;

    const CHAPTER_ROW* row = StgGetChapterRow(ctx, int(di->itemID));
    if (row && row->page == 0) row = nullptr;
    WCHAR cells[5][kTextChars] = {};
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(di->itemID) + 1);
    for (int i = 0; number[i]; ++i) cells[0][i] = WCHAR(number[i]);
    if (row) {
      if (row->kind == kKindRanges) {
        for (int i = 0; i < STG_CHAPTER_RANGE_CHARS - 1 && row->range[i]; ++i) cells[1][i] = row->range[i];
      } else {
        FormatRange(cells[1], row->page, row->page);
      }
      if (row->kind < 4) CfgLoadString(ctx, kKindTexts[row->kind], cells[2], kTextChars - 1, 1);
      if (row->kind == kKindPages || row->kind == kKindRanges) {
        const CONTROL_DESC* combo = StgFindControlById(ctx, StgFindDialog(ctx, kDialogChapter), kChapterTrayCombo);
        DWORD tray = (DWORD)(WORD)row->tray;
        DWORD option = combo && combo->item ? StgMapToOption(ctx, combo->item, tray) : tray;
        CfgLoadString(ctx, option, cells[3], kTextChars - 1, 1);
        if (row->print < 3) CfgLoadString(ctx, kPrintTexts[row->print], cells[4], kTextChars - 1, 1);
      }
    }
    // The item width is its right minus its left, so a list that does not start at 0 keeps its columns.
    const LONG width = item.right - item.left;
    LONG starts[5] = {item.left};
    for (int c = 0; c < 4; ++c) starts[c + 1] = item.left + width * kColumns[c] / 320;
    for (int c = 0; c < 5; ++c) {
      if (c > 0) {
        MoveToEx(dc, int(starts[c] - 1), int(item.top), nullptr);
        LineTo(dc, int(starts[c] - 1), int(item.bottom));
      }
      RECT rest{starts[c], item.top, item.right, item.bottom};
      const int n = int(std::char_traits<char16_t>::length(cells[c]));
      SIZE size{};
      GetTextExtentPoint32W(dc, cells[c], n, &size);
      const int y = int(item.top + (item.bottom - item.top - size.cy) / 2);
      ExtTextOutW(dc, int(starts[c]), y, ETO_OPAQUE | ETO_CLIPPED, &rest, cells[c], UINT(n), nullptr);
    }
    MoveToEx(dc, int(item.left), int(item.bottom - 1), nullptr);
    LineTo(dc, int(item.right), int(item.bottom - 1));
    if (pen) {
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
  }
  if ((di->itemAction & ODA_FOCUS) || (di->itemState & ODS_FOCUS)) DrawFocusRect(dc, &item);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Handlers.

KV_FM_COMMAND(FmChapterModuleCommand) {
  if (!ctx) return 0;
  if (command >= STG_CMD_CHAPTER_FIRST && command <= STG_CMD_CHAPTER_LAST)
    return StgChapterModuleCommand(ctx, command, privateData);
  if (command < kCmdAdd || command > kCmdDeleteAll) return 0;
  DIALOG_DESC* dialog = OpenChapterDialog(ctx);
  if (!dialog) return 1;
  switch (command) {
    case kCmdAdd:
      AddPages(ctx, dialog);
      // The new row the merge selected is the user's to delete at once, as one picked by hand.
      PgLayoutPage(ctx, dialog, 1);
      break;
    case kCmdDelete:
      if (Box(ctx, dialog, kMsgConfirmDelete, MB_OKCANCEL | MB_ICONWARNING) == IDOK && StgDeleteChapterRow(ctx) == 0)
        NoteDeletion(privateData);
      break;
    default:
      if (Box(ctx, dialog, kMsgConfirmDeleteAll, MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        StgClearChapterRows(ctx);
        NoteDeletion(privateData);
      }
      break;
  }
  return 1;
}

KV_FM_MESSAGE(FmChapterMessage) {
  if (!ctx || !page || !control) return 0;
  switch (page->id) {
    case kDialogCover:
    case kDialogMark:
    case kDialogBackCover:
    case kDialogReverseCover:
      return FmCoverDialogMessage(ctx, page, control, message);
    case kDialogOverview:
    case kDialogChapter:
      return FmChapterDialogMessage(ctx, page, control, message, wParam, lParam, privateData);
    default:
      return 0;
  }
}

KV_FM_NOTIFY(FmChapterEvent) {
  if (!ctx) return 0;
  switch (code) {
    case STG_EVENT_CREATED:
      if (privateData) *static_cast<void**>(privateData) = nullptr;
      return 0;
    case STG_EVENT_FREEING:
      FreeState(privateData);
      return 0;
    case STG_EVENT_CONTROL_STATE:
      return ControlState(ctx, static_cast<MODULE_CONTROL_STATE_ARG*>(arg));
    case STG_EVENT_FILE_SETTING:
      return 0;  // every setting travels with a settings file
    case 25:
      DialogClosed(ctx, static_cast<const DialogClosing*>(arg), privateData);
      return 0;
    case STG_EVENT_UNDO_PUSHED:
      SaveRows(ctx, privateData);
      return 0;
    case STG_EVENT_UNDO_RESTORED:
      RestoreRows(ctx, privateData);
      return 0;
    default:
      return StgChapterModuleEvent(ctx, code, arg, privateData);
  }
}
