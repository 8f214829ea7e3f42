// DEVMODE files given on the command line: refused in words unless they hold one whole DEVMODE, so that
// nothing a file's sizes claim is ever read past its bytes by kvhost, the spooler or the driver.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "kvplat/codepage.h"
#include "kvplat/error_words.h"
#include "kvplat/devmode.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"

namespace kvhost {

namespace {

// The narrow-character DEVMODE, as `exc ... devmode --out` writes it: its two names are 32 bytes of the
// machine's code page where the wide form has 32 characters, so each of its fields lies 32 bytes (up to the
// form name) or 64 bytes (after it) before the wide form's.
constexpr size_t kAnsiName = 32, kAnsiSize = 36, kAnsiDriverExtra = 38, kAnsiFormName = 70;
constexpr size_t kAnsiHeader = 44;  // up to dmFields, as kHeader of the wide form
constexpr size_t kWideFormName = offsetof(DEVMODEW, dmFormName);
constexpr size_t kNameShift = kAnsiName, kShift = 2 * kAnsiName;
static_assert(offsetof(DEVMODEW, dmSpecVersion) == kAnsiName + kNameShift, "fields after the device name");
static_assert(kWideFormName == kAnsiFormName + kNameShift, "the form name");
static_assert(offsetof(DEVMODEW, dmLogPixels) == kAnsiFormName + kAnsiName + kShift, "fields after the form name");
static_assert(sizeof(DEVMODEW) == 156 + kShift, "the whole public part");

uint16_t U16(const std::vector<BYTE>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// A name field of the narrow form (the machine's code page, ended by a NUL or the field's end) into the wide
// field. False when its bytes are no text of the code page.
bool WideName(const BYTE* ansi, WCHAR* wide) {
  const std::string_view bytes(reinterpret_cast<const char*>(ansi), strnlen(reinterpret_cast<const char*>(ansi), kAnsiName));
  std::u16string text;
  if (!kvp::AnsiToWide(bytes, &text) || text.size() > kAnsiName) return false;
  std::memset(wide, 0, kAnsiName * sizeof(WCHAR));
  std::memcpy(wide, text.data(), text.size() * sizeof(WCHAR));
  return true;
}

// A file whose bytes are a whole narrow-character DEVMODE: its wide form in *dm, or the words why its header
// reads as one but it is not taken in *why. False, *why empty, when its header does not read as one.
bool FromAnsi(const std::vector<BYTE>& bytes, std::vector<BYTE>* dm, std::string* why) {
  if (bytes.size() < kAnsiHeader) return false;
  const size_t size = U16(bytes, kAnsiSize), extra = U16(bytes, kAnsiDriverExtra);
  if (size < kAnsiHeader || size + extra != bytes.size()) return false;
  if (!StgSpecOfPublicSize(WORD(size + kShift))) {
    std::string sizes;
    for (WORD s = 0; s <= STG_DEVMODE_PUBLIC_SIZE; ++s)
      if (StgSpecOfPublicSize(s)) sizes += (sizes.empty() ? "" : ", ") + std::to_string(s - kShift);
    *why = "it reads as a narrow-character (ANSI) DEVMODE, whose dmSize " + std::to_string(size) +
           " is no DEVMODE version's public size in that form (" + sizes + ")";
    return true;
  }
  std::vector<BYTE> wide(bytes.size() + kShift, 0);
  auto* w = reinterpret_cast<DEVMODEW*>(wide.data());
  if (!WideName(bytes.data(), w->dmDeviceName) || !WideName(bytes.data() + kAnsiFormName, w->dmFormName)) {
    *why = "it reads as a narrow-character (ANSI) DEVMODE whose names are no text of the machine's code page";
    return true;
  }
  std::memcpy(wide.data() + kAnsiName + kNameShift, bytes.data() + kAnsiName, kAnsiFormName - kAnsiName);
  std::memcpy(wide.data() + kWideFormName + kAnsiName * 2, bytes.data() + kAnsiFormName + kAnsiName,
              bytes.size() - kAnsiFormName - kAnsiName);
  w->dmSize = WORD(size + kShift);
  *dm = std::move(wide);
  return true;
}

}  // namespace

bool ReadDevmodeFile(const std::string& path, std::vector<BYTE>* dm, std::string* error) {
  constexpr size_t kHeader = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  std::string host;
  if (!HostPathOf(path, &host)) {
    *error = "cannot read " + path + ": not a path on the machine root";
    return false;
  }
  // Only a regular file is read (a device or a pipe may never end), its kind known before it is opened.
  struct stat st {};
  std::string why;
  if (::stat(host.c_str(), &st) == 0 && !(why = kvp::NotAFileWords(st.st_mode)).empty()) {
    *error = "cannot read " + path + ": " + why;
    return false;
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *error = "cannot read " + path + ": " + (errno == ENOENT ? "no such file" : std::string(kvp::ErrnoCauseWords(errno)));
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The bound is checked as the file is read too: it may grow meanwhile.
  if (!(why = kvp::NotAFileWords(st.st_mode)).empty()) {
  } else if (uint64_t(st.st_size) > kMaxDevmodeFileBytes)
    why = std::to_string(st.st_size) + " bytes, more than the " + std::to_string(kMaxDevmodeFileBytes) +
          " a DEVMODE can be";
  std::vector<BYTE> bytes;
  while (why.empty()) {
    BYTE chunk[16384];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = kvp::ErrnoCauseWords(errno);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kMaxDevmodeFileBytes)
      why = "more than the " + std::to_string(kMaxDevmodeFileBytes) + " bytes a DEVMODE can be";
  }
  ::close(fd);
  if (!why.empty()) {
    *error = "cannot read " + path + ": " + why;
    return false;
  }
  const auto* h = reinterpret_cast<const DEVMODEW*>(bytes.data());
  const size_t claims = bytes.size() >= kHeader ? size_t(h->dmSize) + h->dmDriverExtra : 0;
  if (bytes.size() < kHeader)
    why = std::to_string(bytes.size()) + " bytes, less than the " + std::to_string(kHeader) + "-byte header of a DEVMODE";
  else if (h->dmSize < kHeader)
    why = "its dmSize " + std::to_string(h->dmSize) + " is less than the " + std::to_string(kHeader) +
          "-byte header of a DEVMODE";
  else if (claims != bytes.size())
    why = "it holds " + std::to_string(bytes.size()) + " bytes, and its dmSize and dmDriverExtra name " +
          std::to_string(h->dmSize) + " + " + std::to_string(h->dmDriverExtra) + " = " + std::to_string(claims);
  if (!why.empty()) {
    // An application's DEVMODE of the narrow-character form is taken as that form, its names through the
    // machine's code page.
    std::string ansiWhy;
    if (FromAnsi(bytes, dm, &ansiWhy)) {
      if (ansiWhy.empty()) return true;
      why = ansiWhy;
    }
    *error = path + " is not a whole DEVMODE: " + why;
    return false;
  }
  *dm = std::move(bytes);
  return true;
}

std::string DevmodeNotRead(const std::string& path, const std::vector<BYTE>& dm) {
  const WORD publicSize = reinterpret_cast<const DEVMODEW*>(dm.data())->dmSize;
  if (StgIsKnownFormatDevmode(reinterpret_cast<const DEVMODEW*>(dm.data()))) return "";
  // The sizes the driver's own table of DEVMODE versions knows, in words.
  std::vector<std::string> known;
  for (WORD size = 0; size <= STG_DEVMODE_PUBLIC_SIZE; ++size)
    if (StgSpecOfPublicSize(size)) known.push_back(std::to_string(size));
  std::string sizes;
  for (size_t i = 0; i < known.size(); ++i)
    sizes += (i == 0 ? "" : i + 1 == known.size() ? " or " : ", ") + known[i];
  return path + " is no DEVMODE this driver reads: its dmSize " + std::to_string(publicSize) +
         " is no DEVMODE version's public size (" + sizes + ")";
}

}  // namespace kvhost
