// Pop-up menus: a loaded menu resource kept as a tree of items. A tracked menu is a modal pick that the
// script answers: the next action must choose one of its items (or dismiss it).
#include <memory>
#include <string>
#include <vector>

#include "../core/object_handles.h"
#include "kvplat/menu.h"
#include "kvplat/resource.h"
#include "ui_internal.h"

struct KvMenu {
  struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::u16string text;
    std::unique_ptr<KvMenu> sub;
  };
  std::vector<Item> items;
  KvMenu* root = nullptr;  // the loaded menu this one belongs to (itself for a loaded menu)
  HMENU handle = nullptr;  // the value programs hold
};

namespace {

// Menus and their pop-ups by handle value: a destroyed menu's value never names a newer one.
kvp::ObjectHandles<KvMenu>& Live() {
  static auto* live = new kvp::ObjectHandles<KvMenu>;
  return *live;
}

KvMenu* Valid(HMENU menu) { return Live().Find(menu); }

void Forget(KvMenu* m) {
  if (m->handle) Live().Take(m->handle);
  m->handle = nullptr;
  for (auto& item : m->items)
    if (item.sub) Forget(item.sub.get());
}
// Gives a menu and its pop-ups their handles; false (none kept) when out of memory.
bool Register(KvMenu* m) {
  m->handle = reinterpret_cast<HMENU>(Live().Issue(m));
  bool ok = m->handle != nullptr;
  for (auto& item : m->items)
    if (ok && item.sub) ok = Register(item.sub.get());
  if (!ok && m->root == m) Forget(m);
  return ok;
}

// Reads one level of a template; false when it runs past the data.
bool ReadLevel(const BYTE* p, size_t size, size_t& at, KvMenu* into, KvMenu* root, int depth) {
  if (depth > 16) return false;
  for (;;) {
    auto word = [&](UINT& out) {
      if (at + 2 > size) return false;
      out = UINT(p[at] | (p[at + 1] << 8));
      at += 2;
      return true;
    };
    KvMenu::Item item;
    if (!word(item.flags)) return false;
    if (!(item.flags & MF_POPUP) && !word(item.id)) return false;
    for (;;) {
      UINT c = 0;
      if (!word(c)) return false;
      if (!c) break;
      item.text.push_back(char16_t(c));
    }
    const bool last = item.flags & MF_END;
    item.flags &= ~UINT(MF_END);
    if (item.flags & MF_POPUP) {
      item.sub = std::make_unique<KvMenu>();
      item.sub->root = root;
      if (!ReadLevel(p, size, at, item.sub.get(), root, depth + 1)) return false;
    }
    into->items.push_back(std::move(item));
    if (last) return true;
  }
}

KvMenu::Item* ByCommand(KvMenu* m, UINT id) {
  for (auto& item : m->items) {
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) return &item;
    if (item.sub)
      if (KvMenu::Item* found = ByCommand(item.sub.get(), id)) return found;
  }
  return nullptr;
}

KvMenu::Item* Find(KvMenu* m, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  return ByCommand(m, item);
}

}  // namespace

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(HMODULE(instance), name, RT_MENU);
  const BYTE* p = r ? static_cast<const BYTE*>(LockResource(LoadResource(HMODULE(instance), r))) : nullptr;
  DWORD size = r ? SizeofResource(HMODULE(instance), r) : 0;
  if (!p || size < 6) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto menu = std::make_unique<KvMenu>();
  menu->root = menu.get();
  size_t at = 4;  // version and header size
  if (!ReadLevel(p, size, at, menu.get(), menu.get(), 0)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!Register(menu.get())) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return menu.release()->handle;
}

HMENU GetSubMenu(HMENU menu, int position) {
  KvMenu* m = Valid(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  const KvMenu* sub = m->items[size_t(position)].sub.get();
  return sub ? sub->handle : nullptr;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  KvMenu* m = Valid(menu);
  KvMenu::Item* it = m ? Find(m, item, flags) : nullptr;
  if (!it) return -1;
  BOOL before = BOOL(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

int GetMenuItemCount(HMENU menu) {
  KvMenu* m = Valid(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  KvMenu* m = Valid(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const auto& item = m->items[size_t(position)];
  return item.flags & MF_POPUP ? UINT(-1) : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  KvMenu* m = Valid(menu);
  KvMenu::Item* it = m ? Find(m, item, flags) : nullptr;
  return it ? it->flags : UINT(-1);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int, int, int, HWND owner, const RECT*) {
  KvMenu* m = Valid(menu);
  if (!m || !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int choice = 0;
  if (!kvp::ui::ScriptTakeMenuChoice(&choice)) return FALSE;
  if (!choice) return FALSE;  // dismissed
  // Only the items of this menu and its pop-ups can be picked.
  KvMenu::Item* it = ByCommand(m, UINT(choice));
  if (!it) {
    kvp::ui::ScriptFail("menu " + std::to_string(choice) + ": the open menu has no such item");
    return FALSE;
  }
  if (it->flags & (MF_GRAYED | MF_DISABLED)) {
    kvp::ui::ScriptFail("menu " + std::to_string(choice) + ": the item is greyed");
    return FALSE;
  }
  if (flags & TPM_RETURNCMD) return BOOL(choice);
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(choice), 0), 0);
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  KvMenu* m = Valid(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (m->root != m) return TRUE;  // a pop-up goes with its menu
  Forget(m);
  delete m;
  return TRUE;
}
