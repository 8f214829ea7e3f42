/*
 * Checks the controls of a dialog for texts and layouts a user should not meet, and collects what
 * it finds. TextLint::Walk lists the child windows, picks each visible control's texts by window
 * class and passes them through Placeholder, Fits and Glyphs; lists their owner paints go through
 * Painted, which has the owner draw each item and records the text drawn. Walk then compares the
 * positions of the children, ending with ClosingColumn and ButtonAmongBoxes. Results are appended
 * by Add to findings_ under a one-letter check code, which Fired and Report read and Take removes.
 * japanese_ turns on a further text check, and library_ supplies the captions of owner-drawn
 * buttons.
 */
#include "sheets/tests/lint/text_lint.h"

#include <algorithm>
#include <limits>

#include "kvplat/controls.h"
#include "kvplat/dialog.h"
#include "kvplat/module.h"
#include "kvplat/paint.h"
#include "kvplat/resource.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/canvas.h"
#include "sheets/ctl_draw.h"
#include "sheets/dlg_refresh.h"

namespace uilint {

// Loading the module again by its own path adds a reference, so it stays mapped until the
// destructor gives that reference back, whatever the lender does with its handle.
HeldLibrary::HeldLibrary(HMODULE lent) {
  WCHAR path[1024] = {};
  // A null handle would make GetModuleFileNameW answer with the path of the running program, so it
  // is turned into length 0 here and nothing is loaded.
  const DWORD n = lent ? GetModuleFileNameW(lent, path, 1024) : 0;
  // A length of 1024 means the path was truncated; loading a cut path could fail or name another
  // file, so it is refused.
  if (n && n < 1024) module_ = LoadLibraryW(path);
}

HeldLibrary::~HeldLibrary() {
  if (module_) FreeLibrary(module_);
}

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Hex(char c) { return Digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// `word` followed by at least `digits` characters of `kind` somewhere in `t`; `alone`: not inside a word.
bool WordThen(const std::string& t, const std::string& word, int digits, bool (*kind)(char) = Digit, bool alone = false) {
  // The search resumes one character past each hit, so an early match with too few digits does not
  // hide a later one. With 4 digits asked for, "Item 12, Item 1000" fails at the first "Item " and
  // succeeds at the second.
  for (size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
    if (alone && at > 0 && (Letter(t[at - 1]) || Digit(t[at - 1]))) continue;
    size_t n = 0;
    while (at + word.size() + n < t.size() && kind(t[at + word.size() + n])) ++n;
    if (int(n) >= digits) return true;
  }
  return false;
}

// Texts that only a developer should read.
bool IsPlaceholder(const std::string& t) {
  static const char* const kPhrases[] = {"QDV_",        "Passes paint messages", "Static text",   "Static whose",
                                         "Extra tag",   "Collapse list",         "Label between", "owner-drawn",
                                         "Flags 0x",    "is not string-ID"};
  for (const char* p : kPhrases)
    if (t.find(p) != std::string::npos) return true;
  // The digit minimums leave ordinary wording alone: "Item 12" passes and "Item 1000" is caught.
  // For "0x" the match must also not follow a letter or digit, so "10x5" is not taken for a
  // hexadecimal number.
  if (WordThen(t, "Item ", 4) || WordThen(t, "row ", 4) || WordThen(t, "index ", 1) || WordThen(t, "0x", 1, Hex, true) ||
      WordThen(t, "Capability ", 1) || WordThen(t, "Trayname", 1))
    return true;
  // "Third" counts only when no letter touches it on either side, so "Thirds" passes.
  for (size_t at = t.find("Third"); at != std::string::npos; at = t.find("Third", at + 1))
    if ((at == 0 || !Letter(t[at - 1])) && (at + 5 >= t.size() || !Letter(t[at + 5]))) return true;
  // A setting's name.
  for (const char* prefix : {"rdm", "Rdm", "wdm", "Wdm", "dm"}) {
    // The prefix must open the text and be followed by a capital: "dmCopies" is caught, while "dm"
    // alone or "dmx" is not.
    size_t n = std::char_traits<char>::length(prefix);
    if (t.compare(0, n, prefix) == 0 && t.size() > n && t[n] >= 'A' && t[n] <= 'Z') return true;
  }
  return false;
}

// Latin words a Japanese text may hold: units, abbreviations, names of papers and of faces.
bool AllowedInJapanese(const std::string& word) {
  static const char* const kWords[] = {"OK",     "PDF",     "ZARN",   "EMF",       "TrueType",  "DejaVu", "Sans",
                                       "dpi",    "RGB",     "CMYK",   "USB",       "Letter",    "Legal",  "Ledger",
                                       "Executive", "Statement", "Tabloid", "Folio", "Postcard", "Envelope", "Monarch",
                                       "Mono",   "Serif",   "Bold",   "Italic",    "Oblique",   "Condensed"};
  // The comparison is exact, case included: "dpi" is allowed and "DPI" is not.
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

std::string Utf8(const std::u16string& s) { return kvp::ToUtf8(s); }

std::u16string ClassOf(HWND w) {
  WCHAR name[32] = {};
  GetClassNameW(w, name, 32);
  std::u16string s(kvp::WView(name));
  // Window class names are case-insensitive to the system, so they are lowered here and callers
  // compare with lower-case literals such as "syslistview32".
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

std::u16string TextOf(HWND w) {
  int n = GetWindowTextLengthW(w);
  // The extra element is room for the terminator GetWindowTextW writes; the resize below drops it
  // again.
  std::u16string s(size_t(n) + 1, u'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

HFONT FontOf(HWND w) {
  auto f = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
  // A control that was never sent WM_SETFONT answers null, and the parent's font is measured
  // instead.
  if (!f) f = reinterpret_cast<HFONT>(SendMessageW(GetParent(w), WM_GETFONT, 0, 0));
  return f;
}

SIZE Extent(HWND w, const std::u16string& text) {
  SIZE size{};
  HDC dc = GetDC(w);
  // A window's DC starts with the system font, so the control's own font has to be selected before
  // measuring, and the old one put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, FontOf(w));
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return size;
}

RECT Client(HWND w) {
  // A client rectangle starts at 0,0, so callers read right as the width and bottom as the height.
  RECT r{};
  GetClientRect(w, &r);
  return r;
}

// Reads the control's own style bit. IsWindowVisible would also demand that every ancestor be
// shown, and would call all controls hidden in a dialog that is not on screen.
bool Visible(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// A character no font has: the platform draws it as the missing-glyph box.
constexpr char16_t kNoGlyph = 0x0378;

}  // namespace

// Gives one line such as: page/1001 (b) "Paper size": 120 pixels in 100. Id 0xFFFF is what -1, the
// usual id of a static without one, becomes in 16 bits, and is written as "label".
std::string Finding::Line() const {
  return dialog + "/" + (control == 0xFFFF ? std::string("label") : std::to_string(control)) + " (" + check + ") \"" +
         text + "\": " + why;
}

bool TextLint::Fired(char check) const {
  return std::any_of(findings_.begin(), findings_.end(), [check](const Finding& f) { return f.check == check; });
}

std::string TextLint::Report() const {
  std::string out;
  for (const Finding& f : findings_) out += f.Line() + "\n";
  return out;
}

void TextLint::Add(const std::string& dialog, int id, char check, const std::u16string& text, const std::string& why) {
  findings_.push_back(Finding{dialog, id, check, Utf8(text), why});
}

void TextLint::Placeholder(const std::string& dialog, int id, const std::u16string& text, bool label) {
  std::string t = Utf8(text);
  // This check and the next are independent, so one text can yield several findings under 'a'.
  if (IsPlaceholder(t)) Add(dialog, id, 'a', text, "a developer's text");
  if (label && !t.empty() && t.find_first_not_of("0123456789 ") == std::string::npos) Add(dialog, id, 'a', text, "a bare number");
  if (!japanese_) return;
  // Walks the UTF-8 bytes in runs of ASCII letters. Bytes of Japanese characters are never letters
  // here, so they end a run just as spaces and digits do. In "A4 Paper" the run "A" is under 3
  // letters and ignored, while "Paper" is reported. One finding per text is enough, hence the
  // return.
  for (size_t i = 0; i < t.size();) {
    size_t j = i;
    while (j < t.size() && Letter(t[j])) ++j;
    if (j - i >= 3 && !AllowedInJapanese(t.substr(i, j - i))) {
      Add(dialog, id, 'a', text, "English in the Japanese text");
      return;
    }
    i = j + 1;
  }
}

// `room` is the width in pixels the caller leaves for the text after borders, check marks or
// scroll bars. The text is measured on one line first, and only a static tall enough for two lines
// gets a second chance with wrapping.
void TextLint::Fits(const std::string& dialog, HWND control, int id, const std::u16string& text, int room) {
  if (text.empty()) return;
  SIZE size = Extent(control, text);
  if (size.cx <= room) return;
  // A static of several lines wraps its words: what matters is that every line is shown.
  RECT client = Client(control);
  if (ClassOf(control) == u"static" && size.cy > 0 && client.bottom >= 2 * size.cy) {
    RECT need{0, 0, room, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    // DT_CALCRECT draws nothing and returns the size needed in `need`. It grows the height for
    // wrapped lines but also widens the rectangle for a word longer than `room`, which is why both
    // bottom and right are tested afterwards.
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (need.bottom <= client.bottom && need.right <= room) return;
  }
  Add(dialog, id, 'b', text, std::to_string(size.cx) + " pixels in " + std::to_string(room));
}

// Tells whether `font` shows `c` as its missing-glyph box, by drawing `c` and kNoGlyph at the same
// spot on two canvases and comparing them pixel by pixel. The answer is kept in boxes_ by font
// handle and character, so a repeated character costs one lookup.
bool TextLint::Box(HFONT font, char16_t c) {
  auto key = std::make_pair(font, c);
  auto it = boxes_.find(key);
  if (it != boxes_.end()) return it->second;
  auto draw = [font](kvtest::Canvas& canvas, char16_t ch) {
    HGDIOBJ old = SelectObject(canvas.dc, font);
    TextOutW(canvas.dc, 2, 2, &ch, 1);
    SelectObject(canvas.dc, old);
  };
  kvtest::Canvas glyph(32, 32), missing(32, 32);
  draw(glyph, c);
  draw(missing, kNoGlyph);
  // If the font draws nothing for a missing glyph there is no box to recognise. Starting from
  // false then keeps blank characters from matching a blank canvas.
  bool same = missing.Ink(0, 0, 32, 32) > 0;
  for (int y = 0; y < 32 && same; ++y)
    for (int x = 0; x < 32 && same; ++x) same = glyph.At(x, y) == missing.At(x, y);
  return boxes_[key] = same;
}

bool TextLint::DrawnAsBox(HWND window, char16_t c) { return Box(FontOf(window), c); }

// Moves the findings of one check out, in their order. They no longer count in Fired or Report
// afterwards, so a caller can deal with expected ones and then look at what is left.
std::vector<Finding> TextLint::Take(char check) {
  std::vector<Finding> taken;
  for (auto it = findings_.begin(); it != findings_.end();)
    if (it->check == check) {
      taken.push_back(*it);
      // erase returns the element after the removed one, so the iterator is advanced only in the
      // other branch.
      it = findings_.erase(it);
    } else {
      ++it;
    }
  return taken;
}

void TextLint::Glyphs(const std::string& dialog, HWND control, int id, const std::u16string& text) {
  HFONT font = FontOf(control);
  for (char16_t c : text)
    if (c > u' ' && Box(font, c)) {
      Add(dialog, id, 'f', text, "drawn as the missing-glyph box");
      return;
    }
}

// Checks a list whose owner paints the items, where the control may hold no strings to ask for.
// Each item is sent to the parent as a WM_DRAWITEM on a private canvas, and the texts the owner
// draws are captured and checked. `item` returns an item's rectangle and its item data for a given
// index.
void TextLint::Painted(const std::string& dialog, HWND control, int id, UINT type, int count,
                       const std::function<std::pair<RECT, ULONG_PTR>(int)>& item) {
  const RECT client = Client(control);
  if (client.right <= 0 || client.bottom <= 0) return;
  kvtest::Canvas canvas(int(client.right), int(client.bottom));
  HGDIOBJ old = SelectObject(canvas.dc, FontOf(control));
  std::vector<kvp::test::DrawnText> runs;
  for (int i = 0; i < count; ++i) {
    auto [place, data] = item(i);
    // Each item is painted at the top of the canvas, where a shown one would be.
    place = RECT{place.left, 0, place.right, place.bottom - place.top};
    DRAWITEMSTRUCT di{type, UINT(id), UINT(i), ODA_DRAWENTIRE, 0, control, canvas.dc, place, data};
    runs.clear();
    // The watcher holds a reference to the local `runs`, so it is set just before the message and
    // cleared right after it; left in place, it would outlive the vector and also record texts
    // drawn by others.
    kvp::test::WatchDrawnText([&runs](const kvp::test::DrawnText& run) { runs.push_back(run); });
    SendMessageW(GetParent(control), WM_DRAWITEM, WPARAM(id), reinterpret_cast<LPARAM>(&di));
    kvp::test::WatchDrawnText({});
    for (const kvp::test::DrawnText& run : runs) {
      if (run.text.find_first_not_of(u' ') == std::u16string::npos) continue;
      Placeholder(dialog, id, run.text, false);
      Glyphs(dialog, control, id, run.text);
      // A run must lie inside its clip, its item and the client area at once. With a right limit
      // of 100, a run at 10 that is 95 wide ends at 105 and is reported as 95 pixels in 90.
      const LONG left = std::max({run.clip.left, place.left, LONG(0)});
      const LONG right = std::min({run.clip.right, place.right, client.right});
      if (run.left < left || run.left + run.width > right)
        Add(dialog, id, 'b', run.text, std::to_string(run.width) + " pixels in " + std::to_string(right - std::max(LONG(run.left), left)));
    }
  }
  SelectObject(canvas.dc, old);
}

void TextLint::Walk(HWND dialog, const std::string& name, const std::vector<int>& exempt) {
  // Siblings come in z-order, which for a dialog made from a template is the order of the
  // template. The label check below relies on this to find the control after a label.
  std::vector<HWND> kids;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgCtrlID(w) != 0) kids.push_back(w);  // the information marks beside controls have no id
  const int scroll = GetSystemMetrics(SM_CXVSCROLL);
  for (size_t k = 0; k < kids.size(); ++k) {
    HWND w = kids[k];
    if (!Visible(w)) continue;
    const int id = WORD(GetDlgCtrlID(w));
    // Exempt controls skip only the checks on the control itself. They stay in `kids`, so they
    // still count for overlaps, for the closing column and for buttons among boxes.
    if (std::find(exempt.begin(), exempt.end(), id) != exempt.end()) continue;
    const std::u16string cls = ClassOf(w);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    const LONG width = Client(w).right;
    auto text = [&](const std::u16string& t, int room, bool label) {
      if (t.empty()) return;
      Placeholder(name, id, t, label);
      Fits(name, w, id, t, room);
      Glyphs(name, w, id, t);
    };
    if (cls == u"static") {
      // Other static types, such as icons and frames, show no text of this kind, so their window
      // text is not checked.
      LONG type = style & SS_TYPEMASK;
      if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == 0xB || type == 0xC)  // plain, no-wrap
        text(TextOf(w), int(width), true);
      // (d) a label beside the control it names, which is hidden. A label without an id names the control
      // right after it; one with an id of its own names the next control past the labels without one.
      size_t named = k + 1;
      // A tray label is a row of its own (the layout shows it by its tray), naming no control.
      if (id != 0xFFFF && CtlTrayLabelIndex(WORD(id)) >= 0) named = kids.size();
      if (id != 0xFFFF)
        while (named < kids.size() && WORD(GetDlgCtrlID(kids[named])) == 0xFFFF) ++named;
      if (named < kids.size() && !Visible(kids[named]) && !TextOf(w).empty())
        Add(name, id, 'd', TextOf(w), "its control " + std::to_string(WORD(GetDlgCtrlID(kids[named]))) + " is hidden");
    } else if (cls == u"button") {
      LONG type = style & 0xF;
      if (type == BS_OWNERDRAW) {
        // An owner-drawn button's text comes from the caption table and the string library, not
        // from its window text. The table ends with a row whose controlId is 0, so stopping there
        // means the button has no row.
        const CAPTION_ROW* row = CtlCaptionTable();
        while (row->controlId && row->controlId != id) ++row;
        std::u16string caption;
        if (row->controlId && row->captionId != CTL_NO_CAPTION) {
          WCHAR buf[257] = {};
          LoadStringW(library_, row->captionId, buf, 257);
          caption = kvp::WView(buf);
        }
        if (!row->controlId) Add(name, id, 'e', TextOf(w), "no caption row: the button draws \"...\"");
        else if (caption.find_first_not_of(u". ") == std::u16string::npos)
          Add(name, id, 'e', caption, "the button draws no caption");
        text(caption, int(width) - 6, false);
      } else {
        // The allowance depends on the kind of button: of 100 pixels a group box leaves 84, a push
        // button 94, and the remaining types, such as check boxes, 83.
        int room = type == BS_GROUPBOX ? int(width) - 16 : type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? int(width) - 6 : int(width) - 17;
        text(TextOf(w), room, false);
      }
    } else if (cls == u"combobox") {
      // An owner-drawn combo box without CBS_HASSTRINGS keeps only item data, and CB_GETLBTEXT
      // would return that instead of a string, so its items are not read.
      bool strings = !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (style & CBS_HASSTRINGS);
      int n = strings ? int(SendMessageW(w, CB_GETCOUNT, 0, 0)) : 0;
      for (int i = 0; i < n; ++i) {
        std::u16string item(size_t(SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, u'\0');
        SendMessageW(w, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
        // The length messages may answer more than the real length, so the string is cut at its
        // first terminator.
        item.resize(std::char_traits<char16_t>::length(item.c_str()));
        text(item, int(width) - scroll - 8, false);
      }
    } else if (cls == u"listbox") {
      // An owner-drawn list is measured as its owner paints it, strings or not.
      bool strings = !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
      int n = int(SendMessageW(w, LB_GETCOUNT, 0, 0));
      if (!strings)
        Painted(name, w, id, ODT_LISTBOX, n, [w](int i) {
          RECT place{};
          SendMessageW(w, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&place));
          return std::make_pair(place, ULONG_PTR(SendMessageW(w, LB_GETITEMDATA, WPARAM(i), 0)));
        });
      for (int i = 0; strings && i < n; ++i) {
        std::u16string item(size_t(SendMessageW(w, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, u'\0');
        SendMessageW(w, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
        item.resize(std::char_traits<char16_t>::length(item.c_str()));
        // A list box gives up the scroll bar's width only if it has the WS_VSCROLL style.
        text(item, int(width) - 4 - ((style & WS_VSCROLL) ? scroll : 0), false);
      }
    } else if (cls == u"syslistview32") {
      int rows = int(SendMessageW(w, LVM_GETITEMCOUNT, 0, 0));
      const bool owner = (style & LVS_OWNERDRAWFIXED) != 0;
      if (owner)
        Painted(name, w, id, ODT_LISTVIEW, rows, [w](int i) {
          // LVM_GETITEMRECT reads from `left` which part of the item is wanted, so LVIR_BOUNDS has
          // to be set before every call; the answer then overwrites it.
          RECT place{LVIR_BOUNDS, 0, 0, 0};
          SendMessageW(w, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&place));
          LVITEMW item{};
          item.mask = LVIF_PARAM;
          item.iItem = i;
          SendMessageW(w, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
          return std::make_pair(place, ULONG_PTR(item.lParam));
        });
      // The columns are not counted beforehand: a width of 0 or less, as returned past the last
      // column, ends the loop. An owner-drawn list never enters it, as Painted has covered its
      // texts.
      for (int col = 0; !owner; ++col) {
        int colWidth = int(SendMessageW(w, LVM_GETCOLUMNWIDTH, WPARAM(col), 0));
        if (colWidth <= 0) break;
        for (int i = 0; i < rows; ++i) {
          WCHAR buf[260] = {};
          LVITEMW item{};
          item.iSubItem = col;
          item.pszText = buf;
          item.cchTextMax = 260;
          SendMessageW(w, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
          text(std::u16string(kvp::WView(buf)), colWidth - 8, false);
        }
      }
      RECT last{LVIR_BOUNDS, 0, 0, 0};
      // If the last row ends below the client area, the list cannot show all its rows without
      // scrolling. The finding concerns the list as a whole, so it carries no text.
      if (rows > 0 && SendMessageW(w, LVM_GETITEMRECT, WPARAM(rows - 1), reinterpret_cast<LPARAM>(&last)) &&
          last.bottom > Client(w).bottom)
        Add(name, id, 'b', u"", "the last of " + std::to_string(rows) + " rows is cut");
    }
  }
  // (c) overlapping siblings; a group box holds the controls inside it.
  for (size_t a = 0; a < kids.size(); ++a)
    for (size_t b = a + 1; b < kids.size(); ++b) {
      if (!Visible(kids[a]) || !Visible(kids[b])) continue;
      RECT ra{}, rb{};
      GetWindowRect(kids[a], &ra);
      GetWindowRect(kids[b], &rb);
      // Edges that only touch do not overlap: a control ending at 100 and one starting at 100
      // compare as 100 >= 100 and are passed over.
      if (std::max(ra.left, rb.left) >= std::min(ra.right, rb.right) || std::max(ra.top, rb.top) >= std::min(ra.bottom, rb.bottom))
        continue;
      auto group = [](HWND w) {
        return ClassOf(w) == u"button" && (GetWindowLongW(w, GWL_STYLE) & 0xF) == BS_GROUPBOX;
      };
      auto holds = [](const RECT& outer, const RECT& inner) {
        return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
      };
      // A group box is excused only when it encloses the other control completely; one that sticks
      // out over the frame is reported. Each pair is visited once, and the finding goes to the
      // control that comes first in `kids`.
      if ((group(kids[a]) && holds(ra, rb)) || (group(kids[b]) && holds(rb, ra))) continue;
      int ia = WORD(GetDlgCtrlID(kids[a])), ib = WORD(GetDlgCtrlID(kids[b]));
      Add(name, ia, 'c', TextOf(kids[a]), "overlaps control " + (ib == 0xFFFF ? std::string("label \"") + Utf8(TextOf(kids[b])) + "\"" : std::to_string(ib)));
    }
  ClosingColumn(name, dialog, kids);
  ButtonAmongBoxes(name, kids);
}

// (h) a push button in a column of check boxes, with a box right above it and right below it: it reads as
// one of the list's choices and splits the list, where it belongs below the list or beside the boxes it
// acts on.
void TextLint::ButtonAmongBoxes(const std::string& dialog, const std::vector<HWND>& kids) {
  auto type = [](HWND w) { return GetWindowLongW(w, GWL_STYLE) & 0xF; };
  auto box = [&](HWND w) {
    return ClassOf(w) == u"button" && (type(w) == BS_AUTOCHECKBOX || type(w) == BS_CHECKBOX);
  };
  auto push = [&](HWND w) {
    return ClassOf(w) == u"button" && (type(w) == BS_PUSHBUTTON || type(w) == BS_DEFPUSHBUTTON || type(w) == BS_OWNERDRAW);
  };
  for (HWND b : kids) {
    if (!Visible(b) || !push(b)) continue;
    RECT rb{};
    GetWindowRect(b, &rb);
    HWND above = nullptr, below = nullptr;
    LONG aboveBottom = std::numeric_limits<LONG>::min(), belowTop = std::numeric_limits<LONG>::max();
    // Finds the nearest visible neighbours, of whatever kind, that share the button's left edge
    // exactly. Taking all kinds matters: a label standing between the button and a check box
    // becomes the neighbour, and the button is then not reported.
    for (HWND w : kids) {
      if (w == b || !Visible(w)) continue;
      RECT r{};
      GetWindowRect(w, &r);
      if (r.left != rb.left) continue;
      // The lowest bottom edge above the button and the highest top edge below it win. With boxes
      // ending at 10 and 22 over a button starting at 26, the one ending at 22 is `above`.
      if (r.bottom <= rb.top && r.bottom > aboveBottom) aboveBottom = r.bottom, above = w;
      if (r.top >= rb.bottom && r.top < belowTop) belowTop = r.top, below = w;
    }
    if (above && below && box(above) && box(below))
      Add(dialog, WORD(GetDlgCtrlID(b)), 'h', TextOf(b),
          "a button between the check boxes " + std::to_string(WORD(GetDlgCtrlID(above))) + " and " +
              std::to_string(WORD(GetDlgCtrlID(below))) + " of one column");
  }
}

// (g) the column of a dialog's OK and Cancel, and of the buttons below them as wide as they are, with a gap
// where a control of the column would fit and nothing stands: a control taken out left its place empty.
void TextLint::ClosingColumn(const std::string& dialog, HWND window, const std::vector<HWND>& kids) {
  // A child window, such as a page inside another dialog, is left out: the closing buttons belong
  // to the window around it.
  if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) return;
  HWND closer = GetDlgItem(window, IDOK);
  // Cancel stands in when OK is missing or hidden; with neither visible there is no column to
  // check.
  if (!closer || !Visible(closer)) closer = GetDlgItem(window, IDCANCEL);
  if (!closer || !Visible(closer)) return;
  RECT c{};
  GetWindowRect(closer, &c);
  std::vector<std::pair<RECT, HWND>> column, others;
  for (HWND w : kids) {
    if (!Visible(w)) continue;
    RECT r{};
    GetWindowRect(w, &r);
    (r.left == c.left && r.right == c.right ? column : others).push_back({r, w});
  }
  // The loop below compares neighbours from top to bottom, while `kids` is in z-order.
  std::sort(column.begin(), column.end(), [](const auto& a, const auto& b) { return a.first.top < b.first.top; });
  for (size_t i = 1; i < column.size(); ++i) {
    const RECT& above = column[i - 1].first;
    const RECT& below = column[i].first;
    // A gap counts once it is as high as the lower of its two neighbours. With buttons at 10 to
    // 24, 28 to 42 and 60 to 74, the first gap of 4 is normal spacing, and the second, 18 against
    // a height of 14, is reported on the third button.
    if (below.top - above.bottom < std::min(above.bottom - above.top, below.bottom - below.top)) continue;
    // Any control reaching into the gap, even partly, fills it.
    const bool filled = std::any_of(others.begin(), others.end(), [&](const auto& o) {
      return o.first.top < below.top && o.first.bottom > above.bottom && o.first.left < c.right && o.first.right > c.left;
    });
    if (!filled)
      Add(dialog, WORD(GetDlgCtrlID(column[i].second)), 'g', TextOf(column[i].second),
          "a gap above it in the column of the closing buttons, where a control of the column would fit");
  }
}

}  // namespace uilint
