// The standard controls: buttons, statics, edits, list boxes, combo boxes, scroll bars, and the common
// controls track bar, tab control and tree view. Each keeps its state and tells its parent what the user
// did (WM_COMMAND with a notification code, WM_NOTIFY, WM_HSCROLL / WM_VSCROLL); owner-drawn buttons,
// lists and combos ask their parent for item sizes (WM_MEASUREITEM) and drawing (WM_DRAWITEM).
// Messages that change a control from code do not notify, as a program expects.
#pragma once
#include "kvplat/window.h"

// Defines the numbers and records through which a program talks to its child controls. A window is
// created from one of the class names with style bits, then driven by messages whose parameters
// are plain numbers or point at the structures here, and its reports come back to the parent as
// notification codes. Callers depend on the values and layouts, so several static_asserts pin
// record sizes and field offsets for 64-bit handles and pointers. Scroll bars also have direct
// functions, and KindOf turns a window handle back into the kind of control it is.
#define WC_BUTTONW u"BUTTON"
#define WC_STATICW u"STATIC"
#define WC_EDITW u"EDIT"
#define WC_COMBOBOXW u"COMBOBOX"
#define WC_LISTBOXW u"LISTBOX"
#define WC_SCROLLBARW u"SCROLLBAR"
#define WC_DIALOGW u"#32770"
#define TRACKBAR_CLASSW u"msctls_trackbar32"
#define WC_TABCONTROLW u"SysTabControl32"
#define WC_TREEVIEWW u"SysTreeView32"
#define WC_LISTVIEWW u"SysListView32"

// List view styles.
#define LVS_ICON 0x0000
// The view type is a number in the two low bits, not a set of flags: LVS_LIST (3) contains the bit
// of LVS_REPORT (1). Mask with LVS_TYPEMASK and compare for equality.
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_NOSCROLL 0x2000
// Report list view: columns with titles and widths, rows with an item value (lParam) and one text a
// column, a selection state a row; a row's state change reaches the parent as LVN_ITEMCHANGED. With
// LVS_OWNERDRAWFIXED the parent draws each row (WM_DRAWITEM, ODT_LISTVIEW, the row's whole width).
#define LVM_FIRST 0x1000
// Message numbers are LVM_FIRST plus an offset, so LVM_GETITEMW is 0x1000 + 75 = 0x104B. The tab
// control and the tree view start from other bases (0x1300 and 0x1100), which keeps the three
// ranges apart.
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVIF_TEXT 0x0001
// The mask bits differ between controls: the item value is 0x0004 here and in TVIF_PARAM but
// 0x0008 in TCIF_PARAM, a number that means the state in a list or tree item. Use the constants
// that belong to the structure being filled.
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
// Goes into the left member of the RECT before LVM_GETITEMRECT is sent, because that one structure
// carries the question in and the rectangle out.
#define LVIR_BOUNDS 0
#define ODT_LISTVIEW 102
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
} LVCOLUMNW;
// The mask (LVIF_*) tells which members count; the others may hold anything. For a state change,
// stateMask names the bits to touch and state gives their new values, so state 0 with stateMask
// LVIS_SELECTED deselects a row and leaves its focus alone.
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} LVITEMW;
// Common-control notification codes count down from zero in unsigned arithmetic and wrap:
// LVN_ITEMCHANGED is 0U - 101 = 4294967195. Compare them with the unsigned code member of NMHDR,
// not with a wider signed value.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)

// Notification header of WM_NOTIFY.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;
// Two 8-byte members and a 4-byte code make 20 bytes, and alignment pads the record to 24. Longer
// notification records begin with an NMHDR, so a handler can read the code first and then cast the
// same pointer to the full type.
static_assert(sizeof(NMHDR) == 24 && offsetof(NMHDR, code) == 16);
// To see whether a row has just become selected, compare both states: with uOldState 0x1 and
// uNewState 0x3, uNewState & ~uOldState is 0x2, which is LVIS_SELECTED. Testing uNewState alone
// also catches a row that was selected before.
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;

// Owner drawing.
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
// Marks the drawing of a combo box's selection field, as opposed to a row of its list.
#define ODS_COMBOBOXEDIT 0x1000
typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;
// The five UINTs end at byte 20, and the 8-byte itemData has to start on a multiple of 8, hence
// 24. The same gap puts hwndItem at 24 in DRAWITEMSTRUCT.
static_assert(sizeof(MEASUREITEMSTRUCT) == 32 && offsetof(MEASUREITEMSTRUCT, itemData) == 24);
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;
static_assert(sizeof(DRAWITEMSTRUCT) == 64 && offsetof(DRAWITEMSTRUCT, hwndItem) == 24 &&
              offsetof(DRAWITEMSTRUCT, rcItem) == 40 && offsetof(DRAWITEMSTRUCT, itemData) == 56);

// Buttons.
#define BS_PUSHBUTTON 0x0
#define BS_DEFPUSHBUTTON 0x1
#define BS_CHECKBOX 0x2
#define BS_AUTOCHECKBOX 0x3
#define BS_RADIOBUTTON 0x4
#define BS_3STATE 0x5
#define BS_AUTO3STATE 0x6
#define BS_GROUPBOX 0x7
#define BS_AUTORADIOBUTTON 0x9
#define BS_OWNERDRAW 0xB
// The low four bits hold one type number, so a type can't be tested as a flag: BS_AUTORADIOBUTTON
// (0x9) has the bit of BS_DEFPUSHBUTTON (0x1) set. BS_BITMAP, BS_PUSHLIKE and BS_NOTIFY lie above
// the mask and combine with a type.
#define BS_TYPEMASK 0xF
#define BS_BITMAP 0x80
#define BS_PUSHLIKE 0x1000
#define BS_NOTIFY 0x4000
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0x0
#define BST_CHECKED 0x1
#define BST_INDETERMINATE 0x2
// From here on the values are bits added to the check state, which takes the two low bits. A
// checked button with the focus gives BM_GETSTATE 0x1 | 0x8 = 0x9, so mask with 3 before comparing
// with BST_CHECKED.
#define BST_PUSHED 0x4
#define BST_FOCUS 0x8
#define BN_CLICKED 0
#define BN_DBLCLK 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Statics.
#define SS_LEFT 0x0
#define SS_CENTER 0x1
#define SS_RIGHT 0x2
#define SS_ICON 0x3
#define SS_BLACKRECT 0x4
#define SS_GRAYRECT 0x5
#define SS_WHITERECT 0x6
#define SS_BLACKFRAME 0x7
#define SS_OWNERDRAW 0xD
#define SS_BITMAP 0xE
#define SS_ETCHEDFRAME 0x12
// Statics need five bits for their type, one more than buttons. With the button mask,
// SS_ETCHEDFRAME (0x12) would shrink to 0x2 and pass for SS_RIGHT.
#define SS_TYPEMASK 0x1F
#define SS_NOPREFIX 0x80
#define SS_NOTIFY 0x100
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// Edits.
#define ES_LEFT 0x0
#define ES_CENTER 0x1
#define ES_RIGHT 0x2
#define ES_MULTILINE 0x4
#define ES_UPPERCASE 0x8
#define ES_LOWERCASE 0x10
#define ES_PASSWORD 0x20
#define ES_AUTOHSCROLL 0x80
#define ES_READONLY 0x800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// A second name for the same message, so a switch can't have a case for both.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
// Sent before the edit redraws its changed text, while EN_CHANGE follows the redraw; the numeric
// order is the reverse of the order in time.
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// List boxes.
#define LBS_NOTIFY 0x1
#define LBS_SORT 0x2
#define LBS_MULTIPLESEL 0x8
#define LBS_OWNERDRAWFIXED 0x10
#define LBS_OWNERDRAWVARIABLE 0x20
#define LBS_HASSTRINGS 0x40
#define LBS_MULTICOLUMN 0x200
#define LBS_NOSEL 0x4000
#define LB_OKAY 0
// Failures are negative because 0 is a valid index and count. An item whose stored data is -1
// can't be told from a failed LB_GETITEMDATA by the result alone.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_ERRSPACE (-2)
// WM_COMMAND codes are unique just within one kind of control: 5 is LBN_KILLFOCUS here, BN_DBLCLK
// for a button and CBN_EDITCHANGE for a combo box. Find out which control sent the message before
// looking at the code.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo boxes.
#define CBS_SIMPLE 0x1
#define CBS_DROPDOWN 0x2
// Like the list view types, the combo types are numbers in the two low bits: CBS_DROPDOWNLIST (3)
// equals CBS_SIMPLE | CBS_DROPDOWN. Mask with 3 and compare.
#define CBS_DROPDOWNLIST 0x3
#define CBS_OWNERDRAWFIXED 0x10
#define CBS_OWNERDRAWVARIABLE 0x20
#define CBS_SORT 0x100
#define CBS_HASSTRINGS 0x200
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDSTATE 0x0157
// Differs from LBN_ERRSPACE (-2), although the message results LB_ERRSPACE and CB_ERRSPACE are
// both -2. In the 16-bit high word of WM_COMMAND it arrives as 0xFFFF, so it needs a signed 16-bit
// cast before it equals -1.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// Scroll bars (the control and the bars of a window share the SB_ codes).
#define SBS_HORZ 0x0
#define SBS_VERT 0x1
// SB_HORZ, SB_VERT and SB_CTL choose a bar in the scroll functions; the codes from SB_LINEUP on
// say what the user did. Both sets start at 0, so a mix-up compiles without complaint.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
// The horizontal names repeat the vertical values, which lets one handler serve both directions
// but rules out separate cases for the two in one switch.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define ESB_ENABLE_BOTH 0x0000
// The bits disable arrows, so 0 enables both and ESB_DISABLE_BOTH is 1 | 2 = 3.
#define ESB_DISABLE_LTUP 0x0001
#define ESB_DISABLE_RTDN 0x0002
#define ESB_DISABLE_BOTH 0x0003
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Comes to 0x17: it leaves out SIF_DISABLENOSCROLL (0x08), which asks for a behaviour and names no
// member to read or write.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
// Set cbSize and fMask before use. The range includes nMax, so with a page the last position
// reachable is nMax - nPage + 1: a range of 0 to 99 with a page of 10 stops at 90.
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
static_assert(sizeof(SCROLLINFO) == 28);
// EnableScrollBar: SB_CTL for a scroll-bar control; which arrows are enabled (ESB_*). FALSE when nothing
// changed or the window is not a scroll bar.
KVAPI BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
KVAPI int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
KVAPI BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
KVAPI int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
KVAPI int GetScrollPos(HWND hwnd, int bar);

// Track bar.
#define TBS_HORZ 0x0
// The vertical bit is 0x2 here but 0x1 in SBS_VERT.
#define TBS_VERT 0x2
// These numbers lie in the range from WM_USER on that each window class defines for itself, so
// send them to track bars alone; another class may give the same number another meaning.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
// Packs both ends into one parameter as 16-bit halves. Wider limits need TBM_SETRANGEMIN and
// TBM_SETRANGEMAX.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_SETLINESIZE (WM_USER + 23)
// The values 0 to 8 match the SB_ codes one for one, since a track bar reports through the same
// WM_HSCROLL and WM_VSCROLL messages as a scroll bar.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Tab control.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_PARAM 0x0008
typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW;
static_assert(sizeof(TCITEMW) == 40 && offsetof(TCITEMW, pszText) == 16 && offsetof(TCITEMW, lParam) == 32);
#define TCM_FIRST 0x1300
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCN_FIRST (0U - 550U)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Comes before the switch and lets the parent refuse it by returning nonzero; TCN_SELCHANGE
// follows once the new tab is current.
#define TCN_SELCHANGING (TCN_FIRST - 2)

// Tree view.
typedef struct KvTreeItem* HTREEITEM;
// The four TVI_ values are markers, not items: small negative numbers widened to pointer size, so
// they land at the very top of the address space. TVI_ROOT stands in for a parent, the other three
// for the item to insert after. Never dereference them.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020
typedef struct tagTVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW;
static_assert(sizeof(TVITEMW) == 56 && offsetof(TVITEMW, pszText) == 24 && offsetof(TVITEMW, lParam) == 48);
typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;  // the extended item of the longer form is not used here
  // Fills the room of the longer item form: 16 + 56 + 24 = 96 bytes in all.
  BYTE reserved[24];
} TVINSERTSTRUCTW;
static_assert(offsetof(TVINSERTSTRUCTW, item) == 16);
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
// With TVM_GETNEXTITEM it asks for the selected item; with TVM_SELECTITEM it makes the given item
// the selected one.
#define TVGN_CARET 0x0009
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
// The action member takes a TVC_ value, which lets a parent tell a selection made by mouse or
// keyboard from one with another cause.
typedef struct tagNMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
} NMTREEVIEWW;
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
// A tree made with this style shows no scroll bar and cuts the rows that do not fit.
#define TVS_NOSCROLL 0x2000

// Which kind of control a window is (for the picture painter and the scripted input); kNone for a
// window of another class.
namespace kvp::ui {
// Besides kNone there is one value for each class name defined at the top, so a new class needs an
// entry in both places.
enum class ControlKind { kNone, kButton, kStatic, kEdit, kListBox, kComboBox, kScrollBar, kTrackBar, kTab, kTree, kDialog, kListView };
ControlKind KindOf(HWND hwnd);
}  // namespace kvp::ui
