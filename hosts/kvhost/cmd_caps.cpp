// kvhost caps PRINTER [NAME...]: asks the printer's driver what the printer can do, as an application's
// print dialog does (DeviceCapabilitiesW), and prints the answers readably.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "command.h"
#include "shown.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"

namespace {


enum Kind { kValue, kPapers, kBins, kResolutions, kNup, kMedia, kText, kExtent, kRate };

struct Capability {
  const char* name;
  WORD index;
  Kind kind;
  const char* label;
};

constexpr Capability kCaps[] = {
    {"papers", DC_PAPERS, kPapers, "papers"},
    {"bins", DC_BINS, kBins, "bins"},
    {"resolutions", DC_ENUMRESOLUTIONS, kResolutions, "resolutions"},
    {"copies", DC_COPIES, kValue, "copies"},
    {"nup", DC_NUP, kNup, "pages per sheet"},
    {"media", DC_MEDIAREADY, kMedia, "media ready"},
    {"personality", DC_PERSONALITY, kText, "personality"},
    {"rate", DC_PRINTRATEPPM, kRate, "print rate"},
    {"duplex", DC_DUPLEX, kValue, "duplex"},
    {"collate", DC_COLLATE, kValue, "collate"},
    {"staple", DC_STAPLE, kValue, "staple"},
    {"color", DC_COLORDEVICE, kValue, "colour device"},
    {"truetype", DC_TRUETYPE, kValue, "TrueType"},
    {"orientation", DC_ORIENTATION, kValue, "landscape angle"},
    {"minextent", DC_MINEXTENT, kExtent, "smallest custom paper"},
    {"maxextent", DC_MAXEXTENT, kExtent, "largest custom paper"},
    {"fields", DC_FIELDS, kValue, "fields"},
    {"size", DC_SIZE, kValue, "DEVMODE public size"},
    {"extra", DC_EXTRA, kValue, "DEVMODE private size"},
    {"version", DC_VERSION, kValue, "DEVMODE version"},
    {"driver", DC_DRIVER, kValue, "driver version"},
};

constexpr DWORD kNone = 0xFFFFFFFFu;

std::u16string Field(const WCHAR* at, size_t chars) {
  size_t n = 0;
  while (n < chars && at[n]) ++n;
  return std::u16string(at, n);
}

// Entries a list's buffer holds beyond the count the driver gave: the fill call takes no capacity, and a
// list that grew between the two calls (another program changed the printer's custom sizes) writes its
// new length. A fill that answers more than the count is asked again (Lists), so the room past the count
// is only ever written, never read.
constexpr size_t kSlackEntries = 256;
// How often a list that keeps changing while it is read is asked again before the command gives up.
constexpr int kListAttempts = 8;

// Asks one capability: its count or value, and the entries into out (entry bytes each).
DWORD Ask(const std::u16string& printer, WORD index, std::vector<BYTE>* out, size_t entry) {
  DWORD n = DeviceCapabilitiesW(printer.c_str(), nullptr, index, nullptr, nullptr);
  if (n == kNone || !out) return n;
  out->assign((size_t(n) + kSlackEntries) * entry, 0);
  return DeviceCapabilitiesW(printer.c_str(), nullptr, index, reinterpret_cast<LPWSTR>(out->data()), nullptr);
}

// Lists that go in pairs (the papers' codes, names and sizes; the bins' codes and names), asked until two
// readings of all of them in turn answer the same entries: each call reads the stored lists anew, so a
// reading another program's change fell inside (a name read before it, a size after) differs from the next
// and is asked again; an entry is then never printed against another's name or size. The count; kNone when
// a list is refused or when the lists kept changing (`changing` then set).
struct ListAsk {
  WORD index;
  size_t entry;
  std::vector<BYTE>* out;
};
DWORD Lists(const std::u16string& printer, std::initializer_list<ListAsk> lists, bool* changing) {
  *changing = false;
  std::vector<BYTE> again;
  for (int attempt = 0; attempt < kListAttempts; ++attempt) {
    DWORD n = kNone;
    bool same = true;
    for (const ListAsk& l : lists) {
      const DWORD got = Ask(printer, l.index, l.out, l.entry);
      if (got == kNone) return kNone;
      if (n == kNone) n = got;
      same = same && got == n;
    }
    for (const ListAsk& l : lists) {
      if (!same) break;
      const DWORD got = Ask(printer, l.index, &again, l.entry);
      if (got == kNone) return kNone;
      same = got == n && std::memcmp(again.data(), l.out->data(), size_t(n) * l.entry) == 0;
    }
    if (same) return n;
  }
  *changing = true;
  return kNone;
}

// The words of a driver that does not answer, from the last error of its refusal.
std::string DriverRefusal(const std::string& printerName) {
  return "caps: the driver of '" + printerName + "' does not answer (" +
         kvhost::DriverErrorCause(printerName, GetLastError()) + ")";
}

std::string Hex(DWORD v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Prints one capability. False when the driver refused it (the cause said on standard error): a printer
// removed or a data file damaged since the command began fails the command as it fails a fresh one.
bool Print(const std::u16string& printer, const std::string& printerName, const Capability& c) {
  std::vector<BYTE> a, b, s;
  DWORD n = 0;
  bool changing = false;
  switch (c.kind) {
    case kPapers: {
      n = Lists(printer,
                {{DC_PAPERS, DC_PAPERS_ENTRY, &a}, {DC_PAPERNAMES, DC_PAPERNAMES_ENTRY, &b},
                 {DC_PAPERSIZE, DC_PAPERSIZE_ENTRY, &s}},
                &changing);
      if (n == kNone) break;
      std::printf("%s (%u):\n", c.label, n);
      for (DWORD i = 0; i < n; ++i) {
        WORD code = reinterpret_cast<const WORD*>(a.data())[i];
        std::string name = kvhost::Shown(kvp::ToUtf8(Field(reinterpret_cast<const WCHAR*>(b.data()) + i * 64, 64)));
        std::printf("  %5u  %-28s", code, name.c_str());
        const LONG* p = reinterpret_cast<const LONG*>(s.data()) + 2 * i;
        std::printf(" %ld.%ld x %ld.%ld mm\n", long(p[0] / 10), long(p[0] % 10), long(p[1] / 10), long(p[1] % 10));
      }
      return true;
    }
    case kBins: {
      n = Lists(printer, {{DC_BINS, DC_BINS_ENTRY, &a}, {DC_BINNAMES, DC_BINNAMES_ENTRY, &b}}, &changing);
      if (n == kNone) break;
      std::printf("%s (%u):\n", c.label, n);
      for (DWORD i = 0; i < n; ++i) {
        std::string name = kvhost::Shown(kvp::ToUtf8(Field(reinterpret_cast<const WCHAR*>(b.data()) + i * 24, 24)));
        std::printf("  %5u  %s\n", reinterpret_cast<const WORD*>(a.data())[i], name.c_str());
      }
      return true;
    }
    case kResolutions: {
      n = Ask(printer, c.index, &a, DC_ENUMRESOLUTIONS_ENTRY);
      if (n == kNone) break;
      std::printf("%s:", c.label);
      for (DWORD i = 0; i < n; ++i) {
        const LONG* p = reinterpret_cast<const LONG*>(a.data()) + 2 * i;
        std::printf("%s %ld x %ld dpi", i ? "," : "", long(p[0]), long(p[1]));
      }
      std::printf("\n");
      return true;
    }
    case kNup: {
      n = Ask(printer, c.index, &a, DC_NUP_ENTRY);
      if (n == kNone) break;
      std::printf("%s:", c.label);
      for (DWORD i = 0; i < n; ++i) std::printf(" %u", reinterpret_cast<const DWORD*>(a.data())[i]);
      std::printf("\n");
      return true;
    }
    case kMedia: {
      n = Ask(printer, c.index, &a, DC_MEDIAREADY_ENTRY);
      if (n == kNone) break;
      std::printf("%s (%u):", c.label, n);
      for (DWORD i = 0; i < n; ++i)
        std::printf("%s %s", i ? "," : "",
                    kvhost::Shown(kvp::ToUtf8(Field(reinterpret_cast<const WCHAR*>(a.data()) + i * 64, 64))).c_str());
      std::printf("\n");
      return true;
    }
    case kText: {
      a.assign(DC_PERSONALITY_ENTRY + 2, 0);
      n = DeviceCapabilitiesW(printer.c_str(), nullptr, c.index, reinterpret_cast<LPWSTR>(a.data()), nullptr);
      if (n == kNone) break;
      std::printf("%s: %s\n", c.label, kvhost::Shown(kvp::ToUtf8(Field(reinterpret_cast<const WCHAR*>(a.data()), 32))).c_str());
      return true;
    }
    case kExtent: {
      n = DeviceCapabilitiesW(printer.c_str(), nullptr, c.index, nullptr, nullptr);
      if (n == kNone) break;
      std::printf("%s: %u.%u x %u.%u mm\n", c.label, (n & 0xFFFF) / 10, (n & 0xFFFF) % 10, (n >> 16) / 10, (n >> 16) % 10);
      return true;
    }
    case kRate: {
      n = DeviceCapabilitiesW(printer.c_str(), nullptr, c.index, nullptr, nullptr);
      if (n == kNone) break;
      std::printf("%s: %u pages per minute\n", c.label, n);
      return true;
    }
    case kValue: {
      n = DeviceCapabilitiesW(printer.c_str(), nullptr, c.index, nullptr, nullptr);
      if (n == kNone) break;
      std::printf("%s: %s\n", c.label, c.index == DC_FIELDS || c.index == DC_VERSION || c.index == DC_DRIVER
                                           ? Hex(n).c_str()
                                           : std::to_string(n).c_str());
      return true;
    }
  }
  if (changing) {
    kvhost::Failed("caps: the " + std::string(c.label) + " of '" + printerName + "' kept changing while they were read (" +
                   std::to_string(kListAttempts) + " times); ask again");
    return false;
  }
  // The driver answers -1 for what it does not know (a printer without a duplex value, say); a driver that
  // no longer answers at all (the printer removed, its data file damaged since) refused the call.
  if (DeviceCapabilitiesW(printer.c_str(), nullptr, DC_FIELDS, nullptr, nullptr) == kNone) {
    kvhost::Failed(DriverRefusal(printerName));
    return false;
  }
  std::printf("%s: not known\n", c.label);
  return true;
}

int RunCaps(const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return kvhost::UsageError(kvhost::Usage("caps"));
  std::vector<const Capability*> asked;
  for (size_t i = 1; i < args.size(); ++i) {
    const Capability* found = nullptr;
    for (const Capability& c : kCaps)
      if (args[i] == c.name) found = &c;
    if (!found) {
      std::string names;
      for (const Capability& c : kCaps) names += std::string(names.empty() ? "" : ", ") + c.name;
      return kvhost::UsageError("caps: unknown capability '" + args[i] + "' (one of " + names + ")");
    }
    asked.push_back(found);
  }
  if (asked.empty())
    for (const Capability& c : kCaps) asked.push_back(&c);
  std::u16string printer = kvp::FromUtf8(args[0]);
  // A printer that is not there, or whose driver cannot answer (no settings of the printer, a damaged
  // data file), fails as a whole: the DEVMODE fields are answered from the printer's settings.
  if (DeviceCapabilitiesW(printer.c_str(), nullptr, DC_FIELDS, nullptr, nullptr) == kNone)
    return kvhost::Failed(DriverRefusal(args[0]));
  for (const Capability* c : asked)
    if (!Print(printer, args[0], *c)) return kvhost::kExitFailed;
  return kvhost::kExitDone;
}

}  // namespace

KVHOST_COMMAND("caps", RunCaps);
