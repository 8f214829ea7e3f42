// Another writer's change made between a road's read of a stored list and its own change, as database
// engines test the isolation of their transactions: the road reads the list (a sheet fills its list, a
// call reads it under its work), another writer changes it through the driver's one path (after the
// sheet's fill, at a step of its user's script; in a call, where it next takes the shared-files lock:
// kvp::test::AtPoint "shared files"; deterministic, nothing waits), and the road then makes its change. Afterwards the change hit the entry the user chose, or stored nothing and the user
// was told; nothing else changed but the other writer's change.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/stored_list.h"

namespace kvtest {

// The other writer's change, relative to the entry the road's user chose (X): the entry before X deleted,
// X itself deleted, an entry added at the list's end, and the entry before X exchanged with the last.
enum class Interleaving { LowerDeleted, SameDeleted, Added, TwoMoved };

inline const char* NameOf(Interleaving i) {
  switch (i) {
    case Interleaving::LowerDeleted: return "an entry before the chosen one deleted";
    case Interleaving::SameDeleted: return "the chosen entry deleted";
    case Interleaving::Added: return "an entry added";
    case Interleaving::TwoMoved: return "two entries exchanged";
  }
  return "?";
}

inline constexpr Interleaving kInterleavings[] = {Interleaving::LowerDeleted, Interleaving::SameDeleted,
                                                  Interleaving::Added, Interleaving::TwoMoved};

// The name the other writer gives the entry it adds.
inline const char16_t kAddedName[] = u"Added meanwhile";

// One entry of a list as a reader sees it: its identity, the name it is listed under and all it holds.
struct SeenEntry {
  DWORD serial = 0;
  std::u16string name;
  std::u16string held;  // every key but the identity, in order
};
using SeenList = std::vector<SeenEntry>;

inline SeenList SeeList(const std::vector<CFG_STORED_ENTRY>& entries, const std::u16string& nameKey) {
  SeenList seen;
  for (const CFG_STORED_ENTRY& e : entries) {
    SeenEntry s;
    s.serial = CfgEntrySerial(e);
    if (const std::u16string* name = e.Find(nameKey)) s.name = *name;
    for (const auto& [key, value] : e.keys)
      if (key != CFG_SERIAL_KEY) s.held += key + u"=" + value + u"\n";
    seen.push_back(std::move(s));
  }
  return seen;
}

inline std::string Names(const SeenList& list) {
  std::u16string out;
  for (const SeenEntry& e : list) out += (out.empty() ? u"" : u" | ") + e.name;
  std::string utf8;
  for (char16_t c : out) utf8 += c < 0x80 ? char(c) : '?';
  return utf8;
}

inline int IndexNamed(const std::vector<CFG_STORED_ENTRY>& entries, const std::u16string& key,
                      const std::u16string& name) {
  for (size_t n = 0; n < entries.size(); ++n)
    if (const std::u16string* v = entries[n].Find(key); v && *v == name) return int(n);
  return -1;
}

// The other writer's change as a change of the list through the one path, X named `chosen`.
inline CfgListChange InterleavedChange(Interleaving how, const std::u16string& nameKey, const std::u16string& chosen) {
  return [=](std::vector<CFG_STORED_ENTRY>& entries) {
    const int x = IndexNamed(entries, nameKey, chosen);
    switch (how) {
      case Interleaving::LowerDeleted:
        if (x < 1) return CFG_LIST_GONE;
        entries.erase(entries.begin() + (x - 1));
        return 1;
      case Interleaving::SameDeleted:
        if (x < 0) return CFG_LIST_GONE;
        entries.erase(entries.begin() + x);
        return 1;
      case Interleaving::Added: {
        if (entries.empty()) return CFG_LIST_GONE;
        CFG_STORED_ENTRY added = entries.back();
        added.origin = -1;
        added.Erase(CFG_SERIAL_KEY);
        added.Set(nameKey, kAddedName);
        entries.push_back(added);
        return 1;
      }
      case Interleaving::TwoMoved:
        if (x < 1 || size_t(x) + 1 >= entries.size()) return CFG_LIST_GONE;
        std::swap(entries[size_t(x - 1)], entries.back());
        return 1;
    }
    return CFG_LIST_GONE;
  };
}

// The list as the other writer's change leaves `before` (the added entry's identity and holdings unknown:
// name only).
inline SeenList AfterInterleaving(Interleaving how, SeenList list, const std::u16string& chosen) {
  auto x = std::find_if(list.begin(), list.end(), [&](const SeenEntry& e) { return e.name == chosen; });
  switch (how) {
    case Interleaving::LowerDeleted:
      if (x != list.begin() && x != list.end()) list.erase(x - 1);
      break;
    case Interleaving::SameDeleted:
      if (x != list.end()) list.erase(x);
      break;
    case Interleaving::Added: {
      SeenEntry added;
      added.name = kAddedName;
      list.push_back(added);
      break;
    }
    case Interleaving::TwoMoved:
      if (x != list.begin() && x != list.end()) std::iter_swap(x - 1, list.end() - 1);
      break;
  }
  return list;
}

// The lists compared: the same names in the same order, and every entry that `expected` knows the
// holdings of (serial given) holding them still under the same identity.
inline void ExpectSameList(const SeenList& got, const SeenList& expected) {
  EXPECT_EQ(Names(got), Names(expected));
  for (const SeenEntry& e : expected) {
    if (!e.serial) continue;
    auto it = std::find_if(got.begin(), got.end(), [&](const SeenEntry& g) { return g.serial == e.serial; });
    if (it == got.end()) {
      ADD_FAILURE() << "an entry lost its identity or is gone: " << Names({e});
      continue;
    }
    EXPECT_EQ(it->name, e.name);
    if (!e.held.empty()) {
      EXPECT_TRUE(it->held == e.held) << "an entry the road did not choose changed: " << Names({e});
    }
  }
}

}  // namespace kvtest
