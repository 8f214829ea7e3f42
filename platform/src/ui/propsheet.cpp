// Property sheets: the frame (a modal dialog with a tab control and its buttons) and its pages.
#include "kvplat/propsheet.h"

#include <algorithm>
#include <cstring>
#include "../core/object_handles.h"

#include "kvplat/sysinfo.h"
#include "ui_internal.h"

// Runs modal property sheets, from the caller's page records to the result code. PropertySheetW
// gathers the pages, loads and restyles their templates, and starts a dialog whose SheetProc
// builds the frame and handles its buttons, tabs and PSM messages. Page windows are made by
// Activate when first shown, and pages are asked or told things through NotifyPage, whose return
// value is the page's answer. The Sheet lives on PropertySheetW's stack for the length of the
// modal dialog, which reaches it through DWLP_USER. The page records are freed when the sheet
// ends.
struct KvSheetPage {
  HPROPSHEETPAGE handle = nullptr;  // the value programs hold
  std::vector<uint8_t> record;  // the caller's PROPSHEETPAGEW and whatever followed it (dwSize bytes)
  // The pointer is into record, so it holds only while that vector is not resized.
  PROPSHEETPAGEW* Psp() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

namespace kvp::ui {
namespace {

// Largest dwSize that MakePage accepts, which bounds how much it copies from the caller.
constexpr DWORD kMaxPageRecord = 64 * 1024;
constexpr int kMargin = 7, kButtonW = 75, kButtonH = 23, kGap = 6, kTabTop = 24;

// Pages by handle value: a destroyed page's value never names a newer one.
ObjectHandles<KvSheetPage>& Pages() {
  static auto* s = new ObjectHandles<KvSheetPage>;
  return *s;
}

// State of one running sheet. The vectors pages, templates, titles, windows and changed run in
// parallel: the same index means the same page, and also the same tab.
struct Sheet {
  // Belongs to the caller, who is blocked in PropertySheetW while the sheet runs.
  const PROPSHEETHEADERW* header = nullptr;
  std::vector<KvSheetPage*> pages;
  std::vector<std::vector<uint8_t>> templates;  // each page's template, restyled as a child
  std::vector<std::u16string> titles;
  // Null until the page is first shown.
  std::vector<HWND> windows;
  std::vector<bool> changed;
  // In pixels, the largest width and the largest height among the pages, so each of them fits.
  SIZE pageSize{};
  // Index of the active page, or -1 before the first one is activated.
  int cur = -1;
  HWND hwnd = nullptr, tab = nullptr, apply = nullptr;
  // Set once an apply has gone through; a later Cancel then still reports 1.
  bool applied = false;
};

// Null until WM_INITDIALOG has stored the pointer.
Sheet* SheetOf(HWND h) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(h, DWLP_USER)); }

// The sheets running now (nested sheets included), for SheetPageIds.
std::vector<Sheet*>& LiveSheets() {
  // The entries point at objects on the stack of PropertySheetW, which must remove each before it
  // returns.
  static auto* v = new std::vector<Sheet*>;
  return *v;
}

// Reads a page's template from its module and makes it a child dialog's. False (with the lookup's error)
// when it is missing or damaged.
bool LoadPageTemplate(PROPSHEETPAGEW* psp, std::vector<uint8_t>* out, DialogDesc* desc) {
  // Templates given directly in memory are refused; only ones found as resources are supported.
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HRSRC r = FindResourceW(psp->hInstance, psp->pszTemplate, RT_DIALOG);
  if (!r) return false;
  auto* p = static_cast<const uint8_t*>(LoadResource(psp->hInstance, r));
  DWORD n = SizeofResource(psp->hInstance, r);
  // Decoding comes before the copy, so the style patch below works on a template already known to
  // be well formed.
  if (!p || !DecodeDialogTemplate(p, n, desc)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  out->assign(p, p + n);
  // An extended template has version, signature, help id and extended style ahead of its style, 2
  // + 2 + 4 + 4 = 12 bytes; a classic one starts with the style.
  size_t at = desc->extended ? 12 : 0;
  DWORD style;
  std::memcpy(&style, out->data() + at, 4);
  // WS_VISIBLE goes too, so that the page stays hidden until Activate shows it.
  style &= ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | WS_THICKFRAME);
  // DS_CONTROL lets the keyboard move between the page's controls and those of the frame.
  style |= WS_CHILD | DS_CONTROL;
  std::memcpy(out->data() + at, &style, 4);
  return true;
}

// Sends one PSN code to page i and returns its answer. A page without a window gives 0, which the
// callers read as no objection.
LRESULT NotifyPage(Sheet* s, int i, UINT code, LPARAM lp) {
  HWND page = s->windows[size_t(i)];
  if (!page) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lp;
  // Cleared first, so a page that sets no result does not repeat its answer to an earlier message.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Must agree with Build: the tab control starts at the margin and is 8 pixels wider than a page,
// which leaves 4 on each side. The page's corner is therefore at 11, 31.
RECT PageRect(Sheet* s) {
  int x = kMargin + 4, y = kMargin + kTabTop;
  return RECT{x, y, x + s->pageSize.cx, y + s->pageSize.cy};
}

// Shows page i (made now when it is first shown) and tells it it is active.
bool Activate(Sheet* s, int i) {
  if (i < 0 || i >= int(s->pages.size())) return false;
  if (!s->windows[size_t(i)]) {
    PROPSHEETPAGEW* psp = s->pages[size_t(i)]->Psp();
    // The page's WM_INITDIALOG gets a pointer to the sheet's own copy of the record, not to the
    // structure the caller passed in.
    HWND page = CreateDialogIndirectParamW(psp->hInstance, s->templates[size_t(i)].data(), s->hwnd, psp->pfnDlgProc,
                                           reinterpret_cast<LPARAM>(psp));
    // Nothing has been switched yet, so on failure the old page stays current.
    if (!page) return false;
    s->windows[size_t(i)] = page;
    RECT r = PageRect(s);
    // Above the tab control, which would otherwise paint over it.
    SetWindowPos(page, HWND_TOP, int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top), 0);
  }
  int old = s->cur;
  // Set before the notification, so a page that asks for the current page during PSN_SETACTIVE
  // already gets itself.
  s->cur = i;
  SendMessageW(s->tab, TCM_SETCURSEL, WPARAM(i), 0);
  NotifyPage(s, i, PSN_SETACTIVE, 0);
  if (old >= 0 && old != i && s->windows[size_t(old)]) ShowWindow(s->windows[size_t(old)], SW_HIDE);
  ShowWindow(s->windows[size_t(i)], SW_SHOW);
  return true;
}

// The current page lets go (PSN_KILLACTIVE answered FALSE).
bool KillActive(Sheet* s) { return s->cur < 0 || NotifyPage(s, s->cur, PSN_KILLACTIVE, 0) == 0; }

// Every page made so far applies, in order; a refusal keeps the sheet open (PSNRET_INVALID also shows
// the refusing page).
bool ApplyAll(Sheet* s, bool ok) {
  if (!KillActive(s)) return false;
  for (int i = 0; i < int(s->pages.size()); ++i) {
    // A page that was never shown has no window and nothing to apply.
    if (!s->windows[size_t(i)]) continue;
    // The flag tells the page whether the sheet is about to close (OK) or stays open (Apply).
    LRESULT r = NotifyPage(s, i, PSN_APPLY, ok ? TRUE : FALSE);
    // Pages earlier in the order have already applied by now; a refusal does not undo them.
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    if (r == PSNRET_INVALID) {
      Activate(s, i);
      return false;
    }
  }
  // Reached only when no page refused, so the change marks and the Apply button are reset
  // together.
  std::fill(s->changed.begin(), s->changed.end(), false);
  if (s->apply) EnableWindow(s->apply, FALSE);
  s->applied = true;
  return true;
}

// The current page may veto by answering PSN_QUERYCANCEL with non-zero. Otherwise the pages made
// so far get PSN_RESET and the dialog ends, with 1 if something was applied earlier and 0 if not.
void Cancel(Sheet* s) {
  if (s->cur >= 0 && NotifyPage(s, s->cur, PSN_QUERYCANCEL, 0) != 0) return;
  for (int i = 0; i < int(s->pages.size()); ++i) NotifyPage(s, i, PSN_RESET, FALSE);
  EndDialog(s->hwnd, s->applied ? 1 : 0);
}

void Ok(Sheet* s) {
  if (ApplyAll(s, true)) EndDialog(s->hwnd, 1);
}

// Returns -1 for an unknown window. Null is never matched, although pages not yet made hold null.
int IndexOfPage(Sheet* s, HWND page) {
  for (size_t i = 0; i < s->windows.size(); ++i)
    if (s->windows[i] && s->windows[i] == page) return int(i);
  return -1;
}

// The frame's own buttons speak the user interface language of the machine, as the system's sheet does;
// every language without texts of its own gets the English ones.
struct FrameTexts {
  WORD language;  // primary language
  const char16_t *ok, *cancel, *apply, *help;
};
// The first entry is the fallback, so the English texts must stay in front.
constexpr FrameTexts kFrameTexts[] = {
    {0x09, u"OK", u"Cancel", u"&Apply", u"Help"},
    {0x11, u"OK", u"\u30ad\u30e3\u30f3\u30bb\u30eb", u"\u9069\u7528(&A)", u"\u30d8\u30eb\u30d7"},
};
const FrameTexts& FrameTextsOfUiLanguage() {
  // The low ten bits of a language id are the primary language, so 0x0411 gives 0x11 whatever the
  // region.
  const WORD primary = WORD(GetUserDefaultUILanguage() & 0x3FF);
  for (const FrameTexts& t : kFrameTexts)
    if (t.language == primary) return t;
  return kFrameTexts[0];
}

// For a child window the menu argument carries the control id, which comes back in the low word of
// WM_COMMAND.
HWND Button(HWND sheet, const char16_t* text, int id, int x, int y, DWORD extra) {
  return CreateWindowExW(0, WC_BUTTONW, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, x, y, kButtonW, kButtonH, sheet,
                         reinterpret_cast<HMENU>(LONG_PTR(id)), nullptr, nullptr);
}

// Sizes the frame around the largest page, then creates the tab control and the button row. It
// needs pageSize and titles filled in, and s->hwnd set.
void Build(Sheet* s) {
  const PROPSHEETHEADERW* h = s->header;
  bool apply = !(h->dwFlags & PSH_NOAPPLYNOW), help = (h->dwFlags & PSH_HASHELP) != 0;
  int buttons = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
  // Three buttons take 3 * 75 + 2 * 6 = 237 pixels.
  int rowW = buttons * kButtonW + (buttons - 1) * kGap;
  int tabW = int(s->pageSize.cx) + 8, tabH = int(s->pageSize.cy) + kTabTop + 4;
  int clientW = std::max(tabW, rowW) + 2 * kMargin;
  int rowY = kMargin + tabH + kMargin;
  int clientH = rowY + kButtonH + kMargin;
  RECT wr, cr;
  GetWindowRect(s->hwnd, &wr);
  GetClientRect(s->hwnd, &cr);
  // The call wants the outer size, so the caption and borders are added, measured as window size
  // minus client size.
  SetWindowPos(s->hwnd, nullptr, 0, 0, clientW + int((wr.right - wr.left) - cr.right), clientH + int((wr.bottom - wr.top) - cr.bottom),
               SWP_NOMOVE | SWP_NOZORDER);
  s->tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kMargin, kMargin, tabW, tabH, s->hwnd,
                           reinterpret_cast<HMENU>(LONG_PTR(IDC_SHEET_TAB)), nullptr, nullptr);
  // Tabs are inserted in page order, which is why a tab's index can be used directly as a page
  // index.
  for (size_t i = 0; i < s->titles.size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = s->titles[i].data();
    SendMessageW(s->tab, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  // The row is aligned to the right: a client width of 300 with a row of 237 starts at 56.
  int x = clientW - kMargin - rowW;
  const FrameTexts& texts = FrameTextsOfUiLanguage();
  Button(s->hwnd, texts.ok, IDOK, x, rowY, BS_DEFPUSHBUTTON);
  x += kButtonW + kGap;
  Button(s->hwnd, texts.cancel, IDCANCEL, x, rowY, 0);
  x += kButtonW + kGap;
  if (apply) {
    s->apply = Button(s->hwnd, texts.apply, ID_APPLY_NOW, x, rowY, 0);
    // Greyed until a page reports a change with PSM_CHANGED.
    EnableWindow(s->apply, FALSE);
    x += kButtonW + kGap;
  }
  if (help) Button(s->hwnd, texts.help, IDHELP, x, rowY, 0);
  if (h->pszCaption) {
    std::u16string caption;
    // The caption may be a string resource id in place of a pointer, and must then be loaded from
    // the module.
    if (IS_INTRESOURCE(h->pszCaption)) {
      WCHAR buf[256] = {};
      LoadStringW(h->hInstance, UINT(reinterpret_cast<ULONG_PTR>(h->pszCaption)), buf, 256);
      caption = buf;
    } else {
      caption = h->pszCaption;
    }
    SetWindowTextW(s->hwnd, caption.c_str());
  }
}

// Dialog procedure of the frame. Messages that arrive before WM_INITDIALOG find no Sheet and are
// left to the default handling.
INT_PTR SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Sheet* s = msg == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lp) : SheetOf(hwnd);
  if (!s) return FALSE;
  // A dialog procedure's return value only says that the message was handled; the value for the
  // sender goes through DWLP_MSGRESULT.
  auto answer = [hwnd](LONG_PTR v) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, v);
    return TRUE;
  };
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      s->hwnd = hwnd;
      Build(s);
      // A start page beyond the last one falls back to the first.
      UINT start = s->header->nStartPage < s->pages.size() ? s->header->nStartPage : 0;
      if (!Activate(s, int(start))) EndDialog(hwnd, -1);
      // The keyboard starts on the tabs unless the page took it.
      if (!GetFocus() || !IsChild(hwnd, GetFocus())) SetFocus(s->tab);
      // FALSE keeps the dialog manager from moving the focus that was settled just above.
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: Ok(s); return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case ID_APPLY_NOW: ApplyAll(s, false); return TRUE;
        case IDHELP: if (s->cur >= 0) NotifyPage(s, s->cur, PSN_HELP, 0); return TRUE;
      }
      // Buttons a page put on the sheet (or renumbered) are the current page's to handle.
      if (s->cur >= 0 && s->windows[size_t(s->cur)]) {
        SendMessageW(s->windows[size_t(s->cur)], WM_COMMAND, wp, lp);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lp);
      if (n->hwndFrom != s->tab) return FALSE;
      // The tab control takes TRUE as a ban on the change, so the page's consent is turned round
      // here.
      if (n->code == TCN_SELCHANGING) return answer(KillActive(s) ? FALSE : TRUE);
      // By now the tab control has its new selection, and the old page has agreed to go at
      // TCN_SELCHANGING.
      if (n->code == TCN_SELCHANGE) Activate(s, int(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0)));
      return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      int i = IndexOfPage(s, reinterpret_cast<HWND>(wp));
      if (i < 0) return answer(FALSE);
      s->changed[size_t(i)] = msg == PSM_CHANGED;
      // Apply stays enabled as long as at least one page is marked, so one page's PSM_UNCHANGED
      // does not grey it for the others.
      bool any = std::find(s->changed.begin(), s->changed.end(), true) != s->changed.end();
      if (s->apply) EnableWindow(s->apply, any ? TRUE : FALSE);
      return answer(TRUE);
    }
    case PSM_PRESSBUTTON:
      switch (wp) {
        case PSBTN_OK: Ok(s); break;
        case PSBTN_APPLYNOW: ApplyAll(s, false); break;
        case PSBTN_CANCEL: Cancel(s); break;
        case PSBTN_HELP: if (s->cur >= 0) NotifyPage(s, s->cur, PSN_HELP, 0); break;
        default: return answer(FALSE);
      }
      return answer(TRUE);
    case PSM_APPLY:
      return answer(ApplyAll(s, false) ? TRUE : FALSE);
    case PSM_SETCURSEL: {
      int i = int(wp);
      if (lp)
        for (size_t k = 0; k < s->pages.size(); ++k)
          if (s->pages[k] == reinterpret_cast<KvSheetPage*>(lp)) i = int(k);
      // The index is checked first, so the current page is not asked to let go for a target that
      // does not exist.
      if (i < 0 || i >= int(s->pages.size()) || !KillActive(s)) return answer(FALSE);
      return answer(Activate(s, i) ? TRUE : FALSE);
    }
    case PSM_GETCURRENTPAGEHWND:
      return answer(reinterpret_cast<LONG_PTR>(s->cur >= 0 ? s->windows[size_t(s->cur)] : nullptr));
    case PSM_GETTABCONTROL:
      return answer(reinterpret_cast<LONG_PTR>(s->tab));
  }
  return FALSE;
}

// Copies the caller's record and issues a handle for it. Returns null with the last error set when
// the size is out of range or no handle can be issued.
KvSheetPage* MakePage(LPCPROPSHEETPAGEW page) {
  if (!page || page->dwSize < PROPSHEETPAGEW_V1_SIZE || page->dwSize > kMaxPageRecord) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new KvSheetPage;
  // At least a full structure, filled with zeros, so fields that a shorter, older record lacks
  // read as zero. A longer record keeps the caller's extra data.
  p->record.assign(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(p->record.data(), page, page->dwSize);
  p->handle = reinterpret_cast<HPROPSHEETPAGE>(Pages().Issue(p));
  if (!p->handle) {
    delete p;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return p;
}

// Withdraws the handle along with the page, so later lookups do not find it.
void FreePage(KvSheetPage* p) {
  if (Pages().Take(p->handle)) delete p;
}

}  // namespace
}  // namespace kvp::ui

using namespace kvp;
using namespace kvp::ui;

// The caller owns the page until it destroys it or passes the handle to PropertySheetW, which then
// frees it.
KVAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  KvSheetPage* p = MakePage(page);
  return p ? p->handle : nullptr;
}

KVAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  KvSheetPage* p = Pages().Find(page);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreePage(p);
  return TRUE;
}

// Runs the sheet and returns when it closes: 1 after OK or an earlier apply, 0 after a plain
// cancel, -1 on failure. Modeless sheets and page counts outside 1 to 256 are refused.
KVAPI INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  Sheet s;
  s.header = header;
  // Pages handed over by handle belong to the sheet from here, whatever happens.
  std::vector<KvSheetPage*> owned;
  bool valid = header && header->dwSize >= PROPSHEETHEADERW_V1_SIZE && header->nPages > 0 && header->nPages <= 256 &&
               header->ppsp && !(header->dwFlags & PSH_MODELESS);
  if (valid) {
    for (UINT i = 0; i < header->nPages; ++i) {
      KvSheetPage* p = nullptr;
      if (header->dwFlags & PSH_PROPSHEETPAGE) {
        // The first record's dwSize is the step between records, so with a size of 104 the third
        // one starts at byte 208.
        auto* rec = reinterpret_cast<const PROPSHEETPAGEW*>(reinterpret_cast<const uint8_t*>(header->ppsp) +
                                                            size_t(i) * (header->ppsp->dwSize ? header->ppsp->dwSize : 1));
        p = MakePage(rec);
        if (p) owned.push_back(p);
      } else {
        p = Pages().Find(header->phpage[i]);
        if (p) owned.push_back(p);
      }
      // The loop goes on after a bad page, so that the remaining handles are still collected and
      // freed by finish.
      if (!p) valid = false;
      s.pages.push_back(p);
    }
  }
  auto finish = [&](INT_PTR r) {
    // Freeing pages may change the last error, so the caller's error is saved and put back.
    DWORD err = GetLastError();
    for (KvSheetPage* p : owned) FreePage(p);
    // Only the outermost sheet is recorded; while a nested one ends, its parent is still in the
    // list.
    if (LiveSheets().empty()) kvp::ui::RecordSheetEnd(r);
    SetLastError(err);
    return r;
  };
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return finish(-1);
  }
  for (KvSheetPage* p : s.pages) {
    std::vector<uint8_t> t;
    DialogDesc d;
    if (!LoadPageTemplate(p->Psp(), &t, &d)) return finish(-1);
    // Dialog units become pixels: a width of 100 is 25 times kBaseX, a height of 80 is 10 times
    // kBaseY.
    s.pageSize.cx = std::max<LONG>(s.pageSize.cx, MulDiv(d.cx, kBaseX, 4));
    s.pageSize.cy = std::max<LONG>(s.pageSize.cy, MulDiv(d.cy, kBaseY, 8));
    PROPSHEETPAGEW* psp = p->Psp();
    // The template's caption is the tab text unless the page asks for its own title.
    std::u16string title = d.caption;
    if ((psp->dwFlags & PSP_USETITLE) && psp->pszTitle) {
      if (IS_INTRESOURCE(psp->pszTitle)) {
        WCHAR buf[256] = {};
        LoadStringW(psp->hInstance, UINT(reinterpret_cast<ULONG_PTR>(psp->pszTitle)), buf, 256);
        title = buf;
      } else {
        title = psp->pszTitle;
      }
    }
    s.templates.push_back(std::move(t));
    s.titles.push_back(title);
  }
  s.windows.assign(s.pages.size(), nullptr);
  s.changed.assign(s.pages.size(), false);
  // The frame: a captioned modal dialog without items; its controls are made at WM_INITDIALOG.
  struct {
    DLGTEMPLATE t;
    // The three zero words after the header mean no menu, the standard dialog class and an empty
    // title.
    WORD menu, cls, title;
  } frame{};
  frame.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  // Only a starting size; Build sets the real one.
  frame.t.cx = 200;
  frame.t.cy = 150;
  LiveSheets().push_back(&s);
  INT_PTR r = DialogBoxIndirectParamW(header->hInstance, &frame, header->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&s));
  // Must come before finish, which checks whether the list is empty.
  std::erase(LiveSheets(), &s);
  return finish(r);
}

// Lists the template ids of a running sheet in page order, including pages not shown yet. A page
// whose template has a name gives -1; a null or unknown window gives an empty list.
std::vector<int> kvp::ui::SheetPageIds(HWND sheet) {
  std::vector<int> ids;
  for (Sheet* s : LiveSheets()) {
    if (!sheet || s->hwnd != sheet) continue;
    for (KvSheetPage* p : s->pages) {
      LPCWSTR t = p->Psp()->pszTemplate;
      ids.push_back(IS_INTRESOURCE(t) ? int(reinterpret_cast<ULONG_PTR>(t)) : -1);
    }
  }
  return ids;
}
