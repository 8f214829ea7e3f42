// Font substitution: which printer font replaces each outline face. The printer-font names and the
// table come from printer data, so every name is read within its 32 characters and every count within
// its rows.
#include "features/fm_fonts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driverdata/img_image.h"
#include "kvplat/controls.h"
#include "kvplat/propsheet.h"
#include "settings/access.h"
#include "settings/item_records.h"
#include "sheets/ctl_core.h"
#include "sheets/dlg_layout.h"
#include "settings/context.h"
#include "settings/undo.h"
#include "ui_printer_data.h"

namespace {

// A list entry is 4 + 32 * 2 = 68 bytes. Entry 2 therefore starts at byte 136 and its name at byte
// 140.
constexpr size_t kFontRecord = 68;  // 4 bytes, then the name
constexpr size_t kNameChars = 32;

// A name of at most 32 characters, ended even when the source is not.
void CopyName(WCHAR* out, const BYTE* src) {
  // `out` needs room for 33 characters: when 32 are copied without meeting a terminator, i ends at
  // 32 and the closing zero goes to out[32].
  size_t i = 0;
  for (; i < kNameChars; ++i) {
    WCHAR c;
    // The source is a byte pointer into a record, so each character is taken out with memcpy and
    // no alignment is assumed.
    std::memcpy(&c, src + i * sizeof(WCHAR), sizeof c);
    if (!c) break;
    out[i] = c;
  }
  out[i] = 0;
}

// A count is believed only when its list pointer is set. A count left without a list gives 0, so a
// caller that stays below the count has a list to index.
DWORD ListCount(SETTING_CONTEXT* ctx, WORD countId, WORD listId) {
  return StgGetValue(ctx, listId, nullptr) ? (DWORD)StgGetValue(ctx, countId, nullptr) : 0;
}

// Compares case-sensitively over at most 32 characters. Names match when they end together or
// agree in all 32, so a name that fills its field needs no terminator.
bool SameName(const WCHAR* a, const WCHAR* b) {
  for (size_t i = 0; i < kNameChars; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

}  // namespace

// Uses the same two counts as FmPrinterFontName, so the sum bounds its n: with 10 device and 3
// option fonts the result is 13 and valid numbers run from 0 to 12.
int FmCountPrinterFonts(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  return (int)(ListCount(ctx, QDV_rdmDeviceFontNum, QDV_rdmDeviceFont) +
               ListCount(ctx, QDV_rdmOptionFontNum, QDV_rdmOptionFont));
}

void FmPrinterFontName(SETTING_CONTEXT* ctx, int n, WCHAR* out) {
  if (!out) return;
  // Emptied before any test, so the early return and an n beyond both lists leave a terminated
  // text.
  out[0] = 0;
  if (!ctx || n < 0) return;
  DWORD devices = ListCount(ctx, QDV_rdmDeviceFontNum, QDV_rdmDeviceFont);
  DWORD options = ListCount(ctx, QDV_rdmOptionFontNum, QDV_rdmOptionFont);
  const BYTE* list = nullptr;
  if ((DWORD)n < devices) {
    list = (const BYTE*)(uintptr_t)StgGetValue(ctx, QDV_rdmDeviceFont, nullptr);
  } else if ((DWORD)n - devices < options) {
    // Option fonts are numbered after the device fonts: with 10 device fonts, n = 12 passes the
    // test as 12 - 10 = 2 and reads entry 2 of the option list.
    list = (const BYTE*)(uintptr_t)StgGetValue(ctx, QDV_rdmOptionFont, nullptr);
    n -= (int)devices;
  }
  if (list) CopyName(out, list + (size_t)n * kFontRecord + 4);
}

void FmFindFontSubstitute(SETTING_CONTEXT* ctx, const WCHAR* face, WCHAR* out) {
  if (!out) return;
  // The default goes in first, so a null face, a missing table and a face without a row all end
  // with font 0 in `out`. With no printer fonts at all that is an empty text.
  FmPrinterFontName(ctx, 0, out);
  if (!ctx || !face) return;
  const auto* rows = (const FONT_SUBST_REC*)(uintptr_t)StgGetValue(ctx, QDV_rdmFontTable, nullptr);
  // The count is read only beside a table pointer, so a count that outlived its table gives no
  // rows to walk.
  DWORD count = rows ? (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr) : 0;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR rowFace[kNameChars + 1];
    // A row is read as two fields of 32 characters: the face from byte 0 and the printer font from
    // byte 64. The copy gives the face a terminator even when it fills its field.
    CopyName(rowFace, reinterpret_cast<const BYTE*>(&rows[i]));
    if (SameName(rowFace, face)) {
      CopyName(out, reinterpret_cast<const BYTE*>(&rows[i]) + kNameChars * sizeof(WCHAR));
      return;
    }
  }
}

int FmSetFontSubstTable(SETTING_CONTEXT* ctx, DWORD count, void* rows) {
  if (!ctx || !ctx->work || !ctx->store) {
    // `rows` belongs to this function from the moment of the call, so it is freed here when there
    // is no store to take it.
    StgFree(rows);
    return 0;
  }
  CONTEXT_WORK_AREA* w = ctx->work;
  void** current = StgFontListSlot(ctx, QDV_rdmFontTable, false);
  // The flag says that this edit has already put a table aside. The first change detaches the old
  // table and records it; later changes find the flag set and free only the table of the change
  // before, so the kept one survives any number of them.
  if (!(w->fontSubstDepth & STG_FONT_TABLE_KEPT)) {
    // The table of the edit's start waits for the undo's verdict, detached from the store.
    w->fontSubstRef = current ? *current : nullptr;
    w->fontSubstCount = (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr);
    // Flag and undo depth share one field, which ties the kept table to the depth at which it was
    // put aside.
    w->fontSubstDepth = STG_FONT_TABLE_KEPT | w->undoDepth;
    StgSetValue(ctx, QDV_rdmFontTable, 0);
  } else if (current && *current) {
    // The pointer is saved before the setting is cleared, and the memory is freed last, so the
    // store does not name a freed table at any point.
    void* edited = *current;
    StgSetValue(ctx, QDV_rdmFontTable, 0);
    StgFree(edited);
  }
  if (!rows) return UiLoadFontTable(ctx->printer, ctx);
  // Readers test the table pointer before they use the count. The pointer is still 0 here, so the
  // new count cannot be paired with an old table.
  StgSetValue(ctx, QDV_rdmFontTableNum, count);
  StgSetValue(ctx, QDV_rdmFontTable, (uint64_t)(uintptr_t)rows);
  return 1;
}

namespace {

constexpr WORD kDeviceDialog = 1009, kDocumentDialog = 4004;
constexpr WORD kPrinterFontList = 2384, kTableList = 2385, kDefaultButton = 2386;
constexpr WORD kFaceTexts[] = {2383, 2291};
// The face column is 31 wide; with the three characters of the separator the font starts at 31 + 3
// = 34, which has to stay equal to FM_SUBST_FONT_AT.
constexpr int kFaceChars = 31;

HWND Window(const CONTROL_DESC* c) { return c ? static_cast<HWND>(c->window) : nullptr; }

bool Greyed(const CONTROL_DESC* c) { return c && (c->state & STG_CONTROL_STATE_DISABLED_MASK); }

// The text of a list row into `out` (FM_SUBST_ROW_CHARS); empty for a row that does not fit.
void RowText(HWND list, int row, WCHAR* out) {
  out[0] = 0;
  // LB_GETTEXT takes no buffer size, so the length is asked first. A row may have 66 characters,
  // which with the terminator fill the 67 of FM_SUBST_ROW_CHARS; LB_ERR is negative and also
  // leaves `out` empty.
  LRESULT len = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)row, 0);
  if (len < 0 || len >= FM_SUBST_ROW_CHARS) return;
  SendMessageW(list, LB_GETTEXT, (WPARAM)row, (LPARAM)out);
}

// The printer-font part of a row (from character 34), or an empty text.
const WCHAR* FontPart(const WCHAR* row) {
  // Stops at the terminator of a short row, so a row of 10 characters yields a pointer to its own
  // end, which reads as an empty font name.
  for (int i = 0; i < FM_SUBST_FONT_AT; ++i)
    if (!row[i]) return row + i;
  return row + FM_SUBST_FONT_AT;
}

// The face part of a row (its first 32 characters without the trailing blanks) into `out` (33).
void FacePart(const WCHAR* row, WCHAR* out) {
  // For "Arial" the first 32 characters are 5 letters, 26 blanks of padding and the blank that
  // opens the separator. Trimming takes off 27 blanks and leaves n = 5.
  int n = 0;
  while (n < (int)kNameChars && row[n]) out[n] = row[n], ++n;
  while (n > 0 && out[n - 1] == u' ') --n;
  out[n] = 0;
}

// `chars` does not count the terminator, so `out` needs chars + 1 places. A longer source is cut.
void CopyBounded(WCHAR* out, const WCHAR* src, int chars) {
  int i = 0;
  for (; i < chars && src[i]; ++i) out[i] = src[i];
  out[i] = 0;
}

// The row text of a face: padded to 31, " > ", then its printer font.
void BuildRow(SETTING_CONTEXT* ctx, const WCHAR* face, WCHAR* line) {
  // Characters 0 to 30 hold the face or padding and 31 to 33 the separator. FontPart and FacePart
  // take rows apart by these positions, so a change here must be made there too.
  int n = 0;
  for (; n < kFaceChars && face[n]; ++n) line[n] = face[n];
  for (; n < kFaceChars; ++n) line[n] = u' ';
  line[n++] = u' ';
  line[n++] = u'>';
  line[n++] = u' ';
  // This call also ends the line: nothing above writes a terminator. It may take 33 places, which
  // is why the buffer must have FM_SUBST_ROW_CHARS.
  FmFindFontSubstitute(ctx, face, line + n);
}

bool Same(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The property sheet is the parent of the page window; PSM_CHANGED marks the page as changed and
// enables the sheet's Apply button.
void SheetChanged(const DIALOG_DESC* page) {
  HWND w = page ? static_cast<HWND>(page->window) : nullptr;
  if (HWND sheet = w ? GetParent(w) : nullptr) SendMessageW(sheet, PSM_CHANGED, (WPARAM)w, 0);
}

void ShowFace(const DIALOG_DESC* page, const WCHAR* row) {
  HWND w = page ? static_cast<HWND>(page->window) : nullptr;
  if (!w) return;
  WCHAR face[kNameChars + 1];
  FacePart(row, face);
  // A page need not have both text controls, so each id is looked up before it is written.
  for (WORD id : kFaceTexts)
    if (GetDlgItem(w, id)) SetDlgItemTextW(w, id, face);
}

// One owner-drawn row of either list: colours by the list's and the item's state, the face column (or
// the whole name) from the left edge, and for the table the printer-font column from the middle.
void DrawRow(const CONTROL_DESC* control, const DRAWITEMSTRUCT* item, bool twoColumns) {
  if (!item || !item->hDC) return;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    int back = COLOR_WINDOW, fore = COLOR_MENUTEXT;
    // Disabled is tested before selected, so a greyed list shows no highlight on its selected row.
    if (Greyed(control)) back = COLOR_BTNFACE, fore = COLOR_GRAYTEXT;
    else if (item->itemState & ODS_SELECTED) back = COLOR_HIGHLIGHT, fore = COLOR_HIGHLIGHTTEXT;
    COLORREF oldBack = SetBkColor(dc, GetSysColor(back));
    SetTextColor(dc, GetSysColor(fore));
    WCHAR row[FM_SUBST_ROW_CHARS] = {};
    // An empty list box that has the focus asks for item -1. There is no text to fetch then, and
    // the row is painted blank.
    if ((int)item->itemID >= 0) RowText(item->hwndItem, (int)item->itemID, row);
    // At most 32 characters go into the first column: a whole printer-font name, or in the table
    // the 31 of the face and one blank, so the '>' at position 32 is not drawn.
    const int first = (int)std::min<size_t>(kNameChars, std::char_traits<char16_t>::length(row));
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Xg", 2, &size);
    // Centres the text: in a row 20 high with text 16 high it starts (20 - 16) / 2 = 2 below the
    // top.
    const int y = r.top + (r.bottom - r.top - size.cy) / 2;
    const int middle = (r.left + r.right) / 2;
    // The face column ends at the separator, so that a long face does not run under the font column.
    RECT face = r;
    if (twoColumns) face.right = middle - 2;
    // With no characters and ETO_OPAQUE this only fills the row with the background colour. It
    // must come before the texts, which it would otherwise paint over.
    ExtTextOutW(dc, r.left, y, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    ExtTextOutW(dc, r.left, y, ETO_CLIPPED, &face, row, (UINT)first, nullptr);
    if (twoColumns) {
      // In a row from 0 to 200 the middle is 100: the face column ends at 98, the line stands at
      // 99 and the font column begins at 102.
      MoveToEx(dc, middle - 1, r.top, nullptr);
      LineTo(dc, middle - 1, r.bottom);
      const WCHAR* font = FontPart(row);
      RECT right{middle + 2, r.top, r.right, r.bottom};
      ExtTextOutW(dc, middle + 2, y, ETO_CLIPPED, &right, font, (UINT)std::char_traits<char16_t>::length(font), nullptr);
      MoveToEx(dc, r.left, r.bottom - 1, nullptr);
      LineTo(dc, r.right, r.bottom - 1);
    }
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, oldBack);
  }
  // DrawFocusRect inverts pixels, so a focus-only action draws the frame or removes it. After a
  // repaint the frame is gone and is drawn again if the item still has the focus.
  if ((item->itemAction & ODA_FOCUS) || (item->itemState & ODS_FOCUS)) DrawFocusRect(dc, &r);
}

int PrinterFontList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                    UINT_PTR wParam, LONG_PTR lParam) {
  HWND list = Window(control);
  switch (message) {
    case WM_DRAWITEM:
      DrawRow(control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), false);
      return 1;
    case DLG_HOOK_INIT_CONTROL: {
      if (!list) return 1;
      SendMessageW(list, WM_SETREDRAW, FALSE, 0);
      SendMessageW(list, LB_RESETCONTENT, 0, 0);
      const int n = FmCountPrinterFonts(ctx);
      for (int i = 0; i < n; ++i) {
        WCHAR name[kNameChars + 1];
        FmPrinterFontName(ctx, i, name);
        // Names with '@' are left out, so a position in the list can differ from the font number
        // of FmPrinterFontName. The handlers below therefore work with the row's text.
        if (name[0] != u'@') SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name);
      }
      SendMessageW(list, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(list, nullptr, TRUE);
      return 1;
    }
    case WM_COMMAND: {
      if (CtlNotifyCode(wParam, lParam) != LBN_SELCHANGE) return 0;
      HWND table = Window(StgFindControlById(ctx, page, kTableList));
      const LRESULT r = table ? SendMessageW(table, LB_GETCURSEL, 0, 0) : LB_ERR;
      const LRESULT sel = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
      // The font goes to the row selected in the table list, so both lists need a selection;
      // LB_ERR is negative and ends the handling here.
      if (r < 0 || sel < 0) return 1;
      WCHAR row[FM_SUBST_ROW_CHARS], font[FM_SUBST_ROW_CHARS];
      RowText(table, (int)r, row);
      RowText(list, (int)sel, font);
      if (!row[0]) return 1;
      // A row shorter than the face column is padded so that the font starts at its place.
      int n = (int)std::char_traits<char16_t>::length(row);
      // Padding overwrites the row's terminator; the CopyBounded that follows writes a new one.
      for (; n < FM_SUBST_FONT_AT; ++n) row[n] = u' ';
      // Replaces everything from character 34 on and keeps the face and separator. With 31
      // characters at most, the terminator lands no later than index 65 of the 67.
      CopyBounded(row + FM_SUBST_FONT_AT, font, (int)kNameChars - 1);
      // A list box cannot change the text of a row, so the row is deleted and put back.
      // LB_INSERTSTRING keeps the given index even in a sorted list, which LB_ADDSTRING would not.
      SendMessageW(table, LB_DELETESTRING, (WPARAM)r, 0);
      SendMessageW(table, LB_INSERTSTRING, (WPARAM)r, (LPARAM)row);
      // The selection went with the deleted row. LB_SETCURSEL sends no LBN_SELCHANGE, so setting
      // it does not start the table's own handler.
      SendMessageW(table, LB_SETCURSEL, (WPARAM)r, 0);
      FmRebuildFontSubstTable(ctx, table);
      SheetChanged(page);
      return 1;
    }
  }
  return 0;
}

int TableList(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message, UINT_PTR wParam,
              LONG_PTR lParam) {
  HWND list = Window(control);
  CONTROL_DESC* fonts = StgFindControlById(ctx, page, kPrinterFontList);
  switch (message) {
    case WM_DRAWITEM:
      DrawRow(control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), true);
      return 1;
    case DLG_HOOK_INIT_CONTROL: {
      if (!list) return 1;
      SendMessageW(list, WM_SETREDRAW, FALSE, 0);
      SendMessageW(list, LB_RESETCONTENT, 0, 0);
      FmEnumScreenFonts(ctx, control);
      SendMessageW(list, WM_SETREDRAW, TRUE, 0);
      // Selecting by message sends no LBN_SELCHANGE, so the face text is set directly below for
      // row 0.
      SendMessageW(list, LB_SETCURSEL, 0, 0);
      WCHAR row[FM_SUBST_ROW_CHARS];
      RowText(list, 0, row);
      ShowFace(page, row);
      if (HWND f = Window(fonts)) {
        SendMessageW(f, LB_SETTOPINDEX, 0, 0);
        SendMessageW(f, LB_SETCURSEL, (WPARAM)-1, 0);
      }
      InvalidateRect(list, nullptr, TRUE);
      return 1;
    }
    case WM_COMMAND: {
      if (CtlNotifyCode(wParam, lParam) != LBN_SELCHANGE) return 0;
      const LRESULT r = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
      if (r < 0) return 1;
      WCHAR row[FM_SUBST_ROW_CHARS];
      RowText(list, (int)r, row);
      ShowFace(page, row);
      HWND f = Window(fonts);
      if (!f) return 1;
      const WCHAR* font = FontPart(row);
      const LRESULT count = SendMessageW(f, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        WCHAR name[FM_SUBST_ROW_CHARS];
        RowText(f, (int)i, name);
        if (!Same(name, font)) continue;
        SendMessageW(f, LB_SETCURSEL, (WPARAM)i, 0);
        // The user cannot scroll a disabled list, so the matching font is brought to the top to be
        // seen.
        if (Greyed(fonts)) SendMessageW(f, LB_SETTOPINDEX, (WPARAM)i, 0);
        break;
      }
      return 1;
    }
  }
  return 0;
}

}  // namespace

int FmFontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM data) {
  auto* e = reinterpret_cast<FM_FONT_ENUM*>(data);
  // Skipped families answer 1 as well, because 0 would end the enumeration.
  if (!font || !e || !(fontType & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == u'@') return 1;
  HWND w = Window(e->control);
  if (!w) return 1;
  WCHAR face[kNameChars + 1];
  // lfFaceName has 32 places with its terminator, so a limit of 31 loses nothing.
  CopyBounded(face, font->lfFaceName, kFaceChars);
  // The control id alone chooses between list box and combo messages: any control other than the
  // table list is treated as a combo.
  if (e->control->controlId == kTableList) {
    if (!e->line) return 1;
    BuildRow(e->ctx, face, e->line);
    SendMessageW(w, LB_ADDSTRING, 0, (LPARAM)e->line);
  } else {
    LRESULT at = SendMessageW(w, CB_ADDSTRING, 0, (LPARAM)face);
    if (at >= 0) SendMessageW(w, CB_SETITEMDATA, (WPARAM)at, (LPARAM)at);
  }
  return 1;
}

void FmEnumScreenFonts(SETTING_CONTEXT* ctx, CONTROL_DESC* control) {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  if (!dc) return;
  // The row buffer may live in this frame, because EnumFontFamiliesW makes all its callbacks
  // before it returns.
  WCHAR line[FM_SUBST_ROW_CHARS] = {};
  FM_FONT_ENUM e{ctx, control, line};
  EnumFontFamiliesW(dc, nullptr, FmFontEnumProc, reinterpret_cast<LPARAM>(&e));
  ReleaseDC(desktop, dc);
}

void FmRebuildFontSubstTable(SETTING_CONTEXT* ctx, HWND list) {
  const LRESULT rows = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : LB_ERR;
  if (rows < 0) return;
  WCHAR fallback[kNameChars + 1];
  FmPrinterFontName(ctx, 0, fallback);
  DWORD count = 0;
  WCHAR row[FM_SUBST_ROW_CHARS];
  for (LRESULT i = 0; i < rows; ++i) {
    RowText(list, (int)i, row);
    // A row on the default font needs no entry, since FmFindFontSubstitute answers font 0 for a
    // face without one. If 3 of 100 listed faces have another font, count is 3.
    if (row[0] && !Same(FontPart(row), fallback)) ++count;
  }
  // The rows of faces this machine lacks are not listed, so the list cannot have changed them: they stay.
  const auto* before = (const FONT_SUBST_REC*)(uintptr_t)StgGetValue(ctx, QDV_rdmFontTable, nullptr);
  const DWORD beforeCount = before ? (DWORD)StgGetValue(ctx, QDV_rdmFontTableNum, nullptr) : 0;
  // True when the list shows the face of r. Each call overwrites the shared `row` buffer, so its
  // text must not be needed afterwards.
  auto listed = [&](const FONT_SUBST_REC& r) {
    WCHAR face[kNameChars + 1], kept[kNameChars + 1];
    CopyName(kept, reinterpret_cast<const BYTE*>(&r));
    kept[kFaceChars] = 0;  // the list shows a face to the width of its column
    for (LRESULT i = 0; i < rows; ++i) {
      RowText(list, (int)i, row);
      FacePart(row, face);
      if (SameName(face, kept)) return true;
    }
    return false;
  };
  // Only rows that name a face and are not listed are carried over. A listed face set back to the
  // default font is thus dropped: it is neither counted above nor kept here.
  DWORD unlisted = 0;
  for (DWORD k = 0; k < beforeCount; ++k)
    if (before[k].trueTypeName[0] && !listed(before[k])) ++unlisted;
  // At least one zeroed row is allocated, so that an empty table is a table and not a reload.
  const DWORD total = count + unlisted;
  auto* table = static_cast<FONT_SUBST_REC*>(StgAllocZero(std::max<DWORD>(total, 1) * (DWORD)sizeof(FONT_SUBST_REC)));
  if (!table) {
    FmSetFontSubstTable(ctx, 0, nullptr);
    return;
  }
  DWORD n = 0;
  // Applies the same test as the counting pass, so the rows fit the allocation; n < count guards
  // it as well.
  for (LRESULT i = 0; i < rows && n < count; ++i) {
    RowText(list, (int)i, row);
    if (!row[0] || Same(FontPart(row), fallback)) continue;
    FacePart(row, table[n].trueTypeName);
    table[n].trueTypeName[kFaceChars] = 0;
    CopyBounded(table[n].deviceName, FontPart(row), kFaceChars);
    ++n;
  }
  for (DWORD k = 0; k < beforeCount && n < total; ++k)
    if (before[k].trueTypeName[0] && !listed(before[k])) table[n++] = before[k];
  // Must come after the copying above, because it can free the table that `before` points into. It
  // also takes over `table`.
  FmSetFontSubstTable(ctx, n, table);
}

int FmFontSubstControls(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                        UINT_PTR wParam, LONG_PTR lParam) {
  if (!control) return 0;
  if (message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  // The two lists are the module's own: the common refresh would put back a selection of its own.
  if (message == DLG_HOOK_REFRESH_CONTROL && wParam == DLG_HOOK_REFRESH_REQUEST &&
      (control->controlId == kPrinterFontList || control->controlId == kTableList)) {
    InvalidateRect(Window(control), nullptr, FALSE);
    return 1;
  }
  switch (control->controlId) {
    case kPrinterFontList: return PrinterFontList(ctx, page, control, message, wParam, lParam);
    case kTableList: return TableList(ctx, page, control, message, wParam, lParam);
    case kDefaultButton:
      if (message != WM_COMMAND) return 0;
      // The table is reloaded before the list is set up again, because each row of the list looks
      // up its font in the table in force.
      FmSetFontSubstTable(ctx, 0, nullptr);
      if (CONTROL_DESC* table = StgFindControlById(ctx, page, kTableList)) CtlInitControl(ctx, page, table);
      SheetChanged(page);
      PgLayoutPage(ctx, page, 1);
      return 1;
  }
  return 0;
}

KV_FM_MESSAGE(FmFontSubstMessage) {
  if (!page || (page->id != kDeviceDialog && page->id != kDocumentDialog)) return 0;
  return FmFontSubstControls(ctx, page, control, message, wParam, lParam);
}
