#include "sheets/tests/lint/sense_lint.h"

#include <algorithm>
#include <map>

#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/resource.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"

namespace uilint {

namespace {

std::u16string TextOf(HWND w) {
  int n = GetWindowTextLengthW(w);
  std::u16string s(size_t(n) + 1, u'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

std::u16string ClassOf(HWND w) {
  WCHAR name[32] = {};
  GetClassNameW(w, name, 32);
  std::u16string s(kvp::WView(name));
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

constexpr WORD kKindUnitEdit = 0x3F;

bool Visible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Enabled(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_DISABLED) == 0; }

// A signed whole number and nothing else (spaces around it allowed).
bool BareNumber(std::u16string t) {
  while (!t.empty() && t.back() == u' ') t.pop_back();
  size_t at = t.find_first_not_of(u' ');
  if (at == std::u16string::npos) return false;
  if (t[at] == u'-') ++at;
  if (at >= t.size()) return false;
  for (; at < t.size(); ++at)
    if (t[at] < u'0' || t[at] > u'9') return false;
  return true;
}

// What a caption says, without its accelerator mark and its trailing colon.
std::u16string Caption(std::u16string t) {
  t.erase(std::remove(t.begin(), t.end(), u'&'), t.end());
  while (!t.empty() && (t.back() == u':' || t.back() == u' ' || t.back() == u'\uff1a')) t.pop_back();
  return t;
}

// A caption that names something: two letters at least (units such as "mm" and "%" repeat by design).
bool Names(const std::u16string& t) {
  int letters = 0;
  for (char16_t c : t)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x3000) ++letters;
  if (letters < 2) return false;
  static const char16_t* const kUnits[] = {u"mm", u"inch", u"in", u"in.", u"pt", u"dpi", u"cm", u"to", u"x"};
  for (const char16_t* u : kUnits)
    if (t == u) return false;
  return true;
}

std::string Utf8(const std::u16string& s) { return kvp::ToUtf8(s); }

// The texts of a dialog template's controls, by id.
std::map<int, std::u16string> TemplateTexts(HMODULE library, WORD id) {
  std::map<int, std::u16string> texts;
  HRSRC r = FindResourceW(library, MAKEINTRESOURCEW(id), RT_DIALOG);
  kvp::DialogDesc t;
  if (!r || !kvp::DecodeDialogTemplate(LockResource(LoadResource(library, r)), SizeofResource(library, r), &t))
    return texts;
  for (const kvp::DialogItem& it : t.items) texts[int(WORD(it.id))] = it.text;
  return texts;
}

}  // namespace

std::string SenseLint::Report() const {
  std::string out;
  for (const Finding& f : findings_) out += f.Line() + "\n";
  return out;
}

void SenseLint::Add(const std::string& dialog, int id, char check, const std::u16string& text, const std::string& why) {
  findings_.push_back(Finding{dialog, id, check, Utf8(text), why});
}

bool SenseLint::HasValueTexts(WORD key) const {
  if (!key) return false;
  switch (ImgNodeType(ImgFindNodeByKey(ctx_, key)) & 0xFF) {
    case 1: case 2: case 4: return true;
    default: break;
  }
  const ITEM_DESC* row = StgFindItemByKey(ctx_, key);
  return row && (StgTypeIsBit(row->type) || (row->ext && row->ext->valueMap));
}

// A summary's lines: each line starts with the label of one of its items; the value after it is that of
// the item's value key, or of its switch while the switch is not 1. A switch's value is on or off.
void SenseLint::Summary(const std::string& dialog, HWND control, int id, const void* extra) {
  const auto* list = static_cast<const SUMMARY_LIST*>(extra);
  std::u16string text = TextOf(control);
  std::vector<std::u16string> lines;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(u"\r\n", at);
    lines.push_back(text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
    if (end == std::u16string::npos) break;
    at = end + 2;
  }
  for (const std::u16string& line : lines) {
    const SUMMARY_ITEM* best = nullptr;
    size_t bestLength = 0;
    for (int i = 0; i < list->count; ++i) {
      WCHAR label[512] = {};
      CfgLoadString(ctx_, list->items[i].label, label, 512, 1);
      std::u16string l(kvp::WView(label));
      if (!l.empty() && l.size() > bestLength && line.compare(0, l.size(), l) == 0) best = &list->items[i], bestLength = l.size();
    }
    if (!best || !BareNumber(line.substr(bestLength))) continue;
    const ITEM_DESC* switchRow = best->switchKey ? StgFindItemByKey(ctx_, best->switchKey) : nullptr;
    bool switched = switchRow && StgGetOptionValue(ctx_, WORD(switchRow->id), nullptr) != 1;
    bool fromSwitch = best->switchKey && (switched || !best->valueKey);
    if (fromSwitch || HasValueTexts(best->valueKey))
      Add(dialog, id, 'g', line, "a number where the setting has value texts");
  }
}

void SenseLint::Walk(HWND dialog, WORD id, const std::string& name, const std::set<int>& closers) {
  DIALOG_DESC* desc = StgFindDialog(ctx_, id);
  std::map<int, std::u16string> templateTexts = TemplateTexts(library_, id);
  int content = 0;
  std::map<std::u16string, int> captions;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!Visible(w)) continue;
    const int cid = WORD(GetDlgCtrlID(w));
    const std::u16string cls = ClassOf(w), text = TextOf(w);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    const bool isStatic = cls == u"static";
    const bool group = cls == u"button" && (style & 0xF) == BS_GROUPBOX;
    // (k) what a user can act on or read a value in, past labels, frames and closers.
    if (!isStatic && !group && !closers.count(cid) && cls != u"scrollbar") ++content;
    // (l) a caption shown twice.
    if ((isStatic || cls == u"button") && !text.empty()) {
      std::u16string c = Caption(text);
      if (Names(c) && ++captions[c] == 2) Add(name, cid, 'l', text, "a second control with this caption");
    }
    const CONTROL_DESC* control = desc ? StgFindControlById(ctx_, desc, WORD(cid)) : nullptr;
    const ITEM_DESC* row = control && control->item ? StgFindItem(ctx_, WORD(control->item->id)) : nullptr;
    if (isStatic && row) {
      ++content;  // a static that shows a setting is a value, not a label
      // (h) the static shows what the template holds, not its setting.
      auto t = templateTexts.find(cid);
      if (!text.empty() && t != templateTexts.end() && t->second == text)
        Add(name, cid, 'h', text, "its setting's static still shows its template text");
    }
    // (g) a value shown as a bare number.
    if (control && control->extra && *static_cast<const WORD*>(control->extra) == STG_EXTRA_TAG4 &&
        cls == u"edit") {
      Summary(name, w, cid, control->extra);
    } else if (row && (isStatic || cls == u"edit") && BareNumber(text) && HasValueTexts(WORD(row->key))) {
      Add(name, cid, 'g', text, "a number where the setting has value texts");
    }
    // (m) a number field that shows no number.
    if (control && control->kind == kKindUnitEdit && cls == u"edit" && text.empty())
      Add(name, cid, 'm', text, "a number field without a value");
    // (i) a combo or list to choose from that offers nothing.
    if (Enabled(w)) {
      int items = -1;
      if (cls == u"combobox") items = int(SendMessageW(w, CB_GETCOUNT, 0, 0));
      if (cls == u"listbox") items = int(SendMessageW(w, LB_GETCOUNT, 0, 0));
      if (cls == u"syslistview32") items = int(SendMessageW(w, LVM_GETITEMCOUNT, 0, 0));
      if (items == 0) Add(name, cid, 'i', text, "an enabled " + Utf8(cls) + " without items");
    }
  }
  if (content == 0) Add(name, 0, 'k', u"", "only labels and closers are shown");
}

std::string ChildrenState(HWND dialog) {
  std::string s;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const std::u16string cls = ClassOf(w);
    s += std::to_string(GetDlgCtrlID(w)) + ":" + std::to_string(GetWindowLongW(w, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) +
         ":" + Utf8(TextOf(w));
    if (cls == u"button") s += ":" + std::to_string(SendMessageW(w, BM_GETCHECK, 0, 0));
    if (cls == u"combobox")
      s += ":" + std::to_string(SendMessageW(w, CB_GETCURSEL, 0, 0)) + "/" + std::to_string(SendMessageW(w, CB_GETCOUNT, 0, 0));
    if (cls == u"listbox")
      s += ":" + std::to_string(SendMessageW(w, LB_GETCURSEL, 0, 0)) + "/" + std::to_string(SendMessageW(w, LB_GETCOUNT, 0, 0));
    s += "\n";
  }
  return s;
}

void SenseLint::Clicks(HWND dialog, const std::string& name, const std::set<int>& closers,
                       const std::function<bool(HWND)>& click, const std::function<std::string()>& settings) {
  std::vector<HWND> buttons;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG type = GetWindowLongW(w, GWL_STYLE) & 0xF;
    if (Visible(w) && Enabled(w) && ClassOf(w) == u"button" && !closers.count(WORD(GetDlgCtrlID(w))) &&
        (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW))
      buttons.push_back(w);
  }
  for (HWND b : buttons) {
    if (!IsWindow(b) || !Visible(b) || !Enabled(b)) continue;
    const std::string before = ChildrenState(dialog), values = settings();
    const std::u16string text = TextOf(b);
    const bool opened = click(b);
    if (!opened && IsWindow(dialog) && ChildrenState(dialog) == before && settings() == values)
      Add(name, WORD(GetDlgCtrlID(b)), 'j', text, "its click opens and changes nothing");
  }
}

}  // namespace uilint
