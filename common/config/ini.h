// INI access through the platform's private-profile functions: the section name is normalised
// ('[' and ']' become ','), numbers are read with the profile's integer reading, and every write is
// followed by a flush of the profile cache so that the next reader, in this process or another, sees
// it at once. Also the section lookup in an ANSI INI text.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/types.h"

// Longest section name the wrappers take (a longer one reads as absent and fails to write).
constexpr DWORD CFG_MAX_SECTION = 260;

// The number, or `def` when the key is absent, unreadable or the section name too long.
int CfgIniGetInt(const WCHAR* section, const WCHAR* key, int def, const WCHAR* iniPath);
// Characters copied into buffer (at most chars - 1, always terminated); the default when absent.
DWORD CfgIniGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars,
                      const WCHAR* iniPath);
// Whether the key reads as `value` now (as CfgIniGetString reads it): what CfgIniWriteString leaves
// unwritten.
BOOL CfgIniAnswers(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath);
// Writes the value; a missing key deletes the section, a missing value the key. A value the key already
// reads as, or a deletion of what the file does not hold, is not written (TRUE, the file untouched).
// FALSE when the write failed, the last error its cause.
[[nodiscard]] BOOL CfgIniWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath);
// Whether the INI file is there to be read (a regular file; a folder is none), asked of the file system:
// the file is neither read nor decoded for the question, and a read that follows reads it as any read
// does (once per read scope, kvp::ProfileReadScope).
BOOL CfgIniFileExists(const WCHAR* iniPath);
// Why an INI file that is there cannot be read, in words ("it is a pipe, and a file is needed ...", "the link
// ... points to ..., which is not there; ...", "it cannot be read by this user (access denied)"); "" when it
// reads or when there is none. Asked of the file system without reading the file (a pipe is not opened).
// Every read of such a file answers its defaults, as of an INI without the key: a reader that shows or
// uses the file's lists names the fault, so that defaults are not taken for the file's contents.
std::string CfgIniReadFault(const WCHAR* iniPath);
// A buffer for the profile's lists, kept from one listing to the next of one reading; its characters are
// left as they are until a list is read into them.
struct CfgListBuffer {
  std::unique_ptr<WCHAR[]> text;
  DWORD size = 0;
  // Makes room for `chars` characters; false when they cannot be had.
  bool Reserve(DWORD chars) {
    if (size >= chars) return true;
    text.reset(new (std::nothrow) WCHAR[chars]);
    size = text ? chars : 0;
    return text != nullptr;
  }
};

// Lists through `read` (a profile call filling a double-zero list, answering as the profile's list calls
// do) into `buf`, grown while the answer is cut; the characters listed, or -1 when no buffer holds them all.
template <class Read>
long long CfgReadProfileList(CfgListBuffer& buf, Read read) {
  for (DWORD size = std::max<DWORD>(buf.size, 4096); size <= (1u << 22); size *= 4) {
    if (!buf.Reserve(size)) return -1;
    const DWORD n = read(buf.text.get(), buf.size);
    if (n != buf.size - 2) return n;  // else cut: a larger buffer
  }
  return -1;
}

// One section of an INI file read in one go, its keys then answered as CfgIniGetString answers them one
// by one (value trimmed, one pair of matching quotes taken off, the first of a repeated key, a key without
// '=' read as empty, the default's trailing blanks removed): a road that reads many keys of a section
// reads the file once. A section that cannot be listed whole is read key by key. A thread keeps its last
// few listings while everything their reading read stands, so a section read again costs no file read.
class CfgIniSectionReader {
 public:
  CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath);
  // The section listed from `bytes`, the whole file as the caller read it, decoded as the profile functions
  // decode the file: the keys are those of that reading, with no read of the file of its own.
  CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath, std::string_view bytes);
  // Only the keys named, all of one reading of the file, without the section listed whole (a settings
  // file's section holds a key per setting): for a caller that reads a few keys of it. A key asked for
  // beyond them is read from the file as it stands then.
  CfgIniSectionReader(const WCHAR* section, const WCHAR* iniPath, std::initializer_list<const WCHAR*> keys);
  CfgIniSectionReader(const CfgIniSectionReader&) = delete;
  CfgIniSectionReader& operator=(const CfgIniSectionReader&) = delete;
  // As CfgIniGetString(section, key, def, buffer, chars, iniPath).
  DWORD GetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD chars) const;
  // As CfgIniGetInt(section, key, def, iniPath): the profile's integer reading of the value, `def` for a
  // missing key or an empty value.
  int GetInt(const WCHAR* key, int def) const;
  std::u16string_view Section() const { return section_ ? std::u16string_view(section_) : std::u16string_view(); }
  // As CfgIniAnswers(section, key, value, iniPath): the key reads as `value` now.
  bool Answers(const WCHAR* key, std::u16string_view value) const;

 private:
  struct Listing {
    std::u16string list;  // keys points into it
    std::vector<std::pair<std::u16string_view, std::u16string_view>> keys;
  };
  static std::shared_ptr<const Listing> Listed(std::u16string list);
  const WCHAR* section_;
  const WCHAR* path_;
  // The section's keys; none when it could not be listed whole. A listing is kept per thread for the
  // file as it stands (its profile stamp), so a file unchanged since is not listed again.
  std::shared_ptr<const Listing> listing_;
  // The keys named at the reader's making (trimmed) with their values as the profile reads them (quotes
  // removed), none for a key the section does not hold; used when `named_` is set.
  struct Named {
    std::u16string key;
    std::optional<std::u16string> value;
  };
  std::vector<Named> keys_;
  bool named_ = false;
  // The value of a key named at the making: false for a key not among them.
  bool FindNamed(const WCHAR* key, const std::optional<std::u16string>** value) const;
};

// Several writes of one INI file, collected and then made in one replacement of the file: a road that sets
// a few keys at once writes the file once, not once per key. Each write is taken as CfgIniWriteString
// takes it (section normalised; a missing section, or one longer than CFG_MAX_SECTION, is refused).
class CfgIniWrites {
 public:
  // Collects a write; false, with nothing collected, for a section CfgIniWriteString would refuse.
  bool Add(const WCHAR* section, const WCHAR* key, const WCHAR* value);
  // Makes the collected writes in their order (nothing when none was collected) and forgets them:
  // TRUE when every write was collected and the file written.
  [[nodiscard]] BOOL Write(const WCHAR* iniPath);
  bool Empty() const { return writes_.empty(); }

 private:
  struct Write1 {
    std::u16string section, key, value;
    bool hasKey, hasValue;
  };
  std::vector<Write1> writes_;
  bool refused_ = false;
};

// Every '[' and ']' becomes ','; the same pointer (none for none).
WCHAR* CfgNormalizeSectionName(WCHAR* section);
// The '[' of the section's header line in an ANSI INI text of `length` bytes, or none. With
// sectionLength, the bytes of the header line and of every line up to the next line beginning with '['.
const char* CfgFindIniSectionText(const char* section, const char* text, DWORD length, DWORD* sectionLength);
// The character after the next line feed and the count passed (line feed included); at the end of the
// text, one past the terminator with a count that includes it.
const char* CfgSkipTextLine(const char* text, DWORD* count);
