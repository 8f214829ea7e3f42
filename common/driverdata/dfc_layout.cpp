// Lays the compile record out as the compiled image: sizing of the rule, feature and string areas, the
// three writers in their fixed order, and the header. The order of every write is part of the format:
// the same data file always gives the same bytes.
#include <cstring>
#include <vector>

#include "driverdata/dfc_internal.h"
#include "kvplat/heap.h"

namespace dfc {

namespace {

// A null string takes no room, matching Writer::Ansi, which writes nothing for null and returns 0.
// The two have to agree for every string, since the image is allocated from these sums.
uint64_t Ansi(const char* s) { return s ? AnsiSize(std::strlen(s)) : 0; }
uint64_t Wide(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return WideSize(n);
}

// Checks just the member that belongs to the node's base type, so a boolean node with a stray
// option list still counts as having no data. DfcSizeFeatures and DfcWriteFeatures both test this
// before they dereference n->boolean, n->numeric or n->string.
bool HasOptionData(const CR_NODE* n) {
  switch (BaseType(n->type)) {
    case kTypeBoolean:
      return n->boolean != nullptr;
    case kTypeNumeric:
      return n->numeric != nullptr;
    case kTypeString:
      return n->string != nullptr;
    default:
      return n->options != nullptr;
  }
}
// Used for variant nodes, whose own data is not written: any data at all, of whatever type, makes
// the node point at a list already written for a plain node.
bool HasAnyOptionData(const CR_NODE* n) { return n->options || n->boolean || n->numeric || n->string; }

// Declared ahead because blocks and entry lists nest in each other: an entry of kind 3 holds a
// block, and a block holds two entry lists.
uint64_t SizeBlock(const CR_BLOCK* b);
// The sizes are those of the COMMAND_ENTRY records that StringWriter::List writes for the same
// kinds; change both together. As there, an unlisted kind counts as the 16-byte font entry.
uint64_t SizeEntries(const CR_ENTRY* e) {
  uint64_t s = 0;
  for (; e; e = e->next) {
    switch (e->kind) {
      case 1:
        s += 24;
        break;
      case 2:
        s += 32;
        break;
      case 3:
        s += 24 + SizeBlock(e->block);
        break;
      default:
        s += 16;
        break;
    }
  }
  return s;
}
// The 24 bytes are the three 64-bit fields of COMMAND_BLOCK. A block whose then list has one group
// entry and one string entry, with no else list, takes 24 + 24 + 32 = 80 bytes.
uint64_t SizeBlock(const CR_BLOCK* b) { return b ? 24 + SizeEntries(b->thenList) + SizeEntries(b->elseList) : 0; }

// The offset table has a slot for each counted font even when a null ends the list early, as
// StringWriter::Fonts pads it. With a count of 3 and a null second font, that is 24 bytes of table
// plus one 16-byte entry and its name.
uint64_t SizeFonts(CR_FONT* const* list, int32_t count) {
  uint64_t s = 8 * uint64_t(count > 0 ? count : 0);
  for (int32_t i = 0; i < count && list[i]; ++i) s += 16 + Ansi(list[i]->name);
  return s;
}

// Bounds-checked writer over the image block.
struct Writer {
  // Start of the whole image, not of the area being written, so offsets are relative to the image
  // and can be stored in records as they are.
  BYTE* img;
  uint32_t limit;
  uint32_t cur;
  // Points at the record's flag, shared by the writers of all three areas. Nothing here clears it,
  // so one failed write marks the whole image as bad even if later, smaller writes still fit.
  bool* overflow;
  bool Fits(uint64_t n) {
    // Added in 64 bits, so a huge n cannot wrap around and appear to fit.
    if (uint64_t(cur) + n > limit) {
      *overflow = true;
      return false;
    }
    return true;
  }
  template <class T>
  uint32_t Record(const T& rec) {
    // A failed write returns 0, the same value as an absent reference, and leaves cur where it
    // was; failure shows only in the overflow flag. No real record has offset 0, because the areas
    // start behind the header.
    if (!Fits(sizeof(T))) return 0;
    uint32_t off = cur;
    std::memcpy(img + cur, &rec, sizeof(T));
    cur += sizeof(T);
    return off;
  }
  uint64_t Ansi(const char* s) {
    if (!s) return 0;
    size_t n = std::strlen(s);
    if (!Fits(AnsiSize(n))) return 0;
    uint32_t off = cur;
    // Copies the characters without a terminator. The rest of AnsiSize(n) is skipped, so the zero
    // there comes from the image block having been allocated zeroed.
    std::memcpy(img + cur, s, n);
    cur += AnsiSize(n);
    return off;
  }
  uint64_t Wide(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    if (!Fits(WideSize(n))) return 0;
    uint32_t off = cur;
    std::memcpy(img + cur, s, n * sizeof(WCHAR));
    cur += WideSize(n);
    return off;
  }
  // Copies n bytes but advances by reserved, leaving the difference as it was. Just reserved is
  // checked against the limit, so n must not exceed it.
  uint64_t Bytes(const void* p, size_t n, size_t reserved) {
    if (!Fits(reserved)) return 0;
    uint32_t off = cur;
    if (n) std::memcpy(img + cur, p, n);
    cur += uint32_t(reserved);
    return off;
  }
};

// The record's lists are singly linked; collecting the pointers lets the writers walk them from
// the end.
template <class T>
std::vector<T*> ToVector(T* head) {
  std::vector<T*> v;
  for (; head; head = head->next) v.push_back(head);
  return v;
}
// The same into a vector kept across lists, so a list per option or node costs no allocation.
template <class T>
const std::vector<T*>& ToVector(T* head, std::vector<T*>& v) {
  // The result is the passed vector itself, so the next call with the same vector replaces the
  // list an earlier caller may still be walking.
  v.clear();
  for (; head; head = head->next) v.push_back(head);
  return v;
}

}  // namespace

// ---- sizing -------------------------------------------------------------------------------------------
uint64_t DfcSizeRuleLists(const COMPILE_RECORD* rec) {
  // Counts what DfcWriteRuleLists writes; the entry sizes repeat the table there and must stay
  // equal to it.
  uint64_t s = 0;
  for (const JUDGE_DEF* j = rec->judges.head; j; j = j->next) s += uint64_t(j->byteLength);
  static const uint64_t kEntry[kRuleKinds] = {0, 40, 24, 24, 32, 32};
  for (int k = kItem; k <= kAlert; ++k)
    for (const RULE_STATEMENT* st = rec->statements[k].head; st; st = st->next)
      for (const RULE_ENTRY* e = st->first; e; e = e->next) s += kEntry[k];
  // Rows are counted even when there are no Judge bytes or statement entries, a case in which the
  // writer leaves them out. The sum is then larger than the area, which is harmless to the offsets
  // because each area starts where the previous one really ended.
  for (const CR_RULE_ROW* r = rec->exclusive.head; r; r = r->next) s += 72;
  return s;
}

uint64_t DfcSizeFeatures(const COMPILE_RECORD* rec) {
  uint64_t s = 0;
  for (const CR_NODE* n = rec->features.head; n; n = n->next) {
    // One IMAGE_NODE: four 64-bit offsets, five 16-bit fields and padding, 32 + 10 + 6 = 48.
    s += 48;
    if (n->commands) s += 16 + Ansi(n->commands->first) + Ansi(n->commands->second);
    // Variant nodes get no option data of their own; they refer to the list of a plain node, so
    // counting it here would count it twice.
    if (n->variant != 0 || !HasOptionData(n)) continue;
    switch (BaseType(n->type)) {
      case kTypeBoolean:
        s += 24 + Ansi(n->boolean->trueCommand) + Ansi(n->boolean->falseCommand);
        break;
      case kTypeNumeric:
        s += 24;
        break;
      case kTypeString:
        s += 8;
        break;
      case kTypePickPage:
        for (const CR_OPTION* o = n->options; o; o = o->next) {
          s += 40 + Ansi(o->command);
          for (const CR_AREA* a = o->areas; a; a = a->next) s += 40;
        }
        break;
      case kTypePickSlot:
        // The papers are 16-bit values stored apart from the option record: a count of 3 adds 6
        // bytes to the 40 and the command.
        for (const CR_OPTION* o = n->options; o; o = o->next) s += 40 + Ansi(o->command) + 2 * uint64_t(o->count);
        break;
      case kTypeFontTbl:
        for (const CR_OPTION* o = n->options; o; o = o->next) {
          // Two tables of 64-bit offsets, one for each set of names, give 16 bytes per font: a
          // count of 2 makes 48 + 32 = 80 bytes before the command and the names.
          s += 48 + Ansi(o->command) + 16 * uint64_t(o->count);
          for (int32_t i = 0; i < o->count && o->trueTypeNames[i]; ++i)
            s += Ansi(o->trueTypeNames[i]) + Ansi(o->deviceNames[i]);
        }
        break;
      default:
        // Also counts option types for which WriteOptions has no writer; for those the room is
        // reserved but not used.
        for (const CR_OPTION* o = n->options; o; o = o->next) s += 24 + Ansi(o->command);
        break;
    }
  }
  return s;
}

uint64_t DfcSizeStrings(const COMPILE_RECORD* rec) {
  uint64_t s = 0;
  // length includes the terminator, while AnsiSize takes the length without it, hence the
  // subtraction. DfcWriteStrings reserves the same amount.
  for (const COMMAND_STRING* c = rec->commandStrings.head; c; c = c->next) s += AnsiSize(size_t(c->length - 1));
  s += Wide(rec->uiResDllName) + Wide(rec->excDepDllName);
  for (const CR_BLOCK* b : rec->groups) s += SizeBlock(b);
  s += SizeFonts(rec->deviceFonts, rec->deviceFontCount);
  s += SizeFonts(rec->cartridgeFonts, rec->cartridgeCount);
  return s;
}

// ---- rule area ------------------------------------------------------------------------------------------
namespace {
// Turns rule numbers into image offsets. The index holds pointers and reads written at lookup
// time, so statements may be indexed before they are written, but a lookup gives the right offset
// only once its target has been. Numbers are cut to 16 bits on insertion and lookup alike, and an
// unknown number gives 0.
struct RuleIndex {
  FirstByKey<const JUDGE_DEF> judges;
  FirstByKey<const RULE_STATEMENT> stmts[kRuleKinds];
  uint64_t Judge(int32_t n) const {
    const JUDGE_DEF* j = judges.Find(uint16_t(n));
    return j ? j->written : 0;
  }
  uint64_t Stmt(int kind, int32_t n) const {
    const RULE_STATEMENT* st = stmts[kind].Find(uint16_t(n));
    return st ? st->written : 0;
  }
};
}  // namespace

uint32_t DfcWriteRuleLists(BYTE* image, uint32_t offset, COMPILE_RECORD* rec) {
  Writer w{image, rec->header.TotalLength, offset, &rec->overflow};
  RuleIndex ix;
  // Judges come first because the entries and rows below store their offsets, as do the command
  // blocks written later by DfcWriteStrings.
  for (JUDGE_DEF* j = rec->judges.head; j; j = j->next) {
    j->written = Tag(w.cur);
    w.Bytes(j->cells, size_t(j->byteLength), size_t(j->byteLength));
    ix.judges.Insert(uint16_t(j->number), j);
  }
  for (int k = kItem; k <= kAlert; ++k)
    for (RULE_STATEMENT* st = rec->statements[k].head; st; st = st->next) ix.stmts[k].Insert(uint16_t(st->number), st);

  static const uint32_t kEntry[kRuleKinds] = {0, 40, 24, 24, 32, 32};
  // The kinds must be written in this order: a transact entry refers to an action, an alert action
  // to a transact and an alert to an alert action, and each lookup needs the target's offset
  // already set.
  for (int k = kItem; k <= kAlert; ++k) {
    for (RULE_STATEMENT* st = rec->statements[k].head; st; st = st->next) {
      // A statement without entries gets 0, so a reference to it looks the same as one to a
      // missing statement.
      st->written = st->first ? Tag(w.cur) : 0;
      for (RULE_ENTRY* e = st->first; e; e = e->next) {
        // The entries of a statement lie back to back, so the next one's offset is known before it
        // is written. With 24-byte entries, one at 1000 links to Tag(1024); this breaks if the
        // table and the record size differ.
        uint64_t next = e->next ? Tag(uint64_t(w.cur) + kEntry[k]) : 0;
        switch (k) {
          case kItem:
            w.Record(ITEM_ENTRY{next, ix.Judge(e->ref[0]), ix.Judge(e->ref[1]), ix.Judge(e->ref[2]), e->u16[0], {}});
            break;
          case kAction:
            w.Record(ACTION_ENTRY{next, e->u16[0], e->u16[1], 0, e->value, 0});
            break;
          case kTransact:
            w.Record(TRANSACT_ENTRY{next, ix.Judge(e->ref[0]), ix.Stmt(kAction, e->ref[1])});
            break;
          case kAlertAction:
            w.Record(ALERT_ACTION_ENTRY{next, e->u16[0], {}, ix.Stmt(kTransact, e->ref[0]), e->u16[1], e->u16[2], 0});
            break;
          default:
            w.Record(ALERT_ENTRY{next, ix.Judge(e->ref[0]), e->u16[0], e->u16[1], e->u16[2], e->u16[3],
                                 ix.Stmt(kAlertAction, e->ref[1])});
            break;
        }
      }
    }
  }
  rec->header.RuleList = 0;
  // Rows are written only if something precedes them in the area. Otherwise RuleList stays 0,
  // which DfcWriteFeatures checks before it uses any row's offset.
  if (w.cur != offset && rec->exclusive.head) {
    rec->header.RuleList = w.cur;
    for (CR_RULE_ROW* r = rec->exclusive.head; r; r = r->next) {
      // Rows are linked by plain offsets, unlike Judges and statements, whose offsets go through
      // Tag.
      r->written = w.cur;
      uint64_t next = r->next ? uint64_t(w.cur) + 72 : 0;
      w.Record(RULE_ROW{next, ix.Judge(r->judgeA), ix.Judge(r->judgeB), ix.Stmt(kItem, r->items),
                        ix.Stmt(kAlert, r->alerts), ix.Stmt(kTransact, r->transactA), ix.Stmt(kTransact, r->transactB),
                        ix.Judge(r->judgeC), r->key, {}});
    }
  }
  return w.cur;
}

// ---- feature area ---------------------------------------------------------------------------------------
namespace {

// Lists written back to front are first collected here, reused by every node.
struct ListScratch {
  // Kept apart from areas because the areas of an option are collected while the option list is
  // still being walked.
  std::vector<CR_OPTION*> options;
  std::vector<CR_AREA*> areas;
};

// Writes a node's option data and returns the offset to store in the node. Strings and tables go
// before the record that refers to them, and lists go from last to first: for options A, B, C, C
// is written with next 0, B with C's offset, A with B's, and A's offset is returned. HasOptionData
// must have been true for the node.
uint64_t WriteOptions(Writer& w, const CR_NODE* n, ListScratch& scratch) {
  uint16_t base = BaseType(n->type);
  if (base == kTypeBoolean) {
    uint64_t t = w.Ansi(n->boolean->trueCommand);
    uint64_t f = w.Ansi(n->boolean->falseCommand);
    return w.Record(BOOLEAN_VALUE{n->boolean->defaultValue, t, f});
  }
  if (base == kTypeNumeric) {
    const CR_NUMERIC& v = *n->numeric;
    return w.Record(NUMERIC_VALUE{v.lead, v.number1, v.number5, v.number6, v.number7, v.number8, v.defaultValue,
                                  v.minimum, v.maximum});
  }
  if (base == kTypeString) {
    const CR_STRING& v = *n->string;
    return w.Record(STRING_VALUE{v.defaultValue, v.maxLength, v.kind, v.flags});
  }
  if (base != kTypePickOne && base != kTypePickMany && base != kTypePickPage && base != kTypePickSlot &&
      base != kTypeFontTbl)
    return 0;  // no writer for this type: the node keeps no option data
  const std::vector<CR_OPTION*>& opts = ToVector(n->options, scratch.options);
  uint64_t next = 0;
  for (size_t i = opts.size(); i-- > 0;) {
    const CR_OPTION* o = opts[i];
    uint64_t off = 0;
    if (base == kTypePickPage) {
      const std::vector<CR_AREA*>& areas = ToVector(o->areas, scratch.areas);
      uint64_t an = 0;
      // Same backward linking as the options; an ends as the offset of the first area, or 0 if
      // there are none.
      for (size_t a = areas.size(); a-- > 0;) {
        const CR_AREA& r = *areas[a];
        an = w.Record(PAGE_AREA{an, r.resolution, r.orientation, r.conditionKey, r.conditionValue, r.numbers[0],
                                r.numbers[1], r.numbers[2], r.numbers[3], r.numbers[4], r.numbers[5]});
      }
      uint64_t cmd = w.Ansi(o->command);
      off = w.Record(IMAGE_OPTION_PAGE{next, o->value, cmd, o->width, o->length, an});
    } else if (base == kTypePickSlot) {
      uint64_t papers = o->count > 0 ? w.Bytes(o->papers, 2 * size_t(o->count), 2 * size_t(o->count)) : 0;
      uint64_t cmd = w.Ansi(o->command);
      off = w.Record(IMAGE_OPTION_SLOT{next, o->value, cmd, o->count, 0, papers});
    } else if (base == kTypeFontTbl) {
      std::vector<uint64_t> tt(size_t(o->count > 0 ? o->count : 0)), dev(tt.size());
      // Names alternate, TrueType then device, for each font; the two offset tables can follow
      // only when all the names have their offsets.
      for (size_t k = 0; k < tt.size(); ++k) {
        tt[k] = w.Ansi(o->trueTypeNames[k]);
        dev[k] = w.Ansi(o->deviceNames[k]);
      }
      uint64_t ta = tt.empty() ? 0 : w.Bytes(tt.data(), 8 * tt.size(), 8 * tt.size());
      uint64_t da = dev.empty() ? 0 : w.Bytes(dev.data(), 8 * dev.size(), 8 * dev.size());
      uint64_t cmd = w.Ansi(o->command);
      off = w.Record(IMAGE_OPTION_FONT{next, o->value, cmd, o->count, 0, ta, da});
    } else {
      uint64_t cmd = w.Ansi(o->command);
      off = w.Record(IMAGE_OPTION{next, o->value, cmd});
    }
    next = off;
  }
  return next;
}

}  // namespace

uint32_t DfcWriteFeatures(BYTE* image, uint32_t offset, COMPILE_RECORD* rec) {
  Writer w{image, rec->header.TotalLength, offset, &rec->overflow};
  std::vector<CR_NODE*> nodes = ToVector(rec->features.head);
  // Image order: variant nodes after the first plain node (reverse file order), variant nodes before it
  // (file order), then every plain node in file order.
  size_t firstPlain = nodes.size();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->variant == 0) {
      firstPlain = i;
      break;
    }
  std::vector<CR_NODE*> order;
  // Example: file order V1 P1 V2 V3 P2, with V variant and P plain, gives image order V3 V2 V1 P1
  // P2. With no plain node, firstPlain is the node count and the variants simply keep file order.
  for (size_t i = nodes.size(); i-- > 0;)
    if (nodes[i]->variant != 0 && i > firstPlain) order.push_back(nodes[i]);
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->variant != 0 && i < firstPlain) order.push_back(nodes[i]);
  FirstByKey<const CR_NODE> firstPlainOfKey;
  FirstByKey<const CR_NODE> plainOfId;  // a plain node of each setting id
  firstPlainOfKey.Reserve(nodes.size());
  plainOfId.Reserve(nodes.size());
  for (CR_NODE* n : nodes)
    if (n->variant == 0) {
      order.push_back(n);
      firstPlainOfKey.Insert(n->key, n);
      plainOfId.Insert(n->settingId, n);
    }
  FirstByKey<const CR_RULE_ROW> firstRowOfKey;
  for (const CR_RULE_ROW* r = rec->exclusive.head; r; r = r->next)
    if (rec->header.RuleList) firstRowOfKey.Insert(r->key, r);
  // The option list written for the first plain node of each key, which variant nodes share: the offsets
  // live in one block sized for every node, so the pointers the index keeps stay put.
  std::vector<uint64_t> optionOffsets;
  // remembered keeps pointers into this vector, so it must never reallocate. At most one offset is
  // added per node, and the reservation covers them all.
  optionOffsets.reserve(nodes.size());
  FirstByKey<const uint64_t> remembered;
  remembered.Reserve(nodes.size());
  FirstByKey<const CR_NODE> variantSlotTaken;  // the variant node that took each setting id's slot
  ListScratch scratch;

  uint64_t next = 0;
  // Nodes are written from the end of the image order, so each can store its successor's offset.
  // This also puts the plain nodes first in the bytes, which fills remembered before any variant
  // node looks into it.
  for (size_t i = order.size(); i-- > 0;) {
    CR_NODE* n = order[i];
    uint64_t options = 0;
    if (n->variant == 0) {
      if (HasOptionData(n)) options = WriteOptions(w, n, scratch);
      // Plain nodes with the same key each write their own list, but just the first in file order
      // is remembered. It is the last of them to be reached here, hence the comparison by node and
      // not by arrival.
      if (firstPlainOfKey.Find(n->key) == n) {
        optionOffsets.push_back(options);
        remembered.Insert(n->key, &optionOffsets.back());
      }
    } else if (HasAnyOptionData(n)) {
      // With the kTypeIdentity bit, the variant value is itself the key to look up; without it,
      // the node's own key is. For key 7 and variant 3, that means the list of plain node 3 or 7.
      // If there is no such node, the offset is 0.
      uint16_t source = (n->type & kTypeIdentity) ? n->variant : n->key;
      const uint64_t* known = remembered.Find(source);
      options = known ? *known : 0;
    }
    uint64_t commands = 0;
    if (n->commands) {
      uint64_t a = w.Ansi(n->commands->first);
      uint64_t b = w.Ansi(n->commands->second);
      commands = w.Record(OPTION_COMMAND_PAIR{a, b});
    }
    const CR_RULE_ROW* row = firstRowOfKey.Find(n->key);
    uint64_t rule = row ? row->written : 0;
    uint16_t defIndex = uint16_t(n->defaultIndex);
    uint64_t off = w.Record(IMAGE_NODE{next, commands, rule, options, n->key, n->variant, n->settingId, n->type,
                                       defIndex, {}});
    // A negative index means the setting has no slot in the header.
    int slot = SlotIndex(n->settingId);
    if (slot >= 0) {
      if (n->variant == 0) {
        // Later writes replace earlier ones, and plain nodes arrive in reverse file order, so the
        // slot ends up with the first plain node of that setting in the file.
        rec->header.NodeSlot[slot] = off;
      } else if (!plainOfId.Find(n->settingId) && !variantSlotTaken.Find(n->settingId)) {
        // A variant node takes the slot only when no plain node has the setting id, and here the
        // first one written keeps it: the last such node in image order.
        rec->header.NodeSlot[slot] = off;
        variantSlotTaken.Insert(n->settingId, n);
      }
    }
    next = off;
  }
  // The node written last is the head of the list; with no nodes this is 0.
  rec->header.FeatureList = next;
  return w.cur;
}

// ---- string area ----------------------------------------------------------------------------------------
namespace {
struct StringWriter {
  // A reference, so that blocks, entries and fonts advance the same position as the strings
  // DfcWriteStrings writes directly.
  Writer& w;
  FirstByKey<const COMMAND_STRING> strings;  // the first string of each number
  FirstByKey<const JUDGE_DEF> judges;        // the first Judge of each number

  // Both lists are written before the block, so a nested block always lies ahead of the ones that
  // contain it. The condition's offset comes from DfcWriteRuleLists, which must have run; an
  // unknown Judge number gives 0.
  uint64_t Block(const CR_BLOCK* b) {
    if (!b) return 0;
    uint64_t thenList = List(b->thenList);
    uint64_t elseList = List(b->elseList);
    uint64_t cond = 0;
    if (b->condition) {
      const JUDGE_DEF* j = judges.Find(uint16_t(b->condition));
      cond = j ? j->written : 0;
    }
    return w.Record(COMMAND_BLOCK{cond, thenList, elseList});
  }
  uint64_t List(CR_ENTRY* head) {
    // A fresh vector for each list, not a shared one: Block below can call List again while this
    // list is still being walked.
    std::vector<CR_ENTRY*> v = ToVector(head);
    uint64_t next = 0;
    for (size_t i = v.size(); i-- > 0;) {
      const CR_ENTRY* e = v[i];
      switch (e->kind) {
        case 1:
          next = w.Record(COMMAND_ENTRY_GROUP{next, 1, e->itemKey, e->number, 0});
          break;
        case 2: {
          const COMMAND_STRING* cs = strings.Find(uint32_t(e->stringNumber));
          // An unknown string number still gets an entry, with length 0 and offset 0, so the list
          // keeps its shape.
          next = w.Record(COMMAND_ENTRY_STRING{next, 2, cs ? uint64_t(cs->length) : 0, cs ? cs->written : 0});
          break;
        }
        case 3: {
          uint64_t blk = Block(e->block);
          next = w.Record(COMMAND_ENTRY_BLOCK{next, 3, blk});
          break;
        }
        default:
          next = w.Record(COMMAND_ENTRY_FONT{next, 4});
          break;
      }
    }
    return next;
  }
  uint64_t Fonts(CR_FONT* const* list, int32_t count) {
    if (count <= 0) return 0;
    std::vector<uint64_t> offs;
    for (int32_t i = 0; i < count && list[i]; ++i) {
      uint64_t name = w.Ansi(list[i]->name);
      offs.push_back(w.Record(FONT_ENTRY{list[i]->id, 0, name}));
    }
    // Fills the slots after an early null with 0, so that the table has as many slots as the count
    // stored in the header.
    offs.resize(size_t(count), 0);
    return w.Bytes(offs.data(), 8 * offs.size(), 8 * offs.size());
  }
};
}  // namespace

uint32_t DfcWriteStrings(BYTE* image, uint32_t offset, COMPILE_RECORD* rec) {
  Writer w{image, rec->header.TotalLength, offset, &rec->overflow};
  StringWriter sw{w, {}, {}};
  // Strings go first, because the entries in the blocks below store their offsets. If a number
  // occurs twice, both strings are written and entries refer to the first.
  for (COMMAND_STRING* c = rec->commandStrings.head; c; c = c->next) {
    c->written = w.Bytes(c->text, size_t(c->length), AnsiSize(size_t(c->length - 1)));
    sw.strings.Insert(uint32_t(c->number), c);
  }
  for (const JUDGE_DEF* j = rec->judges.head; j; j = j->next) sw.judges.Insert(uint16_t(j->number), j);
  rec->header.UIResDLLName = w.Wide(rec->uiResDllName);
  rec->header.ExcDepDLLName = w.Wide(rec->excDepDllName);
  uint64_t* groupFields[kGroupCount] = {&rec->header.JobStart, &rec->header.JobEnd, &rec->header.DocReset,
                                        &rec->header.PageStart, &rec->header.PageEnd};
  // The order of groupFields is also the order of the blocks in the image, so rearranging it
  // changes the bytes.
  for (int g = 0; g < kGroupCount; ++g) *groupFields[g] = sw.Block(rec->groups[g]);
  rec->header.DeviceFonts = sw.Fonts(rec->deviceFonts, rec->deviceFontCount);
  rec->header.DeviceFontCount = rec->deviceFontCount;
  rec->header.FontCartridge = sw.Fonts(rec->cartridgeFonts, rec->cartridgeCount);
  rec->header.CartridgeCount = rec->cartridgeCount;
  return w.cur;
}

void DfcWriteHeader(BYTE* image, const COMPILE_RECORD* rec) {
  // Straight into the image, the file version over its field: the header is some sixteen kilobytes, and a
  // copy of it on the way would write it twice.
  std::memcpy(image, &rec->header, sizeof(rec->header));
  static_assert(sizeof(rec->fileVersion) == sizeof(rec->header.FileVersion));
  std::memcpy(image + DFC_OFF(COMPILED_IMAGE_HEADER, FileVersion), rec->fileVersion, sizeof(rec->fileVersion));
}

// Resets the whole header, so it has to run before the area writers, which fill in header fields
// and take TotalLength as their limit.
void DfcSetTotalLength(COMPILE_RECORD* rec, uint32_t length) {
  rec->header = COMPILED_IMAGE_HEADER{};
  rec->header.TotalLength = length;
}

BOOL ImgAssembleImage(BYTE* image, COMPILE_RECORD* rec) {
  // Each area starts where the last one ended and uses offsets stored by those before it. The
  // header goes last because all three writers fill fields in it.
  uint32_t off = DfcWriteRuleLists(image, kHeaderSize, rec);
  off = DfcWriteFeatures(image, off, rec);
  DfcWriteStrings(image, off, rec);
  DfcWriteHeader(image, rec);
  // Read before the record is freed. The record is gone on return whether the result is 1 or 0.
  bool overflow = rec->overflow;
  DfcFreeCompileRecord(rec);
  return overflow ? 0 : 1;
}

// Takes over rec: it is freed on success and on every failure. The caller frees the returned block
// with GlobalFree. On failure the result is null and *length is 0.
BYTE* DfcAssembleImage(COMPILE_RECORD* rec, uint32_t* length, const DATA_FILE_RECORD* source) {
  if (length) *length = 0;
  if (!rec) return nullptr;
  uint64_t total = kHeaderSize + DfcSizeRuleLists(rec) + DfcSizeFeatures(rec) + DfcSizeStrings(rec) +
                   (source ? kSourceMarkSize : 0);
  // Compared while still 64 bits wide; the casts to uint32_t below rely on this check.
  if (total > kMaxImageSize) {
    DfcFreeCompileRecord(rec);
    return nullptr;
  }
  // GPTR gives zeroed memory, which the writers need: string terminators and reserved bytes they
  // skip are never set otherwise.
  auto* image = static_cast<BYTE*>(GlobalAlloc(GPTR, size_t(total)));
  if (!image) {
    DfcFreeCompileRecord(rec);
    return nullptr;
  }
  DfcSetTotalLength(rec, uint32_t(total));
  // What the record was read under, kept before assembling frees it.
  IMAGE_SOURCE_MARK mark{};
  std::memcpy(mark.tag, kImageSourceTag, sizeof mark.tag);
  mark.codePage = rec->codePage;
  std::memcpy(mark.leadBytes, rec->leadBytes, sizeof mark.leadBytes);
  if (!ImgAssembleImage(image, rec)) {  // sizing and writing disagree: never hand out such an image
    GlobalFree(image);
    return nullptr;
  }
  if (source) {
    // The areas end where the mark begins: no reference of the image reaches into it.
    const uint32_t at = uint32_t(total) - kSourceMarkSize;
    mark.length = source->length;
    mark.digest = source->digest;
    std::memcpy(image + at, &mark, sizeof mark);
    // Written into the image itself, since the header has already been copied there and the record
    // is freed.
    Put<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, Reserved), at);
  }
  if (length) *length = uint32_t(total);
  return image;
}

// Reads TotalLength from the image and trusts it, so the caller must pass a block at least that
// long. *mark may be overwritten even when the result is false, because the tag is compared after
// the copy.
bool DfcImageMark(const BYTE* image, IMAGE_SOURCE_MARK* mark) {
  if (!image || !mark) return false;
  const uint32_t total = Get<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength));
  const uint32_t at = Get<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, Reserved));
  // The size test comes first so that the subtraction cannot wrap. An image without a mark fails
  // here unless its Reserved field happens to hold exactly that offset; the tag comparison covers
  // that case.
  if (total < kHeaderSize + kSourceMarkSize || at != total - kSourceMarkSize) return false;
  std::memcpy(mark, image + at, sizeof *mark);
  return std::memcmp(mark->tag, kImageSourceTag, sizeof mark->tag) == 0;
}

// Reads into a local mark, so *source is left alone on failure. Just length and digest are passed
// on; the code page and lead bytes are available through DfcImageMark.
bool DfcImageSource(const BYTE* image, DATA_FILE_RECORD* source) {
  IMAGE_SOURCE_MARK mark{};
  if (!source || !DfcImageMark(image, &mark)) return false;
  *source = DATA_FILE_RECORD{};
  std::memcpy(source->tag, kDataFileRecordTag, sizeof source->tag);
  source->length = mark.length;
  source->digest = mark.digest;
  return true;
}

}  // namespace dfc
