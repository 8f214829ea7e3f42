#include "sheets/tests/lint/sense_lint.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "config/driver_lists.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "features/fm_options.h"
#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/paint.h"
#include "kvplat/propsheet.h"
#include "kvplat/resource.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "sheets/ctl_draw.h"
#include "sheets/ctl_edits.h"
#include "sheets/dlg_pictures.h"
#include "sheets/dlg_refresh.h"
#include "sheets/dlg_values.h"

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

constexpr WORD kKindUnitEdit = 0x3F, kKindPicture = 0x2, kKindPresetList = 0x32, kKindCheck = 0x16,
               kKindCheckList = 0x31;
constexpr WORD kBooleanNode = 4;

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

// The text a row whose text is `t` draws: a row of a preset list holds its entry's key ("PresetList0")
// and draws that entry's name as shown.
std::u16string DrawnRowText(SETTING_CONTEXT* ctx, const std::u16string& t) {
  if (CfgPresetKeyIndex(t.c_str()) < 0) return t;
  WCHAR name[256] = {};
  CfgReadListEntryText(ctx, t.c_str(), u"Name", name, 256);
  return std::u16string(kvp::WView(name));
}

// The text an owner-drawn row without a string of its own draws: that of the string its item data names.
std::u16string OwnerDataText(SETTING_CONTEXT* ctx, DWORD data) {
  WCHAR t[256] = {};
  if (data && data <= 0xFFFF) CfgLoadString(ctx, WORD(data), t, 256, 1);
  return DrawnRowText(ctx, std::u16string(kvp::WView(t)));
}

// The words before the number a name ends in ("Service switch" of "Service switch 3"); empty for a name
// that ends in no number after a word.
std::u16string WordsBeforeNumber(const std::u16string& name) {
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= u'0' && name[end - 1] <= u'9') --end;
  if (end == name.size()) return {};
  std::u16string words = name.substr(0, end);
  while (!words.empty() && words.back() == u' ') words.pop_back();
  return words;
}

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

// A number in its unit: digits (a sign, a decimal point or comma), then nothing, "%", or a blank and a
// word that holds no digit. "36Autom" and "0.00Auto" are numbers glued to a word.
bool NumberInUnit(const std::u16string& text) {
  size_t at = 0;
  if (at < text.size() && text[at] == u'-') ++at;
  size_t digits = at;
  while (at < text.size() && ((text[at] >= u'0' && text[at] <= u'9') || text[at] == u'.' || text[at] == u','))
    ++at;
  if (at == digits) return false;
  std::u16string rest = text.substr(at);
  if (rest.empty() || rest == u"%") return true;
  if (rest[0] != u' ' || rest.size() < 2) return false;
  return rest.find_first_of(u"0123456789") == std::u16string::npos;
}

std::u16string Trimmed(std::u16string t) {
  while (!t.empty() && (t.back() == u' ' || t.back() == u':' || t.back() == u'\uff1a')) t.pop_back();
  size_t a = t.find_first_not_of(u' ');
  return a == std::u16string::npos ? std::u16string() : t.substr(a);
}

// The Latin words a Japanese interface writes as they are: units, the product's own names, abbreviations.
bool LatinKept(const std::u16string& word) {
  static const char16_t* const kKept[] = {u"OK", u"mm", u"cm", u"pt", u"dpi", u"ZARN", u"KAVRO", u"Lumeta",
                                          u"QT", u"ID", u"IP", u"USB", u"PDF", u"RGB", u"CMYK", u"sRGB",
                                          u"MB", u"KB", u"GB", u"PC", u"No", u"ANSI", u"EMF", u"TrueType"};
  for (const char16_t* k : kKept)
    if (word == k) return true;
  return word.rfind(u"Zarn", 0) == 0;  // the printer's own fonts
}

// The font families of the machine: their names are names, in any language.
std::vector<std::u16string> FontFamilies() {
  std::vector<std::u16string> names;
  HDC dc = GetDC(nullptr);
  LOGFONTW want{};
  want.lfCharSet = 1;  // every character set
  EnumFontFamiliesExW(
      dc, &want,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        reinterpret_cast<std::vector<std::u16string>*>(data)->push_back(std::u16string(kvp::WView(font->lfFaceName)));
        return 1;
      },
      reinterpret_cast<LPARAM>(&names), 0);
  ReleaseDC(nullptr, dc);
  // The longest first, so that a family is taken out before a shorter one its name begins with.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return names;
}

// The font of a control measured on a screen DC: the height of `text` laid into `width` (wrapped at words
// when `wrap`), or its width on one line.
SIZE Measure(HWND w, const std::u16string& text, LONG width, bool wrap, bool prefix) {
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
  RECT r{0, 0, wrap ? width : 0, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r,
            DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE) | (prefix ? 0 : DT_NOPREFIX));
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int FontHeightOf(HWND w) {
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return int(tm.tmHeight);
}

// The last item a tree shows: the last root, or the last child of the last expanded one, and so on.
HTREEITEM LastShownTreeItem(HWND tree) {
  auto next = [tree](HTREEITEM from, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  HTREEITEM last = nullptr;
  for (HTREEITEM at = next(nullptr, TVGN_ROOT); at;) {
    while (HTREEITEM n = next(at, TVGN_NEXT)) at = n;
    last = at;
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = at;
    it.stateMask = TVIS_EXPANDED;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    at = (it.state & TVIS_EXPANDED) ? next(at, TVGN_CHILD) : nullptr;
  }
  return last;
}

// The page a nested sheet shows, when `frame` is the frame of one (a window with a tab row); else null.
HWND ShownPage(HWND frame) {
  bool tabs = false;
  for (HWND w = GetWindow(frame, GW_CHILD); w && !tabs; w = GetWindow(w, GW_HWNDNEXT)) tabs = ClassOf(w) == u"systabcontrol32";
  if (!tabs) return nullptr;
  HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  return page && page != frame && GetParent(page) == frame ? page : nullptr;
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

void SenseLint::ProposedName(const std::string& dialog, int id, const std::u16string& proposed,
                             const std::u16string& stored, const std::u16string& said) {
  const std::string told = said.empty() ? "" : " (told: " + Utf8(said) + ")";
  if (stored.empty())
    Add(dialog, id, 'q', proposed, "OK pressed without typing stored nothing under the proposed name" + told);
  else if (stored != proposed)
    Add(dialog, id, 'q', proposed, "OK pressed without typing stored it as \"" + Utf8(stored) + "\"" + told);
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
    if (!best) continue;
    const ITEM_DESC* switchRow = best->switchKey ? StgFindItemByKey(ctx_, best->switchKey) : nullptr;
    bool switched = switchRow && StgGetOptionValue(ctx_, WORD(switchRow->id), nullptr) != 1;
    bool fromSwitch = best->switchKey && (switched || !best->valueKey);
    // A line of a switch that is off shows the switch ("Pages per sheet: Off"), and is compared as such.
    const WORD key = fromSwitch ? WORD(switchRow ? switchRow->key : 0) : best->valueKey;
    if (key)
      summaryLines_.push_back(SummaryLine{dialog, id, key, line.substr(0, bestLength), Trimmed(line.substr(bestLength))});
    if (!BareNumber(line.substr(bestLength))) continue;
    if (fromSwitch || HasValueTexts(best->valueKey))
      Add(dialog, id, 'g', line, "a number where the setting has value texts");
  }
}

void SenseLint::Walk(HWND dialog, WORD id, const std::string& name, const std::set<int>& closers) {
  // A dialog that opens as a nested sheet shows its controls on the page the sheet opens at; the frame
  // around it holds only the tab row and the closers.
  if (HWND page = ShownPage(dialog)) Walk(page, id, name, closers);
  DIALOG_DESC* desc = StgFindDialog(ctx_, id);
  std::map<int, std::u16string> templateTexts = TemplateTexts(library_, id);
  int content = 0;
  std::map<std::u16string, int> captions;
  std::vector<std::u16string> ticks;  // the captions of the ticks shown so far
  std::map<WORD, int> fields;  // the settings of the number fields shown, for (p)
  std::map<WORD, int> chosen;  // the setting of each control shown, for (p)
  struct Switch {
    int list;
    WORD setting;
    std::u16string text;
  };
  std::vector<Switch> switches;  // the settings the check lists' switches set, for (p)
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
    // (l) a tick whose caption is another tick's with letters added to its last word ("Fold" and
    // "Folding"): nothing tells the two switches apart. A word or a bracket added after a blank says how
    // they differ.
    if (cls == u"button" && ((style & 0xF) == BS_AUTOCHECKBOX || (style & 0xF) == BS_CHECKBOX) && !text.empty()) {
      const std::u16string c = Caption(text);
      auto lettersAdded = [](const std::u16string& longer, const std::u16string& shorter) {
        if (longer.size() <= shorter.size() || longer.compare(0, shorter.size(), shorter) != 0) return false;
        const char16_t next = longer[shorter.size()];
        return next != u' ' && next != u'(' && next != u'\uff08' && next != u'\u3000';
      };
      for (const std::u16string& other : ticks)
        if (Names(c) && Names(other) && (lettersAdded(c, other) || lettersAdded(other, c)))
          Add(name, cid, 'l', text, "a tick named as another tick with letters added: " + Utf8(other));
      ticks.push_back(c);
    }
    const CONTROL_DESC* control = desc ? StgFindControlById(ctx_, desc, WORD(cid)) : nullptr;
    const ITEM_DESC* row = control && control->item ? StgFindItem(ctx_, WORD(control->item->id)) : nullptr;
    if (row) chosen.emplace(WORD(row->id), cid);
    // (k) a picture shown with nothing to draw: the printer's data gives it no pictures, so it is a frame
    // around nothing.
    if (control && control->kind == kKindPicture && !control->ruleNode)
      Add(name, cid, 'k', text, "a picture with nothing to draw");
    if (isStatic && row) {
      ++content;  // a static that shows a setting is a value, not a label
      // (h) the static shows what the template holds, not its setting.
      auto t = templateTexts.find(cid);
      if (!text.empty() && t != templateTexts.end() && t->second == text)
        Add(name, cid, 'h', text, "its setting's static still shows its template text");
      // (t) the static names a tray this printer lacks: no page comes from there, so it says nothing of
      // where they come from.
      if (CtlIsTrayOptionMissing(ctx_, CtlGetValue(ctx_, control)))
        Add(name, cid, 't', text, "it names a tray this printer lacks");
    }
    // (g) a value shown as a bare number.
    if (control && control->extra && *static_cast<const WORD*>(control->extra) == STG_EXTRA_TAG4 &&
        cls == u"edit") {
      Summary(name, w, cid, control->extra);
    } else if (row && (isStatic || cls == u"edit") && BareNumber(text) && HasValueTexts(WORD(row->key))) {
      Add(name, cid, 'g', text, "a number where the setting has value texts");
    }
    // (m) a number field that shows no number; (n) one whose number is glued to a word.
    if (control && control->kind == kKindUnitEdit && cls == u"edit" && text.empty())
      Add(name, cid, 'm', text, "a number field without a value");
    if (control && control->kind == kKindUnitEdit && (cls == u"edit" || isStatic) && !text.empty() &&
        !NumberInUnit(Trimmed(text)))
      Add(name, cid, 'n', text, "a number field whose text is not a number of its unit");
    // (p) a setting shown in a second number field of the same page: one of them offers nothing the
    // other does not.
    if (control && control->kind == kKindUnitEdit && cls == u"edit" && row && !fields.emplace(WORD(row->id), cid).second)
      Add(name, cid, 'p', text, "a second number field of the setting of field " + std::to_string(fields[WORD(row->id)]));
    // What a choice shows for its setting, for (s).
    if (row && row->key && HasValueTexts(WORD(row->key))) {
      std::u16string value;
      if (cls == u"combobox") {
        LRESULT at = SendMessageW(w, CB_GETCURSEL, 0, 0), n = at >= 0 ? SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(at), 0) : -1;
        if (n >= 0) {
          std::u16string t(size_t(n) + 1, u'\0');
          SendMessageW(w, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(t.data()));
          value = kvp::WView(t.c_str());
        }
      } else if (isStatic) {
        value = text;
      }
      if (!Trimmed(value).empty()) shown_[WORD(row->key)].push_back(Shown{name, cid, Trimmed(value)});
    }
    if (isStatic && !text.empty()) statics_.push_back(Shown{name, cid, text});
    // A preset list keeps each row's list key ("PresetList0") as its text and draws the preset's name.
    if (row && (cls == u"combobox" || cls == u"listbox") && !(control && control->kind == kKindPresetList))
      NumberedChoices(name, w, cid, cls == u"combobox", row);
    if (control && cls == u"combobox") SwitchStates(name, w, cid, control);
    // (g) switches of a check list named alike but for a number: each switch does a thing of its own, and
    // such names say none.
    if (control && control->kind == kKindCheckList && cls == u"listbox") {
      std::set<std::u16string> seen;
      for (LRESULT i = 0, n = SendMessageW(w, LB_GETCOUNT, 0, 0); i < n && i < 256; ++i) {
        const std::u16string item = OwnerDataText(ctx_, DWORD(SendMessageW(w, LB_GETITEMDATA, WPARAM(i), 0)));
        const std::u16string words = WordsBeforeNumber(item);
        if (!words.empty() && !seen.insert(words).second) {
          Add(name, cid, 'g', item, "switches named alike but for a number");
          break;
        }
      }
    }
    // The settings the switches of the installable options' list set, for (p).
    if (cls == u"listbox")
      for (LRESULT i = 0, n = SendMessageW(w, LB_GETCOUNT, 0, 0); i < n && i < 256; ++i) {
        const DWORD data = DWORD(SendMessageW(w, LB_GETITEMDATA, WPARAM(i), 0));
        if (const INSTALLABLE_OPTION_ROW* option = FmFindInstallableOption(WORD(data), 0))
          switches.push_back(Switch{cid, option->setting, OwnerDataText(ctx_, data)});
      }
    Overflow(name, w, cid, cls);
    // An edit shows what the driver put there until a user types: an installed entry's name is no name a
    // user typed.
    Latin(name, w, cid, cls, cls == u"edit" && (style & ES_PASSWORD));
    // (i) a combo or list to choose from that offers nothing: enabled, a choice of nothing; greyed, the
    // choice of a setting whose options the printer's data lists, none of them to be had here, or of a
    // switch without its two states.
    int items = -1;
    if (cls == u"combobox") items = int(SendMessageW(w, CB_GETCOUNT, 0, 0));
    if (cls == u"listbox") items = int(SendMessageW(w, LB_GETCOUNT, 0, 0));
    if (cls == u"syslistview32") items = int(SendMessageW(w, LVM_GETITEMCOUNT, 0, 0));
    if (items == 0 && Enabled(w)) Add(name, cid, 'i', text, "an enabled " + Utf8(cls) + " without items");
    const IMG_REF node = control ? IMG_REF(reinterpret_cast<uintptr_t>(control->ruleNode)) : 0;
    if (items == 0 && !Enabled(w) && node && (ImgNodeType(node) & 0xFF) == 1 && ImgNodeOptions(node))
      Add(name, cid, 'i', text, "a greyed " + Utf8(cls) + " without items");
    if (items == 0 && !Enabled(w) && node && (ImgNodeType(node) & 0xFF) == kBooleanNode)
      Add(name, cid, 'i', text, "a greyed " + Utf8(cls) + " of a switch without its two states");
    // (i) a list of the printer's presets that leaves some of them out.
    if (control && control->kind == kKindPresetList && items >= 0 && items < CfgGetPresetCount(ctx_))
      Add(name, cid, 'i', text,
          "the list shows " + std::to_string(items) + " of the printer's " + std::to_string(CfgGetPresetCount(ctx_)) + " presets");
    // (k) a tick that neither a setting nor a data node stands behind: it keeps nothing.
    if (control && control->kind == kKindCheck && !control->ruleNode && !control->item)
      Add(name, cid, 'k', text, "a tick that keeps nothing: no setting and no data node behind it");
    if (Enabled(w)) {
      if (items > 0 && cls != u"syslistview32") BlankItem(name, w, cid, cls == u"combobox", control);
      // (r) a drop-down list that shows no choice of its items.
      if (items > 0 && cls == u"combobox" && (style & 3) == CBS_DROPDOWNLIST && SendMessageW(w, CB_GETCURSEL, 0, 0) < 0)
        Add(name, cid, 'r', text, "a drop-down list with nothing chosen");
    }
  }
  if (content == 0) Add(name, 0, 'k', u"", "only labels and closers are shown");
  // (p) a switch of a check list that sets what another control of the page chooses: one setting offered
  // twice, in two forms.
  for (const Switch& sw : switches)
    if (auto other = chosen.find(sw.setting); other != chosen.end() && other->second != sw.list)
      Add(name, sw.list, 'p', sw.text, "a switch of the check list sets the setting that control " +
                                           std::to_string(other->second) + " chooses");
  ColumnHeads(name, dialog);
  // (k) a frame shown around nothing.
  for (HWND f = GetWindow(dialog, GW_CHILD); f; f = GetWindow(f, GW_HWNDNEXT)) {
    if (!Visible(f) || ClassOf(f) != u"button" || (GetWindowLongW(f, GWL_STYLE) & 0xF) != BS_GROUPBOX) continue;
    RECT box{};
    GetWindowRect(f, &box);
    bool holds = false;
    for (HWND w = GetWindow(dialog, GW_CHILD); w && !holds; w = GetWindow(w, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(w, &r);
      holds = w != f && Visible(w) && r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom;
    }
    if (!holds) Add(name, WORD(GetDlgCtrlID(f)), 'k', TextOf(f), "a frame shown around nothing");
  }
  Radios(name, dialog);
  Switches(name, dialog);
  Bars(name, dialog, desc);
  ListRows(name, dialog);
  ButtonColumn(name, dialog);
}

// (v): a bar whose thumb does not stand where the value stands: the number the field of the same setting
// shows lies outside the bar's range, the thumb is elsewhere (or not at its mirror, for a bar that runs the
// other way), or the bar's range is not the one the field takes.
void SenseLint::Bars(const std::string& dialog, HWND dialogWindow, DIALOG_DESC* desc) {
  if (!desc) return;
  for (HWND bar = GetWindow(dialogWindow, GW_CHILD); bar; bar = GetWindow(bar, GW_HWNDNEXT)) {
    if (!Visible(bar) || ClassOf(bar) != u"scrollbar") continue;
    const CONTROL_DESC* b = StgFindControlById(ctx_, desc, WORD(GetDlgCtrlID(bar)));
    if (!b || !b->item) continue;
    for (HWND field = GetWindow(dialogWindow, GW_CHILD); field; field = GetWindow(field, GW_HWNDNEXT)) {
      const CONTROL_DESC* f = Visible(field) && ClassOf(field) == u"edit"
                                  ? StgFindControlById(ctx_, desc, WORD(GetDlgCtrlID(field)))
                                  : nullptr;
      const std::u16string shown = TextOf(field);
      if (!f || !f->item || f->item->id != b->item->id || !BareNumber(shown)) continue;
      const LONG value = std::stol(Utf8(shown));
      LONG lo = 0, hi = 0;
      SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
      const LONG pos = LONG(SendMessageW(bar, SBM_GETPOS, 0, 0));
      CTL_NUMERIC rec{};
      const std::string where = " (the field shows " + std::to_string(value) + ", the bar runs " + std::to_string(lo) +
                                ".." + std::to_string(hi) + " with its thumb at " + std::to_string(pos) + ")";
      if (CtlGetNumericRecord(f, &rec) && (rec.minimum != lo || rec.maximum != hi))
        Add(dialog, GetDlgCtrlID(bar), 'v', shown, "the bar's range is not the field's " + std::to_string(rec.minimum) +
                                                       ".." + std::to_string(rec.maximum) + where);
      else if (value < lo || value > hi || (pos != value && pos != lo + hi - value))
        Add(dialog, GetDlgCtrlID(bar), 'v', shown, "the bar's thumb does not stand where the value stands" + where);
    }
  }
}

// (a): a list of several rows that shows fewer than two at a time: a user sees one choice and a bar.
void SenseLint::ListRows(const std::string& dialog, HWND dialogWindow) {
  for (HWND w = GetWindow(dialogWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!Visible(w) || ClassOf(w) != u"listbox" || SendMessageW(w, LB_GETCOUNT, 0, 0) < 2) continue;
    RECT client{};
    GetClientRect(w, &client);
    const LRESULT row = SendMessageW(w, LB_GETITEMHEIGHT, 0, 0);
    if (row > 0 && client.bottom - client.top < 2 * row)
      Add(dialog, GetDlgCtrlID(w), 'a', TextOf(w),
          "a list of several rows " + std::to_string(client.bottom - client.top) + " high, its rows " +
              std::to_string(row) + ": it shows one at a time");
  }
}

// (b): a dialog of its own whose closing buttons stand neither in a row below every field nor in a
// column of buttons beside the fields: they are halfway up a column of fields.
void SenseLint::ButtonColumn(const std::string& dialog, HWND dialogWindow) {
  if (GetWindowLongW(dialogWindow, GWL_STYLE) & WS_CHILD) return;
  RECT closers{};
  bool any = false;
  std::vector<std::pair<RECT, bool>> others;  // each other control, and whether it is a push button
  for (HWND w = GetWindow(dialogWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!Visible(w)) continue;
    RECT r{};
    GetWindowRect(w, &r);
    const WORD id = WORD(GetDlgCtrlID(w));
    const LONG type = GetWindowLongW(w, GWL_STYLE) & 0xF;
    const bool button = ClassOf(w) == u"button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
    if (button && (id == IDOK || id == IDCANCEL || id == IDCLOSE || id == IDHELP)) {
      if (!any) closers = r;
      closers = RECT{std::min(closers.left, r.left), std::min(closers.top, r.top), std::max(closers.right, r.right),
                     std::max(closers.bottom, r.bottom)};
      any = true;
    } else {
      others.emplace_back(r, button);
    }
  }
  if (!any) return;
  bool row = true, column = true;
  for (const auto& [r, button] : others) {
    row = row && (button || r.bottom <= closers.top);
    column = column && (button || r.right <= closers.left || r.left >= closers.right);
  }
  if (!row && !column)
    Add(dialog, 0, 'b', TextOf(dialogWindow),
        "its closing buttons stand neither below everything else nor in a column of buttons");
}

// (c): the heads of a grid's columns (the statics standing right above a list, side by side) past its
// first, the row number: each names a column a user fills through a control of the dialog, so some other
// text shown in the dialog names it too ("Tray" and "Chapter tray:"). A head nothing else names is a
// column the dialog gives no way to set.
void SenseLint::ColumnHeads(const std::string& dialog, HWND dialogWindow) {
  auto lower = [](std::u16string t) {
    for (char16_t& c : t)
      if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return t;
  };
  for (HWND list = GetWindow(dialogWindow, GW_CHILD); list; list = GetWindow(list, GW_HWNDNEXT)) {
    if (!Visible(list) || ClassOf(list) != u"listbox") continue;
    RECT box{};
    GetWindowRect(list, &box);
    const int gap = FontHeightOf(list) / 2 + 1;
    std::vector<std::pair<LONG, HWND>> heads;
    for (HWND w = GetWindow(dialogWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(w, &r);
      if (Visible(w) && ClassOf(w) == u"static" && !TextOf(w).empty() && r.bottom <= box.top &&
          box.top - r.bottom <= gap && r.left >= box.left - 2 && r.right <= box.right + 2)
        heads.push_back({r.left, w});
    }
    if (heads.size() < 2) continue;
    std::sort(heads.begin(), heads.end());
    for (size_t h = 1; h < heads.size(); ++h) {
      const std::u16string head = lower(Caption(TextOf(heads[h].second)));
      bool named = false;
      for (HWND w = GetWindow(dialogWindow, GW_CHILD); w && !named; w = GetWindow(w, GW_HWNDNEXT)) {
        bool isHead = false;
        for (const auto& other : heads) isHead = isHead || other.second == w;
        named = !isHead && w != list && Visible(w) && lower(TextOf(w)).find(head) != std::u16string::npos;
      }
      if (!named)
        Add(dialog, WORD(GetDlgCtrlID(heads[h].second)), 'c', TextOf(heads[h].second),
            "a column of the grid that nothing shown in the dialog sets");
    }
  }
}

// (i): an item of a combo or list that shows nothing. An item with a text shows it; an owner-drawn item
// without one shows the text or the picture of the option its data names, or the control's own picture of
// that option.
void SenseLint::BlankItem(const std::string& dialog, HWND w, int id, bool combo, const CONTROL_DESC* control) {
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const bool ownerDrawn = combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                                : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  const bool strings = !ownerDrawn || (style & (combo ? CBS_HASSTRINGS : LBS_HASSTRINGS)) != 0;
  const LRESULT n = SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && i < 256; ++i) {
    if (strings) {
      const LRESULT len = SendMessageW(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0);
      std::u16string t(size_t(len > 0 ? len : 0) + 1, u'\0');
      if (len > 0) SendMessageW(w, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
      if (!Trimmed(std::u16string(kvp::WView(t.c_str()))).empty()) continue;
    }
    if (ownerDrawn) {
      const DWORD data = DWORD(SendMessageW(w, combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(i), 0));
      WCHAR option[256] = {};
      if (data && data <= 0xFFFF) CfgLoadString(ctx_, WORD(data), option, 256, 1);
      DWORD bytes = 0;
      if (option[0] || (data && DlgFindPictureResource(ctx_, data, &bytes)) ||
          (control && data <= 0xFFFF && CtlPictureOfItem(control, WORD(data))))
        continue;
    }
    Add(dialog, id, 'i', u"", "item " + std::to_string(i) + " shows neither a text nor a picture");
    return;
  }
}

// (g): a switch offered in a drop-down list whose two states the printer's data names as two things of
// their own (its words for them are not "off": all pages or the first page, face up or face down), shown
// as "Off" and "On", which say neither.
void SenseLint::SwitchStates(const std::string& dialog, HWND w, int id, const CONTROL_DESC* control) {
  const IMG_REF node = IMG_REF(reinterpret_cast<uintptr_t>(control->ruleNode));
  if (!node || (ImgNodeType(node) & 0xFF) != kBooleanNode) return;
  const IMG_REF states = ImgNodeOptions(node);
  if (!states) return;
  auto word = [](uint64_t text) {
    std::string w = text ? reinterpret_cast<const char*>(uintptr_t(text)) : "";
    for (char& c : w) c = char(std::toupper(uint8_t(c)));
    return w;
  };
  const std::string off = word(DFC_GET(states, BOOLEAN_VALUE, falseCommand));
  const std::string on = word(DFC_GET(states, BOOLEAN_VALUE, trueCommand));
  if (off.empty() || off == "OFF" || on.empty()) return;
  WCHAR offName[64] = {}, onName[64] = {};
  CfgLoadString(ctx_, DLG_STR_FALSE, offName, 64, 1);
  CfgLoadString(ctx_, DLG_STR_TRUE, onName, 64, 1);
  for (LRESULT i = 0, n = SendMessageW(w, CB_GETCOUNT, 0, 0); i < n && i < 256; ++i) {
    const LRESULT len = SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(i), 0);
    std::u16string t(size_t(len > 0 ? len : 0) + 1, u'\0');
    if (len > 0) SendMessageW(w, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
    const std::u16string item = Trimmed(std::u16string(kvp::WView(t.c_str())));
    if (item == kvp::WView(offName) || item == kvp::WView(onName)) {
      Add(dialog, id, 'g', item, "a choice between " + off + " and " + on + " named as a switch's off and on");
      return;
    }
  }
}

// (g): a choice named by its stored number ("Matching mode 1" for the stored 1) where a name belongs.
void SenseLint::NumberedChoices(const std::string& dialog, HWND w, int id, bool combo, const ITEM_DESC* row) {
  const ITEM_VALUE_MAP* map = row->ext ? row->ext->valueMap : nullptr;
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const bool ownerData = combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(style & CBS_HASSTRINGS)
                               : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS);
  if (!map) return;
  const LRESULT n = SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n && i < 256; ++i) {
    const DWORD option = DWORD(SendMessageW(w, combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(i), 0));
    std::u16string text;
    if (ownerData) {
      text = OwnerDataText(ctx_, option);
    } else {
      const LRESULT len = SendMessageW(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0);
      std::u16string t(size_t(len > 0 ? len : 0) + 1, u'\0');
      if (len > 0) SendMessageW(w, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
      text = DrawnRowText(ctx_, std::u16string(kvp::WView(t.c_str())));
    }
    for (const ITEM_VALUE_MAP* m = map; m->option; ++m) {
      if (m->option != option) continue;
      const std::string number = std::to_string(m->stored);
      const std::u16string tail(number.begin(), number.end());
      // A name that ends in its stored number after a word: "Colour balance 16", "カラーバランス16".
      if (text.size() > tail.size() + 1 && text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
          !(text[text.size() - tail.size() - 1] >= u'0' && text[text.size() - tail.size() - 1] <= u'9')) {
        Add(dialog, id, 'g', text, "a choice named by its stored number");
        return;
      }
      break;
    }
  }
}

// (o): a box whose text or rows do not all fit shows the rest through a scroll bar that takes it there.
void SenseLint::Overflow(const std::string& dialog, HWND w, int id, const std::u16string& cls) {
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  RECT c{};
  GetClientRect(w, &c);
  if (c.bottom <= 2 || c.right <= 2) return;  // folded away to a dot
  const std::u16string text = TextOf(w);
  if (cls == u"static" && !text.empty()) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != 0xB && type != 0xC) return;
    const bool wrap = type <= SS_RIGHT;
    SIZE need = Measure(w, text, c.right, wrap, !(style & SS_NOPREFIX));
    // Wrapped or not, a line wider than the box (a word, or a run of Japanese with no blank) is cut.
    if ((wrap && need.cy > c.bottom + 1) || need.cx > c.right)
      Add(dialog, id, 'o', text,
          "the text does not fit its box (" + std::to_string(need.cx) + " x " + std::to_string(need.cy) +
              " pixels in " + std::to_string(c.right) + " x " + std::to_string(c.bottom) + ")");
    return;
  }
  // The rows: whether the last is below the box while the first is at its top, and whether scrolling to
  // the bottom moves the first row shown.
  auto scrolls = [w](auto top) {
    SendMessageW(w, WM_VSCROLL, SB_BOTTOM, 0);
    const bool moved = top() > 0;
    SendMessageW(w, WM_VSCROLL, SB_TOP, 0);
    return moved;
  };
  bool over = false, moved = false;
  if (cls == u"listbox" && !(style & LBS_MULTICOLUMN)) {
    const LRESULT n = SendMessageW(w, LB_GETCOUNT, 0, 0);
    RECT r{};
    over = n > 0 && SendMessageW(w, LB_GETTOPINDEX, 0, 0) == 0 &&
           SendMessageW(w, LB_GETITEMRECT, WPARAM(n - 1), reinterpret_cast<LPARAM>(&r)) != LB_ERR && r.bottom > c.bottom;
    if (over) moved = (style & WS_VSCROLL) && scrolls([w] { return SendMessageW(w, LB_GETTOPINDEX, 0, 0); });
  } else if (cls == u"syslistview32") {
    const LRESULT n = SendMessageW(w, LVM_GETITEMCOUNT, 0, 0);
    RECT r{};
    over = n > 0 && SendMessageW(w, LVM_GETTOPINDEX, 0, 0) == 0 &&
           SendMessageW(w, LVM_GETITEMRECT, WPARAM(n - 1), reinterpret_cast<LPARAM>(&r)) && r.bottom > c.bottom;
    if (over) moved = scrolls([w] { return SendMessageW(w, LVM_GETTOPINDEX, 0, 0); });
  } else if (cls == u"systreeview32") {
    RECT r{};
    HTREEITEM last = LastShownTreeItem(w), first = reinterpret_cast<HTREEITEM>(SendMessageW(w, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    // The rectangle names the item on the way in: its handle is copied into the rectangle's first bytes.
    static_assert(sizeof last <= sizeof r);
    std::memcpy(&r, &last, sizeof last);
    over = last && SendMessageW(w, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)) && r.bottom > c.bottom;
    if (over)
      moved = scrolls([w, first] { return SendMessageW(w, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0) != reinterpret_cast<LRESULT>(first); });
  } else if (cls == u"edit" && (style & ES_MULTILINE)) {
    const LRESULT lines = SendMessageW(w, EM_GETLINECOUNT, 0, 0);
    over = !text.empty() && lines * FontHeightOf(w) + 1 > c.bottom;
    if (over) moved = (style & WS_VSCROLL) && scrolls([w] { return SendMessageW(w, EM_GETFIRSTVISIBLELINE, 0, 0); });
  }
  if (over && !moved) Add(dialog, id, 'o', text, "rows overflow the box with no scroll bar to reach them");
}

// (r): every group of radio buttons shown has one chosen. Radio buttons shown one after the other, each
// a group of its own ("On", "Off"), read as one group too: with none chosen they offer a choice that
// shows none.
void SenseLint::Radios(const std::string& dialog, HWND dialogWindow) {
  int first = 0, shown = 0, chosen = 0;
  // A lone radio button is one choice beside others of another kind (a list, a field), not a group.
  auto close = [&] {
    if (shown > 1 && !chosen) Add(dialog, first, 'r', u"", "a radio group with nothing chosen");
    first = shown = chosen = 0;
  };
  // The run of radio buttons shown one after the other, each a group of its own.
  int runFirst = 0, runShown = 0, runChosen = 0;
  auto closeRun = [&] {
    if (runShown > 1 && !runChosen) Add(dialog, runFirst, 'r', u"", "radio buttons side by side with nothing chosen");
    runFirst = runShown = runChosen = 0;
  };
  for (HWND w = GetWindow(dialogWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    const bool radio = ClassOf(w) == u"button" && ((style & 0xF) == BS_RADIOBUTTON || (style & 0xF) == BS_AUTORADIOBUTTON);
    if (Visible(w) && !(radio && (style & WS_GROUP))) closeRun();
    if ((style & WS_GROUP) || !radio) {
      if (!radio && !(style & WS_GROUP)) continue;
      close();
    }
    if (!radio || !Visible(w)) continue;
    if (!shown) first = WORD(GetDlgCtrlID(w));
    ++shown;
    const bool checked = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked) ++chosen;
    if (!(style & WS_GROUP)) continue;
    if (!runShown) runFirst = WORD(GetDlgCtrlID(w));
    ++runShown;
    if (checked) ++runChosen;
  }
  close();
  closeRun();
}

// (w): a field named after a tick of its dialog ("Binding margin" and "Binding margin (in):") holds what
// the tick switches on. Enabled while the tick is off, it offers a value that is not in effect.
void SenseLint::Switches(const std::string& dialog, HWND dialogWindow) {
  std::map<std::u16string, bool> ticks;  // a tick's caption, and whether it is ticked
  for (HWND w = GetWindow(dialogWindow, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const LONG type = GetWindowLongW(w, GWL_STYLE) & 0xF;
    if (Visible(w) && ClassOf(w) == u"button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
      ticks[Caption(TextOf(w))] = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  for (HWND label = GetWindow(dialogWindow, GW_CHILD); label; label = GetWindow(label, GW_HWNDNEXT)) {
    if (!Visible(label) || ClassOf(label) != u"static") continue;
    // The label's name without the unit in brackets after it.
    std::u16string named = Caption(TextOf(label));
    if (const size_t open = named.rfind(u'('); !named.empty() && named.back() == u')' && open != std::u16string::npos)
      named = Trimmed(named.substr(0, open));
    // Named after a tick: its caption, or its caption and a word more ("Zoom type:" of the tick "Zoom").
    auto tick = ticks.find(named);
    for (auto t = ticks.begin(); tick == ticks.end() && t != ticks.end(); ++t)
      if (Names(t->first) && named.size() > t->first.size() + 1 && named.compare(0, t->first.size(), t->first) == 0 &&
          named[t->first.size()] == u' ')
        tick = t;
    if (named.empty() || tick == ticks.end() || tick->second) continue;
    HWND field = GetWindow(label, GW_HWNDNEXT);
    if (field && Visible(field) && Enabled(field) && ClassOf(field) != u"static")
      Add(dialog, WORD(GetDlgCtrlID(field)), 'w', TextOf(field), "enabled while its switch \"" + Utf8(tick->first) + "\" is off");
  }
}

// (e): in a Japanese dialog, a word of two Latin letters or more that is not a name the user typed, a unit
// or the product's own name.
void SenseLint::Latin(const std::string& dialog, HWND w, int id, const std::u16string& cls, bool typed) {
  if (!japanese_ || typed) return;
  std::vector<std::u16string> texts{TextOf(w)};
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  auto items = [&](UINT count, UINT length, UINT get) {
    const LRESULT n = SendMessageW(w, count, 0, 0);
    for (LRESULT i = 0; i < n && i < 256; ++i) {
      const LRESULT len = SendMessageW(w, length, WPARAM(i), 0);
      if (len < 0) continue;
      std::u16string t(size_t(len) + 1, u'\0');
      SendMessageW(w, get, WPARAM(i), reinterpret_cast<LPARAM>(t.data()));
      texts.push_back(DrawnRowText(ctx_, std::u16string(kvp::WView(t.c_str()))));
    }
  };
  const bool ownerData = (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS);
  if (cls == u"combobox" && !ownerData) items(CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
  if (cls == u"listbox" && !ownerData) items(LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
  // An owner-drawn list without strings draws the text of the string its item data names.
  if ((cls == u"combobox" || cls == u"listbox") && ownerData) {
    const bool combo = cls == u"combobox";
    const LRESULT n = SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && i < 256; ++i) {
      texts.push_back(OwnerDataText(ctx_, DWORD(SendMessageW(w, combo ? CB_GETITEMDATA : LB_GETITEMDATA, WPARAM(i), 0))));
    }
  }
  if (cls == u"syslistview32") {
    const LRESULT n = SendMessageW(w, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n && i < 256; ++i)
      for (int k = 0; k < 6; ++k) {
        WCHAR t[260] = {};
        LVITEMW it{};
        it.iSubItem = k;
        it.pszText = t;
        it.cchTextMax = 260;
        SendMessageW(w, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
        texts.push_back(std::u16string(kvp::WView(t)));
      }
  }
  static const std::vector<std::u16string> families = FontFamilies();
  // The driver installs no colour profile: a stored profile's name is one the user typed.
  auto profileName = [&](const std::u16string& t) {
    for (int n = 0, count = StgGetCmmCount(ctx_); n < count; ++n) {
      WCHAR mode[STG_CMM_TEXT_CHARS] = {}, path[STG_CMM_TEXT_CHARS] = {};
      StgReadCmmProfile(ctx_, n, mode, path);
      if (mode[0] && t == kvp::WView(mode)) return true;
    }
    return false;
  };
  // A face the settings store is a font's name too, where this machine lacks it: the face lists show it as
  // it is stored.
  auto storedFace = [&](const std::u16string& t) {
    for (WORD id : {sid::rdmHFFontName, sid::rdmCopyProtectFontName, sid::wdmWmFontName}) {
      const ITEM_DESC* row = StgFindItem(ctx_, id);
      std::u16string face(row ? StgTypeLength(row->type) + 2 : 0, u'\0');
      if (row && StgGetString(ctx_, row, face.data()) && face[0] && t == kvp::WView(face.c_str())) return true;
    }
    return false;
  };
  for (std::u16string t : texts) {
    // A path or a file pattern names files of the machine; a font family's name is a name.
    if (t.find(u":\\") != std::u16string::npos || profileName(t) || storedFace(t)) continue;
    for (const std::u16string& f : families)
      for (size_t at = f.empty() ? std::u16string::npos : t.find(f); at != std::u16string::npos; at = t.find(f))
        t.replace(at, f.size(), u" ");
    auto latin = [&](size_t i) { return i < t.size() && ((t[i] >= u'A' && t[i] <= u'Z') || (t[i] >= u'a' && t[i] <= u'z')); };
    auto digit = [&](size_t i) { return i < t.size() && t[i] >= u'0' && t[i] <= u'9'; };
    for (size_t at = 0; at < t.size();) {
      if (!latin(at)) {
        ++at;
        continue;
      }
      size_t end = at;
      while (latin(end)) ++end;
      const std::u16string word = t.substr(at, end - at);
      // Glued to a number ("A4", "8K"), a file's extension, or the inch after a size ("8.5 x 11 in").
      const bool glued = (at > 0 && digit(at - 1)) || digit(end);
      const bool extension = at > 0 && t[at - 1] == u'.';
      const bool unit = word == u"in" && at >= 2 && t[at - 1] == u' ' && digit(at - 2);
      if (word.size() >= 2 && !glued && !extension && !unit && !LatinKept(word)) {
        Add(dialog, id, 'e', t, "a Latin word in a Japanese dialog: " + Utf8(word));
        break;
      }
      at = end;
    }
  }
}

namespace {

int DialogNumber(const std::string& name) { return std::atoi(name.c_str() + std::min<size_t>(3, name.size())); }

// The summary may say more after the choice's own text ("A4 (210 x 297 mm)").
bool SameValue(const std::u16string& summary, const std::u16string& shown) {
  return summary == shown || (summary.size() > shown.size() && summary.compare(0, shown.size(), shown) == 0 &&
                              (summary[shown.size()] == u' ' || summary[shown.size()] == u'('));
}

}  // namespace

void SenseLint::CompareSummaries() {
  std::set<std::pair<std::string, int>> told;
  auto compare = [&](const SummaryLine& line, const std::string& dialog, int control, const std::u16string& shown,
                     bool same) {
    ++compared_[DialogNumber(line.dialog)];
    ++compared_[DialogNumber(dialog)];
    if (same || !told.insert({dialog, control}).second) return;
    Add(dialog, control, 's', shown,
        "shown differently from its summary line in " + line.dialog + ": " + Utf8(line.label) + Utf8(line.value));
  };
  for (size_t i = 0; i < summaryLines_.size(); ++i) {
    const SummaryLine& line = summaryLines_[i];
    // A choice or a static bound to the line's setting.
    if (auto found = shown_.find(line.key); found != shown_.end())
      for (const Shown& s : found->second) compare(line, s.dialog, s.control, s.text, SameValue(line.value, s.text));
    // The same setting's line in another summary.
    for (size_t k = i + 1; k < summaryLines_.size(); ++k) {
      const SummaryLine& other = summaryLines_[k];
      if (other.key != line.key || other.dialog == line.dialog) continue;
      compare(line, other.dialog, other.control, other.label + other.value,
              SameValue(line.value, other.value) || SameValue(other.value, line.value));
    }
    // A static of another dialog that names the setting under the line's label.
    const std::u16string label = Trimmed(line.label);
    for (const Shown& s : statics_) {
      if (s.dialog == line.dialog || label.empty() || s.text.size() <= label.size() || s.text.compare(0, label.size(), label) != 0)
        continue;
      const std::u16string rest = s.text.substr(label.size());
      if (rest[0] != u':' && rest[0] != u'\uff1a' && rest[0] != u'\r') continue;
      std::vector<std::u16string> values;
      for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find(u"\r\n", at);
        std::u16string v = Trimmed(rest.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
        while (!v.empty() && (v[0] == u':' || v[0] == u'\uff1a' || v[0] == u' ')) v.erase(0, 1);
        if (!v.empty()) values.push_back(v);
        if (end == std::u16string::npos) break;
        at = end + 2;
      }
      if (values.empty()) continue;
      bool same = false;
      for (const std::u16string& v : values) same = same || SameValue(line.value, v);
      compare(line, s.dialog, s.control, s.text, same);
    }
  }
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

void SenseLint::ReadOnlyView(HWND dialog, const std::string& name, const std::set<int>& closers,
                             const std::function<std::string()>& settings) {
  if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) return;  // a page closes with its sheet's buttons
  auto shown = [](HWND w) { return w && Visible(w) && Enabled(w); };
  if (!shown(GetDlgItem(dialog, IDOK)) || !shown(GetDlgItem(dialog, IDCANCEL))) return;
  // A nested sheet's frame: its pages hold what it sets.
  if (ShownPage(dialog)) return;
  std::vector<HWND> lists;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    // A button that puts defaults back is there because the dialog sets something.
    const WORD id = WORD(GetDlgCtrlID(w));
    if (!shown(w) || (closers.count(id) && (id == IDOK || id == IDCANCEL || id == IDCLOSE || id == IDHELP))) continue;
    const std::u16string cls = ClassOf(w);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    if (cls == u"button" && (style & 0xF) != BS_GROUPBOX) return;  // a button, a tick or a radio button
    if (cls == u"combobox" || cls == u"scrollbar" || cls == u"msctls_trackbar32" || cls == u"msctls_updown32") return;
    if (cls == u"edit" && !(style & ES_READONLY)) return;
    if (cls == u"listbox") lists.push_back(w);
  }
  // A row that, chosen, changes a setting makes the dialog one that sets something.
  const std::string before = settings();
  for (HWND list : lists) {
    const LRESULT chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
    bool sets = false;
    for (LRESULT row = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); row < n && row < 64 && !sets; ++row) {
      if (row == chosen) continue;
      SendMessageW(list, LB_SETCURSEL, WPARAM(row), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      kvp::ui::RunUntilIdle();
      sets = settings() != before;
    }
    if (IsWindow(list) && chosen >= 0 && SendMessageW(list, LB_GETCURSEL, 0, 0) != chosen) {
      SendMessageW(list, LB_SETCURSEL, WPARAM(chosen), 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
      kvp::ui::RunUntilIdle();
    }
    if (sets) return;
  }
  Add(name, 0, 'd', TextOf(dialog), "nothing in it changes a setting, and it closes with OK and Cancel");
}

void SenseLint::Unreached(const std::string& language, const std::set<int>& offered, const std::set<int>& reached) {
  for (int id : offered)
    if (!reached.count(id))
      Add(language + " " + std::to_string(id), 0, 'u', u"", "offered, but nothing a user can operate on the sheets opens it");
}

void SenseLint::SilentCustomSizes(const std::string& language,
                                  const std::vector<std::tuple<int, int, std::u16string>>& choices) {
  for (const auto& [dialog, control, text] : choices)
    Add(language + " " + std::to_string(dialog), control, 'f', text,
        "chooses a custom size typed for the job and opens no input of that size");
}

void ReachWalk::Walk(HWND page, WORD id) {
  reached_.insert(id);
  // A page a nested sheet showed before (the document pages in the preset change's sheet) may show more
  // in its own sheet: it is walked again.
  walked_.insert(id);
  WalkControls(page);
}

bool ReachWalk::Operate(const std::function<void()>& act) {
  const int before = opened_;
  kvp::ui::ScriptReset();
  acts_.push_back(Act{GetActiveWindow(), ctx_->dialogInUse});
  kvp::ui::ScriptCall([this] { Opened(); });
  act();
  kvp::ui::RunUntilIdle();  // what the act posted, with what it opens still looked at
  kvp::ui::ScriptReset();
  acts_.pop_back();
  return opened_ != before;
}

void ReachWalk::Opened() {
  HWND active = GetActiveWindow();
  if (acts_.empty() || !active || active == acts_.back().active) return;  // nothing opened: the act goes on
  ++opened_;
  // A driver dialog, a nested sheet (whose dialog in use is the page it was asked to open at) or a file
  // dialog the launcher opened; else a message box.
  DIALOG_DESC* dialog = PgFindByWindow(ctx_, active);
  const std::vector<int> pages = kvp::ui::SheetPageIds(active);
  if (!dialog && ctx_->dialogInUse != acts_.back().inUse) {
    DIALOG_DESC* inUse = StgFindDialog(ctx_, WORD(ctx_->dialogInUse));
    if (inUse && (!pages.empty() || (inUse->kind & (STG_DIALOG_FILE_MASK | STG_DIALOG_FOLDER)))) dialog = inUse;
  }
  if (!dialog) {
    HWND first = nullptr;
    for (HWND w = GetWindow(active, GW_CHILD); w && !first; w = GetWindow(w, GW_HWNDNEXT))
      if (ClassOf(w) == u"button") first = w;
    // Answered, the box may lead on to a dialog; a window with nothing to answer ends on its own.
    if (!first) return;
    kvp::ui::ScriptAnswer(WORD(GetDlgCtrlID(first)));
    kvp::ui::ScriptCall([this] { Opened(); });
    return;
  }
  reached_.insert(dialog->id);
  for (int id : pages) reached_.insert(id);
  if (walked_.insert(dialog->id).second) {
    acts_.push_back(Act{active, ctx_->dialogInUse});
    // A nested sheet: each of its pages brought to the front and walked, then its frame's own buttons. The
    // sheet is named after the page it opened at, which is walked all the same.
    for (size_t i = 0; i < pages.size(); ++i) {
      if ((pages[i] != dialog->id && walked_.count(pages[i])) || !IsWindow(active)) continue;
      SendMessageW(active, PSM_SETCURSEL, WPARAM(i), 0);
      kvp::ui::RunUntilIdle();
      walked_.insert(pages[i]);
      if (HWND page = reinterpret_cast<HWND>(SendMessageW(active, PSM_GETCURRENTPAGEHWND, 0, 0))) WalkControls(page);
    }
    if (IsWindow(active)) WalkControls(active);
    acts_.pop_back();
    kvp::ui::ScriptReset();
    kvp::ui::ScriptPressCancel();
    // What the cancel asks (a message box) is answered; a dialog that stays is left to end on its own.
    kvp::ui::ScriptCall([this] { Opened(); });
    return;
  }
  kvp::ui::ScriptPressCancel();
}

namespace {

// Whether the size list `w` of `window` now holds a one-off custom size: the paper size typed for the job
// (256) or the print size typed for it (448).
bool ChoseOneOffCustomSize(SETTING_CONTEXT* ctx, HWND window, HWND w) {
  const CONTROL_DESC* c = CtlFindByWindow(ctx, PgFindByWindow(ctx, window), w);
  if (!c || !c->item) return false;
  const uint64_t value = StgGetValue(ctx, c->item->id, nullptr);
  return (c->item->id == sid::dmPaperSize && value == 256) || (c->item->id == sid::rdmOutPaperSize && value == 448);
}

int DialogIdOf(SETTING_CONTEXT* ctx, HWND window) {
  const DIALOG_DESC* d = PgFindByWindow(ctx, window);
  return d ? d->id : 0;
}

}  // namespace

void ReachWalk::WalkControls(HWND window) {
  std::vector<HWND> children;
  for (HWND w = GetWindow(window, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
  auto click = [](HWND w) { return [w] { SendMessageW(w, BM_CLICK, 0, 0); }; };
  // The switches the walk switched on, put back once the controls after them are walked: what those open
  // may need the switch on, as a user leaves it (the zoom type that zooms apart opens its dialog only
  // while zoom is on).
  std::vector<HWND> switchedOn;
  for (HWND w : children) {
    if (!IsWindow(w) || !IsWindow(window) || !Visible(w) || !Enabled(w) || closers_.count(WORD(GetDlgCtrlID(w)))) continue;
    const std::u16string cls = ClassOf(w);
    const LONG style = GetWindowLongW(w, GWL_STYLE), type = style & 0xF;
    const WORD id = WORD(GetDlgCtrlID(w));
    if (cls == u"static") {
      // Shift and Ctrl with a right double-click over a label or a picture reach the dialog under it.
      RECT r{};
      GetWindowRect(w, &r);
      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ScreenToClient(window, &p);
      Operate([&] { SendMessageW(window, WM_RBUTTONDBLCLK, MK_CONTROL | MK_SHIFT, MAKELPARAM(p.x, p.y)); });
    } else if (cls == u"button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)) {
      Operate(click(w));
    } else if (cls == u"button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE)) {
      const LRESULT before = SendMessageW(w, BM_GETCHECK, 0, 0);
      Operate(click(w));
      if (IsWindow(w) && SendMessageW(w, BM_GETCHECK, 0, 0) != before && Enabled(w)) {
        if (before == BST_UNCHECKED)
          switchedOn.push_back(w);
        else
          Operate(click(w));
      }
    } else if (cls == u"button" && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
      if (SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED) continue;
      // The group's choice before, to be put back.
      HWND chosen = nullptr;
      for (HWND g = GetNextDlgGroupItem(window, w, FALSE); g && g != w && !chosen; g = GetNextDlgGroupItem(window, g, FALSE))
        if (SendMessageW(g, BM_GETCHECK, 0, 0) == BST_CHECKED) chosen = g;
      Operate(click(w));
      if (chosen && IsWindow(chosen) && Visible(chosen) && Enabled(chosen)) Operate(click(chosen));
    } else if (cls == u"combobox" || (cls == u"listbox" && !(style & (LBS_NOSEL | LBS_MULTIPLESEL)))) {
      const bool combo = cls == u"combobox";
      const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, get = combo ? CB_GETCURSEL : LB_GETCURSEL,
                 set = combo ? CB_SETCURSEL : LB_SETCURSEL;
      const WORD changed = combo ? CBN_SELCHANGE : LBN_SELCHANGE;
      const LRESULT before = SendMessageW(w, get, 0, 0);
      auto choose = [&](LRESULT row) {
        return [&, row] {
          SendMessageW(w, set, WPARAM(row), 0);
          SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, changed), reinterpret_cast<LPARAM>(w));
        };
      };
      // Each other row (of a long list, the first 64), then the row chosen before.
      for (LRESULT row = 0; IsWindow(w) && row < SendMessageW(w, count, 0, 0) && row < 64; ++row) {
        if (row == before || !Visible(w) || !Enabled(w)) continue;
        if (!Operate(choose(row)) && IsWindow(w) && ChoseOneOffCustomSize(ctx_, window, w))
          silentCustomSizes_.emplace_back(DialogIdOf(ctx_, window), id, TextOf(w));
      }
      if (before >= 0 && IsWindow(w) && SendMessageW(w, get, 0, 0) != before && Enabled(w)) Operate(choose(before));
      // The row a drop-down shows, picked again: a list of what to open opens what it names.
      if (combo && before >= 0 && IsWindow(w) && Visible(w) && Enabled(w))
        Operate([&] { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(w)); });
    }
  }
  for (auto w = switchedOn.rbegin(); w != switchedOn.rend(); ++w)
    if (IsWindow(*w) && IsWindow(window) && Visible(*w) && Enabled(*w) && SendMessageW(*w, BM_GETCHECK, 0, 0) == BST_CHECKED)
      Operate(click(*w));
}

}  // namespace uilint
