// Pop-up menus loaded from a module's menu resources (kvrc's MENU statement). Without a screen, a
// tracked menu takes its choice from the script (kvp::ui::ScriptMenu): the chosen item's id reaches the
// owner as WM_COMMAND, or the menu is dismissed.
#pragma once
#include "kvplat/types.h"
#include "kvplat/window.h"

#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_POPUP 0x00000010L
#define MF_END 0x00000080L
#define MF_SEPARATOR 0x00000800L
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_RETURNCMD 0x0100L

// The menu resource `name` of the module; none (ERROR_RESOURCE_NAME_NOT_FOUND) when absent or malformed.
KVAPI HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
// The pop-up at that position, none when the item is not a pop-up.
KVAPI HMENU GetSubMenu(HMENU menu, int position);
// The item (by position or by command, searched through the pop-ups) greyed or enabled: its previous
// state (MF_GRAYED, MF_DISABLED bits), -1 when there is no such item.
KVAPI BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
KVAPI int GetMenuItemCount(HMENU menu);
KVAPI UINT GetMenuItemID(HMENU menu, int position);
KVAPI UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Shows the menu at a screen point until the user picks an item or dismisses it. The pick is sent to
// the owner as WM_COMMAND (with TPM_RETURNCMD it is returned instead). Non-zero when an item was
// picked.
KVAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Frees a loaded menu with its pop-ups; a pop-up of a loaded menu is freed with it.
KVAPI BOOL DestroyMenu(HMENU menu);
