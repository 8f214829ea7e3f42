// Statement compiler: features with their options and values, papers, slots, per-feature commands, the
// command groups, numbered command texts, font lists and library names.
//
// A node's option data is held in one record per kind (option list, Boolean, Numeric or String value);
// a statement that expects one kind inside a feature of another kind is ignored, so a record is never
// read or written as a record of another kind.
#include <cstring>
#include <string>

#include "driverdata/dfc_internal.h"

namespace dfc {

// ---- resolution helpers -------------------------------------------------------------------------------
bool COMPILE_RECORD::FindSymbol(const char* name, uint16_t* id, uint16_t* key) const {
  // The resolver is called only for a non-empty name. Either output may be null when the caller
  // needs just one of them, and on failure neither is written.
  uint16_t i = 0, k = 0;
  if (!name || !*name || !resolver->findSymbol(resolver->ctx, name, &i, &k)) return false;
  if (id) *id = i;
  if (key) *key = k;
  return true;
}
bool COMPILE_RECORD::FindEnum(const char* name, uint16_t* value) const {
  uint32_t v = 0;
  if (!name || !*name || !resolver->findEnum(resolver->ctx, name, &v)) return false;
  // The resolver hands back 32 bits but options, defaults and papers store 16, so only the low
  // half is kept.
  if (value) *value = uint16_t(v);
  return true;
}
bool COMPILE_RECORD::FindDialog(const char* name, uint16_t* id) const {
  // The dialog, control and message callbacks are optional: a resolver that leaves one null makes
  // every such lookup fail, which callers see as an unknown name. The symbol and enum callbacks
  // are called without that test and must be set.
  return name && *name && resolver->findDialog && resolver->findDialog(resolver->ctx, name, id);
}
bool COMPILE_RECORD::FindControl(const char* name, uint16_t* id) const {
  return name && *name && resolver->findControl && resolver->findControl(resolver->ctx, name, id);
}
bool COMPILE_RECORD::FindMessage(const char* name, uint16_t* key) const {
  return name && *name && resolver->findMessage && resolver->findMessage(resolver->ctx, name, key);
}
CR_NODE* COMPILE_RECORD::FirstNodeOfKey(uint16_t key) const {
  return firstNodeByKey.Find(key);
}
CR_NODE* COMPILE_RECORD::NodeOfKeyVariant(uint16_t key, uint16_t variant) const {
  // Key and variant share one 32-bit map key, with the key in the high half: key 0x12 with variant
  // 3 is looked up as 0x00120003. DfcStmtOpenUI must build the same value when it inserts.
  return firstNodeByKeyVariant.Find((uint32_t(key) << 16) | variant);
}

namespace {

// Bits 1 and 2 are PickOne and PickMany. PickPage (0x101), PickSlot (0x201) and FontTbl (0x401)
// carry bit 1 too, so they count as lists, while Boolean, Numeric and String do not. An Identity
// node becomes a list only once its target's type has been merged in.
bool IsListType(uint16_t type) { return (type & 3) != 0; }

// The open feature's first node (where its options go) and the node the OpenUI made (its own default,
// commands and CloseUI); none while no feature is open.
CR_NODE* FeatureNode(const COMPILE_RECORD& rec) { return rec.featureOpen ? rec.openFirstNode : nullptr; }
CR_NODE* OpenNode(const COMPILE_RECORD& rec) { return rec.featureOpen ? rec.openNode : nullptr; }

// Keeps the text before the first space or tab, so "True extra" gives "True". Text without a blank
// comes back whole.
std::string CutAtBlank(const TOKEN_BUFFER& t) {
  std::string s(t.bytes, t.length);
  size_t b = s.find_first_of(" \t");
  if (b != std::string::npos) s.resize(b);
  return s;
}

// ---- node type --------------------------------------------------------------------------------------
struct TypeName {
  // The same name and value pair also serves the string kind and flag tables in
  // DfcStmtStringValue.
  const char* name;
  uint16_t value;
};
// The values are combined with OR and tested by bit, so the low byte tells how a node behaves and
// the higher bits tell which special list it is.
const TypeName kTypeNames[] = {{"PickOne", 1},       {"PickMany", 2},      {"Boolean", 4},    {"Numeric", 8},
                               {"String", 0x10},     {"PickPage", 0x101},  {"PickSlot", 0x201},
                               {"FontTbl", 0x401},   {"Identity", 0x1000}, {"TypeUnknown", 0x2000}};

// The match is exact and case-sensitive. An unknown or empty word counts as PickOne (1), so a
// feature always gets a usable type.
uint16_t LookupType(const std::string& name) {
  for (const auto& t : kTypeNames)
    if (name == t.name) return t.value;
  return 1;
}

// The type word of an OpenUI value; *target receives an Identity node's target key.
uint16_t DfcParseNodeType(const COMPILE_RECORD& rec, const TOKEN_BUFFER& v, uint16_t* target, bool* hasTarget) {
  *hasTarget = false;
  std::string text(v.bytes, v.length);
  size_t i = 0;
  while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '|') ++i;
  // The first word ends at a blank or at '|', so the bar may follow it directly or after spaces.
  uint16_t type = LookupType(text.substr(0, i));
  if (i >= text.size()) return type;
  if (type == kTypeIdentity) {
    size_t j = i;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == '*') {
      size_t k = j + 1;
      while (k < text.size() && text[k] != ' ' && text[k] != '\t') ++k;
      uint16_t key = 0;
      // The target is written as "*Name" and the star is not part of the symbol. An unresolved
      // name still yields an Identity type, but hasTarget stays false and the caller then copies
      // nothing.
      if (rec.FindSymbol(text.substr(j + 1, k - j - 1).c_str(), nullptr, &key)) {
        *target = key;
        *hasTarget = true;
      }
      return kTypeIdentity;
    }
  }
  size_t bar = text.find('|', i);
  if (bar == std::string::npos) return type;
  size_t j = bar + 1;
  while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
  size_t k = j;
  while (k < text.size() && text[k] != ' ' && text[k] != '\t' && text[k] != '|') ++k;
  // A second word after the bar is merged into the first: "PickMany | TypeUnknown" gives 2 |
  // 0x2000 = 0x2002.
  return uint16_t(type | LookupType(text.substr(j, k - j)));
}

// Adds an option of the given value to a feature's first node unless the value is there already.
CR_OPTION* AddOption(COMPILE_RECORD& rec, CR_NODE* node, uint16_t value, bool* added) {
  *added = false;
  // One map serves the options of all nodes, so the node's serial goes above the 16-bit value:
  // serial 3 with value 9 gives 0x30009. FindOption must form the same key.
  uint64_t k = (uint64_t(node->serial) << 16) | value;
  // A repeated value returns the option already there with *added false. Callers use that flag to
  // keep the first command given for a value.
  if (CR_OPTION* known = rec.optionByValue.Find(k)) return known;
  auto* o = rec.arena.New<CR_OPTION>();
  if (!o) return nullptr;
  o->value = value;
  // Options are appended, never sorted, because DfcStmtCloseUI turns the default into a position
  // in this list.
  if (node->optionsTail)
    node->optionsTail->next = o;
  else
    node->options = o;
  node->optionsTail = o;
  rec.optionByValue.Insert(k, o);
  *added = true;
  return o;
}

CR_OPTION* FindOption(const COMPILE_RECORD& rec, const CR_NODE* node, uint16_t value) {
  return rec.optionByValue.Find((uint64_t(node->serial) << 16) | value);
}

// The paper, slot or font-table option named by a statement's second option word, in a feature of the
// given base type.
CR_OPTION* TargetOption(COMPILE_RECORD& rec, STATEMENT_TOKENS& t, uint16_t baseType) {
  CR_NODE* node = FeatureNode(rec);
  if (!node || BaseType(node->type) != baseType) return nullptr;
  // The first option word only has to be present; the second one names the option. It must already
  // have been added to the feature, since nothing is created here and an unknown one makes the
  // caller ignore the statement.
  if (!t.option.length || !t.option2.length || !t.value.length) return nullptr;
  uint16_t v;
  if (!rec.FindEnum(t.option2.bytes, &v)) return nullptr;
  return FindOption(rec, node, v);
}

// Accepts a null word, which is what the scanner returns when it finds none, so callers can
// compare without testing first.
bool IsWord(const char* w, const char* s) { return w && std::strcmp(w, s) == 0; }

// Counts the {..} entries of an IDList from the scan position without moving it.
int CountBracedEntries(TOKEN_BUFFER& t) {
  // The count sizes an arena array before the entries are read, so the position is put back at the
  // end. An entry counts only when both of its braces are found, and a '}' straight after an entry
  // closes the list.
  uint32_t save = t.pos;
  int n = 0;
  for (;;) {
    if (!DfcSkipPast(t, '{') || !DfcSkipPast(t, '}')) break;
    ++n;
    DfcSkipBlanksAndLineEnds(t);
    if (DfcPeek(t) == '}') break;
  }
  t.pos = save;
  return n;
}

// "IDList" followed by a delimiter and the opening brace.
bool EnterIdList(TOKEN_BUFFER& t) {
  int ended = 0;
  char* w = DfcNextWord(t, &ended);
  if (!IsWord(w, "IDList") || ended == 0) return false;
  // The scanner uses up the character that ended the word. In "IDList{" the brace is therefore
  // already behind the position, and looking for another would enter the first entry instead of
  // the list.
  if (ended != '{' && !DfcSkipPast(t, '{')) return false;
  return true;
}

}  // namespace

// ---- OpenUI / CloseUI -----------------------------------------------------------------------------------
int DfcStmtOpenUI(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  // Features do not nest: while one is open, a further OpenUI is refused with 0 and the open one
  // stays as it is.
  if (rec.featureOpen) return 0;
  if (t.option.length < 2 || t.option.bytes[0] != '*') return 0;
  const char* name = t.option.bytes + 1;
  uint16_t id, key;
  if (!rec.FindSymbol(name, &id, &key)) return 0;
  auto* node = rec.arena.New<CR_NODE>();
  if (!node) return 0;
  // A second option word asks for a variant of a feature that exists already. If no node has this
  // key yet, the statement is handled like a plain OpenUI.
  CR_NODE* src = t.option2.length ? rec.FirstNodeOfKey(key) : nullptr;
  if (src) {
    *node = *src;
    // The copy must not keep the source's link into the feature list or its option tail. Options
    // given inside the variant go to the first node, not to this one.
    node->next = nullptr;
    node->optionsTail = nullptr;
    node->variant = uint16_t(DfcParseInt(t.option2.bytes, nullptr));
  } else {
    node->key = key;
    node->settingId = id;
    uint16_t target = 0;
    bool hasTarget = false;
    node->type = DfcParseNodeType(rec, t.value, &target, &hasTarget);
    if (hasTarget) {
      // For an Identity node the variant field holds the target's key. The target's type bits are
      // added to its own, so an Identity of a PickOne becomes 0x1001 and passes the list tests.
      node->variant = target;
      if (CR_NODE* tn = rec.FirstNodeOfKey(target)) {
        node->type |= tn->type;
        node->defaultIndex = tn->defaultIndex;
        // The option list and value records are shared with the target, not cloned, so a change
        // made to such a record through one node shows in the other.
        node->options = tn->options;
        node->boolean = tn->boolean;
        node->numeric = tn->numeric;
        node->string = tn->string;
      }
    }
    // Only ids with a slot are recorded, and copies made for variants never are, so
    // ImgGetDefaultOf reads the plain node of a feature.
    int slot = SlotIndex(id);
    if (slot >= 0) rec.slots[slot] = node;
  }
  // Every node gets a new serial, copies included. With the source's serial a copy would share its
  // keys in the option map.
  node->serial = ++rec.nodeSerial;
  rec.features.Append(node);
  // Key and variant are final by now; both maps are filled before the lookups below, which set the
  // open nodes from them.
  rec.firstNodeByKey.Insert(node->key, node);
  rec.firstNodeByKeyVariant.Insert((uint32_t(node->key) << 16) | node->variant, node);
  rec.openFeature = name;
  rec.featureOpen = true;
  rec.currentKey = node->key;
  rec.currentVariant = node->variant;
  rec.openFirstNode = rec.FirstNodeOfKey(rec.currentKey);
  rec.openNode = rec.NodeOfKeyVariant(rec.currentKey, rec.currentVariant);
  return 1;
}

int DfcStmtCloseUI(COMPILE_RECORD& rec, STATEMENT_TOKENS&) {
  CR_NODE* node = OpenNode(rec);
  // Until here defaultIndex holds the option value stored by DfcStmtDefault; this turns it into a
  // position in the option list. With options 7, 12, 9 and a default of 12 it becomes 1. It has to
  // wait for CloseUI because the Default line may come before the options.
  if (node && (node->type & 1)) {
    int32_t pos = 0, found = -1;
    for (CR_OPTION* o = node->options; o; o = o->next, ++pos)
      if (o->value == uint16_t(node->defaultIndex)) {
        found = pos;
        break;
      }
    if (found >= 0)
      node->defaultIndex = found;
    else if (!(node->variant != 0 && node->defaultIndex >= 0 && node->defaultIndex < pos))
      node->defaultIndex = 0;
  }
  // The open state is cleared even when no feature was open, so a stray CloseUI does no harm to
  // the next OpenUI.
  rec.openFeature.clear();
  rec.featureOpen = false;
  rec.currentKey = rec.currentVariant = 0;
  rec.openFirstNode = rec.openNode = nullptr;
  return 1;
}

// ---- option and Default lines ------------------------------------------------------------------------
int DfcStmtOption(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_NODE* node = FeatureNode(rec);
  if (!node) return 1;
  TOKEN_BUFFER& v = t.value;
  if (t.option.length) {
    if (IsListType(node->type)) {
      uint16_t value;
      if (!rec.FindEnum(t.option.bytes, &value)) return 1;
      bool added;
      CR_OPTION* o = AddOption(rec, node, value, &added);
      // The command is taken only for a newly added option, so a second line for the same value
      // leaves the first command in place.
      if (o && added && v.length) o->command = DfcTakeString(v, rec.arena, nullptr, nullptr);
    } else if (BaseType(node->type) == kTypeBoolean) {
      if (!node->boolean && !(node->boolean = rec.arena.New<CR_BOOLEAN>())) return 1;
      if (v.length) {
        char* s = DfcTakeString(v, rec.arena, nullptr, nullptr);
        // Any option word other than exactly "True" sets the false command.
        if (IsWord(t.option.bytes, "True"))
          node->boolean->trueCommand = s;
        else
          node->boolean->falseCommand = s;
      }
    }
    return 1;
  }
  // Without an option word the value must be an IDList. Its entries are bare names or a name and
  // command in braces, and both forms may be mixed.
  if (!IsListType(node->type) || !EnterIdList(v)) return 1;
  for (;;) {
    DfcSkipBlanksAndLineEnds(v);
    int c = DfcPeek(v);
    if (c == 0 || c == '}') break;
    bool braced = c == '{';
    if (braced) ++v.pos;
    int ended = 0;
    char* w = DfcNextWord(v, &ended);
    uint16_t value;
    // An unknown name ends the reading of the list; options added before it stay.
    if (!w || !rec.FindEnum(w, &value)) break;
    bool added;
    CR_OPTION* o = AddOption(rec, node, value, &added);
    if (!o) break;
    if (braced && ended != 0) {
      // The string is read even for a duplicate option, because the scan has to move past it to
      // reach the closing brace; only a new option stores it.
      char* s = DfcTakeString(v, rec.arena, nullptr, nullptr);
      if (added) o->command = s;
      while (v.pos < v.length && Is(uint8_t(v.bytes[v.pos]), CC_BLANK)) ++v.pos;
      if (DfcPeek(v) != '}') break;
      ++v.pos;
    } else if (!braced && ended == 0) {
      break;
    }
  }
  return 1;
}

int DfcStmtDefault(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_NODE* node = OpenNode(rec);
  if (!node) return 1;
  std::string word = CutAtBlank(t.value);
  uint16_t value;
  if (node->type & 1) {
    // This is the option's value, not its position; DfcStmtCloseUI converts it. An unknown name
    // leaves the previous default alone.
    if (rec.FindEnum(word.c_str(), &value)) node->defaultIndex = value;
  } else if (BaseType(node->type) == kTypeBoolean) {
    if (!node->boolean && !(node->boolean = rec.arena.New<CR_BOOLEAN>())) return 1;
    node->boolean->defaultValue = word == "True" ? 1 : 0;
  } else if (BaseType(node->type) == kTypeString) {
    if (!rec.FindEnum(word.c_str(), &value)) return 1;
    if (!node->string && !(node->string = rec.arena.New<CR_STRING>())) return 1;
    // A String feature's default is the number of a named value, not text. Numeric features are
    // not handled here, since their default is the second number of DfcStmtNumericValue.
    node->string->defaultValue = int16_t(value);
  }
  return 1;
}

// ---- value statements -----------------------------------------------------------------------------------
int DfcStmtNumericValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_NODE* node = FeatureNode(rec);
  TOKEN_BUFFER& v = t.value;
  if (!node || !v.length || BaseType(node->type) != kTypeNumeric) return 1;
  if (!node->numeric && !(node->numeric = rec.arena.New<CR_NUMERIC>())) return 1;
  CR_NUMERIC* n = node->numeric;
  *n = CR_NUMERIC{};
  while (v.pos < v.length && Is(uint8_t(v.bytes[v.pos]), CC_BLANK)) ++v.pos;
  bool endedByQuote = false;
  if (DfcPeek(v) != '"') {
    int ended = 0;
    char* w = DfcNextWord(v, &ended);
    endedByQuote = ended == '"';
    uint32_t lead = 0;
    // Only leading decimal digits count, so a word that does not start with a digit gives 0.
    for (const char* p = w; p && *p >= '0' && *p <= '9'; ++p) lead = lead * 10 + uint32_t(*p - '0');
    n->lead = int16_t(lead);
  }
  if (!DfcSkipPast(v, '"') && !endedByQuote) return 1;
  // Numbers missing at the end stay 0. Between the quotes 1, 10, 0, 100 give number1 = 1, a
  // default of 10 and a range of 0 to 100, with the last four fields 0.
  int32_t vals[8] = {};
  for (int i = 0; i < 8; ++i) {
    int after = 0;
    vals[i] = DfcNextNumber(v, &after);
    if (after == 0 || after == '"') break;
  }
  n->number1 = int16_t(vals[0]);
  n->defaultValue = vals[1];
  n->minimum = vals[2];
  n->maximum = vals[3];
  n->number5 = int16_t(vals[4]);
  n->number6 = int16_t(vals[5]);
  n->number7 = int16_t(vals[6]);
  n->number8 = int16_t(vals[7]);
  return 1;
}

int DfcStmtStringValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_NODE* node = FeatureNode(rec);
  TOKEN_BUFFER& v = t.value;
  if (!node || !v.length || BaseType(node->type) != kTypeString) return 1;
  if (!node->string && !(node->string = rec.arena.New<CR_STRING>())) return 1;
  CR_STRING* s = node->string;
  // Old values are cleared first, so a repeated statement leaves nothing of the earlier one. If
  // the text ends after the length, kind and flags stay 0.
  s->maxLength = s->kind = s->flags = 0;
  int after = 0;
  s->maxLength = int16_t(DfcNextNumber(v, &after));
  if (after == 0) return 1;
  int ended = 0;
  char* kind = DfcNextWord(v, &ended);
  if (!kind) return 1;
  static const TypeName kKinds[] = {{"MultiByte", 1}, {"ASCII", 2}, {"Numeric", 4}, {"Capital", 8}, {"Small", 0x10}};
  // An unknown kind word counts as MultiByte. A length of 20 followed by "ASCII | Password" gives
  // maxLength 20, kind 2 and flags 0x100.
  s->kind = 1;
  for (const auto& k : kKinds)
    if (IsWord(kind, k.name)) s->kind = int16_t(k.value);
  if (ended != 0 && DfcSkipPast(v, '|')) {
    char* flag = DfcNextWord(v, nullptr);
    static const TypeName kFlags[] = {{"Password", 0x100}, {"ShowCapital", 0x200}, {"ShowSmall", 0x400}};
    for (const auto& f : kFlags)
      if (IsWord(flag, f.name)) s->flags = int16_t(f.value);
  }
  return 1;
}

// ---- papers and slots ---------------------------------------------------------------------------------
int DfcStmtPageValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_OPTION* o = TargetOption(rec, t, kTypePickPage);
  if (!o) return 1;
  TOKEN_BUFFER& v = t.value;
  // The area is built in a local and linked to the paper only after parsing, so a statement that
  // fails on the way adds nothing.
  CR_AREA a{};
  char* w = DfcNextWord(v, nullptr);
  if (!w) return 1;
  uint16_t sym;
  // The resolution may be a named value or a plain number; 0 from either form rejects the
  // statement.
  int32_t res = rec.FindEnum(w, &sym) ? sym : DfcParseInt(w, nullptr);
  if (res == 0) return 1;
  a.resolution = int16_t(res);
  w = DfcNextWord(v, nullptr);
  if (!w || !rec.FindEnum(w, &sym)) return 1;
  a.orientation = int16_t(sym);
  while (v.pos < v.length && Is(uint8_t(v.bytes[v.pos]), CC_BLANK)) ++v.pos;
  if (DfcPeek(v) != '"' && DfcPeek(v) != 0) {  // the condition is optional
    w = DfcNextWord(v, nullptr);
    uint16_t key;
    if (!w || !rec.FindSymbol(w, nullptr, &key)) return 1;
    a.conditionKey = key;
    w = DfcNextWord(v, nullptr);
    if (!w) return 1;
    // The condition value is a named value if the word resolves; otherwise "True" gives 1 and any
    // other word 0.
    a.conditionValue = rec.FindEnum(w, &sym) ? int16_t(sym) : int16_t(IsWord(w, "True") ? 1 : 0);
  }
  // The quoted numbers are optional: without them, or with fewer than six, the area is still added
  // and the rest are 0.
  if (DfcSkipPast(v, '"')) {
    for (int i = 0; i < 6; ++i) {
      int after = 0;
      a.numbers[i] = DfcNextNumber(v, &after);
      if (after == 0 || after == '"') break;
    }
  }
  auto* area = rec.arena.New<CR_AREA>();
  if (!area) return 1;
  *area = a;
  area->next = nullptr;
  // A paper can have several areas, one for each statement, kept in the order they were given.
  if (o->areasTail)
    o->areasTail->next = area;
  else
    o->areas = area;
  o->areasTail = area;
  return 1;
}

int DfcStmtPageMMValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_OPTION* o = TargetOption(rec, t, kTypePickPage);
  if (!o) return 1;
  TOKEN_BUFFER& v = t.value;
  if (!DfcSkipPast(v, '"')) return 1;
  int after = 0;
  o->width = DfcNextNumber(v, &after);
  // The length is read only if the quoted text goes on after the width; with a single number the
  // old length stays.
  if (after != 0 && after != '"') o->length = DfcNextNumber(v, nullptr);
  return 1;
}

int DfcStmtSlotPaper(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_OPTION* o = TargetOption(rec, t, kTypePickSlot);
  if (!o) return 1;
  TOKEN_BUFFER& v = t.value;
  if (!DfcSkipPast(v, '{')) return 1;
  int n = 0;
  // First pass: counts the words up to '}' with its own index, so v.pos still stands at the first
  // word for the second pass. "{ A B C }" gives 3.
  for (uint32_t i = v.pos;;) {
    while (i < v.length && Is(uint8_t(v.bytes[i]), CC_BLANK | CC_LINE_END)) ++i;
    if (i >= v.length || v.bytes[i] == '}') break;
    ++n;
    while (i < v.length && !Is(uint8_t(v.bytes[i]), CC_BLANK | CC_LINE_END) && v.bytes[i] != '}') ++i;
  }
  if (n == 0) return 1;
  auto* papers = static_cast<uint16_t*>(rec.arena.Alloc(sizeof(uint16_t) * size_t(n)));
  if (!papers) return 1;
  for (int i = 0; i < n; ++i) {
    char* w = DfcNextWord(v, nullptr);
    if (!w || !rec.FindEnum(w, &papers[i])) {
      // One unknown paper name drops the whole list, including one set by an earlier statement, so
      // a slot never holds a partly filled array.
      o->papers = nullptr;
      o->count = 0;
      return 1;
    }
  }
  o->papers = papers;
  // The count field also serves the font pairs of DfcStmtTTFS. The two cannot clash in one option
  // because each statement accepts only its own base type.
  o->count = n;
  return 1;
}

// ---- commands --------------------------------------------------------------------------------------------
int DfcStmtOptionCommand(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_NODE* node = OpenNode(rec);
  TOKEN_BUFFER& v = t.value;
  if (!node || !DfcSkipPast(v, '{')) return 1;
  // A new pair is made each time instead of changing the present one, because a variant starts out
  // pointing at the pair of the node it was copied from.
  auto* pair = rec.arena.New<CR_PAIR>();
  if (!pair) return 1;
  int after = 0;
  pair->first = DfcTakeString(v, rec.arena, nullptr, &after);
  if (after != 0) pair->second = DfcTakeString(v, rec.arena, nullptr, nullptr);
  node->commands = pair;
  return 1;
}

namespace {
// Declared ahead because the parsers call each other: a block reads entries, a Command entry reads
// a block.
CR_BLOCK* ParseCommandBlock(COMPILE_RECORD& rec, TOKEN_BUFFER& v, int32_t condition, int depth);

// Makes entries of kind 1 (group item), 2 (numbered string) and 4 (font); kind 3, a nested block,
// comes from ParseCommandEntry. Null means the entry is dropped and ReadEntries goes on with the
// next one.
CR_ENTRY* ParseTypeEntry(COMPILE_RECORD& rec, TOKEN_BUFFER& v) {
  char* w = DfcNextWord(v, nullptr);
  if (IsWord(w, "GroupType")) {
    char* s = DfcNextWord(v, nullptr);
    uint16_t key;
    // For an unknown symbol the rest of the line is skipped, so that its number is not taken for
    // the start of the next entry.
    if (!s || !rec.FindSymbol(s, nullptr, &key)) {
      while (v.pos < v.length && !Is(uint8_t(v.bytes[v.pos]), CC_LINE_END)) ++v.pos;
      return nullptr;
    }
    while (v.pos < v.length && Is(uint8_t(v.bytes[v.pos]), CC_BLANK)) ++v.pos;
    int32_t number = 0;
    int c = DfcPeek(v);
    // The number is optional and must stand on the same line. Without this test the scan would run
    // on into the next entry.
    if (c != 0 && !Is(uint8_t(c), CC_LINE_END)) number = DfcNextNumber(v, nullptr);
    auto* e = rec.arena.New<CR_ENTRY>();
    if (!e) return nullptr;
    e->kind = 1;
    e->itemKey = key;
    e->number = int16_t(number);
    return e;
  }
  if (IsWord(w, "StringType")) {
    char* n = DfcNextWord(v, nullptr);
    int32_t number = n ? DfcParseNumber(n) : 0;
    // String number 0 marks a missing or unreadable number, so it makes no entry.
    if (number == 0) return nullptr;
    auto* e = rec.arena.New<CR_ENTRY>();
    if (!e) return nullptr;
    e->kind = 2;
    e->stringNumber = number;
    return e;
  }
  if (IsWord(w, "FontType")) {
    auto* e = rec.arena.New<CR_ENTRY>();
    if (e) e->kind = 4;
    return e;
  }
  return nullptr;
}

CR_ENTRY* ParseCommandEntry(COMPILE_RECORD& rec, TOKEN_BUFFER& v, int depth) {
  char* w = DfcNextWord(v, nullptr);
  // The word before the brace names the condition. Condition 0 means the block is unconditional,
  // and ParseCommandBlock then looks for no Else.
  int32_t condition = w ? DfcResolveReference(rec, w, kJudge) : 0;
  if (!DfcSkipPast(v, '{')) return nullptr;
  if (depth >= kMaxCommandDepth) return nullptr;  // hostile nesting: the entry is dropped
  CR_BLOCK* b = ParseCommandBlock(rec, v, condition, depth + 1);
  // A block without any entries comes back null, so an empty Command leaves no entry behind.
  if (!b) return nullptr;
  auto* e = rec.arena.New<CR_ENTRY>();
  if (!e) return nullptr;
  e->kind = 3;
  e->block = b;
  return e;
}

// Starts just after an opening brace and uses up the matching '}', which lets ParseCommandBlock
// look for an Else right behind it. A word other than Command or Type, or a missing colon, ends
// the list with the entries read so far. *list must be null on entry, as it is written only when
// there is a first entry.
void ReadEntries(COMPILE_RECORD& rec, TOKEN_BUFFER& v, CR_ENTRY** list, int depth) {
  CR_ENTRY* tail = nullptr;
  for (;;) {
    char* w = DfcNextWord(v, nullptr);
    int kind = IsWord(w, "Command") ? 1 : IsWord(w, "Type") ? 2 : 0;
    if (!kind || !DfcSkipPast(v, ':')) return;
    CR_ENTRY* e = kind == 2 ? ParseTypeEntry(rec, v) : ParseCommandEntry(rec, v, depth);
    if (e) {
      if (tail)
        tail->next = e;
      else
        *list = e;
      tail = e;
    }
    DfcSkipBlanksAndLineEnds(v);
    int c = DfcPeek(v);
    if (c == '}') {
      ++v.pos;
      return;
    }
    if (c == 0) return;
  }
}

CR_BLOCK* ParseCommandBlock(COMPILE_RECORD& rec, TOKEN_BUFFER& v, int32_t condition, int depth) {
  CR_ENTRY* thenList = nullptr;
  CR_ENTRY* elseList = nullptr;
  ReadEntries(rec, v, &thenList, depth);
  if (condition != 0) {
    // Looking for an Else skips blanks and line ends; if there is none the position goes back, so
    // the caller sees the text unchanged.
    uint32_t save = v.pos;
    DfcSkipBlanksAndLineEnds(v);
    const char* p = v.bytes + v.pos;
    size_t left = v.length - v.pos;
    // ElseIf is tested first because "Else" is also its beginning. The length checks keep the
    // comparisons inside the buffer.
    if (left >= 6 && std::strncmp(p, "ElseIf", 6) == 0 && std::memchr(p + 6, ':', left - 6)) {
      DfcSkipPast(v, ':');
      // An ElseIf becomes a single nested entry in the else list, with its own condition and
      // possibly its own Else. Each link goes one level deeper, so a long chain is bounded by
      // kMaxCommandDepth just like nested braces.
      if (depth < kMaxCommandDepth) elseList = ParseCommandEntry(rec, v, depth);
    } else if (left >= 4 && std::strncmp(p, "Else", 4) == 0) {
      if (DfcSkipPast(v, '{')) ReadEntries(rec, v, &elseList, depth);
    } else {
      v.pos = save;
    }
  }
  if (!thenList && !elseList) return nullptr;
  auto* b = rec.arena.New<CR_BLOCK>();
  if (!b) return nullptr;
  b->condition = condition;
  b->thenList = thenList;
  b->elseList = elseList;
  return b;
}
}  // namespace

int DfcStmtCommandGroup(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  TOKEN_BUFFER& v = t.value;
  int ended = 0;
  char* w = DfcNextWord(v, &ended);
  int slot = IsWord(w, "JobStart")    ? kJobStart
             : IsWord(w, "JobEnd")    ? kJobEnd
             : IsWord(w, "PageStart") ? kPageStart
             : IsWord(w, "PageEnd")   ? kPageEnd
             : IsWord(w, "DocReset")  ? kDocReset
                                      : -1;
  if (slot < 0) return 1;
  // The group opens at the next brace after the word. A brace glued to the word ended the word and was
  // used up with it: data files of this family are written for a reader that opens no group there.
  (void)ended;
  if (!DfcSkipPast(v, '{')) return 1;
  // A group has no condition of its own, so it starts with 0 and at depth 0. A second statement
  // for the same group replaces the first, and a group without entries leaves null.
  rec.groups[slot] = ParseCommandBlock(rec, v, 0, 0);
  return 1;
}

// ---- fonts ------------------------------------------------------------------------------------------------
namespace {
void DfcParseFontList(COMPILE_RECORD& rec, TOKEN_BUFFER& v, CR_FONT*** list, int32_t* count) {
  *count = 0;
  // The count is cleared before anything can fail, but the list pointer is set only at the end, so
  // users must go by the count.
  if (!EnterIdList(v)) return;
  int n = CountBracedEntries(v);
  if (n == 0) return;
  auto** arr = static_cast<CR_FONT**>(rec.arena.Alloc(sizeof(CR_FONT*) * size_t(n)));
  if (!arr) return;
  int k = 0;
  // n is the upper limit found by the count. A malformed entry stops the loop, and the fonts read
  // before it are kept, with k as their number.
  for (int i = 0; i < n; ++i) {
    if (!DfcSkipPast(v, '{')) break;
    int after = 0;
    char* name = DfcTakeString(v, rec.arena, nullptr, &after);
    if (!name) break;
    auto* f = rec.arena.New<CR_FONT>();
    if (!f) break;
    f->name = name;
    if (after != 0) f->id = DfcNextNumber(v, nullptr);
    arr[k++] = f;
    if (!DfcSkipPast(v, '}')) break;
  }
  *list = arr;
  *count = k;
}
}  // namespace

int DfcStmtDeviceFonts(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  DfcParseFontList(rec, t.value, &rec.deviceFonts, &rec.deviceFontCount);
  return 1;
}

int DfcStmtFontCartridge(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  DfcParseFontList(rec, t.value, &rec.cartridgeFonts, &rec.cartridgeCount);
  return 1;
}

int DfcStmtTTFS(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  CR_OPTION* o = TargetOption(rec, t, kTypeFontTbl);
  if (!o) return 1;
  TOKEN_BUFFER& v = t.value;
  if (!EnterIdList(v)) return 1;
  int n = CountBracedEntries(v);
  if (n == 0) return 1;
  // Two arrays run in parallel: entry i of one is the TrueType name and entry i of the other its
  // device font.
  auto** tt = static_cast<char**>(rec.arena.Alloc(sizeof(char*) * size_t(n)));
  auto** dev = static_cast<char**>(rec.arena.Alloc(sizeof(char*) * size_t(n)));
  if (!tt || !dev) return 1;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (!DfcSkipPast(v, '{')) break;
    int after = 0;
    char* a = DfcTakeString(v, rec.arena, nullptr, &after);
    // Both strings must be read before k moves on, so the count never covers half a pair.
    if (!a || after == 0) break;
    char* b = DfcTakeString(v, rec.arena, nullptr, nullptr);
    if (!b) break;
    tt[k] = a;
    dev[k] = b;
    ++k;
    if (!DfcSkipPast(v, '}')) break;
  }
  o->trueTypeNames = tt;
  o->deviceNames = dev;
  o->count = k;
  return 1;
}

int DfcStmtCommandString(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  // A command without a number word is stored under number 0. Unlike most statements here, this
  // one returns 0 when the text or the record cannot be made.
  int32_t number = t.option.length ? DfcParseNumber(t.option.bytes) : 0;
  uint32_t n = 0;
  char* text = DfcTakeString(t.value, rec.arena, &n, nullptr);
  if (!text) return 0;
  auto* cs = rec.arena.New<COMMAND_STRING>();
  if (!cs) return 0;
  cs->number = number;
  cs->text = text;
  // The length includes the terminating zero and ends at the first zero byte: "ABC" is stored with
  // length 4.
  cs->length = int32_t(strnlen(text, n) + 1);
  rec.commandStrings.Append(cs);
  return 1;
}

int DfcStmtUIResDLLName(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  // The text is converted with the code page held in the record at this moment, so one set later
  // has no effect on this name. The same goes for DfcStmtExcDepDLLName.
  rec.uiResDllName = DfcTakeWideString(t.value, rec.arena, nullptr, rec.codePage);
  return 1;
}

int DfcStmtExcDepDLLName(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  rec.excDepDllName = DfcTakeWideString(t.value, rec.arena, nullptr, rec.codePage);
  return 1;
}

// ---- default of a node under construction -------------------------------------------------------------
uint32_t ImgGetDefaultOf(uint16_t id, const COMPILE_RECORD& rec) {
  int slot = SlotIndex(id);
  const CR_NODE* node = slot >= 0 ? rec.slots[slot] : nullptr;
  if (!node) return 0;
  // True for PickOne and the special lists built on it, and for an Identity of one of these. The
  // result is the value of the option at the default position: position 1 in 7, 12, 9 gives 12.
  // That holds only after DfcStmtCloseUI, since before it the field is a value, not a position.
  if ((node->type & 0xFF) == 1) {
    int32_t i = 0;
    for (const CR_OPTION* o = node->options; o; o = o->next, ++i)
      if (i == node->defaultIndex) return o->value;
    return 0;
  }
  switch (BaseType(node->type)) {
    case kTypeBoolean:
      return node->boolean ? uint32_t(node->boolean->defaultValue) : 0;
    case kTypeNumeric:
      return node->numeric ? uint32_t(node->numeric->defaultValue) : 0;
    case kTypeString:
      // The step through uint16_t prevents sign extension: a stored 0xFFFF comes back as 65535,
      // not as 0xFFFFFFFF.
      return node->string ? uint32_t(uint16_t(node->string->defaultValue)) : 0;
    default:
      return 0;
  }
}

}  // namespace dfc
