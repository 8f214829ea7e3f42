// INI access.
#include "config/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "config/file_keeping.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/testhooks.h"
#include "kvplat/heap.h"
#include "kvplat/kept.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "settings/library_hooks.h"

namespace {

// A working copy of the section name (261 characters) from the global heap, normalised.
class SectionCopy {
 public:
  explicit SectionCopy(const WCHAR* section) {
    if (section && kvp::WLen(section) > CFG_MAX_SECTION) {
      tooLong_ = true;
      return;
    }
    buf_ = static_cast<WCHAR*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (CFG_MAX_SECTION + 1) * sizeof(WCHAR)));
    if (buf_ && section) CfgNormalizeSectionName((kvp::WCopy(buf_, CFG_MAX_SECTION + 1, section), buf_));
  }
  ~SectionCopy() {
    if (buf_) GlobalFree(buf_);
  }
  SectionCopy(const SectionCopy&) = delete;
  SectionCopy& operator=(const SectionCopy&) = delete;
  bool TooLong() const { return tooLong_; }
  // The section to pass on (none when none was given); valid only when Ok().
  bool Ok() const { return buf_ != nullptr; }
  const WCHAR* Get(const WCHAR* original) const { return original ? buf_ : nullptr; }

 private:
  WCHAR* buf_ = nullptr;
  bool tooLong_ = false;
};

// Does the file answer `value` for the key now (the section already normalised)? The default asked with
// is the value and one more character, so a missing key never reads as the value.
bool IniAnswers(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath) {
  std::u16string_view v = kvp::WView(value);
  if (v.size() > 0x10000) return false;
  std::u16string absent(v);
  absent += u'\x1F';
  std::vector<WCHAR> buf(v.size() + 2, 0);
  DWORD n = GetPrivateProfileStringW(section, key, absent.c_str(), buf.data(), (DWORD)buf.size(), iniPath);
  if (n != v.size() || std::u16string_view(buf.data(), n) != v) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Would a deletion of the key (or, without a key, of the whole section) change the file now (the section
// already normalised)? A key that is absent reads as either of two defaults; a section is looked for among
// the file's section names as the profile matches them, so an empty one still counts as there.
bool IniHoldsForDeletion(const WCHAR* section, const WCHAR* key, const WCHAR* iniPath) {
  if (key) {
    WCHAR buf[4] = {};
    for (const WCHAR* absent : {u"\x1F", u"\x1E"}) {
      GetPrivateProfileStringW(section, key, absent, buf, 4, iniPath);
      if (std::u16string_view(buf) != std::u16string_view(absent)) return true;
    }
    return false;
  }
  CfgListBuffer names;
  const long long n =
      CfgReadProfileList(names, [&](WCHAR* b, DWORD size) { return GetPrivateProfileSectionNamesW(b, size, iniPath); });
  if (n < 0) return true;  // the names cannot be listed whole: the deletion is made
  for (const WCHAR* p = names.text.get(); p < names.text.get() + n && *p; p += kvp::WLen(p) + 1)
    if (kvp::WEqualI(kvp::WView(p), kvp::WView(section))) return true;
  return false;
}

}  // namespace

int CfgIniGetInt(const WCHAR* section, const WCHAR* key, int def, const WCHAR* iniPath) {
  SectionCopy s(section);
  if (s.TooLong() || !s.Ok()) return def;
  return (int)GetPrivateProfileIntW(s.Get(section), key, def, iniPath);
}

DWORD CfgIniGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars,
                      const WCHAR* iniPath) {
  if (!buffer || !chars) return 0;
  SectionCopy s(section);
  if (s.TooLong() || !s.Ok()) {
    std::memset(buffer, 0, chars * sizeof(WCHAR));
    return (DWORD)kvp::WCopy(buffer, chars, def);
  }
  DWORD n = GetPrivateProfileStringW(s.Get(section), key, def ? def : u"", buffer, chars, iniPath);
  buffer[chars - 1] = 0;
  return n;
}

BOOL CfgIniFileExists(const WCHAR* iniPath) {
  if (!iniPath || !iniPath[0]) return FALSE;
  // Asked of the file system: the file is neither read nor decoded for it. One look at the name tells a
  // file from a folder; the attributes it was given are no part of the answer, so their record is not read.
  FILETIME written{};
  return kvp::GetFileWriteTime(iniPath, &written);
}

std::string CfgIniReadFault(const WCHAR* iniPath) {
  std::string host;
  if (!iniPath || !iniPath[0] || kvp::MapPath(kvp::WView(iniPath), host) != ERROR_SUCCESS) return "";
  struct stat st;
  // A folder on its way that leads nowhere (or into a loop of links) hides whatever file the user keeps
  // there: it is named, never taken for a missing file whose defaults are its own ("" for a file simply not
  // there).
  if (::lstat(host.c_str(), &st) != 0) return kvp::BrokenLinkOnTheWayWords(host);
  // So is a link in the file's own place that cannot be followed.
  if (std::string words = kvp::BrokenLinkWords(host); !words.empty()) return words;
  if (::stat(host.c_str(), &st) != 0) return "";
  if (!S_ISREG(st.st_mode)) return kvp::NotAFileWords(st.st_mode);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return "";
  }
  return errno == EACCES || errno == EPERM ? "it cannot be read by this user (access denied)"
                                           : std::string(kvp::ErrnoCauseWords(errno));
}

BOOL CfgIniAnswers(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath) {
  if (!section || !key || !value) return FALSE;
  SectionCopy s(section);
  if (s.TooLong() || !s.Ok()) return FALSE;
  return IniAnswers(s.Get(section), key, value, iniPath) ? TRUE : FALSE;
}

BOOL CfgIniWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath) {
  SectionCopy s(section);
  if (s.TooLong() || !s.Ok() || !section) return FALSE;
  // A value the key already reads as is not written again: the read is far cheaper than the locked
  // read-modify-write, and no reader could tell the difference.
  if (key && value && IniAnswers(s.Get(section), key, value, iniPath)) return TRUE;
  // Nor is a deletion of what the file does not hold made.
  if (!value && !IniHoldsForDeletion(s.Get(section), key, iniPath)) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  CfgRemoveLeftTemporaries(iniPath);
  // The write reads as done only once the flush says it reached the file.
  return WritePrivateProfileStringW(s.Get(section), key, value, iniPath) &&
         WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath);
}

namespace {

bool IsIniBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimIni(std::u16string_view s) {
  while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The profile's integer reading of a value (its quotes removed): blanks, a sign, then digits up to the
// first other character, wrapping at 32 bits; `def` for an empty value.
int IniNumber(std::u16string_view v, int def) { return v.empty() ? def : int(kvp::ProfileIntOfValue(v)); }

DWORD CopyCut(std::u16string_view v, WCHAR* buffer, DWORD chars) {
  size_t n = v.size() < chars ? v.size() : chars - 1;
  v.copy(buffer, n);
  buffer[n] = 0;
  return (DWORD)n;
}

}  // namespace

namespace {

// The listings a thread made last, each with the record of its reading: taken again while what the reading
// read (the file, the folders and the mapping of its name) stands.
struct KeptListing {
  std::string root;
  std::u16string path, section;
  kvp::ReadRecord read;
  unsigned used = 0;
  std::shared_ptr<const void> listing;
};
constexpr size_t kKeptListings = 8;

}  // namespace

CfgIniSectionReader::CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath)
    : section_(section), path_(iniPath) {
  SectionCopy s(section);
  if (!section || s.TooLong() || !s.Ok()) return;
  // One read of the file, whether the listing is kept or made by the profile's read below.
  const kvp::test::OneRead one(iniPath);
  const WCHAR* name = s.Get(section);
  thread_local KeptListing kept[kKeptListings];
  thread_local unsigned clock = 0;
  const std::string root = kvp::MachineRoot();
  const std::u16string_view path = iniPath ? kvp::WView(iniPath) : std::u16string_view();
  KeptListing* slot = &kept[0];
  for (KeptListing& k : kept) {
    if (k.listing && k.path == path && k.section == kvp::WView(name) && k.root == root) {
      slot = &k;
      break;
    }
    if (!k.listing || k.used < slot->used) slot = &k;
  }
  slot->used = ++clock;
  if (slot->listing && slot->path == path && slot->section == kvp::WView(name) && slot->root == root &&
      slot->read.Reuse()) {
    listing_ = std::static_pointer_cast<const Listing>(slot->listing);
    return;
  }
  slot->listing.reset();
  slot->read = kvp::ReadRecord();
  kvp::Recording reading;
  // The listing gives "name=value" with both trimmed, or the trimmed line of an entry without '='.
  for (DWORD size = 16384; size <= 1u << 20; size *= 4) {
    std::unique_ptr<WCHAR[]> buf(new (std::nothrow) WCHAR[size]);  // filled by the listing: not cleared
    if (!buf) break;
    DWORD n = GetPrivateProfileSectionW(name, buf.get(), size, iniPath);
    if (n == size - 2) continue;  // cut: try a larger buffer
    auto listing = Listed(std::u16string(buf.get(), n + 1));
    listing_ = listing;
    kvp::ReadRecord read = reading.Finish();
    if (read.Keepable()) {
      slot->root = root;
      slot->path = path;
      slot->section = kvp::WView(name);
      slot->read = std::move(read);
      slot->listing = listing;
    }
    return;
  }
}

std::shared_ptr<const CfgIniSectionReader::Listing> CfgIniSectionReader::Listed(std::u16string list) {
  auto listing = std::make_shared<Listing>();
  listing->list = std::move(list);
  listing->list += u'\0';  // the list's closing zero, whether or not the items came with it
  for (const WCHAR* p = listing->list.data(); *p; p += kvp::WLen(p) + 1) {
    std::u16string_view item = kvp::WView(p);
    size_t eq = item.find(u'=');
    if (eq == std::u16string_view::npos) listing->keys.emplace_back(item, std::u16string_view());
    else listing->keys.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return listing;
}

CfgIniSectionReader::CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath, std::string_view bytes)
    : section_(section), path_(iniPath) {
  SectionCopy s(section);
  if (!section || s.TooLong() || !s.Ok()) return;
  listing_ = Listed(kvp::ProfileSectionOfBytes(bytes, s.Get(section)));
}

CfgIniSectionReader::CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath,
                                         std::initializer_list<const WCHAR*> keys)
    : section_(section), path_(iniPath) {
  SectionCopy s(section);
  if (!section || s.TooLong() || !s.Ok()) return;
  const kvp::test::OneRead one(iniPath);
  std::vector<std::optional<std::u16string>> values;
  if (!kvp::ProfileValuesOfOneReading(iniPath, s.Get(section), std::span<const WCHAR* const>(keys.begin(), keys.size()),
                                      &values))
    return;  // no memory for them: every key is read from the file as it stands
  size_t i = 0;
  for (const WCHAR* key : keys) {
    std::optional<std::u16string>& value = values[i++];
    if (key) keys_.push_back(Named{std::u16string(TrimIni(kvp::WView(key))), std::move(value)});
  }
  named_ = true;
}

bool CfgIniSectionReader::FindNamed(const WCHAR* key, const std::optional<std::u16string>** value) const {
  const std::u16string_view k = TrimIni(kvp::WView(key));
  for (const Named& n : keys_)
    if (kvp::WEqualI(n.key, k)) {
      *value = &n.value;
      return true;
    }
  return false;
}

DWORD CfgIniSectionReader::GetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars) const {
  const std::optional<std::u16string>* named = nullptr;
  if (named_ && key && FindNamed(key, &named)) {
    if (!buffer || !chars) return 0;
    if (*named) return CopyCut(**named, buffer, chars);
    std::u16string_view d = def ? kvp::WView(def) : std::u16string_view();
    while (!d.empty() && IsIniBlank(d.back())) d.remove_suffix(1);
    return CopyCut(d, buffer, chars);
  }
  if (!listing_ || !key) return CfgIniGetString(section_, key, def, buffer, chars, path_);
  if (!buffer || !chars) return 0;
  std::u16string_view k = TrimIni(kvp::WView(key));
  for (const auto& [name, value] : listing_->keys) {
    if (!kvp::WEqualI(name, k)) continue;
    std::u16string_view v = value;
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return CopyCut(v, buffer, chars);
  }
  std::u16string_view d = def ? kvp::WView(def) : std::u16string_view();
  while (!d.empty() && IsIniBlank(d.back())) d.remove_suffix(1);
  return CopyCut(d, buffer, chars);
}

int CfgIniSectionReader::GetInt(const WCHAR* key, int def) const {
  const std::optional<std::u16string>* named = nullptr;
  if (named_ && key && FindNamed(key, &named)) return *named ? IniNumber(**named, def) : def;
  if (!listing_ || !key) return CfgIniGetInt(section_, key, def, path_);
  std::u16string_view k = TrimIni(kvp::WView(key));
  for (const auto& [name, value] : listing_->keys) {
    if (!kvp::WEqualI(name, k)) continue;
    std::u16string_view v = value;
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return IniNumber(v, def);
  }
  return def;
}

bool CfgIniSectionReader::Answers(const WCHAR* key, std::u16string_view value) const {
  // The default asked with is the value and one more character, so a missing key never reads as the value.
  if (!key || value.size() > 0x10000) return false;
  std::u16string absent(value);
  absent += u'\x1F';
  std::vector<WCHAR> buf(value.size() + 2, 0);
  DWORD n = GetString(key, absent.c_str(), buf.data(), (DWORD)buf.size());
  return n == value.size() && std::u16string_view(buf.data(), n) == value;
}

bool CfgIniWrites::Add(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  SectionCopy s(section);
  if (!section || s.TooLong() || !s.Ok()) {
    refused_ = true;
    return false;
  }
  writes_.push_back(Write1{s.Get(section), key ? key : u"", value ? value : u"", key != nullptr, value != nullptr});
  return true;
}

BOOL CfgIniWrites::Write(const WCHAR* iniPath) {
  // Writes that each set a value the file already answers change nothing, taken together (two sets of one
  // key both answered must be the same value): the replacement is left out. A deletion always goes.
  // Each section's keys are looked at in one listing of it, not one read of the file per key.
  std::vector<std::unique_ptr<CfgIniSectionReader>> listed;
  auto answers = [&](const Write1& w) {
    CfgIniSectionReader* reader = nullptr;
    for (const auto& r : listed)
      if (r->Section() == w.section) reader = r.get();
    if (!reader) reader = listed.emplace_back(new CfgIniSectionReader(w.section.c_str(), iniPath)).get();
    return reader->Answers(w.key.c_str(), w.value);
  };
  bool changes = false;
  for (const Write1& w : writes_)
    if (!w.hasKey || !w.hasValue || !answers(w)) {
      changes = true;
      break;
    }
  listed.clear();
  if (!changes) {
    writes_.clear();
    SetLastError(ERROR_SUCCESS);
  }
  std::vector<kvp::ProfileWrite> list;
  list.reserve(writes_.size());
  for (const Write1& w : writes_)
    list.push_back({w.section.c_str(), w.hasKey ? w.key.c_str() : nullptr, w.hasValue ? w.value.c_str() : nullptr});
  if (!list.empty()) CfgRemoveLeftTemporaries(iniPath);
  BOOL ok = list.empty() || kvp::WriteProfileStrings(iniPath, list.data(), list.size());
  writes_.clear();
  bool refused = refused_;
  refused_ = false;
  return ok && !refused;
}

WCHAR* CfgNormalizeSectionNameCommon(WCHAR* section) {
  if (!section) return nullptr;
  for (WCHAR* p = section; *p; ++p)
    if (*p == u'[' || *p == u']') *p = u',';
  return section;
}

const char* CfgSkipTextLine(const char* text, DWORD* count) {
  if (!text) {
    if (count) *count = 0;
    return nullptr;
  }
  DWORD n = 0;
  while (text[n] && text[n] != '\n') ++n;
  ++n;  // the line feed, or the terminator
  if (count) *count = n;
  return text + n;
}

const char* CfgFindIniSectionText(const char* section, const char* text, DWORD length, DWORD* sectionLength) {
  if (sectionLength) *sectionLength = 0;
  if (!section || !text) return nullptr;
  // The text ends at its first NUL within the length.
  if (const void* nul = std::memchr(text, 0, length)) length = DWORD(static_cast<const char*>(nul) - text);
  const size_t nameLen = std::strlen(section);
  // The start of the first line at or after `from` that begins with '[' (`length` for none). Only the
  // brackets are looked for: the files of presets run to megabytes of key lines, which are not walked.
  auto nextHeader = [&](DWORD from) {
    while (from < length) {
      const void* b = std::memchr(text + from, '[', length - from);
      if (!b) break;
      const DWORD at = DWORD(static_cast<const char*>(b) - text);
      if (at == 0 || text[at - 1] == '\n') return at;
      from = at + 1;
    }
    return length;
  };
  for (DWORD pos = nextHeader(0); pos < length; pos = nextHeader(pos + 1)) {
    if (pos + 1 + nameLen >= length || text[pos + 1 + nameLen] != ']') continue;
    bool match = true;
    for (size_t i = 0; match && i < nameLen; ++i)
      if (std::tolower((unsigned char)text[pos + 1 + i]) != std::tolower((unsigned char)section[i])) match = false;
    if (!match) continue;
    if (sectionLength) {
      const void* lf = std::memchr(text + pos, '\n', length - pos);
      const DWORD headerEnd = lf ? DWORD(static_cast<const char*>(lf) - text) + 1 : length;
      *sectionLength = nextHeader(headerEnd) - pos;
    }
    return text + pos;
  }
  return nullptr;
}
