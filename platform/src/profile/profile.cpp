// The private-profile (INI) functions over real files under the machine root. Every call reads the file
// afresh (a read decodes only the sections it asks for, and again only when the bytes changed), except
// within a read scope, where a file is read once; every write rewrites it atomically under a
// cross-process lock (see kvplat/profile.h).
#include "kvplat/profile.h"
#include "kvplat/kept.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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
#include "kvplat/testhooks.h"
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

// One part of a profile file read for a write: a section (its header line and the lines after it, up to
// the next header), or the lines before the file's first header. A file of a section per printer is
// written many times, each write touching a section or two: only its headers are looked at to find its
// parts, and only the parts a write looks into are decoded into lines. Every other part is written back
// as the bytes it was read from, which are what its lines would give: they keep the units they were read
// from, and an ANSI file whose text does not encode back to its bytes is not rewritten at all.
struct Part {
  bool section = false;  // false: the lines before the first header
  u16string name;        // the section's name, trimmed, as its header gives it
  size_t begin = 0, end = 0;  // its bytes in the file as read, while it is not split into lines
  bool split = false;
  std::vector<TextLine> lines;  // once split: its lines, the header's first
};

// One profile file for a write: its bytes as read, in the encoding it was found in, as its parts. The
// first part is always the lines before the first header (maybe none).
struct Doc {
  Enc enc = Enc::Ansi;
  bool existed = false;
  bool exact = true;  // writing the lines back gives the bytes that were read
  UINT codePage = 1252;  // the one its ANSI bytes decode in
  std::string bytes;
  std::vector<Part> parts;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsAscii(std::string_view bytes);

// A value as the read functions answer it: one pair of matching quotes around it is taken off.
void AssignUnquoted(u16string_view v, u16string& value) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  value.assign(v);
}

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

// The unit of the file's text at byte `at` (a UTF-16 unit begins there).
char16_t UnitAt(const Doc& doc, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(doc.bytes[i]); };
  return doc.enc == Enc::Utf16 ? char16_t(b(at) | (b(at + 1) << 8)) : char16_t(b(at));
}

// Appends the text of the file's bytes [from, to) to `text`.
void DecodeBytes(const Doc& doc, size_t from, size_t to, u16string& text) {
  if (doc.enc == Enc::Utf16) {
    for (size_t i = from; i + 1 < to; i += 2) text.push_back(UnitAt(doc, i));
  } else {
    AnsiDecodeAppend(std::string_view(doc.bytes).substr(from, to - from), doc.codePage, text);
  }
}

// The part's lines, decoded from its bytes the first time they are asked for.
std::vector<TextLine>& Lines(const Doc& doc, Part& p) {
  if (!p.split) {
    u16string text;
    text.reserve(p.end - p.begin);
    DecodeBytes(doc, p.begin, p.end, text);
    SplitLines(text, p.lines);
    p.split = true;
  }
  return p.lines;
}

// Finds the parts of the bytes `doc` holds, in the encoding their first two tell. A header is a line whose
// first character, blanks and zero characters aside, is '['. Only the '[' found in the bytes are looked at:
// line ends, blanks, '[' and zero characters are the same bytes in every code page the platform decodes,
// and none of the first four is the trail byte of a double-byte character, so a '[' that follows a line
// end and blanks begins a character; a '[' that is a trail byte follows its lead byte and begins no
// header. Only the header lines are decoded, for their names.
void Index(Doc& doc) {
  const std::string& b = doc.bytes;
  doc.parts.clear();
  doc.codePage = AnsiCodePage();
  const bool wide = b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE;
  doc.enc = wide ? Enc::Utf16 : Enc::Ansi;
  // A trailing odd byte of UTF-16 text cannot be a character and is dropped.
  const size_t start = wide ? 2 : 0, n = wide ? 2 + (b.size() - 2) / 2 * 2 : b.size(), step = wide ? 2 : 1;
  if (!wide) {
    // ASCII text reads as itself in every code page the platform knows; other bytes are decoded and
    // encoded again once, to tell whether the file may be rewritten.
    u16string probe;
    doc.exact = doc.codePage == 1252 || (IsAscii(b) && AnsiDecodeAppend("x", doc.codePage, probe));
    if (!doc.exact) AnsiDecode(b, doc.exact);
  }
  doc.parts.emplace_back().begin = start;
  auto skipped = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0; };
  for (size_t at = start; at < n;) {
    const void* hit = std::memchr(b.data() + at, '[', n - at);
    if (!hit) break;
    const size_t open = size_t(static_cast<const char*>(hit) - b.data());
    at = open + 1;
    if (wide && ((open - start) % 2 != 0 || b[open + 1] != 0)) continue;
    size_t i = open;
    while (i > start && skipped(UnitAt(doc, i - step))) i -= step;
    if (i > start && UnitAt(doc, i - step) != u'\n' && UnitAt(doc, i - step) != u'\r') continue;
    size_t end = open;
    while (end < n && UnitAt(doc, end) != u'\n' && UnitAt(doc, end) != u'\r') end += step;
    u16string header;
    DecodeBytes(doc, i, end, header);
    header.erase(std::remove(header.begin(), header.end(), u'\0'), header.end());
    doc.parts.back().end = i;
    Part& p = doc.parts.emplace_back();
    p.section = true;
    p.name = Classify(header).name;
    p.begin = i;
    at = end;
  }
  doc.parts.back().end = n;
}

void AppendUnits(u16string_view text, std::string& bytes) {
  const size_t at = bytes.size();
  bytes.resize(at + 2 * text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[at + 2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
}

DWORD Encode(Doc& doc, std::string& bytes) {
  // A file whose bytes the code page cannot reproduce is not rewritten: that would change its other lines.
  if (doc.enc == Enc::Ansi && doc.existed && !doc.exact) return ERROR_NO_UNICODE_TRANSLATION;
  for (;;) {
    const bool wide = doc.enc == Enc::Utf16;
    bytes.clear();
    bytes.reserve(doc.bytes.size() + 1024);
    if (wide) bytes.append("\xFF\xFE", 2);
    // Whether the text so far ends in a line without its line end (the file's last line may have had
    // none): a line after it needs one.
    bool open = false;
    bool lacking = false;  // a character the code page lacks
    u16string text;
    std::string piece;
    for (const Part& p : doc.parts) {
      if (!p.split) {
        if (p.begin == p.end) continue;
        if (open && wide) AppendUnits(u"\r\n", bytes);
        if (open && !wide) bytes.append("\r\n");
        bytes.append(doc.bytes, p.begin, p.end - p.begin);
        const char16_t last = UnitAt(doc, p.end - (wide ? 2 : 1));
        open = last != u'\n' && last != u'\r';
        continue;
      }
      text.clear();
      for (const TextLine& l : p.lines) {
        if (open) text += u"\r\n";
        if (l.raw.empty()) {
          (text += l.text) += u"\r\n";
          open = false;
        } else {
          text += l.raw;
          open = !EndsLine(l.raw);
        }
      }
      if (wide) {
        AppendUnits(text, bytes);
      } else if (AnsiEncode(text, piece)) {
        bytes += piece;
      } else {
        lacking = true;
        break;
      }
    }
    if (!lacking) {
      // ANSI text beginning FF FE would read back as UTF-16: the write would change the file's encoding.
      if (!wide && bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return ERROR_NO_UNICODE_TRANSLATION;
      return ERROR_SUCCESS;
    }
    // Never write '?' for a character the code page lacks: a new file takes the form that holds every
    // character, an existing ANSI file is left as it is and the write refused.
    if (doc.existed) return ERROR_NO_UNICODE_TRANSLATION;
    doc.enc = Enc::Utf16;
  }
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

// The host path of a profile file and its bytes, once any write a killed writer left is finished; `read`
// receives the attributes of the file read, from the descriptor the bytes came through.
DWORD ReadProfileFile(LPCWSTR file, std::string& host, std::string& bytes, struct stat* read) {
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
    return store::ReadWholeFile(host, bytes, store::kMaxStoreFile, read);
  }
  return store::ReadWholeFileOpened(host, fd, ERROR_SUCCESS, bytes, store::kMaxStoreFile, read);
}

// The file's parts for a write, found in what it holds; a missing file has none but the empty lines before
// any header.
// `seen` receives the file as it stood when read.
DWORD LoadHost(const std::string& host, Doc& doc, store::FileSeen* seen = nullptr) {
  struct stat opened {};
  DWORD rc = store::ReadWholeFile(host, doc.bytes, store::kMaxStoreFile, &opened);
  if (rc != ERROR_SUCCESS) doc.bytes.clear();
  Index(doc);
  doc.existed = rc == ERROR_SUCCESS;
  if (seen) *seen = store::SeenFile(doc.existed ? &opened : nullptr);
  return rc;
}

// A section's entries as GetPrivateProfileSectionW lists them, kept with the reading they came from.
struct SectionList {
  u16string section;  // as asked, trimmed
  bool present = false;
  u16string joined;  // the items, each followed by its zero
  bool empty = true;
};

// An entry line of a section as the read functions see it: views into its section's decoded text.
struct ReadEntry {
  u16string_view name, value;  // trimmed; the value after the first '='
  u16string_view line;         // the whole line, trimmed
  bool hasEq = false;
};

// A section of a file read for reading: its name, and where its lines lie in the file's bytes (from the
// line after its header to the next header). Its lines are decoded and read one after the other as reads
// ask for its entries, each line once: a read of the section's first key decodes no line after it.
struct ReadSection {
  u16string name;  // trimmed, as its header names it
  size_t begin = 0, end = 0;
  mutable size_t read = 0;  // where the lines not decoded yet begin (from `begin`)
  // The lines decoded so far, zero characters left out; room for the whole section is taken first (no
  // unit decodes to more than one), so the entries' views stay where they point.
  mutable u16string text;
  mutable std::vector<ReadEntry> entries;
  mutable signed char zeros = -1;  // whether its bytes hold a zero byte; -1 not looked at yet
  // For a section of ASCII text: its entry lines found in the bytes so far, in the file's order, as
  // [name, nameEnd) and [value, valueEnd) in the bytes, and where the lines not looked at yet begin.
  struct ByteEntry {
    uint32_t name, nameEnd, value, valueEnd;  // without '=', [name, valueEnd) is the whole line
    bool hasEq;
  };
  mutable std::vector<ByteEntry> byteEntries;
  mutable size_t byteRead = 0;
};

// One profile file as read, for the read functions: its bytes, the code page its ANSI text decodes in,
// and its sections, found by one pass over the bytes the first time a read needs them. A read decodes
// lines of the sections it names, each line once, and no other line of the file, so a file that is only
// stamped, or of which one section is read, is never decoded whole. Line ends, blanks, brackets and zero
// characters are the same bytes in every code page the platform decodes (none of them is the second byte
// of a double-byte character), so the lines and sections found in the bytes are those the decoded text
// holds. Kept by one thread only.
class ReadDoc {
 public:
  ReadDoc() = default;
  ReadDoc(std::string bytes, UINT codePage, unsigned long long serial)
      : bytes_(std::move(bytes)), codePage_(codePage), serial_(serial) {
    utf16_ = bytes_.size() >= 2 && static_cast<unsigned char>(bytes_[0]) == 0xFF &&
             static_cast<unsigned char>(bytes_[1]) == 0xFE;
  }
  const std::string& bytes() const { return bytes_; }
  // The code page its ANSI text decodes in; 0 for text that reads alike in every one (UTF-16, or ASCII).
  UINT codePage() const { return codePage_; }
  // Which reading this is: a reading is taken again only for the same bytes of the same file in the same
  // code page, so two equal numbers mean the same text (0 for none).
  unsigned long long serial() const { return serial_; }

  const std::vector<ReadSection>& Sections() const {
    if (!indexed_) Index();
    return sections_;
  }
  // The section's entry `i` in the file's order, its lines read as far as that entry; none past the last.
  const ReadEntry* Entry(const ReadSection& s, size_t i) const {
    if (s.read == 0 && s.text.capacity() < s.end - s.begin) s.text.reserve(s.end - s.begin);
    while (s.entries.size() <= i && s.begin + s.read < s.end) ReadLine(s);
    return i < s.entries.size() ? &s.entries[i] : nullptr;
  }
  // The value of the section's first entry named `key`, found in the bytes themselves: 1 found, 0 no
  // such entry, -1 a section whose lines have to be decoded to tell. A file of ASCII text reads as its
  // bytes (each byte one character, in every code page), so in a section of one without zero characters
  // the entries are found in the bytes, each line once, as far as the reads ask, and no line is decoded:
  // a key near the end of a long section (a copy's record of its source, behind the hundreds of settings
  // of a user copy) costs a byte search a line the first time, rather than the decoding of every line
  // before it.
  int FindInBytes(const ReadSection& s, u16string_view key, u16string& value) const {
    if (!ReadsAsBytes(s)) return -1;
    const char* p = bytes_.data();
    auto matches = [&](const ReadSection::ByteEntry& e) {
      if (e.nameEnd - e.name != key.size()) return false;
      for (size_t k = 0; k < key.size(); ++k)
        if (WFoldUpper(char16_t(static_cast<unsigned char>(p[e.name + k]))) != WFoldUpper(key[k])) return false;
      return true;
    };
    auto answer = [&](const ReadSection::ByteEntry& e) {
      AssignUnquoted(Widened(e.value, e.valueEnd), value);
      return 1;
    };
    // The entries found already are looked at in place; the walk goes on from the last of them.
    for (const ReadSection::ByteEntry& e : s.byteEntries)
      if (matches(e)) return answer(e);
    while (NextByteEntry(s))
      if (matches(s.byteEntries.back())) return answer(s.byteEntries.back());
    return 0;
  }
  // Appends the section's entries to `joined` as GetPrivateProfileSectionW lists them (each line of an
  // entry as `name=value`, or trimmed when it has no '=', followed by its zero), found in the bytes
  // themselves: false, with nothing appended, for a section whose lines have to be decoded. *any tells
  // whether it had an entry.
  bool ListInBytes(const ReadSection& s, u16string& joined, bool* any) const {
    if (!ReadsAsBytes(s)) return false;
    // An entry's text and its zero take no more units than its line's bytes and line end (the last line
    // may have none): room for the whole section is taken once.
    joined.reserve(joined.size() + (s.end - s.begin) + 1);
    for (size_t i = 0; const ReadSection::ByteEntry* e = ByteEntry(s, i); ++i) {
      if (e->hasEq) {
        AppendWidened(e->name, e->nameEnd, joined);
        joined += u'=';
        AppendWidened(e->value, e->valueEnd, joined);
      } else {
        AppendWidened(e->name, e->valueEnd, joined);
      }
      joined += u'\0';
      *any = true;
    }
    return true;
  }
  // Sections already listed from this reading (whose text never changes): a road that lists the same
  // sections again while the bytes stay the same lists them once.
  mutable std::vector<SectionList> listed;

 private:
  // Whether the section's entries are found in its bytes: ASCII text (each byte one character, in every
  // code page) without zero characters.
  bool ReadsAsBytes(const ReadSection& s) const {
    if (utf16_ || codePage_ != 0 || bytes_.size() > UINT32_MAX) return false;
    if (s.zeros < 0) s.zeros = s.end > s.begin && std::memchr(bytes_.data() + s.begin, 0, s.end - s.begin) ? 1 : 0;
    return s.zeros == 0;
  }
  // Looks at the lines of a section that reads as bytes from where the last look ended, as far as its
  // next entry, each line once, and lists that entry: false at the section's end.
  bool NextByteEntry(const ReadSection& s) const {
    const char* p = bytes_.data();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (s.byteRead < s.begin) s.byteRead = s.begin;
    for (size_t next = 0; s.byteRead < s.end; s.byteRead = next) {
      size_t a = s.byteRead, b = LineEnd(a, s.end, &next);
      while (a < b && blank(p[a])) ++a;
      while (b > a && blank(p[b - 1])) --b;
      if (a == b || p[a] == ';') continue;
      const void* eq = std::memchr(p + a, '=', b - a);
      const size_t nameEnd = eq ? size_t(static_cast<const char*>(eq) - p) : b;
      size_t n = nameEnd, v = eq ? nameEnd + 1 : b;
      while (n > a && blank(p[n - 1])) --n;
      while (v < b && blank(p[v])) ++v;
      s.byteEntries.push_back(ReadSection::ByteEntry{uint32_t(a), uint32_t(n), uint32_t(v), uint32_t(b), eq != nullptr});
      s.byteRead = next;
      return true;
    }
    return false;
  }
  // The section's entry `i` in the bytes of a section that reads as bytes; none past the last.
  const ReadSection::ByteEntry* ByteEntry(const ReadSection& s, size_t i) const {
    while (s.byteEntries.size() <= i)
      if (!NextByteEntry(s)) return nullptr;
    return &s.byteEntries[i];
  }
  void AppendWidened(size_t from, size_t to, u16string& text) const {
    const size_t at = text.size();
    text.resize(at + (to - from));
    for (size_t j = from; j < to; ++j) text[at + j - from] = char16_t(static_cast<unsigned char>(bytes_[j]));
  }
  u16string Widened(size_t from, size_t to) const {
    u16string text(to - from, u'\0');
    for (size_t j = from; j < to; ++j) text[j - from] = char16_t(static_cast<unsigned char>(bytes_[j]));
    return text;
  }
  size_t Units() const { return utf16_ ? (bytes_.size() - 2) / 2 : bytes_.size(); }
  char16_t Unit(size_t i) const {
    if (!utf16_) return static_cast<unsigned char>(bytes_[i]);
    return char16_t(static_cast<unsigned char>(bytes_[2 + 2 * i]) | (static_cast<unsigned char>(bytes_[3 + 2 * i]) << 8));
  }
  // The end of the line that begins at unit `i` (before its line end), and in *next where the next begins.
  size_t LineEnd(size_t i, size_t n, size_t* next) const {
    size_t end = i;
    if (utf16_) {
      while (end < n && Unit(end) != u'\r' && Unit(end) != u'\n') ++end;
    } else if (i < n) {
      // The first line feed, then a carriage return before it: two searches the C library makes fast.
      const char* p = bytes_.data();
      const void* lf = std::memchr(p + i, '\n', n - i);
      end = lf ? size_t(static_cast<const char*>(lf) - p) : n;
      if (const void* cr = std::memchr(p + i, '\r', end - i)) end = size_t(static_cast<const char*>(cr) - p);
    }
    *next = end;
    if (end < n && Unit((*next)++) == u'\r' && *next < n && Unit(*next) == u'\n') ++*next;
    return end;
  }
  // Appends the units [from, to) decoded to `text`, zero characters left out.
  void Decode(size_t from, size_t to, u16string& text) const {
    const size_t at = text.size();
    if (utf16_) {
      text.resize(at + (to - from));
      for (size_t i = from; i < to; ++i) text[at + i - from] = Unit(i);
    } else {
      AnsiDecodeAppend(std::string_view(bytes_).substr(from, to - from), codePage_ ? codePage_ : 1252, text);
    }
    if (text.find(u'\0', at) != u16string::npos) text.erase(std::remove(text.begin() + at, text.end(), u'\0'), text.end());
  }
  void Index() const {
    if (!utf16_) return IndexBytes();
    const size_t n = Units();
    for (size_t i = 0, next = 0; i < n; i = next) {
      const size_t end = LineEnd(i, n, &next);
      size_t first = i;
      while (first < end && (Unit(first) == u' ' || Unit(first) == u'\t' || Unit(first) == 0)) ++first;
      if (first == end || Unit(first) != u'[') continue;
      if (!sections_.empty()) sections_.back().end = i;
      ReadSection& s = sections_.emplace_back();
      u16string header;
      Decode(i, end, header);
      s.name = Classify(header).name;
      s.begin = next;
      s.end = n;
    }
    indexed_ = true;
  }
  // Index() for ANSI text: only the lines holding a '[' are looked at (a header is a line whose first
  // character, blanks and zero characters aside, is one), and a header of ASCII text without zero
  // characters is named from its bytes.
  void IndexBytes() const {
    const char* p = bytes_.data();
    const size_t n = bytes_.size();
    auto skipped = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    for (size_t at = 0; at < n;) {
      const void* hit = std::memchr(p + at, '[', n - at);
      if (!hit) break;
      const size_t open = size_t(static_cast<const char*>(hit) - p);
      size_t i = open;
      while (i > 0 && skipped(p[i - 1])) --i;
      if (i > 0 && p[i - 1] != '\n' && p[i - 1] != '\r') {
        at = open + 1;
        continue;
      }
      size_t next = 0;
      const size_t end = LineEnd(i, n, &next);
      if (!sections_.empty()) sections_.back().end = i;
      ReadSection& s = sections_.emplace_back();
      if (codePage_ == 0 && !std::memchr(p + i, 0, end - i)) {
        const void* close = std::memchr(p + open + 1, ']', end - open - 1);
        size_t a = open + 1, b = close ? size_t(static_cast<const char*>(close) - p) : end;
        while (a < b && skipped(p[a])) ++a;
        while (b > a && skipped(p[b - 1])) --b;
        s.name.resize(b - a);
        for (size_t j = a; j < b; ++j) s.name[j - a] = char16_t(static_cast<unsigned char>(p[j]));
      } else {
        u16string header;
        Decode(i, end, header);
        s.name = Classify(header).name;
      }
      s.begin = next;
      s.end = n;
      at = next;
    }
    indexed_ = true;
  }
  // Decodes and reads the section's next line.
  void ReadLine(const ReadSection& s) const {
    size_t next = 0;
    const size_t from = s.begin + s.read, end = LineEnd(from, s.end, &next);
    const size_t at = s.text.size();
    Decode(from, end, s.text);
    s.read = next - s.begin;
    const u16string_view body = u16string_view(s.text).substr(at);
    if (const Line l = Classify(body); l.kind == Kind::Entry)
      s.entries.push_back(ReadEntry{l.name, l.value, Trim(body), body.find(u'=') != u16string_view::npos});
  }

  std::string bytes_;
  UINT codePage_ = 0;
  bool utf16_ = false;
  unsigned long long serial_ = 0;
  mutable bool indexed_ = false;
  mutable std::vector<ReadSection> sections_;
};

// The read functions' view of a file. Every read still reads the whole file, so a change by any writer
// of any process is seen at once; only when the bytes are those this thread read last for the file (in
// the same code page) is that reading (the sections found and decoded so far) taken again instead of
// being made anew. As many files are kept as one call of the driver reads (its INI files, the settings
// files of its presets, the batch and model files), so that a call reading them all decodes none of them
// again while their bytes stay. A file shared by every printer of the driver (a user copy of the presets,
// a section per printer) grows with the printers: it is kept up to kKeptBytes, so that one printer's
// set-up reads it once however many printers share it, and the files kept by a thread hold at most
// kKeptTotal bytes together (the oldest others give way). A file larger is read afresh each time.
constexpr size_t kKeptFiles = 16;
constexpr size_t kKeptBytes = 16u << 20;
constexpr size_t kKeptTotal = 32u << 20;

// Makes room for `incoming` bytes among the docs of `slots` (those of `keep` aside), the oldest first.
template <class Slot>
void MakeRoom(Slot (&slots)[kKeptFiles], size_t incoming, const Slot* keep) {
  for (;;) {
    size_t total = incoming;
    Slot* oldest = nullptr;
    for (Slot& c : slots) {
      if (!c.doc || &c == keep) continue;
      total += c.doc->bytes().size();
      if (!oldest || c.used < oldest->used) oldest = &c;
    }
    if (total <= kKeptTotal || !oldest) return;
    oldest->doc.reset();
    if constexpr (requires { oldest->read; }) oldest->read = ReadRecord();
  }
}
struct ReadCache {
  unsigned used = 0;  // when it was last taken, to replace the oldest
  std::string host;
  std::shared_ptr<const ReadDoc> doc;  // none: the slot is free
};

// A file as a read found it (its reading, or the error of a file that could not be read), kept while what
// that read read stands (kvplat/kept.h): the file's name mapped, its bytes, the code page that decoded them.
struct KeptFile {
  u16string file;  // the name as the callers give it
  ReadRecord read;
  DWORD rc = ERROR_SUCCESS;
  std::shared_ptr<const ReadDoc> doc;  // null for a file that could not be read
  unsigned used = 0;
  dev_t dev = 0;  // the file read, whatever name reached it (a reading made in a read scope)
  ino_t ino = 0;
};
thread_local KeptFile t_files[kKeptFiles];
thread_local unsigned t_filesClock = 0;

// Whether every byte is below 0x80, looked at eight bytes at a time.
bool IsAscii(std::string_view bytes) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

// The reading of `bytes` as read from `host`: the one made last time when the bytes are the same.
std::shared_ptr<const ReadDoc> Decoded(std::string& host, std::string& bytes) {
  thread_local ReadCache cache[kKeptFiles];
  thread_local unsigned clock = 0;
  ReadCache* slot = &cache[0];
  for (ReadCache& c : cache) {
    if (c.doc && c.host == host) {
      slot = &c;
      break;
    }
    if (!c.doc || c.used < slot->used) slot = &c;
  }
  slot->used = ++clock;
  // The code page decides the text of ANSI bytes beyond ASCII only (0: any code page reads them alike),
  // so the machine's code page is asked only for such bytes.
  if (slot->doc && slot->host == host && slot->doc->bytes() == bytes &&
      (slot->doc->codePage() == 0 || slot->doc->codePage() == AnsiCodePage()))
    return slot->doc;
  slot->doc.reset();
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  const bool ascii = !utf16 && IsAscii(bytes);
  const UINT codePage = utf16 || ascii ? 0 : AnsiCodePage();
  static std::atomic<unsigned long long> serials{0};
  const bool keep = bytes.size() <= kKeptBytes;
  if (keep) MakeRoom(cache, bytes.size(), slot);
  auto doc = std::make_shared<const ReadDoc>(std::move(bytes), codePage, serials.fetch_add(1, std::memory_order_relaxed) + 1);
  if (!keep) return doc;
  slot->host = std::move(host);
  slot->doc = doc;
  return doc;
}

// The file as read for reading. The reference holds until the thread's next profile read.
const ReadDoc& LoadForReading(LPCWSTR file, DWORD* rc) {
  static const ReadDoc kNone;
  kvp::test::ReachRead(file);
  const u16string_view name = file ? WView(file) : u16string_view(u"win.ini");
  KeptFile* slot = &t_files[0];
  for (KeptFile& k : t_files) {
    if (k.read && k.file == name) {
      if (k.read.Reuse()) {
        k.used = ++t_filesClock;
        *rc = k.rc;
        return k.doc ? *k.doc : kNone;
      }
      slot = &k;
      break;
    }
    if (!k.read || k.used < slot->used) slot = &k;
  }
  std::string host, bytes;
  Recording reading;
  struct stat id {};
  *rc = ReadProfileFile(file, host, bytes, &id);
  slot->file = u16string(name);
  slot->used = ++t_filesClock;
  slot->dev = 0;
  slot->ino = 0;
  // Held here until the thread's next read, whether or not the cache keeps it (a file too large to keep is
  // held by nothing else).
  thread_local std::shared_ptr<const ReadDoc> t_last;
  // In a read scope a file is one reading whatever name reaches it (another spelling, a link, a folder
  // reached by two roads): a reading of the same file the scope made under another name, still standing,
  // is taken rather than the bytes just read, which another program may have changed in between. The file
  // is known by the identity of the one its bytes came from, which the read took from its descriptor.
  if (*rc == ERROR_SUCCESS && store::CurrentReadScope() && id.st_ino != 0) {
    slot->dev = id.st_dev;
    slot->ino = id.st_ino;
    for (KeptFile& k : t_files) {
      if (&k == slot || !k.doc || k.dev != id.st_dev || k.ino != id.st_ino || !k.read.Reuse()) continue;
      (void)reading.Finish();
      slot->read = k.read;
      slot->rc = k.rc;
      slot->doc = k.doc;
      t_last = k.doc;
      return *t_last;
    }
  }
  // (decoded while the reading is recorded: the code page it reads is part of it)
  std::shared_ptr<const ReadDoc> doc = *rc == ERROR_SUCCESS ? Decoded(host, bytes) : nullptr;
  slot->read = reading.Finish();
  slot->rc = *rc;
  t_last = doc;
  slot->doc = std::move(doc);
  if (t_last && t_last->bytes().size() > kKeptBytes) slot->read = ReadRecord();
  else if (t_last) MakeRoom(t_files, t_last->bytes().size(), slot);
  return t_last ? *t_last : kNone;
}

// Whether a part of a file read for a write is a section named `sec`.
bool Named(const Part& p, u16string_view sec) { return p.section && WEqualI(p.name, sec); }

// Calls f(part, index, line) for every line of a file read for a write inside the sections named `sec`
// (all of them, when the name occurs more than once), headers excluded.
template <class F>
void ForEachInSection(Doc& doc, u16string_view sec, F f) {
  for (Part& p : doc.parts) {
    if (!Named(p, sec)) continue;
    std::vector<TextLine>& lines = Lines(doc, p);
    for (size_t i = 1; i < lines.size(); ++i) f(p, i, Classify(lines[i].text));
  }
}

// The same for the entries of a file read for reading.
template <class F>
void ForEachEntry(const ReadDoc& doc, u16string_view sec, F f) {
  for (const ReadSection& s : doc.Sections())
    if (WEqualI(s.name, sec))
      for (size_t i = 0; const ReadEntry* e = doc.Entry(s, i); ++i) f(*e);
}

bool HasSection(const ReadDoc& doc, u16string_view sec) {
  for (const ReadSection& s : doc.Sections())
    if (WEqualI(s.name, sec)) return true;
  return false;
}

bool FindValue(Doc& doc, u16string_view sec, u16string_view key, u16string& value) {
  bool found = false;
  ForEachInSection(doc, sec, [&](Part&, size_t, const Line& l) {
    if (found || l.kind != Kind::Entry || !WEqualI(l.name, key)) return;
    found = true;
    AssignUnquoted(l.value, value);
  });
  return found;
}

bool FindValue(const ReadDoc& doc, u16string_view sec, u16string_view key, u16string& value) {
  for (const ReadSection& s : doc.Sections()) {
    if (!WEqualI(s.name, sec)) continue;
    if (const int found = doc.FindInBytes(s, key, value); found >= 0) {
      if (found) return true;
      continue;
    }
    for (size_t i = 0; const ReadEntry* e = doc.Entry(s, i); ++i)
      if (WEqualI(e->name, key)) {
        AssignUnquoted(e->value, value);
        return true;
      }
  }
  return false;
}

// Adds `n` unless a name equal to it without case is listed already. `seen` holds the listed names folded,
// so a file of many sections (a section per printer) is listed in one pass, not a pass per name.
void AddUnique(std::vector<u16string>& names, std::unordered_set<u16string>& seen, u16string_view n) {
  u16string folded(n);
  for (char16_t& c : folded) c = WFoldUpper(c);
  if (seen.insert(std::move(folded)).second) names.emplace_back(n);
}

std::vector<u16string> SectionNames(const ReadDoc& doc) {
  std::vector<u16string> names;
  std::unordered_set<u16string> seen;
  for (const ReadSection& s : doc.Sections()) AddUnique(names, seen, s.name);
  return names;
}

// The key names of a section: only lines that hold '=' are keys here.
std::vector<u16string> KeyNames(const ReadDoc& doc, u16string_view sec) {
  std::vector<u16string> names;
  std::unordered_set<u16string> seen;
  ForEachEntry(doc, sec, [&](const ReadEntry& e) {
    if (e.hasEq) AddUnique(names, seen, e.name);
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

// Writes a list, its items joined each with its zero (`empty` when there are none), as a double-zero
// list. A list that does not fit is cut and closed with two zeros.
DWORD CopyJoined(u16string_view joined, bool empty, LPWSTR buf, DWORD size) {
  const size_t total = joined.size();
  if (total + 1 <= size) {
    joined.copy(buf, total);
    buf[total] = 0;
    if (empty && size >= 2) buf[1] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(total);
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  joined.copy(buf, size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

// Writes names as a double-zero list (CopyJoined).
DWORD CopyList(const std::vector<u16string>& items, LPWSTR buf, DWORD size) {
  u16string joined;
  for (const u16string& item : items) (joined += item) += u'\0';
  return CopyJoined(joined, items.empty(), buf, size);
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
DWORD WriteHonouringHandles(const std::string& host, const std::string& bytes, store::FileSeen* seen) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return store::WriteFileAtomic(host, bytes, seen);
  kvp::fs::ShareKey key{st.st_dev, st.st_ino};
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (!kvp::fs::ShareAcquire(key, true, true, false, kShare)) return ERROR_SHARING_VIOLATION;
  DWORD rc = kvp::fs::ShareAllowsDelete(key) ? store::WriteFileAtomic(host, bytes, seen) : store::WriteFileInPlace(host, bytes);
  kvp::fs::ShareRelease(key, true, true, false, kShare);
  return rc;
}

// The lines of the sections named `sec` are written afresh from their text; every other line keeps the
// units it was read from.
void ForgetRawOf(Doc& doc, u16string_view sec) {
  for (Part& p : doc.parts)
    if (Named(p, sec))
      for (TextLine& l : Lines(doc, p)) l.raw.clear();
}

// How many times a write is made again from a file another program changed meanwhile before it is refused.
constexpr int kChangedFileAttempts = 4;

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
  // The lock keeps this driver's writers out, not another program that takes none: a file it changed
  // between the reading and the replacement is read and edited again, so its change stays, and a file
  // that keeps changing refuses the write (ERROR_SHARING_VIOLATION) and is left as it stands.
  for (int attempt = 1;; ++attempt) {
    Doc doc;
    store::FileSeen seen;
    rc = store::FinishInPlaceWrite(host);
    if (rc == ERROR_SUCCESS) rc = LoadHost(host, doc, &seen);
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
        rc = WriteHonouringHandles(host, bytes, &seen);
        if (seen.changed && attempt < kChangedFileAttempts) continue;
        CountWrite(host);
        if (rc == ERROR_SUCCESS && written) written(host);
      }
    }
    SetLastError(rc);
    return rc == ERROR_SUCCESS;
  }
}

// Index one past the last non-blank line of a section's lines (its header the first).
size_t SectionInsertPoint(const std::vector<TextLine>& lines) {
  size_t lastUsed = 1;
  for (size_t i = 1; i < lines.size(); ++i)
    if (Classify(lines[i].text).kind != Kind::Blank) lastUsed = i + 1;
  return lastUsed;
}

// The index of the first section named `sec` among the file's parts, or npos.
size_t FirstSection(const Doc& doc, u16string_view sec) {
  for (size_t k = 0; k < doc.parts.size(); ++k)
    if (Named(doc.parts[k], sec)) return k;
  return u16string::npos;
}

// Removes every section named `sec` with its lines; returns whether any was there.
bool RemoveSections(Doc& doc, u16string_view sec) {
  const auto gone = std::remove_if(doc.parts.begin(), doc.parts.end(), [&](const Part& p) { return Named(p, sec); });
  const bool removed = gone != doc.parts.end();
  doc.parts.erase(gone, doc.parts.end());
  return removed;
}

// A section a write makes, of the given lines (its header the first).
Part MadeSection(std::vector<TextLine> lines) {
  Part p;
  p.section = true;
  p.name = Classify(lines.front().text).name;
  p.split = true;
  p.lines = std::move(lines);
  return p;
}

DWORD SetKey(Doc& doc, u16string_view sec, u16string_view key, u16string_view value, bool& changed) {
  bool done = false;
  ForEachInSection(doc, sec, [&](Part& p, size_t i, const Line& l) {
    if (done || l.kind != Kind::Entry || !WEqualI(l.name, key)) return;
    done = true;
    u16string line = u16string(l.name) + u"=" + u16string(value);
    if (line != p.lines[i].text) {
      p.lines[i] = TextLine{std::move(line), {}};
      changed = true;
    }
  });
  if (done) return ERROR_SUCCESS;
  u16string line = u16string(key) + u"=" + u16string(value);
  if (const size_t k = FirstSection(doc, sec); k != u16string::npos) {
    std::vector<TextLine>& lines = Lines(doc, doc.parts[k]);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(SectionInsertPoint(lines)), TextLine{std::move(line), {}});
  } else {
    std::vector<TextLine> made;
    made.push_back(TextLine{u"[" + u16string(sec) + u"]", {}});
    made.push_back(TextLine{std::move(line), {}});
    doc.parts.push_back(MadeSection(std::move(made)));
  }
  changed = true;
  return ERROR_SUCCESS;
}

DWORD DeleteKey(Doc& doc, u16string_view sec, u16string_view key, bool& changed) {
  changed = false;
  for (Part& p : doc.parts) {
    if (!Named(p, sec)) continue;
    std::vector<TextLine>& lines = Lines(doc, p);
    for (size_t i = lines.size(); i-- > 1;)
      if (const Line l = Classify(lines[i].text); l.kind == Kind::Entry && WEqualI(l.name, key)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
  }
  return ERROR_SUCCESS;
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
    const ReadDoc& doc = LoadForReading(file, &rc);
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
    const ReadDoc& doc = LoadForReading(file, &rc);
    std::u16string value;
    if (!FindValue(doc, Trim(kvp::WView(section)), Trim(kvp::WView(key)), value) || value.empty()) {
      SetLastError(rc == ERROR_SUCCESS ? DWORD(ERROR_FILE_NOT_FOUND) : rc);
      return static_cast<UINT>(deflt);
    }
    SetLastError(ERROR_SUCCESS);
    return kvp::ProfileIntOfValue(value);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<UINT>(deflt);
  }
}

namespace {
// The section's entries of a reading as GetPrivateProfileSectionW lists them.
SectionList ListSection(const ReadDoc& doc, u16string_view sec) {
  SectionList made;
  made.section = sec;
  bool any = false;
  for (const ReadSection& s : doc.Sections()) {
    if (!kvp::WEqualI(s.name, sec)) continue;
    made.present = true;
    if (doc.ListInBytes(s, made.joined, &any)) continue;
    for (size_t i = 0; const ReadEntry* e = doc.Entry(s, i); ++i) {
      if (!e->hasEq)
        made.joined += e->line;
      else
        ((made.joined += e->name) += u'=') += e->value;
      made.joined += u'\0';
      any = true;
    }
  }
  made.empty = !any;
  return made;
}
}  // namespace

KVAPI DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD size, LPCWSTR file) {
  if (!buf || size == 0 || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    DWORD rc;
    const ReadDoc& doc = LoadForReading(file, &rc);
    u16string_view sec = Trim(kvp::WView(section));
    const SectionList* list = nullptr;
    for (const SectionList& l : doc.listed)
      if (l.section == sec) list = &l;
    SectionList made;
    if (!list) {
      made = ListSection(doc, sec);
      list = &made;
      // Only a kept reading is listed again; as many sections of it are remembered as it holds, and a
      // few more.
      if (rc == ERROR_SUCCESS && doc.serial() && doc.listed.size() < doc.Sections().size() + 8) {
        doc.listed.push_back(std::move(made));
        list = &doc.listed.back();
      }
    }
    DWORD n = CopyJoined(list->joined, list->empty, buf, size);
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
  bool sectionWas = true;  // the key's section was in the file before the write
};
std::optional<u16string> ValueOf(Doc& doc, u16string_view sec, u16string_view key) {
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
// The name under which a section's header is told among its keys: no key can be named "=".
constexpr char16_t kHeader[] = u"=";
// Tells the change set which keys the write just made changed, and how to put them back. A section the
// write made is told too, as a key of its own (kHeader) that was not there: it goes when nothing is left
// in it once this process's keys are put back, and its header goes when all that is left was appended to
// the file after them.
void NoteKeysWritten(const std::string& host, const std::vector<KeyWritten>& written) {
  std::vector<kvp::KeyChange> keys;
  std::vector<u16string> made;
  for (const KeyWritten& k : written) {
    u16string sec = k.sec, key = k.key;
    for (char16_t& c : sec) c = kvp::WFoldUpper(c);
    for (char16_t& c : key) c = kvp::WFoldUpper(c);
    keys.push_back({KeyUnits(k.sec, k.key), KeyUnits(sec, key), ValueUnits(k.was), ValueUnits(k.wrote)});
    if (!k.sectionWas && std::find(made.begin(), made.end(), sec) == made.end()) {
      made.push_back(sec);
      keys.push_back({KeyUnits(k.sec, kHeader), KeyUnits(sec, kHeader), std::nullopt, std::string()});
    }
  }
  kvp::ChangesKeysWritten(host, std::move(keys), [](std::string_view now, const std::vector<kvp::KeyChange>& back,
                                                    std::string* bytes) {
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
    Doc doc;
    doc.bytes.assign(now);
    Index(doc);
    doc.existed = true;
    // The sections this process made whose header alone goes once its keys are put back: every key this
    // process put in the section goes back (none holds another program's value), the section is the file's
    // last and follows another one, and what else it holds comes after this process's last key in it. Those
    // lines were appended to the file's end, not written into the section: without the header they stand in
    // the section before, where the append alone would have left them. A line another program put among
    // this process's keys was written into the section, and keeps its header; so do lines that no section
    // would hold without it, which no reader would find.
    std::vector<u16string_view> headerAlone;
    for (const Key& h : keys) {
      if (h.key != kHeader || h.was) continue;
      const size_t hp = FirstSection(doc, h.sec);
      if (hp == u16string::npos || hp + 1 != doc.parts.size()) continue;
      bool sectionBefore = false;
      for (size_t b = 0; b < hp && !sectionBefore; ++b) sectionBefore = doc.parts[b].section;
      if (!sectionBefore) continue;
      // This process's key of the section that a line names, while the line's key holds what it wrote.
      const auto own = [&](const Line& l) {
        if (l.kind != Kind::Entry) return false;
        for (const Key& k : keys)
          if (k.key != kHeader && kvp::WEqualI(k.sec, h.sec) && kvp::WEqualI(k.key, l.name) && k.wrote &&
              ValueOf(doc, k.sec, k.key) == k.wrote)
            return true;
        return false;
      };
      bool allBack = true;
      for (const Key& k : keys)
        if (k.key != kHeader && kvp::WEqualI(k.sec, h.sec))
          if (const std::optional<u16string> value = ValueOf(doc, k.sec, k.key); value != k.was && value != k.wrote)
            allBack = false;
      if (!allBack) continue;
      size_t lastOwn = u16string::npos, firstOther = u16string::npos;
      const std::vector<TextLine>& lines = Lines(doc, doc.parts[hp]);
      for (size_t i = 1; i < lines.size(); ++i) {
        const Line l = Classify(lines[i].text);
        if (l.kind == Kind::Blank) continue;
        if (own(l))
          lastOwn = i;
        else if (firstOther == u16string::npos)
          firstOther = i;
      }
      if (lastOwn != u16string::npos && firstOther != u16string::npos && firstOther > lastOwn)
        headerAlone.push_back(h.sec);
    }
    bool changed = false;
    for (const Key& k : keys) {
      if (k.key == kHeader) continue;
      const std::optional<u16string> value = ValueOf(doc, k.sec, k.key);
      // A key that holds what this process wrote goes back; one another program wrote since is its
      // change, which stays, as its keys beside this process's do.
      if (value == k.was || value != k.wrote) continue;
      bool one = false;
      const DWORD rc = k.was ? SetKey(doc, k.sec, k.key, *k.was, one) : DeleteKey(doc, k.sec, k.key, one);
      if (rc != ERROR_SUCCESS) return false;
      changed = changed || one;
      touched.push_back(k.sec);
    }
    // A section this process made, which holds nothing now, goes; so does the header alone of one that
    // holds only what was appended after it (above). Another program's line written into it keeps it.
    for (const Key& k : keys) {
      if (k.key != kHeader || k.was) continue;
      bool empty = true;
      ForEachInSection(doc, k.sec, [&](Part&, size_t, const Line& l) { empty = empty && l.kind == Kind::Blank; });
      if (empty && RemoveSections(doc, k.sec)) {
        changed = true;
      } else if (std::find(headerAlone.begin(), headerAlone.end(), k.sec) != headerAlone.end()) {
        // Without its header, the section's lines belong to the part before it.
        if (const size_t hp = FirstSection(doc, k.sec); hp != u16string::npos && hp > 0) {
          std::vector<TextLine>& before = Lines(doc, doc.parts[hp - 1]);
          std::vector<TextLine>& lines = Lines(doc, doc.parts[hp]);
          before.insert(before.end(), std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
          doc.parts.erase(doc.parts.begin() + static_cast<std::ptrdiff_t>(hp));
          changed = true;
        }
      }
    }
    if (!changed) {
      bytes->assign(now);
      return true;
    }
    for (u16string_view sec : touched) ForgetRawOf(doc, sec);
    return Encode(doc, *bytes) == ERROR_SUCCESS;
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
          if (keeping) written.was = ValueOf(doc, sec, k), written.sectionWas = FirstSection(doc, sec) != u16string::npos;
          const DWORD rc = value ? SetKey(doc, sec, k, v, changed) : DeleteKey(doc, sec, k, changed);
          if (keeping) written.wrote = ValueOf(doc, sec, k);
          return rc;
        },
        [&](const std::string& host) {
          if (keeping && key && file) NoteKeysWritten(host, {written});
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
      // The section takes the place of the first of that name, with its header line.
      const size_t first = FirstSection(doc, sec);
      std::u16string header = first == std::u16string::npos ? u"[" + sec + u"]" : Lines(doc, doc.parts[first]).front().text;
      const size_t at = first == std::u16string::npos ? doc.parts.size() : first;
      RemoveSections(doc, sec);
      std::vector<TextLine> block;
      block.push_back(TextLine{std::move(header), {}});
      for (auto& b : body) block.push_back(TextLine{b, {}});
      doc.parts.insert(doc.parts.begin() + static_cast<std::ptrdiff_t>(at), MadeSection(std::move(block)));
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
            if (keysOnly)
              written.push_back({c.sec, c.key, ValueOf(doc, c.sec, c.key), {}, FirstSection(doc, c.sec) != u16string::npos});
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
          if (keysOnly) NoteKeysWritten(host, written);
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

ProfileReadScope::ProfileReadScope() { store::BeginReadScope(); }

ProfileReadScope::~ProfileReadScope() { store::EndReadScope(); }

bool ProfileFileOfScope(LPCWSTR file, std::string& bytes, DWORD* rc) {
  bytes.clear();
  if (!store::CurrentReadScope()) return false;
  // The reading the read functions keep for the scope: taken again while the file stands, made anew (and
  // kept for the rest of the scope) the first time, or after this thread wrote the file.
  const ReadDoc& doc = ini::LoadForReading(file, rc);
  if (*rc == ERROR_SUCCESS) bytes = doc.bytes();
  return true;
}

bool ProfileValuesOfOneReading(LPCWSTR file, LPCWSTR section, std::span<const LPCWSTR> keys,
                               std::vector<std::optional<std::u16string>>* values) {
  values->assign(keys.size(), std::nullopt);
  if (!section) return true;
  try {
    DWORD rc;
    // The reference holds until this thread's next profile read: every key is found before it.
    const ReadDoc& doc = LoadForReading(file, &rc);
    const u16string_view sec = Trim(WView(section));
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i]) continue;
      u16string value;
      if (FindValue(doc, sec, Trim(WView(keys[i])), value)) (*values)[i] = std::move(value);
    }
    return true;
  } catch (const std::bad_alloc&) {
    values->assign(keys.size(), std::nullopt);
    return false;
  }
}

UINT ProfileIntOfValue(std::u16string_view v) {
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) neg = v[i++] == u'-';
  uint32_t n = 0;
  for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) n = n * 10u + uint32_t(v[i] - u'0');
  return neg ? UINT(0u - n) : UINT(n);
}

// The bytes decoded as a read of the file decodes them (UTF-16 after its mark, ASCII alike in every code
// page, other ANSI text in the machine's code page), without the file read again.
std::u16string ProfileSectionOfBytes(std::string_view bytes, LPCWSTR section) {
  if (!section || bytes.size() > kMaxProfileFileBytes) return {};
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  const UINT codePage = utf16 || IsAscii(bytes) ? 0 : AnsiCodePage();
  const ReadDoc doc(std::string(bytes), codePage, 0);
  return ListSection(doc, Trim(WView(section))).joined;
}

std::vector<std::u16string> ProfileSectionNamesOfBytes(std::string_view bytes) {
  if (bytes.size() > kMaxProfileFileBytes) return {};
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  const UINT codePage = utf16 || IsAscii(bytes) ? 0 : AnsiCodePage();
  const ReadDoc doc(std::string(bytes), codePage, 0);
  return SectionNames(doc);
}

}  // namespace kvp
