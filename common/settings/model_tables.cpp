// Model constants and the static tables particular to this printer model.
#include "settings/model_tables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "settings/item_records.h"

namespace {

#include "settings/model_tables.inc"

// ---- model block and model list

const MODEL_ENTRY kModels[] = {
    {u"KAVRO Lumeta QT M8350 ZARN", 0, 0, 0},
    {u"PELLO 7716XTA ZARN", 0, 0, 0},
    {u"Brantmoor QT M8350 ZARN", 0, 0, 0},
    {u"TOMBEL KR551w ZARN", 0, 0, 0},
    {u"OXV QT M8350 ZARN", 0, 0, 0},
};
// The count is written by hand and must equal the rows of kModels, since the lookups below run up
// to it and the array has no end row.
const MODEL_LIST kModelList = {5, kModels};

// The fields are filled by position, and the trailing numbers match those in MODEL_BLOCK. A value
// added or dropped in the middle shifts the ones after it, and neighbouring numeric fields would
// take the wrong number without an error. Field 36 holds 322, which by the v / 100 and v % 100
// rule means major 3, minor 22; field 59 repeats it.
const MODEL_BLOCK kModelBlock = {
    0x401,                 // 1
    0x400,                 // 2
    u"kvdrvset.ini",       // 3
    u"kvdrvaux.DLL",       // 4
    0x7F03,                // 5
    999,                   // 6
    1,                     // 7
    4,                     // 8
    90,                    // 9
    600,                   // 10
    0,                     // 11
    1,                     // 12
    9,                     // 13
    0,                     // 14
    0,                     // 15
    100,                   // 16
    1,                     // 17
    7,                     // 18
    600,                   // 19
    1,                     // 20
    1,                     // 21
    600,                   // 22
    3,                     // 23
    0,                     // 24
    u"A4",                 // 25
    1,                     // 26
    1,                     // 27
    1,                     // 28
    1,                     // 29
    1,                     // 30
    1000,                  // 31
    1,                     // 32
    999,                   // 33
    0x76697270,            // 34
    0,                     // 35
    322,                   // 36
    104,                   // 37
    1,                     // 38
    600,                   // 39
    600,                   // 40
    1,                     // 41
    1,                     // 42
    1,                     // 43
    1,                     // 44
    0,                     // 45
    16,                    // 46
    32,                    // 47
    u"01.00",              // 48
    u"01.00",              // 49
    u"US",                 // 50
    u"",                   // 51
    u"kvdrvmod.ini",       // 52
    u"kvdrvspl.dll",       // 53
    u"kvdrvexc.DLL",       // 54
    nullptr,               // 55
    u"M8350d64.dll",       // 56
    u"",                   // 57
    u"8.63",               // 58
    322,                   // 59
    9920,                  // 60
    43200,                 // 61
    12140,                 // 62
    708660,                // 63
    u"kvinst.ini",         // 64
    &kModelList,           // 65
};

bool WideEquals(const WCHAR* a, const WCHAR* b) {
  // A missing name matches nothing, not even another missing name.
  if (!a || !b) return false;
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so this is true only when both
  // texts end together. "A4" against "A4x" stops with 0 against 'x' and is unequal. Case counts.
  return *a == *b;
}

// ---- allowed values

template <class T, size_t N>
constexpr DWORD CountOf(const T (&)[N]) {
  return (DWORD)N;
}

// The expansion ends in a comma, so rows can stand side by side and the end row can follow them
// directly.
#define KV_ALLOWED(id, values) {id, CountOf(values), values},
const ALLOWED_VALUES_ROW kAllowed[] = {KV_ALLOWED_ROWS {0, 0, nullptr}};
#undef KV_ALLOWED
// The end row is in the array but not in the count.
constexpr int kAllowedCount = (int)(sizeof(kAllowed) / sizeof(kAllowed[0])) - 1;
// A row added or removed stops the build until this number is changed too.
static_assert(kAllowedCount == 259, "259 keyed rows");

// Index table: 14 rows, the 14th empty.
const int32_t kIdx0[] = {1, 17, 20};
// Sets 9 (18, 19) and 10 (21, 22) are parts of this set, as sets 11 (17) and 12 (20) are parts of
// set 0. The lists are separate arrays, so a change to one does not reach the other.
const int32_t kIdx1[] = {2, 3, 18, 19, 21, 22};
const int32_t kIdx2[] = {10004, 10005, 10006, 10007, 10008, 10009};
const int32_t kIdx3[] = {1, 2, 3, 4, 5};
const int32_t kIdx4[] = {1, 2, 3, 4, 5};
const int32_t kIdx5[] = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010, 10011, 10354, 10355};

template <int First, int N>
struct IdRange {
  int32_t v[N];
  // The array is zeroed first because, before C++20, a constexpr constructor has to initialize
  // every member.
  constexpr IdRange() : v{} {
    for (int i = 0; i < N; ++i) v[i] = First + i;
  }
};
// First is included, so 10014 with 32 members runs to 10045, and the next range starts at 10046.
constexpr IdRange<10014, 32> kIdx6;
constexpr IdRange<10046, 128> kIdx7;
// This runs from 10111 to 10174 and overlaps kIdx7, which ends at 10173: ids 10111 to 10173 belong
// to both sets, 10174 only to this one.
constexpr IdRange<10111, 64> kIdx8;
const int32_t kIdx9[] = {18, 19};
const int32_t kIdx10[] = {21, 22};
const int32_t kIdx11[] = {17};
const int32_t kIdx12[] = {20};

// A row's position is its set number n, so the order is part of the interface. The id column holds
// 65535 because these rows are not found by setting id.
const ALLOWED_VALUES_ROW kIndex[14] = {
    {65535, CountOf(kIdx0), kIdx0},   {65535, CountOf(kIdx1), kIdx1},   {65535, CountOf(kIdx2), kIdx2},
    {65535, CountOf(kIdx3), kIdx3},   {65535, CountOf(kIdx4), kIdx4},   {65535, CountOf(kIdx5), kIdx5},
    {65535, 32, kIdx6.v},             {65535, 128, kIdx7.v},            {65535, 64, kIdx8.v},
    {65535, CountOf(kIdx9), kIdx9},   {65535, CountOf(kIdx10), kIdx10}, {65535, CountOf(kIdx11), kIdx11},
    {65535, CountOf(kIdx12), kIdx12}, {0, 0, nullptr},
};

// ---- id and paper lists

const SETTING_CONTROL_ROW kIdMap[] = {
    {13, 1002, 2007}, {54, 1002, 2064}, {53, 1002, 2066}, {8, 1002, 2017},   {46, 1002, 2053}, {209, 1002, 2041},
    {65, 1042, 2071}, {64, 1042, 2073}, {128, 1038, 2633}, {129, 1038, 2635}, {37, 1001, 2001},
};

// A4/Letter fit papers: A3, B4, Tabloid; no separator, so A3 and Tabloid have none.
const int32_t kFitPaper[] = {8, 12, 3, 0};

// The codes are not sorted, and the resolution does not identify a code: 600 x 600 stands under 3,
// 17, 18, 19, 20 and 36. Code 0 ends the table, so no real row may use it.
const RESOLUTION_ROW kResolutions[] = {
    {6, 200, 200},   {1, 300, 300},   {2, 400, 400},   {3, 600, 600},   {4, 1200, 1200}, {5, 2400, 2400},
    {17, 600, 600},  {18, 600, 600},  {19, 600, 600},  {33, 150, 150},  {34, 300, 300},  {35, 300, 300},
    {36, 600, 600},  {37, 1200, 1200}, {20, 600, 600}, {0, 0, 0},
};
static_assert(sizeof(kResolutions) / sizeof(kResolutions[0]) == 16, "15 rows and the end row");

// ---- device-query maps. The default maps 1-6 are not consulted in this model (all six model maps
// are in use), so they hold only their end pair.
const TRAY_CODE_PAIR kEmptyMap[] = {{0, 0}};

// There is no end row here. The last two pairs have setting id 0 but still carry the codes 126 and
// 127, so a reader has to go by StgGetModelCodeMapCount and not stop at the first 0.
const OPTION_CODE_PAIR kModelCodeMap[] = {
    {10022, 16}, {10070, 3}, {10036, 42}, {10035, 116}, {10034, 35}, {10296, 126}, {0, 126}, {0, 127},
};

const DWORD kTrackedOptions[] = {132, 133, 134, 142, 137, 138, 12, 145};

// ---- model and size tables

const VALUE_OVERRIDE_ROW kValueOverride[] = {{0, 0, 0}};

// Portrait limits for tray keys 287 and 288 differ by platform: the maximum length is 708660 for
// osKind 2 and 154770 for osKind 1. One landscape row with osKind 3 serves both. Tray key 4 has
// osKind 3 in both orientations. The all-zero row ends the table by its tray key.
const FREE_SIZE_ROW kDefaultFreeSize[] = {
    {2, 287, 1, 708660, 13200, 43200, 9920, 708660, 13200, 43200, 9920},
    {3, 287, 2, 43200, 13200, 43200, 13200, 43200, 13200, 43200, 13200},
    {2, 288, 1, 708660, 13200, 43200, 9920, 708660, 13200, 43200, 9920},
    {3, 288, 2, 43200, 13200, 43200, 13200, 43200, 13200, 43200, 13200},
    {3, 4, 1, 94488, 12140, 43200, 9920, 94488, 12140, 43200, 9921},
    {3, 4, 2, 43200, 12140, 43200, 12140, 43200, 12140, 43200, 12140},
    {1, 287, 1, 154770, 13200, 43200, 9920, 154770, 13200, 43200, 9920},
    {1, 288, 1, 154770, 13200, 43200, 9920, 154770, 13200, 43200, 9920},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The only entry is the end entry, so this list names no size table for any model mask.
const MODEL_FREE_SIZE_ENTRY kModelFreeSizeList[] = {{0, nullptr}};

const TRAY_LOCK_ROW kTrayLocks[] = {{0, 0}};

struct CustomMediaTable {
  CUSTOM_MEDIA_ROW rows[17];
  // Zeroing all 17 rows leaves the last one with slot 0, which is the end row.
  constexpr CustomMediaTable() : rows{} {
    // The loop must stop at 16 to keep that end row. Slot 1 gets 13708, 1496, 1512 and 1528; slot
    // 16 gets 13723, 1511, 1527 and 1543. The casts are needed because braces refuse to narrow an
    // int to a WORD.
    for (int i = 0; i < 16; ++i)
      rows[i] = CUSTOM_MEDIA_ROW{(WORD)(i + 1), (WORD)(13708 + i), (WORD)(1496 + i), (WORD)(1512 + i),
                                 (WORD)(1528 + i)};
  }
};
constexpr CustomMediaTable kCustomMedia;

// BF_ id table, writable by the lock module. One pair for each setting that has a node slot in the
// compiled image (ids 1-1543 and 10001-10434, 1977 settings), numbered in setting order from
// rdmMachineID (35) = 10000 up to 10434 = 11942; the public DEVMODE fields 1-34 follow with
// 11943-11976, so the ids fill the persistent range 10000-11976 exactly.
#include "settings/bf_table.inc"
#define KV_BF(bf, id) {bf, id},
// Not const, unlike the other tables here: StgGetBfIdTable gives out a pointer to this very array,
// so a change made through it is seen by every later reader.
BF_ID_PAIR gBfIds[] = {KV_BF_ROWS {0, 0}};
#undef KV_BF
// Taken from the array's size at compile time without the end pair, so changing pairs at run time
// does not alter it.
constexpr int kBfCount = (int)(sizeof(gBfIds) / sizeof(gBfIds[0])) - 1;

}  // namespace

// ---------------------------------------------------------------------------------------------

const MODEL_BLOCK* StgGetModelBlock() { return &kModelBlock; }
int StgGetModelEntryCount() { return kModelList.count; }
const MODEL_ENTRY* StgGetModelEntry(int n) {
  // Valid positions are 0 to 4; a negative one is refused as well.
  if (n < 0 || n >= kModelList.count) return nullptr;
  return &kModelList.rows[n];
}
// The result points into the static list, so the caller must not free it. A null name finds
// nothing.
const MODEL_ENTRY* StgFindModelEntryByName(const WCHAR* driverName) {
  for (int i = 0; i < kModelList.count; ++i)
    if (WideEquals(kModelList.rows[i].name, driverName)) return &kModelList.rows[i];
  return nullptr;
}

DWORD StgGetDevmodePublicSize() { return STG_DEVMODE_PUBLIC_SIZE; }
DWORD StgGetDevmodePrivateSize() { return STG_DEVMODE_PRIVATE_SIZE; }
DWORD StgGetDevmodeSize() { return STG_DEVMODE_SIZE; }
DWORD StgGetDeviceBlockSize() { return STG_DEVICE_BLOCK_SIZE; }
DWORD StgGetWorkBlockSize() { return STG_WORK_BLOCK_SIZE; }
// The three blocks add up to this: 1236 + 5264 + 3580 = 10080. The header's static asserts hold
// the sizes and offsets together.
DWORD StgGetStoreSize() { return STG_STORE_SIZE; }

BOOL StgIsJobInfoEnabled() { return 1; }
BOOL StgIsServerLogCheckOn() { return 0; }
BOOL StgIsSpecialTextSetting(DWORD settingId) { return settingId == 524 || settingId == 1112; }
const char* StgGetOtherText(DWORD) { return "a202010007d036"; }
DWORD StgGetResolutionLockLimit(const SETTING_CONTEXT*) { return 0; }
void StgOnDeviceOptionValue(DWORD, DWORD, const void*, SETTING_CONTEXT*) {}

const ALLOWED_VALUES_ROW* StgGetAllowedValuesTable() { return kAllowed; }
int StgGetAllowedValuesTableCount() { return kAllowedCount; }

// The index is built on the first call and kept. Since C++11 the initialization of a local static
// runs once even when threads arrive together.
const ALLOWED_VALUES_ROW* StgFindAllowedValues(DWORD settingId) {
  // The first row of each id, found through an index: a DEVMODE merge checks hundreds of values.
  static const std::vector<int16_t> index = [] {
    WORD top = 0;
    for (int i = 0; i < kAllowedCount; ++i) top = std::max(top, kAllowed[i].settingId);
    // One place for each id from 0 to the highest in the table; -1 marks an id without a row.
    std::vector<int16_t> at(size_t(top) + 1, -1);
    // Walking backwards lets the earliest row win: if an id stood in rows 5 and 9, 9 would be
    // written first and then replaced by 5. Row numbers end at 258, well within int16_t.
    for (int i = kAllowedCount - 1; i >= 0; --i) at[kAllowed[i].settingId] = (int16_t)i;
    return at;
  }();
  // The size test has to come before the lookup, since ids above the highest keyed one have no
  // place in the vector. Id 0 belongs to the end row and is refused.
  if (settingId == 0 || settingId >= index.size() || index[settingId] < 0) return nullptr;
  return &kAllowed[index[settingId]];
}

BOOL StgListHasValue(const ALLOWED_VALUES_ROW* row, int32_t value) {
  // A missing row or a row without values answers 0, which lets the callers below pass on a lookup
  // result unchecked.
  return row && row->values && StgIdSet{row->values, row->count}.Has(value) ? 1 : 0;
}

// A setting without a row gets 0 for every value, the same answer as a value outside its list. Use
// StgFindAllowedValues to tell the two apart.
BOOL StgIsValueAllowed(DWORD settingId, int32_t value) {
  return StgListHasValue(StgFindAllowedValues(settingId), value);
}

const ALLOWED_VALUES_ROW* StgGetIdSetHeader(DWORD* count) {
  // This count includes the empty last row, while StgGetAllowedValuesRow serves only rows 0 to 12.
  if (count) *count = 14;
  return kIndex;
}

const ALLOWED_VALUES_ROW* StgGetAllowedValuesRow(DWORD n) { return n < 13 ? &kIndex[n] : nullptr; }

BOOL StgIsValueAllowedByIndex(DWORD n, int32_t value) { return StgListHasValue(StgGetAllowedValuesRow(n), value); }

// The set only refers to the static list, so it is cheap to copy and stays valid after the call.
StgIdSet StgGetIdSet(DWORD n) {
  const ALLOWED_VALUES_ROW* row = StgGetAllowedValuesRow(n);
  return row && row->values ? StgIdSet{row->values, row->count} : StgIdSet{};
}

const SETTING_CONTROL_ROW* StgGetIdMapTable() { return kIdMap; }
// kIdMap has no end row, so a walk over the table needs this count.
int StgGetIdMapTableCount() { return (int)(sizeof(kIdMap) / sizeof(kIdMap[0])); }
const SETTING_CONTROL_ROW* StgFindSettingControl(DWORD settingId) {
  for (const SETTING_CONTROL_ROW& r : kIdMap)
    if (r.settingId == settingId) return &r;
  return nullptr;
}

const int32_t* StgGetFitPaperListTable() { return kFitPaper; }
const RESOLUTION_ROW* StgGetResolutionTable() { return kResolutions; }

const TRAY_CODE_PAIR* StgGetTrayCodeMap(int n) {
  switch (n) {
    // These give a map holding just its end pair, not null, so a lookup in it finds nothing and
    // returns 0.
    case 1: case 2: case 3: case 4: case 5: case 6: return kEmptyMap;
    case 7: return kMap7;
    case 8: return kMap8;
    case 9: return kMap9;
    default: return nullptr;
  }
}

const TRAY_CODE_PAIR* StgGetModelTrayCodeMap(int n) {
  switch (n) {
    case 1: return kModelMap1;
    case 2: return kModelMap2;
    case 3: return kModelMap3;
    case 4: return kModelMap4;
    case 5: return kModelMap5;
    case 6: return kModelMap6;
    default: return nullptr;
  }
}

const TRAY_CODE_PAIR* StgChooseTrayCodeMap(const TRAY_CODE_PAIR* modelMap, const TRAY_CODE_PAIR* defaultMap) {
  // Both halves of the first pair must be 0 for the map to count as empty. A first pair with value
  // 0 and another device code still selects the model map, though StgLookupTrayCode would stop at
  // it at once.
  if (!modelMap || (modelMap[0].value == 0 && modelMap[0].deviceCode == 0)) return defaultMap;
  return modelMap;
}

// Outside 1 to 9 the result is null, which StgLookupTrayCode accepts and answers with 0.
const TRAY_CODE_PAIR* StgSelectTrayCodeMap(int n) {
  if (n >= 1 && n <= 6) return StgChooseTrayCodeMap(StgGetModelTrayCodeMap(n), StgGetTrayCodeMap(n));
  return StgGetTrayCodeMap(n);
}

DWORD StgLookupTrayCode(const TRAY_CODE_PAIR* map, DWORD deviceCode) {
  if (!map) return 0;
  // The end is judged by the value alone, so a pair with device code 0 and a nonzero value can
  // still be found. With a repeated device code the first pair wins.
  for (; map->value != 0; ++map)
    if (map->deviceCode == deviceCode) return map->value;
  return 0;
}

// The default forms for 1 to 6 do not prefer the model map; that choice is made only in
// StgSelectTrayCodeMap.
const TRAY_CODE_PAIR* StgGetTrayCodeMap1() { return StgGetTrayCodeMap(1); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap2() { return StgGetTrayCodeMap(2); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap3() { return StgGetTrayCodeMap(3); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap4() { return StgGetTrayCodeMap(4); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap5() { return StgGetTrayCodeMap(5); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap6() { return StgGetTrayCodeMap(6); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap7() { return StgGetTrayCodeMap(7); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap8() { return StgGetTrayCodeMap(8); }
const TRAY_CODE_PAIR* StgGetTrayCodeMap9() { return StgGetTrayCodeMap(9); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap1() { return StgGetModelTrayCodeMap(1); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap2() { return StgGetModelTrayCodeMap(2); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap3() { return StgGetModelTrayCodeMap(3); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap4() { return StgGetModelTrayCodeMap(4); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap5() { return StgGetModelTrayCodeMap(5); }
const TRAY_CODE_PAIR* StgGetModelTrayCodeMap6() { return StgGetModelTrayCodeMap(6); }

const OPTION_CODE_PAIR* StgGetModelCodeMap(DWORD) { return kModelCodeMap; }
int StgGetModelCodeMapCount() { return (int)(sizeof(kModelCodeMap) / sizeof(kModelCodeMap[0])); }

BOOL StgIsTrackedDeviceOption(DWORD code) {
  for (DWORD c : kTrackedOptions)
    if (c == code) return 1;
  return 0;
}

const VALUE_OVERRIDE_ROW* StgGetValueOverrideTable() { return kValueOverride; }
const FREE_SIZE_ROW* StgGetDefaultFreeSizeTable() { return kDefaultFreeSize; }
const MODEL_FREE_SIZE_ENTRY* StgGetModelFreeSizeTableList() { return kModelFreeSizeList; }
const TRAY_LOCK_ROW* StgGetTrayLockTable() { return kTrayLocks; }
// The table has 17 rows and no count function; a walk ends at slot 0.
const CUSTOM_MEDIA_ROW* StgGetCustomMediaTable() { return kCustomMedia.rows; }

BF_ID_PAIR* StgGetBfIdTable() { return gBfIds; }
int StgGetBfIdCount() { return kBfCount; }
