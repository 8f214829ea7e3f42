// The settings tree (every dialog of the context and under it every control with its setting's value, as
// it stood when the tree was filled) and the tab groups (a tab control whose tabs each show one group of
// the page's controls).
#include "sheets/ctl_tree.h"

#include <cstdio>
#include <cstring>

#include "config/resource_strings.h"
#include "kvplat/codepage.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/resource.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "sheets/dlg_values.h"

namespace {

constexpr int kTextChars = 1025;

HWND Win(const void* w) { return static_cast<HWND>(const_cast<void*>(w)); }

HTREEITEM Insert(HWND tree, HTREEITEM parent, WCHAR* text, SETTING_CONTEXT* ctx) {
  TVINSERTSTRUCTW in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_PARAM;
  in.item.pszText = text;
  in.item.lParam = reinterpret_cast<LPARAM>(ctx);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
}

// An ANSI name widened into the text buffer; the characters written.
int Widen(const char* name, WCHAR* text) {
  text[0] = 0;
  if (!name || !*name) return 0;
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, text, kTextChars);
  if (n <= 0) {
    text[0] = 0;
    return 0;
  }
  text[kTextChars - 1] = 0;
  return n - 1;
}

// The caption of the dialog template `id` in the model's resource library, as its tab or title bar shows
// it; empty when the template is missing or damaged. Every word is read inside the resource's size.
int TemplateCaption(SETTING_CONTEXT* ctx, WORD id, WCHAR* text) {
  text[0] = 0;
  HMODULE lib = CfgLoadResourceDll(ctx);
  HRSRC r = lib ? FindResourceW(lib, MAKEINTRESOURCEW(id), RT_DIALOG) : nullptr;
  HGLOBAL g = r ? LoadResource(lib, r) : nullptr;
  const BYTE* p = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
  const size_t size = r ? SizeofResource(lib, r) : 0;
  if (!p) return 0;
  size_t at = 0;
  auto word = [&](WORD* out) {
    if (at + 2 > size) return false;
    std::memcpy(out, p + at, 2);
    at += 2;
    return true;
  };
  WORD version = 0, signature = 0;
  if (!word(&version) || !word(&signature)) return 0;
  // The header before the menu: 26 bytes in the extended form, 18 in the plain one.
  at = version == 1 && signature == 0xFFFF ? 26 : 18;
  for (int field = 0; field < 2; ++field) {  // the menu, then the window class: none, an ordinal or a name
    WORD c = 0;
    if (!word(&c)) return 0;
    if (c == 0xFFFF) {
      if (!word(&c)) return 0;
    } else {
      while (c && word(&c)) {
      }
      if (c) return 0;
    }
  }
  int n = 0;
  WORD c = 0;
  while (n < kTextChars - 1 && word(&c) && c) text[n++] = WCHAR(c);
  text[n] = 0;
  return n;
}

const TAB_GROUPS* GroupsOf(const CONTROL_DESC* control) {
  auto* g = reinterpret_cast<const TAB_GROUPS*>(CtlGetExtraData(control, STG_EXTRA_TAB_GROUPS));
  return g && g->rows ? g : nullptr;
}

void ShowGroup(HWND page, const TAB_GROUP_ROW& row, int show) {
  for (int k = 0; row.controlIds && k < row.count; ++k)
    if (HWND w = GetDlgItem(page, row.controlIds[k])) ShowWindow(w, show);
}

}  // namespace

int CtlSettingsTreeInit(SETTING_CONTEXT* ctx, DIALOG_DESC*, CONTROL_DESC* control) {
  if (!ctx || !ctx->work || !control || !control->window || !ctx->dialogs) return 0;
  HWND tree = Win(control->window);
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  WCHAR* text = ctx->work->textBuffer;
  for (int d = 0; d < ctx->dialogs->count; ++d) {
    DIALOG_DESC& dialog = ctx->dialogs->rows[d];
    // A dialog is named by its title as a user knows it; its symbol only where the template has none.
    if (!TemplateCaption(ctx, dialog.id, text)) Widen(dialog.name, text);
    HTREEITEM parent = Insert(tree, TVI_ROOT, text, ctx);
    for (int i = 0; i < dialog.controlCount; ++i) {
      CONTROL_DESC& c = dialog.controls[i];
      const ITEM_SYMBOL* symbol = StgFindSymbolByKey(WORD(c.key));
      int n = symbol ? Widen(symbol->name, text) : 0;
      if (n > 0) {
        // The symbol, a full-width colon and the value.
        char value[16];
        std::snprintf(value, sizeof value, "%d", int(CtlGetValue(ctx, &c)));
        if (n < kTextChars - 1) text[n++] = u'\uFF1A';
        for (const char* v = value; *v && n < kTextChars - 1; ++v) text[n++] = WCHAR(*v);
        text[n] = 0;
      } else {
        const char16_t none[] = u"none";
        for (int k = 0; k < 5; ++k) text[k] = none[k];
      }
      Insert(tree, parent, text, ctx);
    }
  }
  return 0;
}

INT_PTR CtlSettingsTreeMessage(SETTING_CONTEXT*, DIALOG_DESC*, CONTROL_DESC*, UINT, WPARAM, LPARAM) { return 0; }

int CtlTabGroupsInit(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control) {
  if (!ctx || !ctx->work || !control || !control->window) return 0;
  const TAB_GROUPS* groups = GroupsOf(control);
  if (!groups) return 0;
  WCHAR* text = ctx->work->textBuffer;
  for (int i = 0; i < groups->count; ++i) {
    text[0] = 0;
    CfgLoadString(ctx, groups->rows[i].captionId, text, kTextChars, 1);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.lParam = reinterpret_cast<LPARAM>(ctx);
    SendMessageW(Win(control->window), TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  CtlShowTabGroup(page, control, 0);
  return 0;
}

INT_PTR CtlTabGroupsMessage(SETTING_CONTEXT*, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, WPARAM,
                            LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY || !header || header->code != TCN_SELCHANGE || !control || !control->window) return 0;
  CtlShowTabGroup(page, control, int(SendMessageW(Win(control->window), TCM_GETCURSEL, 0, 0)));
  return 0;
}

void CtlShowTabGroup(DIALOG_DESC* page, CONTROL_DESC* control, int group) {
  const TAB_GROUPS* groups = control ? GroupsOf(control) : nullptr;
  if (!groups || !page || !page->window) return;
  HWND w = Win(page->window);
  for (int i = 0; i < groups->count; ++i)
    if (i != group) ShowGroup(w, groups->rows[i], SW_HIDE);
  if (group >= 0 && group < groups->count) ShowGroup(w, groups->rows[group], SW_SHOW);
}
