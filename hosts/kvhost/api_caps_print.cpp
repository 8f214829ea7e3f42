// kvhost api: capabilities by their form, and the all-capabilities record.
#include "api_caps_print.h"

#include "shown.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Queries capabilities through the function it is given and prints the answers to standard output.
// For a single id, Classify chooses the form, and the form decides how the function is called and
// how the result is read. The all-capabilities record takes another path: one call builds it, its
// fields are printed directly, and a last call releases it. Both paths share the helpers for
// numbers, names and sizes, which finish the line their caller began.
enum class Form { kValue, kList, kNames, kSizes, kPair16, kPair32 };

struct FormOf {
  Form form;
  int width;  // bytes of a name slot
};

// An id not listed here is taken as a plain value, so a list left out would show only what the
// call without a buffer returns. The name widths must agree with those PrintAllCapsRecord passes
// for the same ids.
FormOf Classify(uint32_t id) {
  switch (id) {
    case 3: return {Form::kNames, 24};
    case 5: case 7: case 11: case 16: case 33: case 86: case 267: case 269: case 272: case 279: case 282:
      return {Form::kNames, 64};
    case 127: return {Form::kNames, 260};
    case 12: return {Form::kSizes, 0};
    case 13: case 14: case 20: case 21: return {Form::kPair16, 0};
    case 124: case 125: return {Form::kPair32, 0};
    case 2: case 4: case 6: case 10: case 15: case 18: case 30: case 32: case 39: case 40: case 41: case 45:
    case 47: case 54: case 56: case 61: case 66: case 67: case 75: case 77: case 85: case 92: case 93:
    case 103: case 104: case 105: case 106: case 107: case 109: case 266: case 268: case 271: case 275:
    case 277: case 278: case 281:
      return {Form::kList, 0};
    default: return {Form::kValue, 0};
  }
}

void PrintNumbers(const int32_t* v, int n) {
  for (int i = 0; i < n; ++i) std::printf(" %d", v[i]);
  std::printf("\n");
}

void PrintNames(const char* slots, int n, int width) {
  std::printf("\n");
  for (int i = 0; i < n; ++i) {
    const char* s = slots + (size_t)i * width;
    // A name may fill its slot with no terminator, so the search for its end stops at the slot's
    // width.
    std::printf("    %s\n", kvhost::Shown(std::string_view(s, strnlen(s, (size_t)width))).c_str());
  }
}

void PrintSizes(const int32_t* v, int n) {
  std::printf("\n");
  // Each entry is two numbers in tenths of a millimetre, so n entries read 2 * n values: 2100 and
  // 2970 print as 210.0 x 297.0 mm.
  for (int i = 0; i < n; ++i) std::printf("    %.1f x %.1f mm\n", v[2 * i] / 10.0, v[2 * i + 1] / 10.0);
}

}  // namespace

void PrintCapability(ApiGetCapsFn getCaps, API_HANDLE h, uint32_t id) {
  FormOf f = Classify(id);
  std::printf("caps %u:", id);
  if (f.form == Form::kValue) {
    std::printf(" %d\n", getCaps(h, id, nullptr));
    return;
  }
  if (f.form == Form::kPair16 || f.form == Form::kPair32) {
    // Eight zeroed bytes hold either pair form, and a call that fills in nothing shows as (0, 0).
    int32_t pair[2] = {};
    int r = getCaps(h, id, pair);
    int16_t half[2];
    // The 16-bit form has both its numbers in the first four bytes, so they are copied out as two
    // halves.
    std::memcpy(half, pair, sizeof half);
    if (f.form == Form::kPair16)
      std::printf(" %d (%d, %d)\n", r, half[0], half[1]);
    else
      std::printf(" %d (%d, %d)\n", r, pair[0], pair[1]);
    return;
  }
  // Without a buffer a list capability answers its entry count; zero or a negative answer is
  // printed as it is and ends the query.
  int n = getCaps(h, id, nullptr);
  if (n <= 0) {
    std::printf(" %d\n", n);
    return;
  }
  // Bytes per entry: the slot width for names, two 32-bit numbers for a size, one for a plain
  // list. Five 64-byte names give a buffer of (5 + 16) * 64 = 1344 bytes.
  size_t entry = f.form == Form::kNames ? (size_t)f.width : f.form == Form::kSizes ? 8 : 4;
  // Room for a list that grew since the count.
  std::vector<char> buf(((size_t)n + 16) * entry);
  int got = getCaps(h, id, buf.data());
  std::printf(" %d", got);
  if (got <= 0) {
    std::printf("\n");
    return;
  }
  // The second answer is printed as it came, but only entries that lie inside the buffer are read:
  // with n = 5, an answer of 30 prints 21 entries.
  if (got > n + 16) got = n + 16;
  const int32_t* v = reinterpret_cast<const int32_t*>(buf.data());
  if (f.form == Form::kNames) PrintNames(buf.data(), got, f.width);
  else if (f.form == Form::kSizes) PrintSizes(v, got);
  else {
    std::printf(" :");
    PrintNumbers(v, got);
  }
}

void PrintAllCapabilities(ApiGetCapsFn getCaps, API_HANDLE h) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 127; ++id) ids.push_back(id);
  for (uint32_t id = 257; id <= 282; ++id) ids.push_back(id);
  ids.push_back(API_CAPS_MACHINE_COLOR);
  // The export answers 0 for an id the connection does not support, as for a capability not offered.
  for (uint32_t id : ids) PrintCapability(getCaps, h, id);
}

namespace {

// The width alone selects the layout: above 8 it is a name slot, exactly 8 a pair of numbers,
// anything less a 32-bit number. The count is printed even when there is no list.
void RecordList(const char* label, int32_t count, const void* list, int width) {
  std::printf("  %-4s %d", label, count);
  if (!list || count <= 0) {
    std::printf("\n");
    return;
  }
  if (width > 8) PrintNames(static_cast<const char*>(list), count, width);
  else if (width == 8) PrintSizes(static_cast<const int32_t*>(list), count);
  else {
    std::printf(" :");
    PrintNumbers(static_cast<const int32_t*>(list), count);
  }
}

}  // namespace

bool PrintAllCapsRecord(ApiGetCapsFn getCaps, API_HANDLE h) {
  int answer = getCaps(h, API_CAPS_ALL_BUILD, nullptr);
  std::printf("allcaps: 0x%08x\n", (unsigned)answer);
  // Zero means no record was built, so there is nothing to release. Past this point the function
  // must reach the free call at its end.
  if (!answer) return false;
  const ALL_CAPS_RECORD* r = API_ALL_CAPS_RECORD_OF(answer);
  // Id 0 without a buffer gives the number of bytes in the status map, each printed as two hex
  // digits.
  int mapBytes = getCaps(h, 0, nullptr);
  std::printf("  map ");
  for (int i = 0; i < mapBytes && r->statusIdMap; ++i) std::printf("%02x", r->statusIdMap[i]);
  std::printf("\n");
// The macros paste the number into the member names: L(2, cap2List, 4) reads cap2Count and
// cap2List, and P(13, Width, Length) reads cap13Width and cap13Length. A misspelt member fails to
// compile, but a wrong width does not: it misreads the list.
#define V(n) std::printf("  %-4d %d\n", n, r->cap##n)
#define L(n, list, w) RecordList(#n, r->cap##n##Count, r->list, w)
#define P(n, a, b) std::printf("  %-4d (%d, %d)\n", n, r->cap##n##a, r->cap##n##b)
  // Numbers 58, 59 and 68 have no entry here, although PrintAllCapabilities does ask for them.
  V(1); L(2, cap2List, 4); L(3, cap3Names, 24); L(4, cap4List, 4); L(5, cap5Names, 64); L(6, cap6List, 4);
  L(7, cap7Names, 64); V(8); V(9); L(10, cap10List, 4); L(11, cap11Names, 64); L(12, cap12Sizes, 8);
  P(13, Width, Length); P(14, Width, Length); L(15, cap15List, 4); L(16, cap16Names, 64); V(17);
  // The V passed to P is only a name suffix, giving cap20V; with no parenthesis after it, the
  // macro V is not expanded.
  L(18, cap18List, 4); V(19); P(20, H, V); P(21, H, V); V(22); V(23); V(24); V(25); V(26); V(27); V(28); V(29);
  L(30, cap30List, 4); V(31); L(32, cap32List, 4); L(33, cap33Names, 64); V(34); V(35); V(36); V(37); V(38);
  L(39, cap39List, 4); L(40, cap40List, 4); L(41, cap41List, 4); V(42); V(43); V(44); L(45, cap45List, 4);
  V(46); L(47, cap47List, 4); V(48); V(49); V(50); V(51); V(52); V(53); L(54, cap54List, 4); V(55);
  L(56, cap56List, 4); V(57); V(60); L(61, cap61List, 4); V(62); V(63); V(64); V(65); L(66, cap66List, 4);
  L(67, cap67List, 4); V(69); V(70); V(71); V(72); V(73); V(74); L(75, cap75List, 4); V(76);
  L(77, cap77List, 4); V(78); V(79); V(80); V(81); V(82); V(83); V(84); L(85, cap85List, 4);
  L(86, cap86Names, 64); V(87); V(88); V(89); V(90); V(91); L(92, cap92List, 4); L(93, cap93List, 4); V(94);
  V(95); V(96); V(97); V(98); V(99); V(100); V(101); V(102); L(103, cap103List, 4); L(104, cap104List, 4);
  L(105, cap105List, 4); L(106, cap106List, 4); L(107, cap107List, 4); V(108); L(109, cap109List, 4); V(110);
  V(111); V(112); V(113); V(114); V(115); V(116); V(117); V(118); V(119); V(120); V(121); V(122); V(123);
  P(124, Width, Length); P(125, Width, Length); V(126); L(127, cap127Names, 260); V(257); V(258); V(259);
  V(260); V(261); V(262); V(263); V(264); V(265); L(266, cap266List, 4); L(267, cap267Names, 64);
  L(268, cap268List, 4); L(269, cap269Names, 64); V(270); L(271, cap271List, 4); L(272, cap272Names, 64);
  V(273); V(274); L(275, cap275List, 4); V(276); L(277, cap277List, 4); L(278, cap278List, 4);
  L(279, cap279Names, 64); V(280); L(281, cap281List, 4); L(282, cap282Names, 64);
#undef V
#undef L
#undef P
  // Releases the record, so r must not be read after this. The result is printed but does not
  // change the return value.
  std::printf("allcaps free: %d\n", getCaps(h, API_CAPS_ALL_FREE, const_cast<ALL_CAPS_RECORD*>(r)));
  return true;
}
