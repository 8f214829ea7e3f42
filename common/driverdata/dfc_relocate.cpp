// Checking and relocation of a compiled image. An image comes from our own compiler or from a ".BCS"
// file on disk, which anybody may have altered, so before any offset becomes an address the whole
// structure that relocation and the queries walk is checked: every record lies inside the image, no two
// records overlap (so nothing is relocated twice), lists end, strings end, Judges are well formed. The
// check's walk lists each reference field it found sound; relocation is one pass over that list, so the
// structure is walked once and only what was checked becomes an address.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "driverdata/dfc_internal.h"

namespace dfc {

namespace {

enum Kind : uint8_t {
  kNone = 0, kNode, kOpt24, kOptPage, kOptSlot, kOptFont, kArea, kBool, kNumeric, kStringValue, kPair, kAnsi,
  kWide, kPapers, kNameArray, kCells, kItemEntry, kActionEntry, kTransactEntry, kAlertActionEntry, kAlertEntry,
  kRow, kBlock, kEntry1, kEntry2, kEntry3, kEntry4, kFontEntry, kFontArray
};
static_assert(kFontArray < 0x20, "kinds leave the three flag bits of a mark byte free");
static_assert(kMaxImageSize < (uint64_t(1) << 31), "a field's offset and its tag bit fit in 32 bits");

// The check's work tables, kept per thread and reused: a load costs no allocation once its thread has
// checked an image of that size. The mark table is cleared for the image's length only.
struct CheckTables {
  std::vector<uint8_t> mark;
  std::vector<RULE_CELL> cells;  // a misaligned Judge's cells, copied for the expression check
  struct Pending {
    uint16_t type;
    uint64_t options;
  };
  std::vector<Pending> variants;  // variant nodes whose option data is looked at after the walk
  // The reference fields the walk found sound, each once: offset * 2, plus 1 for a tagged one. A load
  // turns them into addresses in one pass over this list once the whole image checked out.
  std::vector<uint32_t> fields;
};
thread_local CheckTables t_tables;

// Every table the check keeps is indexed by offset, so the check costs time linear in the image.
struct Checker {
  const BYTE* img;
  size_t len;
  // Per byte: the kind of the record covering it, and whether a record starts there (and is the option
  // data of a plain node, or a rule entry of the list walk under way).
  static constexpr uint8_t kKindMask = 0x1F, kStart = 0x80, kPlainOptions = 0x40, kInWalk = 0x20;
  CheckTables& tables = t_tables;
  uint8_t* mark;
  bool ok = true;

  // With `relocating`, every reference field the walk checks is listed in tables.fields.
  Checker(const BYTE* image, size_t length, bool relocating)
      : img(image), len(length), mark(Cleared(tables.mark, length)), relocating(relocating) {
    tables.variants.clear();
    tables.fields.clear();
  }
  const bool relocating;
  // Lists a plain (P) or tagged (T) reference field of a record the walk checked; a field holding 0 stays.
  void P(uint64_t field) {
    if (relocating && In<uint64_t>(field)) tables.fields.push_back(uint32_t(field) << 1);
  }
  void T(uint64_t field) {
    if (relocating && In<uint64_t>(field)) tables.fields.push_back(uint32_t(field) << 1 | 1);
  }
  static uint8_t* Cleared(std::vector<uint8_t>& table, size_t n) {
    if (table.size() < n) table.resize(n);  // bad_alloc is taken as a refusal by the caller
    std::memset(table.data(), 0, n);
    return table.data();
  }

  uint64_t U64(uint64_t off) const { return bytes.At<uint64_t>(off); }
  uint16_t U16(uint64_t off) const { return bytes.At<uint16_t>(off); }
  int32_t I32(uint64_t off) const { return bytes.At<int32_t>(off); }
  // A field of a record claimed already, which lies wholly inside the image: read without a bounds test.
  template <class T>
  T In(uint64_t off) const {
    return Get<T>(img, size_t(off));
  }

  bool Fail() {
    ok = false;
    return false;
  }
  // Claims [off, off+size) for a record of the kind. 1 new, 2 seen before (same start and kind), 0 bad.
  int Claim(uint64_t off, uint64_t size, Kind kind) {
    if (off < kHeaderSize || off >= len || size == 0 || size > len - off) return Fail(), 0;
    if (mark[off] & kStart) {
      if ((mark[off] & kKindMask) == kind) return 2;
      return Fail(), 0;
    }
    // One pass marks the bytes while it looks at them: a byte another record covers fails the whole
    // check, so what was marked before it does not matter. Bytes no record covers are 0, so eight are
    // looked at (and marked) in one go.
    uint8_t* p = mark + off;
    const uint64_t fill = uint64_t(kind) * 0x0101010101010101ull;
    if (kind != kCells) {
      for (; size >= 8; p += 8, size -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w) return Fail(), 0;
        std::memcpy(p, &fill, 8);
      }
      for (; size; ++p, --size) {
        if (*p) return Fail(), 0;
        *p = kind;
      }
    } else {  // Judges may share cells: the starts of the others stay marked
      for (; size; ++p, --size) {
        uint64_t w = 0;
        if (size >= 8 && (std::memcpy(&w, p, 8), w == 0)) {
          std::memcpy(p, &fill, 8);
          p += 7;
          size -= 7;
          continue;
        }
        uint8_t k = *p & kKindMask;
        if (k != kNone && k != kCells) return Fail(), 0;
        *p = uint8_t((*p & kStart) | kCells);
      }
    }
    mark[off] |= kStart;
    return 1;
  }
  // The kind of the record starting at `off`, kNone for none (also outside the image).
  uint8_t StartAt(uint64_t off) const {
    return off < len && (mark[off] & kStart) ? uint8_t(mark[off] & kKindMask) : uint8_t(kNone);
  }
  // A plain reference: 0 or an offset inside the image.
  bool Plain(uint64_t v) { return v == 0 || (v >= kHeaderSize && v < len) || Fail(); }
  // A tagged reference: 0 or offset * 16 + 1 with the offset inside the image; *off receives the offset.
  bool Tagged(uint64_t v, uint64_t* off) {
    *off = 0;
    if (v == 0) return true;
    if ((v & 15) != 1 || v > 0xFFFFFFFFu || (v >> 4) < kHeaderSize || (v >> 4) >= len) return Fail();
    *off = v >> 4;
    return true;
  }

  bool Ansi(uint64_t off) {
    if (off == 0) return true;
    if (off < kHeaderSize || off >= len) return Fail();
    const void* z = std::memchr(img + off, 0, len - off);
    if (!z) return Fail();
    return Claim(off, uint64_t(static_cast<const BYTE*>(z) - (img + off)) + 1, kAnsi) != 0;
  }
  bool Wide(uint64_t off) {
    if (off == 0) return true;
    if (off < kHeaderSize || off >= len) return Fail();
    uint64_t i = off;
    while (i + 1 < len && (img[i] | img[i + 1])) i += 2;
    if (i + 1 >= len) return Fail();
    return Claim(off, i + 2 - off, kWide) != 0;
  }
  bool Judge(uint64_t tagged) {
    uint64_t off;
    if (!Tagged(tagged, &off)) return false;
    if (off == 0) return true;
    // Rows and entries share their Judges: one that was checked from the same start is taken as it is
    // (only a checked Judge marks a start of its kind, and the bytes do not change during the check).
    if (StartAt(off) == kCells) return true;
    uint64_t n = 0;
    for (uint64_t p = off; p + 4 <= len; p += 4) {
      ++n;
      if (In<uint16_t>(p) == kCellOperator && In<uint16_t>(p + 2) == kOpEnd) {
        // Cells at an aligned start are checked where they lie; only a misaligned Judge is copied first.
        const RULE_CELL* at = reinterpret_cast<const RULE_CELL*>(img + off);
        if (reinterpret_cast<uintptr_t>(at) % alignof(RULE_CELL) != 0) {
          tables.cells.resize(n);
          std::memcpy(tables.cells.data(), img + off, size_t(n) * 4);
          at = tables.cells.data();
        }
        if (!DfcCheckExpression(at, uint32_t(n))) return Fail();
        return Claim(off, n * 4, kCells) != 0;
      }
      if (n > kMaxJudgeCells) break;
    }
    return Fail();
  }

  // A tagged list of rule entries of one kind; fields holds the checks of one entry. The entries of the
  // walk under way carry kInWalk on their start byte until it ends, so an entry checked before belongs
  // either to an earlier walk this one joins, or to this one (a cycle). Walks of one kind never nest.
  template <class Fn, class Refs>
  bool RuleList(uint64_t tagged, uint64_t size, Kind kind, Fn fields, Refs refs) {
    uint64_t head;
    if (!Tagged(tagged, &head)) return false;
    for (uint64_t off = head; off;) {
      int c = Claim(off, size, kind);
      if (c == 0) return false;
      if (c == 2) {
        if (mark[off] & kInWalk) return Fail();
        break;
      }
      mark[off] |= kInWalk;
      if (!fields(off)) return Fail();
      if (!Tagged(In<uint64_t>(off), &off)) return false;
    }
    // The links of this walk's entries were checked above; each entry's references are listed once, here.
    for (uint64_t e = head; e && (mark[e] & kInWalk); e = (In<uint64_t>(e) & 0xFFFFFFFFu) >> 4) {
      mark[e] &= uint8_t(~kInWalk);
      T(e);
      refs(e);
    }
    return true;
  }
  bool Actions(uint64_t t) {
    return RuleList(t, sizeof(ACTION_ENTRY), kActionEntry, [](uint64_t) { return true; }, [](uint64_t) {});
  }
  bool Transacts(uint64_t t) {
    return RuleList(
        t, sizeof(TRANSACT_ENTRY), kTransactEntry,
        [&](uint64_t e) {
          return Judge(In<uint64_t>(e + DFC_OFF(TRANSACT_ENTRY, judge))) &&
                 Actions(In<uint64_t>(e + DFC_OFF(TRANSACT_ENTRY, action)));
        },
        [&](uint64_t e) {
          T(e + DFC_OFF(TRANSACT_ENTRY, judge));
          T(e + DFC_OFF(TRANSACT_ENTRY, action));
        });
  }
  bool AlertActions(uint64_t t) {
    return RuleList(
        t, sizeof(ALERT_ACTION_ENTRY), kAlertActionEntry,
        [&](uint64_t e) { return Transacts(In<uint64_t>(e + DFC_OFF(ALERT_ACTION_ENTRY, transact))); },
        [&](uint64_t e) { T(e + DFC_OFF(ALERT_ACTION_ENTRY, transact)); });
  }
  bool Alerts(uint64_t t) {
    return RuleList(
        t, sizeof(ALERT_ENTRY), kAlertEntry,
        [&](uint64_t e) {
          return Judge(In<uint64_t>(e + DFC_OFF(ALERT_ENTRY, judge))) &&
                 AlertActions(In<uint64_t>(e + DFC_OFF(ALERT_ENTRY, alertAction)));
        },
        [&](uint64_t e) {
          T(e + DFC_OFF(ALERT_ENTRY, judge));
          T(e + DFC_OFF(ALERT_ENTRY, alertAction));
        });
  }
  bool Items(uint64_t t) {
    return RuleList(
        t, sizeof(ITEM_ENTRY), kItemEntry,
        [&](uint64_t e) {
          return Judge(In<uint64_t>(e + DFC_OFF(ITEM_ENTRY, judge1))) &&
                 Judge(In<uint64_t>(e + DFC_OFF(ITEM_ENTRY, judge2))) && Judge(In<uint64_t>(e + DFC_OFF(ITEM_ENTRY, judge3)));
        },
        [&](uint64_t e) {
          T(e + DFC_OFF(ITEM_ENTRY, judge1));
          T(e + DFC_OFF(ITEM_ENTRY, judge2));
          T(e + DFC_OFF(ITEM_ENTRY, judge3));
        });
  }

  bool Rules(uint64_t ruleList) {
    if (ruleList == 0) return true;
    if (!Plain(ruleList)) return false;
    for (uint64_t r = ruleList;; r += sizeof(RULE_ROW)) {
      if (Claim(r, sizeof(RULE_ROW), kRow) != 1) return Fail();
      uint64_t next = In<uint64_t>(r);
      auto field = [&](size_t off) { return In<uint64_t>(r + off); };
      if (!Judge(field(DFC_OFF(RULE_ROW, judgeA))) || !Judge(field(DFC_OFF(RULE_ROW, judgeB))) ||
          !Items(field(DFC_OFF(RULE_ROW, items))) || !Alerts(field(DFC_OFF(RULE_ROW, alerts))) ||
          !Transacts(field(DFC_OFF(RULE_ROW, transactA))) || !Transacts(field(DFC_OFF(RULE_ROW, transactB))) ||
          !Judge(field(DFC_OFF(RULE_ROW, judgeC))))
        return Fail();
      // The row's link stays an offset: rows lie back to back.
      for (size_t f = DFC_OFF(RULE_ROW, judgeA); f <= DFC_OFF(RULE_ROW, judgeC); f += 8) T(r + f);
      if (next == 0) return true;
      if (next != r + sizeof(RULE_ROW)) return Fail();
    }
  }

  // Option data of a node with variant 0; *kind receives the kind of its first record.
  bool Options(uint16_t type, uint64_t off, Kind* kind) {
    *kind = kNone;
    if (off == 0) return true;
    if (!Plain(off)) return false;
    uint16_t base = BaseType(type);
    switch (base) {
      case kTypeBoolean:
        *kind = kBool;
        if (Claim(off, sizeof(BOOLEAN_VALUE), kBool) != 1 || !Ansi(In<uint64_t>(off + DFC_OFF(BOOLEAN_VALUE, trueCommand))) ||
            !Ansi(In<uint64_t>(off + DFC_OFF(BOOLEAN_VALUE, falseCommand))))
          return false;
        P(off + DFC_OFF(BOOLEAN_VALUE, trueCommand));
        P(off + DFC_OFF(BOOLEAN_VALUE, falseCommand));
        return true;
      case kTypeNumeric:
        *kind = kNumeric;
        return Claim(off, sizeof(NUMERIC_VALUE), kNumeric) == 1;
      case kTypeString:
        *kind = kStringValue;
        return Claim(off, sizeof(STRING_VALUE), kStringValue) == 1;
      case kTypePickOne:
      case kTypePickMany:
      case kTypePickPage:
      case kTypePickSlot:
      case kTypeFontTbl:
        break;
      default:
        return Fail();  // types without option data keep 0
    }
    Kind k = base == kTypePickPage ? kOptPage : base == kTypePickSlot ? kOptSlot : base == kTypeFontTbl ? kOptFont : kOpt24;
    uint64_t size = k == kOpt24     ? sizeof(IMAGE_OPTION)
                    : k == kOptFont ? sizeof(IMAGE_OPTION_FONT)
                    : k == kOptPage ? sizeof(IMAGE_OPTION_PAGE)
                                    : sizeof(IMAGE_OPTION_SLOT);
    *kind = k;
    for (uint64_t o = off; o;) {
      if (Claim(o, size, k) != 1) return Fail();
      if (!Ansi(In<uint64_t>(o + DFC_OFF(IMAGE_OPTION, command)))) return false;
      P(o + DFC_OFF(IMAGE_OPTION, command));
      if (k == kOptPage) {
        P(o + DFC_OFF(IMAGE_OPTION_PAGE, areas));
        for (uint64_t a = In<uint64_t>(o + DFC_OFF(IMAGE_OPTION_PAGE, areas)); a;) {
          if (!Plain(a) || Claim(a, sizeof(PAGE_AREA), kArea) != 1) return Fail();
          const uint64_t at = a;
          a = In<uint64_t>(a);
          if (!Plain(a)) return false;
          P(at);
        }
      } else if (k == kOptSlot) {
        int32_t count = In<int32_t>(o + DFC_OFF(IMAGE_OPTION_SLOT, count));
        uint64_t papers = In<uint64_t>(o + DFC_OFF(IMAGE_OPTION_SLOT, papers));
        if (count < 0 || (count > 0) != (papers != 0)) return Fail();
        if (count > 0 && (!Plain(papers) || Claim(papers, 2 * uint64_t(count), kPapers) != 1)) return Fail();
        P(o + DFC_OFF(IMAGE_OPTION_SLOT, papers));
      } else if (k == kOptFont) {
        int32_t count = In<int32_t>(o + DFC_OFF(IMAGE_OPTION_FONT, count));
        uint64_t tt = In<uint64_t>(o + DFC_OFF(IMAGE_OPTION_FONT, trueTypeNames)),
                 dev = In<uint64_t>(o + DFC_OFF(IMAGE_OPTION_FONT, deviceNames));
        if (count < 0 || (count > 0) != (tt != 0) || (count > 0) != (dev != 0)) return Fail();
        for (uint64_t arrField : {o + DFC_OFF(IMAGE_OPTION_FONT, trueTypeNames), o + DFC_OFF(IMAGE_OPTION_FONT, deviceNames)}) {
          if (count == 0) break;
          const uint64_t arr = In<uint64_t>(arrField);
          if (!Plain(arr) || Claim(arr, 8 * uint64_t(count), kNameArray) != 1) return Fail();
          P(arrField);
          for (int32_t i = 0; i < count; ++i) {
            uint64_t name = In<uint64_t>(arr + 8 * uint64_t(i));
            if (name == 0) break;
            if (!Ansi(name)) return false;
            P(arr + 8 * uint64_t(i));
          }
        }
      }
      const uint64_t at = o;
      o = In<uint64_t>(o);
      if (!Plain(o)) return false;
      P(at);
    }
    return true;
  }

  bool Features(uint64_t featureList) {
    std::vector<CheckTables::Pending>& variants = tables.variants;
    for (uint64_t n = featureList; n;) {
      if (!Plain(n) || Claim(n, sizeof(IMAGE_NODE), kNode) != 1) return Fail();
      uint64_t commands = In<uint64_t>(n + DFC_OFF(IMAGE_NODE, commands)), rule = In<uint64_t>(n + DFC_OFF(IMAGE_NODE, rule));
      uint64_t options = In<uint64_t>(n + DFC_OFF(IMAGE_NODE, options));
      uint16_t variant = In<uint16_t>(n + DFC_OFF(IMAGE_NODE, variant)), type = In<uint16_t>(n + DFC_OFF(IMAGE_NODE, type));
      if (commands) {
        if (!Plain(commands) || Claim(commands, sizeof(OPTION_COMMAND_PAIR), kPair) != 1) return Fail();
        if (!Ansi(In<uint64_t>(commands + DFC_OFF(OPTION_COMMAND_PAIR, first))) ||
            !Ansi(In<uint64_t>(commands + DFC_OFF(OPTION_COMMAND_PAIR, second))))
          return false;
        P(commands + DFC_OFF(OPTION_COMMAND_PAIR, first));
        P(commands + DFC_OFF(OPTION_COMMAND_PAIR, second));
      }
      if (rule && StartAt(rule) != kRow) return Fail();
      if (variant == 0) {
        Kind k;
        if (!Options(type, options, &k)) return Fail();
        if (options) mark[options] |= kPlainOptions;
      } else if (options) {
        variants.push_back({type, options});
      }
      for (size_t f = DFC_OFF(IMAGE_NODE, next); f <= DFC_OFF(IMAGE_NODE, options); f += 8) P(n + f);
      n = In<uint64_t>(n);
    }
    // A variant or identity node shares the option data of a plain node of the same kind.
    for (const CheckTables::Pending& v : variants) {
      if (v.options >= len || !(mark[v.options] & kPlainOptions)) return Fail();
      uint8_t plain = mark[v.options] & kKindMask;
      uint16_t base = BaseType(v.type);
      Kind want = base == kTypeBoolean ? kBool
                  : base == kTypeNumeric ? kNumeric
                  : base == kTypeString ? kStringValue
                  : base == kTypePickPage ? kOptPage
                  : base == kTypePickSlot ? kOptSlot
                  : base == kTypeFontTbl ? kOptFont
                  : (base == kTypePickOne || base == kTypePickMany) ? kOpt24
                                                                      : kNone;
      if (want != plain) return Fail();
    }
    // Every slot that is set names a node. Most slots are 0: four at a time are passed over while all are.
    for (uint32_t i = 0; i < kSlotCount; i += 4) {
      uint64_t four[4] = {};
      std::memcpy(four, img + SlotOffset(int(i)), (kSlotCount - i < 4 ? kSlotCount - i : 4) * sizeof(uint64_t));
      if ((four[0] | four[1] | four[2] | four[3]) == 0) continue;
      for (uint32_t k = 0; k < 4 && i + k < kSlotCount; ++k) {
        if (four[k] && StartAt(four[k]) != kNode) return Fail();
        P(SlotOffset(int(i + k)));
      }
    }
    return true;
  }

  bool Block(uint64_t off, int depth) {
    if (off == 0) return true;
    if (depth > 2 * kMaxCommandDepth + 2 || !Plain(off) || Claim(off, sizeof(COMMAND_BLOCK), kBlock) != 1) return Fail();
    if (!Judge(In<uint64_t>(off + DFC_OFF(COMMAND_BLOCK, condition))) ||
        !Entries(In<uint64_t>(off + DFC_OFF(COMMAND_BLOCK, thenList)), depth) ||
        !Entries(In<uint64_t>(off + DFC_OFF(COMMAND_BLOCK, elseList)), depth))
      return false;
    T(off + DFC_OFF(COMMAND_BLOCK, condition));
    P(off + DFC_OFF(COMMAND_BLOCK, thenList));
    P(off + DFC_OFF(COMMAND_BLOCK, elseList));
    return true;
  }
  bool Entries(uint64_t e, int depth) {
    while (e) {
      // Every entry opens with its next reference and its kind (which is the whole of a kind-4 entry).
      if (!Plain(e) || e + sizeof(COMMAND_ENTRY_FONT) > len) return Fail();
      uint64_t kind = U64(e + DFC_OFF(COMMAND_ENTRY_FONT, kind));
      static const uint64_t kSize[5] = {0, sizeof(COMMAND_ENTRY_GROUP), sizeof(COMMAND_ENTRY_STRING),
                                        sizeof(COMMAND_ENTRY_BLOCK), sizeof(COMMAND_ENTRY_FONT)};
      static const Kind kKinds[5] = {kNone, kEntry1, kEntry2, kEntry3, kEntry4};
      if (kind < 1 || kind > 4 || Claim(e, kSize[kind], kKinds[kind]) != 1) return Fail();
      if (kind == 2) {
        uint64_t length = In<uint64_t>(e + DFC_OFF(COMMAND_ENTRY_STRING, length)), text = In<uint64_t>(e + DFC_OFF(COMMAND_ENTRY_STRING, text));
        if (text == 0 ? length != 0 : (length == 0 || !Plain(text) || length > len - text)) return Fail();
        if (text && Claim(text, length, kAnsi) == 0) return Fail();  // texts may be shared
        P(e + DFC_OFF(COMMAND_ENTRY_STRING, text));
      } else if (kind == 3) {
        if (!Block(In<uint64_t>(e + DFC_OFF(COMMAND_ENTRY_BLOCK, block)), depth + 1)) return false;
        P(e + DFC_OFF(COMMAND_ENTRY_BLOCK, block));
      }
      P(e);
      e = In<uint64_t>(e);
    }
    return true;
  }
  // The font array the header field at `arrField` names, of `count` entries.
  bool Fonts(uint64_t arrField, int32_t count) {
    const uint64_t arr = In<uint64_t>(arrField);
    if (count < 0 || (count > 0 && uint64_t(count) > len / 8)) return Fail();
    if (count == 0) return arr == 0 || Plain(arr);  // an array without entries is not looked at
    if (!Plain(arr) || arr == 0 || Claim(arr, 8 * uint64_t(count), kFontArray) != 1) return Fail();
    P(arrField);
    for (int32_t i = 0; i < count; ++i) {
      uint64_t f = In<uint64_t>(arr + 8 * uint64_t(i));
      if (f == 0) break;
      if (!Plain(f) || Claim(f, sizeof(FONT_ENTRY), kFontEntry) != 1 || !Ansi(In<uint64_t>(f + DFC_OFF(FONT_ENTRY, name))))
        return Fail();
      P(arr + 8 * uint64_t(i));
      P(f + DFC_OFF(FONT_ENTRY, name));
    }
    return true;
  }

  IMAGE_READER bytes{img, len};  // every field read of the walk; a read outside the image fails the check
};

// The walk of every structure from the header, read in place (its node slots are looked at, never
// copied). With `relocating`, the reference fields it found sound are listed in the thread's tables.
BOOL CheckWhole(const BYTE* image, size_t length, bool relocating) {
  auto at = [image](size_t off) { return Get<uint64_t>(image, off); };
  auto count = [image](size_t off) { return Get<int32_t>(image, off); };
  Checker c(image, length, relocating);
  if (!c.Rules(at(DFC_OFF(COMPILED_IMAGE_HEADER, RuleList)))) return 0;
  if (!c.Features(at(DFC_OFF(COMPILED_IMAGE_HEADER, FeatureList)))) return 0;
  if (!c.Wide(at(DFC_OFF(COMPILED_IMAGE_HEADER, UIResDLLName))) ||
      !c.Wide(at(DFC_OFF(COMPILED_IMAGE_HEADER, ExcDepDLLName))))
    return 0;
  for (uint32_t g : kGroupOffset) {
    if (!c.Block(at(g), 0)) return 0;
    c.P(g);
  }
  if (!c.Fonts(DFC_OFF(COMPILED_IMAGE_HEADER, DeviceFonts), count(DFC_OFF(COMPILED_IMAGE_HEADER, DeviceFontCount))) ||
      !c.Fonts(DFC_OFF(COMPILED_IMAGE_HEADER, FontCartridge), count(DFC_OFF(COMPILED_IMAGE_HEADER, CartridgeCount))))
    return 0;
  for (size_t field : {DFC_OFF(COMPILED_IMAGE_HEADER, RuleList), DFC_OFF(COMPILED_IMAGE_HEADER, FeatureList),
                       DFC_OFF(COMPILED_IMAGE_HEADER, UIResDLLName), DFC_OFF(COMPILED_IMAGE_HEADER, ExcDepDLLName)})
    c.P(field);
  return c.ok && c.bytes.inBounds ? 1 : 0;
}

BOOL CheckImage(const BYTE* image, size_t length, bool relocating) {
  if (!image || length < kHeaderSize || length > kMaxImageSize) return 0;
  if (DFC_GET(image, COMPILED_IMAGE_HEADER, TotalLength) != length) return 0;
  try {
    return CheckWhole(image, length, relocating);
  } catch (const std::bad_alloc&) {
    return 0;  // no room for the work tables: not taken
  }
}

}  // namespace

BOOL ImgCheckImage(const BYTE* image, size_t length) { return CheckImage(image, length, false); }

BOOL DfcCheckAndRelocate(BYTE* image, size_t length) {
  if (!CheckImage(image, length, true)) return 0;  // a refused image is left as it was
  // Every field listed was checked once: a plain one holds an offset inside the image, a tagged one the
  // offset * 16 + 1 (below 2^32).
  const uint64_t base = uint64_t(reinterpret_cast<uintptr_t>(image));
  for (uint32_t f : t_tables.fields) {
    const size_t field = f >> 1;
    const uint64_t v = Get<uint64_t>(image, field);
    Put<uint64_t>(image, field, base + ((f & 1) ? v >> 4 : v));
  }
  return 1;
}

BOOL DfcRelocateOwnImage(BYTE* image) {
  return image ? DfcCheckAndRelocate(image, Get<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength))) : 0;
}

}  // namespace dfc
