// The one way to change a stored list: read under the shared-files lock, change in memory, write the
// count with every entry in one replacement of the driver INI; the repair of torn lists; the composition
// of a section entry from the settings.
#include "config/stored_list.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "settings/context.h"

namespace {

// However high a stored count, a read looks at no more entries than this; a change never makes a list
// longer, so that a change always reads every entry of the list it writes.
constexpr int kLongestScan = 256;
// The marks a list with identities gives its entries (CfgSerialMark): no two entries share one.
constexpr int kMarks = 255;

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string Decimal(long long n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// A section's keys and values as the file holds them (trimmed, as the profile lists them); none for an
// absent section; ok false when it could not be listed whole.
struct Listing {
  Pairs keys;
  bool ok = false;
};

// The keys of an entry a reading keeps (compared without regard to case); none: every key.
using KeyFilter = std::span<const std::u16string_view>;

bool Kept(KeyFilter keep, std::u16string_view key) {
  if (keep.empty() || kvp::WEqualI(key, CFG_SERIAL_KEY)) return true;
  for (std::u16string_view k : keep)
    if (kvp::WEqualI(key, k)) return true;
  return false;
}

// `buf` is the caller's, kept from one listing to the next of one reading. Only the keys `keep` names are
// listed; *any, when given, tells whether the section holds a key at all.
//
// A file edited by hand may hold two sections of one name, which the profile lists one after the other.
// Each key is taken once, its first line: the value a read of that key finds and the line a write of it
// changes. A second line of a key is no part of the entry: were it kept, a change of the list would
// compare it with the first, find them differing and write its value over the first, so that the other
// section's stamp took the place of the one the list showed.
Listing ListSection(const std::u16string& section, const WCHAR* ini, CfgListBuffer& buf, KeyFilter keep = {},
                    bool* any = nullptr) {
  Listing out;
  std::u16string name = section;
  CfgNormalizeSectionName(name.data());
  const long long n =
      CfgReadProfileList(buf, [&](WCHAR* b, DWORD size) { return GetPrivateProfileSectionW(name.c_str(), b, size, ini); });
  if (n < 0) return out;
  const WCHAR* text = buf.text.get();
  if (any) *any = n > 0 && text[0];
  // The items kept, in the file's order, as views into the listing.
  struct Item {
    std::u16string_view key;
    const WCHAR* value;  // after the '=', or none
    bool repeated = false;
  };
  std::vector<Item> items;
  for (const WCHAR* p = text; p < text + n && *p; p += kvp::WLen(p) + 1) {
    const std::u16string_view item = kvp::WView(p);
    const size_t eq = item.find(u'=');
    const std::u16string_view key = item.substr(0, eq);
    if (Kept(keep, key)) items.push_back({key, eq == std::u16string_view::npos ? nullptr : p + eq + 1});
  }
  // A key's later lines are found in the items put in order of their keys (without case), each key's first
  // line first: no folded copy of a key is made for it, nor a tree of them.
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int c = kvp::WCompareI(items[a].key, items[b].key);
    return c != 0 ? c < 0 : a < b;
  });
  for (size_t i = 1; i < order.size(); ++i)
    if (kvp::WEqualI(items[order[i - 1]].key, items[order[i]].key)) items[order[i]].repeated = true;
  out.keys.reserve(items.size());
  for (const Item& item : items) {
    if (item.repeated) continue;
    if (!item.value) out.keys.emplace_back(item.key, std::u16string());
    else out.keys.emplace_back(item.key, kvp::WView(item.value));
  }
  out.ok = true;
  return out;
}

const std::u16string* FindIn(const Pairs& keys, std::u16string_view key) {
  for (const auto& [k, v] : keys)
    if (kvp::WEqualI(k, key)) return &v;
  return nullptr;
}

// Where a list lives for one context.
struct Place {
  const WCHAR* ini = nullptr;
  std::u16string section;  // of the count and of key entries
  std::u16string suffix;   // the region code after a section entry's number
};

bool Locate(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, Place* place, const WCHAR* iniPath = nullptr) {
  if (!ctx || !ctx->work) return false;
  place->ini = iniPath ? iniPath : CfgGetIniPath(ctx);
  const WCHAR* section =
      list.section == CfgListSection::Printer ? CfgGetPresetSection(ctx) : CfgGetRegionSection(ctx);
  if (!place->ini || !place->ini[0] || !section || !section[0]) return false;
  place->section = section;
  if (list.SectionEntries()) place->suffix = kvp::WView(CfgGetRegionSuffix(ctx));
  return true;
}

std::u16string EntrySection(const CFG_STORED_LIST& list, const Place& place, int n) {
  std::u16string name = list.prefix + Decimal(n) + place.suffix + list.after;
  return name.size() > CFG_MAX_SECTION ? std::u16string() : name;
}

std::u16string EntryKey(const CFG_STORED_LIST& list, int n, const char16_t* suffix) {
  if (list.numberLast) return list.prefix + std::u16string(suffix) + Decimal((long long)n + list.firstNumber);
  return list.prefix + Decimal(n) + suffix;
}

// The most entries a change may leave in a list that is not of fixed slots: as many as a read looks at,
// and for a list with identities no more than it has marks to give.
size_t MostEntries(const CFG_STORED_LIST& list) {
  return size_t(list.Identified() ? std::min(kLongestScan, kMarks) : kLongestScan);
}

// The list as the file holds it: the count and every entry up to how far a read looks, whole or not.
struct Stored {
  bool ok = false;
  // The list goes on past how far a read looks (an older version let it grow longer): a change would be
  // written over entries it never read.
  bool beyond = false;
  int count = 0;
  const std::u16string* countText = nullptr;  // the count key's value as stored, or none
  const std::u16string* nextText = nullptr;   // the next serial's value as stored, or none
  Pairs countSection;                          // the listing of the count's section
  std::vector<CFG_STORED_ENTRY> slots;         // index n: what is stored under entry n (keys may be none)
  std::vector<bool> whole;
};

// The entry number `n` (below `scan`) a key of the count's section names with the suffix `suffix`, as
// EntryKey spells it (the number in decimal without leading zeros, names compared without case); -1 for
// none.
int EntryNumberOf(const CFG_STORED_LIST& list, std::u16string_view key, const char16_t* suffix, int scan) {
  const std::u16string_view prefix(list.prefix), tail(suffix);
  if (key.size() <= prefix.size() + tail.size() || !kvp::WEqualI(key.substr(0, prefix.size()), prefix)) return -1;
  key.remove_prefix(prefix.size());
  std::u16string_view digits;
  if (list.numberLast) {
    if (!kvp::WEqualI(key.substr(0, tail.size()), tail)) return -1;
    digits = key.substr(tail.size());
  } else {
    if (!kvp::WEqualI(key.substr(key.size() - tail.size()), tail)) return -1;
    digits = key.substr(0, key.size() - tail.size());
  }
  if (digits.empty() || digits.size() > 9 || (digits[0] == u'0' && digits.size() > 1)) return -1;
  long long number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  const long long n = list.numberLast ? number - list.firstNumber : number;
  return n >= 0 && n < scan ? int(n) : -1;
}

// The entry number `n` (below `scan`) of a section list whose section EntrySection names `name`, a
// section name as the file's list of sections gives it: the list's prefix, the number in decimal without
// leading zeros, then the region code and what follows it, names compared without case as the profile
// compares them (after CfgNormalizeSectionName, as a section is asked for); -1 for none.
int SectionEntryNumberOf(std::u16string_view prefix, std::u16string_view tail, std::u16string_view name, int scan) {
  if (name.size() <= prefix.size() + tail.size() || !kvp::WEqualI(name.substr(0, prefix.size()), prefix) ||
      !kvp::WEqualI(name.substr(name.size() - tail.size()), tail))
    return -1;
  const std::u16string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - tail.size());
  if (digits.size() > 9 || (digits[0] == u'0' && digits.size() > 1)) return -1;
  long long n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return n < scan ? int(n) : -1;
}

// Which entries of a section list the file holds a section for, below `scan`: the file's sections listed
// once, so that only the sections it holds are read. false when the names could not be listed whole.
bool SectionsPresent(const CFG_STORED_LIST& list, const Place& place, int scan, CfgListBuffer& buf,
                     std::vector<bool>* present) {
  const long long n =
      CfgReadProfileList(buf, [&](WCHAR* b, DWORD size) { return GetPrivateProfileSectionNamesW(b, size, place.ini); });
  if (n < 0) return false;
  std::u16string prefix = list.prefix, tail = place.suffix + list.after;
  CfgNormalizeSectionName(prefix.data());
  CfgNormalizeSectionName(tail.data());
  present->assign(size_t(scan), false);
  const WCHAR* text = buf.text.get();
  for (const WCHAR* p = text; p < text + n && *p; p += kvp::WLen(p) + 1)
    if (const int at = SectionEntryNumberOf(prefix, tail, kvp::WView(p), scan); at >= 0) (*present)[size_t(at)] = true;
  return true;
}

// The list as stored; each entry holds only the keys `keep` names (its identity always), the count's
// section every key.
Stored ReadStored(const CFG_STORED_LIST& list, const Place& place, KeyFilter keep = {}) {
  Stored s;
  kvp::ProfileReadScope scope;
  CfgListBuffer buf;
  Listing head = ListSection(place.section, place.ini, buf);
  if (!head.ok) return s;
  s.countSection = std::move(head.keys);
  if (list.countKey) {
    s.countText = FindIn(s.countSection, list.countKey);
    s.count = CfgIniGetInt(place.section.c_str(), list.countKey, 0, place.ini);
    if (s.count < 0) s.count = 0;
  }
  if (list.nextKey) s.nextText = FindIn(s.countSection, list.nextKey);
  const int scan = list.fixed ? list.most : std::min(std::max(s.count, list.most), kLongestScan);
  // Key entries: the count's section read once, each key put in the place of the entry and suffix it
  // names (the first of a repeated key).
  size_t suffixes = 0;
  while (!list.SectionEntries() && list.suffixes[suffixes]) ++suffixes;
  std::vector<const std::u16string*> named(size_t(scan) * suffixes, nullptr);
  for (const auto& [key, value] : s.countSection)
    for (size_t x = 0; x < suffixes; ++x)
      if (const int n = EntryNumberOf(list, key, list.suffixes[x], scan); n >= 0 && !named[size_t(n) * suffixes + x])
        named[size_t(n) * suffixes + x] = &value;
  // Section entries: only the sections the file holds are listed; every other entry is stored empty.
  std::vector<bool> present;
  if (list.SectionEntries() && !SectionsPresent(list, place, scan, buf, &present)) return Stored{};
  s.slots.resize(scan);
  s.whole.resize(scan);
  for (int n = 0; n < scan; ++n) {
    CFG_STORED_ENTRY& e = s.slots[n];
    e.origin = n;
    if (list.SectionEntries()) {
      if (!present[size_t(n)]) continue;
      const std::u16string name = EntrySection(list, place, n);
      if (name.empty()) continue;
      bool any = false;
      Listing l = ListSection(name, place.ini, buf, keep, &any);
      if (!l.ok) return Stored{};
      e.keys = std::move(l.keys);
      s.whole[n] = any;
    } else {
      const std::u16string* const* keys = &named[size_t(n) * suffixes];
      for (size_t x = 0; x < suffixes; ++x)
        if (keys[x] && Kept(keep, list.suffixes[x])) e.keys.emplace_back(list.suffixes[x], *keys[x]);
      const std::u16string* first = keys[0];
      if (list.named) {
        const std::u16string* name = keys[1];
        s.whole[n] = (first && !first->empty()) || (name && !name->empty());
      } else {
        s.whole[n] = first && !first->empty();
      }
    }
  }
  // A list without a count key is as long as its entries stored.
  if (!list.countKey)
    for (int n = 0; n < scan; ++n)
      if (s.whole[n]) s.count = n + 1;
  // Whole entries as far as a read looks, and a count past them.
  s.beyond = !list.fixed && s.count > kLongestScan && scan == kLongestScan && s.whole[size_t(scan - 1)];
  s.ok = true;
  return s;
}

// One past the last whole entry stored: how many entries the list holds.
int WholeExtent(const Stored& s) {
  int extent = 0;
  for (size_t n = 0; n < s.slots.size(); ++n)
    if (s.whole[n]) extent = (int)n + 1;
  return extent;
}

// The entries of a stored list: for a list of fixed slots every slot, else every entry up to the last
// whole one (a torn list repaired: whole entries beyond the count taken in, a count beyond the entries
// cut back). An entry below the last whole one keeps its place even when broken, so that no entry
// takes another's number.
std::vector<CFG_STORED_ENTRY> EntriesOf(const CFG_STORED_LIST& list, const Stored& s) {
  if (list.fixed) return s.slots;
  return std::vector<CFG_STORED_ENTRY>(s.slots.begin(), s.slots.begin() + WholeExtent(s));
}
// The same, taken out of a reading no longer needed.
std::vector<CFG_STORED_ENTRY> EntriesOf(const CFG_STORED_LIST& list, Stored&& s) {
  if (!list.fixed) s.slots.resize(size_t(WholeExtent(s)));
  return std::move(s.slots);
}

// Whether the stored count disagrees with the entries stored: whole entries beyond the count, or none
// at its end.
bool Torn(const CFG_STORED_LIST& list, const Stored& s) {
  return !list.fixed && list.countKey && s.count != WholeExtent(s);
}

// ---- Identities.

// The largest value a serial key holds. Serials are given from 1 upwards and never start again: a
// serial, and the mark of its number, may still be named by a document whose entry was removed long ago,
// and only an order that never turns round keeps it from naming another entry. The largest value itself
// is never given: as the list's next serial it says that every serial is used up, and a change that
// would give one is refused (the entries that have one keep it).
constexpr DWORD kLastSerial = 0x7FFFFFFF;

// A serial as a key holds it: decimal digits, 1 to kLastSerial; 0 for anything else.
DWORD ParseSerial(const std::u16string* text) {
  if (!text || text->empty() || text->size() > 10) return 0;
  unsigned long long n = 0;
  for (char16_t c : *text) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + unsigned(c - u'0');
  }
  return n >= 1 && n <= kLastSerial ? DWORD(n) : 0;
}

// The serial after `serial`; kLastSerial (none left) stays.
DWORD NextAfter(DWORD serial) { return serial >= kLastSerial ? kLastSerial : serial + 1; }

// A held serial as the counter counts past it: the largest value is never given, so an entry holding it
// had it from an edit, not from the counter, and does not use up the serials below it (0: none to pass).
DWORD CountedPast(DWORD serial) { return serial >= kLastSerial ? 0 : serial; }

// Whether an entry of the list as stored lacks its identity, or shares it (or its mark) with another.
bool LacksIdentities(const CFG_STORED_LIST& list, const Stored& s) {
  if (!list.Identified()) return false;
  std::set<DWORD> serials;
  std::set<BYTE> marks;
  const int extent = WholeExtent(s);
  for (int n = 0; n < extent; ++n) {
    if (!s.whole[size_t(n)]) continue;  // a hole below the last entry is no entry to name
    const DWORD serial = ParseSerial(s.slots[size_t(n)].Find(CFG_SERIAL_KEY));
    if (!serial || !serials.insert(serial).second || !marks.insert(CfgSerialMark(serial)).second) return true;
  }
  return false;
}

// Gives the entries a change left their identities: an entry read from the file keeps its own, an entry
// rebuilt from a stored entry's keys keeps that entry's, an entry copied from another copy of the list
// keeps the one it carries (each while no other holds it or its mark), and every other entry (added by
// the change, rebuilt from another file's keys, or of an older file) gets the list's next serial whose
// mark no entry holds. *next: the list's next serial afterwards, past every serial kept (below the
// largest, which only an edit gives) and the copies';
// *given: whether it is to be written (a serial given, or the next moved on). False when an entry needs a
// serial and none is left (kLastSerial): nothing is given then.
bool GiveSerials(const CFG_STORED_LIST& list, const Stored& s, std::vector<CFG_STORED_ENTRY>& entries, DWORD* next,
                 bool* given) {
  *given = false;
  *next = ParseSerial(s.nextText);
  if (!list.Identified()) return true;
  // The serials the stored list holds: none is given again, even one whose entry the change removed.
  std::set<DWORD> stored;
  DWORD highest = 0;
  for (const CFG_STORED_ENTRY& slot : s.slots)
    if (const DWORD serial = ParseSerial(slot.Find(CFG_SERIAL_KEY))) {
      stored.insert(serial);
      highest = std::max(highest, CountedPast(serial));
    }
  if (!*next || (highest && *next <= highest)) *next = NextAfter(highest);
  std::set<DWORD> kept;
  std::set<BYTE> marks;
  std::vector<bool> keeps(entries.size(), false);
  auto keep = [&](size_t i, DWORD serial) {
    if (!serial || kept.count(serial) || marks.count(CfgSerialMark(serial))) return;
    kept.insert(serial);
    marks.insert(CfgSerialMark(serial));
    keeps[i] = true;
  };
  // First the entries the file held at their origin, then those rebuilt from a stored entry.
  for (size_t i = 0; i < entries.size(); ++i) {
    const int origin = entries[i].origin;
    const DWORD serial = ParseSerial(entries[i].Find(CFG_SERIAL_KEY));
    if (origin >= 0 && size_t(origin) < s.slots.size() &&
        serial == ParseSerial(s.slots[size_t(origin)].Find(CFG_SERIAL_KEY)))
      keep(i, serial);
  }
  for (size_t i = 0; i < entries.size(); ++i)
    if (!keeps[i]) {
      const DWORD serial = ParseSerial(entries[i].Find(CFG_SERIAL_KEY));
      if (stored.count(serial)) keep(i, serial);
    }
  // Then the entries copied from another copy of the list: the same entries, under the same identities,
  // and no serial that copy gave (to an entry it may have removed since) is given here again.
  DWORD copiedNext = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].copied || entries[i].keys.empty()) continue;
    if (!keeps[i]) keep(i, ParseSerial(entries[i].Find(CFG_SERIAL_KEY)));
    copiedNext = std::max(copiedNext, entries[i].copiedNext);
  }
  DWORD highestKept = 0;
  for (DWORD serial : kept) highestKept = std::max(highestKept, CountedPast(serial));
  const DWORD before = *next;
  if (copiedNext && *next < copiedNext) *next = copiedNext;
  if (highestKept && *next <= highestKept) *next = NextAfter(highestKept);
  if (*next != before && before) *given = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (keeps[i] || entries[i].keys.empty()) continue;  // a hole is no entry: nothing to name
    DWORD serial = *next;
    // At most 255 marks and far fewer entries: a free mark is found within one round of them.
    for (int tries = 0; tries < 1024 && serial < kLastSerial &&
                        (stored.count(serial) || kept.count(serial) || marks.count(CfgSerialMark(serial)));
         ++tries)
      serial = NextAfter(serial);
    if (serial >= kLastSerial) return false;
    kept.insert(serial);
    marks.insert(CfgSerialMark(serial));
    std::string digits = std::to_string(serial);
    entries[i].Set(CFG_SERIAL_KEY, std::u16string(digits.begin(), digits.end()));
    *next = NextAfter(serial);
    *given = true;
  }
  // The next serial is written too whenever the file would tell a lower one without it: a list whose key
  // is missing, or lower than a serial it held, counts on from the serials it lists, and an entry removed
  // with the highest of them would have its identity (and its mark) given again.
  DWORD highestLeft = 0;
  for (const CFG_STORED_ENTRY& e : entries)
    if (const DWORD serial = ParseSerial(e.Find(CFG_SERIAL_KEY)); serial && !e.keys.empty())
      highestLeft = std::max(highestLeft, CountedPast(serial));
  DWORD told = ParseSerial(s.nextText);
  if (!told || (highestLeft && told <= highestLeft)) told = NextAfter(highestLeft);
  if (told != *next) *given = true;
  return true;
}

// Collects the writes that make the file hold `entries` (count included, and the next serial `next` when
// `writeNext`); false when nothing differs.
bool CollectWrites(const CFG_STORED_LIST& list, const Place& place, const Stored& s,
                   const std::vector<CFG_STORED_ENTRY>& entries, CfgIniWrites& writes, DWORD next = 0,
                   bool writeNext = false) {
  bool any = false;
  auto set = [&](const std::u16string& section, const std::u16string& key, const std::u16string* value) {
    writes.Add(section.c_str(), key.c_str(), value ? value->c_str() : nullptr);
    any = true;
  };
  const size_t extent = std::max(s.slots.size(), entries.size());
  for (size_t n = 0; n < extent; ++n) {
    static const CFG_STORED_ENTRY kNone;
    const CFG_STORED_ENTRY& now = n < s.slots.size() ? s.slots[n] : kNone;
    const CFG_STORED_ENTRY* want = n < entries.size() ? &entries[n] : nullptr;
    if (list.SectionEntries()) {
      const std::u16string section = EntrySection(list, place, (int)n);
      if (section.empty()) continue;
      if (!want || want->keys.empty()) {
        if (!now.keys.empty()) {
          writes.Add(section.c_str(), nullptr, nullptr);
          any = true;
        }
        continue;
      }
      for (const auto& [key, value] : now.keys)
        if (!want->Find(key)) set(section, key, nullptr);
      for (const auto& [key, value] : want->keys) {
        const std::u16string* stored = now.Find(key);
        if (!stored || *stored != value) set(section, key, &value);
      }
    } else {
      for (const char16_t* const* suffix = list.suffixes; *suffix; ++suffix) {
        const std::u16string* stored = now.Find(*suffix);
        const std::u16string* wanted = want ? want->Find(*suffix) : nullptr;
        if (wanted ? !stored || *stored != *wanted : stored != nullptr)
          set(place.section, EntryKey(list, (int)n, *suffix), wanted);
      }
    }
  }
  if (list.countKey) {
    const std::u16string count = Decimal(list.fixed ? list.most : (long long)entries.size());
    if (!s.countText || *s.countText != count) set(place.section, list.countKey, &count);
  }
  // The next serial goes with the entries it was counted for; a file that never held one keeps holding
  // none until a serial is given, or until it would otherwise tell a serial given before (GiveSerials).
  if (list.nextKey && next && (writeNext || s.nextText)) {
    const std::u16string text = Decimal(next);
    if (!s.nextText || *s.nextText != text) set(place.section, list.nextKey, &text);
  }
  return any;
}

void FillMoves(const CFG_STORED_LIST& list, const Stored& s, const std::vector<CFG_STORED_ENTRY>& entries,
               std::vector<int>* moves) {
  if (!moves) return;
  // Every index a reader could hold: below the stored count, or of an entry stored beyond it; never more
  // than the list holds, whatever count the file was edited to name.
  moves->assign(std::min(std::max((size_t)s.count, (size_t)WholeExtent(s)), (size_t)list.most), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int origin = entries[i].origin;
    if (origin >= 0 && (size_t)origin < moves->size()) (*moves)[origin] = (int)i;
  }
}

void Fail(DWORD fallback) {
  if (GetLastError() == ERROR_SUCCESS) SetLastError(fallback);
}

// A change that refused (its own negative answer) answers with its cause: the one it named, else the
// cause its answer stands for, so that no caller tells a refusal as a failure with no cause.
int Refused(int answer) {
  Fail(answer == CFG_LIST_GONE ? DWORD(ERROR_NO_MORE_ITEMS)
       : answer == CFG_LIST_FULL ? DWORD(ERROR_FILE_TOO_LARGE)
                                 : DWORD(ERROR_INVALID_DATA));
  return answer;
}

}  // namespace

bool CfgIsStoredListCount(const WCHAR* key) {
  if (!key) return false;
  for (const CFG_STORED_LIST* list : CFG_STORED_LISTS)
    if (kvp::WEqualI(kvp::WView(key), list->countKey) || (list->nextKey && kvp::WEqualI(kvp::WView(key), list->nextKey)))
      return true;
  return false;
}

DWORD CfgEntrySerial(const CFG_STORED_ENTRY& entry) { return ParseSerial(entry.Find(CFG_SERIAL_KEY)); }

int CfgFindEntry(const std::vector<CFG_STORED_ENTRY>& entries, DWORD serial) {
  if (!serial) return -1;
  for (size_t n = 0; n < entries.size(); ++n)
    if (CfgEntrySerial(entries[n]) == serial) return int(n);
  return -1;
}

BYTE CfgSerialMark(DWORD serial) { return serial ? BYTE((serial - 1) % 255 + 1) : 0; }

int CfgFindMarkedEntry(const std::vector<CFG_STORED_ENTRY>& entries, BYTE mark) {
  if (!mark) return -1;
  for (size_t n = 0; n < entries.size(); ++n)
    if (CfgSerialMark(CfgEntrySerial(entries[n])) == mark) return int(n);
  return -1;
}

const std::u16string* CFG_STORED_ENTRY::Find(std::u16string_view key) const { return FindIn(keys, key); }

void CFG_STORED_ENTRY::Set(std::u16string_view key, std::u16string_view value) {
  for (auto& [k, v] : keys)
    if (kvp::WEqualI(k, key)) {
      v = value;
      return;
    }
  keys.emplace_back(key, value);
}

void CFG_STORED_ENTRY::Erase(std::u16string_view key) {
  std::erase_if(keys, [&](const auto& kv) { return kvp::WEqualI(kv.first, key); });
}

int CfgChangeStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, const CfgListChange& change,
                        std::vector<int>* moves) {
  return CfgChangeStoredListIn(ctx, nullptr, list, change, moves);
}

namespace {

std::vector<CFG_STORED_ENTRY> WholeEntriesOf(const CFG_STORED_LIST& list, const Place& place);

// Where a list of key entries of a printer section lives in another INI file; false for a list stored
// elsewhere or a file or section not named.
bool PrinterPlace(const WCHAR* iniPath, const WCHAR* printerSection, const CFG_STORED_LIST& list, Place* place) {
  if (!iniPath || !iniPath[0] || !printerSection || !printerSection[0] || list.section != CfgListSection::Printer ||
      list.SectionEntries())
    return false;
  place->ini = iniPath;
  place->section = printerSection;
  return true;
}

// One list's change where `place` says it lives.
struct PlacedChange {
  Place place;
  const CFG_STORED_LIST* list;
  const CfgListChange* change;
  std::vector<int>* moves;
};

// The changes of lists of one file, made in one replacement; `ctx` may be none (the lock is the same).
int ChangeAt(SETTING_CONTEXT* ctx, const std::vector<PlacedChange>& changes, CfgIniWrites* with = nullptr) {
  if (changes.empty()) return CFG_LIST_STORED;
  // Where another program's change may fall before this one reads the list (a test makes one here).
  kvp::test::ReachPoint("list change");
  // Reading the lists and writing them back are one step for every process that shares the INI: no other
  // change of them can fall between. A lock that cannot be had fails the change.
  SetLastError(ERROR_SUCCESS);
  StgSharedFilesHold held(ctx);
  if (!held.owned()) {
    Fail(ERROR_TIMEOUT);
    return CFG_LIST_FAILED;
  }
  // Every list read and changed first: a change that refuses leaves nothing collected, `with` included.
  std::vector<Stored> stored(changes.size());
  std::vector<std::vector<CFG_STORED_ENTRY>> entries(changes.size());
  std::vector<DWORD> next(changes.size(), 0);
  std::vector<char> given(changes.size(), 0);
  for (size_t i = 0; i < changes.size(); ++i) {
    const PlacedChange& c = changes[i];
    stored[i] = ReadStored(*c.list, c.place);
    if (!stored[i].ok) {
      Fail(ERROR_READ_FAULT);
      return CFG_LIST_FAILED;
    }
    // A change is made only over a list read whole, and leaves none longer than a read takes in.
    if (stored[i].beyond) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return CFG_LIST_FAILED;
    }
    entries[i] = EntriesOf(*c.list, stored[i]);
    if (c.change && *c.change) {
      SetLastError(ERROR_SUCCESS);
      const int answer = (*c.change)(entries[i]);
      if (answer < 0) return Refused(answer);
    }
    if (c.list->fixed) {
      entries[i].resize(c.list->most);
    } else if (entries[i].size() > MostEntries(*c.list)) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return CFG_LIST_FULL;
    }
    bool any = false;
    if (!GiveSerials(*c.list, stored[i], entries[i], &next[i], &any)) {
      // Every serial of the list is used up: an entry given one again could be taken by a document that
      // named the entry removed, so none is given and nothing is stored.
      SetLastError(ERROR_ARITHMETIC_OVERFLOW);
      return CFG_LIST_REFUSED;
    }
    given[i] = any;
  }
  CfgIniWrites own;
  CfgIniWrites& writes = with ? *with : own;
  bool any = !writes.Empty();
  for (size_t i = 0; i < changes.size(); ++i)
    any = CollectWrites(*changes[i].list, changes[i].place, stored[i], entries[i], writes, next[i], given[i]) || any;
  if (any) {
    SetLastError(ERROR_SUCCESS);
    if (!writes.Write(changes.front().place.ini)) {
      Fail(ERROR_WRITE_FAULT);
      return CFG_LIST_FAILED;
    }
  }
  for (size_t i = 0; i < changes.size(); ++i) FillMoves(*changes[i].list, stored[i], entries[i], changes[i].moves);
  SetLastError(ERROR_SUCCESS);
  return CFG_LIST_STORED;
}

}  // namespace

int CfgChangeStoredListIn(SETTING_CONTEXT* ctx, const WCHAR* iniPath, const CFG_STORED_LIST& list,
                          const CfgListChange& change, std::vector<int>* moves, CfgIniWrites* with) {
  if (moves) moves->clear();
  Place place;
  if (!Locate(ctx, list, &place, iniPath)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CFG_LIST_FAILED;
  }
  return ChangeAt(ctx, {{place, &list, &change, moves}}, with);
}

int CfgChangeStoredLists(SETTING_CONTEXT* ctx, const std::vector<CFG_LIST_CHANGE>& changes, const WCHAR* iniPath,
                         CfgIniWrites* with) {
  if (changes.empty() && with && !with->Empty()) {
    // No list to change: the other writes alone, under the same lock.
    SetLastError(ERROR_SUCCESS);
    StgSharedFilesHold held(ctx);
    if (!held.owned()) {
      Fail(ERROR_TIMEOUT);
      return CFG_LIST_FAILED;
    }
    const WCHAR* path = iniPath ? iniPath : ctx ? CfgGetIniPath(ctx) : nullptr;
    if (!path || !with->Write(path)) {
      Fail(ERROR_WRITE_FAULT);
      return CFG_LIST_FAILED;
    }
    return CFG_LIST_STORED;
  }
  std::vector<PlacedChange> placed;
  for (const CFG_LIST_CHANGE& c : changes) {
    if (c.moves) c.moves->clear();
    Place place;
    if (!c.list || !Locate(ctx, *c.list, &place, iniPath)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return CFG_LIST_FAILED;
    }
    placed.push_back({std::move(place), c.list, &c.change, c.moves});
  }
  return ChangeAt(ctx, placed, with);
}

int CfgChangePrinterListIn(const WCHAR* iniPath, const WCHAR* printerSection, const CFG_STORED_LIST& list,
                           const CfgListChange& change, std::vector<int>* moves) {
  if (moves) moves->clear();
  Place place;
  if (!PrinterPlace(iniPath, printerSection, list, &place)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CFG_LIST_FAILED;
  }
  return ChangeAt(nullptr, {{place, &list, &change, moves}});
}

int CfgChangePrinterListsIn(const WCHAR* iniPath, const WCHAR* printerSection, const std::vector<CFG_LIST_CHANGE>& changes) {
  std::vector<PlacedChange> placed;
  for (const CFG_LIST_CHANGE& c : changes) {
    if (c.moves) c.moves->clear();
    Place place;
    if (!c.list || !PrinterPlace(iniPath, printerSection, *c.list, &place)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return CFG_LIST_FAILED;
    }
    placed.push_back({std::move(place), c.list, &c.change, c.moves});
  }
  return ChangeAt(nullptr, placed);
}

int CfgRepairStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, std::vector<int>* moves) {
  if (moves) moves->clear();
  Place place;
  if (!Locate(ctx, list, &place)) return 0;
  // A first look without the lock: a list that is whole, as nearly always, is left alone.
  const Stored look = ReadStored(list, place);
  if (!look.ok) return 0;
  if (!Torn(list, look) && !LacksIdentities(list, look)) return list.fixed ? list.most : look.count;
  // A list longer than a read looks cannot be changed: it is read as the entries a read takes in.
  if (look.beyond) return WholeExtent(look);
  int count = 0;
  const DWORD error = GetLastError();
  KvGoOnAfterFailure(CfgChangeStoredList(
                         ctx, list,
                         [&](std::vector<CFG_STORED_ENTRY>& entries) {
                           count = (int)entries.size();
                           return 1;
                         },
                         moves),
                     "a torn list that cannot be written now is read as its whole entries and repaired by the "
                     "next read");
  SetLastError(error);
  return count;
}

namespace {

// CfgReadStoredList, its entries holding only the keys `keep` names (all of them when it names none).
std::vector<CFG_STORED_ENTRY> ReadList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, KeyFilter keep, bool* read) {
  if (read) *read = false;
  Place place;
  if (!Locate(ctx, list, &place)) return {};
  // One reading serves a list that is whole and whose entries have their identities, as nearly always; a
  // torn one, or one of an older file, is repaired and read again.
  Stored stored = ReadStored(list, place, keep);
  if (stored.ok && !stored.beyond && (Torn(list, stored) || LacksIdentities(list, stored))) {
    KvGoOnAfterFailure(CfgRepairStoredList(ctx, list), "a list the repair could not write is read again as its "
                                                       "whole entries, and repaired by a later read");
    stored = ReadStored(list, place, keep);
  }
  if (read) *read = stored.ok;
  return stored.ok ? EntriesOf(list, std::move(stored)) : std::vector<CFG_STORED_ENTRY>();
}

}  // namespace

std::vector<CFG_STORED_ENTRY> CfgReadStoredList(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, bool* read) {
  return ReadList(ctx, list, {}, read);
}

std::vector<CFG_STORED_ENTRY> CfgReadStoredListKeys(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list,
                                                    std::initializer_list<std::u16string_view> keys, bool* read) {
  // An empty filter keeps every key: a road that names none still gets the identities alone.
  static constexpr std::u16string_view kIdentity[] = {CFG_SERIAL_KEY};
  return ReadList(ctx, list, keys.size() ? KeyFilter(keys.begin(), keys.size()) : KeyFilter(kIdentity), read);
}

std::vector<DWORD> CfgReadStoredListIds(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
  std::vector<DWORD> ids;
  for (const CFG_STORED_ENTRY& entry : CfgReadStoredListKeys(ctx, list, {})) ids.push_back(CfgEntrySerial(entry));
  return ids;
}

std::vector<DWORD> CfgReadStoredListIdsAsStored(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
  Place place;
  if (!Locate(ctx, list, &place)) return {};
  static constexpr std::u16string_view kIdentity[] = {CFG_SERIAL_KEY};
  const Stored stored = ReadStored(list, place, KeyFilter(kIdentity));
  if (!stored.ok) return {};
  const size_t extent =
      list.fixed ? stored.slots.size()
                 : std::min(stored.slots.size(), size_t(std::max(stored.count, WholeExtent(stored))));
  std::vector<DWORD> ids(extent, 0);
  std::set<DWORD> seen, repeated;
  for (size_t n = 0; n < extent; ++n) {
    if (!stored.whole[n]) continue;
    ids[n] = ParseSerial(stored.slots[n].Find(CFG_SERIAL_KEY));
    if (ids[n] && !seen.insert(ids[n]).second) repeated.insert(ids[n]);
  }
  for (DWORD& id : ids)
    if (repeated.count(id)) id = 0;
  return ids;
}

std::vector<CFG_STORED_ENTRY> CfgReadStoredListIn(SETTING_CONTEXT* ctx, const WCHAR* iniPath,
                                                  const CFG_STORED_LIST& list) {
  Place place;
  if (!iniPath || !Locate(ctx, list, &place, iniPath)) return {};
  return WholeEntriesOf(list, place);
}

namespace {

std::vector<CFG_STORED_ENTRY> WholeEntriesOf(const CFG_STORED_LIST& list, const Place& place) {
  const Stored stored = ReadStored(list, place);
  if (!stored.ok) return {};
  // Entries of another file: added to a list, each is a new entry there. A list of fixed slots keeps
  // every slot in its place; another gives only its whole entries (a broken one is nothing to copy).
  std::vector<CFG_STORED_ENTRY> entries = EntriesOf(list, stored), whole;
  for (size_t n = 0; n < entries.size(); ++n) {
    entries[n].origin = -1;
    entries[n].copied = true;
    entries[n].copiedNext = ParseSerial(stored.nextText);
    if (list.fixed || stored.whole[n]) whole.push_back(std::move(entries[n]));
  }
  return whole;
}

}  // namespace

std::vector<CFG_STORED_ENTRY> CfgReadPrinterListIn(const WCHAR* iniPath, const WCHAR* printerSection,
                                                   const CFG_STORED_LIST& list) {
  Place place;
  if (!PrinterPlace(iniPath, printerSection, list, &place)) return {};
  return WholeEntriesOf(list, place);
}

std::vector<std::u16string> CfgListedValues(SETTING_CONTEXT* ctx, bool* read) {
  return CfgListedValuesIn(ctx && ctx->work ? CfgGetIniPath(ctx) : nullptr, read);
}

std::vector<std::u16string> CfgListedValuesIn(const WCHAR* ini, bool* read) {
  *read = false;
  if (!ini || !ini[0]) return {};
  std::vector<std::u16string> values;
  if (!CfgIniFileExists(ini)) {
    *read = true;
    return values;
  }
  kvp::ProfileReadScope scope;
  CfgListBuffer names, keys;
  const long long n =
      CfgReadProfileList(names, [&](WCHAR* b, DWORD size) { return GetPrivateProfileSectionNamesW(b, size, ini); });
  if (n < 0) return {};
  // A section entry is a section "<prefix><n>..." of a list of section entries; a key entry a key
  // "<prefix><n><suffix>" of a list of key entries, in whichever section it stands (each printer's lists
  // have a section of their own).
  auto isEntrySection = [](std::u16string_view section) {
    for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
      const std::u16string_view prefix(list->prefix);
      if (list->SectionEntries() && section.size() > prefix.size() &&
          kvp::WEqualI(section.substr(0, prefix.size()), prefix) && section[prefix.size()] >= u'0' &&
          section[prefix.size()] <= u'9')
        return true;
    }
    return false;
  };
  auto isEntryKey = [](std::u16string_view key) {
    for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
      if (list->SectionEntries()) continue;
      for (const char16_t* const* suffix = list->suffixes; *suffix; ++suffix)
        if (EntryNumberOf(*list, key, *suffix, kLongestScan) >= 0) return true;
    }
    return false;
  };
  const WCHAR* text = names.text.get();
  for (const WCHAR* p = text; p < text + n && *p; p += kvp::WLen(p) + 1) {
    const std::u16string section(kvp::WView(p));
    Listing listing = ListSection(section, ini, keys);
    if (!listing.ok) return {};
    const bool whole = isEntrySection(section);
    for (auto& [key, value] : listing.keys)
      if (!value.empty() && (whole || isEntryKey(key))) values.push_back(std::move(value));
  }
  *read = true;
  return values;
}

namespace {

// The form a value is compared in as a file: an absolute path by its full, normalised form (a list
// written by hand may hold "C:\DATA\sub\..\q.rsq" for "C:\data\q.rsq"), any other value as it is.
std::u16string FileForm(std::u16string_view value) {
  const bool absolute = (value.size() > 2 && value[1] == u':' && (value[2] == u'\\' || value[2] == u'/')) ||
                        (value.size() > 1 && value[0] == u'\\' && value[1] == u'\\');
  if (!absolute || value.size() > CFG_MAX_PATH) return std::u16string(value);
  const std::u16string text(value);
  WCHAR full[CFG_MAX_PATH + 1] = {};
  const DWORD n = GetFullPathNameW(text.c_str(), CFG_MAX_PATH + 1, full, nullptr);
  return n == 0 || n > CFG_MAX_PATH ? text : std::u16string(full, n);
}

}  // namespace

int CfgIsFileListed(SETTING_CONTEXT* ctx, const WCHAR* file) {
  return CfgIsFileListedIn(ctx && ctx->work ? CfgGetIniPath(ctx) : nullptr, file);
}

int CfgIsFileListedIn(const WCHAR* ini, const WCHAR* file) {
  if (!file || !file[0]) return 0;
  bool read = false;
  const std::vector<std::u16string> values = CfgListedValuesIn(ini, &read);
  if (!read) return -1;
  const std::u16string wanted = FileForm(kvp::WView(file));
  for (const std::u16string& value : values)
    if (kvp::WEqualI(value, kvp::WView(file)) || kvp::WEqualI(FileForm(value), wanted)) return 1;
  return 0;
}

std::u16string CfgStoredListSection(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int n) {
  Place place;
  if (!list.SectionEntries() || n < 0 || !Locate(ctx, list, &place)) return {};
  return EntrySection(list, place, n);
}

int CfgComposeStoredEntry(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int n, DWORD flags,
                          CFG_STORED_ENTRY* entry) {
  // No entry to compose into, or no section of the list for the context (no driver INI, no region, a
  // number whose section name does not fit): as a change of the list answers a list it cannot place.
  const std::u16string section = entry ? CfgStoredListSection(ctx, list, n) : std::u16string();
  if (section.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The transfer answers its own failures with their causes.
  CfgSectionCapture capture;
  const int composed = CfgTransferIniSection(ctx, section.c_str(), CFG_TRANSFER_WRITE | flags);
  if (!capture.Taken()) return 0;
  entry->keys = capture.Keys();
  return composed ? 1 : 0;
}

int CfgMovedIndex(const std::vector<int>& moves, int index) {
  if (moves.empty() || index < 0) return index;
  return (size_t)index < moves.size() ? moves[index] : index;
}

// ---- Lists kept in the printer's data.

namespace {

const std::vector<BYTE>* FindData(const CfgDriverValues& all, std::u16string_view name) {
  const kvp::SplDataValue* v = all.Find(name);
  return v ? &v->data : nullptr;
}

std::vector<BYTE> Word(DWORD n) { return {BYTE(n & 0xFF), BYTE((n >> 8) & 0xFF)}; }

// A stored u16 count, or -1 for none (a value of another size is none).
int CountOf(const CfgDriverValues& all, const char16_t* name) {
  const std::vector<BYTE>* v = name ? FindData(all, name) : nullptr;
  return v && v->size() == 2 ? int((*v)[0] | (*v)[1] << 8) : -1;
}

std::u16string RowName(const char16_t* part, size_t n) { return part + Decimal((long long)n); }

// The entry number of a row value's name ("TTFontTable12" -> 12), or 0 when it is none of `part`.
size_t RowNumber(std::u16string_view name, std::u16string_view part) {
  if (name.size() <= part.size() || (!part.empty() && kvp::WFoldUpper(name[0]) != kvp::WFoldUpper(part[0])) ||
      !kvp::WEqualI(name.substr(0, part.size()), part))
    return 0;
  size_t n = 0;
  for (char16_t c : name.substr(part.size())) {
    if (c < u'0' || c > u'9' || n > 0xFFFFF) return 0;
    n = n * 10 + size_t(c - u'0');
  }
  return n;
}

size_t PartCount(const CFG_DATA_LIST& list) {
  size_t parts = 0;
  while (parts < std::size(list.values) && list.values[parts]) ++parts;
  return parts;
}

// The list as the printer's values hold it, torn or not: the whole entries, and for a slots list the count.
CFG_DATA_STATE DataEntriesOf(const CFG_DATA_LIST& list, const CfgDriverValues& all) {
  CFG_DATA_STATE state;
  const int count = CountOf(all, list.countValue);
  switch (list.layout) {
    case CfgDataLayout::Block: {
      const std::vector<BYTE>* block = FindData(all, list.values[0]);
      state.stored = count >= 0 || block;
      const size_t records = block ? block->size() / list.recordSize : 0;
      for (size_t i = 0; i < records; ++i)
        state.entries.push_back({{}, std::vector<BYTE>(block->begin() + i * list.recordSize,
                                                       block->begin() + (i + 1) * list.recordSize)});
      if (list.slots) state.inUse = DWORD(std::clamp<int>(count, 0, int(records)));
      break;
    }
    case CfgDataLayout::Rows: {
      state.stored = count >= 0;
      const size_t parts = PartCount(list);
      size_t last = 0;
      // The name first: few values are rows of the list, while each holds the driver's key.
      for (const kvp::SplDataValue& v : *all.Record()) {
        size_t n = 0;
        for (size_t p = 0; p < parts; ++p) n = std::max(n, RowNumber(v.name, list.values[p]));
        if (n > last && kvp::WEqualI(v.key, SPLDS_DRIVER_KEY)) last = n;
      }
      const size_t half = list.recordSize / parts;
      for (size_t n = 1; n <= last; ++n) {
        CFG_DATA_ENTRY e;
        for (size_t p = 0; p < parts; ++p) {
          const std::vector<BYTE>* v = FindData(all, RowName(list.values[p], n));
          if (!v || v->size() != half) break;
          e.bytes.insert(e.bytes.end(), v->begin(), v->end());
        }
        if (e.bytes.size() == list.recordSize) state.entries.push_back(std::move(e));
      }
      break;
    }
    case CfgDataLayout::Values:
      for (const char16_t* const* name = list.values; *name; ++name)
        if (const std::vector<BYTE>* v = FindData(all, *name)) state.entries.push_back({*name, *v});
      state.stored = !state.entries.empty();
      break;
  }
  return state;
}

// The changes that make the printer's values hold `state` (count included); none when they hold it.
std::vector<kvp::SplDataChange> DataWrites(const CFG_DATA_LIST& list, const CfgDriverValues& all,
                                            const CFG_DATA_STATE& state) {
  std::vector<kvp::SplDataChange> out;
  auto set = [&](std::u16string name, std::vector<BYTE> bytes) {
    const std::vector<BYTE>* now = FindData(all, name);
    if (!now || *now != bytes) out.push_back({{}, std::move(name), false, REG_BINARY, std::move(bytes)});
  };
  auto remove = [&](std::u16string name) {
    if (FindData(all, name)) out.push_back({{}, std::move(name), true, 0, {}});
  };
  switch (list.layout) {
    case CfgDataLayout::Block: {
      std::vector<BYTE> block;
      for (const CFG_DATA_ENTRY& e : state.entries) block.insert(block.end(), e.bytes.begin(), e.bytes.end());
      const DWORD count = list.slots ? std::min<DWORD>(state.inUse, DWORD(state.entries.size())) : DWORD(state.entries.size());
      set(list.countValue, Word(count));
      if (block.empty()) remove(list.values[0]);
      else set(list.values[0], std::move(block));
      break;
    }
    case CfgDataLayout::Rows: {
      const size_t parts = PartCount(list), half = list.recordSize / parts;
      const size_t count = state.entries.size();
      set(list.countValue, Word(DWORD(count)));
      if (list.echo) set(list.echo, Word(DWORD(count)));
      for (size_t n = 1; n <= count; ++n)
        for (size_t p = 0; p < parts; ++p) {
          const std::vector<BYTE>& bytes = state.entries[n - 1].bytes;
          set(RowName(list.values[p], n), std::vector<BYTE>(bytes.begin() + p * half, bytes.begin() + (p + 1) * half));
        }
      for (const kvp::SplDataValue& v : *all.Record())
        for (size_t p = 0; p < parts; ++p)
          if (RowNumber(v.name, list.values[p]) > count && kvp::WEqualI(v.key, SPLDS_DRIVER_KEY)) remove(v.name);
      break;
    }
    case CfgDataLayout::Values:
      for (const char16_t* const* name = list.values; *name; ++name) {
        const std::vector<BYTE>* want = state.Find(*name);
        if (want) set(*name, *want);
        else remove(*name);
      }
      break;
  }
  return out;
}

// The printer's values as its record holds them, shared with the platform and found by name: none when
// they cannot be read.
std::shared_ptr<const CfgDriverValues> ReadData(HANDLE printer) {
  DWORD rc = ERROR_SUCCESS;
  std::shared_ptr<const CfgDriverValues> all = CfgDriverValuesNow(printer, &rc);
  if (!all) SetLastError(rc);
  return all;
}

// Whether an entry of the list's size: a record of another size cannot be stored in its layout.
bool Fits(const CFG_DATA_LIST& list, const CFG_DATA_STATE& state) {
  if (list.layout == CfgDataLayout::Values) return true;
  for (const CFG_DATA_ENTRY& e : state.entries)
    if (e.bytes.size() != list.recordSize) return false;
  return state.entries.size() <= 0xFFFF;
}

}  // namespace

const std::vector<BYTE>* CFG_DATA_STATE::Find(std::u16string_view name) const {
  for (const CFG_DATA_ENTRY& e : entries)
    if (kvp::WEqualI(e.name, name)) return &e.bytes;
  return nullptr;
}

void CFG_DATA_STATE::Set(std::u16string_view name, const void* bytes, DWORD size) {
  const BYTE* b = static_cast<const BYTE*>(bytes);
  for (CFG_DATA_ENTRY& e : entries)
    if (kvp::WEqualI(e.name, name)) {
      e.bytes.assign(b, b + size);
      return;
    }
  entries.push_back({std::u16string(name), std::vector<BYTE>(b, b + size)});
}

void CFG_DATA_STATE::Drop(std::u16string_view name) {
  std::erase_if(entries, [&](const CFG_DATA_ENTRY& e) { return kvp::WEqualI(e.name, name); });
}

int CfgChangeStoredList(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list, const CfgDataChange& change) {
  SetLastError(ERROR_SUCCESS);
  // The read and the write are one step for every process that shares the printer: no other change of
  // the list can fall between them.
  StgSharedFilesHold held(ctx);
  if (!held.owned()) {
    Fail(ERROR_TIMEOUT);
    return CFG_LIST_FAILED;
  }
  const std::shared_ptr<const CfgDriverValues> read = ReadData(printer);
  if (!read) {
    Fail(ERROR_READ_FAULT);
    return CFG_LIST_FAILED;
  }
  const CfgDriverValues& all = *read;
  CFG_DATA_STATE state = DataEntriesOf(list, all);
  if (change) {
    SetLastError(ERROR_SUCCESS);
    const int answer = change(state);
    if (answer < 0) return Refused(answer);
  }
  if (!Fits(list, state)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CFG_LIST_FAILED;
  }
  const std::vector<kvp::SplDataChange> writes = DataWrites(list, all, state);
  if (!writes.empty()) {
    const DWORD rc = kvp::SplChangePrinterData(printer, writes);
    if (rc != ERROR_SUCCESS) {
      SetLastError(rc);
      return CFG_LIST_FAILED;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return CFG_LIST_STORED;
}

int CfgReadStoredList(HANDLE printer, SETTING_CONTEXT* ctx, const CFG_DATA_LIST& list, CFG_DATA_STATE* state) {
  if (!state) return 0;
  const DWORD error = GetLastError();
  const std::shared_ptr<const CfgDriverValues> read = ReadData(printer);
  if (!read) return 0;
  const CfgDriverValues& all = *read;
  *state = DataEntriesOf(list, all);
  // A list stored whole, as nearly always, is left alone; a torn one is stored again as read, whole
  // entries kept. A repair that cannot be written leaves the list to the next read.
  if (state->stored && !DataWrites(list, all, *state).empty()) {
    KvGoOnAfterFailure(CfgChangeStoredList(printer, ctx, list,
                                           [&](CFG_DATA_STATE& now) {
                                             *state = now;
                                             return 1;
                                           }),
                       "a torn list that cannot be written now is read as its whole entries and repaired by the "
                       "next read");
  }
  SetLastError(error);
  return 1;
}
