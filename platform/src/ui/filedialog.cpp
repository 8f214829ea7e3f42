// The old-style open and save dialogs over the machine's file system.
#include "kvplat/filedialog.h"

#include <algorithm>
#include <cstring>

#include "kvplat/file.h"
#include "ui_internal.h"

namespace kvp::ui {
namespace {

// Run resets this to 0 at the start of every open or save call, so CommDlgExtendedError speaks of
// the latest call. A plain cancel leaves it at 0, which is how a caller tells cancelling from
// failing.
DWORD g_extError = 0;

// ---- the standard template, written in memory ----------------------------------------------------------

class TemplateWriter {
 public:
  // Must come first and once. The caption is followed directly by the items because the style
  // passed has no DS_SETFONT, which would call for font fields here. `items` has to equal the
  // number of Item calls that follow.
  void Dialog(DWORD style, short cx, short cy, std::u16string_view caption, WORD items) {
    DLGTEMPLATE t{style, 0, items, 0, 0, cx, cy};
    Put(&t, sizeof t);
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
  }
  // Each item header must begin on a four-byte boundary, so zero bytes are added first: 38 bytes
  // written so far become 40. The header is then followed by class, text and creation data in that
  // fixed order.
  void Item(WORD atom, DWORD style, short x, short y, short cx, short cy, WORD id, std::u16string_view text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    DLGITEMTEMPLATE it{DWORD(WS_CHILD | WS_VISIBLE | style), 0, x, y, cx, cy, id};
    Put(&it, sizeof it);
    // 0xFFFF says that the class is given as a number in the next word, not as a string.
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
  }
  // Moves the buffer out, so the writer is finished after this call.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(const void* p, size_t n) { bytes_.insert(bytes_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
  void Word(WORD w) { Put(&w, 2); }
  // Ends the string with a NUL word. An empty string is therefore a single zero word, which is how
  // the template format spells "no text".
  void Text(std::u16string_view s) {
    for (char16_t c : s) Word(WORD(c));
    Word(0);
  }
  std::vector<uint8_t> bytes_;
};

// The predefined class numbers that dialog templates use for the standard controls.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kList = 0x83, kCombo = 0x85;

// The control ids are the contract with the rest of the dialog: Init, Fill, Ok and FileDlgProc
// reach the controls through edt1, lst1, lst2, cmb1 and so on. Item order is also tab order, and a
// label's mnemonic moves the focus to the control after it.
std::vector<uint8_t> StandardTemplate(std::u16string_view caption) {
  TemplateWriter w;
  // The 13 counts the Item calls below and must change with them.
  w.Dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 264, 134, caption, 13);
  w.Item(kStatic, SS_LEFT, 6, 6, 76, 9, stc3, u"File &name:");
  w.Item(kEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 16, 90, 12, edt1, u"");
  // LBS_SORT puts the file names in order, as Fill adds them in the order the file system returns
  // them.
  w.Item(kList, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY, 6, 32, 90, 68, lst1, u"");
  w.Item(kStatic, SS_LEFT, 110, 6, 96, 9, 0xFFFF, u"&Folders:");
  w.Item(kStatic, SS_LEFT, 110, 18, 96, 9, stc1, u"");
  // No LBS_SORT here: the list begins with the parts of the current path, and sorting would mix
  // them with the sub-folders.
  w.Item(kList, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 110, 32, 92, 68, lst2, u"");
  w.Item(kStatic, SS_LEFT, 6, 104, 90, 9, stc2, u"List files of &type:");
  // The height of a drop-down combo box includes its opened list, hence 96 for a control that
  // shows one line.
  w.Item(kCombo, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 6, 114, 90, 96, cmb1, u"");
  w.Item(kStatic, SS_LEFT, 110, 104, 92, 9, stc4, u"Dri&ves:");
  w.Item(kCombo, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 110, 114, 92, 68, cmb2, u"");
  w.Item(kButton, WS_TABSTOP | BS_DEFPUSHBUTTON, 208, 6, 50, 14, IDOK, u"OK");
  w.Item(kButton, WS_TABSTOP, 208, 24, 50, 14, IDCANCEL, u"Cancel");
  w.Item(kButton, WS_TABSTOP | BS_AUTOCHECKBOX, 208, 68, 50, 12, chx1, u"&Read only");
  return w.Take();
}

// ---- the dialog's state ----------------------------------------------------------------------------------

struct FileDlg {
  // The caller's structure, read by Init and written back by Ok. It must stay valid for as long as
  // the dialog runs.
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  std::u16string folder;                  // without a trailing separator, except a drive's root
  std::vector<std::u16string> patterns;   // of each type
  // Either an entry of `patterns` or a pattern the user typed. It may hold several patterns
  // separated by semicolons.
  std::u16string pattern;                 // in use
  size_t components = 0;                  // folder-list items naming the current folder
  // Null until WM_INITDIALOG arrives, so StateOf finds nothing for messages sent before that.
  HWND hwnd = nullptr;
};

// The file dialogs running, innermost last (DWLP_USER belongs to the hook).
std::vector<FileDlg*>& Running() {
  // Allocated once and not freed, so no destructor runs on it at exit. The entries point at
  // FileDlg objects on the stack of Run, which adds and removes them.
  static auto* v = new std::vector<FileDlg*>;
  return *v;
}

// Finds the state by window and not by taking the last entry, because a hook can open a second
// file dialog while messages for the first still arrive.
FileDlg* StateOf(HWND dlg) {
  for (FileDlg* f : Running())
    if (f->hwnd == dlg) return f;
  return nullptr;
}

// Changes only A to Z; other letters keep their case.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

// Recursive wildcard match, ignoring the case of A to Z. For "*.txt" and "A.TXT" the star first
// tries to cover nothing and fails on '.' against 'a', then covers "A", and the rest matches
// letter by letter.
bool Match(std::u16string_view pat, std::u16string_view name) {
  if (pat.empty()) return name.empty();
  if (pat[0] == u'*') {
    // The upper bound is included so that a star can also match an empty rest, as in "a*" against
    // "a".
    for (size_t i = 0; i <= name.size(); ++i)
      if (Match(pat.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  char16_t a = pat[0], b = name[0];
  if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
  if (b >= u'A' && b <= u'Z') b = char16_t(b + 32);
  return (a == u'?' || a == b) && Match(pat.substr(1), name.substr(1));
}

// Tries each semicolon-separated pattern in turn, as in "*.bmp;*.ico". Empty pieces are skipped,
// so an empty list matches no name.
bool MatchAny(const std::u16string& patterns, const std::u16string& name) {
  size_t at = 0;
  while (at <= patterns.size()) {
    size_t semi = patterns.find(u';', at);
    std::u16string one = patterns.substr(at, semi == std::u16string::npos ? std::u16string::npos : semi - at);
    // "*.*" stands for every file. Match would demand a dot and so refuse a name like "readme".
    if (!one.empty() && (one == u"*.*" ? true : Match(one, name))) return true;
    if (semi == std::u16string::npos) break;
    at = semi + 1;
  }
  return false;
}

bool IsDir(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
// True for folders as well as files; callers that need a file must also ask IsDir.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Adds a separator only where one is missing: "C:\" and "a" give "C:\a", "C:\docs" and "a" give
// "C:\docs\a".
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  return folder.empty() || folder.back() == u'\\' ? folder + name : folder + u"\\" + name;
}

// Reads at most 1024 characters; longer text is cut there.
std::u16string DlgText(HWND dlg, int id) {
  WCHAR buf[1025] = {};
  GetDlgItemTextW(dlg, id, buf, 1025);
  return buf;
}

// Lists the current folder: its files of the type in use, its path as folder-list items, its sub-folders.
void Fill(HWND dlg, FileDlg* f) {
  SendDlgItemMessageW(dlg, lst1, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageW(dlg, lst2, LB_RESETCONTENT, 0, 0);
  std::vector<std::u16string> parts;
  size_t at = 0;
  // Splits the folder at its separators: "C:\Docs\Work" gives "c:\", "Docs" and "Work".
  while (at < f->folder.size()) {
    size_t sep = f->folder.find(u'\\', at);
    std::u16string part = f->folder.substr(at, sep == std::u16string::npos ? std::u16string::npos : sep - at);
    // The drive part keeps its separator, so Navigate can join the list items back into a full
    // path.
    if (parts.empty()) part = Lower(part) + u"\\";
    if (!part.empty()) parts.push_back(part);
    if (sep == std::u16string::npos) break;
    at = sep + 1;
  }
  for (auto& p : parts) SendDlgItemMessageW(dlg, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.c_str()));
  f->components = parts.size();
  std::vector<std::u16string> dirs, files;
  WIN32_FIND_DATAW fd;
  // Everything is listed, not just the pattern's matches, because sub-folders must appear whatever
  // pattern is in use. The loop filters the files itself.
  std::u16string all = Join(f->folder, u"*");
  HANDLE h = FindFirstFileW(all.c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::u16string name = fd.cFileName;
      if (name == u"." || name == u"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) dirs.push_back(name);
      else if (MatchAny(f->pattern, name)) files.push_back(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // Sorted here because the folder list keeps the order in which items are added.
  std::sort(dirs.begin(), dirs.end());
  for (auto& d : dirs) SendDlgItemMessageW(dlg, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lower(d).c_str()));
  for (auto& n : files) SendDlgItemMessageW(dlg, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lower(n).c_str()));
  // Selects the last part of the path, which is the current folder.
  SendDlgItemMessageW(dlg, lst2, LB_SETCURSEL, WPARAM(parts.empty() ? 0 : parts.size() - 1), 0);
  SetDlgItemTextW(dlg, stc1, Lower(f->folder).c_str());
}

// Fills the controls from the caller's structure. It runs before the hook sees WM_INITDIALOG, so
// the hook finds a complete dialog that it can still change.
void Init(HWND dlg, FileDlg* f) {
  OPENFILENAMEW* ofn = f->ofn;
  if (ofn->lpstrFilter) {
    const char16_t* p = ofn->lpstrFilter;
    // The filter is a run of pairs, each a description and a pattern ended by NULs, with one more
    // NUL at the end. "Text", "*.txt" yields one combo item and one entry in `patterns`, at the
    // same index.
    while (*p) {
      std::u16string desc = p;
      p += desc.size() + 1;
      std::u16string pat = p;
      p += pat.size() + 1;
      f->patterns.push_back(pat);
      SendDlgItemMessageW(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(desc.c_str()));
      // A description without a pattern has just consumed the final NUL, so `p` is already past
      // the end of the list and must not be read again.
      if (!*(p - 1) && pat.empty()) break;
    }
  }
  // The caller counts types from 1, so 2 means patterns[1]. Zero or a number beyond the list
  // selects the first type.
  DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0;
  if (index >= f->patterns.size()) index = 0;
  f->pattern = f->patterns.empty() ? u"*.*" : f->patterns[index];
  SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, index, 0);
  SendDlgItemMessageW(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"c:"));
  SendDlgItemMessageW(dlg, cmb2, CB_SETCURSEL, 0, 0);
  std::u16string start = ofn->lpstrInitialDir && *ofn->lpstrInitialDir ? std::u16string(ofn->lpstrInitialDir) : u"C:\\";
  std::u16string initialName = ofn->lpstrFile ? std::u16string(ofn->lpstrFile) : u"";
  // A start folder that does not exist falls back to the drive's root. Trailing separators then
  // go, except in a root such as "C:\", whose three characters are the limit in the loop.
  f->folder = IsDir(start) ? start : u"C:\\";
  while (f->folder.size() > 3 && f->folder.back() == u'\\') f->folder.pop_back();
  SetDlgItemTextW(dlg, edt1, initialName.empty() ? f->pattern.c_str() : initialName.c_str());
  if (ofn->Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
  // An empty title is no title: the dialog keeps its own caption rather than showing none.
  if (ofn->lpstrTitle && *ofn->lpstrTitle) SetWindowTextW(dlg, ofn->lpstrTitle);
  // Comes last because Fill needs both the folder and the pattern settled.
  Fill(dlg, f);
}

// Opens the folder behind a list item. With "c:\", "docs", "work" listed, `components` is 3: item
// 1 is rebuilt from items 0 and 1 as "c:\docs", while item 3 or above is a sub-folder and is added
// to the current path. A negative item means no selection.
void Navigate(HWND dlg, FileDlg* f, int item) {
  if (item < 0) return;
  WCHAR buf[MAX_PATH] = {};
  SendDlgItemMessageW(dlg, lst2, LB_GETTEXT, WPARAM(item), reinterpret_cast<LPARAM>(buf));
  if (size_t(item) < f->components) {
    std::u16string path;
    for (int i = 0; i <= item; ++i) {
      SendDlgItemMessageW(dlg, lst2, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
      path = i == 0 ? std::u16string(buf) : Join(path, buf);
    }
    f->folder = path;
  } else {
    f->folder = Join(f->folder, buf);
  }
  while (f->folder.size() > 3 && f->folder.back() == u'\\') f->folder.pop_back();
  Fill(dlg, f);
}

// Uses the dialog's present title as the caption, so a title set by the caller shows here too. The
// button pressed is returned for the overwrite question.
int Warn(HWND dlg, const std::u16string& text, UINT type) {
  WCHAR caption[256] = {};
  GetWindowTextW(dlg, caption, 256);
  return MessageBoxW(dlg, text.c_str(), caption, type);
}

// The names typed into a multi-select dialog: blanks separate them and double quotes keep a name's own
// blanks; an unquoted text that names an existing file of the folder whole is that one file.
std::vector<std::u16string> TypedNames(const std::u16string& text, const std::u16string& folder) {
  if (text.find(u'"') == std::u16string::npos) {
    std::u16string whole = Join(folder, text);
    if (Exists(whole) && !IsDir(whole)) return {text};
  }
  std::vector<std::u16string> names;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == u' ') {
      ++at;
      continue;
    }
    // For the text "a b.txt" in quotes followed by c.txt, the first pass takes a b.txt up to the
    // closing quote and the second takes c.txt up to the end. A missing closing quote lets the
    // name run to the end of the text.
    const bool quoted = text[at] == u'"';
    if (quoted) ++at;
    size_t end = text.find(quoted ? u'"' : u' ', at);
    if (end == std::u16string::npos) end = text.size();
    if (end > at) names.push_back(text.substr(at, end - at));
    // Steps over the closing quote, which would otherwise be read as the opening quote of another
    // name.
    at = end + (quoted && end < text.size() ? 1 : 0);
  }
  return names;
}

// OK after the hook let it through: a pattern filters, a folder opens, a name ends the dialog.
void Ok(HWND dlg, FileDlg* f) {
  OPENFILENAMEW* ofn = f->ofn;
  std::u16string text = DlgText(dlg, edt1);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  while (!text.empty() && text.front() == u' ') text.erase(0, 1);
  if (text.empty()) return;
  if (text.find_first_of(u"*?") != std::u16string::npos) {
    // A typed pattern replaces the one in use until the user picks a type again.
    f->pattern = text;
    Fill(dlg, f);
    return;
  }
  bool absolute = text[0] == u'\\' || (text.size() > 1 && text[1] == u':');
  std::vector<std::u16string> names;
  if ((ofn->Flags & OFN_ALLOWMULTISELECT) && !absolute) {
    names = TypedNames(text, f->folder);
    if (names.empty()) return;
    // Takes over the parsed name, so a single quoted name loses its quotes before the path is
    // built.
    if (names.size() == 1) text = names[0];
  }
  const bool several = names.size() > 1;
  // A path that begins with a backslash is taken from the root of the current drive: in "c:\docs",
  // "\temp\a.txt" becomes "c:\temp\a.txt".
  std::u16string path = absolute ? (text[0] == u'\\' ? f->folder.substr(0, 2) + text : text) : Join(f->folder, text);
  if (!several && IsDir(path)) {
    f->folder = path;
    while (f->folder.size() > 3 && f->folder.back() == u'\\') f->folder.pop_back();
    SetDlgItemTextW(dlg, edt1, f->pattern.c_str());
    Fill(dlg, f);
    return;
  }
  std::u16string result;
  if (several) {
    // The folder and each name, each ended by a NUL; the NUL the copy below adds ends the list.
    result = f->folder + u'\0';
    for (const std::u16string& n : names) result += n + u'\0';
  } else {
    size_t slash = path.rfind(u'\\');
    std::u16string name = path.substr(slash + 1);
    // The default extension is added only to a name without a dot that does not exist as typed:
    // "report" becomes "report.txt", but an existing file "report" is kept.
    if (name.find(u'.') == std::u16string::npos && ofn->lpstrDefExt && *ofn->lpstrDefExt && !Exists(path))
      path += u"." + std::u16string(ofn->lpstrDefExt);
    // For "c:\a.txt" the last separator is at index 2, and the parent must be "c:\" with its
    // separator, not "c:".
    std::u16string parent = path.substr(0, slash == 2 ? 3 : slash);
    if ((ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDir(parent)) {
      Warn(dlg, path + u"\nPath not found.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!f->save && (ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
      Warn(dlg, path + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // Asked after the path checks. Any answer but Yes returns to the open dialog with the typed
    // text still there.
    if (f->save && (ofn->Flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
        Warn(dlg, path + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
    result = path;
  }
  int sel = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0));
  // Counted from 1 again. Without a selected type the caller's value stays.
  ofn->nFilterIndex = sel >= 0 ? DWORD(sel + 1) : ofn->nFilterIndex;
  // The extra 1 is the ending NUL, which the caller's buffer must hold as well.
  if (!ofn->lpstrFile || result.size() + 1 > ofn->nMaxFile) {
    // The documented answer: the characters needed in the buffer's first two bytes.
    if (ofn->lpstrFile && ofn->nMaxFile >= 1) {
      WORD need = WORD(std::min<size_t>(result.size() + 1, 0xFFFF));
      std::memcpy(ofn->lpstrFile, &need, sizeof need);
    }
    // Set before the dialog ends with IDABORT, so Run returns FALSE and this code tells the caller
    // to come back with a larger buffer.
    g_extError = FNERR_BUFFERTOOSMALL;
    EndDialog(dlg, IDABORT);
    return;
  }
  // Copied by length, because a list of several names contains NULs at which a string copy would
  // stop.
  std::memcpy(ofn->lpstrFile, result.c_str(), (result.size() + 1) * sizeof(char16_t));
  // For "c:\docs\a.txt" the name starts at 8 and the dot is at 9, so the extension offset is 10.
  // For several names the first one follows the folder's NUL, which is also 8 with the folder
  // "c:\docs".
  size_t nameAt = several ? f->folder.size() + 1 : result.rfind(u'\\') + 1;
  size_t dot = several ? std::u16string::npos : result.rfind(u'.');
  ofn->nFileOffset = WORD(nameAt);
  // A dot inside a folder's name does not count. Without an extension the offset points at the
  // ending NUL.
  ofn->nFileExtension = WORD(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : result.size());
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title(result.c_str() + nameAt);  // of several names, the first
    size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.c_str(), n * sizeof(char16_t));
    ofn->lpstrFileTitle[n] = 0;
  }
  EndDialog(dlg, IDOK);
}

// Finds the dialog's state, offers each message to the hook, and handles only the commands that
// the hook leaves.
INT_PTR FileDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Must precede StateOf, which looks the state up by this window. Only with WM_INITDIALOG does
  // `lp` carry the pointer that Run passed.
  if (msg == WM_INITDIALOG) reinterpret_cast<FileDlg*>(lp)->hwnd = dlg;
  FileDlg* f = StateOf(dlg);
  if (!f) return FALSE;
  LPOFNHOOKPROC hook = (f->ofn->Flags & OFN_ENABLEHOOK) ? f->ofn->lpfnHook : nullptr;
  if (msg == WM_INITDIALOG) {
    Init(dlg, f);
    // The hook receives the caller's structure in place of the FileDlg pointer. Its result is not
    // used for this message.
    if (hook) hook(dlg, msg, wp, reinterpret_cast<LPARAM>(f->ofn));
    return TRUE;
  }
  if (hook) {
    UINT_PTR r = hook(dlg, msg, wp, lp);
    // A nonzero answer swallows the message. A hook that returns it for IDOK therefore keeps the
    // dialog open, and Ok does not run.
    if (r) return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case IDOK: Ok(dlg, f); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case lst1:
      if (HIWORD(wp) == LBN_SELCHANGE || HIWORD(wp) == LBN_DBLCLK) {
        int i = int(SendDlgItemMessageW(dlg, lst1, LB_GETCURSEL, 0, 0));
        WCHAR buf[MAX_PATH] = {};
        if (i >= 0 && SendDlgItemMessageW(dlg, lst1, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf)) >= 0)
          SetDlgItemTextW(dlg, edt1, buf);
        // A double click first copies the name to the edit field, which is where Ok reads it.
        if (HIWORD(wp) == LBN_DBLCLK) Ok(dlg, f);
      }
      return TRUE;
    case lst2:
      // One click is enough to change folder. LB_GETCURSEL gives a negative value without a
      // selection, which Navigate ignores.
      if (HIWORD(wp) == LBN_SELCHANGE || HIWORD(wp) == LBN_DBLCLK) Navigate(dlg, f, int(SendDlgItemMessageW(dlg, lst2, LB_GETCURSEL, 0, 0)));
      return TRUE;
    case cmb1:
      if (HIWORD(wp) == CBN_SELCHANGE) {
        int i = int(SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0));
        if (i >= 0 && size_t(i) < f->patterns.size()) {
          f->pattern = f->patterns[size_t(i)];
          SetDlgItemTextW(dlg, edt1, f->pattern.c_str());
          Fill(dlg, f);
        }
      }
      return TRUE;
  }
  return FALSE;
}

// Checks the structure, runs the dialog modally and turns its result into the caller's BOOL. Every
// failure found here leaves a code in g_extError.
BOOL Run(LPOPENFILENAMEW ofn, bool save) {
  g_extError = 0;
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
    g_extError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    g_extError = CDERR_NOHOOK;
    return FALSE;
  }
  FileDlg f;
  f.ofn = ofn;
  f.save = save;
  INT_PTR r;
  // Must happen before the dialog is created, as WM_INITDIALOG arrives while the call below is
  // still running. Every way out after this line has to remove the entry again.
  Running().push_back(&f);
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    // Looked up first so that a missing template gets its own error code and not the general
    // CDERR_DIALOGFAILURE.
    if (!FindResourceW(ofn->hInstance, ofn->lpTemplateName, RT_DIALOG)) {
      g_extError = CDERR_FINDRESFAILURE;
      Running().pop_back();
      return FALSE;
    }
    r = DialogBoxParamW(ofn->hInstance, ofn->lpTemplateName, ofn->hwndOwner, FileDlgProc, reinterpret_cast<LPARAM>(&f));
  } else {
    auto t = StandardTemplate(save ? u"Save As" : u"Open");
    r = DialogBoxIndirectParamW(nullptr, t.data(), ofn->hwndOwner, FileDlgProc, reinterpret_cast<LPARAM>(&f));
  }
  Running().pop_back();
  if (r == IDOK) return TRUE;
  // -1 means that the dialog could not be run. A more exact code already set is kept.
  if (r == -1 && !g_extError) g_extError = CDERR_DIALOGFAILURE;
  return FALSE;
}

}  // namespace
}  // namespace kvp::ui

KVAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return kvp::ui::Run(ofn, false); }
KVAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return kvp::ui::Run(ofn, true); }
KVAPI DWORD CommDlgExtendedError(void) { return kvp::ui::g_extError; }
