// The private-profile (INI) functions over real files under the machine root. Every call reads the file
// afresh (a read decodes it again only when its bytes changed), except within a read scope, where a
// file is read once; every write rewrites it atomically under a cross-process lock (see kvplat/profile.h).
#include "kvplat/profile.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../core/by_name.h"
#include "../file/internal.h"
#include "ansi.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "store_file.h"

namespace kvp::ini {
namespace {

using std::u16string;
using std::u16string_view;

enum class Enc { Ansi, Utf16 };

// One line of a profile file: its text for the functions, and the exact units it was read from, which
// a rewrite puts back unless the write touched the line's section.
struct TextLine {
  u16string text;  // without its line end and without zero characters
  u16string raw;   // as read, zero characters and line end included; empty for a line a write made
};

// A section's entries as GetPrivateProfileSectionW lists them, kept with the decoding they came from.
struct SectionList {
  u16string section;  // as asked, trimmed
  bool present = false;
  std::vector<u16string> items;
};

// The lines of one section of a file decoded for reading: its header's index and one past its last line.
struct SectionSpan {
  u16string_view name;  // trimmed, as its header names it
  size_t header = 0, end = 0;
};

// One profile file as lines of text, in the encoding it was found in.
struct Doc {
  Enc enc = Enc::Ansi;
  bool existed = false;
  bool exact = true;  // writing the lines back gives the bytes that were read
  std::vector<TextLine> lines;
  std::vector<struct Line> kinds;  // each line's kind, for a file decoded only to be read
  // Every section of a file decoded only to be read, in the file's order: a read looks at the lines of
  // the sections it names, not at every line of the file.
  std::vector<SectionSpan> sections;
  // Sections already listed from this decoding (of a file decoded only to be read, whose lines never
  // change): a road that lists the same sections again while the bytes stay the same lists them once.
  mutable std::vector<SectionList> listed;
  // Which decoding this is: a decoding is taken again only for the same bytes of the same file, so two
  // equal numbers mean the same text (0 for none).
  unsigned long long serial = 0;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

u16string_view Trim(u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Kind { Blank, Comment, Section, Entry };
struct Line {
  Kind kind = Kind::Blank;
  u16string_view name;   // section or key name, trimmed
  u16string_view value;  // value after '=', trimmed
};

Line Classify(u16string_view raw) {
  Line l;
  u16string_view t = Trim(raw);
  if (t.empty()) return l;
  if (t[0] == u';') {
    l.kind = Kind::Comment;
    return l;
  }
  if (t[0] == u'[') {
    l.kind = Kind::Section;
    size_t close = t.find(u']');
    l.name = Trim(close == u16string_view::npos ? t.substr(1) : t.substr(1, close - 1));
    return l;
  }
  l.kind = Kind::Entry;
  size_t eq = t.find(u'=');
  if (eq == u16string_view::npos) {
    l.name = t;
  } else {
    l.name = Trim(t.substr(0, eq));
    l.value = Trim(t.substr(eq + 1));
  }
  return l;
}

// The kind of line i: taken from the reading decode when it has one, classified afresh otherwise.
Line KindOf(const Doc& doc, size_t i) {
  return doc.kinds.size() == doc.lines.size() ? doc.kinds[i] : Classify(doc.lines[i].text);
}

// Splits text into lines. A zero character is no text: it neither ends nor makes a line and never
// reaches a caller, but it stays in the line's raw units, so a rewrite that does not touch its section
// keeps it (a zero byte can be what keeps an ANSI file from reading as UTF-16).
void SplitLines(u16string_view text, std::vector<TextLine>& lines) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    size_t next = end;
    if (end < n) {
      ++next;
      if (text[end] == u'\r' && next < n && text[next] == u'\n') ++next;
    }
    TextLine line;
    line.raw.assign(text.substr(i, next - i));
    u16string_view body = text.substr(i, end - i);
    if (body.find(u'\0') == u16string_view::npos) {
      line.text.assign(body);
    } else {
      for (char16_t c : body)
        if (c) line.text.push_back(c);
    }
    lines.push_back(std::move(line));
    i = next;
  }
}

bool EndsLine(u16string_view raw) { return !raw.empty() && (raw.back() == u'\n' || raw.back() == u'\r'); }

void Decode(const std::string& bytes, Doc& doc) {
  doc.lines.clear();
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    doc.enc = Enc::Utf16;
    u16string text;
    text.reserve((bytes.size() - 2) / 2);
    // A trailing odd byte cannot be a character and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    SplitLines(text, doc.lines);
  } else {
    doc.enc = Enc::Ansi;
    SplitLines(AnsiDecode(bytes, doc.exact), doc.lines);
  }
}

DWORD Encode(Doc& doc, std::string& bytes) {
  u16string text;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const TextLine& l = doc.lines[i];
    if (l.raw.empty()) {
      text += l.text;
      text += u"\r\n";
      continue;
    }
    text += l.raw;
    // The file's last line may have had no line end; a line now after it needs one.
    if (!EndsLine(l.raw) && i + 1 < doc.lines.size()) text += u"\r\n";
  }
  if (doc.enc == Enc::Ansi) {
    // A file whose bytes the code page cannot reproduce is not rewritten: that would change its other lines.
    if (doc.existed && !doc.exact) return ERROR_NO_UNICODE_TRANSLATION;
    if (AnsiEncode(text, bytes)) {
      // ANSI text beginning FF FE would read back as UTF-16: the write would change the file's encoding.
      if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return ERROR_NO_UNICODE_TRANSLATION;
      return ERROR_SUCCESS;
    }
    // Never write '?' for a character the code page lacks: a new file takes the form that holds every
    // character, an existing ANSI file is left as it is and the write refused.
    if (doc.existed) return ERROR_NO_UNICODE_TRANSLATION;
    doc.enc = Enc::Utf16;
  }
  bytes.clear();
  bytes.reserve(2 + text.size() * 2);
  bytes.push_back(static_cast<char>(0xFF));
  bytes.push_back(static_cast<char>(0xFE));
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return ERROR_SUCCESS;
}

// The machine path of a profile file: null means win.ini, a bare name lives in the Windows folder.
DWORD ProfilePath(LPCWSTR file, u16string& full) {
  u16string_view name = file ? WView(file) : u16string_view(u"win.ini");
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  auto isSep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (name.size() >= 2 && name[1] == u':') {
    full = name;
  } else if (name.size() >= 2 && isSep(name[0]) && isSep(name[1])) {
    full = name;
  } else if (isSep(name[0])) {
    full = u16string(u"C:") + u16string(name);  // the root of the system drive
  } else {
    WCHAR dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    full = (n > 0 && n < MAX_PATH) ? u16string(dir, n) : u16string(u"C:\\Windows");
    if (full.back() != u'\\') full += u'\\';
    full += name;
  }
  return ERROR_SUCCESS;
}

// The host path of a profile file.
DWORD ResolveFile(LPCWSTR file, std::string& host) {
  u16string full;
  if (DWORD rc = ProfilePath(file, full)) return rc;
  return MapPath(full, host);
}

// A profile write this process made (or finished for a killed writer) counts among its file changes: a
// read scope takes that file again after it.
void CountWrite(const std::string& host) { kvp::fs::NoteFileChangeOf(host); }

// The host path of a profile file and its bytes, once any write a killed writer left is finished.
DWORD ReadProfileFile(LPCWSTR file, std::string& host, std::string& bytes) {
  u16string full;
  if (DWORD rc = ProfilePath(file, full)) return rc;
  // The open of the name as spelled finds the file in the common case (CallByMachinePath).
  int fd = -1;
  const NameCall c = CallByMachinePath(full, host, [&](const std::string& h) { return (fd = store::OpenWholeFile(h)) >= 0; });
  if (c.mapError) return c.mapError;
  if (fd < 0)  // a missing file has no rewrite to finish
    return store::ReadWholeFileOpened(host, -1, c.missing ? DWORD(ERROR_FILE_NOT_FOUND) : store::WholeFileOpenError(c.error, host), bytes);
  // Before a byte is read: wait for a writer rewriting the file in place, or finish what a killed one left.
  if (store::InPlaceWriteCut(host)) {
    close(fd);
    {
      store::FileLock lock("profile", host);
      if (lock.status() == ERROR_SUCCESS) store::FinishInPlaceWrite(host);
    }
    CountWrite(host);
    return store::ReadWholeFile(host, bytes);
  }
  return store::ReadWholeFileOpened(host, fd, ERROR_SUCCESS, bytes);
}

DWORD LoadHost(const std::string& host, Doc& doc) {
  std::string bytes;
  DWORD rc = store::ReadWholeFile(host, bytes);
  if (rc != ERROR_SUCCESS) return rc;
  doc.existed = true;
  Decode(bytes, doc);
  return ERROR_SUCCESS;
}

// The read functions' view of a file. Every read still reads the whole file, so a change by any writer
// of any process is seen at once; only when the bytes are those this thread decoded last for the file
// is that decoding (the lines and their kinds) taken again instead of being made anew. As many files are
// kept as one call of the driver reads (its INI files, the settings files of its presets, the batch and
// model files), so that a call reading them all decodes none of them again while their bytes stay; a
// file larger than kKeptBytes is decoded at each read and not kept.
constexpr size_t kKeptFiles = 16;
constexpr size_t kKeptBytes = 1u << 20;
struct ReadCache {
  bool valid = false;
  unsigned used = 0;  // when it was last taken, to replace the oldest
  std::string host, bytes;
  std::shared_ptr<const Doc> doc;
};

// A file read within the thread's read scope, as that read found it (its decoding, or the error of a
// file that could not be read), kept while this process changed neither that file nor a folder above it
// since.
struct ScopedFile {
  u16string file;    // the name as the callers give it
  std::string host;  // the host path it named then; empty when it named none
  unsigned long long changes = 0;  // the count of this process's file changes it was read or checked at
  DWORD rc = ERROR_SUCCESS;
  std::shared_ptr<const Doc> doc;  // null for a file that could not be read
};
struct ReadScope {
  int depth = 0;
  std::vector<ScopedFile> files;
};
thread_local ReadScope t_scope;

// The decoding of `bytes` as read from `host`: the one made last time when the bytes are the same.
std::shared_ptr<const Doc> Decoded(std::string& host, std::string& bytes) {
  thread_local ReadCache cache[kKeptFiles];
  thread_local unsigned clock = 0;
  ReadCache* slot = &cache[0];
  for (ReadCache& c : cache) {
    if (c.valid && c.host == host) {
      slot = &c;
      break;
    }
    if (!c.valid || c.used < slot->used) slot = &c;
  }
  slot->used = ++clock;
  if (slot->valid && slot->host == host && slot->bytes == bytes) return slot->doc;
  slot->valid = false;  // stays so if decoding runs out of memory
  slot->doc.reset();
  static std::atomic<unsigned long long> serials{0};
  auto doc = std::make_shared<Doc>();
  doc->existed = true;
  doc->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
  Decode(bytes, *doc);
  doc->kinds.reserve(doc->lines.size());
  for (const TextLine& line : doc->lines) doc->kinds.push_back(Classify(line.text));
  for (size_t i = 0; i < doc->kinds.size(); ++i) {
    if (doc->kinds[i].kind != Kind::Section) continue;
    if (!doc->sections.empty()) doc->sections.back().end = i;
    doc->sections.push_back(SectionSpan{doc->kinds[i].name, i, doc->kinds.size()});
  }
  if (bytes.size() > kKeptBytes) return doc;
  slot->doc = std::move(doc);
  slot->host = std::move(host);
  slot->bytes = std::move(bytes);
  slot->valid = true;
  return slot->doc;
}

// The file's lines for reading. The reference holds until the thread's next profile read.
const Doc& LoadForReading(LPCWSTR file, DWORD* rc) {
  static const Doc kNone;
  const u16string_view name = file ? WView(file) : u16string_view(u"win.ini");
  const unsigned long long changes = kvp::fs::FileChangeCount();
  if (t_scope.depth) {
    auto& files = t_scope.files;
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (it->file != name) continue;
      if (it->changes == changes || !kvp::fs::FileChangedSince(it->changes, it->host)) {
        it->changes = changes;
        *rc = it->rc;
        return it->doc ? *it->doc : kNone;
      }
      files.erase(it);
      break;
    }
  }
  std::string host, bytes;
  *rc = ReadProfileFile(file, host, bytes);
  std::string named = t_scope.depth ? host : std::string();
  std::shared_ptr<const Doc> doc = *rc == ERROR_SUCCESS ? Decoded(host, bytes) : nullptr;
  if (t_scope.depth) t_scope.files.push_back(ScopedFile{u16string(name), std::move(named), changes, *rc, doc});
  return doc ? *doc : kNone;
}

// What this thread wrote to a file within its read scope is what the file holds after the write (made
// under the file's lock): the scope's later reads of the file take it from there, as they would from a
// reading of their own, instead of reading back the bytes just written.
void KeepWrittenInScope(LPCWSTR file, const std::string& host, const std::string& written) {
  if (!t_scope.depth) return;
  const u16string_view name = file ? WView(file) : u16string_view(u"win.ini");
  auto& files = t_scope.files;
  for (auto it = files.begin(); it != files.end(); ++it)
    if (it->file == name) {
      files.erase(it);
      break;
    }
  std::string named = host, bytes = written;
  std::shared_ptr<const Doc> doc = Decoded(named, bytes);
  files.push_back(ScopedFile{u16string(name), host, kvp::fs::FileChangeCount(), ERROR_SUCCESS, std::move(doc)});
}

// Calls f(index, line) for every line inside the sections named `sec` (all of them, when the name
// occurs more than once), headers excluded.
template <class F>
void ForEachInSection(const Doc& doc, u16string_view sec, F f) {
  if (doc.kinds.size() == doc.lines.size()) {
    for (const SectionSpan& s : doc.sections)
      if (WEqualI(s.name, sec))
        for (size_t i = s.header + 1; i < s.end; ++i) f(i, doc.kinds[i]);
    return;
  }
  bool in = false;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    Line l = KindOf(doc, i);
    if (l.kind == Kind::Section) {
      in = WEqualI(l.name, sec);
      continue;
    }
    if (in) f(i, l);
  }
}

bool HasSection(const Doc& doc, u16string_view sec) {
  if (doc.kinds.size() == doc.lines.size()) {
    for (const SectionSpan& s : doc.sections)
      if (WEqualI(s.name, sec)) return true;
    return false;
  }
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    Line l = KindOf(doc, i);
    if (l.kind == Kind::Section && WEqualI(l.name, sec)) return true;
  }
  return false;
}

bool FindValue(const Doc& doc, u16string_view sec, u16string_view key, u16string& value) {
  bool found = false;
  ForEachInSection(doc, sec, [&](size_t, const Line& l) {
    if (found || l.kind != Kind::Entry || !WEqualI(l.name, key)) return;
    found = true;
    u16string_view v = l.value;
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    value.assign(v);
  });
  return found;
}

void AddUnique(std::vector<u16string>& names, u16string_view n) {
  for (auto& x : names)
    if (WEqualI(x, n)) return;
  names.emplace_back(n);
}

std::vector<u16string> SectionNames(const Doc& doc) {
  std::vector<u16string> names;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    Line l = KindOf(doc, i);
    if (l.kind == Kind::Section) AddUnique(names, l.name);
  }
  return names;
}

// The key names of a section: only lines that hold '=' are keys here.
std::vector<u16string> KeyNames(const Doc& doc, u16string_view sec) {
  std::vector<u16string> names;
  ForEachInSection(doc, sec, [&](size_t i, const Line& l) {
    if (l.kind == Kind::Entry && doc.lines[i].text.find(u'=') != u16string::npos) AddUnique(names, l.name);
  });
  return names;
}

DWORD CopyString(u16string_view v, LPWSTR buf, DWORD size) {
  if (v.size() < size) {
    v.copy(buf, v.size());
    buf[v.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(v.size());
  }
  v.copy(buf, size - 1);
  buf[size - 1] = 0;
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

// Writes names as a double-zero list. A list that does not fit is cut and closed with two zeros.
DWORD CopyList(const std::vector<u16string>& items, LPWSTR buf, DWORD size) {
  size_t total = 0;
  for (auto& s : items) total += s.size() + 1;
  if (total + 1 <= size || (items.empty() && size >= 1)) {
    size_t at = 0;
    for (auto& s : items) {
      s.copy(buf + at, s.size());
      at += s.size();
      buf[at++] = 0;
    }
    buf[at] = 0;
    if (items.empty() && size >= 2) buf[1] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(total);
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  size_t room = size - 2, at = 0;
  for (auto& s : items) {
    for (size_t i = 0; i <= s.size() && at < room; ++i) buf[at++] = i < s.size() ? s[i] : char16_t(0);
    if (at >= room) break;
  }
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

bool HasLineEnd(u16string_view s) { return s.find_first_of(u"\r\n") != u16string_view::npos; }

bool ValidSection(u16string_view s) { return !HasLineEnd(s) && s.find(u']') == u16string_view::npos; }

bool ValidKey(u16string_view k) {
  if (HasLineEnd(k) || k.find(u'=') != u16string_view::npos) return false;
  return k.empty() || (k[0] != u'[' && k[0] != u';');
}

// Writes a profile file as a writer that shares reading and writing with the file's open handles:
// a handle that shares neither refuses the write (ERROR_SHARING_VIOLATION, file unchanged). Normally the
// file is replaced atomically; while a handle of this process has it open without sharing deletion
// (the file could not be replaced then) it is rewritten in place instead, so that handle keeps reading
// and writing the one file rather than a replaced copy whose later writes would be lost.
DWORD WriteHonouringHandles(const std::string& host, const std::string& bytes) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return store::WriteFileAtomic(host, bytes);
  kvp::fs::ShareKey key{st.st_dev, st.st_ino};
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (!kvp::fs::ShareAcquire(key, true, true, false, kShare)) return ERROR_SHARING_VIOLATION;
  DWORD rc = kvp::fs::ShareAllowsDelete(key) ? store::WriteFileAtomic(host, bytes) : store::WriteFileInPlace(host, bytes);
  kvp::fs::ShareRelease(key, true, true, false, kShare);
  return rc;
}

// The lines of the sections named `sec` are written afresh from their text; every other line keeps the
// units it was read from.
void ForgetRawOf(Doc& doc, u16string_view sec) {
  bool in = false;
  for (auto& line : doc.lines) {
    Line l = Classify(line.text);
    if (l.kind == Kind::Section) in = WEqualI(l.name, sec);
    if (in) line.raw.clear();
  }
}

// Runs a read-modify-write of one file under its cross-process lock, the write touching the sections
// `touched`. `edit` returns an error code and sets `changed` when the file must be rewritten; a file
// that needs no change is not touched (so deleting from a missing file does not create it). `written`,
// when given, is told the file's host path once the rewrite went through, under the file's lock.
BOOL Modify(LPCWSTR file, const std::vector<u16string_view>& touched, const std::function<DWORD(Doc&, bool&)>& edit,
            const std::function<void(const std::string&)>& written = nullptr) {
  std::string host;
  DWORD rc = ResolveFile(file, host);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  store::FileLock lock("profile", host);
  if (lock.status() != ERROR_SUCCESS) {
    SetLastError(lock.status());
    return FALSE;
  }
  Doc doc;
  rc = store::FinishInPlaceWrite(host);
  if (rc == ERROR_SUCCESS) rc = LoadHost(host, doc);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    SetLastError(rc);
    return FALSE;
  }
  bool changed = false;
  rc = edit(doc, changed);
  if (rc == ERROR_SUCCESS && changed) {
    for (u16string_view sec : touched) ForgetRawOf(doc, sec);
    std::string bytes;
    rc = Encode(doc, bytes);
    if (rc == ERROR_SUCCESS) {
      rc = WriteHonouringHandles(host, bytes);
      CountWrite(host);
      if (rc == ERROR_SUCCESS) KeepWrittenInScope(file, host, bytes);
      if (rc == ERROR_SUCCESS && written) written(host);
    }
  }
  SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

// Index one past the last non-blank line of the section whose header is at `hdr`.
size_t SectionInsertPoint(const Doc& doc, size_t hdr) {
  size_t end = hdr + 1, lastUsed = hdr + 1;
  for (; end < doc.lines.size(); ++end) {
    Line l = Classify(doc.lines[end].text);
    if (l.kind == Kind::Section) break;
    if (l.kind != Kind::Blank) lastUsed = end + 1;
  }
  return lastUsed;
}

// Header index of the first section named `sec`, or npos.
size_t FirstHeader(const Doc& doc, u16string_view sec) {
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    Line l = Classify(doc.lines[i].text);
    if (l.kind == Kind::Section && WEqualI(l.name, sec)) return i;
  }
  return u16string::npos;
}

// Removes every section named `sec` with its lines; returns whether any was there.
bool RemoveSections(Doc& doc, u16string_view sec) {
  std::vector<TextLine> kept;
  bool in = false, removed = false;
  for (auto& line : doc.lines) {
    Line l = Classify(line.text);
    if (l.kind == Kind::Section) in = WEqualI(l.name, sec);
    if (in) {
      removed = true;
      continue;
    }
    kept.push_back(std::move(line));
  }
  doc.lines.swap(kept);
  return removed;
}

DWORD SetKey(Doc& doc, u16string_view sec, u16string_view key, u16string_view value, bool& changed) {
  bool done = false;
  ForEachInSection(doc, sec, [&](size_t i, const Line& l) {
    if (done || l.kind != Kind::Entry || !WEqualI(l.name, key)) return;
    done = true;
    u16string line = u16string(l.name) + u"=" + u16string(value);
    if (line != doc.lines[i].text) {
      doc.lines[i] = TextLine{std::move(line), {}};
      changed = true;
    }
  });
  if (done) return ERROR_SUCCESS;
  u16string line = u16string(key) + u"=" + u16string(value);
  size_t hdr = FirstHeader(doc, sec);
  if (hdr == u16string::npos) {
    doc.lines.push_back(TextLine{u"[" + u16string(sec) + u"]", {}});
    doc.lines.push_back(TextLine{std::move(line), {}});
  } else {
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(SectionInsertPoint(doc, hdr)),
                     TextLine{std::move(line), {}});
  }
  changed = true;
  return ERROR_SUCCESS;
}

DWORD DeleteKey(Doc& doc, u16string_view sec, u16string_view key, bool& changed) {
  std::vector<size_t> gone;
  ForEachInSection(doc, sec, [&](size_t i, const Line& l) {
    if (l.kind == Kind::Entry && WEqualI(l.name, key)) gone.push_back(i);
  });
  for (size_t k = gone.size(); k-- > 0;) doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(gone[k]));
  changed = !gone.empty();
  return ERROR_SUCCESS;
}

// Parses the integer of a profile value: optional blanks and sign, then decimal digits, wrapping at 32
// bits, so a value written with "%u" or "%d" reads back as the same 32 bits.
UINT ParseInt(u16string_view v) {
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) neg = v[i++] == u'-';
  uint32_t n = 0;
  for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = n * 10u + uint32_t(v[i] - u'0');
  return neg ? UINT(0u - n) : UINT(n);
}

}  // namespace

}  // namespace kvp::ini

using namespace kvp::ini;

KVAPI DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR deflt, LPWSTR buf, DWORD size,
                                     LPCWSTR file) {
  if (!buf || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    DWORD rc;
    const Doc& doc = LoadForReading(file, &rc);
    if (!section) {
      DWORD n = CopyList(SectionNames(doc), buf, size);
      if (rc != ERROR_SUCCESS) SetLastError(rc);
      return n;
    }
    u16string_view sec = Trim(kvp::WView(section));
    if (!key) {
      DWORD n = CopyList(KeyNames(doc, sec), buf, size);
      if (rc == ERROR_SUCCESS && !HasSection(doc, sec)) rc = ERROR_FILE_NOT_FOUND;
      if (rc != ERROR_SUCCESS) SetLastError(rc);
      return n;
    }
    std::u16string value;
    if (FindValue(doc, sec, Trim(kvp::WView(key)), value)) return CopyString(value, buf, size);
    std::u16string_view d = kvp::WView(deflt);
    while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
    DWORD n = CopyString(d, buf, size);
    SetLastError(rc == ERROR_SUCCESS ? DWORD(ERROR_FILE_NOT_FOUND) : rc);
    return n;
  } catch (const std::bad_alloc&) {
    buf[0] = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

KVAPI UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT deflt, LPCWSTR file) {
  if (!section || !key) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<UINT>(deflt);
  }
  try {
    DWORD rc;
    const Doc& doc = LoadForReading(file, &rc);
    std::u16string value;
    if (!FindValue(doc, Trim(kvp::WView(section)), Trim(kvp::WView(key)), value) || value.empty()) {
      SetLastError(rc == ERROR_SUCCESS ? DWORD(ERROR_FILE_NOT_FOUND) : rc);
      return static_cast<UINT>(deflt);
    }
    SetLastError(ERROR_SUCCESS);
    return ParseInt(value);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<UINT>(deflt);
  }
}

KVAPI DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD size, LPCWSTR file) {
  if (!buf || size == 0 || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    DWORD rc;
    const Doc& doc = LoadForReading(file, &rc);
    u16string_view sec = Trim(kvp::WView(section));
    const SectionList* list = nullptr;
    for (const SectionList& l : doc.listed)
      if (l.section == sec) list = &l;
    SectionList made;
    if (!list) {
      made.section = sec;
      made.present = HasSection(doc, sec);
      ForEachInSection(doc, sec, [&](size_t i, const Line& l) {
        if (l.kind != Kind::Entry) return;
        u16string_view t = Trim(doc.lines[i].text);
        if (t.find(u'=') == u16string_view::npos)
          made.items.emplace_back(t);
        else
          made.items.push_back(std::u16string(l.name) + u"=" + std::u16string(l.value));
      });
      list = &made;
      // Only a decoding kept for reading is listed again; as many sections of it are remembered as it
      // holds, and a few more.
      if (rc == ERROR_SUCCESS && doc.kinds.size() == doc.lines.size() && doc.listed.size() < doc.sections.size() + 8) {
        doc.listed.push_back(std::move(made));
        list = &doc.listed.back();
      }
    }
    DWORD n = CopyList(list->items, buf, size);
    if (rc == ERROR_SUCCESS && !list->present) rc = ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) SetLastError(rc);
    return n;
  } catch (const std::bad_alloc&) {
    buf[0] = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

KVAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD size, LPCWSTR file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, size, file);
}

// A key a profile write changed, as it was and as written (no value: no such key), for a failed command's
// change set to put back over the file as another program may have changed it meanwhile.
struct KeyWritten {
  u16string sec, key;
  std::optional<u16string> was, wrote;
};
std::optional<u16string> ValueOf(const Doc& doc, u16string_view sec, u16string_view key) {
  u16string found;
  return FindValue(doc, sec, key, found) ? std::optional<u16string>(std::move(found)) : std::nullopt;
}
// UTF-16 text as the change set keeps it: its code units, as they are.
std::string Units(u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}
u16string FromUnits(std::string_view units) {
  u16string text(units.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), units.data(), text.size() * sizeof(char16_t));
  return text;
}
std::optional<std::string> ValueUnits(const std::optional<u16string>& value) {
  return value ? std::optional<std::string>(Units(*value)) : std::nullopt;
}
// A key with its section, split by a character that neither can hold.
std::string KeyUnits(u16string_view sec, u16string_view key) { return Units(u16string(sec) + u'\0' + u16string(key)); }
// Tells the change set which keys the write just made changed, and how to put them back.
void NoteKeysWritten(const std::string& host, LPCWSTR file, const std::vector<KeyWritten>& written) {
  std::vector<kvp::KeyChange> keys;
  for (const KeyWritten& k : written) {
    u16string sec = k.sec, key = k.key;
    for (char16_t& c : sec) c = kvp::WFoldUpper(c);
    for (char16_t& c : key) c = kvp::WFoldUpper(c);
    keys.push_back({KeyUnits(k.sec, k.key), KeyUnits(sec, key), ValueUnits(k.was), ValueUnits(k.wrote)});
  }
  kvp::ChangesKeysWritten(host, std::move(keys), [file = u16string(kvp::WView(file))](const std::vector<kvp::KeyChange>& back) {
    struct Key {
      u16string sec, key;
      std::optional<u16string> was, wrote;
    };
    std::vector<Key> keys;
    std::vector<u16string_view> touched;
    for (const kvp::KeyChange& k : back) {
      const u16string both = FromUnits(k.key);
      const size_t split = both.find(u'\0');
      keys.push_back({both.substr(0, split), both.substr(split + 1),
                      k.was ? std::optional<u16string>(FromUnits(*k.was)) : std::nullopt,
                      k.wrote ? std::optional<u16string>(FromUnits(*k.wrote)) : std::nullopt});
    }
    for (const Key& k : keys) touched.push_back(k.sec);
    bool holds = true;
    const BOOL ok = Modify(file.c_str(), touched, [&](Doc& doc, bool& changed) -> DWORD {
      for (const Key& k : keys) {
        const std::optional<u16string> now = ValueOf(doc, k.sec, k.key);
        if (now == k.was) continue;
        if (now != k.wrote) {
          holds = false;
          continue;
        }
        bool one = false;
        const DWORD rc = k.was ? SetKey(doc, k.sec, k.key, *k.was, one) : DeleteKey(doc, k.sec, k.key, one);
        if (rc != ERROR_SUCCESS) return rc;
        changed = changed || one;
      }
      return ERROR_SUCCESS;
    });
    return ok && holds;
  });
}

KVAPI BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section && !key && !value) {
    SetLastError(ERROR_SUCCESS);  // every write already reached the file: nothing to flush
    return TRUE;
  }
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    std::u16string sec(Trim(kvp::WView(section)));
    std::u16string k(Trim(kvp::WView(key)));
    std::u16string_view v = kvp::WView(value);
    if (!ValidSection(sec) || (key && !ValidKey(k)) || (value && HasLineEnd(v))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    KeyWritten written{sec, k, {}, {}};
    const bool keeping = kvp::ChangesOpen();
    return Modify(
        file, {sec},
        [&](Doc& doc, bool& changed) -> DWORD {
          if (!key) {
            changed = RemoveSections(doc, sec);
            return ERROR_SUCCESS;
          }
          if (keeping) written.was = ValueOf(doc, sec, k);
          const DWORD rc = value ? SetKey(doc, sec, k, v, changed) : DeleteKey(doc, sec, k, changed);
          if (keeping) written.wrote = ValueOf(doc, sec, k);
          return rc;
        },
        [&](const std::string& host) {
          if (keeping && key && file) NoteKeysWritten(host, file, {written});
        });
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

KVAPI BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file) {
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    std::u16string sec(Trim(kvp::WView(section)));
    if (!ValidSection(sec)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::vector<std::u16string> body;
    for (const WCHAR* p = lines; p && *p; p += kvp::WLen(p) + 1) {
      std::u16string_view item = kvp::WView(p);
      std::u16string_view t = Trim(item);
      if (HasLineEnd(item) || (!t.empty() && t[0] == u'[')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      body.emplace_back(item);
    }
    return Modify(file, {sec}, [&](Doc& doc, bool& changed) -> DWORD {
      if (!lines) {
        changed = RemoveSections(doc, sec);
        return ERROR_SUCCESS;
      }
      size_t hdr = FirstHeader(doc, sec);
      std::u16string header = hdr == std::u16string::npos ? u"[" + sec + u"]" : doc.lines[hdr].text;
      size_t at = hdr == std::u16string::npos ? doc.lines.size() : hdr;
      RemoveSections(doc, sec);
      std::vector<TextLine> block;
      block.push_back(TextLine{std::move(header), {}});
      for (auto& b : body) block.push_back(TextLine{b, {}});
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
      changed = true;
      return ERROR_SUCCESS;
    });
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

namespace kvp {

BOOL WriteProfileStrings(LPCWSTR file, const ProfileWrite* writes, size_t count) {
  if (!writes && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    // Every write is checked as WritePrivateProfileStringW checks it before the file is read, so a
    // refused one leaves the file as it was.
    struct Checked {
      std::u16string sec, key;
      bool hasKey, hasValue;
      std::u16string_view value;
    };
    std::vector<Checked> checked;
    std::vector<u16string_view> touched;
    checked.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const ProfileWrite& w = writes[i];
      if (!w.section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      Checked c{std::u16string(Trim(WView(w.section))), std::u16string(Trim(WView(w.key))), w.key != nullptr,
                w.value != nullptr, WView(w.value)};
      if (!ValidSection(c.sec) || (c.hasKey && !ValidKey(c.key)) || (c.hasValue && HasLineEnd(c.value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      checked.push_back(std::move(c));
    }
    for (const Checked& c : checked) touched.push_back(c.sec);
    std::vector<KeyWritten> written;  // none when a section goes whole
    bool keysOnly = file != nullptr && kvp::ChangesOpen();
    return Modify(
        file, touched,
        [&](Doc& doc, bool& changed) -> DWORD {
          written.clear();
          for (const Checked& c : checked) {
            bool one = false;
            keysOnly = keysOnly && c.hasKey;
            if (keysOnly) written.push_back({c.sec, c.key, ValueOf(doc, c.sec, c.key), {}});
            DWORD rc = !c.hasKey     ? (one = RemoveSections(doc, c.sec), DWORD(ERROR_SUCCESS))
                       : !c.hasValue ? DeleteKey(doc, c.sec, c.key, one)
                                     : SetKey(doc, c.sec, c.key, c.value, one);
            if (rc != ERROR_SUCCESS) return rc;
            if (keysOnly) written.back().wrote = ValueOf(doc, c.sec, c.key);
            changed = changed || one;
          }
          return ERROR_SUCCESS;
        },
        [&](const std::string& host) {
          if (keysOnly) NoteKeysWritten(host, file, written);
        });
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

ProfileFileLock::ProfileFileLock(LPCWSTR file) {
  std::string host;
  DWORD rc = ResolveFile(file, host);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return;
  }
  auto* lock = new (std::nothrow) store::FileLock("profile", host);
  if (!lock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  if (lock->status() != ERROR_SUCCESS) {
    SetLastError(lock->status());
    delete lock;
    return;
  }
  held_ = lock;
}

ProfileFileLock::~ProfileFileLock() { delete static_cast<store::FileLock*>(held_); }

unsigned long long ProfileWriteCount() { return kvp::fs::FileChangeCount(); }

ReadScopeMark GetReadScopeMark() { return ReadScopeMark{store::CurrentReadScope(), kvp::fs::FileChangeCount()}; }

bool ReadScopeMarkStands(const ReadScopeMark& mark, LPCWSTR file) {
  if (!mark.scope || mark.scope != store::CurrentReadScope()) return false;
  if (mark.changes == kvp::fs::FileChangeCount()) return true;
  // The changes are told apart by path in any spelling of its case: the name as spelled serves.
  std::string host;
  return file && kvp::fs::MapFilePathAsSpelled(file, host) == ERROR_SUCCESS &&
         !kvp::fs::FileChangedSince(mark.changes, host);
}

ProfileStamp GetProfileStamp(LPCWSTR file) {
  // The file is read (in a read scope, once for the scope) and its text compared with the decoding
  // made last: the stamp names that decoding, so it differs for any other text whatever the file's
  // times say.
  ProfileStamp out;
  DWORD rc = ERROR_SUCCESS;
  const Doc& doc = LoadForReading(file, &rc);
  if (rc != ERROR_SUCCESS || !doc.serial) return out;
  out.exists = true;
  out.text = doc.serial;
  return out;
}

ProfileReadScope::ProfileReadScope() {
  ++t_scope.depth;
  store::BeginReadScope();
}

ProfileReadScope::~ProfileReadScope() {
  store::EndReadScope();
  if (--t_scope.depth == 0) t_scope.files.clear();
}

}  // namespace kvp
