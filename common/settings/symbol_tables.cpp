// The static symbol tables of the template: symbolic names, enumeration symbols (option values and
// BF_ ids), resource names and messages, with their lookups.
#include <algorithm>
#include <string>
#include <cstring>
#include <numeric>
#include <vector>

#include "settings/item_records.h"
#include "settings/symbol_probe.h"
#include "settings/symbol_tables.h"

namespace {

using stg::BuildNameIndex;
using stg::IndexSlots;

#include "settings/symbol_tables.inc"

// Both the KV_SYMBOL_ROWS list and ui_symbols.inc feed kSymbols, so the macro has to stay defined
// until the array closes. Its third field is 0 in every row made this way.
#define KV_SYM(id, key, name) {id, key, 0, name},
constexpr ITEM_SYMBOL kSymbols[] = {KV_SYMBOL_ROWS
#include "settings/ui_symbols.inc"
};
#undef KV_SYM

// One row shape serves three tables: kEnums, kResources and kNamedOptions. The fourth field is
// fixed at 1, so the rows themselves cannot choose it.
#define KV_ENUM(setting, key, value, name, second) {setting, key, value, 1, name, second},
constexpr ENUM_SYMBOL kEnums[] = {KV_ENUM_ROWS};
constexpr ENUM_SYMBOL kResources[] = {KV_RESOURCE_ROWS
#include "settings/model_names.inc"
};
// These rows belong to neither kEnumTable nor kResourceTable. StgFindEnumSymbolByName can return
// them, but the search by setting and value in StgFindEnumSymbol does not reach them.
constexpr ENUM_SYMBOL kNamedOptions[] = {
#include "settings/named_options.inc"
};
#undef KV_ENUM

#define KV_MSG(key, string, name) {key, string, 0, name, 0},
const MESSAGE_DESC kMessages[] = {KV_MESSAGE_ROWS};
#undef KV_MSG

// Taking the array by reference keeps its length in the type, so passing a plain pointer fails to
// compile instead of giving a wrong count.
template <class T, size_t N>
constexpr int32_t CountOf(const T (&)[N]) {
  return (int32_t)N;
}

// The address of this object matters as well as its contents: the symbol look-ups compare the
// table they are given with &kSymbolTable to decide whether the prebuilt indexes apply.
const ITEM_SYMBOL_TABLE kSymbolTable = {CountOf(kSymbols), kSymbols};
const ENUM_SYMBOL_TABLE kEnumTable = {CountOf(kEnums), kEnums};
const ENUM_SYMBOL_TABLE kResourceTable = {CountOf(kResources), kResources};
const MESSAGE_TABLE kMessageTable = {CountOf(kMessages), kMessages};

// Adding or removing a message row breaks the build until this number is changed too.
static_assert(CountOf(kMessages) == 52, "52 messages");

// A null on either side is no match, even when both are null, so rows without a name are passed
// over by the linear scans.
bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// IndexSlots doubles from 16 until it reaches 2 * rows + 2. For 100 rows that is 202, so the index
// gets 256 slots, and the check in BuildNameIndex holds because 100 < 128.
constexpr auto kSymbolsByName = BuildNameIndex<IndexSlots(sizeof kSymbols / sizeof kSymbols[0])>(kSymbols);
constexpr auto kEnumsByName = BuildNameIndex<IndexSlots(sizeof kEnums / sizeof kEnums[0])>(kEnums);
constexpr auto kResourcesByName = BuildNameIndex<IndexSlots(sizeof kResources / sizeof kResources[0])>(kResources);
// The compiler asks about every word of a statement, numbers and setting names (QDV_...) among them;
// no enumeration name looks like either, so those are answered without a look-up.
constexpr bool CanNameEnum(const char* s) {
  if ((*s >= '0' && *s <= '9') || *s == '-' || *s == '+') return false;
  // The comparisons stop at the first mismatch, so a short word such as "QD" is not read past its
  // terminator.
  return !(s[0] == 'Q' && s[1] == 'D' && s[2] == 'V' && s[3] == '_');
}
template <size_t N>
constexpr bool EveryNameCanNameEnum(const ENUM_SYMBOL (&rows)[N]) {
  // Rows without a name are skipped here just as BuildNameIndex skips them, since a look-up by
  // name cannot reach them.
  for (const ENUM_SYMBOL& r : rows)
    if (r.name && !CanNameEnum(r.name)) return false;
  return true;
}
static_assert(EveryNameCanNameEnum(kEnums) && EveryNameCanNameEnum(kResources) &&
                  EveryNameCanNameEnum(kNamedOptions),
              "an enumeration name that looks like a number or a setting name would no longer be found");
constexpr auto kNamedOptionsByName =
    BuildNameIndex<IndexSlots(sizeof kNamedOptions / sizeof kNamedOptions[0])>(kNamedOptions);
// An index holds at most one slot per row, so a look-up that misses stops at the first free slot after
// a short run.
template <class Index, class Row, size_t N>
constexpr bool HoldsOnlyItsRows(const Index& x, const Row (&)[N]) {
  // The count can be lower than N, because rows without a name and later rows repeating a name
  // take no slot.
  return x.Taken() <= N;
}
static_assert(HoldsOnlyItsRows(kSymbolsByName, kSymbols) && HoldsOnlyItsRows(kEnumsByName, kEnums) &&
                  HoldsOnlyItsRows(kResourcesByName, kResources) &&
                  HoldsOnlyItsRows(kNamedOptionsByName, kNamedOptions),
              "an index with more slots taken than its table has rows makes every miss walk the table");

// Row numbers of a static table sorted by a key; equal keys keep table order, so the first match of
// a search is the first row of the table with that key. Built once, on first use.
template <class Less>
std::vector<int32_t> SortedRows(int32_t count, Less less) {
  std::vector<int32_t> order((size_t)count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

// The 0 handed to lower_bound is a dummy, as cmp already carries the sought key. cmp must follow
// the same order the rows were sorted in, or the binary search misses rows. With keys {5, 3, 5}
// the order is {1, 0, 2}, and a search for 5 lands on row 0, the first of the two.
template <class Row, class Cmp>
const Row* SearchSorted(const Row* rows, const std::vector<int32_t>& order, Cmp cmp) {
  // cmp(row) < 0: row sorts before the sought key; 0: match.
  auto it = std::lower_bound(order.begin(), order.end(), 0,
                             [&](int32_t idx, int) { return cmp(rows[idx]) < 0; });
  if (it == order.end() || cmp(rows[*it]) != 0) return nullptr;
  return &rows[*it];
}

const std::vector<int32_t>& SymbolsByKey() {
  // A function-local static is initialised once even when several threads call first, and the
  // returned reference stays valid until the program ends.
  static const std::vector<int32_t> v =
      SortedRows(kSymbolTable.count, [](int32_t a, int32_t b) { return kSymbols[a].key < kSymbols[b].key; });
  return v;
}

struct EnumIndex {
  std::vector<int32_t> byValue;
};
EnumIndex BuildEnumIndex(const ENUM_SYMBOL_TABLE* t) {
  const ENUM_SYMBOL* r = t->rows;
  EnumIndex x;
  // Rows are ordered by setting and then by value, the same two steps FindEnumIn compares.
  // Changing one without the other breaks the search.
  x.byValue = SortedRows(t->count, [r](int32_t a, int32_t b) {
    return r[a].settingId != r[b].settingId ? r[a].settingId < r[b].settingId : r[a].value < r[b].value;
  });
  return x;
}
const EnumIndex& EnumsIndex() {
  static const EnumIndex x = BuildEnumIndex(&kEnumTable);
  return x;
}
const EnumIndex& ResourcesIndex() {
  static const EnumIndex x = BuildEnumIndex(&kResourceTable);
  return x;
}

const ENUM_SYMBOL* FindEnumIn(const ENUM_SYMBOL_TABLE* t, const EnumIndex& x, WORD setting, DWORD value) {
  return SearchSorted(t->rows, x.byValue, [&](const ENUM_SYMBOL& e) {
    if (e.settingId != setting) return e.settingId < setting ? -1 : 1;
    if (e.value != value) return e.value < value ? -1 : 1;
    return 0;
  });
}


}  // namespace

const ITEM_SYMBOL_TABLE* StgGetSymbolTable() { return &kSymbolTable; }
const ENUM_SYMBOL_TABLE* StgGetEnumSymbolTable() { return &kEnumTable; }
const ENUM_SYMBOL_TABLE* StgGetResourceNameTable() { return &kResourceTable; }
const MESSAGE_TABLE* StgGetMessageTable() { return &kMessageTable; }

// A null table means the built-in one. The sorted order holds row numbers of kSymbols only, so
// another table is scanned from the top; both ways give the first row with the key.
const ITEM_SYMBOL* StgTableFindSymbolByKey(const ITEM_SYMBOL_TABLE* table, WORD key) {
  if (!table || table == &kSymbolTable)
    return SearchSorted(kSymbols, SymbolsByKey(), [key](const ITEM_SYMBOL& s) { return (int)s.key - (int)key; });
  for (int32_t i = 0; i < table->count; ++i)
    if (table->rows[i].key == key) return &table->rows[i];
  return nullptr;
}

const ITEM_SYMBOL* StgTableFindSymbolByName(const ITEM_SYMBOL_TABLE* table, const char* name) {
  // The name is rejected here because hashing it would first measure its length, which needs a
  // real string.
  if (!name) return nullptr;
  if (!table || table == &kSymbolTable)
    return kSymbolsByName.Find(kSymbols, name);
  for (int32_t i = 0; i < table->count; ++i)
    if (Same(table->rows[i].name, name)) return &table->rows[i];
  return nullptr;
}

const ITEM_SYMBOL* StgFindSymbolByKey(WORD key) { return StgTableFindSymbolByKey(nullptr, key); }
const ITEM_SYMBOL* StgFindSymbolByName(const char* name) { return StgTableFindSymbolByName(nullptr, name); }

// The enumeration table is asked first, so a setting and value pair present in both tables gives
// the enumeration row, not the resource row.
const ENUM_SYMBOL* StgFindEnumSymbol(WORD settingId, DWORD value) {
  if (const ENUM_SYMBOL* e = FindEnumIn(&kEnumTable, EnumsIndex(), settingId, value)) return e;
  return FindEnumIn(&kResourceTable, ResourcesIndex(), settingId, value);
}

const ENUM_SYMBOL* StgFindEnumSymbolByName(const char* name) {
  if (!name || !CanNameEnum(name)) return nullptr;
  // One hashing serves all three indexes. Their order decides which row wins when a name occurs in
  // several tables: enumerations, then resources, then named options.
  const stg::NameKey h = stg::KeyOfName(name);
  if (const ENUM_SYMBOL* e = kEnumsByName.Find(kEnums, name, h)) return e;
  if (const ENUM_SYMBOL* e = kResourcesByName.Find(kResources, name, h)) return e;
  return kNamedOptionsByName.Find(kNamedOptions, name, h);
}

// The count adds up over the indexes visited, in the same order as StgFindEnumSymbolByName, and
// stops at the one that holds the name. The CanNameEnum shortcut is not applied, so a word like
// "600" is counted as a real look-up here. A null name gives 0.
int StgEnumNameProbes(const char* name) {
  int probes = 0;
  const stg::NameKey h = name ? stg::KeyOfName(name) : stg::NameKey{0, 0};
  if (name && !kEnumsByName.Find(kEnums, name, h, &probes) && !kResourcesByName.Find(kResources, name, h, &probes))
    kNamedOptionsByName.Find(kNamedOptions, name, h, &probes);
  return probes;
}

int StgTableGetMessageCount(const MESSAGE_TABLE* table) {
  if (!table) table = &kMessageTable;
  return table->count;
}

// Valid numbers run from 0 to count - 1. In the built-in table, row 51 is the last, and 52 or -1
// gives null.
const MESSAGE_DESC* StgTableGetMessageRow(const MESSAGE_TABLE* table, int n) {
  if (!table) table = &kMessageTable;
  if (n < 0 || n >= table->count) return nullptr;
  return &table->rows[n];
}

// Messages have no index, so each search walks the table and returns the first row with the key.
const MESSAGE_DESC* StgTableFindMessage(const MESSAGE_TABLE* table, WORD key) {
  if (!table) table = &kMessageTable;
  for (int32_t i = 0; i < table->count; ++i)
    if (table->rows[i].key == key) return &table->rows[i];
  return nullptr;
}

// A null name returns before the table is chosen, so it gives null for the built-in table as for
// any other.
const MESSAGE_DESC* StgTableFindMessageByName(const MESSAGE_TABLE* table, const char* name) {
  if (!name) return nullptr;
  if (!table) table = &kMessageTable;
  for (int32_t i = 0; i < table->count; ++i)
    if (Same(table->rows[i].name, name)) return &table->rows[i];
  return nullptr;
}
