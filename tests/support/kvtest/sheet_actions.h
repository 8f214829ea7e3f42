// A user's actions on the driver's sheets, in the text form of kvhost's input scripts, played in this
// process on a sheet opened as the spooler opens it.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kvplat/controls.h"
#include "kvplat/module.h"
#include "kvplat/propsheet.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"

namespace kvtest {

// The items a list, combo or list view shows, each ended by '|'; "(closed)" for no window.
inline std::string ListItems(HWND list) {
  if (!list) return "(closed)";
  WCHAR cls[64] = {};
  GetClassNameW(list, cls, 64);
  const std::u16string kind = cls;
  const bool combo = kind == u"ComboBox", view = kind == WC_LISTVIEWW;
  const LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : view ? LVM_GETITEMCOUNT : LB_GETCOUNT, 0, 0);
  std::string items;
  for (LRESULT i = 0; i < count && i < 256; ++i) {
    WCHAR text[512] = {};
    if (view) {
      LVITEMW item{};
      item.iItem = int(i);
      item.pszText = text;
      item.cchTextMax = 512;
      SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
    } else {
      SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), LPARAM(text));
    }
    items += kvp::ToUtf8(kvp::WView(text)) + "|";
  }
  return items;
}

// The step a script's "interleave" line runs where it stands (another writer's change made ready there),
// when set.
inline std::function<void()>& InterleaveStep() {
  static std::function<void()> step;
  return step;
}

// Queues a user's actions, one a line: page ID, click ID, select ID INDEX|TEXT, type ID TEXT, key ID KEY,
// ok, cancel, answer ok|cancel|yes|no, interleave (InterleaveStep), and look ID: the items of that list or
// combo as the active window shows them at that point go to `looks`, "(closed)" when it holds none, or the
// text of a message box that stands in front of it, "(message box) TEXT".
inline void QueueActions(const std::string& script, std::vector<std::string>* looks) {
  namespace ui = kvp::ui;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(at, end - at);
    at = end + 1;
    const size_t sp = line.find(' ');
    const std::string verb = line.substr(0, sp);
    const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    const int id = rest.empty() ? 0 : std::atoi(rest.c_str());
    const size_t sp2 = rest.find(' ');
    const std::string arg = sp2 == std::string::npos ? "" : rest.substr(sp2 + 1);
    if (verb == "page") {
      ui::ScriptCall([id] {
        HWND sheet = GetActiveWindow();
        std::vector<int> ids = ui::SheetPageIds(sheet);
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) SendMessageW(sheet, PSM_SETCURSEL, WPARAM(it - ids.begin()), 0);
      });
    } else if (verb == "click") {
      ui::ScriptClick(id);
    } else if (verb == "select") {
      if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) ui::ScriptSelect(id, std::atoi(arg.c_str()));
      else ui::ScriptSelectText(id, kvp::FromUtf8(arg));
    } else if (verb == "type") {
      ui::ScriptType(id, kvp::FromUtf8(arg));
    } else if (verb == "key") {
      const std::map<std::string, UINT> keys = {{"TAB", VK_TAB}, {"END", VK_END}, {"BACK", VK_BACK}, {"DELETE", VK_DELETE},
                                                {"HOME", VK_HOME}, {"RETURN", VK_RETURN}};
      ui::ScriptKey(id, keys.at(arg));
    } else if (verb == "ok") {
      ui::ScriptPressOk();
    } else if (verb == "cancel") {
      ui::ScriptPressCancel();
    } else if (verb == "answer") {
      ui::ScriptAnswer(rest == "ok" ? IDOK : rest == "cancel" ? IDCANCEL : rest == "yes" ? IDYES : IDNO);
    } else if (verb == "interleave") {
      ui::ScriptCall([] {
        if (InterleaveStep()) InterleaveStep()();
      });
    } else if (verb == "look") {
      ui::ScriptCall([id, looks] {
        // The control in the active dialog, or in the page a property sheet shows. A message box on top
        // (the topmost dialog whose text is its static -1) is what the user sees instead: its text.
        HWND active = GetActiveWindow(), list = GetDlgItem(active, id);
        if (!list) list = GetDlgItem(HWND(SendMessageW(active, PSM_GETCURRENTPAGEHWND, 0, 0)), id);
        HWND boxText = GetDlgItem(active, 0xFFFF);
        if (!list && boxText && (GetWindowLongW(active, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
          WCHAR text[512] = {};
          GetWindowTextW(boxText, text, 512);
          looks->push_back("(message box) " + kvp::ToUtf8(kvp::WView(text)));
          return;
        }
        looks->push_back(ListItems(list));
      });
    }
  }
}

// The sheets a user opens: the document sheet as an application opens it (with a prompt), the device
// sheet as the printers folder does.
enum class Sheet { Document, Device };

// Opens the sheet of `printer` (named `name`) and plays `script` on it (`looks` as QueueActions fills
// it, or none), a script that does not end the sheet cancelling it. The texts of the message boxes shown,
// in order.
inline std::vector<std::string> PlayOnSheet(Sheet sheet, HANDLE printer, std::u16string name, const std::string& script,
                                            std::vector<std::string>* looks = nullptr) {
  kvp::ui::ScriptReset();
  kvp::ui::ClearLogs();
  std::vector<std::string> unused;
  QueueActions(script, looks ? looks : &unused);
  kvp::ui::ScriptPressCancel();
  if (sheet == Sheet::Document) {
    std::vector<BYTE> out(8192);
    DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                        DM_IN_PROMPT | DM_OUT_BUFFER);
  } else {
    using PrinterPropertiesFn = BOOL (*)(HWND, HANDLE);
    auto open = reinterpret_cast<PrinterPropertiesFn>(GetProcAddress(LoadLibraryW(u"winspool.drv"), "PrinterProperties"));
    if (open) open(nullptr, printer);
  }
  std::vector<std::string> boxes;
  for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) boxes.push_back(kvp::ToUtf8(m.text));
  return boxes;
}

}  // namespace kvtest
