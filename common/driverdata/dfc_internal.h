// Internal records of one compilation: the token buffers, the reader over the mapped file, the compile
// record with its lists, and the helpers the statement handlers share.
#pragma once
#include <bit>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driverdata/dfc_compiler.h"

namespace dfc {

// ---- character classes ------------------------------------------------------------------------------
enum : uint8_t {
  CC_DELIMITER = 0x01, CC_KEYWORD = 0x02, CC_OPTION = 0x04, CC_PRINTABLE = 0x08,
  CC_BLANK = 0x10, CC_LINE_END = 0x20, CC_HEX_LETTER = 0x40, CC_DIGIT = 0x80
};
extern const uint8_t CHAR_CLASS_TABLE[256];
inline bool Is(uint8_t c, uint8_t cls) { return (CHAR_CLASS_TABLE[c] & cls) != 0; }
// The first byte of [p, end) that `in` refuses, or end. Runs of names and values are tens of bytes long:
// eight bytes are tested per step and the refused one found from the mask, rather than a branch per byte.
template <class In>
inline const uint8_t* SpanWhile(const uint8_t* p, const uint8_t* end, In in) {
  while (end - p >= 8) {
    uint32_t m = 0;
    for (int i = 0; i < 8; ++i) m |= uint32_t(in(p[i]) ? 1 : 0) << i;
    if (m != 0xFF) return p + __builtin_ctz(~m);
    p += 8;
  }
  while (p < end && in(*p)) ++p;
  return p;
}

// Sixteen bytes tested at once, as vectors of bytes the compiler turns into its machine's vector
// operations: the runs of a data file (keywords, option names, values) are passed over with a few
// operations per sixteen bytes, and the byte that ends a run found from the lanes' mask. `in16` answers
// all ones in the lanes of bytes `in` accepts, and zero in the others; the last bytes of the span, and
// every byte on a machine of the other byte order, are tested by `in` alone.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
inline Bytes16 Splat16(uint8_t c) { return Bytes16{} + c; }
inline Bytes16 InRange16(Bytes16 v, uint8_t lo, uint8_t hi) {
  return Bytes16((v >= Splat16(lo)) & (v <= Splat16(hi)));
}
template <class In, class In16>
[[gnu::always_inline]] inline const uint8_t* SpanWhile16(const uint8_t* p, const uint8_t* end, In in, In16 in16) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 16) {
      Bytes16 v;
      std::memcpy(&v, p, 16);
      const Bytes16 m = in16(v);
      uint64_t lo, hi;
      std::memcpy(&lo, &m, 8);
      std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&m) + 8, 8);
      if (~lo) return p + (__builtin_ctzll(~lo) >> 3);
      if (~hi) return p + 8 + (__builtin_ctzll(~hi) >> 3);
      p += 16;
    }
  }
  return SpanWhile(p, end, in);
}
// The runs of the character classes the reader spans, byte by byte and sixteen at once.
struct KeywordRun {  // CC_KEYWORD: '/', digits, '@' to '`', letters
  bool operator()(uint8_t b) const { return Is(b, CC_KEYWORD); }
  Bytes16 operator()(Bytes16 v) const { return InRange16(v, '/', '9') | InRange16(v, '@', 'z'); }
};
struct OptionRun {  // CC_OPTION: printable but for the blank, '/' and ':'
  bool operator()(uint8_t b) const { return Is(b, CC_OPTION); }
  Bytes16 operator()(Bytes16 v) const {
    return InRange16(v, 0x21, 0x7E) & Bytes16(v != Splat16('/')) & Bytes16(v != Splat16(':'));
  }
};
struct WordRun {  // a word of a value: anything but a blank, a line end or a delimiter
  bool operator()(uint8_t b) const { return !Is(b, CC_BLANK | CC_LINE_END | CC_DELIMITER); }
  Bytes16 operator()(Bytes16 v) const {
    const Bytes16 stop = Bytes16(v == Splat16('\t')) | Bytes16(v == Splat16('\n')) | Bytes16(v == Splat16('\r')) |
                         Bytes16(v == Splat16(' ')) | InRange16(v, '"', '*') | Bytes16(v == Splat16(',')) |
                         InRange16(v, '.', '/') | InRange16(v, ':', '?') | InRange16(v, '{', '}');
    return Bytes16(~stop);
  }
};
template <class Run>
[[gnu::always_inline]] inline const uint8_t* SpanRun(const uint8_t* p, const uint8_t* end, Run run) {
  return SpanWhile16(p, end, [run](uint8_t b) { return run(b); }, [run](Bytes16 v) { return run(v); });
}
inline bool IsHexDigit(uint8_t c) { return Is(c, CC_DIGIT | CC_HEX_LETTER); }
inline int HexValue(uint8_t c) {
  if (Is(c, CC_DIGIT)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// ---- platform seams -----------------------------------------------------------------------------------
// Lead-byte test of the system ANSI code page.
bool DfcIsLeadByte(uint8_t c);
// The lead-byte answers of the system code page for every byte, asked once per compilation. Returns
// that code page for the compilation's conversions (0, the system code page, when tests emulate one).
UINT DfcLeadByteTable(bool table[256]);
// The table as the 256 bits an image's source mark keeps (bit c & 7 of byte c / 8).
void DfcLeadByteBits(const bool table[256], uint8_t bits[32]);
// While one lives on this thread, DfcIsLeadByte and DfcLeadByteTable answer from the system code page as it
// stood when the outermost one was made: a compilation asks the system once, however many of its steps
// (the classification of the file, the version probe, the parse) test lead bytes.
class DfcCodePageScope {
 public:
  DfcCodePageScope();
  ~DfcCodePageScope();
  DfcCodePageScope(const DfcCodePageScope&) = delete;
  DfcCodePageScope& operator=(const DfcCodePageScope&) = delete;
  static const DfcCodePageScope* Current();
  UINT codePage = 0;
  bool lead[256] = {};

 private:
  const DfcCodePageScope* outer_;
};
// Converts n ANSI bytes (codePage, 0 for the system code page) to wide text with capacity cap
// (terminator included); the result is always terminated. Returns the characters written.
size_t DfcAnsiToWide(const char* src, size_t n, WCHAR* dst, size_t cap, UINT codePage = 0);
// Maps a whole file read-only. 1 and the view, 0 when it cannot be opened, sized or mapped (also empty).
int DfcMapFile(LPCWSTR path, const uint8_t** view, size_t* size);
// The same for a file the caller has open for reading (and closes): 0 when it cannot be sized or mapped.
int DfcMapOpenFile(HANDLE file, const uint8_t** view, size_t* size);
void DfcUnmapFile(const uint8_t* view, size_t size);
namespace test {
// Tests replace the lead-byte test to emulate a double-byte code page; null restores the default.
void SetLeadByteHook(bool (*hook)(uint8_t c));
}

// ---- arena --------------------------------------------------------------------------------------------
// The arena's standard chunk: the whole record of a data file of the model's size (about one and a half
// times the file's size) fits one, so a compilation of such a file takes its memory in one block, the one
// the last compilation kept.
constexpr size_t kArenaChunkBytes = 256 * 1024;
// Every record of a compilation lives in one arena of zero-filled chunks from the global heap, released
// as a whole with the record. Variant nodes share option data with the node they copy; the arena makes
// the shared ownership safe.
class Arena {
 public:
  ~Arena();
  void* Alloc(size_t bytes);  // zero-filled, 8-aligned; null when memory runs out
  template <class T>
  T* New() {
    return static_cast<T*>(Alloc(sizeof(T)));
  }
  char* Dup(const char* s, size_t n);  // n bytes and a terminator
  WCHAR* DupWide(const WCHAR* s, size_t n);
  // Whether any allocation failed: a record that lost a statement to exhausted memory is no image.
  bool Failed() const { return failed_; }

 private:
  struct Chunk {
    Chunk* prev;
    size_t size;
  };
  Chunk* head_ = nullptr;
  uint8_t* cur_ = nullptr;
  size_t left_ = 0;
  bool failed_ = false;
};

// ---- tokens -------------------------------------------------------------------------------------------
struct TOKEN_BUFFER {
  uint32_t limit = 0;   // capacity without the terminator
  uint32_t length = 0;  // bytes held
  uint32_t pos = 0;     // scan position of the value scanners
  char* bytes = nullptr;
  bool Init();
  void Free();
  void Clear() {
    length = 0;
    pos = 0;
    if (bytes) bytes[0] = 0;
  }
  bool Append(char c) {
    if (length >= limit && !Grow(1)) return false;
    bytes[length++] = c;
    bytes[length] = 0;
    return true;
  }
  // Appends n bytes at once.
  bool AppendSpan(const uint8_t* p, size_t n) {
    if (n > limit - length && !Grow(n)) return false;
    std::memcpy(bytes + length, p, n);
    length += uint32_t(n);
    bytes[length] = 0;
    return true;
  }
  // The same where `readable` bytes (at least n) may be read from p. Most tokens are short: one of up to
  // 32 bytes is copied as a block of 32 (bytes past the token's end land past its terminator, where no
  // reader looks) rather than by a call sized to it.
  [[gnu::always_inline]] bool AppendSpanFrom(const uint8_t* p, size_t n, size_t readable) {
    if (n <= kShortSpan && readable >= kShortSpan && limit - length >= kShortSpan) {
      std::memcpy(bytes + length, p, kShortSpan);
      length += uint32_t(n);
      bytes[length] = 0;
      return true;
    }
    return AppendSpan(p, n);
  }
  static constexpr size_t kShortSpan = 32;
  bool Grow(size_t atLeast);
};
struct STATEMENT_TOKENS {
  TOKEN_BUFFER keyword, option, option2, value;
  bool Init() { return keyword.Init() && option.Init() && option2.Init() && value.Init(); }
  void Free() {
    keyword.Free();
    option.Free();
    option2.Free();
    value.Free();
  }
};

struct DATA_FILE_READER {
  const uint8_t* base = nullptr;
  const uint8_t* cursor = nullptr;
  uint64_t remaining = 0;
  const bool* lead = nullptr;  // lead-byte table; null: ask per byte
  // With a lead-byte table: the bytes a value takes as they are (no line end, quote, bracket, brace,
  // escape or lead byte), so that a run of them costs one look-up per byte.
  bool plainRun[256] = {};
  bool anyLead = false;  // the table has a lead byte (all of them lie above 0x7F)
  void Open(const void* bytes, size_t size, const bool* leadTable) {
    base = cursor = static_cast<const uint8_t*>(bytes);
    remaining = bytes ? size : 0;
    lead = leadTable;
    anyLead = false;
    for (int i = 0; i < 256; ++i) {
      plainRun[i] = leadTable && !leadTable[i] && i != '\n' && i != '\r' && i != '"' && i != '(' && i != ')' &&
                    i != '{' && i != '}' && i != '%';
      anyLead = anyLead || (leadTable && leadTable[i]);
    }
  }
  // The run of plain bytes from p, sixteen at once. Where the code page has lead bytes, a byte above 0x7F
  // stops the vectors, and the run goes on past it when it is no lead byte.
  const uint8_t* SpanPlain(const uint8_t* p, const uint8_t* end) const {
    const bool* plain = plainRun;
    const bool high = anyLead;
    for (;;) {
      p = SpanWhile16(
          p, end, [plain](uint8_t x) { return plain[x]; },
          [high](Bytes16 v) {
            Bytes16 stop = Bytes16(v == Splat16('\n')) | Bytes16(v == Splat16('\r')) | Bytes16(v == Splat16('"')) |
                           Bytes16(v == Splat16('(')) | Bytes16(v == Splat16(')')) | Bytes16(v == Splat16('{')) |
                           Bytes16(v == Splat16('}')) | Bytes16(v == Splat16('%'));
            if (high) stop |= Bytes16(v >= Splat16(0x80));
            return Bytes16(~stop);
          });
      if (p == end || !plain[*p]) return p;
      ++p;
    }
  }
  bool Get(uint8_t* c) {
    if (!remaining) return false;
    *c = *cursor++;
    --remaining;
    return true;
  }
};

int DfcReadStatement(STATEMENT_TOKENS& t, DATA_FILE_READER& r);

// ---- value scanners (on the value token, from its scan position) ----------------------------------
char* DfcNextWord(TOKEN_BUFFER& t, int* ended);
int32_t DfcNextNumber(TOKEN_BUFFER& t, int* after);
bool DfcSkipPast(TOKEN_BUFFER& t, char c);
// Inline: the value scanners and the rule tokenizer call it before every word, number and token.
inline void DfcSkipBlanksAndLineEnds(TOKEN_BUFFER& t) {
  while (t.pos < t.length && Is(uint8_t(t.bytes[t.pos]), CC_BLANK | CC_LINE_END)) ++t.pos;
}
inline int DfcPeek(const TOKEN_BUFFER& t) { return t.pos < t.length ? uint8_t(t.bytes[t.pos]) : 0; }
// Decodes the next quoted string in place; returns a new arena copy (null when empty or none) with its
// decoded length; *after receives the character after the closing quote (0 at the end).
char* DfcTakeString(TOKEN_BUFFER& t, Arena& a, uint32_t* decodedLen, int* after);
WCHAR* DfcTakeWideString(TOKEN_BUFFER& t, Arena& a, int* after, UINT codePage = 0);
int32_t DfcParseNumber(const char* s);
int32_t DfcParseInt(const char* s, int* used);
bool DfcIsDigits(const char* s);

// ---- compile record --------------------------------------------------------------------------------
struct CR_AREA {
  CR_AREA* next;
  int16_t resolution, orientation;
  uint16_t conditionKey;
  int16_t conditionValue;
  int32_t numbers[6];
};
struct CR_OPTION {
  CR_OPTION* next;
  uint16_t value;
  char* command;
  int32_t width, length;             // PickPage
  CR_AREA* areas;
  CR_AREA* areasTail;
  int32_t count;                     // PickSlot papers / FontTbl entries
  uint16_t* papers;
  char** trueTypeNames;
  char** deviceNames;
};
struct CR_BOOLEAN {
  int64_t defaultValue;
  char* trueCommand;
  char* falseCommand;
};
struct CR_NUMERIC {
  int16_t lead, number1, number5, number6, number7, number8;
  int32_t defaultValue, minimum, maximum;
};
struct CR_STRING {
  int16_t defaultValue, maxLength, kind, flags;
};
struct CR_PAIR {
  char* first;
  char* second;
};
struct CR_NODE {
  CR_NODE* next;
  CR_PAIR* commands;
  // Option data: exactly one of these is used, chosen by the node's base type.
  CR_OPTION* options;
  CR_OPTION* optionsTail;  // kept on the feature's first node, where options are appended
  CR_BOOLEAN* boolean;
  CR_NUMERIC* numeric;
  CR_STRING* string;
  uint16_t key, variant, settingId, type;
  int32_t defaultIndex;  // the default option's value until CloseUI, then its position
  uint32_t serial;       // position in the file (identifies the feature's option list)
};

struct COMMAND_STRING {
  COMMAND_STRING* next;
  int32_t number;
  int32_t length;  // bytes up to and including the first 0
  char* text;
  uint64_t written;
};
struct CR_BLOCK;
struct CR_ENTRY {
  CR_ENTRY* next;
  uint32_t kind;  // 1 GroupType, 2 StringType, 3 Command, 4 FontType
  uint16_t itemKey;
  int16_t number;
  int32_t stringNumber;
  CR_BLOCK* block;
};
struct CR_BLOCK {
  int32_t condition;  // Judge number, 0 for none
  CR_ENTRY* thenList;
  CR_ENTRY* elseList;
};
struct CR_FONT {
  int32_t id;
  char* name;
};

struct JUDGE_DEF {
  JUDGE_DEF* next;
  int32_t number;
  int32_t byteLength;
  RULE_CELL* cells;
  uint64_t written;  // tagged offset of the first cell
  size_t at;         // where the reader began the statement (COMPILE_RECORD::statementAt)
};
// One entry of a numbered list statement; the meaning of the fields depends on the statement kind.
struct RULE_ENTRY {
  RULE_ENTRY* next;
  int32_t ref[3];  // Item: judge1-3; Transact: judge, action; AlertAction: transact; Alert: judge, alert action
  uint16_t u16[4];  // Item: option; Action: target id, kind; AlertAction: answer, dialog, control; Alert: message, icon, buttons, timing
  uint32_t value;   // Action value
};
struct RULE_STATEMENT {
  RULE_STATEMENT* next;
  int32_t number;
  RULE_ENTRY* first;
  RULE_ENTRY* last;
  uint64_t written;  // tagged offset of the first entry
  size_t at;         // where the reader began the statement (COMPILE_RECORD::statementAt)
};
struct CR_RULE_ROW {
  CR_RULE_ROW* next;
  int32_t judgeA, judgeB, items, alerts, transactA, transactB, judgeC;
  uint16_t key;
  uint64_t written;  // plain offset
  size_t at;         // where the reader began the Exclusive statement holding the row
};

enum RuleKind { kJudge = 0, kItem = 1, kAction = 2, kTransact = 3, kAlertAction = 4, kAlert = 5, kRuleKinds = 6 };
// The statement keyword of each kind.
inline constexpr const char* kRuleKindNames[kRuleKinds] = {"Judge", "Item", "Action", "Transact", "AlertAction", "Alert"};

// Index from an integer key to the first record registered under it, in one open-addressed block: a
// compilation registers a record per option, feature and Judge, and a node per entry cost more in the
// allocator than the look-ups themselves.
template <class T>
class FirstByKey {
 public:
  T* Find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (!s.value) return nullptr;
      if (s.key == key) return s.value;
    }
  }
  // Makes room for n records up front: a caller that knows about how many it registers spares the
  // table its doublings. Never shrinks.
  void Reserve(size_t n) {
    size_t capacity = 64;
    while (capacity < 2 * n + 2) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
  }
  // Registers value (never null) under key unless the key has a record already.
  void Insert(uint64_t key, T* value) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    for (size_t i = Home(key, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (!s.value) {
        s = {key, value};
        ++used_;
        return;
      }
      if (s.key == key) return;
    }
  }

 private:
  struct Slot {
    uint64_t key;
    T* value;
  };
  static size_t Home(uint64_t key, size_t capacity) {
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
  }
  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{0, nullptr});
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.value) Insert(s.key, s.value);
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Alias names of one statement kind, each with the first number it was given, in one open-addressed block
// with the names in one text: a file names most of its rules and refers to them by name in every list,
// and a node, an allocation and a general-purpose hashing per name cost more than the look-ups.
class AliasTable {
 public:
  const uint16_t* Find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const uint32_t h = Hash(name);
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.hash == h && s.length == name.size() && std::memcmp(names_.data() + s.offset, name.data(), name.size()) == 0)
        return &s.number;
    }
  }
  bool contains(std::string_view name) const { return Find(name) != nullptr; }
  size_t count(std::string_view name) const { return Find(name) ? 1 : 0; }
  // Registers name with number unless the name has a number already.
  void emplace(std::string_view name, uint16_t number) {
    if (Find(name)) return;
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 64 : slots_.size() * 2);
    Place(Slot{names_.size(), uint32_t(name.size()), Hash(name), number, true});
    names_.append(name);
    ++used_;
  }
  void clear() {
    slots_.clear();
    names_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    uint64_t offset;  // in names_
    uint32_t length;
    uint32_t hash;
    uint16_t number;
    bool used;
  };
  static uint32_t Hash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    }
    uint64_t w = 0;
    for (size_t k = 0; i + k < s.size(); ++k) w |= uint64_t(uint8_t(s[i + k])) << (8 * k);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 32));
  }
  void Place(const Slot& x) {
    size_t i = x.hash & (slots_.size() - 1);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = x;
  }
  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{0, 0, 0, 0, false});
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) Place(s);
  }
  std::vector<Slot> slots_;
  std::string names_;
  size_t used_ = 0;
};

template <class T>
struct List {
  T* head = nullptr;
  T* tail = nullptr;
  void Append(T* x) {
    x->next = nullptr;
    if (tail)
      tail->next = x;
    else
      head = x;
    tail = x;
  }
};

// A rule statement that repeats a number or an alias of its kind, or an Exclusive row that repeats a
// setting (COMPILE_RECORD::repeats).
struct DFC_REPEAT {
  int kind;            // RuleKind, or kRuleKinds for an Exclusive row
  int32_t number;      // the statement's number, or the row's item key
  int32_t firstNumber; // the number the alias names already (an alias repeat), else `number`
  std::string alias;   // the alias given twice, when that is the repeat; an Exclusive row's setting name
  size_t at, firstAt;  // statementAt of the later statement and of the first; firstAt SIZE_MAX: not known
};

struct COMPILE_RECORD {
  // Header under construction.
  WCHAR fileVersion[16] = {};
  List<CR_NODE> features;
  CR_NODE* slots[kSlotCount] = {};
  WCHAR* uiResDllName = nullptr;
  WCHAR* excDepDllName = nullptr;
  CR_BLOCK* groups[kGroupCount] = {};
  CR_FONT** deviceFonts = nullptr;
  int32_t deviceFontCount = 0;
  CR_FONT** cartridgeFonts = nullptr;
  int32_t cartridgeCount = 0;
  COMPILED_IMAGE_HEADER header{};  // filled by the writers
  bool overflow = false;           // a writer met the end of the block
  // The file ended inside a statement or with a feature still open: a copy cut short.
  bool cutShort = false;
  // Where the reader began the statement being dispatched (bytes from the start of the data).
  size_t statementAt = 0;
  // Every rule statement that took a number (or an alias) its kind had already given another, and every
  // Exclusive row of a setting that had one, in file order: references resolve to the first, so the later
  // one would never run, or would run in another's place. A later statement is not taken, and a file that
  // holds a repeat is refused (DfcFirstRepeat tells it).
  std::vector<DFC_REPEAT> repeats;

  // Open feature.
  std::string openFeature;
  bool featureOpen = false;
  uint16_t currentKey = 0;
  uint16_t currentVariant = 0;
  // While a feature is open: its first node (where options go) and the node its OpenUI made, found once
  // at the OpenUI rather than per statement.
  CR_NODE* openFirstNode = nullptr;
  CR_NODE* openNode = nullptr;

  // Lists in file order.
  List<COMMAND_STRING> commandStrings;
  List<JUDGE_DEF> judges;
  List<RULE_STATEMENT> statements[kRuleKinds];  // index kItem..kAlert
  List<CR_RULE_ROW> exclusive;
  // The first taken statement of each number, per kind (index kItem..kAlert), and the first Exclusive row
  // of each item key.
  FirstByKey<RULE_STATEMENT> statementByNumber[kRuleKinds];
  FirstByKey<CR_RULE_ROW> exclusiveByKey;

  // Alias lists, one per statement kind (name -> first number registered), searched by any text without
  // a copy.
  AliasTable aliases[kRuleKinds];
  // Look-ups that keep compilation linear in the file's size.
  FirstByKey<CR_NODE> firstNodeByKey;
  FirstByKey<CR_NODE> firstNodeByKeyVariant;
  FirstByKey<CR_OPTION> optionByValue;  // (first node serial, value)
  FirstByKey<JUDGE_DEF> judgeByNumber;  // first taken Judge of each number
  uint32_t nodeSerial = 0;
  uint64_t judgeCellBudget = 0;

  const DFC_RESOLVER* resolver = nullptr;
  Arena arena;
  // The system code page and its lead bytes, asked once per compilation (asking reads the system
  // settings); the image keeps both in its source mark.
  UINT codePage = 0;
  uint8_t leadBytes[32] = {};

  // Scratch of the rule compiler, reused by every statement: the text of a list field that is no name or
  // number (names and numbers are terminated in the value itself), and an expression's cells and waiting
  // operators.
  std::string tokenText;
  std::vector<RULE_CELL> cellScratch;
  std::vector<uint16_t> opScratch;

  // Resolution helpers.
  bool FindSymbol(const char* name, uint16_t* id, uint16_t* key) const;
  bool FindEnum(const char* name, uint16_t* value) const;
  bool FindDialog(const char* name, uint16_t* id) const;
  bool FindControl(const char* name, uint16_t* id) const;
  bool FindMessage(const char* name, uint16_t* key) const;
  CR_NODE* FirstNodeOfKey(uint16_t key) const;
  CR_NODE* NodeOfKeyVariant(uint16_t key, uint16_t variant) const;
};

using Handler = int (*)(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);

// Statement handlers.
int DfcStmtFileVersion(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtOpenUI(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtCloseUI(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtOption(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtDefault(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtNumericValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtStringValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtPageValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtPageMMValue(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtSlotPaper(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtOptionCommand(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtCommandGroup(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtDeviceFonts(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtFontCartridge(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtTTFS(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtCommandString(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtUIResDLLName(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtExcDepDLLName(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtJudge(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtItem(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtAction(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtTransact(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtAlertAction(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtAlert(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);
int DfcStmtExclusive(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);

int DfcDispatchStatement(COMPILE_RECORD& rec, STATEMENT_TOKENS& t);

// The first statement start ('*' opening a line, not a comment) at or after `from`; `end` when none.
size_t DfcStatementStart(const uint8_t* bytes, size_t from, size_t end);
// The 1-based line of the statement the reader began at `at`.
int DfcStatementLine(const uint8_t* bytes, size_t length, size_t at);
// What a repeat means, in words (without its line).
std::string DfcRepeatReason(const DFC_REPEAT& repeat, const uint8_t* bytes, size_t length);

// Rule language pieces used by the command groups and by tests.
struct RuleReference {
  int kind;  // 0 Judge, 1 Item, 2 Action, 3 Transact, 4 AlertAction, 5 Alert, 6 NULL, -1 alias name
  int32_t number;
};
RuleReference DfcParseReference(const char* word);
int32_t DfcResolveReference(const COMPILE_RECORD& rec, const char* word, int kind);
// Compiles an expression from the value's scan position; on success the cells (ending with the end cell
// or, for an unbalanced ")", a group terminator) and their count; false when a name cannot be resolved.
bool DfcCompileExpression(COMPILE_RECORD& rec, TOKEN_BUFFER& t, RULE_CELL** cells, uint32_t* count);
int DfcCheckExpression(const RULE_CELL* cells, uint32_t count);
// Default of a setting's node in the header being built.
uint32_t ImgGetDefaultOf(uint16_t id, const COMPILE_RECORD& rec);

// Limits that keep hostile files from exhausting memory or the stack.
constexpr uint32_t kMaxJudgeCells = 4096;          // cells of one compiled Judge (inlining included)
constexpr uint64_t kMaxJudgeCellsTotal = 1u << 20;  // cells of all Judges of one file
constexpr int kMaxCommandDepth = 32;               // nesting of Command blocks

}  // namespace dfc
